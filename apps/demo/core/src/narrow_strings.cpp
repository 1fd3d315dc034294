// Narrow strings: their length and their conversion to and from wide text.
// The ANSI code page of this platform is UTF-8, so both narrow forms share
// one decoder.
#include <cstring>

#include "TxCheck.hpp"
#include "TxNarrowText.h"
#include "narrow_conversion.h"
#include "win32/text.h"

extern "C" TxResultCode TxStringGetLengthA(const char* string, uint32_t* pLength)
{
    TX_ENTER();
    TX_CHECK_NULL(string);
    TX_CHECK_NULL(pLength);
    *pLength = static_cast<uint32_t>(std::strlen(string));
    return TX_OK;
}

extern "C" TxResultCode TxStringWToA(const wchar_t* srcString, char* arAChars)
{
    // The ANSI code page is UTF-8 here: the UTF-8 form is the narrow form.
    return TxStringWToUtf8(srcString, arAChars);
}

TxResultCode TxCharsAToW(int, int wCharsLength, int aCharsLength, const char* arAChars, wchar_t* arWChars)
{
    TX_ENTER();
    TX_CHECK(arAChars != nullptr || aCharsLength == 0, TX_ERROR_NULL_ARGUMENT, L"arAChars is NULL");
    TX_CHECK(arWChars != nullptr || wCharsLength == 0, TX_ERROR_NULL_ARGUMENT, L"arWChars is NULL");
    if (aCharsLength == 0)
        return 0;
    TX_CHECK(aCharsLength == -1 || (aCharsLength > 0 && aCharsLength <= kMaxConvertedLength),
             TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"aCharsLength is out of range");
    TX_CHECK(wCharsLength >= 0 && wCharsLength <= kMaxConvertedLength, TX_ERROR_ARGUMENT_OUT_OF_RANGE,
             L"wCharsLength is out of range");
    const std::size_t srcLength = aCharsLength == -1 ? std::strlen(arAChars) + 1 : std::size_t(aCharsLength);
    const std::size_t length = win32::Utf8ToWide(arAChars, srcLength, nullptr);
    // As the system converter: nothing produced, or more than the buffer
    // holds, is a refusal.
    if (length == 0 || length > std::size_t(kMaxConvertedLength) ||
        (wCharsLength != 0 && length > std::size_t(wCharsLength)))
        return tx::failWin32(L"MultiByteToWideChar");
    if (wCharsLength != 0)
        win32::Utf8ToWide(arAChars, srcLength, arWChars);
    return static_cast<TxResultCode>(aCharsLength == -1 ? length - 1 : length);
}

extern "C" TxResultCode TxStringUtf8ToW(const char* srcString, wchar_t* arWChars, int aCharsLength)
{
    TX_ENTER();
    const TxResultCode result =
        TxCharsAToW(1, arWChars != nullptr ? kMaxConvertedLength : 0, aCharsLength, srcString, arWChars);
    return result < 0 ? tx::passUp(result) : result;
}

extern "C" TxResultCode TxCharUtf8ToW(const char* arAChars, int srcValueLength, wchar_t* arWChars)
{
    TX_ENTER();
    TX_CHECK(srcValueLength != 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"srcValueLength is zero");
    TX_CHECK_NULL(arAChars);
    TX_CHECK_NULL(arWChars);
    TX_CHECK(srcValueLength > 0 && srcValueLength <= 4, TX_ERROR_ARGUMENT_OUT_OF_RANGE,
             L"srcValueLength is out of range");
    // Exactly the given bytes, which must make exactly one character.
    const auto length = std::size_t(srcValueLength);
    if (win32::Utf8ToWide(arAChars, length, nullptr) != 1)
        return tx::failWin32(L"MultiByteToWideChar");
    win32::Utf8ToWide(arAChars, length, arWChars);
    return 1;
}
