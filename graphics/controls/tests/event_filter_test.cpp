// The command event filter between a frame and a child window, on the test
// program's Xvfb.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>
#include <stdexcept>

#include "appbase/tests/ScreenSupport.h"
#include "graphics/controls/EventFilter.h"

using graphics::components::CEventFilter;

namespace {

auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// A frame that hands its events to its child through the filter first, as
// the main frame does, and counts what it handles itself.
class CForwardingFrame : public wxFrame {
public:
    CForwardingFrame() : wxFrame(nullptr, wxID_ANY, "forwarding") {
        child = new wxPanel(this);
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { ++handledHere; });
    }
    bool ProcessEvent(wxEvent& event) override {
        ++offered;
        if (filter.filter(event, child, false)) return true;
        return wxFrame::ProcessEvent(event);
    }
    CEventFilter filter;
    wxPanel* child;
    int handledHere = 0;
    int offered = 0;
};

// Counts every event it gets; handles them when told to.
class CTarget : public wxEvtHandler {
public:
    bool ProcessEvent(wxEvent& event) override {
        ++received;
        lastType = event.GetEventType();
        return answer;
    }
    int received = 0;
    wxEventType lastType = wxEVT_NULL;
    bool answer = true;
};

std::unique_ptr<wxEvent> makeEvent(wxEventType type, int id) {
    if (type == wxEVT_KEY_UP || type == wxEVT_KEY_DOWN) {
        auto event = std::make_unique<wxKeyEvent>(type);
        event->SetId(id);
        return event;
    }
    if (type == wxEVT_UPDATE_UI) return std::make_unique<wxUpdateUIEvent>(id);
    return std::make_unique<wxCommandEvent>(type, id);
}

TEST(EventFilterTest, ANullTargetGetsNothing) {
    CEventFilter filter;
    wxCommandEvent event(wxEVT_MENU, 5);
    EXPECT_FALSE(filter.filter(event, nullptr, false));
    EXPECT_FALSE(filter.filter(event, nullptr, true));
}

TEST(EventFilterTest, TheTypeCheckLetsOnlyTheFiveTypesThrough) {
    const struct {
        const char* name;
        wxEventType type;
        bool forwarded;
    } cases[] = {
        {"menu", wxEVT_MENU, true},
        {"update ui", wxEVT_UPDATE_UI, true},
        {"key up", wxEVT_KEY_UP, true},
        {"key down", wxEVT_KEY_DOWN, true},
        {"check box", wxEVT_CHECKBOX, true},
        {"button", wxEVT_BUTTON, false},
        {"char", wxEVT_CHAR, false},
        {"text", wxEVT_TEXT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool anyType : {false, true}) {
            CEventFilter filter;
            CTarget target;
            std::unique_ptr<wxEvent> event = makeEvent(c.type, 42);
            const bool expected = anyType || c.forwarded;
            EXPECT_EQ(filter.filter(*event, &target, anyType), expected) << "anyType " << anyType;
            EXPECT_EQ(target.received, expected ? 1 : 0);
        }
    }
}

TEST(EventFilterTest, TheResultIsTheTargets) {
    CEventFilter filter;
    CTarget target;
    target.answer = false;
    wxCommandEvent event(wxEVT_MENU, 9);
    EXPECT_FALSE(filter.filter(event, &target, false));
    EXPECT_EQ(target.received, 1);
}

TEST(EventFilterTest, AnEventOfIdZeroIsNeverForwarded) {
    CEventFilter filter;
    CTarget target;
    for (wxEventType type : {wxEVT_MENU, wxEVT_BUTTON}) {
        wxCommandEvent event(type, 0);
        EXPECT_FALSE(filter.filter(event, &target, true));
    }
    EXPECT_EQ(target.received, 0);
}

TEST(EventFilterTest, AnUnhandledMenuEventComesBackOnceAndTheFrameHandlesIt) {
    auto* frame = new CForwardingFrame();
    wxCommandEvent event(wxEVT_MENU, 77);
    // The panel does not handle it: it bubbles up into the frame's nested filter call, which refuses it.
    const bool handled = frame->ProcessEvent(event);
    EXPECT_EQ(frame->handledHere, 1);
    EXPECT_EQ(frame->offered, 2);
    // The panel's ProcessEvent said true, since the frame handled it on the way up.
    EXPECT_TRUE(handled);

    // Idle again: the next event of the same id is forwarded again.
    wxCommandEvent again(wxEVT_MENU, 77);
    EXPECT_TRUE(frame->ProcessEvent(again));
    EXPECT_EQ(frame->handledHere, 2);
    EXPECT_EQ(frame->offered, 4);
    frame->Destroy();
    vltest::pumpEvents(20);
}

TEST(EventFilterTest, AHandledEventStaysWithTheChildAndTheNextOneIsForwardedToo) {
    auto* frame = new CForwardingFrame();
    int childHandled = 0;
    frame->child->Bind(wxEVT_MENU, [&childHandled](wxCommandEvent&) { ++childHandled; });
    for (int round = 1; round <= 2; ++round) {
        wxCommandEvent event(wxEVT_MENU, 78);
        EXPECT_TRUE(frame->ProcessEvent(event));
        EXPECT_EQ(childHandled, round);
        EXPECT_EQ(frame->handledHere, 0);
    }
    frame->Destroy();
    vltest::pumpEvents(20);
}

TEST(EventFilterTest, AnErrorInTheTargetLeavesTheFilterIdle) {
    CEventFilter filter;
    wxEvtHandler thrower;
    thrower.Bind(wxEVT_MENU, [](wxCommandEvent&) { throw std::runtime_error("target failed"); });
    wxCommandEvent event(wxEVT_MENU, 11);
    EXPECT_THROW(filter.filter(event, &thrower, false), std::runtime_error);
    CTarget target;
    wxCommandEvent next(wxEVT_MENU, 11);
    EXPECT_TRUE(filter.filter(next, &target, false));
    EXPECT_EQ(target.received, 1);
}

}  // namespace
