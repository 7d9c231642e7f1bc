// The window in which one table is edited cell by cell: a view of a private
// working copy of the table at its physical size, with a current cell, marked
// cells, and a history of its own for every change of the copy.
#pragma once

#include <memory>

#include "graphics/GraphicTable.h"
#include "graphics/view/OperationHistory.h"
#include "graphics/view/View.h"

namespace graphics::components {

class COperationTableCtrl;

class CTableCtrl : public CView {
public:
    CTableCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~CTableCtrl() override;

    // --- set-up ---
    // Edits a copy turned to 0 degrees; the given table is never changed.
    void setTable(graphics::CGraphicTable* table);
    graphics::CGraphicTable* getTable() const { return m_pTable.get(); }
    void setBackground(graphics::CGraphicContainer* document, graphics::CGraphicElement* element);
    void setMaskDocument(graphics::CGraphicContainer* mask) override;
    void setShowContentIds(bool show);
    bool isShowContentIds() const { return m_bShowContentIds; }
    void setTextEditMode(int mode) { m_nTextEditMode = mode; }
    int getTextEditMode() const { return m_nTextEditMode; }
    // Paints once off screen, which lays the table out.
    void updateLayout();
    void refreshTable(bool dirty);
    graphics::CVector2D getPixelsPerMillimetre() const { return m_pixelsPerMillimetre; }

    // --- queries ---
    int getColumnCount() const { return m_pTable->getColumnCount(); }
    int getRowCount() const { return m_pTable->getRowCount(); }
    peru::P<graphics::CGraphicTable::CCell> getCell(int column, int row) const { return m_pTable->getCell(column, row); }
    peru::P<graphics::CGraphicTable::CCol> getColumn(int index) const { return m_pTable->getColumn(index); }
    peru::P<graphics::CGraphicTable::CRow> getRow(int index) const { return m_pTable->getRow(index); }
    // In document units.
    graphics::CRect2D getCellRect(const graphics::CGraphicTable::CCell* cell) const;
    graphics::CVector2D getCurrentPosition() const { return m_currentPosition; }
    int getCurrentColumn() const { return static_cast<int>(m_currentPosition.x); }
    int getCurrentRow() const { return static_cast<int>(m_currentPosition.y); }
    // None for a table without rows or columns.
    peru::P<graphics::CGraphicTable::CCell> getCurrentCell() const;
    bool isCellMarked(int column, int row) const;

    // --- current cell and marks ---
    // Clamped to the last column and row.
    void setCurrentCell(int column, int row);
    void setCurrentCell(const graphics::CVector2D& position);
    void scrollToCell(int column, int row);
    void markRow(int row, bool flag);
    void markColumn(int column, bool flag);
    void markAll(bool flag);

    // --- commands, each one step of the history ---
    bool deleteColumns(int first, int count);
    bool deleteRows(int first, int count);
    void insertColumns(int index, int count);
    void insertRows(int index, int count);
    void exchangeRows(int rowA, int rowB);
    void resizeColumn(int column, int width);

    // --- raw edits, made only by the structural operation ---
    bool doDeleteColumns(int first, int count);
    bool doDeleteRows(int first, int count);
    void doInsertColumns(int index, int count);
    void doInsertRows(int index, int count);
    void doSwapRows(int rowA, int rowB);
    void doSetColumnWidth(int column, int width);

    // --- column switches, not recorded ---
    void setColumnVisible(int column, bool visible);
    void setColumnHiddenByTheme(int column, bool hidden);

    // --- history ---
    bool executeOperation(COperation* operation);
    peru::P<COperation> peekUndo() const { return m_pHistory->peekUndo(); }
    peru::P<COperation> peekRedo() const { return m_pHistory->peekRedo(); }
    COperationHistory* getHistory() const { return m_pHistory.get(); }
    void undo();
    void redo();

    // --- view overrides ---
    graphics::CRect2D getContentArea() const override;
    void fillPaintInfo(graphics::CPaintInfo& info) override;
    void updateTransform() override;
    void setDocumentRect(const graphics::CRect2D& rect) override;

    void paintBackground(graphics::CPaintInfo& info, int width, int height) override;
    void paintContent(graphics::CPaintInfo& info) override;
    void paintHeaders(graphics::CPaintInfo& info) override;
    void onMouseMove(wxMouseEvent& event) override;
    void onMouseDown(wxMouseEvent& event) override;
    void onMouseUp(wxMouseEvent& event) override;
    void onElementDoubleClicked(wxMouseEvent& event, graphics::CGraphicBase* hit) override;
    virtual void paintCurrentCell(graphics::CPaintInfo& info);
    virtual void paintCellContentIds(graphics::CPaintInfo& info);

    // --- hit tests, relative to the table's corner in document units ---
    peru::P<graphics::CGraphicTable::CCol> hitTestColumn(double x) const { return m_pTable->columnAt(x); }
    peru::P<graphics::CGraphicTable::CRow> hitTestRow(double y) const { return m_pTable->rowAt(y); }
    peru::P<graphics::CGraphicTable::CCell> hitTestCell(double x, double y) const { return m_pTable->cellAt(x, y); }
    // The visible column whose right edge lies within 4 pixels of the device x; -1 for none.
    int hitTestColumnBorder(int x);

    // --- keyboard movement ---
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void moveNext();
    void movePrevious();

    // Runs the text dialog over the cell; true when it was confirmed.
    bool editCell(graphics::CGraphicTable::CCell* cell, wxKeyEvent* key);

    int getDragMode() const { return m_nDragMode; }
    int getResizeLineX() const { return m_nResizeLineX; }
    const wxBitmap* getBackgroundCache() const { return m_pBackgroundCache.get(); }

    static constexpr double kColumnHeaderHeight = 20.0;
    static constexpr double kRowHeaderWidth = 40.0;

private:
    void onKeyDown(wxKeyEvent& event);
    void onChar(wxKeyEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void startColumnResize(int column);
    void endColumnResize();
    // The cell's rectangle in whole device pixels.
    wxRect cellPixels(const graphics::CGraphicTable::CCell* cell);
    int nextVisibleColumn(int from, int step) const;
    bool runCommand(COperationTableCtrl* operation);
    // After a structural change: the current cell within the table again.
    void clampCurrentPosition();

    peru::P<graphics::CGraphicTable> m_pTable;
    graphics::CVector2D m_currentPosition;
    graphics::CVector2D m_pixelsPerMillimetre;
    bool m_bShowContentIds = false;
    graphics::CRect2D m_range;
    peru::P<graphics::CGraphicContainer> m_pBackgroundDocument;
    peru::P<graphics::CGraphicElement> m_pBackgroundElement;
    peru::P<graphics::CGraphicContainer> m_pTableMask;
    peru::P<COperationHistory> m_pHistory;
    int m_nTextEditMode = 0;
    std::unique_ptr<wxBitmap> m_pBackgroundCache;
    graphics::CRect2D m_cachedVisibleRect;
    int m_nDragMode = 0;
    int m_nResizedColumn = -1;
    int m_nResizeLineX = 0;
    bool m_bMousePressed = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace graphics::components
