/*
 * Checks how CAnimationFactory turns XML video elements into extractors. Plain files go to the
 * clip factory, "#id" sources are looked up in the infile that SetUp hands over, and sequences,
 * tracklists and .m3danim sources depend on the 3D factory. The tests pass XML text through the
 * fixture's helpers, then look either at the calls the two fakes recorded or at the CError that
 * came out. The last test sends the same kinds of source through the clip bridge and the duration
 * reader, which share the factory and so leave their traces in the same list of clip calls.
 */
#include "engine/video/AnimationSequence.h"
#include "engine/core/Error.h"
#include "engine/video/VideoTracklist.h"
#include "engine/video/XMLAnimationFactory.h"

#include "engine/testsupport/VideoFakes.h"
#include "engine/testsupport/XmlFactoryTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace reelforge {
namespace {

class AnimationFactory : public ::testing::Test {
protected:
    void SetUp() override {
        // The ids are chosen for their traps. "Both" and "both" differ only in case and kind, with
        // the tracklist standing first. "First" leads through two more references to end.mpg.
        // "self" refers to itself in other letters, while "ping" and "pong" refer to each other.
        // The last four video-encoded entries each lack or spoil one attribute that "enc" has.
        setInfile(R"(<infile>
            <videotracklist id="Both"><track start="0" duration="1" index="0"><video src="t.mpg"/></track></videotracklist>
            <video id="both" src="v.mpg"/>
            <video id="First" src="#second"/>
            <video id="second" src="#third"/>
            <video id="third" src="end.mpg" starttime="1" duration="2"/>
            <video id="self" src="#SELF"/>
            <video id="ping" src="#pong"/>
            <video id="pong" src="#ping"/>
            <videotracklist id="list"><track start="0" duration="1" index="0"><video src="t.mpg"/></track></videotracklist>
            <video-encoded id="enc" raw-id="r" filename="track.m2v" duration="12.0"/>
            <video-encoded id="noduration" raw-id="r" filename="track.m2v"/>
            <video-encoded id="badduration" raw-id="r" filename="track.m2v" duration="long"/>
            <video-encoded id="noraw" filename="track.m2v" duration="1"/>
            <video-encoded id="nofile" raw-id="r" duration="1"/>
        </infile>)");
    }

    const TiXmlElement* parse(const std::string& text) { return documents.parse(text); }
    void setInfile(const std::string& text) { factory->setInfile(parse(text)); }

    // The factory fills its first argument, so the extractor is returned through a local pointer.
    // The numbers are a frame of 8 x 6 at 25/1 with square 1:1 pixels; the tracklist test later
    // finds the width of 8 again.
    peru::P<IAnimationExtractor> build(const std::string& text) {
        peru::P<IAnimationExtractor> result;
        factory->createFromXML(result, nullptr, 8, 6, 25, 1, 1, 1, parse(text));
        return result;
    }

    CError errorOf(const std::string& text) {
        return test::errorRaised([&] { build(text); }, text);
    }

    // Members are initialised in the order they are declared, so both fakes must stand above the
    // factory, whose constructor takes their raw pointers.
    peru::P<test::CFakeClipFactory> clips = peru::makeObject<test::CFakeClipFactory>();
    peru::P<test::CFakeM3DFactory> m3d = peru::makeObject<test::CFakeM3DFactory>();
    peru::P<CAnimationFactory> factory = peru::makeObject<CAnimationFactory>(clips.get(), m3d.get(), "res");
    test::CParsedDocuments documents;
};

TEST_F(AnimationFactory, FilesAndReferencesOpenTheirClips) {
    // A start that is absent or not a number counts as 0, and such a duration as -1. "#BOTH" must
    // find the video although a tracklist with the same letters precedes it. "#first" goes on to
    // second and third, and it is third's start of 1 and duration of 2 that reach the clip
    // factory. "#enc" takes its path from filename.
    const struct {
        const char* xml;
        const char* path;
        double start, duration;
    } cases[] = {
        {R"(<video src="a.mpg"/>)", "a.mpg", 0.0, -1.0},
        {R"(<video src="a.mpg" starttime="2.5" duration="4"/>)", "a.mpg", 2.5, 4.0},
        {R"(<video src="a.mpg" starttime="soon" duration="long"/>)", "a.mpg", 0.0, -1.0},
        {R"(<video src="#BOTH"/>)", "v.mpg", 0.0, -1.0},
        {R"(<video src="#first"/>)", "end.mpg", 1.0, 2.0},
        {R"(<video src="#enc"/>)", "track.m2v", 0.0, 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // The fake is shared by all rows, so its list is emptied to let the size of 1 below count
        // this row's calls alone.
        clips->calls.clear();
        auto made = build(c.xml);
        ASSERT_EQ(clips->calls.size(), 1u);
        EXPECT_EQ(clips->calls[0].path, c.path);
        EXPECT_DOUBLE_EQ(clips->calls[0].start, c.start);
        EXPECT_DOUBLE_EQ(clips->calls[0].duration, c.duration);
        EXPECT_FALSE(clips->calls[0].inGraph);
        // The cast brings both sides to the same interface pointer. Equality shows that the
        // factory returns the clip itself, with no wrapper around it.
        EXPECT_EQ(made.get(), static_cast<IAnimationExtractor*>(clips->made.back().get()));
    }
}

TEST_F(AnimationFactory, XmlErrorsCarryTheirCodesAndStrings) {
    // For a loop, the string names the reference that leads back to an element already visited,
    // spelled as the infile has it. "#self" therefore reports "#SELF", and "#ping" goes to pong,
    // whose source "#ping" closes the circle. Lookup errors carry the infile as their XML,
    // attribute errors the element at fault.
    const struct {
        const char* xml;
        int code;
        const char* string;
        const char* node;
    } cases[] = {
        {R"(<video src="#nothing"/>)", 16, "#nothing", "infile"},
        {R"(<video src="#self"/>)", 16, "#SELF", "infile"},
        {R"(<video src="#ping"/>)", 16, "#ping", "infile"},
        {R"(<video src="#noduration"/>)", 2, "missing or invalid duration attribute for video-encded element",
         "video-encoded"},
        {R"(<video src="#badduration"/>)", 2, "missing or invalid duration attribute for video-encded element",
         "video-encoded"},
        {R"(<video src="#noraw"/>)", 2, "id and raw-id attribute expected for video-encoded element",
         "video-encoded"},
        {R"(<video src="#nofile"/>)", 2, "filename", "video-encoded"},
        {R"(<video/>)", 0, nullptr, "video"},
        {R"(<video><audio/></video>)", 1, nullptr, "audio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const CError error = errorOf(c.xml);
        EXPECT_EQ(error.getCode(), c.code);
        // A null string in the table means that only the code and the XML are compared.
        if (c.string) {
            EXPECT_STREQ(error.getString(), c.string);
        }
        EXPECT_NE(std::string(error.getXML()).find(c.node), std::string::npos) << error.getXML();
    }
}

TEST_F(AnimationFactory, ElementsWithoutSrcGoToTheirFactories) {
    auto empty = build("<video><sequence/></video>");
    EXPECT_DOUBLE_EQ(empty->getDuration(), 0.0);
    empty->open();
    EXPECT_FALSE(empty->next());

    // The audio element between the two clips is passed over: the list compared below holds only a
    // and b for this sequence.
    auto sequence = build(R"(<video><sequence><video src="a.m3danim"/><audio/><video src="b.m3danim"/></sequence></video>)");
    EXPECT_NE(dynamic_cast<TAnimationSequence<IAnimationExtractor>*>(sequence.get()), nullptr);
    EXPECT_DOUBLE_EQ(sequence->getDuration(), 0.8);

    build(R"(<video><m3danim-sequence><video src="x.m3danim"/></m3danim-sequence></video>)");
    build(R"(<video src="menu.m3danim"/>)");
    // The order is that of the builds above. The lone "video" comes from the m3danim-sequence: the
    // outer element, which has no src, is handed over whole, and x.m3danim inside it is not
    // offered by itself.
    EXPECT_EQ(m3d->given, (std::vector<std::string>{"video:a.m3danim", "video:b.m3danim", "video", "video:menu.m3danim"}));

    auto list = build(R"(<video><videotracklist><track start="1" duration="2" index="0"><video src="t.mpg"/></track></videotracklist></video>)");
    auto* tracklist = dynamic_cast<CVideoTracklistExtractor*>(list.get());
    ASSERT_NE(tracklist, nullptr);
    // The gap before the track counts too: a start of 1 plus a duration of 2 gives 3.
    EXPECT_DOUBLE_EQ(tracklist->getDuration(), 3.0);
    EXPECT_EQ(tracklist->getFrameWidth(), 8);
    EXPECT_NE(dynamic_cast<CVideoTracklistExtractor*>(build(R"(<video src="#list"/>)").get()), nullptr);
}

TEST_F(AnimationFactory, WithoutA3DFactoryOnlyFilesAndVideoReferencesAreServed) {
    factory->setM3DAnimationFactory(nullptr);
    build(R"(<video src="#first"/>)");
    // Code 17 comes back even where no .m3danim is named, as for an empty sequence or a tracklist
    // reached by reference.
    for (const char* xml : {"<video><sequence/></video>", R"(<video src="x.m3danim"/>)", R"(<video src="#list"/>)",
                            "<video><videotracklist/></video>"}) {
        EXPECT_EQ(errorOf(xml).getCode(), 17) << xml;
    }
    // The same factory serves again once the 3D factory is back, so the earlier refusals must
    // leave nothing behind.
    factory->setM3DAnimationFactory(m3d.get());
    EXPECT_DOUBLE_EQ(build("<video><sequence/></video>")->getDuration(), 0.0);
}

TEST_F(AnimationFactory, TheBridgeAndTheDurationReaderGoThroughTheSameRules) {
    CVideoClipAnimationFactoryBridge bridge(factory.get());
    peru::P<IAnimationExtractor> clip;
    bridge.createVideoClip(clip, nullptr, "a.mpg", 8, 6, 25, 1, 3.0, 5.0, 1, 1);
    ASSERT_EQ(clips->calls.size(), 1u);
    EXPECT_EQ(clips->calls[0].path, "a.mpg");
    EXPECT_DOUBLE_EQ(clips->calls[0].start, 3.0);
    EXPECT_DOUBLE_EQ(clips->calls[0].duration, 5.0);
    bridge.createVideoClip(clip, nullptr, "#first", 8, 6, 25, 1, 0.0, -1.0, 1, 1);
    EXPECT_EQ(clips->calls.back().path, "end.mpg");
    // Only a non-null address is wanted here. It points to no real context, so the bridge must not
    // use it as one.
    PlexoContext* framework = reinterpret_cast<PlexoContext*>(&bridge);
    bridge.createVideoClipInGraph(clip, nullptr, "a.mpg", 8, 6, 25, 1, 0, 1, framework, 1, 1);
    // The pointer still held the clip for end.mpg from the call before, so null shows that the
    // bridge clears its result.
    EXPECT_EQ(clip, nullptr);
    EXPECT_FALSE(bridge.isClipFlagSet("a.mpg"));

    CAnimationDurationReader reader(factory.get());
    // The 12 seconds are the duration attribute of "enc", handed on to the clip. The reader
    // chooses its own frame size for the request, which the next two lines pin to 320 x 200.
    EXPECT_DOUBLE_EQ(reader.getStreamDuration("#enc", "audio.0"), 12.0);
    EXPECT_EQ(clips->calls.back().width, 320);
    EXPECT_EQ(clips->calls.back().height, 200);
    EXPECT_DOUBLE_EQ(reader.getStreamDuration("#list", "video.0"), 1.0);
}

}  // namespace
}  // namespace reelforge
