// Fuzzes the JPEG decoder through TxJpegLoadImageFromMemory.
//
// A header may ask for up to 4 GB of pixels, which the decoder allows and
// libFuzzer's memory limit does not; such inputs are skipped after libjpeg
// has read their header, so that the fuzzer spends its time on the decoder.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "TxImages.h"

namespace {

constexpr uint64_t kMaxPixels = uint64_t(1) << 22;

struct QuietError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void jumpBack(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<QuietError*>(cinfo->err)->jump, 1);
}

void stayQuiet(j_common_ptr)
{
}

// True when libjpeg reads a header of at most kMaxPixels, or cannot read one
// (the decoder must then refuse the input itself).
bool headerIsSmall(const uint8_t* data, size_t size)
{
    jpeg_decompress_struct cinfo{};
    QuietError error{};
    cinfo.err = jpeg_std_error(&error.base);
    error.base.error_exit = jumpBack;
    error.base.output_message = stayQuiet;
    bool small = true;
    if (setjmp(error.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&cinfo, TRUE);
        small = uint64_t(cinfo.image_width) * cinfo.image_height <= kMaxPixels;
    }
    jpeg_destroy_decompress(&cinfo);
    return small;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > UINT32_MAX || !headerIsSmall(data, size))
        return 0;
    TxImage* image = nullptr;
    if (TxJpegLoadImageFromMemory(data, static_cast<uint32_t>(size), &image) == TX_OK)
        TxImageFree(image);
    return 0;
}
