// Reads arbitrary bytes as QVSample's model database file, then writes the
// records it kept and reads that again: what was kept must come back whole,
// name and blob alike, and write to the same bytes a second time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "database_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const database_format::Decoded first = database_format::Decode(data, size);
    const std::vector<uint8_t> written = database_format::Encode(first.records);
    const database_format::Decoded again = database_format::Decode(written.data(), written.size());
    if (!again.complete || again.records.size() != first.records.size())
        std::abort();  // the written file does not read back complete
    for (size_t i = 0; i < first.records.size(); ++i) {
        const ModelRecord& a = *first.records[i];
        const ModelRecord& b = *again.records[i];
        if (a.name != b.name || a.size != b.size ||
            (a.size > 0 && std::memcmp(a.data, b.data, size_t(a.size)) != 0))
            std::abort();  // a record changed on its way through the file
    }
    if (database_format::Encode(again.records) != written)
        std::abort();  // the same records wrote differently
    return 0;
}
