/*
 * Draws shapes, text and images through a GDI device context and blends pixels itself where
 * opacity or image alpha calls for it. A shape or text call stops at zero opacity, then asks
 * canDrawDirect whether GDI may paint; if not, the subclass's blended counterpart takes over. The
 * off-screen surface shares one block of pixels between its device context and its RGBA image, so
 * afterDirectDraw restores alpha once GDI has painted. Translucent ellipses and text go through a
 * second surface, where they gain alpha before being blended back. Callers' coordinates are
 * relative to m_origin, the clip stack is in device coordinates, and attach must run before any
 * drawing.
 */
#include "imaging/Draw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "imaging/FontWin32.h"
#include "imaging/PixelFormat.h"
#include "imaging/RGBAImage.h"
#include "imaging/ScalingImageScan.h"
#include "imaging/ScanRowBlending.h"

namespace peru::gui::win32 {

namespace {

// The placeholder is filled in after the lookup, so a translated message has to keep %TYPE%
// literally or the object type is lost from the error.
[[noreturn]] void throwCreateError(const char16_t* type) {
    throw CError(localize(String("peru.gui.win32.ErrorCreateGDIObject"),
                          String("Error creating a GDI object of type '%TYPE%'."))
                     .replace(u"%TYPE%", type));
}

// GDI rectangles store edges instead of sizes, and the right and bottom edges lie outside the
// area: x 10 with width 5 gives right 15, and the last column covered is 14.
gdi::Rect edges(const CRect& r) { return gdi::Rect{r.x, r.y, r.x + r.width, r.y + r.height}; }

// Adding m_origin this way turns a caller's rectangle into device coordinates; subtracting it
// turns a device rectangle back.
CRect moved(const CRect& r, int32_t dx, int32_t dy) { return CRect(r.x + dx, r.y + dy, r.width, r.height); }

double clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// Snapshot made by saveState. It keeps its own copy of the clip stack and a counted reference to
// the font, so later pushes, pops or font changes on the drawing do not alter it.
class CDCDrawBaseState : public CObject, public virtual CDCDrawBase::IDCDrawBaseState {
public:
    CDCDrawBaseState(uint32_t colour, double factor, double opacity, P<IFont> font, CPoint origin,
                     std::vector<CRect> clips)
        : m_nColour(colour), m_dFactor(factor), m_dOpacity(opacity), m_pFont(std::move(font)), m_origin(origin),
          m_clipStack(std::move(clips)) {}
    const uint32_t& getColour() const override { return m_nColour; }
    double getOpacityFactor() const override { return m_dFactor; }
    double getOpacity() const override { return m_dOpacity; }
    P<IFont> getFont() const override { return m_pFont; }
    const CPoint& getOrigin() const override { return m_origin; }
    const std::vector<CRect>& getClipStack() const override { return m_clipStack; }

private:
    uint32_t m_nColour;
    double m_dFactor;
    double m_dOpacity;
    P<IFont> m_pFont;
    CPoint m_origin;
    std::vector<CRect> m_clipStack;
};

// Deletes a temporary memory context and its bitmap on every way out.
struct STemporarySurface {
    // The handles are filled in one at a time while the surface is being built. Those still null
    // are skipped by the destructor, so throwing halfway releases just what exists.
    gdi::Context* dc = nullptr;
    gdi::Bitmap* bitmap = nullptr;
    gdi::Bitmap* previous = nullptr;
    ~STemporarySurface() {
        // GDI does not delete a bitmap that is still selected into a context, so the previous one
        // goes back in first.
        if (dc && previous) gdi::selectObject(dc, previous);
        if (bitmap) gdi::deleteObject(bitmap);
        if (dc) gdi::deleteContext(dc);
    }
};

}  // namespace

CWin32Bitmap::~CWin32Bitmap() {
    if (m_hBitmap) gdi::deleteObject(m_hBitmap);
}

// ---- CDCDrawBase --------------------------------------------------------------------------

CDCDrawBase::CDCDrawBase() { m_clipStack.reserve(10); }

CDCDrawBase::~CDCDrawBase() {
    // The pen and brush have to be taken out of the context while it still exists, hence before
    // deleteContext.
    releaseDrawingObjects();
    if (m_hDC && m_bOwnsDC) gdi::deleteContext(m_hDC);
    if (m_hBaseClip) gdi::deleteObject(m_hBaseClip);
}

// Drops the cached pen and brush; selectPen and selectBrush make new ones when next needed. Each
// is swapped for the object it displaced before deletion, because GDI objects must not be deleted
// while selected.
void CDCDrawBase::releaseDrawingObjects() {
    if (!m_hDC) return;
    if (m_hBrush) {
        gdi::selectObject(m_hDC, m_hPreviousBrush);
        gdi::deleteObject(m_hBrush);
        m_hBrush = nullptr;
    }
    if (m_hPen) {
        gdi::selectObject(m_hDC, m_hPreviousPen);
        gdi::deleteObject(m_hPen);
        m_hPen = nullptr;
    }
    m_nPenWidth = -1;
}

void CDCDrawBase::attach(gdi::Context* dc, bool owns) {
    gdi::Rect box;
    CRect clipBox;
    if (gdi::getClipBox(dc, &box) != gdi::kNullRegion)
        clipBox = CRect(box.left, box.top, box.right - box.left, box.bottom - box.top);
    m_hBaseClip = gdi::createRectRegion(0, 0, 0, 0);
    gdi::Region* meta = gdi::createRectRegion(0, 0, 0, 0);
    if (gdi::getClipRegion(dc, m_hBaseClip) == 1) {
        // The effective clip of a context is its clip region cut by its meta region, so both go
        // into the base region that applyClip later starts from.
        if (gdi::getMetaRegion(dc, meta) == 1) gdi::combineRegionsAnd(m_hBaseClip, m_hBaseClip, meta);
    } else if (gdi::getMetaRegion(dc, meta) != 1) {
        // With neither region set, the clip box itself serves as the base, so applyClip still has
        // a region to select.
        gdi::deleteObject(m_hBaseClip);
        m_hBaseClip = gdi::createRectRegion(box.left, box.top, box.right, box.bottom);
    }
    gdi::deleteObject(meta);
    // The clip box becomes the bottom entry of the stack. popClip refuses to remove it, which is
    // why getClip and applyClip's callers can use back() without checking for an empty stack.
    m_clipStack.clear();
    m_clipStack.push_back(clipBox);
    m_currentClip = clipBox;
    m_hDC = dc;
    m_bOwnsDC = owns;
    // Text is drawn without filling the cells behind the glyphs. The scratch route for translucent
    // text depends on this, as it tells glyph pixels from untouched background.
    gdi::setBackgroundMode(dc, gdi::kTransparent);
    m_nColour = gdi::getTextColour(dc) & 0xFFFFFF;
    if (gdi::Font* current = gdi::getCurrentFont(dc)) m_pFont = makeObject<CFont>(current, dc, false);
    m_dOpacityFactor = 1.0;
    m_dOpacity = 1.0;
    setEffectiveOpacity(1.0);
    m_nPenWidth = -1;
}

void CDCDrawBase::setColour(const uint32_t& colour) {
    // Setting the same colour again keeps the cached pen and brush instead of rebuilding them.
    if (colour == m_nColour) return;
    m_nColour = colour;
    // Both cached objects were created with the old colour, so they must go before the next
    // primitive selects them.
    releaseDrawingObjects();
    if (m_hDC) gdi::setTextColour(m_hDC, colour);
}

void CDCDrawBase::setOpacity(double opacity) {
    m_dOpacity = clamp01(opacity);
    setEffectiveOpacity(m_dOpacity * m_dOpacityFactor);
}

void CDCDrawBase::multiplyOpacity(double factor) {
    // Factors accumulate: 0.5 applied twice leaves 0.25. Once the factor reaches 0 no further
    // multiplication brings it back; restoreState can, since it assigns the saved factor.
    m_dOpacityFactor = clamp01(m_dOpacityFactor * factor);
    setEffectiveOpacity(m_dOpacity * m_dOpacityFactor);
}

void CDCDrawBase::setEffectiveOpacity(double value) {
    m_dEffective = value;
    m_dEffectiveComplement = 1.0 - value;
    // The conversion truncates: 0.5 becomes 127 with complement 128, and 0.999 becomes 254, which
    // already rules out direct drawing. Values under 1/255 become 0 and make the drawing calls
    // return at once.
    m_nEffective = static_cast<int32_t>(value * 255.0);
    m_nEffectiveComplement = 255 - m_nEffective;
}

void CDCDrawBase::setFont(IFont* font) {
    IWin32Font* win32 = cast<IWin32Font>(font);
    if (!win32) return;
    gdi::selectObject(m_hDC, win32->getFontHandle());
    // Holding the reference keeps the font object alive while its handle is selected in the
    // context. A null font, or one without a GDI handle interface, leaves the current font in
    // place.
    m_pFont = font;
}

void CDCDrawBase::selectPen(int32_t width) {
    // The cache holds one pen. The colour needs no comparison here because setColour has already
    // thrown away a pen of another colour.
    if (m_hPen && m_nPenWidth == width) return;
    if (m_hPen) {
        gdi::selectObject(m_hDC, m_hPreviousPen);
        gdi::deleteObject(m_hPen);
        m_hPen = nullptr;
    }
    m_hPen = gdi::createSolidPen(width, m_nColour);
    m_hPreviousPen = gdi::selectObject(m_hDC, m_hPen);
    m_nPenWidth = width;
}

void CDCDrawBase::selectBrush() {
    // An existing brush is taken to be still selected as well as created, so code that selects
    // another brush for a moment has to put this one back, as drawEllipse does.
    if (m_hBrush) return;
    m_hBrush = gdi::createSolidBrush(m_nColour);
    m_hPreviousBrush = gdi::selectObject(m_hDC, m_hBrush);
}

void CDCDrawBase::translate(const CPoint& offset) {
    m_origin.x += offset.x;
    m_origin.y += offset.y;
    // The window origin moves the opposite way to the drawing: after translate by (10, 5) it
    // stands at (-10, -5), so the caller's (0, 0) lands on device pixel (10, 5).
    gdi::offsetWindowOrigin(m_hDC, -offset.x, -offset.y, nullptr);
}

void CDCDrawBase::pushClip(const CRect& rect) {
    // The entry is stored in device coordinates and already cut by the clip in force, so it stays
    // valid when the origin moves later and can never be larger than its parent.
    const CRect clip = moved(rect, m_origin.x, m_origin.y).intersect(m_currentClip);
    m_currentClip = clip;
    m_clipStack.push_back(clip);
    // The context maps logical coordinates by itself, so it gets the caller's rectangle without
    // m_origin added.
    gdi::intersectClipRect(m_hDC, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
}

void CDCDrawBase::setClip(const CRect& rect) {
    // The bottom entry is the limit of the whole surface and must not be replaced, so at that
    // level setting a clip adds an entry, which popClip can remove again.
    if (m_clipStack.size() <= 1) {
        pushClip(rect);
        return;
    }
    CRect& top = m_clipStack.back();
    // The new rectangle is cut by the entry below the top, not by the top itself, so setClip can
    // widen the current clip up to what its parent allows.
    top = moved(rect, m_origin.x, m_origin.y).intersect(m_clipStack[m_clipStack.size() - 2]);
    applyClip(top);
}

void CDCDrawBase::popClip() {
    if (m_clipStack.size() < 2) return;
    m_clipStack.pop_back();
    applyClip(m_clipStack.back());
}

CRect CDCDrawBase::getClip() const { return moved(m_clipStack.back(), -m_origin.x, -m_origin.y); }

void CDCDrawBase::applyClip(const CRect& rect) {
    // m_currentClip mirrors what the context holds, so an equal rectangle needs no GDI calls.
    if (rect == m_currentClip) return;
    m_currentClip = rect;
    // The rectangle is in device coordinates, so the origin is taken out of the mapping while it
    // is applied and put back afterwards. Intersecting can only shrink a clip, so growing one
    // means starting again from the base region.
    gdi::offsetWindowOrigin(m_hDC, m_origin.x, m_origin.y, nullptr);
    gdi::selectClipRegion(m_hDC, m_hBaseClip);
    gdi::intersectClipRect(m_hDC, rect.x, rect.y, rect.x + rect.width, rect.y + rect.height);
    gdi::offsetWindowOrigin(m_hDC, -m_origin.x, -m_origin.y, nullptr);
}

P<IDrawState> CDCDrawBase::saveState() {
    return makeObject<CDCDrawBaseState>(m_nColour, m_dOpacityFactor, m_dOpacity, m_pFont, m_origin, m_clipStack);
}

void CDCDrawBase::restoreState(IDrawState* state) {
    auto* saved = cast<IDCDrawBaseState>(state);
    if (!saved) return;
    setColour(saved->getColour());
    // Set, not divided back: the current factor may be 0.
    m_dOpacityFactor = saved->getOpacityFactor();
    setOpacity(saved->getOpacity());
    if (P<IFont> font = saved->getFont()) setFont(font.get());
    const CPoint origin = saved->getOrigin();
    // translate takes a relative move, so the difference is passed: saved x 30 against current x
    // 50 moves by -20. This has to come before applyClip, which relies on m_origin matching the
    // context.
    translate(CPoint{origin.x - m_origin.x, origin.y - m_origin.y});
    // The whole stack is replaced, so clips pushed since the save vanish and clips popped since
    // then return, without the caller having to balance them.
    m_clipStack = saved->getClipStack();
    m_clipStack.shrink_to_fit();
    // Force the DC to take the saved top, whatever it held before.
    m_currentClip = CRect(INT32_MIN, INT32_MIN, 0, 0);
    applyClip(m_clipStack.back());
}

CSize CDCDrawBase::getTextExtent(const String& text) {
    const std::u16string units = toU16String(text);
    gdi::Size size;
    gdi::getTextExtent(m_hDC, units.c_str(), int(units.size()), &size);
    return CSize{size.width, size.height};
}

bool CDCDrawBase::canDrawDirect(const CRect&) { return m_nEffective == 255; }

void CDCDrawBase::drawPixel(const CPoint& p) {
    if (m_nEffective == 0) return;
    const CRect r(p.x, p.y, 1, 1);
    if (!canDrawDirect(r)) return drawPixelBlended(p);
    gdi::setPixel(m_hDC, p.x, p.y, m_nColour);
    afterDirectDraw(r);
}

void CDCDrawBase::drawLine(const CPoint& a, const CPoint& b) {
    if (m_nEffective == 0) return;
    // The rectangle includes both end pixels, hence the +1: a line from x 3 to x 7 is 5 wide.
    // afterDirectDraw uses it to find the pixels touched.
    const CRect r(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x) + 1, std::abs(b.y - a.y) + 1);
    if (!canDrawDirect(r)) return drawLineBlended(a, b);
    selectPen(1);
    gdi::moveTo(m_hDC, a.x, a.y, nullptr);
    gdi::lineTo(m_hDC, b.x, b.y);
    // GDI's LineTo stops just short of its end point, so the last pixel is set separately.
    gdi::setPixel(m_hDC, b.x, b.y, m_nColour);
    afterDirectDraw(r);
}

void CDCDrawBase::frameRect(const CRect& r) {
    if (m_nEffective == 0) return;
    if (!canDrawDirect(r)) return frameRectBlended(r);
    selectBrush();
    gdi::frameRect(m_hDC, edges(r), m_hBrush);
    afterDirectDraw(r);
}

void CDCDrawBase::fillRect(const CRect& r) {
    if (m_nEffective == 0) return;
    if (!canDrawDirect(r)) return fillRectBlended(r);
    selectBrush();
    gdi::fillRect(m_hDC, edges(r), m_hBrush);
    afterDirectDraw(r);
}

void CDCDrawBase::drawEllipse(const CRect& r, int32_t penWidth) {
    if (m_nEffective == 0) return;
    if (!canDrawDirect(r)) return drawEllipseBlended(r, penWidth);
    selectPen(penWidth);
    // An ellipse call also fills the inside with the selected brush. The null brush leaves the
    // inside untouched, and the earlier brush returns afterwards so that the one cached by
    // selectBrush stays selected.
    gdi::Brush* previous = gdi::selectObject(m_hDC, gdi::getStockBrush(gdi::StockBrush::Null));
    gdi::ellipse(m_hDC, r.x, r.y, r.x + r.width, r.y + r.height);
    if (previous) gdi::selectObject(m_hDC, previous);
    afterDirectDraw(r);
}

void CDCDrawBase::fillEllipse(const CRect& r) {
    if (m_nEffective == 0) return;
    if (!canDrawDirect(r)) return fillEllipseBlended(r);
    // GDI outlines the ellipse with the current pen, so a pen of the fill colour is selected as
    // well; otherwise the edge would show whichever pen was left in the context.
    selectPen(1);
    selectBrush();
    gdi::ellipse(m_hDC, r.x, r.y, r.x + r.width, r.y + r.height);
    afterDirectDraw(r);
}

void CDCDrawBase::drawText(const CPoint& p, const String& text) {
    if (m_nEffective == 0) return;
    const CSize extent = getTextExtent(text);
    const CRect r(p.x, p.y, extent.width, extent.height);
    if (!canDrawDirect(r)) return drawTextBlended(p, text);
    const std::u16string units = toU16String(text);
    gdi::textOut(m_hDC, p.x, p.y, units.c_str(), int(units.size()));
    afterDirectDraw(r);
}

void CDCDrawBase::drawTextInRect(const CRect& r, const String& text, double h, double v, bool clip) {
    const CSize e = getTextExtent(text);
    // The spare space is shared out by the factor: a width of 100, text of 40 and h of 0.5 give an
    // offset of 30. Text wider than the rectangle gives a negative offset, so when centred it
    // sticks out on both sides.
    const int32_t x = r.x + static_cast<int32_t>((r.width - e.width) * h);
    const int32_t y = r.y + static_cast<int32_t>((r.height - e.height) * v);
    if (!clip) return drawText(CPoint{x, y}, text);
    pushClip(r);
    // The pushed clip has to come off on the error path too, or later drawing would stay confined
    // to this rectangle.
    try {
        drawText(CPoint{x, y}, text);
    } catch (...) {
        popClip();
        throw;
    }
    popClip();
}

void CDCDrawBase::drawIcon(const CPoint& p, IImage* icon) {
    cast<IWin32Icon>(icon);
    // The drawing layer has no icons to draw; the icon is checked and left out.
    (void)p;
}

void CDCDrawBase::drawImage(const CPoint& p, IImage* image, const CRect* source, bool) {
    if (m_nEffective == 0 || !image) return;
    const CSize size = image->getSize();
    CRect s = source ? *source : CRect(0, 0, size.width, size.height);
    const CRect wanted(p.x, p.y, s.width, s.height);
    const CRect d = wanted.intersect(moved(m_currentClip, -m_origin.x, -m_origin.y));
    if (d.isEmpty()) return;
    // Whatever the clip cut from the left and top is skipped in the source too: if the image was
    // wanted at x 10 but is visible from x 15, reading starts 5 columns further in.
    s = CRect(s.x + d.x - wanted.x, s.y + d.y - wanted.y, d.width, d.height);
    if (image->isOpaque() && m_nEffective == 255) {
        P<IImageScan> scan = image->createScan(CRGBAPixelFormat::createBGRXOrder().get(), &s, false, nullptr);
        for (int32_t row = 0; row < d.height; ++row) {
            scan->nextRow();
            gdi::uploadRows(m_hDC, d.x, d.y + row, d.width, 1, scan->getRowData(0));
        }
        return;
    }
    P<IImageScan> scan = image->createScan(CRGBAPixelFormat::createBGRAOrder().get(), &s, false, nullptr);
    STemporarySurface surface;
    surface.dc = gdi::createMemoryContext(m_hDC);
    if (!surface.dc) throwCreateError(u"Memory Device Context");
    void* bits = nullptr;
    surface.bitmap = gdi::createBitmap(d.width, d.height, &bits);
    if (!surface.bitmap) throwCreateError(u"DIBSection");
    surface.previous = gdi::selectObject(surface.dc, surface.bitmap);
    // Blending needs the pixels already on the target, so they are copied into the temporary
    // bitmap, mixed with the image there and copied back in one piece.
    gdi::copyBlit(surface.dc, 0, 0, d.width, d.height, m_hDC, d.x, d.y);
    blendScanRowsOntoOpaque(static_cast<uint8_t*>(bits), d.width * 4, scan.get(), 0, d.width, d.height, m_dEffective);
    gdi::copyBlit(m_hDC, d.x, d.y, d.width, d.height, surface.dc, 0, 0);
}

void CDCDrawBase::drawImageScaled(const CRect& d, IImage* image, const CRect* source, bool flag) {
    if (m_nEffective == 0 || !image) return;
    const CSize size = image->getSize();
    const CSize sourceSize = source ? CSize{source->width, source->height} : size;
    if (sourceSize.width == d.width && sourceSize.height == d.height)
        return drawImage(CPoint{d.x, d.y}, image, source, flag);
    // The clip serves only to leave early here; a partly visible image is still scaled and
    // processed at its full destination size.
    if (d.intersect(moved(m_currentClip, -m_origin.x, -m_origin.y)).isEmpty()) return;
    const bool direct = image->isOpaque() && m_nEffective == 255;
    P<IImageScan> scan = image->createScan(
        (direct ? CRGBAPixelFormat::createBGRXOrder() : CRGBAPixelFormat::createBGRAOrder()).get(), source, false,
        nullptr);
    P<IImageScan> scaled = makeObject<CScalingImageScan>(scan.get(), CSize{d.width, d.height});
    if (direct) {
        for (int32_t row = 0; row < d.height; ++row) {
            scaled->nextRow();
            gdi::uploadRows(m_hDC, d.x, d.y + row, d.width, 1, scaled->getRowData(0));
        }
        return;
    }
    STemporarySurface surface;
    surface.dc = gdi::createMemoryContext(m_hDC);
    if (!surface.dc) throwCreateError(u"Memory Device Context");
    void* bits = nullptr;
    surface.bitmap = gdi::createBitmap(d.width, d.height, &bits);
    if (!surface.bitmap) throwCreateError(u"DIBSection");
    surface.previous = gdi::selectObject(surface.dc, surface.bitmap);
    gdi::copyBlit(surface.dc, 0, 0, d.width, d.height, m_hDC, d.x, d.y);
    blendScanRowsOntoOpaque(static_cast<uint8_t*>(bits), d.width * 4, scaled.get(), 0, d.width, d.height,
                            m_dEffective);
    gdi::copyBlit(m_hDC, d.x, d.y, d.width, d.height, surface.dc, 0, 0);
}

// ---- CDIBDraw ------------------------------------------------------------------------------

CDIBDraw::CDIBDraw(const CSize& size) {
    gdi::Context* dc = gdi::createMemoryContext(nullptr);
    if (!dc) throwCreateError(u"Memory Device Context");
    void* bits = nullptr;
    gdi::Bitmap* dib = gdi::createBitmap(size.width, size.height, &bits);
    if (!dib) {
        gdi::deleteContext(dc);
        throwCreateError(u"DIBSection");
    }
    m_hPreviousBitmap = gdi::selectObject(dc, dib);
    try {
        m_pBitmap = makeObject<CWin32Bitmap>(dib);
    } catch (...) {
        // No object owns the bitmap yet, so it is deleted by hand, after being deselected.
        gdi::selectObject(dc, m_hPreviousBitmap);
        gdi::deleteObject(dib);
        gdi::deleteContext(dc);
        throw;
    }
    try {
        m_pImage = makeObject<CRGBAImage>(static_cast<uint8_t*>(bits), size, *CRGBAPixelFormat::createBGRAOrder(), 0,
                                          false);
    } catch (...) {
        // m_pBitmap owns the bitmap by now and frees it as the constructor unwinds, so deleting it
        // here would do so twice. The context still needs deleting, as attach has not yet handed
        // it to the base class.
        gdi::selectObject(dc, m_hPreviousBitmap);
        gdi::deleteContext(dc);
        throw;
    }
    m_pImage->fill(0u, 1.0);
    m_pImage->setAttachment(m_pBitmap.get());
    m_nWidth = size.width;
    m_nHeight = size.height;
    // Comes last because it passes the context to the base class, whose destructor deletes it from
    // then on.
    attach(dc, true);
}

CDIBDraw::~CDIBDraw() {
    // The bitmap must leave the context before its owner deletes it. The context itself is deleted
    // later, in the base destructor.
    if (m_hDC && m_hPreviousBitmap) gdi::selectObject(m_hDC, m_hPreviousBitmap);
    m_pScratch = nullptr;
    m_pImage = nullptr;
    m_pBitmap = nullptr;
}

P<IImage> CDIBDraw::getImage() { return m_pImage; }

bool CDIBDraw::canDrawDirect(const CRect&) { return m_pImage->isOpaque() && m_nEffective == 255; }

void CDIBDraw::afterDirectDraw(const CRect& rect) {
    const CRect r = moved(rect, m_origin.x, m_origin.y).intersect(CRect(0, 0, m_nWidth, m_nHeight));
    if (r.isEmpty()) return;
    uint8_t* first = m_pImage->getFirstRow();
    const int32_t stride = m_pImage->getStride();
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        uint8_t* pixel = first + ptrdiff_t(stride) * y + 4 * r.x;
        // GDI knows nothing of alpha and can leave the fourth byte at 0, which would make freshly
        // drawn pixels transparent when the surface is read as an image.
        for (int32_t x = 0; x < r.width; ++x, pixel += 4) pixel[3] = 0xFF;
    }
}

// Mixes the current colour into one pixel. The colour value holds red in its low byte while the
// pixel starts with blue, so the order is reversed here. Colour 255 over 100 at opacity 0.5 gives
// 177.5, stored as 177; the alpha byte is left alone.
void CDIBDraw::blendPixel(uint8_t* pixel) const {
    const double blue = double((m_nColour >> 16) & 0xFF);
    const double green = double((m_nColour >> 8) & 0xFF);
    const double red = double(m_nColour & 0xFF);
    pixel[0] = uint8_t(int(blue * m_dEffective + pixel[0] * m_dEffectiveComplement));
    pixel[1] = uint8_t(int(green * m_dEffective + pixel[1] * m_dEffectiveComplement));
    pixel[2] = uint8_t(int(red * m_dEffective + pixel[2] * m_dEffectiveComplement));
}

void CDIBDraw::drawPixelBlended(const CPoint& p) {
    // The sum is taken in 64 bits so that a coordinate near the int32 limit cannot wrap round into
    // the surface.
    const int64_t x = int64_t(p.x) + m_origin.x;
    const int64_t y = int64_t(p.y) + m_origin.y;
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
    blendPixel(m_pImage->getFirstRow() + ptrdiff_t(m_pImage->getStride()) * y + 4 * x);
}

void CDIBDraw::fillRectBlended(const CRect& rect) {
    const CRect r = moved(rect, m_origin.x, m_origin.y).intersect(CRect(0, 0, m_nWidth, m_nHeight));
    if (r.isEmpty()) return;
    uint8_t* first = m_pImage->getFirstRow();
    const int32_t stride = m_pImage->getStride();
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        uint8_t* pixel = first + ptrdiff_t(stride) * y + 4 * r.x;
        for (int32_t x = 0; x < r.width; ++x, pixel += 4) blendPixel(pixel);
    }
}

void CDIBDraw::drawLineBlended(const CPoint& a, const CPoint& b) {
    // The longer axis sets the number of steps, so the line has no gaps. From (0, 0) to (4, 2) n
    // is 4 and y advances by 0.5, giving rows 0, 1, 1, 2, 2. When both ends coincide n is 0 and
    // one pixel is drawn.
    const int64_t n = std::max(std::llabs(int64_t(b.x) - a.x), std::llabs(int64_t(b.y) - a.y));
    const double dx = n ? double(int64_t(b.x) - a.x) / double(n) : 0.0;
    const double dy = n ? double(int64_t(b.y) - a.y) / double(n) : 0.0;
    double x = a.x;
    double y = a.y;
    for (int64_t i = 0; i <= n; ++i, x += dx, y += dy)
        drawPixel(CPoint{static_cast<int32_t>(x + 0.5), static_cast<int32_t>(y + 0.5)});
}

void CDIBDraw::frameRectBlended(const CRect& r) {
    const int32_t right = r.x + r.width - 1;
    const int32_t bottom = r.y + r.height - 1;
    drawLine(CPoint{r.x, r.y}, CPoint{right, r.y});
    drawLine(CPoint{r.x, bottom}, CPoint{right, bottom});
    // The corners belong to the horizontal lines, so the sides run between them and do not blend a
    // corner twice: a height of 5 leaves rows 1 to 3. At a height of 2 nothing lies between, and
    // the side lines would run backwards over the corners.
    if (r.height >= 3) {
        drawLine(CPoint{r.x, r.y + 1}, CPoint{r.x, bottom - 1});
        drawLine(CPoint{right, r.y + 1}, CPoint{right, bottom - 1});
    }
}

void CDIBDraw::drawEllipseBlended(const CRect& r, int32_t penWidth) {
    drawThroughScratch(EScratchShape::kOutline, r, penWidth, CPoint{}, String(""));
}

void CDIBDraw::fillEllipseBlended(const CRect& r) {
    drawThroughScratch(EScratchShape::kFilled, r, 1, CPoint{}, String(""));
}

void CDIBDraw::drawTextBlended(const CPoint& p, const String& text) {
    const CSize e = getTextExtent(text);
    drawThroughScratch(EScratchShape::kText, CRect(p.x, p.y, e.width, e.height), 0, p, text);
}

// Paints the shape opaquely on a scratch surface over a contrasting background, derives alpha from
// what changed, and blends the result back with drawImage, which applies this surface's opacity
// and clip.
void CDIBDraw::drawThroughScratch(EScratchShape shape, const CRect& r, int32_t penWidth, const CPoint& point,
                                  const String& text) {
    if (!m_pScratch) m_pScratch = makeObject<CDIBDraw>(CSize{m_nWidth, m_nHeight});
    CDIBDraw& scratch = *m_pScratch;
    // Opaque again, so the scratch surface always draws directly and never needs a
    // scratch surface of its own.
    scratch.m_pImage->setOpaque(true);
    const CRect visible = r.intersect(CRect(-m_origin.x, -m_origin.y, m_nWidth, m_nHeight));
    if (visible.isEmpty()) return;
    const uint32_t red = m_nColour & 0xFF, green = (m_nColour >> 8) & 0xFF, blue = (m_nColour >> 16) & 0xFF;
    // Each channel takes the extreme furthest from the colour: 200 gets 0 and 100 gets 255. They
    // differ by at least 128, so a fully painted pixel cannot pass for background and the division
    // for ramp is never by zero.
    const uint32_t background =
        (red < 128 ? 0xFFu : 0u) | ((green < 128 ? 0xFFu : 0u) << 8) | ((blue < 128 ? 0xFFu : 0u) << 16);
    scratch.setOpacity(1.0);
    scratch.setColour(background);
    scratch.translate(m_origin);
    // The fill comes before the clip is pushed, so all of the visible area is reset. Pixels
    // outside the clip then remain background and turn transparent, instead of showing remains of
    // an earlier shape.
    scratch.fillRect(visible);
    scratch.pushClip(moved(m_currentClip, -m_origin.x, -m_origin.y));
    struct SUndo {
        CDIBDraw& scratch;
        CPoint origin;
        // The scratch surface is kept for later calls, so its origin and clip stack have to return
        // to their starting state even when drawing throws.
        ~SUndo() {
            scratch.translate(CPoint{-origin.x, -origin.y});
            scratch.popClip();
        }
    } undo{scratch, m_origin};

    scratch.setColour(m_nColour);
    switch (shape) {
        case EScratchShape::kOutline: scratch.drawEllipse(r, penWidth); break;
        case EScratchShape::kFilled: scratch.fillEllipse(r); break;
        case EScratchShape::kText:
            if (m_pFont) scratch.setFont(m_pFont.get());
            scratch.drawText(point, text);
            break;
    }

    const CRect d = moved(visible, m_origin.x, m_origin.y);
    const int32_t backgroundBlue = blue >= 128 ? 0 : 255;
    // Turns a blue value into coverage. For blue 0 the background is 255 and ramp is -1, so a
    // pixel of 155 gets alpha 100; for blue 200 ramp is 1.275, so a pixel of 100 gets 127.
    const double ramp = 255.0 / (double(blue) - backgroundBlue);
    uint8_t* first = scratch.m_pImage->getFirstRow();
    const int32_t stride = scratch.m_pImage->getStride();
    for (int32_t y = d.y; y < d.y + d.height; ++y) {
        uint8_t* pixel = first + ptrdiff_t(stride) * y + 4 * d.x;
        for (int32_t x = 0; x < d.width; ++x, pixel += 4) {
            const int32_t v = pixel[0];
            if (v == backgroundBlue) {
                pixel[3] = 0;
            } else if (shape == EScratchShape::kText) {
                // Smoothed glyph edges are a mix of text colour and background. Writing back the
                // pure colour and leaving the mix to alpha keeps the contrasting background from
                // showing as a fringe.
                pixel[0] = uint8_t(blue);
                pixel[1] = uint8_t(green);
                pixel[2] = uint8_t(red);
                pixel[3] = uint8_t(std::clamp(static_cast<int32_t>(ramp * (v - backgroundBlue)), 0, 255));
            } else {
                // GDI paints ellipses without smoothing, so a pixel either belongs to the shape
                // entirely or not at all.
                pixel[3] = 255;
            }
        }
    }
    // Must precede drawImage, which passes this flag on to the blending; marked opaque, the
    // background would be copied along with the shape.
    scratch.m_pImage->setOpaque(false);
    drawImage(CPoint{d.x - m_origin.x, d.y - m_origin.y}, scratch.m_pImage.get(), &d, false);
}

void CDIBDraw::drawImage(const CPoint& p, IImage* image, const CRect* source, bool) {
    if (m_nEffective == 0 || !image) return;
    const CSize size = image->getSize();
    CRect s = source ? *source : CRect(0, 0, size.width, size.height);
    // Pixels are written straight to memory without the context's mapping, so the origin is added
    // by hand and the result is cut by the device clip.
    const CRect wanted(p.x + m_origin.x, p.y + m_origin.y, s.width, s.height);
    const CRect d = wanted.intersect(m_currentClip);
    if (d.isEmpty()) return;
    s = CRect(s.x + d.x - wanted.x, s.y + d.y - wanted.y, d.width, d.height);
    P<IImageScan> scan = image->createScan(CRGBAPixelFormat::createBGRAOrder().get(), &s, false, nullptr);
    blendScanRows(m_pImage->getFirstRow() + ptrdiff_t(m_pImage->getStride()) * d.y + 4 * d.x, m_pImage->getStride(),
                  scan.get(), 0, d.width, d.height, m_dEffective, m_pImage->isOpaque(), image->isOpaque());
}

void CDIBDraw::drawImageScaled(const CRect& dest, IImage* image, const CRect* source, bool flag) {
    if (m_nEffective == 0 || !image) return;
    const CSize size = image->getSize();
    const CSize sourceSize = source ? CSize{source->width, source->height} : size;
    if (sourceSize.width == dest.width && sourceSize.height == dest.height)
        return drawImage(CPoint{dest.x, dest.y}, image, source, flag);
    const CRect placed = moved(dest, m_origin.x, m_origin.y);
    const CRect d = placed.intersect(m_currentClip);
    if (d.isEmpty()) return;
    P<IImageScan> scan = image->createScan(CRGBAPixelFormat::createBGRAOrder().get(), source, false, nullptr);
    P<IImageScan> scaled = makeObject<CScalingImageScan>(scan.get(), CSize{dest.width, dest.height});
    // Scaling is set up for the whole destination so that the proportions hold, and the clipped
    // part is then skipped: placed at y -3 with a clip from 0, the first 3 scaled rows are passed
    // over.
    scaled->skipRows(d.y - placed.y);
    blendScanRows(m_pImage->getFirstRow() + ptrdiff_t(m_pImage->getStride()) * d.y + 4 * d.x, m_pImage->getStride(),
                  scaled.get(), d.x - placed.x, d.width, d.height, m_dEffective, m_pImage->isOpaque(),
                  image->isOpaque());
}

}  // namespace peru::gui::win32
