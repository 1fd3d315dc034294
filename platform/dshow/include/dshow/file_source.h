// dshow/file_source.h - playback of video files: the file source that
// AddSourceFilter makes, the splitters and the general decoder that Connect
// inserts after it (each answers to its friendly name and seeks on its
// output pin, in 100-ns units), and the media detector.
//
// A file's best video stream plays as 24-bit bottom-up RGB; audio and other
// streams are ignored. The splitter of the file's container (or, for
// containers without one, "ffdshow Video Decoder") decodes the stream on its
// output pin's thread. Seeking is frame-accurate: after SetPositions the first
// frame delivered is the one whose interval holds the position; with a stop
// position the stream ends after the last frame that begins before it.
#pragma once

#include <string>

#include "dshow/interfaces.h"
#include "dshow/media_type.h"

namespace dshow {

constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
constexpr DWORD AM_SEEKING_IncrementalPositioning = 0x3;
constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;

// Registers the file source for AddSourceFilter and the splitters and the
// decoder as converters (part of the built-ins).
void RegisterFileSourceFilters();

// What the media detector tells about a file's video stream.
class MediaDetector {
public:
    // Opens the file (wide name); a failure for a file without a decodable
    // video stream.
    HRESULT put_Filename(LPCWSTR fileName);
    // FORMAT_VideoInfo: the stream's size as a 24-bit RGB header.
    HRESULT get_StreamMediaType(AM_MEDIA_TYPE* pType);
    // Seconds.
    HRESULT get_StreamLength(double* pLength);
    HRESULT get_FrameRate(double* pRate);
    // The frame count the container states; S_FALSE (and 0) when it states none.
    HRESULT get_FrameCount(LONGLONG* pCount);

private:
    bool opened_ = false;
    int width_ = 0, height_ = 0;
    double length_ = 0, rate_ = 0;
    long long frameCount_ = 0;
};

}  // namespace dshow
