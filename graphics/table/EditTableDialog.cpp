/*
 * Runs a modal table editor in which menu, toolbar and side buttons send the same command ids, so
 * one handler serves them all. A call to editTable builds the layout, loads the table into the
 * table control, shows the window and writes the result back only when the user confirms. Handlers
 * read the marked cells, or the current cell when none is marked, and change the table through the
 * control, styles and clearing as operations for its undo history. Update handlers then keep
 * ticks, labels and enabled states in step with the control. The column list mirrors the control's
 * columns by index, so it must be refilled whenever columns come, go or return through undo. A
 * shared updating flag keeps the window's own changes to its controls from being taken for user
 * input.
 */
#include "graphics/table/EditTableDialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/Helpers.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"
#include "graphics/controls/ColorComboBox.h"
#include "graphics/controls/SkinTools.h"
#include "graphics/table/TableCtrl.h"
#include "graphics/table/TableOperations.h"

namespace graphics::components {

using graphics::CGraphicTable;

namespace {

using wxutil::text;

}  // namespace

// Deleting rows, adding a row and moving rows are bound twice, since their ids arrive as menu
// events from the menu and toolbar but as button events from the side panel. One update handler
// per id is enough, as it serves each control that carries the id. A new command needs its entries
// here as well as its item in buildLayout.
wxBEGIN_EVENT_TABLE(CEditTableDialog, CModalFrame)
    EVT_COMBOBOX(CEditTableDialog::ID_COLOUR, CEditTableDialog::onColourSelected)
    EVT_MENU(CEditTableDialog::ID_UNDO, CEditTableDialog::onUndo)
    EVT_MENU(CEditTableDialog::ID_REDO, CEditTableDialog::onRedo)
    EVT_UPDATE_UI(CEditTableDialog::ID_UNDO, CEditTableDialog::onUpdateUndo)
    EVT_UPDATE_UI(CEditTableDialog::ID_REDO, CEditTableDialog::onUpdateRedo)
    EVT_MENU(CEditTableDialog::ID_BOLD, CEditTableDialog::onBold)
    EVT_MENU(CEditTableDialog::ID_ITALIC, CEditTableDialog::onItalic)
    EVT_MENU(CEditTableDialog::ID_UNDERLINE, CEditTableDialog::onUnderline)
    EVT_MENU(CEditTableDialog::ID_FONT, CEditTableDialog::onFont)
    EVT_MENU(CEditTableDialog::ID_ALIGN_LEFT, CEditTableDialog::onAlignLeft)
    EVT_MENU(CEditTableDialog::ID_ALIGN_CENTRE, CEditTableDialog::onAlignCentre)
    EVT_MENU(CEditTableDialog::ID_ALIGN_RIGHT, CEditTableDialog::onAlignRight)
    EVT_MENU(CEditTableDialog::ID_SELECT_ALL, CEditTableDialog::onSelectAll)
    EVT_MENU(CEditTableDialog::ID_DELETE_COLUMNS, CEditTableDialog::onDeleteColumns)
    EVT_MENU(CEditTableDialog::ID_DELETE_ROWS, CEditTableDialog::onDeleteRows)
    EVT_MENU(CEditTableDialog::ID_INSERT_COLUMN, CEditTableDialog::onInsertColumn)
    EVT_MENU(CEditTableDialog::ID_INSERT_ROW, CEditTableDialog::onInsertRow)
    EVT_MENU(CEditTableDialog::ID_ADD_ROW, CEditTableDialog::onAddRow)
    EVT_MENU(CEditTableDialog::ID_ROW_CONTENT_IDS, CEditTableDialog::onRowContentIds)
    EVT_MENU(CEditTableDialog::ID_COLUMN_CONTENT_IDS, CEditTableDialog::onColumnContentIds)
    EVT_MENU(CEditTableDialog::ID_CELL_CONTENT_IDS, CEditTableDialog::onCellContentIds)
    EVT_MENU(CEditTableDialog::ID_CLEAR_CELLS, CEditTableDialog::onClearCells)
    EVT_MENU(CEditTableDialog::ID_MOVE_ROW_UP, CEditTableDialog::onMoveRowUp)
    EVT_MENU(CEditTableDialog::ID_MOVE_ROW_DOWN, CEditTableDialog::onMoveRowDown)
    EVT_BUTTON(CEditTableDialog::ID_DELETE_ROWS, CEditTableDialog::onDeleteRows)
    EVT_BUTTON(CEditTableDialog::ID_ADD_ROW, CEditTableDialog::onAddRow)
    EVT_BUTTON(CEditTableDialog::ID_MOVE_ROW_UP, CEditTableDialog::onMoveRowUp)
    EVT_BUTTON(CEditTableDialog::ID_MOVE_ROW_DOWN, CEditTableDialog::onMoveRowDown)
    EVT_BUTTON(CEditTableDialog::ID_OK, CModalFrame::onOk)
    EVT_BUTTON(CEditTableDialog::ID_CANCEL, CModalFrame::onCancel)
    // On GTK an accelerator whose command is a button's id arrives as a menu command.
    EVT_MENU(CEditTableDialog::ID_OK, CModalFrame::onOk)
    EVT_MENU(CEditTableDialog::ID_CANCEL, CModalFrame::onCancel)
    EVT_UPDATE_UI(CEditTableDialog::ID_MOVE_ROW_UP, CEditTableDialog::onUpdateMoveRowUp)
    EVT_UPDATE_UI(CEditTableDialog::ID_MOVE_ROW_DOWN, CEditTableDialog::onUpdateMoveRowDown)
    EVT_UPDATE_UI(CEditTableDialog::ID_BOLD, CEditTableDialog::onUpdateBold)
    EVT_UPDATE_UI(CEditTableDialog::ID_ITALIC, CEditTableDialog::onUpdateItalic)
    EVT_UPDATE_UI(CEditTableDialog::ID_UNDERLINE, CEditTableDialog::onUpdateUnderline)
    EVT_UPDATE_UI(CEditTableDialog::ID_ALIGN_LEFT, CEditTableDialog::onUpdateAlignLeft)
    EVT_UPDATE_UI(CEditTableDialog::ID_ALIGN_CENTRE, CEditTableDialog::onUpdateAlignCentre)
    EVT_UPDATE_UI(CEditTableDialog::ID_ALIGN_RIGHT, CEditTableDialog::onUpdateAlignRight)
    EVT_UPDATE_UI(CEditTableDialog::ID_FONT, CEditTableDialog::onUpdateFont)
    EVT_UPDATE_UI(CEditTableDialog::ID_COLOUR, CEditTableDialog::onUpdateColour)
    EVT_UPDATE_UI(CEditTableDialog::ID_DELETE_COLUMNS, CEditTableDialog::onUpdateHasRow)
    EVT_UPDATE_UI(CEditTableDialog::ID_DELETE_ROWS, CEditTableDialog::onUpdateHasRow)
    EVT_UPDATE_UI(CEditTableDialog::ID_CLEAR_CELLS, CEditTableDialog::onUpdateHasRow)
    EVT_CHECKLISTBOX(CEditTableDialog::ID_COLUMN_LIST, CEditTableDialog::onColumnToggled)
wxEND_EVENT_TABLE()

CEditTableDialog::CEditTableDialog(wxWindow* parent)
    : CModalFrame(parent, wxID_ANY, text("graphics.CEditTableDialog.Title", "Table Editor"), wxDefaultPosition,
                  wxSize(600, 500), wxDEFAULT_DIALOG_STYLE, wxDialogNameStr) {
    // Column widths are in millimetres and an inch has 25.4 of them, so a screen with 96 pixels
    // per inch gives about 3.78 pixels per millimetre. editTable uses this to size the window.
    const wxSize ppi = wxClientDC(this).GetPPI();
    m_pixelsPerMillimetre = graphics::CVector2D(ppi.x / 25.4, ppi.y / 25.4);
}

CEditTableDialog::~CEditTableDialog() {
    m_pMaskDocument = nullptr;
    m_pTableElement = nullptr;
    m_pDocument = nullptr;
}

// ---------------------------------------------------------------------------
// Set-up and the run

void CEditTableDialog::setDocument(graphics::CGraphicContainer* document, graphics::CGraphicElement* tableElement) {
    // Both are only stored here and reach the table control in editTable, so this must be called
    // before it. The same goes for setMaskDocument.
    m_pDocument = document;
    m_pTableElement = tableElement;
}

void CEditTableDialog::setMaskDocument(graphics::CGraphicContainer* mask) { m_pMaskDocument = mask; }

// Can be called before or during the run: until buildLayout has made the table control only the
// flag is kept, and editTable passes it on later.
void CEditTableDialog::setShowContentIds(bool show) {
    m_bShowContentIds = show;
    if (m_pTableCtrl) m_pTableCtrl->setShowContentIds(show);
}

// Returns true when the user confirmed. Until then the caller's table is not assigned to; on
// Cancel the function just returns false.
bool CEditTableDialog::editTable(int mode, CGraphicTable* table) {
    // Escape cancels, while Ctrl+Enter and Alt+S confirm. Plain Enter is left out, so it does not
    // close the window.
    wxAcceleratorEntry entries[3];
    entries[0].Set(wxACCEL_NORMAL, WXK_ESCAPE, ID_CANCEL);
    entries[1].Set(wxACCEL_CTRL, WXK_RETURN, ID_OK);
    entries[2].Set(wxACCEL_ALT, 'S', ID_OK);
    SetAcceleratorTable(wxAcceleratorTable(3, entries));

    // The mode must be set before the layout is built, because buildLayout reads it to choose the
    // menu items and the list's label. The table control is made there too, so the calls on it
    // have to follow.
    m_nMode = mode;
    buildLayout();

    m_pTableCtrl->setShowContentIds(m_bShowContentIds);
    m_pTableCtrl->setBackground(m_pDocument.get(), m_pTableElement.get());
    m_pTableCtrl->setMaskDocument(m_pMaskDocument.get());
    m_pTableCtrl->setTable(table);
    m_pTableCtrl->setTextEditMode(mode);

    // Adds up the visible columns only; hidden ones take no room in the window's width.
    double tableWidth = 0.0;
    for (int c = 0; c < m_pTableCtrl->getColumnCount(); ++c) {
        peru::P<CGraphicTable::CCol> column = m_pTableCtrl->getColumn(c);
        if (column->isVisible()) tableWidth += column->getWidth();
    }
    // The 80 pixels are room beyond the columns themselves. The window then grows or shrinks by
    // the difference between the needed and the present width of the control, which keeps the
    // space for the side panel. With 200 mm of columns at 96 pixels per inch, 836 pixels are
    // needed; a control 440 wide in a window of 600 gives 995.
    const double needed = tableWidth * m_pixelsPerMillimetre.x + 80.0;
    int width = static_cast<int>(GetSize().x + (needed - m_pTableCtrl->GetSize().x));
    // Keeps the window between 600 and 1024 pixels wide, however few or many columns there are. A
    // wider table does not widen it further.
    width = std::clamp(width, 600, 1024);
    SetSize(width, GetSize().y);
    Layout();

    // Has to follow setTable, as the list is read from the control's columns.
    fillColumnList();
    CentreOnParent(wxBOTH);
    m_pTableCtrl->updateLayout();
    // Without the recurse flag this does not go down to child windows, so the button and the
    // colour box are updated one by one. Their state is then right when the window first appears.
    UpdateWindowUI(0);
    m_pMoveUpButton->UpdateWindowUI(0);
    m_pColourCombo->UpdateWindowUI(0);

    // showModal returns only once the window is closed. The edited table is copied back after
    // that, and a null table is simply skipped.
    const bool confirmed = showModal() == wxID_OK;
    if (confirmed && table) table->assign(m_pTableCtrl->getTable());
    return confirmed;
}

// ---------------------------------------------------------------------------
// Layout

void CEditTableDialog::buildLayout() {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));

    auto* edit = new wxMenu;
    appendWithBitmap(edit, ID_UNDO, text("graphics.CEditTableDialog.Undo", "Undo"), "Ctrl+Z", "16x16_Undo.png");
    appendWithBitmap(edit, ID_REDO, text("graphics.CEditTableDialog.Redo", "Redo"), "Ctrl+Y", "16x16_Redo.png");
    edit->AppendSeparator();
    graphics::appendMenuItem(edit, ID_SELECT_ALL, text("graphics.CEditTableDialog.SelectAll", "Select A&ll"), "Ctrl+A",
                             nullptr);

    // The check items have a matching update handler each, which sets the tick from the style of
    // the selection. A click only sends the command; the tick follows from the style that results.
    auto* format = new wxMenu;
    graphics::appendCheckMenuItem(format, ID_BOLD, text("graphics.CEditTableDialog.Bold", "&Bold"), "Ctrl+B");
    graphics::appendCheckMenuItem(format, ID_ITALIC, text("graphics.CEditTableDialog.Italic", "&Italic"), "Ctrl+I");
    graphics::appendCheckMenuItem(format, ID_UNDERLINE, text("graphics.CEditTableDialog.Underline", "&Underline"),
                                  "Ctrl+U");
    format->AppendSeparator();
    graphics::appendCheckMenuItem(format, ID_ALIGN_LEFT, text("graphics.CEditTableDialog.LeftAlign", "L&eft Align"), "");
    graphics::appendCheckMenuItem(format, ID_ALIGN_RIGHT, text("graphics.CEditTableDialog.RightAlign", "&Right Align"),
                                  "");
    graphics::appendCheckMenuItem(format, ID_ALIGN_CENTRE, text("graphics.CEditTableDialog.CenterAlign", "&Center"), "");
    format->AppendSeparator();
    appendWithBitmap(format, ID_FONT, text("graphics.CEditTableDialog.Font", "&Font..."), "", "16x16_font.png");

    auto* tableMenu = new wxMenu;
    appendWithBitmap(tableMenu, ID_INSERT_COLUMN, text("graphics.CEditTableDialog.InsertCol", "&Insert Columns"), "",
                     "16x16_insert_col.png");
    appendWithBitmap(tableMenu, ID_INSERT_ROW, text("graphics.CEditTableDialog.InsertRow", "&Insert Row"), "",
                     "16x16_insert_row.png");
    appendWithBitmap(tableMenu, ID_ADD_ROW, text("graphics.CEditTableDialog.AddRow", "&Add Row"), "Insert",
                     "16x16_add_row.png");
    tableMenu->AppendSeparator();
    appendWithBitmap(tableMenu, ID_DELETE_COLUMNS, text("graphics.CEditTableDialog.DeleteCol", "&Delete Column(s)"),
                     "Ctrl+C", "16x16_delete_col.png");
    appendWithBitmap(tableMenu, ID_DELETE_ROWS, text("graphics.CEditTableDialog.DeleteRow", "&Delete Row(s)"), "Delete",
                     "16x16_delete_row.png");
    appendWithBitmap(tableMenu, ID_CLEAR_CELLS, text("graphics.CEditTableDialog.DeleteCells", "&Clear Cell(s)"), "",
                     "16x16_clear_content.png");
    tableMenu->AppendSeparator();
    appendWithBitmap(tableMenu, ID_MOVE_ROW_UP, text("graphics.CEditTableDialog.MoveRowUp", "Move Row up"), "",
                     "16x16_up.png");
    appendWithBitmap(tableMenu, ID_MOVE_ROW_DOWN, text("graphics.CEditTableDialog.MoveRowDown", "Move Row down"), "",
                     "16x16_Down.png");
    // Content ids can be edited only in theme mode, so these three commands have no menu item in
    // the other modes. They have no toolbar button either.
    if (m_nMode == MODE_THEME) {
        tableMenu->AppendSeparator();
        graphics::appendPlainMenuItem(
            tableMenu, ID_CELL_CONTENT_IDS,
            text("graphics.CEditTableDialog.EditCellContentId", "Edit Cell(s) content Id(s)"));
        graphics::appendPlainMenuItem(
            tableMenu, ID_COLUMN_CONTENT_IDS,
            text("graphics.CEditTableDialog.EditColContentId", "Edit Columns(s) content Id(s)"));
        graphics::appendPlainMenuItem(
            tableMenu, ID_ROW_CONTENT_IDS,
            text("graphics.CEditTableDialog.EditRowContentId", "Edit Row(s) content Id(s)"));
    }

    auto* menuBar = new wxMenuBar;
    menuBar->Append(edit, text("graphics.CEditTableDialog.Edit", "&Edit"));
    menuBar->Append(format, text("graphics.CEditTableDialog.Format", "F&ormat"));
    menuBar->Append(tableMenu, text("graphics.CEditTableDialog.Table", "&Table"));
    SetMenuBar(menuBar);

    wxToolBar* toolBar = CreateToolBar(wxTB_DEFAULT_STYLE, wxID_ANY, wxToolBarNameStr);
    // The last value of each tool is true for the tools whose pressed state is set by an update
    // handler, such as bold and the alignments, and false for plain commands.
    const auto addTools = [toolBar](std::initializer_list<SSkinTool> tools) { addSkinTools(toolBar, tools); };
    addTools({{ID_UNDO, "graphics.CEditTableDialog.ToolUndo", "Undo", "16x16_Undo.png", false},
              {ID_REDO, "graphics.CEditTableDialog.ToolRedo", "Redo", "16x16_Redo.png", false}});
    toolBar->AddSeparator();
    addTools({{ID_BOLD, "graphics.CEditTableDialog.ToolBold", "Bold", "16x16_bold.png", true},
              {ID_ITALIC, "graphics.CEditTableDialog.ToolItalic", "Italic", "16x16_italic.png", true},
              {ID_UNDERLINE, "graphics.CEditTableDialog.ToolUnderline", "Underline", "16x16_underline.png", true}});
    toolBar->AddSeparator();
    addTools({{ID_ALIGN_LEFT, "graphics.CEditTableDialog.ToolAlignLeft", "Align Left", "16x16_align_left.png", true},
              {ID_ALIGN_CENTRE, "graphics.CEditTableDialog.ToolAlignCenter", "Center", "16x16_align_center.png", true},
              {ID_ALIGN_RIGHT, "graphics.CEditTableDialog.ToolAlignRight", "Align Right", "16x16_align_right.png",
               true}});
    toolBar->AddSeparator();
    addTools({{ID_FONT, "graphics.CEditTableDialog.ToolFont", "Font", "16x16_font.png", false}});
    // The box is a child of the toolbar, and its selection event travels up to this window as a
    // command event. It starts disabled; onUpdateColour enables it once the selection has a style
    // to show.
    m_pColourCombo = new CColorComboBox(toolBar, ID_COLOUR, wxDefaultPosition, wxSize(50, -1));
    m_pColourCombo->Enable(false);
    toolBar->AddControl(m_pColourCombo);
    toolBar->AddSeparator();
    addTools({{ID_INSERT_COLUMN, "graphics.CEditTableDialog.ToolInsertCol", "Insert columns", "16x16_insert_col.png",
               false},
              {ID_INSERT_ROW, "graphics.CEditTableDialog.ToolInsertRow", "Insert rows", "16x16_insert_row.png", false},
              {ID_ADD_ROW, "graphics.CEditTableDialog.ToolAddRow", "Add rows", "16x16_add_row.png", false}});
    toolBar->AddSeparator();
    addTools({{ID_DELETE_COLUMNS, "graphics.CEditTableDialog.ToolDeleteCol", "Delete columns", "16x16_delete_col.png",
               false},
              {ID_DELETE_ROWS, "graphics.CEditTableDialog.ToolDeleteRow", "Delete rows", "16x16_delete_row.png", false},
              {ID_CLEAR_CELLS, "graphics.CEditTableDialog.ToolClearCells", "Clear cells", "16x16_clear_content.png",
               false}});
    // Must come after the last tool has been added, since the toolbar lays out and shows its tools
    // only when realized.
    toolBar->Realize();

    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* work = new wxBoxSizer(wxHORIZONTAL);
    // With a proportion of 1 the table control takes the width that the side panel leaves over,
    // which is why editTable can widen the control by widening the window.
    m_pTableCtrl = new CTableCtrl(this, ID_TABLE, wxDefaultPosition, wxDefaultSize);
    work->Add(m_pTableCtrl, 1, wxEXPAND | wxALL, 5);

    auto* side = new wxBoxSizer(wxVERTICAL);
    // The side buttons reuse the ids of the menu commands, so they share handlers and enabled
    // states with them.
    m_pNewRowButton = new wxButton(this, ID_ADD_ROW, text("graphics.CEditTableDialog.NewRow", "New Row"));
    side->Add(m_pNewRowButton, 0, wxEXPAND | wxALL, 5);
    m_pRemoveButton = new wxButton(this, ID_DELETE_ROWS, text("graphics.CEditTableDialog.Remove", "Remove"));
    side->Add(m_pRemoveButton, 0, wxEXPAND | wxALL, 5);
    side->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0,
              wxEXPAND | wxALL, 5);
    m_pMoveUpButton = new wxButton(this, ID_MOVE_ROW_UP, text("graphics.CEditTableDialog.MoveUp", "Move Up"));
    side->Add(m_pMoveUpButton, 0, wxEXPAND | wxALL, 5);
    m_pMoveDownButton = new wxButton(this, ID_MOVE_ROW_DOWN, text("graphics.CEditTableDialog.MoveDown", "Move Down"));
    side->Add(m_pMoveDownButton, 0, wxEXPAND | wxALL, 5);
    // A stretching gap of at least 10 pixels that pushes the column list to the bottom of the
    // panel.
    side->Add(0, 10, 1, wxEXPAND, 5);
    // A tick in the list means the opposite in the two cases: in theme mode it marks a hidden
    // column, otherwise a visible one. fillColumnList and onColumnToggled follow the same rule and
    // must change together with this label.
    m_pColumnListLabel = new wxStaticText(
        this, wxID_ANY,
        m_nMode == MODE_THEME ? text("graphics.CEditTableDialog.HiddenColumns", "Hidden Columns:")
                              : text("graphics.CEditTableDialog.VisibleColumns", "Visible Columns:"));
    side->Add(m_pColumnListLabel, 0, wxALL, 5);
    m_pColumnList = new wxCheckListBox(this, ID_COLUMN_LIST, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    side->Add(m_pColumnList, 0, wxLEFT | wxRIGHT | wxBOTTOM, 5);
    work->Add(side, 0, 0, 0);
    main->Add(work, 1, wxEXPAND | wxALL, 5);

    main->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL), 0, wxEXPAND, 0);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The empty stretching item takes up the free width and so keeps both buttons at the right.
    buttons->Add(0, 0, 1, wxEXPAND, 5);
    buttons->Add(new wxButton(this, ID_OK, text("graphics.CEditTableDialog.Ok", "&Ok")), 0, wxALL, 5);
    buttons->Add(new wxButton(this, ID_CANCEL, text("graphics.CEditTableDialog.Cancel", "&Cancel")), 0, wxALL, 5);
    main->Add(buttons, 0, wxEXPAND, 5);

    SetSizer(main, true);
    Layout();
}

// ---------------------------------------------------------------------------
// Selection

wxRect CEditTableDialog::getSelectionRect() const {
    // Finds the smallest rectangle around the marked cells, counted in cells: x and width are
    // columns, y and height are rows. Marks at column 1, row 0 and at column 3, row 2 give x 1, y
    // 0, width 3, height 3, which takes in cells between them that are not marked.
    int left = -1, top = -1, right = -1, bottom = -1;
    for (int r = 0; r < m_pTableCtrl->getRowCount(); ++r) {
        for (int c = 0; c < m_pTableCtrl->getColumnCount(); ++c) {
            if (!m_pTableCtrl->isCellMarked(c, r)) continue;
            if (left < 0 || c < left) left = c;
            if (right < 0 || c > right) right = c;
            // Rows are visited from top to bottom, so the first marked one is the top and the
            // latest one the bottom. Columns start again in each row and need a comparison on both
            // sides.
            if (top < 0) top = r;
            bottom = r;
        }
    }
    // Without marks the current cell stands in as a selection of one by one, so width and height
    // are at least 1 in either case.
    if (left < 0) return wxRect(m_pTableCtrl->getCurrentColumn(), m_pTableCtrl->getCurrentRow(), 1, 1);
    return wxRect(left, top, right - left + 1, bottom - top + 1);
}

// Returns just the marked cells, row by row, and not those that merely lie inside
// getSelectionRect. Without marks it falls back to the current cell; if there is none either, the
// result is empty.
std::vector<peru::P<CGraphicTable::CCell>> CEditTableDialog::getSelectedCells() const {
    std::vector<peru::P<CGraphicTable::CCell>> cells;
    for (int r = 0; r < m_pTableCtrl->getRowCount(); ++r) {
        for (int c = 0; c < m_pTableCtrl->getColumnCount(); ++c) {
            if (m_pTableCtrl->isCellMarked(c, r)) cells.push_back(m_pTableCtrl->getCell(c, r));
        }
    }
    if (cells.empty()) {
        if (peru::P<CGraphicTable::CCell> current = m_pTableCtrl->getCurrentCell()) cells.push_back(current);
    }
    return cells;
}

// The first cell that yields a style at its first position speaks for the whole selection, and
// cells without a buffer are passed over. In a mixed selection the toolbar therefore shows the
// style of the topmost, leftmost such cell. When the result is false the caller must not rely on
// the style.
bool CEditTableDialog::getSelectionStyle(wxRichTextAttr& style) const {
    for (const peru::P<CGraphicTable::CCell>& cell : getSelectedCells()) {
        wxRichTextBuffer* buffer = cell->getBuffer();
        if (buffer && buffer->GetStyle(0, style)) return true;
    }
    return false;
}

// Puts the selected cells into a single operation, so the change is one step for the control to
// execute. Only the attributes flagged in the style are meant to change; the flags say how they
// are applied. The table is refreshed only if the operation succeeded.
bool CEditTableDialog::changeStyle(const wxRichTextAttr& style, int flags) {
    auto operation = peru::makeObject<COperationGraphicTableCellSetStyle>(
        text("graphics.CEditTableDialog.ChangeStyle", "Change style"), style, flags);
    for (const peru::P<CGraphicTable::CCell>& cell : getSelectedCells()) operation->addObject(cell.get());
    if (!m_pTableCtrl->executeOperation(operation.get())) return false;
    m_pTableCtrl->refreshTable(true);
    return true;
}

// Rebuilds the list from the control, adding an item for each column, hidden ones included, so
// that an item's index is also the column's index. onColumnToggled relies on this. The flag makes
// that handler ignore events that come in while the list is being filled.
void CEditTableDialog::fillColumnList() {
    m_bUpdating = true;
    m_pColumnList->Clear();
    for (int c = 0; c < m_pTableCtrl->getColumnCount(); ++c) {
        peru::P<CGraphicTable::CCol> column = m_pTableCtrl->getColumn(c);
        const int item = m_pColumnList->Append(column->getDisplayName());
        m_pColumnList->Check(item, m_nMode == MODE_THEME ? column->isHiddenByTheme() : column->isVisible());
    }
    m_bUpdating = false;
}

void CEditTableDialog::focusTable() { m_pTableCtrl->SetFocus(); }

void CEditTableDialog::showMessage(const wxString& message) {
    wxMessageBox(message, text("graphics.CStandAloneWizard.Information", "Information"), wxOK | wxCENTRE, nullptr);
}

// ---------------------------------------------------------------------------
// History

void CEditTableDialog::onUndo(wxCommandEvent&) {
    m_pTableCtrl->undo();
    // Undo can bring columns back or take them away.
    fillColumnList();
}

void CEditTableDialog::onRedo(wxCommandEvent&) {
    m_pTableCtrl->redo();
    fillColumnList();
}

// Takes the label from the operation that would be undone next: one named "Clear cells" gives
// "Undo: Clear cells". Without an operation the command is disabled and has its plain label.
void CEditTableDialog::onUpdateUndo(wxUpdateUIEvent& event) {
    peru::P<COperation> operation = m_pTableCtrl->peekUndo();
    event.Enable(operation != nullptr);
    wxString label = operation ? graphics::formatPlaceholder(
                                     text("graphics.CEditTableDialog.UndoName", "Undo: %UNDONAME%"), "UNDONAME",
                                     operation->getName())
                               : text("graphics.CEditTableDialog.UndoMenu", "Undo");
    // SetText replaces the whole menu text, so the shortcut has to be added again after the tab
    // that separates it from the label.
    event.SetText(label + "\tCtrl+Z");
}

void CEditTableDialog::onUpdateRedo(wxUpdateUIEvent& event) {
    peru::P<COperation> operation = m_pTableCtrl->peekRedo();
    event.Enable(operation != nullptr);
    wxString label = operation ? graphics::formatPlaceholder(
                                     text("graphics.CEditTableDialog.RedoName", "Redo: %REDONAME%"), "REDONAME",
                                     operation->getName())
                               : text("graphics.CEditTableDialog.RedoMenu", "Redo");
    event.SetText(label + "\tCtrl+Y");
}

// ---------------------------------------------------------------------------
// Styles

void CEditTableDialog::onBold(wxCommandEvent&) {
    wxRichTextAttr current;
    // The style of the first cell decides the direction for all: if it is bold or heavier, each
    // selected cell becomes normal, otherwise each becomes bold. A mixed selection is thus made
    // uniform by one click. Without a style the text counts as not bold.
    const bool bold = getSelectionStyle(current) && current.HasFontWeight() &&
                      current.GetFontWeight() >= wxFONTWEIGHT_BOLD;
    wxRichTextAttr style;
    // Flagging only the weight leaves the face, size and colour of the text as they are. The other
    // style commands limit themselves to their own attribute in the same way.
    style.SetFlags(wxTEXT_ATTR_FONT_WEIGHT);
    style.SetFontWeight(bold ? wxFONTWEIGHT_NORMAL : wxFONTWEIGHT_BOLD);
    changeStyle(style, wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

void CEditTableDialog::onItalic(wxCommandEvent&) {
    wxRichTextAttr current;
    const bool italic = getSelectionStyle(current) && current.HasFontItalic() &&
                        current.GetFontStyle() == wxFONTSTYLE_ITALIC;
    wxRichTextAttr style;
    style.SetFlags(wxTEXT_ATTR_FONT_ITALIC);
    style.SetFontStyle(italic ? wxFONTSTYLE_NORMAL : wxFONTSTYLE_ITALIC);
    changeStyle(style, wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

void CEditTableDialog::onUnderline(wxCommandEvent&) {
    wxRichTextAttr current;
    // The attribute must be present and switched on; a style that says nothing about underlining
    // counts as not underlined, so the command turns it on.
    const bool underlined = getSelectionStyle(current) && current.HasFontUnderlined() && current.GetFontUnderlined();
    wxRichTextAttr style;
    style.SetFlags(wxTEXT_ATTR_FONT_UNDERLINE);
    style.SetFontUnderlined(!underlined);
    changeStyle(style, wxRICHTEXT_SETSTYLE_OPTIMIZE | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

void CEditTableDialog::onFont(wxCommandEvent&) {
    wxRichTextAttr style;
    // The lookup may fail after looking at several cells, so the dialog then starts from a fresh
    // style.
    if (!getSelectionStyle(style)) style = wxRichTextAttr();
    wxRichTextFormattingDialog dialog(wxRICHTEXT_FORMAT_FONT, this, wxGetTranslation("Formatting"), wxID_ANY,
                                      wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    dialog.SetAttributes(style);
    if (dialog.ShowModal() == wxID_OK) {
        // Unlike the single commands this applies whatever attributes the dialog returns. On
        // Cancel the cells are not touched.
        changeStyle(dialog.GetAttributes(), wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_OPTIMIZE |
                                                wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    }
    focusTable();
}

// Alignment belongs to paragraphs and not to characters, so the flag that limits a change to
// characters, used by the font and colour commands, is left out here.
void CEditTableDialog::alignSelection(int alignment) {
    wxRichTextAttr style;
    style.SetFlags(wxTEXT_ATTR_ALIGNMENT);
    style.SetAlignment(static_cast<wxTextAttrAlignment>(alignment));
    changeStyle(style, wxRICHTEXT_SETSTYLE_WITH_UNDO);
}

void CEditTableDialog::onAlignLeft(wxCommandEvent&) { alignSelection(wxTEXT_ALIGNMENT_LEFT); }

void CEditTableDialog::onAlignCentre(wxCommandEvent&) { alignSelection(wxTEXT_ALIGNMENT_CENTRE); }

void CEditTableDialog::onAlignRight(wxCommandEvent&) {
    alignSelection(wxTEXT_ALIGNMENT_RIGHT);
    focusTable();
}

void CEditTableDialog::onUpdateBold(wxUpdateUIEvent& event) {
    wxRichTextAttr style;
    // This is the same test as in onBold, so a ticked item is one that the next click switches
    // off. The two have to stay alike, and the same holds for italic and underline.
    event.Check(getSelectionStyle(style) && style.HasFontWeight() && style.GetFontWeight() >= wxFONTWEIGHT_BOLD);
}

void CEditTableDialog::onUpdateItalic(wxUpdateUIEvent& event) {
    wxRichTextAttr style;
    event.Check(getSelectionStyle(style) && style.HasFontItalic() && style.GetFontStyle() == wxFONTSTYLE_ITALIC);
}

void CEditTableDialog::onUpdateUnderline(wxUpdateUIEvent& event) {
    wxRichTextAttr style;
    event.Check(getSelectionStyle(style) && style.HasFontUnderlined() && style.GetFontUnderlined());
}

// Shared by the three alignment items. A style without an alignment ticks none of them, not even
// the left one.
void CEditTableDialog::updateAlignment(wxUpdateUIEvent& event, int alignment) {
    wxRichTextAttr style;
    event.Check(getSelectionStyle(style) && style.HasAlignment() && style.GetAlignment() == alignment);
}

void CEditTableDialog::onUpdateAlignLeft(wxUpdateUIEvent& event) { updateAlignment(event, wxTEXT_ALIGNMENT_LEFT); }

void CEditTableDialog::onUpdateAlignCentre(wxUpdateUIEvent& event) { updateAlignment(event, wxTEXT_ALIGNMENT_CENTRE); }

void CEditTableDialog::onUpdateAlignRight(wxUpdateUIEvent& event) { updateAlignment(event, wxTEXT_ALIGNMENT_RIGHT); }

void CEditTableDialog::onUpdateFont(wxUpdateUIEvent&) {}

void CEditTableDialog::onColourSelected(wxCommandEvent&) {
    // onUpdateColour also sets the box, and an event arising from that must not recolour the
    // cells.
    if (m_bUpdating) return;
    const int selection = m_pColourCombo->GetSelection();
    if (selection == wxNOT_FOUND) return;
    // Entries that carry no colour data are ignored, so picking one leaves the text as it is.
    auto* data = dynamic_cast<CColorClientData*>(m_pColourCombo->GetClientObject(selection));
    if (!data) return;
    wxRichTextAttr style;
    style.SetFlags(wxTEXT_ATTR_TEXT_COLOUR);
    style.SetTextColour(data->getColour());
    changeStyle(style, wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
}

void CEditTableDialog::onUpdateColour(wxUpdateUIEvent& event) {
    wxRichTextAttr style;
    const bool found = getSelectionStyle(style);
    if (found) {
        // Makes the box show the colour of the selection. The flag is held just for this call, so
        // that onColourSelected does not take it for a choice by the user. When no style is found
        // the box keeps its colour and is disabled.
        m_bUpdating = true;
        m_pColourCombo->setColour(style.GetTextColour());
        m_bUpdating = false;
    }
    event.Enable(found);
}

// ---------------------------------------------------------------------------
// Rows and columns

void CEditTableDialog::onSelectAll(wxCommandEvent&) {
    m_pTableCtrl->markAll(true);
    focusTable();
}

void CEditTableDialog::onDeleteColumns(wxCommandEvent&) {
    const wxRect selection = getSelectionRect();
    if (selection.width >= 1) {
        // At least one column must remain: with 3 columns and a selection 3 wide the difference is
        // 0, and the deletion is refused with a message. The selection is a rectangle, so marks in
        // columns 0 and 2 count as 3 columns and would delete column 1 as well.
        if (m_pTableCtrl->getColumnCount() - selection.width <= 0) {
            showMessage(text("graphics.CEditTableDialog.OnDeleteCols", "You need to have minimum 1 column."));
            return;
        }
        m_pTableCtrl->deleteColumns(selection.x, selection.width);
        // Deleting shifts the indexes of the columns to the right, so the list has to be filled
        // again to match.
        fillColumnList();
    }
    focusTable();
}

void CEditTableDialog::onDeleteRows(wxCommandEvent&) {
    const wxRect selection = getSelectionRect();
    if (selection.height >= 1) {
        // The rule for columns applied to rows: one has to remain. The column list needs no refill
        // here, as the columns stay the same.
        if (m_pTableCtrl->getRowCount() - selection.height <= 0) {
            showMessage(text("graphics.CEditTableDialog::OnDeleteRows", "You need to have at least one row."));
            return;
        }
        m_pTableCtrl->deleteRows(selection.y, selection.height);
    }
    focusTable();
}

void CEditTableDialog::onInsertColumn(wxCommandEvent&) {
    const wxRect selection = getSelectionRect();
    if (selection.width >= 1) {
        // Inserts a single column at the index of the selection's left edge, however wide the
        // selection is. onInsertRow does the same with the top row.
        m_pTableCtrl->insertColumns(selection.x, 1);
        fillColumnList();
    }
    focusTable();
}

void CEditTableDialog::onInsertRow(wxCommandEvent&) {
    const wxRect selection = getSelectionRect();
    if (selection.height >= 1) m_pTableCtrl->insertRows(selection.y, 1);
    focusTable();
}

void CEditTableDialog::onAddRow(wxCommandEvent&) {
    const wxRect selection = getSelectionRect();
    if (selection.height >= 1) {
        // The row count used as an index is one past the last row, so the new row goes to the end.
        // The count is read again afterwards to find that row: with 4 rows the new one gets index
        // 4 and becomes current in its first column.
        m_pTableCtrl->insertRows(m_pTableCtrl->getRowCount(), 1);
        m_pTableCtrl->setCurrentCell(0, m_pTableCtrl->getRowCount() - 1);
    }
    focusTable();
}

void CEditTableDialog::onClearCells(wxCommandEvent&) {
    // Collects the selected cells in one operation, as changeStyle does. It works on the marked
    // cells alone, not on the rectangle around them. If the operation fails, the table is not
    // refreshed and the focus is not moved.
    auto operation =
        peru::makeObject<COperationGraphicTableCellClear>(text("graphics.CEditTableDialog.Clear", "Clear cells"));
    for (const peru::P<CGraphicTable::CCell>& cell : getSelectedCells()) operation->addObject(cell.get());
    if (m_pTableCtrl->executeOperation(operation.get())) {
        m_pTableCtrl->refreshTable(true);
        focusTable();
    }
}

void CEditTableDialog::onMoveRowUp(wxCommandEvent&) {
    const int row = m_pTableCtrl->getCurrentRow();
    // Works on the current row and takes no notice of marks. The first row has none above it and
    // stays where it is.
    if (row > 0 && row < m_pTableCtrl->getRowCount()) {
        m_pTableCtrl->exchangeRows(row, row - 1);
        // The current cell moves along with the row, so pressing the button again carries the same
        // row further up.
        m_pTableCtrl->setCurrentCell(m_pTableCtrl->getCurrentColumn(), row - 1);
    }
    focusTable();
}

void CEditTableDialog::onMoveRowDown(wxCommandEvent&) {
    const int row = m_pTableCtrl->getCurrentRow();
    // The last row cannot go down: with 5 rows, index 4 fails the test. The check is needed here
    // too, besides the update handler that disables the command.
    if (row >= 0 && row < m_pTableCtrl->getRowCount() - 1) {
        m_pTableCtrl->exchangeRows(row, row + 1);
        m_pTableCtrl->setCurrentCell(m_pTableCtrl->getCurrentColumn(), row + 1);
    }
    focusTable();
}

void CEditTableDialog::onUpdateMoveRowUp(wxUpdateUIEvent& event) { event.Enable(m_pTableCtrl->getCurrentRow() > 0); }

void CEditTableDialog::onUpdateMoveRowDown(wxUpdateUIEvent& event) {
    event.Enable(m_pTableCtrl->getCurrentRow() < m_pTableCtrl->getRowCount() - 1);
}

// Serves deleting columns, deleting rows and clearing cells, which need a current row to work on.
void CEditTableDialog::onUpdateHasRow(wxUpdateUIEvent& event) { event.Enable(m_pTableCtrl->getCurrentRow() >= 0); }

// ---------------------------------------------------------------------------
// Content ids

bool CEditTableDialog::askContentId(wxString& answer) {
    // The field starts out empty and does not show the present content id. The answer is changed
    // only when the user confirms, and the callers stop when the result is false.
    wxTextEntryDialog dialog(this, text("graphics.CEditTableDialog.ContentId", "Content Id:"),
                             text("graphics.CEditTableDialog.InsertContentId", "Insert Content Id"), wxEmptyString,
                             wxTextEntryDialogStyle, wxDefaultPosition);
    dialog.Centre();
    // Cancel keeps the content ids: an empty answer would clear them, and that is not undoable.
    if (dialog.ShowModal() != wxID_OK) return false;
    answer = dialog.GetValue();
    return true;
}

void CEditTableDialog::onRowContentIds(wxCommandEvent&) {
    const wxRect selection = getSelectionRect();
    wxString answer;
    if (!askContentId(answer)) return;
    // The second condition stops the loop at the last row should the selection reach past it. The
    // name is set straight on the row and not through an operation, so it does not become a step
    // in the undo history.
    for (int r = selection.y; r < selection.y + selection.height && r < m_pTableCtrl->getRowCount(); ++r) {
        // A row keeps its content id as its name.
        m_pTableCtrl->getRow(r)->setName(answer);
    }
    m_pTableCtrl->refreshTable(true);
}

void CEditTableDialog::onColumnContentIds(wxCommandEvent&) {
    const wxRect selection = getSelectionRect();
    wxString answer;
    if (!askContentId(answer)) return;
    // Gives the same id to each column of the rectangle, also to those between two marked ones.
    for (int c = selection.x; c < selection.x + selection.width && c < m_pTableCtrl->getColumnCount(); ++c)
        m_pTableCtrl->getColumn(c)->setContentId(answer);
    m_pTableCtrl->refreshTable(true);
}

void CEditTableDialog::onCellContentIds(wxCommandEvent&) {
    const wxRect selection = getSelectionRect();
    wxString answer;
    if (!askContentId(answer)) return;
    // Covers the whole rectangle, unlike styles and clearing, which go by getSelectedCells. Marks
    // in two opposite corners therefore set the id of the cells between them as well.
    for (int r = selection.y; r < selection.y + selection.height && r < m_pTableCtrl->getRowCount(); ++r) {
        for (int c = selection.x; c < selection.x + selection.width && c < m_pTableCtrl->getColumnCount(); ++c)
            m_pTableCtrl->getCell(c, r)->setContentId(answer);
    }
    m_pTableCtrl->refreshTable(true);
}

// ---------------------------------------------------------------------------
// Column list

void CEditTableDialog::onColumnToggled(wxCommandEvent& event) {
    // Ignores events that arrive while fillColumnList is setting the ticks.
    if (m_bUpdating) return;
    const int item = event.GetInt();
    // The list may still name a column that is gone.
    if (item < 0 || item >= m_pTableCtrl->getColumnCount()) {
        fillColumnList();
        return;
    }
    // The list and the table may differ in length, so only the indexes that both have are counted.
    const int items = std::min<int>(m_pColumnList->GetCount(), m_pTableCtrl->getColumnCount());
    int visible = 0;
    for (int i = 0; i < items; ++i) {
        // Counts the columns that would stay visible with the new ticks. In theme mode a tick
        // hides, so the comparison turns it round: of 3 columns with 2 ticked, 1 is left; ticking
        // the third gives 0 and is refused below.
        if (m_pColumnList->IsChecked(i) != (m_nMode == MODE_THEME)) ++visible;
    }
    if (visible > 0) {
        const bool checked = m_pColumnList->IsChecked(item);
        if (m_nMode == MODE_THEME) {
            // In theme mode the tick sets two things on the column, the theme's mark that it is
            // hidden and the opposite as its visibility. Otherwise only the visibility changes.
            m_pTableCtrl->setColumnHiddenByTheme(item, checked);
            m_pTableCtrl->setColumnVisible(item, !checked);
        } else {
            m_pTableCtrl->setColumnVisible(item, checked);
        }
        const int column = m_pTableCtrl->getCurrentColumn();
        // If the change has hidden the column of the current cell, the current cell moves to the
        // first visible column in the same row. One exists, since at least one column was counted
        // as visible above.
        if (column >= 0 && column < m_pTableCtrl->getColumnCount() && !m_pTableCtrl->getColumn(column)->isVisible()) {
            for (int c = 0; c < m_pTableCtrl->getColumnCount(); ++c) {
                if (m_pTableCtrl->getColumn(c)->isVisible()) {
                    m_pTableCtrl->setCurrentCell(c, m_pTableCtrl->getCurrentRow());
                    break;
                }
            }
        }
    } else {
        showMessage(text("graphics.CEditTableDialog.OnCheckboxToggle", "You need to have minimum 1 column visible."));
        // The control was not changed, so refilling the list from it takes back the refused tick.
        fillColumnList();
    }
    m_pTableCtrl->refreshTable(true);
}

}  // namespace graphics::components
