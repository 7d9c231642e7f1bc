/*
 * Builds the tree of folders and files for a data disc, works out each item's place in it, and
 * copies whole subtrees. Folders own their children through counted pointers, while a child
 * reaches its folder through a shared slot that holds a plain pointer. That avoids ownership
 * cycles, and paths are computed by walking these slots upwards.
 */
#include "editor/production/kiln/Volume.h"

#include <algorithm>

#include "base/object/Cast.h"

namespace common::kiln::wx {

void CVolumeItem::copyFrom(CVolumeItem* other) {
    if (!other || other == this) return;
    m_sName = other->m_sName;
    m_fileName = other->m_fileName;
}

wxFileName CVolumeItem::getVolumePath() const {
    std::vector<const CVolumeItem*> chain;
    if (isFolder()) chain.push_back(this);
    // Stops before the topmost folder, so its name stays out of the path: file x in folder b in
    // folder a under the root gives directories a, b and name x.
    for (const CFolder* folder = getParent(); folder && folder->getParent(); folder = folder->getParent()) {
        chain.push_back(folder);
    }
    wxFileName path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) path.AppendDir((*it)->getName());
    if (!isFolder()) path.SetName(getName());
    return path;
}

CFolder::CFolder() : m_self(std::make_shared<CFolder*>(this)) {}

CFolder::CFolder(const wxString& name, const wxFileName& fileName)
    : CVolumeItem(name, fileName), m_self(std::make_shared<CFolder*>(this)) {}

// Children kept alive elsewhere still share this slot, so their getParent then yields null instead
// of a dangling pointer.
CFolder::~CFolder() { *m_self = nullptr; }

void CFolder::copyFrom(CVolumeItem* other) {
    CFolder* folder = peru::cast<CFolder>(other);
    if (!folder) return;
    CVolumeItem::copyFrom(other);
    // The children as they are now: copying a folder into itself ends.
    const std::vector<peru::P<CVolumeItem>> children = folder->m_children;
    for (const auto& child : children) {
        peru::P<CVolumeItem> copy;
        if (child->isFolder()) {
            copy = peru::makeObject<CFolder>();
        } else {
            copy = peru::makeObject<CFile>();
        }
        // Virtual, so a subfolder copies its own children in turn.
        copy->copyFrom(child.get());
        addItem(copy);
    }
}

void CFolder::clear() { m_children.clear(); }

void CFolder::removeAllItems() { m_children.clear(); }

void CFolder::addItem(const peru::P<CVolumeItem>& item) {
    if (!item) return;
    m_children.push_back(item);
    item->m_parent = m_self;
}

void CFolder::removeItem(CVolumeItem* item) {
    auto it = std::find_if(m_children.begin(), m_children.end(),
                           [item](const peru::P<CVolumeItem>& child) { return child.get() == item; });
    if (it == m_children.end()) return;
    // Keeps the item alive past the erase, which may drop the last other reference.
    peru::P<CVolumeItem> removed = *it;
    m_children.erase(it);
    removed->m_parent.reset();
}

peru::P<CVolumeItem> CFolder::getItem(int index) const {
    if (index < 0 || index >= getItemCount()) return nullptr;
    return m_children[static_cast<size_t>(index)];
}

void CFile::copyFrom(CVolumeItem* other) {
    CFile* file = peru::cast<CFile>(other);
    if (!file) return;
    CVolumeItem::copyFrom(other);
    m_nSize = file->m_nSize;
}

CDataVolume::CDataVolume() : m_pRoot(peru::makeObject<CFolder>()) {}

// The root object, title and VIDEO_TS folder stay.
void CDataVolume::clear() { m_pRoot->clear(); }

}  // namespace common::kiln::wx
