// Windows that draw themselves completely: every paint goes into an
// off-screen bitmap of the client size, which is then copied to the screen
// in one go. The bitmap is not cleared first, so a subclass draws it all.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

namespace graphics::components {

class CCustomWindow : public wxWindow {
public:
    CCustomWindow(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = wxPanelNameStr);
    ~CCustomWindow() override;

    // Draws the whole client area; dc is a memory DC of the client size.
    virtual void paint(wxDC& dc);

private:
    void onPaint(wxPaintEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The banner at the top of the main frame: a left picture and a background
// stretched over the rest of the width, with an optional heading and text
// line. Its height is the background's; its width is any.
class CHeaderWindow : public CCustomWindow {
public:
    CHeaderWindow(wxWindow* parent, wxWindowID id, const wxBitmap& left, const wxBitmap& background,
                  const wxPoint& position = wxDefaultPosition, const wxString& name = wxPanelNameStr);
    ~CHeaderWindow() override;

    void paint(wxDC& dc) override;

    void setText(const wxString& text) { m_sText = text; }
    void setHeading(const wxString& heading) { m_sHeading = heading; }

private:
    void onEraseBackground(wxEraseEvent& event);

    wxString m_sText;
    wxString m_sHeading;
    wxBitmap m_background;
    wxBitmap m_left;
    // The background at the last free width.
    wxBitmap m_stretched;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
