// The window every canvas is built on: it shows one graphic document fitted
// into its client area, zooms and scrolls it, draws rulers, a caption bar
// and a background around it, paints extra layers and on-canvas controls,
// and routes the mouse to overridable element handlers while it tracks what
// the mouse hovers. It changes nothing in the document itself.
#pragma once

#include <memory>
#include <vector>

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include "base/object/Pointer.h"
#include "graphics/GraphicContainer.h"
#include "graphics/PaintInfo.h"
#include "graphics/view/EventHub.h"
#include "graphics/view/GraphicControls.h"

class wxMenu;
class wxToolBar;

namespace graphics::components {

class IView {
public:
    virtual ~IView() = default;
    // Null when no document is shown.
    virtual peru::P<graphics::CGraphicContainer> getContainer() const = 0;
    virtual void setContainer(graphics::CGraphicContainer* container) = 0;
};

// Extra drawing on a view's canvas, through the view's paint information.
class IPainter : public virtual peru::IBase {
public:
    virtual void paint(IView* view, const graphics::CPaintInfo& info) = 0;
};

// An extra container drawn and hit-tested with the document.
struct SViewLayer {
    // At most 0 drawn behind the document, above 0 in front; hit-tested in front of the
    // document from 0 up, behind it below 0.
    int m_nOrder = -1;
    peru::P<graphics::CGraphicContainer> m_drawn;
    peru::P<graphics::CGraphicContainer> m_hit;
    peru::P<CGraphicControls> m_controls;
    // When set, draws the layer alone.
    peru::P<IPainter> m_painter;
    bool m_bBlinking = false;
    // A graphics::CGraphicDocumentMask the hit container is drawn through.
    peru::P<graphics::CGraphicContainer> m_mask;
};

class CTimer : public wxTimer {
public:
    CTimer(wxEvtHandler* owner, int id) : wxTimer(owner, id) {}
};

// One tick of a ruler: the pixel along the ruler, the tick's length and the label (empty for
// none).
struct SRulerTick {
    int position;
    int length;
    wxString label;
};

enum EViewIds {
    kViewZoomIn = 6099,
    kViewZoomOut = 6100,
    kViewZoomAll = 6101,
    kViewBlinkTimer = 6102,
    kViewHorizontalBar = 6103,
    kViewVerticalBar = 6104,
};

// The flags the view's own mouse handling hit-tests with.
constexpr int kViewHitFlags = 17;

class CView : public wxWindow, public IView {
public:
    // Only an object until Create.
    CView();
    // The view draws its one-pixel frame itself unless the style has wxBORDER_NONE; the
    // toolkit window gets no border of its own.
    CView(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
          const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~CView() override;

    peru::P<graphics::CGraphicContainer> getContainer() const override;
    // Keeps the zoom; the new document's content box is fitted.
    void setContainer(graphics::CGraphicContainer* container) override;

    // Client and paint DCs keep device coordinates.
    void PrepareDC(wxDC&) override {}

    virtual void setMaskDocument(graphics::CGraphicContainer* mask);
    virtual void clearLayers();
    virtual void resetDocument();
    virtual graphics::CRect2D getDocumentRect() const;
    // Pixels: the client rectangle inside the border and the rulers.
    virtual graphics::CRect2D getContentArea() const;
    virtual graphics::CRect2D getViewArea(bool withMargins) const;
    // Used while its width and height are both non-zero.
    virtual void setViewAreaOverride(const graphics::CRect2D& area);
    virtual bool isCaptionOverlaid() const;
    virtual void setCaptionOverlaid(bool overlaid);
    virtual void buildToolBar(wxEvtHandler* handler, wxToolBar* toolBar);
    virtual void buildViewMenu(wxMenu* menu);
    virtual void addAccelerators(std::vector<wxAcceleratorEntry>& entries);
    virtual wxString getMenuText(int id, const wxString& accelerator) const;
    // The topmost element or control under the logical pixel point whose flags share a bit
    // with flags: front layers, the document, back layers.
    virtual peru::P<graphics::CGraphicBase> hitTest(int x, int y, const graphics::CPaintInfo& info, int flags);
    virtual void paintBackground(graphics::CPaintInfo& info, int width, int height);
    virtual void paintContent(graphics::CPaintInfo& info);
    virtual void paintDocument(graphics::CPaintInfo& info);
    virtual void paintFrontLayers(graphics::CPaintInfo& info);
    virtual void paintBackLayers(graphics::CPaintInfo& info);
    virtual void paintHeaders(graphics::CPaintInfo& info);
    virtual void paintWithPainter(graphics::CPaintInfo& info);
    virtual void paintLabel(graphics::CPaintInfo& info);
    virtual void paintOverlays(graphics::CPaintInfo& info);
    virtual void paintCaption(graphics::CPaintInfo& info);
    virtual void paintLayer(graphics::CPaintInfo& info, const SViewLayer& layer);
    virtual void onPaint(wxPaintEvent& event);
    virtual void onScroll(wxScrollEvent& event);
    virtual void onMouseMove(wxMouseEvent& event);
    // The element or control under the mouse, by the view's own hit flags.
    peru::P<graphics::CGraphicBase> hitAtMouse(wxMouseEvent& event);
    virtual void onMouseDown(wxMouseEvent& event);
    virtual void onMouseUp(wxMouseEvent& event);
    virtual void onDoubleClick(wxMouseEvent& event);
    virtual void onMouseLeave(wxMouseEvent& event);
    virtual void onEraseBackground(wxEraseEvent& event);
    virtual void onElementMouseDown(wxMouseEvent& event, graphics::CGraphicBase* hit);
    virtual void onElementDoubleClicked(wxMouseEvent& event, graphics::CGraphicBase* hit);
    virtual void onElementEvent(wxMouseEvent& event, graphics::CGraphicBase* hit);
    virtual void onElementEnter(wxMouseEvent& event, graphics::CGraphicBase* hit);
    virtual void onElementMouseMove(wxMouseEvent& event, graphics::CGraphicBase* hit);
    virtual void updateCursor(graphics::CGraphicBase* object);
    virtual void fillPaintInfo(graphics::CPaintInfo& info);
    // Keeps the last transform without a document or with an empty fit rectangle.
    virtual void updateTransform();
    virtual void setDocumentRect(const graphics::CRect2D& rect);
    virtual void updateScrollBars();

    // --- appearance ---
    void setColours(const graphics::CGradient& gradient);
    graphics::CGradient getColours() const { return m_background; }
    void setCaption(const wxString& caption);
    const wxString& getCaption() const { return m_sCaption; }
    void setCaptionVisible(bool visible);
    bool isCaptionVisible() const { return m_bCaptionVisible; }
    void setRulerVisible(bool visible);
    bool isRulerVisible() const { return m_bRulerVisible; }
    // 0 none, 1 horizontal, 2 vertical, 3 both.
    void setScrollBarMode(int mode);
    int getScrollBarMode() const { return m_nScrollBarMode; }
    void setPainter(IPainter* painter);
    void setMaskRectangle(const graphics::CRect2D& rect);
    void setMaskGraphic(graphics::CGraphicElement* element);
    bool hasStyleFlags(unsigned bits) const { return (m_nStyleFlags & bits) != 0; }
    void setStyleFlags(unsigned bits) { m_nStyleFlags |= bits; }
    void clearStyleFlags(unsigned bits) { m_nStyleFlags &= ~bits; }
    unsigned getStyleFlags() const { return m_nStyleFlags; }
    // Left, top, right, bottom, in pixels.
    void setMargins(int left, int top, int right, int bottom);
    void setCentreLabel(const wxString& label);

    // --- geometry, in document units unless said ---
    graphics::CRect2D getFitRect(bool zoomed) const;
    graphics::CRect2D getVisibleRect() const;
    void setZoom(double zoom);
    double getZoom() const { return m_dZoom; }
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void setViewRect(const graphics::CRect2D& rect);
    const graphics::CRect2D& getViewRect() const { return m_viewRect; }
    void ensureVisible(const graphics::CRect2D& rect);
    void layoutScrollBars();
    graphics::CVector2D deviceToDocument(const graphics::CVector2D& point) const;
    graphics::CVector2D documentToDevice(const graphics::CVector2D& point);
    const graphics::CMatrix& getTransform() const { return m_transform.getMatrix(); }
    const graphics::CVector2D& getScrollOrigin() const { return m_scrollOrigin; }
    wxScrollBar* getHorizontalScrollBar() const { return m_pHorizontalBar; }
    wxScrollBar* getVerticalScrollBar() const { return m_pVerticalBar; }
    // The ticks of the top (horizontal) or left ruler of the last transform.
    std::vector<SRulerTick> getRulerTicks(bool horizontal, const graphics::CMatrix& matrix) const;

    // --- layers; each answers the new layer's index ---
    int addControlsLayer(int order, CGraphicControls* controls);
    int addGraphicLayer(int order, graphics::CGraphicContainer* container, graphics::CGraphicContainer* mask,
                        bool blinking);
    const std::vector<SViewLayer>& getLayers() const { return m_layers; }

    // --- painting and hover ---
    // The whole view, through one off-screen bitmap of the client size.
    void paintTo(wxDC& target);
    const std::vector<peru::P<graphics::CGraphicBase>>& getHoveredObjects() const { return m_hovered; }
    const graphics::CVector2D& getLastMousePosition() const { return m_lastMousePosition; }
    bool getBlinkState() const { return m_bBlinkState; }
    CTimer* getBlinkTimer() const { return m_pBlinkTimer.get(); }
    const wxBitmap* getCaptionCache() const { return m_pCaptionCache.get(); }

    // Told after every resize.
    CNotifyHub* getNotifyHub() const { return m_pNotifyHub.get(); }

protected:
    bool hasFrame() const;
    // The client rectangle inside the one-pixel frame.
    graphics::CRect2D getFramedArea() const;

    peru::P<graphics::CGraphicContainer> m_pDocument;
    peru::P<graphics::CGraphicContainer> m_pMaskDocument;
    std::vector<SViewLayer> m_layers;
    graphics::CTransformStack m_transform;

private:
    void init();
    void onTimer(wxTimerEvent& event);
    void onSize(wxSizeEvent& event);
    void onZoomIn(wxCommandEvent& event);
    void onZoomOut(wxCommandEvent& event);
    void onZoomAll(wxCommandEvent& event);
    graphics::CRect2D getBarFreeArea() const;

    graphics::CGradient m_background;
    peru::P<IPainter> m_pPainter;
    bool m_bRulerVisible = false;
    bool m_bCaptionVisible = false;
    unsigned m_nStyleFlags = 0;
    graphics::CVector2D m_lastMousePosition;
    std::vector<peru::P<graphics::CGraphicBase>> m_hovered;
    wxString m_sLabel;
    int m_nMarginLeft = 4;
    int m_nMarginTop = 4;
    int m_nMarginRight = 4;
    int m_nMarginBottom = 4;
    std::unique_ptr<CTimer> m_pBlinkTimer;
    bool m_bBlinkState = true;
    bool m_bCaptionOverlaid = true;
    int m_nScrollBarMode = 0;
    peru::P<CNotifyHub> m_pNotifyHub;
    wxScrollBar* m_pVerticalBar = nullptr;
    wxScrollBar* m_pHorizontalBar = nullptr;
    graphics::CRect2D m_documentRect;
    graphics::CRect2D m_viewRect;
    double m_dZoom = 1.0;
    std::unique_ptr<wxBitmap> m_pCaptionCache;
    std::unique_ptr<wxBitmap> m_pCheckerboardCache;
    wxString m_sCaption;
    graphics::CVector2D m_scrollOrigin;
    graphics::CRect2D m_viewAreaOverride;
    int m_nUnitMode = 0;
    bool m_bFramed = true;

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CView);
};

// Builds views from resource nodes of class "CView"; the program registers none.
class CViewXmlHandler : public wxXmlResourceHandler {
public:
    CViewXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CViewXmlHandler);
};

// Text with "img[NAME]" tags, each drawn as the skin bitmap of that name centred on the line,
// and "font[WORD]" tags (BOLD, NORMAL, LIGHT) that change the DC font's weight for the rest.
void drawMarkedUpText(wxDC& dc, const wxString& text, int x, int y);
// Only the "font[...]" tags; answers the width drawn. The changed font stays on the DC.
int drawFontMarkedText(wxDC& dc, const wxString& text, int x, int y);

}  // namespace graphics::components
