// The table control as the user meets it, on the test program's Xvfb: its
// paint judged by the pixels of paintTo bitmaps, clicks, drags and keys sent
// by the UI action simulator, the in-place editor answered by a script that
// runs inside its modal run.
#include <gtest/gtest.h>

#include <functional>
#include <vector>
#include <string>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "appbase/tests/DialogTestSupport.h"
#include "graphics/dialogs/EditTextDialog.h"
#include "graphics/controls/RichTextCtrl.h"
#include "graphics/table/TableCtrl.h"
#include "graphics/GraphicContainer.h"
#include "graphics/SimpleElements.h"
#include "graphics/table/tests/TableTestSupport.h"

using graphics::CGraphicTable;
using graphics::CVector2D;
using graphics::components::CEditTextDialog;
using graphics::components::CTableCtrl;

namespace {

using tabletest::CEditorScript;

// A cell without a buffer reads as an empty text here, so this helper cannot tell it from a cell
// with an empty buffer.
wxString cellText(CTableCtrl* ctrl, int column, int row) {
    auto cell = ctrl->getCell(column, row);
    return cell->getBuffer() ? cell->getBuffer()->GetText() : wxString();
}

class TableCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "table", wxPoint(0, 0), wxSize(700, 500));
        ctrl = new CTableCtrl(frame, wxID_ANY, wxPoint(0, 0), wxSize(700, 500));
        frame->Show();
        auto table = peru::makeObject<CGraphicTable>();
        table->setDimensions(3, 3);
        // Three columns of 30 mm make the table 90 mm wide; the tests below take the column
        // borders at 30 and 60 mm from its left edge. Cell (c, r) reads column first, so (1, 1) is
        // "11" and (2, 0) is "20".
        for (int c = 0; c < 3; ++c) table->getColumn(c)->setExtent(30.0);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) table->getCell(c, r)->setPlainText(wxString::Format("%d%d", c, r), false);
        }
        ctrl->setTable(table.get());
        ctrl->SetFocus();
        // The simulator works with screen positions, so the control must really be on the screen
        // before a test asks for one.
        vltest::pumpEventsUntil([this] { return ctrl->IsShownOnScreen(); }, 3000);
        vltest::pumpEvents(50);
    }
    void TearDown() override {
        // Destroying the frame takes the control with it, since child windows belong to their
        // parent. The deletion itself happens while events are pumped.
        frame->Destroy();
        vltest::pumpEvents(30);
    }
    // Paints into a bitmap instead of reading the screen, so other windows and the pointer cannot
    // disturb the pixels. Positions in the image are client positions of the control.
    wxImage paint() {
        const wxSize size = ctrl->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The device context lives in its own block: a bitmap has to be released from its
            // wxMemoryDC before it is converted.
            wxMemoryDC dc(bitmap);
            ctrl->paintTo(dc);
        }
        return bitmap.ConvertToImage();
    }
    // The cell's centre on the screen.
    wxPoint cellOnScreen(int column, int row) {
        // The cell's rectangle is in millimetres of the document; it is turned into control pixels
        // first and into screen pixels after that.
        const graphics::CRect2D rect = ctrl->getCellRect(ctrl->getCell(column, row).get());
        const CVector2D centre = ctrl->documentToDevice({rect.left + rect.width / 2, rect.top + rect.height / 2});
        return ctrl->ClientToScreen(wxPoint(int(centre.x), int(centre.y)));
    }
    void click(const wxPoint& at, int modifiers = 0) {
        wxUIActionSimulator simulator;
        simulator.MouseMove(at);
        vltest::pumpEvents(30);
        // Whatever modifier is passed, Ctrl is the key pressed. The press is awaited, because a
        // click sent before the key state has arrived would count as a plain one.
        if (modifiers) {
            simulator.KeyDown(WXK_CONTROL);
            EXPECT_TRUE(vltest::pumpEventsUntil([] { return wxGetKeyState(WXK_CONTROL); }, 2000));
        }
        // The control reads the key state when it handles the press: the key stays down until then.
        simulator.MouseClick();
        vltest::pumpEvents(60);
        if (modifiers) simulator.KeyUp(WXK_CONTROL);
        vltest::pumpEvents(60);
    }
    void key(int code, int modifiers = 0) {
        wxUIActionSimulator simulator;
        ctrl->SetFocus();
        simulator.Char(code, modifiers);
        vltest::pumpEvents(60);
    }
    wxFrame* frame = nullptr;
    CTableCtrl* ctrl = nullptr;
};

TEST_F(TableCtrlTest, TheBackgroundIsACheckerboardStartingGrey) {
    const wxImage image = paint();
    // Right of and below the table, inside the content area.
    for (int x : {450, 458, 466}) {
        for (int y : {300, 308}) {
            // The squares are 8 pixels wide and counted from the control's corner. At (450, 300)
            // the sum is 56 + 37 = 93, odd and so white; at (458, 300) it is 57 + 37 = 94, even
            // and so grey.
            const bool grey = ((x / 8) + (y / 8)) % 2 == 0;
            EXPECT_EQ(vltest::pixelAt(image, x, y), grey ? wxColour(210, 210, 210) : wxColour(255, 255, 255))
                << x << "," << y;
        }
    }
    // The cached picture must start the pattern at its own corner, with a grey square at (0, 0)
    // and white ones to its right and below.
    ASSERT_NE(ctrl->getBackgroundCache(), nullptr);
    wxImage cache = ctrl->getBackgroundCache()->ConvertToImage();
    EXPECT_EQ(vltest::pixelAt(cache, 0, 0), wxColour(210, 210, 210));
    EXPECT_EQ(vltest::pixelAt(cache, 8, 0), wxColour(255, 255, 255));
    EXPECT_EQ(vltest::pixelAt(cache, 0, 8), wxColour(255, 255, 255));
}

TEST_F(TableCtrlTest, TheCurrentCellFrameInvertsThePixelsUnderIt) {
    // The frame is first parked on another cell to get a picture of cell (0, 0) without it; the
    // second picture differs there by the frame alone.
    ctrl->setCurrentCell(2, 2);
    const wxImage without = paint();
    ctrl->setCurrentCell(0, 0);
    const wxImage with = paint();
    const graphics::CRect2D rect = ctrl->getCellRect(ctrl->getCell(0, 0).get());
    const CVector2D corner = ctrl->documentToDevice({rect.left, rect.top});
    const CVector2D far = ctrl->documentToDevice({rect.right(), rect.bottom()});
    const int left = int(corner.x), top = int(corner.y), middleX = int((corner.x + far.x) / 2);
    // Two points in the middle of the top edge, one below the other, show that the frame is at
    // least two pixels thick there; the third lies on the left edge, 8 pixels down.
    for (const wxPoint& p : {wxPoint(middleX, top), wxPoint(middleX, top + 1), wxPoint(left, int(corner.y) + 8)}) {
        const wxColour before = vltest::pixelAt(without, p.x, p.y);
        const wxColour after = vltest::pixelAt(with, p.x, p.y);
        // Inverting means 255 minus each channel: white turns black, and a grey of 210 turns into
        // 45.
        EXPECT_EQ(after, wxColour(255 - before.Red(), 255 - before.Green(), 255 - before.Blue())) << p.x << "," << p.y;
    }
    // Inside the frame nothing changes.
    EXPECT_EQ(vltest::pixelAt(with, middleX, top + 6), vltest::pixelAt(without, middleX, top + 6));
}

TEST_F(TableCtrlTest, RowHeadersShowNumbersAndHiddenColumnsTakeNoSpace) {
    const wxImage image = paint();
    // The pixel at (5, 5) lies in the corner between the headers and gives their face colour, so
    // the test does not depend on the desktop's theme.
    const wxColour face = vltest::pixelAt(image, 5, 5);
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const graphics::CRect2D rect = ctrl->getCellRect(ctrl->getCell(0, r).get());
        // Two pixels are left out at the top and at the bottom, so that the lines between the
        // headers are not counted as ink.
        const int top = int(ctrl->documentToDevice({rect.left, rect.top}).y) + 2;
        const int bottom = int(ctrl->documentToDevice({rect.left, rect.bottom()}).y) - 2;
        int ink = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 2; x < 40; ++x) {
                const wxColour c = vltest::pixelAt(image, x, y);
                if (c != face && c.Red() < 120) ++ink;
            }
        }
        EXPECT_GT(ink, 3);
    }
    const double left = ctrl->getTable()->getBoundingRect().left;
    // The hit test names the column that ends at the border. At 60 mm that is column 1. With
    // column 1 hidden, column 2 fills the space from 30 to 60 mm, and the same spot belongs to
    // column 2.
    const int secondBorder = ctrl->hitTestColumnBorder(int(ctrl->documentToDevice({left + 60, 0}).x));
    EXPECT_EQ(secondBorder, 1);
    ctrl->setColumnVisible(1, false);
    ctrl->updateLayout();
    EXPECT_EQ(ctrl->hitTestColumnBorder(int(ctrl->documentToDevice({left + 60, 0}).x)), 2);
}

TEST_F(TableCtrlTest, ClicksMarkAndMoveTheCurrentCell) {
    // The corner between the headers works on the whole table: one click marks all cells, the next
    // one takes the marks away.
    const wxPoint corner = ctrl->ClientToScreen(wxPoint(10, 10));
    click(corner);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(ctrl->isCellMarked(c, r)) << c << r;
    // Not so soon that the toolkit takes the two clicks for a double click.
    vltest::pumpEvents(700);
    click(corner);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FALSE(ctrl->isCellMarked(c, r)) << c << r;

    click(cellOnScreen(1, 1));
    EXPECT_EQ(ctrl->getCurrentColumn(), 1);
    EXPECT_EQ(ctrl->getCurrentRow(), 1);
    // A click with Ctrl marks a cell and leaves the current cell at (1, 1); the plain click after
    // it clears both marks.
    click(cellOnScreen(2, 0), wxMOD_CONTROL);
    click(cellOnScreen(0, 2), wxMOD_CONTROL);
    EXPECT_TRUE(ctrl->isCellMarked(2, 0));
    EXPECT_TRUE(ctrl->isCellMarked(0, 2));
    EXPECT_EQ(ctrl->getCurrentColumn(), 1);
    EXPECT_EQ(ctrl->getCurrentRow(), 1);
    click(cellOnScreen(2, 2));
    EXPECT_FALSE(ctrl->isCellMarked(2, 0));
    EXPECT_FALSE(ctrl->isCellMarked(0, 2));

    // A column header toggles its column.
    const wxPoint header = ctrl->ClientToScreen(wxPoint(cellOnScreen(1, 0).x - ctrl->GetScreenPosition().x, 10));
    click(header);
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(ctrl->isCellMarked(1, r)) << r;
    EXPECT_FALSE(ctrl->isCellMarked(0, 0));
}

TEST_F(TableCtrlTest, DraggingOverCellsMarksTheBlock) {
    // Set directly: a click and a press here would make a double click, which edits the cell.
    ctrl->setCurrentCell(0, 0);
    wxUIActionSimulator simulator;
    // Events are pumped after every move so that the control sees each position; moves sent in one
    // go could be merged. The pointer never enters (2, 0), yet that cell is marked as part of the
    // block, and the way back to (0, 0) takes no marks away.
    simulator.MouseMove(cellOnScreen(0, 0));
    simulator.MouseDown();
    vltest::pumpEvents(30);
    simulator.MouseMove(cellOnScreen(1, 1));
    vltest::pumpEvents(30);
    simulator.MouseMove(cellOnScreen(2, 1));
    vltest::pumpEvents(30);
    simulator.MouseMove(cellOnScreen(0, 0));
    vltest::pumpEvents(30);
    simulator.MouseUp();
    vltest::pumpEvents(60);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(ctrl->isCellMarked(c, r), r <= 1) << c << r;
}

TEST_F(TableCtrlTest, DraggingAColumnBorderResizesTheColumnInWholeMillimetres) {
    const double ppm = ctrl->getPixelsPerMillimetre().x;
    // Works on the border of column 0, which lies 30 mm from the left edge. Both drags start from
    // that width, so the column has to be back at 30 mm before the helper is called again.
    auto drag = [&](double toMillimetres) {
        // A press soon after one at the same place would be a double click.
        vltest::pumpEvents(700);
        const double left = ctrl->getTable()->getBoundingRect().left;
        const int border = int(ctrl->documentToDevice({left + 30, 0}).x);
        ASSERT_EQ(ctrl->hitTestColumnBorder(border), 0);
        wxUIActionSimulator simulator;
        // Pressed one pixel beside the border, which still takes hold of it. Drag mode 1 is a
        // running resize and 0 is none; both changes are awaited, as the simulated input arrives
        // through the event queue.
        simulator.MouseMove(ctrl->ClientToScreen(wxPoint(border + 1, 10)));
        vltest::pumpEvents(30);
        simulator.MouseDown();
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return ctrl->getDragMode() == 1; }, 2000));
        const int to = int(ctrl->documentToDevice({left + toMillimetres, 0}).x + 0.5);
        simulator.MouseMove(ctrl->ClientToScreen(wxPoint(to, 10)));
        vltest::pumpEvents(30);
        simulator.MouseUp();
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return ctrl->getDragMode() == 0; }, 2000));
    };
    ASSERT_GT(ppm, 1.0);
    // The fraction is cut off, not rounded: 12.7 mm gives 12. At 3.78 pixels per millimetre
    // rounding the target to a pixel shifts it by at most 0.13 mm, which keeps it between 12 and
    // 13.
    drag(12.7);
    EXPECT_EQ(ctrl->getColumn(0)->getWidth(), 12.0);
    EXPECT_EQ(ctrl->peekUndo()->getName(), "Resize column");
    ctrl->undo();
    EXPECT_EQ(ctrl->getColumn(0)->getWidth(), 30.0);
    const int steps = ctrl->getHistory()->getCount();
    // A target left of the column's own start would give a negative width. The column keeps its 30
    // mm and the history gets no step.
    drag(-5.0);
    EXPECT_EQ(ctrl->getColumn(0)->getWidth(), 30.0);
    EXPECT_EQ(ctrl->getHistory()->getCount(), steps);
}

TEST_F(TableCtrlTest, ArrowKeysStopAtTheEdgesAndTabSkipsHiddenColumns) {
    struct SCase {
        int column, row, key, modifiers, toColumn, toRow;
    };
    ctrl->setColumnVisible(1, false);
    ctrl->updateLayout();
    // A case gives the start column and row, the key, its modifiers, and the expected column and
    // row. With column 1 hidden, Tab goes from (0, 0) to (2, 0) and then wraps to (0, 1); at the
    // last cell it stays. The final case starts on the hidden column and still moves down.
    const SCase cases[] = {
        {2, 0, WXK_RIGHT, 0, 2, 0}, {0, 2, WXK_DOWN, 0, 0, 2},   {0, 0, WXK_UP, 0, 0, 0},
        {0, 0, WXK_LEFT, 0, 0, 0},  {0, 0, WXK_RIGHT, 0, 2, 0},  {0, 0, WXK_TAB, 0, 2, 0},
        {2, 0, WXK_TAB, 0, 0, 1},   {2, 2, WXK_TAB, 0, 2, 2},    {0, 1, WXK_TAB, wxMOD_SHIFT, 2, 0},
        {2, 1, WXK_TAB, wxMOD_SHIFT, 0, 1}, {0, 0, WXK_TAB, wxMOD_SHIFT, 0, 0}, {1, 1, WXK_DOWN, 0, 1, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << "," << c.row << " key " << c.key << " mod " << c.modifiers);
        ctrl->setCurrentCell(c.column, c.row);
        key(c.key, c.modifiers);
        EXPECT_EQ(ctrl->getCurrentColumn(), c.toColumn);
        EXPECT_EQ(ctrl->getCurrentRow(), c.toRow);
    }
}

TEST_F(TableCtrlTest, TypingALetterEditsTheCellInPlace) {
    ctrl->setCurrentCell(1, 1);
    wxString shown;
    wxRect covered;
    // The lambda runs inside the editor's modal loop, the one time its window can be measured. The
    // results go into outer variables and are judged once the editor has closed.
    CEditorScript script([&](CEditTextDialog* dialog) {
        shown = dialog->getRichTextCtrl()->GetValue();
        covered = dialog->getRichTextCtrl()->GetScreenRect();
        vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(1234)));
    });
    key('a');
    // Waits until the script has run and the focus is back on the control, so the checks below do
    // not meet a half-closed editor.
    vltest::pumpEventsUntil([&] { return script.runs > 0 && wxWindow::FindFocus() == ctrl; }, 5000);
    EXPECT_EQ(shown, "a11");
    EXPECT_EQ(cellText(ctrl, 1, 1), "a11");
    EXPECT_EQ(ctrl->peekUndo()->getName(), "Change text");
    const graphics::CRect2D rect = ctrl->getCellRect(ctrl->getCell(1, 1).get());
    const wxPoint cell = ctrl->ClientToScreen(wxPoint(int(ctrl->documentToDevice({rect.left, rect.top}).x),
                                                      int(ctrl->documentToDevice({rect.left, rect.top}).y)));
    // The editor lies over its cell, with its corner 4 pixels to the left of and above the cell's;
    // two pixels of tolerance allow for rounding.
    EXPECT_NEAR(covered.x, cell.x - 4, 2);
    EXPECT_NEAR(covered.y, cell.y - 4, 2);
    // The editor has a minimum size of its own. A cell of 30 mm is about 113 pixels wide at 96
    // pixels per inch, so it is not the cell that sets this width.
    EXPECT_GE(covered.width, 449);
    EXPECT_GE(covered.height, 49);
    EXPECT_EQ(wxWindow::FindFocus(), ctrl);

    // A space or an accented letter opens nothing.
    const int steps = ctrl->getHistory()->getCount();
    key(' ');
    key(0xE9);
    // The count is still that of the letter typed before: neither key has opened another editor.
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(ctrl->getHistory()->getCount(), steps);
}

TEST_F(TableCtrlTest, EnterConfirmedMovesOnAndCancelledStays) {
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        ctrl->setCurrentCell(0, 0);
        const int steps = ctrl->getHistory()->getCount();
        CEditorScript script([&](CEditTextDialog* dialog) {
            vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(confirm ? 1234 : wxID_CANCEL)));
        });
        key(WXK_RETURN);
        vltest::pumpEventsUntil([&] { return script.runs > 0 && wxWindow::FindFocus() == ctrl; }, 5000);
        // Confirming moves to the next column and adds a step even though the text is unchanged.
        // Cancelling leaves both the position and the history as they were.
        EXPECT_EQ(ctrl->getCurrentColumn(), confirm ? 1 : 0);
        EXPECT_EQ(ctrl->getHistory()->getCount(), steps + (confirm ? 1 : 0));
        EXPECT_EQ(cellText(ctrl, 0, 0), "00");
    }
}

// The header text as the control should draw it: the font of the headers, centred, on the face colour.
wxImage expectedHeader(const wxString& text, const wxRect& rect, const wxColour& face) {
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(face));
        dc.Clear();
        // The comparison goes pixel by pixel, so font, size and text colour have to match what the
        // control uses for its headers; a change there must be repeated here.
        dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxTRANSPARENT);
        const wxSize extent = dc.GetTextExtent(text);
        // The centred position is cut to whole pixels. Rounding differently from the control would
        // shift the text by a pixel and make the comparison fail.
        dc.DrawText(text, int((rect.width - extent.x) * 0.5), int((rect.height - extent.y) * 0.5));
    }
    return bitmap.ConvertToImage();
}

// Pixels of the painted picture inside the rectangle, less a border of one pixel, that differ from the expected ones.
int differences(const wxImage& painted, const wxImage& expected, const wxRect& rect) {
    // The expected picture starts at its own (0, 0), while the painted one is read at the
    // rectangle's offset. Leaving out the outermost pixels keeps the header's border lines out of
    // the count.
    int count = 0;
    for (int y = 1; y < rect.height - 1; ++y) {
        for (int x = 1; x < rect.width - 1; ++x) {
            if (vltest::pixelAt(painted, rect.x + x, rect.y + y) != vltest::pixelAt(expected, x, y)) ++count;
        }
    }
    return count;
}

TEST_F(TableCtrlTest, HeadersShowRowNumbersAndColumnDisplayNames) {
    // Headers count from 0, so the second row shows "1", and a column with a name shows it in
    // brackets after its number: "1 (B)".
    ctrl->getColumn(1)->setName("B");
    ctrl->refreshTable(true);
    ctrl->updateLayout();
    const wxImage image = paint();
    const wxColour face = vltest::pixelAt(image, 5, 5);
    const graphics::CRect2D cell = ctrl->getCellRect(ctrl->getCell(1, 1).get());
    const CVector2D a = ctrl->documentToDevice({cell.left, cell.top});
    const CVector2D b = ctrl->documentToDevice({cell.right(), cell.bottom()});
    const wxRect rowHeader(1, int(a.y), 40, int(b.y) - int(a.y));
    const wxRect columnHeader(int(a.x), 1, int(b.x) - int(a.x), 20);
    EXPECT_EQ(differences(image, expectedHeader("1", rowHeader, face), rowHeader), 0);
    EXPECT_EQ(differences(image, expectedHeader("1 (B)", columnHeader, face), columnHeader), 0);
    // A wrong text is told apart.
    EXPECT_GT(differences(image, expectedHeader("2", rowHeader, face), rowHeader), 0);
    EXPECT_GT(differences(image, expectedHeader("1", columnHeader, face), columnHeader), 0);
}

TEST_F(TableCtrlTest, ContentIdsShowOnlyWhenSwitchedOn) {
    // Keeps the frame of the current cell away from the three places that are examined.
    ctrl->setCurrentCell(2, 2);
    ctrl->setShowContentIds(true);
    // Taken with the switch on but before an id is set, this is the reference for a picture
    // without labels. The last picture, with ids set and the switch off, has to match it where the
    // labels were.
    const wxImage none = paint();
    // A row keeps its content id as its name.
    ctrl->getRow(1)->setName("row");
    ctrl->getColumn(2)->setContentId("col");
    ctrl->getCell(0, 2)->setContentId("cell");
    ctrl->refreshTable(true);
    ctrl->updateLayout();
    const wxImage shown = paint();
    ctrl->setShowContentIds(false);
    const wxImage hidden = paint();
    const graphics::CRect2D row = ctrl->getCellRect(ctrl->getCell(0, 1).get());
    const graphics::CRect2D column = ctrl->getCellRect(ctrl->getCell(2, 0).get());
    const graphics::CRect2D cell = ctrl->getCellRect(ctrl->getCell(0, 2).get());
    const int rowTop = int(ctrl->documentToDevice({row.left, row.top}).y);
    const int columnLeft = int(ctrl->documentToDevice({column.left, column.top}).x);
    const CVector2D cellCorner = ctrl->documentToDevice({cell.left, cell.top});
    // Where each label box starts: white inside a black outline.
    const wxPoint labels[] = {{3, rowTop + 2}, {columnLeft + 2, 3}, {int(cellCorner.x), int(cellCorner.y)}};
    for (const wxPoint& at : labels) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        // The first pixel belongs to the dark outline; the one diagonally inside it belongs to the
        // white filling.
        EXPECT_LT(vltest::pixelAt(shown, at.x, at.y).Red(), 40);
        EXPECT_GT(vltest::pixelAt(shown, at.x + 1, at.y + 1).Red(), 240);
        EXPECT_GT(vltest::pixelAt(shown, at.x + 1, at.y + 1).Blue(), 240);
        int changed = 0;
        // An area of 12 by 8 pixels from the corner of the label is compared, enough to catch a
        // remaining outline or filling.
        for (int y = at.y; y < at.y + 8; ++y) {
            for (int x = at.x; x < at.x + 12; ++x) {
                if (vltest::pixelAt(hidden, x, y) != vltest::pixelAt(none, x, y)) ++changed;
            }
        }
        EXPECT_EQ(changed, 0);
    }
}

TEST_F(TableCtrlTest, TheResizeLineInvertsThePixelsUnderIt) {
    const wxImage before = paint();
    const double left = ctrl->getTable()->getBoundingRect().left;
    const int border = int(ctrl->documentToDevice({left + 30, 0}).x);
    // Inside column 1, away from the current cell's frame.
    const int lineX = int(ctrl->documentToDevice({left + 45, 0}).x);
    wxUIActionSimulator simulator;
    simulator.MouseMove(ctrl->ClientToScreen(wxPoint(border + 1, 10)));
    vltest::pumpEvents(30);
    simulator.MouseDown();
    // The resize must have begun before the next move, or that move would be taken for a plain
    // pointer movement.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return ctrl->getDragMode() == 1; }, 2000));
    simulator.MouseMove(ctrl->ClientToScreen(wxPoint(lineX, 10)));
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return ctrl->getResizeLineX() == lineX; }, 2000));
    // Painted while the button is still down, since the line is there only during the drag.
    const wxImage during = paint();
    simulator.MouseUp();
    vltest::pumpEventsUntil([&] { return ctrl->getDragMode() == 0; }, 2000);
    int checked = 0;
    // Starts at 30 to stay below the column headers. Steps of 7 pixels up to 199 give 25 samples
    // that do not keep in step with the 8-pixel squares behind the table.
    for (int y = 30; y < 200; y += 7) {
        const wxColour under = vltest::pixelAt(before, lineX, y);
        EXPECT_EQ(vltest::pixelAt(during, lineX, y), wxColour(255 - under.Red(), 255 - under.Green(), 255 - under.Blue()))
            << y;
        // One pixel wide.
        EXPECT_EQ(vltest::pixelAt(during, lineX + 1, y), vltest::pixelAt(before, lineX + 1, y)) << y;
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

TEST_F(TableCtrlTest, LosingTheCaptureEndsTheResize) {
    const double left = ctrl->getTable()->getBoundingRect().left;
    const int border = int(ctrl->documentToDevice({left + 30, 0}).x);
    wxUIActionSimulator simulator;
    simulator.MouseMove(ctrl->ClientToScreen(wxPoint(border + 1, 10)));
    vltest::pumpEvents(30);
    simulator.MouseDown();
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return ctrl->getDragMode() == 1; }, 2000));
    EXPECT_TRUE(ctrl->HasCapture());
    // A target in the middle between two whole millimetres: the fraction is cut off, so the column
    // is expected to be 20 mm wide.
    const int to = int(ctrl->documentToDevice({left + 20.5, 0}).x + 0.5);
    simulator.MouseMove(ctrl->ClientToScreen(wxPoint(to, 10)));
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return ctrl->getResizeLineX() == to; }, 2000));
    // What the toolkit sends when another window takes the pointer away.
    ctrl->ReleaseMouse();
    wxMouseCaptureLostEvent lost(ctrl->GetId());
    lost.SetEventObject(ctrl);
    ctrl->GetEventHandler()->ProcessEvent(lost);
    // Losing the capture completes the resize instead of dropping it: the mode and the line are
    // reset, and the column takes the width reached so far.
    EXPECT_EQ(ctrl->getDragMode(), 0);
    EXPECT_EQ(ctrl->getResizeLineX(), 0);
    EXPECT_FALSE(ctrl->HasCapture());
    EXPECT_EQ(ctrl->getColumn(0)->getWidth(), 20.0);
    const int steps = ctrl->getHistory()->getCount();
    // The button comes up after the resize is already over; this late release must neither change
    // the width nor add a second step.
    simulator.MouseUp();
    vltest::pumpEvents(60);
    EXPECT_EQ(ctrl->getHistory()->getCount(), steps);
    EXPECT_EQ(ctrl->getColumn(0)->getWidth(), 20.0);
}

TEST_F(TableCtrlTest, TheSurroundingDocumentIsDrawnBehindWithoutTheEditedTable) {
    const graphics::CRect2D bounds = ctrl->getTable()->getBoundingRect();
    peru::P<graphics::CGraphicDocument> document = graphics::newGraphicDocument();
    auto table = peru::makeObject<CGraphicTable>();
    table->assign(ctrl->getTable());
    // Filled so that its paint would show anywhere over its cells.
    auto beside = peru::makeObject<graphics::CGraphicRectangle>(
        graphics::CRect2D(bounds.right() + 5, bounds.top, 20, 20), wxPen(wxColour(0, 0, 255)), wxBrush(wxColour(0, 0, 255)));
    // This red rectangle plays the part of the edited element: setBackground gets it as the second
    // argument, so it must be missing from the picture although it belongs to the document.
    auto hidden = peru::makeObject<graphics::CGraphicRectangle>(
        graphics::CRect2D(bounds.left + 1, bounds.top + 1, 20, 5), wxPen(wxColour(255, 0, 0)), wxBrush(wxColour(255, 0, 0)));
    document->add(beside.get());
    document->add(hidden.get());
    ctrl->setBackground(document.get(), hidden.get());
    // A different size builds the cache again.
    frame->SetSize(wxSize(690, 490));
    ctrl->SetSize(wxSize(690, 490));
    paint();
    ASSERT_NE(ctrl->getBackgroundCache(), nullptr);
    const wxImage cache = ctrl->getBackgroundCache()->ConvertToImage();
    // The centre of the blue rectangle: it starts 5 mm beside the table and measures 20 by 20 mm,
    // which gives 5 + 10 = 15 across and 10 down.
    const CVector2D inside = ctrl->documentToDevice({bounds.right() + 15, bounds.top + 10});
    EXPECT_EQ(vltest::pixelAt(cache, int(inside.x), int(inside.y)), wxColour(0, 0, 255));
    int red = 0;
    // Every second pixel in both directions is enough to find an area of 20 by 5 mm. The limits
    // leave room for blended edge pixels.
    for (int x = 0; x < cache.GetWidth(); x += 2) {
        for (int y = 0; y < cache.GetHeight(); y += 2) {
            const wxColour c = vltest::pixelAt(cache, x, y);
            if (c.Red() > 200 && c.Green() < 60 && c.Blue() < 60) ++red;
        }
    }
    EXPECT_EQ(red, 0);
    // Left out of the picture, but not left hidden in the caller's document.
    EXPECT_TRUE(hidden->isVisible());
    // The painted control shows it too, at the table's scale.
    const wxImage image = paint();
    EXPECT_EQ(vltest::pixelAt(image, int(inside.x), int(inside.y)), wxColour(0, 0, 255));
    const CVector2D corner = ctrl->documentToDevice({bounds.right() + 5, bounds.top});
    const CVector2D far = ctrl->documentToDevice({bounds.right() + 25, bounds.top + 20});
    EXPECT_NEAR(far.x - corner.x, 20 * ctrl->getPixelsPerMillimetre().x, 0.01);
    // Two pixels inside the far corner the colour is still blue, so the rectangle reaches its full
    // size; drawn at a smaller scale it would end before this point.
    EXPECT_EQ(vltest::pixelAt(image, int(far.x) - 2, int(far.y) - 2), wxColour(0, 0, 255));
}

}  // namespace

namespace {

// Made at the toolkit's default size, smaller than its headers, as a sizer makes it.
TEST(TableCtrlSmall, ScrollBarsOfATinyControlGetNoNegativeSize) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tiny");
    auto* ctrl = new CTableCtrl(frame, wxID_ANY);
    // Counted so that the test cannot pass without having looked at a scroll bar: the control must
    // have exactly two among its children.
    int bars = 0;
    for (wxWindow* child : ctrl->GetChildren()) {
        if (!dynamic_cast<wxScrollBar*>(child)) continue;
        ++bars;
        EXPECT_GE(child->GetSize().x, 0);
        EXPECT_GE(child->GetSize().y, 0);
    }
    EXPECT_EQ(bars, 2);
    frame->Destroy();
    vltest::pumpEvents(20);
}

}  // namespace
