// What a move drag draws, judged by pixels, and the real modifier keys
// read from the keyboard of the test program's Xvfb.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include "base/tests/SystemTestHelpers.h"
#include "graphics/editing/DragMoveController.h"
#include "graphics/editing/DragResizeController.h"
#include "graphics/editing/tests/DragTestSupport.h"
#include "graphics/view/tests/ViewTestSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::addBox;
using Key = EDragKey;

auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

const wxColour kRed(255, 0, 0), kWhite(255, 255, 255), kGrey(200, 200, 200);

// Whether one of the pixels within a pixel of (x, y) has the colour: Cairo may place a
// line's end or a thin line one pixel off.
bool nearPixelIs(const wxImage& image, int x, int y, const wxColour& colour) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (vltest::colourNear(vltest::pixelAt(image, x + dx, y + dy), colour, 8)) return true;
        }
    }
    return false;
}

// The selected box (0, 10, 10, 10) and another element at (20, 30, 40, 20), drawn four
// pixels to the unit.
class DragFeedbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        box = addBox(*document, CRect2D(0, 10, 10, 10), true);
        other = addBox(*document, CRect2D(20, 30, 40, 20));
    }
    peru::P<CDragMoveController> press(int x, int y) {
        auto infos = peru::makeObject<CDragInfos>();
        infos->setContainer(document.get());
        infos->add(box.get());
        auto controller = peru::makeObject<CDragMoveController>(nullptr, infos.get(), x, y, matrix);
        controller->start();
        return controller;
    }
    // The box's left edge 3 pixels right of the other element's, reached in slow steps.
    peru::P<CDragMoveController> snappedMove() {
        keys.hold({Key::Alt});
        // The press is on the box's centre, (20, 60) in pixels.
        peru::P<CDragMoveController> controller = press(20, 60);
        for (int x = 20 + 4 * 24; x >= 20 + 4 * 20 + 3; --x) controller->dragTo(x, 60, matrix);
        EXPECT_DOUBLE_EQ(box->getBoundingRect().left, 20);
        return controller;
    }
    wxImage painted(CDragController& controller) {
        wxBitmap bitmap(320, 240, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            CPaintInfo info(&dc, nullptr);
            info.m_matrix = matrix;
            controller.paint(info);
            dc.SelectObject(wxNullBitmap);
        }
        return bitmap.ConvertToImage();
    }

    vltest::CHeldKeys keys;
    CMatrix matrix = vltest::scaled(4);
    peru::P<CGraphicDocument> document = newGraphicDocument();
    peru::P<CGraphicElement> box;
    peru::P<CGraphicElement> other;
};

TEST_F(DragFeedbackTest, ASnappedEdgeGetsAGuideLineAndTheOtherElementAFrame) {
    peru::P<CDragMoveController> controller = snappedMove();
    ASSERT_EQ(controller->getResults().size(), 1u);
    const wxImage image = painted(*controller);
    // The guide line at x = 80 from the other element's corner (y 120) up to the box (y 40).
    for (int y = 44; y <= 116; y += 8) EXPECT_TRUE(nearPixelIs(image, 80, y, kRed)) << y;
    EXPECT_TRUE(vltest::pixelIs(image, 84, 80, kWhite));
    EXPECT_TRUE(vltest::pixelIs(image, 76, 80, kWhite));
    // The frame: pixel bounds (80, 120, 161, 81), three pixels wide, nothing filled.
    for (int d = -1; d <= 1; ++d) {
        EXPECT_TRUE(vltest::pixelIs(image, 160, 120 + d, kRed)) << d;
        EXPECT_TRUE(vltest::pixelIs(image, 80 + d, 160, kRed)) << d;
        EXPECT_TRUE(vltest::pixelIs(image, 240 + d, 160, kRed)) << d;
        EXPECT_TRUE(vltest::pixelIs(image, 160, 200 + d, kRed)) << d;
    }
    EXPECT_TRUE(vltest::pixelIs(image, 160, 124, kWhite));
    EXPECT_TRUE(vltest::pixelIs(image, 160, 116, kWhite));
    EXPECT_TRUE(vltest::pixelIs(image, 160, 160, kWhite));
    EXPECT_TRUE(vltest::pixelIs(image, 236, 160, kWhite));
}

TEST_F(DragFeedbackTest, TheBackgroundGetsTheLineButNoFrame) {
    other->addTag("background");
    peru::P<CDragMoveController> controller = snappedMove();
    const wxImage image = painted(*controller);
    for (int y = 44; y <= 116; y += 8) EXPECT_TRUE(nearPixelIs(image, 80, y, kRed)) << y;
    EXPECT_TRUE(vltest::pixelIs(image, 160, 120, kWhite));
    EXPECT_TRUE(vltest::pixelIs(image, 80, 160, kWhite));
    EXPECT_TRUE(vltest::pixelIs(image, 240, 160, kWhite));
}

TEST_F(DragFeedbackTest, NothingIsDrawnWithoutAMatch) {
    keys.hold({Key::Alt});
    peru::P<CDragMoveController> controller = press(20, 60);
    controller->dragTo(20 + 4 * 24, 60, matrix);
    const wxImage image = painted(*controller);
    for (int y = 0; y < 240; y += 3) {
        for (int x = 0; x < 320; x += 3) ASSERT_TRUE(vltest::pixelIs(image, x, y, kWhite));
    }
}

// The share of pixels of the colour along a vertical or horizontal run.
double shareOf(const wxImage& image, const wxColour& colour, int x0, int y0, int x1, int y1) {
    int count = 0, total = 0;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x, ++total) count += vltest::colourNear(vltest::pixelAt(image, x, y), colour, 8);
    }
    return double(count) / total;
}

TEST_F(DragFeedbackTest, ControlShowsTheCentreLinesDotted) {
    // The page (0, 0, 60, 40): its centre lines at x = 120 and y = 80 pixels, from edge to
    // edge of its box; the other element's centre lines at x = 160 and y = 160.
    document->setContentBox(CRect2D(0, 0, 60, 40));
    peru::P<CDragMoveController> controller = press(20, 60);
    struct SCase {
        std::initializer_list<Key> keys;
        bool red, grey;
    };
    const SCase cases[] = {{{}, false, false},
                           {{Key::Alt}, false, false},
                           {{Key::Control}, true, false},
                           {{Key::Control, Key::Shift}, true, true},
                           {{Key::Control, Key::Alt}, true, false}};
    for (const SCase& c : cases) {
        keys.hold(c.keys);
        const wxImage image = painted(*controller);
        const double vertical = shareOf(image, kRed, 120, 2, 120, 157);
        const double horizontal = shareOf(image, kRed, 2, 80, 237, 80);
        if (c.red) {
            // Dotted: broken, but mostly there.
            EXPECT_GT(vertical, 0.3) << c.keys.size();
            EXPECT_LT(vertical, 0.9) << c.keys.size();
            EXPECT_GT(horizontal, 0.3) << c.keys.size();
            EXPECT_LT(horizontal, 0.9) << c.keys.size();
            // Only within the page's box.
            EXPECT_TRUE(vltest::pixelIs(image, 120, 170, kWhite));
            EXPECT_TRUE(vltest::pixelIs(image, 250, 80, kWhite));
        } else {
            EXPECT_EQ(vertical, 0) << c.keys.size();
            EXPECT_EQ(horizontal, 0) << c.keys.size();
        }
        const double greyShare = shareOf(image, kGrey, 160, 2, 160, 157);
        if (c.grey) {
            EXPECT_GT(greyShare, 0.3);
            EXPECT_LT(greyShare, 0.9);
        } else {
            EXPECT_EQ(greyShare, 0) << c.keys.size();
        }
    }
}

TEST_F(DragFeedbackTest, AResizeDrawsItsGuideLinesOverTheFrames) {
    keys.hold({Key::Alt});
    // The right edge handle of the box (0, 10, 10, 10), at (40, 60) pixels, dragged to 2 pixels
    // short of the other element's left edge: the snap takes it to x = 20.
    auto infos = peru::makeObject<CDragInfos>();
    infos->setContainer(document.get());
    infos->add(box.get());
    auto controller = peru::makeObject<CDragResizeController>(nullptr, infos.get(), 40, 60, matrix, 7);
    controller->start();
    controller->dragTo(78, 60, matrix);
    EXPECT_DOUBLE_EQ(box->getBoundingRect().right(), 20);
    ASSERT_EQ(controller->getResults().size(), 1u);
    const wxImage image = painted(*controller);
    // The line from the other element's corner (80, 120) up to the pointer's height (60),
    // drawn over the frame's top edge.
    for (int y = 64; y <= 116; y += 8) EXPECT_TRUE(nearPixelIs(image, 80, y, kRed)) << y;
    EXPECT_TRUE(vltest::pixelIs(image, 160, 120, kRed));
    EXPECT_TRUE(vltest::pixelIs(image, 240, 160, kRed));
    EXPECT_TRUE(vltest::pixelIs(image, 160, 160, kWhite));
}

TEST(DragKeysTest, TheDefaultReadsTheKeyboard) {
    graphics::components::setDragKeyReader(nullptr);
    wxUIActionSimulator simulator;
    const std::pair<Key, int> keys[] = {{Key::Shift, WXK_SHIFT}, {Key::Control, WXK_CONTROL}, {Key::Alt, WXK_ALT}};
    for (const auto& [key, code] : keys) {
        EXPECT_FALSE(isDragKeyDown(key)) << code;
        simulator.KeyDown(code);
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return isDragKeyDown(key); })) << code;
        simulator.KeyUp(code);
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !isDragKeyDown(key); })) << code;
    }

    // A move's hint follows the real Control key.
    peru::P<CGraphicDocument> document = newGraphicDocument();
    peru::P<CGraphicElement> box = addBox(*document, CRect2D(0, 0, 10, 10), true);
    addBox(*document, CRect2D(20, 0, 10, 10));
    auto infos = peru::makeObject<CDragInfos>();
    infos->setContainer(document.get());
    infos->add(box.get());
    auto controller = peru::makeObject<CDragMoveController>(nullptr, infos.get(), 0, 0, makeIdentityMatrix());
    controller->start();
    EXPECT_EQ(controller->getStatusText(), "img[KEY_ALT] Align to objects ");
    simulator.KeyDown(WXK_CONTROL);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return isDragKeyDown(Key::Control); }));
    EXPECT_EQ(controller->getStatusText(), "img[KEY_SHIFT] Also align to object centers");
    simulator.KeyUp(WXK_CONTROL);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !isDragKeyDown(Key::Control); }));
}

// Draws a controller's feedback over the view.
class CDragPainter : public peru::CObject, public IPainter {
public:
    explicit CDragPainter(CDragController* controller) : m_pController(controller) {}
    void paint(IView*, const CPaintInfo& info) override { m_pController->paint(info); }

private:
    peru::P<CDragController> m_pController;
};

TEST(DragScreenshotTest, AnAltMoveNearAnotherElementShowsTheGuideLineAndTheFrame) {
    vltest::CHeldKeys keys;
    keys.hold({Key::Alt});
    vltest::SViewPlace place(wxBORDER_NONE);
    CView& view = *place.view;
    view.setColours(CGradient(kWhite, kWhite, 0));
    peru::P<CGraphicDocument> document = vltest::documentWithBox(CRect2D(0, 0, 100, 75));
    peru::P<CGraphicElement> box = addBox(*document, CRect2D(0, 10, 10, 10), true);
    peru::P<CGraphicElement> other = addBox(*document, CRect2D(20, 30, 40, 20));
    view.setContainer(document.get());
    view.updateTransform();
    const CMatrix matrix = view.getTransform();

    auto infos = peru::makeObject<CDragInfos>();
    infos->setContainer(document.get());
    infos->add(box.get());
    const CVector2D pressed = view.documentToDevice({5, 15});
    auto controller =
        peru::makeObject<CDragMoveController>(nullptr, infos.get(), int(pressed.x), int(pressed.y), matrix);
    controller->start();
    view.setPainter(peru::makeObject<CDragPainter>(controller.get()).get());
    // From well right of the other element, one pixel a step to the left, until the box sits
    // on its edge.
    const CVector2D from = view.documentToDevice({5 + 30, 15});
    int x = int(from.x);
    for (; x > int(pressed.x); --x) {
        controller->dragTo(x, int(pressed.y), matrix);
        if (std::abs(box->getBoundingRect().left - 20) < 1e-9) break;
    }
    ASSERT_DOUBLE_EQ(box->getBoundingRect().left, 20);
    // The pointer alone would have left the box more than a pixel right of the edge.
    EXPECT_GT(x - pressed.x - (view.documentToDevice({20, 0}).x - view.documentToDevice({0, 0}).x), 1.0);
    view.Refresh();

    vltest::CTempFolder folder;
    const wxImage screen =
        vltest::takeSettledScreenshot(vltest::screenshotFolder(folder.path()) + "/drag-move-alt.png");
    ASSERT_TRUE(screen.IsOk());
    auto onScreen = [&](const CVector2D& point) {
        const CVector2D device = view.documentToDevice(point);
        return view.ClientToScreen(wxPoint(int(device.x), int(device.y)));
    };
    // The guide line from the other element's corner up to the box's corner.
    const wxPoint lineTop = onScreen({20, 10}), lineBottom = onScreen({20, 30});
    for (int y = lineTop.y + 2; y <= lineBottom.y - 2; y += 3)
        EXPECT_TRUE(nearPixelIs(screen, lineTop.x, y, kRed)) << y;
    // The frame around the other element, on all four sides.
    const wxPoint topLeft = onScreen({20, 30}), bottomRight = onScreen({60, 50});
    const int midX = (topLeft.x + bottomRight.x) / 2, midY = (topLeft.y + bottomRight.y) / 2;
    EXPECT_TRUE(nearPixelIs(screen, midX, topLeft.y, kRed));
    EXPECT_TRUE(nearPixelIs(screen, midX, bottomRight.y, kRed));
    EXPECT_TRUE(nearPixelIs(screen, topLeft.x, midY, kRed));
    EXPECT_TRUE(nearPixelIs(screen, bottomRight.x, midY, kRed));
    view.setPainter(nullptr);
}

}  // namespace
