// Moving the selection with the pointer: live positions, snapping by the
// keys held, bounds, the recorded move and the hints. No display is needed.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "base/object/Error.h"
#include "graphics/editing/DragMoveController.h"
#include "graphics/editing/tests/DragTestSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::addBox;
using Key = EDragKey;

// The selected box (0, 0, 10, 10) and, unless said, another element whose left edge is at
// x = 20, well below the box so that no horizontal line comes near.
class DragMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        box = addBox(*document, CRect2D(0, 0, 10, 10), true);
        other = addBox(*document, CRect2D(20, 30, 40, 20));
    }
    // Presses at a pixel position and starts the drag. The selected elements are gathered here, so
    // a test has to select, size and place them before the call. Each press makes new drag
    // information and with it new snap lines.
    peru::P<CDragMoveController> press(int x, int y, const CMatrix& matrix = makeIdentityMatrix()) {
        auto infos = peru::makeObject<CDragInfos>();
        infos->setContainer(document.get());
        infos->setControls(controls.get());
        for (int i = 0; i < document->getCount(); ++i) {
            if (document->getElement(i)->isSelected()) infos->add(document->getElement(i).get());
        }
        auto controller = peru::makeObject<CDragMoveController>(nullptr, infos.get(), x, y, matrix);
        controller->start();
        return controller;
    }
    // In document units. With the identity matrix a pixel is a unit, so a box that started at 0
    // has its left edge at the pointer's x minus the pressed x.
    double boxLeft() const { return box->getBoundingRect().left; }

    vltest::CHeldKeys keys;
    peru::P<CGraphicDocument> document = newGraphicDocument();
    peru::P<CGraphicControls> controls = peru::makeObject<CGraphicControls>();
    peru::P<CGraphicElement> box;
    peru::P<CGraphicElement> other;
};

TEST_F(DragMoveTest, WithAltTheLeftEdgeJumpsOntoAnEdgeWithinThreeUnits) {
    keys.hold({Key::Alt});
    peru::P<CDragMoveController> controller = press(5, 5);
    // From the right, one pixel a step: free while 4 units off, on the edge at 3.
    for (int left = 30; left >= 24; --left) {
        // At 29 the box's right edge is one unit from the other element's centre at 40, yet
        // nothing matches, because Alt offers edges and no centres. At 24 the line lies exactly 4
        // units to the left, which is just out of reach.
        controller->dragTo(5 + left, 5, makeIdentityMatrix());
        EXPECT_DOUBLE_EQ(boxLeft(), left);
        EXPECT_TRUE(controller->getResults().empty()) << left;
    }
    controller->dragTo(5 + 23, 5, makeIdentityMatrix());
    EXPECT_DOUBLE_EQ(boxLeft(), 20);
    // There is no y result: the box's y positions 0, 5 and 10 are at least 20 units from the other
    // element's lines.
    ASSERT_EQ(controller->getResults().size(), 1u);
    const peru::P<CDragResult> result = controller->getResults()[0];
    EXPECT_EQ(result->getKind(), 1);
    EXPECT_EQ(result->getElement().get(), other.get());
    // From the other element's corner to the box's corner on the line.
    EXPECT_TRUE(result->getFrom().isNear({20, 30}));
    EXPECT_TRUE(result->getTo().isNear({20, 0}));
    // The offset is the snapped one, 20, not the pointer's 23.
    EXPECT_TRUE(controller->getOffset().isNear({20, 0}));
}

TEST_F(DragMoveTest, WithAltTheNearestOfCornersAndCentreWins) {
    keys.hold({Key::Alt});
    peru::P<CDragMoveController> controller = press(5, 5);
    struct SStep {
        int left;
        double snappedLeft;
    };
    // From the left the box's right edge meets x = 20 first (a line exactly 4 units ahead
    // counts), then its centre when that is nearer than the left edge.
    const SStep steps[] = {{4, 4}, {5, 5}, {6, 10}, {9, 10}, {12, 10}, {13, 15}, {15, 15},
                           {17, 15}, {18, 20}, {19, 20}, {23, 20}, {24, 24}};
    // The line is at x = 20. At 6 the right edge, 16, is exactly 4 short and jumps to it, so the
    // box goes to 10. At 12 the right edge is 2 past and the centre 3 short, so the edge wins; at
    // 13 it is 3 against 2 and the centre wins, giving 15. At 18 the left edge, 2 short, beats the
    // centre, 3 past.
    for (const SStep& step : steps) {
        // Slow steps only: one pixel back and forth before the step.
        controller->dragTo(5 + step.left - 1, 5, makeIdentityMatrix());
        // The search runs only after a slow step, and the move before this one may have been a
        // long jump from the previous entry.
        controller->dragTo(5 + step.left, 5, makeIdentityMatrix());
        EXPECT_DOUBLE_EQ(boxLeft(), step.snappedLeft) << step.left;
    }
}

TEST_F(DragMoveTest, FastStepsDoNotSnapAndClearEarlierResults) {
    keys.hold({Key::Alt});
    peru::P<CDragMoveController> controller = press(5, 5);
    // The steps are 4 pixels each, which already counts as fast. At 23 and 19 the left edge is
    // within reach of the line at 20, so a slow step would have snapped there.
    for (int left = 31; left >= 19; left -= 4) {
        controller->dragTo(5 + left, 5, makeIdentityMatrix());
        EXPECT_DOUBLE_EQ(boxLeft(), left);
        EXPECT_TRUE(controller->getResults().empty()) << left;
    }
    controller->dragTo(5 + 24, 5, makeIdentityMatrix());
    controller->dragTo(5 + 23, 5, makeIdentityMatrix());
    EXPECT_DOUBLE_EQ(boxLeft(), 20);
    EXPECT_FALSE(controller->getResults().empty());
    controller->dragTo(5 + 27, 5, makeIdentityMatrix());
    EXPECT_DOUBLE_EQ(boxLeft(), 27);
    EXPECT_TRUE(controller->getResults().empty());
}

TEST_F(DragMoveTest, TheFirstStepComparesWithTheOrigin) {
    keys.hold({Key::Alt});
    // Far from (0, 0): the first step is fast, the same step again is slow.
    peru::P<CDragMoveController> controller = press(5, 5);
    // The pointer goes to (28, 5), far from (0, 0), so no search runs although the edge is 3 units
    // away.
    controller->dragTo(5 + 23, 5, makeIdentityMatrix());
    EXPECT_DOUBLE_EQ(boxLeft(), 23);
    // The same position again is a step of no length, which counts as slow.
    controller->dragTo(5 + 23, 5, makeIdentityMatrix());
    EXPECT_DOUBLE_EQ(boxLeft(), 20);
    // Puts the box back to 0, so that the next press takes its start centre from there.
    controller->cancel();

    // Within 4 pixels of (0, 0) the first step already snaps: the box's right edge, at 11,
    // meets the other element's left edge at 13.
    other->setCenter({13 + 20, 40});
    controller = press(1, 1);
    // The pointer moves by 1 and the snap adds 13 - 11 = 2, so the left edge ends at 3.
    controller->dragTo(2, 1, makeIdentityMatrix());
    EXPECT_DOUBLE_EQ(boxLeft(), 3);
}

TEST_F(DragMoveTest, ControlSnapsToCentresOfControlsAndThePage) {
    // Puts the page's centre at x = 100. The control added next has its centre at x = 160.
    document->setContentBox(CRect2D(0, 0, 200, 100));
    controls->addControl(peru::makeObject<CGraphicHotspot>(CRect2D(150, 0, 20, 20)).get());
    struct SCase {
        std::initializer_list<Key> keys;
        // Where the box's centre is put, and where it ends.
        double centreX, endX;
    };
    const SCase cases[] = {
        {{Key::Control}, 99, 100},                  // the page's centre
        {{Key::Control}, 158, 160},                 // the control's centre
        {{Key::Control}, 38, 38},                   // the other element's centre is not offered
        {{Key::Control, Key::Shift}, 38, 40},       // unless Shift is held too
        {{Key::Control, Key::Alt}, 38, 38},         // Alt adds nothing to Control
        {{Key::Control, Key::Alt}, 17, 17},         // not even the other element's edge
        {{Key::Alt}, 17, 15},                       // which Alt alone snaps to
        {{}, 99, 99},
    };
    for (const SCase& c : cases) {
        // Holding replaces the keys of the previous case, so the last case, with an empty list,
        // really has none down.
        keys.hold(c.keys);
        peru::P<CDragMoveController> controller = press(5, 5);
        // The press is on the box's centre, so the pointer's x is also where the centre goes
        // before snapping.
        const int x = int(c.centreX);
        controller->dragTo(x, 5, makeIdentityMatrix());
        // The first call is a jump and does not snap; the repeated one does not move and therefore
        // does. With Alt at 17 the box spans 12 to 22: its right edge is 2 past the line at 20 and
        // its centre 3 short, so it moves back by 2 to 15.
        controller->dragTo(x, 5, makeIdentityMatrix());
        EXPECT_DOUBLE_EQ(box->getCenter().x, c.endX) << c.centreX << " with " << c.keys.size() << " keys";
        controller->cancel();
    }
}

TEST_F(DragMoveTest, EveryStepStartsFromTheStartCentres) {
    peru::P<CGraphicElement> second = addBox(*document, CRect2D(100, 100, 20, 10), true);
    peru::P<CDragMoveController> controller = press(5, 5, vltest::scaled(2));
    const std::pair<int, int> pointers[] = {{45, 5}, {5, 65}, {-35, -15}, {5, 5}};
    for (const auto& [x, y] : pointers) {
        controller->dragTo(x, y, vltest::scaled(2));
        // Measured from the press at two pixels to the unit. The step to (5, 65) after (45, 5)
        // must give (0, 30); adding up the steps' offsets would keep the earlier 20 in x.
        const CVector2D offset((x - 5) / 2.0, (y - 5) / 2.0);
        EXPECT_TRUE(box->getCenter().isNear(CVector2D(5, 5).add(offset))) << x << "," << y;
        EXPECT_TRUE(second->getCenter().isNear(CVector2D(110, 105).add(offset))) << x << "," << y;
    }
    // Compared exactly: back at the pressed pixel the offset is zero, and no rounding from the
    // steps between may remain.
    EXPECT_EQ(box->getCenter().x, 5);
    EXPECT_EQ(second->getCenter().y, 105);
}

TEST_F(DragMoveTest, CancelAndFinishPutTheElementsBack) {
    for (bool finish : {false, true}) {
        peru::P<CDragMoveController> controller = press(5, 5);
        controller->dragTo(40, 60, makeIdentityMatrix());
        EXPECT_TRUE(box->getCenter().isNear({40, 60}));
        // Finishing restores the start centres just as cancelling does. The lasting change is left
        // to the operation, so the document is unchanged until that is executed.
        finish ? controller->finish() : controller->cancel();
        EXPECT_TRUE(box->getCenter().isNear({5, 5})) << finish;
    }
}

TEST_F(DragMoveTest, TheOperationMovesTheElementsAgainAsOneStep) {
    peru::P<CGraphicElement> second = addBox(*document, CRect2D(100, 100, 20, 10), true);
    peru::P<CDragMoveController> controller = press(5, 5);
    EXPECT_EQ(controller->getCursorId(), 6);
    EXPECT_TRUE(controller->usesDragImage());
    controller->dragTo(20, 45, makeIdentityMatrix());
    controller->finish();
    peru::P<COperation> operation;
    // Asked for after finishing: the offset, (20 - 5, 45 - 5) = (15, 40), has to outlive putting
    // the elements back.
    controller->getOperation(operation);
    ASSERT_TRUE(operation);
    auto* move = dynamic_cast<COperationMove*>(operation.get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->getName(), "Move");
    EXPECT_EQ(move->getContainer().get(), document.get());
    ASSERT_EQ(move->getElementCount(), 2);
    EXPECT_EQ(move->getElement(0).get(), box.get());
    EXPECT_EQ(move->getElement(1).get(), second.get());
    EXPECT_TRUE(move->getOffset().isNear({15, 40}));

    // The operation adds its offset to where the elements are now. Had finishing left them moved,
    // the box would end at (35, 85) instead of (20, 45).
    ASSERT_TRUE(operation->execute());
    EXPECT_TRUE(box->getCenter().isNear({20, 45}));
    EXPECT_TRUE(second->getCenter().isNear({125, 145}));
    // Undo takes both elements back together, since one operation holds them both.
    operation->undo();
    EXPECT_TRUE(box->getCenter().isNear({5, 5}));
    EXPECT_TRUE(second->getCenter().isNear({110, 105}));
}

TEST_F(DragMoveTest, ADragThatEndsAtItsStartGivesNoOperation) {
    struct SCase {
        CMatrix matrix;
        int x, y;
        bool recorded;
    };
    // At a scale of 1000 a pixel is 0.001 units.
    const SCase cases[] = {{makeIdentityMatrix(), 5, 5, false}, {vltest::scaled(1000), 14, 5, false},
                           {vltest::scaled(1000), 5, -4, false}, {vltest::scaled(1000), 5, 16, true},
                           {makeIdentityMatrix(), 6, 5, true}};
    // The limit lies between 0.009 and 0.011 units: 9 pixels right or up at scale 1000 record
    // nothing, 11 pixels down do. It is judged in document units, so a single pixel at scale 1 is
    // recorded.
    for (const SCase& c : cases) {
        peru::P<CDragMoveController> controller = press(5, 5, c.matrix);
        controller->dragTo(c.x, c.y, c.matrix);
        controller->finish();
        peru::P<COperation> operation;
        controller->getOperation(operation);
        EXPECT_EQ(bool(operation), c.recorded) << c.x << "," << c.y;
    }
    // Before any movement.
    peru::P<COperation> operation;
    // A press without a step has no offset, so there is nothing to record.
    press(5, 5)->getOperation(operation);
    EXPECT_FALSE(operation);
}

TEST_F(DragMoveTest, BoundsKeepTheBoxInside) {
    box->setSize({30, 30});
    box->setCenter({35, 35});
    struct SCase {
        CVector2D size;
        int x, y;
        CVector2D topLeft;
    };
    // The bounds end at 110 on both axes. A box of 30 can have its left edge from 10 to 80, and
    // each axis is limited by itself: (1000, 25) gives 80 in x but the free 20 + 20 = 40 in y. A
    // box of 150 x 120 does not fit and lands at 110 - 150 = -40 and 110 - 120 = -10, whichever
    // way it is dragged.
    const SCase cases[] = {{{30, 30}, -1000, -1000, {10, 10}},
                           {{30, 30}, 1000, 1000, {80, 80}},
                           {{30, 30}, 45, 25, {60, 40}},
                           {{30, 30}, 1000, 25, {80, 40}},
                           // Larger than the bounds: flush with their right and bottom edges.
                           {{150, 120}, -1000, -1000, {-40, -10}},
                           {{150, 120}, 1000, 1000, {-40, -10}}};
    for (const SCase& c : cases) {
        box->setSize(c.size);
        // Places the top-left corner at (20, 20) for each size, so that the expected corners can
        // be compared between cases.
        box->setCenter({20 + c.size.x / 2, 20 + c.size.y / 2});
        peru::P<CDragMoveController> controller = press(5, 5);
        // Has to come before the step, as the limit is applied while dragging.
        controller->setBounds(CRect2D(10, 10, 100, 100));
        controller->dragTo(c.x, c.y, makeIdentityMatrix());
        const CRect2D at = box->getBoundingRect();
        EXPECT_DOUBLE_EQ(at.left, c.topLeft.x) << c.x << "," << c.y << " size " << c.size.x;
        EXPECT_DOUBLE_EQ(at.top, c.topLeft.y) << c.x << "," << c.y << " size " << c.size.x;
        controller->cancel();
    }
}

TEST_F(DragMoveTest, WithBoundsASnapOnlyChangesTheGuideLines) {
    keys.hold({Key::Alt});
    peru::P<CDragMoveController> controller = press(5, 5);
    // Wide enough not to hold the box back, so the position checked below shows the effect of
    // having bounds at all.
    controller->setBounds(CRect2D(0, 0, 500, 500));
    controller->dragTo(5 + 24, 5, makeIdentityMatrix());
    controller->dragTo(5 + 23, 5, makeIdentityMatrix());
    EXPECT_FALSE(controller->getResults().empty());
    // The result for the line at 20 is there, but the box stays where the pointer puts it.
    EXPECT_DOUBLE_EQ(boxLeft(), 23);
}

TEST_F(DragMoveTest, AMatrixWithoutInverseStartsAndMovesAtTheOrigin) {
    // The default matrix cannot be inverted. Each pointer position then maps to (0, 0), so the
    // start and the later step coincide and the offset is zero.
    peru::P<CDragMoveController> controller = press(50, 50, CMatrix());
    EXPECT_TRUE(controller->getStartPoint().isNear({0, 0}));
    controller->dragTo(80, 90, CMatrix());
    EXPECT_TRUE(box->getCenter().isNear({5, 5}));
}

// Counts the brackets opened and left open.
class CBracketDocument : public CGraphicDocument {
public:
    // Counts and then passes the call on, so the document still behaves as usual.
    void beginUpdate() override {
        ++opened;
        ++open;
        CGraphicDocument::beginUpdate();
    }
    void endUpdate() override {
        --open;
        CGraphicDocument::endUpdate();
    }
    // The total of brackets ever opened; the other count is those open now, which is 0 when each
    // opening had its closing.
    int opened = 0;
    int open = 0;
};

// Says it is a shape without being one.
class CShapeImpostor : public CGraphicElement {
public:
    // Makes the search fail with a cast error while it builds the snap lines.
    int getType() const override { return kGraphicShape; }
    wxString getCustomTypeName() const override { return "impostor"; }
};

TEST_F(DragMoveTest, EveryStepClosesTheDocumentsUpdateBracketAFailedSearchToo) {
    auto bracketed = peru::makeObject<CBracketDocument>();
    // Replaces the document from the set-up. The box has to be added anew, as the old one belongs
    // to the former document.
    document = bracketed;
    box = addBox(*document, CRect2D(0, 0, 10, 10), true);
    peru::P<CDragMoveController> controller = press(5, 5);
    controller->dragTo(20, 20, makeIdentityMatrix());
    // One step, one bracket: pressing and starting open none.
    EXPECT_EQ(bracketed->opened, 1);
    EXPECT_EQ(bracketed->open, 0);

    auto impostor = peru::makeObject<CShapeImpostor>();
    document->add(impostor.get());
    keys.hold({Key::Alt});
    controller = press(5, 5);
    // A jump from (0, 0), so no search runs and nothing is raised, although Alt is held and the
    // impostor is in the document.
    controller->dragTo(20, 20, makeIdentityMatrix());
    // One pixel further is a slow step, so the search runs and fails in the middle of the step.
    EXPECT_THROW(controller->dragTo(21, 20, makeIdentityMatrix()), peru::CCastError);
    // One bracket from the first drag and two from the second. The failed step opened one too, and
    // it must be closed while the error passes through, or the document would stay in its update.
    EXPECT_EQ(bracketed->opened, 3);
    EXPECT_EQ(bracketed->open, 0);
}

TEST_F(DragMoveTest, HintTextsByTheKeysHeld) {
    const wxString altHint = "img[KEY_ALT] Align to objects";
    const wxString controlHint = "img[KEY_CONTROL] Align to centers";
    const wxString shiftHint = "img[KEY_SHIFT] Also align to object centers";
    document->setContentBox(CRect2D(0, 0, 200, 100));
    struct SCase {
        std::initializer_list<Key> keys;
        bool otherElements;
        wxString text;
    };
    const SCase cases[] = {
        {{}, true, altHint + " " + controlHint},
        {{Key::Control}, true, shiftHint},
        {{Key::Control}, false, ""},
        {{Key::Control, Key::Shift}, true, ""},
        {{Key::Alt}, true, ""},
        {{Key::Alt}, false, ""},
        {{Key::Alt, Key::Control}, true, shiftHint},
        {{Key::Shift}, true, altHint + " " + controlHint},
        // The page's edges still offer Alt.
        {{}, false, altHint + " " + controlHint},
    };
    for (const SCase& c : cases) {
        // Selecting the other element makes it one of the dragged ones, so its lines are no longer
        // offered. With Control held the Shift hint then disappears, since there are no object
        // centres left to align to.
        other->setSelected(!c.otherElements);
        peru::P<CDragMoveController> controller = press(5, 5);
        // The keys go down after the press, so the text has to follow the keys held when it is
        // asked for.
        keys.hold(c.keys);
        const wxString text = controller->getStatusText();
        EXPECT_EQ(text, c.text) << c.keys.size() << " keys, others " << c.otherElements;
        // No placeholder of the form %NAME% may be left unreplaced in the text.
        EXPECT_FALSE(std::regex_search(text.ToStdString(), std::regex("%[A-Z]+%"))) << text;
        keys.release();
    }
    // Without a content box or controls only the elements' edges are offered.
    document = newGraphicDocument();
    box = addBox(*document, CRect2D(0, 0, 10, 10), true);
    other = addBox(*document, CRect2D(20, 30, 40, 20));
    // With no page or control centre to align to, the Control hint is missing, but the space after
    // the Alt hint stays.
    EXPECT_EQ(press(5, 5)->getStatusText(), altHint + " ");
}

}  // namespace
