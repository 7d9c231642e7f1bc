// The about box on an Xvfb of its own: size and texts, the notice column
// with wrapping and scrolling, the greeting badge of the injected day, the
// close button inside the real modal loop, and what the screen shows.
#include <gtest/gtest.h>

#include <wx/hyperlink.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "appbase/dialog/AboutDialog.h"
#include "appbase/tests/DialogTestSupport.h"

using common::dialog::wx::CAboutDialog;

namespace {

// Checks the about box from its public getters, from inside its modal loop and from a picture of
// the screen. A test builds the dialog through the fixture's make(), which remembers it for
// TearDown(). Tests that show it set up a CModalScript first, because showModal() blocks: the
// script runs inside the loop, does its checks and clicks the close button, which lets showModal()
// return wxID_OK. The date source and the language are shared by the whole program, so a test that
// changes them has them put back afterwards.
[[maybe_unused]] auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new vltest::CLocalizerFirst());
// Must stay below the localizer's line: objects of one file are initialized from top to bottom and
// googletest sets up environments in the order they were registered, so the localizer is installed
// before the toolkit starts.
[[maybe_unused]] auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

wxBitmap filled(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

class AboutDialogTest : public ::testing::Test {
protected:
    // Takes back the injected day so that it does not reach the next test. Destroy() queues a
    // top-level window for deletion instead of deleting it at once, so events are run afterwards.
    void TearDown() override {
        CAboutDialog::setDateSource({});
        if (m_dialog) m_dialog->Destroy();
        vltest::pumpEvents(30);
    }
    // The default header is built anew at each call, not when the program loads, so the toolkit is
    // already running when the bitmap is made.
    CAboutDialog* make(const wxBitmap& header = filled(600, 120, *wxRED)) {
        m_dialog = new CAboutDialog(nullptr, header, "(c) Brindell 2026", "Brindell Vistalume", "1.0.0");
        return m_dialog;
    }
    // Months count from 1 here but from 0 in wxDateTime::Month, hence the subtraction:
    // setToday(12, 25) asks for Month(11), which is December. The lambda copies both numbers, as
    // it is called after this function has returned.
    static void setToday(int month, int day) {
        CAboutDialog::setDateSource(
            [month, day] { return wxDateTime(wxDateTime::wxDateTime_t(day), wxDateTime::Month(month - 1), 2026); });
    }
    // The window of the notice column's last entry (a link's box gives its link).
    wxWindow* lastEntry() {
        // Needs at least one entry, since the count is unsigned and 0 - 1 would wrap round. For an
        // entry that is no window the result is null, which the callers' dynamic_cast passes on.
        wxSizer* sizer = m_dialog->getNoticeSizer();
        wxSizerItem* item = sizer->GetItem(sizer->GetItemCount() - 1);
        return item->GetWindow();
    }

    // The dialog of the latest make(), which does not destroy an earlier one. A test that destroys
    // it itself must set this to null, or TearDown() would use it again.
    CAboutDialog* m_dialog = nullptr;
};

TEST_F(AboutDialogTest, HeaderWidthNameLineAndDefaultTexts) {
    CAboutDialog* dialog = make();
    EXPECT_EQ(dialog->GetSize(), wxSize(600, 347));
    EXPECT_EQ(dialog->getNameText()->GetLabel(), "Brindell Vistalume, v1.0.0");
    EXPECT_EQ(dialog->getDescriptionText()->GetLabel(), "(c) Brindell 2026");
    EXPECT_FALSE(dialog->getSmallBitmap()->IsShown());
    EXPECT_EQ(dialog->GetTitle(), "About");
    EXPECT_EQ(dialog->getCloseButton()->GetLabel(), "Close");

    // The maker's and the toolkit's links come first, shown text and target alike.
    std::vector<wxString> links;
    for (wxWindow* child : dialog->getNoticeArea()->GetChildren())
        if (auto* link = dynamic_cast<wxHyperlinkCtrl*>(child)) {
            EXPECT_EQ(link->GetLabel(), link->GetURL());
            links.push_back(link->GetURL());
        }
    EXPECT_EQ(links, (std::vector<wxString>{CAboutDialog::kMakerAddress, CAboutDialog::kToolkitAddress}));
    EXPECT_GT(dialog->getContentHeight(), 0);

    dialog->addLibraryNotice("Brindell Vistalume");
    bool noticeFound = false;
    for (wxWindow* child : dialog->getNoticeArea()->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            const wxString label = text->GetLabel();
            // Either wording marks the licence notice. The checks on it run only when a text
            // matches, so noticeFound is what fails the test if there is none.
            if (label.Contains("LGPL") || label.Contains("Lesser General Public License version 2.1")) {
                noticeFound = true;
                EXPECT_TRUE(label.StartsWith("Brindell Vistalume uses")) << label;
                EXPECT_FALSE(label.Contains("%APPNAME%"));
            }
        }
    EXPECT_TRUE(noticeFound);
}

TEST_F(AboutDialogTest, TitleAndButtonComeFromThePack) {
    vltest::CTempFolder folder;
    // The file name is the prefix given to setLocalePacks(), the language tag and the extension,
    // and the module id inside the pack equals the one passed there as well.
    vltest::writePack(folder / "aboutpack-de-de.brlLang", u"de-de", u"aboutpack",
                      {{u"common.dialog.wx.about.title", u"Über"}, {u"common.dialog.wx.close", u"Schließen"}});
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    locale->setLocalePacks(wxString::FromUTF8(folder.path()), "aboutpack-", "aboutpack");
    ASSERT_TRUE(locale->setLanguage("de-de", false));
    CAboutDialog* dialog = make();
    EXPECT_EQ(dialog->GetTitle(), wxString::FromUTF8("Über"));
    EXPECT_EQ(dialog->getCloseButton()->GetLabel(), wxString::FromUTF8("Schließen"));
    // The locale manager is a single shared instance, and other tests here expect the English
    // texts.
    locale->setLanguage("en-us", false);
}

TEST_F(AboutDialogTest, EmptyLogoAddsNothingAndLongNoticesWrap) {
    CAboutDialog* dialog = make();
    const size_t entries = dialog->getNoticeSizer()->GetItemCount();
    const int height = dialog->getContentHeight();
    // A null bitmap and a default-constructed one are both invalid images; neither may leave an
    // empty entry or add height.
    dialog->addLogo(wxNullBitmap);
    dialog->addLogo(wxBitmap());
    EXPECT_EQ(dialog->getNoticeSizer()->GetItemCount(), entries);
    EXPECT_EQ(dialog->getContentHeight(), height);

    wxString longText;
    // Forty times 26 characters make 1040, far more than one line of the column can hold.
    for (int i = 0; i < 40; ++i) longText += "several words of a notice ";
    dialog->addText(longText);
    auto* notice = dynamic_cast<wxStaticText*>(lastEntry());
    ASSERT_TRUE(notice);
    const int areaWidth = dialog->getNoticeArea()->GetSize().GetWidth();
    ASSERT_GT(areaWidth, 100);
    // The two bounds together ask for a line that stays inside the column yet nearly fills it,
    // with 40 pixels of play for a word that no longer fitted. Were the area 500 wide and the
    // margin 10, widths from 441 to 490 would pass.
    EXPECT_LE(notice->GetSize().GetWidth(), areaWidth - CAboutDialog::kNoticeMargin);
    EXPECT_GT(notice->GetSize().GetWidth(), areaWidth - 2 * CAboutDialog::kNoticeMargin - 40);
    // wxStaticText wraps by putting line breaks into its own label, so they can be read back from
    // there.
    EXPECT_TRUE(notice->GetLabel().Contains("\n")) << "not wrapped";
    EXPECT_GE(dialog->getContentHeight(), height + notice->GetSize().GetHeight());
}

TEST_F(AboutDialogTest, ManyEntriesScrollDownButNotSideways) {
    CAboutDialog* dialog = make();
    // As the main frame shows it.
    dialog->SetSize(dialog->GetSize().GetWidth(), 450);
    vltest::CModalScript script([&](wxDialog*) {
        vltest::pumpEvents(100);
        wxScrolledWindow* area = dialog->getNoticeArea();
        // Where a try to scroll far down and right ends.
        auto furthest = [area] {
            // The request goes far past the end and is cut to what the area allows, so the view
            // start read next is the real limit. Scrolling back to 0, 0 lets the next call begin
            // from the same place.
            area->Scroll(1000, 1000);
            const wxPoint start = area->GetViewStart();
            area->Scroll(0, 0);
            return start;
        };
        // The content must still fit at this point, otherwise the check that nothing scrolls would
        // say nothing.
        ASSERT_LT(dialog->getContentHeight(), area->GetClientSize().GetHeight());
        EXPECT_EQ(furthest(), wxPoint(0, 0)) << "scrolls with few entries";
        for (int i = 0; i < 12; ++i) dialog->addText(wxString::Format("entry %d", i));
        vltest::pumpEvents(100);
        EXPECT_GT(dialog->getContentHeight(), area->GetClientSize().GetHeight());
        EXPECT_GT(area->GetScrollRange(wxVERTICAL), area->GetScrollThumb(wxVERTICAL));
        const wxPoint end = furthest();
        EXPECT_EQ(end.x, 0) << "scrolls sideways";
        EXPECT_GT(end.y, 0);
        vltest::click(dialog->getCloseButton());
    });
    EXPECT_EQ(dialog->showModal(), wxID_OK);
}

TEST_F(AboutDialogTest, BadgeOnlyOnItsDaysAfterTheCallersEntries) {
    struct SDay {
        int month, day;
        bool badge;
    };
    std::vector<SDay> days;
    for (int i = 0; i < CAboutDialog::kBadgeCount; ++i) {
        // getBadgeDay() fills in month and day through references, with months counted from 1 as
        // setToday() expects.
        SDay d{0, 0, true};
        CAboutDialog::getBadgeDay(i, d.month, d.day);
        days.push_back(d);
    }
    // Two days without a badge serve as the counter-check, so a badge shown every day would fail.
    days.push_back({2, 2, false});
    days.push_back({12, 25, false});
    for (const SDay& d : days) {
        setToday(d.month, d.day);
        CAboutDialog* dialog = make();
        dialog->addText("the caller's entry");
        // Counted after the caller's entry and before showing, so one more entry inside the loop
        // proves that the badge is added when the dialog is shown, and last.
        const size_t before = dialog->getNoticeSizer()->GetItemCount();
        vltest::CModalScript script([&](wxDialog*) {
            EXPECT_EQ(dialog->getNoticeSizer()->GetItemCount(), before + (d.badge ? 1 : 0)) << d.month << "/" << d.day;
            if (d.badge) {
                auto* badge = dynamic_cast<wxStaticBitmap*>(lastEntry());
                EXPECT_TRUE(badge);
                // Checked with an if and not an ASSERT, which would leave the script before its
                // click and keep the modal loop running.
                if (badge) { EXPECT_EQ(badge->GetBitmap().GetSize(), wxSize(150, 73)); }
            }
            vltest::click(dialog->getCloseButton());
        });
        EXPECT_EQ(dialog->showModal(), wxID_OK);
        m_dialog->Destroy();
        m_dialog = nullptr;
    }
}

TEST_F(AboutDialogTest, ScreenShowsTheRedHeader) {
    CAboutDialog* dialog = make();
    vltest::CTempFolder folder;
    wxImage screen;
    wxPoint origin;
    vltest::CModalScript script([&](wxDialog*) {
        vltest::pumpEvents(400);
        // Position and picture are both taken inside the script, while the dialog is on the
        // screen; once showModal() returns it is no longer shown.
        origin = dialog->getHeaderBitmap()->GetScreenPosition();
        screen = vltest::takeScreenshot(vltest::screenshotFolder(folder.path()) + "/about.png");
        vltest::click(dialog->getCloseButton());
    });
    EXPECT_EQ(dialog->showModal(), wxID_OK);
    ASSERT_TRUE(screen.IsOk());
    int red = 0, total = 0;
    // Steps of 7 and 13 pixels give 18 rows of 47 points, 846 samples over the 600x120 header, and
    // each must be red within a small tolerance.
    for (int y = 0; y < 120; y += 7)
        for (int x = 0; x < 600; x += 13) {
            ++total;
            const wxColour c = vltest::pixelAt(screen, origin.x + x, origin.y + y);
            red += c.Red() > 240 && c.Green() < 20 && c.Blue() < 20;
        }
    EXPECT_EQ(red, total);
    // Five pixels below the header's lower edge the red must have ended, so a header stretched
    // downwards fails here.
    const wxColour below = vltest::pixelAt(screen, origin.x + 300, origin.y + 125);
    EXPECT_FALSE(below.Red() > 240 && below.Green() < 20 && below.Blue() < 20);
}

}  // namespace
