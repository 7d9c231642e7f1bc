/*
 * Runs a two-page wizard that ends in one of three answers: new project, open project or
 * cancelled. CNewProjectWizard::run builds the pages on first use, preselects the aspect ratio
 * from the application and shows the wizard modally. The picture buttons on the first page set
 * m_nChoice, which run returns once the wizard has finished. One button goes on to the aspect
 * page; the other asks for a file and closes the wizard itself. A subclass supplies the first
 * page's texts and help topic through virtual methods.
 */
#include "editor/frame/NewProjectWizard.h"

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/XrcChild.h"
#include "editor/frame/PictureButton.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"

namespace med {

namespace {

using wxutil::text;

// The skin manager must have a bitmap of this name, since both results are dereferenced at once.
const wxBitmap& skinBitmap(const wxString& name) { return *CSkinManager::getInstance()->getBitmap(name)->getBitmap(); }

using wxutil::xrcChild;

}  // namespace

CNewProjectWizard::CNewProjectWizardPage::CNewProjectWizardPage(wxWindow* wizard, const wxString& name,
                                                                 const wxString& helpTopic)
    : m_sName(name), m_sHelpTopic(helpTopic) {
    wxPanel::Create(wizard, wxID_ANY);
    // A page stays hidden until the wizard makes it the current one; otherwise both pages would
    // show at once.
    Hide();
}

// The picture buttons are children of a page, but their command events travel up the parents and
// so reach this table. The wizard events match only because the constructor creates the window
// with kId.
wxBEGIN_EVENT_TABLE(CNewProjectWizard, wxutil::CwxWizard)
    EVT_BUTTON(CNewProjectWizard::kNewProjectButtonId, CNewProjectWizard::onNewProject)
    EVT_BUTTON(CNewProjectWizard::kOpenProjectButtonId, CNewProjectWizard::onOpenProject)
    EVT_WIZARD_HELP(CNewProjectWizard::kId, CNewProjectWizard::onHelp)
    EVT_WIZARD_PAGE_CHANGED(CNewProjectWizard::kId, CNewProjectWizard::onPageChanged)
wxEND_EVENT_TABLE()

CNewProjectWizard::CNewProjectWizard(wxWindow* parent, const wxArrayString& fileFilters, const wxString& directory)
    : m_fileFilters(fileFilters), m_sDirectory(directory) {
    // Must come before Create, which makes the help button only when this style is already set.
    SetExtraStyle(wxWIZARD_EX_HELPBUTTON);
    Create(parent, kId, text("med.CNewProjectWizard.title", "New project"), wxNullBitmap, wxDefaultPosition,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    setPageBorder(-5);
    setNextText(text("med.CNewProjectWizard.nextbutton", "&Next >"));
    setBackText(text("med.CNewProjectWizard.prevbutton", "< &Back"));
    setHelpText(text("med.CNewProjectWizard.helpbutton", "&Help"));
    setCancelText(text("med.CNewProjectWizard.cancelbutton", "&Cancel"));
    setFinishText(text("med.CNewProjectWizard.finishbutton", "&New project"));
    if (parent) centerWindowOn(parent, this);
}

// Builds a page around the XRC panel of the same name and fills in its two labels and its icon. A
// panel or child that cannot be found is skipped, so the returned page is never null but may be
// empty.
CNewProjectWizard::CNewProjectWizardPage* CNewProjectWizard::buildPage(const wxString& name,
                                                                       const wxString& helpTopic,
                                                                       const wxString& firstTitle,
                                                                       const wxString& secondTitle,
                                                                       const wxString& icon) {
    auto* page = new CNewProjectWizardPage(this, name, helpTopic);
    wxPanel* panel = wxXmlResource::Get()->LoadPanel(page, name);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    page->SetSizer(sizer);
    if (panel) {
        if (auto* label = xrcChild<wxStaticText>(panel, "FirstTextLabel")) label->SetLabel(firstTitle);
        if (auto* label = xrcChild<wxStaticText>(panel, "SecondTextLabel")) label->SetLabel(secondTitle);
        if (auto* picture = xrcChild<wxStaticBitmap>(panel, "TopLeftIcon")) picture->SetBitmap(skinBitmap(icon));
        sizer->Add(panel, 1, wxEXPAND);
    }
    // Puts the page in the wizard's page area, so that its size counts when the wizard is laid
    // out.
    GetPageAreaSizer()->Add(page, 1, wxEXPAND);
    return page;
}

// Cannot move into the constructor: it calls the pure virtual text methods, which need the
// finished subclass. Later calls return at once, so run may call it every time without adding the
// pages twice.
void CNewProjectWizard::createPages() {
    if (!m_pages.empty()) return;
    m_pFirstPage = buildPage(kFirstPageName, getFirstPageHelpTopic(), getFirstPageTitle(), getFirstPageDescription(),
                             "32x32_create_new_project.png");
    if (auto* content = xrcChild<wxPanel>(m_pFirstPage, "ContentPanel")) {
        if (!content->GetSizer()) content->SetSizer(new wxBoxSizer(wxVERTICAL));
        wxSizer* column = content->GetSizer();
        // The stretch spacers before and after the row, here and inside it, keep the buttons
        // centred in both directions.
        column->AddStretchSpacer();
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->AddStretchSpacer();
        struct SButton {
            int id;
            const char *key, *label, *normal, *hover, *pressed;
        };
        const SButton buttons[] = {
            {kNewProjectButtonId, "med.CNewProjectWizard.newproject", "Create new project", "72x72_newProject.png",
             "72x72_newProject_hover.png", "72x72_newProject_pressed.png"},
            {kOpenProjectButtonId, "med.CNewProjectWizard.openproject", "Open existing project",
             "72x72_openProject.png", "72x72_openProject_hover.png", "72x72_openProject_pressed.png"},
        };
        for (const SButton& b : buttons) {
            wxControl* button = createPictureButton(content, b.id, text(b.key, b.label), skinBitmap(b.normal),
                                                    skinBitmap(b.hover), skinBitmap(b.pressed), "CBitmapButton");
            // At least 130 x 130, and never narrower than its label.
            wxSize minimum = button->GetBestSize();
            // A best size of 160 x 110, for example, becomes 160 x 130.
            minimum.IncTo(wxSize(130, 130));
            button->SetMinSize(minimum);
            row->Add(button, 0, wxALL | wxEXPAND, 5);
        }
        row->AddStretchSpacer();
        column->Add(row, 0, wxEXPAND);
        column->AddStretchSpacer();
    }

    m_pAspectPage = buildPage(kAspectPageName, "med_CNewProjectWizardSelectAspect",
                              text("med.CNewProjectWizard.aspectpage.firsttitle", "Create new project"),
                              text("med.CNewProjectWizard.aspectpage.secondtitle",
                                   "Please select the desired aspect ratio for your project."),
                              "32x32_select_aspect_ratio.png");
    if (auto* picture = xrcChild<wxStaticBitmap>(m_pAspectPage, "WidescreenAspectBitmap"))
        picture->SetBitmap(skinBitmap("16_9_icon.png"));
    if (auto* picture = xrcChild<wxStaticBitmap>(m_pAspectPage, "NormalAspectBitmap"))
        picture->SetBitmap(skinBitmap("4_3_icon.png"));

    // The aspect page keeps a null next page, which makes it the last one: there the wizard offers
    // Finish, labelled "New project".
    m_pFirstPage->setNext(m_pAspectPage);
    m_pAspectPage->setPrev(m_pFirstPage);
    m_pages = {m_pFirstPage, m_pAspectPage};
}

// Returns m_nChoice when the wizard finished and 0 when it was cancelled. m_nChoice is not reset
// by a cancel: after "Create new project" and then Cancel it is still 1 while run returns 0.
int CNewProjectWizard::run(bool cancelLocked, bool startWithAspectPage) {
    createPages();
    const bool widescreen = CRivazAdozezApp::getInstance()->getAspectRatio() == 1;
    if (auto* radio = xrcChild<wxRadioButton>(m_pAspectPage, widescreen ? "WidescreenAspectRadio" : "NormalAspectRadio"))
        radio->SetValue(true);
    setCancelEnabledState(cancelLocked);
    bool finished = false;
    if (startWithAspectPage) {
        // Starting here skips the button that would set the choice, so it is set beforehand.
        m_nChoice = 1;
        finished = RunWizard(m_pAspectPage);
    } else {
        m_nChoice = 0;
        finished = RunWizard(m_pFirstPage);
    }
    return finished ? m_nChoice : 0;
}

// Falls back to 2 when the pages have not been built or the widescreen radio button cannot be
// found.
int CNewProjectWizard::getAspectRatio() const {
    const auto* widescreen = m_pAspectPage ? xrcChild<wxRadioButton>(m_pAspectPage, "WidescreenAspectRadio") : nullptr;
    return widescreen && widescreen->GetValue() ? 1 : 2;
}

void CNewProjectWizard::onNewProject(wxCommandEvent&) {
    m_nChoice = 1;
    // Moves forward in code, because navigation is locked on the first page.
    if (wxWizardPage* page = GetCurrentPage()) ShowPage(page->GetNext(), true);
}

// The filters are joined without an escape character, so the "text|pattern" pairs pass unchanged:
// "A|*.a" and "B|*.b" become "A|*.a|B|*.b".
void CNewProjectWizard::onOpenProject(wxCommandEvent&) {
    m_nChoice = 2;
    // Titled as the main window's "Load project": without a title the user
    // cannot tell what the chooser is for.
    const wxArrayString files = CRivazAdozezApp::getInstance()->selectFilesToOpen(
        this, text("med.CSlideshowRivazAdozezFrame.loadprojecttitle", "Load project"),
        wxJoin(m_fileFilters, '|', '\0'), false, "loadProject");
    // Cancelling the chooser leaves the wizard open, so the user can still pick the other button.
    if (files.empty()) return;
    m_sFile = files[0];
    // RunWizard reports success for wxID_OK, so run returns 2 although the aspect page was never
    // finished.
    EndModal(wxID_OK);
}

void CNewProjectWizard::onHelp(wxWizardEvent&) {
    if (auto* page = dynamic_cast<CNewProjectWizardPage*>(GetCurrentPage()))
        CRivazAdozezApp::getInstance()->showHelpTopic(page->getHelpTopic());
}

// On the first page the user has to go on through a picture button. Those handlers set m_nChoice;
// moving on without them would leave it at 0, and a finished wizard would look cancelled.
void CNewProjectWizard::onPageChanged(wxWizardEvent& event) {
    const auto* page = dynamic_cast<CNewProjectWizardPage*>(event.GetPage());
    lockNavigation(page && page->getPageName() == kFirstPageName);
}

// buildPage stores this topic in the page, and onHelp reads it from there when help is asked for
// on that page.
wxString CNewProjectWizardSlideshow::getFirstPageHelpTopic() const {
    return "med_CNewProjectWizardSlideshow_firstpage";
}

wxString CNewProjectWizardSlideshow::getFirstPageTitle() const {
    return text("med.CNewProjectWizardSlideshow.firstpage.firsttitle", "What would you like to do?");
}

wxString CNewProjectWizardSlideshow::getFirstPageDescription() const {
    return text("med.CNewProjectWizardSlideshow.firstpage.secondtitle",
                "You can choose between creating a new project or opening an existing one.");
}

wxString CNewProjectWizardSlideshow::getNewProjectText() const {
    return text("med.CNewProjectWizardSlideshow.newproject", "Create a new slideshow project");
}

wxString CNewProjectWizardSlideshow::getOpenProjectText() const {
    return text("med.CNewProjectWizardSlideshow.openexisting", "Open an already created slideshow project");
}

}  // namespace med
