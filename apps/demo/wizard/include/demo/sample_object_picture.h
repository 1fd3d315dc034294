// demo/sample_object_picture.h - the object-learning explanation's two
// pictures, made from the synthetic room: a printed box held in the hand,
// and the box alone on a grey field, as object learning separates it.
#pragma once

#include "TxImages.hpp"

namespace demo {

tx::ImagePtr SampleObjectFrame(bool separated);

}  // namespace demo
