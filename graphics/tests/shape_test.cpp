// Shape elements and free forms: defaults, corner radius, gradients, turning and mirroring
// read back from rendered bitmaps, the shape names, the free-form registry and outlines
// through XML, and the skin manager's shape icon; on a virtual display.
#include <gtest/gtest.h>

#include <wx/xml/xml.h>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/WXError.h"
#include "base/object/Cast.h"
#include "graphics/EffectDC.h"
#include "graphics/FreeForm.h"
#include "graphics/GraphicShape.h"
#include "graphics/ResourceStores.h"
#include "graphics/SimpleElements.h"
#include "graphics/SkinManager.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/ContentTestSupport.h"
#include "graphics/tests/GraphicsTestSupport.h"

namespace {

// GoogleTest takes ownership of the registered environment, so the pointer is never deleted here.
// Registration happens during static initialisation, and the environment's set-up then runs before
// the first test, so no test has to prepare the display itself.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using namespace graphics;
using vltest::isInk;
using gtest_graphics::errorOf;
using vltest::renderElement;

// Filled black without outline, so that only the figure's area counts.
peru::P<CGraphicShape> blackShape(int type, const CVector2D& centre, const CVector2D& size) {
    // For kShapeFreeForm the caller must still set an outline, because this helper leaves the
    // shape without one.
    auto shape = peru::makeObject<CGraphicShape>();
    shape->setShapeType(type);
    shape->setCenter(centre);
    shape->setSize(size);
    shape->setPen(*wxTRANSPARENT_PEN);
    shape->setBrush(*wxBLACK_BRUSH);
    return shape;
}

// How many pixels' worth of white lies inside the box: a rounded rectangle leaves its four
// corners, 4 r² (1 - pi / 4) of them.
double whiteInside(const wxImage& image, const wxRect& box) {
    // The sum is fractional on purpose: a half-covered edge pixel adds about 0.5, so antialiased
    // corners are measured by area and not by a yes-or-no count. The box must lie wholly inside
    // the image, since the pixel getters are given its coordinates directly.
    double white = 0;
    // GetBottom() is the last row inside the rectangle, y + height - 1, so the + 1 together with <
    // visits exactly height rows. The columns work the same way.
    for (int y = box.y; y < box.GetBottom() + 1; ++y)
        for (int x = box.x; x < box.GetRight() + 1; ++x)
            white += (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / (3.0 * 255);
    return white;
}

// Four corner squares of side r cover 4 r², and the four quarter circles in them cover pi r². For
// r = 5 that leaves about 21.5 pixels, for r = 3 about 7.7 and for r = 8 about 54.9.
double cornerArea(double radius) { return 4 * radius * radius * (1 - M_PI / 4); }

std::vector<CVector2D> outlinePoints(const CFreeForm& freeForm) { return getFreeFormPoints(*freeForm.getDocument()); }

// The caller owns the returned node and wraps it in a unique_ptr. The resource store ends with
// this call and readShape starts with a fresh one, so whatever a round trip preserves must have
// travelled in the node itself.
wxXmlNode* writeShape(const CGraphicShape& shape) {
    auto* node = new wxXmlNode(wxXML_ELEMENT_NODE, "shape");
    CBase64Resources store;
    shape.writeXml(node, &store);
    return node;
}

// Reading starts from a default shape, so a value that the node does not supply in usable form
// shows up as the default. The empty-name case in ShapeNames relies on this.
peru::P<CGraphicShape> readShape(const wxXmlNode* node) {
    auto shape = peru::makeObject<CGraphicShape>();
    CBase64Resources store;
    shape->readXml(node, &store);
    return shape;
}

TEST(ShapeElement, NewShapeIsABlackRectangle) {
    const peru::P<CGraphicElement> made = createGraphicElement("Shape");
    // The cast gives a plain pointer into the object that made owns, so made has to stay in scope
    // for as long as shape is used.
    CGraphicShape* shape = peru::cast<CGraphicShape>(made);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->getType(), kGraphicShape);
    EXPECT_EQ(shape->getShapeType(), kShapeRectangle);
    EXPECT_EQ(shape->getPen().GetColour(), *wxBLACK);
    EXPECT_EQ(shape->getPen().GetStyle(), wxPENSTYLE_SOLID);
    EXPECT_EQ(shape->getBrush().GetColour(), *wxBLACK);
    // The radius has its default even while the type is a plain rectangle, so switching the type
    // to rounded gives visible corners without setting a radius first.
    EXPECT_DOUBLE_EQ(shape->getCornerRadius(), 5.0);
    EXPECT_FALSE(shape->getGradient().valid);
    EXPECT_FALSE(shape->getFreeForm());
    EXPECT_TRUE(shape->isSelectable());
    EXPECT_TRUE(shape->hasFlag32());
    EXPECT_EQ(shape->getDisplayName(), "Rectangle");

    // Painted: black inside, white around.
    shape->setCenter({30, 30});
    // The square spans 20 to 40 on both axes, so (30, 30) is well inside it and (5, 5) stays clear
    // of it even with the default outline drawn.
    shape->setSize({20, 20});
    const wxImage image = renderElement(*shape, 60, 60, 1.0, 0);
    EXPECT_EQ(vltest::pixelAt(image, 30, 30), (vltest::SRgb{0, 0, 0}));
    EXPECT_EQ(vltest::pixelAt(image, 5, 5), (vltest::SRgb{255, 255, 255}));
}

// Radius is in document units and drawn is the expected radius in pixels. The shorter side is 10
// units, so 50 is cut to 5 while 3 stays as it is. At scale 2 a radius of 4 is still under the
// limit of 5 and is drawn as 8 pixels.
TEST(ShapeElement, CornerRadiusIsCutToHalfTheShorterSideAndFollowsTheZoom) {
    struct SCase {
        double radius, scale, drawn;
    } const cases[] = {{50, 1, 5}, {3, 1, 3}, {4, 2, 8}};
    for (const SCase& c : cases) {
        // 40 x 10 document units at (10, 15).
        auto shape = blackShape(kShapeRoundedRectangle, {30, 20}, {40, 10});
        shape->setCornerRadius(c.radius);
        const wxImage image = renderElement(*shape, int(70 * c.scale), int(40 * c.scale), c.scale, 0);
        // The box is the shape's rectangle in pixels: centre (30, 20) less half of 40 x 10 gives
        // the corner (10, 15), and everything is then multiplied by the scale.
        const wxRect box(int(10 * c.scale), int(15 * c.scale), int(40 * c.scale), int(10 * c.scale));
        // The tolerance is 15 percent plus 1.5 pixels for antialiasing. It still tells the cases
        // apart: at scale 2 the expected area is about 54.9 with a margin of 9.7, whereas a radius
        // left unscaled at 4 would give only about 13.7.
        EXPECT_NEAR(whiteInside(image, box), cornerArea(c.drawn), 0.15 * cornerArea(c.drawn) + 1.5)
            << "radius " << c.radius << " at scale " << c.scale;
    }
}

// The shape covers x from 10 to 110 and y from 40 to 80, so pixels 10 and 109 are the first and
// last columns of the gradient. One shape is reused for all three renderings, so rotation and
// options carry over from block to block.
TEST(ShapeElement, GradientRunsAlongTheShapesOwnWidth) {
    auto shape = blackShape(kShapeRectangle, {60, 60}, {100, 40});
    shape->setGradient(CGradient(*wxRED, *wxBLUE, 0));
    // A run over 100 pixels changes red and blue by about 2.55 per pixel, so a margin of 8 accepts
    // roughly three pixels of offset but no swapped or missing colour.
    const auto near = [](const vltest::SRgb& c, int r, int b) {
        return std::abs(c.r - r) <= 8 && c.g <= 8 && std::abs(c.b - b) <= 8;
    };
    {
        const wxImage image = renderElement(*shape, 120, 120, 1.0, 0);
        EXPECT_TRUE(near(vltest::pixelAt(image, 10, 60), 255, 0)) << vltest::pixelAt(image, 10, 60);
        EXPECT_TRUE(near(vltest::pixelAt(image, 109, 60), 0, 255)) << vltest::pixelAt(image, 109, 60);
    }
    {
        // Turned a quarter: the left edge is now at the top.
        shape->setRotation(90);
        const wxImage image = renderElement(*shape, 120, 120, 1.0, 0);
        EXPECT_TRUE(near(vltest::pixelAt(image, 60, 10), 255, 0)) << vltest::pixelAt(image, 60, 10);
        EXPECT_TRUE(near(vltest::pixelAt(image, 60, 109), 0, 255)) << vltest::pixelAt(image, 60, 109);
        // After the turn the shape spans only x from 40 to 80. This point was inside the unturned
        // rectangle, so white here shows that the figure itself turned and not just its gradient.
        EXPECT_EQ(vltest::pixelAt(image, 15, 60), (vltest::SRgb{255, 255, 255}));
    }
    {
        // Mirror-y reverses left and right.
        shape->setRotation(0);
        // The rotation was set back to 0 first, so the swapped ends come from the mirror option
        // alone.
        shape->setOption(kOptionMirrorY, true);
        const wxImage image = renderElement(*shape, 120, 120, 1.0, 0);
        EXPECT_TRUE(near(vltest::pixelAt(image, 10, 60), 0, 255)) << vltest::pixelAt(image, 10, 60);
        EXPECT_TRUE(near(vltest::pixelAt(image, 109, 60), 255, 0)) << vltest::pixelAt(image, 109, 60);
    }
}

TEST(ShapeElement, MaskModeTurnsTheGradientIntoAlphaGreys) {
    auto shape = blackShape(kShapeRectangle, {60, 30}, {100, 40});
    shape->setGradient(CGradient(wxColour(255, 0, 0, 255), wxColour(0, 0, 255, 128), 0));
    wxBitmap bitmap = vltest::filledBitmap(120, 60, *wxBLACK);
    {
        // The inner block ends the DC's life before the bitmap is converted. A bitmap should not
        // be read while it is still selected into a memory DC.
        CEffectMemoryDC dc(bitmap);
        dc.setMaskMode(true);
        CPaintInfo info(&dc, nullptr);
        // With the identity matrix one document unit is one pixel, so the sample points can be
        // taken straight from the shape's centre and size.
        info.m_matrix = makeIdentityMatrix();
        shape->paint(info);
    }
    const wxImage image = bitmap.ConvertToImage();
    const vltest::SRgb left = vltest::pixelAt(image, 10, 30), right = vltest::pixelAt(image, 109, 30);
    // Alpha 255 at the start must come out as nearly white. Equal red and blue prove that the
    // colour is gone, since the start colour itself has red 255 and blue 0.
    EXPECT_GE(left.r, 247) << left;
    EXPECT_EQ(left.r, left.b) << left;
    // The end colour has alpha 128 and therefore becomes mid grey. Its own red and green are both
    // 0, so a result near 128 can only come from the alpha.
    EXPECT_NEAR(right.r, 128, 8) << right;
    EXPECT_EQ(right.r, right.g) << right;
}

TEST(ShapeElement, MirrorXDrawsUpsideDown) {
    // The triangle's apex is at the top: narrow above, wide below.
    auto shape = blackShape(kShapeFreeForm, {50, 50}, {60, 60});
    // create returns a separate copy of the registered outline, so this shape does not hold the
    // registry's own object.
    shape->setFreeForm(CFreeFormManager::getInstance()->create("freeform.triangle"));
    const wxImage upright = renderElement(*shape, 100, 100, 1.0, 0);
    // The triangle fills the box from 20 to 80. Row 23 is just under the apex, so only the middle
    // is inked. At row 76 the half width is about 28, which puts the left edge near x = 22 and
    // makes x = 25 ink.
    EXPECT_TRUE(isInk(upright, 50, 23));
    EXPECT_FALSE(isInk(upright, 25, 25));
    EXPECT_TRUE(isInk(upright, 25, 76));
    shape->setOption(kOptionMirrorX, true);
    const wxImage mirrored = renderElement(*shape, 100, 100, 1.0, 0);
    // Mirroring about y = 50 sends pixel row 23 to row 76, so the two inked sample points trade
    // rows while their columns stay the same.
    EXPECT_TRUE(isInk(mirrored, 25, 23));
    EXPECT_FALSE(isInk(mirrored, 25, 75));
    EXPECT_TRUE(isInk(mirrored, 50, 76));
}

TEST(ShapeElement, EllipseAndTurnStayInsideTheirBoxes) {
    auto ellipse = blackShape(kShapeEllipse, {50, 50}, {60, 40});
    const wxImage image = renderElement(*ellipse, 100, 100, 1.0, 0);
    EXPECT_TRUE(isInk(image, 50, 50));
    // The box runs from (20, 30) to (80, 70). For this point (28/30)² + (18/20)² is about 1.68,
    // above 1 and so outside the ellipse, whereas (22, 50) gives about 0.87 and is inside.
    EXPECT_FALSE(isInk(image, 22, 32));  // the box's corner
    EXPECT_TRUE(isInk(image, 22, 50));
    // A quarter turn stands the ellipse upright about its centre.
    ellipse->setRotation(90);
    const wxImage turned = renderElement(*ellipse, 100, 100, 1.0, 0);
    EXPECT_FALSE(isInk(turned, 22, 50));
    EXPECT_TRUE(isInk(turned, 50, 22));
    // The image is square and the ellipse sits at its centre, so turning the finished picture must
    // match turning the element. The small margin allows for edge pixels that are antialiased
    // differently.
    EXPECT_LT(vltest::inkDifference(vltest::quarterTurn(image), turned), 0.05);
}

TEST(ShapeElement, ShapeNames) {
    struct SCase {
        const char* name;
        int type;
    } const cases[] = {{"rectangle", 0}, {"Rounded-Rectangle", 1}, {"Ellipse", 2}, {"FREE-FORM", 3}};
    // Names are matched without regard to case when read, as the mixed spellings show. Free-form
    // names in the registry, by contrast, need their exact case.
    for (const SCase& c : cases) EXPECT_EQ(shapeTypeFromXml(c.name), c.type) << c.name;
    for (int type = 0; type < 4; ++type) EXPECT_EQ(shapeTypeFromXml(shapeTypeToXml(type)), type);
    EXPECT_EQ(shapeTypeDisplayName(1), "Rounded Rectangle");
    EXPECT_EQ(shapeTypeDisplayName(3), "Free form");
    // The message texts are compared in full, so rewording one of them in the code means changing
    // it here too. shapeTypeDisplayName raises the same text as shapeTypeToXml.
    EXPECT_EQ(errorOf([] { shapeTypeFromXml("hexagon"); }), "ShapeTypeFromXml. Unknwown type:hexagon");
    EXPECT_EQ(errorOf([] { shapeTypeToXml(4); }), "ShapeTypeToXml. Unknwown type");
    EXPECT_EQ(errorOf([] { shapeTypeDisplayName(-1); }), "ShapeTypeToXml. Unknwown type");

    // Writing a type beyond the table and reading an unknown name raise the same errors.
    auto shape = peru::makeObject<CGraphicShape>();
    // The setter accepts a type outside 0 to 3 without complaint, and the error comes only when
    // the shape is written.
    shape->setShapeType(4);
    wxXmlNode written(wxXML_ELEMENT_NODE, "shape");
    EXPECT_EQ(errorOf([&] { shape->writeXml(&written, nullptr); }), "ShapeTypeToXml. Unknwown type");
    wxXmlNode node(wxXML_ELEMENT_NODE, "shape");
    node.AddAttribute("shape", "hexagon");
    EXPECT_EQ(errorOf([&] { readShape(&node); }), "ShapeTypeFromXml. Unknwown type:hexagon");
    // An empty name keeps the type.
    wxXmlNode empty(wxXML_ELEMENT_NODE, "shape");
    empty.AddAttribute("shape", "");
    // A radius that is not a number is ignored rather than raised as an error, so the default of 5
    // remains.
    empty.AddAttribute("corner-radius", "much");
    const auto read = readShape(&empty);
    EXPECT_EQ(read->getShapeType(), kShapeRectangle);
    EXPECT_DOUBLE_EQ(read->getCornerRadius(), 5.0);
}

TEST(ShapeElement, XmlKeepsEverythingAndAssignSharesTheOutline) {
    {
        // A new shape's gradient has never had colours.
        std::unique_ptr<wxXmlNode> plain(writeShape(*peru::makeObject<CGraphicShape>()));
        // The gradient element is written even when no gradient is set. Its ok attribute carries
        // the validity, so a reader must go by that and not by the element's presence.
        const wxXmlNode* gradient = findChildElementNoCase(plain.get(), "gradient");
        ASSERT_TRUE(gradient);
        EXPECT_EQ(gradient->GetAttribute("ok"), "false");
        EXPECT_EQ(findChildElementNoCase(gradient, "start")->GetAttribute("alpha"), "0");
        EXPECT_FALSE(readShape(plain.get())->getGradient().valid);
    }
    // The rectangle is given as position and size, so its centre is (10 + 30 / 2, 20 + 40 / 2) =
    // (25, 40).
    auto shape = peru::makeObject<CGraphicShape>(CRect2D(10, 20, 30, 40), wxPen(*wxRED, 3), wxBrush(*wxGREEN));
    EXPECT_TRUE(shape->getCenter().isNear({25, 40}));
    shape->setShapeType(kShapeRoundedRectangle);
    shape->setCornerRadius(2.5);
    shape->setGradient(CGradient(wxColour(1, 2, 3, 255), wxColour(4, 5, 6, 128), 2));
    std::unique_ptr<wxXmlNode> node(writeShape(*shape));
    wxString text;
    EXPECT_TRUE(getAttributeString(node.get(), "shape", text));
    EXPECT_EQ(text, "rounded-rectangle");
    EXPECT_FALSE(findChildElementNoCase(node.get(), "free-form"));
    const auto read = readShape(node.get());
    EXPECT_EQ(read->getShapeType(), kShapeRoundedRectangle);
    EXPECT_DOUBLE_EQ(read->getCornerRadius(), 2.5);
    EXPECT_EQ(read->getPen().GetColour(), *wxRED);
    EXPECT_EQ(read->getPen().GetWidth(), 3);
    EXPECT_EQ(read->getBrush().GetColour(), *wxGREEN);
    EXPECT_TRUE(read->getGradient().valid);
    EXPECT_EQ(read->getGradient().end, wxColour(4, 5, 6, 128));
    EXPECT_TRUE(read->getCenter().isNear({25, 40}));

    shape->setShapeType(kShapeFreeForm);
    shape->setFreeForm(newFreeFormStar());
    auto copy = peru::makeObject<CGraphicShape>();
    copy->assign(shape.get());
    // Comparing pointers shows that assign shares the outline and does not copy it. Editing the
    // outline through one of the shapes therefore changes the other as well.
    EXPECT_EQ(copy->getFreeForm().get(), shape->getFreeForm().get());
    EXPECT_EQ(copy->getDisplayName(), "Star");
    // From another kind of element only the common part comes over.
    auto line = newGraphicLine();
    line->setCenter({1, 2});
    copy->assign(line.get());
    EXPECT_TRUE(copy->getCenter().isNear({1, 2}));
    EXPECT_EQ(copy->getShapeType(), kShapeFreeForm);
    EXPECT_TRUE(copy->getFreeForm());
    // Without an outline the display name falls back from the outline's own name to that of the
    // shape type, which is still free form.
    copy->setFreeForm(nullptr);
    EXPECT_EQ(copy->getDisplayName(), "Free form");
}

TEST(FreeForms, BuiltInOutlinesAreCentred) {
    const peru::P<CFreeForm> star = newFreeFormStar();
    const CRect2D box = star->getDocument()->getBoundingBox();
    // Half of 309 is 154.5 and half of 312 is 156, so the origin is exactly the middle of the box.
    EXPECT_TRUE(box.isNear(CRect2D(-154.5, -156, 309, 312), 1e-9));
    const std::vector<CVector2D> points = outlinePoints(*star);
    // The outline is closed explicitly: ten corners plus a last point that repeats the first.
    ASSERT_EQ(points.size(), 11u);
    EXPECT_TRUE(points[0].isNear({-154.5, -39}));
    EXPECT_TRUE(points.back().isNear(points.front()));
    const std::vector<CVector2D> parallelogram = outlinePoints(*newFreeFormParallelogram());
    // This outline is about one unit across while the star is about 300. The difference does not
    // matter when drawing, since an outline is stretched to its element's box.
    EXPECT_TRUE(parallelogram[0].isNear({-0.5, -0.5}));
    EXPECT_TRUE(parallelogram[1].isNear({0.3, -0.5}));
    EXPECT_EQ(star->getDisplayName(), "Star");
    EXPECT_EQ(newFreeFormTrapeze()->getDisplayName(), "Trapeze");
}

TEST(FreeForms, RegistryFindsByExactNameAndHandsOutCopies) {
    CFreeFormManager* manager = CFreeFormManager::getInstance();
    // A name that differs only in case is not found, and both calls then return null rather than
    // raising an error.
    EXPECT_FALSE(manager->find("freeform.Star"));
    EXPECT_FALSE(manager->create("freeform.Star"));
    ASSERT_TRUE(manager->find("freeform.star"));
    // find hands out the registered object itself, the same one each time. Anything that is to be
    // edited must come from create, or the change would reach every later user of that outline.
    EXPECT_EQ(manager->find("freeform.star").get(), manager->find("freeform.star").get());
    ASSERT_EQ(manager->getFreeForms().size(), 4u);
    // The forms keep a fixed order and this check goes by index, so registering another one before
    // the parallelogram would break it.
    EXPECT_EQ(manager->getFreeForms()[3]->getName(), "freeform.parallelogram");

    const peru::P<CFreeForm> a = manager->create("freeform.triangle");
    const peru::P<CFreeForm> b = manager->create("freeform.triangle");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a->getDocument().get(), b->getDocument().get());
    const auto before = outlinePoints(*b);
    // Moving a point of one copy tests that the copy is deep: neither the second copy nor the
    // registered triangle may change.
    a->getDocument()->getElement(0)->setCenter({7, 7});
    const auto after = outlinePoints(*b);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(before[i].isNear(after[i]));
    EXPECT_TRUE(outlinePoints(*manager->find("freeform.triangle"))[0].isNear(before[0]));
}

TEST(FreeForms, ShapeKeepsItsStoredOutlineThroughXml) {
    auto shape = peru::makeObject<CGraphicShape>(CRect2D(0, 0, 40, 20), *wxBLACK_PEN, *wxWHITE_BRUSH);
    shape->setShapeType(kShapeFreeForm);
    peru::P<CFreeForm> outline = CFreeFormManager::getInstance()->create("freeform.triangle");
    const peru::P<CGraphicContainer> document = outline->getDocument();
    // The points are replaced but the name stays, so the outline now differs from the registered
    // triangle, which has four points. Only then can the test tell whether reading takes the
    // points from the XML or from the registry.
    document->removeAll();
    for (const CVector2D& p : {CVector2D(-2, -1), CVector2D(2, -1), CVector2D(0, 1)})
        document->add(newFreeFormPoint(p).get());
    shape->setFreeForm(outline);

    std::unique_ptr<wxXmlNode> node(writeShape(*shape));
    const wxXmlNode* freeForm = findChildElementNoCase(node.get(), "free-form");
    ASSERT_TRUE(freeForm);
    EXPECT_EQ(freeForm->GetAttribute("name"), "freeform.triangle");
    const auto read = readShape(node.get());
    ASSERT_TRUE(read->getFreeForm());
    EXPECT_EQ(read->getFreeForm()->getName(), "freeform.triangle");
    const auto points = outlinePoints(*read->getFreeForm());
    ASSERT_EQ(points.size(), 3u);
    EXPECT_TRUE(points[0].isNear({-2, -1}));
    EXPECT_TRUE(points[2].isNear({0, 1}));
    // In the element's box: the outline's extent stretched to 40 x 20 around (20, 10).
    std::vector<CVector2D> placed;
    read->getFreeFormOutline(placed);
    ASSERT_EQ(placed.size(), 3u);
    // The outline spans -2 to 2 by -1 to 1, which makes the factor 10 on both axes. Around the
    // centre (20, 10) the point (-2, -1) lands on (0, 0) and (0, 1) lands on (20, 20).
    EXPECT_TRUE(placed[0].isNear({0, 0}));
    EXPECT_TRUE(placed[2].isNear({20, 20}));
    EXPECT_EQ(outlinePoints(*CFreeFormManager::getInstance()->find("freeform.triangle")).size(), 4u);

    // An outline nobody registered leaves the shape without one, and it is not written again.
    wxXmlNode* stored = findChildElementNoCase(node.get(), "free-form");
    // wxXmlNode::AddAttribute appends without replacing an attribute of the same name, so the old
    // one has to be removed first.
    stored->DeleteAttribute("name");
    stored->AddAttribute("name", "freeform.hexagon");
    auto unknown = readShape(node.get());
    EXPECT_FALSE(unknown->getFreeForm());
    EXPECT_EQ(unknown->getShapeType(), kShapeFreeForm);
    std::unique_ptr<wxXmlNode> again(writeShape(*unknown));
    EXPECT_FALSE(findChildElementNoCase(again.get(), "free-form"));
    unknown->setCenter({20, 20});
    // The shape still has its type, pen and brush, yet without an outline it paints nothing at
    // all, not even its box.
    EXPECT_EQ(vltest::countInk(renderElement(*unknown, 60, 60, 1.0, 0)), 0);
}

TEST(FreeForms, OutlineWithoutExtentDrawsNothing) {
    // A file can hold an outline whose points lie on one line.
    auto shape = blackShape(kShapeFreeForm, {30, 30}, {40, 40});
    peru::P<CFreeForm> outline = CFreeFormManager::getInstance()->create("freeform.star");
    outline->getDocument()->removeAll();
    // The points differ only in y, so the extent has zero width and there is no factor that could
    // stretch it to 40.
    for (double y : {-1.0, 0.0, 1.0}) outline->getDocument()->add(newFreeFormPoint({0, y}).get());
    shape->setFreeForm(outline);
    // The vector starts with a point in it, so the check also proves that the call empties its
    // output when there is no outline to give.
    std::vector<CVector2D> points{{1, 1}};
    shape->getFreeFormOutline(points);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(vltest::countInk(renderElement(*shape, 60, 60, 1.0, 0)), 0);
    // Without any point it is the same.
    outline->getDocument()->removeAll();
    EXPECT_EQ(vltest::countInk(renderElement(*shape, 60, 60, 1.0, 0)), 0);
}

TEST(ShapeIcon, ElementTypeElevenIsARoundedRectangle) {
    CSkinManager* skin = CSkinManager::getInstance();
    wxBitmap* icon = skin->getElementTypeBitmap(kGraphicShape);
    ASSERT_TRUE(icon && icon->IsOk());
    EXPECT_EQ(icon->GetWidth(), 16);
    EXPECT_EQ(icon->GetHeight(), 16);
    // Equal pointers show that both calls return the same cached bitmap. It belongs to the skin
    // manager, so callers must not delete it.
    EXPECT_EQ(icon, skin->getShapeIcon(16, 16, kShapeRoundedRectangle, nullptr));
    // The cache key consists of the shape type, the width and the height.
    EXPECT_TRUE(skin->isCached("CGraphicShape.ShapeType.1,16,16"));
    const wxImage image = icon->ConvertToImage();
    // Alpha may only be read from an image that has an alpha channel, so this must stop the test
    // before the GetAlpha calls below.
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(0, 0), 0);
    EXPECT_EQ(image.GetAlpha(15, 15), 0);
    EXPECT_EQ(image.GetAlpha(8, 8), 255);
    EXPECT_EQ(vltest::pixelAt(image, 8, 8), (vltest::SRgb{255, 255, 255}));
    // The outline: the darkest opaque pixel of the middle row is dark.
    int darkest = 255 * 3;
    for (int x = 0; x < 16; ++x) {
        // Nearly transparent pixels are skipped because their colour says little about what is
        // seen. The limit of 300 further down is an average of 100 for each channel.
        if (image.GetAlpha(x, 8) > 200)
            darkest = std::min(darkest, image.GetRed(x, 8) + image.GetGreen(x, 8) + image.GetBlue(x, 8));
    }
    EXPECT_LT(darkest, 3 * 100);
    // The rounded corner leaves the box's own corner clear.
    int left = 0, top = 0;
    while (left < 16 && image.GetAlpha(left, 8) < 128) ++left;
    while (top < 16 && image.GetAlpha(8, top) < 128) ++top;
    // Both searches stop at 16 when they meet no opaque pixel, so these asserts also keep the
    // following GetAlpha call inside the image.
    ASSERT_LT(left, 8);
    ASSERT_LT(top, 8);
    // left and top are where the figure begins in the middle row and middle column, so together
    // they name its box corner. With square corners that pixel would be opaque.
    EXPECT_LT(image.GetAlpha(left, top), 128);
    // Free forms get icons of their own.
    peru::P<CFreeForm> star = CFreeFormManager::getInstance()->find("freeform.star");
    EXPECT_NE(skin->getShapeIcon(16, 16, kShapeFreeForm, star.get()), icon);
    // For free forms the key also carries the outline's name, since all of them share type 3 and
    // would otherwise get one another's icon.
    EXPECT_TRUE(skin->isCached("CGraphicShape.ShapeType.3,16,16,freeform.star"));
}

}  // namespace
