// The toolkit's own file and folder choosers, as the program opens them over a window near
// the screen's corner, lie wholly on the screen. Built twice: on a small screen (1024 x 768),
// where the chooser's own size would run off it, and on a large one, where it keeps that size.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/frame.h>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/tests/ServicesFixture.h"
#include "graphics/editing/Editor.h"

namespace {

const bool g_localizer = wxutil::installStringLocalizer();
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true, VL_TEST_SCREEN));

// The toolkit's window of that title, as the X server has it: wx does not follow its geometry.
wxRect windowGeometry(const std::string& title) {
    const std::string geometry = vltest::commandOutput("timeout 20 xdotool search --sync --onlyvisible --name '^" +
                                                       title + "$' getwindowgeometry --shell 2>&1");
    std::map<std::string, int> values;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    return wxRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

using FileChooserScreenTest = vltest::CServicesTest;

TEST_F(FileChooserScreenTest, EveryChooserLiesWhollyOnTheScreen) {
    // Nothing remembered from one chooser to the next, and no session bus asked.
    m_env.set("GSETTINGS_BACKEND", "memory");
    const peru::P<med::CRivazAdozezApp> services = makeServices();
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const wxSize full = wxDisplay(0u).GetGeometry().GetSize();
    ASSERT_EQ(full, wxSize(VL_TEST_SCREEN_WIDTH, VL_TEST_SCREEN_HEIGHT));
    // A main window in the bottom-right corner: a chooser centred on it would run off there.
    const wxSize frameSize(600, 400);
    const wxPoint corner(screen.GetRight() + 1 - frameSize.x, screen.GetBottom() + 1 - frameSize.y);
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "editor", corner, frameSize);
    frame->Show();
    vltest::pumpEventsUntil([&] { return frame->GetScreenPosition() == corner; });
    const std::string folder = m_tmp.path();

    struct SCase {
        const char* title;
        std::function<void()> open;
    };
    const std::vector<SCase> cases = {
        {"Open project", [&] { services->selectFilesToOpen(frame, "Open project", "*.sedprj", false, "project"); }},
        {"Add pictures",
         [&] { services->selectFilesToOpen(frame, "Add pictures", "Pictures|*.jpg;*.png", true, "pictures"); }},
        {"Save project",
         [&] {
             wxString chosen;
             services->selectSaveFile(frame, "Save project", "Holiday.sedprj", wxString::FromUTF8(folder.c_str()),
                                      "*.sedprj", chosen, true);
         }},
        {"Choose a folder",
         [&] {
             wxString chosen;
             services->selectFolder(frame, "Choose a folder", wxString::FromUTF8(folder.c_str()), chosen);
         }},
        {"Insert picture",
         [&] {
             graphics::components::CFilePrompt prompt;
             prompt.askForFile(frame, "Insert picture", "Pictures|*.png", wxString::FromUTF8(folder.c_str()));
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.title);
        wxRect placed;
        bool seen = false;
        vltest::CInsideModal inside([&](wxDialog* dialog) {
            // The native chooser enters the modal hook twice (its own ShowModal and wxDialog's).
            if (seen || (!dynamic_cast<wxFileDialog*>(dialog) && !dynamic_cast<wxDirDialog*>(dialog))) return;
            seen = true;
            // Once the toolkit has shown it where it stays.
            vltest::pumpEventsUntil([&] { return dialog->IsShownOnScreen(); });
            vltest::pumpEvents(300);
            placed = windowGeometry(c.title);
            dialog->EndModal(wxID_CANCEL);
        });
        c.open();
        ASSERT_TRUE(seen);
        ASSERT_FALSE(placed.IsEmpty());
        EXPECT_TRUE(screen.Contains(placed))
            << placed.x << "," << placed.y << " " << placed.width << "x" << placed.height << " on " << screen.width
            << "x" << screen.height;
        // Not shrunk where the screen has room for the toolkit's own size.
        EXPECT_GT(placed.width, std::min(screen.width - 100, 800));
        EXPECT_GT(placed.height, std::min(screen.height - 100, 500));
    }
    frame->Destroy();
    vltest::pumpEvents(30);
}

}  // namespace
