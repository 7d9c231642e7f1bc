// The editor's skin: cached, flipped and scaled images, the colours, the
// film strips and the icon, on an Xvfb of the test program's own.
#include <gtest/gtest.h>

#include <set>

#include <wx/image.h>

#include "appbase/tests/TestSupport.h"
#include "editor/Error.h"
#include "editor/SkinManager.h"

using med::CSkinManager;

namespace {

// The tests load small pictures drawn here, and then the shipped skin, through CSkinManager and
// check sizes, pixels, ownership and the number of cached images. SetUp writes the pictures into a
// temporary folder, and fixtureSkin() makes one manager over that folder on first use, so cache
// counts add up within a test and start from nothing in the next. Bitmaps need a display, which
// the environment registered here provides before the first test runs.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Converts the whole bitmap for one pixel and leaves alpha out, so it suits a few probes but not a
// scan.
wxColour pixel(const wxBitmap& bitmap, int x, int y) {
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class SkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The PNG handler has to be registered before SaveFile below can write and the manager can
        // read the pictures.
        wxInitAllImageHandlers();
        // Top half red, bottom half blue.
        wxImage twoRows(4, 2);
        // Two rows of different colours make a vertical flip visible at x = 0: red over blue
        // becomes blue over red.
        twoRows.SetRGB(wxRect(0, 0, 4, 1), 255, 0, 0);
        twoRows.SetRGB(wxRect(0, 1, 4, 1), 0, 0, 255);
        ASSERT_TRUE(twoRows.SaveFile(m_folder / "rows.png", wxBITMAP_TYPE_PNG));
        wxImage wide(64, 16);
        wide.SetRGB(wxRect(0, 0, 64, 16), 0, 140, 0);
        ASSERT_TRUE(wide.SaveFile(m_folder / "wide.png", wxBITMAP_TYPE_PNG));
        // The same 64 x 16 picture under the name the manager fits to 120 x 120: the factor is 120
        // / 64 = 1.875, which gives 120 x 30.
        ASSERT_TRUE(wide.SaveFile(m_folder / "monitor.png", wxBITMAP_TYPE_PNG));
    }

    CSkinManager& fixtureSkin() {
        // Made once per test and kept, so that later calls meet the same cache.
        if (!m_pSkin) m_pSkin = peru::makeObject<CSkinManager>(wxFileName::DirName(wxString::FromUTF8(m_folder.path().c_str())));
        return *m_pSkin;
    }

    vltest::CTempFolder m_folder;
    peru::P<CSkinManager> m_pSkin;
};

TEST_F(SkinTest, MissingImageIsAnError) {
    try {
        fixtureSkin().getBitmap("x.png");
        FAIL() << "no error";
    } catch (const med::IError& e) {
        EXPECT_EQ(e.getCode(), 4);
        EXPECT_STREQ(e.getString(), "Could not load needed resourcefile \"x.png\"");
    }
    // A failed load must not leave an entry behind.
    EXPECT_EQ(fixtureSkin().getCacheSize(), 0u);
}

TEST_F(SkinTest, EachFlipIsCachedOnItsOwn) {
    CSkinManager& skin = fixtureSkin();
    peru::P<med::CSkinManagerBitmap> plain = skin.getBitmap("rows.png", false, false);
    peru::P<med::CSkinManagerBitmap> flipped = skin.getBitmap("rows.png", true, false);
    EXPECT_EQ(skin.getCacheSize(), 2u);
    // The cache key is the file name followed by the two flip flags as 0 or 1.
    EXPECT_TRUE(skin.isCached("rows.png,0,0"));
    EXPECT_TRUE(skin.isCached("rows.png,1,0"));
    // Not owned: the bitmap belongs to the cache, and the wrapper must not free it.
    EXPECT_FALSE(plain->isOwned());
    EXPECT_EQ(pixel(*plain->getBitmap(), 0, 0), wxColour(255, 0, 0));
    EXPECT_EQ(pixel(*flipped->getBitmap(), 0, 0), wxColour(0, 0, 255));
    EXPECT_EQ(pixel(*flipped->getBitmap(), 0, 1), wxColour(255, 0, 0));
    // The same request answers the cached image again.
    EXPECT_EQ(skin.getBitmap("rows.png", true, false)->getBitmap(), flipped->getBitmap());
    EXPECT_EQ(skin.getCacheSize(), 2u);
}

TEST_F(SkinTest, SizedRequestsAnswerNewScaledImages) {
    CSkinManager& skin = fixtureSkin();
    peru::P<med::CSkinManagerBitmap> first = skin.getBitmap("wide.png", false, false, wxSize(32, 32));
    peru::P<med::CSkinManagerBitmap> second = skin.getBitmap("wide.png", false, false, wxSize(32, 32));
    EXPECT_TRUE(first->isOwned());
    // The sides keep their ratio: 64 x 16 into 32 x 32 takes the smaller factor, 0.5, and gives 32
    // x 8.
    EXPECT_EQ(first->getBitmap()->GetSize(), wxSize(32, 8));
    EXPECT_NE(first->getBitmap(), second->getBitmap());
    // The scaled copies stay out of the cache, which holds just the unscaled source.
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
    EXPECT_EQ(skin.getColour(14), *wxBLACK);
}

TEST_F(SkinTest, TransparentBitmap) {
    // The caller owns the returned bitmap.
    std::unique_ptr<wxBitmap> bitmap(CSkinManager::createTransparentBitmap(5, 3));
    const wxImage image = bitmap->ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetSize(), wxSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(image.GetAlpha(x, y), 0);
}

// The shipped skin has every image the program asks for.
TEST_F(SkinTest, ShippedSkinBuildsTheFilmStrips) {
    peru::P<CSkinManager> skin = peru::makeObject<CSkinManager>(wxFileName::DirName(SHIPPED_SKIN_DIR));
    // The height is the top, middle and bottom pieces stacked: 6 + 40 + 6 = 52, and 32 with the
    // small middle.
    EXPECT_EQ(skin->getFilmStrip(false)->getBitmap()->GetSize(), wxSize(16, 6 + 40 + 6));
    EXPECT_EQ(skin->getFilmStrip(true)->getBitmap()->GetSize(), wxSize(16, 6 + 20 + 6));
    EXPECT_TRUE(skin->isCached("strip_movie_middle_small.png,0,0"));
    // The four end pieces share one signature, so pointers to members run them through the same
    // checks.
    for (auto piece : {&CSkinManager::getFilmStripLeftEnd, &CSkinManager::getFilmStripRightEnd,
                       &CSkinManager::getFilmStripLeftEndMark, &CSkinManager::getFilmStripRightEndMark}) {
        peru::P<med::CSkinManagerBitmap> strip = ((*skin).*piece)(true);
        EXPECT_TRUE(strip->isOwned());
        EXPECT_EQ(strip->getBitmap()->GetSize(), wxSize(12, 6 + 20 + 6));
        // The top piece sits at the top, the middle below it.
        EXPECT_EQ(pixel(*strip->getBitmap(), 0, 0), wxColour(0x3c, 0x3c, 0x3c));
        // Row 10 lies in the middle piece, which spans rows 6 to 25.
        EXPECT_EQ(pixel(*strip->getBitmap(), 0, 10), wxColour(0x1a, 0x1a, 0x1a));
    }
    EXPECT_EQ(skin->getBitmap("monitor.png")->getBitmap()->GetSize(), wxSize(120, 68));
    // No expectation is needed: a missing picture throws and fails the test.
    skin->getBitmap("splash.png");
    std::unique_ptr<wxIcon> icon(skin->loadApplicationIcon());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->GetWidth(), 16);
    // The fixture folder holds no icon, and the answer is then null, not an error.
    std::unique_ptr<wxIcon> none(fixtureSkin().loadApplicationIcon());
    EXPECT_FALSE(none);
}

}  // namespace
