// The view's and the tools' arithmetic, checked without a display.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "view_geometry.hpp"

using namespace qvview;

TEST(ViewGeometry, ZoomToFitPicksTheLargestFittingLevel)
{
    struct Case {
        IntSize picture, client;
        int index;
    } cases[] = {
        {{100, 80}, {1000, 800}, 5},    // 810 < 1000 and 650 < 800: fits at 8
        {{2000, 1500}, {1000, 800}, 2}, // never reduced below 1.0
        {{300, 200}, {1000, 800}, 3},   // 4 * 300 + 10 does not fit
        {{495, 100}, {1000, 800}, 2},   // 2 * 495 + 10 = 1000 is not below 1000
        {{494, 100}, {1000, 800}, 3},
        {{0, 0}, {0, 0}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitZoomIndex(c.picture, c.client), c.index) << c.picture.width << "x" << c.picture.height;
}

TEST(ViewGeometry, ZoomKeepsTheCentre)
{
    // 1.0 -> 2.0 from (0, 0) in 400 x 300: centre (200, 150) moves to (400, 300).
    EXPECT_EQ(CentreKeepingStart({0, 0}, {400, 300}, 1.0, 2.0), (IntPoint{200, 150}));
    EXPECT_EQ(CentreKeepingStart({200, 150}, {400, 300}, 2.0, 1.0), (IntPoint{0, 0}));
    // 1.0 -> 0.25: the centre (210, 160) lands on (52.5, 40), rounded to the nearest pixel.
    EXPECT_EQ(CentreKeepingStart({10, 10}, {401, 301}, 1.0, 0.25), (IntPoint{53 - 200, 40 - 150}));
}

TEST(ViewGeometry, OnlyTheVisiblePartOfAPictureIsConverted)
{
    struct Case {
        const char* what;
        IntRect area;
        IntPoint origin;
        double z;
        IntSize picture;
        IntRect visible, tiles;
    } cases[] = {
        // 1000 x 800 window, zoom 1: 2 pixels of slack past each edge.
        {"wide, left end", {0, 0, 1000, 800}, {5, 5}, 1.0, {32768, 2}, {0, 0, 997, 2}, {0, 0, 1, 1}},
        {"wide, far end", {31778, 0, 1000, 800}, {5, 5}, 1.0, {32768, 2}, {31771, 0, 997, 2}, {31, 0, 1, 1}},
        {"tall, far end", {0, 64740, 300, 800}, {5, 5}, 1.0, {1, 65535}, {0, 64733, 1, 802}, {0, 63, 1, 1}},
        // Zoom 8: an eighth of the window, whole pixels around it.
        {"zoom 8", {80000, 0, 1000, 800}, {5, 5}, 8.0, {65535, 2}, {9993, 0, 129, 2}, {9, 0, 1, 1}},
        // Zoom 0.25: four image pixels per window pixel, 8 of slack.
        {"zoom 0.25", {0, 0, 1000, 800}, {5, 5}, 0.25, {65535, 2}, {0, 0, 4003, 2}, {0, 0, 4, 1}},
        {"zoom 0.25, inside", {4001, 4001, 1000, 800}, {5, 5}, 0.25, {100000, 100000}, {15991, 15991, 4016, 3216},
         {15, 15, 5, 4}},
        // Across a tile's edge by one pixel on each side.
        {"across an edge", {1021, 1021, 8, 8}, {5, 5}, 1.0, {8000, 8000}, {1014, 1014, 12, 12}, {0, 0, 2, 2}},
        // Nothing of the picture on show.
        {"frame only", {0, 0, 1000, 800}, {2000, 5}, 1.0, {100, 100}, {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const IntRect visible = VisiblePart(c.area, c.origin, c.z, c.picture);
        EXPECT_EQ(visible, c.visible) << visible.x << "," << visible.y << " " << visible.width << "x" << visible.height;
        const IntRect tiles = TilesCovering(visible);
        EXPECT_EQ(tiles, c.tiles) << tiles.x << "," << tiles.y << " " << tiles.width << "x" << tiles.height;
        if (visible.width == 0)
            continue;
        // The first and the last tile reach the visible part's corners.
        const IntRect first = TileRect({tiles.x, tiles.y}, c.picture);
        const IntRect last = TileRect({tiles.x + tiles.width - 1, tiles.y + tiles.height - 1}, c.picture);
        const IntRect covered{first.x, first.y, last.x + last.width - first.x, last.y + last.height - first.y};
        EXPECT_TRUE(covered.Contains(visible));
    }
}

TEST(ViewGeometry, OrdinaryPicturesGoToTheWindowSystemWhole)
{
    EXPECT_TRUE(FitsOnePiece({1920, 1080}));
    EXPECT_TRUE(FitsOnePiece({2048, 2048}));
    EXPECT_TRUE(FitsOnePiece({32767, 2}));
    EXPECT_FALSE(FitsOnePiece({32768, 2}));
    EXPECT_FALSE(FitsOnePiece({1, 65535}));
    EXPECT_TRUE(FitsOnePiece({3840, 2160}));
    EXPECT_TRUE(FitsOnePiece({7680, 2160}));
    EXPECT_FALSE(FitsOnePiece({7680, 4320}));  // more pixels than the budget: in parts
    EXPECT_FALSE(FitsOnePiece({16384, 16384}));
}

TEST(ViewGeometry, TilesStayWithinTheWindowSystemsLimits)
{
    // Every zoom and many scroll positions over pictures up to the decoders'
    // limit: the tiles hold what is visible, lie inside the picture, start on
    // multiples of 4 and never reach 32768 pixels per side.
    const IntSize pictures[] = {{32768, 2}, {1, 65535}, {65535, 65535}, {16384, 16384}, {7680, 4320}, {268435456, 1}};
    for (const IntSize picture : pictures)
        for (int zoom = 0; zoom < kZoomLevelCount; ++zoom) {
            const double z = kZoomLevels[zoom];
            const IntSize area = ScrollArea(picture, std::min(z, kZoomLevels[MaxZoomIndex(picture)]));
            for (int step = 0; step <= 16; ++step) {
                const IntRect window{static_cast<int>(static_cast<long long>(std::max(0, area.width - 1280)) * step / 16),
                                     static_cast<int>(static_cast<long long>(std::max(0, area.height - 1024)) * step / 16),
                                     1280, 1024};
                const IntRect visible = VisiblePart(window, DrawOrigin({5, 5}, z), z, picture);
                if (visible.width == 0)
                    continue;
                const IntRect tiles = TilesCovering(visible);
                for (int row = tiles.y; row < tiles.y + tiles.height; ++row)
                    for (int column = tiles.x; column < tiles.x + tiles.width; ++column) {
                        const IntRect tile = TileRect({column, row}, picture);
                        ASSERT_TRUE((IntRect{0, 0, picture.width, picture.height}.Contains(tile)))
                            << picture.width << "x" << picture.height << " zoom " << z;
                        ASSERT_GT(tile.width, 0);
                        ASSERT_GT(tile.height, 0);
                        EXPECT_EQ(tile.x % 4, 0);
                        EXPECT_EQ(tile.y % 4, 0);
                        EXPECT_LE(tile.width, kMaxPieceExtent);
                        EXPECT_LE(tile.height, kMaxPieceExtent);
                    }
                // Every visible pixel lies in a tile of the span: the span's
                // first and last tiles reach the visible part's corners.
                const IntRect first = TileRect({tiles.x, tiles.y}, picture);
                const IntRect last = TileRect({tiles.x + tiles.width - 1, tiles.y + tiles.height - 1}, picture);
                EXPECT_TRUE((IntRect{first.x, first.y, last.x + last.width - first.x, last.y + last.height - first.y}
                                 .Contains(visible)));
            }
        }
}

// Zoomed out, each screen pixel shows the picture pixel its centre falls on,
// and the screen areas of a row of tiles shrunk to the zoom meet without a
// gap or an overlap, each showing only its own tile's pixels.
TEST(ViewGeometry, ShrunkTilesShowThePixelsUnderTheScreenPixelsCentres)
{
    // Zoom 0.25 with the picture at logical 5 (a window pixel from 1.25 on):
    // window pixel 1 is centred on logical 6, picture pixel 1; window pixel 0
    // lies before the picture.
    EXPECT_EQ(SampledPixel(1, 5, 0.25), 1);
    EXPECT_EQ(SampledPixel(2, 5, 0.25), 5);
    EXPECT_EQ(SampledPixel(0, 5, 0.25), -3);
    EXPECT_EQ(ShrunkArea({0, 0, 1024, 1024}, {5, 5}, 0.25), (IntRect{1, 1, 256, 256}));
    EXPECT_EQ(ShrunkArea({1024, 0, 1024, 3}, {5, 5}, 0.25), (IntRect{257, 1, 256, 1}));
    EXPECT_EQ(ShrunkArea({2, 0, 3, 3}, {5, 5}, 0.25).width, 0);  // no centre falls on pixels 2 to 4
    for (const double z : {0.5, 0.25})
        for (const int origin : {5, 6, 7, 8, 1237, 8000}) {
            SCOPED_TRACE(testing::Message() << "zoom " << z << " origin " << origin);
            const IntSize picture{5000, 3};
            int end = ShrunkArea(TileRect({0, 0}, picture), {origin, 0}, z).x;
            for (int column = 0; column * kTileExtent < picture.width; ++column) {
                const IntRect rect = TileRect({column, 0}, picture);
                const IntRect area = ShrunkArea(rect, {origin, 0}, z);
                EXPECT_EQ(area.x, end) << "column " << column;
                end = area.x + area.width;
                for (int d = area.x; d < area.x + area.width; ++d) {
                    const int pixel = SampledPixel(d, origin, z);
                    ASSERT_GE(pixel, rect.x) << d;
                    ASSERT_LT(pixel, rect.x + rect.width) << d;
                }
                EXPECT_LT(SampledPixel(area.x - 1, origin, z), rect.x);
                EXPECT_GE(SampledPixel(area.x + area.width, origin, z), rect.x + rect.width);
            }
        }
}

namespace {

// Sweeps a window of client size along a picture's width at zoom z, passes
// times from its left end to its right, the view start stepping by step;
// each paint takes its tiles from cache. Returns the tiles made per sweep.
std::vector<int> TilesMadePerSweep(TileCache<int>& cache, IntSize picture, IntSize client, double z, int step,
                                   int passes)
{
    const int end = std::max(0, ScrollArea(picture, z).width - client.width);
    std::vector<int> made(passes, 0);
    for (int pass = 0; pass < passes; ++pass)
        for (int x = 0;; x = std::min(x + step, end)) {
            const IntRect visible = VisiblePart({x, 0, client.width, client.height}, DrawOrigin({5, 5}, z), z, picture);
            const IntRect tiles = TilesCovering(visible);
            cache.StartPaint();
            for (int row = tiles.y; row < tiles.y + tiles.height; ++row)
                for (int column = tiles.x; column < tiles.x + tiles.width; ++column)
                    cache.Get({column, row}, picture, [&](const IntRect&) { return ++made[pass]; });
            if (x == end)
                break;
        }
    return made;
}

}  // namespace

// Scrolling about an 8K frame makes each tile once: the second and later
// sweeps draw from tiles kept since the first, at every zoom, by a window's
// width and by small steps, in the window as it opens and in a large one.
TEST(ViewGeometry, ScrollingAboutAnEightKFrameMakesEachTileOnce)
{
    const IntSize picture{7680, 4320};
    for (const IntSize client : {IntSize{689, 438}, IntSize{1709, 838}})
        for (int zoom = 0; zoom < kZoomLevelCount; ++zoom)
            for (const int step : {client.width, 40}) {
                SCOPED_TRACE(testing::Message() << client.width << "x" << client.height << " zoom "
                                                << kZoomLevels[zoom] << " step " << step);
                TileCache<int> cache;
                const std::vector<int> made = TilesMadePerSweep(cache, picture, client, kZoomLevels[zoom], step, 3);
                EXPECT_GT(made[0], 0);
                EXPECT_EQ(made[1], 0);
                EXPECT_EQ(made[2], 0);
                EXPECT_LE(cache.Pixels(), kTileBudget);
            }
}

// Over pictures larger than the budget, the kept tiles hold no more than the
// budget or, when a paint shows more, what the largest paint shows; each
// paint is repainted in place, which makes nothing anew, whatever it shows.
TEST(ViewGeometry, KeptTilesStayWithinTheBudget)
{
    struct Case {
        IntSize picture, client;
        int zoom;
    } cases[] = {
        {{65535, 65535}, {1709, 838}, 2},
        {{65535, 65535}, {3840, 2160}, 0},  // a paint shows more than the budget
        {{268435456, 1}, {1709, 838}, 0},
        {{16384, 16384}, {689, 438}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width << "x" << c.picture.height << " zoom "
                                        << kZoomLevels[c.zoom]);
        const double z = kZoomLevels[c.zoom];
        TileCache<std::vector<int>> cache;
        const IntSize area = ScrollArea(c.picture, z);
        int made = 0;
        const auto make = [&](const IntRect& rect) {
            ++made;
            return std::vector<int>{rect.x, rect.y, rect.width, rect.height};
        };
        long long largestPaint = 0;
        for (int step = 0; step <= 32; ++step) {
            const IntPoint start{static_cast<int>(static_cast<long long>(std::max(0, area.width - c.client.width)) *
                                                  step / 32),
                                 static_cast<int>(static_cast<long long>(std::max(0, area.height - c.client.height)) *
                                                  step / 32)};
            const IntRect tiles =
                TilesCovering(VisiblePart({start.x, start.y, c.client.width, c.client.height}, DrawOrigin({5, 5}, z),
                                          z, c.picture));
            for (const bool again : {false, true}) {
                const int madeBefore = made;
                long long shown = 0;
                cache.StartPaint();
                for (int row = tiles.y; row < tiles.y + tiles.height; ++row)
                    for (int column = tiles.x; column < tiles.x + tiles.width; ++column) {
                        const std::vector<int>& tile = cache.Get({column, row}, c.picture, make);
                        const IntRect rect = TileRect({column, row}, c.picture);
                        ASSERT_EQ(tile, (std::vector<int>{rect.x, rect.y, rect.width, rect.height}));
                        shown += static_cast<long long>(rect.width) * rect.height;
                        largestPaint = std::max(largestPaint, shown);
                        ASSERT_LE(cache.Pixels(), std::max(kTileBudget, largestPaint)) << "step " << step;
                    }
                if (again) {
                    EXPECT_EQ(made, madeBefore) << "step " << step;
                }
            }
        }
    }
    // Back and forth between two places further apart than the budget
    // holds, a paint each: the first place's tile is made again.
    TileCache<int> cache;
    const IntSize picture{268435456, 1};
    int made = 0;
    const auto make = [&](const IntRect&) { return ++made; };
    const int far = static_cast<int>(kTileBudget / kTileExtent) + 1;
    for (int column = 0; column <= far; ++column) {
        cache.StartPaint();
        cache.Get({column, 0}, picture, make);
    }
    EXPECT_EQ(made, far + 1);
    EXPECT_LE(cache.Pixels(), kTileBudget);
    cache.StartPaint();
    EXPECT_EQ(cache.Get({0, 0}, picture, make), far + 2);
    cache.StartPaint();
    EXPECT_EQ(cache.Get({far, 0}, picture, make), far + 1);  // the last one made is kept
}

TEST(ViewGeometry, ZoomStopsWhereTheScrolledAreaWouldPassTheIntRange)
{
    EXPECT_EQ(MaxZoomIndex({65535, 65535}), 5);
    EXPECT_EQ(MaxZoomIndex({1, 268435449}), 4);  // (268435449 + 10) * 8 = 2147483672: too far
    EXPECT_EQ(MaxZoomIndex({1, 268435440}), 5);
    EXPECT_EQ(MaxZoomIndex({268435456, 1}), 4);
    EXPECT_EQ(MaxZoomIndex({1, 2147483600}), 2);
    EXPECT_EQ(MaxZoomIndex({1, 2147483640}), 1);  // + 10 passes INT_MAX at 1.0
}

TEST(ViewGeometry, ZoomOutAndBackInReturnsToTheStart)
{
    // Every start of a 1000-pixel stretch, at every pair of neighbouring
    // levels, in a window of odd and even width.
    for (const int client : {401, 400}) {
        for (int i = 0; i + 1 < kZoomLevelCount; ++i) {
            const double low = kZoomLevels[i], high = kZoomLevels[i + 1];
            for (int start = 0; start < 1000; ++start) {
                const IntPoint out = CentreKeepingStart({start, start}, {client, client}, high, low);
                const IntPoint back = CentreKeepingStart(out, {client, client}, low, high);
                ASSERT_LE(std::abs(back.x - start), 1) << "start " << start << " at " << high << " in " << client;
                const IntPoint in = CentreKeepingStart({start, start}, {client, client}, low, high);
                const IntPoint again = CentreKeepingStart(in, {client, client}, high, low);
                ASSERT_LE(std::abs(again.x - start), 1) << "start " << start << " at " << low << " in " << client;
            }
        }
    }
}

TEST(ViewGeometry, ViewStartStaysInTheScrolledArea)
{
    struct Case {
        IntPoint start;
        IntSize area, client;
        IntPoint clamped;
    } cases[] = {
        {{-172, -110}, {330, 250}, {700, 500}, {0, 0}},     // smaller than the window
        {{-40, 900}, {2000, 1000}, {700, 500}, {0, 500}},   // before and after the area
        {{300, 200}, {2000, 1000}, {700, 500}, {300, 200}}, // inside: kept
        {{1300, 500}, {2000, 1000}, {700, 500}, {1300, 500}},
        {{5, 5}, {700, 500}, {700, 500}, {0, 0}},           // exactly as large
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampViewStart(c.start, c.area, c.client), c.clamped) << c.start.x << "," << c.start.y;
}

TEST(ViewGeometry, ZoomIndexIsClamped)
{
    EXPECT_EQ(ClampZoomIndex(6), 5);
    EXPECT_EQ(ClampZoomIndex(-1), 0);
    EXPECT_EQ(ZoomFactor(5), 8.0);
    EXPECT_EQ(ZoomFactor(2), 1.0);
}

TEST(ViewGeometry, ScrollAreaAndMargins)
{
    EXPECT_EQ(ScrollArea({640, 480}, 1.0), (IntSize{650, 490}));
    EXPECT_EQ(ScrollArea({640, 480}, 0.25), (IntSize{162, 122}));
    EXPECT_EQ(ScrollArea({640, 360}, 1.0), (IntSize{650, 370}));
    EXPECT_EQ(Margin(640, 1.0, 1000), 175);  // centred
    EXPECT_EQ(Margin(640, 1.0, 650), 5);     // exactly as wide: the frame
    EXPECT_EQ(Margin(640, 1.0, 600), 5);
    EXPECT_EQ(Margins({100, 80}, 8.0, {1000, 800}), (IntPoint{95, 75}));
}

TEST(ViewGeometry, ClientToImageInvertsTheDrawing)
{
    struct Case {
        IntSize picture, client;
        IntPoint viewStart;
        int zoom;
    } cases[] = {
        {{640, 480}, {800, 600}, {0, 0}, 2},
        {{100, 80}, {1000, 800}, {0, 0}, 5},
        {{640, 480}, {300, 200}, {120, 45}, 3},
        {{640, 480}, {300, 200}, {40, 16}, 4},
        {{1920, 1080}, {800, 600}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        const double z = ZoomFactor(c.zoom);
        const IntPoint m = Margins(c.picture, z, c.client);
        const IntPoint origin = DrawOrigin(m, z);
        // Image pixel (0, 0) is drawn at logical origin, i.e. window origin * z - start.
        const IntPoint first{static_cast<int>(origin.x * z) - c.viewStart.x,
                             static_cast<int>(origin.y * z) - c.viewStart.y};
        if (z >= 1.0 && c.viewStart.x % static_cast<int>(z) == 0 && c.viewStart.y % static_cast<int>(z) == 0) {
            EXPECT_EQ(ClientToImage(first, c.viewStart, m, z), (IntPoint{0, 0})) << c.zoom;
        }
        // Window positions inside the view map to image pixels that map back to them.
        for (const IntPoint client : {IntPoint{0, 0}, IntPoint{37, 53}, IntPoint{150, 99}}) {
            const IntPoint image = ClientToImage(client, c.viewStart, m, z);
            const IntPoint again = ImageToClient({double(image.x), double(image.y)}, c.viewStart, m, z);
            const IntPoint back = ClientToImage(again, c.viewStart, m, z);
            EXPECT_LE(std::abs(back.x - image.x), z < 1.0 ? 4 : 0) << c.zoom;
            EXPECT_LE(std::abs(back.y - image.y), z < 1.0 ? 4 : 0) << c.zoom;
        }
    }
}

TEST(ViewGeometry, ZoomEightPlacesPixelsWhereTheOriginSays)
{
    // 100 x 80 fitted at 8 in 1000 x 800: margins (95, 75), origin (16, 13),
    // so image pixel (0, 0) covers window pixels 128..135 and 104..111.
    const IntPoint m = Margins({100, 80}, 8.0, {1000, 800});
    EXPECT_EQ(DrawOrigin(m, 8.0), (IntPoint{16, 13}));
    EXPECT_EQ(ClientToImage({128, 104}, {0, 0}, m, 8.0), (IntPoint{0, 0}));
    EXPECT_EQ(ClientToImage({135, 111}, {0, 0}, m, 8.0), (IntPoint{0, 0}));
    EXPECT_EQ(ClientToImage({136, 112}, {0, 0}, m, 8.0), (IntPoint{1, 1}));
    EXPECT_EQ(ClientToImage({127, 103}, {0, 0}, m, 8.0), (IntPoint{-1, -1}));
}

TEST(ViewGeometry, InvalidMarkStaysAtTheWindowCorner)
{
    EXPECT_EQ(InvalidMarkLogicalPosition({0, 0}), (IntPoint{10, 10}));
    EXPECT_EQ(InvalidMarkLogicalPosition({350, 27}), (IntPoint{360, 37}));
}

TEST(ToolGeometry, PickingToleranceIsFivePixels)
{
    struct Case {
        IntPoint p;
        bool near;
    } cases[] = {{{0, 0}, true}, {{4, 4}, true}, {{-4, -4}, true}, {{5, 0}, false}, {{0, -5}, false}, {{4, 5}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsNear({100, 100}, {100 + c.p.x, 100 + c.p.y}), c.near) << c.p.x << "," << c.p.y;
}

TEST(ToolGeometry, EdgeInsertion)
{
    const std::vector<IntPoint> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    struct Case {
        IntPoint click;
        int index;
        double qx, qy;
    } cases[] = {
        {{50, 3}, 1, 50, 0},     // exactly 3.0 pixels from the first edge: inserted
        {{50, -3}, 1, 50, 0},
        {{50, 4}, -1, 0, 0},     // too far
        {{97, 40}, 2, 100, 40},  // second edge
        {{40, 102}, 3, 40, 100}, // third edge
        {{2, 50}, -1, 0, 0},     // the closing edge (last to first) is never split
        {{0, 0}, -1, 0, 0},      // a corner: t is 0, not strictly inside
        {{-2, 1}, -1, 0, 0},     // before the edge's start
    };
    for (const Case& c : cases) {
        const auto hit = FindEdgeInsertion(square, c.click);
        if (c.index < 0) {
            EXPECT_FALSE(hit.has_value()) << c.click.x << "," << c.click.y;
            continue;
        }
        ASSERT_TRUE(hit.has_value()) << c.click.x << "," << c.click.y;
        EXPECT_EQ(hit->index, c.index);
        EXPECT_DOUBLE_EQ(hit->point.x, c.qx);
        EXPECT_DOUBLE_EQ(hit->point.y, c.qy);
    }
    // A zero-length edge is skipped, the next one is used.
    const auto hit = FindEdgeInsertion({{0, 0}, {0, 0}, {100, 0}}, {50, 1});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->index, 2);
}

TEST(ToolGeometry, ScaleStepWithTheLastPositionAtTheCentreIsSkipped)
{
    EXPECT_FALSE(ScaleStepFactor({20, 0}, {5, 5}, {5, 5}).has_value());  // divide by zero
    EXPECT_FALSE(ScaleStepFactor({5, 5}, {5, 5}, {5, 5}).has_value());   // 0 / 0
    EXPECT_FALSE(ScaleStepFactor({5, 5}, {20, 5}, {5, 5}).has_value());  // would collapse the outline
    ASSERT_TRUE(ScaleStepFactor({20, 0}, {10, 0}, {0, 0}).has_value());
    EXPECT_DOUBLE_EQ(*ScaleStepFactor({20, 0}, {10, 0}, {0, 0}), 2.0);
    EXPECT_DOUBLE_EQ(*ScaleStepFactor({0, 3}, {4, 0}, {0, 0}), 0.75);
}
