// The text edit dialog and its rich-text control on the test program's own
// Xvfb: modal runs driven from inside by CallAfter scripts, keys sent by the
// UI action simulator, the font dialog, symbol picker and URL prompt answered
// through the modal dialog hook, the halo judged on a screenshot.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/combo.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextformatdlg.h>
#include <wx/richtext/richtextsymboldlg.h>
#include <wx/richtext/richtextxml.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>
#include <wx/textdlg.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "appbase/wxutil/LocaleManager.h"
#include "graphics/GraphicElement.h"
#include "graphics/SkinManager.h"
#include "graphics/TextReplacer.h"
#include "graphics/controls/ColorComboBox.h"
#include "graphics/controls/RichTextCtrl.h"
#include "graphics/controls/tests/ComponentsTestSupport.h"
#include "graphics/dialogs/EditTextDialog.h"

using graphics::CSkinManager;
using graphics::components::CColorComboBox;
using graphics::components::CEditTextDialog;
using graphics::components::CRichTextCtrl;

namespace {

// Static initialisers in one file run from top to bottom and googletest sets its environments up
// in the order they were registered, so the localizer environment comes up before the display one
// and goes down after it. Googletest owns both objects; the pointers are kept so that the
// registration has a variable to initialise.
auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new vltest::CLocalizerFirst);
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Frame style of the runs that stand for editing a table cell. It has no wxCAPTION, unlike
// wxDEFAULT_FRAME_STYLE, which the other tests use.
const long kTableStyle = wxCLIP_CHILDREN | wxCLOSE_BOX | wxRESIZE_BORDER;

// Lets a test play the dialog's own moving of the combo.
class CTestDialog : public CEditTextDialog {
public:
    using CEditTextDialog::CEditTextDialog;
    // Whoever switches this on has to switch it off again, because while it is on a choice in the
    // colour combo is expected to leave the text alone.
    void setUpdating(bool on) { m_bUpdating = on; }
};

// Serialises the buffer in memory, so that two buffers can be compared as strings, with their
// styles and paragraph structure and not just their text. The string gets its full length first
// because CopyTo writes raw bytes into existing storage.
std::string bufferXml(wxRichTextBuffer& buffer) {
    wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
    wxMemoryOutputStream out;
    handler.SaveFile(&buffer, out);
    std::string xml(out.GetLength(), '\0');
    out.CopyTo(&xml[0], xml.size());
    return xml;
}

// "Hello world" with a bold "Hello".
std::unique_ptr<wxRichTextBuffer> sampleBuffer() {
    // The factory hands out a raw pointer that the caller has to delete, hence the unique_ptr at
    // once.
    std::unique_ptr<wxRichTextBuffer> buffer(CSkinManager::getInstance()->createRichTextBuffer(nullptr));
    // Drops whatever content the new buffer starts with, so that the paragraph added next is the
    // only one and GetText gives exactly "Hello world".
    buffer->Clear();
    buffer->AddParagraph("Hello world");
    wxRichTextAttr bold;
    bold.SetFontWeight(wxFONTWEIGHT_BOLD);
    // A range given to the buffer includes its last position, so 0 to 4 covers the five letters of
    // "Hello". The control's SetSelection and SetStyle exclude the end, where the same word would
    // be 0 to 5.
    buffer->SetStyle(wxRichTextRange(0, 4), bold);
    return buffer;
}

// Lays the buffer out, which leaves it clean (not dirty).
void layOut(wxRichTextBuffer& buffer) {
    // The bitmap only serves to give the memory DC something valid to measure text on; nothing is
    // painted. Width is fixed at 400, so lines wrap there, while the height may grow past 200.
    wxBitmap bitmap(400, 200);
    wxMemoryDC dc(bitmap);
    wxRichTextDrawingContext context(&buffer);
    const wxRect area(0, 0, 400, 200);
    buffer.Layout(dc, context, area, area, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
}

// Gives a buffer just as the factory makes it without a source, for tests whose text arrives by
// typing or by a later AddParagraph. The caller owns it.
std::unique_ptr<wxRichTextBuffer> emptyBuffer() {
    return std::unique_ptr<wxRichTextBuffer>(CSkinManager::getInstance()->createRichTextBuffer(nullptr));
}

// Gives the window the focus, waits for it and then lets the callback send its keys. The
// simulator's keys go to whatever holds the focus on the display, so keys sent too early would
// land elsewhere. When the focus does not arrive within the time limit the keys are sent all the
// same, and the caller's own checks have to notice.
void focusAndSend(wxWindow* focus, const std::function<void(wxUIActionSimulator&)>& send) {
    focus->SetFocus();
    wxUIActionSimulator simulator;
    simulator.MouseMove(focus->GetScreenRect().GetPosition() + wxPoint(5, 5));
    vltest::pumpEventsUntil([focus] { return wxWindow::FindFocus() == focus; }, 2000);
    send(simulator);
}

// Processes the command synchronously, so a test can check the result on its next line. The event
// is sent to the dialog and not to the control, which puts the dialog's own routing of commands
// under test as well.
void sendMenu(CEditTextDialog* dialog, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(dialog);
    dialog->ProcessEvent(event);
}

// Gives each test a new owner frame and keeps track of one dialog at a time. A test either calls
// run, which goes through editBuffer and its modal loop, or showWith, which shows the dialog
// modelessly so that the test can work on the control directly.
class EditTextDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before any dialog is built, since the layout test expects the tools and the Undo
        // item to have valid bitmaps.
        CSkinManager::getInstance()->setArtDirectory(wxFileName::DirName(SHIPPED_GRAPHICS_SKIN_DIR));
        parent = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(100, 80), wxSize(900, 700));
        parent->Show();
    }
    void TearDown() override {
        // The provider is global state that the theme mode test sets. Resetting it here also
        // covers a test that a failed ASSERT has ended early, so that no later test sees a stale
        // provider.
        graphics::setContentIdProvider(nullptr);
        // Tests that make several dialogs destroy each one themselves and null the pointer, which
        // keeps this from destroying a window twice. Destroy on a top-level window only schedules
        // the deletion, so events are pumped at the end to let it happen before the next test.
        if (dialog) dialog->Destroy();
        parent->Destroy();
        vltest::pumpEvents(30);
    }
    CTestDialog* makeDialog(long style = wxDEFAULT_FRAME_STYLE, bool menuBar = true, bool toolBar = true) {
        // Replaces the pointer without destroying an earlier dialog. A loop that calls this again
        // has to destroy the previous one first, or TearDown will not reach it.
        dialog = new CTestDialog(parent, style, menuBar, toolBar);
        return dialog;
    }
    // Runs editBuffer with the script queued to run inside the modal run.
    bool run(wxRichTextBuffer* buffer, std::function<void()> script, int mode = 0, const wxRect& target = wxRect(),
             wxEvent* start = nullptr) {
        // Queued before editBuffer is called, so the script runs once the modal loop handles
        // pending events. It has to end the run itself, by a button, a key, Close or endModal.
        // Since run returns only after the modal run, scripts may capture the test's local
        // variables by reference.
        dialog->CallAfter([script] { script(); });
        // Has to exist before the blocking call below, so that a script which fails to end the run
        // gives a failed test and not a hang.
        vltest::CRunWatchdog watchdog(dialog);
        // The tests expect true when the run was confirmed and false when it was cancelled or
        // closed.
        const bool result = dialog->editBuffer(mode, buffer, target, start);
        EXPECT_FALSE(watchdog.fired) << "the run was ended by the watchdog";
        return result;
    }
    // Shown without a run, with the text in the control and the control focused.
    CRichTextCtrl* showWith(const wxString& text) {
        // Makes a new dialog on every call, so a test that calls this in a loop has to destroy the
        // old one between passes.
        makeDialog();
        dialog->Show();
        CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
        auto buffer = emptyBuffer();
        buffer->Clear();
        buffer->AddParagraph(text);
        // The local buffer is deleted when this method returns while the test goes on using the
        // control, so setBuffer must not hold on to it.
        ctrl->setBuffer(*buffer);
        ctrl->SetFocus();
        // The commands sent through sendMenu are meant for the focused control, so the text is
        // handed back only after the focus has arrived or the wait has run out.
        vltest::pumpEventsUntil([ctrl] { return wxWindow::FindFocus() == ctrl; }, 2000);
        return ctrl;
    }

    wxFrame* parent = nullptr;
    CTestDialog* dialog = nullptr;
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(EditTextDialogTest, BuildsTheTitleControlMenusToolsAndButtons) {
    makeDialog();
    EXPECT_EQ(dialog->GetTitle(), "Text Editor");
    EXPECT_EQ(dialog->GetSize(), wxSize(600, 400));
    EXPECT_FALSE(dialog->IsShown());

    CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->GetId(), 1231);
    EXPECT_EQ(ctrl->GetFont().GetPointSize(), 12);
    EXPECT_EQ(ctrl->GetFont().GetFamily(), wxFONTFAMILY_ROMAN);
    EXPECT_EQ(ctrl->GetBuffer().GetStyleSheet(), CSkinManager::getInstance()->getStyleSheet());

    wxMenuBar* bar = dialog->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&Edit");
    EXPECT_EQ(bar->GetMenuLabel(1), "F&ormat");
    EXPECT_EQ(bar->GetMenuLabel(2), "&Insert");
    struct SItem {
        int menu;
        int id;
        const char* label;
        wxItemKind kind;
    };
    // Rows of one menu stand in the order the menu shows them, separators included, because the
    // loop below finds items by position. A new menu item needs its row at the matching place, or
    // every later row of that menu fails.
    const std::vector<SItem> items = {
        {0, wxID_UNDO, "&Undo\tCtrl+Z", wxITEM_NORMAL},
        {0, wxID_REDO, "&Redo\tCtrl+Y", wxITEM_NORMAL},
        {0, wxID_SEPARATOR, "", wxITEM_SEPARATOR},
        {0, wxID_CUT, "Cu&t\tCtrl+X", wxITEM_NORMAL},
        {0, wxID_COPY, "&Copy\tCtrl+C", wxITEM_NORMAL},
        {0, wxID_PASTE, "&Paste\tCtrl+V", wxITEM_NORMAL},
        {0, wxID_SEPARATOR, "", wxITEM_SEPARATOR},
        {0, wxID_SELECTALL, "Select A&ll", wxITEM_NORMAL},
        {1, 1200, "&Bold\tCtrl+B", wxITEM_CHECK},
        {1, 1201, "&Italic\tCtrl+I", wxITEM_CHECK},
        {1, 1202, "&Underline\tCtrl+U", wxITEM_CHECK},
        {1, wxID_SEPARATOR, "", wxITEM_SEPARATOR},
        {1, 1208, "L&eft Align", wxITEM_CHECK},
        {1, 1210, "&Right Align", wxITEM_CHECK},
        {1, 1209, "&Center", wxITEM_CHECK},
        {1, wxID_SEPARATOR, "", wxITEM_SEPARATOR},
        {1, 1211, "Indent &More", wxITEM_NORMAL},
        {1, 1212, "Indent &Less", wxITEM_NORMAL},
        {1, wxID_SEPARATOR, "", wxITEM_SEPARATOR},
        {1, 1213, "Increase Paragraph &Spacing", wxITEM_NORMAL},
        {1, 1214, "Decrease &Paragraph Spacing", wxITEM_NORMAL},
        {1, wxID_SEPARATOR, "", wxITEM_SEPARATOR},
        {1, 1217, "Normal Line Spacing", wxITEM_NORMAL},
        {1, 1215, "1.5x Line Spacing", wxITEM_NORMAL},
        {1, 1216, "Double Line Spacing", wxITEM_NORMAL},
        {1, wxID_SEPARATOR, "", wxITEM_SEPARATOR},
        {1, 1203, "&Font...", wxITEM_NORMAL},
        {2, 1206, "&Symbol...", wxITEM_NORMAL},
        {2, 1207, "&URL...", wxITEM_NORMAL},
    };
    // One running position per menu, so the rows need not be grouped by menu. After the loop each
    // entry is that menu's number of rows: 8 for Edit, 19 for Format and 2 for Insert.
    size_t position[3] = {0, 0, 0};
    for (const SItem& expected : items) {
        wxMenu* menu = bar->GetMenu(static_cast<size_t>(expected.menu));
        wxMenuItem* item = menu->FindItemByPosition(position[expected.menu]++);
        SCOPED_TRACE(expected.label);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetKind(), expected.kind);
        // For a separator the kind is all that is compared; the id and the empty label in its row
        // are fillers.
        if (expected.kind == wxITEM_SEPARATOR) continue;
        EXPECT_EQ(item->GetId(), expected.id);
        EXPECT_EQ(item->GetItemLabel(), expected.label);
    }
    // Catches items added at the end of a menu, which the loop over the expected rows would never
    // look at.
    for (int m = 0; m < 3; ++m) EXPECT_EQ(bar->GetMenu(static_cast<size_t>(m))->GetMenuItemCount(), position[m]);
    EXPECT_TRUE(bar->FindItem(wxID_UNDO)->GetBitmap().IsOk());
    // The label of Select All names no accelerator, unlike its neighbours; the key combination
    // appears in the help text. That the key works is checked by a separate test.
    EXPECT_EQ(bar->FindItem(wxID_SELECTALL)->GetHelp(), "Ctrl+A");
    EXPECT_FALSE(bar->FindItem(1200)->GetBitmap().IsOk());

    wxToolBar* tools = dialog->GetToolBar();
    ASSERT_NE(tools, nullptr);
    // Ids in tool bar order, with -1 standing for a separator. 1235 is the colour combo, and the
    // ids from 1200 to 1217 are shared with the menu items, so one command serves both.
    const std::vector<int> order = {5031, 5032, 5033, -1,   5007, 5008, -1,   1200, 1201, 1202, -1, 1208,
                                    1209, 1210, -1,   1212, 1211, -1,   1203, 1235, -1,   1206, 1207};
    // Fatal on purpose: the loop asks for a tool at every position up to 22 and uses it without a
    // null check.
    ASSERT_EQ(tools->GetToolsCount(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const wxToolBarToolBase* tool = tools->GetToolByPos(static_cast<int>(i));
        SCOPED_TRACE(i);
        if (order[i] == -1) {
            EXPECT_TRUE(tool->IsSeparator());
            continue;
        }
        EXPECT_EQ(tool->GetId(), order[i]);
        // The tools that stay pressed are bold, italic and underline (1200 to 1202) and the three
        // alignments (1208 to 1210), the same ids that are check items in the Format menu.
        const bool toggle = (order[i] >= 1200 && order[i] <= 1202) || (order[i] >= 1208 && order[i] <= 1210);
        EXPECT_EQ(tool->CanBeToggled(), toggle);
        // The combo is embedded as a control and has no bitmap to check; it must be the very
        // object that getColourCombo returns.
        if (order[i] == 1235) {
            EXPECT_TRUE(tool->IsControl());
            EXPECT_EQ(tool->GetControl(), dialog->getColourCombo());
        } else {
            EXPECT_TRUE(tool->GetNormalBitmap().IsOk());
        }
    }
    EXPECT_EQ(tools->GetToolShortHelp(1209), "Centre");
    EXPECT_EQ(tools->GetToolShortHelp(1206), "Insert symbol");

    // The confirming button has its own id, 1234, and not wxID_OK, so scripts look for that
    // number. Cancel uses the stock id.
    auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(1234));
    auto* cancel = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL));
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(ok->GetLabel(), "&Ok");
    EXPECT_EQ(cancel->GetLabel(), "&Cancel");
}

TEST_F(EditTextDialogTest, WithoutBarsThereIsNoComboAndNoMenu) {
    makeDialog(kTableStyle, false, false);
    EXPECT_EQ(dialog->GetMenuBar(), nullptr);
    EXPECT_EQ(dialog->GetToolBar(), nullptr);
    EXPECT_EQ(dialog->getColourCombo(), nullptr);
}

// ---------------------------------------------------------------------------
// Placement and results

TEST_F(EditTextDialogTest, ATargetRectangleIsCoveredByTheControlAtLeast450By50) {
    // The control has to cover the target in both layouts, so the frame's position must allow for
    // the height of a menu bar when there is one.
    for (bool menuBar : {false, true}) {
        SCOPED_TRACE(menuBar ? "with menu bar" : "tool bar only");
        makeDialog(kTableStyle, menuBar, true);
        auto buffer = sampleBuffer();
        wxRect covered;
        run(buffer.get(),
            [&] {
                // Geometry is read inside the run, while the frame is on the screen, and after
                // some further pumping, so that late move and size events have been handled.
                vltest::pumpEventsUntil([&] { return dialog->IsShownOnScreen(); }, 2000);
                vltest::pumpEvents(100);
                covered = dialog->getRichTextCtrl()->GetScreenRect();
                dialog->endModal(wxID_CANCEL);
            },
            0, wxRect(100, 100, 200, 20));
        // The control starts 4 pixels outside the target: 100 - 4 = 96 on both axes. The target of
        // 200 by 20 is below the minimum, so 450 by 50 applies. GetRight and GetBottom give the
        // last pixel inside, hence 96 + 450 - 1 = 545 and 96 + 50 - 1 = 145. The tolerance of 2
        // allows for rounding and borders.
        EXPECT_NEAR(covered.GetLeft(), 96, 2);
        EXPECT_NEAR(covered.GetTop(), 96, 2);
        // At least 450 wide; wider where the tool bar needs it.
        EXPECT_GE(covered.GetRight(), 545 - 2);
        EXPECT_NEAR(covered.GetBottom(), 145, 2);
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

// Every tool shows: the frame is as wide as its tool bar needs, so that the text colour box
// is not folded away behind the bar's drop-down arrow, on the canvas's dialog and in a cell.
TEST_F(EditTextDialogTest, TheWholeToolBarShowsWithTheColourBoxUncovered) {
    // Pairs the two ways the dialog is opened: with a caption, a menu bar and no target, and
    // without caption or menu bar over a small target.
    struct SCase {
        const char* name;
        long style;
        bool menuBar;
        wxRect target;
    } cases[] = {{"the canvas's text", wxDEFAULT_FRAME_STYLE, true, wxRect()},
                 {"a table cell", kTableStyle, false, wxRect(100, 100, 200, 20)}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeDialog(c.style, c.menuBar, true);
        auto buffer = sampleBuffer();
        bool shown = false;
        wxRect combo, tools, client, control;
        int needed = 0;
        run(buffer.get(),
            [&] {
                vltest::pumpEventsUntil([&] { return dialog->IsShownOnScreen(); }, 2000);
                vltest::pumpEvents(100);
                wxToolBar* bar = dialog->GetToolBar();
                shown = dialog->getColourCombo()->IsShownOnScreen();
                combo = dialog->getColourCombo()->GetScreenRect();
                tools = bar->GetScreenRect();
                // Converted to screen coordinates, so that it can be compared with the rectangles
                // from GetScreenRect.
                client = wxRect(dialog->ClientToScreen(wxPoint(0, 0)), dialog->GetClientSize());
                control = dialog->getRichTextCtrl()->GetScreenRect();
                // The width the bar asks for to show all its tools. It is taken during the run,
                // when the bar has been realised and laid out.
                needed = bar->GetBestSize().x;
                dialog->endModal(wxID_CANCEL);
            },
            0, c.target);
        EXPECT_TRUE(shown) << "the colour box is on the screen";
        EXPECT_TRUE(tools.Contains(combo)) << "the colour box lies inside the bar";
        EXPECT_GE(combo.width, 50);
        EXPECT_GE(tools.width, needed) << "no tool is folded away";
        EXPECT_LE(tools.GetRight(), client.GetRight());
        EXPECT_FALSE(combo.Intersects(control));
        // The minimum width belongs to placement over a target; a default wxRect has width 0 and
        // means that there is none.
        if (c.target.width > 0) {
            EXPECT_GE(control.width, 450);
        }
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

TEST_F(EditTextDialogTest, WithoutATargetTheFrameIsCentredOnItsParent) {
    makeDialog();
    auto buffer = sampleBuffer();
    wxPoint centre;
    run(buffer.get(), [&] {
        // Taken during the run as position plus half the size, then compared with the middle of
        // the owner frame to within 2 pixels.
        centre = dialog->GetScreenRect().GetPosition() + wxPoint(dialog->GetSize().x / 2, dialog->GetSize().y / 2);
        dialog->endModal(wxID_CANCEL);
    });
    const wxRect owner = parent->GetScreenRect();
    EXPECT_NEAR(centre.x, owner.x + owner.width / 2, 2);
    EXPECT_NEAR(centre.y, owner.y + owner.height / 2, 2);
}

TEST_F(EditTextDialogTest, OkWithoutChangesKeepsTheContentAndMarksTheBufferDirty) {
    makeDialog();
    auto buffer = sampleBuffer();
    // Starts from a clean buffer, so a dirty flag after the run can only have been set by the run
    // itself.
    layOut(*buffer);
        ASSERT_FALSE(buffer->IsDirty());
    const std::string before = bufferXml(*buffer);
    wxString shownText;
    EXPECT_TRUE(run(buffer.get(), [&] {
        shownText = dialog->getRichTextCtrl()->GetValue();
        vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(1234)));
    }));
    EXPECT_EQ(shownText, "Hello world");
    EXPECT_EQ(bufferXml(*buffer), before);
    EXPECT_TRUE(buffer->IsDirty());
}

TEST_F(EditTextDialogTest, CancelEscapeAndTheCloseBoxLeaveTheBufferUntouched) {
    struct SCase {
        const char* name;
        std::function<void(CEditTextDialog*)> end;
    };
    // Three ways out of the run: the button, a real key press that has to travel through the
    // focused control, and the close event that a window's close box causes.
    const std::vector<SCase> cases = {
        {"cancel", [](CEditTextDialog* d) { vltest::click(dynamic_cast<wxButton*>(d->FindWindow(wxID_CANCEL))); }},
        {"escape",
         [](CEditTextDialog* d) {
             focusAndSend(d->getRichTextCtrl(), [](wxUIActionSimulator& s) { s.Char(WXK_ESCAPE); });
         }},
        {"close box", [](CEditTextDialog* d) { d->Close(); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeDialog();
        auto buffer = sampleBuffer();
        layOut(*buffer);
        ASSERT_FALSE(buffer->IsDirty());
        const std::string before = bufferXml(*buffer);
        EXPECT_FALSE(run(buffer.get(), [&] {
            // Changes the control's text first. Without a change, content wrongly written back on
            // cancelling would look the same as an untouched buffer.
            dialog->getRichTextCtrl()->SetValue("changed");
            c.end(dialog);
        }));
        EXPECT_EQ(bufferXml(*buffer), before);
        EXPECT_FALSE(buffer->IsDirty());
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

TEST_F(EditTextDialogTest, ControlEnterAndAltSConfirm) {
    struct SCase {
        const char* name;
        int key;
        int modifiers;
    };
    for (const SCase& c : {SCase{"ctrl+enter", WXK_RETURN, wxMOD_CONTROL}, SCase{"alt+s", 's', wxMOD_ALT}}) {
        SCOPED_TRACE(c.name);
        // Made without a menu bar, so no menu accelerator can account for the keys; the dialog or
        // its control has to handle them.
        makeDialog(kTableStyle, false, true);
        auto buffer = sampleBuffer();
        EXPECT_TRUE(run(buffer.get(), [&] {
            focusAndSend(dialog->getRichTextCtrl(), [&](wxUIActionSimulator& s) { s.Char(c.key, c.modifiers); });
        }));
        // The key itself typed nothing.
        EXPECT_EQ(buffer->GetText(), "Hello world");
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

TEST_F(EditTextDialogTest, ControlASelectsAllTheText) {
    // No menu bar here either, so the selection cannot come from a menu command.
    makeDialog(kTableStyle, false, true);
    auto buffer = sampleBuffer();
    wxString selected;
    run(buffer.get(), [&] {
        CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
        focusAndSend(ctrl, [](wxUIActionSimulator& s) { s.Char('a', wxMOD_CONTROL); });
        // Simulated keys arrive through the event queue, so the selection appears some time after
        // the call returns.
        vltest::pumpEventsUntil([ctrl] { return ctrl->HasSelection(); }, 2000);
        selected = ctrl->GetStringSelection();
        dialog->endModal(wxID_CANCEL);
    });
    EXPECT_EQ(selected, "Hello world");
}

TEST_F(EditTextDialogTest, AStartKeyIsTypedBeforeTheFrameShows) {
    makeDialog(kTableStyle, false, true);
    auto buffer = emptyBuffer();
    // As the table control passes it on: from a window, so with that window's id.
    wxKeyEvent key(wxEVT_CHAR);
    key.SetId(parent->GetId());
    key.SetEventObject(parent);
    key.m_keyCode = 'a';
    key.m_uniChar = 'a';
    wxString whenShown;
    EXPECT_TRUE(run(
        buffer.get(),
        [&] {
            // This script is the first thing to run inside the modal loop, so text found here was
            // typed before that loop started.
            whenShown = dialog->getRichTextCtrl()->GetValue();
            vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(1234)));
        },
        0, wxRect(200, 200, 100, 20), &key));
    EXPECT_EQ(whenShown, "a");
    EXPECT_EQ(buffer->GetText(), "a");
}

// ---------------------------------------------------------------------------
// Theme mode

class CFixedProvider : public peru::CObject, public graphics::IContentIdProvider {
public:
    // Knows the single id "title", whose text is "xyz". Any other id gives an empty text, which
    // the third case of the theme mode test relies on.
    int getContentIdCount() override { return 1; }
    wxString getContentId(int) override { return "title"; }
    wxString getContentIdText(const wxString& id) override { return id == "title" ? "xyz" : ""; }
    wxString getContentIdDisplayName(const wxString& id) override { return id; }
};

TEST_F(EditTextDialogTest, ThemeModeKeepsThePlainTextInTheStyleOfItsFirstCharacter) {
    peru::P<CFixedProvider> provider(peru::makeObject<CFixedProvider>());
    struct SCase {
        const char* name;
        const char* contentId;
        const char* expected;
    };
    // With no content id the typed "abc" stays. The id "title" replaces it with the provider's
    // "xyz". The id "other" has an empty text, so the typed "abc" is kept instead of being wiped
    // out.
    for (const SCase& c : {SCase{"typed text", "", "abc"}, SCase{"content id", "title", "xyz"},
                           SCase{"content id without text", "other", "abc"}}) {
        SCOPED_TRACE(c.name);
        // In place before the dialog is built, so the dialog can find the provider at whatever
        // point it asks for it.
        graphics::setContentIdProvider(provider.get());
        makeDialog();
        dialog->setContentId(c.contentId);
        auto buffer = emptyBuffer();
        EXPECT_TRUE(run(
            buffer.get(),
            [&] {
                CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
                ctrl->WriteText("abc");
                // Makes just the "a" bold and leaves "bc" plain. If the result took its style from
                // anywhere but the first character, the weight check below would fail.
                ctrl->SetSelection(0, 1);
                ctrl->ApplyBoldToSelection();
                vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(1234)));
            },
            CEditTextDialog::TEXT_EDIT_THEME));
        EXPECT_EQ(buffer->GetText(), c.expected);
        // The control held two runs of different style, "a" and "bc". Theme mode has to reduce
        // them to one paragraph with one plain text object in it.
        ASSERT_EQ(buffer->GetChildCount(), 1u);
        auto* para = dynamic_cast<wxRichTextParagraph*>(buffer->GetChild(0));
        ASSERT_NE(para, nullptr);
        ASSERT_EQ(para->GetChildCount(), 1u);
        // From here to the end of the loop body this name hides the fixture's run method.
        auto* run = dynamic_cast<wxRichTextPlainText*>(para->GetChild(0));
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->GetText(), c.expected);
        EXPECT_EQ(run->GetAttributes().GetFontWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_TRUE(buffer->IsDirty());
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

TEST_F(EditTextDialogTest, ThemeModeWithAnEmptyTextCopiesTheRichContent) {
    makeDialog();
    auto buffer = sampleBuffer();
    std::string shown;
    EXPECT_TRUE(run(
        buffer.get(),
        [&] {
            dialog->getRichTextCtrl()->Clear();
            // Taken after the clearing and before the confirming click, so it is exactly the
            // content that the target buffer should receive. The bold "Hello world" it had before
            // must not survive.
            shown = bufferXml(dialog->getRichTextCtrl()->GetBuffer());
            vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(1234)));
        },
        CEditTextDialog::TEXT_EDIT_THEME));
    EXPECT_EQ(buffer->GetText(), "");
    EXPECT_EQ(bufferXml(*buffer), shown);
}

TEST_F(EditTextDialogTest, TheCopiedBufferIsWellFormedXml) {
    makeDialog();
    auto buffer = sampleBuffer();
    run(buffer.get(), [&] {
        CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
        // The addition goes after the existing text and holds the characters that XML has to
        // escape, together with a letter outside ASCII.
        ctrl->SetInsertionPoint(ctrl->GetLastPosition());
        ctrl->WriteText(wxString(L" <&> \"quoted\" \u00e9"));
        vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(1234)));
    });
    EXPECT_TRUE(buffer->GetText().StartsWith("Hello world"));
    EXPECT_EQ(buffer->GetText(), wxString(L"Hello world <&> \"quoted\" \u00e9"));
    const std::string path = testing::TempDir() + "vl_rich_copy.xml";
    {
        // The enclosing block closes the stream, and so flushes it, before the external program
        // opens the file.
        std::ofstream file(path, std::ios::binary);
        file << bufferXml(*buffer);
    }
    // Needs xmllint on the path; a missing program gives a non-zero status and fails the test just
    // as malformed XML does. The quotes keep a temporary path with spaces in one piece.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
    std::remove(path.c_str());
}

// ---------------------------------------------------------------------------
// Typing over a selection

// The classic theme's title as the editor shows it: a 20 pt title over a 14 pt subtitle.
std::unique_ptr<wxRichTextBuffer> themeTitleBuffer() {
    wxRichTextBuffer loaded;
    wxRichTextXMLHandler handler("XML", "xml", wxRICHTEXT_TYPE_XML);
    // The macro is joined to the literal by the preprocessor's string concatenation, so it has to
    // be a string literal that ends in a slash.
    wxFileInputStream in(SHIPPED_THEMES_DIR "slideshow/classic/text1.xml");
    EXPECT_TRUE(in.IsOk());
    EXPECT_TRUE(handler.LoadFile(&loaded, in));
    graphics::CGraphicElementTextReplacer replacer;
    // The placeholders are replaced in the loaded buffer before the final one is created from it,
    // so the returned buffer already holds the prompt texts. The selection positions in the test
    // below depend on the exact length of these two sentences.
    replacer.addReplacement("$$INSERTTITLE$$", "Click here to edit title");
    replacer.addReplacement("$$INSERTSUBTITLE$$", "Click here to edit subtitle");
    replacer.replaceInBuffer(&loaded);
    return std::unique_ptr<wxRichTextBuffer>(CSkinManager::getInstance()->createRichTextBuffer(&loaded));
}

TEST_F(EditTextDialogTest, TextTypedOverASelectionKeepsTheStyleOfWhatItReplaced) {
    struct SCase {
        const char* name;
        long from, to;  // the selection; -1 selects all with Ctrl+A
        bool deleteFirst;
        const char* expected;
        int pointSize;
    };
    const wxColour titleColour("#202C60");
    // The title fills positions 0 to 23, its paragraph end is 24, and the subtitle runs from 25 to
    // 51. Selecting 6 to 31 therefore removes "here to edit title", the break and "Click ", which
    // leaves "Click " and "here to edit subtitle" around the typed word and joins both paragraphs.
    // 25 to 52 is the whole subtitle. Where a selection starts in the title 20 pt is expected,
    // otherwise 14 pt.
    for (const SCase& c : {SCase{"all typed over", -1, -1, false, "Summer", 20},
                           SCase{"all deleted, then typed", -1, -1, true, "Summer", 20},
                           SCase{"from the title into the subtitle", 6, 31, false,
                                 "Click Summerhere to edit subtitle", 20},
                           SCase{"the subtitle alone", 25, 52, false, "Click here to edit title\nSummer", 14}}) {
        SCOPED_TRACE(c.name);
        makeDialog();
        auto buffer = themeTitleBuffer();
        ASSERT_EQ(buffer->GetText(), "Click here to edit title\nClick here to edit subtitle");
        EXPECT_TRUE(run(buffer.get(), [&] {
            CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
            if (c.from >= 0) ctrl->SetSelection(c.from, c.to);
            focusAndSend(ctrl, [&](wxUIActionSimulator& s) {
                if (c.from < 0) s.Char('a', wxMOD_CONTROL);
                if (c.deleteFirst) s.Char(WXK_DELETE);
                s.Text("Summer");
            });
            // Waits for the last typed letter before confirming, because a click that overtook the
            // keys would save half a word.
            vltest::pumpEventsUntil([ctrl] { return ctrl->GetValue().Contains("Summer"); }, 2000);
            vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(1234)));
        }));
        EXPECT_EQ(buffer->GetText(), c.expected);
        const int typed = buffer->GetText().Find("Summer");
        ASSERT_GE(typed, 0);
        // Looks at the first and the last of the six typed letters. The first one replaces the
        // selection and the later ones follow it, so a style that held only for the first would
        // show at the second position.
        for (long position : {long(typed), long(typed) + 5}) {
            wxRichTextAttr style;
            ASSERT_TRUE(buffer->GetStyle(position, style));
            EXPECT_EQ(style.GetFontSize(), c.pointSize) << "at " << position;
            EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD) << "at " << position;
            EXPECT_EQ(style.GetTextColour(), titleColour) << "at " << position;
        }
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

// ---------------------------------------------------------------------------
// Paragraph commands

struct SParagraphCase {
    const char* name;
    int command;
    long flag;
    int before;
    int after;
};

// Reads the one value that belongs to the flag. Any flag other than the first two counts as line
// spacing, so a case with a new flag needs a branch here.
int paragraphValue(wxRichTextAttr& attr, long flag) {
    if (flag == wxTEXT_ATTR_LEFT_INDENT) return attr.GetLeftIndent();
    if (flag == wxTEXT_ATTR_PARA_SPACING_AFTER) return attr.GetParagraphSpacingAfter();
    return attr.GetLineSpacing();
}

TEST_F(EditTextDialogTest, ParagraphCommandsChangeTheParagraphAtTheCaret) {
    // Indents change by 100 and stop at 0, so 150 becomes 50 and 50 becomes 0. Paragraph spacing
    // changes by 20, but a value under 20 is left as it is: 19 stays 19 while 20 becomes 0. Line
    // spacing is set outright, with 10 for single, 15 for one and a half and 20 for double lines.
    const std::vector<SParagraphCase> cases = {
        {"indent more", 1211, wxTEXT_ATTR_LEFT_INDENT, 0, 100},
        {"indent less from 50", 1212, wxTEXT_ATTR_LEFT_INDENT, 50, 0},
        {"indent less from 150", 1212, wxTEXT_ATTR_LEFT_INDENT, 150, 50},
        {"indent less at 0", 1212, wxTEXT_ATTR_LEFT_INDENT, 0, 0},
        {"more spacing", 1213, wxTEXT_ATTR_PARA_SPACING_AFTER, 0, 20},
        {"more spacing again", 1213, wxTEXT_ATTR_PARA_SPACING_AFTER, 20, 40},
        {"less spacing at 19", 1214, wxTEXT_ATTR_PARA_SPACING_AFTER, 19, 19},
        {"less spacing at 20", 1214, wxTEXT_ATTR_PARA_SPACING_AFTER, 20, 0},
        {"one and a half lines", 1215, wxTEXT_ATTR_LINE_SPACING, 10, 15},
        {"double lines", 1216, wxTEXT_ATTR_LINE_SPACING, 10, 20},
        {"normal lines", 1217, wxTEXT_ATTR_LINE_SPACING, 20, 10},
    };
    CRichTextCtrl* ctrl = showWith("some text");
    for (const SParagraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Tries the start of the paragraph and a position inside it. The start value is set again
        // for each caret, because the command of the previous pass has changed it.
        for (long caret : {0L, 4L}) {
            SCOPED_TRACE(caret);
            wxRichTextAttr start;
            start.SetFlags(c.flag);
            if (c.flag == wxTEXT_ATTR_LEFT_INDENT) start.SetLeftIndent(c.before, 0);
            if (c.flag == wxTEXT_ATTR_PARA_SPACING_AFTER) start.SetParagraphSpacingAfter(c.before);
            if (c.flag == wxTEXT_ATTR_LINE_SPACING) start.SetLineSpacing(c.before);
            // Sets the starting value on the paragraph and not on its characters. The undo flag is
            // not passed, so this adds nothing to the command list that is counted next.
            ctrl->SetStyleEx(wxRichTextRange(0, 9), start, wxRICHTEXT_SETSTYLE_PARAGRAPHS_ONLY);
            // Without a selection the command has to find its paragraph by the caret alone.
            ctrl->SelectNone();
            ctrl->SetInsertionPoint(caret);
            // Counted after the preparation, so a difference can only come from the command under
            // test.
            const size_t commands = ctrl->GetCommandProcessor()->GetCommands().size();
            sendMenu(dialog, c.command);
            wxRichTextAttr result;
            result.SetFlags(c.flag);
            ASSERT_TRUE(ctrl->GetStyle(caret, result));
            EXPECT_EQ(paragraphValue(result, c.flag), c.after);
            // A command that changes nothing leaves nothing to undo.
            EXPECT_EQ(ctrl->GetCommandProcessor()->GetCommands().size(), commands + (c.before != c.after ? 1 : 0));
        }
    }
}

TEST_F(EditTextDialogTest, NormalLineSpacingKeepsWrappedLinesApart) {
    // Three words of 40 letters are too wide for one line of the 600 pixel frame, which gives the
    // paragraph several lines to compare.
    CRichTextCtrl* ctrl = showWith(wxString('w', 40) + " " + wxString('w', 40) + " " + wxString('w', 40));
    ctrl->SetInsertionPoint(3);
    // Goes to one and a half first, so that normal spacing is a real change and is written to the
    // paragraph as 10.
    for (int command : {1215, 1217}) sendMenu(dialog, command);
    ctrl->LayoutContent();
    auto* para = ctrl->GetBuffer().GetParagraphAtPosition(0);
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(para->GetAttributes().GetLineSpacing(), 10);
    const auto& lines = para->GetLines();
    ASSERT_GE(lines.size(), 2u);
    // Each line has to start at or below the bottom of the one before it. Starting from -1 lets
    // the first line sit at 0.
    int lastBottom = -1;
    for (const wxRichTextLine* line : lines) {
        EXPECT_GE(line->GetPosition().y, lastBottom);
        lastBottom = line->GetPosition().y + line->GetSize().y;
    }
}

// ---------------------------------------------------------------------------
// Character formats and the routing of commands

TEST_F(EditTextDialogTest, FormatCommandsApplyToTheSelectionAndCheckTheirToolsAndItems) {
    struct SCase {
        int command;
        std::function<bool(CRichTextCtrl*)> isSet;
    };
    const std::vector<SCase> cases = {
        {1200, [](CRichTextCtrl* c) { return c->IsSelectionBold(); }},
        {1201, [](CRichTextCtrl* c) { return c->IsSelectionItalics(); }},
        {1202, [](CRichTextCtrl* c) { return c->IsSelectionUnderlined(); }},
    };
    CRichTextCtrl* ctrl = showWith("format me");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.command);
        // Selects "format" out of "format me"; the range 7 to 9 used further down is the word
        // "me".
        ctrl->SetSelection(0, 6);
        EXPECT_FALSE(c.isSet(ctrl));
        // Handled once: a second handling would switch it back off.
        sendMenu(dialog, c.command);
        EXPECT_TRUE(c.isSet(ctrl));
        // Tool and menu states are refreshed by update events that normally come in idle time.
        // This sends them at once, so the states can be read on the next lines.
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(dialog->GetToolBar()->GetToolState(c.command));
        EXPECT_TRUE(dialog->GetMenuBar()->IsChecked(c.command));
        // The rest of the text stays plain.
        ctrl->SetSelection(7, 9);
        EXPECT_FALSE(c.isSet(ctrl));
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_FALSE(dialog->GetToolBar()->GetToolState(c.command));
        EXPECT_FALSE(dialog->GetMenuBar()->IsChecked(c.command));
    }
}

TEST_F(EditTextDialogTest, AlignmentItemsCheckByAlignment) {
    const std::vector<std::pair<int, wxTextAttrAlignment>> cases = {
        {1208, wxTEXT_ALIGNMENT_LEFT}, {1209, wxTEXT_ALIGNMENT_CENTRE}, {1210, wxTEXT_ALIGNMENT_RIGHT}};
    CRichTextCtrl* ctrl = showWith("align me");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The same text is used in all passes, so each alignment also has to replace the one set
        // before it.
        ctrl->SetSelection(0, 5);
        sendMenu(dialog, c.first);
        EXPECT_TRUE(ctrl->IsSelectionAligned(c.second));
        dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        // Checks all three ids each time: the current alignment must be on and the two others off,
        // in the tool bar and in the menu.
        for (const auto& other : cases) {
            EXPECT_EQ(dialog->GetToolBar()->GetToolState(other.first), other.first == c.first) << other.first;
            EXPECT_EQ(dialog->GetMenuBar()->IsChecked(other.first), other.first == c.first) << other.first;
        }
    }
}

TEST_F(EditTextDialogTest, StockCommandsReachTheControlWhileItHasTheFocus) {
    CRichTextCtrl* ctrl = showWith("cut me");
    ctrl->SelectAll();
    sendMenu(dialog, wxID_CUT);
    EXPECT_EQ(ctrl->GetValue(), "");
    sendMenu(dialog, wxID_UNDO);
    EXPECT_EQ(ctrl->GetValue(), "cut me");
    sendMenu(dialog, wxID_REDO);
    EXPECT_EQ(ctrl->GetValue(), "");
    // The redo above has cut the text again, so this brings it back for the copy step.
    sendMenu(dialog, wxID_UNDO);
    ctrl->SetSelection(0, 3);
    sendMenu(dialog, wxID_COPY);
    // Moving the caret drops the selection, so the paste adds "cut" at the end and does not
    // overwrite the selected word.
    ctrl->SetInsertionPointEnd();
    sendMenu(dialog, wxID_PASTE);
    EXPECT_EQ(ctrl->GetValue(), "cut mecut");
    sendMenu(dialog, wxID_SELECTALL);
    EXPECT_EQ(ctrl->GetStringSelection(), "cut mecut");

    // The control's update of the stock items enables Undo once there is something to undo.
    wxUpdateUIEvent update(wxID_UNDO);
    update.SetEventObject(dialog);
    EXPECT_TRUE(dialog->ProcessEvent(update));
    // The first check proves that a handler has made a decision at all, the second that the
    // decision was to enable.
    EXPECT_TRUE(update.GetSetEnabled());
    EXPECT_TRUE(update.GetEnabled());
}

// ---------------------------------------------------------------------------
// The colour combo on the tool bar

TEST_F(EditTextDialogTest, TheColourComboFollowsTheSelectionAndColoursIt) {
    CRichTextCtrl* ctrl = showWith("red odd plain");
    CColorComboBox* combo = dialog->getColourCombo();
    wxRichTextAttr red;
    red.SetTextColour(wxColour(255, 0, 0));
    // The control's ranges exclude the end, so 0 to 3 is "red" and 4 to 7 is "odd", matching the
    // selections below.
    ctrl->SetStyle(wxRichTextRange(0, 3), red);
    wxRichTextAttr odd;
    odd.SetTextColour(wxColour(10, 20, 30));
    ctrl->SetStyle(wxRichTextRange(4, 7), odd);

    ctrl->SetSelection(0, 3);
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(combo->getColour(), wxColour(255, 0, 0));
    EXPECT_EQ(combo->GetCount(), 28u);
    // The flag must be down again after the dialog has moved the combo, or the user's next choice
    // would be ignored.
    EXPECT_FALSE(dialog->isUpdating());

    ctrl->SetSelection(4, 7);
    dialog->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    // A colour that is not among the 28 entries is added behind them, so it takes index 28 and
    // becomes the selected entry.
    EXPECT_EQ(combo->GetCount(), 29u);
    EXPECT_EQ(combo->GetSelection(), 28);
    EXPECT_EQ(combo->getColour(), wxColour(10, 20, 30));

    // Choosing blue colours the selection, undoably.
    auto choose = [&](const wxColour& colour) {
        ASSERT_TRUE(combo->setColour(colour));
        // The event that a user's choice would cause is built by hand and carries the combo's id,
        // object and new index.
        wxCommandEvent chosen(wxEVT_COMBOBOX, 1235);
        chosen.SetEventObject(combo);
        chosen.SetInt(combo->GetSelection());
        combo->GetEventHandler()->ProcessEvent(chosen);
    };
    auto colourAt = [&](long position) {
        wxRichTextAttr attr;
        EXPECT_TRUE(ctrl->GetStyle(position, attr));
        return attr.GetTextColour();
    };
    ctrl->SetSelection(0, 3);
    choose(wxColour(0, 0, 255));
    // The neighbouring word keeps its own colour, so the choice has touched the selection alone.
    EXPECT_EQ(colourAt(1), wxColour(0, 0, 255));
    EXPECT_EQ(colourAt(5), wxColour(10, 20, 30));
    // A single undo has to take the whole choice back.
    ctrl->Undo();
    EXPECT_EQ(colourAt(1), wxColour(255, 0, 0));

    // A choice while the dialog itself moves the combo changes nothing.
    ctrl->SetSelection(0, 3);
    dialog->setUpdating(true);
    choose(wxColour(0, 255, 0));
    dialog->setUpdating(false);
    EXPECT_EQ(colourAt(1), wxColour(255, 0, 0));
}

// ---------------------------------------------------------------------------
// Dialogs of the dialog

TEST_F(EditTextDialogTest, TheFontDialogStylesTheSelectionOrTheWholeText) {
    // Answers the modal dialogs that the commands open. It has to be installed before the first
    // such command and stay in scope to the last one, since otherwise a dialog would wait for a
    // user.
    vltest::CModalScript script([](wxDialog* d) {
        auto* fonts = dynamic_cast<wxRichTextFormattingDialog*>(d);
        ASSERT_NE(fonts, nullptr);
        EXPECT_EQ(fonts->GetTitle(), "Font Settings");
        // Writes the choice straight into the attributes that the dialog hands back, in place of
        // working its pages.
        fonts->GetAttributes().SetFontWeight(wxFONTWEIGHT_BOLD);
        fonts->EndModal(wxID_OK);
    });
    CRichTextCtrl* ctrl = showWith("font test");
    auto boldAt = [&](long position) {
        wxRichTextAttr attr;
        ctrl->GetStyle(position, attr);
        return attr.GetFontWeight() == wxFONTWEIGHT_BOLD;
    };
    // Selects "font"; positions 6 and 8 lie in "test", which has to stay plain until the second
    // command runs without a selection.
    ctrl->SetSelection(0, 4);
    sendMenu(dialog, 1203);
    EXPECT_TRUE(boldAt(0));
    EXPECT_TRUE(boldAt(3));
    EXPECT_FALSE(boldAt(6));

    ctrl->SelectNone();
    sendMenu(dialog, 1203);
    EXPECT_TRUE(boldAt(6));
    EXPECT_TRUE(boldAt(8));

    // Cancelled, nothing changes.
    script.setScript([](wxDialog* d) {
        // Asks for the opposite of the present weight, so a cancelled dialog whose attributes were
        // applied anyway would be noticed.
        dynamic_cast<wxRichTextFormattingDialog*>(d)->GetAttributes().SetFontWeight(wxFONTWEIGHT_NORMAL);
        d->EndModal(wxID_CANCEL);
    });
    sendMenu(dialog, 1203);
    EXPECT_TRUE(boldAt(6));
}

TEST_F(EditTextDialogTest, TheSymbolPickerInsertsAtTheCaret) {
    wxString title;
    vltest::CModalScript script([&](wxDialog* d) {
        auto* picker = dynamic_cast<wxSymbolPickerDialog*>(d);
        ASSERT_NE(picker, nullptr);
        title = picker->GetTitle();
        picker->SetSymbol(wxString(L"\u00a7"));
        picker->EndModal(wxID_OK);
    });
    CRichTextCtrl* ctrl = showWith("ab");
    ctrl->SetInsertionPoint(1);
    sendMenu(dialog, 1206);
    // Compares with the localizer's text and then with the literal, so the title has to be both
    // the localized string and the English wording.
    EXPECT_EQ(title, wxString(wxutil::CLocaleManager::getInstance()->getTextById("Symbols", nullptr)));
    EXPECT_EQ(title, "Symbols");
    EXPECT_EQ(ctrl->GetValue(), wxString(L"a\u00a7b"));

    script.setScript([](wxDialog* d) {
        // Chooses a symbol before cancelling, to show that it is the dialog's result that decides
        // and not the presence of a symbol.
        dynamic_cast<wxSymbolPickerDialog*>(d)->SetSymbol("x");
        d->EndModal(wxID_CANCEL);
    });
    sendMenu(dialog, 1206);
    EXPECT_EQ(ctrl->GetValue(), wxString(L"a\u00a7b"));
}

TEST_F(EditTextDialogTest, AnUrlIsInsertedBlueAndUnderlinedAndAClickOnItDoesNothing) {
    // Captured by reference, so one script can give the empty answer first and the address
    // afterwards.
    wxString answer;
    vltest::CModalScript script([&](wxDialog* d) {
        auto* prompt = dynamic_cast<wxTextEntryDialog*>(d);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->GetTitle(), "Insert URL");
        prompt->SetValue(answer);
        prompt->EndModal(wxID_OK);
    });
    CRichTextCtrl* ctrl = showWith("see ");
    ctrl->SetInsertionPointEnd();
    answer = "";
    sendMenu(dialog, 1207);
    EXPECT_EQ(ctrl->GetValue(), "see ");

    answer = "http://example.org";
    sendMenu(dialog, 1207);
    EXPECT_EQ(ctrl->GetValue(), "see http://example.org");
    wxRichTextAttr attr;
    // The address starts at position 4, so 8 lies inside it and 1 lies in the text in front, which
    // must not take on the link.
    ASSERT_TRUE(ctrl->GetStyle(8, attr));
    EXPECT_EQ(attr.GetTextColour(), *wxBLUE);
    EXPECT_TRUE(attr.GetFontUnderlined());
    EXPECT_EQ(attr.GetURL(), "http://example.org");
    ASSERT_TRUE(ctrl->GetStyle(1, attr));
    EXPECT_FALSE(attr.HasURL());

    // The control announces a click on the link; the dialog takes it and nothing happens.
    wxMouseEvent mouse(wxEVT_LEFT_UP);
    // The inserted address has 18 characters, so the link spans 4 to 4 + 18 = 22.
    wxTextUrlEvent click(ctrl->GetId(), mouse, 4, 22);
    click.SetEventObject(ctrl);
    EXPECT_TRUE(ctrl->GetEventHandler()->ProcessEvent(click));
    EXPECT_EQ(ctrl->GetValue(), "see http://example.org");
}

// ---------------------------------------------------------------------------
// The control itself

TEST_F(EditTextDialogTest, SetBufferStartsAFreshUndoListEachTime) {
    CRichTextCtrl* ctrl = showWith("first");
    ctrl->SetInsertionPointEnd();
    ctrl->WriteText(" typed");
    // Makes sure there is something to undo, as the check after the second setBuffer would
    // otherwise prove nothing.
    EXPECT_TRUE(ctrl->CanUndo());
    auto second = sampleBuffer();
    EXPECT_TRUE(ctrl->setBuffer(*second));
    EXPECT_FALSE(ctrl->CanUndo());
    EXPECT_TRUE(ctrl->GetCommandProcessor()->GetCommands().empty());
    EXPECT_EQ(ctrl->GetValue(), "Hello world");
    // Loading new content must leave the control's buffer tied to the control and to the skin's
    // style sheet, and not to whatever the source buffer had.
    EXPECT_EQ(ctrl->GetBuffer().GetRichTextCtrl(), ctrl);
    EXPECT_EQ(ctrl->GetBuffer().GetStyleSheet(), CSkinManager::getInstance()->getStyleSheet());
    // Typing after the load is undone to the loaded text.
    ctrl->SetInsertionPointEnd();
    ctrl->WriteText("!");
    ctrl->Undo();
    EXPECT_EQ(ctrl->GetValue(), "Hello world");
    EXPECT_FALSE(ctrl->CanUndo());
}

// Pixels of exactly the halo grey inside the rectangle of the screenshot.
int haloPixels(const wxImage& shot, const wxRect& area) {
    int count = 0;
    // The bottom and right of a wxRect are the last pixels inside it, hence the comparison with
    // less or equal. An empty rectangle has them before its start, so it counts 0.
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y) {
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x) {
            if (vltest::pixelAt(shot, x, y) == wxColour(127, 127, 127)) ++count;
        }
    }
    return count;
}

TEST_F(EditTextDialogTest, TextInTheBackgroundColourIsDrawnWithAGreyHalo) {
    struct SCase {
        const char* name;
        wxColour colour;
        bool halo;
    };
    // White on white needs the halo to be readable, red does not. Smoothed edges of red letters on
    // white cannot be mistaken for it: every blend of the two keeps the red channel at 255, so
    // 127, 127, 127 does not occur.
    for (const SCase& c : {SCase{"white", *wxWHITE, true}, SCase{"red", wxColour(255, 0, 0), false}}) {
        SCOPED_TRACE(c.name);
        CRichTextCtrl* ctrl = showWith("HALO HALO");
        ctrl->SetBackgroundColour(*wxWHITE);
        wxRichTextAttr attr;
        attr.SetTextColour(c.colour);
        // Large letters have long outlines, which lifts the count of halo pixels well above the
        // limit of 100.
        attr.SetFontSize(28);
        ctrl->SetStyle(wxRichTextRange(0, 9), attr);
        // A selection highlight would change the colours behind the letters, and with them the
        // pixels that are counted.
        ctrl->SelectNone();
        // Moved near the corner of the screen and raised, so that the owner frame does not cover
        // the text in the screenshot.
        dialog->SetPosition(wxPoint(20, 20));
        dialog->Raise();
        ctrl->Refresh();
        const wxImage shot = vltest::takeSettledScreenshot(
            vltest::screenshotFolder(testing::TempDir()) + "/text_halo_" + c.name + ".png");
        ASSERT_TRUE(shot.IsOk());
        // Inside the control's frame.
        const wxRect area =
            ctrl->GetScreenRect().Deflate(4).Intersect(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()));
        // The rectangle leaves out a 4 pixel rim, so grey in the border is not counted, and it is
        // clipped to the image, so no pixel outside the screenshot is read.
        const int grey = haloPixels(shot, area);
        if (c.halo) {
            EXPECT_GT(grey, 100);
        } else {
            EXPECT_EQ(grey, 0);
        }
        dialog->Destroy();
        dialog = nullptr;
        vltest::pumpEvents(30);
    }
}

}  // namespace
