// The object page on the player's side, without windows: frames of the
// synthetic scenes go straight into the page as the player hands them over.
// The synthetic cameras' hook first: its COM names clash with the toolkit's
// TRUE and FALSE macros.
#include "scene_frames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "QVEngine.hpp"
#include "TxImages.hpp"
#include "demo/object_pages.h"
#include "qvengine/segmentation.h"

namespace {

using scene_frames::Frame;

const std::string kHeldBox = "held:" + std::string(TX_TEST_DATA_DIR) + "/box.png";

struct LearnObjectPage : ::testing::Test {
    void SetUp() override
    {
        ASSERT_EQ(QVEngineCreate(&engine), 0);
        settings = demo::DefaultSettings();
        settings.learnByTime = 0;
        settings.objectFrames = 3;
        // The still room as background.
        int size[2] = {320, 240};
        ASSERT_EQ(QVSegSetImageSize(engine, size), 0);
        int learning = 1;
        for (uint64_t k = 0; k < 200 && learning; ++k) {
            TxImage* learnt = nullptr;
            ASSERT_EQ(QVSegLearnBackground(engine, Frame("room", k).get(), &learnt, &learning), 0);
        }
        ASSERT_EQ(learning, 0);
        callback.store = store.get();
        page = std::make_unique<demo::CLearnObject>([this] { return now; });
        page->SetEngine(engine);
        page->settings = &settings;
        page->objectLearnt = &callback;
        page->engineLock = &engineLock;
    }
    void TearDown() override
    {
        page.reset();
        QVEngineFree(engine);
        store.reset();  // the models outlive the engine
        win32::CloseHandle(settings.settingsLock);
    }
    // Frames until the store holds `count` objects; false when it never does.
    bool LearnUntil(int count, uint64_t& k)
    {
        for (int n = 0; n < 300 && store->Count() < count; ++n)
            page->OnNewFrame(Frame(kHeldBox, k++).get());
        return store->Count() == count;
    }

    HEngine engine = nullptr;
    demo::SettingsRecord settings;
    std::unique_ptr<demo::LearntModelStore> store = std::make_unique<demo::LearntModelStore>();
    demo::CObjectLearntCallback callback;
    win32::EventLock engineLock;
    std::unique_ptr<demo::CLearnObject> page;
    int64_t now = 1000;
};

// Frames still queued when the object is learnt, and the learn-more loop
// coming back to the page: every object is its own model, stored once.
TEST_F(LearnObjectPage, FramesAfterTheFinishAndALearnMoreLoopStoreEachModelOnce)
{
    uint64_t k = 0;
    page->OnSetActive();
    ASSERT_TRUE(LearnUntil(1, k));
    EXPECT_TRUE(page->IsFinished());
    EXPECT_EQ(page->model, nullptr);
    for (int i = 0; i < 5; ++i)
        page->OnNewFrame(Frame(kHeldBox, k++).get());
    EXPECT_EQ(store->Count(), 1);
    page->OnKillActive();

    page->OnSetActive();
    EXPECT_FALSE(page->IsFinished());
    ASSERT_NE(page->model, nullptr);
    EXPECT_NE(page->model, store->GetModel(1));
    ASSERT_TRUE(LearnUntil(2, k));
    page->OnNewFrame(Frame(kHeldBox, k++).get());
    EXPECT_EQ(store->Count(), 2);
    EXPECT_NE(store->GetModel(1), store->GetModel(2));
    EXPECT_TRUE(engineLock.IsFree());
}

// Leaving before the object is learnt frees the model (LeakSanitizer
// reports it otherwise); frames arriving afterwards learn nothing.
TEST_F(LearnObjectPage, LeavingUnfinishedFreesTheModelAndLaterFramesLearnNothing)
{
    settings.objectFrames = 1000;
    page->OnSetActive();
    ASSERT_NE(page->model, nullptr);
    uint64_t k = 0;
    for (int i = 0; i < 3; ++i)
        page->OnNewFrame(Frame(kHeldBox, k++).get());
    page->OnKillActive();
    EXPECT_EQ(page->model, nullptr);
    page->OnNewFrame(Frame(kHeldBox, k++).get());
    EXPECT_EQ(page->model, nullptr);
    EXPECT_EQ(store->Count(), 0);
}

// In time mode a new picture size starts the count again, and the next
// frame does not undo it.
TEST_F(LearnObjectPage, ANewSizeInTimeModeStartsTheSecondsAgain)
{
    settings.learnByTime = 1;
    settings.objectSeconds = 2;
    page->OnSetActive();
    uint64_t k = 0;
    // Frames until one is learnt (the counter then runs), 1.5 s apart.
    for (int i = 0; i < 40 && page->counter.Remaining() == 2; ++i) {
        now += 1500;
        page->OnNewFrame(Frame(kHeldBox, k++).get());
    }
    ASSERT_LT(page->counter.Remaining(), 2);
    now += 100;
    page->OnNewFrame(Frame(kHeldBox, k++, 160, 120).get());
    EXPECT_EQ(page->counter.Remaining(), 2);
    // The next learnt frame counts from the new start, not the old one.
    now += 100;
    EXPECT_TRUE(page->counter.Frame(true, true));
    EXPECT_EQ(page->counter.Remaining(), 2);
    EXPECT_EQ(store->Count(), 0);
}

}  // namespace
