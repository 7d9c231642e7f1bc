// The wizard that greets the user without an open project: create a new
// project (then choose its aspect ratio) or open an existing one. The texts
// of the first page come from the program's variant.
#pragma once

#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "appbase/wxutil/Wizard.h"

namespace med {

class CNewProjectWizard : public wxutil::CwxWizard {
public:
    static constexpr int kId = 6235;
    static constexpr int kNewProjectButtonId = 6236;
    static constexpr int kOpenProjectButtonId = 6237;
    static constexpr const char* kFirstPageName = "med.NewProjectWizard.1";
    static constexpr const char* kAspectPageName = "med.NewProjectWizard.2";

    // A page that loads the XRC panel of its name.
    class CNewProjectWizardPage : public wxWizardPage {
    public:
        CNewProjectWizardPage(wxWindow* wizard, const wxString& name, const wxString& helpTopic);
        wxWizardPage* GetPrev() const override { return m_pPrev; }
        wxWizardPage* GetNext() const override { return m_pNext; }
        void setPrev(wxWizardPage* page) { m_pPrev = page; }
        void setNext(wxWizardPage* page) { m_pNext = page; }
        const wxString& getPageName() const { return m_sName; }
        const wxString& getHelpTopic() const { return m_sHelpTopic; }

    private:
        wxString m_sName, m_sHelpTopic;
        wxWizardPage* m_pPrev = nullptr;
        wxWizardPage* m_pNext = nullptr;
    };

    // filters are the open dialog's "text|pattern" pairs.
    CNewProjectWizard(wxWindow* parent, const wxArrayString& fileFilters, const wxString& directory);

    // Builds both pages; run does it when it has not been done.
    void createPages();
    // 1 new project, 2 open project, 0 cancelled.
    int run(bool cancelLocked, bool startWithAspectPage);
    // 1 = 16:9, 2 = 4:3.
    int getAspectRatio() const;
    wxString getFile() const { return m_sFile; }
    int getChoice() const { return m_nChoice; }
    const wxString& getDirectory() const { return m_sDirectory; }
    CNewProjectWizardPage* getFirstPage() const { return m_pFirstPage; }
    CNewProjectWizardPage* getAspectPage() const { return m_pAspectPage; }

protected:
    virtual wxString getFirstPageHelpTopic() const = 0;
    virtual wxString getFirstPageTitle() const = 0;
    virtual wxString getFirstPageDescription() const = 0;
    virtual wxString getNewProjectText() const = 0;
    virtual wxString getOpenProjectText() const = 0;

private:
    CNewProjectWizardPage* buildPage(const wxString& name, const wxString& helpTopic, const wxString& firstTitle,
                                     const wxString& secondTitle, const wxString& icon);

    void onNewProject(wxCommandEvent& event);
    void onOpenProject(wxCommandEvent& event);
    void onHelp(wxWizardEvent& event);
    void onPageChanged(wxWizardEvent& event);

    // Child windows of the wizard: they go with it.
    std::vector<CNewProjectWizardPage*> m_pages;
    wxArrayString m_fileFilters;
    wxString m_sDirectory;
    wxString m_sFile;
    CNewProjectWizardPage* m_pFirstPage = nullptr;
    CNewProjectWizardPage* m_pAspectPage = nullptr;
    int m_nChoice = 0;

    wxDECLARE_EVENT_TABLE();
};

// The slideshow editor's variant: the texts of its first page.
class CNewProjectWizardSlideshow : public CNewProjectWizard {
public:
    using CNewProjectWizard::CNewProjectWizard;

protected:
    wxString getFirstPageHelpTopic() const override;
    wxString getFirstPageTitle() const override;
    wxString getFirstPageDescription() const override;
    wxString getNewProjectText() const override;
    wxString getOpenProjectText() const override;
};

}  // namespace med
