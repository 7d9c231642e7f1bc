/*
 * Places a graphic editor in the panel's bitmap area, so that the base class shows the film's
 * frame as a layer while the document over it stays editable. What the editor reports or asks
 * travels through one bridge object to the owner, and the owner's answers come back the same way
 * into the editor. Elements and subtitle items are tied together by the elements' user data alone,
 * which selection, marking and lookup read. Closing has a fixed order: the cut search is joined
 * first, then the editor loses its listener and painter, and after that the windows go.
 */
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

#include <vector>

#include <wx/accel.h>

#include "base/object/Cast.h"
#include "editor/project/ProjectTrackList.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/timeline/TrackListBoxItems.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicElement.h"
#include "graphics/SkinManager.h"
#include "graphics/view/GraphicControls.h"

namespace med {

namespace {

// View style bits the video panel does without: tool tips and two more of the view's own.
constexpr unsigned kClearedStyleFlags = 0x18002;
constexpr int kBackgroundStartColour = 9;
constexpr int kBackgroundEndColour = 10;

// User data is an untyped pointer, so the cast back must name exactly the type that was stored. An
// item stored as CTrackListBoxSubtitleItem* could have another address than its ISubtitleTrackItem
// part.
ISubtitleTrackItem* userDataOf(const graphics::CGraphicElement& element) {
    return static_cast<ISubtitleTrackItem*>(element.getUserData());
}

// Null without user data; CCastError for an item of another class.
CTrackListBoxSubtitleItem* subtitleItemOf(const graphics::CGraphicElement& element) {
    const ISubtitleTrackItem* item = userDataOf(element);
    if (!item) return nullptr;
    // The static step only climbs to the common base; the class itself is checked by peru::cast.
    return peru::cast<CTrackListBoxSubtitleItem>(static_cast<const peru::IBase*>(item));
}

}  // namespace

// --- the bridge ---

CVideoEditorPanelEditorListenerBridge::CVideoEditorPanelEditorListenerBridge(
    IVideoEditorPanelEditorListenerBridge* owner)
    : m_pOwner(owner) {}

void CVideoEditorPanelEditorListenerBridge::paint(graphics::components::IView* view,
                                                  const graphics::CPaintInfo& info) {
    m_pOwner->paint(view, info);
}

void CVideoEditorPanelEditorListenerBridge::extendAddMenu(wxMenu* menu) { m_pOwner->extendAddMenu(menu); }

// The owner knows this call under another name, as it does element additions and selection changes
// below.
void CVideoEditorPanelEditorListenerBridge::extendContextMenu(wxMenu* menu) { m_pOwner->buildContextMenu(menu); }

void CVideoEditorPanelEditorListenerBridge::onElementAdded(graphics::CGraphicElement* element) {
    m_pOwner->onEditorEvent(element);
}

bool CVideoEditorPanelEditorListenerBridge::executeOperation(graphics::components::COperation* operation, bool undo,
                                                             bool redo) {
    // The owner's answer goes back as it is, so its false stops the change in the editor.
    return m_pOwner->executeOperation(operation, undo, redo);
}

void CVideoEditorPanelEditorListenerBridge::onOperationExecuted(graphics::components::COperation* operation,
                                                                bool undo, bool redo) {
    m_pOwner->onOperationExecuted(operation, undo, redo);
}

void CVideoEditorPanelEditorListenerBridge::editElement(peru::P<graphics::components::COperation>& operation,
                                                        graphics::CGraphicElement* element, bool& handled) {
    // operation and handled are references into the editor's call: what the owner writes there is
    // what the editor reads afterwards.
    m_pOwner->editElement(operation, element, handled);
}

void CVideoEditorPanelEditorListenerBridge::onSelectionChanged() { m_pOwner->onElementsChanged(); }

void CVideoEditorPanelEditorListenerBridge::onFolderChosen(int kind, const wxFileName& folder) {
    m_pOwner->onFolderChosen(kind, folder);
}

peru::P<CVideoEditorPanelEditorListenerBridge> createVideoEditorPanelEditorListenerBridge(
    IVideoEditorPanelEditorListenerBridge* owner) {
    return peru::makeObject<CVideoEditorPanelEditorListenerBridge>(owner);
}

// --- the panel ---

CVideoEditorPanelEditor::CVideoEditorPanelEditor(wxWindow* parent, IVideoEditorPanelEditorListenerBridge* owner)
    : CVideoEditorPanel(parent) {
    // The window belongs to its parent, which deletes it; m_pEditor is only a pointer to it.
    m_pEditor = new graphics::components::CEditor(getBitmapPanel(), wxID_ANY, wxDefaultPosition, wxDefaultSize, 0);
    m_pEditor->setReadOnly(false);
    m_pEditor->setKeepHistory(true);
    // No theme or template styles a title added here: it must read on any frame of the film.
    m_pEditor->setNewTextStyle(graphics::CSkinManager::getTitleStyle());
    CSkinManager* skin = CSkinManager::getInstance();
    m_pEditor->setColours(
        graphics::CGradient(skin->getColour(kBackgroundStartColour), skin->getColour(kBackgroundEndColour), 1));
    m_pEditor->clearStyleFlags(kClearedStyleFlags);
    // The editor's shortcuts work while it has the focus.
    std::vector<wxAcceleratorEntry> keys;
    m_pEditor->addAccelerators(keys);
    m_pEditor->SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(keys.size()), keys.data()));
    // Until this call the base class has no view to show frames or documents in.
    setView(m_pEditor);
    if (owner) {
        // One object serves both roles. The local pointer ends with this block, and from then on
        // the bridge lives by the editor's references.
        const peru::P<CVideoEditorPanelEditorListenerBridge> bridge = createVideoEditorPanelEditorListenerBridge(owner);
        m_pEditor->setEditorListener(bridge.get());
        m_pEditor->setPainter(bridge.get());
    }
}

CVideoEditorPanelEditor::~CVideoEditorPanelEditor() {
    // The search thread calls this object's listener operations until it lets go.
    abortAndWaitForSearch();
    // The owner may already be on its way out: nothing reaches it any more.
    if (m_pEditor) {
        // The editor window is destroyed only after this body, and until then it could still paint
        // or report a change.
        m_pEditor->setEditorListener(nullptr);
        m_pEditor->setPainter(nullptr);
    }
}

peru::P<graphics::CGraphicElement> CVideoEditorPanelEditor::addText() {
    // A place of -1.0, -1.0 leaves the choice to the editor: a first text gets its centre at (60,
    // 35), a second one at x = 70.
    return m_pEditor->addText(-1.0, -1.0, true, wxEmptyString);
}

peru::P<graphics::CGraphicElement> CVideoEditorPanelEditor::addImage() {
    // No picture is passed: when the owner leaves the edit to the editor, the editor asks for a
    // file.
    return m_pEditor->addImage(-1.0, -1.0, true, nullptr);
}

peru::P<graphics::CGraphicElement> CVideoEditorPanelEditor::addShape() {
    return m_pEditor->addShape(-1.0, -1.0, true, 0, nullptr);
}

void CVideoEditorPanelEditor::clearHistory() {
    m_pEditor->clearHistory();
    // Told after the emptying, so that whoever asks about undo now finds no steps.
    m_pEditor->notifyHistoryChanged();
}

void CVideoEditorPanelEditor::showFrame(const wxBitmap* bitmap) {
    if (!bitmap || !bitmap->IsOk()) {
        // Clearing the whole view would drop the document while its history
        // stays: only the frame goes.
        m_pEditor->clearLayers();
        // Leaves before the controls are touched, which is why the last frame's hotspot stays.
        return;
    }
    CVideoEditorPanel::showFrame(bitmap);
    // A new set for each frame takes the place of the former one, so hotspots do not pile up.
    const peru::P<graphics::components::CGraphicControls> controls =
        peru::makeObject<graphics::components::CGraphicControls>();
    controls->addControl(
        peru::makeObject<graphics::components::CGraphicHotspot>(CRivazAdozezApp::getInstance()->getDisplayAreaRect())
            .get());
    m_pEditor->setControls(controls.get());
}

// Counts the selection, not the document: two selected out of four give 2.
int CVideoEditorPanelEditor::getElementCount() const { return m_pEditor->getSelectionCount(); }

void CVideoEditorPanelEditor::deselectAll() {
    m_pEditor->deselectAll(true);
    m_pEditor->notifySelectionChanged();
}

// Collects the matches in document order from the document's direct entries, then replaces the
// selection with them. A null item or a missing document leaves the list empty, so the selection
// is only cleared.
void CVideoEditorPanelEditor::selectSubtitleItem(CTrackListBoxSubtitleItem* item) {
    const peru::P<graphics::CGraphicContainer> document = m_pEditor->getContainer();
    std::vector<peru::P<graphics::CGraphicElement>> elements;
    if (document && item) {
        // Compared as interface pointers, the form the user data has; user data of another class
        // simply does not match and raises nothing.
        const ISubtitleTrackItem* wanted = item;
        for (int i = 0; i < document->getCount(); ++i) {
            auto* element = peru::tryCast<graphics::CGraphicElement>(document->getEntry(i).get());
            if (element && userDataOf(*element) == wanted) elements.emplace_back(element);
        }
    }
    m_pEditor->deselectAll(true);
    m_pEditor->selectElements(elements, true);
}

void CVideoEditorPanelEditor::updateSubtitleElements() {
    for (int i = 0; i < m_pEditor->getSelectionCount(); ++i) {
        // Elements without an item are passed over. When a cast fails, the items before it are
        // already marked.
        if (CTrackListBoxSubtitleItem* item = subtitleItemOf(*m_pEditor->getElementAt(i))) item->setEditing(true);
    }
}

peru::P<CTrackListBoxSubtitleItem> CVideoEditorPanelEditor::getSubtitleItem(int index) const {
    const peru::P<graphics::CGraphicElement> element = m_pEditor->getElementAt(index);
    return element ? subtitleItemOf(*element) : nullptr;
}

}  // namespace med
