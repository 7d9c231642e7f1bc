/*
 * Checks the numbers that end up in a VOB's navigation data: the 19-entry VOBU search tables, the
 * video times patched in afterwards, and the button fields of a menu. The search tests build a
 * list of records, run computeVobuSearch forward (true) or backward (false) from one index, and
 * compare raw 32-bit entries. The other tests write into memory and compare bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DiscFakes.h"
#include "TestMedia.h"
#include "dvd/disc/DVDMenu.h"
#include "dvd/mux/VobuSearch.h"

using dms::SFract;
using dms::SVobuSearchRecord;

namespace {

// VOBUs of equal length, one sector each, starting at 0.
std::vector<SVobuSearchRecord> evenVobus(int count, SFract length) {
    std::vector<SVobuSearchRecord> records;
    SFract t;
    for (int i = 0; i < count; ++i) {
        // With one 2048-byte sector per VOBU, a distance in sectors equals the difference of two
        // indices, so expected values can be read as VOBU counts.
        records.push_back(SVobuSearchRecord{t, t + length, uint64_t(i) * 2048});
        t += length;
    }
    return records;
}

constexpr int kHalf = 18;  // 0.5 s
constexpr int kOne = 17;   // 1 s

// Index 0 is the longest step and index 18 the shortest. The steps are exact fractions given as
// whole, numerator and denominator, so SFract(7, 1, 2) is 7.5 s.
TEST(VobuSearch, StepsRunFrom120sDownToHalfASecond) {
    EXPECT_EQ(dms::vobuSearchStep(0), SFract(120, 0, 1));
    EXPECT_EQ(dms::vobuSearchStep(3), SFract(10, 0, 1));
    EXPECT_EQ(dms::vobuSearchStep(4), SFract(7, 1, 2));
    EXPECT_EQ(dms::vobuSearchStep(17), SFract(1, 0, 1));
    EXPECT_EQ(dms::vobuSearchStep(18), SFract(0, 1, 2));
}

TEST(VobuSearch, ShortVobusSetBit30WhenTheSearchPassedSeveral) {
    auto records = evenVobus(20, SFract(0, 1, 5));
    uint32_t out[19];
    dms::computeVobuSearch(true, out, records, 0);
    // 0.5 s lies in VOBU 2 (0.4 .. 0.6); the search passed two records.
    EXPECT_EQ(out[kHalf], 0x80000000u | 0x40000000u | 2u);
    // 1 s lies exactly at the end of VOBU 4, so it belongs to VOBU 5.
    EXPECT_EQ(out[kOne], 0x80000000u | 0x40000000u | 5u);
    // 1.5 s: continuing from VOBU 5 the search passes two more.
    EXPECT_EQ(out[16], 0x80000000u | 0x40000000u | 7u);
    // Beyond the last VOBU.
    EXPECT_EQ(out[0], 0x3FFFFFFFu);
    // Step 4 is 7.5 s, while the 20 VOBUs of 0.2 s cover only 4 s.
    EXPECT_EQ(out[4], 0x3FFFFFFFu);
}

TEST(VobuSearch, OnePassedRecordLeavesBit30Clear) {
    // Each VOBU lasts exactly the shortest step, so moving from one entry to the next passes a
    // single record and only bit 31 joins the distance.
    auto records = evenVobus(10, SFract(0, 1, 2));
    uint32_t out[19];
    dms::computeVobuSearch(true, out, records, 3);
    EXPECT_EQ(out[kHalf], 0x80000001u);
    EXPECT_EQ(out[kOne], 0x80000002u);
    dms::computeVobuSearch(false, out, records, 3);
    EXPECT_EQ(out[kHalf], 0x80000001u);
    EXPECT_EQ(out[kOne], 0x80000002u);
    // VOBU 3 starts at 1.5 s, so going back 1.5 s reaches 0 s, the start of VOBU 0, three sectors
    // away.
    EXPECT_EQ(out[16], 0x80000003u);
    EXPECT_EQ(out[15], 0x3FFFFFFFu);  // 2 s before VOBU 3 is before the first
}

TEST(VobuSearch, LastVobuPointsNowhereForward) {
    auto records = evenVobus(5, SFract(0, 1, 2));
    uint32_t out[19];
    dms::computeVobuSearch(true, out, records, 4);
    for (uint32_t e : out) EXPECT_EQ(e, 0x3FFFFFFFu);
    dms::computeVobuSearch(false, out, records, 0);
    for (uint32_t e : out) EXPECT_EQ(e, 0x3FFFFFFFu);
}

TEST(VobuSearch, HugeDistancesAreCapped) {
    // The second VOBU lies 0x3FFFFFFF sectors on, which fills all 30 distance bits. The entry then
    // equals the value for no target, without bit 31.
    std::vector<SVobuSearchRecord> records = {{SFract(), SFract(0, 1, 2), 0},
                                              {SFract(0, 1, 2), SFract(1, 0, 1), 0x3FFFFFFFull * 2048}};
    uint32_t out[19];
    dms::computeVobuSearch(true, out, records, 0);
    EXPECT_EQ(out[kHalf], 0x3FFFFFFFu);
}

TEST(VobVideoTimes, PatchedIntoEveryPlaceAndStreamPositionKept) {
    auto a = dvdtest::make<dvdtest::CMemoryOutStream>();
    auto b = dvdtest::make<dvdtest::CMemoryOutStream>();
    std::vector<uint8_t> zeros(64, 0);
    a->write(zeros.data(), 64);
    b->write(zeros.data(), 64);
    std::vector<dms::SPtmPatch> patches = {{4, a}, {40, a}, {8, b}};
    dms::patchVobVideoTimes(patches, SFract(1, 1, 2), SFract(2, 0, 1));
    // Start and end are big-endian 90 kHz ticks: 1.5 s is 135000 = 0x00020F58 and 2 s is 180000 =
    // 0x0002BF20.
    const std::vector<uint8_t> expected = {0x00, 0x02, 0x0F, 0x58, 0x00, 0x02, 0xBF, 0x20};
    EXPECT_EQ(std::vector<uint8_t>(a->bytes.begin() + 4, a->bytes.begin() + 12), expected);
    EXPECT_EQ(std::vector<uint8_t>(a->bytes.begin() + 40, a->bytes.begin() + 48), expected);
    EXPECT_EQ(std::vector<uint8_t>(b->bytes.begin() + 8, b->bytes.begin() + 16), expected);
    // Both streams stood at 64 after the zeros were written; patching must return there so that
    // later writes still append.
    EXPECT_EQ(a->tell(), 64);
    EXPECT_EQ(b->tell(), 64);
}

TEST(ButtonFields, ModeColoursAndOrdinals) {
    dms::CBitWriter w(64);
    dms::writeButtonMode(w, 3, 1, 2, 4);
    dms::writeButtonMode(w, 0, 0, 0, 0);
    // The group count and the three types fill successive nibbles: 3, 1, 2, 4 gives 0x31 0x24.
    EXPECT_EQ(dvdtest::bytesOf(w), (std::vector<uint8_t>{0x31, 0x24, 0x00, 0x00}));

    auto menu = dvdtest::make<dms::CDVDMenu>();
    for (int g = 0; g < 3; ++g)
        for (int k = 0; k < 16; ++k) (*menu->getColourTable(g))[k] = uint8_t(0xF0 | ((g * 16 + k) & 0x0F));
    dms::CBitWriter c(64);
    dms::writeButtonColours(c, menu.get());
    auto bytes = dvdtest::bytesOf(c);
    // Three tables of 16 entries at 4 bits each make 24 bytes. The 0xF0 put into the entries must
    // vanish, since only the low nibble is written.
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[7], 0xEF);
    EXPECT_EQ(bytes[8], 0x01);

    auto b1 = dvdtest::make<dms::CDVDButton>(0, 0, 10, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    auto b2 = dvdtest::make<dms::CDVDButton>(0, 0, 10, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    auto stranger = dvdtest::make<dms::CDVDButton>(0, 0, 10, 10, -1, -1, -1, -1, -1, -1, -1, -1);
    menu->addButton(b1.get());
    menu->addButton(b2.get());
    // Ordinals count from 1 in the order of adding; 0 stands for no button and -1 for one that is
    // not in the menu.
    EXPECT_EQ(dms::buttonOrdinal(menu.get(), nullptr), 0);
    EXPECT_EQ(dms::buttonOrdinal(menu.get(), b1.get()), 1);
    EXPECT_EQ(dms::buttonOrdinal(menu.get(), b2.get()), 2);
    EXPECT_EQ(dms::buttonOrdinal(menu.get(), stranger.get()), -1);
}

}  // namespace
