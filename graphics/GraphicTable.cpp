/*
 * Holds a grid of rows, columns and rich-text cells, changes it, finds what lies at a point,
 * copies it and carries it to and from XML. The grid is kept in parallel containers: one inner
 * vector of cells per row, with one cell per column, so the methods that add or remove rows or
 * columns change the cells with them and then call renumber(). Nothing is measured here: changes
 * set the table's layout flag or invalidate a cell's buffer, and the next layout acts on that. The
 * point lookups read positions which that layout wrote, so they need one to have run since the
 * last change.
 */
#include "graphics/GraphicTable.h"

#include <cmath>

#include <wx/log.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/WXError.h"
#include "base/object/Cast.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"
#include "graphics/XmlValues.h"

namespace graphics {

namespace {

// Names the text attachment both when writing and when reading a cell; the two must agree, or the
// texts of files already saved are no longer found.
const char* const kAttachment = "attachment-richtextbuffer";

// A buffer's dirty mark is its invalid range.
void markBufferDirty(wxRichTextBuffer& buffer) { buffer.Invalidate(wxRICHTEXT_ALL); }

// Comments and loose text between elements are sibling nodes too; without this filter they would
// be counted as rows, columns or cells and shift everything after them.
template <class T>
bool isElementNode(const T* node) {
    return node->GetType() == wxXML_ELEMENT_NODE;
}

}  // namespace

// Counterpart of VerticalAlignFromXml for 0 to 2. Any other number gives "unknown", a word that
// the reading side refuses with an exception.
wxString VerticalAlignToXml(int align) {
    switch (align) {
    case 0:
        return "top";
    case 1:
        return "center";
    case 2:
        return "bottom";
    default:
        return "unknown";
    }
}

// Compares without regard to case, so "Top" gives 0 as well. An empty text matches nothing and
// raises like any other unknown word.
int VerticalAlignFromXml(const wxString& text) {
    if (text.IsSameAs("top", false)) return 0;
    if (text.IsSameAs("center", false)) return 1;
    if (text.IsSameAs("bottom", false)) return 2;
    throw wxutil::CWXError("VerticalAlignFromXml. Unknown Align String");
}

// --- CTableObject ---

void CGraphicTable::CTableObject::setExtent(double) {}
void CGraphicTable::CTableObject::setVisible(bool) {}
void CGraphicTable::CTableObject::setHiddenByTheme(bool) {}
void CGraphicTable::CTableObject::setName(const wxString&) {}
void CGraphicTable::CTableObject::setContentId(const wxString&) {}

// Counts from zero, as renumber() does; an object that has not been numbered yet shows -1.
wxString CGraphicTable::CTableObject::getIndexLabel() const { return wxString::Format("%d", m_nIndex); }

void CGraphicTable::CTableObject::markLayoutDirty() {
    // An object may exist without a table, and then there is no layout to mark.
    if (m_pTable) m_pTable->setLayoutDirty(true);
}

// --- CRow ---

void CGraphicTable::CRow::assign(const CTableObject& other) {
    const auto* source = dynamic_cast<const CRow*>(&other);
    // Another kind of object gives a null cast and leaves this row as it was. The table pointer is
    // not among the copied fields, so the row stays with its own table.
    if (!source || source == this) return;
    m_dHeight = source->m_dHeight;
    m_sContentId = source->m_sContentId;
    // The copied index is the row's place in the source table; copyFrom() numbers the grid again
    // afterwards for this reason.
    m_nIndex = source->m_nIndex;
    m_dLaidOutHeight = source->m_dLaidOutHeight;
    m_position = source->m_position;
}

// The new row points to the same table but is not inserted into it.
peru::P<CGraphicTable::CTableObject> CGraphicTable::CRow::createEmpty() const {
    return peru::makeObject<CRow>(m_pTable);
}

// The height is a minimum: the layout starts from it each time and stores the grown value
// separately, so a row can shrink again when its text gets shorter.
void CGraphicTable::CRow::setExtent(double extent) {
    m_dHeight = extent;
    markLayoutDirty();
}

// --- CCol ---

void CGraphicTable::CCol::assign(const CTableObject& other) {
    const auto* source = dynamic_cast<const CCol*>(&other);
    if (!source || source == this) return;
    m_dWidth = source->m_dWidth;
    m_bVisible = source->m_bVisible;
    m_sContentId = source->m_sContentId;
    m_nIndex = source->m_nIndex;
    m_sName = source->m_sName;
    m_bHiddenByTheme = source->m_bHiddenByTheme;
    m_position = source->m_position;
    m_dLaidOutWidth = source->m_dLaidOutWidth;
}

peru::P<CGraphicTable::CTableObject> CGraphicTable::CCol::createEmpty() const {
    return peru::makeObject<CCol>(m_pTable);
}

void CGraphicTable::CCol::setExtent(double extent) {
    m_dWidth = extent;
    markLayoutDirty();
}

// Hiding a column changes the right edges of those after it, so the layout has to run again. The
// width is kept for when it is shown again.
void CGraphicTable::CCol::setVisible(bool visible) {
    m_bVisible = visible;
    markLayoutDirty();
}

// Tries the content id first, then the name, then the bare index. With the default pattern, index
// 2 and the name "Price" give "2 (Price)", while a column without a name gives "2".
wxString CGraphicTable::CCol::getDisplayName() const {
    if (!m_sContentId.empty()) {
        if (const peru::P<IContentIdProvider> provider = getContentIdProvider()) {
            const wxString text = provider->getContentIdText(m_sContentId);
            if (!text.empty()) return text;
        }
        // Without a provider, or when it has no text for the id, the id itself is shown rather
        // than the column's name.
        return m_sContentId;
    }
    if (m_sName.empty()) return getIndexLabel();
    wxString text = peru::localizeToWx("graphics.CCol.ColumnX", "%INDEX% (%NAME%)");
    replacePlaceholder(text, "INDEX", getIndexLabel());
    replacePlaceholder(text, "NAME", m_sName);
    return text;
}

// --- CCell ---

CGraphicTable::CCell::~CCell() = default;

void CGraphicTable::CCell::assign(const CTableObject& other) {
    const auto* source = dynamic_cast<const CCell*>(&other);
    // The mark and the row and column numbers are not copied: they describe the target's place and
    // state, not its content.
    if (!source || source == this) return;
    m_dMargin = source->m_dMargin;
    m_sContentId = source->m_sContentId;
    m_nVerticalAlign = source->m_nVerticalAlign;
    if (source->m_pBuffer)
        setBuffer(*source->m_pBuffer);
    else
        m_pBuffer.reset();
    markLayoutDirty();
}

peru::P<CGraphicTable::CTableObject> CGraphicTable::CCell::createEmpty() const {
    return peru::makeObject<CCell>(m_pTable);
}

void CGraphicTable::CCell::setPlainText(const wxString& text, bool bold) {
    // Starts from a new buffer, so neither text nor styles of the former content remain. An empty
    // text still leaves a buffer behind, so isEmpty() is false afterwards; clearContent() is the
    // way to an empty cell.
    m_pBuffer.reset(CSkinManager::getInstance()->createRichTextBuffer(nullptr));
    if (bold) m_pBuffer->BeginBold();
    if (!text.empty()) {
        m_pBuffer->Clear();
        m_pBuffer->AddParagraphs(text);
    }
    if (bold) m_pBuffer->EndBold();
    markBufferDirty(*m_pBuffer);
    markLayoutDirty();
}

void CGraphicTable::CCell::setBuffer(const wxRichTextBuffer& buffer) {
    // The new buffer is created before reset() deletes the old one, so the argument may be the
    // cell's own buffer.
    m_pBuffer.reset(CSkinManager::getInstance()->createRichTextBuffer(&buffer));
    markBufferDirty(*m_pBuffer);
    markLayoutDirty();
}

void CGraphicTable::CCell::clearContent() {
    m_pBuffer.reset();
    markLayoutDirty();
}

void CGraphicTable::CCell::setMargin(double margin) {
    m_dMargin = margin;
    markLayoutDirty();
}

// Needs no new layout: the text is wrapped the same way for each alignment, and paint() works out
// the shift from this value every time.
void CGraphicTable::CCell::setVerticalAlign(int align) { m_nVerticalAlign = align; }

// --- CGraphicTable ---

CGraphicTable::CGraphicTable() { m_nFlags |= kGraphicFlagSelectable | kGraphicFlagEditable; }

CGraphicTable::~CGraphicTable() {
    m_cells.clear();
    m_columns.clear();
    m_rows.clear();
}

// Sums the set widths, not the laid-out ones, so the result is right even before the next layout.
double CGraphicTable::visibleWidth() const {
    double width = 0.0;
    for (const auto& column : m_columns) {
        if (column->m_bVisible) width += column->m_dWidth;
    }
    return width;
}

// The stored x is not used, because the columns alone decide the width.
CVector2D CGraphicTable::getSize() const { return {visibleWidth(), m_size.y}; }

// Width and height are treated differently: the width is spread over the columns, the height is
// just stored. Columns of 40 and 60 set to a width of 150 get the factor 1.5 and become 60 and 90.
void CGraphicTable::setSize(const CVector2D& size) {
    const double width = visibleWidth();
    // When the width stays the same the columns are left alone, which avoids rounding drift and a
    // needless layout.
    if (std::fabs(size.x - width) < 0.0001) {
        CGraphicElement::setSize(size);
        return;
    }
    // Without visible width there is nothing to scale from.
    if (std::fabs(width) < 0.0001) {
        CGraphicElement::setSize({m_size.x, size.y});
        return;
    }
    const double factor = size.x / width;
    // Hidden columns scale too, so they keep their proportion to the others when shown again.
    for (const auto& column : m_columns) column->m_dWidth *= factor;
    CGraphicElement::setSize({0.0, size.y});
    // Writing the widths directly bypasses setExtent() and its mark. The buffers are marked as
    // well, since their texts must wrap to new widths.
    setAllDirty(true);
}

wxString CGraphicTable::getHintText() const {
    if (!m_sHintText.empty()) return m_sHintText;
    return peru::localizeToWx("graphics.CGraphicElement.ClickToEditTable", "Double click to edit table");
}

// The table flag decides whether paint() runs the layout; the mark on each buffer belongs to its
// own text. Empty cells have no buffer to mark.
void CGraphicTable::setAllDirty(bool dirty) {
    m_bLayoutDirty = dirty;
    for (const auto& row : m_cells) {
        for (const auto& cell : row) {
            if (!cell->m_pBuffer) continue;
            if (dirty)
                markBufferDirty(*cell->m_pBuffer);
            else
                cell->m_pBuffer->Invalidate(wxRICHTEXT_NONE);
        }
    }
}

void CGraphicTable::clearContent() {
    // Cells go together with the rows, because m_cells must hold exactly one inner vector per row.
    m_cells.clear();
    m_rows.clear();
    m_bLayoutDirty = true;
    renumber();
}

// Brings the stored indices back in line with the positions in the vectors. It must follow each
// insertion, removal or swap, since getIndexLabel() and the cells' row and column getters return
// the stored numbers.
void CGraphicTable::renumber() {
    for (size_t r = 0; r < m_rows.size(); ++r) m_rows[r]->m_nIndex = int(r);
    for (size_t c = 0; c < m_columns.size(); ++c) m_columns[c]->m_nIndex = int(c);
    for (size_t r = 0; r < m_cells.size(); ++r) {
        for (size_t c = 0; c < m_cells[r].size(); ++c) {
            m_cells[r][c]->m_nRow = int(r);
            m_cells[r][c]->m_nColumn = int(c);
            // A cell's general index is its column number; the row is found only in m_nRow.
            m_cells[r][c]->m_nIndex = int(c);
        }
    }
}

// Tests the boxes inside the margins, so a point in a cell's margin finds nothing.
peru::P<CGraphicTable::CCell> CGraphicTable::cellAt(double x, double y) const {
    for (const auto& row : m_cells) {
        for (size_t c = 0; c < row.size() && c < m_columns.size(); ++c) {
            // The layout skips hidden columns, so their cells may still hold the box from when
            // they were visible and must not be matched.
            if (m_columns[c]->m_bVisible && row[c]->getRect().contains(x, y)) return row[c];
        }
    }
    return nullptr;
}

peru::P<CGraphicTable::CCol> CGraphicTable::columnAt(double x) const {
    for (const auto& column : m_columns) {
        if (!column->m_bVisible) continue;
        const double right = column->m_position.x;
        // Both bounds are exclusive. With right edges at 40 and 100 and widths of 40 and 60, x =
        // 70 finds the second column, and x = 40, right on the border, finds none.
        if (right - column->m_dLaidOutWidth < x && x < right) return column;
    }
    return nullptr;
}

// Works like columnAt() with bottom edges: a row reaches from its bottom minus its laid-out height
// down to its bottom, and the border lines belong to no row.
peru::P<CGraphicTable::CRow> CGraphicTable::rowAt(double y) const {
    for (const auto& row : m_rows) {
        const double bottom = row->m_position.y;
        if (bottom - row->m_dLaidOutHeight < y && y < bottom) return row;
    }
    return nullptr;
}

// References to former rows, columns and cells held elsewhere no longer belong to the grid after
// this. A count of zero or below simply gives none.
void CGraphicTable::setDimensions(int columns, int rows) {
    m_cells.clear();
    m_columns.clear();
    m_rows.clear();
    for (int c = 0; c < columns; ++c) m_columns.push_back(peru::makeObject<CCol>(this));
    for (int r = 0; r < rows; ++r) {
        m_rows.push_back(peru::makeObject<CRow>(this));
        auto& cells = m_cells.emplace_back();
        for (int c = 0; c < columns; ++c) cells.push_back(peru::makeObject<CCell>(this));
    }
    renumber();
}

// The cells start empty and, unlike in insertRows(), take over no style from a neighbouring row.
peru::P<CGraphicTable::CRow> CGraphicTable::appendRow(double height) {
    auto row = peru::makeObject<CRow>(this);
    row->m_dHeight = height;
    m_rows.push_back(row);
    auto& cells = m_cells.emplace_back();
    for (size_t c = 0; c < m_columns.size(); ++c) cells.push_back(peru::makeObject<CCell>(this));
    m_bLayoutDirty = true;
    renumber();
    return row;
}

void CGraphicTable::insertRows(int index, int count) {
    for (int n = 0; n < count; ++n) {
        // Clamped to the grid: a negative index inserts at the top and one past the end appends.
        // It is worked out anew in each pass, as the table has grown by then.
        const size_t at = std::min(size_t(std::max(index, 0)), m_rows.size());
        int source = -1;
        // With three rows and index 5 the new row goes to position 3 and row 2 is its model; with
        // index 1 the model is row 1, which then moves down. An empty table has no model, and the
        // default height stays.
        if (!m_rows.empty()) source = at < m_rows.size() ? int(at) : int(m_rows.size()) - 1;
        auto row = peru::makeObject<CRow>(this);
        if (source >= 0) row->m_dHeight = m_rows[size_t(source)]->m_dHeight;
        row->m_dLaidOutHeight = row->m_dHeight;
        std::vector<peru::P<CCell>> cells;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            auto cell = peru::makeObject<CCell>(this);
            // The model is read before the new row is inserted, while source still points to it. A
            // model cell without a buffer gives a new cell without one.
            const wxRichTextBuffer* from = source >= 0 ? m_cells[size_t(source)][c]->m_pBuffer.get() : nullptr;
            if (from) {
                // Empty, but typing starts in the style the source cell starts with.
                // A source row inserted just before holds no character yet: its starting
                // style is its default style.
                wxRichTextAttr style;
                if (from->GetText().empty())
                    style = from->GetDefaultStyle();
                else
                    const_cast<wxRichTextBuffer*>(from)->GetStyle(0, style);
                cell->m_pBuffer.reset(CSkinManager::getInstance()->createRichTextBuffer(nullptr));
                cell->m_pBuffer->SetDefaultStyle(style);
                markBufferDirty(*cell->m_pBuffer);
            }
            cells.push_back(cell);
        }
        // Both vectors take the row at the same position; otherwise each later row would be paired
        // with its neighbour's cells.
        m_rows.insert(m_rows.begin() + long(at), row);
        m_cells.insert(m_cells.begin() + long(at), std::move(cells));
        m_bLayoutDirty = true;
    }
    renumber();
}

void CGraphicTable::insertColumns(int index, int count, double width) {
    // The negated comparison also catches a NaN. A tiny positive width such as 0.00005 counts as
    // none and becomes 20 too.
    if (!(width > 0) || std::fabs(width) < 0.0001) width = 20.0;
    for (int n = 0; n < count; ++n) {
        const size_t at = std::min(size_t(std::max(index, 0)), m_columns.size());
        auto column = peru::makeObject<CCol>(this);
        column->m_dWidth = width;
        m_columns.insert(m_columns.begin() + long(at), column);
        // Every row receives an empty cell at the column's own position, which keeps the inner
        // vectors as long as m_columns.
        for (auto& cells : m_cells) cells.insert(cells.begin() + long(at), peru::makeObject<CCell>(this));
    }
    m_bLayoutDirty = true;
    renumber();
}

bool CGraphicTable::removeRows(int index, int count) {
    // Runs from the last row to the first, so an erased row does not move those still to be
    // erased. In a table of three rows, index 1 and count 3 skip row 3, then remove 2 and 1.
    for (int r = index + count - 1; r >= index; --r) {
        if (r < 0 || size_t(r) >= m_rows.size()) continue;
        m_rows.erase(m_rows.begin() + r);
        m_cells.erase(m_cells.begin() + r);
    }
    m_bLayoutDirty = true;
    renumber();
    // The result is true even if the whole range lay outside the table.
    return true;
}

bool CGraphicTable::removeColumns(int index, int count) {
    for (int c = index + count - 1; c >= index; --c) {
        if (c < 0 || size_t(c) >= m_columns.size()) continue;
        m_columns.erase(m_columns.begin() + c);
        // The cells of the column leave each row in the same step, so that later columns keep
        // their own cells.
        for (auto& cells : m_cells) cells.erase(cells.begin() + c);
    }
    m_bLayoutDirty = true;
    renumber();
    return true;
}

void CGraphicTable::swapRows(int a, int b) {
    // An index outside the table, negative ones included, raises std::out_of_range here, before
    // anything has moved.
    std::swap(m_rows.at(size_t(a)), m_rows.at(size_t(b)));
    std::swap(m_cells.at(size_t(a)), m_cells.at(size_t(b)));
    m_bLayoutDirty = true;
    renumber();
}

void CGraphicTable::copyFrom(const CGraphicTable& other) {
    // Needed because setDimensions() below would empty the source as well.
    if (&other == this) return;
    // New objects are made for this table and then filled, so they point to this table and share
    // no buffers with the source's cells.
    setDimensions(other.getColumnCount(), other.getRowCount());
    for (size_t c = 0; c < m_columns.size(); ++c) m_columns[c]->assign(*other.m_columns[c]);
    for (size_t r = 0; r < m_rows.size(); ++r) {
        m_rows[r]->assign(*other.m_rows[r]);
        for (size_t c = 0; c < m_columns.size(); ++c) m_cells[r][c]->assign(*other.m_cells[r][c]);
    }
    renumber();
}

void CGraphicTable::assign(const peru::IBase* other) {
    CGraphicElement::assign(other);
    // A source of another type passes on only what the base class copies; the grid stays as it is.
    if (const CGraphicTable* source = peru::tryCast<const CGraphicTable>(other)) {
        copyFrom(*source);
        // The stored size as the source has it: setting the size above depends on the columns
        // this table had before, so a copy would not read back the same.
        m_size = source->m_size;
    }
}

// Cells are written row after row without their indices, hidden columns included. Their order and
// the number of rows and columns are all that readXml() has to place them by.
void CGraphicTable::writeXml(wxXmlNode* node, IResourceOutputStore* store) const {
    CGraphicElement::writeXml(node, store);
    if (!m_rows.empty()) {
        wxXmlNode* rows = addXmlChild(node, "rows");
        for (const auto& row : m_rows) {
            wxXmlNode* child = addXmlChild(rows, "row");
            setAttributeDouble(child, "height", row->m_dHeight);
            if (!row->m_sContentId.empty()) setAttributeString(child, "content-id", row->m_sContentId);
        }
    }
    if (!m_columns.empty()) {
        wxXmlNode* columns = addXmlChild(node, "cols");
        for (const auto& column : m_columns) {
            wxXmlNode* child = addXmlChild(columns, "col");
            setAttributeDouble(child, "width", column->m_dWidth);
            setAttributeBool(child, "visible", column->m_bVisible);
            if (!column->m_sContentId.empty()) setAttributeString(child, "content-id", column->m_sContentId);
            setAttributeString(child, "name", column->m_sName);
            if (column->m_bHiddenByTheme) setAttributeString(child, "hidden-by-theme", "true");
        }
    }
    if (!m_rows.empty() && !m_columns.empty()) {
        wxXmlNode* cells = addXmlChild(node, "cells");
        for (const auto& row : m_cells) {
            for (const auto& cell : row) {
                // An empty cell gets a node too; leaving it out would move all later cells one
                // place forward on reading.
                wxXmlNode* child = addXmlChild(cells, "cell");
                if (cell->m_pBuffer && store) store->writeRichText(child, kAttachment, *cell->m_pBuffer);
                setAttributeDouble(child, "margin", cell->m_dMargin);
                if (!cell->m_sContentId.empty()) setAttributeString(child, "content-id", cell->m_sContentId);
                setAttributeString(child, "vertical-align", VerticalAlignToXml(cell->m_nVerticalAlign));
            }
        }
    }
}

void CGraphicTable::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    CGraphicElement::readXml(node, store);
    const wxXmlNode* rows = findChildElementNoCase(node, "rows");
    const wxXmlNode* columns = findChildElementNoCase(node, "cols");
    const wxXmlNode* cells = findChildElementNoCase(node, "cells");
    // The former grid goes first. Rows and columns are then read before the cells, since the
    // column count tells where one row of cells ends.
    setDimensions(0, 0);

    if (rows) {
        for (const wxXmlNode* child = rows->GetChildren(); child; child = child->GetNext()) {
            if (!isElementNode(child)) continue;
            auto row = peru::makeObject<CRow>(this);
            readAttributeDouble(child, "height", row->m_dHeight);
            getAttributeString(child, "content-id", row->m_sContentId);
            m_rows.push_back(row);
            m_cells.emplace_back();
        }
    }
    if (columns) {
        for (const wxXmlNode* child = columns->GetChildren(); child; child = child->GetNext()) {
            if (!isElementNode(child)) continue;
            auto column = peru::makeObject<CCol>(this);
            readAttributeDouble(child, "width", column->m_dWidth);
            readAttributeBool(child, "visible", column->m_bVisible);
            getAttributeString(child, "content-id", column->m_sContentId);
            getAttributeString(child, "name", column->m_sName);
            readAttributeBool(child, "hidden-by-theme", column->m_bHiddenByTheme);
            m_columns.push_back(column);
        }
    }

    // However many cell nodes the file holds, the grid ends up whole: extra ones are
    // ignored, missing ones are empty cells, also when a bad alignment stops the reading.
    struct SCompleteGrid {
        CGraphicTable* table;
        // Runs on every way out, including the early return and an exception. With two rows, three
        // columns and four cell nodes, the first row is full, the second has one cell and receives
        // two empty ones here.
        ~SCompleteGrid() {
            for (auto& row : table->m_cells) {
                while (row.size() < table->m_columns.size()) row.push_back(peru::makeObject<CCell>(table));
            }
            table->m_bLayoutDirty = true;
            table->renumber();
        }
    } complete{this};

    if (!cells || m_columns.empty()) return;
    size_t current = 0;
    for (const wxXmlNode* child = cells->GetChildren(); child; child = child->GetNext()) {
        if (!isElementNode(child)) continue;
        while (current < m_cells.size() && m_cells[current].size() >= m_columns.size()) ++current;
        if (current >= m_cells.size()) break;
        auto cell = peru::makeObject<CCell>(this);
        // The cell joins the grid before its attributes are read, so if its alignment raises, the
        // text and margin already read are kept.
        m_cells[current].push_back(cell);
        if (store) {
            // A damaged attachment leaves the cell empty, without a message box.
            wxLogNull quiet;
            cell->m_pBuffer.reset(store->readRichText(child, kAttachment));
            if (cell->m_pBuffer) markBufferDirty(*cell->m_pBuffer);
        }
        readAttributeDouble(child, "margin", cell->m_dMargin);
        getAttributeString(child, "content-id", cell->m_sContentId);
        wxString align;
        getAttributeString(child, "vertical-align", align);
        // An unknown word ends the reading here: this cell keeps its former alignment of 0, and
        // the remaining nodes are not read.
        cell->m_nVerticalAlign = VerticalAlignFromXml(align);
    }
}

peru::P<CGraphicElement> newGraphicTable() { return peru::makeObject<CGraphicTable>(); }

}  // namespace graphics
