// TxGuardOpenCv.hpp - the boundary guard of the libraries that call OpenCV.
//
// OpenCV reports its failures by throwing cv::Exception where its C interface
// once set a status. At every flat function and virtual operation of the
// feature library and the engine, such a failure answers -90 (a failure in an
// outside library), OpenCV running out of memory -4; everything else follows
// the core's guard (std::bad_alloc -4, anything else -1).
#pragma once

#include <opencv2/core.hpp>

#include "TxCheck.hpp"

namespace tx {

template <class Body>
TxResultCode guardOpenCv(Body&& body) noexcept
{
    return guard([&]() -> TxResultCode {
        try {
            return body();
        } catch (const cv::Exception& e) {
            return fail(e.code == cv::Error::StsNoMem ? TX_ERROR_OUT_OF_MEMORY : TX_ERROR_EXTERNAL);
        }
    });
}

}  // namespace tx
