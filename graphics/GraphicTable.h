// A grid of formatted texts on a document: rows, columns and one rich-text cell per row and
// column. Column widths are the user's and scale with the element's width; row heights are
// minimum heights that grow when a cell's text needs more room. The layout runs inside
// painting, only when something changed.
#pragma once

#include <memory>
#include <vector>

#include <wx/richtext/richtextbuffer.h>

#include "graphics/GraphicElement.h"

class wxDC;

namespace graphics {

class CGraphicTable : public CGraphicElement {
public:
    // The common base of rows, columns and cells; the setters a kind does not use do nothing.
    class CTableObject : public peru::CObject {
    public:
        explicit CTableObject(CGraphicTable* table) : m_pTable(table) {}

        // Copies another object of the same kind; one of another kind is ignored.
        virtual void assign(const CTableObject& other) = 0;
        virtual peru::P<CTableObject> createEmpty() const = 0;

        // A row's height or a column's width.
        virtual void setExtent(double extent);
        virtual void setVisible(bool visible);
        virtual void setHiddenByTheme(bool hidden);
        virtual bool isHiddenByTheme() const { return false; }
        // A column's name; a row's content id.
        virtual void setName(const wxString& name);
        virtual void setContentId(const wxString& id);

        // Written by the layout; see each kind.
        CVector2D getPosition() const { return m_position; }
        int getIndex() const { return m_nIndex; }
        wxString getIndexLabel() const;
        CGraphicTable* getTable() const { return m_pTable; }

    protected:
        friend class CGraphicTable;
        void markLayoutDirty();

        CVector2D m_position;
        // Not counted: the table owns its rows, columns and cells.
        CGraphicTable* m_pTable;
        int m_nIndex = -1;
    };

    // After layout the position is (visible width, bottom edge).
    class CRow : public CTableObject {
    public:
        using CTableObject::CTableObject;
        void assign(const CTableObject& other) override;
        peru::P<CTableObject> createEmpty() const override;
        void setExtent(double extent) override;
        void setName(const wxString& name) override { m_sContentId = name; }

        double getHeight() const { return m_dHeight; }
        double getLaidOutHeight() const { return m_dLaidOutHeight; }
        const wxString& getContentId() const { return m_sContentId; }

    private:
        friend class CGraphicTable;
        double m_dHeight = 10.0;
        double m_dLaidOutHeight = -1.0;
        wxString m_sContentId;
    };

    // After layout the position is (right edge, 0).
    class CCol : public CTableObject {
    public:
        using CTableObject::CTableObject;
        void assign(const CTableObject& other) override;
        peru::P<CTableObject> createEmpty() const override;
        void setExtent(double extent) override;
        void setVisible(bool visible) override;
        void setHiddenByTheme(bool hidden) override { m_bHiddenByTheme = hidden; }
        bool isHiddenByTheme() const override { return m_bHiddenByTheme; }
        void setName(const wxString& name) override { m_sName = name; }
        void setContentId(const wxString& id) override { m_sContentId = id; }

        double getWidth() const { return m_dWidth; }
        double getLaidOutWidth() const { return m_dLaidOutWidth; }
        bool isVisible() const { return m_bVisible; }
        const wxString& getName() const { return m_sName; }
        const wxString& getContentId() const { return m_sContentId; }
        // The content id's text, else the index with the name.
        wxString getDisplayName() const;

    private:
        friend class CGraphicTable;
        double m_dWidth = 0.0;
        bool m_bVisible = true;
        bool m_bHiddenByTheme = false;
        wxString m_sContentId;
        wxString m_sName;
        double m_dLaidOutWidth = 0.0;
    };

    // After layout the position is the top-left of the text box inside the margin, relative
    // to the table's top-left corner.
    class CCell : public CTableObject {
    public:
        using CTableObject::CTableObject;
        ~CCell() override;
        void assign(const CTableObject& other) override;
        peru::P<CTableObject> createEmpty() const override;
        void setContentId(const wxString& id) override { m_sContentId = id; }

        const wxString& getContentId() const { return m_sContentId; }
        bool isMarked() const { return m_bMarked; }
        void setMarked(bool marked) { m_bMarked = marked; }
        bool isEmpty() const { return !m_pBuffer; }
        // Null for an empty cell; callers that change it in place mark it dirty.
        wxRichTextBuffer* getBuffer() const { return m_pBuffer.get(); }
        void setPlainText(const wxString& text, bool bold);
        // Takes a copy.
        void setBuffer(const wxRichTextBuffer& buffer);
        void clearContent();
        double getMargin() const { return m_dMargin; }
        void setMargin(double margin);
        // 0 top, 1 centre, 2 bottom.
        int getVerticalAlign() const { return m_nVerticalAlign; }
        void setVerticalAlign(int align);
        int getRowIndex() const { return m_nRow; }
        int getColumnIndex() const { return m_nColumn; }
        CVector2D getSize() const { return m_size; }
        CRect2D getRect() const { return {m_position.x, m_position.y, m_size.x, m_size.y}; }
        // In pixels at the last painting view's resolution.
        CRect2D getLayoutRect() const { return m_layoutRect; }
        CVector2D getContentSize() const { return m_contentSize; }

    private:
        friend class CGraphicTable;
        std::unique_ptr<wxRichTextBuffer> m_pBuffer;
        double m_dMargin = 0.0;
        int m_nVerticalAlign = 0;
        wxString m_sContentId;
        bool m_bMarked = false;
        int m_nRow = -1;
        int m_nColumn = -1;
        CVector2D m_size;
        CRect2D m_layoutRect;
        CVector2D m_contentSize;
    };

    CGraphicTable();
    ~CGraphicTable() override;

    // Width: the visible columns; height: the stored height.
    CVector2D getSize() const override;
    // A new width scales every column, hidden ones too; rows keep their heights.
    void setSize(const CVector2D& size) override;
    void paint(const CPaintInfo& info) override;
    bool isEmpty() const override { return m_rows.empty(); }
    wxString getHintText() const override;
    void assign(const peru::IBase* other) override;
    void writeXml(wxXmlNode* node, IResourceOutputStore* store) const override;
    // Raises wxutil::CWXError for an unknown vertical alignment; the grid read so far stays
    // whole, with empty cells where none were read.
    void readXml(const wxXmlNode* node, IResourceInputStore* store) override;
    int getType() const override { return kGraphicTable; }
    wxString getCustomTypeName() const override { return wxString(); }
    // Drops the rows and their cells; the columns stay.
    void clearContent() override;

    int getColumnCount() const { return int(m_columns.size()); }
    int getRowCount() const { return int(m_rows.size()); }
    peru::P<CCol> getColumn(int index) const { return m_columns.at(size_t(index)); }
    peru::P<CRow> getRow(int index) const { return m_rows.at(size_t(index)); }
    peru::P<CCell> getCell(int column, int row) const { return m_cells.at(size_t(row)).at(size_t(column)); }
    bool isLayoutDirty() const { return m_bLayoutDirty; }
    void setLayoutDirty(bool dirty) { m_bLayoutDirty = dirty; }
    // Also gives every cell buffer the same dirty mark.
    void setAllDirty(bool dirty);
    // Visible width and laid-out height of the last layout.
    CVector2D getExtent() const { return m_extent; }

    // Document units relative to the table's top-left corner, valid after a layout; null
    // when nothing is there.
    peru::P<CCell> cellAt(double x, double y) const;
    peru::P<CCol> columnAt(double x) const;
    peru::P<CRow> rowAt(double y) const;

    // Empties the table, then makes the grid with default rows, columns and empty cells.
    void setDimensions(int columns, int rows);
    peru::P<CRow> appendRow(double height);
    // Each new row copies the height and the cells' starting style of the row at index (the
    // last row past the end).
    void insertRows(int index, int count);
    // A width not above 0 makes 20.
    void insertColumns(int index, int count, double width);
    bool removeRows(int index, int count);
    bool removeColumns(int index, int count);
    void swapRows(int a, int b);
    void copyFrom(const CGraphicTable& other);

private:
    void renumber();
    void layout(wxDC& dc, const CVector2D& perUnit);
    double visibleWidth() const;

    std::vector<peru::P<CRow>> m_rows;
    std::vector<peru::P<CCol>> m_columns;
    std::vector<std::vector<peru::P<CCell>>> m_cells;
    bool m_bLayoutDirty = true;
    CVector2D m_extent;
};

using CTableRow = CGraphicTable::CRow;
using CTableCol = CGraphicTable::CCol;
using CTableCell = CGraphicTable::CCell;

peru::P<CGraphicElement> newGraphicTable();

wxString VerticalAlignToXml(int align);
// "top", "center" or "bottom" ignoring case; raises wxutil::CWXError otherwise.
int VerticalAlignFromXml(const wxString& text);

}  // namespace graphics
