// The preview object on a headless surface: a fresh preview, loading and reloading content,
// entries, commands, the frame notices, the paint, status and panel, and mouse navigation.
#include "engine/preview/PreviewObject.h"

#include "PreviewTestSupport.h"
#include "engine/core/Context.h"
#include "engine/core/Error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace reelforge;
using namespace preview_test;

namespace {

// The preview over solid clips, with its single reference held by the test.
struct SPreview {
    SPreview() : factory(new CFakePreviewFactory()), preview(new CPreview(factory.get(), nullptr)) {
        factory->release();
    }
    ~SPreview() { preview->release(); }
    CPreview* operator->() const { return preview; }
    peru::P<CFakePreviewFactory> factory;
    CPreview* const preview;
};

// Polls for up to ten seconds: the render thread answers in its own time.
template <class F>
bool waitFor(F&& done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

peru::P<CReelforgeContext> newContext() {
    peru::P<CReelforgeContext> context(new CReelforgeContext(0));
    context->release();
    return context;
}

TEST(PreviewObject, FreshPreviewHasNothingLoaded) {
    SPreview p;
    EXPECT_EQ(p->getFrameWidth(), -1);
    EXPECT_EQ(p->getFrameHeight(), -1);
    EXPECT_EQ(p->getDisplayWidth(), 720);
    EXPECT_EQ(p->getDisplayHeight(), 480);
    EXPECT_EQ(p->getSelectedMenu(), -1);
    EXPECT_EQ(p->getEntryCount(), 0);
    EXPECT_EQ(p->getPlayerState(), 2);
    EXPECT_EQ(p->getSubState(), 0);
    EXPECT_EQ(p->getLastError(), nullptr);
    EXPECT_EQ(p->getInfileElement(), nullptr);
    EXPECT_EQ(p->getPreviewClips(), 0);
    EXPECT_EQ(p->getCacheAnimations(), 0);
    EXPECT_EQ(p->getRenderMode(), 0);
    EXPECT_EQ(p->isBufferedPlayback(), 0);
    EXPECT_EQ(p->getVolume(), 1.0);
    EXPECT_EQ(p->isMuted(), 0);
}

// An application context without the engine's internal view.
class CForeignContext : public peru::CObject, public virtual IReelforgeContext {
public:
    int32_t getType() const override { return 0; }
    int32_t getSizeLimitX() const override { return 0; }
    int32_t getSizeLimitY() const override { return 0; }
    void setSizeLimitX(int32_t) override {}
    void setSizeLimitY(int32_t) override {}
    double getValue() const override { return 0; }
    void setValue(double) override {}
};

TEST(PreviewObject, BadContentIsReportedNotThrown) {
    const struct {
        const char* xml;
        bool engineContext;
        int32_t code;
    } cases[] = {
        {"<reelforge><clips>", true, 5},                      // malformed
        {"<reelforge><clips/></reelforge>", true, 0},          // no display system
        {"<reelforge><display-system format=\"dvd\" norm=\"secam\" aspect-ratio=\"4:3\"/></reelforge>", true, 3},
        {"<reelforge/>", false, 33},                           // the cast to the engine's view fails
    };
    for (const auto& c : cases) {
        SPreview p;
        CEventLog log;
        p->setListener(&CEventLog::record, &log);
        peru::P<IReelforgeContext> context;
        if (c.engineContext) context = newContext();
        else context = new CForeignContext();
        if (!c.engineContext) context->release();
        const bool loaded = p->loadContent(c.xml, context.get());
        EXPECT_FALSE(loaded) << c.xml;
        EXPECT_EQ(p->getSubState(), 2) << c.xml;
        const auto events = log.take();
        ASSERT_FALSE(events.empty()) << c.xml;
        EXPECT_EQ(events.back(), (SEvent{2, 2, 2, 0})) << c.xml;
        IError* error = p->getLastError();
        ASSERT_NE(error, nullptr) << c.xml;
        EXPECT_EQ(error->getCode(), c.code) << c.xml << " " << error->getWhat();
        error->destroy();
        EXPECT_EQ(getLastError().getCode(), c.code);
        // The error stays until replaced; clearSubState goes back to 0.
        p->clearSubState();
        EXPECT_EQ(p->getSubState(), 0);
        error = p->getLastError();
        ASSERT_NE(error, nullptr);
        error->destroy();
    }
}

// A listener that holds its call until told to go on, and may replace itself from inside.
struct SHeldListener {
    std::atomic<bool> inside{false}, release{false}, replaceItself{false};
    std::atomic<int> calls{0};
    CPreview* preview = nullptr;
    static void call(void* user, int32_t, int32_t, int32_t, int32_t) {
        auto* self = static_cast<SHeldListener*>(user);
        ++self->calls;
        if (self->replaceItself) {
            self->preview->setListener(nullptr, nullptr);
            return;
        }
        self->inside = true;
        while (!self->release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST(PreviewObject, ReplacingTheListenerWaitsForItsRunningCall) {
    SPreview p;
    SHeldListener held;
    held.preview = p.preview;
    p->setListener(&SHeldListener::call, &held);
    // A failed load reports on the loading thread.
    std::thread loader([&] { p->loadContent("<reelforge><clips>", newContext().get()); });
    ASSERT_TRUE(waitFor([&] { return held.inside.load(); }));
    std::atomic<bool> replaced{false};
    std::thread replacer([&] {
        p->setListener(nullptr, nullptr);
        replaced = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(replaced) << "returned while the old listener was still running";
    held.release = true;
    replacer.join();
    loader.join();
    EXPECT_TRUE(replaced);
    const int calls = held.calls;
    p->loadContent("<reelforge><clips>", newContext().get());
    EXPECT_EQ(held.calls, calls) << "the replaced listener was called";

    // A listener that removes itself from inside its call does not wait for itself.
    SHeldListener self;
    self.preview = p.preview;
    self.replaceItself = true;
    p->setListener(&SHeldListener::call, &self);
    EXPECT_FALSE(p->loadContent("<reelforge><clips>", newContext().get()));
    EXPECT_EQ(self.calls, 1);
}

TEST(PreviewObject, LoadingBuildsEntriesByTypeInDocumentOrder) {
    SPreview p;
    const std::string menus =
        "<menus><menu id=\"main\"><background><video src=\"m.m3danim\"/></background></menu>"
        "<menu id=\"nobackground\"/>"
        "<menu id=\"scenes0\"><background><video src=\"s.m3danim\"/></background></menu></menus>";
    ASSERT_TRUE(p->loadContent(content({"intro", "movie0", "movie1", "x", "movie2extra"}, menus, "pal").c_str(),
                               newContext().get()));
    EXPECT_EQ(p->getFrameWidth(), 720);
    EXPECT_EQ(p->getFrameHeight(), 576);
    EXPECT_EQ(p->getDisplayHeight(), 576);
    ASSERT_EQ(p->getEntryCount(), 7);
    const int32_t types[] = {0, 2, 2, 4, 2, 1, 3};
    const int32_t ordinals[] = {0, 0, 1, 0, 2, 0, 0};
    for (int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(p->getEntryType(i), types[i]) << i;
        EXPECT_EQ(p->getEntryOrdinal(i), ordinals[i]) << i;
    }
    EXPECT_EQ(p->getEntryType(7), -1);
    EXPECT_EQ(p->getEntryOrdinal(-1), -1);
    EXPECT_EQ(p->getEntryCountOfType(2), 3);
    EXPECT_EQ(p->getEntryCountOfType(5), 0);
    EXPECT_EQ(p->getEntryOfType(2, 2), 4);
    EXPECT_EQ(p->getEntryOfType(1, 0), 5);
    EXPECT_EQ(p->getEntryOfType(2, 3), -1);
    EXPECT_EQ(p->getEntryOfType(9, 0), -1);
    ASSERT_NE(p->getInfileElement(), nullptr);
    EXPECT_STREQ(p->getInfileElement()->Value(), "infile");
}

TEST(PreviewObject, ReloadingKeepsTheSelectionModuloTheEntryCount) {
    SPreview p;
    const auto load = [&](int clips) {
        std::vector<std::string> ids;
        for (int i = 0; i < clips; ++i) ids.push_back("movie" + std::to_string(i));
        return p->loadContent(content(ids).c_str(), newContext().get());
    };
    ASSERT_TRUE(load(5));
    p->selectMenu(4);
    EXPECT_EQ(p->getSelectedMenu(), 4);
    ASSERT_TRUE(load(5));
    EXPECT_EQ(p->getSelectedMenu(), 4);
    ASSERT_TRUE(load(3));
    EXPECT_EQ(p->getSelectedMenu(), 1);  // 4 mod 3
    ASSERT_TRUE(load(6));
    EXPECT_EQ(p->getSelectedMenu(), 1);
    // Neither clips nor menus: nothing is selected, nothing is divided by zero.
    ASSERT_TRUE(load(0));
    EXPECT_EQ(p->getEntryCount(), 0);
    EXPECT_EQ(p->getSelectedMenu(), -1);
    ASSERT_TRUE(load(2));
    EXPECT_EQ(p->getSelectedMenu(), -1);
    // Entries beyond the count, and negative ones, clear the selection.
    for (int32_t entry : {2, 7, -1, -5}) {
        p->selectMenu(0);
        p->selectMenu(entry);
        EXPECT_EQ(p->getSelectedMenu(), -1) << entry;
    }
}

TEST(PreviewObject, CommandsDependOnThePlayerState) {
    const int32_t states[] = {0, 1, 2, 3};
    const struct {
        int32_t command;
        bool answers[4];
    } cases[] = {
        {6, {true, false, true, true}},   {7, {false, true, false, false}}, {8, {true, false, false, false}},
        {9, {true, true, false, true}},   {10, {true, false, false, false}}, {5, {false, false, false, false}},
        {11, {false, false, false, false}}, {-1, {false, false, false, false}},
    };
    for (const auto& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(canDoInState(c.command, states[i]), c.answers[i]) << c.command << " in " << states[i];
    SPreview p;
    EXPECT_TRUE(p->canDo(6));
    EXPECT_FALSE(p->canDo(7));
    EXPECT_FALSE(p->canDo(9));
}

TEST(PreviewObject, OptionsReloadAndBringPlaybackBack) {
    SPreview p;
    ASSERT_TRUE(p->loadContent(content({"movie0"}).c_str(), newContext().get()));
    p->setSize(320, 240);
    p->setRenderMode(2);
    int32_t w, h;
    p->getOutputSize(w, h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    p->setRenderMode(0);
    p->getOutputSize(w, h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 480);

    p->selectMenu(0);
    p->play();
    ASSERT_TRUE(waitFor([&] { return p->getPlayerState() == 1; }));
    p->setCacheAnimations(1);
    EXPECT_EQ(p->getCacheAnimations(), 1);
    EXPECT_TRUE(waitFor([&] { return p->getPlayerState() == 1; }));
    EXPECT_EQ(p->getEntryCount(), 1);
    EXPECT_EQ(p->getSelectedMenu(), 0);
    p->pause();
    ASSERT_EQ(p->getPlayerState(), 0);
    p->setRenderMode(2);
    EXPECT_EQ(p->getPlayerState(), 0);
    p->stop();
    p->setPreviewClips(1);
    EXPECT_EQ(p->getPreviewClips(), 1);
    EXPECT_EQ(p->getPlayerState(), 2);
}

TEST(PreviewObject, RenderModeOneFollowsTheSurface) {
    SPreview p;
    CFakeSurface surface(641, 480);
    p->setRenderMode(1);
    p->setWindow(&surface);
    ASSERT_TRUE(p->loadContent(content({"movie0"}, "", "pal").c_str(), newContext().get()));
    p->onPaint();
    int32_t w, h;
    p->getOutputSize(w, h);
    EXPECT_EQ(w, 600);  // 720 x 576 fitted into 641 x 480
    EXPECT_EQ(h, 480);
    surface.width = 301;
    p->onPaint();
    p->getOutputSize(w, h);
    EXPECT_EQ(w, 300);  // 301 wide, made even
    EXPECT_EQ(h, 240);
    EXPECT_EQ(surface.shownWidth, 301);
    // A surface larger than the frame keeps the frame's size.
    surface.width = 2000;
    surface.height = 2000;
    p->onPaint();
    p->getOutputSize(w, h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 576);
}

// Fills the back buffer with one colour and presents it.
void presentColour(CPreview* p, uint32_t colour) {
    uint32_t* back = reinterpret_cast<uint32_t*>(p->getBackBuffer());
    ASSERT_NE(back, nullptr);
    for (int i = 0; i < 72 * 48; ++i) back[i] = colour;
    p->present();
}

TEST(PreviewObject, OneFrameNoticeAtATimeAndTheNewestFrameIsShown) {
    SPreview p;
    CFakeSurface surface(72, 48);
    p->setWindow(&surface);
    p->setBufferSize(72, 48);
    // Before the first play nothing is posted.
    presentColour(p.preview, 0x0000FF);
    EXPECT_EQ(surface.posted, 0);
    p->play();
    presentColour(p.preview, 0x00FF00);
    presentColour(p.preview, 0xFF0000);
    EXPECT_EQ(surface.posted, 1);
    p->onFrameReady();
    EXPECT_EQ(surface.lastFlag, 0);
    EXPECT_EQ(surface.count(0xFF0000), 72 * 48);
    // The notice was handled: the next frame posts again.
    presentColour(p.preview, 0x00FF00);
    EXPECT_EQ(surface.posted, 2);
    p->onPaint();
    EXPECT_EQ(surface.lastFlag, 1);
    EXPECT_EQ(surface.count(0x00FF00), 72 * 48);
    // Stop: position 0 and a black picture.
    p->stop();
    EXPECT_EQ(p->getPosition(), 0.0);
    p->onPaint();
    EXPECT_EQ(surface.count(0), 72 * 48);
}

// A host slower than the frame rate: frames presented while it shows one post
// nothing, so that it gets back to its own events between frames.
TEST(PreviewObject, NoNoticeComesWhileTheHostIsShowingAFrame) {
    struct CSlowSurface : CFakeSurface {
        using CFakeSurface::CFakeSurface;
        void show(const uint8_t* pixels, int32_t stride, int32_t w, int32_t h, int32_t flag) override {
            CFakeSurface::show(pixels, stride, w, h, flag);
            if (flag != 0 || !preview) return;
            presentColour(preview, 0x00FF00);
            postedWhileShowing = posted;
        }
        CPreview* preview = nullptr;
        int postedWhileShowing = -1;
    };
    SPreview p;
    CSlowSurface surface(72, 48);
    surface.preview = p.preview;
    p->setWindow(&surface);
    p->setBufferSize(72, 48);
    p->play();
    presentColour(p.preview, 0xFF0000);
    ASSERT_EQ(surface.posted, 1);
    p->onFrameReady();
    EXPECT_EQ(surface.count(0xFF0000), 72 * 48);
    EXPECT_EQ(surface.postedWhileShowing, 1);
    EXPECT_EQ(surface.posted, 1);
    // Shown: the next frame posts again.
    presentColour(p.preview, 0x0000FF);
    EXPECT_EQ(surface.posted, 2);
    p->onFrameReady();
    EXPECT_EQ(surface.count(0x0000FF), 72 * 48);
}

// The render thread goes on while the host shows a frame: a position read meanwhile, as the
// host reads it to label the picture, is still that of the frame shown.
TEST(PreviewObject, ThePositionReadWhileTheHostShowsAFrameIsThatFramesOwn) {
    struct CPlayInfo : peru::CObject, virtual IPlayInfo {
        double getTime() override { return time; }
        double getDuration() override { return 10.0; }
        double time = 0.0;
    };
    struct CLabellingSurface : CFakeSurface {
        using CFakeSurface::CFakeSurface;
        void show(const uint8_t* pixels, int32_t stride, int32_t w, int32_t h, int32_t flag) override {
            CFakeSurface::show(pixels, stride, w, h, flag);
            if (flag != 0) return;
            if (next) next();
            shownColours.push_back(pixels[0] | pixels[1] << 8 | pixels[2] << 16);
            positions.push_back(preview->getPosition());
        }
        CPreview* preview = nullptr;
        std::function<void()> next;
        std::vector<uint32_t> shownColours;
        std::vector<double> positions;
    };
    SPreview p;
    peru::P<CPlayInfo> info(new CPlayInfo);
    info->release();
    CLabellingSurface surface(72, 48);
    surface.preview = p.preview;
    p->setWindow(&surface);
    p->setBufferSize(72, 48);
    // No player thread: the test plays the render thread's part.
    p->onOpened(0, info.get());
    // The render thread's round: the frame's time, its picture, presented.
    const auto frame = [&](double time, uint32_t colour) {
        info->time = time;
        p->onBeforeFrame();
        presentColour(p.preview, colour);
    };
    frame(0.04, 0xFF0000);
    surface.next = [&] { frame(0.08, 0x0000FF); };
    p->onFrameReady();
    surface.next = nullptr;
    EXPECT_EQ(p->getPosition(), 0.08) << "the newest frame once the host is done";
    p->onFrameReady();
    EXPECT_EQ(surface.shownColours, (std::vector<uint32_t>{0xFF0000, 0x0000FF}));
    EXPECT_EQ(surface.positions, (std::vector<double>{0.04, 0.08}));
}

TEST(PreviewObject, StillImageCoversTheSurfaceWhileStopped) {
    SPreview p;
    CFakeSurface surface(80, 40);
    p->setWindow(&surface);
    // 4 x 4: left half red, right half blue, given with a stride of 5 pixels.
    std::vector<uint32_t> image(20, 0xFFFFFFFFu);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) image[size_t(y * 5 + x)] = x < 2 ? 0xFFFF0000u : 0xFF0000FFu;
    p->setImage(reinterpret_cast<const uint8_t*>(image.data()), 4, 4, 20);
    p->onPaint();
    EXPECT_EQ(surface.count(0), 0);      // no bars: covered
    EXPECT_EQ(surface.count(0xFFFFFF), 0);  // the padding of the stride is not copied
    EXPECT_EQ(surface.at(0, 20), 0xFF0000u);
    EXPECT_EQ(surface.at(79, 20), 0x0000FFu);
    // Removed: black again.
    p->setImage(nullptr, 0, 0, 0);
    p->onPaint();
    EXPECT_EQ(surface.count(0), 80 * 40);
}

class CRecordingPainter : public IPreviewOverlayPainter {
public:
    void paintOverlay(IPreview*, uint8_t* pixels, int32_t, int32_t width, int32_t height, int32_t flag) override {
        ++painted;
        lastFlag = flag;
        // Marks the corner, which must reach the surface.
        std::memset(pixels, 0x7F, 4);
        (void)width;
        (void)height;
    }
    void setOverlayText(IPreview*, const char16_t* text) override { texts.emplace_back(text); }
    int painted = 0;
    int32_t lastFlag = -1;
    std::vector<std::u16string> texts;
};

TEST(PreviewObject, StatusTextsAreDrawnOrHandedToThePainter) {
    SPreview p;
    CFakeSurface surface(320, 200);
    p->setWindow(&surface);
    p->onOpening(0);  // sub-state 1
    ASSERT_EQ(p->getSubState(), 1);
    p->onPaint();
    EXPECT_GT(surface.count(0xFFFFFF), 100);
    CRecordingPainter painter;
    p->setOverlayPainter(&painter);
    p->onPaint();
    EXPECT_EQ(surface.count(0xFFFFFF), 0);
    EXPECT_EQ(surface.at(0, 0), 0x7F7F7Fu);
    EXPECT_EQ(painter.lastFlag, 1);
    ASSERT_EQ(painter.texts.size(), 2u);
    EXPECT_EQ(painter.texts[0], u"");
    EXPECT_EQ(painter.texts[1], u"Please wait");
    // Buffering (state 3) after the entry started.
    painter.texts.clear();
    p->setText(3, "Loading");
    p->onStarted();
    p->onStateChanged(3, 1);
    p->onPaint();
    ASSERT_EQ(painter.texts.size(), 2u);
    EXPECT_EQ(painter.texts[1].substr(0, 7), u"Loading");
    EXPECT_EQ(painter.texts[1].size(), 10u);
    p->setOverlayPainter(nullptr);
}

TEST(PreviewObject, CacheProgressShowsThePanelThatFadesWithTheMouse) {
    SPreview p;
    CFakeSurface surface(400, 300);
    p->setWindow(&surface);
    p->onPaint();
    EXPECT_EQ(surface.count(0), 400 * 300);
    p->onCacheState(true);
    p->onCacheProgress(0.5);
    p->onPaint();
    const int black = surface.count(0);
    EXPECT_LT(black, 400 * 300);
    EXPECT_EQ(surface.at(10, 299), 0u);  // left of the panel
    p->onCacheFinished();
    p->onPaint();
    EXPECT_EQ(surface.count(0), 400 * 300);
    p->onCacheState(false);

    // The fade: towards 0.15 with the mouse over the panel, 0.75 elsewhere.
    p->onThreadStarted();
    EXPECT_DOUBLE_EQ(p->getPanelAlpha(), 0.5);
    p->onMouseMove(200, 290);
    for (int i = 0; i < 200; ++i) p->onBeforeFrame();
    EXPECT_NEAR(p->getPanelAlpha(), 0.15, 1e-6);
    p->onMouseLeave();
    for (int i = 0; i < 200; ++i) p->onBeforeFrame();
    EXPECT_NEAR(p->getPanelAlpha(), 0.75, 1e-6);
    p->onMouseMove(200, 290);
    p->onMouseMove(200, 10);
    for (int i = 0; i < 200; ++i) p->onBeforeFrame();
    EXPECT_NEAR(p->getPanelAlpha(), 0.75, 1e-6);
}

TEST(PreviewObject, HoverAndClickRunTheButtonsEnterAction) {
    SPreview p;
    CFakeSurface surface(640, 480);
    p->setWindow(&surface);
    // Main menu with two buttons; the second overlaps the first and plays the second movie.
    const std::string menus =
        "<menus><menu id=\"main\"><background><video src=\"m.m3danim\"/></background><buttons default=\"b1\">"
        "<button id=\"b1\"><rect x=\"0\" y=\"0\" width=\"0.5\" height=\"0.5\"/>"
        "<action key=\"enter\"><play playlist=\"main\" index=\"0\"/></action></button>"
        "<button id=\"b2\"><rect x=\"0.25\" y=\"0.25\" width=\"0.5\" height=\"0.5\"/>"
        "<action key=\"enter\"><play playlist=\"main\" index=\"1\"/></action>"
        "<action key=\"down\"><select button=\"b1\"/></action></button></buttons></menu></menus>";
    ASSERT_TRUE(p->loadContent(content({"movie0", "movie1"}, menus).c_str(), newContext().get()));
    const int32_t mainMenu = p->getEntryOfType(1, 0);
    ASSERT_EQ(mainMenu, 2);
    p->selectMenu(mainMenu);
    p->onPaint();  // learns the surface size

    // Keys do nothing until a button is selected.
    p->handleKey(4);
    EXPECT_EQ(p->getSelectedMenu(), mainMenu);
    // 720 x 480 shown in 640 x 480: 640 x 426 at top 27; (100, 100) is inside b1 only.
    p->onLeftButtonUp(100, 100);
    EXPECT_EQ(p->getSelectedMenu(), p->getEntryOfType(2, 0));
    p->selectMenu(mainMenu);
    // Where both overlap the later button wins.
    p->onLeftButtonUp(250, 200);
    EXPECT_EQ(p->getSelectedMenu(), p->getEntryOfType(2, 1));
    // Hover selects, keys act on the hovered button: "down" selects b1, "enter" runs its action.
    p->selectMenu(mainMenu);
    p->onMouseMove(250, 200);
    p->handleKey(3);
    p->handleKey(4);
    EXPECT_EQ(p->getSelectedMenu(), p->getEntryOfType(2, 0));
    // Key 5 goes back to the main menu; a click outside every button does nothing.
    p->handleKey(5);
    EXPECT_EQ(p->getSelectedMenu(), mainMenu);
    p->onLeftButtonUp(630, 470);
    EXPECT_EQ(p->getSelectedMenu(), mainMenu);
    // An empty surface maps no point.
    surface.width = 0;
    p->onPaint();
    p->onLeftButtonUp(100, 100);
    EXPECT_EQ(p->getSelectedMenu(), mainMenu);
}

// An entry that is not there is said as an error, so nobody waits for its frames; -1 only
// clears the selection.
TEST(PreviewObject, SelectingAnEntryThatIsNotThereIsAnError) {
    SPreview p;
    ASSERT_TRUE(p->loadContent(content({"movie0", "movie1"}).c_str(), newContext().get()));
    for (int32_t entry : {2, 7, -5}) {
        p->clearSubState();
        p->selectMenu(entry);
        EXPECT_EQ(p->getSelectedMenu(), -1) << entry;
        EXPECT_EQ(p->getSubState(), 2) << entry;
        IError* error = p->getLastError();
        ASSERT_NE(error, nullptr) << entry;
        EXPECT_EQ(error->getCode(), 3);
        EXPECT_EQ(std::string(error->getWhat()),
                  "No entry " + std::to_string(entry) + ": the content has 2 entries (0 to 1)");
        error->destroy();
    }
    p->clearSubState();
    p->selectMenu(-1);
    EXPECT_EQ(p->getSubState(), 0);
    p->selectMenu(1);
    EXPECT_EQ(p->getSelectedMenu(), 1);
    EXPECT_EQ(p->getSubState(), 0);
}

TEST(PreviewObject, NoMethodLetsAnExceptionOut) {
    SPreview p;
    // A button whose rect lacks an attribute raises engine error 2 at hit-test.
    CFakeSurface surface(640, 480);
    p->setWindow(&surface);
    const std::string menus =
        "<menus><menu id=\"main\"><background><video src=\"m.m3danim\"/></background><buttons>"
        "<button id=\"b1\"><rect x=\"0\" y=\"0\" width=\"0.5\"/></button></buttons></menu></menus>";
    ASSERT_TRUE(p->loadContent(content({}, menus).c_str(), newContext().get()));
    p->selectMenu(0);
    p->onPaint();
    p->onMouseMove(100, 100);
    EXPECT_EQ(p->getSubState(), 2);
    IError* error = p->getLastError();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->getCode(), 2);
    error->destroy();
}

}  // namespace

namespace {

TEST(PreviewObject, ReleasingThePreviewWhilePlayingFreesIt) {
    peru::P<CFakePreviewFactory> factory(new CFakePreviewFactory());
    factory->release();
    CPreview* preview = new CPreview(factory.get(), nullptr);
    EXPECT_EQ(factory->getRefCount(), 2);
    CFakeSurface surface(64, 48);
    preview->setWindow(&surface);
    ASSERT_TRUE(preview->loadContent(content({"movie0"}).c_str(), newContext().get()));
    EXPECT_EQ(factory->infiles, 1);
    preview->setPreviewClips(1);
    EXPECT_EQ(factory->lastMode, 1);
    preview->selectMenu(0);
    preview->play();
    preview->release();
    // The player's thread is gone and nothing holds the preview any more.
    EXPECT_EQ(factory->getRefCount(), 1);
}

}  // namespace

namespace {

TEST(PreviewObject, SelectingAnEntryReportsOpeningThenNormal) {
    SPreview p;
    CEventLog log;
    p->setListener(&CEventLog::record, &log);
    CFakeSurface surface(72, 48);
    p->setWindow(&surface);
    ASSERT_TRUE(p->loadContent(content({"movie0", "movie1"}).c_str(), newContext().get()));
    p->selectMenu(0);
    p->play();
    ASSERT_TRUE(waitFor([&] { return p->getPosition() > 0; }));
    EXPECT_TRUE(waitFor([&] { return p->getPlayerState() == 1; }));
    EXPECT_FALSE(p->canDo(6));
    EXPECT_TRUE(p->canDo(7));
    EXPECT_TRUE(p->canDo(9));
    EXPECT_TRUE(waitFor([&] { return surface.posted > 0; }));
    log.take();
    p->selectMenu(1);
    std::vector<SEvent> seen;
    const auto opensThenStarts = [&] {
        for (const SEvent& e : log.take()) seen.push_back(e);
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].subState == 1)
                for (size_t j = i + 1; j < seen.size(); ++j)
                    if (seen[j].subState == 0 && seen[j].previousSubState == 1) return true;
        return false;
    };
    EXPECT_TRUE(waitFor(opensThenStarts));
    // Paused: resume applies, play does too; stopped: neither pause nor stop.
    p->pause();
    EXPECT_TRUE(p->canDo(8));
    EXPECT_TRUE(p->canDo(6));
    EXPECT_FALSE(p->canDo(7));
    p->stop();
    EXPECT_FALSE(p->canDo(9));
    EXPECT_FALSE(p->canDo(8));
    EXPECT_EQ(p->getPosition(), 0.0);
}

}  // namespace

namespace {

TEST(PreviewObject, FramesReplaceTheStillWhilePlayingAndStopBringsItBack) {
    SPreview p;
    CFakeSurface surface(90, 60);
    p->setWindow(&surface);
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u;
    std::vector<uint32_t> image(4, red);
    p->setImage(reinterpret_cast<const uint8_t*>(image.data()), 2, 2, 8);
    // A later image replaces the copy.
    image.assign(4, green);
    p->setImage(reinterpret_cast<const uint8_t*>(image.data()), 2, 2, 8);
    p->onPaint();
    EXPECT_EQ(surface.count(0x00FF00), 90 * 60);
    // The clip's colour (the fake factory's 0xFF204060) once playback has moved on.
    ASSERT_TRUE(p->loadContent(content({"movie0"}).c_str(), newContext().get()));
    p->selectMenu(0);
    p->play();
    ASSERT_TRUE(waitFor([&] { return p->getPosition() > 0; }));
    p->onPaint();
    EXPECT_EQ(surface.at(45, 30), 0x204060u);
    p->stop();
    p->onPaint();
    EXPECT_EQ(surface.count(0x00FF00), 90 * 60);
}

}  // namespace
