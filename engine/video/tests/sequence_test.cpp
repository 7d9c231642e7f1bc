/*
 * Checks how a sequence of clips plays as one clip and how a playlist repeats it. Tests append
 * fake clips that write their open, close and seek calls into a log owned by the fixture, drive
 * the sequence through open, next, seek, rewind and close, and compare times, pixels or the order
 * of the logged calls. A fake counts time from its own zero in steps of 0.04 s, so a time expected
 * of the sequence is the member's own time plus the lengths of the members before it.
 */
#include "engine/video/AnimationSequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace reelforge {
namespace {

// A clip of equally spaced frames that logs what is asked of it.
class CFakeClip : public peru::CObject, public virtual IAnimationExtractor {
public:
    // Without an explicit count the clip gets duration / 0.04 frames, rounded because the quotient
    // may fall just beside a whole number: 2.0 s gives 50. An explicit count, 0 included, lets the
    // stated duration and the real number of frames disagree.
    CFakeClip(std::string name, double duration, std::vector<std::string>& log, int32_t frames = -1)
        : m_name(std::move(name)), m_duration(duration), m_log(log),
          m_frames(frames >= 0 ? frames : static_cast<int32_t>(std::lround(duration / 0.04))) {
        // The first letter of the name is the pixel, so a test can tell from a frame which member
        // drew it.
        m_pixel = static_cast<uint8_t>(m_name[0]);
    }

    void open() override {
        m_log.push_back(m_name + ".open");
        // One before the first frame, because next() steps before the frame is read; the first
        // next() then lands on frame 0.
        m_index = -1;
    }
    void close() override { m_log.push_back(m_name + ".close"); }
    // Neither this nor next() leaves a log entry, so the expected logs hold open, close and seek
    // only.
    void rewind() override { m_index = -1; }
    void seek(double seconds, bool flag) override {
        char text[64];
        std::snprintf(text, sizeof text, ".seek(%.2f,%d)", seconds, flag ? 1 : 0);
        m_log.push_back(m_name + text);
        // Stops one frame short, so that next() lands on the first frame at or after the target.
        // For 1.5 s, 37.5 rounds up to 38, the index becomes 37 and next() gives frame 38 at 1.52
        // s. The 1e-9 keeps a target on a frame, such as 1.0 s, from rounding up to the one after.
        m_index = static_cast<int32_t>(std::ceil(seconds / 0.04 - 1e-9)) - 1;
    }
    bool next() override {
        if (m_index + 1 >= m_frames) return false;
        ++m_index;
        return true;
    }
    double getTime() override { return m_index < 0 ? 0.0 : m_index * 0.04; }
    double getFrameDuration() override { return 0.04; }
    double getDuration() override { return m_duration; }
    // These figures differ from the ones the tests give the sequence, so a sequence that passed on
    // its member's format would fail ReportsItsOwnFormat.
    int32_t getFrameWidth() override { return 16; }
    int32_t getFrameHeight() override { return 8; }
    int32_t getPixelAspectX() override { return 3; }
    int32_t getPixelAspectY() override { return 2; }
    int32_t getFrameRateNumerator() override { return 30; }
    int32_t getFrameRateDenominator() override { return 1; }
    // One byte stands behind the row, so a caller may read the first byte and nothing after it,
    // whatever the stride says.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        firstRow = &m_pixel;
        stride = 4;
    }

private:
    std::string m_name;
    double m_duration;
    // A reference to the fixture's log, which has to outlive the clip. It does for sequences local
    // to a test body, as these are destroyed before the fixture.
    std::vector<std::string>& m_log;
    int32_t m_frames;
    int32_t m_index = -1;
    uint8_t m_pixel;
};

class AnimationSequenceTest : public ::testing::Test {
protected:
    template <class S>
    void add(S& sequence, const char* name, double duration, int32_t frames = -1) {
        // adopt takes over the reference that new created, and append takes one of its own. When
        // clip goes out of scope, the sequence is the member's only owner.
        peru::P<CFakeClip> clip = peru::P<CFakeClip>::adopt(new CFakeClip(name, duration, m_log, frames));
        sequence.append(clip.get());
    }
    using Sequence = TAnimationSequence<IAnimationExtractor>;
    std::vector<std::string> m_log;
};

// Plays 50 frames of the first member and 75 of the second. The second's first frame has its own
// time 0.0 and must appear at 2.0, one frame step after 1.96, and its last at 2.0 + 74 * 0.04 =
// 4.96.
TEST_F(AnimationSequenceTest, MembersPlayOnOneClock) {
    peru::P<Sequence> sequence = peru::P<Sequence>::adopt(new Sequence(720, 576, 25, 1, 1, 1));
    add(*sequence, "a", 2.0);
    add(*sequence, "b", 3.0);
    EXPECT_DOUBLE_EQ(sequence->getDuration(), 5.0);

    sequence->open();
    std::vector<double> times;
    std::vector<uint8_t> pixels;
    while (sequence->next()) {
        times.push_back(sequence->getTime());
        const uint8_t* row = nullptr;
        int32_t stride = 0;
        sequence->getFrameBuffer(row, stride);
        pixels.push_back(*row);
        sequence->releaseFrameBuffer();
    }
    sequence->close();
    // The second close must do nothing: the log below holds a single b.close.
    sequence->close();
    ASSERT_EQ(times.size(), 125u);
    EXPECT_NEAR(times[49], 1.96, 1e-9);
    EXPECT_NEAR(times[50], times[49] + 0.04, 1e-9);
    EXPECT_NEAR(times.back(), 4.96, 1e-9);
    EXPECT_EQ(pixels[49], 'a');
    EXPECT_EQ(pixels[50], 'b');
    // A member is closed before the next one is opened, so no two are open together.
    EXPECT_EQ(m_log, (std::vector<std::string>{"a.open", "a.close", "b.open", "b.close"}));
    EXPECT_FALSE(sequence->next());
}

TEST_F(AnimationSequenceTest, OnlyOpenedMembersAreClosed) {
    Sequence sequence(720, 576, 25, 1, 1, 1);
    add(sequence, "a", 1.0);
    add(sequence, "b", 1.0);
    // Closing before the first open must reach no member; the log starts with a.open.
    sequence.close();
    sequence.open();
    // Opening again starts over by closing the open member and opening it anew, which gives the
    // second and third log entries. The second member is never reached and never appears.
    sequence.open();
    ASSERT_TRUE(sequence.next());
    sequence.close();
    sequence.close();
    // After a close, rewind opens the first member again without another close, since nothing is
    // open then.
    sequence.rewind();
    EXPECT_EQ(m_log, (std::vector<std::string>{"a.open", "a.close", "a.open", "a.close", "a.open"}));
}

TEST_F(AnimationSequenceTest, ReportsItsOwnFormat) {
    Sequence sequence(720, 576, 25, 1, 64, 45);
    add(sequence, "a", 1.0);
    EXPECT_EQ(sequence.getFrameWidth(), 720);
    EXPECT_EQ(sequence.getFrameHeight(), 576);
    EXPECT_EQ(sequence.getFrameRateNumerator(), 25);
    EXPECT_EQ(sequence.getFrameRateDenominator(), 1);
    EXPECT_EQ(sequence.getPixelAspectX(), 64);
    EXPECT_EQ(sequence.getPixelAspectY(), 45);
    EXPECT_EQ(sequence.getStartOffset(), 0.0);
    EXPECT_EQ(sequence.getInputCount(), 0);
    PlexoID node = 0, port = 0;
    EXPECT_FALSE(sequence.connectToGraph(nullptr, node, port));
}

TEST_F(AnimationSequenceTest, SeekSkipsWholeMembersAndSeeksTheNextOnce) {
    Sequence sequence(720, 576, 25, 1, 1, 1);
    add(sequence, "a", 2.0);
    add(sequence, "b", 3.0);
    sequence.open();
    m_log.clear();
    sequence.rewind();
    // The first member lasts 2.0 s, so it is passed over without a seek and the second gets 3.5 -
    // 2.0 = 1.5 s. The log shows the member's flag as 1 although false is given here.
    sequence.seek(3.5, false);
    ASSERT_TRUE(sequence.next());
    // The second member's first frame at or after 1.5 s of its own clock, offset by 2.0.
    EXPECT_NEAR(sequence.getTime(), 2.0 + 1.52, 1e-9);
    EXPECT_EQ(m_log, (std::vector<std::string>{"a.close", "a.open", "a.close", "b.open", "b.seek(1.50,1)"}));
    ASSERT_TRUE(sequence.next());
    EXPECT_NEAR(sequence.getTime(), 3.56, 1e-9);
}

TEST_F(AnimationSequenceTest, TargetIsAppliedOncePerMember) {
    Sequence sequence(720, 576, 25, 1, 1, 1);
    add(sequence, "a", 2.0);
    add(sequence, "b", 3.0);
    sequence.open();
    sequence.seek(1.0, true);
    ASSERT_TRUE(sequence.next());
    EXPECT_NEAR(sequence.getTime(), 1.0, 1e-9);
    // Sought already: the first member plays on to its end; the next takes the new target.
    sequence.seek(4.0, true);
    // Starts at 1 for the frame at 1.0 already taken. The loop adds the frames from 1.04 to 1.96,
    // which makes 25, and stops on the second member's first frame without counting it.
    int frames = 1;
    while (sequence.next() && sequence.getTime() < 1.99) ++frames;
    EXPECT_EQ(frames, 25);
    EXPECT_NEAR(sequence.getTime(), 4.0, 1e-9);
    EXPECT_EQ(m_log.back(), "b.seek(2.00,1)");
}

TEST_F(AnimationSequenceTest, EmptySequenceIsInert) {
    Sequence sequence(720, 576, 25, 1, 1, 1);
    EXPECT_DOUBLE_EQ(sequence.getDuration(), 0.0);
    sequence.open();
    EXPECT_FALSE(sequence.next());
    sequence.seek(2.0, false);
    EXPECT_FALSE(sequence.next());
    sequence.close();
    // Asking a run-out sequence for a frame fails cleanly.
    EXPECT_THROW(sequence.getTime(), CError);
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    EXPECT_THROW(sequence.getFrameBuffer(row, stride), CError);
}

// One pass is 25 frames, so indexes 25 and 50 are the starts of the second and third pass. The
// clock returns to 0.0 with each pass, and the duration stays that of a single one.
TEST_F(AnimationSequenceTest, LoopingPlaylistStartsOver) {
    CAnimationPlaylist playlist(true, 720, 576, 25, 1, 1, 1);
    add(playlist, "a", 1.0);
    playlist.open();
    std::vector<double> times;
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(playlist.next());
        times.push_back(playlist.getTime());
    }
    EXPECT_NEAR(times[24], 0.96, 1e-9);
    EXPECT_NEAR(times[25], 0.0, 1e-9);
    EXPECT_NEAR(times[50], 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(playlist.getDuration(), 1.0);
}

TEST_F(AnimationSequenceTest, NonLoopingPlaylistEndsLikeASequence) {
    CAnimationPlaylist playlist(false, 720, 576, 25, 1, 1, 1);
    add(playlist, "a", 1.0);
    add(playlist, "b", 0.2);
    playlist.open();
    int frames = 0;
    while (playlist.next()) ++frames;
    // 25 frames from the 1.0 s member and 5 from the 0.2 s one.
    EXPECT_EQ(frames, 30);
    EXPECT_FALSE(playlist.next());
}

TEST_F(AnimationSequenceTest, LoopingPlaylistWithoutFramesEnds) {
    CAnimationPlaylist playlist(true, 720, 576, 25, 1, 1, 1);
    // The members state lengths but have no frames. A looping next() that kept starting over until
    // it found a frame would never return here, so a pass without frames has to end the playlist.
    add(playlist, "a", 1.0, 0);
    add(playlist, "b", 2.0, 0);
    playlist.open();
    EXPECT_FALSE(playlist.next());
    CAnimationPlaylist empty(true, 720, 576, 25, 1, 1, 1);
    empty.open();
    EXPECT_FALSE(empty.next());
}

TEST_F(AnimationSequenceTest, LoopingPlaylistSoughtPastItsEndStartsOver) {
    CAnimationPlaylist playlist(true, 720, 576, 25, 1, 1, 1);
    add(playlist, "a", 1.0);
    playlist.open();
    playlist.seek(5.0, false);
    ASSERT_TRUE(playlist.next());
    EXPECT_NEAR(playlist.getTime(), 0.0, 1e-9);
}

TEST_F(AnimationSequenceTest, MembersAreReleasedWithTheSequence) {
    peru::P<CFakeClip> clip = peru::P<CFakeClip>::adopt(new CFakeClip("a", 1.0, m_log));
    {
        Sequence* sequence = new Sequence(720, 576, 25, 1, 1, 1);
        sequence->append(clip.get());
        // One reference is held by the test and one by the sequence. Releasing the sequence's only
        // reference destroys it, and that must give back the member's.
        EXPECT_EQ(clip->getRefCount(), 2);
        sequence->release();
    }
    EXPECT_EQ(clip->getRefCount(), 1);
}

}  // namespace
}  // namespace reelforge
