// Shared helpers of the recognition, details and tracking tests: owners of
// engines, models and images, sample images read with OpenCV, and learning of
// whole images or polygons.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "QVEngine.hpp"
#include "tx_test/engines.h"
#include "tx_test/mat_images.h"
#include "tx_test/peer_homography.h"

namespace tx::test {

inline cv::Mat ReadGray(const std::string& name)
{
    return cv::imread(samplePath(name), cv::IMREAD_GRAYSCALE);
}

inline cv::Mat ReadColor(const std::string& name)
{
    return cv::imread(samplePath(name), cv::IMREAD_COLOR);
}

// Sets an integer parameter of the engine.
inline void setParameter(HEngine engine, int id, int value)
{
    EXPECT_EQ(QVEngineSetParameter(engine, id, &value), TX_OK);
}

// An added model is locked until its engine lets it go: the owner takes it
// (and the engine's other models) out of the engine before freeing it, so it
// must not outlive the engine.
struct ModelOwner {
    HEngine engine = nullptr;
    HModel h = nullptr;
    explicit ModelOwner(HEngine e) : engine(e) { EXPECT_EQ(QVModelCreate(engine, &h), TX_OK); }
    ~ModelOwner()
    {
        QVRecRemoveAllModels(engine);
        QVModelFree(h);
    }
    ModelOwner(const ModelOwner&) = delete;
    ModelOwner& operator=(const ModelOwner&) = delete;
};

struct ShapeOwner {
    HShape h = nullptr;
    ShapeOwner() { EXPECT_EQ(QVShapeCreate(&h), TX_OK); }
    explicit ShapeOwner(const std::vector<cv::Point2d>& points) : ShapeOwner()
    {
        for (const cv::Point2d& p : points) {
            const double xy[2] = {p.x, p.y};
            int valid = 0;
            EXPECT_EQ(QVShapeAddPoint(h, xy, &valid), TX_OK);
        }
    }
    ~ShapeOwner() { QVShapeFree(h); }
    ShapeOwner(const ShapeOwner&) = delete;
    ShapeOwner& operator=(const ShapeOwner&) = delete;
};

// Learns the whole image into the model.
inline void LearnWhole(HEngine engine, HModel model, const cv::Mat& image)
{
    tx::ImagePtr picture = toTxImage(image);
    int refId = -1;
    ASSERT_EQ(QVLrnAddImage(engine, model, picture.get(), &refId), TX_OK);
}

// Learns a polygon of the image into the model.
inline void LearnPolygon(HEngine engine, HModel model, const cv::Mat& image, const std::vector<cv::Point2d>& polygon)
{
    tx::ImagePtr picture = toTxImage(image);
    ShapeOwner shape(polygon);
    HShape shapes[1] = {shape.h};
    int refId = -1, status = -1;
    ASSERT_EQ(QVLrnAddImageRegions(engine, model, picture.get(), 1, nullptr, shapes, &refId, &status), TX_OK);
    ASSERT_EQ(status, 0);
}

inline std::vector<cv::Point2d> RectCorners(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The four corners of an image, as learning outlines the whole image.
inline std::vector<cv::Point2d> ImageCorners(const cv::Mat& image)
{
    return RectCorners(0, 0, image.cols - 1, image.rows - 1);
}

inline std::vector<cv::Point2d> ShapePoints(HShape shape)
{
    int count = 0;
    EXPECT_EQ(QVShapeGetPointCount(shape, &count), TX_OK);
    std::vector<double> xy(static_cast<size_t>(2 * count));
    if (count > 0) {
        EXPECT_EQ(QVShapeGetPoints(shape, xy.data()), TX_OK);
    }
    std::vector<cv::Point2d> points;
    for (int i = 0; i < count; ++i)
        points.emplace_back(xy[static_cast<size_t>(2 * i)], xy[static_cast<size_t>(2 * i + 1)]);
    return points;
}

inline std::vector<cv::Point2d> Mapped(const cv::Matx33d& h, const std::vector<cv::Point2d>& points)
{
    std::vector<cv::Point2d> out;
    for (const cv::Point2d& p : points) {
        const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
        out.emplace_back(q[0] / q[2], q[1] / q[2]);
    }
    return out;
}

struct CornerError {
    double mean = 0.0;
    double max = 0.0;
};

inline CornerError CornerDistances(const std::vector<cv::Point2d>& a, const std::vector<cv::Point2d>& b)
{
    CornerError e;
    if (a.size() != b.size() || a.empty()) {
        e.mean = e.max = INFINITY;
        return e;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = std::hypot(a[i].x - b[i].x, a[i].y - b[i].y);
        e.mean += d / static_cast<double>(a.size());
        e.max = std::max(e.max, d);
    }
    return e;
}

// The results of the last recognition.
inline std::vector<HRecognitionDetails> AllResults(HEngine engine)
{
    int count = 0;
    EXPECT_EQ(QVRecGetDetailsCount(engine, &count), TX_OK);
    std::vector<HRecognitionDetails> results(static_cast<size_t>(count));
    if (count > 0) {
        EXPECT_EQ(QVRecGetAllDetails(engine, results.data()), TX_OK);
    }
    return results;
}

inline cv::Matx33d ModelToImage(HRecognitionDetails details)
{
    double m[9] = {};
    EXPECT_EQ(QVRecDetailsGetInverseTransMat(details, m), TX_OK);
    return cv::Matx33d(m);
}

}  // namespace tx::test
