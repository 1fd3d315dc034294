/*
 * Reads and writes the model database layout. It starts with a 32-bit record count. Each record
 * then holds a 32-bit byte length and a UTF-16LE name, followed by a 32-bit size and that many
 * model bytes. Decode stops at the first bad or short field and reports how far it got through
 * haveCount and complete.
 */
#include "database_format.h"

#include <new>
#include <string>

#include "TxBytes.hpp"
#include "win32/text.h"

namespace database_format {
namespace {

// Integers are written with tx::writeI32, four bytes each.
void AppendI32(std::vector<uint8_t>& out, int32_t value)
{
    uint8_t bytes[4];
    tx::writeI32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

Decoded Decode(const uint8_t* bytes, std::size_t size)
{
    Decoded decoded;
    tx::ByteReader reader(bytes, size);
    int32_t count = 0;
    if (!reader.i32(count))
        return decoded;
    decoded.haveCount = true;
    // A negative count counts as present but yields no records, and complete stays false.
    if (count < 0)
        return decoded;
    for (int32_t i = 0; i < count; ++i) {
        int32_t nameLength = 0;
        // The length is checked against the bytes left before the name is read, so a truncated
        // file cannot be read past its end.
        if (!reader.i32(nameLength) || nameLength < 0 || static_cast<std::size_t>(nameLength) > reader.left())
            return decoded;
        const std::wstring name = win32::Utf16LeToWide(reader.here(), static_cast<std::size_t>(nameLength));
        reader.skip(static_cast<std::size_t>(nameLength));
        int32_t blobSize = 0;
        if (!reader.i32(blobSize) || blobSize < 0 || static_cast<std::size_t>(blobSize) > reader.left())
            return decoded;
        try {
            decoded.records.push_back(std::make_unique<ModelRecord>(wxString(name), blobSize, reader.here()));
        } catch (const std::bad_alloc&) {
            return decoded;  // what was read so far stays
        }
        reader.skip(static_cast<std::size_t>(blobSize));
    }
    decoded.complete = true;
    return decoded;
}

std::vector<uint8_t> Encode(const std::vector<std::unique_ptr<ModelRecord>>& records)
{
    std::vector<uint8_t> out;
    // For example, one record named "ab" with 3 data bytes encodes as 4 + 4 + 4 + 4 + 3 = 19
    // bytes.
    AppendI32(out, static_cast<int32_t>(records.size()));
    for (const auto& record : records) {
        // The whole name, NULs included: the format stores its length.
        const std::wstring wide = record->name.ToStdWstring();
        const std::vector<uint8_t> name = win32::WideToUtf16Le(wide);
        AppendI32(out, static_cast<int32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        AppendI32(out, record->size);
        const uint8_t* data = static_cast<const uint8_t*>(record->data);
        if (record->size > 0)
            out.insert(out.end(), data, data + record->size);
    }
    return out;
}

}  // namespace database_format
