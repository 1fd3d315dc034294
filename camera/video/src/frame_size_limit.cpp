// Why a video file is refused for its frame size: the size its header states,
// the frame found above the limit, and the limit the reader opens files within.
#include "TxCheck.hpp"
#include "TxVideo.h"
#include "ffmpeg/oversized_frame.h"
#include "ffmpeg/video_file.h"
#include "win32/text.h"

namespace {

// A frame size that find tells of the file; failure's text when it tells none.
TxResultCode frameSizeOfFile(const wchar_t* fileName, int32_t* pWidth, int32_t* pHeight,
                             bool (*find)(const std::string&, int32_t*, int32_t*), const wchar_t* failure)
{
    TX_CHECK_NULL(fileName);
    TX_CHECK_NULL(pWidth);
    TX_CHECK_NULL(pHeight);
    return tx::guard([&]() -> TxResultCode {
        int32_t width = 0, height = 0;
        TX_CHECK(find(win32::WideToUtf8(fileName), &width, &height), TX_ERROR_GENERAL, failure);
        *pWidth = width;
        *pHeight = height;
        return TX_OK;
    });
}

}  // namespace

extern "C" TxResultCode TxVideoGetFrameSizeFromFile(const wchar_t* fileName, int32_t* pWidth, int32_t* pHeight)
{
    TX_ENTER();
    return frameSizeOfFile(fileName, pWidth, pHeight, ffmpeg::StatedFrameSize, L"The file states no frame size");
}

extern "C" TxResultCode TxVideoGetOversizedFrame(const wchar_t* fileName, int32_t* pWidth, int32_t* pHeight)
{
    TX_ENTER();
    return frameSizeOfFile(fileName, pWidth, pHeight, ffmpeg::FindOversizedFrame,
                           L"No frame of the file is found above the pixel limit");
}

extern "C" TxResultCode TxVideoGetMaxFramePixels(int64_t* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(pValue);
    *pValue = ffmpeg::MaxFramePixels();
    return TX_OK;
}
