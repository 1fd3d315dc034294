// synthetic/tour_scene.h - the tour scene of the synthetic cameras: a loop that
// takes the demo wizard from its background page to recognition at its
// default settings (ten seconds of hand, ten of object, learning by time).
//
// Each loop shows, at the camera's frame numbers:
//   empty room   the still room, the only still phase: a page learning the
//                background ends on it (a still picture would be learnt
//                into the background and never be separated again). It is
//                long enough for a page entered while the hand moved: the
//                background, started from a moving frame, fades to the room
//                within ten seconds;
//   hand         the hand waving in front of the room, long enough for ten
//                seconds of hand;
//   held picture the hand holding the picture and moving it, long enough for
//                ten seconds of object and a few more for naming and
//                recognising it.
// The picture is "tour:<file>"; plain "tour" holds a coloured picture drawn
// here (colours away from the room's and the hand's, so that it is
// separated from both).
#pragma once

#include <cstdint>
#include <vector>

namespace scenes {

enum class TourPhase { EmptyRoom, Hand, HeldPicture };

// Phase lengths in frames (at 30 frames per second: 10 s, 13 s, 16 s).
constexpr uint64_t kTourRoomFrames = 300;
constexpr uint64_t kTourHandFrames = 390;
constexpr uint64_t kTourHeldFrames = 480;
constexpr uint64_t kTourFrames = kTourRoomFrames + kTourHandFrames + kTourHeldFrames;

TourPhase TourPhaseAt(uint64_t frame);

// The drawn picture: top-down RGB, kTourPictureWidth x kTourPictureHeight.
constexpr int kTourPictureWidth = 200;
constexpr int kTourPictureHeight = 150;
const std::vector<uint8_t>& TourPicture();

}  // namespace scenes
