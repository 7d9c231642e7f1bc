// What the dialog tests share: the services object over the built program
// folder (shipped skin, med.xrc, plug-ins) with the built engine, whose
// media information counts the threads it is asked on; a parent frame; a
// modal hook that records message boxes and answers or drives the others;
// short tones made by ffmpeg.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/slider.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/ScreenSupport.h"
#include "appbase/tests/TestSupport.h"
#include "editor/shell/RivazAdozezApp.h"

namespace dialogtest {

const std::string kData = BUILT_DATA_DIR "/";

vltest::CTempFolder& home();

// Media lengths asked off the main thread, and a hook the test may set to
// look around while the worker is inside the engine.
struct SMediaProbe {
    std::atomic<int> mainThreadCalls{0}, workerCalls{0};
    // Called on the worker before each file is measured; may be empty.
    std::function<void()> beforeMeasure;
};
SMediaProbe& mediaProbe();

// Records message boxes (answered with boxAnswer) and file dialogs
// (cancelled); every other dialog runs onDialog inside its modal loop.
class CDialogScript : public wxModalDialogHook {
public:
    struct SBox {
        wxString caption, message;
        long style;
    };
    struct SFileDialog {
        wxString message, wildcard, directory;
    };

    explicit CDialogScript(std::function<void(wxDialog*)> onDialog = {});
    ~CDialogScript() override;

    std::function<void(wxDialog*)> onDialog;
    int boxAnswer = wxID_OK;
    std::vector<SBox> boxes;
    std::vector<SFileDialog> fileDialogs;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}
};

class CDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sends the button's click.
    static void click(wxWindow* dialog, const char* name);
    // Moves the slider as a drag does: value, then its scroll event.
    static void drag(wxWindow* dialog, const char* name, int position);
    static void check(wxWindow* dialog, const char* name, bool value);
    template <class T>
    static T* find(const wxWindow* dialog, const char* name) {
        T* found = dynamic_cast<T*>(dialog->FindWindow(wxXmlResource::GetXRCID(name)));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static wxString label(const wxWindow* dialog, const char* name);
    // The screenshot of the screen with the window in front, kept under the name.
    wxImage screenshot(wxWindow* window, const std::string& name);

    wxFrame* m_pParent = nullptr;
    vltest::CTempFolder m_shots;
};

// A tone of that many seconds made by ffmpeg, once per name.
std::string tone(const std::string& name, double seconds);

}  // namespace dialogtest
