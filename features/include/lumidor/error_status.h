// lumidor/error_status.h - the error status that the feature library and the
// engine's segmentation report argument errors and failed inner calls through.
//
// These code paths follow the OpenCV 1.0 convention: a function that meets a bad
// argument calls cvError(status, "Class::Method", message, source, line) and
// returns; its caller clears the status on entry with cvSetErrStatus(0) and tests
// cvGetErrStatus() after inner calls, raising StsBackTrace "Inner function
// failed." when one of them failed. The OpenCV we link (4.x) throws cv::Exception
// instead of keeping a status, so the status lives here: one per thread, never
// printed, never terminating the program. CallOpenCv() turns what an OpenCV call
// throws into this status, so code written in the status style keeps working
// over the throwing library.
//
// The names live in namespace tarvex::Lumidor; they do not collide with the
// extern "C" functions of the same names in OpenCV's core_c.h.
#pragma once

#include <string>

#include <opencv2/core/base.hpp>

namespace tarvex::Lumidor {

// Status codes are OpenCV's (cv::Error::StsNullPtr -27, StsBackTrace -1, ...).
constexpr int kStatusOk = cv::Error::StsOk;

// The message of the status raised when an inner call has failed.
inline constexpr const char* kInnerFunctionFailed = "Inner function failed.";

// What the last cvError of this thread said. Empty texts and line 0 after
// cvSetErrStatus cleared it.
struct ErrorStatusInfo {
    int status = kStatusOk;
    std::string functionName;
    std::string message;
    std::string fileName;
    int line = 0;
};

// Current status of the calling thread: 0, or the negative code of the last error.
int cvGetErrStatus();

// Sets the calling thread's status silently; 0 also forgets the last error's texts.
void cvSetErrStatus(int status);

// Raises an error: sets the status and keeps the texts for GetErrStatusInfo.
// Null texts are kept as empty ones.
void cvError(int status, const char* functionName, const char* message, const char* fileName, int line);

// The last error of the calling thread.
const ErrorStatusInfo& GetErrStatusInfo();

// When the status shows a failure, raises StsBackTrace "Inner function failed."
// for functionName and answers false; otherwise answers true.
bool CheckInnerStatus(const char* functionName, const char* fileName, int line);

// Sets the status from the exception being handled: to be called inside a catch
// block only. A cv::Exception gives its code and message, running out of memory
// StsNoMem, anything else StsError; each is attributed to functionName.
void ReportCaughtException(const char* functionName, const char* fileName, int line) noexcept;

// Runs call() and answers true when it returned normally; what it throws becomes
// the status (see ReportCaughtException) and answers false.
template <class Call>
bool CallOpenCv(const char* functionName, const char* fileName, int line, Call&& call) noexcept
{
    try {
        call();
        return true;
    } catch (...) {
        ReportCaughtException(functionName, fileName, line);
        return false;
    }
}

}  // namespace tarvex::Lumidor
