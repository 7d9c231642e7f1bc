// The read-ahead frame source: its ring, its end, errors in frame order,
// restarts, and the same frames as the source it reads.
#include "engine/media/BufferedVideoExtractor.h"
#include "engine/media/ClipFactory.h"

#include "engine/testsupport/ErrorTestHelpers.h"
#include "engine/testsupport/ExtractorTestMedia.h"
#include "engine/testsupport/FakeExtractors.h"

#include "base/object/Error.h"
#include "base/util/HeapSettings.h"
#include "base/win32/ThreadManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

namespace reelforge::test {
namespace {

// The frame's number, read from its top-left pixel, after checking that every
// pixel of every row holds it.
int frameNumber(IAnimationExtractor& frames) {
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    frames.getFrameBuffer(row, stride);
    if (!row) return -1;
    EXPECT_EQ(stride, frames.getFrameWidth() * 4);
    uint32_t first;
    std::memcpy(&first, row, 4);
    for (int y = 0; y < frames.getFrameHeight(); ++y) {
        for (int x = 0; x < frames.getFrameWidth(); ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + static_cast<ptrdiff_t>(stride) * y + x * 4, 4);
            if (pixel != first) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << pixel << " in frame " << first;
                return -1;
            }
        }
    }
    return static_cast<int>(first);
}

TEST(BufferedVideo, TheRingHoldsTwiceTheFramesAheadAndOneMore) {
    const std::pair<int, int> cases[] = {{35, 71}, {10, 21}, {2, 5}, {0, 3}};
    for (const auto& [ahead, slots] : cases) {
        auto buffered = peru::makeObject<CBufferedVideoExtractor>(peru::makeObject<CNumberedFrames>(3).get(), ahead);
        EXPECT_EQ(buffered->getRingSize(), slots) << ahead;
        EXPECT_EQ(buffered->getFramesAhead(), std::max(ahead, 1));
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(BufferedVideo, ARingThatCannotBeAllocatedRaisesCode34) {
    // Neither 71 nor 5 frames of four million pixels a side fit in any address space.
    class CHuge : public CNumberedFrames {
    public:
        CHuge() : CNumberedFrames(1) {}
        int32_t getFrameWidth() override { return 1 << 22; }
        int32_t getFrameHeight() override { return 1 << 22; }
    };
    auto huge = peru::makeObject<CHuge>();
    const CError error = errorOf([&] { peru::makeObject<CBufferedVideoExtractor>(huge.get(), 35); });
    EXPECT_EQ(error.getCode(), 34);
    EXPECT_STREQ(error.getString(),
                 "CBufferedVideoExtractor: m_pFrameBuffer couldnt be allocated size=351843720888320");
}
#endif

// The mappings of this process marked for huge pages, as "start-end".
struct SHugeMarked {
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    bool holds(const void* at) const {
        const uintptr_t address = reinterpret_cast<uintptr_t>(at);
        for (const auto& [start, end] : ranges)
            if (address >= start && address < end) return true;
        return false;
    }
};

SHugeMarked hugeMarkedMappings() {
    SHugeMarked marked;
    std::ifstream maps("/proc/self/smaps");
    uintptr_t start = 0, end = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
            start = from;
            end = to;
        } else if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            for (std::string flag; flags >> flag;)
                if (flag == "hg") marked.ranges.emplace_back(start, end);
        }
    }
    return marked;
}

TEST(BufferedVideo, ALargeRingLiesInHugePagesOfItsOwnAndTakesThemAlong) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages here";
    // With the editor's heap a ring below the mapping threshold would come from the heap,
    // and a mark there would outlive it.
    peru::keepLargeBlocksInHeap();
    ASSERT_TRUE(hugeMarkedMappings().ranges.empty());
    for (int round = 0; round < 2; ++round) {
        // 71 frames of 320 x 240: 21.8 MB.
        auto inner = peru::makeObject<CNumberedFrames>(10, 320, 240);
        auto buffered = peru::makeObject<CBufferedVideoExtractor>(inner.get(), 35);
        ASSERT_TRUE(buffered->next());
        const uint8_t* row = nullptr;
        int32_t stride = 0;
        buffered->getFrameBuffer(row, stride);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(hugeMarkedMappings().holds(row)) << round;
        buffered->close();
        buffered = nullptr;
        EXPECT_TRUE(hugeMarkedMappings().ranges.empty()) << round;
    }
    // A small ring is not marked.
    auto small = peru::makeObject<CBufferedVideoExtractor>(peru::makeObject<CNumberedFrames>(3, 16, 9).get(), 35);
    ASSERT_TRUE(small->next());
    EXPECT_TRUE(hugeMarkedMappings().ranges.empty());
}

TEST(BufferedVideo, ASourceWithoutFramesGivesFalse) {
    auto inner = peru::makeObject<CNumberedFrames>(0);
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(inner.get(), 10);
    buffered->open();
    EXPECT_FALSE(buffered->next());
    EXPECT_FALSE(buffered->next());
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    buffered->getFrameBuffer(row, stride);
    EXPECT_EQ(row, nullptr);
    EXPECT_DOUBLE_EQ(buffered->getTime(), 0.0);
    buffered->close();
    EXPECT_EQ(inner->closes, 1);
}

TEST(BufferedVideo, FramesComeTopDownInOrderThroughManyTurnsOfTheRing) {
    auto inner = peru::makeObject<CNumberedFrames>(200, 16, 9);
    // A small ring turns often; the frame checks catch a slot overwritten while in use.
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(inner.get(), 2);
    EXPECT_EQ(buffered->getFrameWidth(), 16);
    EXPECT_EQ(buffered->getFrameRateNumerator(), 25);
    EXPECT_DOUBLE_EQ(buffered->getDuration(), 8.0);
    for (int n = 0; n < 200; ++n) {
        ASSERT_TRUE(buffered->next()) << n;
        ASSERT_EQ(frameNumber(*buffered), n);
        ASSERT_DOUBLE_EQ(buffered->getTime(), n / 25.0);
        if (n % 50 == 0) peru::getThreadManager()->sleep(30);  // let the worker run ahead and pause
    }
    EXPECT_FALSE(buffered->next());
    EXPECT_EQ(inner->opens, 1);
}

// Frame n shows n / 5 and repeats the one before unless n is a multiple of 5.
class CRepeatingFrames : public CNumberedFrames {
public:
    explicit CRepeatingFrames(int count) : CNumberedFrames(count, 16, 9), m_shown(16 * 9) {}
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        for (uint32_t& p : m_shown) p = static_cast<uint32_t>(index() / 5);
        firstRow = reinterpret_cast<const uint8_t*>(m_shown.data());
        stride = 16 * 4;
    }
    bool repeatsLastFrame() override { return index() % 5 != 0; }

private:
    int index() { return static_cast<int>(std::lround(getTime() * 25.0)); }
    std::vector<uint32_t> m_shown;
};

// A repeated frame is queued as its predecessor's slot, never copied; a ring smaller
// than the frames ahead holds back a new frame until its slot is free. Slow and fast
// consumers both see every frame whole, in order, at its time.
TEST(BufferedVideo, RepeatedFramesShareTheirSlotAndASmallRingNeverOverwritesAQueuedFrame) {
    const struct {
        int ahead, slots;
        bool repeating;
    } cases[] = {{25, 9, true}, {10, 2, true}, {10, 3, false}, {2, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ahead << " ahead, " << c.slots << " slots");
        peru::P<CNumberedFrames> inner = c.repeating ? peru::P<CNumberedFrames>(peru::makeObject<CRepeatingFrames>(120))
                                                     : peru::makeObject<CNumberedFrames>(120, 16, 9);
        auto buffered = peru::makeObject<CBufferedVideoExtractor>(inner.get(), c.ahead, c.slots);
        EXPECT_EQ(buffered->getRingSize(), c.slots > 0 ? c.slots : 2 * c.ahead + 1);
        const uint8_t* last = nullptr;
        for (int n = 0; n < 120; ++n) {
            ASSERT_TRUE(buffered->next()) << n;
            ASSERT_EQ(frameNumber(*buffered), c.repeating ? n / 5 : n) << n;
            ASSERT_DOUBLE_EQ(buffered->getTime(), n / 25.0);
            const uint8_t* row = nullptr;
            int32_t stride = 0;
            buffered->getFrameBuffer(row, stride);
            EXPECT_EQ(buffered->repeatsLastFrame(), c.repeating && n % 5 != 0) << n;
            if (c.repeating && n % 5 != 0) { EXPECT_EQ(row, last) << n; }
            if (n > 0 && (!c.repeating || n % 5 == 0)) { EXPECT_NE(row, last) << n; }
            last = row;
            if (n % 30 == 0) peru::getThreadManager()->sleep(30);  // let the worker run ahead and wait
        }
        EXPECT_FALSE(buffered->next());
    }
}

// Every pixel of a lent frame still shows its number.
bool showsNumber(const CBufferedVideoExtractor::CLentFrame& frame, int width, int height, int number) {
    for (int i = 0; i < width * height; ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, frame.getPixels() + size_t(i) * 4, 4);
        if (pixel != static_cast<uint32_t>(number)) return false;
    }
    return true;
}

// Frames handed on by reference, as a packet carries them through the graph: a lent
// frame keeps its pixels however far the worker reads on, the worker reads ahead into the
// slots around those still out, no more than half the ring goes out, and what is out
// outlives the extractor.
TEST(BufferedVideo, ALentFrameKeepsItsPixelsWhileTheWorkerReadsAroundIt) {
    auto inner = peru::makeObject<CNumberedFrames>(300, 16, 9);
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(inner.get(), 10, 9);
    std::deque<std::pair<int, std::unique_ptr<CBufferedVideoExtractor::CLentFrame>>> out;
    int refused = 0;
    for (int n = 0; n < 300; ++n) {
        ASSERT_TRUE(buffered->next()) << n;
        ASSERT_EQ(frameNumber(*buffered), n);
        std::unique_ptr<CBufferedVideoExtractor::CLentFrame> lent = buffered->lendCurrentFrame();
        if (out.size() < 4) {
            ASSERT_TRUE(lent) << n;
            const uint8_t* row = nullptr;
            int32_t stride = 0;
            buffered->getFrameBuffer(row, stride);
            EXPECT_EQ(lent->getPixels(), row);
            out.emplace_back(n, std::move(lent));
        } else {
            EXPECT_FALSE(lent) << n;
            ++refused;
        }
        for (const auto& [number, frame] : out) ASSERT_TRUE(showsNumber(*frame, 16, 9, number)) << number << " at " << n;
        // The oldest frame stays out for the whole run; the others come back now and then,
        // from another thread as a graph's packets may.
        if (n % 7 == 6 && out.size() > 1) {
            auto back = std::move(out[1].second);
            out.erase(out.begin() + 1);
            std::thread([frame = std::move(back)]() mutable { frame.reset(); }).join();
        }
        if (n % 50 == 0) peru::getThreadManager()->sleep(20);  // let the worker run ahead
    }
    EXPECT_FALSE(buffered->next());
    EXPECT_GT(refused, 0);
    buffered = nullptr;
    inner = nullptr;
    for (const auto& [number, frame] : out) EXPECT_TRUE(showsNumber(*frame, 16, 9, number)) << number;
}

// The fake's rows are stored bottom-up with each row numbered; the copy must turn them over.
// Frames as 4:2:0 planes, made on the worker: every plane of a one-colour frame is one
// level (bluer frames brighter and bluer), through several turns of the ring; a frame
// without pixels is black. Odd sides keep 32-bit frames; a running worker keeps its kind.
TEST(BufferedVideo, PlanarOutputHoldsEachFrameAsItsThreePlanes) {
    class CSomeWithout : public CNumberedFrames {
    public:
        CSomeWithout() : CNumberedFrames(40, 16, 10) {}
        void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
            CNumberedFrames::getFrameBuffer(firstRow, stride);
            if (std::lround(getTime() * 25) % 9 == 4) firstRow = nullptr;
        }
    };
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(peru::makeObject<CSomeWithout>().get(), 2, 4);
    buffered->setPlanarOutput(true);
    ASSERT_TRUE(buffered->hasPlanarOutput());
    ASSERT_EQ(buffered->getPlanarFrameBytes(), 16u * 10 * 3 / 2);
    int lastY = -1, lastU = -1;
    for (int n = 0; n < 40; ++n) {
        ASSERT_TRUE(buffered->next()) << n;
        buffered->setPlanarOutput(false);  // too late: the worker runs
        ASSERT_TRUE(buffered->hasPlanarOutput());
        const uint8_t* planes = nullptr;
        int32_t stride = 0;
        buffered->getFrameBuffer(planes, stride);
        ASSERT_NE(planes, nullptr);
        ASSERT_EQ(stride, 16);
        const uint8_t *u = planes + 160, *v = u + 40;
        for (int i = 0; i < 160; ++i) ASSERT_EQ(planes[i], planes[0]) << n << " luma " << i;
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(u[i], u[0]) << n << " u " << i;
            ASSERT_EQ(v[i], v[0]) << n << " v " << i;
        }
        if (n % 9 == 4) {
            EXPECT_EQ(planes[0], 16) << n;
            EXPECT_EQ(u[0], 128) << n;
            EXPECT_EQ(v[0], 128) << n;
            continue;
        }
        // Frame n is blue n: never darker nor less blue than the frame before.
        EXPECT_GE(planes[0], lastY) << n;
        EXPECT_GE(u[0], lastU) << n;
        lastY = planes[0];
        lastU = u[0];
    }
    EXPECT_GT(lastY, 16);
    EXPECT_GT(lastU, 128);
    EXPECT_FALSE(buffered->next());

    for (const auto& [width, height] : {std::pair{15, 10}, std::pair{16, 9}}) {
        auto odd = peru::makeObject<CBufferedVideoExtractor>(peru::makeObject<CNumberedFrames>(3, width, height).get(), 2);
        odd->setPlanarOutput(true);
        EXPECT_FALSE(odd->hasPlanarOutput()) << width << "x" << height;
        ASSERT_TRUE(odd->next());
        EXPECT_EQ(frameNumber(*odd), 0);
    }
}

TEST(BufferedVideo, BottomUpRowsAreStoredTopDown) {
    class CRowNumbers : public CNumberedFrames {
    public:
        CRowNumbers() : CNumberedFrames(1, 4, 3) {}
        void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 4; ++x) rows[(2 - y) * 4 + x] = static_cast<uint32_t>(y);
            }
            stride = -16;
            firstRow = reinterpret_cast<const uint8_t*>(rows + 8);
        }
        uint32_t rows[12] = {};
    };
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(peru::makeObject<CRowNumbers>().get(), 3);
    ASSERT_TRUE(buffered->next());
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    buffered->getFrameBuffer(row, stride);
    ASSERT_EQ(stride, 16);
    for (int y = 0; y < 3; ++y) {
        uint32_t pixel;
        std::memcpy(&pixel, row + stride * y + 12, 4);
        EXPECT_EQ(pixel, static_cast<uint32_t>(y));
    }
}

struct SRestart {
    const char* name;
    std::function<void(IAnimationExtractor&)> run;
    int firstFrame;
};

TEST(BufferedVideo, AnErrorComesAfterTheFramesBeforeItAndStaysUntilARestart) {
    const SRestart restarts[] = {
        {"rewind", [](IAnimationExtractor& f) { f.rewind(); }, 0},
        {"seek", [](IAnimationExtractor& f) { f.seek(0.4, false); }, 12},
        {"close and open",
         [](IAnimationExtractor& f) {
             f.close();
             f.open();
         },
         0},
    };
    for (const SRestart& restart : restarts) {
        SCOPED_TRACE(restart.name);
        auto inner = peru::makeObject<CNumberedFrames>(40);
        inner->failAt = 5;
        auto buffered = peru::makeObject<CBufferedVideoExtractor>(inner.get(), 10);
        buffered->open();
        for (int n = 0; n < 4; ++n) {
            ASSERT_TRUE(buffered->next());
            EXPECT_EQ(frameNumber(*buffered), n);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            const CError error = errorOf([&] { buffered->next(); });
            EXPECT_EQ(error.getCode(), 27);
            EXPECT_EQ(error.getAdditionalCode(), 5);
            EXPECT_STREQ(error.getString(), "frame failed");
        }
        inner->failAt = 0;
        restart.run(*buffered);
        ASSERT_TRUE(buffered->next());
        EXPECT_EQ(frameNumber(*buffered), restart.firstFrame);
        EXPECT_DOUBLE_EQ(buffered->getTime(), restart.firstFrame / 25.0);
    }
}

TEST(BufferedVideo, ForeignExceptionsBecomeEngineErrors) {
    class CThrowing : public CNumberedFrames {
    public:
        explicit CThrowing(int kind) : CNumberedFrames(5), m_kind(kind) {}
        bool next() override {
            if (m_kind == 0) throw peru::CError(peru::String("base failed"));
            if (m_kind == 1) throw std::runtime_error("standard failed");
            throw 7;
        }

    private:
        int m_kind;
    };
    const std::pair<int, const char*> expected[] = {{33, "base failed"}, {32, "standard failed"},
                                                    {32, "Unknown exception"}};
    for (int kind = 0; kind < 3; ++kind) {
        auto buffered = peru::makeObject<CBufferedVideoExtractor>(peru::makeObject<CThrowing>(kind).get(), 4);
        const CError error = errorOf([&] { buffered->next(); });
        EXPECT_EQ(error.getCode(), expected[kind].first) << kind;
        EXPECT_NE(std::string(error.getString()).find(expected[kind].second), std::string::npos)
            << error.getString();
    }
}

TEST(BufferedVideo, ASeekDeliversTheFrameAfterTheFirstOnePastTheTime) {
    auto inner = peru::makeObject<CNumberedFrames>(100);
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(inner.get(), 5);
    ASSERT_TRUE(buffered->next());
    buffered->seek(2.0, false);
    ASSERT_TRUE(buffered->next());
    // 2.04 s is the first frame past 2 s
    EXPECT_EQ(frameNumber(*buffered), 52);
    EXPECT_DOUBLE_EQ(buffered->getTime(), 2.08);
    ASSERT_TRUE(buffered->next());
    EXPECT_EQ(frameNumber(*buffered), 53);
}

TEST(BufferedVideo, ClosingOrDroppingWhileTheWorkerRunsNeverWaitsForTheEnd) {
    // A source without end: only a stop can end the worker.
    auto inner = peru::makeObject<CNumberedFrames>(-1);
    {
        auto buffered = peru::makeObject<CBufferedVideoExtractor>(inner.get(), 35);
        for (int n = 0; n < 3; ++n) ASSERT_TRUE(buffered->next());
        buffered->close();
        EXPECT_EQ(inner->closes, 1);
        // the worker has stopped: it reads no more
        const int read = inner->nexts;
        peru::getThreadManager()->sleep(60);
        EXPECT_EQ(inner->nexts, read);
        ASSERT_TRUE(buffered->next());
        EXPECT_EQ(frameNumber(*buffered), 0);
    }
    EXPECT_EQ(inner->closes, 2);
}

// ---- over a real clip ------------------------------------------------------------------

TEST(BufferedVideo, FramesAndTimesEqualTheClipsOwn) {
    ASSERT_FALSE(countingClip().empty());
    peru::P<CClipFactory> factory = peru::makeObject<CClipFactory>();
    auto collect = [](IAnimationExtractor& frames) {
        std::vector<std::pair<double, uint64_t>> seen;
        while (frames.next()) seen.emplace_back(frames.getTime(), checksum(currentFrame(frames)));
        return seen;
    };
    peru::P<IAnimationExtractor> plain;
    factory->createVideoClip(plain, nullptr, countingClip().c_str(), 120, 90, 25, 1, 1.0, 2.0, 1, 1);
    const auto expected = collect(*plain);
    ASSERT_GT(expected.size(), 40u);

    peru::P<CClipFactoryVideoExtractor> wrapper = peru::makeObject<CClipFactoryVideoExtractor>();
    peru::P<IAnimationExtractor> clip;
    wrapper->createClip(clip, *factory, nullptr, countingClip().c_str(), 120, 90, 25, 1, 1.0, 2.0, 1, 1);
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(clip.get(), 10);
    EXPECT_EQ(collect(*buffered), expected);
    EXPECT_DOUBLE_EQ(buffered->getStartOffset(), 1.0);
    buffered->rewind();
    EXPECT_EQ(collect(*buffered), expected);
}

}  // namespace
}  // namespace reelforge::test
