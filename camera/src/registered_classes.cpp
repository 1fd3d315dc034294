// Classes of the capture area that join the factories: each adds its
// registration call here (for example BRegisterVideoGrabber2(&Create...)).
#include "class_registry.h"

IBCommonObj* CreateVideoGrabber2();  // grabber/video_grabber2.cpp

void RegisterBuiltInClasses()
{
    BRegisterVideoGrabber2(&CreateVideoGrabber2);
}
