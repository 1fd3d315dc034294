// demo/sample_pictures.h - the hand-learning explanation's two pictures,
// made from the synthetic room: a camera frame with the hand in it, and the
// same hand alone on a grey field, as hand learning separates it.
#pragma once

#include "TxImages.hpp"

namespace demo {

tx::ImagePtr SampleHandFrame(bool separated);

}  // namespace demo
