// Grouping of match records into objects: the candidate similarity test, the
// clusters, and the high- and low-speed grouping of a model's match details.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "../src/recognition/grouping.h"
#include "../src/recognition/matching_detail_list.h"

namespace {

using qv::GroupCandidate;
using qv::GroupedObject;
using tarvex::Lumidor::SIFT::MatchRecordSIFT;

constexpr double kPi = std::numbers::pi;

GroupCandidate rect(double x, double y, double w, double h, double angle, double score = 1.0, int item = 0,
                    int record = 0)
{
    return {x, y, w, h, angle, score, item, record};
}

TEST(CandidateSimilarity, AngleFoldIsModuloHalfTurn)
{
    struct Case {
        double a, b, expected;
    };
    const Case cases[] = {
        {0.0, 0.3, 0.3},
        {0.1, 2 * kPi - 0.1, 0.2},  // a difference beyond pi folds back to a small one
        {0.0, kPi, 0.0},            // a rectangle turned half round is the same rectangle
        {0.0, 3 * kPi / 2, kPi / 2},
        {0.2, kPi + 0.5, 0.3},
        {1.0, 1.0 + kPi / 2, kPi / 2},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(qv::foldedAngleDifference(c.a, c.b), c.expected, 1e-12) << c.a << " " << c.b;
        EXPECT_NEAR(qv::foldedAngleDifference(c.b, c.a), c.expected, 1e-12);
    }
}

TEST(CandidateSimilarity, TableOfPairs)
{
    struct Case {
        const char* name;
        GroupCandidate a, b;
        bool similar;
    };
    const Case cases[] = {
        {"same place, size and angle", rect(100, 100, 80, 60, 0.5), rect(100, 100, 80, 60, 0.5), true},
        {"area twice as large", rect(100, 100, 80, 60, 0.5), rect(100, 100, 160, 60, 0.5), false},
        {"area a third larger", rect(100, 100, 80, 60, 0.5), rect(100, 100, 80, 80, 0.5), true},
        // 0.2 x sqrt(4800) = 13.9
        {"centres 13 apart", rect(100, 100, 80, 60, 0.5), rect(113, 100, 80, 60, 0.5), true},
        {"centres 15 apart", rect(100, 100, 80, 60, 0.5), rect(115, 100, 80, 60, 0.5), false},
        {"turned half round", rect(100, 100, 80, 60, 0.2), rect(100, 100, 80, 60, 0.2 + kPi), true},
        {"angles 6.18 apart fold to 0.1", rect(100, 100, 80, 60, 0.05), rect(100, 100, 80, 60, 6.23), true},
        {"quarter turn", rect(100, 100, 80, 60, 0.0), rect(100, 100, 80, 60, kPi / 2), false},
        {"empty rectangles", rect(100, 100, 0, 0, 0.0), rect(100, 100, 0, 0, 0.0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::candidatesAreSimilar(c.a, c.b), c.similar) << c.name;
        EXPECT_EQ(qv::candidatesAreSimilar(c.b, c.a), c.similar) << c.name;
    }
}

TEST(Clustering, NoCandidatesGiveNoObjects)
{
    qv::GroupingWorkspace workspace;
    std::vector<GroupedObject> objects(3);
    workspace.clusterCandidates({}, &objects);
    EXPECT_TRUE(objects.empty());
}

// A chain A ~ B ~ C is one object even though A and C are not neighbours;
// its best candidate is the first of the highest score.
TEST(Clustering, ComponentsInCandidateOrder)
{
    const std::vector<GroupCandidate> candidates = {
        rect(100, 100, 80, 60, 0, 5.0, 0, 0),  // A
        rect(400, 100, 80, 60, 0, 9.0, 1, 0),  // D, alone
        rect(110, 100, 80, 60, 0, 7.0, 0, 1),  // B, next to A and C
        rect(120, 100, 80, 60, 0, 7.0, 2, 0),  // C, 20 from A
        rect(400, 300, 80, 60, 0, 0.0, 3, 0),  // E, scores nothing
    };
    ASSERT_FALSE(qv::candidatesAreSimilar(candidates[0], candidates[3]));
    qv::GroupingWorkspace workspace;
    std::vector<GroupedObject> objects;
    workspace.clusterCandidates(candidates, &objects);
    ASSERT_EQ(objects.size(), 3u);
    ASSERT_EQ(objects[0].candidates.size(), 3u);
    EXPECT_EQ(objects[0].best, 1);  // B: first of the two sevens
    EXPECT_EQ(objects[0].candidates[1].itemIndex, 0);
    EXPECT_EQ(objects[0].candidates[1].recordIndex, 1);
    EXPECT_DOUBLE_EQ(objects[0].score, 7.0);
    EXPECT_EQ(objects[1].best, 0);
    EXPECT_DOUBLE_EQ(objects[1].score, 9.0);
    EXPECT_EQ(objects[2].best, -1);  // no candidate scores: no result
}

// One match record: the outline's centre (50, 25) turned by angle and moved
// by (tx, ty), supported by pairs pairs.
struct Record {
    double tx, ty, score;
    int pairs = 5;
    double angle = 0.0;
};

// Match details built by hand: item k gets the records given.
struct Fixture {
    QVModel model;
    std::unique_ptr<qv::MatchingDetailList> details;

    explicit Fixture(const std::vector<std::vector<Record>>& records)
    {
        qv::MatchingDetailList* raw = nullptr;
        EXPECT_EQ(qv::MatchingDetailList::Create(static_cast<int>(records.size()), &raw), TX_OK);
        details.reset(raw);
        for (size_t k = 0; k < records.size(); ++k) {
            auto item = std::make_unique<qv::ModelItem>();
            item->outline.points = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
            item->outline.RecomputeCenter();
            model.items.push_back(std::move(item));
            for (const Record& r : records[k]) {
                MatchRecordSIFT* added = details->Item(static_cast<int>(k)).AddMatch();
                added->centreX = 50;
                added->centreY = 25;
                added->rotation = r.angle;
                added->scale = 1.0;
                added->translationX = r.tx;
                added->translationY = r.ty;
                added->score = r.score;
                added->pairs.SetCount(0);
                for (int i = 0; i < r.pairs; ++i)
                    added->pairs.Add({i, i});
            }
        }
    }
};

Record record(double tx, double ty, double score, int pairs = 5, double angle = 0.0)
{
    return {tx, ty, score, pairs, angle};
}

TEST(HighSpeedGrouping, BestRecordOfMatchedItems)
{
    // Item 0 matched nothing (its first record has no pair, though a later one
    // scores high); item 2's second record is the best; item 3 ties it later.
    Fixture f({{record(0, 0, 0, 0), record(0, 0, 900)}, {record(0, 0, 50)}, {record(0, 0, 60), record(0, 0, 70)},
               {record(0, 0, 70)}});
    std::vector<GroupedObject> objects;
    ASSERT_EQ(qv::GroupingWorkspace::GroupHighSpeed(f.model, *f.details, &objects), TX_OK);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].best, 0);
    EXPECT_DOUBLE_EQ(objects[0].score, 70.0);
    EXPECT_EQ(objects[0].candidates[0].itemIndex, 2);
    EXPECT_EQ(objects[0].candidates[0].recordIndex, 1);
}

TEST(HighSpeedGrouping, NothingMatchedGivesNoObject)
{
    Fixture f({{record(0, 0, 0, 0)}, {record(0, 0, 0, 0)}});
    std::vector<GroupedObject> objects(1);
    ASSERT_EQ(qv::GroupingWorkspace::GroupHighSpeed(f.model, *f.details, &objects), TX_OK);
    EXPECT_TRUE(objects.empty());
}

TEST(LowSpeedGrouping, CoincidingRecordsJoinDistantOnesSplit)
{
    // Records 0 and 1 of item 0 put the outline at the same place; record 2
    // puts it 300 pixels away; item 1 agrees with record 2 turned half round.
    Fixture f({{record(10, 10, 40), record(11, 10, 80), record(310, 10, 30)},
               {record(310, 10, 35, 5, kPi)}});
    qv::GroupingWorkspace workspace;
    std::vector<GroupedObject> objects;
    ASSERT_EQ(workspace.GroupLowSpeed(f.model, *f.details, &objects), TX_OK);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].candidates.size(), 2u);
    EXPECT_DOUBLE_EQ(objects[0].score, 80.0);
    EXPECT_EQ(objects[0].candidates[static_cast<size_t>(objects[0].best)].recordIndex, 1);
    // Turned half round about the outline's centre, item 1 covers the same
    // rectangle as record 2: one object, whose best is item 1.
    ASSERT_EQ(objects[1].candidates.size(), 2u);
    EXPECT_DOUBLE_EQ(objects[1].score, 35.0);
    EXPECT_EQ(objects[1].candidates[static_cast<size_t>(objects[1].best)].itemIndex, 1);
}

TEST(LowSpeedGrouping, NothingMatchedGivesNoObjects)
{
    Fixture f({{record(0, 0, 0, 0)}});
    qv::GroupingWorkspace workspace;
    std::vector<GroupedObject> objects(2);
    ASSERT_EQ(workspace.GroupLowSpeed(f.model, *f.details, &objects), TX_OK);
    EXPECT_TRUE(objects.empty());
}

}  // namespace
