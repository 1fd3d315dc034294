// dshow/dshow.h - the capture-graph platform layer in one include.
#pragma once

#include "dshow/base_filters.h"
#include "dshow/com.h"
#include "dshow/guids.h"
#include "dshow/interfaces.h"
#include "dshow/media_type.h"
#include "dshow/registry.h"
