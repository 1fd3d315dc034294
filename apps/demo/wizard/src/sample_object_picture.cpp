/*
 * Builds a test picture of a printed box held in a hand. It renders frame 40 of the synthetic hand
 * scene and draws a box over it at the pose the scenes give for the held object. BoxColour
 * decides, in the box's own coordinates, whether a pixel is covered and in which colour.
 * SampleObjectFrame turns each pixel's offset into those coordinates; uncovered pixels come from
 * the hand frame or, when separated, are flat grey.
 */
#include "demo/sample_object_picture.h"

#include <cmath>
#include <vector>

#include "synthetic/scenes.h"

namespace demo {

namespace {

// A printed box: white card, a red band across, dark lettering stripes.
bool BoxColour(double u, double v, double width, double height, uint8_t rgb[3])
{
    // u and v are offsets from the box centre, so the box covers only |u| < width/2 and |v| <
    // height/2; outside it rgb is left unwritten and the caller uses its own colour.
    if (std::abs(u) >= width / 2 || std::abs(v) >= height / 2)
        return false;
    // fu and fv run from 0 to 1 across the box; for example u = -width/4 gives fu = 0.25.
    const double fu = u / width + 0.5, fv = v / height + 0.5;
    rgb[0] = rgb[1] = rgb[2] = 235;
    if (fv > 0.35 && fv < 0.6) {
        rgb[0] = 200, rgb[1] = 40, rgb[2] = 40;
    } else if (fv > 0.12 && fv < 0.28 && fu > 0.1 && fu < 0.9 && int(fu * 24) % 2 == 0) {
        // Inside the lettering area int(fu * 24) alternates every 1/24 of the width: fu = 0.5
        // gives 12 (even, dark), while fu = 0.55 gives 13 (odd, stays white).
        rgb[0] = rgb[1] = rgb[2] = 30;
    }
    // The rim test comes last so that it overrides the band and stripes along the card's border.
    if (fu < 0.03 || fu > 0.97 || fv < 0.04 || fv > 0.96)
        rgb[0] = rgb[1] = rgb[2] = 60;  // the card's edge
    return true;
}

}  // namespace

tx::ImagePtr SampleObjectFrame(bool separated)
{
    constexpr int kWidth = 320, kHeight = 240, kFrame = 40;
    // Scene rows are padded to a multiple of 4 bytes: 320 * 3 = 960 needs none, while a width of
    // 321 would give 963, rounded up to 964.
    constexpr uint32_t kStride = (kWidth * 3 + 3) & ~3u;
    std::vector<uint8_t> hand(kStride * kHeight);
    scenes::RenderScene("hand", kWidth, kHeight, kFrame, 0, hand.data(), kStride);
    const scenes::ObjectPose pose = scenes::HeldObjectPose(kWidth, kHeight, kFrame);
    const double boxHeight = pose.width * 0.7;
    TxImage* image = nullptr;
    if (TxImageCreate(txpfRgb, kWidth, kHeight, 0, 0, 0, &image) < 0)
        return nullptr;
    tx::ImagePtr owner(image);
    void* pixels = nullptr;
    uint32_t stride = 0;
    TxImageGetPixels(image, &pixels);
    TxImageGetStride(image, &stride);
    // Offsets are rotated by -angle into the box frame, so the box appears turned by pose.angle
    // about its centre.
    const double c = std::cos(pose.angle), s = std::sin(pose.angle);
    for (int y = 0; y < kHeight; ++y) {
        // Camera samples are bottom-up BGR; the image is top-down RGB.
        const uint8_t* in = hand.data() + size_t(kHeight - 1 - y) * kStride;
        uint8_t* out = static_cast<uint8_t*>(pixels) + size_t(y) * stride;
        for (int x = 0; x < kWidth; ++x) {
            const double dx = x - pose.centreX, dy = y - pose.centreY;
            uint8_t box[3];
            if (BoxColour(dx * c + dy * s, -dx * s + dy * c, pose.width, boxHeight, box)) {
                out[3 * x] = box[0], out[3 * x + 1] = box[1], out[3 * x + 2] = box[2];
            } else {
                // Uncovered pixels take the hand frame, reading channel 2 - ch for output channel
                // ch, or grey 128 in separated mode.
                for (int ch = 0; ch < 3; ++ch)
                    out[3 * x + ch] = separated ? 128 : in[3 * x + 2 - ch];
            }
        }
    }
    return owner;
}

}  // namespace demo
