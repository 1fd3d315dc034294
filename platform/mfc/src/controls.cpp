// Control classes over the wx controls of the templates.
#include "mfc/controls.h"

#include <cassert>

#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

namespace mfc {
namespace {

// The window of a self-painting static: forwards painting to the object
// bound to it, and only while one is (an object may go before its window).
class StaticPaintWindow : public wxWindow {
public:
    StaticPaintWindow(wxWindow* parent, int id, const wxRect& rect, long border)
        : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), border | wxFULL_REPAINT_ON_RESIZE)
    {
        // Leaves erasing to the paint handler, as wxAutoBufferedPaintDC requires; the painter
        // clears the background itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // Double-buffered: GTK 3 buffers windows itself, where a buffer of our
        // own would only add a copy; elsewhere the DC brings its own buffer.
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            // Until SetPainter runs, a paint draws nothing.
            if (m_paint)
                m_paint(dc);
        });
    }
    void SetPainter(std::function<void(wxDC&)> paint) { m_paint = std::move(paint); }
    // Statics take no focus and no tab stop.
    bool AcceptsFocus() const override { return false; }

private:
    std::function<void(wxDC&)> m_paint;
};

// Null both for a null window and for a window of another class, so each wrapper below falls back
// to its failure value when unbound or bound to a different control.
template <class T>
T* as(wxWindow* window)
{
    return dynamic_cast<T*>(window);
}

}  // namespace

HENHMETAFILE LoadEnhMetaFile(UINT resourceId) { return FindMetafile(resourceId); }

BOOL CStatic::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent || !parent->GetWxWindow())
        return FALSE;
    // FindWindow searches all descendants, so the placeholder may sit inside a nested container;
    // the replacement is created in that container, not directly in parent.
    wxWindow* placeholder = parent->GetWxWindow()->FindWindow(static_cast<int>(id));
    if (!placeholder)
        return FALSE;
    // Position, label, template style bits and font are read before Destroy, because the
    // placeholder cannot be asked afterwards.
    wxWindow* container = placeholder->GetParent();
    const wxRect rect = placeholder->GetRect();
    const wxString text = placeholder->GetLabel();
    const uint32_t style = GetWindowStyleBits(placeholder);
    const wxFont font = placeholder->GetFont();
    // A placeholder that some wrapper still holds is released by the
    // parent's lookup on its next use (the id then finds this window).
    placeholder->Destroy();
    // The replacement keeps the control id, so later lookups by id find it; SS_SUNKEN is the only
    // style turned into a border.
    auto* window = new StaticPaintWindow(container, static_cast<int>(id), rect,
                                         (style & SS_SUNKEN) ? wxBORDER_SUNKEN : wxBORDER_NONE);
    // The object is looked up at each paint instead of capturing this, so a window that outlives
    // its CStatic paints just the parent's background colour.
    window->SetPainter([window](wxDC& dc) {
        if (auto* self = dynamic_cast<CStatic*>(CWnd::FromWindow(window))) {
            self->OnPaint(dc);
        } else {
            dc.SetBackground(wxBrush(window->GetParent()->GetBackgroundColour()));
            dc.Clear();
        }
    });
    window->SetLabel(text);
    window->SetFont(font);
    SetWindowStyleBits(window, style);
    // Attach runs before PreSubclassWindow so that the hook already sees m_wnd set to the
    // replacement.
    Attach(window);
    PreSubclassWindow();
    return TRUE;
}

// Returns the previous metafile; with no bound window there is nothing to refresh, and the picture
// is drawn at the first paint.
HENHMETAFILE CStatic::SetEnhMetaFile(HENHMETAFILE metafile)
{
    HENHMETAFILE previous = m_metafile;
    m_metafile = metafile;
    if (m_wnd)
        m_wnd->Refresh();
    return previous;
}

void CStatic::PaintBackground(wxDC& dc)
{
    dc.SetBackground(wxBrush(m_wnd->GetParent()->GetBackgroundColour()));
    dc.Clear();
}

void CStatic::OnPaint(wxDC& dc)
{
    PaintBackground(dc);
    const CRect client = GetClientRect();
    // A metafile replaces the label entirely: it is stretched to the whole client rectangle and
    // the text is not drawn.
    if (m_metafile) {
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
        // When no graphics context can be made for the DC, only the background is painted.
        if (gc)
            m_metafile->draw(*gc, client.Width(), client.Height());
        return;
    }
    dc.SetFont(m_wnd->GetFont());
    dc.SetTextForeground(m_wnd->GetForegroundColour());
    // The label is word-wrapped inside the client rectangle.
    gdi::DrawText(dc, m_wnd->GetLabel(), client, gdi::DT_WORDBREAK);
}

// Only check boxes and radio buttons carry a state; any other control, or no window, reads as 0.
int CButton::GetCheck() const
{
    if (auto* box = as<wxCheckBox>(m_wnd))
        return box->GetValue() ? 1 : 0;
    if (auto* radio = as<wxRadioButton>(m_wnd))
        return radio->GetValue() ? 1 : 0;
    return 0;
}

void CButton::SetCheck(int check)
{
    if (auto* box = as<wxCheckBox>(m_wnd))
        box->SetValue(check != 0);
    else if (auto* radio = as<wxRadioButton>(m_wnd))
        radio->SetValue(check != 0);
}

void CEdit::SetTextQuietly(const std::string& text)
{
    // ChangeValue, unlike SetValue, sends no text-changed event, so the edit's own change handlers
    // do not run for this text.
    if (auto* edit = as<wxTextCtrl>(m_wnd))
        edit->ChangeValue(wxString::FromUTF8(text));
}

int CListBox::AddString(const std::string& text)
{
    auto* list = as<wxListBox>(m_wnd);
    // The index of the appended string, or -1 when the object is not bound to a list box.
    return list ? list->Append(wxString::FromUTF8(text)) : -1;
}

void CListBox::ResetContent()
{
    if (auto* list = as<wxListBox>(m_wnd))
        list->Clear();
}

int CListBox::GetCount() const
{
    auto* list = as<wxListBox>(m_wnd);
    return list ? static_cast<int>(list->GetCount()) : 0;
}

int CListBox::GetSel(int index) const
{
    auto* list = as<wxListBox>(m_wnd);
    // An index outside 0..count-1 gives -1 rather than 0.
    if (!list || index < 0 || index >= static_cast<int>(list->GetCount()))
        return -1;
    return list->IsSelected(index) ? 1 : 0;
}

// A negative index clears the selection and is returned as given; an index at or past the end
// changes nothing. With 3 strings: 1 selects and returns 1, 3 returns -1, -1 clears and returns
// -1.
int CListBox::SetCurSel(int index)
{
    auto* list = as<wxListBox>(m_wnd);
    if (!list || index >= static_cast<int>(list->GetCount()))
        return -1;
    list->SetSelection(index < 0 ? wxNOT_FOUND : index);
    return index;
}

CString CListBox::GetText(int index) const
{
    auto* list = as<wxListBox>(m_wnd);
    if (!list || index < 0 || index >= static_cast<int>(list->GetCount()))
        return CString();
    return CString(list->GetString(index).utf8_string());
}

// The third argument is ignored.
void CSliderCtrl::SetRange(int minimum, int maximum, BOOL)
{
    if (auto* slider = as<wxSlider>(m_wnd))
        slider->SetRange(minimum, maximum);
}

void CSliderCtrl::SetPos(int position)
{
    if (auto* slider = as<wxSlider>(m_wnd))
        slider->SetValue(position);
}

int CSliderCtrl::GetPos() const
{
    auto* slider = as<wxSlider>(m_wnd);
    return slider ? slider->GetValue() : 0;
}

AnimationWindow::AnimationWindow(wxWindow* parent, int id, const wxRect& rect, uint32_t style)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE), m_timer(this), m_style(style)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &AnimationWindow::onPaint, this);
    // The timer was created with this window as owner, so its ticks arrive here as wxEVT_TIMER.
    Bind(wxEVT_TIMER, &AnimationWindow::onTimer, this);
}

bool AnimationWindow::Open(const AnimationResource* clip)
{
    // Any running clip stops and the frame rewinds to 0 before the switch; a null clip leaves an
    // empty window and returns false.
    Stop();
    m_clip = clip;
    m_frame = 0;
    Refresh();
    // With ACS_AUTOPLAY the new clip plays all its frames and loops with no limit (repeat -1).
    if (clip && (m_style & ACS_AUTOPLAY))
        Play(0, -1, -1);
    return clip != nullptr;
}

bool AnimationWindow::Play(int from, int to, int repeat)
{
    if (!m_clip || from < 0 || from >= m_clip->frameCount)
        return false;
    m_from = from;
    // A to below 0 or past the end means the last frame; from must be a frame of the clip.
    m_to = (to < 0 || to >= m_clip->frameCount) ? m_clip->frameCount - 1 : to;
    m_repeatsLeft = repeat;
    m_frame = from;
    Refresh();
    return m_timer.Start(m_clip->periodMs);
}

void AnimationWindow::Stop() { m_timer.Stop(); }

// With 10 frames and Play(2, -1, 1) the frames run 2..9, wrap once to 2, run to 9 again and stop
// on 9; a negative count is never decremented, so it loops until Stop.
void AnimationWindow::onTimer(wxTimerEvent&)
{
    if (m_frame < m_to) {
        ++m_frame;
    } else if (m_repeatsLeft != 0) {
        if (m_repeatsLeft > 0)
            --m_repeatsLeft;
        m_frame = m_from;
    } else {
        m_timer.Stop();
    }
    // No erase is needed: onPaint clears the whole background itself.
    Refresh(false);
}

void AnimationWindow::onPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    if (!m_clip)
        return;
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::CreateFromUnknownDC(dc));
    if (!gc)
        return;
    const wxSize size = GetClientSize();
    // The clip is drawn at its own pixel size, not scaled to the window; ACS_CENTER centres it,
    // e.g. a 200x100 window and an 80x60 clip shift by (60, 20), otherwise it sits at the top
    // left.
    double width = m_clip->width, height = m_clip->height;
    if (m_style & ACS_CENTER)
        gc->Translate((size.GetWidth() - width) / 2, (size.GetHeight() - height) / 2);
    m_clip->draw(*gc, m_frame, width, height);
}

// Null when the bound window is not an AnimationWindow; every CAnimateCtrl call then returns
// FALSE.
AnimationWindow* CAnimateCtrl::window() const { return dynamic_cast<AnimationWindow*>(m_wnd); }

BOOL CAnimateCtrl::Open(UINT clipId)
{
    AnimationWindow* w = window();
    // An unknown clip id gives a null clip and therefore FALSE.
    return (w && w->Open(FindAnimation(clipId))) ? TRUE : FALSE;
}

BOOL CAnimateCtrl::Play(int from, int to, int repeat)
{
    AnimationWindow* w = window();
    return (w && w->Play(from, to, repeat)) ? TRUE : FALSE;
}

BOOL CAnimateCtrl::Stop()
{
    AnimationWindow* w = window();
    if (w)
        w->Stop();
    // TRUE whenever a window is bound, whether or not it was playing.
    return w ? TRUE : FALSE;
}

int CListCtrl::InsertColumn(int column, const std::string& heading, int)
{
    auto* list = as<wxListCtrl>(m_wnd);
    // The third argument is ignored; every column is left-aligned.
    return list ? static_cast<int>(list->InsertColumn(column, wxString::FromUTF8(heading), wxLIST_FORMAT_LEFT)) : -1;
}

int CListCtrl::InsertItem(int item, const std::string& text)
{
    auto* list = as<wxListCtrl>(m_wnd);
    return list ? static_cast<int>(list->InsertItem(item, wxString::FromUTF8(text))) : -1;
}

BOOL CListCtrl::SetItemText(int item, int subItem, const std::string& text)
{
    auto* list = as<wxListCtrl>(m_wnd);
    return (list && list->SetItem(item, subItem, wxString::FromUTF8(text))) ? TRUE : FALSE;
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    auto* list = as<wxListCtrl>(m_wnd);
    return list ? CString(list->GetItemText(item, subItem).utf8_string()) : CString();
}

BOOL CListCtrl::SetColumnWidth(int column, int width)
{
    auto* list = as<wxListCtrl>(m_wnd);
    if (!list)
        return FALSE;
    // Any width other than LVSCW_AUTOSIZE is passed through unchanged.
    if (width != LVSCW_AUTOSIZE)
        return list->SetColumnWidth(column, width) ? TRUE : FALSE;
    // The column fits the wider of its heading and its items.
    wxClientDC dc(list);
    dc.SetFont(list->GetFont());
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, heading);
    int widest = dc.GetTextExtent(heading.GetText()).GetWidth();
    for (long i = 0; i < list->GetItemCount(); ++i)
        widest = std::max(widest, dc.GetTextExtent(list->GetItemText(i, column)).GetWidth());
    // The widest text plus 16 pixels of margin: a 40-pixel heading with a widest item of 95 pixels
    // gives 111.
    return list->SetColumnWidth(column, widest + 16) ? TRUE : FALSE;
}

int CListCtrl::GetItemCount() const
{
    auto* list = as<wxListCtrl>(m_wnd);
    // Counts read 0 when the object is not bound to a list control.
    return list ? list->GetItemCount() : 0;
}

int CListCtrl::GetColumnCount() const
{
    auto* list = as<wxListCtrl>(m_wnd);
    return list ? list->GetColumnCount() : 0;
}

}  // namespace mfc
