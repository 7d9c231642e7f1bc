// The editor driven by the mouse and the keyboard of the test program's
// Xvfb: clicks, drags of elements and handles, auto-scroll, tooltips, and
// the clipboard as xclip sees it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include <wx/uiaction.h>

#include "graphics/XmlValues.h"
#include "graphics/editing/tests/EditorTestSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::EditorLog;
using vltest::SEditorPlace;
using vltest::SThreeBoxes;

// Counts how often it is painted.
class CCountingRectangle : public CGraphicRectangle {
public:
    CCountingRectangle(const CRect2D& box, const wxColour& colour)
        : CGraphicRectangle(box, wxPen(colour), wxBrush(colour)) {
        setFlags(kGraphicFlagNew | kGraphicFlagSelectable);
    }
    void paint(const CPaintInfo& info) override {
        ++paints;
        CGraphicRectangle::paint(info);
    }
    int paints = 0;
};

class EditorMouseTest : public ::testing::Test {
protected:
    void SetUp() override {
        vltest::useShippedSkin();
        editor.setContainer(boxes.document.get());
        editor.setEditorListener(listener.get());
        editor.updateTransform();
        recorder.subscribeAll(editor);
        // The pointer is parked at a fixed screen point and the resulting events are worked off,
        // so that a position left by an earlier test does not leak into this one. The scale is
        // read last because updateTransform has to run first.
        simulator.MouseMove(wxPoint(1200, 1000));
        vltest::pumpEvents(50);
        scale = editor.getTransform().m[0];
    }
    void TearDown() override {
        // Keys go up first, because a key left down on the display would change the clicks of the
        // next test. The recorder is detached here, while the editor still exists.
        for (const int key : m_held) simulator.KeyUp(key);
        simulator.MouseMove(wxPoint(1200, 1000));
        vltest::pumpEvents(30);
        recorder.unsubscribeAll(editor);
    }

    wxPoint pixelOf(const CVector2D& point) {
        const CVector2D device = editor.documentToDevice(point);
        return wxPoint(int(std::lround(device.x)), int(std::lround(device.y)));
    }
    // Moves to a client pixel and waits until the editor has seen a move there.
    void moveToPixel(const wxPoint& pixel) {
        // The simulator works in screen coordinates, and its move reaches the editor by way of the
        // X server. Waiting for the editor's own record of the position makes sure that a
        // following press happens where it is meant to. If the editor last saw the pointer there,
        // the condition holds at once.
        simulator.MouseMove(editor.ClientToScreen(pixel));
        EXPECT_TRUE(vltest::pumpEventsUntil([&] {
            return int(editor.getLastMousePosition().x) == pixel.x && int(editor.getLastMousePosition().y) == pixel.y;
        })) << pixel.x << ", " << pixel.y;
    }
    void moveTo(const CVector2D& point) { moveToPixel(pixelOf(point)); }
    void holdKey(int key) {
        simulator.KeyDown(key);
        m_held.push_back(key);
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return wxGetKeyState(wxKeyCode(key)); }));
    }
    void releaseKeys() {
        for (const int key : m_held) simulator.KeyUp(key);
        m_held.clear();
        vltest::pumpEventsUntil([&] { return !wxGetKeyState(WXK_CONTROL) && !wxGetKeyState(WXK_SHIFT); });
    }
    void click(const CVector2D& point, int button = wxMOUSE_BTN_LEFT) {
        moveTo(point);
        // The press is recognised by a rise of the counter, as earlier clicks have already
        // counted. A press that wx takes for the second half of a double click does not raise it,
        // so the failure text prints the double clicks seen meanwhile.
        const int downs = editor.downs, doubleClicks = editor.doubleClicks;
        simulator.MouseDown(button);
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return editor.downs > downs; }))
            << "double clicks " << editor.doubleClicks - doubleClicks;
        simulator.MouseUp(button);
        vltest::pumpEvents(60);
    }
    // Presses at from, moves there by small steps and releases unless told to hold.
    void drag(const wxPoint& from, const wxPoint& to, bool release = true) {
        moveToPixel(from);
        simulator.MouseDown();
        vltest::pumpEvents(30);
        // The step runs 1, 2, 3, 1 and so on, with each axis clamped to what is left. A way of 31
        // pixels takes five rounds of 6 and a last 1, that is 16 moves. Each move is waited for,
        // so the editor sees a path rather than one jump.
        wxPoint at = from;
        int step = 1;
        while (at != to) {
            const int dx = std::max(-step, std::min(step, to.x - at.x));
            const int dy = std::max(-step, std::min(step, to.y - at.y));
            at += wxPoint(dx, dy);
            moveToPixel(at);
            step = step % 3 + 1;
        }
        // When told to hold, the button is still down on return and the caller has to send the
        // MouseUp.
        if (!release) return;
        simulator.MouseUp();
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !editor.getCurrentDrag(); }));
        vltest::pumpEvents(30);
    }

    // The order of these members counts: the editor reference needs place, the listener and the
    // recorder need log, and the closer needs the editor. Destruction runs in reverse, so the
    // objects that refer to the editor or the log go before them.
    SEditorPlace place;
    vltest::CTestEditor& editor = *place.editor;
    SThreeBoxes boxes;
    EditorLog log;
    peru::P<vltest::CRecordingListener> listener = peru::makeObject<vltest::CRecordingListener>(log);
    vltest::CHubRecorder recorder{log};
    wxUIActionSimulator simulator;
    double scale = 1;
    // Right clicks open the editor's menu; Escape closes it again.
    vltest::CPopupCloser popupCloser{&editor};

private:
    std::vector<int> m_held;
};

// --- clicks ---

TEST_F(EditorMouseTest, APlainClickInAMultipleSelectionKeepsOnlyTheClickedElementAndControlKeepsAll) {
    editor.selectElements({boxes.boxes[0], boxes.boxes[1], boxes.boxes[2]}, false);
    // Off the centre handle of the selection, which sits on (50, 20); the second click lands
    // apart from the first so that it is no double click.
    holdKey(WXK_CONTROL);
    click({50, 25});
    EXPECT_EQ(editor.getSelectionCount(), 3);
    EXPECT_TRUE(log.empty());
    releaseKeys();
    click({45, 26});
    EXPECT_EQ(vltest::selectionOf(editor), std::vector<CGraphicElement*>{boxes.boxes[1].get()});
    EXPECT_FALSE(boxes.boxes[0]->isSelected());
    EXPECT_EQ(log, (EditorLog{"selection", "listener selection"}));
}

TEST_F(EditorMouseTest, AClickTakesTheGroupAlongAndShiftAddsWithoutDropping) {
    // Elements 0 and 2 share a group, with the ungrouped 1 between them. A click on 0 therefore
    // selects two, and the Shift click on 1 makes three.
    boxes.boxes[0]->addToGroup(7);
    boxes.boxes[2]->addToGroup(7);
    click({20, 20});
    EXPECT_EQ(vltest::selectionOf(editor),
              (std::vector<CGraphicElement*>{boxes.boxes[0].get(), boxes.boxes[2].get()}));
    log.clear();
    holdKey(WXK_SHIFT);
    click({50, 25});
    EXPECT_EQ(editor.getSelectionCount(), 3);
    log.clear();
    // Shift on a selected element: the selection stays and is announced.
    click({80, 20});
    EXPECT_EQ(editor.getSelectionCount(), 3);
    EXPECT_EQ(log, (EditorLog{"selection", "listener selection"}));
}

TEST_F(EditorMouseTest, EmptyCanvasDeselectsAndWithNothingSelectedFiresNothing) {
    click({50, 45});
    EXPECT_TRUE(log.empty());
    editor.selectElement(boxes.boxes[0].get(), true);
    click({80, 45});
    EXPECT_EQ(editor.getSelectionCount(), 0);
    EXPECT_FALSE(editor.getHandle(0));
    EXPECT_EQ(log, (EditorLog{"selection", "listener selection"}));
}

TEST_F(EditorMouseTest, ARightClickSelectsAnUnselectedElementWithItsGroup) {
    boxes.boxes[1]->addToGroup(7);
    boxes.boxes[2]->addToGroup(7);
    // Element 0 is selected so that the right click has something to replace: the result is 1 and
    // its partner 2, without 0. Unlike a left click, this change reaches neither the hub nor the
    // listener.
    editor.selectElement(boxes.boxes[0].get(), true);
    click({50, 20}, wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(vltest::selectionOf(editor),
              (std::vector<CGraphicElement*>{boxes.boxes[1].get(), boxes.boxes[2].get()}));
    EXPECT_TRUE(log.empty());
    // On a selected element the selection stays whole.
    click({80, 20}, wxMOUSE_BTN_RIGHT);
    EXPECT_EQ(editor.getSelectionCount(), 2);
}

TEST_F(EditorMouseTest, WithoutMouseSelectionClicksSelectNothingButHandlesStillDrag) {
    // The selection made in code further down still works without this bit, as do its handles: the
    // click on another box leaves it alone, and the corner drag ends in one recorded Resize.
    editor.clearStyleFlags(0x800000);
    click({20, 20});
    EXPECT_EQ(editor.getSelectionCount(), 0);
    editor.selectElement(boxes.boxes[0].get(), true);
    click({50, 20});
    EXPECT_EQ(vltest::selectionOf(editor), std::vector<CGraphicElement*>{boxes.boxes[0].get()});
    const wxPoint corner = pixelOf(boxes.boxes[0]->getBoundingRect().getCorner(1));
    drag(corner, corner + wxPoint(20, 20));
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    EXPECT_EQ(editor.peekUndo()->getName(), "Resize");
}

TEST_F(EditorMouseTest, ReadOnlyStillActivatesClickableControlsButSelectsAndDragsNothing) {
    auto controls = peru::makeObject<CGraphicControls>();
    auto hotspot = peru::makeObject<CGraphicHotspot>(CRect2D(5, 35, 30, 10));
    hotspot->setFlags(hotspot->getFlags() | kControlFlagReactsToClicks);
    hotspot->setControlId(12);
    controls->addControl(hotspot.get());
    editor.setControls(controls.get());
    editor.addControlsLayer(2, controls.get());
    editor.setReadOnly(true);
    click({20, 40});
    EXPECT_EQ(log, (EditorLog{"control 12"}));
    EXPECT_EQ(recorder.controlObject, hotspot.get());
    log.clear();
    click({20, 20});
    EXPECT_EQ(editor.getSelectionCount(), 0);
    // Selecting in code still works in a read-only editor. It gives the drag a selected element to
    // be refused on; with nothing selected, an unmoved box would prove little.
    editor.selectElement(boxes.boxes[1].get(), true);
    const wxPoint centre = pixelOf({50, 20});
    drag(centre, centre + wxPoint(20, 0));
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    EXPECT_TRUE(boxes.boxes[1]->getCenter().isNear({50, 20}));
    EXPECT_TRUE(log.empty());
}

TEST_F(EditorMouseTest, ADoubleClickEditsOnlyAnEditableSelectableElement) {
    boxes.boxes[0]->setFlags(boxes.boxes[0]->getFlags() | kGraphicFlagEditable);
    moveTo({20, 25});
    simulator.MouseDblClick();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return editor.doubleClicks == 1; }));
    EXPECT_EQ(editor.edits, 1);
    moveTo({50, 25});
    simulator.MouseDblClick();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return editor.doubleClicks == 2; }));
    EXPECT_EQ(editor.edits, 1);
}

// The editor's accelerators, installed on it, reach its commands.
TEST_F(EditorMouseTest, F5ZoomsToTheSelectionThroughTheAccelerators) {
    std::vector<wxAcceleratorEntry> entries;
    editor.addAccelerators(entries);
    editor.SetAcceleratorTable(wxAcceleratorTable(int(entries.size()), entries.data()));
    editor.selectElement(boxes.boxes[1].get(), true);
    editor.setZoom(2);
    moveTo({50, 40});
    place.frame->Raise();
    // Simulated characters go to the window with the focus, and the accelerators belong to the
    // editor. The assert below stops the test when the focus does not arrive, since F5 would then
    // go elsewhere.
    editor.SetFocus();
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return editor.HasFocus(); }));
    simulator.Char(WXK_F5);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return editor.getViewRect().isNear(CRect2D(40, 10, 20, 20), 1e-9); }));
    EXPECT_DOUBLE_EQ(editor.getZoom(), 1.0);
}

// --- drags ---

TEST_F(EditorMouseTest, DraggingASelectedElementRecordsOneMoveThatUndoes) {
    editor.selectElement(boxes.boxes[1].get(), true);
    // (45, 15) lies inside the box but 5 units from its centre both ways, because the centre has a
    // handle of its own.
    const wxPoint start = pixelOf({45, 15});
    // The first move starts the drag; the next 30 pixels move the element.
    drag(start, start + wxPoint(1, 0), false);
    ASSERT_TRUE(editor.getCurrentDrag());
    EXPECT_TRUE(editor.HasCapture());
    drag(start + wxPoint(1, 0), start + wxPoint(31, 0), false);
    simulator.MouseUp();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !editor.getCurrentDrag(); }));
    EXPECT_FALSE(editor.HasCapture());
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    EXPECT_EQ(editor.peekUndo()->getName(), "Move");
    // The pixel that started the drag does not count, so the box moves by 30 of the 31 pixels. At
    // a scale of 10 that would be 3 units, from 50 to 53.
    EXPECT_NEAR(boxes.boxes[1]->getCenter().x, 50 + 30 / scale, 1e-6);
    EXPECT_NEAR(boxes.boxes[1]->getCenter().y, 20, 1e-6);
    EXPECT_TRUE(editor.getHandle(4)->getCenter().isNear(boxes.boxes[1]->getCenter()));
    // The listener is asked before the step is recorded and told after it, with the hub's two
    // events in between.
    EXPECT_EQ(log, (EditorLog{"listener asked Move", "geometry", "history", "listener executed Move"}));
    EXPECT_TRUE(editor.getCaption().empty());
    editor.getHistory()->undo();
    EXPECT_TRUE(boxes.boxes[1]->getCenter().isNear({50, 20}));
}

TEST_F(EditorMouseTest, LosingTheCaptureCancelsTheDragAndPutsTheElementBack) {
    editor.selectElement(boxes.boxes[1].get(), true);
    const wxPoint start = pixelOf({45, 15});
    drag(start, start + wxPoint(20, 10), false);
    ASSERT_TRUE(editor.getCurrentDrag());
    EXPECT_FALSE(boxes.boxes[1]->getCenter().isNear({50, 20}));
    wxMouseCaptureLostEvent lost(editor.GetId());
    lost.SetEventObject(&editor);
    editor.ProcessWindowEvent(lost);
    EXPECT_FALSE(editor.getCurrentDrag());
    EXPECT_FALSE(editor.HasCapture());
    EXPECT_TRUE(boxes.boxes[1]->getCenter().isNear({50, 20}));
    // The simulated button is still down. Its release arrives after the cancelled drag and must
    // neither record a step nor move the box.
    simulator.MouseUp();
    vltest::pumpEvents(100);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    EXPECT_TRUE(boxes.boxes[1]->getCenter().isNear({50, 20}));
    EXPECT_TRUE(log.empty());
}

TEST(EditorDestructionTest, AnEditorDestroyedDuringADragLetsTheMouseGo) {
    vltest::useShippedSkin();
    // Allocated with new so that the window can be deleted in mid-drag, which a fixture member
    // would not allow. The boxes live on the stack and outlast the editor.
    auto* place = new SEditorPlace();
    SThreeBoxes boxes;
    vltest::CTestEditor& editor = *place->editor;
    editor.setContainer(boxes.document.get());
    editor.updateTransform();
    editor.selectElement(boxes.boxes[1].get(), true);
    wxUIActionSimulator simulator;
    const CVector2D device = editor.documentToDevice({45, 15});
    simulator.MouseMove(editor.ClientToScreen(wxPoint(int(device.x), int(device.y))));
    vltest::pumpEvents(50);
    simulator.MouseDown();
    vltest::pumpEvents(30);
    simulator.MouseMove(editor.ClientToScreen(wxPoint(int(device.x) + 5, int(device.y))));
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return bool(editor.getCurrentDrag()); }));
    // The window may go later than the delete, as wx can put off destroying a frame until idle
    // time. The weak reference turns null when the window is really gone; the plain editor
    // reference must not be used after the delete.
    wxWeakRef<wxWindow> alive(&editor);
    delete place;
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !alive; }));
    EXPECT_EQ(wxWindow::GetCapture(), nullptr);
    simulator.MouseUp();
    vltest::pumpEvents(50);
}

TEST_F(EditorMouseTest, CornerAndRotateHandlesRecordOneResizeAndOneRotate) {
    editor.selectElement(boxes.boxes[1].get(), true);
    // (60, 30) is the lower right corner of the box, whose side is 20. The drag pulls it outwards,
    // and the bound of 20.5 asks for growth without fixing its amount.
    const wxPoint corner = pixelOf({60, 30});
    drag(corner, corner + wxPoint(15, 12));
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    EXPECT_EQ(editor.peekUndo()->getName(), "Resize");
    EXPECT_GT(boxes.boxes[1]->getSize().x, 20.5);

    ASSERT_TRUE(editor.getRotateHandle());
    const wxPoint arm = pixelOf(editor.getRotateHandle()->getCenter());
    const wxPoint centre = pixelOf(boxes.boxes[1]->getCenter());
    // A quarter turn about the centre, along the arm's circle in small steps.
    const double radius = std::hypot(arm.x - centre.x, arm.y - centre.y);
    moveToPixel(arm);
    simulator.MouseDown();
    vltest::pumpEvents(30);
    // Twenty steps of 3 degrees, up to 60. Device y grows downwards, so a rising angle runs
    // clockwise on the screen. The distance to the centre stays the same, apart from rounding, so
    // the angle is what changes.
    for (int degrees = 3; degrees <= 60; degrees += 3) {
        const double a = degrees * M_PI / 180;
        moveToPixel(centre + wxPoint(int(std::lround(radius * std::cos(a))), int(std::lround(radius * std::sin(a)))));
    }
    simulator.MouseUp();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !editor.getCurrentDrag(); }));
    ASSERT_EQ(editor.getHistory()->getCount(), 2);
    EXPECT_EQ(editor.peekUndo()->getName(), "Rotate");
    EXPECT_NE(boxes.boxes[1]->getRotation(), 0.0);
}

TEST_F(EditorMouseTest, ADragPaintsTheOtherElementsOnceForTheSnapshotOnly) {
    auto counting = peru::makeObject<CCountingRectangle>(CRect2D(10, 35, 20, 10), *wxBLUE);
    boxes.document->add(counting.get());
    editor.selectElement(boxes.boxes[1].get(), true);
    vltest::pumpEvents(100);
    const wxPoint start = pixelOf({45, 15});
    drag(start, start + wxPoint(1, 0), false);
    ASSERT_TRUE(editor.getCurrentDrag());
    vltest::pumpEvents(50);
    // Counted from after the start of the drag, once its first paints have been worked off. From
    // here on the resting box may be painted at most once, however many repaints the next 39
    // pixels of movement cause.
    const int before = counting->paints;
    drag(start + wxPoint(1, 0), start + wxPoint(40, 0), false);
    EXPECT_LE(counting->paints - before, 1);
    simulator.MouseUp();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !editor.getCurrentDrag(); }));
    // Without a drag the scene is painted whole again.
    vltest::pumpEvents(50);
    const int after = counting->paints;
    editor.Refresh();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return counting->paints > after; }));
}

TEST_F(EditorMouseTest, TheDraggedElementShowsAtAlphaTwoHundred) {
    editor.SetBackgroundColour(*wxWHITE);
    editor.selectElement(boxes.boxes[2].get(), true);
    const wxPoint start = pixelOf({75, 15});
    drag(start, start + wxPoint(12, 8), false);
    ASSERT_TRUE(editor.getCurrentDrag());
    ASSERT_NE(editor.getDragImage(), nullptr);
    const wxImage shot = vltest::takeSettledScreenshot("/tmp/vl-editor-drag.png");
    ASSERT_TRUE(shot.IsOk());
    // A point a quarter into the moved box, away from its handles and frame.
    const CVector2D inside = boxes.boxes[2]->getBoundingRect().getCenter();
    const CVector2D probe(inside.x - 5, inside.y - 5);
    const wxPoint client = pixelOf(probe);
    const wxPoint screen = editor.ClientToScreen(client);
    // The canvas is a chequered pattern of 8-pixel squares, and the colour under the probe follows
    // from the parity of its square. For client (20, 9) the squares are 2 and 1, the sum 3 is odd,
    // and the second colour applies.
    const bool endSquare = ((client.x / 8) + (client.y / 8)) % 2 == 0;
    const wxColour under = endSquare ? wxColour(173, 206, 237) : wxColour(218, 235, 253);
    // Red at 200 of 255 over the first colour gives about (237, 44, 51); the red channel, for one,
    // is 255 * 200/255 + 173 * 55/255.
    EXPECT_TRUE(vltest::pixelIs(shot, screen.x, screen.y, vltest::blend(*wxRED, under, 200), 2));
    simulator.MouseUp();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !editor.getCurrentDrag(); }));
    EXPECT_EQ(editor.getDragImage(), nullptr);
}

// --- auto-scroll ---

class EditorScrollTest : public EditorMouseTest {
protected:
    void SetUp() override {
        EditorMouseTest::SetUp();
        // Replaces the three boxes by a document 1000 units wide, which at zoom 3 overflows the
        // window and gives the horizontal bar room to travel.
        auto wide = vltest::documentWithBox(CRect2D(0, 0, 1000, 50));
        editor.setContainer(wide.get());
        document = wide;
        editor.setScrollBarMode(1);
        editor.setZoom(3);
        editor.Refresh();
        vltest::pumpEvents(100);
        bar = editor.getHorizontalScrollBar();
        ASSERT_TRUE(bar->IsShown());
        ASSERT_TRUE(bar->IsEnabled());
        ASSERT_GT(bar->GetRange() - bar->GetThumbSize(), 80);
    }
    void thumbAt(int position) { bar->SetScrollbar(position, bar->GetThumbSize(), bar->GetRange(), bar->GetPageSize()); }
    void mouseInto(int direction) {
        const CRect2D rect = editor.getScrollArrowRect(direction);
        ASSERT_GT(rect.width, 0);
        moveToPixel(wxPoint(int(rect.left + rect.width / 2), int(rect.top + rect.height / 2)));
    }
    // Calls the timer's handler directly, which gives a tick per call without waiting for the
    // clock.
    int tick() {
        wxTimerEvent event(*editor.getAutoScrollTimer());
        editor.onAutoScrollTimer(event);
        return bar->GetThumbPosition();
    }

    peru::P<CGraphicDocument> document;
    wxScrollBar* bar = nullptr;
};

TEST_F(EditorScrollTest, TheSpeedGrowsByHalfAPositionPerTickAndResetsOutsideTheZone) {
    thumbAt(50);
    mouseInto(2);
    std::vector<int> positions;
    for (int i = 0; i < 5; ++i) positions.push_back(tick());
    // Each tick adds 0.5 to the speed, then the speed to the position, and drops the fraction: 50
    // + 0.5 gives 50, 50 + 1 gives 51, 51 + 1.5 gives 52, 52 + 2 gives 54 and 54 + 2.5 gives 56.
    EXPECT_EQ(positions, (std::vector<int>{50, 51, 52, 54, 56}));
    EXPECT_DOUBLE_EQ(editor.getScrollSpeed(2), 2.5);
    moveToPixel(wxPoint(200, 100));
    EXPECT_EQ(tick(), 56);
    EXPECT_DOUBLE_EQ(editor.getScrollSpeed(2), 0);

    thumbAt(50);
    mouseInto(0);
    // The fraction is dropped from the result and not from the speed, so going down shows on the
    // very first tick: 50 - 0.5 = 49.5 becomes 49.
    EXPECT_EQ(tick(), 49);
    // The pointer is still in the zone, but with the thumb at 8 there is no scrolling that way;
    // the speed must fall back to 0 rather than build up.
    thumbAt(8);
    EXPECT_FALSE(editor.canScroll(0));
    EXPECT_EQ(tick(), 8);
    EXPECT_DOUBLE_EQ(editor.getScrollSpeed(0), 0);
    // Without the style bit a tick does nothing.
    thumbAt(50);
    editor.clearStyleFlags(0x100000);
    EXPECT_EQ(tick(), 50);
}

// --- tooltips ---

TEST_F(EditorMouseTest, TooltipsNameTheContentBoxTheControlsHintOrNothing) {
    boxes.boxes[0]->setHintText("First box");
    moveTo({50, 45});
    const CRect2D box = boxes.document->getContentBox();
    const wxString expected = "Content: " + formatMeasurement(box.left, 1, 1, true) + " , " +
                              formatMeasurement(box.top, 1, 1, true) + " " +
                              formatMeasurement(box.width, 1, 1, true) + " x " +
                              formatMeasurement(box.height, 1, 1, true);
    EXPECT_EQ(editor.GetToolTipText(), expected);
    EXPECT_TRUE(editor.GetToolTipText().StartsWith("Content: 0"));
    moveTo({20, 20});
    EXPECT_EQ(editor.GetToolTipText(), "First box");

    auto controls = peru::makeObject<CGraphicControls>();
    auto hotspot = peru::makeObject<CGraphicHotspot>(CRect2D(40, 35, 30, 10));
    hotspot->setHintText("Drop here");
    controls->addControl(hotspot.get());
    editor.addControlsLayer(2, controls.get());
    // With this bit cleared the tips for elements and for the content box are gone, while a
    // control's hint still shows; the three moves below go through one of each.
    editor.clearStyleFlags(0x8000);
    moveTo({55, 40});
    EXPECT_EQ(editor.GetToolTipText(), "Drop here");
    moveTo({20, 20});
    EXPECT_EQ(editor.GetToolTipText(), "");
    moveTo({50, 45});
    EXPECT_EQ(editor.GetToolTipText(), "");
}

// --- the clipboard ---

// Runs xclip in the background while the toolkit answers the clipboard's requests.
std::string xclipOutput(const std::string& arguments) {
    static int serial = 0;
    const std::string base = "/tmp/vl-editor-xclip-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    // When the editor owns the clipboard, xclip asks this very process for the data, so waiting
    // for it in std::system would block the event loop that has to answer. It runs in the
    // background instead, and the .done file appears once its output is complete. The 10 second
    // timeout ends xclip if no answer comes, so the file still appears.
    const std::string command = "(timeout 10 xclip -display " + vltest::CXvfbEnvironment::display() + " " +
                                arguments + " > " + base + ".out 2>&1; touch " + base + ".done) &";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return access((base + ".done").c_str(), F_OK) == 0; }, 15000));
    std::ifstream in(base + ".out");
    std::stringstream text;
    text << in.rdbuf();
    std::remove((base + ".out").c_str());
    std::remove((base + ".done").c_str());
    return text.str();
}

TEST_F(EditorMouseTest, CopyPutsTheGraphicDocumentOnTheClipboard) {
    editor.selectElements({boxes.boxes[0], boxes.boxes[2]}, false);
    wxCommandEvent copy(wxEVT_MENU, 5211);
    editor.ProcessWindowEvent(copy);
    const std::string targets = xclipOutput("-selection clipboard -t TARGETS -o");
    EXPECT_NE(targets.find("brindell.graphics.graphic-document"), std::string::npos) << targets;
    // The copy leaves the document and the selection as they were.
    EXPECT_EQ(boxes.document->getCount(), 3);
    EXPECT_EQ(editor.getSelectionCount(), 2);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] {
        wxTheApp->ProcessIdle();
        return editor.enabled(5212) == 1;
    }));
}

// xclip keeps offering the text while it runs in the foreground; its end leaves the clipboard
// without an owner. (An empty input would still offer an empty text.)
class CXclipText {
public:
    explicit CXclipText(const std::string& text) {
        const std::string pidFile = "/tmp/vl-editor-xclip-pid-" + std::to_string(::getpid());
        // The text stands in single quotes for the shell, so it must not contain one. printf adds
        // no newline. $! is the process id of the last command in the pipe, xclip, and it is
        // written by the foreground part of the shell line, so the file can be read as soon as
        // std::system returns.
        const std::string command = "printf '%s' '" + text + "' | xclip -quiet -display " +
                                    vltest::CXvfbEnvironment::display() +
                                    " -selection clipboard -i > /dev/null 2>&1 & echo $! > " + pidFile;
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(pidFile);
        in >> m_pid;
        std::remove(pidFile.c_str());
        EXPECT_GT(m_pid, 0);
    }
    ~CXclipText() { stop(); }
    void stop() {
        // The check matters because kill with process id 0 signals the whole process group, the
        // test program included. Zeroing the id makes a second call do nothing, as when the
        // destructor follows an explicit stop.
        if (m_pid > 0) ::kill(m_pid, SIGTERM);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

TEST_F(EditorMouseTest, PasteIsEnabledByTextOnTheClipboardAndDisabledWhenItIsGone) {
    CXclipText text("plain words");
    // Text only, once xclip holds the clipboard.
    std::string targets;
    // xclip takes the clipboard over some time after it is started, so the targets are polled, up
    // to 50 times, until plain text is listed.
    for (int attempt = 0; attempt < 50 && targets.find("UTF8_STRING") == std::string::npos; ++attempt) {
        vltest::pumpEvents(50);
        targets = xclipOutput("-selection clipboard -t TARGETS -o");
    }
    ASSERT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("brindell"), std::string::npos) << targets;
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return editor.enabled(5212) == 1; }, 8000));
    // Read-only disables it whatever the clipboard holds.
    editor.setReadOnly(true);
    EXPECT_EQ(editor.enabled(5212), 0);
    editor.setReadOnly(false);
    EXPECT_EQ(editor.enabled(5212), 1);
    // With xclip gone the clipboard has no owner, and Paste must turn off again without any action
    // in the editor.
    text.stop();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return editor.enabled(5212) == 0; }, 8000));
}

}  // namespace
