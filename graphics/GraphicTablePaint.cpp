// Laying a table out and painting it: columns keep their widths, rows grow to their tallest
// cell, every cell's text is wrapped to its column and drawn turned and mirrored with the
// element, aligned in its box.
#include <cmath>
#include <memory>

#include <wx/font.h>
#include <wx/settings.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/EffectDC.h"
#include "graphics/GraphicTable.h"
#include "graphics/Helpers.h"
#include "graphics/Painting.h"
#include "graphics/RichTextDrawing.h"
#include "graphics/SkinManager.h"

namespace graphics {

namespace {

// In document units, like the row heights: a row set to 0 without text is still laid out 4 high,
// so it can be seen and hit.
constexpr double kMinimumRowHeight = 4.0;

// Passes through whole pixels and back, so the frame, the clip region and the cell centres in
// paint() are all based on whole device pixels.
CRect2D pixelRect(const CRect2D& rect) {
    const wxRect pixels = rect.toPixelBounds();
    return CRect2D::fromInts(pixels.x, pixels.y, pixels.width, pixels.height);
}

// Whole pixels, at least one, so that a margin wider than its column cannot hand the
// layout a negative width.
wxRect layoutBox(double width, double height) {
    // Fractions are cut off: 30.8 becomes 30, while 0.6 and -5 both become 1.
    return {0, 0, std::max(1, int(width)), std::max(1, int(height))};
}

// Expects four corners; the modulo joins the last one to the first. Flooring comes before the
// conversion because int() alone cuts towards zero and would round negative coordinates the other
// way.
void drawPolygonLines(wxDC& dc, const CPolygon& polygon) {
    for (int i = 0; i < 4; ++i) {
        const CVector2D a = polygon.getPoint(i).floor();
        const CVector2D b = polygon.getPoint((i + 1) % 4).floor();
        dc.DrawLine(int(a.x), int(a.y), int(b.x), int(b.y));
    }
}

}  // namespace

// Works in two passes: the first finds the row heights, the second places the cells and lays their
// texts out again in the final boxes. Row, column and cell positions are in document units, layout
// rectangles and content sizes in pixels; perUnit converts between them.
void CGraphicTable::layout(wxDC& dc, const CVector2D& perUnit) {
    double x = 0.0;
    for (const auto& column : m_columns) {
        if (!column->m_bVisible) continue;
        column->m_dLaidOutWidth = column->m_dWidth;
        // Hidden columns take no room: widths of 40, 30 (hidden) and 60 give right edges at 40 and
        // 100.
        x += column->m_dWidth;
        column->m_position = {x, 0.0};
    }
    m_extent.x = x;

    double y = 0.0;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        CRow& row = *m_rows[r];
        // Starts from the set height, not the last laid-out one, so a row that grew can shrink
        // again.
        double height = row.m_dHeight;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const CCol& column = *m_columns[c];
            CCell& cell = *m_cells[r][c];
            if (!column.m_bVisible || !cell.m_pBuffer) continue;
            const double margin = cell.m_dMargin;
            // A text that fits the row but not its inner box does not grow the row.
            layoutBuffer(*cell.m_pBuffer, dc,
                         layoutBox((column.m_dLaidOutWidth - 2 * margin) * perUnit.x,
                                   (height - 2 * margin) * perUnit.y));
            // The cached size is in pixels. At 4 pixels per unit, a text 60 pixels tall needs 15
            // units; in a row of 10 with a margin of 1, the row grows to 17. Later cells in the
            // row are compared with 17.
            const double needed = cell.m_pBuffer->GetCachedSize().y / perUnit.y;
            if (needed > height) height = needed + 2 * margin;
        }
        row.m_dLaidOutHeight = height < kMinimumRowHeight ? kMinimumRowHeight : height;
        y += row.m_dLaidOutHeight;
        row.m_position = {m_extent.x, y};
    }
    m_extent.y = y;

    CVector2D cursor;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const double height = m_rows[r]->m_dLaidOutHeight;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const CCol& column = *m_columns[c];
            if (!column.m_bVisible) continue;
            CCell& cell = *m_cells[r][c];
            const double margin = cell.m_dMargin;
            // The cursor is the cell's outer top-left corner, and the margin moves the text box in
            // from it both across and down.
            cell.m_position = cursor.addScalar(margin);
            cell.m_size = {column.m_dLaidOutWidth - 2 * margin, height - 2 * margin};
            if (cell.m_pBuffer) {
                const wxRect box = layoutBox(cell.m_size.x * perUnit.x, cell.m_size.y * perUnit.y);
                cell.m_layoutRect = CRect2D::fromInts(box.x, box.y, box.width, box.height);
                // A later cell may have made the row taller after this one was measured, so the
                // text is laid out again in its final box. The content size taken next is what the
                // alignment in paint() relies on.
                layoutBuffer(*cell.m_pBuffer, dc, box);
                cell.m_contentSize = CVector2D::fromSize(cell.m_pBuffer->GetCachedSize());
                cell.m_pBuffer->Invalidate(wxRICHTEXT_NONE);
            }
            // Hidden columns are skipped before this line, so the next visible one starts right at
            // the edge of the last visible one.
            cursor.x = column.m_position.x;
        }
        // The bottom of this row is the top of the next, and x returns to the left edge.
        cursor = {0.0, m_rows[r]->m_position.y};
    }
    m_bLayoutDirty = false;
}

void CGraphicTable::paint(const CPaintInfo& info) {
    const CVector2D perUnit = pixelsPerUnit(info);
    // The texts are laid out in pixels at perUnit, so only the rest of the matrix scale remains to
    // be applied: a scale of 8 at 4 pixels per unit gives a zoom of 2.
    CVector2D zoom(getMatrixScaleX(info.m_matrix) / perUnit.x, getMatrixScaleY(info.m_matrix) / perUnit.y);
    // Mirroring at the Y axis swaps left and right, so it negates the horizontal factor, and the
    // other way round below.
    if (m_bMirrorY) zoom.x = -zoom.x;
    if (m_bMirrorX) zoom.y = -zoom.y;
    const CVector2D size = getSize();
    const CRect2D local(0, 0, size.x, size.y);
    const CRect2D device = pixelRect(transformRect(info.m_matrix, getBoundingRect()));
    const bool editing = info.m_nPaintingMode == 1 || info.m_nPaintingMode == 2;
    const bool gridView = info.m_nPaintingMode == 5;
    wxDC& target = *info.m_pDC;

    if (m_rows.empty()) {
        // Outside modes 1 and 2 an empty table leaves no trace; the frame and hint are drawn in
        // those modes only.
        if (!editing) return;
        target.SetPen(wxPen(CSkinManager::getFrameColour(1), 1, wxPENSTYLE_SOLID));
        target.SetBrush(*wxTRANSPARENT_BRUSH);
        target.DrawRectangle(int(device.left), int(device.top), int(device.width), int(device.height));
        drawPlaceholder(target, peru::localizeToWx("graphics.GraphicTable.ClickToEdit", "Double click to edit!"),
                        device, isHighlighted(), CSkinManager::getInstance()->getBitmap("22x22_ClickTable.png", true));
        return;
    }

    // The effect DC exists only within this block, so it is gone before the highlight frame is
    // drawn on the target. If none can be made, neither layout nor cells are handled in this pass.
    if (std::unique_ptr<CEffectGCDC> dc = newEffectGCDC(target)) {
        dc->setFontFaceLock(true);
        if (!isColoured()) dc->setGreyMode(true);
        const peru::P<TEffectGraphicsContext> gc = createEffectGraphicsContext(*dc);
        smoothText(gc->getContext());
        // Low quality passes draw their fills without smoothing.
        const wxAntialiasMode smoothing = gc->getAntialiasMode();
        if (!info.m_bQuality) gc->setAntialiasMode(wxANTIALIAS_NONE);
        // Each cell builds its matrix from this one, so no cell inherits the turn or shift of the
        // one before.
        const wxGraphicsMatrix base = gc->getTransform();

        // Must come before the cells are drawn, which read the positions and boxes written here.
        // It measures with the same DC that draws the text.
        if (m_bLayoutDirty) layout(*dc, perUnit);

        CRect2D pivot;
        pivot.setCenterAndSize(m_center.x, m_center.y, size.x, size.y);
        CPaintToDC cells(dc.get(), info.m_matrix, *this, pivot, local);
        if (!gridView) gc->getContext()->Clip(device.left, device.top, device.width + 1, device.height + 1);
        dc->SetFont(wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false, "Arial"));

        const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
        for (size_t r = 0; r < m_rows.size(); ++r) {
            for (size_t c = 0; c < m_columns.size(); ++c) {
                if (!m_columns[c]->m_bVisible) continue;
                CCell& cell = *m_cells[r][c];
                // The local box has the stored height, not the laid-out one. With a height of 30
                // and rows 17 high without margins, the cells at 0 and 17 are drawn and those at
                // 34 are left out.
                if (!gridView && !local.containsPoint(cell.m_position)) continue;
                // All four corners: under a mirror or a turn the carried box is no longer
                // top-left to bottom-right.
                CPolygon corners;
                const CRect2D rect = cell.getRect();
                corners.setFromRect(rect.left, rect.top, rect.width, rect.height);
                const CVector2D centre =
                    pixelRect(transformPolygon(cells.getMatrix(), corners).getBoundingRect()).getCenter();
                const CRect2D& box = cell.m_layoutRect;
                // Rotation and the move to the layout box's centre act first, the alignment
                // shift after them, in screen direction.
                wxGraphicsMatrix turn = gc->createMatrix(1, 0, 0, 1, 0, 0);
                if (std::fabs(m_dRotation) > 0.0001) turn.Rotate(degreesToRadians(m_dRotation));
                const CVector2D boxCentre = box.getCenter();
                turn.Translate(-boxCentre.x, -boxCentre.y);
                // Puts the centre of the layout box onto the cell's centre on the device. Scaling
                // around that point lets a mirrored text stay in its cell.
                wxGraphicsMatrix matrix = base;
                matrix.Translate(centre.x, centre.y);
                matrix.Scale(zoom.x, zoom.y);
                if (cell.m_bMarked) {
                    // The mark covers the cell's box whatever the alignment of its text.
                    wxGraphicsMatrix unshifted = matrix;
                    unshifted.Concat(turn);
                    gc->setTransform(unshifted);
                    dc->SetPen(wxPen(highlight, 1, wxPENSTYLE_SOLID));
                    dc->SetBrush(wxBrush(highlight, wxBRUSHSTYLE_SOLID));
                    gc->drawRectangle(box.left, box.top, box.width, box.height);
                }
                // Box and content are both in layout pixels, so the zoom above applies to the
                // shift too. A text 24 high in a box of 40 moves by 8 when centred and by 16 when
                // at the bottom.
                if (cell.m_nVerticalAlign == 1) matrix.Translate(0, (box.height - cell.m_contentSize.y) * 0.5);
                if (cell.m_nVerticalAlign == 2) matrix.Translate(0, box.height - cell.m_contentSize.y);
                matrix.Concat(turn);
                gc->setTransform(matrix);
                if (cell.m_pBuffer) {
                    drawBuffer(*cell.m_pBuffer, *dc,
                               wxRect(int(box.left), int(box.top), int(box.width), int(box.height)));
                }
            }
        }
        // Without this the grid lines below would be drawn with the matrix of the last cell.
        gc->setTransform(base);

        if (gridView) {
            cells.setPen(wxPen(wxColour(128, 128, 128, 255), 1, wxPENSTYLE_DOT));
            cells.setBrush(*wxTRANSPARENT_BRUSH);
            // The lines follow the laid-out size, so they also enclose rows that reach below the
            // stored height. The first two are the top and left borders; rows and visible columns
            // then add their bottom and right edges.
            const double width = m_extent.x, height = m_extent.y;
            cells.drawLine(0, 0, width, 0);
            cells.drawLine(0, 0, 0, height);
            for (const auto& row : m_rows) cells.drawLine(0, row->m_position.y, width, row->m_position.y);
            for (const auto& column : m_columns) {
                if (column->m_bVisible) cells.drawLine(column->m_position.x, 0, column->m_position.x, height);
            }
        }
        gc->getContext()->ResetClip();
        gc->setAntialiasMode(smoothing);
        // Sends out what the graphics context may still hold back, so that the frame drawn next on
        // the target lies on top of the cells.
        gc->getContext()->Flush();
    }

    if (editing && isHighlighted()) {
        target.SetPen(wxPen(CSkinManager::getFrameColour(1), 1, wxPENSTYLE_SOLID));
        target.SetBrush(*wxTRANSPARENT_BRUSH);
        // Uses the turned outline, so the frame follows the element's rotation, unlike the upright
        // rectangle of an empty table.
        drawPolygonLines(target, transformPolygon(info.m_matrix, getRotatedOutline()));
    }
}

}  // namespace graphics
