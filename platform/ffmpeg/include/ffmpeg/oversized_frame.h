// oversized_frame.h - whether a video file holds a frame above the pixel
// limit (MaxFramePixels), and how large it is, told without decoding any
// picture above the limit: for saying why a file was refused.
#pragma once

#include <cstdint>
#include <string>

namespace ffmpeg {

// True when a frame of the file (UTF-8 name) is above the pixel limit: the
// largest frame its header states, else its first picture as that picture's
// own header gives it (a PNG's IHDR, a JPEG's start of frame), else the
// first picture as its decoder reads it. width x height is that frame's
// size, or 0 x 0 when the decoder refused the picture for a size above the
// limit without telling it. False for a file that cannot be opened, and for
// one whose frames are all within the limit as far as these tell.
bool FindOversizedFrame(const std::string& path, int32_t* width, int32_t* height);

}  // namespace ffmpeg
