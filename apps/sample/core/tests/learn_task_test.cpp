/*
 * Tests LearnTask, which turns outlines drawn on frames into a model and stores it in a
 * ModelDatabase. Showing a frame commits the outlines of the frame shown before it, or of the same
 * frame shown again; the model then goes back into the engine, which proposes outlines on other
 * frames. Deleting, editing or invalidating outlines takes their items out of the model, and an
 * empty model is taken out of the engine. Closing can ask whether to save and for a name, answered
 * from the fixture's queued prompt replies. Two tests call ImageSelections::Commit directly
 * against an engine model to check failed learning and rejected shapes.
 */
#include "task_fixtures.h"

#include "LearnTask.h"
#include "ModelDatabase.h"

namespace {

using namespace sampletest;

class LearnTaskTest : public BoxSceneTest {
protected:

    // Shows frame index with image, as the main frame does.
    ImageSelections* Show(LearnTask& task, int index, TxImage* image)
    {
        // GetImageSelections gives the selections of the frame just set, so the index and image
        // must be set first.
        task.SetCurrentImage(index, image);
        return task.GetImageSelections();
    }
};

TEST_F(LearnTaskTest, PolygonAroundTheBoxCommitsAndProposesOnTheNextFrame)
{
    ModelDatabase db;
    LearnTask task(2, &db);
    ImageSelections* first = Show(task, 0, box.get());
    ASSERT_NE(first, nullptr);
    // Nothing has been learnt yet, so the engine has no model to propose from.
    EXPECT_EQ(first->GetCount(), 0);  // an empty model proposes nothing
    ObjectSelection* outline = Draw(first, BoxOutline());
    EXPECT_TRUE(outline->isNew);
    EXPECT_TRUE(IsEmpty(task.GetModel()));

    ImageSelections* second = Show(task, 1, scene.get());  // leaving frame 0 commits it
    EXPECT_FALSE(outline->isNew);
    EXPECT_TRUE(HasItem(task.GetModel(), outline->refId));
    EXPECT_EQ(EngineModelCount(), 1);  // back in the engine to propose
    ASSERT_EQ(second->GetCount(), 1);
    const ObjectSelection* proposal = second->Get(0);
    // A proposal starts active, new, unedited, unlabelled and with a zero score.
    EXPECT_EQ(second->active, proposal);
    EXPECT_TRUE(proposal->isNew);
    EXPECT_FALSE(proposal->isReplaced);
    EXPECT_FALSE(proposal->modified);
    EXPECT_EQ(proposal->score, 0.0);
    EXPECT_TRUE(proposal->label.empty());
    EXPECT_TRUE(reporter.texts.empty());
}

TEST_F(LearnTaskTest, TwoOutlinesOnOneFrameAreBothLearnt)
{
    ModelDatabase db;
    LearnTask task(2, &db);
    ImageSelections* frame = Show(task, 0, box.get());
    // The two rectangles meet only at a one-pixel gap, so each outline stays separate and gets its
    // own id.
    ObjectSelection* left = Draw(frame, Rect(0, 0, 161, 222));
    ObjectSelection* right = Draw(frame, Rect(162, 0, 323, 222));
    Show(task, 1, scene.get());
    ASSERT_EQ(frame->GetCount(), 2);
    EXPECT_FALSE(left->isNew);
    EXPECT_FALSE(right->isNew);
    EXPECT_NE(left->refId, right->refId);
    EXPECT_TRUE(HasItem(task.GetModel(), left->refId));
    EXPECT_TRUE(HasItem(task.GetModel(), right->refId));
}

TEST_F(LearnTaskTest, EditedLearntOutlineIsRelearntUnderANewId)
{
    ModelDatabase db;
    LearnTask task(1, &db);
    ImageSelections* frame = Show(task, 0, box.get());
    ObjectSelection* outline = Draw(frame, Rect(20, 20, 300, 200));
    // Showing the same index again commits as well; no second frame is needed.
    task.SetCurrentImage(0, box.get());  // commits the frame
    const int oldId = outline->refId;
    ASSERT_TRUE(HasItem(task.GetModel(), oldId));

    // Moving a learnt outline marks it new and replaced; the next commit removes the old item and
    // learns the outline under a fresh id.
    outline->Translate(3.0, 2.0);
    EXPECT_TRUE(outline->isNew);
    EXPECT_TRUE(outline->isReplaced);
    EXPECT_TRUE(outline->modified);
    task.SetCurrentImage(0, box.get());
    EXPECT_FALSE(outline->isNew);
    EXPECT_FALSE(outline->isReplaced);
    EXPECT_NE(outline->refId, oldId);
    EXPECT_FALSE(HasItem(task.GetModel(), oldId));
    EXPECT_TRUE(HasItem(task.GetModel(), outline->refId));
}

TEST_F(LearnTaskTest, DeletingAnEditedLearntOutlineTakesItsItemOut)
{
    ModelDatabase db;
    LearnTask task(1, &db);
    ImageSelections* frame = Show(task, 0, box.get());
    Draw(frame, BoxOutline());
    ObjectSelection* edited = Draw(frame, Rect(20, 20, 150, 200));
    task.SetCurrentImage(0, box.get());
    const int editedId = edited->refId;
    // The edited outline is still marked replaced, so deleting it must take its old item out of
    // the model; the untouched box outline keeps one model in the engine.
    edited->Translate(1.0, 0.0);  // new and replaced
    frame->active = edited;
    // Key code 127 (Delete) and 8 (Backspace) both remove the active outline and report the key as
    // handled.
    EXPECT_TRUE(task.OnKeyDown(127));  // Delete
    EXPECT_EQ(frame->GetCount(), 1);
    EXPECT_FALSE(HasItem(task.GetModel(), editedId));
    EXPECT_EQ(EngineModelCount(), 1);
}

TEST_F(LearnTaskTest, DeletingTheOnlyLearntOutlineEmptiesTheModelAndKeepsItOutOfTheEngine)
{
    ModelDatabase db;
    LearnTask task(1, &db);
    ImageSelections* frame = Show(task, 0, box.get());
    Draw(frame, BoxOutline());
    task.SetCurrentImage(0, box.get());
    ASSERT_EQ(EngineModelCount(), 1);
    EXPECT_TRUE(task.OnKeyDown(8));  // Backspace
    EXPECT_EQ(frame->GetCount(), 0);
    EXPECT_EQ(frame->active, nullptr);
    EXPECT_TRUE(IsEmpty(task.GetModel()));
    EXPECT_EQ(EngineModelCount(), 0);
    // With nothing active, and for any other key, OnKeyDown returns false.
    EXPECT_FALSE(task.OnKeyDown(127));  // nothing active any more
    EXPECT_FALSE(task.OnKeyDown('A'));
}

TEST_F(LearnTaskTest, MarkInvalidClearsAndSuppressesProposalsUntilReload)
{
    ModelDatabase db;
    LearnTask task(2, &db);
    Draw(Show(task, 0, box.get()), BoxOutline());
    ImageSelections* second = Show(task, 1, scene.get());
    ASSERT_EQ(second->GetCount(), 1);

    // Marking the current frame invalid clears its outlines and flags it.
    task.MarkInvalid();
    EXPECT_EQ(second->GetCount(), 0);
    EXPECT_TRUE(second->invalid);
    Show(task, 0, box.get());
    // Returning to the frame gives the same selections object, still flagged, with no proposals.
    EXPECT_EQ(Show(task, 1, scene.get()), second);
    EXPECT_EQ(second->GetCount(), 0);  // no proposals for an invalid frame

    // Reload clears the flag and proposes again, making the proposal active.
    task.Reload();
    EXPECT_FALSE(second->invalid);
    ASSERT_EQ(second->GetCount(), 1);
    EXPECT_EQ(second->active, second->Get(0));
}

TEST_F(LearnTaskTest, MarkingTheOnlyLearntFrameInvalidEmptiesTheModel)
{
    ModelDatabase db;
    LearnTask task(1, &db);
    Draw(Show(task, 0, box.get()), BoxOutline());
    task.SetCurrentImage(0, box.get());
    ASSERT_FALSE(IsEmpty(task.GetModel()));
    // The only learnt frame going invalid leaves the model empty, so it leaves the engine too.
    task.MarkInvalid();
    EXPECT_TRUE(IsEmpty(task.GetModel()));
    EXPECT_EQ(EngineModelCount(), 0);
}

TEST_F(LearnTaskTest, ClosingWithANameWritesARecordThatLoads)
{
    ModelDatabase db;
    {
        LearnTask task(1, &db);
        Draw(Show(task, 0, box.get()), BoxOutline());
        // Replies are consumed in order: Yes to the save question, then "Box" as the name.
        prompt.yesNoCancel = {PromptAnswer::Yes};
        prompt.texts = {"Box"};
        ASSERT_TRUE(task.OnClose(nullptr, true));
        EXPECT_EQ(prompt.questions, (std::vector<wxString>{"Do you want to save the model?", "Enter identifier for the model:"}));
    }
    // A second database reads back the record that closing stored.
    ModelDatabase again;
    ASSERT_EQ(again.GetCount(), 1);
    EXPECT_EQ(again.GetRecord(0).name, "Box");
    tx::ModelPtr model = ModelFromBlob(again.GetRecord(0).data, static_cast<size_t>(again.GetRecord(0).size));
    EXPECT_FALSE(IsEmpty(model.get()));
    EXPECT_EQ(EngineModelCount(), 0);  // the task took its model out of the engine
}

TEST_F(LearnTaskTest, CloseAnswersAndEmptyNames)
{
    // ask selects whether the save question comes first; a Cancel at either prompt, including a
    // missing name reply, keeps the task open; an empty name is stored as "Unnamed".
    struct Case {
        const char* what;
        bool ask;
        std::deque<PromptAnswer> answers;
        std::deque<wxString> texts;
        bool mayClose;
        const char* storedName;  // null: nothing stored
    };
    const Case cases[] = {
        {"cancel the question", true, {PromptAnswer::Cancel}, {}, false, nullptr},
        {"do not save", true, {PromptAnswer::No}, {}, true, nullptr},
        {"cancel the name", true, {PromptAnswer::Yes}, {}, false, nullptr},
        {"empty name", true, {PromptAnswer::Yes}, {""}, true, "Unnamed"},
        {"add without question", false, {}, {"<default>"}, true, "New ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the data folder gives each case an empty database.
        fs::remove_all(home / "data");
        ModelDatabase db;
        LearnTask task(1, &db);
        Draw(Show(task, 0, box.get()), BoxOutline());
        prompt.yesNoCancel = c.answers;
        prompt.texts = c.texts;
        prompt.questions.clear();
        EXPECT_EQ(task.OnClose(nullptr, c.ask), c.mayClose);
        ASSERT_EQ(db.GetCount(), c.storedName != nullptr ? 1 : 0);
        if (c.storedName != nullptr) {
            EXPECT_EQ(db.GetRecord(0).name, c.storedName);
        }
        // Without the question, only the name prompt appears.
        if (!c.ask) {
            EXPECT_EQ(prompt.questions, std::vector<wxString>{"Enter identifier for the model:"});
        }
    }
}

TEST_F(LearnTaskTest, EmptyModelClosesSilentlyButIsNotAdded)
{
    ModelDatabase db;
    LearnTask task(1, &db);
    Show(task, 0, box.get());
    // An empty model closes without a word when asked; when adding directly it refuses and says
    // why.
    EXPECT_TRUE(task.OnClose(nullptr, true));
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_FALSE(task.OnClose(nullptr, false));
    EXPECT_EQ(prompt.messages, std::vector<wxString>{"Message: Model is empty. Please add at least one shape to model."});
    EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(LearnTaskTest, FailedAddToTheDatabaseIsToldAndKeepsTheTaskOpen)
{
    ModelDatabase db;
    LearnTask task(1, &db);
    Draw(Show(task, 0, box.get()), BoxOutline());
    // A file where the data folder should be: nothing can be written there.
    fs::create_directories(home / "data");
    WriteBytes(home / "data" / "QVSample", {1});
    prompt.texts = {"Box"};
    EXPECT_FALSE(task.OnClose(nullptr, false));
    EXPECT_EQ(prompt.messages, std::vector<wxString>{"Message: Failed to add the model to the database."});
    EXPECT_EQ(db.GetCount(), 0);

    // After the blocking file is removed, the same task adds and closes, so a failed add leaves it
    // usable.
    fs::remove(home / "data" / "QVSample");
    prompt.texts = {"Box"};
    EXPECT_TRUE(task.OnClose(nullptr, false));
    EXPECT_EQ(db.GetCount(), 1);
}

// A failed learning call leaves its out-arguments unwritten: the outlines keep
// their "new" mark and their ids, to be learnt at the next commit.
TEST_F(LearnTaskTest, FailedLearningCallKeepsTheOutlinesNew)
{
    tx::ModelPtr model;
    {
        HModel raw = nullptr;
        ASSERT_EQ(QVModelCreate(g_hEngine, &raw), TX_OK);
        model.reset(raw);
    }
    ImageSelections frame;
    ObjectSelection* a = Draw(&frame, Rect(10, 10, 100, 100));
    ObjectSelection* b = Draw(&frame, Rect(110, 10, 200, 100));
    // A preset id shows the failed call left it untouched.
    a->refId = 77;
    frame.Commit(model.get(), nullptr);  // the engine refuses a missing image
    // The failure is reported once, naming Commit as the function.
    ASSERT_EQ(reporter.texts.size(), 1u);
    EXPECT_TRUE(reporter.texts[0].Contains("Function: ImageSelections::Commit\n"));
    ASSERT_EQ(frame.GetCount(), 2);
    EXPECT_TRUE(a->isNew);
    EXPECT_TRUE(b->isNew);
    EXPECT_EQ(a->refId, 77);
    EXPECT_TRUE(IsEmpty(model.get()));

    // A retry with an image learns both outlines that stayed new.
    frame.Commit(model.get(), box.get());
    EXPECT_FALSE(a->isNew);
    EXPECT_FALSE(b->isNew);
    EXPECT_TRUE(HasItem(model.get(), a->refId));
    EXPECT_TRUE(HasItem(model.get(), b->refId));
    // Clears the engine's models so later tests start from none.
    QVRecRemoveAllModels(g_hEngine);
}

TEST_F(LearnTaskTest, RegionsTheEngineRejectsLeaveTheFrame)
{
    tx::ModelPtr model;
    {
        HModel raw = nullptr;
        ASSERT_EQ(QVModelCreate(g_hEngine, &raw), TX_OK);
        model.reset(raw);
    }
    ImageSelections frame;
    ObjectSelection* inside = Draw(&frame, BoxOutline());
    // A crossed outline made behind the selection tools' back (they refuse one).
    HShape bowtie = nullptr;
    ASSERT_EQ(QVShapeCreate(&bowtie), TX_OK);
    // Taken in this order the corners make edges that cross, which QVShapeIsValid confirms below.
    const double corners[4][2] = {{10, 10}, {100, 10}, {10, 100}, {100, 100}};
    for (const auto& xy : corners) {
        int ignored = 0;
        ASSERT_EQ(QVShapeAddPoint(bowtie, xy, &ignored), TX_OK);
    }
    int valid = 1;
    ASSERT_EQ(QVShapeIsValid(bowtie, &valid), TX_OK);
    ASSERT_EQ(valid, 0);
    frame.active = frame.Append(std::make_unique<ObjectSelection>(bowtie));
    frame.Commit(model.get(), box.get());
    ASSERT_EQ(frame.GetCount(), 1);
    EXPECT_EQ(frame.Get(0), inside);
    // The rejected outline was active, so active is cleared rather than left pointing at a removed
    // selection.
    EXPECT_EQ(frame.active, nullptr);  // the rejected one was active
    QVRecRemoveAllModels(g_hEngine);
}

// With the automatic threshold the engine is asked to choose (0.0); otherwise
// the setting is passed. The stored model is the generalised one.
TEST_F(LearnTaskTest, GeneralisationPassesZeroForTheAutomaticThreshold)
{
    struct Case {
        bool automatic;
        double threshold;
    };
    for (const Case c : {Case{true, 0.0}, Case{false, 200000.0}}) {
        SCOPED_TRACE(c.automatic);
        fs::remove_all(home / "data");
        g_useGeneralization = true;
        g_autoGenThreshold = c.automatic;
        // Both values are whole numbers, so the cast to int32_t loses nothing; 0.0 is what the
        // automatic case passes.
        g_generalizationThreshold = static_cast<int32_t>(c.threshold);
        ModelDatabase db;
        LearnTask task(2, &db);
        Draw(Show(task, 0, box.get()), BoxOutline());
        Show(task, 1, scene.get());  // proposal on the scene
        task.SetCurrentImage(1, scene.get());  // commit it
        // The expected bytes come from generalising a copy of the learnt model with the same
        // threshold the task should pass.
        const std::vector<uint8_t> learnt = ModelBlob(task.GetModel());
        tx::ModelPtr expected = ModelFromBlob(learnt.data(), learnt.size());
        ASSERT_EQ(QVModelGeneralize(g_hEngine, expected.get(), c.threshold), TX_OK);

        prompt.texts = {"Box"};
        ASSERT_TRUE(task.OnClose(nullptr, false));
        ASSERT_EQ(db.GetCount(), 1);
        // The stored record's bytes must equal the generalised model serialised the same way.
        const std::vector<uint8_t> stored(static_cast<const uint8_t*>(db.GetRecord(0).data),
                                          static_cast<const uint8_t*>(db.GetRecord(0).data) + db.GetRecord(0).size);
        EXPECT_EQ(stored, ModelBlob(expected.get()));
    }
}

}  // namespace
