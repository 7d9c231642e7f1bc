#include "graphics/Operation.h"

namespace graphics {
namespace components {

// Children go first to last, before the name of the base.
COperationStack::~COperationStack() {
    for (peru::P<COperation>& child : m_children) child.reset();
    m_children.clear();
}

bool COperationStack::execute() {
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->execute()) continue;
        // The failing child made no change of its own to revert.
        while (i > 0) m_children[--i]->undo();
        return false;
    }
    return true;
}

void COperationStack::undo() {
    for (size_t i = m_children.size(); i > 0; --i) m_children[i - 1]->undo();
}

}  // namespace components
}  // namespace graphics
