// The services object over a program folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "appbase/dialog/SkinManager.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/Error.h"
#include "editor/shell/tests/ServicesFixture.h"
#include "platform/inet/brl_inet2.h"

using med::CRivazAdozezApp;

namespace {

// The application's localizer comes before anything asks for a text.
const bool g_localizer = wxutil::installStringLocalizer();
// Registration runs during static initialisation, so the environment is known before the first
// test starts. GoogleTest takes ownership of the object and deletes it, so nothing here may free
// the pointer.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using ServicesTest = vltest::CServicesTest;

// The name ends in the real user id: for user 1000 and a base of /tmp/x it is /tmp/x/brl_tmp-1000.
// It must stay equal to the path the services build, because the tests below compare whole paths
// with it.
std::string tempFolderOf(const std::string& tmp) { return tmp + "/brl_tmp-" + std::to_string(::getuid()); }

// Each case builds a data tree with one folder left out and expects construction to throw code 8
// naming that folder.
TEST_F(ServicesTest, MissingFoldersEndTheConstruction) {
    {
        vltest::CTempFolder root;
        makeDataFolders(root.path(), "skins/default");
        try {
            CRivazAdozezApp services(wxString::FromUTF8(root.path().c_str()));
            // FAIL leaves the test at once, which is fine here because this block holds a single
            // case.
            FAIL() << "no error";
        } catch (const med::IError& e) {
            EXPECT_EQ(e.getCode(), 8);
            // The whole message is compared, including the slash that ends the folder name inside
            // the quotes.
            EXPECT_EQ(std::string(e.getString()), "directory \"" + root.path() + "/skins/default/\" does not exist");
        }
    }
    // A fresh root on each pass keeps the omissions apart, so exactly one of the listed folders is
    // absent at a time.
    for (const char* folder : {"animations", "profile", "filter", "lang", "themes", "skins/graphics"}) {
        vltest::CTempFolder root;
        makeDataFolders(root.path(), folder);
        try {
            CRivazAdozezApp services(wxString::FromUTF8(root.path().c_str()));
            // ADD_FAILURE records the failure and lets the loop go on to the remaining folders,
            // where FAIL would end the test.
            ADD_FAILURE() << folder << ": no error";
        } catch (const med::IError& e) {
            EXPECT_EQ(e.getCode(), 8) << folder;
            // Comparing from the folder name to the end of the sentence leaves the temporary root
            // out of the check. For "lang" the text sought is lang/" does not exist.
            EXPECT_NE(std::string(e.getString()).find(std::string(folder) + "/\" does not exist"), std::string::npos)
                << e.getString();
        }
    }
}

// The services are not asked for anything here: what counts is that creating them sets the folder
// of the process-wide dialog skin manager.
TEST_F(ServicesTest, SharedDialogsTakeTheirPicturesFromTheCommonSkin) {
    peru::P<CRivazAdozezApp> services = makeServices();
    EXPECT_EQ(common::dialog::wx::CSkinManager::getInstance()->getFolder().GetFullPath(),
              wxString::FromUTF8((program() + "/skins/common/").c_str()));
}

TEST_F(ServicesTest, FoldersBesideTheProgramOrInItsSharedData) {
    // "themes/dvd" and "skins/common" are not required.
    peru::P<CRivazAdozezApp> services = makeServices();
    // With the data beside the program, both paths resolve directly under the program folder.
    EXPECT_EQ(services->getSkinDir().GetFullPath(), wxString::FromUTF8((program() + "/skins/default/").c_str()));
    EXPECT_EQ(services->getDvdThemesDir().GetFullPath(), wxString::FromUTF8((program() + "/themes/dvd/").c_str()));

    // An installed layout: bin/ with share/vistalume/ beside it.
    vltest::CTempFolder prefix;
    // bin stays empty at first, so the data can be found solely by going from bin to its sibling
    // share/vistalume.
    std::filesystem::create_directories(prefix / "bin");
    makeDataFolders(prefix / "share/vistalume");
    CRivazAdozezApp installed(wxString::FromUTF8((prefix / "bin").c_str()));
    // The program folder is still bin, although the data folders are taken from share/vistalume.
    EXPECT_EQ(installed.getProgramDir().GetFullPath(), wxString::FromUTF8((prefix / "bin/").c_str()));
    EXPECT_EQ(installed.getSkinDir().GetFullPath(),
              wxString::FromUTF8((prefix / "share/vistalume/skins/default/").c_str()));

    // Folders beside an installed program too: the prefix's data wins.
    makeDataFolders(prefix / "bin");
    // Both places now hold a complete tree, so the result depends on the search order alone.
    // Looking beside the program first would give bin/skins/default/ here.
    CRivazAdozezApp both(wxString::FromUTF8((prefix / "bin").c_str()));
    EXPECT_EQ(both.getSkinDir().GetFullPath(), wxString::FromUTF8((prefix / "share/vistalume/skins/default/").c_str()));
    EXPECT_EQ(both.getLanguageDir().GetFullPath(), wxString::FromUTF8((prefix / "share/vistalume/lang/").c_str()));
    EXPECT_EQ(both.getProfileDir().GetFullPath(), wxString::FromUTF8((prefix / "share/vistalume/profile/").c_str()));
}

// Autosave, crash log and unique folders all live in one per-user folder, which must be closed to
// other users.
TEST_F(ServicesTest, TemporaryFolderIsPrivate) {
    peru::P<CRivazAdozezApp> services = makeServices();
    const std::string temp = tempFolderOf(m_tmp.path());
    struct stat st {};
    // lstat does not follow links, so a symbolic link in this place would fail the directory check
    // below instead of passing as its target.
    ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions: 0700 gives access to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(services->getAutosaveFile().GetFullPath(), wxString::FromUTF8((temp + "/autosave.tmp").c_str()));
    EXPECT_EQ(services->getCrashLogFile().GetFullPath(), wxString::FromUTF8((temp + "/crashlog.log").c_str()));

    // The call creates the folder as well as naming it, as the next check shows.
    const wxFileName unique = services->getUniqueTempPath();
    EXPECT_TRUE(unique.DirExists());
    // Comparing the path with the temporary folder plus the last directory name proves that the
    // new folder lies exactly one level below it.
    EXPECT_EQ(unique.GetPath(wxPATH_GET_VOLUME), wxString::FromUTF8(temp.c_str()) + "/" + unique.GetDirs().Last());
    EXPECT_NE(services->getUniqueTempPath().GetFullPath(), unique.GetFullPath());
}

// A folder that already exists under the expected name is accepted only if it is private;
// otherwise construction ends with code 8.
TEST_F(ServicesTest, TemporaryFolderOpenToOthersIsRefused) {
    makeDataFolders(program());
    const std::string temp = tempFolderOf(m_tmp.path());
    // The lambda reports through ADD_FAILURE and labels each check with the case, so both cases
    // run even if the first one goes wrong.
    auto expectRefused = [&](const char* what) {
        try {
            CRivazAdozezApp services(wxString::FromUTF8(program().c_str()));
            ADD_FAILURE() << what << ": accepted";
        } catch (const med::IError& e) {
            EXPECT_EQ(e.getCode(), 8) << what;
            EXPECT_EQ(std::string(e.getString()), "directory \"" + temp + "/\" is not private") << what;
        }
    };
    ASSERT_EQ(::mkdir(temp.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, for example 0777 to 0755 under umask 022. chmod is
    // not, so this call sets the mode the case needs.
    ASSERT_EQ(::chmod(temp.c_str(), 0777), 0);
    expectRefused("mode 0777");
    // The name must be free again before the link can be made. rmdir also fails on a folder with
    // content, so this shows that the refused construction left nothing inside.
    ASSERT_EQ(::rmdir(temp.c_str()), 0);
    // A link to a folder of ours is not ours either.
    vltest::CTempFolder elsewhere;
    // The target is owned by this user and has mode 0700, so the link itself is the one reason
    // left for a refusal.
    ASSERT_EQ(::chmod(elsewhere.path().c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), temp.c_str()), 0);
    expectRefused("symbolic link");
}

TEST_F(ServicesTest, LastFoldersByCategory) {
    peru::P<CRivazAdozezApp> services = makeServices();
    const wxFileName home = wxFileName::DirName(wxGetHomeDir());
    // A known category with nothing stored falls back to a default: home for projects, the music
    // and pictures folders for the other two below.
    EXPECT_EQ(services->getLastPath("loadProject"), home);
    // Category names are case-sensitive. This spelling is unknown, and an unknown category answers
    // home.
    EXPECT_EQ(services->getLastPath("loadproject"), home);
    EXPECT_EQ(services->getLastPath("openMusic"), CRivazAdozezApp::getMyMusicDir());
    EXPECT_EQ(services->getLastPath("addFile"), CRivazAdozezApp::getMyPicturesDir());

    const wxFileName folder = wxFileName::DirName(wxString::FromUTF8(m_tmp.path().c_str()));
    // Neither name is a known category, so both calls must change nothing. The two checks that
    // follow would see the new folder if names were matched loosely.
    services->setLastPath("music", folder);
    services->setLastPath("loadproject", folder);
    EXPECT_EQ(services->getLastPath("openMusic"), CRivazAdozezApp::getMyMusicDir());
    EXPECT_EQ(services->getLastPath("loadProject"), home);
    services->setLastPath("openMusic", folder);
    EXPECT_EQ(services->getLastPath("openMusic"), folder);
    // "music" was set above and still answers home, so setting an unknown name does not create a
    // category.
    EXPECT_EQ(services->getLastPath("music"), home);
}

TEST_F(ServicesTest, PackGroupsAndTheSystemLanguage) {
    peru::P<CRivazAdozezApp> services = makeServices();
    const std::vector<wxString> expected = {"RivazAdozez", "VavevArivaz", "DadirEzudiv", "DozevEvaruredir",
                                            "graphics",    "peru",        "wxwidgets",   "common"};
    // Vector equality also compares positions, so the order of the groups is part of the
    // expectation.
    EXPECT_EQ(wxutil::CLocaleManager::getInstance()->getPackGroupNames(), expected);
    // The tag is narrowed one code unit at a time, which loses nothing because language tags are
    // plain ASCII.
    const std::u16string system = wxutil::CLocaleManager::getSystemLanguageTag().getText();
    EXPECT_EQ(services->getLanguage(), wxString(std::string(system.begin(), system.end())));
}

TEST_F(ServicesTest, LaterServicesStayNullUntilTheirHooksExist) {
    peru::P<CRivazAdozezApp> services = makeServices();
    EXPECT_FALSE(services->getReelforgeHandler());
    EXPECT_FALSE(services->getKilnHandler());
    EXPECT_FALSE(services->getPluginManager());
    EXPECT_FALSE(services->getThemeManager());
    EXPECT_FALSE(services->getVideoManager());
    EXPECT_FALSE(services->getEncodingProfiles());
    EXPECT_FALSE(services->getInetManager());
    EXPECT_FALSE(services->getLogManager());
    // The random number generator needs no hook and exists from the start.
    EXPECT_TRUE(services->getRandomNumberGenerator());

    std::vector<wxString> seen;
    // The hooks are static and shared by all services objects, so they are set before the second
    // object is constructed.
    CRivazAdozezApp::hooks().makeVideoManager = [] { return peru::makeObject<peru::CObject>(); };
    // This hook and the next write to the same vector, so it records their order too: graphics
    // folder first, dialog skin second. Both capture a local by reference and must not be called
    // once the test has ended.
    CRivazAdozezApp::hooks().setGraphicsArtDirectory = [&](const wxString& folder) { seen.push_back(folder); };
    CRivazAdozezApp::hooks().setDialogSkinFolder = [&](const wxString& folder) { seen.push_back(folder); };
    peru::P<CRivazAdozezApp> hooked = peru::makeObject<CRivazAdozezApp>(wxString::FromUTF8(program().c_str()));
    EXPECT_TRUE(hooked->getVideoManager());
    const wxString root = wxString::FromUTF8(program().c_str());
    EXPECT_EQ(seen, (std::vector<wxString>{root + "/skins/graphics/", root + "/skins/common/"}));
}

// Answers every modal dialog at once and keeps the message boxes' texts.
class CDialogAnswers : public wxModalDialogHook {
public:
    // From registration to destruction the object intercepts modal dialogs in the whole program,
    // so its scope decides which dialogs are answered.
    CDialogAnswers() { Register(); }
    ~CDialogAnswers() override { Unregister(); }
    std::vector<wxString> messages;

protected:
    // A return value other than wxID_NONE makes wxWidgets skip showing the dialog and use that
    // value as the result of ShowModal, so no test waits for a user.
    int Enter(wxDialog* dialog) override {
        // Dialogs that are not message boxes are answered as well, but leave no text behind.
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) messages.push_back(box->GetMessage());
        return wxID_OK;
    }
    // The base class declares this pure virtual, so it needs a body even though there is nothing
    // to undo.
    void Exit(wxDialog*) override {}
};

TEST_F(ServicesTest, StartWithoutTheResourceFileTellsTheUser) {
    peru::P<CRivazAdozezApp> services = makeServices();
    std::vector<std::string> steps;
    CRivazAdozezApp::hooks().loadThemes = [&] { steps.push_back("themes"); };
    CRivazAdozezApp::hooks().initPlayerSkin = [&] { steps.push_back("player skin"); };
    {
        // The inner scope unregisters this hook before the second one further down is created.
        CDialogAnswers answers;
        EXPECT_FALSE(services->onInit());
        EXPECT_EQ(answers.messages, std::vector<wxString>{"Error loading XRC file"});
    }
    // Both hooks ran although the start failed, so the missing resource file does not keep them
    // from being called.
    EXPECT_EQ(steps, (std::vector<std::string>{"themes", "player skin"}));

    // An empty but well-formed resource document is enough for the start to succeed, since the
    // test needs no dialog from it.
    vltest::writeFile(program() + "/skins/default/med.xrc",
                      "<?xml version=\"1.0\"?>\n<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\"/>\n");
    CDialogAnswers answers;
    EXPECT_TRUE(services->onInit());
    EXPECT_TRUE(answers.messages.empty());
}

TEST_F(ServicesTest, HelpFallsBackToTheEnglishBook) {
    peru::P<CRivazAdozezApp> services = makeServices();
    const wxString lang = wxString::FromUTF8((program() + "/lang/").c_str());
    std::vector<std::pair<wxString, wxString>> shown;
    CRivazAdozezApp::hooks().displayHelp = [&](const wxString& book, const wxString& page) {
        shown.emplace_back(book, page);
    };
    // No German book exists yet. The language itself is still taken over, and just the help file
    // falls back to English.
    services->setLanguage("de-de");
    EXPECT_EQ(services->getLanguage(), "de-de");
    EXPECT_EQ(services->getHelpFile(), lang + "RivazAdozez-en-us.htb");
    services->showHelpTopic("med-CSettingsDialog");
    // An ASSERT, because the next lines index the first element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, lang + "RivazAdozez-en-us.htb");
    // The topic becomes a page name by turning the hyphen into an underscore and adding .htm.
    EXPECT_EQ(shown[0].second, "med_CSettingsDialog.htm");

    // The file can be empty because its presence alone selects the book.
    vltest::writeFile(program() + "/lang/RivazAdozez-de-de.htb", "");
    services->setLanguage("de-de");
    EXPECT_EQ(services->getHelpFile(), lang + "RivazAdozez-de-de.htb");
}

TEST_F(ServicesTest, EncodingProfilesComeFromTheFirstVisibleFile) {
    peru::P<CRivazAdozezApp> services = makeServices();
    std::vector<wxString> read;
    CRivazAdozezApp::hooks().loadMediaFormats = [&](const wxString& path) {
        read.push_back(path);
        return peru::makeObject<peru::CObject>();
    };
    // With no profile file to read, the loader hook is not called and the profiles stay null.
    services->loadEncodingProfiles();
    EXPECT_TRUE(read.empty());
    EXPECT_FALSE(services->getEncodingProfiles());

    // The files are written out of order, and the hidden name sorts before the letters. Taking the
    // first file created would give b.xml, and plain sorting would give .hidden.xml.
    for (const char* name : {".hidden.xml", "b.xml", "a.xml", "c.xml"}) vltest::writeFile(program() + "/profile/" + name, "<x/>");
    services->loadEncodingProfiles();
    EXPECT_EQ(read, std::vector<wxString>{wxString::FromUTF8((program() + "/profile/a.xml").c_str())});
    EXPECT_TRUE(services->getEncodingProfiles());
}

TEST_F(ServicesTest, InternetServicesGetTheProductsIdentity) {
    vltest::CTempFolder logs;
    // The variable has to be set before the manager starts, since the journal is read from this
    // path afterwards.
    m_env.set("VISTALUME_INET_JOURNAL", (logs / "journal.txt").c_str());
    peru::P<CRivazAdozezApp> services = makeServices();
    // A fixed language makes the journal independent of the machine's own, and it must be set
    // before the manager is started.
    services->setLanguage("en-us");
    services->startInetManager(nullptr);
    ASSERT_TRUE(services->getInetManager());
    const std::string journal = vltest::readFile(logs / "journal.txt");
    // The explicit std::string items give the braced list a single element type, which the range
    // loop needs to deduce it.
    for (const std::string& line :
         {"SetBaseFolder(" + program() + ")", std::string("SetProductName(Brindell Vistalume)"),
          std::string("SetProductID(0001)"), std::string("SetProductVersion(1.0.0.14 (0001))"),
          std::string("SetProductEdition()"), std::string("SetProductLang(en-us)"),
          std::string("SetUserRegistryKey(HKCU, Software\\Brindell\\Brindell Vistalume\\brl_inet)")}) {
        // The added line break makes the match run to the end of a journal line. The order of the
        // calls is not checked.
        EXPECT_NE(journal.find(line + "\n"), std::string::npos) << line;
    }
}

}  // namespace
