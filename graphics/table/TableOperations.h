// The undoable changes of the table editor's working copy: cell changes that
// keep backups of the cells they touch, and structural changes made through
// the table control, undone by putting back a full copy of the table.
#pragma once

#include <memory>
#include <vector>

#include <wx/richtext/richtextbuffer.h>

#include "graphics/GraphicTable.h"
#include "graphics/Operation.h"

namespace graphics::components {

class CTableCtrl;


// Changes a list of table objects in place and restores them from backups.
// A cell is found again by its column and row each time the change runs: a
// structural undo puts new cell objects into the table.
class COperationGraphicTableObject : public COperation {
public:
    explicit COperationGraphicTableObject(const wxString& name) : COperation(name) {}

    void addObject(graphics::CGraphicTable::CTableObject* object);
    int getObjectCount() const { return static_cast<int>(m_objects.size()); }

protected:
    // Takes fresh backups and changes every object; a non-cell raises peru::CCastError.
    bool changeAll();
    void restoreAll();
    virtual void change(graphics::CGraphicTable::CCell& cell) = 0;

private:
    struct SObject {
        peru::P<graphics::CGraphicTable::CTableObject> object;
        // Where a cell sits; the table is held so that the place can be looked up again.
        peru::P<graphics::CGraphicTable> table;
        int column = -1;
        int row = -1;
    };
    // The object as the table holds it now.
    graphics::CGraphicTable::CTableObject* current(const SObject& entry) const;

    std::vector<SObject> m_objects;
    std::vector<peru::P<graphics::CGraphicTable::CTableObject>> m_backups;
};

class COperationGraphicTableCellClear : public COperationGraphicTableObject {
public:
    explicit COperationGraphicTableCellClear(const wxString& name) : COperationGraphicTableObject(name) {}
    bool execute() override { return changeAll(); }
    void undo() override { restoreAll(); }

protected:
    void change(graphics::CGraphicTable::CCell& cell) override;
};

// Applies the style to the whole text of every cell; cells without text stay so.
class COperationGraphicTableCellSetStyle : public COperationGraphicTableObject {
public:
    COperationGraphicTableCellSetStyle(const wxString& name, const wxRichTextAttr& style, int flags)
        : COperationGraphicTableObject(name), m_style(style), m_nFlags(flags) {}
    bool execute() override { return changeAll(); }
    void undo() override { restoreAll(); }

protected:
    void change(graphics::CGraphicTable::CCell& cell) override;

private:
    wxRichTextAttr m_style;
    int m_nFlags;
};

class COperationGraphicTableCellSetRichTextBuffer : public COperationGraphicTableObject {
public:
    explicit COperationGraphicTableCellSetRichTextBuffer(const wxString& name);
    ~COperationGraphicTableCellSetRichTextBuffer() override;
    // Keeps a copy made by the skin manager; a later call replaces it.
    void setBuffer(const wxRichTextBuffer& buffer);
    bool execute() override { return changeAll(); }
    void undo() override { restoreAll(); }

protected:
    void change(graphics::CGraphicTable::CCell& cell) override;

private:
    std::unique_ptr<wxRichTextBuffer> m_pBuffer;
};

// A structural change through the control. The control owns the history
// that holds the operation, so the operation does not keep it alive.
class COperationTableCtrl : public COperation {
public:
    enum {
        DELETE_COLUMNS = 0,
        INSERT_COLUMNS = 1,
        SET_COLUMN_WIDTH = 2,
        DELETE_ROWS = 3,
        INSERT_ROWS = 4,
        EXCHANGE_ROWS = 5,
    };

    COperationTableCtrl(CTableCtrl* control, const wxString& name) : COperation(name), m_pControl(control) {}
    ~COperationTableCtrl() override;

    void setAction0(int index, int columnCount) { setAction(DELETE_COLUMNS, index, columnCount); }
    void setAction1(int index, int columnCount) { setAction(INSERT_COLUMNS, index, columnCount); }
    void setAction2(int column, int width) { setAction(SET_COLUMN_WIDTH, column, width); }
    void setAction3(int index, int rowCount) { setAction(DELETE_ROWS, index, rowCount); }
    void setAction4(int index, int rowCount) { setAction(INSERT_ROWS, index, rowCount); }
    void setAction5(int rowA, int rowB) { setAction(EXCHANGE_ROWS, rowA, rowB); }
    // Any other action makes execute fail.
    void setAction(int action, int first, int second);
    int getAction() const { return m_nAction; }

    bool execute() override;
    void undo() override;

private:
    CTableCtrl* m_pControl;
    int m_nAction = 0;
    int m_nFirst = 0;
    int m_nSecond = 0;
    peru::P<graphics::CGraphicTable> m_pSnapshot;
};

}  // namespace graphics::components
