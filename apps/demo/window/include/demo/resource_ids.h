// demo/resource_ids.h - ids of QuorvaneDemoLite's resources and controls.
#pragma once

#include "mfc/resources.h"

namespace demo {

// Dialog templates.
constexpr mfc::UINT IDD_ABOUTBOX = 100;
// Each IDD id in this list has exactly one entry in the kDialogs table of the dialog templates. A
// new template needs both an id here and an entry there.
constexpr mfc::UINT IDD_CAMERA_CONNECTION = 101;
constexpr mfc::UINT IDD_LEARN_HAND = 107;
constexpr mfc::UINT IDD_CAMERA_SELECT = 132;
constexpr mfc::UINT IDD_FIXATE_CAMERA = 134;
constexpr mfc::UINT IDD_CAMERA_NOT_FOUND = 135;
constexpr mfc::UINT IDD_LEARN_OBJECT = 137;
constexpr mfc::UINT IDD_LEARN_BACKGROUND = 138;
constexpr mfc::UINT IDD_RECOGNIZE = 139;
constexpr mfc::UINT IDD_EXPLAIN_HAND = 140;
constexpr mfc::UINT IDD_EXPLAIN_OBJECT = 141;
constexpr mfc::UINT IDD_CAMERA_SETTINGS = 142;
constexpr mfc::UINT IDD_QV_SETTINGS = 143;
constexpr mfc::UINT IDD_LEARN_MORE = 144;
constexpr mfc::UINT IDD_REQUIREMENTS = 145;

// Other resources.
constexpr mfc::UINT IDR_MAINFRAME = 128;  // menu and icon
// The About template's icon control names its icon as "#128", the value of IDR_MAINFRAME, so that
// number must not change on its own.
constexpr mfc::UINT IDR_SEARCH_CLIP = 151;
constexpr mfc::UINT IDR_EMF_COMPUTER = 156;
constexpr mfc::UINT IDR_EMF_CAMERA = 157;

// Strings.
constexpr mfc::UINT IDS_MINIMIZE = 130;
constexpr mfc::UINT IDS_RESTORE = 132;
constexpr mfc::UINT IDS_FRAMES_LEFT = 133;
constexpr mfc::UINT IDS_RESULTS_HEAD = 134;
constexpr mfc::UINT IDS_CHECKING_IN = 135;
constexpr mfc::UINT IDS_RESULT_MATCHED = 136;
// AboutDlg::OnInitDialog loads this string into the IDC_VERSION static, replacing the template's
// placeholder text.
constexpr mfc::UINT IDS_ABOUT_VERSION = 137;
constexpr mfc::UINT IDS_ROTATE_OBJECT = 138;
constexpr mfc::UINT IDS_LABEL_MATCHED = 139;
constexpr mfc::UINT IDS_LABEL_TRACKED = 140;
constexpr mfc::UINT IDS_RESULT_TRACKED = 141;
constexpr mfc::UINT IDS_SSE2_SUPPORT = 143;
constexpr mfc::UINT IDS_OK = 144;
constexpr mfc::UINT IDS_NO = 146;
constexpr mfc::UINT IDS_EXPLAIN_HAND = 147;
constexpr mfc::UINT IDS_EXPLAIN_OBJECT = 148;
constexpr mfc::UINT IDS_SECONDS_LEFT = 149;

// Menu commands.
constexpr mfc::UINT ID_TOOLS_OPTIONS = 32771;
constexpr mfc::UINT ID_APP_ABOUT = 57664;

// Controls.
constexpr int IDC_ANIMATION = 1008;
// IDC_LIST names the About box's report list and the camera-select page's list box, so it is
// unique within a template, not across templates.
constexpr int IDC_LIST = 1010;
constexpr int IDC_NEXT = 1011;
// IDC_NEXT and IDC_EXIT are the page-local buttons that the NEXT_BUTTON and EXIT_BUTTON template
// macros place on the bottom row of a wizard page.
constexpr int IDC_EXIT = 1012;
constexpr int IDC_HEADING = 1013;
constexpr int IDC_TEXT = 1014;
// The fixate-camera page and the recognize page both use this id for their frame view.
constexpr int IDC_FRAME_VIEW = 1015;
constexpr int IDC_LARGE_VIEW = 1021;
constexpr int IDC_SMALL_VIEW = 1022;
constexpr int IDC_STATUS = 1029;
constexpr int IDC_VERSION = 1038;


// All resources of the program, for mfc::SetResources.
const mfc::ResourceSet& DemoResources();

}  // namespace demo
