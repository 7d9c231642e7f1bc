/*
 * Applies and takes back edits on graphic elements and on the container that holds them. As a rule
 * execute records the earlier state and then makes the change, and undo puts that state back
 * instead of computing the reverse. The saved lists run parallel to m_elements, so the elements
 * and their order must stay the same between execute and undo. A false answer from execute means
 * there is nothing to undo, which the stack operation relies on when it rolls back.
 */
#include "graphics/view/ElementOperations.h"

#include <algorithm>
#include <chrono>

#include "base/object/Cast.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicText.h"
#include "graphics/SkinManager.h"

namespace graphics {
namespace components {

namespace {

ElementOrder orderOf(const CGraphicContainer& container) {
    ElementOrder order;
    for (int i = 0; i < container.getCount(); ++i) order.push_back(container.getEntry(i));
    return order;
}

// Brings the entries back into the saved order, one place at a time from the bottom.
void restoreOrder(CGraphicContainer& container, const ElementOrder& order) {
    // The smaller count keeps both indexes in range. Places below i are already right and stay so,
    // since the wanted entry comes from above them: with A, B, C saved and C, A, B present, A
    // moves to 0 giving A, C, B, then B moves to 1.
    const int count = std::min(container.getCount(), static_cast<int>(order.size()));
    for (int i = 0; i < count; ++i) {
        if (container.getEntry(i).get() != order[static_cast<size_t>(i)].get())
            container.moveElementTo(order[static_cast<size_t>(i)].get(), i);
    }
}

}  // namespace

// --- adding and deleting ---

bool COperationNewElement::execute() {
    if (!m_pContainer) return false;
    for (const auto& element : m_elements) m_pContainer->add(element.get());
    return true;
}

void COperationNewElement::undo() {
    if (!m_pContainer) return;
    for (const auto& element : m_elements) m_pContainer->remove(element.get());
}

void COperationDeleteElement::addElement(CGraphicElement* element) {
    // A duplicate would have its index saved twice before the first removal, so execute would
    // remove it twice and undo would add it twice.
    if (!holdsElement(element)) COperationElement::addElement(element);
}

bool COperationDeleteElement::execute() {
    if (!m_pContainer) return false;
    CGraphicContainer& container = *m_pContainer;
    container.beginUpdate();
    m_savedOrder = orderOf(container);
    m_savedIndexes.clear();
    // All indexes before the first removal.
    for (const auto& element : m_elements) m_savedIndexes.push_back(container.indexOf(element.get()));
    // A negative index marks an element the container did not hold. Undo uses the saved indexes
    // only as this mark; positions come from the saved order.
    for (size_t i = 0; i < m_elements.size(); ++i) {
        if (m_savedIndexes[i] >= 0) container.remove(m_elements[i].get());
    }
    container.endUpdate();
    return true;
}

void COperationDeleteElement::undo() {
    if (!m_pContainer) return;
    CGraphicContainer& container = *m_pContainer;
    container.beginUpdate();
    // An element that was not in the container does not come into it.
    for (size_t i = 0; i < m_elements.size() && i < m_savedIndexes.size(); ++i) {
        if (m_savedIndexes[i] >= 0) container.add(m_elements[i].get());
    }
    // Positions are mended only after the elements are back, because restoreOrder moves entries
    // within the container and adds none.
    restoreOrder(container, m_savedOrder);
    container.endUpdate();
}

// --- order ---

bool COperationFrontBack::execute() {
    // Elements move one after another, so several sent to the front keep their relative order,
    // while several sent to the back end up reversed: A then B of A, B, C gives B, A, C.
    if (!m_pContainer) return false;
    CGraphicContainer& container = *m_pContainer;
    m_savedOrder = orderOf(container);
    m_savedIndexes.clear();
    for (const auto& element : m_elements) m_savedIndexes.push_back(container.indexOf(element.get()));
    // The front is the last index.
    for (const auto& element : m_elements)
        container.moveElementTo(element.get(), m_bToFront ? container.getCount() - 1 : 0);
    return true;
}

void COperationFrontBack::undo() {
    // Moving the elements back one by one to their old indexes fails when
    // several went to the back: the earlier order is put back as a whole.
    if (m_pContainer) restoreOrder(*m_pContainer, m_savedOrder);
}

// --- compound ---

COperationStackElement::~COperationStackElement() {
    for (peru::P<COperation>& child : m_children) child.reset();
    m_children.clear();
}

void COperationStackElement::addOperation(COperation* child, bool shareElements) {
    // The child receives the elements the stack holds at this moment; those added to the stack
    // later do not reach it. Sharing also requires the child to be a COperationElement.
    if (shareElements) {
        COperationElement* elementChild = peru::cast<COperationElement>(static_cast<const peru::IBase*>(child));
        for (const auto& element : m_elements) elementChild->addElement(element.get());
    }
    m_children.emplace_back(child);
}

bool COperationStackElement::execute() {
    // If child 2 fails, children 1 and 0 are undone in that order but child 2 is not, so a child
    // that answers false must have left nothing changed. An empty stack succeeds.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->execute()) continue;
        while (i > 0) m_children[--i]->undo();
        return false;
    }
    return true;
}

void COperationStackElement::undo() {
    // Backwards, because a later child saved its state after the earlier ones had made their
    // changes.
    for (size_t i = m_children.size(); i > 0; --i) m_children[i - 1]->undo();
}

// --- geometry ---
// Saved values go back last to first, so that an element given twice ends
// with what it had before the first change.

bool COperationMove::execute() {
    if (m_elements.empty()) return false;
    m_savedCenters.clear();
    for (const auto& element : m_elements) {
        // With offset (5, 0), an element listed twice at (0, 0) saves (0, 0) and then (5, 0),
        // ending at (10, 0); undo sets (5, 0) and then (0, 0).
        const CVector2D center = element->getCenter();
        m_savedCenters.push_back(center);
        element->setCenter(center.add(m_offset));
    }
    return true;
}

void COperationMove::undo() {
    for (size_t i = std::min(m_elements.size(), m_savedCenters.size()); i-- > 0;)
        m_elements[i]->setCenter(m_savedCenters[i]);
}

bool COperationResize::execute() {
    if (m_elements.empty()) return false;
    m_savedSizes.clear();
    for (const auto& element : m_elements) {
        // The plain size is saved in both modes, since undo goes through setSize even after
        // transform. Any other mode changes no element, and undo then returns at once.
        m_savedSizes.push_back(element->getSize());
        if (m_nMode == 0)
            element->setSize(element->getSize().add(m_delta));
        else if (m_nMode == 1)
            element->transform(element->getRotatedSize().add(m_delta));
    }
    return true;
}

void COperationResize::undo() {
    if (m_nMode != 0 && m_nMode != 1) return;
    for (size_t i = std::min(m_elements.size(), m_savedSizes.size()); i-- > 0;)
        m_elements[i]->setSize(m_savedSizes[i]);
}

bool COperationRotate::execute() {
    m_savedRotations.clear();
    for (const auto& element : m_elements) {
        // Undo sets this value instead of subtracting the angle, which could miss it by rounding:
        // 0.1 + 0.2 - 0.2 gives 0.10000000000000003.
        const double rotation = element->getRotation();
        m_savedRotations.push_back(rotation);
        element->setRotation(rotation + m_dAngle);
    }
    return true;
}

void COperationRotate::undo() {
    for (size_t i = std::min(m_elements.size(), m_savedRotations.size()); i-- > 0;)
        m_elements[i]->setRotation(m_savedRotations[i]);
}

void COperationMirror::setMirror(int switchIndex, bool on) {
    // Other switches are ignored, which also limits the index into m_nTargets to these two. A
    // target is 1 for on, 0 for off and -1 for leave as it is.
    if (switchIndex == kOptionMirrorX || switchIndex == kOptionMirrorY) m_nTargets[switchIndex] = on ? 1 : 0;
}

bool COperationMirror::execute() {
    m_savedSwitches.clear();
    for (const auto& element : m_elements)
        m_savedSwitches.emplace_back(element->getOption(kOptionMirrorX), element->getOption(kOptionMirrorY));
    for (int option : {kOptionMirrorX, kOptionMirrorY}) {
        if (m_nTargets[option] == -1) continue;
        for (const auto& element : m_elements) element->setOption(option, m_nTargets[option] == 1);
    }
    return true;
}

void COperationMirror::undo() {
    // Each element gets its own earlier switch, not the opposite of the target.
    for (size_t i = std::min(m_elements.size(), m_savedSwitches.size()); i-- > 0;) {
        // An axis without a target was not touched by execute, so undo leaves it alone too.
        if (m_nTargets[kOptionMirrorX] != -1) m_elements[i]->setOption(kOptionMirrorX, m_savedSwitches[i].first);
        if (m_nTargets[kOptionMirrorY] != -1) m_elements[i]->setOption(kOptionMirrorY, m_savedSwitches[i].second);
    }
}

// --- groups ---

int64_t COperationGroupElements::currentMilliseconds() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool COperationGroupElements::isGroupIdInUse(int id) const {
    // getGroupIds, not isInGroup: asking leaves no entries behind.
    auto inGroup = [id](const CGraphicElement& element) {
        const std::vector<int> ids = element.getGroupIds();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    // The operation's own elements are searched as well as the container, since there may be no
    // container. Entries that are not graphic elements are passed over.
    if (m_pContainer) {
        for (int i = 0; i < m_pContainer->getCount(); ++i) {
            const CGraphicElement* element = peru::tryCast<const CGraphicElement>(m_pContainer->getEntry(i));
            if (element && inGroup(*element)) return true;
        }
    }
    return std::any_of(m_elements.begin(), m_elements.end(),
                       [&](const peru::P<CGraphicElement>& element) { return inGroup(*element); });
}

int COperationGroupElements::newGroupId() const {
    // 31 bits: an id is never negative. Two groupings within one millisecond
    // would otherwise share an id and merge into one group.
    constexpr int64_t kMask = 0x7fffffff;
    // The low 31 bits of the clock repeat about every 25 days, so ids can also collide long after;
    // 1700000000000, for instance, becomes 1340434432. Adding in 64 bits keeps the step past
    // 2147483647 from overflowing, and the mask turns it into 0.
    int id = static_cast<int>(currentMilliseconds() & kMask);
    while (isGroupIdInUse(id)) id = static_cast<int>((id + int64_t(1)) & kMask);
    return id;
}

bool COperationGroupElements::execute() {
    // Chosen once before the loop so that all elements share it; choosing per element would find
    // the id already in use and split the group.
    const int id = newGroupId();
    m_savedGroups.clear();
    for (const auto& element : m_elements) {
        m_savedGroups.push_back(element->getGroupIds());
        element->addToGroup(id);
    }
    return true;
}

void COperationGroupElements::undo() {
    for (size_t i = std::min(m_elements.size(), m_savedGroups.size()); i-- > 0;)
        m_elements[i]->setGroupIds(m_savedGroups[i]);
}

bool COperationUngroupElements::execute() {
    m_savedGroups.clear();
    for (const auto& element : m_elements) {
        // The whole list is saved, not just the ids removed: an element in 3 and 7 with 7
        // ungrouped keeps 3, and undo gives it 3 and 7 again.
        m_savedGroups.push_back(element->getGroupIds());
        for (int32_t id : m_groupIds) element->removeFromGroup(id);
    }
    return true;
}

void COperationUngroupElements::undo() {
    for (size_t i = std::min(m_elements.size(), m_savedGroups.size()); i-- > 0;)
        m_elements[i]->setGroupIds(m_savedGroups[i]);
}

// --- content ---

bool COperationImageChangeBitmap::execute() {
    for (const auto& element : m_elements) {
        CGraphicImage* image = peru::cast<CGraphicImage>(static_cast<const peru::IBase*>(element.get()));
        image->setName(m_sNewName);
        // A new bitmap makes the image forget its file name; the name given here comes after.
        if (m_pNewBitmap)
            image->setBitmap(*m_pNewBitmap);
        else
            image->clearContent();
        image->setFileName(m_newFileName);
    }
    return true;
}

void COperationImageChangeBitmap::undo() {
    // Execute saves nothing for this: the old bitmap, name and file name are held once for the
    // operation, must be set before undo, and go to every element alike. The file name follows the
    // bitmap, which would drop it.
    for (size_t i = m_elements.size(); i-- > 0;) {
        CGraphicImage* image = peru::cast<CGraphicImage>(static_cast<const peru::IBase*>(m_elements[i].get()));
        if (m_pOldBitmap)
            image->setBitmap(*m_pOldBitmap);
        else
            image->clearContent();
        image->setName(m_sOldName);
        image->setFileName(m_oldFileName);
    }
}

bool COperationSetModified::execute() {
    m_savedFlags.clear();
    for (const auto& element : m_elements) {
        // Kept per element because the flags may differ: with m_bValue true, false and true both
        // become true, and undo gives each its own back.
        m_savedFlags.push_back(element->isModified());
        element->setModified(m_bValue);
    }
    return true;
}

void COperationSetModified::undo() {
    for (size_t i = std::min(m_elements.size(), m_savedFlags.size()); i-- > 0;)
        m_elements[i]->setModified(m_savedFlags[i]);
}

namespace {

// A new element of the same type with every property of the element.
peru::P<CGraphicElement> backupOf(const CGraphicElement& element) {
    peru::P<CGraphicElement> backup = newGraphicElement(element.getType());
    backup->assign(&element);
    return backup;
}

// Assigning keeps content the source has not got: the element's content goes first.
void restoreFrom(CGraphicElement& element, const CGraphicElement& backup) {
    element.clearContent();
    element.assign(&backup);
}

}  // namespace

bool COperationAssignElement::execute() {
    m_backups.clear();
    for (const auto& element : m_elements) {
        peru::P<CGraphicElement> backup = backupOf(*element);
        backup->setSelected(false);
        m_backups.push_back(backup);
        element->assign(m_pSource.get());
    }
    return true;
}

void COperationAssignElement::undo() {
    for (size_t i = std::min(m_elements.size(), m_backups.size()); i-- > 0;) restoreFrom(*m_elements[i], *m_backups[i]);
}

bool COperationClearElement::execute() {
    m_backups.clear();
    for (const auto& element : m_elements) {
        // The backup has to be made before clearContent, or undo would have only an emptied
        // element to restore from.
        m_backups.push_back(backupOf(*element));
        element->clearContent();
    }
    return true;
}

void COperationClearElement::undo() {
    for (size_t i = std::min(m_elements.size(), m_backups.size()); i-- > 0;) restoreFrom(*m_elements[i], *m_backups[i]);
}

void COperationSetRichTextBuffer::setBuffer(const wxRichTextBuffer& buffer) {
    m_pNewBuffer.reset(CSkinManager::getInstance()->createRichTextBuffer(&buffer));
}

bool COperationSetRichTextBuffer::execute() {
    if (!m_pNewBuffer || m_elements.empty()) return false;
    CGraphicText* text = peru::cast<CGraphicText>(static_cast<const peru::IBase*>(m_elements.front().get()));
    // The old text and name are taken only in the first execute, so a redo does not replace them.
    // A text without a buffer leaves m_pOldBuffer empty, which tells undo to clear the text
    // instead.
    if (!m_bOldTaken) {
        m_bOldTaken = true;
        if (text->getBuffer()) m_pOldBuffer.reset(CSkinManager::getInstance()->createRichTextBuffer(text->getBuffer()));
        // Clearing a text empties its name as well.
        m_sOldName = text->CGraphicBase::getName();
    }
    // Read before growToText, which may change them, and read again on each execute.
    m_oldSize = text->getSize();
    m_oldCenter = text->getCenter();
    text->setBuffer(*m_pNewBuffer);
    text->growToText(m_frame);
    return true;
}

void COperationSetRichTextBuffer::undo() {
    if (m_elements.empty()) return;
    CGraphicText* text = peru::cast<CGraphicText>(static_cast<const peru::IBase*>(m_elements.front().get()));
    if (m_pOldBuffer) {
        text->setBuffer(*m_pOldBuffer);
    } else {
        text->clearContent();
        text->setName(m_sOldName);
    }
    // Size and centre go back after the content, so they have the last word, and only if an
    // execute has recorded them.
    if (m_bOldTaken) {
        text->setSize(m_oldSize);
        text->setCenter(m_oldCenter);
    }
}

}  // namespace components
}  // namespace graphics
