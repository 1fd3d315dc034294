// Verification of one item's match records right after matching, before they
// are grouped: a record whose pairs no transform explains loses its score (so
// grouping never picks it), a sound record keeps only the pairs of its sound
// transform, and an item left without a sound record gets one more record
// made from its distinctive pairs when those agree on a homography.
#include <vector>

#include "distinct_pair_match.h"
#include "match_verification.h"
#include "matching_detail_list.h"
#include "recognition_pipeline.h"
#include "../model/model.h"

namespace qv {

namespace {

using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
using tarvex::Lumidor::SIFT::MatchingDetailsSIFT;
using tarvex::Lumidor::SIFT::MatchRecordSIFT;

// Checks one record; returns its SoundTransform bits. A sound record keeps
// only its sound pairs and the refined similarity; another one loses its score.
unsigned verifyRecord(const FtrTemplateSIFT& probe, const ModelItem& item, MatchRecordSIFT* record)
{
    if (record->pairs.count == 0 || !item.sift)
        return kSoundNone;
    // Too few pairs for any transform to hold (most records of items that are
    // not there): no need to look at them.
    if (record->pairs.count < kMinSimilarityPairs) {
        record->score = 0.0;
        return kSoundNone;
    }
    MatchGeometry match;
    match.similarity = similarityOf(*record);
    Shape::CopyFrom(&item.outline, &match.itemOutline);
    std::vector<int> pairIndex;
    collectPairs(*record, probe, item.sift.get(), &match, &pairIndex);
    std::vector<int> kept;
    const unsigned sound = verifyMatch(&match, &kept);
    if (sound == kSoundNone) {
        record->score = 0.0;
        return kSoundNone;
    }
    record->centreX = match.similarity.centreX;
    record->centreY = match.similarity.centreY;
    record->rotation = match.similarity.angle;
    record->scale = match.similarity.scale;
    record->translationX = match.similarity.translationX;
    record->translationY = match.similarity.translationY;
    for (size_t i = 0; i < kept.size(); ++i)
        record->pairs[static_cast<int>(i)] = record->pairs[pairIndex[static_cast<size_t>(kept[i])]];
    record->pairs.count = static_cast<int>(kept.size());
    return sound;
}

}  // namespace

TxResultCode verifyItemMatches(Engine& engine, const FtrTemplateSIFT& probe, const ModelItem& item,
                               MatchingDetailsSIFT* details, std::vector<unsigned>* sound)
{
    sound->assign(static_cast<size_t>(details->Count()), kSoundNone);
    bool anySound = false;
    for (int r = 0; r < details->Count(); ++r) {
        (*sound)[static_cast<size_t>(r)] = verifyRecord(probe, item, &details->Record(r));
        anySound = anySound || ((*sound)[static_cast<size_t>(r)] != kSoundNone && details->Record(r).score > 0.0);
    }
    if (anySound || !item.sift)
        return TX_OK;
    MatchRecordSIFT found;
    if (!matchDistinctPairs(engine.matcher.Neighbours(), probe, *item.sift, &found))
        return TX_OK;
    const unsigned foundSound = verifyRecord(probe, item, &found);
    if (foundSound == kSoundNone)
        return TX_OK;
    // Grouping passes over an item whose first record has no pair: the found
    // record takes the place of the empty one the matcher leaves.
    const bool replaceEmpty = details->Count() > 0 && details->Record(0).pairs.count == 0;
    MatchRecordSIFT* added = replaceEmpty ? &details->Record(0) : details->AddMatch();
    if (added == nullptr)
        return TX_ERROR_OUT_OF_MEMORY;
    TX_TRY(tarvex::Lumidor::SIFT::CopyMatchRecord(found, added));
    if (replaceEmpty)
        (*sound)[0] = foundSound;
    else
        sound->push_back(foundSound);
    return TX_OK;
}

}  // namespace qv
