// The editor's order, quarter turn, mirror, group, arrangement and assign
// commands, the background picture, the content id and the placeholder
// fitting, run through command events and judged by the document, the
// history and the document's XML after undo.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <wx/textdlg.h>

#include "base/tests/SystemTestHelpers.h"
#include "graphics/editing/tests/EditorMenuSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using vltest::EditorLog;

// The tolerance holds for x and y separately, so a failure names the axis that is off. The default
// allows for rounding error and nothing more.
void expectNear(const CVector2D& actual, const CVector2D& expected, double tolerance = 1e-6) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The editor, document, log, listener and boxAt used below come from the base fixture; this class
// adds picture files, the scripted file prompt and the undo check. Its folder holds the files that
// a test writes.
class EditorArrangeTest : public vltest::EditorMenuFixture {
protected:
    // Turns a centre into the corner that boxAt takes: centre (100, 100) with the default size
    // gives the box (90, 95, 20, 10).
    peru::P<CGraphicRectangle> centredAt(const CVector2D& centre, const CVector2D& size = CVector2D(20, 10)) {
        return boxAt(CRect2D(centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y));
    }
    // Runs the command, checks it made one step of that name, and that undo gives the document back.
    void runAndUndo(int id, const std::string& name, const std::function<void()>& check) {
        // Steps left from the set-up would spoil the count of 1 below, so the history is emptied
        // first. Whatever the test did to the document before this call belongs to the state that
        // undo must give back.
        editor.clearHistory();
        const std::string before = vltest::xmlOf(*document);
        vltest::sendCommand(editor, id);
        // A failed ASSERT leaves only this helper, not the test that called it. Without exactly
        // one step the check and the undo are skipped, and the test goes on with its next line.
        ASSERT_EQ(editor.getHistory()->getCount(), 1) << name;
        EXPECT_EQ(editor.peekUndo()->getName().utf8_string(), name);
        // The check sees the command's result, before undo takes it away. What it reads from the
        // selection or the log is therefore the command's doing and not the undo's.
        check();
        editor.undo();
        // The whole XML is compared, so a changed order, tag or option that undo left behind fails
        // here even when the check did not look at it.
        EXPECT_EQ(vltest::xmlOf(*document), before) << name;
    }
    // Writes a one-colour PNG into the test's folder and gives its path as UTF-8. A failed save is
    // reported, but the path is returned all the same.
    std::string pngFile(const wxString& name, int width, int height) {
        const wxString path = wxString::FromUTF8(folder.path()) + "/" + name;
        EXPECT_TRUE(vltest::solidPicture(width, height).ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG));
        return path.utf8_string();
    }
    // The editor takes over the prompt, and the test keeps a plain pointer to script the answer
    // and read the questions. The pointer is good only while the editor holds this prompt; a
    // further call installs a new one with its own list of questions.
    vltest::CScriptedPrompt* usePrompt() {
        auto prompt = std::make_unique<vltest::CScriptedPrompt>(&editor);
        vltest::CScriptedPrompt* raw = prompt.get();
        editor.setFilePrompt(std::move(prompt));
        return raw;
    }
    // Goes through the document from index 0 up, so the first entry is the lowest background. The
    // pointers do not own the elements and must not be used after these are gone.
    std::vector<CGraphicElement*> backgrounds() {
        std::vector<CGraphicElement*> found;
        for (int i = 0; i < document->getCount(); ++i) {
            if (document->getElement(i)->hasTag("background")) found.push_back(document->getElement(i).get());
        }
        return found;
    }

    vltest::CTempFolder folder;
};

// --- order ---

TEST_F(EditorArrangeTest, OrderMovesTheSelectionToTheFrontOrBackAndUndoesExactly) {
    peru::P<CGraphicRectangle> boxes[4];
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; ++i) {
        boxes[i] = centredAt(CVector2D(50.0 * i + 20, 20));
        boxes[i]->setName(names[i]);
    }
    // Selects b and d, which are not neighbours, so the result shows whether their order among
    // themselves is kept. To front lifts them above a and c: abcd becomes acbd.
    editor.selectElements({boxes[1], boxes[3]}, false);
    auto order = [&] {
        std::string text;
        for (int i = 0; i < document->getCount(); ++i) text += document->getElement(i)->getName().utf8_string();
        return text;
    };
    runAndUndo(kEditorToFront, "Selection to front", [&] {
        EXPECT_EQ(order(), "acbd");
        EXPECT_NE(std::find(log.begin(), log.end(), "elements"), log.end());
    });
    // Undo has restored abcd, and the selection is made anew for the second command. First b goes
    // to the bottom, giving bacd, then d, giving dbac, so the pair ends up reversed, unlike with
    // to front.
    editor.selectElements({boxes[1], boxes[3]}, false);
    // Each goes below all others in turn.
    runAndUndo(kEditorToBack, "Selection to back", [&] { EXPECT_EQ(order(), "dbac"); });
    EXPECT_EQ(order(), "abcd");
}

// --- quarter turns ---

TEST_F(EditorArrangeTest, QuarterTurnsStartFromTheQuarterAtOrBelow) {
    // The start is lowered to a multiple of 90 before the quarter is added or taken off. 45 turned
    // right is 0 + 90 = 90; 45 or 30 turned left is 0 - 90, which is 270; 270 turned right is a
    // full turn and counts as 0.
    const struct {
        double start;
        int id;
        double expected;
    } cases[] = {
        {0, kEditorRotateRight, 90},  {90, kEditorRotateRight, 180}, {45, kEditorRotateRight, 90},
        {45, kEditorRotateLeft, 270}, {30, kEditorRotateLeft, 270},  {0, kEditorRotateLeft, 270},
        {270, kEditorRotateRight, 0},
    };
    for (const auto& c : cases) {
        // The cases share one editor, so each begins with an empty selection, document and
        // history. Deselecting comes first so that the selection does not hold elements which have
        // left the document.
        editor.deselectAll(true);
        document->removeAll();
        editor.clearHistory();
        const auto box = centredAt(CVector2D(100, 100));
        box->setRotation(c.start);
        editor.selectElement(box.get(), true);
        runAndUndo(c.id, "Rotate", [&] {
            // A full turn may be kept as 360.
            EXPECT_NEAR(std::fmod(box->getRotation(), 360.0), c.expected, 1e-9) << c.start << " " << c.id;
            // With one element selected, its own centre is the centre of the turn, so it stays in
            // place.
            expectNear(box->getCenter(), CVector2D(100, 100));
        });
    }
}

// Here nothing is lowered to a quarter first: 10 becomes 100 and 50 becomes 140, so the 40 degrees
// between the two are kept. A single element at 45, in the test above, goes to 90 instead.
TEST_F(EditorArrangeTest, ElementsAtDifferentRotationsEachTurnByAQuarter) {
    const auto a = centredAt(CVector2D(100, 100)), b = centredAt(CVector2D(200, 100));
    a->setRotation(10);
    b->setRotation(50);
    editor.selectElements({a, b}, false);
    vltest::sendCommand(editor, kEditorRotateRight);
    EXPECT_NEAR(a->getRotation(), 100, 1e-9);
    EXPECT_NEAR(b->getRotation(), 140, 1e-9);
    EXPECT_EQ(editor.getHistory()->getCount(), 1);
}

// The selection's centre is (50, 0). Seen from there a lies at (-50, 0) and goes to (0, -50), and
// b lies at (50, 0) and goes to (0, 50). As y grows downwards, this is a clockwise quarter.
TEST_F(EditorArrangeTest, TheCentresTurnAboutTheSelectionsCentre) {
    const auto a = centredAt(CVector2D(0, 0)), b = centredAt(CVector2D(100, 0));
    editor.selectElements({a, b}, false);
    // Emptied so that the geometry notice looked for below cannot stem from the set-up or the
    // selecting.
    log.clear();
    runAndUndo(kEditorRotateRight, "Rotate", [&] {
        expectNear(a->getCenter(), CVector2D(50, -50));
        expectNear(b->getCenter(), CVector2D(50, 50));
        EXPECT_NEAR(a->getRotation(), 90, 1e-9);
        EXPECT_NEAR(b->getRotation(), 90, 1e-9);
        EXPECT_NE(std::find(log.begin(), log.end(), "geometry"), log.end());
    });
}

// --- mirroring ---

TEST_F(EditorArrangeTest, FlipHorizontalSwapsTheCentresAndTogglesEachElementsSwitch) {
    const auto a = centredAt(CVector2D(0, 0)), b = centredAt(CVector2D(100, 0));
    // One element starts with the switch on and the other with it off, which tells toggling from
    // setting: after the flip a must have it off and b must have it on.
    a->setOption(kOptionMirrorY, true);
    editor.selectElements({a, b}, false);
    runAndUndo(kEditorFlipHorizontal, "Flip horizontal", [&] {
        // The selection's centre has x 50, so a centre at x goes to 100 - x, and 0 and 100 change
        // places.
        expectNear(a->getCenter(), CVector2D(100, 0));
        expectNear(b->getCenter(), CVector2D(0, 0));
        EXPECT_FALSE(a->getOption(kOptionMirrorY));
        EXPECT_TRUE(b->getOption(kOptionMirrorY));
        // Flip horizontal works on kOptionMirrorY and must leave kOptionMirrorX alone; flip
        // vertical, further down, works on kOptionMirrorX.
        EXPECT_FALSE(b->getOption(kOptionMirrorX));
    });
    editor.selectElements({a, b}, false);
    runAndUndo(kEditorFlipVertical, "Flip vertical", [&] {
        // Both centres have the same y as the selection's centre, so mirroring up and down moves
        // neither and only the switches change.
        expectNear(a->getCenter(), CVector2D(0, 0));
        EXPECT_TRUE(a->getOption(kOptionMirrorX));
        EXPECT_TRUE(b->getOption(kOptionMirrorX));
    });
}

// --- groups ---

TEST_F(EditorArrangeTest, UngroupingDissolvesOnlyTheGroupsEverySelectedElementBelongsTo) {
    const auto a = centredAt({0, 0}), b = centredAt({50, 0}), c = centredAt({100, 0});
    // All three share group 7, while group 9, added next, holds just a and b. This is what tells a
    // common group from a partial one.
    for (const auto& element : {a, b, c}) element->addToGroup(7);
    a->addToGroup(9);
    b->addToGroup(9);
    editor.selectElements({a, b, c}, false);
    // With true a group counts only when the whole selection is in it, which leaves 7. With false
    // 9 is reported too, although c is not in it.
    EXPECT_EQ(editor.getCommonGroupIds(true), (std::vector<int>{7}));
    EXPECT_EQ(editor.getCommonGroupIds(false), (std::vector<int>{7, 9}));
    runAndUndo(kEditorUngroup, "Ungroup Elements", [&] {
        EXPECT_EQ(a->getGroupIds(), (std::vector<int>{9}));
        EXPECT_EQ(b->getGroupIds(), (std::vector<int>{9}));
        // Group 7 was the only one c had, so dissolving it leaves c without groups, while a and b
        // keep 9.
        EXPECT_FALSE(c->hasGroups());
    });
}

TEST_F(EditorArrangeTest, GroupingJoinsTheSelectionAndEmptyGroupStepsAreNotRecorded) {
    const auto a = centredAt({0, 0}), b = centredAt({50, 0});
    // Nothing to group or ungroup: no step.
    vltest::sendCommand(editor, kEditorGroup);
    vltest::sendCommand(editor, kEditorUngroup);
    editor.selectElements({a, b}, false);
    // Now there is a selection, but its elements are in no group, so this ungroup has nothing to
    // dissolve either. The count below covers all three commands at once.
    vltest::sendCommand(editor, kEditorUngroup);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    runAndUndo(kEditorGroup, "Group Elements", [&] {
        EXPECT_TRUE(a->sharesGroupWith(*b));
        EXPECT_EQ(editor.getCommonGroupIds(true).size(), 1u);
    });
}

// --- arrangement ---

TEST_F(EditorArrangeTest, ArrangingMapsTheSelectionsBoxOntoTheTarget) {
    const CRect2D target(200, 200, 300, 150);
    // Centre and extent are those expected of the middle box, which is 20 x 10 and starts at (50,
    // 25). The target's centre is (200 + 150, 200 + 75) = (350, 275), and both scales are 3, from
    // 300 / 100 and 150 / 50. A fit therefore gives 60 x 30, and the kinds for one direction leave
    // the other coordinate and size as they were.
    const struct {
        int kind;
        CVector2D centre;
        CVector2D extent;
    } cases[] = {
        {kArrangeFit, {350, 275}, {60, 30}},
        {kArrangeFitVertical, {50, 275}, {20, 30}},
        {kArrangeFitHorizontal, {350, 25}, {60, 10}},
        {kArrangeCenter, {350, 275}, {20, 10}},
        {kArrangeCenterVertical, {50, 275}, {20, 10}},
        {kArrangeCenterHorizontal, {350, 25}, {20, 10}},
    };
    for (const auto& c : cases) {
        editor.deselectAll(true);
        document->removeAll();
        editor.clearHistory();
        // The selection's box is (0, 0, 100, 50).
        const auto corner = boxAt(CRect2D(0, 0, 10, 10)), other = boxAt(CRect2D(90, 40, 10, 10));
        // Sits exactly at the centre of the selection's box, so in each direction that is arranged
        // it must land on the target's centre, whether scaled or just moved.
        const auto middle = centredAt({50, 25});
        editor.selectElements({corner, middle, other}, false);
        const std::string before = vltest::xmlOf(*document);
        editor.arrangeSelection(c.kind, target);
        ASSERT_EQ(editor.getHistory()->getCount(), 1) << c.kind;
        EXPECT_EQ(editor.peekUndo()->getName(), "Arrange");
        expectNear(middle->getCenter(), c.centre);
        expectNear(middle->getRotatedSize(), c.extent);
        // Horizontal centring must not touch y: the outer boxes keep 0 + 5 and 40 + 5 as the y of
        // their centres.
        if (c.kind == kArrangeCenterHorizontal) {
            EXPECT_NEAR(corner->getCenter().y, 5, 1e-9);
            EXPECT_NEAR(other->getCenter().y, 45, 1e-9);
        }
        editor.undo();
        EXPECT_EQ(vltest::xmlOf(*document), before) << c.kind;
    }
}

// A box 0 wide has no scale that would bring it to 300. Centring needs no scale, yet it is refused
// as well, and neither call records a step. The line keeps its centre at (10, 10 + 20).
TEST_F(EditorArrangeTest, ASelectionWithoutWidthIsNotArranged) {
    const auto line = boxAt(CRect2D(10, 10, 0, 40));
    editor.selectElement(line.get(), true);
    editor.arrangeSelection(kArrangeFit, CRect2D(200, 200, 300, 150));
    editor.arrangeSelection(kArrangeCenter, CRect2D(200, 200, 300, 150));
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    expectNear(line->getCenter(), CVector2D(10, 30));
}

// --- assigning to a control ---

TEST_F(EditorArrangeTest, AssigningTogglesTheControlsFirstTagWithoutAStep) {
    auto controls = peru::makeObject<CGraphicControls>();
    auto plain = peru::makeObject<CGraphicHotspot>(CRect2D(0, 0, 10, 10));
    auto tagged = peru::makeObject<CGraphicHotspot>(CRect2D(20, 0, 10, 10));
    // The tag that gets assigned below is logo although top is added first, so the order of adding
    // does not decide which tag counts as the first.
    tagged->addTag("top");
    tagged->addTag("logo");
    // The order of adding gives the index that is added to kEditorAssignFirst: 0 is the control
    // without tags, 1 the tagged one. The + 5 used at the end lies past both.
    controls->addControl(plain.get());
    controls->addControl(tagged.get());
    editor.setControls(controls.get());
    const auto a = centredAt({0, 0}), b = centredAt({50, 0});
    editor.selectElements({a, b}, false);
    vltest::sendCommand(editor, kEditorAssignFirst + 1);
    EXPECT_TRUE(a->hasTag("logo"));
    EXPECT_TRUE(b->hasTag("logo"));
    EXPECT_FALSE(a->hasTag("top"));
    // The same command again takes the tag off both elements, as both have it by now.
    vltest::sendCommand(editor, kEditorAssignFirst + 1);
    EXPECT_FALSE(a->hasTag("logo"));
    EXPECT_FALSE(b->hasTag("logo"));
    // A control without tags and one that does not exist change nothing.
    vltest::sendCommand(editor, kEditorAssignFirst);
    vltest::sendCommand(editor, kEditorAssignFirst + 5);
    EXPECT_EQ(a->getTagsText(), "");
    // Covers all four assign commands of this test: the two that changed tags left no step in the
    // history either.
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
}

// --- backgrounds ---

TEST_F(EditorArrangeTest, ALoadedPictureCoversTheBoxLowestAndSelected) {
    // Gives the document an element that the background has to go below.
    centredAt({100, 100});
    const wxBitmap picture = vltest::solidPicture(400, 300);
    log.clear();
    const peru::P<CGraphicImage> background = editor.changeBackground(&picture);
    ASSERT_TRUE(background);
    // The box is 800 x 450 and the picture 400 x 300. Covering takes the larger of the scales 800
    // / 400 = 2 and 450 / 300 = 1.5, so the picture becomes 800 x 600 and, centred at (400, 225),
    // reaches 75 beyond the box at top and bottom.
    expectNear(background->getSize(), CVector2D(800, 600));
    expectNear(background->getCenter(), CVector2D(400, 225));
    EXPECT_EQ(document->getElement(0).get(), background.get());
    EXPECT_EQ(background->getName(), "<Background>");
    EXPECT_TRUE(background->hasTag("background"));
    EXPECT_EQ(vltest::selectionOf(editor), std::vector<CGraphicElement*>{background.get()});
    EXPECT_EQ(editor.peekUndo()->getName(), "Change Background");
    EXPECT_NE(std::find(log.begin(), log.end(), "elements"), log.end());
}

TEST_F(EditorArrangeTest, ASecondBackgroundReplacesTheFirstInOneStep) {
    centredAt({100, 100});
    auto controls = peru::makeObject<CGraphicControls>();
    auto hotspot = peru::makeObject<CGraphicHotspot>(CRect2D(0, 0, 10, 10));
    // The picture added later carries this name as its tag, which ties it to the control. With the
    // controls set it must go along with the old background, and without them it must stay.
    hotspot->setName("logo-place");
    controls->addControl(hotspot.get());
    controls->setContentBox(CRect2D(0, 0, 320, 180));
    const wxBitmap first = vltest::solidPicture(400, 300);
    const wxBitmap placed = vltest::solidPicture(10, 10);
    for (const bool withControl : {false, true}) {
        editor.setControls(withControl ? controls.get() : nullptr);
        editor.clearHistory();
        while (document->getCount() > 1) document->remove(document->getElement(1).get());
        // In the second round the loop above has kept just the background that undo brought back,
        // and this call replaces it.
        ASSERT_TRUE(editor.changeBackground(&first));
        // A picture that stands for a named control goes with the old background.
        const auto logo = vltest::addPicture(*document, CRect2D(0, 0, 10, 10), &placed);
        logo->addTag("logo-place");
        auto* prompt = usePrompt();
        prompt->answer = pngFile("second.png", 160, 90);
        const std::string before = vltest::xmlOf(*document);
        // Setting the first background has already made a step, so the count is compared with this
        // one. The undo below then takes back the second background alone.
        const int steps = editor.getHistory()->getCount();
        vltest::sendCommand(editor, kEditorSetBackground);
        ASSERT_EQ(editor.getHistory()->getCount(), steps + 1);
        EXPECT_EQ(editor.peekUndo()->getName(), "Change Background");
        ASSERT_EQ(backgrounds().size(), 1u);
        // The controls' box, when there are controls.
        expectNear(backgrounds()[0]->getSize(), withControl ? CVector2D(320, 180) : CVector2D(800, 450));
        EXPECT_EQ(document->getElement(0).get(), backgrounds()[0]);
        EXPECT_EQ(document->indexOf(logo.get()) >= 0, !withControl) << withControl;
        ASSERT_EQ(prompt->asks.size(), 1u);
        EXPECT_EQ(prompt->asks[0].title, "Open Background Image");
        // The editor must already count as busy while the file prompt is open, since this is what
        // keeps a second background command out.
        EXPECT_TRUE(prompt->asks[0].editorBusy);
        EXPECT_EQ(prompt->asks[0].wildcard,
                  "All valid formats (*.png,*.jpg,*.bmp,*.gif,*.tif)|*.png;*.jpg;*.bmp;*.gif;*.tif|"
                  "All files (*.*)|*.*");
        // The folder of the chosen file is remembered under the number 1, and the listener is told
        // the same number.
        EXPECT_EQ(editor.getLastFolder(1).GetFullPath(), wxFileName::DirName(folder.path()).GetFullPath());
        editor.undo();
        EXPECT_EQ(vltest::xmlOf(*document), before) << withControl;
    }
    // One notice for each round's prompt; the pictures handed over directly bring none.
    ASSERT_EQ(listener->folders.size(), 2u);
    EXPECT_EQ(listener->folders[0].first, 1);
}

TEST_F(EditorArrangeTest, UseAsBackgroundReplacesTheImageInOneStep) {
    const wxBitmap picture = vltest::solidPicture(200, 100);
    centredAt({600, 300});
    const auto image = vltest::addPicture(*document, CRect2D(50, 50, 100, 100), &picture);
    image->setContentId("photo");
    editor.selectElement(image.get(), true);
    runAndUndo(kEditorUseAsBackground, "Change Background", [&] {
        EXPECT_LT(document->indexOf(image.get()), 0);
        ASSERT_EQ(backgrounds().size(), 1u);
        auto* background = backgrounds()[0];
        EXPECT_EQ(document->getElement(0).get(), background);
        // The picture's own 200 x 100 counts, not the square it was shown in. The scales are 800 /
        // 200 = 4 and 450 / 100 = 4.5, and the larger gives 900 x 450.
        expectNear(background->getSize(), CVector2D(900, 450));
        expectNear(background->getCenter(), CVector2D(400, 225));
        // The other properties come from the image.
        EXPECT_EQ(background->getContentId(), "photo");
        EXPECT_EQ(document->getCount(), 2);
    });
}

TEST_F(EditorArrangeTest, ClearBackgroundRemovesEveryBackgroundInOneStepAndNothingWithoutOne) {
    centredAt({600, 300});
    vltest::sendCommand(editor, kEditorClearBackground);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    const wxBitmap picture = vltest::solidPicture(40, 30);
    // Both are added straight to the document, because changeBackground would replace the first by
    // the second. One command then has to remove the two in one step.
    for (int i = 0; i < 2; ++i) vltest::addPicture(*document, CRect2D(0, 0, 800, 450), &picture)->addTag("background");
    runAndUndo(kEditorClearBackground, "Clear Background", [&] {
        EXPECT_TRUE(backgrounds().empty());
        EXPECT_EQ(document->getCount(), 1);
    });
}

TEST_F(EditorArrangeTest, ACancelledPromptOrAFileThatIsNoPictureChangesNothing) {
    centredAt({600, 300});
    auto* prompt = usePrompt();
    const std::string before = vltest::xmlOf(*document);
    prompt->answer = "";
    EXPECT_FALSE(editor.changeBackground(nullptr));
    // The name ends in .png but the content is text, so the loading itself must fail.
    const std::string text = std::string(folder.path()) + "/words.png";
    {
        // The inner block closes the stream, so the words are on disk before the editor opens the
        // file.
        std::ofstream out(text);
        out << "no picture";
    }
    prompt->answer = wxString::FromUTF8(text);
    // Has to exist before the call, because it answers the message box that would otherwise wait
    // for a user.
    vltest::CModalScript boxes;
    EXPECT_FALSE(editor.changeBackground(nullptr));
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].text, "The image could'nt be loaded.");
    EXPECT_EQ(boxes.messages[0].caption, "Information");
    EXPECT_EQ(vltest::xmlOf(*document), before);
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
    // Both failed attempts must also leave the editing state again, not just leave the document
    // alone.
    EXPECT_FALSE(editor.isEditing());
}

TEST_F(EditorArrangeTest, ARefusedBackgroundIsNotAnswered) {
    // With a listener that refuses, the call returns no element, and neither the document nor the
    // selection changes.
    listener->allow = false;
    const wxBitmap picture = vltest::solidPicture(40, 30);
    EXPECT_FALSE(editor.changeBackground(&picture));
    EXPECT_EQ(document->getCount(), 0);
    EXPECT_EQ(editor.getSelectionCount(), 0);
}

TEST_F(EditorArrangeTest, ABackgroundCommandDoesNotStartWhileAnotherRuns) {
    auto* prompt = usePrompt();
    prompt->answer = pngFile("first.png", 40, 30);
    // Stays at -1 if the callback is never run, so the check for 1 also proves that the second
    // command was really sent while the prompt was open.
    int inner = -1;
    prompt->whileOpen = [&] {
        // Refused at once, so the prompt is not asked again.
        vltest::sendCommand(editor, kEditorSetBackground);
        inner = int(prompt->asks.size());
    };
    vltest::sendCommand(editor, kEditorSetBackground);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(prompt->asks.size(), 1u);
    // The refused inner command must not disturb the outer one, which still ends with its one step
    // and one background.
    EXPECT_EQ(editor.getHistory()->getCount(), 1);
    EXPECT_EQ(backgrounds().size(), 1u);
}

// --- placeholder and content id ---

TEST_F(EditorArrangeTest, FittingAPlaceholderKeepsItsCentreAndThePicturesProportions) {
    const wxBitmap picture = vltest::solidPicture(640, 480);
    const auto image = vltest::addPicture(*document, CRect2D(100, 50, 300, 300), &picture);
    editor.selectElement(image.get(), true);
    runAndUndo(kEditorFitPlaceholder, "Fit placeholder to image", [&] {
        // The width of 300 stays and the height follows the picture: 300 * 480 / 640 = 225. The
        // centre remains at (100 + 150, 50 + 150).
        expectNear(image->getSize(), CVector2D(300, 225));
        expectNear(image->getCenter(), CVector2D(250, 200));
    });
}

TEST_F(EditorArrangeTest, TheContentIdPromptSetsTheAnswerAndCancelKeepsTheOldId) {
    const auto box = centredAt({100, 100});
    box->setContentId("old");
    editor.selectElement(box.get(), true);
    wxString shown;
    auto answer = [&](const wxString& text, int button) {
        // The returned handler runs after this call has ended, so text and button are captured by
        // value. Only shown is a reference, to a variable that lives as long as the test.
        return [&shown, text, button](wxDialog* dialog) {
            auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
            if (!entry) return int(wxID_NONE);
            // Read before the new text is put in, so shown holds what the prompt offered.
            shown = entry->GetValue();
            entry->SetValue(text);
            return button;
        };
    };
    {
        // The entry is overwritten before the cancel, so finding the old id afterwards shows that
        // a cancelled text is dropped.
        vltest::CInsideModal modal([](wxDialog*) {}, answer("", wxID_CANCEL));
        vltest::sendCommand(editor, kEditorEditContentId);
    }
    EXPECT_EQ(shown, "old");
    EXPECT_EQ(box->getContentId(), "old");
    log.clear();
    {
        vltest::CInsideModal modal([](wxDialog*) {}, answer("title", wxID_OK));
        vltest::sendCommand(editor, kEditorEditContentId);
    }
    EXPECT_EQ(box->getContentId(), "title");
    // The whole log is compared: setting the id gives one geometry notice and no other. The count
    // below shows that it makes no step.
    EXPECT_EQ(log, EditorLog{"geometry"});
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
}

}  // namespace
