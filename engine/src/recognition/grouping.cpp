// Grouping of match records into objects.
//
// High speed: per model, the first record with the highest score (strictly
// above 0) among the items whose first record has a pair.
//
// Low speed: every record of those items becomes a candidate: the item
// outline's minimum-area rectangle carried into the image by the record's
// similarity (centre mapped, sides times the scale, angle plus the rotation).
// Two candidates are neighbours when their areas differ by less than 40 %,
// their centres lie closer than 0.2 sqrt(mean area) and their rectangle angles
// differ by less than 0.2 of a half turn (angles folded modulo a half turn).
// Connected components, found breadth first in candidate order, become the
// objects; an object's best candidate is its first one of highest score.
#include "grouping.h"

#include <cmath>
#include <numbers>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "../engine/engine_record.h"
#include "Lumidor.h"
#include "matching_detail_list.h"
#include "similarity_transform.h"

namespace qv {

namespace {

using tarvex::Lumidor::SIFT::MatchingDetailsSIFT;
using tarvex::Lumidor::SIFT::MatchRecordSIFT;

// An item takes part when its first record is supported by at least one pair.
bool itemMatched(const MatchingDetailsSIFT& details)
{
    return details.Count() > 0 && details.Record(0).pairs.count > 0;
}

// The learnt outline's rectangle in model coordinates; a zero rectangle for an
// item without outline points, which then is nobody's neighbour.
MinAreaRect outlineRect(const ModelItem& item)
{
    MinAreaRect rect{};
    if (item.outline.points.empty() || GetMinAreaRect(item.outline, &rect) < 0)
        return MinAreaRect{};
    return rect;
}

}  // namespace

double foldedAngleDifference(double a, double b)
{
    const double e = std::fmod(std::abs(b - a), std::numbers::pi);
    return std::min(e, std::numbers::pi - e);
}

bool candidatesAreSimilar(const GroupCandidate& a, const GroupCandidate& b)
{
    const double areaA = a.width * a.height, areaB = b.width * b.height;
    const double larger = std::max(areaA, areaB), smaller = std::min(areaA, areaB);
    if (!(larger > 0.0))
        return false;
    if (!(1.0 - smaller / larger < kMaxAreaDifference))
        return false;
    const double distance = std::hypot(b.x - a.x, b.y - a.y);
    if (!(distance / std::sqrt((areaA + areaB) * 0.5) < kMaxCentreDistance))
        return false;
    return foldedAngleDifference(a.angle, b.angle) / std::numbers::pi * 0.5 < kMaxAngleDifference;
}

TxResultCode GroupingWorkspace::GroupHighSpeed(const Model& model, const MatchingDetailList& details,
                                               std::vector<GroupedObject>* objects)
{
    objects->clear();
    const int itemCount = std::min(details.ItemCount(), static_cast<int>(model.items.size()));
    double bestScore = 0.0;
    CandidateRef best{-1, -1};
    for (int k = 0; k < itemCount; ++k) {
        const MatchingDetailsSIFT& md = details.Item(k);
        if (!itemMatched(md))
            continue;
        for (int j = 0; j < md.Count(); ++j)
            if (md.Record(j).score > bestScore) {
                bestScore = md.Record(j).score;
                best = {k, j};
            }
    }
    if (best.itemIndex < 0)
        return TX_OK;
    return tx::guardOpenCv([&] {
        GroupedObject object;
        object.best = 0;
        object.score = bestScore;
        object.candidates.push_back(best);
        objects->push_back(std::move(object));
        return TX_OK;
    });
}

TxResultCode GroupingWorkspace::GroupLowSpeed(const Model& model, const MatchingDetailList& details,
                                              std::vector<GroupedObject>* objects)
{
    objects->clear();
    return tx::guardOpenCv([&] {
        candidates_.clear();
        const int itemCount = std::min(details.ItemCount(), static_cast<int>(model.items.size()));
        for (int k = 0; k < itemCount; ++k) {
            const MatchingDetailsSIFT& md = details.Item(k);
            if (!itemMatched(md))
                continue;
            const MinAreaRect rect = outlineRect(*model.items[static_cast<size_t>(k)]);
            for (int j = 0; j < md.Count(); ++j) {
                const MatchRecordSIFT& record = md.Record(j);
                const SimilarityParams sim = similarityOf(record);
                const cv::Matx23f m = SimilarityForward(sim);
                const float cx = static_cast<float>(rect.centerX), cy = static_cast<float>(rect.centerY);
                GroupCandidate c;
                c.x = m(0, 0) * cx + m(0, 1) * cy + m(0, 2);
                c.y = m(1, 0) * cx + m(1, 1) * cy + m(1, 2);
                c.width = rect.width * sim.scale;
                c.height = rect.height * sim.scale;
                c.angle = wrapAngleOnce(rect.angle + sim.angle);
                c.score = record.score;
                c.itemIndex = k;
                c.recordIndex = j;
                candidates_.push_back(c);
            }
        }
        clusterCandidates(candidates_, objects);
        return TX_OK;
    });
}

void GroupingWorkspace::clusterCandidates(const std::vector<GroupCandidate>& candidates,
                                          std::vector<GroupedObject>* objects)
{
    objects->clear();
    const int n = static_cast<int>(candidates.size());
    if (n == 0)
        return;  // nothing matched: no objects
    if (adjacency_.size() < static_cast<size_t>(n))
        adjacency_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        adjacency_[static_cast<size_t>(i)].clear();
    for (int i = 0; i < n; ++i)
        for (int k = i + 1; k < n; ++k)
            if (candidatesAreSimilar(candidates[static_cast<size_t>(i)], candidates[static_cast<size_t>(k)])) {
                adjacency_[static_cast<size_t>(i)].push_back(k);
                adjacency_[static_cast<size_t>(k)].push_back(i);
            }

    // Breadth-first components in candidate order.
    component_.assign(static_cast<size_t>(n), -1);
    queue_.resize(static_cast<size_t>(n));
    int componentCount = 0;
    for (int start = 0; start < n; ++start) {
        if (component_[static_cast<size_t>(start)] >= 0)
            continue;
        const int label = componentCount++;
        component_[static_cast<size_t>(start)] = label;
        size_t head = 0, tail = 0;
        queue_[tail++] = start;
        while (head < tail) {
            const int current = queue_[head++];
            for (int neighbour : adjacency_[static_cast<size_t>(current)])
                if (component_[static_cast<size_t>(neighbour)] < 0) {
                    component_[static_cast<size_t>(neighbour)] = label;
                    queue_[tail++] = neighbour;  // each candidate is queued once
                }
        }
    }

    objects->resize(static_cast<size_t>(componentCount));
    for (int i = 0; i < n; ++i) {
        const GroupCandidate& c = candidates[static_cast<size_t>(i)];
        GroupedObject& object = (*objects)[static_cast<size_t>(component_[static_cast<size_t>(i)])];
        object.candidates.push_back({c.itemIndex, c.recordIndex});
        if (c.score > object.score) {
            object.score = c.score;
            object.best = static_cast<int32_t>(object.candidates.size()) - 1;
        }
    }
}

template <>
void AreaDeleter<GroupingWorkspace>::operator()(GroupingWorkspace* p) const
{
    delete p;
}

TxResultCode createGroupingWorkspace(GroupingWorkspace** ppWorkspace)
{
    TX_CHECK_NULL(ppWorkspace);
    return tx::guardOpenCv([&] {
        *ppWorkspace = new GroupingWorkspace();
        return TX_OK;
    });
}

}  // namespace qv
