// The grabber of one video file and the process-wide list of media files
// that the file grabbers share.
#pragma once

#include "camera/components.h"

// A new FileGrabber2 (answers "IVideoGrabber2", "IFileGrabber", the
// capabilities, properties and utilities, and "Enumerator").
IBCommonObj* CreateFileGrabber2();
