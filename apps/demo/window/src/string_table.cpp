// The string table, sorted by id (LoadString searches it by halves).
#include "resource_tables.h"

namespace demo {
namespace {

// The rows must stay in ascending id order with each id once; the tests check that every id is
// strictly greater than the one before it, so a new string goes at its id's place rather than at
// the end.
const mfc::StringEntry kStrings[] = {
    {IDS_MINIMIZE, "Minimize"},
    {IDS_RESTORE, "Restore"},
    {IDS_FRAMES_LEFT, "%d frames left to learn."},
    {IDS_RESULTS_HEAD, "%d. Processing time %d ms\r\nDetected objects:\r\n"},
    {IDS_CHECKING_IN, "Checking in %d seconds. Attempts left (%d)."},
    {IDS_RESULT_MATCHED, "   %s - Similarity: %d, X: %d, Y: %d\r\n"},
    {IDS_ABOUT_VERSION, "Quorvane demo Lite v1.1"},
    {IDS_ROTATE_OBJECT, "Please rotate the object in front of camera."},
    {IDS_LABEL_MATCHED, "%s"},
    {IDS_LABEL_TRACKED, "%s tracked"},
    {IDS_RESULT_TRACKED, "  %s - Tracked - X: %d, Y: %d\r\n"},
    {IDS_SSE2_SUPPORT, "SSE2 processor instruction support: %s"},
    {IDS_OK, "Ok"},
    {IDS_NO, "No"},
    {IDS_EXPLAIN_HAND,
     "Quorvane algorithm needs to learn your hand. In this step algorithm will remove background and learn your "
     "hand. Learnt hand model will be used in subsequent step."},
    {IDS_EXPLAIN_OBJECT,
     "In next step Quorvane will learn the object. Algorithm will separate background and your hand in image from "
     "object."},
    {IDS_SECONDS_LEFT, "%d seconds left to learn."},
    {mfc::AFX_IDS_APP_TITLE, "Quorvane demo Lite"},
};

// Rows with 0 in front carry no command and head the rows with 1 after them, which carry the
// command each item sends; Exit sends IDCANCEL.
const mfc::MenuEntry kMainMenu[] = {
    {0, 0, "&File"},
    {1, mfc::IDCANCEL, "E&xit"},
    {0, 0, "&Tools"},
    {1, ID_TOOLS_OPTIONS, "&Options"},
    {0, 0, "&Help"},
    {1, ID_APP_ABOUT, "&About"},
};

const mfc::MenuTemplate kMenus[] = {{IDR_MAINFRAME, kMainMenu}};

}  // namespace

std::span<const mfc::StringEntry> StringTable() { return kStrings; }
std::span<const mfc::MenuTemplate> Menus() { return kMenus; }

// Built once, on the first call, from the tables of every resource file, and returned by reference
// for the rest of the run; the empty braces leave one slot of the set with no entries.
const mfc::ResourceSet& DemoResources()
{
    static const mfc::ResourceSet resources{DialogTemplates(), StringTable(), Menus(), Icons(), Metafiles(), {},
                                            Animations()};
    return resources;
}

}  // namespace demo
