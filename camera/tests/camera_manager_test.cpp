// The camera manager's flat interface: module information, initialisation
// counting, the camera list and its argument checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CsmCameraManager.h"
#include "camera/camera_manager.h"
#include "v4l2/scripted_device.h"

// Declared so the last test can register the real grabber factory again after it swaps in
// factories that fail.
IBCommonObj* CreateVideoGrabber2();  // the registered grabber class

// Linked with --wrap=TxErrorSet: every report reaches this function.
namespace {
// Holds the code and message of the latest TxErrorSet report. It is overwritten on each report and
// never cleared, so a check on the message only means something right after the call that should
// report.
struct Reported {
    TxResultCode code = 0;
    std::wstring message;
} g_reported;
}  // namespace

// The four trailing ints are ignored. A null message is stored as an empty string, so the wstring
// assignment never reads through a null pointer.
extern "C" void __wrap_TxErrorSet(TxResultCode code, const wchar_t* message, int, int, int, int)
{
    g_reported.code = code;
    g_reported.message = message ? message : L"";
}

namespace {

// The real device enumeration over a system without video nodes, whatever
// cameras the machine running the test has.
class NoCameras : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this variable the manager enumerates through the V4L2 I/O set below.
        unsetenv("TX_SYNTHETIC_CAMERAS");
        // An empty node list gives an enumeration that finds no video nodes.
        v4l2::setIoForTesting(std::make_shared<v4l2::scripted::ScriptedIo>(std::vector<v4l2::scripted::ScriptedNode>{}));
    }
    void TearDown() override
    {
        // Each test initialises at most twice, so four calls undo any count left behind. Surplus
        // calls do nothing, as InitialisationCounts checks.
        for (int i = 0; i < 4; ++i)
            CsmUninitialize();
        // The default I/O comes back only after the manager is down, so no later test sees the
        // scripted devices.
        v4l2::setIoForTesting(nullptr);
    }
};

TEST(CameraManagerInfo, FillsTheModuleRecord)
{
    TxModuleInfoW info{};
    ASSERT_EQ(CsmGetInfoW(&info), 0);
    EXPECT_STREQ(info.Title, L"Tarvenic Camera Manager 1.0");
    EXPECT_STREQ(info.Product, L"Tarvenic Camera Manager");
    EXPECT_STREQ(info.Company, L"Tarvenic");
    EXPECT_EQ(info.VersionMajor, 1);
    EXPECT_EQ(info.VersionMinor, 0);
    EXPECT_EQ(info.VersionBuild, 2);
    EXPECT_EQ(info.VersionRevision, 1);
    EXPECT_EQ(CsmGetInfoW(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(g_reported.message, L"pInfo is NULL");
}

TEST_F(NoCameras, RealEnumerationInitialisesWithZeroCameras)
{
    int count = -1;
    EXPECT_EQ(CsmGetCameraCount(&count), TX_ERROR_INVALID_OPERATION);
    ASSERT_EQ(CsmInitialize(), 0);
    ASSERT_EQ(CsmGetCameraCount(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CsmGetCameraCount(nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(g_reported.message, L"pValue is NULL");
}

// Initialisation nests like a counter. Two initialisations need two uninitialisations before
// queries fail. A third uninitialisation leaves the count at zero, so one initialisation
// afterwards is enough again.
TEST_F(NoCameras, InitialisationCounts)
{
    int count = 0;
    ASSERT_EQ(CsmInitialize(), 0);
    ASSERT_EQ(CsmInitialize(), 0);
    CsmUninitialize();
    EXPECT_EQ(CsmGetCameraCount(&count), 0);  // still initialised
    CsmUninitialize();
    EXPECT_EQ(CsmGetCameraCount(&count), TX_ERROR_INVALID_OPERATION);
    CsmUninitialize();  // one too many: nothing happens
    EXPECT_EQ(CsmGetCameraCount(&count), TX_ERROR_INVALID_OPERATION);
    ASSERT_EQ(CsmInitialize(), 0);
    EXPECT_EQ(CsmGetCameraCount(&count), 0);
}

// Checks run in this order: initialised first, then the null out-pointer, then a negative index,
// then the index against the list count. With zero cameras, index 0 is already out of range.
TEST_F(NoCameras, GetCameraChecksInOrder)
{
    CsmCamera camera = nullptr;
    EXPECT_EQ(CsmGetCamera(0, &camera), TX_ERROR_INVALID_OPERATION);
    ASSERT_EQ(CsmInitialize(), 0);
    EXPECT_EQ(CsmGetCamera(0, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(g_reported.message, L"pHCamera is NULL");
    EXPECT_EQ(CsmGetCamera(-1, &camera), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(g_reported.message, L"index is less than zero");
    EXPECT_EQ(CsmGetCamera(0, &camera), TX_ERROR_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(g_reported.message, L"index is greater than or equal to TxList.Count");
}

// All eight calls run while the array is built, before any expectation. The message column only
// labels a failure, since g_reported keeps just the last report. Narrowing each wide char is
// enough for these ASCII labels.
TEST(CameraFunctions, NullCameraAndArguments)
{
    int value = 0;
    CsmCameraFormat format{};
    int count = 0;
    CsmCameraFormat* formats = nullptr;
    TxImage* image = nullptr;
    struct Row {
        TxResultCode result;
        const wchar_t* message;
    } rows[] = {
        {CsmCameraGetName(nullptr, nullptr), L"hCamera is NULL"},
        {CsmCameraGetFormats(nullptr, &count, &formats), L"hCamera is NULL"},
        {CsmCameraGetFormat(nullptr, &format), L"hCamera is NULL"},
        {CsmCameraSetFormat(nullptr, &format), L"hCamera is NULL"},
        {CsmCameraIsCapturing(nullptr, &value), L"hCamera is NULL"},
        {CsmCameraStartCapturing(nullptr), L"hCamera is NULL"},
        {CsmCameraStopCapturing(nullptr), L"hCamera is NULL"},
        {CsmCameraGetFrame(nullptr, &image), L"hCamera is NULL"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(r.result, TX_ERROR_NULL_ARGUMENT) << std::string(r.message, r.message + wcslen(r.message));
    // A zeroed record passes the handle check, so the check on the second argument is the one
    // reached.
    CsmCameraRecord record{};
    EXPECT_EQ(CsmCameraGetFormat(&record, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(g_reported.message, L"pValue is NULL");
    EXPECT_EQ(CsmCameraGetFrame(&record, nullptr), TX_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(g_reported.message, L"pHImage is NULL");
    // The capturing flag alone makes a format change an invalid operation; no device is involved.
    record.IsCapturing = 1;
    EXPECT_EQ(CsmCameraSetFormat(&record, &format), TX_ERROR_INVALID_OPERATION);
}

TEST(CameraParameters, MirrorsAreFieldsOfTheRecord)
{
    CsmCameraRecord record{};
    const int32_t on = 1;
    // Through the parameter table, the mirrors write straight into fields of a bare record.
    ASSERT_EQ(TxParameterSet(CSM_PARAMETER_MIRROR_HORIZONTAL, &on, &csmCameraParameters, &record), 0);
    ASSERT_EQ(TxParameterSet(CSM_PARAMETER_MIRROR_VERTICAL, &on, &csmCameraParameters, &record), 0);
    EXPECT_EQ(record.MirrorHorizontal, 1);
    EXPECT_EQ(record.MirrorVertical, 1);
    wchar_t name[32] = {};
    // A key built with txpcName asks for the parameter's name instead of its value.
    ASSERT_GE(TxParameterGet(TX_PARAMETER_KEY(CSM_PARAMETER_AUTOMATIC_SETTINGS, 0, txpcName), name,
                             &csmCameraParameters, &record), 0);
    EXPECT_STREQ(name, L"AutomaticSettings");
}

TEST_F(NoCameras, WithoutAGrabberInitialisesEmptyAndUninitialisesCleanly)
{
    // A grabber class that cannot be made: no probe exists, and none may be
    // released when the manager goes.
    BCreateObject("Enumerator")->Release();  // the built-in classes are registered first
    BRegisterVideoGrabber2([]() -> IBCommonObj* { return nullptr; });
    int count = -1;
    ASSERT_EQ(CsmInitialize(), 0);
    EXPECT_EQ(CsmGetCameraCount(&count), 0);
    EXPECT_EQ(count, 0);
    CsmUninitialize();
    EXPECT_EQ(CsmGetCameraCount(&count), TX_ERROR_INVALID_OPERATION);
    // A factory that throws still lets initialisation succeed with no camera.
    BRegisterVideoGrabber2([]() -> IBCommonObj* { throw -1; });
    ASSERT_EQ(CsmInitialize(), 0);
    CsmUninitialize();
    // The real factory is restored so later tests get working grabbers.
    BRegisterVideoGrabber2(&CreateVideoGrabber2);
}

}  // namespace
