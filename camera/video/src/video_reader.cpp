// The video reader: a Capturer2 fed by a FileCapturer frame by frame. A jump
// seeks the file to the frame's time, which plays exactly that frame into the
// capturer; the grabbed frame is handed out as a top-down txpfRgb copy.
//
// Reading on in order (frame n after frame n - 1) skips the graph's round
// trip of pause, seek, run and stop per frame: the reader's own decoder of
// the file, the one the graph's source filter is built on, asked for the same
// frame, goes on from the frame it gave last and converts the picture once,
// into the returned image's rows. Both ways ask the file's one frame table
// which picture frame n is, and give the same bytes.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "TxCheck.hpp"
#include "TxCore.hpp"
#include "TxImages.hpp"
#include "TxVideo.h"
#include "camera/components.h"
#include "camera/file_capturer.h"
#include "ffmpeg/video_file.h"
#include "frame_count.h"
#include "win32/text.h"

struct TxVideoReader {
    IBCommonObj* capturerObject;
    IBCommonObj* fileCapturerObject;
    ICapturer2* capturer;
    IFileCapturerConfig* files;
    int32_t frameCount;
    int32_t width;
    int32_t height;
    double frameRate;
    int32_t currentIndex;
    wchar_t* fileName;
    // Null when it cannot be opened.
    ffmpeg::VideoFileDecoder* inOrder;
};

namespace {

constexpr int32_t kNoFrameYet = -2;
constexpr double kUnitsPerSecond = 1e7;

void destroy(TxVideoReader* r)
{
    if (r->capturer)
        r->capturer->Stop();
    if (r->fileCapturerObject)
        r->fileCapturerObject->Release();
    if (r->capturerObject)
        r->capturerObject->Release();
    delete r->inOrder;
    TxFree(r->fileName);
    TxFree(r);
}

// Opens the file on the capturer and reads its size, rate and frame count;
// false when anything is missing. Throws what the capture classes throw.
bool openFile(TxVideoReader* r, const wchar_t* name)
{
    r->files->AttachCapturer(r->capturer);
    if (r->files->AddFileW(name, 0) != 0)
        return false;
    r->capturer->OpenDefault(1);
    r->files->SetRealTime(0, 0);
    IMultipletCapabilities* caps = r->capturer->GetDeviceCapabilities(0);
    bool ok = !r->capturer->Start() && caps && caps->GetChannelCount() > 0 && caps->GetFormatCount(0) > 0;
    float rate = 0;
    if (ok)
        ok = caps->GetFormatSize(0, 0, &r->width, &r->height) == 0 && caps->GetFormatRate(0, 0, &rate) == 0;
    if (caps)
        caps->Release();
    if (!ok)
        return false;
    r->frameRate = rate;
    r->frameCount = txvideo::FrameCountOf(r->files->GetFrameCount(0), r->files->GetDuration(0), r->frameRate);
    return r->frameCount > 0 && r->frameRate > 0;
}

// The file time of frame index, as the graph is sought to it.
int64_t positionOf(const TxVideoReader* r, int32_t index)
{
    return int64_t(double(index) / r->frameRate * kUnitsPerSecond);
}

bool isNextInOrder(const TxVideoReader* r, int32_t index)
{
    return r->currentIndex == kNoFrameYet ? index == 0 : index == r->currentIndex + 1;
}

// The reader's own decoder of the file, opened with the file: opening a long
// file reads its index, which belongs to opening, not to the first frame.
// Without it every frame goes through the graph.
void openInOrder(TxVideoReader* r)
{
    std::unique_ptr<ffmpeg::VideoFileDecoder> decoder = ffmpeg::VideoFileDecoder::Open(win32::WideToUtf8(r->fileName));
    if (decoder && decoder->Info().width == r->width && decoder->Info().height == r->height)
        r->inOrder = decoder.release();
}

// Frame index through the reader's own decoder into a new image; false when
// that way cannot give it (the graph then reads it, with the same result).
bool readInOrder(TxVideoReader* r, int32_t index, TxImage** phImage)
{
    if (!r->inOrder)
        return false;
    TxImage* raw = nullptr;
    if (TxImageCreate(txpfRgb, uint32_t(r->width), uint32_t(r->height), 0, 0.0f, 0.0f, &raw) != TX_OK)
        return false;
    tx::ImagePtr image(raw);
    void* pixels = nullptr;
    uint32_t stride = 0;
    if (TxImageGetPixels(raw, &pixels) != TX_OK || TxImageGetStride(raw, &stride) != TX_OK)
        return false;
    // The same frame the graph's source would be sought to: the decoder
    // reaches it by decoding on, without moving in the file.
    r->inOrder->SeekToFrame(index);
    if (!r->inOrder->ReadFrameRgb(static_cast<uint8_t*>(pixels), stride, nullptr))
        return false;
    *phImage = image.release();
    return true;
}

}  // namespace

extern "C" TxResultCode TxVideoReaderCreate(const wchar_t* fileName, TxVideoReader** phVideoReader)
{
    TX_ENTER();
    TX_CHECK_NULL(fileName);
    TX_CHECK_NULL(phVideoReader);
    *phVideoReader = nullptr;
    // The name goes to the file layer as given: '/' is this platform's separator.
    uint32_t length = 0;
    TX_TRY(TxStringGetLengthW(fileName, &length));
    void* block = nullptr;
    TX_TRY(TxAlloc((length + 1) * uint32_t(sizeof(wchar_t)), &block));
    tx::BlockPtr<wchar_t> name(static_cast<wchar_t*>(block));
    TX_TRY(TxStringCopyW(fileName, name.get()));

    void* record = nullptr;
    TX_TRY(TxAllocZeroed(uint32_t(sizeof(TxVideoReader)), &record));
    auto* r = static_cast<TxVideoReader*>(record);
    r->capturerObject = BCreateObject("Capturer2");
    r->fileCapturerObject = BCreateFileCapturerObject("FileCapturer");
    if (r->capturerObject)
        r->capturer = static_cast<ICapturer2*>(r->capturerObject->QueryInterface("ICapturer2"));
    if (r->fileCapturerObject)
        r->files = static_cast<IFileCapturerConfig*>(r->fileCapturerObject->QueryInterface("IFileCapturerConfig"));
    bool opened = false;
    if (r->capturer && r->files) {
        try {
            opened = openFile(r, name.get());
        } catch (...) {
            opened = false;
        }
    }
    if (!opened) {
        destroy(r);
        return tx::fail(TX_ERROR_GENERAL);
    }
    r->currentIndex = kNoFrameYet;
    r->fileName = name.release();
    try {
        openInOrder(r);
    } catch (...) {
        r->inOrder = nullptr;
    }
    *phVideoReader = r;
    return TX_OK;
}

extern "C" TxResultCode TxVideoReaderGetFrameCount(const TxVideoReader* hVideoReader, int32_t* pValue)
{
    TX_ENTER();
    TX_CHECK_NULL(hVideoReader);
    TX_CHECK_NULL(pValue);
    *pValue = hVideoReader->frameCount;
    return TX_OK;
}

extern "C" TxResultCode TxVideoReaderGetFrame(TxVideoReader* hVideoReader, int32_t index, TxImage** phImage)
{
    TX_ENTER();
    TX_CHECK_NULL(hVideoReader);
    TX_CHECK(index >= 0 && index < hVideoReader->frameCount, TX_ERROR_ARGUMENT_OUT_OF_RANGE, nullptr);
    TX_CHECK_NULL(phImage);
    TxVideoReader* r = hVideoReader;
    *phImage = nullptr;
    if (isNextInOrder(r, index)) {
        bool read = false;
        try {
            read = readInOrder(r, index, phImage);
        } catch (...) {
            read = false;
        }
        if (read) {
            r->currentIndex = index;
            return TX_OK;
        }
    }
    TxResultCode result = TX_OK;
    try {
        const int64_t position = positionOf(r, index);
        r->files->Seek(0, uint32_t(uint64_t(position)), int32_t(uint64_t(position) >> 32), kSeekAbsolute);
        r->currentIndex = index;
        if (r->capturer->GrabFrames()) {
            result = tx::fail(TX_ERROR_GENERAL);
        } else {
            TxImage* image = r->capturer->GetImage(0, 0);
            result = image ? TxImageClone(image, phImage) : tx::fail(TX_ERROR_GENERAL);
            if (result < 0)
                tx::passUp(result);
        }
    } catch (...) {
        result = tx::fail(TX_ERROR_GENERAL);
    }
    r->capturer->ReleaseFrames();
    return result;
}

extern "C" void TxVideoReaderFree(TxVideoReader* hVideoReader)
{
    if (hVideoReader)
        destroy(hVideoReader);
}
