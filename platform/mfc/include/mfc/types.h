// mfc/types.h - the scalar types, command ids, messages and window styles that
// the dialog program's code speaks in, with the values Windows programs use
// (templates and handlers compare them, so the values matter).
#pragma once

#include <cstdint>

#include <wx/defs.h>

#include "gdi/draw.h"

namespace mfc {

using UINT = uint32_t;
using BOOL = int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using COLORREF = uint32_t;
using CRect = gdi::Rect;

// TRUE and FALSE are the toolkit's macros (1 and 0), as in Windows programs.

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (uint32_t(b) << 16); }

// Command ids of the standard buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDHELP = 9;
constexpr int ID_WIZFINISH = 0x3025;

// Messages this layer delivers to handlers.
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_APP = 0x8000;
constexpr UINT PSM_SETWIZBUTTONS = 0x0470;
constexpr UINT PSM_PRESSBUTTON = 0x0471;

// Buttons a property sheet can be asked to press.
constexpr int PSBTN_BACK = 0;
constexpr int PSBTN_NEXT = 1;
constexpr int PSBTN_FINISH = 2;
constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;

constexpr uint32_t PSWIZB_BACK = 0x1;
constexpr uint32_t PSWIZB_NEXT = 0x2;
constexpr uint32_t PSWIZB_FINISH = 0x4;

// System-menu commands.
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_RESTORE = 0xF120;

// Menu item flags.
constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_SEPARATOR = 0x800;

// Window styles kept by the templates.
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_DISABLED = 0x08000000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_MINIMIZEBOX = 0x00020000;
constexpr uint32_t DS_MODALFRAME = 0x80;

// Static control styles: the low five bits are the kind of static.
constexpr uint32_t SS_LEFT = 0x0;
constexpr uint32_t SS_CENTER = 0x1;
constexpr uint32_t SS_RIGHT = 0x2;
constexpr uint32_t SS_ICON = 0x3;
constexpr uint32_t SS_BLACKFRAME = 0x7;
constexpr uint32_t SS_OWNERDRAW = 0xD;
constexpr uint32_t SS_BITMAP = 0xE;
constexpr uint32_t SS_ENHMETAFILE = 0xF;
constexpr uint32_t SS_ETCHEDHORZ = 0x10;
constexpr uint32_t SS_ETCHEDVERT = 0x11;
constexpr uint32_t SS_TYPEMASK = 0x1F;
constexpr uint32_t SS_NOPREFIX = 0x80;
constexpr uint32_t SS_NOTIFY = 0x100;
constexpr uint32_t SS_CENTERIMAGE = 0x200;
constexpr uint32_t SS_SUNKEN = 0x1000;
constexpr uint32_t SS_ENDELLIPSIS = 0x4000;
constexpr uint32_t SS_PATHELLIPSIS = 0x8000;
constexpr uint32_t SS_WORDELLIPSIS = 0xC000;
constexpr uint32_t SS_ELLIPSISMASK = 0xC000;

// Button, edit, list box, trackbar and animation styles used by the templates.
constexpr uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr uint32_t ES_MULTILINE = 0x4;
constexpr uint32_t ES_READONLY = 0x800;
constexpr uint32_t ES_NUMBER = 0x2000;
constexpr uint32_t LBS_NOTIFY = 0x1;
constexpr uint32_t TBS_NOTICKS = 0x10;
constexpr uint32_t ACS_CENTER = 0x1;
constexpr uint32_t ACS_TRANSPARENT = 0x2;
constexpr uint32_t ACS_AUTOPLAY = 0x4;

// Message box types and icons.
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;

// The application title that message boxes carry.
constexpr UINT AFX_IDS_APP_TITLE = 57344;

}  // namespace mfc
