// The editor's add commands and where they put the new element, paste,
// paste and resize, duplicate, cut, delete and clear, select all, undo and
// redo with their notifications; the real clipboard of the test program's
// Xvfb read and filled through xclip.
#include <gtest/gtest.h>

#include <wx/dataobj.h>
#include <wx/uiaction.h>

#include "base/tests/SystemTestHelpers.h"
#include "graphics/Clipboard.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicTable.h"
#include "graphics/GraphicText.h"
#include "graphics/editing/tests/EditorCommandSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::EditorLog;

// The program's one Xvfb and the localizer are set up in editor_edit_test.cpp.

void expectNear(const CVector2D& actual, const CVector2D& expected, double tolerance = 1e-6) {
    // The default tolerance is for rounding error; the right-click test passes the size of a pixel
    // instead.
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Knows two ids. An index other than 0 gives date, so it is the count of 2 that ends the list, not
// getContentId.
class CListProvider : public peru::CObject, public IContentIdProvider {
public:
    int getContentIdCount() override { return 2; }
    wxString getContentId(int index) override { return index == 0 ? "title" : "date"; }
    wxString getContentIdText(const wxString& id) override { return id == "title" ? "My Film" : "13.12.2026"; }
    wxString getContentIdDisplayName(const wxString& id) override { return "Name of " + id; }
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test gets an editor and a document with an 800 x 600 box of its own. Notices from the hub,
// the listener and, when asked for, the editor itself go into one log, so their order can be
// compared. The paste tests build on this class.
class EditorCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        vltest::useShippedSkin();
        // Image handlers are registered once for the whole program, so they are added only when a
        // test before this one has not done so.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        editor.setContainer(document.get());
        editor.setEditorListener(listener.get());
        editor.updateTransform();
        // Subscribed last, so the hub notices raised while the container and the transform are set
        // do not get into the log.
        recorder.subscribeAll(editor);
        // The tests share one pointer. It is parked at a fixed place, and its events are worked
        // off, so that it does not matter where the test before left it.
        wxUIActionSimulator().MouseMove(wxPoint(1200, 1000));
        vltest::pumpEvents(50);
    }
    void TearDown() override {
        // The log is declared after the place that holds the editor and so is destroyed before it.
        // The editor must let go of it here, or it could write to a log that is gone.
        editor.log = nullptr;
        recorder.unsubscribeAll(editor);
        // The provider is global and would otherwise still be there for the next test.
        setContentIdProvider(nullptr);
    }

    // Runs the command with the text dialog that it opens answered by the result.
    void throughTextDialog(const std::function<void()> command, int result, int expectedFrames = 1) {
        int frames = 0;
        // Ends each modal frame that opens with the given result and counts it. An expected count
        // of 0 thus proves that the command opened no such dialog.
        vltest::CModalFrameWaiter waiter([&frames, result](CModalFrame* frame) {
            ++frames;
            frame->endModal(result);
        });
        // Set up before the command runs, because a dialog left unanswered would hold the test
        // inside command(). That it did not fire is checked afterwards.
        vltest::CAnyRunWatchdog watchdog;
        command();
        EXPECT_FALSE(watchdog.fired);
        EXPECT_EQ(frames, expectedFrames);
    }
    peru::P<CGraphicRectangle> boxAt(const CVector2D& centre, const CVector2D& size = CVector2D(20, 10)) {
        return vltest::addRectangle(*document, CRect2D(centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y));
    }
    // The highest element, which is where a new one goes. The document must have an element, as
    // the index would be -1 otherwise.
    CGraphicElement* last() { return document->getElement(document->getCount() - 1).get(); }
    void rightClickAt(const wxPoint& pixel) {
        wxUIActionSimulator simulator;
        simulator.MouseMove(editor.ClientToScreen(pixel));
        // The press must not come before the editor has seen the pointer arrive, since the
        // position of the click decides where things are added.
        vltest::pumpEventsUntil([&] {
            return int(editor.getLastMousePosition().x) == pixel.x && int(editor.getLastMousePosition().y) == pixel.y;
        });
        // Noted before the press, so the wait ends with this very press and not with an earlier
        // one. The button is released only after the editor has seen it go down.
        const int downs = editor.downs;
        simulator.MouseDown(wxMOUSE_BTN_RIGHT);
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return editor.downs > downs; }));
        simulator.MouseUp(wxMOUSE_BTN_RIGHT);
        // Leaves time for the menu to open and to be closed again before the test goes on.
        vltest::pumpEvents(40);
    }
    wxPoint pixelOf(const CVector2D& point) {
        // Rounded to the nearest pixel, so the point that is really clicked can differ a little
        // from the one asked for. Tests that need it exactly convert the pixel back.
        const CVector2D device = editor.documentToDevice(point);
        return wxPoint(int(std::lround(device.x)), int(std::lround(device.y)));
    }

    // The order of these members matters, as they are set up from top to bottom: the editor
    // reference needs the place, the listener and the recorder need the log, and the popup closer
    // needs the editor.
    vltest::SCommandPlace place;
    vltest::CLoggingEditor& editor = *place.editor;
    peru::P<CGraphicDocument> document = vltest::documentWithBox(CRect2D(0, 0, 800, 600));
    EditorLog log;
    peru::P<vltest::CRecordingListener> listener = peru::makeObject<vltest::CRecordingListener>(log);
    vltest::CHubRecorder recorder{log};
    vltest::CTempFolder folder;
    // Right clicks open the editor's menu; Escape closes it again.
    vltest::CPopupCloser popupCloser{&editor};
};

// --- adding ---

TEST_F(EditorCommandsTest, TextsWithoutAPlaceGoToTheNextFreeCentre) {
    // The first text takes (60, 35). The next finds that centre taken and moves on by 10 in both
    // directions to (70, 45), and the third in the same way to (80, 55).
    const std::vector<CVector2D> centres = {{60, 35}, {70, 45}, {80, 55}};
    for (const CVector2D& centre : centres) {
        peru::P<CGraphicElement> text;
        throughTextDialog([&] { text = editor.addText(-1, -1, true, ""); }, wxID_OK);
        ASSERT_TRUE(text);
        expectNear(text->getCenter(), centre);
        expectNear(text->getSize(), CVector2D(240, 20));
        EXPECT_EQ(text->getType(), kGraphicText);
    }
    EXPECT_EQ(document->getCount(), 3);
    EXPECT_EQ(editor.getHistory()->getCount(), 3);
    EXPECT_EQ(editor.peekUndo()->getName(), "Add Text");
    EXPECT_EQ(selectionOf(editor), std::vector<CGraphicElement*>{last()});
}

TEST_F(EditorCommandsTest, ANewTextInALargeFontTakesTheRoomItNeedsAndKeepsItsPlace) {
    struct SCase {
        const char* name;
        CVector2D at;  // the insertion point, or none
        bool byCorner;
        CVector2D expected;  // the corner or the centre
    };
    // With an insertion point the corner must stay while the text grows. Without one the text
    // starts centred at (60, 35), and growing about the centre pushes it out of the page.
    for (const SCase& c : {SCase{"at the right-click point", {120, 80}, true, {120, 80}},
                           SCase{"at the first free centre", {-1, -1}, false, {60, 35}}}) {
        SCOPED_TRACE(c.name);
        peru::P<CGraphicElement> text;
        {
            // Types the word and sets it at 200 points before confirming, so the size needed is
            // known only when the dialog closes.
            vltest::CModalFrameWaiter waiter(
                [](CModalFrame* frame) { vltest::restyleAndConfirm(frame, "Summer", 200); });
            vltest::CAnyRunWatchdog watchdog;
            text = editor.addText(c.at.x, c.at.y, true, "");
            EXPECT_FALSE(watchdog.fired);
        }
        ASSERT_TRUE(text);
        // 240 x 20 was the new text's box; "Summer" at 200 points needs more both ways.
        EXPECT_GT(text->getSize().x, 240);
        EXPECT_GT(text->getSize().y, 20);
        if (c.byCorner) {
            expectNear(text->getPosition(), c.expected);
        } else {
            // Grown about its centre, then moved back no further out of the page than the
            // box it was added with (left of the page) or onto the page (at the top).
            const CRect2D box = text->getBoundingRect();
            // The box it was added with began at 60 - 120 = -60, already left of the page. The
            // wider text would begin even further left and is moved back to -60, not to 0.
            EXPECT_NEAR(box.left, c.expected.x - 120, 1e-6);
            EXPECT_NEAR(box.top, 0, 1e-6);
            // With the left edge held at -60 and a width above 240, the centre must lie to the
            // right of 60.
            EXPECT_GT(box.getCenter().x, c.expected.x);
        }
        EXPECT_EQ(editor.peekUndo()->getName(), "Add Text");
        // Adding and growing are one step, so a single undo empties the document.
        editor.undo();
        EXPECT_EQ(document->getCount(), 0);
    }
}

TEST_F(EditorCommandsTest, AnImageWithAPictureIsCentredAt35WithoutADialog) {
    const wxBitmap picture(wxImage(30, 20));
    peru::P<CGraphicElement> image;
    // The 0 demands that no dialog opens, as the picture is already given.
    throughTextDialog([&] { image = editor.addImage(-1, -1, true, &picture); }, wxID_OK, 0);
    ASSERT_TRUE(image);
    expectNear(image->getCenter(), CVector2D(35, 35));
    // The element gets 240 x 180 whatever the picture's proportions are, here 3 : 2. A pasted
    // picture is fitted into that size instead.
    expectNear(image->getSize(), CVector2D(240, 180));
    auto* asImage = peru::tryCast<CGraphicImage>(image.get());
    ASSERT_NE(asImage, nullptr);
    ASSERT_NE(asImage->getBitmap(), nullptr);
    // The picture keeps its own 30 x 20 pixels; only the element around it is larger.
    EXPECT_EQ(asImage->getBitmap()->GetSize(), wxSize(30, 20));
    EXPECT_EQ(editor.peekUndo()->getName(), "Add Image");
}

TEST_F(EditorCommandsTest, CancellingTheNewTextsDialogAddsAndRecordsNothing) {
    log.clear();
    peru::P<CGraphicElement> text;
    throughTextDialog([&] { text = editor.addText(-1, -1, true, ""); }, wxID_CANCEL);
    EXPECT_FALSE(text);
    EXPECT_EQ(document->getCount(), 0);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    // The log's first entry is read only when the check fails, and then there is one, so front()
    // is not called on an empty log.
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(EditorCommandsTest, TheTextCommandPlacesAtTheLastRightClick) {
    throughTextDialog([&] { vltest::sendCommand(editor, kEditorAddText); }, wxID_OK);
    ASSERT_EQ(document->getCount(), 1);
    // Before the first right click the insertion point is (0, 0), and the new text's corner goes
    // there. The command does not look for a free centre as addText does with -1.
    expectNear(last()->getPosition(), CVector2D(0, 0));

    const wxPoint pixel = pixelOf(CVector2D(120, 80));
    rightClickAt(pixel);
    // A click hits whole pixels, so the expected place is worked out from the pixel and not from
    // (120, 80).
    const CVector2D clicked = editor.deviceToDocument(CVector2D(pixel.x, pixel.y));
    // m[0] is the horizontal scale from document to device, so its inverse is the width of one
    // pixel in document units, the most by which the click may be off.
    const double pixelInDocument = 1.0 / editor.getTransform().m[0];
    expectNear(clicked, CVector2D(120, 80), pixelInDocument);
    expectNear(editor.getInsertionPoint(), clicked);
    throughTextDialog([&] { vltest::sendCommand(editor, kEditorAddText); }, wxID_OK);
    ASSERT_EQ(document->getCount(), 2);
    expectNear(last()->getPosition(), clicked);
    // Also later, from the main menu.
    throughTextDialog([&] { vltest::sendCommand(editor, kEditorAddText); }, wxID_OK);
    // The second text already has its corner here, and the third is still put on the same spot: a
    // clicked place is not moved on when it is taken.
    expectNear(last()->getPosition(), clicked);
}

TEST_F(EditorCommandsTest, ATableOpensNoDialogAndIsAsWideAsItsOneColumn) {
    peru::P<CGraphicElement> element;
    throughTextDialog([&] { element = editor.addTable(-1, -1); }, wxID_OK, 0);
    auto* table = peru::tryCast<CGraphicTable>(element.get());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->getColumnCount(), 1);
    ASSERT_EQ(table->getRowCount(), 1);
    EXPECT_EQ(table->getColumn(0)->getWidth(), 50.0);
    // The row keeps -1 as its height while the table is 90 high, so the table's height is not
    // simply this value. Its width, in contrast, is that of its one column, 50.
    EXPECT_EQ(table->getRow(0)->getHeight(), -1.0);
    wxRichTextBuffer* cell = table->getCell(0, 0)->getBuffer();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetText(), "_(Title)");
    wxRichTextAttr style;
    ASSERT_TRUE(cell->GetStyle(1, style));
    EXPECT_EQ(style.GetFontWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_DOUBLE_EQ(table->getSize().x, 50.0);
    EXPECT_DOUBLE_EQ(table->getSize().y, 90.0);
    expectNear(table->getCenter(), CVector2D(60, 35));
    EXPECT_EQ(editor.peekUndo()->getName(), "Add Table");
}

TEST_F(EditorCommandsTest, ACircularTextTakesItsPlaceFromTheBoxOrTheControlUnderTheRightClick) {
    peru::P<CGraphicElement> circle;
    throughTextDialog([&] { circle = editor.addCircularText(-1, -1, true, ""); }, wxID_OK);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->getType(), kGraphicTextCircle);
    expectNear(circle->getSize(), CVector2D(180, 180));
    // Without controls the circle goes to the centre of the 800 x 600 box. Its 180 is three tenths
    // of the shorter side, 600 * 0.3.
    expectNear(circle->getCenter(), CVector2D(400, 300));

    auto controls = peru::makeObject<CGraphicControls>();
    controls->addControl(peru::makeObject<CGraphicHotspot>(CRect2D(500, 100, 100, 200)).get());
    editor.setControls(controls.get());
    // The click is inside the control but 50 below its centre. The circle must still end up at the
    // control's centre, (550, 200), and its size is again three tenths of the shorter side, 100 *
    // 0.3 = 30.
    rightClickAt(pixelOf(CVector2D(550, 250)));
    throughTextDialog([&] { vltest::sendCommand(editor, kEditorAddCircularText); }, wxID_OK);
    ASSERT_EQ(document->getCount(), 2);
    expectNear(last()->getSize(), CVector2D(30, 30));
    expectNear(last()->getCenter(), CVector2D(550, 200));
    EXPECT_EQ(editor.peekUndo()->getName(), "Add Circular Text");
}

TEST_F(EditorCommandsTest, AShapeFromTheMenuIsARectangleWithAWhiteBrushAndABlackPen) {
    int opened = 0;
    {
        // Confirms the shape dialog with its values untouched, so the brush, pen and type checked
        // below are the ones a new shape starts with.
        vltest::CModalScript ok([&](wxDialog* dialog) {
            ++opened;
            vltest::clickId(dialog, wxID_OK);
        });
        vltest::sendCommand(editor, kEditorAddShape);
    }
    EXPECT_EQ(opened, 1);
    ASSERT_EQ(document->getCount(), 1);
    auto* shape = peru::tryCast<CGraphicShape>(last());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getShapeType(), 0);
    EXPECT_EQ(shape->getBrush().GetColour(), *wxWHITE);
    EXPECT_EQ(shape->getPen().GetColour(), *wxBLACK);
    expectNear(shape->getSize(), CVector2D(240, 180));
    EXPECT_EQ(editor.peekUndo()->getName(), "Add shape");
    EXPECT_EQ(editor.getHistory()->getCount(), 1);
}

TEST_F(EditorCommandsTest, AnAutomaticTextShowsTheProvidersTextWithoutADialog) {
    auto provider = peru::makeObject<CListProvider>();
    setContentIdProvider(provider.get());
    struct SCase {
        // The command ids run on from 5233 by the provider's index: 5233 is index 0, 5234 index 1,
        // and 5235 is past the count of 2.
        int id;
        const char* contentId;
        const char* shown;
    };
    for (const SCase& c : {SCase{5233, "title", "My Film"}, SCase{5234, "date", "13.12.2026"}}) {
        SCOPED_TRACE(c.id);
        throughTextDialog([&] { vltest::sendCommand(editor, c.id); }, wxID_OK, 0);
        auto* text = peru::tryCast<CGraphicText>(last());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getContentId(), c.contentId);
        ASSERT_NE(text->getBuffer(), nullptr);
        EXPECT_EQ(text->getBuffer()->GetText(), c.shown);
    }
    // Past the provider's list, and without a provider, nothing.
    vltest::sendCommand(editor, 5235);
    setContentIdProvider(nullptr);
    vltest::sendCommand(editor, 5233);
    // Still the two texts from the loop, so neither the index past the end nor the missing
    // provider added anything.
    EXPECT_EQ(document->getCount(), 2);
}

// One content id whose text runs over six lines.
class CLongTextProvider : public peru::CObject, public IContentIdProvider {
public:
    int getContentIdCount() override { return 1; }
    wxString getContentId(int) override { return "credits"; }
    // Six lines do not fit into the 20 units of height that a new text starts with, which forces
    // the box to grow.
    wxString getContentIdText(const wxString&) override { return "Anna\nBen\nCora\nDan\nEva\nFinn"; }
    wxString getContentIdDisplayName(const wxString& id) override { return id; }
};

TEST_F(EditorCommandsTest, AnAutomaticTextTallerThanTheNewBoxGrowsDownAboutItsCentre) {
    setContentIdProvider(peru::makeObject<CLongTextProvider>().get());
    const peru::P<CGraphicElement> added = editor.addText(-1, -1, true, "credits");
    ASSERT_TRUE(added);
    auto* text = peru::tryCast<CGraphicText>(added.get());
    ASSERT_NE(text, nullptr);
    // The width stays at 240 and only the height grows, evenly about the centre at (60, 35).
    EXPECT_DOUBLE_EQ(text->getSize().x, 240);
    EXPECT_GT(text->getSize().y, 20);
    expectNear(text->getCenter(), CVector2D(60, 35));
    // Has the text painted once before it is asked whether it overflows.
    editor.Refresh();
    editor.Update();
    vltest::pumpEvents(50);
    EXPECT_FALSE(text->isOverflowing());
}

TEST_F(EditorCommandsTest, ATextAnnouncesItselfAfterTheSelectionATableBefore) {
    setContentIdProvider(peru::makeObject<CListProvider>().get());
    log.clear();
    // While this is set, the editor enters its refreshes in the same log as the notices, which
    // shows where they fall. The other tests leave it null, so their full comparisons hold no
    // refresh.
    editor.log = &log;
    editor.addText(-1, -1, true, "title");
    editor.log = nullptr;
    // Copied because the same log is emptied and used again for the table.
    const EditorLog textLog = log;
    const std::vector<std::string> textTail = {"elements", "selection", "listener selection", "refresh",
                                               "element added", "listener element added"};
    // Guards the next line, which steps back from the end by the length of the tail and would
    // leave a shorter log.
    ASSERT_GE(textLog.size(), textTail.size());
    // Just the end of the log is fixed. For a text, the selection and the refresh come before the
    // two added notices; what was logged earlier is left open.
    EXPECT_EQ(EditorLog(textLog.end() - textTail.size(), textLog.end()), textTail);

    log.clear();
    editor.log = &log;
    editor.addTable(-1, -1);
    editor.log = nullptr;
    const auto added = std::find(log.begin(), log.end(), "element added");
    const auto selection = std::find(log.begin(), log.end(), "selection");
    ASSERT_NE(added, log.end());
    ASSERT_NE(selection, log.end());
    // The table goes the other way round: it is announced before it is selected, and the refresh
    // comes last.
    EXPECT_LT(added, selection);
    EXPECT_EQ(log.back(), "refresh");
}

// --- paste ---

class EditorPasteTest : public EditorCommandsTest {
protected:
    void TearDown() override {
        // The clipboard belongs to the display and not to the test, so what was copied here would
        // reach the next test.
        vltest::emptyClipboard();
        EditorCommandsTest::TearDown();
    }
    // A document of two boxes around the centre, put on the clipboard.
    void copyDocument(const CVector2D& centre, const CVector2D& size = CVector2D(40, 20)) {
        const peru::P<CGraphicDocument> copied = newGraphicDocument();
        // The two boxes are the left and right half of the given area. Around (300, 200) they span
        // 280 to 300 and 300 to 320, so the centre of both together is the given one.
        vltest::addRectangle(*copied, CRect2D(centre.x - size.x / 2, centre.y - size.y / 2, size.x / 2, size.y));
        vltest::addRectangle(*copied, CRect2D(centre.x, centre.y - size.y / 2, size.x / 2, size.y));
        copied->copyToClipboard();
        // Waits until the clipboard really offers the format, so a paste that follows does not
        // come too early.
        const std::string targets = vltest::waitForTarget("brindell.graphics.graphic-document");
        EXPECT_TRUE(contains(targets, "brindell.graphics.graphic-document")) << targets;
    }
    // Goes by the selection, so it holds only as long as a paste selects exactly what it added.
    // The test checks the selection count before calling it.
    CVector2D pastedCentre() {
        CRect2D bounds = editor.getSelectionBounds();
        return bounds.getCenter();
    }
};

TEST_F(EditorPasteTest, ADocumentInsideTheBoxKeepsItsPlaceOneOutsideMovesToAFreeCentre) {
    struct SCase {
        const char* name;
        CVector2D copiedCentre;
        bool occupied;
        CVector2D expected;
    };
    // (300, 200) lies in the 800 x 600 box and is kept. (900, 700) and (-50, 300) lie outside, so
    // the paste goes to (35, 35), or 10 further both ways when a box is already centred there.
    const std::vector<SCase> cases = {
        {"inside", {300, 200}, false, {300, 200}},
        {"outside", {900, 700}, false, {35, 35}},
        {"outside, 35 taken", {-50, 300}, true, {45, 45}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        document = vltest::documentWithBox(CRect2D(0, 0, 800, 600));
        editor.setContainer(document.get());
        if (c.occupied) boxAt(CVector2D(35, 35));
        copyDocument(c.copiedCentre);
        const int before = document->getCount();
        vltest::sendCommand(editor, kEditorPaste);
        ASSERT_EQ(document->getCount(), before + 2);
        ASSERT_EQ(editor.getSelectionCount(), 2);

        expectNear(pastedCentre(), c.expected);
        // The history is not cleared between the cases, so a count of 1 in each also shows that a
        // new container starts with an empty one.
        EXPECT_EQ(editor.getHistory()->getCount(), 1);
        EXPECT_EQ(editor.peekUndo()->getName(), "Paste from clipboard");
    }
}

TEST_F(EditorPasteTest, TextFromAnotherProgramBecomesATextElement) {
    const std::string path = folder / "words.txt";
    vltest::writeFile(path, "words from elsewhere");
    // An X selection is served by the program that owns it, so the offer has to stay alive until
    // the paste is done.
    vltest::CXclipOffer offer("UTF8_STRING", path, "UTF8_STRING");
    vltest::sendCommand(editor, kEditorPaste);
    ASSERT_EQ(document->getCount(), 1);
    auto* text = peru::tryCast<CGraphicText>(last());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->getBuffer(), nullptr);
    EXPECT_EQ(text->getBuffer()->GetText(), "words from elsewhere");
    expectNear(text->getCenter(), CVector2D(35, 35));
    // Pasted text starts at (35, 35) with 240 x 180, whereas a text added by command without a
    // place gets 240 x 20 at (60, 35).
    expectNear(text->getSize(), CVector2D(240, 180));
}

TEST_F(EditorPasteTest, APngFromAnotherProgramIsFittedInto240By180AtTheStartCentre) {
    wxImage picture(200, 100);
    picture.SetRGB(wxRect(0, 0, 200, 100), 200, 40, 40);
    const std::string path = folder / "picture.png";
    ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG));
    vltest::CXclipOffer offer("image/png", path, "image/png");
    vltest::sendCommand(editor, kEditorPaste);
    ASSERT_EQ(document->getCount(), 1);
    auto* image = peru::tryCast<CGraphicImage>(last());
    ASSERT_NE(image, nullptr);
    ASSERT_NE(image->getBitmap(), nullptr);
    EXPECT_EQ(image->getBitmap()->GetSize(), wxSize(200, 100));
    // The 200 x 100 picture keeps its proportions: the smaller of 240 / 200 = 1.2 and 180 / 100 =
    // 1.8 gives 240 x 120.
    expectNear(image->getSize(), CVector2D(240, 120));
    expectNear(image->getCenter(), CVector2D(35, 35));
}

TEST_F(EditorPasteTest, PictureAndTextTogetherBecomeTwoElementsOnOneCentreInOneStep) {
    ASSERT_TRUE(wxTheClipboard->Open());
    // Not deleted here: the composite takes over the two objects added to it, and the clipboard
    // takes over the composite in SetData.
    auto* both = new wxDataObjectComposite();
    both->Add(new wxBitmapDataObject(wxBitmap(wxImage(60, 60))), true);
    both->Add(new wxTextDataObject("caption"));
    wxTheClipboard->SetData(both);
    // The clipboard must be closed again, since the editor has to open it itself for the paste.
    wxTheClipboard->Close();
    const std::string targets = vltest::waitForTarget("UTF8_STRING");
    EXPECT_TRUE(contains(targets, "image/png")) << targets;
    EXPECT_TRUE(contains(targets, "UTF8_STRING")) << targets;
    // Takes the first centre, so both new elements must move on to (45, 45). The text stays on the
    // picture's centre and does not treat it as taken.
    boxAt(CVector2D(35, 35));
    vltest::sendCommand(editor, kEditorPaste);
    ASSERT_EQ(document->getCount(), 3);
    EXPECT_EQ(editor.getHistory()->getCount(), 1);
    // Index 0 is the box placed before. The picture comes next and the text last, so the text lies
    // above the picture.
    auto* image = peru::tryCast<CGraphicImage>(document->getElement(1).get());
    auto* text = peru::tryCast<CGraphicText>(document->getElement(2).get());
    ASSERT_NE(image, nullptr);
    ASSERT_NE(text, nullptr);
    expectNear(image->getCenter(), CVector2D(45, 45));
    expectNear(text->getCenter(), CVector2D(45, 45));
    // The square picture is limited by the height: 180 / 60 = 3 gives 180 x 180.
    expectNear(image->getSize(), CVector2D(180, 180));
    editor.undo();
    EXPECT_EQ(document->getCount(), 1);
}

TEST_F(EditorPasteTest, AnEmptyClipboardPastesNothing) {
    vltest::emptyClipboard();
    // Makes sure of the starting point, as text left on the clipboard would make the paste below a
    // real one.
    EXPECT_FALSE(contains(vltest::clipboardTargets(), "STRING"));
    log.clear();
    vltest::sendCommand(editor, kEditorPaste);
    vltest::sendCommand(editor, kEditorPasteAndResize);
    EXPECT_EQ(document->getCount(), 0);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    // Neither command may cause any notice, not even the question to the listener that comes
    // before a step.
    EXPECT_TRUE(log.empty());
}

TEST_F(EditorPasteTest, PasteAndResizeStretchesTheDocumentOntoTheContentBox) {
    const peru::P<CGraphicDocument> copied = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    auto element = vltest::addRectangle(*copied, CRect2D(10, 10, 20, 10));
    copied->copyToClipboard();
    vltest::sendCommand(editor, kEditorPasteAndResize);
    ASSERT_EQ(document->getCount(), 1);
    // The copied box of 100 x 50 is stretched onto 800 x 600, by 8 across and 12 down, without
    // regard to proportions: 20 x 10 becomes 160 x 120, and the centre (20, 15) becomes (160,
    // 180).
    expectNear(last()->getSize(), CVector2D(160, 120));
    expectNear(last()->getCenter(), CVector2D(20 * 8, 15 * 12));
    EXPECT_EQ(editor.peekUndo()->getName(), "Paste from clipboard and resize");
}

TEST_F(EditorPasteTest, PasteAndResizeRefusesADocumentWithoutWidthOrHeight) {
    // One box has no width and the other no height, and each would leave one of the two scales
    // without a finite value. Both are refused without a step.
    for (const CRect2D& box : {CRect2D(0, 0, 0, 50), CRect2D(0, 0, 100, 0)}) {
        const peru::P<CGraphicDocument> copied = vltest::documentWithBox(box);
        vltest::addRectangle(*copied, CRect2D(10, 10, 20, 10));
        copied->copyToClipboard();
        vltest::sendCommand(editor, kEditorPasteAndResize);
        EXPECT_EQ(document->getCount(), 0);
        EXPECT_EQ(editor.getHistory()->getCount(), 0);
    }
}

// --- duplicate, cut, delete, clear ---

TEST_F(EditorPasteTest, DuplicateGoesTenFurtherOrTwentyWhenThatIsTakenAndLeavesTheClipboard) {
    struct SCase {
        const char* name;
        bool taken;
        CVector2D expected;
    };
    for (const SCase& c : {SCase{"free", false, {110, 110}}, SCase{"taken", true, {120, 120}}}) {
        SCOPED_TRACE(c.name);
        document = vltest::documentWithBox(CRect2D(0, 0, 800, 600));
        editor.setContainer(document.get());
        // Puts something else on the clipboard first, so it can be seen below that duplicating
        // leaves the offered formats as they were.
        copyDocument(CVector2D(500, 500));
        const std::string targets = vltest::waitForTarget("brindell.graphics.graphic-document");
        auto original = boxAt(CVector2D(100, 100));
        // Occupies the place 10 further on, so the copy must go on by another 10 to (120, 120).
        if (c.taken) boxAt(CVector2D(110, 110));
        editor.selectElement(original.get(), true);
        vltest::sendCommand(editor, kEditorDuplicate);
        ASSERT_EQ(editor.getSelectionCount(), 1);
        // After the command the selection holds the copy instead of the original, which has to
        // stay where it was.
        CGraphicElement* copy = editor.getElementAt(0).get();
        EXPECT_NE(copy, original.get());
        expectNear(copy->getCenter(), c.expected);
        expectNear(original->getCenter(), CVector2D(100, 100));
        EXPECT_EQ(editor.peekUndo()->getName(), "Duplicate");
        EXPECT_EQ(vltest::clipboardTargets(), targets);
    }
}

TEST_F(EditorPasteTest, CutPutsTheSelectionOnTheClipboardAndUndoBringsItBackInOrder) {
    auto a = boxAt(CVector2D(100, 100));
    auto b = boxAt(CVector2D(200, 100));
    auto c = boxAt(CVector2D(300, 100));
    // Selected in reverse and with b left out between them, so the undo below shows that the
    // elements return to their places in the document and not in the order of selecting.
    editor.selectElements({c, a}, false);
    log.clear();
    vltest::sendCommand(editor, kEditorCut);
    const std::string targets = vltest::waitForTarget("brindell.graphics.graphic-document");
    EXPECT_TRUE(contains(targets, "brindell.graphics.graphic-document")) << targets;
    ASSERT_EQ(document->getCount(), 1);
    EXPECT_EQ(document->getElement(0).get(), b.get());
    EXPECT_EQ(editor.getSelectionCount(), 0);
    EXPECT_EQ(editor.peekUndo()->getName(), "Cut Element");
    EXPECT_NE(std::find(log.begin(), log.end(), "elements"), log.end());
    // The editor asked the clipboard again after its cut: paste is offered.
    EXPECT_TRUE(vltest::pumpEventsUntil([&] {
        // wxWidgets brings the state of commands up to date in idle time, so idle processing is
        // run by hand in each round of the wait.
        wxTheApp->ProcessIdle();
        return editor.enabled(kEditorPaste) == 1;
    }));
    editor.undo();
    ASSERT_EQ(document->getCount(), 3);
    // The pointers are compared, so undo must bring back the same elements and not copies of them.
    EXPECT_EQ(document->getElement(0).get(), a.get());
    EXPECT_EQ(document->getElement(1).get(), b.get());
    EXPECT_EQ(document->getElement(2).get(), c.get());
    // What was cut pastes back as two elements.
    vltest::sendCommand(editor, kEditorPaste);
    // Three elements after the undo and two pasted ones. Undoing the cut has not taken its content
    // off the clipboard.
    EXPECT_EQ(document->getCount(), 5);
}

TEST_F(EditorCommandsTest, DeleteAndClearRecordTheirStepsAndNothingWithoutASelection) {
    auto text = peru::makeObject<CGraphicText>();
    text->setSize(CVector2D(100, 20));
    text->setPlainText("words", false);
    document->add(text.get());
    auto box = boxAt(CVector2D(300, 300));

    struct SCase {
        int id;
        const char* name;
    };
    // Nothing is selected yet, so delete, cut and clear must all leave both the document and the
    // history alone.
    for (const SCase& c : {SCase{kEditorDelete, "Delete"}, SCase{kEditorCut, "Cut"}, SCase{kEditorClear, "Clear"}}) {
        SCOPED_TRACE(c.name);
        vltest::sendCommand(editor, c.id);
        EXPECT_EQ(editor.getHistory()->getCount(), 0);
        EXPECT_EQ(document->getCount(), 2);
    }

    editor.selectElement(text.get(), true);
    log.clear();
    vltest::sendCommand(editor, kEditorClear);
    EXPECT_EQ(editor.peekUndo()->getName(), "Clear");
    // Clear takes the text's content and leaves the element in the document and selected; delete,
    // further down, removes the element itself.
    EXPECT_EQ(text->getBuffer(), nullptr);
    EXPECT_EQ(selectionOf(editor), std::vector<CGraphicElement*>{text.get()});
    EXPECT_NE(std::find(log.begin(), log.end(), "content edited"), log.end());

    // The cleared text is still selected and is let go first, so that the delete takes the box
    // alone.
    editor.deselectAll(false);
    editor.selectElement(box.get(), true);
    vltest::sendCommand(editor, kEditorDelete);
    EXPECT_EQ(editor.peekUndo()->getName(), "Delete Element");
    EXPECT_EQ(document->getCount(), 1);
    EXPECT_EQ(editor.getSelectionCount(), 0);
    EXPECT_EQ(editor.getHistory()->getCount(), 2);
}

// --- selection, history, zoom ---

TEST_F(EditorCommandsTest, SelectAllSelectsFromTheFirstElementToTheLast) {
    auto a = boxAt(CVector2D(100, 100));
    auto b = boxAt(CVector2D(200, 100));
    auto c = boxAt(CVector2D(300, 100));
    // Starts with b selected. If the others were merely added to it, b would come first in the
    // result instead of between a and c.
    editor.selectElement(b.get(), true);
    log.clear();
    vltest::sendCommand(editor, kEditorSelectAll);
    EXPECT_EQ(selectionOf(editor), (std::vector<CGraphicElement*>{a.get(), b.get(), c.get()}));
    // Three elements are selected with a single notice to each side, not one for each element.
    EXPECT_EQ(log, (EditorLog{"selection", "listener selection"}));
    EXPECT_TRUE(editor.getHandle(0));
}

TEST_F(EditorCommandsTest, UndoTakesTheAddedElementAwayAndRedoBringsItBack) {
    setContentIdProvider(peru::makeObject<CListProvider>().get());
    auto added = editor.addText(-1, -1, true, "title");
    ASSERT_TRUE(added);
    log.clear();
    vltest::sendCommand(editor, kEditorUndo);
    EXPECT_EQ(document->getCount(), 0);
    EXPECT_EQ(editor.getSelectionCount(), 0);
    // The order is part of the check: the listener is asked before anything changes and told when
    // it is done, and only then come the notices for history, elements and selection.
    EXPECT_EQ(log, (EditorLog{"listener asked Add Text undo", "listener executed Add Text undo", "history", "elements",
                              "selection", "listener selection"}));
    log.clear();
    vltest::sendCommand(editor, kEditorRedo);
    ASSERT_EQ(document->getCount(), 1);
    // Redo puts the same object back, so pointers to the element that are held elsewhere still
    // match.
    EXPECT_EQ(document->getElement(0).get(), added.get());
    EXPECT_EQ(log, (EditorLog{"listener asked Add Text redo", "listener executed Add Text redo", "history", "elements",
                              "selection", "listener selection"}));
    // Nothing more to redo: nothing happens.
    log.clear();
    vltest::sendCommand(editor, kEditorRedo);
    // With nothing left to redo, the listener is not even asked.
    EXPECT_TRUE(log.empty());
    vltest::sendCommand(editor, kEditorUndo);
    // The first undo has emptied the history, so this second one has nothing to take back and must
    // do no harm.
    vltest::sendCommand(editor, kEditorUndo);
    EXPECT_EQ(document->getCount(), 0);
}

TEST_F(EditorCommandsTest, AListenerThatRefusesUndoOrRedoLeavesEverythingAsItWas) {
    auto box = boxAt(CVector2D(100, 100));
    editor.selectElement(box.get(), true);
    // Delete and undo leave one step waiting to be redone, with the box in the document. It is
    // selected again so that a refused redo can be seen to keep the selection.
    vltest::sendCommand(editor, kEditorDelete);
    vltest::sendCommand(editor, kEditorUndo);
    ASSERT_EQ(document->getCount(), 1);
    editor.selectElement(box.get(), true);

    listener->allow = false;
    log.clear();
    vltest::sendCommand(editor, kEditorRedo);
    EXPECT_EQ(document->getCount(), 1);
    EXPECT_TRUE(editor.getHistory()->canRedo());
    EXPECT_EQ(editor.getSelectionCount(), 1);
    // The question is all that is logged. After a refusal there is no executed entry and no notice
    // of a change.
    EXPECT_EQ(log, EditorLog{"listener asked Delete Element redo"});

    // Allowed once so that the delete really is redone. This leaves a step that can be undone, and
    // refusing the undo must keep it so.
    listener->allow = true;
    vltest::sendCommand(editor, kEditorRedo);
    ASSERT_EQ(document->getCount(), 0);
    listener->allow = false;
    vltest::sendCommand(editor, kEditorUndo);
    EXPECT_EQ(document->getCount(), 0);
    EXPECT_TRUE(editor.getHistory()->canUndo());
    EXPECT_FALSE(editor.getHistory()->canRedo());
}

TEST_F(EditorCommandsTest, ZoomSelectionShowsTheSelectionsBoxAtZoomOne) {
    auto a = boxAt(CVector2D(100, 100));
    auto b = boxAt(CVector2D(200, 150));
    // Starts away from 1, so the zoom of 1 checked below is the command's doing.
    editor.setZoom(2.0);
    editor.selectElements({a, b}, false);
    vltest::sendCommand(editor, kEditorZoomSelection);
    EXPECT_EQ(editor.getZoom(), 1.0);
    const CRect2D shown = editor.getViewRect();
    // The boxes span 90 to 110 and 190 to 210 across, and 95 to 105 and 145 to 155 down. Together
    // they start at (90, 95) and measure 120 x 60, and the view must show just that, without a
    // margin.
    EXPECT_NEAR(shown.left, 90, 1e-9);
    EXPECT_NEAR(shown.top, 95, 1e-9);
    EXPECT_NEAR(shown.width, 120, 1e-9);
    EXPECT_NEAR(shown.height, 60, 1e-9);
}

}  // namespace
