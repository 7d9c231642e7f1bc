// The editor's own model: set-up, selection, the history with its
// notifications and listener, update-UI rules, accelerators, handles and
// the labels of the host's controls, on the test program's Xvfb.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/dcmemory.h>
#include <wx/xrc/xmlres.h>

#include "base/tests/SystemTestHelpers.h"

#include "graphics/editing/tests/EditorTestSupport.h"
#include "graphics/view/ElementOperations.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::EditorLog;
using vltest::SEditorPlace;
using vltest::SThreeBoxes;

// Runs during static initialisation, so the environment is registered before main starts the
// tests. Googletest takes ownership and deletes it, so nothing may delete this pointer. The
// variable exists because a call at namespace scope needs something to initialise.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Drives executeOperation down the path where the listener agrees but the operation itself reports
// failure. It changes nothing, so undo has nothing to take back.
class CFailingOperation : public COperation {
public:
    CFailingOperation() : COperation("Fails") {}
    bool execute() override { return false; }
    void undo() override {}
};

// One editor showing a document of three boxes, with a listener and a hub recorder that write into
// the same log. Sharing the log is what lets a test check the order between hub notifications and
// listener calls, not just that both happened.
class EditorCoreTest : public ::testing::Test {
protected:
    // The container is set before the listener and the recorder are attached, so its own
    // notifications stay out of the log. Tests that compare the whole log without clearing it
    // first depend on this order.
    void SetUp() override {
        editor.setContainer(boxes.document.get());
        editor.setEditorListener(listener.get());
        recorder.subscribeAll(editor);
        vltest::pumpEvents(30);
    }
    // Runs before the fixture's members are destroyed, so the editor and the recorder are both
    // still alive when they part.
    void TearDown() override { recorder.unsubscribeAll(editor); }

    // Builds the move without executing it; the box stays put until executeOperation runs it.
    // Callers pass moveOf(...).get() straight into that call, which works because the temporary
    // lives to the end of the full expression.
    peru::P<COperationMove> moveOf(CGraphicElement* element, const CVector2D& offset) {
        auto move = peru::makeObject<COperationMove>(boxes.document.get(), "Move");
        move->addElement(element);
        move->setOffset(offset);
        return move;
    }

    // Declaration order matters from here on: the editor reference is bound from place, and the
    // listener and recorder are built from log. Members are initialised top to bottom and
    // destroyed in reverse, so moving one above what it uses would break the set-up.
    SEditorPlace place;
    vltest::CTestEditor& editor = *place.editor;
    SThreeBoxes boxes;
    EditorLog log;
    peru::P<vltest::CRecordingListener> listener = peru::makeObject<vltest::CRecordingListener>(log);
    vltest::CHubRecorder recorder{log};
};

// Uses its own place instead of the fixture, whose SetUp would already have given the editor a
// container and a listener.
TEST(EditorConstructionTest, StartsWithAllStyleFlagsTheCaptionLineAndAnEmptyHistory) {
    SEditorPlace place;
    CEditor& editor = *place.editor;
    // The 25 lowest bits are set, among them 0x80000, which the rotate handle depends on.
    EXPECT_EQ(editor.getStyleFlags(), 0x1FFFFFFu);
    EXPECT_TRUE(editor.isCaptionVisible());
    EXPECT_EQ(editor.getColours().mode, 1);
    EXPECT_EQ(editor.getColours().start, wxColour(218, 235, 253));
    EXPECT_EQ(editor.getColours().end, wxColour(173, 206, 237));
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    EXPECT_FALSE(editor.peekUndo());
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_EQ(editor.getSelectionCount(), 0);
    for (int hub = 0; hub < CEditor::kHubCount; ++hub) EXPECT_NE(editor.getHub(CEditor::EHub(hub)), nullptr);
}

TEST(EditorConstructionTest, TheCanvasIsTheCheckerboardOnScreen) {
    SEditorPlace place(wxBORDER_NONE);
    place.editor->setContainer(vltest::documentWithBox(CRect2D(0, 0, 100, 50)).get());
    const wxImage shot = vltest::takeSettledScreenshot("/tmp/vl-editor-canvas.png");
    ASSERT_TRUE(shot.IsOk());
    // The shot is sampled in screen coordinates, so the client origin has to be translated before
    // any pixel is read.
    const wxPoint origin = place.editor->ClientToScreen(wxPoint(0, 0));
    // The squares are 8 pixels wide and start with the end colour at the origin. One square to the
    // right gives the start colour, and one further down gives the end colour again, which tells a
    // checkerboard from plain stripes.
    EXPECT_TRUE(vltest::pixelIs(shot, origin.x, origin.y, wxColour(173, 206, 237)));
    EXPECT_TRUE(vltest::pixelIs(shot, origin.x + 8, origin.y, wxColour(218, 235, 253)));
    EXPECT_TRUE(vltest::pixelIs(shot, origin.x + 8, origin.y + 8, wxColour(173, 206, 237)));
}

// Covers two-step creation: default constructor, Create, then init. A listener has to be set after
// init to stay, while controls may be set before it.
TEST(EditorConstructionTest, InitDropsAListenerSetBeforeItButKeepsTheControls) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "editor");
    auto* editor = new CEditor();
    ASSERT_TRUE(editor->Create(frame, wxID_ANY, wxPoint(0, 0), wxSize(200, 100)));
    EditorLog log;
    const auto listener = peru::makeObject<vltest::CRecordingListener>(log);
    const auto controls = peru::makeObject<CGraphicControls>();
    editor->setEditorListener(listener.get());
    editor->setControls(controls.get());
    editor->init();
    EXPECT_FALSE(editor->getEditorListener());
    EXPECT_EQ(editor->getControls().get(), controls.get());
    EXPECT_EQ(editor->getStyleFlags(), 0x1FFFFFFu);
    // Destroying a top-level window only queues it for deletion. Pumping events lets the frame and
    // its child editor go while the listener, controls and log on this stack still exist.
    frame->Destroy();
    vltest::pumpEvents(30);
}

TEST(EditorXrcTest, AResourceNodeOfClassCEditorMakesAnInitialisedEditor) {
    vltest::CTempFolder folder;
    vltest::writeFile(folder / "editor.xrc", R"(<?xml version="1.0"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="CEditor" name="canvas">
    <pos>5,6</pos>
    <size>220,120</size>
  </object>
</resource>
)");
    wxXmlResource resources(wxXRC_USE_LOCALE);
    // The resource object takes ownership of the handler. It must be added before LoadObject,
    // since the class name in the XML is matched against the registered handlers.
    resources.AddHandler(new CEditorXmlHandler());
    ASSERT_TRUE(resources.Load(wxString::FromUTF8((folder / "editor.xrc").c_str())));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "xrc");
    wxObject* made = resources.LoadObject(frame, "canvas", "CEditor");
    // wxDynamicCast yields null for a null object as well as for one of another class, so the
    // assertion below covers both a failed load and a wrong type.
    auto* editor = wxDynamicCast(made, CEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetParent(), frame);
    EXPECT_EQ(editor->GetPosition(), wxPoint(5, 6));
    EXPECT_EQ(editor->GetSize(), wxSize(220, 120));
    // Flags, colours and history match those of a fully set-up editor, which shows that loading
    // ran the initialisation without a separate call from the test.
    EXPECT_EQ(editor->getStyleFlags(), 0x1FFFFFFu);
    EXPECT_EQ(editor->getColours().mode, 1);
    EXPECT_TRUE(editor->getHistory());
    frame->Destroy();
    vltest::pumpEvents(30);
}

TEST_F(EditorCoreTest, SetContainerClearsMarksSelectionHandlesAndHistoryThenTellsHistoryAndSelection) {
    // Gives the editor a selection, a history entry and handles first, so that there is something
    // for setContainer to clear.
    editor.selectElement(boxes.boxes[0].get(), true);
    ASSERT_TRUE(editor.executeOperation(moveOf(boxes.boxes[0].get(), {1, 0}).get()));
    ASSERT_TRUE(editor.getHandle(0));
    SThreeBoxes other;
    // These marks are set on the elements directly, behind the editor's back. The incoming
    // document must lose them too, or boxes would look selected while the selection count is 0.
    other.boxes[1]->setSelected(true);
    other.boxes[2]->setSelected(true);
    // Drops the entries the move above produced, leaving just those of setContainer to compare.
    log.clear();

    editor.setContainer(other.document.get());
    EXPECT_EQ(log, (EditorLog{"history", "selection", "listener selection"}));
    EXPECT_EQ(editor.getSelectionCount(), 0);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    for (int i = 0; i < 9; ++i) EXPECT_FALSE(editor.getHandle(i)) << i;
    EXPECT_FALSE(editor.getRotateHandle());
    for (const auto& box : other.boxes) EXPECT_FALSE(box->isSelected());
    EXPECT_FALSE(boxes.boxes[0]->isSelected());
}

TEST_F(EditorCoreTest, SelectingASelectedElementAgainChangesNothingAndDoesNotRepaint) {
    editor.selectElement(boxes.boxes[1].get(), true);
    EXPECT_TRUE(boxes.boxes[1]->isSelected());
    const int refreshes = editor.refreshes;
    // Holding the pointer keeps the first handle alive. A rebuilt handle therefore could not take
    // over its address, and the equality below really means that the handles were not rebuilt.
    const peru::P<CGraphicHandle> handle = editor.getHandle(0);
    editor.selectElement(boxes.boxes[1].get(), true);
    EXPECT_EQ(editor.refreshes, refreshes);
    EXPECT_EQ(editor.getSelectionCount(), 1);
    EXPECT_EQ(editor.getHandle(0), handle);
    // selectElement leaves notifying to its caller; selectElements does it when its second
    // argument is true.
    EXPECT_TRUE(log.empty());
}

TEST_F(EditorCoreTest, DeselectAllClearsTheMarksAndFiresNothing) {
    editor.selectElement(boxes.boxes[0].get(), false);
    editor.selectElement(boxes.boxes[2].get(), true);
    editor.deselectAll(true);
    EXPECT_EQ(editor.getSelectionCount(), 0);
    for (const auto& box : boxes.boxes) EXPECT_FALSE(box->isSelected());
    EXPECT_FALSE(editor.getHandle(4));
    EXPECT_TRUE(log.empty());
}

TEST_F(EditorCoreTest, SelectingWithTheGroupTakesEveryMemberInDocumentOrder) {
    boxes.boxes[0]->addToGroup(7);
    boxes.boxes[2]->addToGroup(7);
    boxes.boxes[1]->addToGroup(3);
    // The element passed in comes first in the selection, ahead of its fellow member box 0,
    // although box 0 is earlier in the document. Box 1 belongs to group 3 and stays out.
    editor.selectElementWithGroup(boxes.boxes[2].get(), true);
    EXPECT_EQ(vltest::selectionOf(editor),
              (std::vector<CGraphicElement*>{boxes.boxes[2].get(), boxes.boxes[0].get()}));
    EXPECT_TRUE(editor.getHandle(4));
    EXPECT_TRUE(log.empty());
}

TEST_F(EditorCoreTest, SelectElementsSelectsEachAndNotifiesOnlyWhenAsked) {
    // Box 1 is listed twice but selected once, at its first position.
    editor.selectElements({boxes.boxes[1], boxes.boxes[0], boxes.boxes[1]}, false);
    EXPECT_EQ(vltest::selectionOf(editor),
              (std::vector<CGraphicElement*>{boxes.boxes[1].get(), boxes.boxes[0].get()}));
    EXPECT_TRUE(log.empty());
    // Adds to the existing selection instead of replacing it, hence 2 + 1 = 3. The hub is told
    // before the listener.
    editor.selectElements({boxes.boxes[2]}, true);
    EXPECT_EQ(editor.getSelectionCount(), 3);
    EXPECT_EQ(log, (EditorLog{"selection", "listener selection"}));
}

// The listener is asked before anything is executed. Its refusal ends executeOperation at once, so
// the log holds just the question and there is no "executed" entry or repaint.
TEST_F(EditorCoreTest, ARefusedOperationTouchesNeitherHistoryHubsNorWindow) {
    listener->allow = false;
    const int refreshes = editor.refreshes;
    const CVector2D centre = boxes.boxes[0]->getCenter();
    EXPECT_FALSE(editor.executeOperation(moveOf(boxes.boxes[0].get(), {5, 5}).get()));
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    EXPECT_EQ(editor.refreshes, refreshes);
    EXPECT_EQ(log, (EditorLog{"listener asked Move"}));
    EXPECT_TRUE(boxes.boxes[0]->getCenter().isNear(centre));
}

TEST_F(EditorCoreTest, AnExecutedOperationIsRecordedThenAnnouncedThenRepainted) {
    const int refreshes = editor.refreshes;
    EXPECT_TRUE(editor.executeOperation(moveOf(boxes.boxes[0].get(), {5, 5}).get()));
    // The order is part of the contract: by the time the listener hears "executed", the geometry
    // and history subscribers have already been told.
    EXPECT_EQ(log, (EditorLog{"listener asked Move", "geometry", "history", "listener executed Move"}));
    EXPECT_EQ(editor.refreshes, refreshes + 1);
    EXPECT_EQ(editor.getHistory()->getCount(), 1);
    EXPECT_EQ(editor.peekUndo()->getName(), "Move");
    // Box 0 starts centred at (20, 20), so an offset of (5, 5) puts it at (25, 25).
    EXPECT_TRUE(boxes.boxes[0]->getCenter().isNear({25, 25}));
}

// Unlike a refusal, a failure comes after execution was tried. The listener therefore still hears
// "executed" and the window is repainted once, but no hub fires and there is nothing to undo.
TEST_F(EditorCoreTest, AFailingOperationIsOnlyReportedToTheListenerAndRepainted) {
    const int refreshes = editor.refreshes;
    EXPECT_FALSE(editor.executeOperation(peru::makeObject<CFailingOperation>().get()));
    EXPECT_EQ(log, (EditorLog{"listener asked Fails", "listener executed Fails"}));
    EXPECT_EQ(editor.refreshes, refreshes + 1);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
}

TEST_F(EditorCoreTest, SelectionToOperationBoundsAndZoom) {
    editor.selectElements({boxes.boxes[2], boxes.boxes[0]}, false);
    auto move = peru::makeObject<COperationMove>(boxes.document.get(), "Move");
    editor.addSelectionToOperation(move.get());
    ASSERT_EQ(move->getElementCount(), 2);
    // Elements enter the operation in selection order, not document order, so box 2 comes first.
    EXPECT_EQ(move->getElement(0).get(), boxes.boxes[2].get());
    // The union of boxes 0 and 2 runs from x 10 to 90 and y 10 to 30. With nothing selected the
    // result is a zero rectangle at the origin, so callers cannot tell it from real bounds by
    // position alone.
    EXPECT_TRUE(editor.getSelectionBounds().isNear(CRect2D(10, 10, 80, 20), 1e-9));
    editor.deselectAll(false);
    EXPECT_TRUE(editor.getSelectionBounds().isNear(CRect2D(0, 0, 0, 0), 1e-9));
}

// --- update-UI ---

struct SUpdateCase {
    int id;
    // How many boxes to select, counted from the first. It is used as an index bound on the
    // fixture's boxes, so it must not exceed three.
    int selected;
    bool readOnly;
    // 1 for enabled, 0 for disabled and -1 when no update-UI handler answers for the id.
    int expected;
};

// Takes WithParamInterface instead of TestWithParam because EditorCoreTest already derives from
// Test, and a second Test base would be ambiguous.
class EditorUpdateTest : public EditorCoreTest, public ::testing::WithParamInterface<SUpdateCase> {};

TEST_P(EditorUpdateTest, EnablesEachCommandByItsRule) {
    const SUpdateCase& c = GetParam();
    for (int i = 0; i < c.selected; ++i) editor.selectElement(boxes.boxes[i].get(), true);
    editor.setReadOnly(c.readOnly);
    EXPECT_EQ(editor.enabled(c.id), c.expected)
        << "command " << c.id << " with " << c.selected << " selected" << (c.readOnly ? ", read-only" : "");
}

// Each row is id, selected boxes, read-only, expected result. The rows around a limit belong
// together: 5215 is enabled with 2 selected but not with 0 or 3, and 5203 with 1 but not with 0 or
// 2. The read-only rows for 5200, 5217, 5215, 5203 and 5209 repeat a selection that is enabled
// otherwise, so the flag alone accounts for the 0.
INSTANTIATE_TEST_SUITE_P(
    Rules, EditorUpdateTest,
    ::testing::Values(SUpdateCase{5215, 3, false, 0}, SUpdateCase{5216, 3, false, 0}, SUpdateCase{5215, 2, false, 1},
                      SUpdateCase{5216, 2, false, 1}, SUpdateCase{5215, 0, false, 0}, SUpdateCase{5203, 1, false, 1},
                      SUpdateCase{5203, 2, false, 0}, SUpdateCase{5203, 0, false, 0}, SUpdateCase{5209, 0, false, 0},
                      SUpdateCase{5209, 1, false, 1}, SUpdateCase{5211, 2, false, 1}, SUpdateCase{5229, 1, false, 1},
                      SUpdateCase{5200, 0, false, 1}, SUpdateCase{5217, 0, false, 1}, SUpdateCase{5300, 0, false, 1},
                      SUpdateCase{5208, 0, false, 0}, SUpdateCase{5200, 0, true, 0}, SUpdateCase{5217, 0, true, 0},
                      SUpdateCase{5215, 2, true, 0}, SUpdateCase{5203, 1, true, 0}, SUpdateCase{5209, 1, true, 0},
                      SUpdateCase{5207, 0, true, 0}, SUpdateCase{5212, 0, true, 0},
                      // No update-UI handler of its own.
                      SUpdateCase{5219, 1, false, -1}, SUpdateCase{5213, 1, false, -1}));

TEST_F(EditorCoreTest, SelectAllNeedsAnElementAndClearBackgroundABackgroundElement) {
    auto empty = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    editor.setContainer(empty.get());
    EXPECT_EQ(editor.enabled(5200), 0);
    EXPECT_EQ(editor.enabled(5217), 1);
    editor.setContainer(boxes.document.get());
    EXPECT_EQ(editor.enabled(5208), 0);
    // The tagged box is not selected, so the command depends on the document's contents and not on
    // the selection.
    boxes.boxes[1]->addTag("background");
    EXPECT_EQ(editor.enabled(5208), 1);
    editor.setReadOnly(true);
    EXPECT_EQ(editor.enabled(5208), 0);
    editor.selectElement(boxes.boxes[0].get(), true);
    editor.resetDocument();
    // Nothing stays selected of a document no longer shown.
    EXPECT_EQ(editor.getSelectionCount(), 0);
    EXPECT_FALSE(boxes.boxes[0]->isSelected());
    EXPECT_FALSE(editor.getHandle(0));
    // Read-only would disable these commands by itself. Lifting it first makes the missing
    // document the reason for the zeros below.
    editor.setReadOnly(false);
    EXPECT_EQ(editor.enabled(5217), 0);
    EXPECT_EQ(editor.enabled(5200), 0);
    // No document at all.
    editor.setContainer(nullptr);
    EXPECT_EQ(editor.enabled(5217), 0);
    EXPECT_EQ(editor.enabled(5215), 0);
    // With no document no centre can be occupied, so the starting point comes back unchanged.
    EXPECT_TRUE(editor.findFreeCenter({3, 4}, 5).isNear({3, 4}));
    const wxImage painted = vltest::paintedView(editor);
    EXPECT_TRUE(painted.IsOk());
}

// --- helpers of the commands ---

TEST_F(EditorCoreTest, FindFreeCenterStepsPastEveryOccupiedCentre) {
    auto document = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    editor.setContainer(document.get());
    EXPECT_TRUE(editor.findFreeCenter({10, 10}, 5).isNear({10, 10}));
    // Found in the reverse order, so the search has to start over after each step.
    vltest::addRectangle(*document, CRect2D(10, 10, 10, 10));
    // This box is centred at (10, 10) and the one added before it at (15, 15). Starting from (10,
    // 10), the search steps by 5 on both axes to (15, 15), finds that taken as well and ends at
    // (20, 20). A single pass would already have gone by the first box and stopped at (15, 15).
    vltest::addRectangle(*document, CRect2D(0, 0, 20, 20));
    EXPECT_TRUE(editor.findFreeCenter({10, 10}, 5).isNear({20, 20}));
    // Only centres count, not overlap: (11, 10) lies inside the larger box and is still free.
    EXPECT_TRUE(editor.findFreeCenter({11, 10}, 5).isNear({11, 10}));
    // A step that goes nowhere ends the search at once instead of never.
    EXPECT_TRUE(editor.findFreeCenter({10, 10}, 0).isNear({10, 10}));
    EXPECT_TRUE(editor.findFreeCenter({10, 10}, std::nan("")).isNear({10, 10}));
}

TEST_F(EditorCoreTest, TransparentHitTestFollowsTheFirstSelectedElementAndIsNoChangeOfTheHistory) {
    // Starts from mixed tags. Box 0 is first in the selection and has no tag, so the first toggle
    // tags all three boxes and the second, finding box 0 tagged, clears all three. Flipping each
    // box by itself would have left box 1 out of step.
    boxes.boxes[1]->addTag("transparent-hit");
    editor.selectElements({boxes.boxes[0], boxes.boxes[1], boxes.boxes[2]}, false);
    editor.toggleTransparentHitTest();
    for (const auto& box : boxes.boxes) EXPECT_TRUE(box->hasTag("transparent-hit"));
    editor.toggleTransparentHitTest();
    for (const auto& box : boxes.boxes) EXPECT_FALSE(box->hasTag("transparent-hit"));
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    EXPECT_TRUE(log.empty());
    // Through its command, too.
    wxCommandEvent command(wxEVT_MENU, 5219);
    // The handler runs before this call returns, so the tags can be checked right away without
    // pumping events.
    editor.ProcessWindowEvent(command);
    for (const auto& box : boxes.boxes) EXPECT_TRUE(box->hasTag("transparent-hit"));
}

TEST_F(EditorCoreTest, AcceleratorsFollowTheViewsOwnInOrder) {
    std::vector<wxAcceleratorEntry> entries;
    editor.addAccelerators(entries);
    // Three entries come from the view and 18 from the editor. The assertion also guards the
    // indexing below, which reads up to entry 3 + 17 = 20.
    ASSERT_EQ(entries.size(), 3u + 18u);
    EXPECT_EQ(entries[0].GetCommand(), kViewZoomAll);
    struct {
        int flags;
        int key;
        int command;
    } const expected[] = {
        {wxACCEL_NORMAL, WXK_F5, 5229}, {wxACCEL_NORMAL, WXK_DELETE, 5209}, {wxACCEL_CTRL, 'Z', 5201},
        {wxACCEL_CTRL, 'Y', 5202},      {wxACCEL_CTRL, 'X', 5210},          {wxACCEL_CTRL, 'C', 5211},
        {wxACCEL_CTRL, 'V', 5212},      {wxACCEL_CTRL, 'D', 5214},          {wxACCEL_CTRL, 'A', 5200},
        {wxACCEL_CTRL, 'E', 5203},      {wxACCEL_CTRL, 'F', 5215},          {wxACCEL_CTRL, 'B', 5216},
        {wxACCEL_CTRL, 'L', 5221},      {wxACCEL_CTRL, 'R', 5226},          {wxACCEL_CTRL, 'Q', 5222},
        {wxACCEL_CTRL, 'W', 5223},      {wxACCEL_CTRL, 'T', 5217},          {wxACCEL_CTRL, 'I', 5227},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const wxAcceleratorEntry& entry = entries[3 + i];
        EXPECT_EQ(entry.GetFlags(), expected[i].flags) << i;
        EXPECT_EQ(entry.GetKeyCode(), expected[i].key) << i;
        EXPECT_EQ(entry.GetCommand(), expected[i].command) << i;
    }
}

// --- handles ---

TEST_F(EditorCoreTest, OffAxisSelectionsShowOnlyTheCornerAndCentreHandles) {
    boxes.boxes[0]->setRotation(45);
    editor.selectElement(boxes.boxes[0].get(), true);
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(editor.getHandle(i));
        // At 45 degrees handles 5 to 8 are hidden but still exist, so code that looks a handle up
        // by number finds it either way.
        EXPECT_EQ(editor.getHandle(i)->isVisible(), i <= 4) << i;
        EXPECT_EQ(editor.getHandle(i)->getHandleNumber(), i);
    }
    ASSERT_TRUE(editor.getRotateHandle());
    // Nine handles and the rotate handle, in that order.
    ASSERT_EQ(editor.getHandleContainer()->getCount(), 10);
    EXPECT_EQ(editor.getHandleContainer()->getControl(9).get(), editor.getRotateHandle().get());
    // Selecting an already selected element changes nothing, so without this step the handles
    // would keep the visibility worked out for 45 degrees.
    editor.deselectAll(true);
    // A quarter turn leaves the sides parallel to the axes, so it counts as on-axis and all nine
    // handles show.
    boxes.boxes[0]->setRotation(90);
    editor.selectElement(boxes.boxes[0].get(), true);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(editor.getHandle(i)->isVisible()) << i;
}

TEST_F(EditorCoreTest, TheRotateHandleSitsOnAnArmOfPointSixHalfDiagonals) {
    auto document = vltest::documentWithBox(CRect2D(0, 0, 200, 100));
    const auto box = vltest::addRectangle(*document, CRect2D(0, 0, 100, 40));
    editor.setContainer(document.get());
    editor.selectElement(box.get(), true);
    ASSERT_TRUE(editor.getRotateHandle());
    // The arm is based on the height of 40, here the shorter side. A square of that side has a
    // half diagonal of 40 / sqrt(2) = 28.28, and 0.6 of it is 16.97. The handle thus sits to the
    // right of the centre (50, 20), at about x = 66.97.
    EXPECT_NEAR(editor.getRotateHandle()->getCenter().x - 50, 0.6 * 40 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(editor.getRotateHandle()->getCenter().y, 20, 1e-9);
    EXPECT_NEAR(editor.getRotateHandle()->getCenter().x - 50, 16.97, 0.01);
    EXPECT_TRUE(editor.getHandle(2)->getCenter().isNear({100, 40}));
    // Without the style bit no rotate handle is made.
    editor.clearStyleFlags(0x80000);
    // The element is still selected, so the nine ordinary handles are made again and just the
    // rotate handle is missing.
    editor.rebuildHandles();
    EXPECT_FALSE(editor.getRotateHandle());
    EXPECT_EQ(editor.getHandleContainer()->getCount(), 9);
}

TEST_F(EditorCoreTest, TheHandleLayerSurvivesClearingTheLayers) {
    editor.selectElement(boxes.boxes[0].get(), true);
    editor.clearLayers();
    ASSERT_EQ(editor.getLayers().size(), 1u);
    // The surviving layer must be the same container object, not an empty replacement, or the
    // selected box would lose its handles.
    EXPECT_EQ(editor.getLayers()[0].m_nOrder, 1);
    EXPECT_EQ(editor.getLayers()[0].m_controls.get(), editor.getHandleContainer().get());
}

// --- labels of the host's controls ---

class EditorLabelTest : public EditorCoreTest {
protected:
    // A control over the given pixel rectangle of the editor.
    peru::P<CGraphicHotspot> controlOver(const wxRect& pixels, const wxString& text) {
        // The conversions below depend on the current transform, which has to be brought up to
        // date after SetUp changed the container.
        editor.updateTransform();
        const CVector2D a = editor.deviceToDocument({double(pixels.x), double(pixels.y)});
        // GetRight and GetBottom name the last pixel inside the rectangle, so 1 is added to reach
        // the outer edge. For x 100 and width 30 that is 129 + 1 = 130.
        const CVector2D b = editor.deviceToDocument({double(pixels.GetRight() + 1), double(pixels.GetBottom() + 1)});
        auto control = peru::makeObject<CGraphicHotspot>(CRect2D(a.x, a.y, b.x - a.x, b.y - a.y));
        control->setText(text);
        controls->addControl(control.get());
        return control;
    }
    // Grey pixels of the label inside the rectangle.
    static int greyPixels(const wxImage& image, const wxRect& rect) {
        int count = 0;
        for (int y = rect.y; y < rect.GetBottom() + 1; ++y) {
            for (int x = rect.x; x < rect.GetRight() + 1; ++x) {
                // The tolerance of 12 accepts slight blending of the grey but leaves out the paler
                // edge pixels of smoothed text. Both checkerboard colours are far outside it.
                if (vltest::colourNear(vltest::pixelAt(image, x, y), wxColour(128, 128, 128), 12)) ++count;
            }
        }
        return count;
    }
    // The rectangle the grey pixels span, empty when there are none.
    static wxRect greyBounds(const wxImage& image) {
        wxRect bounds;
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                if (!vltest::colourNear(vltest::pixelAt(image, x, y), wxColour(128, 128, 128), 12)) continue;
                // The first match starts the bounds and later ones widen them, a pixel at a time.
                bounds = bounds.IsEmpty() ? wxRect(x, y, 1, 1) : bounds.Union(wxRect(x, y, 1, 1));
            }
        }
        return bounds;
    }
    wxSize measure(const wxString& text) {
        // The bitmap is declared before the DC so that it outlives it; a bitmap must not go while
        // it is still selected into a DC. Its size does not affect the text extent.
        wxBitmap bitmap(10, 10, 24);
        wxMemoryDC dc(bitmap);
        dc.SetFont(*wxNORMAL_FONT);
        return dc.GetTextExtent(text);
    }

    void SetUp() override {
        EditorCoreTest::SetUp();
        // Swaps the three boxes for a document without elements, so that grey pixels in the
        // painted view can be put down to the labels.
        editor.setContainer(vltest::documentWithBox(CRect2D(0, 0, 100, 50)).get());
        editor.setControls(controls.get());
    }
    peru::P<CGraphicControls> controls = peru::makeObject<CGraphicControls>();
};

TEST_F(EditorLabelTest, ATallNarrowControlGetsAVerticalLabel) {
    const wxString text = "Label text";
    const wxSize extent = measure(text);
    // The shape of the case: too narrow for the text, tall enough for it turned.
    ASSERT_LE(30, extent.x + 4);
    ASSERT_GT(100, extent.x + 4);
    ASSERT_LT(extent.y, 30);
    const wxRect pixels(100, 80, 30, 100);
    controlOver(pixels, text);
    const wxRect grey = greyBounds(vltest::paintedView(editor));
    ASSERT_FALSE(grey.IsEmpty());
    EXPECT_GT(grey.height, grey.width);
    EXPECT_TRUE(wxRect(pixels).Inflate(1).Contains(grey)) << grey.x << "," << grey.y << " " << grey.width << "x"
                                                           << grey.height;
    // Turned text is as tall as it was wide. The ink falls a little short of the measured extent,
    // so 4 pixels are allowed for.
    EXPECT_GE(grey.height, extent.x - 4);
}

TEST_F(EditorLabelTest, AWideControlGetsAHorizontalLabelJustAboveItsBottom) {
    const wxString text = "Label text";
    const wxSize extent = measure(text);
    const wxRect pixels(50, 100, 200, 40);
    controlOver(pixels, text);
    const wxRect grey = greyBounds(vltest::paintedView(editor));
    ASSERT_FALSE(grey.IsEmpty());
    EXPECT_GT(grey.width, grey.height);
    // The text's box ends 2 pixels above the bottom edge; the ink lies within it.
    const int textTop = pixels.y + pixels.height - extent.y - 2;
    EXPECT_GE(grey.y, textTop);
    EXPECT_LE(grey.GetBottom(), pixels.GetBottom() - 2);
    EXPECT_NEAR(grey.x + grey.width / 2.0, pixels.x + pixels.width / 2.0, 4);
}

TEST_F(EditorLabelTest, ABackgroundControlAndATooSmallOneGetNoLabel) {
    // Same rectangle and text as in the wide case, where a label does appear, so the tag alone
    // accounts for its absence. The tag is added after the control has joined the set and still
    // counts when the view is painted.
    const auto background = controlOver(wxRect(50, 100, 200, 40), "Label text");
    background->addTag("background");
    controlOver(wxRect(300, 20, 10, 10), "Label text");
    const wxImage painted = vltest::paintedView(editor);
    EXPECT_EQ(greyPixels(painted, wxRect(0, 0, painted.GetWidth(), painted.GetHeight())), 0);
}

}  // namespace
