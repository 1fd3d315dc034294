// Result codes: the default message of each code, and the error hooks.
//
// The hooks are deliberately empty: they are the single place where a build
// could trace errors, and keep no state so any thread may call them.
#include "TxCore.h"

#include <iterator>

namespace {

// Pairs one negative result code with its default message text.
struct CodeMessage {
    TxResultCode code;
    const wchar_t* message;
};

// Searched in order, so the first entry with a matching code wins; a negative code missing here
// gets kUnknownMessage instead.
constexpr CodeMessage kMessages[] = {
    {TX_ERROR_GENERAL, L"An error in one of Tarvex modules"},
    {TX_ERROR_CORE, L"Core error in one of Tarvex modules"},
    {TX_ERROR_NULL_REFERENCE, L"Null reference occured in one of Tarvex modules"},
    {TX_ERROR_OUT_OF_MEMORY, L"Out of memory in one of Tarvex modules"},
    {TX_ERROR_NOT_IMPLEMENTED, L"Not implemented functionality accessed in one of Tarvex modules"},
    {TX_ERROR_NOT_SUPPORTED, L"Not supported functionality accessed in one of Tarvex modules"},
    {TX_ERROR_INVALID_OPERATION, L"Invalid operation executed in one of Tarvex modules"},
    {TX_ERROR_OVERFLOW, L"Overflow occured in one of Tarvex modules"},
    {TX_ERROR_INDEX_OUT_OF_RANGE, L"Index out of range in one of Tarvex modules"},
    {TX_ERROR_INVALID_ARGUMENT, L"Invalid argument passed to function in one of Tarvex modules"},
    {TX_ERROR_NULL_ARGUMENT, L"Null argument passed to function in one of Tarvex modules"},
    {TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"Argument passed to function in one of Tarvex modules is out of range"},
    {TX_ERROR_INVALID_FORMAT, L"Argument passed to function in one of Tarvex modules is of invalid format"},
    {TX_ERROR_IO, L"IO error in one of Tarvex modules"},
    {TX_ERROR_END_OF_STREAM, L"Unexpected end of stream in one of Tarvex modules"},
    {TX_ERROR_EXTERNAL, L"External error in one of Tarvex modules"},
    {TX_ERROR_WIN32, L"Win32 error in one of Tarvex modules"},
    {TX_ERROR_COM, L"COM error in one of Tarvex modules"},
    {TX_ERROR_CLR, L"CLR error in one of Tarvex modules"},
    {TX_ERROR_INVALID_PARAMETER_ID,
     L"Invalid parameter id passed to parameter get/set function in one of Tarvex modules"},
    {TX_ERROR_PARAMETER_READ_ONLY, L"Attempted to set read-only parameter in one of Tarvex modules"},
};

constexpr const wchar_t* kUnknownMessage = L"Unknown error in one of Tarvex modules";

}  // namespace

extern "C" int TxErrorGetDefaultMessageW(int code, wchar_t* buffer)
{
    // Zero and positive codes are not errors: the buffer is left untouched and -1 is returned.
    if (code >= 0)
        return -1;
    const wchar_t* message = kUnknownMessage;
    // A linear search over the table, run only when a message is asked for.
    for (const CodeMessage& entry : kMessages) {
        if (entry.code == code) {
            message = entry.message;
            break;
        }
    }
    // The result is whatever TxStringCopyToBuffer reports for the chosen message, narrowed to int.
    return static_cast<int>(TxStringCopyToBuffer(buffer, message));
}

extern "C" int TxFunctionEnter(void)
{
    // Always returns 0 and records nothing.
    return 0;
}

// All six arguments are ignored and nothing is stored, so these hooks keep no error detail for
// anyone to read back later.
extern "C" void TxErrorSet(TxResultCode, const wchar_t*, int, int, int, int) {}

extern "C" void TxErrorSetWin32(const wchar_t*) {}

// Likewise ignores all three values it is given.
extern "C" void TxErrorPassUp(int, int, int) {}
