// Hover tracking of the view, driven by the UI action simulator on the test
// program's Xvfb.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "graphics/view/tests/ViewTestSupport.h"

using graphics::CGraphicBase;
using graphics::CRect2D;
using graphics::CVector2D;
using vltest::SViewPlace;

namespace {

// A control that asks for the hand cursor, as handles do.
class CHandControl : public graphics::components::CGraphicControl {
public:
    // The rectangle is handed on as size and centre: (30, 10, 40, 20) becomes 40 by 20 around (50,
    // 20), which covers x from 30 to 70.
    explicit CHandControl(const CRect2D& rect) {
        setSize(rect.getSize());
        setCenter(rect.getCenter());
    }
    int getControlKind() const override { return 1; }
    int getHandleId() const override { return wxCURSOR_HAND; }
};

// Puts a view on a 100 by 50 document and moves the real pointer over it. Simulated input reaches
// the view through the event loop, so each helper pumps events before a test looks at the result.
class ViewHoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        document = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
        view.setContainer(document.get());
        view.updateTransform();
        // The pointer starts away from the view.
        simulator.MouseMove(wxPoint(1200, 1000));
        // Lets the effects of that move arrive before a test starts to count enters and repaints.
        vltest::pumpEvents(100);
    }
    // Moves to a document point and waits until the view has seen a move there.
    void moveTo(const CVector2D& point) {
        const CVector2D device = view.documentToDevice(point);
        const wxPoint pixel(int(device.x), int(device.y));
        simulator.MouseMove(view.ClientToScreen(pixel));
        // The wait compares whole pixels because the pointer was sent to the truncated position.
        // If the view already reports that pixel, the wait ends at once and just the short pump
        // below remains.
        EXPECT_TRUE(vltest::pumpEventsUntil([&] {
            return int(view.getLastMousePosition().x) == pixel.x && int(view.getLastMousePosition().y) == pixel.y;
        })) << point.x << ", " << point.y;
        vltest::pumpEvents(30);
    }
    // The target lies in the frame but outside the view. The wait ends when nothing is hovered, so
    // it proves something only if an element was hovered before the call.
    void leave() {
        simulator.MouseMove(place.frame->ClientToScreen(wxPoint(500, 400)));
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return view.getHoveredObjects().empty(); }));
        vltest::pumpEvents(30);
    }
    // Plain pointers let the tests compare identity and order with a.get(); they own nothing.
    std::vector<CGraphicBase*> hovered() const {
        std::vector<CGraphicBase*> objects;
        for (const auto& object : view.getHoveredObjects()) objects.push_back(object.get());
        return objects;
    }

    // The reference below is bound to *place.view, so place has to be declared before it.
    SViewPlace place;
    vltest::CTestView& view = *place.view;
    peru::P<graphics::CGraphicDocument> document;
    wxUIActionSimulator simulator;
};

TEST_F(ViewHoverTest, MovingFromOneElementToAnotherMovesTheHighlight) {
    const auto a = vltest::addRectangle(*document, CRect2D(10, 10, 20, 20));
    const auto b = vltest::addRectangle(*document, CRect2D(60, 10, 20, 20));
    moveTo({20, 20});
    EXPECT_EQ(hovered(), std::vector<CGraphicBase*>{a.get()});
    EXPECT_TRUE(a->isHighlighted());
    moveTo({70, 20});
    EXPECT_EQ(hovered(), std::vector<CGraphicBase*>{b.get()});
    EXPECT_FALSE(a->isHighlighted());
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(view.enters, (std::vector<CGraphicBase*>{a.get(), b.get()}));

    // More moves over B neither enter again nor repaint.
    const int refreshes = view.refreshes;
    // Both points are still inside B, which covers 60 to 80 by 10 to 30.
    moveTo({72, 22});
    moveTo({75, 15});
    EXPECT_EQ(view.enters.size(), 2u);
    EXPECT_EQ(view.refreshes, refreshes);
    // Onto empty canvas: one repaint for the change.
    moveTo({45, 40});
    EXPECT_TRUE(hovered().empty());
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_EQ(view.refreshes, refreshes + 1);
}

TEST_F(ViewHoverTest, AnOverlappedElementStaysHighlightedWhileThePointIsInsideIt) {
    // A covers x 10 to 50 and B 30 to 70, so x 15 hits A, 40 hits both and 60 hits B.
    const auto a = vltest::addRectangle(*document, CRect2D(10, 10, 40, 20));
    const auto b = vltest::addRectangle(*document, CRect2D(30, 10, 40, 20));
    moveTo({15, 20});
    EXPECT_EQ(hovered(), std::vector<CGraphicBase*>{a.get()});
    moveTo({40, 20});
    EXPECT_EQ(hovered(), (std::vector<CGraphicBase*>{a.get(), b.get()}));
    EXPECT_TRUE(a->isHighlighted());
    EXPECT_TRUE(b->isHighlighted());
    moveTo({60, 20});
    EXPECT_EQ(hovered(), std::vector<CGraphicBase*>{b.get()});
    EXPECT_FALSE(a->isHighlighted());
    // A appears once: reaching the overlap does not count as entering it again.
    EXPECT_EQ(view.enters, (std::vector<CGraphicBase*>{a.get(), b.get()}));
}

TEST_F(ViewHoverTest, LeavingClearsEveryHighlightAndRestoresTheStandardCursor) {
    const auto a = vltest::addRectangle(*document, CRect2D(10, 10, 40, 20));
    const auto controls = peru::makeObject<graphics::components::CGraphicControls>();
    const auto hand = peru::makeObject<CHandControl>(CRect2D(30, 10, 40, 20));
    controls->addControl(hand.get());
    view.addControlsLayer(1, controls.get());
    moveTo({15, 20});
    EXPECT_TRUE(view.GetCursor().IsSameAs(*wxSTANDARD_CURSOR));
    moveTo({40, 20});
    EXPECT_EQ(hovered(), (std::vector<CGraphicBase*>{a.get(), hand.get()}));
    // IsSameAs compares the shared data of two cursors, not their looks, so the expected cursor
    // has to come from the same skin manager under the id that the control returns.
    const wxCursor* handCursor = graphics::CSkinManager::getInstance()->getCursor(wxCURSOR_HAND);
    ASSERT_NE(handCursor, nullptr);
    EXPECT_TRUE(view.GetCursor().IsSameAs(*handCursor));
    const int refreshes = view.refreshes;
    leave();
    EXPECT_TRUE(hovered().empty());
    EXPECT_FALSE(a->isHighlighted());
    EXPECT_FALSE(hand->isHighlighted());
    EXPECT_TRUE(view.GetCursor().IsSameAs(*wxSTANDARD_CURSOR));
    EXPECT_TRUE(view.getLastMousePosition().isNear({0, 0}));
    // How many repaints leaving takes is left open; at least one is needed to remove the
    // highlights.
    EXPECT_GT(view.refreshes, refreshes);
}

TEST_F(ViewHoverTest, PressesAndDoubleClicksReachTheElementHandlersWithWhatIsHit) {
    const auto a = vltest::addRectangle(*document, CRect2D(10, 10, 20, 20));
    moveTo({20, 20});
    simulator.MouseClick();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !view.downs.empty(); }));
    moveTo({60, 40});
    simulator.MouseClick(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return view.downs.size() >= 2; }));
    // The press on empty canvas is recorded as a null element. The list is compared before the
    // double click, which brings a press of its own.
    EXPECT_EQ(view.downs, (std::vector<CGraphicBase*>{a.get(), nullptr}));
    moveTo({20, 20});
    simulator.MouseDblClick();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !view.doubleClicks.empty(); }));
    EXPECT_EQ(view.doubleClicks, std::vector<CGraphicBase*>{a.get()});

    // Without a document presses are ignored.
    view.resetDocument();
    const size_t downs = view.downs.size();
    simulator.MouseClick();
    // An event that must not come cannot be waited for, so the test pumps for a fixed time
    // instead.
    vltest::pumpEvents(200);
    EXPECT_EQ(view.downs.size(), downs);
}

}  // namespace
