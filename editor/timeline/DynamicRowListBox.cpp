/*
 * Runs a scrollable, self-painted list of timed items in rows. Layout, zoom, line breaks, batch
 * nesting and the scroll position are kept in m_geometry; handlers change that state and then ask
 * for a repaint. Scrolling takes two steps: a handler stores a target, and the smoothing object,
 * which shares the scroll position, has repaints posted back to the window. A button press fills
 * m_pressed, movement turns it into a drag or the hovered edge into a resize, and button up or
 * capture loss ends either. Changes to many items belong between beginUpdate and endUpdate, while
 * a snapshot stands in for live painting.
 */
#include "editor/timeline/DynamicRowListBox.h"

#include <algorithm>
#include <cstdlib>

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "editor/timeline/RowListSmoothScrolling.h"

namespace med {

// EVT_SCROLL also receives the child scroll bar's events, because a wxScrollEvent is a command
// event and climbs to the parent window.
wxBEGIN_EVENT_TABLE(CDynamicRowListBox, wxWindow)
    EVT_SCROLL(CDynamicRowListBox::onScroll)
    EVT_SIZE(CDynamicRowListBox::onSize)
    EVT_PAINT(CDynamicRowListBox::onPaint)
    EVT_ENTER_WINDOW(CDynamicRowListBox::onEnterLeave)
    EVT_LEAVE_WINDOW(CDynamicRowListBox::onEnterLeave)
    EVT_MOUSE_CAPTURE_LOST(CDynamicRowListBox::onCaptureLost)
    EVT_MOTION(CDynamicRowListBox::onMouseMoveEvent)
    EVT_LEFT_DOWN(CDynamicRowListBox::onLeftDownEvent)
    EVT_LEFT_UP(CDynamicRowListBox::onLeftUp)
    EVT_LEFT_DCLICK(CDynamicRowListBox::onLeftDoubleClick)
    EVT_RIGHT_DOWN(CDynamicRowListBox::onRightDown)
    EVT_MOUSEWHEEL(CDynamicRowListBox::onMouseWheel)
    EVT_TIMER(CDynamicRowListBox::kAutoScrollTimerId, CDynamicRowListBox::onAutoScrollTimer)
    EVT_CHAR_HOOK(CDynamicRowListBox::onCharHook)
    EVT_KEY_DOWN(CDynamicRowListBox::onKeyDown)
    EVT_MENU(CDynamicRowListBox::kDeleteCommandId, CDynamicRowListBox::onMenuDelete)
wxEND_EVENT_TABLE()

namespace {

// A function-local static is built on first use, so it is ready whichever caller comes first. It
// is empty until setSmoothingSleep fills it.
std::function<void(int)>& smoothingSleep() {
    static std::function<void(int)> sleep;
    return sleep;
}

}  // namespace

// The function is shared by the whole process, and the constructor hands it on to the smoothing
// object. Set it before creating the list that should use it.
void CDynamicRowListBox::setSmoothingSleep(std::function<void(int milliseconds)> sleep) {
    smoothingSleep() = std::move(sleep);
}

CDynamicRowListBox::CDynamicRowListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                       long style, const wxString& name)
    : wxWindow(parent, id, pos, size, style, name) {
    // The bar has to exist before syncClientSize below, which asks it for its best size.
    createScrollBar(wxSB_HORIZONTAL);
    m_geometry.setMetrics(this);
    m_geometry.setZoom(1.0);
    m_autoScrollTimer = std::make_unique<wxTimer>(this, kAutoScrollTimerId);
    m_autoScrollTimer->Stop();
    m_nEdgeWidth = 15;
    // Painting covers the whole client area: the toolkit never erases.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(10, 10));
    // Gives the geometry a client size and a bar thickness to work with before the smoothing
    // starts on the shared scroll position.
    syncClientSize();
    // The thread only posts; a repaint runs here on the window's own thread.
    m_smoothing = std::make_unique<CSmoothScrolling>(
        m_geometry.sharedScrollPosition(), [this] { CallAfter(&CDynamicRowListBox::onSmoothStep); },
        smoothingSleep());
    // Started last, once the window, the geometry and the bar are set up, since a posted step
    // leads to a repaint that uses them.
    m_smoothing->start();
}

CDynamicRowListBox::~CDynamicRowListBox() {
    // Joined first: nothing may be posted to a list on its way out.
    m_smoothing.reset();
    // A row can still be held by someone else after the list is gone, so its pointer back to this
    // window is cleared before the geometry lets go of it.
    for (const auto& row : m_geometry.getRows()) {
        row->detachItems();
        row->setListBox(nullptr);
    }
    m_geometry.clearRows();
    // The geometry was given this window as its metrics source in the constructor; the link is cut
    // before the window's own parts go.
    m_geometry.setMetrics(nullptr);
    m_snapshot.reset();
    if (m_autoScrollTimer) m_autoScrollTimer->Stop();
    m_autoScrollTimer.reset();
    m_dragImages.clear();
    m_contextItem = nullptr;
    m_pressed = SRowHit();
    m_resize = SRowHit();
    m_hover = SRowHit();
    m_drag = SRowDrag();
    m_selection.clear();
}

// The bar is a child window, so wx destroys it with the list and no delete is needed here.
void CDynamicRowListBox::createScrollBar(long orientation) {
    m_pScrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, orientation);
}

void CDynamicRowListBox::syncClientSize() {
    m_geometry.setClientSize(GetClientSize());
    const wxSize best = m_pScrollBar->GetBestSize();
    // Thickness is measured across the bar: the width of a vertical bar in multi-line mode, the
    // height of a horizontal one otherwise.
    m_geometry.setScrollBarThickness(m_geometry.isMultiLine() ? best.GetWidth() : best.GetHeight());
}

// ---- batches, layout and the scroll bar

void CDynamicRowListBox::relayout() {
    // The order matters: the old line count is dropped first, then the size is refreshed, so that
    // the count asked for next is worked out from the new client area.
    m_geometry.invalidateLineCount();
    syncClientSize();
    m_geometry.getLineCount();
    const wxSize client = GetClientSize();
    const int thickness = m_geometry.getScrollBarThickness();
    // The bar stays one pixel inside the client area so that the border drawn in onPaint remains
    // visible. With a client of 800 by 200 and a thickness of 17, the horizontal bar sits at y 182
    // and covers rows 182 to 198, leaving row 199 to the border. The lower limit of 1 keeps a tiny
    // window from producing a negative length.
    if (m_geometry.isMultiLine())
        m_pScrollBar->SetSize(client.GetWidth() - thickness - 1, 1, thickness, std::max(1, client.GetHeight() - 2));
    else
        m_pScrollBar->SetSize(1, client.GetHeight() - thickness - 1, std::max(1, client.GetWidth() - 2), thickness);
    m_geometry.rebuildLines();
    updateScrollBar();
    Refresh();
}

// The geometry works out the bar's state from the current thumb position. The numbers are written
// to the bar only when it asks for that, while the enabled flag is set on each call.
void CDynamicRowListBox::updateScrollBar() {
    syncClientSize();
    const SScrollBarState state = m_geometry.updateScrollBar(m_pScrollBar->GetThumbPosition());
    if (state.apply) m_pScrollBar->SetScrollbar(state.position, state.thumbSize, state.range, state.pageSize);
    m_pScrollBar->Enable(state.enabled);
}

void CDynamicRowListBox::beginUpdate() {
    // Only the outermost begin takes a picture. A nested one would capture rows that are already
    // half changed, so it just adds to the nesting in the geometry.
    if (!m_geometry.isUpdating()) {
        m_snapshot.reset();
        const wxSize client = GetClientSize();
        // A wxBitmap needs a size of at least 1 by 1, and a window not laid out yet may have a
        // client size of zero.
        m_snapshot = std::make_unique<wxBitmap>(std::max(1, client.GetWidth()), std::max(1, client.GetHeight()));
        wxMemoryDC dc(*m_snapshot);
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        paintContent(dc);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
        // The bitmap has to be released from the memory DC before onPaint can draw it.
        dc.SelectObject(wxNullBitmap);
    }
    m_geometry.beginUpdate();
}

void CDynamicRowListBox::endUpdate() {
    // An unmatched end would leave the list believing it never batches again.
    if (!m_geometry.isUpdating()) return;
    // A false result keeps the snapshot on screen, as when an inner end leaves an outer batch
    // open. The lines, the bar and the repaint are caught up once, when the geometry reports that
    // the batch is over.
    if (!m_geometry.endUpdate()) return;
    m_geometry.rebuildLines();
    m_snapshot.reset();
    updateScrollBar();
    Refresh();
}

void CDynamicRowListBox::setZoom(double pixelsPerSecond) {
    if (pixelsPerSecond == m_geometry.getZoom()) return;
    // Read before the zoom changes, as it is compared below with the offset that results from the
    // new scale.
    const int before = getScrollOffset();
    m_geometry.setZoom(pixelsPerSecond);
    m_pZoomDependents->zoomChanged();
    m_geometry.rebuildLines();
    updateScrollBar();
    const int after = getScrollOffset();
    // Small shifts are not announced: going from 100 to 104 sends nothing, going from 100 to 106
    // does. The event is queued rather than handled at once, so listeners run after the zoom is
    // complete. This window's own onScroll is among its receivers and takes the position as a
    // scroll target if it is not the one shown.
    if (std::abs(before - after) > 5) {
        wxScrollEvent event(wxEVT_SCROLL_CHANGED, 0, m_pScrollBar->IsEnabled() ? m_pScrollBar->GetThumbPosition() : 0,
                            0);
        event.SetEventObject(this);
        AddPendingEvent(event);
    }
    Refresh();
}

void CDynamicRowListBox::setMultiLine(bool on) {
    if (on == m_geometry.isMultiLine()) return;
    m_geometry.setMultiLine(on);
    // A wxScrollBar gets its orientation as a creation style, so the bar is replaced rather than
    // switched. The size is synced afterwards because the thickness is now measured along the
    // other axis.
    m_pScrollBar->Destroy();
    createScrollBar(on ? wxSB_VERTICAL : wxSB_HORIZONTAL);
    syncClientSize();
    m_geometry.rebuildLines();
    Refresh();
}

double CDynamicRowListBox::getTotalDuration() { return rowsTotalDuration(); }

void CDynamicRowListBox::getLineRange(double from, double to, double& first, double& next) {
    m_geometry.ownLineRange(from, to, first, next);
}

// ---- rows, selection and removal

void CDynamicRowListBox::addRow(peru::P<IDynamicRowListBoxRow> row) {
    // Has to come before the move below, after which this pointer may no longer be used.
    row->setListBox(this);
    m_geometry.addRow(std::move(row));
    Refresh();
}

// Items are compared by address, so two items with equal times still count as different.
bool CDynamicRowListBox::isSelected(const CDynamicRowListBoxRowItem* item) const {
    return std::any_of(m_selection.begin(), m_selection.end(), [item](const auto& s) { return s.get() == item; });
}

void CDynamicRowListBox::selectItems(const std::vector<peru::P<CDynamicRowListBoxRowItem>>& items) {
    // The first item's row stands for the whole selection, and beginDrag later compares it with
    // the pressed row. It stays -1 for an empty list or when no row holds that item. No listener
    // is told of a selection set this way.
    m_nSelectionRow = -1;
    if (!items.empty()) {
        const auto& rows = m_geometry.getRows();
        for (size_t r = 0; r < rows.size() && m_nSelectionRow < 0; ++r)
            for (int i = 0; i < rows[r]->getItemCount(); ++i)
                if (rows[r]->getItem(i) == items.front()) {
                    m_nSelectionRow = int(r);
                    break;
                }
    }
    m_selection = items;
    Refresh();
}

void CDynamicRowListBox::selectItem(CDynamicRowListBoxRowItem* item, bool notify) {
    // Passing null therefore ends with an empty selection, since addToSelection ignores it.
    m_selection.clear();
    addToSelection(item, notify);
    Refresh();
}

void CDynamicRowListBox::addToSelection(CDynamicRowListBoxRowItem* item, bool notify) {
    // Keeps an item from appearing twice in the selection and from being reported twice. The
    // listener is called after the item is in, so it sees the new state.
    if (!item || isSelected(item)) return;
    m_selection.emplace_back(item);
    if (notify && m_pItemChangeListener) m_pItemChangeListener->onItemSelected(this, item);
}

void CDynamicRowListBox::selectAll() {
    m_selection.clear();
    for (const auto& row : m_geometry.getRows())
        for (int i = 0; i < row->getItemCount(); ++i) m_selection.push_back(row->getItem(i));
}

void CDynamicRowListBox::deleteSelectedItems() {
    beginUpdate();
    // Works on a copy because removeItemAt erases from m_selection while this loop runs. The copy
    // also keeps the items alive until the loop is done. The batch around it saves a repaint for
    // each item.
    const std::vector<peru::P<CDynamicRowListBoxRowItem>> selected = m_selection;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) removeItem(it->get());
    m_selection.clear();
    endUpdate();
}

// Reports the deletion as a whole, after onItemRemoved has been sent for the single items. An
// empty selection sends nothing.
void CDynamicRowListBox::deleteSelectionForUser() {
    if (m_selection.empty()) return;
    deleteSelectedItems();
    if (m_pItemChangeListener) m_pItemChangeListener->onSelectionDeleted(this);
}

void CDynamicRowListBox::removeItemAt(int row, int index) {
    // Bad row numbers throw from at(), including a negative one, which turns into a huge size_t.
    // The index is handed to the row unchecked.
    const peru::P<IDynamicRowListBoxRow> owner = m_geometry.getRows().at(size_t(row));
    // This reference keeps the item alive after its row has dropped it, so the listener below
    // still gets a valid pointer.
    const peru::P<CDynamicRowListBoxRowItem> item = owner->getItem(index);
    m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), item), m_selection.end());
    owner->removeItemAt(index);
    if (m_pItemChangeListener) m_pItemChangeListener->onItemRemoved(this, item.get());
    // Inside a batch both steps are left to endUpdate.
    if (!m_geometry.isUpdating()) {
        updateScrollBar();
        Refresh();
    }
}

// Looks through the rows for the item by address. Null or an item found in no row changes nothing.
void CDynamicRowListBox::removeItem(CDynamicRowListBoxRowItem* item) {
    if (!item) return;
    const auto& rows = m_geometry.getRows();
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int i = 0; i < rows[r]->getItemCount(); ++i) {
            if (rows[r]->getItem(i).get() == item) {
                removeItemAt(int(r), i);
                updateScrollBar();
                // The search must stop here: the removal has shifted the indices it was counting
                // on, and a listener may have changed the rows.
                return;
            }
        }
    }
}

void CDynamicRowListBox::onMenuDelete(wxCommandEvent&) {
    // Held locally so the item outlives its removal and whatever the listeners do. If it belongs
    // to the selection the whole selection goes, otherwise just this item.
    const peru::P<CDynamicRowListBoxRowItem> item = m_contextItem;
    // Each removal already tells the item-change listener; telling it again
    // here would report the same item gone twice.
    if (item && isSelected(item.get()))
        deleteSelectionForUser();
    else
        removeItem(item.get());
    m_contextItem = nullptr;
}

// ---- drags and resizes

void CDynamicRowListBox::beginDrag() {
    if (!m_pressed.pItem) {
        endDrag(true);
        return;
    }
    m_drag.items.clear();
    // A press in the selection's row drags the whole selection. If the selection belongs to
    // another row, it is replaced by the pressed item alone.
    if (m_nSelectionRow != m_pressed.nRow) {
        m_selection.clear();
        m_selection.push_back(m_pressed.pItem);
    }
    // A non-empty items list is what the painting and mouse code take as a drag in progress.
    m_drag.items = m_selection;
    m_drag.nItem = m_pressed.nItem;
    m_drag.nRow = m_pressed.nRow;
    m_drag.ptOffset = m_pressed.ptOffset;
    if (m_pDragListener) m_pDragListener->onDragStarted(this, m_drag.nRow, m_drag.nItem);
    if (!HasCapture()) CaptureMouse();
    // Emptying the cache makes paintDragImages render the new items instead of reusing pictures of
    // an earlier drag.
    m_dragImages.clear();
    m_autoScrollTimer->Start(5, wxTIMER_CONTINUOUS);
}

void CDynamicRowListBox::dragMoved() {
    if (m_pDragListener) m_pDragListener->onDragMoved(this, m_drag.nRow, m_drag.nItem);
}

void CDynamicRowListBox::endDrag(bool cancelled) {
    // wx asserts on releasing a capture the window does not hold, which is the case after a
    // capture loss or when no drag was running.
    if (HasCapture()) ReleaseMouse();
    // The listener is called before m_drag.items is cleared, so the drag can still be read. On a
    // single line scrolled by 300 with the mouse at x 120, the reported position is 420. A
    // cancelled drag skips the call but still gets the cleanup below.
    if (!m_drag.items.empty() && !cancelled && m_pDragListener)
        m_pDragListener->onDragFinished(this, m_drag.nRow, m_drag.nItem, getScrollOffset() + m_mousePos.x);
    m_autoScrollTimer->Stop();
    m_geometry.scrollPosition().slow = false;
    m_dragImages.clear();
    m_drag.items.clear();
    Refresh();
}

void CDynamicRowListBox::beginResize() {
    if (!m_hover.pItem) {
        endResize(true);
        return;
    }
    // Copied, so the resize keeps its target whatever happens to the hover. Which edge moves was
    // already settled by onMouseMove in m_bResizeStart.
    m_resize = m_hover;
    if (m_pResizeListener) m_pResizeListener->onResizeStarted(this, m_resize.nRow, m_resize.nItem);
    if (!HasCapture()) CaptureMouse();
    m_autoScrollTimer->Start(5, wxTIMER_CONTINUOUS);
}

void CDynamicRowListBox::resizeStep() {
    if (!m_resize.pItem) return;
    // Limits of zero or less mean no limit, so without a listener only the built-in bounds apply.
    double minDuration = -1.0, maxDuration = -1.0;
    if (m_pResizeListener)
        m_pResizeListener->getResizeLimits(this, m_resize.nRow, m_resize.nItem, minDuration, maxDuration);
    double t = positionToTime(m_mousePos.x, m_mousePos.y);
    CDynamicRowListBoxRowItem* item = m_resize.pItem.get();
    if (m_bResizeStart) {
        const double end = item->getEndTime();
        // Keeps the item at least 1.0 long and its start at or after 0. For an item ending at 20
        // with the mouse at 19.5, t becomes 19; a minimum of 3 then pulls it back to 17. With a
        // maximum of 5, a mouse at 8 gives 15.
        t = std::max(std::min(t, end - 1.0), 0.0);
        if (minDuration > 0) t = std::min(t, end - minDuration);
        if (maxDuration > 0) t = std::max(t, end - maxDuration);
        item->setStartTime(t);
    } else {
        const double start = item->getStartTime();
        // The moving end stays at least 1.0 after the start. For a start of 10, a maximum of 5 and
        // a total of 100, the cap is 15, so a mouse at 30 gives 15. The minimum is applied last
        // and so wins over the cap.
        t = std::max(t, start + 1.0);
        double cap = getTotalDuration();
        if (maxDuration > 0) cap = std::min(start + maxDuration, cap);
        t = std::min(t, cap);
        if (minDuration > 0) t = std::max(t, start + minDuration);
        item->setEndTime(t);
    }
    Refresh();
}

void CDynamicRowListBox::endResize(bool cancelled) {
    if (HasCapture()) ReleaseMouse();
    // resizeStep has already written the new time to the item, so ending only reports the result.
    // The call comes before m_resize is reset, as it needs the row and item numbers.
    if (m_resize.pItem && !cancelled && m_pResizeListener)
        m_pResizeListener->onResizeFinished(this, m_resize.nRow, m_resize.nItem, getScrollOffset() + m_mousePos.x);
    m_autoScrollTimer->Stop();
    m_geometry.scrollPosition().slow = false;
    m_resize = SRowHit();
    Refresh();
}

// With show left false, onRightDown opens no menu.
void CDynamicRowListBox::fillContextMenu(CDynamicRowListBoxRowItem*, wxMenu&, bool& show) { show = false; }

// Returns -1 or 1 for left or right on a single line, -2 or 2 for up or down with several lines,
// and 0 for no scrolling. The mouse must be in the edge strip and content must remain on that
// side. With a client width of 800, an edge of 15 and an extent of 2000, x 790 gives 1 at offset
// 0, but 0 at offset 1200, where the end is already in view.
int CDynamicRowListBox::getAutoScrollDirection() {
    if (!m_pScrollBar->IsEnabled()) return 0;
    const wxSize client = GetClientSize();
    const int e = m_nEdgeWidth;
    const int o = getScrollOffset();
    if (!m_geometry.isMultiLine()) {
        const int x = m_mousePos.x;
        if (x <= e && o > 0) return -1;
        if (x >= client.GetWidth() - e && o + client.GetWidth() < getContentExtent()) return 1;
        return 0;
    }
    const int y = m_mousePos.y;
    if (y <= e && o > 0) return -2;
    if (y >= client.GetHeight() - e && o + client.GetHeight() < getLineCount() * m_geometry.getLineHeight()) return 2;
    return 0;
}

// ---- painting

void CDynamicRowListBox::onPaint(wxPaintEvent&) {
    wxBufferedPaintDC dc(this, wxBUFFER_CLIENT_AREA);
    // During a batch the rows may be half changed, so the picture taken by beginUpdate is shown
    // instead of painting them.
    if (!m_geometry.isUpdating()) {
        const wxSize client = GetClientSize();
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        paintContent(dc);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
    } else if (m_snapshot) {
        dc.DrawBitmap(*m_snapshot, 0, 0);
    }
}

// Later layers cover earlier ones: the dragged pictures float above the rows.
void CDynamicRowListBox::paintContent(wxDC& dc) {
    paintRows(dc);
    paintDragImages(dc);
    paintScrollHints(dc);
}

void CDynamicRowListBox::paintRows(wxDC& dc) {
    const auto& rows = m_geometry.getRows();
    if (rows.empty()) return;
    // While dragging, the tooltip is left alone and the rows are painted with an empty selection.
    const bool dragging = !m_drag.items.empty();
    std::vector<peru::P<CDynamicRowListBoxRowItem>> selection;
    if (!dragging) {
        const wxString tip = m_hover.pItem ? m_hover.pItem->getToolTip() : wxString();
        // Touched only on a change: setting a tip asks the toolkit for
        // another paint.
        if (!m_hover.pItem) {
            if (GetToolTip()) UnsetToolTip();
        } else if (!GetToolTip() || GetToolTipText() != tip) {
            SetToolTip(tip);
        }
        selection = m_selection;
    }
    for (auto& [row, context] : m_geometry.rowPaintContexts()) {
        // The context is taken by reference and completed in place, just before its row paints
        // with it.
        context.selection = selection;
        rows[size_t(row)]->paint(dc, context);
    }
}

void CDynamicRowListBox::paintDragImages(wxDC& dc) {
    if (m_drag.items.empty()) return;
    // At most ten items are pictured however many are dragged. Each picture takes the first item's
    // size: a zoom of 20 and a duration of 3.5 give a width of 70.
    const int n = std::min<int>(int(m_drag.items.size()), 10);
    const CDynamicRowListBoxRowItem* lead = m_drag.items.front().get();
    const int width = std::max(1, int(m_geometry.getZoom() * lead->getDuration()));
    const int height = std::max(1, lead->getRow() ? lead->getRow()->getHeight() : 1);
    // Rendering happens once per drag, not on each mouse move, because the count matches on later
    // paints. beginDrag and endDrag empty the cache.
    if (int(m_dragImages.size()) != n) {
        m_dragImages.clear();
        SRowPaintContext context;
        context.matrix = m_geometry.getTimeMatrix(false);
        for (int k = 0; k < n; ++k) {
            wxBitmap bitmap(width, height, 24);
            {
                wxMemoryDC memory(bitmap);
                // Pure magenta marks the pixels the item does not paint. They become fully
                // transparent below, while the rest get an alpha of 180 out of 255.
                memory.SetBackground(wxBrush(wxColour(255, 0, 255)));
                memory.Clear();
                m_drag.items[size_t(k)]->paint(memory, context);
                // The memory DC has to let go of the bitmap before it is converted to an image.
                memory.SelectObject(wxNullBitmap);
            }
            wxImage image = bitmap.ConvertToImage();
            image.InitAlpha();
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const bool key = image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 0 && image.GetBlue(x, y) == 255;
                    image.SetAlpha(x, y, key ? 0 : 180);
                }
            m_dragImages.emplace_back(image);
        }
    }
    const wxPoint p = m_mousePos + m_drag.ptOffset;
    // Later pictures are drawn on top and nearer the mouse. With three, the offsets are (4, 2),
    // (2, 1) and (0, 0), so the first item lies at the back.
    for (int k = 0; k < n; ++k)
        dc.DrawBitmap(m_dragImages[size_t(k)], p.x + 2 * (n - 1 - k), p.y + (n - 1 - k), true);
}

void CDynamicRowListBox::paintScrollHints(wxDC& dc) {
    if (!m_drag.items.empty()) return;
    const int direction = getAutoScrollDirection();
    const wxSize client = GetClientSize();
    dc.SetPen(*wxGREY_PEN);
    dc.SetBrush(*wxGREY_BRUSH);
    // Only the sideways directions get a grey strip; the values 2 and -2 draw nothing. With a
    // client width of 800 and an edge of 15, the right strip covers x 784 to 798 and leaves the
    // border column free.
    if (direction == -1) dc.DrawRectangle(0, 0, m_nEdgeWidth, client.GetHeight() - 1);
    if (direction == 1) dc.DrawRectangle(client.GetWidth() - m_nEdgeWidth - 1, 0, m_nEdgeWidth, client.GetHeight() - 1);
}

// ---- events

void CDynamicRowListBox::onScroll(wxScrollEvent& event) {
    const int position = event.GetPosition();
    if (position != m_geometry.scrollPosition().shown()) setScrollTarget(position);
    Refresh();
}

void CDynamicRowListBox::setScrollTarget(int position) {
    // The target is stored before the wake, so the smoothing thread finds the new value when it
    // runs.
    m_geometry.scrollPosition().target.store(position);
    if (m_smoothing) m_smoothing->wake();
}

void CDynamicRowListBox::onSmoothStep() {
    // Tells the smoothing object that its posted step has arrived, then has the window repainted
    // at the position reached.
    if (m_smoothing) m_smoothing->repaintTaken();
    Refresh(true, nullptr);
}

void CDynamicRowListBox::onMouseWheel(wxMouseEvent& event) {
    if (!m_bMouseInside || !m_pScrollBar->IsEnabled()) return;
    int position = m_pScrollBar->GetThumbPosition();
    // Turning the wheel forward gives a positive rotation and moves back towards the start.
    position += event.GetWheelRotation() > 0 ? -kWheelStep : kWheelStep;
    position = std::clamp(position, 0, std::max(0, m_pScrollBar->GetRange()));
    m_pScrollBar->SetThumbPosition(position);
    // The bar keeps the thumb inside range minus page.
    position = m_pScrollBar->GetThumbPosition();
    if (position != m_geometry.scrollPosition().shown()) setScrollTarget(position);
    Refresh();
}

void CDynamicRowListBox::onAutoScrollTimer(wxTimerEvent&) {
    CScrollPosition& scroll = m_geometry.scrollPosition();
    const int direction = getAutoScrollDirection();
    // Steps are counted from the target, not from the position shown, so they add up even while
    // the smoothing is still catching up.
    const int target = scroll.target.load();
    int next = 0;
    if (direction == -1 || direction == -2) {
        next = std::max(target - kAutoScrollLead, 0);
    } else if (direction == 1) {
        next = std::min(target + kAutoScrollLead, m_pScrollBar->GetRange());
    } else if (direction == 2) {
        // The largest offset that still fills the view: 6 lines of 100 in a client height of 250
        // give 350.
        const int last = getLineCount() * m_geometry.getLineHeight() - GetClientSize().GetHeight();
        next = std::min(target + kAutoScrollLead, last);
    }
    if (direction != 0) {
        // Stays set between ticks, even once the mouse leaves the edge, until endDrag or endResize
        // clears it.
        scroll.slow.store(true);
        if (next != scroll.shown()) setScrollTarget(next);
    }
    // The thumb follows the position actually shown, not the target, so it moves in step with the
    // content.
    m_pScrollBar->SetThumbPosition(scroll.shown());
    m_pScrollBar->Refresh();
}

void CDynamicRowListBox::onSize(wxSizeEvent&) { relayout(); }

void CDynamicRowListBox::onEnterLeave(wxMouseEvent& event) {
    // One handler serves both events; Entering() is false for a leave. onMouseWheel relies on this
    // flag to ignore the wheel while the mouse is elsewhere.
    m_bMouseInside = event.Entering();
    if (event.Leaving()) Refresh();
}

void CDynamicRowListBox::onCaptureLost(wxMouseCaptureLostEvent&) {
    // Without the capture the button up may never arrive, so whichever action is running is
    // cancelled here. Ending the one that is not running calls no listener.
    endDrag(true);
    endResize(true);
}

void CDynamicRowListBox::onMouseMove(wxMouseEvent& event) {
    if (m_geometry.isUpdating()) return;
    const wxPoint at = event.GetPosition();
    // Tested before the drag so that a press on an edge resizes instead of moving the item. The
    // edge flag comes from an earlier move, as it is worked out further down.
    if (m_bOverEdge && !isResizing()) {
        if (event.LeftIsDown() && m_hover.pItem && m_hover.pItem->isResizable()) {
            m_bOverEdge = false;
            beginResize();
        }
    }
    // onLeftUp moves the press position to negative coordinates, which keeps a finished press from
    // starting a drag.
    if (!isResizing() && !isDragging() && event.LeftIsDown() && m_pressed.pItem && m_pressed.pItem->isDraggable() &&
        m_pressPos.x >= 0 && m_pressPos.y >= 0) {
        // The mouse must travel more than 5 pixels along one axis: 5 is still a click, 6 starts
        // the drag.
        if (std::abs(at.x - m_pressPos.x) > 5 || std::abs(at.y - m_pressPos.y) > 5) beginDrag();
    }
    m_mousePos = at;
    if (m_resize.pItem) {
        resizeStep();
    } else if (!m_drag.items.empty()) {
        dragMoved();
    } else {
        int offsetX = 0, offsetY = 0, index = 0;
        // The hover is updated only when nothing is dragged or resized. On a miss just pItem is
        // cleared and the other fields keep old values, so test pItem before using them.
        m_hover.pItem = hitTest(m_mousePos.x, m_mousePos.y, offsetX, offsetY, index);
        m_bOverEdge = false;
        wxStockCursor cursor = wxCURSOR_ARROW;
        if (m_hover.pItem) {
            m_hover.ptOffset = wxPoint(offsetX, offsetY);
            m_hover.nItem = index;
            m_hover.nRow = rowAt(m_mousePos.y);
            cursor = wxCURSOR_HAND;
            if (m_hover.pItem->isResizable()) {
                int lineTop = 0;
                const int line = lineAt(m_mousePos.y, lineTop);
                double lineStart = 0.0;
                // A single line is not shifted in time.
                if (m_geometry.isMultiLine()) {
                    const auto lines = m_geometry.getLines();
                    double next = 0.0;
                    // A line number outside the built lines has its start computed instead of read
                    // from the list.
                    if (line >= 0 && line < int(lines.size()))
                        lineStart = lines[size_t(line)].first;
                    else
                        computeLineRange(std::max(line, 0), lineStart, next);
                } else {
                    lineTop = 0;
                }
                SRowPaintContext context;
                context.matrix = getTimeMatrix(true);
                // Moves the matrix to the item's place within its line. For a line starting at 30
                // and an item starting at 42, the shift in time is 12.
                context = context.shifted(m_hover.pItem->getStartTime() - lineStart, double(lineTop));
                const int edge =
                    m_hover.pItem->hitEdge(m_mousePos.x, m_mousePos.y - getRowTop(m_hover.nRow), context);
                if (edge != 0) {
                    cursor = wxCURSOR_SIZEWE;
                    // A negative result is the start edge, a positive one the end edge. resizeStep
                    // reads this to know which time to change.
                    m_bResizeStart = edge < 0;
                    m_bOverEdge = true;
                }
            }
        }
        // Set only on a change, or when the window has no valid cursor yet, as this runs on each
        // mouse move.
        if (cursor != m_stockCursor || !GetCursor().IsOk()) SetCursor(wxCursor(cursor));
        m_stockCursor = cursor;
    }
    Refresh();
}

void CDynamicRowListBox::onLeftDown(wxMouseEvent& event) {
    m_pressPos = event.GetPosition();
    SetFocus();
    int offsetX = 0, offsetY = 0, index = 0;
    const peru::P<CDynamicRowListBoxRowItem> item = hitTest(m_pressPos.x, m_pressPos.y, offsetX, offsetY, index);
    if (!item) {
        m_selection.clear();
        if (m_pSelectTimeListener)
            m_pSelectTimeListener->onTimeSelected(this, positionToTime(m_pressPos.x, m_pressPos.y), 1);
        m_pressed = SRowHit();
        Refresh();
        return;
    }
    const int row = rowAt(m_pressPos.y);
    // A click keeps the selection within one row: pressing in another row starts a new one.
    if (row != m_nSelectionRow) m_selection.clear();
    m_nSelectionRow = row;
    m_pressed = m_hover;
    // A press with no move before it still presses what is under the mouse.
    if (m_pressed.pItem != item) {
        m_pressed.pItem = item;
        m_pressed.nItem = index;
        m_pressed.nRow = row;
        m_pressed.ptOffset = wxPoint(offsetX, offsetY);
    }
    if (event.ControlDown()) {
        if (isSelected(item.get()))
            m_selection.erase(std::remove(m_selection.begin(), m_selection.end(), item), m_selection.end());
        else
            addToSelection(item.get(), true);
    } else if (event.ShiftDown() && !m_selection.empty()) {
        // The reference keeps the anchor alive while the selection is cleared. It is added back
        // first, so it stays the anchor for the next shift click.
        const peru::P<CDynamicRowListBoxRowItem> anchor = m_selection.front();
        m_selection.clear();
        const double low = std::min(anchor->getStartTime(), item->getStartTime());
        const CDynamicRowListBoxRowItem* later = anchor->getStartTime() > item->getStartTime() ? anchor.get() : item.get();
        // The range goes by start times, with a margin of 0.01 at both ends. With an anchor from
        // 10 to 12 and a click on an item from 20 to 25, items starting between 10.01 and 24.99
        // are taken, so one starting at 15 joins.
        const double from = low + 0.01, to = later->getEndTime() - 0.01;
        addToSelection(anchor.get(), true);
        const peru::P<IDynamicRowListBoxRow> owner = m_geometry.getRows().at(size_t(row));
        for (int i = 0; i < owner->getItemCount(); ++i) {
            const peru::P<CDynamicRowListBoxRowItem> other = owner->getItem(i);
            if (!other->isSelectable() || other == anchor || other == item) continue;
            if (other->getStartTime() >= from && other->getStartTime() <= to) addToSelection(other.get(), true);
        }
        addToSelection(item.get(), true);
    } else {
        // A plain press does not drop the other selected items of the row, so that they can be
        // dragged together. onLeftUp reduces the selection if no drag follows.
        addToSelection(item.get(), true);
    }
    Refresh();
}

void CDynamicRowListBox::onLeftUp(wxMouseEvent& event) {
    // Marks that no button is held; onMouseMove tests for these negative values.
    m_pressPos = wxPoint(-100, -100);
    if (isDragging()) {
        endDrag(false);
    } else if (!event.ShiftDown() && !event.ControlDown() && m_selection.size() >= 2) {
        // A plain click that did not become a drag leaves one item, the last in the selection. The
        // reference keeps it alive while the list is cleared, and the listener is told of it
        // again.
        const peru::P<CDynamicRowListBoxRowItem> last = m_selection.back();
        m_selection.clear();
        addToSelection(last.get(), true);
        Refresh();
    }
    if (isResizing()) endResize(false);
    m_pressed = SRowHit();
}

void CDynamicRowListBox::onLeftDoubleClick(wxMouseEvent& event) {
    // Raised only while the selection is cleared and the listener runs.
    m_bInDoubleClick = true;
    m_selection.clear();
    const wxPoint at = event.GetPosition();
    if (m_pSelectTimeListener) m_pSelectTimeListener->onTimeSelected(this, positionToTime(at.x, at.y), 1);
    m_bInDoubleClick = false;
    Refresh();
}

void CDynamicRowListBox::onRightDown(wxMouseEvent& event) {
    m_pressPos = event.GetPosition();
    int offsetX = 0, offsetY = 0, index = 0;
    const peru::P<CDynamicRowListBoxRowItem> item = hitTest(m_pressPos.x, m_pressPos.y, offsetX, offsetY, index);
    // A right click on a selected item keeps the whole selection, so a delete from the menu
    // applies to all of it. Elsewhere the old selection is dropped.
    if (!item || !isSelected(item.get())) m_selection.clear();
    if (item) {
        addToSelection(item.get(), true);
    } else {
        m_selection.clear();
        if (m_pSelectTimeListener)
            m_pSelectTimeListener->onTimeSelected(this, positionToTime(m_pressPos.x, m_pressPos.y), 2);
        m_pressed = SRowHit();
    }
    if (isDragging()) return;
    Refresh();
    wxMenu menu;
    // Stored before the menu opens because onMenuDelete reads it to learn which item was meant.
    m_contextItem = item;
    m_contextPos = m_pressPos;
    bool show = false;
    fillContextMenu(item.get(), menu, show);
    if (show) PopupMenu(&menu);
}

void CDynamicRowListBox::onCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_DELETE) {
        // The key is consumed even when nothing is selected, since the event is not skipped.
        deleteSelectionForUser();
        return;
    }
    // Taken here as well: a hook passed on would show it to the parents first.
    if (event.ControlDown() && event.GetKeyCode() == 'A') {
        selectAll();
        return;
    }
    // Any other key goes on to become a key down.
    event.Skip();
}

void CDynamicRowListBox::onKeyDown(wxKeyEvent& event) {
    if (event.ControlDown() && event.GetKeyCode() == 'A') {
        selectAll();
        return;
    }
    // Skipping lets wx go on with its normal handling of the key.
    event.Skip();
}

}  // namespace med
