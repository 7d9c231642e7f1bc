// Named outlines that a free-form shape stretches over its box: a small document of point
// elements, taken in order as the corners of a polygon and centred on the origin. Four are
// built in (star, trapeze, triangle, parallelogram); the registry holds one of each and hands
// out fresh copies by name.
#pragma once

#include <vector>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/GraphicContainer.h"

class wxXmlNode;

namespace graphics {

class CFreeForm : public peru::CObject {
public:
    // Moves the document so that the centre of its bounding box is the origin.
    CFreeForm(const wxString& name, const peru::P<CGraphicContainer>& document);
    ~CFreeForm() override;

    virtual wxString getDisplayName() const = 0;
    // Shared, not copied.
    virtual peru::P<CGraphicContainer> getDocument() const;
    // A new outline of the same kind with the built-in points.
    virtual peru::P<CFreeForm> clone() const = 0;

    wxString getName() const { return m_sName; }
    // Into the "free-form" node the shape made: the name and the outline document.
    void writeXml(wxXmlNode* node, IResourceOutputStore* store) const;
    // The stored points replace the current ones as they are; they were stored centred.
    void readXml(const wxXmlNode* node, IResourceInputStore* store);

private:
    wxString m_sName;
    peru::P<CGraphicContainer> m_pDocument;
};

class CFreeFormStar : public CFreeForm {
public:
    CFreeFormStar();
    wxString getDisplayName() const override;
    peru::P<CFreeForm> clone() const override;
};

class CFreeFormTrapeze : public CFreeForm {
public:
    CFreeFormTrapeze();
    wxString getDisplayName() const override;
    peru::P<CFreeForm> clone() const override;
};

class CFreeFormTriangle : public CFreeForm {
public:
    CFreeFormTriangle();
    wxString getDisplayName() const override;
    peru::P<CFreeForm> clone() const override;
};

class CFreeFormParallelogram : public CFreeForm {
public:
    CFreeFormParallelogram();
    wxString getDisplayName() const override;
    peru::P<CFreeForm> clone() const override;
};

peru::P<CFreeForm> newFreeFormStar();
peru::P<CFreeForm> newFreeFormTrapeze();
peru::P<CFreeForm> newFreeFormTriangle();
peru::P<CFreeForm> newFreeFormParallelogram();

// The centres of the outline's point elements, in document order.
std::vector<CVector2D> getFreeFormPoints(const CGraphicContainer& document);

class CFreeFormManager : public peru::CObject {
public:
    // Made on first use; lives to process exit.
    static CFreeFormManager* getInstance();

    CFreeFormManager();
    ~CFreeFormManager() override;

    // The registered outline of exactly that name (case matters), or null.
    peru::P<CFreeForm> find(const wxString& name) const;
    // A fresh copy of the registered outline, or null.
    peru::P<CFreeForm> create(const wxString& name) const;
    const std::vector<peru::P<CFreeForm>>& getFreeForms() const { return m_freeForms; }

private:
    std::vector<peru::P<CFreeForm>> m_freeForms;
};

}  // namespace graphics
