// What the handles and the rotate drag draw, judged by pixels of a memory
// bitmap on the test program's Xvfb.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "graphics/Helpers.h"
#include "graphics/editing/DragRotateController.h"
#include "graphics/editing/GraphicHandles.h"
#include "graphics/editing/tests/DragTestSupport.h"
#include "graphics/view/tests/ViewTestSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::addBox;
using Key = EDragKey;

// These three lie far apart, so even the loosest match used below, red within 60, cannot take in
// the white or the background.
const wxColour kRed(255, 0, 0), kWhite(255, 255, 255), kBack(40, 40, 40);

// Painted over a dark background.
template <class Paint>
wxImage paintedBy(Paint paint, const CMatrix& matrix, const wxSize& size = wxSize(320, 240)) {
    // The bitmap has 24 bits per pixel and so no alpha channel: what is read back is the colour
    // painted over the background.
    wxBitmap bitmap(size.x, size.y, 24);
    {
        // The inner block ends the DC's life before the conversion. A bitmap should not be used
        // elsewhere while it is still selected into a memory DC.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(kBack));
        dc.Clear();
        CPaintInfo info(&dc, nullptr);
        // The scale reaches the paint code through this matrix alone. The DC keeps its own units,
        // so one unit on it is one pixel.
        info.m_matrix = matrix;
        paint(info);
        dc.SelectObject(wxNullBitmap);
    }
    return bitmap.ConvertToImage();
}

TEST(HandlePaintTest, ASquareHandleIsWhiteWithTheInactiveCaptionBorderAndRedWhileHighlighted) {
    auto handle = peru::makeObject<CGraphicHandle>();
    handle->setCenter({25, 25});
    const wxColour border = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    // The same handle is painted in both states, and only the fill may differ. The centre (25, 25)
    // scaled by 2 is (50, 50), and the square reaches four pixels before it and three after, from
    // 46 to 53.
    for (bool highlighted : {false, true}) {
        handle->setHighlighted(highlighted);
        const wxImage image = paintedBy([&](const CPaintInfo& info) { handle->paint(info); }, vltest::scaled(2));
        // The square from (46, 46) to (53, 53): border, then the fill inside.
        const wxColour fill = highlighted ? kRed : kWhite;
        for (const wxPoint at : {wxPoint(46, 46), wxPoint(53, 46), wxPoint(46, 53), wxPoint(53, 53), wxPoint(50, 46)})
            EXPECT_TRUE(vltest::pixelIs(image, at.x, at.y, border, 2)) << highlighted << " " << at.x << "," << at.y;
        for (const wxPoint at : {wxPoint(47, 47), wxPoint(50, 50), wxPoint(52, 52)})
            EXPECT_TRUE(vltest::pixelIs(image, at.x, at.y, fill, 2)) << highlighted << " " << at.x << "," << at.y;
        // One pixel beyond the middle of each side must still be background, which pins the size
        // from outside.
        for (const wxPoint at : {wxPoint(45, 50), wxPoint(54, 50), wxPoint(50, 45), wxPoint(50, 54)})
            EXPECT_TRUE(vltest::pixelIs(image, at.x, at.y, kBack)) << highlighted << " " << at.x << "," << at.y;
    }
}

TEST(HandlePaintTest, TheRotateHandleDrawsItsArmOnceItHasAPivot) {
    auto rotate = peru::makeObject<CGraphicHandleRotate>();
    rotate->setCenter({60, 20});
    const wxColour border = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    auto paint = [&](const CPaintInfo& info) { rotate->paint(info); };
    wxImage image = paintedBy(paint, vltest::scaled(2));
    // A circle of radius 4 about (120, 40), white inside.
    EXPECT_TRUE(vltest::pixelIs(image, 120, 40, kWhite, 2));
    // This point lies between the later pivot at (40, 40) and the circle's edge at 116, so without
    // a pivot it has to stay background.
    EXPECT_TRUE(vltest::pixelIs(image, 100, 40, kBack));
    rotate->setPivot({20, 20});
    image = paintedBy(paint, vltest::scaled(2));
    // Seven samples from 44 to 110 follow the arm and stop short of the circle, whose left edge is
    // at 120 - 4 = 116.
    for (int x = 44; x <= 110; x += 11) EXPECT_TRUE(vltest::pixelIs(image, x, 40, border, 2)) << x;
    EXPECT_TRUE(vltest::pixelIs(image, 120, 40, kWhite, 2));
    // Three pixels below the arm there is background again, so the arm is a thin line.
    EXPECT_TRUE(vltest::pixelIs(image, 80, 43, kBack));
    rotate->setHighlighted(true);
    image = paintedBy(paint, vltest::scaled(2));
    EXPECT_TRUE(vltest::pixelIs(image, 120, 40, kRed, 2));
}

// One element with the box (0, 0, 100, 40) turned by the rotate handle pressed 20 units right
// of the centre.
class RotatePaintTest : public ::testing::Test {
protected:
    // Plays a whole rotate drag and returns the controller ready to paint. Keys that should affect
    // the drag are held by the caller beforehand. The element and the handle are kept in the
    // fixture, so they outlive this call, and each call replaces them and adds another box to the
    // document.
    peru::P<CDragRotateController> turnedTo(double degrees, const CMatrix& matrix) {
        element = addBox(*document, CRect2D(0, 0, 100, 40), true);
        auto infos = peru::makeObject<CDragInfos>();
        infos->setContainer(document.get());
        infos->add(element.get());
        handle = peru::makeObject<CGraphicHandleRotate>();
        const CVector2D press = transformPoint(matrix, {70, 20});
        auto controller =
            peru::makeObject<CDragRotateController>(handle.get(), infos.get(), int(press.x), int(press.y), matrix);
        controller->addControl(handle.get());
        controller->start();
        const double a = degreesToRadians(degrees);
        // The box's centre is (50, 20). The pointer goes 30 units out although the press was at
        // 20, so only its direction matters for the expected arm. Y grows downwards, so positive
        // degrees turn clockwise on the screen. For 43 degrees at scale 1.5 the pointer rounds to
        // (108, 61), about 43.2 degrees as seen from (75, 30).
        const CVector2D pointer = transformPoint(matrix, {50 + 30 * std::cos(a), 20 + 30 * std::sin(a)});
        controller->dragTo(int(std::lround(pointer.x)), int(std::lround(pointer.y)), matrix);
        controller->placeControls();
        return controller;
    }
    // Whether the pixels across the arm at that distance from the centre are the colour,
    // over the given half width.
    static int widthAcross(const wxImage& image, const CVector2D& centre, double degrees, double distance,
                           const wxColour& colour) {
        const double a = degreesToRadians(degrees);
        const CVector2D on = centre.add({distance * std::cos(a), distance * std::sin(a)});
        const CVector2D across(-std::sin(a), std::cos(a));
        int count = 0;
        // Takes nine samples one pixel apart on the normal to the arm. The result counts samples,
        // not distinct pixels: at 45 degrees, 24 pixels from (75, 30), the steps 1 and 2 both
        // round to (91, 48).
        for (int d = -4; d <= 4; ++d) {
            const CVector2D p = on.add(across.scale(d));
            count += vltest::colourNear(vltest::pixelAt(image, int(std::lround(p.x)), int(std::lround(p.y))), colour, 8);
        }
        return count;
    }
    static int redPixelsBetween(const wxImage& image, const CVector2D& centre, double from, double to) {
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                const double r = CVector2D(x - centre.x, y - centre.y).length();
                // Both radii are inclusive, and a ring that reaches past the image simply loses
                // that part.
                if (r >= from && r <= to) count += vltest::colourNear(vltest::pixelAt(image, x, y), kRed, 40);
            }
        }
        return count;
    }

    vltest::CHeldKeys keys;
    // GoogleTest builds a new fixture for each test, so each one starts with its own document.
    peru::P<CGraphicDocument> document = newGraphicDocument();
    peru::P<CGraphicElement> element;
    peru::P<CGraphicHandleRotate> handle;
};

TEST_F(RotatePaintTest, TheArmIsRedAndThickWhenSnappedThinOtherwise) {
    // 1.5 pixels to the unit: R = 60 x sqrt(2) / 2, about 42 pixels, so the scale has no
    // numbers; the arm is 30 pixels long.
    const CMatrix matrix = vltest::scaled(1.5);
    const CVector2D centre(75, 30);
    const wxColour thin = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    struct SCase {
        double degrees;
        double drawn;
        bool snapped;
    };
    // 43 and 32 are 2 degrees from the angle they are drawn at. 37 is 7 degrees from 30 and 8 from
    // 45, and has to stay free even with the key held.
    const SCase cases[] = {{43, 45, true}, {37, 37, false}, {32, 30, true}};
    keys.hold({Key::Alt});
    for (const SCase& c : cases) {
        peru::P<CDragRotateController> controller = turnedTo(c.degrees, matrix);
        EXPECT_EQ(controller->getSnappedAngle() > -1, c.snapped) << c.degrees;
        const wxImage image = paintedBy([&](const CPaintInfo& info) { controller->paint(info); }, matrix);
        // Beyond the scale's ticks (at most 0.4 R, 17 pixels) and before the handle.
        if (c.snapped) {
            // At 24 pixels the sample is clear of the ticks, which end at 17, and of the handle's
            // circle, which begins at 30 - 4 = 26.
            EXPECT_GE(widthAcross(image, centre, c.drawn, 24, kRed), 3) << c.degrees;
        } else {
            EXPECT_EQ(widthAcross(image, centre, c.drawn, 24, kRed), 0) << c.degrees;
            const int width = widthAcross(image, centre, c.drawn, 24, thin);
            EXPECT_GE(width, 1) << c.degrees;
            EXPECT_LE(width, 2) << c.degrees;
        }
        // The ticks, and no numbers out beyond them.
        EXPECT_GT(redPixelsBetween(image, centre, 9, 16), 10) << c.degrees;
        // A free arm is not red, so nothing red may appear from 20 pixels outwards. A snapped arm
        // is red itself, so its stretch up to 33 is subtracted and only what lies farther out is
        // tested.
        EXPECT_EQ(redPixelsBetween(image, centre, 20, 200) - (c.snapped ? redPixelsBetween(image, centre, 20, 33) : 0),
                  0)
            << c.degrees;
        // Removes this case's box, so that the next turn starts from an empty document.
        document->removeAll();
    }
}

TEST_F(RotatePaintTest, ALargeSelectionsScaleCarriesNumbers) {
    // 4 pixels to the unit: R about 113 pixels, labels at 62 pixels from the centre.
    const CMatrix matrix = vltest::scaled(4);
    const CVector2D centre(200, 80);
    keys.hold({Key::Control});
    peru::P<CDragRotateController> controller = turnedTo(88, matrix);
    EXPECT_DOUBLE_EQ(controller->getSnappedAngle(), 90);
    const wxImage image =
        paintedBy([&](const CPaintInfo& info) { controller->paint(info); }, matrix, wxSize(400, 300));
    // With R at 113, the ring from 23 to 45 is about 0.2 R to 0.4 R, the same share of R as 9 to
    // 16 in the small selection's test.
    EXPECT_GT(redPixelsBetween(image, centre, 23, 45), 10);
    // The numbers lie outside the ticks; the arm there is 80 pixels long, at 90 degrees.
    int labels = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const double r = CVector2D(x - centre.x, y - centre.y).length();
            // Skips the ticks, and a strip seven pixels wide around the vertical through the
            // centre, where the snapped arm runs red from (200, 80) down to (200, 160). Without
            // the strip the arm alone could pass for labels.
            if (r < 55 || std::abs(x - centre.x) <= 3) continue;
            labels += vltest::colourNear(vltest::pixelAt(image, x, y), kRed, 60);
        }
    }
    EXPECT_GT(labels, 20);
    vltest::CTempFolder folder;
    // wxImage can write a PNG only once a handler for that format is registered. The picture is
    // for looking at, and no check depends on it.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    image.SaveFile(wxString::FromUTF8(vltest::screenshotFolder(folder.path()) + "/rotate-scale.png"),
                   wxBITMAP_TYPE_PNG);
}

TEST_F(RotatePaintTest, NoKeyNoScale) {
    const CMatrix matrix = vltest::scaled(4);
    peru::P<CDragRotateController> controller = turnedTo(40, matrix);
    // A negative step means that no snapping is in force.
    EXPECT_LT(controller->getSnapStep(), 0);
    const wxImage image =
        paintedBy([&](const CPaintInfo& info) { controller->paint(info); }, matrix, wxSize(400, 300));
    // The image corner farthest from (200, 80) is about 297 pixels away, so this ring covers the
    // whole image, arm included.
    EXPECT_EQ(redPixelsBetween(image, {200, 80}, 0, 300), 0);
}

}  // namespace

namespace {

TEST(HandleScreenshotTest, AViewShowsTheHandlesOfATurnedSelection) {
    vltest::SViewPlace place(wxBORDER_NONE);
    CView& view = *place.view;
    // Equal colours at both ends make the gradient a flat background.
    view.setColours(CGradient(kBack, kBack, 0));
    peru::P<CGraphicDocument> document = vltest::documentWithBox(CRect2D(0, 0, 100, 75));
    peru::P<CGraphicElement> element = addBox(*document, CRect2D(30, 25, 40, 20), true);
    element->setRotation(30);
    view.setContainer(document.get());
    view.updateTransform();

    auto infos = peru::makeObject<CDragInfos>();
    infos->setContainer(document.get());
    infos->add(element.get());
    auto controls = peru::makeObject<CGraphicControls>();
    std::vector<peru::P<CGraphicHandle>> handles;
    for (int i = 0; i < 9; ++i) {
        handles.push_back(peru::makeObject<CGraphicHandle>());
        // The id is set before placeHandles runs. The checks below rely on the index being the id:
        // 0 to 3 are corners and 5 to 8 edges, while 4 is not checked.
        handles.back()->setHandleId(i);
        controls->addControl(handles.back().get());
    }
    auto rotate = peru::makeObject<CGraphicHandleRotate>();
    controls->addControl(rotate.get());
    placeHandles(*infos, handles, rotate.get(), nullptr);
    view.addControlsLayer(1, controls.get());
    view.Refresh();

    vltest::CTempFolder folder;
    // Refresh only asks for a repaint, so the picture has to wait until the view has been drawn.
    const wxImage screen =
        vltest::takeSettledScreenshot(vltest::screenshotFolder(folder.path()) + "/handles-turned.png");
    ASSERT_TRUE(screen.IsOk());
    // The screenshot is read in screen coordinates, so a document point goes through the view's
    // transform first and then through the window's position.
    auto onScreen = [&](const CVector2D& point) {
        const CVector2D device = view.documentToDevice(point);
        return view.ClientToScreen(wxPoint(int(device.x), int(device.y)));
    };
    // The corners' squares are white inside; the hidden edge handles leave the background.
    for (int i = 0; i < 4; ++i) {
        const wxPoint at = onScreen(handles[size_t(i)]->getCenter());
        EXPECT_TRUE(vltest::pixelIs(screen, at.x, at.y, kWhite, 2)) << i;
    }
    for (int i = 5; i < 9; ++i) {
        const wxPoint at = onScreen(handles[size_t(i)]->getCenter());
        // Only white is ruled out here, since white is what a visible handle would show at its
        // centre.
        EXPECT_FALSE(vltest::colourNear(vltest::pixelAt(screen, at.x, at.y), kWhite, 2)) << i;
    }
    const wxPoint knob = onScreen(rotate->getCenter());
    EXPECT_TRUE(vltest::pixelIs(screen, knob.x, knob.y, kWhite, 2));
}

}  // namespace
