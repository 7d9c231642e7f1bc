// The new-project wizard over the shipped skin and med.xrc (this program is
// built beside the editor's data), run in its real modal loop on an Xvfb of
// its own: ids and texts, the locks, both ways through, the open dialog,
// help, and screenshots of both pages. The shipped help book: every topic
// the program names opens in the help window.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/frame/NewProjectWizard.h"
#include "editor/shell/RivazAdozezApp.h"
#include "graphics/controls/BitmapButton.h"

using med::CNewProjectWizard;
using med::CNewProjectWizardSlideshow;
using med::CRivazAdozezApp;

namespace {

// The services object's temporary and settings folders are the test's own.
vltest::CTempFolder g_home;
// Runs during static initialisation, after g_home above it and before main, so the variables are
// set before a test can create the services object. Moving it above g_home would use a folder that
// does not exist yet.
const bool g_environment = [] {
    ::setenv("TMPDIR", g_home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    return wxutil::installStringLocalizer();
}();
// Registered before the tests start, so the display is there when the first window is made.
// GoogleTest takes ownership of the object.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Runs the action inside the wizard's modal loop; file dialogs are
// cancelled and counted.
// File dialogs are cancelled at once and counted.
class CInsideModal : public vltest::CInsideModal {
public:
    // The second function is asked about dialogs as they open. wxID_NONE lets a dialog open as
    // usual, while wxID_CANCEL becomes the result of a file dialog that is not shown at all. The
    // function holds this object's address, so the object has to stay in place and alive for as
    // long as the wizard runs.
    explicit CInsideModal(std::function<void(wxDialog*)> action)
        : vltest::CInsideModal(std::move(action), [this](wxDialog* dialog) {
              if (!dynamic_cast<wxFileDialog*>(dialog)) return int(wxID_NONE);
              ++fileDialogs;
              return int(wxID_CANCEL);
          }) {}
    int fileDialogs = 0;
};

// A wizard without a current page and a page of another class both give "none", so a comparison
// fails with a readable text instead of a null access.
wxString pageName(CNewProjectWizard* wizard) {
    auto* page = dynamic_cast<CNewProjectWizard::CNewProjectWizardPage*>(wizard->GetCurrentPage());
    return page ? page->getPageName() : wxString("none");
}

// Pixels of exactly that colour inside the window, on the screenshot.
int countColour(const wxImage& shot, const wxWindow* window, const wxColour& colour) {
    // The window's rectangle is in screen coordinates and the screenshot starts at the screen's
    // origin, so the same numbers index both. Clipping to the picture keeps a window that reaches
    // over the edge from reading outside it. GetBottom and GetRight name the last pixel inside,
    // hence the + 1: x 10 and width 5 cover 10 to 14.
    const wxRect rect = window->GetScreenRect();
    int count = 0;
    for (int y = std::max(rect.y, 0); y < std::min(rect.GetBottom() + 1, shot.GetHeight()); ++y) {
        for (int x = std::max(rect.x, 0); x < std::min(rect.GetRight() + 1, shot.GetWidth()); ++x) {
            if (vltest::pixelAt(shot, x, y) == colour) ++count;
        }
    }
    return count;
}

// The page the help window shows; empty while there is none.
wxString openedHelpPage() {
    wxHtmlHelpController* help = CRivazAdozezApp::getInstance()->getHelpController();
    if (!help || !help->GetHelpWindow() || !help->GetHelpWindow()->GetHtmlWindow()) return wxString();
    return help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPage();
}

// Gives the text as the window has laid it out. Tags such as <p> turn up here if a page was shown
// as plain source, and the tests look for them.
wxString openedHelpText() {
    wxHtmlHelpController* help = CRivazAdozezApp::getInstance()->getHelpController();
    if (!help || !help->GetHelpWindow() || !help->GetHelpWindow()->GetHtmlWindow()) return wxString();
    return help->GetHelpWindow()->GetHtmlWindow()->ToText();
}

// Quit closes the help window, and the events handled afterwards let its delayed destruction
// happen before the next test begins.
void closeHelp() {
    if (wxHtmlHelpController* help = CRivazAdozezApp::getInstance()->getHelpController()) help->Quit();
    vltest::pumpEvents(50);
}

// Pixels inside the window that differ from its most common colour.
int inkInside(const wxImage& shot, const wxWindow* window) {
    // Takes the most frequent colour as the background and counts the rest. In a window of 100 x
    // 50 with 4700 background pixels, 300 remain. A window entirely off the screenshot gives 0.
    const wxRect rect = window->GetScreenRect().Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
    std::map<unsigned long, int> colours;
    for (int y = rect.y; y < rect.GetBottom() + 1; ++y) {
        for (int x = rect.x; x < rect.GetRight() + 1; ++x) ++colours[vltest::pixelAt(shot, x, y).GetRGB()];
    }
    int most = 0;
    for (const auto& entry : colours) most = std::max(most, entry.second);
    return rect.width * rect.height - most;
}

// Every test starts with a new wizard that has no parent and has not been run. Tests act through a
// CInsideModal object created before run, because run blocks until the wizard closes, and then
// compare what was noted inside.
class NewProjectWizardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CRivazAdozezApp::getInstance()->loadXrcResources()); }
    void SetUp() override {
        // The services object is shared and some tests change its ratio, so it is put back to 1
        // before the wizard is built.
        CRivazAdozezApp::getInstance()->setAspectRatio(1);
        wxArrayString filters;
        // Filters come in pairs, first the description and then the pattern.
        filters.Add("Projects (*.sedprj)");
        filters.Add("*.sedprj");
        m_wizard = new CNewProjectWizardSlideshow(nullptr, filters, "/tmp");
    }
    void TearDown() override {
        m_wizard->Destroy();
        // Destroy on a top-level window merely marks it for deletion; handling events lets the
        // deletion happen before the next test.
        vltest::pumpEvents(30);
        // A hook set by a test refers to that test's locals, so it must not remain installed after
        // the test.
        CRivazAdozezApp::hooks().displayHelp = nullptr;
    }
    CNewProjectWizard* m_wizard = nullptr;
};

TEST_F(NewProjectWizardTest, IdTitleAndButtonTexts) {
    EXPECT_EQ(m_wizard->GetId(), 6235);
    EXPECT_EQ(m_wizard->GetTitle(), "New project");
    ASSERT_NE(m_wizard->getHelpButton(), nullptr);
    EXPECT_EQ(m_wizard->getHelpButton()->GetLabel(), "&Help");
    EXPECT_EQ(m_wizard->getNextButton()->GetLabel(), "&Next >");
    EXPECT_EQ(m_wizard->getBackButton()->GetLabel(), "< &Back");
    EXPECT_EQ(m_wizard->getCancelButton()->GetLabel(), "&Cancel");
    EXPECT_EQ(m_wizard->getFinishText(), "&New project");
    EXPECT_EQ(m_wizard->getPageBorder(), -5);
    EXPECT_EQ(m_wizard->getDirectory(), "/tmp");

    // The wizard is not run here, so the pages have to be created by hand before they can be
    // looked at.
    m_wizard->createPages();
    CNewProjectWizard::CNewProjectWizardPage* first = m_wizard->getFirstPage();
    CNewProjectWizard::CNewProjectWizardPage* aspect = m_wizard->getAspectPage();
    ASSERT_TRUE(first && aspect);
    EXPECT_EQ(first->getPageName(), "med.NewProjectWizard.1");
    EXPECT_EQ(aspect->getPageName(), "med.NewProjectWizard.2");
    // The two pages form a chain with open ends. A missing link back would leave the aspect page
    // without a way to return to the choice.
    EXPECT_EQ(first->GetNext(), aspect);
    EXPECT_EQ(aspect->GetPrev(), first);
    EXPECT_EQ(first->GetPrev(), nullptr);
    EXPECT_EQ(aspect->GetNext(), nullptr);
    auto label = [](wxWindow* page, const char* name) {
        // A label that is absent or of another class yields "missing", so the comparison names the
        // problem and the remaining labels are still checked.
        auto* text = dynamic_cast<wxStaticText*>(page->FindWindow(XRCID(name)));
        return text ? text->GetLabel() : wxString("missing");
    };
    EXPECT_EQ(label(first, "FirstTextLabel"), "What would you like to do?");
    EXPECT_EQ(label(first, "SecondTextLabel"),
              "You can choose between creating a new project or opening an existing one.");
    EXPECT_EQ(label(aspect, "FirstTextLabel"), "Create new project");
    EXPECT_EQ(label(aspect, "SecondTextLabel"), "Please select the desired aspect ratio for your project.");
    wxWindow* newProject = first->FindWindow(6236);
    wxWindow* openProject = first->FindWindow(6237);
    ASSERT_TRUE(newProject && openProject);
    EXPECT_EQ(newProject->GetLabel(), "Create new project");
    EXPECT_EQ(openProject->GetLabel(), "Open existing project");
    EXPECT_EQ(newProject->GetName(), "CBitmapButton");
    for (wxWindow* button : {newProject, openProject}) {
        EXPECT_GE(button->GetMinSize().x, 130);
        EXPECT_GE(button->GetMinSize().y, 130);
        // At least as wide as its best size, so a longer label widens the button beyond 130 rather
        // than being cut off.
        EXPECT_GE(button->GetMinSize().x, button->GetBestSize().x);
        // The graphic editor's bitmap button, fading and with its picture centred.
        auto* bitmapButton = dynamic_cast<graphics::components::CBitmapButton*>(button);
        ASSERT_NE(bitmapButton, nullptr);
        EXPECT_NE(bitmapButton->getAnimator(), nullptr);
        EXPECT_TRUE(bitmapButton->isImageCentered());
    }
}

// On the first page Next and Back are both locked, since the two picture buttons are the way on.
// Clicking the new-project button moves to the aspect page by itself, where Next carries the
// finish text and ends the wizard with 1. Returning with Back has to lock the first page again.
TEST_F(NewProjectWizardTest, FirstPageLocksNavigationAndTheAspectPageFinishes) {
    struct SState {
        wxString page;
        bool next, back;
        wxString nextLabel;
    };
    std::vector<SState> states;
    auto note = [&] {
        states.push_back({pageName(m_wizard), m_wizard->getNextButton()->IsEnabled(),
                          m_wizard->getBackButton()->IsEnabled(), m_wizard->getNextButton()->GetLabel()});
    };
    CInsideModal inside([&](wxDialog*) {
        note();
        vltest::clickId(m_wizard, CNewProjectWizard::kNewProjectButtonId);
        note();
        EXPECT_EQ(m_wizard->getChoice(), 1);
        // Back to the choice and forward again.
        vltest::clickId(m_wizard, wxID_BACKWARD);
        note();
        vltest::clickId(m_wizard, CNewProjectWizard::kNewProjectButtonId);
        auto* normal = dynamic_cast<wxRadioButton*>(m_wizard->FindWindow(XRCID("NormalAspectRadio")));
        ASSERT_NE(normal, nullptr);
        // The fixture starts with ratio 1, so the 2 expected at the end can only come from this
        // radio button.
        normal->SetValue(true);
        vltest::clickId(m_wizard, wxID_FORWARD);
    });
    EXPECT_EQ(m_wizard->run(false, false), 1);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].page, "med.NewProjectWizard.1");
    EXPECT_FALSE(states[0].next);
    EXPECT_FALSE(states[0].back);
    EXPECT_EQ(states[1].page, "med.NewProjectWizard.2");
    EXPECT_TRUE(states[1].next);
    EXPECT_TRUE(states[1].back);
    EXPECT_EQ(states[1].nextLabel, "&New project");
    EXPECT_EQ(states[2].page, "med.NewProjectWizard.1");
    EXPECT_FALSE(states[2].next);
    EXPECT_FALSE(states[2].back);
    EXPECT_EQ(m_wizard->getAspectRatio(), 2);
}

// The second argument of run opens the wizard directly on the aspect page, where Next is already
// the finish. Nothing is selected in the wizard, so the result has to be the ratio held by the
// services object.
TEST_F(NewProjectWizardTest, StartedOnTheAspectPageFinishingAtOnceKeepsThePreselectedAspect) {
    for (int aspect : {2, 1}) {
        if (aspect == 1) {
            m_wizard->Destroy();
            // The fixture's wizard was used up by the pass for 2, so the pass for 1 gets a new
            // one. TearDown destroys whichever wizard the member holds last.
            m_wizard = new CNewProjectWizardSlideshow(nullptr, wxArrayString(), wxString());
        }
        // Set after the wizard was constructed but before it runs. The first pass was built under
        // ratio 1 and still has to finish with 2, so the value may not be taken for good in the
        // constructor.
        CRivazAdozezApp::getInstance()->setAspectRatio(aspect);
        bool nextEnabled = false, backEnabled = false;
        CInsideModal inside([&](wxDialog*) {
            nextEnabled = m_wizard->getNextButton()->IsEnabled();
            backEnabled = m_wizard->getBackButton()->IsEnabled();
            vltest::clickId(m_wizard, wxID_FORWARD);
        });
        EXPECT_EQ(m_wizard->run(false, true), 1) << aspect;
        EXPECT_EQ(m_wizard->getAspectRatio(), aspect);
        EXPECT_TRUE(nextEnabled);
        EXPECT_TRUE(backEnabled);
    }
}

// CInsideModal answers the file dialog with Cancel. The choice of 2, open existing, remains noted,
// but no file is set and the wizard stays on its first page, so the user can choose again.
TEST_F(NewProjectWizardTest, CancelledOpenDialogStaysOnTheFirstPage) {
    wxString page;
    int choice = -1;
    CInsideModal* hook = nullptr;
    CInsideModal inside([&](wxDialog*) {
        vltest::clickId(m_wizard, CNewProjectWizard::kOpenProjectButtonId);
        page = pageName(m_wizard);
        choice = m_wizard->getChoice();
        vltest::clickId(m_wizard, wxID_CANCEL);
    });
    hook = &inside;
    EXPECT_EQ(m_wizard->run(false, false), 0);
    EXPECT_EQ(hook->fileDialogs, 1);
    EXPECT_EQ(page, "med.NewProjectWizard.1");
    EXPECT_EQ(choice, 2);
    EXPECT_EQ(m_wizard->getFile(), "");
}

TEST_F(NewProjectWizardTest, OpensCentredOnTheWindowOverWhichItOpens) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(150, 100), wxSize(900, 700));
    frame->Show();
    // A window manager places windows some time after Show, so the test waits for the position.
    // Centring on a frame that is still elsewhere would give a wrong expectation.
    vltest::pumpEventsUntil([&] { return frame->GetScreenPosition() == wxPoint(150, 100); });
    wxArrayString filters;
    filters.Add("Projects (*.sedprj)");
    filters.Add("*.sedprj");
    auto* wizard = new CNewProjectWizardSlideshow(frame, filters, "/tmp");
    wxRect placed;
    CInsideModal inside([&](wxDialog*) {
        placed = wizard->GetScreenRect();
        vltest::clickId(wizard, wxID_CANCEL);
    });
    EXPECT_EQ(wizard->run(false, false), 0);
    ASSERT_FALSE(placed.IsEmpty());
    // The frame's centre is 150 + 900 / 2 = 600 across and 100 + 700 / 2 = 450 down. One pixel of
    // tolerance covers odd sizes, where halving drops a remainder.
    EXPECT_NEAR(placed.x + placed.width / 2, 150 + 450, 1) << placed.x << " width " << placed.width;
    EXPECT_NEAR(placed.y + placed.height / 2, 100 + 350, 1) << placed.y << " height " << placed.height;
    wizard->Destroy();
    frame->Destroy();
    vltest::pumpEvents(30);
}

// The real file chooser of "Open existing project", over a wizard near the
// screen's bottom-right corner: it says what it is for and lies on the screen.
TEST_F(NewProjectWizardTest, TheOpenDialogIsTitledAndLiesOnTheScreen) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(700, 560), wxSize(900, 700));
    frame->Show();
    vltest::pumpEventsUntil([&] { return frame->GetScreenPosition() == wxPoint(700, 560); });
    wxArrayString filters;
    filters.Add("Projects (*.sedprj)");
    filters.Add("*.sedprj");
    auto* wizard = new CNewProjectWizardSlideshow(frame, filters, "/tmp");
    wxString title;
    wxRect placed;
    // The base class is used here with the action alone, so the file dialog really opens instead
    // of being cancelled. The action therefore runs for the wizard and again for the chooser, and
    // the cast tells which one it is.
    vltest::CInsideModal inside([&](wxDialog* dialog) {
        if (auto* chooser = dynamic_cast<wxFileDialog*>(dialog)) {
            title = chooser->GetMessage();
            // Once the toolkit has shown it where it stays.
            vltest::pumpEventsUntil([&] { return chooser->IsShownOnScreen(); });
            vltest::pumpEvents(300);
            // The toolkit's own window: wx does not follow its geometry.
            const std::string geometry = vltest::commandOutput(
                "timeout 20 xdotool search --sync --onlyvisible --name '^Load project$' getwindowgeometry --shell 2>&1");
            // The output has one NAME=number on a line, so "WIDTH=640" is stored as 640 under
            // "WIDTH". Lines without an equals sign, such as error messages, are skipped.
            std::map<std::string, int> values;
            std::istringstream lines(geometry);
            for (std::string line; std::getline(lines, line);) {
                const size_t equals = line.find('=');
                if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
            }
            // A name missing from the output reads as 0. If the window was not found, the
            // rectangle is therefore empty and the check after the run stops the test.
            placed = wxRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
            // A real key press closes the chooser. That ends its modal loop, and the click on the
            // open button below returns.
            wxUIActionSimulator().Char(WXK_ESCAPE);
            return;
        }
        // This click does not return until the chooser has closed, so the Cancel on the next line
        // meets the wizard again and not the chooser.
        vltest::clickId(wizard, CNewProjectWizard::kOpenProjectButtonId);
        vltest::clickId(wizard, wxID_CANCEL);
    });
    EXPECT_EQ(wizard->run(false, false), 0);
    EXPECT_EQ(title.utf8_string(), "Load project");
    const wxRect screen = wxDisplay(0u).GetClientArea();
    ASSERT_FALSE(placed.IsEmpty());
    EXPECT_TRUE(screen.Contains(placed)) << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
    wizard->Destroy();
    frame->Destroy();
    vltest::pumpEvents(30);
}

// The first argument of run locks Cancel. The wizard is left through the finish button, which is
// the way out that the lock leaves open.
TEST_F(NewProjectWizardTest, CancelLockHoldsOnBothPages) {
    std::vector<bool> cancelEnabled;
    CInsideModal inside([&](wxDialog*) {
        cancelEnabled.push_back(m_wizard->getCancelButton()->IsEnabled());
        vltest::clickId(m_wizard, CNewProjectWizard::kNewProjectButtonId);
        cancelEnabled.push_back(m_wizard->getCancelButton()->IsEnabled());
        vltest::clickId(m_wizard, wxID_FORWARD);
    });
    EXPECT_EQ(m_wizard->run(true, false), 1);
    EXPECT_EQ(cancelEnabled, (std::vector<bool>{false, false}));
}

TEST_F(NewProjectWizardTest, HelpShowsTheTopicOfTheCurrentPage) {
    std::vector<wxString> shown;
    // The topic arrives with its .htm ending. Asking once on each page shows that the topic
    // follows the current page and is not fixed when the wizard opens.
    CRivazAdozezApp::hooks().displayHelp = [&](const wxString&, const wxString& topic) { shown.push_back(topic); };
    CInsideModal inside([&](wxDialog*) {
        vltest::clickId(m_wizard, wxID_HELP);
        vltest::clickId(m_wizard, CNewProjectWizard::kNewProjectButtonId);
        vltest::clickId(m_wizard, wxID_HELP);
        vltest::clickId(m_wizard, wxID_CANCEL);
    });
    EXPECT_EQ(m_wizard->run(false, false), 0);
    EXPECT_EQ(shown, (std::vector<wxString>{"med_CNewProjectWizardSlideshow_firstpage.htm",
                                            "med_CNewProjectWizardSelectAspect.htm"}));
}

// Each page's corner icon is the skin's picture of the name the program
// gives it, so that any skin made for the program fills it.
TEST_F(NewProjectWizardTest, PageIconsAreTheSkinsPicturesOfTheirNames) {
    m_wizard->createPages();
    const wxString skin = CRivazAdozezApp::getInstance()->getSkinDir().GetPath();
    struct SCase {
        wxWindow* page;
        const char* file;
    };
    for (const SCase& c : {SCase{m_wizard->getFirstPage(), "32x32_create_new_project.png"},
                           SCase{m_wizard->getAspectPage(), "32x32_select_aspect_ratio.png"}}) {
        SCOPED_TRACE(c.file);
        wxImage expected;
        // The picture is read straight from the skin folder, so the comparison does not depend on
        // how the wizard found its own copy.
        ASSERT_TRUE(expected.LoadFile(skin + "/" + c.file, wxBITMAP_TYPE_PNG));
        auto* icon = dynamic_cast<wxStaticBitmap*>(c.page->FindWindow(XRCID("TopLeftIcon")));
        ASSERT_NE(icon, nullptr);
        const wxBitmap shown = icon->GetBitmap();
        ASSERT_TRUE(shown.IsOk());
        const wxImage image = shown.ConvertToImage();
        // Must stop the test when the sizes differ, since the loops below read both pictures at
        // the same coordinates.
        ASSERT_EQ(image.GetSize(), expected.GetSize());
        int differing = 0;
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                // Colours under full or partial transparency are not kept.
                if (expected.HasAlpha() && expected.GetAlpha(x, y) < 255) continue;
                if (image.GetRed(x, y) != expected.GetRed(x, y) || image.GetGreen(x, y) != expected.GetGreen(x, y) ||
                    image.GetBlue(x, y) != expected.GetBlue(x, y))
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// Under the real help window: Help on each page shows that page's topic, and
// the window shows the page's text, not an empty page. Asked from the modal
// wizard, the help frame takes the input until it is closed (it runs a loop
// of its own), so it is looked at and closed from within that loop.
TEST_F(NewProjectWizardTest, HelpButtonShowsThePagesTopicInTheHelpWindow) {
    vltest::CTempFolder folder;
    const std::string shots = vltest::screenshotFolder(folder.path());
    struct SSeen {
        wxString page, text;
        int ink = 0;
    };
    std::vector<SSeen> seen;
    auto helpOnCurrentPage = [&] {
        // Queued before the click, because the click does not return while the help frame runs its
        // loop. The queued call is handled inside that loop; placed after the click, it would wait
        // for a window that nobody closes.
        m_wizard->CallAfter([&] {
            // Gives the help window time to load and lay out the page before text and pixels are
            // taken.
            vltest::pumpEvents(600);
            SSeen now;
            now.page = openedHelpPage();
            now.text = openedHelpText();
            const wxImage shot = vltest::takeScreenshot(shots + "/help-" + std::to_string(seen.size() + 1) + ".png");
            wxHtmlHelpController* help = CRivazAdozezApp::getInstance()->getHelpController();
            if (shot.IsOk() && help && help->GetHelpWindow())
                now.ink = inkInside(shot, help->GetHelpWindow()->GetHtmlWindow());
            seen.push_back(now);
            // Closing the frame ends its loop and lets the click on Help return. This comes last,
            // as the page, the text and the window's rectangle can be read only while the window
            // exists.
            if (help && help->GetFrame()) help->GetFrame()->Close(true);
        });
        vltest::clickId(m_wizard, wxID_HELP);
    };
    CInsideModal inside([&](wxDialog*) {
        helpOnCurrentPage();
        vltest::clickId(m_wizard, CNewProjectWizard::kNewProjectButtonId);
        helpOnCurrentPage();
        vltest::clickId(m_wizard, wxID_CANCEL);
    });
    EXPECT_EQ(m_wizard->run(false, false), 0);
    closeHelp();
    ASSERT_EQ(seen.size(), 2u);
    // Compared by its ending, because the address begins with the location of the book, which
    // depends on where the program was built.
    EXPECT_TRUE(seen[0].page.EndsWith("#zip:med_CNewProjectWizardSlideshow_firstpage.htm")) << seen[0].page;
    EXPECT_NE(seen[0].text.Find("Open existing project"), wxNOT_FOUND) << seen[0].text;
    // Laid out, not shown as its source.
    EXPECT_EQ(seen[0].text.Find("<p>"), wxNOT_FOUND) << seen[0].text;
    EXPECT_EQ(seen[1].text.Find("<p>"), wxNOT_FOUND) << seen[1].text;
    EXPECT_TRUE(seen[1].page.EndsWith("#zip:med_CNewProjectWizardSelectAspect.htm")) << seen[1].page;
    EXPECT_NE(seen[1].text.Find("aspect ratio"), wxNOT_FOUND) << seen[1].text;
    // Text on the page: a few thousand pixels of ink, not a blank window.
    EXPECT_GT(seen[0].ink, 1500);
    EXPECT_GT(seen[1].ink, 1500);
}

TEST_F(NewProjectWizardTest, ScreenshotsShowTheButtonsPictures) {
    vltest::CTempFolder folder;
    const std::string shots = vltest::screenshotFolder(folder.path());
    CInsideModal inside([&](wxDialog*) {
        vltest::pumpEvents(500);
        const wxImage first = vltest::takeScreenshot(shots + "/new-project-wizard-1.png");
        ASSERT_TRUE(first.IsOk());
        // The pictures: a green and a blue plate of 72 x 72, in their
        // normal form or, under the pointer, their hover form.
        wxWindow* newButton = m_wizard->FindWindow(6236);
        wxWindow* openButton = m_wizard->FindWindow(6237);
        // A full plate has 72 x 72 = 5184 pixels, so more than 2500 asks for about half of it in
        // the plate's exact colour. The rest is left for the drawing on it and for blended edges.
        EXPECT_GT(countColour(first, newButton, wxColour(0x3c, 0x9a, 0x3c)) +
                      countColour(first, newButton, wxColour(0x52, 0xb8, 0x52)),
                  2500);
        EXPECT_GT(countColour(first, openButton, wxColour(0x2f, 0x6f, 0xb8)) +
                      countColour(first, openButton, wxColour(0x4a, 0x8a, 0xd6)),
                  2500);
        // New project comes first, both at least 130 x 130.
        const wxRect newRect = m_wizard->FindWindow(6236)->GetScreenRect();
        const wxRect openRect = m_wizard->FindWindow(6237)->GetScreenRect();
        // GetRight is the last column inside the first button, so this also rules out that the two
        // overlap.
        EXPECT_LT(newRect.GetRight(), openRect.x);
        EXPECT_GE(newRect.width, 130);
        EXPECT_GE(newRect.height, 130);
        wxWindow* icon = m_wizard->getFirstPage()->FindWindow(XRCID("TopLeftIcon"));
        ASSERT_NE(icon, nullptr);
        // An icon of 32 x 32 has 1024 pixels, and nearly a third of them must show the green.
        EXPECT_GT(countColour(first, icon, wxColour(0x3c, 0x9a, 0x3c)), 300);

        vltest::clickId(m_wizard, CNewProjectWizard::kNewProjectButtonId);
        vltest::pumpEvents(500);
        const wxImage second = vltest::takeScreenshot(shots + "/new-project-wizard-2.png");
        ASSERT_TRUE(second.IsOk());
        wxWindow* wide = m_wizard->FindWindow(XRCID("WidescreenAspectBitmap"));
        wxWindow* normal = m_wizard->FindWindow(XRCID("NormalAspectBitmap"));
        ASSERT_TRUE(wide && normal);
        EXPECT_GT(countColour(second, wide, wxColour(0x2f, 0x6f, 0xb8)), 3000);
        EXPECT_GT(countColour(second, normal, wxColour(0xc0, 0x7a, 0x1e)), 2500);
        vltest::clickId(m_wizard, wxID_CANCEL);
    });
    EXPECT_EQ(m_wizard->run(false, false), 0);
}

// Every help topic that the wizards, the dialogs and the main window name.
const char* const kHelpTopics[] = {
    "introduction",
    "med_CSlideshowEditorFrame",
    "med_CNewProjectWizardSlideshow_firstpage",
    "med_CNewProjectWizardSelectAspect",
    "med_CAdjustSlideDurationDialog",
    "med_CSlideshowSelectMusicDialog",
    "med_CSettingsDialog",
    "med_CEditGraphicElementDialog",
    "med_CSlideshowEncodeWizard_SelectFormat",
    "med_CSlideshowEncodeWizard_SelectProfile",
    "med_CSlideshowEncodeWizard_SelectQuality",
    "med_CSlideshowEncodeWizard_TargetFile",
    "med_CEncodeWizardSelectNorm",
    "med_CSlideshowEncodeWizard_SelectBurner",
    "med_CEncodeWizardSelectDiscTitle",
};

// Closing the help window after a test makes the next one open its own, so a page left over from
// before cannot be mistaken for the one asked for.
class HelpBookTest : public ::testing::Test {
protected:
    void TearDown() override { closeHelp(); }
};

TEST(HelpBookFileTest, TheEnglishBookShipsInTheLanguageFolder) {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    wxFileName expected(services->getLanguageDir());
    expected.SetFullName("RivazAdozez-en-us.htb");
    // The expected path is put together from the language folder and the file name, and the file
    // itself must exist there, so a book that was not shipped fails here and not just when a topic
    // is opened.
    EXPECT_EQ(services->getHelpFile(), expected.GetFullPath());
    EXPECT_TRUE(expected.FileExists()) << expected.GetFullPath();
}

TEST_F(HelpBookTest, EveryNamedTopicOpensWithItsPage) {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    wxHtmlHelpController* help = services->getHelpController();
    ASSERT_NE(help, nullptr);
    // One book, and each topic in its contents.
    ASSERT_EQ(help->GetHelpData()->GetBookRecArray().size(), 1u);
    EXPECT_EQ(help->GetHelpData()->GetBookRecArray()[0].GetTitle(), "Vistalume Help");
    std::vector<wxString> contents;
    const wxHtmlHelpDataItems& items = help->GetHelpData()->GetContentsArray();
    // Level 0 is the book itself, opening at its default topic.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].level > 0) contents.push_back(items[i].page);
    }
    // The equal count, together with the search for each topic below, works in both directions: a
    // topic without an entry fails, and so does an entry in the contents that is not in the list.
    EXPECT_EQ(contents.size(), std::size(kHelpTopics));
    for (const char* topic : kHelpTopics) {
        SCOPED_TRACE(topic);
        const wxString page = wxString(topic) + ".htm";
        EXPECT_NE(std::find(contents.begin(), contents.end(), page), contents.end());
        // The topic is given without an ending; the page that opens must be the same name with
        // .htm, read from inside the book's archive.
        services->showHelpTopic(topic);
        vltest::pumpEvents(100);
        EXPECT_TRUE(openedHelpPage().EndsWith("#zip:" + page)) << openedHelpPage();
        ASSERT_NE(help->GetHelpWindow(), nullptr);
        // Laid out as HTML: the page's own title, and text without its tags.
        const wxString title = help->GetHelpWindow()->GetHtmlWindow()->GetOpenedPageTitle();
        EXPECT_FALSE(title.empty());
        // A title that ends in .htm would be the file's name standing in for a title the page
        // lacks.
        EXPECT_FALSE(title.EndsWith(".htm")) << title;
        EXPECT_GT(openedHelpText().length(), 80u) << openedHelpText();
        EXPECT_EQ(openedHelpText().Find("<p>"), wxNOT_FOUND) << openedHelpText();
    }
    // A topic given with "-" opens the page with "_".
    services->showHelpTopic("med-CSettingsDialog");
    vltest::pumpEvents(100);
    EXPECT_TRUE(openedHelpPage().EndsWith("#zip:med_CSettingsDialog.htm")) << openedHelpPage();
}

}  // namespace
