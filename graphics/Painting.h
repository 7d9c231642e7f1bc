// Painting services over CPaintInfo: painting a container through a document mask
// (CGraphicContainer::paintThroughMask), rendering
// documents into bitmaps with alpha, small paint contexts that carry a DC and a matrix, and a
// nine-slice bitmap painter.
#pragma once

#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/pen.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/DocumentMask.h"
#include "graphics/EffectDC.h"
#include "graphics/GraphicContainer.h"

namespace graphics {

// Renders count containers, each through its mask when that is not null, into a new bitmap of
// size pixels whose alpha is where they painted. documentRect is the part of the documents
// shown; with fit the union of the content boxes is centred. Two pixels of each side stay free.
// The caller owns the bitmap; null for a size below one pixel. An empty documentRect paints
// nothing.
wxBitmap* renderGraphicsToBitmap(const CVector2D& size, const CRect2D& documentRect, int count,
                                 const peru::P<CGraphicContainer>* containers,
                                 const peru::P<CGraphicDocumentMask>* masks, bool fit, const CVector2D& offset);

// One container, with an optional mask, over a given box.
wxBitmap* renderContainerToBitmap(CGraphicContainer* container, CGraphicDocumentMask* mask, const CVector2D& size,
                                  const CRect2D& box, bool fit = true, const CVector2D& offset = CVector2D());
// One container over its own content box, fitted.
wxBitmap* renderContainerIcon(CGraphicContainer* container, const CVector2D& size,
                              CGraphicDocumentMask* mask = nullptr);

// A DC with a matrix from the caller's coordinates to its pixels.
class CPaintMatrixDC : public peru::CObject {
public:
    CPaintMatrixDC(wxDC* dc, const CMatrix& matrix) : m_matrix(matrix), m_pDC(dc) {}

    CMatrix getMatrix() const { return m_matrix; }
    // Both ends through the matrix, floored to pixels.
    void drawLine(double x1, double y1, double x2, double y2);
    void setPen(const wxPen& pen) { m_pDC->SetPen(pen); }
    void setBrush(const wxBrush& brush) { m_pDC->SetBrush(brush); }

protected:
    CMatrix m_matrix;
    wxDC* m_pDC;
};

// A paint matrix with an element's turn and mirror built in: a point given relative to frame
// is moved so that frame's centre is the origin, mirrored, turned, moved to pivot's centre and
// carried through matrix.
class CPaintToDC : public CPaintMatrixDC {
public:
    CPaintToDC(wxDC* dc, const CMatrix& matrix, const CGraphicBase& element, const CRect2D& pivot,
               const CRect2D& frame);
};

// Draws a bitmap into any rectangle keeping its border strips unscaled. The insets are top,
// left, right and bottom, kept in a CRect2D's left, top, width and height.
class CImagePainter : public peru::CObject {
public:
    void drawImage(TEffectGraphicsContext& gc, const CRect2D& destination, const wxBitmap& bitmap,
                   const CRect2D& insets);
};

}  // namespace graphics
