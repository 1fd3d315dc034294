// TxTestHooks.hpp - switches for tests that must reach the paths a failing
// system would take. Not for use in the libraries or the programs.
#pragma once

#include <cstdint>

namespace tx::testing {

// The allocation after the next `count` ones made through TxAlloc,
// TxAllocZeroed or TxRealloc fails once with -4; -1 switches it off.
void FailAllocationAfter(int64_t count);

// Every later block from TxAlloc starts filled with this byte (0 to 255), as
// a heap's leftovers would, so that a test can tell whether a result depends
// on memory nobody wrote; -1 switches it off.
void FillAllocations(int byte);

}  // namespace tx::testing
