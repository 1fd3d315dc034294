// Byte form of the associative memory, little-endian:
//
//   header (44 bytes): size u32 (cell bytes + 36 x node count + 44), patch
//   width i32, patch height i32, tag i32 (4), cell bytes i32, deepest depth
//   i16 (not read back), levels i16, node count i32, node counter i64,
//   operation counter i64;
//   then the root's record, each record followed by its children's, depth
//   first: child count u32, id i64, use count i64, further value i64, data
//   i64 (the 32-bit value sign-extended), cw x ch cells i16 row by row (zeros
//   for a node without a cell block).
//
// Loading never trusts the blob: a node's bytes are checked before its cells
// are allocated, so no allocation exceeds the blob; nodes below the leaf depth
// are refused, which also bounds the recursion; all counts are 64-bit.
#include <algorithm>

#include "TxCheck.hpp"
#include "lumidor/associative_memory.h"
#include "memory/cv_associative_memory.h"
#include "memory/little_endian.h"

namespace tarvex::Lumidor {

namespace {

// Header fields.
constexpr int kSizeAt = 0;
constexpr int kPatchWidthAt = 4;
constexpr int kPatchHeightAt = 8;
constexpr int kTagAt = 12;
constexpr int kCellBytesAt = 16;
constexpr int kDeepestAt = 20;
constexpr int kLevelsAt = 22;
constexpr int kNodeCountAt = 24;
constexpr int kNodeCounterAt = 28;
constexpr int kOperationCounterAt = 36;

// Node record fields.
constexpr int kChildCountAt = 0;
constexpr int kIdAt = 4;
constexpr int kUseCountAt = 12;
constexpr int kFurtherAt = 20;
constexpr int kDataAt = 28;
constexpr int kCellsAt = 36;

}  // namespace

int CvAssociativeMemory::writeNode(const Abase& node, uint8_t* buffer, int64_t bufferSize,
                                   int64_t* pPosition) const
{
    const int64_t cells = CellCount(node.depth);
    const int64_t recordSize = kNodeRecordSize + 2 * cells;
    if (bufferSize - *pPosition < recordSize)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"bufferSize is invalid");

    const auto present = std::count_if(node.children.begin(), node.children.end(),
                                       [](const std::unique_ptr<Abase>& child) { return child != nullptr; });
    uint8_t* out = buffer + *pPosition;
    PutU32(out + kChildCountAt, static_cast<uint32_t>(present));
    PutI64(out + kIdAt, node.id);
    PutI64(out + kUseCountAt, node.useCount);
    PutI64(out + kFurtherAt, node.further);
    PutI64(out + kDataAt, node.data);
    uint8_t* cellOut = out + kCellsAt;
    for (int64_t i = 0; i < cells; ++i) {
        const int16_t cell = node.hasCells && i < static_cast<int64_t>(node.cells.size()) ? node.cells[size_t(i)] : 0;
        PutI16(cellOut + 2 * i, cell);
    }
    *pPosition += recordSize;

    for (const auto& child : node.children) {
        if (!child)
            continue;
        const int result = writeNode(*child, buffer, bufferSize, pPosition);
        if (result < 0)
            return result;
    }
    return TX_OK;
}

int CvAssociativeMemory::Save(void* pBuffer, int bufferSize, int* pSize) const
{
    TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(pSize);
    if (!root_)
        return tx::fail(TX_ERROR_INVALID_OPERATION, L"Associative memory is not created");
    const int64_t size = GetSize();
    if (bufferSize < size)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT, L"bufferSize is invalid");
    if (size < kHeaderSize)
        return tx::fail(TX_ERROR_INVALID_FORMAT);

    uint8_t* out = static_cast<uint8_t*>(pBuffer);
    PutU32(out + kSizeAt, static_cast<uint32_t>(size));
    PutI32(out + kPatchWidthAt, patchWidth_);
    PutI32(out + kPatchHeightAt, patchHeight_);
    PutI32(out + kTagAt, kTag);
    PutI32(out + kCellBytesAt, static_cast<int32_t>(cellBytes_));
    PutI16(out + kDeepestAt, deepest_);
    PutI16(out + kLevelsAt, levels_);
    PutI32(out + kNodeCountAt, static_cast<int32_t>(nodeCount_));
    PutI64(out + kNodeCounterAt, nodeCounter_);
    PutI64(out + kOperationCounterAt, operationCounter_);

    int64_t position = kHeaderSize;
    const int result = writeNode(*root_, out, bufferSize, &position);
    if (result < 0)
        return result;
    if (position != size)
        return tx::fail(TX_ERROR_INVALID_FORMAT);
    *pSize = static_cast<int>(size);
    return TX_OK;
}

int CvAssociativeMemory::readNode(Abase& node, const uint8_t* buffer, int64_t bufferSize, int64_t* pPosition)
{
    const int64_t cells = CellCount(node.depth);
    const int64_t recordSize = kNodeRecordSize + 2 * cells;
    if (bufferSize - *pPosition < recordSize)
        return tx::fail(TX_ERROR_END_OF_STREAM);

    const uint8_t* in = buffer + *pPosition;
    const uint32_t childCount = GetU32(in + kChildCountAt);
    node.id = GetI64(in + kIdAt);
    node.useCount = GetI64(in + kUseCountAt);
    node.further = GetI64(in + kFurtherAt);
    node.data = GetI32(in + kDataAt);
    if (node.hasCells) {
        for (int64_t i = 0; i < cells; ++i)
            node.cells[size_t(i)] = GetI16(in + kCellsAt + 2 * i);
    }
    *pPosition += recordSize;

    for (uint32_t i = 0; i < childCount; ++i) {
        const int depth = node.depth + 1;
        if (depth > levels_)
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        if (bufferSize - *pPosition < kNodeRecordSize + 2 * CellCount(depth))
            return tx::fail(TX_ERROR_END_OF_STREAM);
        std::unique_ptr<Abase> made = makeNode(depth);
        Abase& child = *made;
        addChild(node, std::move(made));
        const int result = readNode(child, buffer, bufferSize, pPosition);
        if (result < 0)
            return result;
    }
    return TX_OK;
}

int CvAssociativeMemory::Load(const void* pBuffer, int bufferSize, int* pSize)
{
    TX_CHECK_NULL(pBuffer);
    TX_CHECK_NULL(pSize);
    const uint8_t* in = static_cast<const uint8_t*>(pBuffer);

    const int result = tx::guard([&]() -> TxResultCode {
        if (bufferSize < kHeaderSize)
            return tx::fail(TX_ERROR_END_OF_STREAM);
        const uint32_t sizeWord = GetU32(in + kSizeAt);
        if (sizeWord > static_cast<uint32_t>(bufferSize))
            return tx::fail(TX_ERROR_END_OF_STREAM);
        if (sizeWord < static_cast<uint32_t>(kHeaderSize))
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        if (GetI32(in + kTagAt) != kTag)
            return tx::fail(TX_ERROR_INVALID_FORMAT, L"Size of input data do not match to actual settings");
        const int32_t patchWidth = GetI32(in + kPatchWidthAt);
        const int32_t patchHeight = GetI32(in + kPatchHeightAt);
        const int16_t levels = GetI16(in + kLevelsAt);
        if (patchWidth > AssociativeMemory::kMaxPatchSide || patchHeight > AssociativeMemory::kMaxPatchSide ||
            levels < 0)
            return tx::fail(TX_ERROR_INVALID_FORMAT);

        TX_TRY(Init(patchWidth, patchHeight, levels));
        nodeCounter_ = GetI64(in + kNodeCounterAt);
        operationCounter_ = GetI64(in + kOperationCounterAt);

        int64_t position = kHeaderSize;
        TX_TRY(readNode(*root_, in, bufferSize, &position));
        if (position != int64_t(sizeWord) || GetI32(in + kNodeCountAt) != nodeCount_ ||
            GetI32(in + kCellBytesAt) != cellBytes_)
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        *pSize = static_cast<int>(sizeWord);
        return TX_OK;
    });
    if (result < 0)
        releaseTree();
    return result;
}

}  // namespace tarvex::Lumidor
