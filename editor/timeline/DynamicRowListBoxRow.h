// The rows of the row list: the row interface, the ordinary row, the spacer
// and the timed item, with the paint context the list hands them.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include <wx/dc.h>
#include <wx/gdicmn.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/Geometry.h"

namespace med {

class CDynamicRowListBox;
class CDynamicRowListBoxRowItem;
class IDynamicRowListBoxRow;

// Windows closer than this count as empty: nothing is culled.
constexpr double kEmptyWindow = 0.0001;

struct SRowPaintContext {
    // (time, y) to pixels; for an item, time 0 is its start.
    graphics::CMatrix matrix;
    wxRect rcContent;
    double dVisibleStart = 0.0;
    double dVisibleEnd = 0.0;
    peru::P<CDynamicRowListBoxRowItem> pHighlight;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> selection;

    bool hasWindow() const;
    bool isSelected(const CDynamicRowListBoxRowItem* item) const;
    // A copy whose matrix is moved by dt seconds and dy pixels.
    SRowPaintContext shifted(double dt, double dy) const;
};

// The items holding something built for a list's present zoom. A new zoom
// makes only theirs stale, so that it costs what was shown since the last
// one, not every item of the project. Shared with the items, which may
// outlive their list.
class CZoomDependents {
public:
    void add(CDynamicRowListBoxRowItem* item);
    void remove(CDynamicRowListBoxRowItem* item);
    // Tells each item and forgets it.
    void zoomChanged();
    size_t size();

private:
    std::mutex m_lock;
    std::unordered_set<CDynamicRowListBoxRowItem*> m_items;
};

// Items' time spans in start order, for answering many span questions at
// the cost of the items near each window rather than of every item.
class CItemSpanTable {
public:
    explicit CItemSpanTable(std::vector<std::pair<double, double>> spans);
    // As CDynamicRowListBoxRowImpl::getItemSpan answers for the same items.
    void getItemSpan(double from, double to, double& first, double& last) const;

private:
    std::vector<std::pair<double, double>> m_spans;
    // An item ending before it starts, or a time that is not a number:
    // every span is looked at, in the items' order.
    bool m_bIrregular = false;
};

class IDynamicRowListBoxRow : public virtual peru::IBase {
public:
    virtual int getItemCount() const = 0;
    virtual peru::P<CDynamicRowListBoxRowItem> getItem(int index) const = 0;
    virtual void removeItemAt(int index) = 0;
    virtual CDynamicRowListBox* getListBox() const = 0;
    virtual void setListBox(CDynamicRowListBox* list) = 0;
    virtual int getHeight() const = 0;
    virtual double getEndTime() const = 0;
    virtual void getItemSpan(double from, double to, double& first, double& last) const = 0;
    // Between these, many span questions come and no item changes: a row
    // may answer them from a copy of its spans. Pairs nest.
    virtual void freezeItemSpans() {}
    virtual void thawItemSpans() {}
    virtual void paint(wxDC& dc, const SRowPaintContext& context) = 0;
    virtual peru::P<CDynamicRowListBoxRowItem> hitTest(const SRowPaintContext& context, int x, int y, int& offsetX,
                                                       int& offsetY, int& index) = 0;
    virtual void detachItems() = 0;
};

class CDynamicRowListBoxRowItem : public peru::CObject {
public:
    CDynamicRowListBoxRowItem(IDynamicRowListBoxRow* row, double start, double end)
        : m_dStart(start), m_dEnd(end), m_pRow(row) {}
    ~CDynamicRowListBoxRowItem() override;

    double getStartTime() const { return m_dStart; }
    void setStartTime(double t) { m_dStart = t; }
    double getEndTime() const { return m_dEnd; }
    int getLayer() const { return m_nLayer; }
    void setLayer(int layer) { m_nLayer = layer; }
    IDynamicRowListBoxRow* getRow() const { return m_pRow; }
    bool isSelectable() const { return m_bSelectable; }
    void setSelectable(bool on) { m_bSelectable = on; }
    bool isVisible() const { return m_bVisible; }
    void setVisible(bool on) { m_bVisible = on; }
    bool isResizable() const { return m_bResizable; }
    void setResizable(bool on) { m_bResizable = on; }
    bool isDraggable() const { return m_bDraggable; }
    void setDraggable(bool on) { m_bDraggable = on; }
    wxString getToolTip() const { return m_sToolTip; }
    void setToolTip(const wxString& text) { m_sToolTip = text; }
    void markDetached();
    bool isDetached() const;
    wxCriticalSection& getLock() const { return m_lock; }

    virtual bool hitTest(int x, int y, const SRowPaintContext& context);
    // -1 the start edge, 1 the end edge, 0 neither.
    virtual int hitEdge(int x, int y, const SRowPaintContext& context);
    virtual double getDuration() const { return m_dEnd - m_dStart; }
    virtual void setEndTime(double t) { m_dEnd = t; }
    virtual void paint(wxDC& dc, const SRowPaintContext& context);
    virtual void paintSelection(wxDC& dc, const SRowPaintContext& context);
    // The list's zoom changed since this item said it depends on it.
    virtual void onZoomChanged() {}

    // The box in pixels for an item-relative context.
    graphics::CRect2D getPixelRect(const SRowPaintContext& context) const;
    wxRect getPixelBounds(const SRowPaintContext& context) const;

protected:
    // Built something for the zoom of the row's list: the list's next zoom
    // change calls onZoomChanged.
    void dependOnZoom();

private:
    double m_dStart;
    double m_dEnd;
    int m_nLayer = 0;
    std::shared_ptr<CZoomDependents> m_pZoomDependents;
    bool m_bSelectable = true;
    bool m_bVisible = true;
    bool m_bResizable = false;
    bool m_bDraggable = true;
    mutable wxCriticalSection m_lock;
    bool m_bDetached = false;
    wxString m_sToolTip;
    IDynamicRowListBoxRow* m_pRow;
};

class CDynamicRowListBoxRowImpl : public peru::CObject, public IDynamicRowListBoxRow {
public:
    CDynamicRowListBoxRowImpl() = default;

    int getItemCount() const override { return int(m_items.size()); }
    peru::P<CDynamicRowListBoxRowItem> getItem(int index) const override { return m_items.at(size_t(index)); }
    void removeItemAt(int index) override;
    CDynamicRowListBox* getListBox() const override { return m_pListBox; }
    void setListBox(CDynamicRowListBox* list) override { m_pListBox = list; }
    int getHeight() const override { return m_nHeight; }
    double getEndTime() const override;
    void getItemSpan(double from, double to, double& first, double& last) const override;
    void freezeItemSpans() override;
    void thawItemSpans() override;
    void paint(wxDC& dc, const SRowPaintContext& context) override;
    peru::P<CDynamicRowListBoxRowItem> hitTest(const SRowPaintContext& context, int x, int y, int& offsetX,
                                               int& offsetY, int& index) override;
    void detachItems() override;

    virtual void addItem(peru::P<CDynamicRowListBoxRowItem> item);
    virtual void removeItem(const CDynamicRowListBoxRowItem* item);
    virtual void replaceItem(const CDynamicRowListBoxRowItem* oldItem, peru::P<CDynamicRowListBoxRowItem> newItem);
    virtual void removeAllItems() { m_items.clear(); }

    void setHeight(int height) { m_nHeight = height; }
    // Earliest start first; equal starts keep no particular order.
    void sortItems();
    void moveItemToFirst(const CDynamicRowListBoxRowItem* item);
    void moveItemToLast(const CDynamicRowListBoxRowItem* item);
    // Where painting starts for a window beginning at t; items sorted by start.
    int findPaintStart(double t) const;
    int indexOf(const CDynamicRowListBoxRowItem* item) const;

private:
    std::vector<peru::P<CDynamicRowListBoxRowItem>> m_items;
    std::unique_ptr<CItemSpanTable> m_pFrozenSpans;
    int m_nFreezes = 0;
    int m_nHeight = 50;
    CDynamicRowListBox* m_pListBox = nullptr;
};

class CDynamicRowListBoxRowSpacer : public peru::CObject, public IDynamicRowListBoxRow {
public:
    explicit CDynamicRowListBoxRowSpacer(int height) : m_nHeight(height) {}

    int getItemCount() const override { return 0; }
    peru::P<CDynamicRowListBoxRowItem> getItem(int) const override { return nullptr; }
    void removeItemAt(int) override {}
    CDynamicRowListBox* getListBox() const override { return nullptr; }
    void setListBox(CDynamicRowListBox*) override {}
    int getHeight() const override { return m_nHeight; }
    double getEndTime() const override { return 0.0; }
    void getItemSpan(double from, double to, double& first, double& last) const override {
        first = from;
        last = to;
    }
    void paint(wxDC&, const SRowPaintContext&) override {}
    peru::P<CDynamicRowListBoxRowItem> hitTest(const SRowPaintContext&, int, int, int&, int&, int&) override {
        return nullptr;
    }
    void detachItems() override {}

private:
    int m_nHeight;
};

}  // namespace med
