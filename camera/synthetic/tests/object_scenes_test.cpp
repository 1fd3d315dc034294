// The object scenes of the synthetic cameras: a picture held in the moving
// hand, the same picture alone at a known pose, and the tour that loops
// through the room, the hand and the held picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "synthetic/scenes.h"
#include "synthetic/tour_scene.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint32_t kStride = kWidth * 3;

std::vector<uint8_t> Render(const std::string& scene, uint64_t frame)
{
    std::vector<uint8_t> dib(size_t(kStride) * kHeight);
    scenes::RenderScene(scene, kWidth, kHeight, frame, 0, dib.data(), kStride);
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
    const scenes::ObjectPose pose = scenes::StandingObjectPose(kWidth, kHeight);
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
        const scenes::ObjectPose pose = scenes::HeldObjectPose(kWidth, kHeight, frame);
        EXPECT_GT(Differing(held, hand), 2000) << frame;
        const uint8_t* centre = At(held, int(pose.centreX), int(pose.centreY));
        const uint8_t* bare = At(hand, int(pose.centreX), int(pose.centreY));
        EXPECT_TRUE(std::abs(centre[0] - bare[0]) > 2 || std::abs(centre[1] - bare[1]) > 2 ||
                    std::abs(centre[2] - bare[2]) > 2)
            << frame;
    }
    const auto a = scenes::HeldObjectPose(kWidth, kHeight, 0);
    const auto b = scenes::HeldObjectPose(kWidth, kHeight, 30);
    EXPECT_GT(std::hypot(a.centreX - b.centreX, a.centreY - b.centreY), 5.0);
    EXPECT_GT(std::abs(a.angle - b.angle), 0.1);
}

// Each phase shows what its page needs, and only the empty room is still:
// a still frame anywhere else would end a background page on it.
TEST(TourScene, LoopsThroughTheStillRoomTheHandAndTheHeldPicture)
{
    using scenes::TourPhase;
    const std::string drawn = "tour", named = "tour:" + kBox;
    struct Case {
        uint64_t frame;
        TourPhase phase;
        const char* looksLike;  // the scene the frame equals, picture left aside
    };
    const uint64_t hand = scenes::kTourRoomFrames, held = hand + scenes::kTourHandFrames;
    const std::vector<Case> cases = {
        {0, TourPhase::EmptyRoom, "room"},     {hand - 2, TourPhase::EmptyRoom, "room"},
        {hand, TourPhase::Hand, "hand"},       {held - 2, TourPhase::Hand, "hand"},
        {held, TourPhase::HeldPicture, "held"}, {scenes::kTourFrames - 2, TourPhase::HeldPicture, "held"},
        {scenes::kTourFrames, TourPhase::EmptyRoom, "room"},
    };
    // Each case's next frame is of the same phase.
    for (const Case& c : cases) {
        EXPECT_EQ(scenes::TourPhaseAt(c.frame), c.phase) << c.frame;
        for (const std::string& scene : {drawn, named}) {
            const auto frame = Render(scene, c.frame);
            const bool still = Differing(frame, Render(scene, c.frame + 1)) == 0;
            EXPECT_EQ(still, c.phase == TourPhase::EmptyRoom) << scene << " " << c.frame;
            if (c.phase == TourPhase::HeldPicture) {
                EXPECT_GT(Differing(frame, Render("hand", c.frame)), 2000) << scene << " " << c.frame;
                if (scene == named)
                    EXPECT_EQ(frame, Render("held:" + kBox, c.frame)) << c.frame;
            } else {
                EXPECT_EQ(frame, Render(c.looksLike, c.frame)) << scene << " " << c.frame;
            }
        }
    }
}

// The drawn picture is in colour: no pixel of it is grey, so the hand's
// edges blurred against the room do not paint it out.
TEST(TourScene, TheDrawnPictureHasNoGreyPixel)
{
    const std::vector<uint8_t>& rgb = scenes::TourPicture();
    ASSERT_EQ(rgb.size(), size_t(scenes::kTourPictureWidth) * scenes::kTourPictureHeight * 3);
    int grey = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        const int high = std::max({rgb[i], rgb[i + 1], rgb[i + 2]}), low = std::min({rgb[i], rgb[i + 1], rgb[i + 2]});
        grey += high - low < 40 && high > 40 && high < 215;
    }
    EXPECT_EQ(grey, 0);
}

}  // namespace
