// The timed items of the editor's time line: pictures and video clips with
// their thumbnails, subtitles in lanes, and the transitions between
// pictures. Each composes its strip once into a cached bitmap.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/bitmap.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/thread.h>
#include <wx/window.h>
#include <wx/xml/xml.h>

#include "editor/plugins/PluginItem.h"
#include "editor/project/ProjectTrackList.h"
#include "editor/shell/Utilities.h"
#include "editor/timeline/DynamicRowListBoxRow.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"
#include "graphics/GraphicContainer.h"
#include "editor/media/VideoCutDetector.h"

namespace med {

class CPlexoVideo;
class CPluginItem;

class ITrackListBoxCachedItem : public virtual peru::IBase {
public:
    // The next paint builds the strip again.
    virtual void clearCachedBitmap() = 0;
};

// What pictures and clips share: the file, thumbnails by time and the
// cached strip. Its last reference may go on the thumbnail worker; the item
// is then deleted on the UI thread, where its bitmaps belong.
class CTrackListBoxVideoItem : public CDynamicRowListBoxRowItem, public virtual ITrackListBoxCachedItem {
public:
    // Thumbnails this close to a time stand for it.
    static constexpr double kThumbnailTolerance = 0.1;

    CTrackListBoxVideoItem(wxWindow* listWindow, const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                           IDynamicRowListBoxRow* row, const wxFileName& file, double start, double end);
    ~CTrackListBoxVideoItem() override;

    wxFileName getFile() const { return m_file; }
    double getRotation() const { return m_dRotation.load(); }
    void setRotation(double rotation) { m_dRotation.store(rotation); }
    // Null when none is held. The bitmap is made from the image when first asked for.
    wxBitmap* getThumbnailAt(double time) const;
    // The thumbnail as it arrived; null when none is held.
    const wxImage* getThumbnailImageAt(double time) const;
    int getThumbnailCount() const { return int(m_thumbnails.size()); }
    virtual void clearThumbnails();
    virtual void onThumbnailsResolved(CTrackListBoxItemResolverCommandEvent& event);
    void clearCachedBitmap() override;
    bool hasCachedBitmap() const { return bool(m_pCachedBitmap); }
    const peru::P<CTrackListBoxVideoItemResolver>& getResolver() const { return m_pResolver; }
    // The strip is as wide as the item at one zoom.
    void onZoomChanged() override { clearCachedBitmap(); }

    void paintSelection(wxDC& dc, const SRowPaintContext& context) override;
    void destroy() override;

    // An item whose file is missing stays in the list, shown with the
    // engine's "File not found" picture, and is written back as it was read.
    // Any thread.
    void markMissing(bool missing);
    bool isMissing() const { return m_bMissing.load(); }
    // True the first time only: a missing file is named once.
    bool takeMissingReport() { return !m_bMissingReported.exchange(true); }
    // The item's element in the project file it was loaded from; null when
    // none was kept.
    std::shared_ptr<const wxXmlNode> getStoredElement() const;

protected:
    // Marks the item missing and keeps a copy of stored (may be null); from
    // a project load's worker too.
    void keepMissing(const wxXmlNode* stored);

    struct SThumbnail {
        double time;
        wxImage image;
        // Made from the image only where a bitmap is drawn: pictures place the image.
        mutable std::unique_ptr<wxBitmap> bitmap;
    };
    const SThumbnail* findThumbnail(double time) const;
    // On screen: the item's rectangle meets the content rectangle.
    bool isOnScreen(const SRowPaintContext& context) const;

    wxFileName m_file;
    std::atomic<double> m_dRotation{0.0};
    std::vector<SThumbnail> m_thumbnails;
    std::unique_ptr<wxBitmap> m_pCachedBitmap;
    peru::P<CTrackListBoxVideoItemResolver> m_pResolver;
    wxWindow* m_pListWindow;

private:
    std::atomic<bool> m_bMissing{false};
    std::atomic<bool> m_bMissingReported{false};
    mutable std::mutex m_storedLock;
    std::shared_ptr<const wxXmlNode> m_pStoredElement;
};

class CTrackListBoxPictureItem : public CTrackListBoxVideoItem, public virtual IPictureTrackItem {
public:
    // The canvas the thumbnail is placed on before it is fitted.
    static constexpr int kCanvasWidth = 256;

    CTrackListBoxPictureItem(wxWindow* listWindow, const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                             IDynamicRowListBoxRow* row, const wxFileName& file, double start, double end);
    ~CTrackListBoxPictureItem() override;

    void onThumbnailsResolved(CTrackListBoxItemResolverCommandEvent& event) override;
    void clearThumbnails() override;
    void requestPreview();
    // Posts the failure event; any thread.
    void markFailed();
    bool isFailed() const { return m_bFailed.load(); }
    void setMissing(const wxXmlNode* stored) override { keepMissing(stored); }
    wxDateTime getRecordingDate() const { return m_recordingDate; }
    double getDisplayAspect() const { return m_dDisplayAspect; }
    bool needsPrioritize() const { return m_bNeedsPrioritize; }

    void setRotation(double degrees) override { CTrackListBoxVideoItem::setRotation(degrees); }
    void paint(wxDC& dc, const SRowPaintContext& context) override;
    void paintSelection(wxDC& dc, const SRowPaintContext& context) override;

private:
    void buildCachedBitmap(int width, int height);
    wxString baseToolTip() const;

    bool m_bNeedsPrioritize = true;
    double m_dDisplayAspect;
    std::atomic<bool> m_bFailed{false};
    wxDateTime m_recordingDate;
};

class CTrackListBoxVideoClipItem : public CTrackListBoxVideoItem,
                                   public virtual IVideoClipTrackItem,
                                   public IVideoCutClip {
public:
    static constexpr int kMinCellWidth = 200;
    static constexpr int kMaxCells = 20;

    // Reads the clip's media information through the engine binding and
    // opens its two readers.
    CTrackListBoxVideoClipItem(wxWindow* listWindow, const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                               IDynamicRowListBoxRow* row, const wxFileName& file, double start, double end);
    ~CTrackListBoxVideoClipItem() override;

    wxFileName getFile() const override { return m_file; }
    std::vector<std::pair<double, double>> getCuts() const override { return m_cuts; }
    void setCuts(const TCutList& cuts);
    // From a project load's worker too: the change is made on the main thread.
    void setCutList(const TCutList& cuts) override;
    // Its cells then show the engine's "File not found" picture.
    void setMissing(const wxXmlNode* stored) override { keepMissing(stored); }
    double getInPoint() const { return m_dInPoint; }
    void setInPoint(double seconds);
    void requestRefresh() { m_bNeedsRequest = true; }
    bool needsRequest() const { return m_bNeedsRequest; }
    void clearThumbnails() override;
    peru::P<CPlexoVideo> getFullSizeReader() const { return m_pFullSizeReader; }
    peru::P<CPlexoVideo> getSmallFrameReader() const { return m_pSmallFrameReader; }
    bool hasAudio() const { return m_bHasAudio; }
    wxSize getVideoSize() const { return m_videoSize; }
    wxString getInfoText() const { return m_sInfoText; }
    wxString getShortInfoText() const { return m_sShortInfoText; }
    // The media time of a time of the item.
    double toMediaTime(double itemTime) const { return timeWithCutsSkipped(itemTime, m_dInPoint, m_cuts); }
    // Where the cut marks lie, in item time.
    std::vector<double> getCutMarkTimes() const;

    bool hitTest(int x, int y, const SRowPaintContext& context) override;
    void paint(wxDC& dc, const SRowPaintContext& context) override;
    // The cells lie at other times: their thumbnails are asked for again.
    void onZoomChanged() override {
        CTrackListBoxVideoItem::onZoomChanged();
        requestRefresh();
    }

private:
    void buildCachedBitmap(const wxRect& rect, const SRowPaintContext& context, std::vector<double>& wanted);
    void drawCell(wxDC& dc, int x, int side, double mediaTime);

    double m_dInPoint = 0.0;
    bool m_bNeedsRequest = true;
    peru::P<CPlexoVideo> m_pFullSizeReader;
    peru::P<CPlexoVideo> m_pSmallFrameReader;
    bool m_bHasAudio = false;
    wxSize m_videoSize{0, 0};
    wxString m_sInfoText;
    wxString m_sShortInfoText;
    TCutList m_cuts;
};

class CTrackListBoxSubtitleItem : public CDynamicRowListBoxRowItem, public virtual ISubtitleTrackItem {
public:
    static constexpr int kLastLane = 4;

    CTrackListBoxSubtitleItem(IDynamicRowListBoxRow* row, double start, double end,
                              const peru::P<graphics::CGraphicDocument>& document);
    ~CTrackListBoxSubtitleItem() override;

    peru::P<graphics::CGraphicDocument> getDocument() const { return m_pDocument; }
    void addElement(graphics::CGraphicElement* element);
    void removeElement(graphics::CGraphicElement* element);
    int getElementCount() const;
    int getLane() const { return m_nLane; }
    void setLane(int lane) { m_nLane = lane; }
    double getFadeDuration() const { return m_dFadeDuration; }
    // From a project load's worker too: the change is made on the main thread.
    void setFadeDuration(double seconds) override;
    int getSpecialUse() const { return m_nSpecialUse; }
    void setSpecialUse(int use) override;
    bool isEditing() const { return m_nEditing != 0; }
    void setEditing(bool editing) { m_nEditing = editing ? 1 : 0; }
    wxRect getLaneRect(const SRowPaintContext& context) const;

    bool hitTest(int x, int y, const SRowPaintContext& context) override;
    void paint(wxDC& dc, const SRowPaintContext& context) override;
    void paintSelection(wxDC& dc, const SRowPaintContext& context) override;

private:
    // The lane rectangle cut to the content rectangle; empty when nothing shows.
    wxRect clippedRect(const SRowPaintContext& context) const;

    peru::P<graphics::CGraphicDocument> m_pDocument;
    int m_nSpecialUse = 0;
    int m_nEditing = 0;
    double m_dFadeDuration = -1.0;
    int m_nLane = 0;
};

class CTrackListBoxVideoTransitionItem : public CDynamicRowListBoxRowItem, public virtual ITrackListBoxCachedItem {
public:
    // The icon is fitted into a square of this side.
    static constexpr int kIconSide = 120;
    static constexpr unsigned char kAlpha = 170;

    CTrackListBoxVideoTransitionItem(IDynamicRowListBoxRow* row, double start, double end);
    ~CTrackListBoxVideoTransitionItem() override;

    peru::P<CPluginItem> getTransition() const { return m_pTransition; }
    void setTransition(const peru::P<CPluginItem>& transition);
    void clearCachedBitmap() override;
    bool hasCachedBitmap();
    void onZoomChanged() override { clearCachedBitmap(); }

    void paint(wxDC& dc, const SRowPaintContext& context) override;
    void paintSelection(wxDC&, const SRowPaintContext&) override {}

private:
    peru::P<CPluginItem> m_pTransition;
    wxCriticalSection m_lock;
    std::unique_ptr<wxBitmap> m_pCachedBitmap;
    std::unique_ptr<wxBitmap> m_pLargeIcon;
};

}  // namespace med
