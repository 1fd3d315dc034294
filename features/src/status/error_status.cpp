// The per-thread error status behind cvError, cvGetErrStatus and cvSetErrStatus.
//
// Thread-local, like OpenCV 1.0's own status: the engine runs each engine object
// on one thread at a time, but two engines may run on two threads, and neither
// must see the other's errors.
#include "lumidor/error_status.h"

#include <new>

#include <opencv2/core.hpp>

namespace tarvex::Lumidor {

namespace {

ErrorStatusInfo& threadStatus()
{
    thread_local ErrorStatusInfo status;
    return status;
}

}  // namespace

int cvGetErrStatus()
{
    return threadStatus().status;
}

void cvSetErrStatus(int status)
{
    ErrorStatusInfo& current = threadStatus();
    current.status = status;
    if (status == kStatusOk) {
        current.functionName.clear();
        current.message.clear();
        current.fileName.clear();
        current.line = 0;
    }
}

void cvError(int status, const char* functionName, const char* message, const char* fileName, int line)
{
    ErrorStatusInfo& current = threadStatus();
    current.status = status;
    // Assigning may run out of memory; the status itself is already set then.
    try {
        current.functionName = functionName ? functionName : "";
        current.message = message ? message : "";
        current.fileName = fileName ? fileName : "";
    } catch (...) {
        current.functionName.clear();
        current.message.clear();
        current.fileName.clear();
    }
    current.line = line;
}

const ErrorStatusInfo& GetErrStatusInfo()
{
    return threadStatus();
}

bool CheckInnerStatus(const char* functionName, const char* fileName, int line)
{
    if (cvGetErrStatus() >= 0)
        return true;
    cvError(cv::Error::StsBackTrace, functionName, kInnerFunctionFailed, fileName, line);
    return false;
}

void ReportCaughtException(const char* functionName, const char* fileName, int line) noexcept
{
    try {
        throw;
    } catch (const cv::Exception& e) {
        cvError(e.code < 0 ? e.code : cv::Error::StsError, functionName, e.err.c_str(), fileName, line);
    } catch (const std::bad_alloc&) {
        cvError(cv::Error::StsNoMem, functionName, "Insufficient memory", fileName, line);
    } catch (...) {
        cvError(cv::Error::StsError, functionName, "Unknown error", fileName, line);
    }
}

}  // namespace tarvex::Lumidor
