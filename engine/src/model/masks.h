// Masks and outlines of learnt regions: emptiness, cleaning, polygon filling,
// convex outline of a mask, the whole-image outline and rectangles of shapes.
#pragma once

#include <opencv2/core.hpp>

#include "TxImages.h"
#include "../shape/shape.h"

namespace qv {

// Rounds half away from zero, then truncates: how vertices become pixels.
int RoundToPixel(double v);

TxResultCode IsMaskEmpty(TxImage* hMask, int* isMaskEmpty);
// A cleaned copy: holes and ragged edges smoothed away, regions filled.
TxResultCode MakeFilledMask(TxImage* hMask, TxImage** phFilledMask);
// A new grayscale image of hImage's size with the polygon filled 255.
TxResultCode ShapeToMask(TxImage* hImage, const Shape* shape, TxImage** phFilledMask);
// The convex hull of the mask's pixels; *isShapeSet = 0 for an empty mask.
TxResultCode MaskToShape(TxImage* hMask, Shape* shape, int* isShapeSet);
// The four corners of the image.
TxResultCode ImageRectShape(TxImage* hImage, Shape* shape);
TxResultCode ShapeBoundingRect(TxImage* hImage, const Shape* shape, cv::Rect* rect);
// The largest square centred in the rectangle.
TxResultCode GetCenteredSquare(int x, int y, int width, int height, cv::Rect* square);

}  // namespace qv
