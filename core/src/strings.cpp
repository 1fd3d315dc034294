// Wide strings (wchar_t, zero-terminated) and their conversion to and from
// UTF-8. Lengths count wchar_t units; comparison is by unsigned code point.
#include <cstring>
#include <cwchar>

#include "TxCheck.hpp"
#include "win32/text.h"

namespace {

// The system converters take buffer sizes as int; longer text is refused.
constexpr uint64_t kMaxConvertedLength = (1u << 30) - 1;

}  // namespace

// src must not be null. With a null dst only the length is measured; otherwise length + 1 units
// are copied, terminator included, so dst needs room for them all. The result counts units without
// the terminator.
extern "C" uint32_t TxStringCopyToBuffer(wchar_t* dst, const wchar_t* src)
{
    const std::size_t length = std::wcslen(src);
    if (dst != nullptr)
        std::wmemcpy(dst, src, length + 1);
    return static_cast<uint32_t>(length);
}

extern "C" TxResultCode TxStringGetLengthW(const wchar_t* string, uint32_t* pLength)
{
    TX_ENTER();
    TX_CHECK_NULL(string);
    TX_CHECK_NULL(pLength);
    *pLength = static_cast<uint32_t>(std::wcslen(string));
    return TX_OK;
}

extern "C" TxResultCode TxStringCopyW(const wchar_t* srcString, wchar_t* dstString)
{
    TX_ENTER();
    TX_CHECK_NULL(srcString);
    const uint32_t length = TxStringCopyToBuffer(dstString, srcString);
    // With no destination the length comes back as a positive result code: for L"abc" it is 3, and
    // the caller then supplies 4 units.
    return dstString == nullptr ? static_cast<TxResultCode>(length) : TX_OK;
}

extern "C" TxResultCode TxStringCompareW(const wchar_t* string1, const wchar_t* string2, int* pResult)
{
    TX_ENTER();
    TX_CHECK_NULL(string1);
    TX_CHECK_NULL(string2);
    TX_CHECK_NULL(pResult);
    // wchar_t is signed here: compare as unsigned code points. The terminator
    // is the smallest unit, so a proper prefix compares smaller.
    for (std::size_t i = 0;; ++i) {
        const auto a = static_cast<uint32_t>(string1[i]);
        const auto b = static_cast<uint32_t>(string2[i]);
        if (a != b) {
            *pResult = a < b ? -1 : 1;
            return TX_OK;
        }
        // Reached only when both units are equal, so a zero means both strings ended together.
        // Example: L"ab" against L"abc" differs at index 2, 0 against 'c', giving -1.
        if (a == 0) {
            *pResult = 0;
            return TX_OK;
        }
    }
}

extern "C" TxResultCode TxStringWToUtf8(const wchar_t* srcString, char* arAChars)
{
    TX_ENTER();
    TX_CHECK_NULL(srcString);
    const std::size_t srcLength = std::wcslen(srcString);
    // The length is measured first; the limit applies only when text is written, so a measuring
    // call returns the length whatever its size.
    const std::size_t length = win32::WideToUtf8(srcString, srcLength, nullptr);
    if (arAChars != nullptr) {
        if (length + 1 > kMaxConvertedLength)
            return tx::failWin32(L"WideCharToMultiByte");
        win32::WideToUtf8(srcString, srcLength, arAChars);
        // The terminator goes at index length, so the buffer must hold length + 1 bytes.
        arAChars[length] = '\0';
    }
    return static_cast<TxResultCode>(length);
}

extern "C" TxResultCode TxStringAToNewW(const char* srcString, wchar_t** pDstString)
{
    TX_ENTER();
    TX_CHECK_NULL(pDstString);
    // A null source gives a null result and success, not a failure.
    if (srcString == nullptr) {
        *pDstString = nullptr;
        return TX_OK;
    }
    const std::size_t srcLength = std::strlen(srcString);
    const std::size_t length = win32::Utf8ToWide(srcString, srcLength, nullptr);
    if (length + 1 > kMaxConvertedLength) {
        *pDstString = nullptr;
        return tx::fail(TX_ERROR_ARGUMENT_OUT_OF_RANGE, L"wCharsLength is out of range");
    }
    void* block = nullptr;
    // One unit more than the converted length, for the terminator: 5 converted units allocate 6.
    const TxResultCode result = TxAlloc(static_cast<uint32_t>((length + 1) * sizeof(wchar_t)), &block);
    if (result < 0) {
        *pDstString = nullptr;
        // On allocation failure *pDstString is left null and the code is passed up.
        return tx::passUp(result);
    }
    auto* wide = static_cast<wchar_t*>(block);
    win32::Utf8ToWide(srcString, srcLength, wide);
    wide[length] = L'\0';
    *pDstString = wide;
    // On success the caller gets the new string in *pDstString and its length in units, terminator
    // excluded, as the result.
    return static_cast<TxResultCode>(length);
}
