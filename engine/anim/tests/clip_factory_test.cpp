// Video clips of a description read through the engine's clip factory from
// real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/media/ClipFactory.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/Random.h"
#include "engine/anim/tests/AnimFakes.h"
#include "engine/anim/tests/DescriptionFolder.h"

namespace {

using namespace reelforge;

// Joins the real clip factory to a device whose textures live in memory, so decoded pixels can be
// read back without a graphics adapter.
class DescriptionMedia : public reelforge::test::DescriptionFolder {
protected:
    void SetUp() override {
        // The base class has to run first, because it creates the folder that makeMovie() and
        // read() write into.
        DescriptionFolder::SetUp();
        m_factory = peru::makeObject<CClipFactory>();
        m_device = peru::makeObject<reelforge::test::CTextureRenderDevice>();
    }

    // A program stream of plain colour, 25 frames a second.
    std::string makeMovie(const std::string& name, const char* colour, int seconds) {
        const std::string path = m_sFolder + name;
        // ffmpeg must be on the search path. The explicit vob format decides the container,
        // whatever ending the name has.
        const std::string command = std::string("ffmpeg -v error -y -f lavfi -i color=c=") + colour +
                                    ":s=160x120:r=25:d=" + std::to_string(seconds) +
                                    " -c:v mpeg2video -q:v 4 -f vob '" + path + "'";
        // This cannot be an ASSERT, which needs a function returning void. A failed command is
        // reported and the test goes on with the missing file.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }

    peru::P<CM3DAnimation> read(const std::string& clips, const std::string& parameters) {
        const std::string path = write("a.m3danim", "<animation length=\"4\"><video-clips>" + clips +
                                                        "</video-clips></animation>");
        // One factory object serves both as the source of clips and as the reader of stream
        // durations.
        auto animation = load(path, parameters, nullptr, m_factory.get(), m_factory.get(), m_device.get());
        animation->readVideoClips(animation->getRootElement());
        return animation;
    }

    peru::P<CClipFactory> m_factory;
    peru::P<reelforge::test::CTextureRenderDevice> m_device;
};

TEST_F(DescriptionMedia, ClipFramesReachTheTexture) {
    makeMovie("red.mpg", "red", 1);
    auto animation = read(R"(<video-clip name="v" src="red.mpg" size="64" length="0.4"/>)", "");
    ASSERT_EQ(m_device->m_textures.size(), 1u);
    const auto& texture = m_device->m_textures[0];
    // The texture is filled with 0xCD when created, so a zero here shows that it was blanked
    // before a frame arrived.
    EXPECT_EQ(texture->at(10, 10, 2), 0);
    m3d::CAnimator* animator = animation->getAnimator();
    animator->reset();
    // The clip's 0.4 s hold 10 frames at 25 a second, so 20 steps run well past its end and the
    // last picture has to stay in the texture.
    for (int frame = 0; frame < 20; ++frame) animator->advanceFrame();
    // Blue, green, red, alpha: a red picture after the clip's last frame.
    EXPECT_GT(texture->at(10, 10, 2), 200);
    EXPECT_LT(texture->at(10, 10, 1), 60);
    EXPECT_GT(texture->at(63, 63, 2), 200);
}

TEST_F(DescriptionMedia, RandomPlaylistTakesTheMovieDurations) {
    const std::string first = makeMovie("one.mpg", "blue", 3);
    const std::string second = makeMovie("two.mpg", "green", 3);
    // A fixed seed makes the random choice repeatable from run to run.
    reelforge::srand(5);
    // With the default shortest length of 1 s the last second would stay unfilled.
    auto animation = read(R"(<random-movie-clip-playlist name="r" size="64" length="4" clip-length="1"
                                       min-clip-length="0.5"/>)",
                          "<video><movie src=\"" + first + "\"/><movie src=\"" + second + "\"/></video>");
    // The playlist is taken from the end of the rewind list.
    IAnimationExtractor* playlist = animation->getRewindList().back().get();
    EXPECT_NEAR(playlist->getDuration(), 4.0, 0.05);
    EXPECT_EQ(animation->getRewindList().size(), 5u);
    playlist->open();
    int frames = 0;
    double last = -1.0;
    // The loop also stops when the time no longer advances, and after 200 frames, so a playlist
    // that fails to end cannot hang the test.
    while (frames < 200 && playlist->next() && playlist->getTime() > last) {
        last = playlist->getTime();
        ++frames;
    }
    // 4 s at 25 frames a second make 100; the tolerance leaves room for a few frames at the joins.
    EXPECT_NEAR(frames, 100, 4);
    playlist->close();
}

}  // namespace
