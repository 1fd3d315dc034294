// The compressor choice: a replaceable chooser stands in for the system
// dialog. A chosen compressor is opened as a small state record (hic) that
// ICCompressorFree closes again.
#include <mutex>
#include <new>

#include "vfw/vfw.h"

// Lets a replaceable chooser pick a video compressor and opens the pick as a TxCompressorHandle
// holding its handler and quality. The chooser and its context are stored and read under one
// mutex. ICCompressorChoose pre-fills a copy with video type, the DIB handler and default quality,
// which stand when no chooser is set. ICCompressorFree deletes the handle only for a record marked
// valid, then clears the mark, so a second free does nothing.
struct TxCompressorHandle {
    FOURCC handler;
    int32_t quality;
};

namespace {

std::mutex g_chooserLock;
ICCompressorChooser g_chooser = nullptr;
void* g_chooserContext = nullptr;

}  // namespace

extern "C" {

void ICSetCompressorChooser(ICCompressorChooser chooser, void* context)
{
    std::lock_guard<std::mutex> lock(g_chooserLock);
    g_chooser = chooser;
    g_chooserContext = context;
}

BOOL ICCompressorChoose(HWND hwnd, uint32_t uiFlags, const void* pvIn, const void* /*lpData*/, COMPVARS* pc,
                        const wchar_t* lpszTitle)
{
    if (pc == nullptr || pc->cbSize != int32_t(sizeof(COMPVARS)))
        return 0;
    ICCompressorChooser chooser;
    void* context;
    {
        std::lock_guard<std::mutex> lock(g_chooserLock);
        chooser = g_chooser;
        context = g_chooserContext;
    }
    // The chooser edits a copy, so *pc stays unchanged when the chooser declines or the allocation
    // fails.
    COMPVARS choice = *pc;
    choice.fccType = ICTYPE_VIDEO;
    choice.fccHandler = ICHANDLER_DIB;
    choice.lQ = ICQUALITY_DEFAULT;
    if (chooser != nullptr && !chooser(context, hwnd, uiFlags, pvIn, &choice, lpszTitle))
        return 0;
    auto* hic = new (std::nothrow) TxCompressorHandle{choice.fccHandler, choice.lQ};
    if (hic == nullptr)
        return 0;
    choice.cbSize = int32_t(sizeof(COMPVARS));
    choice.hic = hic;
    choice.dwFlags |= ICMF_COMPVARS_VALID;
    *pc = choice;
    return 1;
}

void ICCompressorFree(COMPVARS* pc)
{
    if (pc == nullptr || !(pc->dwFlags & ICMF_COMPVARS_VALID))
        return;
    delete pc->hic;
    pc->hic = nullptr;
    pc->dwFlags &= ~ICMF_COMPVARS_VALID;
}

}  // extern "C"
