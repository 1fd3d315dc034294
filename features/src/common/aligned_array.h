// An owned array whose start lies on a cache-line boundary, for the pixel rows
// that the filters process in vector lanes and the descriptor rows of the
// matcher's vector kernels.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

namespace tarvex::Lumidor {

template <class T>
class AlignedArray {
public:
    static constexpr std::size_t kAlignment = 64;

    AlignedArray() = default;
    AlignedArray(const AlignedArray&) = delete;
    AlignedArray& operator=(const AlignedArray&) = delete;
    AlignedArray(AlignedArray&& other) noexcept : data_(other.data_), size_(other.size_)
    {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    AlignedArray& operator=(AlignedArray&& other) noexcept
    {
        if (this != &other) {
            release();
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    ~AlignedArray() { release(); }

    // Makes room for size elements, all zero; throws std::bad_alloc.
    void resizeZeroed(std::size_t size)
    {
        release();
        if (size == 0)
            return;
        if (size > static_cast<std::size_t>(-1) / sizeof(T) - kAlignment)
            throw std::bad_alloc();
        data_ = static_cast<T*>(::operator new[](size * sizeof(T), std::align_val_t{kAlignment}));
        size_ = size;
        std::memset(static_cast<void*>(data_), 0, size * sizeof(T));
    }

    // Makes room for at least size elements, uninitialised; a larger block is
    // kept, and the contents are not kept when the block has to grow. The old
    // block is freed before the new one is made, so growing never holds both.
    // size() then answers the room. Throws std::bad_alloc.
    void reserveUninitialised(std::size_t size)
    {
        if (size <= size_)
            return;
        release();
        if (size > static_cast<std::size_t>(-1) / sizeof(T) - kAlignment)
            throw std::bad_alloc();
        data_ = static_cast<T*>(::operator new[](size * sizeof(T), std::align_val_t{kAlignment}));
        size_ = size;
    }

    void release() noexcept
    {
        if (data_ != nullptr)
            ::operator delete[](data_, std::align_val_t{kAlignment});
        data_ = nullptr;
        size_ = 0;
    }

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tarvex::Lumidor
