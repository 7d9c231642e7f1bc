// The graphics skin manager, text fitting and the small drawing helpers, on a virtual display.
#include <gtest/gtest.h>

#include <set>

#include <wx/image.h>
#include <wx/settings.h>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/WXError.h"
#include "graphics/SkinManager.h"
#include "graphics/tests/DrawingTestSupport.h"

namespace {

// Registered while globals are set up, so it is in place before the tests start. Googletest takes
// ownership of the environment, and the pointer here is not deleted.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using graphics::CSkinManager;

void writePng(const std::string& path, int size, const wxColour& colour) {
    // wxImage keeps the handler it is given and frees it itself. The lookup avoids adding a second
    // PNG handler on later calls.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), colour.Red(), colour.Green(), colour.Blue());
    // A failed ASSERT leaves just this helper; the calling test goes on and would fail later on a
    // missing picture.
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
}

// A fresh manager for each test, not the shared instance, so bitmaps cached by one test cannot
// satisfy another.
class SkinManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_skin = peru::makeObject<CSkinManager>();
        // The folder starts without pictures. Tests write their own files into it or point the
        // manager elsewhere.
        m_skin->setArtDirectory(wxFileName::DirName(wxString::FromUTF8(m_folder.path())));
    }
    // Declared before the manager, so it is destroyed after it and the folder is still there for
    // as long as the manager exists.
    vltest::CTempFolder m_folder;
    peru::P<CSkinManager> m_skin;
};

TEST_F(SkinManagerTest, EachFlagLoadsAndCachesItsOwnBitmap) {
    writePng(m_folder / "a.png", 4, *wxRED);
    // The flag is part of the cache key: true is stored under "a.png" and false under "-a.png", so
    // the same file gives two separate bitmaps.
    wxBitmap* withFlag = m_skin->getBitmap("a.png", true);
    wxBitmap* withoutFlag = m_skin->getBitmap("a.png", false);
    ASSERT_TRUE(withFlag && withoutFlag);
    EXPECT_NE(withFlag, withoutFlag);
    EXPECT_TRUE(m_skin->isCached("a.png"));
    EXPECT_TRUE(m_skin->isCached("-a.png"));
    // Equal pointers prove that the cached bitmap was returned. The manager keeps ownership, so
    // callers must not delete it.
    EXPECT_EQ(m_skin->getBitmap("a.png", true), withFlag);
    // A new folder does not reload what is cached.
    vltest::CTempFolder other;
    m_skin->setArtDirectory(wxFileName::DirName(wxString::FromUTF8(other.path())));
    // The other folder has no a.png, so a reload would give null here.
    EXPECT_EQ(m_skin->getBitmap("a.png", false), withoutFlag);
}

TEST_F(SkinManagerTest, MissingFileStaysNullAfterItAppears) {
    // The failed load is remembered as well. Writing the file afterwards does not help this key,
    // but the key for false was not asked for yet and loads normally.
    EXPECT_EQ(m_skin->getBitmap("late.png", true), nullptr);
    writePng(m_folder / "late.png", 4, *wxBLUE);
    EXPECT_EQ(m_skin->getBitmap("late.png", true), nullptr);
    EXPECT_NE(m_skin->getBitmap("late.png", false), nullptr);
}

TEST_F(SkinManagerTest, ShippedPicturesServeStockAndTypeBitmaps) {
    m_skin->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR));
    // The first four must stay in this order, since the loop below uses their positions as stock
    // bitmap numbers 0 to 3.
    const char* const names[] = {"arrows_left.png",      "arrows_top.png",         "arrows_right.png",
                                 "arrows_bottom.png",    "16x16_imagebutton.png",  "16x16_TextButton.png",
                                 "16x16_Table.png",      "16x16_Rectangle.png",    "16x16_Fit.png",
                                 "22x22_ClickText.png",  "22x22_ClickImage.png",   "22x22_ClickTable.png"};
    for (const char* name : names) EXPECT_NE(m_skin->getBitmap(name, true), nullptr) << name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m_skin->getStockBitmap(i), m_skin->getBitmap(names[i], true));
    // Numbers just outside 0 to 3 give null on both sides and do not raise an error.
    EXPECT_EQ(m_skin->getStockBitmap(4), nullptr);
    EXPECT_EQ(m_skin->getStockBitmap(-1), nullptr);
    // Several types share a picture: 3 and 4 the text button, 7 and 0 the fit picture. Comparing
    // pointers works because getBitmap returns the cached object.
    const std::pair<int, const char*> types[] = {{2, "16x16_imagebutton.png"}, {3, "16x16_TextButton.png"},
                                                 {4, "16x16_TextButton.png"},  {5, "16x16_Table.png"},
                                                 {10, "16x16_Rectangle.png"},  {7, "16x16_Fit.png"},
                                                 {0, "16x16_Fit.png"}};
    for (const auto& [type, name] : types)
        EXPECT_EQ(m_skin->getElementTypeBitmap(type), m_skin->getBitmap(name, true)) << type;
}

TEST_F(SkinManagerTest, UnknownTextStyleIsAnError) {
    try {
        m_skin->getStyledText("x", 3, 100);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "no error";
    } catch (const wxutil::CWXError& e) {
        EXPECT_EQ(e.getMessage(), "CSkinManager.GetStyledText: Unknown style");
    }
}

TEST_F(SkinManagerTest, StyledTextIsOutlinedOnTransparency) {
    wxBitmap* bitmap = m_skin->getStyledText("Hello", 1, 500);
    ASSERT_TRUE(bitmap);
    // The same text, style and width must give the bitmap already made, not an equal new one.
    EXPECT_EQ(m_skin->getStyledText("Hello", 1, 500), bitmap);
    const wxImage image = bitmap->ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    bool text = false, outline = false;
    int transparent = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const vltest::SRgb c = vltest::pixelAt(image, x, y);
            // A fully transparent pixel still has colour values, so it is skipped before the
            // colours are compared.
            if (image.GetAlpha(x, y) == 0) {
                ++transparent;
                continue;
            }
            // The comparison is exact. Blended edge pixels match neither colour, so one solid
            // pixel of each is what the test needs.
            text |= c == vltest::SRgb{50, 50, 50};
            outline |= c == vltest::SRgb{230, 230, 230};
        }
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(outline);
    EXPECT_GT(transparent, 0);
    EXPECT_EQ(image.GetAlpha(image.GetWidth() - 1, image.GetHeight() - 1), 0);
}

TEST_F(SkinManagerTest, NarrowMaximumShrinksTheFontThenWraps) {
    const wxString text = "A rather long hint text";
    const wxBitmap* natural = m_skin->getStyledText(text, 1, 10000);
    ASSERT_TRUE(natural);
    // A little too narrow: a smaller font on one line.
    const int slightly = natural->GetWidth() - 8;
    const wxBitmap* shrunk = m_skin->getStyledText(text, 1, slightly);
    EXPECT_LT(shrunk->GetWidth(), natural->GetWidth());
    // Wrapping would have made the bitmap taller, so a height no greater than the natural one
    // shows that the text stayed on one line.
    EXPECT_LE(shrunk->GetHeight(), natural->GetHeight());
    // Far too narrow: 6 points and wrapped, so taller than one line of it.
    wxFont six = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    six.SetPointSize(6);
    const wxBitmap* oneLine = m_skin->getTextBitmap("A", six, wxColour(50, 50, 50), wxColour(230, 230, 230), 10000);
    // A maximum of 0 fits no word, so the text breaks wherever it can.
    const wxBitmap* wrapped = m_skin->getStyledText(text, 1, 0);
    // Five words should give five lines, and three are demanded. If one line is 12 high, the
    // wrapped bitmap must reach 3 * 10 = 30; the 2 pixels off are an allowance per line.
    EXPECT_GE(wrapped->GetHeight(), 3 * (oneLine->GetHeight() - 2));
    EXPECT_LT(wrapped->GetWidth(), natural->GetWidth());
}

TEST_F(SkinManagerTest, FrameColoursAndCursors) {
    EXPECT_EQ(CSkinManager::getFrameColour(0), wxColour(191, 191, 191, 255));
    EXPECT_EQ(CSkinManager::getFrameColour(1), wxColour(128, 128, 128, 255));
    // An index without a frame colour of its own gives opaque black.
    EXPECT_EQ(CSkinManager::getFrameColour(7), wxColour(0, 0, 0, 255));
    wxCursor* hand = m_skin->getCursor(wxCURSOR_HAND);
    ASSERT_TRUE(hand);
    EXPECT_EQ(m_skin->getCursor(wxCURSOR_HAND), hand);
    // wxCURSOR_MAX is the end mark of the enumeration and not a cursor, so it yields null.
    EXPECT_EQ(m_skin->getCursor(wxCURSOR_MAX), nullptr);
    EXPECT_EQ(CSkinManager::makeImageKey("KEY_ALT"), "img[KEY_ALT]");
    // This test does not ask for these two keys, so the manager puts them into its cache by
    // itself.
    EXPECT_TRUE(m_skin->isCached("KEY_ALT"));
    EXPECT_TRUE(m_skin->isCached("KEY_SHIFT"));
}

TEST_F(SkinManagerTest, NewBufferHasOneEmptyNormalParagraph) {
    // The buffer belongs to the caller, hence the unique_ptr. Null asks for a new buffer, and
    // passing a buffer asks for a copy of it.
    std::unique_ptr<wxRichTextBuffer> buffer(m_skin->createRichTextBuffer(nullptr));
    // The count is asserted because the next line reaches for child 0.
    ASSERT_EQ(buffer->GetChildCount(), 1u);
    EXPECT_TRUE(wxDynamicCast(buffer->GetChild(0), wxRichTextParagraph));
    EXPECT_EQ(buffer->GetText(), "");
    const wxRichTextAttr& style = buffer->GetBasicStyle();
    EXPECT_EQ(style.GetParagraphStyleName(), "Normal");
    EXPECT_EQ(style.GetFontSize(), 10);
    EXPECT_EQ(style.GetTextColour(), *wxBLACK);
    // A copy keeps the text.
    buffer->AddParagraph("copied");
    std::unique_ptr<wxRichTextBuffer> copy(m_skin->createRichTextBuffer(buffer.get()));
    EXPECT_EQ(copy->GetText(), buffer->GetText());
}

TEST(TextFitterTest, BreaksBeforeTheWordThatPassesTheWidth) {
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // A memory DC needs a bitmap selected before it can measure; the size of this one does not
    // matter.
    wxBitmap scratch(10, 10);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    // The trailing space is measured too. "ab " then fits exactly and stays whole on the first
    // line, while adding "cd" passes the width.
    const int firstWord = dc.GetTextExtent("ab ").x;
    graphics::CTextFitter fitter(font);
    EXPECT_EQ(fitter.fitText("ab cd", firstWord), "ab \ncd");
    EXPECT_EQ(fitter.fitText("ab cd", 10000), "ab cd");
    // Lines of the text stay lines; each starts empty.
    EXPECT_EQ(fitter.fitText("ab\ncd", firstWord), "ab\ncd");
    // A word wider than the width stands alone, without an empty line before it.
    EXPECT_EQ(fitter.fitText("abcdefghij kl", 5), "abcdefghij \nkl");
}

TEST(DrawTextAlignedTest, DrawsOnlyWhatFits) {
    wxBitmap bitmap = vltest::filledBitmap(200, 50, *wxWHITE);
    vltest::CRecordingDC dc(bitmap);
    const wxSize extent = dc.GetTextExtent("Fit");
    // A rectangle exactly as wide as the text is already too narrow, so nothing is drawn, not even
    // clipped.
    graphics::drawTextAligned(dc, "Fit", wxRect(0, 0, extent.x, 40), wxALIGN_CENTER);
    EXPECT_TRUE(dc.take("text").empty());
    struct SCase {
        int alignment;
        int x;
    } const cases[] = {{wxALIGN_RIGHT, 10 + 100 - extent.x}, {wxALIGN_CENTER, 10 + (100 - extent.x) / 2}, {0, 10}};
    for (const SCase& c : cases) {
        // The DC keeps adding to its log, so it is emptied to have one text per case.
        dc.log().clear();
        graphics::drawTextAligned(dc, "Fit", wxRect(10, 5, 100, 40), c.alignment);
        const auto texts = dc.take("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].x, c.x) << c.alignment;
        // The text is centred vertically for all three alignments; the flags passed here move it
        // sideways only.
        EXPECT_EQ(texts[0].y, 5 + (40 - extent.y) / 2);
    }
}

TEST(DrawPlaceholderTest, IconAboveTextCentredAndNothingInATinyBox) {
    wxBitmap bitmap = vltest::filledBitmap(300, 200, *wxWHITE);
    vltest::CRecordingDC dc(bitmap);
    const wxBitmap icon = vltest::filledBitmap(22, 22, *wxRED);
    graphics::drawPlaceholder(dc, "Click me!", graphics::CRect2D(0, 0, 300, 200), false, &icon);
    const auto drawn = dc.take("bitmap");
    // The text is drawn as a bitmap as well: entry 0 is the icon and entry 1 the text.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].w, 22);
    EXPECT_EQ(drawn[0].x, 150 - 11);
    const int total = 22 + drawn[1].h;
    // Icon and text are centred as one block. With text 15 high the block is 37, so it starts at
    // 100 - 18.5 = 81.5, rounded down to 81, and the text follows at 103.
    EXPECT_EQ(drawn[0].y, int(std::floor(100 - total / 2.0)));
    EXPECT_EQ(drawn[1].y, drawn[0].y + 22);
    EXPECT_EQ(drawn[1].x, 150 - drawn[1].w / 2);
    dc.log().clear();
    // A box 10 high cannot hold the 22 pixel icon, and then the text is left out too.
    graphics::drawPlaceholder(dc, "Click me!", graphics::CRect2D(0, 0, 300, 10), false, &icon);
    EXPECT_TRUE(dc.take("bitmap").empty());
}

}  // namespace
