// Camera-style frame encoding for test cameras.
#include "v4l2/frame_encode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "jpeg/error_manager.h"
#include "v4l2/frame_convert.h"

namespace v4l2 {
namespace {

// BT.601, limited range, in 8-bit fixed point (the usual integer form).
inline uint8_t lumaOf(const uint8_t* p)
{
    return uint8_t(((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) >> 8) + 16);
}
inline uint8_t blueDifferenceOf(const uint8_t* p)
{
    return uint8_t(((-38 * p[0] - 74 * p[1] + 112 * p[2] + 128) >> 8) + 128);
}
inline uint8_t redDifferenceOf(const uint8_t* p)
{
    return uint8_t(((112 * p[0] - 94 * p[1] - 18 * p[2] + 128) >> 8) + 128);
}

// Chroma of a 2x1 or 2x2 block: the mean of its pixels' chroma.
template <class Fn>
uint8_t meanOf(Fn fn, const uint8_t* const* pixels, int count)
{
    // Rounds to the nearest value by adding half the count before dividing. For example, chroma
    // values 100, 101, 101 and 101 sum to 403, and (403 + 2) / 4 gives 101.
    int sum = 0;
    for (int i = 0; i < count; ++i)
        sum += fn(pixels[i]);
    return uint8_t((sum + count / 2) / count);
}

// Encodes width*height packed RGB into a buffer that jpeg_mem_dest allocates and reports through
// out and outSize. A library error longjmps back to the setjmp, which destroys the compressor and
// returns false. The caller frees *out in either case.
bool compressJpeg(const uint8_t* rgb, int width, int height, int quality, unsigned char** out,
                  unsigned long* outSize)
{
    jpeg_compress_struct cinfo{};
    jpeg::ErrorManager error;
    cinfo.err = jpeg::initErrorManager(&error);
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each row pointer lies next_scanline rows of width*3 bytes into the input. The const_cast
        // is needed only because JSAMPROW is a non-const pointer type.
        JSAMPROW row = const_cast<uint8_t*>(rgb) + size_t(cinfo.next_scanline) * size_t(width) * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

// Copies JPEG segments in order and drops each DHT (0xC4) segment. At start of scan it copies the
// remainder whole and returns. If the data runs out first, or a position where a marker should
// begin does not hold 0xFF, the input comes back unchanged.
std::vector<uint8_t> withoutHuffmanTables(const std::vector<uint8_t>& jpeg)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
        const uint8_t marker = jpeg[i + 1];
        if (marker == 0xD8) {  // SOI has no length
            out.insert(out.end(), jpeg.begin() + long(i), jpeg.begin() + long(i) + 2);
            i += 2;
            continue;
        }
        // The segment length is big-endian and counts its own two bytes but not the marker, which
        // is why i advances by 2 + length. For example, a length of 0x0043 moves i on by 69 bytes.
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xDA) {  // start of scan: the rest is entropy-coded data
            out.insert(out.end(), jpeg.begin() + long(i), jpeg.end());
            return out;
        }
        if (marker != 0xC4)
            out.insert(out.end(), jpeg.begin() + long(i), jpeg.begin() + long(std::min(jpeg.size(), i + 2 + length)));
        i += 2 + length;
    }
    return jpeg;  // not a stream this understands: unchanged
}

std::vector<uint8_t> encodeFrame(uint32_t pixelFormat, const uint8_t* rgb, int width, int height, int jpegQuality)
{
    if (!rgb || width <= 0 || height <= 0)
        return {};
    const size_t w = size_t(width), h = size_t(height);
    auto at = [&](size_t x, size_t y) { return rgb + (y * w + x) * 3; };
    std::vector<uint8_t> out;
    switch (pixelFormat) {
    case kPixelYuyv:
    case kPixelUyvy: {
        // YUYV and UYVY pack two pixels into 4 bytes that share one U and one V, so an odd width
        // returns an empty vector.
        if (width % 2)
            return {};
        out.resize(w * h * 2);
        // Byte positions of Y0, U, Y1, V in a pair.
        const bool yuyv = pixelFormat == kPixelYuyv;
        // YUYV orders its bytes Y0 U Y1 V. UYVY orders them U Y0 V Y1, which puts Y0 at 1, U at 0,
        // Y1 at 3 and V at 2.
        const int iy0 = yuyv ? 0 : 1, iu = yuyv ? 1 : 0, iy1 = yuyv ? 2 : 3, iv = yuyv ? 3 : 2;
        for (size_t y = 0; y < h; ++y) {
            const uint8_t* a = rgb + y * w * 3;
            uint8_t* d = out.data() + y * w * 2;
            for (size_t x = 0; x < w; x += 2, a += 6, d += 4) {
                const uint8_t* b = a + 3;
                d[iy0] = lumaOf(a);
                d[iy1] = lumaOf(b);
                // The pair's chroma is averaged with halves rounded up, so 120 and 121 give 121.
                d[iu] = uint8_t((blueDifferenceOf(a) + blueDifferenceOf(b) + 1) >> 1);
                d[iv] = uint8_t((redDifferenceOf(a) + redDifferenceOf(b) + 1) >> 1);
            }
        }
        return out;
    }
    case kPixelNv12:
    case kPixelI420: {
        if (width % 2 || height % 2)
            return {};
        // Planar 4:2:0 holds w*h luma bytes followed by w*h/2 chroma bytes. A 4x2 frame therefore
        // takes 8 + 4 = 12 bytes.
        out.resize(w * h * 3 / 2);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                out[y * w + x] = lumaOf(at(x, y));
        uint8_t* chroma = &out[w * h];
        for (size_t y = 0; y < h; y += 2)
            for (size_t x = 0; x < w; x += 2) {
                const uint8_t* block[4] = {at(x, y), at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)};
                const uint8_t u = meanOf(blueDifferenceOf, block, 4), v = meanOf(redDifferenceOf, block, 4);
                // c indexes the 2x2 block in a half-size grid. For w = 4, the block at x = 2, y =
                // 2 gets c = 1*2 + 1 = 3.
                const size_t c = (y / 2) * (w / 2) + x / 2;
                if (pixelFormat == kPixelNv12) {
                    // NV12 interleaves U,V pairs in one plane after luma. I420 writes a
                    // quarter-size U plane, then a V plane w*h/4 bytes past it.
                    chroma[2 * c] = u;
                    chroma[2 * c + 1] = v;
                } else {
                    chroma[c] = u;
                    chroma[w * h / 4 + c] = v;
                }
            }
        return out;
    }
    case kPixelRgb24:
        return std::vector<uint8_t>(rgb, rgb + w * h * 3);
    case kPixelBgr24:
        out.assign(rgb, rgb + w * h * 3);
        for (size_t i = 0; i < out.size(); i += 3)
            std::swap(out[i], out[i + 2]);
        return out;
    case kPixelMjpeg: {
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        if (compressJpeg(rgb, width, height, jpegQuality, &buffer, &size))
            out.assign(buffer, buffer + size);
        // The buffer is released whether or not compression succeeded; free of a null pointer does
        // nothing.
        std::free(buffer);
        // After a failed compression the empty vector is returned as is. Otherwise the Huffman
        // tables are stripped.
        return out.empty() ? out : withoutHuffmanTables(out);
    }
    default:
        return {};
    }
}

}  // namespace v4l2
