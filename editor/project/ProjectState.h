// What a project load or save running on a worker thread hands back to the
// main thread: the text it made, the error it caught, and the signal that
// it is done. The main thread keeps dispatching events while it waits.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <wx/string.h>
#include <wx/thread.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "editor/shell/Error.h"

namespace med {

class ISettingsReader;

class CStateResultSignal : public peru::CObject {
public:
    static constexpr int kUnknownErrorCode = 16;

    CStateResultSignal();

    void setResult(const wxString& text);
    wxString getResult() const;
    void setError(const CError& error);
    CError getError() const;
    bool hasError() const;
    void setDone();
    // Never blocks.
    bool isDone();
    // True when done within the time.
    bool waitDone(int milliseconds);

private:
    mutable wxCriticalSection m_lock;
    wxString m_sResult;
    peru::P<peru::ISignal> m_pDoneSignal;
    CError m_error;
    bool m_bHasError = false;
};

peru::P<CStateResultSignal> createStateResultSignal();

// The localized "unknown exception while saving projectxml", the text of
// anything a worker caught that is no application error.
wxString unknownStateErrorText();

// Stores what the running body throws in the result and sets it done last.
template <class Body>
void runStateBody(CStateResultSignal& result, Body&& body) {
    try {
        body();
    } catch (const CError& error) {
        result.setError(error);
    } catch (...) {
        result.setError(CError(CStateResultSignal::kUnknownErrorCode, unknownStateErrorText()));
    }
    result.setDone();
}

// Runs what is pending; without a running loop (a caller before the main
// loop) on a loop of its own, so timers and paints still happen.
void dispatchPendingEvents();

// Dispatches every pending event, then waits at most 10 ms for the result,
// until it is done; then raises the worker's error, if any.
void waitForStateResult(CStateResultSignal& result);

// Reads the document on a worker: a document the reader refuses leaves the
// localized "could not read the project xml" as the result text.
class CLoadStateThread {
public:
    CLoadStateThread(const peru::P<CStateResultSignal>& result, const peru::P<ISettingsReader>& reader);
    ~CLoadStateThread();
    CLoadStateThread(const CLoadStateThread&) = delete;
    CLoadStateThread& operator=(const CLoadStateThread&) = delete;

    void run();

private:
    peru::P<ISettingsReader> m_pReader;
    peru::P<CStateResultSignal> m_pResult;
};

// The thread of a load or a save, owned by the call that waits for it. It
// goes only once its body has ended: until the result is done it dispatches
// events, so the body's calls to the main thread are answered, then joins.
class CStateWorker {
public:
    explicit CStateWorker(const peru::P<CStateResultSignal>& result);
    // Sets the cancel flag and waits as above.
    ~CStateWorker();
    CStateWorker(const CStateWorker&) = delete;
    CStateWorker& operator=(const CStateWorker&) = delete;

    // Set once the owner goes; a body may stop early then. The result must
    // still be set done last (runStateBody does).
    std::shared_ptr<const std::atomic<bool>> getCancelFlag() const { return m_pCancelled; }
    // Once; raises CError 16 when the system gives no thread.
    void start(std::function<void()> body);

private:
    peru::P<CStateResultSignal> m_pResult;
    std::shared_ptr<std::atomic<bool>> m_pCancelled;
    std::thread m_thread;
};

}  // namespace med
