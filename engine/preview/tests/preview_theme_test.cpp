// A job converted by the "simple" disc theme, played as the preview plays it: the main
// menu's entry shows its moving background with the highlight of the selected button mixed
// in, in the button's rectangle only; the same frame through the harness's preview-frame.
#include "engine/core/Error.h"
#include "engine/themes/Theme.h"
#include "engine/preview/tests/SimpleThemeJob.h"
#include "engine/core/Utilities.h"
#include "engine/preview/MixRenderer.h"
#include "engine/preview/PreviewAnimationFactory.h"
#include "engine/preview/Player.h"
#include "engine/preview/PreviewEntries.h"
#include "engine/preview/tests/PreviewFakes.h"

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace reelforge::test {
namespace {

// Tests button highlights at three levels: a renderer stepped by hand, a player thread over the
// same entries, and the harness run as a child program whose PNG files ffmpeg turns into raw
// pixels. The fixture converts a job, parses the result and builds the entries from it; what they
// draw lands in a buffer chain that the tests read. Drawing the same frame with and without a
// selected button makes the two comparable pixel by pixel. The player and harness tests find the
// highlight by its gold, 0xFFD040. The last test makes its own job with a longer label and goes
// through the harness alone.
constexpr int kWidth = 720;
constexpr int kHeight = 576;

class SimpleThemePreview : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside the helper would only return from the helper; the macro makes
        // SetUp return as well, and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(preview_test::convertSimpleThemeJob(folder, content));
        document.Parse(content.c_str());
        ASSERT_FALSE(document.Error());
        peru_test::writeFile(folder.file("content.xml"), content);

        const TiXmlElement* root = document.RootElement();
        // The element stays owned by document, which is declared before the factory and so is
        // destroyed after it.
        factory->setInfile(root->FirstChildElement("infile"));
        settings.animationFactory = factory.get();
        settings.previewFactory = factory.get();
        settings.output = chain.get();
        settings.width = kWidth;
        settings.height = kHeight;
        entries.setFrameSize(kWidth, kHeight);
        entries.build(root, settings);
    }

    // The play button's rectangle in the frame, by the layout rule of the menus.
    SRect playRect() {
        // Needs a current menu that has a "play" button, so the tests press kMenu before they call
        // this.
        const TiXmlElement* play = findElementById(entries.getCurrentMenu()->FirstChildElement("buttons"), "button",
                                                   "play");
        return readCenteredRect(play->FirstChildElement("rect"), kWidth, kHeight);
    }

    // Opens the entry's renderer anew and draws its third frame.
    std::vector<uint32_t> drawThirdFrame(IAnimationRenderer& renderer) {
        // Closing and reopening starts the clip over, so two calls give the same frame of the
        // moving background. Three steps with a single render draw the third frame only. The
        // pixels are returned as a copy, which a later draw doesn't change.
        renderer.close();
        renderer.open();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(renderer.next());
        renderer.render();
        return chain->front;
    }

    peru_test::CTempFolder folder;
    std::string content;
    TiXmlDocument document;
    peru::P<CClipFactory> store = peru::makeObject<CClipFactory>();
    // The initialiser uses store and folder, so both must stay declared above this member.
    peru::P<CPreviewAnimationFactory> factory =
        peru::makeObject<CPreviewAnimationFactory>(store.get(), nullptr, "", folder.path().c_str());
    peru::P<CFakeBufferChain> chain = peru::makeObject<CFakeBufferChain>();
    SEntrySettings settings;
    CPreviewEntries entries;
};

TEST_F(SimpleThemePreview, TheMainMenuPlaysWithTheSelectedButtonsHighlight) {
    ASSERT_EQ(entries.getEntryCountOfType(CPreviewEntries::kMain), 1);
    const int32_t main = entries.getEntryOfType(CPreviewEntries::kMain, 0);
    entries.handleKey(CPreviewEntries::kMenu);
    ASSERT_EQ(entries.getSelectedMenu(), main);
    ASSERT_NE(entries.getCurrentMenu(), nullptr);
    peru::P<IAnimationRenderer> renderer;
    entries.getRenderer(main, renderer);
    // The highlight rectangle and the subpicture can be read only from the mixing renderer; a null
    // here means the entry came with another kind of renderer.
    auto* mix = dynamic_cast<CMixRenderer*>(renderer.get());
    ASSERT_NE(mix, nullptr);
    ASSERT_NE(mix->getSubpictureSource(), nullptr);

    // Without a button: the background as it is.
    const std::vector<uint32_t> plain = drawThirdFrame(*renderer);
    ASSERT_EQ(chain->width, kWidth);
    ASSERT_EQ(chain->height, kHeight);

    entries.selectButton("play");
    const std::vector<uint32_t> lit = drawThirdFrame(*renderer);
    // Worked out from the menu's XML rather than asked of the renderer, so the comparison on the
    // next line has two separate sources.
    const SRect rect = playRect();
    EXPECT_EQ(mix->getHighlightRect(), rect);
    const dms::SSubpicture& picture = mix->getSubpictureSource()->getCurrentPicture();
    // The theme's palette and scheme: values 1, 2, 3 at full contrast.
    const uint32_t colours[4] = {0, 0xFFD040, 0xFFFFFF, 0x5078E0};
    int highlighted = 0, wrong = 0, changedOutside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kWidth + x;
            const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            if (!inside) {
                // Outside the rectangle all four bytes must match, not just the colour.
                changedOutside += lit[at] != plain[at];
                continue;
            }
            // Turns a frame row into a picture row: with picture.y = 2, frame row 2 is picture row
            // 0, and row 1 gives -1, which counts as value 0. The column is used unchanged, so the
            // picture is taken to start at the frame's left edge.
            const int py = y - picture.y;
            const uint8_t value = py >= 0 && py < picture.height ? picture.pixels[static_cast<size_t>(py) * picture.width + x] : 0;
            const uint32_t expected = value ? colours[value] : plain[at] & 0xFFFFFFu;
            if ((lit[at] & 0xFFFFFFu) != expected) ++wrong;
            if (value) {
                ++highlighted;
                // The fourth byte stays the background's.
                if ((lit[at] >> 24) != (plain[at] >> 24)) ++wrong;
            }
        }
    }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_EQ(wrong, 0);
    // Without a lower bound the loop would also pass when nothing at all was highlighted.
    EXPECT_GT(highlighted, 200);

    // Another button moves the highlight; a clip entry never shows one.
    entries.hitTest(rect.left + 1, rect.top + 2 * (rect.bottom - rect.top) + 5);
    ASSERT_NE(entries.getCurrentButton(), nullptr);
    EXPECT_STREQ(entries.getCurrentButton()->Attribute("id"), "scenes");
    renderer->close();
}

// The player's view of the entries.
class CEntrySelector : public peru::CObject, public virtual IRendererSelector {
public:
    explicit CEntrySelector(CPreviewEntries& entries) : entries(entries) {}
    void activate() override {}
    // The selection is read from the entries on each call and not kept here, so a change made by
    // the test is seen the next time the player asks.
    int32_t getSelectedIndex() override { return entries.getSelectedMenu(); }
    void getAudioRenderer(peru::P<IAudioRenderer>& result) override {
        entries.getAudioRenderer(entries.getSelectedMenu(), result);
    }
    void getRenderer(peru::P<IAnimationRenderer>& result) override {
        entries.getRenderer(entries.getSelectedMenu(), result);
    }
    void deactivate() override {}

private:
    // Held by reference: the entries must outlive the selector.
    CPreviewEntries& entries;
};

// Keeps the presented frames for the test thread.
class CSharedChain : public peru::CObject, public virtual IBufferChain {
public:
    void setBufferSize(int32_t w, int32_t h) override {
        std::lock_guard<std::mutex> hold(lock);
        width = w;
        back.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
    }
    // Drawing into back takes no lock, because the test thread reads only front, width and the
    // counter. The pointer holds until the next setBufferSize, which may reallocate the buffer.
    uint8_t* getBackBuffer() override { return reinterpret_cast<uint8_t*>(back.data()); }
    void present() override {
        std::lock_guard<std::mutex> hold(lock);
        // A copy, not a swap, so back keeps its content. The count goes up after the copy and
        // under the same lock: whoever sees the new count and then takes the lock finds this frame
        // or a newer one.
        front = back;
        ++presents;
    }
    // Gold pixels of the last frame inside and outside the rectangle.
    std::pair<int, int> gold(const SRect& r) {
        std::lock_guard<std::mutex> hold(lock);
        int inside = 0, outside = 0;
        for (size_t i = 0; i < front.size(); ++i) {
            if ((front[i] & 0xFFFFFFu) != 0xFFD040u) continue;
            // Index to position: with a width of 720, index 1445 is x = 5, y = 2.
            const int x = static_cast<int>(i % static_cast<size_t>(width)), y = static_cast<int>(i / width);
            (x >= r.left && x < r.right && y >= r.top && y < r.bottom ? inside : outside) += 1;
        }
        return {inside, outside};
    }
    // Waits (without a time limit of its own) until n more frames were presented.
    bool waitFrames(int n) {
        // The target is set from the count at the time of the call, so frames presented earlier
        // don't help to reach it.
        const int target = presents + n;
        // Gives up after 3000 polls of 10 ms, some 30 seconds, and the result is then false unless
        // the target was reached at the last moment.
        for (int i = 0; i < 3000 && presents < target; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return presents >= target;
    }

    std::mutex lock;
    int32_t width = 0;
    std::vector<uint32_t> back, front;
    std::atomic<int> presents{0};
};

TEST_F(SimpleThemePreview, ThePlayerPlaysTheMenuAndTheHighlightFollowsTheKeys) {
    auto shared = peru::makeObject<CSharedChain>();
    settings.output = shared.get();
    // SetUp built the entries with the fake chain as output. They are built again so that the
    // player's frames arrive in the locked chain.
    entries.build(document.RootElement(), settings);
    entries.handleKey(CPreviewEntries::kMenu);
    entries.selectButton("play");
    const SRect play = playRect();
    const SRect scenes = readCenteredRect(
        findElementById(entries.getCurrentMenu()->FirstChildElement("buttons"), "button", "scenes")
            ->FirstChildElement("rect"),
        kWidth, kHeight);

    auto player = peru::makeObject<CPlayer>();
    auto selector = peru::makeObject<CEntrySelector>(entries);
    player->setSelector(selector.get());
    player->start();
    ASSERT_TRUE(shared->waitFrames(5));
    auto [inPlay, elsewhere] = shared->gold(play);
    EXPECT_GT(inPlay, 100);
    EXPECT_EQ(elsewhere, 0);

    // The key is handled on the test thread while the player goes on; the player is neither
    // restarted nor told, and must pick up the new button from the entries.
    entries.handleKey(CPreviewEntries::kDown);
    ASSERT_STREQ(entries.getCurrentButton()->Attribute("id"), "scenes");
    // A frame begun before the key may still carry the old highlight, so several frames are let
    // through before looking.
    ASSERT_TRUE(shared->waitFrames(5));
    auto [inScenes, notScenes] = shared->gold(scenes);
    EXPECT_GT(inScenes, 100);
    EXPECT_EQ(notScenes, 0);
    // The thread is stopped before the selector is taken away, so that no frame is being drawn
    // while it goes.
    player->stopThread();
    player->setSelector(nullptr);
}

TEST_F(SimpleThemePreview, TheHarnessDrawsTheSameMixedFrame) {
    const std::string with = folder.file("with.png"), without = folder.file("without.png");
    const std::string common = "preview-frame '" + folder.file("content.xml") + "' --frame 2";
    peru_test::SChildRun run = peru_test::runHarness(REELFORGE_CLI_PATH, common + " --button play --png '" + with + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("type 1 size 720x576"), std::string::npos) << run.output;
    // Left, top, right and bottom, the last two just outside: 282 by 48 pixels. The same numbers
    // bound the pixel loop below.
    EXPECT_NE(run.output.find("button play highlight 53,221,335,269"), std::string::npos) << run.output;
    run = peru_test::runHarness(REELFORGE_CLI_PATH, common + " --png '" + without + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("button - highlight 0,0,0,0"), std::string::npos) << run.output;

    // ffmpeg reads both pictures back.
    auto raw = [&](const std::string& png) {
        const std::string out = png + ".rgb";
        // rgb24 as raw video is three bytes a pixel with no header, so a 720 x 576 picture must
        // come to exactly 1244160 bytes. PNG loses nothing, which allows exact colour comparisons.
        const peru_test::SChildRun read = peru_test::runChild("ffmpeg -v error -y -i '" + png +
                                                              "' -f rawvideo -pix_fmt rgb24 '" + out + "' 2>&1");
        EXPECT_EQ(read.status, 0) << read.output;
        std::ifstream in(out, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::vector<uint8_t> a = raw(with), b = raw(without);
    ASSERT_EQ(a.size(), static_cast<size_t>(kWidth) * kHeight * 3);
    ASSERT_EQ(b.size(), a.size());
    int inside = 0, outside = 0, gold = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
            const bool differs = std::memcmp(&a[at], &b[at], 3) != 0;
            const bool in = x >= 53 && x < 335 && y >= 221 && y < 269;
            (in ? inside : outside) += differs;
            gold += in && a[at] == 0xFF && a[at + 1] == 0xD0 && a[at + 2] == 0x40;
        }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 200);
    EXPECT_GT(gold, 0);

    // Bad input: no such entry, a bad button scheme, no output.
    run = peru_test::runHarness(REELFORGE_CLI_PATH, common + " --entry 99 --png '" + without + "' 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("no entry 99"), std::string::npos) << run.output;
    std::string broken = content;
    const size_t scheme = broken.find("<color-scheme index=\"0\"");
    ASSERT_NE(scheme, std::string::npos);
    // 23 is the length of the text searched for, and the new text is just as long: only the digit
    // of the first match changes, and the rest of the file stays as it was.
    broken.replace(scheme, 23, "<color-scheme index=\"3\"");
    peru_test::writeFile(folder.file("broken.xml"), broken);
    run = peru_test::runHarness(REELFORGE_CLI_PATH, "preview-frame '" + folder.file("broken.xml") +
                                                        "' --button play --png '" + without + "' 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("error 3"), std::string::npos) << run.output;
    // Run without --png: a call that names no output ends with 2, while the failures above end
    // with 1.
    EXPECT_EQ(peru_test::runHarness(REELFORGE_CLI_PATH, common).status, 2);
}

// A label longer than the theme's own: every button's drawn text lies inside its highlight
// rectangle, and the highlight lights the text itself, wherever the label's length puts it.
TEST(SimpleThemeHighlights, EachRectangleHoldsItsButtonsDrawnText) {
    peru_test::CTempFolder folder;
    std::string content;
    ASSERT_NO_FATAL_FAILURE(preview_test::convertSimpleThemeJob(folder, content, "Play the show"));
    peru_test::writeFile(folder.file("content.xml"), content);

    struct SBox {
        // Starts inside out, so the first pixel sets all four sides: adding (10, 20) gives
        // 10,20,11,21. Right and bottom lie one past the last pixel, like those of the highlight
        // rectangle.
        int left = kWidth, top = kHeight, right = -1, bottom = -1;
        void add(int x, int y) {
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        }
        bool empty() const { return right < 0; }
    };
    // With a rect the button is selected and its rectangle read from the harness's output; with
    // null the plain menu is drawn and the name serves only for the file. The checks are EXPECT
    // because gtest's ASSERT can't be used in a function that returns a value.
    auto frame = [&](const std::string& button, SBox* rect) {
        const std::string png = folder.file(button + ".png");
        const peru_test::SChildRun run = peru_test::runHarness(
            REELFORGE_CLI_PATH, "preview-frame '" + folder.file("content.xml") + "' --entry 2 --frame 2" +
                                    (rect ? " --button " + button : std::string()) + " --png '" + png + "'");
        EXPECT_EQ(run.status, 0) << run.output;
        if (rect) {
            // If the word is missing, rect stays inside out and the later containment check fails
            // too.
            const size_t at = run.output.find("highlight ");
            EXPECT_NE(at, std::string::npos) << run.output;
            if (at != std::string::npos)
                std::sscanf(run.output.c_str() + at, "highlight %d,%d,%d,%d", &rect->left, &rect->top, &rect->right,
                            &rect->bottom);
        }
        const peru_test::SChildRun read = peru_test::runChild("ffmpeg -v error -y -i '" + png +
                                                              "' -f rawvideo -pix_fmt rgb24 '" + png + ".rgb' 2>&1");
        EXPECT_EQ(read.status, 0) << read.output;
        std::ifstream in(png + ".rgb", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    // The drawn labels, by their pixels: the near-white ones left of the montage and below the
    // title's line, in three bands of rows from the top, one per button.
    const std::vector<uint8_t> plain = frame("none", nullptr);
    ASSERT_EQ(plain.size(), static_cast<size_t>(kWidth) * kHeight * 3);
    std::vector<SBox> labels;
    // Far enough above the first row scanned that the first bright pixel opens a box.
    int lastRow = -10;
    for (int y = 180; y < kHeight; ++y) {
        for (int x = 0; x < 360; ++x) {
            const uint8_t* p = &plain[(static_cast<size_t>(y) * kWidth + x) * 3];
            if (p[0] < 180 || p[1] < 180 || p[2] < 180) continue;
            // A new label begins after at least one row without bright pixels: row 201 after 200
            // continues the label, row 203 after 201 opens another. More pixels in the same row
            // never open one.
            if (y > lastRow + 1) labels.emplace_back();
            lastRow = y;
            labels.back().add(x, y);
        }
    }
    ASSERT_EQ(labels.size(), 3u);

    // Must be in the order of the labels from top to bottom, since labels[i] is paired with
    // buttons[i].
    const char* buttons[] = {"play", "scenes", "intro"};
    for (size_t i = 0; i < 3; ++i) {
        SBox rect;
        const std::vector<uint8_t> lit = frame(buttons[i], &rect);
        ASSERT_EQ(lit.size(), plain.size());
        const SBox& text = labels[i];
        EXPECT_TRUE(text.left >= rect.left && text.right <= rect.right && text.top >= rect.top &&
                    text.bottom <= rect.bottom)
            << buttons[i] << ": text " << text.left << "," << text.top << "," << text.right << "," << text.bottom
            << " rectangle " << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
        // The highlight's gold lies on the label: the same extent within a pixel or two.
        SBox gold;
        // The whole frame is searched, so a gold pixel away from the label would stretch the box
        // and fail the checks below.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* p = &lit[(static_cast<size_t>(y) * kWidth + x) * 3];
                if (p[0] == 0xFF && p[1] == 0xD0 && p[2] == 0x40) gold.add(x, y);
            }
        }
        ASSERT_FALSE(gold.empty()) << buttons[i];
        // One box comes from a brightness limit and the other from an exact colour, so their edges
        // need not agree to the pixel.
        EXPECT_LE(std::abs(gold.left - text.left), 2) << buttons[i];
        EXPECT_LE(std::abs(gold.right - text.right), 2) << buttons[i];
        EXPECT_LE(std::abs(gold.top - text.top), 2) << buttons[i];
        EXPECT_LE(std::abs(gold.bottom - text.bottom), 2) << buttons[i];
    }
}

}  // namespace
}  // namespace reelforge::test
