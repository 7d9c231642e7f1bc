// Objects that sit on a view's canvas without belonging to the document:
// the editor's selection handles and the hotspots a host window places over
// the picture. They are hit-tested in pixels through the view's transform
// and highlighted by the view while the mouse is over them.
#pragma once

#include <vector>

#include <wx/string.h>

#include "base/object/Pointer.h"
#include "graphics/GraphicContainer.h"

namespace graphics::components {

class CDragController;
class CDragInfos;

// Flag bits of controls beyond the element's own.
enum EControlFlags {
    kControlFlagReactsToClicks = 64,
    kControlFlagMenu = 128,
};

class CGraphicControl : public graphics::CGraphicBase {
public:
    CGraphicControl();
    ~CGraphicControl() override;

    wxString getHintText() const override { return m_sHintText; }

    // 0 rotate handle, 1 move and resize handles, 2 hotspot.
    virtual int getControlKind() const = 0;
    // (x, y) in logical pixels, carried into document units by the inverse of the info's
    // matrix, against the bounding rectangle.
    virtual bool hitTest(int x, int y, const graphics::CPaintInfo& info) const;
    // Leaves controller alone here (none): only handles start drags.
    virtual void createDragController(peru::P<CDragController>& controller, const peru::P<CDragInfos>& infos, int x,
                                      int y, const graphics::CMatrix& transform);
    virtual int getControlId() const { return m_nId; }
    virtual void setHintText(const wxString& text) { m_sHintText = text; }

    wxString getText() const { return m_sText; }
    // For hosts that name or number their controls; nothing in the program sets them.
    void setControlId(int id) { m_nId = id; }
    void setText(const wxString& text) { m_sText = text; }
    bool hasTag(const wxString& tag) const {
        const auto found = m_tags.find(tag);
        return found != m_tags.end() && found->second;
    }
    void addTag(const wxString& tag) { m_tags[tag] = true; }
    void removeTag(const wxString& tag) { m_tags.erase(tag); }
    // The tags that are set, ascending.
    std::vector<wxString> getTags() const {
        std::vector<wxString> tags;
        for (const auto& [tag, set] : m_tags) {
            if (set) tags.push_back(tag);
        }
        return tags;
    }
    bool reactsToClicks() const { return (getFlags() & kControlFlagReactsToClicks) != 0; }
    bool isMenuControl() const { return (getFlags() & kControlFlagMenu) != 0; }

private:
    int m_nId = 0;
    wxString m_sText;
    wxString m_sHintText;
};

// An invisible, hit-testable rectangle.
class CGraphicHotspot : public CGraphicControl {
public:
    // In document units.
    explicit CGraphicHotspot(const graphics::CRect2D& rect);
    int getControlKind() const override { return 2; }
};

class CGraphicControls : public graphics::CGraphicContainer {
public:
    CGraphicControls();
    ~CGraphicControls() override;

    void paint(const graphics::CPaintInfo& info) override;
    void addControl(CGraphicControl* control);
    // The index lies below getCount(); raises peru::CCastError for an entry that is no control.
    peru::P<CGraphicControl> getControl(int index) const;
    // The last added wins; the control's flags share a bit with the mask.
    peru::P<CGraphicControl> findControlAt(int x, int y, const graphics::CPaintInfo& info, int flags) const;
};

}  // namespace graphics::components
