// One mouse drag that changes the selected elements: the controller the
// editor feeds with pointer positions, the information about what is
// dragged, and the snap lines that other elements, the on-canvas controls
// and the page offer to align with. Everything but painting works without
// a display.
#pragma once

#include <functional>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "base/object/Pointer.h"
#include "graphics/GraphicContainer.h"
#include "graphics/Operation.h"
#include "graphics/view/GraphicControls.h"

namespace graphics::components {

// One bit per kind of snap line. X kinds are vertical lines at the point's x, y kinds
// horizontal lines at its y.
enum ESnapLineKind {
    kSnapElementEdgeX = 1,
    kSnapElementEdgeY = 2,
    kSnapControlCenterX = 16,
    kSnapControlCenterY = 32,
    kSnapControlEdgeX = 64,
    kSnapControlEdgeY = 128,
    kSnapElementCenterX = 256,
    kSnapElementCenterY = 512,
    kSnapPageCenterX = 1024,
    kSnapPageCenterY = 2048,
    kSnapPageEdgeX = 4096,
    kSnapPageEdgeY = 8192,
};

constexpr int kSnapKindsX = kSnapElementEdgeX | kSnapControlCenterX | kSnapControlEdgeX | kSnapElementCenterX |
                            kSnapPageCenterX | kSnapPageEdgeX;
constexpr int kSnapKindsY = kSnapElementEdgeY | kSnapControlCenterY | kSnapControlEdgeY | kSnapElementCenterY |
                            kSnapPageCenterY | kSnapPageEdgeY;
// Every edge of elements, controls and the page.
constexpr int kSnapMaskEdges = 0x30C3;
// Centres of the controls and of the page.
constexpr int kSnapMaskCenters = 0x0C30;
constexpr int kSnapMaskElementCenters = 0x0300;
constexpr int kSnapMaskAllCenters = kSnapMaskCenters | kSnapMaskElementCenters;
constexpr int kSnapMaskVerticalEdges = 0x1041;
constexpr int kSnapMaskHorizontalEdges = 0x2082;

// --- modifier keys ---

enum class EDragKey { Alt, Control, Shift };
using DragKeyReader = std::function<bool(EDragKey)>;
// Whether the key is held right now, as the installed reader answers; by default the
// keyboard's state.
bool isDragKeyDown(EDragKey key);
// An empty reader goes back to the keyboard.
void setDragKeyReader(DragKeyReader reader);

// The localized text with its placeholder (the name between percent signs) replaced by the
// picture mark of the key name.
wxString makeKeyHint(const char* id, const char* defaultText, const wxString& placeholder,
                     const wxString& keyName);
// 4 pixels in document units at the matrix's average scale; 0 for a matrix without scale.
double snapThreshold(const graphics::CMatrix& matrix);

// Keeps the document's update bracket open for its lifetime, and closed on every way out.
class CDocumentUpdate {
public:
    explicit CDocumentUpdate(graphics::CGraphicContainer* document) : m_pDocument(document) {
        if (m_pDocument) m_pDocument->beginUpdate();
    }
    ~CDocumentUpdate() {
        if (m_pDocument) m_pDocument->endUpdate();
    }
    CDocumentUpdate(const CDocumentUpdate&) = delete;
    CDocumentUpdate& operator=(const CDocumentUpdate&) = delete;

private:
    peru::P<graphics::CGraphicContainer> m_pDocument;
};

// --- snap lines and matches ---

class CDragInfo : public peru::CObject {
public:
    void setPoint(const graphics::CVector2D& point) { m_point = point; }
    graphics::CVector2D getPoint() const { return m_point; }
    void setKind(int kind) { m_nKind = kind; }
    int getKind() const { return m_nKind; }
    void setElement(graphics::CGraphicElement* element) { m_pElement = element; }
    peru::P<graphics::CGraphicElement> getElement() const { return m_pElement; }

private:
    graphics::CVector2D m_point;
    int m_nKind = 4;
    // Null for lines of the page and of controls.
    peru::P<graphics::CGraphicElement> m_pElement;
};

class CDragResult : public peru::CObject {
public:
    void setFrom(const graphics::CVector2D& from) { m_from = from; }
    graphics::CVector2D getFrom() const { return m_from; }
    void setTo(const graphics::CVector2D& to) { m_to = to; }
    graphics::CVector2D getTo() const { return m_to; }
    void setKind(int kind) { m_nKind = kind; }
    int getKind() const { return m_nKind; }
    void setElement(graphics::CGraphicElement* element) { m_pElement = element; }
    peru::P<graphics::CGraphicElement> getElement() const { return m_pElement; }
    // A red guide line for an edge match; centre matches draw nothing here.
    void paint(const graphics::CPaintInfo& info) const;

private:
    // The matched line's point.
    graphics::CVector2D m_from;
    // The dragged object's point, moved onto the line.
    graphics::CVector2D m_to;
    int m_nKind = 1;
    peru::P<graphics::CGraphicElement> m_pElement;
};

using DragResults = std::vector<peru::P<CDragResult>>;

// The guide lines of the results and a red frame around each matched element that is not
// the page's background.
void paintSnapResults(const graphics::CPaintInfo& info, const DragResults& results);

// --- what is dragged ---

class CDragInfos : public peru::CObject {
public:
    CDragInfos();
    ~CDragInfos() override;

    // Empties the element list; the rectangle and the angle stay.
    virtual void clear();
    virtual void add(graphics::CGraphicElement* element);

    void setContainer(graphics::CGraphicContainer* container) { m_pContainer = container; }
    peru::P<graphics::CGraphicContainer> getContainer() const { return m_pContainer; }
    void setControls(CGraphicControls* controls) { m_pControls = controls; }
    peru::P<CGraphicControls> getControls() const { return m_pControls; }
    int getCount() const { return static_cast<int>(m_elements.size()); }
    peru::P<graphics::CGraphicElement> getElement(int index) const { return m_elements.at(size_t(index)); }
    // The union of the elements' axis-aligned boxes around their turned outlines.
    graphics::CRect2D getBoundingRect() const { return m_boundingRect; }
    // Shared by all elements, else 0.
    double getAngle() const { return m_dAngle; }
    // The angle in whole degrees is no multiple of 90.
    bool isOffAxis() const;

    // The lines are built from the page on the first call of any of these that reads them,
    // and only then.
    void addLine(CDragInfo* line) { m_lines.emplace_back(line); }
    int getLineCount();
    peru::P<CDragInfo> getLine(int index);
    // Some line's kind shares a bit with the mask.
    bool hasLine(int mask);
    bool areLinesBuilt() const { return m_bLinesBuilt; }

    // Looks for the lines of the mask nearest to (x, y), per axis. bestX and bestY come in as
    // the offsets to beat and leave as the best found; offsetX and offsetY are set to the
    // offset of each axis that matched. A line as near as the best is a tie and is listed
    // beside it; a nearer one replaces the list. True when any line matched.
    bool snapPoint(int mask, double x, double y, double& bestX, double& bestY, double& offsetX, double& offsetY,
                   DragResults& resultsX, DragResults& resultsY);
    // The point within the threshold; x results first, then y. Offsets without a match are 0.
    bool snapSinglePoint(int mask, const graphics::CVector2D& point, double threshold, double& offsetX,
                         double& offsetY, DragResults& results);
    // The best match of the top-left corner, the bottom-right corner and the centre.
    bool snapRect(int mask, const graphics::CRect2D& rect, double threshold, double& offsetX, double& offsetY,
                  DragResults& results);

private:
    void buildLines();
    void addLineAt(const graphics::CVector2D& point, int kind, graphics::CGraphicElement* element);

    std::vector<peru::P<graphics::CGraphicElement>> m_elements;
    std::vector<peru::P<CDragInfo>> m_lines;
    peru::P<graphics::CGraphicContainer> m_pContainer;
    double m_dAngle = 0.0;
    bool m_bLinesBuilt = false;
    graphics::CRect2D m_boundingRect;
    peru::P<CGraphicControls> m_pControls;
};

// --- the controller ---

// The editor builds it, adds the controls of its handles, calls start and placeControls,
// then dragTo at every pointer movement, and at the end cancel, or finish and getOperation.
class CDragController : public peru::CObject {
public:
    // (x, y) is the press in logical pixels; matrix the view's document-to-pixel transform.
    CDragController(CGraphicControl* source, CDragInfos* infos, int x, int y, const graphics::CMatrix& matrix);
    ~CDragController() override;

    // Changes the elements live from their start state; true when the handles are to be
    // placed again and the view repainted.
    virtual bool dragTo(int x, int y, const graphics::CMatrix& matrix) = 0;
    virtual bool placeControls() { return true; }
    // Null when the drag changed nothing.
    virtual void getOperation(peru::P<COperation>& operation) = 0;
    virtual void start() = 0;
    virtual void cancel() = 0;
    // Puts the elements back; the operation then makes the change again.
    virtual void finish() = 0;
    virtual void paint(const graphics::CPaintInfo& info);
    // A stock cursor number; -1 the standard cursor.
    virtual int getCursorId() const { return -1; }
    virtual bool usesDragImage() const = 0;
    virtual wxString getStatusText() const { return wxString(); }

    void setBounds(const graphics::CRect2D& bounds);
    bool hasBounds() const { return m_bBoundsSet; }
    graphics::CRect2D getBounds() const { return m_bounds; }
    wxPoint getLastPoint() const { return m_lastPoint; }
    void addControl(CGraphicControl* control) { m_controls.emplace_back(control); }
    int getControlCount() const { return static_cast<int>(m_controls.size()); }
    peru::P<CGraphicControl> getControl(int index) const { return m_controls.at(size_t(index)); }
    peru::P<CGraphicControl> getSourceControl() const { return m_pSource; }
    peru::P<CDragInfos> getDragInfos() const { return m_pInfos; }
    // The press in document units.
    graphics::CVector2D getStartPoint() const { return m_startPoint; }

protected:
    peru::P<CGraphicControl> m_pSource;
    wxPoint m_lastPoint{0, 0};
    graphics::CVector2D m_startPoint;
    peru::P<CDragInfos> m_pInfos;
    std::vector<peru::P<CGraphicControl>> m_controls;
    graphics::CRect2D m_bounds;
    bool m_bBoundsSet = false;
};

}  // namespace graphics::components
