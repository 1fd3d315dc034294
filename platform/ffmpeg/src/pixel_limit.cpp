// The pixel limit of video frames. A header of a few bytes can claim a frame
// of gigapixels; refusing it before the first decode keeps such a file from
// taking gigabytes, as the image decoders do for pictures. The limit is lower
// than the pictures' one: a frame passes through a decoder's picture, a
// converted copy and the frame handed out, several of them at once.
#include "pixel_limit.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <limits>

#include "av_owners.hpp"

namespace ffmpeg {

namespace {
constexpr const char* kMaxPixelsVariable = "TX_MAX_VIDEO_PIXELS";
constexpr int64_t kDefaultMaxPixels = int64_t(1) << 26;
constexpr int64_t kRowPadding = 63;  // pixels a row may gain to a whole group of 64
constexpr int64_t kMaxRows = 65535;
}  // namespace

int64_t MaxFramePixels()
{
    const char* text = std::getenv(kMaxPixelsVariable);
    if (text == nullptr || *text < '0' || *text > '9')
        return kDefaultMaxPixels;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0)
        return kDefaultMaxPixels;
    return value > uint64_t(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                  : int64_t(value);
}

int64_t DecoderMaxPixels()
{
    const int64_t limit = MaxFramePixels();
    // Decoders check the size of the picture they allocate, whose rows are
    // padded to whole groups of up to 64 pixels: room for that padding on
    // every row (a frame is at most 65,535 rows high), and no more, so that a
    // header that understates a frame lets nothing much larger through.
    const int64_t padding = kRowPadding * std::min<int64_t>(limit, kMaxRows);
    return limit < INT_MAX - padding ? limit + padding : INT_MAX;
}

bool ExceedsPixelLimit(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return false;
    // Both come from 32-bit header fields: the product cannot wrap in 64 bits.
    return width * height > MaxFramePixels();
}

bool LargestStatedFrame(const AVFormatContext* format, int32_t* width, int32_t* height)
{
    int64_t largest = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO || par->width <= 0 || par->height <= 0 ||
            int64_t(par->width) * par->height <= largest)
            continue;
        largest = int64_t(par->width) * par->height;
        *width = par->width;
        *height = par->height;
    }
    return largest > 0;
}

bool StatedFrameSize(const std::string& path, int32_t* width, int32_t* height)
{
    const FormatPtr format = OpenHeader(path);
    return format && LargestStatedFrame(format.get(), width, height);
}

}  // namespace ffmpeg
