// video_file.h - video files read through libavformat and libavcodec:
// what the media detector tells about a file, and a decoder that hands out
// the best video stream's frames as 24-bit bottom-up BGR bitmaps with
// frame-accurate seeking. The file source filter of the graph is built on
// these; nothing above the platform layer sees FFmpeg.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ffmpeg {

struct VideoFileInfo {
    int32_t width = 0;
    int32_t height = 0;
    double frameRate = 0;      // average frames per second; 0 when unknown
    double lengthSeconds = 0;  // of the video stream; 0 when unknown
    int64_t frameCount = 0;    // as the container states it, within the frames the file holds; 0 when it does not
    std::string containerName;  // libavformat's short name, e.g. "avi"
};

// Opens the file (UTF-8 name) and describes its best decodable video stream;
// false for a file that cannot be opened or holds no such stream.
bool DetectVideoFile(const std::string& path, VideoFileInfo* info);
// How many times this process has opened a file's demultiplexer (for tests).
int64_t ContainerOpenings();

// The largest frame, in pixels, that a video file may have: the value of
// TX_MAX_VIDEO_PIXELS when it is a positive whole number, else 2^26 (8192 x
// 8192, which admits 8K UHD, DCI 8K and 8192 x 4096 panoramas). Read on
// every call.
int64_t MaxFramePixels();
// The bound the reader's decoders are opened with (FFmpeg's max_pixels):
// MaxFramePixels with room for each row's alignment, and no more. A decoder
// sizes tables of its own by the picture before it asks for the picture's
// memory, so this bound, not the limit alone, keeps a picture larger than
// its header says from taking memory.
int64_t DecoderMaxPixels();
// The largest frame that the video streams of a file state in its header,
// read without decoding anything and whatever the limit: for telling why a
// file was refused. False when the file cannot be opened or states no size.
bool StatedFrameSize(const std::string& path, int32_t* width, int32_t* height);

// The friendly name under which a playback graph shows the filter that
// demultiplexes (or, for containers without their own splitter, decodes)
// files of this container.
const wchar_t* SplitterNameForContainer(const std::string& containerName);

// One decoded frame: BGR rows of (3 x width + 3) & ~3 bytes, bottom row first.
struct DecodedFrame {
    const uint8_t* bits = nullptr;
    uint32_t size = 0;        // stride x height
    int32_t width = 0, height = 0;
    uint32_t stride = 0;
    int64_t start = 0;        // 100-ns units from the start of the stream
    int64_t stop = 0;
};

// Frame i of a file is the picture shown at time i / rate from the stream's
// start: in an AVI each chunk is a frame (an empty one repeats the picture
// before it, or is black before the first), elsewhere each picture. One
// table per file answers which picture that is, for the count and for every
// read, in order or not. A frame whose picture does not decode (the cut-off
// end of a copy, a damaged packet) fails to read, whichever way it is
// reached; any other gives the same bytes every way.
//
// Not thread-safe: one thread at a time.
class VideoFileDecoder {
public:
    // Null when the file cannot be opened or has no video stream with a
    // decoder. Opening decodes nothing.
    static std::unique_ptr<VideoFileDecoder> Open(const std::string& path);
    virtual ~VideoFileDecoder() = default;

    // frameCount is the number of frames, frameRate their rate.
    virtual const VideoFileInfo& Info() const = 0;
    // Length in 100-ns units: the frames at the rate.
    virtual int64_t Duration() const = 0;
    // The next frame (after the last one read, or the one sought); false
    // past the last frame, for a frame that does not decode, or on an error.
    // The frame's bits stay valid until the next call. With a destination of
    // at least stride x height bytes the frame is copied into it, and nothing
    // after its stride x height bytes is written; the row padding is zero.
    virtual bool ReadFrame(DecodedFrame* frame, uint8_t* destination = nullptr, uint32_t capacity = 0) = 0;
    // The frame ReadFrame would deliver, as rows of packed 24-bit RGB, top row
    // first, rowStride bytes apart (each row at least 3 x width bytes; only
    // those are written); start receives its time. Its bytes are those of
    // ReadFrame's BGR frame with blue and red swapped and the rows turned.
    virtual bool ReadFrameRgb(uint8_t* rows, uint32_t rowStride, int64_t* start) = 0;
    // Makes the next read deliver the frame that starts at position (100-ns
    // units, at the rate as a 32-bit float, as the graph's types state it);
    // a position a hair before a frame's start counts as that frame.
    virtual void Seek(int64_t position) = 0;
    // Makes the next read deliver frame index.
    virtual void SeekToFrame(int64_t index) = 0;
    // How many times the demultiplexer was repositioned (for tests).
    virtual int DemuxerSeeks() const = 0;
};

}  // namespace ffmpeg
