// Result records from grouped objects: objects below the threshold are
// skipped; each kept one takes its best candidate's learnt outline, mapped
// into the image by the transform chosen for it, and at low speed its score
// is blended with the texture verification of its model.
#include <memory>
#include <vector>

#include "TxCheck.hpp"
#include "../model/model.h"
#include "grouping.h"
#include "matching_detail_list.h"
#include "recognition_pipeline.h"
#include "recognition_result.h"
#include "result_transform.h"
#include "texture_verification.h"

namespace qv {

// Records are made with plain new in nextResult, so plain delete is the matching release for the
// records owned by engine.results.
template <>
void AreaDeleter<RecognitionResult>::operator()(RecognitionResult* p) const
{
    delete p;
}

namespace {

using tarvex::Lumidor::SIFT::FtrTemplateSIFT;
using tarvex::Lumidor::SIFT::MatchRecordSIFT;

// The next record of the result list, reused when one is allocated.
RecognitionResult& nextResult(Engine& engine)
{
    // When resultCount equals the vector's size, every allocated record is already in use and one
    // more is appended. Otherwise a record left from an earlier recognition is reused with its old
    // field values, so the caller must overwrite every field it reports. For example, with 3
    // records and resultCount 1, this returns results[1] and leaves resultCount at 2.
    if (static_cast<size_t>(engine.resultCount) == engine.results.size()) {
        AreaPtr<RecognitionResult> record(new RecognitionResult());
        engine.results.push_back(std::move(record));
    }
    return *engine.results[static_cast<size_t>(engine.resultCount++)];
}

}  // namespace

// Both point lists are cleared first, so a null reference leaves them empty. Pairs with an index
// outside either template are skipped, which keeps probePoints and modelPoints the same length and
// aligned by position. pairIndex keeps the original index of each kept pair: with pairs 0 to 4 and
// pair 2 out of range, it becomes {0, 1, 3, 4}.
void collectPairs(const MatchRecordSIFT& record, const FtrTemplateSIFT& probe, const FtrTemplateSIFT* reference,
                  MatchGeometry* match, std::vector<int>* pairIndex)
{
    match->probePoints.clear();
    match->modelPoints.clear();
    if (pairIndex != nullptr)
        pairIndex->clear();
    if (reference == nullptr)
        return;
    const int probeCount = probe.KeypointCount(), referenceCount = reference->KeypointCount();
    for (int i = 0; i < record.pairs.count; ++i) {
        const auto& pair = record.pairs[i];
        if (pair.probeIndex < 0 || pair.probeIndex >= probeCount || pair.referenceIndex < 0 ||
            pair.referenceIndex >= referenceCount)
            continue;
        match->probePoints.emplace_back(probe.X()[pair.probeIndex], probe.Y()[pair.probeIndex]);
        match->modelPoints.emplace_back(reference->X()[pair.referenceIndex], reference->Y()[pair.referenceIndex]);
        if (pairIndex != nullptr)
            pairIndex->push_back(i);
    }
}

// Results are appended through nextResult and resultCount is never reset here, so the caller must
// zero it first. models, detailLists and grouping->objectsByModel are indexed in parallel by
// model.
TxResultCode buildResults(Engine& engine, FtrTemplateSIFT& probe, TxImage* hImage, double threshold)
{
    const int speed = engine.settings.recSpeed;
    const int engineType = engine.settings.transformType;
    for (size_t i = 0; i < engine.models.size(); ++i) {
        const Model& model = *engine.models[i];
        const MatchingDetailList& details = *engine.detailLists[i];
        const std::vector<GroupedObject>& objects = engine.grouping->objectsByModel[i];
        for (size_t o = 0; o < objects.size(); ++o) {
            const GroupedObject& object = objects[o];
            // An object with a score equal to the threshold is kept. best < 0 means grouping chose
            // no candidate.
            if (object.score < threshold || object.best < 0)
                continue;
            const CandidateRef best = object.candidates[static_cast<size_t>(object.best)];
            const ModelItem& item = *model.items[static_cast<size_t>(best.itemIndex)];
            const MatchRecordSIFT& record = details.Item(best.itemIndex).Record(best.recordIndex);
            const std::vector<unsigned>& sound = details.Sound(best.itemIndex);
            // The sound list is empty when matches were not verified, or may be shorter than the
            // record list; such a record counts as 0, with no transform flags.
            const unsigned recordSound =
                static_cast<size_t>(best.recordIndex) < sound.size() ? sound[static_cast<size_t>(best.recordIndex)] : 0u;
            MatchGeometry geometry;
            geometry.similarity = similarityOf(record);
            geometry.matchScore = record.score;
            geometry.sound = recordSound;
            collectPairs(record, probe, item.sift.get(), &geometry);
            // With verification, an object whose match holds under no transform is dropped.
            // Without it, the automatic choice is made only for the auto and perspective engine
            // types.
            int type = qvttSimilarity;
            if (engine.verifyMatches) {
                type = soundTransformType(geometry, object.score, engineType);
                if (type == kNoSoundTransform)
                    continue;
            } else if (engineType == qvttAuto || engineType == qvttPerspective) {
                type = automaticTransformType(geometry, object.score);
            }

            // The record is taken only after every check that can skip the object, so a skipped
            // object never raises resultCount.
            RecognitionResult& result = nextResult(engine);
            result.modelIndex = static_cast<int32_t>(i);
            result.objectIndex = static_cast<int32_t>(o);
            result.score = object.score;
            result.tracked = 0;
            result.modelId = engine.modelIds[i];

            MatchGeometry& match = result.match;
            match.similarity = geometry.similarity;
            match.matchScore = geometry.matchScore;
            match.sound = geometry.sound;
            // geometry is not read after this point, so its point lists can be moved.
            match.probePoints = std::move(geometry.probePoints);
            match.modelPoints = std::move(geometry.modelPoints);
            Shape::CopyFrom(&item.outline, &match.itemOutline);
            // A replaced similarity is stored in match before the outline is mapped, so the
            // outline and the texture warp below both use it.
            if (engine.verifyMatches && engineType != qvttAuto && engineType != qvttPerspective)
                takeSimilarityOfHomography(&match);
            // The item outline is copied into the result before mapping. The stored type is the
            // one actually used, which may be the similarity when a perspective fit fails.
            result.transformType = mapLearntOutline(match, type, &result);

            // The score was compared with the threshold before this blend, so a kept result may
            // end below it. The blend is a plain mean: a term of 0.6 and a score of 0.8 give 0.7.
            if (speed == qvrsLow && item.texture) {
                double textureScore = 0.0;
                TX_TRY(textureVerificationScore(engine.textureExtractor, hImage, model, item.outline,
                                                match.similarity, &textureScore));
                // Each object is judged by its own texture, not by an earlier
                // object of the same model.
                result.score = (textureTerm(textureScore) + result.score) * 0.5;
            }
        }
    }
    return TX_OK;
}

}  // namespace qv
