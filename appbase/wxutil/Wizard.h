// The dialog base of the application's wizards: an optional bitmap beside
// the page area, Help on the left and Back, Next and Cancel on the right,
// button texts the application sets (so they can be translated), and locks
// for the navigation buttons and for Cancel.
#pragma once

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/wizard.h>

namespace wxutil {

class CwxWizard;

// The page area: as large as the largest page, and gives the current page
// its place.
class wxWizardSizer : public wxSizer {
public:
    explicit wxWizardSizer(CwxWizard* owner);

    wxSizerItem* Insert(size_t index, wxSizerItem* item) override;
    void RecalcSizes() override;
    wxSize CalcMin() override;

    wxSize GetMaxChildSize();
    // Hides the pages that Insert showed for measuring.
    void HidePages();

private:
    wxSize SiblingSize(wxSizerItem* child);

    CwxWizard* m_owner;
    wxSize m_childSize = wxDefaultSize;
};

class CwxWizard : public wxWizardBase {
public:
    CwxWizard() { Init(); }
    ~CwxWizard() override;

    bool Create(wxWindow* parent, int id = wxID_ANY, const wxString& title = wxEmptyString,
                const wxBitmap& bitmap = wxNullBitmap, const wxPoint& pos = wxDefaultPosition,
                long style = wxDEFAULT_DIALOG_STYLE);

    bool RunWizard(wxWizardPage* firstPage) override;
    wxWizardPage* GetCurrentPage() const override { return m_page; }
    void SetPageSize(const wxSize& size) override;
    wxSize GetPageSize() const override;
    void FitToPage(const wxWizardPage* firstPage) override;
    wxSizer* GetPageAreaSizer() const override { return m_sizerPage; }
    // wx's name for the page border.
    void SetBorder(int border) override { setPageBorder(border); }
    virtual void setPageBorder(int border);
    virtual void DoCreateControls();

    void setNextText(const wxString& text);
    void setBackText(const wxString& text);
    void setCancelText(const wxString& text);
    void setHelpText(const wxString& text);
    // Shown the next time Next turns into the finish button.
    void setFinishText(const wxString& text) { m_sFinishText = text; }
    const wxString& getFinishText() const { return m_sFinishText; }
    const wxString& getNextText() const { return m_sNextText; }

    void lockNavigation(bool lock);
    void setCancelEnabledState(bool lock);

    // Goes to the page (null finishes); false when the current page vetoed.
    virtual bool ShowPage(wxWizardPage* page, bool goingForward = true);

    wxButton* getNextButton() const { return m_btnNext; }
    wxButton* getBackButton() const { return m_btnPrev; }
    wxButton* getCancelButton() const { return m_btnCancel; }
    // Null without the help style.
    wxButton* getHelpButton() const { return m_btnHelp; }
    int getPageBorder() const { return m_border; }
    bool isStarted() const { return m_started; }

private:
    friend class wxWizardSizer;

    void Init();
    void AddBitmapRow(wxBoxSizer* mainColumn);
    void AddStaticLine(wxBoxSizer* mainColumn);
    void AddBackNextPair(wxBoxSizer* buttonRow);
    void AddButtonRow(wxBoxSizer* mainColumn);

    void OnCancel(wxCommandEvent& event);
    void OnBackOrNext(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnWizEvent(wxWizardEvent& event);

    wxPoint m_posWizard;
    wxWizardPage* m_page;
    wxString m_sFinishText, m_sNextText, m_sBackText, m_sHelpText, m_sCancelText;
    wxBitmap m_bitmap;
    wxStaticBitmap* m_statbmp;
    wxButton* m_btnPrev;
    wxButton* m_btnNext;
    wxButton* m_btnHelp;
    wxButton* m_btnCancel;
    wxBoxSizer* m_sizerBmpAndPage;
    wxWizardSizer* m_sizerPage;
    int m_border;
    wxSize m_sizePage;
    bool m_started, m_wasModal, m_usingSizer, m_navigationLocked, m_cancelLocked;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CwxWizard);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace wxutil
