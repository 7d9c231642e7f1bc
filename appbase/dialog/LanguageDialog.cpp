/*
 * Builds the language chooser and fills its list from the pack group of one module. The base class
 * lays out the controls and binds their events to virtual handlers, and the derived class
 * localizes the texts and supplies the answers. applySelection drives one run: it refills the
 * list, shows the dialog modally and then maps the selected row back to a pack through the index
 * stored in the row's item data. The row pictures live in an image list that the dialog itself
 * owns and refills together with the rows.
 */
#include "appbase/dialog/LanguageDialog.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include "appbase/dialog/SkinManager.h"
#include "appbase/wxutil/LocaleManager.h"

namespace common::dialog::wx {

// --- CLanguageDialogBase ---

CLanguageDialogBase::CLanguageDialogBase(wxWindow* parent, wxWindowID id, const wxString& title,
                                         const wxPoint& position, const wxSize& size, long style)
    : wxDialog(parent, id, title, position, size, style) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    m_pHeaderBitmap = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    main->Add(m_pHeaderBitmap, 0, 0, 5);
    main->Add(0, 4, 0, wxEXPAND, 5);

    auto* promptRow = new wxBoxSizer(wxHORIZONTAL);
    m_pCurrentFlag = new wxStaticBitmap(this, wxID_ANY, wxNullBitmap);
    promptRow->Add(m_pCurrentFlag, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 5);
    m_pPrompt = new wxStaticText(this, wxID_ANY, "Please select the language you would like to use.");
    // A width of -1 turns wrapping off, so the prompt stays on one line.
    m_pPrompt->Wrap(-1);
    promptRow->Add(m_pPrompt, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    promptRow->AddStretchSpacer();
    main->Add(promptRow, 0, wxEXPAND, 5);

    auto* listRow = new wxBoxSizer(wxVERTICAL);
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL);
    listRow->Add(m_pList, 1, wxEXPAND | wxALL, 5);
    // The list row alone has proportion 1, so it takes up the extra height while the other rows
    // keep their natural height.
    main->Add(listRow, 1, wxEXPAND, 5);

    // The control needs a label or an address that is not empty, hence the placeholder label. The
    // address stays empty because a click is answered by the event handler.
    m_pMoreLanguages = new wxHyperlinkCtrl(this, wxID_ANY, "AdditionalLanguagesHyperlink", wxString(),
                                           wxDefaultPosition, wxDefaultSize, wxHL_DEFAULT_STYLE);
    main->Add(m_pMoreLanguages, 0, wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer();
    m_pOkButton = new wxButton(this, wxID_ANY, "OK");
    buttonRow->Add(m_pOkButton, 0, wxALL, 5);
    m_pCancelButton = new wxButton(this, wxID_ANY, "Cancel");
    buttonRow->Add(m_pCancelButton, 0, wxALL, 5);
    main->Add(buttonRow, 0, wxEXPAND, 5);

    SetSizer(main);
    Layout();
    // Binding a pointer to a virtual member calls the override of the derived class, so
    // CLanguageDialog needs no bindings of its own.
    m_pMoreLanguages->Bind(wxEVT_HYPERLINK, &CLanguageDialogBase::onMoreLanguages, this);
    m_pOkButton->Bind(wxEVT_BUTTON, &CLanguageDialogBase::onOk, this);
    m_pCancelButton->Bind(wxEVT_BUTTON, &CLanguageDialogBase::onCancel, this);
}

// The child controls still exist here, since the window base class destroys them later. After
// unbinding, none of them can call a handler of a dialog that is half torn down.
CLanguageDialogBase::~CLanguageDialogBase() {
    m_pMoreLanguages->Unbind(wxEVT_HYPERLINK, &CLanguageDialogBase::onMoreLanguages, this);
    m_pOkButton->Unbind(wxEVT_BUTTON, &CLanguageDialogBase::onOk, this);
    m_pCancelButton->Unbind(wxEVT_BUTTON, &CLanguageDialogBase::onCancel, this);
}

// Defined here because the header only forward declares the event type, and Skip needs its full
// definition.
void CLanguageDialogBase::onMoreLanguages(wxHyperlinkEvent& event) { event.Skip(); }

// --- CLanguageDialog ---

CLanguageDialog::CLanguageDialog(wxWindow* parent, const wxBitmap& header)
    : CLanguageDialogBase(parent, wxID_ANY, "Select Language", wxDefaultPosition, wxSize(420, 298)) {
    m_pHeaderBitmap->SetBitmap(header);
    // The header picture sets the window width: one 600 pixels wide gives 600 x 500. Without a
    // valid picture the width stays at the 420 passed to the base class; the height becomes 500
    // either way.
    SetSize(header.IsOk() ? header.GetWidth() : GetSize().GetWidth(), 500);
    m_pList->InsertColumn(0, peru::localizeToWx("common.dialog.wx.CLanguageDialog.Language", "Language"),
                          wxLIST_FORMAT_LEFT, 250);
    m_pList->InsertColumn(1, peru::localizeToWx("common.dialog.wx.CLanguageDialog.NativeName", "Native Name"),
                          wxLIST_FORMAT_LEFT, 150);
    m_pList->InsertColumn(2, peru::localizeToWx("common.dialog.wx.CLanguageDialog.Comment", "Comment"),
                          wxLIST_FORMAT_LEFT, 150);
    m_pPrompt->SetLabel(peru::localizeToWx("common.dialog.wx.CLanguageDialog.Select_Language",
                                           "Please select the language you would like to use."));
    m_pMoreLanguages->SetLabel(peru::localizeToWx("common.dialog.wx.CLanguageDialog.AdditionalLanguage",
                                                  "Is your language not available? Click here!"));
    m_pOkButton->SetLabel(peru::localizeToWx("common.dialog.wx.OK", "OK"));
    m_pCancelButton->SetLabel(peru::localizeToWx("common.dialog.wx.Cancel", "Cancel"));
    SetTitle(peru::localizeToWx("common.dialog.wx.CLanguageDialog.Title", "Select Language"));
    m_pImageList = new wxImageList(16, 16, true, 1);
    // SetImageList, unlike AssignImageList, leaves ownership with the caller, so the destructor
    // has to delete the image list.
    m_pList->SetImageList(m_pImageList, wxIMAGE_LIST_SMALL);
}

CLanguageDialog::~CLanguageDialog() {
    // The list control outlives this destructor body, so it must let go of the image list before
    // that is deleted.
    m_pList->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    delete m_pImageList;
    m_pInet = nullptr;
}

// The network wrapper is held only while the dialog runs. code is written only after OK with a
// different tag; on cancel, or when the current language is confirmed, it keeps what the caller
// put in.
bool CLanguageDialog::applySelection(brl_manager::IBrlInetManager* inet, const wxString& moduleName,
                                     wxString& code) {
    m_pInet = inet;
    // Without a network wrapper there is nothing to open the page with, so the link is hidden.
    m_pMoreLanguages->Show(inet != nullptr);
    fillLanguageList(moduleName);
    CentreOnParent(wxBOTH);
    m_pList->SetFocus();
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    const wxString current = locale->getLanguage();
    const peru::P<wxutil::CLocalePacks> group = locale->findPackGroup(moduleName);

    const int result = ShowModal();

    // ShowModal only hides the dialog when it ends, so the list and its selection can still be
    // read here.
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (result == wxID_OK && row >= 0 && group) {
        // The item data holds the pack's index in the group, as stored by fillLanguageList. Both
        // methods must therefore look up the group by the same module name.
        const int index = static_cast<int>(m_pList->GetItemData(row));
        const wxString tag = group->getPack(index)->getLanguageText();
        if (current != tag) {
            code = tag;
            wxMessageBox(peru::localizeToWx("CSelectLanguageDialog.NewLanguageAfterRestart",
                                            "The new language will become active the next time the program is "
                                            "started."),
                         peru::localizeToWx("common.dialog.wx.CLanguageDialog.Information", "Information"),
                         wxOK | wxCENTRE, nullptr);
        }
    }
    m_pInet = nullptr;
    // OK counts as true even when the language did not change, so callers have to look at code to
    // tell the two apart.
    return result == wxID_OK;
}

void CLanguageDialog::fillLanguageList(const wxString& moduleName) {
    m_pList->DeleteAllItems();
    // Image indexes start again at 0 with the new rows; leftovers of an earlier fill would only
    // pile up.
    m_pImageList->RemoveAll();
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    const peru::P<wxutil::CLocalePacks> group = locale->findPackGroup(moduleName);
    const wxString current = locale->getLanguage().Lower();
    CSkinManager* skin = CSkinManager::getInstance();
    bool currentFlagShown = false;
    const int count = group ? group->getCount() : 0;
    for (int i = 0; i < count; ++i) {
        const peru::P<wxutil::CLanguageInfo> pack = group->getPack(i);
        const wxString code = pack->getLanguageText();
        const long row =
            m_pList->InsertItem(i, wxString::Format("%s - %s", pack->getLanguageName(), pack->getCountryName()));
        m_pList->SetItemData(row, i);
        m_pList->SetItem(row, 1,
                         wxString::Format("%s - %s", pack->getNativeLanguageName(), pack->getNativeCountryName()));
        m_pList->SetItem(row, 2, pack->getComment());

        const bool isCurrent = code.Lower() == current;
        wxBitmap* flag = skin->getFlagBitmap(code);
        // The '\0' switches off the escape character, which wxSplit would otherwise take to be a
        // backslash.
        const wxArrayString subtags = wxSplit(code, '-', '\0');
        if (!flag && subtags.size() == 3) flag = skin->getFlagBitmap(subtags[0] + "-" + subtags[1]);
        // A flag file that does not decode is shown as no picture.
        if (flag && flag->IsOk()) {
            // Add answers the index of the new image, which can differ from the row. If the second
            // of three packs has no usable flag, the rows get images 0, -1 and 1.
            m_pList->SetItemImage(row, m_pImageList->Add(*flag));
            if (isCurrent) {
                m_pCurrentFlag->SetBitmap(*flag);
                currentFlagShown = true;
            }
        } else {
            m_pList->SetItemImage(row, -1);
        }
        // The same bits serve as state and as mask: marks with marks sets both, 0 with marks
        // clears both and leaves other state bits alone.
        const long marks = wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED;
        if (isCurrent) {
            m_pList->SetItemState(row, marks, marks);
            m_pList->EnsureVisible(row);
        } else {
            m_pList->SetItemState(row, 0, marks);
        }
    }
    // When no pack matches the current language, or its flag has no image, the picture beside the
    // prompt is hidden. The new layout then closes or opens the gap.
    m_pCurrentFlag->Show(currentFlagShown);
    Layout();
}

// The buttons carry wxID_ANY rather than the standard identifiers, so the dialog does not close by
// itself and the handlers must call EndModal. OK without a selected row leaves the dialog open and
// returns the focus to the list.
void CLanguageDialog::onOk(wxCommandEvent&) {
    if (m_pList->GetSelectedItemCount() > 0) {
        EndModal(wxID_OK);
        return;
    }
    wxMessageBox(peru::localizeToWx("common.dialog.wx.CLanguageDialog.PleaseChooseALanguage",
                                    "Please choose one language from the list"),
                 peru::localizeToWx("common.dialog.wx.CLanguageDialog.Information", "Information"), wxOK | wxCENTRE,
                 nullptr);
    m_pList->SetFocus();
}

void CLanguageDialog::onCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// The event is not skipped, so it counts as handled and the control does not try to launch its own
// empty address.
void CLanguageDialog::onMoreLanguages(wxHyperlinkEvent&) {
    if (m_pInet) m_pInet->openLinkById(kMoreLanguagesLink);
}

}  // namespace common::dialog::wx
