/*
 * Draws timed items on a time line and answers mouse hits on them. A media item's first paint
 * composes a strip into a cached bitmap and turns to a resolver for thumbnails;
 * onThumbnailsResolved stores what arrives, drops the strip and refreshes the list, so the next
 * paint builds it again with pictures in it. Changes of zoom, cuts or in-point drop the strip in
 * the same way. Subtitles are drawn directly, without a cache. Bitmaps and thumbnails belong to
 * the UI thread, while the missing and failed states may be set from workers, and a transition
 * guards its bitmaps with its own lock.
 */
#include "editor/timeline/TrackListBoxItems.h"

#include <algorithm>
#include <cmath>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/tokenzr.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "editor/plugins/PluginItem.h"
#include "editor/shell/DisplayInfoSource.h"
#include "editor/shell/Error.h"
#include "editor/shell/MainThreadCall.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicText.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/PlexoVideo.h"
#include "editor/media/PlexoVideoManager.h"
#include "editor/media/ReelforgeHandler.h"

namespace med {

namespace {

const wxColour kBoxColour(80, 80, 80);

// Logging is a side matter here: whatever the services throw is swallowed, so a failed log entry
// cannot break the construction or painting of an item.
void log(const wxString& text, bool warning) {
    try {
        CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
        if (warning)
            services->logException(text);
        else
            services->logInfo(text);
    } catch (...) {
    }
}

// A grey box with a black border.
void drawBox(wxDC& dc, int x, int y, int width, int height) {
    dc.SetBrush(wxBrush(kBoxColour, wxBRUSHSTYLE_SOLID));
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(x, y, width, height);
}

// The sides of a frame; the right one left out on request.
void drawFrame(wxDC& dc, const wxRect& r, bool withRight) {
    const int x = r.x, y = r.y, w = r.width, h = r.height;
    // Four lines rather than a rectangle, so the brush does not fill the item. They run to x + w
    // and y + h, one pixel beyond the last column and row of r.
    dc.SetPen(*wxRED_PEN);
    dc.DrawLine(x, y, x + w, y);
    if (withRight) dc.DrawLine(x + w, y, x + w, y + h);
    dc.DrawLine(x + w, y + h, x, y + h);
    dc.DrawLine(x, y + h, x, y);
}

// Draws the bitmap at (x, y), no wider than width.
void drawLimited(wxDC& dc, const wxBitmap& bitmap, int x, int y, int width) {
    if (width <= 0) return;
    if (width >= bitmap.GetWidth()) {
        dc.DrawBitmap(bitmap, x, y, true);
        return;
    }
    // The clipper lifts its clipping region when it goes out of scope, so later drawing on the
    // same dc is not cut.
    wxDCClipper clipper(dc, wxRect(x, y, width, bitmap.GetHeight()));
    dc.DrawBitmap(bitmap, x, y, true);
}

using wxutil::text;

}  // namespace

// ---- the media items' base

CTrackListBoxVideoItem::CTrackListBoxVideoItem(wxWindow* listWindow,
                                               const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                                               IDynamicRowListBoxRow* row, const wxFileName& file, double start,
                                               double end)
    : CDynamicRowListBoxRowItem(row, start, end), m_file(file), m_pResolver(resolver), m_pListWindow(listWindow) {}

CTrackListBoxVideoItem::~CTrackListBoxVideoItem() {
    // The derived parts are already gone when this runs, so no override could be reached; the
    // qualified name says so openly.
    CTrackListBoxVideoItem::clearThumbnails();
    if (m_pResolver) m_pResolver->cancel(this);
    m_pCachedBitmap.reset();
    m_pResolver.reset();
}

void CTrackListBoxVideoItem::destroy() {
    // The worker may hold the last reference; bitmaps are the UI thread's.
    if (!wxThread::IsMain() && wxTheApp) {
        // The object stays alive until the main event loop runs the queued call. Without an
        // application object there is no loop to queue to, and the item is deleted at once on the
        // calling thread.
        wxTheApp->CallAfter([this] { delete this; });
        return;
    }
    delete this;
}

// The copy is made before the lock is taken, which is then held only for moving a pointer. The
// flag is set last: a thread that sees it finds the element already in place. A null stored
// replaces an element kept earlier.
void CTrackListBoxVideoItem::keepMissing(const wxXmlNode* stored) {
    std::shared_ptr<const wxXmlNode> copy;
    if (stored) copy = std::make_shared<const wxXmlNode>(*stored);
    {
        std::lock_guard<std::mutex> lock(m_storedLock);
        m_pStoredElement = std::move(copy);
    }
    m_bMissing.store(true);
}

// Only the flags change. An element kept by keepMissing stays, even when the file is back.
void CTrackListBoxVideoItem::markMissing(bool missing) {
    m_bMissing.store(missing);
    // Gone again later, it is named again.
    if (!missing) m_bMissingReported.store(false);
}

// The caller gets its own share of the element, so a later keepMissing that replaces it does not
// pull it away from under a reader.
std::shared_ptr<const wxXmlNode> CTrackListBoxVideoItem::getStoredElement() const {
    std::lock_guard<std::mutex> lock(m_storedLock);
    return m_pStoredElement;
}

// The first match in storage order wins, not the nearest one: a thumbnail held for 4.95 answers a
// question for 5.0 even if one for exactly 5.0 was added after it. The pointer leads into
// m_thumbnails and is good only until that list changes.
const CTrackListBoxVideoItem::SThumbnail* CTrackListBoxVideoItem::findThumbnail(double time) const {
    for (const SThumbnail& thumbnail : m_thumbnails)
        if (std::fabs(thumbnail.time - time) < kThumbnailTolerance) return &thumbnail;
    return nullptr;
}

// Call on the UI thread, as the bitmap may be created here. It stays the item's property and goes
// when its thumbnail is replaced or cleared.
wxBitmap* CTrackListBoxVideoItem::getThumbnailAt(double time) const {
    const SThumbnail* thumbnail = findThumbnail(time);
    if (!thumbnail) return nullptr;
    if (!thumbnail->bitmap) thumbnail->bitmap = std::make_unique<wxBitmap>(thumbnail->image);
    return thumbnail->bitmap.get();
}

const wxImage* CTrackListBoxVideoItem::getThumbnailImageAt(double time) const {
    const SThumbnail* thumbnail = findThumbnail(time);
    return thumbnail ? &thumbnail->image : nullptr;
}

// The cached strip is left alone and goes on showing the old thumbnails until clearCachedBitmap
// drops it.
void CTrackListBoxVideoItem::clearThumbnails() {
    m_thumbnails.clear();
    if (m_pResolver) m_pResolver->cancel(this);
}

void CTrackListBoxVideoItem::onThumbnailsResolved(CTrackListBoxItemResolverCommandEvent& event) {
    for (int i = 0; i < event.getCount(); ++i) {
        // A time without a usable image is skipped, so a thumbnail already held for it stays.
        const wxImage* image = event.getImage(i);
        if (!image || !image->IsOk()) continue;
        const double time = event.getTime(i);
        // One thumbnail per time: asked again (a new zoom), the new one replaces it.
        auto held = std::find_if(m_thumbnails.begin(), m_thumbnails.end(),
                                 [time](const SThumbnail& t) { return isNearlyEqualDefault(t.time, time); });
        if (held != m_thumbnails.end()) {
            held->image = *image;
            // The bitmap was made from the old image; once it is gone, getThumbnailAt makes one
            // from the new image.
            held->bitmap.reset();
        } else {
            m_thumbnails.push_back({time, *image, nullptr});
        }
    }
    // The strip has the old state drawn into it, so it must be gone before the refresh leads to
    // the next paint.
    clearCachedBitmap();
    if (m_pListWindow) m_pListWindow->Refresh(true);
}

void CTrackListBoxVideoItem::clearCachedBitmap() { m_pCachedBitmap.reset(); }

bool CTrackListBoxVideoItem::isOnScreen(const SRowPaintContext& context) const {
    return getPixelBounds(context).Intersects(context.rcContent);
}

void CTrackListBoxVideoItem::paintSelection(wxDC& dc, const SRowPaintContext& context) {
    // Being highlighted or being selected is enough by itself; an item that is both gets the same
    // single frame.
    if (context.pHighlight.get() != this && !context.isSelected(this)) return;
    drawFrame(dc, getPixelBounds(context), true);
}

// ---- picture

CTrackListBoxPictureItem::CTrackListBoxPictureItem(wxWindow* listWindow,
                                                   const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                                                   IDynamicRowListBoxRow* row, const wxFileName& file, double start,
                                                   double end)
    : CTrackListBoxVideoItem(listWindow, resolver, row, file, start, end) {
    setToolTip(baseToolTip());
    // The aspect is taken once, at creation, and buildCachedBitmap divides by it. If it cannot be
    // found out, the picture is still created, with 16:9.
    try {
        m_dDisplayAspect = currentDisplayAspect();
    } catch (...) {
        m_dDisplayAspect = 16.0 / 9.0;
    }
}

CTrackListBoxPictureItem::~CTrackListBoxPictureItem() {
    // Cancelled here while the picture's own members are still whole; by the time the base
    // destructor cancels again, they are gone.
    if (m_pResolver) m_pResolver->cancel(this);
}

wxString CTrackListBoxPictureItem::baseToolTip() const { return m_file.GetName(); }

void CTrackListBoxPictureItem::onThumbnailsResolved(CTrackListBoxItemResolverCommandEvent& event) {
    m_recordingDate = event.getDate();
    // The tip starts from the file name each time, so repeated events do not pile up dates in it.
    wxString tip = baseToolTip();
    if (m_recordingDate.IsValid()) tip += "\n" + m_recordingDate.Format();
    setToolTip(tip);
    CTrackListBoxVideoItem::onThumbnailsResolved(event);
}

void CTrackListBoxPictureItem::clearThumbnails() {
    CTrackListBoxVideoItem::clearThumbnails();
    // From now on each on-screen paint moves this item forward in the resolver, until a strip has
    // been built with a thumbnail in it.
    m_bNeedsPrioritize = true;
}

// A picture has a single thumbnail, filed under time 0.0; buildCachedBitmap looks it up under the
// same time.
void CTrackListBoxPictureItem::requestPreview() { m_pResolver->requestThumbnails(this, {0.0}); }

void CTrackListBoxPictureItem::markFailed() {
    // Set before the event is posted, so whoever handles the event already finds isFailed true.
    m_bFailed.store(true);
    if (m_pResolver) m_pResolver->postEvent(new CTrackListBoxPictureFailedEvent(this));
}


void CTrackListBoxPictureItem::buildCachedBitmap(int width, int height) {
    const int w = std::max(width, 1), h = std::max(height, 1);
    wxBitmap strip(w, h, 24);
    wxMemoryDC dc(strip);
    drawBox(dc, 0, 0, w, h);

    // The canvas has the shape of the display: at 16:9 it is 256 x 144. A thumbnail of 192 x 144
    // is pasted at x = (256 - 192) / 2 = 32 and gets black bars at both sides, since a new wxImage
    // is black. With no thumbnail yet, the plain black canvas is the preview.
    wxImage canvas(kCanvasWidth, int(kCanvasWidth / m_dDisplayAspect));
    if (const wxImage* image = getThumbnailImageAt(0.0)) {
        canvas.Paste(*image, (canvas.GetWidth() - image->GetWidth()) / 2,
                     (canvas.GetHeight() - image->GetHeight()) / 2);
        // Cleared only when a thumbnail really went into the strip; a strip built without one
        // leaves the item asking for priority.
        m_bNeedsPrioritize = false;
    }
    // Four pixels of margin on each side take 8 off, so 9 is the least that leaves something to
    // fit into: an item 5 pixels wide is treated as 9 and its preview fitted into 1 pixel instead
    // of a negative size.
    const int fitWidth = std::max(width, 9), fitHeight = std::max(height, 9);
    rescaleImageKeepingAspect(canvas, wxSize(fitWidth - 8, fitHeight - 8));
    if (canvas.IsOk() && canvas.GetWidth() > 0 && canvas.GetHeight() > 0) {
        // A very narrow item keeps its preview inside the strip.
        const int x = std::max(0, std::min((fitWidth - canvas.GetWidth()) / 2, w - canvas.GetWidth()));
        const int y = std::max(0, std::min((fitHeight - canvas.GetHeight()) / 2, h - canvas.GetHeight()));
        dc.DrawBitmap(wxBitmap(canvas), x, y);
    }
    // The bitmap has to leave the memory DC before it is used elsewhere; a bitmap still selected
    // into a DC must not be drawn with another one.
    dc.SelectObject(wxNullBitmap);
    m_pCachedBitmap = std::make_unique<wxBitmap>(strip);
}

void CTrackListBoxPictureItem::paint(wxDC& dc, const SRowPaintContext& context) {
    if (!isOnScreen(context)) return;
    // Stands outside the cache test on purpose: a strip built without a thumbnail is reused by
    // many paints, and each of them should still push the request forward.
    if (m_bNeedsPrioritize && m_pResolver) m_pResolver->prioritize(this);
    const wxRect r = getPixelBounds(context);
    if (!m_pCachedBitmap) {
        buildCachedBitmap(r.width, r.height);
        dependOnZoom();
    }
    // Drawing stops 20 pixels past the content width. With a content width of 800 and an item at x
    // = 700, at most 800 + 20 - 700 = 120 pixels of the strip are drawn.
    drawLimited(dc, *m_pCachedBitmap, r.x, r.y,
                std::min(m_pCachedBitmap->GetWidth(), context.rcContent.width + 20 - r.x));
    if (isFailed()) {
        // The red is laid over the strip and not drawn into it, so the cached bitmap itself does
        // not depend on the failed state.
        dc.SetBrush(*wxRED_BRUSH);
        dc.DrawRectangle(r);
    }
}

void CTrackListBoxPictureItem::paintSelection(wxDC& dc, const SRowPaintContext& context) {
    if (context.pHighlight.get() != this && !context.isSelected(this)) return;
    wxRect r = getPixelBounds(context);
    // The same limit as in paint, so frame and strip end together. An item 300 wide at x = 700 in
    // a content width of 800 is framed for 120 pixels, and its right side is left out because the
    // item does not end there.
    const int limit = context.rcContent.width + 20 - r.x;
    const bool limited = limit < r.width;
    if (limited) r.width = limit;
    drawFrame(dc, r, !limited);
}

// ---- video clip

CTrackListBoxVideoClipItem::CTrackListBoxVideoClipItem(wxWindow* listWindow,
                                                       const peru::P<CTrackListBoxVideoItemResolver>& resolver,
                                                       IDynamicRowListBoxRow* row, const wxFileName& file,
                                                       double start, double end)
    : CTrackListBoxVideoItem(listWindow, resolver, row, file, start, end) {
    // The file is asked about once, and both readers share the answer. Without a usable answer the
    // readers stay null, the size stays 0 x 0 and there is no audio, so users of
    // getSmallFrameReader and getFullSizeReader must expect null.
    peru::P<CReelforgeHandler> engine = reelforgeHandler();
    // A missing file is not asked about: the clip keeps what its project said.
    peru::P<CReelforgeHandlerMovieInfo> info =
        file.FileExists() ? engine->readMediaInfoEx(toFileUri(file.GetFullPath()), 0, 0, 0.0, 1, nullptr) : nullptr;
    wxString aspect, videoDecoder, audioDecoder;
    // An answer without a video decoder tells nothing a reader could use.
    if (info && !info->getVideoDecoder().empty()) {
        CPlexoVideoManager* manager =
            peru::tryCast<CPlexoVideoManager>(CRivazAdozezApp::getInstance()->getVideoManager());
        const auto display = engine->queryDisplayInfo();
        // Only this reader has its graph built here; the full-size one is created without that
        // call.
        m_pSmallFrameReader = peru::makeObject<CPlexoVideo>(file, 1, display, info, manager);
        m_pSmallFrameReader->buildGraph();
        m_pFullSizeReader = peru::makeObject<CPlexoVideo>(file, 0, display, info, manager);
        videoDecoder = info->getVideoDecoder();
        audioDecoder = info->getAudioDecoder();
        m_bHasAudio = !audioDecoder.empty();
        m_videoSize = wxSize(info->getVideoSize().first, info->getVideoSize().second);
        aspect = info->getAspectRatioText();
    } else if (!file.FileExists()) {
        log("Videofile not found: " + file.GetFullPath(), false);
    } else {
        log("Videofile without media information: " + file.GetFullPath(), true);
    }
    // Covers the clips without media information as well as those whose information lacks an
    // aspect text.
    if (aspect.empty()) aspect = text("med.CTrackListBoxVideoClipItem.unknown", "unknown");

    // The pattern is taken by value, so the translated text itself is not touched. The false makes
    // Replace fill the first occurrence only: a translation that names a placeholder twice gets it
    // filled once.
    const auto fill = [&](wxString pattern) {
        pattern.Replace("%FILENAME%", file.GetFullName(), false);
        pattern.Replace("%WIDTH%", wxString::Format("%d", m_videoSize.GetWidth()), false);
        pattern.Replace("%HEIGHT%", wxString::Format("%d", m_videoSize.GetHeight()), false);
        pattern.Replace("%ASPECT%", aspect, false);
        return pattern;
    };
    if (!file.FileExists()) {
        m_sInfoText =
            fill(text("med.CTrackListBoxVideoClipItem.infotext.missing", "Filename: %FILENAME%\nFile not found"));
        m_sShortInfoText =
            fill(text("med.CTrackListBoxVideoClipItem.infotextshort.missing", "%FILENAME%\nFile not found"));
    } else {
        m_sInfoText = fill(text("med.CTrackListBoxVideoClipItem.infotext",
                                "Filename: %FILENAME%\nVideo size: %WIDTH%x%HEIGHT%\nAspect ratio: %ASPECT%"));
        m_sShortInfoText =
            fill(text("med.CTrackListBoxVideoClipItem.infotextshort", "%FILENAME%\n%WIDTH%x%HEIGHT%\n%ASPECT%"));
    }
    log(wxString::Format("Videofile opened: %s\nDecoders used (Video/Audio): %s/%s\nInfos (Width/Height/Aspect): "
                         "%d/%d/%s",
                         file.GetFullName(), videoDecoder, audioDecoder, m_videoSize.GetWidth(),
                         m_videoSize.GetHeight(), aspect),
        false);
    setToolTip(m_sInfoText);
}

CTrackListBoxVideoClipItem::~CTrackListBoxVideoClipItem() {
    // The readers leave the registry with themselves.
    if (m_pResolver) m_pResolver->cancel(this);
    m_pSmallFrameReader.reset();
    m_pFullSizeReader.reset();
}

void CTrackListBoxVideoClipItem::setCuts(const TCutList& cuts) {
    m_cuts = cuts;
    // The cut marks and the media times of the cells both follow from the cuts, so the old strip
    // no longer fits.
    clearCachedBitmap();
}

void CTrackListBoxVideoClipItem::setCutList(const TCutList& cuts) {
    // The lambda refers to the caller's cuts, so this relies on callOnMainThread not returning
    // before the lambda has run.
    callOnMainThread([&] { setCuts(cuts); });
}

void CTrackListBoxVideoClipItem::setInPoint(double seconds) {
    m_dInPoint = seconds;
    clearCachedBitmap();
}

void CTrackListBoxVideoClipItem::clearThumbnails() {
    CTrackListBoxVideoItem::clearThumbnails();
    // Nothing is asked for yet: paint looks at this flag only when it builds a new strip, because
    // only then are the cells' times known.
    m_bNeedsRequest = true;
}

// Each mark is the cut's start less the in-point and the length of the cuts before it, so the cuts
// must be in ascending order. With in-point 10 and cuts (15, 20) and (30, 32), the first mark is
// 15 - 10 = 5; the offset grows to 15, and the second is 30 - 15 = 15.
std::vector<double> CTrackListBoxVideoClipItem::getCutMarkTimes() const {
    std::vector<double> marks;
    double offset = m_dInPoint;
    for (const auto& [start, end] : m_cuts) {
        marks.push_back(start - offset);
        offset += end - start;
    }
    return marks;
}

bool CTrackListBoxVideoClipItem::hitTest(int x, int y, const SRowPaintContext& context) {
    if (!isSelectable()) return false;
    // When the context has a window, an item wholly outside the visible time span cannot be hit.
    if (context.hasWindow() && (context.dVisibleStart > getEndTime() || context.dVisibleEnd < getStartTime()))
        return false;
    const wxRect r = getPixelBounds(context);
    // The comparisons are strict on both sides, so the first column and row do not count: a
    // rectangle at x = 100 with width 50 is hit from 101 to 149.
    return r.x < x && x < r.x + r.width && r.y < y && y < r.y + r.height;
}

void CTrackListBoxVideoClipItem::drawCell(wxDC& dc, int x, int side, double mediaTime) {
    drawBox(dc, x, 5, side, side);
    if (const wxBitmap* thumbnail = getThumbnailAt(mediaTime)) {
        // The thumbnail is centred and cropped, not scaled: in a cell of side 90, one 160 wide
        // starts 35 pixels left of the cell, and the clipper keeps it inside the border. The lower
        // bound of 0 keeps the clip size from going negative in a very low strip.
        wxDCClipper clipper(dc, wxRect(x + 1, 6, std::max(side - 2, 0), std::max(side - 2, 0)));
        dc.DrawBitmap(*thumbnail, x + (side - thumbnail->GetWidth()) / 2, 5 + (side - thumbnail->GetHeight()) / 2);
    }
}

void CTrackListBoxVideoClipItem::buildCachedBitmap(const wxRect& r, const SRowPaintContext& context,
                                                   std::vector<double>& wanted) {
    const int w = std::max(r.width, 1), h = std::max(r.height, 1);
    wxBitmap strip(w, h, 32);
    wxMemoryDC dc(strip);
    drawBox(dc, 0, 0, w, h);
    // Cells start at y = 5 in drawCell, so taking 10 off leaves 5 pixels free above and below.
    const int side = h - 10;
    dc.SetFont(*wxNORMAL_FONT);
    dc.SetTextForeground(*wxWHITE);
    wxCoord tw = 0, th = 0, lh = 0;
    dc.GetMultiLineTextExtent(m_sInfoText, &tw, &th, &lh);
    // A cell holds a square thumbnail and the info text beside it. For a strip of 1000 x 100 with
    // text 150 wide, side is 90 and cell 150 + 90 + 8 = 248, giving 990 / 248 = 3 cells. They are
    // then spread over the whole width in steps of 1000 / 3 = 333, at x = 10, 343 and 676.
    const int cell = std::max(int(tw) + side + 8, kMinCellWidth);
    const int cells = std::min((w - 10) / cell, kMaxCells);
    const auto drawLines = [&](const wxString& lines, int x) {
        int y = (h - th) / 2;
        // Empty lines are returned as tokens too, so each still takes up its line height and the
        // block stays as tall as it was measured.
        wxStringTokenizer tokens(lines, "\n", wxTOKEN_RET_EMPTY_ALL);
        while (tokens.HasMoreTokens()) {
            dc.DrawText(tokens.GetNextToken(), x, y);
            y += lh;
        }
    };
    wanted.clear();
    // No full cell fits, as with a strip 180 wide and a cell of 248. One thumbnail, taken at the
    // in-point, is drawn with the short text instead.
    if (cells < 1) {
        drawCell(dc, 10, side, m_dInPoint);
        drawLines(m_sShortInfoText, side + 14);
        // The text may have run over the right border, so that side is drawn again on top.
        dc.SetPen(*wxBLACK_PEN);
        dc.DrawLine(w - 1, 0, w - 1, h);
        wanted.push_back(m_dInPoint);
    } else {
        const int step = w / cells;
        const graphics::CMatrix inverse = graphics::invertMatrix(context.matrix);
        for (int k = 0; k < cells; ++k) {
            const int x = 10 + k * step;
            // A cell stands for the time under the middle of its thumbnail, not under its left
            // edge. The inverse matrix turns that pixel into a time, and toMediaTime then accounts
            // for the in-point and the cuts.
            const double itemTime = graphics::transformPoint(inverse, {double(r.x + x + side / 2), 0.0}).x;
            const double mediaTime = toMediaTime(itemTime);
            drawCell(dc, x, side, mediaTime);
            drawLines(m_sInfoText, x + side + 4);
            wanted.push_back(mediaTime);
        }
    }
    // The horizontal scale, in pixels per unit of time. Marks are placed within the strip, so r.x
    // plays no part: at a scale of 20, a mark at 5 is drawn at x = 100.
    const double zoom = context.matrix.m[0];
    dc.SetPen(wxPen(*wxRED, 1, wxPENSTYLE_DOT));
    for (double mark : getCutMarkTimes()) {
        const int x = int(mark * zoom);
        dc.DrawLine(x, 0, x, h);
    }
    dc.SelectObject(wxNullBitmap);
    m_pCachedBitmap = std::make_unique<wxBitmap>(strip);
}

void CTrackListBoxVideoClipItem::paint(wxDC& dc, const SRowPaintContext& context) {
    if (!isOnScreen(context)) return;
    const wxRect r = getPixelBounds(context);
    if (!m_pCachedBitmap) {
        std::vector<double> wanted;
        buildCachedBitmap(r, context, wanted);
        dependOnZoom();
        // The wanted times exist only after a build, so requests go together with new strips. The
        // flag breaks a circle: arriving thumbnails drop the strip, and without it the rebuild
        // that follows would ask for the same thumbnails again.
        if (m_bNeedsRequest && m_pResolver) {
            try {
                m_pResolver->requestThumbnails(this, wanted);
                m_bNeedsRequest = false;
            } catch (const IError& e) {
                // Queued all the same; a later paint asks again.
                log(wxString::FromUTF8(e.getString() ? e.getString() : ""), true);
            }
        }
    }
    dc.DrawBitmap(*m_pCachedBitmap, r.x, r.y, true);
}

// ---- subtitle

CTrackListBoxSubtitleItem::CTrackListBoxSubtitleItem(IDynamicRowListBoxRow* row, double start, double end,
                                                     const peru::P<graphics::CGraphicDocument>& document)
    : CDynamicRowListBoxRowItem(row, start, end), m_pDocument(document) {
    // The tip is the plain text of the first text element, put on one line. It stays empty when
    // there is no document or no text in it.
    wxString tip;
    if (m_pDocument) {
        for (int i = 0; i < m_pDocument->getCount(); ++i) {
            const auto* element = dynamic_cast<const graphics::CGraphicText*>(m_pDocument->getEntry(i).get());
            if (element && element->getType() == graphics::kGraphicText) {
                tip = element->getPlainText();
                tip.Replace("\n", " ");
                break;
            }
        }
    }
    setToolTip(tip);
    setResizable(true);
}

CTrackListBoxSubtitleItem::~CTrackListBoxSubtitleItem() { m_pDocument.reset(); }

void CTrackListBoxSubtitleItem::setFadeDuration(double seconds) {
    // seconds is captured by reference, so the call must have run before this method returns; the
    // same holds for setSpecialUse.
    callOnMainThread([&] { m_dFadeDuration = seconds; });
}

void CTrackListBoxSubtitleItem::setSpecialUse(int use) {
    callOnMainThread([&] { m_nSpecialUse = use; });
}

void CTrackListBoxSubtitleItem::addElement(graphics::CGraphicElement* element) { m_pDocument->add(element); }

void CTrackListBoxSubtitleItem::removeElement(graphics::CGraphicElement* element) { m_pDocument->remove(element); }

int CTrackListBoxSubtitleItem::getElementCount() const { return m_pDocument ? m_pDocument->getCount() : 0; }

// A lane takes a quarter of the row's height: in a row 100 high, lane 2 begins 50 pixels down and
// is 25 high. Lane numbers above kLastLane share its place. At least 3 pixels each way keep a very
// short subtitle visible and within reach of the mouse.
wxRect CTrackListBoxSubtitleItem::getLaneRect(const SRowPaintContext& context) const {
    const wxRect r = getPixelBounds(context);
    const int lane = int(r.height * 0.25);
    return wxRect(r.x, r.y + lane * std::min(m_nLane, kLastLane), std::max(r.width, 3), std::max(lane, 3));
}

bool CTrackListBoxSubtitleItem::hitTest(int x, int y, const SRowPaintContext& context) {
    if (!isSelectable() || !isVisible()) return false;
    if (context.hasWindow() && (context.dVisibleStart > getEndTime() || context.dVisibleEnd < getStartTime()))
        return false;
    // Only the subtitle's own lane counts, not the full row height, so subtitles that overlap in
    // time can be hit separately.
    const wxRect r = getLaneRect(context);
    return r.x < x && x < r.x + r.width && r.y < y && y < r.y + r.height;
}

wxRect CTrackListBoxSubtitleItem::clippedRect(const SRowPaintContext& context) const {
    const wxRect lane = getLaneRect(context);
    const wxRect& content = context.rcContent;
    const int x = std::max(lane.x, content.x);
    if (x > content.x + content.width) return wxRect();
    int width = lane.width;
    if (lane.x < 0) width -= content.x - lane.x;
    if (width <= 0) return wxRect();
    // Cut 20 pixels past the content, as for pictures: with content from 0 to 800, a lane
    // rectangle 200 wide at x = 750 is drawn 800 - 750 + 20 = 70 wide.
    width = std::min(width, content.width - x + 20);
    return wxRect(x, lane.y, width, lane.height);
}

void CTrackListBoxSubtitleItem::paint(wxDC& dc, const SRowPaintContext& context) {
    if (!isVisible()) return;
    // Editing takes precedence: a subtitle being edited is red whatever its special use.
    if (m_nEditing) {
        dc.SetPen(*wxRED_PEN);
        dc.SetBrush(*wxRED_BRUSH);
    } else if (m_nSpecialUse == 1) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(wxColour(0, 140, 0), wxBRUSHSTYLE_SOLID));
    } else {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxGREEN_BRUSH);
    }
    const wxRect r = clippedRect(context);
    if (r.width > 0) dc.DrawRectangle(r);
}

void CTrackListBoxSubtitleItem::paintSelection(wxDC& dc, const SRowPaintContext& context) {
    if (!isVisible()) return;
    if (context.pHighlight.get() != this && !context.isSelected(this)) return;
    const wxRect r = clippedRect(context);
    if (r.width <= 0) return;
    drawFrame(dc, r, true);
}

// ---- transition

CTrackListBoxVideoTransitionItem::CTrackListBoxVideoTransitionItem(IDynamicRowListBoxRow* row, double start,
                                                                   double end)
    : CDynamicRowListBoxRowItem(row, start, end) {
    // It cannot be selected, which goes with its empty paintSelection: a transition gets no frame.
    setSelectable(false);
    setVisible(false);
    setLayer(-10);
}

CTrackListBoxVideoTransitionItem::~CTrackListBoxVideoTransitionItem() {
    m_pCachedBitmap.reset();
    m_pTransition.reset();
}

void CTrackListBoxVideoTransitionItem::setTransition(const peru::P<CPluginItem>& transition) {
    wxCriticalSectionLocker locker(m_lock);
    m_pTransition = transition;
    m_pCachedBitmap.reset();
    // paint makes the large icon only when there is none, so the old transition's icon has to go
    // here or it would be drawn for the new one.
    m_pLargeIcon.reset();
}

// The large icon is kept: its size does not depend on the zoom, so only the box around it has to
// be built again.
void CTrackListBoxVideoTransitionItem::clearCachedBitmap() {
    wxCriticalSectionLocker locker(m_lock);
    m_pCachedBitmap.reset();
}

bool CTrackListBoxVideoTransitionItem::hasCachedBitmap() {
    wxCriticalSectionLocker locker(m_lock);
    return bool(m_pCachedBitmap);
}

void CTrackListBoxVideoTransitionItem::paint(wxDC& dc, const SRowPaintContext& context) {
    const wxRect r = getPixelBounds(context);
    if (!r.Intersects(context.rcContent)) return;
    // Noted once the lock is let go: a zoom change takes the list's lock first.
    bool built = false;
    {
        wxCriticalSectionLocker locker(m_lock);
        if (!m_pCachedBitmap) {
            built = true;
            const int w = std::max(r.width, 1), h = std::max(r.height, 1);
            wxBitmap box(w, h, 24);
            {
                // The inner block ends the memory DC's hold on the box before the box is converted
                // to an image.
                wxMemoryDC memory(box);
                CSkinManager* skin = CSkinManager::getInstance();
                wxBrush brush(*wxGREEN_BRUSH);
                brush.SetColour(skin->getColour(3));
                wxPen pen(*wxBLACK_PEN);
                pen.SetColour(skin->getColour(2));
                memory.SetBrush(brush);
                memory.SetPen(pen);
                memory.DrawRectangle(0, 0, w, h);
            }
            wxImage image = box.ConvertToImage();
            // GetAlpha gives null for an image without an alpha channel, so one must exist before
            // it is filled. At 170 of 255 the box is about two thirds opaque, and what was painted
            // beneath shows through.
            if (!image.HasAlpha()) image.InitAlpha();
            std::fill_n(image.GetAlpha(), size_t(w) * size_t(h), kAlpha);
            m_pCachedBitmap = std::make_unique<wxBitmap>(image, 32);
            // Made at most once per transition and reused at each zoom. Without a transition or a
            // usable icon, the box stays plain.
            if (!m_pLargeIcon && m_pTransition && m_pTransition->getIcon() && m_pTransition->getIcon()->IsOk()) {
                wxImage icon = m_pTransition->getIcon()->ConvertToImage();
                rescaleImageKeepingAspect(icon, wxSize(kIconSide, kIconSide));
                if (icon.IsOk()) m_pLargeIcon = std::make_unique<wxBitmap>(icon);
            }
            // The icon is drawn only where the box is wider than it: one 120 wide is left out at w
            // = 120 and appears from w = 121.
            if (m_pLargeIcon && m_pLargeIcon->GetWidth() < w) {
                wxMemoryDC memory(*m_pCachedBitmap);
                memory.DrawBitmap(*m_pLargeIcon, (w - m_pLargeIcon->GetWidth()) / 2,
                                  (h - m_pLargeIcon->GetHeight()) / 2, true);
            }
        }
        const int x = std::max(r.x, context.rcContent.x);
        drawLimited(dc, *m_pCachedBitmap, x, r.y,
                    std::min(m_pCachedBitmap->GetWidth(), context.rcContent.width + 20 - r.x));
    }
    if (built) dependOnZoom();
}

}  // namespace med
