// Fonts: the factory, metrics and styles as read back, derived fonts, errors.
#include <gtest/gtest.h>

#include <string>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "imaging/FontWin32.h"

using namespace peru;
using namespace peru::gui;
using peru::gui::win32::CFont;
using peru::gui::win32::CFontFactory;
using peru::gui::win32::IWin32Font;

namespace {

// The same options go into every creation and derivation here, so differences between fonts come
// from name, height, style and quality alone.
const SFontOptions kOptions{0, true};

// The factory is local and released on return, so every test that uses this also relies on a font
// outliving the factory that made it.
P<IFont> makeFont(const String& name, int32_t height, int32_t style = 0, int32_t quality = kFontQualityDefault) {
    P<CFontFactory> factory = makeObject<CFontFactory>();
    return factory->createFont(name, height, style, quality, kOptions);
}

// The cast is to a reference, so a font of another kind throws std::bad_cast instead of giving
// null. The handle still belongs to the font: keep the font alive while using it.
gdi::Font* handleOf(const P<IFont>& font) { return dynamic_cast<IWin32Font&>(*font).getFontHandle(); }

// Reads back the description the handle was created with, which holds the face asked for, not the
// one found for it. EXPECT is used because ASSERT cannot return from a function with a result.
gdi::FontDescription descriptionOf(const P<IFont>& font) {
    gdi::FontDescription d;
    EXPECT_TRUE(gdi::getObject(handleOf(font), &d));
    return d;
}

// Makes a handle without the factory, for weights and ownership the factory does not offer. The
// copy stops one short of the capacity and adds no terminator itself, so it relies on the
// description starting out zeroed. The caller has to hand the result to an owner.
gdi::Font* rawFont(const char16_t* face, int32_t height, int32_t weight) {
    gdi::FontDescription d;
    d.height = height;
    d.weight = weight;
    std::u16string(face).copy(d.faceName, gdi::kFaceNameCapacity - 1);
    return gdi::createFont(d);
}

TEST(Win32FontFactory, FaceNameKeepsItsFirst31Characters) {
    const String name("Forty characters of face name, all ASCII");
    // Guards the test itself: the name must be longer than 31 characters, or nothing would be cut.
    ASSERT_EQ(toU16String(name).size(), 40u);
    P<IFont> font = makeFont(name, -12);
    EXPECT_EQ(std::u16string(descriptionOf(font).faceName), toU16String(name).substr(0, 31));
    // Not installed: the face is what fontconfig offers in its place.
    EXPECT_EQ(toStdString(font->getName()), "DejaVu Sans");
}

TEST(Win32FontFactory, ReportsTheInstalledStandIn) {
    // These names depend on the fonts installed where the test runs: Liberation Sans has to be
    // there to stand in for Arial.
    EXPECT_EQ(toStdString(makeFont(String("Arial"), -20)->getName()), "Liberation Sans");
    EXPECT_EQ(toStdString(makeFont(String("DejaVu Sans"), -20)->getName()), "DejaVu Sans");
}

TEST(Win32FontFactory, HasFontForInstalledFamiliesAndMetricAliases) {
    P<CFontFactory> factory = makeObject<CFontFactory>();
    struct Case {
        const char* name;
        bool has;
    };
    for (const Case& c : {Case{"DejaVu Sans", true}, Case{"Arial", true}, Case{"Liberation Serif", true},
                          Case{"No Such Face 123", false}, Case{"", true}})
        EXPECT_EQ(factory->hasFont(String::fromUTF8(c.name)), c.has) << c.name;
}

TEST(Win32FontFactory, MetricsComeFromTheFace) {
    struct Case {
        int32_t height;
        int32_t ascent, descent, total;
    };
    // The sign of the height selects what it measures. -20 asks for an em of 20 pixels, and the
    // line comes out taller, 19 + 5 = 24; 20 asks for the whole line, so ascent and descent share
    // it, 16 + 4 = 20.
    for (const Case& c : {Case{-20, 19, 5, 24}, Case{20, 16, 4, 20}}) {
        P<IFont> font = makeFont(String("DejaVu Sans"), c.height);
        EXPECT_EQ(font->getAscent(), c.ascent) << c.height;
        EXPECT_EQ(font->getDescent(), c.descent) << c.height;
        EXPECT_EQ(font->getHeight(), c.total) << c.height;
        EXPECT_EQ(font->getExternalLeading(), 0) << c.height;
    }
    // A face with leading of its own shows that the zeros above are read from the font and are not
    // a constant.
    EXPECT_GT(makeFont(String("Liberation Sans"), -40)->getExternalLeading(), 0);
}

TEST(Win32FontFactory, EveryStyleBitReadsBack) {
    // Strike-out included: a struck-out request must not come back plain.
    for (int32_t style = 0; style < 16; ++style) {
        P<IFont> font = makeFont(String("DejaVu Sans"), -14, style);
        // The loop covers all 16 combinations of the four style bits, so a bit that is lost or
        // that disturbs another shows up.
        EXPECT_EQ(font->getStyle(), style) << style;
        const gdi::FontDescription d = descriptionOf(font);
        EXPECT_EQ(d.strikeOut != 0, (style & kFontStyleStrikeOut) != 0) << style;
        EXPECT_EQ(d.weight, (style & kFontStyleBold) ? 700 : 400) << style;
    }
}

TEST(Win32FontFactory, QualityReadsBackUnchanged) {
    struct Case {
        int32_t quality;
        uint8_t byte;
        int32_t reported;
    };
    // 7 is no known quality: it is stored as the default and reads back as -1, not as the number
    // passed in.
    for (const Case& c : {Case{1, gdi::kQualityAntialiased, 1}, Case{0, gdi::kQualityNotAntialiased, 0},
                          Case{-1, gdi::kQualityDefault, -1}, Case{7, gdi::kQualityDefault, -1}}) {
        P<IFont> font = makeFont(String("DejaVu Sans"), -14, 0, c.quality);
        EXPECT_EQ(font->getQuality(), c.reported) << c.quality;
        EXPECT_EQ(descriptionOf(font).quality, c.byte) << c.quality;
    }
}

TEST(Win32FontFactory, TooTallFontsAreErrors) {
    // The limit applies to the magnitude, 16384 either way. INT32_MIN is listed because it has no
    // positive counterpart in 32 bits, so simply negating it would overflow.
    for (int32_t height : {16385, -16385, INT32_MAX, INT32_MIN}) {
        try {
            makeFont(String("DejaVu Sans"), height);
            ADD_FAILURE() << height;
        } catch (const CError& e) {
            EXPECT_EQ(toStdString(e.getText()), "Error creating font 'DejaVu Sans'.") << height;
        }
    }
    // The largest height still accepted. 15208 / 16384 is about 0.928 of an em; at 20 pixels that
    // is 18.6, in line with the ascent of 19 expected for height -20.
    EXPECT_EQ(makeFont(String("DejaVu Sans"), -16384)->getAscent(), 15208);
    try {
        makeFont(String(null), 16385);
        ADD_FAILURE();
    } catch (const CError& e) {
        EXPECT_EQ(toStdString(e.getText()), "Error creating font ''.");
    }
    // No name at all is the default face.
    EXPECT_EQ(toStdString(makeFont(String(null), -12)->getName()), "DejaVu Sans");
}

TEST(Win32FontFactory, ErrorTextsComeFromTheLocalizer) {
    getStringLocalizer()->setText(String("peru.gui.win32.CFont.createFont"), String("No font '%NAME%' here."));
    try {
        makeFont(String("Arial"), 20000);
        ADD_FAILURE();
    } catch (const CError& e) {
        EXPECT_EQ(toStdString(e.getText()), "No font 'Arial' here.");
    }
    // The localizer is shared by the whole process, so without this the replaced text would leak
    // into later tests.
    getStringLocalizer()->clear();
}

TEST(Win32Font, DerivedFontsKeepOrReplaceHeightAndStyle) {
    // Italic and not antialiased are both away from the defaults, so a derived font that failed to
    // inherit them would be noticed.
    P<IFont> base = makeFont(String("Arial"), -20, kFontStyleItalic, kFontQualityNotAntialiased);
    // -1 means "keep" for height and for style alike, so it cannot be used to ask for a height of
    // -1.
    P<IFont> same = base->createDerivedFont(-1, -1, kOptions);
    EXPECT_EQ(same->getHeight(), base->getHeight());
    EXPECT_EQ(same->getStyle(), base->getStyle());
    EXPECT_EQ(same->getQuality(), kFontQualityNotAntialiased);
    EXPECT_EQ(toStdString(same->getName()), "Liberation Sans");
    // The face asked for stays; only height and style change.
    EXPECT_EQ(std::u16string(descriptionOf(same).faceName), u"Arial");

    // A given style replaces the old one and is not added to it: italic is gone afterwards.
    P<IFont> struck = base->createDerivedFont(-1, kFontStyleStrikeOut, kOptions);
    EXPECT_EQ(struck->getStyle(), kFontStyleStrikeOut);
    EXPECT_EQ(struck->getHeight(), base->getHeight());

    // A positive height is that of the whole line, so getHeight gives exactly 40 although the base
    // was made from an em height of -20.
    P<IFont> taller = base->createDerivedFont(40, -1, kOptions);
    EXPECT_EQ(taller->getHeight(), 40);
    EXPECT_EQ(taller->getStyle(), kFontStyleItalic);
    EXPECT_NE(handleOf(taller), handleOf(base));
}

TEST(Win32Font, DerivedFontErrorNamesTheFace) {
    P<IFont> base = makeFont(String("Arial"), -20);
    try {
        // -20000 is beyond the limit of 16384. Unlike the factory's error, this one names the face
        // in use, Liberation Sans, not the Arial asked for.
        base->createDerivedFont(-20000, -1, kOptions);
        ADD_FAILURE();
    } catch (const CError& e) {
        EXPECT_EQ(toStdString(e.getText()), "Error creating a derived font from 'Liberation Sans'.");
    }
}

TEST(Win32Font, BoldFromSevenHundredUp) {
    // The factory only yields weights 400 and 700 in these tests, so the values around the
    // threshold need raw handles.
    for (auto [weight, bold] : {std::pair{400, false}, {600, false}, {699, false}, {700, true}, {900, true}}) {
        gdi::Font* handle = rawFont(u"DejaVu Sans", -12, weight);
        ASSERT_NE(handle, nullptr);
        P<IWin32Font> font = CFont::adopt(handle);
        EXPECT_EQ((font->getStyle() & kFontStyleBold) != 0, bold) << weight;
    }
}

TEST(Win32Font, BorrowedHandlesStayOwnedOnesGo) {
    gdi::Context* dc = gdi::createMemoryContext(nullptr);
    gdi::Font* original = gdi::getCurrentFont(dc);
    gdi::Font* handle = rawFont(u"DejaVu Serif", -18, 400);
    {
        // Read through the caller's context, which gets its own font back.
        P<CFont> borrowed = makeObject<CFont>(handle, dc, false);
        EXPECT_EQ(toStdString(borrowed->getName()), "DejaVu Serif");
        EXPECT_EQ(gdi::getCurrentFont(dc), original);
    }
    gdi::FontDescription d;
    EXPECT_TRUE(gdi::getObject(handle, &d));  // still there
    {
        // A fresh context's own font, as a drawing surface finds it.
        P<CFont> current = makeObject<CFont>(original, dc, false);
        EXPECT_EQ(current->getHeight(), 16);
        EXPECT_FALSE(current->getName()->isEmpty());
        EXPECT_EQ(gdi::getCurrentFont(dc), original);
    }

    // An owned handle is deleted with its font: once gone it cannot be selected again,
    // while a context that still holds it keeps it alive.
    gdi::selectObject(dc, handle);
    // The temporary font dies at the end of this statement and deletes the handle at once.
    makeObject<CFont>(handle, nullptr, true);
    gdi::Context* other = gdi::createMemoryContext(nullptr);
    // Null marks the refusal to select a deleted font. It needs a second context, since dc already
    // holds the handle.
    EXPECT_EQ(gdi::selectObject(other, handle), nullptr);
    EXPECT_TRUE(gdi::getObject(handle, &d));
    // The contexts go last: getObject above still works only because dc holds the font until here.
    gdi::deleteContext(other);
    gdi::deleteContext(dc);
}

TEST(Win32Font, NullHandleIsRefused) {
    EXPECT_THROW(makeObject<CFont>(nullptr, nullptr, false), CInvalidArgError);
}

TEST(Win32Font, IsReachableThroughItsInterfaces) {
    P<IFont> font = makeFont(String("DejaVu Sans"), 12);
    EXPECT_NE(tryCast<IWin32Font>(font.get()), nullptr);
    P<IFontFactory> factory = makeObject<CFontFactory>();
    EXPECT_NE(tryCast<IFontFactory>(factory.get()), nullptr);
}

}  // namespace
