// v4l2/synthetic_cameras.h - cameras without hardware, for tests and demos.
//
// While the environment variable TX_SYNTHETIC_CAMERAS is set, the V4L2 layer
// sees these cameras instead of the machine's devices (an empty value shows
// none). They are scripted V4L2 nodes (v4l2/scripted_device.h), so their
// frames take every camera's path: discovery, formats, controls, streaming
// and the conversion of YUYV and Motion-JPEG frames.
//
// Devices are separated by ';', each a name followed by '|'-separated items:
//   formats   "rgb24:640x480@30" (pixel format rgb24, yuyv or mjpeg; size,
//             sides up to 65536 and 8192 x 8192 pixels in all; frames per
//             second, the highest rate: slower ones are offered down to one
//             a second). rgb24 is sent as V4L2 BGR24, the byte order of a
//             24-bit bitmap. Sizes the frame conversion cannot take
//             (kMaxFrameSide) are not offered, as on any camera.
//   busy      the node is held by another program: it is listed, but
//             binding it fails as busy
//   fail-after=K   every stream reports the device lost after K frames
//   scene=bars     (default) colour bars, scene=image:<file>, scene=room
//                  (a still room), scene=hand (the room with a moving hand),
//                  scene=held:<file> (the picture held in the moving hand) or
//                  scene=pose:<file> (the picture alone in the room, still),
//                  scene=tour or scene=tour:<file> (the loop of the room, the
//                  hand, and the hand holding a picture; synthetic/tour_scene.h)
// e.g. "Cam A|rgb24:640x480@30|rgb24:320x240@15;Cam B|busy".
// Without a format a camera offers rgb24:640x480@30. Names are cut to the 31
// bytes a V4L2 card name holds. Formats are listed by pixel format, then
// size, in the order they first appear.
//
// A camera whose scene cannot be made (an unknown scene, a picture that is
// missing or cannot be decoded) is reported on the standard error when the
// cameras are read, once per value of the variable: its name, its scene item
// and the reason. It is still listed with its formats and controls, but its
// streams refuse to start (STREAMON fails with EIO), as a camera's that can
// deliver no frames: a program shows its camera failure. Its scene is never
// replaced by another.
//
// Frames are due at absolute deadlines (the scripted nodes' pacing) and are
// deterministic: frame k of a stream of a scene is always the same picture.
//   bars:  eight vertical colour bars (white, yellow, cyan, green, magenta,
//          red, blue, black) shifted by the brightness control; a 16x16 red
//          marker at the top-left corner; the frame number k as a barcode of
//          16x16 blocks (white = 1, black = 0), 32 bits least significant
//          first, filling rows from the bottom-left corner upwards.
//   image: the still read with the image library, scaled to the format by
//          nearest neighbour, with noise of one level (-1, 0 or +1 per
//          sample) seeded by the frame number.
//   room:  a still room in greys, blues and greens (no skin tones) with
//          noise of one level; hand: the same room with a skin-hued hand
//          (palm, fingers, thumb) circling and turning frame by frame.
//   held:  the hand scene with the picture (a third of the frame wide, its
//          own aspect) held above the palm, turning with the hand
//          (scenes::HeldObjectPose); pose: the room with the picture alone at
//          scenes::StandingObjectPose; both with the room's noise of one level.
//   tour:  the room, hand and held scenes in a loop (synthetic/tour_scene.h);
//          without a file the picture is one drawn in colours.
// Controls: brightness -64..64 (shifts the bars), contrast 0..100, white
// balance 2800..6500 K, gain 0..255 and exposure (1/8192 s to 1/2 s); white
// balance, gain and exposure start automatic. Settings belong to the device
// and outlive its streams, as a driver's do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "v4l2/v4l2_io.h"

namespace v4l2::synthetic {

struct Format {
    std::string pixelFormat;  // "rgb24"
    int width = 0;
    int height = 0;
    double fps = 0;
};

struct DeviceSpec {
    std::wstring name;
    std::vector<Format> formats;
    bool busy = false;
    int64_t failAfter = -1;  // frames of a stream before it is lost; -1 never
    std::string scene = "bars";
};

// Parses the variable's syntax; items it does not understand are ignored.
std::vector<DeviceSpec> ParseDevices(const std::string& text);

// The backend showing the cameras a value of the variable describes; one per
// value for the program's life, so that devices keep their settings.
std::shared_ptr<Io> SystemFor(const std::string& text);

// One emitted frame: its number in the stream, the steady-clock time (ns,
// the clock of the performance counter) taken just before the frame left the
// device, and the deadline it was due at (same clock).
struct Emission {
    uint64_t frame;
    int64_t stamp;
    int64_t due;
};

// The test hook of one device (by name). It outlives the device's streams.
class Control {
public:
    // A stalled camera emits nothing until released; emission then resumes
    // from the current time.
    virtual void SetStalled(bool stalled) = 0;
    // A vanished camera reports the device lost at its next frame, as
    // fail-after does, until it is back.
    virtual void SetVanished(bool vanished) = 0;
    // Shifts every later deadline by this many nanoseconds.
    virtual void SetPhaseOffset(int64_t nanoseconds) = 0;
    // Any scene of the list above ("bars", "room", "tour", ...), from the
    // next frame on.
    virtual void SetScene(const std::string& scene) = 0;
    // The latest emissions (at most 4096), oldest first.
    virtual std::vector<Emission> Emissions() = 0;
    virtual void ClearEmissions() = 0;
    virtual uint64_t FramesEmitted() = 0;
    // The device's controls as a program reads them through the capture
    // layer's property interfaces: video processing ids 0-9, camera control
    // ids 0-6 offset by 4096; 0 for a control the device lacks.
    virtual int32_t Property(int32_t id, int32_t* pFlags = nullptr) = 0;

protected:
    ~Control() = default;
};

Control& ControlFor(const std::wstring& deviceName);

// Draws frame k of a scene (any of the list above): bottom-up BGR, stride
// padded to 4 bytes; brightness as the control holds it. A scene that cannot
// be made (a name not in the list, a picture missing or not decodable) draws
// nothing and gives false with the reason in *problem; a null dib only makes
// the scene. The scenes are drawn by the camera library, which hands them
// over here before it first looks for cameras (scenes::RegisterWithCameras);
// until then the cameras send black frames and their scenes go unchecked.
using SceneRenderer = bool (*)(const std::string& scene, int width, int height, uint64_t frame, int32_t brightness,
                               uint8_t* dib, uint32_t stride, std::string* problem);
void SetSceneRenderer(SceneRenderer renderer);

}  // namespace v4l2::synthetic
