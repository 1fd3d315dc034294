// Getting and setting parameters through descriptor tables: a key names a
// parameter by id and says what to read (its value or one of its
// properties); the descriptor says where the value lives and what it may be.
#include <cstddef>
#include <cstring>

#include "TxCheck.hpp"
#include "parameter_tree.h"
#include "parameter_values.h"

namespace {

using namespace tx::parameters;

// A key packs the id in bits 0 to 15, an index in bits 16 to 23 and a code in bits 24 to 31.
// Example: 0x05020007 gives id 7, index 2 and code 5.
constexpr uint32_t kIdBits = 16;
constexpr uint32_t kIndexMask = 0xFF;
constexpr uint32_t kCodeShift = 24;

constexpr const wchar_t* kNotFound = L"Parameter with the specified id not found";
constexpr const wchar_t* kCodeNotSupported = L"Parameter code not supported for the specified parameter";

uint32_t keyIndex(uint32_t key)
{
    return (key >> kIdBits) & kIndexMask;
}

uint32_t keyCode(uint32_t key)
{
    return key >> kCodeShift;
}

bool isKnownCode(uint32_t code)
{
    switch (code) {
    case txpcValue:
    case txpcType:
    case txpcIsStatic:
    case txpcIsReadOnly:
    case txpcName:
    case txpcArrayLength:
    case txpcHasMinValue:
    case txpcMinValue:
    case txpcHasMaxValue:
    case txpcMaxValue:
    case txpcHasStdValues:
    case txpcStdValueCount:
    case txpcStdValue:
    case txpcStdValueName:
    case txpcChildCount:
    case txpcChildId:
        return true;
    default:
        return false;
    }
}

bool takesIndex(uint32_t code)
{
    return code == txpcStdValue || code == txpcStdValueName || code == txpcChildId;
}

// Whether a descriptor has what the code reads.
bool codeApplies(const TxParameterDescriptor& d, uint32_t code)
{
    // A leaf is anything but a structure. Only a leaf that is not an array can have standard
    // values.
    const bool leaf = !isStruct(d.Type);
    const bool enumerable = leaf && !isArray(d.Type);
    switch (code) {
    case txpcType:
        return true;
    case txpcName:
        // Only a descriptor with a nonzero id can report its name.
        return (static_cast<uint32_t>(d.Id) & 0xFFFF) != 0;
    case txpcArrayLength:
        return leaf && isArray(d.Type);
    case txpcMinValue:
        return leaf && d.MinValue != nullptr;
    case txpcMaxValue:
        return leaf && d.MaxValue != nullptr;
    case txpcHasStdValues:
        return enumerable;
    case txpcStdValueCount:
    case txpcStdValue:
    case txpcStdValueName:
        return enumerable && d.GetStdValueProc != nullptr;
    case txpcChildCount:
    case txpcChildId:
        return !leaf;
    // The value, the IsStatic and IsReadOnly flags and the bound flags all require a leaf.
    default:  // value, static and read-only flags, bound flags
        return leaf;
    }
}

// Codes that copy a string and, given no buffer, measure it instead.
bool measuresWithoutBuffer(const TxParameterDescriptor& d, uint32_t code)
{
    // Name codes always accept a null buffer. Value, bound and standard-value codes accept one
    // only for a single string, since Type must equal txptString exactly and so string arrays are
    // excluded.
    if (code == txpcName || code == txpcStdValueName)
        return true;
    const bool copiesValue =
        code == txpcValue || code == txpcMinValue || code == txpcMaxValue || code == txpcStdValue;
    return copiesValue && d.Type == txptString;
}

// Where a leaf's value lies: StaticValue, or the parent's data plus Offset.
TxResultCode locateValue(const TxParameterDescriptor& d, void* parentData, std::byte** ppValue)
{
    // A static value ignores parentData. Other values rely on the callers' checks that the root
    // data is not null.
    if (d.IsStatic) {
        TX_CHECK(d.StaticValue != nullptr, TX_ERROR_NULL_REFERENCE, L"StaticValue is NULL");
        *ppValue = static_cast<std::byte*>(d.StaticValue);
    } else {
        *ppValue = static_cast<std::byte*>(parentData) + d.Offset;
    }
    return TX_OK;
}

TxResultCode writeInt32(void* pValue, int32_t value)
{
    // Copied with memcpy, so pValue needs no alignment.
    std::memcpy(pValue, &value, sizeof value);
    return TX_OK;
}

TxResultCode copyString(const wchar_t* string, wchar_t* buffer)
{
    const TxResultCode result = TxStringCopyW(string, buffer);
    // A non-negative result from TxStringCopyW is returned as it is, so a measuring call reports
    // its count to the caller.
    return result < 0 ? tx::passUp(result) : result;
}

// How a single string is held where a copy starts: the settings record (and a
// static value) keeps a pointer to the text, a bound is the text itself.
enum class StringSource { Pointer, Text };

// Copies a value, or a bound, out to pValue. A string is copied as text into
// the buffer at pValue (measured when pValue is null); a string array fills
// the ArrayLength wide buffers whose pointers pValue holds, and a null
// pointer there receives the length of its string instead.
TxResultCode copyOut(const TxParameterDescriptor& d, const void* source, StringSource stringSource, void* pValue)
{
    // Strings are handled first, because their size does not give the text to copy.
    if (elementType(d.Type) == txptString) {
        if (!isArray(d.Type)) {
            // A value, or a value reached through the settings record, holds a pointer to the
            // text, while a bound is the text itself.
            const wchar_t* text = stringSource == StringSource::Pointer ? *static_cast<const wchar_t* const*>(source)
                                                                       : static_cast<const wchar_t*>(source);
            return copyString(text, static_cast<wchar_t*>(pValue));
        }
        const auto* strings = static_cast<const wchar_t* const*>(source);
        auto* slots = static_cast<wchar_t**>(pValue);
        for (uint32_t i = 0; i < elementCount(d.Type, d.ArrayLength); ++i) {
            const TxResultCode copied = copyString(strings[i], slots[i]);
            if (copied < 0)
                return copied;
            // For a null slot, copyString measures the string, and that length is stored in the
            // slot as a pointer-sized number.
            if (slots[i] == nullptr)
                slots[i] = reinterpret_cast<wchar_t*>(static_cast<uintptr_t>(copied));
        }
        return TX_OK;
    }
    uint32_t size = 0;
    if (!valueSize(d.Type, d.ArrayLength, &size))
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED, L"Copying value is not implemented for the specified parameter type");
    // Every other type is copied as raw bytes of the whole value.
    std::memcpy(pValue, source, size);
    return TX_OK;
}

TxResultCode getValue(const TxParameterDescriptor& d, void* parentData, void* pValue)
{
    // A get procedure, when there is one, fully replaces locating and copying the value, and its
    // non-negative result is passed back.
    if (d.GetProc != nullptr) {
        const TxResultCode result = d.GetProc(parentData, pValue);
        return result < 0 ? tx::passUp(result) : result;
    }
    std::byte* value = nullptr;
    TX_TRY(locateValue(d, parentData, &value));
    return copyOut(d, value, StringSource::Pointer, pValue);
}

TxResultCode callStdValueProc(const TxParameterDescriptor& d, int index, void* pValue, wchar_t* pName)
{
    const int result = d.GetStdValueProc(index, pValue, pName);
    return result < 0 ? tx::passUp(result) : result;
}

// By the time read runs, TxParameterGet has already checked the code, the index and the buffer.
TxResultCode read(const TxParameterDescriptor& d, uint32_t code, uint32_t index, void* parentData, void* pValue)
{
    const auto i = static_cast<int>(index);
    switch (code) {
    case txpcValue: return getValue(d, parentData, pValue);
    case txpcType: return writeInt32(pValue, d.Type);
    case txpcIsStatic: return writeInt32(pValue, d.IsStatic);
    case txpcIsReadOnly: return writeInt32(pValue, d.IsReadOnly);
    case txpcName: return copyString(d.Name, static_cast<wchar_t*>(pValue));
    case txpcArrayLength: return writeInt32(pValue, d.ArrayLength);
    case txpcHasMinValue: return writeInt32(pValue, d.MinValue != nullptr);
    case txpcMinValue: return copyOut(d, d.MinValue, StringSource::Text, pValue);
    case txpcHasMaxValue: return writeInt32(pValue, d.MaxValue != nullptr);
    case txpcMaxValue: return copyOut(d, d.MaxValue, StringSource::Text, pValue);
    case txpcHasStdValues: return writeInt32(pValue, d.GetStdValueProc != nullptr);
    case txpcStdValueCount: {
        // The count is written only when it is not negative. It is also returned as the result.
        const TxResultCode count = callStdValueProc(d, -1, nullptr, nullptr);
        if (count >= 0)
            writeInt32(pValue, count);
        return count;
    }
    case txpcStdValue: return callStdValueProc(d, i, pValue, nullptr);
    case txpcStdValueName: return callStdValueProc(d, i, nullptr, static_cast<wchar_t*>(pValue));
    case txpcChildCount: return writeInt32(pValue, childCount(d));
    // Only txpcChildId can reach this branch, because every other known code has its own case.
    default: {  // txpcChildId: ids are 16 bits wide, and so is what is written.
        // Only the id's low 16 bits are written, as 2 bytes.
        const auto id = static_cast<uint16_t>(d.Children[index].Id);
        std::memcpy(pValue, &id, sizeof id);
        return TX_OK;
    }
    }
}

// The number an index of the code must stay below.
TxResultCode indexLimit(const TxParameterDescriptor& d, uint32_t code)
{
    // For the standard-value codes, the limit is the count returned by the procedure, so an error
    // from that call is passed back as it is.
    return code == txpcChildId ? childCount(d) : callStdValueProc(d, -1, nullptr, nullptr);
}

}  // namespace

extern "C" TxResultCode TxParameterGet(uint32_t key, void* pValue, const TxParameterDescriptor* pRootDescriptor,
                                       void* pRootParameterData)
{
    TX_ENTER();
    void* parentData = nullptr;
    // Only the key's id bits locate the descriptor. An unknown id is therefore reported before any
    // problem with the code or index.
    const TxParameterDescriptor* d = TxParameterDescriptorFind(pRootDescriptor, key, pRootParameterData, &parentData);
    TX_CHECK(d != nullptr, TX_ERROR_INVALID_PARAMETER_ID, kNotFound);
    const uint32_t index = keyIndex(key);
    const uint32_t code = keyCode(key);
    // A nonzero index is accepted only for the three indexed codes, and this is checked before the
    // code is known to be valid.
    TX_CHECK(index == 0 || takesIndex(code), TX_ERROR_INVALID_PARAMETER_ID,
             L"Parameter index not supported for the specified parameter");
    TX_CHECK(isKnownCode(code), TX_ERROR_INVALID_PARAMETER_ID, L"Unknown parameter code specified");
    TX_CHECK(codeApplies(*d, code), TX_ERROR_INVALID_PARAMETER_ID, kCodeNotSupported);
    if (takesIndex(code)) {
        const TxResultCode limit = indexLimit(*d, code);
        if (limit < 0)
            return limit;
        // The index must stay below the limit. Example: with 3 children, index 3 is refused and
        // index 2 reads the last child.
        TX_CHECK(index < static_cast<uint32_t>(limit), TX_ERROR_INVALID_PARAMETER_ID,
                 L"Parameter index is out of range for the specified parameter");
    }
    // Only the measuring codes may pass a null pValue.
    if (!measuresWithoutBuffer(*d, code))
        TX_CHECK_NULL(pValue);
    // A value that is not static lies in the settings record, so the root data must be given.
    if (code == txpcValue && !d->IsStatic)
        TX_CHECK_NULL(pRootParameterData);
    return read(*d, code, index, parentData, pValue);
}

extern "C" TxResultCode TxParameterSet(uint32_t key, const void* pValue, const TxParameterDescriptor* pRootDescriptor,
                                       void* pRootParameterData)
{
    TX_ENTER();
    TX_CHECK_NULL(pValue);
    // A key passed to set must be a bare id: 0x00010007 is refused because of its index bits.
    TX_CHECK((key >> kIdBits) == 0, TX_ERROR_INVALID_PARAMETER_ID, L"Parameter code or index is not zero");
    void* parentData = nullptr;
    const TxParameterDescriptor* d = TxParameterDescriptorFind(pRootDescriptor, key, pRootParameterData, &parentData);
    TX_CHECK(d != nullptr, TX_ERROR_INVALID_PARAMETER_ID, kNotFound);
    // Checks run in a fixed order. Structure, read-only and record checks come first, then the
    // minimum, maximum and standard values, and only then is anything stored.
    TX_CHECK(!isStruct(d->Type), TX_ERROR_INVALID_PARAMETER_ID, L"Setting value for struct parameter is not supported");
    TX_CHECK(!d->IsReadOnly, TX_ERROR_PARAMETER_READ_ONLY, nullptr);
    if (!d->IsStatic)
        TX_CHECK_NULL(pRootParameterData);

    int order = 0;
    if (d->MinValue != nullptr) {
        TX_TRY(TxParameterValueCompare(d->Type, d->ArrayLength, pValue, d->MinValue, &order));
        // The value must be at least the minimum. Equal to the bound is allowed.
        TX_CHECK(order >= 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE,
                 L"Value pValue points to is less than minimal parameter value");
    }
    if (d->MaxValue != nullptr) {
        TX_TRY(TxParameterValueCompare(d->Type, d->ArrayLength, pValue, d->MaxValue, &order));
        // The value must be at most the maximum. Equal to the bound is allowed.
        TX_CHECK(order <= 0, TX_ERROR_ARGUMENT_OUT_OF_RANGE,
                 L"Value pValue points to is greater than maximal parameter value");
    }
    // With a standard-value procedure, the value must equal one of the standard values as well as
    // pass the bounds.
    if (d->GetStdValueProc != nullptr) {
        int isStandard = 0;
        TX_TRY(TxParameterValueIsStandard(d->Type, d->ArrayLength, pValue, d->GetStdValueProc, &isStandard));
        TX_CHECK(isStandard != 0, TX_ERROR_INVALID_ARGUMENT,
                 L"Value pValue points to is not in parameter standard values list");
    }

    // A set procedure stores the value instead of the copy below. It is reached only after every
    // check has passed, and it receives the found parent's data.
    if (d->SetProc != nullptr) {
        TX_TRY(d->SetProc(parentData, pValue));
        return TX_OK;
    }
    // The record can hold pointers to text but cannot own text, so strings
    // (single or in arrays) are kept only by a set procedure.
    if (elementType(d->Type) == txptString)
        return TX_OK;
    uint32_t size = 0;
    // The whole value, for example ArrayLength elements of an array, is copied as raw bytes into
    // the place locateValue finds.
    if (!valueSize(d->Type, d->ArrayLength, &size))
        return tx::fail(TX_ERROR_NOT_IMPLEMENTED, L"Copying value is not implemented for the specified parameter type");
    std::byte* value = nullptr;
    TX_TRY(locateValue(*d, parentData, &value));
    std::memcpy(value, pValue, size);
    return TX_OK;
}
