#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QVEngine.hpp"
#include "demo/learnt_model_store.h"
#include "tx_test/mat_images.h"
#include "demo/callbacks.h"

namespace {

struct EngineFixture : ::testing::Test {
    void SetUp() override { ASSERT_EQ(QVEngineCreate(&engine), 0); }
    void TearDown() override { QVEngineFree(engine); }
    HModel NewModel()
    {
        HModel model = nullptr;
        EXPECT_EQ(QVModelCreate(engine, &model), 0);
        return model;
    }
    // A model that has learnt a whole sample picture: the engine takes only
    // models with something learnt.
    HModel LearntModel()
    {
        HModel model = NewModel();
        tx::ImagePtr picture = tx::test::loadSampleImage("box.png");
        int refId = -1;
        EXPECT_EQ(QVLrnAddImage(engine, model, picture.get(), &refId), TX_OK);
        return model;
    }
    int ModelsInEngine() const
    {
        int count = -1;
        EXPECT_EQ(QVRecGetModelCount(engine, &count), TX_OK);
        return count;
    }
    HEngine engine = nullptr;
};

using LearntModelStoreTest = EngineFixture;

TEST_F(LearntModelStoreTest, IdsAndNamesFollowLearningOrderAndOnlyTheLastNameChanges)
{
    demo::LearntModelStore store;
    EXPECT_EQ(store.GetLastName(), "");
    store.SetLastName("nobody");  // empty store: nothing to name
    EXPECT_EQ(store.Count(), 0);

    std::vector<HModel> models = {NewModel(), NewModel(), NewModel()};
    struct Step {
        const char* newName;  // set after adding, null: none
        std::vector<std::string> names;
    };
    const Step steps[] = {
        {"box", {"box"}},
        {nullptr, {"box", "[ 2 ]"}},
        {"cup", {"box", "[ 2 ]", "cup"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_TRUE(store.Add(models[i]));
        EXPECT_EQ(store.GetLastName(), "[ " + std::to_string(i + 1) + " ]");
        if (steps[i].newName)
            store.SetLastName(steps[i].newName);
        ASSERT_EQ(store.Count(), static_cast<int>(i + 1));
        for (int k = 0; k < store.Count(); ++k) {
            EXPECT_EQ(store.IdAt(k), k + 1);
            EXPECT_EQ(store.GetModel(k + 1), models[static_cast<size_t>(k)]);
            EXPECT_EQ(store.GetName(k + 1), steps[i].names[static_cast<size_t>(k)]) << "step " << i << " object " << k;
        }
        EXPECT_EQ(store.GetLastName(), steps[i].names.back());
    }
    EXPECT_EQ(store.GetModel(0), nullptr);
    EXPECT_EQ(store.GetModel(4), nullptr);
    EXPECT_EQ(store.GetName(7), "");
}

// The same handle twice would be freed twice when the store goes.
TEST_F(LearntModelStoreTest, RefusesANullOrAlreadyHeldModel)
{
    demo::LearntModelStore store;
    HModel model = NewModel();
    EXPECT_FALSE(store.Add(nullptr));
    EXPECT_TRUE(store.Add(model));
    EXPECT_FALSE(store.Add(model));
    EXPECT_EQ(store.Count(), 1);

    demo::CObjectLearntCallback callback;
    callback.store = &store;
    EXPECT_THROW(callback.Invoke(reinterpret_cast<intptr_t>(model)), int);
    HModel second = NewModel();
    callback.Invoke(reinterpret_cast<intptr_t>(second));
    EXPECT_EQ(store.GetModel(2), second);
}

// The recognition page puts the models into the engine while it is active
// and takes out as many as the engine holds when it is left; the first
// refusal ends either walk.
TEST_F(LearntModelStoreTest, ModelsGoIntoTheEngineUnderTheirIdsAndComeOutUpToTheFirstRefusal)
{
    demo::LearntModelStore store;
    ASSERT_TRUE(store.Add(LearntModel()));
    ASSERT_TRUE(store.Add(LearntModel()));
    ASSERT_EQ(store.AddModelsTo(engine), TX_OK);
    EXPECT_EQ(ModelsInEngine(), 2);
    EXPECT_LT(QVRecAddModel(engine, store.GetModel(2), 2), 0);  // id 2 is taken: they went in under their ids

    EXPECT_EQ(store.RemoveModelsFrom(engine, 1), TX_OK);
    EXPECT_EQ(ModelsInEngine(), 1);
    EXPECT_LT(store.RemoveModelsFrom(engine, 2), 0);  // id 1 is out already
    EXPECT_EQ(ModelsInEngine(), 1);                   // so id 2 was never tried

    // An unlearnt model is refused and the walk ends before the learnt one.
    demo::LearntModelStore unlearntFirst;
    ASSERT_TRUE(unlearntFirst.Add(NewModel()));
    ASSERT_TRUE(unlearntFirst.Add(LearntModel()));
    EXPECT_LT(unlearntFirst.AddModelsTo(engine), 0);
    EXPECT_EQ(ModelsInEngine(), 1);
    // Added models are locked: out of the engine before the stores free them.
    ASSERT_EQ(QVRecRemoveAllModels(engine), TX_OK);
}

TEST(ObjectName, IsTrimmedAtBothEndsAndBlankNamesComeOutEmpty)
{
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {" box ", "box"},
        {"box", "box"},
        {"\t red  cup \r\n", "red  cup"},
        {"   ", ""},
        {"", ""},
        {"\n\t", ""},
        {" \xC3\xA4pfel\xC2\xA0", "\xC3\xA4pfel\xC2\xA0"},  // no byte of a character is cut
    };
    for (const auto& c : cases)
        EXPECT_EQ(demo::TrimObjectName(c.typed), c.stored) << '"' << c.typed << '"';
}

}  // namespace
