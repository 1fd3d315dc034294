#pragma once

#include "TxCore.h"

namespace qv {

// Root of the engine's parameter table; its data record is EngineSettings.
extern const TxParameterDescriptor kEngineParameters;

}  // namespace qv
