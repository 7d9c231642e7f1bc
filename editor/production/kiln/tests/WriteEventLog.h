// Collects the write thread's events on the test's thread: the thread queues
// them, the test dispatches them.
#pragma once

#include <chrono>
#include <vector>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/utils.h>

#include "editor/production/kiln/ProjectWriter.h"

namespace kilntest {

struct SWriteEvent {
    wxEventType type;
    int stage;
    double progress;
    bool success;
    bool cancelled;
    int error;
    std::string reason;
};

class CWriteEventLog : public wxEvtHandler {
public:
    CWriteEventLog() {
        using namespace common::kiln::wx;
        for (const auto& type : {wxEVT_KILN_WRITE_STARTED, wxEVT_KILN_WRITE_PROGRESS, wxEVT_KILN_WRITE_FINISHED})
            Bind(type, &CWriteEventLog::onEvent, this);
    }
    ~CWriteEventLog() override { DeletePendingEvents(); }

    std::vector<SWriteEvent> events;

    // Dispatches what is queued now.
    void dispatch() {
        // The test programs run a console application object, not a window one.
        if (wxAppConsole* app = wxAppConsole::GetInstance()) app->ProcessPendingEvents();
    }
    // Dispatches until the finished event has come; false when it has not
    // come within the limit, which only a hanging job reaches.
    bool waitForFinished(std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            dispatch();
            if (finishedCount() > 0) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            wxMilliSleep(5);
        }
    }
    int count(wxEventType type) const {
        int n = 0;
        for (const auto& e : events) n += e.type == type ? 1 : 0;
        return n;
    }
    int finishedCount() const { return count(common::kiln::wx::wxEVT_KILN_WRITE_FINISHED); }
    std::vector<SWriteEvent> progressEvents() const {
        std::vector<SWriteEvent> out;
        for (const auto& e : events)
            if (e.type == common::kiln::wx::wxEVT_KILN_WRITE_PROGRESS) out.push_back(e);
        return out;
    }

private:
    void onEvent(common::kiln::wx::CProjectWriteEvent& event) {
        events.push_back({event.GetEventType(), event.getStage(), event.getProgress(), event.isSuccess(),
                          event.isCancelled(), event.getError(), event.getReason().utf8_string()});
    }
};

}  // namespace kilntest
