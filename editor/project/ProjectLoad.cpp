/*
 * Runs the reading of a project document on a worker thread while the calling thread dispatches
 * events. The worker sees relays in place of the status window and its decoder listener; they
 * queue each call on a handler local to the load, and the calling thread delivers it. A failure
 * comes back either as an exception or as a result text, and both are raised only after the worker
 * has ended, the reader has its old status window back and the unopened music files have been
 * shown.
 */
#include "editor/project/ProjectLoad.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

#include "editor/project/MusicManager.h"
#include "editor/project/ProjectFile.h"
#include "editor/project/ProjectState.h"
#include "editor/project/SettingsReader.h"
#include "editor/shell/Error.h"
#include "editor/shell/ProjectStatus.h"
#include "editor/shell/RivazAdozezApp.h"
#include "engine/api/DecoderProgress.h"
#include "graphics/ResourceStores.h"

namespace med {

namespace {

// Hands the worker's calls to the status window's decoder listener on the
// main thread. Calls after the load are dropped: clip analysis may keep
// the listener longer than the load lasts.
class CDecoderProgressRelay : public peru::CObject, public reelforge::IDecoderProgress {
public:
    CDecoderProgressRelay(wxEvtHandler& handler, reelforge::IDecoderProgress* target)
        : m_pHandler(&handler), m_pTarget(target) {}

    void detach() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pHandler = nullptr;
    }

    void nextDecoder() override {
        post([](reelforge::IDecoderProgress& target) { target.nextDecoder(); });
    }
    void finished() override {
        post([](reelforge::IDecoderProgress& target) { target.finished(); });
    }
    // The window's answer comes later: an abort it asks for ends the
    // following tries.
    int32_t tryingDecoder(int32_t phase, const char* decoderName, const char* streamName) override {
        // Copied because the caller's character pointers may be gone when the queued call runs.
        const std::string decoder = decoderName ? decoderName : "";
        const std::string stream = streamName ? streamName : "";
        // Keeps this relay alive until the queued call has stored the answer in m_bAbort.
        peru::P<CDecoderProgressRelay> self(this);
        post([self, phase, decoder, stream](reelforge::IDecoderProgress& target) {
            if (target.tryingDecoder(phase, decoder.c_str(), stream.c_str()) != 0) self->m_bAbort = true;
        });
        return m_bAbort ? 1 : 0;
    }

private:
    template <class F>
    void post(F call) {
        // The lock is held across CallAfter, so once detach returns no thread is still using the
        // handler.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_pHandler) return;
        reelforge::IDecoderProgress* target = m_pTarget;
        m_pHandler->CallAfter([target, call] { call(*target); });
    }

    std::mutex m_mutex;
    wxEvtHandler* m_pHandler;
    reelforge::IDecoderProgress* m_pTarget;
    std::atomic<bool> m_bAbort{false};
};

// The status window as the worker sees it.
class CStatusRelay : public IProjectStatusWindow {
public:
    CStatusRelay(wxEvtHandler& handler, IProjectStatusWindow& target) : m_handler(handler), m_target(target) {
        // Without a decoder listener in the window, getDecoderProgress returns null to the worker
        // as well.
        if (reelforge::IDecoderProgress* decoders = target.getDecoderProgress())
            m_pDecoders = peru::makeObject<CDecoderProgressRelay>(handler, decoders);
    }
    ~CStatusRelay() override {
        if (m_pDecoders) m_pDecoders->detach();
    }

    void setProgress(int step, int count) override {
        IProjectStatusWindow* target = &m_target;
        m_handler.CallAfter([target, step, count] { target->setProgress(step, count); });
    }
    reelforge::IDecoderProgress* getDecoderProgress() override { return m_pDecoders.get(); }

private:
    wxEvtHandler& m_handler;
    IProjectStatusWindow& m_target;
    peru::P<CDecoderProgressRelay> m_pDecoders;
};

}  // namespace

void loadProjectFile(const wxString& path, CSettingsReader& reader, IProjectStatusWindow* status,
                     wxWindow* parent) {
    // Outside the try block, since these errors name the file already.
    const wxString text = readProjectFileText(path);
    try {
        loadProjectText(text, reader, status, parent);
    } catch (...) {
        rethrowNamingProjectFile(path);
    }
    logRefusedPictures(reader.getServices(), path, reader.getRefusedPictureCount());
}

void logRefusedPictures(CRivazAdozezApp* services, const wxString& path, int count) {
    if (services && count > 0)
        services->logText(wxString::Format("project \"%s\": %s", path, graphics::describeRefusedPictures(count)));
}

void loadProjectText(const wxString& text, CSettingsReader& reader, IProjectStatusWindow* status,
                     wxWindow* parent) {
    reader.setXml(text);

    // Declared before the relay and so destroyed after it. Calls still queued at the end are
    // discarded with it.
    wxEvtHandler relayHandler;
    std::unique_ptr<CStatusRelay> relay;
    if (status) relay = std::make_unique<CStatusRelay>(relayHandler, *status);
    IProjectStatusWindow* previousStatus = reader.getStatusWindow();
    reader.setStatusWindow(relay.get());

    peru::P<CStateResultSignal> result = createStateResultSignal();
    std::exception_ptr error;
    try {
        // Declared inside the try block: its destructor joins the thread before the handler below
        // runs, so nothing uses the relay when it is reset.
        CStateWorker worker(result);
        auto job = std::make_shared<CLoadStateThread>(result, peru::P<ISettingsReader>(&reader));
        worker.start([job] { job->run(); });
        // Leaves the thread's function as the job's only owner, so the job is gone once the thread
        // is joined.
        job.reset();
        waitForStateResult(*result);
    } catch (...) {
        // Kept instead of passed on, so that the cleanup and the message box below also happen
        // after a failure.
        error = std::current_exception();
    }
    relay.reset();
    reader.setStatusWindow(previousStatus);

    if (const peru::P<CMusicManager> music = reader.getMusicManager()) music->showPendingOpenFailures(parent);
    if (error) std::rethrow_exception(error);
    // A refused document raises no exception in the worker; its text in the result becomes the
    // error here.
    if (!result->getResult().empty()) throw CError(12, result->getResult());
}

}  // namespace med
