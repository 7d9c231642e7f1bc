/*
 * Drags a numbered handle to resize the selected elements. start() records the common box and the
 * centre, extent and size of the elements; dragTo() turns the pointer into a new box and scales
 * the elements from those recorded values, so steps do not add up. finish() and cancel() put the
 * start back. getOperation() then turns the last accepted step into moves and resizes, and it must
 * run after finish(), because it measures against the sizes the elements have at that moment.
 */
#include "graphics/editing/DragResizeController.h"

#include <algorithm>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/view/ElementOperations.h"

namespace graphics::components {

namespace {

// Smaller boxes are refused; so is a side that crossed the opposite one.
constexpr double kSmallestSide = 5.0;

}  // namespace

// Opposite corners share a diagonal and opposite edges an axis, so each resize cursor serves two
// handles. CEditor::updateCursor() shows the standard cursor for a negative id.
int handleCursorId(int handle) {
    switch (handle) {
        case 0:
        case 2:
            return wxCURSOR_SIZENWSE;
        case 1:
        case 3:
            return wxCURSOR_SIZENESW;
        case 4:
            return wxCURSOR_HAND;
        case 5:
        case 7:
            return wxCURSOR_SIZEWE;
        case 6:
        case 8:
            return wxCURSOR_SIZENS;
        default:
            return -1;
    }
}

CDragResizeController::CDragResizeController(CGraphicControl* source, CDragInfos* infos, int x, int y,
                                             const graphics::CMatrix& matrix, int handle)
    : CDragController(source, infos, x, y, matrix), m_nHandle(handle) {}

CDragResizeController::~CDragResizeController() = default;

// Handles 5 and 7 use only p.x, so they look just for vertical edges; 6 and 8 use only p.y. The
// corners use both.
int CDragResizeController::snapMask() const {
    if (m_nHandle == 5 || m_nHandle == 7) return kSnapMaskVerticalEdges;
    if (m_nHandle == 6 || m_nHandle == 8) return kSnapMaskHorizontalEdges;
    return kSnapMaskEdges;
}

// The vectors run parallel to the elements in m_pInfos: index i belongs to getElement(i). They are
// cleared first so that another start does not append to old values.
void CDragResizeController::start() {
    m_startRect = m_pInfos->getBoundingRect();
    m_startCenters.clear();
    m_startExtents.clear();
    m_startSizes.clear();
    for (int i = 0; i < m_pInfos->getCount(); ++i) {
        const peru::P<graphics::CGraphicElement> element = m_pInfos->getElement(i);
        m_startCenters.push_back(element->getCenter());
        m_startExtents.push_back(element->getRotatedSize());
        m_startSizes.push_back(element->getSize());
    }
}

void CDragResizeController::putBack() {
    // The smaller count keeps both the vectors and getElement() in range.
    const size_t count = std::min(m_startCenters.size(), size_t(m_pInfos->getCount()));
    for (size_t i = 0; i < count; ++i) {
        const peru::P<graphics::CGraphicElement> element = m_pInfos->getElement(int(i));
        element->setCenter(m_startCenters[i]);
        // The size itself: a turned element's size found from its extent depends on the size it
        // has now, so the extent alone would not give the start back.
        element->setSize(m_startSizes[i]);
    }
}

void CDragResizeController::cancel() { putBack(); }

void CDragResizeController::finish() { putBack(); }

bool CDragResizeController::dragTo(int x, int y, const graphics::CMatrix& matrix) {
    CDocumentUpdate bracket(m_pInfos->getContainer().get());
    graphics::CVector2D p = graphics::transformPoint(graphics::invertMatrix(matrix), {double(x), double(y)});
    if (isDragKeyDown(EDragKey::Alt)) {
        double dx = 0.0, dy = 0.0;
        if (m_pInfos->snapSinglePoint(snapMask(), p, snapThreshold(matrix), dx, dy, m_results)) {
            p.x += dx;
            p.y += dy;
        }
    } else {
        // Without Alt the lines of an earlier snap must go, or paint() would go on drawing them.
        m_results.clear();
    }

    const double w0 = m_startRect.width, h0 = m_startRect.height;
    // An element without width or height cannot be scaled from its box.
    if (!(w0 > 0.0) || !(h0 > 0.0)) return true;
    const graphics::CVector2D a(m_startRect.left, m_startRect.top);
    const graphics::CVector2D b(m_startRect.right(), m_startRect.bottom());
    // Begins as the start box; the handle then replaces only the sides it holds. Handle 4 falls to
    // the default and leaves the box unchanged, a scale of 1.
    graphics::CVector2D tl = a, br = b;
    switch (m_nHandle) {
        case 0: tl = p; break;
        case 1: br.x = p.x; tl.y = p.y; break;
        case 2: br = p; break;
        case 3: tl.x = p.x; br.y = p.y; break;
        case 5: tl.x = p.x; break;
        case 6: tl.y = p.y; break;
        case 7: br.x = p.x; break;
        case 8: br.y = p.y; break;
        default: break;
    }
    if (m_nHandle >= 0 && m_nHandle <= 3) {
        // The smaller ratio wins. A 100 by 50 box dragged by handle 2 to 200 by 60 gives min(2.0,
        // 1.2) = 1.2, hence 120 by 60.
        const double f = std::min((br.x - tl.x) / w0, (br.y - tl.y) / h0);
        const double w = f * w0, h = f * h0;
        // The corner opposite the handle stays fixed, and the box is built from it with the new
        // width and height.
        switch (m_nHandle) {
            case 0: tl = {b.x - w, b.y - h}; br = b; break;
            case 1: tl = {a.x, b.y - h}; br = {a.x + w, b.y}; break;
            case 2: tl = a; br = {a.x + w, a.y + h}; break;
            default: tl = {b.x - w, a.y}; br = {b.x, a.y + h}; break;
        }
    }
    if (m_bBoundsSet) {
        tl.x = std::max(tl.x, m_bounds.left);
        tl.y = std::max(tl.y, m_bounds.top);
        br.x = std::min(br.x, m_bounds.right());
        br.y = std::min(br.y, m_bounds.bottom());
    }
    graphics::CRect2D q;
    q.setCorners(tl.x, tl.y, br.x, br.y);
    if (isDragKeyDown(EDragKey::Control)) {
        // Only the position changes here; the size stays as the pointer made it. A box from 0 to
        // 100 whose right side is dragged to 120 is 120 wide and ends up from -10 to 110.
        const graphics::CVector2D c = m_startRect.getCenter();
        q.setCenter(c.x, c.y);
    }
    // The negated test refuses a NaN side as well. Returning before the vectors are cleared keeps
    // the last accepted step for getOperation().
    if (!(q.width > kSmallestSide && q.height > kSmallestSide)) return true;

    m_newCenters.clear();
    m_newSizes.clear();
    const graphics::CVector2D k(q.width / w0, q.height / h0);
    const size_t count = std::min(m_startCenters.size(), size_t(m_pInfos->getCount()));
    for (size_t i = 0; i < count; ++i) {
        const peru::P<graphics::CGraphicElement> element = m_pInfos->getElement(int(i));
        // A centre keeps its relative place in the box. With the left side at 10 before and 20
        // now, and k.x = 2, a centre at 40 goes to 20 + (40 - 10) * 2 = 80.
        const graphics::CVector2D mapped = graphics::CVector2D(q.left, q.top).add(m_startCenters[i].subtract(a).multiply(k));
        const graphics::CVector2D target = m_startExtents[i].multiply(k);
        element->transform(target);
        // What the element did not take of the target, as a text on a circle keeps its proportions.
        const graphics::CVector2D untaken = element->getRotatedSize().subtract(target);
        element->setCenter(mapped.subtract(untaken));
        // Read back from the element, not taken from the target, because the element may have
        // settled on other values.
        m_newCenters.push_back(element->getCenter());
        m_newSizes.push_back(element->getSize());
    }
    return true;
}

void CDragResizeController::getOperation(peru::P<COperation>& operation) {
    operation = nullptr;
    if (m_newCenters.empty()) return;
    graphics::CGraphicContainer* document = m_pInfos->getContainer().get();
    auto stack = peru::makeObject<COperationStackElement>(
        document, peru::localizeToWx("graphics.CDragResizeController.Resize", "Resize"));
    const size_t count = std::min(m_newCenters.size(), size_t(m_pInfos->getCount()));
    for (size_t i = 0; i < count; ++i) {
        const peru::P<graphics::CGraphicElement> element = m_pInfos->getElement(int(i));
        // Every element gets operations of its own, as offset and size change can differ from one
        // to the next.
        auto move = peru::makeObject<COperationMove>(document, wxString());
        move->addElement(element.get());
        move->setOffset(m_newCenters[i].subtract(m_startCenters[i]));
        auto resize = peru::makeObject<COperationResize>(document, wxString(), 0);
        resize->addElement(element.get());
        // finish() has put the start size back by now, so the difference is the whole change.
        // Before finish() the element would still have its new size and the delta would be zero.
        resize->setDelta(m_newSizes[i].subtract(element->getSize()));
        stack->addOperation(move.get(), false);
        stack->addOperation(resize.get(), false);
    }
    operation = stack.get();
}

void CDragResizeController::paint(const graphics::CPaintInfo& info) {
    paintSnapResults(info, m_results);
    // The lines once more, over the frames.
    for (const auto& result : m_results) result->paint(info);
}

wxString CDragResizeController::getStatusText() const {
    wxString text;
    // A hint disappears while its key is held; the one for Alt also needs a line to align to.
    if (!isDragKeyDown(EDragKey::Alt) && m_pInfos->hasLine(snapMask())) {
        text += makeKeyHint("graphics.CDragResizeController.ArrangeToObjects", "%ALTKEY% Align to objects", "ALTKEY",
                            "KEY_ALT");
        text += " ";
    }
    if (!isDragKeyDown(EDragKey::Control)) {
        text += makeKeyHint("graphics.CDragResizeController.ResizeToCenter", "%CONTROLKEY% Pin down at center",
                            "CONTROLKEY", "KEY_CONTROL");
        text += " ";
    }
    return text;
}

}  // namespace graphics::components
