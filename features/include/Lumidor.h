// Lumidor.h - the feature library (namespace tarvex::Lumidor): media, SIFT
// keypoints with their extractor, template and matcher, texture features over an
// oriented filter bank, and the image-patch associative memory.
#pragma once

#include "lumidor/interfaces.h"
#include "lumidor/dyn_array.h"
#include "lumidor/media.h"
#include "lumidor/error_status.h"
#include "lumidor/sift.h"
#include "lumidor/sift_matcher.h"
#include "lumidor/texture.h"
#include "lumidor/associative_memory.h"
