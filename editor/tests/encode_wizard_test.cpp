// The encode wizard's base and the slideshow variant's texts and proposed
// file name, over the services object of the program folder (this program
// is built beside the editor's data), on an Xvfb of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/EncodeWizard.h"
#include "editor/RivazAdozezApp.h"

using med::CRivazAdozezApp;
using med::CSlideshowEncodeWizard;

namespace {

// Defined ahead of g_environment on purpose: globals of one source file are initialised in the
// order they are written, so the folder exists when the lambda below puts its path into the
// environment.
vltest::CTempFolder g_home;
// The bool is there to make the lambda run before main(), so both variables point into g_home
// before a test asks for the services object. The final 1 makes setenv() replace values inherited
// from the caller.
const bool g_environment = [] {
    ::setenv("TMPDIR", g_home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    return wxutil::installStringLocalizer();
}();
// GoogleTest owns the registered environment and sets it up before the first test, so nothing here
// may delete it.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Frame, wizard and output folder are new for each test, but the services and the locale manager
// come from getInstance() and can carry state over. SetUp() therefore selects the language again,
// since the last test leaves "de-de" chosen.
class EncodeWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        services = CRivazAdozezApp::getInstance();
        // A language no pack is made for: every text is its default.
        EXPECT_FALSE(wxutil::CLocaleManager::getInstance()->setLanguage("fr-fr", true));
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "frame", wxPoint(100, 100), wxSize(800, 600));
        m_pWizard = new CSlideshowEncodeWizard(m_pFrame, 93.5);
    }
    void TearDown() override {
        // The wizard goes first: the frame is its parent and takes its children along when it is
        // deleted.
        m_pWizard->Destroy();
        m_pFrame->Destroy();
    }

    CRivazAdozezApp* services = nullptr;
    vltest::CTempFolder m_output;
    wxFrame* m_pFrame = nullptr;
    CSlideshowEncodeWizard* m_pWizard = nullptr;
};

TEST_F(EncodeWizardTest, AllSeventeenTextsWithTheirDefaults) {
    const std::map<wxString, wxString> expected = {
        {"targetformat", "Target format"},
        {"targetformat.description", "Please select a target format for this slideshow."},
        {"filesize", "Filesize"},
        {"filesize.description", "Please select the quality and filesize of the slideshow."},
        {"targetprofile", "Target Profile"},
        {"targetprofile.description", "Please select a formatprofile for this slideshow"},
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
    // Comparing whole maps also fails on a surplus or missing key, so a new wizard text has to be
    // added to the list above.
    EXPECT_EQ(m_pWizard->getTexts(), expected);
}

TEST_F(EncodeWizardTest, DialogIdTitleButtonsAndDuration) {
    EXPECT_EQ(m_pWizard->GetId(), 6229);
    EXPECT_EQ(m_pWizard->GetTitle(), "Encoding");
    EXPECT_EQ(m_pWizard->getFinishText(), "&Produce");
    EXPECT_EQ(m_pWizard->getNextText(), "&Next >");
    ASSERT_NE(m_pWizard->getHelpButton(), nullptr);
    EXPECT_EQ(m_pWizard->getPageBorder(), -5);
    EXPECT_DOUBLE_EQ(m_pWizard->getDuration(), 93.5);
}

TEST_F(EncodeWizardTest, PagesAreLabelledFromTheTextMap) {
    m_pWizard->loadTexts();
    auto* page = new wxPanel(m_pWizard);
    // XRCID() gives the same id for the same name, so labels made in code can be found like those
    // of a loaded resource. The "?" differs from each expected text, which proves that labelPage()
    // wrote both.
    auto* first = new wxStaticText(page, XRCID("FirstTextLabel"), "?");
    auto* second = new wxStaticText(page, XRCID("SecondTextLabel"), "?");
    m_pWizard->labelPage(page, "targetfile");
    EXPECT_EQ(first->GetLabel(), "Select file");
    EXPECT_EQ(second->GetLabel(), "Please choose the destination filename for this slideshow.");
    // A name the map lacks reads as empty.
    m_pWizard->labelPage(page, "nosuchpage");
    // Both labels still held the "targetfile" texts, so an unknown name clears them instead of
    // leaving them alone.
    EXPECT_EQ(first->GetLabel(), "");
    EXPECT_EQ(second->GetLabel(), "");
}

TEST_F(EncodeWizardTest, ProposalIsTheLastFolderTheNameAndTheFormatExtension) {
    // DirName() takes the whole path as a folder; the plain wxFileName constructor would read its
    // last part as a file name.
    services->setLastEncodedFileSaveDir(wxFileName::DirName(wxString::FromUTF8(m_output.path().c_str())));
    const struct {
        const char* extension;
        std::string expected;
    } cases[] = {{"mpg", m_output / "My slideshow.mpg"}, {"avi", m_output / "My slideshow.avi"}};
    for (const auto& c : cases) {
        m_pWizard->setSelectedExtension(c.extension);
        EXPECT_EQ(m_pWizard->getDefaultFileName().ToStdString(), c.expected);
    }

    vltest::CTempFolder german;
    vltest::writePack(german / "Extra-de.brlLang", u"de", u"Extra",
                      {{u"med.CSlideshowEncodeWizard.defaultfilename", u"Meine Diaschau"}});
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    locale->setLocalePacks(wxString::FromUTF8(german.path().c_str()), "Extra-", "Extra");
    // The pack made for "de" serves "de-de". In SetUp() the same call returns false for "fr-fr".
    ASSERT_TRUE(locale->setLanguage("de-de", true));
    m_pWizard->setSelectedExtension("wmv");
    // The wizard was built before the language changed, so the German name shows that the proposal
    // is looked up at the call, not at construction.
    EXPECT_EQ(m_pWizard->getDefaultFileName().ToStdString(), m_output / "Meine Diaschau.wmv");
    // The other texts fall back to their defaults.
    EXPECT_EQ(m_pWizard->getTexts().at("targetformat"), "Target format");
}

}  // namespace
