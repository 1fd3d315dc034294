#include "ImageLoader.h"

#include <cstdio>

#include "TxVideo.h"

struct VideoLoader::Reader {
    TxVideoReader* handle = nullptr;
    ~Reader() { TxVideoReaderFree(handle); }
};

VideoLoader::VideoLoader(const wxString& path_) : path(path_) {}

VideoLoader::~VideoLoader() = default;

namespace {

// A video refused for its frame size is reported on the standard error with
// the way to lift the limit; the message box only says that it failed. The
// frame's size is told where it can be known; else the size the header
// understates.
void ReportPixelLimit(const wxString& path)
{
    int32_t width = 0, height = 0, statedWidth = 0, statedHeight = 0;
    int64_t limit = 0;
    if (TxVideoGetOversizedFrame(path.wc_str(), &width, &height) < 0 || TxVideoGetMaxFramePixels(&limit) < 0)
        return;
    wxString frames = wxString::Format("frames of %d x %d pixels", width, height);
    if (width <= 0 || height <= 0)
        frames = TxVideoGetFrameSizeFromFile(path.wc_str(), &statedWidth, &statedHeight) == TX_OK
                     ? wxString::Format("a frame larger than the %d x %d pixels its header states", statedWidth,
                                        statedHeight)
                     : wxString("a frame larger than its header states");
    std::fprintf(stderr,
                 "Video \"%s\" not opened: %s, more than the %lld that TX_MAX_VIDEO_PIXELS allows (set it higher "
                 "to open the video)\n",
                 path.utf8_str().data(), frames.utf8_str().data(), static_cast<long long>(limit));
}

}  // namespace

bool VideoLoader::Open()
{
    reader.reset();  // the video module reads one file at a time
    auto opened = std::make_unique<Reader>();
    if (TxVideoReaderCreate(path.wc_str(), &opened->handle) < 0 || opened->handle == nullptr) {
        ReportPixelLimit(path);
        return false;
    }
    reader = std::move(opened);
    return true;
}

int VideoLoader::GetCount()
{
    int32_t count = 0;
    if (!reader || TxVideoReaderGetFrameCount(reader->handle, &count) < 0 || count < 0)
        return 0;
    return count;
}

TxImage* VideoLoader::LoadFrame(int index)
{
    TxImage* image = nullptr;
    if (!reader || TxVideoReaderGetFrame(reader->handle, index, &image) < 0)
        return nullptr;
    return image;
}

