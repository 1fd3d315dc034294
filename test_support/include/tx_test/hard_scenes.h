// Hard views of learnt objects, made from the sample pictures with a fixed
// seed: a crop of about 200 x 200 pixels of one picture is warped onto
// another picture (rotation, scale 0.4 to 2.0, a tilt of up to 50 degrees),
// then blurred, gamma-changed, partly covered and JPEG-compressed. Scenes
// without the object hold a warped crop of a picture that was not learnt.
// Also the reference pipeline these scenes are judged against: OpenCV's SIFT
// with its defaults, brute-force matching with the 0.75 ratio test and a
// RANSAC homography (3 pixels) with at least 10 inliers.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "tx_test/samples.h"

namespace tx::test {

// How a scene was made; the truth maps crop pixels into the scene.
struct HardScene {
    int index = 0;
    bool positive = true;
    std::string objectPicture, backgroundPicture;
    cv::Mat object;  // the picture region to learn (BGR)
    cv::Mat scene;   // the picture to search (BGR, after JPEG)
    cv::Matx33d truth = cv::Matx33d::eye();
    double rotationDegrees = 0.0, scale = 1.0, tiltDegrees = 0.0, blurSigma = 0.0, gamma = 1.0;
    bool occluded = false;
    int jpegQuality = 95;
};

// The object's corners carried into the scene by a model -> scene matrix.
inline std::array<cv::Point2d, 4> cornersOf(const cv::Size& object, const cv::Matx33d& toScene)
{
    const double w = object.width, h = object.height;
    const cv::Point2d corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::array<cv::Point2d, 4> mapped{};
    for (int i = 0; i < 4; ++i) {
        const cv::Vec3d p = toScene * cv::Vec3d(corners[i].x, corners[i].y, 1.0);
        mapped[static_cast<size_t>(i)] = {p[0] / p[2], p[1] / p[2]};
    }
    return mapped;
}

// Mean distance of the object's corners under two model -> scene matrices.
inline double meanCornerError(const cv::Size& object, const cv::Matx33d& found, const cv::Matx33d& truth)
{
    const auto a = cornersOf(object, found), b = cornersOf(object, truth);
    double sum = 0.0;
    for (size_t i = 0; i < 4; ++i)
        sum += std::hypot(a[i].x - b[i].x, a[i].y - b[i].y);
    const double mean = sum / 4.0;
    return std::isfinite(mean) ? mean : 1e9;
}

// The least-squares similarity (rotation, one scale, translation) carrying
// points onto others: what a similarity result can at best show of an object
// seen at a slant.
inline cv::Matx33d leastSquaresSimilarity(const std::vector<cv::Point2d>& from, const std::vector<cv::Point2d>& to)
{
    cv::Point2d mf, mt;
    for (size_t i = 0; i < from.size(); ++i) {
        mf += from[i] / static_cast<double>(from.size());
        mt += to[i] / static_cast<double>(from.size());
    }
    double dot = 0, cross = 0, norm = 0;
    for (size_t i = 0; i < from.size(); ++i) {
        const cv::Point2d f = from[i] - mf, t = to[i] - mt;
        dot += f.x * t.x + f.y * t.y;
        cross += f.x * t.y - f.y * t.x;
        norm += f.x * f.x + f.y * f.y;
    }
    const double a = dot / norm, b = cross / norm;
    return {a, -b, mt.x - (a * mf.x - b * mf.y), b, a, mt.y - (b * mf.x + a * mf.y), 0, 0, 1};
}

// The least-squares similarity of the object's corners onto their true places.
inline cv::Matx33d truthSimilarity(const cv::Size& object, const cv::Matx33d& truth)
{
    const auto from = cornersOf(object, cv::Matx33d::eye()), to = cornersOf(object, truth);
    return leastSquaresSimilarity({from.begin(), from.end()}, {to.begin(), to.end()});
}

namespace hard_scenes_detail {

// Uniform values from the generator's raw output, so that the scenes are the
// same with every standard library.
class Draw {
public:
    explicit Draw(uint32_t seed) : engine_(seed) {}
    double uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(engine_()) / 4294967296.0); }
    int below(int n) { return static_cast<int>(uniform(0.0, n)); }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

private:
    std::mt19937 engine_;
};

// Pictures with texture enough to learn, and pictures the objects are put on.
inline const std::vector<std::string>& objectPictures()
{
    static const std::vector<std::string> names = {
        "graf1.png",   "building.jpg", "home.jpg",          "baboon.jpg",        "fruits.jpg",    "messi5.jpg",
        "aero1.jpg",   "leuvenA.jpg",  "board.jpg",         "butterfly.jpg",     "stuff.jpg",     "squirrel_cls.jpg",
        "box.png",     "aloeL.jpg",    "rubberwhale1.png",  "starry_night.jpg"};
    return names;
}

inline const std::vector<std::string>& backgroundPictures()
{
    static const std::vector<std::string> names = {
        "left01.jpg", "right07.jpg",  "basketball1.png",      "cards.png",   "smarties.png", "sudoku.png",
        "pic1.png",   "pic3.png",     "Blender_Suzanne2.jpg", "chicky_512.png", "apple.jpg",  "orange.jpg",
        "HappyFish.jpg", "text_motion.jpg", "ellipses.jpg",   "pca_test1.jpg"};
    return names;
}

// The picture as a 640 x 480 scene: scaled to cover it, centre cut.
inline cv::Mat sceneBackground(const cv::Mat& picture)
{
    const double f = std::max(640.0 / picture.cols, 480.0 / picture.rows);
    cv::Mat scaled;
    cv::resize(picture, scaled, cv::Size(), f, f, f < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
    return scaled(cv::Rect((scaled.cols - 640) / 2, (scaled.rows - 480) / 2, 640, 480)).clone();
}

// Scale, in-plane rotation and an out-of-plane tilt about an axis at angle
// axis, seen by a camera of focal length f: crop -> scene, the crop's centre
// landing on centre.
inline cv::Matx33d viewOf(cv::Size crop, double scale, double rotation, double tilt, double axis, cv::Point2d centre)
{
    const double f = 600.0;
    const cv::Matx33d toCentre(1, 0, -crop.width / 2.0, 0, 1, -crop.height / 2.0, 0, 0, 1);
    const cv::Matx33d rz(std::cos(axis), -std::sin(axis), 0, std::sin(axis), std::cos(axis), 0, 0, 0, 1);
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(tilt), -std::sin(tilt), 0, std::sin(tilt), std::cos(tilt));
    // The plane z = f turned about the axis and projected again.
    const cv::Matx33d k(f, 0, 0, 0, f, 0, 0, 0, 1), kInv(1 / f, 0, 0, 0, 1 / f, 0, 0, 0, 1);
    const cv::Matx33d turn = k * (rz * rx * rz.t()) * kInv;
    const cv::Matx33d spin(scale * std::cos(rotation), -scale * std::sin(rotation), 0, scale * std::sin(rotation),
                           scale * std::cos(rotation), 0, 0, 0, 1);
    const cv::Matx33d place(1, 0, centre.x, 0, 1, centre.y, 0, 0, 1);
    cv::Matx33d h = place * spin * turn * toCentre;
    return h * (1.0 / h(2, 2));
}

inline cv::Rect boundsOf(const std::array<cv::Point2d, 4>& corners)
{
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return cv::Rect(cv::Point(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0))),
                    cv::Point(static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))));
}

// Puts the warped object onto the scene; the covered third (when any) shows
// the background instead.
inline void pasteObject(const cv::Mat& object, const cv::Matx33d& h, bool occluded, int coveredSide, double scale,
                        cv::Mat* scene)
{
    cv::Mat source = object;
    if (scale < 1.0) {  // a camera would not alias: smooth before shrinking
        cv::GaussianBlur(object, source, cv::Size(), 0.5 / scale);
    }
    cv::Mat mask(object.size(), CV_8UC1, cv::Scalar(255));
    if (occluded) {
        const int w = object.cols, hh = object.rows;
        const cv::Rect thirds[4] = {{0, 0, w / 3, hh}, {w - w / 3, 0, w / 3, hh}, {0, 0, w, hh / 3},
                                    {0, hh - hh / 3, w, hh / 3}};
        mask(thirds[coveredSide]).setTo(0);
    }
    cv::Mat warped, warpedMask;
    cv::warpPerspective(source, warped, cv::Mat(h), scene->size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    cv::warpPerspective(mask, warpedMask, cv::Mat(h), scene->size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
    for (int y = 0; y < scene->rows; ++y) {
        const uint8_t* m = warpedMask.ptr<uint8_t>(y);
        const cv::Vec3b* o = warped.ptr<cv::Vec3b>(y);
        cv::Vec3b* s = scene->ptr<cv::Vec3b>(y);
        for (int x = 0; x < scene->cols; ++x) {
            const int a = m[x];
            for (int c = 0; c < 3; ++c)
                s[x][c] = static_cast<uint8_t>((o[x][c] * a + s[x][c] * (255 - a) + 127) / 255);
        }
    }
}

inline void degrade(Draw& draw, HardScene* s)
{
    s->blurSigma = draw.uniform(0.0, 1.2);
    if (s->blurSigma > 0.3)
        cv::GaussianBlur(s->scene, s->scene, cv::Size(), s->blurSigma);
    s->gamma = std::exp(draw.uniform(std::log(0.6), std::log(1.6)));
    cv::Mat lut(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i)
        lut.at<uint8_t>(i) = cv::saturate_cast<uint8_t>(255.0 * std::pow(i / 255.0, s->gamma));
    cv::LUT(s->scene, lut, s->scene);
    s->jpegQuality = 30 + draw.below(41);
    std::vector<uint8_t> bytes;
    cv::imencode(".jpg", s->scene, bytes, {cv::IMWRITE_JPEG_QUALITY, s->jpegQuality});
    s->scene = cv::imdecode(bytes, cv::IMREAD_COLOR);
}

}  // namespace hard_scenes_detail

// positives scenes with the learnt object, then negatives without it; empty
// when the sample pictures are missing.
inline std::vector<HardScene> makeHardScenes(int positives, int negatives, uint32_t seed = 20261212)
{
    using namespace hard_scenes_detail;
    for (const auto& name : objectPictures())
        if (!haveSample(name))
            return {};
    for (const auto& name : backgroundPictures())
        if (!haveSample(name))
            return {};
    Draw draw(seed);
    std::vector<HardScene> scenes;
    for (int i = 0; i < positives + negatives; ++i) {
        HardScene s;
        s.index = i;
        s.positive = i < positives;
        const auto& objects = objectPictures();
        const int learnt = draw.below(static_cast<int>(objects.size()));
        s.objectPicture = objects[static_cast<size_t>(learnt)];
        s.backgroundPicture = backgroundPictures()[static_cast<size_t>(draw.below(
            static_cast<int>(backgroundPictures().size())))];
        const cv::Mat picture = cv::imread(samplePath(s.objectPicture), cv::IMREAD_COLOR);
        const cv::Size crop(std::min(picture.cols, 180 + draw.below(41)), std::min(picture.rows, 180 + draw.below(41)));
        const cv::Rect at(draw.below(picture.cols - crop.width + 1), draw.below(picture.rows - crop.height + 1),
                          crop.width, crop.height);
        s.object = picture(at).clone();

        // The view, drawn for every scene so that a negative scene is as busy
        // as a positive one.
        s.scale = std::exp(draw.uniform(std::log(0.4), std::log(2.0)));
        s.rotationDegrees = draw.uniform(0.0, 360.0);
        s.tiltDegrees = draw.uniform(0.0, 50.0);
        const double axis = draw.uniform(0.0, 2.0 * M_PI);
        s.occluded = draw.chance(1.0 / 3.0);
        const int coveredSide = draw.below(4);

        cv::Mat shown = s.object;
        if (!s.positive) {  // a crop of a picture that is not the learnt one
            const std::string other =
                objects[static_cast<size_t>((learnt + 1 + draw.below(static_cast<int>(objects.size()) - 1)) %
                                            static_cast<int>(objects.size()))];
            const cv::Mat otherPicture = cv::imread(samplePath(other), cv::IMREAD_COLOR);
            const cv::Size size(std::min(otherPicture.cols, crop.width), std::min(otherPicture.rows, crop.height));
            shown = otherPicture(cv::Rect(draw.below(otherPicture.cols - size.width + 1),
                                          draw.below(otherPicture.rows - size.height + 1), size.width, size.height))
                        .clone();
        }

        // Centre the object where all of it falls inside the scene when it can.
        s.scene = sceneBackground(cv::imread(samplePath(s.backgroundPicture), cv::IMREAD_COLOR));
        cv::Matx33d h = viewOf(shown.size(), s.scale, s.rotationDegrees * M_PI / 180.0,
                               s.tiltDegrees * M_PI / 180.0, axis, {320, 240});
        const cv::Rect bounds = boundsOf(cornersOf(shown.size(), h));
        const double room[2] = {std::max(0.0, (640.0 - bounds.width) / 2.0), std::max(0.0, (480.0 - bounds.height) / 2.0)};
        const cv::Point2d shift(draw.uniform(-room[0], room[0]), draw.uniform(-room[1], room[1]));
        h = cv::Matx33d(1, 0, shift.x, 0, 1, shift.y, 0, 0, 1) * h;
        pasteObject(shown, h, s.occluded, coveredSide, s.scale, &s.scene);
        s.truth = h;
        degrade(draw, &s);
        scenes.push_back(std::move(s));
    }
    return scenes;
}

// The reference pipeline's answer for one object in one scene.
struct PipelineResult {
    bool found = false;
    cv::Matx33d toScene = cv::Matx33d::eye();
    int inliers = 0;
    int ratioPairs = 0;
};

class ReferencePipeline {
public:
    ReferencePipeline() : sift_(cv::SIFT::create()), matcher_(cv::NORM_L2) {}

    struct Features {
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
    };

    Features describe(const cv::Mat& picture)
    {
        cv::Mat gray;
        cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
        Features f;
        sift_->detectAndCompute(gray, cv::noArray(), f.keypoints, f.descriptors);
        return f;
    }

    // Object features as learnt beforehand, scene features made here.
    PipelineResult find(const Features& object, const Features& scene)
    {
        PipelineResult r;
        if (object.descriptors.rows < 2 || scene.descriptors.rows < 2)
            return r;
        std::vector<std::vector<cv::DMatch>> knn;
        matcher_.knnMatch(object.descriptors, scene.descriptors, knn, 2);
        std::vector<cv::Point2f> from, to;
        for (const auto& m : knn)
            if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
                from.push_back(object.keypoints[static_cast<size_t>(m[0].queryIdx)].pt);
                to.push_back(scene.keypoints[static_cast<size_t>(m[0].trainIdx)].pt);
            }
        r.ratioPairs = static_cast<int>(from.size());
        if (from.size() < 4)
            return r;
        std::vector<uint8_t> inlierMask;
        const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0, inlierMask);
        if (h.empty())
            return r;
        r.inliers = cv::countNonZero(inlierMask);
        r.found = r.inliers >= 10;
        r.toScene = cv::Matx33d(h);
        return r;
    }

private:
    cv::Ptr<cv::SIFT> sift_;
    cv::BFMatcher matcher_;
};

}  // namespace tx::test
