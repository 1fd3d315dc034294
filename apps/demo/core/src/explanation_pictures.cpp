/*
 * Builds explanation pictures from synthetic scenes. Frame kFrame of a named scene is rendered
 * into a bottom-up BGR buffer, and a top-down RGB image is then painted one pixel at a time by a
 * lambda. The hand picture can grey out every pixel where the hand scene matches the empty room.
 * The object picture draws a printed box at the held object's pose, and around it keeps the hand
 * scene or greys it.
 */
#include "demo/explanation_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "synthetic/scenes.h"

namespace demo {

namespace {

constexpr int kWidth = 320, kHeight = 240, kFrame = 40;
// Rows are padded to a multiple of 4 bytes. 320 * 3 = 960 is already a multiple, so the stride is
// 960.
constexpr uint32_t kStride = (kWidth * 3 + 3) & ~3u;
constexpr uint8_t kGrey = 128;

// Frame kFrame of a scene as the camera delivers it: bottom-up BGR.
std::vector<uint8_t> SceneFrame(const char* scene)
{
    std::vector<uint8_t> dib(size_t(kStride) * kHeight);
    scenes::RenderScene(scene, kWidth, kHeight, kFrame, 0, dib.data(), kStride);
    return dib;
}

// The BGR pixel (x, y), counted top-down, of a scene frame.
const uint8_t* At(const std::vector<uint8_t>& dib, int x, int y)
{
    // Rows are stored bottom-up, so y = 0 reads stored row 239.
    return dib.data() + size_t(kHeight - 1 - y) * kStride + 3 * size_t(x);
}

// A top-down RGB picture whose pixel (x, y) paint(x, y, rgb) gives.
template <typename Paint>
tx::ImagePtr Picture(Paint paint)
{
    TxImage* image = nullptr;
    // When the image cannot be created, the caller gets a null pointer.
    if (TxImageCreate(txpfRgb, kWidth, kHeight, 0, 0, 0, &image) < 0)
        return nullptr;
    tx::ImagePtr owner(image);
    void* pixels = nullptr;
    uint32_t stride = 0;
    TxImageGetPixels(image, &pixels);
    TxImageGetStride(image, &stride);
    for (int y = 0; y < kHeight; ++y) {
        // Rows use the image's own stride, which may be wider than 3 * kWidth.
        uint8_t* out = static_cast<uint8_t*>(pixels) + size_t(y) * stride;
        for (int x = 0; x < kWidth; ++x)
            paint(x, y, out + 3 * x);
    }
    return owner;
}

void CopyBgrAsRgb(const uint8_t* bgr, uint8_t* rgb)
{
    rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
}

// A printed box: white card, a red band across, dark lettering stripes.
bool BoxColour(double u, double v, double width, double height, uint8_t rgb[3])
{
    // u and v are measured from the box centre along its sides. Outside the box rgb is left
    // untouched, and the caller paints the background.
    if (std::abs(u) >= width / 2 || std::abs(v) >= height / 2)
        return false;
    // fu and fv run from 0 to 1 across the box. For example, u = -width / 2 gives fu = 0.
    const double fu = u / width + 0.5, fv = v / height + 0.5;
    rgb[0] = rgb[1] = rgb[2] = 235;
    if (fv > 0.35 && fv < 0.6) {
        rgb[0] = 200, rgb[1] = 40, rgb[2] = 40;
    } else if (fv > 0.12 && fv < 0.28 && fu > 0.1 && fu < 0.9 && int(fu * 24) % 2 == 0) {
        rgb[0] = rgb[1] = rgb[2] = 30;
    }
    // The edge is applied last, so it overrides the band and the stripes.
    if (fu < 0.03 || fu > 0.97 || fv < 0.04 || fv > 0.96)
        rgb[0] = rgb[1] = rgb[2] = 60;  // the card's edge
    return true;
}

}  // namespace

tx::ImagePtr SampleHandFrame(bool separated)
{
    const std::vector<uint8_t> room = SceneFrame("room"), hand = SceneFrame("hand");
    return Picture([&](int x, int y, uint8_t* rgb) {
        const uint8_t* withHand = At(hand, x, y);
        const uint8_t* without = At(room, x, y);
        int difference = 0;
        for (int c = 0; c < 3; ++c)
            difference = std::max(difference, std::abs(int(withHand[c]) - int(without[c])));
        // The largest channel difference from the empty room decides the pixel: more than 8 counts
        // as hand.
        if (!separated || difference > 8)
            CopyBgrAsRgb(withHand, rgb);
        else
            rgb[0] = rgb[1] = rgb[2] = kGrey;
    });
}

tx::ImagePtr SampleObjectFrame(bool separated)
{
    const std::vector<uint8_t> hand = SceneFrame("hand");
    const scenes::ObjectPose pose = scenes::HeldObjectPose(kWidth, kHeight, kFrame);
    const double boxHeight = pose.width * 0.7;
    const double c = std::cos(pose.angle), s = std::sin(pose.angle);
    return Picture([&](int x, int y, uint8_t* rgb) {
        const double dx = x - pose.centreX, dy = y - pose.centreY;
        // The offset is rotated by -angle into the box's frame, so BoxColour sees an upright box.
        if (BoxColour(dx * c + dy * s, -dx * s + dy * c, pose.width, boxHeight, rgb))
            return;
        if (separated)
            rgb[0] = rgb[1] = rgb[2] = kGrey;
        else
            CopyBgrAsRgb(At(hand, x, y), rgb);
    });
}

}  // namespace demo
