// lumidor/associative_memory.h - the image-patch memory that every model owns.
//
// A tree of nodes whose leaves carry the reference id of the model item that a
// patch belongs to. The engine creates it for 80 x 80 patches, sizes, saves and
// loads it as part of the model blob, and prunes the ids of removed items. It
// reads, keeps, writes and prunes any tree that a blob brings.
//
// Blob errors are reported through TxErrorSet and returned as TxResultCode
// values; RemoveWithId reports its argument errors through the error status of
// lumidor/error_status.h (cvError, status StsNullPtr -27).
#pragma once

#include <cstdint>
#include <memory>

namespace tarvex::Lumidor {

class CvAssociativeMemory;

class AssociativeMemory {
public:
    // Makes a memory without a tree (null when memory runs out). Nodes are owned
    // one by one, so blockSize (a storage block size, 0 = default) changes nothing.
    static AssociativeMemory* Create(int blockSize);

    // Frees the tree and the object; the pointer is invalid afterwards.
    void Release();

    // Discards the tree and makes a new root for patches of width x height
    // (each raised to 40) and the given level count (0 = automatic).
    // -10 for a side above the largest patch side or a negative level count,
    // -4 when memory runs out.
    int Init(int width, int height, int levels);

    // Blob size: cell bytes + 36 x node count + 44.
    int GetSize() const;

    // Writes the blob. -11 "pBuffer is NULL" / "pSize is NULL", -7 "Associative
    // memory is not created" without a root, -10 "bufferSize is invalid".
    int Save(void* pBuffer, int bufferSize, int* pSize) const;

    // Replaces the tree by the blob's. -11 for null pointers; -15 for a buffer
    // shorter than the header, the size word or a node; -13 for a size word below
    // 44, a tag other than 4, patch sides above the largest, a negative level
    // count, a node deeper than the levels, or counts that do not agree; -4 when
    // memory runs out. Every failure, null arguments included, leaves no root.
    int Load(const void* pBuffer, int bufferSize, int* pSize);

    // Removes every leaf whose data value equals *apData and every node that this
    // leaves without children, never the root.
    void RemoveWithId(const int* apData);

    // Largest patch side accepted: ample for the 80 x 80 patches that models use,
    // and small enough that no cell count or blob size can overflow.
    static constexpr int kMaxPatchSide = 4096;

    AssociativeMemory(const AssociativeMemory&) = delete;
    AssociativeMemory& operator=(const AssociativeMemory&) = delete;

private:
    AssociativeMemory();
    ~AssociativeMemory();

    std::unique_ptr<CvAssociativeMemory> memory_;
};

// Releases an AssociativeMemory, for std::unique_ptr.
struct AssociativeMemoryRelease {
    void operator()(AssociativeMemory* memory) const noexcept
    {
        if (memory)
            memory->Release();
    }
};

using AssociativeMemoryPtr = std::unique_ptr<AssociativeMemory, AssociativeMemoryRelease>;

}  // namespace tarvex::Lumidor
