#include "ImageLoader.h"

#include "TxVideo.h"

struct VideoLoader::Reader {
    TxVideoReader* handle = nullptr;
    ~Reader() { TxVideoReaderFree(handle); }
};

VideoLoader::VideoLoader(const wxString& path_) : path(path_) {}

VideoLoader::~VideoLoader() = default;

bool VideoLoader::Open()
{
    reader.reset();  // the video module reads one file at a time
    auto opened = std::make_unique<Reader>();
    if (TxVideoReaderCreate(path.wc_str(), &opened->handle) < 0 || opened->handle == nullptr)
        return false;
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

