// The compressor choice for recordings: a Video for Windows compressor
// record on the C heap, filled by the compressor choice.
#include <cstdlib>

#include "TxCheck.hpp"
#include "TxVideo.h"
#include "avi_compression.hpp"

namespace {

// Message for both failures of the choice: a null output pointer and a refused handler.
constexpr const wchar_t* kNoSettings = L"Could not acquire compression settings";

// Recordings are never made with the Xvid codec, in either spelling.
bool isRefusedHandler(FOURCC handler)
{
    // Each of the four bytes is lowercased before the compare, so "XVID", "Xvid" and "xvid" all
    // match; digits and other bytes pass unchanged.
    FOURCC lower = 0;
    for (int i = 0; i < 4; ++i) {
        unsigned c = (handler >> (8 * i)) & 0xFFu;
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        lower |= FOURCC(c) << (8 * i);
    }
    return lower == mmioFOURCC('x', 'v', 'i', 'd');
}

}  // namespace

extern "C" TxResultCode TxAviCompressionChoose(void* hWndParent, TxAviCompression** phCompression)
{
    TX_ENTER();
    if (phCompression == nullptr)
        return tx::fail(TX_ERROR_GENERAL, kNoSettings);
    *phCompression = nullptr;
    // Zeroed, so the record starts empty; after a cancel it is freed without ICCompressorFree.
    auto* record = static_cast<TxAviCompression*>(std::calloc(1, sizeof(TxAviCompression)));
    if (record == nullptr)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    // The size field must be set before the chooser fills the record.
    record->vars.cbSize = int32_t(sizeof(COMPVARS));
    if (!ICCompressorChoose(static_cast<HWND>(hWndParent), ICMF_CHOOSE_ALLCOMPRESSORS, nullptr, nullptr,
                            &record->vars, nullptr)) {
        std::free(record);
        return TX_OK;
    }
    // A refused choice releases what the chooser acquired, then frees the record, and leaves the
    // output null.
    if (isRefusedHandler(record->vars.fccHandler)) {
        ICCompressorFree(&record->vars);
        std::free(record);
        return tx::fail(TX_ERROR_GENERAL, kNoSettings);
    }
    *phCompression = record;
    return TX_OK;
}

extern "C" int32_t TxAviCompressionFree(TxAviCompression* hCompression)
{
    if (hCompression == nullptr)
        return AVIERR_BADHANDLE;
    // The chooser's resources go first, then the record that holds them.
    ICCompressorFree(&hCompression->vars);
    std::free(hCompression);
    return 0;
}
