// view_geometry.hpp - the image view's and the tools' arithmetic, free of any window.
//
// The view draws the picture at one of six zoom factors inside a scrolled area
// that keeps a 5-pixel frame around it (10 pixels per axis, scaled with the
// picture) and centres it when it is smaller than the window. The tools turn
// window positions back into image pixels and decide what a click picks.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace qvview {

struct IntPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const IntPoint&, const IntPoint&) = default;
};

struct IntSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const IntSize&, const IntSize&) = default;
};

// [x, x + width) x [y, y + height).
struct IntRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(const IntRect& r) const
    {
        return r.x >= x && r.y >= y && r.x + r.width <= x + width && r.y + r.height <= y + height;
    }
    friend bool operator==(const IntRect&, const IntRect&) = default;
};

struct DoublePoint {
    double x = 0.0;
    double y = 0.0;
};

inline constexpr double kZoomLevels[] = {0.25, 0.5, 1.0, 2.0, 4.0, 8.0};
inline constexpr int kZoomLevelCount = 6;
inline constexpr int kDefaultZoomIndex = 2;
// The frame around the picture: 5 pixels on each side.
inline constexpr int kFrameWidth = 5;
// The invalid mark sits at this window position whatever the zoom and scroll.
inline constexpr IntPoint kInvalidMarkPosition{10, 10};
// A click picks a point when both distances stay below this many image pixels.
inline constexpr int kPickTolerance = 5;
// A click inserts a point on an edge when it lies at most this far from it.
inline constexpr double kEdgeInsertDistance = 3.0;

int ClampZoomIndex(int index);
double ZoomFactor(int index);

// The largest zoom index at which the scrolled area of the picture still
// fits in an int (every level up to 8.0 for any picture of fewer than
// 268 million pixels per side).
int MaxZoomIndex(IntSize picture);

// Size of the scrolled area for a picture at zoom z: (W + 10) * z by (H + 10) * z.
IntSize ScrollArea(IntSize picture, double z);

// Offset of the picture in one axis: centred when the scaled picture with its
// frame is narrower than the window, else the 5-pixel frame.
int Margin(int pictureExtent, double z, int clientExtent);
IntPoint Margins(IntSize picture, double z, IntSize client);

// The largest zoom index from 2 (1.0) up to 5 (8.0) at which the picture with
// its frame still fits the window; a picture is never reduced below 1.0.
int FitZoomIndex(IntSize picture, IntSize client);

// The view start after a zoom change that keeps the image point in the middle
// of the window in the middle. The point is kept to a fraction of an image
// pixel and the start rounded to the nearest window pixel, so that zooming one
// step out and back in returns to the start within one pixel. The result may
// lie outside the scrolled area; ClampViewStart brings it in.
IntPoint CentreKeepingStart(IntPoint viewStart, IntSize client, double zOld, double zNew);

// The start brought into 0..max(0, area - client) per axis: the window never
// shows what lies before or after the scrolled area.
IntPoint ClampViewStart(IntPoint start, IntSize area, IntSize client);

// Logical position (in the zoomed drawing) of image pixel (0, 0).
IntPoint DrawOrigin(IntPoint margins, double z);

// The picture's pixels that a paint of area (scrolled-area pixels, the view
// start included) shows when image pixel 0 lies at logical position origin of
// the drawing at zoom z: a few pixels more on each side, for the rounding and
// smoothing of the scaled drawing, clipped to the picture. Empty when none.
IntRect VisiblePart(IntRect area, IntPoint origin, double z, IntSize picture);

// The window system takes a picture as one piece when it has at most
// kWholeBudget pixels (an 8K frame of 7680 x 2160) and no side beyond
// kMaxPieceExtent, the X server's 16-bit limit.
inline constexpr int kWholeBudget = 1 << 24;
inline constexpr int kMaxPieceExtent = 32767;
bool FitsOnePiece(IntSize picture);

// A larger picture goes to the window system in tiles: squares of kTileExtent
// pixels laid from its top-left corner (narrower or shorter along its right
// and bottom edges), each made when it first comes into view. Their corners
// lie on multiples of 4, so that at zoom 0.25 and 0.5 their pixels land where
// the whole picture's would.
inline constexpr int kTileExtent = 1024;
// Tiles are kept while they hold at most this many pixels: all of an 8K frame
// of 7680 x 4320, so that scrolling about one draws from tiles made once, as
// from a whole bitmap.
inline constexpr long long kTileBudget = 7680LL * 4320;

// The tiles that cover part of a picture, in tile units: columns x to
// x + width - 1 and rows y to y + height - 1. Empty when part is.
IntRect TilesCovering(IntRect part);
// The picture's pixels in the tile at column tile.x and row tile.y.
IntRect TileRect(IntPoint tile, IntSize picture);

// Zoomed out (z below 1), a screen pixel shows one of the picture pixels
// under it: the one its centre falls on, as the drawing through the zoom
// samples it. SampledPixel gives it along one axis for screen position
// `device` (scrolled-area pixels) when image pixel 0 lies at logical position
// origin; ShrunkArea gives the screen pixels that show the picture pixels of
// rect, where the tile of rect shrunk to the zoom goes. The areas of
// neighbouring tiles meet without a gap or an overlap.
int SampledPixel(int device, int origin, double z);
IntRect ShrunkArea(IntRect rect, IntPoint origin, double z);

// The tiles of one picture, made on first use and kept within kTileBudget
// pixels; over it, the tiles drawn longest ago go first. The tiles of the
// paint under way are never let go of: a paint that shows more than the
// budget keeps what it shows until the next, so that a repaint of the same
// place makes nothing anew.
template <typename Tile>
class TileCache {
public:
    // A new paint begins: the tiles got since the last one may go.
    void StartPaint() { paintStart = uses + 1; }
    // The tile at column at.x and row at.y of picture: a kept one, or
    // make(TileRect(at, picture)). One that could not be made is kept as
    // make returned it, so that it is not tried again on every paint. Valid
    // while the paint lasts.
    template <typename Make>
    const Tile& Get(IntPoint at, IntSize picture, Make&& make)
    {
        const std::pair key{at.y, at.x};
        auto found = entries.find(key);
        if (found == entries.end()) {
            const IntRect rect = TileRect(at, picture);
            const long long size = static_cast<long long>(rect.width) * rect.height;
            found = entries.emplace(key, Entry{make(rect), size, 0}).first;
            pixels += size;
            LetGoOverBudget(found);
        }
        found->second.lastUse = ++uses;
        return found->second.tile;
    }
    void Clear()
    {
        entries.clear();
        pixels = 0;
    }
    long long Pixels() const { return pixels; }

private:
    struct Entry {
        Tile tile;
        long long pixels;
        unsigned long long lastUse;  // 0 until it is first handed out
    };
    using Entries = std::map<std::pair<int, int>, Entry>;  // by (row, column)

    void LetGoOverBudget(typename Entries::iterator made)
    {
        while (pixels > kTileBudget) {
            auto oldest = entries.end();
            for (auto it = entries.begin(); it != entries.end(); ++it)
                if (it != made && it->second.lastUse < paintStart &&
                    (oldest == entries.end() || it->second.lastUse < oldest->second.lastUse))
                    oldest = it;
            if (oldest == entries.end())
                return;
            pixels -= oldest->second.pixels;
            entries.erase(oldest);
        }
    }

    Entries entries;
    long long pixels = 0;
    unsigned long long uses = 0;
    unsigned long long paintStart = 1;
};

// Image pixel under a window position.
IntPoint ClientToImage(IntPoint client, IntPoint viewStart, IntPoint margins, double z);

// Window position of an image point: the inverse of ClientToImage up to
// truncation (used to aim clicks and to check drawn pixels).
IntPoint ImageToClient(DoublePoint image, IntPoint viewStart, IntPoint margins, double z);

// Device position at which a buffered paint DC prepared for scrolling draws
// the invalid mark so that it appears at window position (10, 10).
IntPoint InvalidMarkLogicalPosition(IntPoint viewStart);

// Both coordinates closer than the picking tolerance.
bool IsNear(IntPoint a, IntPoint b);

struct EdgeInsertion {
    int index = -1;  // the new point goes before this point
    DoublePoint point;
};

// The first open edge (point i - 1 to point i, the closing edge is never
// tried) whose interior lies within 3 pixels of p, with p's projection.
std::optional<EdgeInsertion> FindEdgeInsertion(const std::vector<IntPoint>& outline, IntPoint p);

// Factor of one scaling step about the centre: |p - centre| / |last - centre|.
// No factor when the step is undefined (last at the centre) or would collapse
// the outline (p at the centre).
std::optional<double> ScaleStepFactor(IntPoint p, IntPoint last, IntPoint centre);

}  // namespace qvview
