/*
 * Builds per-frame compressors for an AVI stream, chosen by handler code regardless of letter
 * case: "DIB " or 0 gives a pass-through, 'MJPG' a libjpeg encoder, and anything else null. A
 * caller first hands begin the input bitmap header and gets the stream's format, then calls
 * compress once per frame. The JPEG compressor keeps the header from begin and reuses one growing
 * output buffer across frames, so the pointer compress returns is overwritten by the next call.
 */
#include "frame_compressor.hpp"

#include <cstring>

#include "jpeg/error_manager.h"

namespace vfw {
namespace {

// DIB rows are padded to whole 32-bit words: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12
// bytes, and width 1 gives 4.
uint32_t dibRowBytes(const BITMAPINFOHEADER& h) { return ((uint32_t(h.biWidth) * h.biBitCount + 31) / 32) * 4; }

// Only uncompressed 24-bit single-plane bitmaps with a positive width are accepted; a negative
// height (top-down) is allowed.
bool isPlainBgr24(const BITMAPINFOHEADER& h)
{
    return h.biSize >= sizeof(BITMAPINFOHEADER) && h.biWidth > 0 && h.biHeight != 0 && h.biPlanes == 1 &&
           h.biBitCount == 24 && h.biCompression == BI_RGB;
}

class PassThroughCompressor final : public FrameCompressor {
public:
    uint32_t handler() const override { return ICHANDLER_DIB; }
    bool begin(const BITMAPINFOHEADER& input, std::vector<uint8_t>& outputFormat) override
    {
        if (input.biCompression != BI_RGB || input.biWidth <= 0 || input.biHeight == 0)
            return false;
        // The stream format is the input header itself, cut to the fixed header size.
        outputFormat.assign(reinterpret_cast<const uint8_t*>(&input),
                            reinterpret_cast<const uint8_t*>(&input) + sizeof(BITMAPINFOHEADER));
        return true;
    }
    // The frame is handed back unchanged and uncopied, so the result lives only as long as the
    // caller's buffer.
    bool compress(const void* bits, uint32_t size, const uint8_t** out, uint32_t* outSize) override
    {
        *out = static_cast<const uint8_t*>(bits);
        *outSize = size;
        return true;
    }
};

// Baseline JPEG through libjpeg, read straight from the bottom-up BGR rows.
class MotionJpegCompressor final : public FrameCompressor {
public:
    explicit MotionJpegCompressor(int quality) : quality_(quality) {}
    uint32_t handler() const override { return ICHANDLER_MJPG; }

    bool begin(const BITMAPINFOHEADER& input, std::vector<uint8_t>& outputFormat) override
    {
        if (!isPlainBgr24(input))
            return false;
        // compress reads width, height sign and stride from this copy, so begin must succeed
        // before the first compress.
        input_ = input;
        BITMAPINFOHEADER out = input;
        // JPEG has no row order, so the output header always carries a positive height.
        out.biHeight = input.biHeight < 0 ? -input.biHeight : input.biHeight;
        out.biCompression = ICHANDLER_MJPG;
        out.biSizeImage = uint32_t(out.biWidth) * uint32_t(out.biHeight) * 3;
        outputFormat.assign(reinterpret_cast<const uint8_t*>(&out),
                            reinterpret_cast<const uint8_t*>(&out) + sizeof(BITMAPINFOHEADER));
        return true;
    }

    bool compress(const void* bits, uint32_t size, const uint8_t** out, uint32_t* outSize) override
    {
        const uint32_t stride = dibRowBytes(input_);
        const uint32_t height = uint32_t(input_.biHeight < 0 ? -input_.biHeight : input_.biHeight);
        // The product is taken in 64 bits so a large frame cannot wrap past the size check.
        if (uint64_t(stride) * height > size)
            return false;
        if (!encode(static_cast<const uint8_t*>(bits), stride, height))
            return false;
        *out = buffer_.data();
        *outSize = uint32_t(used_);
        return true;
    }

private:
    // base must stay the first member: libjpeg is given &base, and the callbacks cast cinfo->dest
    // back to Destination.
    struct Destination {
        jpeg_destination_mgr base;
        MotionJpegCompressor* self;
    };

    static void initDestination(j_compress_ptr cinfo)
    {
        auto* d = reinterpret_cast<Destination*>(cinfo->dest);
        // The buffer grows to at least 64 KiB and keeps its size between frames.
        if (d->self->buffer_.size() < 65536)
            d->self->buffer_.resize(65536);
        d->base.next_output_byte = d->self->buffer_.data();
        d->base.free_in_buffer = d->self->buffer_.size();
    }
    static boolean emptyBuffer(j_compress_ptr cinfo)
    {
        auto* d = reinterpret_cast<Destination*>(cinfo->dest);
        std::vector<uint8_t>& buf = d->self->buffer_;
        std::size_t used = buf.size();
        // libjpeg calls this only when the buffer is full, so used is the whole buffer: 65536
        // bytes grow to 131072 and writing resumes at offset 65536.
        buf.resize(used * 2);
        d->base.next_output_byte = buf.data() + used;
        d->base.free_in_buffer = buf.size() - used;
        return TRUE;
    }
    static void termDestination(j_compress_ptr cinfo)
    {
        auto* d = reinterpret_cast<Destination*>(cinfo->dest);
        // Bytes produced are the buffer size minus what libjpeg left unfilled.
        d->self->used_ = d->self->buffer_.size() - d->base.free_in_buffer;
    }

    bool encode(const uint8_t* bits, uint32_t stride, uint32_t height)
    {
        jpeg_compress_struct cinfo;
        jpeg::ErrorManager err;
        Destination dest;
        cinfo.err = jpeg::initErrorManager(&err);
        // When the error manager jumps back here, the compressor is destroyed and the frame fails.
        if (setjmp(err.jump)) {
            jpeg_destroy_compress(&cinfo);
            return false;
        }
        jpeg_create_compress(&cinfo);
        dest.base.init_destination = initDestination;
        dest.base.empty_output_buffer = emptyBuffer;
        dest.base.term_destination = termDestination;
        dest.self = this;
        cinfo.dest = &dest.base;
        cinfo.image_width = JDIMENSION(input_.biWidth);
        cinfo.image_height = height;
        cinfo.input_components = 3;
        // DIB pixels are stored blue, green, red, so the rows are passed as they are.
        cinfo.in_color_space = JCS_EXT_BGR;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, quality_, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        // A positive height means bottom-up rows: with height 4, JPEG scanline 0 (the top) reads
        // memory row 3.
        const bool bottomUp = input_.biHeight > 0;
        while (cinfo.next_scanline < height) {
            uint32_t row = bottomUp ? height - 1 - cinfo.next_scanline : cinfo.next_scanline;
            JSAMPROW line = const_cast<JSAMPROW>(bits + std::size_t(row) * stride);
            jpeg_write_scanlines(&cinfo, &line, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        return true;
    }

    int quality_;
    BITMAPINFOHEADER input_{};
    std::vector<uint8_t> buffer_;
    std::size_t used_ = 0;
};

constexpr int kDefaultJpegQuality = 75;

}  // namespace

uint32_t LowerFourcc(uint32_t code)
{
    uint32_t lower = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t c = uint8_t(code >> (8 * i));
        if (c >= 'A' && c <= 'Z')
            c = uint8_t(c - 'A' + 'a');
        lower |= uint32_t(c) << (8 * i);
    }
    return lower;
}

std::unique_ptr<FrameCompressor> MakeFrameCompressor(uint32_t handler, int32_t quality)
{
    const uint32_t code = LowerFourcc(handler);
    if (code == LowerFourcc(ICHANDLER_DIB) || handler == 0)
        return std::make_unique<PassThroughCompressor>();
    if (code == LowerFourcc(ICHANDLER_MJPG)) {
        // Quality arrives on a 0..10000 scale: 7500 becomes 75, 50 becomes 0 and is raised to 1,
        // and any negative value selects 75.
        int q = quality < 0 ? kDefaultJpegQuality : quality / 100;
        q = q < 1 ? 1 : (q > 100 ? 100 : q);
        return std::make_unique<MotionJpegCompressor>(q);
    }
    return nullptr;
}

}  // namespace vfw
