// The encode wizard over the services object of the program folder (this
// program is built beside the editor's data) and profiles files of its own,
// run in its real modal loop on an Xvfb of its own: the choices, the routes,
// the size estimate, the file and disc checks on pseudo-drives, the default
// TV norm by locale, help, and screenshots of the format, quality and
// burner pages.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "graphics/controls/Animation.h"
#include "graphics/controls/ImageDisplay.h"
#include "editor/production/EncodeWizard.h"
#include "editor/production/KilnHandler.h"
#include "editor/production/ProductionServices.h"
#include "editor/production/kiln/tests/ScriptedZorv.h"
#include "editor/production/profile/MediaFormats.h"

using med::CRivazAdozezApp;
using med::CSlideshowEncodeWizard;

namespace {

// Globals of one source file are initialised in the order they are written, so this folder and the
// path below it exist by the time the environment lambda uses them. Moving either below that
// lambda would hand it an object not yet built.
vltest::CTempFolder g_home;
// Names the profiles file that the next loadEncodingProfiles() reads through the hook below. The
// fixture of the modal runs sets it; while it is empty the hook gives back null, which stands for
// a program without profiles.
std::string g_profiles;
// Runs during static initialisation, so the variables are in place before any fixture asks for the
// services object. The bool is there to have something to initialise; its value is not read.
const bool g_environment = [] {
    ::setenv("TMPDIR", g_home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    // Only the pseudo-drives of each test, never the machine's own.
    ::setenv("VISTALUME_BURN_SCAN", "0", 1);
    ::setenv("VISTALUME_BURN_DRIVES", "", 1);
    // Comes before the assignment to the hooks: whatever is assigned last stays, so the loader of
    // this test must be set after the production services are installed.
    med::installProductionServices();
    // The profiles are the file the running test names.
    CRivazAdozezApp::hooks().loadMediaFormats = [](const wxString&) -> peru::P<peru::IBase> {
        // Null here is a case of its own and differs from a file that lists no formats. The norm
        // page test goes through both.
        if (g_profiles.empty()) return nullptr;
        return med::profile::loadMediaFormats(wxString::FromUTF8(g_profiles.c_str()));
    };
    return wxutil::installStringLocalizer();
}();
// GoogleTest takes ownership of the environment, calls its SetUp before the first test and its
// TearDown after the last. It must be registered before the tests are started, which a global
// initialiser achieves without a main function here.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Looks at a wizard that was constructed but neither given its pages nor shown, so these tests
// cover what the object knows by itself: texts, titles, and the proposed file names. Whatever
// needs pages or a modal loop belongs in EncodeWizardRun.
class EncodeWizardTest : public ::testing::Test {
protected:
    // The services object is one instance shared by all tests of the program, so what a test
    // stores in it is still there for the next one. A test that depends on a stored value, such as
    // the last folder, sets it first.
    void SetUp() override {
        services = CRivazAdozezApp::getInstance();
        // A language no pack is made for: every text is its default.
        EXPECT_FALSE(wxutil::CLocaleManager::getInstance()->setLanguage("fr-fr", true));
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "frame", wxPoint(100, 100), wxSize(800, 600));
        m_pWizard = new CSlideshowEncodeWizard(m_pFrame, 93.5);
    }
    // The dialog goes before the frame that is its parent. Destroy() on a top-level window also
    // defers the deletion until the program handles events, so neither object may be used after
    // this point.
    void TearDown() override {
        m_pWizard->Destroy();
        m_pFrame->Destroy();
    }

    CRivazAdozezApp* services = nullptr;
    vltest::CTempFolder m_output;
    wxFrame* m_pFrame = nullptr;
    CSlideshowEncodeWizard* m_pWizard = nullptr;
};

// Compares the whole map, so a missing, misspelt or additional key fails as well as a changed
// text. The wizard's loadTexts() is not called first, so getTexts() has to deliver the complete
// map right after construction.
TEST_F(EncodeWizardTest, AllSeventeenTextsWithTheirDefaults) {
    const std::map<wxString, wxString> expected = {
        {"targetformat", "Target format"},
        {"targetformat.description", "Please select a target format for this slideshow."},
        {"filesize", "Filesize"},
        {"filesize.description", "Please select the quality and filesize of the slideshow."},
        {"targetprofile", "Target Profile"},
        {"targetprofile.description", "Please select a format profile for this slideshow"},
        {"targetfile", "Select file"},
        {"targetfile.description", "Please choose the destination filename for this slideshow."},
        {"targetburner", "Select burner"},
        {"targetburner.description", "Please choose a burner on which the encoded slideshow will be burned."},
        {"reelforgedvdoutput", "DVD Output"},
        {"reelforgedvdoutput.description", "Produce and burn your slideshow on a DVD"},
        {"reelforgeselectnorm", "TV-System"},
        {"reelforgeselectnorm.description", "Please select your TV-System"},
        {"reelforgedefaultdisctitle", "MySlideshow"},
        {"disctitle", "Disc settings"},
        {"disctitle.description", "Please select a title for your disc."},
    };
    EXPECT_EQ(m_pWizard->getTexts(), expected);
}

// The duration handed to the constructor in SetUp has to come back unchanged; 93.5 has an exact
// binary form, so no rounding can blur the comparison.
TEST_F(EncodeWizardTest, DialogIdTitleButtonsAndDuration) {
    EXPECT_EQ(m_pWizard->GetId(), 6229);
    EXPECT_EQ(m_pWizard->GetTitle(), "Encoding");
    EXPECT_EQ(m_pWizard->getFinishText(), "&Produce");
    EXPECT_EQ(m_pWizard->getNextText(), "&Next >");
    ASSERT_NE(m_pWizard->getHelpButton(), nullptr);
    EXPECT_EQ(m_pWizard->getPageBorder(), -5);
    EXPECT_DOUBLE_EQ(m_pWizard->getDuration(), 93.5);
}

// The page is a plain panel made by hand, which shows what labelPage() needs: two static texts
// with these XRC ids. The first gets the map's entry for the name, the second the entry for the
// name with ".description" added, so "targetfile" also fetches "targetfile.description".
TEST_F(EncodeWizardTest, PagesAreLabelledFromTheTextMap) {
    m_pWizard->loadTexts();
    auto* page = new wxPanel(m_pWizard);
    auto* first = new wxStaticText(page, XRCID("FirstTextLabel"), "?");
    auto* second = new wxStaticText(page, XRCID("SecondTextLabel"), "?");
    m_pWizard->labelPage(page, "targetfile");
    EXPECT_EQ(first->GetLabel(), "Select file");
    EXPECT_EQ(second->GetLabel(), "Please choose the destination filename for this slideshow.");
    // A name the map lacks reads as empty.
    m_pWizard->labelPage(page, "nosuchpage");
    EXPECT_EQ(first->GetLabel(), "");
    EXPECT_EQ(second->GetLabel(), "");
}

// The proposal is put together on each call from the stored folder, the localised name and the
// selected extension. Changing the extension alone turns "My slideshow.mpg" into "My
// slideshow.avi", with the same wizard object throughout.
TEST_F(EncodeWizardTest, ProposalIsTheLastFolderTheNameAndTheFormatExtension) {
    services->setLastEncodedFileSaveDir(wxFileName::DirName(wxString::FromUTF8(m_output.path().c_str())));
    const struct {
        const char* extension;
        std::string expected;
    } cases[] = {{"mpg", m_output / "My slideshow.mpg"}, {"avi", m_output / "My slideshow.avi"}};
    for (const auto& c : cases) {
        m_pWizard->setSelectedExtension(c.extension);
        EXPECT_EQ(m_pWizard->getDefaultFileName().ToStdString(), c.expected);
    }

    // The language changes after the wizard was constructed, and the new name must still show up,
    // so the name may not be fixed at construction. The pack holds this single key, which makes
    // the check of "Target format" below a check of the fallback for keys that a loaded pack
    // lacks.
    vltest::CTempFolder german;
    vltest::writePack(german / "Extra-de.brlLang", u"de", u"Extra",
                      {{u"med.CSlideshowEncodeWizard.defaultfilename", u"Meine Diaschau"}});
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    locale->setLocalePacks(wxString::FromUTF8(german.path().c_str()), "Extra-", "Extra");
    ASSERT_TRUE(locale->setLanguage("de-de", true));
    m_pWizard->setSelectedExtension("wmv");
    EXPECT_EQ(m_pWizard->getDefaultFileName().ToStdString(), m_output / "Meine Diaschau.wmv");
    // The other texts fall back to their defaults.
    EXPECT_EQ(m_pWizard->getTexts().at("targetformat"), "Target format");
}

// A proposal always lies in a folder the user can write, whatever the last
// folder became.
TEST_F(EncodeWizardTest, WithoutAUsableLastFolderTheProposalLiesInAWritableFolder) {
    // A folder that exists but refuses new files is a different case from one that is missing: a
    // check for existence alone would accept it and propose a file that cannot be written.
    const std::string readOnly = m_output / "read-only";
    std::filesystem::create_directory(readOnly);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool root = ::geteuid() == 0;
    m_pWizard->setSelectedExtension("mpg");
    // The three kinds of unusable folder in turn: none stored, one that does not exist, and one
    // that exists without write permission. The name "My slideshow.mpg" must survive in each case,
    // as only the folder is replaced.
    for (const wxFileName& last : {wxFileName(), wxFileName::DirName("/no/such/folder"),
                                   wxFileName::DirName(wxString::FromUTF8(readOnly.c_str()))}) {
        SCOPED_TRACE(last.GetFullPath().ToStdString());
        services->setLastEncodedFileSaveDir(last);
        const wxFileName proposal(m_pWizard->getDefaultFileName());
        EXPECT_TRUE(proposal.IsAbsolute());
        EXPECT_EQ(proposal.GetFullName(), "My slideshow.mpg");
        EXPECT_TRUE(wxFileName::IsDirWritable(proposal.GetPath()));
        // Root is not held back by permission bits, so for root the read-only folder really is
        // writable and may be proposed. The check is therefore left out when the tests run as
        // root.
        if (!root) { EXPECT_NE(proposal.GetPath(), wxString::FromUTF8(readOnly.c_str())); }
        wxFileName checked;
        EXPECT_TRUE(wxutil::sanitizeFilePath(proposal.GetFullPath(), checked));
    }
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// The image drive's file is named after the project and lies where the next
// output file would, else in the user's videos folder as xdg-user-dir finds
// it, else in ~/Videos, else in home.
TEST_F(EncodeWizardTest, TheImageProposalIsTheProjectsNameInTheOutputOrVideosFolder) {
    // Four separate folders, so that the result shows which source was used. "home" has a Videos
    // folder and "bare" has none, which is what tells the last two fallbacks apart.
    const std::string home = m_output / "home", bare = m_output / "bare", listed = m_output / "listed",
                      variable = m_output / "variable", userDirs = g_home / "config/user-dirs.dirs";
    for (const std::string& folder : {home + "/Videos", bare, listed, variable}) std::filesystem::create_directories(folder);
    std::filesystem::create_directories(g_home / "config");
    // The value is copied into a string because the setenv calls below may replace the memory that
    // getenv points into. The pointer itself is kept just to tell a HOME that was unset from one
    // that was set.
    const char* oldHome = ::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    // Each row takes away one more source. With the stored folder gone, the user-dirs file wins
    // although the variable is set too; without the file the variable wins; without both, ~/Videos
    // is used if it exists, and else the home folder.
    const struct {
        const char* name;
        bool lastFolder;
        const char* project;
        std::string home, userDirsVideos, variable, expected;
    } cases[] = {
        {"the last folder", true, "Holiday 2026", home, "", "", m_output / "Holiday 2026.iso"},
        {"no project name", true, "", home, "", "", m_output / "My slideshow.iso"},
        {"the user-dirs file first", false, "Holiday 2026", home, listed, variable, listed + "/Holiday 2026.iso"},
        {"the variable", false, "Holiday 2026", home, "", variable, variable + "/Holiday 2026.iso"},
        {"~/Videos", false, "Holiday 2026", home, "", "", home + "/Videos/Holiday 2026.iso"},
        {"home", false, "Holiday 2026", bare, "", "", bare + "/Holiday 2026.iso"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        services->setLastEncodedFileSaveDir(
            c.lastFolder ? wxFileName::DirName(wxString::FromUTF8(m_output.path().c_str())) : wxFileName());
        ::setenv("HOME", c.home.c_str(), 1);
        // The file lies in the folder that XDG_CONFIG_HOME was pointed to at start. It is removed
        // on each pass, since one left over from the row before would win over the variable and
        // over ~/Videos.
        std::filesystem::remove(userDirs);
        if (!c.userDirsVideos.empty()) vltest::writeFile(userDirs, "XDG_VIDEOS_DIR=\"" + c.userDirsVideos + "\"\n");
        if (c.variable.empty()) ::unsetenv("XDG_VIDEOS_DIR");
        else ::setenv("XDG_VIDEOS_DIR", c.variable.c_str(), 1);
        m_pWizard->setProjectName(wxString::FromUTF8(c.project));
        // Set to "mpg" on purpose while the expected names end in ".iso": the image file's
        // extension must not depend on the output format that was selected.
        m_pWizard->setSelectedExtension("mpg");
        EXPECT_EQ(m_pWizard->getDefaultImageFile().utf8_string(), c.expected);
    }
    // The file and the variables belong to the whole process, so they are put back for the tests
    // that follow. HOME is removed again if it was not set before, instead of being left as an
    // empty string.
    std::filesystem::remove(userDirs);
    ::unsetenv("XDG_VIDEOS_DIR");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}

// --- the wizard run in its modal loop ---

using med::CEncodeWizard;
using med::IKilnHandler;
using Panel = CEncodeWizard::CProfileFormatSelectionPanel;

// A video entry with the aspects given ("16:9", "4:3"), one quality each.
std::string videoEntry(const std::vector<std::string>& aspects) {
    // Gives a video element with one aspect child for each name, in the order passed in. An empty
    // list still gives a video element, just without an aspect; a profile with no video at all is
    // made by SProfile's flag instead.
    std::string xml = "      <video type=\"mpeg2\">\n";
    for (const std::string& aspect : aspects) {
        xml += "        <aspect type=\"" + aspect + "\"><param name=\"overheadperframe\" value=\"0.0001\"/>"
               "<quality width=\"720\" height=\"576\" quality=\"1.0\"><param name=\"minbppcalculation\" "
               "value=\"0.1\"/></quality></aspect>\n";
    }
    return xml + "      </video>\n";
}

// One profile for the generated XML. Tests fill it by position, so the order of the fields
// matters: {"wide", "Wide", "avi", {"16:9"}} leaves the flag at its default. With video set to
// false the aspects are not written at all.
struct SProfile {
    std::string id, text, extension;
    std::vector<std::string> aspects{"16:9", "4:3"};
    bool video = true;
};

// One format for the generated XML, also filled by position. The string bpp is copied into the
// file as it stands, so a test can swap the two limits and get a format for which no rate exists.
struct SFormat {
    std::string id, text, icon;
    std::vector<SProfile> profiles;
    std::string bpp = "<param name=\"minbpp\" value=\"0.05\"/><param name=\"maxbpp\" value=\"0.4\"/>";
};

// Turns the structures into the text of a profiles file. Ids and texts are inserted without
// escaping, so they must not hold characters with a meaning in XML such as an ampersand or a
// double quote.
std::string profilesXml(const std::vector<SFormat>& formats) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mediaformats>\n";
    for (const SFormat& f : formats) {
        xml += "  <format type=\"mpeg2\" textid=\"" + f.id + "\" text=\"" + f.text + "\" icon=\"" + f.icon + "\">\n";
        // The description's id is derived from the format's, as in "test.local.description", and
        // stays empty for a format without an id. Its default text is "About " and the format's
        // text, which the tests for descriptions and sizes rely on.
        xml += "    <description textid=\"" + (f.id.empty() ? "" : f.id + ".description") + "\" text=\"About " +
               f.text + "\"/>\n    " + f.bpp + "\n";
        for (const SProfile& p : f.profiles) {
            // A profile's description has an empty id, unlike a format's, so its text comes from
            // the file. The audio part below is written for each profile, also for one without
            // video.
            xml += "    <profile type=\"normal\" textid=\"" + p.id + "\" text=\"" + p.text + "\" extension=\"" +
                   p.extension + "\">\n      <description textid=\"\" text=\"About " + p.text + "\"/>\n";
            if (p.video) xml += videoEntry(p.aspects);
            xml += "      <audio type=\"mp2\"><quality samplerate=\"48000\" channel=\"2\" bitrate=\"192\" "
                   "quality=\"1.0\"/></audio>\n    </profile>\n";
        }
        xml += "  </format>\n";
    }
    return xml + "</mediaformats>\n";
}

// The usual set of formats: "test.format1" to "test.format5", each with profile a for avi and
// profile b for mpg. The disc choice follows them on the format page, so it has index 5, while
// "test.format3" has index 2.
std::vector<SFormat> fiveFormats() {
    std::vector<SFormat> formats;
    // The last entry is empty, so the fifth format has no icon and the usual set covers a choice
    // without one as well.
    const char* icons[] = {"format_avi.png", "format_mpeg.png", "format_mpeg2.png", "format_wmv.png", ""};
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        formats.push_back({"test.format" + n, "Format " + n, icons[i],
                           {{"test.format" + n + ".a", "Profile " + n + "a", "avi"},
                            {"test.format" + n + ".b", "Profile " + n + "b", "mpg"}}});
    }
    return formats;
}

// A burner with a speed list, a usable disc, and nothing else.
class CScriptedKiln : public peru::CObject, public virtual IKilnHandler {
public:
    // A single drive, so the burner page of a wizard with this handler works on index 0.
    wxArrayString getDriveNames() override {
        wxArrayString names;
        names.Add("Scripted drive");
        return names;
    }
    void openTray(int drive) override { trays.push_back(drive); }
    void closeTray(int) override {}
    wxString getLogText() override { return wxString(); }
    wxString getSystemInfoText() override { return wxString(); }
    // Counts the calls so that a test can wait until the wizard's timer has polled again, instead
    // of sleeping for a fixed time.
    int checkDisc(int) override {
        ++checks;
        return state;
    }
    bool hasMediumType4To11(int) override { return true; }
    bool hasMediumType1To3(int) override { return false; }
    bool isDiscErasable(int) override { return false; }
    bool isDiscEmpty(int) override { return true; }
    int64_t getFreeBytesOnDisc(int) override { return 0; }
    int getMaxTitleLength(int) override { return 32; }
    // Given from fast to slow, and the wizard is expected to keep that order after its own first
    // entry "automatic". The same speeds come back on each call, so a poll has no change to
    // report.
    wxArrayDouble getWriteSpeeds(int) override {
        wxArrayDouble speeds;
        for (double speed : {16.0, 8.0, 4.0}) speeds.Add(speed);
        return speeds;
    }
    // Erasing and writing both report failure: this drive exists to be looked at by the burner
    // page, not to take any data.
    bool eraseDisc(int, wxEvtHandler*, double) override { return false; }
    bool writeVideoTS(int, const wxFileName&, wxEvtHandler*, double, const wxString&) override { return false; }

    // Returned by checkDisc() for whichever drive is asked. It is public, like the counter and the
    // tray list, because the test holds the object and reads or changes these while the wizard
    // runs.
    int state = 2;
    int checks = 0;
    std::vector<int> trays;
};

// The production wizard with a single seam: the handler through which it reaches the drives.
// Everything else the tests see is the behaviour of the base class.
class CTestWizard : public CSlideshowEncodeWizard {
public:
    using CSlideshowEncodeWizard::CSlideshowEncodeWizard;
    // Set after make() and before run() in the tests, which works because the drives are asked for
    // when the burner page is reached and not when the pages are built. While it is null, the
    // handler of the base class is used.
    peru::P<IKilnHandler> handler;

protected:
    peru::P<IKilnHandler> kilnHandler() override { return handler ? handler : CSlideshowEncodeWizard::kilnHandler(); }
};

struct SMessage {
    wxString caption, text;
};

// Answers the dialogs the wizard opens and runs the script inside its
// modal loop.
class CWizardDriver : public wxModalDialogHook {
public:
    // A hook sees the modal dialogs of the whole program once it is registered. Only the pointer
    // to the wizard is kept, to tell it from the other dialogs, so the driver does not own it.
    CWizardDriver(wxDialog* wizard, std::function<void()> script) : m_wizard(wizard), m_script(std::move(script)) {
        Register();
    }
    // Unregistering is needed because wxWidgets keeps a pointer to the hook; without it the next
    // modal dialog would call into a destroyed object.
    ~CWizardDriver() override { Unregister(); }

    std::vector<SMessage> messages;
    std::deque<int> answers;
    wxString fileDialogTitle, fileDialogFilter, fileDialogName, fileDialogFolder;

protected:
    // Called by wxWidgets before a dialog is shown modally. Any result other than wxID_NONE keeps
    // the dialog from appearing and becomes the result of ShowModal(), so message boxes and file
    // dialogs are answered without a user, and their texts are recorded on the way.
    int Enter(wxDialog* dialog) override {
        if (auto* message = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            messages.push_back({message->GetCaption(), message->GetMessage()});
            // Answers are used in the order given, and a box beyond the list gets OK. With answers
            // {wxID_NO} the first box reads No and a second one OK, so boxes that merely inform
            // need no entry.
            if (answers.empty()) return wxID_OK;
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            fileDialogTitle = files->GetMessage();
            fileDialogFilter = files->GetWildcard();
            fileDialogName = files->GetFilename();
            fileDialogFolder = files->GetDirectory();
            // Cancelled, so the wizard must leave its file field as it was; the values recorded
            // above are what the test compares.
            return wxID_CANCEL;
        }
        // CallAfter queues the script, so it runs once the modal loop of the wizard handles
        // events. Called directly here it would run before the dialog is shown. Returning
        // wxID_NONE then lets the wizard open as usual.
        if (dialog == m_wizard) dialog->CallAfter([this] { m_script(); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    wxDialog* m_wizard;
    std::function<void()> m_script;
};

// Finds a control by its XRC name below the given window. The result is null both when there is no
// such control and when it has another type, so callers that use it directly need the right name
// and the right class.
template <class T>
T* control(wxWindow* window, const char* name) {
    return dynamic_cast<T*>(window->FindWindow(XRCID(name)));
}

// Hands the click straight to the button's handlers and then lets queued events run. The event
// does not pass through the toolkit's input handling, so it arrives even at a disabled button;
// tests that care about that check IsEnabled() themselves.
void press(wxButton* button) {
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    vltest::pumpEvents(20);
}

// Sends what the toolkit sends when the user picks the choice's radio button.
void pick(Panel* panel) {
    // Only the event is sent and the radio button's own value is left alone, so a choice that
    // shows as checked afterwards was checked by the wizard's handling of the event.
    wxCommandEvent event(wxEVT_RADIOBUTTON, panel->getRadio()->GetId());
    event.SetEventObject(panel->getRadio());
    panel->getRadio()->GetEventHandler()->ProcessEvent(event);
    vltest::pumpEvents(20);
}

// The key of the current page, or "none" when there is no page or one of another class. A failed
// comparison then prints a readable word instead of crashing on a null pointer.
wxString pageKey(CEncodeWizard* wizard) {
    auto* page = dynamic_cast<CEncodeWizard::CEncodeWizardPage*>(wizard->GetCurrentPage());
    return page ? page->getKey() : wxString("none");
}

// Tells the three states apart: the index when exactly one choice is checked, -1 when none is and
// -2 when there are several. Comparing with an index therefore also proves that the choices
// exclude each other.
int checkedIndex(const std::vector<Panel*>& panels) {
    int found = -1;
    for (size_t i = 0; i < panels.size(); ++i) {
        if (panels[i]->isChecked()) {
            if (found >= 0) return -2;
            found = static_cast<int>(i);
        }
    }
    return found;
}

// Pixels inside the rectangle for which the test holds.
template <class Test>
int countPixels(const wxImage& shot, const wxRect& rect, Test test) {
    // Cut to the picture first, so a control that reaches beyond the screen does not read pixels
    // outside it. A rectangle that lies wholly outside becomes empty and counts as 0.
    const wxRect r = rect.Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
    int count = 0;
    // GetBottom() and GetRight() name the last row and column inside the rectangle, hence the + 1.
    // For a row at y = 10 with height 1, GetBottom() is 10 and the loop runs once.
    for (int y = r.y; y < r.GetBottom() + 1; ++y) {
        for (int x = r.x; x < r.GetRight() + 1; ++x) {
            if (test(vltest::pixelAt(shot, x, y))) ++count;
        }
    }
    return count;
}

// Runs the wizard in its modal loop. A test prepares the services and the profiles, calls make(),
// sets a handler if drives matter, and passes a script to run(). The script works the pages with
// next(), back() and pick(), and must either finish or cancel the wizard, or run() does not
// return.
class EncodeWizardRun : public ::testing::Test {
protected:
    // Puts the shared services object into a known state, because it remembers the choices of the
    // test before. The wizard itself is not made here, so that a test can still change those
    // values or the profiles that the pages are built from.
    void SetUp() override {
        m_services = CRivazAdozezApp::getInstance();
        ASSERT_TRUE(m_services->loadXrcResources());
        wxutil::CLocaleManager::getInstance()->setLanguage("fr-fr", true);
        // Aspect 1 goes with the profiles' "16:9" entries and 2 with "4:3", as the test of the
        // listed profiles shows; TV norm 1 is PAL and 2 is NTSC.
        m_services->setAspectRatio(1);
        m_services->setTvNorm(1);
        m_services->setLastSelectedFormat("");
        m_services->setLastSelectedProfile("");
        m_services->setLastQualitySliderPosition(50);
        m_services->setLastDriveIndex(0);
        m_services->setLastDiscTitle("");
        m_services->setLastAddMenuState(true);
        m_services->setLastEncodedFileSaveDir(wxFileName::DirName(wxString::FromUTF8(m_output.path().c_str())));
        useProfiles(fiveFormats());
        m_frame = new wxFrame(nullptr, wxID_ANY, "frame", wxPoint(50, 50), wxSize(900, 700));
        m_frame->Show();
    }
    // Also runs after a test that stopped early, so the wizard may be missing here. Tests that
    // destroy it themselves set the pointer to null, which keeps it from being destroyed twice.
    void TearDown() override {
        if (m_wizard) m_wizard->Destroy();
        m_frame->Destroy();
        // Top-level windows are deleted while events are handled, so the loop is run for a moment;
        // otherwise they would still be around when the next test starts.
        vltest::pumpEvents(30);
        // The functions the tests install capture local variables by reference. Those are gone
        // once the test body has ended, so the hooks must be cleared before anything else in the
        // program can call them.
        CRivazAdozezApp::hooks().displayHelp = nullptr;
        CRivazAdozezApp::hooks().promptSaveFile = nullptr;
        CRivazAdozezApp::hooks().promptFolder = nullptr;
        ::setenv("VISTALUME_BURN_DRIVES", "", 1);
    }

    // Writes the file, points the hook to it and makes the services load it anew. It has to come
    // before make(), since a wizard builds its choices from the profiles loaded at that time.
    void useProfiles(const std::vector<SFormat>& formats) {
        g_profiles = m_output / "formats.xml";
        vltest::writeFile(g_profiles, profilesXml(formats));
        m_services->loadEncodingProfiles();
    }
    // An empty path makes the hook return null, and the reload is needed here too, or the services
    // would keep the profiles loaded in SetUp.
    void noProfiles() {
        g_profiles.clear();
        m_services->loadEncodingProfiles();
    }
    // Builds the pages without showing the wizard, so the tests can inspect the choices before or
    // without a modal loop. It replaces the pointer without destroying an earlier wizard; a test
    // that makes several destroys the old one first.
    CTestWizard* make(double duration = 60.0) {
        m_wizard = new CTestWizard(m_frame, duration);
        m_wizard->buildPages();
        return m_wizard;
    }
    // The handler over these pseudo-drives (";"-separated).
    static peru::P<IKilnHandler> drives(const std::string& list) {
        ::setenv("VISTALUME_BURN_DRIVES", list.c_str(), 1);
        // The handler is made after the variable is set, so the list applies to this handler.
        // TearDown empties the variable again.
        return med::createKilnHandler();
    }
    // Runs the wizard with the script inside its loop; the script ends it.
    bool run(const std::function<void()>& script) {
        // A new driver for each run, so messages and answers start empty. It stays in m_driver
        // after the loop has ended, which lets a test read the recorded messages once run() has
        // returned.
        m_driver = std::make_unique<CWizardDriver>(m_wizard, script);
        const bool result = m_wizard->run();
        return result;
    }
    void next() { press(m_wizard->getNextButton()); }
    void back() { press(m_wizard->getBackButton()); }
    // Ends the modal loop directly, without going through the wizard's Cancel button.
    void cancel() { m_wizard->EndModal(wxID_CANCEL); }
    wxString field(const char* name) { return control<wxTextCtrl>(m_wizard, name)->GetValue(); }
    void setField(const char* name, const wxString& value) { control<wxTextCtrl>(m_wizard, name)->SetValue(value); }
    // Setting a slider's value in code sends no event, so the release of the thumb is sent by
    // hand. That event is what makes the wizard bring the gauge and the size label up to date.
    void setQuality(int position) {
        auto* slider = control<wxSlider>(m_wizard, "QualitySlider");
        slider->SetValue(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBRELEASE, slider->GetId(), position);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
    std::string shotPath(const std::string& name) const {
        return vltest::screenshotFolder(m_output.path()) + "/encode-wizard-" + name + ".png";
    }
    // Goes from the format page to the file page of the checked format's first profile.
    void toFilePage() {
        // Three steps: from the formats to the profiles, to the quality and to the file. The check
        // at the end ends this helper alone; the calling script carries on.
        next();
        next();
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kFilePage);
    }

    CRivazAdozezApp* m_services = nullptr;
    vltest::CTempFolder m_output;
    wxFrame* m_frame = nullptr;
    CTestWizard* m_wizard = nullptr;
    std::unique_ptr<CWizardDriver> m_driver;
};

// Three formats cover the sources of a choice's text: the language pack, the default in the file
// when the pack lacks the id, and a format without any id. The disc choice comes last and has no
// format object.
TEST_F(EncodeWizardRun, TheFormatPageListsEveryFormatThenTheDiscWithTheirIcons) {
    vltest::CTempFolder pack;
    vltest::writePack(pack / "Formats-de.brlLang", u"de", u"Formats",
                      {{u"test.local", u"Lokales Format"}, {u"test.local.description", u"Lokal beschrieben"}});
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    locale->setLocalePacks(wxString::FromUTF8(pack.path().c_str()), "Formats-", "Formats");
    ASSERT_TRUE(locale->setLanguage("de-de", true));
    // An id that no format has, so the wizard has to fall back to the first choice rather than
    // leave the page with nothing checked.
    m_services->setLastSelectedFormat("nothing.used");
    useProfiles({{"test.local", "Local", "format_avi.png", {{"p1", "P1", "avi"}}},
                 {"test.notinpack", "Default text", "format_mpeg.png", {{"p2", "P2", "mpg"}}},
                 {"", "No id", "", {{"p3", "P3", "mpg"}}}});
    make();
    const auto& panels = m_wizard->getFormatPanels();
    ASSERT_EQ(panels.size(), 4u);
    const struct {
        const char *key, *title, *description;
        bool icon;
    } expected[] = {
        {"test.local", "Lokales Format", "Lokal beschrieben", true},
        {"test.notinpack", "Default text", "About Default text", true},
        {"", "No id", "About No id", false},
        {"reelforgedvdoutput", "DVD Output", "Produce and burn your slideshow on a DVD", true},
    };
    for (size_t i = 0; i < panels.size(); ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(panels[i]->getKey(), expected[i].key);
        EXPECT_EQ(panels[i]->getTextPanel()->getTitle(), expected[i].title);
        EXPECT_EQ(panels[i]->getTextPanel()->getDescription(), expected[i].description);
        EXPECT_EQ(panels[i]->getTextPanel()->getIcon() != nullptr, expected[i].icon);
    }
    EXPECT_FALSE(panels[3]->getFormat());
    EXPECT_EQ(checkedIndex(panels), 0) << "nothing last used: the first";

    // On screen: each icon where the choice draws it, pixel for pixel.
    const char* icons[] = {"format_avi.png", "format_mpeg.png", nullptr, "videodvdfile.png"};
    // The null entry is the format without an icon, which the loop skips. The screenshot is taken
    // inside the modal loop, as the pages are on screen only while it runs.
    run([&] {
        const wxImage shot = vltest::takeSettledScreenshot(shotPath("formats"));
        ASSERT_TRUE(shot.IsOk());
        for (size_t i = 0; i < panels.size(); ++i) {
            if (!icons[i]) continue;
            SCOPED_TRACE(icons[i]);
            wxImage icon(m_services->getSkinDir().GetFullPath() + "/" + icons[i]);
            ASSERT_TRUE(icon.IsOk());
            auto* text = panels[i]->getTextPanel();
            // Follows the way the choice places its icon: 4 pixels from the left and centred in
            // the height. In a panel 60 pixels high an icon of 48 starts at 4, 6.
            const wxPoint origin = text->GetScreenPosition() + wxPoint(4, (text->GetSize().y - icon.GetHeight()) / 2);
            int opaque = 0, same = 0;
            for (int y = 0; y < icon.GetHeight(); ++y) {
                for (int x = 0; x < icon.GetWidth(); ++x) {
                    // Pixels that are partly or wholly transparent mix with the background, so
                    // their colour on screen differs from the file. Only fully opaque ones can be
                    // compared exactly.
                    if (icon.HasAlpha() && icon.GetAlpha(x, y) != 255) continue;
                    ++opaque;
                    const wxColour on = vltest::pixelAt(shot, origin.x + x, origin.y + y);
                    if (on == wxColour(icon.GetRed(x, y), icon.GetGreen(x, y), icon.GetBlue(x, y))) ++same;
                }
            }
            // Without this lower limit an icon with no opaque pixels would pass, as 0 of 0 match.
            EXPECT_GT(opaque, 100);
            EXPECT_EQ(same, opaque);
        }
        // The texts are drawn: dark ink beside the icon of the disc choice.
        auto* disc = panels[3]->getTextPanel();
        const wxRect texts(disc->GetScreenPosition() + wxPoint(disc->getTextLeft(), 0),
                           wxSize(disc->GetSize().x - disc->getTextLeft(), disc->GetSize().y));
        // Dark pixels are counted in the area right of the icon, from getTextLeft() to the edge,
        // so the icon cannot be taken for text. A low limit is enough: the point is that text is
        // drawn there, not which.
        EXPECT_GT(countPixels(shot, texts, [](const wxColour& c) { return c.Red() < 90 && c.Green() < 90; }), 40);
        cancel();
    });
}

// Covers a format, the disc and an id that no longer exists. Index 5 is the disc choice behind the
// five formats; it leads to the TV norm page, while a format leads to its own profile page.
TEST_F(EncodeWizardRun, TheLastUsedChoiceIsCheckedAndLeadsToItsPage) {
    const struct {
        const char* last;
        int checked;
        const char* nextPage;
    } cases[] = {
        {"test.format3", 2, CEncodeWizard::kProfilePage},
        {"reelforgedvdoutput", 5, CEncodeWizard::kNormPage},
        {"no.such.format", 0, CEncodeWizard::kProfilePage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        m_services->setLastSelectedFormat(c.last);
        make();
        EXPECT_EQ(checkedIndex(m_wizard->getFormatPanels()), c.checked);
        run([&] {
            EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kFormatPage);
            EXPECT_FALSE(m_wizard->getBackButton()->IsEnabled());
            next();
            EXPECT_EQ(pageKey(m_wizard), c.nextPage);
            // Only the formats have a profile page of their own. The page shown must be the one
            // that belongs to the checked format, which the key alone would not prove, as the
            // profile pages share it.
            if (c.checked < 5) {
                auto* format = m_wizard->getFormatPanels()[c.checked]->getFormat().get();
                EXPECT_EQ(m_wizard->GetCurrentPage(), m_wizard->getProfilePage(format));
                EXPECT_EQ(m_wizard->getSelectedFormat().get(), format);
            }
            back();
            EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kFormatPage);
            cancel();
        });
        m_wizard->Destroy();
        m_wizard = nullptr;
    }
}

// Goes back and forth between the two routes in a single run. The route has to be worked out anew
// from the current choice each time, and Back has to return to the page that was really left.
TEST_F(EncodeWizardRun, PickingAnotherChoiceChecksOnlyItAndChangesTheRoute) {
    make();
    run([&] {
        const auto& panels = m_wizard->getFormatPanels();
        pick(panels[3]);
        EXPECT_EQ(checkedIndex(panels), 3);
        EXPECT_EQ(m_wizard->getSelectedFormat().get(), panels[3]->getFormat().get());
        // Picking a format also picks one of its profiles, so there is an extension before the
        // profile page has been seen. Format 4 starts with profile a, which gives "avi".
        EXPECT_EQ(m_wizard->getSelectedExtension(), "avi") << "its first profile";
        pick(panels[5]);
        EXPECT_EQ(checkedIndex(panels), 5);
        // With the disc chosen there is no format, and code that asks for the selected one has to
        // expect null.
        EXPECT_FALSE(m_wizard->getSelectedFormat());
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kNormPage);
        back();
        pick(panels[1]);
        next();
        auto profiles = m_wizard->getProfilePanels(panels[1]->getFormat().get());
        ASSERT_EQ(profiles.size(), 2u);
        EXPECT_EQ(checkedIndex(profiles), 0);
        pick(profiles[1]);
        EXPECT_EQ(checkedIndex(profiles), 1);
        EXPECT_EQ(m_wizard->getSelectedProfile()->getTextId(), "test.format2.b");
        EXPECT_EQ(m_wizard->getSelectedExtension(), "mpg");
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kQualityPage);
        back();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kProfilePage) << "back to the page it came from";
        cancel();
    });
}

// A click on a choice and a click on Next can reach the program together: the
// choice must already count when Next is handled.
TEST_F(EncodeWizardRun, AChoiceCountsForANextPressedBeforeTheProgramIdles) {
    make();
    run([&] {
        const auto& panels = m_wizard->getFormatPanels();
        for (size_t to : {size_t(5), size_t(3)}) {
            // The event is sent by hand and not with pick(), because pick() lets events run
            // afterwards. Next follows here at once, so a choice that took effect only later would
            // lead to the old route.
            wxCommandEvent event(wxEVT_RADIOBUTTON, panels[to]->getRadio()->GetId());
            event.SetEventObject(panels[to]->getRadio());
            panels[to]->getRadio()->GetEventHandler()->ProcessEvent(event);
            next();
            EXPECT_EQ(pageKey(m_wizard), wxString(to == 5 ? CEncodeWizard::kNormPage : CEncodeWizard::kProfilePage)) << to;
            back();
        }
        cancel();
    });
}

// With no format to choose from, the disc is the single choice and the format page would ask
// nothing. The wizard therefore opens on the page that follows it, and Back is disabled, as there
// is nothing to return to.
TEST_F(EncodeWizardRun, WithoutFormatsTheWizardStartsOnTheNormPageWithoutBack) {
    for (bool emptyFile : {false, true}) {
        SCOPED_TRACE(emptyFile ? "a file without formats" : "no profiles at all");
        if (emptyFile) useProfiles({});
        else noProfiles();
        make();
        ASSERT_EQ(m_wizard->getFormatPanels().size(), 1u);
        run([&] {
            EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kNormPage);
            EXPECT_FALSE(m_wizard->getBackButton()->IsEnabled());
            cancel();
        });
        m_wizard->Destroy();
        m_wizard = nullptr;
    }
}

TEST_F(EncodeWizardRun, OnlyProfilesOfTheProjectsAspectAreListed) {
    // The first format has a profile for wide, for narrow, for both, and one without video. The
    // last must not be offered for either aspect, as it has no picture of any shape. The second
    // format offers nothing to a wide project.
    useProfiles({{"mixed", "Mixed", "format_avi.png",
                  {{"wide", "Wide", "avi", {"16:9"}},
                   {"narrow", "Narrow", "avi", {"4:3"}},
                   {"both", "Both", "avi", {"4:3", "16:9"}},
                   {"novideo", "No video", "avi", {}, false}}},
                 {"narrowonly", "Narrow only", "format_wmv.png", {{"narrow2", "Narrow 2", "wmv", {"4:3"}}}}});
    const struct {
        int aspect;
        std::vector<std::string> mixed;
        size_t narrowOnly;
    } cases[] = {{1, {"wide", "both"}, 0}, {2, {"narrow", "both"}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        m_services->setAspectRatio(c.aspect);
        make();
        const auto& formats = m_wizard->getFormatPanels();
        std::vector<std::string> keys;
        for (Panel* panel : m_wizard->getProfilePanels(formats[0]->getFormat().get()))
            keys.push_back(std::string(panel->getKey().utf8_str()));
        EXPECT_EQ(keys, c.mixed);
        EXPECT_EQ(m_wizard->getProfilePanels(formats[1]->getFormat().get()).size(), c.narrowOnly);
        // The page is built even if no profile fits, so the route from the format page always has
        // somewhere to lead. The second part of this test walks onto such an empty page.
        ASSERT_NE(m_wizard->getProfilePage(formats[1]->getFormat().get()), nullptr) << "its page exists";
        m_wizard->Destroy();
        m_wizard = nullptr;
    }

    // A format with nothing to offer: its empty page, and no way on from it.
    m_services->setAspectRatio(1);
    m_services->setLastSelectedFormat("narrowonly");
    make();
    run([&] {
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kProfilePage);
        // Next is pressed on a page without a choice. The wizard must stay, as the quality page
        // would otherwise have no profile to calculate with.
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kProfilePage) << "vetoed without a usable profile";
        cancel();
    });
}

// The wizard is not shown here; the calculations are called directly. Without video the aspect and
// the bitrate result are null, the size is negative to mark it as unknown, and the label must stay
// empty instead of showing that number.
TEST_F(EncodeWizardRun, AProfileWithoutVideoGivesNoAspectAndNoSize) {
    m_services->setLastSelectedFormat("novideo.format");
    useProfiles({{"novideo.format", "No video", "", {{"novideo", "No video", "avi", {}, false}}}});
    make();
    EXPECT_FALSE(m_wizard->getVideoAspect());
    EXPECT_LT(m_wizard->estimateFileSize(0.5), 0);
    EXPECT_FALSE(m_wizard->getBitrateResult());
    m_wizard->updateSizeEstimate();
    EXPECT_EQ(control<wxStaticText>(m_wizard, "SizeLabel")->GetLabel(), "");
}

// The duration of 120 is passed both to the wizard and to the calculator made below, so the two
// have to agree on every size. The stored position 30 must be on the slider when the page first
// appears.
TEST_F(EncodeWizardRun, TheQualityPageEstimatesTheSizeAndStoresThePosition) {
    m_services->setLastQualitySliderPosition(30);
    make(120.0);
    run([&] {
        next();
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kQualityPage);
        auto* slider = control<wxSlider>(m_wizard, "QualitySlider");
        EXPECT_EQ(slider->GetValue(), 30);
        // The calculator of the profile, made here on its own.
        peru::P<med::profile::IProfile> profile = m_wizard->getSelectedProfile();
        // Built from the first video and audio entry of the selected profile. The wide aspect is
        // taken because SetUp sets the project to aspect 1.
        med::CBitrateCalculator calculator(profile->getVideo(0)->getAspect169(), profile->getAudio(0), 120.0, 1, 25);
        const double minimum = calculator.getMinimumSize(), maximum = calculator.getMaximumSize();
        ASSERT_GT(maximum, minimum);
        // The size grows evenly from the smallest to the largest as the slider moves, but the
        // gauge does not: position 50 is half the size range and shows 79, position 75 shows 90.
        // Both are checked, so neither may be derived from the other.
        const struct {
            int position, gauge;
            double size;
        } cases[] = {{0, 0, minimum},
                     {25, 39, minimum + (maximum - minimum) * 0.25},
                     {50, 79, minimum + (maximum - minimum) * 0.5},
                     {75, 90, minimum + (maximum - minimum) * 0.75},
                     {100, 100, maximum}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.position);
            setQuality(c.position);
            EXPECT_EQ(m_wizard->getQualityGauge()->getValue(), c.gauge);
            EXPECT_NEAR(m_wizard->estimateFileSize(c.position / 100.0), c.size, 1e-9);
            // The label shows what the encoders make of that size.
            EXPECT_EQ(control<wxStaticText>(m_wizard, "SizeLabel")->GetLabel(),
                      wxString::Format("Resulting filesize: %2.2f mb", calculator.getProducedSize(c.size)));
            EXPECT_TRUE(m_wizard->getBitrateResult());
        }
        setQuality(50);
        const wxImage shot = vltest::takeSettledScreenshot(shotPath("quality"));
        // Filled about 79 in 100 of its width along the middle row.
        const wxRect gauge = m_wizard->getQualityGauge()->GetScreenRect();
        const wxRect row(gauge.x, gauge.y + gauge.height / 2, gauge.width, 1);
        const int filled =
            countPixels(shot, row, [](const wxColour& c) { return c.Green() > c.Red() + 60 && c.Green() > c.Blue() + 60; });
        // Position 50 gives the gauge value 79, so about 79 of 100 columns should be green. The
        // tolerance of 0.04 accepts a share from 0.75 to 0.83, which leaves room for the frame at
        // both ends.
        EXPECT_NEAR(static_cast<double>(filled) / gauge.width, 0.79, 0.04) << filled << " of " << gauge.width;
        // A position other than those tried above, and other than the 30 at the start, so the
        // value read from the services at the end can come only from this finished run.
        setQuality(64);
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kFilePage);
        next();
    });
    EXPECT_EQ(m_services->getLastQualitySliderPosition(), 64);
    // The number in the size label goes through this format. The check makes sure that it is
    // written with a point and two decimals here, so the label comparison above means what it
    // seems to.
    EXPECT_EQ(wxString::Format("%2.2f", 734.5), "734.50");
    // The same gauge values without a window: the quality is a fraction from 0 to 1, and the
    // second argument is the gauge's full range.
    for (const auto& [quality, gauge] : std::vector<std::pair<double, int>>{{0.5, 79}, {0.25, 39}, {0.75, 90}, {1, 100}})
        EXPECT_EQ(CEncodeWizard::gaugeValue(quality, 100), gauge) << quality;
}

TEST_F(EncodeWizardRun, AQualityBelowWhatTheProfileCanMakeIsRefused) {
    // The lower limit, 0.3, lies above the upper one, 0.05, so no rate can satisfy both. That is
    // how the test gets a profile for which each quality is impossible.
    useProfiles({{"tight", "Tight", "", {{"tight.p", "Tight", "avi"}},
                  "<param name=\"minbpp\" value=\"0.3\"/><param name=\"maxbpp\" value=\"0.05\"/>"}});
    make();
    run([&] {
        next();
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kQualityPage);
        EXPECT_FALSE(m_wizard->getBitrateResult());
        // The missing result does not keep the user from the quality page; it is Next that
        // refuses, with one message, and stays so that the slider can be moved. The message box
        // gets the driver's default answer OK.
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kQualityPage);
        ASSERT_EQ(m_driver->messages.size(), 1u);
        EXPECT_EQ(m_driver->messages[0].caption, "Quality not possible");
        EXPECT_EQ(m_driver->messages[0].text,
                  "The selected quality cannot be produced with this profile. Please choose another quality.");
        cancel();
    });
}

// Goes through both aspects, both norms, each format and profile of the real file, a very short
// and a long show, and the 101 slider positions. A profile edited so that some position gives no
// rate is reported with its id, aspect, norm, duration and position.
TEST_F(EncodeWizardRun, TheShippedProfilesGiveARateAtEveryPosition) {
    g_profiles = SHIPPED_PROFILES;
    m_services->loadEncodingProfiles();
    auto* formats = peru::tryCast<med::profile::IMediaFormats>(m_services->getEncodingProfiles());
    ASSERT_TRUE(formats);
    for (int aspect : {1, 2}) {
        for (int norm : {1, 2}) {
            m_services->setAspectRatio(aspect);
            m_services->setTvNorm(norm);
            for (int f = 0; f < formats->getFormatCount(); ++f) {
                // The stored ids are set before make(), because the wizard takes its checked
                // format and profile from them when the pages are built.
                m_services->setLastSelectedFormat(wxString::FromUTF8(formats->getFormat(f)->getTextId().c_str()));
                for (int p = 0; p < formats->getFormat(f)->getProfileCount(); ++p) {
                    m_services->setLastSelectedProfile(
                        wxString::FromUTF8(formats->getFormat(f)->getProfile(p)->getTextId().c_str()));
                    for (double duration : {1.0, 3600.0}) {
                        make(duration);
                        auto panels = m_wizard->getProfilePanels(formats->getFormat(f).get());
                        // There is no modal loop here, so nobody picks a profile. The event that a
                        // picked choice sends to the wizard is sent for the checked one, to make
                        // the wizard take it over as if the user had chosen it.
                        for (Panel* panel : panels) {
                            if (!panel->isChecked()) continue;
                            wxCommandEvent event(wxEVT_RADIOBUTTON, CEncodeWizard::kProfileSelectedId);
                            event.SetEventObject(panel);
                            m_wizard->GetEventHandler()->ProcessEvent(event);
                        }
                        auto* slider = control<wxSlider>(m_wizard, "QualitySlider");
                        for (int position = 0; position <= 100; ++position) {
                            // No scroll event follows, as the label and the gauge do not matter
                            // here. getBitrateResult() is asked directly after the slider has been
                            // moved.
                            slider->SetValue(position);
                            // A format may have no profile for this aspect. Then there is nothing
                            // to calculate, and a missing result is right.
                            if (!panels.empty()) {
                                EXPECT_TRUE(m_wizard->getBitrateResult())
                                    << formats->getFormat(f)->getTextId() << " " << p << " aspect " << aspect
                                    << " norm " << norm << " " << duration << " s at " << position;
                            }
                        }
                        m_wizard->Destroy();
                        m_wizard = nullptr;
                    }
                }
            }
        }
    }
}

// The typed name is changed while the quality page is shown, to see what entering the file page
// does to it: "movie.mpg" becomes "movie.avi", as profile a wants avi, while the folder and the
// name remain.
TEST_F(EncodeWizardRun, TheFilePageProposesAndFollowsTheProfilesExtension) {
    make();
    run([&] {
        toFilePage();
        EXPECT_EQ(field("FileEdit"), wxString::FromUTF8((m_output / "My slideshow.avi").c_str()));
        back();
        setField("FileEdit", "/tmp/somewhere/movie.mpg");
        next();
        EXPECT_EQ(field("FileEdit"), "/tmp/somewhere/movie.avi");
        // The comparison of extensions respects case. ".AVI" does not count as ".avi", so the
        // extension is added and the name becomes "movie.AVI.avi"; with the exact extension
        // nothing is added.
        setField("FileEdit", "/tmp/somewhere/movie.AVI");
        EXPECT_EQ(m_wizard->getFileName(), "/tmp/somewhere/movie.AVI.avi");
        setField("FileEdit", "/tmp/somewhere/movie.avi");
        EXPECT_EQ(m_wizard->getFileName(), "/tmp/somewhere/movie.avi");

        press(control<wxButton>(m_wizard, "SelectFileButton"));
        EXPECT_EQ(m_driver->fileDialogTitle, "Please select a target file.");
        EXPECT_EQ(m_driver->fileDialogFilter, "Format 1 (*.avi)|*.avi");
        // The file dialog offers the default name and not the one typed into the field.
        EXPECT_EQ(m_driver->fileDialogName, "My slideshow.avi");
        EXPECT_EQ(field("FileEdit"), "/tmp/somewhere/movie.avi") << "cancelled: unchanged";
        cancel();
    });
}

// Walks through the checks made when Next is pressed on the file page. Each row lists the answers
// given, the messages expected in order, and the text left in the field; the wizard stays on the
// page unless the file can really be written.
TEST_F(EncodeWizardRun, FinishingChecksTheFileAndKeepsTheUsersFile) {
    const std::string existing = m_output / "existing.avi";
    vltest::writeFile(existing, "earlier movie");
    const std::string blocker = m_output / "plainfile";
    vltest::writeFile(blocker, "x");
    // Finds out the system's own reason for refusing a file in /proc, by trying it. mkstemp()
    // fills in the X characters of its argument, which is why it gets a writable string; the
    // reason is read from errno at once, before another call can change it.
    std::string procProbe = "/proc/.vistalume-write-XXXXXX";
    ASSERT_LT(::mkstemp(procProbe.data()), 0);
    const std::string procReason = std::strerror(errno);
    // The bar in "a|b.avi" is replaced and the corrected name is put into the field, so the user
    // can accept it with the next click. In the row with a plain file in place of a folder, Yes
    // leads to a second message with the system's reason.
    const struct {
        const char* name;
        std::string typed;
        std::vector<int> answers;
        bool finishes;
        std::vector<std::pair<wxString, wxString>> messages;
        std::string fieldAfter;
    } cases[] = {
        {"invalid characters", m_output / "a|b.avi", {}, false,
         {{"Filename invalid", "The filename you have entered is invalid. Please set a valid filename."}},
         m_output / "a_b.avi"},
        {"existing, No", existing, {wxID_NO}, false,
         {{"Overwrite file", "The file you have entered already exists. Do you want to overwrite it?"}}, existing},
        {"missing folder, No", m_output / "x/new/movie.avi", {wxID_NO}, false,
         {{"Directory does not exist",
           "The directory \"" + m_output / "x/new" + "\" does not exist. Should it be created?"}},
         m_output / "x/new/movie.avi"},
        {"folder that cannot be made", blocker + "/sub/movie.avi", {wxID_YES}, false,
         {{"Directory does not exist", "The directory \"" + blocker + "/sub\" does not exist. Should it be created?"},
          {"Error creating directory", "The directory \"" + blocker + "/sub\" cannot be created.\nFile exists"}},
         blocker + "/sub/movie.avi"},
        // Even root writes no file into /proc.
        {"folder that takes no file", "/proc/show.avi", {}, false,
         {{"Cannot write to the folder", "No file can be written into the folder \"/proc\".\n" + procReason}},
         "/proc/show.avi"},
        {"missing folder, Yes", m_output / "y/new/movie.avi", {wxID_YES}, true,
         {{"Directory does not exist",
           "The directory \"" + m_output / "y/new" + "\" does not exist. Should it be created?"}},
         m_output / "y/new/movie.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        bool finished = false;
        finished = run([&] {
            toFilePage();
            setField("FileEdit", wxString::FromUTF8(c.typed.c_str()));
            m_driver->answers.assign(c.answers.begin(), c.answers.end());
            next();
            if (!c.finishes) {
                EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kFilePage) << "stays";
                EXPECT_EQ(field("FileEdit"), wxString::FromUTF8(c.fieldAfter.c_str()));
                cancel();
            }
        });
        EXPECT_EQ(finished, c.finishes);
        // The count is compared first, and a difference ends the test, because the loop below
        // indexes both lists with the same number.
        ASSERT_EQ(m_driver->messages.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(m_driver->messages[i].caption, c.messages[i].first);
            EXPECT_EQ(m_driver->messages[i].text, c.messages[i].second);
        }
        m_wizard->Destroy();
        m_wizard = nullptr;
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_output / "y/new"));

    // Yes to overwriting: the wizard ends and the earlier file is still whole.
    make();
    const bool finished = run([&] {
        toFilePage();
        setField("FileEdit", wxString::FromUTF8(existing.c_str()));
        // The script fills the answers of the driver that run() has just made. The wizard ends
        // here, yet the old content must remain: agreeing to overwrite allows it for later, and
        // the wizard itself does not touch the file.
        m_driver->answers = {wxID_YES};
        next();
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(vltest::readFile(existing), "earlier movie");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_output.path()))
        left.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    // "x" must be missing, as its creation was declined, and "y" present.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"existing.avi", "formats.xml", "plainfile", "y"}))
        << "no probe file is left behind";
}

// Starts from the second profile to show that the stored profile is restored, not just the format.
// The values must also be readable after run() has returned, since the caller takes the result
// from the wizard object then.
TEST_F(EncodeWizardRun, FinishingTheFileRouteStoresFolderFormatAndProfile) {
    m_services->setLastSelectedFormat("test.format2");
    m_services->setLastSelectedProfile("test.format2.b");
    make();
    const std::string folder = m_output / "out";
    std::filesystem::create_directory(folder);
    EXPECT_TRUE(run([&] {
        next();
        EXPECT_EQ(checkedIndex(m_wizard->getProfilePanels(m_wizard->getSelectedFormat().get())), 1);
        next();
        next();
        setField("FileEdit", wxString::FromUTF8((folder + "/film.mpg").c_str()));
        next();
    }));
    EXPECT_FALSE(m_wizard->isDiscOutput());
    EXPECT_EQ(m_services->getLastEncodedFileSaveDir().GetPath(), wxString::FromUTF8(folder.c_str()));
    EXPECT_EQ(m_services->getLastSelectedFormat(), "test.format2");
    EXPECT_EQ(m_services->getLastSelectedProfile(), "test.format2.b");
    EXPECT_EQ(m_wizard->getFileName(), wxString::FromUTF8((folder + "/film.mpg").c_str()));
    EXPECT_EQ(m_wizard->getSelectedProfile()->getTextId(), "test.format2.b");
    EXPECT_TRUE(m_wizard->getBitrateResult());
    EXPECT_FALSE(m_wizard->getDriveTimer()->IsRunning());
}

// The three pseudo-drives hold, in this order, a written disc, an empty one and none. The last
// used index 1 selects the empty one, so the page opens with a usable disc and the other two are
// chosen by the test.
TEST_F(EncodeWizardRun, TheBurnerPageListsTheDrivesAndFollowsTheDisc) {
    // The file for the empty disc is not created; a drive whose file does not exist counts as
    // blank here, whereas the 65536 bytes in the other make it a written disc.
    const std::string empty = m_output / "empty.iso", written = m_output / "written.iso";
    vltest::writeFile(written, std::string(65536, 'x'));
    m_services->setLastSelectedFormat("reelforgedvdoutput");
    m_services->setLastDriveIndex(1);
    make();
    m_wizard->handler = drives("stdio:" + written + ",medium=6;stdio:" + empty + ",medium=4;stdio:");
    // The skin manager gives the same object for the same name, which is why the test can compare
    // pointers to see which animation is shown.
    auto animationOf = [](const char* name) { return med::CSkinManager::getInstance()->getAnimation(name, 100); };
    run([&] {
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kNormPage);
        EXPECT_FALSE(m_wizard->getDriveTimer()->IsRunning());
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
        auto* drivesCombo = control<wxComboBox>(m_wizard, "DriveCombo");
        auto* speeds = control<wxComboBox>(m_wizard, "SpeedCombo");
        // The pseudo-drives, then the image and folder drives that need no burner.
        ASSERT_EQ(drivesCombo->GetCount(), 5u);
        EXPECT_EQ(drivesCombo->GetString(0), "Drive stdio:" + written + " [Image file]");
        EXPECT_EQ(drivesCombo->GetString(1), "Drive stdio:" + empty + " [Image file]");
        EXPECT_EQ(drivesCombo->GetString(3), "Image file (ISO)");
        EXPECT_EQ(drivesCombo->GetString(4), "Folder (VIDEO_TS)");
        EXPECT_EQ(drivesCombo->GetSelection(), 1) << "the last drive";
        EXPECT_TRUE(m_wizard->getDriveTimer()->IsRunning());
        EXPECT_EQ(m_wizard->getDriveTimer()->GetInterval(), 500);

        // An empty DVD-R.
        peru::P<graphics::components::CAnimation> done = animationOf("burndone.anm");
        ASSERT_GT(done->getFrameCount(), 1u) << "shipped";
        EXPECT_EQ(m_wizard->getDiscAnimation()->getAnimation().get(), done.get());
        EXPECT_FALSE(m_wizard->getDiscAnimation()->getRepeat());
        // Without speeds from the drive the list has its one entry "automatic" and is disabled, as
        // there is nothing to choose. The wizard reports automatic as -1.
        ASSERT_EQ(speeds->GetCount(), 1u);
        EXPECT_EQ(speeds->GetString(0), "automatic");
        EXPECT_FALSE(speeds->IsEnabled());
        EXPECT_EQ(m_wizard->getWriteSpeed(), -1);
        m_wizard->getNextButton()->SetFocus();
        const wxImage shot = vltest::takeSettledScreenshot(shotPath("burner"));
        // Looks for strongly green pixels in the area of the animation. The animation's identity
        // was checked above; this shows that it is also drawn.
        EXPECT_GT(countPixels(shot, m_wizard->getDiscAnimation()->GetScreenRect(),
                              [](const wxColour& c) { return c.Green() > 130 && c.Red() < 60 && c.Blue() < 80; }),
                  30)
            << "the green mark of a usable disc";

        // A written DVD-R, seen by the timer.
        drivesCombo->SetSelection(0);
        ASSERT_TRUE(vltest::pumpEventsUntil(
            [&] { return m_wizard->getDiscAnimation()->getAnimation().get() == animationOf("burnfailed.anm").get(); }));
        EXPECT_FALSE(speeds->IsEnabled());
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
        ASSERT_EQ(m_driver->messages.size(), 1u);
        EXPECT_EQ(m_driver->messages[0].caption, "Disc missing");
        EXPECT_EQ(m_driver->messages[0].text, "Please insert an empty CD/DVD disc.");

        // No disc.
        drivesCombo->SetSelection(2);
        ASSERT_TRUE(vltest::pumpEventsUntil(
            [&] { return m_wizard->getDiscAnimation()->getAnimation().get() == animationOf("insert_disc.anm").get(); }));
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
        EXPECT_EQ(m_driver->messages.size(), 2u);

        // Here the drive is checked at once instead of waiting for the timer, so that Next finds
        // the state of the newly selected drive.
        drivesCombo->SetSelection(1);
        m_wizard->checkDrive();
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kDiscTitlePage);
        EXPECT_FALSE(m_wizard->getDriveTimer()->IsRunning()) << "only while the burner page is shown";
        // Coming back from the title page starts the timer again, and leaving towards the norm
        // page stops it. Polling has to follow the page in both directions, or drives would be
        // asked while nobody looks at them.
        back();
        EXPECT_TRUE(m_wizard->getDriveTimer()->IsRunning());
        back();
        EXPECT_FALSE(m_wizard->getDriveTimer()->IsRunning());
        cancel();
    });
}

// A drive the system refuses is not a missing disc: the message names it and says why.
TEST_F(EncodeWizardRun, ADriveTheSystemRefusesIsNamedWithTheReasonNotAsAMissingDisc) {
    // A plain file is used where the path needs a folder. The system answers "Not a directory",
    // which is a reason that has nothing to do with a disc, and works for root as well.
    const std::string plain = m_output / "plain";
    vltest::writeFile(plain, "x");
    const std::string refused = "stdio:" + plain + "/disc.iso";
    m_services->setLastSelectedFormat("reelforgedvdoutput");
    m_services->setLastDriveIndex(0);
    make();
    m_wizard->handler = drives(refused + ",medium=4;stdio:");
    run([&] {
        next();
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
        auto* drivesCombo = control<wxComboBox>(m_wizard, "DriveCombo");
        ASSERT_EQ(drivesCombo->GetSelection(), 0);
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
        ASSERT_EQ(m_driver->messages.size(), 1u);
        EXPECT_EQ(m_driver->messages[0].caption, "Drive not usable");
        EXPECT_EQ(m_driver->messages[0].text, "The drive cannot be used:\n" + refused + ": Not a directory");
        // A drive that is fine but holds no disc is still a missing disc.
        drivesCombo->SetSelection(1);
        m_wizard->checkDrive();
        next();
        EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
        ASSERT_EQ(m_driver->messages.size(), 2u);
        EXPECT_EQ(m_driver->messages[1].caption, "Disc missing");
        cancel();
    });
}

// Two pseudo-drives and the image and folder drives make four entries, so the stored index 5
// points at nothing. This happens when a drive was removed since the last run, and the page must
// then open on the first entry.
TEST_F(EncodeWizardRun, ADriveIndexBeyondTheListSelectsTheFirstDrive) {
    m_services->setLastSelectedFormat("reelforgedvdoutput");
    m_services->setLastDriveIndex(5);
    make();
    m_wizard->handler = drives("stdio:" + m_output / "a.iso" + ",medium=4;stdio:" + m_output / "b.iso" + ",medium=4");
    run([&] {
        next();
        next();
        EXPECT_EQ(control<wxComboBox>(m_wizard, "DriveCombo")->GetSelection(), 0);
        cancel();
    });
}

// Pseudo-drives report no speeds, so the list is tested with a handler made by hand. The test
// keeps its own reference to it, which lets it read the tray and poll counters while the wizard
// uses the same object.
TEST_F(EncodeWizardRun, AScriptedBurnerOffersItsSpeeds) {
    m_services->setLastSelectedFormat("reelforgedvdoutput");
    make();
    auto kiln = peru::makeObject<CScriptedKiln>();
    m_wizard->handler = kiln;
    run([&] {
        next();
        next();
        auto* speeds = control<wxComboBox>(m_wizard, "SpeedCombo");
        std::vector<std::string> texts;
        for (unsigned i = 0; i < speeds->GetCount(); ++i) texts.push_back(std::string(speeds->GetString(i).utf8_str()));
        EXPECT_EQ(texts, (std::vector<std::string>{"automatic", "16.0x", "8.0x", "4.0x"}));
        EXPECT_TRUE(speeds->IsEnabled());
        EXPECT_EQ(speeds->GetSelection(), 0);
        EXPECT_EQ(m_wizard->getWriteSpeed(), -1);
        // Entry 0 is "automatic", so entry 2 is the second of the speeds, 8.0. Reading the speed
        // has to allow for that shift by one.
        speeds->SetSelection(2);
        EXPECT_EQ(m_wizard->getWriteSpeed(), 8.0);
        press(control<wxButton>(m_wizard, "OpenDriveButton"));
        EXPECT_EQ(kiln->trays, std::vector<int>{0});
        // The timer polls; the list stays as the user chose while nothing changes.
        const int checks = kiln->checks;
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return kiln->checks > checks; }));
        EXPECT_EQ(m_wizard->getWriteSpeed(), 8.0);
        cancel();
    });
    EXPECT_FALSE(m_wizard->getDriveTimer()->IsRunning()) << "cancelled on the burner page";
}

// The title proposed is the project's own: its last disc's, else its name;
// another project's last disc title never is. What the user typed stays on
// the way back and forth, and only a title of the user's is kept with the project.
TEST_F(EncodeWizardRun, TheDiscTitlePageFinishesTheDiscRoute) {
    const wxString typed = "A title longer than thirty-two characters, as typed";
    // An empty finishedWith means that the title is left as proposed. What is kept differs from
    // what is used: an untouched or retyped project name is used for the disc but not kept, so
    // "Holiday 2026" gives an empty string, while a title of the user's own is kept.
    const struct {
        const char* name;
        wxString projectName, projectDiscTitle;
        bool lastMenu;
        wxString shown, finishedWith, kept;
    } cases[] = {
        {"a project without a name", "", "", true, "MySlideshow", typed, typed},
        {"a project's name", "Holiday 2026", "", false, "Holiday 2026", "", ""},
        {"a project's name, typed over", "Holiday 2026", "", false, "Holiday 2026", typed, typed},
        {"the project's own disc title", "Holiday 2026", "Holidays in Rome", true, "Holidays in Rome", "",
         "Holidays in Rome"},
        {"the project's name typed again", "Holiday 2026", "Holidays in Rome", true, "Holidays in Rome",
         "Holiday 2026", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_services->setLastSelectedFormat("reelforgedvdoutput");
        m_services->setLastSelectedProfile("test.format1.a");
        // The services remember a title from a different project. It must not turn up in any of
        // the rows, though the page proposes a title in all of them.
        m_services->setLastDiscTitle("Another project's show");
        m_services->setLastAddMenuState(c.lastMenu);
        m_services->setLastDriveIndex(1);
        const wxFileName lastFolder = wxFileName::DirName(wxString::FromUTF8((m_output / "films").c_str()));
        m_services->setLastEncodedFileSaveDir(lastFolder);
        const std::string image = m_output / "disc.iso";
        make();
        m_wizard->setProjectName(c.projectName);
        m_wizard->setProjectDiscTitle(c.projectDiscTitle);
        // The second drive is the last used one, and its file is the disc of this test. The first
        // is there so that an index of 0 at the end would show up as an error.
        m_wizard->handler = drives("stdio:" + m_output / "none.iso" + ",medium=4;stdio:" + image + ",medium=4");
        const bool finished = run([&] {
            next();
            next();
            next();
            ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kDiscTitlePage);
            EXPECT_EQ(field("DisclabelEdit"), c.shown);
            EXPECT_EQ(control<wxCheckBox>(m_wizard, "AddMenuCheckbox")->GetValue(), c.lastMenu);
            if (!c.finishedWith.empty()) setField("DisclabelEdit", c.finishedWith);
            // Back to the burner and on again: the title is the one left.
            back();
            next();
            ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kDiscTitlePage);
            EXPECT_EQ(field("DisclabelEdit"), c.finishedWith.empty() ? c.shown : c.finishedWith);
            // The disc was written in between: refused.
            vltest::writeFile(image, std::string(4096, 'x'));
            next();
            EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kDiscTitlePage);
            ASSERT_EQ(m_driver->messages.size(), 1u);
            EXPECT_EQ(m_driver->messages[0].caption, "Disc missing");
            vltest::writeFile(image, "");
            next();
        });
        EXPECT_TRUE(finished);
        EXPECT_TRUE(m_wizard->isDiscOutput());
        EXPECT_EQ(m_wizard->getDriveIndex(), 1);
        EXPECT_EQ(m_services->getLastDriveIndex(), 1);
        EXPECT_EQ(m_wizard->getDiscTitle(), c.finishedWith.empty() ? c.shown : c.finishedWith);
        EXPECT_EQ(m_wizard->getDiscTitleToKeep(), c.kept);
        EXPECT_EQ(m_wizard->isAddMenuChecked(), c.lastMenu);
        EXPECT_EQ(m_services->getLastSelectedFormat(), "reelforgedvdoutput");
        // A disc run has no format profile, so the stored one is cleared; the id set at the start
        // of the pass must not survive.
        EXPECT_EQ(m_services->getLastSelectedProfile(), "");
        // A disc run wrote no file: the next file goes where the last one went.
        EXPECT_EQ(m_services->getLastEncodedFileSaveDir(), lastFolder);
        EXPECT_FALSE(m_wizard->getDriveTimer()->IsRunning());
        m_wizard->Destroy();
        m_wizard = nullptr;
        // Removed so that the next row starts with a blank disc again.
        std::filesystem::remove(image);
    }
}

// The image and folder drives ask where the disc goes when picked (or when
// the user goes on without having been asked), name it to the drive with the
// capacity of a single-layer DVD, and then hold a blank disc: no "Disc
// missing". A cancel stays on the page and names nothing.
TEST_F(EncodeWizardRun, AnImageOrFolderDriveAsksWhereTheDiscGoes) {
    const std::string existing = m_output / "earlier.iso";
    vltest::writeFile(existing, "earlier image");
    // The scripted library records a call as text, with the target and the capacity separated by a
    // space. This is the tail of such a line.
    const std::string capacity = " 4700372992";
    struct SCase {
        const char* name;
        int drive;
        std::vector<std::string> prompts;  // answers in turn; empty: cancel
        std::vector<int> boxes;
        size_t asks;
        std::string target;  // empty: none named
        std::vector<wxString> captions;
    };
    // An ask happens when the drive is picked. If that gave no target, Next asks again, so two
    // cancels count as 2 asks and the wizard stays. Answering No to a box leads straight to
    // another ask, and the answer "other.iso" is then the target that counts.
    const SCase cases[] = {
        {"a burner asks nothing", 0, {}, {}, 0, "", {}},
        {"image, the extension added", 1, {m_output / "isos/Ferien"}, {}, 1, m_output / "isos/Ferien.iso", {}},
        {"image, cancelled twice", 1, {"", ""}, {}, 2, "", {}},
        {"image, existing, No, then another", 1, {existing, m_output / "other.iso"}, {wxID_NO}, 2,
         m_output / "other.iso", {"Overwrite file"}},
        {"image, existing, Yes", 1, {existing}, {wxID_YES}, 1, existing, {"Overwrite file"}},
        {"folder", 2, {m_output / "dvd"}, {}, 1, m_output / "dvd", {}},
        {"folder, cancelled twice", 2, {"", ""}, {}, 2, "", {}},
        {"folder holding a DVD, No, then another", 2, {m_output / "olddvd", m_output / "dvd"}, {wxID_NO}, 2,
         m_output / "dvd", {"Replace DVD folder"}},
        {"folder holding a DVD, Yes", 2, {m_output / "olddvd"}, {wxID_YES}, 1, m_output / "olddvd",
         {"Replace DVD folder"}},
    };
    // A DVD made earlier, which only a Yes may replace.
    std::filesystem::create_directories(m_output / "olddvd/VIDEO_TS");
    vltest::writeFile(m_output / "olddvd/VIDEO_TS/VIDEO_TS.IFO", "earlier DVD");
    struct SAsk {
        wxString title, name, folder, wildcard;
    };
    // Shared by both hooks and emptied or refilled for each row. The hooks capture them by
    // reference, so one installation serves the whole loop.
    std::vector<SAsk> asks;
    std::deque<std::string> prompts;
    // Gives the prepared answers in turn and an empty string when they run out, which the wizard
    // reads as a cancel. An unexpected extra question therefore cannot block the test and is
    // noticed by the count of asks.
    auto answer = [&] {
        const std::string next = prompts.empty() ? "" : prompts.front();
        if (!prompts.empty()) prompts.pop_front();
        return wxString::FromUTF8(next.c_str());
    };
    CRivazAdozezApp::hooks().promptSaveFile = [&](wxWindow*, const wxString& title, const wxString& name,
                                                  const wxString& wildcard) {
        asks.push_back({title, name, "", wildcard});
        return answer();
    };
    CRivazAdozezApp::hooks().promptFolder = [&](wxWindow*, const wxString& title, const wxString& folder) {
        asks.push_back({title, "", folder, ""});
        return answer();
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        asks.clear();
        prompts.assign(c.prompts.begin(), c.prompts.end());
        m_services->setLastSelectedFormat("reelforgedvdoutput");
        m_services->setLastDriveIndex(0);
        m_services->setLastEncodedFileSaveDir(wxFileName::DirName(wxString::FromUTF8(m_output.path().c_str())));
        // Stands in for the burning library during this pass and records the calls made to it. It
        // is a local of the loop body, which is why the handler and the wizard are let go at the
        // end of the body, before it disappears.
        kilntest::CScriptedZorv zorv;
        zorv.drives = {kilntest::SScriptedDrive{u"Writer", u"/dev/sr0", std::make_shared<kilntest::SScriptedDisc>()},
                       kilntest::SScriptedDrive{u"Image file (ISO)", u"", nullptr},
                       kilntest::SScriptedDrive{u"Folder (VIDEO_TS)", u"", nullptr}};
        zorv.drives[0].disc->empty = 1;
        zorv.drives[1].kind = ZORV_DRIVE_IMAGE_FILE;
        zorv.drives[2].kind = ZORV_DRIVE_FOLDER;
        make();
        m_wizard->handler = med::createKilnHandler();
        m_wizard->setProjectName("Holiday 2026");
        // The burner needs no target, so it goes on with none; the image and folder drives go on
        // only when a target was named.
        const bool goesOn = !c.target.empty() || c.drive == 0;
        const bool finished = run([&] {
            next();
            next();
            auto* combo = control<wxComboBox>(m_wizard, "DriveCombo");
            // Leaving the script with a bare return would keep the modal loop running and the test
            // would hang. The wizard is cancelled first, and the failure is recorded with
            // ADD_FAILURE, which does not return.
            if (pageKey(m_wizard) != CEncodeWizard::kBurnerPage || combo->GetCount() != 3u) {
                ADD_FAILURE() << "on " << pageKey(m_wizard) << " with " << combo->GetCount() << " drives";
                cancel();
                return;
            }
            EXPECT_EQ(combo->GetString(1), "Image file (ISO)");
            m_driver->answers.assign(c.boxes.begin(), c.boxes.end());
            combo->SetSelection(c.drive);
            // Unlike SetSelection(), a choice made by the user sends this event, and it is the
            // event that makes the wizard ask for the file or folder.
            wxCommandEvent picked(wxEVT_COMBOBOX, combo->GetId());
            picked.SetInt(c.drive);
            picked.SetEventObject(combo);
            combo->GetEventHandler()->ProcessEvent(picked);
            vltest::pumpEvents(50);
            // no tray and no disc to insert for the drives without a burner
            wxString hint = control<wxStaticText>(m_wizard, "PleaseInsertLabel")->GetLabel();
            hint.Replace("\n", " ");  // wrapped to the page
            EXPECT_EQ(hint.StartsWith("Please insert an empty DVD"), c.drive == 0) << hint;
            EXPECT_EQ(hint.Contains("image file (ISO)"), c.drive == 1) << hint;
            EXPECT_EQ(hint.Contains("VIDEO_TS folder"), c.drive == 2) << hint;
            EXPECT_EQ(control<wxButton>(m_wizard, "OpenDriveButton")->IsEnabled(), c.drive == 0);
            next();
            if (pageKey(m_wizard) != CEncodeWizard::kDiscTitlePage) {
                EXPECT_FALSE(goesOn) << "stayed on " << pageKey(m_wizard);
                EXPECT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
                cancel();
                return;
            }
            next();
            // A wizard that has not finished after this Next would wait for ever, so it is
            // reported and closed.
            if (m_wizard->IsModal()) {
                ADD_FAILURE() << "not finished";
                cancel();
            }
        });
        EXPECT_EQ(finished, goesOn);
        ASSERT_EQ(asks.size(), c.asks);
        for (size_t i = 0; i < asks.size(); ++i) {
            const SAsk& ask = asks[i];
            if (c.drive == 1) {
                EXPECT_EQ(ask.title, "Please select the image file for the DVD.");
                EXPECT_EQ(ask.wildcard, "DVD image (*.iso)|*.iso");
            } else {
                EXPECT_EQ(ask.title, "Please select the folder for the DVD's files.");
                // A refused folder is where the next question starts.
                const std::string start = i == 0 || c.prompts[i - 1].empty() ? m_output.path() : c.prompts[i - 1];
                EXPECT_EQ(ask.folder, wxString::FromUTF8(start.c_str()));
            }
        }
        for (const SMessage& message : m_driver->messages) {
            if (message.caption == "Replace DVD folder") {
                EXPECT_EQ(message.text, "The folder \"" + wxString::FromUTF8((m_output / "olddvd").c_str()) +
                                            "\" already holds a DVD's VIDEO_TS folder. Do you want to replace it?");
            }
        }
        if (c.drive == 1) {
            EXPECT_EQ(asks[0].name, "Holiday 2026.iso");
            // No goes back to the choice with the file refused.
            if (asks.size() > 1 && !c.boxes.empty()) { EXPECT_EQ(asks[1].name, "earlier.iso"); }
        }
        std::vector<std::string> named;
        // The library records other calls too, so only those naming a target are kept. Comparing
        // with a list of one also shows that a refused file or folder was not named on the way.
        for (const std::string& call : zorv.callsSoFar())
            if (call.rfind("DriveSetTargetW", 0) == 0) named.push_back(call);
        if (c.target.empty()) {
            EXPECT_TRUE(named.empty());
        } else {
            EXPECT_EQ(named, std::vector<std::string>{"DriveSetTargetW " + c.target + capacity});
        }
        std::vector<wxString> captions;
        for (const SMessage& message : m_driver->messages) captions.push_back(message.caption);
        EXPECT_EQ(captions, c.captions);
        if (finished) {
            EXPECT_TRUE(m_wizard->isDiscOutput());
            EXPECT_EQ(m_wizard->getDriveIndex(), c.drive);
            EXPECT_EQ(m_wizard->getDriveTarget(c.drive).utf8_string(), c.target);
        }
        // The folder of the image, or the folder itself, is where the next output goes.
        std::string lastFolder = m_output.path();
        if (c.drive == 1 && !c.target.empty()) lastFolder = std::filesystem::path(c.target).parent_path().string();
        if (c.drive == 2 && !c.target.empty()) lastFolder = c.target;
        EXPECT_EQ(m_services->getLastEncodedFileSaveDir().GetPath().utf8_string(), lastFolder);
        // First the wizard gives up the handler, then it is destroyed, and the events that carry
        // out the deletion are run, all while the scripted library still exists.
        m_wizard->handler = nullptr;
        m_wizard->Destroy();
        m_wizard = nullptr;
        vltest::pumpEvents(30);
    }
    EXPECT_EQ(vltest::readFile(existing), "earlier image");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_output.path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Neither "isos" nor "dvd" may exist: the wizard names the targets but creates nothing, and
    // the image and DVD that were to be replaced are still whole.
    EXPECT_EQ(left, (std::vector<std::string>{"earlier.iso", "formats.xml", "olddvd"})) << "the wizard writes nothing";
    EXPECT_EQ(vltest::readFile(m_output / "olddvd/VIDEO_TS/VIDEO_TS.IFO"), "earlier DVD");
}

// Without a burner, as the program is run after run: the library keeps what
// each drive was named last, but every wizard asks again where the folder
// drive writes whenever it is chosen, and the drive chosen stays chosen on
// the way back and forth.
TEST_F(EncodeWizardRun, TheFolderIsAskedForEveryTimeItIsChosen) {
    // The titles of the questions in the order asked, which is how the test tells the image
    // question from the folder question.
    std::vector<wxString> asked;
    std::deque<std::string> answers;
    auto answer = [&](const wxString& title) {
        asked.push_back(title);
        const std::string next = answers.empty() ? "" : answers.front();
        if (!answers.empty()) answers.pop_front();
        return wxString::FromUTF8(next.c_str());
    };
    CRivazAdozezApp::hooks().promptSaveFile = [&](wxWindow*, const wxString& title, const wxString&,
                                                  const wxString&) { return answer(title); };
    CRivazAdozezApp::hooks().promptFolder = [&](wxWindow*, const wxString& title, const wxString&) {
        return answer(title);
    };
    const wxString imageQuestion = "Please select the image file for the DVD.";
    const wxString folderQuestion = "Please select the folder for the DVD's files.";
    // Declared before the handler, so it is destroyed after it. Both live across the two wizards
    // below, which is what makes the library remember the targets of the first run during the
    // second.
    kilntest::CScriptedZorv zorv;
    zorv.drives = {kilntest::SScriptedDrive{u"Image file (ISO)", u"", nullptr},
                   kilntest::SScriptedDrive{u"Folder (VIDEO_TS)", u"", nullptr}};
    zorv.drives[0].kind = ZORV_DRIVE_IMAGE_FILE;
    zorv.drives[1].kind = ZORV_DRIVE_FOLDER;
    // One handler for the program's whole run.
    const peru::P<IKilnHandler> handler = med::createKilnHandler();
    // Replaces the helper of the same name inside this test: it chooses a drive in the list, with
    // the event a user's choice sends, and not a format or profile.
    const auto pick = [&](int drive) {
        auto* combo = control<wxComboBox>(m_wizard, "DriveCombo");
        combo->SetSelection(drive);
        wxCommandEvent picked(wxEVT_COMBOBOX, combo->GetId());
        picked.SetInt(drive);
        picked.SetEventObject(combo);
        combo->GetEventHandler()->ProcessEvent(picked);
        vltest::pumpEvents(50);
    };
    // The capacity is cut off at the last space, so that the calls can be compared by their target
    // alone.
    const auto named = [&] {
        std::vector<std::string> calls;
        for (const std::string& call : zorv.callsSoFar())
            if (call.rfind("DriveSetTargetW", 0) == 0) calls.push_back(call.substr(0, call.rfind(' ')));
        return calls;
    };
    m_services->setLastSelectedFormat("reelforgedvdoutput");
    m_services->setLastDriveIndex(0);

    // An image first, next to the project.
    answers = {m_output / "Trip.iso"};
    make();
    m_wizard->handler = handler;
    // Four steps: to the norm page, to the burner page, to the title page and the finish. No drive
    // is picked, so the question comes from Next on the burner page, for the image drive that the
    // stored index selected.
    EXPECT_TRUE(run([&] {
        next();
        next();
        next();
        next();
        if (m_wizard->IsModal()) cancel();
    }));
    EXPECT_EQ(asked, std::vector<wxString>{imageQuestion});
    EXPECT_EQ(m_services->getLastDriveIndex(), 0);
    m_wizard->handler = nullptr;
    m_wizard->Destroy();
    m_wizard = nullptr;

    // The next run: the burner page opens on the image drive; the folder drive is chosen.
    asked.clear();
    // The folder, then the image question cancelled, then another folder.
    answers = {m_output / "dvd", "", m_output / "dvd2"};
    make();
    m_wizard->handler = handler;
    const bool finished = run([&] {
        next();
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
        // The handler still knows the target of the first run, yet this wizard must not rely on
        // it: the page shows the animation for a missing disc until the user has been asked.
        EXPECT_EQ(m_wizard->getDriveIndex(), 0);
        // Named by the last run only: no disc of this one until it is asked for.
        EXPECT_EQ(m_wizard->getDiscAnimation()->getAnimation(),
                  med::CSkinManager::getInstance()->getAnimation("insert_disc.anm", 100));
        pick(1);
        EXPECT_EQ(asked, std::vector<wxString>{folderQuestion});
        // Back and on again: the folder drive stays chosen, and asks nothing more.
        back();
        next();
        ASSERT_EQ(pageKey(m_wizard), CEncodeWizard::kBurnerPage);
        EXPECT_EQ(m_wizard->getDriveIndex(), 1);
        EXPECT_EQ(control<wxComboBox>(m_wizard, "DriveCombo")->GetValue(), "Folder (VIDEO_TS)");
        EXPECT_EQ(asked.size(), 1u);
        // Chosen again: asked again.
        pick(0);
        pick(1);
        next();
        next();
        if (m_wizard->IsModal()) cancel();
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(asked, (std::vector<wxString>{folderQuestion, imageQuestion, folderQuestion}));
    EXPECT_EQ(m_wizard->getDriveIndex(), 1);
    EXPECT_EQ(m_wizard->getDriveTarget(1).utf8_string(), m_output / "dvd2");
    // Three calls for four questions over both runs, as the cancelled one is not passed on to the
    // library.
    EXPECT_EQ(named(), (std::vector<std::string>{"DriveSetTargetW " + m_output / "Trip.iso",
                                                 "DriveSetTargetW " + m_output / "dvd",
                                                 "DriveSetTargetW " + m_output / "dvd2"}));
    // The wizard itself is destroyed later, in TearDown, when the scripted library of this test is
    // already gone. Its reference to the handler is dropped here for that reason.
    m_wizard->handler = nullptr;
}

// Every page on screen with its head icon, pixel for pixel, and its texts.
TEST_F(EncodeWizardRun, EveryPageShowsItsHeadIconAndTitle) {
    make();
    m_wizard->handler = drives("stdio:" + m_output / "disc.iso" + ",medium=4");
    // Listed in the order in which the loop reaches them: the file route first, then the disc
    // route. The order matters, since each pass begins on the page where the one before stopped.
    const struct {
        const char *key, *icon, *title;
    } pages[] = {
        {CEncodeWizard::kFormatPage, "32x32_select_target_format.png", "Target format"},
        {CEncodeWizard::kProfilePage, "32x32_select_filesize.png", "Target Profile"},
        {CEncodeWizard::kQualityPage, "32x32_select_filesize.png", "Filesize"},
        {CEncodeWizard::kFilePage, "32x32_choose_output_filename.png", "Select file"},
        {CEncodeWizard::kNormPage, "32x32_select_burner.png", "TV-System"},
        {CEncodeWizard::kBurnerPage, "32x32_select_burner.png", "Select burner"},
        {CEncodeWizard::kDiscTitlePage, "32x32_select_burner.png", "Disc settings"},
    };
    run([&] {
        for (const auto& page : pages) {
            SCOPED_TRACE(page.key);
            // The file page ends the first route. Three steps back lead to the format page, where
            // the last choice, the disc, is picked to enter the second route.
            if (std::string(page.key) == CEncodeWizard::kNormPage) {
                back();
                back();
                back();
                pick(m_wizard->getFormatPanels().back());
                next();
            }
            ASSERT_EQ(pageKey(m_wizard), page.key);
            wxWindow* current = m_wizard->GetCurrentPage();
            EXPECT_EQ(control<wxStaticText>(current, "FirstTextLabel")->GetLabel(), page.title);
            // The part of the key behind the common prefix names the screenshot, so the keys have
            // to begin with that prefix.
            const std::string name = std::string(page.key).substr(std::string("med.EncodeWizard.").size());
            // No blinking caret in a text field: the screen settles.
            m_wizard->getNextButton()->SetFocus();
            const wxImage shot = vltest::takeSettledScreenshot(shotPath("page-" + name));
            wxImage icon(m_services->getSkinDir().GetFullPath() + "/" + page.icon);
            ASSERT_TRUE(icon.IsOk());
            auto* picture = control<wxStaticBitmap>(current, "TopLeftIcon");
            ASSERT_TRUE(picture && picture->IsShownOnScreen());
            // The control may be larger than the picture, which is drawn in its middle; the offset
            // on each side is half of the difference.
            const wxPoint origin = picture->GetScreenPosition() +
                                   wxPoint((picture->GetSize().x - icon.GetWidth()) / 2,
                                           (picture->GetSize().y - icon.GetHeight()) / 2);
            int opaque = 0, same = 0;
            for (int y = 0; y < icon.GetHeight(); ++y) {
                for (int x = 0; x < icon.GetWidth(); ++x) {
                    if (icon.HasAlpha() && icon.GetAlpha(x, y) != 255) continue;
                    ++opaque;
                    if (vltest::pixelAt(shot, origin.x + x, origin.y + y) ==
                        wxColour(icon.GetRed(x, y), icon.GetGreen(x, y), icon.GetBlue(x, y)))
                        ++same;
                }
            }
            EXPECT_GT(opaque, 100);
            EXPECT_EQ(same, opaque);
            // On these two pages Next would finish the wizard. From the file page the next pass
            // goes back by itself, and the title page is the last.
            if (std::string(page.key) != CEncodeWizard::kDiscTitlePage &&
                std::string(page.key) != CEncodeWizard::kFilePage)
                next();
        }
        cancel();
    });
}

// Locales made for the test (the machine may have none of them).
class CLocales {
public:
    CLocales() {
        // Compiles the locales into a temporary folder, so nothing is installed and no special
        // rights are needed. Only those that localedef made without an error are listed, and the
        // test compares their number with 3 before it uses them.
        for (const char* name : {"en_US", "de_DE", "zh_TW"}) {
            const std::string command = "localedef -i " + std::string(name) + " -f UTF-8 " + m_folder.path() + "/" +
                                        name + ".UTF-8 >/dev/null 2>&1";
            if (std::system(command.c_str()) == 0) made.push_back(name);
        }
    }
    const std::string& path() const { return m_folder.path(); }
    std::vector<std::string> made;

private:
    vltest::CTempFolder m_folder;
};

TEST_F(EncodeWizardRun, TheDefaultNormFollowsTheUsersCallingCode) {
    // Static, so the folder with the locales stays until the program ends, instead of vanishing at
    // the end of the test.
    static CLocales locales;
    ASSERT_EQ(locales.made.size(), 3u) << "localedef could not make the test's locales";
    const char* savedAll = std::getenv("LC_ALL");
    const std::string saved = savedAll ? savedAll : "";
    ::setenv("LOCPATH", locales.path().c_str(), 1);
    ::unsetenv("LC_TELEPHONE");
    // The page starts on the project's norm: the country's box checked while
    // that is the country's, else the project's own norm chosen.
    const struct {
        const char* locale;
        int code, countryNorm, projectNorm;
        bool country, ntsc;
    } cases[] = {
        {"en_US.UTF-8", 1, 2, 2, true, true},   {"en_US.UTF-8", 1, 2, 1, false, false},
        {"de_DE.UTF-8", 49, 1, 1, true, false}, {"de_DE.UTF-8", 49, 1, 2, false, true},
        {"zh_TW.UTF-8", 886, 2, 2, true, true}, {"C", 0, 1, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + (c.projectNorm == 2 ? " NTSC" : " PAL"));
        ::setenv("LC_ALL", c.locale, 1);
        // Both functions are called after LC_ALL was changed within the same process, so they have
        // to look at the environment each time and may not keep a result from an earlier row.
        EXPECT_EQ(CEncodeWizard::userCallingCode(), c.code);
        EXPECT_EQ(CEncodeWizard::countryTvNorm(), c.countryNorm);
        m_services->setTvNorm(c.projectNorm);
        make();
        EXPECT_EQ(control<wxRadioButton>(m_wizard, "NtscRadio")->GetValue(), c.ntsc);
        EXPECT_EQ(control<wxRadioButton>(m_wizard, "PalRadio")->GetValue(), !c.ntsc);
        EXPECT_EQ(control<wxCheckBox>(m_wizard, "DefaultCheckBox")->GetValue(), c.country);
        EXPECT_EQ(m_wizard->getTvNorm(), c.projectNorm);
        m_wizard->Destroy();
        m_wizard = nullptr;
    }
    m_services->setTvNorm(1);
    // The numbers sit on the edges of the ranges: 501 and 507 belong to the list while 500 and 508
    // do not, and 592 is left out between 591 and 593.
    for (int code : {1, 2, 51, 58, 63, 81, 82, 263, 501, 507, 591, 593, 886}) EXPECT_TRUE(CEncodeWizard::isNtscCallingCode(code));
    for (int code : {0, 3, 44, 49, 59, 500, 508, 592, 887}) EXPECT_FALSE(CEncodeWizard::isNtscCallingCode(code));

    // Unchecking frees the radio buttons; checking again applies the default.
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    m_services->setLastSelectedFormat("reelforgedvdoutput");
    make();
    run([&] {
        next();
        auto* box = control<wxCheckBox>(m_wizard, "DefaultCheckBox");
        auto* pal = control<wxRadioButton>(m_wizard, "PalRadio");
        auto* ntsc = control<wxRadioButton>(m_wizard, "NtscRadio");
        // The radio buttons are enabled and disabled by handlers that normally run when the
        // program is idle. Forcing the update makes the state readable at once.
        m_wizard->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_FALSE(pal->IsEnabled());
        EXPECT_FALSE(ntsc->IsEnabled());
        box->SetValue(false);
        // SetValue() on a check box sends no event, so it is sent by hand, with the new state in
        // its integer as the toolkit does it.
        wxCommandEvent off(wxEVT_CHECKBOX, box->GetId());
        off.SetInt(0);
        off.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(off);
        m_wizard->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(pal->IsEnabled());
        EXPECT_TRUE(ntsc->IsEnabled());
        // With the box unchecked the radio button alone decides, so the norm is 2. Checking the
        // box again below throws that choice away and returns to PAL, the default for the German
        // locale.
        ntsc->SetValue(true);
        EXPECT_EQ(m_wizard->getTvNorm(), 2);
        box->SetValue(true);
        wxCommandEvent on(wxEVT_CHECKBOX, box->GetId());
        on.SetInt(1);
        on.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(on);
        EXPECT_TRUE(pal->GetValue());
        EXPECT_FALSE(ntsc->GetValue());
        EXPECT_EQ(m_wizard->getTvNorm(), 1);
        cancel();
    });
    // The environment belongs to the whole process, and the tests after this one must not find the
    // locales of this test.
    if (saved.empty()) ::unsetenv("LC_ALL");
    else ::setenv("LC_ALL", saved.c_str(), 1);
    ::unsetenv("LOCPATH");
}

TEST_F(EncodeWizardRun, HelpNamesEachPagesTopic) {
    std::vector<wxString> shown;
    // Only the second argument, the page of the help, is recorded. The lambda refers to a local
    // variable, which is one reason why TearDown clears this hook.
    CRivazAdozezApp::hooks().displayHelp = [&](const wxString&, const wxString& page) { shown.push_back(page); };
    make();
    m_wizard->handler = drives("stdio:" + m_output / "help.iso" + ",medium=4");
    auto help = [&] { press(m_wizard->getHelpButton()); };
    run([&] {
        help();
        next();
        help();
        next();
        help();
        next();
        help();
        // Back from the file page to the formats, to take the disc route and reach the three pages
        // that the file route does not touch.
        back();
        back();
        back();
        pick(m_wizard->getFormatPanels().back());
        next();
        help();
        next();
        help();
        next();
        help();
        cancel();
    });
    EXPECT_EQ(shown, (std::vector<wxString>{"med_CSlideshowEncodeWizard_SelectFormat.htm",
                                            "med_CSlideshowEncodeWizard_SelectProfile.htm",
                                            "med_CSlideshowEncodeWizard_SelectQuality.htm",
                                            "med_CSlideshowEncodeWizard_TargetFile.htm",
                                            "med_CEncodeWizardSelectNorm.htm",
                                            "med_CSlideshowEncodeWizard_SelectBurner.htm",
                                            "med_CEncodeWizardSelectDiscTitle.htm"}));
}

// Uses real mouse input through the display instead of events made by hand, because the question
// is which part of a choice reacts to the pointer. The mouse acts on screen positions, so the
// wizard has to be visible first.
TEST_F(EncodeWizardRun, AClickOnAChoicesTextSelectsItAndItsFreeAreaDoesNothing) {
    make();
    run([&] {
        const auto& panels = m_wizard->getFormatPanels();
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return panels[2]->IsShownOnScreen(); }));
        vltest::pumpEvents(200);
        wxUIActionSimulator mouse;
        // Events are handled between moving and clicking, so the window under the pointer is known
        // before the button goes down. The click itself travels through the X server, which is why
        // most results are waited for and not read at once.
        auto clickAt = [&](const wxPoint& point) {
            mouse.MouseMove(point);
            vltest::pumpEvents(50);
            mouse.MouseClick();
            vltest::pumpEvents(100);
        };
        // The title of the third choice.
        auto* text = panels[2]->getTextPanel();
        clickAt(text->GetScreenPosition() + wxPoint(text->getTextLeft() + 10, text->GetSize().y - 20));
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return checkedIndex(panels) == 2; }));
        EXPECT_EQ(m_wizard->getSelectedFormat().get(), panels[2]->getFormat().get());
        // The description of the disc choice.
        auto* disc = panels[5]->getTextPanel();
        clickAt(disc->GetScreenPosition() + wxPoint(disc->getTextLeft() + 10, disc->GetSize().y - 8));
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return checkedIndex(panels) == 5; }));
        // The free corner of the first choice.
        clickAt(panels[0]->GetScreenPosition() + wxPoint(1, 1));
        vltest::pumpEvents(200);
        EXPECT_EQ(checkedIndex(panels), 5);
        // Its radio button.
        auto* radio = panels[1]->getRadio();
        clickAt(radio->GetScreenPosition() + wxPoint(radio->GetSize().x / 2, radio->GetSize().y / 2));
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return checkedIndex(panels) == 1; }));
        cancel();
    });
}

TEST_F(EncodeWizardRun, AChoicesBestSizeFollowsItsTextsAndIcon) {
    make();
    auto* parent = new wxPanel(m_frame);
    // Measures the texts the way the choice draws them, the title in bold and the description in
    // normal weight, both in the font of a panel on the same frame. The expected sizes then hold
    // for whatever font the machine has.
    auto measure = [&](const wxString& title, const wxString& description) {
        wxMemoryDC dc;
        wxFont font = parent->GetFont();
        font.SetWeight(wxFONTWEIGHT_BOLD);
        dc.SetFont(font);
        const wxSize t = dc.GetTextExtent(title);
        font.SetWeight(wxFONTWEIGHT_NORMAL);
        dc.SetFont(font);
        const wxSize d = dc.GetTextExtent(description);
        return std::make_pair(t, d);
    };
    // Formats without any profile, as only their choices matter here. The wizard is built again
    // afterwards because an existing one keeps the choices made from the earlier profiles.
    useProfiles({{"noicon", "No icon", "", {}}, {"tall", "Tall", "72x72_newProject.png", {}}});
    m_wizard->Destroy();
    make();
    const auto& panels = m_wizard->getFormatPanels();
    auto* plain = panels[0]->getTextPanel();
    auto [t, d] = measure("No icon", "About No icon");
    EXPECT_EQ(plain->getTextLeft(), 4);
    // The wider of the two texts decides the width, with 4 pixels on each side. The heights are
    // added, with 12 pixels for the gaps. Titles and descriptions of 100 and 140 pixels in width
    // would give 148.
    EXPECT_EQ(plain->GetBestSize(), wxSize(std::max(t.x, d.x) + 8, t.y + d.y + 12));
    auto* tall = panels[1]->getTextPanel();
    auto [t2, d2] = measure("Tall", "About Tall");
    ASSERT_TRUE(tall->getIcon());
    EXPECT_EQ(tall->getTextLeft(), 72 + 12);
    // The icon adds its 72 pixels and another gap of 8 to the width. In height the icon wins over
    // the two lines of text, so it is the icon plus 4 pixels above and below, which makes 80.
    EXPECT_EQ(tall->GetBestSize(), wxSize(std::max(t2.x, d2.x) + 8 + 72 + 8, 72 + 8));
}

}  // namespace
