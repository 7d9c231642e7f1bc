// The changes the graphic editor makes to the elements of a document. Each
// works on its elements in the order they were given, saves at execute
// what its undo needs, and can be undone and redone any number of times.
// Undo gives the document back exactly as it was before execute.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/filename.h>
#include <wx/richtext/richtextbuffer.h>

#include "graphics/Geometry.h"
#include "graphics/view/OperationElement.h"

namespace graphics {
namespace components {

// The container's entries as they stand, to put them back in this order later.
using ElementOrder = std::vector<peru::P<CGraphicBase>>;

class COperationNewElement : public COperationElement {
public:
    static constexpr int kKind = 2;
    COperationNewElement(CGraphicContainer* container, const wxString& name) : COperationElement(container, name) {}
    bool execute() override;
    void undo() override;
    int getKind() override { return kKind; }
};

class COperationDeleteElement : public COperationElement {
public:
    static constexpr int kKind = 3;
    COperationDeleteElement(CGraphicContainer* container, const wxString& name)
        : COperationElement(container, name) {}
    // An element already held is ignored: it is removed once, so it must come back once.
    void addElement(CGraphicElement* element) override;
    bool execute() override;
    void undo() override;
    int getKind() override { return kKind; }

private:
    // Per element; -1 for one that was not in the container.
    std::vector<int32_t> m_savedIndexes;
    ElementOrder m_savedOrder;
};

class COperationFrontBack : public COperationElement {
public:
    static constexpr int kKind = 4;
    COperationFrontBack(CGraphicContainer* container, const wxString& name, bool toFront)
        : COperationElement(container, name), m_bToFront(toFront) {}
    bool execute() override;
    void undo() override;
    int getKind() override { return kKind; }
    bool isToFront() const { return m_bToFront; }

private:
    bool m_bToFront;
    std::vector<int32_t> m_savedIndexes;
    ElementOrder m_savedOrder;
};

// Runs its children as one change, as COperationStack does.
class COperationStackElement : public COperationElement {
public:
    COperationStackElement(CGraphicContainer* container, const wxString& name)
        : COperationElement(container, name) {}
    // Children first to last, then what the base holds.
    ~COperationStackElement() override;
    bool execute() override;
    void undo() override;
    // With shareElements the child, which must then be an element operation, is also given
    // every element of this operation, in order; raises peru::CCastError otherwise.
    void addOperation(COperation* child, bool shareElements);
    int getOperationCount() const { return static_cast<int>(m_children.size()); }
    peru::P<COperation> getOperation(int index) const { return m_children.at(static_cast<size_t>(index)); }

private:
    std::vector<peru::P<COperation>> m_children;
};

class COperationMove : public COperationElement {
public:
    COperationMove(CGraphicContainer* container, const wxString& name) : COperationElement(container, name) {}
    // Fails without elements.
    bool execute() override;
    void undo() override;
    void setOffset(const CVector2D& offset) { m_offset = offset; }
    CVector2D getOffset() const { return m_offset; }

private:
    CVector2D m_offset;
    std::vector<CVector2D> m_savedCenters;
};

class COperationResize : public COperationElement {
public:
    // Mode 0 changes the element's size, mode 1 the extent of the turned element.
    COperationResize(CGraphicContainer* container, const wxString& name, int32_t mode)
        : COperationElement(container, name), m_nMode(mode) {}
    // Fails without elements.
    bool execute() override;
    void undo() override;
    void setDelta(const CVector2D& delta) { m_delta = delta; }
    CVector2D getDelta() const { return m_delta; }
    int32_t getMode() const { return m_nMode; }

private:
    CVector2D m_delta;
    int32_t m_nMode;
    // A turned element's size follows from its extent, and some elements
    // adjust the size they are given; neither can be subtracted back.
    std::vector<CVector2D> m_savedSizes;
};

class COperationGroupElements : public COperationElement {
public:
    COperationGroupElements(CGraphicContainer* container, const wxString& name)
        : COperationElement(container, name) {}
    // Draws a new group id every time.
    bool execute() override;
    void undo() override;

protected:
    // Milliseconds since 1970, UTC.
    virtual int64_t currentMilliseconds() const;

private:
    // The clock's low 31 bits, raised past the ids already in use.
    int newGroupId() const;
    bool isGroupIdInUse(int id) const;

    std::vector<std::vector<int32_t>> m_savedGroups;
};

class COperationUngroupElements : public COperationElement {
public:
    COperationUngroupElements(CGraphicContainer* container, const wxString& name)
        : COperationElement(container, name) {}
    bool execute() override;
    void undo() override;
    void addGroupId(int32_t id) { m_groupIds.push_back(id); }

private:
    std::vector<std::vector<int32_t>> m_savedGroups;
    std::vector<int32_t> m_groupIds;
};

// Every element must be an image.
class COperationImageChangeBitmap : public COperationElement {
public:
    COperationImageChangeBitmap(CGraphicContainer* container, const wxString& name)
        : COperationElement(container, name) {}
    // Raises peru::CCastError at an element that is no image; those before it keep the change.
    bool execute() override;
    void undo() override;
    void setOldBitmap(const wxBitmap& bitmap) { m_pOldBitmap = std::make_unique<wxBitmap>(bitmap); }
    void setNewBitmap(const wxBitmap& bitmap) { m_pNewBitmap = std::make_unique<wxBitmap>(bitmap); }
    void setOldName(const wxString& name) { m_sOldName = name; }
    void setNewName(const wxString& name) { m_sNewName = name; }
    void setOldFileName(const wxFileName& fileName) { m_oldFileName = fileName; }
    void setNewFileName(const wxFileName& fileName) { m_newFileName = fileName; }

private:
    std::unique_ptr<wxBitmap> m_pOldBitmap;
    std::unique_ptr<wxBitmap> m_pNewBitmap;
    wxString m_sOldName;
    wxString m_sNewName;
    wxFileName m_oldFileName;
    wxFileName m_newFileName;
};

class COperationSetModified : public COperationElement {
public:
    COperationSetModified(CGraphicContainer* container, const wxString& name, bool value)
        : COperationElement(container, name), m_bValue(value) {}
    bool execute() override;
    void undo() override;

private:
    std::vector<bool> m_savedFlags;
    bool m_bValue;
};

// Gives every element the properties of the source.
class COperationAssignElement : public COperationElement {
public:
    COperationAssignElement(CGraphicContainer* container, const wxString& name, CGraphicElement* source)
        : COperationElement(container, name), m_pSource(source) {}
    bool execute() override;
    void undo() override;

private:
    peru::P<CGraphicElement> m_pSource;
    // Not selected.
    std::vector<peru::P<CGraphicElement>> m_backups;
};

// Works on the first element, which must be a text.
class COperationSetRichTextBuffer : public COperationElement {
public:
    COperationSetRichTextBuffer(CGraphicContainer* container, const wxString& name)
        : COperationElement(container, name) {}
    // Fails without a new buffer or without elements; raises peru::CCastError when the first
    // element is no text. A text that needs more room than its box grows the box about its
    // centre; within the frame, when one is set (CGraphicText::growToText).
    bool execute() override;
    void undo() override;
    // Keeps a copy.
    void setBuffer(const wxRichTextBuffer& buffer);
    // The content box the text is shown in.
    void setFrame(const CRect2D& frame) { m_frame = frame; }

private:
    std::unique_ptr<wxRichTextBuffer> m_pNewBuffer;
    // Taken at the first execute only: a redo finds the text already changed.
    std::unique_ptr<wxRichTextBuffer> m_pOldBuffer;
    bool m_bOldTaken = false;
    wxString m_sOldName;
    CVector2D m_oldSize;
    CVector2D m_oldCenter;
    CRect2D m_frame;
};

class COperationRotate : public COperationElement {
public:
    COperationRotate(CGraphicContainer* container, const wxString& name, double angle)
        : COperationElement(container, name), m_dAngle(angle) {}
    bool execute() override;
    void undo() override;
    double getAngle() const { return m_dAngle; }

private:
    double m_dAngle;
    // Rotations are kept in whole degrees, so a fractional angle cannot be subtracted back.
    std::vector<double> m_savedRotations;
};

class COperationMirror : public COperationElement {
public:
    COperationMirror(CGraphicContainer* container, const wxString& name) : COperationElement(container, name) {}
    bool execute() override;
    void undo() override;
    // Switch 0 mirrors along x, switch 1 along y.
    void setMirror(int switchIndex, bool on);

private:
    // Per switch: -1 leaves it alone, 0 switches it off, 1 on.
    int32_t m_nTargets[2] = {-1, -1};
    std::vector<std::pair<bool, bool>> m_savedSwitches;
};

class COperationClearElement : public COperationElement {
public:
    COperationClearElement(CGraphicContainer* container, const wxString& name)
        : COperationElement(container, name) {}
    bool execute() override;
    void undo() override;

private:
    // Keep the elements' selection.
    std::vector<peru::P<CGraphicElement>> m_backups;
};

}  // namespace components
}  // namespace graphics
