// The undo and redo list of an editor: executed changes, oldest first, and
// the position of the one an undo would revert.
#pragma once

#include <vector>

#include "graphics/Operation.h"

namespace graphics {
namespace components {

class COperationHistory : public peru::CObject {
public:
    // Changes that may stay stored before a new one is appended.
    static constexpr int kLimit = 99999;

    COperationHistory() = default;
    ~COperationHistory() override;

    // Runs the change and stores it when it was made; a change that was not
    // made leaves the history as it was. Drops whatever could be redone.
    bool execute(COperation* operation);
    bool canUndo() const { return m_nCurrent >= 0; }
    bool canRedo() const { return m_nCurrent < getCount() - 1; }
    // Null when there is nothing to undo.
    peru::P<COperation> peekUndo() const;
    // Null when there is nothing to redo.
    peru::P<COperation> peekRedo() const;
    // Nothing to undo: does nothing.
    void undo();
    // Answers what the change's execute answered; the position has moved
    // either way. Nothing to redo: false.
    bool redo();
    void clear();

    int getCount() const { return static_cast<int>(m_operations.size()); }
    // -1 when nothing can be undone.
    int getCurrent() const { return m_nCurrent; }

private:
    std::vector<peru::P<COperation>> m_operations;
    int m_nCurrent = -1;
};

}  // namespace components
}  // namespace graphics
