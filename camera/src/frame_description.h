// How a grabber describes a 24-bit sample that ProxyTransform hands it: one
// plane of bottom-up BGR rows padded to 4 bytes, data not owned.
#pragma once

#include "camera/frame_records.h"
#include "camera/proxy_transform.h"

// Whether a frame of this size fits a plane's 16-bit width, height and
// stride: 24-bit frames up to 21,844 x 65,535 pixels.
bool FrameFitsPlane(int64_t width, int64_t height, int bitCount);

// Fills frame from the sample. The data size is what the sample holds, at
// most stride x height: a short sample never makes a reader pass its end.
void DescribeSample(IFrameImageData* frame, const ProxySample& sample, int64_t device);
