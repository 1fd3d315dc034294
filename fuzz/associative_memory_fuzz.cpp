// Fuzz target: the associative memory's blob loader. A blob that loads must
// save again at the size it announced, also after pruning an id taken from it.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lumidor/associative_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > INT_MAX)
        return 0;
    tarvex::Lumidor::AssociativeMemoryPtr memory(tarvex::Lumidor::AssociativeMemory::Create(0));
    if (!memory || memory->Init(80, 80, 0) != 0)
        return 0;
    int read = 0;
    if (memory->Load(data, static_cast<int>(size), &read) != 0)
        return 0;
    if (memory->GetSize() != read)
        __builtin_trap();
    std::vector<uint8_t> saved(static_cast<size_t>(read));
    int written = 0;
    if (memory->Save(saved.data(), read, &written) != 0 || written != read)
        __builtin_trap();

    // A loaded blob holds at least the root record; prune the id in its data field.
    constexpr size_t kRootDataAt = 44 + 28;
    int id = 0;
    std::memcpy(&id, data + kRootDataAt, sizeof(id));
    memory->RemoveWithId(&id);
    const int pruned = memory->GetSize();
    if (pruned > read)
        __builtin_trap();
    saved.assign(static_cast<size_t>(pruned), 0);
    if (memory->Save(saved.data(), pruned, &written) != 0 || written != pruned)
        __builtin_trap();
    return 0;
}
