/*
 * Camera-manager helpers: one restarts the camera manager after clearing every hold on the old
 * camera, one shortens a camera name to fit a buffer without splitting a UTF-8 character, and one
 * selects a 320-pixel-wide format.
 */
#include "demo/camera_search.h"

#include "demo/camera_player.h"
#include "demo/engine_hold.h"

namespace demo {

void CameraManagerHold::Reinitialize()
{
    // The player and the settings drop the camera before CsmUninitialize, so neither keeps using a
    // camera the manager has released.
    if (player)
        player->ForgetCamera();
    if (settings)
        settings->camera = nullptr;
    // The flag is 1 only while the manager is initialised, so an uninitialised manager is never
    // uninitialised again.
    if (flag && *flag) {
        CsmUninitialize();
        *flag = 0;
    }
    Check(CsmInitialize());
    if (flag)
        *flag = 1;
}

std::string CutCameraName(const std::string& name, size_t bufferSize)
{
    if (bufferSize == 0)
        return {};
    if (name.size() < bufferSize)
        return name;
    // The result is at most bufferSize - 1 bytes. Example: "ab\xC3\xA9x" with bufferSize 4 starts
    // at end 3, backs over 0xA9 to end 2, and gives "ab".
    size_t end = bufferSize - 1;
    // Back over continuation bytes to the start of the character cut through.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}

void ChooseFormat(CsmCamera camera)
{
    int count = 0;
    CsmCameraFormat* formats = nullptr;
    Check(CsmCameraGetFormats(camera, &count, &formats));
    TxResultCode failed = 0;
    // Every 320-wide format is set in turn, so the last one in the list stays chosen. The loop
    // stops at the first failure, which is reported only after the list is freed.
    for (int i = 0; i < count && failed >= 0; ++i)
        if (formats[i].Width == 320)
            failed = CsmCameraSetFormat(camera, &formats[i]);
    TxFree(formats);
    Check(failed);
}

}  // namespace demo
