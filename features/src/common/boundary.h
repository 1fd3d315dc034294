// The boundary of the feature library's operations: nothing thrown inside (by
// the standard library or by OpenCV, which throws where its C interface once set
// a status) leaves an operation. Running out of memory answers -4; every other
// exception answers -90, the code of a failure in an outside library.
#pragma once

#include <new>

#include <opencv2/core.hpp>

#include "TxCheck.hpp"

namespace tarvex::Lumidor {

template <class Body>
int guardOperation(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return tx::fail(TX_ERROR_OUT_OF_MEMORY);
    } catch (const cv::Exception& e) {
        return tx::fail(e.code == cv::Error::StsNoMem ? TX_ERROR_OUT_OF_MEMORY : TX_ERROR_EXTERNAL);
    } catch (...) {
        return tx::fail(TX_ERROR_EXTERNAL);
    }
}

}  // namespace tarvex::Lumidor
