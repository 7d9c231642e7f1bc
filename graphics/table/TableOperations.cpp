/*
 * Cell operations share one pass: changeAll looks up each target, saves it and hands it to the
 * subclass's change, and restoreAll writes the saved state back by list position. Structural
 * operations copy the control's table first and then call the control's raw edit for their action.
 * Both kinds save anew on every execute, so undo returns to what the latest run found; before a
 * first execute it does nothing.
 */
#include "graphics/table/TableOperations.h"

#include "base/object/Cast.h"
#include "graphics/SkinManager.h"
#include "graphics/table/TableCtrl.h"

namespace graphics::components {

using graphics::CGraphicTable;

void COperationGraphicTableObject::addObject(CGraphicTable::CTableObject* object) {
    SObject entry;
    entry.object = object;
    if (auto* cell = dynamic_cast<CGraphicTable::CCell*>(object)) {
        entry.table = cell->getTable();
        entry.column = cell->getColumnIndex();
        // For an object that is not a cell, column and row stay -1, which makes current fall back
        // to the held pointer.
        entry.row = cell->getRowIndex();
    }
    m_objects.push_back(entry);
}

CGraphicTable::CTableObject* COperationGraphicTableObject::current(const SObject& entry) const {
    // The bounds are tested against the table as it is now: an entry for column 2 in a table cut
    // to 2 columns fails 2 < 2 and yields the object originally added.
    if (entry.table && entry.column >= 0 && entry.row >= 0 && entry.column < entry.table->getColumnCount() &&
        entry.row < entry.table->getRowCount()) {
        return entry.table->getCell(entry.column, entry.row).get();
    }
    return entry.object.get();
}

bool COperationGraphicTableObject::changeAll() {
    m_backups.clear();
    for (const SObject& entry : m_objects) {
        CGraphicTable::CTableObject* object = current(entry);
        // The backup must be filled before change runs, since change edits the object in place.
        peru::P<CGraphicTable::CTableObject> backup = object->createEmpty();
        backup->assign(*object);
        m_backups.push_back(backup);
        change(*peru::cast<CGraphicTable::CCell>(object));
    }
    return true;
}

void COperationGraphicTableObject::restoreAll() {
    // Backup i belongs to entry i, and the target is looked up again because the cell object may
    // have been replaced since.
    for (size_t i = 0; i < m_backups.size() && i < m_objects.size(); ++i) current(m_objects[i])->assign(*m_backups[i]);
}

void COperationGraphicTableCellClear::change(CGraphicTable::CCell& cell) { cell.clearContent(); }

void COperationGraphicTableCellSetStyle::change(CGraphicTable::CCell& cell) {
    wxRichTextBuffer* buffer = cell.getBuffer();
    if (!buffer) return;
    buffer->SetStyle(buffer->GetOwnRange(), m_style, m_nFlags);
    buffer->Invalidate(wxRICHTEXT_ALL);
}

COperationGraphicTableCellSetRichTextBuffer::COperationGraphicTableCellSetRichTextBuffer(const wxString& name)
    : COperationGraphicTableObject(name) {}

COperationGraphicTableCellSetRichTextBuffer::~COperationGraphicTableCellSetRichTextBuffer() = default;

void COperationGraphicTableCellSetRichTextBuffer::setBuffer(const wxRichTextBuffer& buffer) {
    m_pBuffer.reset(graphics::CSkinManager::getInstance()->createRichTextBuffer(&buffer));
}

void COperationGraphicTableCellSetRichTextBuffer::change(CGraphicTable::CCell& cell) {
    // Until setBuffer has been called, cells keep their text, yet execute still reports success.
    if (m_pBuffer) cell.setBuffer(*m_pBuffer);
}

COperationTableCtrl::~COperationTableCtrl() = default;

// The second value depends on the action: a count, a width or the other row.
void COperationTableCtrl::setAction(int action, int first, int second) {
    m_nAction = action;
    m_nFirst = first;
    m_nSecond = second;
}

bool COperationTableCtrl::execute() {
    peru::P<CGraphicTable> snapshot = peru::makeObject<CGraphicTable>();
    // Copied before the switch, because the raw edits alter this same table.
    snapshot->assign(m_pControl->getTable());
    m_pSnapshot = snapshot;
    switch (m_nAction) {
        case DELETE_COLUMNS:
            return m_pControl->doDeleteColumns(m_nFirst, m_nSecond);
        case INSERT_COLUMNS:
            m_pControl->doInsertColumns(m_nFirst, m_nSecond);
            return true;
        case SET_COLUMN_WIDTH:
            m_pControl->doSetColumnWidth(m_nFirst, m_nSecond);
            return true;
        case DELETE_ROWS:
            return m_pControl->doDeleteRows(m_nFirst, m_nSecond);
        case INSERT_ROWS:
            m_pControl->doInsertRows(m_nFirst, m_nSecond);
            return true;
        case EXCHANGE_ROWS:
            m_pControl->doSwapRows(m_nFirst, m_nSecond);
            return true;
        default:
            return false;
    }
}

void COperationTableCtrl::undo() {
    // Assigns into the existing table object, so pointers to the table itself stay valid.
    if (m_pSnapshot) m_pControl->getTable()->assign(m_pSnapshot.get());
}

}  // namespace graphics::components
