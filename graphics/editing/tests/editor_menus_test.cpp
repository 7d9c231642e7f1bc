// The editor's menus read back item by item: command texts, undo and redo
// texts, the Edit, Insert, Element and View menus, the tool bar and the
// right-click menu for the cases that change it; on the test program's Xvfb.
#include <gtest/gtest.h>

#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "graphics/editing/tests/EditorMenuSupport.h"

namespace {

using namespace graphics;
using namespace graphics::components;
using Items = std::vector<std::string>;

// Global environments are set up in the order they are registered and torn down in reverse, and
// the variables of one file are initialised from top to bottom. So the localizer is in place
// before the display starts; swapping these two lines would swap that order.
auto* const g_localizer = ::testing::AddGlobalTestEnvironment(new vltest::CLocalizerFirst);
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

class CIdProvider : public peru::CObject, public IContentIdProvider {
public:
    explicit CIdProvider(int count) : m_count(count) {}
    int getContentIdCount() override { return m_count; }
    wxString getContentId(int index) override { return wxString::Format("id%d", index); }
    wxString getContentIdText(const wxString& id) override { return "Text of " + id; }
    wxString getContentIdDisplayName(const wxString& id) override { return "Name of " + id; }

private:
    int m_count;
};

class EditorMenusTest : public vltest::EditorMenuFixture {
protected:
    // Turns a document point into device pixels and builds the right-click menu there, without a
    // real click. The casts drop the fraction of a pixel, so a position the editor derives from
    // them may lie up to one pixel off.
    Items contextMenu(const CVector2D& at = CVector2D(700, 400)) {
        wxMenu menu;
        const CVector2D pixel = editor.documentToDevice(at);
        editor.buildContextMenu(&menu, int(pixel.x), int(pixel.y), true);
        return vltest::describeMenu(menu);
    }
    // Paste depends on what the display's clipboard holds at the moment, which earlier tests may
    // have changed. Tests that are not about the clipboard put this letter into their expected
    // line instead of a fixed one.
    std::string pasteState() const { return editor.clipboardOffersPaste() ? "E" : "D"; }
    // Asks the editor for a command's current label and state as wx does for menus and tool bars.
    // The event is handled inside ProcessWindowEvent and the answers are read back from it, so no
    // open menu or idle time is needed.
    std::pair<std::string, bool> updateText(int id) {
        wxUpdateUIEvent event(id);
        event.SetEventObject(&editor);
        editor.ProcessWindowEvent(event);
        return {event.GetText().utf8_string(), event.GetEnabled()};
    }
    // The key press travels through the X server and need not have arrived when KeyDown returns; a
    // menu built before wxGetKeyState confirms it could miss Shift. The flag is set ahead of the
    // wait so that TearDown lets the key go even when the wait fails.
    void holdShift() {
        simulator.KeyDown(WXK_SHIFT);
        m_shift = true;
        EXPECT_TRUE(vltest::pumpEventsUntil([] { return wxGetKeyState(WXK_SHIFT); }));
    }
    void TearDown() override {
        if (m_shift) {
            simulator.KeyUp(WXK_SHIFT);
            vltest::pumpEventsUntil([] { return !wxGetKeyState(WXK_SHIFT); });
        }
        vltest::EditorMenuFixture::TearDown();
    }
    // Three controls side by side, labelled First, Second and Third.
    peru::P<CGraphicControls> threeControls() {
        auto controls = peru::makeObject<CGraphicControls>();
        const char* names[] = {"First", "Second", "Third"};
        for (int i = 0; i < 3; ++i) {
            // The left edges come out at 50, 300 and 550, each control 200 wide with a gap of 50
            // to the next. The point (400, 100) used further down is thus the exact centre of
            // Second.
            auto hotspot = peru::makeObject<CGraphicHotspot>(CRect2D(50 + 250 * i, 50, 200, 100));
            hotspot->setText(names[i]);
            controls->addControl(hotspot.get());
        }
        editor.setControls(controls.get());
        return controls;
    }

    wxUIActionSimulator simulator;

private:
    bool m_shift = false;
};

// --- texts ---

TEST_F(EditorMenusTest, CommandTextsCarryTheAcceleratorAndLeaveTheViewItsOwn) {
    // The accelerator is passed in by the caller and joined to the text with a tab, where wx
    // splits label from shortcut. An empty accelerator must leave no dangling tab, and the
    // ampersand in the background text must survive.
    const struct {
        int id;
        const char* accelerator;
        const char* text;
    } cases[] = {
        {kEditorZoomSelection, "F5", "Zoom selection\tF5"},
        {kEditorAddTable, "", "Table"},
        {kEditorFlipVertical, "", "Flip vertical"},
        {kEditorFlipHorizontal, "Ctrl+W", "Flip horizontal\tCtrl+W"},
        {kEditorSetBackground, "", "&Load Background"},
        {kViewZoomIn, "", "Zoom In"},
        {kViewZoomAll, "F8", "Zoom all Objects\tF8"},
    };
    for (const auto& c : cases) EXPECT_EQ(editor.getMenuText(c.id, c.accelerator).utf8_string(), c.text) << c.id;
}

TEST_F(EditorMenusTest, UndoAndRedoNameTheStepTheyWouldActOn) {
    EXPECT_EQ(updateText(kEditorUndo), std::make_pair(std::string("Undo\tCtrl+Z"), false));
    EXPECT_EQ(updateText(kEditorRedo), std::make_pair(std::string("Redo\tCtrl+Y"), false));
    // A content id skips the text dialog.
    ASSERT_TRUE(editor.addText(10, 10, true, "title"));
    EXPECT_EQ(updateText(kEditorUndo), std::make_pair(std::string("Undo: Add Text\tCtrl+Z"), true));
    EXPECT_EQ(updateText(kEditorRedo), std::make_pair(std::string("Redo\tCtrl+Y"), false));
    editor.undo();
    EXPECT_EQ(updateText(kEditorUndo), std::make_pair(std::string("Undo\tCtrl+Z"), false));
    EXPECT_EQ(updateText(kEditorRedo), std::make_pair(std::string("Redo: Add Text\tCtrl+Y"), true));
    editor.setReadOnly(true);
    EXPECT_FALSE(updateText(kEditorRedo).second);
}

// --- the host's menus ---

TEST_F(EditorMenusTest, TheEditMenuFollowsTheStyleBits) {
    // Each line reads id, label, P or a dash, and E or D for enabled or disabled, parted by bars;
    // a lone dash is a separator. The items are enabled though this test selects nothing, whereas
    // the right-click menu on an empty canvas shows Cut, Copy, Duplicate and Delete disabled.
    const Items all = {"5201|Undo\tCtrl+Z|P|E",      "5202|Redo\tCtrl+Y|P|E",  "-",
                       "5210|Cut\tCtrl+X|P|E",       "5211|Copy\tCtrl+C|P|E",  "5212|Paste\tCtrl+V|P|E",
                       "5214|Duplicate\tCtrl+D|-|E", "-",                      "5209|Delete\tDelete|P|E",
                       "-",                          "5200|Select all\tCtrl+A|-|E"};
    {
        wxMenu menu;
        editor.buildEditMenu(&menu);
        EXPECT_EQ(vltest::describeMenu(menu), all);
    }
    editor.clearStyleFlags(kEditorMenuDelete);
    {
        wxMenu menu;
        editor.buildEditMenu(&menu);
        Items expected = all;
        // Entries 8 and 9 are Delete and the separator after it. Without Delete its group is
        // empty, and an empty group must not leave two separators side by side.
        expected.erase(expected.begin() + 8, expected.begin() + 10);
        EXPECT_EQ(vltest::describeMenu(menu), expected);
    }
    editor.clearStyleFlags(kEditorMenuCut | kEditorMenuCopy | kEditorMenuPaste | kEditorMenuDuplicate);
    {
        wxMenu menu;
        editor.buildEditMenu(&menu);
        EXPECT_EQ(vltest::describeMenu(menu), (Items{all[0], all[1], "-", all[10]}));
    }
}

TEST_F(EditorMenusTest, TheInsertMenuListsTheTypesTheHostsItemsAndTheAutomaticTexts) {
    const Items types = {"5217|Text\tCtrl+T|P|E", "5218|Circular Text|P|E", "5227|Image|P|E", "5228|Shape|P|E",
                         "5220|Table|P|E", "7002|Host shape|-|E"};
    {
        wxMenu menu;
        editor.buildInsertMenu(&menu);
        EXPECT_EQ(vltest::describeMenu(menu), types);
    }
    graphics::setContentIdProvider(peru::makeObject<CIdProvider>(3).get());
    editor.clearStyleFlags(kEditorMenuShape);
    {
        wxMenu menu;
        editor.buildInsertMenu(&menu);
        Items expected = types;
        expected.erase(expected.begin() + 3);
        expected.insert(expected.end(), {"-", "sub|Automatic Text|-"});
        EXPECT_EQ(vltest::describeMenu(menu), expected);
        const wxMenu* texts = vltest::findSubMenu(menu, "Automatic Text");
        ASSERT_NE(texts, nullptr);
        EXPECT_EQ(vltest::describeMenu(*texts),
                  (Items{"5233|Name of id0|P|E", "5234|Name of id1|P|E", "5235|Name of id2|P|E"}));
    }
    editor.clearStyleFlags(kEditorMenuInsert);
    {
        wxMenu menu;
        editor.buildInsertMenu(&menu);
        EXPECT_EQ(menu.GetMenuItemCount(), 0u);
    }
}

TEST_F(EditorMenusTest, AutomaticTextsStopAtTheLastIdTheirHandlerAnswers) {
    // 150 ids are more than the command range can number. The menu takes 101 of them, and position
    // 100, counted from 0, carries the last id of the range. Counting on from the 5233 seen in the
    // test above, that is 5333.
    graphics::setContentIdProvider(peru::makeObject<CIdProvider>(150).get());
    wxMenu menu;
    editor.buildInsertMenu(&menu);
    const wxMenu* texts = vltest::findSubMenu(menu, "Automatic Text");
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(texts->GetMenuItemCount(), 101u);
    EXPECT_EQ(texts->FindItemByPosition(100)->GetId(), kEditorAutoTextLast);
}

TEST_F(EditorMenusTest, TheElementMenuGroupsItsItemsBetweenSeparators) {
    const Items all = {"5203|Edit|-|E",
                       "-",
                       "5204|Clear|P|E",
                       "-",
                       "5215|Send to front\tCtrl+F|P|E",
                       "5216|Send to back\tCtrl+B|P|E",
                       "-",
                       "5221|Rotate Left\tCtrl+L|P|E",
                       "5226|Rotate Right\tCtrl+R|P|E",
                       "5222|Flip vertical\tCtrl+Q|P|E",
                       "5223|Flip horizontal\tCtrl+W|P|E",
                       "-",
                       "5207|&Load Background|P|E",
                       "5208|&Clear Background|-|E"};
    {
        wxMenu menu;
        editor.buildElementMenu(&menu);
        EXPECT_EQ(vltest::describeMenu(menu), all);
    }
    // The bits hit the groups differently. Clear is alone in its group, which goes together with
    // its separator; the two middle groups lose some items and stay; the background bit takes both
    // background items, and no separator is left at the end.
    editor.clearStyleFlags(kEditorMenuClear | kEditorMenuToFront | kEditorMenuRotateRight | kEditorMenuFlipVertical |
                           kEditorMenuBackground);
    wxMenu menu;
    editor.buildElementMenu(&menu);
    EXPECT_EQ(vltest::describeMenu(menu), (Items{all[0], "-", all[5], "-", all[7], all[10]}));
}

TEST_F(EditorMenusTest, TheViewMenuEndsWithZoomSelection) {
    wxMenu menu;
    editor.buildViewMenu(&menu);
    const Items items = vltest::describeMenu(menu);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].substr(0, 5), "6101|");
    EXPECT_EQ(items[1].substr(0, 5), "6099|");
    EXPECT_EQ(items[2].substr(0, 5), "6100|");
    EXPECT_EQ(items[3], "5229|Zoom selection\tF5|-|E");
}

TEST_F(EditorMenusTest, TheToolBarHasTheSameToolsWhateverTheStyleBits) {
    const std::vector<int> expected = {5201, 5202, -1,   5210, 5211, 5212, 5214, -1,   5209, -1,   6101, 6099,
                                       6100, 5229, -1,   5215, 5216, -1,   5221, 5226, 5222, 5223};
    // Nothing sets the bits again within this test, so the pass with the style untouched has to
    // come first.
    for (const bool cleared : {false, true}) {
        if (cleared) editor.clearStyleFlags(kEditorStyleAll);
        // The frame is the parent and owns the bar, hence the plain new. Destroy at the end of the
        // pass keeps the first bar from staying in the frame beside the second.
        auto* toolBar = new wxToolBar(place.frame, wxID_ANY, wxPoint(0, 320), wxSize(600, 30));
        editor.buildToolBar(&editor, toolBar);
        toolBar->Realize();
        std::vector<int> ids;
        for (size_t i = 0; i < toolBar->GetToolsCount(); ++i) {
            const wxToolBarToolBase* tool = toolBar->GetToolByPos(int(i));
            ids.push_back(tool->IsSeparator() ? -1 : tool->GetId());
            if (!tool->IsSeparator()) {
                EXPECT_TRUE(tool->GetNormalBitmap().IsOk()) << tool->GetId();
                EXPECT_FALSE(tool->GetShortHelp().empty()) << tool->GetId();
            }
        }
        EXPECT_EQ(ids, expected) << cleared;
        EXPECT_EQ(toolBar->GetToolShortHelp(kEditorRotateLeft), "Rotate Left");
        toolBar->Destroy();
    }
}

// --- the right-click menu ---

TEST_F(EditorMenusTest, OnEmptyCanvasTheMenuOffersInsertBackgroundAndTheClipboard) {
    // With nothing selected, the commands that need a selection are shown but disabled, and Paste
    // follows the clipboard. Position 3 is the separator behind Load Background, which is where
    // Clear Background is slipped in at the end of the test.
    const Items expected = {"sub|&Insert|P",           "-",
                            "5207|&Load Background|P|E", "-",
                            "5210|Cut\tCtrl+X|P|D",      "5211|Copy\tCtrl+C|P|D",
                            "5212|Paste\tCtrl+V|P|" + pasteState(),
                            "5214|Duplicate\tCtrl+D|-|D", "5209|&Delete\tDelete|P|D"};
    EXPECT_EQ(contextMenu(), expected);
    // The insertion point follows the click, to the pixel.
    const double pixel = 1.0 / editor.getTransform().m[0];
    EXPECT_NEAR(editor.getInsertionPoint().x, 700, pixel);
    EXPECT_NEAR(editor.getInsertionPoint().y, 400, pixel);

    // contextMenu returns text and its menu is gone by then, so the submenu needs a menu that
    // stays alive while it is read. The list differs from buildInsertMenu: Text has no shortcut
    // and Table comes ahead of Image.
    wxMenu menu;
    editor.buildContextMenu(&menu, 10, 10, true);
    const wxMenu* insert = vltest::findSubMenu(menu, "&Insert");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(vltest::describeMenu(*insert), (Items{"5217|Text|P|E", "5218|Circular Text|P|E", "5220|Table|P|E",
                                                    "5227|Image|P|E", "5228|Shape|P|E", "7002|Host shape|-|E"}));

    vltest::addPicture(*document, CRect2D(0, 0, 800, 450), nullptr)->addTag("background");
    Items withClear = expected;
    withClear.insert(withClear.begin() + 3, "5208|&Clear Background|-|E");
    EXPECT_EQ(contextMenu(), withClear);
}

TEST_F(EditorMenusTest, PasteIsEnabledOnceTheClipboardOffersSomething) {
    const auto box = boxAt(CRect2D(10, 10, 50, 50));
    editor.selectElement(box.get(), true);
    editor.copyElement();
    editor.deselectAll(true);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return editor.clipboardOffersPaste(); }));
    const Items items = contextMenu();
    EXPECT_NE(std::find(items.begin(), items.end(), "5212|Paste\tCtrl+V|P|E"), items.end());
}

TEST_F(EditorMenusTest, OneSelectedImageOffersEditingFittingAndUseAsBackground) {
    const wxBitmap picture = vltest::solidPicture(64, 48);
    // The image holds a real bitmap, which the fitting and background items depend on: the table
    // of cases below shows both missing for an image without one.
    const auto image = vltest::addPicture(*document, CRect2D(100, 100, 300, 300), &picture);
    boxAt(CRect2D(500, 100, 50, 50));
    editor.selectElement(image.get(), true);
    const Items expected = {"7001|Host item|-|E",
                            "sub|&Insert|P",
                            "-",
                            "5206|Use as background|P|E",
                            "5203|&Edit|-|E",
                            "5224|Fit placeholder to image|-|E",
                            "-",
                            "5204|&Clear|P|E",
                            "-",
                            "5215|&Send to front|P|E",
                            "5216|&Send to back|P|E",
                            "-",
                            "5221|Rotate Left|P|E",
                            "5226|Rotate Right|P|E",
                            "5222|Flip vertical|P|E",
                            "5223|Flip horizontal|P|E",
                            "-",
                            "5210|Cut\tCtrl+X|P|E",
                            "5211|Copy\tCtrl+C|P|E",
                            "5212|Paste\tCtrl+V|P|" + pasteState(),
                            "5214|Duplicate\tCtrl+D|-|E",
                            "5209|&Delete\tDelete|P|E"};
    EXPECT_EQ(contextMenu(), expected);
}

TEST_F(EditorMenusTest, TheContextMenuChangesWithWhatIsSelected) {
    const wxBitmap picture = vltest::solidPicture(64, 48);
    // Each case prepares the document and the selection, then lists labels that must be in the
    // menu and labels that must not. Other items go unchecked, so a new item breaks no case here.
    // The closures capture by reference and run in the loop below, while picture is still alive.
    const struct {
        const char* name;
        std::function<void()> setUp;
        Items present;
        Items absent;
    } cases[] = {
        {"properties only when the host asks for them",
         [&] {
             // The loop switches this bit off before each case, so it has to be set here, and
             // later cases need not undo it.
             editor.setStyleFlags(kEditorMenuProperties);
             editor.selectElement(vltest::addPicture(*document, CRect2D(0, 0, 90, 90), &picture).get(), true);
         },
         {"&Properties", "&Edit", "Fit placeholder to image"},
         {}},
        {"an empty image",
         [&] { editor.selectElement(vltest::addPicture(*document, CRect2D(0, 0, 90, 90), nullptr).get(), true); },
         {"&Edit"},
         {"Fit placeholder to image", "Use as background", "&Properties"}},
        {"a background picture",
         [&] {
             const auto image = vltest::addPicture(*document, CRect2D(0, 0, 90, 90), &picture);
             image->addTag("background");
             editor.selectElement(image.get(), true);
         },
         {"&Load Background", "&Clear Background"},
         {"Use as background"}},
        {"two of one group",
         [&] {
             const auto a = boxAt(CRect2D(0, 0, 10, 10)), b = boxAt(CRect2D(20, 0, 10, 10));
             a->addToGroup(7);
             b->addToGroup(7);
             editor.selectElements({a, b}, false);
         },
         {"Ungroup elements"},
         {"Group elements", "&Edit", "&Load Background"}},
        {"two without a group",
         [&] { editor.selectElements({boxAt(CRect2D(0, 0, 10, 10)), boxAt(CRect2D(20, 0, 10, 10))}, false); },
         {"Group elements"},
         {"Ungroup elements"}},
        {"groups switched off",
         [&] {
             editor.clearStyleFlags(kEditorMenuGroups);
             editor.selectElements({boxAt(CRect2D(0, 0, 10, 10)), boxAt(CRect2D(20, 0, 10, 10))}, false);
         },
         {"Rotate Left"},
         {"Group elements", "Ungroup elements"}},
        {"nothing selected leaves out the host's items",
         [] {},
         {"&Insert"},
         {"Host item", "Rotate Left", "&Clear"}},
    };
    for (const auto& c : cases) {
        // Starts each case from the same state. The selection is dropped while its elements are
        // still in the document, and Properties is taken out after the style is filled up, since
        // the other order could bring it back.
        editor.deselectAll(true);
        document->removeAll();
        editor.setStyleFlags(kEditorStyleAll);
        editor.clearStyleFlags(kEditorMenuProperties);
        c.setUp();
        wxMenu menu;
        editor.buildContextMenu(&menu, 5, 5, true);
        for (const std::string& label : c.present) EXPECT_TRUE(vltest::hasLabel(menu, label)) << c.name << ": " << label;
        for (const std::string& label : c.absent) EXPECT_FALSE(vltest::hasLabel(menu, label)) << c.name << ": " << label;
    }
}

TEST_F(EditorMenusTest, AReadOnlyEditorBuildsAnEmptyMenu) {
    editor.selectElement(boxAt(CRect2D(0, 0, 10, 10)).get(), true);
    editor.setReadOnly(true);
    EXPECT_TRUE(contextMenu().empty());
}

TEST_F(EditorMenusTest, ArrangeListsTheControlsUnderTheClickFirstWhileShiftIsHeld) {
    threeControls();
    // This box, with its centre at (30, 210), is what the Arrange command at the end moves. The
    // first round runs without Shift and must give no submenu and record no targets.
    editor.selectElement(boxAt(CRect2D(10, 200, 40, 20)).get(), true);
    {
        wxMenu menu;
        editor.buildContextMenu(&menu, int(editor.documentToDevice({400, 100}).x),
                                int(editor.documentToDevice({400, 100}).y), true);
        EXPECT_EQ(vltest::findSubMenu(menu, "&Arrange"), nullptr);
        EXPECT_TRUE(editor.getArrangeTargets().empty());
    }
    holdShift();
    wxMenu menu;
    const CVector2D inSecond = editor.documentToDevice({400, 100});
    editor.buildContextMenu(&menu, int(inSecond.x), int(inSecond.y), true);
    const wxMenu* arrange = vltest::findSubMenu(menu, "&Arrange");
    ASSERT_NE(arrange, nullptr);
    const char* kinds[] = {"Center", "Center (Vertical)", "Center (Horizontal)",
                           "Fit to", "Fit to (Vertical)", "Fit to (Horizontal)"};
    ASSERT_EQ(arrange->GetMenuItemCount(), 6u);
    int id = kEditorArrangeFirst;
    for (int kind = 0; kind < 6; ++kind) {
        const wxMenu* targets = vltest::findSubMenu(*arrange, kinds[kind]);
        ASSERT_NE(targets, nullptr) << kinds[kind];
        // The control under the click leads, cut off by a separator; the others follow in the
        // order they were added. Each kind uses up three ids, so kind k starts at
        // kEditorArrangeFirst + 3k.
        const Items expected = {std::to_string(id) + "|Second|-|E", "-", std::to_string(id + 1) + "|First|-|E",
                                std::to_string(id + 2) + "|Third|-|E"};
        EXPECT_EQ(vltest::describeMenu(*targets), expected) << kinds[kind];
        id += 3;
    }
    const auto& records = editor.getArrangeTargets();
    ASSERT_EQ(records.size(), 18u);
    // Six kinds times three controls make 18 ids, the last being 5452. A record's index is its id
    // less the first one: record 3 is kind 1 with Second, at left 300, and record 4 is kind 1 with
    // First, at left 50.
    EXPECT_EQ(id - 1, 5452);
    EXPECT_EQ(records[3].kind, 1);
    EXPECT_NEAR(records[3].target.left, 300, 1e-9);
    EXPECT_NEAR(records[4].target.left, 50, 1e-9);
    // The item arranges the selection into its control.
    vltest::sendCommand(editor, kEditorArrangeFirst + 15);
    EXPECT_NEAR(editor.getElementAt(0)->getCenter().y, 210, 1e-6);
    EXPECT_NEAR(editor.getElementAt(0)->getCenter().x, 400, 1e-6);
    EXPECT_EQ(editor.peekUndo()->getName(), "Arrange");
}

TEST_F(EditorMenusTest, ArrangeItemsStopAtTheLastIdTheirHandlerAnswers) {
    auto controls = peru::makeObject<CGraphicControls>();
    // Six kinds times 40 controls would need 240 ids, but the range has 101. Numbered as in the
    // test above, the first two kinds take 80 and the third gets the remaining 21.
    for (int i = 0; i < 40; ++i) {
        auto hotspot = peru::makeObject<CGraphicHotspot>(CRect2D(i * 10, 0, 10, 10));
        hotspot->setText(wxString::Format("C%d", i));
        controls->addControl(hotspot.get());
    }
    editor.setControls(controls.get());
    editor.selectElement(boxAt(CRect2D(10, 200, 40, 20)).get(), true);
    holdShift();
    wxMenu menu;
    editor.buildContextMenu(&menu, 300, 250, true);
    EXPECT_EQ(editor.getArrangeTargets().size(), 101u);
    const wxMenu* arrange = vltest::findSubMenu(menu, "&Arrange");
    ASSERT_NE(arrange, nullptr);
    int highest = 0;
    // Looks through the submenus of all kinds, as the highest id may sit in any of them.
    // Separators have a negative id in wx and do not disturb the maximum.
    for (const wxMenuItem* kind : arrange->GetMenuItems()) {
        for (const wxMenuItem* item : kind->GetSubMenu()->GetMenuItems()) highest = std::max(highest, item->GetId());
    }
    EXPECT_EQ(highest, kEditorArrangeLast);
}

TEST_F(EditorMenusTest, ARightClickPopsTheMenuUp) {
    // Has to exist before the click: showing a popup menu does not return until the menu is
    // closed, so without a helper to close it the wait below would hang.
    vltest::CPopupCloser closer(&editor);
    wxUIActionSimulator simulator;
    const CVector2D pixel = editor.documentToDevice({600, 300});
    const wxPoint at(int(pixel.x), int(pixel.y));
    simulator.MouseMove(editor.ClientToScreen(at));
    vltest::pumpEventsUntil([&] {
        return int(editor.getLastMousePosition().x) == at.x && int(editor.getLastMousePosition().y) == at.y;
    });
    simulator.MouseDown(wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return closer.opened > 0; }));
    simulator.MouseUp(wxMOUSE_BTN_RIGHT);
    // Gives a second menu, opened by the release, time to show up; the count must still be 1.
    vltest::pumpEvents(40);
    ASSERT_EQ(closer.opened, 1);
    ASSERT_FALSE(closer.lastLabels.empty());
    EXPECT_EQ(closer.lastLabels[0], "&Insert");
    EXPECT_EQ(closer.lastLabels.back(), "&Delete\tDelete");
    EXPECT_EQ(editor.getHistory()->getCount(), 0);
}

}  // namespace
