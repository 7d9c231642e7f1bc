// The caching subpicture source: the first pass renders and stores the pictures, later
// passes replay them with their times; the partner ends the caching when the picture
// animation ends first; a damaged entry raises the zlib error.
#include "engine/preview/CachingSubpictureSource.h"
#include "engine/core/Error.h"

#include <gtest/gtest.h>
#include <tinyxml.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace reelforge::test {
namespace {

// 16 x 10 frames at 25 / 1: frame k paints its picture rows (from row 2) with a pattern of
// the four reference colours that depends on k.
class CPatternFrames : public peru::CObject, public virtual IAnimationExtractor {
public:
    // The buffer is sized once for all 160 pixels and never grows, so the pointer from
    // getFrameBuffer() stays valid for the object's life while next() changes what it points to.
    explicit CPatternFrames(int count) : m_count(count), m_pixels(16 * 10) {}
    void open() override { ++opens; }
    void close() override {
        ++closes;
        // Back before the first frame, so a reopened animation starts again at frame 0.
        m_index = -1;
    }
    void rewind() override { m_index = -1; }
    void seek(double, bool) override {}
    bool next() override {
        // At the end the index stays on the last frame: with 50 frames getTime() remains 49 * 0.04
        // = 1.96.
        if (m_index + 1 >= m_count) return false;
        ++m_index;
        ++renders;
        // Neighbouring frames differ at every pixel, since k * 3 changes the remainder by 3. Pixel
        // 33 gives 231 + 0 + 6 = 237, index 1, in frame 0 and 240, index 0, in frame 1. A picture
        // delivered out of turn therefore shows up.
        for (int i = 0; i < 16 * 10; ++i) m_pixels[i] = kColours[expected(m_index, i)];
        return true;
    }
    double getTime() override { return m_index * 0.04; }
    double getFrameDuration() override { return 0.04; }
    double getDuration() override { return m_count * 0.04; }
    int32_t getFrameWidth() override { return 16; }
    int32_t getFrameHeight() override { return 10; }
    int32_t getPixelAspectX() override { return 1; }
    int32_t getPixelAspectY() override { return 1; }
    int32_t getFrameRateNumerator() override { return 25; }
    int32_t getFrameRateDenominator() override { return 1; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        firstRow = reinterpret_cast<const uint8_t*>(m_pixels.data());
        stride = 16 * 4;
    }
    // The index of pixel i (counted over the whole frame) of frame k.
    static uint8_t expected(int k, int i) { return static_cast<uint8_t>((i * 7 + k * 3 + i / 5) % 4); }

    int opens = 0, closes = 0, renders = 0;

private:
    // Same order as the entries in mapElement(), so an index from expected() is also the index the
    // map should yield.
    static constexpr uint32_t kColours[4] = {0x000000, 0xff0000, 0x00ff00, 0x0000ff};
    int m_count;
    int m_index = -1;
    std::vector<uint32_t> m_pixels;
};

std::unique_ptr<TiXmlElement> mapElement() {
    TiXmlDocument document;
    document.Parse(R"(<subpicture><rgb-index-map><entry rgb="#000000"/><entry rgb="#ff0000"/>
        <entry rgb="#00ff00"/><entry rgb="#0000ff"/></rgb-index-map></subpicture>)");
    // The document owns its root and frees it on return, hence the clone. Callers pass get() of
    // the temporary, so the element is gone once the statement that builds the source ends.
    return std::unique_ptr<TiXmlElement>(static_cast<TiXmlElement*>(document.RootElement()->Clone()));
}

// Takes pictures through the provider until it ends; checks each against frame k.
int deliverAll(CCachingSubpictureSource& source, std::vector<double>* times = nullptr) {
    // Counting starts at frame 0, so the source must be freshly opened or rewound; otherwise the
    // comparison is off by the pictures already taken.
    int k = 0;
    dms::SSubpicture* picture = nullptr;
    while (source.nextPicture(picture)) {
        EXPECT_EQ(picture->width, 16);
        EXPECT_EQ(picture->height, 8);
        for (int i = 0; i < 16 * 8; ++i) {
            // Picture row 0 is frame row 2, so picture pixel 0 is frame pixel 32. The break limits
            // a wrong picture to one failure instead of up to 128.
            if (picture->pixels[i] != CPatternFrames::expected(k, i + 2 * 16)) {
                ADD_FAILURE() << "picture " << k << " pixel " << i;
                break;
            }
        }
        if (times) times->push_back(source.getTime());
        EXPECT_DOUBLE_EQ(source.getFrameDuration(), 0.04);
        source.releasePicture(picture);
        ++k;
    }
    return k;
}

TEST(CachingSubpictureSource, RendersAndStoresOnceThenReplaysWithTheStoredTimes) {
    auto frames = peru::makeObject<CPatternFrames>(50);
    auto source = peru::makeObject<CCachingSubpictureSource>(frames.get(), mapElement().get());
    source->open();
    EXPECT_TRUE(source->isCaching());
    std::vector<double> firstTimes;
    // Takes 51 calls of nextPicture(): the last one returns false, and that is what ends the
    // caching checked next.
    EXPECT_EQ(deliverAll(*source, &firstTimes), 50);
    EXPECT_FALSE(source->isCaching()) << "the end of the animation finishes the caching";
    EXPECT_EQ(source->getCachedPictures().size(), 50u);
    EXPECT_EQ(frames->closes, 1) << "the animation is closed once cached";
    // Uncompressed, a picture takes 128 bytes at one byte per pixel; the repeating pattern must
    // come out smaller.
    for (const auto& stored : source->getCachedPictures()) EXPECT_LT(stored.size, 16u * 8u) << "kept compressed";
    // Two passes, to show that a replay can itself be rewound and repeated.
    for (int pass = 0; pass < 2; ++pass) {
        source->rewind();
        EXPECT_EQ(source->getTime(), 0.0);
        EXPECT_EQ(source->getFrameDuration(), 0.0);
        std::vector<double> times;
        EXPECT_EQ(deliverAll(*source, &times), 50) << pass;
        // Compared exactly, without tolerance: a replay must return the stored times, not
        // recompute them with rounding.
        EXPECT_EQ(times, firstTimes) << pass;
        EXPECT_EQ(frames->renders, 50) << "replaying renders nothing";
    }
    dms::SSubpicture* picture = nullptr;
    EXPECT_FALSE(source->nextPicture(picture));
}

TEST(CachingSubpictureSource, APartnerWhosePictureAnimationEndsFirstStopsTheCaching) {
    auto frames = peru::makeObject<CPatternFrames>(50);
    auto source = peru::makeObject<CCachingSubpictureSource>(frames.get(), mapElement().get());
    // Shorter than the 50 subpicture frames, so the partner is the side that runs out.
    auto pictures = peru::makeObject<CPatternFrames>(30);
    auto partner = peru::makeObject<CCachingSubpictureSourcePartnerExtractor>(pictures.get(), source.get());
    source->open();
    partner->open();
    dms::SSubpicture* picture = nullptr;
    int frameCount = 0;
    // The partner advances before the source is asked. Its 31st next() fails and ends the loop
    // before a 31st subpicture is requested, which is why 30 pictures are stored and 30 rendered.
    while (partner->next()) {
        EXPECT_TRUE(partner->isCaching());
        ASSERT_TRUE(source->nextPicture(picture));
        source->releasePicture(picture);
        ++frameCount;
    }
    EXPECT_EQ(frameCount, 30);
    EXPECT_FALSE(partner->isCaching());
    EXPECT_EQ(source->getCachedPictures().size(), 30u);
    // The replay loops over those 30.
    for (int pass = 0; pass < 2; ++pass) {
        source->rewind();
        EXPECT_EQ(deliverAll(*source), 30);
    }
    EXPECT_EQ(frames->renders, 30);
    // Reopening the provider renders anew.
    source->close();
    // Closing discards the cache, while rewinding keeps it. The next open() thus starts a full
    // pass of 50, and the render count goes from 30 to 80.
    EXPECT_TRUE(source->getCachedPictures().empty());
    source->open();
    EXPECT_TRUE(source->isCaching());
    EXPECT_EQ(deliverAll(*source), 50);
    EXPECT_EQ(frames->renders, 80);
}

// An auto cache inside the picture extractor keeps the partner caching.
class CFakeAutoCache : public CAnimationWrapper, public virtual IAutoCacheAnimationExtractor {
public:
    using CAnimationWrapper::CAnimationWrapper;
    bool isCaching() override { return caching; }
    bool caching = true;
};

TEST(CachingSubpictureSource, ThePartnerCachesWhileEitherSideDoes) {
    auto frames = peru::makeObject<CPatternFrames>(3);
    auto source = peru::makeObject<CCachingSubpictureSource>(frames.get(), mapElement().get());
    // The inner clip's caching flag is set by hand, so each side can be switched independently of
    // real playback.
    auto inner = peru::makeObject<CFakeAutoCache>(peru::makeObject<CPatternFrames>(3).get());
    auto partner = peru::makeObject<CCachingSubpictureSourcePartnerExtractor>(inner.get(), source.get());
    const struct {
        // The rows depend on their order: nothing here restarts the source, so once
        // finishCaching() is called it stays finished. The first two rows must come before that.
        // They also expect a source that was never opened to count as caching.
        bool innerCaching, finish, expected;
    } cases[] = {{true, false, true}, {false, false, true}, {true, true, true}, {false, true, false}};
    for (const auto& c : cases) {
        inner->caching = c.innerCaching;
        if (c.finish) source->finishCaching();
        EXPECT_EQ(partner->isCaching(), c.expected) << c.innerCaching << c.finish;
    }
    // The partner offers no graph inputs and refuses to connect, even with a null graph, but still
    // passes on the frame width of the clip it wraps.
    EXPECT_EQ(partner->getInputCount(), 0);
    PlexoID node = 0, port = 0;
    EXPECT_FALSE(partner->connectToGraph(nullptr, node, port));
    EXPECT_EQ(partner->getFrameWidth(), 16);
}

TEST(CachingSubpictureSource, ADamagedEntryRaisesTheZlibError) {
    auto frames = peru::makeObject<CPatternFrames>(5);
    auto source = peru::makeObject<CCachingSubpictureSource>(frames.get(), mapElement().get());
    source->open();
    EXPECT_EQ(deliverAll(*source), 5);
    // A reference to the source's own list, so the damage below reaches the data that is replayed.
    auto& cache = source->getCachedPictures();
    // Not a zlib stream any more.
    cache[1].data[0] = 0xFF;
    // A zlib header needs 8 in the low four bits of its first byte and a two-byte value divisible
    // by 31. 0xFFFF has 15 there and leaves remainder 1, so inflating fails at the header with
    // Z_DATA_ERROR.
    cache[1].data[1] = 0xFF;
    source->rewind();
    dms::SSubpicture* picture = nullptr;
    // Entry 0 is intact and must still come out: pictures are unpacked one at a time, so the error
    // belongs to the damaged entry and not to rewind().
    ASSERT_TRUE(source->nextPicture(picture));
    source->releasePicture(picture);
    try {
        // Asks for entry 1, the damaged one; returning normally, with either result, counts as a
        // failure.
        source->nextPicture(picture);
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 23);
        EXPECT_EQ(error.getAdditionalCode(), Z_DATA_ERROR);
    }
    EXPECT_EQ(cache.size(), 5u) << "what was stored stays";
}

}  // namespace
}  // namespace reelforge::test
