// JPEG and PNG from and to memory at 12 megapixels, one thread: the image
// library's codecs against libjpeg-turbo and libpng called directly (the same
// steps, without our stream managers, checks and image object) and against
// cv::imdecode and cv::imencode. The wrapping should cost next to nothing:
// our time over the raw library's time should stay below 1.1.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <png.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgcodecs.hpp>

#include "TxImages.h"
#include "jpeg/error_manager.h"
#include "tx_test/mat_images.h"
#include "tx_test/samples.h"

namespace {

// 4000 x 3000 gives the 12 megapixels that every benchmark here codes. setCounters turns each
// iteration into 12 Mpixel of work.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// The JPEG quality is passed the same way to libjpeg, to our encoder and to cv::imencode, so all
// three encoders produce comparable files.
constexpr int kQuality = 75;
// The zlib compression level (0 to 9) is given to libpng, to our PNG encoder and to cv::imencode
// alike.
constexpr int kLevel = 6;

using Bytes = std::vector<uint8_t>;

// A 12-megapixel RGB picture: a real photograph scaled up when the samples
// are installed (so that both codecs see natural detail), else a pattern.
const cv::Mat& picture()
{
    // The picture is built once, on the first call, and then shared by every benchmark. C++
    // initializes a function-local static only once, even when several threads call at the same
    // time.
    static const cv::Mat rgb = [] {
        cv::Mat scaled(kHeight, kWidth, CV_8UC3);
        TxImage* image = nullptr;
        const std::string path = tx::test::samplePath("baboon.jpg");
        if (TxJpegLoadImageFromFileA(path.c_str(), &image) == TX_OK) {
            // Cubic scaling of the photograph up to 4000 x 3000 keeps smooth natural detail, so
            // the codecs work as they would on real photographs.
            cv::resize(tx::test::matView(image), scaled, scaled.size(), 0, 0, cv::INTER_CUBIC);
            TxImageFree(image);
        } else {
            // This fallback pattern is used when the sample cannot be loaded. The operator
            // precedence gives (x * 7) ^ y, and each channel is truncated to 8 bits.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    scaled.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x * 7 ^ y), uint8_t(y * 3), uint8_t(x + y));
        }
        return scaled;
    }();
    return rgb;
}

TxImage* pictureImage()
{
    static TxImage* image = [] {
        const cv::Mat& rgb = picture();
        TxImage* created = nullptr;
        // The row stride is taken from the cv::Mat, so the image is described over the same RGB
        // rows that the raw encoders read. A failure throws, because without this image no encode
        // benchmark of ours can run.
        if (TxImageCreateFromData(txpfRgb, kWidth, kHeight, 0, 0.0f, 0.0f, static_cast<int32_t>(rgb.step),
                                  rgb.data, &created) != TX_OK)
            throw std::runtime_error("cannot make the picture");
        return created;
    }();
    return image;
}

// ------------------------------------------------- libjpeg called directly

Bytes rawJpegEncode(const uint8_t* pixels, size_t stride)
{
    // Zero-initializing the struct before the error manager is attached lets jpeg_destroy_compress
    // run safely from the error branch.
    jpeg_compress_struct cinfo{};
    jpeg::ErrorManager error;
    cinfo.err = jpeg::initErrorManager(&error);
    // out is declared before setjmp so that the error branch can free whatever buffer
    // jpeg_mem_dest has allocated so far. libjpeg grows this buffer with malloc, and the caller
    // must free it.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        throw std::runtime_error("libjpeg failed");
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    // in_color_space must be set before jpeg_set_defaults, because the defaults (colour transform,
    // number of components) are chosen from it.
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantization tables to baseline values (at most 255).
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // One row is written per call. The const_cast is needed only because JSAMPROW is a
        // non-const pointer, and libjpeg only reads input rows.
        JSAMPROW row = const_cast<uint8_t*>(pixels) + cinfo.next_scanline * stride;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The compressed bytes are copied into a vector, and the libjpeg buffer is freed immediately
    // afterwards.
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// Pixel memory as an image gets it: allocated, not cleared.
using PixelBlock = std::unique_ptr<uint8_t[]>;

void rawJpegDecode(const Bytes& jpeg, PixelBlock& pixels)
{
    jpeg_decompress_struct cinfo{};
    jpeg::ErrorManager error;
    cinfo.err = jpeg::initErrorManager(&error);
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        throw std::runtime_error("libjpeg failed");
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
    jpeg_read_header(&cinfo, TRUE);
    // The output colour space can only be changed between jpeg_read_header and
    // jpeg_start_decompress. Asking for RGB gives 3 bytes per pixel whatever the file holds.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // Rows are padded to a multiple of 4 bytes. For the 4000-pixel width this gives 12000 bytes,
    // which needs no padding. A width of 3001 would give (9003 + 3) / 4 * 4 = 9004.
    const size_t stride = (cinfo.output_width * 3 + 3) / 4 * 4;
    // reset releases any block the caller passed in. The new block is left uninitialized, like an
    // image's pixel memory.
    pixels.reset(new uint8_t[stride * cinfo.output_height]);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.get() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

// -------------------------------------------------- libpng called directly

struct PngReadState {
    // The encoded file being read. It must outlive the decode.
    const Bytes* bytes;
    // The offset of the next unread byte. The read callback advances it.
    size_t at;
};

Bytes rawPngEncode(const uint8_t* pixels, size_t stride)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng failed");
    }
    // The write callback appends each chunk to out through the io pointer. The flush callback does
    // nothing, because a vector has nothing to flush. Lambdas without captures convert to the C
    // function pointers that libpng takes.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, size_t length) {
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        [](png_structp) {});
    // 8 bits per channel, RGB, no interlacing: the same layout as the 3-byte rows of the picture.
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kLevel);
    png_write_info(png, info);
    std::vector<png_bytep> rows(kHeight);
    for (int y = 0; y < kHeight; ++y)
        rows[y] = const_cast<uint8_t*>(pixels) + y * stride;
    png_write_image(png, rows.data());
    // png_write_end writes the closing chunk, which completes the file in out.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void rawPngDecode(const Bytes& bytes, PixelBlock& pixels)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngReadState state{&bytes, 0};
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng failed");
    }
    png_set_read_fn(png, &state, [](png_structp p, png_bytep data, size_t length) {
        auto* s = static_cast<PngReadState*>(png_get_io_ptr(p));
        // A request past the end of the data raises png_error. png_error does not return: it jumps
        // to the setjmp above, which destroys the structs and throws.
        if (s->at + length > s->bytes->size())
            png_error(p, "short");
        std::memcpy(data, s->bytes->data() + s->at, length);
        s->at += length;
    });
    png_read_info(png, info);
    // With no transforms set, png_get_rowbytes is the file's row size. For 8-bit RGB at 4000
    // pixels that is 12000 bytes, already a multiple of 4.
    const size_t stride = (png_get_rowbytes(png, info) + 3) / 4 * 4;
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.reset(new uint8_t[stride * height]);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels.get() + y * stride;
    // png_read_image fills every row through the pointer table, each row at its padded offset.
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
}

const Bytes& jpegFile()
{
    // The file is encoded once, by the raw encoder, so every JPEG decoder reads the same bytes.
    // Each benchmark calls this before its timed loop, so the encoding is never timed.
    static const Bytes bytes = rawJpegEncode(picture().data, picture().step);
    return bytes;
}

const Bytes& pngFile()
{
    // As with jpegFile, all PNG decoders read one file made by raw libpng at kLevel.
    static const Bytes bytes = rawPngEncode(picture().data, picture().step);
    return bytes;
}

void setCounters(benchmark::State& state)
{
    // kIsRate divides the value by the elapsed time. For example, 50 iterations in 2 seconds give
    // 12 * 50 / 2 = 300 Mpixel/s.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// ------------------------------------------------------------------- JPEG

void BM_JpegDecode_Ours(benchmark::State& state)
{
    const Bytes& file = jpegFile();
    for (auto _ : state) {
        TxImage* image = nullptr;
        // Each iteration decodes into a new image and frees it, so allocating the pixels is part
        // of the timed work, as it is for the raw decoder.
        if (TxJpegLoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &image) != TX_OK)
            state.SkipWithError("decode failed");
        TxImageFree(image);
    }
    setCounters(state);
}

void BM_JpegDecode_Libjpeg(benchmark::State& state)
{
    const Bytes& file = jpegFile();
    for (auto _ : state) {
        PixelBlock pixels;  // a new block each time, as an image is
        rawJpegDecode(file, pixels);
        benchmark::DoNotOptimize(pixels.get());
    }
    setCounters(state);
}

void BM_JpegEncode_Ours(benchmark::State& state)
{
    TxImage* image = pictureImage();
    for (auto _ : state) {
        void* block = nullptr;
        uint32_t size = 0;
        // Our encoder allocates the output block, and TxFree releases it within the same
        // iteration.
        if (TxJpegSaveImageToMemory(image, kQuality, &block, &size) != TX_OK)
            state.SkipWithError("encode failed");
        TxFree(block);
    }
    setCounters(state);
}

void BM_JpegEncode_Libjpeg(benchmark::State& state)
{
    const cv::Mat& rgb = picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(rawJpegEncode(rgb.data, rgb.step).data());
    setCounters(state);
}

// -------------------------------------------------------------------- PNG

void BM_PngDecode_Ours(benchmark::State& state)
{
    const Bytes& file = pngFile();
    for (auto _ : state) {
        TxImage* image = nullptr;
        if (TxPngLoadImageFromMemory(file.data(), static_cast<uint32_t>(file.size()), &image) != TX_OK)
            state.SkipWithError("decode failed");
        TxImageFree(image);
    }
    setCounters(state);
}

void BM_PngDecode_Libpng(benchmark::State& state)
{
    const Bytes& file = pngFile();
    for (auto _ : state) {
        PixelBlock pixels;
        rawPngDecode(file, pixels);
        benchmark::DoNotOptimize(pixels.get());
    }
    setCounters(state);
}

void BM_PngEncode_Ours(benchmark::State& state)
{
    TxImage* image = pictureImage();
    for (auto _ : state) {
        void* block = nullptr;
        uint32_t size = 0;
        if (TxPngSaveImageToMemory(image, kLevel, &block, &size) != TX_OK)
            state.SkipWithError("encode failed");
        TxFree(block);
    }
    setCounters(state);
}

void BM_PngEncode_Libpng(benchmark::State& state)
{
    const cv::Mat& rgb = picture();
    for (auto _ : state)
        benchmark::DoNotOptimize(rawPngEncode(rgb.data, rgb.step).data());
    setCounters(state);
}

void BM_JpegDecode_OpenCv(benchmark::State& state)
{
    // A cv::Mat built on an existing pointer does not copy the data. It views the cached file as
    // one row of bytes, which is what cv::imdecode takes. The const_cast is there because that
    // constructor takes a non-const pointer.
    const cv::Mat file(1, static_cast<int>(jpegFile().size()), CV_8UC1, const_cast<uint8_t*>(jpegFile().data()));
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::imdecode(file, cv::IMREAD_UNCHANGED).data);
    setCounters(state);
}

void BM_JpegEncode_OpenCv(benchmark::State& state)
{
    cv::Mat bgr;
    // OpenCV expects BGR order. Converting once, before the timed loop, keeps the channel swap out
    // of the measurement.
    cv::cvtColor(picture(), bgr, cv::COLOR_RGB2BGR);
    for (auto _ : state) {
        std::vector<uint8_t> out;
        cv::imencode(".jpg", bgr, out, {cv::IMWRITE_JPEG_QUALITY, kQuality});
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state);
}

void BM_PngDecode_OpenCv(benchmark::State& state)
{
    const cv::Mat file(1, static_cast<int>(pngFile().size()), CV_8UC1, const_cast<uint8_t*>(pngFile().data()));
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::imdecode(file, cv::IMREAD_UNCHANGED).data);
    setCounters(state);
}

void BM_PngEncode_OpenCv(benchmark::State& state)
{
    cv::Mat bgr;
    cv::cvtColor(picture(), bgr, cv::COLOR_RGB2BGR);
    for (auto _ : state) {
        std::vector<uint8_t> out;
        // IMWRITE_PNG_COMPRESSION takes the same zlib level as the other PNG encoders.
        cv::imencode(".png", bgr, out, {cv::IMWRITE_PNG_COMPRESSION, kLevel});
        benchmark::DoNotOptimize(out.data());
    }
    setCounters(state);
}

// Benchmarks run in the order they are registered, so the OpenCV figures appear first. All times
// are reported in milliseconds.
BENCHMARK(BM_JpegDecode_OpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_OpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_OpenCv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_OpenCv)->Unit(benchmark::kMillisecond);

// Each "Ours" benchmark is followed by its raw-library counterpart, so the two times to compare
// sit on neighbouring rows.
BENCHMARK(BM_JpegDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncode_Libjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_Libpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Libpng)->Unit(benchmark::kMillisecond);

}  // namespace
