/*
 * Keeps one picture for a document element and draws it stretched into the element's box, with
 * turning and mirroring done by the graphics context and not in the pixels. Painting chooses
 * between the full bitmap and a scaled copy; copyFor makes the copies on demand, also for the
 * transparency test, which is why const methods fill them. Turning, setting an option, recolouring
 * and setting a new bitmap drop the copies, so that the next request builds them again from the
 * original. Without a bitmap, painting falls back to a frame and a placeholder.
 */
#include "graphics/GraphicImage.h"

#include <cmath>

#include <wx/image.h>
#include <wx/log.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "graphics/EffectDC.h"
#include "graphics/Helpers.h"
#include "graphics/Painting.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"
#include "graphics/XmlValues.h"

namespace graphics {

namespace {

const char* const kAttachment = "attachment-bitmap";

CRect2D pixelRect(const CRect2D& rect) {
    const wxRect pixels = rect.toPixelBounds();
    return CRect2D::fromInts(pixels.x, pixels.y, pixels.width, pixels.height);
}

wxImage greyImage(const wxImage& image) { return image.ConvertToGreyscale(0.299, 0.587, 0.114); }

// Joins the four corners in order; the modulo closes the figure, since the last side runs from
// point 3 back to point 0.
void drawPolygonLines(wxDC& dc, const CPolygon& polygon) {
    for (int i = 0; i < 4; ++i) {
        const CVector2D a = polygon.getPoint(i).floor();
        const CVector2D b = polygon.getPoint((i + 1) % 4).floor();
        dc.DrawLine(int(a.x), int(a.y), int(b.x), int(b.y));
    }
}

}  // namespace

CGraphicImage::CGraphicImage() { m_nFlags |= kGraphicFlagSelectable | kGraphicFlagEditable; }

// An invalid bitmap is not stored, so the element starts empty but still takes the rectangle's
// size and centre.
CGraphicImage::CGraphicImage(const CRect2D& rect, const wxBitmap& bitmap) : CGraphicImage() {
    if (bitmap.IsOk()) m_pBitmap = std::make_unique<wxBitmap>(bitmap);
    setSize(rect.getSize());
    setCenter(rect.getCenter());
}

CGraphicImage::~CGraphicImage() = default;

void CGraphicImage::setRotation(double degrees) {
    CGraphicElement::setRotation(degrees);
    m_copies.clear();
}

void CGraphicImage::setOption(int index, bool value) {
    CGraphicElement::setOption(index, value);
    m_copies.clear();
}

// The grey conversion is baked into the cached copies, so a copy made before the switch would go
// on showing the old colouring.
void CGraphicImage::setColoured(bool coloured) {
    CGraphicElement::setColoured(coloured);
    m_copies.clear();
}

void CGraphicImage::clearContent() {
    m_pBitmap.reset();
    m_fileName.Clear();
}

void CGraphicImage::setBitmap(const wxBitmap& bitmap) {
    m_pBitmap = bitmap.IsOk() ? std::make_unique<wxBitmap>(bitmap) : nullptr;
    m_fileName.Clear();
    m_copies.clear();
}

wxString CGraphicImage::getHintText() const {
    // A text set by hand wins. Without the editable flag no hint is generated, so the result may
    // be empty.
    if (!m_sHintText.empty() || !hasFlag32()) return m_sHintText;
    if (isEmpty())
        return peru::localizeToWx("graphics.CGraphicImage.DoubleClickToLoadImage", "Double click to load an image");
    wxString text = peru::localizeToWx("graphics.CGraphicImage.ImageFormat",
                                       "%IMAGENAME% bounds: %CENTERX%,%CENTERY% (%WIDTH% x %HEIGHT%)");
    replacePlaceholder(text, "IMAGENAME", getDisplayName());
    replacePlaceholder(text, "CENTERX", formatMeasurement(m_center.x, 0, 2, true));
    replacePlaceholder(text, "CENTERY", formatMeasurement(m_center.y, 0, 2, true));
    replacePlaceholder(text, "WIDTH", formatMeasurement(m_size.x, 0, 2, true));
    replacePlaceholder(text, "HEIGHT", formatMeasurement(m_size.y, 0, 2, true));
    return text;
}

void CGraphicImage::fitSizeToBitmap() {
    if (!m_pBitmap) return;
    const CVector2D fitted = scaleToFit(m_size, CVector2D(m_pBitmap->GetWidth(), m_pBitmap->GetHeight()));
    // The centre is saved before the resize and put back afterwards, so the box changes size
    // around its middle.
    const CVector2D centre = m_center;
    setSize(fitted);
    setCenter(centre);
}

void CGraphicImage::assign(const peru::IBase* other) {
    CGraphicElement::assign(other);
    const CGraphicImage* source = peru::tryCast<const CGraphicImage>(other);
    if (!source || source == this) return;
    // setBitmap forgets the file name, so the source's name has to be copied after it.
    if (source->m_pBitmap) setBitmap(*source->m_pBitmap);
    m_fileName = source->m_fileName;
}

void CGraphicImage::writeXml(wxXmlNode* node, IResourceOutputStore* store) const {
    CGraphicElement::writeXml(node, store);
    if (m_fileName.IsOk()) setAttributeString(node, "filename", m_fileName.GetFullPath());
    if (m_pBitmap && store) store->writeBitmap(node, kAttachment, *m_pBitmap, m_fileName);
}

void CGraphicImage::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    CGraphicElement::readXml(node, store);
    wxString name;
    getAttributeString(node, "filename", name);
    // The name is read before the picture because the store gets it as an argument below.
    if (!name.empty()) m_fileName = wxFileName(name);
    wxBitmap* bitmap = nullptr;
    if (store) {
        // An unreadable picture leaves the element empty, without a message box.
        wxLogNull quiet;
        bitmap = store->readBitmap(node, kAttachment, m_fileName);
    }
    // The bitmap returned by the store is owned here: a valid one moves into the member, an
    // invalid one is deleted on the next line. Either way the former picture is released.
    m_pBitmap.reset(bitmap && bitmap->IsOk() ? bitmap : nullptr);
    if (bitmap && !m_pBitmap) delete bitmap;
}

// Callers must have checked that a bitmap is loaded. A key holds one copy, so asking for another
// size replaces it and ends the life of a reference handed out earlier for that key. The scaling
// starts from the original each time, so repeated zooming does not add up losses.
const wxBitmap& CGraphicImage::copyFor(const void* owner, bool flag, int width, int height) const {
    std::unique_ptr<wxBitmap>& entry = m_copies.at(owner, flag);
    // A box thinner than a pixel arrives as 0, which is no usable image size; 0 x 40 becomes 1 x
    // 40.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (entry && entry->GetWidth() == width && entry->GetHeight() == height) return *entry;
    wxImage image = m_pBitmap->ConvertToImage();
    image.Rescale(width, height, wxIMAGE_QUALITY_NORMAL);
    if (!isColoured()) image = greyImage(image);
    entry = std::make_unique<wxBitmap>(image);
    return *entry;
}

void CGraphicImage::paint(const CPaintInfo& info) {
    const CPolygon outline = transformPolygon(info.m_matrix, getRotatedOutline());
    const CRect2D deviceBox = outline.getBoundingRect();

    if (m_pBitmap) {
        // The copy is made for twice the box, so it keeps more detail than the box has pixels and
        // the context does the last reduction.
        CRect2D twice;
        twice.setCenterAndSize(m_center.x, m_center.y, 2 * m_size.x, 2 * m_size.y);
        const CRect2D target = transformRect(info.m_matrix, twice);
        const double width = std::fabs(target.width), height = std::fabs(target.height);
        // Copies are only worth keeping for pictures that reach the doubled size in at least one
        // direction. With a 100 x 50 box at scale 1 the limit is 200 x 100: a 150 x 80 picture is
        // drawn directly, a 4000 x 3000 one through a 200 x 100 copy.
        if (m_pBitmap->GetWidth() < width && m_pBitmap->GetHeight() < height) {
            if (isColoured())
                paintBitmap(*m_pBitmap, info);
            else
                paintBitmap(wxBitmap(greyImage(m_pBitmap->ConvertToImage())), info);
        } else {
            paintBitmap(copyFor(info.m_pOwner, info.m_bQuality, int(width), int(height)), info);
        }
    }
    wxDC& dc = *info.m_pDC;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // Other painting modes get the picture but neither the frame nor the placeholder.
    if (info.m_nPaintingMode != 1 && info.m_nPaintingMode != 2) return;

    const bool highlighted = isHighlighted();
    // Only an empty element is framed, and a highlighted one only if it is editable as well; the
    // placeholder below does not depend on that flag.
    if (highlighted ? (hasFlag32() && isEmpty()) : isEmpty()) {
        dc.SetPen(wxPen(CSkinManager::getFrameColour(highlighted ? 1 : 0), 1, wxPENSTYLE_SOLID));
        drawPolygonLines(dc, outline);
    }
    if (isEmpty()) {
        drawPlaceholder(dc, peru::localizeToWx("graphics.Image.ClickMe", "Click me!"), deviceBox, highlighted,
                        CSkinManager::getInstance()->getBitmap("22x22_ClickImage.png", true));
    }
}

void CGraphicImage::paintBitmap(const wxBitmap& bitmap, const CPaintInfo& info) const {
    CRect2D box;
    box.setCenterAndSize(m_center.x, m_center.y, m_size.x, m_size.y);
    const CRect2D destination = pixelRect(transformRect(info.m_matrix, box));
    std::unique_ptr<CEffectGCDC> dc = newEffectGCDC(*info.m_pDC);
    if (!dc) return;
    dc->setFontFaceLock(true);
    const peru::P<TEffectGraphicsContext> gc = createEffectGraphicsContext(*dc);
    const CVector2D centre = destination.getCenter();
    // The steps act on a point in reverse order: the centre moves to the origin, then come
    // mirroring and turning, then the way back. Without the two translations the picture would
    // swing around the context's origin.
    wxGraphicsMatrix matrix = gc->getTransform();
    matrix.Translate(centre.x, centre.y);
    if (std::fabs(m_dRotation) > 0.001) matrix.Rotate(degreesToRadians(m_dRotation));
    // Mirror Y flips across the vertical axis and so negates x; mirror X negates y.
    matrix.Scale(m_bMirrorY ? -1 : 1, m_bMirrorX ? -1 : 1);
    matrix.Translate(-centre.x, -centre.y);
    gc->setTransform(matrix);
    // Mode 0 stretches the whole bitmap, mode 1 passes the border insets to the painter as well,
    // and any other value draws nothing.
    if (info.m_nResolutionMode == 0) {
        gc->drawBitmap(bitmap, destination.left, destination.top, destination.width, destination.height);
    } else if (info.m_nResolutionMode == 1) {
        CImagePainter painter;
        painter.drawImage(*gc, destination, bitmap, m_insets);
    }
    gc->getContext()->Flush();
}

bool CGraphicImage::hitTestPixel(int x, int y, const CPaintInfo& info) const {
    // False means "not transparent", so an empty element and a picture without an alpha channel
    // both answer false.
    if (!m_pBitmap) return false;
    CRect2D box;
    const CVector2D extent = getRotatedSize();
    box.setCenterAndSize(m_center.x, m_center.y, extent.x, extent.y);
    const CRect2D pixels = pixelRect(transformRect(info.m_matrix, box));
    const wxBitmap& copy = copyFor(info.m_pOwner, false, int(pixels.width), int(pixels.height));
    const wxImage image = copy.ConvertToImage();
    if (!image.HasAlpha()) return false;
    const CVector2D point = transformPoint(info.m_matrix, CVector2D(x, y)).subtract({pixels.left, pixels.top});
    const int px = int(std::floor(point.x)), py = int(std::floor(point.y));
    // A point outside the copy counts as transparent; the check also keeps GetAlpha within the
    // image.
    if (px < 0 || py < 0 || px >= image.GetWidth() || py >= image.GetHeight()) return true;
    // Alpha runs from 0 to 255: a pixel of 99 still counts as transparent, one of 100 does not.
    return image.GetAlpha(px, py) < 100;
}

peru::P<CGraphicElement> newGraphicImage() { return peru::makeObject<CGraphicImage>(); }

}  // namespace graphics
