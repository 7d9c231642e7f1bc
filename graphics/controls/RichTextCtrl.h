// The rich-text editing control of the text dialog: it loads a buffer as a
// fresh document, copies its content out through the rich-text XML format,
// and paints through an effect DC so that text in the control's background
// colour stays readable behind a halo.
#pragma once

#include <wx/richtext/richtextctrl.h>

namespace graphics::components {

class CRichTextCtrl : public wxRichTextCtrl {
public:
    CRichTextCtrl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& value = wxEmptyString,
                  const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                  long style = wxRE_MULTILINE, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = wxTextCtrlNameStr);
    ~CRichTextCtrl() override;

    // The source's content with an empty undo list; always true.
    bool setBuffer(const wxRichTextBuffer& source);
    // Replaces the target's content with this control's.
    void copyBufferTo(wxRichTextBuffer* target);

    void onPaint(wxPaintEvent& event);

    // Text typed in place of a selection takes the character style of the
    // selection's first character, not that of whatever run is left at the caret.
    bool DeleteSelectedContent(long* newPos = nullptr) override;

    // Ignored while the control paints: showing and hiding the caret there
    // would ask for the next paint at once.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

private:
    bool m_bPainting = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
