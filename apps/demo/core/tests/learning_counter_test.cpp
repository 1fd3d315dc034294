// Counting a learning step with an injected clock, and cutting camera names
// for the list's buffer.
#include <gtest/gtest.h>

#include "demo/camera_search.h"
#include "demo/learning_counter.h"

namespace {

struct FakeClock {
    int64_t now = 100000;
    demo::LearningCounter::Clock clock() { return [this] { return now; }; }
};

TEST(LearningCounter, SecondsWithoutTheHandInViewAreNotCounted)
{
    FakeClock t;
    demo::LearningCounter counter(t.clock());
    counter.Start(10);
    EXPECT_TRUE(counter.Frame(true, true));
    EXPECT_EQ(counter.Remaining(), 10);
    t.now += 1000;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 9);  // 9 after the first full second
    // Five seconds out of view.
    for (int i = 0; i < 5; ++i) {
        t.now += 1000;
        EXPECT_FALSE(counter.Frame(false, true));
    }
    t.now += 500;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 9);
    t.now += 500;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 8);
    for (int i = 0; i < 8; ++i) {
        t.now += 1000;
        counter.Frame(true, true);
    }
    EXPECT_EQ(counter.Remaining(), 0);
    EXPECT_TRUE(counter.Done());
}

TEST(LearningCounter, FrameModeCountsOnlyFramesWithTheHandFound)
{
    FakeClock t;
    demo::LearningCounter counter(t.clock());
    counter.Start(60);
    int frames = 0;
    for (int i = 0; !counter.Done(); ++i) {
        const bool found = i % 3 != 0;
        counter.Frame(found, false);
        frames += found;
        t.now += 33;
    }
    EXPECT_EQ(frames, 60);  // finishes on the 60th frame with the hand found
    EXPECT_EQ(counter.Remaining(), 0);
}

TEST(LearningCounter, ARestartOnANewSizeIsNotUndoneByTheNextUpdate)
{
    FakeClock t;
    demo::LearningCounter counter(t.clock());
    counter.Start(10);
    counter.Frame(true, true);
    t.now += 4000;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 6);
    counter.Restart();
    EXPECT_EQ(counter.Remaining(), 10);
    t.now += 100;
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 10);  // counted from the restart, not the old start
}

TEST(LearningCounter, AStepStartedAgainCountsAfresh)
{
    FakeClock t;
    demo::LearningCounter counter(t.clock());
    counter.Start(2);
    counter.Frame(true, true);
    t.now += 2000;
    counter.Frame(true, true);
    ASSERT_TRUE(counter.Done());
    counter.Finished();
    t.now += 60000;
    counter.Start(2);
    counter.Frame(true, true);
    EXPECT_EQ(counter.Remaining(), 2);
}

TEST(CutCameraName, FitsTheBufferAtACharacterBoundary)
{
    struct Case {
        std::string name;
        size_t buffer;
        std::string expected;
    };
    const std::string a99(99, 'a');
    const std::vector<Case> cases = {
        {"[0] Cam A", 100, "[0] Cam A"},
        {a99, 100, a99},                                   // fits with its terminator
        {a99 + "b", 100, a99},                             // one byte too long
        {std::string(98, 'a') + "\xC3\xA9", 100, std::string(98, 'a')},  // é cut through: left out whole
        {std::string(97, 'a') + "\xE2\x82\xAC" + "x", 100, std::string(97, 'a')},  // € at bytes 97-99
        {std::string(96, 'a') + "\xE2\x82\xAC" + "x", 100, std::string(96, 'a') + "\xE2\x82\xAC"},
        {"abc", 1, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        const std::string cut = demo::CutCameraName(c.name, c.buffer);
        EXPECT_EQ(cut, c.expected) << c.name.size() << " bytes into " << c.buffer;
        EXPECT_LT(cut.size(), std::max<size_t>(c.buffer, 1));
    }
}

}  // namespace
