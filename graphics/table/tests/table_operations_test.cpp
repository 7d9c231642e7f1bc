// The table control's history and the table operations, on a control in a
// hidden frame: structural steps through the control, cell steps with their
// backups, and cell steps that still find their cells after a structural undo.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>

#include "appbase/tests/ScreenSupport.h"
#include "base/object/Error.h"
#include "graphics/ResourceStores.h"
#include "graphics/SkinManager.h"
#include "graphics/table/TableCtrl.h"
#include "graphics/table/TableOperations.h"
#include "graphics/table/tests/TableTestSupport.h"
#include "graphics/view/tests/OperationTestSupport.h"

using graphics::CGraphicTable;
using graphics::components::COperationGraphicTableCellClear;
using graphics::components::COperationGraphicTableCellSetRichTextBuffer;
using graphics::components::COperationGraphicTableCellSetStyle;
using graphics::components::COperationTableCtrl;
using graphics::components::CTableCtrl;

namespace {

using tabletest::tableXml;

// Columns of 30 mm; cell (c, r) reads "c,r" with margin, content id and alignment of its own.
peru::P<CGraphicTable> sampleTable(int columns, int rows) {
    auto table = peru::makeObject<CGraphicTable>();
    table->setDimensions(columns, rows);
    table->setPosition(10, 20);
    for (int c = 0; c < columns; ++c) table->getColumn(c)->setExtent(30.0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto cell = table->getCell(c, r);
            cell->setPlainText(wxString::Format("%d,%d", c, r), false);
            // The margin depends on the column alone, so column 1 has 1.5 + 1 = 2.5. The test that
            // clears cells checks this literal value, so the formula can't change on its own.
            cell->setMargin(1.5 + c);
            cell->setContentId(wxString::Format("id%d%d", c, r));
            // The alignment cycles through 0, 1 and 2 along both axes; cell (1,1) gets (1 + 1) % 3
            // = 2, which is also checked as a literal further down.
            cell->setVerticalAlign((c + r) % 3);
        }
    }
    return table;
}

// A cell without a buffer yields "(none)", so a comparison fails with readable text instead of
// dereferencing null.
wxString cellText(CTableCtrl* ctrl, int column, int row) {
    auto cell = ctrl->getCell(column, row);
    return cell->getBuffer() ? cell->getBuffer()->GetText() : wxString("(none)");
}

// Gives each test a fresh control inside a frame that is not shown. The control is a child of the
// frame, so destroying the frame also destroys it and ctrl must not be deleted separately.
class TableOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "table", wxPoint(0, 0), wxSize(700, 500));
        ctrl = new CTableCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(680, 480));
    }
    void TearDown() override {
        frame->Destroy();
        // wxWidgets defers the deletion of a top-level window to its event handling, so events are
        // pumped before the next test builds its frame.
        vltest::pumpEvents(20);
    }
    // The control works on a copy of the table, so the local one may go when this returns. Tests
    // must reach the cells through ctrl, since changes to the source would not show.
    void load(int columns, int rows) {
        auto table = sampleTable(columns, rows);
        ctrl->setTable(table.get());
    }
    wxFrame* frame = nullptr;
    CTableCtrl* ctrl = nullptr;
};

// Compares the source's XML before and after a cell change and a row deletion in the control. The
// rotation of 30 is set before the snapshot, so the comparison also shows that turning the copy
// upright leaves the source rotated.
TEST_F(TableOperationsTest, SetTableEditsACopyTurnedUpright) {
    auto table = sampleTable(3, 3);
    table->setRotation(30.0);
    const std::string before = tableXml(*table);
    ctrl->setTable(table.get());
    EXPECT_NE(ctrl->getTable(), table.get());
    EXPECT_EQ(ctrl->getTable()->getRotation(), 0.0);
    ctrl->getCell(0, 0)->clearContent();
    ctrl->deleteRows(0, 1);
    EXPECT_EQ(tableXml(*table), before);
    EXPECT_EQ(table->getRowCount(), 3);
}

TEST_F(TableOperationsTest, TheContentStartsBelowAndRightOfTheHeadersAtPhysicalSize) {
    load(3, 3);
    const graphics::CRect2D area = ctrl->getContentArea();
    EXPECT_EQ(area.left, 42);
    EXPECT_EQ(area.top, 22);
    const graphics::CVector2D ppm = ctrl->getPixelsPerMillimetre();
    EXPECT_GT(ppm.x, 0.0);
    // The expected distances carry no zoom factor: 10 document units must span 10 * ppm pixels at
    // each of the three zooms.
    for (double zoom : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(zoom);
        ctrl->setZoom(zoom);
        ctrl->updateTransform();
        const graphics::CRect2D shown = ctrl->getViewRect();
        const graphics::CVector2D a = ctrl->documentToDevice({shown.left, shown.top});
        const graphics::CVector2D b = ctrl->documentToDevice({shown.left + 10, shown.top + 10});
        EXPECT_NEAR(b.x - a.x, 10 * ppm.x, 1e-6);
        EXPECT_NEAR(b.y - a.y, 10 * ppm.y, 1e-6);
        // The shown rectangle starts at the view area's corner, inside the margins.
        EXPECT_NEAR(a.x, 42 + 4, 1e-6);
        EXPECT_NEAR(a.y, 22 + 4, 1e-6);
    }
}

TEST_F(TableOperationsTest, TheCurrentCellIsClampedToTheTable) {
    load(3, 3);
    // Both indices lie past the end of the 3 by 3 table and land on the last valid index, 2.
    // Asking for the mark of an outside cell is not clamped but answers false.
    ctrl->setCurrentCell(9, 9);
    EXPECT_EQ(ctrl->getCurrentColumn(), 2);
    EXPECT_EQ(ctrl->getCurrentRow(), 2);
    EXPECT_EQ(ctrl->getCurrentCell(), ctrl->getCell(2, 2));
    EXPECT_FALSE(ctrl->isCellMarked(3, 0));
    EXPECT_FALSE(ctrl->isCellMarked(-1, 0));
    ctrl->markRow(1, true);
    EXPECT_TRUE(ctrl->isCellMarked(2, 1));
    EXPECT_FALSE(ctrl->isCellMarked(2, 0));
    ctrl->markAll(false);
    ctrl->markColumn(0, true);
    EXPECT_TRUE(ctrl->isCellMarked(0, 2));
    EXPECT_FALSE(ctrl->isCellMarked(1, 2));
}

// With row 2 current, removing row 1 leaves only rows 0 and 1, so the current row drops to 1 and
// the old row 2 moves up into its place. Undo restores the rows and their content, but the current
// row stays at 1.
TEST_F(TableOperationsTest, DeletingRowsLowersTheCurrentRowAndUndoBringsTheRowsBack) {
    load(2, 3);
    ctrl->setCurrentCell(1, 2);
    ASSERT_TRUE(ctrl->deleteRows(1, 1));
    EXPECT_EQ(ctrl->getRowCount(), 2);
    EXPECT_EQ(ctrl->getCurrentRow(), 1);
    EXPECT_EQ(cellText(ctrl, 0, 1), "0,2");
    EXPECT_EQ(ctrl->peekUndo()->getName(), "Delete rows");
    ctrl->undo();
    EXPECT_EQ(ctrl->getRowCount(), 3);
    EXPECT_EQ(cellText(ctrl, 1, 1), "1,1");
    EXPECT_EQ(ctrl->getCell(1, 1)->getContentId(), "id11");
    EXPECT_EQ(ctrl->getCurrentRow(), 1);
    ctrl->redo();
    EXPECT_EQ(ctrl->getRowCount(), 2);
}

TEST_F(TableOperationsTest, StructuralStepsAndTheirUndo) {
    load(3, 3);
    const std::string start = tableXml(*ctrl->getTable());

    ctrl->insertColumns(1, 2);
    ASSERT_EQ(ctrl->getColumnCount(), 5);
    // Inserted columns get a width of 20, unlike the sample's 30, so this also shows that the new
    // columns sit at indices 1 and 2.
    EXPECT_EQ(ctrl->getColumn(1)->getWidth(), 20.0);
    EXPECT_EQ(ctrl->getColumn(2)->getWidth(), 20.0);
    EXPECT_EQ(ctrl->peekUndo()->getName(), "Insert cols");
    ctrl->undo();
    EXPECT_EQ(tableXml(*ctrl->getTable()), start);

    // Set directly on the column, this width makes no history step. The fraction shows that undo
    // brings back the exact old width, although the resize itself is given a whole number.
    ctrl->getColumn(0)->setExtent(33.3);
    ctrl->resizeColumn(0, 12);
    EXPECT_EQ(ctrl->getColumn(0)->getWidth(), 12.0);
    EXPECT_EQ(ctrl->peekUndo()->getName(), "Resize column");
    ctrl->undo();
    EXPECT_DOUBLE_EQ(ctrl->getColumn(0)->getWidth(), 33.3);
    // Undo only went back to 33.3, so the sample width is put back by hand; otherwise the last
    // comparison with start would fail.
    ctrl->getColumn(0)->setExtent(30.0);

    ctrl->exchangeRows(0, 2);
    EXPECT_EQ(cellText(ctrl, 1, 0), "1,2");
    EXPECT_EQ(cellText(ctrl, 1, 2), "1,0");
    ctrl->undo();
    EXPECT_EQ(cellText(ctrl, 1, 0), "1,0");
    EXPECT_EQ(cellText(ctrl, 1, 2), "1,2");

    // An index equal to the row count is accepted and appends the row at the end.
    ctrl->insertRows(3, 1);
    EXPECT_EQ(ctrl->getRowCount(), 4);
    ctrl->undo();
    ASSERT_TRUE(ctrl->deleteColumns(0, 2));
    EXPECT_EQ(ctrl->getColumnCount(), 1);
    ctrl->undo();
    EXPECT_EQ(tableXml(*ctrl->getTable()), start);
}

// A failed step must leave the history empty, or a later undo would meet a step that never took
// effect. The count is checked after each of the three actions.
TEST_F(TableOperationsTest, AnUnknownActionFailsAndIsNotStored) {
    load(2, 2);
    for (int action : {-1, 6, 42}) {
        SCOPED_TRACE(action);
        auto operation = peru::makeObject<COperationTableCtrl>(ctrl, "odd");
        operation->setAction(action, 0, 1);
        EXPECT_FALSE(ctrl->executeOperation(operation.get()));
        EXPECT_EQ(ctrl->getHistory()->getCount(), 0);
    }
}

TEST_F(TableOperationsTest, ClearingCellsIsUndoneWithEverythingTheyHad) {
    load(3, 2);
    const std::string start = tableXml(*ctrl->getTable());
    // Clearing the cell directly bypasses the history, so undo must return to withEmpty, not to
    // start. The step then covers two filled cells and one that is already empty.
    ctrl->getCell(2, 1)->clearContent();
    const std::string withEmpty = tableXml(*ctrl->getTable());
    auto clear = peru::makeObject<COperationGraphicTableCellClear>("Clear");
    for (int c = 0; c < 3; ++c) clear->addObject(ctrl->getCell(c, 1).get());
    ASSERT_TRUE(ctrl->executeOperation(clear.get()));
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(ctrl->getCell(c, 1)->isEmpty()) << c;
    ctrl->undo();
    EXPECT_EQ(tableXml(*ctrl->getTable()), withEmpty);
    EXPECT_EQ(cellText(ctrl, 0, 1), "0,1");
    EXPECT_EQ(ctrl->getCell(1, 1)->getMargin(), 2.5);
    EXPECT_EQ(ctrl->getCell(1, 1)->getContentId(), "id11");
    EXPECT_EQ(ctrl->getCell(1, 1)->getVerticalAlign(), 2);
    EXPECT_TRUE(ctrl->getCell(2, 1)->isEmpty());
    ctrl->redo();
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(ctrl->getCell(c, 1)->isEmpty()) << c;
    // Makes sure the direct clearing changed the XML; if both were equal, the comparison after
    // undo could not tell the two states apart.
    EXPECT_NE(start, withEmpty);
}

TEST_F(TableOperationsTest, BoldLeavesAnEmptyCellEmptyAndUndoRestoresTheOthers) {
    load(3, 1);
    ctrl->getCell(1, 0)->clearContent();
    const std::string before = tableXml(*ctrl->getTable());
    wxRichTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    auto style = peru::makeObject<COperationGraphicTableCellSetStyle>(
        "Bold", bold, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    for (int c = 0; c < 3; ++c) style->addObject(ctrl->getCell(c, 0).get());
    ASSERT_TRUE(ctrl->executeOperation(style.get()));
    EXPECT_TRUE(ctrl->getCell(1, 0)->isEmpty());
    for (int c : {0, 2}) {
        wxRichTextAttr attr;
        // Position 1 lies inside the three characters of a text such as "0,0", so the style read
        // is that of the cell's own text.
        ASSERT_TRUE(ctrl->getCell(c, 0)->getBuffer()->GetStyle(1, attr));
        EXPECT_EQ(attr.GetFontWeight(), wxFONTWEIGHT_BOLD) << c;
    }
    ctrl->undo();
    EXPECT_EQ(tableXml(*ctrl->getTable()), before);
}

// The caller owns the returned buffer. It is cleared first so that GetText later gives the added
// paragraph alone.
wxRichTextBuffer* textBuffer(const wxString& text) {
    wxRichTextBuffer* buffer = graphics::CSkinManager::getInstance()->createRichTextBuffer(nullptr);
    buffer->Clear();
    buffer->AddParagraph(text);
    return buffer;
}

// Changes a cell's text through the history. Both buffers are freed on return, so a later undo or
// redo cannot rely on them. A failed assertion here leaves only this helper, and the calling test
// goes on.
void setText(CTableCtrl* ctrl, int column, int row, const wxString& text) {
    auto change = peru::makeObject<COperationGraphicTableCellSetRichTextBuffer>("Change text");
    change->addObject(ctrl->getCell(column, row).get());
    std::unique_ptr<wxRichTextBuffer> first(textBuffer("replaced"));
    std::unique_ptr<wxRichTextBuffer> buffer(textBuffer(text));
    // The second buffer replaces the first.
    change->setBuffer(*first);
    change->setBuffer(*buffer);
    ASSERT_TRUE(ctrl->executeOperation(change.get()));
}

// Each edit needs a backup of its own: the first undo must stop at "first" and only the second may
// reach the sample text.
TEST_F(TableOperationsTest, TwoEditsOfACellAreUndoneOneByOne) {
    load(2, 2);
    setText(ctrl, 1, 1, "first");
    setText(ctrl, 1, 1, "second");
    EXPECT_EQ(cellText(ctrl, 1, 1), "second");
    ctrl->undo();
    EXPECT_EQ(cellText(ctrl, 1, 1), "first");
    ctrl->undo();
    EXPECT_EQ(cellText(ctrl, 1, 1), "1,1");
}

// The edit lies below the row deletion in the history, so the deletion is undone first and the
// cell is back at row 2. Holding on to the old cell object would then change one that is no longer
// in the table; undo and redo must both reach the current one.
TEST_F(TableOperationsTest, ACellStepStillFindsItsCellAfterAStructuralUndo) {
    load(2, 3);
    const std::string start = tableXml(*ctrl->getTable());
    setText(ctrl, 1, 2, "edited");
    ASSERT_TRUE(ctrl->deleteRows(0, 1));
    ctrl->undo();
    EXPECT_EQ(cellText(ctrl, 1, 2), "edited");
    // The row deletion's undo put new cell objects into the table.
    ctrl->undo();
    EXPECT_EQ(cellText(ctrl, 1, 2), "1,2");
    EXPECT_EQ(tableXml(*ctrl->getTable()), start);
    ctrl->redo();
    EXPECT_EQ(cellText(ctrl, 1, 2), "edited");
}

TEST_F(TableOperationsTest, ANonCellObjectRaisesACastError) {
    load(2, 2);
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        peru::P<graphics::components::COperationGraphicTableObject> operation;
        if (clear) {
            operation = peru::makeObject<COperationGraphicTableCellClear>("Clear");
        } else {
            operation = peru::makeObject<COperationGraphicTableCellSetStyle>("Bold", wxRichTextAttr(), 0);
        }
        // Adding a row is accepted; the wrong type only shows when execute casts the object to a
        // cell. The operation is run directly, without the control's history.
        operation->addObject(ctrl->getRow(0).get());
        EXPECT_THROW(operation->execute(), peru::CCastError);
    }
}

}  // namespace
