/*
 * QVEngine.h - the recognition engine.
 *
 * Engines, models, shapes and recognition results behind opaque handles:
 * learning of models from image regions, generalisation, recognition with
 * transform fitting and verification, tracking, and background and object
 * segmentation of camera frames. Every function returns a TxResultCode unless
 * its comment says otherwise.
 */
#ifndef QV_ENGINE_H
#define QV_ENGINE_H

#include "TxCore.h"
#include "TxImages.h"

#include "qvengine/types.h"
#include "qvengine/shape.h"
#include "qvengine/engine.h"
#include "qvengine/model.h"
#include "qvengine/recognition.h"
#include "qvengine/segmentation.h"

#endif /* QV_ENGINE_H */
