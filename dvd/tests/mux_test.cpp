/*
 * Muxes short generated streams through CDVDMuxer in memory and checks the result pack by pack.
 * makeMuxer opens the sources and builds the muxer, muxAll then pulls one VOBU at a time until
 * none is left, and the joined bytes are parsed into a walk of packs. checkCommon tests what must
 * hold for a cell with or without video, comparing the parsed packs with the times the muxer
 * reported. The tests add what is special to video with audio, audio alone and a cell that
 * continues another; the last two cover a refused frame rate and the BCD time code.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DiscFakes.h"
#include "MuxMedia.h"
#include "PackWalker.h"
#include "TestMedia.h"
#include "dvd/Error.h"
#include "dvd/mux/DVDMuxer.h"

using dms::CDVDMuxer;
using dms::SFract;
using namespace dvdtest;

namespace {

struct SVobu {
    size_t firstPack = 0;  // index into the walk
    SFract start;
    SFract duration;
};

// One muxed cell in three matching views: pack i of the walk starts at byte i * 2048 of bytes, and
// each VOBU's firstPack indexes both.
struct SCell {
    std::vector<uint8_t> bytes;
    std::vector<SVobu> vobus;
    SWalk walk;
    SFract firstVideoPts;
};

// Drains the muxer. Its getters describe the VOBU written last, so they are read and the bytes
// copied before the next writeVobu call.
SCell muxAll(CDVDMuxer& muxer) {
    SCell cell;
    while (muxer.writeVobu()) {
        EXPECT_EQ(muxer.getPackBytes() % 2048, 0);
        // Checked before the new bytes are appended: the total leaves out the current VOBU and so
        // equals the offset at which that VOBU starts.
        EXPECT_EQ(muxer.getTotalBytes(), int64_t(cell.bytes.size()));
        // The offsets follow from the navigation pack's layout: 14 bytes of pack header and 24 of
        // system header put the PCI packet at 38, and its 6 header bytes plus 980 bytes of payload
        // put the DSI packet at 1024.
        EXPECT_EQ(muxer.getPciOffset(), 38);
        EXPECT_EQ(muxer.getDsiOffset(), 1024);
        cell.vobus.push_back(SVobu{cell.bytes.size() / 2048, muxer.getVobuStartTime(), muxer.getVobuDuration()});
        cell.bytes.insert(cell.bytes.end(), muxer.getPackData(), muxer.getPackData() + muxer.getPackBytes());
    }
    // The call that returns false must also leave no bytes behind, or a caller could write the
    // last VOBU twice.
    EXPECT_EQ(muxer.getPackBytes(), 0);
    cell.walk = walkPacks(cell.bytes);
    cell.firstVideoPts = muxer.getFirstVideoPts();
    return cell;
}

// Sources must be open before the muxer is constructed. Opening belongs to a second interface on
// the same object, hence the cross cast. Both start values default to zero, which is right for a
// first cell.
peru::P<CDVDMuxer> makeMuxer(std::vector<peru::P<dms::IPacketSource>> sources, SFract startScr = SFract(),
                             SFract startTime = SFract()) {
    for (auto& s : sources) dynamic_cast<dms::IPacketDataSource*>(s.get())->open();
    return peru::P<CDVDMuxer>::adopt(new CDVDMuxer(sources, startScr, startTime, SFract()));
}

// Checks that hold for every cell: pack layout, navigation packs, clocks.
void checkCommon(const SCell& cell, int audioCount, int videoCount, int32_t sectorBase = 0) {
    ASSERT_TRUE(cell.walk.error.empty()) << cell.walk.error;
    ASSERT_FALSE(cell.walk.packs.empty());
    // A mux rate of 25200 counts units of 50 bytes per second, so 1260000 bytes/s. One pack then
    // lasts 43885.7 ticks, cut to 43885; the check below is a minimum, because the clock may also
    // jump ahead while nothing needs sending.
    const int64_t step = 2048LL * 27000000 / 1260000;  // whole 27 MHz ticks of one pack at 25200
    for (size_t i = 0; i < cell.walk.packs.size(); ++i) {
        const SPack& p = cell.walk.packs[i];
        EXPECT_EQ(p.muxRate, 25200u);
        if (i > 0) { EXPECT_GE(p.scr - cell.walk.packs[i - 1].scr, step) << "pack " << i; }
        // A short pack is filled in one way only, by stuffing in its header or by a padding
        // packet. A paddingLength of -1 means the pack has no padding packet.
        if (p.stuffing > 0) { EXPECT_EQ(p.paddingLength, -1) << "pack " << i; }
        if (p.paddingLength >= 0) { EXPECT_GE(p.paddingLength, 8) << "pack " << i; }
    }
    for (size_t v = 0; v < cell.vobus.size(); ++v) {
        size_t first = cell.vobus[v].firstPack;
        // One past the VOBU's last pack: the next VOBU's first pack or, for the last VOBU, the end
        // of the cell.
        size_t end = v + 1 < cell.vobus.size() ? cell.vobus[v + 1].firstPack : cell.walk.packs.size();
        const uint8_t* pack = cell.bytes.data() + first * 2048;
        ASSERT_TRUE(cell.walk.packs[first].nav);
        EXPECT_EQ(cell.walk.packs[first].stuffing, 0);
        // System header, PCI and DSI at fixed places.
        EXPECT_EQ(be32(pack + 14), 0x1BBu);
        EXPECT_EQ(be16(pack + 18), 18u);
        // The 22-bit rate bound sits between two marker bits. Shifting by 9 drops the lower marker
        // and the 8 bits after it, and the mask drops the upper one.
        EXPECT_EQ((be32(pack + 20) >> 9) & 0x3FFFFF, 25200u);
        EXPECT_EQ(pack[23] >> 2, audioCount);
        EXPECT_EQ(pack[24] & 0x1F, videoCount);
        // The same twelve bytes are expected for an audio-only cell; only the two stream counts
        // above depend on the sources.
        const uint8_t kBounds[12] = {0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
        EXPECT_EQ(std::vector<uint8_t>(pack + 26, pack + 38), std::vector<uint8_t>(kBounds, kBounds + 12));
        EXPECT_EQ(be32(pack + 38), 0x1BFu);
        EXPECT_EQ(be16(pack + 42), 980u);
        EXPECT_EQ(pack[44], 0x00);
        EXPECT_EQ(be32(pack + 1024), 0x1BFu);
        EXPECT_EQ(be16(pack + 1028), 1018u);
        EXPECT_EQ(pack[1030], 0x01);
        SNav nav{pack};
        // Sector numbers are absolute: with a base of 100, a VOBU whose first pack is 40 must
        // report 140 in both packets.
        EXPECT_EQ(nav.pciLbn(), uint32_t(sectorBase) + first);
        EXPECT_EQ(nav.dsiLbn(), uint32_t(sectorBase) + first);
        // The end address is relative to the navigation pack and names the last pack itself, so a
        // VOBU of 40 packs reports 39.
        EXPECT_EQ(nav.vobuEa(), end - first - 1);
        // The walk keeps the clock in 27 MHz ticks and the navigation pack in 90 kHz ticks, a
        // ratio of 300.
        EXPECT_EQ(int64_t(nav.scr90k()), cell.walk.packs[first].scr / 300);
        EXPECT_EQ(nav.eEltm(), nav.cEltm());
        for (int k = 0; k < 3; ++k) EXPECT_LE(nav.ref(k), nav.vobuEa());
        EXPECT_EQ(nav.sPtm(), uint32_t((cell.vobus[v].start * 90000).toInteger()));
        EXPECT_EQ(nav.ePtm(), uint32_t(((cell.vobus[v].start + cell.vobus[v].duration) * 90000).toInteger()));
        // The last VOBU is exempt from the 0.4 s minimum and has no successor to join. The others
        // must meet without gap or overlap, compared as exact fractions so that rounding cannot
        // hide an error.
        if (v + 1 < cell.vobus.size()) {
            EXPECT_GE(cell.vobus[v].duration.compare(SFract(0, 2, 5)), 0) << "VOBU " << v;
            EXPECT_EQ(cell.vobus[v + 1].start, cell.vobus[v].start + cell.vobus[v].duration);
        }
    }
}

// firstPts and probeStart are the same moment in 90 kHz ticks and in seconds: 10800 is three
// frames of 3600 ticks, 12012 is four frames of 3003, or 0.133467 s.
struct SRateCase {
    const char* rate;
    int64_t firstPts;
    const char* probeStart;
    uint32_t rateFlag;
    bool closedGops;
};

class MuxVideoAudio : public ::testing::TestWithParam<SRateCase> {};

TEST_P(MuxVideoAudio, PacksStreamsAndNavigationFields) {
    const SRateCase& c = GetParam();
    TempDir dir;
    std::string video = makeDvdM2V(dir, "v.m2v", 60, c.rate, "352x288", "2M", c.closedGops);
    std::string audio = makeMP2(dir, "a.mp2", 2.0);
    auto muxer = makeMuxer({videoSource(video), audioSource(audio)});
    // Base and ids must be set before muxAll, since writeVobu puts them into the navigation packs.
    // Three different nonzero values make a mixed-up field visible.
    muxer->setSectorBase(100);
    muxer->setVobId(3);
    muxer->setCellId(7);
    SCell cell = muxAll(*muxer);
    checkCommon(cell, 1, 1, 100);
    ASSERT_GE(cell.vobus.size(), 3u);

    std::map<uint8_t, int> pesCount;
    std::map<uint8_t, int64_t> lastPts;
    size_t vobu = 0;
    bool videoPesInVobu = false;
    int64_t firstVideoPts = -1;
    for (size_t i = 0; i < cell.walk.packs.size(); ++i) {
        if (vobu + 1 < cell.vobus.size() && cell.vobus[vobu + 1].firstPack == i) {
            ++vobu;
            videoPesInVobu = false;
        }
        const SPack& pack = cell.walk.packs[i];
        for (const SPes& pes : pack.pes) {
            EXPECT_TRUE(pes.id == 0xE0 || pes.id == 0xC0) << std::hex << int(pes.id);
            EXPECT_EQ(pes.flagsByte, 0x81);
            // The map yields 0 for an id not seen yet, so this demands the extension on the first
            // packet of each stream and forbids it on later ones.
            EXPECT_EQ(pes.extension, pesCount[pes.id] == 0);
            if (pes.extension) {
                EXPECT_EQ(pes.pstdScale, pes.id == 0xE0 ? 1 : 0);
                // The scale bit selects the unit: 232 * 1024 bytes of decoder buffer for video, 32
                // * 128 = 4096 bytes for audio.
                EXPECT_EQ(pes.pstdSize, pes.id == 0xE0 ? 232 : 32);
            }
            ++pesCount[pes.id];
            if (pes.hasDts) { EXPECT_NE(pes.dts, pes.pts); }
            if (pes.id == 0xE0) {
                // Only the first video packet of a VOBU carries a time stamp. The flag is cleared
                // at each VOBU start above and set after this check.
                if (videoPesInVobu) { EXPECT_FALSE(pes.hasPts) << "pack " << i; }
                if (!videoPesInVobu) { EXPECT_TRUE(pes.hasPts) << "pack " << i; }
                videoPesInVobu = true;
                if (pes.hasPts && firstVideoPts < 0) firstVideoPts = pes.pts;
            }
            if (pes.hasPts) {
                if (lastPts.count(pes.id)) { EXPECT_GT(pes.pts, lastPts[pes.id]) << "pack " << i; }
                lastPts[pes.id] = pes.pts;
            }
        }
    }
    EXPECT_EQ(firstVideoPts, c.firstPts);
    EXPECT_EQ(cell.firstVideoPts * 90000, c.firstPts);
    SNav first{cell.bytes.data()};
    EXPECT_EQ(first.vobId(), 3u);
    EXPECT_EQ(first.cellId(), 7u);
    // The elapsed time of the first VOBU is still zero, so only the rate flag remains, in the top
    // two bits of the frame byte: 0x40 for 25 fps, 0xC0 for 29.97.
    EXPECT_EQ(first.eEltm(), c.rateFlag << 6);
    EXPECT_NE(first.ref(0), 0u);
    // The video ends with a sequence end code, so the last VOBU names its end.
    SNav last{cell.bytes.data() + cell.vobus.back().firstPack * 2048};
    EXPECT_NE(last.seEPtm(), 0u);

    std::string path = dir.file("cell.vob");
    writeAll(path, cell.bytes);
    std::string probe = runCapture("ffprobe -v error -select_streams v -show_entries stream=codec_name,start_time -of "
                                   "csv=p=0 '" + path + "'");
    EXPECT_EQ(probe.rfind(std::string("mpeg2video,") + c.probeStart, 0), 0u) << probe;
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1"), "");
}

INSTANTIATE_TEST_SUITE_P(Rates, MuxVideoAudio,
                         ::testing::Values(SRateCase{"25", 10800, "0.120000", 1, true},
                                           SRateCase{"30000/1001", 12012, "0.133467", 3, true},
                                           SRateCase{"25", 10800, "0.120000", 1, false},
                                           SRateCase{"30000/1001", 12012, "0.133467", 3, false}));

TEST(MuxAudioOnly, VobusEndAtAccessPointsAndLastIsExtended) {
    TempDir dir;
    std::string audio = makeMP2(dir, "a.mp2", 1.5);
    auto muxer = makeMuxer({audioSource(audio)});
    SCell cell = muxAll(*muxer);
    checkCommon(cell, 1, 0);
    ASSERT_GE(cell.vobus.size(), 3u);
    // A VOBU ends at the first frame (24 ms) at least 0.4 s after its start.
    const SFract frame(0, 24, 1000);
    SFract start = cell.vobus[0].start;
    EXPECT_EQ(start, SFract(0, 15, 100));
    for (size_t v = 0; v + 1 < cell.vobus.size(); ++v) {
        // Frames last 24 ms: sixteen give 384 ms, too short, so the seventeenth ends the VOBU at
        // 408 ms, inside the allowed range of 400 to below 424.
        EXPECT_GE(cell.vobus[v].duration.compare(SFract(0, 2, 5)), 0);
        EXPECT_LT(cell.vobus[v].duration.compare(SFract(0, 2, 5) + frame), 0);
    }
    // The last VOBU runs to the last frame's time, plus exactly 0.4 s.
    int64_t lastPts = -1;
    for (const SPack& p : cell.walk.packs)
        for (const SPes& pes : p.pes)
            if (pes.hasPts) lastPts = pes.pts;
    const SVobu& last = cell.vobus.back();
    SFract end = last.start + last.duration;
    SFract lastFrameStart = end - SFract(0, 2, 5);
    // Not an equality: the last stamped packet can hold several frames, and the final frame then
    // starts later than that stamp.
    EXPECT_GE((lastFrameStart * 90000).toInteger(), lastPts);
    EXPECT_EQ(((lastFrameStart - SFract(0, 15, 100)) * 1000).toInteger() % 24, 0);
}

TEST(MuxContinuation, NextCellContinuesTheClock) {
    TempDir dir;
    std::string audio = makeMP2(dir, "a.mp2", 0.5);
    auto first = makeMuxer({audioSource(audio)});
    SCell a = muxAll(*first);
    SFract scr = first->getScr();
    // Each cell begins 0.15 s after the start time it is given. That lead is taken off here so
    // that it is not added twice: an end at 1.15 s is passed as 1.0 s and presentation resumes at
    // 1.15 s.
    SFract end = a.vobus.back().start + a.vobus.back().duration - SFract(0, 15, 100);
    auto second = makeMuxer({audioSource(audio)}, scr, end);
    SCell b = muxAll(*second);
    ASSERT_TRUE(b.walk.error.empty());
    EXPECT_GE(b.walk.packs[0].scr, a.walk.packs.back().scr + 2048LL * 27000000 / 1260000);
    EXPECT_EQ(b.vobus[0].start, end + SFract(0, 15, 100));
}

TEST(MuxErrors, NegativeFrameRateIsRefused) {
    // A video source that is plain except for its rate of -25. Its open does nothing and makeMuxer
    // writes no VOBU, so the error must come from the muxer's constructor.
    class CBadVideo : public peru::CObject, public dms::IPacketSource, public dms::IPacketDataSource {
    public:
        double getDuration() override { return 1; }
        int32_t getKind() override { return dms::kKindVideo; }
        int32_t getCodec() override { return dms::kCodecMpeg2Video; }
        peru::String getLanguage() override { return {}; }
        int32_t getTag() override { return 0; }
        int32_t getBufferSize() override { return 0; }
        double getBitrate() override { return 0; }
        SFract getMaxFrameDuration() override { return SFract(); }
        SFract getPts() override { return SFract(); }
        SFract getDts() override { return SFract(); }
        bool isAccessPoint() override { return true; }
        bool isSequenceEnd() override { return false; }
        bool inReferencePicture(bool& s) override { return s = false; }
        peru::P<dms::IMediaFormat> getFormat() override {
            return peru::P<dms::IMediaFormat>::adopt(new dms::CVideoFormat(SFract(-25, 0, 1), 720, 576, 2));
        }
        bool readPacket() override { return true; }
        const uint8_t* getData() override { return m_byte; }
        int32_t getSize() override { return 1; }
        void open() override {}
        void close() override {}
        double getProgress() override { return 0; }

    private:
        uint8_t m_byte[1] = {0};
    };
    try {
        makeMuxer({peru::P<dms::IPacketSource>::adopt(new CBadVideo())});
        FAIL() << "no error";
    } catch (const dms::CError& e) {
        EXPECT_EQ(e.getCode(), 26);
        EXPECT_EQ(e.getMessage(), u"The Video Framerate was invalid");
    }
}

// The code reads as BCD hours, minutes, seconds and frames, with the rate flag in the top two bits
// of the last byte. Part frames are dropped: half a second at 25 fps is 12.5 frames, so 0x12 |
// 0x40 = 0x52. At 30 fps, 29 frames give 0x29 | 0xC0 = 0xE9.
TEST(BcdTime, Codes) {
    struct {
        SFract time;
        int32_t rate;
        uint32_t code;
    } cases[] = {
        {SFract(), 25, 0x00000040},
        {SFract(1, 1, 2), 25, 0x00000152},           // 1 s 12 frames
        {SFract(3723, 0, 1), 30, 0x010203C0},        // 1:02:03.00
        {SFract(59, 29, 30), 30, 0x000059E9},        // 59 s 29 frames
        {SFract(36000, 0, 1), 25, 0x10000040},       // ten hours
    };
    for (const auto& c : cases) EXPECT_EQ(dms::toBcdTime(c.time, c.rate), c.code) << c.time.whole;
}

}  // namespace
