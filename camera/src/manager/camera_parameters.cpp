// The camera parameters: the two mirrors and the automatic settings, which
// switch gain, exposure, brightness and white balance between automatic and
// manual together.
#include <cstddef>
#include <initializer_list>

#include "TxCheck.hpp"
#include "camera/camera_manager.h"

namespace {

// Property ids handed to the capturer's GetCameraProperty and SetCameraProperty; only the two
// automatic-settings accessors below use them.
constexpr int kGain = 10, kExposure = 4100, kBrightness = 1, kWhiteBalance = 8;
// Reads test the returned flags with a bitwise and against kAutomatic, while writes pass exactly
// one of the two values as the flags argument.
constexpr int kAutomatic = 1, kManual = 2;

// The two mirrors are read and written straight at their offsets in CsmCameraRecord, while
// AutomaticSettings has offset 0 and goes through the csm accessors instead.
const TxParameterDescriptor kChildren[] = {
    {10200, txptBoolean, 0, 0, L"MirrorHorizontal", int32_t(offsetof(CsmCameraRecord, MirrorHorizontal)),
     nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr},
    {10201, txptBoolean, 0, 0, L"MirrorVertical", int32_t(offsetof(CsmCameraRecord, MirrorVertical)), nullptr,
     0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr},
    {10301, txptBoolean, 0, 0, L"AutomaticSettings", 0, nullptr, 0, nullptr, nullptr, csm::GetAutomaticSettings,
     csm::SetAutomaticSettings, nullptr, 0, nullptr},
};

}  // namespace

// The root struct's child count of 3 must match the number of entries in kChildren.
const TxParameterDescriptor csmCameraParameters = {
    0, txptStruct, 0, 0, L"", 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 3, kChildren};

namespace csm {

TxResultCode GetAutomaticSettings(void* camera, void* value)
{
    ICapturer2* capturer = static_cast<CsmCamera>(camera)->Capturer;
    bool automatic = true;
    // Brightness is not read here even though the setter writes it. The result is automatic only
    // when all three report the automatic bit; for example, flags 1, 1, 2 give 0.
    for (int id : {kGain, kExposure, kWhiteBalance}) {
        // Outside capture the capturer writes nothing: read as manual.
        int v = 0, flags = 0;
        // Any failing read returns before value is written.
        if (capturer->GetCameraProperty(0, 0, id, &v, &flags) < 0)
            return tx::fail(TX_ERROR_GENERAL);
        automatic = automatic && (flags & kAutomatic);
    }
    *static_cast<int32_t*>(value) = automatic ? 1 : 0;
    return 0;
}

TxResultCode SetAutomaticSettings(void* camera, const void* value)
{
    ICapturer2* capturer = static_cast<CsmCamera>(camera)->Capturer;
    // Any nonzero value selects automatic.
    const int flag = *static_cast<const int32_t*>(value) ? kAutomatic : kManual;
    const int ids[] = {kGain, kExposure, kBrightness, kWhiteBalance};
    int values[4] = {};
    // Every current value is read first so that each write keeps its value and changes only the
    // flag; a failed read returns before anything is written.
    for (int i = 0; i < 4; ++i) {
        int flags = 0;
        if (capturer->GetCameraProperty(0, 0, ids[i], &values[i], &flags) < 0)
            return tx::fail(TX_ERROR_GENERAL);
    }
    // Written in the order gain, brightness, exposure, white balance.
    const int order[] = {0, 2, 1, 3};
    // A failing write stops here, leaving the properties already written switched.
    for (int i : order)
        if (capturer->SetCameraProperty(0, 0, ids[i], values[i], flag) < 0)
            return tx::fail(TX_ERROR_GENERAL);
    return 0;
}

}  // namespace csm
