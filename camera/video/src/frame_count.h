// How many frames the video reader offers for a file.
#pragma once

#include <cstdint>

namespace txvideo {

// A rate within a thousandth of a whole number counts as that number.
double SnappedRate(double rate);

// What the container states when it states a count; else duration (100-ns
// units) x snapped rate, rounded when within a thousandth of a whole number
// (a rate stored a hair off its true value must not add a frame), else
// rounded up. 0 when neither duration nor rate is known.
int32_t FrameCountOf(int64_t containerCount, int64_t duration, double rate);

}  // namespace txvideo
