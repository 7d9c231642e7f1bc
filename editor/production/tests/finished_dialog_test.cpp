// The finished window over the shipped skin and med.xrc, on the Xvfb of the
// status window's tests (same program): texts, the 2 x 2 grid of picture
// buttons with their pictures on screen, and the action each way out answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <wx/modalhook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "editor/shell/RivazAdozezApp.h"
#include "graphics/controls/BitmapButton.h"
#include "editor/production/FinishedEncodingDialog.h"

using med::CFinishedEncodingDialog;
using med::CRivazAdozezApp;

namespace {

using vltest::CInsideModal;

// Created before main and kept for the whole program; the screenshot test passes its path to
// screenshotFolder.
vltest::CTempFolder g_shots;

// A window that does not exist and one that is no wxStaticText both give "missing", because
// dynamic_cast of a null pointer is null. The comparison then fails with a readable text instead
// of a crash.
wxString labelOf(wxWindow* window, const char* name) {
    auto* text = dynamic_cast<wxStaticText*>(window->FindWindow(XRCID(name)));
    return text ? text->GetLabel() : wxString("missing");
}

class FinishedDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(CRivazAdozezApp::getInstance()->loadXrcResources()); }
    void SetUp() override { m_dialog = new CFinishedEncodingDialog(nullptr); }
    // Destroy() on a top-level window only queues the deletion for idle time. Pumping events lets
    // it happen here, before the next test builds its dialog.
    void TearDown() override {
        m_dialog->Destroy();
        vltest::pumpEvents(20);
    }
    CFinishedEncodingDialog* m_dialog = nullptr;
};

TEST_F(FinishedDialogTest, TextsIconAndFourPictureButtonsInATwoByTwoGrid) {
    EXPECT_EQ(labelOf(m_dialog, "FirstTextLabel"), "Finished encoding");
    EXPECT_EQ(labelOf(m_dialog, "SecondTextLabel"),
              "The encoding was finished successfully. What would you like to do now?");
    auto* icon = dynamic_cast<wxStaticBitmap*>(m_dialog->FindWindow(XRCID("TopLeftIcon")));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetBitmap().GetSize(), wxSize(32, 32));
    ASSERT_NE(m_dialog->FindWindow(XRCID("CloseButton")), nullptr);

    // Listed row by row, so the index is also the position of the button in the sizer. The ids do
    // not follow that order: 6240 stands right of 6238, and 6239 begins the second row.
    const struct {
        int id;
        const char* label;
        int row, column;
    } buttons[] = {{6238, "Play the produced video file", 0, 0},
                   {6240, "Open the target folder", 0, 1},
                   {6239, "Create a new Project", 1, 0},
                   {6241, "Open another project", 1, 1}};
    wxWindow* content = m_dialog->FindWindow(XRCID("ContentPanel"));
    ASSERT_NE(content, nullptr);
    auto* grid = dynamic_cast<wxGridSizer*>(content->GetSizer());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetRows(), 2);
    EXPECT_EQ(grid->GetCols(), 2);
    EXPECT_EQ(grid->GetHGap(), 0);
    EXPECT_EQ(grid->GetVGap(), 0);
    // The rectangles compared below need a dialog that is laid out, hence the showing and the
    // pumped events.
    m_dialog->Show();
    vltest::pumpEvents(50);
    const wxWindow* topLeft = m_dialog->FindWindow(6238);
    ASSERT_NE(topLeft, nullptr);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(buttons[i].label);
        auto* button = dynamic_cast<graphics::components::CBitmapButton*>(m_dialog->FindWindow(buttons[i].id));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetParent(), content);
        EXPECT_EQ(button->GetLabel(), buttons[i].label);
        EXPECT_EQ(button->GetName(), "CBitmapButton");
        EXPECT_NE(button->getAnimator(), nullptr);
        EXPECT_TRUE(button->isImageCentered());
        EXPECT_EQ(grid->GetItem(i)->GetWindow(), button);
        EXPECT_EQ(grid->GetItem(i)->GetBorder(), 5);
        EXPECT_TRUE(grid->GetItem(i)->GetFlag() & wxEXPAND);
        // Row by row: left and right, top and bottom.
        const wxRect rect = button->GetRect();
        // Both sides are booleans, so a column 0 button must not lie to the right of 6238 and a
        // column 1 button must. For 6238 itself the left edge is not beyond its own right edge,
        // which gives false, and its column is 0.
        EXPECT_EQ(rect.x > topLeft->GetRect().GetRight(), buttons[i].column == 1);
        EXPECT_EQ(rect.y > topLeft->GetRect().GetBottom(), buttons[i].row == 1);
    }
}

TEST_F(FinishedDialogTest, EachPictureButtonAnswersItsAction) {
    // The answer expected for each button id; the numbers follow neither the ids nor the grid
    // order.
    const struct {
        int id, action;
    } cases[] = {{6238, 4}, {6240, 3}, {6239, 1}, {6241, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // A dialog of its own for each case, beside the fixture's, so that no answer can carry
        // over from the case before.
        auto* dialog = new CFinishedEncodingDialog(nullptr);
        // Has to exist before getAction(), which returns only once the modal dialog has ended; the
        // click comes from inside that modal run.
        CInsideModal inside([&](wxDialog* modal) { vltest::clickId(modal, c.id); });
        EXPECT_EQ(dialog->getAction(), c.action);
        dialog->Destroy();
    }
}

TEST_F(FinishedDialogTest, CloseButtonAndTitleBarAnswerNothing) {
    {
        // The braces end this helper before the next one is made, so the two ways out do not mix.
        // Both run on the same dialog, which therefore has to stand being shown modally twice.
        CInsideModal inside([](wxDialog* modal) { vltest::clickId(modal, XRCID("CloseButton")); });
        EXPECT_EQ(m_dialog->getAction(), 0);
    }
    {
        CInsideModal inside([](wxDialog* modal) { modal->Close(); });
        EXPECT_EQ(m_dialog->getAction(), 0);
    }
}

TEST_F(FinishedDialogTest, EscapeAnswersAsTheCloseButton) {
    bool ended = false;
    // The modal state is noted right after the key event. If Escape did not end the dialog,
    // EndModal does, so that the test fails on the flag instead of hanging in getAction().
    CInsideModal inside([&](wxDialog* modal) {
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(modal);
        modal->GetEventHandler()->ProcessEvent(escape);
        ended = !modal->IsModal();
        if (modal->IsModal()) modal->EndModal(wxID_OK);
    });
    EXPECT_EQ(m_dialog->getAction(), 0);
    EXPECT_TRUE(ended);
}

TEST_F(FinishedDialogTest, ARealClickOnOpenAnotherProjectAnswersTwo) {
    CInsideModal inside([](wxDialog* modal) {
        wxWindow* button = modal->FindWindow(6241);
        // The simulator clicks at real screen coordinates, so the button has to be on screen
        // before its rectangle is read.
        vltest::pumpEventsUntil([&] { return button->IsShownOnScreen(); });
        const wxRect rect = button->GetScreenRect();
        wxUIActionSimulator mouse;
        mouse.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 3);
        // Lets the dialog handle the pointer's arrival before the button is pressed.
        vltest::pumpEvents(50);
        mouse.MouseClick();
        // A click that did not arrive leaves the test to the time-out answer.
        vltest::pumpEventsUntil([&] { return !modal->IsModal(); }, 3000);
        if (modal->IsModal()) modal->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(m_dialog->getAction(), 2);
}

TEST_F(FinishedDialogTest, ScreenshotShowsTheFourPicturesInTheirQuadrants) {
    // The pointer away from the buttons, so that none shows its hover picture.
    wxUIActionSimulator().MouseMove(1270, 1010);
    m_dialog->Show();
    const std::string shot = vltest::screenshotFolder(g_shots.path()) + "/finished-encoding.png";
    const wxImage image = vltest::takeSettledScreenshot(shot);
    ASSERT_TRUE(image.IsOk());
    // Screen coordinates are used directly as pixel positions in the image, so the screenshot has
    // to begin at the screen's origin.
    const wxRect content = m_dialog->FindWindow(XRCID("ContentPanel"))->GetScreenRect();
    // The middle colour of each picture, as the skin has it.
    const struct {
        wxColour colour;
        int row, column;
    } pictures[] = {{wxColour(206, 84, 44), 0, 0},
                    {wxColour(214, 154, 28), 0, 1},
                    {wxColour(60, 154, 60), 1, 0},
                    {wxColour(47, 111, 184), 1, 1}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.colour.GetAsString().utf8_string());
        // Counts pixels of exactly this colour, in the expected quadrant and in the other three. A
        // 72 x 72 picture has 5184 pixels, so the bound of 2000 leaves room for other shades.
        int inside = 0, elsewhere = 0;
        // GetBottom() and GetRight() are the last pixels inside the rectangle, hence <= in both
        // loops.
        for (int y = content.y; y <= content.GetBottom(); ++y) {
            for (int x = content.x; x <= content.GetRight(); ++x) {
                if (vltest::pixelAt(image, x, y) != p.colour) continue;
                // The middle column belongs to the right half: with x 100 and width 400, 299 is
                // left and 300 is right.
                const bool right = x >= content.x + content.width / 2;
                const bool lower = y >= content.y + content.height / 2;
                ((right ? 1 : 0) == p.column && (lower ? 1 : 0) == p.row ? inside : elsewhere)++;
            }
        }
        // Most of a 72 x 72 picture is its colour.
        EXPECT_GT(inside, 2000) << shot;
        // A single stray pixel fails this, so a picture that is misplaced or reaches over the
        // middle is noticed even when enough of it lies in its own quadrant.
        EXPECT_EQ(elsewhere, 0);
    }
}

}  // namespace
