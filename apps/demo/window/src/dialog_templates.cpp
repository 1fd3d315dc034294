// The dialog templates of QuorvaneDemoLite, in dialog units. Wizard pages
// are 470 x 370 units: heading across the top, Exit at the lower left and
// the page's forward button at the lower right.
#include "resource_tables.h"

namespace demo {
namespace {

using mfc::ControlKind;
using namespace mfc;

// Every wizard page uses this size. The About box and the two settings templates give their own
// sizes.
constexpr int kPageWidth = 470;
constexpr int kPageHeight = 370;
// LabelDrawTextFormat turns SS_CENTER into DT_CENTER when such a static is painted by CLabel.
constexpr uint32_t kCentred = SS_CENTER;
constexpr uint32_t kView = SS_SUNKEN;

// The heading spans the page between 7-unit margins: 7 + 456 + 7 = 470.
#define HEADING(text) DialogControl{IDC_HEADING, ControlKind::Static, text, 7, 7, 456, 26, kCentred}
// Exit and Next share the row at y 349, and 349 + 14 + 7 = 370 leaves the bottom margin. Next
// starts at 413, so its right edge, 463, lines up with the heading's.
#define EXIT_BUTTON DialogControl{IDC_EXIT, ControlKind::Button, "E&xit", 7, 349, 50, 14, WS_TABSTOP}
// style is added to WS_TABSTOP, so a page can start with Next disabled (camera select) or make it
// the default push button.
#define NEXT_BUTTON(style) DialogControl{IDC_NEXT, ControlKind::Button, "&Next", 413, 349, 50, 14, WS_TABSTOP | (style)}

// The About box is 299 x 180 units. The OK button's right edge, 242 + 50, and the list's, 7 + 285,
// both end at 292, leaving a 7-unit margin. "#128" names the icon by its resource number.
const DialogControl kAbout[] = {
    {-1, ControlKind::Icon, "#128", 10, 10, 21, 20, SS_ICON},
    {IDC_VERSION, ControlKind::Static, "QuorvaneDemo Version ##", 40, 10, 190, 9, SS_NOPREFIX},
    {-1, ControlKind::Static, "Object recognition from a live camera.", 40, 22, 190, 9, SS_NOPREFIX},
    {IDOK, ControlKind::Button, "OK", 242, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {IDC_LIST, ControlKind::ReportList, "", 7, 38, 285, 135, WS_TABSTOP},
};

// The status line at y 325 sits under the etched line at 320. The pictures end at 200 and 410, and
// the animation is centred on the page: 185 + 100 / 2 = 235.
const DialogControl kCameraConnection[] = {
    HEADING("Searching for connected cameras..."),
    {1020, ControlKind::Static, "Checking connection...", 7, 325, 456, 16, kCentred},
    {-1, ControlKind::EtchedLine, "", 7, 320, 456, 1, SS_ETCHEDHORZ},
    {1049, ControlKind::Picture, "", 60, 60, 140, 140, 0},
    {1048, ControlKind::Picture, "", 270, 60, 140, 140, 0},
    {IDC_ANIMATION, ControlKind::Animation, "", 185, 220, 100, 60, ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY},
};

// Refresh takes Next's place on the button row, ending at 373 + 90 = 463, and it is the default
// button.
const DialogControl kCameraNotFound[] = {
    EXIT_BUTTON,
    {1017, ControlKind::Button, "&Refresh connection", 373, 349, 90, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    HEADING("No connected cameras found!"),
    {1049, ControlKind::Picture, "", 60, 80, 140, 140, 0},
    {1019, ControlKind::Static, "X", 250, 50, 170, 200, kCentred | SS_CENTERIMAGE},
};

// The list runs from y 45 to 330, above the button row. Refresh ends at 345 + 60 = 405, 8 units
// left of the disabled Next at 413.
const DialogControl kCameraSelect[] = {
    HEADING("Select camera from the list below and press \"Next\" button"),
    {IDC_LIST, ControlKind::ListBox, "", 7, 45, 280, 285, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP},
    EXIT_BUTTON,
    NEXT_BUTTON(WS_DISABLED),
    {1006, ControlKind::Button, "&Refresh List", 345, 349, 60, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {1046, ControlKind::Picture, "", 300, 45, 163, 150, 0},
};

// The view is 370 wide from x 50, leaving 50 units on each side of the 470-unit page.
const DialogControl kFixateCamera[] = {
    HEADING("Point the camera to static background. To continue press \"Next\" button."),
    NEXT_BUTTON(BS_DEFPUSHBUTTON),
    {IDC_FRAME_VIEW, ControlKind::Picture, "", 50, 45, 370, 277, kView},
    EXIT_BUTTON,
};

// The two sample views end at 110 + 146 = 256, and their captions start 6 units lower, at 262.
const DialogControl kExplainHand[] = {
    EXIT_BUTTON,
    HEADING("Hand learning process. To continue press \"Next\" button."),
    NEXT_BUTTON(BS_DEFPUSHBUTTON),
    {1050, ControlKind::Static, "Explain hand learning", 20, 45, 430, 50, SS_LEFT},
    {161, ControlKind::Picture, "", 30, 110, 195, 146, kView},
    {-1, ControlKind::Static, "Sample image from camera", 30, 262, 195, 10, kCentred},
    {159, ControlKind::Picture, "", 245, 110, 195, 146, kView},
    {-1, ControlKind::Static, "Sample image from camera after processing", 245, 262, 195, 10, kCentred},
};

// The two learning views: the camera picture small on the left, the
// engine's result large on the right.
#define LEARNING_VIEWS(resultCaption)                                                           \
    DialogControl{1027, ControlKind::Static, "Picture from camera", 7, 45, 129, 12, SS_LEFT},  \
        DialogControl{1026, ControlKind::Static, resultCaption, 142, 45, 321, 12, SS_LEFT},   \
        DialogControl{IDC_LARGE_VIEW, ControlKind::Picture, "", 142, 60, 321, 236, kView},    \
        DialogControl{IDC_SMALL_VIEW, ControlKind::Picture, "", 7, 60, 129, 91, kView}

// LEARNING_VIEWS expands to four controls, so this template has five. Learning pages carry no Exit
// or Next button.
const DialogControl kLearnBackground[] = {
    HEADING("Learning background..."),
    LEARNING_VIEWS("Backgroud"),
};

// The status text at y 305 sits between the large view's bottom, 60 + 236 = 296, and the bottom
// edge.
const DialogControl kLearnHand[] = {
    HEADING("Please rotate your hand in front of the camera to learn your hand."),
    {IDC_STATUS, ControlKind::Static, "Please rotate your hand infront of camera.", 7, 305, 456, 30, kCentred},
    LEARNING_VIEWS("Separated Hand"),
};

// Same layout as the hand explanation, with its own picture ids.
const DialogControl kExplainObject[] = {
    EXIT_BUTTON,
    HEADING("Object learning process. To continue press \"Next\" button."),
    NEXT_BUTTON(BS_DEFPUSHBUTTON),
    {1050, ControlKind::Static, "Explain object learning", 20, 45, 430, 50, SS_LEFT},
    {164, ControlKind::Picture, "", 30, 110, 195, 146, kView},
    {-1, ControlKind::Static, "Sample image from camera", 30, 262, 195, 10, kCentred},
    {162, ControlKind::Picture, "", 245, 110, 195, 146, kView},
    {-1, ControlKind::Static, "Sample image from camera after processing", 245, 262, 195, 10, kCentred},
};

// Same layout as kLearnHand, with the object's texts.
const DialogControl kLearnObject[] = {
    HEADING("Please rotate an object in front of camera. Quorvane will learn it."),
    {IDC_STATUS, ControlKind::Static, "Please rotate the object infront of camera.", 7, 305, 456, 30, kCentred},
    LEARNING_VIEWS("Separated Object"),
};

// The vertical etched line at x 235 splits the page in half. IDC_TEXT is a button here but a
// static on the requirements page.
const DialogControl kLearnMore[] = {
    NEXT_BUTTON(BS_DEFPUSHBUTTON),
    {IDC_TEXT, ControlKind::Button, "&Learn more objects", 7, 349, 90, 14, WS_TABSTOP},
    {-1, ControlKind::EtchedLine, "", 235, 45, 1, 290, SS_ETCHEDVERT},
    {-1, ControlKind::Static, "Objects in memory", 245, 45, 218, 10, SS_LEFT},
    {1043, ControlKind::Edit, "", 20, 80, 200, 14, WS_TABSTOP},
    HEADING("Set the name for the learned object"),
    {1006, ControlKind::Button, "&Set", 20, 100, 50, 14, WS_TABSTOP},
    {1044, ControlKind::ListBox, "", 245, 58, 218, 277, LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP},
};

// The view ends at 36 + 254 = 290, and the read-only results box starts just below it, at 293.
const DialogControl kRecognize[] = {
    HEADING("Let Quorvane recognize objects"),
    EXIT_BUTTON,
    {IDC_FRAME_VIEW, ControlKind::Picture, "", 50, 36, 370, 254, kView},
    {1032, ControlKind::Edit, "", 50, 293, 370, 52, ES_MULTILINE | ES_READONLY | WS_VSCROLL},
    {IDC_TEXT, ControlKind::Button, "&Learn more objects", 373, 349, 90, 14, WS_TABSTOP},
};

// A 235 x 156 template holding a single checkbox.
const DialogControl kCameraSettings[] = {
    {1033, ControlKind::CheckBox, "Auto settings", 15, 15, 150, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
};

// WS_GROUP on "Image count" starts a group that also holds "Time", so the two auto radio buttons
// switch each other off.
const DialogControl kQvSettings[] = {
    {1035, ControlKind::CheckBox, "Use tracking", 7, 7, 200, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {1036, ControlKind::CheckBox, "Use enhanced masks", 7, 20, 200, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {1037, ControlKind::CheckBox, "Use adaptive separation algorithm", 7, 33, 200, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {-1, ControlKind::Static, "Recognition similarity score threshold", 7, 49, 250, 9, SS_LEFT},
    {1051, ControlKind::Trackbar, "", 7, 58, 280, 20, TBS_NOTICKS | WS_TABSTOP},
    {1052, ControlKind::Static, "0", 290, 63, 41, 9, SS_RIGHT},
    {-1, ControlKind::GroupBox, "Learning process", 7, 80, 324, 84, 0},
    {1053, ControlKind::RadioButton, "Image count", 12, 92, 100, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {-1, ControlKind::Static, "Number of frames necessary to learn the hand", 12, 105, 155, 9, SS_LEFT},
    {1040, ControlKind::Edit, "", 12, 115, 60, 12, ES_NUMBER | WS_TABSTOP},
    {-1, ControlKind::Static, "Number of frames necessary to learn the object", 12, 131, 155, 9, SS_LEFT},
    {1041, ControlKind::Edit, "", 12, 141, 60, 12, ES_NUMBER | WS_TABSTOP},
    {-1, ControlKind::EtchedLine, "", 169, 92, 1, 64, SS_ETCHEDVERT},
    {1054, ControlKind::RadioButton, "Time", 174, 92, 100, 10, BS_AUTORADIOBUTTON},
    {-1, ControlKind::Static, "Time necessary to learn the hand (seconds)", 174, 105, 155, 9, SS_LEFT},
    {1042, ControlKind::Edit, "", 174, 115, 60, 12, ES_NUMBER | WS_TABSTOP},
    {-1, ControlKind::Static, "Time necessary to learn the object (seconds)", 174, 131, 155, 9, SS_LEFT},
    {1043, ControlKind::Edit, "", 174, 141, 60, 12, ES_NUMBER | WS_TABSTOP},
};

// Only Exit is offered; the page has no forward button.
const DialogControl kRequirements[] = {
    EXIT_BUTTON,
    HEADING("Application requirements"),
    {IDC_TEXT, ControlKind::Static, "SSE2", 7, 60, 456, 20, kCentred},
};

constexpr uint32_t kPage = 0;
// Wizard pages and settings templates get style 0; only the About box asks for a modal frame,
// caption and system menu.
constexpr uint32_t kAboutStyle = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;

const DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "About QuorvaneDemo", 299, 180, kAboutStyle, kAbout},
    {IDD_CAMERA_CONNECTION, "Quorvane demo: Checking connected cameras", kPageWidth, kPageHeight, kPage,
     kCameraConnection},
    {IDD_LEARN_HAND, "Quorvane demo: Learn hand", kPageWidth, kPageHeight, kPage, kLearnHand},
    {IDD_CAMERA_SELECT, "Quorvane demo: Select camera", kPageWidth, kPageHeight, kPage, kCameraSelect},
    {IDD_FIXATE_CAMERA, "Quorvane demo: Fixate camera", kPageWidth, kPageHeight, kPage, kFixateCamera},
    {IDD_CAMERA_NOT_FOUND, "Quorvane demo: Checking connected cameras", kPageWidth, kPageHeight, kPage,
     kCameraNotFound},
    {IDD_LEARN_OBJECT, "Quorvane demo: Learn object", kPageWidth, kPageHeight, kPage, kLearnObject},
    {IDD_LEARN_BACKGROUND, "6", kPageWidth, kPageHeight, kPage, kLearnBackground},
    {IDD_RECOGNIZE, "Quorvane demo: Recognize object", kPageWidth, kPageHeight, kPage, kRecognize},
    {IDD_EXPLAIN_HAND, "Quorvane demo: Hand learning", kPageWidth, kPageHeight, kPage, kExplainHand},
    {IDD_EXPLAIN_OBJECT, "Quorvane demo: Checking connected cameras", kPageWidth, kPageHeight, kPage, kExplainObject},
    {IDD_CAMERA_SETTINGS, "Camera", 235, 156, kPage, kCameraSettings},
    {IDD_QV_SETTINGS, "Quorvane algorithm", 338, 169, kPage, kQvSettings},
    {IDD_LEARN_MORE, "Quorvane demo: Checking connected cameras", kPageWidth, kPageHeight, kPage, kLearnMore},
    {IDD_REQUIREMENTS, "Quorvane demo: Application requirements", kPageWidth, kPageHeight, kPage, kRequirements},
};

}  // namespace

// The span covers every entry of kDialogs, in table order.
std::span<const mfc::DialogTemplate> DialogTemplates() { return kDialogs; }

}  // namespace demo
