// mfc/controls.h - control classes over the wx controls that templates
// create: statics that paint themselves, buttons, edits, list boxes,
// trackbars, animations and report list views.
#pragma once

#include <string>

#include <wx/timer.h>
#include <wx/window.h>

#include "mfc/resources.h"
#include "mfc/wnd.h"

namespace mfc {

// A metafile is a picture resource drawn to scale.
using HENHMETAFILE = const PictureResource*;
HENHMETAFILE LoadEnhMetaFile(UINT resourceId);

// A static control that paints itself. Data exchange replaces the
// template's placeholder by a window of this object with the same id,
// rectangle, text and style; painting is double-buffered and calls OnPaint.
class CStatic : public CWnd {
public:
    BOOL SubclassDlgItem(UINT id, CWnd* parent) override;

    // STM_SETIMAGE with a metafile: returns the previous one.
    HENHMETAFILE SetEnhMetaFile(HENHMETAFILE metafile);
    HENHMETAFILE GetEnhMetaFile() const { return m_metafile; }

protected:
    // Paints the whole client area into dc (a memory context of the client
    // size). The base fills the background, draws the metafile when set,
    // else the text (left, wrapped).
    virtual void OnPaint(wxDC& dc);
    void PaintBackground(wxDC& dc);

private:
    HENHMETAFILE m_metafile = nullptr;
};

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
};

class CEdit : public CWnd {
public:
    // Replaces the whole text without sending EN_CHANGE.
    void SetTextQuietly(const std::string& text);
};

class CListBox : public CWnd {
public:
    int AddString(const std::string& text);
    void ResetContent();
    int GetCount() const;
    int GetSel(int index) const;  // positive when selected
    int SetCurSel(int index);
    CString GetText(int index) const;
};

class CSliderCtrl : public CWnd {
public:
    void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
    void SetPos(int position);
    int GetPos() const;
};

// The window templates create for animation controls: plays a clip's
// frames on a timer.
class AnimationWindow : public wxWindow {
public:
    AnimationWindow(wxWindow* parent, int id, const wxRect& rect, uint32_t style);
    bool Open(const AnimationResource* clip);
    bool Play(int from, int to, int repeat);
    void Stop();
    int CurrentFrame() const { return m_frame; }

private:
    void onPaint(wxPaintEvent&);
    void onTimer(wxTimerEvent&);

    const AnimationResource* m_clip = nullptr;
    wxTimer m_timer;
    uint32_t m_style;
    int m_frame = 0, m_from = 0, m_to = 0, m_repeatsLeft = 0;
};

class CAnimateCtrl : public CWnd {
public:
    BOOL Open(UINT clipId);
    // to = -1: the last frame; repeat = -1: without end.
    BOOL Play(int from, int to, int repeat);
    BOOL Stop();

private:
    AnimationWindow* window() const;
};

constexpr int LVCFMT_LEFT = 0;
constexpr int LVSCW_AUTOSIZE = -1;

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT);
    int InsertItem(int item, const std::string& text);
    BOOL SetItemText(int item, int subItem, const std::string& text);
    CString GetItemText(int item, int subItem) const;
    BOOL SetColumnWidth(int column, int width);
    int GetItemCount() const;
    int GetColumnCount() const;
};

}  // namespace mfc
