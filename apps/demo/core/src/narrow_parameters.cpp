// The narrow parameter setter: narrow characters and strings become wide
// before the value reaches the parameter table; every other value, and every
// key that does not name a parameter's value, passes unchanged.
#include <cstring>
#include <memory>

#include "TxCheck.hpp"
#include "TxCore.hpp"
#include "TxNarrowText.h"
#include "narrow_conversion.h"

namespace {

// The bytes of the UTF-8 character that begins with lead, at most 4.
int sequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

TxResultCode setChar(uint32_t key, const char* value, const TxParameterDescriptor* root, void* data)
{
    // A character may be several bytes long; it ends at a terminator at the latest.
    const int length = int(strnlen(value, std::size_t(sequenceLength(static_cast<unsigned char>(*value)))));
    wchar_t wide = 0;
    TX_TRY(TxCharUtf8ToW(value, length > 0 ? length : 1, &wide));
    return TxParameterSet(key, &wide, root, data);
}

TxResultCode setCharArray(uint32_t key, const char* value, int32_t arrayLength, const TxParameterDescriptor* root,
                          void* data)
{
    if (arrayLength <= 0)
        return TxParameterSet(key, value, root, data);
    // Exactly arrayLength bytes in, at most as many characters out; the
    // characters a multi-byte text does not fill stay 0.
    void* block = nullptr;
    TX_TRY(TxAllocZeroed(uint32_t(arrayLength) * uint32_t(sizeof(wchar_t)), &block));
    tx::BlockPtr<wchar_t> wide(static_cast<wchar_t*>(block));
    TX_TRY(TxCharsAToW(1, arrayLength, arrayLength, value, wide.get()));
    return TxParameterSet(key, wide.get(), root, data);
}

TxResultCode setString(uint32_t key, const char* value, const TxParameterDescriptor* root, void* data)
{
    wchar_t* converted = nullptr;
    TX_TRY(TxStringAToNewW(value, &converted));
    tx::BlockPtr<wchar_t> wide(converted);
    return TxParameterSet(key, wide.get(), root, data);
}

TxResultCode setStringArray(uint32_t key, const char* const* values, int32_t arrayLength,
                            const TxParameterDescriptor* root, void* data)
{
    if (arrayLength <= 0)
        return TxParameterSet(key, values, root, data);
    void* block = nullptr;
    TX_TRY(TxAllocZeroed(uint32_t(arrayLength) * uint32_t(sizeof(wchar_t*)), &block));
    auto* wide = static_cast<wchar_t**>(block);
    // Frees every converted element and the array, however the set ends.
    auto freeAll = [&] {
        for (int32_t i = 0; i < arrayLength; ++i)
            TxFree(wide[i]);
        TxFree(wide);
    };
    for (int32_t i = 0; i < arrayLength; ++i) {
        const TxResultCode converted = TxStringAToNewW(values[i], &wide[i]);
        if (converted < 0) {
            freeAll();
            return tx::passUp(converted);
        }
    }
    const TxResultCode result = TxParameterSet(key, wide, root, data);
    freeAll();
    return result;
}

// The type and array length of the parameter the key names; false when the
// table does not hold it.
bool describe(uint32_t key, const TxParameterDescriptor* root, int32_t* type, int32_t* arrayLength)
{
    *arrayLength = 0;
    if (TxParameterGet(TX_PARAMETER_KEY(key, 0, txpcType), type, root, nullptr) < 0)
        return false;
    if ((*type & txptArray) != 0 &&
        TxParameterGet(TX_PARAMETER_KEY(key, 0, txpcArrayLength), arrayLength, root, nullptr) < 0)
        return false;
    return true;
}

}  // namespace

extern "C" TxResultCode TxParameterSetA(uint32_t key, const void* pValue, const TxParameterDescriptor* pRootDescriptor,
                                        void* pRootParameterData)
{
    TX_ENTER();
    int32_t type = 0, arrayLength = 0;
    TxResultCode result = 0;
    if (pValue == nullptr || (key >> 16) != 0 || !describe(key, pRootDescriptor, &type, &arrayLength))
        result = TxParameterSet(key, pValue, pRootDescriptor, pRootParameterData);
    else if (type == txptChar)
        result = setChar(key, static_cast<const char*>(pValue), pRootDescriptor, pRootParameterData);
    else if (type == (txptChar | txptArray))
        result = setCharArray(key, static_cast<const char*>(pValue), arrayLength, pRootDescriptor,
                              pRootParameterData);
    else if (type == txptString)
        result = setString(key, static_cast<const char*>(pValue), pRootDescriptor, pRootParameterData);
    else if (type == (txptString | txptArray))
        result = setStringArray(key, static_cast<const char* const*>(pValue), arrayLength, pRootDescriptor,
                                pRootParameterData);
    else
        result = TxParameterSet(key, pValue, pRootDescriptor, pRootParameterData);
    return result < 0 ? tx::passUp(result) : result;
}
