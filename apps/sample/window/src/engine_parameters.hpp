// engine_parameters.hpp - the engine's integer parameters as the options
// dialog reads and writes them; the program's own goes to g_hEngine, tests
// may put in values the real engine never holds.
#pragma once

#include <cstdint>

#include "TxCore.h"

class EngineParameters {
public:
    virtual ~EngineParameters() = default;
    virtual TxResultCode Get(int id, int32_t* value) = 0;
    virtual TxResultCode Set(int id, int32_t value) = 0;
};

// The parameters of the program's one engine.
EngineParameters& ProgramEngineParameters();
