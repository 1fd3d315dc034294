// The object scenes of the synthetic cameras: a picture held in the moving
// hand, and the same picture alone at a known pose.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dshow/synthetic_camera.h"

namespace {

using namespace dshow;

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kStride = kWidth * 3;

std::vector<uint8_t> Render(const std::string& scene, uint64_t frame)
{
    std::vector<uint8_t> dib(size_t(kStride) * kHeight);
    synthetic::RenderScene(scene, kWidth, kHeight, frame, 0, dib.data(), kStride);
    return dib;
}

// B, G, R of the top-down pixel (x, y).
const uint8_t* At(const std::vector<uint8_t>& dib, int x, int y)
{
    return dib.data() + size_t(kHeight - 1 - y) * kStride + size_t(x) * 3;
}

int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int count = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                count += std::abs(int(At(a, x, y)[c]) - int(At(b, x, y)[c])) > 2;
    return count;
}

const std::string kBox = std::string(TX_TEST_DATA_DIR) + "/box.png";

TEST(ObjectScenes, ThePosedPictureCoversAThirdOfTheWidthAroundItsCentre)
{
    const auto posed = Render("pose:" + kBox, 3);
    const auto room = Render("room", 3);
    const synthetic::ObjectPose pose = synthetic::StandingObjectPose(kWidth, kHeight);
    EXPECT_NEAR(pose.width, kWidth / 3.0, 1.0);
    // The picture is there at its centre and gone a little beyond its corners.
    int changed = 0;
    for (int dy = -5; dy <= 5; ++dy)
        for (int dx = -5; dx <= 5; ++dx)
            changed += std::abs(int(At(posed, int(pose.centreX) + dx, int(pose.centreY) + dy)[1]) -
                                int(At(room, int(pose.centreX) + dx, int(pose.centreY) + dy)[1])) > 2;
    EXPECT_GT(changed, 60);
    const int cornerX = int(pose.centreX - pose.width * 0.75), cornerY = int(pose.centreY - pose.width * 0.6);
    EXPECT_LE(std::abs(int(At(posed, cornerX, cornerY)[1]) - int(At(room, cornerX, cornerY)[1])), 2);
    // About the picture's area differs from the room (324 x 223 at a third).
    const double area = pose.width * pose.width * 223.0 / 324.0;
    const double covered = Differing(posed, room) / 3.0;
    EXPECT_GT(covered, area * 0.4);
    EXPECT_LT(covered, area * 1.1);
    // Still: the next frame differs by noise only.
    EXPECT_EQ(Differing(posed, Render("pose:" + kBox, 4)), 0);
}

TEST(ObjectScenes, TheHeldPictureMovesAndTurnsWithTheHand)
{
    const std::string scene = "held:" + kBox;
    for (uint64_t frame : {0u, 20u, 40u}) {
        const auto held = Render(scene, frame);
        const auto hand = Render("hand", frame);
        const synthetic::ObjectPose pose = synthetic::HeldObjectPose(kWidth, kHeight, frame);
        EXPECT_GT(Differing(held, hand), 2000) << frame;
        const uint8_t* centre = At(held, int(pose.centreX), int(pose.centreY));
        const uint8_t* bare = At(hand, int(pose.centreX), int(pose.centreY));
        EXPECT_TRUE(std::abs(centre[0] - bare[0]) > 2 || std::abs(centre[1] - bare[1]) > 2 ||
                    std::abs(centre[2] - bare[2]) > 2)
            << frame;
    }
    const auto a = synthetic::HeldObjectPose(kWidth, kHeight, 0);
    const auto b = synthetic::HeldObjectPose(kWidth, kHeight, 30);
    EXPECT_GT(std::hypot(a.centreX - b.centreX, a.centreY - b.centreY), 5.0);
    EXPECT_GT(std::abs(a.angle - b.angle), 0.1);
}

TEST(ObjectScenes, AMissingPictureFallsBackToTheBars)
{
    EXPECT_EQ(Render("pose:/nonexistent.png", 0), Render("bars", 0));
}

}  // namespace
