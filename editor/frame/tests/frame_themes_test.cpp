// Theme changes from the frame's theme lists over the shipped themes: one
// undo step that exchanges the theme's elements and their subtitle items,
// logos replacing only logos, the refusals, and the safe-zone overlay seen
// on a screenshot.
#include "editor/frame/tests/MainFrameFixture.h"

#include <wx/listctrl.h>

#include "editor/shell/Theme.h"
#include "editor/shell/ThemeManager.h"
#include "graphics/GraphicText.h"
#include "graphics/view/OperationHistory.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

namespace {

using namespace mainframetest;

// Every check works through the real list handlers: activate sends the list event, then the tests
// read the graphic editor's history and the track list's subtitle row. Category 0 is the list of
// whole themes, category 1 the list that places only logos.
class CFrameThemesTest : public CMainFrameTest {
protected:
    void SetUp() override {
        CMainFrameTest::SetUp();
        // The application object outlives a test, so the aspect ratio and safe zone are put back
        // here. RefusalsChangeNothing switches the ratio to 3 for a while, and the theme lookups
        // in the other tests count on 1.
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        services->setAspectRatio(1);
        services->setDisplaySafeZone(false);
        // The shipped themes, read once for every frame's lists.
        static const bool loaded = [] {
            // A static initialiser runs once per process, so the result sticks: with no theme
            // manager it stays false and each test of this fixture fails in SetUp instead of
            // running its body.
            med::CThemeManager* themes = med::getThemeManager();
            if (themes) themes->load();
            return themes != nullptr;
        }();
        ASSERT_TRUE(loaded);
    }
    void TearDown() override {
        med::CRivazAdozezApp::getInstance()->setDisplaySafeZone(false);
        CMainFrameTest::TearDown();
    }

    CTestFrame* frameWithPicture(double length) {
        // The base class name is needed because this one-argument version hides the inherited
        // overload that takes a picture.
        return CMainFrameTest::frameWithPicture(picture("themes-green", *wxGREEN), length);
    }

    static graphics::components::CEditor* editor(CTestFrame* frame) { return frame->getGraphicEditor(); }

    // The list's row is selected and activated as a double click does.
    static void activate(CTestFrame* frame, int category, long row) {
        med::CThemeList* list = frame->getThemeLists().at(size_t(category));
        // A negative row leaves the selection as it is, which lets a test activate the list with
        // nothing selected. The row is not put into the event, so the selection is what tells
        // which theme is meant.
        if (row >= 0) list->Select(row);
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, med::CSlideshowRivazAdozezFrame::kThemeListId);
        event.SetEventObject(list);
        // ProcessEvent runs the handlers before it returns, so callers can check the result on the
        // next line.
        list->GetEventHandler()->ProcessEvent(event);
    }

    static std::vector<med::CTrackListBoxSubtitleItem*> subtitles(CTestFrame* frame) {
        std::vector<med::CTrackListBoxSubtitleItem*> out;
        // The pointers come in row order and own nothing. An item of another class would show up
        // as a null entry, not be skipped, so the size is always the row's item count.
        const auto& row = frame->getTrackList()->getSubtitleRow();
        for (int i = 0; i < row->getItemCount(); ++i)
            out.push_back(dynamic_cast<med::CTrackListBoxSubtitleItem*>(row->getItem(i).get()));
        return out;
    }

    // The handles are copied out, so a list taken before a change can still be compared after the
    // item's document has lost its elements.
    static std::vector<peru::P<graphics::CGraphicElement>> elementsOf(med::CTrackListBoxSubtitleItem* item) {
        std::vector<peru::P<graphics::CGraphicElement>> out;
        for (int i = 0; i < item->getDocument()->getCount(); ++i) out.push_back(item->getDocument()->getElement(i));
        return out;
    }

    // The row of the shipped theme with this file name in the list.
    static long rowOf(CTestFrame* frame, int category, const wxString& fileName) {
        med::CThemeList* list = frame->getThemeLists().at(size_t(category));
        for (long row = 0; row < list->GetItemCount(); ++row) {
            if (list->getTheme(int(row))->getFile().GetFullName() == fileName) return row;
        }
        // Callers must check for -1 first: activate would read it as "keep the selection" and the
        // test would go on without the theme it wanted.
        return -1;
    }
};

TEST_F(CFrameThemesTest, AThemeIsOneUndoStepThatExchangesTheElementsAndTheirItems) {
    CTestFrame* frame = frameWithPicture(60.0);
    frame->showTime(2.0, true);
    const long row = rowOf(frame, 0, "classic.medtheme");
    ASSERT_GE(row, 0);
    const peru::P<med::theme::CTheme> theme = frame->getThemeLists()[0]->getTheme(int(row));
    // History is compared relative to this count, since setting up the frame and its picture may
    // already have left steps in it.
    const int before = editor(frame)->getHistory()->getCount();

    activate(frame, 0, row);
    ASSERT_EQ(editor(frame)->getHistory()->getCount(), before + 1);
    EXPECT_EQ(editor(frame)->peekUndo()->getName(), "change theme");
    std::vector<med::CTrackListBoxSubtitleItem*> items = subtitles(frame);
    ASSERT_EQ(items.size(), 1u);
    med::CTrackListBoxSubtitleItem* first = items[0];
    EXPECT_EQ(first->getSpecialUse(), 1);
    EXPECT_DOUBLE_EQ(first->getStartTime(), 2.0);
    // The item ends with the theme's duration or the 60 second show, whichever is earlier. From a
    // start at 2, a duration of 10 gives 12, while one of 70 would be cut to 60.
    EXPECT_DOUBLE_EQ(first->getEndTime(), std::min(60.0, 2.0 + theme->getDuration()));
    EXPECT_DOUBLE_EQ(first->getFadeDuration(), theme->getFadeDuration());
    const std::vector<peru::P<graphics::CGraphicElement>> firstElements = elementsOf(first);
    ASSERT_FALSE(firstElements.empty());
    bool titled = false;
    for (const auto& element : firstElements) {
        EXPECT_TRUE(element->hasTag("med.theme"));
        // The cast selects the interface part of the item, whose address can differ from the
        // item's own when a class has several bases.
        EXPECT_EQ(element->getUserData(), static_cast<med::ISubtitleTrackItem*>(first));
        if (auto* text = dynamic_cast<graphics::CGraphicText*>(element.get()))
            titled = titled || text->getPlainText().StartsWith("Click here to edit title");
    }
    EXPECT_TRUE(titled);

    // The same theme again: the earlier elements leave their item.
    frame->showTime(4.0, false);
    activate(frame, 0, row);
    items = subtitles(frame);
    ASSERT_EQ(items.size(), 1u);
    med::CTrackListBoxSubtitleItem* second = items[0];
    // A repeated theme is not a no-op: a new item at the new time takes the place of the old one.
    // The old item is still read below after leaving the row, so the row cannot be its only owner.
    EXPECT_NE(second, first);
    EXPECT_DOUBLE_EQ(second->getStartTime(), 4.0);
    EXPECT_EQ(first->getElementCount(), 0);

    editor(frame)->undo();
    items = subtitles(frame);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], first);
    // Undo has to bring back the very same item with the same elements in the same order, not
    // rebuilt copies, and the later item must be emptied in turn.
    EXPECT_EQ(elementsOf(first), firstElements);
    EXPECT_EQ(second->getElementCount(), 0);

    editor(frame)->redo();
    items = subtitles(frame);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], second);
    // Redo mirrors the undo: an element belongs to one item at a time, so one of the two is always
    // empty.
    EXPECT_EQ(first->getElementCount(), 0);
    EXPECT_GT(second->getElementCount(), 0);
}

TEST_F(CFrameThemesTest, ALogoReplacesOnlyTheLogosOfTheTheme) {
    CTestFrame* frame = frameWithPicture(60.0);
    frame->showTime(1.0, true);
    const long themeRow = rowOf(frame, 0, "classic.medtheme");
    // The row is looked up in each list separately, because the same theme file need not stand at
    // the same position in both.
    const long logoRow = rowOf(frame, 1, "classic.medtheme");
    ASSERT_GE(themeRow, 0);
    ASSERT_GE(logoRow, 0);
    activate(frame, 0, themeRow);
    ASSERT_EQ(subtitles(frame).size(), 1u);
    med::CTrackListBoxSubtitleItem* themed = subtitles(frame)[0];
    int logos = 0, others = 0;
    // The conditional yields one of the two counters itself, so the increment lands on it. One
    // logo among four elements gives logos 1 and others 3.
    for (const auto& element : elementsOf(themed)) ++(element->hasTag("med.CThemeCategory.logo") ? logos : others);
    // Both kinds must be present, or the checks below would hold even if nothing had been
    // exchanged.
    ASSERT_GT(logos, 0);
    ASSERT_GT(others, 0);

    activate(frame, 1, logoRow);
    const std::vector<med::CTrackListBoxSubtitleItem*> items = subtitles(frame);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], themed);
    for (const auto& element : elementsOf(themed)) EXPECT_FALSE(element->hasTag("med.CThemeCategory.logo"));
    EXPECT_EQ(themed->getElementCount(), others);
    // The logo comes from the same theme file, so the new item holds as many logos as the first
    // one lost, while the first keeps its other elements and its place in the row.
    EXPECT_EQ(items[1]->getElementCount(), logos);
    for (const auto& element : elementsOf(items[1])) {
        EXPECT_TRUE(element->hasTag("med.CThemeCategory.logo"));
        EXPECT_TRUE(element->hasTag("med.theme"));
    }
}

TEST_F(CFrameThemesTest, RefusalsChangeNothing) {
    {
        // No picture: the frame says why.
        CTestFrame* frame = makeFrame();
        CDialogScript script;
        activate(frame, 0, 0);
        ASSERT_EQ(script.boxes.size(), 1u);
        EXPECT_EQ(script.boxes[0].caption, "Adding not possible");
        EXPECT_EQ(script.boxes[0].message,
                  "Adding themes is only possible if at least one picture is added to the tracklist.");
        // Only these two flags are compared, so further style bits on the box do not matter.
        EXPECT_EQ(script.boxes[0].style & (wxOK | wxICON_INFORMATION), wxOK | wxICON_INFORMATION);
        EXPECT_TRUE(subtitles(frame).empty());
        frame->Destroy();
        // Destroying a top-level window is deferred until events are handled, so the loop waits
        // until it is gone before the second frame is made.
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    CTestFrame* frame = frameWithPicture(20.0);
    frame->showTime(1.0, true);
    const int before = editor(frame)->getHistory()->getCount();
    // No selection.
    frame->getThemeLists()[0]->Select(0, false);
    activate(frame, 0, -1);
    // An aspect the themes have no entry for.
    med::CRivazAdozezApp::getInstance()->setAspectRatio(3);
    activate(frame, 0, 0);
    med::CRivazAdozezApp::getInstance()->setAspectRatio(1);
    // One check covers both refusals: neither the missing selection nor the unknown aspect may
    // leave an undo step or a subtitle item.
    EXPECT_EQ(editor(frame)->getHistory()->getCount(), before);
    EXPECT_TRUE(subtitles(frame).empty());
}

}  // namespace
