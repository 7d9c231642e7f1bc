// Fonts and text: faces as fontconfig picks them, metrics, widths and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GdiTestSupport.h"

using gdi_test::describe;
using gdi_test::SelectedFont;
using gdi_test::Surface;

namespace {

constexpr gdi::Colour kWhite = gdi::rgb(255, 255, 255);
constexpr gdi::Colour kBlack = 0;

// Returns the family names in the order the callback sees them; returning true keeps the walk
// going. The name acts as a filter, and an empty one lists what is available.
std::vector<std::u16string> familiesNamed(const std::u16string& name) {
    gdi::Context* screen = gdi::getScreenContext();
    gdi::FontDescription filter = describe(name, 0);
    std::vector<std::u16string> found;
    gdi::enumerateFontFamilies(screen, filter, [&](const gdi::FontDescription& family) {
        found.emplace_back(family.faceName);
        return true;
    });
    gdi::releaseContext(screen);
    return found;
}

// The expected face is asked of fc-match on the same machine, so the loop follows whatever fonts
// are installed. The check after the loop is fixed instead: it needs Liberation Sans to be the
// substitute for Arial.
TEST(GdiFonts, FacesAreWhatFcMatchPicks) {
    for (const char16_t* name : {u"DejaVu Sans", u"Arial", u"No Such Face 123", u"Times New Roman", u"Courier New",
                                 u"Liberation Mono", u"DejaVu Serif"}) {
        Surface s(1, 1);
        SelectedFont f(s.dc, describe(name, -20));
        ASSERT_NE(f.font, nullptr);
        const std::string expected = gdi_test::fcMatchFamily(gdi_test::toUtf8(name));
        // Stops here when fc-match gives no output, because a comparison with an empty name would
        // point at the wrong cause.
        ASSERT_FALSE(expected.empty()) << "fc-match is needed for this test";
        EXPECT_EQ(gdi_test::toUtf8(gdi::getTextFace(s.dc)), expected) << gdi_test::toUtf8(name);
    }
    Surface s(1, 1);
    SelectedFont arial(s.dc, describe(u"Arial", -20));
    EXPECT_EQ(gdi::getTextFace(s.dc), u"Liberation Sans");
}

// Creating a font substitutes some face for an unknown name, but enumeration does not: a name that
// is neither installed nor a metric alias yields an empty list. An alias is reported under the
// name of the real family.
TEST(GdiFonts, FamilyEnumerationKnowsInstalledAndMetricAliases) {
    EXPECT_EQ(familiesNamed(u"DejaVu Sans"), std::vector<std::u16string>{u"DejaVu Sans"});
    // Matching ignores case, and the result carries the installed spelling, not the one asked for.
    EXPECT_EQ(familiesNamed(u"dejavu sans"), std::vector<std::u16string>{u"DejaVu Sans"});
    EXPECT_EQ(familiesNamed(u"Arial"), std::vector<std::u16string>{u"Liberation Sans"});
    EXPECT_EQ(familiesNamed(u"Times New Roman"), std::vector<std::u16string>{u"Liberation Serif"});
    EXPECT_TRUE(familiesNamed(u"No Such Face 123").empty());
    EXPECT_EQ(familiesNamed(u"Courier New"), std::vector<std::u16string>{u"Liberation Mono"});

    const std::vector<std::u16string> all = familiesNamed(u"");
    const std::set<std::u16string> set(all.begin(), all.end());
    // Equal sizes mean that no family was listed twice, for instance once for each of its styles.
    EXPECT_EQ(set.size(), all.size());
    for (const char16_t* family : {u"DejaVu Sans", u"DejaVu Serif", u"Liberation Sans", u"Liberation Mono"})
        EXPECT_EQ(set.count(family), 1u) << gdi_test::toUtf8(family);

    // The callback stops the walk.
    gdi::Context* screen = gdi::getScreenContext();
    int calls = 0;
    // Returning false ends the walk after the first family, and enumerateFontFamilies passes that
    // on as its own false result.
    EXPECT_FALSE(gdi::enumerateFontFamilies(screen, describe(u"", 0), [&](const gdi::FontDescription&) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
    gdi::releaseContext(screen);
}

// A negative height gives the size of the em, a positive one the size of the whole cell, ascent
// plus descent. The same number therefore selects a smaller face when it is positive.
TEST(GdiFonts, HeightSignChoosesEmOrCell) {
    struct Case {
        int height;
        int ascent, descent, total;
    };
    // DejaVu Sans: 2048 units to the em, Windows ascent 1901 and descent 483.
    for (const Case& c : {Case{-20, 19, 5, 24}, Case{20, 16, 4, 20}, Case{-2048, 1901, 483, 2384}}) {
        Surface s(1, 1);
        SelectedFont f(s.dc, describe(u"DejaVu Sans", c.height));
        gdi::TextMetrics m;
        ASSERT_TRUE(gdi::getTextMetrics(s.dc, &m));
        // For -20 the ascent is 1901 * 20 / 2048 = 18.6, reported as 19, and the descent 483 * 20
        // / 2048 = 4.7, reported as 5. For 20 the scale is 20 / 2384, giving 15.9 and 4.1,
        // reported as 16 and 4. At -2048 one font unit is one pixel, so the font's own numbers
        // appear.
        EXPECT_EQ(m.ascent, c.ascent) << c.height;
        EXPECT_EQ(m.descent, c.descent) << c.height;
        EXPECT_EQ(m.height, c.total) << c.height;
        if (c.height < 0) {
            // Internal leading is the part of the cell beyond the em. The height is negative here,
            // so adding it subtracts the em: 24 - 20 = 4.
            EXPECT_EQ(m.internalLeading, m.height + c.height);
        }
    }
}

TEST(GdiFonts, MetricsCarryTheLogicalFontAndTheTrueTypeBit) {
    Surface s(1, 1);
    gdi::FontDescription d = describe(u"Liberation Sans", -30, gdi::kWeightSemiBold);
    d.italic = 1;
    d.underline = 1;
    d.strikeOut = 1;
    SelectedFont f(s.dc, d);
    gdi::TextMetrics m;
    ASSERT_TRUE(gdi::getTextMetrics(s.dc, &m));
    // Weight, italic, underline and strike-out echo the request rather than describe the face that
    // was found.
    EXPECT_EQ(m.weight, gdi::kWeightSemiBold);
    EXPECT_EQ(m.italic, 1);
    EXPECT_EQ(m.underlined, 1);
    EXPECT_EQ(m.struckOut, 1);
    EXPECT_TRUE(m.pitchAndFamily & gdi::kPitchTrueType);
    // The variable-pitch bit is set for proportional faces and clear for fixed-pitch ones, as the
    // monospaced face below shows.
    EXPECT_TRUE(m.pitchAndFamily & gdi::kPitchVariable);
    // Liberation Sans has a line gap beyond its Windows extent.
    EXPECT_GT(m.externalLeading, 0);
    EXPECT_GT(m.averageCharWidth, 0);

    // Selected on top of f in the same context. The three fonts are destroyed in reverse order, so
    // each one restores its predecessor.
    SelectedFont mono(s.dc, describe(u"DejaVu Sans Mono", -30));
    ASSERT_TRUE(gdi::getTextMetrics(s.dc, &m));
    EXPECT_FALSE(m.pitchAndFamily & gdi::kPitchVariable);
    EXPECT_EQ(m.weight, gdi::kWeightNormal);

    // Weight 0 means that the caller has no preference, and the metrics report it as normal.
    SelectedFont unset(s.dc, describe(u"DejaVu Sans", -30, 0));
    ASSERT_TRUE(gdi::getTextMetrics(s.dc, &m));
    EXPECT_EQ(m.weight, gdi::kWeightNormal);
}

TEST(GdiFonts, DescriptionReadsBackAsCreated) {
    // describe already cuts this name to 31 units, so the comparison below is between equal,
    // terminated names.
    gdi::FontDescription d = describe(u"A face name that is much longer than thirty-one units", 37, 555,
                                      gdi::kQualityNotAntialiased);
    d.width = 3;
    d.pitchAndFamily = 0x22;
    gdi::Font* font = gdi::createFont(d);
    ASSERT_NE(font, nullptr);
    gdi::FontDescription back;
    ASSERT_TRUE(gdi::getObject(font, &back));
    // Compares the whole structure, so fields such as width and pitchAndFamily must come back
    // exactly as given.
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);
    EXPECT_EQ(std::u16string(back.faceName).size(), 31u);
    gdi::deleteObject(font);

    // An unterminated name is cut at the capacity.
    gdi::FontDescription full = describe(u"", -12);
    // Overwrites the last unit too, leaving no terminator, a state that describe does not produce.
    std::fill(std::begin(full.faceName), std::end(full.faceName), u'x');
    font = gdi::createFont(full);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(gdi::getObject(font, &back));
    // The name holds 32 units in all, so 31 remain once the last is given up for the terminator.
    EXPECT_EQ(std::u16string(back.faceName), std::u16string(31, u'x'));
    gdi::deleteObject(font);
}

TEST(GdiFonts, HeightsBeyondTheLimitAreRefused) {
    // The limit applies to the magnitude and includes 16384 itself. INT32_MIN is the awkward
    // value, since its negation does not fit in 32 bits and a check that simply flips the sign
    // would go wrong.
    for (int height : {16385, -16385, INT32_MIN, INT32_MAX}) EXPECT_EQ(gdi::createFont(describe(u"DejaVu Sans", height)), nullptr) << height;
    for (int height : {16384, -16384}) {
        gdi::Font* font = gdi::createFont(describe(u"DejaVu Sans", height));
        EXPECT_NE(font, nullptr) << height;
        gdi::deleteObject(font);
    }
}

TEST(GdiFonts, BoldFaceFromSevenHundred) {
    // Ink of a bold "H" outweighs the regular one; 600 still takes the regular face.
    auto ink = [](int weight) {
        Surface s(40, 40);
        s.fill(0xFF);
        gdi::setTextColour(s.dc, kBlack);
        gdi::setBackgroundMode(s.dc, gdi::kTransparent);
        // Without antialiasing a pixel is either pure black or background, so counting black
        // pixels measures the ink exactly.
        SelectedFont f(s.dc, describe(u"DejaVu Sans", -30, weight, gdi::kQualityNotAntialiased));
        gdi::textOut(s.dc, 2, 2, u"H", 1);
        return s.countColour(kBlack);
    };
    // Two faces serve the four weights tried: 400 and 600 give the same ink, and so do 700 and
    // 900, with the step in between.
    EXPECT_EQ(ink(600), ink(400));
    EXPECT_GT(ink(700), ink(400));
    EXPECT_EQ(ink(900), ink(700));
}

TEST(GdiFonts, ItalicIsSlantedWhenTheFamilyHasNoItalicFace) {
    // The DejaVu Sans of fonts-dejavu-core has no italic: the upright face is slanted.
    auto draw = [](bool italic, std::vector<uint8_t>& pixels) {
        Surface s(40, 40);
        s.fill(0);
        gdi::FontDescription d = describe(u"DejaVu Sans", -30, gdi::kWeightNormal, gdi::kQualityNotAntialiased);
        d.italic = italic;
        SelectedFont f(s.dc, d);
        gdi::setTextColour(s.dc, kWhite);
        gdi::setBackgroundMode(s.dc, gdi::kTransparent);
        gdi::textOut(s.dc, 10, 2, u"l", 1);
        // The pixels are copied out because the bitmap goes away with the Surface when the lambda
        // returns.
        pixels.assign(s.bits, s.bits + 40 * 40 * 4);
        // The family name stays the same for both drawings, although the second one is slanted.
        EXPECT_EQ(gdi_test::toUtf8(gdi::getTextFace(s.dc)), "DejaVu Sans");
        // Leftmost ink column of the stroke's first and last rows.
        std::vector<int> leftmost;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (s.colourAt(x, y) == kWhite) {
                    leftmost.push_back(x);
                    break;
                }
        EXPECT_GT(leftmost.size(), 10u);
        // Rows are scanned from the top and contribute one entry when they have ink, so the first
        // entry belongs to the top of the stroke and the last to its foot.
        return std::pair{leftmost.front(), leftmost.back()};
    };
    std::vector<uint8_t> upright, slanted;
    auto [uprightTop, uprightBottom] = draw(false, upright);
    auto [slantedTop, slantedBottom] = draw(true, slanted);
    // The left edge of an upright "l" is vertical, so both ends share a column. Slanting moves the
    // top to the right of the foot.
    EXPECT_EQ(uprightTop, uprightBottom);
    EXPECT_GT(slantedTop, slantedBottom);
    EXPECT_NE(upright, slanted);
}

TEST(GdiText, AbcWidthsAddUpToTheExtent) {
    for (const char16_t* face : {u"DejaVu Sans", u"Liberation Serif"})
        for (int height : {-11, -20, 33}) {
            Surface s(1, 1);
            SelectedFont f(s.dc, describe(face, height));
            gdi::CharABC w{}, i{};
            ASSERT_TRUE(gdi::getCharABCWidths(s.dc, u'W', u'W', &w));
            ASSERT_TRUE(gdi::getCharABCWidths(s.dc, u'i', u'i', &i));
            gdi::Size extent;
            ASSERT_TRUE(gdi::getTextExtent(s.dc, u"Wi", 2, &extent));
            // a and c are the blank margins and b the ink between them. A margin can be negative
            // where ink overhangs; b is unsigned, so the sum wraps in that case and the cast to
            // int recovers the true total. Equality with the extent also means that no kerning is
            // applied between "W" and "i".
            EXPECT_EQ(int(w.a + w.b + w.c + i.a + i.b + i.c), extent.width);
            EXPECT_GT(w.b, 0u);
            gdi::TextMetrics m;
            gdi::getTextMetrics(s.dc, &m);
            // The extent is as tall as the font's cell, whatever ink the letters have.
            EXPECT_EQ(extent.height, m.height);
            int32_t widths[2];
            // The range includes both ends, so "W" to "X" fills two entries.
            ASSERT_TRUE(gdi::getCharWidths(s.dc, u'W', u'X', widths));
            EXPECT_EQ(widths[0], int(w.a + w.b + w.c));
        }
}

TEST(GdiText, SpaceHasAdvanceButNoInk) {
    Surface s(1, 1);
    SelectedFont f(s.dc, describe(u"DejaVu Sans", -20));
    gdi::CharABC abc[3];
    // Space, exclamation mark and double quote are consecutive codes, 0x20 to 0x22, and fill the
    // three entries.
    ASSERT_TRUE(gdi::getCharABCWidths(s.dc, u' ', u'"', abc));
    EXPECT_EQ(abc[0].a, 0);
    EXPECT_EQ(abc[0].b, 0u);
    // With no ink, a and b are 0 and the whole advance is carried by c.
    EXPECT_GT(abc[0].c, 0);
    EXPECT_GT(abc[1].b, 0u);  // '!'
    gdi::Size empty;
    // Null text is accepted when the count is 0, but refused below when a count of 3 promises
    // characters.
    ASSERT_TRUE(gdi::getTextExtent(s.dc, nullptr, 0, &empty));
    EXPECT_EQ(empty.width, 0);
    EXPECT_FALSE(gdi::getTextExtent(s.dc, nullptr, 3, &empty));
    // A range whose last character comes before its first is refused.
    EXPECT_FALSE(gdi::getCharABCWidths(s.dc, 5, 4, abc));
}

// textOutOpaque paints the rectangle it is given, not the cell of the text, and does so whatever
// the background mode says. Pixels beyond the rectangle must stay black.
TEST(GdiText, OpaqueTextFillsItsRectangle) {
    Surface s(60, 30);
    s.fill(0);
    SelectedFont f(s.dc, describe(u"DejaVu Sans", -16));
    gdi::setTextColour(s.dc, kWhite);
    gdi::setBackgroundColour(s.dc, gdi::rgb(0, 0, 200));
    gdi::setBackgroundMode(s.dc, gdi::kTransparent);  // the rectangle is filled regardless
    const gdi::Rect r{5, 4, 45, 26};
    ASSERT_TRUE(gdi::textOutOpaque(s.dc, 6, 5, r, u"Ab", 2));
    int text = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (!inside) {
                EXPECT_EQ(s.colourAt(x, y), kBlack) << x << "," << y;
            } else if (s.colourAt(x, y) != gdi::rgb(0, 0, 200)) {
                // Blended edge pixels count as text as well, since they differ from the exact
                // background.
                ++text;
            }
            // Drawing must leave the fourth byte at 0, in the fill as well as in the glyphs.
            EXPECT_EQ(s.bytes(x, y)[3], 0);
        }
    EXPECT_GT(text, 10);
}

TEST(GdiText, BackgroundModeDecidesTheCellFill) {
    for (int mode : {gdi::kOpaque, gdi::kTransparent}) {
        Surface s(40, 30);
        s.fill(0);
        SelectedFont f(s.dc, describe(u"DejaVu Sans", -16));
        gdi::setTextColour(s.dc, kWhite);
        gdi::setBackgroundColour(s.dc, gdi::rgb(0, 200, 0));
        gdi::setBackgroundMode(s.dc, mode);
        gdi::textOut(s.dc, 2, 3, u"a", 1);
        gdi::Size extent;
        gdi::getTextExtent(s.dc, u"a", 1, &extent);
        const int filled = s.countColour(gdi::rgb(0, 200, 0));
        if (mode == gdi::kOpaque) {
            EXPECT_GT(filled, 0);
            // The glyph covers part of the cell, so the pixels left in pure background colour are
            // fewer than its area.
            EXPECT_LT(filled, extent.width * extent.height);
            EXPECT_EQ(s.colourAt(2, 3), gdi::rgb(0, 200, 0));  // the cell's top left corner
            // One column left of the text position lies outside the cell and keeps the original
            // black.
            EXPECT_EQ(s.colourAt(1, 3), kBlack);
        } else {
            // In transparent mode the background colour is ignored, so no pixel takes it.
            EXPECT_EQ(filled, 0);
        }
    }
}

// Grey shows up as pixels that are neither pure ink nor pure background. The default quality is
// expected to behave like the antialiased one.
TEST(GdiText, QualityDecidesBetweenMonochromeAndGrey) {
    struct Case {
        uint8_t quality;
        bool grey;
    };
    for (const Case& c : {Case{gdi::kQualityNotAntialiased, false}, Case{gdi::kQualityAntialiased, true},
                          Case{gdi::kQualityDefault, true}}) {
        Surface s(120, 40);
        SelectedFont f(s.dc, describe(u"DejaVu Sans", -24, gdi::kWeightNormal, c.quality));
        const gdi::Colour background = gdi::rgb(10, 20, 30), ink = gdi::rgb(240, 200, 100);
        gdi::setTextColour(s.dc, ink);
        gdi::setBackgroundColour(s.dc, background);
        ASSERT_TRUE(gdi::textOutOpaque(s.dc, 2, 2, gdi::Rect{0, 0, 120, 40}, u"Sample @%&", 10));
        // For monochrome text the two colours must account for all 120 * 40 = 4800 pixels. Blended
        // edges make the sum fall short.
        const int plain = s.countColour(background) + s.countColour(ink);
        EXPECT_GT(s.countColour(ink), 0);
        if (c.grey) {
            EXPECT_LT(plain, s.width * s.height) << int(c.quality);
        } else {
            EXPECT_EQ(plain, s.width * s.height) << int(c.quality);
        }
    }
}

TEST(GdiText, BaselineAlignmentPutsTheBaselineOnY) {
    // The same text at y = ascent, top-aligned, and at y = 0 ... baseline-aligned, after
    // moving down by the ascent, must cover the same pixels.
    Surface top(80, 60), base(80, 60);
    gdi::TextMetrics m;
    for (Surface* s : {&top, &base}) {
        s->fill(0);
        gdi::setTextColour(s->dc, kWhite);
        gdi::setBackgroundMode(s->dc, gdi::kTransparent);
    }
    SelectedFont a(top.dc, describe(u"DejaVu Sans", -20));
    SelectedFont b(base.dc, describe(u"DejaVu Sans", -20));
    gdi::getTextMetrics(top.dc, &m);
    gdi::textOut(top.dc, 3, 10, u"Agy", 3);
    // The call returns the former setting, which shows that a context starts out top-left aligned.
    EXPECT_EQ(gdi::setTextAlignment(base.dc, gdi::kAlignBaseline), gdi::kAlignTopLeft);
    // Top-aligned text at y = 10 has its baseline one ascent further down. With the ascent of 19
    // that this font has at -20, that is y = 29.
    gdi::textOut(base.dc, 3, 10 + m.ascent, u"Agy", 3);
    EXPECT_EQ(std::memcmp(top.bits, base.bits, size_t(80) * 60 * 4), 0);
    EXPECT_GT(top.countColour(kWhite), 0);
    // A refused alignment is reported as all bits set instead of a former setting.
    EXPECT_EQ(gdi::setTextAlignment(base.dc, 6), 0xFFFFFFFFu);  // not a choice here
}

TEST(GdiText, UnderlineAndStrikeOutDrawBars) {
    auto rowsWithInk = [](bool underline, bool strike) {
        Surface s(80, 40);
        s.fill(0);
        gdi::FontDescription d = describe(u"DejaVu Sans", -20, gdi::kWeightNormal, gdi::kQualityNotAntialiased);
        d.underline = underline;
        d.strikeOut = strike;
        SelectedFont f(s.dc, d);
        gdi::setTextColour(s.dc, kWhite);
        gdi::setBackgroundMode(s.dc, gdi::kTransparent);
        // The gaps between these thin letters and the space keep the glyphs from lighting a whole
        // row, so a row lit from edge to edge has to be a bar.
        gdi::textOut(s.dc, 0, 0, u"ii ii", 5);
        gdi::Size extent;
        gdi::getTextExtent(s.dc, u"ii ii", 5, &extent);
        // Rows lit all across the text's width.
        int full = 0;
        for (int y = 0; y < s.height; ++y) {
            bool all = true;
            // Checks the width of the text alone, since the bars are not expected to reach the
            // edge of the bitmap.
            for (int x = 0; x < extent.width; ++x) all = all && s.colourAt(x, y) == kWhite;
            full += all ? 1 : 0;
        }
        return full;
    };
    EXPECT_EQ(rowsWithInk(false, false), 0);
    EXPECT_GT(rowsWithInk(true, false), 0);
    EXPECT_GT(rowsWithInk(false, true), 0);
    // The counts add up because the two bars share no row.
    EXPECT_EQ(rowsWithInk(true, true), rowsWithInk(true, false) + rowsWithInk(false, true));
}

TEST(GdiText, ClipAndOriginApplyToText) {
    Surface s(60, 30);
    s.fill(0);
    SelectedFont f(s.dc, describe(u"DejaVu Sans", -20, gdi::kWeightNormal, gdi::kQualityNotAntialiased));
    gdi::setTextColour(s.dc, kWhite);
    gdi::setBackgroundMode(s.dc, gdi::kTransparent);
    gdi::offsetWindowOrigin(s.dc, 10, 0, nullptr);  // logical x 10 is device x 0
    // Clip rectangles are given in logical coordinates, so the shift by 10 applies to them as it
    // does to the text.
    gdi::intersectClipRect(s.dc, 10, 0, 20, 30);     // device columns 0 to 9
    gdi::textOut(s.dc, 10, 0, u"MMMM", 4);
    EXPECT_GT(s.countColour(kWhite), 0);
    // The first letter starts at device column 0. Ink from column 10 on would mean that glyphs
    // were drawn past the clip.
    EXPECT_EQ(s.count([&](int x, int y) { return x >= 10 && s.colourAt(x, y) != kBlack; }), 0);
}

// Four threads share one font, while each has a context and a bitmap of its own. Equal widths at
// the end show that measuring in one thread does not disturb another.
TEST(GdiText, FontsServeSeveralThreadsAtOnce) {
    gdi::Font* font = gdi::createFont(describe(u"DejaVu Sans", -14));
    ASSERT_NE(font, nullptr);
    std::vector<std::thread> threads;
    std::vector<int> widths(4, -1);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            Surface s(200, 20);
            gdi::Font* previous = gdi::selectObject(s.dc, font);
            std::u16string text;
            // Runs from "!" to "}", 93 characters, because the upper bound itself is left out.
            for (char16_t c = u'!'; c < u'~'; ++c) text += c;
            gdi::Size extent;
            for (int i = 0; i < 20; ++i) {
                gdi::textOut(s.dc, 0, 0, text.data(), int(text.size()));
                gdi::getTextExtent(s.dc, text.data(), int(text.size()), &extent);
            }
            // Each thread writes its own element of a vector that is not resized meanwhile, so no
            // lock is needed.
            widths[t] = extent.width;
            // The shared font is deselected before this thread's context is destroyed, as it has
            // to outlive it.
            gdi::selectObject(s.dc, previous);
        });
    // Joining comes before deleting the font and reading widths, since both are in use until the
    // threads end.
    for (auto& t : threads) t.join();
    gdi::deleteObject(font);
    for (int w : widths) EXPECT_EQ(w, widths[0]);
    EXPECT_GT(widths[0], 0);
}

}  // namespace

namespace {

// The box around every pixel of the colour; empty (left > right) when there is none.
gdi::Rect inkBox(const Surface& s, gdi::Colour colour) {
    // Starts inverted so that the first match sets all four edges. They name the last pixels that
    // match, unlike the exclusive right and bottom edges of the drawing calls.
    gdi::Rect box{s.width, s.height, -1, -1};
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.colourAt(x, y) == colour) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

}  // namespace

TEST(GdiFonts, StyleWordsOfAFaceNameChooseTheFace) {
    // "Arial Bold" is the bold face of Arial's stand-in, as GDI matches full face names.
    auto ink = [](const std::u16string& face, int weight, std::u16string* faceName) {
        Surface s(60, 50);
        s.fill(0xFF);
        gdi::setTextColour(s.dc, kBlack);
        gdi::setBackgroundMode(s.dc, gdi::kTransparent);
        SelectedFont f(s.dc, describe(face, -32, weight, gdi::kQualityNotAntialiased));
        gdi::textOut(s.dc, 2, 2, u"Hg", 2);
        if (faceName) *faceName = gdi::getTextFace(s.dc);
        return s.countColour(kBlack);
    };
    std::u16string name;
    const int arialBold = ink(u"Arial Bold", gdi::kWeightNormal, &name);
    EXPECT_EQ(name, u"Liberation Sans");
    // The style word has the same effect as asking for the family with bold weight, even though
    // the weight passed was normal.
    EXPECT_EQ(arialBold, ink(u"Liberation Sans", gdi::kWeightBold, nullptr));
    // Rules out that both sides of the previous comparison merely fell back to the regular face.
    EXPECT_GT(arialBold, ink(u"Arial", gdi::kWeightNormal, nullptr));
    // An installed family whose name ends in a style word keeps its name.
    ink(u"DejaVu Sans", gdi::kWeightNormal, &name);
    EXPECT_EQ(name, u"DejaVu Sans");
}

TEST(GdiText, DrawTextBreaksLinesAndMeasures) {
    Surface s(300, 200);
    SelectedFont f(s.dc, describe(u"DejaVu Sans", -14));
    gdi::TextMetrics m;
    ASSERT_TRUE(gdi::getTextMetrics(s.dc, &m));
    gdi::Size one;
    gdi::getTextExtent(s.dc, u"alpha beta", 10, &one);
    // The rectangle one pixel narrower than "alpha beta" forces a break at the space. In
    // "alpha\r\n\nbeta" the CR LF pair is one break and the lone LF another, so the three lines
    // include an empty one. With the single-line flag a line feed does not break.
    const struct {
        const char16_t* text;
        int32_t width;
        uint32_t format;
        int lines;
    } cases[] = {
        {u"alpha beta", 300, gdi::kTextWordBreak, 1},
        {u"alpha beta", one.width - 1, gdi::kTextWordBreak, 2},
        {u"alpha beta gamma", one.width, gdi::kTextWordBreak, 2},
        {u"alpha\nbeta", 300, gdi::kTextWordBreak, 2},
        {u"alpha\r\n\nbeta", 300, 0, 3},
        {u"alpha\nbeta", 300, gdi::kTextSingleLine, 1},
        // A word wider than the rectangle stands alone and is not split.
        {u"alphabetagamma x", 10, gdi::kTextWordBreak, 2},
    };
    for (const auto& c : cases) {
        s.fill(0xFF);
        gdi::Rect r{5, 7, 5 + c.width, 8};
        // The length -1 says that the text is null-terminated. The result is the number of lines
        // times the cell height, without external leading in between.
        EXPECT_EQ(gdi::drawText(s.dc, c.text, -1, &r, c.format | gdi::kTextCalculateRect), c.lines * m.height)
            << gdi_test::toUtf8(c.text);
        EXPECT_EQ(r.top, 7);
        // The bottom edge is computed from the top, replacing the 8 it was given.
        EXPECT_EQ(r.bottom, 7 + c.lines * m.height);
        // Measuring draws nothing.
        EXPECT_EQ(s.countColour(gdi::rgb(255, 255, 255)), s.width * s.height);
    }
    gdi::Rect r{0, 0, 300, 0};
    gdi::drawText(s.dc, u"alpha beta", -1, &r, gdi::kTextCalculateRect);
    // Measuring also pulls the right edge in, from 300 to the width of the text.
    EXPECT_EQ(r.right, one.width);
    // Prefix marks take no room when hidden: "&&" is one "&".
    gdi::Rect plain{0, 0, 300, 0}, marked{0, 0, 300, 0};
    // The prefix flag is absent here, so the single "&" counts as an ordinary character and takes
    // up room.
    gdi::drawText(s.dc, u"Save & go", -1, &plain, gdi::kTextCalculateRect);
    gdi::drawText(s.dc, u"&Save && go", -1, &marked, gdi::kTextCalculateRect | gdi::kTextHidePrefix);
    EXPECT_EQ(marked.right, plain.right);
}

TEST(GdiText, DrawTextCentresASingleLine) {
    Surface s(200, 100);
    s.fill(0);
    gdi::setTextColour(s.dc, kWhite);
    gdi::setBackgroundMode(s.dc, gdi::kTransparent);
    SelectedFont f(s.dc, describe(u"DejaVu Sans", -20));
    gdi::Rect r{0, 0, 200, 100};
    EXPECT_GT(gdi::drawText(s.dc, u"HHHH", -1, &r,
                            gdi::kTextSingleLine | gdi::kTextCentre | gdi::kTextVerticalCentre),
              0);
    const gdi::Rect ink = inkBox(s, kWhite);
    // An inverted box means that no pure white pixel was found, which would make the midpoints
    // below meaningless.
    ASSERT_LE(ink.left, ink.right);
    // Columns 0 to 199 have their middle at 99.5. The tolerance leaves room for the blank margins
    // at either side of the letters.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 99.5, 2.0);
    // The allowance is wider vertically because the ink of capitals need not sit in the middle of
    // the cell, part of which is descent.
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 49.5, 4.0);
    // Left-aligned multi-line text starts at the rectangle's corner.
    s.fill(0);
    gdi::Rect corner{10, 20, 200, 100};
    gdi::drawText(s.dc, u"H\nH", -1, &corner, gdi::kTextWordBreak);
    const gdi::Rect two = inkBox(s, kWhite);
    EXPECT_NEAR(two.left, 10, 3);
    // A single "H" fits within the ascent, 19 rows at this size, so ink spanning more than 20 rows
    // shows that a second line was drawn below the first.
    EXPECT_GT(two.bottom - two.top, 20);
}
