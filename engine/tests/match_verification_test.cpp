// Verification of a match's geometry and the match made from distinctive
// pairs, on pairs made by hand: what holds, and inputs that fix nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "../src/recognition/distinct_pair_match.h"
#include "../src/recognition/match_verification.h"
#include "../src/recognition/similarity_transform.h"

namespace {

using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
using tarvex::Lumidor::SIFT::MatchRecordSIFT;
using tarvex::Lumidor::SIFT::NearestNeighbour;

// A match on a 200 x 200 outline: n model points spread over it (or over a
// square of side extent in its corner), carried into the image by h, and
// wrong pairs pointing anywhere.
qv::MatchGeometry matchOf(const cv::Matx33d& h, int right, int wrong, const qv::SimilarityParams& similarity,
                          float extent = 190.0f)
{
    qv::MatchGeometry match;
    match.similarity = similarity;
    match.itemOutline.points = {{0, 0}, {200, 0}, {200, 200}, {0, 200}};
    // The fixed seed makes every call draw the same points, so each case sees the same layout. The
    // first `right` pairs are carried through `h`, and the rest are wrong pairs.
    std::mt19937 rng(5);
    // Model coordinates lie in [5, 5 + extent]. With the default 190 they span 5 to 195, inside
    // the 200-wide outline. With 60 they crowd into one corner, and with 20 onto a small spot.
    // Wrong probe points fall anywhere in 0 to 600.
    std::uniform_real_distribution<float> coordinate(5.0f, 5.0f + extent), anywhere(0.0f, 600.0f);
    for (int i = 0; i < right + wrong; ++i) {
        const cv::Point2f m(coordinate(rng), coordinate(rng));
        match.modelPoints.push_back(m);
        if (i < right) {
            // Projective mapping with division by the third coordinate. For kShiftMatrix that
            // coordinate is 1, so (x, y) becomes (x + 100, y + 50). For kSlant a point at y = 195
            // has p[2] = 1 + 0.0017 * 195 ≈ 1.33, which pulls the far side in.
            const cv::Vec3d p = h * cv::Vec3d(m.x, m.y, 1.0);
            match.probePoints.emplace_back(static_cast<float>(p[0] / p[2]), static_cast<float>(p[1] / p[2]));
        } else {
            match.probePoints.emplace_back(anywhere(rng), anywhere(rng));
        }
    }
    return match;
}

// The last two fields equal the matrix's translation (100, 50). The case named "scale 0" replaces
// only the fourth field, 1.0, with 0.0.
constexpr qv::SimilarityParams kShift{0.0, 0.0, 0.0, 1.0, 100.0, 50.0};
// A pure translation by (100, 50), the same motion kShift describes.
const cv::Matx33d kShiftMatrix(1, 0, 100, 0, 1, 50, 0, 0, 1);
// The outline seen at a slant: its far side a third shorter.
const cv::Matx33d kSlant(1.0, 0.0, 100.0, 0.0, 1.0, 50.0, 0.0, 0.0017, 1.0);
// The outline seen at a slant, from afar: a sixth narrower.
const cv::Matx33d kNarrowed(0.84, 0.0, 100.0, 0.0, 1.0, 50.0, 0.0, 0.0, 1.0);

TEST(MatchVerification, TransformsThatHoldAndThoseThatDoNot)
{
    // Each case gives the true mapping, the counts of right and wrong pairs, the claimed
    // similarity, the expected bitmask of sound models, and the spread of the model points.
    const struct {
        const char* name;
        cv::Matx33d truth;
        int right, wrong;
        qv::SimilarityParams similarity;
        unsigned sound;
        float extent = 190.0f;
    } cases[] = {
        {"a shift, many pairs: both", kShiftMatrix, 30, 10, kShift, qv::kSoundSimilarity | qv::kSoundPerspective},
        {"a slant: only the homography", kSlant, 30, 5, kShift, qv::kSoundPerspective},
        {"8 right pairs: the similarity alone", kShiftMatrix, 8, 0, kShift, qv::kSoundSimilarity},
        {"5 right pairs: nothing", kShiftMatrix, 5, 0, kShift, qv::kSoundNone},
        {"8 right pairs crowded in a corner: the similarity", kShiftMatrix, 8, 0, kShift, qv::kSoundSimilarity, 60.0f},
        {"8 pairs crowded in a corner of a narrowed view: nothing", kNarrowed, 8, 0, kShift, qv::kSoundNone, 60.0f},
        {"8 right pairs crowded on a spot: nothing", kShiftMatrix, 8, 0, kShift, qv::kSoundNone, 20.0f},
        {"wrong pairs only: nothing", kShiftMatrix, 0, 40, kShift, qv::kSoundNone},
        {"a similarity of scale 0: nothing", kShiftMatrix, 30, 0, {0, 0, 0, 0.0, 100, 50}, qv::kSoundNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qv::MatchGeometry match = matchOf(c.truth, c.right, c.wrong, c.similarity, c.extent);
        std::vector<int> kept;
        // verifyMatch returns the flags of the models the pairs bear out, and fills `kept` with
        // the indices of the pairs it keeps.
        EXPECT_EQ(qv::verifyMatch(&match, &kept), c.sound);
        // When nothing holds, no index is kept and the match's point lists are left at their full
        // length.
        if (c.sound == qv::kSoundNone) {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(match.probePoints.size(), static_cast<size_t>(c.right + c.wrong));
        } else {
            // Only the right pairs stay.
            EXPECT_EQ(kept.size(), static_cast<size_t>(c.right));
            // Otherwise the match itself is pruned to the kept pairs, so its probe list shrinks to
            // the same length as `kept`.
            EXPECT_EQ(match.probePoints.size(), kept.size());
            // Indices below c.right are exactly the right pairs, because matchOf makes those
            // first.
            for (int i : kept)
                EXPECT_LT(i, c.right);
        }
    }
}

TEST(MatchVerification, AnOutlineWithoutAreaFixesNothing)
{
    qv::MatchGeometry match = matchOf(kShiftMatrix, 30, 0, kShift);
    // Three collinear points: an outline with zero area.
    match.itemOutline.points = {{0, 0}, {200, 0}, {400, 0}};
    // Every model point is also moved onto one spot, while the probe points keep their spread.
    match.modelPoints.assign(match.modelPoints.size(), cv::Point2f(10, 10));
    std::vector<int> kept;
    EXPECT_EQ(qv::verifyMatch(&match, &kept), qv::kSoundNone);
}

TEST(MatchVerification, RobustHomographyNeedsTenPairs)
{
    const qv::MatchGeometry match = matchOf(kSlant, 9, 0, kShift);
    std::vector<uint8_t> inliers;
    // With nine exact pairs the homography comes back empty.
    EXPECT_TRUE(qv::robustHomography(match.modelPoints, match.probePoints, &inliers).empty());
    // One more pair, ten in all, is enough for a non-empty result. The same `inliers` vector is
    // reused.
    const qv::MatchGeometry more = matchOf(kSlant, 10, 0, kShift);
    EXPECT_FALSE(qv::robustHomography(more.modelPoints, more.probePoints, &inliers).empty());
}

// Templates whose keypoints the matcher's neighbours refer to.
void fillTemplate(FtrTemplateSIFT* t, int count)
{
    // Allocate returning 0 is the success this helper requires before writing keypoints.
    ASSERT_EQ(t->Allocate(count, 128), 0);
    for (int i = 0; i < count; ++i) {
        // Positions step by 37 and 53 modulo 180, so they spread over 10 to 189. For example, i =
        // 5 gives x = 10 + 185 % 180 = 15 and y = 10 + 265 % 180 = 95. Orientation and scale are
        // the same for every keypoint.
        t->X()[i] = static_cast<float>(10 + (i * 37) % 180);
        t->Y()[i] = static_cast<float>(10 + (i * 53) % 180);
        t->Orientations()[i] = 0.5f;
        t->Scales()[i] = 2.0f;
    }
}

TEST(DistinctPairMatch, InputsThatMakeNoMatch)
{
    FtrTemplateSIFT probe, reference;
    fillTemplate(&probe, 20);
    fillTemplate(&reference, 20);
    // Every probe keypoint paired with the same reference keypoint, distinctly.
    std::vector<NearestNeighbour> identity(20);
    // Probe i points at reference i, with the nearest distance 1000 and the runner-up (`second`)
    // 100000, so each pair is far more distinct than its alternative.
    for (int i = 0; i < 20; ++i)
        identity[static_cast<size_t>(i)] = {1000, i, 100000};
    MatchRecordSIFT record;
    // Both templates are filled alike, so all 20 pairs survive.
    EXPECT_TRUE(qv::matchDistinctPairs(identity, probe, reference, &record));
    EXPECT_EQ(record.pairs.count, 20);
    // Equal keypoint scales (2.0 on both sides) give a scale of 1.
    EXPECT_NEAR(record.scale, 1.0, 1e-6);
    EXPECT_GT(record.score, 0.0);

    // Nineteen neighbours for a probe of twenty keypoints.
    const std::vector<NearestNeighbour> tooFew(identity.begin(), identity.begin() + 19);
    EXPECT_FALSE(qv::matchDistinctPairs(tooFew, probe, reference, &record)) << "a list of another length";
    std::vector<NearestNeighbour> ambiguous = identity;
    // A ratio of 1000 to 1100 (about 0.91) leaves no pair distinct enough.
    for (auto& n : ambiguous)
        n.second = 1100;  // the runner-up nearly as near
    EXPECT_FALSE(qv::matchDistinctPairs(ambiguous, probe, reference, &record));
    std::vector<NearestNeighbour> outside = identity;
    // Reference indices run from 0 to 19, so 20 lies outside them.
    for (auto& n : outside)
        n.index = 20;  // past the reference's keypoints
    EXPECT_FALSE(qv::matchDistinctPairs(outside, probe, reference, &record));
    FtrTemplateSIFT empty;
    // An empty neighbour list with an empty probe template also makes no match.
    EXPECT_FALSE(qv::matchDistinctPairs({}, empty, reference, &record));
}

}  // namespace
