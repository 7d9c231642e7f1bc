/*
 * Checks how graphics values pass through wxXmlNode attributes and how numbers turn into text and
 * back. The XML tests build a small tree on the stack, write or plant attribute text, then check
 * both the reader's answer and the variable it fills, since a failed read may still change that
 * variable. Number text and measurement units follow the user locale, while the XML text must stay
 * the same whatever the locale.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <wx/xml/xml.h>

#include "base/object/Localize.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/GraphicsTestSupport.h"

using namespace graphics;
using gtest_graphics::CUserLocaleScope;

namespace {

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it.
[[maybe_unused]] auto* const wxEnvironment = ::testing::AddGlobalTestEnvironment(new gtest_graphics::CWxEnvironment);

wxString attributeOrder(const wxXmlNode& node) {
    wxString text;
    for (const wxXmlAttribute* a = node.GetAttributes(); a; a = a->GetNext()) text += a->GetName() + ";";
    return text;
}

}  // namespace

TEST(GraphicsXmlNodes, ChildrenByNameIgnoringCase) {
    wxXmlNode node(wxXML_ELEMENT_NODE, "root");
    // This text node bears the sought name and comes first, so the lookup has to skip it by node
    // type. Of the two elements that differ only in case, the first one wins. The parent node
    // deletes its children.
    node.AddChild(new wxXmlNode(wxXML_TEXT_NODE, "size", "text node"));
    wxXmlNode* first = addXmlChild(&node, "Size");
    addXmlChild(&node, "size");
    EXPECT_EQ(findChildElementNoCase(&node, "SIZE"), first);
    EXPECT_EQ(findChildElementNoCase(&node, "missing"), nullptr);
    EXPECT_EQ(addCDataChild(&node, "data")->GetType(), wxXML_CDATA_SECTION_NODE);
}

TEST(GraphicsXmlAttributes, SettingAgainMovesTheAttributeToTheEnd) {
    wxXmlNode node(wxXML_ELEMENT_NODE, "root");
    setAttributeString(&node, "a", "1");
    setAttributeInt(&node, "b", -2);
    setAttributeBool(&node, "c", true);
    // Writing an existing name drops the old entry and appends a new one, so a, b, c becomes b, c,
    // a.
    setAttributeString(&node, "a", "3");
    EXPECT_EQ(attributeOrder(node), "b;c;a;");
    EXPECT_EQ(node.GetAttribute("a"), "3");
}

TEST(GraphicsXmlAttributes, DoublesAreWrittenWithGAndAPoint) {
    // Six significant digits are kept: 1234567 is rounded to 1.23457e+06, and the binary noise of
    // 0.1 + 0.2 (0.30000000000000004) disappears.
    const struct {
        double value;
        const char* text;
    } cases[] = {{12.5, "12.5"}, {0, "0"}, {1234567, "1.23457e+06"}, {0.1 + 0.2, "0.3"}, {-1e-7, "-1e-07"}};
    wxXmlNode node(wxXML_ELEMENT_NODE, "root");
    for (const auto& c : cases) {
        setAttributeDouble(&node, "v", c.value);
        EXPECT_EQ(node.GetAttribute("v"), c.text);
    }
    // Nor does a process locale with a decimal comma change what is written.
    peru_test::CCommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no decimal-comma locale could be made";
    setAttributeDouble(&node, "v", 2.5);
    EXPECT_EQ(node.GetAttribute("v"), "2.5");
}

TEST(GraphicsXmlAttributes, ReadingNumbers) {
    const struct {
        const char* text;
        bool answer;
        double value;
    } doubles[] = {{"2,5", true, 2.5},     {"1.5e+006", true, 1.5e6}, {"1.23457e+06", true, 1234570},
                   {"abc", false, 0},      {" 5", false, 0},          {"5 ", false, 0},
                   {"-0.25", true, -0.25}, {"1d3", true, 1000}};
    wxXmlNode node(wxXML_ELEMENT_NODE, "root");
    for (const auto& c : doubles) {
        setAttributeString(&node, "v", c.text);
        // 99 is expected in no row, so the rows expecting 0 prove that malformed text, surrounding
        // blanks included, overwrites the variable instead of leaving it alone.
        double value = 99;
        EXPECT_EQ(readAttributeDouble(&node, "v", value), c.answer) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    // An empty or missing attribute also answers false but, unlike malformed text, keeps the
    // caller's value, so a default set beforehand survives.
    double kept = 7;
    setAttributeString(&node, "v", "");
    EXPECT_FALSE(readAttributeDouble(&node, "v", kept));
    EXPECT_FALSE(readAttributeDouble(&node, "missing", kept));
    EXPECT_EQ(kept, 7);

    // A false answer does not always mean 0 here: 12abc stores the leading 12. One step past the
    // int range, 2147483648 stores 0 instead of wrapping, and so does an empty attribute, unlike
    // with the double reader.
    const struct {
        const char* text;
        bool answer;
        int value;
    } ints[] = {{"12", true, 12},       {"12abc", false, 12},          {"-7", true, -7},
                {"+3", true, 3},        {"abc", false, 0},             {"2147483647", true, 2147483647},
                {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"99999999999999999999", false, 0},
                {"", false, 0}};
    for (const auto& c : ints) {
        setAttributeString(&node, "i", c.text);
        int value = 99;
        EXPECT_EQ(readAttributeInt(&node, "i", value), c.answer) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }

    const struct {
        const char* text;
        bool value;
    } bools[] = {{"TRUE", true}, {"true", true}, {"1", false}, {"yes", false}};
    for (const auto& c : bools) {
        setAttributeString(&node, "b", c.text);
        // Starting from the opposite value shows that the reader stores something. Its answer is
        // the value read, not whether the text was well formed.
        bool value = !c.value;
        EXPECT_EQ(readAttributeBool(&node, "b", value), c.value);
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(GraphicsXmlValues, ColoursBrushesPensAndGradients) {
    wxXmlNode node(wxXML_ELEMENT_NODE, "root");
    setAttributeInt(addXmlChild(&node, "only-red"), "red", 255);
    wxColour colour(1, 2, 3, 4);
    ASSERT_TRUE(readColourNode(&node, "ONLY-RED", colour));
    EXPECT_EQ(colour, wxColour(255, 0, 0, 0));
    EXPECT_FALSE(readColourNode(&node, "missing", colour));

    writeBrushNode(&node, "brush", wxBrush(wxColour(10, 20, 30), wxBRUSHSTYLE_CROSS_HATCH));
    writePenNode(&node, "pen", wxPen(wxColour(40, 50, 60), 3, wxPENSTYLE_DOT));
    writeGradientNode(&node, "gradient", CGradient(*wxRED, *wxBLUE, 1));
    wxBrush brush;
    wxPen pen;
    CGradient gradient;
    ASSERT_TRUE(readBrushNode(&node, "brush", brush));
    ASSERT_TRUE(readPenNode(&node, "pen", pen));
    ASSERT_TRUE(readGradientNode(&node, "gradient", gradient));
    EXPECT_EQ(brush.GetColour(), wxColour(10, 20, 30));
    EXPECT_EQ(brush.GetStyle(), wxBRUSHSTYLE_CROSS_HATCH);
    EXPECT_EQ(pen.GetWidth(), 3);
    EXPECT_EQ(pen.GetStyle(), wxPENSTYLE_DOT);
    EXPECT_TRUE(gradient.valid);
    EXPECT_EQ(gradient.end, *wxBLUE);
    EXPECT_EQ(findChildElementNoCase(findChildElementNoCase(&node, "pen"), "color")->GetAttribute("alpha"), "255");

    // Numbers that name no style do not become one.
    wxXmlNode* odd = addXmlChild(&node, "odd-pen");
    setAttributeInt(odd, "style", 12345);
    setAttributeInt(odd, "width", -4);
    // The pen still holds the dotted style and width 3 from above, so solid and 0 must come from
    // this read.
    ASSERT_TRUE(readPenNode(&node, "odd-pen", pen));
    EXPECT_EQ(pen.GetStyle(), wxPENSTYLE_SOLID);
    EXPECT_EQ(pen.GetWidth(), 0);

    // Without their colours they get the zeros an unset colour is written as:
    // painting asks every colour for its alpha.
    setAttributeInt(addXmlChild(&node, "bare-brush"), "style", 100);
    addXmlChild(&node, "bare-pen");
    writeColourNode(addXmlChild(&node, "half-gradient"), "start", *wxRED);
    CGradient half;
    ASSERT_TRUE(readBrushNode(&node, "bare-brush", brush));
    ASSERT_TRUE(readPenNode(&node, "bare-pen", pen));
    ASSERT_TRUE(readGradientNode(&node, "half-gradient", half));
    EXPECT_EQ(brush.GetColour(), wxColour(0, 0, 0, 0));
    EXPECT_EQ(brush.GetStyle(), wxBRUSHSTYLE_SOLID);
    EXPECT_EQ(pen.GetColour(), wxColour(0, 0, 0, 0));
    EXPECT_EQ(half.start, *wxRED);
    EXPECT_EQ(half.end, wxColour(0, 0, 0, 0));
}

TEST(GraphicsXmlValues, RectanglesAndPointsReadOnlyWhatIsThere) {
    wxXmlNode node(wxXML_ELEMENT_NODE, "root");
    writeRectNode(&node, "rect", {1, 2, 3, 4});
    writePointNode(&node, "point", {-5, 6.5});
    CRect2D rect;
    CVector2D point;
    ASSERT_TRUE(readRectNode(&node, "rect", rect));
    ASSERT_TRUE(readPointNode(&node, "point", point));
    EXPECT_TRUE(rect.isNearDefault({1, 2, 3, 4}));
    EXPECT_TRUE(point.isNear({-5, 6.5}));
    // rect still holds 1, 2, 3, 4 from the read above; with only y present, 2 becomes 9 and the
    // rest stays.
    setAttributeString(addXmlChild(&node, "partial"), "y", "9");
    ASSERT_TRUE(readRectNode(&node, "partial", rect));
    EXPECT_TRUE(rect.isNearDefault({1, 9, 3, 4}));

    // Far beyond any canvas: taken at the edge of the sane range, and the
    // pixels of such a rectangle saturate instead of overflowing an int.
    wxXmlNode* huge = addXmlChild(&node, "huge");
    setAttributeString(huge, "x", "1e50");
    setAttributeString(huge, "y", "-1e300");
    setAttributeString(huge, "width", "nan");
    setAttributeString(huge, "height", "1e3");
    ASSERT_TRUE(readRectNode(&node, "huge", rect));
    EXPECT_EQ(rect.left, kLargestDocumentValue);
    EXPECT_EQ(rect.top, -kLargestDocumentValue);
    EXPECT_EQ(rect.width, 0.0);  // no number: 0, as any malformed value
    EXPECT_EQ(rect.height, 1000.0);
    // The limit of 2^29 leaves room for sums: left plus width is 536870912 + 536870913 =
    // 1073741825, below the int maximum of 2147483647. The NaN height ends as one pixel.
    const wxRect pixels = CRect2D(1e50, -1e50, 1e300, std::nan("")).toPixelBounds();
    EXPECT_EQ(pixels, wxRect(1 << 29, -(1 << 29), (1 << 29) + 1, 1));
}

TEST(GraphicsNumberText, ParseNumberBounds) {
    // The negative bounds here are not applied: -20 passes a minimum of -5 unchanged. The bounds
    // 10 and 20 do clamp, and the answer is still true when they change the value.
    const struct {
        const char* text;
        double minimum, maximum, value;
    } cases[] = {{"5", 10, -1, 10}, {"5", -1, -1, 5}, {"-20", -5, -1, -20}, {"50", -1, 20, 20}, {"0.5", 0, 1, 0.5}};
    for (const auto& c : cases) {
        double value = 0;
        EXPECT_TRUE(parseNumber(c.text, value, c.minimum, c.maximum)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    double value = 3;
    EXPECT_FALSE(parseNumber("", value, -1, -1));
    EXPECT_EQ(value, 0);
}

TEST(GraphicsNumberText, FormatDoubleIgnoresThePrecisionWithoutAWidth) {
    CUserLocaleScope locale("C", "C");
    // With width 0 the precision of 2 has no effect and six decimals appear. With width 6, 3.1 is
    // padded on the left to six characters.
    EXPECT_EQ(formatDouble(3.14159, 0, 2), "3.141590");
    EXPECT_EQ(formatDouble(3.14159, 1, 2), "3.14");
    EXPECT_EQ(formatDouble(3.14159, 6, 1), "   3.1");
    EXPECT_EQ(formatDouble(3.14159, 1, -1), "3.141590");  // as if no precision were given
    // 1e300 has 301 digits before the point; the point and six decimals bring the length to 308.
    EXPECT_EQ(formatDouble(1e300, 0, 0).length(), 308u);
}

TEST(GraphicsUserLocale, CommaLocaleWritesPointsAndReadsCommas) {
    REQUIRE_USER_LOCALES();
    CUserLocaleScope locale("de_DE.UTF-8", "de_DE.UTF-8");
    EXPECT_EQ(localeDecimalPointText(), ",");
    wxXmlNode node(wxXML_ELEMENT_NODE, "root");
    setAttributeDouble(&node, "v", 2.5);
    EXPECT_EQ(node.GetAttribute("v"), "2.5");
    double value = 0;
    EXPECT_TRUE(parseNumber("2,5", value, -1, -1));
    EXPECT_EQ(value, 2.5);
    EXPECT_TRUE(parseNumber("2.5", value, -1, -1));
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(formatDouble(3.14159, 1, 2), "3,14");
    EXPECT_EQ(getMeasureUnit(), 1);
    EXPECT_EQ(getUnitName(true), "cm");
    // 25.4 mm is 2.54 cm, yet a precision of 2 shows one decimal: centimetres drop a digit.
    EXPECT_EQ(formatMeasurement(25.4, 1, 2, true), "2,5 cm");
}

TEST(GraphicsUserLocale, InchesUnderAnAmericanLocale) {
    REQUIRE_USER_LOCALES();
    CUserLocaleScope locale("en_US.UTF-8", "en_US.UTF-8");
    EXPECT_EQ(getMeasureUnit(), 2);
    // The same length and precision give three decimals here: inches add a digit where centimetres
    // drop one.
    EXPECT_EQ(formatMeasurement(25.4, 1, 2, true), "1.000 \"");
    EXPECT_EQ(getUnitName(true), "inches");
    // The localizer is shared, so the override has to be cleared at the end or later tests would
    // see it. An ASSERT in between could return early and skip that.
    peru::getStringLocalizer()->setText("graphics.Unit.InchesShort", peru::String(u"in"));
    EXPECT_EQ(formatMeasurement(50.8, 1, 0, true), "2.0 in");
    peru::getStringLocalizer()->clear();
}

TEST(GraphicsUserLocale, MillimetresWhenTheSystemGivesNoAnswer) {
    // An unknown locale name is no error: the unit falls back to 0, millimetres, and the decimal
    // sign to a point.
    CUserLocaleScope locale("xx_NOWHERE.UTF-8", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(getMeasureUnit(), 0);
    EXPECT_EQ(getUnitName(false), "mm");
    EXPECT_EQ(localeDecimalPointText(), ".");
    EXPECT_EQ(formatMeasurement(25.4, 1, 2, false), "25.40");
}
