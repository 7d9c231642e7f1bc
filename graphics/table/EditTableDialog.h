// The table editor: a modal frame around a table control, with menus and a
// tool bar for text styles, rows and columns, a list that shows or hides
// columns, and OK and Cancel. The graphic editor hands it a copy of a table
// element with the title around it; on OK the copy holds the edited table.
#pragma once

#include <vector>

#include <wx/richtext/richtextbuffer.h>

#include "graphics/GraphicContainer.h"
#include "graphics/GraphicTable.h"
#include "graphics/controls/ModalFrame.h"

class wxButton;
class wxCheckListBox;
class wxStaticText;

namespace graphics::components {

class CColorComboBox;
class CTableCtrl;

class CEditTableDialog : public CModalFrame {
public:
    enum {
        ID_BOLD = 100,
        ID_ITALIC = 101,
        ID_UNDERLINE = 102,
        ID_FONT = 103,
        ID_ALIGN_LEFT = 104,
        ID_ALIGN_CENTRE = 105,
        ID_ALIGN_RIGHT = 106,
        ID_TABLE = 107,
        ID_OK = 109,
        ID_COLOUR = 110,
        ID_SELECT_ALL = 111,
        ID_UNDO = 112,
        ID_REDO = 113,
        ID_INSERT_COLUMN = 114,
        ID_INSERT_ROW = 115,
        ID_DELETE_COLUMNS = 116,
        ID_DELETE_ROWS = 117,
        ID_CLEAR_CELLS = 118,
        ID_ADD_ROW = 119,
        ID_ROW_CONTENT_IDS = 120,
        ID_COLUMN_CONTENT_IDS = 121,
        ID_CELL_CONTENT_IDS = 122,
        ID_COLUMN_LIST = 123,
        ID_MOVE_ROW_UP = 500,
        ID_MOVE_ROW_DOWN = 501,
        ID_CANCEL = 5101,
    };
    // 1 edits the columns' hidden-by-theme switches and offers content ids.
    enum { MODE_NORMAL = 0, MODE_THEME = 1 };

    explicit CEditTableDialog(wxWindow* parent);
    ~CEditTableDialog() override;

    // --- what the graphic editor calls ---
    // The title around the table and the table element in it, drawn behind the table.
    void setDocument(graphics::CGraphicContainer* document, graphics::CGraphicElement* tableElement);
    void setMaskDocument(graphics::CGraphicContainer* mask);
    void setShowContentIds(bool show);
    // Builds and runs the frame; true on OK, and then the table holds the edited copy.
    bool editTable(int mode, graphics::CGraphicTable* table);

    // --- the parts of the window ---
    CTableCtrl* getTableCtrl() const { return m_pTableCtrl; }
    CColorComboBox* getColourCombo() const { return m_pColourCombo; }
    wxCheckListBox* getColumnList() const { return m_pColumnList; }
    wxStaticText* getColumnListLabel() const { return m_pColumnListLabel; }
    int getMode() const { return m_nMode; }
    graphics::CVector2D getPixelsPerMillimetre() const { return m_pixelsPerMillimetre; }

    // --- selection ---
    // In cells: the block of the marked cells, else the current cell.
    wxRect getSelectionRect() const;
    // Row by row; the current cell when none is marked.
    std::vector<peru::P<graphics::CGraphicTable::CCell>> getSelectedCells() const;
    // The style at the start of the first selected cell with text.
    bool getSelectionStyle(wxRichTextAttr& style) const;
    bool changeStyle(const wxRichTextAttr& style, int flags);
    void fillColumnList();

protected:
    void buildLayout();

    void onColourSelected(wxCommandEvent& event);
    void onUndo(wxCommandEvent& event);
    void onRedo(wxCommandEvent& event);
    void onUpdateUndo(wxUpdateUIEvent& event);
    void onUpdateRedo(wxUpdateUIEvent& event);
    void onBold(wxCommandEvent& event);
    void onItalic(wxCommandEvent& event);
    void onUnderline(wxCommandEvent& event);
    void onFont(wxCommandEvent& event);
    void onAlignLeft(wxCommandEvent& event);
    void onAlignCentre(wxCommandEvent& event);
    void onAlignRight(wxCommandEvent& event);
    void onSelectAll(wxCommandEvent& event);
    void onDeleteColumns(wxCommandEvent& event);
    void onDeleteRows(wxCommandEvent& event);
    void onInsertColumn(wxCommandEvent& event);
    void onInsertRow(wxCommandEvent& event);
    void onAddRow(wxCommandEvent& event);
    void onRowContentIds(wxCommandEvent& event);
    void onColumnContentIds(wxCommandEvent& event);
    void onCellContentIds(wxCommandEvent& event);
    void onClearCells(wxCommandEvent& event);
    void onMoveRowUp(wxCommandEvent& event);
    void onMoveRowDown(wxCommandEvent& event);
    void onUpdateMoveRowUp(wxUpdateUIEvent& event);
    void onUpdateMoveRowDown(wxUpdateUIEvent& event);
    void onUpdateBold(wxUpdateUIEvent& event);
    void onUpdateItalic(wxUpdateUIEvent& event);
    void onUpdateUnderline(wxUpdateUIEvent& event);
    void onUpdateAlignLeft(wxUpdateUIEvent& event);
    void onUpdateAlignCentre(wxUpdateUIEvent& event);
    void onUpdateAlignRight(wxUpdateUIEvent& event);
    void onUpdateFont(wxUpdateUIEvent& event);
    void onUpdateColour(wxUpdateUIEvent& event);
    void onUpdateHasRow(wxUpdateUIEvent& event);
    void onColumnToggled(wxCommandEvent& event);

private:
    void alignSelection(int alignment);
    void updateAlignment(wxUpdateUIEvent& event, int alignment);
    // The answer of the content-id prompt; false on Cancel.
    bool askContentId(wxString& answer);
    void showMessage(const wxString& message);
    void focusTable();

    CTableCtrl* m_pTableCtrl = nullptr;
    CColorComboBox* m_pColourCombo = nullptr;
    bool m_bUpdating = false;
    bool m_bShowContentIds = false;
    graphics::CVector2D m_pixelsPerMillimetre;
    int m_nMode = MODE_NORMAL;
    wxButton* m_pNewRowButton = nullptr;
    wxButton* m_pRemoveButton = nullptr;
    wxButton* m_pMoveUpButton = nullptr;
    wxButton* m_pMoveDownButton = nullptr;
    wxCheckListBox* m_pColumnList = nullptr;
    wxStaticText* m_pColumnListLabel = nullptr;
    peru::P<graphics::CGraphicContainer> m_pDocument;
    peru::P<graphics::CGraphicElement> m_pTableElement;
    peru::P<graphics::CGraphicContainer> m_pMaskDocument;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
