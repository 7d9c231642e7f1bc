// The main window's menu bar and the program-wide commands on the test
// program's Xvfb: the menus with and without the internet-services items,
// the produce item's state, the wrapper's items and its refusals, help,
// language, about, the problem report's log and quit.
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <cstdlib>

#include "appbase/dialog/AboutDialog.h"
#include "appbase/dialog/LanguageDialog.h"
#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/wxutil/LogManager.h"
#include "base/win32/SystemShell.h"
#include "editor/frame/tests/MainFrameFixture.h"
#include "platform/inet/brl_inet2.h"

namespace {

using dialogtest::CDialogScript;
using namespace mainframetest;

// Stands in a label list where the menu has a separator, so that one vector comparison checks the
// entries, the dividers and their order together.
const std::string kSeparator = "--";

// One menu entry reduced to what the tests compare. It travels both ways: itemsOf reads the
// entries of a built menu into it, and setMenu hands a list of it to the internet wrapper.
struct SItem {
    // In a list read from a menu this is the command id of wxWidgets, in a list for setMenu the
    // wrapper's own number. The two differ by 6252: the wrapper's 5 becomes the command 6257 and
    // its 120 the command 6372.
    int id;
    std::string label;
};

// Reads a menu in display order. GetItemLabelText leaves out the mnemonic's ampersand and the
// shortcut, so the quit item compares as plain "Quit" although the menu shows Ctrl+Q beside it.
std::vector<SItem> itemsOf(wxMenu* menu) {
    std::vector<SItem> out;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        // A separator gets the same id and marker wherever it stands, so expected lists can be
        // written without knowing what its own label or id is.
        if (item->IsSeparator()) out.push_back({wxID_SEPARATOR, kSeparator});
        else out.push_back({item->GetId(), std::string(item->GetItemLabelText().utf8_str())});
    }
    return out;
}

// The labels without the ids, for menus where the order of the texts is what counts. The menu is
// dereferenced, so a caller that looks it up by title must know that it exists.
std::vector<std::string> labelsOf(wxMenu* menu) {
    std::vector<std::string> out;
    for (const SItem& item : itemsOf(menu)) out.push_back(item.label);
    return out;
}

// Unlike the item labels, the titles keep their ampersands, since GetMenuLabel returns the
// mnemonic too. Expected titles are therefore written as "&File", and "Settings" is one without a
// mnemonic.
std::vector<std::string> titlesOf(wxMenuBar* bar) {
    std::vector<std::string> out;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) out.push_back(std::string(bar->GetMenuLabel(i).utf8_str()));
    return out;
}

// Finds a top-level menu by its full title, ampersand included. A title that is not in the bar
// gives null, which the group test uses to prove that the "&Online" menu is absent.
wxMenu* menuTitled(wxMenuBar* bar, const std::string& title) {
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        if (bar->GetMenuLabel(i).utf8_string() == title) return bar->GetMenu(i);
    return nullptr;
}

// Fills one of the wrapper's menu groups. The list is split into two parallel arrays of equal
// length, ids and texts, as the C function takes them. The text pointers borrow from the strings
// in items, which therefore have to live until the call returns. The tests call it before the
// frame builds its menu bar.
void setMenu(int menu, const std::vector<SItem>& items) {
    std::vector<int> ids;
    std::vector<const char*> texts;
    for (const SItem& item : items) {
        ids.push_back(item.id);
        texts.push_back(item.label.c_str());
    }
    brlnet_TestSetMenuItems(menu, static_cast<int>(items.size()), ids.data(), texts.data());
}

// Gives each test a freshly reset internet wrapper with a journal file of its own, and puts the
// program-wide startup hooks back afterwards, since the application object and its hooks outlive a
// single test.
class CFrameMenusTest : public CMainFrameTest {
protected:
    // The hooks are copied before a test can change them. The wrapper is reset and the journal's
    // path put into the environment before the manager starts, so that the start already runs
    // under this test's settings.
    void SetUp() override {
        CMainFrameTest::SetUp();
        m_savedHooks = med::startupHooks();
        brlnet_TestReset();
        ::setenv("VISTALUME_INET_JOURNAL", m_journal.c_str(), 1);
        med::CRivazAdozezApp::getInstance()->startInetManager(nullptr);
    }
    // Runs after a failed ASSERT as well, so a test that returns early still leaves no hooks
    // behind.
    void TearDown() override {
        CMainFrameTest::TearDown();
        ::unsetenv("VISTALUME_INET_JOURNAL");
        brlnet_TestReset();
        med::startupHooks() = m_savedHooks;
        // The help hook of a test captures a local vector by reference. Left in place, it would
        // write into a vector that no longer exists.
        med::CRivazAdozezApp::hooks().displayHelp = nullptr;
    }

    // Builds a frame and its menu bar. What the bar depends on, such as the wrapper's groups, is
    // set by the tests before this call. The check is an EXPECT because an ASSERT cannot be used
    // in a function that returns a value.
    CTestFrame* frameWithMenus() {
        CTestFrame* frame = makeFrame();
        frame->createMenuBar();
        EXPECT_NE(frame->GetMenuBar(), nullptr);
        return frame;
    }

    // Reads the whole journal again at each call, so the counts add up over a test: after a second
    // command the result holds two lines, not one. A last line without a line break counts too:
    // for "a\nb" the loop takes "a", then "b" up to the end of the text, and stops with start at
    // 4.
    std::vector<std::string> journalLines(const std::string& prefix) {
        std::vector<std::string> out;
        std::string text = vltest::readFile(m_journal);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            // Searching backwards from position 0 can match at position 0 alone, which makes this
            // a test for "starts with".
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
            start = end + 1;
        }
        return out;
    }

    med::SStartupHooks m_savedHooks;
    // Has to stay above m_journal: members are initialised in the order of their declaration, and
    // the journal's path is built from this folder.
    vltest::CTempFolder m_folder;
    std::string m_journal = m_folder / "journal";
};

// No group is filled after the reset in SetUp, so the bar shows what the frame and the graphic
// editor contribute by themselves. There is no "&Online" title between "Settings" and "&?".
TEST_F(CFrameMenusTest, WithEmptyInternetGroupsTheBarHoldsTheFramesAndTheEditorsMenus) {
    CTestFrame* frame = frameWithMenus();
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_EQ(titlesOf(bar),
              (std::vector<std::string>{"&File", "&Edit", "&Insert", "&Element", "&View", "Settings", "&?"}));

    // Position 0 is "&File", as the comparison of the titles above has just shown.
    const std::vector<SItem> file = itemsOf(bar->GetMenu(0));
    const std::vector<std::pair<int, std::string>> expectedFile = {
        {6222, "New"}, {wxID_SEPARATOR, kSeparator}, {6223, "Load project"}, {6224, "Save project"},
        {6225, "Save project as..."}, {wxID_SEPARATOR, kSeparator}, {6228, "Produce slideshow"},
        {wxID_SEPARATOR, kSeparator}, {5006, "Quit"}};
    // The loop below indexes both lists with the same counter, so a difference in length has to
    // end the test here.
    ASSERT_EQ(file.size(), expectedFile.size());
    for (size_t i = 0; i < file.size(); ++i) {
        EXPECT_EQ(file[i].id, expectedFile[i].first) << i;
        EXPECT_EQ(file[i].label, expectedFile[i].second) << i;
    }
    // The frame's getter and the lookup by id must give the same object, since the test of the
    // item's state reads it through the getter.
    EXPECT_EQ(frame->getProduceMenuItem(), bar->FindItem(6228));
    // The project commands carry the editor skin's pictures.
    for (int id : {6222, 6223, 6224, 6225}) EXPECT_TRUE(bar->FindItem(id)->GetBitmap().IsOk()) << id;

    EXPECT_EQ(labelsOf(menuTitled(bar, "Settings")), (std::vector<std::string>{"Common", kSeparator, "Language"}));
    // FindItem searches the whole bar, and GetMenu names the menu that holds the item. Together
    // they prove that the id belongs to this menu, which the labels alone do not show.
    EXPECT_EQ(bar->FindItem(6359)->GetMenu(), menuTitled(bar, "Settings"));
    EXPECT_EQ(bar->FindItem(6353)->GetMenu(), menuTitled(bar, "Settings"));
    EXPECT_EQ(labelsOf(menuTitled(bar, "&?")),
              (std::vector<std::string>{"Contents", kSeparator, "Send a Problem Report to Brindell", "About.."}));
    for (int id : {6214, 6354, 6355}) EXPECT_EQ(bar->FindItem(id)->GetMenu(), menuTitled(bar, "&?")) << id;
    EXPECT_TRUE(bar->FindItem(6355)->GetBitmap().IsOk());
    EXPECT_TRUE(bar->FindItem(6359)->GetBitmap().IsOk());

    // The graphic editor filled its own menus with its own commands.
    for (const char* title : {"&Edit", "&View"}) EXPECT_GT(menuTitled(bar, title)->GetMenuItemCount(), 0u) << title;
    EXPECT_NE(bar->FindItem(graphics::components::kEditorUndo), nullptr);
}

// An empty project comes first, then one with a picture. The assertions on isEditingEnabled make
// sure that the two halves really test opposite states of the time line.
TEST_F(CFrameMenusTest, TheProduceItemIsEnabledExactlyWhenTheTimeLineAllowsEditing) {
    CTestFrame* frame = frameWithMenus();
    // Sends the update events at once instead of waiting for idle time, so that the item's state
    // read next is current.
    frame->UpdateWindowUI();
    ASSERT_FALSE(frame->getTrackList()->isEditingEnabled());
    EXPECT_FALSE(frame->getProduceMenuItem()->IsEnabled());
    addPictures(frame, {picture("red", *wxRED)});
    frame->UpdateWindowUI();
    ASSERT_TRUE(frame->getTrackList()->isEditingEnabled());
    EXPECT_TRUE(frame->getProduceMenuItem()->IsEnabled());
}

// The same three entries are put into each of the groups in turn: group 0 ends the settings menu,
// group 1 makes an "&Online" menu of its own, and group 2 stands inside the help menu between
// "Contents" and the problem report.
TEST_F(CFrameMenusTest, EachWrapperGroupHasItsPlace) {
    struct SCase {
        int group;
        std::vector<std::string> titles, settings, internet, help;
    };
    // The entry with id 0 comes out as a separator. The ids 5 and 120 lie far apart, so that the
    // offset to the command ids is checked at two places.
    const std::vector<SItem> items = {{5, "Check for updates"}, {0, ""}, {120, "Far away"}};
    const std::vector<std::string> base = {"&File", "&Edit", "&Insert", "&Element", "&View", "Settings"};
    // The titles differ between the cases in one respect, the extra menu right before the help
    // menu.
    auto titles = [&](bool internet) {
        std::vector<std::string> out = base;
        if (internet) out.push_back("&Online");
        out.push_back("&?");
        return out;
    };
    const std::vector<std::string> plainSettings = {"Common", kSeparator, "Language"};
    const std::vector<std::string> plainHelp = {"Contents", kSeparator, "Send a Problem Report to Brindell",
                                                "About.."};
    const std::vector<std::string> groupItems = {"Check for updates", kSeparator, "Far away"};
    const SCase cases[] = {
        {0, titles(false), {"Common", kSeparator, "Language", kSeparator, "Check for updates", kSeparator, "Far away"},
         {}, plainHelp},
        {1, titles(true), plainSettings, groupItems, plainHelp},
        {2, titles(false), plainSettings, {},
         {"Contents", kSeparator, "Check for updates", kSeparator, "Far away", kSeparator,
          "Send a Problem Report to Brindell", "About.."}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.group);
        // Clears the group filled by the previous case. Otherwise the second round would find
        // entries in two menus.
        brlnet_TestReset();
        setMenu(c.group, items);
        CTestFrame* frame = frameWithMenus();
        wxMenuBar* bar = frame->GetMenuBar();
        EXPECT_EQ(titlesOf(bar), c.titles);
        EXPECT_EQ(labelsOf(menuTitled(bar, "Settings")), c.settings);
        // With no expected entries the menu itself must be missing. This branch also keeps
        // labelsOf from being given a null menu.
        if (c.internet.empty()) { EXPECT_EQ(menuTitled(bar, "&Online"), nullptr); }
        else EXPECT_EQ(labelsOf(menuTitled(bar, "&Online")), c.internet);
        EXPECT_EQ(labelsOf(menuTitled(bar, "&?")), c.help);
        // The commands are 6252 above the wrapper's numbers: 5 gives 6257 and 120 gives 6372.
        ASSERT_NE(bar->FindItem(6257), nullptr);
        ASSERT_NE(bar->FindItem(6372), nullptr);
        EXPECT_EQ(bar->FindItem(6257)->GetHelp(), "");
        frame->Destroy();
        // Destroy only schedules the deletion of a top-level window. The next round starts when
        // the event loop has really removed this one.
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

// The command travels from the menu through the frame to the wrapper, whose journal shows the
// number it was given and whose prepared answer decides whether the program goes on.
TEST_F(CFrameMenusTest, AWrapperItemHandsItsIdOverAndARefusalEndsTheProgram) {
    setMenu(0, {{5, "Check for updates"}, {0, ""}, {120, "Far away"}});
    CTestFrame* frame = frameWithMenus();
    // Makes the later check on the message boxes mean something: a normal quit would ask about
    // these changes.
    frame->markModified();
    brlnet_TestSetAnswer("ProcessMenuItem", BRLNET_OK);
    command(frame, wxEVT_MENU, 6257);
    ASSERT_EQ(journalLines("ProcessMenuItem(").size(), 1u);
    // The argument list ends with the wrapper's own number 5, so the 6252 has been taken off the
    // command id 6257 again.
    EXPECT_NE(journalLines("ProcessMenuItem(")[0].find(", 5)"), std::string::npos) << journalLines("ProcessMenuItem(")[0];
    EXPECT_TRUE(frame->IsShown());

    // Beyond the handled range nothing happens.
    command(frame, wxEVT_MENU, 6372);
    // The count is still the one from the first command, because the journal is read from its
    // beginning each time.
    EXPECT_EQ(journalLines("ProcessMenuItem(").size(), 1u);
    EXPECT_TRUE(frame->IsShown());

    // A refusal: no question about the changes, the program ends.
    brlnet_TestSetAnswer("ProcessMenuItem", BRLNET_FAILED);
    // Collects the message boxes from here on. It stays empty if the refusal closes the program
    // without a question.
    CDialogScript script;
    command(frame, wxEVT_MENU, 6257);
    EXPECT_EQ(journalLines("ProcessMenuItem(").size(), 2u);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_FALSE(frame->IsShown());
}

// The hook replaces the help viewer, and the page name that reaches it is the whole result of the
// test.
TEST_F(CFrameMenusTest, HelpOpensTheIntroduction) {
    std::vector<wxString> pages;
    med::CRivazAdozezApp::hooks().displayHelp = [&](const wxString&, const wxString& page) { pages.push_back(page); };
    CTestFrame* frame = frameWithMenus();
    command(frame, wxEVT_MENU, 6214);
    EXPECT_EQ(pages, (std::vector<wxString>{"introduction.htm"}));
}

// Runs the command twice with a script in place of the user, cancelled first and then with the
// first row chosen. The language in use before is put back at the end, since it belongs to the
// program and not to the test.
TEST_F(CFrameMenusTest, LanguageShowsTheEditorsPacksAndSwitchesToTheChosenOne) {
    // Static because the locale manager is a singleton that keeps its pack group: when the test is
    // repeated in the same process, the group is found again and its folder must still be there.
    static vltest::CTempFolder packs;
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    if (!locale->findPackGroup("RivazAdozez")) {
        vltest::writePack(packs / "RivazAdozez-en-us.brlLang", u"en-us", u"RivazAdozez");
        locale->setLocalePacks(wxString::FromUTF8(packs.path()), "RivazAdozez-", "RivazAdozez");
    }
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    const wxString before = locale->getLanguage();
    // A language the editor has no pack of, so that every listed one is a change.
    services->setLanguage("fr-fr");
    CTestFrame* frame = frameWithMenus();

    // Cancelled: nothing changes.
    int shown = 0;
    long rows = 0;
    {
        // Each dialog is cancelled, but only a language dialog is counted, so shown also proves
        // that the command opened the right one.
        CDialogScript script([&](wxDialog* dialog) {
            if (auto* language = dynamic_cast<common::dialog::wx::CLanguageDialog*>(dialog)) {
                ++shown;
                rows = language->getList()->GetItemCount();
            }
            dialog->EndModal(wxID_CANCEL);
        });
        command(frame, wxEVT_MENU, 6353);
    }
    EXPECT_EQ(shown, 1);
    // The editor's group, whatever case it is named in.
    ASSERT_EQ(rows, locale->findPackGroup("RivazAdozez")->getCount());
    // The second half picks row 0, so there has to be one.
    ASSERT_GT(rows, 0);
    EXPECT_EQ(locale->getLanguage(), "fr-fr");

    wxString chosen;
    CDialogScript script([&](wxDialog* dialog) {
        auto* language = dynamic_cast<common::dialog::wx::CLanguageDialog*>(dialog);
        ASSERT_NE(language, nullptr);
        wxListCtrl* list = language->getList();
        const peru::P<wxutil::CLocalePacks> group = locale->findPackGroup("rivazadozez");
        // The row's item data, not its position, is the index into the group. The choice is
        // therefore right whatever order the rows are shown in.
        chosen = group->getPack(static_cast<int>(list->GetItemData(0)))->getLanguageText();
        list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog->EndModal(wxID_OK);
    });
    command(frame, wxEVT_MENU, 6353);
    // Read before the old language is put back, and that is done before the assertions, so a
    // failure here does not leave the program in another language.
    const wxString after = services->getLanguage();
    services->setLanguage(before.empty() ? wxString("en-us") : before);
    ASSERT_FALSE(chosen.empty());
    // The user is told when the change applies.
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(after, chosen);
}

// The dialog is measured from inside its own modal loop: size and colour come from the window, the
// white ground and the logo from the pixels of a screenshot.
TEST_F(CFrameMenusTest, AboutIs450PixelsHighOnWhiteWithTheLogo) {
    // A day without a greeting badge: the logo closes the column.
    common::dialog::wx::CAboutDialog::setDateSource([] { return wxDateTime(3, wxDateTime::Mar, 2025); });
    CTestFrame* frame = frameWithMenus();
    wxSize size;
    wxColour background;
    int white = 0, logo = 0, pixels = 0;
    CDialogScript script([&](wxDialog* dialog) {
        auto* about = dynamic_cast<common::dialog::wx::CAboutDialog*>(dialog);
        if (!about) return;
        size = dialog->GetSize();
        background = dialog->GetBackgroundColour();
        // The logo closes the notices: scrolled into view as the user does.
        about->getNoticeArea()->Scroll(0, about->getContentHeight());
        const wxImage shot = vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/about.png");
        // The dialog may reach beyond the screen. Cutting its rectangle to the picture keeps the
        // coordinates of the pixels within the image.
        const wxRect rect = dialog->GetScreenRect().Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
        for (int y = rect.GetTop(); y <= rect.GetBottom(); ++y) {
            for (int x = rect.GetLeft(); x <= rect.GetRight(); ++x) {
                // The white must match exactly. The logo's red may be off by 2 in each channel:
                // red from 206 to 210, green and blue from 62 to 66.
                const wxColour c = vltest::pixelAt(shot, x, y);
                ++pixels;
                if (c == *wxWHITE) ++white;
                // The red square of the renderer's logo.
                if (std::abs(c.Red() - 0xd0) <= 2 && std::abs(c.Green() - 0x40) <= 2 && std::abs(c.Blue() - 0x40) <= 2)
                    ++logo;
            }
        }
        dialog->EndModal(wxID_OK);
    });
    command(frame, wxEVT_MENU, 6355);
    // The date source is set for the whole program, so it is taken back as soon as the dialog has
    // closed.
    common::dialog::wx::CAboutDialog::setDateSource(nullptr);
    EXPECT_EQ(size.GetHeight(), 450);
    EXPECT_EQ(background, *wxWHITE);
    ASSERT_GT(pixels, 0);
    EXPECT_GT(white, pixels / 4) << white << " of " << pixels;
    // 300 pixels are about a patch of 17 by 18 (306), enough that a few stray red pixels cannot
    // pass for the logo.
    EXPECT_GE(logo, 300);
}

// Prepares a new log, a crash log and the log of a previous run, lets the hooks write marker
// texts, and then checks that the command put the parts into the log in a fixed order before it
// opened the page.
TEST_F(CFrameMenusTest, TheProblemReportLogsTheMachineAndTheEarlierLogsThenBuildsThePage) {
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    const peru::P<wxutil::CLogManager> oldLog = services->getLogManager();
    const wxString logPath = services->getTempFile("med.log").GetFullPath();
    if (wxFileExists(logPath)) wxRemoveFile(logPath);
    {
        // The block limits this variable to the making of the log manager. It is gone again before
        // the frame below is created.
        vltest::CDisplayVariable none(nullptr);
        services->setLogManager(peru::makeObject<wxutil::CLogManager>(logPath, "1.0.0.14 (0001)", "med.log"));
    }
    const std::string crashLog = services->getCrashLogFile().GetFullPath().utf8_string();
    const std::string previousLog = services->getTempFile("med.1.log").GetFullPath().utf8_string();
    vltest::writeFile(crashLog, "the crash\n");
    vltest::writeFile(previousLog, "the run before\n");
    // Distinct texts take the place of the real reports of engine and burner, so that each can be
    // found in the log and its place checked.
    med::startupHooks().logEngineTexts = [](med::CRivazAdozezApp& s) { s.logInfo("engine store report"); };
    med::startupHooks().logBurnerTexts = [](med::CRivazAdozezApp& s) {
        s.logInfo("burner log");
        s.logInfo("burner system");
    };
    std::vector<std::vector<std::string>> opened;
    const peru::win32::ShellLauncher oldLauncher =
        peru::win32::setShellLauncher([&](const std::vector<std::string>& arguments) { opened.push_back(arguments); });

    CTestFrame* frame = frameWithMenus();
    command(frame, wxEVT_MENU, 6354);
    // Read while the test's log manager is still the current one, before it is replaced and the
    // files are removed.
    const std::string log = vltest::readFile(std::string(logPath.utf8_str()));

    peru::win32::setShellLauncher(oldLauncher);
    services->setLogManager(oldLog);
    wxRemoveFile(wxString::FromUTF8(crashLog));
    wxRemoveFile(wxString::FromUTF8(previousLog));

    const std::string hashes32(32, '#'), hashes33(33, '#');
    const std::vector<std::string> inOrder = {"Hardware Support enabled = false",
                                              "engine store report",
                                              "burner log",
                                              "burner system",
                                              hashes32 + "\n######### CRASHLOG #############\n" + hashes32,
                                              "the crash",
                                              hashes33 + "\n" + hashes33 + "\n" + hashes33,
                                              "the run before"};
    // Each search starts where the previous part ended. A part that is in the log but too early is
    // therefore not found, and the order is checked along with the presence.
    size_t at = 0;
    for (const std::string& part : inOrder) {
        const size_t found = log.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\n" << log;
        at = found + part.size();
    }
    // Then the page was made in the temporary folder and opened.
    ASSERT_EQ(opened.size(), 1u);
    // The page is the last argument of the command that was started, whatever comes before it.
    const std::string page = opened[0].back();
    EXPECT_EQ(page.rfind(services->getTempDir().GetFullPath().utf8_string(), 0), 0u) << page;
    EXPECT_EQ(page.substr(page.size() - 4), ".htm") << page;
    EXPECT_TRUE(wxFileExists(wxString::FromUTF8(page))) << page;
}

TEST_F(CFrameMenusTest, AWrapperThatWantsTheProgramClosedStopsTheProblemReport) {
    // The wrapper's answer to the first question of the report. The checks below show that with 1
    // the frame closes before the engine is asked and before a page is opened.
    brlnet_TestSetAnswer("CanContactSupport", 1);
    std::vector<std::vector<std::string>> opened;
    const peru::win32::ShellLauncher oldLauncher =
        peru::win32::setShellLauncher([&](const std::vector<std::string>& arguments) { opened.push_back(arguments); });
    bool engineAsked = false;
    med::startupHooks().logEngineTexts = [&](med::CRivazAdozezApp&) { engineAsked = true; };
    CTestFrame* frame = frameWithMenus();
    command(frame, wxEVT_MENU, 6354);
    // Restored ahead of the checks, since the lambda refers to the local vector.
    peru::win32::setShellLauncher(oldLauncher);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(engineAsked);
    EXPECT_TRUE(opened.empty());
}

// The changes are there in both halves, and the answer to the question alone decides: Cancel keeps
// the window and its picture, No ends the program.
TEST_F(CFrameMenusTest, QuitAsksAboutUnsavedChangesAsTheCloseBoxDoes) {
    CTestFrame* frame = frameWithMenus();
    addPictures(frame, {picture("red", *wxRED)});
    frame->markModified();
    {
        // The block ends this script before the second one is made, so each counts its own boxes.
        CDialogScript script;
        script.boxAnswer = wxID_CANCEL;
        command(frame, wxEVT_MENU, 5006);
        // Gives a close that is still waiting in the event queue the time to happen before the
        // window is checked.
        vltest::pumpEvents(50);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].caption, "Save changes?");
        EXPECT_TRUE(frame->IsShown());
        EXPECT_EQ(frame->getTrackList()->countPictureItems(), 1);
    }
    CDialogScript script;
    // "Don't save".
    script.boxAnswer = wxID_NO;
    command(frame, wxEVT_MENU, 5006);
    ASSERT_EQ(script.boxes.size(), 1u);
    // From here on the frame has been deleted and its pointer must not be used.
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); }));
}

// Ctrl+Q, which the File menu shows beside "Quit", typed wherever the main
// window's keyboard focus is: it asks about the changes as Quit does.
TEST_F(CFrameMenusTest, CtrlQQuitsAsTheFileMenusQuitDoes) {
    const struct {
        const char* focus;
        // A function rather than a pointer, because the window belongs to a frame that is created
        // later, inside the loop.
        std::function<wxWindow*(CTestFrame*)> window;
    } cases[] = {
        {"time line", [](CTestFrame* frame) -> wxWindow* { return frame->getTrackList(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        CTestFrame* frame = frameWithMenus();
        addPictures(frame, {picture("red", *wxRED)});
        frame->markModified();
        wxWindow* focus = c.window(frame);
        ASSERT_NE(focus, nullptr);
        focus->SetFocus();
        // The focus change has to travel through the X server. A key sent before it arrives would
        // go to another window.
        ASSERT_TRUE(vltest::pumpEventsUntil([focus] { return wxWindow::FindFocus() == focus; }));
        {
            CDialogScript script;
            script.boxAnswer = wxID_CANCEL;
            // Sends real key events through the display instead of calling the command, so the
            // shortcut itself is tested.
            wxUIActionSimulator().Char('q', wxMOD_CONTROL);
            // The key arrives some time later. The wait ends with the first box, or after the
            // limit, and then the next line fails.
            vltest::pumpEventsUntil([&] { return !script.boxes.empty(); }, 3000);
            ASSERT_EQ(script.boxes.size(), 1u);
            EXPECT_EQ(script.boxes[0].caption, "Save changes?");
            EXPECT_TRUE(frame->IsShown());
            EXPECT_EQ(frame->getTrackList()->countPictureItems(), 1);
        }
        CDialogScript script;
        script.boxAnswer = wxID_NO;
        // The message box had the keyboard, so the focus is put back before the key is sent again.
        focus->SetFocus();
        vltest::pumpEventsUntil([focus] { return wxWindow::FindFocus() == focus; });
        wxUIActionSimulator().Char('q', wxMOD_CONTROL);
        EXPECT_TRUE(vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); }));
        EXPECT_EQ(script.boxes.size(), 1u);
    }
}

// The graphic editor has Ctrl+Q of its own (flip vertical): with its focus
// the key is the editor's, and the program stays.
TEST_F(CFrameMenusTest, CtrlQInTheGraphicEditorIsItsOwnFlip) {
    CTestFrame* frame = frameWithMenus();
    addPictures(frame, {picture("red", *wxRED)});
    frame->markModified();
    wxWindow* editor = frame->getGraphicEditor();
    ASSERT_NE(editor, nullptr);
    editor->SetFocus();
    ASSERT_TRUE(vltest::pumpEventsUntil([editor] { return wxWindow::FindFocus() == editor; }));
    CDialogScript script;
    // If the question came up after all, Cancel would keep the frame alive for the checks below.
    script.boxAnswer = wxID_CANCEL;
    wxUIActionSimulator().Char('q', wxMOD_CONTROL);
    // There is no event to wait for when nothing is to happen, so the test gives a wrong quit a
    // fixed time to show itself.
    vltest::pumpEvents(300);
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_TRUE(frame->IsShown());
    // Destroy sends no close event, so the modified project brings up no question here.
    frame->Destroy();
    vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
}

}  // namespace
