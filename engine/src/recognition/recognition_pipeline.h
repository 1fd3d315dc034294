// The steps of recognition shared by the flat functions.
#pragma once

#include "QVEngine.h"
#include "Lumidor.h"
#include "../engine/engine_record.h"

namespace qv {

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
