// The offline internet-services library on its own: links, channels with
// their switches in the registry, the journal and the close request.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/tests/SystemTestHelpers.h"
#include "platform/inet/brl_inet2.h"

namespace {

// Checks the library through its C interface, one behaviour to a test, with nothing answering from
// a network. The library keeps its state between calls, so the fixture resets it before each test,
// points it at temporary folders and destroys it afterwards. Tests steer it from outside: they
// write channels.xml into the base folder, set answers or menu items through the brlnet_Test
// calls, then read results back from return values, the registry file or the journal. Strings
// handed out belong to the caller, and takeUtf8 frees them as it converts.
std::string takeUtf8(brlnet_char* text) {
    std::string out;
    // A missing string turns into visible text, so a comparison fails with a readable message
    // instead of reading through null.
    if (!text) return "<null>";
    // Each UTF-16 unit is cut down to one char, which is right for ASCII only; tests with other
    // characters compare a std::u16string instead.
    for (const brlnet_char* p = text; *p; ++p) out.push_back(static_cast<char>(*p));
    brlnet_FreeWideString(text);
    return out;
}

// GoogleTest builds a new fixture object for each test, so no channel file, registry or journal
// carries over from one test to the next.
class InetLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment is set ahead of the library calls, so that they already find the
        // temporary registry and journal places and not the user's own.
        m_env.set("XDG_CONFIG_HOME", m_config.path().c_str());
        m_env.set("VISTALUME_INET_JOURNAL", m_journal.c_str());
        brlnet_TestReset();
        brlnet_SetBaseFolder(toWide(m_base.path()).c_str());
        brlnet_SetUserRegistryKey(BRLNET_HKEY_CURRENT_USER, u"Software\\Brindell\\Brindell Vistalume\\brl_inet");
    }
    void TearDown() override { brlnet_Destroy(); }

    // Widens byte by byte, so it gives correct text for ASCII paths only.
    static std::u16string toWide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    peru_test::CTempFolder m_base, m_config, m_logs;
    // Built from m_logs, which must stay declared above it because members are initialised in the
    // order of declaration.
    std::string m_journal = m_logs / "journal.txt";
    peru_test::CEnvironment m_env;
};

TEST_F(InetLibraryTest, LinksNameThePageAndTheLanguage) {
    char* url = brlnet_MakeLinkTargetURL(u"homepage", u"0001", u"1.0", u"", u"de-de", 0);
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url, "https://vistalume.invalid/homepage?lang=de-de");
    brlnet_FreeString(url);
    // Nothing a caller passes can leave the query.
    url = brlnet_MakeLinkTargetURL(u"a b/&c", u"0001", u"1.0", u"", u"x#y", 0);
    // Reserved characters are percent-encoded in page and language alike: the space becomes %20,
    // '/' %2F, '&' %26 and '#' %23, so none of them can start a new path part, parameter or
    // fragment.
    EXPECT_STREQ(url, "https://vistalume.invalid/a%20b%2F%26c?lang=x%23y");
    brlnet_FreeString(url);
}

TEST_F(InetLibraryTest, NothingIsFoundOffline) {
    EXPECT_EQ(brlnet_StartAllChecks(nullptr), BRLNET_OK);
    EXPECT_EQ(brlnet_StartManualUpdateCheckFlags(nullptr, 0x71), BRLNET_OK);
    for (int menu = 0; menu < 3; ++menu) EXPECT_EQ(brlnet_GetMenuItemsCount(menu), 0);
    EXPECT_EQ(brlnet_GetMenuItemsText(0, 0), nullptr);
    EXPECT_EQ(brlnet_ProcessMenuItem(nullptr, 5), BRLNET_FAILED);
    EXPECT_EQ(brlnet_ChannelsGetCount(), 0);  // no channels.xml
    // Only the part before the bracketed suffix is meant for display.
    EXPECT_EQ(takeUtf8(brlnet_GetProductDisplayVersion(u"1.0.0.14 (0001)")), "1.0.0.14");
    brlnet_TestSetAnswer("StartAllChecks", 7);
    EXPECT_EQ(brlnet_StartAllChecks(nullptr), 7);
}

TEST_F(InetLibraryTest, ChannelsComeFromTheFileAndSwitchInTheRegistry) {
    peru_test::writeFile(m_base / "channels.xml",
                         "<channels>"
                         "<channel id='news' name='News' description='What is new' hint='Weekly' enabled='true'/>"
                         "<channel id='tips' name='Tips' enabled='false'/>"
                         "<channel id='fixed' name='Fixed' enabled='true' settings='false'/>"
                         "<channel name='no id'/>"
                         "</channels>");
    // Four elements are written but three count, since the one without an id is skipped; valid
    // indexes are therefore 0 to 2, and 3 below gives null.
    ASSERT_EQ(brlnet_ChannelsGetCount(), 3);
    EXPECT_EQ(takeUtf8(brlnet_ChannelsGetID(1)), "tips");
    EXPECT_EQ(brlnet_ChannelsGetID(3), nullptr);
    EXPECT_EQ(takeUtf8(brlnet_ChannelsGetName(u"news")), "News");
    EXPECT_EQ(takeUtf8(brlnet_ChannelsGetDescription(u"news")), "What is new");
    EXPECT_EQ(takeUtf8(brlnet_ChannelsGetHint(u"news")), "Weekly");
    EXPECT_EQ(brlnet_ChannelsGetName(u"other"), nullptr);

    EXPECT_EQ(brlnet_ChannelsGetEnabled(u"tips"), 0);
    // Both switches go against what the file says, so the values read back can only come from the
    // stored setting.
    brlnet_ChannelsEnable(u"tips", 1);
    brlnet_ChannelsEnable(u"news", 0);
    EXPECT_EQ(brlnet_ChannelsGetEnabled(u"tips"), 1);
    EXPECT_EQ(brlnet_ChannelsGetEnabled(u"news"), 0);
    const std::string registry = peru_test::readFile(m_config / "brindell-vistalume/registry.xml");
    // The setting is stored under the channel's id; the whole registry text is printed if the
    // entry is not there.
    EXPECT_NE(registry.find("<value name=\"tips\" type=\"dword\">1</value>"), std::string::npos) << registry;

    // A channel whose settings are not the user's keeps its state.
    EXPECT_EQ(brlnet_ChannelsSettingsAllowed(u"fixed"), 0);
    brlnet_ChannelsEnable(u"fixed", 0);
    EXPECT_EQ(brlnet_ChannelsGetEnabled(u"fixed"), 1);
}

TEST_F(InetLibraryTest, ChannelTextsComeOutAsWellFormedUtf16WhateverTheFileHolds) {
    // Bytes that are no UTF-8 character become one replacement character each.
    const struct {
        // Raw bytes as they go into the XML. The cases show that the count goes by bytes, three
        // for an encoded surrogate, and that a valid character after a broken lead byte survives,
        // as the '(' after C3 does.
        const char* name;
        std::u16string expected;
    } cases[] = {
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", u"\u20AC \U0001F600"},
        {"a\xED\xA0\x80" "b", u"a\uFFFD\uFFFD\uFFFD" "b"},  // a surrogate, encoded
        {"\xED\xED\xED", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF7\xBF\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                        // a '/' spelt long
        {"x\xC3(", u"x\uFFFD("},
        {"end\xE2\x82", u"end\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten for each case without a reset in between, so the library has to
        // notice the new content under the same id.
        peru_test::writeFile(m_base / "channels.xml",
                             std::string("<channels><channel id='c' name='") + c.name + "'/></channels>");
        brlnet_char* name = brlnet_ChannelsGetName(u"c");
        // Has to end the test here, because building a std::u16string from null is undefined.
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::u16string(name), c.expected);
        brlnet_FreeWideString(name);
    }
}

// Every call that answers a number takes the answer a test has set for it,
// whatever the channel file says, until the answers are reset.
TEST_F(InetLibraryTest, EveryNumberAnswerFollowsTheTestAnswer) {
    peru_test::writeFile(m_base / "channels.xml", "<channels><channel id='news' enabled='true'/></channels>");
    struct SCase {
        const char* function;
        // A plain function pointer is enough, as the lambdas capture nothing; each fixes its
        // arguments so that the loop can call them all alike.
        int (*call)();
        int offline;
    };
    const SCase cases[] = {
        {"Init", [] { return brlnet_Init(2); }, BRLNET_OK},
        {"Shutdown", [] { return brlnet_Shutdown(0); }, BRLNET_OK},
        {"StartAllChecks", [] { return brlnet_StartAllChecks(nullptr); }, BRLNET_OK},
        {"StartManualUpdateCheckFlags", [] { return brlnet_StartManualUpdateCheckFlags(nullptr, 0x71); }, BRLNET_OK},
        {"StartInfoChannelsConfig", [] { return brlnet_StartInfoChannelsConfig(nullptr); }, BRLNET_OK},
        {"ProcessMenuItem", [] { return brlnet_ProcessMenuItem(nullptr, 5); }, BRLNET_FAILED},
        {"CanContactSupport", [] { return brlnet_CanContactSupport(nullptr); }, BRLNET_OK},
        {"GetMenuItemsCount", [] { return brlnet_GetMenuItemsCount(1); }, 0},
        {"GetMenuItemsID", [] { return brlnet_GetMenuItemsID(1, 0); }, -1},
        {"ChannelsGetCount", [] { return brlnet_ChannelsGetCount(); }, 1},
        {"ChannelsGetEnabled", [] { return brlnet_ChannelsGetEnabled(u"news"); }, 1},
        {"ChannelsSettingsAllowed", [] { return brlnet_ChannelsSettingsAllowed(u"news"); }, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(c.call(), c.offline);
        // Zero is among the answers because a set 0 must be told apart from no answer at all:
        // ChannelsGetCount has to give 0 here although the file holds one channel.
        for (int answer : {0, 1, 2, 7}) {
            brlnet_TestSetAnswer(c.function, answer);
            EXPECT_EQ(c.call(), answer);
        }
        brlnet_TestReset();
        EXPECT_EQ(c.call(), c.offline);
    }
    // An answer for one function leaves the others alone.
    brlnet_TestSetAnswer("ChannelsGetEnabled", 2);
    EXPECT_EQ(brlnet_ChannelsSettingsAllowed(u"news"), 1);
    EXPECT_EQ(brlnet_ChannelsGetCount(), 1);
}

TEST_F(InetLibraryTest, EveryCallIsJournaledOnItsOwnLine) {
    // The calls in SetUp may already have left lines in the journal, and the comparison below is
    // for the whole file.
    std::remove(m_journal.c_str());
    brlnet_Init(2);
    brlnet_SetRegistryKey(BRLNET_HKEY_LOCAL_MACHINE, u"Software\\X\\brl_inet");
    brlnet_StartManualUpdateCheckFlags(nullptr, 0x73);
    brlnet_SetOption(4, 1);
    EXPECT_EQ(peru_test::readFile(m_journal),
              "Init(2)\n"
              "SetRegistryKey(HKLM, Software\\X\\brl_inet)\n"
              "StartManualUpdateCheckFlags(0x0, 0x73)\n"
              "SetOption(4, 1)\n");
}

TEST_F(InetLibraryTest, CloseRequestComesFromAnotherThread) {
    // The fields are plain and unlocked, so reading them after brlnet_TestFireClose relies on that
    // call returning only once the callback has finished.
    struct SSeen {
        int calls = 0;
        std::thread::id thread;
    } seen;
    brlnet_TestFireClose();  // no callback: nothing happens
    brlnet_SetOnCloseApplicationCallback(
        [](void* context) {
            auto* s = static_cast<SSeen*>(context);
            ++s->calls;
            s->thread = std::this_thread::get_id();
        },
        &seen);
    brlnet_TestFireClose();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    // Gone with the library.
    brlnet_Destroy();
    brlnet_TestFireClose();
    EXPECT_EQ(seen.calls, 1);
}

}  // namespace

namespace {

TEST_F(InetLibraryTest, MenuItemsGivenByATestAreHandedOutUntilReset) {
    // Items are looked up by position and not by id: position 2 gives id 120, and position 3, one
    // past the end, gives -1 or null text. The middle item has id 0 and an empty text, yet still
    // counts.
    const int ids[] = {5, 0, 120};
    const char* const texts[] = {"Check for updates", "", "Über uns"};
    brlnet_TestSetMenuItems(0, 3, ids, texts);
    EXPECT_EQ(brlnet_GetMenuItemsCount(0), 3);
    EXPECT_EQ(brlnet_GetMenuItemsCount(1), 0);
    EXPECT_EQ(brlnet_GetMenuItemsID(0, 0), 5);
    EXPECT_EQ(brlnet_GetMenuItemsID(0, 2), 120);
    EXPECT_EQ(brlnet_GetMenuItemsID(0, 3), -1);
    EXPECT_EQ(takeUtf8(brlnet_GetMenuItemsText(0, 0)), "Check for updates");
    // The umlaut is outside ASCII, so the text is compared as UTF-16 and freed by hand.
    brlnet_char* wide = brlnet_GetMenuItemsText(0, 2);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u"Über uns");
    brlnet_FreeWideString(wide);
    EXPECT_EQ(brlnet_GetMenuItemsText(0, 3), nullptr);
    brlnet_TestReset();
    EXPECT_EQ(brlnet_GetMenuItemsCount(0), 0);
    EXPECT_EQ(brlnet_GetMenuItemsText(0, 0), nullptr);
}

}  // namespace
