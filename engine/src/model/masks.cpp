/*
 * Builds and inspects the masks and outlines of learnt regions, working on cv::Mat obtained from
 * each TxImage through viewOf. MakeFilledMask cleans a mask by binarising, blurring, thresholding
 * again and filling simplified contours. ShapeToMask fills a shape into a new grayscale image
 * after PixelPolygonForFill has clipped the polygon near the image and rounded it with
 * roundToPixel. MaskToShape goes the other way, taking the convex hull of a mask's nonzero pixels.
 * Images made here stay in a tx::ImagePtr until they are handed to the caller, so a failing step
 * frees them.
 */
#include "masks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Lumidor.h"
#include "TxCheck.hpp"
#include "TxImages.hpp"

namespace qv {
namespace {

// Cleaning of learning masks: a 35 x 35 Gaussian (sigma from the size) spreads
// each region, the threshold at 35 keeps its body, and Douglas-Peucker polygons
// with an accuracy of 60 pixels are filled back in.
constexpr int kSmoothingKernel = 35;
constexpr double kSmoothedThreshold = 35.0;
constexpr double kPolygonAccuracy = 60.0;

// Passes ImageToMat's result code through TX_TRY.
TxResultCode viewOf(TxImage* image, cv::Mat* mat)
{
    TX_TRY(tarvex::Lumidor::ImageToMat(image, mat));
    return TX_OK;
}

// Ownership goes to *image at once, so the image is released if a later step of the caller fails.
TxResultCode newGrayImage(uint32_t width, uint32_t height, tx::ImagePtr* image)
{
    TxImage* raw = nullptr;
    TX_TRY(TxImageCreate(txpfGrayscale, width, height, 0, 0.0f, 0.0f, &raw));
    image->reset(raw);
    return TX_OK;
}

// One step of Sutherland-Hodgman clipping: keeps the part of the closed
// polygon on the inner side of the line coordinate[axis] = bound.
std::vector<PointD> clipAt(const std::vector<PointD>& polygon, int axis, double bound, bool keepBelow)
{
    auto coordinate = [axis](const PointD& p) { return axis == 0 ? p.x : p.y; };
    auto inside = [&](const PointD& p) { return keepBelow ? coordinate(p) <= bound : coordinate(p) >= bound; };
    auto crossing = [&](const PointD& a, const PointD& b) {
        // t is the fraction of the edge a to b at which it meets the line. Example: a.x = -10, b.x
        // = 30 and bound 0 give t = 0.25. Crossing is called only when exactly one end is inside,
        // so the two coordinates differ and the division is never by zero.
        const double t = (bound - coordinate(a)) / (coordinate(b) - coordinate(a));
        return axis == 0 ? PointD{bound, a.y + t * (b.y - a.y)} : PointD{a.x + t * (b.x - a.x), bound};
    };
    std::vector<PointD> out;
    out.reserve(polygon.size() + 4);
    for (size_t i = 0; i < polygon.size(); ++i) {
        // For i = 0 this is the last vertex, which closes the polygon. An empty polygon never
        // enters the loop, so there is no modulo by zero.
        const PointD& previous = polygon[(i + polygon.size() - 1) % polygon.size()];
        const PointD& current = polygon[i];
        // Inside to inside keeps current; outside to inside adds the crossing, then current;
        // inside to outside adds only the crossing; outside to outside adds nothing.
        if (inside(current)) {
            if (!inside(previous))
                out.push_back(crossing(previous, current));
            out.push_back(current);
        } else if (inside(previous)) {
            out.push_back(crossing(previous, current));
        }
    }
    return out;
}

}  // namespace

// Clips against the four lines kFillMargin beyond each edge in turn, then rounds each vertex. A
// polygon lying wholly beyond the band comes back empty. Example: on a 640-wide image, an edge
// running out to x = 1e9 ends at a crossing with x = 640 + 65536.
std::vector<cv::Point> PixelPolygonForFill(const Shape& shape, cv::Size size)
{
    std::vector<PointD> polygon = shape.points;
    polygon = clipAt(polygon, 0, -kFillMargin, false);
    polygon = clipAt(polygon, 0, size.width + kFillMargin, true);
    polygon = clipAt(polygon, 1, -kFillMargin, false);
    polygon = clipAt(polygon, 1, size.height + kFillMargin, true);
    std::vector<cv::Point> pixels;
    pixels.reserve(polygon.size());
    for (const PointD& p : polygon)
        pixels.emplace_back(roundToPixel(p.x), roundToPixel(p.y));
    return pixels;
}

// Examples: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2, 1e12 gives 1 << 29, and NaN gives 0.
int roundToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    constexpr double limit = kMaxPixelCoordinate;
    return static_cast<int>(std::clamp(v >= 0 ? v + 0.5 : v - 0.5, -limit, limit));
}

// *isMaskEmpty starts at 1, so a null mask and a mask with no rows both report empty. reshape(1)
// lets countNonZero count every channel of a multi-channel mask.
TxResultCode IsMaskEmpty(TxImage* hMask, int* isMaskEmpty)
{
    TX_CHECK_NULL(isMaskEmpty);
    *isMaskEmpty = 1;
    if (hMask == nullptr)
        return TX_OK;
    cv::Mat mask;
    TX_TRY(viewOf(hMask, &mask));
    if (mask.rows == 0)
        return TX_OK;
    *isMaskEmpty = cv::countNonZero(mask.reshape(1)) == 0 ? 1 : 0;
    return TX_OK;
}

TxResultCode MakeFilledMask(TxImage* hMask, TxImage** phFilledMask)
{
    TX_CHECK(phFilledMask != nullptr, TX_ERROR_INVALID_ARGUMENT, L"phFilledMask is invalid");
    *phFilledMask = nullptr;
    TX_CHECK(hMask != nullptr, TX_ERROR_INVALID_ARGUMENT, L"hMask is invalid");
    TxImage* raw = nullptr;
    TX_TRY(TxImageClone(hMask, &raw));
    tx::ImagePtr filled(raw);
    cv::Mat m;
    TX_TRY(viewOf(filled.get(), &m));
    // Every nonzero pixel becomes 255, so the blur weighs all region pixels alike.
    cv::threshold(m, m, 0, 255, cv::THRESH_BINARY);
    cv::GaussianBlur(m, m, cv::Size(kSmoothingKernel, kSmoothingKernel), 0, 0, cv::BORDER_REPLICATE);
    // After the blur only pixels whose smoothed value exceeds 35 stay. Narrow gaps between nearby
    // pixels close, while a lone pixel, spread over the 35 x 35 kernel, falls well below 35 and
    // disappears.
    cv::threshold(m, m, kSmoothedThreshold, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    // findContours works on a clone, so m stays whole for drawing.
    cv::findContours(m.clone(), contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
    if (!contours.empty()) {
        for (auto& contour : contours) {
            std::vector<cv::Point> polygon;
            // RETR_LIST also lists the contours of holes. Filling every simplified contour with
            // 255 therefore paints over holes, as well as region bodies.
            cv::approxPolyDP(contour, polygon, kPolygonAccuracy, true);
            contour = std::move(polygon);
        }
        cv::drawContours(m, contours, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    }
    cv::threshold(m, m, 0, 255, cv::THRESH_BINARY);
    *phFilledMask = filled.release();
    return TX_OK;
}

TxResultCode ShapeToMask(TxImage* hImage, const Shape* shape, TxImage** phFilledMask)
{
    TX_CHECK(phFilledMask != nullptr, TX_ERROR_INVALID_ARGUMENT, L"phFilledMask is invalid");
    *phFilledMask = nullptr;
    TX_CHECK(hImage != nullptr, TX_ERROR_INVALID_ARGUMENT, L"hImage is invalid");
    TX_CHECK(shape != nullptr, TX_ERROR_INVALID_ARGUMENT, L"shape is invalid");
    uint32_t width = 0, height = 0;
    TX_TRY(TxImageGetWidth(hImage, &width));
    TX_TRY(TxImageGetHeight(hImage, &height));
    tx::ImagePtr mask;
    TX_TRY(newGrayImage(width, height, &mask));
    cv::Mat m;
    TX_TRY(viewOf(mask.get(), &m));
    // Cleared first so that only the polygon ends up as 255.
    m.setTo(0);
    const std::vector<cv::Point> polygon = PixelPolygonForFill(*shape, m.size());
    if (!polygon.empty())
        cv::fillPoly(m, std::vector<std::vector<cv::Point>>{polygon}, cv::Scalar(255), cv::LINE_8);
    *phFilledMask = mask.release();
    return TX_OK;
}

TxResultCode MaskToShape(TxImage* hMask, Shape* shape, int* isShapeSet)
{
    TX_CHECK_NULL(isShapeSet);
    TX_CHECK_NULL(shape);
    TX_CHECK_NULL(hMask);
    shape->Reset();
    *isShapeSet = 0;
    cv::Mat mask;
    TX_TRY(viewOf(hMask, &mask));
    std::vector<cv::Point> pixels;
    cv::findNonZero(mask.reshape(1), pixels);  // row by row, left to right
    if (pixels.empty())
        return TX_OK;
    std::vector<int> hull;
    // Hull as indices into pixels, in clockwise order, mapped back to their points below.
    cv::convexHull(pixels, hull, true, false);
    for (int index : hull)
        shape->points.push_back({static_cast<double>(pixels[static_cast<size_t>(index)].x),
                                 static_cast<double>(pixels[static_cast<size_t>(index)].y)});
    shape->RecomputeCenter();
    *isShapeSet = 1;
    return TX_OK;
}

TxResultCode ImageRectShape(TxImage* hImage, Shape* shape)
{
    uint32_t width = 0, height = 0;
    TX_TRY(TxImageGetWidth(hImage, &width));
    TX_TRY(TxImageGetHeight(hImage, &height));
    shape->Reset();
    // The corners sit on the last pixel. A 640 x 480 image gives (639, 479), with the centre (320,
    // 240) from integer division.
    const double right = static_cast<double>(width) - 1, bottom = static_cast<double>(height) - 1;
    shape->points = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}};
    shape->center = {static_cast<double>(width / 2), static_cast<double>(height / 2)};
    return TX_OK;
}

TxResultCode GetCenteredSquare(int x, int y, int width, int height, cv::Rect* square)
{
    TX_CHECK_NULL(square);
    // The square has the shorter side and sits centred along the longer one, rounding down.
    // Example: x = 10, width 101, height 60 gives Rect(30, 0, 60, 60).
    if (width >= height)
        *square = cv::Rect(x + (width - height) / 2, y, height, height);
    else
        *square = cv::Rect(x, y + (height - width) / 2, width, width);
    return TX_OK;
}

}  // namespace qv
