// The platform layers' libjpeg error manager: a sound picture decodes without
// a warning, a cut-short one decodes with a warning, a file that is no JPEG
// jumps back; libjpeg prints nothing in any case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jpeg/error_manager.h"

namespace {

constexpr int kWidth = 32, kHeight = 24;

// Encodes a 32x24 RGB picture into memory through the error manager; returns an empty vector if
// libjpeg jumps back.
std::vector<unsigned char> encodedPicture()
{
    jpeg_compress_struct cinfo{};
    jpeg::ErrorManager error;
    cinfo.err = jpeg::initErrorManager(&error);
    // The jump target is set before any libjpeg call, so a failure anywhere below returns here.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return {};
    }
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output with malloc, so it is released with free after being
    // copied.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(kWidth * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < kWidth * 3; ++x)
            row[size_t(x)] = static_cast<unsigned char>(x * 7 + int(cinfo.next_scanline) * 5);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> bytes(out, out + size);
    free(out);
    return bytes;
}

struct Outcome {
    bool jumped = false;
    bool warned = false;
};

// Decodes every row and reports whether libjpeg jumped back and whether it warned.
Outcome decode(const std::vector<unsigned char>& bytes)
{
    jpeg_decompress_struct cinfo{};
    jpeg::ErrorManager error;
    cinfo.err = jpeg::initErrorManager(&error);
    jpeg_create_decompress(&cinfo);
    // The row buffer is made before setjmp, so a jump back lands after its construction and it is
    // destroyed normally on return.
    std::vector<unsigned char> row(kWidth * 3);
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        return {true, error.warned};
    }
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return {false, error.warned};
}

TEST(JpegErrorManager, WarnsOrJumpsBackAndPrintsNothing)
{
    const std::vector<unsigned char> sound = encodedPicture();
    ASSERT_GT(sound.size(), 200u);
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        bool jumped, warned;
    } cases[] = {
        {"sound", sound, false, false},
        {"cut short", {sound.begin(), sound.end() - 10}, false, true},
        {"no JPEG", std::vector<unsigned char>(64, 0x42), true, false},
    };
    for (const auto& c : cases) {
        // Standard error is captured around each decode to show that nothing was printed.
        testing::internal::CaptureStderr();
        const Outcome outcome = decode(c.bytes);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.jumped, c.jumped) << c.name;
        EXPECT_EQ(outcome.warned, c.warned) << c.name;
        EXPECT_EQ(printed, "") << c.name;
    }
}

}  // namespace
