/*
 * Holds the elements and the container of a change by counted pointers, so an element taken out of
 * the document lives on for an undo.
 */
#include "graphics/view/OperationElement.h"

#include <algorithm>

namespace graphics {
namespace components {

COperationElement::COperationElement(CGraphicContainer* container, const wxString& name)
    : COperation(name), m_pContainer(container) {}

COperationElement::~COperationElement() {
    m_pContainer.reset();
    // Released one by one, since the standard leaves open in which order a vector destroys its
    // elements.
    for (peru::P<CGraphicElement>& element : m_elements) element.reset();
    m_elements.clear();
}

void COperationElement::addElement(CGraphicElement* element) { m_elements.emplace_back(element); }

bool COperationElement::holdsElement(const CGraphicElement* element) const {
    return std::any_of(m_elements.begin(), m_elements.end(),
                       [element](const peru::P<CGraphicElement>& held) { return held.get() == element; });
}

}  // namespace components
}  // namespace graphics
