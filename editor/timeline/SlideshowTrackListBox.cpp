/*
 * Lays the picture row out as a slideshow and writes it to a tracklist. layoutSlideshow throws the
 * old transitions away, places pictures and clips one after the other from time 0 and puts a new
 * transition into each gap. Removing, dragging and closing an update come back to it through
 * layoutAgain, with the lengths and the transition kept from the last call. writeTracks and
 * getVideoItemsAt depend on the order it leaves: they look for a picture's transitions, or a
 * transition's pictures, at the neighbouring indices.
 */
#include "editor/timeline/SlideshowTrackListBox.h"

#include <algorithm>
#include <cmath>

#include <wx/menu.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "editor/plugins/PluginManager.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/TracklistWriter.h"
#include "graphics/SkinManager.h"

namespace med {

namespace {

// Lengths closer than this count as equal, and a transition length below it means a slideshow
// without transitions.
constexpr double kSameTime = 0.0001;

bool isTransition(const CDynamicRowListBoxRowItem* item) {
    return dynamic_cast<const CTrackListBoxVideoTransitionItem*>(item) != nullptr;
}

// Whatever the skin lookup throws, the answer is wxNullBitmap, and appendEntry then shows the
// entry with its text alone.
wxBitmap skinPicture(const wxString& name) {
    try {
        const peru::P<CSkinManagerBitmap> picture = CSkinManager::getInstance()->getBitmap(name);
        if (picture && picture->getBitmap() && picture->getBitmap()->IsOk()) return *picture->getBitmap();
    } catch (...) {
    }
    return wxNullBitmap;
}

void appendEntry(wxMenu& menu, int id, const wxString& text, const wxBitmap& picture) {
    auto* entry = new wxMenuItem(&menu, id, text);
    // Before it joins the menu: GTK takes the picture only then.
    if (picture.IsOk()) entry->SetBitmap(picture);
    // From here on the menu owns the entry.
    menu.Append(entry);
}

}  // namespace

CSlideshowTrackListBox::CSlideshowTrackListBox(wxWindow* parent, ITracklistBoxMenuListener* menuListener,
                                               CSlideDuration* slideDuration)
    : CTrackListBox(parent, menuListener), m_pSlideDuration(slideDuration) {
    // The base constructor has set a zoom of 1.0 and a single line, so both are set again here. At
    // 25 pixels a second, a picture of 5 seconds is 125 pixels wide.
    setZoom(kZoom);
    setMultiLine(true);
}

CSlideshowTrackListBox::~CSlideshowTrackListBox() {
    m_pSlideDuration = nullptr;
    m_pTransition = nullptr;
}

bool CSlideshowTrackListBox::hasVideoItems() const {
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i)
        if (dynamic_cast<CTrackListBoxVideoItem*>(m_pPictureRow->getItem(i).get())) return true;
    return false;
}

// The chosen list goes first; the catalogue counts when nothing was chosen. The draws are
// independent of each other, so neighbouring gaps may get the same plug-in.
peru::P<CPluginItem> CSlideshowTrackListBox::drawTransition(const std::vector<peru::P<CPluginItem>>& chosen,
                                                            const std::vector<peru::P<CPluginItem>>& catalogue) {
    const std::vector<peru::P<CPluginItem>>& among = chosen.empty() ? catalogue : chosen;
    // No candidate: the gap stays without a plug-in, which the writers skip.
    if (among.empty()) return nullptr;
    const peru::P<peru::CMersenneTwisterRandomNumberGenerator> random =
        CRivazAdozezApp::getInstance()->getRandomNumberGenerator();
    if (!random) return nullptr;
    return among[size_t((random->next() >> 1) % among.size())];
}

// With pictures of 5 seconds and transitions of 2, three pictures land at 0-5, 7-12 and 14-19 and
// the gaps at 5-7 and 12-14. When transition is null, each layout draws the gaps' plug-ins anew,
// so even a change of length can swap the transitions seen. The arguments are stored because
// layoutAgain repeats them.
void CSlideshowTrackListBox::layoutSlideshow(CPluginItem* transition, double pictureDuration,
                                             double transitionDuration) {
    beginUpdate();
    m_pTransition = transition;
    m_dTransitionDuration = transitionDuration;
    m_dPictureDuration = pictureDuration;

    std::vector<peru::P<CDynamicRowListBoxRowItem>> work;
    // Backwards, so that a removal leaves the indices still to come valid; inserting at the front
    // brings back the row's order.
    for (int i = m_pPictureRow->getItemCount() - 1; i >= 0; --i) {
        const peru::P<CDynamicRowListBoxRowItem> item = m_pPictureRow->getItem(i);
        if (isTransition(item.get()))
            m_pPictureRow->removeItemAt(i);
        else
            work.insert(work.begin(), item);
    }
    // The old times decide the order and nothing else, for the loop below replaces them. Items
    // with equal starts keep their order in the row.
    std::stable_sort(work.begin(), work.end(),
                     [](const auto& a, const auto& b) { return a->getStartTime() < b->getStartTime(); });

    std::vector<peru::P<CPluginItem>> chosen, catalogue;
    if (!m_pTransition) {
        if (m_pSlideDuration) chosen = m_pSlideDuration->getRandomTransitions();
        // Only transitions: the catalogue lists its free filters beside them.
        if (auto* plugins = peru::tryCast<CPluginManager>(CRivazAdozezApp::getInstance()->getPluginManager()))
            for (int i = 0; i < plugins->getAnimationCount(); ++i) {
                const peru::P<CPluginItem> item = plugins->getAnimation(unsigned(i));
                if (dynamic_cast<CAnimationItem*>(item.get())) catalogue.push_back(item);
            }
    }

    const bool withTransitions = std::fabs(transitionDuration) >= kSameTime;
    std::vector<peru::P<CTrackListBoxVideoTransitionItem>> added;
    double x = 0.0;
    for (size_t k = 0; k < work.size(); ++k) {
        CDynamicRowListBoxRowItem* item = work[k].get();
        // A clip plays its own length; the slide length is the pictures'. A list
        // not given one yet (the end of the first batch of a new project) keeps
        // the pictures' own lengths: stacked at 0 they would all be previewed.
        const bool ownLength = dynamic_cast<CTrackListBoxVideoClipItem*>(item) || !(pictureDuration > 0.0);
        const double length = ownLength ? item->getDuration() : pictureDuration;
        // Must come before the times are set, while getDuration still answers the old length: a
        // bitmap cached for another length no longer fits.
        if (std::fabs(item->getDuration() - length) >= kSameTime)
            if (auto* cached = dynamic_cast<ITrackListBoxCachedItem*>(item)) cached->clearCachedBitmap();
        item->setStartTime(x);
        item->setEndTime(x + length);
        x += length;
        // No gap follows the last item: n videos get n - 1 transitions.
        if (withTransitions && k + 1 < work.size()) {
            auto gap = peru::makeObject<CTrackListBoxVideoTransitionItem>(m_pPictureRow.get(), x, x + transitionDuration);
            gap->setTransition(m_pTransition ? m_pTransition : drawTransition(chosen, catalogue));
            added.push_back(gap);
            x += transitionDuration;
        }
    }
    for (const auto& gap : added) m_pPictureRow->addItem(gap);
    // Brings each gap to the index between its two videos, where writeTracks and getVideoItemsAt
    // look for it.
    m_pPictureRow->sortItems();
    // The base's end: this list's own would lay the row out once more.
    CDynamicRowListBox::endUpdate();
    relayout();
    // Queued, not handled here, so the parent reacts after this call has returned. wxQueueEvent
    // takes over the event.
    if (wxWindow* parent = GetParent())
        wxQueueEvent(parent->GetEventHandler(), new wxCommandEvent(wxEVT_NULL, kLaidOutEventId));
}

void CSlideshowTrackListBox::setDurations(double pictureDuration, double transitionDuration) {
    layoutSlideshow(m_pTransition.get(), pictureDuration, transitionDuration);
}

// Depth 1 means the outermost update is closing, so a batch of changes is laid out once. It
// happens before the base closes the update, which keeps the begin and end inside layoutSlideshow
// nested and stops them from coming back here.
void CSlideshowTrackListBox::endUpdate() {
    if (m_geometry.getUpdateDepth() == 1) layoutAgain();
    CDynamicRowListBox::endUpdate();
}

void CSlideshowTrackListBox::removeItemAt(int row, int index) {
    // Asked before the removal, after which the index stands for another item or for none.
    const bool video = row == kPictureRow && index >= 0 && index < m_pPictureRow->getItemCount() &&
                       dynamic_cast<CTrackListBoxVideoItem*>(m_pPictureRow->getItem(index).get());
    CTrackListBox::removeItemAt(row, index);
    // The row's transitions are no pictures.
    if (video) m_bHasContent = hasVideoItems();
    // Inside an update the layout is left to endUpdate.
    if (row == kPictureRow && !isUpdating()) {
        layoutAgain();
        Refresh();
    }
}

// The base closes its own update and so lays out through endUpdate, but it has judged the content
// by the row's item count while transitions were still in it. Deleting both pictures of a pair
// leaves their transition: a count of 1 with no picture, which is put right here.
void CSlideshowTrackListBox::deleteSelectedItems() {
    CTrackListBox::deleteSelectedItems();
    if (!hasVideoItems()) m_bHasContent = false;
}

void CSlideshowTrackListBox::endDrag(bool cancelled) {
    if (!isDragging()) return;
    // Read first, since the base ends the drag and m_drag need not hold the row afterwards.
    const int row = m_drag.nRow;
    CTrackListBox::endDrag(cancelled);
    // The base has rebuilt the row with a space of 1 second between items; the layout keeps that
    // order and replaces the times. A moved subtitle leaves the pictures alone and needs none.
    if (!cancelled && row == kPictureRow) layoutAgain();
}

// Merges both rows into one sequence by start time; at equal times the picture row's items stay
// ahead of the subtitles. With transitions of 2 seconds, pictures at 0-5, 7-12 and 14-19 are
// written as 0-7, 5-14 and 12-19, so both partners cover the whole of the transition between them.
void CSlideshowTrackListBox::writeTracks(ITracklistWriter* writer) {
    if (!writer) return;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
    for (int i = 0; i < m_pPictureRow->getItemCount(); ++i) items.push_back(m_pPictureRow->getItem(i));
    for (int i = 0; i < m_pSubtitleRow->getItemCount(); ++i) items.push_back(m_pSubtitleRow->getItem(i));
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return a->getStartTime() < b->getStartTime(); });
    const double t = getTransitionDuration(0);
    const int count = m_pPictureRow->getItemCount();
    const auto transitionAt = [&](int index) {
        return index >= 0 && index < count && isTransition(m_pPictureRow->getItem(index).get());
    };
    for (const auto& item : items) {
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item.get())) {
            // A picture reaches under the transitions beside it, and no further:
            // the movie ends where the time line does.
            const int index = m_pPictureRow->indexOf(picture);
            const bool before = index > 0 && transitionAt(index - 1);
            const bool after = index >= 0 && transitionAt(index + 1);
            const double start = picture->getStartTime() - (before ? t : 0.0);
            const double length = picture->getDuration() + (before ? t : 0.0) + (after ? t : 0.0);
            if (picture->isMissing())
                writer->writeMissingPicture(picture->getFile(), start, length, picture->getRotation(),
                                            picture->getStoredElement().get());
            else
                writer->writePicture(picture->getFile(), start, length, picture->getRotation(), nullptr);
        } else if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item.get())) {
            // So does a clip, which a transition then mixes as it mixes a picture.
            const int index = m_pPictureRow->indexOf(clip);
            // Unlike a picture, a clip keeps its own start and length; the overlap is handed over
            // separately as lead-in and lead-out.
            const double leadIn = index > 0 && transitionAt(index - 1) ? t : 0.0;
            const double leadOut = index >= 0 && transitionAt(index + 1) ? t : 0.0;
            if (clip->isMissing())
                writer->writeMissingVideo(clip->getFile(), clip->getCuts(), clip->getStartTime(), clip->getInPoint(),
                                          clip->getDuration(), clip->getStoredElement().get());
            else
                writer->writeVideoUnderTransitions(clip->getFile(), clip->getCuts(), clip->getStartTime(),
                                                   clip->getInPoint(), clip->getDuration(), 0.0, clip->hasAudio(),
                                                   nullptr, leadIn, leadOut);
        } else if (auto* transition = dynamic_cast<CTrackListBoxVideoTransitionItem*>(item.get())) {
            if (const peru::P<CPluginItem> plugin = transition->getTransition())
                writer->writeTransition(plugin.get(), transition->getStartTime(), transition->getDuration(), 0);
        } else if (auto* subtitle = dynamic_cast<CTrackListBoxSubtitleItem*>(item.get())) {
            writer->writeSubtitle(subtitle->getSpecialUse(), subtitle->getDocument().get(), subtitle->getStartTime(),
                                  subtitle->getDuration(), subtitle->getFadeDuration());
        }
    }
}

// During a transition no picture's own span need hold the time, so the transition's two neighbours
// are listed for it. With pictures at 0-5 and 7-12, time 6 gives both. At time 5 the first picture
// matches by itself and through the transition, since both ends of a span count; the flags keep it
// from being listed twice.
std::vector<peru::P<CTrackListBoxVideoItem>> CSlideshowTrackListBox::getVideoItemsAt(double time) const {
    const int count = m_pPictureRow->getItemCount();
    std::vector<bool> listed(size_t(std::max(count, 0)), false);
    const auto isVideo = [&](int i) {
        return i >= 0 && i < count && dynamic_cast<CTrackListBoxVideoItem*>(m_pPictureRow->getItem(i).get());
    };
    for (int i = 0; i < count; ++i) {
        const peru::P<CDynamicRowListBoxRowItem> item = m_pPictureRow->getItem(i);
        if (!(item->getStartTime() <= time && item->getEndTime() >= time)) continue;
        if (isVideo(i)) listed[size_t(i)] = true;
        if (isTransition(item.get())) {
            if (isVideo(i - 1)) listed[size_t(i - 1)] = true;
            if (isVideo(i + 1)) listed[size_t(i + 1)] = true;
        }
    }
    // Once each, in row order: the video panel shows one picture or a pair.
    std::vector<peru::P<CTrackListBoxVideoItem>> found;
    for (int i = 0; i < count; ++i)
        if (listed[size_t(i)]) found.emplace_back(dynamic_cast<CTrackListBoxVideoItem*>(m_pPictureRow->getItem(i).get()));
    return found;
}

// A null item gets Add but neither Edit nor Delete, and Edit is for subtitles. show is set without
// a condition because Add is there in either case.
void CSlideshowTrackListBox::fillContextMenu(CDynamicRowListBoxRowItem* item, wxMenu& menu, bool& show) {
    CTrackListBox::fillContextMenu(item, menu, show);
    appendEntry(menu, kMenuAddId, peru::localizeToWx("med.CRivazAdozezTracklistBox.addmenuitem", "Add"),
                skinPicture("16x16_video_add.png"));
    if (item) {
        if (dynamic_cast<CTrackListBoxSubtitleItem*>(item)) {
            menu.AppendSeparator();
            appendEntry(menu, kMenuEditId, peru::localizeToWx("med.CRivazAdozezTracklistBox.editmenuitem", "Edit"),
                        skinPicture("16x16_video_beginend.png"));
        }
        menu.AppendSeparator();
        const wxBitmap* remove = graphics::CSkinManager::getInstance()->getBitmap("16x16_Remove (Delete).png", true);
        appendEntry(menu, kDeleteCommandId,
                    peru::localizeToWx("med.CRivazAdozezTracklistBox.deletemenuitem", "Delete"),
                    remove ? *remove : wxNullBitmap);
    }
    show = true;
}

}  // namespace med
