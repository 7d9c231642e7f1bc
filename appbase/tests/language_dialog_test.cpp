// The language chooser on an Xvfb of its own, over packs made with the pack
// writer: rows, preselection and flags, the answers of OK and Cancel inside
// the real modal loop, the message boxes, and the more-languages link. Also
// the dialogs' bitmap cache.
#include <gtest/gtest.h>

#include <wx/hyperlink.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "appbase/dialog/LanguageDialog.h"
#include "appbase/dialog/SkinManager.h"
#include "appbase/tests/DialogTestSupport.h"

using common::dialog::wx::CLanguageDialog;
using common::dialog::wx::CSkinManager;

namespace {

// Both environments register during static initialisation, before main runs. googletest owns them,
// sets them up in the order they were added and tears them down in reverse, so the localizer is
// set up before the display.
[[maybe_unused]] auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new vltest::CLocalizerFirst());
[[maybe_unused]] auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// These two texts are compared letter for letter with what the message boxes show, so a reworded
// message in the dialog has to be changed here too.
const wxString kRestart = "The new language will become active the next time the program is started.";
const wxString kChoose = "Please choose one language from the list";

// Records the links asked for; everything else answers nothing.
class CFakeInet : public peru::CObject, public virtual brl_manager::IBrlInetManager {
public:
    // Filled in call order and compared as a whole vector, so a surplus call fails the test just
    // as a missing one does.
    std::vector<int> links;
    bool openLink(peru::IURI*) override { return false; }
    bool openLinkById(int index) override {
        links.push_back(index);
        return true;
    }
    void setListener(IListener*) override {}
    void setCloseData(ICloseHandler*) override {}
    bool startAllChecks() override { return false; }
    bool startManualUpdateCheck(int) override { return false; }
    bool handleUpdateRequest(int) override { return false; }
    bool handleUpgradeRequest(int) override { return false; }
    int startInfoChannelsConfig() override { return 0; }
    peru::P<peru::IURI> takeLinkTarget(int) override { return nullptr; }
    int getMenuItemCount() override { return 0; }
    int getMenuItemId(int) override { return 0; }
    peru::String getMenuItemText(int) override { return {}; }
    int getMenu2ItemCount() override { return 0; }
    int getMenu2ItemId(int) override { return 0; }
    peru::String getMenu2ItemText(int) override { return {}; }
    int getMenu3ItemCount() override { return 0; }
    int getMenu3ItemId(int) override { return 0; }
    peru::String getMenu3ItemText(int) override { return {}; }
    int getChannelCount() override { return 0; }
    peru::String getChannelId(int) override { return {}; }
    peru::String getChannelName(const peru::String&) override { return {}; }
    peru::String getChannelDescription(const peru::String&) override { return {}; }
    peru::String getChannelHint(const peru::String&) override { return {}; }
    void enableChannel(const peru::String&, bool) override {}
    bool isChannelEnabled(const peru::String&) override { return false; }
    bool areChannelSettingsAllowed(const peru::String&) override { return false; }
    peru::String getProductDisplayVersion(const peru::String& version) override { return version; }
    void shutdown() override {}
    bool processMenuItem(int) override { return false; }
    void setOption(int, bool) override {}
    // The assignment does two jobs: it sets the out parameter to false and yields that same false
    // as the return value.
    bool canContactSupport(bool& reachable) override { return reachable = false; }
};

// Starting from -1 makes the search include row 0. The result is -1 when nothing is selected, and
// only the first selected row otherwise, which is why the tests also check the selected count.
long selectedRow(wxListCtrl* list) { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

// GetItem fills in only the fields named by the mask, so the row and the mask have to be set
// before the call. The result is an index into the list's image list.
int rowImage(wxListCtrl* list, long row) {
    wxListItem item;
    item.SetId(row);
    item.SetMask(wxLIST_MASK_IMAGE);
    list->GetItem(item);
    return item.GetImage();
}

class LanguageDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One folder serves the whole suite, because its packs are registered once with the locale
        // manager, which is shared by the whole process.
        s_folder = new vltest::CTempFolder();
        // Written in another order than the group's, which is by file name.
        vltest::writePack(*s_folder / "dlgtest-fr-FR.brlLang", u"fr-FR", u"dlgtest");
        // Sorted by file name the group reads de-de, en-us, fr-FR. The tests rely on the row
        // numbers that follow: 0 German, 1 English, 2 French.
        vltest::writePack(*s_folder / "dlgtest-de-de.brlLang", u"de-de", u"dlgtest");
        vltest::writePack(*s_folder / "dlgtest-en-us.brlLang", u"en-us", u"dlgtest");
        // A tag without a country part, in a group of its own so that it does not disturb the
        // three rows of the other one.
        vltest::writePack(*s_folder / "nocountry-it.brlLang", u"it", u"nocountry");
        wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
        const wxString folder = wxString::FromUTF8(s_folder->path());
        // Both groups live in the same folder and are told apart by the file name prefix. The last
        // argument is the module name that the dialog is later asked for.
        locale->setLocalePacks(folder, "dlgtest-", "dlgtest");
        locale->setLocalePacks(folder, "nocountry-", "nocountry");
        CSkinManager::getInstance()->setFolder(wxFileName::DirName(SHIPPED_COMMON_SKIN_DIR));
    }
    static void TearDownTestSuite() {
        delete s_folder;
        // Cleared so that no dangling pointer stays behind; a repeated run creates a new folder in
        // SetUpTestSuite.
        s_folder = nullptr;
    }
    // The current language is state shared by the process, and one test changes it to upper case,
    // so it is set anew before each test. A failed assertion here keeps the test body from
    // running.
    void SetUp() override { ASSERT_TRUE(wxutil::CLocaleManager::getInstance()->setLanguage("en-us", false)); }
    void TearDown() override {
        // Destroy only schedules a top-level window for deletion, and the events pumped afterwards
        // give wxWidgets the chance to delete it. The pointer is null when a test has already
        // destroyed its dialogs itself.
        if (m_dialog) m_dialog->Destroy();
        vltest::pumpEvents(30);
    }
    // Overwrites m_dialog, so a test that makes several dialogs must destroy the previous one
    // first; TearDown knows only the last.
    CLanguageDialog* make() {
        m_dialog = new CLanguageDialog(nullptr, wxBitmap(wxImage(380, 60)));
        return m_dialog;
    }

    static inline vltest::CTempFolder* s_folder = nullptr;
    CLanguageDialog* m_dialog = nullptr;
};

// Works on the dialog without a modal loop and fills the same list twice, which shows that the
// second fill replaces the rows, the selection and the flag of the first.
TEST_F(LanguageDialogTest, RowsInGroupOrderWithTheCurrentOneSelectedAndFlagged) {
    CLanguageDialog* dialog = make();
    EXPECT_EQ(dialog->GetSize(), wxSize(380, 500));
    EXPECT_EQ(dialog->GetTitle(), "Select Language");
    EXPECT_EQ(dialog->getMoreLanguagesLink()->GetLabel(), "Is your language not available? Click here!");
    // The group was registered in lower case, so this also checks that the module name is matched
    // without regard to case.
    dialog->fillLanguageList("DLGTEST");
    wxListCtrl* list = dialog->getList();
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0), "German - Germany");
    EXPECT_EQ(list->GetItemText(1), "English - United States");
    EXPECT_EQ(list->GetItemText(2), "French - France");
    // Each row carries its own index as item data, starting at 0.
    for (long row = 0; row < 3; ++row) EXPECT_EQ(list->GetItemData(row), wxUIntPtr(row));
    EXPECT_EQ(list->GetItemText(1, 2), "test pack");
    EXPECT_EQ(list->GetSelectedItemCount(), 1);
    EXPECT_EQ(selectedRow(list), 1);
    // Selection and focus are separate states in a wxListCtrl. The focus matters for the keyboard,
    // which moves on from the focused row.
    EXPECT_TRUE(list->GetItemState(1, wxLIST_STATE_FOCUSED) & wxLIST_STATE_FOCUSED);

    // Every row has a picture: en-us its own, the others the unknown flag.
    EXPECT_EQ(dialog->getImageList()->GetImageCount(), 3);
    // Row and picture index are equal, so the rows with the unknown flag each have an entry of
    // their own instead of sharing one.
    for (long row = 0; row < 3; ++row) EXPECT_EQ(rowImage(list, row), row);
    EXPECT_TRUE(dialog->getCurrentFlag()->IsShown());
    const wxImage shown = dialog->getCurrentFlag()->GetBitmap().ConvertToImage();
    const wxImage own = CSkinManager::getInstance()->getFlagBitmap("en-us")->ConvertToImage();
    ASSERT_EQ(shown.GetSize(), wxSize(16, 16));
    // Compares the 768 bytes of RGB data, 16 x 16 pixels of three bytes; a mask or alpha channel
    // is not part of it. The size is asserted first so that memcmp does not read past the shown
    // picture.
    EXPECT_EQ(memcmp(shown.GetData(), own.GetData(), 16 * 16 * 3), 0);

    dialog->fillLanguageList("nocountry");
    ASSERT_EQ(list->GetItemCount(), 1);
    // The country part is empty, but the separator after the language name stays.
    EXPECT_EQ(list->GetItemText(0), "Italian - ");
    // The current language en-us is not in this group, so nothing is selected, and the flag left
    // from the first fill has to disappear.
    EXPECT_EQ(list->GetSelectedItemCount(), 0);
    EXPECT_FALSE(dialog->getCurrentFlag()->IsShown());
}

TEST_F(LanguageDialogTest, ScreenShowsTheCurrentFlagBeforeThePrompt) {
    CLanguageDialog* dialog = make();
    vltest::CTempFolder folder;
    wxImage screen;
    wxPoint flagAt, promptAt;
    // The script runs while applySelection sits in its modal loop, so it has to exist before that
    // call and must end by closing the dialog. Its results leave through the captured variables.
    vltest::CModalScript script([&](wxDialog*) {
        // Lets the dialog be laid out and painted; positions and pixels taken earlier could belong
        // to an unfinished window.
        vltest::pumpEvents(400);
        flagAt = dialog->getCurrentFlag()->GetScreenPosition();
        promptAt = dialog->getPrompt()->GetScreenPosition();
        screen = vltest::takeScreenshot(vltest::screenshotFolder(folder.path()) + "/language.png");
        vltest::click(dialog->getCancelButton());
    });
    wxString code;
    EXPECT_FALSE(dialog->applySelection(nullptr, "dlgtest", code));
    ASSERT_TRUE(screen.IsOk());
    // The flag is 16 pixels wide, so its right edge has to lie left of the prompt's start.
    EXPECT_LT(flagAt.x + 16, promptAt.x);
    const wxImage flag = CSkinManager::getInstance()->getFlagBitmap("en-us")->ConvertToImage();
    int same = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            same += vltest::pixelAt(screen, flagAt.x + x, flagAt.y + y) == vltest::pixelAt(flag, x, y);
    // The limit is 2304 / 10 = 230 in integer arithmetic, so at least 231 of the 256 pixels must
    // match and up to 25 may differ.
    EXPECT_GT(same, 16 * 16 * 9 / 10);
}

// Runs each case on a fresh dialog with en-us as the current language. The code starts as
// "untouched", which shows whether applySelection wrote to it: OK on the current language answers
// true but leaves it alone and shows no message.
TEST_F(LanguageDialogTest, AnswersOfOkAndCancel) {
    struct SCase {
        const char* what;
        std::function<void(CLanguageDialog*)> act;
        bool answer;
        wxString code;
        std::vector<wxString> messages;
    };
    auto select = [](CLanguageDialog* d, long row) {
        d->getList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    };
    const SCase cases[] = {
        {"OK on the current language", [](CLanguageDialog* d) { vltest::click(d->getOkButton()); }, true, "untouched",
         {}},
        {"OK on another language",
         [&](CLanguageDialog* d) {
             select(d, 2);
             vltest::click(d->getOkButton());
         },
         true, "fr-FR", {kRestart}},
        {"Cancel on another language",
         [&](CLanguageDialog* d) {
             select(d, 0);
             vltest::click(d->getCancelButton());
         },
         false, "untouched", {}},
        {"OK with nothing selected, then on German",
         [&](CLanguageDialog* d) {
             // State 0 under the selected mask clears just the selection of the current language's
             // row; the focus is not touched.
             d->getList()->SetItemState(1, 0, wxLIST_STATE_SELECTED);
             vltest::click(d->getOkButton());
             // The first OK brings up the request to choose, and the dialog must still be in its
             // modal loop afterwards, so that the same run can go on to pick German. The two
             // messages are therefore expected in this order.
             EXPECT_TRUE(d->IsModal()) << "the dialog closed without a choice";
             select(d, 0);
             vltest::click(d->getOkButton());
         },
         true, "de-de", {kChoose, kRestart}},
    };
    for (const SCase& c : cases) {
        CLanguageDialog* dialog = make();
        // A new script for each case starts with an empty message list. It is created first
        // because applySelection does not return until the dialog has closed.
        vltest::CModalScript script([&](wxDialog*) { c.act(dialog); });
        wxString code = "untouched";
        EXPECT_EQ(dialog->applySelection(nullptr, "dlgtest", code), c.answer) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
        std::vector<wxString> texts;
        for (const auto& message : script.messages) {
            texts.push_back(message.text);
            EXPECT_EQ(message.caption, "Information") << c.what;
        }
        EXPECT_EQ(texts, c.messages) << c.what;
        // Done here since the next make() would overwrite the pointer. Setting it to null keeps
        // TearDown from destroying the last dialog a second time.
        m_dialog->Destroy();
        m_dialog = nullptr;
    }
}

// Preselection ignores case, but the test for a change does not: "EN-US" selects the row en-us,
// and a plain OK then returns the pack's spelling "en-us" together with one message.
TEST_F(LanguageDialogTest, UpperCaseCurrentCodeIsPreselectedButCountsAsAChange) {
    ASSERT_TRUE(wxutil::CLocaleManager::getInstance()->setLanguage("EN-US", false));
    CLanguageDialog* dialog = make();
    vltest::CModalScript script([&](wxDialog*) {
        EXPECT_EQ(selectedRow(dialog->getList()), 1);
        vltest::click(dialog->getOkButton());
    });
    wxString code;
    EXPECT_TRUE(dialog->applySelection(nullptr, "dlgtest", code));
    EXPECT_EQ(code, "en-us");
    EXPECT_EQ(script.messages.size(), 1u);
}

TEST_F(LanguageDialogTest, MoreLanguagesLinkAsksTheWrapperOnlyWhenThereIsOne) {
    auto inet = peru::makeObject<CFakeInet>();
    // Both rounds share one fake, so a link request from the round without a wrapper would show up
    // as a second entry in links.
    for (bool withWrapper : {true, false}) {
        CLanguageDialog* dialog = make();
        bool shown = false;
        vltest::CModalScript script([&](wxDialog*) {
            wxHyperlinkCtrl* link = dialog->getMoreLanguagesLink();
            shown = link->IsShown();
            // The event goes straight to the control instead of through a mouse click, so the
            // handler can also be tried in the second round, where the link is hidden.
            wxHyperlinkEvent event(link, link->GetId(), link->GetURL());
            link->GetEventHandler()->ProcessEvent(event);
            vltest::click(dialog->getCancelButton());
        });
        wxString code;
        EXPECT_FALSE(dialog->applySelection(withWrapper ? inet.get() : nullptr, "dlgtest", code));
        EXPECT_EQ(shown, withWrapper);
        m_dialog->Destroy();
        m_dialog = nullptr;
    }
    // Exactly one entry: the first round asked once, the second not at all.
    EXPECT_EQ(inet->links, (std::vector<int>{CLanguageDialog::kMoreLanguagesLink}));
    EXPECT_EQ(CLanguageDialog::kMoreLanguagesLink, 13);
}

// An unregistered module gives an empty list. OK can then only ask for a choice and leave the
// dialog open, so Cancel is what ends it, and the code stays as it was.
TEST_F(LanguageDialogTest, ModuleWithoutPackGroupListsNothing) {
    CLanguageDialog* dialog = make();
    vltest::CModalScript script([&](wxDialog*) {
        EXPECT_EQ(dialog->getList()->GetItemCount(), 0);
        vltest::click(dialog->getOkButton());
        EXPECT_TRUE(dialog->IsModal());
        vltest::click(dialog->getCancelButton());
    });
    wxString code = "untouched";
    EXPECT_FALSE(dialog->applySelection(nullptr, "no-such-module", code));
    EXPECT_EQ(code, "untouched");
    // Asserted rather than expected, because the next line indexes the first message.
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_EQ(script.messages[0].text, kChoose);
}

TEST(DialogSkinManagerTest, MissingFilesAreAskedAgainBrokenOnesCachedFlagsFallBack) {
    // These tests do not use the dialog fixture, so they see to the image handlers themselves.
    // Without the PNG handler neither saving nor loading the flags would work; the check avoids
    // registering the handlers twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    vltest::CTempFolder folder;
    std::filesystem::create_directories(folder / "flags");
    // An instance of its own instead of the shared one, so the temporary folder and the cached
    // bitmaps do not leak into other tests.
    auto skin = peru::makeObject<CSkinManager>();
    skin->setFolder(wxFileName::DirName(wxString::FromUTF8(folder.path())));

    EXPECT_EQ(skin->getBitmap("flags/de-de.png"), nullptr);
    // Neither the flag nor unknown.png exists yet, so there is nothing to fall back to. This null
    // must not be remembered: the same request succeeds below, once unknown.png has been written.
    EXPECT_EQ(skin->getFlagBitmap("de-de"), nullptr);
    wxImage green(16, 16);
    green.SetRGB(wxRect(0, 0, 16, 16), 0, 200, 0);
    ASSERT_TRUE(green.SaveFile(wxString::FromUTF8(folder / "flags/unknown.png"), wxBITMAP_TYPE_PNG));
    wxBitmap* unknown = skin->getFlagBitmap("de-de");
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->IsOk());
    // The same pointer, not just an equal picture: different missing flags share the one cached
    // fallback bitmap.
    EXPECT_EQ(skin->getFlagBitmap("xx"), unknown);

    vltest::writeFile(folder / "flags/broken.png", "not a picture");
    wxBitmap* broken = skin->getFlagBitmap("broken");
    ASSERT_TRUE(broken);
    // A file that exists but cannot be decoded gives a bitmap that is not null and not Ok, without
    // falling back to the unknown flag. Callers therefore need both checks.
    EXPECT_FALSE(broken->IsOk());
    // The flag name leads to the same path and so to the same cache entry as asking for the file
    // directly.
    EXPECT_EQ(skin->getBitmap("flags/broken.png"), broken);

}

TEST(DialogSkinManagerTest, EveryShippedPackHasItsOwnFlag) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    auto shipped = peru::makeObject<CSkinManager>();
    shipped->setFolder(wxFileName::DirName(SHIPPED_COMMON_SKIN_DIR));
    // The fallback flag is checked along with the others. It also accounts for one name, so the
    // list must hold more than one to prove that packs were found.
    std::vector<wxString> names{"flags/unknown.png"};
    for (const auto& entry : std::filesystem::directory_iterator(BUILT_LANG_DIR)) {
        if (entry.path().extension() != ".brlLang") continue;
        wxutil::CLanguageInfo pack(wxString::FromUTF8(entry.path().c_str()));
        // The tag goes into the file name exactly as the pack spells it, so on a case-sensitive
        // file system the flag file must use the same case.
        names.push_back("flags/" + pack.getLanguageText() + ".png");
    }
    ASSERT_GT(names.size(), 1u) << "no packs in " << BUILT_LANG_DIR;
    for (const wxString& name : names) {
        // Asks by path on purpose: getFlagBitmap would hand back the unknown flag and hide a
        // missing one.
        wxBitmap* flag = shipped->getBitmap(name);
        ASSERT_TRUE(flag) << name;
        EXPECT_TRUE(flag->IsOk()) << name;
        EXPECT_EQ(flag->GetSize(), wxSize(16, 16)) << name;
    }
}

}  // namespace
