// The camera manager's module information.
#include "TxModuleInfo.hpp"
#include "CsmCameraManager.h"

// Fills pInfo from one fixed description and returns fillModuleInfo's result as it is.
TxResultCode CsmGetInfoW(TxModuleInfoW* pInfo)
{
    static constexpr tx::ModuleDescription kModule = {
        L"Tarvenic Camera Manager 1.0", L"Tarvenic Camera Manager", L"Tarvenic",
        L"Cameras through V4L2; frames as RGB images.", 1, 0, 2, 1};
    return tx::fillModuleInfo(kModule, pInfo);
}
