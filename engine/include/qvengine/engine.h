/* The engine object, its parameters and module information. */
#ifndef QV_ENGINE_ENGINE_H
#define QV_ENGINE_ENGINE_H

#include "TxCore.h"
#include "qvengine/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A new engine with default parameters into *pHEngine; free it with
 * QVEngineFree. -6 on a processor without SSE2. */
TxResultCode QVEngineCreate(HEngine* pHEngine);
/* Frees the engine and its results; the models added to it are unlocked, not
 * freed. A null engine is accepted. */
void QVEngineFree(HEngine hEngine);
/* parameterId is a full parameter key: id, index and TxParameterCode. */
TxResultCode QVEngineGetParameter(HEngine hEngine, int parameterId, void* pValue);
/* Only plain ids (index and code 0). */
TxResultCode QVEngineSetParameter(HEngine hEngine, int parameterId, const void* pValue);
/* The engine library's module information (title, product, company, notice,
 * version), wide or narrow (UTF-8). */
TxResultCode QVEngineGetInfoW(TxModuleInfoW* info);
TxResultCode QVEngineGetInfoA(TxModuleInfoA* info);

#ifdef __cplusplus
}
#endif

#endif /* QV_ENGINE_ENGINE_H */
