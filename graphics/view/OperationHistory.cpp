#include "graphics/view/OperationHistory.h"

namespace graphics {
namespace components {

COperationHistory::~COperationHistory() { clear(); }

bool COperationHistory::execute(COperation* operation) {
    if (!operation || !operation->execute()) return false;
    while (m_nCurrent < getCount() - 1) m_operations.pop_back();
    // One more than the limit stays after the append.
    while (getCount() > kLimit) m_operations.erase(m_operations.begin());
    m_nCurrent = getCount();
    m_operations.emplace_back(operation);
    return true;
}

peru::P<COperation> COperationHistory::peekUndo() const {
    return canUndo() ? m_operations[static_cast<size_t>(m_nCurrent)] : nullptr;
}

peru::P<COperation> COperationHistory::peekRedo() const {
    return canRedo() ? m_operations[static_cast<size_t>(m_nCurrent + 1)] : nullptr;
}

void COperationHistory::undo() {
    if (!canUndo()) return;
    // The position moves before the change runs, so an error it raises leaves it moved.
    const peru::P<COperation> operation = m_operations[static_cast<size_t>(m_nCurrent--)];
    operation->undo();
}

bool COperationHistory::redo() {
    if (!canRedo()) return false;
    const peru::P<COperation> operation = m_operations[static_cast<size_t>(++m_nCurrent)];
    return operation->execute();
}

void COperationHistory::clear() {
    m_nCurrent = -1;
    while (!m_operations.empty()) m_operations.pop_back();
}

}  // namespace components
}  // namespace graphics
