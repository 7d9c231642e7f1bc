// The editor's commands that change how the selection lies: drawing order,
// quarter turns, mirroring, groups, arranging into a control's box and
// assigning to a control. Each change is one step of the history.
#include <cmath>
#include <map>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "graphics/Helpers.h"
#include "graphics/editing/Editor.h"
#include "graphics/view/ElementOperations.h"

namespace graphics::components {

using graphics::CGraphicElement;
using graphics::CRect2D;
using graphics::CVector2D;

// The whole selection goes into one operation, so undoing it takes a single step. When
// executeOperation returns false the method leaves before the repaint and the notification; the
// other commands below stop at the same point.
void CEditor::changeZOrder(bool toFront) {
    if (m_selection.empty() || !m_pDocument) return;
    const wxString name =
        toFront ? peru::localizeToWx("graphics.CEditor.ChangeZOrderSelectionFront", "Selection to front")
                : peru::localizeToWx("graphics.CEditor.ChangeZOrderSelectionBack", "Selection to back");
    const auto operation = peru::makeObject<COperationFrontBack>(m_pDocument.get(), name, toFront);
    addSelectionToOperation(operation.get());
    if (!executeOperation(operation.get())) return;
    Refresh(false);
    notifyElementsChanged();
}

// Turns to the next quarter position instead of blindly adding 90 degrees, so a selection standing
// at an odd angle ends up upright. The document is not checked here because rotateBy does that
// before it changes anything.
void CEditor::rotate(bool left) {
    if (m_selection.empty()) return;
    const double common = buildDragInfos()->getAngle();
    const double quarter = left ? -90.0 : 90.0;
    // A positive angle is first taken back to the multiple of 90 at or below it, then the quarter
    // is added. From 100 degrees, a right turn gives 90 - 100 + 90 = 80 and ends at 180; a left
    // turn gives 90 - 100 - 90 = -100 and ends at 0. With an angle of zero or less the plain
    // quarter is used.
    const double angle = common > 0 ? std::trunc(common / 90.0) * 90.0 - common + quarter : quarter;
    rotateBy(angle);
}

// Turns the selection as one rigid body: the rotation turns the elements, and a separate move for
// each carries its centre around the centre of the selection's bounds. Without the moves every
// element would spin in place and the layout would fall apart.
void CEditor::rotateBy(double angle) {
    if (m_selection.empty() || !m_pDocument) return;
    const wxString name = peru::localizeToWx("graphics.CEditor.Rotate", "Rotate");
    const auto outer = peru::makeObject<COperationStackElement>(m_pDocument.get(), name);
    addSelectionToOperation(outer.get());
    const CVector2D centre = getSelectionBounds().getCenter();
    const graphics::CMatrix turn = graphics::makeRotationMatrix(graphics::degreesToRadians(angle));
    const auto rotation = peru::makeObject<COperationRotate>(m_pDocument.get(), name, angle);
    // The rotation is given no element of its own here, and it is added with true, whereas the
    // moves below hold one element each and are added with false. Keep the flag in step with who
    // supplies the elements.
    outer->addOperation(rotation.get(), true);
    for (const auto& element : m_selection) {
        const CVector2D p = element->getCenter();
        // The centre is shifted to the origin, turned and shifted back. With a selection centre of
        // (5, 0) and an angle of 180, an element at (10, 0) becomes (5, 0), then (-5, 0), then (0,
        // 0), so its move is (-10, 0). An element lying on the common centre gets a zero offset.
        const CVector2D q = graphics::transformPoint(turn, p.subtract(centre)).add(centre);
        const auto move = peru::makeObject<COperationMove>(m_pDocument.get(), name);
        move->setOffset(q.subtract(p));
        move->addElement(element.get());
        outer->addOperation(move.get(), false);
    }
    if (!executeOperation(outer.get())) return;
    Refresh(false);
    notifyGeometryChanged();
    // The handles are updated last, once the elements have their new positions.
    updateHandles();
}

// switchIndex has two uses: it picks the axis, and it is the index of the element option that is
// flipped. Each element takes two operations, a move to the mirrored place and a flip of its own
// picture, all inside one step.
void CEditor::mirror(int switchIndex) {
    if (m_selection.empty() || !m_pDocument) return;
    const bool vertical = switchIndex == graphics::kOptionMirrorX;
    const wxString name = vertical ? peru::localizeToWx("graphics.CEditor.MirrorX", "Flip vertical")
                                   : peru::localizeToWx("graphics.CEditor.MirrorY", "Flip horizontal");
    // A vertical flip negates y and keeps x, a horizontal one the reverse. With the selection
    // centre at y = 100, an element at y = 130 goes to 30 * -1 + 100 = 70, a move of -40, while
    // its x offset is 0.
    const CVector2D scale = vertical ? CVector2D(1, -1) : CVector2D(-1, 1);
    const CVector2D centre = getSelectionBounds().getCenter();
    const auto outer = peru::makeObject<COperationStackElement>(m_pDocument.get(), name);
    addSelectionToOperation(outer.get());
    for (int i = 0; i < outer->getElementCount(); ++i) {
        const peru::P<CGraphicElement> element = outer->getElement(i);
        const CVector2D p = element->getCenter();
        const CVector2D q = p.subtract(centre).multiply(scale).add(centre);
        const auto move = peru::makeObject<COperationMove>(m_pDocument.get(), name);
        move->setOffset(q.subtract(p));
        move->addElement(element.get());
        outer->addOperation(move.get(), false);
        const auto flip = peru::makeObject<COperationMirror>(m_pDocument.get(), name);
        // The new state is the opposite of the element's own current one, so in a mixed selection
        // the flipped elements become unflipped and the others flipped. It is read before the step
        // runs and stored as a fixed value.
        flip->setMirror(switchIndex, !element->getOption(switchIndex));
        flip->addElement(element.get());
        outer->addOperation(flip.get(), false);
    }
    if (!executeOperation(outer.get())) return;
    Refresh(false);
}

void CEditor::groupElements() {
    // An empty step would only clutter the history.
    if (m_selection.empty() || !m_pDocument) return;
    const auto operation = peru::makeObject<COperationGroupElements>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.GroupElements", "Group Elements"));
    addSelectionToOperation(operation.get());
    if (!executeOperation(operation.get())) return;
    Refresh(false);
    notifyElementsChanged();
}

// Returns the union of the selection's group ids, or with commonOnly their intersection. For
// elements in groups {1, 2} and {2, 3} the results are 1, 2, 3 and just 2. The map makes the ids
// unique and ascending; an empty selection gives an empty list.
std::vector<int> CEditor::getCommonGroupIds(bool commonOnly) const {
    std::map<int, bool> ids;
    for (const auto& element : m_selection) {
        // Every id starts as common, so when the second pass is skipped all of them reach the
        // result.
        for (const int id : element->getGroupIds()) ids[id] = true;
    }
    if (commonOnly) {
        for (const auto& element : m_selection) {
            for (auto& [id, common] : ids) {
                if (!element->isInGroup(id)) common = false;
            }
        }
    }
    std::vector<int> result;
    for (const auto& [id, common] : ids) {
        if (common) result.push_back(id);
    }
    return result;
}

void CEditor::ungroupElements() {
    if (m_selection.empty() || !m_pDocument) return;
    // Groups that hold just part of the selection are left alone. If no group is shared by all
    // selected elements, the method ends here without a history step.
    const std::vector<int> ids = getCommonGroupIds(true);
    if (ids.empty()) return;
    const auto operation = peru::makeObject<COperationUngroupElements>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.UngroupElements", "Ungroup Elements"));
    addSelectionToOperation(operation.get());
    for (const int id : ids) operation->addGroupId(id);
    if (!executeOperation(operation.get())) return;
    Refresh(false);
    notifyElementsChanged();
}

// Maps the selection's bounds onto the target box. The centring kinds only move, all elements by
// the same offset, so their spacing stays; the remaining kinds also scale positions and sizes.
void CEditor::arrangeSelection(int kind, const CRect2D& target) {
    if (m_selection.empty() || !m_pDocument) return;
    const CRect2D source = getSelectionBounds();
    // A box without width or height has no scale to map it by.
    if (!(std::fabs(source.width) > 0) || !(std::fabs(source.height) > 0) || !std::isfinite(source.width) ||
        !std::isfinite(source.height) || !std::isfinite(target.left) || !std::isfinite(target.top) ||
        !std::isfinite(target.width) || !std::isfinite(target.height)) {
        return;
    }
    const auto outer = peru::makeObject<COperationStackElement>(
        m_pDocument.get(), peru::localizeToWx("graphics.CEditor.Arrange", "Arrange"));
    const CVector2D scale(target.width / source.width, target.height / source.height);
    const CVector2D shift = target.getCenter().subtract(source.getCenter());
    const CVector2D sourceCorner(source.left, source.top), targetCorner(target.left, target.top);
    for (const auto& element : m_selection) {
        const CVector2D p = element->getCenter();
        const auto move = peru::makeObject<COperationMove>(m_pDocument.get(), wxString());
        move->addElement(element.get());
        // This relies on the order of the constants: kinds up to kArrangeCenterHorizontal are
        // handled as pure moves, anything above as a fit. A new kind must be placed on the right
        // side of that border.
        if (kind <= kArrangeCenterHorizontal) {
            CVector2D offset = shift;
            // Vertical centring keeps x and horizontal centring keeps y; any other kind in this
            // branch uses the full shift on both axes.
            if (kind == kArrangeCenterVertical) offset.x = 0;
            if (kind == kArrangeCenterHorizontal) offset.y = 0;
            move->setOffset(offset);
            outer->addOperation(move.get(), false);
            continue;
        }
        const CVector2D extent = element->getRotatedSize();
        // The distance from the source corner is scaled and laid off from the target corner. With
        // source left 0 and width 100, target left 50 and width 200, the scale is 2: a centre at x
        // = 25 goes to 50 + 50 = 100, an offset of 75, and an extent of 20 grows by 20.
        CVector2D offset = targetCorner.add(p.subtract(sourceCorner).multiply(scale)).subtract(p);
        CVector2D growth = extent.multiply(scale).subtract(extent);
        // Offset and growth must be cleared together; clearing one alone would shift or stretch
        // the element on the axis that is to stay as it is.
        if (kind == kArrangeFitVertical) offset.x = growth.x = 0;
        if (kind == kArrangeFitHorizontal) offset.y = growth.y = 0;
        move->setOffset(offset);
        const auto resize = peru::makeObject<COperationResize>(m_pDocument.get(), wxString(), 1);
        resize->setDelta(growth);
        resize->addElement(element.get());
        outer->addOperation(move.get(), false);
        outer->addOperation(resize.get(), false);
    }
    if (outer->getOperationCount() == 0 || !executeOperation(outer.get())) return;
    notifyElementsChanged();
    updateHandles();
}

// --- handlers; a read-only editor changes nothing ---

void CEditor::onArrangeMenuItem(wxCommandEvent& event) {
    // The lambda captures the event and locals by reference, so it has to run before the handler
    // returns.
    wxutil::runCommand(this, [&] {
        const int index = event.GetId() - kEditorArrangeFirst;
        if (m_bReadOnly || index < 0 || index >= int(m_arrangeTargets.size())) return;
        // The record is copied because arrangeSelection takes the box by reference; the copy stays
        // valid even if the list of targets is rebuilt while the command runs.
        const SArrangeTarget record = m_arrangeTargets[size_t(index)];
        arrangeSelection(record.kind, record.target);
    });
}

void CEditor::toggleControlAssignment(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] {
        const int index = event.GetId() - kEditorAssignFirst;
        if (!m_bReadOnly && !m_selection.empty() && m_pControls && index >= 0 && index < m_pControls->getCount()) {
            const std::vector<wxString> tags = m_pControls->getControl(index)->getTags();
            if (!tags.empty()) {
                const wxString& tag = tags.front();
                // The first selected element decides for all. If it has the control's first tag,
                // the tag is removed from every selected element, otherwise it is added to every
                // one, so a mixed selection ends up uniform.
                const bool remove = m_selection.front()->hasTag(tag);
                for (const auto& element : m_selection) {
                    if (remove) {
                        element->removeTag(tag);
                    } else {
                        element->addTag(tag);
                    }
                }
            }
        }
        Refresh(true);
    });
}

void CEditor::onZOrder(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] {
        // Any id other than kEditorToFront means to the back, so bind no further ids to this
        // handler without extending the test. onRotate treats its ids the same way.
        if (!m_bReadOnly) changeZOrder(event.GetId() == kEditorToFront);
    });
}

void CEditor::onRotate(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) rotate(event.GetId() == kEditorRotateLeft);
    });
}

void CEditor::onMirror(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) mirror(event.GetId() == kEditorFlipVertical ? 0 : 1);
    });
}

void CEditor::onGroup(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) groupElements();
    });
}

void CEditor::onUngroup(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_bReadOnly) ungroupElements();
    });
}

}  // namespace graphics::components
