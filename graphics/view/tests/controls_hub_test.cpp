// The notification hubs and the on-canvas controls, by direct calls.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/object/Error.h"
#include "graphics/view/EventHub.h"
#include "graphics/view/GraphicControls.h"
#include "graphics/SimpleElements.h"

using graphics::CPaintInfo;
using graphics::CRect2D;
using graphics::components::CGraphicControl;
using graphics::components::CGraphicControls;
using graphics::components::CGraphicHotspot;
using graphics::components::CNotifyEvent;
using graphics::components::CNotifyHub;

namespace {

// Asks a notification hub and the canvas controls directly, without a view or an event loop.
// Listeners write who was called and with what payload into one vector per test, so that the
// number and the order of calls can both be compared. The controls are hit-tested with pixel
// coordinates and a paint info whose matrix alone matters here. The vector must be declared before
// the listeners, which keep a reference to it.
struct SHeard {
    int who;
    int id;
    long value;
    graphics::CGraphicBase* object;
};

class CListener : public wxEvtHandler {
public:
    CListener(int who, std::vector<SHeard>& heard) : m_nWho(who), m_heard(heard) {}
    void onNotify(CNotifyEvent& event) {
        m_heard.push_back({m_nWho, event.GetId(), event.getValue(), event.getObject()});
        if (action) action();
    }
    // Runs after the record is written, so a test can change the hub in the middle of a delivery.
    // Calling an empty std::function throws, hence the check before the call.
    std::function<void()> action;

private:
    int m_nWho;
    std::vector<SHeard>& m_heard;
};

TEST(NotifyHubTest, FiresSubscriptionsInOrderWhoseIdIsAnyOrEqual) {
    std::vector<SHeard> heard;
    CListener first(1, heard), second(2, heard), third(3, heard), fourth(4, heard);
    const auto hub = peru::makeObject<CNotifyHub>();
    hub->subscribe(&CListener::onNotify, &first, -1);
    hub->subscribe(&CListener::onNotify, &second, 5);
    // Id 0 is an ordinary id and not a second wildcard: this listener hears event 0 and misses
    // event 5.
    hub->subscribe(&CListener::onNotify, &third, 0);
    // A subscription without a method is kept but never called.
    hub->subscribe(graphics::components::NotifyMethod(nullptr), &fourth, -1);
    graphics::CGraphicRectangle element;

    CNotifyEvent plain(0);
    hub->fire(plain);
    CNotifyEvent five(5, 7, &element);
    hub->fire(five);

    // Event 0 reaches the subscriptions for -1 and 0, event 5 those for -1 and 5, which gives
    // listeners 1, 3, 1, 2.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].who, 1);
    EXPECT_EQ(heard[1].who, 3);
    EXPECT_EQ(heard[2].who, 1);
    EXPECT_EQ(heard[2].id, 5);
    EXPECT_EQ(heard[2].value, 7);
    EXPECT_EQ(heard[2].object, &element);
    EXPECT_EQ(heard[3].who, 2);
    // The event was delivered with the null event type, so the choice of listeners rests on the id
    // alone.
    EXPECT_EQ(plain.GetEventType(), wxEVT_NULL);
}

TEST(NotifyHubTest, UnsubscribingDropsEveryEntryOfTheTargetAlsoWhileFiring) {
    std::vector<SHeard> heard;
    CListener first(1, heard), second(2, heard);
    const auto hub = peru::makeObject<CNotifyHub>();
    hub->subscribe(&CListener::onNotify, &first);
    hub->subscribe(&CListener::onNotify, &second);
    hub->subscribe(&CListener::onNotify, &second, 0);
    // The first one's handler takes the second one away before it is reached.
    first.action = [&] { hub->unsubscribe(&second); };
    CNotifyEvent event(0);
    hub->fire(event);
    // Both entries of the second listener match event 0, yet neither is called: a removal during a
    // delivery takes effect at once. The entry of the first listener stays.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].who, 1);
    EXPECT_EQ(hub->getSubscriptionCount(), 1u);
    hub->unsubscribe(&first);
    hub->fire(event);
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(hub->getSubscriptionCount(), 0u);
}

TEST(NotifyHubTest, TheEventCopiesItsPayloadAndTheHubOwnsAConnector) {
    graphics::CGraphicRectangle element;
    const CNotifyEvent event(3, 9, &element);
    // Clone answers an object the caller must delete. The cast below then shows that the copy kept
    // its class, and the payload points to the same element rather than to a copy of it.
    std::unique_ptr<wxEvent> copy(event.Clone());
    auto* notify = dynamic_cast<CNotifyEvent*>(copy.get());
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->GetId(), 3);
    EXPECT_EQ(notify->getValue(), 9);
    EXPECT_EQ(notify->getObject(), &element);
    const auto hub = peru::makeObject<CNotifyHub>();
    ASSERT_NE(hub->getConnector(), nullptr);
    EXPECT_EQ(hub->getConnector()->getHub(), hub.get());
}

// --- controls ---

// Kind 1, like a handle; the flags are the test's.
class CTestControl : public CGraphicControl {
public:
    // A control is placed by size and centre: a rectangle from (20, 20) sized 50 by 50 becomes
    // centre (45, 45).
    CTestControl(const CRect2D& rect, int flags) {
        setSize(rect.getSize());
        setCenter(rect.getCenter());
        setFlags(flags);
    }
    int getControlKind() const override { return 1; }
};

// Under the identity matrix a pixel equals a document unit, so the cases can give their points in
// document units.
CPaintInfo identityInfo() {
    CPaintInfo info(nullptr, nullptr);
    info.m_matrix = graphics::makeIdentityMatrix();
    return info;
}

TEST(GraphicControlTest, AHotspotTakesTheRectangleAndIsHitInsideIt) {
    const auto hotspot = peru::makeObject<CGraphicHotspot>(CRect2D(10, 10, 100, 50));
    EXPECT_TRUE(hotspot->getSize().isNear({100, 50}));
    EXPECT_TRUE(hotspot->getCenter().isNear({60, 35}));
    // 146 is 128 + 16 + 2, so a search with the view's hit flags, 17, finds a hotspot through bit
    // 16.
    EXPECT_EQ(hotspot->getFlags(), 146);
    EXPECT_EQ(hotspot->getControlKind(), 2);
    EXPECT_TRUE(hotspot->isMenuControl());
    EXPECT_FALSE(hotspot->reactsToClicks());

    struct SCase {
        int x, y;
        bool hit;
    };
    // The left and top edges belong to the hotspot, the right and bottom ones do not: it spans 10
    // to 110 across and 10 to 60 down, so (109, 59) hits while 110 and 60 miss.
    const SCase cases[] = {{10, 10, true}, {109, 59, true}, {110, 10, false}, {10, 60, false}, {9, 30, false}};
    const CPaintInfo info = identityInfo();
    for (const SCase& c : cases) {
        EXPECT_EQ(hotspot->hitTest(c.x, c.y, info), c.hit) << c.x << ", " << c.y;
    }
    // Through a view's transform the pixels are carried back into document units.
    CPaintInfo scaled = identityInfo();
    scaled.m_matrix = graphics::makeScaleMatrix(2, 2);
    // At scale 2 pixel 219 is 109.5 units, still inside, while pixel 220 is exactly the right edge
    // at 110.
    EXPECT_TRUE(hotspot->hitTest(219, 119, scaled));
    EXPECT_FALSE(hotspot->hitTest(220, 60, scaled));
}

TEST(GraphicControlTest, FindingTakesTheLastMatchingControl) {
    const auto controls = peru::makeObject<CGraphicControls>();
    const auto lower = peru::makeObject<CTestControl>(CRect2D(0, 0, 50, 50), 16);
    const auto upper = peru::makeObject<CTestControl>(CRect2D(20, 20, 50, 50), 1);
    // Covers every tested point and is added last, but shares no bit with 17, so only a search
    // with one of its own bits may find it.
    const auto unmatched = peru::makeObject<CTestControl>(CRect2D(0, 0, 100, 100), 2 | 4 | 8 | 64 | 128);
    controls->addControl(lower.get());
    controls->addControl(upper.get());
    controls->addControl(unmatched.get());
    ASSERT_EQ(controls->getCount(), 3);
    EXPECT_TRUE(lower->hasListener(controls.get()));

    const CPaintInfo info = identityInfo();
    struct SCase {
        int x, y;
        CGraphicControl* found;
    };
    const SCase cases[] = {
        {30, 30, upper.get()}, {5, 5, lower.get()}, {60, 60, upper.get()}, {90, 90, nullptr}};
    for (const SCase& c : cases) {
        EXPECT_EQ(controls->findControlAt(c.x, c.y, info, 17).get(), c.found) << c.x << ", " << c.y;
    }
    // Only the common bits count.
    EXPECT_EQ(controls->findControlAt(30, 30, info, 16).get(), lower.get());
    EXPECT_EQ(controls->findControlAt(30, 30, info, 8).get(), unmatched.get());
}

TEST(GraphicControlTest, GettingAnEntryThatIsNoControlRaisesACastError) {
    const auto controls = peru::makeObject<CGraphicControls>();
    const auto hotspot = peru::makeObject<CGraphicHotspot>(CRect2D(0, 0, 5, 5));
    controls->addControl(hotspot.get());
    // The list is still a plain container that accepts other elements; the class is checked when
    // an entry is read as a control.
    controls->add(peru::makeObject<graphics::CGraphicRectangle>().get());
    EXPECT_EQ(controls->getControl(0).get(), hotspot.get());
    EXPECT_THROW(controls->getControl(1), peru::CCastError);
}

TEST(GraphicControlTest, ANewControlHasIdZeroAndEmptyTexts) {
    const auto control = peru::makeObject<CTestControl>(CRect2D(0, 0, 1, 1), 1);
    EXPECT_EQ(control->getControlId(), 0);
    EXPECT_TRUE(control->getText().empty());
    EXPECT_TRUE(control->getHintText().empty());
    control->setHintText("Click here");
    EXPECT_EQ(control->getHintText(), "Click here");
    EXPECT_EQ(control->getControlId(), 0);
    EXPECT_TRUE(control->getText().empty());
}

}  // namespace
