// The editor's skin: cached, flipped and scaled images, the colours, the
// film strips and the icon, on an Xvfb of the test program's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include <wx/iconbndl.h>
#include <wx/image.h>

#include "appbase/tests/TestSupport.h"
#include "editor/shell/Error.h"
#include "editor/shell/SkinManager.h"

using med::CSkinManager;

namespace {

// Bitmaps need a running display on this platform, so the environment has to be up before a test
// body creates one.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Converts the whole bitmap for a single pixel, which is acceptable for small test pictures.
// Transparency is ignored, and the coordinates must lie inside the image.
wxColour pixel(const wxBitmap& bitmap, int x, int y) {
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Gives each test its own folder of generated pictures and its own skin, so cache counts start
// from zero.
class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the PNG handler the SaveFile calls below would fail.
        wxInitAllImageHandlers();
        // Top half red, bottom half blue.
        wxImage twoRows(4, 2);
        // The two rows differ in colour, so a vertical flip can be seen by reading one pixel of
        // each.
        twoRows.SetRGB(wxRect(0, 0, 4, 1), 255, 0, 0);
        twoRows.SetRGB(wxRect(0, 1, 4, 1), 0, 0, 255);
        ASSERT_TRUE(twoRows.SaveFile(m_folder / "rows.png", wxBITMAP_TYPE_PNG));
        // A 4:1 picture scaled into a square box shows whether its proportions are kept.
        wxImage wide(64, 16);
        wide.SetRGB(wxRect(0, 0, 64, 16), 0, 140, 0);
        ASSERT_TRUE(wide.SaveFile(m_folder / "wide.png", wxBITMAP_TYPE_PNG));
        // The same picture under the one name the skin fits on loading: the factor is min(120/64,
        // 120/16) = 1.875, which gives 120 x 30.
        ASSERT_TRUE(wide.SaveFile(m_folder / "monitor.png", wxBITMAP_TYPE_PNG));
    }

    // Built on first use and then kept, so repeated calls within a test work on the same cache.
    CSkinManager& fixtureSkin() {
        if (!m_pSkin) m_pSkin = peru::makeObject<CSkinManager>(wxFileName::DirName(wxString::FromUTF8(m_folder.path().c_str())));
        return *m_pSkin;
    }

    // Declared before the skin and therefore destroyed after it: the files outlive the object that
    // reads them.
    vltest::CTempFolder m_folder;
    peru::P<CSkinManager> m_pSkin;
};

TEST_F(SkinTest, MissingImageIsAnError) {
    try {
        fixtureSkin().getBitmap("x.png");
        FAIL() << "no error";
    } catch (const med::IError& e) {
        EXPECT_EQ(e.getCode(), 4);
        // The message carries the name as it was requested, without the skin's folder.
        EXPECT_STREQ(e.getString(), "Could not load needed resourcefile \"x.png\"");
    }
    // A failed load must not leave an entry behind.
    EXPECT_EQ(fixtureSkin().getCacheSize(), 0u);
}

TEST_F(SkinTest, EachFlipIsCachedOnItsOwn) {
    CSkinManager& skin = fixtureSkin();
    // The two flags become part of the cache key as digits, so this request is stored as
    // "rows.png,0,0" and the next as "rows.png,1,0".
    peru::P<med::CSkinManagerBitmap> plain = skin.getBitmap("rows.png", false, false);
    peru::P<med::CSkinManagerBitmap> flipped = skin.getBitmap("rows.png", true, false);
    EXPECT_EQ(skin.getCacheSize(), 2u);
    EXPECT_TRUE(skin.isCached("rows.png,0,0"));
    EXPECT_TRUE(skin.isCached("rows.png,1,0"));
    // Not owned means that the wrapper only refers to the cache's bitmap and does not delete it.
    EXPECT_FALSE(plain->isOwned());
    EXPECT_EQ(pixel(*plain->getBitmap(), 0, 0), wxColour(255, 0, 0));
    // The first flag swaps top and bottom: blue is now the upper row.
    EXPECT_EQ(pixel(*flipped->getBitmap(), 0, 0), wxColour(0, 0, 255));
    EXPECT_EQ(pixel(*flipped->getBitmap(), 0, 1), wxColour(255, 0, 0));
    // The same request answers the cached image again.
    EXPECT_EQ(skin.getBitmap("rows.png", true, false)->getBitmap(), flipped->getBitmap());
    EXPECT_EQ(skin.getCacheSize(), 2u);
}

TEST_F(SkinTest, SizedRequestsAnswerNewScaledImages) {
    CSkinManager& skin = fixtureSkin();
    // The factor is the smaller of 32/64 and 32/16, so 64 x 16 becomes 32 x 8 and not 32 x 32.
    peru::P<med::CSkinManagerBitmap> first = skin.getBitmap("wide.png", false, false, wxSize(32, 32));
    peru::P<med::CSkinManagerBitmap> second = skin.getBitmap("wide.png", false, false, wxSize(32, 32));
    EXPECT_TRUE(first->isOwned());
    EXPECT_EQ(first->getBitmap()->GetSize(), wxSize(32, 8));
    // Scaled results are made anew for each request and belong to their wrapper. Just the unscaled
    // source is cached, hence the single entry below.
    EXPECT_NE(first->getBitmap(), second->getBitmap());
    EXPECT_EQ(skin.getCacheSize(), 1u);
    // A side of 0 or less: the cached image itself.
    peru::P<med::CSkinManagerBitmap> natural = skin.getBitmap("wide.png", false, false, wxSize(-1, 120));
    EXPECT_FALSE(natural->isOwned());
    EXPECT_EQ(natural->getBitmap()->GetSize(), wxSize(64, 16));
    // The monitor picture is fitted into 120 x 120 once, when it is loaded.
    EXPECT_EQ(skin.getBitmap("monitor.png")->getBitmap()->GetSize(), wxSize(120, 30));
}

TEST_F(SkinTest, ColourTable) {
    CSkinManager& skin = fixtureSkin();
    EXPECT_EQ(skin.getColour(8), wxColour(255, 0, 0));
    EXPECT_EQ(skin.getColour(0), wxColour(153, 162, 171));
    EXPECT_EQ(skin.getColour(13), wxColour(231, 231, 231));
    EXPECT_EQ(skin.getColour(6), wxColour(114, 190, 84));
    // Index 14, one above the highest checked so far, answers black and does not fail.
    EXPECT_EQ(skin.getColour(14), *wxBLACK);
}

TEST_F(SkinTest, TransparentBitmap) {
    // The function returns a raw pointer that the caller has to delete.
    std::unique_ptr<wxBitmap> bitmap(CSkinManager::createTransparentBitmap(5, 3));
    const wxImage image = bitmap->ConvertToImage();
    // An ASSERT, because GetAlpha may not be called on an image without an alpha channel.
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetSize(), wxSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(image.GetAlpha(x, y), 0);
}

// The shipped skin has every image the program asks for.
TEST_F(SkinTest, ShippedSkinBuildsTheFilmStrips) {
    peru::P<CSkinManager> skin = peru::makeObject<CSkinManager>(wxFileName::DirName(SHIPPED_SKIN_DIR));
    // The height is the sum of the stacked pieces: 6 for the top, 40 for the middle and 6 for the
    // bottom. The small strip differs in its middle of 20.
    EXPECT_EQ(skin->getFilmStrip(false)->getBitmap()->GetSize(), wxSize(16, 6 + 40 + 6));
    EXPECT_EQ(skin->getFilmStrip(true)->getBitmap()->GetSize(), wxSize(16, 6 + 20 + 6));
    // The pieces go through the same cache as other images, so the small middle can be found under
    // its unflipped key.
    EXPECT_TRUE(skin->isCached("strip_movie_middle_small.png,0,0"));
    // The four functions share one signature, so a list of member pointers can run the same checks
    // on each.
    for (auto piece : {&CSkinManager::getFilmStripLeftEnd, &CSkinManager::getFilmStripRightEnd,
                       &CSkinManager::getFilmStripLeftEndMark, &CSkinManager::getFilmStripRightEndMark}) {
        peru::P<med::CSkinManagerBitmap> strip = ((*skin).*piece)(true);
        // An assembled strip is a new bitmap owned by its wrapper, unlike the cached pieces it is
        // made from.
        EXPECT_TRUE(strip->isOwned());
        EXPECT_EQ(strip->getBitmap()->GetSize(), wxSize(12, 6 + 20 + 6));
        // The top piece sits at the top, the middle below it.
        EXPECT_EQ(pixel(*strip->getBitmap(), 0, 0), wxColour(0x3c, 0x3c, 0x3c));
        // Row 10 lies in the middle piece, which covers rows 6 to 25.
        EXPECT_EQ(pixel(*strip->getBitmap(), 0, 10), wxColour(0x1a, 0x1a, 0x1a));
    }
    EXPECT_EQ(skin->getBitmap("monitor.png")->getBitmap()->GetSize(), wxSize(120, 116));
    // There is no check on the result: a missing picture would throw and so fail the test.
    skin->getBitmap("splash.png");
}

// The built skin's window icon is the desktop's picture at each size its file
// holds, pixel for pixel; the window takes its 16-pixel one, and a skin without
// the file gives none.
TEST_F(SkinTest, BuiltSkinIconIsTheDesktopPictureAtEachSize) {
    peru::P<CSkinManager> skin = peru::makeObject<CSkinManager>(wxFileName::DirName(BUILT_SKIN_DIR));
    // The caller owns the returned icon and must also expect null, as the fixture's skin without
    // an icon file shows.
    std::unique_ptr<wxIcon> icon(skin->loadApplicationIcon());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->GetWidth(), 16);
    std::unique_ptr<wxIcon> none(fixtureSkin().loadApplicationIcon());
    EXPECT_FALSE(none);
    const wxIconBundle icons(wxString(BUILT_SKIN_DIR) + "/vistalume.ico", wxBITMAP_TYPE_ICO);
    EXPECT_EQ(icons.GetIconCount(), 3u);
    for (int size : {16, 32, 48}) {
        SCOPED_TRACE(size);
        // FALLBACK_NONE accepts an exact size match and nothing else. With a fallback, a missing
        // size could be hidden by a neighbouring one.
        const wxIcon icon = icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
        ASSERT_TRUE(icon.IsOk());
        const wxImage got = wxBitmap(icon).ConvertToImage();
        wxImage rendered;
        ASSERT_TRUE(rendered.LoadFile(wxString::Format("%s/%dx%d/vistalume.png", RENDERED_ICONS_DIR, size, size),
                                      wxBITMAP_TYPE_PNG));
        // Equal sizes keep the pixel loop inside both images, and the alpha check after it is
        // needed before GetAlpha may be called.
        ASSERT_EQ(got.GetSize(), rendered.GetSize());
        ASSERT_TRUE(got.HasAlpha() && rendered.HasAlpha());
        // Differences are counted and checked once per size, so a wrong 48 x 48 picture gives one
        // failure with a number and not up to 2304.
        int different = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int alpha = rendered.GetAlpha(x, y);
                // Where nothing shows, the colour does not matter.
                const bool same = got.GetAlpha(x, y) == alpha &&
                                  (alpha == 0 || (got.GetRed(x, y) == rendered.GetRed(x, y) &&
                                                  got.GetGreen(x, y) == rendered.GetGreen(x, y) &&
                                                  got.GetBlue(x, y) == rendered.GetBlue(x, y)));
                different += same ? 0 : 1;
            }
        EXPECT_EQ(different, 0);
    }
}

// Animations from archives the test zips: one 40 x 20 frame and a second one.
class SkinAnimationTest : public SkinTest {
protected:
    void SetUp() override {
        // The base step comes first: it registers the image handlers that decoding the frames
        // needs.
        SkinTest::SetUp();
        for (const char* name : {"fileopenanimation.anm", "insert_disc.anm", "preparing.anm"}) {
            // The red frame 10.png is zipped before the blue 2.png, an order that differs from the
            // numeric one on purpose of the frame check below. The commands need convert and zip
            // to be installed.
            const std::string command = "cd '" + m_folder.path() +
                                        "' && convert -size 40x20 xc:red 10.png && convert -size 40x20 xc:blue 2.png"
                                        " && zip -q '" + std::string(name) + "' 10.png 2.png";
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
    }
};

TEST_F(SkinAnimationTest, FramesAreScaledIntoTheBoxExceptTheFileOpenAnimation) {
    struct SCase {
        const char* name;
        wxSize size;
        bool looping;
    };
    // In the 120 x 120 box a 40 x 20 frame grows by min(120/40, 120/20) = 3 to 120 x 60. The
    // file-open animation keeps its size, and of these three just the disc animation loops.
    const SCase cases[] = {{"preparing.anm", wxSize(120, 60), false},
                           {"fileopenanimation.anm", wxSize(40, 20), false},
                           {"insert_disc.anm", wxSize(120, 60), true}};
    for (const SCase& c : cases) {
        peru::P<graphics::components::CAnimation> animation = fixtureSkin().getAnimation(c.name);
        ASSERT_EQ(animation->getFrameCount(), 2u) << c.name;
        EXPECT_EQ(animation->getCurrentFrame()->GetSize(), c.size) << c.name;
        // Blue means that 2.png comes first, so frames are ordered by number. Archive order or
        // text order would both start with the red 10.png.
        EXPECT_EQ(pixel(*animation->getCurrentFrame(), 1, 1), wxColour(0, 0, 255)) << c.name;
        EXPECT_EQ(animation->isLooping(), c.looping) << c.name;
        // No interval was given, and the animation then runs at 500.
        EXPECT_EQ(animation->getInterval(), 500) << c.name;
    }
}

TEST_F(SkinAnimationTest, EachNameAndIntervalIsLoadedOnce) {
    CSkinManager& skin = fixtureSkin();
    peru::P<graphics::components::CAnimation> first = skin.getAnimation("preparing.anm", 125);
    EXPECT_EQ(skin.getAnimation("preparing.anm", 125).get(), first.get());
    EXPECT_EQ(first->getInterval(), 125);
    // The interval belongs to the cache key, so another interval gives a separate object and
    // leaves the first one's timing alone.
    peru::P<graphics::components::CAnimation> slow = skin.getAnimation("preparing.anm", 1000);
    EXPECT_NE(slow.get(), first.get());
    EXPECT_EQ(slow->getInterval(), 1000);
    // Leaving the interval out is the same request as 0. Together with 125 and 1000 that makes the
    // three entries counted below.
    EXPECT_EQ(skin.getAnimation("preparing.anm").get(), skin.getAnimation("preparing.anm", 0).get());
    EXPECT_EQ(skin.getAnimationCacheSize(), 3u);
    // The cache keeps them alive after the callers let go.
    graphics::components::CAnimation* kept = first.get();
    // Drops the test's own reference. The raw pointer kept above is used for comparison and not
    // dereferenced.
    first = nullptr;
    EXPECT_EQ(skin.getAnimation("preparing.anm", 125).get(), kept);
}

// Unlike a missing bitmap, a missing animation does not throw: the caller gets a valid object
// without frames.
TEST_F(SkinAnimationTest, AMissingFileGivesAnEmptyAnimation) {
    peru::P<graphics::components::CAnimation> missing = fixtureSkin().getAnimation("burn.anm", 125);
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->isEmpty());
    // Code that draws an animation has to allow for a null frame.
    EXPECT_EQ(missing->getCurrentFrame(), nullptr);
}

TEST(ShippedSkinAnimations, TheBuiltArchivesAreSoundAndPlay) {
    // This test has no fixture to register the image handlers, so it does so itself.
    wxInitAllImageHandlers();
    const wxFileName folder = wxFileName::DirName(BUILT_SKIN_DIR);
    peru::P<CSkinManager> skin = peru::makeObject<CSkinManager>(folder);
    for (const char* name : {"fileopenanimation.anm", "insert_disc.anm"}) {
        const std::string path = std::string(BUILT_SKIN_DIR) + "/" + name;
        // unzip -t reads each entry and verifies its checksum, and a zero exit status means that
        // the archive is intact.
        EXPECT_EQ(std::system(("unzip -tq '" + path + "' >/dev/null").c_str()), 0) << path;
        peru::P<graphics::components::CAnimation> animation = skin->getAnimation(name, 100);
        EXPECT_GE(animation->getFrameCount(), 2u) << name;
        const wxBitmap* frame = animation->getCurrentFrame();
        // An ASSERT, because the frame is dereferenced next.
        ASSERT_NE(frame, nullptr) << name;
        // The file-open animation is not scaled on loading, so for that one the limit of 120
        // applies to the shipped frames themselves.
        EXPECT_LE(frame->GetWidth(), 120) << name;
        EXPECT_LE(frame->GetHeight(), 120) << name;
    }
    EXPECT_TRUE(skin->getAnimation("insert_disc.anm", 100)->isLooping());
}

}  // namespace
