// lumidor/dyn_array.h - growable arrays of the feature library and the engine.
//
// DynArray<T> holds plain elements {data, count, capacity, growBy}; elements move
// bytewise when the block grows, so T must be trivially copyable. DynPtrArray<T>
// holds owned objects {data, capacity, growBy, count} and keeps the objects of the
// slots past its count, so that raising the count again reuses them.
//
// SetCount never shrinks the block: when the capacity is too small it becomes
// n + growBy. A failed growth (-4) leaves the array as it was. A negative count
// answers -12.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "TxCore.h"

namespace tarvex::Lumidor {

namespace detail {

// Allocates capacity elements of elementSize bytes (all bits zero when zeroed);
// null when the byte size does not fit in 32 bits or memory runs out.
inline void* allocateElements(std::int64_t capacity, std::size_t elementSize, bool zeroed = false)
{
    const std::int64_t bytes = capacity * static_cast<std::int64_t>(elementSize);
    if (capacity <= 0 || bytes > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return nullptr;
    return zeroed ? std::calloc(static_cast<std::size_t>(capacity), elementSize)
                  : std::malloc(static_cast<std::size_t>(bytes));
}

// The capacity for n elements, or -1 when it does not fit in an int.
inline std::int64_t grownCapacity(int n, int growBy)
{
    const std::int64_t capacity = static_cast<std::int64_t>(n) + (growBy > 0 ? growBy : 0);
    return capacity > std::numeric_limits<int>::max() ? -1 : capacity;
}

}  // namespace detail

template <class T>
struct DynArray {
    static_assert(std::is_trivially_copyable_v<T>, "DynArray moves its elements bytewise");

    T* data = nullptr;
    int count = 0;
    int capacity = 0;
    int growBy = 20;

    DynArray() = default;
    DynArray(const DynArray&) = delete;
    DynArray& operator=(const DynArray&) = delete;
    ~DynArray() { std::free(data); }

    // Sets the count; elements between the old and the new count are not initialised.
    int SetCount(int n)
    {
        if (n < 0)
            return TX_ERROR_ARGUMENT_OUT_OF_RANGE;
        if (capacity < n) {
            const std::int64_t newCapacity = detail::grownCapacity(n, growBy);
            T* block = newCapacity < 0 ? nullptr : static_cast<T*>(detail::allocateElements(newCapacity, sizeof(T)));
            if (block == nullptr) {
                TxErrorSet(TX_ERROR_OUT_OF_MEMORY, nullptr, 0, 0, 0, 0);
                return TX_ERROR_OUT_OF_MEMORY;
            }
            if (count > 0)
                std::memcpy(static_cast<void*>(block), data, sizeof(T) * static_cast<std::size_t>(count));
            std::free(data);
            data = block;
            capacity = static_cast<int>(newCapacity);
        }
        count = n;
        return TX_OK;
    }

    // Appends one element.
    int Add(const T& value)
    {
        const int index = count;
        const int result = SetCount(count + 1);
        if (result < 0)
            return result;
        data[index] = value;
        return TX_OK;
    }

    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }
    T* begin() { return data; }
    T* end() { return data + count; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }
};

template <class T>
struct DynPtrArray {
    T** data = nullptr;
    int capacity = 0;
    int growBy = 20;
    int count = 0;

    DynPtrArray() = default;
    DynPtrArray(const DynPtrArray&) = delete;
    DynPtrArray& operator=(const DynPtrArray&) = delete;
    ~DynPtrArray()
    {
        for (int i = 0; i < capacity; ++i)
            delete data[i];
        std::free(data);
    }

    // Sets the count; new slots past the old capacity are null, slots that held
    // objects keep them.
    int SetCount(int n)
    {
        if (n < 0)
            return TX_ERROR_ARGUMENT_OUT_OF_RANGE;
        if (capacity < n) {
            const std::int64_t newCapacity = detail::grownCapacity(n, growBy);
            // Zeroed: the new slots past the old capacity start null.
            T** block = newCapacity < 0 ? nullptr
                                        : static_cast<T**>(detail::allocateElements(newCapacity, sizeof(T*), true));
            if (block == nullptr) {
                TxErrorSet(TX_ERROR_OUT_OF_MEMORY, nullptr, 0, 0, 0, 0);
                return TX_ERROR_OUT_OF_MEMORY;
            }
            if (capacity > 0)
                std::memcpy(static_cast<void*>(block), data, sizeof(T*) * static_cast<std::size_t>(capacity));
            std::free(data);
            data = block;
            capacity = static_cast<int>(newCapacity);
        }
        count = n;
        return TX_OK;
    }

    // Appends a slot and makes sure it holds an object (a kept one or a new,
    // value-initialised one); *ppItem = that object.
    int Add(T** ppItem)
    {
        const int index = count;
        const int result = SetCount(count + 1);
        if (result < 0)
            return result;
        if (data[index] == nullptr) {
            data[index] = new (std::nothrow) T();
            if (data[index] == nullptr) {
                count = index;
                TxErrorSet(TX_ERROR_OUT_OF_MEMORY, nullptr, 0, 0, 0, 0);
                return TX_ERROR_OUT_OF_MEMORY;
            }
        }
        *ppItem = data[index];
        return TX_OK;
    }

    T* operator[](int i) const { return data[i]; }
};

}  // namespace tarvex::Lumidor
