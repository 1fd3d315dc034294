// aligned_buffer.h - a growable block of bytes that starts on a cache-line
// boundary, for the vector kernels of the descriptor scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace tarvex::Lumidor::SIFT {

class AlignedBuffer {
public:
    static constexpr std::size_t kAlignment = 64;

    // Makes room for size bytes; the contents are not kept when the block moves.
    void reserve(std::size_t size)
    {
        if (size <= capacity_)
            return;
        block_.reset(static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t(kAlignment))));
        capacity_ = size;
    }

    std::uint8_t* data() { return block_.get(); }
    const std::uint8_t* data() const { return block_.get(); }

private:
    struct Release {
        void operator()(std::uint8_t* block) const { ::operator delete[](block, std::align_val_t(kAlignment)); }
    };
    std::unique_ptr<std::uint8_t[], Release> block_;
    std::size_t capacity_ = 0;
};

}  // namespace tarvex::Lumidor::SIFT
