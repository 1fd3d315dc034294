// camera/file_capturer.h - reading video files through the capturer.
//
// A FileCapturer (BCreateFileCapturerObject("FileCapturer")) keeps a list of
// files, one file grabber each; attached to a Capturer2 it makes the devices
// the capturer opens list positions. A file plays either in real time or,
// as the video reader uses it, frame by frame: each Seek plays exactly one
// frame into the capturer.
//
// Failures of the file operations are thrown as integers: 1 no such file or
// not opened, 2 no seeking interface (or stepping in real-time mode), 3 the
// seek failed, played no frame, or its mode is none of -1, 0, 1.
#pragma once

#include <cstdint>

#include "camera/components.h"

// Seek modes: absolute, relative forward, relative backward.
constexpr int kSeekBackward = -1;
constexpr int kSeekAbsolute = 0;
constexpr int kSeekForward = 1;

class IFileGrabber : public IBCommon {
public:
    virtual int AddFileA(const char* path) = 0;                           // 6
    // The name's length; the name converted to narrow text when buffer is given.
    virtual int GetFileNameA(char* buffer, int size) = 0;                  // 7
    virtual int AddFileW(const wchar_t* path) = 0;                         // 8
    // -1 when not opened or count < 1; else the name's length (copied
    // within count when buffer is given).
    virtual int GetFileNameW(wchar_t* buffer, int count) = 0;              // 9
    // position in 100-ns units.
    virtual int Seek(int64_t position, int mode) = 0;                      // 10
    virtual int64_t GetCurrentPosition() = 0;                              // 11
    virtual int64_t GetDuration() = 0;                                     // 12
    virtual int SetRate(double rate) = 0;                                  // 13
    virtual double GetRate() = 0;                                          // 14
    virtual int StepForward(int64_t frames) = 0;                           // 15
    virtual int StepBackward(int64_t frames) = 0;                          // 16
    virtual int SetRealTime(uint8_t flag) = 0;                             // 17
    virtual uint8_t GetRealTime() = 0;                                     // 18
    // The frame count the file's container states; 0 when it states none.
    virtual int64_t GetFrameCount() = 0;                                   // 19
};

class IFileCapturerConfig : public IBCommon {
public:
    virtual int AttachCapturer(ICapturer2* capturer) = 0;                                       // 6
    // The second argument is ignored. 0, or the code the file grabber threw.
    virtual int AddFileA(const char* path, int reserved) = 0;                                  // 7
    virtual int AddFileW(const wchar_t* path, int reserved) = 0;                               // 8
    virtual int NotImplemented9() = 0;                                                         // 9
    virtual int GetFileCount() = 0;                                                            // 10
    // Into a buffer of 256 characters.
    virtual int GetFileNameA(int index, char* buffer) = 0;                                     // 11
    virtual int GetFileNameW(int index, wchar_t* buffer) = 0;                                  // 12
    virtual int Seek(int index, uint32_t positionLow, int32_t positionHigh, int mode) = 0;     // 13
    virtual int64_t GetCurrentPosition(int index) = 0;                                         // 14
    virtual int64_t GetDuration(int index) = 0;                                                // 15
    virtual int SetRate(int index, double rate) = 0;                                           // 16
    virtual double GetRate(int index) = 0;                                                     // 17
    virtual int SetRealTime(int index, uint8_t flag) = 0;                                      // 18
    virtual int GetRealTime(int index, uint8_t* pFlag) = 0;                                    // 19
    virtual int StepForward(int index, uint32_t framesLow, int32_t framesHigh) = 0;            // 20
    virtual int StepBackward(int index, uint32_t framesLow, int32_t framesHigh) = 0;           // 21
    virtual int64_t GetFrameCount(int index) = 0;                                              // 22
};

// A new FileCapturer (what the factory hands out for "FileCapturer").
IBCommonObj* CreateFileCapturer();
