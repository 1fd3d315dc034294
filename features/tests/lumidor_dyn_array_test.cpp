// The growable arrays of the feature library and the engine.
#include <gtest/gtest.h>

#include <limits>

#include "Lumidor.h"

namespace {

using tarvex::Lumidor::DynArray;
using tarvex::Lumidor::DynPtrArray;

// When the count passes the capacity, the new capacity is the count plus growBy. So 1 gives 21, 22
// gives 42, and counts of 21, 0 and 42 keep the block they already have.
TEST(DynArray, GrowsToTheCountPlusItsStepAndNeverShrinks)
{
    DynArray<int> a;
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.growBy, 20);
    const struct {
        int count;
        int capacity;
        bool sameBlock;
    } steps[] = {{1, 21, false}, {21, 21, true}, {22, 42, false}, {0, 42, true}, {42, 42, true}};
    // Holds the previous step's pointer, so sameBlock can check that no reallocation took place.
    const int* block = nullptr;
    for (const auto& step : steps) {
        ASSERT_EQ(a.SetCount(step.count), TX_OK);
        EXPECT_EQ(a.count, step.count);
        EXPECT_EQ(a.capacity, step.capacity) << step.count;
        if (step.sameBlock) {
            EXPECT_EQ(a.data, block) << step.count;
        }
        block = a.data;
    }
}

TEST(DynArray, KeepsItsElementsWhenTheBlockMoves)
{
    DynArray<double> a;
    // A hundred additions outgrow the first block several times, and every value must survive each
    // move.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Add(i * 0.5), TX_OK);
    ASSERT_EQ(a.count, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(a[i], i * 0.5);
}

TEST(DynArray, RefusedGrowthLeavesTheArrayAsItWas)
{
    DynArray<double> a;
    ASSERT_EQ(a.Add(1.5), TX_OK);
    const double* block = a.data;
    // INT_MAX doubles need more bytes than 32 bits can hold, and a negative count is out of range.
    // Neither refusal may touch the block, the count or the stored element.
    EXPECT_EQ(a.SetCount(std::numeric_limits<int>::max()), TX_ERROR_OUT_OF_MEMORY);   // byte size beyond 32 bits
    EXPECT_EQ(a.SetCount(-1), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a[0], 1.5);
}

// Counts live instances, so the test can show that the pointer array deletes each object it holds
// exactly once.
struct Counted {
    static int alive;
    int value = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

TEST(DynPtrArray, KeepsObjectsPastTheCountForReuse)
{
    {
        DynPtrArray<Counted> a;
        EXPECT_EQ(a.growBy, 20);
        ASSERT_EQ(a.SetCount(3), TX_OK);
        for (int i = 0; i < 3; ++i) {
            // New slots start null, and the objects are placed straight into data.
            EXPECT_EQ(a[i], nullptr);
            a.data[i] = new Counted;
            a.data[i]->value = i + 1;
        }
        Counted* first = a[0];
        Counted* second = a[1];
        // Shrinking the count keeps the objects past it rather than deleting them.
        ASSERT_EQ(a.SetCount(0), TX_OK);
        ASSERT_EQ(a.SetCount(2), TX_OK);
        EXPECT_EQ(a[0], first);
        EXPECT_EQ(a[1], second);
        EXPECT_EQ(a[1]->value, 2);
        Counted* added = nullptr;
        // Add hands out the object already sitting in the slot past the count. Only when that slot
        // is empty does it construct a new one, whose value is 0.
        ASSERT_EQ(a.Add(&added), TX_OK);   // reuses the third object
        EXPECT_EQ(added->value, 3);
        ASSERT_EQ(a.Add(&added), TX_OK);   // makes a fourth
        EXPECT_EQ(added->value, 0);
        // The capacity was 23 after the first SetCount, and 30 plus 20 gives 50. New slots stay
        // null, so the number alive stays at 4.
        ASSERT_EQ(a.SetCount(30), TX_OK);   // grows: the objects move along
        EXPECT_EQ(a.capacity, 50);
        EXPECT_EQ(a[0], first);
        EXPECT_EQ(a[29], nullptr);
        EXPECT_EQ(Counted::alive, 4);
    }
    // Leaving the scope destroys the array, which deleted all four objects.
    EXPECT_EQ(Counted::alive, 0);   // the owner deleted every object
}

}  // namespace
