// Menu highlight pictures from a menu animation: geometry, reduction to the
// reference colours, colour and contrast assignment, record ownership.
#include <gtest/gtest.h>

#include "engine/core/Error.h"
#include "engine/encode/SubpictureSource.h"

#include <tinyxml.h>

#include <cstring>
#include <vector>

namespace reelforge {
namespace {

// Frames whose pixels the test sets; each next() advances the time by a frame.
class CPaintedFrames : public peru::CObject, public virtual IAnimationExtractor {
public:
    // Every pixel starts as 0, black, so a test paints just the pixels it cares about.
    CPaintedFrames(int width, int height, int count)
        : pixels(static_cast<size_t>(width) * height, 0), m_width(width), m_height(height), m_count(count) {}
    void open() override { ++opens; }
    // Back to before the first frame, the state a new object starts in; the painted pixels stay.
    void close() override { m_index = -1; }
    void rewind() override { m_index = -1; }
    void seek(double, bool) override {}
    bool next() override {
        // With a count of 2 the index goes from -1 to 0 to 1. The third call returns false and
        // leaves it at 1, so the time stays at 0.04.
        if (m_index + 1 >= m_count) return false;
        ++m_index;
        return true;
    }
    double getTime() override { return m_index * 0.04; }
    double getFrameDuration() override { return 0.04; }
    double getDuration() override { return m_count * 0.04; }
    int32_t getFrameWidth() override { return m_width; }
    int32_t getFrameHeight() override { return m_height; }
    int32_t getPixelAspectX() override { return 1; }
    int32_t getPixelAspectY() override { return 1; }
    int32_t getFrameRateNumerator() override { return 25; }
    int32_t getFrameRateDenominator() override { return 1; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        // Hands out the vector's own memory and not a copy: all frames share one picture, and what
        // a test paints between two reads shows up in the later one.
        firstRow = reinterpret_cast<const uint8_t*>(pixels.data());
        // The stride is in bytes, four for each 32-bit pixel.
        stride = m_width * 4;
    }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * m_width + x]; }

    std::vector<uint32_t> pixels;
    int opens = 0;

private:
    int m_width, m_height, m_count;
    int m_index = -1;
};

std::unique_ptr<TiXmlElement> parse(const char* xml) {
    TiXmlDocument document;
    document.Parse(xml);
    // The document is a local and deletes its nodes when it goes, so the root is cloned and the
    // caller owns the clone. The XML must parse: without a root element this would dereference
    // null.
    return std::unique_ptr<TiXmlElement>(static_cast<TiXmlElement*>(document.RootElement()->Clone()));
}

// The order of the entries gives the pixel values the tests expect: 0 black, 1 red, 2 green, 3
// blue. The text is a printf format, so a literal percent sign in it would have to be doubled.
const char* kMap = R"(<subpicture><rgb-index-map><entry rgb="#000000"/><entry rgb="#ff0000"/>
    <entry rgb="#00ff00"/><entry rgb="#0000ff"/></rgb-index-map>%s</subpicture>)";

std::unique_ptr<TiXmlElement> element(const char* scheme) {
    char text[1024];
    // Map and scheme together must stay under 1024 characters; snprintf would cut a longer text
    // and the XML would no longer be whole.
    std::snprintf(text, sizeof text, kMap, scheme);
    return parse(text);
}

TEST(SubpictureSource, PalMenuPicturesStartBelowTheFirstTwoRows) {
    auto frames = peru::makeObject<CPaintedFrames>(720, 576, 2);
    // Rows 0 and 1 would map to value 1; they are never looked at.
    for (int x = 0; x < 720; ++x) frames->at(x, 0) = frames->at(x, 1) = 0xff0000;
    // Frame row 2 is picture row 0, so this pixel is expected at index 5. The one painted next
    // lies in frame row 575, picture row 573, at 719 + 573 * 720 = 413279, the last index of the
    // picture.
    frames->at(5, 2) = 0x00ff00;
    frames->at(719, 575) = 0x0000ff;
    // The parsed element is a temporary that is deleted at the end of this statement, so the
    // source must take what it needs from it while it is being constructed.
    auto source = peru::makeObject<CSubpictureSource>(frames.get(), element("").get());
    source->open();
    dms::SSubpicture* picture = nullptr;
    ASSERT_TRUE(source->nextPicture(picture));
    EXPECT_EQ(picture->x, 0);
    EXPECT_EQ(picture->y, 2);
    EXPECT_EQ(picture->width, 720);
    EXPECT_EQ(picture->height, 574);
    EXPECT_EQ(picture->pixels[0], 0);
    EXPECT_EQ(picture->pixels[5], 2);
    EXPECT_EQ(picture->pixels[719 + 573 * 720], 3);
    // Counting the whole picture proves that nothing else was set: a single red row let in from
    // the top would add 720.
    int nonZero = 0;
    for (int i = 0; i < 720 * 574; ++i) nonZero += picture->pixels[i] != 0;
    EXPECT_EQ(nonZero, 2);
    EXPECT_EQ(picture->time, dms::SFract());
    source->releasePicture(picture);
    ASSERT_TRUE(source->nextPicture(picture));
    // 4000/100000 is 0.04, the time of the second painted frame; the first one was at zero.
    EXPECT_EQ(picture->time, dms::SFract(0, 4000, 100000));
    source->releasePicture(picture);
    // The stub holds two frames, so the third request must report the end.
    EXPECT_FALSE(source->nextPicture(picture));
    EXPECT_EQ(source->getFrameDurationFract(), dms::SFract(0, 4000, 100000));
    EXPECT_DOUBLE_EQ(source->getDuration(), 0.08);
    EXPECT_TRUE(source->acceptLargeUnit());
    source->close();
}

TEST(SubpictureSource, AHalfwayPixelTakesTheLowerValue) {
    // Three rows are the least that leave a picture here: rows 0 and 1 are skipped and row 2
    // becomes picture row 0.
    auto frames = peru::makeObject<CPaintedFrames>(4, 3, 1);
    // 0x7f0000 lies 127 from both 0xfe0000 and black: a tie.
    auto source = peru::makeObject<CSubpictureSource>(
        frames.get(), parse(R"(<s><rgb-index-map><entry rgb="#fe0000"/><entry rgb="#000000"/></rgb-index-map></s>)")
                          .get());
    // Painted after the source was made, which works because the pixels are not looked at before
    // nextPicture.
    frames->at(0, 2) = 0x7f0000;
    frames->at(1, 2) = 0x800000;
    frames->at(2, 2) = 0x7e0000;
    dms::SSubpicture* picture = nullptr;
    ASSERT_TRUE(source->nextPicture(picture));
    EXPECT_EQ(picture->pixels[0], 0);  // tie: the first reference colour
    // 0x80 is 128: 126 away from 0xfe and 128 from black, so value 0 wins. 0x7e is 126: 128 from
    // 0xfe and 126 from black, so value 1 wins.
    EXPECT_EQ(picture->pixels[1], 0);
    EXPECT_EQ(picture->pixels[2], 1);
    source->releasePicture(picture);
}

TEST(SubpictureSource, ColourSchemeAssignsColoursAndContrasts) {
    struct SCase {
        const char* scheme;
        uint8_t colours[4];
        uint8_t contrasts[4];
    };
    // Without a scheme each value keeps its own number as colour, at contrast 15. With one, an
    // entry that has no alpha gets contrast 0, values beyond the last entry get colour 0 and
    // contrast 0, and a fifth entry is ignored.
    const SCase cases[] = {
        {"", {0, 1, 2, 3}, {15, 15, 15, 15}},
        {R"(<color-scheme><entry index="5" alpha="15"/><entry index="7"/></color-scheme>)", {5, 7, 0, 0}, {15, 0, 0, 0}},
        {R"(<color-scheme><entry index="1" alpha="2"/><entry index="2" alpha="3"/><entry index="3" alpha="4"/>
            <entry index="4" alpha="5"/><entry index="9" alpha="9"/></color-scheme>)",
         {1, 2, 3, 4},
         {2, 3, 4, 5}},
    };
    for (const SCase& c : cases) {
        auto frames = peru::makeObject<CPaintedFrames>(8, 6, 1);
        auto source = peru::makeObject<CSubpictureSource>(frames.get(), element(c.scheme).get());
        dms::SSubpicture* picture = nullptr;
        ASSERT_TRUE(source->nextPicture(picture));
        for (int k = 0; k < 4; ++k) {
            // The scheme and the index go into the message, since all cases share this line.
            EXPECT_EQ(picture->colours[k], c.colours[k]) << c.scheme << " " << k;
            EXPECT_EQ(picture->contrasts[k], c.contrasts[k]) << c.scheme << " " << k;
        }
        source->releasePicture(picture);
    }
}

TEST(SubpictureSource, ARecordOutlivesTheNextRender) {
    auto frames = peru::makeObject<CPaintedFrames>(8, 6, 3);
    auto source = peru::makeObject<CSubpictureSource>(frames.get(), element("").get());
    frames->at(3, 3) = 0xff0000;
    dms::SSubpicture* first = nullptr;
    ASSERT_TRUE(source->nextPicture(first));
    // Repaints the frame while the first record is still held, so a record that merely pointed at
    // the source's working picture would change with it.
    frames->at(3, 3) = 0x0000ff;
    ASSERT_TRUE(source->renderNext());
    // Frame pixel (3, 3) lies in picture row 1, and a row is 8 pixels wide, hence 3 + 8.
    EXPECT_EQ(source->getCurrentPicture().pixels[3 + 8], 3);
    EXPECT_EQ(first->pixels[3 + 8], 1);
    EXPECT_NE(first->pixels, source->getCurrentPicture().pixels);
    source->releasePicture(first);
}

TEST(SubpictureSource, BadReferenceColoursAreReported) {
    auto frames = peru::makeObject<CPaintedFrames>(8, 6, 1);
    try {
        CSubpictureSource source(frames.get(), parse("<s><rgb-index-map><entry/></rgb-index-map></s>").get());
        // Reached only when the constructor did not throw. It records the failure without leaving
        // the test, so the second case still runs.
        ADD_FAILURE();
    } catch (const CError& e) {
        // A missing attribute gives code 2 with the attribute's name; an attribute that is no
        // colour gives code 3 with the expected form.
        EXPECT_EQ(e.getCode(), 2);
        EXPECT_STREQ(e.getString(), "rgb");
    }
    try {
        CSubpictureSource source(frames.get(),
                                 parse(R"(<s><rgb-index-map><entry rgb="red"/></rgb-index-map></s>)").get());
        ADD_FAILURE();
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 3);
        EXPECT_STREQ(e.getString(), "#<hex-value>");
    }
}

}  // namespace
}  // namespace reelforge
