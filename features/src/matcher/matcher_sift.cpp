// matcher_sift.cpp - FtrMatcherSIFT: the probe copy, the interface checks, and
// the records made from the scored hypotheses.
#include <new>

#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "lumidor/sift_matcher.h"
#include "hypothesis_assignment.h"
#include "matcher_constants.h"
#include "sift_match_core.h"

namespace tarvex::Lumidor::SIFT {

namespace {

// An empty template gives the default view: count 0 and null pointers. Otherwise the view points
// into t's own arrays and is only usable while those stay put.
KeypointSet keypointsOf(const FtrTemplateSIFT& t)
{
    if (t.IsEmpty())
        return {};
    return {t.KeypointCount(), t.DescriptorLength(), t.X(), t.Y(), t.Orientations(), t.Scales(), t.Descriptors()};
}

}  // namespace

// The match core is held here, created with the matcher and owned through workspace_.
struct FtrMatcherSIFT::Workspace {
    SiftMatchCore core;
};

FtrMatcherSIFT::FtrMatcherSIFT() : workspace_(std::make_unique<Workspace>()) {}

FtrMatcherSIFT::~FtrMatcherSIFT() = default;

int FtrMatcherSIFT::GetTypeId(int* pTypeId) const
{
    TX_CHECK_NULL(pTypeId);
    *pTypeId = kTypeId;
    return TX_OK;
}

int FtrMatcherSIFT::GetSubTypeId(int* pSubTypeId) const
{
    TX_CHECK_NULL(pSubTypeId);
    *pSubTypeId = kSubTypeId;
    return TX_OK;
}

int FtrMatcherSIFT::SetTemplate(IFtrTemplate* pTemplate)
{
    return tx::guardOpenCv([&]() -> int {
        // Whatever fails below, no stale probe stays behind.
        probe_.Clear();
        // The core keeps a view into probe_'s storage. It is reset together with probe_ so that,
        // on any early return below, it never points at cleared data.
        workspace_->core.setProbe({});
        TX_CHECK_NULL(pTemplate);
        // A template of another kind gives null here, which the check turns into an
        // invalid-argument error.
        const auto* probe = dynamic_cast<const FtrTemplateSIFT*>(pTemplate);
        TX_CHECK(probe != nullptr, TX_ERROR_INVALID_ARGUMENT, L"pTemplate is invalid");
        TX_TRY(probe_.CopyFrom(*probe));
        // The core gets a view of the matcher's own copy, not of the caller's template.
        workspace_->core.setProbe(keypointsOf(probe_));
        return TX_OK;
    });
}

// Appends one record per scored pose, in the core's order. Each record takes its pairCount pairs
// from the shared pair list, starting at firstPair. On allocation failure it returns early with a
// partly filled list, which Match then clears.
int FtrMatcherSIFT::fillDetails()
{
    const SiftMatchCore& core = workspace_->core;
    for (const ScoredPose& pose : core.poses()) {
        MatchRecordSIFT* record = details_.AddMatch();
        if (record == nullptr || record->pairs.SetCount(pose.pairCount) < 0)
            return TX_ERROR_OUT_OF_MEMORY;
        const PoseCandidate& c = core.candidate(pose.candidate);
        record->centreX = c.centreX;
        record->centreY = c.centreY;
        record->rotation = c.rotation;
        record->scale = c.scale;
        record->translationX = c.translationX;
        record->translationY = c.translationY;
        record->score = pose.score;
        for (int i = 0; i < pose.pairCount; ++i) {
            const KeypointPair& pair = core.pairs()[std::size_t(pose.firstPair + i)];
            record->pairs.data[i] = {pair.probeIndex, pair.referenceIndex};
        }
    }
    return TX_OK;
}

int FtrMatcherSIFT::Match(IFtrTemplate* pTemplate, IMatchingDetails** ppDetails)
{
    // Records from the previous match are dropped before anything else.
    details_.Clear();
    int result = TX_OK;
    if (ppDetails == nullptr) {
        result = tx::fail(TX_ERROR_NULL_ARGUMENT, L"ppDetails is NULL");
    } else {
        result = tx::guardOpenCv([&]() -> int {
            const auto* reference = dynamic_cast<const FtrTemplateSIFT*>(pTemplate);
            // A null reference, or one of another type, is matched as an empty keypoint set.
            workspace_->core.match(reference ? keypointsOf(*reference) : KeypointSet{}, UseAllPeaks != 0);
            return fillDetails();
        });
        // Any failure discards whatever fillDetails appended, so the single zero record below is
        // all that remains.
        if (result < 0)
            details_.Clear();
    }
    // The engine reads the first record of every match: there is always one.
    if (details_.Count() == 0) {
        MatchRecordSIFT* none = details_.AddMatch();
        if (none == nullptr)
            return tx::fail(TX_ERROR_OUT_OF_MEMORY);
        none->centreX = none->centreY = none->rotation = none->scale = 0.0;
        none->translationX = none->translationY = none->score = 0.0;
        none->pairs.count = 0;
    }
    // The details are handed out only on success; after a failure the zero record still exists but
    // *ppDetails is left untouched.
    if (ppDetails != nullptr && result >= 0)
        *ppDetails = &details_;
    return result;
}

std::span<const NearestNeighbour> FtrMatcherSIFT::Neighbours() const
{
    return workspace_->core.nearest();
}

double FtrMatcherSIFT::SupportScore(double supportSum, int referenceCount)
{
    return matchScore(supportSum, referenceCount);
}

double FtrMatcherSIFT::DistanceWeight(std::int32_t distance)
{
    return weightOfDistance(distance);
}

// Each deviation is divided by its tolerance and squared. So a rotation of exactly
// kRotationTolerance with ratio 1 and no shift costs 1.0, and dx = 25 alone costs (25 / 50)^2 =
// 0.25.
double FtrMatcherSIFT::PairError(double angle, double ratio, double dx, double dy)
{
    const double a = angle / kRotationTolerance, s = (ratio - 1.0) / (kScaleTolerance - 1.0);
    const double x = dx / kTranslationTolerance, y = dy / kTranslationTolerance;
    return a * a + s * s + x * x + y * y;
}

// There is nothing to finish: results are complete when Match returns.
int FtrMatcherSIFT::FinishMatching()
{
    return TX_OK;
}

int FtrMatcherSIFT::MatchEx(IFtrTemplate*, int, IMatchingDetails**)
{
    return tx::fail(TX_ERROR_NOT_IMPLEMENTED);
}

int FtrMatcherSIFT::GetFlags(int* pFlags) const
{
    TX_CHECK_NULL(pFlags);
    *pFlags = 0;
    return TX_OK;
}

// Returns the matcher's own copy of the probe, which is cleared or replaced by the next
// SetTemplate.
int FtrMatcherSIFT::GetTemplate(IFtrTemplate** ppTemplate)
{
    TX_CHECK_NULL(ppTemplate);
    *ppTemplate = &probe_;
    return TX_OK;
}

}  // namespace tarvex::Lumidor::SIFT
