#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "TxCore.h"
#include "lumidor/associative_memory.h"
#include "lumidor/error_status.h"

namespace lumidor = tarvex::Lumidor;
using lumidor::AssociativeMemory;
using lumidor::AssociativeMemoryPtr;
using Bytes = std::vector<uint8_t>;

// The largest single allocation since it was last reset, to show that a blob
// cannot make the loader allocate more than the blob holds. AddressSanitizer
// keeps its own operator new, so the sanitizer build goes without the count.
#if defined(__SANITIZE_ADDRESS__)
#define TX_COUNT_ALLOCATIONS 0
#else
#define TX_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<size_t> largestAllocation{0};
}  // namespace

#if TX_COUNT_ALLOCATIONS
void* operator new(size_t size)
{
    size_t seen = largestAllocation.load();
    while (size > seen && !largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// Not inlined, so that the compiler does not pair the malloc above with the free
// below at a call site and mistake them for mismatched.
__attribute__((noinline)) void operator delete(void* block) noexcept
{
    std::free(block);
}

__attribute__((noinline)) void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
#endif

namespace {

// ------------------------------------------------------------ blob builder

void put(Bytes& b, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Cells of a node of an 80 x 80 memory at depths 0 to 3 (1 x 1, 3 x 3, 7 x 7, 15 x 15).
constexpr int kCells80[4] = {1, 9, 49, 225};

struct Node {
    int64_t id;
    int32_t data;
    std::vector<Node> children;
    int16_t cell = 0;        // value of every cell (the root's are always 0)
    int64_t useCount = 0;
    int64_t further = 0;
};

struct Header {
    int32_t patchWidth = 80, patchHeight = 80, tag = 4;
    int16_t deepest = 0, levels = 3;
    int64_t nodeCounter = 1, operationCounter = 0;
    // Written as computed from the tree unless given.
    std::optional<uint32_t> size;
    std::optional<int32_t> nodeCount, cellBytes;
};

void putNode(Bytes& b, const Node& n, int depth, int* nodes, int* cellBytes)
{
    put(b, n.children.size(), 4);
    put(b, static_cast<uint64_t>(n.id), 8);
    put(b, static_cast<uint64_t>(n.useCount), 8);
    put(b, static_cast<uint64_t>(n.further), 8);
    put(b, static_cast<uint64_t>(int64_t(n.data)), 8);
    const int cells = kCells80[depth < 3 ? depth : 3];
    for (int i = 0; i < cells; ++i)
        put(b, static_cast<uint16_t>(n.cell), 2);
    ++*nodes;
    *cellBytes += 2 * cells;
    for (const Node& child : n.children)
        putNode(b, child, depth + 1, nodes, cellBytes);
}

Bytes blobOf(const Node& root, const Header& h = {})
{
    Bytes tree;
    int nodes = 0, cellBytes = 0;
    putNode(tree, root, 0, &nodes, &cellBytes);
    Bytes b;
    put(b, h.size.value_or(static_cast<uint32_t>(44 + tree.size())), 4);
    put(b, static_cast<uint32_t>(h.patchWidth), 4);
    put(b, static_cast<uint32_t>(h.patchHeight), 4);
    put(b, static_cast<uint32_t>(h.tag), 4);
    put(b, static_cast<uint32_t>(h.cellBytes.value_or(cellBytes)), 4);
    put(b, static_cast<uint16_t>(h.deepest), 2);
    put(b, static_cast<uint16_t>(h.levels), 2);
    put(b, static_cast<uint32_t>(h.nodeCount.value_or(nodes)), 4);
    put(b, static_cast<uint64_t>(h.nodeCounter), 8);
    put(b, static_cast<uint64_t>(h.operationCounter), 8);
    b.insert(b.end(), tree.begin(), tree.end());
    return b;
}

// ------------------------------------------------------------------ helpers

AssociativeMemoryPtr makeMemory(int width = 80, int height = 80, int levels = 0)
{
    AssociativeMemoryPtr memory(AssociativeMemory::Create(0));
    EXPECT_NE(memory, nullptr);
    EXPECT_EQ(memory->Init(width, height, levels), TX_OK);
    return memory;
}

Bytes save(const AssociativeMemory& memory)
{
    Bytes b(static_cast<size_t>(memory.GetSize()));
    int size = -1;
    EXPECT_EQ(memory.Save(b.data(), static_cast<int>(b.size()), &size), TX_OK);
    EXPECT_EQ(size, static_cast<int>(b.size()));
    return b;
}

int load(AssociativeMemory& memory, const Bytes& b, int bufferSize = -1)
{
    int size = -1;
    const int result =
        memory.Load(b.data(), bufferSize < 0 ? static_cast<int>(b.size()) : bufferSize, &size);
    if (result == TX_OK) {
        EXPECT_EQ(size, static_cast<int>(b.size()));
    }
    return result;
}

int32_t wordAt(const Bytes& b, size_t offset)
{
    int32_t v;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

int16_t halfAt(const Bytes& b, size_t offset)
{
    int16_t v;
    std::memcpy(&v, b.data() + offset, 2);
    return v;
}

// The blob of an initialised 80 x 80 memory, as written out by hand.
const Bytes kFresh80 = {
    82, 0, 0, 0,  80, 0, 0, 0,  80, 0, 0, 0,  4, 0, 0, 0,  2, 0, 0, 0,   // size, patch, tag, cell bytes
    0, 0,  3, 0,  1, 0, 0, 0,                                            // deepest, levels, node count
    1, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,                     // node counter, operations
    0, 0, 0, 0,                                                          // root: no children
    1, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,                     // id 1, use count
    0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,                     // further value, data
    0, 0,                                                                // one zero cell
};

// A tree of depth 3 (the leaf depth of 80 x 80 patches). Inner nodes carry data
// values too; only leaves are ever pruned.
Node sampleTree()
{
    Node l1{4, 5, {}, 11}, l2{5, 7, {}, -12, 3, 9}, l3{7, 5, {}, 13};
    Node b{3, 5, {l1, l2}, 21}, c{6, 8, {l3}, 22};
    Node a{2, 5, {b, c}, 31, 100, 200};
    Node l4{10, 5, {}, 14}, l5{11, 5, {}, 15};
    Node e{9, 9, {l4, l5}, 23};
    Node d{8, 9, {e}, 32};
    Node f{12, 5, {}, 33};   // inner depth, no children: not a leaf
    return Node{1, 0, {a, d, f}};
}

Header sampleHeader()
{
    Header h;
    h.deepest = 3;
    h.nodeCounter = 12;
    h.operationCounter = 77;
    return h;
}

// ----------------------------------------------------------------- tests

TEST(AssociativeMemory, FreshMemoryIs82Bytes)
{
    AssociativeMemoryPtr memory = makeMemory();
    EXPECT_EQ(memory->GetSize(), 82);
    EXPECT_EQ(save(*memory), kFresh80);
    EXPECT_EQ(blobOf(Node{1, 0, {}}), kFresh80) << "the test's blob builder agrees";
}

TEST(AssociativeMemory, GeometryFollowsThePatchSize)
{
    struct Case {
        int width, height, levels;
        int patchWidth, patchHeight, savedLevels, size;
    };
    const Case cases[] = {
        {80, 80, 0, 80, 80, 3, 82},
        {30, 50, 0, 40, 50, 3, 82},     // sides raised to 40; a 40 grid adds a level
        {100, 100, 0, 100, 100, 3, 82}, // grid 80, as for 80
        {400, 400, 0, 400, 400, 5, 82}, // grid 320, top 6
        {80, 400, 0, 80, 400, 3, 98},   // root 1 x 9 cells
        {80, 80, 2, 80, 80, 2, 82},
        {80, 80, 9, 80, 80, 4, 82},     // at most top
    };
    for (const Case& c : cases) {
        AssociativeMemoryPtr memory = makeMemory(c.width, c.height, c.levels);
        const Bytes b = save(*memory);
        ASSERT_EQ(static_cast<int>(b.size()), c.size) << c.width << " x " << c.height;
        EXPECT_EQ(wordAt(b, 0), c.size);
        EXPECT_EQ(wordAt(b, 4), c.patchWidth);
        EXPECT_EQ(wordAt(b, 8), c.patchHeight);
        EXPECT_EQ(halfAt(b, 22), c.savedLevels) << c.width << " x " << c.height << " levels " << c.levels;
    }
}

TEST(AssociativeMemory, InitRefusesSizesItCannotHold)
{
    AssociativeMemoryPtr memory = makeMemory();
    EXPECT_EQ(memory->Init(AssociativeMemory::kMaxPatchSide + 1, 80, 0), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(memory->Init(80, INT32_MAX, 0), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(memory->Init(80, 80, -1), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(save(*memory), kFresh80) << "a refused Init keeps the tree";
}

TEST(AssociativeMemory, SaveLoadSaveIsByteIdentical)
{
    for (const Bytes& blob : {kFresh80, blobOf(sampleTree(), sampleHeader())}) {
        AssociativeMemoryPtr memory = makeMemory();
        ASSERT_EQ(load(*memory, blob), TX_OK);
        EXPECT_EQ(memory->GetSize(), static_cast<int>(blob.size()));
        EXPECT_EQ(save(*memory), blob);
    }
}

TEST(AssociativeMemory, SaveChecksItsArguments)
{
    AssociativeMemoryPtr memory = makeMemory();
    Bytes b(82);
    int size = -1;
    EXPECT_EQ(memory->Save(nullptr, 82, &size), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(memory->Save(b.data(), 82, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(memory->Save(b.data(), 81, &size), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(memory->Save(b.data(), -1, &size), TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(size, -1);

    AssociativeMemoryPtr empty(AssociativeMemory::Create(0));
    EXPECT_EQ(empty->Save(b.data(), 82, &size), TX_ERROR_INVALID_OPERATION) << "no root before Init";
}

TEST(AssociativeMemory, RemoveWithIdPrunesExactlyThatIdsLeaves)
{
    AssociativeMemoryPtr memory = makeMemory();
    ASSERT_EQ(load(*memory, blobOf(sampleTree(), sampleHeader())), TX_OK);
    lumidor::cvSetErrStatus(0);

    // Leaves 4, 7, 10, 11 carry 5: C and E lose all their children and go, D
    // with E; B keeps leaf 5 (data 7); A, F and the root stay although their
    // data is 5 or they have no children, as they are not leaves.
    const int id = 5;
    memory->RemoveWithId(&id);
    EXPECT_EQ(lumidor::cvGetErrStatus(), 0);
    const Node l2{5, 7, {}, -12, 3, 9};
    Node pruned{1, 0, {Node{2, 5, {Node{3, 5, {l2}, 21}}, 31, 100, 200}, Node{12, 5, {}, 33}}};
    EXPECT_EQ(save(*memory), blobOf(pruned, sampleHeader()));

    // An id that no leaf carries changes nothing.
    const int absent = 123;
    memory->RemoveWithId(&absent);
    EXPECT_EQ(save(*memory), blobOf(pruned, sampleHeader()));

    // B's first slot was emptied by the earlier call, so losing its last leaf
    // now does not remove B.
    const int seven = 7;
    memory->RemoveWithId(&seven);
    pruned.children[0].children[0].children.clear();
    EXPECT_EQ(save(*memory), blobOf(pruned, sampleHeader()));
}

TEST(AssociativeMemory, RemoveWithIdNeverRemovesTheRoot)
{
    const Node chain{1, 9, {Node{2, 9, {Node{3, 9, {Node{4, 9, {}}}}}}}};
    Header h;
    h.deepest = 3;
    h.nodeCounter = 4;
    AssociativeMemoryPtr memory = makeMemory();
    ASSERT_EQ(load(*memory, blobOf(chain, h)), TX_OK);
    const int id = 9;
    memory->RemoveWithId(&id);
    EXPECT_EQ(memory->GetSize(), 82);
    EXPECT_EQ(save(*memory), blobOf(Node{1, 9, {}}, h));
}

TEST(AssociativeMemory, RemoveWithIdOnARootOnlyMemoryChangesNothing)
{
    AssociativeMemoryPtr memory = makeMemory();
    lumidor::cvSetErrStatus(0);
    const int id = 0;
    memory->RemoveWithId(&id);
    EXPECT_EQ(lumidor::cvGetErrStatus(), 0);
    EXPECT_EQ(save(*memory), kFresh80);
}

TEST(AssociativeMemory, RemoveWithIdReportsThroughTheErrorStatus)
{
    AssociativeMemoryPtr memory = makeMemory();
    lumidor::cvSetErrStatus(0);
    memory->RemoveWithId(nullptr);
    EXPECT_EQ(lumidor::cvGetErrStatus(), cv::Error::StsNullPtr);
    EXPECT_EQ(lumidor::GetErrStatusInfo().functionName, "CvAssociativeMemory::RemoveWithId");
    EXPECT_EQ(lumidor::GetErrStatusInfo().message, "NULL apData pointer ");

    AssociativeMemoryPtr empty(AssociativeMemory::Create(0));
    lumidor::cvSetErrStatus(0);
    const int id = 1;
    empty->RemoveWithId(&id);
    EXPECT_EQ(lumidor::cvGetErrStatus(), cv::Error::StsNullPtr);
    EXPECT_EQ(lumidor::GetErrStatusInfo().message, "Associative memory is not created");
    lumidor::cvSetErrStatus(0);
}

// A root whose one child declares one child each, far deeper than the leaves:
// the records up to the leaf depth are complete, the rest are bare 36-byte
// records that each announce one more child.
Bytes deepChain(int depth)
{
    Node leaf{4, 0, {}};
    Node chain{1, 0, {Node{2, 0, {Node{3, 0, {leaf}}}}}};
    Header h;
    Bytes b = blobOf(chain, h);
    // The leaf (last record, 36 + 450 bytes) announces a child...
    const size_t leafAt = b.size() - (36 + 2 * kCells80[3]);
    b[leafAt] = 1;
    // ... and so does every bare record after it.
    for (int d = 4; d < depth; ++d) {
        put(b, 1, 4);
        b.insert(b.end(), 32, 0);
    }
    return b;
}

TEST(AssociativeMemory, CorruptBlobsAreRefused)
{
    struct Case {
        std::string what;
        Bytes blob;
        int bufferSize;   // -1: the blob's size
        int expected;
    };
    const Bytes sample = blobOf(sampleTree(), sampleHeader());
    Bytes huge = kFresh80;
    huge[4] = 0xFF, huge[5] = 0xFF, huge[6] = 0xFF, huge[7] = 0x7F;   // patch width 2^31 - 1
    Header twoNodes;
    twoNodes.nodeCount = 2;
    Header wrongCells;
    wrongCells.cellBytes = 4;
    Header tag3;
    tag3.tag = 3;
    Header size43;
    size43.size = 43;
    Header longer;
    longer.size = 90;
    Header negativeLevels;
    negativeLevels.levels = -1;
    Bytes manyChildren = kFresh80;
    manyChildren[44] = manyChildren[45] = manyChildren[46] = manyChildren[47] = 0xFF;
    Bytes longerBlob = blobOf(Node{1, 0, {}}, longer);
    longerBlob.resize(90, 0);

    const std::vector<Case> cases = {
        {"tag 3", blobOf(Node{1, 0, {}}, tag3), -1, TX_ERROR_INVALID_FORMAT},
        {"node count 2, only the root", blobOf(Node{1, 0, {}}, twoNodes), -1, TX_ERROR_INVALID_FORMAT},
        {"cell bytes that do not add up", blobOf(Node{1, 0, {}}, wrongCells), -1, TX_ERROR_INVALID_FORMAT},
        {"size word 43", blobOf(Node{1, 0, {}}, size43), -1, TX_ERROR_INVALID_FORMAT},
        {"size word beyond the nodes", longerBlob, -1, TX_ERROR_INVALID_FORMAT},
        {"buffer shorter than the header", kFresh80, 43, TX_ERROR_END_OF_STREAM},
        {"buffer shorter than the size word", kFresh80, 81, TX_ERROR_END_OF_STREAM},
        {"negative buffer size", kFresh80, -5, TX_ERROR_END_OF_STREAM},
        {"patch side 2^31 - 1", huge, -1, TX_ERROR_INVALID_FORMAT},
        {"negative level count", blobOf(Node{1, 0, {}}, negativeLevels), -1, TX_ERROR_INVALID_FORMAT},
        {"root announces 2^32 - 1 children", manyChildren, -1, TX_ERROR_END_OF_STREAM},
        {"children cut short", Bytes(sample.begin(), sample.end() - 1), -1, TX_ERROR_END_OF_STREAM},
        {"100000-deep chain", deepChain(100000), -1, TX_ERROR_INVALID_FORMAT},
    };
    for (const Case& c : cases) {
        AssociativeMemoryPtr memory = makeMemory();
        const int bufferSize = c.bufferSize == -1 ? static_cast<int>(c.blob.size()) : c.bufferSize;
        int size = -1;
        largestAllocation = 0;
        EXPECT_EQ(memory->Load(c.blob.data(), bufferSize, &size), c.expected) << c.what;
        if (TX_COUNT_ALLOCATIONS) {
            EXPECT_LT(largestAllocation.load(), 4096u) << c.what << ": no large allocation";
        }
        EXPECT_EQ(size, -1) << c.what;

        // A failed load leaves no root ...
        Bytes out(1000);
        EXPECT_EQ(memory->Save(out.data(), 1000, &size), TX_ERROR_INVALID_OPERATION) << c.what;
        lumidor::cvSetErrStatus(0);
        const int id = 1;
        memory->RemoveWithId(&id);
        EXPECT_EQ(lumidor::cvGetErrStatus(), cv::Error::StsNullPtr) << c.what;
        lumidor::cvSetErrStatus(0);
        // ... until the next Init.
        ASSERT_EQ(memory->Init(80, 80, 0), TX_OK);
        EXPECT_EQ(save(*memory), kFresh80) << c.what;
    }
}

TEST(AssociativeMemory, LoadReadsOnlyTheBlobsOwnSize)
{
    // A blob followed by other bytes in the same buffer loads as itself.
    Bytes padded = kFresh80;
    padded.resize(120, 0xEE);
    AssociativeMemoryPtr memory = makeMemory(40, 40, 2);
    int size = -1;
    ASSERT_EQ(memory->Load(padded.data(), static_cast<int>(padded.size()), &size), TX_OK);
    EXPECT_EQ(size, 82);
    EXPECT_EQ(save(*memory), kFresh80);
}

TEST(AssociativeMemory, LoadChecksItsPointersAndLeavesNoRoot)
{
    struct Case {
        const char* what;
        const void* buffer;
        bool withSize;
    };
    const Case cases[] = {
        {"no buffer", nullptr, true},
        {"no size", kFresh80.data(), false},
    };
    for (const Case& c : cases) {
        AssociativeMemoryPtr memory = makeMemory();
        ASSERT_EQ(save(*memory), kFresh80);
        int size = -1;
        EXPECT_EQ(memory->Load(c.buffer, 82, c.withSize ? &size : nullptr), TX_ERROR_NULL_ARGUMENT) << c.what;
        EXPECT_EQ(size, -1) << c.what;
        // Like every failed load, it leaves the memory without a root.
        Bytes out(1000);
        EXPECT_EQ(memory->Save(out.data(), 1000, &size), TX_ERROR_INVALID_OPERATION) << c.what;
    }
}

}  // namespace
