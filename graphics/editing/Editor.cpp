/*
 * Turns a view into an editing surface: it holds the selection, draws handles for it, runs at most
 * one drag and passes changes through an undo history. A mouse press selects elements or starts a
 * drag through a controller; mouse moves, keys and the scroll timer advance it in continueDrag();
 * endDrag() asks the controller for an operation and hands it to executeOperation(). While a drag
 * runs, painting uses a stored picture of what stands still. Hubs and an optional listener hear of
 * changes. init() must run before the editor is used, since it creates the timer and the history.
 */
#include "graphics/editing/Editor.h"

#include <algorithm>
#include <cmath>

#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/tooltip.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "graphics/Clipboard.h"
#include "graphics/EffectDC.h"
#include "graphics/Helpers.h"
#include "graphics/SkinManager.h"
#include "graphics/XmlValues.h"
#include "graphics/editing/DragMoveController.h"

namespace graphics::components {

using graphics::CGraphicBase;
using graphics::CGraphicContainer;
using graphics::CGraphicElement;
using graphics::CPaintInfo;
using graphics::CRect2D;
using graphics::CVector2D;

namespace {

const wxColour kCanvasStart(218, 235, 253);
const wxColour kCanvasEnd(173, 206, 237);
const wxColour kLabelColour(128, 128, 128);
constexpr int kCaptionHeight = 22;
constexpr int kAutoScrollInterval = 100;
// The speed grows by this much per timer tick while the pointer rests on an arrow, so ten ticks,
// about one second, reach the maximum of 5.
constexpr double kScrollStep = 0.5;
constexpr double kScrollMaximum = 5.0;
// With this much or less left to scroll, a direction counts as being at its end and its arrow
// goes.
constexpr int kScrollMargin = 10;
constexpr unsigned char kDragImageAlpha = 200;
// How often idle time may ask the clipboard what it offers.
constexpr long kClipboardQueryInterval = 500;
// An answer that never came is given up after this long.
constexpr long kClipboardQueryTimeout = 2000;
const char* const kTransparentHitTag = "transparent-hit";
const char* const kBackgroundTag = "background";

// Directions are numbered 0 left, 1 up, 2 right and 3 down throughout the scroll code, and the
// same numbers pick the arrow bitmaps. The even ones belong to the horizontal bar.
wxScrollBar* scrollBarOf(const CView& view, int direction) {
    return direction % 2 == 0 ? view.getHorizontalScrollBar() : view.getVerticalScrollBar();
}

}  // namespace

// Allows creation by class name through the default constructor, which leaves the call of init()
// to the creator.
wxIMPLEMENT_DYNAMIC_CLASS(CEditor, CView);

// An id with both a menu and an update entry has its action in the one and its enabled state in
// the other; a new command needs both if it is to grey out.
wxBEGIN_EVENT_TABLE(CEditor, CView)
    EVT_MENU(kEditorControlMenu, CEditor::onControlMenu)
    EVT_MENU(kEditorTransparentHitTest, CEditor::onToggleTransparentHitTest)
    EVT_MENU(kEditorCopy, CEditor::onCopy)
    EVT_MENU(kEditorZoomSelection, CEditor::onZoomSelection)
    EVT_MENU(kEditorSelectAll, CEditor::onSelectAll)
    EVT_MENU(kEditorUndo, CEditor::onUndo)
    EVT_MENU(kEditorRedo, CEditor::onRedo)
    EVT_MENU(kEditorEditElement, CEditor::onEditElement)
    EVT_MENU(kEditorClear, CEditor::onClear)
    EVT_MENU(kEditorDelete, CEditor::onDelete)
    EVT_MENU(kEditorCut, CEditor::onCut)
    EVT_MENU(kEditorPaste, CEditor::onPaste)
    EVT_MENU(kEditorPasteAndResize, CEditor::onPasteAndResize)
    EVT_MENU(kEditorDuplicate, CEditor::onDuplicate)
    EVT_MENU(kEditorAddText, CEditor::onAddText)
    EVT_BUTTON(kEditorAddText, CEditor::onAddText)
    EVT_MENU(kEditorAddCircularText, CEditor::onAddCircularText)
    EVT_MENU(kEditorAddTable, CEditor::onAddTable)
    EVT_BUTTON(kEditorAddTable, CEditor::onAddTable)
    EVT_MENU(kEditorAddImage, CEditor::onAddImage)
    EVT_BUTTON(kEditorAddImage, CEditor::onAddImage)
    EVT_MENU(kEditorAddShape, CEditor::onAddShape)
    EVT_BUTTON(kEditorAddShape, CEditor::onAddShape)
    EVT_MENU(kEditorMoveResize, CEditor::onMoveOrResize)
    EVT_MENU_RANGE(kEditorAutoTextFirst, kEditorAutoTextLast, CEditor::onAddTextFromTemplate)
    EVT_MENU_RANGE(kEditorAssignFirst, kEditorAssignLast, CEditor::toggleControlAssignment)
    EVT_MENU(kEditorToFront, CEditor::onZOrder)
    EVT_MENU(kEditorToBack, CEditor::onZOrder)
    EVT_MENU(kEditorRotateLeft, CEditor::onRotate)
    EVT_MENU(kEditorRotateRight, CEditor::onRotate)
    EVT_MENU(kEditorFlipVertical, CEditor::onMirror)
    EVT_MENU(kEditorFlipHorizontal, CEditor::onMirror)
    EVT_MENU(kEditorGroup, CEditor::onGroup)
    EVT_MENU(kEditorUngroup, CEditor::onUngroup)
    EVT_MENU(kEditorUseAsBackground, CEditor::onUseAsBackground)
    EVT_MENU(kEditorSetBackground, CEditor::onSetBackground)
    EVT_MENU(kEditorClearBackground, CEditor::onClearBackground)
    EVT_MENU(kEditorEditContentId, CEditor::onEditContentId)
    EVT_MENU(kEditorFitPlaceholder, CEditor::onFitPlaceholder)
    EVT_UPDATE_UI(kEditorUndo, CEditor::onUpdateUndoRedo)
    EVT_UPDATE_UI(kEditorRedo, CEditor::onUpdateUndoRedo)
    EVT_TIMER(kEditorAutoScrollTimer, CEditor::onAutoScrollTimer)
    EVT_MOUSE_CAPTURE_LOST(CEditor::onMouseCaptureLost)
    EVT_KEY_DOWN(CEditor::onKeyDown)
    EVT_KEY_UP(CEditor::onIgnoredKey)
    EVT_CHAR(CEditor::onIgnoredKey)
    EVT_SET_FOCUS(CEditor::onFocus)
    EVT_IDLE(CEditor::onIdle)
    EVT_UPDATE_UI(kEditorSetBackground, CEditor::onUpdateAddElement)
    EVT_UPDATE_UI(kEditorAddText, CEditor::onUpdateAddElement)
    EVT_UPDATE_UI(kEditorAddCircularText, CEditor::onUpdateAddElement)
    EVT_UPDATE_UI(kEditorAddTable, CEditor::onUpdateAddElement)
    EVT_UPDATE_UI(kEditorAddImage, CEditor::onUpdateAddElement)
    EVT_UPDATE_UI(kEditorAddShape, CEditor::onUpdateAddElement)
    EVT_UPDATE_UI_RANGE(kEditorAutoTextFirst, kEditorAutoTextLast, CEditor::onUpdateAddElement)
    EVT_UPDATE_UI(kEditorClear, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorDelete, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorCut, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorCopy, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorDuplicate, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorRotateLeft, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorFlipVertical, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorFlipHorizontal, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorRotateRight, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorZoomSelection, CEditor::onUpdateSelection)
    EVT_UPDATE_UI(kEditorEditElement, CEditor::onUpdateSingleSelection)
    EVT_UPDATE_UI(kEditorToFront, CEditor::onUpdateZOrder)
    EVT_UPDATE_UI(kEditorToBack, CEditor::onUpdateZOrder)
    EVT_UPDATE_UI(kEditorSelectAll, CEditor::onUpdateSelectAll)
    EVT_UPDATE_UI(kEditorPaste, CEditor::onUpdatePaste)
    EVT_UPDATE_UI(kEditorClearBackground, CEditor::onUpdateClearBackground)
wxEND_EVENT_TABLE()

CEditor::CEditor() = default;

// The window exists by now, so init() can run at once. A default-constructed editor needs Create()
// first and then init(), as CEditorXmlHandler does it.
CEditor::CEditor(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style)
    : CView(parent, id, position, size, style) {
    init();
}

// The timer and the mouse capture are let go first, while the window is still whole, and the
// references after them.
CEditor::~CEditor() {
    if (m_pAutoScrollTimer) m_pAutoScrollTimer->Stop();
    if (HasCapture()) ReleaseMouse();
    // init() bound this handler on the frame, not on the editor. Unbind() finds the entry only by
    // the same event, method and object.
    if (wxWindow* top = wxGetTopLevelParent(this); top && top != this) {
        top->Unbind(wxEVT_ACTIVATE, &CEditor::onActivate, this);
    }
    m_pAutoScrollTimer.reset();
    m_pDragSnapshot.reset();
    m_pDragImage.reset();
    m_pListener = nullptr;
    m_pDraggedElements = nullptr;
    m_arrangeTargets.clear();
    m_selection.clear();
    m_pControls = nullptr;
    m_pRememberedControl = nullptr;
    for (auto& hub : m_hubs) hub = nullptr;
    m_pRotateHandle = nullptr;
    for (auto& handle : m_handles) handle = nullptr;
    m_pHistory = nullptr;
    m_pHandleContainer = nullptr;
    m_pCurrentDrag = nullptr;
}

// Sets the starting state and creates the helpers that other methods use without a check, such as
// the timer in startDrag() and the history in setContainer().
void CEditor::init() {
    std::fill(std::begin(m_scrollSpeeds), std::end(m_scrollSpeeds), 0.0);
    m_pAutoScrollTimer = std::make_unique<wxTimer>(this, kEditorAutoScrollTimer);
    setStyleFlags(kEditorStyleAll);
    setCaptionVisible(true);
    m_bMenuOpen = false;
    m_bShowContentIds = false;
    m_bDragBoundsActive = false;
    m_bReadOnly = false;
    dropDragPictures();
    m_pListener = nullptr;
    m_pHandleContainer = nullptr;
    m_nPaintMode = 1;
    SetToolTip(wxEmptyString);
    // fireHub() indexes this array by its EHub value.
    for (auto& hub : m_hubs) hub = peru::makeObject<CNotifyHub>();
    setColours(graphics::CGradient(kCanvasStart, kCanvasEnd, 1));
    m_pHistory = peru::makeObject<COperationHistory>();
    m_pCurrentDrag = nullptr;
    m_pFilePrompt = std::make_unique<CFilePrompt>();
    Bind(wxEVT_MENU, &CEditor::onArrangeMenuItem, this, kEditorArrangeFirst, kEditorArrangeLast);
    // The answer to the question asked in refreshClipboardCache() arrives as this event.
    Bind(wxEVT_CLIPBOARD_CHANGED, &CEditor::onClipboardChanged, this);
    // Activation goes to the frame, not to its children.
    if (wxWindow* top = wxGetTopLevelParent(this); top && top != this) {
        top->Bind(wxEVT_ACTIVATE, &CEditor::onActivate, this);
    }
}

// --- set-up ---

void CEditor::setEditorListener(IEditorListener* listener) { m_pListener = listener; }

void CEditor::setControls(CGraphicControls* controls) {
    m_pControls = controls;
    Refresh(false);
}

void CEditor::setReadOnly(bool readOnly) {
    m_bReadOnly = readOnly;
    // Runs the update handlers now, so that menu items and buttons follow the new state without
    // waiting for idle time.
    UpdateWindowUI(wxUPDATE_UI_NONE);
}

void CEditor::setShowContentIds(bool show) {
    if (show == m_bShowContentIds) return;
    m_bShowContentIds = show;
    Refresh(false);
}

void CEditor::setContainer(CGraphicContainer* container) {
    // The recorded operations belong to the old document, so they go with it unless m_bKeepHistory
    // is set.
    if (!m_bKeepHistory) m_pHistory->clear();
    // Done before the base class takes the new container, while the selection still belongs to the
    // old one.
    deselectAll(true);
    CView::setContainer(container);
    if (container) {
        // The new elements may arrive marked as selected although m_selection is empty. The two
        // have to agree: the drag snapshot goes by the mark, buildDragInfos() by the list.
        for (int i = 0; i < container->getCount(); ++i) container->getEntry(i)->setSelected(false);
    }
    notifyHistoryChanged();
    notifySelectionChanged();
}

void CEditor::clearLayers() {
    CView::clearLayers();
    // The handles are a layer like the others and have to be added again after a clear. Order 1
    // puts them above the document.
    if (m_pHandleContainer) addControlsLayer(1, m_pHandleContainer.get());
}

void CEditor::resetDocument() {
    // Cancelled while the elements are still there, so that they are put back and the timer and
    // the mouse capture are released.
    if (m_pCurrentDrag) endDrag(true);
    // Handles and selected marks would outlive the document otherwise.
    deselectAll(true);
    CView::resetDocument();
    if (!m_bKeepHistory) m_pHistory->clear();
    if (m_pHandleContainer) addControlsLayer(1, m_pHandleContainer.get());
}

void CEditor::addAccelerators(std::vector<wxAcceleratorEntry>& entries) {
    CView::addAccelerators(entries);
    entries.emplace_back(wxACCEL_NORMAL, WXK_F5, kEditorZoomSelection);
    entries.emplace_back(wxACCEL_NORMAL, WXK_DELETE, kEditorDelete);
    const struct {
        char key;
        int id;
    } control[] = {
        {'Z', kEditorUndo},     {'Y', kEditorRedo},         {'X', kEditorCut},          {'C', kEditorCopy},
        {'V', kEditorPaste},    {'D', kEditorDuplicate},    {'A', kEditorSelectAll},    {'E', kEditorEditElement},
        {'F', kEditorToFront},  {'B', kEditorToBack},       {'L', kEditorRotateLeft},   {'R', kEditorRotateRight},
        {'Q', kEditorFlipVertical}, {'W', kEditorFlipHorizontal}, {'T', kEditorAddText}, {'I', kEditorAddImage},
    };
    // The letters are capitals because wxWidgets uses those as key codes. On macOS wxACCEL_CTRL
    // stands for the Command key.
    for (const auto& entry : control) entries.emplace_back(wxACCEL_CTRL, int(entry.key), entry.id);
}

void CEditor::fillContextMenu(wxMenu* menu, const wxPoint& position) {
    buildContextMenu(menu, position.x, position.y, true);
}

// --- operations and history ---

bool CEditor::executeOperation(COperation* operation) {
    // The listener may refuse before anything is touched. After that the hubs hear only of
    // success, while the listener is told in either case, so onOperationExecuted() alone is no
    // proof that the history accepted the operation.
    if (m_pListener && !m_pListener->executeOperation(operation, false, false)) return false;
    const bool done = m_pHistory->execute(operation);
    if (done) {
        notifyGeometryChanged();
        notifyHistoryChanged();
    }
    if (m_pListener) m_pListener->onOperationExecuted(operation, false, false);
    Refresh(false);
    return done;
}

void CEditor::clearHistory() { m_pHistory->clear(); }

peru::P<COperation> CEditor::peekUndo() const { return m_pHistory->peekUndo(); }

peru::P<COperation> CEditor::peekRedo() const { return m_pHistory->peekRedo(); }

// With nothing selected the operation is left as it came; a null operation is ignored.
void CEditor::addSelectionToOperation(COperationElement* operation) const {
    if (!operation) return;
    for (const auto& element : m_selection) operation->addElement(element.get());
}

// Moves diagonally until no entry's centre is near the candidate, so that something placed there
// does not sit right on another element. The restart matters: with step 5, a start at (10, 10) and
// entries at (15, 15) and (10, 10) in that order, the first entry passes, the second moves the
// candidate to (15, 15), and only the new pass finds that place taken and goes on to (20, 20).
CVector2D CEditor::findFreeCenter(const CVector2D& centre, double step) const {
    CVector2D candidate = centre;
    // A step that cannot leave an occupied centre would search for ever.
    if (!m_pDocument || !(std::fabs(step) >= 0.001) || !std::isfinite(step)) return candidate;
    // Each move restarts the search; the document is finite, so it ends.
    for (int i = 0; i < m_pDocument->getCount();) {
        if (m_pDocument->getEntry(i)->getCenter().isNear(candidate)) {
            candidate = CVector2D(candidate.x + step, candidate.y + step);
            i = 0;
            continue;
        }
        ++i;
    }
    return candidate;
}

// The first element sets the box instead of being united with it, which would pull the default
// rectangle into the result. With no selection that default comes back, so onZoomSelection()
// checks for one before it zooms.
CRect2D CEditor::getSelectionBounds() const {
    CRect2D bounds;
    bool first = true;
    for (const auto& element : m_selection) {
        if (first) {
            bounds = element->getBoundingRect();
            first = false;
        } else {
            bounds.unite(element->getBoundingRect());
        }
    }
    return bounds;
}

void CEditor::zoomToSelection() {
    setZoom(1.0);
    setViewRect(getSelectionBounds());
}

// Any kind other than 1 shares slot 0, which keeps the index inside the array.
wxFileName CEditor::getLastFolder(int kind) const { return m_lastFolders[kind == 1 ? 1 : 0]; }

// The first selected element decides for the whole selection, so a mixed one becomes uniform: if
// the first has the tag, it is removed from all, otherwise all get it.
void CEditor::toggleTransparentHitTest() {
    if (!m_selection.empty()) {
        const bool remove = m_selection.front()->hasTag(kTransparentHitTag);
        for (const auto& element : m_selection) {
            if (remove) {
                element->removeTag(kTransparentHitTag);
            } else {
                element->addTag(kTransparentHitTag);
            }
        }
    }
    Refresh(true);
}

// Gathers the selection in a temporary document, which then writes itself to the clipboard. That
// document is emptied before it goes, and the clipboard is asked again so that Paste can become
// available.
void CEditor::copyElement() {
    const peru::P<graphics::CGraphicDocument> copy = graphics::newGraphicDocument();
    for (const auto& element : m_selection) copy->add(element.get());
    copy->copyToClipboard();
    copy->removeAll();
    refreshClipboardCache();
}

// --- notifications ---

void CEditor::fireHub(EHub hub, CNotifyEvent& event) {
    // The local reference keeps the hub alive while its receivers run, even if one of them makes
    // the editor drop it.
    if (const peru::P<CNotifyHub> target = m_hubs[hub]) target->fire(event);
}

void CEditor::notifyContentEdited() {
    CNotifyEvent event;
    fireHub(kHubContentEdited, event);
}

void CEditor::notifyHistoryChanged() {
    CNotifyEvent event;
    fireHub(kHubHistoryChanged, event);
}

// The hub hears first, then the listener. selectElement() and deselectAll() do not call this, so
// code that changes the selection through them has to do so once it is done.
void CEditor::notifySelectionChanged() {
    CNotifyEvent event;
    fireHub(kHubSelectionChanged, event);
    if (m_pListener) m_pListener->onSelectionChanged();
}

void CEditor::notifyElementsChanged() {
    CNotifyEvent event;
    fireHub(kHubElementsChanged, event);
}

void CEditor::notifyGeometryChanged() {
    CNotifyEvent event;
    fireHub(kHubGeometryChanged, event);
}

void CEditor::notifyElementAdded(CGraphicElement* element) {
    CNotifyEvent event(0, 0, element);
    fireHub(kHubElementAdded, event);
    if (m_pListener) m_pListener->onElementAdded(element);
}

void CEditor::notifyControlActivated(CGraphicControl* control, int id) {
    CNotifyEvent event(id, 0, control);
    fireHub(kHubControlActivated, event);
}

// --- selection ---

void CEditor::selectElement(CGraphicElement* element, bool rebuild) {
    // Keeps m_selection free of nulls and duplicates and in step with the element's own selected
    // mark. Pass false for rebuild when more changes follow, and rebuild the handles once at the
    // end.
    if (!element) return;
    for (const auto& selected : m_selection) {
        if (selected.get() == element) return;
    }
    m_selection.emplace_back(element);
    element->setSelected(true);
    if (rebuild) rebuildHandles();
    Refresh(false);
}

// With rebuild false the old handles stay until the caller rebuilds them.
void CEditor::deselectAll(bool rebuild) {
    for (const auto& element : m_selection) element->setSelected(false);
    m_selection.clear();
    if (rebuild) rebuildHandles();
    Refresh(false);
}

// Adds the element first, then the document's entries that share a group with it. Members already
// selected are skipped by selectElement(), and the handles are rebuilt once, after the loop.
void CEditor::selectElementWithGroup(CGraphicElement* element, bool rebuild) {
    if (!element) return;
    selectElement(element, false);
    if (m_pDocument) {
        for (int i = 0; i < m_pDocument->getCount(); ++i) {
            auto* other = peru::tryCast<CGraphicElement>(m_pDocument->getEntry(i).get());
            if (other && other != element && other->sharesGroupWith(*element)) selectElement(other, false);
        }
    }
    if (rebuild) rebuildHandles();
    Refresh(false);
}

// Adds to the present selection and does not replace it. The notice goes out once, after the last
// element.
void CEditor::selectElements(const std::vector<peru::P<CGraphicElement>>& elements, bool notify) {
    for (const auto& element : elements) selectElement(element.get(), true);
    if (notify) notifySelectionChanged();
}

// --- update-UI ---

void CEditor::onUpdateAddElement(wxUpdateUIEvent& event) {
    wxutil::runCommand(this, [&] { event.Enable(!m_bReadOnly && m_pDocument); });
}

void CEditor::onUpdateSelection(wxUpdateUIEvent& event) {
    wxutil::runCommand(this, [&] { event.Enable(!m_bReadOnly && !m_selection.empty()); });
}

void CEditor::onUpdateSingleSelection(wxUpdateUIEvent& event) {
    wxutil::runCommand(this, [&] { event.Enable(!m_bReadOnly && m_selection.size() == 1); });
}

void CEditor::onUpdateZOrder(wxUpdateUIEvent& event) {
    wxutil::runCommand(this, [&] {
        // Changing the order needs something to move past: of 3 elements, 2 selected enable the
        // command, but all 3 do not. Without a document the count is 0 and the command stays off.
        const int count = m_pDocument ? m_pDocument->getCount() : 0;
        event.Enable(!m_bReadOnly && !m_selection.empty() && int(m_selection.size()) < count);
    });
}

void CEditor::onUpdateSelectAll(wxUpdateUIEvent& event) {
    wxutil::runCommand(this, [&] { event.Enable(!m_bReadOnly && m_pDocument && m_pDocument->getCount() > 0); });
}

// Uses the last known answer about the clipboard, because the question itself is answered only
// later, in onClipboardChanged().
void CEditor::onUpdatePaste(wxUpdateUIEvent& event) {
    wxutil::runCommand(this, [&] { event.Enable(!m_bReadOnly && m_pDocument && m_bClipboardPaste); });
}

void CEditor::onUpdateClearBackground(wxUpdateUIEvent& event) {
    wxutil::runCommand(this, [&] {
        event.Enable(!m_bReadOnly && m_pDocument && m_pDocument->hasElementWithTag(kBackgroundTag));
    });
}

// --- the clipboard's offered formats ---

void CEditor::refreshClipboardCache() {
    // At most one question is open at a time. If one asked at 0 ms gets no answer, calls before
    // 2000 ms return here and the next one asks again. A question that cannot be started leaves
    // the pending flag false, so later calls may retry.
    const wxLongLong now = wxGetLocalTimeMillis();
    if (m_bClipboardQueryPending && now - m_lastClipboardQuery < kClipboardQueryTimeout) return;
    m_lastClipboardQuery = now;
    m_bClipboardQueryPending = wxTheClipboard && wxTheClipboard->IsSupportedAsync(this);
}

// Clearing the flag lets the next question go out. Paste is possible if the clipboard offers a
// graphic document, a bitmap or text.
void CEditor::onClipboardChanged(wxClipboardEvent& event) {
    m_bClipboardQueryPending = false;
    m_bClipboardPaste = event.SupportsFormat(graphics::graphicDocumentFormat()) ||
                        event.SupportsFormat(wxDataFormat(wxDF_BITMAP)) ||
                        event.SupportsFormat(wxDataFormat(wxDF_UNICODETEXT)) ||
                        event.SupportsFormat(wxDataFormat(wxDF_TEXT));
}

// Another program may have changed the clipboard while the frame was in the background. Skip()
// lets other handlers of the activation run too.
void CEditor::onActivate(wxActivateEvent& event) {
    if (event.GetActive()) refreshClipboardCache();
    event.Skip();
}

// Focus events have to be skipped so that wxWidgets can do its own focus handling.
void CEditor::onFocus(wxFocusEvent& event) {
    refreshClipboardCache();
    event.Skip();
}

void CEditor::onIdle(wxIdleEvent& event) {
    // Idle events can follow each other quickly; this limits the questions they cause to about two
    // a second.
    if (wxGetLocalTimeMillis() - m_lastClipboardQuery >= kClipboardQueryInterval) refreshClipboardCache();
    event.Skip();
}

// --- commands ---

void CEditor::onControlMenu(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // The control was remembered by the right click in onElementMouseDown() that put this item
        // in the menu.
        if (m_pRememberedControl) notifyControlActivated(m_pRememberedControl.get(), m_pRememberedControl->getControlId());
    });
}

void CEditor::onToggleTransparentHitTest(wxCommandEvent&) {
    wxutil::runCommand(this, [&] { toggleTransparentHitTest(); });
}

void CEditor::onCopy(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // The command checks its own conditions and does not rely on onUpdateSelection() having
        // disabled the item.
        if (!m_bReadOnly && !m_selection.empty()) copyElement();
    });
}

void CEditor::onZoomSelection(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!m_selection.empty()) zoomToSelection();
    });
}

// --- painting ---

void CEditor::fillPaintInfo(CPaintInfo& info) {
    CView::fillPaintInfo(info);
    info.m_nPaintingMode = m_nPaintMode;
}

// During a drag the stored picture goes down first, then the controller's own marks, then the
// dragged elements, either as one see-through image or painted live when there is no image. The
// front layers follow with or without a drag, so the handles stay above the elements.
void CEditor::paintContent(CPaintInfo& info) {
    if (m_pCurrentDrag) {
        // Made at the first paint of the drag, because it needs that paint's size and matrix, and
        // made again after auto-scroll has dropped it.
        if (!m_pDragSnapshot) takeDragSnapshot(info);
        if (m_pDragSnapshot) info.m_pDC->DrawBitmap(*m_pDragSnapshot, 0, 0, false);
        // The document is not painted as a whole now, so the box it covered is added from the time
        // of the snapshot.
        info.m_documentBox.unite(m_snapshotViewRect);
        m_pCurrentDrag->paint(info);
        if (m_pDragImage && m_pDraggedElements) {
            const CRect2D box = graphics::transformRect(info.m_matrix, m_pDraggedElements->getBoundingBox());
            info.m_pDC->DrawBitmap(*m_pDragImage, int(std::floor(box.left)), int(std::floor(box.top)), true);
        } else if (m_pDraggedElements) {
            // Order 0 makes paintLayer() treat the dragged elements like the document's own layer,
            // content labels included.
            SViewLayer layer;
            layer.m_nOrder = 0;
            layer.m_drawn = m_pDraggedElements;
            layer.m_hit = m_pDraggedElements;
            layer.m_mask = m_pMaskDocument;
            paintLayer(info, layer);
        }
        if (hasStyleFlags(kEditorStyleAutoScroll)) paintScrollArrows(info);
    } else {
        paintBackLayers(info);
        paintDocument(info);
    }
    paintFrontLayers(info);
    paintWithPainter(info);
}

// Makes the still background and, for controllers that want one, the image of the dragged
// elements. It returns without a snapshot when the view has no area or there is no document, so
// paintContent() tests the pointer before drawing.
void CEditor::takeDragSnapshot(CPaintInfo& info) {
    dropDragPictures();
    const int width = int(info.m_deviceRect.width), height = int(info.m_deviceRect.height);
    if (width <= 0 || height <= 0 || !m_pDocument) return;
    // Collected by their selected mark in the document's order, so that they overlap each other as
    // before.
    m_pDraggedElements = graphics::newGraphicDocument();
    for (int i = 0; i < m_pDocument->getCount(); ++i) {
        const peru::P<CGraphicBase>& entry = m_pDocument->getEntry(i);
        if (entry->isSelected()) m_pDraggedElements->add(entry.get());
    }
    // Hidden while the document is painted, so that the snapshot shows the page without them, and
    // shown again right after.
    m_pDraggedElements->setAllVisible(false);
    auto snapshot = std::make_unique<wxBitmap>(width, height, 24);
    {
        graphics::CEffectMemoryDC dc(*snapshot);
        CPaintInfo snapInfo = info.withDC(&dc, this);
        paintBackground(snapInfo, width, height);
        paintBackLayers(snapInfo);
        paintDocument(snapInfo);
        // Kept because later paints only draw the bitmap and do not work out this box again.
        m_snapshotViewRect = snapInfo.m_documentBox;
        // A bitmap has to leave its memory DC before another DC may draw it.
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    m_pDraggedElements->setAllVisible(true);
    m_pDragSnapshot = std::move(snapshot);

    // The resize and rotate controllers answer false here: their elements change with the steps,
    // so one fixed picture would not do and they are painted live.
    if (!m_pCurrentDrag || !m_pCurrentDrag->usesDragImage() || m_pDraggedElements->isEmpty()) return;
    const wxRect box =
        graphics::transformRect(info.m_matrix, m_pDraggedElements->getBoundingBox()).toPixelBounds();
    // One pixel more each way leaves room at the right and bottom edges.
    const int imageWidth = box.width + 1, imageHeight = box.height + 1;
    if (imageWidth <= 0 || imageHeight <= 0) return;
    graphics::CMatrix matrix;
    // Shifts the view's matrix so that the box's top left corner falls on (0, 0) of the small
    // bitmap. With the box at (120, 80), something at pixel (125, 90) lands on (5, 10).
    graphics::composeMatrices(matrix, graphics::makeTranslationMatrix(-box.x, -box.y), info.m_matrix);
    // The elements are painted twice with the same matrix, once in colour and once in mask mode,
    // and the alpha is made from the second. What is drawn in one pass, labels included, has to be
    // drawn in the other, or the mask would not match the colours.
    wxBitmap colour = graphics::blackBitmap(imageWidth, imageHeight);
    wxBitmap mask = graphics::blackBitmap(imageWidth, imageHeight);
    {
        graphics::CEffectMemoryDC dc(colour);
        CPaintInfo imageInfo = info.withDC(&dc, nullptr);
        imageInfo.m_matrix = matrix;
        m_pDraggedElements->paint(imageInfo);
        if (m_bShowContentIds) paintElementLabels(imageInfo, m_pDraggedElements.get());
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    {
        graphics::CEffectMemoryDC dc(mask);
        dc.setMaskMode(true);
        CPaintInfo maskInfo = info.withDC(&dc, nullptr);
        maskInfo.m_matrix = matrix;
        m_pDraggedElements->paint(maskInfo);
        if (m_bShowContentIds) paintElementLabels(maskInfo, m_pDraggedElements.get());
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    m_pDragImage = std::make_unique<wxBitmap>(graphics::bitmapWithAlphaFromMask(colour, mask, kDragImageAlpha));
}

// The collection lets go of its elements before its own reference is dropped. After this call the
// next paint of a drag has to take a new snapshot.
void CEditor::dropDragPictures() {
    m_pDragSnapshot.reset();
    m_snapshotViewRect.setEmpty();
    m_pDragImage.reset();
    if (m_pDraggedElements) m_pDraggedElements->removeAll();
    m_pDraggedElements = nullptr;
}

void CEditor::paintFrontLayers(CPaintInfo& info) {
    const std::vector<SViewLayer> layers = getLayers();
    for (const SViewLayer& layer : layers) {
        // Only layers above the document count here, and a blinking one is left out during its off
        // phase.
        if (layer.m_nOrder <= 0 || (layer.m_bBlinking && !getBlinkState())) continue;
        // The controller paints once more just below the handles, since the dragged elements were
        // drawn over its first marks.
        if (m_pCurrentDrag && m_pHandleContainer && layer.m_controls == m_pHandleContainer) {
            m_pCurrentDrag->paint(info);
        }
        paintLayer(info, layer);
    }
}

void CEditor::paintLayer(CPaintInfo& info, const SViewLayer& layer) {
    CView::paintLayer(info, layer);
    // The labels go on together with layer 0, so the layers painted later lie above them.
    if (layer.m_nOrder == 0 && m_bShowContentIds && m_pDocument) paintElementLabels(info, m_pDocument.get());
}

void CEditor::paintElementLabels(CPaintInfo& info, CGraphicContainer* container) {
    for (int i = 0; i < container->getCount(); ++i) {
        auto* element = peru::tryCast<CGraphicElement>(container->getEntry(i).get());
        if (!element) continue;
        // A hidden element loses its label but is still passed to paintElementFrame().
        if (element->isVisible()) paintElementLabel(info, element);
        paintElementFrame(info, element);
    }
}

void CEditor::paintElementLabel(CPaintInfo& info, CGraphicElement* element) {
    wxString text = element->getContentId();
    const wxString tags = element->getTagsText();
    // An element with the id title and the tags text a gets title @ [a]. With neither, the method
    // returns without drawing.
    if (!tags.empty()) text += wxString::Format(" @ [%s]", tags);
    if (text.empty()) return;
    CRect2D box;
    // The turned size is used so that the label starts at the corner of the box the element really
    // covers.
    box.setCenterAndSize(element->getCenter().x, element->getCenter().y, element->getRotatedSize().x,
                         element->getRotatedSize().y);
    const wxRect pixels = graphics::transformRect(info.m_matrix, box).toPixelBounds();
    graphics::drawLabelBox(*info.m_pDC, text, element->isModified(), pixels.x, pixels.y);
}

void CEditor::paintElementFrame(CPaintInfo&, CGraphicElement*) {}

void CEditor::paintOverlays(CPaintInfo& info) {
    CView::paintOverlays(info);
    paintControlLabels(info);
}

void CEditor::paintControlLabels(CPaintInfo& info) {
    if (!m_pControls || m_pControls->getCount() == 0) return;
    wxDC& dc = *info.m_pDC;
    dc.SetFont(*wxNORMAL_FONT);
    dc.SetTextForeground(kLabelColour);
    dc.SetBackgroundMode(wxTRANSPARENT);
    for (int i = 0; i < m_pControls->getCount(); ++i) {
        auto* control = peru::tryCast<CGraphicControl>(m_pControls->getEntry(i).get());
        if (!control || control->hasTag(kBackgroundTag)) continue;
        const wxRect pixels = graphics::transformRect(info.m_matrix, control->getBoundingRect()).toPixelBounds();
        const wxString text = control->getText();
        const wxSize extent = dc.GetTextExtent(text);
        const int w = pixels.width, h = pixels.height, tw = extent.x, th = extent.y;
        // The text lies flat at the bottom if it fits, else it is turned, else left out. For a
        // text of 60 by 12 pixels, a control of 100 by 30 takes it flat; one of 20 by 80 takes it
        // turned, since 80 > 64 and 12 < 20; one of 30 by 30 gets none.
        if (w > tw + 4 && h > th + 4) {
            dc.DrawText(text, int(pixels.x + w * 0.5 - tw / 2), pixels.y + h - th - 2);
        } else if (h > tw + 4 && th < w) {
            // Text turned by 90 degrees runs upwards from its starting point, hence the start near
            // the bottom edge.
            dc.DrawRotatedText(text, int(pixels.x + w * 0.5 - th / 2), pixels.y + h - 2, 90);
        }
    }
}

// Uses the same test and rectangle as onAutoScrollTimer(), so that an arrow is drawn where the
// pointer makes it work.
void CEditor::paintScrollArrows(CPaintInfo& info) {
    for (int direction = 0; direction < 4; ++direction) {
        if (!canScroll(direction)) continue;
        const wxBitmap* arrow = graphics::CSkinManager::getInstance()->getStockBitmap(direction);
        if (!arrow || !arrow->IsOk()) continue;
        const CRect2D rect = getScrollArrowRect(direction);
        info.m_pDC->DrawBitmap(*arrow, int(rect.left), int(rect.top), false);
    }
}

// --- handles ---

peru::P<CDragInfos> CEditor::buildDragInfos() const {
    // Built afresh from the present selection at each call, so a later change of the selection
    // does not reach one handed out before.
    const peru::P<CDragInfos> infos = peru::makeObject<CDragInfos>();
    infos->setContainer(m_pDocument.get());
    infos->setControls(m_pControls.get());
    for (const auto& element : m_selection) infos->add(element.get());
    return infos;
}

// Replaces the handles instead of changing them, so a pointer to an earlier handle is out of date
// afterwards. onElementMouseDown() holds a reference of its own for that reason.
void CEditor::rebuildHandles() {
    if (!m_pHandleContainer) {
        // Created and added as a layer once; later calls only change what it holds.
        m_pHandleContainer = peru::makeObject<CGraphicControls>();
        addControlsLayer(1, m_pHandleContainer.get());
    }
    m_pHandleContainer->removeAll();
    // The place in the array is the handle's number, as CDragResizeController reads it: 0 to 3 for
    // the corners, 4 for the centre and 5 to 8 for the edges. Number 4 also serves as the source
    // of a move.
    for (int i = 0; i < 9; ++i) {
        if (m_selection.empty()) {
            m_handles[i] = nullptr;
            continue;
        }
        m_handles[i] = peru::makeObject<CGraphicHandle>();
        m_handles[i]->setHandleId(i);
        m_pHandleContainer->addControl(m_handles[i].get());
    }
    m_pRotateHandle = nullptr;
    if (hasStyleFlags(kEditorStyleRotateHandle) && !m_selection.empty()) {
        m_pRotateHandle = peru::makeObject<CGraphicHandleRotate>();
        m_pHandleContainer->addControl(m_pRotateHandle.get());
    }
    updateHandles();
}

// Places the existing handles without making new ones, so it can run after a drag step while the
// controller still uses its source control.
void CEditor::updateHandles() {
    if (m_selection.empty()) return;
    std::vector<peru::P<CGraphicHandle>> handles;
    for (const auto& handle : m_handles) {
        if (handle) handles.push_back(handle);
    }
    placeHandles(*buildDragInfos(), handles, m_pRotateHandle.get(), m_pCurrentDrag.get());
}

// --- the mouse ---

wxPoint CEditor::clientMousePosition() const { return ScreenToClient(wxGetMousePosition()); }

// Deals with a press in this order: the right button's menu, a press on nothing, a clicked
// control, a drag from a control, and last the selection. The first two return early. Clicked
// controls come before the read-only check, so they work in a read-only editor too.
void CEditor::onElementMouseDown(wxMouseEvent& event, CGraphicBase* hit) {
    wxClientDC dc(this);
    PrepareDC(dc);
    const wxPoint position = event.GetLogicalPosition(dc);
    const int x = position.x, y = position.y;
    // Counted while the handlers below run: a rebuild may drop the last other reference.
    const peru::P<CGraphicBase> keep(hit);
    auto* element = peru::tryCast<CGraphicElement>(hit);
    auto* control = peru::tryCast<CGraphicControl>(hit);
    // Handles and controls can be hit as well; only elements of the document itself may be
    // selected.
    const bool inDocument = element && m_pDocument && m_pDocument->indexOf(element) >= 0;
    const bool mouseSelects = hasStyleFlags(kEditorStyleMouseSelection);

    if (event.RightDown() && !m_pCurrentDrag) {
        wxMenu menu;
        // An element not yet selected is selected first, so that the menu applies to what was
        // clicked. A click on a selected one leaves a multiple selection as it is.
        if (element && element->isSelectable() && !element->isSelected() && mouseSelects && inDocument &&
            !m_bReadOnly) {
            deselectAll(false);
            selectElementWithGroup(element, true);
            Refresh(false);
        }
        if (hasStyleFlags(kEditorStyleContextMenu)) fillContextMenu(&menu, event.GetPosition());
        // With nothing selected, a control with a text can add an item of its own. It is
        // remembered because the menu command arrives without it.
        if (control && m_selection.empty() && control->isMenuControl() && control->getControlId() >= 0 &&
            !control->getText().empty()) {
            menu.Append(kEditorControlMenu, control->getText());
            m_pRememberedControl = control;
        }
        // PopupMenu() returns only when the menu has closed and events are handled meanwhile, so
        // the flag keeps a second menu from opening on top of the first.
        if (menu.GetMenuItemCount() > 0 && !m_bMenuOpen) {
            m_bMenuOpen = true;
            PopupMenu(&menu, position);
            m_bMenuOpen = false;
        }
        return;
    }

    if (!hit) {
        if (!m_selection.empty() && mouseSelects) {
            deselectAll(true);
            notifySelectionChanged();
        }
        return;
    }
    if (control && control->reactsToClicks() && control->getControlId() >= 0) {
        notifyControlActivated(control, control->getControlId());
        updateCursor(nullptr);
    }
    if (m_bReadOnly) return;
    if (control && control->hasFlag8() && !m_pCurrentDrag) {
        peru::P<CDragController> controller;
        control->createDragController(controller, buildDragInfos(), x, y, getTransform());
        // A controller left null means that the control starts no drag for this press.
        if (controller) startDrag(controller.get(), x, y);
    }
    if (element && mouseSelects && element->isSelectable() && inDocument) {
        const bool selected =
            std::any_of(m_selection.begin(), m_selection.end(), [&](const auto& e) { return e.get() == element; });
        // A press on the only selected element changes nothing, so a move can start from it. With
        // several selected, a press on one of them reduces the selection to it and its group,
        // unless Control or Shift is held. An unselected element replaces the selection, or joins
        // it with Control or Shift.
        const bool change = selected ? (m_selection.size() > 1 && !isDragKeyDown(EDragKey::Control)) : true;
        if (change) {
            if (!isDragKeyDown(EDragKey::Control) && !isDragKeyDown(EDragKey::Shift)) deselectAll(true);
            selectElementWithGroup(element, true);
            notifySelectionChanged();
            Refresh(false);
        }
    }
}

void CEditor::onElementDoubleClicked(wxMouseEvent&, CGraphicBase* hit) {
    if (hit && hit->isSelectable() && hit->hasFlag32()) editSelectedElement();
}

void CEditor::onMouseMove(wxMouseEvent& event) {
    if (m_pCurrentDrag) continueDrag();
    CView::onMouseMove(event);
}

void CEditor::onMouseUp(wxMouseEvent& event) {
    // The drag ends before the base class sees the release, so its handling already finds the
    // editor without one.
    if (m_pCurrentDrag) endDrag(false);
    CView::onMouseUp(event);
}

void CEditor::onElementMouseMove(wxMouseEvent& event, CGraphicBase* hit) {
    auto* element = peru::tryCast<CGraphicElement>(hit);
    auto* control = peru::tryCast<CGraphicControl>(hit);
    // A move begins with the first mouse movement while the button is down, not with the press, so
    // a plain click moves nothing.
    if (!m_pCurrentDrag && event.LeftIsDown() && !m_selection.empty() && !m_bReadOnly && element &&
        element->isSelectable()) {
        wxClientDC dc(this);
        PrepareDC(dc);
        const wxPoint position = event.GetLogicalPosition(dc);
        const peru::P<CDragController> controller = peru::makeObject<CDragMoveController>(
            m_handles[4].get(), buildDragInfos().get(), position.x, position.y, getTransform());
        startDrag(controller.get(), position.x, position.y);
    }
    wxString tip;
    // Controls show their hint even when the tooltip style is off. During a drag the tip stays
    // empty.
    if (hasStyleFlags(kEditorStyleTooltips) || control) {
        if (hit && !m_pCurrentDrag) {
            tip = hit->getHintText();
        } else if (!hit && !m_pCurrentDrag && m_pDocument) {
            const CRect2D box = m_pDocument->getContentBox();
            // The placeholders are filled in after translation, so a translated text may put them
            // in any order.
            tip = peru::localizeToWx("graphics.CEditor.Size", "Content: %XPOS% , %YPOS% %WIDTH% x %HEIGHT%");
            tip.Replace("%XPOS%", graphics::formatMeasurement(box.left, 1, 1, true));
            tip.Replace("%YPOS%", graphics::formatMeasurement(box.top, 1, 1, true));
            tip.Replace("%WIDTH%", graphics::formatMeasurement(box.width, 1, 1, true));
            tip.Replace("%HEIGHT%", graphics::formatMeasurement(box.height, 1, 1, true));
        }
    }
    updateTip(tip);
}

void CEditor::updateTip(const wxString& tip) {
    // Mouse moves come here constantly, and setting the same tip again each time would disturb the
    // one that is waiting or showing.
    if (tip.IsSameAs(GetToolTipText(), false)) return;
    wxToolTip::Enable(false);
    SetToolTip(tip);
    wxToolTip::SetDelay(1000);
    // Tooltips are a setting of the whole program: switched off here they would stay off in
    // every other window too.
    wxToolTip::Enable(true);
}

void CEditor::updateCursor(CGraphicBase* object) {
    if (!m_pCurrentDrag) {
        CView::updateCursor(object);
        return;
    }
    // During a drag the controller decides on the cursor, whatever lies below the pointer. A
    // negative id, or one without a cursor in the skin manager, gives the standard one.
    const int id = m_pCurrentDrag->getCursorId();
    const wxCursor* cursor = id < 0 ? nullptr : graphics::CSkinManager::getInstance()->getCursor(id);
    SetCursor(cursor ? *cursor : *wxSTANDARD_CURSOR);
}

// --- drags ---

void CEditor::startDrag(CDragController* controller, int, int) {
    if (!controller) return;
    m_pAutoScrollTimer->Start(kAutoScrollInterval, wxTIMER_CONTINUOUS);
    // With the focus here, keys pressed during the drag reach onKeyDown().
    SetFocus();
    // The capture keeps move and release events coming when the pointer leaves the window. A
    // window should not capture twice in wxWidgets, hence the test.
    if (!HasCapture()) CaptureMouse();
    m_pCurrentDrag = controller;
    // Bounds and controls are handed over before start() and placeControls(), so that both find
    // them in place; the rotate controller hides the other controls there.
    if (m_bDragBoundsActive) controller->setBounds(m_dragBounds);
    if (m_pHandleContainer) {
        for (int i = 0; i < m_pHandleContainer->getCount(); ++i) {
            controller->addControl(m_pHandleContainer->getControl(i).get());
        }
    }
    // Records the elements as they are now. It has to come before the first dragTo(), or their
    // first state could not be put back.
    controller->start();
    controller->placeControls();
    setCaption(controller->getStatusText());
    Refresh(false);
}

void CEditor::continueDrag() {
    if (!m_pCurrentDrag) return;
    // Holds the controller for the whole call, since Update() below paints at once and
    // m_pCurrentDrag might be cleared meanwhile.
    const peru::P<CDragController> drag = m_pCurrentDrag;
    // Asked from the system and not taken from an event, because keys and the timer lead here too.
    const wxPoint position = clientMousePosition();
    // Handles and picture follow only if the pointer is off the controller's last point and
    // dragTo() reports a step. The caption is renewed either way, as a key may have changed the
    // hints.
    if (position != drag->getLastPoint() && drag->dragTo(position.x, position.y, getTransform())) {
        updateHandles();
        // A client DC draws nothing on Wayland; the paint runs now instead.
        Refresh(false);
        Update();
    }
    setCaption(drag->getStatusText());
}

void CEditor::endDrag(bool cancel) {
    if (!m_pCurrentDrag) return;
    m_pAutoScrollTimer->Stop();
    std::fill(std::begin(m_scrollSpeeds), std::end(m_scrollSpeeds), 0.0);
    setCaption(wxEmptyString);
    if (HasCapture()) ReleaseMouse();
    // Released before the change runs, so that an error there leaves no drag behind.
    const peru::P<CDragController> drag = m_pCurrentDrag;
    m_pCurrentDrag = nullptr;
    // With the controller and its pictures gone, the next paint draws the whole document again.
    dropDragPictures();
    if (cancel) {
        // Puts the elements back and leaves the history alone.
        drag->cancel();
    } else {
        // Has to come before getOperation(): the resize and rotate controllers put their elements
        // back here and then measure the operation from that start. Executing it brings the change
        // about again, this time through the history. If the listener refuses, the elements stay
        // at the start.
        drag->finish();
        peru::P<COperation> operation;
        drag->getOperation(operation);
        // A null operation means that no step took effect, so nothing is executed.
        if (operation) executeOperation(operation.get());
    }
    updateHandles();
    Refresh(false);
}

void CEditor::onMouseCaptureLost(wxMouseCaptureLostEvent&) {
    wxutil::runCommand(this, [&] {
        // Without the capture the button's release may never arrive, so the drag is given up and
        // the elements go back.
        if (m_pCurrentDrag) endDrag(true);
    });
}

// A modifier pressed during a drag can change the hints in the caption. The event is not skipped,
// so the key gets no default handling.
void CEditor::onKeyDown(wxKeyEvent&) {
    // Accelerators were looked up before the key reached the window.
    if (m_pCurrentDrag) wxutil::runCommand(this, [&] { continueDrag(); });
}

void CEditor::onIgnoredKey(wxKeyEvent&) {}

// --- auto-scroll ---

bool CEditor::canScroll(int direction) const {
    const wxScrollBar* bar = scrollBarOf(*this, direction);
    if (!bar || !bar->IsShown() || !bar->IsEnabled()) return false;
    // Left and up look at the thumb's distance from 0, right and down at what is left of the
    // range. With a range of 1000 and a thumb of 200, position 785 can still go right, as 985 <
    // 990, while 795 cannot.
    if (direction < 2) return bar->GetThumbPosition() > kScrollMargin;
    return bar->GetThumbPosition() + bar->GetThumbSize() < bar->GetRange() - kScrollMargin;
}

CRect2D CEditor::getScrollArrowRect(int direction) const {
    CRect2D area = getViewArea(false);
    // The caption takes a strip off the bottom, so the lower arrow sits above it.
    if (isCaptionVisible() && !getCaption().empty()) area.height -= kCaptionHeight;
    const wxBitmap* arrow = graphics::CSkinManager::getInstance()->getStockBitmap(direction);
    // Without a usable bitmap the rectangle has no size.
    const int w = arrow && arrow->IsOk() ? arrow->GetWidth() : 0;
    const int h = arrow && arrow->IsOk() ? arrow->GetHeight() : 0;
    const CVector2D centre = area.getCenter();
    switch (direction) {
    case 0:
        return CRect2D(area.left, centre.y - h / 2, w, h);
    case 1:
        return CRect2D(centre.x - w / 2, area.top, w, h);
    case 2:
        return CRect2D(area.right() - w, centre.y - h / 2, w, h);
    default:
        return CRect2D(centre.x - w / 2, area.bottom() - h, w, h);
    }
}

void CEditor::onAutoScrollTimer(wxTimerEvent&) {
    wxutil::runCommand(this, [&] {
        if (!hasStyleFlags(kEditorStyleAutoScroll)) return;
        const wxPoint mouse = clientMousePosition();
        for (int direction = 0; direction < 4; ++direction) {
            if (!canScroll(direction) || !getScrollArrowRect(direction).contains(mouse.x, mouse.y)) {
                // Leaving an arrow resets its speed, so the next scroll starts slowly again.
                m_scrollSpeeds[direction] = 0;
                continue;
            }
            double& speed = m_scrollSpeeds[direction];
            speed = std::min(speed + kScrollStep, kScrollMaximum);
            wxScrollBar* bar = scrollBarOf(*this, direction);
            const double moved = bar->GetThumbPosition() + (direction < 2 ? -speed : speed);
            // Cut to whole units: from 100 with a speed of 1.5 the thumb goes to 101 on the way
            // right and to 98 on the way left.
            bar->SetThumbPosition(int(moved));
            // Moving the thumb in code sends no event, so onScroll() gets one built by hand.
            wxScrollEvent scroll;
            scroll.SetId(bar->GetId());
            scroll.SetPosition(bar->GetThumbPosition());
            onScroll(scroll);
            // The matrix has to follow the scroll before continueDrag() passes it to the
            // controller.
            updateTransform();
            continueDrag();
            // The stored background shows the old scroll position. Dropping it makes the next
            // paint take a new one.
            m_pDragSnapshot.reset();
            m_snapshotViewRect.setEmpty();
        }
    });
}

// --- resource handler ---

wxIMPLEMENT_DYNAMIC_CLASS(CEditorXmlHandler, wxXmlResourceHandler);

CEditorXmlHandler::CEditorXmlHandler() { AddWindowStyles(); }

// Resource files have to use exactly this class name for the handler to answer.
bool CEditorXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "CEditor"); }

wxObject* CEditorXmlHandler::DoCreateResource() {
    XRC_MAKE_INSTANCE(editor, CEditor)
    const wxSize size = GetSize("size");
    const wxPoint position = GetPosition("pos");
    // The default constructor did not call init(), which needs an existing window, so it follows
    // here once Create() has succeeded.
    if (editor->Create(m_parentAsWindow, GetID(), position, size)) editor->init();
    SetupWindow(editor);
    return editor;
}

}  // namespace graphics::components
