/*
 * Paints a container's elements onto black and turns every pixel that is still black into the
 * masked-out part of a bitmap. The result is cached until an element changes, or until the
 * requested size or the place in pixels differs. The key is set before painting, while the cache
 * is empty.
 */
#include "graphics/DocumentMask.h"

#include <wx/dcmemory.h>

#include "graphics/Helpers.h"

namespace graphics {

CGraphicDocumentMask::CGraphicDocumentMask() = default;

CGraphicDocumentMask::~CGraphicDocumentMask() = default;

void CGraphicDocumentMask::onGraphicChanged(CGraphicBase* changed) {
    m_pCachedBitmap.reset();
    // The bounding box must follow too: it places the mask in pixels.
    CGraphicContainer::onGraphicChanged(changed);
}

wxBitmap* CGraphicDocumentMask::getMaskBitmap(const CPaintInfo& info) {
    // A rectangle narrower than one pixel, such as 0.4, still gets a bitmap one pixel wide.
    const int width = std::max(1, static_cast<int>(info.m_deviceRect.width));
    const int height = std::max(1, static_cast<int>(info.m_deviceRect.height));
    const wxRect pixels = transformRect(info.m_matrix, getBoundingBox()).toPixelBounds();
    const CRect2D key = CRect2D::fromInts(pixels.x, pixels.y, pixels.width, pixels.height);
    if (m_pCachedBitmap && m_pCachedBitmap->GetWidth() == width && m_pCachedBitmap->GetHeight() == height &&
        m_cachedKey.isNear(key, 0.1))
        return m_pCachedBitmap.get();

    m_pCachedBitmap.reset();
    m_cachedKey = key;
    auto bitmap = std::make_unique<wxBitmap>(blackBitmap(width, height));
    // Whatever the elements paint, in any colour but black, is inside.
    wxBitmap region = blackBitmap(width, height);
    {
        wxMemoryDC dc(region);
        paint(info.withDC(&dc, this));
        // The bitmap must leave the DC before wxMask reads its pixels.
        dc.SelectObject(wxNullBitmap);
    }
    bitmap->SetMask(new wxMask(region, wxColour(0, 0, 0)));
    m_pCachedBitmap = std::move(bitmap);
    return m_pCachedBitmap.get();
}

}  // namespace graphics
