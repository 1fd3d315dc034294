// video_file_fuzz.hpp - the body shared by the video file fuzzers: the input
// is written to a file of the container's extension and read through the
// video reader as the sample program reads it: opened, counted, its first,
// second and last frames taken. It must open or fail, never crash, leak or
// take memory beyond the pixel limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "TxImages.h"
#include "TxVideo.h"
#include "scratch_folder.hpp"

inline int ReadVideoFileThroughReader(const uint8_t* data, size_t size, const char* extension)
{
    static const std::wstring path = [extension] {
        const std::string narrow = (FuzzScratchFolder() / (std::string("video") + extension)).string();
        return std::wstring(narrow.begin(), narrow.end());
    }();
    const std::string narrow(path.begin(), path.end());
    FILE* file = std::fopen(narrow.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    TxVideoReader* reader = nullptr;
    if (TxVideoReaderCreate(path.c_str(), &reader) == TX_OK) {
        int32_t count = 0;
        TxVideoReaderGetFrameCount(reader, &count);
        for (int32_t n : {0, 1, count - 1}) {
            TxImage* image = nullptr;
            if (n >= 0 && n < count && TxVideoReaderGetFrame(reader, n, &image) == TX_OK)
                TxImageFree(image);
        }
        TxVideoReaderFree(reader);
    }
    std::remove(narrow.c_str());
    return 0;
}
