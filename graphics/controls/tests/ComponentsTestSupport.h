// Shared by the window tests of the components: the test program's Xvfb
// with the toolkit on it, message boxes answered through the modal dialog
// hook, and a watchdog that ends a modal run the test failed to end.
#pragma once

#include <functional>

#include <wx/button.h>
#include <wx/timer.h>

#include "appbase/tests/DialogTestSupport.h"
#include "graphics/controls/ModalFrame.h"

namespace vltest {

// Ends the frame's run with the given result if it still runs when the
// timer fires; a test that stops there has failed, not hung.
class CRunWatchdog : public wxTimer {
public:
    explicit CRunWatchdog(graphics::components::CModalFrame* frame, int milliseconds = 20000) : m_frame(frame) {
        StartOnce(milliseconds);
    }
    void Notify() override {
        fired = true;
        if (m_frame && m_frame->isModal()) m_frame->endModal(-999);
    }
    bool fired = false;

private:
    wxWeakRef<graphics::components::CModalFrame> m_frame;
};

}  // namespace vltest
