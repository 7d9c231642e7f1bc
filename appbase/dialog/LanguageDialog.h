// The shared language chooser: every pack of one module's pack group with
// its names, comment and flag, the current language preselected. It answers
// the chosen pack's code; switching is left to the caller and happens at the
// next start.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "appbase/inet/BrlInetManager.h"
#include "base/object/Pointer.h"

class wxButton;
class wxHyperlinkCtrl;
class wxHyperlinkEvent;
class wxImageList;
class wxListCtrl;
class wxStaticBitmap;
class wxStaticText;

namespace common::dialog::wx {

// The fixed layout; each handler lets the event pass on.
class CLanguageDialogBase : public wxDialog {
public:
    CLanguageDialogBase(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = "Select Language",
                        const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(420, 298),
                        long style = wxDEFAULT_DIALOG_STYLE);
    ~CLanguageDialogBase() override;

    wxStaticBitmap* getHeaderBitmap() const { return m_pHeaderBitmap; }
    wxStaticBitmap* getCurrentFlag() const { return m_pCurrentFlag; }
    wxStaticText* getPrompt() const { return m_pPrompt; }
    wxListCtrl* getList() const { return m_pList; }
    wxHyperlinkCtrl* getMoreLanguagesLink() const { return m_pMoreLanguages; }
    wxButton* getOkButton() const { return m_pOkButton; }
    wxButton* getCancelButton() const { return m_pCancelButton; }

protected:
    virtual void onMoreLanguages(wxHyperlinkEvent& event);
    virtual void onOk(wxCommandEvent& event) { event.Skip(); }
    virtual void onCancel(wxCommandEvent& event) { event.Skip(); }

    wxStaticBitmap* m_pHeaderBitmap;
    wxStaticBitmap* m_pCurrentFlag;
    wxStaticText* m_pPrompt;
    wxListCtrl* m_pList;
    wxHyperlinkCtrl* m_pMoreLanguages;
    wxButton* m_pOkButton;
    wxButton* m_pCancelButton;
};

class CLanguageDialog : public CLanguageDialogBase {
public:
    // The maker's page about further languages in the wrapper's link table.
    static constexpr int kMoreLanguagesLink = 13;

    CLanguageDialog(wxWindow* parent, const wxBitmap& header);
    ~CLanguageDialog() override;

    // Shows the packs of the module modally. True when the user chose OK;
    // then, when the chosen pack is not the current language, code holds
    // its tag and the user is told that it applies after a restart.
    bool applySelection(brl_manager::IBrlInetManager* inet, const wxString& moduleName, wxString& code);
    // One row per pack of the module's group, in group order; none for a
    // module without a group.
    void fillLanguageList(const wxString& moduleName);

    wxImageList* getImageList() const { return m_pImageList; }

protected:
    void onMoreLanguages(wxHyperlinkEvent& event) override;
    void onOk(wxCommandEvent& event) override;
    void onCancel(wxCommandEvent& event) override;

private:
    wxImageList* m_pImageList;
    peru::P<brl_manager::IBrlInetManager> m_pInet;
};

}  // namespace common::dialog::wx
