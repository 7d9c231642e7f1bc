/*
 * Reads the video-clips section of animation descriptions and checks what it asks of the clip
 * factory and leaves in the animation. Each read writes a description, loads it with a recording
 * factory and a fake texture device, and then has the clips read; the requests are looked up in
 * the factory, the textures and the rewind list in the animation. Factory and device are shared by
 * the reads of one test, so requests pile up, and a test that reads again either clears them or
 * looks only past an earlier count. Random playlists draw from a seeded generator, so a test that
 * compares draws sets the seed first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/object/Error.h"
#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/Random.h"
#include "engine/anim/tests/AnimFakes.h"
#include "engine/anim/tests/DescriptionFolder.h"

namespace {

using namespace reelforge;
using reelforge::test::CNumberedClip;

// The part of a clip request the playlist tests compare. Equality is exact, for the doubles too.
struct SPiece {
    std::string path;
    double start;
    double length;
    bool operator==(const SPiece&) const = default;
};

// Fixture that turns a fragment of clip elements into a loaded animation, or into the error it
// raises, and lists the requests made on the way.
class VideoClips : public reelforge::test::DescriptionFolder {
protected:
    void SetUp() override {
        DescriptionFolder::SetUp();
        m_factory = peru::makeObject<reelforge::test::CRecordingClipFactory>();
        m_device = peru::makeObject<reelforge::test::CTextureRenderDevice>();
    }

    // Loads a description whose "video-clips" section is clips and reads it.
    peru::P<CM3DAnimation> read(const std::string& clips, const std::string& parameters = "",
                                IReelforgeContextInt* context = nullptr) {
        // The same path is written again by each read. Its folder matters, because relative clip
        // sources are resolved against it.
        const std::string path = write("m/a.m3danim", "<animation length=\"10\"><video-clips>" + clips +
                                                          "</video-clips><worlds/></animation>");
        auto animation = load(path, parameters, context, m_factory.get(), m_factory.get(), m_device.get());
        // The clips are requested by this call and not by load: one element gives exactly one
        // request in the tests below.
        animation->readVideoClips(animation->getRootElement());
        return animation;
    }

    // Only CError is caught; another exception type goes on to the test. When nothing is raised
    // the failure is recorded and a default error returned, so the caller's checks still run.
    CError errorOf(const std::string& clips, const std::string& parameters = "") {
        try {
            read(clips, parameters);
        } catch (const CError& error) {
            return error;
        }
        ADD_FAILURE() << "no error raised";
        return CError();
    }

    // Lists the requests in the order they were made. Pass the earlier size of m_clips as from to
    // leave out those of previous reads.
    std::vector<SPiece> pieces(size_t from = 0) const {
        std::vector<SPiece> result;
        for (size_t i = from; i < m_factory->m_clips.size(); ++i) {
            const auto& request = m_factory->m_clips[i]->m_request;
            result.push_back({request.path, request.start, request.length});
        }
        return result;
    }

    std::string folder() const { return m_sFolder + "m/"; }

    peru::P<reelforge::test::CRecordingClipFactory> m_factory;
    peru::P<reelforge::test::CTextureRenderDevice> m_device;
};

// Movies are addressed from zero, so movie1 is "one.mpg" and movie3 is past the end. Only that
// middle one is relative, which shows where the description's folder is put in front of a source
// and where it is not.
constexpr const char* kThreeMovies =
    R"(<video><movie src="/v/zero.mpg"/><movie src="one.mpg"/><movie src="/v/two.mpg"/></video>)";

TEST_F(VideoClips, ClipOfAFileWithItsTexture) {
    auto animation = read(R"(<video-clip name="intro" src="clips/a.avi" video-start="1.5" length="4"/>)");
    ASSERT_EQ(m_factory->m_clips.size(), 1u);
    const auto& request = m_factory->m_clips[0]->m_request;
    EXPECT_EQ(request.path, folder() + "clips/a.avi");
    // The element gives neither size nor frame rate, so 512 and 25 are the defaults.
    EXPECT_EQ(request.width, 512);
    EXPECT_EQ(request.height, 512);
    EXPECT_EQ(request.rateNumerator, 25);
    EXPECT_EQ(request.start, 1.5);
    EXPECT_EQ(request.length, 4.0);

    m3d::CVirtualTexture* texture = animation->findVideoClipTexture("intro");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), 512);
    EXPECT_EQ(texture->getHeight(), 512);
    ASSERT_EQ(m_device->m_textures.size(), 1u);
    const auto& made = m_device->m_textures[0];
    EXPECT_EQ(made->getWidth(), 512);
    // The texture is all zero at both ends before a frame is drawn, so the 2 found further down
    // can only come from the animator.
    EXPECT_EQ(made->at(0, 0), 0);
    EXPECT_EQ(made->at(511, 511, 3), 0);
    EXPECT_EQ(made->m_nLocks, 0);
    EXPECT_EQ(animation->getRewindList().size(), 1u);

    // The animator draws the clip's frames into the texture.
    m3d::CAnimator* animator = animation->getAnimator();
    animator->reset();
    animator->advanceFrame();
    animator->advanceFrame();
    EXPECT_EQ(made->at(100, 200), 2);
}

TEST_F(VideoClips, SizeAndFrameRate) {
    read(R"(<video-clip name="a" src="a.avi" length="1" size="128" frame-rate-num="30000" frame-rate-den="1001"/>
            <video-clip name="b" src="b.avi" length="1" size="1024" frame-rate-num="30"/>)");
    ASSERT_EQ(m_factory->m_clips.size(), 2u);
    EXPECT_EQ(m_factory->m_clips[0]->m_request.width, 128);
    EXPECT_EQ(m_factory->m_clips[0]->m_request.rateNumerator, 30000);
    EXPECT_EQ(m_factory->m_clips[0]->m_request.rateDenominator, 1001);
    EXPECT_EQ(m_factory->m_clips[1]->m_request.height, 1024);
    // A numerator without its denominator is not used: the 30 is dropped and the default 25 stays.
    EXPECT_EQ(m_factory->m_clips[1]->m_request.rateNumerator, 25);
    // One size that is no power of two, then zero, a number with a unit, empty text and a negative
    // number. Each is an error that names the attribute; none falls back on the default 512.
    for (const char* size : {"300", "0", "512px", "", "-64"}) {
        SCOPED_TRACE(size);
        const CError error = errorOf(std::string(R"(<video-clip name="a" src="a.avi" length="1" size=")") + size +
                                     "\"/>");
        EXPECT_EQ(error.getCode(), 3);
        EXPECT_STREQ(error.getString(), "size");
    }
}

TEST_F(VideoClips, MoviesOfTheCaller) {
    auto animation = read(R"(<video-clip name="m1" src="movie1" length="2"/>
                             <video-clip name="m3" src="movie3" length="2"/>
                             <video-clip name="m2" src="movie2" length="2"/>)",
                          kThreeMovies);
    // The relative movie1 gets the description's folder in front and the absolute movie2 stays as
    // it is. movie3 does not exist and is passed over without an error: no request, no texture,
    // and the element after it is still read.
    EXPECT_EQ(pieces(), (std::vector<SPiece>{{folder() + "one.mpg", 0, 2}, {"/v/two.mpg", 0, 2}}));
    EXPECT_NE(animation->findVideoClipTexture("m1"), nullptr);
    EXPECT_EQ(animation->findVideoClipTexture("m3"), nullptr);
    EXPECT_EQ(animation->getVideoClipTextures().size(), 2u);
}

TEST_F(VideoClips, InternalSourcesGetAContextOfTheirOwn) {
    auto engineContext = peru::makeObject<CReelforgeContext>(1);
    engineContext->setSizeLimitX(720);
    engineContext->setSizeLimitY(576);
    engineContext->setValue(2.0);
    read(R"(<video-clip name="a" src="#movietrack0" length="1"/><video-clip name="b" src="b.avi" length="1"/>)", "",
         engineContext.get());
    ASSERT_EQ(m_factory->m_clips.size(), 2u);
    // A source that begins with # gets a new context limited to 256 by 256, whatever the engine's
    // limits are. The type is taken over from the engine's context, but the value is 60 and not
    // its 2.
    IReelforgeContextInt* own = m_factory->m_clips[0]->m_request.context.get();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, engineContext.get());
    EXPECT_EQ(own->getSizeLimitX(), 256);
    EXPECT_EQ(own->getSizeLimitY(), 256);
    EXPECT_EQ(own->getValue(), 60.0);
    EXPECT_EQ(own->getType(), 1);
    // The limits are set on the new context only; writing them to the shared one would shrink the
    // 720 the other clips work with.
    EXPECT_EQ(engineContext->getSizeLimitX(), 720);
    EXPECT_EQ(m_factory->m_clips[0]->m_request.path, "#movietrack0");
    // A plain file is handed the engine's context itself, not a copy.
    EXPECT_EQ(m_factory->m_clips[1]->m_request.context.get(), engineContext.get());

    // Without an engine context the internal source still gets one.
    m_factory->m_clips.clear();
    read(R"(<video-clip name="a" src="#movietrack0" length="1"/>)");
    ASSERT_EQ(m_factory->m_clips.size(), 1u);
    // With no engine context to take the type from, it is 0.
    EXPECT_EQ(m_factory->m_clips[0]->m_request.context->getType(), 0);
    EXPECT_EQ(m_factory->m_clips[0]->m_request.context->getSizeLimitY(), 256);
}

// Implements the context interface without deriving from CReelforgeContext. Its answers do not
// matter, only its type: an internal source needs more than the interface and raises a cast error
// when handed this one.
class CForeignContext : public peru::CObject, public virtual IReelforgeContextInt {
public:
    int32_t getType() const override { return 0; }
    int32_t getSizeLimitX() const override { return 0; }
    int32_t getSizeLimitY() const override { return 0; }
    void setSizeLimitX(int32_t) override {}
    void setSizeLimitY(int32_t) override {}
    double getValue() const override { return 0; }
    void setValue(double) override {}
    peru::P<IProgress> getProgress() const override { return nullptr; }
    void setProgress(IProgress*) override {}
    std::shared_ptr<CPictureShare> getPictureShare() const override { return nullptr; }
    void setPictureShare(std::shared_ptr<CPictureShare>) override {}
};

TEST_F(VideoClips, InternalSourceWithAForeignContextIsACastError) {
    auto foreign = peru::makeObject<CForeignContext>();
    EXPECT_THROW(read(R"(<video-clip name="a" src="#movietrack0" length="1"/>)", "", foreign.get()),
                 peru::CCastError);
}

TEST_F(VideoClips, PlaylistPlaysItsPiecesAndStartsAgain) {
    auto animation = read(R"(<video-clip-playlist name="p" size="64">
        <video-clip src="a.avi" length="2"/><video-clip src="movie9" length="2"/>
        <video-clip src="b.avi" length="2"/><video-clip src="c.avi" length="2" video-start="3"/>
        </video-clip-playlist>)");
    // Four elements give three requests, since movie9 names no movie and is left out. The indices
    // close up, so the third request is c.avi with its start of 3.
    ASSERT_EQ(m_factory->m_clips.size(), 3u);
    EXPECT_EQ(m_factory->m_clips[2]->m_request.start, 3.0);
    // The pieces and the playlist are all rewound with the animation.
    ASSERT_EQ(animation->getRewindList().size(), 4u);
    // The playlist comes after its pieces in the rewind list, so back() is the playlist.
    IAnimationExtractor* playlist = animation->getRewindList().back().get();
    EXPECT_EQ(playlist->getFrameWidth(), 64);
    EXPECT_DOUBLE_EQ(playlist->getDuration(), 6.0);

    playlist->open();
    std::vector<int32_t> firstPieceFrames;
    double lastTime = -1.0;
    int32_t frame = 0;
    // Steps until the time falls, which marks the new start; the bound of 400 ends the loop should
    // that never happen. Three pieces of 2 s at 25 frames a second are frames 0 to 149, the last
    // at 149 / 25 = 5.96 s, so the break comes at 150.
    for (; frame < 400; ++frame) {
        ASSERT_TRUE(playlist->next());
        const double time = playlist->getTime();
        if (time < lastTime) break;
        lastTime = time;
    }
    EXPECT_EQ(frame, 150);
    EXPECT_NEAR(lastTime, 6.0 - 1.0 / 25, 1e-9);
    EXPECT_EQ(playlist->getTime(), 0.0);
    // The first piece is back on its own first frame too, not only the playlist's clock.
    EXPECT_EQ(m_factory->m_clips[0]->m_nIndex, 0);
    playlist->close();
}

TEST_F(VideoClips, RandomPlaylistOverOneMovie) {
    // Nine seconds hold two whole slots of 4 s, at 0 and at 4; the last second is never used.
    m_factory->m_durations["/v/nine.mpg"] = 9.0;
    // Twelve seeds, so that the result does not hang on one lucky shuffle.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        reelforge::srand(seed);
        const size_t before = m_factory->m_clips.size();
        read(R"(<random-movie-clip-playlist name="r" length="10" clip-length="4"/>)",
             R"(<video><movie src="/v/nine.mpg"/></video>)");
        const std::vector<SPiece> made = pieces(before);
        ASSERT_EQ(made.size(), 3u);
        // The last piece is cut so that the sum is the playlist's length: 4 + 4 + 2 = 10.
        const double lengths[] = {4, 4, 2};
        std::set<double> starts;
        for (size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(made[i].path, "/v/nine.mpg");
            EXPECT_TRUE(made[i].start == 0.0 || made[i].start == 4.0) << made[i].start;
            EXPECT_EQ(made[i].length, lengths[i]);
            // The third piece opens a new round and may repeat either slot, so it is kept out of
            // the set.
            if (i < 2) starts.insert(made[i].start);
        }
        // The first two entries of the list take both slots before any repeats.
        EXPECT_EQ(starts.size(), 2u);
    }
    EXPECT_EQ(m_factory->m_durationQueries.front(), "/v/nine.mpg|video.0");
}

TEST_F(VideoClips, RandomPlaylistOffset) {
    m_factory->m_durations["/v/nine.mpg"] = 9.0;
    const std::string movie = R"(<video><movie src="/v/nine.mpg"/></video>)";
    auto piecesWith = [&](const char* offset) {
        // The same seed before each read gives the same list of entries, so any difference between
        // two results comes from the offset alone.
        reelforge::srand(4);
        const size_t before = m_factory->m_clips.size();
        read(std::string(R"(<random-movie-clip-playlist name="r" length="10" clip-length="4" offset=")") + offset +
                 "\"/>",
             movie);
        return pieces(before);
    };
    const std::vector<SPiece> plain = piecesWith("0");
    // An offset equal to the length of 10 counts as 0. A negative one counts as 0 as well and does
    // not wrap round to 7.
    EXPECT_EQ(piecesWith("10"), plain);
    EXPECT_EQ(piecesWith("-3"), plain);
    // Starting inside the second entry: its rest, then whole entries up to the length.
    const std::vector<SPiece> shifted = piecesWith("5");
    ASSERT_EQ(shifted.size(), 3u);
    // The entries cover 0 to 4, 4 to 8 and 8 to 12, so offset 5 falls one second into the second
    // and leaves 3 s of it. The piece still begins at its slot's own start; only its length is
    // shortened. The third entry follows with its full 4 s, though it was cut to 2 in the plain
    // list, and the first is cut to 3: 3 + 4 + 3 = 10.
    EXPECT_EQ(shifted[0], (SPiece{plain[1].path, plain[1].start, 3.0}));
    EXPECT_EQ(shifted[1], (SPiece{plain[2].path, plain[2].start, 4.0}));
    EXPECT_EQ(shifted[2], (SPiece{plain[0].path, plain[0].start, 3.0}));
}

TEST_F(VideoClips, RandomPlaylistStartInTheGapAfterTheEntries) {
    // Entries of 9.98 s stop short of 10 s; an offset in the last 0.02 s starts at the first entry.
    read(R"(<random-movie-clip-playlist name="r" length="10" clip-length="9.98" offset="9.99"/>)",
         R"(<video><movie src="/v/unknown.mpg"/></video>)");
    // One request only: nothing is asked for to fill the 0.02 s left before 10 s.
    EXPECT_EQ(pieces(), (std::vector<SPiece>{{"/v/unknown.mpg", 0.0, 9.98}}));
}

TEST_F(VideoClips, RandomPlaylistCutsFromEveryMovieOrOne) {
    for (const char* name : {"/v/zero.mpg", "one.mpg", "/v/two.mpg"}) m_factory->m_durations[name] = 1000.0;
    reelforge::srand(9);
    read(R"(<random-movie-clip-playlist name="r" length="30" clip-length="5" min-clip-length="0.5"/>)",
         kThreeMovies);
    const std::vector<SPiece> all = pieces();
    // 30 s in pieces of 5 s make six, two rounds over the three movies.
    ASSERT_EQ(all.size(), 6u);
    std::set<std::string> sources;
    for (const SPiece& piece : all) {
        sources.insert(piece.path);
        EXPECT_EQ(piece.length, 5.0);
        // Durations are capped at 600 s: 120 slots of 5 s.
        EXPECT_LT(piece.start, 600.0);
        EXPECT_EQ(std::fmod(piece.start, 5.0), 0.0);
    }
    // Each round over the movies is a shuffle of all three; sources are passed as written.
    EXPECT_EQ(sources, (std::set<std::string>{"/v/zero.mpg", "one.mpg", "/v/two.mpg"}));

    const size_t before = m_factory->m_clips.size();
    // The offset of 7 and the piece length of 5 have no effect on this movie: a single request
    // covers all 30 s.
    m_factory->m_unseekable["one.mpg"] = 1;
    read(R"(<random-movie-clip-playlist name="r" length="30" clip-length="5" offset="7" only-from="movie1"/>)",
         kThreeMovies);
    // A movie that cannot seek is played from its start for the whole length.
    EXPECT_EQ(pieces(before), (std::vector<SPiece>{{"one.mpg", 0.0, 30.0}}));

    m_factory->m_clips.clear();
    auto animation = read(R"(<random-movie-clip-playlist name="r" length="30" clip-length="5" only-from="movie5"/>)",
                          kThreeMovies);
    // only-from with a movie past the end drops the whole element, its texture included, and
    // raises no error.
    EXPECT_TRUE(m_factory->m_clips.empty());
    EXPECT_EQ(animation->findVideoClipTexture("r"), nullptr);
}

TEST_F(VideoClips, RandomPlaylistsThatCannotFillEnd) {
    // Pieces from this movie are 4 s long, under the shortest length of 5 that the first case
    // demands, so none is requested.
    m_factory->m_durations["/v/short.mpg"] = 9.0;
    m_factory->m_durations["/v/empty.mpg"] = 0.0;
    struct SCase {
        const char* clips;
        const char* parameters;
    } const cases[] = {
        // No piece reaches the shortest length worth playing.
        {R"(<random-movie-clip-playlist name="r" length="10" clip-length="4" min-clip-length="5"/>)",
         R"(<video><movie src="/v/short.mpg"/></video>)"},
        // Movies of no length give empty entries.
        {R"(<random-movie-clip-playlist name="r" length="10" clip-length="4" min-clip-length="0"/>)",
         R"(<video><movie src="/v/empty.mpg"/></video>)"},
        // No movies at all.
        {R"(<random-movie-clip-playlist name="r" length="10" clip-length="4"/>)", ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.clips);
        m_factory->m_clips.clear();
        auto animation = read(c.clips, c.parameters);
        EXPECT_TRUE(m_factory->m_clips.empty());
        // Unlike an element that is dropped, a playlist with nothing to play still gets its
        // texture and its place in the rewind list, with a duration of 0.
        ASSERT_NE(animation->findVideoClipTexture("r"), nullptr);
        EXPECT_EQ(animation->getRewindList().back()->getDuration(), 0.0);
    }
}

TEST_F(VideoClips, NewReadDrawsAnewRewindKeeps) {
    for (const char* name : {"/v/zero.mpg", "one.mpg", "/v/two.mpg"}) m_factory->m_durations[name] = 300.0;
    const char* clips = R"(<random-movie-clip-playlist name="r" length="40" clip-length="2"/>)";
    reelforge::srand(21);
    auto animation = read(clips, kThreeMovies);
    const std::vector<SPiece> first = pieces();
    const size_t asked = m_factory->m_clips.size();
    animation->rewindVideoClips();
    // Rewinding asks the factory for nothing new; the clips already made are each rewound once, so
    // the drawn order stays.
    EXPECT_EQ(m_factory->m_clips.size(), asked);
    for (const auto& clip : m_factory->m_clips) EXPECT_EQ(clip->m_nRewinds, 1);

    animation->clearVideoClips();
    EXPECT_EQ(animation->findVideoClipTexture("r"), nullptr);
    // The seed is not set again, so the generator goes on from where the first read left it and
    // draws another list. The earlier entries are gone from the rewind list, which holds the 20
    // new pieces of 2 s and the playlist.
    animation->readVideoClips(animation->getRootElement());
    EXPECT_EQ(animation->getRewindList().size(), first.size() + 1);
    // The two lists could match by chance only, and the fixed seed makes the outcome the same on
    // each run.
    EXPECT_NE(pieces(asked), first);
}

// The generator covers the length with whole pieces and does not cut the last one: 10 s in pieces
// of 4 s gives three, 12 s in all, and 5 s from a source of 3 s gives two. Cutting to the exact
// length happens later, as the requests of 4, 4 and 2 s above show.
TEST_F(VideoClips, PlaylistEntries) {
    using Entry = CM3DAnimation::SPlaylistEntry;
    // No sources, or a piece length of 0, gives an empty list at once; neither could ever add up
    // to the 10 s.
    EXPECT_TRUE(CM3DAnimation::generatePlaylistEntries(10, 4, {}).empty());
    EXPECT_TRUE(CM3DAnimation::generatePlaylistEntries(10, 0, {5.0}).empty());
    // A source of unknown length gives whole pieces from its start.
    EXPECT_EQ(CM3DAnimation::generatePlaylistEntries(10, 4, {-1.0}),
              (std::vector<Entry>{{0, 0, 4}, {0, 0, 4}, {0, 0, 4}}));
    // A source shorter than a piece gives pieces of its length.
    EXPECT_EQ(CM3DAnimation::generatePlaylistEntries(5, 4, {3.0}), (std::vector<Entry>{{0, 0, 3}, {0, 0, 3}}));
    // Within one round every source appears once.
    reelforge::srand(2);
    // Four sources and pieces of 1 s make ten rounds of four, so round r takes up the entries from
    // r * 4 on.
    const std::vector<Entry> entries = CM3DAnimation::generatePlaylistEntries(40, 1, {-1, -1, -1, -1});
    ASSERT_EQ(entries.size(), 40u);
    for (size_t round = 0; round < 10; ++round) {
        std::set<int32_t> movies;
        for (size_t k = 0; k < 4; ++k) movies.insert(entries[round * 4 + k].movie);
        EXPECT_EQ(movies.size(), 4u) << round;
    }
}

TEST_F(VideoClips, Faults) {
    // Code 1 is an element that does not belong here, 2 a missing attribute and 3 a value that
    // cannot be used; the string names the element or attribute. A piece inside a playlist needs
    // no name, so its row fails on the length. A clip-length of 0 is refused here, before entries
    // are generated.
    struct SCase {
        const char* clips;
        int32_t code;
        const char* name;
    } const cases[] = {
        {R"(<video-clip src="a.avi" length="1"/>)", 2, "name"},
        {R"(<video-clip name="a" length="1"/>)", 2, "src"},
        {R"(<video-clip name="a" src="a.avi"/>)", 2, "length"},
        {R"(<video-clip name="a" src="a.avi" length="long"/>)", 3, "length"},
        {R"(<video-clip-playlist name="p"><video-clip src="a.avi"/></video-clip-playlist>)", 2, "length"},
        {R"(<random-movie-clip-playlist name="r" clip-length="4"/>)", 2, "length"},
        {R"(<random-movie-clip-playlist name="r" length="10"/>)", 2, "clip-length"},
        {R"(<random-movie-clip-playlist name="r" length="10" clip-length="0"/>)", 3, "clip-length"},
        {R"(<random-movie-clip-playlist name="r" length="10" clip-length="-2"/>)", 3, "clip-length"},
        {R"(<picture name="x" src="a.png"/>)", 1, "picture"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.clips);
        const CError error = errorOf(c.clips);
        EXPECT_EQ(error.getCode(), c.code);
        EXPECT_STREQ(error.getString(), c.name);
    }
}

TEST_F(VideoClips, LaterClipOfTheSameNameReplacesTheEntry) {
    auto animation = read(R"(<video-clip name="a" src="a.avi" length="1" size="64"/>
                             <video-clip name="a" src="b.avi" length="1" size="128"/>)");
    // Both textures stay in the list; it is the lookup by name that now finds the later one, 128
    // wide instead of 64.
    EXPECT_EQ(animation->getVideoClipTextures().size(), 2u);
    EXPECT_EQ(animation->findVideoClipTexture("a")->getWidth(), 128);
}

}  // namespace
