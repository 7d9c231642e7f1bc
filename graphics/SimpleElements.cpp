/*
 * Paints the small figures, copies and loads them, and makes new ones. Painting sends document
 * coordinates through the matrix of the paint pass, turns the result into whole pixels and hands
 * those to the DC. Line, arrow and dimension keep their two end points beside the box of the base
 * class, and setPoints derives the box from the points, so the two agree as long as changes go
 * through it. Loading starts with the base class, because arrow and dimension can rebuild their
 * points from the box it has read.
 */
#include "graphics/SimpleElements.h"

#include <algorithm>
#include <cmath>

#include <wx/dc.h>
#include <wx/graphics.h>

#include "base/object/Cast.h"
#include "graphics/CrispPixels.h"
#include "graphics/XmlValues.h"

namespace graphics {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The small figures are not picked on the canvas by default.
constexpr int kNotPickable = kGraphicFlagNew | kGraphicFlagSelectable;

// Whole pixels are taken only after the transform, so the zoom does not magnify the rounding.
wxRect pixelBox(const CPaintInfo& info, const CVector2D& centre, const CVector2D& size) {
    CRect2D box;
    box.setCenterAndSize(centre.x, centre.y, size.x, size.y);
    return transformRect(info.m_matrix, box).toPixelBounds();
}

// Truncated towards zero, as the integer DC calls take them.
wxPoint toInts(const CVector2D& v) { return {int(v.x), int(v.y)}; }

// The box of a line between two points, one unit larger each way for a dimension.
void setLineBox(CGraphicElement& element, const CVector2D& start, const CVector2D& end, double extra) {
    // The size passed on is signed and so keeps the direction of the line: (10,20) to (4,50)
    // without extra gives centre (7,35) and size (-6,30). readLinePoints depends on that sign to
    // tell start from end.
    element.setCenter(start.add(end).scale(0.5));
    element.setSize({end.x - start.x + extra, end.y - start.y + extra});
}

void writeLinePoints(wxXmlNode* node, const CVector2D& start, const CVector2D& end) {
    writePointNode(node, "start", start);
    writePointNode(node, "end", end);
}

// Files that never held the points still hold the box they made.
void readLinePoints(const wxXmlNode* node, const CVector2D& centre, const CVector2D& size, CVector2D& start,
                    CVector2D& end) {
    // The points worked out from the box go in first as defaults, and stored ones are read over
    // them. Centre (7,35) and size (-6,30) give back (10,20) and (4,50).
    start = centre.subtract(size.scale(0.5));
    end = centre.add(size.scale(0.5));
    readPointNode(node, "start", start);
    readPointNode(node, "end", end);
}

}  // namespace

// --- paper ---

CGraphicPaper::CGraphicPaper() { m_nFlags &= ~kNotPickable; }

void CGraphicPaper::paint(const CPaintInfo& info) {
    wxDC& dc = *info.m_pDC;
    const CCrispPixels crisp(dc);
    const wxRect r = pixelBox(info, m_center, m_size);
    dc.SetPen(wxPen(wxColour(100, 100, 100, 255), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(wxColour(240, 240, 240, 255), wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(r.x, r.y, r.width, r.height);
    dc.SetPen(*wxBLACK_PEN);
    // The shadow lies one pixel outside the rectangle. wx leaves out the last point of a line,
    // hence the + 1: for a box of 100 by 50 at the origin this line covers x 2 to 100 at y 50, and
    // the next one y 1 to 49 at x 100.
    dc.DrawLine(r.x + 2, r.y + r.height, r.x + r.width + 1, r.y + r.height);
    dc.DrawLine(r.x + r.width, r.y + 1, r.x + r.width, r.y + r.height);
}

// --- two points ---

CGraphicTwoPoints::CGraphicTwoPoints(double boxMargin) : m_pen(*wxBLACK_PEN), m_boxMargin(boxMargin) {
    m_nFlags &= ~kNotPickable;
}

void CGraphicTwoPoints::setPoints(const CVector2D& start, const CVector2D& end) {
    setLineBox(*this, start, end, m_boxMargin);
    m_start = start;
    m_end = end;
    // Comes last, so that whoever is told finds points and box already in agreement.
    notifyChanged();
}

void CGraphicTwoPoints::transformBounds(const CMatrix& matrix) {
    // The box is rebuilt instead of scaled, so a dimension's margin stays one unit: doubling (0,0)
    // to (10,0) turns the size (11,1) into (21,1), not (22,2).
    setPoints(transformPoint(matrix, m_start), transformPoint(matrix, m_end));
}

void CGraphicTwoPoints::writeXml(wxXmlNode* node, IResourceOutputStore* store) const {
    CGraphicElement::writeXml(node, store);
    writeLinePoints(node, m_start, m_end);
}

// --- line ---

CGraphicLine::CGraphicLine() : CGraphicTwoPoints(0.0) {}
CGraphicLine::~CGraphicLine() = default;

void CGraphicLine::paint(const CPaintInfo& info) {
    wxDC& dc = *info.m_pDC;
    const CCrispPixels crisp(dc);
    dc.SetPen(m_pen);
    dc.DrawLine(toInts(transformPoint(info.m_matrix, m_start)), toInts(transformPoint(info.m_matrix, m_end)));
}

void CGraphicLine::assign(const peru::IBase* other) {
    CGraphicElement::assign(other);
    const CGraphicLine* source = peru::tryCast<const CGraphicLine>(other);
    // Another kind of element gives only what the base class copies, and pen and points stay as
    // they were. The points go through setPoints so that the box is rebuilt with them.
    if (!source || source == this) return;
    m_pen = source->m_pen;
    setPoints(source->m_start, source->m_end);
}

void CGraphicLine::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    CGraphicElement::readXml(node, store);
    readPointNode(node, "start", m_start);
    readPointNode(node, "end", m_end);
}

// --- point ---

CGraphicPoint::CGraphicPoint() { m_nFlags &= ~kNotPickable; }

CGraphicPoint::CGraphicPoint(const CVector2D& position) : CGraphicPoint() {
    m_center = position;
    m_size = CVector2D();
}

CGraphicPoint::~CGraphicPoint() = default;

// --- circle ---

CGraphicCircle::CGraphicCircle() : m_pen(*wxBLACK_PEN), m_brush(*wxBLACK_BRUSH) { m_nFlags &= ~kNotPickable; }
CGraphicCircle::~CGraphicCircle() = default;

void CGraphicCircle::paint(const CPaintInfo& info) {
    CRect2D box;
    box.setCenterAndSize(m_center.x, m_center.y, m_size.x, m_size.y);
    const CRect2D r = transformRect(info.m_matrix, box);
    const CVector2D centre = r.getCenter();
    wxDC& dc = *info.m_pDC;
    const CCrispPixels crisp(dc);
    dc.SetPen(m_pen);
    dc.SetBrush(m_brush);
    // The radius comes from the width alone, as in hitTest, while the height only helps to place
    // the centre. A box of 40 by 20 at scale 2 gives radius 40.
    dc.DrawCircle(int(centre.x), int(centre.y), int(r.width / 2));
}

bool CGraphicCircle::hitTest(int x, int y) const {
    // A point exactly on the edge misses: with width 40, a distance of 19.9 hits and 20 does not.
    // A circle of width zero is never hit.
    return CVector2D(x, y).subtract(m_center).length() < m_size.x / 2;
}

void CGraphicCircle::assign(const peru::IBase* other) {
    CGraphicElement::assign(other);
    const CGraphicCircle* source = peru::tryCast<const CGraphicCircle>(other);
    if (!source || source == this) return;
    m_pen = source->m_pen;
    m_brush = source->m_brush;
}

// --- rectangle ---

CGraphicRectangle::CGraphicRectangle() : m_pen(*wxBLACK_PEN), m_brush(*wxBLACK_BRUSH) {
    m_nFlags &= ~kNotPickable;
}

CGraphicRectangle::CGraphicRectangle(const CRect2D& box, const wxPen& pen, const wxBrush& brush)
    : CGraphicRectangle() {
    setSize(box.getSize());
    setCenter(box.getCenter());
    m_pen = pen;
    m_brush = brush;
}

CGraphicRectangle::~CGraphicRectangle() = default;

void CGraphicRectangle::paint(const CPaintInfo& info) {
    const wxRect r = pixelBox(info, m_center, m_size);
    wxDC& dc = *info.m_pDC;
    const CCrispPixels crisp(dc);
    dc.SetPen(m_pen);
    dc.SetBrush(m_brush);
    dc.DrawRectangle(r.x, r.y, r.width, r.height);
}

void CGraphicRectangle::assign(const peru::IBase* other) {
    CGraphicElement::assign(other);
    const CGraphicRectangle* source = peru::tryCast<const CGraphicRectangle>(other);
    if (!source || source == this) return;
    m_pen = source->m_pen;
    m_brush = source->m_brush;
}

// --- arrow ---

CGraphicArrow::CGraphicArrow() : CGraphicTwoPoints(0.0), m_brush(*wxBLACK_BRUSH) {}
CGraphicArrow::~CGraphicArrow() = default;

void CGraphicArrow::paint(const CPaintInfo& info) {
    // Floored first, because toInts alone would move negative coordinates the other way: -0.5
    // becomes -1 here, but 0 by truncation. The points are already in device pixels, and so are
    // the 8 and 5 of the head.
    drawArrow(*info.m_pDC, transformPoint(info.m_matrix, m_start).floor(),
              transformPoint(info.m_matrix, m_end).floor(), 8.0, 5.0);
}

void CGraphicArrow::drawArrow(wxDC& dc, const CVector2D& start, const CVector2D& end, double headLength,
                              double headHalfWidth) const {
    const CCrispPixels crisp(dc);
    dc.SetPen(m_pen);
    dc.SetBrush(m_brush);
    // For an arrow from (0,0) to (100,0) with head 8 and 5, back is (-1,0), the base of the head
    // lies at (92,0) and its corners at (92,-5) and (92,5). The shaft runs right up to the tip and
    // the head is painted over it.
    const CVector2D back = start.subtract(end).normalized();
    const CVector2D across = CVector2D::rotateQuarterTurn(back.x, back.y);
    dc.DrawLine(toInts(start), toInts(end));
    const CVector2D base = end.add(back.scale(headLength));
    const wxPoint head[3] = {toInts(end), toInts(base.subtract(across.scale(headHalfWidth))),
                             toInts(base.add(across.scale(headHalfWidth)))};
    dc.DrawPolygon(3, head, 0, 0, wxODDEVEN_RULE);
}

void CGraphicArrow::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    CGraphicElement::readXml(node, store);
    // The points are set directly and not through setPoints, so the box stays as it was read.
    readLinePoints(node, m_center, m_size, m_start, m_end);
}

// --- dimension ---

CGraphicDimension::CGraphicDimension() : CGraphicTwoPoints(1.0) {}
CGraphicDimension::~CGraphicDimension() = default;

void CGraphicDimension::paint(const CPaintInfo& info) {
    const CVector2D p1 = transformPoint(info.m_matrix, m_start);
    const CVector2D p2 = transformPoint(info.m_matrix, m_end);
    wxDC& dc = *info.m_pDC;
    const CCrispPixels crisp(dc);
    dc.SetPen(m_pen);
    dc.DrawLine(toInts(p1), toInts(p2));
    // Only an exactly vertical line gets horizontal ticks; slanted ones get vertical ticks like a
    // horizontal line. Each tick reaches 3 document units to both sides, so at scale 2 it runs
    // from 6 pixels above the end to 6 below.
    if (p1.x != p2.x) {
        const double a = 3 * getMatrixScaleX(info.m_matrix);
        dc.DrawLine(toInts({p1.x, p1.y - a}), toInts({p1.x, p1.y + a}));
        dc.DrawLine(toInts({p2.x, p2.y - a}), toInts({p2.x, p2.y + a}));
    } else {
        const double a = 3 * getMatrixScaleY(info.m_matrix);
        dc.DrawLine(toInts({p1.x - a, p1.y}), toInts({p1.x + a, p1.y}));
        dc.DrawLine(toInts({p2.x - a, p2.y}), toInts({p2.x + a, p2.y}));
    }
}

void CGraphicDimension::readXml(const wxXmlNode* node, IResourceInputStore* store) {
    CGraphicElement::readXml(node, store);
    // Takes off the margin that setPoints added, and has to match the 1.0 given to the
    // constructor: size (11,1) becomes (10,0) before it is halved around the centre.
    readLinePoints(node, m_center, m_size.subtractScalar(1.0), m_start, m_end);
}

// --- dummy ---

CGraphicDummy::CGraphicDummy() { m_nFlags &= ~kNotPickable; }

// --- factories and angles ---

peru::P<CGraphicElement> newGraphicPaper() { return peru::makeObject<CGraphicPaper>(); }
peru::P<CGraphicElement> newGraphicLine() { return peru::makeObject<CGraphicLine>(); }
peru::P<CGraphicElement> newGraphicPoint() { return peru::makeObject<CGraphicPoint>(); }
peru::P<CGraphicElement> newGraphicCircle() { return peru::makeObject<CGraphicCircle>(); }
peru::P<CGraphicElement> newGraphicRectangle() { return peru::makeObject<CGraphicRectangle>(); }
peru::P<CGraphicElement> newGraphicArrow() { return peru::makeObject<CGraphicArrow>(); }
peru::P<CGraphicElement> newGraphicDimension() { return peru::makeObject<CGraphicDimension>(); }
peru::P<CGraphicElement> newGraphicDummy() { return peru::makeObject<CGraphicDummy>(); }

peru::P<CGraphicPoint> newFreeFormPoint(const CVector2D& position) {
    return peru::makeObject<CGraphicPoint>(position);
}

double pointAngle(const CVector2D& p1, const CVector2D& p2) {
    const CVector2D d = p2.subtract(p1);
    const double length = d.length();
    // Equal points have no direction; a rotation drag must not store a NaN.
    if (!(length > 0)) return 0.0;
    // Rounding can push the quotient just past 1, where acos would return NaN.
    double a = std::acos(std::clamp(d.x / length, -1.0, 1.0));
    // acos covers only 0 to pi, so the y direction picks the half. From (0,0) to (0,-10), straight
    // up on the screen, acos gives pi/2, the sign turns it to -pi/2 and the loop to 3 pi/2.
    if (p1.y > p2.y) a = -a;
    while (a < 0) a += kTwoPi;
    return a + 0.0;  // no negative zero
}

// Takes degrees, whereas pointAngle returns radians. Truncation makes 90.7 pass and 89.9 fail.
bool isMultipleOf90(double angle) { return std::fmod(std::trunc(angle), 90.0) == 0; }

}  // namespace graphics
