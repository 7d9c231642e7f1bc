// The small figures of a document beside text, image, table and shape: paper with its drop
// shadow, rectangle, circle, line, arrow, dimension line, the point that carries the corners
// of free-form outlines, and the dummy without content. They draw with plain integer wx DC
// calls and cannot be picked on the canvas unless made selectable.
#pragma once

#include <wx/brush.h>
#include <wx/pen.h>

#include "graphics/GraphicElement.h"

class wxDC;

namespace graphics {

class CGraphicPaper : public CGraphicElement {
public:
    CGraphicPaper();
    void paint(const CPaintInfo& info) override;
    int getType() const override { return kGraphicPaper; }
    wxString getCustomTypeName() const override { return wxString(); }
};

// A figure drawn between two points with a pen: line, arrow and dimension line.
class CGraphicTwoPoints : public CGraphicElement {
public:
    // The points are carried along.
    void transformBounds(const CMatrix& matrix) override;
    void writeXml(wxXmlNode* node, IResourceOutputStore* store) const override;

    // The box follows the points: centre between them, size end - start, plus the margin
    // each way.
    void setPoints(const CVector2D& start, const CVector2D& end);
    CVector2D getStart() const { return m_start; }
    CVector2D getEnd() const { return m_end; }
    wxPen getPen() const { return m_pen; }
    void setPen(const wxPen& pen) { m_pen = pen; }

protected:
    explicit CGraphicTwoPoints(double boxMargin);

    CVector2D m_start;
    CVector2D m_end;
    wxPen m_pen;

private:
    double m_boxMargin;
};

class CGraphicLine : public CGraphicTwoPoints {
public:
    CGraphicLine();
    ~CGraphicLine() override;

    void paint(const CPaintInfo& info) override;
    void assign(const peru::IBase* other) override;
    void readXml(const wxXmlNode* node, IResourceInputStore* store) override;
    int getType() const override { return kGraphicLine; }
    wxString getCustomTypeName() const override { return wxString(); }
};

class CGraphicPoint : public CGraphicElement {
public:
    CGraphicPoint();
    explicit CGraphicPoint(const CVector2D& position);
    ~CGraphicPoint() override;
    int getType() const override { return kGraphicPoint; }
    wxString getCustomTypeName() const override { return wxString(); }
};

class CGraphicCircle : public CGraphicElement {
public:
    CGraphicCircle();
    ~CGraphicCircle() override;

    void paint(const CPaintInfo& info) override;
    // Within half the width of the centre; the height does not count.
    bool hitTest(int x, int y) const override;
    void assign(const peru::IBase* other) override;
    int getType() const override { return kGraphicCircle; }
    wxString getCustomTypeName() const override { return wxString(); }

    wxPen getPen() const { return m_pen; }
    void setPen(const wxPen& pen) { m_pen = pen; }
    wxBrush getBrush() const { return m_brush; }
    void setBrush(const wxBrush& brush) { m_brush = brush; }

private:
    wxPen m_pen;
    wxBrush m_brush;
};

class CGraphicRectangle : public CGraphicElement {
public:
    CGraphicRectangle();
    CGraphicRectangle(const CRect2D& box, const wxPen& pen, const wxBrush& brush);
    ~CGraphicRectangle() override;

    void paint(const CPaintInfo& info) override;
    void assign(const peru::IBase* other) override;
    int getType() const override { return kGraphicRectangle; }
    wxString getCustomTypeName() const override { return wxString(); }

    wxPen getPen() const { return m_pen; }
    void setPen(const wxPen& pen) { m_pen = pen; }
    wxBrush getBrush() const { return m_brush; }
    void setBrush(const wxBrush& brush) { m_brush = brush; }

private:
    wxPen m_pen;
    wxBrush m_brush;
};

class CGraphicArrow : public CGraphicTwoPoints {
public:
    CGraphicArrow();
    ~CGraphicArrow() override;

    // The head keeps its size in device pixels at every zoom.
    void paint(const CPaintInfo& info) override;
    // Without stored points they come from the box.
    void readXml(const wxXmlNode* node, IResourceInputStore* store) override;
    int getType() const override { return kGraphicArrow; }
    wxString getCustomTypeName() const override { return wxString(); }

    // Sets the arrow's pen and brush on the DC; the head's corners lie headLength back from
    // the tip and headHalfWidth to each side.
    void drawArrow(wxDC& dc, const CVector2D& start, const CVector2D& end, double headLength,
                   double headHalfWidth) const;
    wxBrush getBrush() const { return m_brush; }
    void setBrush(const wxBrush& brush) { m_brush = brush; }

private:
    wxBrush m_brush;
};

// Its box is one unit larger each way than its points make.
class CGraphicDimension : public CGraphicTwoPoints {
public:
    CGraphicDimension();
    ~CGraphicDimension() override;

    // The line with short ticks across both ends.
    void paint(const CPaintInfo& info) override;
    // Without stored points they come from the box.
    void readXml(const wxXmlNode* node, IResourceInputStore* store) override;
    int getType() const override { return kGraphicDimension; }
    wxString getCustomTypeName() const override { return wxString(); }
};

class CGraphicDummy : public CGraphicElement {
public:
    CGraphicDummy();
    int getType() const override { return kGraphicDummy; }
    wxString getCustomTypeName() const override { return wxString(); }
};

peru::P<CGraphicElement> newGraphicPaper();
peru::P<CGraphicElement> newGraphicLine();
peru::P<CGraphicElement> newGraphicPoint();
peru::P<CGraphicElement> newGraphicCircle();
peru::P<CGraphicElement> newGraphicRectangle();
peru::P<CGraphicElement> newGraphicArrow();
peru::P<CGraphicElement> newGraphicDimension();
peru::P<CGraphicElement> newGraphicDummy();
// A point element at the position, of size zero.
peru::P<CGraphicPoint> newFreeFormPoint(const CVector2D& position);

// Radians in [0, 2 pi) from the positive x axis to the direction p1 -> p2, clockwise on the
// screen; 0 for equal points.
double pointAngle(const CVector2D& p1, const CVector2D& p2);
// The angle truncated to whole degrees is a multiple of 90.
bool isMultipleOf90(double angle);

}  // namespace graphics
