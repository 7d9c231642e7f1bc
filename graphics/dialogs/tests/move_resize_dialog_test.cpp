// The move/resize dialog: its texts and fields, the four values shown and
// read in the user's unit and decimal point (one table over locales), and
// modal runs answered from inside through the modal dialog hook.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "graphics/controls/tests/ComponentsTestSupport.h"
#include "graphics/dialogs/MoveResizeDialog.h"
#include "graphics/tests/GraphicsTestSupport.h"

using graphics::CRect2D;
using graphics::components::CMoveResizeDialog;

namespace {

// Opens up the dialog's protected members for the tests. The lists below share one order, left,
// top, width, height, so the same index picks the title, field and unit of one row.
class CMoveResizeDialogUnderTest : public CMoveResizeDialog {
public:
    using CMoveResizeDialog::CMoveResizeDialog;
    using CMoveResizeDialog::getRect;
    using CMoveResizeDialog::setRect;

    std::vector<wxTextCtrl*> fields() const { return {m_pLeftText, m_pTopText, m_pWidthText, m_pHeightText}; }
    std::vector<wxStaticText*> units() const { return {m_pLeftLabel, m_pTopLabel, m_pWidthLabel, m_pHeightLabel}; }
    std::vector<wxStaticText*> titles() const {
        return {m_pLeftLabelTitle, m_pTopLabelTitle, m_pWidthLabelTitle, m_pHeightLabelTitle};
    }
    wxStaticText* header() const { return m_pHeaderLabel; }

    // Fills the fields from the first one on; more than four texts would index past the list.
    // ChangeValue sets the text without sending a text event, unlike SetValue.
    void type(const std::vector<wxString>& texts) {
        for (size_t i = 0; i < texts.size(); ++i) fields()[i]->ChangeValue(texts[i]);
    }
    std::vector<wxString> shown() const {
        std::vector<wxString> texts;
        for (wxTextCtrl* field : fields()) texts.push_back(field->GetValue());
        return texts;
    }
};

// Keeps a stuck modal run from blocking the test program. The timer starts on construction and, if
// the dialog is still modal after 20 seconds, ends it with -999, which is neither the OK nor the
// Cancel id.
class CDialogWatchdog : public wxTimer {
public:
    explicit CDialogWatchdog(wxDialog* dialog) : m_dialog(dialog) { StartOnce(20000); }
    void Notify() override {
        // The weak reference turns null once the dialog is destroyed, and EndModal may only be
        // called on a dialog that is running modally, so both are checked first.
        if (m_dialog && m_dialog->IsModal()) m_dialog->EndModal(-999);
    }

private:
    wxWeakRef<wxDialog> m_dialog;
};

class MoveResizeDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(10, 10), wxSize(500, 400));
        frame->Show();
        dialog = new CMoveResizeDialogUnderTest(frame);
    }
    // Destroy on a top-level window only queues the deletion. Pumping events lets it happen before
    // the next test creates its own windows.
    void TearDown() override {
        dialog->Destroy();
        frame->Destroy();
        vltest::pumpEvents(30);
    }
    // The hook and the watchdog must exist before editRect, because that call blocks until the
    // dialog closes; the script runs in the meantime. The script receives the fixture's pointer,
    // since the hook's plain wxDialog lacks the test accessors.
    bool runModal(CRect2D& rect, std::function<void(CMoveResizeDialogUnderTest*)> script) {
        vltest::CModalScript hook([this, script](wxDialog*) { script(dialog); });
        CDialogWatchdog watchdog(dialog);
        return dialog->editRect(rect);
    }

    wxFrame* frame = nullptr;
    CMoveResizeDialogUnderTest* dialog = nullptr;
};

TEST_F(MoveResizeDialogTest, HasItsTitleSizeAndTexts) {
    EXPECT_EQ(dialog->GetTitle(), "Move or Resize");
    EXPECT_EQ(dialog->GetSize(), wxSize(359, 191));
    EXPECT_EQ(dialog->header()->GetLabel(), "Define position and size");
    const std::vector<wxString> titles = {"Left:", "Top:", "Width:", "Height:"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialog->titles()[i]->GetLabel(), titles[i]);
        EXPECT_EQ(dialog->fields()[i]->GetSize().x, 60);
        // Title, field and unit in one row.
        EXPECT_LT(dialog->titles()[i]->GetPosition().x, dialog->fields()[i]->GetPosition().x);
        EXPECT_LT(dialog->fields()[i]->GetPosition().x, dialog->units()[i]->GetPosition().x);
        // The rows run downwards: each field must sit lower than the one before it, so the first
        // has nothing to compare with.
        if (i > 0) {
            EXPECT_GT(dialog->fields()[i]->GetPosition().y, dialog->fields()[i - 1]->GetPosition().y);
        }
    }
    EXPECT_EQ(dialog->FindWindow(wxID_OK)->GetLabel(), "OK");
    EXPECT_EQ(dialog->FindWindow(wxID_CANCEL)->GetLabel(), "Abort");
}

// --- numbers and units ---

struct SLocale {
    const char* name;
    // Number format and measurement system are passed on separately: the first decides the decimal
    // point, the second whether values appear in centimetres or inches.
    const char* numeric;
    const char* measurement;
};

const SLocale kCLocale{"C (metric, point)", "C", "C"};
const SLocale kGerman{"de_DE (metric, comma)", "de_DE.UTF-8", "de_DE.UTF-8"};
const SLocale kAmerican{"en_US (inches, point)", "en_US.UTF-8", "en_US.UTF-8"};

TEST_F(MoveResizeDialogTest, ShowsTheRectangleInTheUsersUnit) {
    REQUIRE_USER_LOCALES();
    struct SCase {
        SLocale locale;
        CRect2D rect;
        std::vector<wxString> texts;
        wxString unit;
    };
    // Rectangles are in millimetres. 12.5 mm is 1.25 cm, shown with two decimals; 25.4 mm is one
    // inch, shown with three. A zero keeps its decimals too.
    const std::vector<SCase> cases = {
        {kCLocale, CRect2D(12.5, 30, 100, 55), {"1.25", "3.00", "10.00", "5.50"}, "cm"},
        {kGerman, CRect2D(12.5, 30, 100, 55), {"1,25", "3,00", "10,00", "5,50"}, "cm"},
        {kAmerican, CRect2D(25.4, 0, 50.8, 12.7), {"1.000", "0.000", "2.000", "0.500"}, "inches"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.locale.name);
        // The locale has to be in place before setRect writes the texts. One dialog serves all
        // cases, so setRect must also switch the unit labels from "cm" to "inches".
        gtest_graphics::CUserLocaleScope scope(c.locale.numeric, c.locale.measurement);
        dialog->setRect(c.rect);
        EXPECT_EQ(dialog->shown(), c.texts);
        for (wxStaticText* unit : dialog->units()) EXPECT_EQ(unit->GetLabel(), c.unit);
    }
}

TEST_F(MoveResizeDialogTest, ReadsTypedTextBackInMillimetres) {
    REQUIRE_USER_LOCALES();
    struct SCase {
        SLocale locale;
        wxString typed;
        double millimetres;
    };
    std::vector<SCase> cases = {
        {kGerman, "1,25", 12.5},
        {kGerman, "10,00", 100},
        {kCLocale, "5.50", 55},
        {kAmerican, "2", 50.8},
        {kAmerican, "1.000", 25.4},
    };
    for (const SLocale& locale : {kCLocale, kGerman, kAmerican}) {
        // This compares pointers, not text. It works because copies of kAmerican carry the same
        // pointer; a further inch locale would need its own condition.
        const double unit = locale.measurement == kAmerican.measurement ? 25.4 : 10.0;
        cases.push_back({locale, "-5", 0});
        // The upper limit is 999 in the displayed unit, not in millimetres: 999.5 becomes 9990 mm
        // with centimetres and 25374.6 mm with inches. Negative input ends at 0.
        cases.push_back({locale, "999.5", 999 * unit});
        cases.push_back({locale, "1500", 999 * unit});
        cases.push_back({locale, "abc", 0});
        cases.push_back({locale, "", 0});
        // Point and comma are both accepted as decimal separator in every locale, whichever one
        // the locale itself uses.
        cases.push_back({locale, "1.5", 1.5 * unit});
        cases.push_back({locale, "1,5", 1.5 * unit});
        // NaN compares false with any bound, so a plain range check can let it through; it has to
        // read as 0 like other text that is no number.
        cases.push_back({locale, "nan", 0});
        // Too large for a double, yet it must land on the upper limit rather than on 0 or
        // infinity.
        cases.push_back({locale, "1e999", 999 * unit});
    }
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale.name) + " \"" + c.typed.ToStdString() + "\"");
        gtest_graphics::CUserLocaleScope scope(c.locale.numeric, c.locale.measurement);
        dialog->type({c.typed, c.typed, c.typed, c.typed});
        // No expected value is negative, so a member that getRect leaves unwritten is noticed.
        CRect2D rect(-1, -1, -1, -1);
        dialog->getRect(rect);
        EXPECT_NEAR(rect.left, c.millimetres, 1e-9);
        EXPECT_NEAR(rect.top, c.millimetres, 1e-9);
        EXPECT_NEAR(rect.width, c.millimetres, 1e-9);
        EXPECT_NEAR(rect.height, c.millimetres, 1e-9);
    }
}

// --- modal runs ---

TEST_F(MoveResizeDialogTest, OkStoresTheTypedValues) {
    REQUIRE_USER_LOCALES();
    gtest_graphics::CUserLocaleScope scope(kGerman.numeric, kGerman.measurement);
    CRect2D rect(12.5, 30, 100, 55);
    std::vector<wxString> shown;
    EXPECT_TRUE(runModal(rect, [&](CMoveResizeDialogUnderTest* d) {
        shown = d->shown();
        // Only the typed values count; the others stay as shown.
        d->fields()[0]->ChangeValue("2,5");
        d->fields()[3]->ChangeValue("7");
        // The click comes last, after the edits, as it ends the modal run with the values then in
        // the fields.
        vltest::click(dynamic_cast<wxButton*>(d->FindWindow(wxID_OK)));
    }));
    EXPECT_EQ(shown, (std::vector<wxString>{"1,25", "3,00", "10,00", "5,50"}));
    // 2,5 cm becomes 25 mm and 7 cm becomes 70 mm, while the untouched 3,00 and 10,00 still give
    // 30 and 100.
    EXPECT_NEAR(rect.left, 25, 1e-9);
    EXPECT_NEAR(rect.top, 30, 1e-9);
    EXPECT_NEAR(rect.width, 100, 1e-9);
    EXPECT_NEAR(rect.height, 70, 1e-9);
}

TEST_F(MoveResizeDialogTest, AbortEscapeAndTheCloseBoxKeepTheRectangle) {
    struct SCase {
        const char* name;
        std::function<void(CMoveResizeDialogUnderTest*)> end;
    };
    const std::vector<SCase> cases = {
        {"abort", [](CMoveResizeDialogUnderTest* d) { vltest::click(dynamic_cast<wxButton*>(d->FindWindow(wxID_CANCEL))); }},
        {"escape",
         [](CMoveResizeDialogUnderTest* d) {
             // Dialogs handle Escape through the char hook event, so sending one straight to the
             // handler needs no keyboard focus.
             wxKeyEvent key(wxEVT_CHAR_HOOK);
             key.m_keyCode = WXK_ESCAPE;
             key.SetEventObject(d);
             d->GetEventHandler()->ProcessEvent(key);
         }},
        {"close box", [](CMoveResizeDialogUnderTest* d) { d->Close(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRect2D rect(12.5, 30, 100, 55);
        EXPECT_FALSE(runModal(rect, [&](CMoveResizeDialogUnderTest* d) {
            // New values are typed before each way of closing, so an unchanged rectangle shows
            // that they were discarded.
            d->type({"1", "2", "3", "4"});
            c.end(d);
        }));
        // Exact comparison is intended: a cancelled run must not even pass the values through a
        // unit conversion.
        EXPECT_EQ(rect.left, 12.5);
        EXPECT_EQ(rect.top, 30);
        EXPECT_EQ(rect.width, 100);
        EXPECT_EQ(rect.height, 55);
    }
}

TEST_F(MoveResizeDialogTest, ScreenShowsTheFourValuesWithTheirUnits) {
    REQUIRE_USER_LOCALES();
    gtest_graphics::CUserLocaleScope scope(kAmerican.numeric, kAmerican.measurement);
    CRect2D rect(25.4, 50.8, 76.2, 101.6);
    runModal(rect, [&](CMoveResizeDialogUnderTest* d) {
        d->Move(30, 30);
        d->Raise();
        const wxImage shot = vltest::takeSettledScreenshot(vltest::screenshotFolder(testing::TempDir()) +
                                                           "/move_resize_dialog.png");
        // A failed assertion returns from the lambda only, skipping the checks and the OK click
        // below.
        ASSERT_TRUE(shot.IsOk());
        // Text pixels inside every field and every unit label: dark ones, or the
        // selection's blue behind the focused field's text.
        auto darkPixels = [&](wxWindow* window) {
            // Clipping to the image keeps pixelAt within bounds when a window lies partly off
            // screen. A window entirely outside gives an empty area and a count of 0.
            const wxRect area = window->GetScreenRect().Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
            int dark = 0;
            // GetBottom and GetRight are the last row and column inside the area, so these loops
            // leave out that outermost edge.
            for (int y = area.y; y < area.GetBottom(); ++y) {
                for (int x = area.x; x < area.GetRight(); ++x) {
                    const wxColour c = vltest::pixelAt(shot, x, y);
                    const bool ink = c.Red() < 90 && c.Green() < 90 && c.Blue() < 90;
                    const bool selection = c.Blue() > 150 && c.Red() < 120;
                    if (ink || selection) ++dark;
                }
            }
            return dark;
        };
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GT(darkPixels(d->fields()[i]), 15);
            EXPECT_GT(darkPixels(d->units()[i]), 15);
            EXPECT_EQ(d->units()[i]->GetLabel(), "inches");
            // The unit text is not cut: the label is as wide as it needs.
            EXPECT_GE(d->units()[i]->GetSize().x, d->units()[i]->GetBestSize().x);
        }
        EXPECT_EQ(d->shown(), (std::vector<wxString>{"1.000", "2.000", "3.000", "4.000"}));
        vltest::click(dynamic_cast<wxButton*>(d->FindWindow(wxID_OK)));
    });
    // 76.2 mm is shown as 3.000 inches and comes back as 3 times 25.4, so accepting untouched
    // values keeps the width.
    EXPECT_NEAR(rect.width, 76.2, 1e-9);
}

}  // namespace
