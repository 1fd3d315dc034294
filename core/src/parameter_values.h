// Parameter values: how large a value of each parameter type is, how two
// values compare, and whether a value is one of a parameter's standard values.
//
// A value is passed the way callers pass it through pValue: numbers, flags
// and characters as their bytes (ArrayLength of them for an array), a string
// as its wide text itself, and a string array as an array of ArrayLength
// pointers to wide text.
#pragma once

#include <cstdint>

#include "TxCore.h"

namespace tx::parameters {

// The type without the array flag.
constexpr int32_t elementType(int32_t type)
{
    return type & ~static_cast<int32_t>(txptArray);
}

constexpr bool isArray(int32_t type)
{
    return (type & txptArray) != 0;
}

constexpr bool isStruct(int32_t type)
{
    return elementType(type) == txptStruct;
}

// Elements in one value: ArrayLength for an array (a negative length holds
// none), else one.
constexpr uint32_t elementCount(int32_t type, int32_t arrayLength)
{
    if (!isArray(type))
        return 1;
    return arrayLength > 0 ? static_cast<uint32_t>(arrayLength) : 0;
}

// Bytes of one element; 0 for a type that holds no value (structures and
// unknown codes). A character is one wchar_t; a string is one pointer.
uint32_t elementSize(int32_t type);

// Bytes of a whole value into *pSize; false when the type holds no value or
// the value would not fit a 32-bit size.
bool valueSize(int32_t type, int32_t arrayLength, uint32_t* pSize);

}  // namespace tx::parameters

// *pResult < 0 when *pValue1 is smaller than *pValue2, 0 when equal, > 0 when
// larger; the first unequal element decides.
TxResultCode TxParameterValueCompare(int32_t type, int32_t arrayLength, const void* pValue1, const void* pValue2,
                                     int* pResult);

// *pResult = 1 when the value equals one of the standard values that
// getStdValueProc enumerates, else 0.
TxResultCode TxParameterValueIsStandard(int32_t type, int32_t arrayLength, const void* pValue,
                                        TxParameterGetStdValueProc getStdValueProc, int* pResult);
