/*
 * Exercises the model interface of the engine end to end. It covers creating and freeing models,
 * learning whole images and regions given by masks or polygons, and handing out reference ids. It
 * also covers locking, saving a model to a blob and loading it back, refusing truncated, oversized
 * or bit-flipped blobs, filling polygons into masks, and generalization that prunes redundant
 * views. ModelOwner and ShapeOwner free their handles at scope end. ModelOwner first unlocks its
 * model, because a locked model ignores freeing. Tests on the box fixture load a sample image once
 * per test and create a fresh engine. Each test is skipped when the sample images are not
 * installed.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../src/model/masks.h"
#include "../src/model/model.h"
#include "QVEngine.h"
#include "tx_test/engines.h"
#include "TxBytes.hpp"
#include "tx_test/mat_images.h"

namespace {

using tx::ImagePtr;

// Owns a model handle for one scope, created on the given engine.
struct ModelOwner {
    HModel h = nullptr;
    explicit ModelOwner(HEngine engine) { EXPECT_EQ(QVModelCreate(engine, &h), TX_OK); }
    ~ModelOwner()
    {
        // A locked model ignores QVModelFree, so the handle is made editable again before freeing.
        // Otherwise a test that locks it would leak the model.
        if (h) h->editable = 1;
        QVModelFree(h);
    }
};

// Owns a shape made from the given vertices.
struct ShapeOwner {
    HShape h = nullptr;
    explicit ShapeOwner(std::vector<std::pair<double, double>> points)
    {
        EXPECT_EQ(QVShapeCreate(&h), TX_OK);
        for (auto [x, y] : points) h->points.push_back({x, y});
        // The points are appended straight into the shape, so its centre is recomputed from them
        // afterwards.
        h->RecomputeCenter();
    }
    ~ShapeOwner() { QVShapeFree(h); }
};

// Asks for the blob size first, then saves into a buffer of exactly that size.
std::vector<uint8_t> blobOf(HModel model)
{
    unsigned size = 0;
    EXPECT_EQ(QVModelGetSize(model, &size), TX_OK);
    std::vector<uint8_t> blob(size);
    EXPECT_EQ(QVModelSaveToMemory(model, blob.data(), size), TX_OK);
    return blob;
}

int itemCount(HModel model) { return static_cast<int>(model->items.size()); }

// Skips the whole test when box.png is missing, rather than failing.
class ModelOnBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tx::test::haveSample("box.png"))
            GTEST_SKIP() << "opencv-doc sample images are not installed";
        image = tx::test::loadSampleImage("box.png");
        ASSERT_TRUE(image);
    }
    const tx::EnginePtr engine = tx::test::newEngine();
    tx::ImagePtr image;
};

TEST(Model, NewModelIsEmptyAndItsBlobHoldsOnlyTheMemory)
{
    const tx::EnginePtr engine = tx::test::newEngine();
    ModelOwner model(engine.get());
    int empty = 0, locked = 1;
    ASSERT_EQ(QVModelIsEmpty(model.h, &empty), TX_OK);
    EXPECT_EQ(empty, 1);
    ASSERT_EQ(QVModelIsLocked(model.h, &locked), TX_OK);
    EXPECT_EQ(locked, 0);
    unsigned size = 0;
    ASSERT_EQ(QVModelGetSize(model.h, &size), TX_OK);
    // An empty model's blob is 12 bytes followed by the memory part: a 4-byte word plus the
    // memory's own size. PartsPassingTheTotalAreMalformed and BlobRoundTripsByteForByte measure
    // the memory part the same way.
    EXPECT_EQ(size, 12u + 4u + static_cast<unsigned>(model.h->memory->GetSize()));
    HModel none = nullptr;
    // Either null argument is refused with the same code.
    EXPECT_EQ(QVModelCreate(nullptr, &none), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVModelCreate(engine.get(), nullptr), TX_ERROR_NULL_ARGUMENT);
    // Freeing a null handle must simply return.
    QVModelFree(nullptr);
}

TEST_F(ModelOnBox, LearnsRegionsGivenEveryWay)
{
    ModelOwner model(engine.get());
    cv::Mat rgb = tx::test::matView(image.get());
    const int w = rgb.cols, h = rgb.rows;

    cv::Mat maskMat = cv::Mat::zeros(h, w, CV_8UC1);
    cv::rectangle(maskMat, cv::Rect(w / 4, h / 4, w / 2, h / 2), cv::Scalar(255), cv::FILLED);
    tx::ImagePtr mask = tx::test::toTxImage(maskMat);
    tx::ImagePtr emptyMask = tx::test::toTxImage(cv::Mat::zeros(h, w, CV_8UC1));
    ShapeOwner polygon({{10, 10}, {w - 10.0, 10}, {w - 10.0, h - 10.0}, {10, h - 10.0}});
    ShapeOwner crossing({{10, 10}, {w - 10.0, h - 10.0}, {w - 10.0, 10}, {10, h - 10.0}});

    // Five regions in one call: the whole image (neither mask nor shape), a rectangle polygon, a
    // filled mask, an all-zero mask, and a polygon whose edges cross.
    TxImage* masks[] = {nullptr, nullptr, mask.get(), emptyMask.get(), nullptr};
    HShape shapes[] = {nullptr, polygon.h, nullptr, nullptr, crossing.h};
    int refIds[5] = {-1, -1, -1, -1, -1}, statuses[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(QVLrnAddImageRegions(engine.get(), model.h, image.get(), 5, masks, shapes, refIds, statuses), TX_OK);
    // Learnt regions report status 0. The empty mask reports 1 and the crossing polygon 2.
    EXPECT_EQ(std::vector<int>(statuses, statuses + 5), (std::vector<int>{0, 0, 0, 1, 2}));
    // Only learnt regions take ids, in order 0, 1, 2. The two refused ones report 0, which is why
    // exactly three items exist.
    EXPECT_EQ(std::vector<int>(refIds, refIds + 5), (std::vector<int>{0, 1, 2, 0, 0}));
    ASSERT_EQ(itemCount(model.h), 3);
    for (const auto& item : model.h->items) {
        ASSERT_TRUE(item->sift);
        int usable = 0;
        EXPECT_EQ(item->sift->IsUsable(&usable), 0);
        EXPECT_EQ(usable, 1);
        EXPECT_FALSE(item->texture);  // LowProfile learns no texture
    }
    // Whole image: the four corners; polygon: a copy; mask: its convex outline.
    EXPECT_EQ(model.h->items[0]->outline.points.size(), 4u);
    // The whole-image outline ends at w - 1: corners use inclusive pixel coordinates.
    EXPECT_EQ(model.h->items[0]->outline.points[2].x, w - 1.0);
    EXPECT_EQ(model.h->items[1]->outline.points[0].x, 10.0);
    // The mask's outline must stay within the filled rectangle [w/4, w/4 + w/2], allowing one
    // pixel to its left.
    for (const qv::PointD& p : model.h->items[2]->outline.points) {
        EXPECT_GE(p.x, w / 4 - 1);
        EXPECT_LE(p.x, w / 4 + w / 2);
    }
    // The masked region's keypoints lie inside the mask.
    const auto& masked = *model.h->items[2]->sift;
    for (int k = 0; k < masked.KeypointCount(); ++k) {
        float x, y, o, s;
        ASSERT_EQ(masked.GetKeypoint(k, &x, &y, &o, &s), 0);
        // Each keypoint is rounded to its nearest pixel (add 0.5, then truncate), and that pixel
        // must be set in the mask.
        EXPECT_EQ(maskMat.at<uint8_t>(static_cast<int>(y + 0.5f), static_cast<int>(x + 0.5f)), 255);
    }
}

TEST_F(ModelOnBox, HighProfileExAlsoLearnsTexture)
{
    // The learning mode is set on the engine before the model is created and before anything is
    // learnt.
    const int32_t mode = qvlmHighProfileEx;
    ASSERT_EQ(QVEngineSetParameter(engine.get(), QV_LRN_MODE, &mode), TX_OK);
    ModelOwner model(engine.get());
    int refId = -1;
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    EXPECT_EQ(refId, 0);
    ASSERT_EQ(itemCount(model.h), 1);
    EXPECT_TRUE(model.h->items[0]->texture);
}

TEST_F(ModelOnBox, BadMasksAreRefused)
{
    ModelOwner model(engine.get());
    int refId = 0, status = 0;
    // A colour image used as a mask is refused by format.
    TxImage* rgbMask[] = {image.get()};
    EXPECT_EQ(QVLrnAddImageRegions(engine.get(), model.h, image.get(), 1, rgbMask, nullptr, &refId, &status),
              TX_ERROR_INVALID_FORMAT);
    // A 10 x 10 mask that does not match the image size is refused as a bad argument. Neither
    // refusal adds an item.
    tx::ImagePtr small = tx::test::toTxImage(cv::Mat(10, 10, CV_8UC1, cv::Scalar(255)));
    TxImage* smallMask[] = {small.get()};
    EXPECT_EQ(QVLrnAddImageRegions(engine.get(), model.h, image.get(), 1, smallMask, nullptr, &refId, &status),
              TX_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(itemCount(model.h), 0);
    // Nothing to learn is fine.
    EXPECT_EQ(QVLrnAddImageRegions(engine.get(), model.h, image.get(), 0, nullptr, nullptr, &refId, &status), TX_OK);
    // A null image is refused even though the region arrays may be null.
    EXPECT_EQ(QVLrnAddImageRegions(engine.get(), model.h, nullptr, 1, nullptr, nullptr, &refId, &status),
              TX_ERROR_NULL_ARGUMENT);
}

TEST_F(ModelOnBox, ReferenceIdsAreNeverReused)
{
    ModelOwner model(engine.get());
    int refId = -1;
    // Ids are handed out from 0 in the order images are learnt.
    for (int expected : {0, 1, 2}) {
        ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
        EXPECT_EQ(refId, expected);
    }
    // Removing an id twice fails the second time, because it is already gone.
    ASSERT_EQ(QVModelRemoveRef(engine.get(), model.h, 1), TX_OK);
    EXPECT_EQ(QVModelRemoveRef(engine.get(), model.h, 1), TX_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    // The next id continues from 3 rather than filling the gap left by 1.
    EXPECT_EQ(refId, 3);
    // Clearing resets the id counter, so learning restarts at 0.
    ASSERT_EQ(QVModelClear(model.h), TX_OK);
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    EXPECT_EQ(refId, 0);
}

TEST_F(ModelOnBox, LockedModelsRefuseEveryChange)
{
    ModelOwner model(engine.get());
    int refId = 0;
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    const std::vector<uint8_t> blob = blobOf(model.h);
    // Locking is done directly through the field. Every call below that changes the model must
    // then refuse.
    model.h->editable = 0;
    EXPECT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVModelClear(model.h), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVModelRemoveRef(engine.get(), model.h, 0), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVModelGeneralize(engine.get(), model.h, 0.0), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVModelLoadFromMemory(model.h, blob.data(), static_cast<unsigned>(blob.size())),
              TX_ERROR_INVALID_OPERATION);
    QVModelFree(model.h);  // ignored while locked
    EXPECT_EQ(blobOf(model.h), blob);  // reading still works
}

TEST_F(ModelOnBox, BlobRoundTripsByteForByte)
{
    const int32_t mode = qvlmHighProfileEx;
    ASSERT_EQ(QVEngineSetParameter(engine.get(), QV_LRN_MODE, &mode), TX_OK);
    ModelOwner model(engine.get());
    ShapeOwner polygon({{20, 20}, {200, 30}, {150, 200}});
    // Region 0 is the whole image (id 0) and region 1 a triangle (id 1).
    HShape shapes[] = {nullptr, polygon.h};
    int refIds[2], statuses[2];
    ASSERT_EQ(QVLrnAddImageRegions(engine.get(), model.h, image.get(), 2, nullptr, shapes, refIds, statuses), TX_OK);
    // Removing id 0 leaves a single item, whose id is 1.
    ASSERT_EQ(QVModelRemoveRef(engine.get(), model.h, 0), TX_OK);
    // Five distinct values, so their stored order can be read back from the blob.
    model.h->items[0]->patchValues = {1.5, 2.5, 3.5, 4.5, 5.5};
    const std::vector<uint8_t> blob = blobOf(model.h);
    // The fifth patch value is stored first: it leads the last 40 bytes of the item.
    const size_t memoryPart = 4 + static_cast<size_t>(model.h->memory->GetSize());
    // The item's last 40 bytes are five 8-byte values, and they sit just before the memory part at
    // the blob's end. The value at 1.5 follows 8 bytes after the 5.5.
    EXPECT_EQ(tx::readF64(blob.data() + blob.size() - memoryPart - 40), 5.5);
    EXPECT_EQ(tx::readF64(blob.data() + blob.size() - memoryPart - 32), 1.5);

    ModelOwner loaded(engine.get());
    ASSERT_EQ(QVModelLoadFromMemory(loaded.h, blob.data(), static_cast<unsigned>(blob.size())), TX_OK);
    // Saving the loaded model reproduces the original blob byte for byte.
    EXPECT_EQ(blobOf(loaded.h), blob);
    ASSERT_EQ(itemCount(loaded.h), 1);
    EXPECT_EQ(loaded.h->items[0]->refId, 1);
    // The stored next id (2) is restored, not recomputed from the items.
    EXPECT_EQ(loaded.h->nextRefId, 2);
    EXPECT_EQ(loaded.h->items[0]->patchValues[4], 5.5);
    int refId = -1;
    ASSERT_EQ(QVLrnAddImage(engine.get(), loaded.h, image.get(), &refId), TX_OK);
    EXPECT_EQ(refId, 2);  // ids go on from the stored next id
}

TEST_F(ModelOnBox, DamagedBlobsGiveCodesAndLeaveAnEmptyModel)
{
    ModelOwner model(engine.get());
    int refId = 0;
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    const std::vector<uint8_t> blob = blobOf(model.h);
    ModelOwner target(engine.get());

    // One byte short: end of stream.
    EXPECT_EQ(QVModelLoadFromMemory(target.h, blob.data(), static_cast<unsigned>(blob.size() - 1)),
              TX_ERROR_END_OF_STREAM);
    // A failed load leaves no items behind.
    EXPECT_EQ(itemCount(target.h), 0);

    // Every prefix, with its own total, fails cleanly.
    for (size_t length = 0; length < blob.size(); length += (length < 64 ? 1 : 97)) {
        // Lengths step by one up to 64 and then by 97, so the sizes tried are 0 to 63, then 64,
        // 161, 258 and so on.
        std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(length));
        // The cut length is written into bytes 0 to 3, lowest byte first. The stored total then
        // agrees with the buffer, so the load has to fail on the contents rather than on a
        // mismatched size word.
        if (length >= 4) {
            const uint32_t total = static_cast<uint32_t>(length);
            for (int k = 0; k < 4; ++k) cut[k] = static_cast<uint8_t>(total >> (8 * k));
        }
        // For length 0 the empty vector may have no storage, so the original blob's pointer is
        // passed with length 0 instead.
        EXPECT_LT(QVModelLoadFromMemory(target.h, cut.empty() ? blob.data() : cut.data(),
                                        static_cast<unsigned>(length)),
                  0)
            << length;
        EXPECT_EQ(itemCount(target.h), 0);
        EXPECT_EQ(target.h->nextRefId, 0);
    }

    // A huge item count is refused before anything is made for it.
    std::vector<uint8_t> huge = blob;
    // Bytes 4 to 7, lowest first, become 0x7FFFFFFF (2147483647) as the item count.
    huge[4] = huge[5] = huge[6] = 0xFF;
    huge[7] = 0x7F;
    EXPECT_EQ(QVModelLoadFromMemory(target.h, huge.data(), static_cast<unsigned>(huge.size())),
              TX_ERROR_INVALID_FORMAT);

    // Seeded bit flips: a code or a model, never a crash.
    std::mt19937 random(1234);
    // Each trial flips one seeded bit at a random position of a fresh copy. A successful load is
    // accepted, but any error code must leave the model with no items.
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<uint8_t> flipped = blob;
        const size_t at = random() % flipped.size();
        flipped[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        const TxResultCode result =
            QVModelLoadFromMemory(target.h, flipped.data(), static_cast<unsigned>(flipped.size()));
        if (result < 0) {
            EXPECT_EQ(itemCount(target.h), 0);
        }
    }
}

// Sizes that pass the blob's own total are malformed (-13) even when the
// buffer holds more bytes behind the blob; only the buffer's end is -15.
TEST_F(ModelOnBox, PartsPassingTheTotalAreMalformed)
{
    ModelOwner model(engine.get());
    int refId = 0;
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    const std::vector<uint8_t> blob = blobOf(model.h);
    // The blob's total sits in its first 4 bytes, and the first item's size word at offset 12.
    const uint32_t total = tx::readU32(blob.data());
    const uint32_t itemSize = tx::readU32(blob.data() + 12);
    struct Case {
        const char* name;
        size_t spare;           // bytes behind the blob in the buffer
        uint32_t storedTotal;   // the blob's size word
        uint32_t storedItem;    // the first item's size word
        TxResultCode expected;
    };
    // "item passes the total" and "item passes the buffer" both give the item a size word beyond
    // what remains. With 64 spare bytes the total is what is exceeded, giving a format error. With
    // no spare bytes the buffer's end is reached first, giving end of stream.
    const Case cases[] = {
        {"item passes the total", 64, total, total - 4, TX_ERROR_INVALID_FORMAT},
        {"item passes the buffer", 0, total, total, TX_ERROR_END_OF_STREAM},
        {"memory passes the total", 64, total - 4, itemSize, TX_ERROR_INVALID_FORMAT},
        {"memory ends before the total", 64, total + 4, itemSize, TX_ERROR_INVALID_FORMAT},
        {"template runs past its item", 64, total, itemSize - 200, TX_ERROR_INVALID_FORMAT},
        {"outline runs past its item", 64, total, itemSize - 41, TX_ERROR_INVALID_FORMAT},
        {"intact, with spare bytes", 64, total, itemSize, TX_OK},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer = blob;
        // Spare bytes are appended as zeros behind the blob.
        buffer.resize(blob.size() + c.spare, 0);
        // The size words are overwritten after copying, so each case changes only these two
        // fields.
        tx::writeU32(buffer.data(), c.storedTotal);
        tx::writeU32(buffer.data() + 12, c.storedItem);
        ModelOwner target(engine.get());
        EXPECT_EQ(QVModelLoadFromMemory(target.h, buffer.data(), static_cast<unsigned>(buffer.size())), c.expected)
            << c.name;
        // A successful load yields the single learnt item. Every failure leaves none.
        EXPECT_EQ(itemCount(target.h), c.expected == TX_OK ? 1 : 0) << c.name;
    }
}

// Filling a polygon into a mask: the same pixels as OpenCV's filling of the
// rounded vertices, also for vertices outside the image; far-away vertices are
// cut off first and cost no time.
TEST(ShapeToMask, FillsThePixelsOfTheRoundedPolygon)
{
    // An 80 x 60 image, so a mask covering everything has 4800 pixels set.
    const cv::Mat gray = cv::Mat::zeros(60, 80, CV_8UC1);
    tx::ImagePtr image = tx::test::toTxImage(gray);
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        int expectedOn;  // -1: compare with OpenCV's filling of the rounded vertices
    };
    // "huge" covers the whole image, and "far off the image" none of it. The other cases are
    // compared pixel by pixel with OpenCV's own filling.
    const Case cases[] = {
        {"inside", {{10.4, 10.6}, {50.5, 12}, {40, 45.5}}, -1},
        {"partly outside", {{-30, -20}, {70, 5}, {95, 70}, {5, 50}}, -1},
        {"beyond the margin", {{-2e5, 10}, {40, 20}, {2e5, 30}, {40, 55}}, -1},
        {"huge", {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}}, 80 * 60},
        {"far off the image", {{1e9, 1e9}, {2e9, 1e9}, {2e9, 2e9}}, 0},
    };
    for (const Case& c : cases) {
        HShape shape = nullptr;
        ASSERT_EQ(QVShapeCreate(&shape), TX_OK);
        for (auto [x, y] : c.points) shape->points.push_back({x, y});
        TxImage* raw = nullptr;
        ASSERT_EQ(qv::ShapeToMask(image.get(), shape, &raw), TX_OK) << c.name;
        // The returned mask is handed to an owning pointer, which frees it.
        tx::ImagePtr mask(raw);
        const cv::Mat filled = tx::test::matView(mask.get());
        if (c.expectedOn >= 0) {
            EXPECT_EQ(cv::countNonZero(filled), c.expectedOn) << c.name;
        } else {
            std::vector<cv::Point> rounded;
            // Vertices are rounded with the same roundToPixel as the code under test, then filled
            // with 8-connected edges.
            for (auto [x, y] : c.points) rounded.emplace_back(qv::roundToPixel(x), qv::roundToPixel(y));
            cv::Mat expected = cv::Mat::zeros(gray.size(), CV_8UC1);
            cv::fillPoly(expected, std::vector<std::vector<cv::Point>>{rounded}, cv::Scalar(255), cv::LINE_8);
            // Comparing the two images leaves 255 wherever they differ, so the count must be zero.
            EXPECT_EQ(cv::countNonZero(filled != expected), 0) << c.name;
        }
        QVShapeFree(shape);
    }
}

// A region whose polygon reaches far beyond any pixel range is learnt over
// the part of it that lies in the image.
TEST_F(ModelOnBox, HugeShapeCoordinatesCoverTheImage)
{
    ModelOwner model(engine.get());
    // Both extents are learnt into the same model, so back() is the item just added.
    for (double far : {1e12, 1e300}) {
        ShapeOwner huge({{-far, -far}, {far, -far}, {far, far}, {-far, far}});
        HShape shapes[] = {huge.h};
        int refId = -1, status = -1;
        ASSERT_EQ(QVLrnAddImageRegions(engine.get(), model.h, image.get(), 1, nullptr, shapes, &refId, &status), TX_OK)
            << far;
        EXPECT_EQ(status, QV_REGION_LEARNT) << far;
        ASSERT_FALSE(model.h->items.empty());
        EXPECT_TRUE(model.h->items.back()->sift) << far;
    }
}

TEST_F(ModelOnBox, GeneralizationKeepsTheLaterOfTwoEqualViews)
{
    ModelOwner model(engine.get());
    int refId = 0;
    // Two learnt copies of the same image, with ids 0 and 1.
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    // A region too small for more than a few keypoints.
    ShapeOwner tiny({{0, 0}, {6, 0}, {6, 6}, {0, 6}});
    HShape shapes[] = {tiny.h};
    int status = 0;
    // The tiny 6 x 6 region takes id 2.
    ASSERT_EQ(QVLrnAddImageRegions(engine.get(), model.h, image.get(), 1, nullptr, shapes, &refId, &status), TX_OK);
    // Threshold 0 here prunes both the duplicate view and the tiny region.
    ASSERT_EQ(QVModelGeneralize(engine.get(), model.h, 0.0), TX_OK);
    ASSERT_EQ(itemCount(model.h), 1);
    // Of the two equal views, the later one (id 1) is the one kept.
    EXPECT_EQ(model.h->items[0]->refId, 1);
}

// A given threshold above every score keeps every usable region, however large.
TEST_F(ModelOnBox, GeneralizationWithAHugeThresholdKeepsUsableViews)
{
    // Each threshold gets a fresh model holding two identical views. Both must survive even at
    // 1e300.
    for (double threshold : {1e7, 1e19, 1e300}) {
        ModelOwner model(engine.get());
        int refId = 0;
        ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
        ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
        ASSERT_EQ(QVModelGeneralize(engine.get(), model.h, threshold), TX_OK) << threshold;
        EXPECT_EQ(itemCount(model.h), 2) << threshold;
    }
}

TEST_F(ModelOnBox, GeneralizationKeepsDistinctViews)
{
    ModelOwner model(engine.get());
    int refId = 0;
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, image.get(), &refId), TX_OK);
    // A different object: the scene image with other things in it.
    tx::ImagePtr other = tx::test::loadSampleImage("graf1.png");
    ASSERT_TRUE(other);
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, other.get(), &refId), TX_OK);
    // A rotated view of the box matches the first view strongly.
    cv::Mat rotated;
    // The box turned a quarter turn becomes the third view, with id 2.
    cv::rotate(tx::test::matView(image.get()), rotated, cv::ROTATE_90_CLOCKWISE);
    tx::ImagePtr turned = tx::test::toTxImage(rotated, true);
    ASSERT_EQ(QVLrnAddImage(engine.get(), model.h, turned.get(), &refId), TX_OK);
    ASSERT_EQ(QVModelGeneralize(engine.get(), model.h, 0.0), TX_OK);
    std::vector<int> kept;
    for (const auto& item : model.h->items) kept.push_back(item->refId);
    // Only the first box view (id 0) is removed. The other object and the turned box stay.
    EXPECT_EQ(kept, (std::vector<int>{1, 2}));  // the first box view gave way to the turned one
}

}  // namespace
