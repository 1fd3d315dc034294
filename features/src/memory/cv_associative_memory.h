// The associative memory's implementation object: the node tree, its geometry
// and its counters.
//
// Geometry for patches of width x height (each at least 40):
//  - grid side of a patch side s: 10 x 2^(floor(log2 q) + 1) with q = (s / 10) / 2,
//    or 10 when q is 0 (80 -> 80, 100 -> 80, 40 -> 40);
//  - top = trunc(log2(min(gridW, gridH) / 6)) + 1, the quotient an integer
//    division and the logarithm ln(x) / ln(2) (80 -> 4);
//  - levels: the requested count when non-zero, else top - 1 (plus 1 when the
//    smaller grid side is below 41), at most top; leaves sit at depth = levels;
//  - a node of depth d (taken as at most top) has cw x ch 16-bit cells with
//    cw = gridW / (2 x 2^(top - d)) - e, e = 1 for d = 0 else 2^(d - 1) + 1
//    (80 x 80: 1 x 1, 3 x 3, 7 x 7, 15 x 15 at depths 0 to 3).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tarvex::Lumidor {

// One node of the tree.
struct Abase {
    int64_t id = 0;
    int64_t useCount = 0;
    int64_t further = 0;        // kept from the patch that made the node
    int32_t data = 0;           // at the leaves: the reference id of the item
    int depth = 0;
    bool hasCells = false;      // the root made by Init has none (reads as zeros)
    std::vector<int16_t> cells;
    // Removed children leave an empty slot that the next child added reuses.
    std::vector<std::unique_ptr<Abase>> children;
};

class CvAssociativeMemory {
public:
    static constexpr int kMinPatchSide = 40;
    static constexpr int kHeaderSize = 44;
    static constexpr int kNodeRecordSize = 36;   // without its cells
    static constexpr int kTag = 4;

    int Init(int width, int height, int levels);
    int64_t GetSize() const;
    int Save(void* pBuffer, int bufferSize, int* pSize) const;
    int Load(const void* pBuffer, int bufferSize, int* pSize);
    void RemoveWithId(const int* apData);

    // Cells of a node at that depth (64-bit: never overflows).
    int64_t CellCount(int depth) const;

private:
    void releaseTree();
    // Makes a node of the given depth with its cell block; counted in the totals.
    std::unique_ptr<Abase> makeNode(int depth);
    // Hangs child into the first empty slot of parent, else appends it.
    static void addChild(Abase& parent, std::unique_ptr<Abase> child);
    void discardNode(std::unique_ptr<Abase> node);
    bool removeLeaves(Abase& node, int32_t id);
    // Blob records of a node and its subtree, depth first; both answer a
    // TxResultCode and advance *pPosition.
    int writeNode(const Abase& node, uint8_t* buffer, int64_t bufferSize, int64_t* pPosition) const;
    int readNode(Abase& node, const uint8_t* buffer, int64_t bufferSize, int64_t* pPosition);

    int patchWidth_ = 0;
    int patchHeight_ = 0;
    int gridWidth_ = 0;
    int gridHeight_ = 0;
    int top_ = 0;
    int16_t levels_ = 0;
    int16_t deepest_ = 0;        // deepest node made since Init
    int64_t nodeCount_ = 0;
    int64_t cellBytes_ = 0;      // 2 x cells over all nodes
    int64_t nodeCounter_ = 0;    // id of the last node made here
    int64_t operationCounter_ = 0;
    std::unique_ptr<Abase> root_;
    // Child slot vectors of removed nodes, kept for the next nodes made.
    std::vector<std::vector<std::unique_ptr<Abase>>> childPool_;
};

}  // namespace tarvex::Lumidor
