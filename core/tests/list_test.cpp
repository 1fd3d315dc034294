/*
 * Exercises the TxCore pointer list: appending with growth, making room ahead of an append, and
 * reading and removing items by index. ListOwner builds a TxList over a block from TxAlloc and, at
 * the end, frees whatever block the list then holds. fill appends recognisable items, so their
 * order can still be checked after the list has moved to a larger block. The growth rules are a
 * table of cases, each traced through one extra append.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "TxCore.h"

namespace {

constexpr int32_t kMaxInt32 = 0x7FFFFFFF;

// A list set up the way its users keep one: a block of `capacity` pointers.
class ListOwner {
public:
    // Count and Items start from the value-initialised list. With a capacity of zero no block is
    // allocated and Items stays null, which is the case where the first append must create the
    // block.
    ListOwner(int32_t capacity, int32_t maxCapacity, int32_t growthDelta)
    {
        list.MaxCapacity = maxCapacity;
        list.GrowthDelta = growthDelta;
        list.Capacity = capacity;
        if (capacity > 0) {
            void* block = nullptr;
            EXPECT_EQ(TxAlloc(static_cast<uint32_t>(capacity * sizeof(void*)), &block), TX_OK);
            list.Items = static_cast<void**>(block);
        }
    }
    // Frees list.Items rather than the first block, since growth may have replaced it. For a list
    // that never got a block this passes null, which TxFree accepts.
    ~ListOwner() { TxFree(list.Items); }

    // A failed append stops only this helper, not the calling test, because ASSERT returns from
    // the function it is in.
    void fill(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            ASSERT_EQ(TxListAdd(&list, L"(test)", item(i)), TX_OK);
    }
    // Adding one keeps item 0 distinct from a null pointer, so a zeroed slot cannot pass for a
    // kept item.
    static void* item(intptr_t i) { return reinterpret_cast<void*>(i + 1); }

    TxList list{};
};

// code is the expected result of the extra append, and capacityAfter is the capacity after it,
// whether or not it succeeded.
struct GrowthCase {
    const char* what;
    int32_t capacity, maxCapacity, delta, count;
    TxResultCode code;
    int32_t capacityAfter;
};

TEST(Lists, AppendGrowsByTheBufferRule)
{
    // A negative delta grows by capacity divided by its magnitude, at least one: 16 with -1
    // becomes 32, with -2 becomes 24, and with -64 gives 16/64 = 0, so 17. A positive delta adds
    // itself, zero refuses to grow, an empty list starts at 16, and growth stops at MaxCapacity.
    const GrowthCase cases[] = {
        {"full list doubles", 16, kMaxInt32, -1, 16, TX_OK, 32},
        {"room left: no growth", 16, kMaxInt32, -1, 15, TX_OK, 16},
        {"not growable", 16, kMaxInt32, 0, 16, TX_ERROR_INVALID_OPERATION, 16},
        {"fixed step", 16, kMaxInt32, 4, 16, TX_OK, 20},
        {"half", 16, kMaxInt32, -2, 16, TX_OK, 24},
        {"step of 0 grows by one", 16, kMaxInt32, -64, 16, TX_OK, 17},
        {"empty list gets 16", 0, kMaxInt32, -1, 0, TX_OK, 16},
        {"clamped to MaxCapacity", 16, 20, -1, 16, TX_OK, 20},
        {"full at MaxCapacity", 16, 16, -1, 16, TX_ERROR_ARGUMENT_OUT_OF_RANGE, 16},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.what);
        ListOwner owner(c.capacity, c.maxCapacity, c.delta);
        owner.fill(c.count);
        EXPECT_EQ(TxListAdd(&owner.list, L"(test)", ListOwner::item(99)), c.code);
        EXPECT_EQ(owner.list.Capacity, c.capacityAfter);
        // Count rises only when the append succeeds.
        EXPECT_EQ(owner.list.Count, c.code == TX_OK ? c.count + 1 : c.count);
        for (int32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(owner.list.Items[i], ListOwner::item(i));  // kept across the move
    }
}

TEST(Lists, EnsureCapacityMacroAndBrokenCounts)
{
    ListOwner cameras(16, kMaxInt32, -1);
    cameras.fill(16);
    // Grows the full list by the same rule an append would use, 16 to 32.
    EXPECT_EQ(TX_LIST_ENSURE_CAPACITY(cameras.list), TX_OK);
    EXPECT_EQ(cameras.list.Capacity, 32);
    EXPECT_EQ(cameras.list.Count, 16);  // only room is made
    EXPECT_EQ(TX_LIST_ADD(cameras.list, ListOwner::item(16)), TX_OK);
    EXPECT_EQ(cameras.list.Count, 17);

    // A negative Count is refused before any growth is tried. It is put back so the later calls
    // see a valid list.
    cameras.list.Count = -1;
    EXPECT_EQ(TxListAdd(&cameras.list, L"(csmCameras)", nullptr), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    cameras.list.Count = 17;
    EXPECT_EQ(TxListAdd(nullptr, L"(csmCameras)", nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxListEnsureCapacity(nullptr, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxListAdd(&cameras.list, nullptr, nullptr), TX_OK);  // unnamed lists work too

    // A list at the largest int32 count cannot take another item, without wrapping.
    TxList full{kMaxInt32, -1, kMaxInt32, kMaxInt32, nullptr};
    EXPECT_EQ(TxListEnsureCapacity(&full, L"(full)"), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(full.Capacity, kMaxInt32);
}

// Indexes run from 0 to Count - 1. Removing shifts later items down, so removing index 1 of items
// 0..3 leaves 0, 2, 3, and once Count is 2, index 2 is past the end.
TEST(Lists, ItemsByIndex)
{
    ListOwner owner(16, kMaxInt32, -1);
    owner.fill(4);
    void* item = nullptr;
    EXPECT_EQ(TxListGetItem(&owner.list, 3, &item), TX_OK);
    EXPECT_EQ(item, ListOwner::item(3));
    EXPECT_EQ(TxListGetItem(&owner.list, 4, &item), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxListGetItem(&owner.list, -1, &item), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxListGetItem(nullptr, 0, &item), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxListGetItem(&owner.list, 0, nullptr), TX_ERROR_NULL_ARGUMENT);

    ASSERT_EQ(TxListRemoveAt(&owner.list, 1), TX_OK);
    ASSERT_EQ(owner.list.Count, 3);
    const std::vector<void*> expected = {ListOwner::item(0), ListOwner::item(2), ListOwner::item(3)};
    EXPECT_EQ(std::vector<void*>(owner.list.Items, owner.list.Items + 3), expected);
    ASSERT_EQ(TxListRemoveAt(&owner.list, 2), TX_OK);  // the last one
    EXPECT_EQ(owner.list.Count, 2);
    EXPECT_EQ(TxListRemoveAt(&owner.list, 2), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(TxListRemoveAt(nullptr, 0), TX_ERROR_NULL_ARGUMENT);
}

}  // namespace
