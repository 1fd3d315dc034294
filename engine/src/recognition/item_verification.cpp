// Verification of one item's match records right after matching, before they
// are grouped: a record whose pairs no transform explains loses its score (so
// grouping never picks it), a sound record keeps only the pairs of its sound
// transform, and an item left without a sound record gets one more record
// made from its distinctive pairs when those agree on a homography.
#include <vector>

#include "distinct_pair_match.h"
#include "predicted_pairs.h"
#include "result_transform.h"
#include "match_verification.h"
#include "matching_detail_list.h"
#include "recognition_pipeline.h"
#include "../model/model.h"

namespace qv {

namespace {

using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
using tarvex::Lumidor::SIFT::MatchingDetailsSIFT;
using tarvex::Lumidor::SIFT::MatchRecordSIFT;

// Verifies the record's pairs; keeps the sound ones and the refined
// similarity in the record.
unsigned verifyPairs(const FtrTemplateSIFT& probe, const ModelItem& item, MatchRecordSIFT* record,
                     MatchGeometry* verified)
{
    MatchGeometry& match = *verified;
    match.similarity = similarityOf(*record);
    Shape::CopyFrom(&item.outline, &match.itemOutline);
    std::vector<int> pairIndex;
    collectPairs(*record, probe, item.sift.get(), &match, &pairIndex);
    std::vector<int> kept;
    const unsigned sound = verifyMatch(&match, &kept);
    if (sound == kSoundNone)
        return kSoundNone;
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

// Checks one record; returns its SoundTransform bits. A sound record gains
// the pairs its transform predicts and is checked again with them.
unsigned verifyRecord(const FtrTemplateSIFT& probe, const ModelItem& item, MatchRecordSIFT* record)
{
    if (record->pairs.count == 0 || !item.sift)
        return kSoundNone;
    MatchGeometry match;
    const unsigned sound = verifyPairs(probe, item, record, &match);
    if (sound == kSoundNone) {
        record->score = 0.0;
        return kSoundNone;
    }
    cv::Matx33f toImage;
    int used = 0;
    const int type = (sound & kSoundPerspective) != 0 ? qvttPerspective : qvttSimilarity;
    if (!modelToImageMatrix(match, type, &toImage, &used))
        return sound;
    const int before = record->pairs.count;
    if (addPredictedPairs(probe, *item.sift, toImage, &record->pairs) < 0 || record->pairs.count == before)
        return sound;
    // Check again with every pair; should that fail, the first verdict stands
    // with its own pairs.
    std::vector<tarvex::Lumidor::SIFT::MatchPair> firstPairs(record->pairs.begin(), record->pairs.begin() + before);
    const tarvex::Lumidor::SIFT::MatchRecordSIFT firstTransform{record->centreX, record->centreY, record->rotation,
                                                                record->scale,   record->translationX,
                                                                record->translationY, record->score, {}};
    const unsigned again = verifyPairs(probe, item, record, &match);
    if (again != kSoundNone)
        return again;
    record->centreX = firstTransform.centreX;
    record->centreY = firstTransform.centreY;
    record->rotation = firstTransform.rotation;
    record->scale = firstTransform.scale;
    record->translationX = firstTransform.translationX;
    record->translationY = firstTransform.translationY;
    record->pairs.count = before;
    for (int i = 0; i < before; ++i)
        record->pairs[i] = firstPairs[static_cast<size_t>(i)];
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
    added->centreX = found.centreX;
    added->centreY = found.centreY;
    added->rotation = found.rotation;
    added->scale = found.scale;
    added->translationX = found.translationX;
    added->translationY = found.translationY;
    added->score = found.score;
    TX_TRY(added->pairs.SetCount(found.pairs.count));
    for (int i = 0; i < found.pairs.count; ++i)
        added->pairs[i] = found.pairs[i];
    if (replaceEmpty)
        (*sound)[0] = foundSound;
    else
        sound->push_back(foundSound);
    return TX_OK;
}

}  // namespace qv
