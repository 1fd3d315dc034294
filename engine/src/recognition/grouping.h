// Grouping of a model's match records into candidate objects. At high speed a
// model yields at most its single best record; at low speed records whose
// learnt outlines land on about the same place, size and angle in the image
// are clustered, one object per cluster.
#pragma once

#include <cstdint>
#include <vector>

#include "QVEngine.h"
#include "../model/model.h"

namespace qv {

class MatchingDetailList;

// One match record of one item.
struct CandidateRef {
    int32_t itemIndex;
    int32_t recordIndex;
};

// A candidate at low speed: the item outline's minimum-area rectangle carried
// into the image by the record's similarity.
struct GroupCandidate {
    double x, y, width, height, angle;
    double score;
    int32_t itemIndex;
    int32_t recordIndex;
};

struct GroupedObject {
    int32_t best = -1;  // position of the best candidate, -1 when none scores
    double score = 0.0;
    std::vector<CandidateRef> candidates;
};

// Candidate similarity: areas within kMaxAreaDifference of each other, centres
// closer than kMaxCentreDistance times the square root of the mean area,
// angles (modulo a half turn) closer than kMaxAngleDifference of a half turn.
constexpr double kMaxAreaDifference = 0.4;
constexpr double kMaxCentreDistance = 0.2;
constexpr double kMaxAngleDifference = 0.2;

bool candidatesAreSimilar(const GroupCandidate& a, const GroupCandidate& b);

// The rectangle-angle difference folded into [0, pi / 2]: rectangles repeat
// every half turn.
double foldedAngleDifference(double a, double b);

// The workspace of grouping; its arrays keep their allocation from one
// recognition to the next. Not for use by several threads at once.
class GroupingWorkspace {
public:
    // The objects of every model of the last grouping, by model index.
    std::vector<std::vector<GroupedObject>> objectsByModel;

    // At most one object: the first record with the highest score among the
    // items whose first record has at least one pair.
    static TxResultCode GroupHighSpeed(const Model& model, const MatchingDetailList& details,
                                       std::vector<GroupedObject>* objects);
    // Clusters of similar candidates (connected components in candidate order).
    TxResultCode GroupLowSpeed(const Model& model, const MatchingDetailList& details,
                               std::vector<GroupedObject>* objects);
    // Clusters of given candidates; exposed for tests.
    void clusterCandidates(const std::vector<GroupCandidate>& candidates, std::vector<GroupedObject>* objects);

private:
    std::vector<GroupCandidate> candidates_;
    std::vector<std::vector<int32_t>> adjacency_;
    std::vector<int32_t> component_;
    std::vector<int32_t> queue_;
};

}  // namespace qv
