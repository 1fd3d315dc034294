// The tour scene's loop and its drawn picture.
#include "synthetic/tour_scene.h"

#include <algorithm>

namespace scenes {

TourPhase TourPhaseAt(uint64_t frame)
{
    const uint64_t at = frame % kTourFrames;
    if (at < kTourRoomFrames)
        return TourPhase::EmptyRoom;
    return at < kTourRoomFrames + kTourHandFrames ? TourPhase::Hand : TourPhase::HeldPicture;
}

namespace {

uint64_t nextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Saturated colours far from the room's greys, blues and greens and from
// the hand's skin tones; black and white edges give the keypoints.
constexpr uint8_t kPalette[][3] = {{250, 215, 0},  {215, 20, 150}, {120, 30, 170}, {0, 190, 215},
                                   {150, 225, 20}, {15, 15, 15},   {255, 255, 255}, {235, 60, 235}};

std::vector<uint8_t> draw()
{
    constexpr int w = kTourPictureWidth, h = kTourPictureHeight;
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    auto put = [&](int x, int y, const uint8_t* c) { std::copy(c, c + 3, rgb.begin() + (size_t(y) * w + x) * 3); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(x, y, kPalette[0]);
    uint64_t state = 31;
    for (int shape = 0; shape < 70; ++shape) {
        const uint8_t* colour = kPalette[nextRandom(state) % std::size(kPalette)];
        const int cx = int(nextRandom(state) % w), cy = int(nextRandom(state) % h);
        const int rx = 5 + int(nextRandom(state) % 18), ry = 5 + int(nextRandom(state) % 18);
        const bool disc = nextRandom(state) % 2 == 0;
        for (int y = std::max(0, cy - ry); y < std::min(h, cy + ry); ++y)
            for (int x = std::max(0, cx - rx); x < std::min(w, cx + rx); ++x) {
                const double u = double(x - cx) / rx, v = double(y - cy) / ry;
                if (!disc || u * u + v * v <= 1.0)
                    put(x, y, colour);
            }
    }
    // A black frame round it, as a printed card has.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 3 || y < 3 || x >= w - 3 || y >= h - 3)
                put(x, y, kPalette[5]);
    return rgb;
}

}  // namespace

const std::vector<uint8_t>& TourPicture()
{
    static const std::vector<uint8_t> picture = draw();
    return picture;
}

}  // namespace scenes
