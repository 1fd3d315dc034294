// mfc/resources.h - the program's resources as tables in code: dialog
// templates in dialog units, the string table, menus, pictures (icons,
// bitmaps, metafiles) drawn by functions, and animation clips.
//
// The program registers its set once at start (SetResources); lookups by id
// then work anywhere. A missing id gives null.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include <wx/graphics.h>

#include "mfc/types.h"

namespace mfc {

// What a template entry creates.
enum class ControlKind {
    Static,      // text (SS_LEFT/SS_CENTER/SS_RIGHT, SS_CENTERIMAGE)
    Picture,     // a static drawn by the program (frame views, metafiles, bitmaps); SS_SUNKEN adds a border
    Icon,        // an icon resource, its id in text as "#<id>"
    EtchedLine,  // horizontal or vertical, by its longer side
    GroupBox,
    Button,      // BS_DEFPUSHBUTTON marks the default button
    CheckBox,
    RadioButton,  // WS_GROUP starts a group
    Edit,         // ES_NUMBER: digits only; ES_MULTILINE; ES_READONLY
    ListBox,
    Trackbar,
    Animation,
    ReportList,
};

struct DialogControl {
    int id;  // -1 for controls nobody addresses
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;  // dialog units
    uint32_t style;
};

struct DialogTemplate {
    UINT id;
    const char* title;
    int cx, cy;  // dialog units
    uint32_t style;
    std::span<const DialogControl> controls;
};

struct StringEntry {
    UINT id;
    const char* text;
};

struct MenuEntry {
    int depth;  // 0: a popup of the bar; 1: an item of the popup above it
    UINT id;
    const char* text;
};

struct MenuTemplate {
    UINT id;
    std::span<const MenuEntry> entries;
};

// A picture painted by code, scaled to the rectangle it is given, as a
// metafile stretches; naturalWidth/Height give its own proportions.
struct PictureResource {
    UINT id;
    int naturalWidth, naturalHeight;
    std::function<void(wxGraphicsContext& gc, double width, double height)> draw;
};

// A clip of frameCount frames played every periodMs.
struct AnimationResource {
    UINT id;
    int frameCount;
    int periodMs;
    int width, height;  // pixels
    std::function<void(wxGraphicsContext& gc, int frame, double width, double height)> draw;
};

struct ResourceSet {
    std::span<const DialogTemplate> dialogs;
    std::span<const StringEntry> strings;  // sorted by id
    std::span<const MenuTemplate> menus;
    std::span<const PictureResource> icons;
    std::span<const PictureResource> metafiles;
    std::span<const PictureResource> bitmaps;
    std::span<const AnimationResource> animations;
};

// The set must outlive every lookup; call before the first window.
void SetResources(const ResourceSet& resources);
const ResourceSet& Resources();

const DialogTemplate* FindDialogTemplate(UINT id);
const MenuTemplate* FindMenu(UINT id);
const PictureResource* FindIcon(UINT id);
const PictureResource* FindMetafile(UINT id);
const AnimationResource* FindAnimation(UINT id);
// Binary search in the sorted string table; null when absent.
const char* FindString(UINT id);

// Renders a picture over a background colour into a bitmap of the given
// size (for icons and bitmaps shown by wx controls).
wxBitmap RenderPicture(const PictureResource& picture, int width, int height, const wxColour& background);

}  // namespace mfc
