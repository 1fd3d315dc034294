// TxList: a growable array of pointers, grown by the same rule as memory
// stream buffers. Its messages name the list as its user called it.
#include <cstring>
#include <string>

#include "TxCheck.hpp"
#include "growth.h"

namespace {

constexpr const wchar_t* kUnnamedList = L"(list)";

// TxRealloc sizes blocks in 32 bits, which bounds the pointers a list can hold.
constexpr uint64_t kMaxItemsInBlock = UINT32_MAX / sizeof(void*);

// Prefixes a message with the list's name, or with kUnnamedList when none was given: a name of
// L"pages" gives "pages.Count is less than zero".
std::wstring named(const wchar_t* listName, const wchar_t* rest)
{
    return std::wstring(listName != nullptr ? listName : kUnnamedList) + rest;
}

// Makes room for Count + 1 items so TxListAdd can store at index Count; the negative Count and
// Capacity checks come first because both are cast to unsigned below.
TxResultCode ensureRoomForOneMore(TxList& list, const wchar_t* listName)
{
    if (list.Count < 0)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE, named(listName, L".Count is less than zero").c_str());
    if (list.Capacity < 0)
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE, named(listName, L".Capacity is less than zero").c_str());

    const uint64_t required = static_cast<uint64_t>(list.Count) + 1;
    // A MaxCapacity of zero or less is treated as 0, so a full list with it cannot grow
    // (TooLarge), unless GrowthDelta is 0, which planGrowth reports first.
    const uint64_t maximum = list.MaxCapacity > 0 ? static_cast<uint64_t>(list.MaxCapacity) : 0;
    // Example: Capacity 16, Count 16, GrowthDelta -1 and MaxCapacity 100 give required 17, a step
    // of 16 and a target of 32.
    const tx::GrowthPlan plan = tx::planGrowth(static_cast<uint64_t>(list.Capacity), maximum, list.GrowthDelta, required);
    switch (plan.outcome) {
    case tx::GrowthOutcome::Fits: return TX_OK;
    case tx::GrowthOutcome::NotGrowable: return tx::fail(TX_ERROR_INVALID_OPERATION, L"TxList is not growable");
    case tx::GrowthOutcome::TooLarge:
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE,
                        L"TX_LIST_ENSURE_CAPACITY_newCapacity is greater than TxList.MaxCapacity");
    case tx::GrowthOutcome::Grow: break;
    }

    uint64_t capacity = plan.target;  // <= MaxCapacity, so it fits int32
    // With 8-byte pointers the bound is 536870911 items; a target past it is cut back to it when
    // one more item still fits, otherwise the list reports out of memory.
    if (capacity > kMaxItemsInBlock) {
        if (required > kMaxItemsInBlock)
            return tx::fail(TX_ERROR_OUT_OF_MEMORY);
        capacity = kMaxItemsInBlock;
    }
    void* items = list.Items;
    // Items and Capacity change only after TxRealloc succeeds, so a failed growth leaves the list
    // as it was.
    TX_TRY(TxRealloc(&items, static_cast<uint32_t>(capacity * sizeof(void*))));
    list.Items = static_cast<void**>(items);
    list.Capacity = static_cast<int32_t>(capacity);
    return TX_OK;
}

TxResultCode checkIndex(const TxList& list, int32_t index)
{
    // Valid indexes run from 0 to Count - 1, so an empty list refuses every index.
    TX_CHECK(index >= 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"index is less than zero");
    TX_CHECK(index < list.Count, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"index is greater than or equal to TxList.Count");
    return TX_OK;
}

}  // namespace

extern "C" TxResultCode TxListEnsureCapacity(TxList* pList, const wchar_t* listName)
{
    TX_ENTER();
    TX_CHECK_NULL(pList);
    // Ensures room for exactly one more item, the same step TxListAdd takes, not a capacity the
    // caller names.
    return tx::guard([&] { return ensureRoomForOneMore(*pList, listName); });
}

extern "C" TxResultCode TxListAdd(TxList* pList, const wchar_t* listName, void* item)
{
    TX_ENTER();
    TX_CHECK_NULL(pList);
    const TxResultCode grown = tx::guard([&] { return ensureRoomForOneMore(*pList, listName); });
    if (grown < 0)
        return grown;
    // Stored only after growth succeeded, so a failed add leaves Count and Items unchanged.
    pList->Items[pList->Count] = item;
    ++pList->Count;
    return TX_OK;
}

extern "C" TxResultCode TxListGetItem(const TxList* pList, int32_t index, void** pItem)
{
    TX_ENTER();
    TX_CHECK_NULL(pList);
    // The index is checked before pItem, so a bad index is reported even when pItem is null.
    if (const TxResultCode refused = checkIndex(*pList, index); refused < 0)
        return refused;
    TX_CHECK_NULL(pItem);
    *pItem = pList->Items[index];
    return TX_OK;
}

extern "C" TxResultCode TxListRemoveAt(TxList* pList, int32_t index)
{
    TX_ENTER();
    TX_CHECK_NULL(pList);
    if (const TxResultCode refused = checkIndex(*pList, index); refused < 0)
        return refused;
    // The items after it move down one place, keeping their order.
    std::memmove(pList->Items + index, pList->Items + index + 1,
                 static_cast<std::size_t>(pList->Count - index - 1) * sizeof(void*));
    --pList->Count;
    // The slot freed at the end is cleared so it no longer holds a copy of the moved last pointer.
    pList->Items[pList->Count] = nullptr;
    return TX_OK;
}
