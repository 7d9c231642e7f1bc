/*
 * Answers a paint event by letting the virtual paint draw into a new bitmap of the client size and
 * copying the result to the window. CHeaderWindow inherits that path and supplies the drawing: a
 * left picture, a background widened to the remaining space and two optional texts on top. It
 * keeps the widened background between paints. Its setters only store the texts, which show with
 * the next paint.
 */
#include "graphics/controls/CustomWindow.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace graphics::components {

wxBEGIN_EVENT_TABLE(CCustomWindow, wxWindow)
    EVT_PAINT(CCustomWindow::onPaint)
wxEND_EVENT_TABLE()

CCustomWindow::CCustomWindow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                             long style, const wxString& name) {
    // Set before the window exists, as GTK wants for custom painting.
    SetBackgroundStyle(wxBG_STYLE_CUSTOM);
    Create(parent, id, position, size, style, name);
}

CCustomWindow::~CCustomWindow() = default;

void CCustomWindow::paint(wxDC&) {}

void CCustomWindow::onPaint(wxPaintEvent&) {
    // Made before the early return below, because a paint handler has to create a wxPaintDC even
    // when it draws nothing; on Windows the area otherwise stays invalid and paint events keep
    // coming.
    wxPaintDC target(this);
    const wxSize size = GetClientSize();
    // A bitmap of no pixels cannot be made; there is nothing to show either.
    if (size.x <= 0 || size.y <= 0) return;
    // Made anew for each paint, so a resize needs no handling of its own.
    wxBitmap buffer(size.x, size.y);
    wxMemoryDC memory(buffer);
    paint(memory);
    target.Blit(0, 0, size.x, size.y, &memory, 0, 0, wxCOPY, false);
}

wxBEGIN_EVENT_TABLE(CHeaderWindow, CCustomWindow)
    EVT_ERASE_BACKGROUND(CHeaderWindow::onEraseBackground)
wxEND_EVENT_TABLE()

CHeaderWindow::CHeaderWindow(wxWindow* parent, wxWindowID id, const wxBitmap& left, const wxBitmap& background,
                             const wxPoint& position, const wxString& name)
    : CCustomWindow(parent, id, position, wxDefaultSize, 0, name), m_background(background), m_left(left) {
    const int height = m_background.IsOk() ? m_background.GetHeight() : 0;
    // Equal minimum and maximum heights pin the height for sizers, while -1 leaves the width free.
    SetMinSize(wxSize(-1, height));
    SetMaxSize(wxSize(-1, height));
}

CHeaderWindow::~CHeaderWindow() = default;

void CHeaderWindow::onEraseBackground(wxEraseEvent& event) { event.Skip(); }

void CHeaderWindow::paint(wxDC& dc) {
    const int leftWidth = m_left.IsOk() ? m_left.GetWidth() : 0;
    const int width = GetClientSize().x - leftWidth;
    // Made anew when the free width differs from the cached picture's. With a client width of 400,
    // a left picture of 50 and a background of 100, the background is stretched to 350 and reused
    // until the window's width changes. A free width of zero or less never reaches Rescale, as no
    // valid picture is narrower than that.
    if (m_background.IsOk() && (!m_stretched.IsOk() || m_stretched.GetWidth() != width)) {
        wxImage image = m_background.ConvertToImage();
        // A wider background is drawn as it is and clipped at the edge.
        if (image.GetWidth() < width) image.Rescale(width, image.GetHeight(), wxIMAGE_QUALITY_NORMAL);
        m_stretched = wxBitmap(image);
    }
    if (m_left.IsOk()) dc.DrawBitmap(m_left, 0, 0, false);
    if (m_stretched.IsOk()) dc.DrawBitmap(m_stretched, leftWidth, 0, false);
    if (!m_sText.empty()) {
        dc.SetTextForeground(wxColour(255, 255, 255));
        dc.SetFont(wxFont(wxNORMAL_FONT->GetPointSize(), wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL,
                          wxFONTWEIGHT_BOLD, false, "Arial"));
        // Measured from the window's edge and not from leftWidth, so this line can lie over the
        // left picture; the heading below starts to the right of it.
        dc.DrawText(m_sText, 10, 44);
    }
    if (!m_sHeading.empty()) {
        dc.SetFont(wxFont(24, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));
        // The grey copy, one pixel further right and down, is the shadow; it has to come first so
        // that the white text covers it.
        dc.SetTextForeground(wxColour(128, 128, 128));
        dc.DrawText(m_sHeading, leftWidth + 11, 5);
        dc.SetTextForeground(wxColour(255, 255, 255));
        dc.DrawText(m_sHeading, leftWidth + 10, 4);
    }
}

}  // namespace graphics::components
