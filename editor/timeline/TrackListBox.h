// The editor's time line: a row list with the ruler, the picture row and the
// subtitle row, and the editing rules of the time line: where new items go,
// how the picture row closes up, where dropped items land, how far edges
// stretch and which times they snap to. It owns its items' thumbnail worker
// and hands the worker's events to the items. It paints in layers around the
// rows: the film strip below them, the guides, markers, pointer time, key
// legend and empty hint above.
#pragma once

#include <memory>

#include <wx/mousestate.h>

#include "editor/project/ProjectTrackList.h"
#include "editor/shell/SkinManager.h"
#include "editor/timeline/DynamicRowListBox.h"
#include "editor/timeline/TrackListBoxItems.h"
#include "editor/timeline/TrackListBoxRows.h"

namespace reelforge {
class IDecoderProgress;
}

namespace med {

class CTrackListBox;
class ITracklistWriter;

class ITracklistBoxMenuListener {
public:
    virtual ~ITracklistBoxMenuListener() = default;
    virtual void onAddAtTime(double time) = 0;
    virtual void onEditItem() = 0;
};

class ITrackListBoxEmptyClickListener {
public:
    virtual ~ITrackListBoxEmptyClickListener() = default;
    virtual void onEmptyClick(CTrackListBox* list) = 0;
};

class CTrackListBox : public CDynamicRowListBox {
public:
    enum { kTimelineRow = 0, kPictureRow = 2, kSubtitleRow = 4 };
    // Context-menu commands a time line offers; the list tells its menu
    // listener about them.
    static constexpr int kMenuAddId = 6251;
    static constexpr int kMenuEditId = 6248;
    static constexpr int kPictureRowHeight = 65;
    static constexpr int kMinHeight = 180;

    CTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener);
    ~CTrackListBox() override;

    // start below 0: at the picture row's end.
    peru::P<CTrackListBoxPictureItem> addPictureItem(const wxFileName& file, double duration, double start);
    // Null when the file has no video, no decoder or no length.
    peru::P<CTrackListBoxVideoClipItem> addVideoClipItem(const wxFileName& file, double startOffset,
                                                         double maxLength, reelforge::IDecoderProgress* progress);
    // A clip whose file is missing: length seconds from the in-point
    // startOffset, appended without analysis; null for no length.
    peru::P<CTrackListBoxVideoClipItem> addMissingVideoClipItem(const wxFileName& file, double startOffset,
                                                                double length);
    peru::P<CTrackListBoxSubtitleItem> addSubtitleItem(const std::vector<peru::P<graphics::CGraphicElement>>& elements,
                                                       double start, double duration);
    peru::P<CTrackListBoxSubtitleItem> addSubtitleItem(graphics::CGraphicElement* element, double start,
                                                       double duration);
    void clearAll();
    void trimSubtitles(double length);
    // An existing subtitle joins or leaves the subtitle row.
    void addSubtitleToRow(const peru::P<CTrackListBoxSubtitleItem>& item);
    void removeSubtitleFromRow(CTrackListBoxSubtitleItem* item);
    void clearSubtitleFlags() { m_pSubtitleRow->clearEditingMarks(); }
    void bringSubtitleToFront(CTrackListBoxSubtitleItem* item) { m_pSubtitleRow->moveItemToFirst(item); }
    void sendSubtitleToBack(CTrackListBoxSubtitleItem* item) { m_pSubtitleRow->moveItemToLast(item); }
    // Into a job or project writer; each kind of time line writes its own way.
    virtual void writeTracks(ITracklistWriter* writer) = 0;
    // The length of the transitions around an item.
    virtual double getTransitionDuration(int) const { return 0.0; }
    // Shown while the time line is empty.
    void setEmptyText(const wxString& text) { m_sEmptyText = text; }
    wxString getEmptyText() const { return m_sEmptyText; }
    void setSubtitleLabelShown(bool shown) { m_bShowSubtitleLabel = shown; }
    bool isSubtitleLabelShown() const { return m_bShowSubtitleLabel; }

    peru::P<CPluginItem> getTransitionAt(double time) const;
    std::vector<peru::P<CTrackListBoxSubtitleItem>> getSubtitlesAt(double time) const;
    virtual std::vector<peru::P<CTrackListBoxVideoItem>> getVideoItemsAt(double time) const;
    int countPictureItems() const;
    // The pictures and clips whose file is missing now, full paths in time
    // order. Each is marked missing, so that the writers know it; one whose
    // file is back is read again, except a clip loaded while its file was
    // missing, never analysed, which stays as its project held it.
    wxArrayString findMissingFiles();
    int countVideoClipItems() const;
    bool isSinglePictureSelected() const;
    bool isSingleVideoClipSelected() const;
    bool isSingleSubtitleSelected() const;
    bool isEditingEnabled() const { return m_bHasContent; }
    void setEmptyClickListener(ITrackListBoxEmptyClickListener* listener) { m_pEmptyClickListener = listener; }
    // 0 the play marker, 1 the edit marker, 2 the third; -1.0 hides one.
    void setTimeMarker(int which, double time);
    double getTimeMarker(int which) const;
    const peru::P<CTrackListBoxVideoItemResolver>& getVideoItemResolver() const { return m_pResolver; }
    // What a project load adds through; its calls may come from the load's
    // worker and run on the main thread, which keeps dispatching events.
    IProjectTrackList& getProjectTrackList() { return m_projectTrackList; }
    const peru::P<CTrackListBoxTimelineRow>& getTimelineRow() const { return m_pTimelineRow; }
    const peru::P<CDynamicRowListBoxRowImpl>& getPictureRow() const { return m_pPictureRow; }
    const peru::P<CTrackListBoxSubtitleRow>& getSubtitleRow() const { return m_pSubtitleRow; }

    // The snapping rule for the row being dragged or resized; forward is
    // true for an end edge.
    double snapTime(double time, double excludedStart, bool forward);
    // Snapping among one row's items: the nearest start on the given side
    // of time, or the latest end; 0.0 when nothing qualifies.
    static double snapAmong(const IDynamicRowListBoxRow& row, double time, double excludedStart, bool forward,
                            bool& found);

    void updateScrollBar() override;
    void relayout() override;
    void deleteSelectedItems() override;
    void selectAll() override;
    double getTotalDuration() override;
    void getLineRange(double from, double to, double& first, double& next) override;
    void removeItemAt(int row, int index) override;
    void endDrag(bool cancelled) override;
    void resizeStep() override;
    void endResize(bool cancelled) override;
    void onMouseMove(wxMouseEvent& event) override;
    void onLeftDown(wxMouseEvent& event) override;
    bool ProcessEvent(wxEvent& event) override;
    void paintContent(wxDC& dc) override;
    void paintScrollHints(wxDC& dc) override;
    virtual void paintTimeMarkers(wxDC& dc);

protected:
    // The row the snapping rule looks at: the dragged items', the resized
    // item's, else the ruler's.
    int snappingRow() const;
    void paintFilmStrip(wxDC& dc);
    void paintSnapGuides(wxDC& dc);
    void paintPointerTime(wxDC& dc);
    void paintKeyLegend(wxDC& dc);
    void paintEmptyText(wxDC& dc);
    void onMenuAdd(wxCommandEvent& event);
    void onMenuEdit(wxCommandEvent& event);

    bool m_bHasContent = false;
    ITracklistBoxMenuListener* m_pMenuListener;
    double m_dPlayMarker = -1.0;
    double m_dEditMarker = -1.0;
    double m_dThirdMarker = -1.0;
    peru::P<CTrackListBoxTimelineRow> m_pTimelineRow;
    peru::P<CDynamicRowListBoxRowImpl> m_pPictureRow;
    peru::P<CTrackListBoxSubtitleRow> m_pSubtitleRow;
    peru::P<CTrackListBoxVideoItemResolver> m_pResolver;
    peru::P<CSkinManagerBitmap> m_pEditMarkerBitmap;
    peru::P<CSkinManagerBitmap> m_pPlayMarkerBitmap;
    ITrackListBoxEmptyClickListener* m_pEmptyClickListener = nullptr;
    wxString m_sEmptyText;
    // The small film-strip pieces; nothing asks for them yet.
    bool m_bSmallStrip = false;
    std::unique_ptr<wxBitmap> m_pSubtitleLabel;
    bool m_bShowSubtitleLabel = false;
    // The keys of the last mouse event.
    wxMouseState m_keys;

private:
    class CProjectTrackList : public IProjectTrackList {
    public:
        explicit CProjectTrackList(CTrackListBox& list) : m_list(list) {}
        peru::P<IPictureTrackItem> addPictureItem(const wxFileName& file, double duration, double position) override;
        peru::P<IVideoClipTrackItem> addVideoClipItem(const wxFileName& file, double start, double duration,
                                                      reelforge::IDecoderProgress* progress) override;
        peru::P<IVideoClipTrackItem> addMissingVideoClipItem(const wxFileName& file, double start,
                                                             double duration) override;
        peru::P<ISubtitleTrackItem> addSubtitleItem(graphics::CGraphicElement* element, double position,
                                                    double duration) override;
        peru::P<ISubtitleTrackItem> addSubtitleItem(const std::vector<peru::P<graphics::CGraphicElement>>& elements,
                                                    double position, double duration) override;

    private:
        CTrackListBox& m_list;
    };
    CProjectTrackList m_projectTrackList{*this};
};

}  // namespace med
