// Masks and outlines of learnt regions: emptiness, cleaning, polygon filling,
// convex outline of a mask, the whole-image outline and rectangles of shapes.
#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include "TxImages.h"
#include "../shape/shape.h"

namespace qv {

// Rounds half away from zero, then truncates: how vertices become pixels.
// Coordinates beyond kMaxPixelCoordinate (in either direction) are held at it,
// and a coordinate that is not a number becomes 0, so that no caller's shape
// can overflow the integer pixel arithmetic.
constexpr int kMaxPixelCoordinate = 1 << 29;
int roundToPixel(double v);
// The polygon's vertices as pixels for filling into an image of the given
// size. Parts of the polygon further than kFillMargin outside the image are cut
// away first (along the polygon's own edges), so that the filled pixels stay
// the same while far-away vertices cost no time in the scan-line filling.
constexpr double kFillMargin = 1 << 16;
std::vector<cv::Point> PixelPolygonForFill(const Shape& shape, cv::Size size);

TxResultCode IsMaskEmpty(TxImage* hMask, int* isMaskEmpty);
// A cleaned copy: holes and ragged edges smoothed away, regions filled.
TxResultCode MakeFilledMask(TxImage* hMask, TxImage** phFilledMask);
// A new grayscale image of hImage's size with the polygon filled 255.
TxResultCode ShapeToMask(TxImage* hImage, const Shape* shape, TxImage** phFilledMask);
// The convex hull of the mask's pixels; *isShapeSet = 0 for an empty mask.
TxResultCode MaskToShape(TxImage* hMask, Shape* shape, int* isShapeSet);
// The four corners of the image.
TxResultCode ImageRectShape(TxImage* hImage, Shape* shape);
// The largest square centred in the rectangle.
TxResultCode GetCenteredSquare(int x, int y, int width, int height, cv::Rect* square);

}  // namespace qv
