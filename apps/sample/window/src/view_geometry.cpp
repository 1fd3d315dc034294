/*
 * Implements the image view's window-free arithmetic: zoom levels and their limits, the scrolled
 * area and centring margins, and where image pixel 0 lands in the zoomed drawing. It also works
 * out which picture pixels and tiles a paint needs and maps between window and image positions for
 * the tools. Callers pick a zoom index, derive the margins and draw origin from it, and pass the
 * same z and margins to every later helper.
 */
#include "view_geometry.hpp"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <utility>

namespace qvview {

namespace {

// Truncates toward zero, not down: -2.7 gives -2, so negative positions round up.
int Trunc(double v)
{
    return static_cast<int>(v);
}

// Offset, in the zoomed drawing, of image pixel 0 along one axis.
int DrawOffset(int margin, double z)
{
    // The margin is in window pixels while the drawing is zoomed, so only the part beyond the
    // frame is divided by z. For example, margin 105 at z 2 gives (105 - 5) / 2 + 5 = 55.
    return Trunc((margin - kFrameWidth) / z) + kFrameWidth;
}

}  // namespace

int ClampZoomIndex(int index)
{
    return std::clamp(index, 0, kZoomLevelCount - 1);
}

double ZoomFactor(int index)
{
    return kZoomLevels[ClampZoomIndex(index)];
}

int MaxZoomIndex(IntSize picture)
{
    int i = kZoomLevelCount - 1;
    // The comparison is done in double, so the product cannot overflow. For example, a side of 300
    // million pixels fails at 8.0 (about 2.4 billion) but fits at 4.0, so the index is 4.
    auto fits = [](int extent, double z) { return (static_cast<double>(extent) + 2 * kFrameWidth) * z < INT_MAX; };
    while (i > 0 && !(fits(picture.width, kZoomLevels[i]) && fits(picture.height, kZoomLevels[i])))
        --i;
    return i;
}

IntSize ScrollArea(IntSize picture, double z)
{
    return {Trunc((picture.width + 2 * kFrameWidth) * z), Trunc((picture.height + 2 * kFrameWidth) * z)};
}

int Margin(int pictureExtent, double z, int clientExtent)
{
    // Only the picture is scaled here and the frame stays 10 window pixels. For example, a picture
    // of 300 at z 2 in an 800-pixel window gives 610 < 800, so the margin is 95.
    const int scaled = Trunc(pictureExtent * z) + 2 * kFrameWidth;
    return scaled < clientExtent ? (clientExtent - scaled) / 2 : kFrameWidth;
}

IntPoint Margins(IntSize picture, double z, IntSize client)
{
    return {Margin(picture.width, z, client.width), Margin(picture.height, z, client.height)};
}

int FitZoomIndex(IntSize picture, IntSize client)
{
    int i = kDefaultZoomIndex;
    // Tries each next level and stops at the first that does not fit strictly inside the window;
    // the starting index 2 is returned even when the picture is larger than the window.
    while (i < kZoomLevelCount - 1 && Trunc(kZoomLevels[i + 1] * picture.width + 2 * kFrameWidth) < client.width &&
           Trunc(kZoomLevels[i + 1] * picture.height + 2 * kFrameWidth) < client.height)
        ++i;
    return i;
}

IntPoint CentreKeepingStart(IntPoint viewStart, IntSize client, double zOld, double zNew)
{
    // The window centre in image units, kept as a fraction. For example, start 100 and width 400
    // at zOld 1 give 300; at zNew 2 the new start is 600 - 200 = 400.
    const double cx = (viewStart.x + client.width / 2) / zOld;
    const double cy = (viewStart.y + client.height / 2) / zOld;
    return {static_cast<int>(std::lround(cx * zNew)) - client.width / 2,
            static_cast<int>(std::lround(cy * zNew)) - client.height / 2};
}

IntPoint ClampViewStart(IntPoint start, IntSize area, IntSize client)
{
    return {std::clamp(start.x, 0, std::max(0, area.width - client.width)),
            std::clamp(start.y, 0, std::max(0, area.height - client.height))};
}

IntPoint DrawOrigin(IntPoint margins, double z)
{
    return {DrawOffset(margins.x, z), DrawOffset(margins.y, z)};
}

namespace {

// [first, end) of the picture's pixels along one axis that the window range
// [low, high) shows, with slack pixels more on each side, clipped to extent.
std::pair<int, int> VisibleRange(int low, int high, int origin, double z, int extent)
{
    // The slack is at least two picture pixels and grows when zoomed out: at z 0.25, ceil(2 /
    // 0.25) gives 8.
    const int slack = std::max(2, static_cast<int>(std::ceil(2.0 / z)));
    const double first = std::floor(low / z) - origin - slack;
    const double end = std::ceil(high / z) - origin + slack;
    return {static_cast<int>(std::clamp(first, 0.0, static_cast<double>(extent))),
            static_cast<int>(std::clamp(end, 0.0, static_cast<double>(extent)))};
}

}  // namespace

IntRect VisiblePart(IntRect area, IntPoint origin, double z, IntSize picture)
{
    const auto [x0, x1] = VisibleRange(area.x, area.x + area.width, origin.x, z, picture.width);
    const auto [y0, y1] = VisibleRange(area.y, area.y + area.height, origin.y, z, picture.height);
    // Clamping to the picture makes the range empty when the paint lies wholly beyond it.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

bool FitsOnePiece(IntSize picture)
{
    // The product is widened to long long, so sides near 32767 cannot overflow int before the
    // budget test.
    return picture.width <= kMaxPieceExtent && picture.height <= kMaxPieceExtent &&
           static_cast<long long>(picture.width) * picture.height <= kWholeBudget;
}

IntRect TilesCovering(IntRect part)
{
    if (part.width <= 0 || part.height <= 0)
        return {};
    const int column = part.x / kTileExtent, row = part.y / kTileExtent;
    // The last column is the one holding pixel x + width - 1. For example, x 1000 and width 100
    // give columns 0 to 1, a width of 2.
    return {column, row, (part.x + part.width - 1) / kTileExtent - column + 1,
            (part.y + part.height - 1) / kTileExtent - row + 1};
}

IntRect TileRect(IntPoint tile, IntSize picture)
{
    const int x = tile.x * kTileExtent, y = tile.y * kTileExtent;
    // Edge tiles are cut at the picture: width 2500 at column 2 gives x 2048 and width 452.
    return {x, y, std::min(kTileExtent, picture.width - x), std::min(kTileExtent, picture.height - y)};
}

int SampledPixel(int device, int origin, double z)
{
    // Takes the screen pixel's centre and uses floor so that positions before the origin fall
    // below pixel 0. For example, at z 0.25 with origin 5, device 3 gives floor(3.5 / 0.25) - 5 =
    // 9.
    return static_cast<int>(std::floor((device + 0.5) / z)) - origin;
}

namespace {

// The first screen position whose sampled pixel is pixel or later.
int FirstShowing(int pixel, int origin, double z)
{
    // This is the inverse of SampledPixel: the smallest d with (d + 0.5) / z at least pixel +
    // origin. For example, pixel 9, origin 5, z 0.25 give ceil(3.5 - 0.5) = 3.
    return static_cast<int>(std::ceil((static_cast<double>(pixel) + origin) * z - 0.5));
}

}  // namespace

IntRect ShrunkArea(IntRect rect, IntPoint origin, double z)
{
    const int x0 = FirstShowing(rect.x, origin.x, z), x1 = FirstShowing(rect.x + rect.width, origin.x, z);
    const int y0 = FirstShowing(rect.y, origin.y, z), y1 = FirstShowing(rect.y + rect.height, origin.y, z);
    return {x0, y0, x1 - x0, y1 - y0};
}

IntPoint ClientToImage(IntPoint client, IntPoint viewStart, IntPoint margins, double z)
{
    // Each term is truncated on its own, so the result can differ by one from truncating their
    // sum.
    return {Trunc(viewStart.x / z) - DrawOffset(margins.x, z) + Trunc(client.x / z),
            Trunc(viewStart.y / z) - DrawOffset(margins.y, z) + Trunc(client.y / z)};
}

IntPoint ImageToClient(DoublePoint image, IntPoint viewStart, IntPoint margins, double z)
{
    // The drawing places logical position L at window position L * z minus
    // the view start; aim at the middle of the image pixel when it is larger
    // than one window pixel.
    const double half = z >= 1.0 ? z / 2.0 : 0.0;
    return {Trunc((DrawOffset(margins.x, z) + image.x) * z + half) - viewStart.x,
            Trunc((DrawOffset(margins.y, z) + image.y) * z + half) - viewStart.y};
}

IntPoint InvalidMarkLogicalPosition(IntPoint viewStart)
{
    // The DC is already shifted by the view start, so adding it back pins the mark to the window.
    return {viewStart.x + kInvalidMarkPosition.x, viewStart.y + kInvalidMarkPosition.y};
}

bool IsNear(IntPoint a, IntPoint b)
{
    // The test is strict, so a distance of exactly 5 is not near.
    return std::abs(a.x - b.x) < kPickTolerance && std::abs(a.y - b.y) < kPickTolerance;
}

std::optional<EdgeInsertion> FindEdgeInsertion(const std::vector<IntPoint>& outline, IntPoint p)
{
    for (size_t i = 1; i < outline.size(); ++i) {
        const IntPoint a = outline[i - 1], b = outline[i];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        // Coincident neighbouring points give no edge to project onto and would divide by zero.
        if (length2 < DBL_EPSILON)
            continue;
        const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
        // Only a projection strictly inside the edge counts; at either end point t is 0 or 1.
        if (!(t > 0.0 && t < 1.0))
            continue;
        const DoublePoint q{a.x + t * dx, a.y + t * dy};
        const double ex = p.x - q.x, ey = p.y - q.y;
        // Squared distances avoid a square root. For example, edge (0,0)-(10,0) and p (4,2) give t
        // 0.4 and q (4,0); 4 <= 9, so the insertion is at index 1.
        if (ex * ex + ey * ey <= kEdgeInsertDistance * kEdgeInsertDistance)
            return EdgeInsertion{static_cast<int>(i), q};
    }
    return std::nullopt;
}

std::optional<double> ScaleStepFactor(IntPoint p, IntPoint last, IntPoint centre)
{
    // The division is not guarded: last at the centre gives inf or NaN, which the check rejects.
    // Distances 15 and 10 give 1.5.
    const double factor = std::hypot(p.x - centre.x, p.y - centre.y) / std::hypot(last.x - centre.x, last.y - centre.y);
    if (!std::isfinite(factor) || factor <= 0.0)
        return std::nullopt;
    return factor;
}

}  // namespace qvview
