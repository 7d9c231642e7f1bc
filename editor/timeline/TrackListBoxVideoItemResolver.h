// Thumbnails for the time line's picture and clip items, made on one worker
// thread: the items queue requests (times in their own media time), the
// worker works the front entry and posts every thumbnail back to the time
// line as an image, which the item turns into a bitmap on the UI thread.
// Pictures waiting behind the front are decoded ahead on helper threads, one
// a core beside the worker's, and still delivered in the queue's order.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/thread.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "editor/media/PictureThumbnail.h"

namespace med {

class CPlexoVideo;
class CTrackListBoxVideoItem;
class CTrackListBoxPictureItem;
class CTrackListBoxVideoItemResolver;

// A doubly linked list of strong references, front first.
template <class T>
class CLinkedList : public peru::CObject {
public:
    struct SNode {
        peru::P<T> value;
        SNode* next = nullptr;
        SNode* prev = nullptr;
    };

    CLinkedList() = default;
    ~CLinkedList() override { clear(); }
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;

    SNode* pushBack(peru::P<T> value) {
        SNode* node = new SNode;
        node->value = std::move(value);
        insertAfter(m_pBack, node);
        return node;
    }
    peru::P<T> popFront() {
        if (!m_pFront) return nullptr;
        SNode* node = m_pFront;
        unlink(node);
        peru::P<T> value = std::move(node->value);
        delete node;
        return value;
    }
    void unlink(SNode* node) {
        (node->prev ? node->prev->next : m_pFront) = node->next;
        (node->next ? node->next->prev : m_pBack) = node->prev;
        node->next = node->prev = nullptr;
        --m_nCount;
    }
    // A null position inserts at the front.
    void insertAfter(SNode* position, SNode* node) {
        node->prev = position;
        node->next = position ? position->next : m_pFront;
        (node->next ? node->next->prev : m_pBack) = node;
        (position ? position->next : m_pFront) = node;
        ++m_nCount;
    }
    void clear() {
        while (m_pFront) {
            SNode* node = m_pFront;
            m_pFront = node->next;
            delete node;
        }
        m_pBack = nullptr;
        m_nCount = 0;
    }
    SNode* front() const { return m_pFront; }
    SNode* back() const { return m_pBack; }
    int count() const { return m_nCount; }

private:
    SNode* m_pFront = nullptr;
    SNode* m_pBack = nullptr;
    int m_nCount = 0;
};

// Thumbnails of one item; the images are the event's. Travels by
// wxQueueEvent, so it is never shared between threads.
class CTrackListBoxItemResolverCommandEvent : public wxCommandEvent {
public:
    explicit CTrackListBoxItemResolverCommandEvent(CTrackListBoxVideoItem* item);
    ~CTrackListBoxItemResolverCommandEvent() override;

    // Takes the image over; null stands for a time without a thumbnail.
    void add(double time, wxImage* image);
    void setDate(const wxDateTime& date) { m_date = date; }
    wxDateTime getDate() const { return m_date; }
    int getCount() const { return int(m_images.size()); }
    double getTime(int index) const { return m_times.at(size_t(index)); }
    const wxImage* getImage(int index) const { return m_images.at(size_t(index)).get(); }
    peru::P<CTrackListBoxVideoItem> getItem() const;
    // Deep copies of the images: a clone may go to another thread.
    wxEvent* Clone() const override;

private:
    std::vector<double> m_times;
    std::vector<std::unique_ptr<wxImage>> m_images;
    wxDateTime m_date;
    peru::P<CTrackListBoxVideoItem> m_pItem;
};

// A picture could not be read. The event keeps the item alive; its client
// data names the same item.
class CTrackListBoxPictureFailedEvent : public wxCommandEvent {
public:
    explicit CTrackListBoxPictureFailedEvent(CTrackListBoxPictureItem* item);
    ~CTrackListBoxPictureFailedEvent() override;
    peru::P<CTrackListBoxPictureItem> getItem() const;
    wxEvent* Clone() const override;

private:
    peru::P<CTrackListBoxPictureItem> m_pItem;
};

// The worker: works the resolver's queue until it is empty or stopped. Runs
// on a plain thread that the resolver owns and joins. Never touches a window.
class CTrackListBoxVideoItemListenerThread {
public:
    using PictureLoader = std::function<SPictureThumbnail(const wxString& file, double rotation, int width,
                                                          double aspect)>;
    // The picture shown for a missing file.
    using MissingPictureLoader = std::function<SPictureThumbnail(const wxString& file, int width, double aspect)>;
    using ReaderFactory = std::function<peru::P<CPlexoVideo>(const wxFileName& file, int sizeMode)>;

    // The resolver outlives the worker: it joins the thread before it goes.
    CTrackListBoxVideoItemListenerThread(CTrackListBoxVideoItemResolver* resolver,
                                         const peru::P<peru::ISignal>& stopSignal,
                                         const peru::P<peru::ISignal>& interruptSignal, PictureLoader loader,
                                         MissingPictureLoader missingLoader, ReaderFactory readers,
                                         double displayAspect);
    ~CTrackListBoxVideoItemListenerThread();
    CTrackListBoxVideoItemListenerThread(const CTrackListBoxVideoItemListenerThread&) = delete;
    CTrackListBoxVideoItemListenerThread& operator=(const CTrackListBoxVideoItemListenerThread&) = delete;

    void run();

    // Threads that decode pictures at once, the worker's own included: the
    // cores this process may run on, at least 2.
    static int decodeThreads();

private:
    // A picture decoded ahead of its turn, for the request of that generation.
    struct SAhead {
        peru::P<CTrackListBoxVideoItem> item;
        unsigned generation = 0;
        std::future<SPictureThumbnail> result;
    };

    // Starts decoding the waiting pictures behind the front, as many as
    // there are idle helpers; drops finished ones no longer waiting.
    void decodeAhead(const CTrackListBoxVideoItem* front);
    // The picture's thumbnail: the one decoded ahead for this request, or
    // read now.
    SPictureThumbnail takePicture(CTrackListBoxPictureItem* item, unsigned generation);
    void readPicture(CTrackListBoxPictureItem* item, unsigned generation);
    // The engine's "File not found" picture as its thumbnail; the item stays.
    void readMissingPicture(CTrackListBoxPictureItem* item);
    void readClip(CTrackListBoxVideoItem* item, const std::vector<double>& times);
    // Each cell the engine's "File not found" picture; the clip stays.
    void readMissingClip(CTrackListBoxVideoItem* item, const std::vector<double>& times);

    peru::P<peru::ISignal> m_pStopSignal;
    peru::P<peru::ISignal> m_pInterruptSignal;
    CTrackListBoxVideoItemResolver* m_pResolver;
    PictureLoader m_loadPicture;
    MissingPictureLoader m_loadMissingPicture;
    ReaderFactory m_makeReader;
    double m_dDisplayAspect;
    int m_nHelpers;
    std::vector<SAhead> m_ahead;
};

class CTrackListBoxVideoItemResolver : public peru::CObject {
public:
    static constexpr int kThumbnailsEventId = 6356;
    static constexpr int kPictureFailedEventId = 6363;
    static constexpr int kFinishedEventId = 6364;
    static constexpr int kPictureWidth = 256;
    static constexpr int kClipThumbnailSide = 50;
    // The mode of the clip reader: small frames.
    static constexpr int kClipReaderMode = 2;

    class CCachedItem : public peru::CObject {
    public:
        CCachedItem(CTrackListBoxVideoItem* item, const std::vector<double>& times);
        ~CCachedItem() override;
        std::vector<double> times;
        peru::P<CTrackListBoxVideoItem> item;
        int delivered = 0;
        bool inProgress = false;
        // Counts the requests: a result made for an earlier one is stale.
        unsigned generation = 0;
    };

    using PictureLoader = CTrackListBoxVideoItemListenerThread::PictureLoader;
    using MissingPictureLoader = CTrackListBoxVideoItemListenerThread::MissingPictureLoader;
    using ReaderFactory = CTrackListBoxVideoItemListenerThread::ReaderFactory;
    // Starts a thread running the body; one that is not joinable did not start.
    using ThreadCreator = std::function<std::thread(std::function<void()> body)>;
    // Told on the UI thread, outside the resolver's lock, that a worker has
    // started: the pending count moves from then on until the finished event.
    using StartedHandler = std::function<void()>;

    explicit CTrackListBoxVideoItemResolver(wxEvtHandler* eventTarget);
    ~CTrackListBoxVideoItemResolver() override;
    CTrackListBoxVideoItemResolver(const CTrackListBoxVideoItemResolver&) = delete;
    CTrackListBoxVideoItemResolver& operator=(const CTrackListBoxVideoItemResolver&) = delete;

    // Replaces a waiting request of the item; raises CError 2 when a needed
    // worker cannot be started (the request stays queued).
    void requestThumbnails(CTrackListBoxVideoItem* item, const std::vector<double>& times);
    // Moves a waiting entry right behind the front one; the front one stays.
    void prioritize(CTrackListBoxVideoItem* item);
    // Drops the item's entry only when it is the front one.
    void cancel(CTrackListBoxVideoItem* item);
    void clear();
    int getPendingCount();
    // Resumes after stop; raises CError 2 as requestThumbnails.
    void startThread();
    // The running worker ends after its current entry; no new one starts.
    void stop();
    // Stops, interrupts and waits for the worker: nothing of the resolver's
    // runs any more, and the worker holds no item. Not on the worker's thread.
    void join();
    wxString getCurrentFile();
    wxArrayString takeFailedNames();
    void addFailedName(const wxString& name);
    // Full paths of files missing from the project: they stay in it.
    wxArrayString takeMissingNames();
    void addMissingName(const wxString& path);
    void setFinishedHandler(wxEvtHandler* handler);
    void setStartedHandler(StartedHandler handler);
    // Null: nothing is posted any more (the time line is going).
    void setEventTarget(wxEvtHandler* target);
    bool isWorkerRunning();
    int getQueueCount();

    // Seams: how pictures are loaded, clips read and the worker started.
    void setPictureLoader(PictureLoader loader);
    void setMissingPictureLoader(MissingPictureLoader loader);
    void setReaderFactory(ReaderFactory factory);
    void setThreadCreator(ThreadCreator creator);

    // The worker's side.
    bool getNextRequest(peru::P<CTrackListBoxVideoItem>& item, std::vector<double>& times,
                        unsigned* generation = nullptr);
    // Up to count picture entries waiting behind the front, in queue order,
    // with the generation of their request.
    std::vector<std::pair<peru::P<CTrackListBoxVideoItem>, unsigned>> upcomingPictures(int count);
    // image null: nothing was read (a picture is then marked failed).
    void deliverThumbnail(CTrackListBoxVideoItem* item, int index, std::unique_ptr<wxImage> image,
                          const wxDateTime& date);
    void finishRequest(CTrackListBoxVideoItem* item);
    // Posts to the event target, if there still is one.
    void postEvent(wxEvent* event);

private:
    using TQueue = CLinkedList<CCachedItem>;

    void startWorkerLocked();
    // The ended worker's thread, taken under the lock to be joined outside it.
    std::thread takeThreadLocked();
    void notifyStarted();
    bool isFrontInProgressFor(const CTrackListBoxVideoItem* item) const;

    peru::P<TQueue> m_pQueue;
    std::map<const CTrackListBoxVideoItem*, TQueue::SNode*> m_index;
    wxCriticalSection m_lock;
    // Set while a worker works the queue; its thread stays until joined.
    bool m_bWorkerRunning = false;
    std::thread m_thread;
    wxCriticalSection m_nameLock;
    wxString m_sCurrentFile;
    bool m_bStopped = false;
    wxEvtHandler* m_pEventTarget;
    wxEvtHandler* m_pFinishedHandler = nullptr;
    StartedHandler m_onStarted;
    wxArrayString m_failedNames;
    wxArrayString m_missingNames;
    peru::P<peru::ISignal> m_pStopSignal;
    peru::P<peru::ISignal> m_pInterruptSignal;
    PictureLoader m_loadPicture;
    MissingPictureLoader m_loadMissingPicture;
    ReaderFactory m_makeReader;
    ThreadCreator m_createThread;
};

}  // namespace med
