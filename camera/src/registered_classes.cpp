// Classes of the capture area that join the factories: each adds its
// registration call here (for example BRegisterVideoGrabber2(&Create...)).
#include "camera/file_capturer.h"
#include "class_registry.h"

void RegisterBuiltInClasses()
{
    BRegisterFileCapturer(&CreateFileCapturer);
}
