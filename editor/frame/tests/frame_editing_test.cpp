// The frame as the subtitle editor's listener on the test program's Xvfb:
// the editor's add, delete, order and undo commands mirrored onto the time
// line's subtitle items, the subtitle duration dialog, theme changes from the
// theme lists, the editor following the time, a new project and the overlay.
#include "editor/frame/tests/MainFrameFixture.h"

#include <cstdlib>
#include <fstream>
#include <functional>

#include <wx/slider.h>
#include <wx/uiaction.h>

#include "editor/shell/Theme.h"
#include "editor/shell/ThemeManager.h"
#include "editor/shell/ThemeOperationStack.h"
#include "graphics/GraphicText.h"
#include "graphics/Painting.h"
#include "graphics/controls/RichTextCtrl.h"
#include "graphics/dialogs/EditTextDialog.h"
#include "graphics/PaintInfo.h"
#include "graphics/view/OperationHistory.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

namespace {

using namespace mainframetest;

using graphics::components::CEditor;

// A subtitle-like item of another class, to show what the mirror makes of it.
class CStrangeItem : public peru::CObject, public med::ISubtitleTrackItem {
public:
    void setFadeDuration(double) override {}
    void setSpecialUse(int) override {}
};

// Runs the script inside the next modal frame's run (the text dialog), then ends it with OK.
class CModalFrameScript : public wxTimer {
public:
    // The timer only fires while an event loop runs, so a script is created just before the call
    // that opens the dialog. That call blocks in the dialog's modal loop, and the loop delivers
    // the ticks every 10 ms.
    explicit CModalFrameScript(std::function<void(graphics::components::CEditTextDialog*)> script)
        : m_script(std::move(script)) {
        Start(10);
    }
    ~CModalFrameScript() override { Stop(); }
    // Each tick looks through the top-level windows for a text dialog that is already modal. Other
    // windows and a dialog not yet modal are passed over, and the next tick looks again. One
    // object answers one dialog; a test that opens another needs another script.
    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<graphics::components::CEditTextDialog*>(window);
            if (!dialog || !dialog->isModal()) continue;
            // Stopped before the script runs, because a script may pump events while it waits for
            // focus or typed text. A tick arriving then would find the same dialog and run the
            // script a second time.
            Stop();
            ++answered;
            m_script(dialog);
            dialog->endModal(wxID_OK);
            return;
        }
        // Gives up after 2000 ticks of 10 ms, about 20 seconds. If no dialog was met, answered is
        // still 0 and the caller's check fails.
        if (++m_nTicks > 2000) Stop();
    }
    int answered = 0;

private:
    std::function<void(graphics::components::CEditTextDialog*)> m_script;
    int m_nTicks = 0;
};

// Pixels of the title over a plain picture that stand out from it: the rendered subtitle
// (colour and alpha, as the film gets it) laid over the colour.
int standingOut(const wxImage& title, const wxColour& picture) {
    // Brightness by the usual weights for red, green and blue, on a scale of 0 to 255.
    const double pictureLuma = 0.299 * picture.Red() + 0.587 * picture.Green() + 0.114 * picture.Blue();
    int count = 0;
    for (int y = 0; y < title.GetHeight(); ++y)
        for (int x = 0; x < title.GetWidth(); ++x) {
            // An image without an alpha channel counts as fully opaque.
            const double a = title.HasAlpha() ? title.GetAlpha(x, y) / 255.0 : 1.0;
            const double luma = 0.299 * title.GetRed(x, y) + 0.587 * title.GetGreen(x, y) + 0.114 * title.GetBlue(x, y);
            // The blend minus the picture comes down to a * (luma - pictureLuma). White at full
            // alpha over (20, 30, 40), whose luma is about 28, differs by about 227 and counts; at
            // alpha 0.4 it differs by about 91 and does not. The comparison adds 1 or 0.
            count += std::abs(a * luma + (1 - a) * pictureLuma - pictureLuma) > 100;
        }
    return count;
}

class CFrameEditingTest : public CMainFrameTest {
protected:
    void SetUp() override {
        CMainFrameTest::SetUp();
        useEditingSettings();
    }

    // Hides the base version that takes the picture as well. A test that needs another picture
    // calls that one by its qualified name.
    CTestFrame* frameWithPicture(double length) {
        return CMainFrameTest::frameWithPicture(picture("editing-blue", *wxBLUE), length);
    }

    static med::CVideoEditorPanelEditor* panel(CTestFrame* frame) {
        return dynamic_cast<med::CVideoEditorPanelEditor*>(frame->getEditorPanel());
    }
    static CEditor* editor(CTestFrame* frame) { return frame->getGraphicEditor(); }
    static int historyCount(CTestFrame* frame) { return editor(frame)->getHistory()->getCount(); }

    // The items in row order, which the order tests rely on. The pointers are borrowed from the
    // row, and an item of another class would show up as null instead of being left out.
    static std::vector<med::CTrackListBoxSubtitleItem*> subtitles(CTestFrame* frame) {
        std::vector<med::CTrackListBoxSubtitleItem*> out;
        const auto& row = frame->getTrackList()->getSubtitleRow();
        for (int i = 0; i < row->getItemCount(); ++i)
            out.push_back(dynamic_cast<med::CTrackListBoxSubtitleItem*>(row->getItem(i).get()));
        return out;
    }

    // "New Text" with its text dialog confirmed.
    static peru::P<graphics::CGraphicElement> newText(CTestFrame* frame) {
        // Taken before the command, so that the check below shows that confirming the dialog made
        // exactly one history step.
        const int before = editor(frame)->getHistory()->getCount();
        CModalFrameAnswer answer(wxID_OK);
        command(frame, wxEVT_BUTTON, med::CSlideshowRivazAdozezFrame::kNewTextId);
        EXPECT_EQ(answer.answered, 1);
        EXPECT_EQ(editor(frame)->getHistory()->getCount(), before + 1);
        const peru::P<graphics::CGraphicContainer> shown = editor(frame)->getContainer();
        // Callers assert on the result, so a missing or empty container ends the test there and
        // not in a null access.
        if (!shown || shown->getCount() == 0) return nullptr;
        // A new element is expected last in the container, so a second call at the same time
        // returns the second text and not the first.
        return shown->getElement(shown->getCount() - 1);
    }

    // The element's user data is read as the ISubtitleTrackItem base, the same pointer type the
    // cast error test stores. From there the dynamic_cast finds the item class, and gives null
    // when the user data belongs to any other class.
    static med::CTrackListBoxSubtitleItem* itemOf(graphics::CGraphicElement* element) {
        auto* data = static_cast<med::ISubtitleTrackItem*>(element->getUserData());
        return dynamic_cast<med::CTrackListBoxSubtitleItem*>(data);
    }
};

TEST_F(CFrameEditingTest, NewTextBecomesASubtitleItemClippedToTheEndAndUndoRedoMirrorIt) {
    CTestFrame* frame = frameWithPicture(60.0);
    ASSERT_DOUBLE_EQ(frame->getTrackList()->getTotalDuration(), 60.0);
    frame->showTime(57.0, true);
    // Cleared after the set-up, so that the modified flag checked below can only come from the new
    // text.
    frame->setModified(false);

    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    std::vector<med::CTrackListBoxSubtitleItem*> items = subtitles(frame);
    ASSERT_EQ(items.size(), 1u);
    med::CTrackListBoxSubtitleItem* item = items[0];
    // Both ends of the link are checked: the item in the row is the one the element's user data
    // points to.
    EXPECT_EQ(itemOf(text.get()), item);
    EXPECT_DOUBLE_EQ(item->getStartTime(), 57.0);
    // 10 s from a global duration of 0, cut at the time line's end.
    EXPECT_DOUBLE_EQ(item->getEndTime(), 60.0);
    EXPECT_DOUBLE_EQ(item->getFadeDuration(), 1.5);
    EXPECT_EQ(item->getSpecialUse(), 0);
    EXPECT_EQ(item->getDocument()->indexOf(text.get()), 0);
    EXPECT_TRUE(frame->isModified());

    // The item has left the row but is still read through its raw pointer, so it has to outlive
    // its removal.
    editor(frame)->undo();
    EXPECT_TRUE(subtitles(frame).empty());
    EXPECT_EQ(item->getElementCount(), 0);
    // A negative index means that the container does not hold the element.
    EXPECT_LT(editor(frame)->getContainer()->indexOf(text.get()), 0);

    editor(frame)->redo();
    items = subtitles(frame);
    ASSERT_EQ(items.size(), 1u);
    // Redo has to put back the same item object, not an equal new one, since the element's user
    // data points to it.
    EXPECT_EQ(items[0], item);
    EXPECT_EQ(item->getElementCount(), 1);
    EXPECT_EQ(item->getDocument()->indexOf(text.get()), 0);
    EXPECT_GE(editor(frame)->getContainer()->indexOf(text.get()), 0);
}

TEST_F(CFrameEditingTest, DeletingTheOnlyElementRemovesTheItemAndUndoBringsItBack) {
    CTestFrame* frame = frameWithPicture(30.0);
    frame->showTime(2.0, true);
    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    med::CTrackListBoxSubtitleItem* item = itemOf(text.get());
    ASSERT_NE(item, nullptr);
    // Started at 2 s with the default 10 s, and well short of the end at 30 s, so nothing is cut
    // off.
    EXPECT_DOUBLE_EQ(item->getEndTime(), 12.0);

    // deleteElement works on the selection, so the element is selected first.
    editor(frame)->selectElements({text}, true);
    editor(frame)->deleteElement();
    EXPECT_TRUE(subtitles(frame).empty());
    EXPECT_LT(editor(frame)->getContainer()->indexOf(text.get()), 0);

    editor(frame)->undo();
    const std::vector<med::CTrackListBoxSubtitleItem*> items = subtitles(frame);
    ASSERT_EQ(items.size(), 1u);
    // As with redo above, undoing a delete restores the very item that was removed.
    EXPECT_EQ(items[0], item);
    EXPECT_EQ(item->getDocument()->indexOf(text.get()), 0);
    EXPECT_GE(editor(frame)->getContainer()->indexOf(text.get()), 0);

    editor(frame)->redo();
    EXPECT_TRUE(subtitles(frame).empty());
}

// Keys from the graphic editor go to it first: its shortcuts work while it has
// the focus, and the time line's Delete does not take the selected slide.
TEST_F(CFrameEditingTest, TheFocusedEditorTakesItsShortcutsAndTheTimeLineTheRest) {
    CTestFrame* frame = frameWithPicture(30.0);
    frame->showTime(2.0, true);
    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    // The second picture gives the time line's Delete something to take. Were the frame to handle
    // the key itself, the count of 2 checked in the loop would fall.
    addPictures(frame, {picture("editing-red", *wxRED)});
    med::CTrackListBox* list = frame->getTrackList();
    ASSERT_EQ(list->countPictureItems(), 2);
    list->selectItems({pictures(frame).at(1)});
    ASSERT_EQ(list->getSelectedItems().size(), 1u);
    CEditor* canvas = editor(frame);
    const wxAcceleratorTable* keys = canvas->GetAcceleratorTable();
    ASSERT_TRUE(keys && keys->IsOk());

    // Sends the key hook event straight to the frame with the given window as its source, which is
    // how the frame can tell where the key came from. The event is returned so that the caller can
    // see whether it was skipped, that is, passed on.
    auto press = [](wxWindow* frameWindow, wxWindow* source, int code, bool control) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.m_controlDown = control;
        event.SetEventObject(source);
        frameWindow->GetEventHandler()->ProcessEvent(event);
        return event;
    };
    const struct {
        const char* name;
        int code;
        bool control;
    } shortcuts[] = {{"Ctrl+Z", 'Z', true}, {"Ctrl+Y", 'Y', true}, {"Ctrl+C", 'C', true},
                     {"Ctrl+V", 'V', true}, {"Ctrl+X", 'X', true}, {"Delete", WXK_DELETE, false}};
    for (const auto& c : shortcuts) {
        SCOPED_TRACE(c.name);
        const wxKeyEvent event = press(frame, canvas, c.code, c.control);
        EXPECT_TRUE(event.GetSkipped()) << "the frame left the key to the editor";
        // The table gives -1 for a key it has no entry for. Together with the skip above this
        // shows that the key is both let through and wanted by the editor.
        EXPECT_NE(keys->GetCommand(event), -1) << "the editor has the shortcut";
        EXPECT_EQ(list->countPictureItems(), 2);
    }

    // What the toolkit does with a key the frame left: the editor's command for it.
    auto run = [&](int code) {
        // A hand-sent hook event is not followed by the toolkit's accelerator handling. This does
        // that second half itself: it looks up the command for the key and sends it to the canvas
        // as a menu event.
        const wxKeyEvent event = press(frame, canvas, code, true);
        wxCommandEvent menu(wxEVT_MENU, keys->GetCommand(event));
        menu.SetEventObject(canvas);
        canvas->GetEventHandler()->ProcessEvent(menu);
    };
    ASSERT_EQ(subtitles(frame).size(), 1u);
    // The editor follows the time line's editing state at the next update of the window.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !canvas->isReadOnly(); }));
    run('Z');
    EXPECT_TRUE(subtitles(frame).empty()) << "Ctrl+Z undid the new text";
    run('Y');
    EXPECT_EQ(subtitles(frame).size(), 1u) << "Ctrl+Y brought it back";

    // A key the editor has no use for still reaches the frame and its time line:
    // Left turns the selected slide.
    frame->rotations.clear();
    // The event is not skipped this time, because the frame used the key. The rotation record was
    // emptied just before, so it must hold this one quarter turn and nothing else.
    const wxKeyEvent left = press(frame, canvas, WXK_LEFT, false);
    EXPECT_FALSE(left.GetSkipped());
    EXPECT_EQ(frame->rotations, std::vector<double>{kQuarter});
}

// As a user does it: the New Text button clicked, the preview shown again as
// the time line lays itself out and the marker moves, then the keys.
TEST_F(CFrameEditingTest, ThePreviewShownAgainKeepsTheHistoryForCtrlZAndCtrlY) {
    CTestFrame* frame = frameWithPicture(30.0);
    frame->createMenuBar();
    frame->showTime(2.0, true);
    auto* button = dynamic_cast<wxButton*>(frame->FindWindow(med::CSlideshowRivazAdozezFrame::kNewTextId));
    ASSERT_NE(button, nullptr);
    // A simulated click on a disabled button would do nothing, so the test waits until the window
    // has updated the button's state.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return button->IsEnabled(); }));
    wxUIActionSimulator simulator;
    {
        // Kept in its own block, so that the helper answering the dialog is gone before the rest
        // of the test runs.
        CModalFrameAnswer answer(wxID_OK);
        const wxRect place = button->GetScreenRect();
        simulator.MouseMove(place.x + place.width / 2, place.y + place.height / 2);
        // Lets the window take in the pointer's move before the button is pressed.
        vltest::pumpEvents(50);
        simulator.MouseClick();
        // MouseClick returns before the button's handler has run; the dialog opens and is answered
        // while this wait pumps events. It waits for the history step too, as the answer can be
        // counted before the step is made.
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return answer.answered == 1 && historyCount(frame) == 1; }));
    }
    ASSERT_EQ(subtitles(frame).size(), 1u);
    const peru::P<graphics::CGraphicContainer> first = editor(frame)->getContainer();
    ASSERT_TRUE(first && first->getCount() == 1);
    // Held by a counted pointer, so the element can still be looked up after an undo has taken it
    // out of the container.
    const peru::P<graphics::CGraphicElement> text = first->getElement(0);
    // The time line lays itself out, then the marker moves within the subtitle.
    vltest::pumpEvents(200);
    // The subtitle runs from 2 to 12 s, so 3 s shows the same element again.
    frame->showTime(3.0, true);
    vltest::pumpEvents(50);
    // Showing the same subtitle again must not empty the history, or Ctrl+Z below would have
    // nothing to undo.
    EXPECT_EQ(historyCount(frame), 1);
    ASSERT_GE(editor(frame)->getContainer()->indexOf(text.get()), 0);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !editor(frame)->isReadOnly(); }));

    // The simulator types into whichever window has the focus, so this also needs the focus to be
    // back in the frame once the dialog has closed.
    simulator.Char('z', wxMOD_CONTROL);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return subtitles(frame).empty(); })) << "Ctrl+Z undid the new text";
    EXPECT_LT(editor(frame)->getContainer()->indexOf(text.get()), 0);

    simulator.Char('y', wxMOD_CONTROL);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return subtitles(frame).size() == 1; })) << "Ctrl+Y brought it back";
    EXPECT_GE(editor(frame)->getContainer()->indexOf(text.get()), 0);
    EXPECT_EQ(itemOf(text.get()), subtitles(frame).at(0));

    // A new project forgets what the old one did.
    frame->newProject();
    // The steps belong to elements of the old project, so none may be left to undo in the new one.
    EXPECT_EQ(historyCount(frame), 0);
}

// A new title, typed as a user does: it reads on a dark and on a light picture; set to 36
// points it widens and stays one line; a long one at 48 points wraps within the title-safe
// area of the picture.
TEST_F(CFrameEditingTest, ANewTitleReadsOnAnyPictureAndWidensBeforeItWraps) {
    // Uses the base version, as this test needs a dark picture instead of the fixture's blue one.
    CTestFrame* frame = CMainFrameTest::frameWithPicture(picture("editing-dark", wxColour(20, 30, 40)), 30.0);
    frame->showTime(2.0, true);
    peru::P<graphics::CGraphicElement> title;
    {
        CModalFrameScript typing([](graphics::components::CEditTextDialog* dialog) {
            graphics::components::CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
            ctrl->SetFocus();
            // Simulated keys go to the focused window, so typing must not start earlier. The
            // result of the wait is not looked at here; lost keys show up in the comparison of the
            // text below.
            vltest::pumpEventsUntil([&] { return wxWindow::FindFocus() == ctrl; }, 2000);
            wxUIActionSimulator().Text("Summer Holiday 2026");
            // The dialog is ended as soon as the script returns, so the script stays until the
            // last character has arrived.
            vltest::pumpEventsUntil([&] { return ctrl->GetValue() == "Summer Holiday 2026"; }, 5000);
        });
        command(frame, wxEVT_BUTTON, med::CSlideshowRivazAdozezFrame::kNewTextId);
        ASSERT_EQ(typing.answered, 1);
    }
    const peru::P<graphics::CGraphicContainer> shown = editor(frame)->getContainer();
    ASSERT_TRUE(shown && shown->getCount() == 1);
    title = shown->getElement(0);
    // A borrowed view of the element that title keeps alive.
    auto* words = dynamic_cast<graphics::CGraphicText*>(title.get());
    ASSERT_NE(words, nullptr);
    ASSERT_EQ(words->getPlainText(), "Summer Holiday 2026");
    med::CTrackListBoxSubtitleItem* item = itemOf(title.get());
    ASSERT_NE(item, nullptr);

    // As the film gets it: the subtitle's document rendered over the display area.
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    // Renders the item's own document, not the editor's view of it, at 720 x 405, and does so anew
    // on each call, so it can be used again after the text has been restyled.
    const auto rendered = [&] {
        std::unique_ptr<wxBitmap> bitmap(graphics::renderContainerToBitmap(
            item->getDocument().get(), nullptr, graphics::CVector2D(720, 405), area, false));
        // A failed rendering becomes an invalid image, which the IsOk check reports.
        return bitmap ? bitmap->ConvertToImage() : wxImage();
    };
    const wxImage film = rendered();
    ASSERT_TRUE(film.IsOk());
    // Dark and light pictures ask for different things of the same rendering. White letters alone
    // would differ from the white picture by 0 and count nothing there, so something darker has to
    // be drawn with them.
    for (const wxColour& picture : {wxColour(20, 30, 40), wxColour(0, 0, 0), wxColour(235, 235, 225), *wxWHITE})
        EXPECT_GT(standingOut(film, picture), 1500) << picture.GetAsString().ToStdString();

    // The middle 80 % of the area: a tenth is cut from each side, so the left edge lies at 0.1 and
    // the right edge at 0.9 of the width.
    const graphics::CRect2D safe(area.left + area.width * 0.1, area.top + area.height * 0.1, area.width * 0.8,
                                 area.height * 0.8);
    // The slack of 1e-9 takes up rounding, so that a box lying exactly on the safe area's edge
    // counts as inside.
    const auto insideOf = [](const graphics::CRect2D& box, const graphics::CRect2D& bounds) {
        return box.left >= bounds.left - 1e-9 && box.top >= bounds.top - 1e-9 &&
               box.right() <= bounds.right() + 1e-9 && box.bottom() <= bounds.bottom() + 1e-9;
    };
    // Edits the title through its dialog. An empty replacement keeps the words and changes only
    // the size. All that the script does inside one dialog becomes a single step in the editor's
    // history, which the two undos at the end rely on.
    const auto restyle = [&](const wxString& replacement, int points) {
        editor(frame)->selectElements({title}, true);
        CModalFrameScript script([&](graphics::components::CEditTextDialog* dialog) {
            graphics::components::CRichTextCtrl* ctrl = dialog->getRichTextCtrl();
            if (!replacement.empty()) {
                ctrl->SelectAll();
                ctrl->DeleteSelection();
                ctrl->WriteText(replacement);
            }
            // Selected again, because writing the replacement leaves no selection and the style is
            // applied to the selected range.
            ctrl->SelectAll();
            // Only the font size is set in this attribute, so the title's colour, face and other
            // styles stay as they are.
            wxRichTextAttr size;
            size.SetFontSize(points);
            // The style goes onto the characters only and leaves the paragraph's own attributes
            // alone.
            ctrl->SetStyleEx(ctrl->GetSelectionRange(), size,
                             wxRICHTEXT_SETSTYLE_WITH_UNDO | wxRICHTEXT_SETSTYLE_CHARACTERS_ONLY);
        });
        editor(frame)->editSelectedElement();
        EXPECT_EQ(script.answered, 1);
    };

    // 36 points: as wide as it needs, on one line (a line is a little more than its em).
    const auto em = [](int points) { return points * 25.4 / 72; };
    // The size before the first restyle, to compare with after both have been undone.
    const graphics::CVector2D added = title->getSize();
    restyle(wxString(), 36);
    graphics::CRect2D box = title->getBoundingRect();
    // 36 points are 36 * 25.4 / 72 = 12.7 mm, so the limit is 25.4 mm. One line stays below it,
    // while two lines, each a little more than an em high, would go over.
    EXPECT_LT(box.height, 2 * em(36)) << "one line";
    EXPECT_GT(box.width, area.width * 0.5);
    EXPECT_TRUE(insideOf(box, safe));

    // A long title at 48 points wraps within the safe area.
    restyle("Summer Holiday at the seaside", 48);
    box = title->getBoundingRect();
    // 48 points are about 16.9 mm, so a box higher than about 33.9 mm holds at least two lines.
    EXPECT_GT(box.height, 2 * em(48)) << "wrapped";
    // Once wrapped, the box takes the full safe width and not just that of its longest line.
    EXPECT_NEAR(box.width, safe.width, 0.01);
    EXPECT_TRUE(insideOf(box, safe));
    EXPECT_GT(standingOut(rendered(), wxColour(20, 30, 40)), 1500);
    // Undone, the title is back as it was.
    editor(frame)->undo();
    editor(frame)->undo();
    EXPECT_EQ(words->getPlainText(), "Summer Holiday 2026");
    EXPECT_NEAR(title->getSize().x, added.x, 1e-9);
    EXPECT_NEAR(title->getSize().y, added.y, 1e-9);
}

// The editor's commands in the frame's menu bar reach the editor, as the
// toolkit sends a chosen item: Element > Clear empties the selected text,
// Edit > Delete takes it away, Edit > Undo brings each back.
TEST_F(CFrameEditingTest, TheMenuBarsEditorCommandsReachTheEditor) {
    CTestFrame* frame = frameWithPicture(30.0);
    frame->createMenuBar();
    frame->showTime(2.0, true);
    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    auto* words = dynamic_cast<graphics::CGraphicText*>(text.get());
    ASSERT_NE(words, nullptr);
    // The words are put in directly, since newText only confirms the dialog. Clear needs something
    // to empty, and Undo something to bring back.
    words->setPlainText("Summer Holiday 2026", false);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !editor(frame)->isReadOnly(); }));
    // Stands in for picking a menu entry. It returns false for a greyed entry as well as a missing
    // one, but a missing one also fails the check inside, so the two can be told apart.
    const auto choose = [&](int id) {
        wxMenuItem* item = bar->FindItem(id);
        EXPECT_NE(item, nullptr) << id;
        if (!item) return false;
        // The enabled state is only as fresh as the last update of the menu, so it is brought up
        // to date before it is read.
        item->GetMenu()->UpdateUI(frame);
        // SendEvent would deliver the command even for a greyed entry, which a user could not
        // choose.
        if (!item->IsEnabled()) return false;
        item->GetMenu()->SendEvent(id);
        return true;
    };
    using graphics::components::kEditorClear;
    using graphics::components::kEditorDelete;
    using graphics::components::kEditorUndo;
    ASSERT_NE(bar->FindItem(kEditorClear), nullptr);
    EXPECT_EQ(bar->FindItem(kEditorClear)->GetMenu(), bar->GetMenu(bar->FindMenu("Element")));

    editor(frame)->selectElements({text}, true);
    EXPECT_TRUE(choose(kEditorClear));
    EXPECT_TRUE(words->isEmpty()) << "Clear took the words";
    // Clear empties the element but does not remove it, so its subtitle item stays in the row.
    EXPECT_EQ(subtitles(frame).size(), 1u);
    EXPECT_TRUE(choose(kEditorUndo));
    ASSERT_FALSE(words->isEmpty());
    EXPECT_EQ(words->getPlainText(), "Summer Holiday 2026");

    // Selected afresh, so that Delete does not depend on what the undo left selected.
    editor(frame)->selectElements({text}, true);
    EXPECT_TRUE(choose(kEditorDelete));
    EXPECT_TRUE(subtitles(frame).empty());
    EXPECT_LT(editor(frame)->getContainer()->indexOf(text.get()), 0);
    EXPECT_TRUE(choose(kEditorUndo));
    EXPECT_EQ(subtitles(frame).size(), 1u);
    EXPECT_GE(editor(frame)->getContainer()->indexOf(text.get()), 0);

    // Without a selection Clear is offered greyed.
    editor(frame)->deselectAll(true);
    EXPECT_FALSE(choose(kEditorClear));
}

TEST_F(CFrameEditingTest, FrontAndBackMoveTheItemToTheRowsEndAndStartAndUndoInverts) {
    CTestFrame* frame = frameWithPicture(30.0);
    frame->showTime(1.0, true);
    const peru::P<graphics::CGraphicElement> first = newText(frame);
    const peru::P<graphics::CGraphicElement> second = newText(frame);
    ASSERT_TRUE(first && second);
    med::CTrackListBoxSubtitleItem* firstItem = itemOf(first.get());
    med::CTrackListBoxSubtitleItem* secondItem = itemOf(second.get());
    // The starting point for the moves below: the row holds the items in the order they were made.
    ASSERT_EQ(subtitles(frame), (std::vector<med::CTrackListBoxSubtitleItem*>{firstItem, secondItem}));

    editor(frame)->selectElements({first}, true);
    editor(frame)->changeZOrder(true);
    // Bringing the first text to the front puts its item at the end of the row, so [first, second]
    // becomes [second, first].
    EXPECT_EQ(subtitles(frame), (std::vector<med::CTrackListBoxSubtitleItem*>{secondItem, firstItem}));
    editor(frame)->undo();
    EXPECT_EQ(subtitles(frame), (std::vector<med::CTrackListBoxSubtitleItem*>{firstItem, secondItem}));

    editor(frame)->selectElements({second}, true);
    // Sending the second text back moves its item to the start. The row reads the same as after
    // the move above, but this time the other item has moved.
    editor(frame)->changeZOrder(false);
    EXPECT_EQ(subtitles(frame), (std::vector<med::CTrackListBoxSubtitleItem*>{secondItem, firstItem}));
    editor(frame)->undo();
    EXPECT_EQ(subtitles(frame), (std::vector<med::CTrackListBoxSubtitleItem*>{firstItem, secondItem}));
}

TEST_F(CFrameEditingTest, AnElementOfAnotherItemClassIsACastErrorAndLeavesTheHistoryAlone) {
    CTestFrame* frame = frameWithPicture(30.0);
    frame->showTime(1.0, true);
    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    const int before = historyCount(frame);
    // The element gets only a raw pointer to this object, so the local variable has to keep it
    // alive to the end of the test.
    const auto strange = peru::makeObject<CStrangeItem>();
    // Cast to the interface explicitly, because the class has two bases and the user data is read
    // back as this one.
    text->setUserData(static_cast<med::ISubtitleTrackItem*>(strange.get()));
    editor(frame)->selectElements({text}, false);
    // The error has to come before anything is changed: the checks below find the history, the row
    // and the container just as they were.
    EXPECT_THROW(editor(frame)->deleteElement(), peru::CCastError);
    EXPECT_EQ(historyCount(frame), before);
    EXPECT_EQ(subtitles(frame).size(), 1u);
    EXPECT_GE(editor(frame)->getContainer()->indexOf(text.get()), 0);
}

TEST_F(CFrameEditingTest, TheDurationDialogSetsTheItemsEndAndFadeAndAbortChangesNothing) {
    CTestFrame* frame = frameWithPicture(40.0);
    frame->showTime(5.0, true);
    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    med::CTrackListBoxSubtitleItem* item = itemOf(text.get());
    ASSERT_NE(item, nullptr);

    // The time line's "Edit" and the Edit button reach the same dialog.
    const std::function<void()> routes[] = {
        [&] { frame->onEditSubtitleDuration(); },
        [&] {
            wxCommandEvent edit(wxEVT_MENU, 6248);
            frame->getTrackList()->GetEventHandler()->ProcessEvent(edit);
        },
        [&] {
            wxCommandEvent edit(wxEVT_BUTTON, wxXmlResource::GetXRCID("EditMovieButton"));
            frame->GetEventHandler()->ProcessEvent(edit);
        },
    };
    // The cases build on each other, as they edit the same item. The final abort expects the 18 s
    // and 1 s left by the OK before it; the first expects the defaults, 5 + 10 = 15 s and a fade
    // of 1.5 s.
    struct SCase {
        int route;
        const char* button;
        double end, fade;
    } cases[] = {{0, "AbortButton", 15.0, 1.5}, {0, "OkButton", 25.0, 3.0}, {1, "OkButton", 22.0, 2.0},
                 {2, "OkButton", 18.0, 1.0}, {2, "AbortButton", 18.0, 1.0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.route);
        // Stays -1 if the dialog never opened or a slider was not found, so the check of the
        // maximum catches that too.
        int maxDuration = -1;
        CDialogScript script([&](wxDialog* dialog) {
            auto* duration = child<wxSlider>(dialog, "DurationSlider");
            auto* fade = child<wxSlider>(dialog, "FadeInOutSlider");
            if (duration && fade) {
                maxDuration = duration->GetMax();
                // The slider holds a duration and not an end: for an end of 25 s with the start at
                // 5 s it is set to 20. The fade slider takes whole seconds, so in the first case
                // it gets 1, and a fade still at 1.5 shows that abort applied nothing.
                duration->SetValue(static_cast<int>(c.end) - 5);
                fade->SetValue(static_cast<int>(c.fade));
            }
            wxCommandEvent click(wxEVT_BUTTON, wxXmlResource::GetXRCID(c.button));
            click.SetEventObject(dialog);
            dialog->GetEventHandler()->ProcessEvent(click);
        });
        // The dialog edits the selected items, so the item is selected anew for each case.
        frame->getTrackList()->selectItems({peru::P<med::CDynamicRowListBoxRowItem>(item)});
        routes[c.route]();
        // The longest duration reaches from the item's start to the end of the time line: 40 - 5 =
        // 35.
        EXPECT_EQ(maxDuration, 35) << c.button;
        EXPECT_DOUBLE_EQ(item->getEndTime(), c.end) << c.button;
        EXPECT_DOUBLE_EQ(item->getFadeDuration(), c.fade) << c.button;
    }
}

TEST_F(CFrameEditingTest, TheEditorsContextMenuStartsWithTheDisplayDurationEntry) {
    CTestFrame* frame = frameWithPicture(10.0);
    wxMenu menu;
    menu.Append(wxID_UNDO, "Undo");
    frame->buildContextMenu(&menu);
    // The new entry, a separator and the Undo that was already there. The frame puts its part in
    // front of the entries it is given.
    ASSERT_EQ(menu.GetMenuItemCount(), 3u);
    EXPECT_EQ(menu.FindItemByPosition(0)->GetId(), 6365);
    EXPECT_EQ(menu.FindItemByPosition(0)->GetItemLabelText(), "Change display duration");
    EXPECT_TRUE(menu.FindItemByPosition(1)->IsSeparator());
}

TEST_F(CFrameEditingTest, TheContextEntrySelectsTheShownItemsAndOpensTheDialogWithTheirValues) {
    CTestFrame* frame = frameWithPicture(40.0);
    frame->showTime(5.0, true);
    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    med::CTrackListBoxSubtitleItem* item = itemOf(text.get());
    // Moves within the subtitle, which runs from 5 to 15 s, without selecting anything. The
    // selection found at the end must therefore come from the menu command.
    frame->showTime(6.0, false);
    ASSERT_TRUE(frame->getTrackList()->getSelectedItems().empty());
    int duration = -1, fade = -1, maxDuration = -1;
    CDialogScript script([&](wxDialog* dialog) {
        duration = child<wxSlider>(dialog, "DurationSlider")->GetValue();
        maxDuration = child<wxSlider>(dialog, "DurationSlider")->GetMax();
        fade = child<wxSlider>(dialog, "FadeInOutSlider")->GetValue();
        wxCommandEvent click(wxEVT_BUTTON, wxXmlResource::GetXRCID("AbortButton"));
        click.SetEventObject(dialog);
        dialog->GetEventHandler()->ProcessEvent(click);
    });
    command(frame, wxEVT_MENU, 6365);
    // The sliders open with the item's own values: 15 - 5 = 10 s of duration, at most 40 - 5 = 35
    // s.
    EXPECT_EQ(duration, 10);
    EXPECT_EQ(maxDuration, 35);
    // The slider has whole steps only, so the fade of 1.5 s is shown as 1.
    EXPECT_EQ(fade, 1);
    const auto selected = frame->getTrackList()->getSelectedItems();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0].get(), item);
    // The dialog was aborted, so the end is still 5 + 10 s.
    EXPECT_DOUBLE_EQ(item->getEndTime(), 15.0);
}

TEST_F(CFrameEditingTest, ShowTimeClampsSelectsAndShowsTheSubtitlesAtTheTime) {
    CTestFrame* frame = frameWithPicture(60.0);
    frame->showTime(2.0, true);
    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    med::CTrackListBoxSubtitleItem* item = itemOf(text.get());

    // A time before the start becomes 0, and one past the end becomes 59.99, just inside the 60 s,
    // where the picture is still shown. The last value is where playback would start: at the
    // marker for 30 s, but from the beginning again for a marker close to the end, such as 59.5 s.
    struct SCase {
        double asked, shown, start;
    } cases[] = {{-2.0, 0.0, 0.0}, {100.0, 59.99, 0.0}, {59.5, 59.5, 0.0}, {30.0, 30.0, 30.0}};
    for (const SCase& c : cases) {
        frame->showTime(c.asked, true);
        EXPECT_NEAR(frame->getEditorPanel()->getPosition(), c.shown, 1e-9) << c.asked;
        EXPECT_NEAR(frame->getTrackList()->getTimeMarker(1), c.shown, 1e-9) << c.asked;
        EXPECT_DOUBLE_EQ(frame->getPlayerPanel()->getStartPosition(), c.start) << c.asked;
        // The picture covers the whole time line, so its rotation button is enabled at each of
        // these times.
        EXPECT_TRUE(frame->FindWindow(6211)->IsEnabled()) << c.asked;
    }

    frame->showTime(5.0, true);
    const peru::P<graphics::CGraphicContainer> shown = editor(frame)->getContainer();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getCount(), 1);
    EXPECT_GE(shown->indexOf(text.get()), 0);
    const auto selected = frame->getTrackList()->getSelectedItems();
    // The picture and the subtitle both lie at 5 s, so both are selected.
    EXPECT_EQ(selected.size(), 2u);
    EXPECT_TRUE(std::any_of(selected.begin(), selected.end(), [&](const auto& s) { return s.get() == item; }));

    // The subtitle ended at 12 s. The editor still has a container at 20 s, but an empty one, and
    // the earlier selection is dropped because none is asked for.
    frame->showTime(20.0, false);
    EXPECT_EQ(editor(frame)->getContainer()->getCount(), 0);
    EXPECT_TRUE(frame->getTrackList()->getSelectedItems().empty());
}

TEST_F(CFrameEditingTest, RotationWrapsAndSnapsToExactValues) {
    // A quarter turn in radians, pi / 2. The results are compared exactly, so they have to be
    // snapped to this value and not just come close to it.
    const double quarter = std::acos(0.0);
    using Frame = med::CSlideshowRivazAdozezFrame;
    // Half a turn keeps its positive sign.
    EXPECT_EQ(Frame::normalizeRotation(Frame::normalizeRotation(0.0 + quarter) + quarter), 2 * quarter);
    // Three quarters one way become one quarter the other way: 270 degrees turn into -90.
    EXPECT_EQ(Frame::normalizeRotation(2 * quarter + quarter), -quarter);
    // 1.5 is about 0.07 short of a quarter turn and snaps up to it; in the same way 0.05 on either
    // side of zero becomes exactly 0.
    EXPECT_EQ(Frame::normalizeRotation(1.5 + 0.0), quarter);
    EXPECT_EQ(Frame::normalizeRotation(0.05), 0.0);
    EXPECT_EQ(Frame::normalizeRotation(-0.05), 0.0);

    // Twice the left button over the one picture at the time.
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(1.0, true);
    auto* item = dynamic_cast<med::CTrackListBoxPictureItem*>(pictures(frame).at(0).get());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(frame->FindWindow(6211)->IsEnabled());
    frame->setModified(false);
    command(frame, wxEVT_BUTTON, 6211);
    command(frame, wxEVT_BUTTON, 6211);
    // Two presses of a quarter turn each, with no rounding error left over from adding them.
    EXPECT_EQ(item->getRotation(), 2 * quarter);
    EXPECT_TRUE(frame->isModified());
    // Its thumbnail is asked for again.
    med::CTrackListBoxVideoItemResolver* resolver = frame->getVideoItemResolver();
    // Thumbnails are made in the background, so the test pumps events until no request is pending
    // and the item has one.
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return resolver->getPendingCount() == 0 && item->getThumbnailCount() > 0; },
                                        20000));
}

// A saved project whose title is then changed, cleared, turned or moved has changes that
// closing must ask about; so does undoing them.
TEST_F(CFrameEditingTest, EveryChangeOfATitleMarksTheProjectChanged) {
    CTestFrame* frame = frameWithPicture(30.0);
    frame->showTime(2.0, true);
    const peru::P<graphics::CGraphicElement> text = newText(frame);
    ASSERT_TRUE(text);
    auto* words = dynamic_cast<graphics::CGraphicText*>(text.get());
    ASSERT_NE(words, nullptr);
    // Run in this order, as later entries need the earlier ones: the typed word gives clear
    // something to empty, undo takes back the mirroring, and redo makes it again.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"its text edited",
         [&] {
             CModalFrameScript script([](graphics::components::CEditTextDialog* dialog) {
                 dialog->getRichTextCtrl()->WriteText("Summer");
             });
             editor(frame)->editSelectedElement();
         }},
        {"cleared", [&] { editor(frame)->clear(); }},
        {"turned", [&] { editor(frame)->rotate(true); }},
        {"mirrored", [&] { editor(frame)->mirror(0); }},
        {"undone", [&] { editor(frame)->undo(); }},
        {"redone", [&] { editor(frame)->redo(); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        editor(frame)->selectElements({text}, true);
        // Reset before each change, so that a flag left by the one before cannot hide a change
        // that sets none.
        frame->setModified(false);
        // The current position and not the number of steps, because an undo moves back in the
        // history and has to be noticed too.
        const int steps = editor(frame)->getHistory()->getCurrent();
        c.change();
        EXPECT_NE(editor(frame)->getHistory()->getCurrent(), steps) << "a step was made or taken back";
        EXPECT_TRUE(frame->isModified());
        EXPECT_TRUE(frame->isAutosavePending());
    }
}

TEST_F(CFrameEditingTest, ANewProjectEmptiesTheTimeLineAndClearsTheFlags) {
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(1.0, true);
    ASSERT_TRUE(newText(frame));
    // Gives the project a file, so that the check for none below means that newProject took it
    // away.
    frame->setProjectFile(wxFileName("/tmp/some.project"));
    // Makes sure that the flag is set beforehand; otherwise finding it cleared would prove
    // nothing.
    ASSERT_TRUE(frame->isModified());
    frame->newProject();
    EXPECT_FALSE(frame->getProjectFile().IsOk());
    EXPECT_FALSE(frame->getTrackList()->isEditingEnabled());
    EXPECT_EQ(frame->getTrackList()->getPictureRow()->getItemCount(), 0);
    EXPECT_EQ(frame->getTrackList()->getSubtitleRow()->getItemCount(), 0);
    EXPECT_FALSE(frame->isModified());
    EXPECT_FALSE(frame->isAutosavePending());
    // An asterisk in the title marks unsaved changes, so a new project must not show one.
    EXPECT_EQ(frame->GetTitle().Find('*'), wxNOT_FOUND);
    EXPECT_EQ(frame->getTrackList()->getEmptyText(), "Please add pictures");
}

TEST_F(CFrameEditingTest, ScreenshotShowsTheSafeZoneBandsOverTheShownDocument) {
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(1.0, true);
    ASSERT_TRUE(newText(frame));
    // The setting belongs to the application and not to this frame, so it would carry over into
    // other tests.
    med::CRivazAdozezApp::getInstance()->setDisplaySafeZone(true);
    editor(frame)->Refresh();
    // The screenshot takes what is on the screen, so the frame must not be covered by another
    // window.
    frame->Raise();
    const std::string folder = vltest::screenshotFolder((dialogtest::home() / "shots"));
    wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxImage shot = vltest::takeSettledScreenshot(folder + "/frame_safe_zone.png");
    // Switched off before the image is checked, because a failed assertion leaves the test at
    // once.
    med::CRivazAdozezApp::getInstance()->setDisplaySafeZone(false);
    ASSERT_TRUE(shot.IsOk());

    // The content box on the screen, as the editor paints it.
    const graphics::CRect2D box = graphics::transformRect(editor(frame)->getTransform(),
                                                          editor(frame)->getContainer()->getContentBox());
    const wxPoint origin = editor(frame)->GetScreenPosition();
    // Takes a point as fractions of the content box: (0.5, 0.025) is halfway across and 2.5 % down
    // from the top edge.
    const auto at = [&](double fx, double fy) {
        return vltest::pixelAt(shot, origin.x + int(box.left + fx * box.width), origin.y + int(box.top + fy * box.height));
    };
    // Between 100 % and 90 % red, between 90 % and 80 % yellow, inside 80 % the picture (blue).
    const wxColour red = at(0.5, 0.025), yellow = at(0.5, 0.075), inside = at(0.5, 0.2);
    EXPECT_GT(red.Red(), 90) << red.GetAsString();
    EXPECT_LT(red.Green(), 40) << red.GetAsString();
    EXPECT_GT(yellow.Red(), 90) << yellow.GetAsString();
    EXPECT_GT(yellow.Green(), 90) << yellow.GetAsString();
    EXPECT_LT(inside.Red(), 30) << inside.GetAsString();
    EXPECT_GT(inside.Blue(), 200) << inside.GetAsString();
    // The same red band on the two upright sides, 2.5 % in from each edge.
    const wxColour left = at(0.025, 0.5), right = at(0.975, 0.5);
    EXPECT_GT(left.Red(), 90);
    EXPECT_LT(left.Green(), 40);
    EXPECT_GT(right.Red(), 90);
    EXPECT_LT(right.Green(), 40);
}

TEST_F(CFrameEditingTest, WithoutTheSafeZoneOnlyTheOverlayTextIsDrawnCentred) {
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(1.0, true);
    ASSERT_TRUE(newText(frame));
    // Leaves no selection to be drawn into either of the two shots.
    editor(frame)->deselectAll(true);
    frame->Raise();
    const std::string folder = vltest::screenshotFolder((dialogtest::home() / "shots"));
    wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    editor(frame)->Refresh();
    // The reference without the text. The second shot is compared with it pixel by pixel, so
    // nothing but the overlay text may change in between.
    const wxImage plain = vltest::takeSettledScreenshot(folder + "/frame_no_overlay.png");
    frame->setOverlayText("OVERLAY TEXT");
    editor(frame)->Refresh();
    const wxImage shot = vltest::takeSettledScreenshot(folder + "/frame_overlay_text.png");
    // Taken away again before the assertion, which could end the test early.
    frame->setOverlayText(wxString());
    ASSERT_TRUE(plain.IsOk() && shot.IsOk());

    const wxRect area = editor(frame)->GetScreenRect();
    const wxPoint centre(area.x + area.width / 2, area.y + area.height / 2);
    int changedNear = 0, changedFar = 0, red = 0;
    for (int y = area.y; y < area.GetBottom(); ++y) {
        for (int x = area.x; x < area.GetRight(); ++x) {
            const bool changed = vltest::pixelAt(plain, x, y) != vltest::pixelAt(shot, x, y);
            // The zone where the text may appear: less than 25 pixels above or below the centre,
            // and less than a third of the width to either side.
            const bool near = std::abs(y - centre.y) < 25 && std::abs(x - centre.x) < area.width / 3;
            if (changed) ++(near ? changedNear : changedFar);
            const wxColour c = vltest::pixelAt(shot, x, y);
            // Strong red with hardly any green or blue, the look of the outer safe-zone band in
            // the test above.
            if (c.Red() > 120 && c.Green() < 40 && c.Blue() < 40) ++red;
        }
    }
    EXPECT_GT(changedNear, 100);
    // Exactly none: a single changed pixel outside the zone would mean that the text is off centre
    // or that something else was drawn.
    EXPECT_EQ(changedFar, 0);
    // No safe-zone band.
    EXPECT_EQ(red, 0);
}

}  // namespace
