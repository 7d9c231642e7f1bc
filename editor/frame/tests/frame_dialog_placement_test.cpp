// The main window's dialogs under a window manager (openbox, started on the
// test program's Xvfb for these tests only): each one opens centred on the
// main window, its first showing included, and Escape closes it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include <wx/uiaction.h>

#include "editor/frame/tests/MainFrameFixture.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's macros clash with names of the code below.
#undef Status
#undef None
#undef Bool

namespace {

using dialogtest::CDialogScript;
using namespace mainframetest;

// Whether a window manager has announced itself on the root window.
bool windowManagerRuns() {
    Display* display = wxGetX11Display();
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int result = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    if (data) XFree(data);
    return result == Success && count == 1;
}

// openbox on the test's display while the object lives.
class CWindowManager {
public:
    CWindowManager() {
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(127);
            ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~CWindowManager() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        // Its announcement goes with it.
        vltest::pumpEventsUntil([] { return !windowManagerRuns(); });
    }
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;

private:
    pid_t m_pid = -1;
};

// Where the X server shows the window of that title: wx keeps the place it
// asked for, not the one the window manager gave.
wxRect shownRect(const wxString& title) {
    const std::string output = vltest::commandOutput("timeout 10 xdotool search --sync --onlyvisible --name '^" +
                                                     title.utf8_string() + "$' getwindowgeometry --shell 2>&1");
    std::map<std::string, int> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    return wxRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

class CDialogPlacementTest : public CMainFrameTest {};

TEST_F(CDialogPlacementTest, DialogsOpenCentredOnTheMainWindowAndEscapeClosesThem) {
    CWindowManager manager;
    ASSERT_TRUE(vltest::pumpEventsUntil(windowManagerRuns, 10000)) << "openbox did not start";
    CTestFrame* frame = makeFrame(false);
    frame->SetSize(90, 60, 1000, 720);
    frame->Show();
    ASSERT_TRUE(vltest::pumpEventsUntil([frame] { return frame->IsShownOnScreen(); }));
    vltest::pumpEvents(300);
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});

    struct SCase {
        const char* what;
        std::function<void()> open;
    };
    const SCase cases[] = {
        {"Music", [frame] { vltest::clickId(frame, XRCID("MovieMusicButton")); }},
        {"Transition settings", [frame] { vltest::clickId(frame, XRCID("ChangePictureDurationButton")); }},
        {"Settings", [frame] { command(frame, wxEVT_MENU, med::CSlideshowEditorFrame::kSettingsMenuId); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const wxRect around = shownRect(frame->GetTitle());
        wxRect placed;
        bool closedByEscape = false;
        int dialogs = 0;
        CDialogScript script([&](wxDialog* dialog) {
            if (++dialogs > 1) return;
            // Shown where it stays: the window manager has had its say.
            vltest::pumpEventsUntil([dialog] { return dialog->IsShownOnScreen(); });
            vltest::pumpEvents(500);
            placed = shownRect(dialog->GetTitle());
            wxUIActionSimulator().Char(WXK_ESCAPE);
            closedByEscape = vltest::pumpEventsUntil([dialog] { return !dialog->IsModal(); }, 3000);
            if (!closedByEscape) dialog->EndModal(wxID_CANCEL);
        });
        c.open();
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(closedByEscape);
        ASSERT_FALSE(placed.IsEmpty());
        // A title bar's height off at most.
        EXPECT_NEAR(placed.x + placed.width / 2, around.x + around.width / 2, 40)
            << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
        EXPECT_NEAR(placed.y + placed.height / 2, around.y + around.height / 2, 40)
            << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height;
        EXPECT_FALSE(frame->isModified());
    }
}

}  // namespace
