// A program with faults of our own planted in a real window's event handlers, which run
// from GLib's main loop: "race", ints written without a lock that a std::thread reads
// (ThreadSanitizer), and "leak", blocks lost (LeakSanitizer). Each is planted twice: in a
// wx handler of the window (called by wx) and in a GLib source of the window's (called
// by GLib's dispatch itself). The race is planted twice more behind a button's "clicked"
// signal, which GObject emits as for every click, key, paint and size: in the button's wx
// handler (called by wx's closure) and in a handler connected straight to the signal
// (called by GObject's). Built only in the sanitized configurations; the canary tests
// expect each to be reported under the suite's own suppression lists.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <glib-object.h>
#include <glib.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include "base/tests/XvfbServer.h"

namespace {

// Relaxed atomics order nothing for ThreadSanitizer: the unlocked int stays a race.
std::atomic<bool> g_written{false};
std::atomic<bool> g_read{false};
std::atomic<bool> g_stop{false};
int* volatile g_lastBlock = nullptr;

__attribute__((noipa)) void canaryTimerWritesUnlocked(int* value) { *value += 1; }

__attribute__((noipa)) void canaryButtonWritesUnlocked(int* value) { *value += 1; }

__attribute__((noipa)) int canaryThreadReadsUnlocked(const int* value) { return *value; }

__attribute__((noipa)) void canaryIdleLeaks() {
    g_lastBlock = new int[100];
    g_lastBlock[0] = 1;
    g_lastBlock = nullptr;
}

struct SGlibPlant {
    int value = 0;
    bool done = false;
    guint source = 0;
};

// GLib calls these straight from g_main_context_dispatch.
gboolean canaryGlibTimeoutWritesUnlocked(gpointer data) {
    auto* plant = static_cast<SGlibPlant*>(data);
    plant->value += 1;
    g_written.store(true, std::memory_order_relaxed);
    return G_SOURCE_CONTINUE;
}

// GObject calls this from the button's "clicked" emission.
void canarySignalWritesUnlocked(GObject*, gpointer data) { *static_cast<int*>(data) += 1; }

gboolean canaryGlibIdleLeaks(gpointer data) {
    g_lastBlock = new int[50];
    g_lastBlock[0] = 1;
    g_lastBlock = nullptr;
    static_cast<SGlibPlant*>(data)->done = true;
    return G_SOURCE_REMOVE;
}

class CCanaryFrame : public wxFrame {
public:
    CCanaryFrame(bool race, wxEventLoopBase& loop)
        : wxFrame(nullptr, wxID_ANY, "canary", wxDefaultPosition, wxSize(200, 100)), m_loop(loop), m_timer(this) {
        if (race) {
            m_button = new wxButton(this, wxID_ANY, "canary");
            m_button->Bind(wxEVT_BUTTON, &CCanaryFrame::onButton, this);
            g_signal_connect(m_button->GetHandle(), "clicked", G_CALLBACK(canarySignalWritesUnlocked), &m_nSignalled);
            Bind(wxEVT_TIMER, &CCanaryFrame::onTimer, this);
            m_timer.Start(5);
            m_glib.source = g_timeout_add(5, canaryGlibTimeoutWritesUnlocked, &m_glib);
        } else {
            m_glib.source = g_idle_add(canaryGlibIdleLeaks, &m_glib);
            Bind(wxEVT_IDLE, &CCanaryFrame::onIdle, this);
        }
    }

    int m_nTicks = 0;
    int m_nClicks = 0;
    int m_nSignalled = 0;
    SGlibPlant m_glib;

private:
    void onTimer(wxTimerEvent&) {
        canaryTimerWritesUnlocked(&m_nTicks);
        // As a click does: GObject emits "clicked" to its closures, wx's and ours.
        g_signal_emit_by_name(m_button->GetHandle(), "clicked");
        g_written.store(true, std::memory_order_relaxed);
        // The reader has read after a write, or the canary gives up (a starved reader).
        if (g_read.load(std::memory_order_relaxed) || m_nTicks > 2000) finish();
    }

    void onButton(wxCommandEvent&) { canaryButtonWritesUnlocked(&m_nClicks); }

    void onIdle(wxIdleEvent& event) {
        if (!m_bLeaked) canaryIdleLeaks();
        m_bLeaked = true;
        if (m_glib.done) {
            finish();
        } else {
            event.RequestMore();
        }
    }

    void finish() {
        if (!m_glib.done) g_source_remove(m_glib.source);
        m_glib.done = true;
        m_timer.Stop();
        Unbind(wxEVT_IDLE, &CCanaryFrame::onIdle, this);
        m_loop.Exit();
    }

    wxEventLoopBase& m_loop;
    wxTimer m_timer;
    wxButton* m_button = nullptr;
    bool m_bLeaked = false;
};

}  // namespace

int main(int argc, char** argv) {
    const bool race = argc == 2 && std::strcmp(argv[1], "race") == 0;
    const bool leak = argc == 2 && std::strcmp(argv[1], "leak") == 0;
    if (!race && !leak) {
        std::fprintf(stderr, "usage: sanitizer_canary race|leak\n");
        return 2;
    }
    vltest::CXvfbServer server;
    if (!server.start("640x480x24")) {
        std::fprintf(stderr, "canary: Xvfb did not start\n");
        return 3;
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    static char name[] = "sanitizer-canary";
    static char* args[] = {name, nullptr};
    int count = 1;
    // A failed toolkit check must not wait in a message box.
    wxSetAssertHandler([](const wxString& file, int line, const wxString&, const wxString& cond, const wxString&) {
        std::fprintf(stderr, "canary: toolkit check failed: %s:%d %s\n", static_cast<const char*>(file.utf8_str()),
                     line, static_cast<const char*>(cond.utf8_str()));
    });
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(count, args)) {
        std::fprintf(stderr, "canary: the toolkit did not start\n");
        return 3;
    }
    {
        wxGUIEventLoop loop;
        auto* frame = new CCanaryFrame(race, loop);
        frame->Show();
        std::thread reader;
        if (race) {
            reader = std::thread([frame] {
                while (!g_stop.load(std::memory_order_relaxed)) {
                    if (g_written.load(std::memory_order_relaxed)) {
                        const int timer = canaryThreadReadsUnlocked(&frame->m_nTicks);
                        const int glib = canaryThreadReadsUnlocked(&frame->m_glib.value);
                        const int clicks = canaryThreadReadsUnlocked(&frame->m_nClicks);
                        const int signalled = canaryThreadReadsUnlocked(&frame->m_nSignalled);
                        if (timer > 0 && glib > 0 && clicks > 0 && signalled > 0) {
                            g_read.store(true, std::memory_order_relaxed);
                        }
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        loop.Run();
        g_stop.store(true, std::memory_order_relaxed);
        if (reader.joinable()) reader.join();
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    // Unbuffered: the leak check ends the program without flushing standard output.
    std::fprintf(stderr, "canary: %s planted\n", race ? "race" : "leak");
    wxEntryCleanup();
    server.stop();
    return 0;
}
