// Why a video file is refused for its frame size: the size its header states,
// the frame found above the limit, and the limit the reader opens files within.
#include "TxCheck.hpp"
#include "TxVideo.h"
#include "ffmpeg/oversized_frame.h"
#include "ffmpeg/video_file.h"
#include "win32/text.h"

extern "C" TxResultCode TxVideoGetFrameSizeFromFile(const wchar_t* fileName, int32_t* pWidth, int32_t* pHeight)
{
    TX_ENTER();
    TX_CHECK_NULL(fileName);
    TX_CHECK_NULL(pWidth);
    TX_CHECK_NULL(pHeight);
    return tx::guard([&]() -> TxResultCode {
        int32_t width = 0, height = 0;
        TX_CHECK(ffmpeg::StatedFrameSize(win32::WideToUtf8(fileName), &width, &height), TX_ERROR_GENERAL,
                 L"The file states no frame size");
        *pWidth = width;
        *pHeight = height;
        return TX_OK;
    });
}

extern "C" TxResultCode TxVideoGetOversizedFrame(const wchar_t* fileName, int32_t* pWidth, int32_t* pHeight)
{
    TX_ENTER();
    TX_CHECK_NULL(fileName);
    TX_CHECK_NULL(pWidth);
    TX_CHECK_NULL(pHeight);
    return tx::guard([&]() -> TxResultCode {
        int32_t width = 0, height = 0;
        TX_CHECK(ffmpeg::FindOversizedFrame(win32::WideToUtf8(fileName), &width, &height), TX_ERROR_GENERAL,
                 L"No frame of the file is found above the pixel limit");
        *pWidth = width;
        *pHeight = height;
        return TX_OK;
    });
}

extern "C" TxResultCode TxVideoGetMaxFramePixels(int64_t* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(pValue);
    *pValue = ffmpeg::MaxFramePixels();
    return TX_OK;
}
