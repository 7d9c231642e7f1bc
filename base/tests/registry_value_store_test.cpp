// The registry value store: typed values, keys, names, deletion and the
// errors of stores without a key.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/container/Enum.h"
#include "base/io/MemoryBlock.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/win32/RegistryValueStore.h"
#include "base/win32/SystemError.h"
#include "RegistryTestFolder.h"

using namespace peru;
using namespace peru::win32;
using peru_test::CRegistryTest;
using peru_test::kRead;
using peru_test::kReadWrite;
using peru_test::openUser;

namespace {

// Reading uses the enumeration up, so callers pass a freshly fetched list. The order is kept,
// which lets tests check positions as well as contents.
std::vector<std::string> namesOf(const P<IConstEnum>& names) {
    std::vector<std::string> out;
    while (names->hasMore()) out.push_back(toStdString(nextString(names.get())));
    return out;
}

// The access-denied error is a plain CError with the system's text.
void expectAccessDenied(const std::function<void()>& action) {
    // Handlers are tried in order, so the file-not-found one must stand first. Behind the CError
    // handler, an error type derived from CError would be accepted as access denied.
    try {
        action();
        ADD_FAILURE() << "no error raised";
    } catch (const CFileNotFoundError&) {
        ADD_FAILURE() << "file-not-found raised instead of access denied";
    } catch (const CError& error) {
        // Only the text tells access denied apart from other plain CErrors. The expected text is
        // asked from the same lookup, so no message is hard-coded here.
        EXPECT_EQ(toStdString(error.getText()), toStdString(getSystemErrorText(EACCES)));
    }
}

using RegistryValueStoreTest = CRegistryTest;

// Opening an absent path for reading still gives a store, but one whose getKey is null. Such a
// store answers defaults, raises access denied for writes and file-not-found for deletions.
TEST_F(RegistryValueStoreTest, MissingKeyAnswersDefaultsAndRefusesChanges) {
    P<IValueStore> store = openUser("Software\\Brindell\\Missing", kRead);
    ASSERT_TRUE(store);
    EXPECT_FALSE(cast<CRegistryValueStore>(store.get())->getKey());

    // The flag is set to true before the reads that check it, so a false afterwards proves that
    // the getter wrote it and did not just leave it alone.
    bool found = true;
    EXPECT_EQ(toStdString(store->getString(String("s"), String("dflt"), &found)), "dflt");
    EXPECT_FALSE(found);
    found = true;
    EXPECT_EQ(store->getInt(String("i"), 7, &found), 7);
    EXPECT_FALSE(found);
    found = true;
    EXPECT_EQ(store->getInt64(String("q"), -9, &found), -9);
    EXPECT_FALSE(found);
    found = true;
    // The default is true here, because a getter that simply answered false for a missing value
    // would go unnoticed with a false default.
    EXPECT_TRUE(store->getBool(String("b"), true, &found));
    EXPECT_FALSE(found);
    found = true;
    EXPECT_EQ(store->getDouble(String("d"), 2.5, &found), 2.5);
    EXPECT_FALSE(found);
    found = true;
    P<IMemoryBlock> fallback = newMemoryBlock(3);
    // Pointers are compared: the caller gets back the very block it passed as the default, not a
    // copy of it.
    EXPECT_EQ(store->getMemoryBlock(String("m"), fallback, &found).get(), fallback.get());
    EXPECT_FALSE(found);
    // A null default comes back as null, and the found flag may be left out.
    EXPECT_FALSE(store->getMemoryBlock(String("m"), nullptr));

    EXPECT_FALSE(store->hasValue(String("s")));
    EXPECT_FALSE(store->hasSubStore(String("x")));
    // Even without a key the name lists are real enumerations that can be called. They are empty
    // rather than null.
    EXPECT_FALSE(store->getValueNames()->hasMore());
    EXPECT_EQ(store->getSubStoreNames()->getCount(), 0);
    // A sub-store that cannot be opened for reading gives null, unlike openUser, which gives a
    // store without a key for a missing path.
    EXPECT_FALSE(store->openSubStore(String("x"), kRead));

    // One entry for each kind of write. The last opens a sub-store with write access, which would
    // have to create a key and is therefore refused like the setters.
    std::vector<std::function<void()>> writes = {
        [&] { store->setString(String("s"), String("v")); },
        [&] { store->setInt(String("i"), 1); },
        [&] { store->setInt64(String("q"), 1); },
        [&] { store->setBool(String("b"), true); },
        [&] { store->setDouble(String("d"), 1.0); },
        [&] { store->setBinary(String("m"), "ab", 2); },
        [&] { store->setMemoryBlock(String("m"), fallback.get()); },
        [&] { store->openSubStore(String("x"), kReadWrite); },
    };
    for (auto& write : writes) expectAccessDenied(write);
    // Deleting reports that the thing is not there, while writing reports denied access. Callers
    // that catch CFileNotFoundError depend on this difference.
    EXPECT_THROW(store->deleteValue(String("s")), CFileNotFoundError);
    EXPECT_THROW(store->deleteSubStore(String("x")), CFileNotFoundError);
    // Reading never creates the settings file.
    EXPECT_FALSE(std::filesystem::exists(userFile()));
}

TEST_F(RegistryValueStoreTest, ValuesReadBackWithTheirTypes) {
    P<IValueStore> store = openUser("Software\\Brindell\\Brindell Vistalume", kReadWrite);
    // The text mixes two-byte and four-byte UTF-8, markup characters, both quotes, a line break, a
    // tab and a trailing space, each of which a text file format could damage. The literal is
    // split before the "e" because e is a hex digit and would otherwise be read as part of the
    // \x9F escape.
    const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9D\x84\x9E & <tag> \"q\" 'a'\n\ttab ";
    store->setString(String("Text"), String::fromUTF8(text));
    store->setInt(String("Int"), -5);
    // This value does not fit into 32 bits, so cutting it on the way in or out would change the
    // answer.
    store->setInt64(String("Int64"), INT64_C(-1234567890123));
    store->setBool(String("False"), false);
    store->setDouble(String("Double"), 3.25);
    // The leading zero would end the data early if it were handled as a C string, and the bytes
    // from 0x80 up would show a sign or text conversion.
    const unsigned char bytes[] = {0, 1, 2, 0xFF, 0x80};
    store->setBinary(String("Bytes"), bytes, sizeof bytes);
    // The block starts with size 0, and assign gives it its three bytes.
    P<IMemoryBlock> block = newMemoryBlock(0);
    block->assign("xyz", 3);
    store->setMemoryBlock(String("Block"), block.get());

    bool found = false;
    EXPECT_EQ(toStdString(store->getString(String("Text"), String(), &found)), text);
    EXPECT_TRUE(found);
    EXPECT_EQ(store->getInt(String("Int"), 0), -5);
    EXPECT_EQ(store->getInt64(String("Int64"), 0), INT64_C(-1234567890123));
    // The stored value is the opposite of the default, so a lost false would come back as true.
    EXPECT_FALSE(store->getBool(String("False"), true, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(store->getDouble(String("Double"), 0), 3.25);
    P<IMemoryBlock> read = store->getMemoryBlock(String("Bytes"), nullptr, &found);
    ASSERT_TRUE(read);
    EXPECT_TRUE(found);
    ASSERT_EQ(read->getSize(), 5);
    EXPECT_EQ(std::memcmp(read->getData(), bytes, 5), 0);
    read = store->getMemoryBlock(String("Block"), nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(static_cast<const char*>(read->getData()), 3), "xyz");
    // Names compare without case and keep the case they were set with.
    EXPECT_EQ(store->getInt(String("INT"), 0), -5);
    // Another spelling addresses the same value, so this overwrites Int instead of adding an iNT.
    store->setInt(String("iNT"), 6);
    // Value names come in the order they were first set: Text is at 0 and Int at 1. The overwrite
    // above changed neither its place nor its spelling.
    EXPECT_EQ(namesOf(store->getValueNames())[1], "Int");
}

// Each row writes one value and reads it back as another type.
struct STypeCase {
    // Shown with a failure, since all rows share the same checks.
    const char* sCase;
    std::function<void(IValueStore&)> write;
    // The answer is turned into text so that rows of different types can share one comparison.
    std::function<void(IValueStore&, bool& found, std::string& answer)> read;
    // False means the stored type does not suit the getter, in which case sAnswer holds the
    // default the row passed.
    bool bFound;
    std::string sAnswer;
};

TEST_F(RegistryValueStoreTest, TypeRules) {
    // The rows fix these rules: bool and int read as each other, with 42 counting as true; 32-bit
    // and 64-bit integers do not convert, even for a small value such as 5; strings and ints do
    // not convert; a double can be read as its 8 raw bytes, but blocks of 4 or 16 bytes are not
    // taken as a double.
    const std::vector<STypeCase> cases = {
        {"bool read as int", [](IValueStore& s) { s.setBool(String("v"), true); },
         [](IValueStore& s, bool& f, std::string& a) { a = std::to_string(s.getInt(String("v"), 7, &f)); }, true,
         "1"},
        {"int read as bool", [](IValueStore& s) { s.setInt(String("v"), 42); },
         [](IValueStore& s, bool& f, std::string& a) { a = s.getBool(String("v"), false, &f) ? "true" : "false"; },
         true, "true"},
        {"32-bit read as 64-bit", [](IValueStore& s) { s.setInt(String("v"), 5); },
         [](IValueStore& s, bool& f, std::string& a) { a = std::to_string(s.getInt64(String("v"), -1, &f)); },
         false, "-1"},
        {"64-bit read as 32-bit", [](IValueStore& s) { s.setInt64(String("v"), 5); },
         [](IValueStore& s, bool& f, std::string& a) { a = std::to_string(s.getInt(String("v"), -1, &f)); },
         false, "-1"},
        {"4 binary bytes read as double", [](IValueStore& s) { s.setBinary(String("v"), "abcd", 4); },
         [](IValueStore& s, bool& f, std::string& a) { a = std::to_string(s.getDouble(String("v"), 1.5, &f)); },
         false, std::to_string(1.5)},
        {"16 binary bytes read as double", [](IValueStore& s) { s.setBinary(String("v"), "abcdefghabcdefgh", 16); },
         [](IValueStore& s, bool& f, std::string& a) { a = std::to_string(s.getDouble(String("v"), 1.5, &f)); },
         false, std::to_string(1.5)},
        {"double read as block", [](IValueStore& s) { s.setDouble(String("v"), 1.0); },
         [](IValueStore& s, bool& f, std::string& a) {
             // A null block becomes -1, so a missing value cannot be confused with a block of size
             // 0.
             P<IMemoryBlock> b = s.getMemoryBlock(String("v"), nullptr, &f);
             a = std::to_string(b ? b->getSize() : -1);
         },
         true, "8"},
        {"empty string", [](IValueStore& s) { s.setString(String("v"), String()); },
         [](IValueStore& s, bool& f, std::string& a) { a = toStdString(s.getString(String("v"), String("d"), &f)); },
         true, ""},
        {"string read as int", [](IValueStore& s) { s.setString(String("v"), String("12")); },
         [](IValueStore& s, bool& f, std::string& a) { a = std::to_string(s.getInt(String("v"), 3, &f)); }, false,
         "3"},
        {"int read as string", [](IValueStore& s) { s.setInt(String("v"), 12); },
         [](IValueStore& s, bool& f, std::string& a) { a = toStdString(s.getString(String("v"), String("d"), &f)); },
         false, "d"},
        {"empty binary block", [](IValueStore& s) { s.setBinary(String("v"), nullptr, 0); },
         [](IValueStore& s, bool& f, std::string& a) {
             // Zero bytes from a null pointer are still a stored value: the answer is a block of
             // size 0 with found set, not the null default.
             P<IMemoryBlock> b = s.getMemoryBlock(String("v"), nullptr, &f);
             a = std::to_string(b ? b->getSize() : -1);
         },
         true, "0"},
    };
    P<IValueStore> store = openUser("Software\\Types", kReadWrite);
    for (const STypeCase& c : cases) {
        SCOPED_TRACE(c.sCase);
        c.write(*store);
        // Starting from the opposite of the expected flag makes the row fail if the getter does
        // not write it.
        bool found = !c.bFound;
        std::string answer;
        c.read(*store, found, answer);
        EXPECT_EQ(found, c.bFound);
        EXPECT_EQ(answer, c.sAnswer);
        // All rows use the name v in one store. Deleting it keeps a row from passing on its
        // predecessor's value, and raises an error if the row's write stored nothing.
        store->deleteValue(String("v"));
    }
}

TEST_F(RegistryValueStoreTest, StringsStoredWithoutTerminatorAnswerTheDefault) {
    // The raw bytes are given as hex, so the test can hold strings without a terminating zero. The
    // three values have 0, 1 and 4 bytes.
    writeText(userFile(),
              "<?xml version=\"1.0\"?>\n<registry>\n<key name=\"K\">\n"
              "<value name=\"none\" type=\"1\" encoding=\"hex\"></value>\n"
              "<value name=\"one\" type=\"1\" encoding=\"hex\">41</value>\n"
              "<value name=\"unterminated\" type=\"1\" encoding=\"hex\">41004200</value>\n"
              "</key>\n</registry>\n");
    P<IValueStore> store = openUser("K", kRead);
    bool found = true;
    EXPECT_EQ(toStdString(store->getString(String("none"), String("d"), &found)), "d");
    EXPECT_FALSE(found);
    // A single byte is only half of a 16-bit character, so there is no string to return.
    EXPECT_EQ(toStdString(store->getString(String("one"), String("d"), &found)), "d");
    EXPECT_FALSE(found);
    // The last character is taken as the terminator, whatever it is.
    EXPECT_EQ(toStdString(store->getString(String("unterminated"), String("d"), &found)), "A");
    // Traced: 41 00 42 00 are the two characters A and B. B is dropped as the terminator, A
    // remains, and the value counts as found.
    EXPECT_TRUE(found);
}

TEST_F(RegistryValueStoreTest, CreatingADeepKeyCreatesEveryLevel) {
    // Opening Top for reading must not create it, otherwise the creation below would start from an
    // existing level.
    ASSERT_FALSE(openUser("Top", kRead)->hasSubStore(String("Middle")));
    P<IValueStore> deep = openUser("Top\\Middle\\Bottom", kReadWrite);
    ASSERT_TRUE(cast<CRegistryValueStore>(deep.get())->getKey());
    P<IValueStore> top = openUser("Top", kRead);
    EXPECT_TRUE(top->hasSubStore(String("Middle")));
    // The name may be a path with backslashes that reaches down several levels.
    EXPECT_TRUE(top->hasSubStore(String("Middle\\Bottom")));
    // The list holds direct children only, so Bottom does not appear here although the path check
    // above finds it.
    EXPECT_EQ(namesOf(top->getSubStoreNames()), std::vector<std::string>{"Middle"});
    P<IValueStore> middle = top->openSubStore(String("Middle"), kRead);
    ASSERT_TRUE(middle);
    EXPECT_EQ(namesOf(middle->getSubStoreNames()), std::vector<std::string>{"Bottom"});
    // Creating below a read-only store is refused; opening an existing
    // sub-store for writing is not.
    expectAccessDenied([&] { middle->openSubStore(String("New"), kReadWrite); });
    P<IValueStore> bottom = middle->openSubStore(String("Bottom"), kReadWrite);
    ASSERT_TRUE(bottom);
    bottom->setInt(String("y"), 2);
    // The same request that was refused above succeeds when the parent store itself was opened for
    // writing.
    P<IValueStore> created = openUser("Top\\Middle", kReadWrite)->openSubStore(String("New"), kReadWrite);
    ASSERT_TRUE(created);
    created->setInt(String("x"), 1);
    // Both values are read through newly opened stores, which shows that the writes reached the
    // shared keys and not just the store that made them.
    EXPECT_EQ(openUser("Top\\Middle\\New", kRead)->getInt(String("x"), 0), 1);
    EXPECT_EQ(openUser("Top\\Middle\\Bottom", kRead)->getInt(String("y"), 0), 2);
}

TEST_F(RegistryValueStoreTest, NameListsKeepOrderAndHandleLongNames) {
    P<IValueStore> store = openUser("Names", kReadWrite);
    // Names of 3000 characters must come back whole; a name cut to some buffer size would fail the
    // comparison.
    const std::string longName(3000, 'n');
    store->setInt(String("zeta"), 1);
    store->setInt(String::fromUTF8(longName), 2);
    store->setInt(String("alpha"), 3);
    EXPECT_EQ(namesOf(store->getValueNames()), (std::vector<std::string>{"zeta", longName, "alpha"}));
    EXPECT_EQ(store->getValueNames()->getCount(), 3);
    const std::string longKey(3000, 'k');
    // The returned stores are dropped at once, as opening with write access is enough to create
    // the key.
    store->openSubStore(String("b"), kReadWrite);
    store->openSubStore(String::fromUTF8(longKey), kReadWrite);
    store->openSubStore(String("A"), kReadWrite);
    // Sub-stores are listed sorted by name, unlike values, which keep the order of setting:
    // created as b, k..., A, they come back as A, b, k...
    EXPECT_EQ(namesOf(store->getSubStoreNames()), (std::vector<std::string>{"A", "b", longKey}));
}

TEST_F(RegistryValueStoreTest, DeletingASubStoreRemovesItsSubtree) {
    openUser("Tree\\Branch\\Leaf", kReadWrite)->setString(String("v"), String("x"));
    openUser("Tree\\Branch", kReadWrite)->setInt(String("w"), 1);
    openUser("Tree\\Other", kReadWrite);
    P<IValueStore> tree = openUser("Tree", kReadWrite);
    // Sub-store names are matched without case too, so BRANCH removes Branch together with the
    // Leaf below it.
    tree->deleteSubStore(String("BRANCH"));
    EXPECT_FALSE(tree->hasSubStore(String("Branch")));
    EXPECT_FALSE(cast<CRegistryValueStore>(openUser("Tree\\Branch\\Leaf", kRead).get())->getKey());
    EXPECT_EQ(namesOf(tree->getSubStoreNames()), std::vector<std::string>{"Other"});
    // A new key of the same name starts empty.
    EXPECT_FALSE(openUser("Tree\\Branch", kReadWrite)->hasValue(String("w")));

    // This store has a key, yet a name that does not exist raises the same error as in a store
    // without one.
    EXPECT_THROW(tree->deleteSubStore(String("Nothing")), CFileNotFoundError);
    EXPECT_THROW(tree->deleteValue(String("nothing")), CFileNotFoundError);
    tree->setInt(String("gone"), 1);
    tree->deleteValue(String("gone"));
    EXPECT_FALSE(tree->hasValue(String("gone")));
}

TEST_F(RegistryValueStoreTest, StoreOnADeletedKey) {
    P<IValueStore> leaf = openUser("Gone\\Leaf", kReadWrite);
    leaf->setInt(String("v"), 1);
    // The key is removed through a second store while leaf is still open on it.
    openUser("Gone", kReadWrite)->deleteSubStore(String("Leaf"));
    bool found = true;
    // Reads on the deleted key act as on a missing one and give the default, while the write below
    // raises an error.
    EXPECT_EQ(leaf->getInt(String("v"), 9, &found), 9);
    EXPECT_FALSE(found);
    EXPECT_THROW(leaf->setInt(String("v"), 2), CError);
    // The refused write must not bring the deleted key back.
    EXPECT_FALSE(openUser("Gone", kRead)->hasSubStore(String("Leaf")));
}

TEST_F(RegistryValueStoreTest, AStoreOnAMissingKeyStaysEmpty) {
    // A store looks its key up when it is opened. Creating Late afterwards does not reach this
    // store: it keeps answering 0, while a newly opened one reads 4.
    P<IValueStore> early = openUser("Late", kRead);
    openUser("Late", kReadWrite)->setInt(String("v"), 4);
    EXPECT_EQ(early->getInt(String("v"), 0), 0);
    EXPECT_EQ(openUser("Late", kRead)->getInt(String("v"), 0), 4);
}

TEST_F(RegistryValueStoreTest, StoresWithoutReadAccess) {
    P<IValueStore> writeOnly = openUser("WriteOnly", IValueStore::kAccessWrite);
    writeOnly->setInt(String("v"), 3);
    // With no read access the getter raises an error instead of answering the default, so a caller
    // cannot mistake a forbidden read for a missing value.
    expectAccessDenied([&] { writeOnly->getInt(String("v"), 0); });
    expectAccessDenied([&] { writeOnly->getValueNames(); });
    // hasValue differs from the getters: it answers false without an error, although the value
    // exists, as the last check shows.
    EXPECT_FALSE(writeOnly->hasValue(String("v")));
    EXPECT_EQ(openUser("WriteOnly", kRead)->getInt(String("v"), 0), 3);
}

TEST_F(RegistryValueStoreTest, MachineRootIsReadOnly) {
    const std::string machineFile = folder() + "/machine/registry.xml";
    writeText(machineFile,
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<registry version=\"1\">\n"
              "  <key name=\"Software\">\n    <key name=\"Brindell\">\n"
              "      <value name=\"InstallDir\" type=\"string\">/opt/vistalume</value>\n"
              "    </key>\n  </key>\n</registry>\n");
    HKEY machine = getRegistryFileRoot(String::fromUTF8(machineFile), true);
    CRegistryValueStore store(machine, String("Software\\Brindell"), kRead);
    EXPECT_EQ(toStdString(store.getString(String("InstallDir"), String())), "/opt/vistalume");
    expectAccessDenied([&] { store.setInt(String("x"), 1); });
    expectAccessDenied([&] { store.deleteValue(String("InstallDir")); });
    // The constructor itself refuses write access, both for a key that exists and for one it would
    // have to create, so no writable store on this root comes into being.
    expectAccessDenied([&] { CRegistryValueStore(machine, String("Software\\Brindell"), kReadWrite); });
    expectAccessDenied([&] { CRegistryValueStore(machine, String("Software\\New"), kReadWrite); });
    // The file is searched as text to make sure the refused creation left no trace on disk.
    EXPECT_EQ(readText(machineFile).find("New"), std::string::npos);
}

}  // namespace
