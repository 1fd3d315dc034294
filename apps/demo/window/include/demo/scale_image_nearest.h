// demo/scale_image_nearest.h - nearest-neighbour scaling between two images
// of the same gray or RGB format.
#pragma once

#include "TxImages.h"

namespace demo {

// Fills destination from source: destination pixel (x, y) takes source pixel
// (trunc(x * fx), trunc(y * fy)) with fx = source width / destination width
// and fy likewise, in single precision. -11: an image is null or the
// destination has no pixels; -13: the formats differ or are neither
// txpfGrayscale nor txpfRgb. Reports nothing through the error hooks. Runs
// on any thread; the images must not change meanwhile.
TxResultCode ScaleImageNearest(const TxImage* source, TxImage* destination);

// The same, writing RGB pixels as B, G, R (the order bitmaps hold) in the
// one pass; gray pixels are copied as they are. destination keeps its
// txpfRgb format label over the swapped bytes.
TxResultCode ScaleImageNearestToBgr(const TxImage* source, TxImage* destination);

}  // namespace demo
