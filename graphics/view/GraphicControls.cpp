/*
 * Finds the control under the mouse by asking a container's entries from the last to the first,
 * each after the pixel has been carried back into document units through the paint info's matrix.
 */
#include "graphics/view/GraphicControls.h"

#include "base/object/Cast.h"

namespace graphics::components {

CGraphicControl::CGraphicControl() = default;
CGraphicControl::~CGraphicControl() = default;

bool CGraphicControl::hitTest(int x, int y, const graphics::CPaintInfo& info) const {
    const graphics::CVector2D point =
        graphics::transformPoint(graphics::invertMatrix(info.m_matrix), {double(x), double(y)});
    return getBoundingRect().containsPoint(point);
}

void CGraphicControl::createDragController(peru::P<CDragController>&, const peru::P<CDragInfos>&, int, int,
                                           const graphics::CMatrix&) {}

// The flags are summed, not or-ed: 145 is 128 + 16 + 1, so the base must not have set one of these
// bits already, or the sum would carry into another.
CGraphicHotspot::CGraphicHotspot(const graphics::CRect2D& rect) {
    // Selectable and offered in the context menu, on top of the base's bit.
    setFlags(getFlags() + 145);
    setSize(rect.getSize());
    setCenter(rect.getCenter());
}

CGraphicControls::CGraphicControls() = default;
CGraphicControls::~CGraphicControls() = default;

void CGraphicControls::paint(const graphics::CPaintInfo& info) { graphics::CGraphicContainer::paint(info); }

void CGraphicControls::addControl(CGraphicControl* control) { add(control); }

peru::P<CGraphicControl> CGraphicControls::getControl(int index) const {
    return peru::cast<CGraphicControl>(getEntry(index));
}

peru::P<CGraphicControl> CGraphicControls::findControlAt(int x, int y, const graphics::CPaintInfo& info,
                                                         int flags) const {
    for (int i = getCount(); i-- > 0;) {
        CGraphicControl* control = peru::tryCast<CGraphicControl>(getEntry(i));
        // Entries that are no controls are passed over, as are controls sharing no bit with the
        // mask; a mask of 0 finds nothing.
        if (!control || (control->getFlags() & flags) == 0) continue;
        if (control->hitTest(x, y, info)) return control;
    }
    return nullptr;
}

}  // namespace graphics::components
