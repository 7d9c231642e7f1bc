// Undoable changes: an operation knows how to perform a change and how to
// revert it; a stack runs a list of them as one change.
#pragma once

#include <vector>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace graphics {
namespace components {

class COperation : public peru::CObject {
public:
    explicit COperation(const wxString& name) : m_sName(name) {}

    // True when the change was made.
    virtual bool execute() = 0;
    // Reverts a change execute made.
    virtual void undo() = 0;
    // 0 for plain operations; listeners tell compound and element operations
    // apart by it.
    virtual int getKind() { return 0; }

    wxString getName() const { return m_sName; }
    // Kept alive as long as the operation; never read by it.
    void attachObject(peru::IBase* object) { m_attached.emplace_back(object); }
    size_t getAttachedCount() const { return m_attached.size(); }

private:
    wxString m_sName;
    std::vector<peru::P<peru::IBase>> m_attached;
};

// Runs its children in order as one change. A child that fails rolls back
// the ones done before it.
class COperationStack : public COperation {
public:
    static constexpr int kKind = 1;

    explicit COperationStack(const wxString& name) : COperation(name) {}
    ~COperationStack() override;

    bool execute() override;
    // Last child first.
    void undo() override;
    int getKind() override { return kKind; }

    void add(COperation* child) { m_children.emplace_back(child); }
    int getCount() const { return static_cast<int>(m_children.size()); }
    // 0 <= index < getCount().
    peru::P<COperation> getAt(int index) const { return m_children.at(static_cast<size_t>(index)); }

private:
    std::vector<peru::P<COperation>> m_children;
};

}  // namespace components
}  // namespace graphics
