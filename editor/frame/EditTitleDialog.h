// Asks for a title text that is not empty; the caller passes its own
// caption and explanation.
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

class wxCommandEvent;

namespace med {

class CEditTitleDialog : public wxDialog {
public:
    // The caption is both the window title and the bold line at the top.
    CEditTitleDialog(wxWindow* parent, const wxString& caption, const wxString& explanation);
    ~CEditTitleDialog() override;

    // Shows title for editing; on OK it becomes the edited text. True on OK.
    bool run(wxString& title);

private:
    void onOk(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
