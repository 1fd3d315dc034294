// avi_compression.hpp - what a TxAviCompression handle holds.
#pragma once

#include "vfw/vfw.h"

struct TxAviCompression {
    COMPVARS vars;
};
