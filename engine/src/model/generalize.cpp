// Generalisation: removal of redundant regions from a model.
//
// Regions whose SIFT template is too small to be matched are removed. Of two
// regions whose templates match each other with half the best score above the
// threshold, the earlier one is removed, so the later view stays. A threshold
// of 0.9 or less is derived from the model: half the largest self-match score
// (halved) among its regions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "../engine/engine_record.h"
#include "TxCheck.hpp"
#include "TxGuardOpenCv.hpp"
#include "model.h"

namespace qv {
namespace {

using tarvex::Lumidor::IMatchingDetails;
using tarvex::Lumidor::SIFT::FtrMatcherSIFT;
using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
using tarvex::Lumidor::SIFT::MatchingDetailsSIFT;

constexpr double kGivenThresholdLimit = 0.9;

bool usable(const ModelItem& item)
{
    int isUsable = 0;
    return item.sift && item.sift->IsUsable(&isUsable) >= 0 && isUsable;
}

// Half the score of the first match record of reference against the probe set before.
TxResultCode halfScore(FtrMatcherSIFT& matcher, FtrTemplateSIFT* reference, double* value)
{
    IMatchingDetails* details = nullptr;
    TX_TRY(matcher.Match(reference, &details));
    const auto* sift = static_cast<const MatchingDetailsSIFT*>(details);
    *value = (sift != nullptr && sift->Count() > 0) ? sift->Record(0).score * 0.5 : 0.0;
    return TX_OK;
}

TxResultCode effectiveThreshold(FtrMatcherSIFT& matcher, const Model& model, double given, double* threshold)
{
    if (given > kGivenThresholdLimit) {
        // Truncated as a double: any threshold, however large, stays itself.
        *threshold = std::trunc(given + 0.5);
        return TX_OK;
    }
    // Items without a SIFT template have no self-match and are passed over.
    double largest = 0.0;
    for (const auto& item : model.items) {
        if (!item->sift)
            continue;
        TX_TRY(matcher.SetTemplate(item->sift.get()));
        double value = 0.0;
        TX_TRY(halfScore(matcher, item->sift.get(), &value));
        TX_TRY(matcher.FinishMatching());
        largest = std::max(largest, value);
    }
    *threshold = largest * 0.5;
    return TX_OK;
}

TxResultCode generalize(FtrMatcherSIFT& matcher, Model& model, double given)
{
    double threshold = 0.0;
    TX_TRY(effectiveThreshold(matcher, model, given, &threshold));
    const std::size_t n = model.items.size();
    std::vector<bool> marked(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        // Too few keypoints, or none at all: the region cannot be recognised.
        if (!usable(*model.items[i])) {
            marked[i] = true;
            continue;
        }
        TX_TRY(matcher.SetTemplate(model.items[i]->sift.get()));
        for (std::size_t k = i + 1; k < n && !marked[i]; ++k) {
            if (!model.items[k]->sift)
                continue;
            double value = 0.0;
            TX_TRY(halfScore(matcher, model.items[k]->sift.get(), &value));
            if (value > threshold)
                marked[i] = true;
        }
        TX_TRY(matcher.FinishMatching());
    }
    for (std::size_t i = n; i-- > 0;)
        if (marked[i])
            removeItemAt(model, i);
    return TX_OK;
}

}  // namespace
}  // namespace qv

extern "C" TxResultCode QVModelGeneralize(HEngine hEngine, HModel hModel, double threshold)
{
    QV_ENTER();
    TX_CHECK_NULL(hEngine);
    TX_CHECK_NULL(hModel);
    TX_CHECK(!hModel->locked(), TX_ERROR_INVALID_OPERATION, L"Model is locked");
    auto& matcher = hEngine->matcher;
    const int oldUseAllPeaks = matcher.UseAllPeaks;
    matcher.UseAllPeaks = 0;
    const TxResultCode result = tx::guardOpenCv([&] { return qv::generalize(matcher, *hModel, threshold); });
    matcher.UseAllPeaks = oldUseAllPeaks;
    return result;
}
