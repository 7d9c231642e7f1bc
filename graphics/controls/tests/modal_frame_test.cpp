// The modal frame on the test program's Xvfb: runs driven from inside by
// CallAfter, Esc sent through the UI action simulator, message boxes
// answered through the modal dialog hook.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/validate.h>

#include "appbase/wxutil/CommandEdge.h"
#include "base/object/Error.h"
#include "graphics/controls/tests/ComponentsTestSupport.h"

using graphics::components::CModalFrame;

namespace {

// The initialiser runs before main, so the environment is registered before the tests start;
// googletest then owns it, which is why nothing here deletes it.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// What the frame's data does when asked.
struct SData {
    bool valid = true;
    // Checked before valid: a pass that throws gives no verdict at all.
    bool throws = false;
    int validations = 0;
    int transfers = 0;
};

// Answers as SData tells it to and counts the calls there. A control keeps a clone of its
// validator, not the object passed in, so the counters live in the shared SData, where the test
// can read them. The pointer is not owned: the data must live as long as the frame can still
// validate or transfer.
class CDataValidator : public wxValidator {
public:
    explicit CDataValidator(SData* data) : m_data(data) {}
    wxObject* Clone() const override { return new CDataValidator(m_data); }
    bool Validate(wxWindow*) override {
        ++m_data->validations;
        if (m_data->throws) throw peru::CError(peru::String("the data are broken"), peru::String("TestError"));
        return m_data->valid;
    }
    bool TransferFromWindow() override {
        ++m_data->transfers;
        return true;
    }
    // Copies nothing into the control; true keeps this from counting as a failed transfer.
    bool TransferToWindow() override { return true; }

private:
    SData* m_data;
};

// A frame with a text control under the validator and the OK, Cancel and Apply buttons.
class CTestFrame : public CModalFrame {
public:
    explicit CTestFrame(SData* data, wxWindow* parent = nullptr)
        : CModalFrame(parent, wxID_ANY, "modal", wxPoint(200, 150), wxSize(420, 200)) {
        text = new wxTextCtrl(this, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 30), 0, CDataValidator(data));
        ok = new wxButton(this, wxID_OK, "OK", wxPoint(10, 60));
        cancel = new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(110, 60));
        apply = new wxButton(this, wxID_APPLY, "Apply", wxPoint(210, 60));
    }
    // The controls are children of the frame and are deleted with it; these pointers do not own
    // them.
    wxTextCtrl* text;
    wxButton *ok, *cancel, *apply;
};

// Deletes what a test left and lets the toolkit settle.
class ModalFrameTest : public ::testing::Test {
protected:
    // The error handling settings outlive a test, so they go back to their defaults here;
    // otherwise a log manager set by one test would still serve the next. Pumping events lets
    // frames queued by Destroy be deleted.
    void TearDown() override {
        wxutil::commandErrorHandling() = wxutil::SCommandErrorHandling();
        vltest::pumpEvents(30);
    }
};

// Simulates a real key press. The key goes to whatever holds the keyboard focus, so the focus is
// set first and events are pumped for the change to take effect before Esc is sent.
void sendEscape(wxWindow* focus) {
    focus->SetFocus();
    wxUIActionSimulator simulator;
    // A point 5 pixels in from the control's top left corner, not its middle: a control at (210,
    // 190) on the screen gives (215, 195).
    const wxPoint centre = focus->GetScreenRect().GetPosition() + wxPoint(5, 5);
    simulator.MouseMove(centre);
    vltest::pumpEvents(50);
    simulator.Char(WXK_ESCAPE);
}

struct SRunCase {
    const char* name;
    bool valid;
    // Runs inside the modal run.
    std::function<void(CTestFrame*)> act;
    int result;
    int transfers;
};

TEST_F(ModalFrameTest, EachWayOfEndingARunGivesItsResult) {
    // The results follow the button ids: wxID_OK is 5100, wxID_CANCEL is 5101, and -1 is a run
    // closed without a result. A failed validation stops before the transfer, so that case expects
    // 0 transfers; Apply transfers once and Cancel then ends the run, hence 5101 with 1.
    const std::vector<SRunCase> cases = {
        {"ok with valid data", true, [](CTestFrame* f) { vltest::click(f->ok); }, 5100, 1},
        {"cancel", true, [](CTestFrame* f) { vltest::click(f->cancel); }, 5101, 0},
        {"escape", true, [](CTestFrame* f) { sendEscape(f->text); }, 5101, 0},
        {"close box", true, [](CTestFrame* f) { f->Close(); }, -1, 0},
        // The run goes on after these; the test's Cancel ends it.
        {"ok with failing validation", false,
         [](CTestFrame* f) {
             vltest::click(f->ok);
             EXPECT_TRUE(f->IsShown());
             EXPECT_TRUE(f->isModal());
             EXPECT_FALSE(f->getModalData()->isEnded());
             vltest::click(f->cancel);
         },
         5101, 0},
        {"apply", true,
         [](CTestFrame* f) {
             vltest::click(f->apply);
             EXPECT_TRUE(f->IsShown());
             EXPECT_TRUE(f->isModal());
             EXPECT_FALSE(f->getModalData()->isEnded());
             vltest::click(f->cancel);
         },
         5101, 1},
    };
    for (const SRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        SData data;
        data.valid = c.valid;
        auto* frame = new CTestFrame(&data);
        // Turns null when the frame is deleted, which tells a frame waiting for deletion from one
        // that is gone.
        wxWeakRef<CTestFrame> alive(frame);
        vltest::CRunWatchdog watchdog(frame);
        // Queued before showModal, since that call returns only when the run is over; the modal
        // loop then carries the action out.
        frame->CallAfter([frame, &c] { c.act(frame); });
        const int result = frame->showModal();
        EXPECT_FALSE(watchdog.fired);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(data.transfers, c.transfers);
        // Only a lower bound: the test does not fix how many validation passes one OK takes.
        if (c.valid && c.result == 5100) {
            EXPECT_GE(data.validations, 1);
        }
        ASSERT_TRUE(alive) << "the frame is deleted only at the next idle time";
        EXPECT_FALSE(frame->IsShown());
        EXPECT_FALSE(frame->isModal());
        EXPECT_TRUE(wxPendingDelete.Member(frame));
        // The caller's own Destroy does no harm.
        EXPECT_TRUE(frame->Destroy());
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !alive; }));
    }
}

// The close handler bound below does not skip the event, so the frame's own close handling, which
// would queue it for deletion, is not reached and the same object can run twice.
TEST_F(ModalFrameTest, ASecondRunStartsWithoutAResultAndNewState) {
    SData data;
    auto* frame = new CTestFrame(&data);
    // Closing only hides this frame, so that it can run again.
    frame->Bind(wxEVT_CLOSE_WINDOW, [frame](wxCloseEvent&) { frame->Hide(); });
    vltest::CRunWatchdog watchdog(frame);
    frame->CallAfter([frame] { vltest::click(frame->cancel); });
    EXPECT_EQ(frame->showModal(), 5101);
    const peru::P<graphics::components::CModalFrameModalData> first = frame->getModalData();
    ASSERT_TRUE(first);

    frame->CallAfter([frame, first] {
        // Comparing addresses means something only because first still holds the old state; once
        // that was freed, a new one could land at the same address.
        EXPECT_NE(frame->getModalData().get(), first.get());
        EXPECT_EQ(frame->getModalData()->getResult(), -1);
        frame->Close();
    });
    EXPECT_EQ(frame->showModal(), -1);
    EXPECT_EQ(first->getResult(), 5101);
    EXPECT_FALSE(watchdog.fired);
    // Needed because the bound close handler only hides the frame and does not queue it for
    // deletion.
    frame->Destroy();
}

TEST_F(ModalFrameTest, EscapeWithoutAUsableCancelButtonReachesTheFocusedControl) {
    for (const char* how : {"no cancel button", "hidden", "disabled"}) {
        SCOPED_TRACE(how);
        SData data;
        auto* frame = new CTestFrame(&data);
        // Destroy deletes a child window at once, so frame->cancel must not be used after this in
        // the case without a button.
        if (std::string(how) == "no cancel button") frame->cancel->Destroy();
        if (std::string(how) == "hidden") frame->cancel->Hide();
        if (std::string(how) == "disabled") frame->cancel->Disable();
        int keys = 0;
        // Skip passes the key on after it is counted, so the handler watches without changing what
        // the key does.
        frame->text->Bind(wxEVT_KEY_DOWN, [&keys](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE) ++keys;
            event.Skip();
        });
        vltest::CRunWatchdog watchdog(frame);
        frame->CallAfter([frame, &keys] {
            sendEscape(frame->text);
            vltest::pumpEvents(200);
            EXPECT_TRUE(frame->IsShown());
            EXPECT_FALSE(frame->getModalData()->isEnded());
            EXPECT_EQ(keys, 1);
            // A value unlike 5100, 5101 and -1, so a returned 7 can only come from this call.
            frame->endModal(7);
        });
        EXPECT_EQ(frame->showModal(), 7);
        EXPECT_FALSE(watchdog.fired);
        frame->Destroy();
    }
}

TEST_F(ModalFrameTest, AnErrorInTheOkCommandIsLoggedAndShownAndTheRunGoesOn) {
    vltest::CTempFolder folder;
    peru::P<wxutil::CLogManager> log(peru::makeObject<wxutil::CLogManager>(
        wxString::FromUTF8((folder / "med.log").c_str()), "1.0", "med.log"));
    wxutil::commandErrorHandling().logManager = log;
    vltest::CModalScript answers;
    SData data;
    data.throws = true;
    auto* frame = new CTestFrame(&data);
    vltest::CRunWatchdog watchdog(frame);
    // The first OK throws in Validate, before any transfer, and the run has to survive it. With
    // the fault cleared, the second OK ends the run, which makes exactly one transfer in all.
    frame->CallAfter([frame, &answers, &data] {
        vltest::click(frame->ok);
        // Guards the reads of messages[0]; a failure here leaves only the callback, not the whole
        // test.
        ASSERT_EQ(answers.messages.size(), 1u);
        EXPECT_EQ(answers.messages[0].caption, "Error");
        EXPECT_EQ(answers.messages[0].text, "the data are broken");
        EXPECT_TRUE(frame->IsShown());
        EXPECT_TRUE(frame->isModal());
        EXPECT_FALSE(frame->getModalData()->isEnded());
        data.throws = false;
        vltest::click(frame->ok);
    });
    EXPECT_EQ(frame->showModal(), 5100);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(data.transfers, 1);
    const std::string written = vltest::readFile(folder / "med.log");
    EXPECT_NE(written.find("Exception: the data are broken"), std::string::npos) << written;
    frame->Destroy();
}

TEST_F(ModalFrameTest, OtherShownWindowsAreDisabledDuringTheRunOnly) {
    auto* other = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(700, 100), wxSize(200, 100));
    other->Show();
    auto* hidden = new wxFrame(nullptr, wxID_ANY, "hidden");
    // Disabled by the test itself, so a run that enabled windows without regard to their earlier
    // state would be caught at the end.
    hidden->Disable();
    SData data;
    auto* frame = new CTestFrame(&data);
    vltest::CRunWatchdog watchdog(frame);
    frame->CallAfter([frame, other] {
        EXPECT_FALSE(other->IsEnabled());
        EXPECT_TRUE(frame->IsEnabled());
        vltest::click(frame->cancel);
    });
    EXPECT_EQ(frame->showModal(), 5101);
    EXPECT_TRUE(other->IsEnabled());
    // A window that was disabled before stays so.
    EXPECT_FALSE(hidden->IsEnabled());
    frame->Destroy();
    other->Destroy();
    hidden->Destroy();
}

TEST_F(ModalFrameTest, AnInnerRunReturnsFirstAndTheOuterRunGoesOn) {
    SData outerData, innerData;
    auto* outer = new CTestFrame(&outerData);
    std::vector<std::string> order;
    vltest::CRunWatchdog watchdog(outer);
    // This callback runs inside the outer modal loop, and the inner showModal starts a second loop
    // on top of it. The callback waits at that call until the inner run is over, so the outer
    // showModal cannot return first.
    outer->CallAfter([&] {
        auto* inner = new CTestFrame(&innerData, outer);
        vltest::CRunWatchdog innerWatchdog(inner);
        inner->CallAfter([&, inner] {
            EXPECT_FALSE(outer->IsEnabled());
            EXPECT_TRUE(inner->IsEnabled());
            vltest::click(inner->ok);
        });
        const int innerResult = inner->showModal();
        order.push_back("inner " + std::to_string(innerResult));
        inner->Destroy();
        EXPECT_TRUE(outer->IsEnabled());
        EXPECT_TRUE(outer->isModal());
        EXPECT_FALSE(outer->getModalData()->isEnded());
        // The outer run still answers its own buttons.
        outer->CallAfter([outer] { vltest::click(outer->cancel); });
    });
    const int outerResult = outer->showModal();
    order.push_back("outer " + std::to_string(outerResult));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_EQ(order, (std::vector<std::string>{"inner 5100", "outer 5101"}));
    outer->Destroy();
}

// Counts the focus it is given.
class CFocusProbe : public wxFrame {
public:
    CFocusProbe() : wxFrame(nullptr, wxID_ANY, "probe", wxPoint(700, 400), wxSize(200, 100)) {}
    // Counts calls of this virtual method, whether or not the window system then grants the focus,
    // so it also works for a parent that is not shown.
    void SetFocus() override {
        ++focused;
        wxFrame::SetFocus();
    }
    int focused = 0;
};

class CFocusTextProbe : public wxTextCtrl {
public:
    explicit CFocusTextProbe(wxWindow* parent) : wxTextCtrl(parent, wxID_ANY, "", wxPoint(5, 5), wxSize(150, 30)) {}
    void SetFocus() override {
        ++focused;
        wxTextCtrl::SetFocus();
    }
    int focused = 0;
};

TEST_F(ModalFrameTest, TheFocusGoesBackToTheWindowThatHadItWhenTheFrameWasMade) {
    auto* parent = new CFocusProbe();
    parent->Show();
    auto* text = new CFocusTextProbe(parent);
    parent->Raise();
    text->SetFocus();
    vltest::pumpEvents(200);
    ASSERT_EQ(wxWindow::FindFocus(), text) << "the test's display gives no focus";
    // The test's own SetFocus has been counted; starting again from 0 leaves only the calls made
    // from here on.
    text->focused = 0;
    SData data;
    auto* frame = new CTestFrame(&data, parent);
    vltest::CRunWatchdog watchdog(frame);
    frame->CallAfter([frame] { vltest::click(frame->cancel); });
    EXPECT_EQ(frame->showModal(), 5101);
    EXPECT_EQ(text->focused, 1);
    EXPECT_EQ(parent->focused, 0);
    frame->Destroy();
    parent->Destroy();
    vltest::pumpEvents(30);
}

TEST_F(ModalFrameTest, WithoutAFocusedWindowTheFocusGoesToTheParent) {
    auto* parent = new CFocusProbe();
    // Nothing of this program has the focus now.
    wxWindow* focus = wxWindow::FindFocus();
    ASSERT_EQ(focus, nullptr);
    SData data;
    auto* frame = new CTestFrame(&data, parent);
    vltest::CRunWatchdog watchdog(frame);
    frame->CallAfter([frame] { vltest::click(frame->cancel); });
    EXPECT_EQ(frame->showModal(), 5101);
    EXPECT_EQ(parent->focused, 1);
    frame->Destroy();
    parent->Destroy();
}

// A remembered window that has gone is not the same as having had none: the test above expects the
// parent to be focused once, this one expects 0.
TEST_F(ModalFrameTest, AFocusWindowDestroyedDuringTheRunIsNotTouched) {
    auto* parent = new CFocusProbe();
    parent->Show();
    auto* text = new CFocusTextProbe(parent);
    parent->Raise();
    text->SetFocus();
    vltest::pumpEvents(200);
    ASSERT_EQ(wxWindow::FindFocus(), text);
    SData data;
    auto* frame = new CTestFrame(&data, parent);
    vltest::CRunWatchdog watchdog(frame);
    frame->CallAfter([frame, text] {
        // Deleting a child window also takes it off its parent's list, so the later
        // parent->Destroy does not delete it again.
        delete text;
        vltest::click(frame->cancel);
    });
    EXPECT_EQ(frame->showModal(), 5101);
    // Neither the gone window nor, in its place, the parent.
    EXPECT_EQ(parent->focused, 0);
    frame->Destroy();
    parent->Destroy();
    vltest::pumpEvents(30);
}

TEST_F(ModalFrameTest, EmulatedClicksNeedAnEnabledShownButton) {
    struct SCase {
        const char* name;
        std::function<void(CTestFrame*)> prepare;
        bool clicked;
    } cases[] = {
        {"shown and enabled", [](CTestFrame*) {}, true},
        {"hidden", [](CTestFrame* f) { f->cancel->Hide(); }, false},
        {"disabled", [](CTestFrame* f) { f->cancel->Disable(); }, false},
        {"missing", [](CTestFrame* f) { delete f->cancel; }, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SData data;
        auto* frame = new CTestFrame(&data);
        frame->Show();
        int clicks = 0;
        // Button events travel up from the button to the frame, where they are counted; Skip lets
        // the frame's own handling of Cancel go on, and the check of IsShown relies on that.
        frame->Bind(wxEVT_BUTTON, [&clicks](wxCommandEvent& event) {
            if (event.GetId() == wxID_CANCEL) ++clicks;
            event.Skip();
        });
        c.prepare(frame);
        EXPECT_EQ(frame->emulateButtonClick(wxID_CANCEL), c.clicked);
        EXPECT_EQ(clicks, c.clicked ? 1 : 0);
        // Outside a run the Cancel button only hides the frame.
        EXPECT_EQ(frame->IsShown(), !c.clicked);
        frame->Destroy();
        vltest::pumpEvents(20);
    }
}

TEST_F(ModalFrameTest, EndingAFrameThatNeverRanOnlyClosesIt) {
    SData data;
    auto* frame = new CTestFrame(&data);
    wxWeakRef<CTestFrame> alive(frame);
    frame->Show();
    // With no run to end, the call has only its closing effect: the frame is hidden and queued for
    // deletion, and there is no modal data to hold the 5100.
    frame->endModal(5100);
    ASSERT_TRUE(alive);
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(wxPendingDelete.Member(frame));
    EXPECT_FALSE(frame->getModalData());
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !alive; }));
}

}  // namespace
