// TxCheck.hpp - how the libraries' flat functions begin, check and report.
//
// For the implementation of the Tarvex libraries only (C++). Every flat function
// starts with TX_ENTER(), checks its arguments in declaration order with the
// TX_CHECK_* macros, and reports errors through the hooks of TxCore.h:
//
//   TxResultCode TxStreamRead(HTxStream hStream, void* pBuffer, uint32_t count, uint32_t* pCountRead)
//   {
//       TX_ENTER();
//       TX_CHECK_NULL(hStream);
//       TX_CHECK_NULL(pCountRead);
//       ...
//   }
//
// tx::guard wraps a body so that no C++ exception crosses the flat interface
// (tx::guardOpenCv in the libraries that call OpenCV).
#pragma once

#include <new>

#include "TxCore.h"

namespace tx {

// Reports code with message (may be null) and returns it.
inline TxResultCode fail(TxResultCode code, const wchar_t* message = nullptr)
{
    TxErrorSet(code, message, 0, 0, 0, 0);
    return code;
}

// Marks an inner failure as passed on unchanged and returns it.
inline TxResultCode passUp(TxResultCode code)
{
    TxErrorPassUp(0, 0, 0);
    return code;
}

// Reports a failed call of the named system function (-91).
inline TxResultCode failWin32(const wchar_t* functionName)
{
    TxErrorSetWin32(functionName);
    TxErrorPassUp(0, 0, 0);
    return TX_ERROR_WIN32;
}

// Runs body() and turns what it throws into a result code: running out of
// memory -4, anything else -1.
template <class Body>
TxResultCode guard(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(TX_ERROR_OUT_OF_MEMORY);
    } catch (...) {
        return fail(TX_ERROR_GENERAL);
    }
}

}  // namespace tx

#define TX_ENTER() TxFunctionEnter()

// A null required pointer: -11 with "<name> is NULL".
#define TX_CHECK_NULL(arg)                                              \
    do {                                                                \
        if ((arg) == nullptr)                                           \
            return ::tx::fail(TX_ERROR_NULL_ARGUMENT, L## #arg L" is NULL"); \
    } while (0)

// Fails with code and message when cond does not hold.
#define TX_CHECK(cond, code, message)              \
    do {                                           \
        if (!(cond))                               \
            return ::tx::fail((code), (message));  \
    } while (0)

// Evaluates a call of the libraries and passes a failure up unchanged.
#define TX_TRY(call)                                 \
    do {                                             \
        TxResultCode tx_try_result_ = (call);        \
        if (tx_try_result_ < 0)                      \
            return ::tx::passUp(tx_try_result_);     \
    } while (0)
