/*
 * Draws a button from separate pictures for its normal, hover, pressed and disabled states, with a
 * wrapped label. Mouse events update the hover flag and the press count, and painting chooses the
 * picture from these two. When animation is on, entering or leaving starts a timed fade that lays
 * the hover picture over the normal one with growing or shrinking opacity. The label's vertical
 * place is computed on creation and on each resize and only read while painting.
 */
#include "graphics/controls/BitmapButton.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>
#include <wx/weakref.h>

#include "graphics/SkinManager.h"

namespace graphics::components {

// The blend stays between 0 and 1, and a step of 0 means at rest. With a step of 0.25, a blend of
// 0.9 would reach 1.15, so it is set to 1 and the step cleared. The result is true while the fade
// has further to go.
bool CBitmapButton::CButtonAnimator::advance() {
    if (m_dStep == 0) return false;
    m_dBlend += m_dStep;
    if (m_dBlend >= 1) {
        m_dBlend = 1;
        m_dStep = 0;
    } else if (m_dBlend <= 0) {
        m_dBlend = 0;
        m_dStep = 0;
    }
    return m_dStep != 0;
}

wxBEGIN_EVENT_TABLE(CBitmapButton, wxControl)
    EVT_PAINT(CBitmapButton::onPaint)
    EVT_LEFT_DOWN(CBitmapButton::onMouse)
    EVT_LEFT_UP(CBitmapButton::onMouse)
    EVT_MIDDLE_DOWN(CBitmapButton::onMouse)
    EVT_MIDDLE_UP(CBitmapButton::onMouse)
    EVT_RIGHT_DOWN(CBitmapButton::onMouse)
    EVT_RIGHT_UP(CBitmapButton::onMouse)
    EVT_MOTION(CBitmapButton::onMouse)
    EVT_LEFT_DCLICK(CBitmapButton::onMouse)
    EVT_MIDDLE_DCLICK(CBitmapButton::onMouse)
    EVT_RIGHT_DCLICK(CBitmapButton::onMouse)
    EVT_LEAVE_WINDOW(CBitmapButton::onMouse)
    EVT_ENTER_WINDOW(CBitmapButton::onMouse)
    EVT_MOUSEWHEEL(CBitmapButton::onMouse)
    EVT_SIZE(CBitmapButton::onSize)
    EVT_MOUSE_CAPTURE_LOST(CBitmapButton::onCaptureLost)
wxEND_EVENT_TABLE()

CBitmapButton::CBitmapButton(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& normal,
                             const wxBitmap& hover, const wxBitmap& pressed, const wxPoint& position,
                             const wxSize& size, long style, const wxValidator& validator, const wxString& name) {
    initMembers();
    Create(parent, id, label, normal, hover, pressed, position, size, style, validator, name);
}

CBitmapButton::~CBitmapButton() {
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture()) ReleaseMouse();
    m_fadeTimer.Stop();
    m_pAnimator.reset();
}

void CBitmapButton::initMembers() {
    m_bHover = false;
    m_textMargin = wxSize(4, 4);
    m_imageMargin = wxSize(2, 2);
    m_nPressCount = 0;
    m_pAnimator.reset();
}

// The style argument is ignored: the button is created without a border and clips its children.
bool CBitmapButton::Create(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& normal,
                           const wxBitmap& hover, const wxBitmap& pressed, const wxPoint& position,
                           const wxSize& size, long /*style*/, const wxValidator& validator, const wxString& name) {
    SetBackgroundStyle(wxBG_STYLE_CUSTOM);
    // The label and pictures are stored before the base window is created, so a size event or size
    // query during creation already finds them.
    m_sLabel = label;
    if (normal.IsOk()) {
        m_normalImage = normal;
        wxImage image = normal.ConvertToImage();
        unsigned char* rgb = image.GetData();
        const size_t bytes = size_t(image.GetWidth()) * size_t(image.GetHeight()) * 3;
        // The disabled picture is the normal one at half brightness: a colour value of 200 becomes
        // 100. Transparency is held apart from these bytes and stays as it is.
        for (size_t i = 0; i < bytes; ++i) rgb[i] = static_cast<unsigned char>(rgb[i] / 2);
        m_disabledImage = wxBitmap(image);
    }
    if (hover.IsOk()) m_hoverImage = hover;
    if (pressed.IsOk()) m_pressedImage = pressed;
    m_bImageCentered = false;
    m_nTextHeight = 0;
    if (!wxControl::Create(parent, id, position, size, wxBORDER_NONE | wxCLIP_CHILDREN, validator, name))
        return false;
    wxControl::SetLabel(label);
    SetBackgroundColour(parent->GetBackgroundColour());
    SetForegroundColour(parent->GetForegroundColour());
    SetFont(parent->GetFont());
    layoutContent();
    Refresh(false);
    return true;
}

// Turning animation on twice keeps the running animator. Turning it off in mid-fade stops the
// timer before the animator goes and repaints, since the plain hover or normal picture must
// replace the blend. The result is always wxTHREAD_NO_ERROR.
wxThreadError CBitmapButton::setAnimated(bool on) {
    if (on) {
        if (!m_pAnimator) m_pAnimator = std::make_unique<CButtonAnimator>(this);
    } else if (m_pAnimator) {
        m_fadeTimer.Stop();
        m_pAnimator.reset();
        Refresh(false);
    }
    return wxTHREAD_NO_ERROR;
}

bool CBitmapButton::Enable(bool enable) {
    const bool changed = wxControl::Enable(enable);
    if (changed) Refresh(true);
    return changed;
}

wxString CBitmapButton::wrapLabel(int width, wxSize* extent) const {
    CTextFitter fitter(GetFont());
    // The margin is taken off on both sides: with the initial margin of 4, a button 100 pixels
    // wide leaves 92 for the text.
    const wxString wrapped = fitter.fitText(m_sLabel, width - 2 * m_textMargin.GetWidth());
    if (extent) {
        // Measuring text needs a device context, and this method also runs outside painting, so a
        // one-pixel bitmap serves as its target.
        wxBitmap bitmap(1, 1);
        wxMemoryDC dc(bitmap);
        dc.SetFont(GetFont());
        *extent = dc.GetMultiLineTextExtent(wrapped);
    }
    return wrapped;
}

void CBitmapButton::layoutContent() {
    const wxSize size = GetSize();
    const int w = size.GetWidth(), h = size.GetHeight();
    if (!m_sLabel.empty()) {
        wxSize extent;
        wrapLabel(w, &extent);
        m_nTextHeight = extent.GetHeight();
    } else {
        m_nTextHeight = 0;
    }
    const bool image = m_normalImage.IsOk();
    int total = m_nTextHeight;
    if (image) total += m_normalImage.GetHeight();
    if (image && !m_sLabel.empty()) total += m_imageMargin.GetHeight();
    // Picture, gap and text are centred as one block, then y moves past the picture to the text.
    // With a height of 60, a picture of 32, a gap of 2 and text of 14, the block is 48 high and
    // starts at 6, so the text starts at 40.
    int y = h / 2 - total / 2;
    if (image) y += m_normalImage.GetHeight() + m_imageMargin.GetHeight();
    if (!m_sLabel.empty()) m_textTop = wxPoint(0, y);
}

// The label is wrapped at the present width, so the best height depends on how wide the button is
// now. A picture 32 by 32 with margins of 2 needs 36 in width; a label of 50 by 14 with margins of
// 4 needs 58. The result is 58 by 48, with 2 pixels between picture and text.
wxSize CBitmapButton::DoGetBestSize() const {
    const_cast<CBitmapButton*>(this)->InvalidateBestSize();
    int imageWidth = 0, imageHeight = 0;
    if (m_normalImage.IsOk()) {
        imageWidth = m_normalImage.GetWidth() + 2 * m_imageMargin.GetWidth();
        imageHeight = m_normalImage.GetHeight();
    }
    int labelWidth = 0, textHeight = 0;
    if (!m_sLabel.empty()) {
        wxSize extent;
        wrapLabel(GetSize().GetWidth(), &extent);
        labelWidth = extent.GetWidth() + 2 * m_textMargin.GetWidth();
        textHeight = extent.GetHeight();
    }
    const int width = labelWidth >= imageWidth ? labelWidth : imageWidth;
    int height = imageHeight + textHeight;
    if (m_normalImage.IsOk() && !m_sLabel.empty()) height += 2;
    return wxSize(width, std::max(height, 0));
}

wxBitmap CBitmapButton::makeHoverBlend(double blend) const {
    if (!m_normalImage.IsOk()) return wxBitmap();
    if (!m_hoverImage.IsOk()) return m_normalImage;
    // Opacity is capped rather than scaled. A blend of 0.5 gives a cap of 127: opaque pixels drop
    // from 255 to 127, while a pixel at 100 keeps its value. Transparent parts of the hover
    // picture therefore stay transparent.
    const int cap = std::clamp(static_cast<int>(blend * 255), 0, 255);
    wxImage image = m_hoverImage.ConvertToImage();
    if (!image.HasAlpha()) {
        // An opaque picture would cover the normal one at any blend.
        image.InitAlpha();
    }
    unsigned char* alpha = image.GetAlpha();
    const size_t count = size_t(image.GetWidth()) * size_t(image.GetHeight());
    for (size_t i = 0; i < count; ++i) alpha[i] = static_cast<unsigned char>(std::min<int>(alpha[i], cap));
    return wxBitmap(image);
}

void CBitmapButton::paintButton(wxDC& dc) {
    const wxSize size = GetClientSize();
    const int w = size.GetWidth(), h = size.GetHeight();
    const wxColour background = GetBackgroundColour();
    dc.SetBrush(wxBrush(background, wxBRUSHSTYLE_SOLID));
    dc.SetPen(wxPen(background, 1, wxPENSTYLE_SOLID));
    dc.DrawRectangle(0, 0, w, h);
    // The shared paint buffer holds whatever was drawn last: without all
    // three pictures only the background is shown.
    if (!m_pressedImage.IsOk() || !m_hoverImage.IsOk() || !m_normalImage.IsOk()) return;

    wxPoint at(0, 0);
    if (m_bImageCentered) {
        at = wxPoint((w - m_normalImage.GetWidth()) / 2, (h - m_nTextHeight - m_normalImage.GetHeight()) / 2);
    }
    // A press takes precedence over hover and fade. During a fade the normal picture is drawn
    // first and shows through the capped hover picture.
    if (m_nPressCount != 0) {
        dc.DrawBitmap(m_pressedImage, at, true);
    } else if (!m_pAnimator) {
        dc.DrawBitmap(m_bHover ? m_hoverImage : m_normalImage, at, true);
    } else {
        dc.DrawBitmap(m_normalImage, at, true);
        const wxBitmap blended = makeHoverBlend(m_pAnimator->getBlend());
        if (blended.IsOk()) dc.DrawBitmap(blended, at, true);
    }
    wxColour labelColour = GetForegroundColour();
    if (!IsEnabled()) {
        // Drawn over the picture chosen above, so a disabled button looks dimmed whatever its
        // hover or press state.
        dc.DrawBitmap(m_disabledImage, at, true);
        labelColour = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    }
    if (m_sLabel.empty()) return;
    dc.SetFont(GetFont());
    dc.SetTextBackground(background);
    dc.SetTextForeground(labelColour);
    wxSize extent;
    const wxString wrapped = wrapLabel(w, &extent);
    // The null escape character switches escaping off, so a backslash in the label is kept as
    // text.
    const wxArrayString lines = wxSplit(wrapped, '\n', '\0');
    // The measured height is shared equally among the lines: 42 pixels for 3 lines give 14 each.
    // An empty list must not reach the division.
    const int lineHeight = lines.empty() ? 0 : extent.GetHeight() / static_cast<int>(lines.size());
    int y = m_textTop.y;
    for (const wxString& line : lines) {
        const int lineWidth = dc.GetTextExtent(line).GetWidth();
        dc.DrawText(line, (w - lineWidth) / 2, y);
        y += lineHeight;
    }
}

void CBitmapButton::onPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this);
    paintButton(dc);
}

// The event is handled before this call returns, so the handler may already have destroyed the
// button by then.
void CBitmapButton::sendClick() {
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    click.SetExtraLong(wxEVT_LEFT_UP);
    GetEventHandler()->ProcessEvent(click);
}

// Does nothing without an animator. A fade reversed halfway continues from its present blend,
// because only the step changes; a timer already running keeps its rhythm.
void CBitmapButton::startFade(double step) {
    if (!m_pAnimator) return;
    m_pAnimator->setStep(step);
    if (!m_fadeTimer.IsRunning()) m_fadeTimer.Start(CButtonAnimator::kTickMilliseconds);
}

void CBitmapButton::stepFade() {
    if (!m_pAnimator) {
        m_fadeTimer.Stop();
        return;
    }
    m_pAnimator->advance();
    // The repaint is requested before the stop check, so the final blend of 0 or 1 is shown too.
    Refresh(true);
    if (m_pAnimator->getStep() == 0) m_fadeTimer.Stop();
}

void CBitmapButton::onMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        // With the mouse captured, the release arrives here even when the pointer has left the
        // button.
        if (!HasCapture()) CaptureMouse();
        ++m_nPressCount;
        Refresh(false);
    } else if (type == wxEVT_LEFT_DCLICK) {
        ++m_nPressCount;
        Refresh(false);
    } else if (type == wxEVT_LEFT_UP) {
        // A press that came as a double click takes no capture, and releasing without one is an
        // error in wxWidgets, hence the test.
        if (HasCapture()) ReleaseMouse();
        const wxSize size = GetSize();
        // Letting go outside the button cancels the click.
        const bool inside = wxRect(0, 0, size.GetWidth(), size.GetHeight()).Contains(event.GetPosition());
        // Shown released before the command runs: it may open a modal window.
        m_nPressCount = 0;
        Refresh(false);
        if (inside) {
            // The command handler may delete the button. The weak reference turns null in that
            // case, and no member may be touched afterwards.
            wxWeakRef<CBitmapButton> self(this);
            sendClick();
            if (!self) return;
        }
    } else if (type == wxEVT_ENTER_WINDOW) {
        startFade(CButtonAnimator::kStep);
        m_bHover = true;
        // Dragging out with the button held lowers the count from 1 to 0 and shows the button
        // released; dragging back in raises it to 1 again. The capture test ignores a press that
        // began in another window.
        if (event.LeftIsDown() && HasCapture()) ++m_nPressCount;
        SetCursor(wxCursor(wxCURSOR_HAND));
        Refresh(false);
    } else if (type == wxEVT_LEAVE_WINDOW) {
        startFade(-CButtonAnimator::kStep);
        m_bHover = false;
        if (event.LeftIsDown() && HasCapture()) m_nPressCount = std::max(0, m_nPressCount - 1);
        SetCursor(wxCursor(wxCURSOR_ARROW));
        Refresh(false);
    }
    // Every other mouse event ends here.
}

void CBitmapButton::onSize(wxSizeEvent& event) {
    layoutContent();
    Refresh(false);
    // Skipping passes the size event on to the default handling.
    event.Skip();
}

// wxWidgets expects a window that captures the mouse to handle this event. No release will follow,
// so the count is cleared here; otherwise the button would stay drawn as pressed. No click is
// sent.
void CBitmapButton::onCaptureLost(wxMouseCaptureLostEvent&) {
    m_nPressCount = 0;
    Refresh(false);
}

}  // namespace graphics::components
