/*
 * Asks the user what to do once an encoding has finished and hands the answer back as a value. The
 * constructor loads the window from XRC, sets its labels and fills the content panel with four
 * picture buttons. getAction shows the dialog modally; a click on a picture button reaches
 * onAction, which stores the choice and ends the modal loop. Carrying out the choice is left to
 * the caller.
 */
#include "editor/production/FinishedEncodingDialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/XrcChild.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"
#include "graphics/controls/BitmapButton.h"

namespace med {

namespace {

using wxutil::text;

// The lookup is dereferenced without a null check, so the name must exist in the skin.
const wxBitmap& skinBitmap(const wxString& name) { return *CSkinManager::getInstance()->getBitmap(name)->getBitmap(); }

using wxutil::xrcChild;

}  // namespace

// The picture buttons are children of the content panel; their clicks arrive here because command
// events travel up to the parent window.
wxBEGIN_EVENT_TABLE(CFinishedEncodingDialog, wxDialog)
    EVT_BUTTON(XRCID("CloseButton"), CFinishedEncodingDialog::onClose)
    EVT_BUTTON(CFinishedEncodingDialog::kPlayFileId, CFinishedEncodingDialog::onAction)
    EVT_BUTTON(CFinishedEncodingDialog::kOpenFolderId, CFinishedEncodingDialog::onAction)
    EVT_BUTTON(CFinishedEncodingDialog::kNewProjectId, CFinishedEncodingDialog::onAction)
    EVT_BUTTON(CFinishedEncodingDialog::kOpenProjectId, CFinishedEncodingDialog::onAction)
wxEND_EVENT_TABLE()

CFinishedEncodingDialog::CFinishedEncodingDialog(wxWindow* parent) {
    // Creates the window for this object; the child lookups below find nothing before it.
    wxXmlResource::Get()->LoadDialog(this, parent, "med.FinishedEncodingDialog");
    if (auto* label = xrcChild<wxStaticText>(this, "FirstTextLabel"))
        label->SetLabel(text("med.CFinishedEncodingDialog.title1", "Finished encoding"));
    if (auto* label = xrcChild<wxStaticText>(this, "SecondTextLabel"))
        label->SetLabel(text("med.CFinishedEncodingDialog.title2",
                             "The encoding was finished successfully. What would you like to do now?"));
    if (auto* icon = xrcChild<wxStaticBitmap>(this, "TopLeftIcon")) icon->SetBitmap(skinBitmap("32x32_slideshow_settings.png"));

    if (auto* content = xrcChild<wxPanel>(this, "ContentPanel")) {
        auto* grid = new wxGridSizer(2, 2, 0, 0);
        content->SetSizer(grid);
        struct SButton {
            int id;
            const char *key, *label, *picture;
        };
        // The grid fills row by row: play and open folder first, then the two project buttons.
        const SButton buttons[] = {
            {kPlayFileId, "med.CFinishedEncodingDialog.playfile", "Play the produced video file",
             "72x72_finishedEncoding_play"},
            {kOpenFolderId, "med.CFinishedEncodingDialog.openfolder", "Open the target folder", "72x72_openfolder"},
            {kNewProjectId, "med.CFinishedEncodingDialog.newproject", "Create a new Project", "72x72_newProject"},
            {kOpenProjectId, "med.CFinishedEncodingDialog.openproject", "Open another project", "72x72_openProject"},
        };
        for (const SButton& b : buttons) {
            // Base name of three pictures: "72x72_openfolder" gives "72x72_openfolder.png",
            // "72x72_openfolder_hover.png" and "72x72_openfolder_pressed.png".
            const wxString picture(b.picture);
            auto* button = new graphics::components::CBitmapButton(
                content, b.id, text(b.key, b.label), skinBitmap(picture + ".png"), skinBitmap(picture + "_hover.png"),
                skinBitmap(picture + "_pressed.png"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                "CBitmapButton");
            button->setAnimated(true);
            button->setToggle(true);
            grid->Add(button, 1, wxEXPAND | wxALL, 5);
        }
        content->Layout();
    }
    // Escape answers as the close button does.
    SetEscapeId(XRCID("CloseButton"));
    // Fits the dialog to its content and makes that the minimum size, so it must follow the adding
    // of the buttons; centring comes last because it depends on the final size.
    if (wxSizer* sizer = GetSizer()) sizer->SetSizeHints(this);
    Layout();
    if (parent) centerWindowOn(parent, this);
}

// m_nAction counts only after wxID_OK; closing ends with wxID_CLOSE and so yields kNothing.
int CFinishedEncodingDialog::getAction() { return ShowModal() == wxID_OK ? m_nAction : kNothing; }

void CFinishedEncodingDialog::onClose(wxCommandEvent&) { EndModal(wxID_CLOSE); }

void CFinishedEncodingDialog::onAction(wxCommandEvent& event) {
    switch (event.GetId()) {
        case kPlayFileId: m_nAction = kPlayFile; break;
        case kNewProjectId: m_nAction = kNewProject; break;
        case kOpenFolderId: m_nAction = kOpenFolder; break;
        case kOpenProjectId: m_nAction = kOpenProject; break;
        // An unknown id leaves the dialog open and the stored action unchanged.
        default: return;
    }
    EndModal(wxID_OK);
}

}  // namespace med
