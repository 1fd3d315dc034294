// demo/explanation_pictures.h - the pictures the learning pages explain
// themselves with, made from the synthetic cameras' scenes (not a camera):
// each a frame as the camera shows it and the same frame as learning
// separates it, everything else grey.
#pragma once

#include "TxImages.hpp"

namespace demo {

// Hand learning: the room with the hand in it; separated, the hand alone.
tx::ImagePtr SampleHandFrame(bool separated);
// Object learning: a printed box held in the hand; separated, the box alone.
tx::ImagePtr SampleObjectFrame(bool separated);

}  // namespace demo
