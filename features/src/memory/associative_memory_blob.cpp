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
#include "TxGuardOpenCv.hpp"
#include "lumidor/associative_memory.h"
#include "memory/cv_associative_memory.h"
#include "TxBytes.hpp"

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
    tx::writeU32(out + kChildCountAt, static_cast<uint32_t>(present));
    tx::writeI64(out + kIdAt, node.id);
    tx::writeI64(out + kUseCountAt, node.useCount);
    tx::writeI64(out + kFurtherAt, node.further);
    tx::writeI64(out + kDataAt, node.data);
    uint8_t* cellOut = out + kCellsAt;
    for (int64_t i = 0; i < cells; ++i) {
        const int16_t cell = node.hasCells && i < static_cast<int64_t>(node.cells.size()) ? node.cells[size_t(i)] : 0;
        tx::writeI16(cellOut + 2 * i, cell);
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
    tx::writeU32(out + kSizeAt, static_cast<uint32_t>(size));
    tx::writeI32(out + kPatchWidthAt, patchWidth_);
    tx::writeI32(out + kPatchHeightAt, patchHeight_);
    tx::writeI32(out + kTagAt, kTag);
    tx::writeI32(out + kCellBytesAt, static_cast<int32_t>(cellBytes_));
    tx::writeI16(out + kDeepestAt, deepest_);
    tx::writeI16(out + kLevelsAt, levels_);
    tx::writeI32(out + kNodeCountAt, static_cast<int32_t>(nodeCount_));
    tx::writeI64(out + kNodeCounterAt, nodeCounter_);
    tx::writeI64(out + kOperationCounterAt, operationCounter_);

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
    const uint32_t childCount = tx::readU32(in + kChildCountAt);
    node.id = tx::readI64(in + kIdAt);
    node.useCount = tx::readI64(in + kUseCountAt);
    node.further = tx::readI64(in + kFurtherAt);
    node.data = tx::readI32(in + kDataAt);
    if (node.hasCells) {
        for (int64_t i = 0; i < cells; ++i)
            node.cells[size_t(i)] = tx::readI16(in + kCellsAt + 2 * i);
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
    const uint8_t* in = static_cast<const uint8_t*>(pBuffer);

    const int result = tx::guardOpenCv([&]() -> TxResultCode {
        TX_CHECK_NULL(pBuffer);
        TX_CHECK_NULL(pSize);
        if (bufferSize < kHeaderSize)
            return tx::fail(TX_ERROR_END_OF_STREAM);
        const uint32_t sizeWord = tx::readU32(in + kSizeAt);
        if (sizeWord > static_cast<uint32_t>(bufferSize))
            return tx::fail(TX_ERROR_END_OF_STREAM);
        if (sizeWord < static_cast<uint32_t>(kHeaderSize))
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        if (tx::readI32(in + kTagAt) != kTag)
            return tx::fail(TX_ERROR_INVALID_FORMAT, L"Size of input data do not match to actual settings");
        const int32_t patchWidth = tx::readI32(in + kPatchWidthAt);
        const int32_t patchHeight = tx::readI32(in + kPatchHeightAt);
        const int16_t levels = tx::readI16(in + kLevelsAt);
        if (patchWidth > AssociativeMemory::kMaxPatchSide || patchHeight > AssociativeMemory::kMaxPatchSide ||
            levels < 0)
            return tx::fail(TX_ERROR_INVALID_FORMAT);

        TX_TRY(Init(patchWidth, patchHeight, levels));
        nodeCounter_ = tx::readI64(in + kNodeCounterAt);
        operationCounter_ = tx::readI64(in + kOperationCounterAt);

        int64_t position = kHeaderSize;
        TX_TRY(readNode(*root_, in, bufferSize, &position));
        if (position != int64_t(sizeWord) || tx::readI32(in + kNodeCountAt) != nodeCount_ ||
            tx::readI32(in + kCellBytesAt) != cellBytes_)
            return tx::fail(TX_ERROR_INVALID_FORMAT);
        *pSize = static_cast<int>(sizeWord);
        return TX_OK;
    });
    if (result < 0)
        releaseTree();
    return result;
}

}  // namespace tarvex::Lumidor
