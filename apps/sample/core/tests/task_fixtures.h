// Shared by the learning and recognition task tests: sample frames loaded the
// way the program loads them, outlines, and questions about models.
#pragma once

#include "sample_fixtures.h"

#include <memory>
#include <vector>

#include "ImageLoader.h"
#include "QVEngine.hpp"
#include "Selections.h"

namespace sampletest {

// A sample picture through the program's own image-file source.
inline tx::ImagePtr LoadSample(const std::string& name)
{
    wxArrayString files;
    files.push_back(DataPath(name).string());
    ImageFileLoader loader(files);
    return tx::ImagePtr(loader.LoadFrame(0));
}

// An EngineTest with box.png and box_in_scene.png loaded as the program loads
// them; skipped without the samples.
class BoxSceneTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!fs::exists(DataPath("box.png")) || !fs::exists(DataPath("box_in_scene.png")))
            GTEST_SKIP() << "opencv-doc samples missing";
        box = LoadSample("box.png");
        scene = LoadSample("box_in_scene.png");
        ASSERT_TRUE(box && scene);
    }

    tx::ImagePtr box;
    tx::ImagePtr scene;
};

// The box of box.png (324 x 223) fills the picture: its outline is the
// picture's border.
inline std::vector<SelectionPoint> BoxOutline()
{
    return {{0, 0}, {323, 0}, {323, 222}, {0, 222}};
}

inline std::vector<SelectionPoint> Rect(int x0, int y0, int x1, int y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Appends a drawn outline, as the shape tool does, and makes it active.
inline ObjectSelection* Draw(ImageSelections* selections, const std::vector<SelectionPoint>& points)
{
    HShape shape = ObjectSelection::CreateShapeFromPoints(points);
    EXPECT_NE(shape, nullptr);
    ObjectSelection* selection = selections->Append(std::make_unique<ObjectSelection>(shape));
    selections->active = selection;
    return selection;
}

inline std::vector<uint8_t> ModelBlob(HModel model)
{
    unsigned size = 0;
    EXPECT_EQ(QVModelGetSize(model, &size), TX_OK);
    std::vector<uint8_t> blob(size);
    EXPECT_EQ(QVModelSaveToMemory(model, blob.data(), size), TX_OK);
    return blob;
}

inline tx::ModelPtr ModelFromBlob(const void* data, size_t size)
{
    HModel model = nullptr;
    EXPECT_EQ(QVModelCreate(g_hEngine, &model), TX_OK);
    EXPECT_EQ(QVModelLoadFromMemory(model, data, static_cast<unsigned>(size)), TX_OK);
    return tx::ModelPtr(model);
}

// Whether the model holds an item with refId; the model itself is left alone.
inline bool HasItem(HModel model, int refId)
{
    const std::vector<uint8_t> blob = ModelBlob(model);
    tx::ModelPtr copy = ModelFromBlob(blob.data(), blob.size());
    return QVModelRemoveRef(g_hEngine, copy.get(), refId) == TX_OK;
}

inline bool IsEmpty(HModel model)
{
    int empty = -1;
    EXPECT_EQ(QVModelIsEmpty(model, &empty), TX_OK);
    return empty != 0;
}

inline int EngineModelCount()
{
    int count = -1;
    EXPECT_EQ(QVRecGetModelCount(g_hEngine, &count), TX_OK);
    return count;
}

}  // namespace sampletest
