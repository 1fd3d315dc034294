// demo/camera_search.h - finding a camera for the wizard: the camera
// manager as the searching pages hold it, the names as the camera list shows
// them, and the format the chosen camera captures in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "CsmCameraManager.h"
#include "demo/settings_record.h"

namespace demo {

// The camera manager as the searching pages hold it: every search releases
// the hold and takes a new one, so that cameras plugged in meanwhile appear.
// The cameras of the old hold are freed, so the player and the settings
// forget theirs first.
struct CameraManagerHold {
    int32_t* flag = nullptr;
    CCameraPlayer* player = nullptr;
    SettingsRecord* settings = nullptr;

    void Reinitialize();
};

// A camera name for the list's 100-byte buffer: cut at a UTF-8 character
// boundary so that it fits with its terminator.
std::string CutCameraName(const std::string& name, size_t bufferSize = 100);

// Sets the camera's formats 320 pixels wide, in turn, the last one winning;
// a refused one ends the choice and is thrown as its int code.
void ChooseFormat(CsmCamera camera);

}  // namespace demo
