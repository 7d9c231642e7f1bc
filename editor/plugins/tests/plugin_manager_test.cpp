// The plug-in catalogue over animations and filter folders of the test's
// own: the fixed jobs, the listed plug-ins, the folders' errors, a broken
// parameter, and transitions found by their name or text id.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/xml/xml.h>

#include "TimelineTestSupport.h"
#include "appbase/wxutil/Conversion.h"
#include "editor/plugins/PluginManager.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"

using med::CPluginItem;
using med::CPluginManager;

namespace {

// Fills an animations and a filter folder under a temporary root with generated descriptions and
// checks which of them a plug-in catalogue lists, which it keeps in fixed slots, and which it
// finds by name. Making the catalogue reads nothing: hasNeededPlugins scans the folders on each
// call, transitions before filters, and has to run before list, slots or lookup are asked. Bad
// folders and parameters leave that call as CError, with what was read so far kept. The last tests
// cover the creation hook and the plug-in folders that come with the program.
std::string transition(int specialUse, const std::string& textId, const std::string& source = "anim.m3danim",
                       const std::string& params = "<params hide='false'/>") {
    return "<transitionfile><name specialuse='" + std::to_string(specialUse) + "' textid='" + textId + "' text='" +
           textId + "'/><sequence src='" + source + "'/>" + params + "</transitionfile>";
}

// Like the transition builder, with the filter's root and source element. The text id doubles as
// the text, so a name and an id can be compared alike when no pack translates them. The source
// files named here are not created: a description counts without them, as the scan does not look
// for the file.
std::string filter(int specialUse, const std::string& textId, const std::string& source = "f.filter",
                   const std::string& params = "<params hide='false'/>") {
    return "<filterfile><name specialuse='" + std::to_string(specialUse) + "' textid='" + textId + "' text='" +
           textId + "'/><filter src='" + source + "'/>" + params + "</filterfile>";
}

// Sets the thread's file-system user, so that a folder without read
// permission stays closed to a test run as root.
class CFileSystemUser {
public:
    // setfsuid returns the previous user id whether or not the change was allowed, so the value
    // kept here is the right one to restore in both cases.
    explicit CFileSystemUser(uid_t user) : m_previous(static_cast<uid_t>(::syscall(SYS_setfsuid, user))) {}
    // Gives the thread its old file access back when the object goes out of scope, also when a
    // failed assertion leaves the test early.
    ~CFileSystemUser() { ::syscall(SYS_setfsuid, m_previous); }

private:
    uid_t m_previous;
};

class PluginManagerTest : public ::testing::Test {
protected:
    // Both folders have to exist even when a test puts nothing into one of them, since a missing
    // folder makes the scan throw.
    void SetUp() override {
        std::filesystem::create_directories(m_root / "animations");
        std::filesystem::create_directories(m_root / "filter");
    }

    // The name may contain folders, such as sub/deeper/transition_x.xml, so the parents are made
    // first. Writing a name again replaces its description.
    void addTransition(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(m_root / ("animations/" + name)).parent_path());
        vltest::writeFile(m_root / ("animations/" + name), content);
    }
    // Makes no folders, so the name has to be a plain file name.
    void addFilter(const std::string& name, const std::string& content) {
        vltest::writeFile(m_root / ("filter/" + name), content);
    }
    // Writes one description for each of the seven slots: jobs 1 to 3 as transitions, 100 to 103
    // as filters. With these in place, a test that expects hasNeededPlugins to be true has to add
    // a plug-in that gets listed.
    void addFixedJobs() {
        for (int use : {1, 2, 3})
            addTransition("transition_fixed" + std::to_string(use) + ".xml", transition(use, "fixed" + std::to_string(use)));
        for (int use : {100, 101, 102, 103})
            addFilter("filter_fixed" + std::to_string(use) + ".xml", filter(use, "fixed" + std::to_string(use)));
    }

    // Each call makes a separate catalogue with empty slots and an empty list. Tests call it again
    // when results of an earlier scan must not show through.
    peru::P<CPluginManager> manager() {
        return peru::makeObject<CPluginManager>(wxString::FromUTF8(m_root / "animations"),
                                                wxString::FromUTF8(m_root / "filter"));
    }

    // Returns text ids in catalogue order, so one comparison checks content, order and duplicates.
    // Ids are used because display names depend on the language.
    static std::vector<std::string> listed(const CPluginManager& catalogue) {
        std::vector<std::string> ids;
        for (int i = 0; i < catalogue.getAnimationCount(); ++i)
            ids.push_back(catalogue.getAnimation(static_cast<unsigned>(i))->getTextId().utf8_string());
        return ids;
    }

    // Turns an empty slot into readable text, so a failed comparison names the problem instead of
    // stopping on a null pointer.
    static std::string idOf(const peru::P<CPluginItem>& item) {
        return item ? item->getTextId().utf8_string() : "(none)";
    }

    vltest::CTempFolder m_root;
    timeline_test::CLogCapture m_log;
};

TEST_F(PluginManagerTest, OnlyTheFixedJobsFillEverySlotButListNothing) {
    addFixedJobs();
    peru::P<CPluginManager> catalogue = manager();
    // Seven good descriptions are not enough: slot items are left out of the list, and the list
    // needs at least one entry.
    EXPECT_FALSE(catalogue->hasNeededPlugins());
    EXPECT_EQ(catalogue->getAnimationCount(), 0);
    EXPECT_EQ(idOf(catalogue->getSpecialUse1()), "fixed1");
    EXPECT_EQ(idOf(catalogue->getSpecialUse2()), "fixed2");
    EXPECT_EQ(idOf(catalogue->getSpecialUse3()), "fixed3");
    EXPECT_EQ(idOf(catalogue->getSpecialUse100()), "fixed100");
    EXPECT_EQ(idOf(catalogue->getSpecialUse101()), "fixed101");
    EXPECT_EQ(idOf(catalogue->getSpecialUse102()), "fixed102");
    EXPECT_EQ(idOf(catalogue->getSpecialUse103()), "fixed103");

    // Written after the first scan. The next call has to find it, which shows that
    // hasNeededPlugins reads the folders again and does not remember its answer.
    addTransition("transition_fade.xml", transition(0, "fade"));
    EXPECT_TRUE(catalogue->hasNeededPlugins());
    EXPECT_EQ(listed(*catalogue), std::vector<std::string>{"fade"});
}

TEST_F(PluginManagerTest, OfTwoDescriptionsWithOneFixedJobThePathSortingLaterIsHeld) {
    addFixedJobs();
    // Written before its rival so that order of creation cannot explain the result. By character
    // code '_' comes before 'z', so transition_z_.xml is read first and transition_zz.xml takes
    // the slot over.
    addTransition("transition_zz.xml", transition(2, "later"));
    addTransition("transition_z_.xml", transition(2, "earlier"));
    addTransition("transition_fade.xml", transition(0, "fade"));
    peru::P<CPluginManager> catalogue = manager();
    EXPECT_TRUE(catalogue->hasNeededPlugins());
    EXPECT_EQ(idOf(catalogue->getSpecialUse2()), "later");
    // The two descriptions that lost the slot, fixed2 and earlier, do not move into the list.
    EXPECT_EQ(listed(*catalogue), std::vector<std::string>{"fade"});
}

// A job number counts within its own folder: 1 to 3 for transitions, 100 to 103 for filters. A
// filter with job 1 or a transition with job 100 is an ordinary entry and leaves the slot of that
// number alone.
TEST_F(PluginManagerTest, AFixedJobOfTheOtherFolderIsListed) {
    addFixedJobs();
    addFilter("filter_plain.xml", filter(0, "plain filter"));
    addFilter("filter_random.xml", filter(1, "filter one"));
    addFilter("filter_still.xml", filter(2, "filter two"));
    addTransition("transition_fadefilter.xml", transition(100, "transition hundred"));
    peru::P<CPluginManager> catalogue = manager();
    ASSERT_TRUE(catalogue->hasNeededPlugins());
    // Transitions first, then filters, each folder in path order.
    EXPECT_EQ(listed(*catalogue),
              (std::vector<std::string>{"transition hundred", "plain filter", "filter one", "filter two"}));
    EXPECT_EQ(catalogue->getAnimationCount(), 4);
    EXPECT_EQ(idOf(catalogue->getSpecialUse100()), "fixed100");
    EXPECT_EQ(idOf(catalogue->getSpecialUse1()), "fixed1");
    EXPECT_EQ(idOf(catalogue->getSpecialUse2()), "fixed2");
}

// Same mismatch with no proper filter present: the transition is listed but does not stand in for
// the filter, so the slot stays null.
TEST_F(PluginManagerTest, ATransitionWithTheFadeFiltersJobLeavesItsSlotEmpty) {
    addTransition("transition_fadefilter.xml", transition(100, "transition hundred"));
    peru::P<CPluginManager> catalogue = manager();
    EXPECT_FALSE(catalogue->hasNeededPlugins());
    EXPECT_EQ(listed(*catalogue), std::vector<std::string>{"transition hundred"});
    EXPECT_FALSE(catalogue->getSpecialUse100());
}

// The scan goes into subfolders, including those starting with a dot, and selects by how the file
// name begins. mytransition_z.xml holds a valid description and contains the right word, but not
// at the start, so it is left out.
TEST_F(PluginManagerTest, NestedAndHiddenFoldersAreScannedOtherNamesAreNot) {
    addTransition("sub/deeper/transition_x.xml", transition(0, "x"));
    addTransition(".hidden/transition_y.xml", transition(0, "y"));
    addTransition("fade.xml", transition(0, "not a transition's name"));
    addTransition("mytransition_z.xml", transition(0, "neither"));
    addFilter("sub.xml", filter(0, "not a filter's name"));
    addFilter("transition_f.xml", transition(0, "a transition among the filters"));
    peru::P<CPluginManager> catalogue = manager();
    EXPECT_FALSE(catalogue->hasNeededPlugins());
    // The whole path decides the order, not the file name: '.hidden' comes before 'sub', so y
    // precedes x.
    EXPECT_EQ(listed(*catalogue), (std::vector<std::string>{"y", "x"}));
}

TEST_F(PluginManagerTest, AHiddenFadeFilterFillsItsSlotButNeedsASource) {
    addFixedJobs();
    addTransition("transition_fade.xml", transition(0, "fade"));
    // Replaces the description written by addFixedJobs, so job 100 still has a single candidate.
    addFilter("filter_fixed100.xml", filter(100, "hidden fade", "fade.filter", "<params hide='true'/>"));
    peru::P<CPluginManager> catalogue = manager();
    // Hiding would make another plug-in unusable. The fade filter is the exception and still fills
    // its slot.
    EXPECT_TRUE(catalogue->hasNeededPlugins());
    EXPECT_EQ(idOf(catalogue->getSpecialUse100()), "hidden fade");

    addFilter("filter_fixed100.xml", filter(100, "fade without source", ""));
    // A new catalogue is needed because slots survive a rescan, and the old one already holds the
    // hidden fade.
    peru::P<CPluginManager> fresh = manager();
    // The slot is filled in both halves of the test but the answer differs, so hasNeededPlugins
    // looks at the item in it and not just at whether there is one.
    EXPECT_FALSE(fresh->hasNeededPlugins());
    EXPECT_EQ(idOf(fresh->getSpecialUse100()), "fade without source");
}

TEST_F(PluginManagerTest, NamesOutsideTheListAreEmpty) {
    addTransition("transition_a.xml", transition(0, "a"));
    addTransition("transition_b.xml", transition(0, "b"));
    peru::P<CPluginManager> catalogue = manager();
    // Asked before any scan, when the list is still empty and even index 0 lies outside it.
    EXPECT_EQ(catalogue->getAnimationName(0), "");
    // Called for the scan alone. Its answer would be false, since no fixed job was written.
    catalogue->hasNeededPlugins();
    ASSERT_EQ(catalogue->getAnimationCount(), 2);
    // With two entries the valid indices are 0 and 1. A negative index, the first one past the end
    // and a very large one all have to be answered without reading outside the list.
    EXPECT_EQ(catalogue->getAnimationName(-1), "");
    EXPECT_EQ(catalogue->getAnimationName(0), "a");
    EXPECT_EQ(catalogue->getAnimationName(1), "b");
    EXPECT_EQ(catalogue->getAnimationName(2), "");
    EXPECT_EQ(catalogue->getAnimationName(1 << 30), "");
}

// A rescan rebuilds the list but not the slots: entries do not double, and a slot keeps its item
// until another description with that job replaces it. The answer can therefore stay true although
// two files have gone.
TEST_F(PluginManagerTest, ASecondScanListsEachOnceAndKeepsSlotsWhoseFileHasGone) {
    addFixedJobs();
    addTransition("transition_fade.xml", transition(0, "fade"));
    addFilter("filter_plain.xml", filter(0, "plain"));
    peru::P<CPluginManager> catalogue = manager();
    ASSERT_TRUE(catalogue->hasNeededPlugins());
    std::filesystem::remove(m_root / "filter/filter_fixed101.xml");
    std::filesystem::remove(m_root / "animations/transition_fixed3.xml");
    EXPECT_TRUE(catalogue->hasNeededPlugins());
    EXPECT_EQ(listed(*catalogue), (std::vector<std::string>{"fade", "plain"}));
    EXPECT_EQ(idOf(catalogue->getSpecialUse101()), "fixed101");
    EXPECT_EQ(idOf(catalogue->getSpecialUse3()), "fixed3");
}

TEST_F(PluginManagerTest, AMissingAnimationsFolderStopsBeforeTheFilters) {
    addFixedJobs();
    addFilter("filter_plain.xml", filter(0, "plain"));
    // Removes what SetUp made, together with the three fixed transitions inside.
    std::filesystem::remove_all(m_root / "animations");
    peru::P<CPluginManager> catalogue = manager();
    try {
        catalogue->hasNeededPlugins();
        ADD_FAILURE() << "no error";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 8);
        // The path is joined before the text is put together, because / binds tighter than +. The
        // message therefore ends with the full folder path in quotes.
        EXPECT_EQ(std::string(error.getString()),
                  "transition directory not readable: \"" + m_root / "animations" + "\"");
    }
    EXPECT_EQ(catalogue->getAnimationCount(), 0);
    // filter_fixed100.xml is there and valid, so an empty slot proves that the filter folder was
    // never reached.
    EXPECT_FALSE(catalogue->getSpecialUse100());
}

TEST_F(PluginManagerTest, AFilterFolderWithoutReadPermissionIsAnError) {
    addTransition("transition_fade.xml", transition(0, "fade"));
    addFilter("filter_plain.xml", filter(0, "plain"));
    // The folders on the way down have to be open to other users, or the switched user would
    // already fail at the root or at the animations folder and the error would name the wrong one.
    ASSERT_EQ(::chmod(m_root.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((m_root / "animations").c_str(), 0755), 0);
    // Leaves write and search rights for the owner and search for others, but read for nobody, so
    // the folder exists and can be entered while listing its content is refused.
    ASSERT_EQ(::chmod((m_root / "filter").c_str(), 0311), 0);
    ::chmod(std::filesystem::path(m_root.path()).parent_path().c_str(), 0755);
    // A pointer, so the switch can depend on the condition below and still last to the end of the
    // test.
    std::unique_ptr<CFileSystemUser> user;
    // Permission bits do not hold back root, so a run as root has to take on another user's file
    // access. An ordinary user is already stopped by the missing read bit.
    if (::geteuid() == 0) user = std::make_unique<CFileSystemUser>(65534);
    peru::P<CPluginManager> catalogue = manager();
    try {
        catalogue->hasNeededPlugins();
        ADD_FAILURE() << "no error";
    } catch (const med::CError& error) {
        EXPECT_EQ(error.getCode(), 8);
        EXPECT_EQ(std::string(error.getString()), "plugin directory not readable \"" + m_root / "filter" + "\"");
    }
    // Transitions are scanned first, and what they added stays in the list after the error.
    EXPECT_EQ(listed(*catalogue), std::vector<std::string>{"fade"});
}

// The broken description sits between two good ones in path order. The scan stops at b, so a is
// listed and c is never reached.
TEST_F(PluginManagerTest, ABrokenParameterEndsTheScanWithItsOwnErrorAndThePath) {
    struct SCase {
        const char* param;
        int code;
        const char* text;
    };
    // In the first case the default 9 lies outside the range 1 to 4; in the second, x is not a
    // number. The codes 6 and 7 are those the item itself throws.
    const SCase cases[] = {
        {"<param range='1,4' default='9'>fivepoints</param>", 6,
         "CPluginParams::getSelectedValue Animation b invalid Default Parameter: 2147483647"},
        {"<param values='3,x' default='3'>count</param>", 7,
         "CPluginParams::setValidValues Animation b Parameterstring could not be converted: 3,x"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.param);
        // The names are the same in each round, so the second case overwrites the files of the
        // first.
        addTransition("transition_a.xml", transition(0, "a"));
        addTransition("transition_b.xml",
                      transition(0, "b", "b.m3danim", std::string("<params hide='false'>") + c.param + "</params>"));
        addTransition("transition_c.xml", transition(0, "c"));
        // New for each case, so the list checked at the end comes from this scan alone.
        peru::P<CPluginManager> catalogue = manager();
        try {
            catalogue->hasNeededPlugins();
            ADD_FAILURE() << "no error";
        } catch (const med::CError& error) {
            EXPECT_EQ(error.getCode(), c.code);
            // The item's own message is kept unchanged and the path is added after it in quotes.
            // The code stays as it was too, so callers can still tell the errors apart.
            EXPECT_EQ(std::string(error.getString()),
                      std::string(c.text) + " \"" + m_root / "animations/transition_b.xml" + "\"");
        }
        EXPECT_EQ(listed(*catalogue), std::vector<std::string>{"a"});
    }
}

TEST_F(PluginManagerTest, TransitionsAreFoundByTheirExactNameOrTextId) {
    addFixedJobs();
    vltest::writeFile(m_root / "animations/transition_swirl.xml",
                      "<transitionfile><name textid='med.transition.swirl' text='Swirl'/><sequence src='s.m3danim'/>"
                      "<params hide='false'/></transitionfile>");
    addFilter("filter_plain.xml", filter(0, "med.filter.plain"));
    peru::P<CPluginManager> catalogue = manager();
    ASSERT_TRUE(catalogue->hasNeededPlugins());
    // Used through the interface, so the test depends on no more than a caller that just looks up
    // transitions.
    med::ITransitionLookup& lookup = *catalogue;
    peru::P<CPluginItem> swirl = lookup.findTransition("med.transition.swirl");
    ASSERT_TRUE(swirl);
    EXPECT_EQ(swirl->getName(), "Swirl");
    // A saved project names it as the user saw it.
    EXPECT_EQ(lookup.findTransition("Swirl"), swirl);
    // The comparison is exact, so another case or a trailing blank finds nothing. Listed filters
    // are passed over, and so are transitions that sit in a slot, such as fixed1.
    for (const char* other : {"swirl", "med.filter.plain", "MED.transition.swirl", "med.transition.swirl ", "",
                              "fixed1", "fixed2"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(lookup.findTransition(other));
    }
}

// A project written in one language names its transition by that
// language's shown name, a newer one by the text id: each finds the same
// transition whatever language the program speaks now.
TEST_F(PluginManagerTest, ATransitionIsFoundByItsTextIdOrAnyLanguagesShownName) {
    // Static for the same reason as the check below: the locale manager keeps the group for the
    // rest of the program.
    static vltest::CTempFolder packs;
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    // The group can be registered already when the tests are repeated in one process; it must not
    // be added twice.
    if (!locale->findPackGroup("transitionnames")) {
        // The French pack has no entry for wave. Welle must still be found while French is set, so
        // the lookup goes through the packs of other languages and not just the current one.
        vltest::writePack(packs / "transitionnames-de.brlLang", u"de", u"transitionnames",
                          {{u"med.transition.swirl", u"Wirbel"}, {u"med.transition.wave", u"Welle"}});
        vltest::writePack(packs / "transitionnames-fr.brlLang", u"fr", u"transitionnames",
                          {{u"med.transition.swirl", u"Tourbillon"}});
        locale->setLocalePacks(wxString::FromUTF8(packs.path()), "transitionnames-", "transitionnames");
    }
    addFixedJobs();
    // The English name comes from the text in the description itself; no English pack is written
    // here.
    for (const auto& [id, english] : {std::pair<std::string, std::string>{"swirl", "Swirl"}, {"wave", "Wave"}})
        addTransition("transition_" + id + ".xml", "<transitionfile><name textid='med.transition." + id +
                                                       "' text='" + english + "'/><sequence src='s.m3danim'/>"
                                                       "<params hide='false'/></transitionfile>");
    // Stored texts against the text id of the transition they should lead to. An unknown id gives
    // none, as do a wrong case and a trailing blank.
    const struct {
        const char* stored;
        const char* found;
    } cases[] = {
        {"med.transition.swirl", "med.transition.swirl"}, {"Swirl", "med.transition.swirl"},
        {"Wirbel", "med.transition.swirl"},               {"Tourbillon", "med.transition.swirl"},
        {"Welle", "med.transition.wave"},                 {"Wave", "med.transition.wave"},
        {"wirbel", "(none)"},                             {"Tourbillon ", "(none)"},
        {"med.transition.gone", "(none)"},
    };
    for (const char* language : {"en-us", "de", "fr"}) {
        SCOPED_TRACE(language);
        locale->setLanguage(language, false);
        // Made after the language is set, so the descriptions are read under that language. The
        // expected results are the same in each round.
        peru::P<CPluginManager> catalogue = manager();
        ASSERT_TRUE(catalogue->hasNeededPlugins());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.stored);
            EXPECT_EQ(idOf(catalogue->findTransition(wxString::FromUTF8(c.stored))), c.found);
        }
    }
    // The language is shared by the whole program. Later tests compare display names with English
    // text and would fail if French stayed set.
    locale->setLanguage("en-us", false);
}

TEST(PluginManagerHookTest, TheServicesObjectMakesTheCatalogue) {
    med::SServiceHooks& hooks = med::CRivazAdozezApp::hooks();
    // The hooks are shared by the program, so the current one is kept and put back at the end.
    const auto saved = hooks.makePluginManager;
    // The install function fills an empty hook only, so it has to be cleared to see it filled.
    hooks.makePluginManager = nullptr;
    med::installPluginManagerHook();
    ASSERT_TRUE(hooks.makePluginManager);
    peru::P<peru::IBase> made = hooks.makePluginManager();
    // The hook returns the general base type; the cast shows which class is behind it.
    EXPECT_NE(dynamic_cast<CPluginManager*>(made.get()), nullptr);
    // One already set stays.
    int calls = 0;
    // Counts its own calls. Had the second install replaced it, the count would stay at 0.
    hooks.makePluginManager = [&calls] {
        ++calls;
        return peru::P<peru::IBase>();
    };
    med::installPluginManagerHook();
    hooks.makePluginManager();
    EXPECT_EQ(calls, 1);
    // Also needed because the lambda refers to the local counter, which ends with this test.
    hooks.makePluginManager = saved;
}

// The English pack's text for each key, read from its source.
std::map<std::string, std::string> englishTexts() {
    std::map<std::string, std::string> texts;
    // The path is set by the build. If the file cannot be opened the map stays empty, and the test
    // using it then fails at the first transition it looks up.
    std::ifstream in(ENGLISH_PACK_SOURCE);
    std::string line;
    while (std::getline(in, line)) {
        // The first tab separates key and text, so further tabs belong to the text. A key of three
        // characters gives tab 3, with the text starting at position 4.
        const size_t tab = line.find('\t');
        // Skips blank lines, lines starting with # and lines without a tab. If a key appears
        // twice, the later line wins.
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        texts[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return texts;
}

// The folders the build places beside the program, through the services
// object as the program finds them.
TEST(ShippedPluginsTest, TheProgramsFoldersMakeAUsableCatalogue) {
    // This test does not use the item fixture, so it has to register the PNG handler itself before
    // icons are loaded.
    wxInitAllImageHandlers();
    // Without arguments the catalogue takes the program's own folders.
    peru::P<CPluginManager> catalogue = peru::makeObject<CPluginManager>();
    ASSERT_TRUE(catalogue->hasNeededPlugins());
    const std::map<std::string, std::string> english = englishTexts();
    int transitions = 0;
    std::vector<peru::P<CPluginItem>> items;
    for (int i = 0; i < catalogue->getAnimationCount(); ++i) {
        peru::P<CPluginItem> item = catalogue->getAnimation(static_cast<unsigned>(i));
        // Stored before the cast, so filters reach the source check below even though the text and
        // icon checks skip them.
        items.push_back(item);
        if (!dynamic_cast<med::CAnimationItem*>(item.get())) continue;
        ++transitions;
        SCOPED_TRACE(item->getTextId().utf8_string());
        const auto text = english.find(item->getTextId().utf8_string());
        ASSERT_NE(text, english.end());
        // Compares with the English pack, which works only while English is the current language.
        EXPECT_EQ(item->getName().utf8_string(), text->second);
        EXPECT_NE(item->getIcon(), nullptr);
        // The pointer is tested again because the check above lets the test go on after a failure.
        EXPECT_TRUE(item->getIcon() && item->getIcon()->IsOk());
        EXPECT_EQ(catalogue->findTransition(item->getTextId()), item);
    }
    // A lower limit, so the checks in the loop cannot pass by hardly running.
    EXPECT_GE(transitions, 4);
    // Slot items do not appear in the list, so they are added here to have their sources checked
    // as well.
    for (const auto& slot : {catalogue->getSpecialUse1(), catalogue->getSpecialUse2(), catalogue->getSpecialUse3(),
                             catalogue->getSpecialUse100(), catalogue->getSpecialUse101(),
                             catalogue->getSpecialUse102(), catalogue->getSpecialUse103()})
        items.push_back(slot);
    for (const peru::P<CPluginItem>& item : items) {
        SCOPED_TRACE(item->getTextId().utf8_string());
        EXPECT_TRUE(item->getSourceFile().FileExists()) << item->getSourceFile().GetFullPath();
    }
}

// Reads the folders directly and not through the catalogue, so descriptions the catalogue would
// leave out, such as hidden ones, are checked too.
TEST(ShippedPluginsTest, EverySourceOfEveryDescriptionExists) {
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    int descriptions = 0, libraries = 0;
    for (const wxString& folder : {services->getAnimationsDir().GetPath(), services->getFilterDir().GetPath()}) {
        wxArrayString files;
        // wxDir::GetAllFiles also goes through subfolders, so each path below is resolved against
        // the file's own folder and not against the one named in the loop.
        wxDir::GetAllFiles(folder, &files, "*.xml");
        wxArrayString engineFiles;
        wxDir::GetAllFiles(folder, &engineFiles, "*.filter");
        for (const wxString& path : files) {
            wxXmlDocument document;
            ASSERT_TRUE(document.Load(path)) << path;
            const wxString root = document.GetRoot()->GetName();
            // Other XML files may lie in these folders; the root element tells which ones are
            // descriptions.
            if (root != "transitionfile" && root != "filterfile") continue;
            ++descriptions;
            for (const wxXmlNode* child = document.GetRoot()->GetChildren(); child; child = child->GetNext()) {
                // Not limited to particular elements: any direct child with a src counts, so
                // sources and icons are checked alike.
                const wxString src = child->GetAttribute("src", wxString());
                if (src.empty()) continue;
                EXPECT_TRUE(wxFileName(wxFileName(path).GetPath(), src).FileExists()) << path << ": " << src;
            }
        }
        for (const wxString& path : engineFiles) {
            wxXmlDocument document;
            ASSERT_TRUE(document.Load(path)) << path;
            const wxXmlNode* filter = wxutil::findChildElement(document.GetRoot(), "filter");
            ASSERT_NE(filter, nullptr) << path;
            // The src in these files leaves out the ending: blur would stand for blur.so beside
            // the file.
            const wxString library = filter->GetAttribute("src", wxString()) + ".so";
            EXPECT_TRUE(wxFileName(wxFileName(path).GetPath(), library).FileExists()) << path << ": " << library;
            ++libraries;
        }
    }
    // With empty or missing folders the loops above would run no checks and the test would pass.
    // These lower limits prevent that.
    EXPECT_GE(descriptions, 11);
    EXPECT_GE(libraries, 4);
}

}  // namespace
