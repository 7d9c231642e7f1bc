// The built-in case tables against the Unicode data files and the decoder.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/string/CaseTables.h"

using namespace peru;

namespace {

// Major/minor of the version that assigned each code point, from DerivedAge.
std::map<uint32_t, int> readAges(const char* path) {
    // Each kept line holds one code point or an inclusive range, then a version after the
    // semicolon. The map gets one entry per code point, so a later lookup needs no range search.
    std::map<uint32_t, int> ages;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A line without '#' gives npos here, and substr(0, npos) keeps it whole.
        line = line.substr(0, line.find('#'));
        size_t semi = line.find(';');
        // Blank and comment-only lines end up without a semicolon and are skipped before stoul,
        // which throws when it finds no number.
        if (semi == std::string::npos) continue;
        std::string range = line.substr(0, semi);
        std::string age = line.substr(semi + 1);
        // stoul stops at the first character that is not a hex digit, so "0041..005A" yields 0x41
        // here and the part after the dots is parsed separately.
        unsigned long first = std::stoul(range, nullptr, 16);
        unsigned long last = first;
        size_t dots = range.find("..");
        if (dots != std::string::npos) last = std::stoul(range.substr(dots + 2), nullptr, 16);
        int major = std::atoi(age.c_str());
        int minor = std::atoi(age.c_str() + age.find('.') + 1);
        // Versions become integers that sort correctly: 3.2 is 302 and 4.0 is 400.
        for (unsigned long cp = first; cp <= last; ++cp) ages[static_cast<uint32_t>(cp)] = major * 100 + minor;
    }
    return ages;
}

// Both vectors are indexed by code point and hold 0x2FA1E entries, one for each code point below
// the table limit.
struct SExpected {
    std::vector<uint32_t> lower, upper;
};

// Simple mappings of characters assigned by 4.0 onto characters assigned by 4.0.
SExpected computeFromData() {
    std::map<uint32_t, int> ages = readAges(PERU_DERIVED_AGE);
    // A code point missing from the age map is unassigned and counts as not old, so neither it nor
    // a mapping onto it enters the expectation.
    auto old = [&](uint32_t cp) {
        auto it = ages.find(cp);
        return it != ages.end() && it->second <= 400;
    };
    SExpected e;
    // Every code point starts out mapping to itself, which is the expected result wherever the
    // data gives no usable mapping.
    for (uint32_t cp = 0; cp < 0x2FA1E; ++cp) {
        e.lower.push_back(cp);
        e.upper.push_back(cp);
    }
    std::ifstream in(PERU_UNICODE_DATA);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ';')) fields.push_back(field);
        while (fields.size() < 15) fields.emplace_back();
        // getline yields no field after a trailing ';', so a line can split into fewer than 15
        // fields; the padding above keeps indexes 12 and 13 valid.
        uint32_t cp = static_cast<uint32_t>(std::stoul(fields[0], nullptr, 16));
        // The limit is tested first because the vectors are indexed by cp below.
        if (cp >= 0x2FA1E || !old(cp)) continue;
        if (!fields[12].empty()) {
            uint32_t to = static_cast<uint32_t>(std::stoul(fields[12], nullptr, 16));
            // The target's age counts too: U+10D0 is old but its upper case came after 4.0, so it
            // keeps itself, as the Examples test also expects.
            if (old(to)) e.upper[cp] = to;
        }
        if (!fields[13].empty()) {
            uint32_t to = static_cast<uint32_t>(std::stoul(fields[13], nullptr, 16));
            if (old(to)) e.lower[cp] = to;
        }
    }
    return e;
}

}  // namespace

TEST(CaseTablesTest, LoadedBeforeMain) {
    // Nothing here calls load, so the global tables must already be filled when the tests run.
    EXPECT_EQ(g_unicodeCaseTables.nLimit, 0x2FA1E);
    EXPECT_NE(g_unicodeCaseTables.pDeltaPages, nullptr);
}

TEST(CaseTablesTest, Examples) {
    struct {
        int32_t c;
        uint32_t lower, upper;
    } cases[] = {
        {'A', 'a', 'A'},        {'a', 'a', 'A'},          {0xE0, 0xE0, 0xC0},       {0xFF, 0xFF, 0x178},
        {0x130, 0x69, 0x130},   {0x131, 0x131, 0x49},     {0x1C5, 0x1C6, 0x1C4},    {0x345, 0x345, 0x399},
        {0x212A, 0x6B, 0x212A}, {0xDF, 0xDF, 0xDF},       {0x1E9E, 0x1E9E, 0x1E9E}, {0x10400, 0x10428, 0x10400},
        {0x10428, 0x10428, 0x10400}, {'7', '7', '7'},     {'!', '!', '!'},          {0x4E00, 0x4E00, 0x4E00},
        {0x2FA1D, 0x2FA1D, 0x2FA1D}, {0x2FA1E, 0x2FA1E, 0x2FA1E}, {0x10FFFF, 0x10FFFF, 0x10FFFF},
        // Mappings onto characters added after 4.0 are not part of it.
        {0x10D0, 0x10D0, 0x10D0}, {0x13A0, 0x13A0, 0x13A0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(toLowerCodePoint(c.c), c.lower) << std::hex << c.c;
        EXPECT_EQ(toUpperCodePoint(c.c), c.upper) << std::hex << c.c;
        EXPECT_EQ(toLowerCodePoint(static_cast<uint32_t>(c.c)), c.lower) << std::hex << c.c;
    }
    // -1 becomes 0xFFFFFFFF, far beyond the limit, and has to come back unchanged rather than
    // index the tables.
    EXPECT_EQ(toLowerCodePoint(-1), static_cast<uint32_t>(-1));
    EXPECT_EQ(toUpperCodePoint(0xFFFFFFFFu), 0xFFFFFFFFu);
}

TEST(CaseTablesTest, WholeTableEqualsTheUnicodeData) {
    SExpected e = computeFromData();
    // With unreadable files the expectation stays the identity and 'A' maps to 'A'; stopping here
    // avoids a list of misleading mismatches.
    ASSERT_EQ(e.lower['A'], 'a') << "data files not read";
    int wrong = 0;
    // Ten reported mismatches end the loop, so a broken table does not flood the output.
    for (uint32_t cp = 0; cp < 0x2FA1E && wrong < 10; ++cp) {
        if (toLowerCodePoint(cp) != e.lower[cp] || toUpperCodePoint(cp) != e.upper[cp]) {
            ++wrong;
            ADD_FAILURE() << std::hex << "U+" << cp << " lower " << toLowerCodePoint(cp) << " want " << e.lower[cp]
                          << " upper " << toUpperCodePoint(cp) << " want " << e.upper[cp];
        }
    }
}

TEST(CaseTablesTest, DecodeRuns) {
    struct {
        std::vector<unsigned char> stream;
        int width;
        int count;
        std::vector<unsigned> values;  // empty: failure
    } cases[] = {
        {{0x80, 0x05, 0x41}, 1, 70, std::vector<unsigned>(70, 0x41)},
        {{0xC3, 0x07, 0x12}, 1, 5, {7, 7, 7, 7, 0x12}},
        {{0x12, 0x34, 0xC1, 0xAB, 0xCD}, 2, 3, {0x1234, 0xABCD, 0xABCD}},
        {{0xC3, 0x07, 0x12}, 1, 6, {}},          // one value short
        {{0xC3, 0x07, 0x12}, 1, 4, {}},          // run overruns the count
        {{0xC3, 0x07, 0x12, 0x13}, 1, 5, {}},    // data left after the count
        {{0x80}, 1, 70, {}},                     // second header byte missing
        {{0xC1, 0x12}, 2, 2, {}},                // value cut short
        {{}, 1, 0, {}},
    };
    for (auto& c : cases) {
        void* block = decodeRuns(c.stream.data(), static_cast<int>(c.stream.size()), c.width, c.count);
        // An empty values list means failure only when count is not zero; an empty stream with
        // count 0 must still return a block.
        if (c.values.empty() && c.count != 0) {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < c.count; ++i) {
            // Two-byte values are big-endian in the stream (0x12, 0x34 is 0x1234) but are read
            // from the block as native uint16_t.
            unsigned v = c.width == 1 ? static_cast<unsigned char*>(block)[i] : static_cast<uint16_t*>(block)[i];
            EXPECT_EQ(v, c.values[static_cast<size_t>(i)]) << i;
        }
        // The caller owns the block and releases it with free.
        std::free(block);
    }
}

TEST(CaseTablesTest, FailedLoadLeavesEmptyTables) {
    SUnicodeCaseTables tables;
    const unsigned char good[] = {0x80, 0x05, 0x00};  // 70 zero values, too few
    EXPECT_FALSE(tables.load({good, 3, 1, good, 3, good, 3}));
    EXPECT_EQ(tables.nLimit, 0);
    EXPECT_EQ(tables.pDeltaPages, nullptr);
    // One zero page and every block pointing at it.
    const unsigned char deltas[] = {0x81, 0xBF, 0x00, 0x00};  // 512 zeros
    // 382 page entries of 512 code points cover 195584, enough for the limit 0x2FA1E (195102); 381
    // would reach only 195072.
    const unsigned char pages[] = {0x81, 0x3D, 0x00};         // 382 zeros
    EXPECT_TRUE(tables.load({deltas, 4, 1, pages, 3, pages, 3}));
    EXPECT_EQ(tables.nLimit, 0x2FA1E);
    // A page number beyond the stored pages is refused.
    const unsigned char badPages[] = {0x81, 0x3C, 0x00, 0x05};
    // This load follows a successful one, so the zero limit below shows that a refused load also
    // drops the earlier tables.
    EXPECT_FALSE(tables.load({deltas, 4, 1, badPages, 4, pages, 3}));
    EXPECT_EQ(tables.nLimit, 0);
    tables.clear();
}
