// The byte layout of the model database file, apart from any file access.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ModelDatabase.h"

namespace database_format {

struct Decoded {
    // The records read completely, in file order, all checked.
    std::vector<std::unique_ptr<ModelRecord>> records;
    // The count was there (the file is at least 4 bytes long).
    bool haveCount = false;
    // Every record the count promises was read.
    bool complete = false;
};

// Reads records from bytes. A name length or blob size below 0 or beyond the
// bytes left ends the reading, as a file cut short does; an odd name length
// reads and drops its last byte.
Decoded Decode(const uint8_t* bytes, std::size_t size);

// The whole file for records.
std::vector<uint8_t> Encode(const std::vector<std::unique_ptr<ModelRecord>>& records);

}  // namespace database_format
