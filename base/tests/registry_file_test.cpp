// The registry file: its format, damaged files, and several writers,
// threads and processes, sharing one file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/object/Error.h"
#include "base/win32/RegistryTree.h"
#include "base/win32/RegistryValueStore.h"
#include "base/win32/RegistryXml.h"
#include "RegistryTestFolder.h"

using namespace peru;
using namespace peru::win32;
using peru_test::CRegistryTest;
using peru_test::kRead;
using peru_test::kReadWrite;
using peru_test::openUser;

namespace {

// A store that reads the file afresh, as another process would.
P<IValueStore> openFresh(const std::string& file, const char* path) {
    return makeObject<CRegistryValueStore>(getRegistryFileRoot(String::fromUTF8(file), true),
                                           String::fromUTF8(path), kRead);
}

using RegistryFileTest = CRegistryTest;

TEST_F(RegistryFileTest, FileHoldsReadableTextWithPlainNumbers) {
    P<IValueStore> store = openUser("Software\\Brindell\\Brindell Vistalume", kReadWrite);
    // Numbers are written as their unsigned bit pattern, so -1 appears as 2^32 - 1 for a dword and
    // 2^64 - 1 for a qword, and must still read back as -1.
    store->setInt(String("Minus"), -1);
    store->setInt64(String("Big"), -1);
    // The carriage return has to be written as a character reference, because an XML reader turns
    // a raw CR LF pair into a single LF and the value would come back changed.
    store->setString(String("Quote \"<&>\""), String::fromUTF8("a\r\nb"));
    store->setBinary(String("Bin"), "\x01\xAB", 2);
    std::string text = readText(userFile());
    EXPECT_NE(text.find("<key name=\"Software\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<key name=\"Brindell Vistalume\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<value name=\"Minus\" type=\"dword\">4294967295</value>"), std::string::npos) << text;
    EXPECT_NE(text.find("<value name=\"Big\" type=\"qword\">18446744073709551615</value>"), std::string::npos);
    EXPECT_NE(text.find("<value name=\"Quote &quot;&lt;&amp;&gt;&quot;\" type=\"string\">a&#xD;&#xA;b</value>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<value name=\"Bin\" type=\"binary\">01ab</value>"), std::string::npos);

    P<IValueStore> fresh = openFresh(userFile(), "Software\\Brindell\\Brindell Vistalume");
    EXPECT_EQ(fresh->getInt(String("Minus"), 0), -1);
    EXPECT_EQ(fresh->getInt64(String("Big"), 0), -1);
    EXPECT_EQ(toStdString(fresh->getString(String("Quote \"<&>\""), String())), "a\r\nb");
}

// Documents by hand: what the reader takes and what it refuses.
TEST(RegistryXmlTest, ReaderAcceptsAndRefuses) {
    struct SCase {
        const char* sText;
        bool bValid;
    };
    // A dword may be written signed or unsigned, but one step past either end, -2147483649 or
    // 4294967296, is refused. Unknown elements are skipped with all they contain, while stray text
    // directly under the root is an error. Binary data needs two hex digits for each byte, so
    // "abc" fails. A key needs a name that is not empty and has no backslash, the character that
    // separates keys in a path.
    const SCase cases[] = {
        {"<registry/>", true},
        {"\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><registry version='1'></registry>\n", true},
        {"<registry><key name='a'><other x='1'><y/>text</other></key></registry>", true},
        {"<registry><key name='a'><value name='v' type='string'><![CDATA[<raw>]]>&#x263A;</value></key></registry>",
         true},
        {"<registry><value name='n' type='dword'>-2147483648</value></registry>", true},
        {"", false},
        {"<registry>", false},
        {"<registry></registrx>", false},
        {"<registry><key></key></registry>", false},
        {"<registry><key name=''/></registry>", false},
        {"<registry><key name='a\\b'/></registry>", false},
        {"<registry><value name='n' type='dword'>4294967296</value></registry>", false},
        {"<registry><value name='n' type='dword'>-2147483649</value></registry>", false},
        {"<registry><value name='n' type='dword'>1x</value></registry>", false},
        {"<registry><value name='n' type='binary'>abc</value></registry>", false},
        {"<registry><value name='n' type='color'>1</value></registry>", false},
        {"<registry><value name='n' type='string'>a &bogus; b</value></registry>", false},
        {"<registry><value name='n' type='string'>a <b/> c</value></registry>", false},
        {"<registry>stray</registry>", false},
        {"<registry/><registry/>", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.sText);
        reg::SKey root;
        EXPECT_EQ(reg::readRegistryXml(c.sText, root), c.bValid);
    }
}

TEST(RegistryXmlTest, RepeatedNamesMerge) {
    reg::SKey root;
    // Names match without regard to case. The first spelling is kept and the last value wins: "A"
    // is 1, then "a" sets it to 2, and the entry is still called "A".
    ASSERT_TRUE(reg::readRegistryXml("<registry><key name='K'><value name='A' type='dword'>1</value></key>"
                                     "<key name='k'><value name='a' type='dword'>2</value>"
                                     "<value name='b' type='dword'>3</value></key></registry>",
                                     root));
    ASSERT_EQ(root.children.size(), 1u);
    const reg::SKey& key = *root.children[0];
    EXPECT_EQ(key.sName, "K");
    ASSERT_EQ(key.values.size(), 2u);
    EXPECT_EQ(key.values[0].sName, "A");
    // Dword data is held as four little-endian bytes. The explicit length is needed because the
    // string would otherwise end at its first zero byte.
    EXPECT_EQ(key.values[0].data, std::string("\x02\0\0\0", 4));
    EXPECT_EQ(key.values[1].sName, "b");
}

// Siblings in any order, repeated key elements and repeated value names
// all end up in the one tree the file means.
TEST(RegistryXmlTest, KeysInAnyOrderAreSortedAndRepeatsMerge) {
    reg::SKey root;
    ASSERT_TRUE(reg::readRegistryXml("<registry><key name='c'/><key name='B'><value name='x' type='dword'>1</value>"
                                     "</key><key name='a'/><key name='b'><value name='y' type='dword'>2</value>"
                                     "<key name='z'/></key><key name='C'><key name='q'/></key>"
                                     "<key name='b'><value name='X' type='dword'>3</value></key></registry>",
                                     root));
    std::vector<std::string> names;
    for (const auto& child : root.children) names.push_back(child->sName);
    // The order ignores case as well: by plain byte value "B" would come before "a".
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "c"}));
    // Three elements feed this key: "b" and "B" are the same name, and the later "X" replaces the
    // 1 stored under "x" with 3.
    const reg::SKey* b = root.findChild("b");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->values.size(), 2u);
    EXPECT_EQ(b->values[0].sName, "x");
    EXPECT_EQ(b->values[0].data, std::string("\x03\0\0\0", 4));
    EXPECT_EQ(b->values[1].sName, "y");
    EXPECT_NE(b->findChild("Z"), nullptr);
    EXPECT_NE(root.find({"C", "Q"}), nullptr);
}

// Builds a document with the given number of nested elements, all named 'k'. A depth of 2 gives
// two opening tags followed by two closing tags inside the registry element.
std::string nestedKeys(size_t depth, const char* element = "key") {
    std::string open = std::string("<") + element + " name='k'>";
    std::string close = std::string("</") + element + ">";
    std::string text = "<registry>";
    for (size_t i = 0; i < depth; ++i) text += open;
    for (size_t i = 0; i < depth; ++i) text += close;
    return text + "</registry>";
}

// Nesting is bounded, so no file can make reading or writing recurse
// without end; a deeper file is simply damaged.
TEST(RegistryXmlTest, NestingDeeperThanKeysMayNestIsRefused) {
    struct SCase {
        size_t nDepth;
        const char* sElement;
        bool bValid;
    };
    // Skipped elements fall under the same limit as keys, since they nest just as deeply. The
    // pairs at the limit and one past it fix the exact boundary, and 30000 shows that a far deeper
    // file is refused as well.
    const SCase cases[] = {
        {reg::kMaxKeyDepth, "key", true},
        {reg::kMaxKeyDepth + 1, "key", false},
        {30000, "key", false},
        {reg::kMaxKeyDepth, "other", true},
        {reg::kMaxKeyDepth + 1, "other", false},
        {30000, "other", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.nDepth) + " " + c.sElement);
        reg::SKey root;
        EXPECT_EQ(reg::readRegistryXml(nestedKeys(c.nDepth, c.sElement), root), c.bValid);
    }

    // A tree as deep as may be read survives writing and reading.
    std::vector<std::string> path(reg::kMaxKeyDepth, "k");
    reg::SKey deepest;
    bool created = false;
    // make creates each missing key on the path and returns the last one. The value element sits
    // one level below the deepest allowed key and must still be accepted, so the limit counts keys
    // and not this extra level.
    deepest.make(path, created).setValue("v", reg::kTypeDword, std::string(4, '\x01'));
    std::string text = reg::writeRegistryXml(deepest);
    reg::SKey back;
    ASSERT_TRUE(reg::readRegistryXml(text, back));
    ASSERT_NE(back.find(path), nullptr);
    EXPECT_EQ(reg::writeRegistryXml(back), text);

    // A deeper tree built in memory is written, but its file is refused.
    reg::SKey tooDeep;
    // make sets no limit of its own; the bound is applied on reading. The check below relies on
    // kMaxKeyDepth being less than 1000.
    tooDeep.make(std::vector<std::string>(1000, "k"), created);
    reg::SKey refused;
    EXPECT_FALSE(reg::readRegistryXml(reg::writeRegistryXml(tooDeep), refused));
    // And a tree far deeper than any stack goes without recursion.
    auto chain = std::make_unique<reg::SKey>();
    chain->make(std::vector<std::string>(500000, "k"), created);
    // Frees 500000 nested keys at this point. A destructor that called itself once for each level
    // could exhaust the stack here.
    chain.reset();
}

TEST(RegistryXmlTest, EveryValueSurvivesWritingAndReading) {
    reg::SKey root;
    bool created = false;
    reg::SKey& key = root.make({"A \"1\"", "b<&>"}, created);
    // XML 1.0 does not allow the characters 0x01 and 0x1F even as references, so the writer needs
    // another way to carry them, in names as well as in data.
    const std::string control("\x01\x1F\x7F\t", 4);
    // String data is UTF-16 in bytes, and the two zero bytes added here are its terminator. The
    // spaces around the euro sign check that white space at the ends is not trimmed.
    key.setValue("name " + control, reg::kTypeString, reg::utf8ToUtf16Bytes(control + " \xE2\x82\xAC ") + std::string(2, '\0'));
    // The bytes are 0xD800 in little-endian order, half of a surrogate pair, followed by the
    // terminator. This has no valid UTF-8 form, yet the data must come back byte for byte.
    key.setValue("lone surrogate", reg::kTypeString, std::string("\x00\xD8\x00\x00", 4));
    // Three bytes are too few for a dword, so this cannot be written as a plain number without
    // losing its length.
    key.setValue("odd dword", reg::kTypeDword, "abc");
    key.setValue("other type", 7, std::string("\x00z", 2));
    // A value may have an empty name, although a key may not.
    key.setValue("", reg::kTypeQword, std::string(8, '\xFF'));
    // The reference named key is used again below, after this call has added a sibling. That works
    // because a key holds its children through pointers, so a growing list does not move the keys
    // themselves.
    root.make({"empty"}, created);

    std::string text = reg::writeRegistryXml(root);
    reg::SKey back;
    ASSERT_TRUE(reg::readRegistryXml(text, back)) << text;
    EXPECT_EQ(reg::writeRegistryXml(back), text);
    const reg::SKey* readKey = back.find({"a \"1\"", "B<&>"});
    ASSERT_NE(readKey, nullptr);
    // The loop indexes both lists, so the sizes have to match before it starts.
    ASSERT_EQ(readKey->values.size(), key.values.size());
    for (size_t i = 0; i < key.values.size(); ++i) {
        EXPECT_EQ(readKey->values[i].sName, key.values[i].sName);
        EXPECT_EQ(readKey->values[i].nType, key.values[i].nType);
        EXPECT_EQ(readKey->values[i].data, key.values[i].data) << key.values[i].sName;
    }
    EXPECT_NE(back.findChild("EMPTY"), nullptr);
}

TEST_F(RegistryFileTest, DamagedFileReadsEmptyAndIsSetAsideOnWriting) {
    // The closing registry tag is missing. The value before the break could be read, but a damaged
    // file counts as empty as a whole, so the default 5 is returned rather than the stored 1.
    writeText(userFile(), "<registry><key name='K'><value name='v' type='dword'>1</value>");
    // Starts as true, so the check below shows that the call really clears it.
    bool found = true;
    EXPECT_EQ(openUser("K", kRead)->getInt(String("v"), 5, &found), 5);
    EXPECT_FALSE(found);
    // Reading leaves the damaged file where it is; the first write moves it to the ".bad" name
    // with its text unchanged and starts a new file.
    openUser("K", kReadWrite)->setInt(String("w"), 2);
    EXPECT_EQ(readText(userFile() + ".bad"), "<registry><key name='K'><value name='v' type='dword'>1</value>");
    EXPECT_EQ(openFresh(userFile(), "K")->getInt(String("w"), 0), 2);
}

TEST_F(RegistryFileTest, TooDeepFileReadsEmptyAndIsSetAsideOnWriting) {
    const std::string deep = nestedKeys(30000);
    writeText(userFile(), deep);
    bool found = true;
    EXPECT_EQ(openUser("k", kRead)->getInt(String("v"), 5, &found), 5);
    EXPECT_FALSE(found);
    openUser("K", kReadWrite)->setInt(String("w"), 2);
    EXPECT_EQ(readText(userFile() + ".bad"), deep);
    EXPECT_EQ(openFresh(userFile(), "K")->getInt(String("w"), 0), 2);

    // Nor can a key be created deeper than a file may nest.
    std::string path = "K";
    // The path already holds one name, so starting at 1 gives exactly kMaxKeyDepth names.
    for (size_t i = 1; i < reg::kMaxKeyDepth; ++i) path += "\\k";
    openUser(path.c_str(), kReadWrite)->setInt(String("deepest"), 1);
    // Opening for writing creates the key, so the error comes at this point and not at a later
    // set. The next check shows that the refused path left the existing file readable.
    EXPECT_THROW(openUser((path + "\\k").c_str(), kReadWrite), CError);
    EXPECT_EQ(openFresh(userFile(), path.c_str())->getInt(String("deepest"), 0), 1);
}

TEST_F(RegistryFileTest, ValuesSurviveARestart) {
    // The fork used here is the fixture's own: it runs the callable in a child process, and a
    // result of true arrives as 0 from waitFor. The child must have ended before the store is
    // opened here, or its values might not be in the file yet.
    pid_t writer = fork([] {
        P<IValueStore> store = openUser("Software\\Persist", kReadWrite);
        store->setString(String("Name"), String("kept"));
        store->setDouble(String("Zoom"), 0.1);
        return true;
    });
    ASSERT_EQ(waitFor(writer), 0);
    P<IValueStore> store = openUser("Software\\Persist", kRead);
    EXPECT_EQ(toStdString(store->getString(String("Name"), String())), "kept");
    // 0.1 has no exact binary form, so exact equality shows that the stored form lost no
    // precision.
    EXPECT_EQ(store->getDouble(String("Zoom"), 0), 0.1);

    // And the other way round: what this process writes, a child reads.
    openUser("Software\\Persist", kReadWrite)->setInt(String("Count"), 12);
    pid_t reader = fork([] { return openUser("Software\\Persist", kRead)->getInt(String("Count"), 0) == 12; });
    EXPECT_EQ(waitFor(reader), 0);
}

// Ends the process from inside the signal handler. SIGKILL cannot be caught, so no destructor or
// cleanup code runs, as in a real crash.
void killSelf(int) { ::kill(::getpid(), SIGKILL); }

TEST_F(RegistryFileTest, FileStaysReadableWhenTheWriterIsKilled) {
    openUser("Killed", kReadWrite)->setInt(String("Round"), 1);
    // The child may write only a few bytes more than the file holds: the
    // large write stops part-way, and the child is then killed at once.
    pid_t writer = fork([] {
        // Both the soft and the hard limit are 16384 bytes, far below the blob of 524288, so the
        // write cannot complete.
        struct rlimit limit = {16384, 16384};
        ::signal(SIGXFSZ, killSelf);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        P<IValueStore> store = openUser("Killed", kReadWrite);
        std::string blob(512 * 1024, 'x');
        store->setBinary(String("Blob"), blob.data(), static_cast<int32_t>(blob.size()));
        // Reached only if the large write returned without the signal; the result false then makes
        // the check on the exit status fail.
        return false;
    });
    // A child ended by a signal is reported as 128 plus the signal number. This tells the intended
    // kill apart from an ordinary failure in the child.
    ASSERT_EQ(waitFor(writer), 128 + SIGKILL);

    P<IValueStore> store = openFresh(userFile(), "Killed");
    bool found = false;
    // The old value must survive the broken write, which rules out cutting the old file short and
    // writing the new text in its place.
    EXPECT_EQ(store->getInt(String("Round"), 0, &found), 1);
    EXPECT_TRUE(found);
    EXPECT_FALSE(store->hasValue(String("Blob")));
    // The lock died with the writer: this process can write at once.
    openUser("Killed", kReadWrite)->setInt(String("Round"), 2);
    EXPECT_EQ(openFresh(userFile(), "Killed")->getInt(String("Round"), 0), 2);
}

TEST_F(RegistryFileTest, ConcurrentWritersKeepEachOthersValues) {
    constexpr int kValues = 40;
    auto writeMany = [](const char* prefix) {
        // Each writer opens its store once and then sets 40 values while the others do the same. A
        // writer that saved the tree it saw at the start would wipe out what the others have added
        // since, so each set has to build on the file's current contents.
        P<IValueStore> store = openUser("Shared", kReadWrite);
        for (int i = 0; i < kValues; ++i) store->setInt(String::fromUTF8(prefix + std::to_string(i)), i);
        return true;
    };
    // Both children are started before the thread. A fork copies only the calling thread, so a
    // lock held by another thread at that moment would stay locked in the child.
    pid_t first = fork([&] { return writeMany("a"); });
    pid_t second = fork([&] { return writeMany("b"); });
    std::thread third([&] { writeMany("c"); });
    // Runs alongside the third writer in the same process, so the writers must be kept apart
    // between threads and not only between processes.
    writeMany("d");
    third.join();
    EXPECT_EQ(waitFor(first), 0);
    EXPECT_EQ(waitFor(second), 0);

    P<IValueStore> store = openFresh(userFile(), "Shared");
    for (const char* prefix : {"a", "b", "c", "d"}) {
        for (int i = 0; i < kValues; ++i) {
            bool found = false;
            EXPECT_EQ(store->getInt(String::fromUTF8(prefix + std::to_string(i)), -1, &found), i);
            EXPECT_TRUE(found) << prefix << i;
        }
    }
    // The loops above prove that no value is lost; the total of 4 * 40 = 160 also rules out extra
    // or doubled names.
    EXPECT_EQ(store->getValueNames()->getCount(), 4 * kValues);
}

}  // namespace
