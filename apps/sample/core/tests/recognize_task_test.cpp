/*
 * Tests RecognizeTask, which loads the checked records of a ModelDatabase as models into g_hEngine
 * and turns frames into ImageSelections of labelled outlines. BoxSceneTest supplies a box picture
 * and a scene that contains it. LearntBlob turns an outline drawn on the box into a record blob
 * and then clears the engine's models, so engine counts reflect only what a task loads. The tests
 * follow the model count as checks change, records are removed or fail to load, and ids are handed
 * out. One test compares the found outline with an OpenCV homography, and the last drives frames
 * through ShowFrameToTask and FrameCapturer.
 */
#include "task_fixtures.h"

#include <regex>

#include "FrameCapturer.h"
#include "ModelDatabase.h"
#include "RecognizeTask.h"
#include "recognition_fixtures.h"

namespace {

using namespace sampletest;

// A recognition task that notes, as it takes a frame, the frame's index and
// the size the engine tracks in by then.
class NotingRecognizeTask final : public RecognizeTask {
public:
    using RecognizeTask::RecognizeTask;
    // Notes the index, and asks the engine for its tracking size, before the base class takes the
    // frame. This shows what the engine knew at the moment the task saw the frame.
    void SetCurrentImage(int index, TxImage* image) override
    {
        takenIndex = index;
        EXPECT_EQ(QVRecGetTrackingImageSize(g_hEngine, trackedSize), TX_OK);
        RecognizeTask::SetCurrentImage(index, image);
    }
    // -1 means no frame has come yet.
    int takenIndex = -1;
    int trackedSize[2] = {0, 0};
};

class RecognizeTaskTest : public BoxSceneTest {
protected:

    // A model of the outline on picture, as a database record's blob.
    std::vector<uint8_t> LearntBlob(TxImage* picture, const std::vector<SelectionPoint>& outline)
    {
        tx::ModelPtr model;
        HModel raw = nullptr;
        EXPECT_EQ(QVModelCreate(g_hEngine, &raw), TX_OK);
        // From here the pointer owns the engine's model and frees it when LearntBlob returns.
        model.reset(raw);
        ImageSelections frame;
        Draw(&frame, outline);
        // Commit learns the drawn outline from picture into the model.
        frame.Commit(model.get(), picture);
        // Clears the engine's models so that later counts reflect only what a RecognizeTask loads.
        QVRecRemoveAllModels(g_hEngine);
        return ModelBlob(model.get());
    }

    void AddRecord(ModelDatabase& db, const wxString& name, const std::vector<uint8_t>& blob)
    {
        // The record size is passed as int32_t, as Add takes it.
        ASSERT_TRUE(db.Add(name, static_cast<int32_t>(blob.size()), blob.data()));
    }

    ImageSelections* Show(RecognizeTask& task, TxImage* image)
    {
        // Every frame goes in as index 0.
        task.SetCurrentImage(0, image);
        return task.GetImageSelections();
    }

    int LastDetailsCount()
    {
        // The -1 start shows when the call did not write a count.
        int count = -1;
        EXPECT_EQ(QVRecGetDetailsCount(g_hEngine, &count), TX_OK);
        return count;
    }
};

// The box found in the scene lies where OpenCV's own pipeline puts it.
TEST_F(RecognizeTaskTest, BoxInSceneGivesOneLabelledOutlineAtThePeersCorners)
{
    ModelDatabase db;
    AddRecord(db, "Box", LearntBlob(box.get(), BoxOutline()));
    RecognizeTask task(1, &db);
    EXPECT_EQ(EngineModelCount(), 1);
    ImageSelections* found = Show(task, scene.get());
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->GetCount(), 1);
    // A recognition result leaves no selection active.
    EXPECT_EQ(found->active, nullptr);
    const ObjectSelection* result = found->Get(0);
    EXPECT_FALSE(result->isNew);
    EXPECT_FALSE(result->isReplaced);
    EXPECT_FALSE(result->modified);
    EXPECT_EQ(result->refId, 0);
    EXPECT_GT(result->score, 0.0);
    // The label is the record's name followed by the integer part of the score. For example, a
    // score of 87.6 gives "Box (87)".
    EXPECT_EQ(result->label, wxString::Format("Box (%d)", static_cast<int>(result->score)));
    EXPECT_TRUE(std::regex_match(result->label.ToStdString(), std::regex(R"(Box \(\d+\))"))) << result->label;

    const cv::Mat boxMat = tx::test::ReadGray("box.png"), sceneMat = tx::test::ReadGray("box_in_scene.png");
    // The reference corners are the box image's corners mapped by OpenCV's homography from box to
    // scene.
    const auto peerCorners = tx::test::Mapped(tx::test::PeerHomography(boxMat, sceneMat), tx::test::ImageCorners(boxMat));
    const auto outline = tx::test::ShapePoints(result->hShape);
    const tx::test::CornerError error = tx::test::CornerDistances(outline, peerCorners);
    // Stores the largest corner distance in the test report, even when the test passes.
    RecordProperty("outline_vs_peer_max_px", std::to_string(error.max));
    // Each outline corner must lie within 15 pixels of the corner OpenCV puts there.
    EXPECT_LT(error.max, 15.0);
    EXPECT_TRUE(reporter.texts.empty());
}

TEST_F(RecognizeTaskTest, UncheckedRecordIsNotRecognisedAndNoRecognitionRuns)
{
    ModelDatabase db;
    AddRecord(db, "Box", LearntBlob(box.get(), BoxOutline()));
    // The record is unchecked before any task is built.
    db.GetRecord(0).checked = false;
    // A recognition of another engine state leaves one result behind; a new
    // recognition call would replace it.
    {
        // This task checks the record again and recognises once, leaving one detail result in the
        // engine after it goes out of scope.
        RecognizeTask checkedTask(1, &db);
        checkedTask.CheckedChanged(0, true);
        ASSERT_EQ(Show(checkedTask, scene.get())->GetCount(), 1);
    }
    ASSERT_EQ(LastDetailsCount(), 1);
    RecognizeTask task(1, &db);
    // A task built now loads no model, because its only record is unchecked.
    EXPECT_EQ(EngineModelCount(), 0);
    EXPECT_EQ(Show(task, scene.get())->GetCount(), 0);
    EXPECT_EQ(LastDetailsCount(), 1);  // untouched: no recognition was made
}

TEST_F(RecognizeTaskTest, CheckingFollowsTheBoxesAndIgnoresIndexesOutsideTheRecords)
{
    ModelDatabase db;
    AddRecord(db, "Box", LearntBlob(box.get(), BoxOutline()));
    RecognizeTask task(1, &db);
    // Unchecking removes the model from the engine, and checking loads it back.
    task.CheckedChanged(0, false);
    EXPECT_EQ(EngineModelCount(), 0);
    EXPECT_EQ(Show(task, scene.get())->GetCount(), 0);
    task.CheckedChanged(0, true);
    EXPECT_EQ(EngineModelCount(), 1);
    EXPECT_EQ(Show(task, scene.get())->GetCount(), 1);
    // Indexes 1, -1 and 1000 have no record, so these calls change nothing and report nothing.
    task.CheckedChanged(1, false);
    task.CheckedChanged(-1, true);
    task.CheckedChanged(1000, true);
    EXPECT_EQ(EngineModelCount(), 1);
    EXPECT_TRUE(reporter.texts.empty());
}

// Removing a record while the task lives: later check boxes still reach the
// model of the record they show.
TEST_F(RecognizeTaskTest, RemovedRecordLeavesTheTaskInStepWithTheDatabase)
{
    ModelDatabase db;
    AddRecord(db, "Corner", LearntBlob(box.get(), Rect(0, 0, 100, 80)));
    AddRecord(db, "Box", LearntBlob(box.get(), BoxOutline()));
    RecognizeTask task(1, &db);
    // As the listener, the task hears of removals and clears, and drops the matching models.
    db.SetCheckedListener(&task);
    ASSERT_EQ(EngineModelCount(), 2);

    // Once the corner record is removed, the box record moves to index 0.
    ASSERT_TRUE(db.Remove(0));
    EXPECT_EQ(task.GetModelCount(), 1);
    EXPECT_EQ(EngineModelCount(), 1);
    ImageSelections* found = Show(task, scene.get());
    ASSERT_GE(found->GetCount(), 1);
    for (int i = 0; i < found->GetCount(); ++i)
        EXPECT_TRUE(found->Get(i)->label.StartsWith("Box (")) << found->Get(i)->label;

    task.CheckedChanged(0, false);  // the box, now first
    EXPECT_EQ(EngineModelCount(), 0);
    task.CheckedChanged(0, true);
    EXPECT_EQ(EngineModelCount(), 1);
    // Clear drops every record, and with them every model the task held.
    ASSERT_TRUE(db.Clear());
    EXPECT_EQ(task.GetModelCount(), 0);
    EXPECT_EQ(EngineModelCount(), 0);
}

TEST_F(RecognizeTaskTest, TwoRecordsWithOneNameAreToldApartByTheirIds)
{
    ModelDatabase db;
    const std::vector<uint8_t> blob = LearntBlob(box.get(), BoxOutline());
    AddRecord(db, "Box", blob);
    AddRecord(db, "Box", blob);
    RecognizeTask task(1, &db);
    EXPECT_EQ(EngineModelCount(), 2);
    // The two records share a name and a blob, yet each gets its own nonzero model id.
    EXPECT_NE(task.GetModelId(0), task.GetModelId(1));
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(task.GetModelId(i), 0);
}

TEST_F(RecognizeTaskTest, RecordThatDoesNotLoadIsReportedAndNeverRecognised)
{
    ModelDatabase db;
    // Seven bytes that fail to load as a model.
    const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5, 6, 7};
    AddRecord(db, "Broken", garbage);
    RecognizeTask task(1, &db);
    // There may be more than one report, but every one comes from the constructor.
    ASSERT_GE(reporter.texts.size(), 1u);
    for (const wxString& text : reporter.texts)
        EXPECT_TRUE(text.Contains("Function: RecognizeTask::RecognizeTask\n")) << text;
    EXPECT_EQ(EngineModelCount(), 0);
    EXPECT_EQ(Show(task, scene.get())->GetCount(), 0);
}

TEST_F(RecognizeTaskTest, TrackedResultIsLabelledTracked)
{
    const int on = 1;
    // Tracking is switched on before the task is built.
    ASSERT_EQ(QVEngineSetParameter(g_hEngine, QV_USE_TRACKING, &on), TX_OK);
    ModelDatabase db;
    AddRecord(db, "Box", LearntBlob(box.get(), BoxOutline()));
    RecognizeTask task(1, &db);
    uint32_t width = 0, height = 0;
    ASSERT_EQ(TxImageGetWidth(scene.get(), &width), TX_OK);
    ASSERT_EQ(TxImageGetHeight(scene.get(), &height), TX_OK);
    const int size[2] = {static_cast<int>(width), static_cast<int>(height)};
    // The tracking size is set to the scene's size.
    ASSERT_EQ(QVRecSetTrackingImageSize(g_hEngine, size), TX_OK);
    // The first frame is recognised. The second, with the same scene, is followed by tracking and
    // carries the tracked label.
    ASSERT_EQ(Show(task, scene.get())->GetCount(), 1);
    ImageSelections* followed = Show(task, scene.get());
    ASSERT_EQ(followed->GetCount(), 1);
    EXPECT_EQ(followed->Get(0)->label, "Box (Tracked)");
}

// File frames and live frames take the same step from frame to outlines: the
// engine learns the frame's size before the task sees the frame, and the
// outlines are the task's. A file frame keeps its index and brings the status
// text; a live frame is always the task's first and brings only outlines.
TEST_F(RecognizeTaskTest, FileAndLiveFramesTakeOneStepFromFrameToOutlines)
{
    const std::vector<uint8_t> blob = LearntBlob(box.get(), BoxOutline());
    uint32_t width = 0, height = 0;
    ASSERT_EQ(TxImageGetWidth(scene.get(), &width), TX_OK);
    ASSERT_EQ(TxImageGetHeight(scene.get(), &height), TX_OK);
    // A stale size is set before each case, so finding the scene's size later proves the step set
    // it.
    const int stale[2] = {1, 1};
    constexpr int kNoOutlines = -1;
    struct Case {
        const char* name;
        bool live;
        int index;  // a file frame's; a live frame goes in as 0
        bool withBox;
        int found;  // outlines returned, or kNoOutlines
        const char* status;  // a file frame's
    };
    // Each case lists the index passed in, whether the box record exists, the number of outlines
    // expected (or none returned at all), and a file frame's status text.
    const Case cases[] = {
        {"file frame with the box", false, 2, true, 1, "Found 1 object(s)"},
        {"file frame, empty database", false, 1, false, 0, "No objects found"},
        {"file frame past the source's end", false, 3, true, kNoOutlines, "No objects found"},
        {"live frame with the box", true, 0, true, 1, nullptr},
        {"live frame, empty database", true, 0, false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDatabase db;
        // Clear makes sure the database starts empty.
        ASSERT_TRUE(db.Clear());
        if (c.withBox)
            AddRecord(db, "Box", blob);
        ASSERT_EQ(QVRecSetTrackingImageSize(g_hEngine, stale), TX_OK);
        ImageSelections* outlines = nullptr;
        NotingRecognizeTask* task = nullptr;
        std::unique_ptr<NotingRecognizeTask> fileTask;
        std::unique_ptr<FrameCapturer> capturer;
        if (c.live) {
            // Recognising live, the capturer owns the task.
            task = new NotingRecognizeTask(1, &db);
            capturer = std::make_unique<FrameCapturer>(nullptr, nullptr, task);
            outlines = capturer->OnFrame(scene.get());
        } else {
            fileTask = std::make_unique<NotingRecognizeTask>(3, &db);
            task = fileTask.get();
            // ShowFrameToTask returns the outlines together with the status text.
            const FrameOutlines shown = ShowFrameToTask(*task, c.index, scene.get());
            outlines = shown.selections;
            EXPECT_EQ(shown.status.ToStdString(), c.status);
        }
        // A live frame has to arrive at the task as index 0.
        EXPECT_EQ(task->takenIndex, c.index);
        EXPECT_EQ(task->trackedSize[0], static_cast<int>(width));
        EXPECT_EQ(task->trackedSize[1], static_cast<int>(height));
        if (c.found == kNoOutlines) {
            EXPECT_EQ(outlines, nullptr);
        } else {
            ASSERT_NE(outlines, nullptr);
            EXPECT_EQ(outlines->GetCount(), c.found);
            if (c.found > 0) {
                EXPECT_TRUE(outlines->Get(0)->label.StartsWith("Box (")) << outlines->Get(0)->label;
            }
        }
        // The engine's models are removed so the next case starts with none.
        QVRecRemoveAllModels(g_hEngine);
    }
    EXPECT_TRUE(reporter.texts.empty());
}

}  // namespace
