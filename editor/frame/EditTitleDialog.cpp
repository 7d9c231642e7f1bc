/*
 * Shows a modal dialog, loaded from the XRC resources, in which the user edits a title. The
 * constructor fills in the caller's texts and the icon, run() puts the current title in and opens
 * the dialog, and the button handlers end the modal loop with the id that run() tests. No control
 * pointer is kept between calls: each use looks its control up by name.
 */
#include "editor/frame/EditTitleDialog.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/XrcChild.h"
#include "editor/shell/Error.h"
#include "editor/shell/SkinManager.h"

namespace med {

namespace {

// Wide enough for a title and a two-line explanation.
constexpr int kTextWidth = 360;

// Throws an error naming the control instead of returning null, so callers use the result
// unchecked.
template <class T>
T* find(const wxWindow* parent, const char* name) {
    T* found = wxutil::xrcChild<T>(parent, name);
    if (!found) throw CError(8, wxString("The title dialog lacks the control ") + name);
    return found;
}

}  // namespace

wxBEGIN_EVENT_TABLE(CEditTitleDialog, wxDialog)
    EVT_BUTTON(XRCID("OkButton"), CEditTitleDialog::onOk)
    EVT_BUTTON(XRCID("CancelButton"), CEditTitleDialog::onCancel)
wxEND_EVENT_TABLE()

CEditTitleDialog::CEditTitleDialog(wxWindow* parent, const wxString& caption, const wxString& explanation) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "med.EditTitleDialog"))
        throw CError(8, "The resource med.EditTitleDialog is missing");
    SetTitle(caption);
    find<wxStaticText>(this, "FirstTextLabel")->SetLabel(caption);
    auto* second = find<wxStaticText>(this, "SecondTextLabel");
    second->SetLabel(explanation);
    // Wrap() breaks the label's present text, so it must follow SetLabel(); a label set later
    // would be unwrapped.
    second->Wrap(kTextWidth);
    peru::P<CSkinManagerBitmap> bitmap = CSkinManager::getInstance()->getBitmap("32x32_edit_title.png");
    if (bitmap && bitmap->getBitmap()) find<wxStaticBitmap>(this, "TopLeftIcon")->SetBitmap(*bitmap->getBitmap());
    // Escape and the close box answer as Cancel does.
    SetEscapeId(XRCID("CancelButton"));
    // Sizing waits until both labels and the icon are in, and centring until the size is final.
    Layout();
    Fit();
    CentreOnParent();
}

CEditTitleDialog::~CEditTitleDialog() = default;

bool CEditTitleDialog::run(wxString& title) {
    auto* edit = find<wxTextCtrl>(this, "TitleEdit");
    // ChangeValue() sends no text event, unlike SetValue().
    edit->ChangeValue(title);
    edit->SetFocus();
    edit->SelectAll();
    Layout();
    if (ShowModal() != wxID_OK) return false;
    title = edit->GetValue();
    return true;
}

void CEditTitleDialog::onOk(wxCommandEvent&) {
    wxutil::runCommand(this, [this] {
        // Blanks are a title; only nothing at all is refused.
        if (find<wxTextCtrl>(this, "TitleEdit")->GetValue().empty()) {
            wxMessageBox(peru::localizeToWx("med.CEditTitleDialog.notitle.message", "Please enter a title"),
                         peru::localizeToWx("med.CEditTitleDialog.notitle.title", "Missing title"),
                         wxOK | wxICON_ERROR, this);
            // Without EndModal() the dialog stays open for another try.
            return;
        }
        EndModal(wxID_OK);
    });
}

void CEditTitleDialog::onCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace med
