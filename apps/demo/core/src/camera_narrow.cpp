// The camera manager's entries for the demo program: setting a camera
// parameter by id over the manager's parameter table, and the camera's name
// as narrow text.
#include "TxCheck.hpp"
#include "TxCore.hpp"
#include "TxNarrowText.h"
#include "camera/camera_manager.h"  // the camera parameter table

namespace {

// What capture lets change: the mirrors apply to the next frame, and the
// automatic settings reach the device only while it runs.
bool changesDuringCapture(int parameterId)
{
    return parameterId == CSM_PARAMETER_MIRROR_HORIZONTAL || parameterId == CSM_PARAMETER_MIRROR_VERTICAL ||
           parameterId == CSM_PARAMETER_AUTOMATIC_SETTINGS;
}

}  // namespace

extern "C" TxResultCode CsmCameraSetParameter(CsmCamera hCamera, int parameterId, const void* pValue)
{
    TX_ENTER();
    int capturing = 0;
    if (hCamera != nullptr)
        TX_TRY(CsmCameraIsCapturing(hCamera, &capturing));
    if (capturing && !changesDuringCapture(parameterId))
        return tx::fail(TX_ERROR_INVALID_OPERATION);
    TX_TRY(TxParameterSetA(uint32_t(parameterId), pValue, &csmCameraParameters, hCamera));
    return TX_OK;
}

TxResultCode CsmCameraGetName(CsmCamera hCamera, char* value)
{
    TX_ENTER();
    TX_CHECK_NULL(hCamera);
    const TxResultCode wideLength = CsmCameraGetName(hCamera, static_cast<wchar_t*>(nullptr));
    if (wideLength < 0)
        return tx::passUp(wideLength);
    void* block = nullptr;
    TX_TRY(TxAlloc(uint32_t(wideLength + 1) * uint32_t(sizeof(wchar_t)), &block));
    const tx::BlockPtr<wchar_t> name(static_cast<wchar_t*>(block));
    TX_TRY(CsmCameraGetName(hCamera, name.get()));
    const TxResultCode length = TxStringWToA(name.get(), value);
    return length < 0 ? tx::passUp(length) : length;
}
