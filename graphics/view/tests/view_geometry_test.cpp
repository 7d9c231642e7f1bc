// The view's geometry, zoom, scrolling, hit testing, commands and size
// notification, by direct calls on a view shown on the test program's Xvfb.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/sstream.h>
#include <wx/toolbar.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/DialogTestSupport.h"
#include "graphics/view/tests/ViewTestSupport.h"

using graphics::CRect2D;
using graphics::CVector2D;
using graphics::components::CNotifyEvent;
using graphics::components::CView;
using vltest::SViewPlace;

namespace {

// Registered while statics are initialised, because the environment has to be known before the
// tests are run. Google Test owns the object and deletes it.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

::testing::AssertionResult near(const CVector2D& shown, const CVector2D& expected, double tolerance = 1e-9) {
    // The tolerance counts for x and y separately and includes the limit. A NaN makes the
    // comparison false and so ends as a failure.
    if (std::fabs(shown.x - expected.x) <= tolerance && std::fabs(shown.y - expected.y) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << shown.x << ", " << shown.y << "), expected (" << expected.x
                                         << ", " << expected.y << ")";
}

::testing::AssertionResult near(const CRect2D& shown, const CRect2D& expected, double tolerance = 1e-9) {
    if (shown.isNear(expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << shown.left << ", " << shown.top << ", " << shown.width << ", "
                                         << shown.height << "), expected (" << expected.left << ", "
                                         << expected.top << ", " << expected.width << ", " << expected.height
                                         << ")";
}

// Reads the horizontal scale alone; the first test below checks that the vertical one is the same.
double scaleOf(const CView& view) { return graphics::getMatrixScaleX(view.getTransform()); }

// Gives each test a shown view of 400 by 300 pixels with a document whose content box is 100 by
// 50.
class ViewGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        document = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
        place.view->setContainer(document.get());
        // Brings the transform up to date with the new container, so that tests can read it
        // straight away.
        place.view->updateTransform();
    }
    SViewPlace place;
    // Must be declared after place, since members are initialised in the order of their
    // declaration.
    CView& view = *place.view;
    peru::P<graphics::CGraphicDocument> document;
};

TEST_F(ViewGeometryTest, ABorderedViewFitsAndCentresTheContentBox) {
    ASSERT_EQ(view.GetClientSize(), wxSize(400, 300));
    // The frame takes one pixel on each side: 400 - 2 = 398 and 300 - 2 = 298. With true,
    // getViewArea() takes off another four on each side, which gives 390 by 290.
    EXPECT_TRUE(near(view.getContentArea(), CRect2D(1, 1, 398, 298)));
    EXPECT_TRUE(near(view.getViewArea(false), CRect2D(1, 1, 398, 298)));
    EXPECT_TRUE(near(view.getViewArea(true), CRect2D(5, 5, 390, 290)));
    // The fit leaves two more pixels in each direction, and the tighter one decides: min(388 /
    // 100, 288 / 50) = min(3.88, 5.76).
    EXPECT_NEAR(scaleOf(view), 3.88, 1e-12);
    EXPECT_NEAR(graphics::getMatrixScaleY(view.getTransform()), 3.88, 1e-12);
    struct SCase {
        CVector2D document, device;
    };
    // At 3.88 the box is 388 by 194 pixels. Centred in 400 by 300 it starts at (400 - 388) / 2 = 6
    // and (300 - 194) / 2 = 53, and ends at 394 and 247.
    const SCase cases[] = {{{0, 0}, {6, 53}}, {{100, 50}, {394, 247}}, {{50, 25}, {200, 150}}};
    for (const SCase& c : cases) {
        EXPECT_TRUE(near(view.documentToDevice(c.document), c.device, 1e-9));
        EXPECT_TRUE(near(view.deviceToDocument(c.device), c.document, 1e-5));
    }
}

TEST_F(ViewGeometryTest, TheRulerTakesTwentyOnePixelsAtTopAndLeft) {
    view.setRulerVisible(true);
    // The frame's pixel and the 21 of the ruler put the corner at 22, and the size shrinks from
    // 398 by 298 to 377 by 277. The inner margin of four then leads to 26 and 369 by 269.
    EXPECT_TRUE(near(view.getContentArea(), CRect2D(22, 22, 377, 277)));
    EXPECT_TRUE(near(view.getViewArea(true), CRect2D(26, 26, 369, 269)));
    const wxImage image = vltest::paintedView(view);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // The bands from the frame on, 20 pixels, then the black line.
    for (const int at : {1, 10, 20}) {
        EXPECT_TRUE(vltest::pixelIs(image, at, 150, face)) << "left band";
        EXPECT_TRUE(vltest::pixelIs(image, 300, at, face)) << "top band";
    }
    EXPECT_TRUE(vltest::pixelIs(image, 21, 150, *wxBLACK));
    EXPECT_TRUE(vltest::pixelIs(image, 300, 21, *wxBLACK));
    // Pixel 22 is the first one of the content area. With tolerance 0 it is enough that its colour
    // is not exactly that of the band.
    EXPECT_FALSE(vltest::colourNear(vltest::pixel(image, 22, 150), face, 0));
    EXPECT_FALSE(vltest::colourNear(vltest::pixel(image, 300, 22), face, 0));
}

TEST_F(ViewGeometryTest, ACaptionTakesItsHeightFromTheFitOnlyWhenNotOverlaid) {
    // A square box makes the height decide the scale. With the 100 by 50 box the width would still
    // decide, and the caption would leave no trace in the result.
    document->setContentBox(CRect2D(0, 0, 100, 100));
    struct SCase {
        bool overlaid, visible;
        wxString caption;
        double scale;
    };
    // Without a caption the scale is (290 - 2) / 100 = 2.88. A caption beside the content costs 22
    // pixels of height: (290 - 22 - 2) / 100 = 2.66. An overlaid, hidden or empty caption costs
    // nothing.
    const SCase cases[] = {
        {true, true, "Title", 2.88},   {false, true, "Title", 2.66}, {false, false, "Title", 2.88},
        {false, true, wxString(), 2.88},
    };
    for (const SCase& c : cases) {
        view.setCaptionOverlaid(c.overlaid);
        view.setCaptionVisible(c.visible);
        view.setCaption(c.caption);
        // The scale is read after an explicit update, so it belongs to the three settings just
        // made.
        view.updateTransform();
        EXPECT_NEAR(scaleOf(view), c.scale, 1e-12) << c.overlaid << c.visible << c.caption;
    }
}

TEST_F(ViewGeometryTest, TheCaptionIsOverlaidByDefault) { EXPECT_TRUE(view.isCaptionOverlaid()); }

TEST_F(ViewGeometryTest, ZoomStaysBetweenHalfAndThree) {
    struct SCase {
        double start;
        int step;  // 0 set, 1 in, -1 out
        double expected;
    };
    // A step doubles or halves the zoom, and the result is held to the range: 2 in would be 4 and
    // becomes 3, 0.75 out would be 0.375 and becomes 0.5. The first two cases show that setZoom()
    // itself keeps to the limits.
    const SCase cases[] = {{5, 0, 3.0}, {0.1, 0, 0.5}, {2, 1, 3.0}, {0.75, -1, 0.5}, {1, 1, 2.0}, {1, -1, 0.5}};
    for (const SCase& c : cases) {
        view.setZoom(c.start);
        if (c.step > 0) view.zoomIn();
        if (c.step < 0) view.zoomOut();
        EXPECT_DOUBLE_EQ(view.getZoom(), c.expected) << c.start << " " << c.step;
    }
    // Zoomed in twice, the middle half of the box fills the same area.
    view.setZoom(2);
    // Twice the fitted 3.88. The centre of the box stays at the centre of the view.
    EXPECT_NEAR(scaleOf(view), 7.76, 1e-12);
    EXPECT_TRUE(near(view.documentToDevice({50, 25}), {200, 150}));
}

TEST_F(ViewGeometryTest, ResetZoomFitsAndCentresTheContentBoxAgain) {
    view.setZoom(3);
    view.setViewRect(CRect2D(70, 30, 20, 10));
    // Makes sure that the zoom and the view rectangle really moved the picture, as the checks
    // after the reset would prove nothing otherwise.
    EXPECT_FALSE(near(view.documentToDevice({0, 0}), {6, 53}, 0.5));
    view.resetZoom();
    EXPECT_DOUBLE_EQ(view.getZoom(), 1.0);
    // An empty rectangle stands for no view rectangle, in which case the content box is fitted.
    EXPECT_TRUE(near(view.getViewRect(), CRect2D()));
    EXPECT_TRUE(near(view.documentToDevice({0, 0}), {6, 53}));
    EXPECT_TRUE(near(view.documentToDevice({100, 50}), {394, 247}));
}

TEST_F(ViewGeometryTest, AnotherContainerKeepsTheZoomAndIsFitted) {
    view.setZoom(2);
    view.setViewRect(CRect2D(10, 10, 20, 20));
    const auto other = vltest::documentWithBox(CRect2D(0, 0, 200, 100));
    view.setContainer(other.get());
    EXPECT_DOUBLE_EQ(view.getZoom(), 2.0);
    // The old view rectangle was in the coordinates of the old document, so it is dropped, whereas
    // the zoom stays.
    EXPECT_TRUE(near(view.getViewRect(), CRect2D()));
    EXPECT_TRUE(near(view.getDocumentRect(), CRect2D()));
    EXPECT_EQ(view.getContainer().get(), other.get());
    // The middle half of the new box, (50, 25) to (150, 75), fills the view area.
    EXPECT_TRUE(near(view.documentToDevice({100, 50}), {200, 150}));
    // The box of 200 by 100 fits at 388 / 200 = 1.94, and zoom 2 makes that 3.88. From the centre
    // at (200, 150), 50 units left and 25 up lead to 200 - 194 = 6 and 150 - 97 = 53.
    EXPECT_TRUE(near(view.documentToDevice({50, 25}), {6, 53}));
}

TEST_F(ViewGeometryTest, AnEmptyFitRectangleKeepsTheLastTransform) {
    const graphics::CMatrix before = view.getTransform();
    // With a width of zero there is no scale that could fit the box.
    document->setContentBox(CRect2D(10, 10, 0, 30));
    view.updateTransform();
    // Compared exactly, without a tolerance: the matrix must be left alone and not computed anew.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view.getTransform().m[i], before.m[i]);
    EXPECT_NO_THROW(vltest::paintedView(view));
}

TEST_F(ViewGeometryTest, EnsureVisibleMovesTheViewRectangleOnlyAsFarAsNeeded) {
    const CRect2D visible = view.getVisibleRect();
    const int before = place.view->refreshes;
    // The rectangle lies wholly inside the visible part, so the view rectangle stays unset and no
    // refresh is asked for.
    view.ensureVisible(CRect2D(visible.left + 1, visible.top + 1, 10, 10));
    EXPECT_TRUE(near(view.getViewRect(), CRect2D()));
    EXPECT_EQ(place.view->refreshes, before);

    // From 20 before the right edge and 30 wide, it sticks out by 10. The view moves right by just
    // that, and the view rectangle takes its size of 100 by 50 from the content box.
    view.ensureVisible(CRect2D(visible.right() - 20, visible.top + 1, 30, 10));
    EXPECT_TRUE(near(view.getViewRect(), CRect2D(10, 0, 100, 50), 1e-9));
    EXPECT_TRUE(near(view.getVisibleRect(), CRect2D(visible.left + 10, visible.top, visible.width, visible.height),
                     1e-5));

    // Returns to the first position, so that the visible rectangle read at the start holds again
    // for the next step.
    view.resetZoom();
    // Now it sticks out by 5 on the left and 4 at the top, and both directions move in one call.
    // The view rectangle may start at negative coordinates.
    view.ensureVisible(CRect2D(visible.left - 5, visible.top - 4, 10, 10));
    EXPECT_TRUE(near(view.getViewRect(), CRect2D(-5, -4, 100, 50), 1e-9));
}

TEST_F(ViewGeometryTest, AScrollToWhereTheViewAlreadyIsChangesNothing) {
    view.setScrollBarMode(3);
    (void)vltest::paintedView(view);
    // The event carries the bar's new position, 7, counted from the scroll origin.
    wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, graphics::components::kViewHorizontalBar, 7, wxHORIZONTAL);
    const CRect2D visible = view.getVisibleRect();
    const CVector2D origin = view.getScrollOrigin();
    view.GetEventHandler()->ProcessEvent(scroll);
    // The left edge of the visible part is to land on origin.x + 7, so the view rectangle moves by
    // the distance from where that edge was before.
    EXPECT_TRUE(near(view.getViewRect(), CRect2D(7 + origin.x - visible.left, 0, 100, 50), 1e-9));
    const int refreshes = place.view->refreshes;
    const CRect2D moved = view.getViewRect();
    // The same event again asks for the position already reached, so neither the refresh count nor
    // the view rectangle may change.
    view.GetEventHandler()->ProcessEvent(scroll);
    EXPECT_EQ(place.view->refreshes, refreshes);
    EXPECT_TRUE(near(view.getViewRect(), moved));

    // A line step is handled by the position in the event too: 3, not one line further on from the
    // current place.
    wxScrollEvent down(wxEVT_SCROLL_LINEDOWN, graphics::components::kViewVerticalBar, 3, wxVERTICAL);
    view.GetEventHandler()->ProcessEvent(down);
    // The values read before the first scroll still serve, because scrolling sideways did not move
    // the view vertically.
    EXPECT_NEAR(view.getViewRect().top, 3 + origin.y - visible.top, 1e-6);
    EXPECT_GT(place.view->refreshes, refreshes);
}

TEST_F(ViewGeometryTest, BothScrollBarsLeaveTheCornerFreeAndItIsPaintedInButtonFace) {
    view.setScrollBarMode(3);
    // The bars are child windows and are found by their ids.
    auto* horizontal = dynamic_cast<wxScrollBar*>(view.FindWindow(graphics::components::kViewHorizontalBar));
    auto* vertical = dynamic_cast<wxScrollBar*>(view.FindWindow(graphics::components::kViewVerticalBar));
    ASSERT_NE(horizontal, nullptr);
    ASSERT_NE(vertical, nullptr);
    EXPECT_FALSE(horizontal->IsVertical());
    EXPECT_TRUE(vertical->IsVertical());
    EXPECT_TRUE(horizontal->IsShown());
    EXPECT_TRUE(vertical->IsShown());
    const wxRect h = horizontal->GetRect(), v = vertical->GetRect();
    EXPECT_FALSE(h.Intersects(v));
    // The bars lie inside the one pixel frame, so the pixels open to them run from 1 to 398 and
    // from 1 to 298.
    EXPECT_EQ(h.GetLeft(), 1);
    EXPECT_EQ(h.GetBottom(), 298);
    EXPECT_EQ(v.GetTop(), 1);
    EXPECT_EQ(v.GetRight(), 398);
    // GetRight() and GetBottom() give the last pixel that belongs to a wxRect, hence the + 1: each
    // bar ends just where the strip of the other begins, which leaves a corner of v.width by
    // h.height.
    EXPECT_EQ(h.GetRight() + 1, v.GetLeft());
    EXPECT_EQ(v.GetBottom() + 1, h.GetTop());
    // The view area gives way to the bars.
    EXPECT_TRUE(near(view.getViewArea(false), CRect2D(1, 1, 398 - v.width, 298 - h.height)));

    const wxImage image = vltest::paintedView(view);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // The first pixel, the middle and the last pixel of the corner. Nothing else covers it, so the
    // view has to paint it.
    EXPECT_TRUE(vltest::pixelIs(image, v.GetLeft(), h.GetTop(), face));
    EXPECT_TRUE(vltest::pixelIs(image, v.GetLeft() + v.width / 2, h.GetTop() + h.height / 2, face));
    EXPECT_TRUE(vltest::pixelIs(image, 398, 298, face));

    view.setScrollBarMode(1);
    EXPECT_TRUE(horizontal->IsShown());
    EXPECT_FALSE(vertical->IsShown());
    // With the vertical bar hidden there is no corner to leave free, and the horizontal bar
    // reaches the frame.
    EXPECT_EQ(horizontal->GetRect().GetRight(), 398);
}

TEST_F(ViewGeometryTest, ScrollBarsFollowTheVisiblePartOfTheDocument) {
    view.setScrollBarMode(3);
    auto* horizontal = view.getHorizontalScrollBar();
    auto* vertical = view.getVerticalScrollBar();
    (void)vltest::paintedView(view);
    // All of the document shows: nothing to scroll.
    EXPECT_FALSE(horizontal->IsEnabled());
    // Twice the fitted size is more than the view can show in either direction, so both bars have
    // something to scroll.
    view.setZoom(2);
    (void)vltest::paintedView(view);
    const CRect2D visible = view.getVisibleRect();
    EXPECT_TRUE(horizontal->IsEnabled());
    // The bars count in document units: the ranges are the 100 and 50 of the content box, and the
    // thumb is the visible width cut to a whole number.
    EXPECT_EQ(horizontal->GetRange(), 100);
    EXPECT_EQ(horizontal->GetThumbSize(), int(visible.width));
    EXPECT_EQ(horizontal->GetThumbPosition(), int(visible.left - view.getScrollOrigin().x));
    EXPECT_NEAR(view.getScrollOrigin().x, 0, 1e-9);
    EXPECT_TRUE(vertical->IsEnabled());
    EXPECT_EQ(vertical->GetRange(), 50);
}

TEST_F(ViewGeometryTest, TheTopmostElementOrControlWinsFrontLayersFirst) {
    using graphics::components::CGraphicControls;
    using graphics::components::CGraphicHotspot;
    const auto inDocument = vltest::addRectangle(*document, CRect2D(10, 10, 40, 20));
    // Overlaps the first rectangle from x = 30 to 50. It was added later and therefore lies on
    // top.
    const auto onTop = vltest::addRectangle(*document, CRect2D(30, 10, 40, 20));
    const auto back = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    const auto behind = vltest::addRectangle(*back, CRect2D(0, 0, 100, 50));
    const auto front = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    const auto inFront = vltest::addRectangle(*front, CRect2D(60, 30, 20, 10));
    const auto controls = peru::makeObject<CGraphicControls>();
    const auto hotspot = peru::makeObject<CGraphicHotspot>(CRect2D(5, 35, 20, 10));
    controls->addControl(hotspot.get());
    // Matches no bit of the mask: never found.
    const auto unpickable = vltest::addRectangle(*document, CRect2D(0, 0, 100, 50));
    // 17 is 10001 in binary and 2 is 00010, so they share no bit. This element covers the whole
    // box and lies above the other two, so it would win over both if the mask were ignored.
    unpickable->setFlags(2);
    // The numbers order the layers around the document: -1 lies behind it and 1 in front.
    view.addGraphicLayer(-1, back.get(), nullptr, false);
    view.addGraphicLayer(1, front.get(), nullptr, false);
    view.addControlsLayer(0, controls.get());
    ASSERT_EQ(view.getLayers().size(), 3u);
    // The controls come last in the list though their number is 0, between -1 and 1. Their layer
    // has them in m_drawn and leaves m_hit empty, yet the hotspot can be hit below.
    EXPECT_EQ(view.getLayers()[2].m_hit.get(), nullptr);
    EXPECT_EQ(view.getLayers()[2].m_drawn.get(), controls.get());

    struct SCase {
        CVector2D at;
        graphics::CGraphicBase* found;
    };
    // The points lie half a unit off whole coordinates. Cutting the pixel to an int shifts it by
    // less than one pixel, 1 / 3.88 = 0.26 units, so no point slips over an edge.
    const SCase cases[] = {
        {{15.5, 15.5}, inDocument.get()}, {{40.5, 15.5}, onTop.get()}, {{65.5, 35.5}, inFront.get()},
        {{10.5, 40.5}, hotspot.get()},    {{90.5, 5.5}, behind.get()}, {{40.5, 45.5}, behind.get()},
    };
    graphics::CPaintInfo info(nullptr, &view);
    // Filled once and used for all the points, as the view does not move in between.
    view.fillPaintInfo(info);
    for (const SCase& c : cases) {
        const CVector2D pixel = view.documentToDevice(c.at);
        EXPECT_EQ(view.hitTest(int(pixel.x), int(pixel.y), info, 17).get(), c.found) << c.at.x << ", " << c.at.y;
    }
    // Outside every element and the back layer.
    EXPECT_EQ(view.hitTest(2, 2, info, 17).get(), nullptr);
    // Takes away the added layers but not the document. At the point tested next, the document has
    // nothing but the element that the mask excludes.
    view.clearLayers();
    EXPECT_TRUE(view.getLayers().empty());
    const CVector2D pixel = view.documentToDevice({65.5, 35.5});
    EXPECT_EQ(view.hitTest(int(pixel.x), int(pixel.y), info, 17).get(), nullptr);
}

// --- commands ---

TEST_F(ViewGeometryTest, ZoomCommandTextsCarryTheirAccelerators) {
    struct SCase {
        int id;
        wxString accelerator, text;
    };
    // The accelerator follows the text after a tab, which is how wxWidgets expects it in a menu
    // label. Without an accelerator there is no tab, and an id the view does not know has an empty
    // text.
    const SCase cases[] = {
        {6099, "Ctrl+U", "Zoom In\tCtrl+U"}, {6100, "", "Zoom Out"},     {6101, "F8", "Zoom all Objects\tF8"},
        {4711, "F8", "\tF8"},                {4711, "", ""},             {6100, "Ctrl+J", "Zoom Out\tCtrl+J"},
    };
    for (const SCase& c : cases) EXPECT_EQ(view.getMenuText(c.id, c.accelerator), c.text) << c.id;
}

// An invalid bitmap gives an invalid image, which sameImage() then reports as different, instead
// of being converted.
wxImage imageOf(const wxBitmap& bitmap) { return bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage(); }

// Equal sizes are checked before the bytes are compared, so that both buffers hold width * height
// * 3 bytes. Two invalid images do not count as the same, and alpha is not looked at.
bool sameImage(const wxImage& a, const wxImage& b) {
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

TEST_F(ViewGeometryTest, TheViewMenuHasZoomAllThenZoomInAndOutWithPictures) {
    // The pictures come from the skin manager, so the skin must be in place before the menu is
    // built.
    vltest::useShippedSkin();
    wxMenu menu;
    view.buildViewMenu(&menu);
    ASSERT_EQ(menu.GetMenuItemCount(), 3u);
    const wxMenuItemList& items = menu.GetMenuItems();
    const int ids[] = {6101, 6099, 6100};
    const wxString labels[] = {"Zoom all Objects\tF8", "Zoom In\tCtrl+U", "Zoom Out\tCtrl+J"};
    // A null entry means that the item must have no picture.
    const char* pictures[] = {nullptr, "16x16_Zoom_Plus.png", "16x16_Zoom_Minus.png"};
    int i = 0;
    for (const wxMenuItem* item : items) {
        EXPECT_EQ(item->GetId(), ids[i]);
        EXPECT_EQ(item->GetItemLabel(), labels[i]);
        if (!pictures[i]) {
            EXPECT_FALSE(item->GetBitmap().IsOk());
        } else {
            const wxBitmap* skin = graphics::CSkinManager::getInstance()->getBitmap(pictures[i], true);
            ASSERT_NE(skin, nullptr) << pictures[i];
            EXPECT_TRUE(sameImage(imageOf(item->GetBitmap()), imageOf(*skin))) << pictures[i];
        }
        ++i;
    }
}

TEST_F(ViewGeometryTest, TheToolBarGetsZoomAllZoomInAndZoomOut) {
    vltest::useShippedSkin();
    // The frame is the parent and deletes the tool bar with itself.
    auto* toolBar = new wxToolBar(place.frame, wxID_ANY, wxPoint(0, 320), wxSize(300, 30));
    view.buildToolBar(&view, toolBar);
    ASSERT_EQ(toolBar->GetToolsCount(), 3u);
    const int ids[] = {6101, 6099, 6100};
    // The same commands in the same order as in the menu, but the labels carry no accelerator.
    const wxString labels[] = {"Zoom all Objects", "Zoom In", "Zoom Out"};
    for (int i = 0; i < 3; ++i) {
        const wxToolBarToolBase* tool = toolBar->GetToolByPos(i);
        EXPECT_EQ(tool->GetId(), ids[i]);
        EXPECT_EQ(tool->GetLabel(), labels[i]);
        EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
    }
    // Zoom all has a picture here, though its menu item has none.
    const wxBitmap* all = graphics::CSkinManager::getInstance()->getBitmap("16x16_Zoom_All.png", true);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(sameImage(imageOf(toolBar->GetToolByPos(0)->GetNormalBitmap()), imageOf(*all)));
}

TEST_F(ViewGeometryTest, TheAcceleratorsAreF8CtrlUAndCtrlJ) {
    // An entry from elsewhere comes first, to show that the view appends its three and keeps what
    // is there. That is why the loop compares from index 1.
    std::vector<wxAcceleratorEntry> entries{wxAcceleratorEntry(wxACCEL_ALT, 'X', 1)};
    view.addAccelerators(entries);
    ASSERT_EQ(entries.size(), 4u);
    struct SCase {
        int flags, key, command;
    };
    const SCase cases[] = {{wxACCEL_NORMAL, WXK_F8, 6101}, {wxACCEL_CTRL, 'U', 6099}, {wxACCEL_CTRL, 'J', 6100}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i + 1].GetFlags(), cases[i].flags);
        EXPECT_EQ(entries[i + 1].GetKeyCode(), cases[i].key);
        EXPECT_EQ(entries[i + 1].GetCommand(), cases[i].command);
    }
}

// ProcessEvent() runs the handler before it returns, so the caller can check the view at once.
void sendMenu(wxWindow& window, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&window);
    window.GetEventHandler()->ProcessEvent(event);
}

TEST_F(ViewGeometryTest, MenuCommandsZoomTheView) {
    sendMenu(view, 6099);
    EXPECT_DOUBLE_EQ(view.getZoom(), 2.0);
    // From 2 the step would lead to 4 and stops at 3. The way back halves that 3, which gives 1.5
    // and not 2.
    sendMenu(view, 6099);
    EXPECT_DOUBLE_EQ(view.getZoom(), 3.0);
    sendMenu(view, 6100);
    EXPECT_DOUBLE_EQ(view.getZoom(), 1.5);
    view.setViewRect(CRect2D(10, 10, 30, 30));
    // Zoom all resets both parts of the state, the zoom and the view rectangle.
    sendMenu(view, 6101);
    EXPECT_DOUBLE_EQ(view.getZoom(), 1.0);
    EXPECT_TRUE(near(view.getViewRect(), CRect2D()));
}

TEST_F(ViewGeometryTest, AnErrorInAZoomCommandIsShownAndTheViewGoesOn) {
    // Takes the message box in place of a user and records it, so the test does not wait for an
    // answer.
    vltest::CModalScript answers;
    place.view->failTransform = true;
    sendMenu(view, 6099);
    // An ASSERT, because the next checks read the first message.
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].caption, "Error");
    EXPECT_TRUE(answers.messages[0].text.Contains("the transform broke")) << answers.messages[0].text;
    place.view->failTransform = false;
    sendMenu(view, 6100);
    EXPECT_EQ(answers.messages.size(), 1u);
    // The failed command had already raised the zoom from 1 to 2 when the transform broke, and the
    // value was kept. The second command halves it to 1 and adds no message.
    EXPECT_DOUBLE_EQ(view.getZoom(), 1.0);
}

// --- notification ---

class CSizeListener : public wxEvtHandler {
public:
    // Records the id and the object of a notification under the same index, so the lengths also
    // tell how often it came.
    void onNotify(CNotifyEvent& event) {
        ids.push_back(event.GetId());
        objects.push_back(event.getObject());
    }
    std::vector<int> ids;
    std::vector<graphics::CGraphicBase*> objects;
};

TEST_F(ViewGeometryTest, ASizeEventNotifiesTheHubOnceWithIdZero) {
    CSizeListener any, zero, five;
    // -1 subscribes to all ids, while 0 and 5 ask for one id each.
    view.getNotifyHub()->subscribe(&CSizeListener::onNotify, &any, -1);
    view.getNotifyHub()->subscribe(&CSizeListener::onNotify, &zero, 0);
    view.getNotifyHub()->subscribe(&CSizeListener::onNotify, &five, 5);
    wxSizeEvent size(wxSize(400, 300), view.GetId());
    size.SetEventObject(&view);
    view.GetEventHandler()->ProcessEvent(size);
    // Comparing the whole vector checks the count too: a second notification would make it {0, 0}.
    EXPECT_EQ(any.ids, std::vector<int>{0});
    EXPECT_EQ(zero.ids, std::vector<int>{0});
    EXPECT_EQ(any.objects, std::vector<graphics::CGraphicBase*>{nullptr});
    EXPECT_TRUE(five.ids.empty());
    // The listeners are locals and the view outlives them, so they are taken off the hub before
    // they go.
    view.getNotifyHub()->unsubscribe(&any);
    view.getNotifyHub()->unsubscribe(&zero);
    view.getNotifyHub()->unsubscribe(&five);
}

TEST_F(ViewGeometryTest, ResizingTheWindowRefitsTheDocument) {
    CSizeListener any;
    view.getNotifyHub()->subscribe(&CSizeListener::onNotify, &any, -1);
    view.SetSize(200, 150);
    // The window system may deliver the new size later, so the events are run until both the size
    // and the notification have arrived.
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !any.ids.empty() && view.GetClientSize() == wxSize(200, 150); }));
    // View area (5, 5, 190, 140): the scale is min(188 / 100, 138 / 50).
    EXPECT_NEAR(scaleOf(view), 1.88, 1e-12);
    view.getNotifyHub()->unsubscribe(&any);
}

// --- creation ---

TEST(ViewCreationTest, TwoStepCreationMakesBarsAndTimerAndTheBlinkTimerDoesNotRun) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(40, 40), wxSize(300, 200));
    auto* view = new CView();
    // The timer is made by Create() and not by the constructor, so it is null in between.
    EXPECT_EQ(view->getBlinkTimer(), nullptr);
    ASSERT_TRUE(view->Create(frame, 77, wxPoint(0, 0), wxSize(120, 80)));
    EXPECT_EQ(view->GetId(), 77);
    ASSERT_NE(view->getBlinkTimer(), nullptr);
    EXPECT_EQ(view->getBlinkTimer()->GetId(), graphics::components::kViewBlinkTimer);
    EXPECT_FALSE(view->getBlinkTimer()->IsRunning());
    EXPECT_TRUE(view->getBlinkState());
    EXPECT_TRUE(view->HasFlag(wxWANTS_CHARS));
    EXPECT_EQ(view->GetBackgroundStyle(), wxBG_STYLE_PAINT);
    EXPECT_EQ(view->getScrollBarMode(), 0);
    // The bars exist from the start, hidden and disabled. Scroll bar mode 0 shows neither.
    EXPECT_FALSE(view->getHorizontalScrollBar()->IsShown());
    EXPECT_FALSE(view->getVerticalScrollBar()->IsShown());
    EXPECT_FALSE(view->getHorizontalScrollBar()->IsEnabled());
    EXPECT_EQ(view->getContainer().get(), nullptr);
    const graphics::CGradient colours = view->getColours();
    EXPECT_EQ(colours.start, wxColour(218, 235, 253));
    EXPECT_EQ(colours.end, wxColour(173, 206, 237));
    EXPECT_EQ(colours.mode, 0);
    EXPECT_TRUE(colours.valid);
    // Without a document the view still paints.
    EXPECT_NO_THROW(vltest::paintedView(*view));
    // Destroy() also deletes the view as a child of the frame. A top level window is deleted
    // later, from the event loop, so events are run afterwards.
    frame->Destroy();
    vltest::pumpEvents(30);
}

TEST(ViewCreationTest, TheResourceHandlerBuildsViewsOfClassCView) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(40, 40), wxSize(300, 200));
    wxXmlResource resources(wxXRC_NO_SUBCLASSING);
    // No standard handlers are added, so this one alone has to build the object. The resource
    // object takes ownership of it.
    resources.AddHandler(new graphics::components::CViewXmlHandler());
    wxStringInputStream input(
        "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">"
        "<object class=\"CView\" name=\"canvas\"><size>150,90</size><pos>3,4</pos></object></resource>");
    // On the heap, because LoadDocument() takes ownership of the document.
    auto* xml = new wxXmlDocument(input);
    ASSERT_TRUE(xml->IsOk());
    ASSERT_TRUE(resources.LoadDocument(xml, "views"));
    // Returned as a plain wxObject; the dynamic_cast proves that a real view was made.
    wxObject* made = resources.LoadObject(frame, "canvas", "CView");
    auto* view = dynamic_cast<CView*>(made);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetSize(), wxSize(150, 90));
    EXPECT_EQ(view->GetPosition(), wxPoint(3, 4));
    // The resource's name is not passed on.
    EXPECT_EQ(view->GetName(), wxPanelNameStr);
    // A timer shows that the handler also went through Create() and did not stop at the
    // constructor.
    EXPECT_NE(view->getBlinkTimer(), nullptr);
    frame->Destroy();
    vltest::pumpEvents(30);
}

}  // namespace
