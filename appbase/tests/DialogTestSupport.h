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

inline void click(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

}  // namespace vltest
