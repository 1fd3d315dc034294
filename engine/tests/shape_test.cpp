/*
 * Exercises the QVShape C API on polygons. It covers whole-polygon validity, the validity answer
 * each edit reports, centre and heading under rotation, scaling and translation, signed distance,
 * locking, null arguments, the binary blob and the minimum-area rectangle. ShapeOwner creates one
 * shape per scope and frees it at the end. Tests also reach into the shape's fields (points,
 * editable, heading) and methods (Save, Load, GetSize, RecomputeCenter). They use these to build
 * cases the API would refuse and to inspect state after a failed load.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "../src/shape/shape.h"
#include "QVEngine.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

struct ShapeOwner {
    HShape h = nullptr;
    ShapeOwner() { EXPECT_EQ(QVShapeCreate(&h), TX_OK); }
    // Clears the lock before freeing, because QVShapeFree ignores a locked shape, which would
    // otherwise stay allocated.
    ~ShapeOwner()
    {
        if (h) h->editable = 1;  // tests may have locked it
        QVShapeFree(h);
    }
    // Appends points; returns each append check's answer.
    std::vector<int> add(const Points& points)
    {
        std::vector<int> answers;
        for (auto [x, y] : points) {
            const double p[2] = {x, y};
            int valid = -1;
            EXPECT_EQ(QVShapeAddPoint(h, p, &valid), TX_OK);
            answers.push_back(valid);
        }
        return answers;
    }
    // Sets the points directly, bypassing the append check.
    void assign(const Points& points)
    {
        // Writes the points directly, so cases the append check would refuse can be built;
        // RecomputeCenter then brings the centre in line with them.
        h->points.clear();
        for (auto [x, y] : points) h->points.push_back({x, y});
        h->RecomputeCenter();
    }
    int valid() const
    {
        // Whole-polygon validity flag, or -1 if the call never wrote it.
        int v = -1;
        EXPECT_EQ(QVShapeIsValid(h, &v), TX_OK);
        return v;
    }
};

struct PolygonCase {
    const char* name;
    Points points;
    int valid;
};

TEST(ShapeValidity, TableOfPolygons)
{
    // Some traces. In "closing edge crosses", the edge (20,5)-(0,0) meets (10,0)-(10,10) at (10,
    // 2.5). The bow tie's diagonals meet at (5,5). The touching vertex (5,0) lies on the edge
    // (0,0)-(10,0). Three collinear points enclose no area.
    const PolygonCase cases[] = {
        {"empty", {}, 0},
        {"two points", {{0, 0}, {10, 0}}, 0},
        {"triangle", {{0, 0}, {10, 0}, {10, 10}}, 1},
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},
        {"concave arrow", {{0, 0}, {10, 5}, {0, 10}, {4, 5}}, 1},
        {"concave L", {{0, 0}, {20, 0}, {20, 5}, {5, 5}, {5, 20}, {0, 20}}, 1},
        {"closing edge crosses", {{0, 0}, {10, 0}, {10, 10}, {20, 5}}, 0},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 0},
        // Crossing edges away from the closing edge: only an all-pairs test sees it.
        {"self-crossing pentagon", {{0, 0}, {10, 0}, {10, 10}, {5, -5}, {0, 10}}, 0},
        {"pentagram", {{0, 10}, {6, -8}, {-10, 3}, {10, 3}, {-6, -8}}, 0},
        {"fold-back at first", {{0, 0}, {10, 0}, {10, 10}, {5, 0}}, 0},
        {"collinear degenerate", {{0, 0}, {5, 0}, {10, 0}}, 0},
        {"repeated vertex", {{0, 0}, {10, 0}, {10, 10}, {10, 0}, {0, 10}}, 0},
        {"touching vertex on edge", {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}, 0},
    };
    for (const PolygonCase& c : cases) {
        // A fresh shape per case, so no case inherits earlier points.
        ShapeOwner shape;
        shape.assign(c.points);
        EXPECT_EQ(shape.valid(), c.valid) << c.name;
    }
}

TEST(ShapeValidity, AppendChecks)
{
    {
        ShapeOwner shape;
        EXPECT_EQ(shape.add({{0, 0}, {10, 0}, {10, 10}}), (std::vector<int>{1, 1, 1}));
        EXPECT_EQ(shape.valid(), 1);
        // (0,10) is fine; (5,-5) would cross (0,0)-(10,0).
        EXPECT_EQ(shape.add({{0, 10}, {5, -5}}), (std::vector<int>{1, 0}));
        int count = 0;
        ASSERT_EQ(QVShapeGetPointCount(shape.h, &count), TX_OK);
        EXPECT_EQ(count, 4);  // a refused append changes nothing
    }
    {
        ShapeOwner shape;  // folds back along the first edge
        // (5,0) lies on the first edge, so the new edge (10,0)-(5,0) runs back along it.
        EXPECT_EQ(shape.add({{0, 0}, {10, 0}, {5, 0}}), (std::vector<int>{1, 1, 0}));
    }
    {
        ShapeOwner shape;  // a repeated point
        EXPECT_EQ(shape.add({{0, 0}, {10, 0}, {0, 0}}), (std::vector<int>{1, 1, 0}));
    }
    {
        ShapeOwner shape;  // every append passes, the closing edge does not
        EXPECT_EQ(shape.add({{0, 0}, {10, 0}, {10, 10}, {20, 5}}), (std::vector<int>{1, 1, 1, 1}));
        EXPECT_EQ(shape.valid(), 0);
    }
}

TEST(ShapeEditing, SetInsertRemoveApplyWhateverTheAnswer)
{
    ShapeOwner shape;
    shape.add({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    int valid = -1;
    const double inside[2] = {5, 5};  // a concave dent: still a simple polygon
    ASSERT_EQ(QVShapeSetPoint(shape.h, 2, inside, &valid), TX_OK);
    EXPECT_EQ(valid, 1);
    const double below[2] = {5, -5};  // edge (5,5)-(5,-5) would cross (0,0)-(10,0)
    ASSERT_EQ(QVShapeSetPoint(shape.h, 3, below, &valid), TX_OK);
    EXPECT_EQ(valid, 0);
    double p[2] = {};
    ASSERT_EQ(QVShapeGetPoint(shape.h, 3, p), TX_OK);
    EXPECT_EQ(p[0], 5);  // moved although reported invalid
    EXPECT_EQ(p[1], -5);
    EXPECT_EQ(shape.valid(), 0);
    const double back[2] = {0, 10};
    ASSERT_EQ(QVShapeSetPoint(shape.h, 3, back, &valid), TX_OK);
    EXPECT_EQ(valid, 1);

    ShapeOwner empty;
    const double any[2] = {1, 1};
    // Insertion needs an index below the count. Index 0 on an empty shape and index == count are
    // both out of range, so appending is left to QVShapeAddPoint.
    EXPECT_EQ(QVShapeInsertPoint(empty.h, 0, any, &valid), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    int count = 0;
    ASSERT_EQ(QVShapeGetPointCount(shape.h, &count), TX_OK);
    EXPECT_EQ(QVShapeInsertPoint(shape.h, count, any, &valid), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    ASSERT_EQ(QVShapeInsertPoint(shape.h, 0, any, &valid), TX_OK);
    ASSERT_EQ(QVShapeGetPointCount(shape.h, &count), TX_OK);
    EXPECT_EQ(count, 5);
    // Removing index 0 takes (1,1) out again, leaving the valid dented square.
    ASSERT_EQ(QVShapeRemovePoint(shape.h, 0, &valid), TX_OK);
    EXPECT_EQ(valid, 1);
    // The count is back to 4, so 4 is one past the last index.
    EXPECT_EQ(QVShapeRemovePoint(shape.h, 4, &valid), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(QVShapeGetPoint(shape.h, -1, p), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
}

TEST(ShapeEditing, InsertAndRemoveChecksSeeNewEdges)
{
    ShapeOwner shape;
    shape.add({{0, 0}, {10, 0}, {20, 0}, {20, 10}, {0, 10}});
    int valid = -1;
    // Inserting (15, 20) before (20,0) makes (10,0)-(15,20) cross (20,10)-(0,10).
    const double far[2] = {15, 20};
    ASSERT_EQ(QVShapeInsertPoint(shape.h, 2, far, &valid), TX_OK);
    EXPECT_EQ(valid, 0);
    // Back to the five-point rectangle. Its three collinear points along the bottom edge are
    // accepted, unlike the three-point collinear polygon.
    ASSERT_EQ(QVShapeRemovePoint(shape.h, 2, &valid), TX_OK);  // removing it again
    EXPECT_EQ(valid, 1);
}

TEST(ShapeGeometry, CenterHeadingRotateTranslateScale)
{
    ShapeOwner shape;
    double heading = 0;
    ASSERT_EQ(QVShapeGetHeading(shape.h, &heading), TX_OK);
    EXPECT_DOUBLE_EQ(heading, 3 * std::numbers::pi / 2);

    ASSERT_EQ(QVShapeRotate(shape.h, 1.0), TX_OK);  // no points: nothing changes
    ASSERT_EQ(QVShapeGetHeading(shape.h, &heading), TX_OK);
    EXPECT_DOUBLE_EQ(heading, 3 * std::numbers::pi / 2);

    // The centre is the mean of the four corners, (15, 15).
    shape.add({{10, 10}, {20, 10}, {20, 20}, {10, 20}});
    double center[2] = {};
    ASSERT_EQ(QVShapeGetCenter(shape.h, center), TX_OK);
    EXPECT_DOUBLE_EQ(center[0], 15);
    EXPECT_DOUBLE_EQ(center[1], 15);

    ASSERT_EQ(QVShapeSetHeading(shape.h, 0.0), TX_OK);
    // Headings stay in [0, 2*pi): 0 - 0.1 becomes 2*pi - 0.1.
    ASSERT_EQ(QVShapeRotate(shape.h, -0.1), TX_OK);
    ASSERT_EQ(QVShapeGetHeading(shape.h, &heading), TX_OK);
    EXPECT_DOUBLE_EQ(heading, 2 * std::numbers::pi - 0.1);
    ASSERT_EQ(QVShapeRotate(shape.h, 0.1), TX_OK);  // back: 2*pi wraps to 0
    ASSERT_EQ(QVShapeGetHeading(shape.h, &heading), TX_OK);
    EXPECT_NEAR(heading, 0.0, 1e-12);

    double p[2];
    // Rotation about the centre by 90 degrees: x' = 15 + (-5)cos - (-5)sin = 20 and y' = 15 +
    // (-5)sin + (-5)cos = 10.
    ASSERT_EQ(QVShapeRotate(shape.h, std::numbers::pi / 2), TX_OK);
    ASSERT_EQ(QVShapeGetPoint(shape.h, 0, p), TX_OK);  // (10,10) about (15,15) by 90 degrees
    EXPECT_NEAR(p[0], 20, 1e-9);
    EXPECT_NEAR(p[1], 10, 1e-9);
    ASSERT_EQ(QVShapeRotate(shape.h, -std::numbers::pi / 2), TX_OK);

    // Each coordinate is doubled: (10,10) becomes (20,20) and (20,20) becomes (40,40).
    ASSERT_EQ(QVShapeScale(shape.h, 2.0), TX_OK);
    std::vector<double> all(8);
    ASSERT_EQ(QVShapeGetPoints(shape.h, all.data()), TX_OK);
    const std::vector<double> scaled = {20, 20, 40, 20, 40, 40, 20, 40};
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(all[i], scaled[i], 1e-9);
    ASSERT_EQ(QVShapeGetCenter(shape.h, center), TX_OK);
    EXPECT_DOUBLE_EQ(center[0], 15);  // scaling leaves the centre

    const double shift[2] = {1, -2};
    // Translation moves the centre by the shift, to (15 + 1, 15 - 2).
    ASSERT_EQ(QVShapeTranslate(shape.h, shift), TX_OK);
    ASSERT_EQ(QVShapeGetCenter(shape.h, center), TX_OK);
    EXPECT_DOUBLE_EQ(center[0], 16);
    EXPECT_DOUBLE_EQ(center[1], 13);
}

TEST(ShapeGeometry, DistanceToPolygon)
{
    ShapeOwner shape;
    double d = 0;
    const double origin[2] = {5, 5};
    // With no points there is nothing to measure, so the call is refused.
    EXPECT_EQ(QVShapeGetDistance(shape.h, origin, 0, &d), TX_ERROR_INVALID_OPERATION);
    shape.add({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // Mode 0 gives only the side: 1 inside, and 0 on an edge, as (10,3) shows below.
    ASSERT_EQ(QVShapeGetDistance(shape.h, origin, 0, &d), TX_OK);
    EXPECT_EQ(d, 1);
    // Mode 1 gives the signed distance to the nearest edge; the centre is 5 from each side.
    ASSERT_EQ(QVShapeGetDistance(shape.h, origin, 1, &d), TX_OK);
    EXPECT_DOUBLE_EQ(d, 5);
    const double outside[2] = {13, 14};
    // (13,14) is nearest the corner (10,10), at sqrt(3^2 + 4^2) = 5, and the value is negative
    // because the point lies outside.
    ASSERT_EQ(QVShapeGetDistance(shape.h, outside, 1, &d), TX_OK);
    EXPECT_DOUBLE_EQ(d, -5);
    const double onEdge[2] = {10, 3};
    ASSERT_EQ(QVShapeGetDistance(shape.h, onEdge, 0, &d), TX_OK);
    EXPECT_EQ(d, 0);
}

TEST(ShapeLock, LockedShapesRefuseEveryChange)
{
    ShapeOwner shape;
    shape.add({{0, 0}, {10, 0}, {10, 10}});
    // Locked by writing the field directly.
    shape.h->editable = 0;
    int valid = 0, locked = 0;
    const double p[2] = {1, 2};
    ASSERT_EQ(QVShapeIsLocked(shape.h, &locked), TX_OK);
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(QVShapeSetHeading(shape.h, 1), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVShapeRotate(shape.h, 1), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVShapeTranslate(shape.h, p), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVShapeScale(shape.h, 2), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVShapeClear(shape.h), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVShapeAddPoint(shape.h, p, &valid), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVShapeSetPoint(shape.h, 0, p, &valid), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVShapeInsertPoint(shape.h, 0, p, &valid), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(QVShapeRemovePoint(shape.h, 0, &valid), TX_ERROR_INVALID_OPERATION);
    // The locked shape survives the free, as the point count below shows.
    QVShapeFree(shape.h);  // ignored for a locked shape
    int count = 0;
    ASSERT_EQ(QVShapeGetPointCount(shape.h, &count), TX_OK);
    EXPECT_EQ(count, 3);
    // A copy of a locked shape is editable.
    HShape copy = nullptr;
    // QVShapeCopy accepts a locked source and hands out an unlocked copy. No ShapeOwner holds the
    // copy, so it is freed by hand.
    ASSERT_EQ(QVShapeCopy(shape.h, &copy), TX_OK);
    ASSERT_EQ(QVShapeIsLocked(copy, &locked), TX_OK);
    EXPECT_EQ(locked, 0);
    QVShapeFree(copy);
}

TEST(ShapeArguments, NullPointersAreRefused)
{
    ShapeOwner shape;
    int i = 0;
    double d[2] = {};
    EXPECT_EQ(QVShapeCreate(nullptr), TX_ERROR_NULL_ARGUMENT);
    // Each call gets one null pointer and must refuse it; passing null to QVShapeFree below is
    // accepted.
    EXPECT_EQ(QVShapeCopy(nullptr, &shape.h), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVShapeCopy(shape.h, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVShapeIsValid(nullptr, &i), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVShapeIsValid(shape.h, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVShapeGetCenter(shape.h, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVShapeAddPoint(shape.h, nullptr, &i), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVShapeAddPoint(shape.h, d, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVShapeGetPoints(shape.h, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(QVShapeGetDistance(shape.h, nullptr, 0, d), TX_ERROR_NULL_ARGUMENT);
    QVShapeFree(nullptr);
}

TEST(ShapeBlob, RoundTripsAndRefusesBadSizes)
{
    ShapeOwner shape;
    shape.add({{1.5, 2.5}, {10, 0}, {10, 10}});
    ASSERT_EQ(QVShapeSetHeading(shape.h, 0.25), TX_OK);
    // Three points give an 80-byte blob.
    ASSERT_EQ(shape.h->GetSize(), 16u * 5);
    std::vector<uint8_t> blob(80);
    uint32_t size = 0;
    // Saving needs the whole 80 bytes, so one byte short is refused.
    EXPECT_EQ(shape.h->Save(blob.data(), 79, &size), TX_ERROR_INVALID_ARGUMENT);
    ASSERT_EQ(shape.h->Save(blob.data(), 80, &size), TX_OK);
    EXPECT_EQ(size, 80u);
    // The blob starts with its total size as a little-endian word, followed by the point count at
    // byte 4.
    EXPECT_EQ(blob[0], 80);
    EXPECT_EQ(blob[4], 3);

    ShapeOwner loaded;
    // Loading and saving again must reproduce every byte, including the heading 0.25 and the
    // non-integer first point.
    ASSERT_EQ(loaded.h->Load(blob.data(), 80, &size), TX_OK);
    std::vector<uint8_t> again(80);
    ASSERT_EQ(loaded.h->Save(again.data(), 80, &size), TX_OK);
    EXPECT_EQ(again, blob);

    struct BadCase {
        const char* name;
        uint32_t sizeWord, count, bufferSize;
        TxResultCode expected;
    };
    // Each case overwrites the size word and the count. The last uses a count near 2^28, for which
    // the byte total no longer fits in 32 bits.
    const BadCase bad[] = {
        {"short buffer", 80, 3, 7, TX_ERROR_INVALID_ARGUMENT},
        {"buffer below total", 80, 3, 79, TX_ERROR_INVALID_ARGUMENT},
        {"size word off by 16", 64, 3, 80, TX_ERROR_INVALID_FORMAT},
        {"count overflowing 32 bits", 32, 0x10000000u - 2, 80, TX_ERROR_INVALID_FORMAT},
    };
    for (const BadCase& c : bad) {
        std::vector<uint8_t> b = blob;
        // Writes both words least significant byte first, the layout the save above produced.
        for (int k = 0; k < 4; ++k) {
            b[k] = static_cast<uint8_t>(c.sizeWord >> (8 * k));
            b[4 + k] = static_cast<uint8_t>(c.count >> (8 * k));
        }
        EXPECT_EQ(loaded.h->Load(b.data(), c.bufferSize, &size), c.expected) << c.name;
        // Every failed load leaves the shape empty with the default heading, although this shape
        // held the three loaded points beforehand.
        EXPECT_TRUE(loaded.h->points.empty()) << c.name;
        EXPECT_DOUBLE_EQ(loaded.h->heading, 3 * std::numbers::pi / 2) << c.name;
    }
}

TEST(ShapeMinAreaRect, AngleFollowsTheEngineConvention)
{
    ShapeOwner shape;
    qv::MinAreaRect rect{};
    // An empty shape has no rectangle.
    EXPECT_EQ(qv::GetMinAreaRect(*shape.h, &rect), TX_ERROR_INVALID_OPERATION);
    // A 40 x 10 rectangle turned by 30 degrees about (50, 50).
    const double a = std::numbers::pi / 6;
    Points corners;
    for (auto [x, y] : Points{{-20, -5}, {20, -5}, {20, 5}, {-20, 5}})
        corners.push_back({50 + x * std::cos(a) - y * std::sin(a), 50 + x * std::sin(a) + y * std::cos(a)});
    shape.assign(corners);
    ASSERT_EQ(qv::GetMinAreaRect(*shape.h, &rect), TX_OK);
    EXPECT_NEAR(rect.centerX, 50, 1e-3);
    EXPECT_NEAR(rect.centerY, 50, 1e-3);
    // A 40 x 10 box has area 400, whichever side is called the width.
    EXPECT_NEAR(rect.width * rect.height, 400, 0.5);
    // The older box angle lies in [-90, 0): 360 - angle - 180 lands in (180, 270] degrees.
    EXPECT_GT(rect.angle, std::numbers::pi - 1e-6);
    EXPECT_LE(rect.angle, 1.5 * std::numbers::pi + 1e-6);
    // The long side of the box follows the 30 degree direction.
    const cv::RotatedRect legacy = qv::ToLegacyBoxConvention(cv::RotatedRect({0, 0}, {40, 10}, 30));
    EXPECT_FLOAT_EQ(legacy.angle, -60);
    EXPECT_FLOAT_EQ(legacy.size.width, 10);
    const cv::RotatedRect right = qv::ToLegacyBoxConvention(cv::RotatedRect({0, 0}, {40, 10}, 90));
    EXPECT_FLOAT_EQ(right.angle, -90);
    EXPECT_FLOAT_EQ(right.size.width, 40);
}

}  // namespace
