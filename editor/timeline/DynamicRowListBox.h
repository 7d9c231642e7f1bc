// The owner-drawn, zoomable list of timed rows the time lines are built on.
// Where things are lives in a CRowListGeometry the window owns; the window
// feeds it sizes and events, keeps the selection and paints.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "editor/timeline/DynamicRowListBoxRow.h"
#include "editor/timeline/RowListGeometry.h"

namespace med {

class CDynamicRowListBox;

// Result of a hit test kept for later use. With no hit pItem is null while nItem and nRow stay 0,
// which is also a valid index, so test pItem before trusting either number. The window keeps
// separate copies for hover, press and resize, so one can change without disturbing the others.
struct SRowHit {
    peru::P<CDynamicRowListBoxRowItem> pItem;
    int nItem = 0;
    int nRow = 0;
    // The item's top-left pixel minus the mouse position at the hit.
    wxPoint ptOffset{0, 0};
};

// The drag in progress. A non-empty items vector is what marks the drag as running, so filling it
// starts the drag state and clearing it ends that state; the indexes and the offset mean nothing
// while it is empty.
struct SRowDrag {
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
    int nItem = 0;
    int nRow = 0;
    wxPoint ptOffset{0, 0};
};

// Like the other listeners here, it is kept by the list as a raw pointer and is not owned. Pass
// null to its setter before the listener dies if the list may still send events.
class IDynamicRowListBoxSelectTimeListener {
public:
    virtual ~IDynamicRowListBoxSelectTimeListener() = default;
    virtual void onTimeSelected(CDynamicRowListBox* list, double seconds, int button) = 0;
};

class IDynamicRowListBoxDragListener {
public:
    virtual ~IDynamicRowListBoxDragListener() = default;
    virtual void onDragStarted(CDynamicRowListBox* list, int row, int item) = 0;
    virtual void onDragMoved(CDynamicRowListBox* list, int row, int item) = 0;
    virtual void onDragFinished(CDynamicRowListBox* list, int row, int item, int x) = 0;
};

class IDynamicRowListBoxResizeListener {
public:
    virtual ~IDynamicRowListBoxResizeListener() = default;
    virtual void onResizeStarted(CDynamicRowListBox* list, int row, int item) = 0;
    // The last two arguments are outputs, in seconds like an item's duration, and come back by
    // reference since there are two of them.
    virtual void getResizeLimits(CDynamicRowListBox* list, int row, int item, double& minDuration,
                                 double& maxDuration) = 0;
    virtual void onResizeFinished(CDynamicRowListBox* list, int row, int item, int x) = 0;
};

class IDynamicRowItemChangeListener {
public:
    virtual ~IDynamicRowItemChangeListener() = default;
    virtual void onItemSelected(CDynamicRowListBox* list, CDynamicRowListBoxRowItem* item) = 0;
    virtual void onItemRemoved(CDynamicRowListBox* list, CDynamicRowListBoxRowItem* item) = 0;
    // The user deleted the selection on the list itself (its Delete key or
    // its menu); the removals inside were reported while the list updated.
    virtual void onSelectionDeleted(CDynamicRowListBox* /*list*/) {}
};

// The metrics interface is inherited privately, so outside code cannot treat the window as an
// IRowListMetrics; only the window itself can hand itself out in that role. Its two questions,
// getTotalDuration and getLineRange, stay virtual, so a derived list can answer them differently.
class CDynamicRowListBox : public wxWindow, private IRowListMetrics {
public:
    static constexpr int kAutoScrollTimerId = 6199;
    static constexpr int kDeleteCommandId = 1;
    // Pixels one wheel event scrolls, and how far auto-scroll leads.
    static constexpr int kWheelStep = 50;
    static constexpr int kAutoScrollLead = 30;

    // Only declared here, which keeps the thread's details out of the header. Code that creates or
    // destroys m_smoothing needs the full definition.
    class CSmoothScrolling;
    // How the smoothing threads of lists made from now on wait between
    // passes; empty for the clock.
    static void setSmoothingSleep(std::function<void(int milliseconds)> sleep);

    CDynamicRowListBox(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                       const wxSize& size = wxDefaultSize, long style = 0,
                       const wxString& name = wxASCII_STR(wxPanelNameStr));
    // Has to be defined where CSmoothScrolling is a complete type, because destroying the
    // unique_ptr m_smoothing deletes one. Defaulting it in this header would not compile.
    ~CDynamicRowListBox() override;

    virtual void updateScrollBar();
    virtual void deleteSelectedItems();
    // The Delete key's and the menu's deletion: the selection goes, then the
    // item-change listener hears of it.
    void deleteSelectionForUser();
    virtual void relayout();
    virtual bool isDoubleClickActive() const { return m_bInDoubleClick; }
    virtual void beginUpdate();
    virtual void endUpdate();
    // The geometry holds the update state, so there is no second flag in the window that could
    // drift from it.
    virtual bool isUpdating() const { return m_geometry.isUpdating(); }
    virtual void setZoom(double pixelsPerSecond);
    virtual void selectAll();
    // Virtual through the interface even without the keyword. An override can build on
    // rowsTotalDuration, which asks the geometry for its own answer and does not come back through
    // this call.
    double getTotalDuration() override;
    void getLineRange(double from, double to, double& first, double& next) override;
    virtual void removeItemAt(int row, int index);
    virtual void removeItem(CDynamicRowListBoxRowItem* item);
    virtual void beginDrag();
    virtual void dragMoved();
    virtual void endDrag(bool cancelled);
    virtual void beginResize();
    virtual void resizeStep();
    virtual void endResize(bool cancelled);
    virtual void paintContent(wxDC& dc);
    virtual void paintScrollHints(wxDC& dc);
    virtual wxRect getContentRect() const { return m_geometry.getContentRect(); }
    virtual void fillContextMenu(CDynamicRowListBoxRowItem* item, wxMenu& menu, bool& show);
    virtual void onMouseMove(wxMouseEvent& event);
    virtual void onLeftDown(wxMouseEvent& event);
    // Derived from the drag data instead of a separate flag, so the two cannot disagree.
    // isResizing works the same way with the item in m_resize.
    bool isDragging() const { return !m_drag.items.empty(); }
    bool isResizing() const { return bool(m_resize.pItem); }

    void addRow(peru::P<IDynamicRowListBoxRow> row);
    const std::vector<peru::P<IDynamicRowListBoxRow>>& getRows() const { return m_geometry.getRows(); }
    void setMultiLine(bool on);
    bool isMultiLine() const { return m_geometry.isMultiLine(); }
    double getZoom() const { return m_geometry.getZoom(); }

    void setDragListener(IDynamicRowListBoxDragListener* listener) { m_pDragListener = listener; }
    void setSelectTimeListener(IDynamicRowListBoxSelectTimeListener* listener) { m_pSelectTimeListener = listener; }
    void setResizeListener(IDynamicRowListBoxResizeListener* listener) { m_pResizeListener = listener; }
    void setItemChangeListener(IDynamicRowItemChangeListener* listener) { m_pItemChangeListener = listener; }

    void selectItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items);
    // With notify a caller chooses whether the change is announced, which lets code that reacts to
    // a selection event set the selection without setting off another one.
    void selectItem(CDynamicRowListBoxRowItem* item, bool notify);
    void addToSelection(CDynamicRowListBoxRowItem* item, bool notify);
    // Returns a copy, so a caller can walk it while removing items or changing the selection
    // without invalidating its own iteration.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> getSelectedItems() const { return m_selection; }
    int getSelectionRow() const { return m_nSelectionRow; }

    // From here to getAutoScrollDirection most calls just pass to the geometry, so that positions,
    // times and lines have one source. Several are not const because the geometry's own methods
    // are not.
    graphics::CMatrix getTimeMatrix(bool withOffset) const { return m_geometry.getTimeMatrix(withOffset); }
    double positionToTime(int x, int y) { return m_geometry.positionToTime(x, y); }
    std::vector<wxPoint> timeToPositions(double t) { return m_geometry.timeToPositions(t); }
    peru::P<CDynamicRowListBoxRowItem> hitTest(int x, int y, int& offsetX, int& offsetY, int& index) {
        return m_geometry.hitTest(x, y, offsetX, offsetY, index);
    }
    int rowAt(int y) { return m_geometry.rowAt(y); }
    int lineAt(int y, int& lineTop) { return m_geometry.lineAt(y, lineTop); }
    int getRowTop(int n) const { return m_geometry.getRowTop(n); }
    int getScrollOffset() const { return m_geometry.getScrollOffset(); }
    int getContentWidth() const { return m_geometry.getContentWidth(); }
    int getContentExtent() { return m_geometry.getContentExtent(); }
    double getLineDuration() const { return m_geometry.getLineDuration(); }
    int getLineCount() { return m_geometry.getLineCount(); }
    void computeLineRange(int n, double& first, double& next) { m_geometry.computeLineRange(n, first, next); }
    void rebuildLines() { m_geometry.rebuildLines(); }
    int getAutoScrollDirection();

    // Hands out the live object, not a copy: changes made through it apply to this window at once.
    CRowListGeometry& getGeometry() { return m_geometry; }
    // Shared, not owned by the list alone: an item that registered keeps its own share, so its
    // destructor can still unregister after the list is gone.
    const std::shared_ptr<CZoomDependents>& getZoomDependents() const { return m_pZoomDependents; }
    wxScrollBar* getScrollBar() const { return m_pScrollBar; }
    wxPoint getMousePosition() const { return m_mousePos; }
    const SRowHit& getHover() const { return m_hover; }
    // The stock cursor the last move chose.
    wxStockCursor getStockCursor() const { return m_stockCursor; }

protected:
    // The own answers for lists that do not replace them.
    double rowsTotalDuration() const { return m_geometry.ownTotalDuration(); }

    // Declared before the other members, so it is destroyed after them. The smoothing object and
    // the timer are therefore gone before the geometry and its rows.
    CRowListGeometry m_geometry;
    wxPoint m_mousePos{0, 0};
    bool m_bMouseInside = false;
    // Holds references, so a selected item stays alive even when its row has already let go of it.
    std::vector<peru::P<CDynamicRowListBoxRowItem>> m_selection;
    // Stays -1 until a selection gives it a row, so check for a negative value before using it as
    // an index.
    int m_nSelectionRow = -1;
    SRowDrag m_drag;
    SRowHit m_hover;
    SRowHit m_resize;
    bool m_bResizeStart = false;
    bool m_bOverEdge = false;
    // What was under the mouse at the press, with m_pressPos as the place. Both are kept apart
    // from m_hover, which follows later moves.
    SRowHit m_pressed;
    wxPoint m_pressPos{0, 0};
    peru::P<CDynamicRowListBoxRowItem> m_contextItem;
    wxPoint m_contextPos{0, 0};
    int m_nEdgeWidth = 15;
    // The four listeners are optional and null by default, so check each one before calling it.
    IDynamicRowListBoxDragListener* m_pDragListener = nullptr;
    IDynamicRowListBoxSelectTimeListener* m_pSelectTimeListener = nullptr;
    IDynamicRowListBoxResizeListener* m_pResizeListener = nullptr;
    IDynamicRowItemChangeListener* m_pItemChangeListener = nullptr;
    wxScrollBar* m_pScrollBar = nullptr;
    std::vector<wxBitmap> m_dragImages;
    std::unique_ptr<wxTimer> m_autoScrollTimer;
    bool m_bInDoubleClick = false;
    wxStockCursor m_stockCursor = wxCURSOR_ARROW;
    std::unique_ptr<wxBitmap> m_snapshot;
    std::unique_ptr<CSmoothScrolling> m_smoothing;
    // Created with the list, so it is never null at the start. Being the last member it is
    // released first, before the rows, yet items that registered hold their own share and can
    // still unregister as the geometry goes.
    std::shared_ptr<CZoomDependents> m_pZoomDependents = std::make_shared<CZoomDependents>();

    void paintRows(wxDC& dc);
    void paintDragImages(wxDC& dc);
    bool isSelected(const CDynamicRowListBoxRowItem* item) const;

private:
    void createScrollBar(long orientation);
    void syncClientSize();

    void onScroll(wxScrollEvent& event);
    void onSize(wxSizeEvent& event);
    void onPaint(wxPaintEvent& event);
    void onEnterLeave(wxMouseEvent& event);
    // A fixed private handler that forwards to the virtual onMouseMove, so an override in a
    // derived list receives the event. onLeftDownEvent does the same for presses.
    void onMouseMoveEvent(wxMouseEvent& event) { onMouseMove(event); }
    void onLeftDownEvent(wxMouseEvent& event) { onLeftDown(event); }
    void onLeftUp(wxMouseEvent& event);
    void onLeftDoubleClick(wxMouseEvent& event);
    void onRightDown(wxMouseEvent& event);
    void onMouseWheel(wxMouseEvent& event);
    void onAutoScrollTimer(wxTimerEvent& event);
    void onSmoothStep();
    // Where the shown position should go; wakes the resting smoothing thread.
    void setScrollTarget(int position);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onMenuDelete(wxCommandEvent& event);

    // The macro needs a matching event table in exactly one source file. It also changes the
    // access level, so declare new members above it.
    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
