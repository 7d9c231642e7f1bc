// Splitting a ~50 MB MPEG-2 elementary stream: the start-code reader alone,
// the video packet source over it, and the partitioner over large packets;
// multiplexing that stream into VOBUs, and coding full-screen subpictures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/object/Pointer.h"
#include "dvd/FileInStream.h"
#include "dvd/M2VPacketSource.h"
#include "dvd/PacketDataPartitioner.h"
#include "dvd/SimplePacketScanner.h"
#include "dvd/StreamPacketReader.h"
#include "dvd/mux/DVDMuxer.h"
#include "dvd/spu/DVDSubpictureStream.h"

namespace {

// Measures the packet classes on one generated video stream of at least 52428800 bytes, which the
// video benchmarks share through media(), and the subpicture coder on a synthetic picture. Each
// benchmark opens its chain, drains it and closes it within the timed loop, so every iteration
// covers the whole input again. Throughput is reported from the size of that input, not from the
// bytes handed out. The counters hold the figure of the last iteration.
constexpr size_t kTargetBytes = 50u << 20;

// Made once per run: a short encoded clip, repeated up to the target size.
struct SMedia {
    std::string folder;
    std::string path;
    std::vector<uint8_t> bytes;

    SMedia() {
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/dmsbench-XXXXXX";
        // mkdtemp writes the final name over the X characters, so it needs a writable,
        // zero-terminated copy.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) std::abort();
        folder = buf.data();
        std::string clip = folder + "/clip.m2v";
        // Needs ffmpeg on the path. It encodes 50 frames at 25 per second, two seconds of video,
        // which keeps the preparation short.
        std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=720x576:rate=25 -frames:v 50 "
                          "-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -g 12 -bf 2 -f mpeg2video '" +
                          clip + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        std::ifstream in(clip, std::ios::binary);
        // The empty braces make the end-of-stream iterator, and the parentheses around the first
        // argument keep this from being parsed as a function declaration.
        std::vector<uint8_t> one((std::istreambuf_iterator<char>(in)), {});
        // An empty clip would make the loop below run for ever, as bytes would not grow.
        if (one.empty()) std::abort();
        while (bytes.size() < kTargetBytes) bytes.insert(bytes.end(), one.begin(), one.end());
        path = folder + "/big.m2v";
        // Closed, and so flushed, when the constructor returns, before a benchmark can open the
        // path.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~SMedia() {
        std::error_code ec;
        // The error_code overload reports a failure without throwing, which a destructor must not
        // do.
        std::filesystem::remove_all(folder, ec);
    }
};

SMedia& media() {
    // Made on first use, so a run of the subpicture benchmark alone does not encode a clip. It is
    // destroyed at normal exit, which removes the folder.
    static SMedia m;
    return m;
}

// Turns each byte into one UTF-16 unit without decoding, which fits ASCII paths.
std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The three bytes that open every MPEG start code.
const uint8_t kPrefix[3] = {0, 0, 1};

void BM_StreamPacketReader(benchmark::State& state) {
    auto& m = media();
    auto in = peru::makeObject<dms::CFileInStream>(u16(m.path));
    auto scanner = peru::makeObject<dms::CSimplePacketScanner>(kPrefix, 3);
    auto reader = peru::makeObject<dms::CStreamPacketReader>(in.get(), scanner.get());
    int64_t packets = 0;
    for (auto _ : state) {
        // Resets the reader's state and packet count, so the same objects serve all iterations.
        reader->open();
        while (reader->readPacket()) benchmark::DoNotOptimize(reader->getData());
        packets = reader->getPacketCount();
        reader->close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.bytes.size()));
    state.counters["packets"] = double(packets);
}
BENCHMARK(BM_StreamPacketReader)->Unit(benchmark::kMillisecond);

void BM_M2VPacketSource(benchmark::State& state) {
    auto& m = media();
    auto in = peru::makeObject<dms::CFileInStream>(u16(m.path));
    auto src = peru::makeObject<dms::CM2VPacketSource>(dms::SFract(), 0.0, in.get(), true, 1, peru::String(), 2);
    int64_t pictures = 0;
    for (auto _ : state) {
        src->open();
        pictures = 0;
        while (src->readPacket()) {
            // A packet without a time has the whole part -1, so this counts only the packets that
            // carry one.
            if (src->getPts().whole >= 0) ++pictures;
        }
        src->close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.bytes.size()));
    state.counters["pictures"] = double(pictures);
}
BENCHMARK(BM_M2VPacketSource)->Unit(benchmark::kMillisecond);

// Large upstream packets in memory, as an encoder hands them over.
class CBlockSource : public peru::CObject, public dms::IPacketDataSource {
public:
    // Keeps a reference, not a copy: the vector must outlive the source and must not change while
    // it is read.
    CBlockSource(const std::vector<uint8_t>& bytes, size_t block) : m_bytes(bytes), m_block(block) {}
    bool readPacket() override {
        // The current block is [m_at, m_next). With 2.5 MiB of data and blocks of 1 MiB, the
        // packets are 1, 1 and 0.5 MiB long; the next call finds m_at at the end and answers
        // false.
        m_at = m_next;
        if (m_at >= m_bytes.size()) return false;
        m_next = std::min(m_bytes.size(), m_at + m_block);
        return true;
    }
    const uint8_t* getData() override { return m_bytes.data() + m_at; }
    int32_t getSize() override { return static_cast<int32_t>(m_next - m_at); }
    void open() override { m_at = m_next = 0; }
    void close() override {}
    double getProgress() override { return double(m_at) / double(m_bytes.size()); }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_block;
    size_t m_at = 0, m_next = 0;
};

void BM_PacketDataPartitioner(benchmark::State& state) {
    auto& m = media();
    // Blocks of 1 MiB are cut without regard to start codes. A packet that crosses an edge ends
    // there, and the partitioner skips the next block up to its first start.
    auto up = peru::makeObject<CBlockSource>(m.bytes, size_t(1) << 20);
    auto scanner = peru::makeObject<dms::CSimplePacketScanner>(kPrefix, 3);
    auto part = peru::makeObject<dms::CPacketDataPartitioner>(up.get(), scanner.get());
    for (auto _ : state) {
        part->open();
        while (part->readPacket()) benchmark::DoNotOptimize(part->getData());
        part->close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.bytes.size()));
}
BENCHMARK(BM_PacketDataPartitioner)->Unit(benchmark::kMillisecond);

// The whole video packet path: source, scheduler, packs and navigation packs.
void BM_MuxVideo(benchmark::State& state) {
    auto& m = media();
    auto in = peru::makeObject<dms::CFileInStream>(u16(m.path));
    int64_t vobus = 0;
    for (auto _ : state) {
        // The source and the muxer are built anew for each iteration, so their construction is
        // part of the measured time; only the file stream is shared.
        auto src = peru::makeObject<dms::CM2VPacketSource>(dms::SFract(), 0.0, in.get(), true, 1, peru::String(), 2);
        src->open();
        std::vector<peru::P<dms::IPacketSource>> sources{peru::P<dms::IPacketSource>(src.get())};
        auto muxer = peru::makeObject<dms::CDVDMuxer>(sources, dms::SFract(), dms::SFract(), dms::SFract());
        vobus = 0;
        while (muxer->writeVobu()) {
            benchmark::DoNotOptimize(muxer->getPackData());
            ++vobus;
        }
        src->close();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.bytes.size()));
    state.counters["vobus"] = double(vobus);
}
BENCHMARK(BM_MuxVideo)->Unit(benchmark::kMillisecond);

// Full-screen highlight pictures with short runs, as menus with text give.
class CStripeProvider : public peru::CObject, public dms::IDVDSubStreamPictureProvider {
public:
    CStripeProvider() : m_pixels(720 * 576) {
        // Gives colours 0 to 3 in runs of at most 7 pixels, shifted from row to row. In row 0,
        // pixels 0 to 6 are 0, 7 to 13 are 1, and 28 starts again at 0; row 1 begins with (102 +
        // 1) & 3 = 3.
        for (size_t i = 0; i < m_pixels.size(); ++i) m_pixels[i] = uint8_t((i / 7 + i / 720) & 3);
        m_picture.width = 720;
        m_picture.height = 576;
        // Points into m_pixels, which must not be resized afterwards.
        m_picture.pixels = m_pixels.data();
    }
    double getDuration() override { return 0; }
    void open() override { m_left = 100; }
    void close() override {}
    double getProgress() override { return 0; }
    dms::SFract getStartTime() override { return dms::SFract(); }
    bool nextPicture(dms::SSubpicture*& picture) override {
        if (m_left-- <= 0) return false;
        // Hands out the same picture each time. The provider keeps owning it, so releasePicture
        // has nothing to do.
        picture = &m_picture;
        return true;
    }
    void releasePicture(dms::SSubpicture*) override {}
    bool acceptLargeUnit() override { return true; }

private:
    std::vector<uint8_t> m_pixels;
    dms::SSubpicture m_picture;
    int m_left = 0;
};

void BM_SubpictureUnits(benchmark::State& state) {
    auto provider = peru::makeObject<CStripeProvider>();
    auto stream = peru::makeObject<dms::CDVDSubpictureStream>();
    stream->setProvider(provider.get());
    for (auto _ : state) {
        stream->open();
        while (stream->readPacket()) benchmark::DoNotOptimize(stream->getData());
        stream->close();
    }
    // 100 is the number of pictures that open() allows for one pass; the two must change together.
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}
BENCHMARK(BM_SubpictureUnits)->Unit(benchmark::kMillisecond);

}  // namespace
