// The selection's handles without a display: where they go, what they hit,
// their cursors, hints and flags, and the drags they start.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Helpers.h"
#include "graphics/editing/DragMoveController.h"
#include "graphics/editing/DragResizeController.h"
#include "graphics/editing/DragRotateController.h"
#include "graphics/editing/GraphicHandles.h"
#include "graphics/editing/tests/DragTestSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::addBox;

// Goes through the elements the document holds directly, in index order, and adds those that are
// selected, so their order in the result is the document's. With nothing selected the result still
// has its container set but holds no elements.
peru::P<CDragInfos> selectionOf(CGraphicDocument& document) {
    auto infos = peru::makeObject<CDragInfos>();
    infos->setContainer(&document);
    for (int i = 0; i < document.getCount(); ++i) {
        if (document.getElement(i)->isSelected()) infos->add(document.getElement(i).get());
    }
    return infos;
}

// Gives each handle its index as its number, so handles[i] can be compared with centres[i] and
// visible[i] of a placement. Without setHandleId all nine would keep the default number, 4, and
// act as the centre handle.
std::vector<peru::P<CGraphicHandle>> nineHandles() {
    std::vector<peru::P<CGraphicHandle>> handles;
    for (int i = 0; i < 9; ++i) {
        handles.push_back(peru::makeObject<CGraphicHandle>());
        handles.back()->setHandleId(i);
    }
    return handles;
}

TEST(HandlesTest, NineHandlesOnTheSelectionsBox) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    addBox(*document, CRect2D(0, 0, 100, 40), true);
    const SHandlePlacement placement = computeHandlePlacement(*selectionOf(*document));
    // The index is the handle's number: 0 to 3 are the corners clockwise from the top left, 4 is
    // the centre, and 5 to 8 are the middles of the left, top, right and bottom edges. The other
    // tests rely on the same numbering.
    const CVector2D points[] = {{0, 0}, {100, 0}, {100, 40}, {0, 40}, {50, 20},
                                {0, 20}, {50, 0}, {100, 20}, {50, 40}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(placement.centres[i].isNear(points[i])) << i;
        EXPECT_TRUE(placement.visible[i]) << i;
    }
    // 0.6 x 40 x sqrt(2) / 2 to the right of the centre.
    EXPECT_TRUE(placement.pivot.isNear({50, 20}));
    // The expected offset is rounded to four decimals, hence the wider tolerance here than for y.
    EXPECT_NEAR(placement.rotatePosition.x, 50 + 16.9706, 1e-4);
    // The box is not turned, so the arm to the rotate handle is level and keeps the centre's y.
    EXPECT_NEAR(placement.rotatePosition.y, 20, 1e-9);
}

TEST(HandlesTest, OffAxisSelectionsShowTheCornersAndTheCentreOnly) {
    struct SCase {
        std::vector<double> rotations;
        bool edges;
    };
    // The edge handles go only when the elements share one angle that is off the axes. Quarter
    // turns keep them, and so does a mix such as 30 and 60, while two elements both at 45 lose
    // them just as a single one at 30 does.
    const SCase cases[] = {{{30}, false}, {{90}, true}, {{180}, true}, {{0}, true}, {{30, 60}, true},
                           {{45, 45}, false}};
    for (const SCase& c : cases) {
        peru::P<CGraphicDocument> document = newGraphicDocument();
        double x = 0;
        for (double rotation : c.rotations) {
            addBox(*document, CRect2D(x, 0, 60, 20), true)->setRotation(rotation);
            x += 100;
        }
        peru::P<CDragInfos> infos = selectionOf(*document);
        const SHandlePlacement placement = computeHandlePlacement(*infos);
        // Handles 0 to 4, the corners and the centre, are expected in each case; only 5 to 8
        // depend on the angle.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(placement.visible[i], i <= 4 || c.edges) << c.rotations[0] << " #" << i;
        // Still on the upright box around the turned elements.
        EXPECT_TRUE(placement.centres[0].isNear({infos->getBoundingRect().left, infos->getBoundingRect().top}));
        // The arm points along the common angle.
        const CVector2D arm = placement.rotatePosition.subtract(placement.pivot);
        // The remainder brings the difference into the range from -pi to pi, so angles a full turn
        // apart count as equal. For the element at 180 degrees atan2 may give -pi where the
        // selection's angle gives pi; the difference of -2 pi becomes 0.
        EXPECT_NEAR(std::remainder(std::atan2(arm.y, arm.x) - degreesToRadians(infos->getAngle()), 2 * M_PI), 0,
                    1e-9);
    }
}

TEST(HandlesTest, PlacingPutsTheHandlesAndLetsARunningDragAdjustThem) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    addBox(*document, CRect2D(0, 0, 100, 40), true)->setRotation(30);
    peru::P<CDragInfos> infos = selectionOf(*document);
    const std::vector<peru::P<CGraphicHandle>> handles = nineHandles();
    auto rotate = peru::makeObject<CGraphicHandleRotate>();
    // The null last argument means that no drag is running, so the handles get exactly what
    // computeHandlePlacement gives.
    placeHandles(*infos, handles, rotate.get(), nullptr);
    const SHandlePlacement placement = computeHandlePlacement(*infos);
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(handles[size_t(i)]->getCenter().isNear(placement.centres[i])) << i;
        EXPECT_EQ(handles[size_t(i)]->isVisible(), i <= 4) << i;
    }
    EXPECT_TRUE(rotate->getCenter().isNear(placement.rotatePosition));
    EXPECT_TRUE(rotate->hasPivot());
    EXPECT_TRUE(rotate->getPivot().isNear(placement.pivot));
    EXPECT_TRUE(rotate->isVisible());

    // A rotate drag hides the others.
    peru::P<CDragController> controller;
    const CVector2D at = rotate->getCenter();
    // The drag starts at the rotate handle's own centre, cut to whole pixels. Under the identity
    // matrix a pixel is one unit.
    rotate->createDragController(controller, infos, int(at.x), int(at.y), makeIdentityMatrix());
    for (const auto& handle : handles) controller->addControl(handle.get());
    controller->addControl(rotate.get());
    controller->start();
    // Placing again with the running controller lets it overrule the placement: at 30 degrees
    // handles 0 to 4 would otherwise be shown, yet now even they are hidden and only the rotate
    // handle stays.
    placeHandles(*infos, handles, rotate.get(), controller.get());
    for (const auto& handle : handles) EXPECT_FALSE(handle->isVisible());
    EXPECT_TRUE(rotate->isVisible());
}

TEST(HandlesTest, AHandleIsHitOverItsEightPixelSquare) {
    auto handle = peru::makeObject<CGraphicHandle>();
    auto rotate = peru::makeObject<CGraphicHandleRotate>();
    // At (12.5, 12.5) units, twice as large on the screen: (25, 25), the square from 21 to 28.
    handle->setCenter({12.5, 12.5});
    rotate->setCenter({12.5, 12.5});
    CPaintInfo info(nullptr, nullptr);
    info.m_matrix = vltest::scaled(2);
    // The square runs from four pixels before the centre to three after it, both ends included,
    // which makes eight. It is measured on the screen, so the scale of 2 moves the centre but does
    // not enlarge the square. The misses lie one pixel outside each of the four sides.
    const std::pair<wxPoint, bool> cases[] = {{{21, 21}, true},  {{21, 28}, true},  {{28, 21}, true},
                                              {{25, 25}, true},  {{29, 25}, false}, {{25, 29}, false},
                                              {{20, 25}, false}, {{25, 20}, false}};
    for (const auto& [point, hit] : cases) {
        EXPECT_EQ(handle->hitTest(point.x, point.y, info), hit) << point.x << "," << point.y;
        EXPECT_EQ(rotate->hitTest(point.x, point.y, info), hit) << point.x << "," << point.y;
    }
}

TEST(HandlesTest, CursorsHintsKindsAndFlags) {
    // Opposite handles share a cursor because they stretch along the same line: 0 and 2, 1 and 3,
    // 5 and 7, 6 and 8. The centre's cursor, 6, is also the rotate handle's.
    const int cursors[] = {20, 18, 20, 18, 6, 21, 19, 21, 19};
    const char* const hints[] = {"Resize proportional from top left",
                                 "Resize proportional from top right",
                                 "Resize proportional from bottom right",
                                 "Resize proportionally from bottom left",
                                 "",
                                 "Resize from left",
                                 "Resize from top",
                                 "Resize from right",
                                 "Resize from bottom"};
    const std::vector<peru::P<CGraphicHandle>> handles = nineHandles();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(handles[size_t(i)]->getCursorId(), cursors[i]) << i;
        // getHandleId gives back the cursor's id, not the number passed to setHandleId. The number
        // is read with getHandleNumber.
        EXPECT_EQ(handles[size_t(i)]->getHandleId(), cursors[i]) << i;
        EXPECT_EQ(handles[size_t(i)]->getHintText(), hints[i]) << i;
        EXPECT_EQ(handles[size_t(i)]->getControlKind(), 1);
        EXPECT_EQ(handles[size_t(i)]->getFlags(), 9);
    }
    // Numbers outside 0 to 8 are accepted but lead to no cursor and no hint; 9 and -1 are the
    // nearest ones on either side.
    for (int outside : {9, -1, 100}) {
        handles[0]->setHandleId(outside);
        EXPECT_EQ(handles[0]->getCursorId(), -1);
        EXPECT_EQ(handles[0]->getHintText(), "");
    }
    EXPECT_EQ(peru::makeObject<CGraphicHandle>()->getHandleNumber(), 4);
    auto rotate = peru::makeObject<CGraphicHandleRotate>();
    EXPECT_EQ(rotate->getCursorId(), 6);
    EXPECT_EQ(rotate->getHintText(), "Rotate");
    EXPECT_EQ(rotate->getControlKind(), 0);
    EXPECT_EQ(rotate->getFlags(), 9);
    EXPECT_FALSE(rotate->hasPivot());
}

TEST(HandlesTest, APressStartsTheHandlesDrag) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    addBox(*document, CRect2D(0, 0, 100, 40), true);
    peru::P<CDragInfos> infos = selectionOf(*document);
    const std::vector<peru::P<CGraphicHandle>> handles = nineHandles();
    for (int i = 0; i < 9; ++i) {
        peru::P<CDragController> controller;
        handles[size_t(i)]->createDragController(controller, infos, 0, 0, makeIdentityMatrix());
        ASSERT_TRUE(controller) << i;
        // The controller must point at the very handle and selection it was made from, so the
        // pointers are compared and not the contents.
        EXPECT_EQ(controller->getSourceControl().get(), handles[size_t(i)].get());
        EXPECT_EQ(controller->getDragInfos().get(), infos.get());
        // Only the centre handle moves the selection. The other eight resize it and pass their
        // number on, which tells the drag which corner or edge is held.
        if (i == 4) {
            EXPECT_NE(dynamic_cast<CDragMoveController*>(controller.get()), nullptr);
        } else {
            auto* resize = dynamic_cast<CDragResizeController*>(controller.get());
            ASSERT_NE(resize, nullptr) << i;
            EXPECT_EQ(resize->getHandleNumber(), i);
        }
    }
    auto rotate = peru::makeObject<CGraphicHandleRotate>();
    peru::P<CDragController> controller;
    // This handle was never placed and so has no pivot, yet the press still makes a rotate
    // controller.
    rotate->createDragController(controller, infos, 80, 20, makeIdentityMatrix());
    EXPECT_NE(dynamic_cast<CDragRotateController*>(controller.get()), nullptr);
    EXPECT_EQ(controller->getSourceControl().get(), rotate.get());
}

TEST(HandlesTest, AHiddenEdgeHandleStillStartsAOneAxisResize) {
    vltest::CHeldKeys keys;
    peru::P<CGraphicDocument> document = newGraphicDocument();
    peru::P<CGraphicElement> element = addBox(*document, CRect2D(0, 0, 100, 40), true);
    element->setRotation(30);
    peru::P<CDragInfos> infos = selectionOf(*document);
    auto controls = peru::makeObject<CGraphicControls>();
    const std::vector<peru::P<CGraphicHandle>> handles = nineHandles();
    for (const auto& handle : handles) controls->addControl(handle.get());
    placeHandles(*infos, handles, nullptr, nullptr);
    // At 30 degrees the edge handles are hidden; this makes sure that the rest of the test really
    // works on a hidden one.
    ASSERT_FALSE(handles[7]->isVisible());

    CPaintInfo info(nullptr, nullptr);
    info.m_matrix = makeIdentityMatrix();
    const CVector2D spot = handles[7]->getCenter();
    // placeHandles gives hidden handles a centre too, so the search can still find the right
    // edge's handle at its spot.
    peru::P<CGraphicControl> found = controls->findControlAt(int(spot.x), int(spot.y), info, 17);
    ASSERT_EQ(found.get(), handles[7].get());
    peru::P<CDragController> controller;
    found->createDragController(controller, infos, int(spot.x), int(spot.y), makeIdentityMatrix());
    controller->start();
    auto* resize = dynamic_cast<CDragResizeController*>(controller.get());
    ASSERT_NE(resize, nullptr);
    EXPECT_EQ(resize->getHandleNumber(), 7);
    // Size and box are read before dragTo, which changes the element itself while the drag is
    // still running.
    const CVector2D size = element->getSize();
    const double width = element->getBoundingRect().width;
    // Under the identity matrix 30 pixels are 30 units, so the box is expected to widen by more
    // than 20.
    controller->dragTo(int(spot.x) + 30, int(spot.y), makeIdentityMatrix());
    // Stretched along x only, which turns the element's own proportions.
    EXPECT_GT(element->getBoundingRect().width, width + 20);
    EXPECT_NE(element->getSize().x / element->getSize().y, size.x / size.y);
    controller->finish();
    // The operation is fetched after finish and comes back through the reference; it is set
    // because the drag changed the element.
    peru::P<COperation> operation;
    controller->getOperation(operation);
    EXPECT_TRUE(operation);
}

}  // namespace
