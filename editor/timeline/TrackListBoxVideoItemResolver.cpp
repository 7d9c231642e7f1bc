/*
 * Makes thumbnails for time line items on a worker thread, fed from a queue with one entry per
 * item. requestThumbnails queues an item and starts the worker if needed; the worker takes the
 * front entry with getNextRequest, reads the picture or clip frames, hands them to
 * deliverThumbnail, which posts them as events, and removes the entry with finishRequest. The
 * entry stays at the front while in work, and results are dropped once it is cancelled or
 * requested again. m_lock guards the queue, its index and the flags; a helper named "Locked"
 * expects the caller to hold it.
 */
#include "editor/timeline/TrackListBoxVideoItemResolver.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "base/win32/Factories.h"
#include "editor/shell/DisplayInfoSource.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/timeline/TrackListBoxItems.h"
#include "editor/media/PlexoVideo.h"

namespace med {

namespace {

// Swallows whatever the logging throws: the worker calls this from its catch blocks, and an
// exception leaving a thread function ends the program.
void logWarning(const wxString& text) {
    try {
        CRivazAdozezApp::getInstance()->logException(text);
    } catch (...) {
    }
}

}  // namespace

// ---- events

CTrackListBoxItemResolverCommandEvent::CTrackListBoxItemResolverCommandEvent(CTrackListBoxVideoItem* item)
    : wxCommandEvent(wxEVT_NULL, CTrackListBoxVideoItemResolver::kThumbnailsEventId), m_pItem(item) {}

CTrackListBoxItemResolverCommandEvent::~CTrackListBoxItemResolverCommandEvent() = default;

// Takes over the image, which deliverThumbnail releases from its unique_ptr. Times and images are
// parallel lists, so a null image still takes its place.
void CTrackListBoxItemResolverCommandEvent::add(double time, wxImage* image) {
    m_times.push_back(time);
    m_images.emplace_back(image);
}

peru::P<CTrackListBoxVideoItem> CTrackListBoxItemResolverCommandEvent::getItem() const { return m_pItem; }

// Copy() duplicates the pixels, where a plain wxImage copy would share reference counted data
// between the two events. Null images are carried over as null to keep the times aligned.
wxEvent* CTrackListBoxItemResolverCommandEvent::Clone() const {
    auto* copy = new CTrackListBoxItemResolverCommandEvent(m_pItem.get());
    copy->SetEventObject(GetEventObject());
    for (size_t i = 0; i < m_images.size(); ++i)
        copy->add(m_times[i], m_images[i] ? new wxImage(m_images[i]->Copy()) : nullptr);
    copy->m_date = m_date;
    return copy;
}

CTrackListBoxPictureFailedEvent::CTrackListBoxPictureFailedEvent(CTrackListBoxPictureItem* item)
    : wxCommandEvent(wxEVT_NULL, CTrackListBoxVideoItemResolver::kPictureFailedEventId), m_pItem(item) {
    // Client data is a void pointer, so the item is first converted to the base type: a receiver
    // casting back to CTrackListBoxVideoItem* then gets the right address. Clone passes through
    // this constructor and sets it too.
    SetClientData(static_cast<CTrackListBoxVideoItem*>(item));
}

CTrackListBoxPictureFailedEvent::~CTrackListBoxPictureFailedEvent() = default;

peru::P<CTrackListBoxPictureItem> CTrackListBoxPictureFailedEvent::getItem() const { return m_pItem; }

wxEvent* CTrackListBoxPictureFailedEvent::Clone() const {
    auto* copy = new CTrackListBoxPictureFailedEvent(m_pItem.get());
    copy->SetEventObject(GetEventObject());
    return copy;
}

// ---- worker

CTrackListBoxVideoItemListenerThread::CTrackListBoxVideoItemListenerThread(
    CTrackListBoxVideoItemResolver* resolver, const peru::P<peru::ISignal>& stopSignal,
    const peru::P<peru::ISignal>& interruptSignal, PictureLoader loader, MissingPictureLoader missingLoader,
    ReaderFactory readers, double displayAspect)
    : m_pStopSignal(stopSignal),
      m_pInterruptSignal(interruptSignal),
      m_pResolver(resolver),
      m_loadPicture(std::move(loader)),
      m_loadMissingPicture(std::move(missingLoader)),
      m_makeReader(std::move(readers)),
      m_dDisplayAspect(displayAspect),
      m_nHelpers(decodeThreads() - 1) {}

// The pictures decoded ahead finish before the worker goes: their futures wait.
CTrackListBoxVideoItemListenerThread::~CTrackListBoxVideoItemListenerThread() = default;

// Counts the cores this thread may run on, not those installed. The minimum of 2, also used when
// the call fails, leaves at least one helper besides the worker; 8 usable cores give 7 helpers.
int CTrackListBoxVideoItemListenerThread::decodeThreads() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int count = sched_getaffinity(0, sizeof(cores), &cores) == 0 ? CPU_COUNT(&cores) : 0;
    return std::max(count, 2);
}

void CTrackListBoxVideoItemListenerThread::run() {
    m_pStopSignal->reset();
    for (;;) {
        peru::P<CTrackListBoxVideoItem> item;
        std::vector<double> times;
        unsigned generation = 0;
        if (!m_pResolver->getNextRequest(item, times, &generation)) break;
        // Cleared for each request, as a signal raised for an earlier entry would otherwise end
        // this clip after its first frame.
        m_pInterruptSignal->reset();
        decodeAhead(item.get());
        if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item.get()))
            readPicture(picture, generation);
        else if (dynamic_cast<CTrackListBoxVideoClipItem*>(item.get()))
            readClip(item.get(), times);
        item.reset();
        if (m_pStopSignal->isSet()) break;
    }
    // No item outlives the run: a stopped worker holds none.
    m_ahead.clear();
}

// Keeps up to m_nHelpers pictures decoding while the worker handles the front entry. It first
// drops finished results no longer wanted, then starts upcoming pictures in queue order. With 3
// helpers, one decode running and three pictures upcoming, of which one is that running decode,
// the other two are started.
void CTrackListBoxVideoItemListenerThread::decodeAhead(const CTrackListBoxVideoItem* front) {
    const auto ready = [](const SAhead& ahead) {
        // A wait of zero seconds only polls. The decodes are started with std::launch::async, so
        // the answer is ready or timeout, never deferred.
        return ahead.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    const auto upcoming = m_pResolver->upcomingPictures(m_nHelpers);
    const auto wanted = [&](const SAhead& ahead) {
        if (ahead.item.get() == front) return true;
        return std::any_of(upcoming.begin(), upcoming.end(), [&](const auto& entry) {
            return entry.first == ahead.item && entry.second == ahead.generation;
        });
    };
    // Results nobody waits for any more go once made: dropping a running one would wait for it.
    m_ahead.erase(std::remove_if(m_ahead.begin(), m_ahead.end(),
                                 [&](const SAhead& ahead) { return !wanted(ahead) && ready(ahead); }),
                  m_ahead.end());
    // Unwanted decodes still running count here too, since they occupy a helper until they end;
    // finished results waiting to be taken do not.
    int running = int(std::count_if(m_ahead.begin(), m_ahead.end(), [&](const SAhead& a) { return !ready(a); }));
    for (const auto& [item, generation] : upcoming) {
        if (running >= m_nHelpers) break;
        const bool started = std::any_of(m_ahead.begin(), m_ahead.end(), [&](const SAhead& ahead) {
            return ahead.item == item && ahead.generation == generation;
        });
        // A missing file is left to readPicture, which delivers a placeholder instead of a decoded
        // picture.
        if (started || !item->getFile().FileExists()) continue;
        SAhead ahead;
        ahead.item = item;
        ahead.generation = generation;
        try {
            ahead.result = std::async(std::launch::async, m_loadPicture, item->getFile().GetFullPath(),
                                      item->getRotation(), CTrackListBoxVideoItemResolver::kPictureWidth,
                                      m_dDisplayAspect);
        } catch (const std::system_error&) {
            // No helper thread: the worker reads the picture in its turn.
            break;
        }
        m_ahead.push_back(std::move(ahead));
        ++running;
    }
}

// Uses the picture decoded ahead if its generation matches, waiting for it if it is still running;
// otherwise loads it here. A result from before a renewed request has an older generation and is
// passed over. get() rethrows what the loader threw on the helper, so readPicture handles both
// ways alike.
SPictureThumbnail CTrackListBoxVideoItemListenerThread::takePicture(CTrackListBoxPictureItem* item,
                                                                   unsigned generation) {
    const auto found = std::find_if(m_ahead.begin(), m_ahead.end(), [&](const SAhead& ahead) {
        return ahead.item.get() == item && ahead.generation == generation;
    });
    if (found != m_ahead.end()) {
        // The future is moved out before the erase, which destroys the entry holding it.
        std::future<SPictureThumbnail> result = std::move(found->result);
        m_ahead.erase(found);
        return result.get();
    }
    return m_loadPicture(item->getFile().GetFullPath(), item->getRotation(),
                         CTrackListBoxVideoItemResolver::kPictureWidth, m_dDisplayAspect);
}

void CTrackListBoxVideoItemListenerThread::readPicture(CTrackListBoxPictureItem* item, unsigned generation) {
    if (!item->getFile().FileExists()) {
        readMissingPicture(item);
        return;
    }
    // Takes back the mark of an earlier pass in case the file has appeared since.
    item->markMissing(false);
    try {
        SPictureThumbnail thumbnail = takePicture(item, generation);
        std::unique_ptr<wxImage> image;
        if (thumbnail.image.IsOk()) image = std::make_unique<wxImage>(thumbnail.image);
        // The copy above shares its pixel data with this one. Letting go of it here leaves the
        // delivered image as the holder before it passes to another thread, as wxImage's reference
        // count is not atomic.
        thumbnail.image = wxImage();
        m_pResolver->deliverThumbnail(item, 0, std::move(image), thumbnail.date);
        m_pResolver->finishRequest(item);
    } catch (...) {
        // A picture that cannot be loaded still gets a blank square without a date, and its entry
        // is finished so that the worker moves on to the next one.
        item->markFailed();
        const int side = CTrackListBoxVideoItemResolver::kPictureWidth;
        m_pResolver->deliverThumbnail(item, 0, std::make_unique<wxImage>(side, side), wxDateTime());
        m_pResolver->finishRequest(item);
    }
}

void CTrackListBoxVideoItemListenerThread::readMissingPicture(CTrackListBoxPictureItem* item) {
    const wxString path = item->getFile().GetFullPath();
    const int width = CTrackListBoxVideoItemResolver::kPictureWidth;
    item->markMissing(true);
    if (item->takeMissingReport()) m_pResolver->addMissingName(path);
    wxImage image;
    try {
        if (m_loadMissingPicture) image = m_loadMissingPicture(path, width, m_dDisplayAspect).image;
    } catch (...) {
        image = wxImage();
    }
    // Without the engine the box stays dark, but never empty: no image would
    // mark the picture failed and take it out of the list.
    if (!image.IsOk()) {
        image = wxImage(width, thumbnailHeight(width, m_dDisplayAspect));
        logWarning("No \"File not found\" picture for " + path);
    }
    m_pResolver->deliverThumbnail(item, 0, std::make_unique<wxImage>(image), wxDateTime());
    m_pResolver->finishRequest(item);
}

// Loads the placeholder once and pastes it into a new square for every requested time, so each
// event owns its image. If no placeholder can be loaded, the squares are delivered blank.
void CTrackListBoxVideoItemListenerThread::readMissingClip(CTrackListBoxVideoItem* item,
                                                           const std::vector<double>& times) {
    const wxString path = item->getFile().GetFullPath();
    const int side = CTrackListBoxVideoItemResolver::kClipThumbnailSide;
    item->markMissing(true);
    if (item->takeMissingReport()) m_pResolver->addMissingName(path);
    wxImage image;
    try {
        if (m_loadMissingPicture)
            image = m_loadMissingPicture(path, CTrackListBoxVideoItemResolver::kPictureWidth, m_dDisplayAspect).image;
    } catch (...) {
        image = wxImage();
    }
    if (image.IsOk()) {
        rescaleImageKeepingAspect(image, wxSize(side, side));
    } else {
        logWarning("No \"File not found\" picture for " + path);
    }
    for (size_t i = 0; i < times.size(); ++i) {
        auto cell = std::make_unique<wxImage>(side, side);
        // Centres the picture: 100 by 56 in a square of side 100 goes to x 0, y (100 - 56) / 2 =
        // 22.
        if (image.IsOk()) cell->Paste(image, (side - image.GetWidth()) / 2, (side - image.GetHeight()) / 2);
        m_pResolver->deliverThumbnail(item, int(i), std::move(cell), wxDateTime());
    }
    m_pResolver->finishRequest(item);
}

// Opens one reader for the whole request and delivers frame by frame, so thumbnails arrive before
// the clip is done. A frame that cannot be read is skipped without a delivery, while the index
// stays that of its time in the request.
void CTrackListBoxVideoItemListenerThread::readClip(CTrackListBoxVideoItem* item, const std::vector<double>& times) {
    if (!item->getFile().FileExists()) {
        readMissingClip(item, times);
        return;
    }
    const int side = CTrackListBoxVideoItemResolver::kClipThumbnailSide;
    peru::P<CPlexoVideo> reader;
    try {
        reader = m_makeReader(item->getFile(), CTrackListBoxVideoItemResolver::kClipReaderMode);
        reader->buildGraph();
        bool interrupted = false;
        for (size_t i = 0; i < times.size(); ++i) {
            if (const wxImage* frame = reader->getBitmapAt(times[i]); frame && frame->IsOk()) {
                // The frame is reached through a pointer from the reader, so the scaling works on
                // a copy of its own.
                wxImage scaled = frame->Copy();
                rescaleImageKeepingAspect(scaled, wxSize(side, side));
                auto thumbnail = std::make_unique<wxImage>(side, side);
                thumbnail->Paste(scaled, std::abs((scaled.GetWidth() - side) / 2),
                                 std::abs((scaled.GetHeight() - side) / 2));
                m_pResolver->deliverThumbnail(item, int(i), std::move(thumbnail), wxDateTime());
            }
            // Tested after a frame, not before, so an interrupted pass has tried at least one.
            if (m_pInterruptSignal->isSet()) {
                interrupted = true;
                break;
            }
        }
        // An interrupted pass leaves the queue alone: after cancel or clear the entry is gone
        // already, and after join it stays at the front, to be worked again in full when
        // startThread starts a new worker.
        if (!interrupted) m_pResolver->finishRequest(item);
        reader->closeGraph();
    } catch (const IError& e) {
        logWarning("Thumbnails of " + item->getFile().GetFullName() + " could not be read: " +
                   wxString::FromUTF8(e.getString() ? e.getString() : ""));
        // Left at the front, the entry would be taken again and again.
        m_pResolver->finishRequest(item);
    } catch (...) {
        logWarning("Thumbnails of " + item->getFile().GetFullName() + " could not be read");
        m_pResolver->finishRequest(item);
    }
}

// ---- resolver

CTrackListBoxVideoItemResolver::CCachedItem::CCachedItem(CTrackListBoxVideoItem* owner,
                                                         const std::vector<double>& wanted)
    : times(wanted), item(owner) {}

CTrackListBoxVideoItemResolver::CCachedItem::~CCachedItem() = default;

CTrackListBoxVideoItemResolver::CTrackListBoxVideoItemResolver(wxEvtHandler* eventTarget)
    : m_pQueue(peru::makeObject<TQueue>()),
      m_pEventTarget(eventTarget),
      m_pStopSignal(peru::createSignal()),
      m_pInterruptSignal(peru::createSignal()),
      m_loadPicture(&loadPictureThumbnail),
      m_loadMissingPicture(&loadEnginePictureThumbnail),
      m_makeReader([](const wxFileName& file, int sizeMode) { return peru::makeObject<CPlexoVideo>(file, sizeMode); }) {}

// A std::thread destroyed while joinable ends the program, so it is joined or detached first. The
// worker itself cannot join, since a thread cannot wait for its own end.
CTrackListBoxVideoItemResolver::~CTrackListBoxVideoItemResolver() {
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        // The worker dropped the last reference: it is on its way out.
        m_thread.detach();
    } else {
        join();
    }
    clear();
}

// The worker gets copies of both loaders and the reader factory when it starts, so a change here
// takes effect with the next start, not in a running pass.
void CTrackListBoxVideoItemResolver::setPictureLoader(PictureLoader loader) {
    wxCriticalSectionLocker locker(m_lock);
    m_loadPicture = std::move(loader);
}

void CTrackListBoxVideoItemResolver::setMissingPictureLoader(MissingPictureLoader loader) {
    wxCriticalSectionLocker locker(m_lock);
    m_loadMissingPicture = std::move(loader);
}

void CTrackListBoxVideoItemResolver::setReaderFactory(ReaderFactory factory) {
    wxCriticalSectionLocker locker(m_lock);
    m_makeReader = std::move(factory);
}

void CTrackListBoxVideoItemResolver::setThreadCreator(ThreadCreator creator) {
    wxCriticalSectionLocker locker(m_lock);
    m_createThread = std::move(creator);
}

// Expects m_lock held, a lowered m_bWorkerRunning and no stop request. The previous thread is
// joined before m_thread is assigned, because assigning over a joinable std::thread ends the
// program.
void CTrackListBoxVideoItemResolver::startWorkerLocked() {
    double aspect = 16.0 / 9.0;
    try {
        aspect = currentDisplayAspect();
    } catch (...) {
        logWarning("CTrackListBoxVideoItemResolver: no display aspect, 16:9 is used");
    }
    // The last run has ended (its flag is down): its thread only returns.
    if (m_thread.joinable()) m_thread.join();
    auto worker = std::make_shared<CTrackListBoxVideoItemListenerThread>(
        this, m_pStopSignal, m_pInterruptSignal, m_loadPicture, m_loadMissingPicture, m_makeReader, aspect);
    // The shared pointer in the lambda keeps the worker alive until its thread function is gone;
    // std::function needs a copyable callable, which rules out a unique_ptr.
    std::function<void()> body = [worker] { worker->run(); };
    m_bWorkerRunning = true;
    try {
        m_thread = m_createThread ? m_createThread(std::move(body)) : std::thread(std::move(body));
    } catch (const std::system_error&) {
        m_thread = std::thread();
    }
    if (!m_thread.joinable()) {
        // A start that failed must not keep later requests from starting one.
        m_bWorkerRunning = false;
        // Passes out through requestThumbnails or startThread before the started handler is
        // called. The queued entries stay, so the next request tries a new start.
        throw CError(2, "Could not start CTrackListBoxVideoItemListenerThread");
    }
}

std::thread CTrackListBoxVideoItemResolver::takeThreadLocked() {
    std::thread thread;
    // Leaves m_thread empty, so a second join finds nothing to wait for.
    std::swap(thread, m_thread);
    return thread;
}

// Copies the handler under the lock but calls it outside, so a slow handler does not keep the
// worker from the queue.
void CTrackListBoxVideoItemResolver::notifyStarted() {
    StartedHandler handler;
    {
        wxCriticalSectionLocker locker(m_lock);
        handler = m_onStarted;
    }
    if (handler) handler();
}

// An item has at most one entry: a repeated request replaces its times and keeps its place. If 3
// of 5 thumbnails were delivered and 4 are now wanted, the entry counts as 4 pending. A picture
// needs at least one time, as deliverThumbnail looks up times.at(0).
void CTrackListBoxVideoItemResolver::requestThumbnails(CTrackListBoxVideoItem* item,
                                                       const std::vector<double>& times) {
    {
        wxCriticalSectionLocker locker(m_lock);
        const auto found = m_index.find(item);
        if (found == m_index.end()) {
            m_index[item] = m_pQueue->pushBack(peru::makeObject<CCachedItem>(item, times));
        } else {
            CCachedItem& entry = *found->second->value;
            entry.times = times;
            // The running pass's results are dropped and the entry worked again.
            entry.inProgress = false;
            entry.delivered = 0;
            // Keeps takePicture from using a picture decoded for the earlier request.
            ++entry.generation;
        }
        // After stop or join the request is only queued; startThread sets the work going again.
        if (m_bWorkerRunning || m_bStopped) return;
        startWorkerLocked();
    }
    notifyStarted();
}

// Moves a waiting entry directly behind the front: with A, B, C, D queued, prioritizing D gives A,
// D, B, C. The front must not change while it is worked, since deliveries are matched against it.
// Items without an entry are ignored.
void CTrackListBoxVideoItemResolver::prioritize(CTrackListBoxVideoItem* item) {
    wxCriticalSectionLocker locker(m_lock);
    const auto found = m_index.find(item);
    if (found == m_index.end() || found->second->value->inProgress) return;
    TQueue::SNode* node = found->second;
    // The front entry, waiting while the worker is held, stays first: moved
    // behind the next one it would lose its place to a picture painted later.
    if (node == m_pQueue->front()) return;
    m_pQueue->unlink(node);
    m_pQueue->insertAfter(m_pQueue->front(), node);
}

// Drops the item's entry only if it is at the front; one further back stays queued. The signal
// ends a clip after its current frame, while a picture's load runs on and its result is dropped.
void CTrackListBoxVideoItemResolver::cancel(CTrackListBoxVideoItem* item) {
    // Declared before the locker, so it is destroyed after the lock is released: the entry may
    // hold the last reference to the item.
    peru::P<CCachedItem> dropped;
    wxCriticalSectionLocker locker(m_lock);
    if (m_pQueue->count() == 0 || m_pQueue->front()->value->item.get() != item) return;
    dropped = m_pQueue->popFront();
    m_index.erase(item);
    m_pInterruptSignal->set();
}

void CTrackListBoxVideoItemResolver::clear() {
    // The entries go after the lock: the last reference of an item may go
    // with them.
    peru::P<TQueue> dropped = peru::makeObject<TQueue>();
    wxCriticalSectionLocker locker(m_lock);
    // The index holds pointers to the queue's nodes, so both are emptied under the same lock.
    m_index.clear();
    if (m_pQueue->count() == 0) return;
    m_pInterruptSignal->set();
    std::swap(m_pQueue, dropped);
}

// Adds up the thumbnails wanted but not delivered: 6 times with 2 delivered plus a waiting picture
// with 1 give 5. Frames a clip reader could not supply count until their entry is finished.
int CTrackListBoxVideoItemResolver::getPendingCount() {
    wxCriticalSectionLocker locker(m_lock);
    int pending = 0;
    for (TQueue::SNode* node = m_pQueue->front(); node; node = node->next)
        pending += int(node->value->times.size()) - node->value->delivered;
    return pending;
}

void CTrackListBoxVideoItemResolver::startThread() {
    {
        wxCriticalSectionLocker locker(m_lock);
        // Lowered even if nothing is queued, so that later requests may start the worker
        // themselves.
        m_bStopped = false;
        if (m_pQueue->count() == 0 || m_bWorkerRunning) return;
        startWorkerLocked();
    }
    notifyStarted();
}

// Sets the flag without waiting or interrupting: the worker completes the entry in hand and ends
// at its next getNextRequest. Waiting entries stay queued.
void CTrackListBoxVideoItemResolver::stop() {
    wxCriticalSectionLocker locker(m_lock);
    m_bStopped = true;
}

// Unlike stop, also interrupts the current clip and waits for the thread to end. Requests made
// afterwards wait for startThread.
void CTrackListBoxVideoItemResolver::join() {
    std::thread thread;
    {
        wxCriticalSectionLocker locker(m_lock);
        m_bStopped = true;
        m_pInterruptSignal->set();
        thread = takeThreadLocked();
    }
    // Outside the lock: the worker takes it on its way out.
    if (thread.joinable()) thread.join();
}

// The name has its own lock, so a caller need not wait for m_lock, which is held even while an old
// thread is joined. getNextRequest takes m_lock first and then this one; the reverse order
// elsewhere could deadlock.
wxString CTrackListBoxVideoItemResolver::getCurrentFile() {
    wxCriticalSectionLocker locker(m_nameLock);
    return m_sCurrentFile;
}

// Copies and empties the list under one lock, so a name added meanwhile is neither lost nor handed
// out twice.
wxArrayString CTrackListBoxVideoItemResolver::takeFailedNames() {
    wxCriticalSectionLocker locker(m_lock);
    wxArrayString names = m_failedNames;
    m_failedNames.clear();
    return names;
}

void CTrackListBoxVideoItemResolver::addFailedName(const wxString& name) {
    wxCriticalSectionLocker locker(m_lock);
    m_failedNames.push_back(name);
}

wxArrayString CTrackListBoxVideoItemResolver::takeMissingNames() {
    wxCriticalSectionLocker locker(m_lock);
    wxArrayString names = m_missingNames;
    m_missingNames.clear();
    return names;
}

void CTrackListBoxVideoItemResolver::addMissingName(const wxString& path) {
    wxCriticalSectionLocker locker(m_lock);
    m_missingNames.push_back(path);
}

void CTrackListBoxVideoItemResolver::setFinishedHandler(wxEvtHandler* handler) {
    wxCriticalSectionLocker locker(m_lock);
    m_pFinishedHandler = handler;
}

void CTrackListBoxVideoItemResolver::setStartedHandler(StartedHandler handler) {
    wxCriticalSectionLocker locker(m_lock);
    m_onStarted = std::move(handler);
}

// postEvent queues under the same lock, so once this returns nothing more is queued to the
// previous target. With null, later events are deleted.
void CTrackListBoxVideoItemResolver::setEventTarget(wxEvtHandler* target) {
    wxCriticalSectionLocker locker(m_lock);
    m_pEventTarget = target;
}

bool CTrackListBoxVideoItemResolver::isWorkerRunning() {
    wxCriticalSectionLocker locker(m_lock);
    return m_bWorkerRunning;
}

int CTrackListBoxVideoItemResolver::getQueueCount() {
    wxCriticalSectionLocker locker(m_lock);
    return m_pQueue->count();
}

// Takes ownership of the event: wxQueueEvent passes it to the target, and without a target it is
// deleted here. deliverThumbnail calls this with m_lock already held, which relies on
// wxCriticalSection being recursive by default.
void CTrackListBoxVideoItemResolver::postEvent(wxEvent* event) {
    wxCriticalSectionLocker locker(m_lock);
    if (m_pEventTarget)
        wxQueueEvent(m_pEventTarget, event);
    else
        delete event;
}

// Looks behind the front, which the worker handles itself, and passes over clips. The returned
// references keep the items alive while helpers decode them. Once stopped it returns nothing, so
// no new decode begins.
std::vector<std::pair<peru::P<CTrackListBoxVideoItem>, unsigned>>
CTrackListBoxVideoItemResolver::upcomingPictures(int count) {
    std::vector<std::pair<peru::P<CTrackListBoxVideoItem>, unsigned>> upcoming;
    wxCriticalSectionLocker locker(m_lock);
    if (m_bStopped || m_pQueue->count() == 0) return upcoming;
    for (TQueue::SNode* node = m_pQueue->front()->next; node && int(upcoming.size()) < count; node = node->next) {
        if (dynamic_cast<CTrackListBoxPictureItem*>(node->value->item.get()))
            upcoming.emplace_back(node->value->item, node->value->generation);
    }
    return upcoming;
}

// Hands out the front entry but leaves it in the queue, marked as in progress, until
// finishRequest. The times are copied, so a new request may replace them while the worker goes
// through its own list. False means the worker must end.
bool CTrackListBoxVideoItemResolver::getNextRequest(peru::P<CTrackListBoxVideoItem>& item,
                                                    std::vector<double>& times, unsigned* generation) {
    times.clear();
    item.reset();
    wxCriticalSectionLocker locker(m_lock);
    const int count = m_pQueue->count();
    if (m_bStopped || count == 0) {
        {
            wxCriticalSectionLocker names(m_nameLock);
            m_sCurrentFile.clear();
        }
        // Lowered under the same lock as the check of the queue: a request arriving just after it
        // sees the flag down and starts a new worker, so none is left lying.
        m_bWorkerRunning = false;
        if (m_pFinishedHandler)
            wxQueueEvent(m_pFinishedHandler, new wxCommandEvent(wxEVT_NULL, kFinishedEventId));
        if (count == 0) m_index.clear();
        return false;
    }
    CCachedItem& entry = *m_pQueue->front()->value;
    entry.inProgress = true;
    item = entry.item;
    times = entry.times;
    if (generation) *generation = entry.generation;
    wxCriticalSectionLocker names(m_nameLock);
    m_sCurrentFile = item->getFile().GetFullName();
    return true;
}

// Expects m_lock held. False once the entry was cancelled, cleared or requested again, which is
// how the results of an outdated pass are recognized.
bool CTrackListBoxVideoItemResolver::isFrontInProgressFor(const CTrackListBoxVideoItem* item) const {
    if (m_pQueue->count() == 0) return false;
    const CCachedItem& front = *m_pQueue->front()->value;
    return front.inProgress && front.item.get() == item;
}

// Results of an outdated pass are dropped, and the unique_ptr frees the image. A null image counts
// as delivered too, but posts no event and marks a picture as failed.
void CTrackListBoxVideoItemResolver::deliverThumbnail(CTrackListBoxVideoItem* item, int index,
                                                      std::unique_ptr<wxImage> image, const wxDateTime& date) {
    wxCriticalSectionLocker locker(m_lock);
    if (!isFrontInProgressFor(item)) return;
    CCachedItem& entry = *m_pQueue->front()->value;
    ++entry.delivered;
    if (image) {
        auto* event = new CTrackListBoxItemResolverCommandEvent(item);
        // The index still fits: a new request replaces the times but also lowers inProgress, and
        // then this line is not reached.
        event->add(entry.times.at(size_t(index)), image.release());
        event->setDate(date);
        postEvent(event);
    } else if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item)) {
        picture->markFailed();
    }
}

void CTrackListBoxVideoItemResolver::finishRequest(CTrackListBoxVideoItem* item) {
    // Destroyed after the locker below, so the item's last reference may go outside the lock.
    peru::P<CCachedItem> finished;
    wxCriticalSectionLocker locker(m_lock);
    // If the item was requested again during the pass, its entry is no longer in progress and
    // stays, so the worker takes it once more with the new times.
    if (!isFrontInProgressFor(item) || m_index.find(item) == m_index.end()) return;
    m_index.erase(item);
    finished = m_pQueue->popFront();
}

}  // namespace med
