// The information-file writers on disc models with hand-made cell records:
// headers, program chains and their tables, address and time maps.
#include <gtest/gtest.h>

#include "DiscFakes.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/ifo/DVDIFO_VMG.h"
#include "dvd/ifo/DVDIFO_VTS.h"

using dvdtest::make;

namespace {

// Stands in for a parsed input stream: it answers the questions about kind, codec, language and
// format from its constructor arguments, so the writers can be tested without media files.
class CStreamSource : public dvdtest::CFakeSource {
public:
    CStreamSource(int32_t kind, int32_t codec, peru::P<dms::IMediaFormat> format, const char* language = "")
        : m_kind(kind), m_codec(codec), m_format(std::move(format)), m_language(language) {}
    int32_t getKind() override { return m_kind; }
    int32_t getCodec() override { return m_codec; }
    peru::String getLanguage() override { return peru::String(m_language); }
    peru::P<dms::IMediaFormat> getFormat() override { return m_format; }

private:
    int32_t m_kind;
    int32_t m_codec;
    peru::P<dms::IMediaFormat> m_format;
    // Keeps only the pointer, so the text must outlive the object; the callers here pass string
    // literals.
    const char* m_language;
};

// Builds media with one 25 fps MPEG-2 video stream and the given number of 48 kHz stereo MPEG
// audio streams. Only the first audio stream gets a language, "en".
peru::P<dms::CDVDMedia> makeMedia(int32_t width, int32_t height, int32_t aspect, int32_t audioStreams) {
    auto media = make<dms::CDVDMedia>();
    auto video = make<CStreamSource>(dms::kKindVideo, dms::kCodecMpeg2Video,
                                     make<dms::CVideoFormat>(dms::SFract(25, 0, 1), width, height, aspect));
    media->setStream(dms::kKindVideo, video.get(), 0);
    for (int32_t i = 0; i < audioStreams; ++i) {
        auto audio = make<CStreamSource>(dms::kKindAudio, dms::kCodecMpegAudio, make<dms::CAudioFormat>(48000, 2),
                                         i == 0 ? "en" : "");
        media->setStream(dms::kKindAudio, audio.get(), i);
    }
    return media;
}

// A cell of VOBUs of the given lengths in seconds, starting at time `at`.
peru::P<dms::SCellRecord> makeCell(int32_t vobId, int32_t cellId, int64_t startSector, std::vector<double> vobus,
                                   double at = 0.0, int32_t sectorsPerVobu = 10) {
    // VOBUs are laid end to end from startSector, each taking sectorsPerVobu sectors. Lengths
    // {0.5, 0.5} from sector 0 give VOBUs at 0 and 10, lastVobuSector 10 and a byte length of 20
    // sectors.
    auto cell = make<dms::SCellRecord>();
    cell->vobId = vobId;
    cell->cellId = cellId;
    cell->startByte = startSector * 2048;
    int64_t sector = startSector;
    double t = at;
    for (double d : vobus) {
        dms::SVobuEntry e;
        // Whole milliseconds, exact as fractions.
        e.nominalStart = dms::SFract(0, int64_t(t * 1000 + 0.5), 1000);
        e.nominalEnd = dms::SFract(0, int64_t((t + d) * 1000 + 0.5), 1000);
        e.start = e.nominalStart;
        e.end = e.nominalEnd;
        e.startByte = sector * 2048;
        cell->vobus.push_back(e);
        cell->lastVobuSector = static_cast<int32_t>(sector);
        sector += sectorsPerVobu;
        t += d;
    }
    cell->byteLength = (sector - startSector) * 2048;
    cell->duration = t - at;
    return cell;
}

// A big-endian view of a writer's output that does not own the bytes. Reading past the end yields
// 0xEE filler, so a wrong table offset normally fails an expectation; text() has no such check and
// needs a range inside the buffer.
struct Bytes {
    const uint8_t* p;
    int32_t size;
    uint32_t u8(int32_t at) const { return at < size ? p[at] : 0xEEEEEEEE; }
    uint32_t u16(int32_t at) const { return (u8(at) << 8) | u8(at + 1); }
    uint32_t u32(int32_t at) const { return (u16(at) << 16) | u16(at + 2); }
    std::string text(int32_t at, int32_t n) const { return std::string(reinterpret_cast<const char*>(p) + at, n); }
};

// Take the view after build() and keep the writer alive while using it, because the view only
// points into the writer's data.
Bytes bytesOf(const dms::CDVDIFOBase& writer) { return Bytes{writer.getData(), writer.getLength()}; }

// The outer list holds chapters and the inner one the media played in each, so {{m}, {m, m}} makes
// two chapters with three play elements. An empty list gives a movie without chapters.
dms::CDVDMovie* addMovie(dms::CDVDTitle* title, const std::vector<std::vector<dms::IMedia*>>& chapters) {
    dms::CDVDMovie* movie = title->addMovie();
    for (const auto& elements : chapters) {
        auto chapter = make<dms::CDVDChapter>();
        for (dms::IMedia* media : elements) chapter->addPlayElement(make<dms::CDVDPlayElement>(media).get());
        movie->addChapter(chapter.get());
    }
    return movie;
}

// Gives each test a fresh disc and one shared media object: 720 x 576, aspect code 3, one audio
// stream.
class IfoTest : public ::testing::Test {
protected:
    IfoTest() : m_disc(make<dms::CDVDDisc>()), m_media(makeMedia(720, 576, 3, 1)) {}
    peru::P<dms::CDVDDisc> m_disc;
    peru::P<dms::CDVDMedia> m_media;
};

TEST_F(IfoTest, TitleSetHeaderAndTableAddresses) {
    dms::CDVDTitle* title = m_disc->addTitle();
    dms::CDVDMovie* movie = addMovie(title, {{m_media.get()}, {m_media.get(), m_media.get()}});
    movie->setPreCommands("GPRM4=GPRM9;");
    auto writer = make<dms::CDVDIFO_VTS>(title);
    // Three cells for the three play elements, holding four VOBUs in all and covering sectors
    // 0-19, 20-29 and 30-39. The VOB size of 40 sectors set below has to agree with them.
    writer->addTitleCell(movie, makeCell(1, 1, 0, {0.5, 0.5}).get());
    writer->addTitleCell(movie, makeCell(1, 2, 20, {1.0}).get());
    writer->addTitleCell(movie, makeCell(1, 3, 30, {1.0}).get());
    title->setTitleVobSize(40 * 2048);
    int64_t length = writer->build(1);
    Bytes b = bytesOf(*writer);
    ASSERT_EQ(length, b.size);
    EXPECT_EQ(length % 2048, 0);
    EXPECT_EQ(b.text(0, 12), "DVDVIDEO-VTS");
    EXPECT_EQ(b.u8(0x21), 0x11u);
    // Sector addresses of an end are inclusive and count from 0, hence the minus one.
    EXPECT_EQ(b.u32(0x1C), uint32_t(length / 2048 - 1));
    // The title set spans the information file, 40 sectors of title VOB and the backup copy, so
    // the information file's length counts twice.
    EXPECT_EQ(b.u32(0x0C), uint32_t((2 * length + 40 * 2048) / 2048 - 1));
    // No menu VOB: the title VOBs follow the information file at once.
    EXPECT_EQ(b.u32(0xC0), 0u);
    EXPECT_EQ(b.u32(0xC4), uint32_t(length / 2048));
    EXPECT_EQ(b.u32(0x80), 0x3D7u);
    // Every table starts on its own sector; the unwritten menu address tables stay 0.
    for (int32_t at : {0xC8, 0xCC, 0xD0, 0xD4, 0xE0, 0xE4}) {
        uint32_t sector = b.u32(at);
        EXPECT_GT(sector, 0u) << std::hex << at;
        EXPECT_LT(sector, uint32_t(length / 2048)) << std::hex << at;
    }
    EXPECT_EQ(b.u32(0xD8), 0u);
    EXPECT_EQ(b.u32(0xDC), 0u);

    // Title attributes: MPEG-2, PAL, 16:9, 720 x 576; one MPEG audio stream, "en".
    EXPECT_EQ(b.u16(0x200), 0x5C01u);
    EXPECT_EQ(b.u16(0x202), 1u);
    // The top three bits, 010, are the MPEG audio format, and the later pair 01 says that a
    // language code follows.
    EXPECT_EQ(b.u8(0x204), 0x44u);
    // The low three bits hold the channel count less one, so stereo gives 1.
    EXPECT_EQ(b.u8(0x205), 0x41u);
    EXPECT_EQ(b.text(0x206, 2), "en");

    // Part-of-title table: title 1, programs 1 and 2.
    int32_t ptt = int32_t(b.u32(0xC8)) * 2048;
    EXPECT_EQ(b.u16(ptt), 1u);
    int32_t first = ptt + int32_t(b.u32(ptt + 8));
    // The high half is the program chain and the low half the program within it: chain 1, program
    // 1, then program 2.
    EXPECT_EQ(b.u32(first), 0x00010001u);
    EXPECT_EQ(b.u32(first + 4), 0x00010002u);

    // Cell addresses and the VOBU map.
    int32_t cadt = int32_t(b.u32(0xE0)) * 2048;
    EXPECT_EQ(b.u16(cadt), 1u);
    // The last byte of the table, counted from its start: an 8-byte header and three 12-byte
    // entries end at byte 43.
    EXPECT_EQ(b.u32(cadt + 4), 8u + 3 * 12 - 1);
    // VOB 1 in the upper two bytes, then cell 1, then an unused byte.
    EXPECT_EQ(b.u32(cadt + 8), 0x00010100u);
    EXPECT_EQ(b.u32(cadt + 12), 0u);
    EXPECT_EQ(b.u32(cadt + 16), 19u);
    // The third entry starts after two 12-byte ones, and its last sector is 30 + 10 - 1 = 39.
    EXPECT_EQ(b.u32(cadt + 8 + 24 + 8), 39u);
    int32_t admap = int32_t(b.u32(0xE4)) * 2048;
    EXPECT_EQ(b.u32(admap), 4u + 4 * 4 - 1);
    // The map runs on across the cell borders: four VOBUs at 0, 10, 20 and 30, although there are
    // only three cells.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.u32(admap + 4 + 4 * i), uint32_t(10 * i));

    // The model keeps the category and attribute area for the video manager.
    ASSERT_EQ(title->vtsAttributes.size(), 768u);
    // The kept area begins at offset 0x100 of the file, so its byte 0x100 is the video attribute
    // byte seen above at 0x200.
    EXPECT_EQ(title->vtsAttributes[0x100], 0x5Cu);
}

TEST_F(IfoTest, ProgramChainOfCellsAndCommands) {
    dms::CDVDTitle* title = m_disc->addTitle();
    title->setMaxMovies(2);
    dms::CDVDMovie* movie = addMovie(title, {{m_media.get()}, {m_media.get(), m_media.get()}});
    movie->getChapters()[1]->getPlayElements()[0]->setCommands("GPRM5=1;");
    movie->getChapters()[1]->getPlayElements()[1]->setCommands("GPRM5=2;");
    movie->getChapters()[1]->getPlayElements()[1]->setStillTime(7);
    movie->setPreCommands("GPRM4=GPRM9;GPRM9=0;");
    movie->setPostCommands("GPRM1=1;CallSS FP,1;");
    movie->getProhibitedOperations()[4] = true;
    movie->getProhibitedOperations()[3] = true;
    *movie->getPaletteEntry(0) = {9, 255, 250, 0};
    *movie->getPaletteEntry(1) = {0, 100, 100, 100};
    dms::CDVDMovie* empty = addMovie(title, {});
    *empty->getPaletteEntry(0) = {9, 255, 250, 0};

    auto writer = make<dms::CDVDIFO_VTS>(title);
    writer->addTitleCell(movie, makeCell(1, 1, 0, {1.0}).get());
    writer->addTitleCell(movie, makeCell(1, 2, 10, {1.0}).get());
    writer->addTitleCell(movie, makeCell(1, 3, 20, {0.5, 1.0}).get());
    writer->build(1);
    Bytes b = bytesOf(*writer);

    int32_t pgcit = int32_t(b.u32(0xCC)) * 2048;
    ASSERT_EQ(b.u16(pgcit), 2u);
    // Each title chain is its title's entry.
    EXPECT_EQ(b.u8(pgcit + 8), 0x81u);
    // Bit 0x80 marks an entry chain and the low bits carry the title number, here 2.
    EXPECT_EQ(b.u8(pgcit + 16), 0x82u);
    // Search pointers take 8 bytes each from offset 8, with the chain's offset in the last four:
    // at 12 for the first chain and at 20 for the second.
    int32_t pgc = pgcit + int32_t(b.u32(pgcit + 12));
    EXPECT_EQ(b.u8(pgc + 2), 2u);
    EXPECT_EQ(b.u8(pgc + 3), 3u);
    // 0x52 is the frame rate code 0x40 for 25 fps plus 12 in BCD; the half second is 12.5 frames,
    // rounded down.
    EXPECT_EQ(b.u32(pgc + 4), 0x00000352u);  // 3.5 s at 25: 00:00:03 and 12 frames
    // Two flags were set on the movie but a single bit is expected, so the chain must not carry
    // both.
    EXPECT_EQ(b.u32(pgc + 8), 1u << 3);
    EXPECT_EQ(b.u16(pgc + 0x0C), 0x8000u);
    EXPECT_EQ(b.u16(pgc + 0x0E), 0u);
    // Palette limited to video levels once the chain has cells.
    EXPECT_EQ(b.u32(pgc + 0xA4), 0x00EBF010u);
    EXPECT_EQ(b.u32(pgc + 0xA8), 0x00646464u);

    int32_t commands = pgc + int32_t(b.u16(pgc + 0xE4));
    // The command table follows the fixed 0xEC bytes of the chain directly.
    EXPECT_EQ(b.u16(pgc + 0xE4), 0xECu);
    EXPECT_EQ(b.u16(commands), 2u);
    EXPECT_EQ(b.u16(commands + 2), 2u);
    EXPECT_EQ(b.u16(commands + 4), 2u);
    // The last byte of the command table: 8 header bytes plus six commands of 8 bytes end at 55.
    EXPECT_EQ(b.u16(commands + 6), 8u * 6 + 7);

    int32_t map = pgc + int32_t(b.u16(pgc + 0xE6));
    // The map gives each program's first cell. Chapter 1 has one cell, so chapter 2 starts at cell
    // 2 and also holds cell 3.
    EXPECT_EQ(b.u8(map), 1u);
    EXPECT_EQ(b.u8(map + 1), 2u);
    int32_t playback = pgc + int32_t(b.u16(pgc + 0xE8));
    struct SCellCase {
        uint32_t flags, still, command, first, lastVobu, last;
    };
    // Only the first cell has flag 0x02, the clock discontinuity. Command numbers count from 1,
    // with 0 for none, and the last cell shows why lastVobu (30) and last (39) differ from first
    // (20): it has two VOBUs.
    const SCellCase cells[] = {{0x02, 0, 0, 0, 0, 9}, {0x00, 0, 1, 10, 10, 19}, {0x00, 7, 2, 20, 30, 39}};
    for (int i = 0; i < 3; ++i) {
        int32_t at = playback + 24 * i;
        EXPECT_EQ(b.u8(at), cells[i].flags) << i;
        EXPECT_EQ(b.u8(at + 2), cells[i].still) << i;
        EXPECT_EQ(b.u8(at + 3), cells[i].command) << i;
        EXPECT_EQ(b.u32(at + 8), cells[i].first) << i;
        EXPECT_EQ(b.u32(at + 12), 0u) << i;
        EXPECT_EQ(b.u32(at + 16), cells[i].lastVobu) << i;
        EXPECT_EQ(b.u32(at + 20), cells[i].last) << i;
    }
    int32_t position = pgc + int32_t(b.u16(pgc + 0xEA));
    // Position entries take 4 bytes, so offset 8 is the third cell: VOB 1, cell 3.
    EXPECT_EQ(b.u32(position + 8), 0x00010003u);

    // A chain without chapters or cells: no program map nor cell tables, palette as it was.
    int32_t second = pgcit + int32_t(b.u32(pgcit + 20));
    EXPECT_EQ(b.u8(second + 2), 0u);
    EXPECT_EQ(b.u16(second + 0xE6), 0u);
    EXPECT_EQ(b.u16(second + 0xE8), 0u);
    EXPECT_EQ(b.u16(second + 0xEA), 0u);
    // Without cells even the leading 9 and the value 255 are written unchanged, unlike in the
    // first chain.
    EXPECT_EQ(b.u32(second + 0xA4), 0x09FFFA00u);
}

TEST_F(IfoTest, MenuUnitsListTheirKindsAndLanguages) {
    dms::CDVDTitle* title = m_disc->addTitle();
    addMovie(title, {{m_media.get()}});
    title->addMenu("en", 128);
    title->addMenu("en", 8);
    title->addMenu("fr", 128);
    auto writer = make<dms::CDVDIFO_VTS>(title);
    writer->build(1);
    Bytes b = bytesOf(*writer);
    int32_t ut = int32_t(b.u32(0xD0)) * 2048;
    ASSERT_EQ(b.u16(ut), 2u);
    // Both search pointers first, then both units.
    EXPECT_EQ(b.text(ut + 8, 2), "en");
    // The kinds of a language's menus are combined by OR: 128 | 8 = 0x88 for English, while French
    // has only 128.
    EXPECT_EQ(b.u8(ut + 11), 0x88u);
    EXPECT_EQ(b.text(ut + 16, 2), "fr");
    EXPECT_EQ(b.u8(ut + 19), 0x80u);
    uint32_t en = b.u32(ut + 12);
    uint32_t fr = b.u32(ut + 20);
    // The first unit follows the 8-byte header and two 8-byte search pointers: 8 + 2 * 8 = 24.
    EXPECT_EQ(en, 24u);
    EXPECT_GT(fr, en);
    int32_t unit = ut + int32_t(en);
    EXPECT_EQ(b.u16(unit), 2u);
    // Entry bit 0x80 plus the menu number: kind 128 is menu 3 in a title set, while the same kind
    // gives 2 for the video manager in the check below. Kind 8 is menu 7.
    EXPECT_EQ(b.u8(unit + 8), 0x83u);
    EXPECT_EQ(b.u8(unit + 16), 0x87u);

    EXPECT_EQ(dms::CDVDIFOBase::menuIdOfKind(128, true), 2);
    EXPECT_EQ(dms::CDVDIFOBase::menuIdOfKind(-1, false), 0);
    // A kind without a menu number yields -1, which differs from the 0 returned for kind -1.
    EXPECT_EQ(dms::CDVDIFOBase::menuIdOfKind(3, false), -1);
}

TEST_F(IfoTest, TimeMapPointsAndTheirContinuationFlags) {
    dms::CDVDTitle* title = m_disc->addTitle();
    title->setMaxMovies(2);
    dms::CDVDMovie* movie = addMovie(title, {{m_media.get()}, {m_media.get()}});
    auto writer = make<dms::CDVDIFO_VTS>(title);
    // VOBUs at sectors 0, 10, 20; the second spans the points 1, 2 and 3 s.
    writer->addTitleCell(movie, makeCell(1, 1, 0, {0.5, 3.0, 0.7}).get());
    // The next cell's clock runs on from 4.2 s.
    writer->addTitleCell(movie, makeCell(1, 2, 30, {1.0}, 4.2).get());
    writer->build(1);
    Bytes b = bytesOf(*writer);
    int32_t tmapt = int32_t(b.u32(0xD4)) * 2048;
    ASSERT_EQ(b.u16(tmapt), 1u);
    int32_t map = tmapt + int32_t(b.u32(tmapt + 8));
    EXPECT_EQ(b.u8(map), 1u);
    // The playing time is 0.5 + 3.0 + 0.7 + 1.0 = 5.2 s, so one point per second gives five
    // points.
    ASSERT_EQ(b.u16(map + 2), 5u);
    const uint32_t flag = 0x80000000u;
    // Points 1 to 3 s fall in the VOBU from 0.5 to 3.5 s at sector 10, 4 s in the one at sector
    // 20, and 5 s in the second cell at sector 30. Only the 3 s point goes without the flag.
    const uint32_t expected[] = {10 | flag, 10 | flag, 10, 20 | flag, 30 | flag};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.u32(map + 4 + 4 * i), expected[i]) << i;
}

TEST_F(IfoTest, VideoManagerWithoutTitleSets) {
    dms::CDVDMovie* firstPlay = m_disc->addMovie();
    firstPlay->setPreCommands("JumpSS(VMG_MENU,TITLE_MENU);");
    *firstPlay->getPaletteEntry(0) = {7, 1, 2, 3};
    auto writer = make<dms::CDVDIFO_VMG>(m_disc.get());
    int64_t length = writer->build(-1);
    Bytes b = bytesOf(*writer);
    EXPECT_EQ(b.text(0, 12), "DVDVIDEO-VMG");
    EXPECT_EQ(b.u8(0x21), 0x11u);
    EXPECT_EQ(b.u16(0x3E), 0u);
    EXPECT_EQ(b.text(0x40, 8), "BRINDELL");
    // With no title sets the attribute table is left out and its address stays 0, whereas the
    // title table is still written with a count of 0.
    EXPECT_EQ(b.u32(0xD0), 0u);
    int32_t tt = int32_t(b.u32(0xC4)) * 2048;
    EXPECT_EQ(b.u16(tt), 0u);
    // The first-play chain is addressed in bytes from the start of the file, not in sectors like
    // the tables.
    EXPECT_EQ(b.u32(0x84), 0x400u);
    int32_t fp = 0x400;
    EXPECT_EQ(b.u8(fp + 2), 0u);
    EXPECT_EQ(b.u16(fp + 0xE8), 0u);
    // The values 1, 2 and 3 lie below video levels but stay, because this chain has no cells.
    EXPECT_EQ(b.u32(fp + 0xA4), 0x07010203u);
    int32_t commands = fp + int32_t(b.u16(fp + 0xE4));
    EXPECT_EQ(b.u16(commands), 1u);
    // The command table is the last thing in this part: an 8-byte header and one 8-byte command,
    // with the end address inclusive.
    EXPECT_EQ(b.u32(0x80), uint32_t(commands + 8 + 8 - 1));
    EXPECT_EQ(length % 2048, 0);
}

TEST_F(IfoTest, VideoManagerListsTitleSetsWithTheirStartSectors) {
    dms::CDVDTitle* a = m_disc->addTitle();
    a->setMaxMovies(2);
    addMovie(a, {{m_media.get()}});
    dms::CDVDMovie* jumping = addMovie(a, {{m_media.get()}, {m_media.get()}});
    jumping->setPostCommands("CallSS FP,1;");
    jumping->getProhibitedOperations()[0] = true;
    dms::CDVDTitle* b2 = m_disc->addTitle();
    addMovie(b2, {{m_media.get()}});
    // Only the video manager is built here, so the sizes that creating the title set would record
    // are set by hand. The second title set needs none, since no start sector depends on it.
    a->setInfoFileLength(6 * 2048);
    a->setMenuVobSize(100 * 2048);
    a->setTitleVobSize(1000 * 2048);
    a->vtsAttributes.assign(768, 0xAB);
    a->vtsCategory = {1, 2, 3, 4};
    m_disc->setMenuVobSize(50 * 2048);

    auto writer = make<dms::CDVDIFO_VMG>(m_disc.get());
    int64_t length = writer->build(-1);
    Bytes b = bytesOf(*writer);
    EXPECT_EQ(b.u16(0x3E), 2u);
    EXPECT_EQ(b.u32(0xC0), uint32_t(length / 2048));
    int32_t tt = int32_t(b.u32(0xC4)) * 2048;
    ASSERT_EQ(b.u16(tt), 3u);
    // The first title set comes after the manager's information file, its 50 menu sectors and its
    // backup copy.
    uint32_t vts1 = uint32_t((50 * 2048 + 2 * length) / 2048);
    // Title set 1 takes 6 sectors twice, for the file and its backup, plus 100 of menus and 1000
    // of titles: 1112 in all.
    uint32_t vts2 = vts1 + 12 + 100 + 1000;
    struct SEntry {
        uint32_t type, chapters, set, title, sector;
    };
    // Each movie is one title, numbered again from 1 within its set. The type is 0x15 for the
    // movie with a CallSS post command and prohibited operation 0, and 0x00 for the plain ones;
    // both movies of set 1 share its start sector.
    const SEntry entries[] = {{0x00, 1, 1, 1, vts1}, {0x15, 2, 1, 2, vts1}, {0x00, 1, 2, 1, vts2}};
    for (int i = 0; i < 3; ++i) {
        int32_t at = tt + 8 + 12 * i;
        EXPECT_EQ(b.u8(at), entries[i].type) << i;
        EXPECT_EQ(b.u8(at + 1), 1u) << i;
        EXPECT_EQ(b.u16(at + 2), entries[i].chapters) << i;
        EXPECT_EQ(b.u8(at + 6), entries[i].set) << i;
        EXPECT_EQ(b.u8(at + 7), entries[i].title) << i;
        EXPECT_EQ(b.u32(at + 8), entries[i].sector) << i;
    }
    int32_t atrt = int32_t(b.u32(0xD0)) * 2048;
    ASSERT_GT(atrt, 0);
    EXPECT_EQ(b.u16(atrt), 2u);
    int32_t record = atrt + int32_t(b.u32(atrt + 8));
    // The record's end address covers its own 4 bytes, the 4-byte category and 768 attribute
    // bytes: 776 - 1 = 775.
    EXPECT_EQ(b.u32(record), 775u);
    EXPECT_EQ(b.u32(record + 4), 0x01020304u);
    EXPECT_EQ(b.u8(record + 8), 0xABu);
    EXPECT_EQ(b.u32(atrt + 12) - b.u32(atrt + 8), 776u);
}

// The create run with the real information-file writers and VOBs that
// only count their bytes.
class CIfoFactory : public peru::CObject, public dms::IAuthoringFactory {
public:
    peru::P<dms::IVobDestination> createVobDestination(dms::IFileAllocator* allocator, int32_t index) override {
        return make<dvdtest::CFakeDestination>(log, allocator, index);
    }
    peru::P<dms::IInfoFileWriter> createInfoFileWriter(dms::CDVDTitle* title, int32_t index) override {
        return dms::createInfoFileWriter(title, index);
    }
    dvdtest::Log log;
};

TEST_F(IfoTest, BackupFilesRepeatTheirInformationFiles) {
    auto factory = make<CIfoFactory>();
    // The factory has to be in place before create(), which obtains its VOB destinations and
    // information-file writers through it.
    m_disc->setAuthoringFactory(factory.get());
    m_disc->addMenu("en", 128)->getMovie()->setPreCommands("GPRM6=GPRM9;");
    m_disc->addMovie()->setPreCommands("JumpSS(VMG_MENU,TITLE_MENU);");
    for (int i = 0; i < 2; ++i) addMovie(m_disc->addTitle(), {{m_media.get()}});
    auto allocator = make<dvdtest::CMemoryAllocator>();
    m_disc->create(allocator.get(), nullptr);
    for (const char* base : {"VIDEO_TS", "VTS_01_0", "VTS_02_0"}) {
        std::string name = base;
        ASSERT_TRUE(allocator->files.count(name + ".IFO")) << name;
        const auto& ifo = allocator->files[name + ".IFO"]->bytes;
        EXPECT_EQ(ifo, allocator->files[name + ".BUP"]->bytes) << name;
        EXPECT_TRUE(allocator->files[name + ".IFO"]->closed);
        EXPECT_EQ(ifo.size() % 2048, 0u);
        EXPECT_EQ(std::string(ifo.begin(), ifo.begin() + 8), "DVDVIDEO");
    }
    // Creating the disc must also record the written length in the title, because the manager
    // computes the start sectors of later title sets from it.
    EXPECT_EQ(m_disc->getTitles()[0]->getInfoFileLength(),
              int64_t(allocator->files["VTS_01_0.IFO"]->bytes.size()));
}

TEST(IfoTimes, PlaybackTimeCodes) {
    struct SCase {
        double seconds, rate;
        uint32_t bcd;
    };
    // 3723.1 s is 1:02:03 and 2.5 frames, cut to 2. At 30000/1001 fps, 1.5 s leaves 14.985 frames,
    // cut to 14, with rate code 0xC0: 0xD4. Ten hours appear as 0x10 because the digits are BCD.
    for (SCase c : {SCase{0.0, 25.0, 0x00000040}, SCase{3.5, 25.0, 0x00000352}, SCase{3723.1, 25.0, 0x01020342},
                    SCase{1.5, 30000.0 / 1001.0, 0x000001D4}, SCase{36000.0, 25.0, 0x10000040}}) {
        EXPECT_EQ(dms::CDVDIFOBase::bcdPlaybackTime(c.seconds, c.rate), c.bcd) << c.seconds;
    }
}

}  // namespace
