/*
 * Sends the options dialog's parameter reads and writes to g_hEngine through one static instance
 * that lives for the whole program.
 */
#include "engine_parameters.hpp"

#include "Globals.h"

namespace {

class ProgramEngine : public EngineParameters {
public:
    TxResultCode Get(int id, int32_t* value) override { return QVEngineGetParameter(g_hEngine, id, value); }
    TxResultCode Set(int id, int32_t value) override { return QVEngineSetParameter(g_hEngine, id, &value); }
};

}  // namespace

EngineParameters& ProgramEngineParameters()
{
    static ProgramEngine engine;
    return engine;
}
