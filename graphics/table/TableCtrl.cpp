/*
 * Shows a private copy of a table in a scrolling view with row and column headers, and turns mouse
 * and keyboard input into a current cell, marks and edits. The commands wrap an edit in an
 * operation and run it through the history, while the functions starting with "do" change the
 * table directly and bring the layout and scroll range up to date. Row heights are known after a
 * paint, so a structural edit is followed by updateLayout before positions are used again. Table
 * positions are document units; the transform built in updateTransform takes them to pixels for
 * cells, headers and hit tests alike.
 */
#include "graphics/table/TableCtrl.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/GraphicContainer.h"
#include "graphics/PaintInfo.h"
#include "base/object/Cast.h"
#include "graphics/DocumentMask.h"
#include "graphics/EffectDC.h"
#include "graphics/SkinManager.h"
#include "graphics/dialogs/EditTextDialog.h"
#include "graphics/table/TableOperations.h"

#include <wx/settings.h>

#include <cmath>

namespace graphics::components {

using graphics::CGraphicTable;
using graphics::CRect2D;
using graphics::CVector2D;
using graphics::CMatrix;

namespace {

using wxutil::text;

// In device pixels. The pattern starts at the corner of the bitmap, so it stays still on the
// screen while the table scrolls over it.
constexpr int kCheckerSquare = 8;

// Inverts the pixels of the rectangle, as a white XOR pen would.
void invertPixels(wxDC& dc, wxDC& source, const wxRect& wanted, const wxSize& limit) {
    // Clips to the client area at 0,0: a strip from x = -3 with width 10 becomes x = 0 with width
    // 7. An empty result has to leave here, because a bitmap of size 0 is invalid.
    const wxRect rect = wanted.Intersect(wxRect(limit));
    if (rect.width <= 0 || rect.height <= 0) return;
    wxBitmap strip(rect.width, rect.height, 24);
    {
        // The inner block ends the life of the memory DC, so the bitmap is no longer selected into
        // it when ConvertToImage reads the pixels.
        wxMemoryDC stripDC(strip);
        stripDC.Blit(0, 0, rect.width, rect.height, &source, rect.x, rect.y);
    }
    wxImage image = strip.ConvertToImage();
    // wxImage stores three bytes per pixel, hence the factor 3. A value of 210 becomes 45 and a
    // second pass would bring 210 back, so strips that overlap would cancel each other out.
    unsigned char* data = image.GetData();
    const size_t count = static_cast<size_t>(rect.width) * rect.height * 3;
    for (size_t i = 0; i < count; ++i) data[i] = static_cast<unsigned char>(255 - data[i]);
    dc.DrawBitmap(wxBitmap(image), rect.x, rect.y, false);
}

// Centred in the rectangle, and only when it fits.
void drawFittingText(wxDC& dc, const wxString& text, const wxRect& rect) {
    const wxSize extent = dc.GetTextExtent(text);
    // Text exactly as wide or as high as the rectangle is dropped too. A text 10 pixels wide in a
    // rectangle of 40 starts 15 pixels from the left edge.
    if (extent.x >= rect.width || extent.y >= rect.height) return;
    dc.DrawText(text, static_cast<int>(rect.x + (rect.width - extent.x) * 0.5),
                static_cast<int>(rect.y + (rect.height - extent.y) * 0.5));
}

}  // namespace

wxBEGIN_EVENT_TABLE(CTableCtrl, CView)
    EVT_KEY_DOWN(CTableCtrl::onKeyDown)
    EVT_CHAR(CTableCtrl::onChar)
    EVT_MOUSE_CAPTURE_LOST(CTableCtrl::onCaptureLost)
wxEND_EVENT_TABLE()

CTableCtrl::CTableCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : CView(parent, id, position, size, 0) {
    // The history and an empty table exist from the start, because the other methods use both
    // pointers without a null test, even before setTable is called.
    m_pHistory = peru::makeObject<COperationHistory>();
    m_pTable = peru::makeObject<CGraphicTable>();
    const wxSize ppi = wxClientDC(this).GetPPI();
    // 25.4 millimetres make an inch: at 96 pixels per inch the factor is about 3.78. The two axes
    // are kept apart because their resolutions can differ.
    m_pixelsPerMillimetre = CVector2D(ppi.x / 25.4, ppi.y / 25.4);
    setRulerVisible(true);
    setScrollBarMode(3);
    setMargins(4, 4, 4, 4);
}

CTableCtrl::~CTableCtrl() {
    // The history lets go of its operations first, while the table is still held.
    m_pHistory = nullptr;
    m_pTableMask = nullptr;
    m_pBackgroundElement = nullptr;
    m_pBackgroundDocument = nullptr;
    m_pTable = nullptr;
}

// ---------------------------------------------------------------------------
// Set-up

void CTableCtrl::setTable(CGraphicTable* table) {
    // Edits go to this copy, so the caller's table stays as it was and the result has to be
    // fetched from the control. A null table gives an empty one. The rotation is cleared because
    // hit tests and cellPixels work with upright rectangles.
    peru::P<CGraphicTable> copy = peru::makeObject<CGraphicTable>();
    if (table) copy->assign(table);
    copy->setRotation(0.0);
    m_pTable = copy;
    peru::P<graphics::CGraphicDocument> document = graphics::newGraphicDocument();
    document->add(copy.get());
    setContainer(document.get());
    const CRect2D bounds = copy->getBoundingRect();
    const CRect2D area = getViewArea(true);
    // Puts the table's top left corner at the start of the view. The size is the view area turned
    // back into document units: 756 pixels at 3.78 pixels per millimetre are 200.
    setViewRect(CRect2D(bounds.left, bounds.top, area.width / m_pixelsPerMillimetre.x,
                        area.height / m_pixelsPerMillimetre.y));
    setDocumentRect(CRect2D());
    updateLayout();
    Refresh(false);
}

void CTableCtrl::setBackground(graphics::CGraphicContainer* document, graphics::CGraphicElement* element) {
    // Only stores the pointers. The backdrop is cached as a bitmap, so set this before the first
    // paint; a later change shows up when paintBackground next rebuilds the cache.
    m_pBackgroundDocument = document;
    m_pBackgroundElement = element;
}

void CTableCtrl::setMaskDocument(graphics::CGraphicContainer* mask) { m_pTableMask = mask; }

void CTableCtrl::setShowContentIds(bool show) {
    m_bShowContentIds = show;
    Refresh(false);
}

void CTableCtrl::updateLayout() {
    const wxSize client = GetClientSize();
    // Paints once into a throwaway bitmap so that the rows get their laid-out heights now instead
    // of at the next screen paint. The scroll range below is summed from those heights, so it must
    // come after. A window without an area skips the paint, since it has no valid bitmap size.
    if (client.x > 0 && client.y > 0) {
        wxBitmap bitmap(client.x, client.y, 24);
        wxMemoryDC dc(bitmap);
        updateTransform();
        paintTo(dc);
    }
    setDocumentRect(CRect2D());
}

void CTableCtrl::refreshTable(bool dirty) {
    m_pTable->setLayoutDirty(dirty);
    Refresh(false);
}

// ---------------------------------------------------------------------------
// Queries

CRect2D CTableCtrl::getCellRect(const CGraphicTable::CCell* cell) const {
    if (!cell) return CRect2D();
    // A cell's rectangle is relative to the table: a cell at 10, 5 in a table at 100, 50 yields
    // 110, 55. Mouse code goes the other way and subtracts the table's position before a hit test.
    const CRect2D rect = cell->getRect();
    const CVector2D at = m_pTable->getPosition();
    return CRect2D(rect.left + at.x, rect.top + at.y, rect.width, rect.height);
}

peru::P<CGraphicTable::CCell> CTableCtrl::getCurrentCell() const {
    // The current position may name no cell, for example -1 after the last row is gone, so callers
    // have to test for null.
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
    // Clamps at the upper end only. In a table without rows, row 0 becomes -1, which
    // getCurrentCell reports as null and scrollToCell ignores.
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

void CTableCtrl::markRow(int row, bool flag) {
    if (row < 0 || row >= getRowCount()) return;
    // Cells in hidden columns are marked as well, and marks elsewhere are kept; clearing those
    // first is up to the caller.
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
    // Holds a reference for the whole call, whatever the history does with the operation. If the
    // history refuses it, false comes back and nothing is repainted.
    peru::P<COperationTableCtrl> held(operation);
    if (!m_pHistory->execute(operation)) return false;
    m_pTable->setLayoutDirty(true);
    Refresh(false);
    return true;
}

bool CTableCtrl::deleteColumns(int first, int count) {
    // One call makes one operation, so deleting three columns at once goes into the history as a
    // single step. The same holds for the commands below.
    auto operation = peru::makeObject<COperationTableCtrl>(this, text("graphics.CTableCtrl.DeleteCols", "Delete columns"));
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
    // The position is read before the columns change and set again afterwards, so the table keeps
    // its top left corner whatever the change of width does to it.
    const CVector2D at = m_pTable->getPosition();
    const bool done = m_pTable->removeColumns(first, count);
    m_pTable->setPosition(at.x, at.y);
    // With five columns, the current one being 4, deleting two leaves three and moves the current
    // column to 2. Deleting all of them leaves -1, meaning no current cell.
    if (m_currentPosition.x >= getColumnCount()) m_currentPosition.x = getColumnCount() - 1;
    Refresh(false);
    updateLayout();
    // Comes after updateLayout, because scrolling to the cell needs the rectangles of the new
    // layout.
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

void CTableCtrl::doInsertColumns(int index, int count) {
    // The current position keeps its indices, so after an insert at or before it, it names a
    // different cell.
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
    // The column index is not checked here. Nor is a repaint requested, as updateLayout paints
    // off-screen only; runCommand, undo and redo call Refresh themselves.
    m_pTable->getColumn(column)->setExtent(static_cast<double>(width));
    m_pTable->setPosition(at.x, at.y);
    updateLayout();
}

void CTableCtrl::setColumnVisible(int column, bool visible) {
    // Takes effect at once and outside the history, so undo does not bring the old state back.
    // Layout and repaint are left to the caller, for instance through refreshTable(true).
    const CVector2D at = m_pTable->getPosition();
    m_pTable->getColumn(column)->setVisible(visible);
    m_pTable->setPosition(at.x, at.y);
}

void CTableCtrl::setColumnHiddenByTheme(int column, bool hidden) { m_pTable->getColumn(column)->setHiddenByTheme(hidden); }

// ---------------------------------------------------------------------------
// History

bool CTableCtrl::executeOperation(COperation* operation) {
    // The counterpart of runCommand for other kinds of operation, such as the text change made by
    // editCell. The caller keeps its own reference during the call.
    if (!m_pHistory->execute(operation)) return false;
    m_pTable->setLayoutDirty(true);
    Refresh(false);
    return true;
}

void CTableCtrl::undo() {
    if (!m_pHistory->canUndo()) return;
    m_pHistory->undo();
    // The undone step can leave fewer rows or columns, and setCurrentCell clamps to what is there
    // now: with row 6 current and five rows left, the current row becomes 4.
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
        // Moves the left and top edges past the headers plus a gap of 2 pixels. Width and height
        // shrink by the same amounts, so the right and bottom edges stay on the client border.
        area.left = kRowHeaderWidth + 2;
        area.width -= kRowHeaderWidth + 2;
        area.top = kColumnHeaderHeight + 2;
        area.height -= kColumnHeaderHeight + 2;
    }
    return area;
}

void CTableCtrl::fillPaintInfo(graphics::CPaintInfo& info) {
    CView::fillPaintInfo(info);
    // Set after the base call, which fills the same structure and could overwrite it. The title
    // behind the table is painted with a mode of its own in paintBackground.
    info.m_nPaintingMode = 5;
}

void CTableCtrl::updateTransform() {
    const CRect2D area = getViewArea(true);
    const CRect2D fit = getFitRect(false);
    // The table at its size on the screen, whatever the zoom.
    m_transform.reset();
    // The transform pushed last acts on a point first: move to the visible origin, scale to
    // pixels, then move to the view area. With a fit origin of 20, a scale of 3.78 and an area
    // starting at 42, a point at 30 lands on 10 * 3.78 + 42 = 79.8.
    m_transform.pushTransform(graphics::makeTranslationMatrix(area.left, area.top));
    m_transform.pushTransform(graphics::makeScaleMatrix(m_pixelsPerMillimetre.x, m_pixelsPerMillimetre.y));
    m_transform.pushTransform(graphics::makeTranslationMatrix(-fit.left, -fit.top));
}

void CTableCtrl::setDocumentRect(const CRect2D&) {
    // The argument is ignored, so callers pass an empty rectangle just to trigger the calculation.
    // The height is the sum of the laid-out rows, which may differ from the heights set on them,
    // so it is up to date only after a paint.
    CRect2D rect = m_pTable->getBoundingRect();
    double height = 0.0;
    for (int r = 0; r < getRowCount(); ++r) height += m_pTable->getRow(r)->getLaidOutHeight();
    rect.height = height;
    CView::setDocumentRect(rect);
}

// ---------------------------------------------------------------------------
// Painting

void CTableCtrl::paintBackground(graphics::CPaintInfo& info, int width, int height) {
    const CRect2D visible = getVisibleRect();
    // The title moves with the view, so scrolling makes the bitmap stale. The tolerance keeps
    // rounding noise from forcing a rebuild on each paint.
    if (!visible.isNear(m_cachedVisibleRect, 0.001)) {
        m_pBackgroundCache.reset();
        m_cachedVisibleRect = visible;
    }
    if (!m_pBackgroundCache || m_pBackgroundCache->GetWidth() != width || m_pBackgroundCache->GetHeight() != height) {
        auto cache = std::make_unique<wxBitmap>(width, height, 24);
        {
            // The DC lives in an inner block so that it has released the bitmap before that
            // becomes the cache and is drawn to the screen.
            graphics::CEffectMemoryDC dc(*cache);
            const wxColour grey(210, 210, 210), white(255, 255, 255);
            bool rowStartsGrey = true;
            for (int y = 0; y < height; y += kCheckerSquare) {
                bool isGrey = rowStartsGrey;
                for (int x = 0; x < width; x += kCheckerSquare) {
                    const wxColour& colour = isGrey ? grey : white;
                    // The pen has the colour of the fill, so the squares show no outline. The
                    // first row starts grey and the second white, which makes the square at 8, 8
                    // grey again.
                    dc.SetPen(wxPen(colour));
                    dc.SetBrush(wxBrush(colour));
                    dc.DrawRectangle(x, y, kCheckerSquare, kCheckerSquare);
                    isGrey = !isGrey;
                }
                rowStartsGrey = !rowStartsGrey;
            }
            if (m_pBackgroundDocument) {
                // Works on a copy, so the DC and mode of the caller's paint stay untouched for the
                // table that follows.
                graphics::CPaintInfo background(info);
                background.m_pDC = &dc;
                background.m_nPaintingMode = 0;
                // The title contains the table element being edited; hiding it keeps its old state
                // from showing behind the edited copy. It must be made visible again below,
                // because the document belongs to the caller and outlives this paint.
                if (m_pBackgroundElement) m_pBackgroundElement->setVisible(false);
                auto* mask = peru::tryCast<graphics::CGraphicDocumentMask>(m_pTableMask.get());
                if (mask) {
                    m_pBackgroundDocument->paintThroughMask(background, mask);
                } else {
                    m_pBackgroundDocument->paint(background);
                }
                if (m_pBackgroundElement) m_pBackgroundElement->setVisible(true);
            }
        }
        m_pBackgroundCache = std::move(cache);
    }
    info.m_pDC->DrawBitmap(*m_pBackgroundCache, 0, 0, false);
}

void CTableCtrl::paintContent(graphics::CPaintInfo& info) {
    CView::paintContent(info);
    // Comes after the table, since the frame inverts pixels that are already painted. The content
    // ids follow last, so their boxes lie over the frame and are not inverted.
    paintCurrentCell(info);
    if (m_bShowContentIds) paintCellContentIds(info);
}

wxRect CTableCtrl::cellPixels(const CGraphicTable::CCell* cell) {
    const CRect2D rect = getCellRect(cell);
    const CMatrix& matrix = getTransform();
    const CVector2D a = graphics::transformPoint(matrix, {rect.left, rect.top});
    const CVector2D b = graphics::transformPoint(matrix, {rect.right(), rect.bottom()});
    // Two opposite corners are enough because the table is not rotated. Floor rounds -0.5 to -1,
    // where a plain cast would give 0. A cell from 10.6 to 30.2 gets x = 10 and width floor(19.6)
    // + 1 = 20.
    return wxRect(static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(a.y)),
                  static_cast<int>(std::floor(b.x - a.x)) + 1, static_cast<int>(std::floor(b.y - a.y)) + 1);
}

void CTableCtrl::paintCurrentCell(graphics::CPaintInfo& info) {
    wxDC& dc = *info.m_pDC;
    auto* effect = dynamic_cast<graphics::CEffectDCCore*>(&dc);
    // An effect DC wraps another one: the pixels are read from its target, while the inverted
    // result is still drawn through the wrapper. A plain DC serves for both.
    wxDC& source = effect ? effect->getTargetDC() : dc;
    const wxSize limit = GetClientSize();
    // Cairo has no bitwise XOR: the pixels are inverted here, a 2-pixel frame and a 1-pixel line.
    if (peru::P<CGraphicTable::CCell> cell = getCurrentCell()) {
        const wxRect r = cellPixels(cell.get());
        // The four strips must not overlap, or their corners would be inverted back. In a cell 20
        // pixels high the top strip takes rows 0 and 1, the bottom one 18 and 19, and the sides
        // the 16 rows between, which is why the height has to exceed 4.
        if (r.width > 4 && r.height > 4) {
            invertPixels(dc, source, wxRect(r.x, r.y, r.width, 2), limit);
            invertPixels(dc, source, wxRect(r.x, r.GetBottom() - 1, r.width, 2), limit);
            invertPixels(dc, source, wxRect(r.x, r.y + 2, 2, r.height - 4), limit);
            invertPixels(dc, source, wxRect(r.GetRight() - 1, r.y + 2, 2, r.height - 4), limit);
        }
    }
    // A line position of 0 means that the pointer has not moved since the button went down, so
    // there is no line to draw yet.
    if (m_nDragMode == 1 && m_nResizeLineX > 0) {
        const CRect2D area = getContentArea();
        invertPixels(dc, source, wxRect(m_nResizeLineX, static_cast<int>(area.top), 1, static_cast<int>(area.height)),
                     limit);
    }
}

void CTableCtrl::paintCellContentIds(graphics::CPaintInfo& info) {
    for (int r = 0; r < getRowCount(); ++r) {
        for (int c = 0; c < getColumnCount(); ++c) {
            if (!m_pTable->getColumn(c)->isVisible()) continue;
            peru::P<CGraphicTable::CCell> cell = m_pTable->getCell(c, r);
            if (cell->getContentId().empty()) continue;
            const wxRect pixels = cellPixels(cell.get());
            graphics::drawLabelBox(*info.m_pDC, cell->getContentId(), false, pixels.x, pixels.y);
        }
    }
}

void CTableCtrl::paintHeaders(graphics::CPaintInfo& info) {
    wxDC& dc = *info.m_pDC;
    const wxSize client = GetClientSize();
    const CRect2D view = getViewArea(true);
    const CMatrix& matrix = getTransform();
    const CRect2D bounds = m_pTable->getBoundingRect();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    dc.SetFont(wxFont(8, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxTRANSPARENT);
    const int rowStrip = static_cast<int>(kRowHeaderWidth), columnStrip = static_cast<int>(kColumnHeaderHeight);

    // Row numbers.
    dc.SetPen(wxPen(face));
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(1, 1, rowStrip, client.y - 2);
    dc.SetPen(wxPen(shadow));
    double top = bounds.top;
    int y = static_cast<int>(graphics::transformPoint(matrix, {bounds.left, top}).y);
    dc.DrawLine(1, y, 1 + rowStrip, y);
    // Keeps the numbers of scrolled rows out of the space above the view.
    dc.SetClippingRegion(1, static_cast<int>(view.top), rowStrip + 1, static_cast<int>(view.height));
    for (int r = 0; r < getRowCount(); ++r) {
        peru::P<CGraphicTable::CRow> row = m_pTable->getRow(r);
        // A row that has not been laid out yet reports 0 and falls back to its set height. The sum
        // is kept in document units and converted per edge, so rounding does not add up and one
        // row's bottom is the next one's top.
        const double height = row->getLaidOutHeight() > 0 ? row->getLaidOutHeight() : row->getHeight();
        const int rowTop = static_cast<int>(graphics::transformPoint(matrix, {bounds.left, top}).y);
        const int rowBottom = static_cast<int>(graphics::transformPoint(matrix, {bounds.left, top + height}).y);
        // Rows are numbered from 0, the same as their indices in the table.
        drawFittingText(dc, wxString::Format("%d", r), wxRect(1, rowTop, rowStrip, rowBottom - rowTop));
        if (m_bShowContentIds && !row->getContentId().empty())
            graphics::drawLabelBox(dc, row->getContentId(), false, 1 + 2, rowTop + 2);
        dc.DrawLine(1, rowBottom, 1 + rowStrip, rowBottom);
        top += height;
    }
    // In wx a new clipping region is intersected with the one in force. Without this call the
    // column names would be confined to the row strip.
    dc.DestroyClippingRegion();

    // Column names.
    dc.SetPen(wxPen(face));
    dc.SetBrush(wxBrush(face));
    // Starts at the left border and so paints over the top of the row strip, which leaves the
    // corner between the headers empty.
    dc.DrawRectangle(1, 1, client.x - 2, columnStrip);
    dc.SetPen(wxPen(shadow));
    double left = bounds.left;
    dc.SetClippingRegion(static_cast<int>(view.left) - 2, 1, static_cast<int>(view.width), columnStrip + 1);
    int x = static_cast<int>(graphics::transformPoint(matrix, {left, bounds.top}).x);
    dc.DrawLine(x, 1, x, 1 + columnStrip);
    for (int c = 0; c < getColumnCount(); ++c) {
        peru::P<CGraphicTable::CCol> column = m_pTable->getColumn(c);
        // A hidden column adds nothing to the running left edge, so the next visible one moves up
        // against its neighbour.
        if (!column->isVisible()) continue;
        const double width = column->getLaidOutWidth() > 0 ? column->getLaidOutWidth() : column->getWidth();
        const int columnLeft = static_cast<int>(graphics::transformPoint(matrix, {left, bounds.top}).x);
        const int columnRight = static_cast<int>(graphics::transformPoint(matrix, {left + width, bounds.top}).x);
        drawFittingText(dc, column->getDisplayName(), wxRect(columnLeft, 1, columnRight - columnLeft, columnStrip));
        if (m_bShowContentIds && !column->getContentId().empty())
            graphics::drawLabelBox(dc, column->getContentId(), false, columnLeft + 2, 1 + 2);
        dc.DrawLine(columnRight, 1, columnRight, 1 + columnStrip);
        left += width;
    }
    dc.DestroyClippingRegion();

    // Drawn after both strips and without clipping, because the filled rectangles would cover
    // these lines.
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(1 + rowStrip, 1 + columnStrip, client.x - 1, 1 + columnStrip);
    dc.DrawLine(1 + rowStrip, 1 + columnStrip, 1 + rowStrip, client.y - 1);
}

// ---------------------------------------------------------------------------
// Mouse

int CTableCtrl::hitTestColumnBorder(int x) {
    const CRect2D bounds = m_pTable->getBoundingRect();
    double right = bounds.left;
    for (int c = 0; c < getColumnCount(); ++c) {
        peru::P<CGraphicTable::CCol> column = m_pTable->getColumn(c);
        if (!column->isVisible()) continue;
        // Adds up the visible widths, so the test is against the right edge of a column, and that
        // column is the one to resize. With an edge at pixel 120, x from 117 to 123 hits. Where
        // edges lie close together, the leftmost wins.
        right += column->getLaidOutWidth() > 0 ? column->getLaidOutWidth() : column->getWidth();
        const double device = graphics::transformPoint(getTransform(), {right, bounds.top}).x;
        if (std::fabs(device - x) < 4) return c;
    }
    return -1;
}

void CTableCtrl::onMouseDown(wxMouseEvent& event) {
    SetFocus();
    // Lets onMouseMove tell a drag that began in this control from one where the button was
    // pressed elsewhere.
    m_bMousePressed = true;
    if (!getContainer()) return;
    const int x = event.GetX(), y = event.GetY();
    const CVector2D document = deviceToDocument(CVector2D(x, y));
    const CVector2D at = m_pTable->getPosition();
    const bool control = graphics::isControlDown();
    // The corner has to be tested first, since it also meets both header conditions below. It
    // flips all marks according to the current cell; without a current cell it marks everything.
    if (y < kColumnHeaderHeight && x < kRowHeaderWidth) {
        peru::P<CGraphicTable::CCell> current = getCurrentCell();
        markAll(current ? !current->isMarked() : true);
    } else if (y < kColumnHeaderHeight) {
        // Clearing comes before the mark is read further down. A plain click therefore finds the
        // first cell unmarked and marks the column, while with Ctrl the column toggles by the
        // state of its first cell. Rows work the same way.
        if (!control) markAll(false);
        const int border = hitTestColumnBorder(x);
        // Tested before the column itself, because the few pixels around a border also lie inside
        // a column.
        if (border >= 0) {
            startColumnResize(border);
        } else if (peru::P<CGraphicTable::CCol> column = hitTestColumn(document.x - at.x)) {
            // A table without rows has no cell to read the mark from.
            if (getRowCount() > 0)
                markColumn(column->getIndex(), !m_pTable->getCell(column->getIndex(), 0)->isMarked());
        }
    } else if (x < kRowHeaderWidth) {
        if (!control) markAll(false);
        if (peru::P<CGraphicTable::CRow> row = hitTestRow(document.y - at.y)) {
            if (getColumnCount() > 0) markRow(row->getIndex(), !m_pTable->getCell(0, row->getIndex())->isMarked());
        }
    } else {
        if (!control) markAll(false);
        if (peru::P<CGraphicTable::CCell> cell = hitTestCell(document.x - at.x, document.y - at.y)) {
            // With Ctrl the cell is added to the marks and the current cell stays where it is. A
            // plain click makes it the current cell, which is then the anchor for marking by
            // dragging.
            if (control) {
                cell->setMarked(true);
                Refresh(false);
            } else {
                setCurrentCell(cell->getColumnIndex(), cell->getRowIndex());
            }
        }
    }
}

void CTableCtrl::onMouseMove(wxMouseEvent& event) {
    CView::onMouseMove(event);
    graphics::CSkinManager* skin = graphics::CSkinManager::getInstance();
    if (m_nDragMode == 1) {
        m_nResizeLineX = ScreenToClient(wxGetMousePosition()).x;
        SetCursor(*skin->getCursor(wxCURSOR_SIZEWE));
        // The line follows the pointer.
        Refresh(false);
        return;
    }
    if (m_nDragMode != 0) {
        SetCursor(*wxSTANDARD_CURSOR);
        return;
    }
    const int x = event.GetX(), y = event.GetY();
    if (y < kColumnHeaderHeight) {
        SetCursor(*skin->getCursor(hitTestColumnBorder(x) >= 0 ? wxCURSOR_SIZEWE : wxCURSOR_HAND));
        return;
    }
    if (x < kRowHeaderWidth) {
        SetCursor(*skin->getCursor(wxCURSOR_HAND));
        return;
    }
    SetCursor(*wxSTANDARD_CURSOR);
    if (!event.LeftIsDown() || !m_bMousePressed || getCurrentColumn() < 0 || getCurrentRow() < 0) return;
    const CVector2D document = deviceToDocument(CVector2D(x, y));
    const CVector2D at = m_pTable->getPosition();
    peru::P<CGraphicTable::CCell> hit = hitTestCell(document.x - at.x, document.y - at.y);
    // Small movements inside the current cell do not mark it, so a plain click leaves no marks.
    if (!hit || hit == getCurrentCell()) return;
    // The range holds column and row indices, not coordinates. It survives from one drag to the
    // next, and the table may have shrunk since, hence the bounds test.
    auto markRange = [this](bool flag) {
        for (int r = int(m_range.top); r < int(m_range.top + m_range.height); ++r) {
            for (int c = int(m_range.left); c < int(m_range.left + m_range.width); ++c) {
                if (c < getColumnCount() && r < getRowCount()) m_pTable->getCell(c, r)->setMarked(flag);
            }
        }
    };
    // The old block is unmarked before the new one is set, so the selection can shrink. From cell
    // 1,1 to column 3, row 2 the block is 3 by 2; back at column 2, row 1 it is 2 by 1, both ends
    // included.
    markRange(false);
    const int left = std::min(getCurrentColumn(), hit->getColumnIndex());
    const int right = std::max(getCurrentColumn(), hit->getColumnIndex());
    const int topRow = std::min(getCurrentRow(), hit->getRowIndex());
    const int bottomRow = std::max(getCurrentRow(), hit->getRowIndex());
    m_range = CRect2D(left, topRow, right - left + 1, bottomRow - topRow + 1);
    markRange(true);
    Refresh(false);
}

void CTableCtrl::onMouseUp(wxMouseEvent& event) {
    m_bMousePressed = false;
    if (m_nDragMode != 0) {
        endColumnResize();
        // The drag is over by now, so this call picks the cursor for the place where the pointer
        // ended up. It marks nothing, because the pressed flag is already cleared.
        onMouseMove(event);
    }
}

void CTableCtrl::onElementDoubleClicked(wxMouseEvent& event, graphics::CGraphicBase*) {
    if (getRowCount() == 0 || getColumnCount() == 0) return;
    const CVector2D document = deviceToDocument(CVector2D(event.GetX(), event.GetY()));
    const CVector2D at = m_pTable->getPosition();
    if (peru::P<CGraphicTable::CCell> cell = hitTestCell(document.x - at.x, document.y - at.y))
        editCell(cell.get(), nullptr);
}

void CTableCtrl::startColumnResize(int column) {
    // wx asserts on a second capture.
    if (!HasCapture()) CaptureMouse();
    m_nResizedColumn = column;
    // Stays 0 until the pointer moves, so a click on a border without a drag keeps the column's
    // width.
    m_nResizeLineX = 0;
    m_nDragMode = 1;
    Refresh(false);
}

void CTableCtrl::endColumnResize() {
    // When the capture was lost there is none left to release, and wx asserts on a release without
    // one.
    if (HasCapture()) ReleaseMouse();
    if (m_nDragMode == 1 && m_nResizedColumn >= 0 && m_nResizedColumn < getColumnCount() && m_nResizeLineX > 0) {
        // The column's position is treated as its right edge, so subtracting the width gives the
        // left one. With 70, a width of 30 and the table at 100, left is 140; a pointer at 165.8
        // gives 25.8, cut to 25. A pointer left of the column changes nothing.
        const CVector2D document = deviceToDocument(CVector2D(m_nResizeLineX, 0));
        peru::P<CGraphicTable::CCol> column = m_pTable->getColumn(m_nResizedColumn);
        const double width = column->getLaidOutWidth() > 0 ? column->getLaidOutWidth() : column->getWidth();
        const double left = column->getPosition().x - width + m_pTable->getPosition().x;
        // At least a millimetre: a column of width 0 could no longer be grabbed.
        if (document.x > left) resizeColumn(m_nResizedColumn, std::max(1, static_cast<int>(document.x - left)));
    }
    m_nDragMode = 0;
    m_nResizeLineX = 0;
    Refresh(false);
}

// wx expects a window that captures the mouse to handle this event. The drag ends as on a button
// release, with the width at the last line position.
void CTableCtrl::onCaptureLost(wxMouseCaptureLostEvent&) { endColumnResize(); }

// ---------------------------------------------------------------------------
// Keys

void CTableCtrl::onKeyDown(wxKeyEvent& event) {
    // The keys handled here are not skipped, so Tab does not move the focus to another control.
    // Other keys must be skipped, or wx would not produce the character event that onChar needs to
    // start typing into a cell.
    switch (event.GetKeyCode()) {
        case WXK_TAB:
            if (event.ShiftDown()) {
                movePrevious();
            } else {
                moveNext();
            }
            break;
        case WXK_RETURN:
            if (peru::P<CGraphicTable::CCell> cell = getCurrentCell()) {
                // Moves on only after a confirmed edit; on Cancel the same cell stays current.
                if (editCell(cell.get(), nullptr)) moveNext();
            }
            break;
        case WXK_LEFT:
            moveLeft();
            break;
        case WXK_UP:
            moveUp();
            break;
        case WXK_RIGHT:
            moveRight();
            break;
        case WXK_DOWN:
            moveDown();
            break;
        default:
            event.Skip();
            break;
    }
}

void CTableCtrl::onChar(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const bool starts = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || (key >= 'a' && key <= 'z') ||
                        key == WXK_BACK;
    if (!starts) {
        event.Skip();
        return;
    }
    // The key goes along to the editor, as it is the first input of the edit.
    if (peru::P<CGraphicTable::CCell> cell = getCurrentCell()) editCell(cell.get(), &event);
}

int CTableCtrl::nextVisibleColumn(int from, int step) const {
    // The start itself is not tested, so -1 or the column count can be passed to search from
    // outside the table. With column 2 hidden, a step of 1 from column 1 gives 3; -1 means there
    // is no visible column that way.
    for (int c = from + step; c >= 0 && c < getColumnCount(); c += step) {
        if (m_pTable->getColumn(c)->isVisible()) return c;
    }
    return -1;
}

void CTableCtrl::moveLeft() {
    const int column = nextVisibleColumn(getCurrentColumn(), -1);
    if (column >= 0) setCurrentCell(column, getCurrentRow());
}

void CTableCtrl::moveRight() {
    const int column = nextVisibleColumn(getCurrentColumn(), 1);
    if (column >= 0) setCurrentCell(column, getCurrentRow());
}

void CTableCtrl::moveUp() {
    if (getCurrentRow() > 0) setCurrentCell(getCurrentColumn(), getCurrentRow() - 1);
}

void CTableCtrl::moveDown() {
    if (getCurrentRow() < getRowCount() - 1) setCurrentCell(getCurrentColumn(), getCurrentRow() + 1);
}

void CTableCtrl::moveNext() {
    // Looks in the rest of the current row first, then from the first visible column of the next
    // row: from the last column of row 0 it goes to row 1. At the last cell, or with all columns
    // hidden, the loop runs out and nothing moves.
    int column = nextVisibleColumn(getCurrentColumn(), 1);
    for (int row = getCurrentRow(); row < getRowCount(); ++row) {
        if (column >= 0) {
            setCurrentCell(column, row);
            return;
        }
        column = nextVisibleColumn(-1, 1);
    }
}

void CTableCtrl::movePrevious() {
    // The mirror image of moveNext: past the first visible column it continues at the last visible
    // one of the row above, and at the very first cell it stays.
    int column = nextVisibleColumn(getCurrentColumn(), -1);
    for (int row = getCurrentRow(); row >= 0; --row) {
        if (column >= 0) {
            setCurrentCell(column, row);
            return;
        }
        column = nextVisibleColumn(getColumnCount(), -1);
    }
}

// ---------------------------------------------------------------------------
// In-place editing

bool CTableCtrl::editCell(CGraphicTable::CCell* cell, wxKeyEvent* key) {
    if (!cell) return false;
    auto* dialog = new CEditTextDialog(this, wxCLIP_CHILDREN | wxCLOSE_BOX | wxRESIZE_BORDER, false, true);
    graphics::CSkinManager* skin = graphics::CSkinManager::getInstance();
    // The dialog edits this separate buffer. The cell changes only through the operation below, so
    // Cancel needs no restoring.
    std::unique_ptr<wxRichTextBuffer> buffer(skin->createRichTextBuffer(cell->getBuffer()));
    buffer->SetStyleSheet(skin->getStyleSheet());

    const CRect2D rect = getCellRect(cell);
    const CVector2D a = documentToDevice({rect.left, rect.top});
    const CVector2D b = documentToDevice({rect.right(), rect.bottom()});
    // The dialog gets the cell's rectangle in screen coordinates. This wxRect constructor counts
    // both corners, so x from 100 to 180 is a width of 81.
    const wxPoint topLeft = ClientToScreen(wxPoint(static_cast<int>(a.x), static_cast<int>(a.y)));
    const wxPoint bottomRight = ClientToScreen(wxPoint(static_cast<int>(b.x), static_cast<int>(b.y)));
    const wxRect target(topLeft, bottomRight);

    const bool confirmed = dialog->editBuffer(m_nTextEditMode, buffer.get(), target, key);
    if (confirmed) {
        auto change = peru::makeObject<COperationGraphicTableCellSetRichTextBuffer>(
            text("graphics.CTableCtrl.ChangeText", "Change text"));
        // The new text goes through the history, which makes it an undoable step and marks the
        // layout dirty, as longer text can change the row's height.
        change->addObject(cell);
        change->setBuffer(*buffer);
        executeOperation(change.get());
    }
    buffer.reset();
    delete dialog;
    // Takes the keyboard back from the closed dialog, so the next arrow or Tab key reaches
    // onKeyDown again.
    SetFocus();
    return confirmed;
}

}  // namespace graphics::components
