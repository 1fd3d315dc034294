#include "ImageLoader.h"

// The video reader is not part of this build yet: a video source opens nothing.
struct VideoLoader::Reader {};

VideoLoader::VideoLoader(const wxString& path_) : path(path_) {}

VideoLoader::~VideoLoader() = default;

bool VideoLoader::Open()
{
    return false;
}

int VideoLoader::GetCount()
{
    return 0;
}

TxImage* VideoLoader::LoadFrame(int)
{
    return nullptr;
}
