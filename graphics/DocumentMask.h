// A container whose elements define a region: content painted through the mask shows only
// where the mask's elements paint.
#pragma once

#include <memory>

#include <wx/bitmap.h>

#include "graphics/GraphicContainer.h"

namespace graphics {

class CGraphicDocumentMask : public CGraphicContainer {
public:
    CGraphicDocumentMask();
    ~CGraphicDocumentMask() override;

    // Any change of a mask element drops the cached mask bitmap.
    void onGraphicChanged(CGraphicBase* changed) override;

    // A bitmap of the device rectangle's size carrying a wxMask of where the mask's elements
    // paint. Owned by the mask and valid until the next change or call; it is made anew when
    // the size or the mask's place in pixels changes. Its own pixels are the caller's to fill.
    wxBitmap* getMaskBitmap(const CPaintInfo& info);

private:
    std::unique_ptr<wxBitmap> m_pCachedBitmap;
    CRect2D m_cachedKey;
};

}  // namespace graphics
