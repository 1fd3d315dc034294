// The associative memory's tree: geometry, initialisation, node bookkeeping and
// pruning by reference id (the byte form is in associative_memory_blob.cpp).
#include "lumidor/associative_memory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>

#include "TxCheck.hpp"
#include "lumidor/error_status.h"
#include "memory/cv_associative_memory.h"

namespace tarvex::Lumidor {

namespace {

constexpr const char* kSourceName = "AssociativeMemory.Impl";
constexpr int kGridUnit = 10;      // grid sides are 10 x a power of two
constexpr int kTopDivisor = 6;     // top = trunc(log2(min grid side / 6)) + 1
constexpr int kSmallGrid = 41;     // grids below this get one automatic level more

// Rounds the side down to 10 times a power of two, never above the side itself: 130 gives q = 6,
// bit_width 3, so 10 << 3 = 80; 160 gives q = 8, bit_width 4, so 160.
int gridSide(int patchSide)
{
    const int q = (patchSide / kGridUnit) / 2;
    // Init passes sides of at least 40, so q is at least 2 there and this branch only serves
    // smaller sides.
    if (q == 0)
        return kGridUnit;
    const int floorLog2 = std::bit_width(static_cast<unsigned>(q)) - 1;
    return kGridUnit << (floorLog2 + 1);
}

}  // namespace

// ---------------------------------------------------------------- geometry

int64_t CvAssociativeMemory::CellCount(int depth) const
{
    // Depths outside 0..top are clamped. For a 160 grid, top is 5, and depth 5 gives shrink 17 and
    // divisor 2, so 80 - 17 = 63 columns. The max with 0 keeps a shrink larger than the quotient
    // from giving a negative count.
    const int d = std::clamp(depth, 0, top_);
    const int64_t shrink = d == 0 ? 1 : (int64_t(1) << (d - 1)) + 1;
    const int64_t divisor = int64_t(2) << (top_ - d);
    const int64_t columns = std::max<int64_t>(0, gridWidth_ / divisor - shrink);
    const int64_t rows = std::max<int64_t>(0, gridHeight_ / divisor - shrink);
    return columns * rows;
}

int CvAssociativeMemory::Init(int width, int height, int levels)
{
    if (width > AssociativeMemory::kMaxPatchSide || height > AssociativeMemory::kMaxPatchSide || levels < 0)
        return tx::fail(TX_ERROR_INVALID_ARGUMENT);
    // releaseTree drops the whole tree without discardNode, so nothing reaches the pool; the old
    // pooled slot vectors are freed here instead.
    releaseTree();
    childPool_.clear();

    patchWidth_ = std::max(width, kMinPatchSide);
    patchHeight_ = std::max(height, kMinPatchSide);
    gridWidth_ = gridSide(patchWidth_);
    gridHeight_ = gridSide(patchHeight_);
    const int smaller = std::min(gridWidth_, gridHeight_);
    // For a 40 x 40 patch: 40 / 6 = 6, log2 6 is about 2.58, which truncates to 2, so top is 3.
    // The automatic levels are then 3 - 1 + 1 = 3.
    top_ = static_cast<int>(std::trunc(std::log(double(smaller / kTopDivisor)) / std::log(2.0))) + 1;
    // A non-zero request is taken as given and only capped at top by the next line; zero selects
    // the automatic count.
    const int wanted = levels != 0 ? levels : top_ - 1 + (smaller < kSmallGrid ? 1 : 0);
    levels_ = static_cast<int16_t>(std::min(wanted, top_));
    deepest_ = 0;
    nodeCounter_ = 0;
    operationCounter_ = 0;

    // nothrow turns an allocation failure into an error code here. The root keeps depth 0 and no
    // cell block.
    auto root = std::unique_ptr<Abase>(new (std::nothrow) Abase());
    if (!root)
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    root->id = ++nodeCounter_;
    root_ = std::move(root);
    nodeCount_ = 1;
    cellBytes_ = 2 * CellCount(0);   // the root's cells count although it keeps none
    return TX_OK;
}

int64_t CvAssociativeMemory::GetSize() const
{
    // Same layout that Save writes: a 36-byte record per node plus its cells, and the header. Save
    // fails when its final position differs from this.
    return cellBytes_ + kNodeRecordSize * nodeCount_ + kHeaderSize;
}

// ------------------------------------------------------------------- nodes

void CvAssociativeMemory::releaseTree()
{
    root_.reset();
    nodeCount_ = 0;
    cellBytes_ = 0;
}

std::unique_ptr<Abase> CvAssociativeMemory::makeNode(int depth)
{
    auto node = std::make_unique<Abase>();
    node->depth = depth;
    node->cells.assign(static_cast<size_t>(CellCount(depth)), 0);
    node->hasCells = true;
    // A pooled vector was cleared by discardNode, so it brings no children, only capacity.
    if (!childPool_.empty()) {
        node->children = std::move(childPool_.back());
        childPool_.pop_back();
    }
    ++nodeCount_;
    // Paired with the subtraction in discardNode, so that nodeCount_ and cellBytes_ always
    // describe the live tree.
    cellBytes_ += 2 * CellCount(depth);
    deepest_ = static_cast<int16_t>(std::max<int>(deepest_, depth));
    return node;
}

void CvAssociativeMemory::addChild(Abase& parent, std::unique_ptr<Abase> child)
{
    auto slot = std::find(parent.children.begin(), parent.children.end(), nullptr);
    if (slot != parent.children.end())
        *slot = std::move(child);
    else
        parent.children.push_back(std::move(child));
}

void CvAssociativeMemory::discardNode(std::unique_ptr<Abase> node)
{
    // Children are discarded first, each taking its own counts off the totals. The node itself is
    // destroyed when the parameter goes out of scope.
    for (auto& child : node->children)
        if (child)
            discardNode(std::move(child));
    --nodeCount_;
    cellBytes_ -= 2 * CellCount(node->depth);
    // Emptied before pooling, so a pooled vector never holds slots that makeNode would hand to a
    // new node.
    node->children.clear();
    try {
        childPool_.push_back(std::move(node->children));
    } catch (const std::bad_alloc&) {
        // The pool only saves allocations; losing a slot vector is harmless.
    }
}

// -------------------------------------------------------------- pruning

// Answers true when node is to be removed: a leaf with that id, or an inner
// node whose every slot held a child that this call removed.
bool CvAssociativeMemory::removeLeaves(Abase& node, int32_t id)
{
    // Any node at the leaf depth or below is a leaf and is judged by its data alone.
    if (node.depth >= levels_)
        return node.data == id;
    size_t removed = 0;
    for (auto& slot : node.children) {
        if (slot && removeLeaves(*slot, id)) {
            discardNode(std::move(slot));
            slot.reset();
            ++removed;
        }
    }
    // Slots already empty before this call do not count: with one earlier-emptied slot and one
    // child removed now, removed is 1 of 2 and the node stays. A node with no slots never goes.
    return !node.children.empty() && removed == node.children.size();
}

void CvAssociativeMemory::RemoveWithId(const int* apData)
{
    constexpr const char* kFunction = "CvAssociativeMemory::RemoveWithId";
    // Failures are reported through cvError only; the caller gets no return code.
    if (!root_) {
        cvError(cv::Error::StsNullPtr, kFunction, "Associative memory is not created", kSourceName, __LINE__);
        return;
    }
    if (apData == nullptr) {
        cvError(cv::Error::StsNullPtr, kFunction, "NULL apData pointer ", kSourceName, __LINE__);
        return;
    }
    // The root stays, whatever its children do.
    for (auto& slot : root_->children) {
        if (slot && removeLeaves(*slot, *apData)) {
            discardNode(std::move(slot));
            slot.reset();
        }
    }
}

// ------------------------------------------------------------ the owner

AssociativeMemory::AssociativeMemory() : memory_(std::make_unique<CvAssociativeMemory>()) {}

AssociativeMemory::~AssociativeMemory() = default;

// The block size is ignored. An allocation failure answers nullptr instead of throwing.
AssociativeMemory* AssociativeMemory::Create(int /*blockSize*/)
{
    try {
        return new AssociativeMemory();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Only for objects made by Create, since it deletes with plain delete.
void AssociativeMemory::Release()
{
    delete this;
}

int AssociativeMemory::Init(int width, int height, int levels)
{
    return memory_->Init(width, height, levels);
}

int AssociativeMemory::GetSize() const
{
    // Sizes beyond the int range are clamped to INT32_MAX, and Save then refuses any int buffer
    // that small.
    return static_cast<int>(std::min<int64_t>(memory_->GetSize(), INT32_MAX));
}

int AssociativeMemory::Save(void* pBuffer, int bufferSize, int* pSize) const
{
    return memory_->Save(pBuffer, bufferSize, pSize);
}

int AssociativeMemory::Load(const void* pBuffer, int bufferSize, int* pSize)
{
    return memory_->Load(pBuffer, bufferSize, pSize);
}

void AssociativeMemory::RemoveWithId(const int* apData)
{
    memory_->RemoveWithId(apData);
}

}  // namespace tarvex::Lumidor
