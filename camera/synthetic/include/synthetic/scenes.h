// synthetic/scenes.h - the scenes the synthetic cameras show (their names
// and pictures are described with the cameras' syntax in
// v4l2/synthetic_cameras.h). They are drawn here, above the platform layer,
// because the image scenes read their files with the image library. The
// camera library hands them to the cameras (RegisterWithCameras) before it
// creates its first capture object; nothing registers them at start-up.
#pragma once

#include <cstdint>
#include <string>

namespace scenes {

// Where an object scene puts its picture: centre (pixels, top-down), turn
// (radians, clockwise on screen) and width (pixels).
struct ObjectPose {
    double centreX;
    double centreY;
    double angle;
    double width;
};
ObjectPose HeldObjectPose(int width, int height, uint64_t frame);
ObjectPose StandingObjectPose(int width, int height);

// Frame k of a scene as the camera delivers it: bottom-up BGR, stride padded
// to 4 bytes. brightness as the control holds it. A scene that cannot be
// made (a name not in the list, a picture missing or not decodable) draws
// nothing and gives false, with the reason in *problem when given; a null
// dib only makes the scene (reads its picture) and says whether it can be
// drawn. Safe on any thread.
bool RenderScene(const std::string& scene, int width, int height, uint64_t frame, int32_t brightness, uint8_t* dib,
                 uint32_t stride, std::string* problem = nullptr);

// Hands RenderScene to the platform layer's synthetic cameras, which send
// black frames until then. Any number of calls, from any thread.
void RegisterWithCameras();

// The frame number read back from a top-down RGB or BGR picture of the bars
// scene (threshold at half intensity on the first channel).
uint32_t DecodeFrameNumber(const uint8_t* pixels, int width, int height, int stride);

}  // namespace scenes
