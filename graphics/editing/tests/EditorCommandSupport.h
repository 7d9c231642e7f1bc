// Shared by the tests of the editor's edit and add commands: an editor that
// writes its repaints into the log, a file prompt that answers with a chosen
// path, modal frames driven from inside their run, and the real clipboard of
// the test program's Xvfb read and filled through xclip.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <wx/app.h>
#include <wx/clipbrd.h>

#include "base/object/Cast.h"
#include "graphics/controls/ModalFrame.h"
#include "graphics/controls/RichTextCtrl.h"
#include "graphics/controls/tests/ComponentsTestSupport.h"
#include "graphics/dialogs/EditTextDialog.h"
#include "graphics/editing/tests/EditorTestSupport.h"
#include "graphics/view/ElementOperations.h"

namespace vltest {

// Counts repaints like the test editor and, while a log is set, writes "refresh" into it.
class CLoggingEditor : public CTestEditor {
public:
    using CTestEditor::CTestEditor;
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override {
        if (log) log->push_back("refresh");
        CTestEditor::Refresh(eraseBackground, rect);
    }
    EditorLog* log = nullptr;
};

struct SCommandPlace {
    SCommandPlace() {
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(40, 40), wxSize(600, 450), wxBORDER_NONE);
        editor = new CLoggingEditor(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300), 0);
        new wxWindow(frame, wxID_ANY, wxPoint(599, 449), wxSize(1, 1));
        frame->Show();
        pumpEventsUntil([&] { return editor->IsShownOnScreen() && editor->GetClientSize() == wxSize(400, 300); });
    }
    ~SCommandPlace() {
        frame->Destroy();
        pumpEvents(30);
    }
    SCommandPlace(const SCommandPlace&) = delete;
    SCommandPlace& operator=(const SCommandPlace&) = delete;

    wxFrame* frame;
    CLoggingEditor* editor;
};

// Answers with a path set by the test, and keeps what it was asked.
class CScriptedPrompt : public graphics::components::CFilePrompt {
public:
    struct SAsk {
        wxString title, wildcard, folder;
        bool editorBusy;
    };
    explicit CScriptedPrompt(graphics::components::CEditor* editor) : m_editor(editor) {}
    wxString askForFile(wxWindow*, const wxString& title, const wxString& wildcard, const wxString& folder) override {
        asks.push_back({title, wildcard, folder, m_editor->isEditing()});
        if (whileOpen) whileOpen();
        return answer;
    }
    wxString answer;
    std::vector<SAsk> asks;
    std::function<void()> whileOpen;

private:
    graphics::components::CEditor* m_editor;
};

// The modal frame whose run is going on, or null.
inline graphics::components::CModalFrame* runningModalFrame() {
    for (wxWindow* window : wxTopLevelWindows) {
        auto* frame = dynamic_cast<graphics::components::CModalFrame*>(window);
        if (frame && frame->isModal()) return frame;
    }
    return nullptr;
}

// Runs the action inside the next modal frame's run while it lives; the frames the editor
// opens are out of the test's reach otherwise. Looks every 10 ms, for 20 s at most.
class CModalFrameWaiter : public wxTimer {
public:
    explicit CModalFrameWaiter(std::function<void(graphics::components::CModalFrame*)> action)
        : m_action(std::move(action)) {
        Start(10);
    }
    ~CModalFrameWaiter() override { Stop(); }
    void Notify() override {
        graphics::components::CModalFrame* frame = runningModalFrame();
        if (!frame && ++m_ticks < 2000) return;
        Stop();
        auto action = std::move(m_action);
        m_action = {};
        if (frame && action) action(frame);
    }

private:
    std::function<void(graphics::components::CModalFrame*)> m_action;
    int m_ticks = 0;
};

// Ends whatever modal frame still runs when it fires; a test that stops there has failed.
class CAnyRunWatchdog : public wxTimer {
public:
    CAnyRunWatchdog() { StartOnce(20000); }
    void Notify() override {
        fired = true;
        if (graphics::components::CModalFrame* frame = runningModalFrame()) frame->endModal(-999);
    }
    bool fired = false;
};

// --- the clipboard through xclip ---

// Runs xclip in the background while the toolkit answers the clipboard's requests.
inline std::string xclipRun(const std::string& arguments) {
    static int serial = 0;
    const std::string base = "/tmp/vl-editcmd-xclip-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const std::string command = "(timeout 10 xclip -display " + CXvfbEnvironment::display() + " " + arguments +
                                " > " + base + ".out 2>&1; touch " + base + ".done) &";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(pumpEventsUntil([&] { return access((base + ".done").c_str(), F_OK) == 0; }, 15000));
    std::ifstream in(base + ".out");
    std::stringstream text;
    text << in.rdbuf();
    std::remove((base + ".out").c_str());
    std::remove((base + ".done").c_str());
    return text.str();
}

inline std::string clipboardTargets() { return xclipRun("-selection clipboard -t TARGETS -o"); }

// What the clipboard offers once it offers the target; our own offer reaches the X server
// only when the toolkit flushes its requests.
inline std::string waitForTarget(const std::string& expected) {
    std::string targets;
    for (int attempt = 0; attempt < 50 && targets.find(expected) == std::string::npos; ++attempt) {
        if (attempt > 0) pumpEvents(20);
        targets = clipboardTargets();
    }
    return targets;
}

// Another program offers the file under the target while the object lives. xclip would
// otherwise keep the clipboard for the rest of the run, and a later offer of ours that
// carries an older time stamp than its own would be ignored by the X server.
class CXclipOffer {
public:
    CXclipOffer(const std::string& target, const std::string& path, const std::string& expected) {
        const std::string pidFile = "/tmp/vl-editcmd-xclip-pid-" + std::to_string(::getpid());
        const std::string command = "xclip -quiet -display " + CXvfbEnvironment::display() +
                                    " -selection clipboard -t '" + target + "' -i '" + path +
                                    "' > /dev/null 2>&1 & echo $! > " + pidFile;
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(pidFile);
        in >> m_pid;
        std::remove(pidFile.c_str());
        EXPECT_GT(m_pid, 0);
        const std::string targets = waitForTarget(expected);
        EXPECT_NE(targets.find(expected), std::string::npos) << targets;
    }
    ~CXclipOffer() {
        if (m_pid > 0) ::kill(m_pid, SIGTERM);
        pumpEvents(30);
    }
    CXclipOffer(const CXclipOffer&) = delete;
    CXclipOffer& operator=(const CXclipOffer&) = delete;

private:
    pid_t m_pid = 0;
};

// Takes the clipboard and lets it go, so that nobody offers anything.
inline void emptyClipboard() {
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject("gone"));
        wxTheClipboard->Clear();
        wxTheClipboard->Close();
    }
    pumpEvents(20);
}

// In a running text dialog: types the words at the caret, makes the whole text bold at the
// point size as the font dialog would, and confirms.
inline void restyleAndConfirm(graphics::components::CModalFrame* frame, const wxString& words, int pointSize) {
    auto* dialog = dynamic_cast<graphics::components::CEditTextDialog*>(frame);
    ASSERT_NE(dialog, nullptr);
    graphics::components::CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
    if (!words.empty()) ctrl->WriteText(words);
    ctrl->SelectAll();
    wxRichTextAttr style;
    style.SetFontSize(pointSize);
    style.SetFontWeight(wxFONTWEIGHT_BOLD);
    ctrl->SetStyleEx(ctrl->GetSelectionRange(), style,
                     wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
    clickId(dialog, graphics::components::CEditTextDialog::ID_OK);
}

inline void sendCommand(graphics::components::CEditor& editor, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(&editor);
    editor.ProcessWindowEvent(event);
}

inline bool near(const graphics::CVector2D& a, const graphics::CVector2D& b, double tolerance = 1e-6) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance;
}

}  // namespace vltest
