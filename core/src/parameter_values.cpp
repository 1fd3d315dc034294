// Parameter values: element sizes, comparison with bounds, and the check
// against a parameter's standard values.
#include "parameter_values.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "TxCheck.hpp"
#include "TxCore.hpp"

namespace {

using tx::parameters::elementCount;
using tx::parameters::elementType;
using tx::parameters::isArray;

// Blocks from TxAlloc, freed on every way out.
using Block = tx::BlockPtr<>;

// The new block is stored into *pBlock only after the allocation succeeds, so a failure leaves
// *pBlock as it was.
TxResultCode allocateZeroed(uint32_t size, Block* pBlock)
{
    void* block = nullptr;
    TX_TRY(TxAllocZeroed(size, &block));
    pBlock->reset(block);
    return TX_OK;
}

// Element i of an array of Stored, read without assuming alignment.
template <class Stored>
Stored load(const void* values, uint32_t i)
{
    Stored value;
    // The offset is computed in size_t, so a large index does not wrap in 32 bits.
    std::memcpy(&value, static_cast<const std::byte*>(values) + std::size_t{i} * sizeof(Stored), sizeof(Stored));
    return value;
}

// Element by element as Ordered; NaN compares equal to everything, since
// neither of the two tests below holds for it.
template <class Stored, class Ordered = Stored>
int compareElements(const void* value1, const void* value2, uint32_t count)
{
    // A count of 0 compares equal. Example: {1, 5} against {1, 7} returns -1 at i = 1.
    for (uint32_t i = 0; i < count; ++i) {
        const auto a = static_cast<Ordered>(load<Stored>(value1, i));
        const auto b = static_cast<Ordered>(load<Stored>(value2, i));
        if (a < b)
            return -1;
        if (b < a)
            return 1;
    }
    return 0;
}

// Strings are compared pairwise in order, and the first nonzero result from TxStringCompareW
// decides. Any error from it is passed back and *pResult is left unset.
TxResultCode compareStrings(const wchar_t* const* strings1, const wchar_t* const* strings2, uint32_t count,
                            int* pResult)
{
    for (uint32_t i = 0; i < count; ++i) {
        int result = 0;
        TX_TRY(TxStringCompareW(strings1[i], strings2[i], &result));
        if (result != 0) {
            *pResult = result;
            return TX_OK;
        }
    }
    *pResult = 0;
    return TX_OK;
}

// Characters compare as unsigned code points, as wide strings do, although
// wchar_t is signed here.
using CodePoint = std::make_unsigned_t<wchar_t>;

}  // namespace

namespace tx::parameters {

// A Boolean takes 4 bytes, which matches how it is compared as int32_t below. Structures and
// unknown codes give 0.
uint32_t elementSize(int32_t type)
{
    switch (elementType(type)) {
    case txptByte:
    case txptSByte:
        return 1;
    case txptUInt16:
    case txptInt16:
        return 2;
    case txptUInt32:
    case txptInt32:
    case txptBoolean:
    case txptSingle:
        return 4;
    case txptUInt64:
    case txptInt64:
    case txptDouble:
        return 8;
    case txptChar:
        return sizeof(wchar_t);
    case txptString:
        return sizeof(const wchar_t*);
    default:
        return 0;
    }
}

bool valueSize(int32_t type, int32_t arrayLength, uint32_t* pSize)
{
    // The product is taken in 64 bits. Example: 8-byte elements with ArrayLength 0x20000000 give
    // 2^32, which is over UINT32_MAX, so the result is false. An array of length 0 of a valid type
    // gives size 0 and true.
    const uint64_t size = uint64_t{elementSize(type)} * elementCount(type, arrayLength);
    if (elementSize(type) == 0 || size > UINT32_MAX)
        return false;
    *pSize = static_cast<uint32_t>(size);
    return true;
}

}  // namespace tx::parameters

TxResultCode TxParameterValueCompare(int32_t type, int32_t arrayLength, const void* pValue1, const void* pValue2,
                                     int* pResult)
{
    TX_ENTER();
    TX_CHECK_NULL(pValue1);
    TX_CHECK_NULL(pValue2);
    TX_CHECK_NULL(pResult);
    // An array with a non-positive length has no elements, so it compares equal.
    const uint32_t count = elementCount(type, arrayLength);
    int result = 0;
    switch (elementType(type)) {
    case txptByte: result = compareElements<uint8_t>(pValue1, pValue2, count); break;
    case txptSByte: result = compareElements<int8_t>(pValue1, pValue2, count); break;
    case txptUInt16: result = compareElements<uint16_t>(pValue1, pValue2, count); break;
    case txptInt16: result = compareElements<int16_t>(pValue1, pValue2, count); break;
    case txptUInt32: result = compareElements<uint32_t>(pValue1, pValue2, count); break;
    case txptInt32:
    // A Boolean is compared as a signed 32-bit integer, so the values 1 and 2 differ.
    case txptBoolean: result = compareElements<int32_t>(pValue1, pValue2, count); break;
    case txptUInt64: result = compareElements<uint64_t>(pValue1, pValue2, count); break;
    case txptInt64: result = compareElements<int64_t>(pValue1, pValue2, count); break;
    case txptChar: result = compareElements<wchar_t, CodePoint>(pValue1, pValue2, count); break;
    case txptSingle: result = compareElements<float>(pValue1, pValue2, count); break;
    case txptDouble: result = compareElements<double>(pValue1, pValue2, count); break;
    case txptString:
        // A single string value is the text itself, while an array value holds pointers to text.
        if (!isArray(type)) {
            TX_TRY(TxStringCompareW(static_cast<const wchar_t*>(pValue1), static_cast<const wchar_t*>(pValue2),
                                    &result));
        } else {
            TX_TRY(compareStrings(static_cast<const wchar_t* const*>(pValue1),
                                  static_cast<const wchar_t* const*>(pValue2), count, &result));
        }
        break;
    // Structures and unknown types fail, and *pResult is not written.
    default:
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED,
                        L"Parameter value comparision is not implemented for the specified parameter type");
    }
    *pResult = result;
    return TX_OK;
}

TxResultCode TxParameterValueIsStandard(int32_t type, int32_t arrayLength, const void* pValue,
                                        TxParameterGetStdValueProc getStdValueProc, int* pResult)
{
    TX_ENTER();
    TX_CHECK_NULL(pValue);
    TX_CHECK_NULL(getStdValueProc);
    TX_CHECK_NULL(pResult);

    uint32_t size = 0;
    // Structures and unknown types are refused before the procedure is ever called.
    if (!tx::parameters::valueSize(type, arrayLength, &size))
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED, L"Check for parameter value availability in standard values is "
                                                  L"not implemented for the specified parameter type");
    // A single string is fetched as text of its own length below; every other
    // value fits one block of the value's size.
    const bool isText = elementType(type) == txptString && !isArray(type);
    // For values other than single strings, one block is allocated once and reused for every
    // candidate.
    Block standard;
    if (!isText)
        TX_TRY(allocateZeroed(size, &standard));

    // Index -1 asks the procedure for the number of standard values. A negative answer is returned
    // as an error.
    const int count = getStdValueProc(-1, nullptr, nullptr);
    if (count < 0)
        return tx::passUp(count);
    for (int i = 0; i < count; ++i) {
        if (isText) {
            // For a single string, the procedure is first asked for the text's length, with no
            // buffer. Example: length 5 with a 2-byte wchar_t gives a 12-byte block.
            const int length = getStdValueProc(i, nullptr, nullptr);
            if (length < 0)
                return tx::passUp(length);
            const uint64_t textSize = (uint64_t{static_cast<uint32_t>(length)} + 1) * sizeof(wchar_t);
            if (textSize > UINT32_MAX)
                return tx::fail(TX_ERROR_OUT_OF_MEMORY);
            // Zero-filled, so the text ends even if the procedure writes less.
            TX_TRY(allocateZeroed(static_cast<uint32_t>(textSize), &standard));
        }
        const int fetched = getStdValueProc(i, standard.get(), nullptr);
        if (fetched < 0)
            return tx::passUp(fetched);
        int order = 0;
        // The caller's value comes first. Only equality matters here, so the order does not change
        // the answer.
        TX_TRY(TxParameterValueCompare(type, arrayLength, pValue, standard.get(), &order));
        // The search stops at the first standard value that matches.
        if (order == 0) {
            *pResult = 1;
            return TX_OK;
        }
    }
    *pResult = 0;
    return TX_OK;
}
