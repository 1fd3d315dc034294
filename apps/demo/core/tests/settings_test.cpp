/*
 * Tests the settings helpers: ParseCount's strict number parsing, CopySettingsBack copying a
 * dialog's copy of the record back into the application's record, and ApplySettings sending
 * changed switches to a real engine. Both copy and apply are tested for waiting on their lock,
 * held here on the test thread as the player thread would hold it. A failed engine call comes back
 * as a thrown int, with the change flags left set.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "QVEngine.hpp"
#include "demo/settings_record.h"
#include "demo/settings_lock.h"

namespace {

TEST(ParseCount, TakesOnlyWholeNonNegativeNumbers)
{
    const struct {
        const char* text;
        bool taken;
        // "99999999999" is beyond 2147483647, the largest int32_t, so it is refused, while that
        // maximum itself is taken.
        int32_t value;  // the field afterwards (it starts at 40)
    } cases[] = {
        {"25", true, 25},     {"0", true, 0},           {"007", true, 7},
        {"", false, 40},      {"12x", false, 40},       {"x12", false, 40},
        {"-3", false, 40},    {" 12", false, 40},       {"12 ", false, 40},
        {"99999999999", false, 40}, {"2147483647", true, 2147483647},
    };
    for (const auto& c : cases) {
        // The field is reset to 40 for each case, so a refused text shows up as an unchanged 40.
        int32_t field = 40;
        EXPECT_EQ(demo::ParseCount(c.text, field), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(field, c.value) << '"' << c.text << '"';
    }
}

struct SettingsFixture : ::testing::Test {
    void SetUp() override { app = demo::DefaultSettings(); }
    // DefaultSettings gives the record a lock that the fixture must close itself.
    void TearDown() override { win32::CloseHandle(app.settingsLock); }
    demo::SettingsRecord app;
};

using CopySettingsBack = SettingsFixture;

// The copy-back keeps the application's lock (closed by the application at
// exit only while isCopy is 0) and its handles; every value comes over.
TEST_F(CopySettingsBack, CopiesTheValuesAndKeepsTheRecordsOwnLockAndHandles)
{
    demo::SettingsRecord copy = app;
    copy.isCopy = 1;
    // Made-up handle values that must not show up in app after the copy-back.
    copy.settingsLock = reinterpret_cast<win32::HANDLE>(0x1);
    copy.engine = reinterpret_cast<HEngine>(0x2);
    copy.cameraAutoSettings = 0;
    copy.useTracking = 1;
    copy.enhanceMask = 1;
    copy.adaptingSep = 0;
    copy.cameraChanged = 1;
    copy.algorithmChanged = 1;
    copy.learnByTime = 0;
    copy.similarityThreshold = 45000;
    copy.handFrames = 11;
    copy.objectFrames = 25;
    copy.handSeconds = 3;
    copy.objectSeconds = 4;
    const win32::HANDLE ownLock = app.settingsLock;
    demo::CopySettingsBack(copy, app);
    // isCopy, the lock and engine keep app's own values: engine stays null as DefaultSettings left
    // it.
    EXPECT_EQ(app.isCopy, 0);
    EXPECT_EQ(app.settingsLock, ownLock);
    EXPECT_EQ(app.engine, nullptr);
    EXPECT_EQ(app.cameraAutoSettings, 0);
    EXPECT_EQ(app.useTracking, 1);
    EXPECT_EQ(app.enhanceMask, 1);
    EXPECT_EQ(app.adaptingSep, 0);
    EXPECT_EQ(app.cameraChanged, 1);
    EXPECT_EQ(app.algorithmChanged, 1);
    EXPECT_EQ(app.learnByTime, 0);
    EXPECT_EQ(app.similarityThreshold, 45000);
    EXPECT_EQ(app.handFrames, 11);
    EXPECT_EQ(app.objectFrames, 25);
    EXPECT_EQ(app.handSeconds, 3);
    EXPECT_EQ(app.objectSeconds, 4);
}

// The player thread reads the threshold under the lock: the copy waits.
TEST_F(CopySettingsBack, WaitsForTheSettingsLock)
{
    demo::SettingsRecord copy = app;
    copy.similarityThreshold = 45000;
    std::atomic<bool> done{false};
    std::thread writer;
    {
        // The hold lasts until the closing brace, so the writer below starts while the lock is
        // taken.
        demo::SettingsLockHold hold(app.settingsLock);
        writer = std::thread([&] {
            demo::CopySettingsBack(copy, app);
            done = true;
        });
        // Fifty milliseconds give the writer time to finish if it did not wait for the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(done.load());
    }
    // Leaving the block released the lock, so the writer can finish and be joined.
    writer.join();
    EXPECT_TRUE(done.load());
    demo::SettingsLockHold hold(app.settingsLock);
    EXPECT_EQ(app.similarityThreshold, 45000);
}

// Gives app a real engine so that the parameters ApplySettings sends can be read back; TearDown
// frees the engine before the base fixture closes the lock.
struct ApplySettingsTest : SettingsFixture {
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ASSERT_EQ(QVEngineCreate(&engine), 0);
        app.engine = engine;
    }
    void TearDown() override
    {
        QVEngineFree(engine);
        SettingsFixture::TearDown();
    }
    // Returns -1, with a failed expectation, when the engine refuses the read.
    int32_t Parameter(int id)
    {
        int32_t value = -1;
        EXPECT_EQ(QVEngineGetParameter(engine, id, &value), 0);
        return value;
    }
    HEngine engine = nullptr;
};

TEST_F(ApplySettingsTest, SendsTheThreeSwitchesAndClearsTheFlags)
{
    app.useTracking = 1;
    app.enhanceMask = 1;
    app.adaptingSep = 0;
    app.algorithmChanged = 1;
    app.cameraChanged = 1;  // no camera chosen: nothing to send it to
    win32::EventLock engineLock;
    demo::ApplySettings(&app, &engineLock);
    // The switch values set above are expected back from parameters 50200, 50100 and 50000, in
    // that order.
    EXPECT_EQ(Parameter(50200), 1);
    EXPECT_EQ(Parameter(50100), 1);
    EXPECT_EQ(Parameter(50000), 0);
    EXPECT_EQ(app.algorithmChanged, 0);
    EXPECT_EQ(app.cameraChanged, 0);
    // The engine lock must be released again once applying is done.
    EXPECT_TRUE(engineLock.IsFree());
}

// Without algorithmChanged, useTracking = 1 is not sent and the parameter keeps its value from
// engine creation.
TEST_F(ApplySettingsTest, UnchangedSwitchesAreNotSent)
{
    app.useTracking = 1;
    demo::ApplySettings(&app);
    EXPECT_EQ(Parameter(50200), 0);
}

// The engine is busy with a frame on the player thread: Apply waits.
TEST_F(ApplySettingsTest, WaitsForTheEngineLock)
{
    win32::EventLock engineLock;
    app.useTracking = 1;
    app.algorithmChanged = 1;
    std::atomic<bool> done{false};
    // Taken on the test thread before Apply starts, so Apply has to block until the release below.
    engineLock.Take();
    std::thread apply([&] {
        demo::ApplySettings(&app, &engineLock);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    engineLock.Release();
    apply.join();
    EXPECT_EQ(Parameter(50200), 1);
}

TEST_F(ApplySettingsTest, AFailedCallIsThrownAndTheFlagsStaySet)
{
    app.algorithmChanged = 1;
    app.cameraChanged = 1;
    win32::EventLock engineLock;
    // A parameter setter that rejects every call with -7, passed to ApplySettings instead of the
    // engine's own call.
    auto refuse = [](HEngine, int, const void*) -> TxResultCode { return -7; };
    try {
        demo::ApplySettings(&app, &engineLock, refuse);
        ADD_FAILURE() << "nothing thrown";
    } catch (int code) {
        EXPECT_EQ(code, -7);
        EXPECT_EQ(demo::ApplyErrorText(code), "Settings could not be applied (code -7).");
    }
    // After the failure both change flags are still set.
    EXPECT_EQ(app.algorithmChanged, 1);
    EXPECT_EQ(app.cameraChanged, 1);
    // The engine lock is released even though ApplySettings threw.
    EXPECT_TRUE(engineLock.IsFree());
}

}  // namespace
