// Turning the selection about its centre: free and snapped angles by the
// keys held, several elements turning as one, the recorded turn and its
// undo, the handle on its arm and the hints. No display is needed.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Helpers.h"
#include "graphics/editing/DragRotateController.h"
#include "graphics/editing/tests/DragTestSupport.h"
#include "graphics/view/ElementOperations.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::addBox;
using Key = EDragKey;

// A hundred pixels to the unit, so that pointer pixels are fine enough for angles.
const CMatrix kMatrix = vltest::scaled(100);

// Drives the controller in pixels at a hundred to the unit, while the expected pivots and centres
// are in document units. The element's box is 100 x 40 about (50, 20).
class DragRotateTest : public ::testing::Test {
protected:
    void SetUp() override { element = addBox(*document, CRect2D(0, 0, 100, 40), true); }
    // Pressed at the given document point.
    peru::P<CDragRotateController> pressAt(const CVector2D& point) {
        auto infos = peru::makeObject<CDragInfos>();
        infos->setContainer(document.get());
        for (int i = 0; i < document->getCount(); ++i) {
            if (document->getElement(i)->isSelected()) infos->add(document->getElement(i).get());
        }
        // A hotspot without extent, so its centre is the press point itself. It is kept in the
        // fixture so that a test can later hand the same one to addControl() and see where it is
        // placed. A new press replaces it.
        handle = peru::makeObject<CGraphicHotspot>(CRect2D(point.x, point.y, 0, 0));
        auto controller = peru::makeObject<CDragRotateController>(handle.get(), infos.get(), pixel(point.x),
                                                                   pixel(point.y), kMatrix);
        controller->start();
        return controller;
    }
    // Pressed to the right of the centre.
    peru::P<CDragRotateController> press() { return pressAt(centre().add({20, 0})); }
    // The centre of the fixture's element alone. With several elements selected the turn goes
    // about their common centre, so those tests ask the controller for its pivot.
    CVector2D centre() const { return element->getBoundingRect().getCenter(); }
    // Has to use the same factor as kMatrix. Rounding to the nearest pixel instead of cutting
    // keeps the error in the angle small and even on both sides.
    static int pixel(double units) { return int(std::lround(units * 100)); }
    // The pointer at that angle, 30 units from the pivot.
    static void turnTo(CDragRotateController& controller, const CVector2D& pivot, double degrees) {
        // Angles grow from the x axis towards growing y, so 90 degrees lies at pivot.y + 30. At
        // this distance, 3000 pixels, one pixel is about 0.02 degrees, which is why the tests can
        // ask for 0.01 after rounding.
        const double a = degreesToRadians(degrees);
        controller.dragTo(pixel(pivot.x + 30 * std::cos(a)), pixel(pivot.y + 30 * std::sin(a)), kMatrix);
    }

    vltest::CHeldKeys keys;
    peru::P<CGraphicDocument> document = newGraphicDocument();
    peru::P<CGraphicElement> element;
    peru::P<CGraphicHotspot> handle;
};

// Each case presses, takes one step and cancels. The press is always at angle 0 of an element that
// is not turned, so the pointer's angle is also the turn.
TEST_F(DragRotateTest, AnglesByTheKeysHeld) {
    struct SCase {
        std::initializer_list<Key> keys;
        double pointer;
        // -1 when it stays free.
        double snapped;
    };
    // Alt snaps to steps of 15 degrees, Control to 45 and Shift to 90, but only near a step: with
    // Alt, 200 goes to 195, while 37 is 7 away from 30 and 8 from 45 and stays free. Alt with
    // Shift still takes 43 to 45, which steps of 90 would leave free.
    const SCase cases[] = {
        {{Key::Alt}, 43, 45},   {{Key::Alt}, 37, -1},   {{Key::Alt}, 32, 30},   {{Key::Alt}, 7.5, -1}, {{Key::Alt}, 10.5, 15},
        {{Key::Alt}, 4, 0},     {{Key::Alt}, 200, 195}, {{Key::Control}, 43, 45}, {{Key::Control}, 30, -1},
        {{Key::Control}, 49, 45}, {{Key::Control}, 88, 90}, {{Key::Shift}, 88, 90},   {{Key::Shift}, 80, -1},
        {{Key::Shift}, 183, 180}, {{Key::Alt, Key::Shift}, 43, 45}, {{Key::Control, Key::Shift}, 80, -1},
        {{}, 43, -1},           {{}, 271, -1},
    };
    for (const SCase& c : cases) {
        keys.hold(c.keys);
        peru::P<CDragRotateController> controller = press();
        turnTo(*controller, centre(), c.pointer);
        EXPECT_DOUBLE_EQ(controller->getSnappedAngle(), c.snapped) << c.pointer;
        // Zero is a real snapped angle, as in the case of 4 degrees with Alt, so the test is for
        // >= 0 and -1 marks a free one.
        const double expected = c.snapped >= 0 ? c.snapped : c.pointer;
        EXPECT_NEAR(controller->getCurrentAngle(), expected, 0.01) << c.pointer;
        // The element's rotation comes out in whole degrees while the controller keeps the
        // fraction, so a free 7.5 cannot match exactly and the tolerance is wider here.
        EXPECT_NEAR(element->getRotation(), expected, 1.0) << c.pointer;
        // The step depends on the keys alone: it is above zero whenever one is held, even if the
        // pointer is too far from a tick to snap.
        EXPECT_EQ(controller->getSnapStep() > 0, c.keys.size() > 0) << c.pointer;
        controller->cancel();
        EXPECT_EQ(element->getRotation(), 0);
    }
}

// The scale's ticks are sums of steps in radians, a hair off their degree;
// below zero they wrap around.
TEST(DragRotateScale, TicksAreLabelledByTheirRoundedDegree) {
    // Labels run from 0 to 359: -30 becomes 330, while 360 and -360 both become 0.
    const struct {
        double degrees;
        int label;
    } cases[] = {{-30, 330}, {-15, 345}, {-45, 315}, {-90, 270}, {0, 0}, {15, 15},
                 {30, 30},   {345, 345}, {360, 0},   {375, 15},  {-360, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // The hair matters most around a full turn. Just below 0 or 360 degrees the label must
        // still be 0, not 359 or 360, so rounding has to come before or be followed by the wrap.
        for (double hair : {-1e-9, 0.0, 1e-9})
            EXPECT_EQ(CDragRotateController::scaleLabel(degreesToRadians(c.degrees) + hair), c.label);
    }
    // As the scale adds them up: two steps below a tick at 15 degrees.
    const double step = degreesToRadians(15.0);
    // Subtracted one step at a time, not computed as -2 * step, so that the rounding error of a
    // running sum is part of the test. 15 less three steps of 15 is -30, hence 330.
    double tick = step;
    tick -= step;
    tick -= step;
    tick -= step;
    EXPECT_EQ(CDragRotateController::scaleLabel(tick), 330);
}

// The pointer at 358 snaps up to 360. The snapped angle keeps 360 for the turn, 330 degrees from
// the start at 30, while the current angle is stored as 0.
TEST_F(DragRotateTest, ASnapUpTo360TurnsByTheRestButStoresZero) {
    element->setRotation(30);
    keys.hold({Key::Shift});
    peru::P<CDragRotateController> controller = press();
    EXPECT_EQ(controller->getStartAngle(), 30);
    // Taken before the first step and kept, so that the pointer's position does not depend on a
    // box that changes as the element turns.
    const CVector2D pivot = centre();
    turnTo(*controller, pivot, 358);
    EXPECT_DOUBLE_EQ(controller->getCurrentAngle(), 0);
    EXPECT_DOUBLE_EQ(controller->getSnappedAngle(), 360);
    // Turned by 330 from 30: a full turn.
    EXPECT_EQ(std::fmod(element->getRotation(), 360), 0);
    controller->finish();
    peru::P<COperation> operation;
    controller->getOperation(operation);
    auto* stack = dynamic_cast<COperationStackElement*>(operation.get());
    ASSERT_NE(stack, nullptr);
    auto* rotate = dynamic_cast<COperationRotate*>(stack->getOperation(0).get());
    ASSERT_NE(rotate, nullptr);
    // The recorded angle is the current one less the start, 0 - 30. Turning by -30 ends in the
    // same position as turning by 330.
    EXPECT_DOUBLE_EQ(rotate->getAngle(), -30);
}

TEST_F(DragRotateTest, ElementsTurnTogetherAboutTheCommonCentre) {
    element->setSize({20, 10});
    element->setCenter({10, 50});
    element->setRotation(10);
    peru::P<CGraphicElement> second = addBox(*document, CRect2D(80, 45, 20, 10), true);
    second->setRotation(50);
    peru::P<CDragRotateController> controller = press();
    // A selection of several has no single rotation, so the start angle is 0 whatever the
    // elements' own angles of 10 and 50 are. The turn is then the pointer's angle itself, although
    // the press lies to the left of the common centre.
    EXPECT_EQ(controller->getStartAngle(), 0);
    const CVector2D pivot = controller->getPivot();
    const CVector2D starts[] = {element->getCenter(), second->getCenter()};
    turnTo(*controller, pivot, 20);
    EXPECT_EQ(element->getRotation(), 30);
    EXPECT_EQ(second->getRotation(), 70);
    const peru::P<CGraphicElement> elements[] = {element, second};
    // Turning as one means that each centre stays at its distance from the pivot and moves round
    // it by the same 20 degrees that were added to the rotation.
    for (int i = 0; i < 2; ++i) {
        const CVector2D from = starts[i].subtract(pivot), to = elements[i]->getCenter().subtract(pivot);
        EXPECT_NEAR(to.length(), from.length(), 1e-6) << i;
        // The remainder brings the difference into -180 to 180 degrees. The first element lies
        // near 180 degrees from the pivot, and going from 180 to -160 would otherwise read as -340
        // instead of 20.
        const double turned = std::remainder(std::atan2(to.y, to.x) - std::atan2(from.y, from.x), 2 * M_PI);
        EXPECT_NEAR(radiansToDegrees(turned), 20, 0.05) << i;
    }
}

TEST_F(DragRotateTest, APressOnTheHandleStartsAtTheElementsAngle) {
    element->setRotation(30);
    // Where the handles put the rotate handle: on the arm at 30 degrees.
    const CRect2D box = element->getBoundingRect();
    const double arm = 0.6 * std::min(box.width, box.height) * std::sqrt(2.0) / 2;
    const double a = degreesToRadians(30);
    const CVector2D at = box.getCenter().add({arm * std::cos(a), arm * std::sin(a)});
    peru::P<CDragRotateController> controller = pressAt(at);
    EXPECT_NEAR(controller->getArmLength(), arm, 0.01);
    // One pixel off the press point must hardly change the angle. With the handle on the arm at
    // the element's own 30 degrees, the turn starts without a jump.
    controller->dragTo(pixel(at.x) + 1, pixel(at.y), kMatrix);
    EXPECT_NEAR(controller->getCurrentAngle() - controller->getStartAngle(), 0, 0.5);
    const CVector2D pivot = controller->getPivot();
    // Straight below the pivot, which is 90 degrees as y grows downwards.
    controller->dragTo(pixel(pivot.x), pixel(pivot.y + 20), kMatrix);
    EXPECT_NEAR(controller->getCurrentAngle(), 90, 1e-4);
    EXPECT_EQ(element->getRotation(), 90);
    controller->finish();
    peru::P<COperation> operation;
    controller->getOperation(operation);
    ASSERT_TRUE(operation);
    // The operation holds the turn and not the final angle: 90 less the start at 30 is 60.
    EXPECT_NEAR(dynamic_cast<COperationRotate*>(
                    dynamic_cast<COperationStackElement*>(operation.get())->getOperation(0).get())
                    ->getAngle(),
                60, 1e-4);
}

// On the pivot the pointer has no direction, so no angle can be taken from it. Such a step is
// turned down and the last accepted one stays, here 43 snapped to 45.
TEST_F(DragRotateTest, ThePointerOnTheCentreChangesNothing) {
    keys.hold({Key::Alt});
    peru::P<CDragRotateController> controller = press();
    const CVector2D pivot = controller->getPivot();
    turnTo(*controller, pivot, 43);
    const CVector2D center = element->getCenter();
    EXPECT_FALSE(controller->dragTo(pixel(pivot.x), pixel(pivot.y), kMatrix));
    EXPECT_DOUBLE_EQ(controller->getCurrentAngle(), 45);
    EXPECT_DOUBLE_EQ(controller->getSnappedAngle(), 45);
    EXPECT_EQ(element->getRotation(), 45);
    EXPECT_TRUE(element->getCenter().isNear(center));
    // Before any step too.
    controller = press();
    // The pivot found earlier still holds, as a single element turns about its own centre.
    EXPECT_FALSE(controller->dragTo(pixel(pivot.x), pixel(pivot.y), kMatrix));
    // Below zero the current angle means that no step has been accepted yet, and therefore no
    // operation is handed out.
    EXPECT_LT(controller->getCurrentAngle(), 0);
    peru::P<COperation> operation;
    controller->getOperation(operation);
    EXPECT_FALSE(operation);
}

TEST_F(DragRotateTest, TheRotateStackAndItsExactUndo) {
    element->setRotation(10);
    peru::P<CGraphicElement> second = addBox(*document, CRect2D(80, 45, 20, 10), true);
    second->setRotation(50);
    peru::P<CDragRotateController> controller = press();
    peru::P<COperation> operation;
    // Asked before any step, the controller leaves the pointer empty.
    controller->getOperation(operation);
    EXPECT_FALSE(operation);

    const CVector2D pivot = controller->getPivot();
    const CVector2D starts[] = {element->getCenter(), second->getCenter()};
    turnTo(*controller, pivot, 33);
    // finish() puts the elements back, so the turned centres have to be saved first to compare
    // with what execute() does.
    const CVector2D live[] = {element->getCenter(), second->getCenter()};
    controller->finish();
    EXPECT_EQ(element->getRotation(), 10);
    EXPECT_TRUE(element->getCenter().isNear(starts[0]));
    controller->getOperation(operation);
    auto* stack = dynamic_cast<COperationStackElement*>(operation.get());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->getName(), "Rotate");
    EXPECT_EQ(stack->getElementCount(), 2);
    // One rotation shared by both elements, as they turn by the same angle, followed by a move for
    // each, as their centres travel differently. Unlike the rotation, a move holds a single
    // element.
    ASSERT_EQ(stack->getOperationCount(), 3);
    auto* rotate = dynamic_cast<COperationRotate*>(stack->getOperation(0).get());
    ASSERT_NE(rotate, nullptr);
    EXPECT_EQ(rotate->getElementCount(), 2);
    EXPECT_NEAR(rotate->getAngle(), 33, 0.01);
    const peru::P<CGraphicElement> elements[] = {element, second};
    for (int i = 0; i < 2; ++i) {
        auto* move = dynamic_cast<COperationMove*>(stack->getOperation(1 + i).get());
        ASSERT_NE(move, nullptr) << i;
        EXPECT_TRUE(move->getName().empty());
        ASSERT_EQ(move->getElementCount(), 1);
        EXPECT_EQ(move->getElement(0).get(), elements[i].get());
    }

    ASSERT_TRUE(operation->execute());
    // The turn of 33 is added to each element's own rotation: 10 becomes 43 and 50 becomes 83.
    // They match exactly because rotations are whole degrees, even though the recorded angle is
    // only near 33.
    EXPECT_EQ(element->getRotation(), 43);
    EXPECT_EQ(second->getRotation(), 83);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(elements[i]->getCenter().isNear(live[i])) << i;
    operation->undo();
    EXPECT_EQ(element->getRotation(), 10);
    EXPECT_EQ(second->getRotation(), 50);
    for (int i = 0; i < 2; ++i) {
        // Equality, not nearness: undo must restore the old centres themselves, without the
        // rounding that turning back by -33 would bring.
        EXPECT_EQ(elements[i]->getCenter().x, starts[i].x) << i;
        EXPECT_EQ(elements[i]->getCenter().y, starts[i].y) << i;
    }
}

// The other controls are hidden while turning. The controller tells its own handle from them
// because it is the hotspot it was created with.
TEST_F(DragRotateTest, OnlyTheRotateHandleShowsOnItsArm) {
    peru::P<CDragRotateController> controller = press();
    std::vector<peru::P<CGraphicHotspot>> others;
    for (int i = 0; i < 9; ++i) {
        others.push_back(peru::makeObject<CGraphicHotspot>(CRect2D(i, i, 1, 1)));
        controller->addControl(others.back().get());
    }
    controller->addControl(handle.get());
    const CVector2D pivot = controller->getPivot();
    EXPECT_TRUE(controller->placeControls());
    for (const auto& other : others) EXPECT_FALSE(other->isVisible());
    EXPECT_TRUE(handle->isVisible());
    EXPECT_TRUE(handle->getCenter().isNear(pivot.add({20, 0})));
    turnTo(*controller, pivot, 90);
    // The handle moves only when the controls are placed again. It keeps the arm length of the
    // press, 20 units, although the pointer is 30 away, so at 90 degrees it sits at pivot.y + 20.
    controller->placeControls();
    EXPECT_NEAR(handle->getCenter().x, pivot.x, 1e-3);
    EXPECT_NEAR(handle->getCenter().y, pivot.y + 20, 1e-3);
}

TEST_F(DragRotateTest, CursorHintsAndDragImage) {
    peru::P<CDragRotateController> controller = press();
    EXPECT_EQ(controller->getCursorId(), 6);
    EXPECT_FALSE(controller->usesDragImage());
    EXPECT_EQ(controller->getStatusText(),
              "img[KEY_ALT] Snap to 15 degree img[KEY_CONTROL] Snap to 45 degree img[KEY_SHIFT] Snap to 90 degree ");
    // The same controller is asked again after each change of keys, so the text must follow the
    // keys held now, not those at the press. Any one of the three clears every hint.
    for (Key key : {Key::Alt, Key::Control, Key::Shift}) {
        keys.hold({key});
        EXPECT_EQ(controller->getStatusText(), "");
    }
}

}  // namespace
