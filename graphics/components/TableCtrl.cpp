/*
 * Shows a private copy of a table at a fixed physical scale and offers selection, marking and
 * editing of its cells. Editing commands wrap their change in an operation and run it through the
 * history; the methods whose names start with "do" change the table directly and record nothing.
 * The table, the current position and the scale in pixels per millimetre are the state these
 * methods share. Row heights are read after a paint pass, so a direct edit first paints off screen
 * and then derives the document size from the laid-out rows.
 */
#include "graphics/components/TableCtrl.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/GraphicContainer.h"
#include "graphics/PaintInfo.h"
#include "graphics/components/TableOperations.h"

namespace graphics::components {

using graphics::CGraphicTable;
using graphics::CRect2D;
using graphics::CVector2D;

namespace {

wxString text(const char* key, const char* defaultText) {
    return peru::localizeToWx(peru::String(key), peru::String(defaultText));
}

}  // namespace

// An empty table is created here because the other methods use m_pTable without a null check. The
// scale comes from the screen resolution: an inch has 25.4 mm, so 96 pixels per inch give 96 /
// 25.4, about 3.78 pixels per millimetre. The two axes are kept apart, as their resolutions may
// differ.
CTableCtrl::CTableCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : CView(parent, id, position, size, 0) {
    m_pHistory = peru::makeObject<COperationHistory>();
    m_pTable = peru::makeObject<CGraphicTable>();
    const wxSize ppi = wxClientDC(this).GetPPI();
    m_pixelsPerMillimetre = CVector2D(ppi.x / 25.4, ppi.y / 25.4);
    setRulerVisible(true);
    setScrollBarMode(3);
    setMargins(4, 4, 4, 4);
}

CTableCtrl::~CTableCtrl() {
    // The history is released first, while the table that its operations worked on is still held.
    m_pHistory = nullptr;
    m_pTableMask = nullptr;
    m_pBackgroundElement = nullptr;
    m_pBackgroundDocument = nullptr;
    m_pTable = nullptr;
}

// ---------------------------------------------------------------------------
// Set-up

void CTableCtrl::setTable(CGraphicTable* table) {
    // Work is done on a copy, so later edits never reach the caller's table. A null argument
    // leaves the new table empty instead of keeping the old one.
    peru::P<CGraphicTable> copy = peru::makeObject<CGraphicTable>();
    if (table) copy->assign(table);
    copy->setRotation(0.0);
    m_pTable = copy;
    peru::P<graphics::CGraphicDocument> document = graphics::newGraphicDocument();
    document->add(copy.get());
    setContainer(document.get());
    const CRect2D bounds = copy->getBoundingRect();
    const CRect2D area = getViewArea(true);
    // The view rectangle is in millimetres while the view area is in pixels, hence the division.
    // At 3.78 pixels per millimetre an area 378 pixels wide shows 100 mm of the table.
    setViewRect(CRect2D(bounds.left, bounds.top, area.width / m_pixelsPerMillimetre.x,
                        area.height / m_pixelsPerMillimetre.y));
    setDocumentRect(CRect2D());
    updateLayout();
    Refresh(false);
}

// Only stores the two references; a repaint has to be requested separately.
void CTableCtrl::setBackground(graphics::CGraphicContainer* document, graphics::CGraphicElement* element) {
    m_pBackgroundDocument = document;
    m_pBackgroundElement = element;
}

void CTableCtrl::setMaskDocument(graphics::CGraphicContainer* mask) { m_pTableMask = mask; }

void CTableCtrl::setShowContentIds(bool show) {
    m_bShowContentIds = show;
    Refresh(false);
}

// Paints into a throwaway bitmap of the client size. The pixels are discarded; what counts is the
// laid-out row heights, which setDocumentRect adds up afterwards. A window without an area skips
// the painting, since a bitmap needs a positive width and height, but the document size is still
// updated.
void CTableCtrl::updateLayout() {
    const wxSize client = GetClientSize();
    if (client.x > 0 && client.y > 0) {
        wxBitmap bitmap(client.x, client.y, 24);
        wxMemoryDC dc(bitmap);
        updateTransform();
        paintTo(dc);
    }
    setDocumentRect(CRect2D());
}

// With dirty false the table is only repainted; true also asks it for a new layout.
void CTableCtrl::refreshTable(bool dirty) {
    m_pTable->setLayoutDirty(dirty);
    Refresh(false);
}

// ---------------------------------------------------------------------------
// Queries

CRect2D CTableCtrl::getCellRect(const CGraphicTable::CCell* cell) const {
    if (!cell) return CRect2D();
    const CRect2D rect = cell->getRect();
    const CVector2D at = m_pTable->getPosition();
    return CRect2D(rect.left + at.x, rect.top + at.y, rect.width, rect.height);
}

// Null means that there is no current cell, either because the table has no cells or because the
// stored position lies outside it. Callers must check for it.
peru::P<CGraphicTable::CCell> CTableCtrl::getCurrentCell() const {
    if (getRowCount() == 0 || getColumnCount() == 0) return nullptr;
    const int column = getCurrentColumn(), row = getCurrentRow();
    if (column < 0 || row < 0 || column >= getColumnCount() || row >= getRowCount()) return nullptr;
    return m_pTable->getCell(column, row);
}

bool CTableCtrl::isCellMarked(int column, int row) const {
    if (column < 0 || row < 0 || column >= getColumnCount() || row >= getRowCount()) return false;
    return m_pTable->getCell(column, row)->isMarked();
}

// ---------------------------------------------------------------------------
// Current cell and marks

void CTableCtrl::setCurrentCell(int column, int row) {
    if (column >= getColumnCount()) column = getColumnCount() - 1;
    if (row >= getRowCount()) row = getRowCount() - 1;
    m_currentPosition = CVector2D(column, row);
    scrollToCell(column, row);
    Refresh(false);
}

void CTableCtrl::setCurrentCell(const CVector2D& position) {
    setCurrentCell(static_cast<int>(position.x), static_cast<int>(position.y));
}

void CTableCtrl::scrollToCell(int column, int row) {
    if (column < 0 || row < 0 || column >= getColumnCount() || row >= getRowCount()) return;
    const CRect2D rect = getCellRect(m_pTable->getCell(column, row).get());
    ensureVisible(CRect2D(rect.left + 1, rect.top + 1, rect.width, rect.height));
}

// Marks live in the cells and do not depend on the current position. A row outside the table is
// ignored.
void CTableCtrl::markRow(int row, bool flag) {
    if (row < 0 || row >= getRowCount()) return;
    for (int c = 0; c < getColumnCount(); ++c) m_pTable->getCell(c, row)->setMarked(flag);
    Refresh(false);
}

void CTableCtrl::markColumn(int column, bool flag) {
    if (column < 0 || column >= getColumnCount()) return;
    for (int r = 0; r < getRowCount(); ++r) m_pTable->getCell(column, r)->setMarked(flag);
    Refresh(false);
}

void CTableCtrl::markAll(bool flag) {
    for (int r = 0; r < getRowCount(); ++r) {
        for (int c = 0; c < getColumnCount(); ++c) m_pTable->getCell(c, r)->setMarked(flag);
    }
    Refresh(false);
}

// ---------------------------------------------------------------------------
// Commands

bool CTableCtrl::runCommand(COperationTableCtrl* operation) {
    peru::P<COperationTableCtrl> held(operation);
    if (!m_pHistory->execute(operation)) return false;
    m_pTable->setLayoutDirty(true);
    Refresh(false);
    return true;
}

bool CTableCtrl::deleteColumns(int first, int count) {
    auto operation = peru::makeObject<COperationTableCtrl>(this, text("graphics.CTableCtrl.DeleteCols", "Delete columns"));
    // The number in the setAction name selects the edit: 0 deletes, 1 inserts and 2 resizes
    // columns, while 3 deletes, 4 inserts and 5 exchanges rows. Choosing the wrong one would run
    // another edit under this label.
    operation->setAction0(first, count);
    return runCommand(operation.get());
}

bool CTableCtrl::deleteRows(int first, int count) {
    auto operation = peru::makeObject<COperationTableCtrl>(this, text("graphics.CTableCtrl.DeleteRows", "Delete rows"));
    operation->setAction3(first, count);
    return runCommand(operation.get());
}

void CTableCtrl::insertColumns(int index, int count) {
    auto operation = peru::makeObject<COperationTableCtrl>(this, text("graphics.CTableCtrl.InsertCols", "Insert cols"));
    operation->setAction1(index, count);
    runCommand(operation.get());
}

void CTableCtrl::insertRows(int index, int count) {
    auto operation = peru::makeObject<COperationTableCtrl>(this, text("graphics.CTableCtrl.InsertRows", "Insert rows"));
    operation->setAction4(index, count);
    runCommand(operation.get());
}

void CTableCtrl::exchangeRows(int rowA, int rowB) {
    auto operation =
        peru::makeObject<COperationTableCtrl>(this, text("graphics.CTableCtrl.ExchangeRows", "Exchange rows"));
    operation->setAction5(rowA, rowB);
    runCommand(operation.get());
}

void CTableCtrl::resizeColumn(int column, int width) {
    auto operation = peru::makeObject<COperationTableCtrl>(this, text("graphics.CTableCtrl.ResizeCol", "Resize column"));
    operation->setAction2(column, width);
    runCommand(operation.get());
}

// ---------------------------------------------------------------------------
// Raw edits

bool CTableCtrl::doDeleteColumns(int first, int count) {
    // The position is saved and put back around the change, so the table stays where it was
    // whatever the removal does to its bounds.
    const CVector2D at = m_pTable->getPosition();
    const bool done = m_pTable->removeColumns(first, count);
    m_pTable->setPosition(at.x, at.y);
    // With 5 columns, the last one current and 2 deleted, 3 remain and the position moves from 4
    // to 2. Deleting all columns leaves -1, so no cell is current.
    if (m_currentPosition.x >= getColumnCount()) m_currentPosition.x = getColumnCount() - 1;
    Refresh(false);
    updateLayout();
    // Comes after updateLayout because it scrolls to the cell, whose rectangle should already
    // reflect the new layout.
    setCurrentCell(m_currentPosition);
    return done;
}

bool CTableCtrl::doDeleteRows(int first, int count) {
    const bool done = m_pTable->removeRows(first, count);
    if (m_currentPosition.y >= getRowCount()) m_currentPosition.y = getRowCount() - 1;
    Refresh(false);
    updateLayout();
    setCurrentCell(m_currentPosition);
    return done;
}

// The current position is an index and is not moved by the insertion.
void CTableCtrl::doInsertColumns(int index, int count) {
    const CVector2D at = m_pTable->getPosition();
    m_pTable->insertColumns(index, count, -1.0);
    m_pTable->setPosition(at.x, at.y);
    Refresh(false);
    updateLayout();
}

void CTableCtrl::doInsertRows(int index, int count) {
    m_pTable->insertRows(index, count);
    Refresh(false);
    updateLayout();
}

void CTableCtrl::doSwapRows(int rowA, int rowB) {
    m_pTable->swapRows(rowA, rowB);
    Refresh(false);
    updateLayout();
}

void CTableCtrl::doSetColumnWidth(int column, int width) {
    const CVector2D at = m_pTable->getPosition();
    m_pTable->getColumn(column)->setExtent(static_cast<double>(width));
    m_pTable->setPosition(at.x, at.y);
    updateLayout();
}

// Requests neither a layout nor a repaint, so several columns can be switched before one call of
// refreshTable.
void CTableCtrl::setColumnVisible(int column, bool visible) {
    const CVector2D at = m_pTable->getPosition();
    m_pTable->getColumn(column)->setVisible(visible);
    m_pTable->setPosition(at.x, at.y);
}

void CTableCtrl::setColumnHiddenByTheme(int column, bool hidden) { m_pTable->getColumn(column)->setHiddenByTheme(hidden); }

// ---------------------------------------------------------------------------
// History

bool CTableCtrl::executeOperation(COperation* operation) {
    if (!m_pHistory->execute(operation)) return false;
    m_pTable->setLayoutDirty(true);
    Refresh(false);
    return true;
}

void CTableCtrl::undo() {
    if (!m_pHistory->canUndo()) return;
    m_pHistory->undo();
    // The step may have removed rows or columns, so the stored position is clamped again to the
    // present counts.
    setCurrentCell(m_currentPosition);
    updateLayout();
    setDocumentRect(CRect2D());
    Refresh(false);
}

void CTableCtrl::redo() {
    if (!m_pHistory->canRedo()) return;
    m_pHistory->redo();
    setCurrentCell(m_currentPosition);
    updateLayout();
    setDocumentRect(CRect2D());
    Refresh(false);
}

// ---------------------------------------------------------------------------
// View

CRect2D CTableCtrl::getContentArea() const {
    const wxSize client = GetClientSize();
    CRect2D area = CRect2D::fromInts(0, 0, client.x, client.y);
    if (isRulerVisible()) {
        // The width shrinks by as much as the left edge moves, so the right edge stays at the
        // client border; the same holds for the height and the bottom edge.
        area.left = kRowHeaderWidth + 2;
        area.width -= kRowHeaderWidth + 2;
        area.top = kColumnHeaderHeight + 2;
        area.height -= kColumnHeaderHeight + 2;
    }
    return area;
}

void CTableCtrl::fillPaintInfo(graphics::CPaintInfo& info) {
    CView::fillPaintInfo(info);
    // Set after the base class has filled the info, so that this value is the one that stands.
    info.m_nPaintingMode = 5;
}

void CTableCtrl::updateTransform() {
    const CRect2D area = getViewArea(true);
    const CRect2D fit = getFitRect(false);
    // The table at its size on the screen, whatever the zoom.
    m_transform.reset();
    // The pushes read from the outside in: a document point is first shifted by the corner of the
    // fit rectangle, then scaled to pixels, then moved to the corner of the view area. Changing
    // their order would scale the offsets too.
    m_transform.pushTransform(graphics::makeTranslationMatrix(area.left, area.top));
    m_transform.pushTransform(graphics::makeScaleMatrix(m_pixelsPerMillimetre.x, m_pixelsPerMillimetre.y));
    m_transform.pushTransform(graphics::makeTranslationMatrix(-fit.left, -fit.top));
}

// The argument is ignored, which is why callers pass an empty rectangle. Left, top and width come
// from the table's bounds; the height is the sum of the laid-out rows, so rows of 5, 5 and 8 give
// 18.
void CTableCtrl::setDocumentRect(const CRect2D&) {
    CRect2D rect = m_pTable->getBoundingRect();
    double height = 0.0;
    for (int r = 0; r < getRowCount(); ++r) height += m_pTable->getRow(r)->getLaidOutHeight();
    rect.height = height;
    CView::setDocumentRect(rect);
}

}  // namespace graphics::components
