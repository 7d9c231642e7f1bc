// The title dialog and the subtitle element's timing dialog over the shipped
// skin, med.xrc and English pack (this program is built beside the editor's
// data), run in their real modal loops on an Xvfb of the program's own:
// the resources' controls, the seconds texts, the sliders' ranges and
// labels, OK, Cancel, Abort and the close box, the empty-title refusal,
// help, and a screenshot of each judged by its pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/frame/EditGraphicElementDialog.h"
#include "editor/frame/EditTitleDialog.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"

using med::CEditGraphicElementDialog;
using med::CEditTitleDialog;
using med::CRivazAdozezApp;

namespace {

// The services object's temporary and settings folders are the test's own.
vltest::CTempFolder g_home;
// Runs while the program's statics are set up, before any test, so code that reads these variables
// later gets the test's folder. It has to stay below g_home, because statics of one source file
// are initialised from top to bottom and the path is taken from that object here.
const bool g_environment = [] {
    ::setenv("TMPDIR", g_home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    // The value only gives the static something to hold; the call is made for its effect, ahead of
    // the first localised text a test asks for.
    return wxutil::installStringLocalizer();
}();
// Registered before the tests start; GoogleTest sets the environment up ahead of the first test
// and then owns and deletes the object.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Message boxes are answered with OK at once and kept; every other modal
// loop runs the action.
class CScript : public vltest::CInsideModal {
public:
    // Copies of what a box would have shown, taken as it opens, so a test can look at them after
    // the dialogs are gone.
    struct SBox {
        wxString caption, message;
        long style;
    };
    // The base class gets its lambda before the member boxes is constructed. That works because
    // the lambda only runs when a dialog opens, which must not happen before this constructor is
    // done.
    explicit CScript(std::function<void(wxDialog*)> action)
        : vltest::CInsideModal(std::move(action), [this](wxDialog* dialog) {
              auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
              // With wxID_NONE a wxWidgets modal hook lets the dialog run as usual, while another
              // value becomes the dialog's result without showing it.
              if (!box) return int(wxID_NONE);
              boxes.push_back({box->GetTitle(), box->GetMessage(), box->GetMessageDialogStyle()});
              return int(wxID_OK);
          }) {}
    std::vector<SBox> boxes;
};

// Looks a control up by its resource name. A control that is absent and one of another class both
// give null and a recorded failure, but the test runs on, so a caller that uses the result
// directly depends on the control being there.
template <class T>
T* find(const wxWindow* dialog, const char* name) {
    T* found = dynamic_cast<T*>(dialog->FindWindow(wxXmlResource::GetXRCID(name)));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The word "missing" stands for a label that was not found, so the caller's comparison fails with
// a readable text and no null pointer is used.
wxString label(const wxWindow* dialog, const char* name) {
    auto* text = find<wxStaticText>(dialog, name);
    return text ? text->GetLabel() : wxString("missing");
}

// Does nothing more when the button is absent, as find has already recorded the failure. A modal
// loop that waits for this click then stays open unless something else ends it.
void click(wxWindow* dialog, const char* name) {
    if (auto* button = find<wxButton>(dialog, name)) vltest::click(button);
}

// Moves the slider as a drag does: value, then its scroll events.
void drag(wxWindow* dialog, const char* name, int position) {
    auto* slider = find<wxSlider>(dialog, name);
    if (!slider) return;
    // Setting the value from code sends no scroll event, so a dialog would not notice the move.
    // The three events below follow it as they would at the end of a drag, whichever of them the
    // dialog listens to.
    slider->SetValue(position);
    for (wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
        // The position is read back from the slider, so the event carries what the slider really
        // holds after SetValue, not just what was asked for.
        wxScrollEvent event(type, slider->GetId(), slider->GetValue(), wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
}

// Pixels inside the window's screen rectangle that satisfy the test.
template <class Test>
int countPixels(const wxImage& shot, const wxWindow* window, Test test) {
    // Screen coordinates serve directly as picture coordinates, since the shot is of the whole
    // screen. The part of the window beyond the screen's edge is cut off; with nothing left the
    // rectangle is empty, the loops do not run and the count is 0.
    const wxRect rect = window->GetScreenRect().Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
    int count = 0;
    // GetBottom() and GetRight() name the last row and column inside the rectangle, hence the
    // "less or equal" in both loops.
    for (int y = rect.y; y <= rect.GetBottom(); ++y) {
        for (int x = rect.x; x <= rect.GetRight(); ++x) count += test(vltest::pixelAt(shot, x, y)) ? 1 : 0;
    }
    return count;
}

// Dark means an average below 100 per channel: (99, 99, 99) adds up to 297 and counts, (100, 100,
// 100) adds up to 300 and does not. The pale edges of smoothed letters are left out, so the tests
// compare with modest minimum counts.
bool isInk(const wxColour& c) { return c.Red() + c.Green() + c.Blue() < 3 * 100; }
// The theme's selection and slider fill.
bool isHighlight(const wxColour& c) { return c.Blue() > 150 && c.Red() < 110 && c.Blue() > c.Green() + 40; }

// Light pixels among the highlight's rows and columns inside the window:
// the letters of selected text.
int lightInsideHighlight(const wxImage& shot, const wxWindow* window) {
    const wxRect rect = window->GetScreenRect().Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
    // The letters are not highlight coloured themselves, so they are found in two passes: first
    // the box around the highlight, then the light pixels within it. Counting light pixels in the
    // whole window would take in its white background too.
    wxRect box;
    for (int y = rect.y; y <= rect.GetBottom(); ++y) {
        for (int x = rect.x; x <= rect.GetRight(); ++x) {
            if (!isHighlight(vltest::pixelAt(shot, x, y))) continue;
            // The first hit starts the box and later ones stretch it. Hits at (10, 5) and (14, 8)
            // give a box at (10, 5) that is 5 wide and 4 high.
            box = box.IsEmpty() ? wxRect(x, y, 1, 1) : box.Union(wxRect(x, y, 1, 1));
        }
    }
    // Without a single highlight pixel the box is still 0 by 0, so the loops are skipped and the
    // answer is 0.
    int light = 0;
    for (int y = box.y; y < box.y + box.height; ++y) {
        for (int x = box.x; x < box.x + box.width; ++x) {
            const wxColour c = vltest::pixelAt(shot, x, y);
            light += c.Red() > 200 && c.Green() > 200 && c.Blue() > 200 ? 1 : 0;
        }
    }
    return light;
}

// A wrapped label's text as one line.
wxString unwrapped(wxString text) {
    // Wrapping puts line breaks where spaces were, at places that depend on the font and the
    // width. Turning them back lets a test compare the sentence alone. The text is passed by
    // value, so the caller's string keeps its breaks.
    text.Replace("\n", " ");
    return text;
}

// Opaque pixels of the skin picture that the screen shows unlike the
// picture at the bitmap's place; -1 when the picture cannot be read.
int iconMismatches(const wxImage& shot, const wxStaticBitmap* icon, const char* skinName) {
    wxImage picture;
    if (!picture.LoadFile(med::CSkinManager::getInstance()->getFilePath(skinName).GetFullPath(), wxBITMAP_TYPE_PNG))
        return -1;
    // The picture is taken to be centred in its control, so half of the spare room is added on
    // each side: a 32 pixel picture in a 40 pixel control starts 4 pixels in.
    const wxPoint origin = icon->GetScreenPosition() +
                           wxPoint((icon->GetSize().x - picture.GetWidth()) / 2,
                                   (icon->GetSize().y - picture.GetHeight()) / 2);
    int wrong = 0;
    for (int y = 0; y < picture.GetHeight(); ++y) {
        for (int x = 0; x < picture.GetWidth(); ++x) {
            // A pixel that is not fully opaque is mixed with the background on the screen, so its
            // colour cannot be foretold from the picture. A picture without an alpha channel is
            // compared in full.
            if (picture.HasAlpha() && picture.GetAlpha(x, y) != 255) continue;
            const wxColour want(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y));
            if (vltest::pixelAt(shot, origin.x + x, origin.y + y) != want) ++wrong;
        }
    }
    return wrong;
}

// Each test gets a fresh, shown parent frame, while the language and the resources are loaded once
// per suite. The helpers build the dialog, run it in its modal loop with a script inside, and
// queue it for deletion afterwards.
class EditDialogsTest : public ::testing::Test {
protected:
    // ElementDialogTest inherits this, and GoogleTest calls it for each suite, so the resources
    // are loaded a second time when both suites run in one process. Loading them again must
    // therefore keep working.
    static void SetUpTestSuite() {
        CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
        // The texts come from the built English pack.
        services->setLanguage("en-us");
        ASSERT_TRUE(services->loadXrcResources());
    }
    void SetUp() override {
        // The fixed place and size leave room for the dialogs on the screen and give the centring
        // test a known frame to measure against.
        m_pParent = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(0, 0), wxSize(1000, 720));
        m_pParent->Show();
    }
    void TearDown() override {
        m_pParent->Destroy();
        // Destroy() only marks a top-level window; it is deleted later from the event loop.
        // Waiting until the list is empty also clears the dialogs the test destroyed, so the next
        // test starts with no window of this one.
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
        // The help test installs a function that refers to a local variable of its body. It is
        // dropped here so that no later test can call it.
        CRivazAdozezApp::hooks().displayHelp = nullptr;
    }

    wxImage screenshot(wxWindow* window, const std::string& name) {
        // The picture is taken of the screen, so the window must lie on top of the others.
        // Update() then carries out the repaint that Refresh() has only asked for.
        window->Raise();
        window->Refresh();
        window->Update();
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_shots.path()) + "/" + name + ".png");
    }

    // A title dialog over the parent, run with title and the action inside.
    bool runTitle(wxString& title, std::function<void(wxDialog*)> inside) {
        // Made with new because Destroy() deletes the dialog later, from the event loop; an object
        // on the stack would be deleted twice.
        auto* dialog =
            new CEditTitleDialog(m_pParent, "Edit slideshow title", "Please enter your title for this slideshow");
        // The script must be in place before run() enters the modal loop, since the action is what
        // ends that loop. Without it the call would wait for a user.
        CScript script(std::move(inside));
        const bool result = dialog->run(title);
        dialog->Destroy();
        return result;
    }

    wxFrame* m_pParent = nullptr;
    vltest::CTempFolder m_shots;
};

// --- seconds ---

TEST(FormatSecondsTest, MinutesFromSixtyOnWithTwoDigitSeconds) {
    // The rows sit around the changes of format: 59 stays in seconds and 60 turns into minutes, 69
    // needs the leading zero. There is no hour part, so 3600 is 60:00 and 36005, which is 600
    // times 60 plus 5, is 600:05.
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "0s"},      {1, "1s"},      {45, "45s"},     {59, "59s"},      {60, "1:00"},
                 {61, "1:01"},   {69, "1:09"},   {70, "1:10"},    {125, "2:05"},    {599, "9:59"},
                 {600, "10:00"}, {3599, "59:59"}, {3600, "60:00"}, {36005, "600:05"}};
    for (const auto& c : cases) EXPECT_EQ(CEditGraphicElementDialog::formatSeconds(c.seconds), c.text) << c.seconds;
}

// --- resources ---

TEST_F(EditDialogsTest, ResourcesHoldEveryControlWithItsKind) {
    const struct {
        const char* resource;
        const char* control;
        wxClassInfo* kind;
    } cases[] = {
        {"med.EditTitleDialog", "TitleEdit", wxCLASSINFO(wxTextCtrl)},
        {"med.EditTitleDialog", "OkButton", wxCLASSINFO(wxButton)},
        {"med.EditTitleDialog", "CancelButton", wxCLASSINFO(wxButton)},
        {"med.EditTitleDialog", "FirstTextLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditTitleDialog", "SecondTextLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditTitleDialog", "TopLeftIcon", wxCLASSINFO(wxStaticBitmap)},
        {"med.EditGraphicElementDialog", "DurationSlider", wxCLASSINFO(wxSlider)},
        {"med.EditGraphicElementDialog", "FadeInOutSlider", wxCLASSINFO(wxSlider)},
        {"med.EditGraphicElementDialog", "MinDurationLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditGraphicElementDialog", "MaxDurationLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditGraphicElementDialog", "CurDurationLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditGraphicElementDialog", "MinFadeInOutLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditGraphicElementDialog", "MaxFadeInOutLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditGraphicElementDialog", "CurFadeInOutLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditGraphicElementDialog", "FirstTextLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditGraphicElementDialog", "SecondTextLabel", wxCLASSINFO(wxStaticText)},
        {"med.EditGraphicElementDialog", "OkButton", wxCLASSINFO(wxButton)},
        {"med.EditGraphicElementDialog", "AbortButton", wxCLASSINFO(wxButton)},
        {"med.EditGraphicElementDialog", "HelpButton", wxCLASSINFO(wxButton)},
        {"med.EditGraphicElementDialog", "TopLeftIcon", wxCLASSINFO(wxStaticBitmap)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + " " + c.control);
        // Each row loads the resource into a plain wxDialog, not into the program's dialog
        // classes, so what is checked is the resource alone. It never enters a modal loop and can
        // live on the stack.
        wxDialog dialog;
        ASSERT_TRUE(wxXmlResource::Get()->LoadDialog(&dialog, m_pParent, c.resource));
        dialog.Fit();
        wxWindow* control = dialog.FindWindow(wxXmlResource::GetXRCID(c.control));
        ASSERT_NE(control, nullptr);
        // IsKindOf also accepts a class derived from the expected one. On a failure the class
        // really found is printed.
        EXPECT_TRUE(control->IsKindOf(c.kind)) << control->GetClassInfo()->GetClassName();
        // Laid out inside the dialog, not squeezed away.
        EXPECT_TRUE(control->IsShown());
        EXPECT_GT(control->GetSize().x, 0);
        EXPECT_GT(control->GetSize().y, 0);
        wxPoint position;
        // GetPosition() is relative to the direct parent, so the offsets are added up to the
        // dialog: a control at (10, 5) in a panel at (0, 60) lies at (10, 65).
        for (const wxWindow* w = control; w && w != &dialog; w = w->GetParent()) position += w->GetPosition();
        const wxRect inside(wxPoint(0, 0), dialog.GetClientSize());
        // The whole rectangle must lie in the client area; a control that sticks out by one pixel
        // on any side fails.
        EXPECT_TRUE(inside.Contains(wxRect(position, control->GetSize()))) << position.x << "," << position.y;
    }
}

TEST_F(EditDialogsTest, EnglishPackHoldsTheDialogsTexts) {
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"med.CEditTitleDialog.notitle.title", "Missing title"},
        {"med.CEditTitleDialog.notitle.message", "Please enter a title"},
        {"med.CEditGraphicElementDialog.editsubtitle", "Subtitle element"},
        {"med.CEditGraphicElementDialog.editsubtitle.description",
         "In this dialog you can edit the display times of a subtitle element."},
        {"med.CEditGraphicElementDialog.untilendofvideo", "Until end of video"},
        {"med.CEditGraphicElementDialog.nofade", "no fading"},
    };
    // The second argument equals none of the expected texts, so getting it back cannot pass for a
    // text of the pack.
    for (const auto& c : cases) EXPECT_EQ(peru::localizeToWx(c.key, "not in the pack"), c.text) << c.key;
}

// --- the title dialog ---

TEST_F(EditDialogsTest, TitleDialogShowsTheCallersTextsAndTheTitle) {
    wxString title = "Summer 2026";
    wxString caption, first, second, edited;
    bool iconSet = false;
    wxPoint dialogCentre, parentCentre;
    // The controls exist only until the dialog is destroyed, so the action copies what it sees
    // into locals. The checks follow once the loop has ended.
    runTitle(title, [&](wxDialog* d) {
        caption = d->GetTitle();
        first = label(d, "FirstTextLabel");
        second = label(d, "SecondTextLabel");
        edited = find<wxTextCtrl>(d, "TitleEdit")->GetValue();
        iconSet = find<wxStaticBitmap>(d, "TopLeftIcon")->GetBitmap().IsOk();
        // Position plus half the size is the centre; the two centres are compared because the
        // dialog should open over the middle of its parent.
        dialogCentre = d->GetScreenRect().GetPosition() + d->GetSize() / 2;
        parentCentre = m_pParent->GetScreenRect().GetPosition() + m_pParent->GetSize() / 2;
        click(d, "CancelButton");
    });
    EXPECT_EQ(caption, "Edit slideshow title");
    EXPECT_EQ(first, "Edit slideshow title");
    EXPECT_EQ(unwrapped(second), "Please enter your title for this slideshow");
    EXPECT_EQ(edited, "Summer 2026");
    EXPECT_TRUE(iconSet);
    EXPECT_NEAR(dialogCentre.x, parentCentre.x, 2);
    EXPECT_NEAR(dialogCentre.y, parentCentre.y, 30);
}

TEST_F(EditDialogsTest, TitleDialogAnswersByButton) {
    // The rows fix that run() writes the title back only on OK: both leaving rows type "Other" and
    // still expect "Old". Blanks are neither trimmed nor refused, so "   " comes back as three
    // blanks.
    const struct {
        const char* name;
        const char* typed;      // null: left as opened
        const char* button;     // null: the close box
        bool result;
        const char* title;
    } cases[] = {
        {"ok with a new text", "Winter", "OkButton", true, "Winter"},
        {"ok unchanged", nullptr, "OkButton", true, "Old"},
        {"blanks are a title", "   ", "OkButton", true, "   "},
        {"cancel keeps the title", "Other", "CancelButton", false, "Old"},
        {"close box keeps the title", "Other", nullptr, false, "Old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxString title = "Old";
        CScript script([&](wxDialog* d) {
            if (c.typed) find<wxTextCtrl>(d, "TitleEdit")->SetValue(c.typed);
            if (c.button) click(d, c.button);
            else d->Close();
        });
        auto* dialog = new CEditTitleDialog(m_pParent, "Caption", "Explanation");
        EXPECT_EQ(dialog->run(title), c.result);
        dialog->Destroy();
        EXPECT_EQ(title, c.title);
        // None of these rows leaves the field empty, so no refusal may appear, not even when the
        // dialog is left by Cancel or the close box.
        EXPECT_TRUE(script.boxes.empty());
    }
}

TEST_F(EditDialogsTest, EmptyTitleIsRefusedAndTheDialogStaysOpen) {
    wxString title = "Old";
    bool openAfterRefusal = false;
    size_t boxesAtRefusal = 0;
    // Lets the action reach the script that is being built from it. It is set right after the
    // construction, before run() can call the action.
    CScript* seen = nullptr;
    CScript script([&](wxDialog* d) {
        find<wxTextCtrl>(d, "TitleEdit")->SetValue("");
        click(d, "OkButton");
        // The click returns after the refusal, because the script answers the message box at once.
        // The dialog must then still be in its loop, and the second text and click finish it.
        openAfterRefusal = d->IsModal() && d->IsShown();
        boxesAtRefusal = seen->boxes.size();
        find<wxTextCtrl>(d, "TitleEdit")->SetValue("New");
        click(d, "OkButton");
    });
    seen = &script;
    auto* dialog = new CEditTitleDialog(m_pParent, "Caption", "Explanation");
    EXPECT_TRUE(dialog->run(title));
    dialog->Destroy();
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(boxesAtRefusal, 1u);
    // One box at the refusal and still one at the end: the second OK, with "New" in the field, was
    // accepted without a message.
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Missing title");
    EXPECT_EQ(script.boxes[0].message, "Please enter a title");
    EXPECT_TRUE(script.boxes[0].style & wxICON_ERROR);
    EXPECT_TRUE(script.boxes[0].style & wxOK);
    EXPECT_EQ(title, "New");
}

// Here the keys go through the window system like a user's, not as events handed to a control, so
// focus, the opening selection and the default button are covered too.
TEST_F(EditDialogsTest, TitleDialogKeysTypeReturnAndEscape) {
    // Typing replaces the opened title; Return is OK, Escape is Cancel.
    const struct {
        const char* name;
        const char* typed;
        int key;
        bool result;
        const char* title;
        size_t boxes;
    } cases[] = {
        {"typed and return", "abc", WXK_RETURN, true, "abc", 0},
        {"erased and return", "", WXK_BACK, false, "Old", 1},
        {"typed and escape", "xyz", WXK_ESCAPE, false, "Old", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxString title = "Old";
        CScript script([&](wxDialog* d) {
            auto* edit = find<wxTextCtrl>(d, "TitleEdit");
            edit->SetFocus();
            // Simulated keys go to whichever window has the focus, and the focus arrives through
            // the event loop. Without this wait the first letters could land elsewhere; it gives
            // up after two seconds.
            vltest::pumpEventsUntil([edit] { return wxWindow::FindFocus() == edit; }, 2000);
            wxUIActionSimulator keys;
            // The row that erases has an empty text and skips this, so its Backspace meets the
            // title as it was opened, fully selected, and removes all of it.
            if (*c.typed) keys.Text(c.typed);
            keys.Char(c.key);
            vltest::pumpEvents(50);
            if (c.key == WXK_BACK) {
                // Return on the emptied field is refused; Escape leaves.
                keys.Char(WXK_RETURN);
                // The keys are handled only as events are pumped. Waiting for the refusal makes
                // sure that Return has been dealt with before Escape closes the dialog, so the row
                // ends with one box and the old title.
                vltest::pumpEventsUntil([&] { return !script.boxes.empty(); }, 2000);
                keys.Char(WXK_ESCAPE);
            }
        });
        auto* dialog = new CEditTitleDialog(m_pParent, "Caption", "Explanation");
        EXPECT_EQ(dialog->run(title), c.result);
        dialog->Destroy();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(script.boxes.size(), c.boxes);
    }
}

TEST_F(EditDialogsTest, TitleDialogScreenshot) {
    wxString title = "My holiday";
    wxImage shot;
    // Each start value fails its check if the action never gets to measure. The -2 differs from
    // the -1 that iconMismatches gives for an unreadable picture, so the two cases can be told
    // apart.
    int mismatches = -2, white = 0, topArea = 0, captionInk = 0, selected = 0, selectedLetters = 0;
    CScript script([&](wxDialog* d) {
        // One shot serves all the counts below. They run inside the loop because they need the
        // live controls' places on the screen.
        shot = screenshot(d, "edit_title_dialog");
        auto* top = find<wxWindow>(d, "TopStatusPanel");
        mismatches = iconMismatches(shot, find<wxStaticBitmap>(d, "TopLeftIcon"), "32x32_edit_title.png");
        white = countPixels(shot, top, [](const wxColour& c) { return c == *wxWHITE; });
        topArea = top->GetSize().x * top->GetSize().y;
        captionInk = countPixels(shot, find<wxWindow>(d, "FirstTextLabel"), isInk);
        selected = countPixels(shot, find<wxWindow>(d, "TitleEdit"), isHighlight);
        selectedLetters = lightInsideHighlight(shot, find<wxWindow>(d, "TitleEdit"));
        click(d, "OkButton");
    });
    auto* dialog = new CEditTitleDialog(m_pParent, "Edit slideshow title", "Please enter your title for this slideshow");
    EXPECT_TRUE(dialog->run(title));
    dialog->Destroy();
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(mismatches, 0);
    // The white head with the icon and both lines on it.
    EXPECT_GT(white, topArea / 2);
    EXPECT_GT(captionInk, 40);
    // The title opens selected, its letters light on the highlight.
    EXPECT_GT(selected, 300);
    EXPECT_GT(selectedLetters, 30);
    EXPECT_EQ(title, "My holiday");
}

// --- the element dialog ---

class ElementDialogTest : public EditDialogsTest {
protected:
    // A dialog with that longest duration (none: as the resource has it),
    // run with the values and the action inside.
    bool runElement(const double* maximum, double& duration, double& fade, std::function<void(wxDialog*)> inside) {
        // Both numbers go in and come out: run() starts from them and replaces them, with the
        // slider positions on OK and with -1 when the dialog is left otherwise.
        auto* dialog = new CEditGraphicElementDialog(m_pParent);
        // The limit has to be set before run(), because the opening position is fitted into it:
        // with 12.9 as the limit, a duration of 30 opens at 12.
        if (maximum) dialog->setMaxDuration(*maximum);
        CScript script(std::move(inside));
        const bool result = dialog->run(duration, fade);
        dialog->Destroy();
        return result;
    }
};

TEST_F(ElementDialogTest, OpensWithRangeLabelsAndTexts) {
    // The dialog is only constructed here and never run, so these labels and ranges must already
    // be set by the constructor.
    auto* dialog = new CEditGraphicElementDialog(m_pParent);
    auto* duration = find<wxSlider>(dialog, "DurationSlider");
    auto* fade = find<wxSlider>(dialog, "FadeInOutSlider");
    EXPECT_EQ(label(dialog, "MinDurationLabel"), wxString::Format("%ds", duration->GetMin()));
    // The longest duration can pass a minute and so goes through formatSeconds, while the other
    // three ends are compared as plain seconds.
    EXPECT_EQ(label(dialog, "MaxDurationLabel"), CEditGraphicElementDialog::formatSeconds(duration->GetMax()));
    EXPECT_EQ(label(dialog, "MinFadeInOutLabel"), wxString::Format("%ds", fade->GetMin()));
    EXPECT_EQ(label(dialog, "MaxFadeInOutLabel"), wxString::Format("%ds", fade->GetMax()));
    EXPECT_EQ(duration->GetMin(), 1);
    EXPECT_EQ(fade->GetMin(), 0);
    EXPECT_EQ(fade->GetMax(), 10);
    EXPECT_EQ(label(dialog, "FirstTextLabel"), "Subtitle element");
    EXPECT_EQ(unwrapped(label(dialog, "SecondTextLabel")),
              "In this dialog you can edit the display times of a subtitle element.");
    EXPECT_TRUE(find<wxStaticBitmap>(dialog, "TopLeftIcon")->GetBitmap().IsOk());
    dialog->Destroy();
}

TEST_F(ElementDialogTest, LongestDurationIsTruncatedAndNeverBelowOneStep) {
    const struct {
        // Fractions are cut off, not rounded: 125.99 gives 125. The slider needs an end above its
        // start of 1, so 1.7, which would be cut to 1, gives 2, as do negative values and
        // not-a-number. Huge values stop at INT_MAX / 2, or 1073741823.
        double seconds;
        int maximum;
        const char* text;
    } cases[] = {
        {12.9, 12, "12s"},
        {60.0, 60, "1:00"},
        {125.99, 125, "2:05"},
        {3600.5, 3600, "60:00"},
        // Less left than the shortest duration: one step above it.
        {1.7, 2, "2s"},
        {0.4, 2, "2s"},
        {-8.0, 2, "2s"},
        {std::nan(""), 2, "2s"},
        // Beyond any video: a bound far above, with no overflow on the way.
        {1e12, INT_MAX / 2, nullptr},
        {std::numeric_limits<double>::infinity(), INT_MAX / 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto* dialog = new CEditGraphicElementDialog(m_pParent);
        dialog->setMaxDuration(c.seconds);
        auto* slider = find<wxSlider>(dialog, "DurationSlider");
        EXPECT_EQ(slider->GetMax(), c.maximum);
        EXPECT_EQ(slider->GetMin(), 1);
        // The two huge rows have no text of their own and are compared with formatSeconds of the
        // limit; 1073741823 seconds come out as 17895697:03.
        EXPECT_EQ(label(dialog, "MaxDurationLabel"),
                  c.text ? wxString(c.text) : CEditGraphicElementDialog::formatSeconds(c.maximum));
        dialog->Destroy();
    }
}

TEST_F(ElementDialogTest, OpensAtTheValuesTruncatedIntoTheRanges) {
    const struct {
        // Values are cut to whole seconds and then held in the slider's range: 5.8 opens at 5, 30
        // at the limit of 12, a fade of -3 at 0 and one of 99 at 10. A duration that is not a
        // number opens at the shortest, 1. The last duration position and fade position 0 show
        // words in place of seconds.
        double maximum, duration, fade;
        int durationPosition, fadePosition;
        const char *durationText, *fadeText;
    } cases[] = {
        {12.9, 5.8, 2.7, 5, 2, "5s", "2s"},
        {12.9, 30.0, 0.0, 12, 0, "Until end of video", "no fading"},
        {12.9, 12.0, 10.0, 12, 10, "Until end of video", "10s"},
        {600.0, 125.5, 1.0, 125, 1, "2:05", "1s"},
        {600.0, 0.0, -3.0, 1, 0, "1s", "no fading"},
        {600.0, std::nan(""), 99.0, 1, 10, "1s", "10s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        // Copies, because run() overwrites both and the row itself is constant.
        double duration = c.duration, fade = c.fade;
        int durationPosition = -1, fadePosition = -1;
        wxString durationText, fadeText;
        EXPECT_TRUE(runElement(&c.maximum, duration, fade, [&](wxDialog* d) {
            durationPosition = find<wxSlider>(d, "DurationSlider")->GetValue();
            fadePosition = find<wxSlider>(d, "FadeInOutSlider")->GetValue();
            durationText = label(d, "CurDurationLabel");
            fadeText = label(d, "CurFadeInOutLabel");
            click(d, "OkButton");
        }));
        EXPECT_EQ(durationPosition, c.durationPosition);
        EXPECT_EQ(fadePosition, c.fadePosition);
        EXPECT_EQ(durationText, c.durationText);
        EXPECT_EQ(fadeText, c.fadeText);
        // OK hands back the positions as whole seconds.
        EXPECT_EQ(duration, static_cast<double>(c.durationPosition));
        EXPECT_EQ(fade, static_cast<double>(c.fadePosition));
    }
}

TEST_F(ElementDialogTest, DraggedSlidersShowSecondsEndOfVideoAndNoFading) {
    const double maximum = 12.9;
    // The limit of 12.9 makes 12 the last position. The steps leave and come back to both special
    // positions, 12 for the duration and 0 for the fade, so the words must go and return. The last
    // step for each slider decides the result, 9 and 3.
    const struct {
        const char* slider;
        int position;
        const char* label;
        const char* text;
    } steps[] = {
        {"DurationSlider", 12, "CurDurationLabel", "Until end of video"},
        {"DurationSlider", 11, "CurDurationLabel", "11s"},
        {"DurationSlider", 1, "CurDurationLabel", "1s"},
        {"DurationSlider", 12, "CurDurationLabel", "Until end of video"},
        {"FadeInOutSlider", 0, "CurFadeInOutLabel", "no fading"},
        {"FadeInOutSlider", 1, "CurFadeInOutLabel", "1s"},
        {"FadeInOutSlider", 10, "CurFadeInOutLabel", "10s"},
        {"FadeInOutSlider", 0, "CurFadeInOutLabel", "no fading"},
        {"FadeInOutSlider", 3, "CurFadeInOutLabel", "3s"},
        {"DurationSlider", 9, "CurDurationLabel", "9s"},
    };
    double duration = 5.0, fade = 1.0;
    std::vector<wxString> shown;
    EXPECT_TRUE(runElement(&maximum, duration, fade, [&](wxDialog* d) {
        for (const auto& step : steps) {
            drag(d, step.slider, step.position);
            shown.push_back(label(d, step.label));
        }
        click(d, "OkButton");
    }));
    // Stops here if a step is missing, so that the loop below pairs each text with its own step.
    ASSERT_EQ(shown.size(), std::size(steps));
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], steps[i].text) << i;
    EXPECT_EQ(duration, 9.0);
    EXPECT_EQ(fade, 3.0);
}

TEST_F(ElementDialogTest, LongDurationsShowMinutes) {
    // A limit of 900 seconds reads 15:00. The opening 70 reads 1:10 and the dragged 605, ten
    // minutes and five seconds, reads 10:05, so all three labels use the minute form.
    const double maximum = 900.0;
    double duration = 70.0, fade = 0.0;
    wxString opened, dragged, longest;
    EXPECT_TRUE(runElement(&maximum, duration, fade, [&](wxDialog* d) {
        opened = label(d, "CurDurationLabel");
        drag(d, "DurationSlider", 605);
        dragged = label(d, "CurDurationLabel");
        longest = label(d, "MaxDurationLabel");
        click(d, "OkButton");
    }));
    EXPECT_EQ(opened, "1:10");
    EXPECT_EQ(dragged, "10:05");
    EXPECT_EQ(longest, "15:00");
    EXPECT_EQ(duration, 605.0);
}

TEST_F(ElementDialogTest, AbortAndTheCloseBoxGiveMinusOneForBoth) {
    const struct {
        const char* name;
        const char* button;  // null: the close box
    } cases[] = {{"abort", "AbortButton"}, {"close box", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double maximum = 30.0;
        double duration = 8.0, fade = 2.0;
        // Both sliders are moved first, so the -1 values show that neither the new positions nor
        // the opening ones come back. The title dialog differs: it leaves the caller's text as it
        // was.
        EXPECT_FALSE(runElement(&maximum, duration, fade, [&](wxDialog* d) {
            drag(d, "DurationSlider", 20);
            drag(d, "FadeInOutSlider", 5);
            if (c.button) click(d, c.button);
            else d->Close();
        }));
        EXPECT_EQ(duration, -1.0);
        EXPECT_EQ(fade, -1.0);
    }
}

TEST_F(ElementDialogTest, HelpOpensTheDialogsTopicAndLeavesItOpen) {
    std::vector<wxString> pages;
    // Replaces the showing of help with a note of the page asked for. It holds a reference to
    // pages, and TearDown removes it.
    CRivazAdozezApp::hooks().displayHelp = [&](const wxString&, const wxString& page) { pages.push_back(page); };
    double duration = 4.0, fade = 1.0;
    bool openAfterHelp = false;
    // No limit is given, so the slider keeps the resource's range; the 4 seconds must lie inside
    // it to come back unchanged.
    EXPECT_TRUE(runElement(nullptr, duration, fade, [&](wxDialog* d) {
        click(d, "HelpButton");
        openAfterHelp = d->IsModal();
        click(d, "OkButton");
    }));
    EXPECT_EQ(pages, (std::vector<wxString>{"med_CEditGraphicElementDialog.htm"}));
    EXPECT_TRUE(openAfterHelp);
    EXPECT_EQ(duration, 4.0);
}

TEST_F(ElementDialogTest, Screenshot) {
    const double maximum = 95.0;
    // Opening at the limit puts the duration slider at its end and brings up its longest text,
    // while a fade of 0 leaves the other slider empty. These are the two extremes the pixels are
    // judged by.
    double duration = 95.0, fade = 0.0;
    wxImage shot;
    int mismatches = -2, white = 0, topArea = 0, untilInk = 0, fadeInk = 0, maxInk = 0;
    // The fade slider is expected to show no fill, so its count starts at -1; a start at 0 would
    // pass even if nothing had been measured.
    int untilWidth = 0, untilNeeded = 0, durationFill = 0, durationWidth = 0, fadeFill = -1;
    wxString until, longest;
    EXPECT_TRUE(runElement(&maximum, duration, fade, [&](wxDialog* d) {
        shot = screenshot(d, "edit_graphic_element_dialog");
        auto* top = find<wxWindow>(d, "TopStatusPanel");
        mismatches =
            iconMismatches(shot, find<wxStaticBitmap>(d, "TopLeftIcon"), "32x32_edit_graphical_element.png");
        white = countPixels(shot, top, [](const wxColour& c) { return c == *wxWHITE; });
        topArea = top->GetSize().x * top->GetSize().y;
        auto* untilLabel = find<wxStaticText>(d, "CurDurationLabel");
        until = untilLabel->GetLabel();
        untilInk = countPixels(shot, untilLabel, isInk);
        untilWidth = untilLabel->GetSize().x;
        // The width the text needs in the label's own font; a label narrower than this would cut
        // it off.
        untilNeeded = untilLabel->GetTextExtent(until).x;
        fadeInk = countPixels(shot, find<wxWindow>(d, "CurFadeInOutLabel"), isInk);
        longest = label(d, "MaxDurationLabel");
        maxInk = countPixels(shot, find<wxWindow>(d, "MaxDurationLabel"), isInk);
        auto* durationSlider = find<wxWindow>(d, "DurationSlider");
        // This counts an area, which is later compared with one and a half times the slider's
        // width. For a slider 200 pixels wide more than 300 pixels are needed, so a line one pixel
        // high is not enough.
        durationFill = countPixels(shot, durationSlider, isHighlight);
        durationWidth = durationSlider->GetSize().x;
        fadeFill = countPixels(shot, find<wxWindow>(d, "FadeInOutSlider"), isHighlight);
        click(d, "OkButton");
    }));
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(white, topArea / 2);
    EXPECT_EQ(until, "Until end of video");
    // The longest text fits its label and is drawn.
    EXPECT_GE(untilWidth, untilNeeded);
    EXPECT_GT(untilInk, 60);
    EXPECT_GT(fadeInk, 30);
    EXPECT_EQ(longest, "1:35");
    EXPECT_GT(maxInk, 10);
    // The duration slider is filled to its end, the fade slider not at all.
    EXPECT_GT(durationFill, durationWidth * 3 / 2);
    EXPECT_EQ(fadeFill, 0);
    EXPECT_EQ(duration, 95.0);
    EXPECT_EQ(fade, 0.0);
}

}  // namespace
