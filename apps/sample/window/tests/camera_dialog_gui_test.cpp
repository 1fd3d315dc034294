// The camera configuration dialog over two synthetic cameras: names, format
// texts, the preselected current format, refilling on a camera change, what
// OK and Cancel hand back, and a manager that fails underneath.
#include <cstdlib>

#include <wx/dcclient.h>

#include "CameraConfigurationDialog.hpp"
#include "CheckResult.h"
#include "dialog_ids.hpp"
#include "gui_test_support.hpp"

using namespace guitest;

namespace {

// Fixture for two synthetic cameras. Entries are separated by ';', and each entry is a name
// followed by '|'-separated formats. For example, "rgb24:320x240@30" appears in the dialog as
// "320x240 @ 30.00 fps".
class CameraDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before CsmInitialize, as each test in this file does, and removed again in TearDown.
        setenv("TX_SYNTHETIC_CAMERAS",
               "Cam A|rgb24:320x240@30|rgb24:480x360@15|rgb24:640x480@30;"
               "Cam B|rgb24:1280x720@10|rgb24:640x360@30|rgb24:320x180@25",
               1);
        ASSERT_EQ(CsmInitialize(), TX_OK);
        // Lets TearDown skip CsmUninitialize when a test has already uninitialised the manager, or
        // when SetUp's assertion failed first.
        initialised = true;
    }
    void TearDown() override
    {
        // Pump(20) after Destroy gives the dialog's deletion its chance to run before the camera
        // manager is shut down.
        if (dialog != nullptr)
            dialog->Destroy();
        Pump(20);
        if (initialised)
            CsmUninitialize();
        unsetenv("TX_SYNTHETIC_CAMERAS");
    }
    CameraConfigurationDialog* Open()
    {
        // Kept in dialog so that TearDown destroys it. 246 x 193 is the size that the first test
        // requires the dialog to reach at least.
        dialog = new CameraConfigurationDialog(nullptr, "Camera Configuration", wxSize(246, 193));
        return dialog;
    }
    // EXPECT rather than ASSERT, because the helper returns a value; on failure it gives nullptr.
    static CsmCamera Camera(int index)
    {
        CsmCamera camera = nullptr;
        EXPECT_EQ(CsmGetCamera(index, &camera), TX_OK);
        return camera;
    }
    static std::vector<std::string> Items(wxListBox* list)
    {
        std::vector<std::string> items;
        for (unsigned i = 0; i < list->GetCount(); ++i)
            items.push_back(list->GetString(i).ToStdString());
        return items;
    }
    // SetSelection sends no event in wx. So a wxEVT_CHOICE event is built and processed
    // synchronously, and the dialog refills its format list as it would for a user's choice.
    void ChooseCamera(int index)
    {
        wxChoice* choice = dialog->GetCameraChoice();
        choice->SetSelection(index);
        wxCommandEvent chosen(wxEVT_CHOICE, choice->GetId());
        chosen.SetInt(index);
        chosen.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(chosen);
    }

    CsmCameraFormat CurrentFormat(int index)
    {
        CsmCameraFormat format{};
        EXPECT_EQ(CsmCameraGetFormat(Camera(index), &format), TX_OK);
        return format;
    }

    CameraConfigurationDialog* dialog = nullptr;
    bool initialised = false;
};

// Frame rates always get two decimals: 7.5 becomes "7.50", and 29.97 stays "29.97".
TEST(CameraFormatText, HasTwoDecimals)
{
    struct Case {
        CsmCameraFormat format;
        const char* text;
    } cases[] = {{{640, 480, 30.0f}, "640x480 @ 30.00 fps"},
                 {{1280, 720, 29.97f}, "1280x720 @ 29.97 fps"},
                 {{160, 120, 7.5f}, "160x120 @ 7.50 fps"}};
    for (const Case& c : cases)
        EXPECT_EQ(CameraConfigurationDialog::FormatText(c.format), c.text);
}

TEST_F(CameraDialogTest, NamesFormatsAndTheCurrentFormatPreselected)
{
    CollectingReporter reporter;
    Open();
    // The given size, grown only where the texts need more.
    EXPECT_GE(dialog->GetSize().x, 246);
    EXPECT_GE(dialog->GetSize().y, 193);
    wxChoice* cameras = dialog->GetCameraChoice();
    ASSERT_EQ(cameras->GetCount(), 2u);
    EXPECT_EQ(cameras->GetString(0), "[0] Cam A");
    EXPECT_EQ(cameras->GetString(1), "[1] Cam B");
    EXPECT_EQ(cameras->GetSelection(), 0);
    EXPECT_EQ(Items(dialog->GetConfigurationList()),
              (std::vector<std::string>{"320x240 @ 30.00 fps", "480x360 @ 15.00 fps", "640x480 @ 30.00 fps"}));
    // The camera's current format, which is not the first item.
    EXPECT_EQ(CameraConfigurationDialog::FormatText(CurrentFormat(0)), "640x480 @ 30.00 fps");
    EXPECT_EQ(dialog->GetConfigurationList()->GetStringSelection(), "640x480 @ 30.00 fps");
    // Shown and pumped so that layout has run before the geometry checks use real sizes.
    dialog->Show();
    Pump(200);
    // Texts fit: every control inside the dialog's 246 x 193.
    const wxRect inside(wxPoint(0, 0), dialog->GetClientSize());
    for (wxWindow* child : dialog->GetChildren())
        EXPECT_TRUE(inside.Contains(child->GetRect())) << child->GetLabel();
    // Every name and format text is shown whole.
    wxListBox* formats = dialog->GetConfigurationList();
    wxClientDC dc(formats);
    dc.SetFont(formats->GetFont());
    for (unsigned i = 0; i < formats->GetCount(); ++i)
        EXPECT_LE(dc.GetTextExtent(formats->GetString(i)).x, formats->GetClientSize().x) << formats->GetString(i);
    EXPECT_GE(cameras->GetSize().x, cameras->GetBestSize().x);
    SaveScreenshot("qvsample_camera_configuration.png");
    EXPECT_TRUE(reporter.texts.empty());
}

TEST_F(CameraDialogTest, AnotherCameraRefillsTheListWithItsCurrentFormat)
{
    // The second listed format, exactly as the manager lists it.
    int count = 0;
    CsmCameraFormat* formats = nullptr;
    ASSERT_EQ(CsmCameraGetFormats(Camera(1), &count, &formats), TX_OK);
    ASSERT_EQ(count, 3);
    // Copied by value before TxFree releases the array it came from.
    const CsmCameraFormat chosen = formats[1];
    TxFree(formats);
    ASSERT_EQ(CsmCameraSetFormat(Camera(1), &chosen), TX_OK);
    Open();
    ChooseCamera(1);
    EXPECT_EQ(Items(dialog->GetConfigurationList()),
              (std::vector<std::string>{"1280x720 @ 10.00 fps", "640x360 @ 30.00 fps", "320x180 @ 25.00 fps"}));
    // Index 1 is the format set on Cam B above. Switching back to Cam A must then restore Cam A's
    // own current format.
    EXPECT_EQ(dialog->GetConfigurationList()->GetSelection(), 1);
    ChooseCamera(0);
    EXPECT_EQ(dialog->GetConfigurationList()->GetCount(), 3u);
    EXPECT_EQ(dialog->GetConfigurationList()->GetStringSelection(), "640x480 @ 30.00 fps");
}

TEST_F(CameraDialogTest, ACurrentFormatNotListedSelectsTheFirst)
{
    // 800x600 at 5 fps is none of Cam A's three formats, so the dialog falls back to the first
    // item.
    const CsmCameraFormat unlisted{800, 600, 5.0f};
    ASSERT_EQ(CsmCameraSetFormat(Camera(0), &unlisted), TX_OK);
    Open();
    EXPECT_EQ(dialog->GetConfigurationList()->GetSelection(), 0);
}

TEST_F(CameraDialogTest, OkHandsBackCameraAndFormatCancelNothing)
{
    Open();
    ChooseCamera(1);
    // Cam B's index 2 is 320x180 at 25 fps, which is what GetConfiguration must hand back after
    // OK.
    dialog->GetConfigurationList()->SetSelection(2);
    DialogScript hook([](wxDialog& d) { ClickButton(&d, ID_DIALOG_OK); });
    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    CsmCamera camera = nullptr;
    CsmCameraFormat format{};
    ASSERT_TRUE(dialog->GetConfiguration(&camera, &format));
    EXPECT_EQ(camera, Camera(1));
    EXPECT_EQ(format.Width, 320);
    EXPECT_EQ(format.Height, 180);
    EXPECT_FLOAT_EQ(format.FrameRate, 25.0f);

    // The same dialog is shown modally twice more. Both the Cancel button and the close box must
    // give wxID_CANCEL.
    for (bool closeBox : {false, true}) {
        DialogScript cancel([closeBox](wxDialog& d) {
            if (closeBox)
                d.Close();
            else
                ClickButton(&d, ID_DIALOG_CANCEL);
        });
        EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL) << closeBox;
    }
    // Without a format chosen there is nothing to hand back.
    dialog->GetConfigurationList()->SetSelection(wxNOT_FOUND);
    camera = nullptr;
    EXPECT_FALSE(dialog->GetConfiguration(&camera, &format));
    EXPECT_EQ(camera, nullptr);
}

TEST_F(CameraDialogTest, AManagerThatFailsUnderneathLeavesAnEmptyListAndFreesNothingUnset)
{
    Open();
    // The dialog is opened first, so its lists were filled while the manager worked. Only the
    // refill after this point meets the failing calls.
    CsmUninitialize();  // every camera call now fails before it fills anything
    initialised = false;
    CollectingReporter reporter;
    ChooseCamera(0);
    EXPECT_EQ(dialog->GetConfigurationList()->GetCount(), 0u);
    // The refill is expected to report three failures, all under FillConfigurationList, and leave
    // the list empty.
    ASSERT_EQ(reporter.texts.size(), 3u);
    for (const wxString& text : reporter.texts)
        EXPECT_TRUE(text.Contains("Function: CameraConfigurationDialog::FillConfigurationList\n")) << text;
    CsmCamera camera = nullptr;
    CsmCameraFormat format{};
    EXPECT_FALSE(dialog->GetConfiguration(&camera, &format));
}

TEST(CameraDialogNoCamera, NoCameraGivesEmptyListsAndNoConfiguration)
{
    // An empty value gives zero cameras. This plain TEST does its own setup and cleanup in the
    // fixture's order: destroy, pump, uninitialise, unset.
    setenv("TX_SYNTHETIC_CAMERAS", "", 1);
    ASSERT_EQ(CsmInitialize(), TX_OK);
    auto* dialog = new CameraConfigurationDialog(nullptr, "Camera Configuration", wxSize(246, 193));
    EXPECT_EQ(dialog->GetCameraChoice()->GetCount(), 0u);
    EXPECT_EQ(dialog->GetConfigurationList()->GetCount(), 0u);
    CsmCamera camera = nullptr;
    CsmCameraFormat format{};
    EXPECT_FALSE(dialog->GetConfiguration(&camera, &format));
    dialog->Destroy();
    Pump(20);
    CsmUninitialize();
    unsetenv("TX_SYNTHETIC_CAMERAS");
}

}  // namespace
