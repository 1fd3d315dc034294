// The engine's parameters: a root structure of six children served through
// the core's parameter tables. The three integer parameters accept only their
// standard values; the flags are kept as 0 or 1 whatever value is written, so
// every reader may test them either way.
#include <cstddef>
#include <iterator>

#include "TxCheck.hpp"
#include "engine_parameters.h"
#include "engine_record.h"

namespace qv {
namespace {

// One accepted value of an integer parameter and the name it is listed under.
struct StdValue {
    int32_t value;
    const wchar_t* name;
};

// The accepted values of each integer parameter; standardValue serves them by index in the order
// written here.
constexpr StdValue kRecSpeedValues[] = {{qvrsHigh, L"High"}, {qvrsLow, L"Low"}};
constexpr StdValue kLrnModeValues[] = {
    {qvlmLowProfile, L"LowProfile"}, {qvlmHighProfile, L"HighProfile"}, {qvlmHighProfileEx, L"HighProfileEx"}};
constexpr StdValue kTransformValues[] = {
    {qvttAuto, L"Auto"}, {qvttPerspective, L"Perspective"}, {qvttAffine, L"Affine"}, {qvttSimilarity, L"Similarity"}};

// Enumerates one list for the core. Index -1 asks for the count, 0 to count-1 give one entry, and
// anything else fails with an invalid parameter id. Example: for kLrnModeValues, -1 returns 3, and
// 2 writes qvlmHighProfileEx and copies L"HighProfileEx".
template <const auto& Values>
int standardValue(int index, void* pValue, wchar_t* pName)
{
    constexpr int count = static_cast<int>(std::size(Values));
    if (index == -1)
        return count;
    if (index < 0 || index >= count)
        return tx::fail(TX_ERROR_INVALID_PARAMETER_ID);
    // A null pValue asks for the name alone.
    if (pValue != nullptr)
        *static_cast<int32_t*>(pValue) = Values[index].value;
    // With a null pName the copy measures: the name's length is the answer.
    return TxStringCopyW(Values[index].name, pName);
}

// Reads the flag at member Flag of the settings that the core passes as parent data.
template <int32_t EngineSettings::*Flag>
TxResultCode getFlag(void* pParentData, void* pValue)
{
    *static_cast<int32_t*>(pValue) = static_cast<EngineSettings*>(pParentData)->*Flag;
    return TX_OK;
}

template <int32_t EngineSettings::*Flag>
TxResultCode setFlag(void* pParentData, const void* pValue)
{
    auto* settings = static_cast<EngineSettings*>(pParentData);
    // Any nonzero input is stored as 1: writing 5 keeps 1, writing 0 keeps 0.
    settings->*Flag = *static_cast<const int32_t*>(pValue) != 0 ? 1 : 0;
    // Chosen at compile time: only the UseTracking setter raises trackerNeedsInit, on every write,
    // even one that does not change the flag. The other flags leave it as it is.
    if constexpr (Flag == &EngineSettings::useTracking)
        settings->trackerNeedsInit = 1;
    return TX_OK;
}

// A Boolean child served only through its get and set procedures, with no offset and no standard
// values.
constexpr TxParameterDescriptor flag(int32_t id, const wchar_t* name, TxParameterGetProc get, TxParameterSetProc set)
{
    return {id, txptBoolean, 0, 0, name, 0, nullptr, 0, nullptr, nullptr, get, set, nullptr, 0, nullptr};
}

// An Int32 child read and written at offset within the settings, with stdValues as the list of
// values it accepts.
constexpr TxParameterDescriptor integer(int32_t id, const wchar_t* name, int32_t offset,
                                        TxParameterGetStdValueProc stdValues)
{
    return {id, txptInt32, 0, 0, name, offset, nullptr, 0, nullptr, nullptr, nullptr, nullptr, stdValues, 0, nullptr};
}

const TxParameterDescriptor kChildren[] = {
    flag(QV_USE_TRACKING, L"UseTracking", getFlag<&EngineSettings::useTracking>,
         setFlag<&EngineSettings::useTracking>),
    flag(QV_ENHANCE_MASK, L"EnhanceMask", getFlag<&EngineSettings::enhanceMask>,
         setFlag<&EngineSettings::enhanceMask>),
    flag(QV_ADAPTING_SEP, L"AdaptingSep", getFlag<&EngineSettings::adaptingSep>,
         setFlag<&EngineSettings::adaptingSep>),
    integer(QV_REC_SPEED, L"qvRecSpeed", offsetof(EngineSettings, recSpeed), standardValue<kRecSpeedValues>),
    integer(QV_LRN_MODE, L"qvLrnMode", offsetof(EngineSettings, lrnMode), standardValue<kLrnModeValues>),
    integer(QV_REC_TRANSFORM_TYPE, L"qvRecTransformType", offsetof(EngineSettings, transformType),
            standardValue<kTransformValues>),
};

}  // namespace

// The root is an unnamed structure with id 0. Its child count is taken from kChildren itself, so
// adding an entry there updates it.
const TxParameterDescriptor kEngineParameters = {
    0, txptStruct, 0, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
    static_cast<int32_t>(std::size(kChildren)), kChildren};

}  // namespace qv
