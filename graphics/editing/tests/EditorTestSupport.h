// Shared by the editor tests: an editor that counts its repaints, a
// borderless frame that holds it at a known place, a listener and hub
// subscriber that write what they are told into one log, and a document of
// three boxes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "appbase/tests/ScreenSupport.h"
#include "graphics/editing/Editor.h"
#include "graphics/view/tests/ViewTestSupport.h"

namespace vltest {

// Puts a real editor window in front of a test and records what it does. The editor's overrides
// count a call and pass it on to the base class, so behaviour stays the same. The listener and the
// hub recorder append to a log the test owns, and sharing one log shows the order in which the two
// were told. A recorder is subscribed once the editor exists and unsubscribed while both are
// alive.
class CTestEditor : public graphics::components::CEditor {
public:
    using CEditor::CEditor;

    // Counts requests, not paints: several calls before the next paint event may end in one
    // repaint. RefreshRect arrives here too.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override {
        ++refreshes;
        CEditor::Refresh(eraseBackground, rect);
    }
    // The update-UI answer for a command id: -1 when no handler answered, else 0 or 1.
    int enabled(int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(this);
        // A handler must both take the event and call Enable on it; one that only calls Check
        // leaves GetSetEnabled false and gives -1.
        if (!ProcessWindowEvent(event) || !event.GetSetEnabled()) return -1;
        return event.GetEnabled() ? 1 : 0;
    }

    void onElementMouseDown(wxMouseEvent& event, graphics::CGraphicBase* hit) override {
        ++downs;
        CEditor::onElementMouseDown(event, hit);
    }
    void onElementDoubleClicked(wxMouseEvent& event, graphics::CGraphicBase* hit) override {
        ++doubleClicks;
        CEditor::onElementDoubleClicked(event, hit);
    }

    void editSelectedElement() override {
        ++edits;
        CEditor::editSelectedElement();
    }

    int refreshes = 0;
    int edits = 0;
    int downs = 0;
    int doubleClicks = 0;
};

// What the listener and the hubs were told, in order.
using EditorLog = std::vector<std::string>;

class CRecordingListener : public peru::CObject, public graphics::components::IEditorListener {
public:
    explicit CRecordingListener(EditorLog& log) : m_log(log) {}

    void extendAddMenu(wxMenu*) override {}
    void extendContextMenu(wxMenu*) override {}
    void onElementAdded(graphics::CGraphicElement*) override { m_log.push_back("listener element added"); }
    // The question is logged before the answer, so an operation refused through allow still leaves
    // its "listener asked" entry.
    bool executeOperation(graphics::components::COperation* operation, bool undo, bool redo) override {
        m_log.push_back(describe("listener asked", operation, undo, redo));
        return allow;
    }
    void onOperationExecuted(graphics::components::COperation* operation, bool undo, bool redo) override {
        m_log.push_back(describe("listener executed", operation, undo, redo));
    }
    void editElement(peru::P<graphics::components::COperation>&, graphics::CGraphicElement*, bool&) override {}
    void onSelectionChanged() override { m_log.push_back("listener selection"); }
    void onFolderChosen(int, const wxFileName&) override {}

    bool allow = true;

private:
    // An operation named "Move" being undone gives "listener asked Move undo"; a null operation
    // gives "listener asked null".
    static std::string describe(const char* what, graphics::components::COperation* operation, bool undo, bool redo) {
        return std::string(what) + " " + (operation ? operation->getName().utf8_string() : "null") +
               (undo ? " undo" : "") + (redo ? " redo" : "");
    }
    // A reference, so the log has to be declared before the listener and outlive it.
    EditorLog& m_log;
};

class CHubRecorder : public wxEvtHandler {
public:
    explicit CHubRecorder(EditorLog& log) : m_log(log) {}

    // The destructor does not undo these subscriptions; call unsubscribeAll before the recorder or
    // the editor goes.
    void subscribeAll(graphics::components::CEditor& editor) {
        using E = graphics::components::CEditor;
        editor.getHub(E::kHubContentEdited)->subscribe(&CHubRecorder::onContentEdited, this);
        editor.getHub(E::kHubHistoryChanged)->subscribe(&CHubRecorder::onHistory, this);
        editor.getHub(E::kHubSelectionChanged)->subscribe(&CHubRecorder::onSelection, this);
        editor.getHub(E::kHubElementsChanged)->subscribe(&CHubRecorder::onElements, this);
        editor.getHub(E::kHubGeometryChanged)->subscribe(&CHubRecorder::onGeometry, this);
        editor.getHub(E::kHubElementAdded)->subscribe(&CHubRecorder::onElementAdded, this);
        editor.getHub(E::kHubControlActivated)->subscribe(&CHubRecorder::onControl, this);
    }
    void unsubscribeAll(graphics::components::CEditor& editor) {
        // Walks the hubs by number, which relies on the EHub values running from 0 to kHubCount -
        // 1 without gaps.
        for (int hub = 0; hub < graphics::components::CEditor::kHubCount; ++hub) {
            editor.getHub(graphics::components::CEditor::EHub(hub))->unsubscribe(this);
        }
    }

    void onContentEdited(graphics::components::CNotifyEvent&) { m_log.push_back("content edited"); }
    void onHistory(graphics::components::CNotifyEvent&) { m_log.push_back("history"); }
    void onSelection(graphics::components::CNotifyEvent&) { m_log.push_back("selection"); }
    void onElements(graphics::components::CNotifyEvent&) { m_log.push_back("elements"); }
    void onGeometry(graphics::components::CNotifyEvent&) { m_log.push_back("geometry"); }
    void onElementAdded(graphics::components::CNotifyEvent&) { m_log.push_back("element added"); }
    void onControl(graphics::components::CNotifyEvent& event) {
        m_log.push_back("control " + std::to_string(event.GetId()));
        controlObject = event.getObject();
    }

    // The object of the latest control event, null before the first. It is a plain pointer and
    // keeps nothing alive.
    graphics::CGraphicBase* controlObject = nullptr;

private:
    EditorLog& m_log;
};

// A borderless frame at a known place with the editor at its top left corner.
struct SEditorPlace {
    explicit SEditorPlace(long style = 0, const wxSize& size = wxSize(400, 300)) {
        // Without a border the editor's client origin is the frame's own position, so client point
        // (10, 20) is screen point (50, 60).
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(40, 40), wxSize(600, 450), wxBORDER_NONE);
        editor = new CTestEditor(frame, wxID_ANY, wxPoint(0, 0), size, style);
        // A frame with a single child stretches it over its whole client area; this second, one
        // pixel child keeps the editor at the size asked for.
        new wxWindow(frame, wxID_ANY, wxPoint(599, 449), wxSize(1, 1));
        frame->Show();
        // Showing a window is asynchronous under X, so simulated input has to wait until the
        // editor is on screen at its final size.
        pumpEventsUntil([&] { return editor->IsShownOnScreen() && editor->GetClientSize() == size; });
    }
    ~SEditorPlace() {
        // Destroy defers the deletion, and the events pumped next let it happen. The editor is a
        // child and goes with the frame.
        frame->Destroy();
        pumpEvents(30);
    }
    // A copy would destroy the same frame a second time.
    SEditorPlace(const SEditorPlace&) = delete;
    SEditorPlace& operator=(const SEditorPlace&) = delete;

    wxFrame* frame;
    CTestEditor* editor;
};

// Three selectable boxes side by side on a 100 x 50 page.
struct SThreeBoxes {
    SThreeBoxes() {
        document = documentWithBox(graphics::CRect2D(0, 0, 100, 50));
        // The boxes span x 10 to 30, 40 to 60 and 70 to 90, leaving gaps of 10, with their centres
        // at (20, 20), (50, 20) and (80, 20).
        boxes[0] = addRectangle(*document, graphics::CRect2D(10, 10, 20, 20), *wxBLUE);
        boxes[1] = addRectangle(*document, graphics::CRect2D(40, 10, 20, 20), *wxGREEN);
        boxes[2] = addRectangle(*document, graphics::CRect2D(70, 10, 20, 20), *wxRED);
    }
    peru::P<graphics::CGraphicDocument> document;
    peru::P<graphics::CGraphicRectangle> boxes[3];
};

// The labels of a menu's items, "-" for a separator.
inline std::vector<std::string> menuLabels(const wxMenu& menu) {
    std::vector<std::string> labels;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        // GetItemLabel keeps the mnemonic "&" and any accelerator after a tab, so expected labels
        // must contain them.
        labels.push_back(item->IsSeparator() ? std::string("-") : item->GetItemLabel().utf8_string());
    }
    return labels;
}

// Closes every menu the window pops up with Escape, as the user would, and keeps what it
// showed; a popup menu's run would otherwise hold the test for ever.
class CPopupCloser : public wxTimer {
public:
    explicit CPopupCloser(wxWindow* window) : m_window(window) {
        m_window->Bind(wxEVT_MENU_OPEN, &CPopupCloser::onOpen, this);
        m_window->Bind(wxEVT_MENU_CLOSE, &CPopupCloser::onClose, this);
    }
    // Uses the window to unbind, so the closer has to be destroyed before the window.
    ~CPopupCloser() override {
        Stop();
        m_window->Unbind(wxEVT_MENU_OPEN, &CPopupCloser::onOpen, this);
        m_window->Unbind(wxEVT_MENU_CLOSE, &CPopupCloser::onClose, this);
    }
    void Notify() override {
        // The timer repeats until the close event stops it, so an Escape sent before the menu
        // takes the keyboard is followed by another.
        if (m_open) wxUIActionSimulator().Char(WXK_ESCAPE);
    }

    int opened = 0;
    std::vector<std::string> lastLabels;

private:
    void onOpen(wxMenuEvent& event) {
        // Sub-menus open only when the user goes into them.
        if (!m_open && event.GetMenu()) {
            ++opened;
            // The labels are copied while the menu is open, so they can still be read after the
            // menu itself is gone.
            lastLabels = menuLabels(*event.GetMenu());
        }
        m_open = true;
        Start(50);
        // Skipping lets the window's other handlers see the event as well.
        event.Skip();
    }
    void onClose(wxMenuEvent& event) {
        m_open = false;
        Stop();
        event.Skip();
    }
    wxWindow* m_window;
    bool m_open = false;
};

// The pointers own nothing; they are good only while something else, such as the document, holds
// the elements. The order is the editor's own, and an empty selection gives an empty vector.
inline std::vector<graphics::CGraphicElement*> selectionOf(const graphics::components::CEditor& editor) {
    std::vector<graphics::CGraphicElement*> selected;
    for (int i = 0; i < editor.getSelectionCount(); ++i) selected.push_back(editor.getElementAt(i).get());
    return selected;
}

}  // namespace vltest
