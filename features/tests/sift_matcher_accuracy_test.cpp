// The SIFT matcher on real pictures, templates made by FtrExtracorSIFT:
// a known similarity, the box in its scene against OpenCV's own pipeline
// (SIFT, ratio test 0.75, RANSAC homography), unrelated pictures, and the
// same records whatever the run or the number of threads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "TxImages.h"
#include "lumidor/media.h"
#include "lumidor/sift_matcher.h"
#include "tx_test/peer_homography.h"

using namespace tarvex::Lumidor;
using namespace tarvex::Lumidor::SIFT;

namespace {

// Pi to double precision; degrees become radians through it in the rotation checks.
constexpr double kPi = 3.14159265358979323846;

// Reads a picture from the test data folder as one grey channel. The result is an empty Mat when
// the file is missing, and callers test for that.
cv::Mat readGray(const std::string& name)
{
    return cv::imread(std::string(TX_TEST_DATA_DIR) + "/" + name, cv::IMREAD_GRAYSCALE);
}

// Extracts the SIFT template of a grey picture.
std::unique_ptr<FtrTemplateSIFT> extract(const cv::Mat& gray)
{
    // The grey picture is wrapped as a txpfGrayscale image using the Mat's own width, height, row
    // step and pixel data. The image is freed again once extraction has run.
    TxImage* image = nullptr;
    EXPECT_EQ(TxImageCreateFromData(txpfGrayscale, std::uint32_t(gray.cols), std::uint32_t(gray.rows), 0, 0, 0,
                                    std::int32_t(gray.step), gray.data, &image),
              TX_OK);
    auto t = std::make_unique<FtrTemplateSIFT>();
    ImageMedia media(image);
    FtrExtracorSIFT extractor;
    int extracted = 0;
    // Extraction must return 0 and report exactly one template extracted. Only EXPECT checks are
    // used, so the template is returned even when they fail.
    EXPECT_EQ(extractor.Extract(&media, t.get(), &extracted), 0);
    EXPECT_EQ(extracted, 1);
    TxImageFree(image);
    return t;
}

// Sets the peak mode, makes probe the matcher's template and matches reference against it. The
// details come from Match's output pointer, so every caller reads them while its matcher is still
// in scope.
const MatchingDetailsSIFT& match(FtrMatcherSIFT& matcher, FtrTemplateSIFT& probe, FtrTemplateSIFT& reference,
                                 int useAllPeaks)
{
    matcher.UseAllPeaks = useAllPeaks;
    EXPECT_EQ(matcher.SetTemplate(&probe), 0);
    IMatchingDetails* details = nullptr;
    EXPECT_EQ(matcher.Match(&reference, &details), 0);
    return *static_cast<MatchingDetailsSIFT*>(details);
}

// Picks the record with the highest score. Only a strictly higher score replaces best, so a tie
// keeps the earlier record.
const MatchRecordSIFT& bestRecord(const MatchingDetailsSIFT& details)
{
    int best = 0;
    for (int i = 1; i < details.Count(); ++i)
        if (details.Record(i).score > details.Record(best).score)
            best = i;
    return details.Record(best);
}

// Where a record puts a point of the reference picture in the probe picture.
cv::Point2d mapped(const MatchRecordSIFT& r, cv::Point2d p)
{
    // Rotates p about the record's centre, scales the rotated point as a whole, then adds the
    // translation. For example, rotation 0, scale 2, centre (100, 50), translation (10, 5) sends
    // (110, 50) to ((100 + 10) * 2 + 10, 50 * 2 + 5) = (230, 105).
    const double c = std::cos(r.rotation), s = std::sin(r.rotation);
    const double dx = p.x - r.centreX, dy = p.y - r.centreY;
    return {(r.centreX + c * dx - s * dy) * r.scale + r.translationX,
            (r.centreY + c * dy + s * dx) * r.scale + r.translationY};
}

// The picture's four corners, clockwise from the top left in image coordinates.
std::vector<cv::Point2d> cornersOf(const cv::Mat& image)
{
    return {{0, 0}, {double(image.cols), 0}, {double(image.cols), double(image.rows)}, {0, double(image.rows)}};
}

class MatcherOnPictures : public testing::Test {
protected:
    void SetUp() override
    {
        // A missing box.png skips every test of the fixture rather than failing it.
        box = readGray("box.png");
        if (box.empty())
            GTEST_SKIP() << "test images not installed";
        boxTemplate = extract(box);
    }

    cv::Mat box;
    std::unique_ptr<FtrTemplateSIFT> boxTemplate;
};

// Each case builds a scene from the box with a known rotation, scale and shift. The single record
// must recover the angle, the scale and where each box corner lands.
TEST_F(MatcherOnPictures, RecoversKnownSimilarities)
{
    // The box turned about its centre, scaled, its centre put at the middle of a
    // 480 x 400 picture and shifted.
    const struct {
        double degrees, scale, shiftX, shiftY;
    } cases[] = {{30, 0.75, 40, -20}, {-60, 1.2, -10, 15}, {135, 0.6, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << " degrees, x" << c.scale);
        // The angle is negated because getRotationMatrix2D counts positive angles the other way
        // from the rotation in mapped(). With -degrees, the warp's linear part equals mapped's
        // scale times rotation, so the two can be compared directly.
        cv::Mat warp = cv::getRotationMatrix2D(cv::Point2f(float(box.cols) / 2, float(box.rows) / 2), -c.degrees, c.scale);
        // The warp keeps the box centre fixed, so adding 240 - cols / 2 and 200 - rows / 2 moves
        // that centre to the middle of the 480 x 400 scene, before the shift. For 30 degrees with
        // shift (40, -20), the centre ends at (280, 180).
        warp.at<double>(0, 2) += 240 - box.cols / 2.0 + c.shiftX;
        warp.at<double>(1, 2) += 200 - box.rows / 2.0 + c.shiftY;
        cv::Mat scene;
        cv::warpAffine(box, scene, warp, cv::Size(480, 400), cv::INTER_LINEAR);
        auto sceneTemplate = extract(scene);

        FtrMatcherSIFT matcher;
        const MatchingDetailsSIFT& details = match(matcher, *sceneTemplate, *boxTemplate, 0);
        // A plain similarity of the whole box must give exactly one record.
        ASSERT_EQ(details.Count(), 1);
        const MatchRecordSIFT& r = details.Record(0);
        // The tolerances are 2 degrees and 4 % of the scale, so the 0.75 case accepts scales from
        // 0.72 to 0.78.
        EXPECT_NEAR(r.rotation, c.degrees * kPi / 180, 2.0 * kPi / 180);
        EXPECT_NEAR(r.scale, c.scale, 0.04 * c.scale);
        EXPECT_GE(r.pairs.count, 20);
        // Rotations come in whole degrees and translations in whole pixels: one
        // degree moves the box's far corners by up to 3 px at these scales, half a
        // pixel of translation adds the rest.
        for (const cv::Point2d& corner : cornersOf(box)) {
            // The exact image of the corner under the affine warp that built the scene.
            const cv::Point2d expected(
                warp.at<double>(0, 0) * corner.x + warp.at<double>(0, 1) * corner.y + warp.at<double>(0, 2),
                warp.at<double>(1, 0) * corner.x + warp.at<double>(1, 1) * corner.y + warp.at<double>(1, 2));
            EXPECT_LE(cv::norm(mapped(r, corner) - expected), 4.0) << corner << " maps to " << mapped(r, corner);
        }
    }
}

// Applies a 3 x 3 homography to a point, dividing by the homogeneous w.
cv::Point2d projected(const cv::Mat& h, cv::Point2d p)
{
    const double w = h.at<double>(2, 0) * p.x + h.at<double>(2, 1) * p.y + h.at<double>(2, 2);
    return {(h.at<double>(0, 0) * p.x + h.at<double>(0, 1) * p.y + h.at<double>(0, 2)) / w,
            (h.at<double>(1, 0) * p.x + h.at<double>(1, 1) * p.y + h.at<double>(1, 2)) / w};
}

TEST_F(MatcherOnPictures, BoxInSceneAgreesWithOpenCvsHomography)
{
    const cv::Mat scene = readGray("box_in_scene.png");
    ASSERT_FALSE(scene.empty());
    // OpenCV's pipeline for the same pictures.
    const cv::Mat h(tx::test::PeerHomography(box, scene));
    ASSERT_FALSE(h.empty());
    auto sceneTemplate = extract(scene);

    // Both peak modes must meet the same bounds. The record checked is the one with the highest
    // score.
    for (int useAllPeaks : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "UseAllPeaks " << useAllPeaks);
        FtrMatcherSIFT matcher;
        const MatchRecordSIFT& r = bestRecord(match(matcher, *sceneTemplate, *boxTemplate, useAllPeaks));
        // Four pairs is the fewest on which the inlier share below means anything.
        ASSERT_GE(r.pairs.count, 4);

        // A similarity cannot follow the scene's perspective: even the least-squares
        // similarity to the homography's corners is 8 px off at the top left, and
        // the rotation votes come in whole degrees. The corners stay close on average.
        double total = 0.0;
        for (const cv::Point2d& corner : cornersOf(box)) {
            const double distance = cv::norm(mapped(r, corner) - projected(h, corner));
            EXPECT_LE(distance, 20.0) << corner;
            total += distance;
        }
        // Each corner may be up to 20 px off, but the four together must average at most 10 px.
        EXPECT_LE(total / 4, 10.0);

        int inliers = 0;
        // A pair is an inlier when the homography sends its reference keypoint within 5 px of its
        // paired probe keypoint. At least 80 % of pairs must be inliers; with 50 pairs that is 40.
        for (const MatchPair& pair : r.pairs) {
            float rx, ry, px, py;
            ASSERT_EQ(boxTemplate->GetKeypoint(pair.referenceIndex, &rx, &ry, nullptr, nullptr), 0);
            ASSERT_EQ(sceneTemplate->GetKeypoint(pair.probeIndex, &px, &py, nullptr, nullptr), 0);
            if (cv::norm(projected(h, {rx, ry}) - cv::Point2d(px, py)) <= 5.0)
                ++inliers;
        }
        EXPECT_GE(inliers, 0.8 * r.pairs.count) << inliers << " of " << r.pairs.count;
    }
}

TEST_F(MatcherOnPictures, UnrelatedPicturesScoreLow)
{
    for (const char* name : {"baboon.jpg", "fruits.jpg", "messi5.jpg"}) {
        const cv::Mat other = readGray(name);
        ASSERT_FALSE(other.empty()) << name;
        auto otherTemplate = extract(other);
        for (int useAllPeaks : {0, 1}) {
            FtrMatcherSIFT matcher;
            const MatchingDetailsSIFT& details = match(matcher, *otherTemplate, *boxTemplate, useAllPeaks);
            const MatchRecordSIFT& r = bestRecord(details);
            // A single record whose score, pair count and scale are all zero is accepted as no
            // match. Any other best record must score below 40000.
            const bool allZero = details.Count() == 1 && r.score == 0.0 && r.pairs.count == 0 && r.scale == 0.0;
            EXPECT_TRUE(allZero || r.score < 40000.0) << name << " scores " << r.score;
        }
    }
}

// Everything a record holds, for comparing runs.
std::vector<double> flatten(const MatchingDetailsSIFT& details)
{
    std::vector<double> values;
    for (int i = 0; i < details.Count(); ++i) {
        const MatchRecordSIFT& r = details.Record(i);
        values.insert(values.end(), {r.centreX, r.centreY, r.rotation, r.scale, r.translationX, r.translationY, r.score});
        for (const MatchPair& pair : r.pairs)
            values.insert(values.end(), {double(pair.probeIndex), double(pair.referenceIndex)});
    }
    return values;
}

TEST_F(MatcherOnPictures, SameRecordsOnEveryRunAndThreadCount)
{
    const cv::Mat graf1 = readGray("graf1.png"), graf3 = readGray("graf3.png"), scene = readGray("box_in_scene.png");
    ASSERT_FALSE(graf1.empty());
    ASSERT_FALSE(graf3.empty());
    ASSERT_FALSE(scene.empty());
    auto graf1Template = extract(graf1), graf3Template = extract(graf3), sceneTemplate = extract(scene);
    const struct {
        FtrTemplateSIFT* probe;
        FtrTemplateSIFT* reference;
    } pairs[] = {{sceneTemplate.get(), boxTemplate.get()}, {graf3Template.get(), graf1Template.get()}};

    // The thread count is restored at the end. The loop uses only EXPECT checks, so the restore is
    // always reached once the loop starts.
    const int savedThreads = cv::getNumThreads();
    for (const auto& p : pairs) {
        for (int useAllPeaks : {0, 1}) {
            std::vector<std::vector<double>> runs;
            // Eight threads run twice, so a repeat under the same count is compared as well as
            // counts that differ. Each run uses a new matcher.
            for (int threads : {1, 8, 8, 3}) {
                cv::setNumThreads(threads);
                FtrMatcherSIFT matcher;
                runs.push_back(flatten(match(matcher, *p.probe, *p.reference, useAllPeaks)));
            }
            // Every run must equal the first, single-threaded, run value for value.
            for (std::size_t i = 1; i < runs.size(); ++i)
                EXPECT_EQ(runs[i], runs[0]) << "UseAllPeaks " << useAllPeaks << ", run " << i;
        }
    }
    cv::setNumThreads(savedThreads);
}

TEST_F(MatcherOnPictures, OneMatcherGivesTheSameRecordsAsAFreshOne)
{
    // Workspaces kept between matches leave nothing behind.
    const cv::Mat scene = readGray("box_in_scene.png"), graf1 = readGray("graf1.png");
    auto sceneTemplate = extract(scene), graf1Template = extract(graf1);
    FtrMatcherSIFT reused;
    // Matching graf1 against itself with all peaks fills the reused matcher's workspaces first.
    // Its records are discarded.
    match(reused, *graf1Template, *graf1Template, 1);
    const std::vector<double> again = flatten(match(reused, *sceneTemplate, *boxTemplate, 1));
    FtrMatcherSIFT fresh;
    // The second match on the reused matcher must equal a new matcher's result exactly.
    EXPECT_EQ(again, flatten(match(fresh, *sceneTemplate, *boxTemplate, 1)));
}

}  // namespace
