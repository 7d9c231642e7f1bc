/*
 * Draws a document and the layers around it into a window and finds what lies under the mouse. All
 * of it rests on one transform from document units to pixels, which updateTransform builds from
 * the view area and the fit rectangle; painting, hit testing, rulers and scroll bars read it.
 * After a change of zoom or view rectangle the transform must therefore be rebuilt before the bars
 * are updated. A paint goes into a bitmap, from the background up to the frame, and is copied to
 * the window at the end. Mouse events run through the hit test into hooks that do nothing here.
 */
#include "graphics/view/View.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/toolbar.h>

#include "appbase/wxutil/CommandEdge.h"
#include "base/object/Cast.h"
#include "appbase/wxutil/LocaleManager.h"
#include "graphics/CrispPixels.h"
#include "graphics/DocumentMask.h"
#include "graphics/EffectDC.h"
#include "graphics/Helpers.h"
#include "graphics/SimpleElements.h"
#include "graphics/SkinManager.h"
#include "graphics/XmlValues.h"

namespace graphics::components {

using graphics::CGraphicBase;
using graphics::CGraphicContainer;
using graphics::CGraphicElement;
using graphics::CMatrix;
using graphics::CPaintInfo;
using graphics::CRect2D;
using graphics::CVector2D;

namespace {

// The default background: a gradient from top to bottom in mode 0, while mode 1 takes the same
// pair for the squares of a checkerboard.
const wxColour kStartColour(218, 235, 253);
const wxColour kEndColour(173, 206, 237);
// The ruler bands, and what they take from the content area with their line.
constexpr int kRulerBand = 20;
constexpr int kRulerSpace = 21;
// Also the room updateTransform leaves below the document when the caption is not laid over it.
constexpr int kCaptionHeight = 22;
// Out of 255, so the caption strip covers what is below it to about 59 percent.
constexpr unsigned char kCaptionAlpha = 150;
constexpr int kCheckerSquare = 8;

struct SZoomCommand {
    int id;
    const char* key;
    const char* text;
    const char* accelerator;
    const char* image;
};

const SZoomCommand kZoomCommands[] = {
    {kViewZoomIn, "graphics.CView.ZoomPlus", "Zoom In", "Ctrl+U", "16x16_Zoom_Plus.png"},
    {kViewZoomOut, "graphics.CView.ZoomMinus", "Zoom Out", "Ctrl+J", "16x16_Zoom_Minus.png"},
    {kViewZoomAll, "graphics.CView.ZoomSelection", "Zoom all Objects", "F8", "16x16_Zoom_All.png"},
};

// Null for an id that is not in the table.
const SZoomCommand* findZoomCommand(int id) {
    for (const SZoomCommand& command : kZoomCommands) {
        if (command.id == id) return &command;
    }
    return nullptr;
}

// A tool or menu picture; a missing skin file gives an empty picture of the usual size, as a
// tool bar wants one.
wxBitmap zoomImage(int id) {
    const SZoomCommand* command = findZoomCommand(id);
    if (command) {
        if (const wxBitmap* bitmap = graphics::CSkinManager::getInstance()->getBitmap(command->image, true)) {
            if (bitmap->IsOk()) return *bitmap;
        }
    }
    return wxBitmap(16, 16, 32);
}

// False for a null bitmap too, so resetting a cache is enough to have it rebuilt at the next
// paint.
bool sameSize(const std::unique_ptr<wxBitmap>& bitmap, int width, int height) {
    return bitmap && bitmap->IsOk() && bitmap->GetWidth() == width && bitmap->GetHeight() == height;
}

}  // namespace

// --- marked-up text ---

int drawFontMarkedText(wxDC& dc, const wxString& text, int x, int y) {
    static const wxString kOpen = "font[";
    int drawn = 0;
    wxString rest = text;
    for (;;) {
        // Finds the next complete tag. An opening without its closing bracket ends the loop, and
        // the rest is then drawn as it stands, with the opening in it.
        const size_t open = rest.find(kOpen);
        const size_t close = open == wxString::npos ? wxString::npos : rest.find(']', open + kOpen.length());
        if (close == wxString::npos) break;
        const wxString before = rest.substr(0, open);
        if (!before.empty()) {
            dc.DrawText(before, x + drawn, y);
            // Measured while the font that drew the piece is still set, since the tag behind it
            // may change the weight and with it the widths.
            drawn += dc.GetTextExtent(before).x;
        }
        // In "a font[bold]b" the opening is at 2 and the bracket at 11, so the word starts at 7
        // and has 11 - 2 - 5 = 4 characters. Upper case makes the spelling of the word
        // indifferent.
        const wxString word = rest.substr(open + kOpen.length(), close - open - kOpen.length()).Upper();
        wxFont font = dc.GetFont();
        bool changed = true;
        if (word == "BOLD") {
            font.SetWeight(wxFONTWEIGHT_BOLD);
        } else if (word == "NORMAL") {
            font.SetWeight(wxFONTWEIGHT_NORMAL);
        } else if (word == "LIGHT") {
            font.SetWeight(wxFONTWEIGHT_LIGHT);
        } else {
            // An unknown word changes nothing, but its tag is still left out of the drawn text.
            changed = false;
        }
        // The font stays set in the DC after the return. drawMarkedUpText relies on this to carry
        // a weight over from the text before a picture to the text after it.
        if (changed && font.IsOk()) dc.SetFont(font);
        rest = rest.substr(close + 1);
    }
    if (!rest.empty()) {
        dc.DrawText(rest, x + drawn, y);
        drawn += dc.GetTextExtent(rest).x;
    }
    // The width in pixels, by which drawMarkedUpText moves on to the next picture.
    return drawn;
}

void drawMarkedUpText(wxDC& dc, const wxString& text, int x, int y) {
    static const wxString kOpen = "img[";
    const size_t first = text.find(kOpen);
    // Without one complete picture tag there is nothing to split, and the text goes straight to
    // the font tags.
    if (first == wxString::npos || text.find(']', first + kOpen.length()) == wxString::npos) {
        drawFontMarkedText(dc, text, x, y);
        return;
    }
    const int lineHeight = dc.GetTextExtent(text).y;
    wxString rest = text;
    for (;;) {
        const size_t open = rest.find(kOpen);
        const size_t close = open == wxString::npos ? wxString::npos : rest.find(']', open + kOpen.length());
        if (close == wxString::npos) break;
        x += drawFontMarkedText(dc, rest.substr(0, open), x, y);
        const wxString name = rest.substr(open + kOpen.length(), close - open - kOpen.length());
        if (!name.empty()) {
            const wxBitmap* bitmap = graphics::CSkinManager::getInstance()->getBitmap(name, true);
            // A picture that cannot be had takes no room: its tag disappears and the text behind
            // it follows on directly.
            if (bitmap && bitmap->IsOk()) {
                // Centred on the line: with a line of 16 and a picture of 24 pixels the top is y +
                // 8 - 12, 4 pixels above the text.
                dc.DrawBitmap(*bitmap, x, y + lineHeight / 2 - bitmap->GetHeight() / 2, true);
                x += bitmap->GetWidth();
            }
        }
        rest = rest.substr(close + 1);
    }
    drawFontMarkedText(dc, rest, x, y);
}

// --- the view ---

wxIMPLEMENT_DYNAMIC_CLASS(CView, wxWindow);

// Left and right button share their handlers. The scroll entry names no bar, so onScroll has to
// tell the two apart by id. The zoom entries serve the menu, the tool bar and the accelerators
// alike, because all three send the same command ids.
wxBEGIN_EVENT_TABLE(CView, wxWindow)
    EVT_PAINT(CView::onPaint)
    EVT_MOTION(CView::onMouseMove)
    EVT_LEFT_DOWN(CView::onMouseDown)
    EVT_RIGHT_DOWN(CView::onMouseDown)
    EVT_LEFT_UP(CView::onMouseUp)
    EVT_RIGHT_UP(CView::onMouseUp)
    EVT_LEFT_DCLICK(CView::onDoubleClick)
    EVT_LEAVE_WINDOW(CView::onMouseLeave)
    EVT_ERASE_BACKGROUND(CView::onEraseBackground)
    EVT_TIMER(kViewBlinkTimer, CView::onTimer)
    EVT_SCROLL(CView::onScroll)
    EVT_SIZE(CView::onSize)
    EVT_MENU(kViewZoomIn, CView::onZoomIn)
    EVT_MENU(kViewZoomAll, CView::onZoomAll)
    EVT_MENU(kViewZoomOut, CView::onZoomOut)
wxEND_EVENT_TABLE()

CView::CView() = default;

CView::CView(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    // Set before the window exists, as GTK wants for windows that paint everything.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // GTK would give the window its default border, which is none, so the frame is decided here.
    m_bFramed = (style & wxBORDER_NONE) != wxBORDER_NONE;
    // The caller's border bits are taken out because paintTo draws the frame itself and
    // getFramedArea leaves room for it. A style of 0 thus gives a framed view, and wxBORDER_NONE
    // one without a frame.
    wxWindow::Create(parent, id, position, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE | wxWANTS_CHARS,
                     wxPanelNameStr);
    init();
}

// The second step for a view made by the default constructor, as the resource handler makes it.
// Such a view is framed.
bool CView::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size) {
    m_nScrollBarMode = 0;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_bFramed = true;
    // When the window cannot be made, init does not run and no scroll bars are created.
    if (!wxWindow::Create(parent, id, position, size, wxBORDER_NONE | wxWANTS_CHARS, wxPanelNameStr)) return false;
    init();
    return true;
}

// Needs the window to exist, since the scroll bars are created as its children.
void CView::init() {
    m_background = graphics::CGradient(kStartColour, kEndColour, 0);
    m_pDocument = nullptr;
    m_pMaskDocument = nullptr;
    m_pPainter = nullptr;
    m_bRulerVisible = false;
    m_bCaptionVisible = false;
    m_nStyleFlags = 0;
    m_transform.reset();
    m_lastMousePosition = CVector2D();
    m_hovered.clear();
    m_layers.clear();
    m_sLabel.clear();
    m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 4;
    // Made for the blink of layers; nothing starts it.
    m_pBlinkTimer = std::make_unique<CTimer>(this, kViewBlinkTimer);
    m_bBlinkState = true;
    m_bCaptionOverlaid = true;
    m_nScrollBarMode = 0;
    m_pNotifyHub = peru::makeObject<CNotifyHub>();
    // Both bars belong to the window, which destroys its children itself; the destructor therefore
    // does not delete them.
    m_pVerticalBar = new wxScrollBar(this, kViewVerticalBar, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    m_pHorizontalBar =
        new wxScrollBar(this, kViewHorizontalBar, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_documentRect.setEmpty();
    m_viewRect.setEmpty();
    m_dZoom = 1.0;
    m_pCaptionCache.reset();
    m_pCheckerboardCache.reset();
    m_sCaption.clear();
    m_scrollOrigin = CVector2D();
    // An empty override means that the view area follows from the client size.
    m_viewAreaOverride.setEmpty();
    m_nUnitMode = 0;
    m_pVerticalBar->Hide();
    m_pVerticalBar->Disable();
    m_pHorizontalBar->Hide();
    m_pHorizontalBar->Disable();
    layoutScrollBars();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

CView::~CView() {
    // Stopped before anything is released, so that no tick reaches a view that is half taken down.
    if (m_pBlinkTimer) m_pBlinkTimer->Stop();
    m_pCheckerboardCache.reset();
    m_pBlinkTimer.reset();
    m_pCaptionCache.reset();
    m_pNotifyHub = nullptr;
    m_layers.clear();
    m_hovered.clear();
    m_pPainter = nullptr;
    m_pMaskDocument = nullptr;
    m_pDocument = nullptr;
}

// --- document ---

peru::P<CGraphicContainer> CView::getContainer() const { return m_pDocument; }

void CView::setContainer(CGraphicContainer* container) {
    m_pDocument = container;
    // With both rectangles empty, getFitRect falls back to the content box of the new document,
    // and the next paint sees the document rectangle change and updates the scroll bars. The zoom
    // is kept.
    m_documentRect.setEmpty();
    m_viewRect.setEmpty();
    Refresh(false);
}

void CView::setMaskDocument(CGraphicContainer* mask) {
    m_pMaskDocument = mask;
    Refresh(false);
}

void CView::setMaskRectangle(const CRect2D& rect) {
    setMaskGraphic(peru::makeObject<graphics::CGraphicRectangle>(rect, *wxWHITE_PEN, *wxWHITE_BRUSH).get());
}

void CView::setMaskGraphic(CGraphicElement* element) {
    const peru::P<graphics::CGraphicDocumentMask> mask = peru::makeObject<graphics::CGraphicDocumentMask>();
    // Null gives a mask without elements, and the document is still painted through it. To paint
    // without a mask, call setMaskDocument with null.
    if (element) mask->add(element);
    setMaskDocument(mask.get());
}

void CView::clearLayers() {
    m_layers.clear();
    Refresh(false);
}

void CView::resetDocument() {
    m_pDocument = nullptr;
    m_pMaskDocument = nullptr;
    m_layers.clear();
    Refresh(false);
}

// Sets the controls but no hit container, so the layer is searched in pixels by findControlAt and
// no mask is applied to it. The index returned is the place in m_layers and holds until the layers
// are cleared. No repaint is asked for.
int CView::addControlsLayer(int order, CGraphicControls* controls) {
    SViewLayer layer;
    layer.m_nOrder = order;
    layer.m_drawn = controls;
    layer.m_controls = controls;
    m_layers.push_back(layer);
    return int(m_layers.size()) - 1;
}

int CView::addGraphicLayer(int order, CGraphicContainer* container, CGraphicContainer* mask, bool blinking) {
    SViewLayer layer;
    layer.m_nOrder = order;
    layer.m_drawn = container;
    // The hit container makes the layer searchable in document units; it is also what paintLayer
    // needs before it applies the mask.
    layer.m_hit = container;
    layer.m_mask = mask;
    layer.m_bBlinking = blinking;
    m_layers.push_back(layer);
    return int(m_layers.size()) - 1;
}

// --- appearance ---

void CView::setColours(const graphics::CGradient& gradient) {
    m_background = gradient;
    Refresh(false);
}

void CView::setCaption(const wxString& caption) {
    if (caption == m_sCaption) return;
    m_sCaption = caption;
    // The cached strip has the old text drawn into it and is otherwise checked by size alone, so
    // it has to go here.
    m_pCaptionCache.reset();
    Refresh(false);
}

void CView::setCaptionVisible(bool visible) {
    m_bCaptionVisible = visible;
    Refresh(false);
}

void CView::setRulerVisible(bool visible) {
    m_bRulerVisible = visible;
    Refresh(false);
}

bool CView::isCaptionOverlaid() const { return m_bCaptionOverlaid; }

void CView::setCaptionOverlaid(bool overlaid) {
    m_bCaptionOverlaid = overlaid;
    Refresh(false);
}

// Mode 1 stands for the horizontal bar, 2 for the vertical one and 3 for both. The bars are placed
// before they are shown.
void CView::setScrollBarMode(int mode) {
    if (mode == m_nScrollBarMode) return;
    m_nScrollBarMode = mode;
    layoutScrollBars();
    updateScrollBars();
}

void CView::setPainter(IPainter* painter) { m_pPainter = painter; }

void CView::setMargins(int left, int top, int right, int bottom) {
    m_nMarginLeft = left;
    m_nMarginTop = top;
    m_nMarginRight = right;
    m_nMarginBottom = bottom;
    Refresh(false);
}

void CView::setCentreLabel(const wxString& label) {
    m_sLabel = label;
    Refresh(false);
}

// --- areas ---

bool CView::hasFrame() const { return m_bFramed; }

// The outermost of four nested areas; getContentArea takes off the rulers, getBarFreeArea the
// visible scroll bars and getViewArea the margins. A framed client area of 200 x 100 gives (1, 1)
// with 198 x 98.
CRect2D CView::getFramedArea() const {
    const wxSize client = GetClientSize();
    CRect2D area = CRect2D::fromInts(0, 0, client.x, client.y);
    if (hasFrame()) area = CRect2D(area.left + 1, area.top + 1, area.width - 2, area.height - 2);
    return area;
}

CRect2D CView::getContentArea() const {
    CRect2D area = getFramedArea();
    if (m_bRulerVisible) {
        // Only the left and top sides give way: from (1, 1) with 198 x 98 remains (22, 22) with
        // 177 x 77.
        area = CRect2D(area.left + kRulerSpace, area.top + kRulerSpace, area.width - kRulerSpace,
                       area.height - kRulerSpace);
    }
    return area;
}

CRect2D CView::getBarFreeArea() const {
    CRect2D area = getContentArea();
    if (m_pVerticalBar && m_pVerticalBar->IsShown()) area.width -= m_pVerticalBar->GetSize().x;
    if (m_pHorizontalBar && m_pHorizontalBar->IsShown()) area.height -= m_pHorizontalBar->GetSize().y;
    return area;
}

CRect2D CView::getViewArea(bool withMargins) const {
    // An override counts only when both its sides differ from 0. It then replaces frame, rulers
    // and bars altogether, but the margins still come off it.
    CRect2D area = (m_viewAreaOverride.width != 0 && m_viewAreaOverride.height != 0) ? m_viewAreaOverride
                                                                                      : getBarFreeArea();
    if (withMargins) {
        area = CRect2D(area.left + m_nMarginLeft, area.top + m_nMarginTop,
                       area.width - m_nMarginLeft - m_nMarginRight, area.height - m_nMarginTop - m_nMarginBottom);
    }
    return area;
}

void CView::setViewAreaOverride(const CRect2D& area) { m_viewAreaOverride = area; }

CRect2D CView::getDocumentRect() const { return m_documentRect; }

void CView::setDocumentRect(const CRect2D& rect) { m_documentRect = rect; }

// --- fitting, zoom and transform ---

CRect2D CView::getFitRect(bool zoomed) const {
    CRect2D rect;
    // The width alone decides whether a view rectangle is set; without one the whole content box
    // is fitted.
    if (m_viewRect.width > 0.001) {
        rect = m_viewRect;
    } else if (m_pDocument) {
        rect = m_pDocument->getContentBox();
    }
    if (zoomed) {
        const CVector2D centre = rect.getCenter();
        // Zooming in means fitting less: at zoom 2 a rectangle of 400 x 200 shrinks to 200 x 100
        // about the same centre and so appears twice as large. setZoom keeps the divisor at 0.5 or
        // more.
        rect.setCenterAndSize(centre.x, centre.y, rect.width / m_dZoom, rect.height / m_dZoom);
    }
    return rect;
}

void CView::updateTransform() {
    if (!m_pDocument) return;
    CRect2D area = getViewArea(true);
    const CRect2D fit = getFitRect(true);
    // Nothing to scale by: the last transform stays.
    if (!(fit.width > 0.0) || !(fit.height > 0.0)) return;
    // A caption that is not laid over the picture gets its strip taken off the bottom before the
    // scale is worked out.
    if (!m_bCaptionOverlaid && m_bCaptionVisible && !m_sCaption.empty()) area.height -= kCaptionHeight;
    // The smaller ratio fits both directions without distortion, and the 2 pixels leave one free
    // on either side. An area of 202 x 102 and a fit of 400 x 100 give the ratios 0.5 and 1, so
    // the scale is 0.5.
    const double scale = std::min((area.width - 2) / fit.width, (area.height - 2) / fit.height);
    m_transform.reset();
    // A point passes the three steps in the reverse of this order: the fit's corner goes to the
    // origin, then comes the scale, then the centring in pixels. In the example above, with the
    // area at (0, 0), the fit's corner lands on x = 101 - 100 = 1 and y = 51 - 25 = 26.
    m_transform.pushTransform(graphics::makeTranslationMatrix(area.left + area.width / 2 - scale * fit.width / 2,
                                                              area.top + area.height / 2 - scale * fit.height / 2));
    m_transform.pushTransform(graphics::makeScaleMatrix(scale, scale));
    m_transform.pushTransform(graphics::makeTranslationMatrix(-fit.left, -fit.top));
}

CRect2D CView::getVisibleRect() const {
    // The whole view area is carried back, so the result is larger than the fit in the direction
    // that has room left: 202 x 102 pixels at scale 0.5 show 404 x 204 units. It reads the
    // transform as last built, so after a change updateTransform comes first.
    const CRect2D area = getViewArea(true);
    const CMatrix inverse = graphics::invertMatrix(m_transform.getMatrix());
    const CVector2D a = graphics::transformPoint(inverse, {area.left, area.top});
    const CVector2D b = graphics::transformPoint(inverse, {area.right(), area.bottom()});
    CRect2D rect;
    rect.setCorners(a.x, a.y, b.x, b.y);
    return rect;
}

void CView::setZoom(double zoom) {
    // Held between 0.5 and 3, so doubling from 2 stops at 3, and halving from there gives 1.5, not
    // 2 again.
    m_dZoom = std::max(0.5, std::min(3.0, zoom));
    Refresh(false);
    // Must precede the scroll bars, which are set from the visible rectangle and hence from the
    // transform.
    updateTransform();
    updateScrollBars();
}

void CView::zoomIn() { setZoom(m_dZoom * 2); }

void CView::zoomOut() { setZoom(m_dZoom * 0.5); }

void CView::resetZoom() {
    setZoom(1.0);
    // The zoom alone would keep a scrolled or chosen rectangle; emptying it brings back the fit to
    // the content box.
    setViewRect(CRect2D());
}

void CView::setViewRect(const CRect2D& rect) {
    // In document units and before zooming: it is what fits the view at zoom 1.
    m_viewRect = rect;
    Refresh(false);
    updateTransform();
    updateScrollBars();
}

void CView::ensureVisible(const CRect2D& rect) {
    const CRect2D visible = getVisibleRect();
    if (visible.contains(rect.left, rect.top) && visible.contains(rect.right(), rect.bottom())) return;
    // The unzoomed rectangle is moved, since the zoom is applied about its centre later and a
    // shift carries over to the zoomed one unchanged.
    CRect2D fit = getFitRect(false);
    if (visible.left > rect.left) fit.left += rect.left - visible.left;
    // Just far enough to bring the edge in: with 0 to 100 visible, a rectangle from 120 to 130
    // moves the view by 30.
    if (rect.right() > visible.right()) fit.left += rect.right() - visible.right();
    if (visible.top > rect.top) fit.top += rect.top - visible.top;
    if (rect.bottom() > visible.bottom()) fit.top += rect.bottom() - visible.bottom();
    setViewRect(fit);
}

CVector2D CView::deviceToDocument(const CVector2D& point) const {
    return graphics::transformPoint(graphics::invertMatrix(m_transform.getMatrix()), point);
}

CVector2D CView::documentToDevice(const CVector2D& point) {
    // Brought up to date first, so the answer also holds between a change and the next paint.
    // deviceToDocument takes the transform as it stands.
    updateTransform();
    return graphics::transformPoint(m_transform.getMatrix(), point);
}

// --- scroll bars ---

void CView::layoutScrollBars() {
    if (m_nScrollBarMode == 0 || !m_pVerticalBar || !m_pHorizontalBar) return;
    const CRect2D area = getContentArea();
    const wxSize vertical = m_pVerticalBar->GetSize();
    const wxSize horizontal = m_pHorizontalBar->GetSize();
    // A window smaller than its headers has a negative content area; the toolkit refuses negative sizes.
    const int left = int(area.left), top = int(area.top);
    // These minima keep every difference below at 0 or more, even in a window smaller than the
    // bars.
    const int width = std::max(int(area.width), vertical.x), height = std::max(int(area.height), horizontal.y);
    if (m_nScrollBarMode == 2 || m_nScrollBarMode == 3) {
        // In mode 3 each bar stops short of the other; the square left in the corner is filled by
        // paintTo.
        m_pVerticalBar->SetSize(left + width - vertical.x, top, vertical.x,
                                m_nScrollBarMode == 3 ? height - horizontal.y : height);
    }
    if (m_nScrollBarMode == 1 || m_nScrollBarMode == 3) {
        m_pHorizontalBar->SetSize(left, top + height - horizontal.y,
                                  m_nScrollBarMode == 3 ? width - vertical.x : width, horizontal.y);
    }
}

void CView::updateScrollBars() {
    if (m_nScrollBarMode == 0 || !m_pVerticalBar || !m_pHorizontalBar) return;
    const bool vertical = m_nScrollBarMode == 2 || m_nScrollBarMode == 3;
    const bool horizontal = m_nScrollBarMode == 1 || m_nScrollBarMode == 3;
    m_pVerticalBar->Show(vertical);
    m_pHorizontalBar->Show(horizontal);
    // Without a document the bars remain in view but cannot be used.
    if (!m_pDocument) {
        m_pVerticalBar->Enable(false);
        m_pHorizontalBar->Enable(false);
        m_scrollOrigin = CVector2D();
        return;
    }
    const CRect2D visible = getVisibleRect();
    CRect2D all = m_documentRect;
    // The range covers the visible part as well, since the view may reach beyond the document. A
    // document from 0 to 400 with -50 to 150 visible gives a range from -50 to 400.
    all.unite(visible);
    // A bar counts from 0, so this is the document position its 0 stands for; onScroll adds it
    // back. In the example the origin is -50, the thumb stands at 0 and the range is 450.
    m_scrollOrigin = CVector2D(all.left, all.top);
    // A bar is of use only when something lies outside the view; a difference of up to one unit is
    // not counted.
    const bool verticalOn = std::fabs(visible.height - all.height) > 1.0;
    const bool horizontalOn = std::fabs(visible.width - all.width) > 1.0;
    m_pVerticalBar->Enable(verticalOn);
    m_pHorizontalBar->Enable(horizontalOn);
    if (vertical && verticalOn) {
        m_pVerticalBar->SetScrollbar(int(visible.top - m_scrollOrigin.y), int(visible.height), int(all.height),
                                     int(visible.height), true);
    }
    if (horizontal && horizontalOn) {
        m_pHorizontalBar->SetScrollbar(int(visible.left - m_scrollOrigin.x), int(visible.width), int(all.width),
                                       int(visible.width), true);
    }
}

void CView::onScroll(wxScrollEvent& event) {
    CRect2D fit = getFitRect(false);
    const CRect2D visible = getVisibleRect();
    CRect2D wanted = visible;
    // The bar's position turned back into document units: with an origin of -50 a position of 30
    // means -20.
    if (event.GetId() == kViewHorizontalBar) wanted.left = event.GetPosition() + m_scrollOrigin.x;
    if (event.GetId() == kViewVerticalBar) wanted.top = event.GetPosition() + m_scrollOrigin.y;
    // Only the distance is taken over, as the visible rectangle and the unzoomed fit differ in
    // size.
    fit.offset(wanted.left - visible.left, wanted.top - visible.top);
    if (fit.isNear(m_viewRect, 0.001)) return;
    // From now on a rectangle is set, so the view no longer follows the content box until the
    // rectangle is emptied again.
    m_viewRect = fit;
    // The bars stay where the user put them.
    Refresh(false);
    updateTransform();
}

// --- painting ---

void CView::fillPaintInfo(CPaintInfo& info) {
    // Painting and the mouse handlers both fill their info here, so a control is tested with the
    // same matrix and zoom it is drawn with.
    info.m_matrix = m_transform.getMatrix();
    info.m_nResolutionMode = m_nUnitMode;
    info.m_dScale = m_dZoom;
}

void CView::paintTo(wxDC& target) {
    const wxSize client = GetClientSize();
    const int width = client.x, height = client.y;
    // No bitmap can be made for an empty window, and nothing would show.
    if (width <= 0 || height <= 0) return;
    // Everything is drawn off screen and copied over in one go, so no half-finished picture shows.
    wxBitmap buffer(width, height, 24);
    graphics::CEffectMemoryDC dc(buffer);
    CPaintInfo info(&dc, this);
    info.m_deviceRect = CRect2D::fromInts(0, 0, width, height);
    info.m_viewRect = getViewArea(true);
    fillPaintInfo(info);
    paintBackground(info, width, height);
    if (m_pDocument) {
        // Starts as the document's own box; paintLayer widens it by what each layer draws.
        info.m_documentBox = m_pDocument->getContentBox();
        // Several setters merely ask for a repaint and count on the transform being rebuilt here.
        // The info was filled before that, so its matrix has to be taken again.
        updateTransform();
        info.m_matrix = m_transform.getMatrix();
        paintContent(info);
        const CRect2D before = getDocumentRect();
        setDocumentRect(info.m_documentBox);
        // The bars range over the box just collected, so they are updated only when it has moved
        // since the last paint.
        if (!before.isNear(info.m_documentBox, 0.001)) updateScrollBars();
    }
    // The order decides what covers what: the overlays lie over the content, the caption over
    // both, then come the rulers, the label and the frame.
    paintOverlays(info);
    if (m_bCaptionVisible && !m_sCaption.empty()) paintCaption(info);
    if (m_bRulerVisible) paintHeaders(info);
    if (!m_sLabel.empty()) paintLabel(info);
    const CCrispPixels crisp(dc);
    if (hasFrame()) {
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION), 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, width, height);
    }
    // With both bars showing, neither covers the corner between them, and the background would
    // show through there.
    if (m_pVerticalBar && m_pHorizontalBar && m_pVerticalBar->IsShown() && m_pHorizontalBar->IsShown()) {
        const CRect2D area = getFramedArea();
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        const int barWidth = m_pVerticalBar->GetSize().x, barHeight = m_pHorizontalBar->GetSize().y;
        dc.SetPen(wxPen(face));
        dc.SetBrush(wxBrush(face));
        dc.DrawRectangle(int(area.right()) - barWidth, int(area.bottom()) - barHeight, barWidth, barHeight);
    }
    target.Blit(0, 0, width, height, &dc.getTarget(), 0, 0, wxCOPY);
}

void CView::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    PrepareDC(dc);
    paintTo(dc);
}

void CView::onEraseBackground(wxEraseEvent& event) { event.Skip(); }

void CView::paintBackground(CPaintInfo& info, int width, int height) {
    wxDC& dc = *info.m_pDC;
    if (m_background.mode == 0) {
        dc.GradientFillLinear(wxRect(0, 0, width, height), m_background.start, m_background.end, wxDOWN);
    } else if (m_background.mode == 1) {
        // The board is kept until the window changes size, since a window of 800 x 600 already
        // takes 100 x 75 = 7500 squares.
        if (!sameSize(m_pCheckerboardCache, width, height)) {
            auto board = std::make_unique<wxBitmap>(width, height, 24);
            {
                // Lives in a block of its own, so the bitmap is released from this DC before it is
                // drawn from another.
                wxMemoryDC boardDC(*board);
                const CCrispPixels crisp(boardDC);
                // Each row starts with the other colour than the one above it; without this flip
                // the squares would line up as vertical stripes.
                bool rowStartsWithEnd = true;
                for (int y = 0; y < height; y += kCheckerSquare) {
                    bool endColour = rowStartsWithEnd;
                    for (int x = 0; x < width; x += kCheckerSquare) {
                        const wxColour& colour = endColour ? m_background.end : m_background.start;
                        boardDC.SetPen(wxPen(colour));
                        boardDC.SetBrush(wxBrush(colour));
                        boardDC.DrawRectangle(x, y, kCheckerSquare, kCheckerSquare);
                        endColour = !endColour;
                    }
                    rowStartsWithEnd = !rowStartsWithEnd;
                }
            }
            m_pCheckerboardCache = std::move(board);
        }
        dc.DrawBitmap(*m_pCheckerboardCache, 0, 0, false);
    }
}

void CView::paintContent(CPaintInfo& info) {
    // From the bottom up: each step may paint over the one before, and the view's painter has the
    // last word.
    paintBackLayers(info);
    paintDocument(info);
    paintFrontLayers(info);
    paintWithPainter(info);
}

void CView::paintBackLayers(CPaintInfo& info) {
    for (size_t i = 0; i < m_layers.size(); ++i) {
        // The layer is copied and the size read again each turn. A reference into the list would
        // dangle if a painter added a layer while it runs.
        const SViewLayer layer = m_layers[i];
        // Orders up to 0 lie behind the document, higher ones in front of it. A blinking layer is
        // left out while the blink state is off.
        if (layer.m_nOrder > 0 || (layer.m_bBlinking && !m_bBlinkState)) continue;
        paintLayer(info, layer);
    }
}

void CView::paintFrontLayers(CPaintInfo& info) {
    for (size_t i = 0; i < m_layers.size(); ++i) {
        const SViewLayer layer = m_layers[i];
        if (layer.m_nOrder <= 0 || (layer.m_bBlinking && !m_bBlinkState)) continue;
        paintLayer(info, layer);
    }
}

void CView::paintDocument(CPaintInfo& info) {
    if (!m_pDocument) return;
    // The document is dressed up as a layer, so its mask and its box are handled by the same code
    // as those of the others.
    SViewLayer layer;
    layer.m_nOrder = 0;
    layer.m_drawn = m_pDocument;
    layer.m_hit = m_pDocument;
    layer.m_mask = m_pMaskDocument;
    paintLayer(info, layer);
}

void CView::paintLayer(CPaintInfo& info, const SViewLayer& layer) {
    // A painter replaces everything else about its layer, so the layer does not widen the document
    // box either.
    if (layer.m_painter) {
        layer.m_painter->paint(this, info);
        return;
    }
    // A mask counts only if it is of this class and the layer has a hit container; otherwise the
    // layer is painted plainly.
    auto* mask = peru::tryCast<graphics::CGraphicDocumentMask>(layer.m_mask.get());
    if (mask && layer.m_hit) {
        layer.m_hit->paintThroughMask(info, mask);
    } else if (layer.m_drawn) {
        layer.m_drawn->paint(info);
    }
    if (layer.m_drawn) info.m_documentBox.unite(layer.m_drawn->getBoundingBox());
}

void CView::paintWithPainter(CPaintInfo& info) {
    if (m_pPainter) m_pPainter->paint(this, info);
}

void CView::paintOverlays(CPaintInfo&) {}

void CView::paintCaption(CPaintInfo& info) {
    const CRect2D area = getBarFreeArea();
    // Reaches one pixel beyond the area. In a framed window 100 high the area ends at 99, so the
    // strip starts at 78 and covers the rows 78 to 99; the frame is drawn over the last of them
    // afterwards.
    const int left = int(area.left), top = int(area.top + area.height) - (kCaptionHeight - 1);
    const int width = int(area.width) + 1, height = kCaptionHeight;
    if (width <= 0) return;
    if (!sameSize(m_pCaptionCache, width, height)) {
        wxBitmap bar(width, height, 24);
        {
            // The block ends this DC, and with it its hold on the bitmap, before the bitmap is
            // converted.
            graphics::CEffectMemoryDC dc(bar);
            dc.SetPen(wxPen(*wxRED));
            dc.SetBrush(wxBrush(*wxRED));
            dc.DrawRectangle(0, 0, width, height);
            if (!m_sCaption.empty()) {
                dc.SetFont(GetFont());
                dc.SetTextForeground(*wxWHITE);
                dc.SetBackgroundMode(wxTRANSPARENT);
                const int textHeight = dc.GetTextExtent(m_sCaption).y;
                // A text 16 pixels high in the strip of 22 starts at 11 - 8 - 1 = 2.
                drawMarkedUpText(dc, m_sCaption, 2, int(height * 0.5 - textHeight / 2 - 1));
            }
        }
        wxImage image = bar.ConvertToImage();
        if (!image.HasAlpha()) image.InitAlpha();
        unsigned char* alpha = image.GetAlpha();
        // The drawing has no transparency of its own, so one value is written for every pixel; the
        // text becomes as translucent as the strip.
        std::fill(alpha, alpha + size_t(image.GetWidth()) * image.GetHeight(), kCaptionAlpha);
        m_pCaptionCache = std::make_unique<wxBitmap>(image);
    }
    info.m_pDC->DrawBitmap(*m_pCaptionCache, left, top, true);
}

void CView::paintLabel(CPaintInfo& info) {
    wxDC& dc = *info.m_pDC;
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);
    const wxSize extent = dc.GetTextExtent(m_sLabel);
    // The middle of the whole window, not of the view area, so rulers and bars do not shift the
    // label.
    const CVector2D centre = info.m_deviceRect.getCenter();
    dc.DrawText(m_sLabel, int(centre.x - extent.x / 2), int(centre.y - extent.y * 0.5));
}

std::vector<SRulerTick> CView::getRulerTicks(bool horizontal, const CMatrix& matrix) const {
    std::vector<SRulerTick> ticks;
    if (!m_pDocument) return ticks;
    const CRect2D area = getViewArea(true);
    const CRect2D framed = getFramedArea();
    const CRect2D content = m_pDocument->getContentBox();
    const double start = horizontal ? content.left : content.top;
    const double end = start + (horizontal ? content.width : content.height);
    const double bandEnd = (horizontal ? framed.left : framed.top) + kRulerBand;
    int length = 6;
    // Starts at a multiple of ten, which is why the first tick is a long one. Content starting at
    // 37.5 gives ticks at 30, 35 and 40 with lengths 6, 3 and 6.
    for (double v = (int(start) / 10) * 10; v < end;) {
        const CVector2D point = graphics::transformPoint(matrix, horizontal ? CVector2D(v, 0) : CVector2D(0, v));
        const double at = horizontal ? point.x : point.y;
        const double low = horizontal ? area.left : area.top;
        const double high = horizontal ? area.right() : area.bottom();
        // Keeps ticks within the view area and off the corner where the two bands meet.
        if (at >= low && at < high && at > bandEnd) {
            SRulerTick tick{int(at), length, wxString()};
            // A label at every fifty units only; the other ticks carry an empty string, which
            // paintHeaders skips.
            if (int(v) % 50 == 0) tick.label = graphics::formatMeasurement(v, 1, 0, false);
            ticks.push_back(tick);
        }
        v = std::floor(v) + 5;
        length = int(v) % 10 == 0 ? 6 : 3;
    }
    return ticks;
}

void CView::paintHeaders(CPaintInfo& info) {
    wxDC& dc = *info.m_pDC;
    const CRect2D framed = getFramedArea();
    const int left = int(framed.left), top = int(framed.top), width = int(framed.width), height = int(framed.height);
    const CCrispPixels crisp(dc);
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxTRANSPARENT);
    const wxString unit = graphics::getUnitName(true);
    const wxSize unitExtent = dc.GetTextExtent(unit);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetPen(wxPen(face));
    dc.SetBrush(wxBrush(face));
    // The left band and its unit come first, as the top band then runs over the corner they share.
    dc.DrawRectangle(left, top, kRulerBand, height);
    // Turned by 90 degrees the text runs upwards, so it starts near the lower end of the band.
    dc.DrawRotatedText(unit, left, top + height - 4, 90);
    dc.DrawRectangle(left, top, width, kRulerBand);
    dc.DrawText(unit, left + width - unitExtent.x - 4, top);
    dc.SetPen(*wxBLACK_PEN);
    const int band = kRulerBand;
    // The fill covers the pixels 0 to 19 of a band and the line lies on pixel 20, which makes up
    // the 21 of kRulerSpace.
    dc.DrawLine(left + band, top + band, left + width, top + band);
    dc.DrawLine(left + band, top + band, left + band, top + height);
    if (!m_pDocument) return;
    const CRect2D content = m_pDocument->getContentBox();
    const CMatrix& matrix = info.m_matrix;
    // length pixels from (x, y) on in the direction (dx, dy), both ends drawn.
    auto tick = [&dc](int x, int y, int dx, int dy, int length) {
        dc.DrawLine(x, y, x + dx * (length - 1), y + dy * (length - 1));
    };

    // The content's edges.
    for (const double x : {content.left, content.right()}) {
        const int at = int(graphics::transformPoint(matrix, {x, content.top}).x);
        tick(at, top + band, 0, -1, 6);
    }
    for (const double y : {content.top, content.bottom()}) {
        const int at = int(graphics::transformPoint(matrix, {content.left, y}).y);
        if (at > top + band) tick(left + band, at, -1, 0, 6);
    }
    for (const SRulerTick& mark : getRulerTicks(true, matrix)) {
        tick(mark.position, top + band, 0, -1, mark.length);
        if (!mark.label.empty()) {
            const int labelWidth = dc.GetTextExtent(mark.label).x;
            dc.DrawText(mark.label, mark.position - labelWidth / 2, top);
        }
    }
    for (const SRulerTick& mark : getRulerTicks(false, matrix)) {
        tick(left + band, mark.position, -1, 0, mark.length);
        if (!mark.label.empty()) {
            const int labelWidth = dc.GetTextExtent(mark.label).x;
            // Because the text runs upwards, it starts half its width below the mark to be centred
            // on it.
            dc.DrawRotatedText(mark.label, left, mark.position + labelWidth / 2, 90);
        }
    }
}

// --- hit testing and the mouse ---

peru::P<CGraphicBase> CView::hitTest(int x, int y, const CPaintInfo& info, int flags) {
    // Elements are searched in whole document units, controls in pixels, so both forms of the
    // position are needed. This takes the transform as last built.
    const CVector2D point = deviceToDocument({double(x), double(y)});
    const int documentX = int(point.x), documentY = int(point.y);
    std::vector<SViewLayer> order;
    // Backwards, so that among these layers the one added last is asked first.
    for (size_t i = m_layers.size(); i-- > 0;) {
        if (m_layers[i].m_nOrder >= 0) order.push_back(m_layers[i]);
    }
    if (m_pDocument) {
        SViewLayer document;
        document.m_nOrder = 0;
        document.m_drawn = m_pDocument;
        document.m_hit = m_pDocument;
        order.push_back(document);
    }
    // Layers of negative order are asked after the document, so its elements take precedence over
    // them.
    for (const SViewLayer& layer : m_layers) {
        if (layer.m_nOrder < 0) order.push_back(layer);
    }
    for (const SViewLayer& layer : order) {
        peru::P<CGraphicBase> found;
        if (layer.m_hit) found = layer.m_hit->findElementAt(documentX, documentY, info, flags);
        if (!found && layer.m_controls) found = layer.m_controls->findControlAt(x, y, info, flags);
        // The first find ends the search, which makes the sequence of the list the order of
        // precedence. Within a layer, elements come before controls.
        if (found) return found;
    }
    return nullptr;
}

peru::P<CGraphicBase> CView::hitAtMouse(wxMouseEvent& event) {
    wxClientDC dc(this);
    PrepareDC(dc);
    // In the logical pixels of a prepared DC, the units a control's hit test expects.
    const wxPoint position = event.GetLogicalPosition(dc);
    CPaintInfo info(&dc, this);
    fillPaintInfo(info);
    return hitTest(position.x, position.y, info, kViewHitFlags);
}

void CView::onMouseDown(wxMouseEvent& event) {
    if (!m_pDocument) return;
    // The counted reference keeps the object alive while the hook runs, even if the hook removes
    // it from the document.
    const peru::P<CGraphicBase> hit = hitAtMouse(event);
    onElementMouseDown(event, hit.get());
}

void CView::onDoubleClick(wxMouseEvent& event) {
    if (!m_pDocument) return;
    const peru::P<CGraphicBase> hit = hitAtMouse(event);
    onElementDoubleClicked(event, hit.get());
}

void CView::onMouseUp(wxMouseEvent&) {}

void CView::onMouseMove(wxMouseEvent& event) {
    wxClientDC dc(this);
    PrepareDC(dc);
    const wxPoint position = event.GetLogicalPosition(dc);
    const int x = position.x, y = position.y;
    const wxSize client = GetClientSize();
    CPaintInfo info(&dc, this);
    info.m_deviceRect = CRect2D::fromInts(0, 0, client.x, client.y);
    info.m_viewRect = getViewArea(true);
    fillPaintInfo(info);
    const peru::P<CGraphicBase> hit = hitTest(x, y, info, kViewHitFlags);
    const CVector2D documentPoint = deviceToDocument({double(x), double(y)});
    bool changed = false;
    // Backwards, since erasing an entry moves up only those already visited.
    for (size_t i = m_hovered.size(); i-- > 0;) {
        // A reference of its own, so the object outlives the erasing of its entry below.
        const peru::P<CGraphicBase> object = m_hovered[i];
        if (!object || object == hit) continue;
        // An object that is neither control nor element counts as still under the mouse and stays
        // highlighted until the mouse leaves the window. So does one that is merely covered by
        // another, which is why several can be highlighted at once.
        bool inside = true;
        if (auto* control = peru::tryCast<CGraphicControl>(object.get())) {
            inside = control->hitTest(x, y, info);
        } else if (auto* element = peru::tryCast<CGraphicElement>(object.get())) {
            inside = element->hitTest(int(documentPoint.x), int(documentPoint.y));
        }
        if (!inside) {
            object->setHighlighted(false);
            m_hovered.erase(m_hovered.begin() + std::ptrdiff_t(i));
            changed = true;
        }
    }
    // The highlight doubles as the mark of having been entered, so onElementEnter comes once per
    // visit and not at each move.
    if (hit && !hit->isHighlighted()) {
        hit->setHighlighted(true);
        m_hovered.push_back(hit);
        onElementEnter(event, hit.get());
        changed = true;
    }
    // Called at every move, with null when there is nothing under the mouse.
    onElementMouseMove(event, hit.get());
    updateCursor(hit.get());
    m_lastMousePosition = CVector2D(x, y);
    if (changed) Refresh(false);
}

void CView::onMouseLeave(wxMouseEvent&) {
    const bool hadHover = !m_hovered.empty();
    for (const peru::P<CGraphicBase>& object : m_hovered) {
        if (object) object->setHighlighted(false);
    }
    m_hovered.clear();
    bool reset = false;
    // An x of 0 is taken for a position that has been reset already.
    if (m_lastMousePosition.x > 0) {
        m_lastMousePosition = CVector2D();
        reset = true;
    }
    SetCursor(*wxSTANDARD_CURSOR);
    if (hadHover || reset) Refresh(false);
}

// Called for either button, with null when nothing was hit; without a document it is not called.
void CView::onElementMouseDown(wxMouseEvent&, CGraphicBase*) {}
void CView::onElementDoubleClicked(wxMouseEvent&, CGraphicBase*) {}
void CView::onElementEvent(wxMouseEvent&, CGraphicBase*) {}
void CView::onElementEnter(wxMouseEvent&, CGraphicBase*) {}
void CView::onElementMouseMove(wxMouseEvent&, CGraphicBase*) {}

void CView::updateCursor(CGraphicBase* object) {
    // A negative handle id stands for an object without a cursor of its own.
    if (!object || object->getHandleId() < 0) {
        SetCursor(*wxSTANDARD_CURSOR);
        return;
    }
    const wxCursor* cursor = graphics::CSkinManager::getInstance()->getCursor(object->getHandleId());
    SetCursor(cursor ? *cursor : *wxSTANDARD_CURSOR);
}

// --- events ---

void CView::onTimer(wxTimerEvent&) {
    // Blinking layers are painted in every other state, so a full blink takes two ticks.
    m_bBlinkState = !m_bBlinkState;
    Refresh(false);
}

void CView::onSize(wxSizeEvent&) {
    // The bars are set from the visible rectangle, so the transform for the new size has to be
    // there before them.
    updateTransform();
    layoutScrollBars();
    updateScrollBars();
    Refresh(true);
    // A size event may come while the window is still being created, before init has made the hub.
    if (m_pNotifyHub) {
        // Id 0 tells subscribers of the new size. The event lives on the stack, so a handler must
        // not keep a pointer to it.
        CNotifyEvent notification(0);
        m_pNotifyHub->fire(notification);
    }
}

void CView::onZoomIn(wxCommandEvent&) {
    wxutil::runCommand(this, [this] { zoomIn(); });
}

void CView::onZoomOut(wxCommandEvent&) {
    wxutil::runCommand(this, [this] { zoomOut(); });
}

void CView::onZoomAll(wxCommandEvent&) {
    wxutil::runCommand(this, [this] { resetZoom(); });
}

// --- commands ---

wxString CView::getMenuText(int id, const wxString& accelerator) const {
    wxString text;
    if (const SZoomCommand* command = findZoomCommand(id)) text = peru::localizeToWx(command->key, command->text);
    // wx menus show what follows a tab as the shortcut. The tool bar passes an empty one to get
    // the bare text.
    if (!accelerator.empty()) text += "\t" + accelerator;
    return text;
}

void CView::buildViewMenu(wxMenu* menu) {
    if (!menu) return;
    menu->Append(new wxMenuItem(menu, kViewZoomAll, getMenuText(kViewZoomAll, "F8")));
    for (const int id : {kViewZoomIn, kViewZoomOut}) {
        // Both ids are in kZoomCommands, so the lookup cannot answer null here; an id added to
        // this loop needs an entry there. The menu takes over the item.
        auto* item = new wxMenuItem(menu, id, getMenuText(id, findZoomCommand(id)->accelerator));
        item->SetBitmap(zoomImage(id));
        menu->Append(item);
    }
}

void CView::buildToolBar(wxEvtHandler*, wxToolBar* toolBar) {
    if (!toolBar) return;
    // Realize is left to the caller, who has to call it once all tools are added.
    for (const int id : {kViewZoomAll, kViewZoomIn, kViewZoomOut}) {
        const wxString text = getMenuText(id, wxEmptyString);
        toolBar->AddTool(id, text, zoomImage(id), wxNullBitmap, wxITEM_NORMAL, text, wxEmptyString);
    }
}

void CView::addAccelerators(std::vector<wxAcceleratorEntry>& entries) {
    // These are the keys that work; the shortcuts in kZoomCommands and in the menu are only text
    // and have to be kept in step with them.
    entries.emplace_back(wxACCEL_NORMAL, WXK_F8, kViewZoomAll);
    entries.emplace_back(wxACCEL_CTRL, int('U'), kViewZoomIn);
    entries.emplace_back(wxACCEL_CTRL, int('J'), kViewZoomOut);
}

// --- resource handler ---

wxIMPLEMENT_DYNAMIC_CLASS(CViewXmlHandler, wxXmlResourceHandler);

CViewXmlHandler::CViewXmlHandler() { AddWindowStyles(); }

// The class name that resource files must give for this handler to take the node.
bool CViewXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "CView"); }

wxObject* CViewXmlHandler::DoCreateResource() {
    // Uses an instance the caller supplied or makes one by the default constructor; either way the
    // window itself only comes into being with Create.
    XRC_MAKE_INSTANCE(view, CView)
    view->Create(m_parentAsWindow, GetID(), GetPosition("pos"), GetSize("size"));
    // Applies the attributes common to all windows in a resource, which needs the created window.
    SetupWindow(view);
    return view;
}

}  // namespace graphics::components
