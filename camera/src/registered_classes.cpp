// Classes of the capture area that join the factories: each adds its
// registration call here (for example BRegisterVideoGrabber2(&Create...)).
// The synthetic cameras' scenes join here too, before any capture object can
// look for cameras.
#include "camera/file_capturer.h"
#include "class_registry.h"
#include "synthetic/scenes.h"

IBCommonObj* CreateVideoGrabber2();  // grabber/video_grabber2.cpp

void RegisterBuiltInClasses()
{
    BRegisterFileCapturer(&CreateFileCapturer);
    BRegisterVideoGrabber2(&CreateVideoGrabber2);
    scenes::RegisterWithCameras();
}
