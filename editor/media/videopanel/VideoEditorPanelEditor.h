// The video panel the editor frame uses: a graphic editor in "BitmapPanel"
// shows the movie's frame as a background nobody selects and the subtitles
// at the position as its document, so that subtitles are edited right on the
// picture. The editor's listener and painter calls go on to the owner
// through a bridge.
//
// An element's user data is the subtitle item it belongs to, stored as the
// item's ISubtitleTrackItem pointer (as a project load stores it).
#pragma once

#include <wx/filename.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/editing/Editor.h"
#include "editor/media/videopanel/VideoEditorPanel.h"

class wxMenu;

namespace graphics {
class CGraphicElement;
class CPaintInfo;
}  // namespace graphics

namespace med {

class CTrackListBoxSubtitleItem;

// The owner's drawing over the editor's canvas.
class IVideoEditorPanelEditorPainterListenerBridge {
public:
    virtual ~IVideoEditorPanelEditorPainterListenerBridge() = default;
    virtual void paint(graphics::components::IView* view, const graphics::CPaintInfo& info) = 0;
};

// The owner's part in the editor's changes. Arguments and answers are the
// editor's own, unchanged.
class IVideoEditorPanelEditorListenerBridge : public IVideoEditorPanelEditorPainterListenerBridge {
public:
    // An element was added.
    virtual void onEditorEvent(graphics::CGraphicElement* element) = 0;
    // Before a change, its undo or its redo runs; false cancels it.
    virtual bool executeOperation(graphics::components::COperation* operation, bool undo, bool redo) = 0;
    // After it ran, whether it succeeded or not.
    virtual void onOperationExecuted(graphics::components::COperation* operation, bool undo, bool redo) = 0;
    // Setting handled hands over the owner's change of the element (maybe
    // null) and keeps the editor from opening its dialog.
    virtual void editElement(peru::P<graphics::components::COperation>& operation,
                             graphics::CGraphicElement* element, bool& handled) = 0;
    virtual void extendAddMenu(wxMenu* menu) = 0;
    virtual void buildContextMenu(wxMenu* menu) = 0;
    // The editor's selection changed.
    virtual void onElementsChanged() = 0;
    // kind 0 a picture of an image element, 1 a background picture.
    virtual void onFolderChosen(int kind, const wxFileName& folder) = 0;
};

// The editor's listener and the view's painter over a plain pointer to the
// owner, who outlives the editor.
class CVideoEditorPanelEditorListenerBridge : public peru::CObject,
                                              public graphics::components::IEditorListener,
                                              public graphics::components::IPainter {
public:
    explicit CVideoEditorPanelEditorListenerBridge(IVideoEditorPanelEditorListenerBridge* owner);

    void paint(graphics::components::IView* view, const graphics::CPaintInfo& info) override;
    void extendAddMenu(wxMenu* menu) override;
    void extendContextMenu(wxMenu* menu) override;
    void onElementAdded(graphics::CGraphicElement* element) override;
    bool executeOperation(graphics::components::COperation* operation, bool undo, bool redo) override;
    void onOperationExecuted(graphics::components::COperation* operation, bool undo, bool redo) override;
    void editElement(peru::P<graphics::components::COperation>& operation, graphics::CGraphicElement* element,
                     bool& handled) override;
    void onSelectionChanged() override;
    void onFolderChosen(int kind, const wxFileName& folder) override;

    IVideoEditorPanelEditorListenerBridge* getOwner() const { return m_pOwner; }

private:
    IVideoEditorPanelEditorListenerBridge* m_pOwner;
};

peru::P<CVideoEditorPanelEditorListenerBridge> createVideoEditorPanelEditorListenerBridge(
    IVideoEditorPanelEditorListenerBridge* owner);

class CVideoEditorPanelEditor : public CVideoEditorPanel {
public:
    // Without an owner the editor has no listener and no painter.
    CVideoEditorPanelEditor(wxWindow* parent, IVideoEditorPanelEditorListenerBridge* owner);
    ~CVideoEditorPanelEditor() override;

    // At the editor's default place, each one step of the history; null when
    // nothing was added (the edit before was cancelled).
    peru::P<graphics::CGraphicElement> addText() override;
    peru::P<graphics::CGraphicElement> addImage() override;
    peru::P<graphics::CGraphicElement> addShape() override;
    // A frame also puts a hotspot over the display area. Null drops the frame
    // only: the subtitles being edited stay, with the hotspot.
    void showFrame(const wxBitmap* bitmap) override;
    // The documents shown are the subtitles at one time of the same film: the
    // editor's history outlives them, and only the owner empties it (a new
    // project). Tells the editor's menus.
    void clearHistory();

    graphics::components::CEditor* getEditor() const { return m_pEditor; }
    // The editor's selected elements.
    int getElementCount() const;
    // With notification.
    void deselectAll();
    // Selects exactly the document's elements of that item, with notification.
    void selectSubtitleItem(CTrackListBoxSubtitleItem* item);
    // Marks the items of the selected elements as being edited. Raises
    // peru::CCastError for user data of another class.
    void updateSubtitleElements();
    // The item of the index-th selected element; null without user data.
    // Raises peru::CCastError for user data of another class.
    peru::P<CTrackListBoxSubtitleItem> getSubtitleItem(int index) const;

private:
    graphics::components::CEditor* m_pEditor = nullptr;
};

}  // namespace med
