// What a project load or save running on a worker thread hands back to the
// main thread: the text it made, the error it caught, and the signal that
// it is done. The main thread keeps dispatching events while it waits.
#pragma once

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
class CLoadStateThread : public wxThread {
public:
    CLoadStateThread(const peru::P<CStateResultSignal>& result, const peru::P<ISettingsReader>& reader);
    ~CLoadStateThread() override;

protected:
    ExitCode Entry() override;

private:
    peru::P<ISettingsReader> m_pReader;
    peru::P<CStateResultSignal> m_pResult;
};

// Starts a detached worker; raises CError 16 when the system gives none.
void startStateThread(wxThread* thread);

}  // namespace med
