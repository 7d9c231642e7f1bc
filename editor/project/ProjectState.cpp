/*
 * Carries text, error and completion from a worker to the main thread, which dispatches events
 * while it waits. The worker stores its outcome under the lock and sets the done signal last, so
 * whoever sees the signal can read a complete outcome. Both the normal wait and the worker's
 * destructor keep dispatching, because a body that waits for the main thread would otherwise never
 * end.
 */
#include "editor/project/ProjectState.h"

#include <system_error>

#include <wx/app.h>
#include <wx/evtloop.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/win32/Factories.h"
#include "editor/project/ProjectFile.h"
#include "editor/project/SettingsReader.h"

namespace med {

CStateResultSignal::CStateResultSignal() : m_pDoneSignal(peru::createSignal()) {}

void CStateResultSignal::setResult(const wxString& text) {
    wxCriticalSectionLocker lock(m_lock);
    // A deep copy: the main thread reads it later.
    m_sResult = wxString(text.wc_str());
}

wxString CStateResultSignal::getResult() const {
    wxCriticalSectionLocker lock(m_lock);
    // Copied while the lock is held, so the caller's string shares nothing with the member.
    return wxString(m_sResult.wc_str());
}

void CStateResultSignal::setError(const CError& error) {
    wxCriticalSectionLocker lock(m_lock);
    m_error = error;
    m_bHasError = true;
}

CError CStateResultSignal::getError() const {
    wxCriticalSectionLocker lock(m_lock);
    return m_error;
}

bool CStateResultSignal::hasError() const {
    wxCriticalSectionLocker lock(m_lock);
    return m_bHasError;
}

void CStateResultSignal::setDone() { m_pDoneSignal->set(); }

bool CStateResultSignal::isDone() { return m_pDoneSignal->isSet(); }

bool CStateResultSignal::waitDone(int milliseconds) { return m_pDoneSignal->wait(milliseconds); }

peru::P<CStateResultSignal> createStateResultSignal() { return peru::makeObject<CStateResultSignal>(); }

wxString unknownStateErrorText() {
    return peru::localizeToWx("med.CSlideshowRivazAdozezFrame.unknownstateerror",
                              "unknown exception while saving projectxml");
}

void dispatchPendingEvents() {
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
        // A loop that is already yielding is left alone, as this may be called from an event
        // handler it is running.
        if (!loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    } else {
        wxEventLoop own;
        wxEventLoopBase::SetActive(&own);
        while (own.Pending()) own.Dispatch();
        wxEventLoopBase::SetActive(nullptr);
    }
    // Delivers calls queued with CallAfter, even when the yield above was skipped.
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
}

void waitForStateResult(CStateResultSignal& result) {
    while (!result.isDone()) {
        dispatchPendingEvents();
        // The wait is a pause of at most 10 ms between rounds; it ends early when the worker
        // finishes.
        if (result.waitDone(10)) break;
    }
    // What the worker posted last arrives before the caller goes on.
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    if (result.hasError()) throw result.getError();
}

CLoadStateThread::CLoadStateThread(const peru::P<CStateResultSignal>& result, const peru::P<ISettingsReader>& reader)
    : m_pReader(reader), m_pResult(result) {
    // An empty text stands for success, so run sets one only on refusal.
    m_pResult->setResult("");
}

CLoadStateThread::~CLoadStateThread() = default;

void CLoadStateThread::run() {
    runStateBody(*m_pResult, [this] {
        if (!m_pReader->readDocument()) m_pResult->setResult(projectReadErrorMessage());
    });
}

CStateWorker::CStateWorker(const peru::P<CStateResultSignal>& result)
    : m_pResult(result), m_pCancelled(std::make_shared<std::atomic<bool>>(false)) {}

CStateWorker::~CStateWorker() {
    // Without a started thread nobody would set the result done, and the loop below would not end.
    if (!m_thread.joinable()) return;
    m_pCancelled->store(true);
    // The body may be waiting for the main thread, which is this one.
    while (!m_pResult->isDone()) {
        try {
            dispatchPendingEvents();
        } catch (...) {
            // The owner is already on its way out with an error of its own.
        }
        // Keeps the loop from spinning while no events arrive.
        m_pResult->waitDone(10);
    }
    // The signal is set inside the body, so the thread may still be finishing.
    m_thread.join();
}

void CStateWorker::start(std::function<void()> body) {
    try {
        // If this throws, m_thread stays unjoinable and the destructor returns at once.
        m_thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        throw CError(CStateResultSignal::kUnknownErrorCode, "could not start a worker thread");
    }
}

}  // namespace med
