// Shared dialogs under test: the localizer installed before the toolkit
// starts on the test's Xvfb, modal loops driven from inside through the
// modal dialog hook, message boxes answered at once and kept.
#pragma once

#include <functional>
#include <vector>

#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/tests/ScreenSupport.h"

namespace vltest {

class CLocalizerFirst : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxutil::installStringLocalizer()); }
};

// Runs the script inside the next modal loop entered by a dialog that is no
// message box; message boxes are answered with OK and their texts kept.
class CModalScript : public wxModalDialogHook {
public:
    struct SMessage {
        wxString text, caption;
    };

    explicit CModalScript(std::function<void(wxDialog*)> script = {}) : m_script(std::move(script)) { Register(); }
    ~CModalScript() override { Unregister(); }

    void setScript(std::function<void(wxDialog*)> script) { m_script = std::move(script); }
    std::vector<SMessage> messages;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            messages.push_back({box->GetMessage(), box->GetTitle()});
            return wxID_OK;
        }
        if (m_script) {
            auto script = m_script;
            dialog->CallAfter([script, dialog] { script(dialog); });
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog*)> m_script;
};

// Runs the action inside every modal loop a dialog enters. Where a pre-answer
// is given and answers something other than wxID_NONE, the dialog ends with
// that answer at once and the action does not run.
class CInsideModal : public wxModalDialogHook {
public:
    explicit CInsideModal(std::function<void(wxDialog*)> action, std::function<int(wxDialog*)> preAnswer = {})
        : m_action(std::move(action)), m_preAnswer(std::move(preAnswer)) {
        Register();
    }
    ~CInsideModal() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        if (m_preAnswer) {
            const int answer = m_preAnswer(dialog);
            if (answer != wxID_NONE) return answer;
        }
        dialog->CallAfter([this, dialog] { m_action(dialog); });
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog*)> m_action;
    std::function<int(wxDialog*)> m_preAnswer;
};

// Clicks the button with that id among the window's children.
inline void clickId(wxWindow* window, int id) {
    wxWindow* button = window->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

inline void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

}  // namespace vltest
