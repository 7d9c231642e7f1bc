// The services object's settings, judged on the registry file.
#include <gtest/gtest.h>

#include <string>

#include <wx/utils.h>

#include "base/win32/RegistryValueStore.h"
#include "editor/shell/tests/ServicesFixture.h"

using med::CRivazAdozezApp;

namespace {

using SettingsTest = vltest::CServicesTest;

// Opens the key that loadSettings and saveSettings work on, so a test can plant values before the
// services read them. A test that calls this and writes a value no longer counts as a first run.
peru::P<peru::IValueStore> userKey() {
    return peru::makeObject<peru::win32::CRegistryValueStore>(
        peru::win32::ERegistryRoot::CurrentUser, peru::String("Software\\Brindell\\Brindell Vistalume"),
        peru::IValueStore::kAccessRead | peru::IValueStore::kAccessWrite);
}

// Writes the installation's registry, kept in the program folder apart from the user's, with the
// default language as its one value. The language goes into the XML unescaped, so it must not
// contain markup characters.
void writeMachineLanguage(const std::string& programFolder, const char* language) {
    vltest::writeFile(programFolder + "/registry.xml",
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<registry version=\"1\">"
                                  "<key name=\"Software\"><key name=\"Brindell\"><key name=\"Brindell Vistalume\">"
                                  "<value name=\"defaultLangID\" type=\"string\">") +
                          language + "</value></key></key></key></registry>\n");
}

// Without a user key, loading gives the built-in defaults and leaves the language alone.
TEST_F(SettingsTest, FirstRunKeepsTheDefaults) {
    peru::P<CRivazAdozezApp> services = makeServices();
    const wxString systemLanguage = services->getLanguage();
    // This language must not show up: the final check still expects the system's, because the
    // installation's value is not used on a first run.
    writeMachineLanguage(program(), "xx-yy");
    // A value off the default shows that loading resets it: the 4.0 set here reads 30.0
    // afterwards.
    services->setGlobalPictureDuration(4.0);
    services->loadSettings(kKey);
    EXPECT_EQ(services->getGlobalPictureDuration(), 30.0);
    EXPECT_EQ(services->getGlobalElementDuration(), 15.0);
    EXPECT_EQ(services->getGlobalFadeInOutDuration(), 1.0);
    EXPECT_FALSE(services->isDisplaySafeZone());
    EXPECT_TRUE(services->isHardwareSupport());
    EXPECT_EQ(services->getAspectRatio(), 1);
    EXPECT_EQ(services->getLastQualitySliderPosition(), 50);
    EXPECT_EQ(services->getAutosaveInterval(), 5);
    EXPECT_EQ(services->getLastWindowSize(), wxSize(-1, -1));
    EXPECT_EQ(services->getLastWindowPosition(), wxPoint(-1, -1));
    EXPECT_EQ(services->getLanguage(), systemLanguage);
}

TEST_F(SettingsTest, SavingWritesEveryValueWithItsType) {
    peru::P<CRivazAdozezApp> services = makeServices();
    // Durations are stored as whole numbers and cut, not rounded: 1.9 is saved as 1, and 4.5 below
    // as 4.
    services->setGlobalFadeInOutDuration(1.9);
    services->setGlobalPictureDuration(4.5);
    // The angle brackets have to be escaped in the XML file and must come back unchanged.
    services->setLastDiscTitle("Holiday <2026>");
    services->setLastWindowSize(wxSize(1200, 800));
    services->saveSettings(kKey);

    const std::string key = "//key[@name='Brindell Vistalume']";
    EXPECT_EQ(xpath("count(" + key + "/value)"), "23");
    // The 15 numbers and 8 strings add up to the 23 values counted above, so no value has a third
    // type.
    EXPECT_EQ(xpath("count(" + key + "/value[@type='dword'])"), "15");
    EXPECT_EQ(xpath("count(" + key + "/value[@type='string'])"), "8");
    EXPECT_EQ(xpath("string(" + key + "/value[@name='med.globalfadeinoutduration'])"), "1");
    EXPECT_EQ(xpath("string(" + key + "/value[@name='med.globalpictureduration'])"), "4");
    EXPECT_EQ(xpath("string(" + key + "/value[@name='med.lastdisctitle'])"), "Holiday <2026>");
    EXPECT_EQ(xpath("string(" + key + "/value[@name='med.lastwindowsize.x'])"), "1200");
    // The unset position is -1, stored as an unsigned 32-bit number: 2^32 - 1 = 4294967295.
    // Reading it back further down gives -1 again.
    EXPECT_EQ(xpath("string(" + key + "/value[@name='med.lastwindowposition.y'])"), "4294967295");
    EXPECT_EQ(xpath("string(" + key + "/value[@name='med.lastloadprojectpath'])"),
              std::string(wxGetHomeDir().utf8_str()) + "/");

    // And back.
    peru::P<CRivazAdozezApp> next = peru::makeObject<CRivazAdozezApp>(wxString::FromUTF8(program().c_str()));
    // A second object does the reading, so the values can come from the store alone and not from
    // the first object's memory.
    next->loadSettings(kKey);
    EXPECT_EQ(next->getGlobalFadeInOutDuration(), 1.0);
    EXPECT_EQ(next->getGlobalPictureDuration(), 4.0);
    EXPECT_EQ(next->getLastDiscTitle(), "Holiday <2026>");
    EXPECT_EQ(next->getLastWindowSize(), wxSize(1200, 800));
    EXPECT_EQ(next->getLastWindowPosition(), wxPoint(-1, -1));
    EXPECT_EQ(next->getLastPath("loadProject"), wxFileName::DirName(wxGetHomeDir()));
}

// The two settings treat bad numbers differently: quality moves to the nearest end of 0 to 100,
// while a bad aspect ratio becomes 2.
TEST_F(SettingsTest, NumbersAreKeptInRange) {
    struct SCase {
        int aspect, quality;
        int expectedAspect, expectedQuality;
    };
    // An aspect of 0 becomes 2, not the nearer 1, so this is a replacement and no clamping. For
    // quality, 250 gives 100 and -7 gives 0.
    for (const SCase& c : {SCase{1, 50, 1, 50}, SCase{3, 250, 2, 100}, SCase{0, -7, 2, 0}, SCase{2, 100, 2, 100}}) {
        // Each pass overwrites the same two values and then loads them into newly made services,
        // so no pass sees the numbers of the one before.
        peru::P<peru::IValueStore> key = userKey();
        key->setInt("med.aspectratio", c.aspect);
        key->setInt("med.lastqualitysliderposition", c.quality);
        peru::P<CRivazAdozezApp> services = makeServices();
        services->loadSettings(kKey);
        EXPECT_EQ(services->getAspectRatio(), c.expectedAspect) << c.aspect;
        EXPECT_EQ(services->getLastQualitySliderPosition(), c.expectedQuality) << c.quality;
    }
}

// Reading is strict about types, and a bad value costs only its own setting or pair, not the rest
// of the load.
TEST_F(SettingsTest, HalfPairsAndWrongTypesKeepTheDefaults) {
    peru::P<peru::IValueStore> key = userKey();
    // The height is missing, so the stored 900 is dropped too and the size stays (-1, -1).
    key->setInt("med.lastwindowsize.x", 900);
    key->setInt("med.lastwindowposition.x", 10);
    // Here both halves exist, but one is a string. The valid x of 10 is not used on its own.
    key->setString("med.lastwindowposition.y", "20");
    // Text is not converted to a number, even when it would parse: the interval stays 5, not 9.
    key->setString("med.autosaveinterval", "9");
    key->setString("med.globalelementduration", "7");
    key->setInt("med.lastdisctitle", 3);
    // A well-formed value among the bad ones, still read as 12 to show that loading carries on.
    key->setInt("med.globalpictureduration", 12);
    peru::P<CRivazAdozezApp> services = makeServices();
    services->loadSettings(kKey);
    EXPECT_EQ(services->getLastWindowSize(), wxSize(-1, -1));
    EXPECT_EQ(services->getLastWindowPosition(), wxPoint(-1, -1));
    EXPECT_EQ(services->getAutosaveInterval(), 5);
    EXPECT_EQ(services->getGlobalElementDuration(), 15.0);
    EXPECT_EQ(services->getLastDiscTitle(), "");
    EXPECT_EQ(services->getGlobalPictureDuration(), 12.0);
}

TEST_F(SettingsTest, FoldersReadAsAbsolutePathsOrHome) {
    vltest::CTempFolder music;
    peru::P<peru::IValueStore> key = userKey();
    // This path ends in a slash and the one for encoded files below does not; both must give the
    // same folder.
    key->setString("med.lastloadmusicpath", peru::String::fromUTF8(music.path() + "/"));
    key->setString("med.lastaddfilepath", "relative/folder/");
    key->setString("med.lastloadprojectpath", "");
    key->setString("med.lastencodedfilesavedir", peru::String::fromUTF8(music.path()));
    peru::P<CRivazAdozezApp> services = makeServices();
    services->loadSettings(kKey);
    const wxFileName home = wxFileName::DirName(wxGetHomeDir());
    const wxFileName folder = wxFileName::DirName(wxString::FromUTF8(music.path().c_str()));
    EXPECT_EQ(services->getLastPath("openMusic"), folder);
    // A rejected stored path gives home, not the pictures folder that this category starts with
    // before any settings are loaded.
    EXPECT_EQ(services->getLastPath("addFile"), home);
    EXPECT_EQ(services->getLastPath("loadProject"), home);
    EXPECT_EQ(services->getLastEncodedFileSaveDir(), folder);
}

TEST_F(SettingsTest, LanguageFromTheUserKeyElseFromTheInstallation) {
    writeMachineLanguage(program(), "de-de");
    peru::P<peru::IValueStore> key = userKey();
    // Any value will do: it makes the user key exist, without which loading would count as a first
    // run and ignore the installation's language.
    key->setInt("med.globalpictureduration", 8);
    peru::P<CRivazAdozezApp> services = makeServices();
    services->loadSettings(kKey);
    EXPECT_EQ(services->getLanguage(), "de-de");
    EXPECT_EQ(services->getGlobalPictureDuration(), 8.0);

    // The installation still says de-de, so the second load shows that the user's own value takes
    // precedence.
    key->setString("med.language", "fr-fr");
    services->loadSettings(kKey);
    EXPECT_EQ(services->getLanguage(), "fr-fr");
}

TEST_F(SettingsTest, PlayerSettingsFollowTheEditors) {
    std::vector<std::string> calls;
    // Both hooks append to one list, so the order of reads and writes can be checked as well as
    // their number.
    CRivazAdozezApp::hooks().readPlayerSettings = [&](const wxString& path) { calls.push_back("read " + path.ToStdString()); };
    CRivazAdozezApp::hooks().writePlayerSettings = [&](const wxString& path) { calls.push_back("write " + path.ToStdString()); };
    peru::P<CRivazAdozezApp> services = makeServices();
    services->loadSettings(kKey);  // no key yet: the player is not asked
    // Saving creates the user key, and from here on a load also reaches the player.
    services->saveSettings(kKey);
    services->loadSettings(kKey);
    // Two entries for three calls: a read made by the first load would stand at the front of this
    // list. The hooks receive the key path unchanged.
    EXPECT_EQ(calls, (std::vector<std::string>{std::string("write ") + kKey, std::string("read ") + kKey}));
}

}  // namespace
