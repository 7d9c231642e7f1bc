// The picture button on the test program's Xvfb: driven by the UI action
// simulator and judged from screenshots of the whole screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/uiaction.h>

#include "appbase/tests/ScreenSupport.h"
#include "graphics/controls/BitmapButton.h"

using graphics::components::CBitmapButton;

namespace {

// Set up before the tests start, because the environment is registered during static
// initialization. The test framework owns it.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The colours lie far apart, so a match within the tolerance of near cannot take one picture for
// another.
const wxColour kNormal(200, 100, 50), kHover(50, 200, 100), kPressed(40, 60, 220), kBack(255, 255, 255);
// Half of kNormal in each channel: 200, 100, 50 become 100, 50, 25.
const wxColour kDarkened(100, 50, 25);
constexpr int kSide = 72;

wxBitmap solid(const wxColour& colour, int side = kSide) {
    wxImage image(side, side);
    image.SetRGB(wxRect(0, 0, side, side), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

// Compares channel by channel, so a pixel matches only when red, green and blue are all within the
// tolerance.
bool near(const wxColour& a, const wxColour& b, int tolerance = 4) {
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

struct SClick {
    int id;
    wxObject* object;
    long extra;
};

// A borderless frame at a known place holding one button; clicks are
// recorded where they arrive, at the frame.
struct SButtonPlace {
    explicit SButtonPlace(const wxString& label = "New project", const wxSize& size = wxSize(200, 150),
                          wxBitmap hover = solid(kHover), wxBitmap pressed = solid(kPressed)) {
        frame = new wxFrame(nullptr, wxID_ANY, "button", wxPoint(60, 60), wxSize(400, 300), wxBORDER_NONE);
        frame->SetBackgroundColour(kBack);
        frame->SetForegroundColour(*wxBLACK);
        // The button fills the frame's top left corner, and its id of 4711 is what the tests look
        // for in the recorded clicks.
        button = new CBitmapButton(frame, 4711, label, solid(kNormal), hover, pressed, wxPoint(0, 0), size);
        // A second child keeps the frame from stretching its only one.
        new wxWindow(frame, wxID_ANY, wxPoint(399, 299), wxSize(1, 1));
        // Button events travel up from the button to its parent, which is how the frame sees them.
        // The handler holds the address of this object, so a place has to stay where it was made
        // and is not to be copied.
        frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            clicks.push_back({event.GetId(), event.GetEventObject(), event.GetExtraLong()});
        });
        frame->Show();
        vltest::pumpEvents(100);
        // The pointer starts away from the button.
        sim.MouseMove(wxPoint(1200, 1000));
        vltest::pumpEvents(200);
    }
    ~SButtonPlace() {
        // The toolkit does not allow a window to be destroyed while it holds the mouse capture,
        // which can be the case when a test stops in the middle of a press.
        if (button->HasCapture()) button->ReleaseMouse();
        frame->Destroy();
        vltest::pumpEvents(30);
    }
    wxPoint screen(int x, int y) const { return button->ClientToScreen(wxPoint(x, y)); }
    wxImage shot(const std::string& name) {
        // Shared by the shots of all places and kept until the program ends, so one test can take
        // several pictures under different names.
        static vltest::CTempFolder folder;
        // Asks for a repaint, carries it out and then gives the screen time to show it. A test
        // that wants to see whether the button repaints by itself must not use this method.
        button->Refresh();
        button->Update();
        vltest::pumpEvents(150);
        return vltest::takeScreenshot(vltest::screenshotFolder(folder.path()) + "/button-" + name + ".png");
    }
    wxColour shown(const wxImage& image, int x, int y) const {
        const wxPoint at = screen(x, y);
        return vltest::pixelAt(image, at.x, at.y);
    }
    // The colour of the picture's middle as the screen shows it.
    wxColour picture(const std::string& name) { return shown(shot(name), kSide / 2, kSide / 2); }
    void move(int x, int y) {
        // The simulator works with screen positions. Events are handled afterwards, so that the
        // button has seen the pointer come or go when the call returns.
        sim.MouseMove(screen(x, y));
        vltest::pumpEvents(120);
    }
    void down() {
        sim.MouseDown();
        vltest::pumpEvents(120);
    }
    void up() {
        sim.MouseUp();
        vltest::pumpEvents(120);
    }
    wxFrame* frame;
    CBitmapButton* button;
    std::vector<SClick> clicks;
    wxUIActionSimulator sim;
};

wxSize textExtent(const wxFont& font, const wxString& text) {
    // A memory DC needs a bitmap selected into it before it can measure text; one pixel is enough,
    // as nothing is drawn.
    wxBitmap bitmap(1, 1);
    wxMemoryDC dc(bitmap);
    dc.SetFont(font);
    return dc.GetMultiLineTextExtent(text);
}

TEST(BitmapButtonTest, TheBestSizeHoldsThePictureAndTheLabelBelowIt) {
    SButtonPlace place;
    // The size given at construction is also the minimum, which the best size never goes below.
    place.button->SetMinSize(wxDefaultSize);
    const wxSize label = textExtent(place.button->GetFont(), "New project");
    const wxSize best = place.button->GetBestSize();
    // The width is the larger of the picture with 4 pixels to spare, here 76, and the label with
    // 8. The height is the picture, the label and 2 more.
    EXPECT_EQ(best.x, std::max(kSide + 4, label.x + 8));
    EXPECT_EQ(best.y, kSide + label.y + 2);
    EXPECT_EQ(place.button->GetName(), "CBitmapButton");
}

TEST(BitmapButtonTest, ReleasingOutsideSendsNoClick) {
    SButtonPlace place;
    place.move(36, 36);
    place.down();
    EXPECT_EQ(place.button->getPressCount(), 1);
    // This point lies outside the 200 x 150 button but still inside the frame. The release there
    // must reach the button through its mouse capture, and it must end the press without a click.
    place.move(300, 250);
    place.up();
    EXPECT_TRUE(place.clicks.empty());
    EXPECT_EQ(place.button->getPressCount(), 0);
    EXPECT_FALSE(place.button->HasCapture());
}

TEST(BitmapButtonTest, LeavingAndEnteringWhileHeldShowsPressedNormalPressedAndClicksOnce) {
    SButtonPlace place;
    place.move(36, 36);
    EXPECT_TRUE(near(place.picture("hover"), kHover));
    place.down();
    EXPECT_TRUE(near(place.picture("pressed"), kPressed));
    place.move(300, 250);
    // Leaving with the mouse held takes the press back, and entering again restores it below. The
    // mouse button is not released in between, so the whole sequence counts as one click.
    EXPECT_EQ(place.button->getPressCount(), 0);
    EXPECT_TRUE(near(place.picture("left"), kNormal));
    place.move(40, 40);
    EXPECT_EQ(place.button->getPressCount(), 1);
    EXPECT_TRUE(near(place.picture("entered"), kPressed));
    place.up();
    ASSERT_EQ(place.clicks.size(), 1u);
    EXPECT_EQ(place.clicks[0].id, 4711);
    EXPECT_EQ(place.clicks[0].object, place.button);
    // The click carries the type of the mouse event that caused it, here the release of the left
    // button.
    EXPECT_EQ(place.clicks[0].extra, long(wxEVT_LEFT_UP));
    EXPECT_EQ(place.button->getPressCount(), 0);
}

TEST(BitmapButtonTest, ADoubleClickSendsTwoClicks) {
    SButtonPlace place;
    place.move(36, 36);
    place.sim.MouseDblClick();
    vltest::pumpEvents(300);
    // The toolkit reports the second press of a double click as an event of its own kind. The
    // button has to treat it like a normal press, or one of the two clicks would be lost.
    ASSERT_EQ(place.clicks.size(), 2u);
    for (const SClick& click : place.clicks) {
        EXPECT_EQ(click.id, 4711);
        EXPECT_EQ(click.object, place.button);
    }
    EXPECT_EQ(place.button->getPressCount(), 0);
}

TEST(BitmapButtonTest, LosingTheCaptureReleasesThePress) {
    SButtonPlace place;
    place.move(36, 36);
    place.down();
    ASSERT_EQ(place.button->getPressCount(), 1);
    // The loss is only announced to the button; the simulated mouse button stays down and the
    // pointer stays where it was. That is why the hover picture is expected next and not the
    // normal one.
    wxMouseCaptureLostEvent lost(place.button->GetId());
    lost.SetEventObject(place.button);
    place.button->GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(place.button->getPressCount(), 0);
    EXPECT_TRUE(near(place.picture("capture-lost"), kHover));
    // The event made by hand takes no capture away, so one the button still holds is released here
    // before the mouse goes up.
    if (place.button->HasCapture()) place.button->ReleaseMouse();
    place.up();
}

// The rows of the button holding pixels of the colour, and the centre of each
// such row's run.
struct SLabelRows {
    std::vector<int> rows;
    std::vector<double> centres;
};

// Scans from the row top downwards and gives one entry for each text line: its first row and the
// horizontal centre of its pixels. The wide tolerance of 60 also catches the softened edges of the
// letters.
SLabelRows labelRows(const SButtonPlace& place, const wxImage& shot, const wxColour& colour, int top) {
    SLabelRows found;
    const wxSize size = place.button->GetSize();
    // The start value of -10 makes even a match in row 0 open a new line. The centre is written to
    // the last entry, so there has to be one by then.
    int lastRow = -10, first = 0, last = 0;
    for (int y = top; y < size.y; ++y) {
        int rowFirst = -1, rowLast = -1;
        for (int x = 0; x < size.x; ++x) {
            if (!near(place.shown(shot, x, y), colour, 60)) continue;
            if (rowFirst < 0) rowFirst = x;
            rowLast = x;
        }
        if (rowFirst < 0) continue;
        // A new text line starts after a gap of empty rows.
        if (y > lastRow + 1) {
            found.rows.push_back(y);
            found.centres.push_back(0);
            first = rowFirst;
            last = rowLast;
        }
        // The line's extent grows with each of its rows, and the centre is worked out anew. A line
        // whose pixels reach from 40 to 60 ends with a centre of 50.
        first = std::min(first, rowFirst);
        last = std::max(last, rowLast);
        found.centres.back() = (first + last) / 2.0;
        lastRow = y;
    }
    return found;
}

TEST(BitmapButtonTest, ALongLabelWrapsOntoCentredLinesAndANewLineBreaks) {
    struct SCase {
        const char* label;
        int width;
        size_t lines;
    };
    // At a width of 60 the three words stand on a line each, while 300 leaves room for all of them
    // on one. The line break in the last label splits it although the width would be enough.
    const SCase cases[] = {
        {"Create new project", 60, 3},
        {"Create new project", 300, 1},
        {"Open\nproject", 300, 2},
    };
    for (const SCase& c : cases) {
        SButtonPlace place(c.label, wxSize(c.width, 200));
        // Centres the picture in the button, in contrast to the default place at the top left.
        place.button->setToggle(true);
        const wxImage shot = place.shot(std::string("label-") + std::to_string(c.width) + "-" +
                                        std::to_string(c.lines));
        // The label lies below the picture.
        const SLabelRows rows = labelRows(place, shot, *wxBLACK, 0);
        EXPECT_EQ(rows.rows.size(), c.lines) << c.label << " at " << c.width;
        // Letters are not equally wide on both sides of the middle, so the centre of their pixels
        // may be up to 4 pixels off.
        for (double centre : rows.centres) EXPECT_NEAR(centre, c.width / 2.0, 4.0) << c.label << " at " << c.width;
    }
}

TEST(BitmapButtonTest, DisabledItShowsTheDarkenedPictureAndGreyLabel) {
    SButtonPlace place;
    // The darkened picture is already there before the button is disabled.
    const wxImage darkened = place.button->getDisabledImage().ConvertToImage();
    EXPECT_EQ(vltest::pixelAt(darkened, 10, 10), kDarkened);
    place.button->Enable(false);
    const wxImage shot = place.shot("disabled");
    EXPECT_TRUE(near(place.shown(shot, 36, 36), kDarkened, 1));
    const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    // The search starts two rows below the picture, so that its pixels cannot be taken for the
    // label. Grey must be found there and black must not.
    EXPECT_FALSE(labelRows(place, shot, grey, kSide + 2).rows.empty());
    EXPECT_TRUE(labelRows(place, shot, *wxBLACK, kSide + 2).rows.empty());
    place.button->Enable(true);
    vltest::pumpEvents(150);
    // No refresh of the test's own: enabling repaints.
    static vltest::CTempFolder folder;
    const wxImage again = vltest::takeScreenshot(vltest::screenshotFolder(folder.path()) + "/button-enabled.png");
    EXPECT_TRUE(near(place.shown(again, 36, 36), kNormal, 1));
}

TEST(BitmapButtonTest, WithoutTheHoverOrPressedPictureNothingIsDrawn) {
    // The first round leaves out the hover picture and the second the pressed one; the normal
    // picture is there in both. Every fourth pixel in both directions is probed, 18 x 18 points,
    // and none may show its colour.
    for (int missing = 0; missing < 2; ++missing) {
        SButtonPlace place("", wxSize(kSide, kSide), missing == 0 ? wxBitmap() : solid(kHover),
                           missing == 1 ? wxBitmap() : solid(kPressed));
        const wxImage shot = place.shot("missing-" + std::to_string(missing));
        int normal = 0;
        for (int y = 0; y < kSide; y += 4)
            for (int x = 0; x < kSide; x += 4) normal += near(place.shown(shot, x, y), kNormal) ? 1 : 0;
        EXPECT_EQ(normal, 0) << missing;
    }
}

TEST(BitmapButtonTest, ThePictureSitsTopLeftUnlessCentred) {
    SButtonPlace place("", wxSize(200, 200));
    wxImage shot = place.shot("top-left");
    EXPECT_TRUE(near(place.shown(shot, 0, 0), kNormal));
    EXPECT_TRUE(near(place.shown(shot, kSide - 1, kSide - 1), kNormal));
    EXPECT_TRUE(near(place.shown(shot, kSide + 1, kSide + 1), kBack));
    place.button->setToggle(true);
    EXPECT_TRUE(place.button->isImageCentered());
    shot = place.shot("centred");
    // Half of what the picture leaves free: (200 - 72) / 2 = 64. The picture therefore covers 64
    // to 135 in both directions, and 63 must show the background.
    const int left = (200 - kSide) / 2;
    EXPECT_TRUE(near(place.shown(shot, 10, 10), kBack));
    EXPECT_TRUE(near(place.shown(shot, left, left), kNormal));
    EXPECT_TRUE(near(place.shown(shot, left + kSide - 1, left + kSide - 1), kNormal));
    EXPECT_TRUE(near(place.shown(shot, left - 1, left - 1), kBack));
}

TEST(BitmapButtonTest, AnimatingMakesOneAnimatorAndStoppingWithoutOneDoesNothing) {
    SButtonPlace place;
    EXPECT_EQ(place.button->setAnimated(false), wxTHREAD_NO_ERROR);
    EXPECT_EQ(place.button->getAnimator(), nullptr);
    EXPECT_EQ(place.button->setAnimated(true), wxTHREAD_NO_ERROR);
    CBitmapButton::CButtonAnimator* first = place.button->getAnimator();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getOwner(), place.button);
    // Switching the animation on twice keeps the animator already there; switching it off removes
    // it. The calls report success with the thread library's code for no error.
    EXPECT_EQ(place.button->setAnimated(true), wxTHREAD_NO_ERROR);
    EXPECT_EQ(place.button->getAnimator(), first);
    EXPECT_EQ(place.button->setAnimated(false), wxTHREAD_NO_ERROR);
    EXPECT_EQ(place.button->getAnimator(), nullptr);
}

TEST(BitmapButtonTest, EnteringFadesTheHoverPictureInElevenTicks) {
    SButtonPlace place;
    place.button->setAnimated(true);
    CBitmapButton::CButtonAnimator* animator = place.button->getAnimator();
    EXPECT_FALSE(place.button->isFading());
    // At rest the opaque hover picture is not seen.
    EXPECT_TRUE(near(place.picture("fade-rest"), kNormal));

    // The ticks are counted by hand: nothing is pumped while they run.
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    enter.SetEventObject(place.button);
    // The event goes directly to the button, and the pointer stays away. Only the fade's start is
    // caused here; the steps are made by the loop below.
    place.button->GetEventHandler()->ProcessEvent(enter);
    EXPECT_TRUE(place.button->isFading());
    int ticks = 0;
    // The limit of 50 ends the loop if the blend never arrives at 1; the count checked afterwards
    // then fails the test instead of hanging it.
    while (animator->getBlend() < 1 && ticks < 50) {
        place.button->stepFade();
        ++ticks;
    }
    EXPECT_EQ(ticks, 11);
    // An exact comparison is meant: the last step has to land on 1 itself, not just near it.
    EXPECT_EQ(animator->getBlend(), 1.0);
    EXPECT_FALSE(place.button->isFading());
    EXPECT_TRUE(near(place.picture("fade-in"), kHover));

    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(place.button);
    // Leaving runs the same fade backwards from the full blend, again in 11 steps.
    place.button->GetEventHandler()->ProcessEvent(leave);
    EXPECT_TRUE(place.button->isFading());
    ticks = 0;
    while (animator->getBlend() > 0 && ticks < 50) {
        place.button->stepFade();
        ++ticks;
    }
    EXPECT_EQ(ticks, 11);
    EXPECT_FALSE(place.button->isFading());
    EXPECT_TRUE(near(place.picture("fade-out"), kNormal));
}

TEST(BitmapButtonTest, TheTimerRunsTheFadeToItsEnd) {
    SButtonPlace place;
    place.button->setAnimated(true);
    place.move(36, 36);
    ASSERT_TRUE(place.button->isHover());
    // Here the real timer makes the steps, so events are handled for long enough to let the fade
    // finish before the blend is read.
    vltest::pumpEvents(600);
    EXPECT_EQ(place.button->getAnimator()->getBlend(), 1.0);
    EXPECT_FALSE(place.button->isFading());
    EXPECT_TRUE(near(place.picture("timer-in"), kHover));
    place.move(300, 250);
    vltest::pumpEvents(600);
    EXPECT_EQ(place.button->getAnimator()->getBlend(), 0.0);
    EXPECT_TRUE(near(place.picture("timer-out"), kNormal));
}

TEST(BitmapButtonTest, TheHoverAlphaIsCappedByTheBlend) {
    wxImage translucent(kSide, kSide);
    translucent.SetRGB(wxRect(0, 0, kSide, kSide), kHover.Red(), kHover.Green(), kHover.Blue());
    translucent.InitAlpha();
    // The first row gets an alpha of 40 and the rest keeps the full 255, so one picture shows both
    // how the blend limits a pixel and how a fainter pixel is left alone.
    for (int x = 0; x < kSide; ++x) translucent.SetAlpha(x, 0, 40);
    struct SCase {
        bool withAlpha;
        double blend;
        int opaqueAlpha;  // of a pixel that was opaque
        int rowAlpha;     // of the first row's pixels
    };
    // A pixel gets the smaller of its own alpha and the blend times 255, rounded down. A blend of
    // 0.5 limits to 127, so 255 becomes 127 and 40 stays. A blend of 0.1 limits to 25, which
    // lowers both. A blend of 2.0 acts like 1.0, and a picture without alpha is treated as opaque
    // throughout.
    const SCase cases[] = {{true, 0.5, 127, 40}, {true, 0.1, 25, 25}, {true, 1.0, 255, 40},
                           {false, 0.0, 0, 0},   {false, 0.5, 127, 127}, {true, 2.0, 255, 40}};
    for (const SCase& c : cases) {
        SButtonPlace place("", wxSize(kSide, kSide), c.withAlpha ? wxBitmap(translucent) : solid(kHover));
        const wxImage blended = place.button->makeHoverBlend(c.blend).ConvertToImage();
        // The result has an alpha channel even when the hover picture had none, as the fade is
        // made with it.
        ASSERT_TRUE(blended.HasAlpha());
        EXPECT_EQ(blended.GetAlpha(5, 5), c.opaqueAlpha) << c.blend;
        EXPECT_EQ(blended.GetAlpha(5, 0), c.rowAlpha) << c.blend;
    }
}

}  // namespace
