// Resizing the selection by its handles: the box per handle and keys, the
// refused small boxes, the recorded change and its undo, cursors and hints.
// No display is needed.
#include <gtest/gtest.h>

#include "graphics/editing/DragResizeController.h"
#include "graphics/editing/tests/DragTestSupport.h"
#include "graphics/view/ElementOperations.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::addBox;
using Key = EDragKey;

// The handles' points on the box (0, 0, 100, 50).
const CVector2D kHandlePoints[] = {{0, 0},    {100, 0}, {100, 50}, {0, 50}, {50, 25},
                                   {0, 25},   {50, 0},  {100, 25}, {50, 50}};

// One selected element centred at (50, 25) with extent (100, 50).
class DragResizeTest : public ::testing::Test {
protected:
    // The final argument selects the box. The fixture's element is thus index 0 of the document,
    // and press() picks it up as part of the drag.
    void SetUp() override { element = addBox(*document, CRect2D(0, 0, 100, 50), true); }
    // Gathers whatever is selected at the moment of the press, so a test must add and turn its
    // elements before calling this. The press point is given in pixels under the identity matrix,
    // where one pixel is one unit, and the controller comes back already started.
    peru::P<CDragResizeController> press(int handle, int x, int y) {
        auto infos = peru::makeObject<CDragInfos>();
        infos->setContainer(document.get());
        for (int i = 0; i < document->getCount(); ++i) {
            if (document->getElement(i)->isSelected()) infos->add(document->getElement(i).get());
        }
        auto controller =
            peru::makeObject<CDragResizeController>(nullptr, infos.get(), x, y, makeIdentityMatrix(), handle);
        controller->start();
        return controller;
    }
    // Presses exactly on the handle's point. The table fits only a selection whose box is (0, 0,
    // 100, 50) and handles 0 to 8; other boxes and handle numbers need the overload that takes the
    // point.
    peru::P<CDragResizeController> press(int handle) {
        return press(handle, int(kHandlePoints[handle].x), int(kHandlePoints[handle].y));
    }
    // Reads the live element, so it shows the drag in progress as well as the state after
    // cancel(). It covers the fixture's element alone, not a selection of several.
    CRect2D box() const { return element->getBoundingRect(); }

    // Each hold() replaces the keys held before it: in the table of boxes a case with an empty
    // list follows one with Control and expects no trace of it.
    vltest::CHeldKeys keys;
    peru::P<CGraphicDocument> document = newGraphicDocument();
    peru::P<CGraphicElement> element;
};

::testing::AssertionResult rectIs(const CRect2D& shown, const CRect2D& expected) {
    // The tolerance absorbs rounding from scaling a box and moving it back around its centre. A
    // failure prints only the box found, as the expected one stands in the test.
    if (shown.isNear(expected, 1e-5)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << shown.left << ", " << shown.top << ", " << shown.width << ", "
                                         << shown.height << ")";
}

// Each case is a fresh press, one step and a cancel, so the cases do not build on each other and
// their order does not matter.
TEST_F(DragResizeTest, TheBoxByHandleAndKeys) {
    struct SCase {
        const char* name;
        int handle;
        std::initializer_list<Key> keys;
        // In document units; the loop turns it into pixels.
        CVector2D pointer;
        CRect2D box;
    };
    // A corner keeps the proportions by taking the smaller of the two factors: the pointer at
    // (150, 60) asks for 1.5 and 1.2, so the box becomes 120 x 60. With Control the size is still
    // measured from the opposite edge and only then centred: a width of 150 about x = 50 runs from
    // -25 to 125. The last corner case has the factor 0.09, which gives 9 x 4.5 and is refused for
    // its height.
    const SCase cases[] = {
        {"bottom-right corner, proportional", 2, {}, {150, 60}, {0, 0, 120, 60}},
        {"right edge", 7, {}, {150, 25}, {0, 0, 150, 50}},
        {"right edge, the pointer's y does not count", 7, {}, {150, 80}, {0, 0, 150, 50}},
        {"right edge about the centre", 7, {Key::Control}, {150, 25}, {-25, 0, 150, 50}},
        {"top-left corner about the bottom-right", 0, {}, {50, 40}, {80, 40, 20, 10}},
        {"top-right corner", 1, {}, {200, -50}, {0, -50, 200, 100}},
        {"bottom-left corner", 3, {}, {-100, 100}, {-100, 0, 200, 100}},
        {"left edge", 5, {}, {30, 0}, {30, 0, 70, 50}},
        {"top edge", 6, {}, {0, -10}, {0, -10, 100, 60}},
        {"bottom edge", 8, {}, {0, 30}, {0, 0, 100, 30}},
        {"bottom edge about the centre", 8, {Key::Control}, {0, 30}, {0, 10, 100, 30}},
        {"the centre handle changes nothing", 4, {}, {80, 80}, {0, 0, 100, 50}},
        {"left edge past the right edge", 5, {}, {150, 25}, {0, 0, 100, 50}},
        {"under five units wide", 7, {}, {4.5, 25}, {0, 0, 100, 50}},
        {"just over five units", 7, {}, {5.5, 25}, {0, 0, 5.5, 50}},
        {"a corner under five units high", 2, {}, {100, 4.5}, {0, 0, 100, 50}},
    };
    for (const SCase& c : cases) {
        keys.hold(c.keys);
        peru::P<CDragResizeController> controller = press(c.handle);
        // Fractions through a scaled view: ten pixels to the unit.
        const CMatrix matrix = vltest::scaled(10);
        // The pointer arrives in whole pixels, so 4.5 and 5.5 units travel as 45 and 55. Without
        // the scaled view both would lose their fraction and land on 4 and 5, and neither would be
        // over the limit.
        controller->dragTo(int(c.pointer.x * 10), int(c.pointer.y * 10), matrix);
        EXPECT_TRUE(rectIs(box(), c.box)) << c.name;
        // Puts the box back to (0, 0, 100, 50), which the next press relies on when it looks up
        // its handle's point.
        controller->cancel();
        EXPECT_TRUE(rectIs(box(), {0, 0, 100, 50})) << c.name;
    }
}

// The two elements together span (0, 0, 100, 50), so handle 2 still sits at (100, 50) although
// neither element reaches across the box alone.
TEST_F(DragResizeTest, ElementsScaleAndMoveWithTheBox) {
    element->setSize({50, 20});
    element->setCenter({25, 10});
    peru::P<CGraphicElement> second = addBox(*document, CRect2D(60, 30, 40, 20), true);
    peru::P<CDragResizeController> controller = press(2);
    controller->dragTo(150, 60, makeIdentityMatrix());
    // K = (1.2, 1.2) about (0, 0).
    EXPECT_TRUE(element->getCenter().isNear({30, 12}));
    EXPECT_TRUE(element->getRotatedSize().isNear({60, 24}));
    // A centre is scaled about the fixed corner like any other point: (80, 40) times 1.2 is (96,
    // 48), while the size 40 x 20 becomes 48 x 24.
    EXPECT_TRUE(second->getCenter().isNear({96, 48}));
    EXPECT_TRUE(second->getRotatedSize().isNear({48, 24}));
}

// A refused step must neither change the box nor end the drag. The right edge stays at x = 100
// throughout, so each width is 100 less the pointer's x.
TEST_F(DragResizeTest, ARefusedStepKeepsTheLastAcceptedOne) {
    peru::P<CDragResizeController> controller = press(5);
    controller->dragTo(40, 25, makeIdentityMatrix());
    EXPECT_TRUE(rectIs(box(), {40, 0, 60, 50}));
    controller->dragTo(150, 25, makeIdentityMatrix());
    EXPECT_TRUE(rectIs(box(), {40, 0, 60, 50}));
    // Leaves a width of exactly 5, which is refused as well: the box has to be wider than five
    // units, not just as wide.
    controller->dragTo(95, 25, makeIdentityMatrix());
    EXPECT_TRUE(rectIs(box(), {40, 0, 60, 50}));
    controller->dragTo(20, 25, makeIdentityMatrix());
    EXPECT_TRUE(rectIs(box(), {20, 0, 80, 50}));
}

TEST_F(DragResizeTest, TheCornerFollowsThePointerNotTheHandle) {
    // Pressed 3 units left of the right edge's handle.
    peru::P<CDragResizeController> controller = press(7, 97, 25);
    // The new edge is the pointer's own x, 98. Had the gap of 3 between the press and the handle
    // been kept, the edge would be at 101.
    controller->dragTo(98, 25, makeIdentityMatrix());
    EXPECT_TRUE(rectIs(box(), {0, 0, 98, 50}));
}

// Snapping acts on the pointer before the box is worked out. For the corner, (150, 50) becomes
// (152, 52), the factors are 1.52 and 1.04, and the smaller one gives 104 x 52. The box therefore
// meets the snapped horizontal edge but not the vertical one, though both count as results. A
// distance of 2 snaps, one of 5 does not.
TEST_F(DragResizeTest, AltSnapsThePointerToTheHandlesEdges) {
    // Its left edge at x = 152, its top edge at y = 52.
    addBox(*document, CRect2D(152, 52, 20, 20));
    struct SCase {
        int handle;
        CVector2D pointer;
        CRect2D box;
        // One result for each axis that snapped, so at most two.
        size_t results;
    };
    const SCase cases[] = {
        {7, {150, 50}, {0, 0, 152, 50}, 1},   // vertical edges only
        {8, {150, 50}, {0, 0, 100, 52}, 1},   // horizontal edges only
        {8, {150, 40}, {0, 0, 100, 40}, 0},   // the near vertical edge is not offered
        {2, {150, 50}, {0, 0, 104, 52}, 2},   // both
        {2, {147, 40}, {0, 0, 80, 40}, 0},    // too far
    };
    keys.hold({Key::Alt});
    for (const SCase& c : cases) {
        peru::P<CDragResizeController> controller = press(c.handle);
        controller->dragTo(int(c.pointer.x), int(c.pointer.y), makeIdentityMatrix());
        EXPECT_TRUE(rectIs(box(), c.box)) << c.handle << " at " << c.pointer.x << "," << c.pointer.y;
        // Read before cancel(), while the results of this step still stand.
        EXPECT_EQ(controller->getResults().size(), c.results) << c.handle;
        controller->cancel();
    }
    // Without Alt nothing snaps and earlier results go.
    keys.release();
    peru::P<CDragResizeController> controller = press(7);
    controller->dragTo(150, 50, makeIdentityMatrix());
    EXPECT_TRUE(rectIs(box(), {0, 0, 150, 50}));
    EXPECT_TRUE(controller->getResults().empty());
}

// The bounds reach from -10 to 120 across and from -10 to 190 down. Only the width is over the
// limit, and the height of 75 is not reduced to match, so a cut box gives up its proportions.
TEST_F(DragResizeTest, BoundsCutTheBox) {
    peru::P<CDragResizeController> controller = press(2);
    controller->setBounds(CRect2D(-10, -10, 130, 200));
    controller->dragTo(150, 100, makeIdentityMatrix());
    // 150 x 75 proportionally, then cut at x = 120.
    EXPECT_TRUE(rectIs(box(), {0, 0, 120, 75}));
}

// Asks twice: before any step, and after a drag whose only step was refused. In both cases the
// pointer handed in stays empty.
TEST_F(DragResizeTest, NoOperationWithoutAnAcceptedStep) {
    peru::P<COperation> operation;
    peru::P<CDragResizeController> controller = press(7);
    controller->getOperation(operation);
    EXPECT_FALSE(operation);
    // Would leave the box 3 units wide, under the limit, so the step is refused.
    controller->dragTo(3, 25, makeIdentityMatrix());
    controller->finish();
    controller->getOperation(operation);
    EXPECT_FALSE(operation);
}

// The pointer stays on the handle, which gives a factor of 1. What decides whether an operation is
// recorded is that a step was accepted, not that the box differs.
TEST_F(DragResizeTest, OneAcceptedStepRecordsAResizeEvenWithoutChange) {
    peru::P<CDragResizeController> controller = press(2);
    controller->dragTo(100, 50, makeIdentityMatrix());
    controller->finish();
    peru::P<COperation> operation;
    controller->getOperation(operation);
    ASSERT_TRUE(operation);
    EXPECT_EQ(operation->getName(), "Resize");
    ASSERT_TRUE(operation->execute());
    EXPECT_TRUE(rectIs(box(), {0, 0, 100, 50}));
}

TEST_F(DragResizeTest, TheStackMovesAndResizesEachElementAndUndoesExactly) {
    // A turned element takes its part through its extent.
    peru::P<CGraphicElement> turned = addBox(*document, CRect2D(60, 10, 20, 40), true);
    turned->setRotation(90);
    const CVector2D turnedSize = turned->getSize(), turnedCenter = turned->getCenter();
    peru::P<CDragResizeController> controller = press(7);
    controller->dragTo(150, 25, makeIdentityMatrix());
    // Copied before finish(), because finish() puts the elements back where they started. These
    // values are later what execute() has to reproduce.
    const CVector2D liveCenter[] = {element->getCenter(), turned->getCenter()};
    const CVector2D liveSize[] = {element->getSize(), turned->getSize()};
    controller->finish();
    EXPECT_TRUE(element->getCenter().isNear({50, 25}));
    EXPECT_TRUE(turned->getCenter().isNear(turnedCenter));
    EXPECT_TRUE(turned->getSize().isNear(turnedSize));

    peru::P<COperation> operation;
    controller->getOperation(operation);
    auto* stack = dynamic_cast<COperationStackElement*>(operation.get());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->getName(), "Resize");
    // The stack itself names no elements; each one is held by its own move and resize.
    EXPECT_EQ(stack->getElementCount(), 0);
    EXPECT_EQ(stack->getContainer().get(), document.get());
    ASSERT_EQ(stack->getOperationCount(), 4);
    const peru::P<CGraphicElement> elements[] = {element, turned};
    // Every element adds two operations in turn, the move at 2 * i and the resize at 2 * i + 1,
    // which makes four for two elements.
    for (int i = 0; i < 2; ++i) {
        auto* move = dynamic_cast<COperationMove*>(stack->getOperation(2 * i).get());
        auto* resize = dynamic_cast<COperationResize*>(stack->getOperation(2 * i + 1).get());
        ASSERT_NE(move, nullptr) << i;
        ASSERT_NE(resize, nullptr) << i;
        // Only the stack carries the name "Resize"; its parts stay unnamed.
        EXPECT_TRUE(move->getName().empty());
        EXPECT_TRUE(resize->getName().empty());
        EXPECT_EQ(resize->getMode(), 0);
        ASSERT_EQ(move->getElementCount(), 1);
        ASSERT_EQ(resize->getElementCount(), 1);
        EXPECT_EQ(move->getElement(0).get(), elements[i].get());
        EXPECT_EQ(resize->getElement(0).get(), elements[i].get());
    }

    ASSERT_TRUE(operation->execute());
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(elements[i]->getCenter().isNear(liveCenter[i])) << i;
        EXPECT_TRUE(elements[i]->getSize().isNear(liveSize[i])) << i;
    }
    // The turned element grew along the screen's x, which is its own height.
    EXPECT_TRUE(turned->getRotatedSize().isNear({60, 20}));
    EXPECT_TRUE(turned->getSize().isNear({20, 60}));
    operation->undo();
    // Compared for equality rather than nearness: undo has to bring back the very values from
    // before, which scaling by 1 / 1.5 could not promise because of rounding.
    EXPECT_EQ(element->getCenter().x, 50);
    EXPECT_EQ(element->getSize().x, 100);
    EXPECT_EQ(turned->getCenter().x, turnedCenter.x);
    EXPECT_EQ(turned->getSize().x, turnedSize.x);
    EXPECT_EQ(turned->getSize().y, turnedSize.y);
}

TEST_F(DragResizeTest, AnOffAxisElementComesBackToItsOwnSize) {
    element->setSize({60, 20});
    element->setRotation(30);
    const CVector2D size = element->getSize(), center = element->getCenter();
    // Its hidden right edge handle still stretches it along one axis.
    const CRect2D start = element->getBoundingRect();
    // The element no longer fills the fixture's box, so the press point is taken from its own
    // bounding rectangle. The cast drops the fraction, which does no harm because the edge follows
    // the pointer, not the press.
    peru::P<CDragResizeController> controller = press(7, int(start.right()), int(start.getCenter().y));
    controller->dragTo(int(start.right()) + 40, int(start.getCenter().y), makeIdentityMatrix());
    EXPECT_FALSE(element->getSize().isNear(size));
    controller->cancel();
    // Off the axes, stretching and then shrinking back would not surely give the old size, so
    // cancel() is held to exact equality.
    EXPECT_EQ(element->getSize().x, size.x);
    EXPECT_EQ(element->getSize().y, size.y);

    controller = press(7, int(start.right()), int(start.getCenter().y));
    controller->dragTo(int(start.right()) + 40, int(start.getCenter().y), makeIdentityMatrix());
    const CVector2D liveSize = element->getSize();
    controller->finish();
    // finish() has already restored the old size here, so the growth seen after execute() comes
    // from the operation alone.
    EXPECT_EQ(element->getSize().x, size.x);
    peru::P<COperation> operation;
    controller->getOperation(operation);
    ASSERT_TRUE(operation && operation->execute());
    EXPECT_TRUE(element->getSize().isNear(liveSize));
    operation->undo();
    EXPECT_EQ(element->getSize().x, size.x);
    EXPECT_EQ(element->getSize().y, size.y);
    EXPECT_EQ(element->getCenter().x, center.x);
}

// The table is indexed by handle. Opposite handles share a cursor: 0 with 2, 1 with 3, 5 with 7
// and 6 with 8.
TEST_F(DragResizeTest, CursorsAndDragImage) {
    const int cursors[] = {20, 18, 20, 18, 6, 21, 19, 21, 19};
    for (int handle = 0; handle < 9; ++handle) EXPECT_EQ(press(handle)->getCursorId(), cursors[handle]) << handle;
    // Numbers outside 0 to 8 give -1. The point is passed in because looking one up for 9 or -1
    // would read outside kHandlePoints.
    EXPECT_EQ(press(9, 0, 0)->getCursorId(), -1);
    EXPECT_EQ(press(-1, 0, 0)->getCursorId(), -1);
    EXPECT_EQ(handleCursorId(2), wxCURSOR_SIZENWSE);
    EXPECT_FALSE(press(2)->usesDragImage());
    EXPECT_EQ(press(5)->getHandleNumber(), 5);
}

// A hint is shown for a key that is not held yet, so holding both keys leaves the text empty.
// Shift has no hint here and changes nothing.
TEST_F(DragResizeTest, HintTextsByTheKeysHeld) {
    const wxString alt = "img[KEY_ALT] Align to objects ", control = "img[KEY_CONTROL] Pin down at center ";
    // An unselected box, needed as something to align to; without it the Alt hint would be missing
    // from every case.
    addBox(*document, CRect2D(200, 200, 10, 10));
    struct SCase {
        std::initializer_list<Key> keys;
        wxString text;
    };
    const SCase cases[] = {{{}, alt + control},
                           {{Key::Alt}, control},
                           {{Key::Control}, alt},
                           {{Key::Alt, Key::Control}, ""},
                           {{Key::Shift}, alt + control}};
    for (const SCase& c : cases) {
        keys.hold(c.keys);
        EXPECT_EQ(press(7)->getStatusText(), c.text) << c.keys.size();
    }
    keys.release();
    // Nothing to align to.
    document->remove(document->getElement(1).get());
    // Index 1 was the unselected box, so only the dragged element is left. The Alt hint goes even
    // though Alt is not held, and the Control hint stays.
    EXPECT_EQ(press(7)->getStatusText(), control);
}

}  // namespace
