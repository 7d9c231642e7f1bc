// The small figures: pixels of paper, arrow and dimension read back, circles, lines and their
// points through XML and transforms, the area test, the angle helpers and the type table's
// rows. Runs in the shape test program, whose environment starts the display.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/xml/xml.h>

#include "base/object/Cast.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicShape.h"
#include "graphics/ResourceStores.h"
#include "graphics/SimpleElements.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/ContentTestSupport.h"

namespace {

using namespace graphics;
using vltest::isInk;
using vltest::pixelAt;
using vltest::renderElement;
using vltest::SRgb;

// Ink bounds of the image: left, top, right, bottom (inclusive); all -1 without ink.
wxRect inkBounds(const wxImage& image) {
    // The -1 marks "no ink yet". Right can start there because std::max rises from it, while left
    // needs its own test, since a minimum starting at -1 would stay at -1.
    int left = -1, top = -1, right = -1, bottom = -1;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (!isInk(image, x, y)) continue;
            if (left < 0 || x < left) left = x;
            // Rows come from top to bottom, so the first row with ink is the top and the last one
            // written to bottom is the lowest. Columns have no such order and need the
            // comparisons.
            if (top < 0) top = y;
            right = std::max(right, x);
            bottom = y;
        }
    // The two-point constructor of wxRect counts both corners, so the width is right - left + 1.
    // Without ink it still gives a 1 by 1 rectangle at (-1, -1), not an empty one.
    return {wxPoint(left, top), wxPoint(right, bottom)};
}

TEST(SimpleElements, PaperDrawsASheetWithAShadow) {
    auto paper = newGraphicPaper();
    // A size of 100 by 50 at (10, 20) puts the far edges at 110 and 70. The border lies on both
    // ends, so the sheet covers 101 by 51 pixels at scale 1.
    paper->setSize({100, 50});
    paper->setPosition(10, 20);
    const wxImage image = renderElement(*paper, 140, 90, 1.0, 0);
    EXPECT_EQ(pixelAt(image, 10, 20), (SRgb{100, 100, 100}));
    EXPECT_EQ(pixelAt(image, 110, 70), (SRgb{100, 100, 100}));
    EXPECT_EQ(pixelAt(image, 11, 21), (SRgb{240, 240, 240}));
    EXPECT_EQ(pixelAt(image, 60, 45), (SRgb{240, 240, 240}));
    // The shadow is the row and column just past the border, y 71 and x 111. It starts beyond the
    // corners: (11, 71) and (111, 20) are still white, while (12, 71) and (111, 21) are black.
    EXPECT_EQ(pixelAt(image, 12, 71), (SRgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 111, 21), (SRgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 111, 70), (SRgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 11, 71), (SRgb{255, 255, 255}));
    EXPECT_EQ(pixelAt(image, 111, 20), (SRgb{255, 255, 255}));
}

TEST(SimpleElements, ArrowHeadKeepsItsSizeAtEveryZoom) {
    // The line grows with the zoom but the head must not: the offsets from the tip below are the
    // same pixel counts for all three zooms.
    for (double zoom : {1.0, 2.0, 0.5}) {
        auto arrow = peru::makeObject<CGraphicArrow>();
        arrow->setPoints({0, 0}, {100, 0});
        // The box comes from the two points alone. A level arrow is 0 high, and the head adds
        // nothing to its size.
        EXPECT_TRUE(arrow->getCenter().isNear({50, 0}));
        EXPECT_TRUE(arrow->getSize().isNear({100, 0}));
        // Shifted by (20, 50) so that the head's lower half is on the bitmap.
        const wxImage image = renderElement(*arrow, 260, 100, zoom, 0, nullptr, {20, 50});
        // The tip lands at x 120, 220 and 70 for the three zooms, all inside the 260 pixel wide
        // bitmap.
        const int tip = 20 + int(100 * zoom);
        const wxRect ink = inkBounds(image);
        EXPECT_EQ(ink.GetLeft(), 20) << zoom;
        EXPECT_NEAR(ink.GetRight(), tip, 1) << zoom;
        EXPECT_NEAR(ink.GetTop(), 45, 1) << zoom;
        EXPECT_NEAR(ink.GetBottom(), 55, 1) << zoom;
        // Filled between the corners (tip - 8, 50 -+ 5), nothing outside them.
        EXPECT_TRUE(isInk(image, tip - 7, 47)) << zoom;
        // The head narrows from 5 pixels either side at tip - 8 to nothing at the tip. At tip - 7
        // it still reaches about 4.4 from the line, so 3 above and 3 below are both inside.
        EXPECT_TRUE(isInk(image, tip - 7, 53)) << zoom;
        EXPECT_TRUE(isInk(image, tip - 3, 50)) << zoom;
        // Two pixels behind the head's base there is just the shaft on y 50, so 4 pixels above it
        // stays blank.
        EXPECT_FALSE(isInk(image, tip - 10, 46)) << zoom;
        // Two pixels before the tip the head reaches about 1.25 from the line, so a blank pixel 4
        // away shows that it is a triangle and not a box.
        EXPECT_FALSE(isInk(image, tip - 2, 46)) << zoom;
    }
}

TEST(SimpleElements, DimensionTicksCrossTheLine) {
    auto horizontal = peru::makeObject<CGraphicDimension>();
    horizontal->setPoints({0, 0}, {10, 0});
    // A dimension's size is the distance between its points plus 1 in both directions: 10 + 1 and
    // 0 + 1. The centre is still the plain midpoint.
    EXPECT_TRUE(horizontal->getSize().isNear({11, 1}));
    EXPECT_TRUE(horizontal->getCenter().isNear({5, 0}));
    const wxImage across = renderElement(*horizontal, 60, 60, 1.0, 0, nullptr, {20, 20});
    // With the shift of 20 the ends lie at x 20 and 30 on y 20. A tick must cover y 17 to 22 and
    // stop before 15 and 24, so it reaches a little further up than down.
    for (int x : {20, 30}) {
        EXPECT_TRUE(isInk(across, x, 17)) << x;
        EXPECT_TRUE(isInk(across, x, 22)) << x;
        EXPECT_FALSE(isInk(across, x, 15)) << x;
        EXPECT_FALSE(isInk(across, x, 24)) << x;
    }
    EXPECT_TRUE(isInk(across, 25, 20));
    // Midway there is the line but no tick, which tells ticks at the ends from a thick line.
    EXPECT_FALSE(isInk(across, 25, 17));

    auto vertical = peru::makeObject<CGraphicDimension>();
    // Shifted, this runs down x 25 from y 20 to 28. The ticks must turn with the line and now
    // spread in x, from 22 to 27.
    vertical->setPoints({5, 0}, {5, 8});
    const wxImage upright = renderElement(*vertical, 60, 60, 1.0, 0, nullptr, {20, 20});
    for (int y : {20, 28}) {
        EXPECT_TRUE(isInk(upright, 22, y)) << y;
        EXPECT_TRUE(isInk(upright, 27, y)) << y;
        EXPECT_FALSE(isInk(upright, 20, y)) << y;
    }
    EXPECT_TRUE(isInk(upright, 25, 24));
    EXPECT_FALSE(isInk(upright, 22, 24));
}

TEST(SimpleElements, CircleUsesTheWidth) {
    auto circle = peru::makeObject<CGraphicCircle>();
    circle->setCenter({50, 50});
    // The height of 10 is deliberately different from the width: the circle must come out 40
    // across in both directions.
    circle->setSize({40, 10});
    const wxImage image = renderElement(*circle, 100, 100, 1.0, 0);
    const wxRect ink = inkBounds(image);
    // Ink from edge to edge of a 40 wide circle spans 41 pixels, as both ends count; the tolerance
    // of 2 is for the pen and rounding.
    EXPECT_NEAR(ink.width, 41, 2);
    EXPECT_NEAR(ink.height, 41, 2);
    // The radius is 20 and the comparison is strict: 19 from the centre hits and exactly 20 does
    // not.
    EXPECT_TRUE(circle->hitTest(69, 50));
    EXPECT_FALSE(circle->hitTest(70, 50));
    // Straight down from the centre the reach is the same 19, although half the stored height is
    // just 5.
    EXPECT_TRUE(circle->hitTest(50, 69));
}

TEST(SimpleElements, LinesFollowTransformsAndCopies) {
    auto line = peru::makeObject<CGraphicLine>();
    line->setPoints({0, 0}, {10, 5});
    EXPECT_TRUE(line->getCenter().isNear({5, 2.5}));
    EXPECT_TRUE(line->getSize().isNear({10, 5}));
    // The scale works about the origin, so the start stays and (10, 5) becomes (20, 10). The
    // centre has to follow the points, from (5, 2.5) to (10, 5).
    line->transformBounds(makeScaleMatrix(2, 2));
    EXPECT_TRUE(line->getStart().isNear({0, 0}));
    EXPECT_TRUE(line->getEnd().isNear({20, 10}));
    EXPECT_TRUE(line->getCenter().isNear({10, 5}));

    auto copy = peru::makeObject<CGraphicLine>();
    line->setPen(wxPen(*wxRED, 2));
    // The copy is taken after the scaling and the pen change, so it has to show the current state
    // and not the points first set.
    copy->assign(line.get());
    EXPECT_TRUE(copy->getEnd().isNear({20, 10}));
    EXPECT_EQ(copy->getPen().GetColour(), *wxRED);

    // Arrows and dimensions move their points the same way.
    auto dimension = peru::makeObject<CGraphicDimension>();
    // The size is 3 + 1 by 0 + 1. Moving by 10 shifts the start to (11, 1) and must leave that
    // size alone.
    dimension->setPoints({1, 1}, {4, 1});
    dimension->transformBounds(makeTranslationMatrix(10, 0));
    EXPECT_TRUE(dimension->getStart().isNear({11, 1}));
    EXPECT_TRUE(dimension->getSize().isNear({4, 1}));
}

// Written into a document and read back as a new one.
peru::P<CGraphicElement> throughDocument(const peru::P<CGraphicElement>& element) {
    // Reading goes into a second document, so nothing can be carried over from the element in
    // memory except through the XML nodes and the store, which serve both steps.
    auto document = newGraphicDocument();
    document->add(element.get());
    wxXmlNode root(wxXML_ELEMENT_NODE, "document");
    CBase64Resources store;
    document->writeXml(&root, &store);
    auto read = newGraphicDocument();
    read->readXml(&root, &store);
    // Null unless exactly one element came back; callers assert on the result before they use it.
    return read->getCount() == 1 ? read->getElement(0) : nullptr;
}

TEST(SimpleElements, LineArrowAndDimensionKeepTheirPointsInXml) {
    auto line = peru::makeObject<CGraphicLine>();
    // The end lies above the start, so the height is negative. Normalising the box would swap the
    // points' y values and fail the checks below.
    line->setPoints({1, 2}, {30, -4});
    auto arrow = peru::makeObject<CGraphicArrow>();
    arrow->setPoints({1, 2}, {30, -4});
    auto dimension = peru::makeObject<CGraphicDimension>();
    dimension->setPoints({1, 2}, {30, -4});
    for (const peru::P<CGraphicElement>& element :
         {peru::P<CGraphicElement>(line), peru::P<CGraphicElement>(arrow), peru::P<CGraphicElement>(dimension)}) {
        const peru::P<CGraphicElement> read = throughDocument(element);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getType(), element->getType());
        CVector2D start, end;
        // The getters belong to the three classes and not to the element base, so a cast per kind
        // picks the ones to call.
        if (auto* l = peru::tryCast<CGraphicLine>(read)) start = l->getStart(), end = l->getEnd();
        if (auto* a = peru::tryCast<CGraphicArrow>(read)) start = a->getStart(), end = a->getEnd();
        if (auto* d = peru::tryCast<CGraphicDimension>(read)) start = d->getStart(), end = d->getEnd();
        EXPECT_TRUE(start.isNear({1, 2})) << element->getType();
        EXPECT_TRUE(end.isNear({30, -4})) << element->getType();
    }

    // Files written without the points still hold the box the points made.
    for (const char* name : {"arrow", "dimension"}) {
        const peru::P<CGraphicElement> element = createGraphicElement(name);
        wxXmlNode node(wxXML_ELEMENT_NODE, name);
        wxXmlNode* centre = addXmlChild(&node, "center");
        // This is the midpoint of (1, 2) and (30, -4): 31 / 2 = 15.5 and -2 / 2 = -1.
        centre->AddAttribute("x", "15.5");
        centre->AddAttribute("y", "-1");
        wxXmlNode* size = addXmlChild(&node, "size");
        const bool isDimension = element->getType() == kGraphicDimension;
        // The sizes are signed differences, 30 - 1 = 29 and -4 - 2 = -6, with a dimension's extra
        // 1 making them 30 and -5. The reader must take that 1 off again: 15.5 - 29 / 2 = 1 is the
        // start's x for both kinds.
        size->AddAttribute("width", isDimension ? "30" : "29");
        size->AddAttribute("height", isDimension ? "-5" : "-6");
        element->readXml(&node, nullptr);
        CVector2D start, end;
        if (auto* a = peru::tryCast<CGraphicArrow>(element)) start = a->getStart(), end = a->getEnd();
        if (auto* d = peru::tryCast<CGraphicDimension>(element)) start = d->getStart(), end = d->getEnd();
        EXPECT_TRUE(start.isNear({1, 2})) << name;
        EXPECT_TRUE(end.isNear({30, -4})) << name;
    }
}

TEST(SimpleElements, AreaTest) {
    auto circle = [](double x, double width) {
        auto c = peru::makeObject<CGraphicCircle>();
        c->setCenter({x, 0});
        c->setSize({width, width});
        return c;
    };
    // Two circles meet when their centres are closer than the sum of the radii, 5 + 5 = 10; at
    // exactly 10 they just touch and do not count. The temporaries live until the end of the
    // statement, so the raw pointer stays valid during the call.
    EXPECT_TRUE(circle(0, 10)->hitTestArea(circle(9.9, 10).get()));
    EXPECT_FALSE(circle(0, 10)->hitTestArea(circle(10, 10).get()));

    auto rectangle = peru::makeObject<CGraphicRectangle>(CRect2D(0, 0, 10, 10), *wxBLACK_PEN, *wxBLACK_BRUSH);
    auto overlapping = peru::makeObject<CGraphicRectangle>(CRect2D(5, 5, 10, 10), *wxBLACK_PEN, *wxBLACK_BRUSH);
    auto touching = peru::makeObject<CGraphicRectangle>(CRect2D(10, 0, 10, 10), *wxBLACK_PEN, *wxBLACK_BRUSH);
    auto shape = peru::makeObject<CGraphicShape>(CRect2D(5, 5, 10, 10), *wxBLACK_PEN, *wxBLACK_BRUSH);
    auto otherShape = peru::makeObject<CGraphicShape>(CRect2D(0, 0, 10, 10), *wxBLACK_PEN, *wxBLACK_BRUSH);
    EXPECT_TRUE(rectangle->hitTestArea(overlapping.get()));
    EXPECT_FALSE(rectangle->hitTestArea(touching.get()));
    EXPECT_TRUE(shape->hitTestArea(otherShape.get()));
    // These two boxes overlap, but a rectangle and a shape are not matched against each other, in
    // either order.
    EXPECT_FALSE(rectangle->hitTestArea(shape.get()));
    EXPECT_FALSE(shape->hitTestArea(rectangle.get()));

    // A circle against a box: its centre within half its width of the box, either way round.
    EXPECT_TRUE(circle(14.9, 10)->hitTestArea(rectangle.get()));
    EXPECT_TRUE(rectangle->hitTestArea(circle(14.9, 10).get()));
    // The rectangle's right edge is at 10 and half the circle's width is 5, so 15 is the first x
    // that misses.
    EXPECT_FALSE(circle(15, 10)->hitTestArea(rectangle.get()));
    // The centre (1, 0) is 4 left of and 5 above the corner (5, 5), about 6.4 in a straight line.
    // It still hits, so the reach is not rounded off at the corners.
    EXPECT_TRUE(shape->hitTestArea(circle(1, 10).get()));
    // A circle has no area rule for a line, and a null partner is allowed; both simply give false.
    EXPECT_FALSE(circle(0, 10)->hitTestArea(newGraphicLine().get()));
    EXPECT_FALSE(rectangle->hitTestArea(nullptr));
}

TEST(SimpleElements, Angles) {
    struct SCase {
        CVector2D to;
        double angle;
    } const cases[] = {{{1, 0}, 0}, {{0, 1}, M_PI / 2}, {{0, -1}, 3 * M_PI / 2}, {{-1, 0}, M_PI}, {{1, -1}, 7 * M_PI / 4}};
    for (const SCase& c : cases) EXPECT_NEAR(pointAngle({0, 0}, c.to), c.angle, 1e-12) << c.to.x << "," << c.to.y;
    // Equal points have no direction; a rotation drag must get a number.
    EXPECT_EQ(pointAngle({3, 4}, {3, 4}), 0.0);
    // atan2 of -0.0 gives -0.0, which compares equal to 0.0, so just the sign bit can show that it
    // was turned into a plain zero.
    EXPECT_FALSE(std::signbit(pointAngle({0, 0}, {5, -0.0})));

    struct SMultiple {
        double angle;
        bool multiple;
    } const multiples[] = {{-90, true}, {0, true}, {89.9, false}, {90.7, true}, {-45, false}, {360, true}};
    for (const SMultiple& m : multiples) EXPECT_EQ(isMultipleOf90(m.angle), m.multiple) << m.angle;
}

TEST(SimpleElements, TypeTableMakesEveryKind) {
    struct SCase {
        int type;
        const char* name;
        bool pickable;
    } const cases[] = {{kGraphicPaper, "PAPER", false},      {kGraphicTable, "Table", true},
                       {kGraphicLine, "line", false},        {kGraphicPoint, "point", false},
                       {kGraphicCircle, "circle", false},    {kGraphicRectangle, "rectangle", false},
                       {kGraphicShape, "shape", true},       {kGraphicArrow, "Arrow", false},
                       {kGraphicDimension, "dimension", false}, {kGraphicDummy, "dummy", false}};
    for (const SCase& c : cases) {
        const peru::P<CGraphicElement> byId = newGraphicElement(c.type);
        const peru::P<CGraphicElement> byName = createGraphicElement(c.name);
        ASSERT_TRUE(byId && byName) << c.name;
        EXPECT_EQ(byId->getType(), c.type) << c.name;
        EXPECT_EQ(byName->getType(), c.type) << c.name;
        EXPECT_EQ(byId->getCustomTypeName(), "") << c.name;
        EXPECT_EQ(byId->isSelectable(), c.pickable) << c.name;
        // The flag for new elements is set on the same two kinds that can be selected, table and
        // shape.
        EXPECT_EQ((byId->getFlags() & kGraphicFlagNew) != 0, c.type == kGraphicTable || c.type == kGraphicShape)
            << c.name;
        // Each survives a document's XML as its own kind.
        const peru::P<CGraphicElement> read = throughDocument(byId);
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->getType(), c.type) << c.name;
    }
    // The type number could be right on the wrong class, so this checks the class itself.
    EXPECT_TRUE(peru::tryCast<CGraphicCircle>(newGraphicElement(kGraphicCircle)));
    EXPECT_EQ(newGraphicElement(kGraphicPoint)->getSize().x, 0);
    auto point = newFreeFormPoint({3, 4});
    EXPECT_TRUE(point->getCenter().isNear({3, 4}));
    EXPECT_EQ(newGraphicElement(kGraphicDimension)->getDisplayName(), "Dimension");
    // The arrow answers "Unknown" although the factory finds it by name, so display names do not
    // come from the lookup names above.
    EXPECT_EQ(newGraphicElement(kGraphicArrow)->getDisplayName(), "Unknown");
}

}  // namespace
