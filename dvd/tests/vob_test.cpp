/*
 * Writes small menus and title sets through CDVDVobDestination and reads the result back pack by
 * pack. addCell runs one media through the destination and returns the cell record filled in on
 * the way, which the tests compare with the navigation packs found in the written bytes. The title
 * tests cover splitting into files, running addresses and the change to a new VOB; the menu tests
 * cover highlights, subpictures, button limits and refused menus. Some results also go through
 * ffprobe, ffmpeg, mpeg2desc and spuunmux, which must be installed for those tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>

#include "DiscFakes.h"
#include "MuxMedia.h"
#include "PackWalker.h"
#include "TestMedia.h"
#include "dvd/Error.h"
#include "dvd/disc/DVDTitle.h"
#include "dvd/nav/DVDVMCompiler.h"
#include "dvd/spu/DVDSubpictureStream.h"
#include "dvd/vob/DVDVobDestination.h"

using dms::CDVDVobDestination;
using dms::SFract;
using namespace dvdtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Creates and runs the task in one go, so the returned record is already filled in. An error
// thrown by the run passes through to the caller, which the tests for refused menus rely on.
peru::P<dms::SCellRecord> addCell(CDVDVobDestination& dest, dms::IMedia* media, dms::CDVDTitle* owner = nullptr) {
    auto cell = make<dms::SCellRecord>();
    peru::P<dms::CTask> task = dest.createAddMediaTask(owner, media, cell.get());
    task->execute();
    return cell;
}

// Offsets of the navigation packs of a VOB set given as its files in order.
std::vector<size_t> navPacks(const Bytes& set) {
    std::vector<size_t> at;
    // A pack is 2048 bytes and its header takes 14. A system header, start code 0x1BB, right
    // behind it marks a navigation pack. A shorter rest at the end of the data is not looked at.
    for (size_t i = 0; i + 2048 <= set.size(); i += 2048)
        if (be32(set.data() + i + 14) == 0x1BB) at.push_back(i);
    return at;
}

// decode: the file must decode without a message on its own. A title VOB
// file after a split may begin inside an audio frame that the previous file
// began; its set is decoded as a whole instead.
void judgeWithTools(const std::string& path, bool subtitles, bool decode = true) {
    // Messages of the probe are thrown away, as only the list of streams is judged here; the
    // decoding run further down is the one that must stay silent.
    std::string streams = runCapture("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 '" +
                                     path + "' 2>/dev/null");
    EXPECT_NE(streams.find("mpeg2video"), std::string::npos) << path << "\n" << streams;
    if (subtitles) {
        EXPECT_NE(streams.find("dvd_subtitle"), std::string::npos) << path << "\n" << streams;
    } else {
        EXPECT_NE(streams.find("mp2,48000,2"), std::string::npos) << path << "\n" << streams;
    }
    if (decode) {
        EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "") << path;
    }
    // mpeg2desc names the offset of everything it reads: it must reach the last pack.
    std::string desc = runCapture("mpeg2desc < '" + path + "' 2>&1 | grep -E '^[0-9a-f]{8}:' | tail -n 1");
    // The last offset printed is a hexadecimal place somewhere in the last pack, so with 2048
    // added it must reach the file's size.
    size_t size = std::filesystem::file_size(path);
    // Leaves this helper only, not the calling test, and keeps substr and stoul from working on an
    // empty string.
    ASSERT_FALSE(desc.empty()) << path;
    EXPECT_GE(std::stoul(desc.substr(0, 8), nullptr, 16) + 2048, size) << path << ": " << desc;
}

TEST(VobDestination, TitleVobsSplitBeforeTheLimitAndAddressesRunOn) {
    TempDir dir;
    // 100 pictures at 25 per second last 4 seconds, as long as the audio and the length given to
    // both sources.
    std::string video = makeDvdM2V(dir, "v.m2v", 100, "25", "720x576", "6M");
    std::string audio = makeMP2(dir, "a.mp2", 4.0);
    // 256 KiB is 128 packs, small enough for this video to need at least three files.
    const int64_t limit = 256 * 1024;
    auto allocator = make<dms::CStdFileAllocator>(dir.file(""));
    auto dest = make<CDVDVobDestination>(allocator.get(), 1, limit);
    dest->startTitleVobs();
    auto media = make<dms::CDVDMedia>();
    media->setStream(dms::kKindVideo, videoSource(video, 4.0).get(), 0);
    media->setStream(dms::kKindAudio, audioSource(audio, 4.0).get(), 0);
    auto cell = addCell(*dest, media.get());
    dest->finishVob();
    // Title files are numbered from 1, so the index of the last one is also their count.
    int32_t files = dest->getFileIndex();
    dest->close();

    ASSERT_GE(files, 3);
    // No menu was written: the title set has no menu VOB file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("VTS_01_0.VOB")));
    Bytes set;
    for (int f = 1; f <= files; ++f) {
        std::string path = dir.file("VTS_01_" + std::to_string(f) + ".VOB");
        Bytes one = readAll(path);
        EXPECT_LE(int64_t(one.size()), limit) << path;
        ASSERT_FALSE(one.empty());
        EXPECT_EQ(be32(one.data() + 14), 0x1BBu) << path << " starts with a navigation pack";
        judgeWithTools(path, false, f == 1);
        // Joined in order, the files form one address space: an offset in set is the address that
        // the cell record and the navigation packs are checked against.
        set.insert(set.end(), one.begin(), one.end());
    }
    std::string concat = "concat:" + dir.file("VTS_01_1.VOB");
    for (int f = 2; f <= files; ++f) concat += "|" + dir.file("VTS_01_" + std::to_string(f) + ".VOB");
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i '" + concat + "' -f null - 2>&1"), "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("VTS_01_" + std::to_string(files + 1) + ".VOB")));
    SWalk walk = walkPacks(set);
    ASSERT_TRUE(walk.error.empty()) << walk.error;

    std::vector<size_t> navs = navPacks(set);
    // Must hold before the loop below, which uses one index for both lists.
    ASSERT_EQ(navs.size(), cell->vobus.size());
    EXPECT_EQ(cell->vobId, 1);
    EXPECT_EQ(cell->cellId, 1);
    EXPECT_EQ(cell->startByte, 0);
    EXPECT_EQ(cell->byteLength, int64_t(set.size()));
    EXPECT_EQ(cell->lastVobuSector, int32_t(navs.back() / 2048));
    EXPECT_EQ(dest->getSize(), int64_t(set.size()));
    // 0.12 s on the 90 kHz clock.
    const uint32_t firstPts = 10800;
    for (size_t k = 0; k < navs.size(); ++k) {
        SNav nav{set.data() + navs[k]};
        // Sector numbers run on from file to file and don't restart at a split.
        EXPECT_EQ(nav.pciLbn(), navs[k] / 2048);
        EXPECT_EQ(cell->vobus[k].startByte, int64_t(navs[k]));
        size_t end = k + 1 < navs.size() ? navs[k + 1] : set.size();
        // The last sector of the VOBU, counted from its navigation pack: a VOBU of 10 packs has 9
        // here.
        EXPECT_EQ(nav.vobuEa(), (end - navs[k]) / 2048 - 1);
        EXPECT_EQ(nav.vobStartPtm(), firstPts);
        EXPECT_GT(nav.vobEndPtm(), firstPts);
        EXPECT_EQ(uint32_t(cell->vobus[k].elapsed), nav.cEltm());
        // Forward: Video, 19 entries, Next; backward: Prev, 19 entries, Video.
        uint32_t next = k + 1 < navs.size() ? 0x80000000u | uint32_t((navs[k + 1] - navs[k]) / 2048) : 0xBFFFFFFFu;
        // A valid entry has the top bit set and the distance in packs below it. The next VOBU and
        // the next one with video are the same here, so entries 0 and 20 agree; the last VOBU has
        // 0xBFFFFFFF in both.
        EXPECT_EQ(nav.sri(0), next);
        EXPECT_EQ(nav.sri(20), next);
        if (k == 0) {
            // Nothing comes before the first VOBU, so entries 21 to 40 hold the empty value
            // 0x3FFFFFFF and the video entry 41 its own, 0xBFFFFFFF.
            for (int i = 21; i < 41; ++i) EXPECT_EQ(nav.sri(i), 0x3FFFFFFFu);
            EXPECT_EQ(nav.sri(41), 0xBFFFFFFFu);
        } else {
            uint32_t prev = 0x80000000u | uint32_t((navs[k] - navs[k - 1]) / 2048);
            EXPECT_EQ(nav.sri(21), prev);
            EXPECT_EQ(nav.sri(41), prev);
        }
        // Audio sync: a pack of this or a later VOBU that carries audio.
        uint32_t a = nav.audioSync(0);
        ASSERT_NE(a, 0x3FFFu) << "VOBU " << k;
        // Only forward references, those without 0x8000, are followed. The value then counts packs
        // from this navigation pack, and the pack it leads to must hold stream 0xC0, the first
        // MPEG audio stream.
        if (!(a & 0x8000)) {
            const SPack& target = walk.packs[navs[k] / 2048 + a];
            bool audio = false;
            for (const SPes& pes : target.pes) audio = audio || pes.id == 0xC0;
            EXPECT_TRUE(audio) << "VOBU " << k;
        }
        if (k + 1 == navs.size()) {
            // No VOBU follows the last one, so its 19 forward entries are empty too.
            for (int i = 1; i < 20; ++i) EXPECT_EQ(nav.sri(i), 0x3FFFFFFFu);
        }
    }
    // The cell lasts as long as its media: the last picture is shown for one frame.
    EXPECT_NEAR(cell->duration, 4.0, 0.04 + 1e-9);
}

TEST(VobDestination, MenuVobOverTheLimitIsRefusedWithoutWritingTheVobu) {
    TempDir dir;
    std::string video = makeDvdM2V(dir, "v.m2v", 50, "25", "720x576", "6M");
    auto allocator = make<CMemoryAllocator>();
    // 200 KiB is 100 packs, less than this video needs.
    const int64_t limit = 200 * 1024;
    auto dest = make<CDVDVobDestination>(allocator.get(), -1, limit);
    auto media = make<dms::CDVDMedia>();
    media->setStream(dms::kKindVideo, videoSource(video).get(), 0);
    try {
        addCell(*dest, media.get());
        FAIL() << "no error";
    } catch (const dms::CError& e) {
        // A menu VOB can't go on in a second file as the titles do, so reaching the limit is an
        // error.
        EXPECT_EQ(e.getCode(), 28);
        EXPECT_EQ(e.getMessage(), u"The VOB Size of a menu vob may not exceed 1 GB");
    }
    ASSERT_EQ(allocator->names, std::vector<std::string>{"VIDEO_TS.VOB"});
    const Bytes& written = allocator->files["VIDEO_TS.VOB"]->bytes;
    EXPECT_LE(int64_t(written.size()), limit);
    // Only whole VOBUs are in the file.
    std::vector<size_t> navs = navPacks(written);
    ASSERT_FALSE(navs.empty());
    SNav last{written.data() + navs.back()};
    // The end address in the last navigation pack has to meet the end of the file. Had the writing
    // stopped inside a VOBU, that address would point past it.
    EXPECT_EQ(navs.back() / 2048 + last.vobuEa() + 1, written.size() / 2048);
}

TEST(VobDestination, After255CellsTheNextVobBegins) {
    TempDir dir;
    Bytes mp2 = readAll(makeMP2(dir, "a.mp2", 0.1));
    auto allocator = make<CMemoryAllocator>();
    auto dest = make<CDVDVobDestination>(allocator.get(), 1);
    dest->startTitleVobs();
    std::vector<peru::P<dms::SCellRecord>> cells;
    // Cell numbers start at 1 and have one byte in the navigation pack, so 255 cells fill a VOB
    // and the 256th opens the next.
    for (int i = 0; i < 256; ++i) {
        // Each round gets a new input stream and source, so that each cell reads the audio from
        // its beginning.
        auto in = make<CMemoryInStream>(mp2);
        auto audio = peru::P<dms::CMPAPacketSource>::adopt(
            new dms::CMPAPacketSource(SFract(), 0.1, in.get(), 0, peru::String("en")));
        auto media = make<dms::CDVDMedia>();
        media->setStream(dms::kKindAudio, audio.get(), 0);
        cells.push_back(addCell(*dest, media.get()));
    }
    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ(cells[i]->vobId, 1);
        EXPECT_EQ(cells[i]->cellId, i + 1);
    }
    EXPECT_EQ(cells[255]->vobId, 2);
    EXPECT_EQ(cells[255]->cellId, 1);
    // Times start afresh with VOB 2, at 0.15 s, while the last cell of VOB 1 begins later than 100
    // s.
    EXPECT_EQ(cells[255]->vobus.front().start, SFract(0, 15, 100));
    EXPECT_GT(cells[254]->vobus.front().start.compare(SFract(100, 0, 1)), 0);
    const Bytes& set = allocator->files["VTS_01_1.VOB"]->bytes;
    SWalk walk = walkPacks(set);
    ASSERT_TRUE(walk.error.empty()) << walk.error;
    // All cells are in one title file here, so startByte can index its bytes directly.
    size_t at = size_t(cells[255]->startByte);
    // The system clock restarts at 0 in the first pack of the new VOB, whereas the pack before it
    // still carries the old time. The sector address checked below goes on counting regardless.
    EXPECT_EQ(walk.packs[at / 2048].scr, 0);
    EXPECT_GT(walk.packs[at / 2048 - 1].scr, 0);
    SNav nav{set.data() + at};
    EXPECT_EQ(nav.vobId(), 2u);
    EXPECT_EQ(nav.cellId(), 1u);
    EXPECT_EQ(nav.pciLbn(), at / 2048);
}

// A menu with a background video and one subpicture stream of highlight pictures.
struct SMenuFixture {
    // Declared first and therefore destroyed last, after the members below it.
    TempDir dir;
    std::string video;
    peru::P<dms::CDVDTitle> title = make<dms::CDVDTitle>();
    peru::P<dms::CDVDMenu> menu = make<dms::CDVDMenu>();
    std::vector<peru::P<CTestPictureProvider>> providers;

    SMenuFixture() {
        video = makeDvdM2V(dir, "menu.m2v", 50, "25", "720x576", "3M");
        for (int s = 0; s < 2; ++s) {
            auto provider = make<CTestPictureProvider>();
            for (int k = 0; k < 3; ++k) {
                Bytes pixels(64 * 32, 0);
                // Bands of 8 lines: i / 64 is the line, and picture k shifts the values by k. For
                // k = 1 the four bands have the values 1, 2, 3 and 0.
                for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 64 / 8 + k) & 3);
                // The pictures come at 0, 0.5 and 1 s, within the 2 seconds of the video.
                provider->add(SFract(0, k, 2), 100 + 10 * k, 100, 64, 32, pixels);
            }
            providers.push_back(provider);
        }
    }

    // Takes at most 2 subpicture streams, the number of providers made in the constructor.
    peru::P<dms::CDVDMedia> media(int subpictureStreams = 1) {
        auto m = make<dms::CDVDMedia>();
        m->setStream(dms::kKindVideo, videoSource(video).get(), 0);
        for (int s = 0; s < subpictureStreams; ++s) {
            auto spu = make<dms::CDVDSubpictureStream>();
            spu->setProvider(providers[size_t(s)].get());
            m->setStream(dms::kKindSubpicture, spu.get(), s);
        }
        m->setMenu(menu.get());
        return m;
    }

    // The second rectangle starts 10 lines lower but ends on the same line, so a test can tell the
    // two apart. All four neighbours start as -1, none. The menu and the caller share the button,
    // so fields changed afterwards still count when the cell is written.
    peru::P<dms::CDVDButton> button(int left, int top, const std::string& commands) {
        auto b = make<dms::CDVDButton>(left, top, 100, 40, left, top + 10, 100, 30, -1, -1, -1, -1);
        b->setCommands(commands);
        menu->addButton(b.get());
        return b;
    }
};

TEST(VobDestination, MenuHighlightInformation) {
    SMenuFixture f;
    auto b1 = f.button(10, 20, "JumpTT(2);");
    auto b2 = f.button(200, 20, "");
    auto b3 = f.button(400, 20, "GPRM1=1;CallSS FP,1;");
    b1->right = 2;
    b2->left = 1;
    b3->down = -1;
    (*f.menu->getColourTable(0))[0] = 0x0A;
    auto allocator = make<dms::CStdFileAllocator>(f.dir.file(""));
    auto dest = make<CDVDVobDestination>(allocator.get(), -1);
    auto cell = addCell(*dest, f.media(2).get(), f.title.get());
    dest->finishVob();
    dest->close();

    std::string path = f.dir.file("VIDEO_TS.VOB");
    Bytes vob = readAll(path);
    std::vector<size_t> navs = navPacks(vob);
    ASSERT_EQ(navs.size(), cell->vobus.size());
    // Compiled separately, to have the bytes expected in the command fields of the buttons.
    dms::CDVDVMCompiler c1("JumpTT(2);", dms::DomainAll);
    c1.compile();
    dms::CDVDVMCompiler c3("GPRM1=1;CallSS FP,1;", dms::DomainAll);
    c3.compile();
    for (size_t at : navs) {
        // The pack header of 14 bytes and the system header of 24 come before this packet: 38.
        const uint8_t* pci = vob.data() + at + 38;
        EXPECT_EQ(be16(pci + 103), 1u);           // hli_ss
        EXPECT_EQ(be32(pci + 105), 10800u);       // hli_s_ptm: the cell's first presentation time
        EXPECT_EQ(be32(pci + 109), 0x0FFFFFFFu);  // hli_e_ptm
        EXPECT_EQ(be16(pci + 117), 0x3124u);      // three groups: normal, wide, pan-scan
        EXPECT_EQ(pci[120], 3);                   // btn_ns
        EXPECT_EQ(pci[125], 0xA0);                // first colour nibble of group 1
        // A slot has 18 bytes: 6 for the rectangle, 4 for the neighbours up, down, left and right,
        // 8 for the command. Coordinates have ten bits: the low four of x 10 are the A in 0xA0,
        // and x 110 is 0x6E.
        const uint8_t* bt = pci + 149;
        // Button 1 of group 1: scheme 1, x 10..110, y 20..60, right neighbour 2.
        EXPECT_EQ(Bytes(bt, bt + 6), (Bytes{0x40, 0xA0, 0x6E, 0x01, 0x40, 0x3C}));
        EXPECT_EQ(bt[9], 2);
        EXPECT_EQ(Bytes(bt + 10, bt + 18), Bytes(c1.getCommands()[0].begin(), c1.getCommands()[0].end()));
        // Button 2 has no command: eight zero bytes, and button 3 still starts 18 bytes later.
        EXPECT_EQ(Bytes(bt + 28, bt + 36), Bytes(8, 0));
        EXPECT_EQ(bt[36 + 7], 1);  // a missing neighbour is written as 1
        EXPECT_EQ(Bytes(bt + 46, bt + 54), Bytes(c3.getCommands()[0].begin(), c3.getCommands()[0].end()));
        // The second group follows twelve slots on and uses the second rectangles.
        const uint8_t* g2 = bt + 12 * 18;
        // The second rectangle covers y 30..60 instead of 20..60, so only the fifth byte changes,
        // from 0x40 to 0xE0.
        EXPECT_EQ(Bytes(g2, g2 + 6), (Bytes{0x40, 0xA0, 0x6E, 0x01, 0xE0, 0x3C}));
        // Slots 4 to 12 of the first group have no button and stay zero.
        EXPECT_EQ(Bytes(bt + 3 * 18, bt + 12 * 18), Bytes(9 * 18, 0));
    }

    // Each subpicture stream is a private stream 1 sub-stream of its own.
    SWalk walk = walkPacks(vob);
    ASSERT_TRUE(walk.error.empty()) << walk.error;
    std::map<int, int> units;
    for (const SPack& p : walk.packs)
        for (const SPes& pes : p.pes)
            if (pes.id == 0xBD) {
                EXPECT_EQ(pes.pstdSize < 0 || pes.pstdSize == 58, true);
                ++units[pes.sub];
            }
    EXPECT_EQ(units.size(), 2u);
    // Each stream has three pictures, small enough for one packet apiece, so counting packets
    // counts units.
    EXPECT_EQ(units[0x20], 3);
    EXPECT_EQ(units[0x21], 3);
    // The first VOBU holds the first unit of both streams.
    SNav first{vob.data()};
    EXPECT_EQ(first.spSync(0), 0x7FFFFFFFu);
    EXPECT_EQ(first.spSync(1), 0x7FFFFFFFu);

    // Subpicture sync: none, or a navigation pack of an earlier VOBU.
    for (size_t k = 0; k < navs.size(); ++k) {
        for (int s = 0; s < 2; ++s) {
            uint32_t sp = SNav{vob.data() + navs[k]}.spSync(s);
            if (sp == 0x7FFFFFFFu) continue;
            ASSERT_TRUE(sp & 0x80000000u) << "VOBU " << k;
            size_t back = size_t(sp & 0x7FFFFFFFu) * 2048;
            ASSERT_LE(back, navs[k]);
            // The search stops before entry k, so a reference to the VOBU's own navigation pack
            // fails as well.
            EXPECT_NE(std::find(navs.begin(), navs.begin() + long(k), navs[k] - back), navs.begin() + long(k));
        }
    }
    judgeWithTools(path, true);
    std::string out = f.dir.file("spu");
    // Runs inside the temporary folder, because the output name is relative and spu.xml is read
    // from there next.
    ASSERT_TRUE(runQuiet("cd '" + f.dir.file("") + "' && spuunmux -o spu -s 0 VIDEO_TS.VOB"));
    std::string xml = runCapture("cat '" + out + ".xml'");
    size_t count = 0;
    for (size_t at = xml.find("<spu"); at != std::string::npos; at = xml.find("<spu", at + 1)) ++count;
    // Three and not six, as only subpicture stream 0 is unpacked.
    EXPECT_EQ(count, 3u) << xml;
}

TEST(VobDestination, MenuWithoutButtonsHasNoButtonMode) {
    SMenuFixture f;
    auto allocator = make<CMemoryAllocator>();
    auto dest = make<CDVDVobDestination>(allocator.get(), -1);
    addCell(*dest, f.media().get(), f.title.get());
    const Bytes& vob = allocator->files["VIDEO_TS.VOB"]->bytes;
    const uint8_t* pci = vob.data() + 38;
    // The highlight status is 1 even without buttons; it is the group word and the button count
    // that are zero.
    EXPECT_EQ(be16(pci + 103), 1u);
    EXPECT_EQ(be16(pci + 117), 0u);
    EXPECT_EQ(pci[120], 0);
}

TEST(VobDestination, TooManyButtonsForTheGroupsAreRefused) {
    // The 36 button slots are shared among the display modes. Letterbox and pan-scan together make
    // three groups of 12, one of them alone makes two groups of 18, and neither leaves all 36 to a
    // single group.
    struct {
        bool letterbox, panScan;
        int buttons;
        bool ok;
    } cases[] = {{true, true, 12, true}, {true, true, 13, false}, {true, false, 18, true},
                 {false, true, 19, false}, {false, false, 36, true}};
    for (const auto& c : cases) {
        // A new fixture for each case, so the buttons of earlier cases don't add up.
        SMenuFixture f;
        f.title->letterboxAllowed = c.letterbox;
        f.title->panScanAllowed = c.panScan;
        for (int i = 0; i < c.buttons; ++i) f.button(10 * i, 10, "");
        auto allocator = make<CMemoryAllocator>();
        auto dest = make<CDVDVobDestination>(allocator.get(), -1);
        auto media = f.media();
        if (c.ok) {
            addCell(*dest, media.get(), f.title.get());
            EXPECT_FALSE(allocator->files["VIDEO_TS.VOB"]->bytes.empty());
            continue;
        }
        try {
            addCell(*dest, media.get(), f.title.get());
            // Unlike FAIL, this goes on with the remaining cases.
            ADD_FAILURE() << c.buttons << " buttons accepted";
        } catch (const dms::CError& e) {
            EXPECT_EQ(e.getCode(), 30);
            std::u16string limit = c.letterbox && c.panScan ? u"12" : u"18";
            EXPECT_NE(e.getMessage().find(u"at most " + limit + u" buttons"), std::u16string::npos);
        }
        // The refused menu left no menu VOB behind, not even an empty one.
        EXPECT_EQ(allocator->files.count("VIDEO_TS.VOB"), 0u);
    }
}

TEST(VobDestination, AMenuVobIsMadeOnlyForAMenu) {
    // Without a cell, a destination for menus creates no file at all, whereas startTitleVobs
    // creates the first title file at once, even if nothing is written to it.
    struct {
        int32_t titleSet;
        bool titles;
        std::vector<std::string> files;
    } cases[] = {{-1, false, {}}, {1, false, {}}, {1, true, {"VTS_01_1.VOB"}}};
    for (const auto& c : cases) {
        auto allocator = make<CMemoryAllocator>();
        auto dest = make<CDVDVobDestination>(allocator.get(), c.titleSet);
        if (c.titles) dest->startTitleVobs();
        dest->close();
        EXPECT_EQ(allocator->names, c.files) << c.titleSet;
        EXPECT_EQ(dest->getSize(), 0) << c.titleSet;
    }
}

}  // namespace
