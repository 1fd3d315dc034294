// FtrMatcherSIFT and MatchingDetailsSIFT through their interfaces: type ids,
// argument checks, the all-zero record of every match that finds nothing, the
// identity of a template matched with itself, and the details' reuse and copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lumidor/sift_matcher.h"
#include "sift_matcher_fixtures.h"

using namespace tarvex::Lumidor;
using namespace tarvex::Lumidor::SIFT;
using namespace tx::test;

namespace {

// Score that matchScore gives when every reference keypoint is paired with weight 1 and no error;
// a template matched with itself must land at or just under it.
constexpr double kFullSupportScore = 1361706.0;

// A template of another kind, to be refused as a SIFT template.
class OtherTemplate : public IFtrTemplate {
public:
    // Reports type id 6 with subtype 1. SetTemplate refuses it with TX_ERROR_INVALID_ARGUMENT, and
    // Match finds nothing when it is the reference.
    int GetTypeId(int* p) const override { return *p = 6, 0; }
    int GetSubTypeId(int* p) const override { return *p = 1, 0; }
    int Load(const void*, int, int*) override { return 0; }
    int Save(void*, int, int*) const override { return 0; }
    int GetData(void** pp) override { return *pp = nullptr, 0; }
    int GetSize(int* p) const override { return *p = 0, 0; }
    int IsUsable(int* p) const override { return *p = 0, 0; }
};

// Checks what every failed or empty match leaves: exactly one record, with centre, rotation,
// scale, translation and score all zero and no pairs. ASSERT_EQ on the count returns before
// Record(0) is read when there is no record.
void expectSingleZeroRecord(const MatchingDetailsSIFT& details)
{
    ASSERT_EQ(details.Count(), 1);
    const MatchRecordSIFT& r = details.Record(0);
    EXPECT_EQ(r.centreX, 0.0);
    EXPECT_EQ(r.centreY, 0.0);
    EXPECT_EQ(r.rotation, 0.0);
    EXPECT_EQ(r.scale, 0.0);
    EXPECT_EQ(r.translationX, 0.0);
    EXPECT_EQ(r.translationY, 0.0);
    EXPECT_EQ(r.score, 0.0);
    EXPECT_EQ(r.pairs.count, 0);
}

// Match hands out an IMatchingDetails pointer; the tests take it to be a MatchingDetailsSIFT and
// cast it without any check.
MatchingDetailsSIFT& detailsOf(IMatchingDetails* details)
{
    return *static_cast<MatchingDetailsSIFT*>(details);
}

TEST(FtrMatcherSIFT, TypeIdsAndFixedAnswers)
{
    FtrMatcherSIFT matcher;
    MatchingDetailsSIFT details;
    int id = -1, sub = -1;
    // The matcher reports type 2, subtype 0, and its details report type 0, subtype 0; each getter
    // returns 0 on success.
    EXPECT_EQ(matcher.GetTypeId(&id), 0);
    EXPECT_EQ(matcher.GetSubTypeId(&sub), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(sub, 0);
    EXPECT_EQ(details.GetTypeId(&id), 0);
    EXPECT_EQ(details.GetSubTypeId(&sub), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(sub, 0);

    // FinishMatching succeeds, MatchEx is not implemented even for null arguments, and a new
    // matcher has no flags and UseAllPeaks off.
    EXPECT_EQ(matcher.FinishMatching(), 0);
    IMatchingDetails* out = nullptr;
    EXPECT_EQ(matcher.MatchEx(nullptr, 0, &out), TX_ERROR_NOT_IMPLEMENTED);
    int flags = -1;
    EXPECT_EQ(matcher.GetFlags(&flags), 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(matcher.UseAllPeaks, 0);
}

TEST(FtrMatcherSIFT, NullOutPointersAnswerMinus11)
{
    FtrMatcherSIFT matcher;
    MatchingDetailsSIFT details;
    // Each getter refuses a null out pointer with TX_ERROR_NULL_ARGUMENT instead of writing
    // through it.
    EXPECT_EQ(matcher.GetTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(matcher.GetSubTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(matcher.GetFlags(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(matcher.GetTemplate(nullptr), TX_ERROR_NULL_ARGUMENT);
    // Writing through them would crash the caller's process.
    EXPECT_EQ(details.GetTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(details.GetSubTypeId(nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(FtrMatcherSIFT, SetTemplateRefusesWhatIsNoSiftProbe)
{
    FtrMatcherSIFT matcher;
    const Keypoints k = randomKeypoints(30, 1);
    FtrTemplateSIFT good, empty;
    ASSERT_EQ(k.loadInto(good), 0);
    OtherTemplate other;
    // A null probe and an empty template are refused as null arguments, and a template of another
    // type as an invalid one.
    const struct {
        IFtrTemplate* probe;
        int expected;
    } cases[] = {{nullptr, TX_ERROR_NULL_ARGUMENT}, {&other, TX_ERROR_INVALID_ARGUMENT},
                 {&empty, TX_ERROR_NULL_ARGUMENT}};
    for (const auto& c : cases) {
        // The good probe is set again before each case, so the match below shows that this
        // refusal, not an earlier one, emptied the matcher.
        ASSERT_EQ(matcher.SetTemplate(&good), 0);
        EXPECT_EQ(matcher.SetTemplate(c.probe), c.expected);
        // The refused probe leaves nothing to match: not even the previous one.
        IMatchingDetails* out = nullptr;
        // Match still returns 0 without a probe; the failure shows only as the zero record.
        ASSERT_EQ(matcher.Match(&good, &out), 0);
        expectSingleZeroRecord(detailsOf(out));
    }
}

TEST(FtrMatcherSIFT, GetTemplateGivesTheMatchersOwnCopy)
{
    FtrMatcherSIFT matcher;
    FtrTemplateSIFT probe;
    ASSERT_EQ(randomKeypoints(15, 2).loadInto(probe), 0);
    ASSERT_EQ(matcher.SetTemplate(&probe), 0);
    IFtrTemplate* copy = nullptr;
    // GetTemplate hands out an object other than the one passed to SetTemplate, yet the two save
    // to the same bytes.
    ASSERT_EQ(matcher.GetTemplate(&copy), 0);
    ASSERT_NE(copy, &probe);
    std::vector<std::uint8_t> a(4096), b(4096);
    int sizeA = 0, sizeB = 0;
    ASSERT_EQ(probe.Save(a.data(), int(a.size()), &sizeA), 0);
    ASSERT_EQ(copy->Save(b.data(), int(b.size()), &sizeB), 0);
    ASSERT_EQ(sizeA, sizeB);
    EXPECT_EQ(std::vector<std::uint8_t>(a.begin(), a.begin() + sizeA), std::vector<std::uint8_t>(b.begin(), b.begin() + sizeB));
}

TEST(FtrMatcherSIFT, MatchesThatFindNothingGiveOneZeroRecord)
{
    const Keypoints k = randomKeypoints(40, 3);
    // Nine keypoints, too few for a match to find anything; they are used once as the probe and
    // once as the reference.
    Keypoints nine = k;
    nine.truncate(9);
    FtrTemplateSIFT full, fewKeypoints, empty, shortDescriptors;
    ASSERT_EQ(k.loadInto(full), 0);
    ASSERT_EQ(nine.loadInto(fewKeypoints), 0);
    // Descriptors of 64 bytes: a template this library never makes, but one that can be built.
    ASSERT_EQ(shortDescriptors.Allocate(40, 64), 0);
    for (int i = 0; i < 40; ++i) {
        shortDescriptors.X()[i] = k.x[std::size_t(i)];
        shortDescriptors.Y()[i] = k.y[std::size_t(i)];
        shortDescriptors.Orientations()[i] = k.orientation[std::size_t(i)];
        shortDescriptors.Scales()[i] = k.scale[std::size_t(i)];
    }
    std::memcpy(shortDescriptors.Descriptors(), k.descriptors.data(), 40 * 64);
    OtherTemplate other;

    const struct {
        const char* name;
        FtrTemplateSIFT* probe;
        IFtrTemplate* reference;
    } cases[] = {
        {"no reference", &full, nullptr},
        {"empty reference", &full, &empty},
        {"reference of another kind", &full, &other},
        {"9 reference keypoints", &full, &fewKeypoints},
        {"9 probe keypoints", &fewKeypoints, &full},
        {"reference descriptors of 64 bytes", &full, &shortDescriptors},
        {"probe descriptors of 64 bytes", &shortDescriptors, &full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs with UseAllPeaks off and on, each time on a fresh matcher, so no details
        // from an earlier run remain.
        for (int allPeaks : {0, 1}) {
            FtrMatcherSIFT matcher;
            matcher.UseAllPeaks = allPeaks;
            ASSERT_EQ(matcher.SetTemplate(c.probe), 0);
            IMatchingDetails* out = nullptr;
            // Match answers 0 even for a null, empty or foreign reference; finding nothing is
            // reported through the details, not as an error code.
            ASSERT_EQ(matcher.Match(c.reference, &out), 0);
            ASSERT_NE(out, nullptr);
            expectSingleZeroRecord(detailsOf(out));
        }
    }
}

TEST(FtrMatcherSIFT, NullDetailsPointerStillLeavesOneRecord)
{
    FtrMatcherSIFT matcher;
    FtrTemplateSIFT t;
    ASSERT_EQ(randomKeypoints(30, 4).loadInto(t), 0);
    ASSERT_EQ(matcher.SetTemplate(&t), 0);
    IMatchingDetails* out = nullptr;
    // A self-match first, so that the details hold a record with a positive score before the
    // failing call.
    ASSERT_EQ(matcher.Match(&t, &out), 0);
    ASSERT_GT(detailsOf(out).Record(0).score, 0.0);
    // The null out pointer is refused, yet the matcher's own details are still reset to one zero
    // record. The pointer from the first match sees that reset, because the matcher owns the
    // details and reuses them across calls.
    EXPECT_EQ(matcher.Match(&t, nullptr), TX_ERROR_NULL_ARGUMENT);
    expectSingleZeroRecord(detailsOf(out));
}

TEST(FtrMatcherSIFT, TemplateAgainstItselfIsTheIdentity)
{
    const Keypoints k = randomKeypoints(50, 5);
    FtrTemplateSIFT t;
    ASSERT_EQ(k.loadInto(t), 0);
    // Both settings of UseAllPeaks must give a single pose with no rotation, scale 1 and no shift.
    for (int allPeaks : {0, 1}) {
        FtrMatcherSIFT matcher;
        matcher.UseAllPeaks = allPeaks;
        ASSERT_EQ(matcher.SetTemplate(&t), 0);
        IMatchingDetails* out = nullptr;
        ASSERT_EQ(matcher.Match(&t, &out), 0);
        const MatchingDetailsSIFT& details = detailsOf(out);
        ASSERT_EQ(details.Count(), 1);
        const MatchRecordSIFT& r = details.Record(0);
        EXPECT_EQ(r.rotation, 0.0);
        EXPECT_EQ(r.scale, 1.0);
        EXPECT_EQ(r.translationX, 0.0);
        EXPECT_EQ(r.translationY, 0.0);
        // The rotation centre is the middle of the keypoints' integer box.
        const auto [minX, maxX] = std::minmax_element(k.x.begin(), k.x.end());
        const auto [minY, maxY] = std::minmax_element(k.y.begin(), k.y.end());
        // This uses integer arithmetic. For x running from 3.7 to 20.2 the box is 3..20, so its
        // width is 18 and the centre is 18 / 2 + 3 = 12.
        EXPECT_EQ(r.centreX, (int(*maxX) - int(*minX) + 1) / 2 + int(*minX));
        EXPECT_EQ(r.centreY, (int(*maxY) - int(*minY) + 1) / 2 + int(*minY));
        ASSERT_EQ(r.pairs.count, 50);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(r.pairs[i].probeIndex, i);
            EXPECT_EQ(r.pairs[i].referenceIndex, i);
        }
        EXPECT_LE(r.score, kFullSupportScore);
        EXPECT_GT(r.score, kFullSupportScore * 0.999);
    }
}

TEST(MatchingDetailsSIFT, ClearKeepsRecordsForReuse)
{
    MatchingDetailsSIFT details;
    // Clear sets the count to 0 but keeps the record objects, so AddMatch hands back the same two
    // records in the same order.
    MatchRecordSIFT* first = details.AddMatch();
    MatchRecordSIFT* second = details.AddMatch();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->pairs.Add({1, 2}), 0);
    details.Clear();
    EXPECT_EQ(details.Count(), 0);
    EXPECT_EQ(details.AddMatch(), first);
    EXPECT_EQ(details.AddMatch(), second);
}

TEST(MatchingDetailsSIFT, CopyFromIsDeepAndSurvivesTheNextMatch)
{
    const Keypoints k = randomKeypoints(30, 6);
    FtrTemplateSIFT t;
    ASSERT_EQ(k.loadInto(t), 0);
    FtrMatcherSIFT matcher;
    ASSERT_EQ(matcher.SetTemplate(&t), 0);
    IMatchingDetails* out = nullptr;
    ASSERT_EQ(matcher.Match(&t, &out), 0);

    MatchingDetailsSIFT copy;
    copy.AddMatch();  // a stale record that the copy replaces
    copy.AddMatch();
    copy.AddMatch();
    // CopyFrom replaces the three stale records, leaving only the match's one record.
    ASSERT_EQ(copy.CopyFrom(detailsOf(out)), 0);
    ASSERT_EQ(copy.Count(), 1);
    const MatchRecordSIFT& original = detailsOf(out).Record(0);
    const MatchRecordSIFT& copied = copy.Record(0);
    EXPECT_EQ(copied.score, original.score);
    EXPECT_EQ(copied.centreX, original.centreX);
    ASSERT_EQ(copied.pairs.count, 30);
    EXPECT_NE(copied.pairs.data, original.pairs.data);

    const double score = copied.score;
    ASSERT_EQ(matcher.Match(nullptr, &out), 0);  // overwrites the matcher's details
    // The matcher's details were overwritten by the next match, yet the copy still holds the
    // earlier score and all 30 pairs.
    EXPECT_EQ(copy.Record(0).score, score);
    EXPECT_EQ(copy.Record(0).pairs.count, 30);
    EXPECT_EQ(copy.Record(0).pairs[29].referenceIndex, 29);
    // Copying a details object onto itself succeeds and leaves its record count at 1.
    EXPECT_EQ(copy.CopyFrom(copy), 0);
    EXPECT_EQ(copy.Count(), 1);
}

}  // namespace
