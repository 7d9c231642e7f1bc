// The internet-services wrapper, judged on the library's journal of calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appbase/inet/BrlInetManager.h"
#include "appbase/tests/TestSupport.h"
#include "base/win32/SystemShell.h"
#include "platform/inet/brl_inet2.h"

using brl_manager::IBrlInetManager;

namespace {

// Added during static initialisation, ahead of all tests. gtest takes ownership, so the name is
// needed only to hold the call's result.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// A made-up handle that these tests never dereference. Its value returns in the journal as 0x1234,
// which proves that the owner is passed on.
void* const kOwner = reinterpret_cast<void*>(0x1234);

// One entry per journal line. The newline at the end adds no empty entry, and an empty text gives
// an empty list, which the checks for "no calls" rely on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class InetManagerTest : public ::testing::Test {
protected:
    // The journal's path and the settings folder are put into the environment before the library
    // is reset and a manager is made, so that both find the test's own folder.
    void SetUp() override {
        m_env.set("VISTALUME_INET_JOURNAL", m_journal.c_str());
        m_env.set("XDG_CONFIG_HOME", m_folder.path().c_str());
        brlnet_TestReset();
        // Opened links are recorded as argument lists instead of being started. The launcher
        // before is kept, because this one captures the fixture and must be gone before the
        // fixture is.
        m_oldLauncher = peru::win32::setShellLauncher(
            [this](const std::vector<std::string>& arguments) { m_launched.push_back(arguments); });
    }
    void TearDown() override {
        // The manager goes first, since letting it go still calls the library, as the "Destroy()"
        // entry shows. Resetting the library before that would leave this call to the next test.
        m_manager = nullptr;
        peru::win32::setShellLauncher(m_oldLauncher);
        brlnet_TestReset();
    }

    // Removes the journal after construction, so a test sees its own calls and not the opening
    // ones. The reference lives only as long as m_manager holds the object: after setting that to
    // null or calling make() again, the old one must not be used.
    IBrlInetManager& make() {
        m_manager = brl_manager2::createBrlInetManager(kOwner, "Brindell Vistalume", "0001", "1.0.0.14 (0001)", "",
                                                       "Software\\Brindell\\Brindell Vistalume", "en-us", "/opt/vl");
        std::remove(m_journal.c_str());
        return *m_manager;
    }
    std::vector<std::string> journal() const { return lines(peru_test::readFile(m_journal)); }
    void clearJournal() { std::remove(m_journal.c_str()); }

    // Keep the folder in front of the journal: members are set up in this order, and the path is
    // built from the folder.
    vltest::CTempFolder m_folder;
    std::string m_journal = m_folder / "journal.txt";
    peru_test::CEnvironment m_env;
    peru::win32::ShellLauncher m_oldLauncher;
    std::vector<std::vector<std::string>> m_launched;
    peru::P<IBrlInetManager> m_manager;
};

TEST_F(InetManagerTest, ConstructionHandsOverTheIdentityThenMakesTheLinks) {
    // Created directly and not through make(), which would delete the very calls that are checked
    // here.
    m_manager = brl_manager2::createBrlInetManager(kOwner, "Brindell Vistalume", "0001", "1.0.0.14 (0001)", "",
                                                   "Software\\Brindell\\Brindell Vistalume", "en-us", "/opt/vl");
    std::vector<std::string> expected = {
        "Init(2)",
        "SetBaseFolder(/opt/vl)",
        "SetRegistryKey(HKLM, Software\\Brindell\\Brindell Vistalume\\brl_inet)",
        "SetUserRegistryKey(HKCU, Software\\Brindell\\Brindell Vistalume\\brl_inet)",
        "SetProductFile(/opt/vl/product.xml)",
        "SetProductID(0001)",
        "SetProductName(Brindell Vistalume)",
        "SetProductEdition()",
        "SetProductVersion(1.0.0.14 (0001))",
        "SetProductLang(en-us)",
    };
    // Index 11 has no link name.
    for (const char* name : {"friend", "advertising", "newsletter", "homepage", "products", "support", "update",
                             "upgrade", "mybrindell", "translation"}) {
        // The links must come after the identity, as they carry its product number, version and
        // language. Comparing the complete list also catches an extra call or a changed order.
        expected.push_back(std::string("MakeLinkTargetURL(") + name + ", 0001, 1.0.0.14 (0001), , en-us, 0)");
    }
    EXPECT_EQ(journal(), expected);
}

TEST_F(InetManagerTest, LinksOpenThroughTheShellAndCanBeTaken) {
    IBrlInetManager& manager = make();
    EXPECT_TRUE(manager.openLinkById(13));
    ASSERT_EQ(m_launched.size(), 1u);
    // The address is an argument of its own and not part of a command line, so characters such as
    // "?" and "=" need no quoting.
    EXPECT_EQ(m_launched[0], (std::vector<std::string>{"xdg-open", "https://vistalume.invalid/translation?lang=en-us"}));

    // Taking hands the address over to the caller and empties the place, so the same index can be
    // neither opened nor taken afterwards.
    peru::P<peru::IURI> taken = manager.takeLinkTarget(6);
    ASSERT_TRUE(taken);
    EXPECT_EQ(peru::toStdString(taken->toString()), "https://vistalume.invalid/homepage?lang=en-us");
    // The place is empty now; so are the unnamed ones and those outside.
    for (int index : {6, 0, 11, -1, 14}) {
        EXPECT_FALSE(manager.openLinkById(index)) << index;
        EXPECT_FALSE(manager.takeLinkTarget(index)) << index;
    }
    // Still the one launch from the start: a refused index must not reach the shell.
    EXPECT_EQ(m_launched.size(), 1u);
}

TEST_F(InetManagerTest, UpdateCheckAddsItsOwnFlags) {
    IBrlInetManager& manager = make();
    // The manager combines the caller's flags with its own 0x71: 0x02 becomes 0x73, and 0 becomes
    // 0x71. The owner handle goes along in both calls.
    EXPECT_TRUE(manager.startManualUpdateCheck(0x02));
    EXPECT_TRUE(manager.startManualUpdateCheck(0));
    EXPECT_EQ(journal(), (std::vector<std::string>{"StartManualUpdateCheckFlags(0x1234, 0x73)",
                                                   "StartManualUpdateCheckFlags(0x1234, 0x71)"}));
}

TEST_F(InetManagerTest, AnswersOneAndSevenAreFailures) {
    IBrlInetManager& manager = make();
    for (int answer : {0, 1, 2, 7, 8}) {
        // Failure is two separate values, not a range: 2 lies between them and 8 above, and both
        // count as success, as 0 does.
        const bool success = answer != 1 && answer != 7;
        // Answers are stored under the function's name and stay until set again or reset, so all
        // three are renewed in each round.
        brlnet_TestSetAnswer("StartAllChecks", answer);
        brlnet_TestSetAnswer("StartManualUpdateCheckFlags", answer);
        brlnet_TestSetAnswer("ProcessMenuItem", answer);
        EXPECT_EQ(manager.startAllChecks(), success) << answer;
        EXPECT_EQ(manager.startManualUpdateCheck(0), success) << answer;
        EXPECT_EQ(manager.processMenuItem(3), success) << answer;
    }
    // The channel configuration answers the library's value unchanged.
    brlnet_TestSetAnswer("StartInfoChannelsConfig", 7);
    EXPECT_EQ(manager.startInfoChannelsConfig(), 7);
}

TEST_F(InetManagerTest, UpdateAndUpgradeRequestsByMode) {
    IBrlInetManager& manager = make();
    // A mode the manager does not handle gives false and has no effect: no library call and no
    // link.
    EXPECT_FALSE(manager.handleUpdateRequest(3));
    EXPECT_TRUE(journal().empty());
    EXPECT_TRUE(m_launched.empty());

    // Mode 1 opens the matching web page and leaves the library alone, so the journal stays empty.
    EXPECT_TRUE(manager.handleUpdateRequest(1));
    EXPECT_TRUE(manager.handleUpgradeRequest(1));
    ASSERT_EQ(m_launched.size(), 2u);
    EXPECT_EQ(m_launched[0].back(), "https://vistalume.invalid/update?lang=en-us");
    EXPECT_EQ(m_launched[1].back(), "https://vistalume.invalid/upgrade?lang=en-us");
    EXPECT_TRUE(journal().empty());

    // Answer 1 stands for failure, which shows that the result of the check is passed back. Mode 2
    // of the update and mode 5 of the upgrade both end in the same check with the flags 0x71.
    brlnet_TestSetAnswer("StartManualUpdateCheckFlags", 1);
    EXPECT_FALSE(manager.handleUpdateRequest(2));
    EXPECT_FALSE(manager.handleUpgradeRequest(5));
    EXPECT_EQ(journal(), (std::vector<std::string>{"StartManualUpdateCheckFlags(0x1234, 0x71)",
                                                   "StartManualUpdateCheckFlags(0x1234, 0x71)"}));
}

TEST_F(InetManagerTest, SupportContactReadsTwoAnswers) {
    IBrlInetManager& manager = make();
    struct SCase {
        int answer;
        bool result, reachable;
    };
    // One answer is read in two ways: 8 makes the result true, 1 sets only the reachable flag, and
    // 0 does neither.
    for (const SCase& c : {SCase{8, true, false}, SCase{1, false, true}, SCase{0, false, false}}) {
        brlnet_TestSetAnswer("CanContactSupport", c.answer);
        // Starts as the opposite of what is expected, so a call that leaves the flag untouched
        // fails the check.
        bool reachable = !c.reachable;
        EXPECT_EQ(manager.canContactSupport(reachable), c.result) << c.answer;
        EXPECT_EQ(reachable, c.reachable) << c.answer;
    }
}

TEST_F(InetManagerTest, ShutdownOnceAndDestroyAtTheEnd) {
    IBrlInetManager& manager = make();
    // Two calls, but only one "Shutdown(0)" in the journal: the manager remembers that it has
    // already shut down.
    manager.shutdown();
    manager.shutdown();
    // Later calls still reach the library.
    EXPECT_EQ(manager.getMenuItemCount(), 0);
    // Ends the object, so the reference above is dead from here on. The release adds "Destroy()"
    // but no second shutdown.
    m_manager = nullptr;
    EXPECT_EQ(journal(), (std::vector<std::string>{"Shutdown(0)", "GetMenuItemsCount(0)", "Destroy()"}));

    // A manager let go without a shutdown does not make up for it: only "Destroy()" is written.
    make();
    m_manager = nullptr;
    EXPECT_EQ(journal(), (std::vector<std::string>{"Destroy()"}));
}

TEST_F(InetManagerTest, MenusAndChannelsAskTheLibraryEachTime) {
    // The channel list lies in the folder that is passed as base folder below. make() always uses
    // /opt/vl and so can't serve here.
    peru_test::writeFile(m_folder / "channels.xml",
                         "<channels><channel id='news' name='News' hint='Weekly' enabled='true'/></channels>");
    m_manager = brl_manager2::createBrlInetManager(kOwner, "Brindell Vistalume", "0001", "1.0.0.14 (0001)", "",
                                                   "Software\\Brindell\\Brindell Vistalume", "en-us",
                                                   peru::String::fromUTF8(m_folder.path()));
    IBrlInetManager& manager = *m_manager;
    // Does what make() does otherwise: drops the calls of the construction, so that calls[0] is
    // the first question below.
    clearJournal();
    // The three menus share the library's functions and differ in the first argument: the
    // unnumbered menu is 0, menu 2 is 1 and menu 3 is 2. An item that does not exist gives -1 as
    // its id and a null text.
    EXPECT_EQ(manager.getMenu3ItemCount(), 0);
    EXPECT_EQ(manager.getMenu2ItemId(1), -1);
    EXPECT_TRUE(manager.getMenuItemText(0)->isNull());
    ASSERT_EQ(manager.getChannelCount(), 1);
    // Channels are counted by index but addressed by id, so the id has to be fetched first.
    const peru::String id = manager.getChannelId(0);
    EXPECT_EQ(peru::toStdString(id), "news");
    EXPECT_EQ(peru::toStdString(manager.getChannelName(id)), "News");
    EXPECT_EQ(peru::toStdString(manager.getChannelHint(id)), "Weekly");
    EXPECT_TRUE(manager.isChannelEnabled(id));
    manager.enableChannel(id, false);
    EXPECT_FALSE(manager.isChannelEnabled(id));
    EXPECT_TRUE(manager.areChannelSettingsAllowed(id));
    // The display form leaves out the part in brackets.
    EXPECT_EQ(peru::toStdString(manager.getProductDisplayVersion("1.0.0.14 (0001)")), "1.0.0.14");
    const std::vector<std::string> calls = journal();
    // A fatal check, because the lines below index the list and must not run on a shorter one.
    // Later calls are left open.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "GetMenuItemsCount(2)");
    EXPECT_EQ(calls[1], "GetMenuItemsID(1, 1)");
    EXPECT_EQ(calls[2], "GetMenuItemsText(0, 0)");
}

// Only the answer 1 means yes: 0, 2 and any other value are no.
TEST_F(InetManagerTest, ChannelSwitchesAreYesOnlyOnAnswerOne) {
    IBrlInetManager& manager = make();
    const peru::String id = "news";
    struct SCase {
        int answer;
        bool yes;
    };
    for (const SCase& c : {SCase{1, true}, SCase{2, false}, SCase{0, false}, SCase{7, false}}) {
        SCOPED_TRACE(c.answer);
        brlnet_TestSetAnswer("ChannelsGetEnabled", c.answer);
        brlnet_TestSetAnswer("ChannelsSettingsAllowed", c.answer);
        // Each round compares the whole journal, so the calls of the round before have to go.
        clearJournal();
        EXPECT_EQ(manager.isChannelEnabled(id), c.yes);
        EXPECT_EQ(manager.areChannelSettingsAllowed(id), c.yes);
        // Asked anew each time, with the channel's id.
        EXPECT_EQ(manager.isChannelEnabled(id), c.yes);
        EXPECT_EQ(journal(), (std::vector<std::string>{"ChannelsGetEnabled(news)", "ChannelsSettingsAllowed(news)",
                                                       "ChannelsGetEnabled(news)"}));
    }
    // The count is passed on as it is and not compared with 1 as the switches are: the answer 2, a
    // "no" above, means two channels here.
    brlnet_TestSetAnswer("ChannelsGetCount", 2);
    EXPECT_EQ(manager.getChannelCount(), 2);
}

// Records where and in which order the close request arrives.
struct SCloseLog {
    // Grows in step with the threads: entry i of both lists comes from the same call.
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
};

// Counted by reference, so the manager shares ownership while the listener is set. The log is held
// by reference only and must outlive it.
class CListener : public peru::CObject, public virtual IBrlInetManager::IListener {
public:
    explicit CListener(SCloseLog& log) : m_log(log) {}
    void onCloseApplication() override {
        m_log.order.push_back("listener");
        m_log.threads.push_back(std::this_thread::get_id());
    }

private:
    SCloseLog& m_log;
};

// Not counted, unlike the listener: it is an ordinary local object passed by address, so its owner
// has to keep it alive while close requests may still arrive.
class CCloseHandler : public IBrlInetManager::ICloseHandler {
public:
    explicit CCloseHandler(SCloseLog& log) : m_log(log) {}
    void onCloseApplication() override {
        m_log.order.push_back("handler");
        m_log.threads.push_back(std::this_thread::get_id());
    }

private:
    SCloseLog& m_log;
};

TEST_F(InetManagerTest, CloseRequestReachesListenerThenHandlerOnTheMainThread) {
    IBrlInetManager& manager = make();
    // Declared ahead of listener and handler, so it is destroyed after both, which refer to it.
    SCloseLog log;
    peru::P<CListener> listener = peru::makeObject<CListener>(log);
    CCloseHandler handler(log);
    manager.setListener(listener.get());
    manager.setCloseData(&handler);
    EXPECT_EQ(journal().size(), 2u);  // the callback registered each time

    // Only queues the request. Nothing may be recorded until the main thread works through its
    // events.
    brlnet_TestFireClose();
    // Carried over, not run on the library's thread.
    EXPECT_TRUE(log.order.empty());
    // Runs the queued request on this thread, the listener first and then the handler. The
    // recorded thread ids prove where it ran.
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(log.order, (std::vector<std::string>{"listener", "handler"}));
    for (const std::thread::id& thread : log.threads) EXPECT_EQ(thread, std::this_thread::get_id());

    // Without a listener only the handler hears it, and the old listener
    // has been let go.
    manager.setListener(nullptr);
    // The one reference left is the local pointer, so the manager has given up its own.
    EXPECT_EQ(listener->getRefCount(), 1);
    log.order.clear();
    brlnet_TestFireClose();
    wxTheApp->ProcessPendingEvents();
    // Removing the listener must not remove the handler, which was set on its own and still hears
    // the second request.
    EXPECT_EQ(log.order, (std::vector<std::string>{"handler"}));
}

}  // namespace
