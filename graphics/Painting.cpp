/*
 * Paints graphic containers onto a DC or into new bitmaps, and supplies the matrix contexts and
 * the bordered bitmap drawing that go with it. Rendering builds one matrix, then paints the same
 * containers twice, once for colour and once in mask mode, and joins the two surfaces into a
 * bitmap with alpha. In either pass a container with a mask paints into the mask's bitmap first,
 * which is then drawn onto the target. Bitmaps are taken out of their DCs before they are read or
 * drawn.
 */
#include "graphics/Painting.h"

#include <algorithm>
#include <cmath>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "graphics/Helpers.h"

namespace graphics {

namespace {

void paintEach(const CPaintInfo& info, int count, const peru::P<CGraphicContainer>* containers,
               const peru::P<CGraphicDocumentMask>* masks) {
    for (int i = 0; i < count; ++i) {
        const peru::P<CGraphicContainer> container = containers[i];
        // masks may be null as a whole or hold null entries; both mean plain painting.
        const peru::P<CGraphicDocumentMask> mask = masks ? masks[i] : peru::P<CGraphicDocumentMask>();
        if (!container) continue;
        if (mask)
            container->paintThroughMask(info, mask.get());
        else
            container->paint(info);
    }
}

}  // namespace

void CGraphicContainer::paintThroughMask(const CPaintInfo& info, CGraphicDocumentMask* mask) {
    if (!mask || mask->isEmpty()) {
        paint(info);
        return;
    }
    // The bitmap stays with the mask and is not deleted here.
    wxBitmap* bitmap = mask->getMaskBitmap(info);
    {
        CEffectMemoryDC dc(*bitmap);
        // The target's present content goes in first, so that translucent painting blends with
        // what lies beneath and untouched pixels return unchanged. The area copied is
        // m_deviceRect's size from the origin, so the caller must have set it.
        dc.Blit(0, 0, static_cast<int>(info.m_deviceRect.width), static_cast<int>(info.m_deviceRect.height),
                info.m_pDC, 0, 0, wxCOPY, false);
        paint(info.withDC(&dc, this));
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    // Drawn with its transparency on, so only the part the mask lets through reaches the target.
    info.m_pDC->DrawBitmap(*bitmap, 0, 0, true);
}

wxBitmap* renderGraphicsToBitmap(const CVector2D& size, const CRect2D& documentRect, int count,
                                 const peru::P<CGraphicContainer>* containers,
                                 const peru::P<CGraphicDocumentMask>* masks, bool fit, const CVector2D& offset) {
    const int width = static_cast<int>(size.x);
    const int height = static_cast<int>(size.y);
    if (width < 1 || height < 1) return nullptr;
    // An empty rectangle would make the scale infinite.
    const bool paintable = documentRect.width > 0 && documentRect.height > 0 && count > 0;

    CTransformStack stack;
    if (paintable) {
        // One scale for both directions, the smaller: a 102 by 102 bitmap over a 200 by 400
        // rectangle takes min(0.5, 0.25) = 0.25.
        const double scale = std::min((width - 2) / documentRect.width, (height - 2) / documentRect.height);
        // The transform pushed last acts first: a point is moved by the rectangle's corner,
        // scaled, centred if asked, then shifted by offset, which is therefore in bitmap pixels.
        stack.pushTransform(makeTranslationMatrix(offset.x, offset.y));
        if (fit) {
            CRect2D content;
            bool first = true;
            for (int i = 0; i < count; ++i) {
                if (!containers[i]) continue;
                // The first box replaces the default rectangle instead of being united with it, so
                // the default adds nothing to the union.
                if (first)
                    content = containers[i]->getContentBox();
                else
                    content.unite(containers[i]->getContentBox());
                first = false;
            }
            const CVector2D half = content.getSize().scale(0.5 * scale);
            // In the example above, content of 200 by 400 has a half size of (25, 50), so it
            // starts at (26, 1) and ends at (76, 101). This takes the content to begin at
            // documentRect's corner.
            stack.pushTransform(makeTranslationMatrix(width / 2.0 - half.x, height / 2.0 - half.y));
        }
        stack.pushTransform(makeScaleMatrix(scale, scale));
        stack.pushTransform(makeTranslationMatrix(-documentRect.left, -documentRect.top));
    }

    // Made even when nothing can be painted: the black alpha surface then gives a fully
    // transparent bitmap, not null.
    wxBitmap colour = blackBitmap(width, height);
    wxBitmap alpha = blackBitmap(width, height);
    if (paintable) {
        CEffectMemoryDC colourDC(colour);
        CPaintInfo info(&colourDC, nullptr);
        info.m_deviceRect = CRect2D(0, 0, width, height);
        info.m_viewRect = info.m_deviceRect;
        info.m_matrix = stack.getMatrix();
        paintEach(info, count, containers, masks);
        colourDC.getTarget().SelectObject(wxNullBitmap);

        // Everything painted again, in white: the alpha.
        CEffectMemoryDC alphaDC(alpha);
        alphaDC.setMaskMode(true);
        // withDC keeps the matrix and rectangles, so both passes cover the same pixels.
        paintEach(info.withDC(&alphaDC, nullptr), count, containers, masks);
        alphaDC.getTarget().SelectObject(wxNullBitmap);
    }
    return new wxBitmap(bitmapWithAlphaFromMask(colour, alpha, 255));
}

wxBitmap* renderContainerToBitmap(CGraphicContainer* container, CGraphicDocumentMask* mask, const CVector2D& size,
                                  const CRect2D& box, bool fit, const CVector2D& offset) {
    const peru::P<CGraphicContainer> containers[1] = {peru::P<CGraphicContainer>(container)};
    const peru::P<CGraphicDocumentMask> masks[1] = {peru::P<CGraphicDocumentMask>(mask)};
    // A null container becomes a count of 0, which yields a transparent bitmap.
    return renderGraphicsToBitmap(size, box, container ? 1 : 0, containers, masks, fit, offset);
}

wxBitmap* renderContainerIcon(CGraphicContainer* container, const CVector2D& size, CGraphicDocumentMask* mask) {
    // Handled apart because the content box can only be asked of an existing container.
    if (!container) return renderContainerToBitmap(nullptr, mask, size, CRect2D());
    return renderContainerToBitmap(container, mask, size, container->getContentBox(), true);
}

// --- paint contexts ---

void CPaintMatrixDC::drawLine(double x1, double y1, double x2, double y2) {
    // Floored before the cast, which alone would cut towards zero: -0.5 must become -1, not 0.
    const CVector2D a = transformPoint(m_matrix, {x1, y1}).floor();
    const CVector2D b = transformPoint(m_matrix, {x2, y2}).floor();
    m_pDC->DrawLine(static_cast<wxCoord>(a.x), static_cast<wxCoord>(a.y), static_cast<wxCoord>(b.x),
                    static_cast<wxCoord>(b.y));
}

namespace {

CMatrix elementMatrix(const CMatrix& matrix, const CGraphicBase& element, const CRect2D& pivot,
                      const CRect2D& frame) {
    CTransformStack stack;
    // Pushed in reverse of the order they act in. With a frame of 100 by 50 at the origin, a pivot
    // centred on (200, 100), no rotation and kOptionMirrorY, the point (10, 25) becomes (-40, 0),
    // then (40, 0), then (240, 100), and last goes through matrix.
    stack.pushTransform(matrix);
    stack.pushTransform(makeTranslationMatrixTo(pivot.getCenter()));
    stack.pushTransform(makeRotationMatrix(degreesToRadians(element.getRotation())));
    // Mirroring about one axis negates the other coordinate, hence the crossed options.
    const double sx = element.getOption(kOptionMirrorY) ? -1.0 : 1.0;
    const double sy = element.getOption(kOptionMirrorX) ? -1.0 : 1.0;
    stack.pushTransform(makeScaleMatrix(sx, sy));
    stack.pushTransform(makeTranslationMatrixTo(frame.getCenter().negate()));
    return stack.getMatrix();
}

}  // namespace

CPaintToDC::CPaintToDC(wxDC* dc, const CMatrix& matrix, const CGraphicBase& element, const CRect2D& pivot,
                       const CRect2D& frame)
    : CPaintMatrixDC(dc, elementMatrix(matrix, element, pivot, frame)) {}

// --- nine-slice ---

void CImagePainter::drawImage(TEffectGraphicsContext& gc, const CRect2D& destination, const wxBitmap& bitmap,
                              const CRect2D& insets) {
    // Insets built as CRect2D(1, 2, 3, 4) mean top 1, left 2, right 3, bottom 4. A destination of
    // 100 by 50 at the origin then has its inner part at (2, 1), 95 by 45.
    const double top = insets.left, left = insets.top, right = insets.width, bottom = insets.height;
    const CRect2D inner(destination.left + left, destination.top + top, destination.width - right - left,
                        destination.height - top - bottom);
    if (inner.isNearDefault(destination)) {
        gc.drawBitmap(bitmap, destination.left, destination.top, destination.width, destination.height);
        return;
    }
    const CRect2D source(0, 0, bitmap.GetWidth(), bitmap.GetHeight());
    const CRect2D innerSource(left, top, source.width - right - left, source.height - top - bottom);
    const wxImage image = bitmap.ConvertToImage();

    // Crisp edges: no smoothing, nearest-neighbour scaling; the caller's modes come back after.
    const wxAntialiasMode antialias = gc.getAntialiasMode();
    // Both modes are put back at the end of the method, so a return added in between must restore
    // them too; those in drawPiece leave only the lambda.
    const wxInterpolationQuality interpolation = gc.getInterpolationQuality();
    gc.setAntialiasMode(wxANTIALIAS_NONE);
    gc.setInterpolationQuality(wxINTERPOLATION_NONE);

    const auto drawPiece = [&](const CRect2D& from, const CRect2D& to) {
        const wxRect pixels(static_cast<int>(from.left), static_cast<int>(from.top), static_cast<int>(from.width),
                            static_cast<int>(from.height));
        // Insets larger than the bitmap leave pieces with nothing in them.
        if (pixels.width <= 0 || pixels.height <= 0 || to.width <= 0 || to.height <= 0) return;
        // GetSubImage needs a rectangle inside the image, which negative insets would break.
        if (!wxRect(0, 0, image.GetWidth(), image.GetHeight()).Contains(pixels)) return;
        gc.drawBitmap(wxBitmap(image.GetSubImage(pixels)), to.left, to.top, to.width, to.height);
    };
    // Pieces are paired by index, so subtract must give matching pieces in the same order for both
    // rectangles. The same insets are cut from each, which keeps the border's thickness.
    const std::vector<CRect2D> sourcePieces = source.subtract(innerSource);
    const std::vector<CRect2D> destinationPieces = destination.subtract(inner);
    for (size_t k = 0; k < std::min(sourcePieces.size(), destinationPieces.size()); ++k)
        drawPiece(sourcePieces[k], destinationPieces[k]);
    // The middle takes up the difference in size: with the insets above, a 20 by 20 bitmap has its
    // 15 by 15 middle stretched to 95 by 45.
    drawPiece(innerSource, inner);

    gc.setAntialiasMode(antialias);
    gc.setInterpolationQuality(interpolation);
}

}  // namespace graphics
