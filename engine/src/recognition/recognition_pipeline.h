// The steps of recognition shared by the flat functions.
#pragma once

#include <vector>

#include "QVEngine.h"
#include "Lumidor.h"
#include "../engine/engine_record.h"
#include "recognition_result.h"

namespace qv {

struct ModelItem;

// The record's pairs as point positions; pairs naming keypoints that the
// templates do not hold are left out. pairIndex, when given, receives the
// position in the record of each collected pair.
void collectPairs(const tarvex::Lumidor::SIFT::MatchRecordSIFT& record,
                  const tarvex::Lumidor::SIFT::FtrTemplateSIFT& probe,
                  const tarvex::Lumidor::SIFT::FtrTemplateSIFT* reference, MatchGeometry* match,
                  std::vector<int>* pairIndex = nullptr);

// Verifies the records of one item right after it was matched (see
// item_verification.cpp); *sound receives each record's SoundTransform bits.
TxResultCode verifyItemMatches(Engine& engine, const tarvex::Lumidor::SIFT::FtrTemplateSIFT& probe,
                               const ModelItem& item, tarvex::Lumidor::SIFT::MatchingDetailsSIFT* details,
                               std::vector<unsigned>* sound);

// Matches every item of every added model against the probe, groups the
// matches per model and builds the results that reach threshold.
// *recognized = 1 when at least one result was built. The tracker is marked
// for re-initialisation: the results it followed are gone.
TxResultCode recognizeProbe(Engine& engine, tarvex::Lumidor::SIFT::FtrTemplateSIFT& probe, TxImage* hImage,
                            double threshold, int* recognized);

// Turns the grouped objects of every model into result records.
TxResultCode buildResults(Engine& engine, tarvex::Lumidor::SIFT::FtrTemplateSIFT& probe, TxImage* hImage,
                          double threshold);

// Starts following result 0 when recognition found exactly one object of the
// only model, at high speed with UseTracking on, in an image of the tracking
// size; clears the re-initialisation mark on success.
TxResultCode startTrackingIfSingle(Engine& engine, TxImage* hImage);

}  // namespace qv
