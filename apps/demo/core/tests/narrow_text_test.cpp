// The narrow-text entry points: conversions, the narrow parameter setter
// over a table of every text type, and the camera's narrow entries over a
// synthetic camera.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "TxNarrowText.h"
#include "TxTestHooks.hpp"
#include "camera/camera_manager.h"
#include "narrow_conversion.h"
#include "test_support.h"

namespace {

// A settings record with one parameter of each text type.
struct Settings {
    wchar_t letter = 0;
    wchar_t letters[4] = {L'?', L'?', L'?', L'?'};
    int32_t number = 0;
};

std::wstring g_name;
std::vector<std::wstring> g_names;
int g_setCalls = 0;

TxResultCode setName(void*, const void* value)
{
    ++g_setCalls;
    g_name = static_cast<const wchar_t*>(value);
    return 0;
}

TxResultCode setNames(void*, const void* value)
{
    ++g_setCalls;
    auto* names = static_cast<const wchar_t* const*>(value);
    g_names.assign(names, names + 3);
    return 0;
}

enum : uint32_t { kLetter = 1, kLetters = 2, kName = 3, kNames = 4, kNumber = 5 };

const TxParameterDescriptor kChildren[] = {
    {kLetter, txptChar, 0, 0, L"Letter", int32_t(offsetof(Settings, letter)), nullptr, 0, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, nullptr},
    {kLetters, txptChar | txptArray, 0, 0, L"Letters", int32_t(offsetof(Settings, letters)), nullptr, 4, nullptr,
     nullptr, nullptr, nullptr, nullptr, 0, nullptr},
    {kName, txptString, 0, 0, L"Name", 0, nullptr, 0, nullptr, nullptr, nullptr, &setName, nullptr, 0, nullptr},
    {kNames, txptString | txptArray, 0, 0, L"Names", 0, nullptr, 3, nullptr, nullptr, nullptr, &setNames, nullptr, 0,
     nullptr},
    {kNumber, txptInt32, 0, 0, L"Number", int32_t(offsetof(Settings, number)), nullptr, 0, nullptr, nullptr, nullptr,
     nullptr, nullptr, 0, nullptr},
};
const TxParameterDescriptor kRoot = {0, txptStruct, 0, 0, L"", 0, nullptr, 0, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, 5, kChildren};

TEST(NarrowText, Conversions)
{
    wchar_t wide[4] = {L'x', L'x', L'x', L'x'};
    // Two bytes of UTF-8, one character and the terminator.
    EXPECT_EQ(TxStringUtf8ToW("\xC3\xA9", wide, -1), 1);
    EXPECT_EQ(wide[0], L'\u00E9');
    EXPECT_EQ(wide[1], L'\0');
    EXPECT_EQ(TxStringUtf8ToW("\xC3\xA9", nullptr, -1), 1);
    EXPECT_EQ(TxStringUtf8ToW("\xC3\xA9", nullptr, 2), 1);
    EXPECT_EQ(TxStringUtf8ToW("", wide, 0), 0);
    EXPECT_EQ(TxStringUtf8ToW(nullptr, wide, 3), TX_ERROR_NULL_ARGUMENT);

    // One character from exactly the given bytes; a zero length writes nothing.
    wchar_t letter = L'x';
    EXPECT_EQ(TxCharUtf8ToW("\xC3\xA9", 0, &letter), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(letter, L'x');
    EXPECT_EQ(TxCharUtf8ToW("\xC3\xA9", 2, &letter), 1);
    EXPECT_EQ(letter, L'\u00E9');
    EXPECT_EQ(TxCharUtf8ToW("a", 1, &letter), 1);
    EXPECT_EQ(letter, L'a');
    EXPECT_EQ(TxCharUtf8ToW("ab", 2, &letter), TX_ERROR_WIN32);  // two characters
    EXPECT_EQ(TxCharUtf8ToW(nullptr, 1, &letter), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxCharUtf8ToW("a", 1, nullptr), TX_ERROR_NULL_ARGUMENT);

    // A null buffer measures the narrow form in bytes.
    EXPECT_EQ(TxStringWToA(L"caf\u00E9", nullptr), 5);
    char narrow[8] = {};
    EXPECT_EQ(TxStringWToA(L"caf\u00E9", narrow), 5);
    EXPECT_STREQ(narrow, "caf\xC3\xA9");
    EXPECT_EQ(TxStringWToA(nullptr, narrow), TX_ERROR_NULL_ARGUMENT);

    uint32_t length = 0;
    EXPECT_EQ(TxStringGetLengthA("caf\xC3\xA9", &length), 0);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(TxStringGetLengthA(nullptr, &length), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(TxStringGetLengthA("", nullptr), TX_ERROR_NULL_ARGUMENT);
}

TEST(NarrowText, ConversionCoreChecksItsLengths)
{
    wchar_t wide[2] = {};
    struct Case {
        int wLength, aLength;
        const char* a;
        wchar_t* w;
        TxResultCode expected;
    } cases[] = {
        {0, 3, nullptr, nullptr, TX_ERROR_NULL_ARGUMENT},
        {2, 1, "a", nullptr, TX_ERROR_NULL_ARGUMENT},
        {0, 0, nullptr, nullptr, 0},
        {0, 1 << 30, "a", nullptr, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {1 << 30, 1, "a", wide, TX_ERROR_ARGUMENT_OUT_OF_RANGE},
        {1, 3, "abc", wide, TX_ERROR_WIN32},  // the buffer is too small
        {2, 2, "ab", wide, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TxCharsAToW(1, c.wLength, c.aLength, c.a, c.w), c.expected) << c.wLength << " " << c.aLength;
}

TEST(NarrowText, ParameterSetterConvertsEachTextType)
{
    Settings settings;
    g_setCalls = 0;
    // A UTF-8 character of two bytes becomes one wide character.
    EXPECT_EQ(TxParameterSetA(kLetter, "\xC3\xA9", &kRoot, &settings), 0);
    EXPECT_EQ(settings.letter, L'\u00E9');

    // Exactly the array's bytes are read (no terminator here); the wide
    // characters a multi-byte text leaves over are 0, not left as they were.
    const char letters[4] = {'h', '\xC3', '\xA9', 'x'};
    EXPECT_EQ(TxParameterSetA(kLetters, letters, &kRoot, &settings), 0);
    EXPECT_EQ(std::wstring(settings.letters, 4), std::wstring(L"h\u00E9x\0", 4));

    EXPECT_EQ(TxParameterSetA(kName, "Gr\xC3\xBC\xC3\x9F" "e", &kRoot, &settings), 0);
    EXPECT_EQ(g_name, L"Gr\u00FC\u00DFe");

    const char* names[3] = {"a", "\xC3\xA9", ""};
    EXPECT_EQ(TxParameterSetA(kNames, names, &kRoot, &settings), 0);
    EXPECT_EQ(g_names, (std::vector<std::wstring>{L"a", L"\u00E9", L""}));

    const int32_t number = 42;
    EXPECT_EQ(TxParameterSetA(kNumber, &number, &kRoot, &settings), 0);
    EXPECT_EQ(settings.number, 42);
    EXPECT_EQ(g_setCalls, 2);
}

TEST(NarrowText, ParameterSetterPassesOtherKeysUnchanged)
{
    Settings settings;
    struct Case {
        const char* name;
        uint32_t key;
        const void* value;
    } cases[] = {
        {"index byte 1", TX_PARAMETER_KEY(kLetter, 1, 0), "a"},
        {"code byte set", TX_PARAMETER_KEY(kName, 0, txpcName), "a"},
        {"unknown id", 77, "a"},
        {"null value", kName, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TxResultCode expected = TxParameterSet(c.key, c.value, &kRoot, &settings);
        EXPECT_LT(expected, 0);
        EXPECT_EQ(TxParameterSetA(c.key, c.value, &kRoot, &settings), expected);
        EXPECT_EQ(settings.letter, L'\0');
    }
}

TEST(NarrowText, AFailedStringArrayElementFreesTheConvertedOnes)
{
    // The leak checker of the sanitizer build sees an element left behind.
    Settings settings;
    g_setCalls = 0;
    const char* names[3] = {"one", "two", "three"};
    for (int64_t failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE(failing);
        tx::testing::FailAllocationAfter(failing);  // the array, then one per element
        EXPECT_EQ(TxParameterSetA(kNames, names, &kRoot, &settings), TX_ERROR_OUT_OF_MEMORY);
        tx::testing::FailAllocationAfter(-1);
    }
    EXPECT_EQ(g_setCalls, 0);
}

TEST(NarrowText, CameraParameterAndName)
{
    SyntheticManager manager("Cam \xC3\xA9|rgb24:320x240@30");
    ASSERT_TRUE(manager.ok());
    CsmCamera camera = manager.camera();
    ASSERT_NE(camera, nullptr);

    const int on = 1, off = 0;
    // Not capturing: the id reaches the table, which refuses one it lacks.
    EXPECT_EQ(CsmCameraSetParameter(camera, 12345, &on), TX_ERROR_INVALID_PARAMETER_ID);
    EXPECT_EQ(CsmCameraSetParameter(camera, CSM_PARAMETER_MIRROR_HORIZONTAL, &on), 0);
    EXPECT_EQ(camera->MirrorHorizontal, 1);
    EXPECT_EQ(CsmCameraSetParameter(nullptr, CSM_PARAMETER_MIRROR_HORIZONTAL, &on), TX_ERROR_NULL_ARGUMENT);

    ASSERT_EQ(CsmCameraStartCapturing(camera), 0);
    EXPECT_EQ(CsmCameraSetParameter(camera, 12345, &on), TX_ERROR_INVALID_OPERATION);
    EXPECT_EQ(CsmCameraSetParameter(camera, CSM_PARAMETER_MIRROR_VERTICAL, &on), 0);
    EXPECT_EQ(camera->MirrorVertical, 1);
    // During capture the automatic settings reach the device.
    int32_t automatic = -1;
    EXPECT_EQ(CsmCameraSetParameter(camera, CSM_PARAMETER_AUTOMATIC_SETTINGS, &off), 0);
    EXPECT_EQ(csm::GetAutomaticSettings(camera, &automatic), 0);
    EXPECT_EQ(automatic, 0);
    EXPECT_EQ(CsmCameraSetParameter(camera, CSM_PARAMETER_AUTOMATIC_SETTINGS, &on), 0);
    EXPECT_EQ(csm::GetAutomaticSettings(camera, &automatic), 0);
    EXPECT_EQ(automatic, 1);
    EXPECT_EQ(CsmCameraStopCapturing(camera), 0);

    // The narrow name counts bytes, measured and copied alike.
    const int length = CsmCameraGetName(camera, static_cast<char*>(nullptr));
    EXPECT_EQ(length, 10);  // "[0] Cam " and two bytes
    std::string name(size_t(length) + 1, 'x');
    EXPECT_EQ(CsmCameraGetName(camera, name.data()), length);
    EXPECT_STREQ(name.c_str(), "[0] Cam \xC3\xA9");
    EXPECT_EQ(CsmCameraGetName(nullptr, name.data()), TX_ERROR_NULL_ARGUMENT);
}

}  // namespace
