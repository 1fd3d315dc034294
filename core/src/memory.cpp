// Memory blocks: the allocators every block crossing a library boundary comes
// from, and the block operations with their size-0 rules.
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "TxCheck.hpp"
#include "TxTestHooks.hpp"

namespace {

// Allocations left before the one a test asked to fail; -1 for none.
std::atomic<int64_t> g_allocationsBeforeFailure{-1};
// The byte new uninitialised blocks are filled with; -1 for none.
std::atomic<int> g_fillByte{-1};

bool failureInjected()
{
    int64_t left = g_allocationsBeforeFailure.load(std::memory_order_relaxed);
    while (left >= 0)
        if (g_allocationsBeforeFailure.compare_exchange_weak(left, left - 1))
            return left == 0;
    return false;
}

// Entry i is i with its eight bits in reverse order (fill order 2 in TIFF).
constexpr auto kBitReversal = [] {
    struct Table {
        uint8_t v[256];
    } table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (i & (1 << bit))
                r |= 0x80 >> bit;
        table.v[i] = static_cast<uint8_t>(r);
    }
    return table;
}();

TxResultCode allocate(uint32_t size, void** ppBlock, bool zeroed)
{
    TX_ENTER();
    TX_CHECK_NULL(ppBlock);
    // A size of 0 still gets a unique block, so callers may free it alike.
    void* block = failureInjected() ? nullptr
                  : zeroed ? std::calloc(size ? size : 1, 1) : std::malloc(size ? size : 1);
    if (block == nullptr) {
        *ppBlock = nullptr;
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    }
    const int fill = g_fillByte.load(std::memory_order_relaxed);
    if (!zeroed && fill >= 0)
        std::memset(block, fill, size);
    *ppBlock = block;
    return TX_OK;
}

}  // namespace

void tx::testing::FailAllocationAfter(int64_t count)
{
    g_allocationsBeforeFailure.store(count < 0 ? -1 : count);
}

void tx::testing::FillAllocations(int byte)
{
    g_fillByte.store(byte < 0 ? -1 : byte & 0xFF);
}

extern "C" TxResultCode TxAlloc(uint32_t size, void** ppBlock)
{
    return allocate(size, ppBlock, false);
}

extern "C" TxResultCode TxAllocZeroed(uint32_t size, void** ppBlock)
{
    return allocate(size, ppBlock, true);
}

extern "C" TxResultCode TxRealloc(void** ppBlock, uint32_t size)
{
    TX_ENTER();
    TX_CHECK_NULL(ppBlock);
    if (size == 0) {
        std::free(*ppBlock);
        *ppBlock = nullptr;
        return TX_OK;
    }
    void* block = failureInjected() ? nullptr : std::realloc(*ppBlock, size);
    if (block == nullptr)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);  // the old block stays valid
    *ppBlock = block;
    return TX_OK;
}

extern "C" void TxFree(void* pBlock)
{
    std::free(pBlock);
}

extern "C" TxResultCode TxMemoryCopy(void* pDstBlock, const void* pSrcBlock, uint32_t size)
{
    TX_ENTER();
    if (size == 0)
        return TX_OK;
    TX_CHECK_NULL(pDstBlock);
    TX_CHECK_NULL(pSrcBlock);
    std::memcpy(pDstBlock, pSrcBlock, size);
    return TX_OK;
}

extern "C" TxResultCode TxMemoryMove(void* pDstBlock, const void* pSrcBlock, uint32_t size)
{
    TX_ENTER();
    if (size == 0)
        return TX_OK;
    TX_CHECK_NULL(pDstBlock);
    TX_CHECK_NULL(pSrcBlock);
    std::memmove(pDstBlock, pSrcBlock, size);
    return TX_OK;
}

extern "C" TxResultCode TxMemorySet(void* pBlock, int value, uint32_t size)
{
    TX_ENTER();
    if (size == 0)
        return TX_OK;
    TX_CHECK_NULL(pBlock);
    std::memset(pBlock, value & 0xFF, size);
    return TX_OK;
}

extern "C" TxResultCode TxMemoryFill(void* pBlock, int value, uint32_t size)
{
    return TxMemorySet(pBlock, value, size);
}

extern "C" TxResultCode TxMemoryCompare(const void* pBlock1, const void* pBlock2, uint32_t size, int* pResult)
{
    TX_ENTER();
    TX_CHECK_NULL(pResult);
    if (size == 0) {
        *pResult = 0;
        return TX_OK;
    }
    TX_CHECK_NULL(pBlock1);
    TX_CHECK_NULL(pBlock2);
    // memcmp compares as unsigned bytes in address order: the first unequal byte decides.
    int c = std::memcmp(pBlock1, pBlock2, size);
    *pResult = (c > 0) - (c < 0);
    return TX_OK;
}

extern "C" const uint8_t* TxGetBitReversalTable(void)
{
    return kBitReversal.v;
}
