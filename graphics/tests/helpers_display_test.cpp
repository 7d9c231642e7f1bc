// Menus, tool bars, fonts, bitmaps, pens and text entries, on an Xvfb of
// the test program's own.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/dcsvg.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/WXError.h"
#include "graphics/Helpers.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/GraphicsTestSupport.h"

using namespace graphics;

namespace {

// The initialiser does the work: it registers the environment before main runs the tests, and
// GoogleTest then owns and deletes the object. The variable exists just to have something to
// initialise.
[[maybe_unused]] auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The image gets no alpha channel, so transparency seen in a result must come from the function
// under test.
wxBitmap filledBitmap(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

}  // namespace

TEST(GraphicsMenus, LabelsAcceleratorsAndSeparators) {
    wxMenu menu;
    // The tab is what wxWidgets uses to split a menu label from its accelerator, so label and key
    // travel in one string.
    EXPECT_EQ(appendMenuItem(&menu, 1, "Copy", "Ctrl+C", nullptr)->GetItemLabel(), "Copy\tCtrl+C");
    EXPECT_EQ(appendPlainMenuItem(&menu, 2, "Copy")->GetItemLabel(), "Copy");
    wxMenuItem* check = appendCheckMenuItem(&menu, 3, "Grid", "G");
    EXPECT_TRUE(check->IsCheckable());
    const wxBitmap bitmap = filledBitmap(16, 16, *wxRED);
    EXPECT_TRUE(appendMenuItemWithBitmap(&menu, 4, "Paint", bitmap)->GetBitmap().IsOk());
    // The parent menu takes over the new submenu, which is why nothing deletes it here. A null
    // help text arrives as an empty string.
    wxMenuItem* sub = appendSubMenu(&menu, new wxMenu, "More", nullptr);
    EXPECT_TRUE(sub->IsSubMenu());
    EXPECT_EQ(sub->GetHelp(), "");

    wxMenu empty;
    appendSeparatorOnce(&empty);
    appendSeparatorOnce(&empty);
    // An empty menu does accept a first separator; what is suppressed is a second one directly
    // after it.
    EXPECT_EQ(empty.GetMenuItemCount(), 1u);
    const size_t count = menu.GetMenuItemCount();
    appendSeparatorOnce(&menu);
    appendSeparatorOnce(&menu);
    EXPECT_EQ(menu.GetMenuItemCount(), count + 1);
}

TEST(GraphicsToolBars, ShortHelpIsTheLabelAlone) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tools");
    wxToolBar* toolBar = frame->CreateToolBar();
    const wxBitmap bitmap = filledBitmap(16, 16, *wxBLUE);
    wxToolBarToolBase* tool = addToolBarTool(toolBar, 7, "Cut", "Ctrl+X", bitmap);
    EXPECT_EQ(tool->GetLabel(), "Cut\tCtrl+X");
    // The label keeps the accelerator behind the tab, but the tip shown to the user must stop
    // before it.
    EXPECT_EQ(tool->GetShortHelp(), "Cut");
    EXPECT_EQ(tool->GetLongHelp(), "");
    EXPECT_EQ(addPlainToolBarTool(toolBar, 8, "Paste", bitmap)->GetLabel(), "Paste");
    // Windows are closed with Destroy and not with delete; the tool bar goes with its frame.
    frame->Destroy();
}

TEST(GraphicsFonts, CopiesKeepWhatMatters) {
    const wxFont font = createFont(13, wxFONTFAMILY_SWISS, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD, true, "DejaVu Sans",
                                   wxFONTENCODING_DEFAULT);
    ASSERT_TRUE(font.IsOk());
    const wxFont copy = copyFont(font);
    EXPECT_EQ(copy.GetPointSize(), 13);
    EXPECT_EQ(copy.GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(copy.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(copy.GetUnderlined());
    // Compared with the source font and not with the requested name, because the system may
    // substitute another face when that one is not installed.
    EXPECT_EQ(copy.GetFaceName(), font.GetFaceName());
}

TEST(GraphicsColours, GreyFromWeights) {
    // 255 * 0.299 = 76.245, so pure red becomes grey 76. The last argument becomes the alpha,
    // whatever the source colour had.
    EXPECT_EQ(colourToGrey(*wxRED, 0.299, 0.587, 0.114, 255), wxColour(76, 76, 76, 255));
    EXPECT_EQ(colourToGrey(*wxWHITE, 0.299, 0.587, 0.114, 10), wxColour(255, 255, 255, 10));
}

TEST(GraphicsBitmaps, AlphaFromTheMasksRed) {
    const wxBitmap picture = filledBitmap(4, 3, wxColour(10, 20, 30));
    const struct {
        wxColour mask;
        unsigned char maximum, alpha;
    } cases[] = {{*wxWHITE, 128, 128}, {*wxBLACK, 255, 0}, {wxColour(100, 250, 250), 255, 100}};
    for (const auto& c : cases) {
        const wxImage result = bitmapWithAlphaFromMask(picture, filledBitmap(4, 3, c.mask), c.maximum).ConvertToImage();
        ASSERT_TRUE(result.HasAlpha());
        // The last pixel of the 4 x 3 picture, so a loop that stops a row or column early is
        // noticed.
        EXPECT_EQ(result.GetAlpha(3, 2), c.alpha);
        EXPECT_EQ(result.GetRed(3, 2), 10);
    }
    // A mask smaller than the picture: what it does not cover is transparent.
    const wxImage partial = bitmapWithAlphaFromMask(picture, filledBitmap(2, 2, *wxWHITE), 255).ConvertToImage();
    // The mask covers x 0 .. 1 and y 0 .. 1. The three pixels lie inside it, to its right and
    // below it.
    EXPECT_EQ(partial.GetAlpha(1, 1), 255);
    EXPECT_EQ(partial.GetAlpha(3, 1), 0);
    EXPECT_EQ(partial.GetAlpha(0, 2), 0);
}

TEST(GraphicsPens, WidthFromMillimetres) {
    vltest::CTempFolder folder;
    // An SVG device has the resolution it is given, so the expected widths do not depend on the
    // display.
    wxSVGFileDC dc(wxString::FromUTF8(folder / "pen.svg"), 100, 100, 96);
    ASSERT_EQ(dc.GetPPI().x, 96);
    const wxPen pen(*wxGREEN, 5, wxPENSTYLE_DOT);
    const wxPen scaled = scaledPen(dc, pen, 0.5);
    // 0.5 mm at 96 dots per inch is 0.5 * 96 / 25.4 = 1.89, rounded to 2 pixels. Colour and style
    // come over from the original pen.
    EXPECT_EQ(scaled.GetWidth(), 2);
    EXPECT_EQ(scaled.GetColour(), *wxGREEN);
    EXPECT_EQ(scaled.GetStyle(), wxPENSTYLE_DOT);
    // A width in millimetres that is practically zero means none was given, so the pen keeps its
    // own 5 pixels.
    EXPECT_EQ(scaledPen(dc, pen, 0.00005).GetWidth(), 5);
    EXPECT_EQ(scaledPen(dc, pen, 25.4).GetWidth(), 96);
}

TEST(GraphicsNames, ArrangeTypes) {
    EXPECT_EQ(ArrangeTypeToStr(0), "Center");
    EXPECT_EQ(ArrangeTypeToStr(5), "Fit to (Horizontal)");
    // The two values just outside the valid range 0 .. 5.
    for (int type : {6, -1}) {
        try {
            ArrangeTypeToStr(type);
            // Reached when nothing was thrown; without it the test would pass silently.
            ADD_FAILURE() << type;
        } catch (const wxutil::CWXError& error) {
            // The text is compared in full, so rewording the message means changing this line too.
            EXPECT_EQ(error.getMessage(), "ArrangeTypeToStr. Unknwown arrange type:");
        }
    }
}

TEST(GraphicsTextEntries, MeasurementsShownAndReadInTheUsersUnit) {
    REQUIRE_USER_LOCALES();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "entries");
    auto* entry = new wxTextCtrl(frame, wxID_ANY);
    auto* label = new wxStaticText(frame, wxID_ANY, "");
    {
        gtest_graphics::CUserLocaleScope locale("de_DE.UTF-8", "de_DE.UTF-8");
        showMeasurement(25.4, entry, label);
        // Measurements are kept in millimetres. The German locale shows centimetres with a decimal
        // comma: 25.4 mm is 2,54 cm.
        EXPECT_EQ(entry->GetValue(), "2,54");
        EXPECT_EQ(label->GetLabel(), "cm");
        entry->SetValue("3,5");
        EXPECT_DOUBLE_EQ(readMeasurement(entry, -1, -1), 35);
        // The limits apply in the unit shown, and -1 stands for no limit. The 3,5 cm are cut to 2
        // cm, which is returned as 20 mm; the line above has no limits and gives 35.
        EXPECT_DOUBLE_EQ(readMeasurement(entry, -1, 2), 20);
    }
    {
        gtest_graphics::CUserLocaleScope locale("en_US.UTF-8", "en_US.UTF-8");
        showMeasurement(25.4, entry, label);
        // The same 25.4 mm is exactly one inch, shown with three decimals.
        EXPECT_EQ(entry->GetValue(), "1.000");
        EXPECT_EQ(label->GetLabel(), "inches");
        EXPECT_DOUBLE_EQ(readMeasurement(entry, -1, -1), 25.4);
        entry->SetValue("one");
        // Text that is no number reads as 0 and raises no error.
        EXPECT_EQ(readNumberValue(entry, -1, -1), 0);
        setTextValue(2.25, entry, 0, 0);
        EXPECT_EQ(entry->GetValue(), "2.250000");
    }
    frame->Destroy();
}
