// The pages' guards, without windows: the naming page needs a store, and the
// hand step's finish frees nothing it did not get.
#include <gtest/gtest.h>

#include "demo/background_hand_pages.h"
#include "demo/object_pages.h"

namespace {

TEST(LearnMoreOrNot, NeedsAStore)
{
    EXPECT_THROW(demo::CLearnMoreOrNot page(nullptr), int);
}

TEST(LearnHand, AFailedHistogramSizeFreesNothingAndStillFinishes)
{
    // Without an engine the size query fails before anything is allocated;
    // the buffer starts empty, so the step frees a null block (clean under
    // the address sanitizer) and the page still finishes.
    demo::CLearnHand page;
    page.HandLearnt();
    EXPECT_TRUE(page.IsFinished());
}

}  // namespace
