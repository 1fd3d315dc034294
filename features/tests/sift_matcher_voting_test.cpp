// Pose voting of the SIFT matcher on hand-made keypoints: histogram peaks and
// their order, the vote edges (angles just below zero, scales past the range),
// assignment, de-duplication, minimum support and the score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../src/matcher/histogram_peaks.h"
#include "../src/matcher/hypothesis_assignment.h"
#include "../src/matcher/matcher_constants.h"
#include "../src/matcher/pose_voting.h"
#include "../src/matcher/sift_match_core.h"
#include "sift_matcher_fixtures.h"

using namespace tarvex::Lumidor::SIFT;
using tx::test::Keypoints;
using tx::test::randomKeypoints;

namespace {

KeypointSet view(const Keypoints& k, int length = kDescriptorLength)
{
    return {k.count(), length, k.x.data(), k.y.data(), k.orientation.data(), k.scale.data(), k.descriptors.data()};
}

// The reference keypoints seen through rotation a about (cx, cy), scale s and
// shift (tx, ty), the way a matched pose maps them into the probe image.
Keypoints transformed(const Keypoints& ref, double a, double cx, double cy, double s, double tx, double ty)
{
    Keypoints k = ref;
    for (std::size_t i = 0; i < ref.x.size(); ++i) {
        const double dx = ref.x[i] - cx, dy = ref.y[i] - cy;
        k.x[i] = float((cx + std::cos(a) * dx - std::sin(a) * dy) * s + tx);
        k.y[i] = float((cy + std::cos(a) * dy + std::sin(a) * dx) * s + ty);
        k.orientation[i] = float(std::remainder(ref.orientation[i] - a, 2 * kPi));
        k.scale[i] = float(ref.scale[i] * s);
    }
    return k;
}

TEST(HistogramPeaks, EqualPeaksComeInBinOrder)
{
    std::vector<double> h(40, 0.0);
    h[30] = 2.0;
    h[10] = 2.0;
    h[20] = 3.0;
    std::vector<HistogramPeak> peaks;
    for (int round = 0; round < 2; ++round) {
        if (round == 0)
            findLinearPeaks(h, peaks);
        else
            findCircularPeaks(h, peaks);
        ASSERT_EQ(peaks.size(), 3u);
        EXPECT_EQ(peaks[0].bin, 20);
        EXPECT_EQ(peaks[1].bin, 10);
        EXPECT_EQ(peaks[2].bin, 30);
    }
}

TEST(HistogramPeaks, CircularFlatTopsIncludingOneAcrossTheWrap)
{
    struct Case {
        std::vector<std::pair<int, double>> bins;  // all other bins are 0
        std::vector<int> expectedPeaks;
    };
    const Case cases[] = {
        {{{5, 1.0}, {6, 1.0}, {7, 1.0}, {8, 1.0}}, {6}},            // run 5..8: integer mean 6
        {{{358, 1.0}, {359, 1.0}, {0, 1.0}, {1, 1.0}}, {359}},      // run across 359 -> 0
        {{{100, 1.0}, {101, 2.0}, {102, 2.0}, {103, 1.0}}, {101}},  // flat top on a slope
        {{{100, 1.0}, {101, 1.0}, {102, 2.0}}, {102}},              // a flat shoulder is no peak
        {{{0, 2.0}}, {0}},                                          // single bin at the wrap
    };
    for (const Case& c : cases) {
        std::vector<double> h(360, 0.0);
        for (auto [bin, value] : c.bins)
            h[std::size_t(bin)] = value;
        std::vector<HistogramPeak> peaks;
        findCircularPeaks(h, peaks);
        std::vector<int> bins;
        for (const auto& p : peaks)
            bins.push_back(p.bin);
        EXPECT_EQ(bins, c.expectedPeaks);
    }
    std::vector<double> flat(360, 4.0);
    std::vector<HistogramPeak> peaks;
    findCircularPeaks(flat, peaks);
    EXPECT_TRUE(peaks.empty());
}

TEST(HistogramPeaks, LinearSmoothingRenormalisesAtTheEnds)
{
    const double kernel[] = {1, 2, 3, 2, 1};
    std::vector<double> h = {6, 0, 0, 0, 0, 0, 0, 8};
    std::vector<double> out(h.size());
    smoothLinear(h, out, kernel);
    EXPECT_DOUBLE_EQ(out[0], 6.0 * 3 / 6);   // (3, 2, 1) / 6
    EXPECT_DOUBLE_EQ(out[1], 6.0 * 2 / 8);   // (2, 3, 2, 1) / 8
    EXPECT_DOUBLE_EQ(out[2], 6.0 * 1 / 9);
    EXPECT_DOUBLE_EQ(out[7], 8.0 * 3 / 6);
    EXPECT_DOUBLE_EQ(out[6], 8.0 * 2 / 8);
}

TEST(MatchScore, FullSupportOfTenOrMoreKeypoints)
{
    // N pairs of weight 1 and error 0 out of N reference keypoints.
    for (int n : {10, 11, 57, 300})
        EXPECT_EQ(matchScore(n, n), 1361706.0) << n;
    // Fewer reference keypoints than 10 count as 10.
    EXPECT_EQ(matchScore(9, 9), matchScore(9, 10));
}

class MatchCore : public testing::Test {
protected:
    SiftMatchCore core;
};

TEST_F(MatchCore, SelfMatchIsTheIdentityWithEveryKeypointPaired)
{
    const Keypoints k = randomKeypoints(60, 1);
    core.setProbe(view(k));
    core.match(view(k), false);
    ASSERT_EQ(core.poses().size(), 1u);
    const ScoredPose& pose = core.poses()[0];
    const PoseCandidate& c = core.candidate(pose.candidate);
    EXPECT_EQ(c.rotation, 0.0);
    EXPECT_EQ(c.scale, 1.0);
    EXPECT_EQ(c.translationX, 0.0);
    EXPECT_EQ(c.translationY, 0.0);
    ASSERT_EQ(pose.pairCount, 60);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(core.pairs()[std::size_t(i)].probeIndex, i);
        EXPECT_EQ(core.pairs()[std::size_t(i)].referenceIndex, i);
    }
    // Rotation leaves whole-pixel offsets, so a little error remains: just below full support.
    EXPECT_LE(pose.score, 1361706.0);
    EXPECT_GT(pose.score, 1361706.0 * 0.999);
}

TEST_F(MatchCore, RecoversAKnownSimilarity)
{
    const Keypoints ref = randomKeypoints(80, 2);
    const KeypointBox box = boxOf(ref.x.data(), ref.y.data(), 80);
    const double cx = box.width / 2 + box.x0, cy = box.height / 2 + box.y0;
    const double a = 30 * kPi / 180;
    const Keypoints probe = transformed(ref, a, cx, cy, 0.75, 40, -20);
    core.setProbe(view(probe));
    core.match(view(ref), false);
    ASSERT_EQ(core.poses().size(), 1u);
    const PoseCandidate& c = core.candidate(core.poses()[0].candidate);
    EXPECT_NEAR(c.rotation, a, 1.0 * kPi / 180);
    EXPECT_NEAR(c.scale, 0.75, 0.75 * 0.02);
    EXPECT_NEAR(c.translationX, 40, 3);
    EXPECT_NEAR(c.translationY, -20, 3);
    EXPECT_GE(core.poses()[0].pairCount, 70);
}

TEST_F(MatchCore, TooFewKeypointsOrOtherDescriptorLengthsFindNothing)
{
    const Keypoints k = randomKeypoints(12, 3);
    Keypoints nine = k;
    nine.truncate(9);
    const struct {
        KeypointSet probe, reference;
    } cases[] = {
        {view(k), view(nine)},         // 9 reference keypoints
        {view(nine), view(k)},         // 9 probe keypoints
        {view(k), view(k, 64)},        // reference descriptors of 64 bytes
        {view(k, 64), view(k)},        // probe descriptors of 64 bytes
        {view(k, 256), view(k, 256)},  // equal, but longer than the scan compares
    };
    for (const auto& c : cases) {
        core.setProbe(c.probe);
        core.match(c.reference, true);
        EXPECT_TRUE(core.poses().empty());
        EXPECT_TRUE(core.correspondences().empty());
    }
    core.setProbe(view(k));
    core.match(view(k), false);
    EXPECT_EQ(core.poses().size(), 1u);
}

TEST_F(MatchCore, KeypointValuesFromNoImageFindNothing)
{
    const float bad[] = {NAN, INFINITY, -INFINITY, 1e9f};
    for (int field = 0; field < 4; ++field) {
        for (float value : bad) {
            Keypoints k = randomKeypoints(20, 4);
            std::vector<float>* fields[] = {&k.x, &k.y, &k.orientation, &k.scale};
            if (field >= 2 && value == 1e9f)
                continue;  // a large but finite angle or scale is still one
            (*fields[field])[7] = value;
            const Keypoints good = randomKeypoints(20, 4);
            core.setProbe(view(good));
            core.match(view(k), true);
            EXPECT_TRUE(core.poses().empty()) << field << " " << value;
            core.setProbe(view(k));
            core.match(view(good), true);
            EXPECT_TRUE(core.poses().empty()) << field << " " << value;
        }
    }
    Keypoints zeroScale = randomKeypoints(20, 4);
    zeroScale.scale[3] = 0.0f;
    core.setProbe(view(zeroScale));
    core.match(view(zeroScale), false);
    EXPECT_TRUE(core.poses().empty());
}

TEST_F(MatchCore, DistancesOf65000OrMoreTakeNoPart)
{
    // Probe keypoint k differs from reference keypoint k in a few bytes only:
    // 253^2 + 31^2 + 5^2 + 2^2 = 64999 and 254^2 + 22^2 = 65000.
    Keypoints ref = randomKeypoints(20, 5);
    Keypoints probe = ref;
    auto setDifferences = [&](int keypoint, std::initializer_list<int> differences) {
        int byte = keypoint * kDescriptorLength;
        for (int d : differences) {
            ref.descriptors[std::size_t(byte)] = 0;
            probe.descriptors[std::size_t(byte)] = std::uint8_t(d);
            ++byte;
        }
    };
    setDifferences(0, {253, 31, 5, 2});
    setDifferences(1, {254, 22});
    core.setProbe(view(probe));
    core.match(view(ref), false);
    std::vector<int> paired;
    for (const auto& s : core.correspondences())
        paired.push_back(s.probeIndex);
    EXPECT_NE(std::find(paired.begin(), paired.end(), 0), paired.end());
    EXPECT_EQ(std::find(paired.begin(), paired.end(), 1), paired.end());
    EXPECT_EQ(paired.size(), 19u);
    // Weight of 64999: 1 - (64999 >> 7) / 65536.
    EXPECT_EQ(core.correspondences()[0].weight, 1.0 - 507.0 / 65536.0);
}

TEST_F(MatchCore, FourSupportingPairsAreReportedThreeAreNot)
{
    // n matching keypoints among outliers whose descriptors match nothing.
    for (int n : {3, 4}) {
        Keypoints ref = randomKeypoints(12, 6);
        Keypoints probe = ref;
        for (int i = n; i < 12; ++i)
            std::fill_n(probe.descriptors.begin() + i * kDescriptorLength, kDescriptorLength, std::uint8_t(255));
        core.setProbe(view(probe));
        core.match(view(ref), false);
        EXPECT_EQ(core.poses().size(), n == 4 ? 1u : 0u) << n;
    }
}

TEST_F(MatchCore, PairsSharingAReferenceKeypointCountOnce)
{
    // Probe keypoints 10..14 repeat keypoint 0 at slightly different places:
    // all pair with reference keypoint 0, only the closest one counts.
    const Keypoints ref = randomKeypoints(40, 7);
    Keypoints probe = ref;
    for (int i = 0; i < 5; ++i) {
        probe.add(ref.x[0] + 3.0f * float(i + 1), ref.y[0], ref.orientation[0], ref.scale[0], ref.descriptors.data());
    }
    core.setProbe(view(probe));
    core.match(view(ref), false);
    ASSERT_EQ(core.poses().size(), 1u);
    int withZero = 0;
    for (int p = 0; p < core.poses()[0].pairCount; ++p) {
        const KeypointPair& pair = core.pairs()[std::size_t(core.poses()[0].firstPair + p)];
        if (pair.referenceIndex == 0) {
            ++withZero;
            EXPECT_EQ(pair.probeIndex, 0);
        }
    }
    EXPECT_EQ(withZero, 1);
}

// A correspondence set of 12 keypoints whose orientations differ by `angle`
// and whose scales differ by `ratio`, at the same positions.
PoseInputs shiftedInputs(const Keypoints& probe, std::vector<SiftCorrespondence>& correspondences, float angle,
                         float ratio)
{
    correspondences.clear();
    for (int i = 0; i < int(probe.x.size()); ++i)
        correspondences.push_back({i, i, 1.0, 0.0, probe.x[std::size_t(i)], probe.y[std::size_t(i)],
                                   probe.orientation[std::size_t(i)] + angle, probe.scale[std::size_t(i)] * ratio});
    const KeypointBox box = boxOf(probe.x.data(), probe.y.data(), int(probe.x.size()));
    return {view(probe), box, box, correspondences};
}

TEST(PoseVoting, AngleJustBelowZeroVotesForBinZero)
{
    // A difference of -1e-30 rad is -5.7e-29 degrees; plus 360 that is 360 itself.
    Keypoints probe = randomKeypoints(12, 8);
    for (auto& o : probe.orientation)
        o = 1e-30f;
    std::vector<SiftCorrespondence> correspondences;
    const PoseInputs inputs = shiftedInputs(probe, correspondences, -1e-30f, 1.0f);
    PoseVoting voting;
    std::vector<PoseCandidate> candidates;
    voting.run(inputs, false, candidates);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_TRUE(candidates[0].valid);
    EXPECT_EQ(candidates[0].rotation, 0.0);
}

TEST(PoseVoting, ScaleVotesOutsideTheHistogramAreDropped)
{
    // Reference scale 6.02 x the probe's: position (-(6.02 - 1)) / 0.05 + 100 = -0.4,
    // which would split into 1.4 and -0.4 votes for bins 0 and 1.
    struct Case {
        float ratio;
        bool voted;
    };
    const Case cases[] = {{6.02f, false}, {1.0f / 6.2f, false}, {5.9f, true}, {1.0f / 5.9f, true}, {1.0f, true}};
    for (const Case& c : cases) {
        const Keypoints probe = randomKeypoints(12, 9);
        std::vector<SiftCorrespondence> correspondences;
        const PoseInputs inputs = shiftedInputs(probe, correspondences, 0.0f, c.ratio);
        PoseVoting voting;
        std::vector<PoseCandidate> candidates;
        voting.run(inputs, false, candidates);
        ASSERT_EQ(candidates.size(), 1u);
        EXPECT_EQ(bool(candidates[0].valid), c.voted) << c.ratio;
        if (c.voted) {
            EXPECT_NEAR(candidates[0].scale, 1.0 / c.ratio, 0.02 / c.ratio) << c.ratio;
        }
    }
}

TEST(PoseVoting, AllPeaksMakesOneCandidatePerPeakInPeakOrder)
{
    // Two groups rotated by 0 and by 90 degrees: without all peaks one candidate,
    // with all peaks at least two, the higher (larger) group's first.
    Keypoints probe = randomKeypoints(30, 10);
    std::vector<SiftCorrespondence> correspondences;
    PoseInputs inputs = shiftedInputs(probe, correspondences, 0.0f, 1.0f);
    for (int i = 0; i < 12; ++i)
        correspondences[std::size_t(i)].orientation += float(kPi / 2);
    inputs.correspondences = correspondences;
    PoseVoting voting;
    std::vector<PoseCandidate> one, all;
    voting.run(inputs, false, one);
    voting.run(inputs, true, all);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_GE(all.size(), 2u);
    EXPECT_NEAR(all[0].rotation, 0.0, 1e-9);
    EXPECT_NEAR(all[1].rotation, kPi / 2, kPi / 180);
    EXPECT_EQ(one[0].rotation, all[0].rotation);
}

TEST(PoseVoting, AllPeaksOnNoiseStopsAtTheCandidateBound)
{
    // Correspondences that agree on nothing: every vote has many peaks.
    const Keypoints probe = randomKeypoints(1200, 11);
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> position(0, 600), angle(-3.1f, 3.1f), scale(1.0f, 20.0f);
    std::vector<SiftCorrespondence> correspondences;
    for (int i = 0; i < probe.count(); ++i)
        correspondences.push_back({i, i, 1.0, 0.0, position(rng), position(rng), angle(rng), scale(rng)});
    const KeypointBox box = boxOf(probe.x.data(), probe.y.data(), probe.count());
    const PoseInputs inputs{view(probe), box, box, correspondences};
    PoseVoting voting;
    std::vector<PoseCandidate> candidates;
    int finished = 0;
    voting.run(inputs, true, candidates, [&](int, std::span<const SiftCorrespondence>) { ++finished; });
    EXPECT_TRUE(voting.lastRunWasCapped());
    EXPECT_EQ(candidates.size(), 8192u);
    EXPECT_GT(finished, 0);
}

}  // namespace
