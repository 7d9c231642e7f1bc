// The table editor on the test program's own Xvfb: each run is driven from
// inside its modal loop by a CallAfter script, keys and clicks are sent by the
// UI action simulator, message boxes and prompts are answered through the
// modal dialog hook, and the dialog over a title is judged on a screenshot.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <wx/checklst.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>

#include "graphics/GraphicContainer.h"
#include "graphics/ResourceStores.h"
#include "graphics/SimpleElements.h"
#include "graphics/SkinManager.h"
#include "graphics/controls/ColorComboBox.h"
#include "graphics/controls/tests/ComponentsTestSupport.h"
#include "graphics/dialogs/EditTextDialog.h"
#include "graphics/table/EditTableDialog.h"
#include "graphics/table/TableCtrl.h"
#include "graphics/table/tests/TableTestSupport.h"

using graphics::CGraphicTable;
using graphics::CSkinManager;
using graphics::components::CEditTableDialog;
using graphics::components::CEditTextDialog;
using graphics::components::CTableCtrl;

namespace {

using tabletest::CEditorScript;
using tabletest::tableXml;

// googletest sets its environments up in the order of registration and tears them down in reverse,
// and it deletes them itself. The two initialisers run from top to bottom, so the localizer is in
// place before the display starts; swapping the lines swaps the set-up.
auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new vltest::CLocalizerFirst);
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Columns of 30 mm; cell (c, r) reads "cr".
peru::P<CGraphicTable> sampleTable(int columns, int rows) {
    // The dimensions come first because the loops below address columns and cells up to these
    // counts. The column number leads in the text, so cell (0, 3) reads "03" and cell (2, 0) reads
    // "20"; with single digits a test can tell from the text alone where a cell came from.
    auto table = peru::makeObject<CGraphicTable>();
    table->setDimensions(columns, rows);
    table->setPosition(10, 20);
    for (int c = 0; c < columns; ++c) table->getColumn(c)->setExtent(30.0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) table->getCell(c, r)->setPlainText(wxString::Format("%d%d", c, r), false);
    }
    return table;
}

// A cell without a buffer answers "(none)", which keeps it apart from a cell whose buffer holds an
// empty text.
wxString cellText(CTableCtrl* ctrl, int column, int row) {
    auto cell = ctrl->getCell(column, row);
    return cell->getBuffer() ? cell->getBuffer()->GetText() : wxString("(none)");
}

// Reads the style at position 0 alone, so a style that starts later in the text goes unseen. A
// cell without a buffer gives a default attribute object, so check the text as well where
// emptiness matters.
wxRichTextAttr cellStyle(CTableCtrl* ctrl, int column, int row) {
    wxRichTextAttr style;
    if (wxRichTextBuffer* buffer = ctrl->getCell(column, row)->getBuffer()) buffer->GetStyle(0, style);
    return style;
}

// Runs the script once, inside the frame's modal run, when the frame is on the screen.
class CRunScript : public wxTimer {
public:
    // The timer repeats every 20 ms, and its ticks are delivered by whatever event loop is
    // running. The constructor can therefore be called before the modal run begins: the first
    // useful tick comes from inside that run.
    CRunScript(CEditTableDialog* frame, std::function<void()> script) : m_frame(frame), m_script(std::move(script)) {
        Start(20);
    }
    void Notify() override {
        // A tick that comes too early is dropped and the timer keeps going, so the script waits as
        // long as the frame needs to become modal and visible.
        if (!m_frame->isModal() || !m_frame->IsShownOnScreen()) return;
        // Stopped before the script is called, because scripts pump events themselves; a timer
        // still running would tick again there and enter the script a second time.
        Stop();
        ++runs;
        m_script();
    }
    // Counted before the script is called, so a script left early by a failed assertion still
    // counts. run() expects exactly 1; a 0 means the frame never came up modal.
    int runs = 0;

private:
    CEditTableDialog* m_frame;
    std::function<void()> m_script;
};

class EditTableDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the dialog is built, since the tests expect its menu items to carry valid
        // bitmaps.
        CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR));
        parent = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(50, 40), wxSize(1100, 700));
        parent->Show();
        dialog = new CEditTableDialog(parent);
    }
    void TearDown() override {
        // The pointer is null when a looping test has already destroyed its last dialog. Destroy()
        // only schedules a top-level window for deletion, so events are pumped afterwards to let
        // the deletion happen before the next test.
        if (dialog) dialog->Destroy();
        parent->Destroy();
        vltest::pumpEvents(30);
    }
    // Runs the dialog over the table; the script runs inside the run once the frame is on the
    // screen, and the run is cancelled after it unless the script ended it.
    int run(CGraphicTable* table, const std::function<void()>& script, int mode = 0) {
        // Lives across the whole modal run; its flag is read after editTable has returned, so a
        // run in which the watchdog fired fails the test whatever result it gave.
        vltest::CRunWatchdog watchdog(dialog, 60000);
        // A timer, not a queued call: the toolkit may hold queued calls back while it shows the frame.
        CRunScript runner(dialog, [&] {
            vltest::pumpEvents(50);
            script();
            // A failed ASSERT inside the script returns from the script alone, so this line is
            // still reached and the modal loop cannot be left waiting. A run that the script has
            // ended itself, for example by clicking Ok, keeps its own result.
            if (!dialog->getModalData()->isEnded()) dialog->endModal(wxID_CANCEL);
        });
        // True from editTable becomes wxID_OK. For false the code kept in the modal data is
        // returned, which tells the ways of leaving apart: wxID_CANCEL from the fallback above, -1
        // from the close box.
        const int result = dialog->editTable(mode, table) ? wxID_OK : dialog->getModalData()->getResult();
        EXPECT_EQ(runner.runs, 1);
        EXPECT_FALSE(watchdog.fired);
        return result;
    }
    CTableCtrl* ctrl() const { return dialog->getTableCtrl(); }
    // Hands the command straight to the frame's handler, without opening a menu or asking whether
    // the item is enabled. ProcessEvent is synchronous, so the table has already changed when this
    // returns; labels and check marks follow only with updateUi().
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(event);
    }
    // Finds the item by id in whichever menu holds it. FindItem gives null for an unknown id and
    // the callers use the result directly, so pass ids that the menu bar has.
    wxMenuItem* item(int id) { return dialog->GetMenuBar()->FindItem(id); }
    // wxWidgets normally refreshes enabled states, check marks and labels in idle time. Forcing it
    // here makes them current at once, and the recursive flag carries it to child windows such as
    // the buttons and the colour box.
    void updateUi() {
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        vltest::pumpEvents(20);
    }
    // Simulated keys go to whichever window has the focus, and a focus change takes effect only
    // through events, so the focus is awaited for up to 2000 ms before the key is sent. The pump
    // afterwards lets the key be handled, including a modal editor that it opens.
    void key(int code, int modifiers = 0) {
        ctrl()->SetFocus();
        vltest::pumpEventsUntil([&] { return wxWindow::FindFocus() == ctrl(); }, 2000);
        wxUIActionSimulator simulator;
        simulator.Char(code, modifiers);
        vltest::pumpEvents(100);
    }
    wxFrame* parent = nullptr;
    // Null between the passes of a looping test: such a test destroys the dialog at the end of a
    // pass and builds a new one at the start of the next.
    CEditTableDialog* dialog = nullptr;
};

TEST_F(EditTableDialogTest, TheFrameIsSizedToTheTableWithinItsLimits) {
    EXPECT_EQ(dialog->GetTitle(), "Table Editor");
    struct SCase {
        int columns;
        double width;
    };
    // At 96 pixels per inch a millimetre is 96 / 25.4 = 3.78 pixels. The first two cases are both
    // 100 mm wide and ask for int(377.95 + 80) = 457 pixels with different column counts; the
    // third is 300 mm wide and asks for 1213, beyond the upper limit of 1024.
    for (const SCase& c : {SCase{2, 50.0}, SCase{4, 25.0}, SCase{5, 60.0}}) {
        SCOPED_TRACE(c.columns * c.width);
        if (!dialog) dialog = new CEditTableDialog(parent);
        auto table = sampleTable(c.columns, 2);
        for (int i = 0; i < c.columns; ++i) table->getColumn(i)->setExtent(c.width);
        // Measured inside the run, while the frame is laid out on the screen, and judged after it.
        int frameWidth = 0, height = 0, controlWidth = 0, expected = 0;
        run(table.get(), [&] {
            const double ppm = dialog->getPixelsPerMillimetre().x;
            EXPECT_NEAR(ppm, wxClientDC(dialog).GetPPI().x / 25.4, 1e-9);
            frameWidth = dialog->GetSize().x;
            height = dialog->GetSize().y;
            controlWidth = ctrl()->GetSize().x;
            expected = int(c.columns * c.width * ppm + 80);
        });
        EXPECT_EQ(height, 500);
        EXPECT_GE(frameWidth, 600);
        EXPECT_LE(frameWidth, 1024);
        // The difference between frame and control is the room taken by everything around the
        // table. Where the wanted width plus that room leaves the range from 600 to 1024, the
        // limit decides the frame's size and the control's width proves nothing, so it is compared
        // only in between.
        if (expected + (frameWidth - controlWidth) > 600 && expected + (frameWidth - controlWidth) < 1024) {
            EXPECT_NEAR(controlWidth, expected, 2);
        }
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

TEST_F(EditTableDialogTest, MenusToolsAndButtonsInEachMode) {
    // Mode 1 differs from mode 0 in two places: four more entries at the end of the Table menu,
    // and the label over the column list. Everything else is checked alike in both passes.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        if (!dialog) dialog = new CEditTableDialog(parent);
        auto table = sampleTable(3, 3);
        run(table.get(), [&] {
            wxMenuBar* bar = dialog->GetMenuBar();
            ASSERT_EQ(bar->GetMenuCount(), 3u);
            EXPECT_EQ(bar->GetMenuLabel(0), "&Edit");
            EXPECT_EQ(bar->GetMenuLabel(1), "F&ormat");
            EXPECT_EQ(bar->GetMenuLabel(2), "&Table");
            // Without a step in the history the undo item must be disabled and carry its bare
            // label; both depend on the update that is forced here.
            updateUi();
            EXPECT_EQ(item(112)->GetItemLabel(), "Undo\tCtrl+Z");
            EXPECT_FALSE(item(112)->IsEnabled());
            EXPECT_EQ(item(113)->GetItemLabel(), "Redo\tCtrl+Y");
            EXPECT_TRUE(item(112)->GetBitmap().IsOk());
            EXPECT_EQ(item(111)->GetItemLabel(), "Select A&ll\tCtrl+A");
            wxMenu* format = bar->GetMenu(1);
            // A -1 stands for a separator. The menu lists 104, 106, 105 while the toolbar further
            // down has 104, 105, 106, so the two tables are not interchangeable.
            const int formatIds[] = {100, 101, 102, -1, 104, 106, 105, -1, 103};
            ASSERT_EQ(format->GetMenuItemCount(), 9u);
            for (size_t i = 0; i < 9; ++i) {
                wxMenuItem* entry = format->FindItemByPosition(i);
                if (formatIds[i] < 0) {
                    EXPECT_TRUE(entry->IsSeparator()) << i;
                } else {
                    EXPECT_EQ(entry->GetId(), formatIds[i]) << i;
                    // Every entry here is a state that can be on or off, except 103, which opens
                    // the font dialog.
                    EXPECT_EQ(entry->IsCheckable(), formatIds[i] != 103) << i;
                }
            }
            EXPECT_EQ(item(100)->GetItemLabel(), "&Bold\tCtrl+B");
            EXPECT_EQ(item(101)->GetItemLabel(), "&Italic\tCtrl+I");
            EXPECT_EQ(item(102)->GetItemLabel(), "&Underline\tCtrl+U");
            EXPECT_EQ(item(103)->GetItemLabel(), "&Font...");
            wxMenu* tableMenu = bar->GetMenu(2);
            struct SItem {
                int id;
                const char* label;
            };
            const SItem items[] = {{114, "&Insert Columns"},     {115, "&Insert Row"},
                                   {119, "&Add Row\tInsert"},    {-1, ""},
                                   {116, "&Delete Column(s)\tCtrl+C"}, {117, "&Delete Row(s)\tDelete"},
                                   {118, "&Clear Cell(s)"},      {-1, ""},
                                   {500, "Move Row up"},         {501, "Move Row down"},
                                   {-1, ""},                     {122, "Edit Cell(s) content Id(s)"},
                                   {121, "Edit Columns(s) content Id(s)"}, {120, "Edit Row(s) content Id(s)"}};
            // The first ten entries are common to both modes; mode 1 adds a separator and the
            // three content id commands, 10 + 4 = 14. Bitmaps are expected on the common part
            // only.
            const size_t count = mode == 1 ? 14 : 10;
            ASSERT_EQ(tableMenu->GetMenuItemCount(), count);
            for (size_t i = 0; i < count; ++i) {
                wxMenuItem* entry = tableMenu->FindItemByPosition(i);
                if (items[i].id < 0) {
                    EXPECT_TRUE(entry->IsSeparator()) << i;
                    continue;
                }
                EXPECT_EQ(entry->GetId(), items[i].id) << i;
                EXPECT_EQ(entry->GetItemLabel(), items[i].label) << i;
                if (i < 10) { EXPECT_TRUE(entry->GetBitmap().IsOk()) << i; }
            }
            EXPECT_EQ(dialog->getColumnListLabel()->GetLabel(), mode == 1 ? "Hidden Columns:" : "Visible Columns:");

            wxToolBar* tools = dialog->GetToolBar();
            // Separators and embedded controls count as tools in a wxToolBar, so the colour box
            // with id 110 has its own place in this list and GetToolsCount must match the full
            // length of 21.
            const int toolIds[] = {112, 113, -1, 100, 101, 102, -1, 104, 105, 106, -1, 103, 110, -1, 114, 115, 119, -1,
                                   116, 117, 118};
            ASSERT_EQ(tools->GetToolsCount(), sizeof(toolIds) / sizeof(toolIds[0]));
            for (size_t i = 0; i < tools->GetToolsCount(); ++i) {
                const wxToolBarToolBase* tool = tools->GetToolByPos(int(i));
                if (toolIds[i] < 0) {
                    EXPECT_TRUE(tool->IsSeparator()) << i;
                    continue;
                }
                EXPECT_EQ(tool->GetId(), toolIds[i]) << i;
                // The two ranges leave out 103, which lies between them: the font command has a
                // plain button, while the three styles and the three alignments stay pressed.
                const bool toggle = (toolIds[i] >= 100 && toolIds[i] <= 102) || (toolIds[i] >= 104 && toolIds[i] <= 106);
                EXPECT_EQ(tool->CanBeToggled(), toggle) << i;
            }
            EXPECT_EQ(dialog->getColourCombo()->GetSize().x, 50);
            struct SButton {
                int id;
                const char* label;
            };
            // Several of these ids are also used by menu items and tools. FindWindow searches
            // windows only, so it returns the button.
            for (const SButton& b : {SButton{119, "New Row"}, SButton{117, "Remove"}, SButton{500, "Move Up"},
                                     SButton{501, "Move Down"}, SButton{109, "&Ok"}, SButton{5101, "&Cancel"}}) {
                auto* button = dynamic_cast<wxButton*>(dialog->FindWindow(b.id));
                ASSERT_NE(button, nullptr) << b.id;
                EXPECT_EQ(button->GetLabel(), b.label);
            }
            EXPECT_EQ(ctrl()->GetId(), 107);
            EXPECT_EQ(dialog->getColumnList()->GetId(), 123);
        }, mode);
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

// Without marks the selection is the current cell. Once there are marks they replace it: the
// rectangle spans all of them, while the list of cells holds just the marked ones.
TEST_F(EditTableDialogTest, TheSelectionIsTheBlockOfMarksOrTheCurrentCell) {
    auto table = sampleTable(3, 3);
    run(table.get(), [&] {
        ctrl()->setCurrentCell(1, 2);
        EXPECT_EQ(dialog->getSelectionRect(), wxRect(1, 2, 1, 1));
        auto cells = dialog->getSelectedCells();
        ASSERT_EQ(cells.size(), 1u);
        EXPECT_EQ(cells[0], ctrl()->getCell(1, 2));
        // The marks cover columns 0 to 2 and rows 0 to 2, which gives the rectangle (0, 0, 3, 3)
        // around nine cells, of which three are returned. The marks are set out of order on
        // purpose of the check: the result runs row by row, (2, 0), (1, 1), (0, 2).
        ctrl()->getCell(2, 0)->setMarked(true);
        ctrl()->getCell(0, 2)->setMarked(true);
        ctrl()->getCell(1, 1)->setMarked(true);
        EXPECT_EQ(dialog->getSelectionRect(), wxRect(0, 0, 3, 3));
        cells = dialog->getSelectedCells();
        ASSERT_EQ(cells.size(), 3u);
        EXPECT_EQ(cells[0], ctrl()->getCell(2, 0));
        EXPECT_EQ(cells[1], ctrl()->getCell(1, 1));
        EXPECT_EQ(cells[2], ctrl()->getCell(0, 2));
    });
}

TEST_F(EditTableDialogTest, DeletingRowsAndColumnsKeepsOneOfEach) {
    // Shared by both runs of this test, so its messages add up: the second run expects two and
    // looks at index 1.
    vltest::CModalScript boxes;
    auto table = sampleTable(3, 5);
    run(table.get(), [&] {
        // Nothing is marked, so the row of the current cell goes. Row 4 moves up into place 3,
        // where column 0 then reads "04".
        ctrl()->setCurrentCell(1, 3);
        command(117);
        EXPECT_EQ(ctrl()->getRowCount(), 4);
        EXPECT_EQ(cellText(ctrl(), 0, 3), "04");
        ctrl()->undo();
        ASSERT_EQ(ctrl()->getRowCount(), 5);
        // The marks sit in rows 0 and 2, yet row 1 between them is deleted too, because the
        // command works on the spanning rectangle. Of five rows 5 - 3 = 2 remain, the former rows
        // 3 and 4.
        ctrl()->getCell(2, 0)->setMarked(true);
        ctrl()->getCell(0, 2)->setMarked(true);
        command(117);
        ASSERT_EQ(ctrl()->getRowCount(), 2);
        EXPECT_EQ(cellText(ctrl(), 0, 0), "03");
        EXPECT_EQ(cellText(ctrl(), 0, 1), "04");
        EXPECT_TRUE(boxes.messages.empty());
        // With all cells marked the command would remove all three columns; it is refused as a
        // whole, with a message, instead of leaving one column over.
        ctrl()->markAll(true);
        command(116);
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_EQ(boxes.messages[0].text, "You need to have minimum 1 column.");
        EXPECT_EQ(boxes.messages[0].caption, "Information");
        EXPECT_EQ(ctrl()->getColumnCount(), 3);
    });
    auto one = sampleTable(2, 1);
    dialog->Destroy();
    dialog = new CEditTableDialog(parent);
    // The new dialog starts with an empty history, and a refused deletion must not add a step that
    // undo would then have nothing to do for.
    const int steps = 0;
    run(one.get(), [&] {
        command(117);
        ASSERT_EQ(boxes.messages.size(), 2u);
        EXPECT_EQ(boxes.messages[1].text, "You need to have at least one row.");
        EXPECT_EQ(boxes.messages[1].caption, "Information");
        EXPECT_EQ(ctrl()->getRowCount(), 1);
        EXPECT_EQ(ctrl()->getHistory()->getCount(), steps);
    });
}

TEST_F(EditTableDialogTest, TheUndoItemNamesTheLastStep) {
    auto table = sampleTable(2, 2);
    run(table.get(), [&] {
        ctrl()->setCurrentCell(0, 0);
        // Created before the key is sent: the letter opens the modal text editor while key() is
        // still pumping events, and the script has to be waiting by then to press its Ok button.
        CEditorScript editor([](CEditTextDialog* editorDialog) {
            vltest::click(dynamic_cast<wxButton*>(editorDialog->FindWindow(CEditTextDialog::ID_OK)));
        });
        key('x');
        // Waits for the script to have run and for the focus to return to the table, which marks
        // the end of the nested modal run. The typed letter stands in front of the old text, hence
        // "x00".
        vltest::pumpEventsUntil([&] { return editor.runs > 0 && wxWindow::FindFocus() == ctrl(); }, 5000);
        EXPECT_EQ(cellText(ctrl(), 0, 0), "x00");
        updateUi();
        EXPECT_EQ(item(112)->GetItemLabel(), "Undo: Change text\tCtrl+Z");
        EXPECT_TRUE(item(112)->IsEnabled());
        EXPECT_FALSE(item(113)->IsEnabled());
        // Undo carries the step over to the other item: the name "Change text" leaves the undo
        // label, which falls back to its bare form, and appears in the redo label.
        command(112);
        EXPECT_EQ(cellText(ctrl(), 0, 0), "00");
        updateUi();
        EXPECT_EQ(item(112)->GetItemLabel(), "Undo\tCtrl+Z");
        EXPECT_EQ(item(113)->GetItemLabel(), "Redo: Change text\tCtrl+Y");
        command(113);
        EXPECT_EQ(cellText(ctrl(), 0, 0), "x00");
    });
}

TEST_F(EditTableDialogTest, MovingARowTakesTheCurrentCellAlong) {
    auto table = sampleTable(2, 3);
    run(table.get(), [&] {
        auto* up = dynamic_cast<wxButton*>(dialog->FindWindow(500));
        auto* down = dynamic_cast<wxButton*>(dialog->FindWindow(501));
        // In the top row there is nothing to move up to, so only the down button is enabled; the
        // bottom row is checked the other way round further down.
        ctrl()->setCurrentCell(1, 0);
        updateUi();
        EXPECT_FALSE(up->IsEnabled());
        EXPECT_TRUE(down->IsEnabled());
        // Rows 0 and 1 change places: "10" is now in row 1 and "11" in row 0. The current cell
        // follows its content and keeps its column. Button and menu command share the id 501 and
        // must act alike.
        vltest::click(down);
        EXPECT_EQ(ctrl()->getCurrentRow(), 1);
        EXPECT_EQ(ctrl()->getCurrentColumn(), 1);
        EXPECT_EQ(cellText(ctrl(), 1, 1), "10");
        EXPECT_EQ(cellText(ctrl(), 1, 0), "11");
        command(501);
        EXPECT_EQ(ctrl()->getCurrentRow(), 2);
        EXPECT_EQ(cellText(ctrl(), 1, 2), "10");
        updateUi();
        EXPECT_TRUE(up->IsEnabled());
        EXPECT_FALSE(down->IsEnabled());
        EXPECT_FALSE(item(501)->IsEnabled());
        vltest::click(up);
        EXPECT_EQ(ctrl()->getCurrentRow(), 1);
        EXPECT_EQ(cellText(ctrl(), 1, 1), "10");
    });
}

TEST_F(EditTableDialogTest, StyleCommandsToggleOverTheSelection) {
    auto table = sampleTable(3, 2);
    // The first selected cell with text decides; an empty cell stays empty.
    table->getCell(0, 0)->clearContent();
    // The flag makes this cell bold while its neighbour (2, 0) stays normal. Cell (0, 0) is empty,
    // so the bold cell is the first one with text: the first command switches bold off in both
    // cells, and the second switches it on in both.
    table->getCell(1, 0)->setPlainText("bold", true);
    run(table.get(), [&] {
        ctrl()->markRow(0, true);
        command(100);
        for (int c : {1, 2}) EXPECT_EQ(cellStyle(ctrl(), c, 0).GetFontWeight(), wxFONTWEIGHT_NORMAL) << c;
        EXPECT_EQ(cellText(ctrl(), 0, 0), "(none)");
        updateUi();
        EXPECT_FALSE(item(100)->IsChecked());
        command(100);
        for (int c : {1, 2}) EXPECT_EQ(cellStyle(ctrl(), c, 0).GetFontWeight(), wxFONTWEIGHT_BOLD) << c;
        updateUi();
        EXPECT_TRUE(item(100)->IsChecked());
        EXPECT_TRUE(dialog->GetToolBar()->GetToolState(100));

        command(101);
        for (int c : {1, 2}) EXPECT_EQ(cellStyle(ctrl(), c, 0).GetFontStyle(), wxFONTSTYLE_ITALIC) << c;
        command(101);
        for (int c : {1, 2}) EXPECT_EQ(cellStyle(ctrl(), c, 0).GetFontStyle(), wxFONTSTYLE_NORMAL) << c;
        command(102);
        for (int c : {1, 2}) EXPECT_TRUE(cellStyle(ctrl(), c, 0).GetFontUnderlined()) << c;
        command(102);
        for (int c : {1, 2}) EXPECT_FALSE(cellStyle(ctrl(), c, 0).GetFontUnderlined()) << c;

        struct SAlign {
            int id, value;
        };
        // The values are those of wxTextAttrAlignment: 1 left, 2 centred, 3 right. The alignments
        // exclude one another, so after each command just the item last used may be checked.
        for (const SAlign& a : {SAlign{104, 1}, SAlign{105, 2}, SAlign{106, 3}}) {
            command(a.id);
            EXPECT_EQ(int(cellStyle(ctrl(), 2, 0).GetAlignment()), a.value) << a.id;
            updateUi();
            for (int id : {104, 105, 106}) EXPECT_EQ(item(id)->IsChecked(), id == a.id) << a.id << " " << id;
        }
        // Row 1 was not selected.
        EXPECT_EQ(cellStyle(ctrl(), 1, 1).GetFontWeight(), wxFONTWEIGHT_NORMAL);

        // Installed just before the font command, so it answers that dialog. The attribute object
        // carries a point size and nothing else; 31 is a size that the cells do not have
        // otherwise, which makes its arrival in the selected row plain to see.
        vltest::CModalScript fontDialog([](wxDialog* shown) {
            auto* formatting = dynamic_cast<wxRichTextFormattingDialog*>(shown);
            ASSERT_NE(formatting, nullptr);
            wxRichTextAttr attributes;
            attributes.SetFontPointSize(31);
            formatting->SetAttributes(attributes);
            shown->EndModal(wxID_OK);
        });
        command(103);
        for (int c : {1, 2}) EXPECT_EQ(cellStyle(ctrl(), c, 0).GetFontSize(), 31) << c;
        EXPECT_NE(cellStyle(ctrl(), 1, 1).GetFontSize(), 31);
    });
}

TEST_F(EditTableDialogTest, TheColourBoxFollowsTheSelectionAndColoursIt) {
    auto table = sampleTable(2, 2);
    table->getCell(0, 0)->clearContent();
    run(table.get(), [&] {
        auto* combo = dialog->getColourCombo();
        ctrl()->setCurrentCell(0, 0);
        updateUi();
        // An empty cell has no text whose colour could be shown or changed, so the box is
        // disabled.
        EXPECT_FALSE(combo->IsEnabled());

        ctrl()->setCurrentCell(1, 0);
        wxRichTextAttr red;
        red.SetFlags(wxTEXT_ATTR_TEXT_COLOUR);
        red.SetTextColour(wxColour(250, 10, 20));
        ASSERT_TRUE(dialog->changeStyle(red, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY));
        // Counted before the update, because the update itself adds the entry: a text colour that
        // the list lacks is appended, so that the box can show it as selected.
        const unsigned entries = combo->GetCount();
        updateUi();
        EXPECT_TRUE(combo->IsEnabled());
        EXPECT_EQ(combo->getColour(), wxColour(250, 10, 20));
        EXPECT_EQ(combo->GetCount(), entries + 1);

        ctrl()->markColumn(1, true);
        const int steps = ctrl()->getHistory()->getCount();
        int blue = -1;
        for (unsigned i = 0; i < combo->GetCount(); ++i) {
            if (combo->getColourAt(int(i)) == wxColour(0, 0, 255)) blue = int(i);
        }
        // The position of blue in the list is not assumed: it is looked up and, if absent,
        // appended.
        if (blue < 0) blue = combo->appendColour(wxColour(0, 0, 255));
        combo->SetSelection(blue);
        // SetSelection does not send an event, so the event that a user's choice would cause is
        // built and sent by hand.
        wxCommandEvent chosen(wxEVT_COMBOBOX, 110);
        chosen.SetEventObject(combo);
        chosen.SetInt(blue);
        combo->GetEventHandler()->ProcessEvent(chosen);
        for (int r : {0, 1}) EXPECT_EQ(cellStyle(ctrl(), 1, r).GetTextColour(), wxColour(0, 0, 255)) << r;
        // Two cells change but the history grows by one, so a single undo gives the column its
        // earlier colours back.
        EXPECT_EQ(ctrl()->getHistory()->getCount(), steps + 1);
        ctrl()->undo();
        EXPECT_EQ(cellStyle(ctrl(), 1, 0).GetTextColour(), wxColour(250, 10, 20));
    });
}

TEST_F(EditTableDialogTest, TheColumnListShowsAndHidesColumns) {
    vltest::CModalScript boxes;
    auto table = sampleTable(2, 2);
    run(table.get(), [&] {
        wxCheckListBox* list = dialog->getColumnList();
        ASSERT_EQ(list->GetCount(), 2u);
        // Check() changes the box without sending an event. The helper follows the order of a real
        // click: first the new state, then the event, so the handler finds the box already
        // changed.
        auto toggle = [&](int index, bool check) {
            list->Check(index, check);
            wxCommandEvent event(wxEVT_CHECKLISTBOX, 123);
            event.SetEventObject(list);
            event.SetInt(index);
            list->GetEventHandler()->ProcessEvent(event);
        };
        ctrl()->setCurrentCell(1, 1);
        // Hiding the column of the current cell moves that cell to a visible column and keeps its
        // row: (1, 1) becomes (0, 1).
        toggle(1, false);
        EXPECT_FALSE(ctrl()->getColumn(1)->isVisible());
        EXPECT_EQ(ctrl()->getCurrentColumn(), 0);
        EXPECT_EQ(ctrl()->getCurrentRow(), 1);
        // Column 0 is now the last visible one. The request is refused with a message, and the
        // box, already unchecked by the click, must be checked again to agree with the table.
        toggle(0, false);
        ASSERT_EQ(boxes.messages.size(), 1u);
        EXPECT_EQ(boxes.messages[0].text, "You need to have minimum 1 column visible.");
        EXPECT_TRUE(list->IsChecked(0));
        EXPECT_TRUE(ctrl()->getColumn(0)->isVisible());
        toggle(1, true);
        EXPECT_TRUE(ctrl()->getColumn(1)->isVisible());

        // Delete a column, bring it back, and toggle it.
        ctrl()->setCurrentCell(1, 0);
        command(116);
        ASSERT_EQ(ctrl()->getColumnCount(), 1);
        EXPECT_EQ(list->GetCount(), 1u);
        // Undo brings the column back, and the list has to be filled again with it; the toggle
        // that follows must reach the restored column.
        command(112);
        ASSERT_EQ(ctrl()->getColumnCount(), 2);
        ASSERT_EQ(list->GetCount(), 2u);
        toggle(1, false);
        EXPECT_FALSE(ctrl()->getColumn(1)->isVisible());
        // Redo still removes the column after the toggle, so hiding a column must leave the redo
        // steps in place.
        command(113);
        ASSERT_EQ(ctrl()->getColumnCount(), 1);
        // An item whose column is gone does not reach the table.
        toggle(1, false);
        EXPECT_EQ(list->GetCount(), 1u);
    });
}

TEST_F(EditTableDialogTest, KeysOfTheMenusActOnTheTable) {
    auto table = sampleTable(3, 3);
    run(table.get(), [&] {
        ctrl()->setCurrentCell(0, 0);
        // Insert appends a row at the end and moves the current cell there: three rows become
        // four, and the current row is 3.
        key(WXK_INSERT);
        EXPECT_EQ(ctrl()->getRowCount(), 4);
        EXPECT_EQ(ctrl()->getCurrentRow(), 3);
        ctrl()->setCurrentCell(1, 1);
        key(WXK_DELETE);
        EXPECT_EQ(ctrl()->getRowCount(), 3);
        EXPECT_EQ(cellText(ctrl(), 0, 1), "02");
        ctrl()->setCurrentCell(1, 0);
        // In this frame Ctrl+C is the shortcut for deleting columns, not for copying. Column 2
        // moves up to index 1, where row 0 then reads "20"; Ctrl+Z puts "10" back.
        key('c', wxMOD_CONTROL);
        ASSERT_EQ(ctrl()->getColumnCount(), 2);
        EXPECT_EQ(cellText(ctrl(), 1, 0), "20");
        key('z', wxMOD_CONTROL);
        ASSERT_EQ(ctrl()->getColumnCount(), 3);
        EXPECT_EQ(cellText(ctrl(), 1, 0), "10");
    });
}

TEST_F(EditTableDialogTest, OkAssignsTheEditedCopyAndEveryOtherEndKeepsTheTable) {
    struct SCase {
        const char* name;
        int keyCode, modifiers;
        bool confirms;
    };
    // Key code 0 stands for a click on Ok, -1 for a click on Cancel and -2 for closing the frame;
    // other values are sent as real keys with their modifiers.
    const SCase cases[] = {{"ok button", 0, 0, true},         {"cancel button", -1, 0, false},
                           {"escape", WXK_ESCAPE, 0, false},  {"ctrl+enter", WXK_RETURN, wxMOD_CONTROL, true},
                           {"alt+s", 's', wxMOD_ALT, true},   {"close box", -2, 0, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!dialog) dialog = new CEditTableDialog(parent);
        auto table = sampleTable(2, 2);
        const std::string before = tableXml(*table);
        const int result = run(table.get(), [&] {
            // The added row is the visible trace of the edit: a confirmed run leaves three rows in
            // the caller's table, while another ending must leave its XML exactly as it was.
            ctrl()->insertRows(ctrl()->getRowCount(), 1);
            if (c.keyCode == 0) {
                vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(109)));
            } else if (c.keyCode == -1) {
                vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(5101)));
            } else if (c.keyCode == -2) {
                dialog->Close();
            } else {
                key(c.keyCode, c.modifiers);
            }
            // Checked here because run() cancels a run that is still open. Without this line a
            // Cancel button or Escape key that did nothing would pass as a cancelled run.
            EXPECT_TRUE(vltest::pumpEventsUntil([&] { return dialog->getModalData()->isEnded(); }, 3000));
        });
        if (c.confirms) {
            EXPECT_EQ(result, wxID_OK);
            EXPECT_EQ(table->getRowCount(), 3);
        } else {
            EXPECT_NE(result, wxID_OK);
            EXPECT_EQ(tableXml(*table), before);
        }
        if (c.keyCode == -2) { EXPECT_EQ(result, -1); }
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

TEST_F(EditTableDialogTest, ContentIdPromptsSetTheSelectionAndCancelKeepsIt) {
    auto table = sampleTable(3, 3);
    table->getRow(0)->setName("old");
    run(table.get(), [&] {
        // The marks span column 1 and rows 0 to 1. The row command therefore reaches rows 0 and 1,
        // the column command column 1, and the cell command the marked cells.
        ctrl()->getCell(1, 0)->setMarked(true);
        ctrl()->getCell(1, 1)->setMarked(true);
        // Stays installed for all the prompts of this test and confirms them with the same text,
        // until setScript below exchanges the answer for a cancel.
        vltest::CModalScript prompt([](wxDialog* shown) {
            auto* entry = dynamic_cast<wxTextEntryDialog*>(shown);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->GetTitle(), "Insert Content Id");
            entry->SetValue("title");
            shown->EndModal(wxID_OK);
        });
        command(120);
        EXPECT_EQ(ctrl()->getRow(0)->getContentId(), "title");
        EXPECT_EQ(ctrl()->getRow(1)->getContentId(), "title");
        EXPECT_EQ(ctrl()->getRow(2)->getContentId(), "");
        command(121);
        EXPECT_EQ(ctrl()->getColumn(1)->getContentId(), "title");
        EXPECT_EQ(ctrl()->getColumn(0)->getContentId(), "");
        command(122);
        EXPECT_EQ(ctrl()->getCell(1, 1)->getContentId(), "title");
        EXPECT_EQ(ctrl()->getCell(0, 1)->getContentId(), "");
        prompt.setScript([](wxDialog* shown) { shown->EndModal(wxID_CANCEL); });
        for (int id : {120, 121, 122}) command(id);
        EXPECT_EQ(ctrl()->getRow(0)->getContentId(), "title");
        EXPECT_EQ(ctrl()->getColumn(1)->getContentId(), "title");
        EXPECT_EQ(ctrl()->getCell(1, 1)->getContentId(), "title");
    }, 1);
}

TEST_F(EditTableDialogTest, TheDialogOverATitleOnTheScreen) {
    auto table = sampleTable(3, 3);
    table->getCell(1, 1)->setPlainText("Price", true);
    peru::P<graphics::CGraphicDocument> title = graphics::newGraphicDocument();
    // The title holds its own copy of the table. The run edits the other object, and setDocument
    // is given the copy so that the control knows which element of the title to leave out behind
    // the table.
    auto element = peru::makeObject<CGraphicTable>();
    element->assign(table.get());
    title->add(element.get());
    const graphics::CRect2D bounds = table->getBoundingRect();
    // Below the three rows once they are laid out.
    const double bandTop = bounds.top + 45;
    auto band = peru::makeObject<graphics::CGraphicRectangle>(
        graphics::CRect2D(bounds.left, bandTop, 90, 15), wxPen(wxColour(20, 140, 60)),
        wxBrush(wxColour(20, 140, 60)));
    title->add(band.get());
    dialog->setDocument(title.get(), element.get());
    run(table.get(), [&] {
        ctrl()->setCurrentCell(1, 1);
        const std::string folder = vltest::screenshotFolder(wxFileName::GetTempDir().ToStdString());
        const wxImage shot = vltest::takeSettledScreenshot(folder + "/table-dialog.png");
        ASSERT_TRUE(shot.IsOk());
        // The band of the title, below the table, in its own colour on the screen.
        const graphics::CVector2D middle = ctrl()->documentToDevice({bounds.left + 45, bandTop + 7.5});
        ASSERT_GT(middle.y, ctrl()->documentToDevice({bounds.left, bounds.top + 30}).y);
        const wxPoint at = ctrl()->ClientToScreen(wxPoint(int(middle.x), int(middle.y)));
        EXPECT_EQ(vltest::pixelAt(shot, at.x, at.y), wxColour(20, 140, 60));
        // The checkerboard beside the table.
        const graphics::CVector2D beside = ctrl()->documentToDevice({bounds.right() + 10, bounds.top + 5});
        const wxPoint b = ctrl()->ClientToScreen(wxPoint(int(beside.x), int(beside.y)));
        const wxColour square = vltest::pixelAt(shot, b.x, b.y);
        EXPECT_TRUE(square == wxColour(210, 210, 210) || square == wxColour(255, 255, 255));
        // The buttons lie inside the frame.
        const wxRect frame = dialog->GetScreenRect();
        EXPECT_TRUE(frame.Contains(dialog->FindWindow(109)->GetScreenRect()));
        EXPECT_TRUE(frame.Contains(dialog->getColumnList()->GetScreenRect()));
    });
    // The element was left out of the picture during the run; that must not leave it hidden in the
    // title.
    EXPECT_TRUE(element->isVisible());
}

}  // namespace
