// Parameter descriptor tables: a small nested table with a parameter of every
// type, read and written through TxParameterGet and TxParameterSet.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "TxCore.h"

// When this program is linked with --wrap=TxErrorSet, every report reaches
// this function, so the tests can read the messages; otherwise the message
// checks are skipped and only codes are checked.
namespace {
// Holds the last report the wrapped TxErrorSet received. resetReport clears it before each call,
// so a check sees only that call's report.
struct ReportedError {
    bool seen = false;
    TxResultCode code = 0;
    // Keeps a null message apart from an empty one, since message below stores both as an empty
    // string.
    bool hasMessage = false;
    std::wstring message;
} g_reported;
// Set by any report and never cleared by resetReport, so once true it shows the wrap is linked for
// the rest of the run.
bool g_reportsObserved = false;
}  // namespace

// The linker's --wrap option sends every call of TxErrorSet here. The four int arguments are
// ignored, and the text is copied so it can still be compared after the reporting call returns.
extern "C" void __wrap_TxErrorSet(TxResultCode code, const wchar_t* message, int, int, int, int)
{
    g_reported.seen = true;
    g_reported.code = code;
    g_reported.hasMessage = message != nullptr;
    g_reported.message = message != nullptr ? message : L"";
    g_reportsObserved = true;
}

namespace {

// ------------------------------------------------------------ the table

struct Deep {
    int32_t first;
};

// Offsets of Inner's children are measured from Inner itself, so reaching them means adding
// Inner's own offset within Settings.
struct Inner {
    int16_t i16;
    uint16_t u16;
    wchar_t ch;
    wchar_t chars[3];
    double dbl;
    int32_t halved;  // stored halved, read doubled, through procedures
    Deep deep;
};

// The record passed as pRootParameterData. Each field is reached through the offset in its
// descriptor, and freshSettings gives every check the same starting contents.
struct Settings {
    uint8_t u8;
    int8_t s8;
    int32_t bounded;
    uint32_t u32;
    uint64_t u64;
    int64_t i64;
    int32_t flag;
    float single;
    // Setting a string parameter checks the text against its bounds or standard values but leaves
    // these pointers as they were, as SetChecksThenStores expects.
    const wchar_t* text;
    const wchar_t* texts[2];
    const wchar_t* mode;
    int32_t speed;
    int32_t triple[3];
    int32_t locked;
    int32_t shallow;
    // Shared by the three parameters of an unsupported type, which are refused before anything is
    // stored.
    int32_t odd;
    Inner inner;
};

// Root children take ids from 101, Inner's from 2000 and Deep's from 2100. A lookup compares only
// the low 16 bits of each descriptor's id.
enum Id : int32_t {
    kU8 = 101,
    kS8,
    kBounded,
    kU32,
    kU64,
    kI64,
    kFlag,
    kSingle,
    kText,
    kTexts,
    kMode,
    kSpeed,
    kTriple,
    kLocked,
    kStatic,
    kUnknownType,
    kUnknownTypeBounded,
    kUnknownTypeStandard,
    kInner = 2000,
    kI16,
    kU16,
    kChar,
    kChars,
    kDouble,
    kDoubled,
    kDeep = 2100,
    kShared = 5,  // the low 16 bits of two ids below
};
// Ids whose low 16 bits repeat an earlier one: the search never reaches them.
constexpr int32_t kDeepFirstId = 0x10000 | kShared;
// 0x20000 | 5 has the same low 16 bits, 5, as kDeepFirstId = 0x10005, so whichever the search
// meets first wins.
constexpr int32_t kShallowSecondId = 0x20000 | kShared;
// Its low 16 bits equal kDeep, 2100, so a lookup stops at the Deep structure before visiting this
// child.
constexpr int32_t kShadowOfDeepId = 0x10000 | kDeep;
// A type code for which the library has no copy, comparison or standard-value handling, so each
// use ends in TX_ERROR_NOT_IMPLEMENTED.
constexpr int32_t kUnsupportedType = 9;

// Read and written through the Static descriptor's StaticValue, not through the record.
// SetCheckOrder stores 64 here and then puts back 17, which the get checks expect.
int32_t g_static = 17;

// The offset is within the field's own record, not within Settings.
#define OFFSET(record, field) static_cast<int32_t>(offsetof(record, field))

// Descriptors hold pointers to these bounds, so they live at namespace scope for the whole run;
// Byte, for example, accepts 10 to 200.
const uint8_t kU8Min = 10, kU8Max = 200;
const int8_t kS8Min = -5, kS8Max = 5;
const int32_t kBoundedMin = 0, kBoundedMax = 100;
// UInt32 has only a maximum, so its minimum reads as absent and reading it is refused.
const uint32_t kU32Max = 0xF0000000u;
const uint64_t kU64Min = 1, kU64Max = 0xFFFF000000000000ull;
const int64_t kI64Min = -(int64_t{1} << 40), kI64Max = int64_t{1} << 40;
const int32_t kFlagMin = 0, kFlagMax = 1;
const float kSingleMin = -1.5f, kSingleMax = 1.5f;
const wchar_t* const kTextMin = L"b";
const wchar_t* const kTextMax = L"y";
// Array bounds are compared element by element. A value is above {"m","m"} when its first element
// that differs is greater.
const wchar_t* const kTextsMax[2] = {L"m", L"m"};
const int32_t kTripleMin[3] = {0, 0, 0}, kTripleMax[3] = {9, 9, 9};
const int16_t kI16Min = -300, kI16Max = 300;
const uint16_t kU16Min = 0x10, kU16Max = 0xF000;
const wchar_t kCharMin = L'a', kCharMax = L'z';
const wchar_t kCharsMax[3] = {L'z', L'z', L'z'};
const double kDoubleMin = 0.0, kDoubleMax = 1.0;
// Gives UnknownBounded a minimum, so a set of it reaches the comparison step.
const int32_t kUnknownBound = 0;

struct StandardValue {
    int32_t value;
    const wchar_t* name;
};
// Two standard speeds: index 0 is 256, named "High", and index 1 is 0, named "Low".
const StandardValue kSpeeds[] = {{256, L"High"}, {0, L"Low"}};

// Integer standard values: -1 counts, otherwise value to pValue, name to
// pName; with neither, the name's length.
int speedValues(int index, void* pValue, wchar_t* pName)
{
    if (index == -1)
        return static_cast<int>(std::size(kSpeeds));
    if (pValue != nullptr)
        std::memcpy(pValue, &kSpeeds[index].value, sizeof(int32_t));
    // The result comes from copying the name even when pName is null. A get of standard value 0
    // therefore returns 4, the length of "High", and index 1 returns 3 for "Low".
    return TxStringCopyW(kSpeeds[index].name, pName);
}

struct StandardText {
    const wchar_t* value;
    const wchar_t* name;
};
const StandardText kModes[] = {{L"fast", L"Fast mode"}, {L"slow", L"Slow mode"}};

// Text standard values: with neither pointer, the length of the value text.
int modeValues(int index, void* pValue, wchar_t* pName)
{
    if (index == -1)
        return static_cast<int>(std::size(kModes));
    // A name request wins over a value request. With both pointers null the value text is
    // measured, so "slow" at index 1 measures 4.
    if (pName != nullptr)
        return TxStringCopyW(kModes[index].name, pName);
    return TxStringCopyW(kModes[index].value, static_cast<wchar_t*>(pValue));
}

int oneStandardValue(int index, void*, wchar_t*)
{
    // Claims one standard value but writes nothing, so a set of the unsupported type gets as far
    // as the standard-value check.
    return index == -1 ? 1 : 0;
}

// Reports the procedure's own result, which a get hands back unchanged.
constexpr TxResultCode kDoubledGetResult = 5;

TxResultCode getDoubled(void* pParentData, void* pValue)
{
    // pParentData is the Inner record, not Settings. freshSettings stores halved = 4, so the get
    // yields 8.
    const auto* inner = static_cast<const Inner*>(pParentData);
    const int32_t value = inner->halved * 2;
    std::memcpy(pValue, &value, sizeof value);
    return kDoubledGetResult;
}

// Odd values cannot be halved: the failure must come back unchanged.
TxResultCode setDoubled(void* pParentData, const void* pValue)
{
    int32_t value = 0;
    std::memcpy(&value, pValue, sizeof value);
    // For 7 the failure is returned without a report and halved stays as it was. For 10, halved
    // becomes 5 and a get reads back 10.
    if (value % 2 != 0)
        return TX_ERROR_INVALID_OPERATION;
    static_cast<Inner*>(pParentData)->halved = value / 2;
    return TX_OK;
}

// Builds one descriptor; every field not named stays zero.
class Param {
public:
    // Value-initialising d_ leaves bounds, procedures, flags and children null or zero, so a
    // descriptor has only what the chained calls add. The conversion operator lets a chain stand
    // directly in a descriptor array.
    Param(int32_t id, int32_t type, const wchar_t* name = nullptr, int32_t offset = 0) : d_{}
    {
        d_.Id = id;
        d_.Type = type;
        d_.Name = name;
        d_.Offset = offset;
    }
    Param& minimum(const void* value) { d_.MinValue = value; return *this; }
    Param& maximum(const void* value) { d_.MaxValue = value; return *this; }
    Param& range(const void* min, const void* max) { return minimum(min).maximum(max); }
    Param& array(int32_t length) { d_.ArrayLength = length; return *this; }
    Param& procs(TxParameterGetProc get, TxParameterSetProc set)
    {
        d_.GetProc = get;
        d_.SetProc = set;
        return *this;
    }
    Param& standard(TxParameterGetStdValueProc proc) { d_.GetStdValueProc = proc; return *this; }
    Param& readOnly() { d_.IsReadOnly = 1; return *this; }
    Param& staticAt(void* value)
    {
        d_.IsStatic = 1;
        d_.StaticValue = value;
        return *this;
    }
    // ChildCount is taken from the array's own length, so it cannot disagree with Children;
    // FaultyTablesGiveCodes breaks that link by hand.
    template <std::size_t N>
    Param& children(const TxParameterDescriptor (&children)[N])
    {
        d_.ChildCount = static_cast<int32_t>(N);
        d_.Children = children;
        return *this;
    }
    operator TxParameterDescriptor() const { return d_; }

private:
    TxParameterDescriptor d_;
};

// Deep's children are visited after Deep itself, so the second one can never be found by its id.
const TxParameterDescriptor kDeepChildren[] = {
    Param(kDeepFirstId, txptInt32, L"DeepFirst", OFFSET(Deep, first)),
    // Shares the low 16 bits of its parent, which is met first.
    Param(kShadowOfDeepId, txptInt32, L"ShadowOfDeep", OFFSET(Deep, first)),
};

// Seven children, the count GetReadsProperties expects; Deep is the last, at index 6.
const TxParameterDescriptor kInnerChildren[] = {
    Param(kI16, txptInt16, L"Int16", OFFSET(Inner, i16)).range(&kI16Min, &kI16Max),
    Param(kU16, txptUInt16, L"UInt16", OFFSET(Inner, u16)).range(&kU16Min, &kU16Max),
    Param(kChar, txptChar, L"Char", OFFSET(Inner, ch)).range(&kCharMin, &kCharMax),
    Param(kChars, txptChar | txptArray, L"Chars", OFFSET(Inner, chars)).maximum(kCharsMax).array(3),
    Param(kDouble, txptDouble, L"Double", OFFSET(Inner, dbl)).range(&kDoubleMin, &kDoubleMax),
    Param(kDoubled, txptInt32, L"Doubled", OFFSET(Inner, halved)).procs(getDoubled, setDoubled),
    Param(kDeep, txptStruct, L"Deep", OFFSET(Inner, deep)).children(kDeepChildren),
};

// Order matters for the depth-first search: Inner and its Deep child are reached before
// ShallowSecond at the end.
const TxParameterDescriptor kRootChildren[] = {
    Param(kU8, txptByte, L"Byte", OFFSET(Settings, u8)).range(&kU8Min, &kU8Max),
    Param(kS8, txptSByte, L"SByte", OFFSET(Settings, s8)).range(&kS8Min, &kS8Max),
    Param(kBounded, txptInt32, L"Bounded", OFFSET(Settings, bounded)).range(&kBoundedMin, &kBoundedMax),
    Param(kU32, txptUInt32, L"UInt32", OFFSET(Settings, u32)).maximum(&kU32Max),
    Param(kU64, txptUInt64, L"UInt64", OFFSET(Settings, u64)).range(&kU64Min, &kU64Max),
    Param(kI64, txptInt64, L"Int64", OFFSET(Settings, i64)).range(&kI64Min, &kI64Max),
    Param(kFlag, txptBoolean, L"Flag", OFFSET(Settings, flag)).range(&kFlagMin, &kFlagMax),
    Param(kSingle, txptSingle, L"Single", OFFSET(Settings, single)).range(&kSingleMin, &kSingleMax),
    Param(kText, txptString, L"Text", OFFSET(Settings, text)).range(kTextMin, kTextMax),
    Param(kTexts, txptString | txptArray, L"Texts", OFFSET(Settings, texts)).maximum(kTextsMax).array(2),
    Param(kMode, txptString, L"Mode", OFFSET(Settings, mode)).standard(modeValues),
    Param(kSpeed, txptInt32, L"Speed", OFFSET(Settings, speed)).standard(speedValues),
    Param(kTriple, txptInt32 | txptArray, L"Triple", OFFSET(Settings, triple)).range(kTripleMin, kTripleMax).array(3),
    Param(kLocked, txptInt32, L"Locked", OFFSET(Settings, locked)).readOnly(),
    Param(kStatic, txptInt32, L"Static").staticAt(&g_static),
    Param(kUnknownType, kUnsupportedType, L"Unknown", OFFSET(Settings, odd)),
    Param(kUnknownTypeBounded, kUnsupportedType, L"UnknownBounded", OFFSET(Settings, odd)).minimum(&kUnknownBound),
    Param(kUnknownTypeStandard, kUnsupportedType, L"UnknownStandard", OFFSET(Settings, odd)).standard(oneStandardValue),
    Param(kInner, txptStruct, L"Inner", OFFSET(Settings, inner)).children(kInnerChildren),
    // Shallower than DeepFirst, but later in depth-first order.
    Param(kShallowSecondId, txptInt32, L"ShallowSecond", OFFSET(Settings, shallow)),
};

// The root has id 0, no name and offset 0, so the Settings record is the root's own data and
// reading its name is refused.
const TxParameterDescriptor kRoot = Param(0, txptStruct).children(kRootChildren);

// ------------------------------------------------------------ helpers

uint32_t key(int32_t id, uint32_t index = 0, uint32_t code = txpcValue)
{
    // The index defaults to 0 and the code to txpcValue, which reads or writes the value itself.
    return TX_PARAMETER_KEY(static_cast<uint32_t>(id), index, code);
}

Settings freshSettings()
{
    Settings s;
    std::memset(&s, 0, sizeof s);  // padding too, so records compare bytewise
    // Every value lies within its bounds, so each field reads back as stored. speed 256 and mode
    // "fast" are standard values, and halved = 4 reads as 8.
    s.u8 = 50;
    s.bounded = 42;
    s.u64 = 7;
    s.single = 0.25f;
    s.text = L"init";
    s.texts[0] = L"alpha";
    s.texts[1] = L"be";
    s.mode = L"fast";
    s.speed = 256;
    s.triple[0] = 1;
    s.locked = 9;
    s.shallow = 22;
    s.inner.u16 = 0x20;
    s.inner.ch = L'c';
    s.inner.halved = 4;
    s.inner.deep.first = 11;
    return s;
}

// The outcome of a call: its code and, when reports are observable, the
// code and message the error hook was given.
struct Outcome {
    // Compared by pointer against kPassedUp, so a case must use that constant itself, not an equal
    // text.
    TxResultCode code;
    const wchar_t* message;  // null: reported without a message
};

// An inner failure handed on unchanged, not reported again.
constexpr const wchar_t* kPassedUp = L"(passed up)";

void resetReport()
{
    g_reported = ReportedError{};
}

void expectOutcome(TxResultCode actual, const Outcome& expected, const std::string& what)
{
    EXPECT_EQ(actual, expected.code) << what;
    // A success code must leave no report. Negative codes get their report checked only when
    // reports reach the wrap.
    if (expected.code >= 0) {
        EXPECT_FALSE(g_reported.seen) << what;
        return;
    }
    if (!g_reportsObserved)
        return;
    // Tested before seen is required, because a passed-up failure expects no report at all.
    if (expected.message == kPassedUp) {
        EXPECT_FALSE(g_reported.seen) << what;
        return;
    }
    ASSERT_TRUE(g_reported.seen) << what;
    EXPECT_EQ(g_reported.code, expected.code) << what;
    // A null expected message means the report must carry no message; otherwise the texts must
    // match exactly.
    if (expected.message == nullptr)
        EXPECT_FALSE(g_reported.hasMessage) << what;
    else
        EXPECT_EQ(g_reported.message, expected.message) << what;
}

template <class T>
std::vector<std::byte> raw(const T& value)
{
    // Copying the bytes lets one case vector hold values of any type, and its size tells the
    // read-back how many bytes to compare.
    std::vector<std::byte> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// The exact texts the library reports; they are compared only when the wrap is linked.
constexpr const wchar_t* kNotFound = L"Parameter with the specified id not found";
constexpr const wchar_t* kIndexNotSupported = L"Parameter index not supported for the specified parameter";
constexpr const wchar_t* kUnknownCode = L"Unknown parameter code specified";
constexpr const wchar_t* kCodeNotSupported = L"Parameter code not supported for the specified parameter";
constexpr const wchar_t* kOutOfRange = L"Parameter index is out of range for the specified parameter";
constexpr const wchar_t* kCodeOrIndex = L"Parameter code or index is not zero";
constexpr const wchar_t* kStructSet = L"Setting value for struct parameter is not supported";
constexpr const wchar_t* kLess = L"Value pValue points to is less than minimal parameter value";
constexpr const wchar_t* kGreater = L"Value pValue points to is greater than maximal parameter value";
constexpr const wchar_t* kNotStandard = L"Value pValue points to is not in parameter standard values list";

constexpr Outcome kOk{TX_OK, nullptr};
constexpr Outcome kIdNotFound{TX_ERROR_INVALID_PARAMETER_ID, kNotFound};
constexpr Outcome kNullValue{TX_ERROR_NULL_ARGUMENT, L"pValue is NULL"};
constexpr Outcome kNullData{TX_ERROR_NULL_ARGUMENT, L"pRootParameterData is NULL"};

// Learns once whether reports reach the test.
class Parameters : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // One deliberate lookup of the unknown id 999 triggers a report if the wrap is linked,
        // setting g_reportsObserved before any test depends on it. Its result is discarded.
        int32_t value = 0;
        resetReport();
        TxParameterGet(key(999), &value, &kRoot, nullptr);
        if (!g_reportsObserved)
            std::fprintf(stderr, "note: not linked with --wrap=TxErrorSet; messages are not checked\n");
    }
    // gtest builds a new fixture for each test, so settings_ starts fresh every time.
    void SetUp() override { resetReport(); }
    Settings settings_ = freshSettings();
};

// ------------------------------------------------------------ set

struct SetCase {
    const char* what;
    int32_t id;
    std::vector<std::byte> value;  // the bytes pValue points to
    const void* text;              // used instead when not null (string values)
    Outcome expected;
};

const wchar_t* const kTextsOverMax[2] = {L"m", L"n"};
const wchar_t* const kTextsUnderMax[2] = {L"l", L"zzz"};
// '{' follows 'z', so only the last element exceeds the maximum.
const wchar_t kCharsOver[3] = {L'z', L'z', L'{'};
// 'a' already differs from the maximum's 'z' and is smaller, so the later 0x10FFFF is never
// compared.
const wchar_t kCharsUnder[3] = {L'a', static_cast<wchar_t>(0x10FFFF), L'\0'};
// NaN compares neither less nor greater than a bound, so it passes both checks.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each case traces one comparison rule. INT32_MIN is below the range and INT32_MAX above it, so
// extremes order correctly. For UInt64, 0x100000000 is accepted though its low word 0 is under the
// minimum's 1, because the high word decides first. Boolean -1 is below 0, so booleans compare
// signed, while a wchar_t of 0x80000000 is above 'z'. Int32 arrays compare by first unequal
// element: {0,-1,5} falls below {0,0,0} at its second element, while {1,-1,5} passes because its
// first element decides.
std::vector<SetCase> setCases()
{
    // Range failures are TX_ERROR_ARGUMENT_OUT_OF_RANGE, while a value missing from the standard
    // list is TX_ERROR_INVALID_ARGUMENT.
    const Outcome less{TX_ERROR_ARGUMENT_OUT_OF_RANGE, kLess};
    const Outcome greater{TX_ERROR_ARGUMENT_OUT_OF_RANGE, kGreater};
    const Outcome notStandard{TX_ERROR_INVALID_ARGUMENT, kNotStandard};
    return {
        {"byte below", kU8, raw(uint8_t{9}), nullptr, less},
        {"byte above", kU8, raw(uint8_t{201}), nullptr, greater},
        {"byte is unsigned", kU8, raw(uint8_t{150}), nullptr, kOk},
        {"sbyte below", kS8, raw(int8_t{-6}), nullptr, less},
        {"sbyte above", kS8, raw(int8_t{6}), nullptr, greater},
        {"sbyte at min", kS8, raw(int8_t{-5}), nullptr, kOk},
        {"int32 101", kBounded, raw(int32_t{101}), nullptr, greater},
        {"int32 most negative", kBounded, raw(std::numeric_limits<int32_t>::min()), nullptr, less},
        {"int32 largest", kBounded, raw(std::numeric_limits<int32_t>::max()), nullptr, greater},
        {"int32 at max", kBounded, raw(int32_t{100}), nullptr, kOk},
        {"int32 at min", kBounded, raw(int32_t{0}), nullptr, kOk},
        {"uint32 is unsigned", kU32, raw(uint32_t{0x80000000u}), nullptr, kOk},
        {"uint32 above", kU32, raw(uint32_t{0xF0000001u}), nullptr, greater},
        {"uint64 below", kU64, raw(uint64_t{0}), nullptr, less},
        {"uint64 high word decides", kU64, raw(uint64_t{0x100000000ull}), nullptr, kOk},
        {"uint64 is unsigned", kU64, raw(uint64_t{0x8000000000000000ull}), nullptr, kOk},
        {"uint64 above in low word", kU64, raw(uint64_t{0xFFFF000000000001ull}), nullptr, greater},
        {"int64 below", kI64, raw(-(int64_t{1} << 40) - 1), nullptr, less},
        {"int64 above", kI64, raw((int64_t{1} << 40) + 1), nullptr, greater},
        {"int64 low word is unsigned", kI64, raw(int64_t{0xFFFFFFFFll}), nullptr, kOk},
        {"boolean is signed", kFlag, raw(int32_t{-1}), nullptr, less},
        {"boolean true", kFlag, raw(int32_t{1}), nullptr, kOk},
        {"single above", kSingle, raw(2.0f), nullptr, greater},
        {"single NaN equals the bounds", kSingle, raw(kNaNf), nullptr, kOk},
        {"double below", kDouble, raw(-0.1), nullptr, less},
        {"double NaN equals the bounds", kDouble, raw(kNaN), nullptr, kOk},
        {"int16 below", kI16, raw(int16_t{-301}), nullptr, less},
        {"int16 in range", kI16, raw(int16_t{-300}), nullptr, kOk},
        {"uint16 is unsigned", kU16, raw(uint16_t{0x8000}), nullptr, kOk},
        {"uint16 above", kU16, raw(uint16_t{0xF001}), nullptr, greater},
        {"char below", kChar, raw(L'A'), nullptr, less},
        {"char compares unsigned", kChar, raw(static_cast<wchar_t>(0x80000000u)), nullptr, greater},
        {"char in range", kChar, raw(L'q'), nullptr, kOk},
        {"char array, last element decides", kChars, raw(kCharsOver), nullptr, greater},
        {"char array, first element decides", kChars, raw(kCharsUnder), nullptr, kOk},
        {"int32 array, first unequal decides", kTriple, raw(std::array<int32_t, 3>{0, -1, 5}), nullptr, less},
        {"int32 array above", kTriple, raw(std::array<int32_t, 3>{9, 9, 10}), nullptr, greater},
        {"int32 array in range", kTriple, raw(std::array<int32_t, 3>{1, -1, 5}), nullptr, kOk},
        {"string below", kText, {}, L"a", less},
        {"string above", kText, {}, L"z", greater},
        {"string in range", kText, {}, L"m", kOk},
        {"string array above", kTexts, {}, kTextsOverMax, greater},
        {"string array in range", kTexts, {}, kTextsUnderMax, kOk},
        {"standard value", kSpeed, raw(int32_t{0}), nullptr, kOk},
        {"not a standard value", kSpeed, raw(int32_t{5}), nullptr, notStandard},
        {"standard text", kMode, {}, L"slow", kOk},
        {"not a standard text", kMode, {}, L"medium", notStandard},
        {"set procedure", kDoubled, raw(int32_t{10}), nullptr, kOk},
        {"set procedure fails", kDoubled, raw(int32_t{7}), nullptr, {TX_ERROR_INVALID_OPERATION, kPassedUp}},
        {"read-only", kLocked, raw(int32_t{1}), nullptr, {TX_ERROR_PARAMETER_READ_ONLY, nullptr}},
        {"structure", kInner, raw(int32_t{1}), nullptr, {TX_ERROR_INVALID_PARAMETER_ID, kStructSet}},
        {"root structure", 0, raw(int32_t{1}), nullptr, {TX_ERROR_INVALID_PARAMETER_ID, kStructSet}},
        {"unknown id", 4242, raw(int32_t{1}), nullptr, kIdNotFound},
        {"type without size", kUnknownType, raw(int32_t{1}), nullptr,
         {TX_ERROR_NOT_IMPLEMENTED, L"Copying value is not implemented for the specified parameter type"}},
        {"type without comparison", kUnknownTypeBounded, raw(int32_t{1}), nullptr,
         {TX_ERROR_NOT_IMPLEMENTED,
          L"Parameter value comparision is not implemented for the specified parameter type"}},
        {"type without standard check", kUnknownTypeStandard, raw(int32_t{1}), nullptr,
         {TX_ERROR_NOT_IMPLEMENTED, L"Check for parameter value availability in standard values is not "
                                    L"implemented for the specified parameter type"}},
    };
}

TEST_F(Parameters, SetChecksThenStores)
{
    for (const SetCase& c : setCases()) {
        Settings s = freshSettings();
        const Settings before = s;
        // String cases pass the text, or the array of text pointers, itself; other cases pass the
        // bytes of their value.
        const void* pValue = c.text != nullptr ? c.text : c.value.data();
        resetReport();
        expectOutcome(TxParameterSet(key(c.id), pValue, &kRoot, &s), c.expected, c.what);

        // A refused value changes nothing; strings are never kept by the
        // record itself, so they change nothing either.
        if (c.expected.code < 0 || c.text != nullptr) {
            EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << c.what;
            continue;
        }
        // An accepted value reads back as written (the procedure pair
        // stores it halved and reads it doubled).
        std::vector<std::byte> back(c.value.size());
        EXPECT_GE(TxParameterGet(key(c.id), back.data(), &kRoot, &s), 0) << c.what;
        EXPECT_EQ(std::memcmp(back.data(), c.value.data(), back.size()), 0) << c.what;
    }
}

TEST_F(Parameters, SetStoresAtTheNestedOffsetOnly)
{
    const wchar_t chars[3] = {L'x', L'y', static_cast<wchar_t>(0x1F600)};
    // The expected record differs from a fresh one only in inner.chars, so the set must write
    // exactly three wchar_t elements at Inner's offset plus the field's, and nothing else.
    ASSERT_EQ(TxParameterSet(key(kChars), chars, &kRoot, &settings_), TX_OK);
    Settings expected = freshSettings();
    std::memcpy(expected.inner.chars, chars, sizeof chars);  // whole wchar_t elements
    EXPECT_EQ(std::memcmp(&settings_, &expected, sizeof settings_), 0);

    const int32_t twelve = 12;
    ASSERT_EQ(TxParameterSet(key(kDoubled), &twelve, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(settings_.inner.halved, 6);  // the procedure got the nested record
}

struct SetOrderCase {
    const char* what;
    uint32_t key;
    bool nullValue;
    bool nullData;
    Outcome expected;
};

TEST_F(Parameters, SetCheckOrder)
{
    // Traced in order, a set first refuses a null value, then a nonzero index or code before the
    // id is even looked up, then an unknown id, then a read-only parameter, then a null record.
    // Only after that does it check bounds or call a set procedure. A static parameter never needs
    // the record.
    const SetOrderCase cases[] = {
        {"null value before a bad key", key(4242, 1, txpcName), true, false, kNullValue},
        {"index before the id is looked up", key(4242, 1), false, false,
         {TX_ERROR_INVALID_PARAMETER_ID, kCodeOrIndex}},
        {"code before the id is looked up", key(kBounded, 0, txpcType), false, false,
         {TX_ERROR_INVALID_PARAMETER_ID, kCodeOrIndex}},
        {"read-only before the missing record", key(kLocked), false, true,
         {TX_ERROR_PARAMETER_READ_ONLY, nullptr}},
        {"missing record before the bounds", key(kBounded), false, true, kNullData},
        {"missing record before a set procedure", key(kDoubled), false, true, kNullData},
        {"a static value needs no record", key(kStatic), false, true, kOk},
    };
    const int32_t value = 64;
    for (const SetOrderCase& c : cases) {
        resetReport();
        expectOutcome(TxParameterSet(c.key, c.nullValue ? nullptr : &value, &kRoot, c.nullData ? nullptr : &settings_),
                      c.expected, c.what);
    }
    // The static set stored 64 in g_static; restoring 17 keeps the other checks' expectations
    // true.
    EXPECT_EQ(g_static, 64);
    g_static = 17;
}

// ------------------------------------------------------------ get

struct PropertyCase {
    const char* what;
    uint32_t key;
    TxResultCode result;
    int32_t written;
};

TEST_F(Parameters, GetReadsProperties)
{
    // Each property is written as an int32. Most calls return TX_OK, but the standard-value count
    // also returns the count, 2, and a standard value returns the procedure's own result: 4 and 3,
    // the lengths of "High" and "Low". DeepFirst reads 11 through two nested offsets, and Doubled
    // reads 8 with its procedure's result, 5.
    const PropertyCase cases[] = {
        {"type", key(kChars, 0, txpcType), TX_OK, txptChar | txptArray},
        {"structure type", key(kInner, 0, txpcType), TX_OK, txptStruct},
        {"root type", key(0, 0, txpcType), TX_OK, txptStruct},
        {"static", key(kStatic, 0, txpcIsStatic), TX_OK, 1},
        {"not static", key(kBounded, 0, txpcIsStatic), TX_OK, 0},
        {"read-only", key(kLocked, 0, txpcIsReadOnly), TX_OK, 1},
        {"array length", key(kTriple, 0, txpcArrayLength), TX_OK, 3},
        {"has minimum", key(kBounded, 0, txpcHasMinValue), TX_OK, 1},
        {"has no minimum", key(kU32, 0, txpcHasMinValue), TX_OK, 0},
        {"has maximum", key(kU32, 0, txpcHasMaxValue), TX_OK, 1},
        {"minimum", key(kBounded, 0, txpcMinValue), TX_OK, 0},
        {"maximum", key(kBounded, 0, txpcMaxValue), TX_OK, 100},
        {"has standard values", key(kSpeed, 0, txpcHasStdValues), TX_OK, 1},
        {"has no standard values", key(kBounded, 0, txpcHasStdValues), TX_OK, 0},
        {"standard-value count, also returned", key(kSpeed, 0, txpcStdValueCount), 2, 2},
        {"standard value 0", key(kSpeed, 0, txpcStdValue), 4, 256},  // the procedure's result comes back
        {"standard value 1", key(kSpeed, 1, txpcStdValue), 3, 0},
        {"child count", key(kInner, 0, txpcChildCount), TX_OK, 7},
        {"value", key(kBounded), TX_OK, 42},
        {"nested value", key(kDeepFirstId), TX_OK, 11},
        {"get procedure result", key(kDoubled), kDoubledGetResult, 8},
        {"static value", key(kStatic), TX_OK, 17},
    };
    for (const PropertyCase& c : cases) {
        // A value no case expects, so any write shows.
        int32_t written = -12345;
        resetReport();
        expectOutcome(TxParameterGet(c.key, &written, &kRoot, &settings_), {c.result, nullptr}, c.what);
        EXPECT_EQ(written, c.written) << c.what;
    }
}

struct GetErrorCase {
    const char* what;
    uint32_t key;
    Outcome expected;
};

TEST_F(Parameters, GetRefusesWhatDoesNotApply)
{
    // A get looks up the id first, so an unknown id wins over a bad code. It then refuses a
    // nonzero index with a code that takes none, then an unknown code, then a code that does not
    // apply to this descriptor, then an index past the count. A set, by contrast, refuses a
    // nonzero index or code before the lookup.
    const Outcome notSupported{TX_ERROR_INVALID_PARAMETER_ID, kCodeNotSupported};
    const GetErrorCase cases[] = {
        {"unknown id", key(4242), kIdNotFound},
        {"unknown id before a bad code", key(4242, 3, 77), kIdNotFound},
        {"index with the value code", key(kBounded, 1), {TX_ERROR_INVALID_PARAMETER_ID, kIndexNotSupported}},
        {"index before an unknown code", key(kBounded, 1, 5), {TX_ERROR_INVALID_PARAMETER_ID, kIndexNotSupported}},
        {"unknown code", key(kBounded, 0, 5), {TX_ERROR_INVALID_PARAMETER_ID, kUnknownCode}},
        {"unknown code 255", key(kBounded, 0, 255), {TX_ERROR_INVALID_PARAMETER_ID, kUnknownCode}},
        {"value of a structure", key(kInner), notSupported},
        {"read-only flag of a structure", key(kInner, 0, txpcIsReadOnly), notSupported},
        {"name of the root", key(0, 0, txpcName), notSupported},
        {"array length of a single value", key(kBounded, 0, txpcArrayLength), notSupported},
        {"minimum that is not there", key(kU32, 0, txpcMinValue), notSupported},
        {"standard values of an array", key(kTriple, 0, txpcHasStdValues), notSupported},
        {"standard-value count without procedure", key(kBounded, 0, txpcStdValueCount), notSupported},
        {"standard value without procedure", key(kBounded, 1, txpcStdValue), notSupported},
        {"child count of a leaf", key(kBounded, 0, txpcChildCount), notSupported},
        {"child id of a leaf", key(kBounded, 0, txpcChildId), notSupported},
        {"standard value past the count", key(kSpeed, 2, txpcStdValue), {TX_ERROR_INVALID_PARAMETER_ID, kOutOfRange}},
        {"standard name past the count", key(kSpeed, 255, txpcStdValueName),
         {TX_ERROR_INVALID_PARAMETER_ID, kOutOfRange}},
        {"child past the count", key(kInner, 7, txpcChildId), {TX_ERROR_INVALID_PARAMETER_ID, kOutOfRange}},
    };
    for (const GetErrorCase& c : cases) {
        int32_t written = -12345;
        resetReport();
        expectOutcome(TxParameterGet(c.key, &written, &kRoot, &settings_), c.expected, c.what);
        // A refused get writes nothing.
        EXPECT_EQ(written, -12345) << c.what;
    }
}

struct NullCase {
    const char* what;
    uint32_t key;
    bool nullValue;
    bool nullData;
    Outcome expected;
};

TEST_F(Parameters, GetNullArguments)
{
    // A null pValue is refused for fixed-size values and types. For a string, a name or a standard
    // text the get instead returns the text's length: 4 for "init", 9 for "DeepFirst". Properties
    // need no record, and an out-of-range index is found before the null pointer.
    const NullCase cases[] = {
        {"int32 value", key(kBounded), true, false, kNullValue},
        {"string array value", key(kTexts), true, false, kNullValue},
        {"type", key(kBounded, 0, txpcType), true, false, kNullValue},
        {"null value before the missing record", key(kBounded), true, true, kNullValue},
        {"value without record", key(kBounded), false, true, kNullData},
        {"procedure value without record", key(kDoubled), false, true, kNullData},
        {"property without record", key(kBounded, 0, txpcMaxValue), false, true, kOk},
        {"string measured", key(kText), true, false, {4, nullptr}},  // "init"
        {"minimum string measured", key(kText, 0, txpcMinValue), true, false, {1, nullptr}},
        {"name measured", key(kDeepFirstId, 0, txpcName), true, false, {9, nullptr}},  // "DeepFirst"
        {"standard name measured", key(kSpeed, 1, txpcStdValueName), true, false, {3, nullptr}},  // "Low"
        {"standard text measured", key(kMode, 1, txpcStdValue), true, false, {4, nullptr}},      // "slow"
        {"range before the null check", key(kSpeed, 9, txpcStdValue), true, false,
         {TX_ERROR_INVALID_PARAMETER_ID, kOutOfRange}},
    };
    for (const NullCase& c : cases) {
        int32_t value = 0;
        resetReport();
        expectOutcome(TxParameterGet(c.key, c.nullValue ? nullptr : &value, &kRoot, c.nullData ? nullptr : &settings_),
                      c.expected, c.what);
    }
    int32_t value = 0;
    // Static values come from StaticValue, so no record is needed.
    EXPECT_EQ(TxParameterGet(key(kStatic), &value, &kRoot, nullptr), TX_OK);  // static: no record needed
    EXPECT_EQ(value, 17);
}

struct TextCase {
    const char* what;
    uint32_t key;
    std::wstring expected;
};

TEST_F(Parameters, GetCopiesTexts)
{
    const TextCase cases[] = {
        {"name", key(kBounded, 0, txpcName), L"Bounded"},
        {"structure name", key(kInner, 0, txpcName), L"Inner"},
        {"string value", key(kText), L"init"},
        {"string minimum", key(kText, 0, txpcMinValue), L"b"},
        {"string maximum", key(kText, 0, txpcMaxValue), L"y"},
        {"standard-value name", key(kSpeed, 0, txpcStdValueName), L"High"},
        {"standard text", key(kMode, 0, txpcStdValue), L"fast"},
        {"standard text name", key(kMode, 1, txpcStdValueName), L"Slow mode"},
    };
    for (const TextCase& c : cases) {
        // Sixteen '#' units. After the copy, the first terminator ends the text, and the unit one
        // past it must still be '#'.
        std::wstring buffer(16, L'#');
        EXPECT_GE(TxParameterGet(c.key, buffer.data(), &kRoot, &settings_), 0) << c.what;
        EXPECT_EQ(std::wstring(buffer.c_str()), c.expected) << c.what;
        EXPECT_EQ(buffer[c.expected.size() + 1], L'#') << c.what;  // nothing past the terminator
    }
}

TEST_F(Parameters, StringArrayFillsBuffersOrReportsLengths)
{
    // Each element needs its own buffer. A null slot gets the text's length stored in the pointer
    // itself, 5 for "alpha", while a non-null slot receives a copy.
    wchar_t second[8] = {};
    wchar_t* slots[2] = {nullptr, second};
    ASSERT_EQ(TxParameterGet(key(kTexts), slots, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(slots[0]), 5u);  // "alpha"
    EXPECT_EQ(std::wstring(second), L"be");

    // A bound is copied the same way.
    wchar_t m0[4] = {}, m1[4] = {};
    wchar_t* maxSlots[2] = {m0, m1};
    ASSERT_EQ(TxParameterGet(key(kTexts, 0, txpcMaxValue), maxSlots, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(std::wstring(m0) + m1, L"mm");
}

TEST_F(Parameters, CharacterIsOneWideUnit)
{
    wchar_t chars[4] = {L'#', L'#', L'#', L'#'};
    // inner.chars is all zero in a fresh record, so this writes three zero units and leaves
    // chars[3] alone.
    ASSERT_EQ(TxParameterGet(key(kChars), chars, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(chars[3], L'#');
    // A single character writes only chars[0].
    ASSERT_EQ(TxParameterGet(key(kChar), chars, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(chars[0], L'c');
    EXPECT_EQ(chars[1], L'\0');  // from the array read before, untouched
    EXPECT_EQ(chars[3], L'#');

    const wchar_t astral = static_cast<wchar_t>(0x1F600);  // one unit here, not a pair
    const wchar_t bounds[2] = {L'a', astral};
    // A root leaf at offset 0, so &stored is its whole record. The value set equals the maximum
    // bound, which is in range.
    const TxParameterDescriptor wide = Param(1, txptChar).range(&bounds[0], &bounds[1]);
    wchar_t stored = L'b';
    EXPECT_EQ(TxParameterSet(key(1), &astral, &wide, &stored), TX_OK);
    EXPECT_EQ(stored, astral);
}

// ------------------------------------------------------------ search

TEST_F(Parameters, FirstMatchDepthFirstOnLow16Bits)
{
    // DeepFirst is id 0x10005 and ShallowSecond is 0x20005. A lookup by 5 walks Inner, then Deep,
    // then DeepFirst before it reaches ShallowSecond at the end of the root's children.
    int32_t value = 0;
    wchar_t name[16] = {};
    // The deep descriptor precedes the shallower one in depth-first order.
    ASSERT_EQ(TxParameterGet(key(kShared, 0, txpcName), name, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(std::wstring(name), L"DeepFirst");
    ASSERT_EQ(TxParameterGet(key(kShallowSecondId & 0xFFFF), &value, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(value, 11);  // inner.deep.first, not shallow
    // Only the low 16 bits of a descriptor's id count: both spellings find it.
    value = 33;
    ASSERT_EQ(TxParameterSet(key(kDeepFirstId), &value, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(settings_.inner.deep.first, 33);
    EXPECT_EQ(settings_.shallow, 22);
    // A descriptor is looked at before its children.
    ASSERT_EQ(TxParameterGet(key(kShadowOfDeepId, 0, txpcType), &value, &kRoot, &settings_), TX_OK);
    EXPECT_EQ(value, txptStruct);
}

// An engine-like table: a root of id 0 with six children.
const TxParameterDescriptor kSixChildren[] = {
    Param(50200, txptBoolean, L"UseTracking", 12),
    Param(50100, txptBoolean, L"EnhanceMask", 16),
    Param(50000, txptBoolean, L"AdaptingSep", 20),
    Param(50201, txptInt32, L"qvRecSpeed", 4),
    Param(50101, txptInt32, L"qvLrnMode", 0),
    Param(50202, txptInt32, L"qvRecTransformType", 8),
};
// Offsets 0 to 20 place the six int32 values in a record of six, so qvRecSpeed at offset 4 is
// record[1].
const TxParameterDescriptor kSixRoot = Param(0, txptStruct).children(kSixChildren);

TEST_F(Parameters, RootWithSixChildren)
{
    int32_t record[6] = {};
    int32_t count = 0;
    ASSERT_EQ(TxParameterGet(key(0, 0, txpcChildCount), &count, &kSixRoot, record), TX_OK);
    EXPECT_EQ(count, 6);

    // Children are reported in table order, not sorted by id; every id fits in 16 bits.
    const uint16_t ids[] = {50200, 50100, 50000, 50201, 50101, 50202};
    for (uint32_t i = 0; i < std::size(ids); ++i) {
        uint32_t written = 0xAAAAAAAAu;
        ASSERT_EQ(TxParameterGet(key(0, i, txpcChildId), &written, &kSixRoot, record), TX_OK);
        // Assumes the 16 bits land in the low half of written, as on a little-endian target.
        EXPECT_EQ(written, 0xAAAA0000u | ids[i]) << i;  // 16 bits written, no more
    }

    // The index limit is the child count, 6, and the root has neither a name nor a value.
    const GetErrorCase cases[] = {
        {"child 6", key(0, 6, txpcChildId), {TX_ERROR_INVALID_PARAMETER_ID, kOutOfRange}},
        {"root name", key(0, 0, txpcName), {TX_ERROR_INVALID_PARAMETER_ID, kCodeNotSupported}},
        {"root value", key(0), {TX_ERROR_INVALID_PARAMETER_ID, kCodeNotSupported}},
        {"index with child count", key(0, 1, txpcChildCount), {TX_ERROR_INVALID_PARAMETER_ID, kIndexNotSupported}},
    };
    for (const GetErrorCase& c : cases) {
        int32_t written = -1;
        resetReport();
        expectOutcome(TxParameterGet(c.key, &written, &kSixRoot, record), c.expected, c.what);
    }
    const int32_t speed = 256;
    ASSERT_EQ(TxParameterSet(key(50201), &speed, &kSixRoot, record), TX_OK);
    EXPECT_EQ(record[1], 256);
}

TEST_F(Parameters, RootLeafLivesInTheRecord)
{
    // A table that is one value: the record holds it at the root's offset.
    const TxParameterDescriptor single = Param(7, txptInt32, L"Only", 4);
    // Only record[1], four bytes in, may change.
    int32_t record[2] = {1, 2};
    const int32_t value = 99;
    ASSERT_EQ(TxParameterSet(key(7), &value, &single, record), TX_OK);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[1], 99);
    int32_t read = 0;
    ASSERT_EQ(TxParameterGet(key(7), &read, &single, record), TX_OK);
    EXPECT_EQ(read, 99);
    resetReport();
    expectOutcome(TxParameterGet(key(7), &read, &single, nullptr), kNullData, "no record");
    resetReport();
    // Without a table no descriptor exists, so the id is reported as not found.
    expectOutcome(TxParameterGet(key(7), &read, nullptr, record), kIdNotFound, "no table");
}

// Faulty tables give codes, never a crash.
TEST_F(Parameters, FaultyTablesGiveCodes)
{
    // Each table is broken in one way: a static parameter with no address, a child count with no
    // child array, or a leaf with no name.
    const TxParameterDescriptor noStaticAddress = Param(1, txptInt32, L"Lost").staticAt(nullptr);
    TxParameterDescriptor noChildren = Param(0, txptStruct);
    noChildren.ChildCount = 3;  // but no array of them
    const TxParameterDescriptor noName = Param(2, txptInt32);
    const Outcome nullReference{TX_ERROR_NULL_REFERENCE, L"StaticValue is NULL"};

    struct FaultCase {
        const char* what;
        const TxParameterDescriptor* table;
        uint32_t key;
        bool set;
        Outcome expected;
    };
    // A missing static address gives TX_ERROR_NULL_REFERENCE for both get and set. The child count
    // is read as given without touching the absent array, while indexing into that array or
    // searching below it acts as if there were no children. A missing name fails inside the string
    // copy, whose own message is reported.
    const FaultCase cases[] = {
        {"get of a static value without address", &noStaticAddress, key(1), false, nullReference},
        {"set of a static value without address", &noStaticAddress, key(1), true, nullReference},
        {"children counted but absent", &noChildren, key(0, 0, txpcChildCount), false, kOk},
        {"child of an absent array", &noChildren, key(0, 0, txpcChildId), false,
         {TX_ERROR_INVALID_PARAMETER_ID, kOutOfRange}},
        {"id below an absent array", &noChildren, key(9), false, kIdNotFound},
        {"name that is not there", &noName, key(2, 0, txpcName), false,
         {TX_ERROR_NULL_ARGUMENT, L"srcString is NULL"}},
    };
    for (const FaultCase& c : cases) {
        int32_t value = 0;
        resetReport();
        const TxResultCode result = c.set ? TxParameterSet(c.key, &value, c.table, &settings_)
                                          : TxParameterGet(c.key, &value, c.table, &settings_);
        expectOutcome(result, c.expected, c.what);
    }
}

}  // namespace
