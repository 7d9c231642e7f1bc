// The main window test fixture shared by the frame tests: the services and
// start-up hooks, a slideshow frame with its seams recorded or replaced,
// small one-colour pictures and a few helpers to drive the frame.
#pragma once

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/hyperlink.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>
#include "appbase/tests/DialogTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/CommandEdge.h"
#include "editor/frame/SlideshowEditorFrame.h"
#include "editor/frame/tests/DialogsFixture.h"
#include "editor/shell/Error.h"
#include "editor/shell/ErrorTexts.h"
#include "editor/shell/Factories.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "editor/shell/ThemeList.h"
#include "editor/timeline/SlideshowTrackListBox.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"
#include "graphics/controls/ModalFrame.h"
#include "graphics/editing/Editor.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/videopanel/VideoEditorPanel.h"

namespace mainframetest {

// Ends the next modal frame's run with a result; looks every 10 ms, for 20 s
// at most.
class CModalFrameAnswer : public wxTimer {
public:
    explicit CModalFrameAnswer(int result) : m_nResult(result) { Start(10); }
    ~CModalFrameAnswer() override { Stop(); }
    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* frame = dynamic_cast<graphics::components::CModalFrame*>(window);
            if (frame && frame->isModal()) {
                Stop();
                ++answered;
                frame->endModal(m_nResult);
                return;
            }
        }
        if (++m_nTicks > 2000) Stop();
    }
    int answered = 0;

private:
    int m_nResult;
    int m_nTicks = 0;
};

using dialogtest::CDialogScript;

inline const bool g_hooks = [] {
    med::installServiceHooks();
    med::installMainFrameStartup();
    // The program's texts of the errors that reach a command edge.
    wxutil::commandErrorHandling().describe = &med::describeError;
    return true;
}();

inline const double kQuarter = std::acos(0.0);

// The slideshow frame with its seams recorded or replaced.
class CTestFrame : public med::CSlideshowEditorFrame {
public:
    CTestFrame() : med::CSlideshowEditorFrame(nullptr) {}

    std::vector<double> rotations;
    void rotateCurrentPicture(double radians) override {
        rotations.push_back(radians);
        med::CSlideshowEditorFrame::rotateCurrentPicture(radians);
    }

    std::function<bool(int)> cutSearch;
    bool startCutSearch(int direction) override {
        return cutSearch ? cutSearch(direction) : med::CSlideshowEditorFrame::startCutSearch(direction);
    }

    bool throwingJobWriter = false;
    peru::P<med::ITracklistWriter> createJobWriter() override {
        if (throwingJobWriter) throw med::CError(2, "the job writer broke");
        return med::CSlideshowEditorFrame::createJobWriter();
    }

    std::function<bool()> titleStep;
    bool editTitle() override { return titleStep ? titleStep() : med::CSlideshowEditorFrame::editTitle(); }

    wxString statusField(int field) { return GetStatusBar()->GetStatusText(field); }
    using med::CSlideshowEditorFrame::setModified;
    void setOverlayText(const wxString& text) { m_sOverlayText = text; }
};

template <class T>
inline T* child(wxWindow* window, const char* name) {
    return dynamic_cast<T*>(window->FindWindow(wxXmlResource::GetXRCID(name)));
}

// Small pictures of one colour each, made once.
inline std::string picture(const std::string& name, const wxColour& colour) {
    const std::string path = (dialogtest::home() / (name + ".png"));
    if (!wxFileExists(path)) {
        wxImage image(160, 120);
        image.SetRGB(wxRect(0, 0, 160, 120), colour.Red(), colour.Green(), colour.Blue());
        EXPECT_TRUE(image.SaveFile(path, wxBITMAP_TYPE_PNG));
    }
    return path;
}

class CMainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpl::CApp::getInstance()->setFocusWindow(nullptr);
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        services->setAutosaveInterval(5);
        services->setHardwareSupport(false);
        services->setLastWindowSize(wxSize(-1, -1));
        services->setLastWindowPosition(wxPoint(-1, -1));
        services->setWindowMaximized(false);
    }
    void TearDown() override {
        for (wxWindow* window : wxTopLevelWindows) window->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
        med::mainFrameHooks() = med::SMainFrameHooks();
    }

    CTestFrame* makeFrame(bool show = true) {
        auto* frame = new CTestFrame();
        if (show) {
            frame->SetSize(0, 0, 1000, 720);
            frame->Show();
            vltest::pumpEvents(50);
        }
        return frame;
    }

    // Pictures appended to the time line and laid out as a run does it.
    static void addPictures(CTestFrame* frame, const std::vector<std::string>& paths, double length = 3.0) {
        frame->beginUpdate();
        for (const std::string& path : paths) {
            wxArrayString pictures;
            pictures.Add(".png");
            EXPECT_TRUE(frame->addFileAt(wxString::FromUTF8(path), pictures, -1.0, length, -1.0));
        }
        frame->endUpdate();
        frame->onFilesAdded();
    }

    // A shown frame whose time line is one picture of the given length.
    CTestFrame* frameWithPicture(const std::string& path, double length) {
        CTestFrame* frame = makeFrame();
        addPictures(frame, {path}, length);
        stretchPicture(frame, length);
        return frame;
    }

    // Subtitles as long as the default, faded 1.5 s, no safe zone.
    static void useEditingSettings() {
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        services->setGlobalElementDuration(0.0);
        services->setGlobalFadeInOutDuration(1.5);
        services->setDisplaySafeZone(false);
    }

    // The picture items of the time line, in order.
    static std::vector<peru::P<med::CDynamicRowListBoxRowItem>> pictures(CTestFrame* frame) {
        std::vector<peru::P<med::CDynamicRowListBoxRowItem>> out;
        const auto& row = frame->getTrackList()->getPictureRow();
        for (int i = 0; i < row->getItemCount(); ++i)
            if (dynamic_cast<med::CTrackListBoxPictureItem*>(row->getItem(i).get())) out.push_back(row->getItem(i));
        return out;
    }

    // The one picture made as long as the time line should be.
    static void stretchPicture(CTestFrame* frame, double length) {
        const auto& row = frame->getTrackList()->getPictureRow();
        ASSERT_EQ(row->getItemCount(), 1);
        row->getItem(0)->setEndTime(row->getItem(0)->getStartTime() + length);
        frame->getTrackList()->relayout();
        frame->refreshAfterListChange(true);
        vltest::pumpEvents(50);
    }

    static bool key(wxWindow* frame, int code) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.SetId(frame->GetId());
        event.SetEventObject(frame);
        return frame->GetEventHandler()->ProcessEvent(event);
    }

    static void command(wxWindow* frame, wxEventType type, int id) {
        wxCommandEvent event(type, id);
        event.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(event);
    }
};

// Puts a desktop opener of the test's own first on PATH, in folder bin: it
// writes the path it is asked to open into record (whole, or not at all).
inline void putRecordingOpenerOnPath(const std::string& bin, const std::string& record) {
    std::filesystem::create_directories(bin);
    vltest::writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + ".part'\nmv '" + record +
                                             ".part' '" + record + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin + ":" + ::getenv("PATH")).c_str(), 1);
}

}  // namespace mainframetest
