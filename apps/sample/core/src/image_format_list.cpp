#include "image_format_list.h"

#include <vector>

#include "TxImages.h"

namespace image_format_list {
namespace {

// Texts of the registry are copied into buffers of this many characters, the
// terminator included; longer texts leave the format out.
constexpr int kTextCapacity = 128;

// One text of a format through its getter, measured first so that nothing
// is written past the buffer.
template <class Getter>
TxResultCode ReadText(Getter getter, const TxImageFormat* format, wxString* text)
{
    const TxResultCode length = getter(format, nullptr);
    if (length < 0)
        return length;
    if (length >= kTextCapacity)
        return TX_ERROR_OVERFLOW;
    wchar_t buffer[kTextCapacity] = {};
    const TxResultCode result = getter(format, buffer);
    if (result >= 0)
        *text = wxString(buffer);
    return result;
}

}  // namespace

std::vector<ReadableFormat> ReadableFormats(const FailureReport& report)
{
    std::vector<ReadableFormat> formats;
    auto check = [&report](TxResultCode result, int line) {
        if (result < 0 && report)
            report(result, line);
        return result >= 0;
    };
    int32_t count = 0;
    if (!check(TxImageFormatGetCount(&count), __LINE__))
        return formats;
    for (int32_t i = 0; i < count; ++i) {
        const TxImageFormat* format = nullptr;
        if (!check(TxImageFormatGet(i, &format), __LINE__))
            continue;
        int canRead = 0;
        if (!check(TxImageFormatCanRead(format, &canRead), __LINE__) || canRead == 0)
            continue;
        ReadableFormat readable;
        if (ReadText(TxImageFormatGetNameW, format, &readable.name) < 0)
            continue;
        if (!check(ReadText(TxImageFormatGetFileFilterW, format, &readable.filter), __LINE__))
            continue;
        formats.push_back(readable);
    }
    return formats;
}

}  // namespace image_format_list
