// The base of every change to the elements of a document: the elements the
// change works on, in the order they were given, and the container they
// live in.
#pragma once

#include <vector>

#include "graphics/GraphicContainer.h"
#include "graphics/Operation.h"

namespace graphics {
namespace components {

class COperationElement : public COperation {
public:
    // The container may be null.
    COperationElement(CGraphicContainer* container, const wxString& name);
    // Releases the container, then the elements first to last.
    ~COperationElement() override;

    // The same element may be given twice; subclasses that cannot bear it say so.
    virtual void addElement(CGraphicElement* element);
    int getElementCount() const { return static_cast<int>(m_elements.size()); }
    // 0 <= index < getElementCount().
    peru::P<CGraphicElement> getElement(int index) const { return m_elements.at(static_cast<size_t>(index)); }
    peru::P<CGraphicContainer> getContainer() const { return m_pContainer; }

protected:
    bool holdsElement(const CGraphicElement* element) const;

    std::vector<peru::P<CGraphicElement>> m_elements;
    peru::P<CGraphicContainer> m_pContainer;
};

}  // namespace components
}  // namespace graphics
