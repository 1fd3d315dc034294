/*
 * Tests the default error texts and the error hooks. Each known negative code must give its own
 * text and every other negative code one shared text, measured with a null buffer, then copied
 * with a terminator and nothing written beyond it. Zero and positive codes must return -1 and
 * leave the buffer untouched, and the hooks must run without leaving anything that TxFunctionEnter
 * reports.
 */
#include <gtest/gtest.h>

#include <string>

#include "TxCore.h"

namespace {

std::wstring messageOf(int code)
{
    const int length = TxErrorGetDefaultMessageW(code, nullptr);
    if (length < 0)
        return L"<none>";
    std::wstring text(static_cast<size_t>(length) + 1, L'#');
    EXPECT_EQ(TxErrorGetDefaultMessageW(code, text.data()), length);
    EXPECT_EQ(text[static_cast<size_t>(length)], L'\0');
    text.resize(static_cast<size_t>(length));
    return text;
}

struct CodeCase {
    int code;
    const wchar_t* message;
};

// Each code with its expected text; codes absent from the library's table, from -16 down to
// INT32_MIN, must all get the shared unknown text.
const CodeCase kCodes[] = {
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
    // Codes outside the table share one text.
    {-16, L"Unknown error in one of Tarvex modules"},
    {-89, L"Unknown error in one of Tarvex modules"},
    {-102, L"Unknown error in one of Tarvex modules"},
    {-1000, L"Unknown error in one of Tarvex modules"},
    {INT32_MIN, L"Unknown error in one of Tarvex modules"},
};

TEST(ErrorMessages, EveryCodeHasItsText)
{
    for (const CodeCase& c : kCodes)
        EXPECT_EQ(messageOf(c.code), c.message) << "code " << c.code;
}

TEST(ErrorMessages, SuccessAndPositiveCodesHaveNoMessageAndTouchNothing)
{
    for (int code : {0, 1, 7, INT32_MAX}) {
        // The buffer holds "xyz" beforehand, so any write by the call would show in the comparison
        // below.
        wchar_t buffer[4] = {L'x', L'y', L'z', 0};
        EXPECT_EQ(TxErrorGetDefaultMessageW(code, buffer), -1);
        EXPECT_EQ(std::wstring(buffer), L"xyz");
    }
}

TEST(ErrorMessages, MeasuringWritesNothingAndMatchesTheCopy)
{
    const std::wstring expected = L"Out of memory in one of Tarvex modules";
    EXPECT_EQ(TxErrorGetDefaultMessageW(TX_ERROR_OUT_OF_MEMORY, nullptr), static_cast<int>(expected.size()));
    // Two spare units: the first must become the terminator, the second must stay '#'.
    std::wstring buffer(expected.size() + 2, L'#');
    EXPECT_EQ(TxErrorGetDefaultMessageW(TX_ERROR_OUT_OF_MEMORY, buffer.data()), static_cast<int>(expected.size()));
    EXPECT_EQ(buffer.substr(0, expected.size()), expected);
    EXPECT_EQ(buffer[expected.size()], L'\0');
    EXPECT_EQ(buffer[expected.size() + 1], L'#');  // nothing past the terminator
}

TEST(ErrorHooks, AreCallableAndKeepNothing)
{
    // TxFunctionEnter returns 0 both before and after errors are set, so setting them leaves
    // nothing it reports.
    EXPECT_EQ(TxFunctionEnter(), 0);
    TxErrorSet(TX_ERROR_NULL_ARGUMENT, L"hStream is NULL", 0, 0, 0, 0);
    TxErrorSet(TX_ERROR_GENERAL, nullptr, 0, 0, 0, 0);
    TxErrorSetWin32(L"CreateFileW");
    TxErrorPassUp(0, 0, 0);
    EXPECT_EQ(TxFunctionEnter(), 0);
}

}  // namespace
