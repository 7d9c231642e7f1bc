// Editing one element of the editor's document: the text, shape and picture
// edits with the step each records, the host's own edit, a second edit
// refused while one runs, and moving or resizing the selection by numbers;
// dialogs answered from inside their runs on the test program's Xvfb.
#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/textctrl.h>

#include "base/tests/SystemTestHelpers.h"
#include <wx/mstream.h>
#include <wx/uiaction.h>
#include <wx/xml/xml.h>

#include "graphics/GraphicImage.h"
#include "graphics/ResourceStores.h"
#include "graphics/table/EditTableDialog.h"
#include "graphics/table/TableCtrl.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicTable.h"
#include "graphics/GraphicText.h"
#include "graphics/SkinManager.h"
#include "graphics/dialogs/EditTextDialog.h"
#include "graphics/dialogs/MoveResizeDialog.h"
#include "graphics/editing/tests/EditorCommandSupport.h"
#include "graphics/tests/DocumentXml.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::EditorLog;

// GoogleTest takes ownership of both environments and sets them up in the order they were added,
// then tears them down in reverse. Globals of one source file are initialised from top to bottom,
// so the localizer is ready before the display. Swapping these two lines swaps that order.
auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new vltest::CLocalizerFirst);
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Compares the coordinates separately, so a failure names the one that is off. The default
// tolerance absorbs floating point error; callers pass a tighter one where a value must come back
// practically untouched.
void expectNear(const CVector2D& actual, const CVector2D& expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// A listener that can take over the edit and keeps the folders it is told.
class CEditingListener : public vltest::CRecordingListener {
public:
    using CRecordingListener::CRecordingListener;
    // With handles false both out parameters stay as the editor passed them, so it goes on to its
    // own dialog. With handles true the edit counts as taken over even when answer is null, which
    // means there is nothing to run.
    void editElement(peru::P<COperation>& operation, CGraphicElement*, bool& handled) override {
        if (!handles) return;
        operation = answer;
        handled = true;
    }
    void onFolderChosen(int kind, const wxFileName& folder) override {
        folders.emplace_back(kind, folder.GetFullPath());
    }
    bool handles = false;
    peru::P<COperation> answer;
    std::vector<std::pair<int, wxString>> folders;
};

// The box is given as left, top, width, height and handed on as size and centre: CRect2D(10, 10,
// 100, 20) becomes 100 x 20 about (60, 20). The returned pointer and the document refer to the
// same element, so tests can watch it while the editor changes it.
peru::P<CGraphicText> textAt(CGraphicContainer& document, const CRect2D& box, const wxString& words) {
    auto text = peru::makeObject<CGraphicText>();
    text->setSize(box.getSize());
    text->setCenter(box.getCenter());
    text->setPlainText(words, false);
    document.add(text.get());
    return text;
}

class EditorEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        vltest::useShippedSkin();
        // The picture tests write PNG files and load them back, which wxWidgets can do only with
        // the handler registered. Handlers are global to the process, so the check keeps later
        // tests from registering them again.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        editor.setContainer(document.get());
        editor.setEditorListener(listener.get());
        recorder.subscribeAll(editor);
        auto prompt = std::make_unique<vltest::CScriptedPrompt>(&editor);
        // The editor takes the prompt over in the next line, so a raw pointer is kept here for
        // scripting answers and reading the asks. It must not be used after another prompt is set.
        // The local has the same name as the member, hence this->.
        this->prompt = prompt.get();
        editor.setFilePrompt(std::move(prompt));
        vltest::pumpEvents(30);
    }
    // The recorder is declared after the editor's place and is therefore destroyed before it.
    // Unsubscribing here, while both still exist, keeps the editor from notifying a recorder that
    // is gone.
    void TearDown() override { recorder.unsubscribeAll(editor); }

    // Clears the selection first, so the element ends up as the single selected one whatever the
    // test did before. The edit command does nothing when two elements are selected.
    void select(CGraphicElement* element) {
        editor.deselectAll(false);
        editor.selectElement(element, true);
    }
    // Sends the edit command with the running text dialog answered by the result.
    bool editThroughFrame(int result) {
        // Stays false when no dialog frame comes up. The return value thus tells a refused or
        // taken-over edit from one that was answered, and callers check it both ways.
        bool seen = false;
        vltest::CModalFrameWaiter waiter([&seen, result](CModalFrame* frame) {
            seen = true;
            frame->endModal(result);
        });
        // Stands guard over the modal run, which would otherwise block the test if nobody ended
        // it. The expectation below turns an intervention into a failure.
        vltest::CAnyRunWatchdog watchdog;
        vltest::sendCommand(editor, kEditorEditElement);
        EXPECT_FALSE(watchdog.fired);
        return seen;
    }
    // The element starts without a bitmap or file name, called "Logo". The undo checks rely on
    // getting back to this state.
    peru::P<CGraphicImage> imageElement(const CRect2D& box) {
        auto image = peru::makeObject<CGraphicImage>();
        image->setSize(box.getSize());
        image->setCenter(box.getCenter());
        image->setName("Logo");
        document->add(image.get());
        return image;
    }
    // A subfolder in the name must exist already, because saving does not create it. The check is
    // an EXPECT and not an ASSERT, since ASSERT can be used only in functions that return void.
    std::string writePicture(const std::string& name, int width, int height) {
        wxImage picture(width, height);
        picture.SetRGB(wxRect(0, 0, width, height), 30, 120, 200);
        const std::string path = folder / name;
        EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
        return path;
    }

    // The order of these members matters. The editor is a reference into place, and the listener
    // and the recorder both write into log, so place and log have to be built before their users
    // and destroyed after them.
    vltest::SCommandPlace place;
    vltest::CLoggingEditor& editor = *place.editor;
    peru::P<CGraphicDocument> document = vltest::documentWithBox(CRect2D(0, 0, 800, 600));
    EditorLog log;
    peru::P<CEditingListener> listener = peru::makeObject<CEditingListener>(log);
    vltest::CHubRecorder recorder{log};
    vltest::CScriptedPrompt* prompt = nullptr;
    vltest::CTempFolder folder;
};

TEST_F(EditorEditTest, EditingWithTwoElementsSelectedDoesNothing) {
    auto first = textAt(*document, CRect2D(10, 10, 100, 20), "one");
    auto second = textAt(*document, CRect2D(10, 50, 100, 20), "two");
    editor.selectElements({first, second}, false);
    // The result given here is never used, because no dialog is expected: with two elements
    // selected there is no single one to edit.
    EXPECT_FALSE(editThroughFrame(wxID_OK));
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    EXPECT_FALSE(first->isModified());
    vltest::pumpEvents(30);
}

TEST_F(EditorEditTest, AnUnchangedConfirmedTextStillRecordsChangeText) {
    auto text = textAt(*document, CRect2D(10, 10, 100, 20), "Hello");
    select(text.get());
    // Drops what the selection logged, so the search for "content edited" further down sees
    // entries of the edit alone.
    log.clear();
    EXPECT_TRUE(editThroughFrame(wxID_OK));
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    const peru::P<COperation> step = editor.peekUndo();
    EXPECT_EQ(step->getName(), "Change Text");
    auto* stack = peru::tryCast<COperationStackElement>(step.get());
    ASSERT_NE(stack, nullptr);
    // The modified flag is an operation within the step, ahead of the new buffer. That is why the
    // undo below clears the flag without any extra handling.
    ASSERT_EQ(stack->getOperationCount(), 2);
    EXPECT_NE(peru::tryCast<COperationSetModified>(stack->getOperation(0).get()), nullptr);
    EXPECT_NE(peru::tryCast<COperationSetRichTextBuffer>(stack->getOperation(1).get()), nullptr);
    ASSERT_EQ(stack->getElementCount(), 1);
    EXPECT_EQ(stack->getElement(0).get(), text.get());
    EXPECT_TRUE(text->isModified());
    EXPECT_EQ(text->getBuffer()->GetText(), "Hello");
    EXPECT_NE(std::find(log.begin(), log.end(), "content edited"), log.end());
    editor.undo();
    EXPECT_FALSE(text->isModified());
}

TEST_F(EditorEditTest, AFontMadeLargerInTheDialogGrowsTheTextAboutItsCentreInTheSameStep) {
    // The box runs from 76 to 124 and from 40 to 60, so its centre is (100, 50). Growth about the
    // centre must leave that point in place while both sides of the box move outwards.
    auto text = textAt(*document, CRect2D(76, 40, 48, 20), "Summer");
    select(text.get());
    {
        vltest::CModalFrameWaiter waiter([](CModalFrame* frame) { vltest::restyleAndConfirm(frame, "", 72); });
        vltest::CAnyRunWatchdog watchdog;
        vltest::sendCommand(editor, kEditorEditElement);
        EXPECT_FALSE(watchdog.fired);
    }
    // A count of one shows that the new text and the new size share a step. Were the growth
    // recorded by itself, one undo would leave the larger box behind.
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    EXPECT_EQ(editor.peekUndo()->getName(), "Change Text");
    const CVector2D grown = text->getSize();
    EXPECT_GT(grown.x, 48);
    EXPECT_GT(grown.y, 20);
    expectNear(text->getCenter(), CVector2D(100, 50));
    // The view lays it out in the grown box without running over.
    editor.Refresh();
    editor.Update();
    vltest::pumpEvents(50);
    EXPECT_FALSE(text->isOverflowing());

    editor.undo();
    expectNear(text->getSize(), CVector2D(48, 20));
    expectNear(text->getCenter(), CVector2D(100, 50));
    // Redo has to give the very size measured after the dialog.
    editor.redo();
    expectNear(text->getSize(), grown);
}

// A title on a film's picture (160 x 90): a long one in a large font wraps inside the
// title-safe area, and the handles sit on the corners of the box the text is drawn in. One
// with more lines than the picture is high is drawn smaller: every line still shows.
TEST_F(EditorEditTest, ALongLargeTitleWrapsInsideTheSafeAreaAndTheHandlesShowItsBox) {
    struct SCase {
        const char* name;
        const char* words;
        bool smaller;
    };
    const std::vector<SCase> cases = {
        {"wraps at 48 points", "Summer Holiday at the seaside", false},
        {"too many lines at 48 points",
         "Summer Holiday 2026 at the seaside with the whole family, our friends and the dog", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own page. 160 x 90 with a tenth left free on every side gives the safe
        // area used below: left 16, top 9, 128 wide and 72 high.
        const peru::P<CGraphicDocument> film = vltest::documentWithBox(CRect2D(0, 0, 160, 90));
        editor.setContainer(film.get());
        editor.updateTransform();
        // The centre is (60, 35), left of and above the page's middle at (80, 45). A box widened
        // to the full 128 about that centre would start at 60 - 64 = -4, so growing about the
        // centre is not enough here: the box must also be kept within the safe area.
        auto text = textAt(*film, CRect2D(36, 25, 48, 20), "");
        select(text.get());
        {
            vltest::CModalFrameWaiter waiter([&c](CModalFrame* frame) { vltest::restyleAndConfirm(frame, c.words, 48); });
            vltest::CAnyRunWatchdog watchdog;
            vltest::sendCommand(editor, kEditorEditElement);
            EXPECT_FALSE(watchdog.fired);
        }
        ASSERT_EQ(editor.getHistory()->getCount(), 1);
        ASSERT_NE(text->getBuffer(), nullptr);
        EXPECT_EQ(text->getPlainText(), c.words);
        const CRect2D box = text->getBoundingRect();
        const CRect2D safe(16, 9, 128, 72);
        // More than twice the starting height of 20, which is taken as the sign that the words
        // went onto further lines.
        EXPECT_GT(box.height, 40) << "wrapped";
        EXPECT_GE(box.left, safe.left - 1e-9);
        EXPECT_GE(box.top, safe.top - 1e-9);
        EXPECT_LE(box.right(), safe.right() + 1e-9);
        EXPECT_LE(box.bottom(), safe.bottom() + 1e-9);
        // The size typed is kept where it fits, made smaller where it does not.
        wxRichTextAttr style;
        // Position 1 lies inside the first word in both cases, so the style read is that of typed
        // text.
        ASSERT_TRUE(text->getBuffer()->GetStyle(1, style));
        const int drawn = style.GetFontSize();
        if (c.smaller) {
            EXPECT_LT(drawn, 48);
            // The lower bound matters as much as the upper one: shrinking the font far below what
            // the safe area demands would pass every position check and still give a poor title.
            EXPECT_GE(drawn, 20) << "no smaller than it needs";
        } else {
            EXPECT_EQ(drawn, 48);
        }

        // The corner handles sit on the box's corners.
        const peru::P<CGraphicControls> handles = editor.getHandleContainer();
        ASSERT_TRUE(handles);
        CVector2D corners[2];
        int found = 0;
        // The container may hold entries that are not handles, and the cast gives null for those.
        // Number 0 is the top left corner and number 2 the bottom right one, as the two
        // comparisons below show.
        for (int i = 0; i < handles->getCount(); ++i) {
            auto* handle = peru::tryCast<CGraphicHandle>(handles->getEntry(i).get());
            // The comma joins the assignment and the count into one statement, so both depend on
            // the condition. Splitting them without braces would count every entry.
            if (handle && handle->getHandleNumber() == 0) corners[0] = handle->getCenter(), ++found;
            if (handle && handle->getHandleNumber() == 2) corners[1] = handle->getCenter(), ++found;
        }
        ASSERT_EQ(found, 2);
        expectNear(corners[0], CVector2D(box.left, box.top));
        expectNear(corners[1], CVector2D(box.right(), box.bottom()));

        // On the screen, the text's ink lies inside the handles' box, and no line runs over.
        editor.Refresh();
        editor.Update();
        vltest::pumpEvents(50);
        EXPECT_FALSE(text->isOverflowing());
        // The handles would be counted as ink in the picture, so they are removed before it is
        // taken. Their centres were copied into corners beforehand and stay usable.
        editor.deselectAll(true);
        const wxImage shot =
            vltest::takeSettledScreenshot(vltest::screenshotFolder("/tmp") + "/vl-editor-long-title.png");
        ASSERT_TRUE(shot.IsOk());
        // The screenshot covers the screen while documentToDevice gives positions within the
        // editor, so the editor's screen position is added to each pixel looked up.
        const wxPoint origin = editor.GetScreenPosition();
        const CVector2D topLeft = editor.documentToDevice(corners[0]);
        const CVector2D bottomRight = editor.documentToDevice(corners[1]);
        const CVector2D pageTopLeft = editor.documentToDevice(CVector2D(0, 0));
        const CVector2D pageBottomRight = editor.documentToDevice(CVector2D(160, 90));
        int inside = 0, outside = 0;
        // Ink rows: a lost line leaves the bottom of the box bare.
        int lowest = -1;
        // Scans the page without a rim of two pixels, which keeps its edge from being taken for
        // ink.
        for (int y = int(pageTopLeft.y) + 2; y < int(pageBottomRight.y) - 2; ++y)
            for (int x = int(pageTopLeft.x) + 2; x < int(pageBottomRight.x) - 2; ++x) {
                const int sx = origin.x + x, sy = origin.y + y;
                // Part of the page may lie beyond the screen. Those pixels are skipped, as reading
                // outside the image is not allowed.
                if (sx < 0 || sy < 0 || sx >= shot.GetWidth() || sy >= shot.GetHeight()) continue;
                // Dark pixels are ink: the three channels add up to at most 765, and a sum below
                // 300 counts. Black gives 0 and counts, while a light grey of 211 per channel
                // gives 633 and does not.
                if (shot.GetRed(sx, sy) + shot.GetGreen(sx, sy) + shot.GetBlue(sx, sy) >= 300) continue;
                // One pixel of slack on each side allows for document positions that fall between
                // pixels and for smoothed edges of letters.
                const bool within = x >= topLeft.x - 1 && x <= bottomRight.x + 1 && y >= topLeft.y - 1 &&
                                    y <= bottomRight.y + 1;
                ++(within ? inside : outside);
                if (within) lowest = std::max(lowest, y);
            }
        EXPECT_GT(inside, 200);
        EXPECT_EQ(outside, 0);
        // Ink has to reach below 60 percent of the box. For a box from y = 50 to y = 150 the
        // lowest dark row must lie under 110; text that lost its last lines would stop higher up.
        EXPECT_GT(lowest, topLeft.y + (bottomRight.y - topLeft.y) * 0.6) << "the last line shows";
        editor.undo();
        EXPECT_EQ(text->getPlainText(), "");
        // The next case asks for exactly one step in the history, so nothing may be left over,
        // including the undone step.
        editor.clearHistory();
    }
}

// Where the host gives the titles of a film their style, a new text is typed in it: white,
// ringed, centred, large enough to read; a text that already has its own keeps it.
TEST_F(EditorEditTest, ANewTextIsTypedInTheHostsTitleStyle) {
    const peru::P<CGraphicDocument> film = vltest::documentWithBox(CRect2D(0, 0, 160, 90));
    editor.setContainer(film.get());
    editor.setNewTextStyle(CSkinManager::getInstance()->getTitleStyle());
    peru::P<CGraphicElement> added;
    {
        vltest::CModalFrameWaiter waiter([](CModalFrame* frame) {
            auto* dialog = dynamic_cast<CEditTextDialog*>(frame);
            // A failed ASSERT leaves just this lambda, not the test. The dialog would then stay
            // open, which is what the watchdog below is there for.
            ASSERT_NE(dialog, nullptr);
            // The simulator sends real key strokes, and they go to whichever window has the focus.
            // Typing before the control has it would lose letters, so the focus is awaited first.
            dialog->getRichTextCtrl()->SetFocus();
            vltest::pumpEventsUntil([&] { return wxWindow::FindFocus() == dialog->getRichTextCtrl(); }, 2000);
            wxUIActionSimulator().Text("Summer Holiday 2026");
            // Key strokes arrive through the event loop, some time after they were sent. Pressing
            // OK before the whole text is in the control would confirm a shortened title. If the
            // wait runs out, the comparison of the plain text below fails.
            vltest::pumpEventsUntil([&] { return dialog->getRichTextCtrl()->GetValue() == "Summer Holiday 2026"; },
                                    5000);
            vltest::clickId(dialog, CEditTextDialog::ID_OK);
        });
        vltest::CAnyRunWatchdog watchdog;
        added = editor.addText(-1, -1, true, "");
        EXPECT_FALSE(watchdog.fired);
    }
    auto* text = peru::tryCast<CGraphicText>(added.get());
    ASSERT_NE(text, nullptr);
    ASSERT_FALSE(text->isEmpty());
    EXPECT_EQ(text->getPlainText(), "Summer Holiday 2026");
    wxRichTextAttr typed;
    // Position 3 lies within "Summer", so these are the attributes the typed letters really got.
    ASSERT_TRUE(text->getBuffer()->GetStyle(3, typed));
    EXPECT_EQ(typed.GetTextColour(), *wxWHITE);
    EXPECT_EQ(typed.GetFontSize(), 20);
    EXPECT_EQ(typed.GetFontFaceName(), "Arial");
    // The effect bits mean something only when the attribute says that effects are set, so both
    // are tested.
    EXPECT_TRUE(typed.HasTextEffects() && (typed.GetTextEffects() & wxTEXT_ATTR_EFFECT_OUTLINE));
    EXPECT_EQ(typed.GetAlignment(), wxTEXT_ALIGNMENT_CENTRE);
    // On one line: the box widened for it, inside the title-safe area.
    const CRect2D box = text->getBoundingRect();
    EXPECT_GT(box.width, 48);
    EXPECT_LT(box.height, 20.5);
    EXPECT_GE(box.left, 16 - 1e-9);
    EXPECT_LE(box.right(), 144 + 1e-9);

    // Editing it again keeps what it has, also after the style changed hands.
    editor.setNewTextStyle(wxRichTextAttr());
    select(text);
    EXPECT_TRUE(editThroughFrame(wxID_OK));
    ASSERT_TRUE(text->getBuffer()->GetStyle(3, typed));
    EXPECT_EQ(typed.GetTextColour(), *wxWHITE);
}

TEST_F(EditorEditTest, ACancelledTextOrShapeDialogRecordsNothing) {
    auto text = textAt(*document, CRect2D(10, 10, 100, 20), "Hello");
    select(text.get());
    EXPECT_TRUE(editThroughFrame(wxID_CANCEL));
    auto shape = peru::makeObject<CGraphicShape>();
    shape->setSize(CVector2D(50, 40));
    shape->setCenter(CVector2D(300, 300));
    document->add(shape.get());
    select(shape.get());
    {
        // The shape's dialog is an ordinary wxDialog, answered by a modal script, whereas the text
        // dialog is a CModalFrame with its own waiter. Using the wrong helper would leave the
        // dialog unanswered.
        vltest::CModalScript cancel([](wxDialog* dialog) { vltest::clickId(dialog, wxID_CANCEL); });
        vltest::sendCommand(editor, kEditorEditElement);
    }
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    EXPECT_FALSE(text->isModified());
    EXPECT_FALSE(shape->isModified());
    // The log is not cleared in this test, so the search covers both cancelled edits and the
    // preparation before them.
    EXPECT_EQ(std::find(log.begin(), log.end(), "content edited"), log.end());
}

TEST_F(EditorEditTest, AConfirmedShapeRecordsChangeShapeAsSetModifiedThenAssign) {
    auto shape = peru::makeObject<CGraphicShape>();
    shape->setSize(CVector2D(50, 40));
    shape->setCenter(CVector2D(300, 300));
    shape->setBrush(*wxRED_BRUSH);
    document->add(shape.get());
    select(shape.get());
    int opened = 0;
    {
        // Counting the openings proves that the step came from a dialog that ran once, and not
        // from an edit that skipped it.
        vltest::CModalScript ok([&](wxDialog* dialog) {
            ++opened;
            vltest::clickId(dialog, wxID_OK);
        });
        vltest::sendCommand(editor, kEditorEditElement);
    }
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    auto* stack = peru::tryCast<COperationStackElement>(editor.peekUndo().get());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->getName(), "Change shape");
    ASSERT_EQ(stack->getOperationCount(), 2);
    EXPECT_NE(peru::tryCast<COperationSetModified>(stack->getOperation(0).get()), nullptr);
    EXPECT_NE(peru::tryCast<COperationAssignElement>(stack->getOperation(1).get()), nullptr);
    EXPECT_TRUE(shape->isModified());
    // The dialog was confirmed without a change, so the assignment must carry the old brush over.
    // A dialog that failed to load the shape's values would show up here as a different colour.
    EXPECT_EQ(shape->getBrush().GetColour(), *wxRED);
    editor.undo();
    EXPECT_FALSE(shape->isModified());
}

TEST_F(EditorEditTest, AListenerThatHandlesTheEditHasItsOperationRunAndNoDialogOpens) {
    auto text = textAt(*document, CRect2D(10, 10, 100, 20), "Hello");
    select(text.get());
    struct SCase {
        const char* name;
        bool withOperation;
        int steps;
    };
    for (const SCase& c : {SCase{"with an operation", true, 1}, SCase{"without one", false, 0}}) {
        SCOPED_TRACE(c.name);
        editor.clearHistory();
        // The operation is created without any element. That it holds one after the run, as
        // checked below, shows that the editor puts the selected element into the host's
        // operation.
        auto move = peru::makeObject<COperationMove>(document.get(), "Host edit");
        move->setOffset(CVector2D(5, 0));
        listener->handles = true;
        listener->answer = c.withOperation ? peru::P<COperation>(move) : nullptr;
        // Read anew for each case, because clearing the history does not move anything back. The
        // first case takes the centre from (60, 20) to (65, 20), and the second must leave it at
        // (65, 20).
        const CVector2D before = text->getCenter();
        EXPECT_FALSE(editThroughFrame(wxID_OK));
        EXPECT_EQ(editor.getHistory()->getCount(), c.steps);
        expectNear(text->getCenter(), c.withOperation ? before.add(CVector2D(5, 0)) : before);
        if (c.withOperation) { EXPECT_EQ(move->getElementCount(), 1); }
        vltest::pumpEvents(30);
    }
}

TEST_F(EditorEditTest, ASecondEditIsRefusedWhileTheFirstDialogRuns) {
    auto text = textAt(*document, CRect2D(10, 10, 100, 20), "Hello");
    select(text.get());
    bool busy = false;
    int framesInside = 0;
    vltest::CModalFrameWaiter waiter([&](CModalFrame* frame) {
        busy = editor.isEditing();
        // Taken inside the run, so the difference covers just the requests sent from here and not
        // the one that opened this dialog.
        const int edits = editor.edits;
        // A double click or the command again, from inside the run.
        vltest::sendCommand(editor, kEditorEditElement);
        editor.editSelectedElement();
        vltest::sendCommand(editor, kEditorMoveResize);
        framesInside = editor.edits - edits;
        frame->endModal(wxID_CANCEL);
    });
    vltest::CAnyRunWatchdog watchdog;
    vltest::sendCommand(editor, kEditorEditElement);
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(busy);
    // The counter rises by two although nothing is edited: it tells how often an edit was asked
    // for, not how often one was carried out. The refusal itself shows in the empty history.
    EXPECT_EQ(framesInside, 2);
    EXPECT_FALSE(editor.isEditing());
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    // The prompt is inside the edit too.
    auto image = imageElement(CRect2D(300, 300, 100, 100));
    select(image.get());
    // Sends the command again while the prompt is open. A single entry in asks afterwards means
    // that the nested request did not bring up a second prompt.
    prompt->whileOpen = [&] { vltest::sendCommand(editor, kEditorEditElement); };
    prompt->answer.clear();
    vltest::sendCommand(editor, kEditorEditElement);
    ASSERT_EQ(prompt->asks.size(), 1u);
    EXPECT_TRUE(prompt->asks[0].editorBusy);
}

TEST_F(EditorEditTest, ALargePictureIsScaledAndTheImageTakesItsProportionsAsOneStep) {
    auto image = imageElement(CRect2D(150, 150, 100, 100));
    select(image.get());
    const std::string path = writePicture("wide.png", 4000, 2000);
    prompt->answer = wxString::FromUTF8(path.c_str());
    log.clear();
    vltest::sendCommand(editor, kEditorEditElement);
    ASSERT_NE(image->getBitmap(), nullptr);
    // The longer side is brought down to 3000 and the other follows by the same factor: 3000 /
    // 4000 = 0.75, and 2000 * 0.75 = 1500.
    EXPECT_EQ(image->getBitmap()->GetSize(), wxSize(3000, 1500));
    // The element takes the picture's proportions, not its pixel size: at a width of 100 the
    // height becomes 100 * 1500 / 3000 = 50. The centre stays, so the box loses 25 at the top and
    // 25 at the bottom.
    expectNear(image->getSize(), CVector2D(100, 50));
    expectNear(image->getCenter(), CVector2D(200, 200));
    EXPECT_EQ(image->getName(), "wide.png");
    EXPECT_EQ(image->getFileName().GetFullPath(), prompt->answer);
    EXPECT_TRUE(image->isModified());
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    auto* stack = peru::tryCast<COperationStackElement>(editor.peekUndo().get());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->getName(), "Change Image");
    // Name and file name have no operation of their own in this list, yet the undo below must
    // bring them back together with the bitmap, the size and the flag.
    ASSERT_EQ(stack->getOperationCount(), 3);
    EXPECT_NE(peru::tryCast<COperationImageChangeBitmap>(stack->getOperation(0).get()), nullptr);
    EXPECT_NE(peru::tryCast<COperationResize>(stack->getOperation(1).get()), nullptr);
    EXPECT_NE(peru::tryCast<COperationSetModified>(stack->getOperation(2).get()), nullptr);
    EXPECT_NE(std::find(log.begin(), log.end(), "content edited"), log.end());

    editor.undo();
    EXPECT_EQ(image->getBitmap(), nullptr);
    expectNear(image->getSize(), CVector2D(100, 100));
    expectNear(image->getCenter(), CVector2D(200, 200));
    EXPECT_EQ(image->getName(), "Logo");
    EXPECT_EQ(image->getFileName().GetFullPath(), "");
    EXPECT_FALSE(image->isModified());
}

TEST_F(EditorEditTest, TheNextPromptStartsInTheChosenPicturesFolderAndTheListenerHearsOfIt) {
    auto image = imageElement(CRect2D(150, 150, 100, 100));
    select(image.get());
    // The subfolder has to exist before the picture is written into it.
    std::filesystem::create_directories(folder / "pictures");
    const std::string path = writePicture("pictures/small.png", 40, 20);
    prompt->answer = wxString::FromUTF8(path.c_str());
    vltest::sendCommand(editor, kEditorEditElement);
    // Both sides of the comparison go through wxFileName as a folder, so that a trailing separator
    // or its absence cannot make equal folders differ.
    const wxString chosenFolder = wxFileName::DirName(wxString::FromUTF8((folder / "pictures").c_str())).GetFullPath();
    ASSERT_EQ(listener->folders.size(), 1u);
    EXPECT_EQ(listener->folders[0].first, 0);
    EXPECT_EQ(listener->folders[0].second, chosenFolder);
    EXPECT_EQ(editor.getLastFolder(0).GetFullPath(), chosenFolder);
    // A picture smaller than the element is treated the same way: 40 x 20 has proportions of 2 to
    // 1, so the square of 100 becomes 100 x 50 and does not shrink to 40 x 20.
    expectNear(image->getSize(), CVector2D(100, 50));

    // The second prompt gives no file. It is still recorded in asks, which is all that is needed
    // to see its folder and title, and the history stays at the one step of the first edit.
    prompt->answer.clear();
    vltest::sendCommand(editor, kEditorEditElement);
    ASSERT_EQ(prompt->asks.size(), 2u);
    EXPECT_EQ(prompt->asks[0].folder, "");
    EXPECT_EQ(prompt->asks[1].folder, chosenFolder);
    // The title follows the element's name, which the first edit changed from "Logo" to the name
    // of the chosen file.
    EXPECT_EQ(prompt->asks[1].title, "Open image small.png");
    EXPECT_EQ(prompt->asks[1].wildcard,
              "All valid formats (*.png,*.jpg,*.bmp,*.gif,*.tif)|*.png;*.jpg;*.bmp;*.gif;*.tif|All files (*.*)|*.*");
    EXPECT_EQ(editor.getHistory()->getCount(), 1);
}

TEST_F(EditorEditTest, AFileThatIsNoPictureIsReportedAndRecordsNothing) {
    auto image = imageElement(CRect2D(150, 150, 100, 100));
    select(image.get());
    const std::string path = folder / "notes.png";
    // The name ends in .png but the content is plain words, so the failure has to come from
    // reading the file and not from its extension.
    vltest::writeFile(path, "these are words, not a picture");
    prompt->answer = wxString::FromUTF8(path.c_str());
    vltest::CModalScript boxes;
    vltest::sendCommand(editor, kEditorEditElement);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].text, "The image could'nt be loaded.");
    EXPECT_EQ(boxes.messages[0].caption, "Information");
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    EXPECT_EQ(image->getBitmap(), nullptr);
    expectNear(image->getSize(), CVector2D(100, 100));
    // The folder was chosen all the same.
    EXPECT_EQ(listener->folders.size(), 1u);
}

// The real file dialog, seen through the modal hook and cancelled.
class CFileDialogSpy : public wxModalDialogHook {
public:
    // The hook works from registration to destruction, so a test switches it on simply by
    // declaring one. It must be unregistered before it goes away, since wxWidgets would go on
    // calling it.
    CFileDialogSpy() { Register(); }
    ~CFileDialogSpy() override { Unregister(); }
    // wxWidgets calls this before a modal dialog is shown. Any result other than wxID_NONE is
    // taken as the dialog's answer and the dialog never appears, so its settings have to be read
    // here. Other modal dialogs are cancelled as well, but not counted.
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            ++opened;
            // The file dialog keeps its title as its message.
            title = files->GetMessage();
            wildcard = files->GetWildcard();
            directory = files->GetDirectory();
            style = files->GetWindowStyleFlag();
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
    int opened = 0;
    wxString title, wildcard, directory;
    long style = 0;
};

TEST_F(EditorEditTest, TheRealFileDialogNamesTheImageAndStartsInTheLastFolder) {
    auto image = imageElement(CRect2D(150, 150, 100, 100));
    select(image.get());
    std::filesystem::create_directories(folder / "start");
    const std::string path = writePicture("start/first.png", 20, 20);
    // The first edit goes through the scripted prompt and serves to give the editor a last folder.
    prompt->answer = wxString::FromUTF8(path.c_str());
    vltest::sendCommand(editor, kEditorEditElement);
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    // The edit renamed the element to the file's name. Setting the name back shows that the title
    // is built from the element's name and not from its file.
    image->setName("Logo");

    // Without a prompt the editor falls back to the real wxFileDialog. The fixture's prompt
    // pointer must not be used from here on.
    editor.setFilePrompt(nullptr);
    CFileDialogSpy spy;
    vltest::sendCommand(editor, kEditorEditElement);
    EXPECT_EQ(spy.opened, 1);
    EXPECT_EQ(spy.title, "Open image Logo");
    EXPECT_EQ(spy.wildcard,
              "All valid formats (*.png,*.jpg,*.bmp,*.gif,*.tif)|*.png;*.jpg;*.bmp;*.gif;*.tif|All files (*.*)|*.*");
    EXPECT_EQ(wxFileName::DirName(spy.directory).GetFullPath(),
              wxFileName::DirName(wxString::FromUTF8((folder / "start").c_str())).GetFullPath());
    EXPECT_TRUE(spy.style & wxFD_OPEN);
    EXPECT_EQ(editor.getHistory()->getCount(), 1);
    EXPECT_FALSE(editor.isEditing());
}

// --- move or resize ---

// The dialog's four fields in the user's unit: left, top, width, height.
std::vector<wxTextCtrl*> fieldsOf(wxDialog* dialog) {
    // wxWidgets lists children in the order they were created, and the indices 0 to 3 used by the
    // tests depend on that. Fields nested inside a panel would not be found, as only direct
    // children are searched.
    std::vector<wxTextCtrl*> fields;
    for (wxWindow* child : dialog->GetChildren()) {
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) fields.push_back(field);
    }
    return fields;
}

class EditorMoveResizeTest : public EditorEditTest {
protected:
    peru::P<CGraphicRectangle> box(const CRect2D& rect, double rotation = 0) {
        auto element = vltest::addRectangle(*document, rect);
        element->setRotation(rotation);
        return element;
    }
    // Runs command 5232 with the fields changed by the edit and the dialog confirmed.
    void run(std::function<void(std::vector<wxTextCtrl*>&)> edit) {
        // Counted to make sure that each call opens exactly one dialog, also where the typed
        // values are refused.
        int opened = 0;
        vltest::CModalScript script([&](wxDialog* dialog) {
            ++opened;
            std::vector<wxTextCtrl*> fields = fieldsOf(dialog);
            ASSERT_EQ(fields.size(), 4u);
            edit(fields);
            vltest::clickId(dialog, wxID_OK);
        });
        vltest::sendCommand(editor, kEditorMoveResize);
        EXPECT_EQ(opened, 1);
    }
};

double valueOf(wxTextCtrl* field) {
    double value = 0;
    wxString text = field->GetValue();
    // The field may show a decimal comma while ToCDouble reads a point, so "40,5" is turned into
    // "40.5" first.
    text.Replace(",", ".");
    EXPECT_TRUE(text.ToCDouble(&value)) << text;
    return value;
}

TEST_F(EditorMoveResizeTest, DoublingTheWidthDoublesEachWidthAndEachCentresDistanceFromTheLeftEdge) {
    auto first = box(CRect2D(100, 100, 40, 20));
    auto second = box(CRect2D(200, 150, 60, 30));
    editor.selectElements({first, second}, false);
    const CVector2D firstCentre = first->getCenter(), secondCentre = second->getCenter();
    log.clear();
    // Doubling what the field shows makes the test independent of the user's unit, as the unit
    // cancels out. ChangeValue sends no text event, so the dialog has to pick the value up when it
    // is confirmed.
    run([](std::vector<wxTextCtrl*>& fields) { fields[2]->ChangeValue(wxString::FromCDouble(valueOf(fields[2]) * 2)); });
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    EXPECT_EQ(editor.peekUndo()->getName(), "Move or Resize");
    expectNear(first->getSize(), CVector2D(80, 20));
    expectNear(second->getSize(), CVector2D(120, 30));
    // The selection's left edge is 100 and distances from it double. The first centre goes from
    // 120 to 140, so the 80 wide box still starts at 100; the second goes from 230 to 360 and
    // spans 300 to 420. The heights and vertical centres stay.
    expectNear(first->getCenter(), CVector2D(100 + (firstCentre.x - 100) * 2, firstCentre.y));
    expectNear(second->getCenter(), CVector2D(100 + (secondCentre.x - 100) * 2, secondCentre.y));
    EXPECT_NE(std::find(log.begin(), log.end(), "geometry"), log.end());
    editor.undo();
    expectNear(first->getCenter(), firstCentre);
    expectNear(second->getSize(), CVector2D(60, 30));
}

TEST_F(EditorMoveResizeTest, ConfirmingUnchangedRecordsAStepThatChangesNothingForTurnedElementsToo) {
    for (const double rotation : {0.0, 90.0, 30.0}) {
        SCOPED_TRACE(rotation);
        editor.clearHistory();
        // The elements of earlier rounds remain in the document at the same place. The selection
        // is therefore set by pointer and cleared beforehand.
        auto element = box(CRect2D(300, 200, 50, 20), rotation);
        editor.deselectAll(false);
        editor.selectElement(element.get(), true);
        const CVector2D size = element->getSize(), centre = element->getCenter();
        run([](std::vector<wxTextCtrl*>&) {});
        EXPECT_EQ(editor.getHistory()->getCount(), 1);
        // Much tighter than the default tolerance: a size worked out again from a rounded number
        // in a field would miss it.
        expectNear(element->getSize(), size, 1e-9);
        expectNear(element->getCenter(), centre, 1e-9);
        EXPECT_EQ(element->getRotation(), rotation);
    }
}

TEST_F(EditorMoveResizeTest, AWidthOrHeightTypedAsZeroOrLettersRecordsNothing) {
    auto element = box(CRect2D(300, 200, 50, 20));
    editor.selectElement(element.get(), true);
    struct SCase {
        int field;
        const char* text;
    };
    // Index 2 is the width and index 3 the height. Zero, letters and an empty field must all be
    // turned down. No case records a step, so the count can be compared with zero throughout
    // without clearing the history.
    for (const SCase& c : {SCase{2, "0"}, SCase{3, "0"}, SCase{2, "wide"}, SCase{3, ""}}) {
        SCOPED_TRACE(std::to_string(c.field) + " " + c.text);
        run([&](std::vector<wxTextCtrl*>& fields) { fields[c.field]->ChangeValue(c.text); });
        EXPECT_EQ(editor.getHistory()->getCount(), 0);
        expectNear(element->getSize(), CVector2D(50, 20));
    }
}

// --- tables ---

// The element as a saved document would hold it.
std::string elementXml(CGraphicElement* element) { return vltest::elementXml(*element); }

class EditorTableTest : public EditorEditTest {
protected:
    void SetUp() override {
        // The base class connects the editor with the document, the listener and the recorder; the
        // layer and the elements below need that done.
        EditorEditTest::SetUp();
        backdrop = newGraphicDocument();
        backdropBox = vltest::addRectangle(*backdrop, CRect2D(0, 0, 800, 600), *wxLIGHT_GREY);
        // Position -1 puts the backdrop behind the document. The background test depends on this,
        // as it expects the backdrop's box ahead of the document's own elements.
        editor.addGraphicLayer(-1, backdrop.get(), nullptr, false);
        title = textAt(*document, CRect2D(100, 40, 600, 60), "The title");
        table = peru::makeObject<CGraphicTable>();
        table->setDimensions(2, 2);
        table->getColumn(0)->setExtent(120);
        table->getColumn(1)->setExtent(120);
        for (int row = 0; row < 2; ++row) {
            // Cells are addressed by column first and row second, although the outer loop runs
            // over the rows.
            for (int column = 0; column < 2; ++column) table->getCell(column, row)->setPlainText("cell", false);
        }
        // The width matches the two columns of 120 each. About (400, 350) the table covers 280 to
        // 520 across and 320 to 380 down, well below the title, which ends at 100.
        table->setSize(CVector2D(240, 60));
        table->setCenter(CVector2D(400, 350));
        document->add(table.get());
        editor.updateTransform();
        vltest::pumpEvents(30);
    }
    // Double-clicks the table left of its centre, away from the handles the first click
    // brings, with the dialog's run given to the script.
    bool doubleClickTable(std::function<void(CEditTableDialog*)> script) {
        bool opened = false;
        vltest::CModalFrameWaiter waiter([&](CModalFrame* frame) {
            auto* dialog = dynamic_cast<CEditTableDialog*>(frame);
            opened = dialog != nullptr;
            // An unexpected frame is cancelled so that its run ends, and opened stays false, which
            // makes the calling test fail instead of hang.
            if (!dialog) {
                frame->endModal(wxID_CANCEL);
                return;
            }
            script(dialog);
        });
        vltest::CAnyRunWatchdog watchdog;
        // 70 to the left of the centre is x = 330, within the first column, which runs from 280 to
        // 400. That is clear of the column border as well as of the table's left edge.
        const CVector2D device = editor.documentToDevice(table->getCenter().subtract(CVector2D(70, 0)));
        wxUIActionSimulator simulator;
        // The simulator works in screen coordinates, so the document position is converted twice:
        // to the editor's window and then to the screen.
        simulator.MouseMove(editor.ClientToScreen(wxPoint(int(device.x), int(device.y))));
        vltest::pumpEvents(40);
        simulator.MouseDblClick();
        // The dialog runs inside this pumping. Waiting for opened alone would return as soon as
        // the script starts; the second condition holds on until the run is over and the edit has
        // had its result.
        vltest::pumpEventsUntil([&] { return opened && !vltest::runningModalFrame(); }, 10000);
        vltest::pumpEvents(40);
        EXPECT_FALSE(watchdog.fired);
        return opened;
    }

    peru::P<CGraphicDocument> backdrop;
    peru::P<CGraphicRectangle> backdropBox;
    peru::P<CGraphicText> title;
    peru::P<CGraphicTable> table;
};

TEST_F(EditorTableTest, TheBackgroundHoldsTheBackLayersThenTheContentBoxAndTheDocument) {
    // A layer in front of the document. It must not turn up in the background, so the count below
    // stays at three: one box of the backdrop plus the title and the table.
    editor.addGraphicLayer(1, newGraphicDocument().get(), nullptr, false);
    const peru::P<CGraphicDocument> background = editor.buildBackgroundDocument();
    ASSERT_EQ(background->getCount(), 3);
    // The comparisons are by address: the background lists the very elements of the layers and not
    // copies of them. Changing one through the background would change the document.
    EXPECT_EQ(background->getEntry(0).get(), backdropBox.get());
    EXPECT_EQ(background->getEntry(1).get(), title.get());
    EXPECT_EQ(background->getEntry(2).get(), table.get());
    ASSERT_TRUE(background->hasContentBox());
    const CRect2D box = background->getContentBox();
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.width, 800);
    EXPECT_EQ(box.height, 600);
    // The document keeps its elements.
    EXPECT_EQ(document->getCount(), 2);
}

TEST_F(EditorTableTest, ADoubleClickEditsTheTableAsOneChangeTableStepThatUndoTakesBackExactly) {
    // The saved form is compared with one taken after the undo and another paint, so this first
    // one has to come from a painted state too.
    editor.Refresh();
    editor.Update();
    const std::string before = elementXml(table.get());
    wxString dialogTitle;
    int backdropPixels = 0;
    const bool opened = doubleClickTable([&](CEditTableDialog* dialog) {
        dialogTitle = dialog->GetTitle();
        // The title's back layer shows behind the table in the dialog.
        const wxImage shot = vltest::takeSettledScreenshot(
            vltest::screenshotFolder("/tmp") + "/vl-editor-table-dialog.png");
        const wxRect area = dialog->getTableCtrl()->GetScreenRect();
        // Every second row and column is looked at, a quarter of the pixels, which is plenty for a
        // threshold of 100. The colour must match exactly.
        for (int y = area.y; y < area.GetBottom(); y += 2) {
            for (int x = area.x; x < area.GetRight(); x += 2) {
                if (vltest::pixelAt(shot, x, y) == *wxLIGHT_GREY) ++backdropPixels;
            }
        }
        // Stands in for choosing the menu entry. ProcessWindowEvent handles it before returning,
        // so the row is there by the time the dialog is ended.
        wxCommandEvent insert(wxEVT_MENU, CEditTableDialog::ID_ADD_ROW);
        insert.SetEventObject(dialog);
        dialog->ProcessWindowEvent(insert);
        dialog->endModal(wxID_OK);
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(dialogTitle, "Table Editor");
    EXPECT_GT(backdropPixels, 100);
    EXPECT_EQ(table->getRowCount(), 3);
    EXPECT_TRUE(table->isModified());
    ASSERT_EQ(editor.getHistory()->getCount(), 1);
    auto* stack = peru::tryCast<COperationStackElement>(editor.peekUndo().get());
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->getName(), "Change Table");
    // Here the assignment comes first and the modified flag second, the reverse of the shape's
    // step. The two tests pin down both orders.
    ASSERT_EQ(stack->getOperationCount(), 2);
    EXPECT_NE(peru::tryCast<COperationAssignElement>(stack->getOperation(0).get()), nullptr);
    EXPECT_NE(peru::tryCast<COperationSetModified>(stack->getOperation(1).get()), nullptr);
    EXPECT_NE(elementXml(table.get()), before);

    editor.undo();
    EXPECT_EQ(table->getRowCount(), 2);
    EXPECT_FALSE(table->isModified());
    editor.Refresh();
    editor.Update();
    EXPECT_EQ(elementXml(table.get()), before);
    editor.redo();
    EXPECT_EQ(table->getRowCount(), 3);
}

TEST_F(EditorTableTest, CancellingTheTableDialogRecordsNothing) {
    // Painting lays the cells' texts out, which the saved form shows: compare painted states.
    editor.Refresh();
    editor.Update();
    const std::string before = elementXml(table.get());
    const bool opened = doubleClickTable([&](CEditTableDialog* dialog) {
        wxCommandEvent insert(wxEVT_MENU, CEditTableDialog::ID_ADD_ROW);
        insert.SetEventObject(dialog);
        // The row is really inserted in the dialog before it is cancelled. The table in the
        // document must not show it, so the dialog's changes may reach the table only through a
        // confirmed step.
        dialog->ProcessWindowEvent(insert);
        dialog->endModal(wxID_CANCEL);
    });
    ASSERT_TRUE(opened);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    editor.Refresh();
    editor.Update();
    EXPECT_EQ(elementXml(table.get()), before);
    EXPECT_FALSE(table->isModified());
}

}  // namespace
