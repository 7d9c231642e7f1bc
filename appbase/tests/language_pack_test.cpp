// Language packs: strings, header chunks, text tables, damaged counts, tags,
// the language and country tables against iso-codes, and the pack tool
// cross-checked by an independent reader.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LanguagePack.h"
#include "appbase/wxutil/LanguageTables.h"

using namespace wxutil;
using chf::TRef;

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low bytes of v, lowest first: putInt(out, 3, 4) adds 03 00 00 00. Bits above the
// given width are dropped.
void putInt(Bytes& out, uint64_t v, int width) {
    for (int i = 0; i < width; ++i, v >>= 8) out.push_back(static_cast<uint8_t>(v));
}

// The left side is taken by value, so chained sums build new arrays and leave the named pieces
// free to be used again in other cases.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Four id characters, an eight-byte size and the data. The size leaves out the twelve bytes of
// header, so six bytes of data give a chunk of 18. Passing chunks as the data nests them.
Bytes chunk(const char* id, const Bytes& data) {
    Bytes out(id, id + 4);
    putInt(out, data.size(), 8);
    return out + data;
}

// The file starts with an eight-character type and the eight-byte size of the area behind it. The
// type is a parameter so that a test can write a wrong one; it must have at least eight
// characters.
Bytes packFile(const Bytes& area, const char* type = "URESFILE") {
    Bytes out(type, type + 8);
    putInt(out, area.size(), 8);
    return out + area;
}

// A string as stored: the count including the terminator, then the units.
Bytes str(const std::u16string& s) {
    // Uses the library's own writer. The tests of the counts build their bytes by hand where the
    // reader has to be checked independently of it.
    Bytes out;
    writePackString(out, PackString::of(s));
    return out;
}
// A count of zero with no units behind it, which is different from the empty text, whose count is
// 1 for the terminator alone.
Bytes absent() { return Bytes(4, 0); }

// A four-byte entry count, then for each entry four zero bytes, key, text and two absent strings.
// The smallest possible entry is thus 4 + 4 x 4 = 20 bytes.
Bytes table(const std::vector<std::pair<std::u16string, std::u16string>>& entries) {
    Bytes out;
    putInt(out, entries.size(), 4);
    for (const auto& [key, text] : entries) out = out + Bytes(4, 0) + str(key) + str(text) + absent() + absent();
    return out;
}

// The tag is followed by the language name and the country name, in that order; the header test
// reads both back.
Bytes langChunk(const std::u16string& tag) { return chunk("lang", str(tag) + str(u"Deutsch") + str(u"Schweiz")); }

// Copies the table into a sorted map, so comparisons do not depend on the bucket order. Equal keys
// would collapse into one, which is why some tests compare the map's size with the table's count.
std::map<std::u16string, std::u16string> entries(const PackTextTable& t) {
    std::map<std::u16string, std::u16string> out;
    PackTextIterator it(t);
    while (const PackTextEntry* e = it.next()) out[e->key.text] = e->text.text;
    return out;
}

class LanguagePackTest : public ::testing::Test {
protected:
    // Each call with the default name overwrites the previous file. A test that needs two files at
    // once has to pass another name. Building the string from iterators keeps the zero bytes.
    peru::String write(const Bytes& bytes, const std::string& name = "test.brlLang") {
        const std::string path = m_folder / name;
        vltest::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return peru::String::fromUTF8(path);
    }
    vltest::CTempFolder m_folder;
};

std::string utf8(const std::u16string& s) { return peru::toStdString(peru::String(s.c_str(), static_cast<int32_t>(s.size()))); }

}  // namespace

TEST_F(LanguagePackTest, StringCountsTellAbsentEmptyAndTerminatedTexts) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool present;
        std::u16string text;
    };
    Bytes unterminated;
    putInt(unterminated, 3, 4);
    // The loop runs over the array, which includes the literal's own closing zero, so four units
    // are written after the count of 3. The case below cuts off the last two bytes, leaving a, b
    // and c; c is then taken as the terminator and the text is "ab".
    for (char16_t c : u"abc") putInt(unterminated, c, 2);  // 'c' sits where the terminator goes
    Bytes one;
    putInt(one, 1, 4);
    putInt(one, 0, 2);
    const Case cases[] = {
        {"count 0 is absent", absent(), false, u""},
        {"count 1 is the empty text", one, true, u""},
        {"a plain text", str(u"Grüße"), true, u"Grüße"},
        {"the last unit is always the terminator", Bytes(unterminated.begin(), unterminated.end() - 2), true, u"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<chf::CMemoryStream> stream(new chf::CMemoryStream(c.bytes));
        // Starts with old content so that the reader has to replace both the text and the present
        // flag, also for an absent string.
        PackString s = PackString::of(u"stale");
        readPackString(s, stream.get());
        EXPECT_EQ(s.present, c.present);
        EXPECT_EQ(s.text, c.text);
    }
}

TEST_F(LanguagePackTest, CountsBeyondTheBytesLeftRaise) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool isTable;
    };
    Bytes hugeString;
    // The largest 32-bit count, with no unit behind it. At two bytes a unit it would stand for
    // about 8 GB.
    putInt(hugeString, 0xFFFFFFFFu, 4);
    Bytes shortString;
    // The count asks for three units, six bytes, but only two bytes follow.
    putInt(shortString, 3, 4);
    putInt(shortString, 'a', 2);
    Bytes hugeTable;
    // The largest positive value of a signed 32-bit count. The 40 zero bytes added in the case
    // would be enough for two entries of absent strings, so the data runs out only after some
    // entries could have been read.
    putInt(hugeTable, 0x7FFFFFFFu, 4);
    const Case cases[] = {
        {"string of 8 GB", hugeString, false},
        {"string one unit short", shortString, false},
        {"table of 2 billion entries", hugeTable + Bytes(40, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRef<chf::CMemoryStream> stream(new chf::CMemoryStream(c.bytes));
        if (c.isTable) {
            PackTextTable t;
            EXPECT_THROW(readPackTextTable(t, stream.get()), chf::CDamagedError);
        } else {
            PackString s;
            EXPECT_THROW(readPackString(s, stream.get()), chf::CDamagedError);
        }
    }
    // Within a pack, a count that outruns its chunk raises too.
    const peru::String path = write(packFile(langChunk(u"de") + chunk("STMP", chunk("data", hugeTable))));
    // Here the data chunk consists of just the four bytes of the count, and the error has to come
    // through the reader of the whole pack.
    LanguagePackReader reader;
    EXPECT_THROW(readLanguagePackTexts(reader, path), chf::CDamagedError);
}

// The tag depends on the order of the chunks: lang is taken when it comes first or after RSID, but
// not after apid. Module and comment are found in all of these orders, and an empty area leaves
// all three texts empty without raising.
TEST_F(LanguagePackTest, HeaderChunks) {
    struct Case {
        const char* name;
        Bytes area;
        std::u16string tag, module, comment;
    };
    // Two strings are stored; getModuleId is expected to return the first.
    const Bytes apid = chunk("apid", str(u"RivazAdozez") + str(u"x"));
    const Bytes cmnt = chunk("cmnt", str(u"a comment"));
    const Case cases[] = {
        {"lang first", langChunk(u"de-ch") + apid + cmnt, u"de-ch", u"RivazAdozez", u"a comment"},
        {"RSID may come before lang", chunk("RSID", str(u"r1")) + langChunk(u"fr") + cmnt + apid, u"fr", u"RivazAdozez",
         u"a comment"},
        {"apid before lang leaves the tag empty", apid + langChunk(u"de") + cmnt, u"", u"RivazAdozez", u"a comment"},
        {"nothing at all", {}, u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new reader for each case, so that an expected empty tag cannot be confused with one
        // left over from the case before.
        LanguagePackReader reader;
        readLanguagePackHeader(reader, write(packFile(c.area)));
        EXPECT_EQ(reader.tag.getText(), c.tag);
        EXPECT_EQ(reader.getModuleId(), c.module);
        EXPECT_EQ(reader.getComment(), c.comment);
    }
    LanguagePackReader reader;
    readLanguagePackHeader(reader, write(packFile(langChunk(u"de-ch"))));
    EXPECT_EQ(reader.getLanguageName(), u"Deutsch");
    EXPECT_EQ(reader.getCountryName(), u"Schweiz");
}

TEST_F(LanguagePackTest, WrongTypeAndMissingFileRaise) {
    LanguagePackReader reader;
    // The type differs in its last letter only and the rest is a valid pack, so nothing but the
    // type can be the cause of the error.
    EXPECT_THROW(readLanguagePackHeader(reader, write(packFile(langChunk(u"de"), "URESFILX"))), std::exception);
    EXPECT_THROW(readLanguagePackHeader(reader, peru::String::fromUTF8(m_folder / "missing.brlLang")), std::exception);
}

// Tables are replaced, not merged: key "a" of the first STMP is gone after the second has been
// read. The third has no data chunk and leaves the second table in place. An entry with an empty
// text still counts as an entry.
TEST_F(LanguagePackTest, TheLastTextTableCounts) {
    const Bytes area = langChunk(u"de") + chunk("STMP", chunk("lang", str(u"de")) + chunk("data", table({{u"a", u"first"}}))) +
                       chunk("STMP", chunk("RSID", str(u"r")) + chunk("data", table({{u"b", u"second"}, {u"c", u""}}))) +
                       chunk("STMP", chunk("lang", str(u"de")));  // no table: changes nothing
    LanguagePackReader reader;
    readLanguagePackTexts(reader, write(packFile(area)));
    EXPECT_EQ(entries(reader.table), (std::map<std::u16string, std::u16string>{{u"b", u"second"}, {u"c", u""}}));
}

TEST_F(LanguagePackTest, TableDoublesItsBucketsPastFourFifths) {
    // The two sides of the limit: 800 entries are exactly four fifths of 1000 buckets and fit,
    // while the 801st makes it 2000.
    for (int count : {800, 801}) {
        SCOPED_TRACE(count);
        std::vector<std::pair<std::u16string, std::u16string>> list;
        for (int i = 0; i < count; ++i) {
            // The keys are plain ASCII and all different, so widening them character by character
            // is enough and the map in entries() loses none.
            const std::string key = "key." + std::to_string(i);
            list.emplace_back(std::u16string(key.begin(), key.end()), u"t");
        }
        TRef<chf::CMemoryStream> stream(new chf::CMemoryStream(table(list)));
        PackTextTable t;
        // The growth happens inside this call, so entries may have to move to other buckets; the
        // last check walks the table to see that none got lost on the way.
        readPackTextTable(t, stream.get());
        EXPECT_EQ(t.getCount(), count);
        EXPECT_EQ(t.getBucketCount(), count == 800 ? 1000 : 2000);
        EXPECT_EQ(entries(t).size(), static_cast<size_t>(count)) << "every entry is still reachable";
    }
}

TEST_F(LanguagePackTest, HashMixesEveryUnit) {
    // No unit, no mixing: the hash starts at 0. With a single "a" both shifts of 0 add nothing,
    // which leaves 0 ^ 97 = 97.
    EXPECT_EQ(PackTextTable::hashKey(u""), 0u);
    EXPECT_EQ(PackTextTable::hashKey(u"a"), 97u);
    // h = 97: (97 << 5) + (97 >> 2) + 98 = 3104 + 24 + 98 = 3226; 97 ^ 3226
    EXPECT_EQ(PackTextTable::hashKey(u"ab"), 97u ^ 3226u);
    // A negative intermediate shifts arithmetically.
    const uint32_t h = PackTextTable::hashKey(std::u16string(40, u'\xFFFF'));
    EXPECT_NE(h, 0u);
}

// Three STMP chunks: 0 has RSID One and language de-at, 1 has two and de, 2 has three and no
// language. The cases look for the first that passes both filters. The RSID is compared without
// regard to case.
TEST_F(LanguagePackTest, FindChunkHonoursItsFilters) {
    const Bytes area = chunk("STMP", chunk("RSID", str(u"One")) + chunk("lang", str(u"de-at"))) +
                       chunk("STMP", chunk("RSID", str(u"two")) + chunk("lang", str(u"de"))) +
                       chunk("STMP", chunk("RSID", str(u"three")));
    TRef<chf::CChunkFile> file(chf::openChunkFile(write(packFile(area))));
    // The chunk's tag is matched against the one asked for. With de-de, mode 4 accepts the shorter
    // de of chunk 1. Mode 2 wants all of de-de in the chunk's tag, so chunks 0 and 1 fail and
    // chunk 2, having no language, passes.
    const CLanguageTag de(u"de"), deDe(u"de-de");
    struct Case {
        const char16_t* rsid;
        const CLanguageTag* language;
        int mode;
        int expected;  // index of the STMP found, -1 none
    };
    const Case cases[] = {
        {nullptr, nullptr, 0, 0}, {u"TWO", nullptr, 0, 1},  {u"three", nullptr, 0, 2}, {u"four", nullptr, 0, -1},
        {nullptr, &deDe, 4, 1},   {nullptr, &deDe, 2, 2},   {nullptr, &de, 6, 1},     {u"one", &de, 2, 0},
    };
    for (const Case& c : cases) {
        // The search moves through the file, so each case has to start again from the beginning.
        file->reset();
        int index = -1;
        // On success the file stands at the chunk found. Its number is worked out by stepping
        // through a second copy with the same bytes until the position is the same. The copy has
        // its own name, so the file that is still open is not overwritten.
        if (findChunk(file.get(), kChunkStmp, c.rsid, c.language, c.mode)) {
            TRef<chf::CChunkFile> again(chf::openChunkFile(write(packFile(area), "again.brlLang")));
            const int64_t start = file->getPosition();
            for (int i = 0; again->next(); ++i) {
                if (again->getPosition() == start) index = i;
            }
        }
        // The cases have no names, so the message gives the index in the array, taken from the
        // distance between the addresses.
        EXPECT_EQ(index, c.expected) << "case " << (&c - cases);
    }
}

TEST(LanguageTagTest, ParsingAndMatching) {
    struct Parse {
        std::u16string text;
        std::vector<std::u16string> subtags;
    };
    // A leading x- belongs to the subtag behind it, so x-klingon counts as one. The case of the
    // letters is kept. An empty text still has one empty subtag, and a trailing dash adds an empty
    // one.
    const Parse parses[] = {
        {u"x-klingon-ca", {u"x-klingon", u"ca"}},
        {u"X-klingon", {u"X-klingon"}},
        {u"de-ch", {u"de", u"ch"}},
        {u"", {u""}},
        {u"de-", {u"de", u""}},
        {u"a-b-c", {u"a", u"b", u"c"}},
    };
    for (const Parse& p : parses) {
        const CLanguageTag tag(p.text);
        std::vector<std::u16string> got;
        for (int i = 0; i < tag.getSubtagCount(); ++i) got.push_back(tag.getSubtag(i));
        EXPECT_EQ(got, p.subtags) << utf8(p.text);
    }
    // Subtags are compared without regard to case. In the third check x-klingon counts once, not
    // twice, since it is a single subtag.
    EXPECT_EQ(CLanguageTag(u"EN-US").countCommonSubtags(CLanguageTag(u"en-us")), 2);
    EXPECT_EQ(CLanguageTag(u"de-ch").countCommonSubtags(CLanguageTag(u"de-at")), 1);
    EXPECT_EQ(CLanguageTag(u"x-klingon").countCommonSubtags(CLanguageTag(u"x-klingon-ca")), 1);
    EXPECT_EQ(CLanguageTag(u"de").countCommonSubtags(CLanguageTag(u"fr")), 0);

    // In these rows mode 1 needs a common subtag, mode 2 needs all of the other tag in this one,
    // mode 4 all of this tag in the other, and mode 6 both. For de against de-ch one subtag is
    // common: that covers this tag but not the other, so 1 and 4 hold while 2 and 6 do not.
    struct Match {
        const char16_t* self;
        const char16_t* other;
        bool m1, m2, m4, m6;
    };
    const Match matches[] = {
        {u"de", u"de-ch", true, false, true, false},
        {u"de-ch", u"de", true, true, false, false},
        {u"de-ch", u"DE-CH", true, true, true, true},
        {u"de", u"fr", false, false, false, false},
    };
    for (const Match& m : matches) {
        const CLanguageTag self(m.self), other(m.other);
        EXPECT_EQ(self.matches(other, 1), m.m1);
        EXPECT_EQ(self.matches(other, 2), m.m2);
        // Mode 0 has to give the same answer as mode 2, so it is checked against the same column.
        EXPECT_EQ(self.matches(other, 0), m.m2);
        EXPECT_EQ(self.matches(other, 4), m.m4);
        EXPECT_EQ(self.matches(other, 6), m.m6);
    }
}

// ---- tables against Debian's iso-codes

namespace {

// The objects of an iso-codes JSON file: one "key": "value" per line.
std::vector<std::map<std::string, std::string>> readIsoCodes(const std::string& file) {
    // A reader by lines, not a JSON parser: it depends on each key and value standing on one line
    // and on closing braces having a line without quotes. A file that cannot be opened gives an
    // empty list.
    std::vector<std::map<std::string, std::string>> out;
    std::ifstream in("/usr/share/iso-codes/json/" + file);
    std::string line;
    std::map<std::string, std::string> current;
    while (std::getline(in, line)) {
        const size_t first = line.find('"');
        if (line.find('}') != std::string::npos && first == std::string::npos) {
            // The brace that closes the whole document comes when nothing has been collected, so
            // it adds no empty object.
            if (!current.empty()) out.push_back(current);
            current.clear();
            continue;
        }
        // Without a quote on the line, first is npos and first + 1 wraps to 0, which makes the
        // search harmless; the line is dropped by the check below. A line that opens an array has
        // a key but no quoted value and is dropped there as well.
        const size_t keyEnd = line.find('"', first + 1);
        const size_t valueStart = line.find('"', keyEnd + 1);
        // Searching from the end keeps quotes inside a value as part of it. Escapes are taken over
        // as they stand.
        const size_t valueEnd = line.rfind('"');
        if (first == std::string::npos || valueStart == std::string::npos || valueEnd <= valueStart) continue;
        current[line.substr(first + 1, keyEnd - first - 1)] = line.substr(valueStart + 1, valueEnd - valueStart - 1);
    }
    return out;
}

std::string latin1ToUtf8(const char* text) {
    std::string out;
    // Read as unsigned, since a plain char may be negative, and bytes from 0x80 up would then pass
    // the ASCII test. Latin-1 values equal the code points, so two bytes are enough: 0xE9 becomes
    // 0xC3 0xA9.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p < 0x80) out.push_back(static_cast<char>(*p));
        else {
            out.push_back(static_cast<char>(0xC0 | *p >> 6));
            out.push_back(static_cast<char>(0x80 | (*p & 0x3F)));
        }
    }
    return out;
}

}  // namespace

TEST(LanguageTablesTest, TellingRows) {
    struct Case {
        const char* code;
        const char* name;
    };
    // Two-letter and three-letter codes lead to the same names, in either case, and so do both of
    // the three-letter codes for German, deu and ger.
    const Case languages[] = {
        {"hr", "Croatian"}, {"sr", "Serbian"}, {"de", "German"}, {"DEU", "German"}, {"ger", "German"},
        {"ine", "Indo-European (Other)"}, {"mak", "Macedonian"}, {"ss", "Siswant"}, {"ssw", "Siswant"},
        {"ml", "Maltese"}, {"el", "Greek, Modern (1453-)"}, {"es", "Spanish"}, {"sv", "Swedish"},
        {"jw", "Javanese"},
    };
    for (const Case& c : languages) {
        const int row = findLanguageIndex(c.code);
        ASSERT_GE(row, 0) << c.code;
        EXPECT_STREQ(getLanguageTableName(row), c.name) << c.code;
    }
    // Codes that are empty, too short, too long or simply not listed give -1 and not a near match.
    for (const char* code : {"", "d", "deut", "zz", "qqq"}) EXPECT_EQ(findLanguageIndex(code), -1) << code;
    // The space at the end of two of these names is part of the table's text, and the comparison
    // is exact.
    const Case countries[] = {
        {"ch", "Switzerland"}, {"AG", "Antigua & Barbuda"}, {"MD", "Moldova, Republic of "},
        {"ZZ", "Unknown or unspecified country "}, {"ZR", "Zaire"}, {"AN", "Netherlands Antilles"},
    };
    for (const Case& c : countries) {
        const int row = findCountryIndex(c.code);
        ASSERT_GE(row, 0) << c.code;
        EXPECT_STREQ(getCountryTableName(row), c.name) << c.code;
    }
    EXPECT_EQ(findCountryIndex("XX"), -1);
    EXPECT_EQ(getLanguageTableSize(), 404);
    EXPECT_EQ(getCountryTableSize(), 245);
    // MN before MM, otherwise by code.
    EXPECT_EQ(findCountryIndex("MN") + 1, findCountryIndex("MM"));
}

TEST(LanguageTablesTest, OtherRowsCarryIsoCodesNames) {
    std::map<std::string, std::string> byCode3;
    for (const auto& e : readIsoCodes("iso_639-2.json")) {
        // An entry with a second, bibliographic code is stored under both, because a table row may
        // use either one.
        byCode3.emplace(e.at("alpha_3"), e.at("name"));
        if (e.count("bibliographic")) byCode3.emplace(e.at("bibliographic"), e.at("name"));
    }
    // Stops here when the data is not installed; otherwise nearly every row would fail with an
    // empty expected name.
    ASSERT_GT(byCode3.size(), 400u) << "iso-codes is missing (scripts/install-deps.sh installs it)";
    // Rows that keep their own names: changed, withdrawn or named twice.
    const std::set<std::string> own = {"",        "ine",     "mac/mak", "mak", "ssw",     "mlt", "deu/ger",
                                       "ell/gre", "esl/spa", "sve/swe", "esk", "gae/gdh", "gai/iri", "kus",
                                       "max",     "mol",     "scr",     "tru"};
    int compared = 0;
    for (int row = 0; row < getLanguageTableSize(); ++row) {
        const std::string codes = getLanguageTableCodes3(row);
        if (own.count(codes)) continue;
        std::string expected;
        // Goes through the codes separated by slashes and takes the first one that has a name. For
        // "abc/xyz" that is abc from 0 to 3, then xyz from 4 on. If none is known, expected stays
        // empty and the comparison fails.
        for (size_t from = 0; from <= codes.size() && expected.empty();) {
            const size_t slash = codes.find('/', from);
            const std::string code = codes.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
            if (auto it = byCode3.find(code); it != byCode3.end()) expected = it->second;
            if (slash == std::string::npos) break;
            from = slash + 1;
        }
        EXPECT_EQ(latin1ToUtf8(getLanguageTableName(row)), expected) << codes;
        ++compared;
    }
    // 383 rows. Guards against rows being skipped unnoticed: the set has 18 texts but 21 rows are
    // left out, so at least one text stands on more than one row.
    EXPECT_EQ(compared, 404 - 21);

    std::map<std::string, std::string> current, withdrawn;
    for (const auto& e : readIsoCodes("iso_3166-1.json")) current.emplace(e.at("alpha_2"), e.at("name"));
    for (const auto& e : readIsoCodes("iso_3166-3.json")) withdrawn.emplace(e.at("alpha_2"), e.at("name"));
    // Countries whose names in the table are not compared with iso-codes; the rows test above pins
    // a few of them directly.
    const std::set<std::string> ownCountries = {"AG", "HM", "PM", "SJ", "ST", "TC", "TT",
                                                "VC", "WF", "MD", "ZZ", "ZR", "CS"};
    for (int row = 0; row < getCountryTableSize(); ++row) {
        const std::string code = getCountryTableCode(row);
        if (ownCountries.count(code)) continue;
        const auto it = current.find(code);
        // Current countries take precedence over withdrawn ones. A code in neither list gets an
        // empty name from operator[], which makes the comparison fail.
        const std::string expected = it != current.end() ? it->second : withdrawn[code];
        EXPECT_EQ(latin1ToUtf8(getCountryTableName(row)), expected) << code;
    }
}

// ---- the pack tool and an independent reader

TEST_F(LanguagePackTest, ToolBuildsPacksThatBothReadersAgreeOn) {
    const std::string list = m_folder / "list.txt";
    // Key and text are separated by a tab. The comment and the blank line give no entry, so five
    // remain, the one with the empty text included. The doubled backslashes reach the file as
    // single ones, and the tool turns the sequences into a line break, a tab and a backslash.
    vltest::writeFile(list,
                      "# a comment line\n"
                      "med.title\tTitel\n"
                      "\n"
                      "id:Cancel\tStornieren\n"
                      "med.progress\t%PERCENT%% verarbeitet\n"
                      "med.lines\tEins\\nZwei\\tDrei \\\\ Grüße ✓\n"
                      "med.empty\t\n");
    const std::string pack = m_folder / "RivazAdozez-de.brlLang";
    // The command goes through the shell, so each path is put in single quotes and must not
    // contain one itself.
    const std::string command = std::string("'") + LANGPACK_TOOL + "' --out '" + pack +
                                "' --lang de --language-name Deutsch --country-name '' --module RivazAdozez "
                                "--comment 'Deutsche Texte' '" + list + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Checks the type at the start of the file with an outside tool, independent of both readers.
    EXPECT_EQ(vltest::commandOutput("xxd -l 8 -p '" + pack + "'"), "5552455346494c45") << "URESFILE";

    LanguagePackReader reader;
    readLanguagePackTexts(reader, peru::String::fromUTF8(pack));
    EXPECT_EQ(reader.tag.getText(), u"de");
    EXPECT_EQ(reader.getModuleId(), u"RivazAdozez");
    EXPECT_EQ(reader.getComment(), u"Deutsche Texte");
    const auto texts = entries(reader.table);
    EXPECT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts.at(u"med.lines"), u"Eins\nZwei\tDrei \\ Grüße ✓");

    // The independent reader prints its entries as JSON; compare as text.
    std::string expected = "[";
    // The map runs in key order, which agrees with Python's sorted() because these keys are ASCII.
    for (const auto& [key, text] : texts) {
        // Has to escape just as json.dumps does with ensure_ascii off, where letters outside ASCII
        // stay as they are. It covers the special characters that occur in this list; another
        // control character would need a rule of its own.
        auto quote = [](const std::string& s) {
            std::string out = "\"";
            for (char c : s) {
                if (c == '\n') out += "\\n";
                else if (c == '\t') out += "\\t";
                else if (c == '\\' || c == '"') out += std::string("\\") + c;
                else out += c;
            }
            return out + "\"";
        };
        // A size above 1 means that something follows the opening bracket, so the first entry gets
        // no comma in front.
        if (expected.size() > 1) expected += ", ";
        expected += "[" + quote(utf8(key)) + ", " + quote(utf8(text)) + "]";
    }
    expected += "]";
    const std::string script = std::string(PACK_READER_SCRIPT);
    // Prints two lines: the sorted entries, then language, module and comment. They are split at
    // the first newline, which cannot come from a text because JSON writes it as an escape.
    const std::string sorted = vltest::commandOutput(
        "python3 -c 'import json,subprocess,sys; r=json.loads(subprocess.check_output([\"python3\", sys.argv[1], "
        "sys.argv[2]])); print(json.dumps(sorted(r[\"entries\"]), ensure_ascii=False)); "
        "print(json.dumps([r[\"lang\"], r[\"apid\"], r[\"cmnt\"]], ensure_ascii=False))' '" + script + "' '" + pack + "'");
    const size_t newline = sorted.find('\n');
    ASSERT_NE(newline, std::string::npos) << sorted;
    EXPECT_EQ(sorted.substr(0, newline), expected);
    // The country name given as '' is stored as an empty text, while the second string of apid,
    // which was not given, is absent and appears as null.
    EXPECT_EQ(sorted.substr(newline + 1), "[[\"de\", \"Deutsch\", \"\"], [\"RivazAdozez\", null], \"Deutsche Texte\"]");
}

TEST_F(LanguagePackTest, ToolRefusesMalformedLists) {
    const std::string list = m_folder / "bad.txt";
    vltest::writeFile(list, "no tab on this line\n");
    const std::string command = std::string("'") + LANGPACK_TOOL + "' --out '" + (m_folder / "x.brlLang") +
                                "' --lang de '" + list + "' 2>/dev/null";
    // Any exit status other than zero counts as a refusal. The tool's own error message is
    // discarded to keep the test output readable.
    EXPECT_NE(std::system(command.c_str()), 0);
}

// Reads the packs that the build itself produced, so they have to exist before this test runs.
// Only the tag and a table that is not empty are checked, so the texts can change freely.
TEST(BuiltPacksTest, EnglishPacksOfTheBuildAreReadable) {
    for (const char* name : {"RivazAdozez-en-us.brlLang", "peru-en-us.brlLang"}) {
        LanguagePackReader reader;
        readLanguagePackTexts(reader, peru::String::fromUTF8(std::string(BUILT_LANG_DIR) + "/" + name));
        EXPECT_EQ(reader.tag.getText(), u"en-us") << name;
        EXPECT_GT(reader.table.getCount(), 0) << name;
    }
}
