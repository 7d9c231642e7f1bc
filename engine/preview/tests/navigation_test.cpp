// The preview's entries and their navigation: types and lists, menu and button selection,
// hover and keys, the actions of buttons, and the palettes the entries are built with.
#include "engine/preview/CachingSubpictureSource.h"
#include "engine/preview/MixRenderer.h"
#include "engine/preview/PreviewEntries.h"
#include "engine/preview/tests/PreviewFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace reelforge::test {
namespace {

// A picture with a two-colour index map, shared by the menus that should become entries; the menu
// "loose" leaves it out and gets no entry.
const char* kBackground = R"(<background><video/><subpicture><rgb-index-map><entry rgb="#000000"/>
    <entry rgb="#ffffff"/></rgb-index-map></subpicture></background>)";

// Clips intro, movie0, movie1, extra; menus main, scenes0, scenes1, a menu without
// background and one with the id "extras". Entries: 0 intro, 1 movie0, 2 movie1, 3 extra,
// 4 main, 5 scenes0, 6 scenes1, 7 extras.
std::string content() {
    // A std::string is needed here because two string literals cannot be joined with +; with bg in
    // between, the whole chain becomes std::string concatenation.
    const std::string bg = kBackground;
    // The buttons of "main" cover the cases the tests walk through: actions by id, by default, by
    // menu and by playlist, one action element that is unknown, and a target "scenes7" that does
    // not exist. "norect" comes last and has no rect, so hit-testing must pass over it without
    // raising an error.
    return R"(<reelforge><clips>
      <clip id="intro"><video/></clip><clip id="movie0"><video/><audio src="silent"/></clip>
      <clip id="movie1"><video/></clip><clip id="extra"><video/></clip></clips>
      <menus>
      <menu id="main">)" + bg + R"(<buttons default="play">
        <button id="play"><rect x="0.1" y="0.1" width="0.3" height="0.2"/>
          <action key="enter"><play playlist="main" index="1"/></action>
          <action key="down"><select button="scenes"/></action>
          <action key="up"><select/></action>
          <action key="left"><jump/></action></button>
        <button id="scenes"><rect x="0.2" y="0.2" width="0.3" height="0.2"/>
          <action key="enter"><play menu="scenes1"/></action>
          <action key="up"><play menu="main"/></action>
          <action key="right"><play menu="scenes7"/></action></button>
        <button id="norect"/>
      </buttons>
      <palette><entry rgb="#102030"/><entry rgb="#405060"/><entry rgb="#708090"/></palette></menu>
      <menu id="loose"><buttons/></menu>
      <menu id="scenes0">)" + bg + R"(<buttons default="s"><button id="s"><rect x="0" y="0" width="1" height="1"/></button></buttons></menu>
      <menu id="scenes1">)" + bg + R"(</menu>
      <menu id="extras">)" + bg + R"(<buttons><button id="x"><rect x="0" y="0" width="1" height="1"/></button></buttons></menu>
      </menus></reelforge>)";
}

// Every test starts with the entries already built from content(). Tests that need other input
// change the settings and call build again on the same object, which replaces these entries.
class NavigationTest : public ::testing::Test {
protected:
    // The document stays a member because one test builds from it a second time. The frame size is
    // set to the values that px and py assume, so changing it here means changing their offsets
    // too.
    void SetUp() override {
        document = parseDocument(content());
        settings.animationFactory = factory.get();
        settings.output = chain.get();
        settings.width = 720;
        settings.height = 576;
        entries.build(document->RootElement(), settings);
        entries.setFrameSize(720, 576);
    }
    // Gives "" when no button is selected, so that EXPECT_STREQ can state "none" as an ordinary
    // expected value.
    const char* buttonId() {
        const TiXmlElement* b = entries.getCurrentButton();
        return b ? b->Attribute("id") : "";
    }
    const char* menuId() {
        const TiXmlElement* m = entries.getCurrentMenu();
        return m ? m->Attribute("id") : "";
    }
    // A point in the middle of a 640 x 480 layout rectangle, centred in the 720 x 576 frame.
    static int px(double fraction) { return static_cast<int>(fraction * 640) + 40; }
    // The frame is 576 high and the layout 480, which leaves a border of (576 - 480) / 2 = 48
    // above it. For example, 0.25 becomes 120 + 48 = 168.
    static int py(double fraction) { return static_cast<int>(fraction * 480) + 48; }

    peru::P<CFakeAnimationFactory> factory = peru::makeObject<CFakeAnimationFactory>();
    peru::P<CFakeBufferChain> chain = peru::makeObject<CFakeBufferChain>();
    SEntrySettings settings;
    CLoggingControls controls;
    // Takes the address of controls, so it must be declared after it. Members are destroyed in
    // reverse order, so the entries also go before the controls, the chain and the factory.
    CPreviewEntries entries{&controls};
    std::unique_ptr<TiXmlDocument> document;
};

// An ordinal counts the earlier entries of the same type, whether they are clips or menus: the
// clip "extra" is number 0 of type 4 and the menu "extras" is number 1.
TEST_F(NavigationTest, EntriesAreTypedAndListedInDocumentOrder) {
    ASSERT_EQ(entries.getEntryCount(), 8);
    const int types[] = {0, 2, 2, 4, 1, 3, 3, 4};
    const int ordinals[] = {0, 0, 1, 0, 0, 0, 1, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(entries.getEntryType(i), types[i]) << i;
        EXPECT_EQ(entries.getEntryOrdinal(i), ordinals[i]) << i;
    }
    // Indices just outside 0..7 on either side give -1 rather than an error.
    EXPECT_EQ(entries.getEntryType(8), -1);
    EXPECT_EQ(entries.getEntryOrdinal(-1), -1);
    // The counts add up to the eight entries, so no entry is left out or counted under two types.
    const int counts[] = {1, 1, 2, 2, 2};
    for (int t = 0; t < 5; ++t) EXPECT_EQ(entries.getEntryCountOfType(t), counts[t]) << t;
    EXPECT_EQ(entries.getEntryCountOfType(5), 0);
    // The reverse of type and ordinal: entry 6 is type 3 with ordinal 1. An ordinal past the last
    // one and an unknown type both give -1.
    EXPECT_EQ(entries.getEntryOfType(3, 1), 6);
    EXPECT_EQ(entries.getEntryOfType(3, 2), -1);
    EXPECT_EQ(entries.getEntryOfType(9, 0), -1);
    // Entry 0 is a clip, so there is no menu element to return.
    EXPECT_EQ(entries.getEntryMenuNode(0), nullptr);
    ASSERT_NE(entries.getEntryMenuNode(4), nullptr);
    EXPECT_STREQ(entries.getEntryMenuNode(4)->Attribute("id"), "main");
    // Every entry has a renderer; without an audio factory none has sound.
    for (int i = 0; i < 8; ++i) {
        peru::P<IAnimationRenderer> renderer;
        entries.getRenderer(i, renderer);
        EXPECT_NE(renderer, nullptr) << i;
        peru::P<IAudioRenderer> audio;
        entries.getAudioRenderer(i, audio);
        EXPECT_EQ(audio, nullptr) << i;
    }
    peru::P<IAnimationRenderer> none;
    entries.getRenderer(-1, none);
    EXPECT_EQ(none, nullptr);
    // Video, then subpicture for every menu with a background.
    EXPECT_EQ(factory->made.size(), 4u + 2u * 4u);
}

// The match is case-sensitive, and "movie" and "scenes" count only with a number behind them,
// which may have several digits. Whatever does not match, a null id included, falls into type 4.
TEST_F(NavigationTest, TypesOfIds) {
    const std::pair<const char*, int> cases[] = {{"intro", 0},   {"main", 1},      {"movie0", 2}, {"movie12", 2},
                                                 {"scenes3", 3}, {"scenes", 4},    {"movie", 4},  {"Main", 4},
                                                 {"extras", 4},  {nullptr, 4}};
    for (const auto& [id, type] : cases) EXPECT_EQ(CPreviewEntries::typeOfId(id), type) << (id ? id : "null");
}

TEST_F(NavigationTest, SelectingAMenuFindsItsNodeAndClearsTheButton) {
    struct Case {
        int entry;
        int selected;
        const char* menu;
    };
    // Entry 7 can be selected although it has no current menu, because its id makes it type 4.
    // Indices outside the list, such as 8 or -5, all end as -1.
    const Case cases[] = {{4, 4, "main"}, {5, 5, "scenes0"}, {6, 6, "scenes1"}, {0, 0, ""}, {1, 1, ""},
                          {7, 7, ""},     {8, -1, ""},       {-1, -1, ""},      {-5, -1, ""}};
    for (const Case& c : cases) {
        // Each round starts from "main" with "play" selected, so the missing button afterwards
        // shows that selectMenu cleared it, even when the same menu is selected again.
        entries.selectMenu(4);
        entries.selectButton("play");
        entries.selectMenu(c.entry);
        EXPECT_EQ(entries.getSelectedMenu(), c.selected) << c.entry;
        EXPECT_STREQ(menuId(), c.menu) << c.entry;
        EXPECT_EQ(entries.getCurrentButton(), nullptr) << c.entry;
    }
}

// Selecting a menu does not select its default button. Until selectButton or a hover has chosen
// one, the keys 0 to 4 have no action to look up and change nothing.
TEST_F(NavigationTest, KeysZeroToFourWaitForAButtonWhileMenuAndPlayKeysWork) {
    entries.selectMenu(4);
    for (int key = 0; key <= 4; ++key) {
        entries.handleKey(key);
        EXPECT_EQ(entries.getSelectedMenu(), 4) << key;
        EXPECT_EQ(entries.getCurrentButton(), nullptr) << key;
    }
    // Moves to the intro first, so that the jump of the menu key to entry 4 is visible.
    entries.selectMenu(0);
    entries.handleKey(CPreviewEntries::kMenu);
    EXPECT_EQ(entries.getSelectedMenu(), 4);
    // Six keys leave four calls in the log, so two of them reach no control.
    for (int key : {6, 7, 8, 9, 10, -1}) entries.handleKey(key);
    EXPECT_EQ(controls.calls, (std::vector<std::string>{"play", "pause", "resume", "stop"}));

    // Now a button: enter on "play" plays the second movie.
    entries.selectMenu(4);
    // A null id stands for the button named in the default attribute of the menu, here "play".
    entries.selectButton(nullptr);
    EXPECT_STREQ(buttonId(), "play");
    // The action names playlist "main" with index 1. The index counts from zero, so it means the
    // second movie, which is entry 2.
    entries.handleKey(CPreviewEntries::kEnter);
    EXPECT_EQ(entries.getSelectedMenu(), 2);
}

TEST_F(NavigationTest, ThePlayKeysRunOutsideTheContentLock) {
    // A render thread looking for its renderer must get through while the owner pauses.
    std::atomic<bool> through{false};
    // Runs inside the owner's call and waits there for a second thread that asks for a renderer.
    // If handleKey still held the content lock, the join would never return, so a regression shows
    // as a hang and not as a failed expectation.
    controls.hook = [&] {
        std::thread other([&] {
            peru::P<IAnimationRenderer> renderer;
            entries.getRenderer(0, renderer);
            through = true;
        });
        other.join();
    };
    // The hook has joined its thread by the time this returns, so the flag can be read straight
    // away.
    entries.handleKey(CPreviewEntries::kPause);
    EXPECT_TRUE(through);
}

TEST_F(NavigationTest, ActionsPlayAndSelect) {
    struct Case {
        const char* button;
        int key;
        int selected;
        const char* buttonAfter;
    };
    // Playing a menu goes through selectMenu's rule and leaves no button, even when the target is
    // the current menu: up on "scenes" stays on entry 4 but ends with "". A number in the target
    // is an ordinal, so "scenes7" asks for the eighth of two scene menus and finds none.
    const Case cases[] = {
        {"play", CPreviewEntries::kDown, 4, "scenes"},   // select by id
        {"play", CPreviewEntries::kUp, 4, "play"},       // select without id: the default
        {"play", CPreviewEntries::kLeft, 4, "play"},     // an unknown element does nothing
        {"play", CPreviewEntries::kRight, 4, "play"},    // no action for the key
        {"scenes", CPreviewEntries::kEnter, 6, ""},      // "scenes1" is the second scene menu
        {"scenes", CPreviewEntries::kUp, 4, ""},         // "main"
        {"scenes", CPreviewEntries::kRight, -1, ""},     // no such scene menu: nothing selected
        {"play", CPreviewEntries::kEnter, 2, ""},        // playlist main, index 1
    };
    for (const Case& c : cases) {
        // Some cases leave the menu, so each one selects "main" and its button afresh.
        entries.selectMenu(4);
        entries.selectButton(c.button);
        ASSERT_STREQ(buttonId(), c.button);
        entries.handleKey(c.key);
        EXPECT_EQ(entries.getSelectedMenu(), c.selected) << c.button << " key " << c.key;
        EXPECT_STREQ(buttonId(), c.buttonAfter) << c.button << " key " << c.key;
    }
    // An unknown id selects none; without a menu nothing can be selected.
    entries.selectMenu(4);
    // An unknown id does not fall back to the default button; only a null id or a select action
    // without one does.
    entries.selectButton("nothing");
    EXPECT_EQ(entries.getCurrentButton(), nullptr);
    entries.selectMenu(0);
    entries.selectButton("play");
    EXPECT_EQ(entries.getCurrentButton(), nullptr);
}

TEST_F(NavigationTest, HoverSelectsTheLastButtonContainingThePoint) {
    entries.selectMenu(4);
    struct Case {
        int x, y;
        bool hit;
        const char* button;
    };
    // play: 0.1..0.4 x 0.1..0.3; scenes: 0.2..0.5 x 0.2..0.4 (layout fractions).
    const Case cases[] = {{px(0.15), py(0.15), true, "play"},
                          {px(0.3), py(0.25), true, "scenes"},  // both: the later one
                          {px(0.45), py(0.35), true, "scenes"},
                          {px(0.7), py(0.7), false, "scenes"},  // a miss keeps the button
                          {px(0.1), py(0.1), true, "play"},     // left and top edges are inside
                          {px(0.4), py(0.15), false, "play"}};  // the right edge is not
    // The cases depend on their order, because nothing is reset between them. The fourth expects
    // "scenes" since the third selected it, and the last expects "play" since the fifth did. The
    // last point lies at y 0.15, above the top of "scenes" at 0.2, so no other button can take the
    // hit.
    for (const Case& c : cases) {
        EXPECT_EQ(entries.hitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_STREQ(buttonId(), c.button) << c.x << "," << c.y;
    }
}

TEST_F(NavigationTest, EntriesWithoutAMenuNodeNeverHighlight) {
    // Types 0, 2 and 4 have no menu node, so no button can be hovered; "extras" is a menu
    // with a subpicture and buttons, but its id names no menu.
    for (int entry : {0, 1, 3, 7}) {
        // The point is the centre of the frame. The button of "extras" covers the whole layout, so
        // it would be hit there if the entry had a menu node.
        entries.selectMenu(entry);
        EXPECT_FALSE(entries.hitTest(360, 288)) << entry;
        EXPECT_EQ(entries.getCurrentButton(), nullptr) << entry;
    }
    peru::P<IAnimationRenderer> renderer;
    // The drawn picture is checked too, while entry 7 is still selected from the loop: the centre
    // pixel lies inside the area of button "x".
    entries.getRenderer(7, renderer);
    renderer->open();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(renderer->next());
    renderer->render();
    EXPECT_EQ(chain->at(360, 288), 0xAB204060u);
    renderer->close();
}

// The palette is laid out in groups of four: the three entries, then a zero. Slot 5 is 5 % 4 = 1
// and so holds 0x405060, while slots 3, 7, 11 and 15 are black.
TEST_F(NavigationTest, APaletteOfThreeEntriesRepeatsWithBlackInTheFourthSlots) {
    peru::P<IAnimationRenderer> renderer;
    entries.getRenderer(4, renderer);
    // The palette can only be read on the concrete class, hence the cast; the assertion guards the
    // loop below against a null pointer.
    auto* mix = dynamic_cast<CMixRenderer*>(renderer.get());
    ASSERT_NE(mix, nullptr);
    const uint32_t expected[4] = {0x102030, 0x405060, 0x708090, 0};
    for (int slot = 0; slot < 16; ++slot) EXPECT_EQ(mix->getPalette()[slot], expected[slot % 4]) << slot;
    // Clips and menus without a palette are black.
    entries.getRenderer(5, renderer);
    // The pointer is fetched again because renderer now holds another object, and the old pointer
    // must not be used for it.
    mix = dynamic_cast<CMixRenderer*>(renderer.get());
    for (int slot = 0; slot < 16; ++slot) EXPECT_EQ(mix->getPalette()[slot], 0u) << slot;
}

TEST_F(NavigationTest, ReselectingAfterALoadKeepsTheSelectionModuloTheCount) {
    // With eight entries, 9 becomes 9 % 8 = 1. Negative values mean that nothing was selected and
    // stay out of the modulo, so -3 gives -1.
    const std::pair<int, int> cases[] = {{3, 3}, {7, 7}, {9, 1}, {-1, -1}, {-3, -1}};
    for (const auto& [previous, expected] : cases) {
        entries.reselect(previous);
        EXPECT_EQ(entries.getSelectedMenu(), expected) << previous;
    }
    // With no entries left there is no count to divide by, so reselect has to handle zero
    // separately and select nothing.
    entries.clear();
    entries.reselect(3);
    EXPECT_EQ(entries.getSelectedMenu(), -1);
    EXPECT_EQ(entries.getEntryCount(), 0);
    EXPECT_EQ(entries.getEntryCountOfType(2), 0);
}

TEST_F(NavigationTest, BadInputRaisesEngineErrors) {
    // A rect without one of its attributes: error 2 at hit-test.
    auto bad = parseDocument(std::string(R"(<reelforge><menus><menu id="main">)") + kBackground +
                             R"(<buttons><button id="a"><rect x="0" y="0" width="1"/></button></buttons></menu>
                             </menus></reelforge>)");
    // Building accepts the incomplete rect, since its attributes are read only when a point is
    // tested.
    entries.build(bad->RootElement(), settings);
    entries.selectMenu(0);
    try {
        // The point (10, 10) lies outside the layout, yet the error is still expected: the rect is
        // read before the point can be ruled out.
        entries.hitTest(10, 10);
        FAIL() << "no error";
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 2);
    }
    // A palette entry without "rgb" (2) or with a malformed one (3), at build.
    for (const auto& [entry, code] : {std::pair<const char*, int>{"<entry/>", 2}, {R"(<entry rgb="red"/>)", 3}}) {
        auto doc = parseDocument(std::string(R"(<reelforge><menus><menu id="main">)") + kBackground + "<palette>" +
                                 entry + "</palette></menu></menus></reelforge>");
        try {
            // The same entries object is built again after a build that threw, so a failure must
            // leave it in a state that allows another build.
            entries.build(doc->RootElement(), settings);
            FAIL() << "no error for " << entry;
        } catch (const CError& e) {
            EXPECT_EQ(e.getCode(), code) << entry;
        }
    }
}

// Ignores all reports. It exists so that the test can compare its address with the listener that
// reaches the preview factory.
class CNoListener : public peru::CObject, public virtual IAutoCacheListener {
public:
    void onCacheState(bool) override {}
    void onCacheProgress(double) override {}
    void onCacheFinished() override {}
};

TEST_F(NavigationTest, CachingWrapsAnimationsAndMenuHighlights) {
    auto previewFactory = peru::makeObject<CFakePreviewFactory>();
    auto listener = peru::makeObject<CNoListener>();
    settings.previewFactory = previewFactory.get();
    settings.cacheListener = listener.get();
    // The settings are read during build, so the caching options must be set before it and do not
    // affect the entries made in SetUp.
    settings.cacheAnimations = true;
    auto doc = parseDocument(std::string(R"(<reelforge><clips><clip id="intro"><video src="intro.m3danim"/></clip>
        <clip id="movie0"><video src="movie.mpg"/></clip></clips><menus><menu id="main">)") + kBackground +
                             "</menu></menus></reelforge>");
    entries.build(doc->RootElement(), settings);
    ASSERT_EQ(entries.getEntryCount(), 3);
    // Only the 3D animation file goes through the cache, reporting to the listener.
    ASSERT_EQ(previewFactory->sources.size(), 1u);
    EXPECT_EQ(previewFactory->listeners[0], listener.get());
    peru::P<IAnimationRenderer> renderer;
    entries.getRenderer(0, renderer);
    // A cast to a reference throws if the renderer is of another class, so a wrong type fails the
    // test instead of giving a null pointer.
    EXPECT_EQ(dynamic_cast<CMixRenderer&>(*renderer).getVideo(), previewFactory->made[0].get());
    entries.getRenderer(1, renderer);
    EXPECT_NE(dynamic_cast<CSolidClip*>(dynamic_cast<CMixRenderer&>(*renderer).getVideo()), nullptr);

    // A menu's highlights are kept by a caching source whose partner stands in for the picture.
    entries.getRenderer(2, renderer);
    auto& mix = dynamic_cast<CMixRenderer&>(*renderer);
    ASSERT_NE(dynamic_cast<CCachingSubpictureSource*>(mix.getSubpictureSource()), nullptr);
    EXPECT_NE(dynamic_cast<CCachingSubpictureSourcePartnerExtractor*>(mix.getVideo()), nullptr);
    renderer->open();
    ASSERT_TRUE(renderer->next());
    // The first frame has only begun to fill the cache, so the renderer must already report that
    // it is caching.
    EXPECT_TRUE(renderer->isCaching());
    renderer->close();
}

TEST_F(NavigationTest, ABufferedCachedMenuEndsItsCachingWhereItIsDrawn) {
    auto previewFactory = peru::makeObject<CFakePreviewFactory>();
    settings.previewFactory = previewFactory.get();
    settings.cacheAnimations = true;
    settings.buffered = true;
    // Set before build, which is when the clips are made.
    factory->frames = 5;
    auto doc = parseDocument(std::string(R"(<reelforge><menus><menu id="main">)") + kBackground +
                             R"(<buttons default="a"><button id="a"><rect x="0" y="0" width="1" height="1"/>
                             </button></buttons><color-schemes><color-scheme><entry/><entry index="1" alpha="15"/>
                             </color-scheme></color-schemes></menu></menus></reelforge>)");
    entries.build(doc->RootElement(), settings);
    entries.selectMenu(0);
    // Selects the default button "a", so there is a highlight to draw and to cache.
    entries.selectButton(nullptr);
    peru::P<IAnimationRenderer> renderer;
    entries.getRenderer(0, renderer);
    auto& mix = dynamic_cast<CMixRenderer&>(*renderer);
    // The partner stays outermost: the read-ahead thread never touches the highlights.
    ASSERT_NE(dynamic_cast<CCachingSubpictureSourcePartnerExtractor*>(mix.getVideo()), nullptr);
    auto* caching = dynamic_cast<CCachingSubpictureSource*>(mix.getSubpictureSource());
    ASSERT_NE(caching, nullptr);
    // The renderer is closed and opened again for the second pass, which must give the same five
    // frames and the same end state as the first.
    for (int pass = 0; pass < 2; ++pass) {
        renderer->open();
        int frames = 0;
        while (renderer->next()) {
            renderer->render();
            ++frames;
        }
        // Reading ahead must neither drop nor repeat a frame, and after the last one both caching
        // and buffering have to be over.
        EXPECT_EQ(frames, 5) << pass;
        EXPECT_FALSE(caching->isCaching()) << pass;
        EXPECT_FALSE(renderer->isBuffering()) << pass;
        // Rewinding after the end must make frames available again within the same open.
        renderer->rewind();
        ASSERT_TRUE(renderer->next()) << pass;
        renderer->render();
        renderer->close();
    }
}

// The pointer keeps the renderer alive while the entries that made it are replaced. The order
// matters: the menu and button are selected, but no frame is requested before the second build.
TEST_F(NavigationTest, ARendererHeldAcrossAReloadForgetsTheOldMenus) {
    entries.selectMenu(4);
    entries.selectButton("play");
    peru::P<IAnimationRenderer> renderer;
    entries.getRenderer(4, renderer);
    // The menus copy goes with the entries; the renderer has not applied the menu yet.
    entries.build(document->RootElement(), settings);
    renderer->open();
    ASSERT_TRUE(renderer->next());
    ASSERT_TRUE(renderer->next());
    renderer->render();
    auto& mix = dynamic_cast<CMixRenderer&>(*renderer);
    EXPECT_EQ(mix.getSchemeCount(), 1);
    // "play" has a rect of some size, so an empty highlight shows that nothing of the old
    // selection was applied.
    EXPECT_EQ(mix.getHighlightRect(), SRect{});
    renderer->close();
}

// The caller's thread navigates while a render thread plays whatever is selected.
TEST_F(NavigationTest, NavigationRunsAlongsideTheRenderThread) {
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0};
    // An ordinary string is enough: the render thread writes it and the test reads it only after
    // the join.
    std::string failure;
    std::thread renderThread([&] {
        try {
            // Differs from every index and from -1, the value for no selection, so the first round
            // always fetches a renderer.
            int current = -2;
            peru::P<IAnimationRenderer> renderer;
            while (!done) {
                // Read once per round, so the comparison and the fetch use the same value. The
                // selection may move on meanwhile; the next round then catches up.
                const int selected = entries.getSelectedMenu();
                if (selected != current) {
                    // The old renderer is closed before the new one is fetched and opened, so this
                    // thread has at most one open at a time.
                    if (renderer) renderer->close();
                    renderer = nullptr;
                    entries.getRenderer(selected, renderer);
                    current = selected;
                    if (renderer) renderer->open();
                }
                // There is no renderer while nothing is selected, for instance after the action
                // for "scenes7"; the loop then polls until the selection changes.
                if (!renderer) continue;
                if (!renderer->next()) renderer->rewind();
                renderer->render();
                ++rendered;
            }
            if (renderer) renderer->close();
        } catch (const std::exception& e) {
            // An exception leaving a thread function would end the whole program, so it is kept as
            // text and checked after the join.
            failure = e.what();
            // The loop below waits for 100 rendered frames; without this value it would never end
            // once the render thread has stopped.
            rendered = 1000;
        }
    });
    // Runs at least 300 rounds and goes on until 100 frames have been drawn, so that navigation
    // and rendering really overlap even if the thread starts late.
    for (int i = 0; i < 300 || rendered < 100; ++i) {
        // Every third round selects "main", and the others switch between the scene menus: i = 1
        // gives entry 6, i = 2 gives 5, i = 3 gives 4.
        entries.selectMenu(i % 3 == 0 ? 4 : 5 + i % 2);
        entries.hitTest(px(0.3), py(0.25));
        entries.handleKey(i % 5);
        entries.selectButton(nullptr);
    }
    done = true;
    renderThread.join();
    EXPECT_EQ(failure, "");
    if (failure.empty()) {
        // Each render must present exactly once, across all changes of renderer. The count is
        // compared only without a failure, because the handler overwrites it.
        EXPECT_EQ(chain->presents, rendered.load());
    }
}

}  // namespace
}  // namespace reelforge::test
