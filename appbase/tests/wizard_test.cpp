// The wizard base on an Xvfb of the test program's own: buttons and their
// texts, the locks, page changes with their events and vetoes, finishing and
// cancelling inside the real modal loop, and the layout as the screen shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/wxutil/Wizard.h"

using wxutil::CwxWizard;

namespace {

using vltest::CInsideModal;

// GoogleTest takes ownership of the environment. Registering it during static initialisation puts
// it in place before the tests run, so a window can be created in every test body.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// A page whose neighbours and validation result are plain fields, so a test can rewire the order
// or make validation fail while the wizard is open.
class CTestPage : public wxWizardPage {
public:
    CTestPage(wxWindow* wizard, const wxString& text) {
        // The base was default-constructed, so the window is created here. Hide follows at once
        // because all pages share the wizard's area and a page should appear only when the wizard
        // turns to it.
        wxPanel::Create(wizard, wxID_ANY);
        Hide();
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 5);
        SetSizer(sizer);
    }
    wxWizardPage* GetPrev() const override { return prev; }
    // Null means there is no page after this one: the wizard then shows the finish text on Next,
    // and a click on it finishes. A null GetPrev likewise keeps Back disabled.
    wxWizardPage* GetNext() const override { return next; }
    bool Validate() override { return valid; }

    wxWizardPage* prev = nullptr;
    wxWizardPage* next = nullptr;
    bool valid = true;
};

// Both directions have to be set, as the wizard asks each page for its own neighbours. The outer
// ends stay null, which makes the first argument the start and the second the last page.
void link(CTestPage* first, CTestPage* second) {
    first->next = second;
    second->prev = first;
}

// Runs the action inside the wizard's modal loop, once it has been entered.
void click(CwxWizard* wizard, wxButton* button) {
    // The event is processed synchronously, so the page change or the end of the wizard has been
    // handled when this returns and the caller can check the result on the next line. As a command
    // event it travels up from the button to its parents.
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Holds one wizard at a time. Destroy on a top-level window only queues the deletion, so TearDown
// pumps events afterwards to let it happen before the next test.
class WizardTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_wizard) m_wizard->Destroy();
        vltest::pumpEvents(30);
    }
    // Creation takes two steps because the extra style must be set before Create, which decides by
    // it whether there is a Help button. A second call overwrites m_wizard, so a test that makes
    // two wizards must destroy the first itself.
    CwxWizard* make(long extraStyle = 0, const wxBitmap& bitmap = wxNullBitmap) {
        m_wizard = new CwxWizard();
        m_wizard->SetExtraStyle(extraStyle);
        EXPECT_TRUE(m_wizard->Create(nullptr, 4711, "Test wizard", bitmap));
        return m_wizard;
    }
    CwxWizard* m_wizard = nullptr;
};

TEST_F(WizardTest, CreateSetsTheDefaultTextsAndButtons) {
    CwxWizard* wizard = make();
    EXPECT_EQ(wizard->getNextButton()->GetLabel(), "&Next >");
    EXPECT_EQ(wizard->getBackButton()->GetLabel(), "< &Back");
    EXPECT_EQ(wizard->getCancelButton()->GetLabel(), "&Cancel");
    EXPECT_EQ(wizard->getFinishText(), "&Finish");
    EXPECT_EQ(wizard->getNextButton()->GetId(), wxID_FORWARD);
    EXPECT_EQ(wizard->getBackButton()->GetId(), wxID_BACKWARD);
    EXPECT_EQ(wizard->getCancelButton()->GetId(), wxID_CANCEL);
    EXPECT_EQ(wizard->getPageBorder(), 5);
    EXPECT_EQ(wizard->GetCurrentPage(), nullptr);
    // Nothing here would close a modal loop, so a null first page has to make RunWizard return
    // false on its own.
    EXPECT_FALSE(wizard->RunWizard(nullptr));
    EXPECT_TRUE(wxString(wizard->GetClassInfo()->GetClassName()) == "CwxWizard");
    EXPECT_TRUE(wizard->IsKindOf(wxCLASSINFO(wxDialog)));
}

TEST_F(WizardTest, HelpButtonOnlyWithTheHelpStyle) {
    CwxWizard* plain = make();
    EXPECT_EQ(plain->getHelpButton(), nullptr);
    EXPECT_EQ(plain->FindWindow(wxID_HELP), nullptr);
    plain->setHelpText("&Hilfe");  // stored only
    EXPECT_EQ(plain->FindWindow(wxID_HELP), nullptr);
    // TearDown knows only the wizard made last, so this one is destroyed before make replaces the
    // pointer.
    plain->Destroy();

    CwxWizard* helped = make(wxWIZARD_EX_HELPBUTTON);
    ASSERT_NE(helped->getHelpButton(), nullptr);
    helped->setHelpText("&Hilfe");
    EXPECT_EQ(helped->getHelpButton()->GetLabel(), "&Hilfe");
}

TEST_F(WizardTest, OnePageWizardShowsTheFinishTextFromTheStart) {
    CwxWizard* wizard = make();
    wizard->setFinishText("&Done");
    auto* page = new CTestPage(wizard, "only page");
    wizard->GetPageAreaSizer()->Add(page, 1, wxEXPAND);
    wxString label;
    // Must be set up before RunWizard, which blocks until the wizard ends. The click finishes the
    // wizard from inside; without it the test would hang. The label is copied out to be compared
    // afterwards.
    CInsideModal inside([&](wxDialog*) {
        label = wizard->getNextButton()->GetLabel();
        click(wizard, wizard->getNextButton());
    });
    EXPECT_TRUE(wizard->RunWizard(page));
    EXPECT_EQ(label, "&Done");
}

TEST_F(WizardTest, NextAndBackWalkThePagesAndFinish) {
    CwxWizard* wizard = make();
    auto* first = new CTestPage(wizard, "first");
    auto* second = new CTestPage(wizard, "second");
    link(first, second);
    wizard->GetPageAreaSizer()->Add(first, 1, wxEXPAND);
    wizard->GetPageAreaSizer()->Add(second, 1, wxEXPAND);
    std::vector<std::string> events;
    // Builds a handler that logs its name with + for forward and - for backward. The name is
    // captured by value because the handler outlives this call, and Skip leaves the event to other
    // handlers.
    auto note = [&](const char* name) {
        return [&events, name](wxWizardEvent& event) {
            events.push_back(std::string(name) + (event.GetDirection() ? "+" : "-"));
            event.Skip();
        };
    };
    wizard->Bind(wxEVT_WIZARD_PAGE_CHANGING, note("changing"));
    wizard->Bind(wxEVT_WIZARD_PAGE_CHANGED, note("changed"));
    wizard->Bind(wxEVT_WIZARD_FINISHED, note("finished"));
    std::vector<wxString> labels;
    std::vector<bool> backEnabled;
    CInsideModal inside([&](wxDialog*) {
        labels.push_back(wizard->getNextButton()->GetLabel());
        backEnabled.push_back(wizard->getBackButton()->IsEnabled());
        click(wizard, wizard->getNextButton());
        EXPECT_EQ(wizard->GetCurrentPage(), second);
        labels.push_back(wizard->getNextButton()->GetLabel());
        backEnabled.push_back(wizard->getBackButton()->IsEnabled());
        click(wizard, wizard->getBackButton());
        EXPECT_EQ(wizard->GetCurrentPage(), first);
        labels.push_back(wizard->getNextButton()->GetLabel());
        // From the first page again, this click goes to the second page and the next one finishes,
        // which ends the modal loop.
        click(wizard, wizard->getNextButton());
        click(wizard, wizard->getNextButton());
    });
    EXPECT_TRUE(wizard->RunWizard(first));
    EXPECT_EQ(labels, (std::vector<wxString>{"&Next >", "&Finish", "&Next >"}));
    EXPECT_EQ(backEnabled, (std::vector<bool>{false, true}));
    // Showing the first page gives only "changed+", as there is no page to leave. Next, Back and
    // Next then give a changing and changed pair each, and the last click gives "changing+" and
    // "finished-": 1 + 3 * 2 + 2 = 9 entries.
    EXPECT_EQ(events, (std::vector<std::string>{"changed+", "changing+", "changed+", "changing-", "changed-",
                                                "changing+", "changed+", "changing+", "finished-"}));
    EXPECT_EQ(wizard->GetCurrentPage(), nullptr);
}

TEST_F(WizardTest, LockedNavigationKeepsNextDisabled) {
    CwxWizard* wizard = make();
    auto* first = new CTestPage(wizard, "first");
    auto* second = new CTestPage(wizard, "second");
    link(first, second);
    wizard->GetPageAreaSizer()->Add(first, 1, wxEXPAND);
    wizard->GetPageAreaSizer()->Add(second, 1, wxEXPAND);
    // Locked before any page is shown: each page change works out the button states anew, and the
    // lock has to win over that. ShowPage itself still works while locked.
    wizard->lockNavigation(true);
    EXPECT_FALSE(wizard->getNextButton()->IsEnabled());
    EXPECT_FALSE(wizard->getBackButton()->IsEnabled());
    ASSERT_TRUE(wizard->ShowPage(first));
    ASSERT_TRUE(wizard->ShowPage(second));
    EXPECT_FALSE(wizard->getNextButton()->IsEnabled());
    EXPECT_FALSE(wizard->getBackButton()->IsEnabled());
    wizard->lockNavigation(false);
    // On the last page Next stays usable, since it finishes the wizard.
    EXPECT_TRUE(wizard->getNextButton()->IsEnabled());
    EXPECT_TRUE(wizard->getBackButton()->IsEnabled());
    ASSERT_TRUE(wizard->ShowPage(first, false));
    // Unlocked, yet disabled, because the first page has no previous one.
    EXPECT_FALSE(wizard->getBackButton()->IsEnabled());
    wizard->lockNavigation(true);
    ASSERT_TRUE(wizard->ShowPage(second));
    EXPECT_FALSE(wizard->getBackButton()->IsEnabled());
    EXPECT_FALSE(wizard->getNextButton()->IsEnabled());
}

TEST_F(WizardTest, FinishTextSetOnTheLastPageWaitsForTheNextChange) {
    CwxWizard* wizard = make();
    auto* first = new CTestPage(wizard, "first");
    auto* second = new CTestPage(wizard, "second");
    link(first, second);
    ASSERT_TRUE(wizard->ShowPage(first));
    ASSERT_TRUE(wizard->ShowPage(second));
    EXPECT_EQ(wizard->getNextButton()->GetLabel(), "&Finish");
    wizard->setFinishText("&Create");
    // The finish text is only stored here; the button takes it when a last page is shown again,
    // hence the trip to the first page and back.
    EXPECT_EQ(wizard->getNextButton()->GetLabel(), "&Finish");
    ASSERT_TRUE(wizard->ShowPage(first, false));
    ASSERT_TRUE(wizard->ShowPage(second));
    EXPECT_EQ(wizard->getNextButton()->GetLabel(), "&Create");
    // The next text is set on the button at once.
    wizard->setNextText("&Weiter");
    // The new text replaces "&Create" although the last page is showing.
    EXPECT_EQ(wizard->getNextButton()->GetLabel(), "&Weiter");
}

TEST_F(WizardTest, VetoAndFailedValidationKeepThePage) {
    CwxWizard* wizard = make();
    auto* first = new CTestPage(wizard, "first");
    auto* second = new CTestPage(wizard, "second");
    link(first, second);
    ASSERT_TRUE(wizard->ShowPage(first));
    bool veto = true;
    // Bound to the page being left, which gets the event before the change and can refuse it.
    first->Bind(wxEVT_WIZARD_PAGE_CHANGING, [&](wxWizardEvent& event) {
        if (veto) event.Veto();
        else event.Skip();
    });
    EXPECT_FALSE(wizard->ShowPage(second));
    EXPECT_EQ(wizard->GetCurrentPage(), first);
    // With the veto off, only the failing Validate can hold the page, so the two causes are tested
    // apart.
    veto = false;
    first->valid = false;
    click(wizard, wizard->getNextButton());
    EXPECT_EQ(wizard->GetCurrentPage(), first);
    first->valid = true;
    click(wizard, wizard->getNextButton());
    EXPECT_EQ(wizard->GetCurrentPage(), second);
}

TEST_F(WizardTest, CancelEndsTheWizardUnlessLockedOrVetoed) {
    CwxWizard* wizard = make();
    auto* page = new CTestPage(wizard, "page");
    bool vetoed = false;
    // Refuses the first cancel and lets the second through, so one run covers both outcomes.
    page->Bind(wxEVT_WIZARD_CANCEL, [&](wxWizardEvent& event) {
        if (!vetoed) {
            vetoed = true;
            event.Veto();
        } else {
            event.Skip();
        }
    });
    // True locks cancelling and disables the button; false enables it again.
    wizard->setCancelEnabledState(true);
    EXPECT_FALSE(wizard->getCancelButton()->IsEnabled());
    bool stillOpenAfterVeto = false;
    CInsideModal inside([&](wxDialog*) {
        wizard->setCancelEnabledState(false);
        EXPECT_TRUE(wizard->getCancelButton()->IsEnabled());
        click(wizard, wizard->getCancelButton());
        // Read between the two clicks: the vetoed cancel must leave the modal loop running, and
        // the second one ends it so that RunWizard returns.
        stillOpenAfterVeto = wizard->IsModal();
        click(wizard, wizard->getCancelButton());
    });
    EXPECT_FALSE(wizard->RunWizard(page));
    EXPECT_TRUE(stillOpenAfterVeto);
    EXPECT_EQ(wizard->GetReturnCode(), wxID_CANCEL);
}

TEST_F(WizardTest, PageSizeGrowsUntilStarted) {
    CwxWizard* wizard = make();
    EXPECT_EQ(wizard->GetPageSize(), wxSize(270, 270));
    wizard->SetPageSize(wxSize(400, 100));
    // Each dimension only grows: from 270 x 270, asking for 400 x 100 gives max(270, 400) x
    // max(270, 100) = 400 x 270.
    EXPECT_EQ(wizard->GetPageSize(), wxSize(400, 270));
    auto* page = new CTestPage(wizard, "page");
    wizard->setPageBorder(9);
    EXPECT_EQ(wizard->getPageBorder(), 9);
    // Showing a page starts the wizard. From here on the size and the border are fixed, so 800 x
    // 800 and border 1 below change nothing.
    ASSERT_TRUE(wizard->ShowPage(page));
    wizard->SetPageSize(wxSize(800, 800));
    wizard->setPageBorder(1);
    EXPECT_EQ(wizard->GetPageSize(), wxSize(400, 270));
    EXPECT_EQ(wizard->getPageBorder(), 9);
}

TEST_F(WizardTest, ButtonsSitHelpLeftAndTheOthersRight) {
    wxImage art(64, 200);
    // One solid colour, so that a single exact pixel match is enough to find the bitmap in the
    // screenshot.
    art.SetRGB(wxRect(0, 0, 64, 200), 0, 90, 200);
    CwxWizard* wizard = make(wxWIZARD_EX_HELPBUTTON, wxBitmap(art));
    auto* page = new CTestPage(wizard, "A page of the wizard");
    wizard->GetPageAreaSizer()->Add(page, 1, wxEXPAND);
    ASSERT_TRUE(wizard->ShowPage(page));
    wizard->Show();
    // The rectangles below are meaningful only once the shown window has been laid out.
    vltest::pumpEvents(400);
    const wxRect help = wizard->getHelpButton()->GetRect();
    const wxRect back = wizard->getBackButton()->GetRect();
    const wxRect next = wizard->getNextButton()->GetRect();
    const wxRect cancel = wizard->getCancelButton()->GetRect();
    const wxSize client = wizard->GetClientSize();
    EXPECT_LT(help.GetRight(), client.x / 3);
    EXPECT_LT(help.GetRight(), back.x);
    // GetRight is the last column inside the rectangle, so one more is the first column after it.
    EXPECT_EQ(back.GetRight() + 1, next.x);  // Back and Next touch
    EXPECT_LT(next.GetRight(), cancel.x);
    EXPECT_GT(cancel.GetRight(), client.x - 20);
    // The page area is at least the default page size and the bitmap's height.
    EXPECT_GE(page->GetSize().y, 270 - 10);

    vltest::CTempFolder folder;
    // The wizard's bitmap is on the screen at the left of the page; a loaded machine may
    // take a while to paint it.
    const wxPoint origin = wizard->GetClientAreaOrigin() + wizard->GetScreenPosition();
    bool found = false;
    // The first try does not wait; the other 19 pump events for 250 ms each, about 4.75 seconds at
    // most. A failed screenshot ends the test instead of being tried again.
    for (int attempt = 0; attempt < 20 && !found; ++attempt) {
        if (attempt) vltest::pumpEvents(250);
        const wxImage shot = vltest::takeScreenshot(vltest::screenshotFolder(folder.path()) + "/wizard-base.png");
        ASSERT_TRUE(shot.IsOk());
        // Scans one row, 100 pixels below the client area's top, over 100 columns. The bitmap is
        // 64 wide and 200 high, so the row crosses it even with some margin at the left and top.
        for (int x = origin.x; x < origin.x + 100 && !found; ++x) {
            found = vltest::pixelAt(shot, x, origin.y + 100) == wxColour(0, 90, 200);
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
