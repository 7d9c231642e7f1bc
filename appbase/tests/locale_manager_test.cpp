// The locale manager: pack groups, the choice of packs, table names, text
// lookup with wx's catalogue behind it, the system language, and the
// standard paths of localized resources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>

#include <wx/filename.h>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/wxutil/AppBase.h"

using namespace wxutil;
using vltest::writePack;

namespace {

// Two groups registered once for the whole program, as the application does.
class CGroupsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string& f = folder().path();
        // Each key serves one case: a plain hit, a text of length 0, a key that the second group
        // also has, and a key that no other pack has.
        writePack(folder() / "RivazAdozez-de.brlLang", u"de", u"RivazAdozez",
                  {{u"med.title", u"Titel"},
                   {u"med.empty", u""},
                   {u"med.override", u"from the editor"},
                   {u"med.onlyEditor", u"nur Editor"}});
        // This pack has only the title, so after a change from German to "en-us" the other keys
        // must fall back to their defaults.
        writePack(folder() / "RivazAdozez-en-us.brlLang", u"en-us", u"RivazAdozez", {{u"med.title", u"Title (US)"}});
        // Another module's id, even if only by case: not in this group.
        writePack(folder() / "RivazAdozez-lower.brlLang", u"fr", u"rivazadozez", {{u"med.title", u"Titre"}});
        // Damaged: the "lang" chunk claims more bytes than the file has.
        vltest::writeFile(folder() / "RivazAdozez-broken.brlLang",
                          std::string("URESFILE\x18\0\0\0\0\0\0\0lang\xff\xff\xff\xff\0\0\0\0", 28) + std::string(12, 'x'));
        // The name begins with the group's prefix but lacks the pack extension, so the scan has to
        // pass it over.
        vltest::writeFile(folder() / "RivazAdozez-notes.txt", "not a pack");
        writePack(folder() / "peru-de-de.brlLang", u"de-de", u"peru", {{u"med.override", u"from the base library"}});
        CLocaleManager* manager = CLocaleManager::getInstance();
        // The order of registration matters: the second group's "med.override" has to win over the
        // first group's, and swapping these two calls would turn that result round.
        manager->setLocalePacks(wxString::FromUTF8(f), "RivazAdozez-", "RivazAdozez");
        manager->setLocalePacks(wxString::FromUTF8(f), "peru-", "peru");
        // This names the first group again, in lower case and with a folder that does not exist.
        // If it replaced the first registration, the group would lose its packs.
        manager->setLocalePacks("/nonexistent", "RivazAdozez-", "rivazadozez");
    }
    // The folder is made on the first call and kept until the program ends, so a test can scan the
    // same files again long after SetUp.
    static vltest::CTempFolder& folder() {
        static vltest::CTempFolder f;
        return f;
    }
};

// Added before the groups, so its SetUp has finished when CGroupsEnvironment asks for the manager.
[[maybe_unused]] auto* const g_locale = ::testing::AddGlobalTestEnvironment(new vltest::CLocaleEnvironment());
[[maybe_unused]] auto* const g_groups = ::testing::AddGlobalTestEnvironment(new CGroupsEnvironment());

std::string localized(const char* key, const char* defaultText) {
    return peru::toStdString(peru::localize(peru::String::fromUTF8(key), peru::String::fromUTF8(defaultText)));
}

// Sorted, because the order in which a folder scan finds the files is not fixed; the tests compare
// which languages are there, not their positions.
std::vector<std::string> languages(const CLocalePacks& packs) {
    std::vector<std::string> out;
    for (int i = 0; i < packs.getCount(); ++i) out.push_back(packs.getPack(i)->getLanguageText().utf8_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Sets an environment variable for one scope.
class CEnv {
public:
    // A null value removes the variable for the scope. The old value is copied before the change,
    // because the pointer from getenv may no longer be valid after setenv or unsetenv.
    CEnv(const char* name, const char* value) : m_sName(name) {
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        if (old) m_sOld = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~CEnv() {
        if (m_bHad) ::setenv(m_sName.c_str(), m_sOld.c_str(), 1);
        else ::unsetenv(m_sName.c_str());
    }

private:
    std::string m_sName, m_sOld;
    // Tells a variable that was not set from one that was set to an empty text, so the destructor
    // restores the right one of the two.
    bool m_bHad = false;
};

}  // namespace

TEST(LocalePacksTest, GroupsScanOnceAndKeepTheirFirstRegistration) {
    CLocaleManager* manager = CLocaleManager::getInstance();
    // Group names are found without regard to case, whereas the module id inside a pack must match
    // exactly: the pack with the lower-case id is not part of this group.
    peru::P<CLocalePacks> editor = manager->findPackGroup("RIVAZADOZEZ");
    ASSERT_TRUE(editor);
    // The lower-case module id, the damaged pack and the text file are left out;
    // the second registration (another folder) changed nothing.
    EXPECT_EQ(languages(*editor), (std::vector<std::string>{"de", "en-us"}));
    EXPECT_FALSE(manager->findPackGroup("graphics"));

    // Without a module name every readable pack of the prefix counts.
    const CLocalePacks all(wxString::FromUTF8(CGroupsEnvironment::folder().path()), "RivazAdozez-", "");
    // The pack with the lower-case id now counts and adds "fr". The damaged file still does not,
    // and the second group's pack has another prefix.
    EXPECT_EQ(languages(all), (std::vector<std::string>{"de", "en-us", "fr"}));
}

TEST(LocalePacksTest, BestPackPrefersMoreCommonSubtagsThenTheLeastSpecific) {
    struct Case {
        std::vector<std::u16string> packs;
        const char* wanted;
        const char* expected;  // "" for none
    };
    // More common leading subtags win first: for "de-de", "de-de" shares two and "de" one. On a
    // tie the shorter tag wins: for "en-us", both "en" and "en-gb" share one, so "en" is taken.
    // With "en-gb" alone, one common subtag is enough. "fr" and "de" share none with "it", so
    // nothing is chosen, and an empty tag does not even match an empty request.
    const Case cases[] = {
        {{u"de-at", u"de"}, "de-ch", "de"},
        {{u"de", u"de-de"}, "de-de", "de-de"},
        {{u"en", u"en-gb"}, "en-us", "en"},
        {{u"en-gb"}, "en-us", "en-gb"},
        {{u"en-us"}, "EN-US", "en-us"},
        {{u"x-klingon", u"de"}, "x-klingon", "x-klingon"},
        {{u"x-klingon-ca"}, "x-klingon", "x-klingon-ca"},
        {{u"fr", u"de"}, "it", ""},
        {{u""}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        vltest::CTempFolder folder;
        // The index keeps the file names apart, while the prefix and the module id "m" match the
        // scan below.
        for (size_t i = 0; i < c.packs.size(); ++i) writePack(folder / ("g-" + std::to_string(i) + ".brlLang"), c.packs[i], u"m");
        const CLocalePacks packs(wxString::FromUTF8(folder.path()), "g-", "m");
        ASSERT_EQ(packs.getCount(), static_cast<int>(c.packs.size()));
        const int best = packs.findBestPack(c.wanted);
        // Compares the language text and not the index, since the index depends on the order of
        // the scan. A negative index, meaning no match, is turned into the empty text of the
        // table.
        EXPECT_EQ(best < 0 ? std::string() : packs.getPack(best)->getLanguageText().utf8_string(), c.expected);
    }
}

TEST(LocalePacksTest, PackWithoutALanguageIsListedButNeverChosen) {
    vltest::CTempFolder folder;
    // "apid" before "lang": the language is not read.
    std::vector<uint8_t> bytes;
    {
        // The inner block releases the chunk file before the folder is scanned.
        peru::String path = peru::String::fromUTF8(folder / "g-x.brlLang");
        chf::TRef<chf::CChunkFile> file(chf::createChunkFile(path, "URESFILE"));
        std::vector<uint8_t> data;
        // The first chunk holds two strings: the module id that the scan below asks for, and an
        // empty one.
        writePackString(data, PackString::of(u"m"));
        writePackString(data, PackString());
        // A chunk is appended first and then filled through a stream that lives for one statement.
        // The order of the two appendChunk calls is what this test is about.
        file->appendChunk(kChunkApid);
        chf::TRef<chf::CChunkStream>(file->openData())->write(data.data(), static_cast<int32_t>(data.size()));
        // The buffer is used for both chunks; without this the language chunk would begin with the
        // strings of the first one.
        data.clear();
        for (const char16_t* s : {u"de", u"Deutsch", u"Deutschland"}) writePackString(data, PackString::of(s));
        file->appendChunk(kChunkLang);
        chf::TRef<chf::CChunkStream>(file->openData())->write(data.data(), static_cast<int32_t>(data.size()));
    }
    const CLocalePacks packs(wxString::FromUTF8(folder.path()), "g-", "m");
    // The module id was read and matches, so the pack counts even though its language stays empty.
    ASSERT_EQ(packs.getCount(), 1);
    EXPECT_EQ(packs.getPack(0)->getLanguageText(), "");
    EXPECT_EQ(packs.findBestPack("de"), -1);
    // An empty request must not match the empty language either, or a pack of unknown language
    // would be loaded.
    EXPECT_EQ(packs.findBestPack(""), -1);
}

TEST(LocalePacksTest, DamagedTextsSetNoText) {
    vltest::CTempFolder folder;
    const std::string path = folder / "g-de.brlLang";
    writePack(path, u"de", u"m", {{u"a", u"first"}, {u"b", u"second"}});
    // Cut the last entry short: the reader fails after the first entry.
    std::string bytes = vltest::readFile(path);
    // Only the end of the file is removed. The sizes written near its start still describe the
    // full length.
    vltest::writeFile(path, bytes.substr(0, bytes.size() - 12));
    // The sizes in the header now run past the file: the scan skips it.
    EXPECT_EQ(CLocalePacks(wxString::FromUTF8(folder.path()), "g-", "m").getCount(), 0);

    // Sizes kept right, but the second key's count outruns its chunk.
    writePack(path, u"de", u"m", {{u"a", u"first"}, {u"b", u"second"}});
    bytes = vltest::readFile(path);
    // The explicit length 4 keeps the zero bytes; built from the literal alone, the string would
    // be just "b". Searching from the back finds the second entry's key.
    const size_t key = bytes.rfind(std::string("b\0\0\0", 4));
    ASSERT_NE(key, std::string::npos);
    // The count stands in the four bytes before the text. Its first byte becomes 0x7f, so it
    // claims 127 characters for a key of one letter. The file keeps its length, so the chunk sizes
    // still hold and only reading the texts fails.
    bytes[key - 4] = '\x7f';
    vltest::writeFile(path, bytes);
    const CLocalePacks packs(wxString::FromUTF8(folder.path()), "g-", "m");
    ASSERT_EQ(packs.getCount(), 1) << "the header is intact";
    auto table = peru::makeObject<peru::CStringLocalizer>();
    EXPECT_FALSE(packs.loadPack(0, table.get()));
    // The entry "a" comes before the damage and can be read, yet it must be missing: a pack is
    // applied as a whole or not at all.
    EXPECT_EQ(peru::toStdString(table->localize("a", "none")), "none") << "no text of a damaged pack is set";
    // An index of -1 is what findBestPack gives for no match. It counts as nothing to load, not as
    // a failure, so the result can be passed on unchecked.
    EXPECT_TRUE(packs.loadPack(-1, table.get()));
}

TEST(LanguageInfoTest, EnglishNamesFromTheTables) {
    struct Case {
        std::u16string tag;
        const char* language;
        const char* country;
    };
    // Covers a tag without a country, a country code that is in the table as unknown (its text
    // ends in a space, and the comparison is exact), a three-letter language code, an extra third
    // subtag that is ignored, and tags that match nothing and give empty names.
    const Case cases[] = {
        {u"de-ch", "German", "Switzerland"},
        {u"hr", "Croatian", ""},
        {u"de-ZZ", "German", "Unknown or unspecified country "},
        {u"ger-DE", "German", "Germany"},
        {u"pt-br", "Portuguese", "Brazil"},
        {u"fr-ca-x", "French", "Canada"},
        {u"xx-qq", "", ""},
        {u"x-klingon", "", ""},
    };
    vltest::CTempFolder folder;
    for (const Case& c : cases) {
        // The same path is written anew in each round, so the info object has to read the file
        // each time.
        const std::string path = folder / "p.brlLang";
        writePack(path, c.tag, u"m");
        const auto info = peru::makeObject<CLanguageInfo>(wxString::FromUTF8(path));
        EXPECT_EQ(info->getLanguageName().utf8_string(), c.language);
        EXPECT_EQ(info->getCountryName().utf8_string(), c.country);
        // The native name and the comment come from writePack itself, as the call above passes
        // only the tag and the module id.
        EXPECT_EQ(info->getNativeLanguageName(), "native");
        EXPECT_EQ(info->getComment(), "test pack");
        EXPECT_EQ(info->getModuleId(), "m");
    }
}

TEST(TextLookupTest, PacksAnswerByKeyAndDefaultsStayUnchanged) {
    CLocaleManager* manager = CLocaleManager::getInstance();
    // The first group answers with its "de" pack and the second with "de-de"; the texts of both
    // end up in one lookup.
    ASSERT_TRUE(manager->setLanguage("de-de", false));
    EXPECT_EQ(manager->getLanguage(), "de-de");
    EXPECT_EQ(localized("med.title", "Title"), "Titel");
    EXPECT_EQ(localized("med.onlyEditor", "Editor only"), "nur Editor");
    EXPECT_EQ(localized("med.override", "x"), "from the base library") << "a later group wins";
    EXPECT_EQ(localized("med.empty", "Empty default"), "Empty default") << "a text of length 0 is missing";
    EXPECT_EQ(localized("med.erroroccured", "%PERCENT%% processed"), "%PERCENT%% processed");
    const peru::String dflt("Default");
    // Compares the pointers, not the characters: a missing key must hand back the caller's own
    // string object, not a copy.
    EXPECT_EQ(peru::localize("med.missing", dflt).get(), dflt.get()) << "the very default";
    EXPECT_EQ(peru::localizeToWx("med.title", "Title"), wxString("Titel"));
    wxString out;
    peru::localizeToWx(out, "med.missing", peru::String(u"Grüße ✓"));
    EXPECT_EQ(out, wxString::FromUTF8("Grüße ✓"));

    // The second group has no English pack, yet the call succeeds: one group with a matching pack
    // is enough.
    ASSERT_TRUE(manager->setLanguage("en-us", false));
    EXPECT_EQ(localized("med.title", "Title"), "Title (US)");
    EXPECT_EQ(localized("med.onlyEditor", "Editor only"), "Editor only") << "the table was cleared";

    // A failed change still takes effect: the English texts are gone and the next lookup gives the
    // default.
    EXPECT_FALSE(manager->setLanguage("it", false)) << "no group has Italian";
    EXPECT_EQ(localized("med.title", "Title"), "Title");
}

TEST(TextLookupTest, CatalogueKeysFallBackToWxsOwnTranslations) {
    CLocaleManager* manager = CLocaleManager::getInstance();
    ASSERT_TRUE(manager->setLanguage("de-de", true));
    EXPECT_EQ(localized("id:Cancel", "Cancel"), "Abbrechen");
    // wx's catalogue is asked only when the text after "id:" equals the default. Here "Cancel" and
    // "Abort" differ, so the caller's default is returned and not "Abbrechen".
    EXPECT_EQ(localized("id:Cancel", "Abort"), "Abort") << "the rest of the key is not the default";
    EXPECT_EQ(localized("id:Unknown text here", "Unknown text here"), "Unknown text here");
    EXPECT_EQ(wxString(manager->getCatalogText("Cancel", nullptr)), "Abbrechen");
    EXPECT_EQ(wxGetTranslation("Cancel"), "Abbrechen") << "wx's own requests follow the language";

    // The result speaks for the packs alone. There is no French pack in these groups, but wx's own
    // catalogue still changes to French, as the next line shows.
    EXPECT_FALSE(manager->setLanguage("fr", true));
    EXPECT_EQ(localized("id:Cancel", "Cancel"), "Annuler");
    EXPECT_EQ(localized("med.title", "Title"), "Title");
}

TEST(TextLookupTest, CachedTextsKeepOnePointerAndOutliveLanguageChanges) {
    CLocaleManager* manager = CLocaleManager::getInstance();
    ASSERT_TRUE(manager->setLanguage("de", true));
    const wchar_t* first = manager->getTextById("Cancel", nullptr);
    EXPECT_EQ(manager->getTextById("Cancel", nullptr), first);
    EXPECT_STREQ(first, L"Abbrechen");
    const wchar_t* title = manager->getText("med.title", "Title", nullptr);
    EXPECT_STREQ(title, L"Titel");
    // The two calls differ in the type of their default but share one cache, so they give the same
    // pointer.
    EXPECT_EQ(manager->getString("med.title", L"Title", nullptr), title);
    // A null string has no text to cache and gives a null pointer, not an empty text.
    EXPECT_EQ(manager->cacheText(peru::String(peru::null), true), nullptr);

    ASSERT_TRUE(manager->setLanguage("en-us", true));
    // Callers may still hold the earlier pointers.
    EXPECT_STREQ(first, L"Abbrechen");
    EXPECT_STREQ(title, L"Titel");
    // The same key gets a new entry for the new language instead of overwriting the old text in
    // place, which is why the pointers above stay readable.
    EXPECT_STREQ(manager->getText("med.title", "Title", nullptr), L"Title (US)");
}

TEST(SystemLanguageTest, FromTheEnvironment) {
    struct Case {
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "de-de"}, {"fr_CA.UTF-8", "fr-ca"}, {"C", "en-us"}, {"POSIX", "en-us"}, {"C.UTF-8", "en-us"},
    };
    // Both variables take precedence over LANG, so they are removed for the whole test; a value
    // from the machine would otherwise hide the cases.
    CEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    for (const Case& c : cases) {
        CEnv lang("LANG", c.lang);
        // The encoding after the dot is dropped and the rest becomes a lower-case tag with a
        // hyphen: "de_DE.UTF-8" gives "de-de". The neutral locales "C" and "POSIX" count as
        // "en-us".
        EXPECT_EQ(peru::toStdString(peru::String(CLocaleManager::getSystemLanguageTag().getText().c_str())), c.expected)
            << c.lang;
    }
}

TEST(StandardPathsTest, LocalizedResourcesLieInTheLangFolder) {
    CStandardPaths paths;
    // Builds the expected path from the data folder: a data folder of /usr/share/app gives
    // /usr/share/lang/de/, with the last folder replaced and a separator at the end.
    wxFileName expected = wxFileName::DirName(paths.GetDataDir());
    expected.RemoveLastDir();
    expected.AppendDir("lang");
    expected.AppendDir("de");
    EXPECT_EQ(paths.GetLocalizedResourcesDir("de"), expected.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR));

    CStandardPaths::setLangFolderSource([] { return wxString("/opt/vistalume/share/vistalume/lang"); });
    for (auto category : {wxStandardPaths::ResourceCat_None, wxStandardPaths::ResourceCat_Messages}) {
        EXPECT_EQ(paths.GetLocalizedResourcesDir("de", category), "/opt/vistalume/share/vistalume/lang/de/");
    }
    // A source that already ends in a separator must not lead to a double one.
    CStandardPaths::setLangFolderSource([] { return wxString("/"); });
    EXPECT_EQ(paths.GetLocalizedResourcesDir("de"), "/de/");
    // The source is shared by all CStandardPaths objects, so it is removed again; the checks below
    // and later tests would otherwise still get the root folder.
    CStandardPaths::setLangFolderSource(nullptr);

    EXPECT_EQ(langFolderBeside("/usr/share/vistalume", "de"), "/usr/share/lang/de/");
    // A separator at the end does not count as an empty last folder: "vistalume" is still the part
    // that is replaced.
    EXPECT_EQ(langFolderBeside("/usr/share/vistalume/", "pt_BR"), "/usr/share/lang/pt_BR/");
    EXPECT_EQ(langFolderBeside("/", "de"), "/lang/de/") << "nothing to remove at the root";

    CAppTraits traits;
    // Makes sure that wx gets the application's class through the traits. The next line checks
    // that the data folder is nevertheless the one wx finds itself.
    EXPECT_NE(dynamic_cast<CStandardPaths*>(&traits.GetStandardPaths()), nullptr);
    EXPECT_EQ(traits.GetStandardPaths().GetDataDir(), wxStandardPaths::Get().GetDataDir()) << "wx's data folder";
}
