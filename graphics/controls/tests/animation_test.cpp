// Frame animations read from archives the test makes with ImageMagick and
// Info-ZIP, and the control that plays them on the test program's Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>
#include <wx/zipstrm.h>

#include "appbase/tests/ScreenSupport.h"
#include "graphics/controls/Animation.h"

using graphics::components::CAnimation;
using graphics::components::CAnimationControl;
using graphics::components::CAnimationControlXmlHandler;

namespace {

// Registered while the program's static objects are set up, so it is in place before the tests
// start. The test framework owns and deletes the environment.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Gives a test its own temporary folder, in which shell commands make the pictures and archives.
// The pictures mostly differ in width, so a list of widths tells which frames were loaded and in
// what order.
class AnimationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Image handlers are global to the program, so they are added only when the PNG handler is
        // not there yet.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    }
    std::string path(const std::string& name) const { return m_folder.path() + "/" + name; }
    // Runs the command inside the test's folder with its output thrown away; a failure reports the
    // command line. The assertion leaves only this helper, so the calling test goes on after it
    // has been marked as failed.
    void run(const std::string& command) {
        ASSERT_EQ(std::system(("cd '" + m_folder.path() + "' && " + command + " >/dev/null 2>&1").c_str()), 0)
            << command;
    }
    // A picture of width x height in one colour, named name.
    void picture(const std::string& name, int width, int height, const char* colour = "red") {
        run("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:" + colour + " '" + name +
            "'");
    }
    // Zips the files, in the given order, into archive.
    void zip(const std::string& archive, const std::vector<std::string>& files) {
        std::string list;
        for (const std::string& f : files) list += " '" + f + "'";
        // An archive left under the same name would be updated by zip instead of replaced, hence
        // the removal first. The entries are stored in the order of the list, which lets a test
        // choose an order that differs from the expected one.
        run("rm -f '" + archive + "' && zip -q '" + archive + "'" + list);
    }
    wxFileName file(const std::string& name) const { return wxFileName(wxString::FromUTF8(path(name).c_str())); }
    // Walks from the first frame to the last and rewinds again, so the animation is left at its
    // start. An animation without frames gives a single -1. The cast is there because walking
    // moves the current index.
    std::vector<int> widths(const CAnimation& animation) {
        std::vector<int> found;
        auto& a = const_cast<CAnimation&>(animation);
        a.rewind();
        for (;;) {
            found.push_back(a.getCurrentFrame() ? a.getCurrentFrame()->GetWidth() : -1);
            if (!a.next()) break;
        }
        a.rewind();
        return found;
    }

    vltest::CTempFolder m_folder;
};

TEST_F(AnimationTest, FramesPlayInTheOrderOfTheirNumbers) {
    picture("frame10.png", 30, 10);
    picture("frame2.png", 20, 10);
    picture("frame1.png", 10, 10);
    // Neither the archive's order (10, 2, 1) nor the alphabetical one (1, 10, 2) gives the
    // expected result, so the frames must have been sorted by number.
    zip("numbers.anm", {"frame10.png", "frame2.png", "frame1.png"});
    CAnimation animation(100);
    ASSERT_TRUE(animation.load(file("numbers.anm")));
    EXPECT_EQ(widths(animation), (std::vector<int>{10, 20, 30}));
}

TEST_F(AnimationTest, EqualNumbersPlayInTheOrderOfTheirNames) {
    picture("b1.png", 30, 10);
    picture("a1.png", 20, 10);
    picture("0.png", 10, 10);
    // The copy is as wide as a1.png, which is why 20 is expected twice: once for a1.png and once
    // for the entry in the folder.
    run("mkdir -p x7 && cp a1.png x7/1.png");
    zip("equal.anm", {"b1.png", "x7/1.png", "a1.png", "0.png"});
    // 0.png counts as 0, and a1.png and b1.png both as 1, so their names decide between them.
    // Loading three times checks that the order of equal numbers does not vary.
    for (int run = 0; run < 3; ++run) {
        CAnimation animation;
        ASSERT_TRUE(animation.load(file("equal.anm")));
        // "x7/1.png" counts as 71: the digits of folders count too.
        EXPECT_EQ(widths(animation), (std::vector<int>{10, 20, 30, 20}));
    }
}

TEST_F(AnimationTest, FrameNumbersComeFromAllDigitsAndOverflowCountsAsZero) {
    struct SCase {
        const char* name;
        int number;
    };
    // The digits are joined across the whole entry name, so "dir3/f4.png" gives 34, and leading
    // zeros do not matter. 2147483647 is the largest int and is kept, 99999999999 does not fit and
    // becomes 0, and a name without digits is 0 as well.
    const SCase cases[] = {{"frame10.png", 10}, {"a.txt", 0}, {"dir3/f4.png", 34}, {"99999999999.png", 0},
                           {"2147483647.png", 2147483647}, {"007.png", 7}};
    for (const SCase& c : cases) EXPECT_EQ(CAnimation::frameNumber(c.name), c.number) << c.name;
}

TEST_F(AnimationTest, EntriesThatAreNoPicturesAreSkipped) {
    run("echo hello > a.txt");
    picture("1.png", 12, 12);
    run("echo broken > 2.png");
    picture("3.gif", 12, 12);
    // One frame is left, from 1.png. The text file, the PNG name with broken content and the GIF,
    // although it is a real picture, are passed over without making the load fail.
    zip("mixed.anm", {"a.txt", "1.png", "2.png", "3.gif"});
    CAnimation animation;
    ASSERT_TRUE(animation.load(file("mixed.anm")));
    EXPECT_EQ(animation.getFrameCount(), 1u);
}

TEST_F(AnimationTest, AnUnreadableOrEmptyFileLoadsNothing) {
    run("touch empty.anm && echo 'not a zip' > text.anm");
    for (const char* name : {"missing.anm", "empty.anm", "text.anm"}) {
        CAnimation animation;
        // A frame is put in first to show that a failed load also drops what the animation held
        // before. The animation owns this bitmap and deletes it.
        animation.addFrame(new wxBitmap(4, 4), true);
        EXPECT_FALSE(animation.load(file(name))) << name;
        EXPECT_TRUE(animation.isEmpty()) << name;
        EXPECT_EQ(animation.getCurrentFrame(), nullptr) << name;
    }
}

TEST_F(AnimationTest, FramesAreScaledToFitTheSizeKeepingTheirAspect) {
    picture("1.png", 40, 20);
    zip("one.anm", {"1.png"});
    struct SCase {
        wxSize size, expected;
    };
    // The 40 x 20 picture takes the smaller of the two factors. For 120 x 120 these are 3 and 6,
    // so it grows to 120 x 60; for 20 x 20 they are 0.5 and 1, so it shrinks to 20 x 10. A size of
    // -1 x -1 leaves it as it is.
    const SCase cases[] = {{wxSize(120, 120), wxSize(120, 60)}, {wxSize(-1, -1), wxSize(40, 20)},
                           {wxSize(20, 20), wxSize(20, 10)}};
    for (const SCase& c : cases) {
        CAnimation animation;
        ASSERT_TRUE(animation.load(file("one.anm"), c.size));
        EXPECT_EQ(animation.getCurrentFrame()->GetSize(), c.expected);
    }
}

// Archives written in the test: one with more entries than the catalogue
// takes, one with an entry that inflates beyond its cap.
TEST_F(AnimationTest, TheCataloguesCapsHoldForAnimations) {
    // One small PNG is encoded in memory and its bytes are reused for the entries, which spares
    // the test thousands of calls to outside programs.
    wxImage red(8, 8);
    red.SetRGB(wxRect(0, 0, 8, 8), 255, 0, 0);
    wxMemoryOutputStream png;
    red.SaveFile(png, wxBITMAP_TYPE_PNG);
    std::vector<char> pngBytes(png.GetLength());
    png.CopyTo(pngBytes.data(), pngBytes.size());
    {
        // The block ends before the archive is loaded. The zip stream, declared last, is destroyed
        // first and writes the archive's directory, then the file is closed.
        wxFileOutputStream out(wxString::FromUTF8(path("many.anm").c_str()));
        wxZipOutputStream zip(out, 0);
        // The upper bound is included, so 10001 entries are written, 0.png to 10000.png. The load
        // refuses such an archive as a whole instead of keeping the first frames.
        for (int i = 0; i <= 10000; ++i) {
            zip.PutNextEntry(wxString::Format("%d.png", i));
            zip.Write(pngBytes.data(), pngBytes.size());
        }
    }
    CAnimation many;
    EXPECT_FALSE(many.load(file("many.anm")));
    {
        wxFileOutputStream out(wxString::FromUTF8(path("large.anm").c_str()));
        wxZipOutputStream zip(out, 9);
        zip.PutNextEntry("1.png");
        std::vector<char> zeros(1 << 20, 0);
        // Writes 65 blocks of 1 MiB, that is 68157440 bytes of zeros. They compress to very
        // little, so the archive stays small while the entry inflates far beyond its size on disk.
        for (int i = 0; i < 65; ++i) zip.Write(zeros.data(), zeros.size());
        zip.PutNextEntry("2.png");
        zip.Write(pngBytes.data(), pngBytes.size());
    }
    CAnimation large;
    // Unlike too many entries, a too large one does not fail the load: it is left out, and the 8
    // pixel wide frame after it is still read.
    ASSERT_TRUE(large.load(file("large.anm")));
    EXPECT_EQ(large.getFrameCount(), 1u);
    EXPECT_EQ(large.getCurrentFrame()->GetWidth(), 8);
}

TEST_F(AnimationTest, TheIntervalIsSharedBySecondWhenNotGiven) {
    struct SCase {
        int interval;
        int frames;
        int expected;
    };
    // An interval of zero or below counts as not given, and 1000 is divided by the number of
    // frames: 4 give 250, and 3 give 333 after rounding down. Without frames the result is the
    // full 1000. A positive interval is returned unchanged, whatever the number of frames.
    const SCase cases[] = {{0, 4, 250}, {-5, 3, 333}, {100, 4, 100}, {0, 0, 1000}, {125, 0, 125}};
    for (const SCase& c : cases) {
        CAnimation animation(c.interval);
        for (int i = 0; i < c.frames; ++i) animation.addFrame(new wxBitmap(2, 2), true);
        EXPECT_EQ(animation.getInterval(), c.expected) << c.interval << " " << c.frames;
    }
}

TEST_F(AnimationTest, NextStopsAtTheLastFrame) {
    CAnimation animation;
    // On an empty animation next must report the end rather than step to a frame that does not
    // exist.
    EXPECT_FALSE(animation.next());
    EXPECT_EQ(animation.getCurrentFrame(), nullptr);
    wxBitmap first(2, 2), second(3, 3);
    // Both bitmaps live on the stack and are added as borrowed, so the animation must not delete
    // them. Comparing addresses shows that it hands out the very bitmaps it was given.
    animation.addFrame(&first, false);
    animation.addFrame(&second, false);
    EXPECT_EQ(animation.getCurrentFrame(), &first);
    EXPECT_TRUE(animation.next());
    EXPECT_EQ(animation.getCurrentFrame(), &second);
    EXPECT_FALSE(animation.next());
    // The failed step leaves the index on the last frame; going back to the first one takes an
    // explicit rewind.
    EXPECT_EQ(animation.getIndex(), 1);
    animation.rewind();
    EXPECT_EQ(animation.getCurrentFrame(), &first);
}

// Counts its own deletions.
class CCountedBitmap : public wxBitmap {
public:
    explicit CCountedBitmap(int* deleted) : wxBitmap(2, 2), m_pDeleted(deleted) {}
    // The animation holds its frames as wxBitmap pointers, and the virtual destructor of the base
    // leads its deletions here.
    ~CCountedBitmap() override { ++*m_pDeleted; }

private:
    int* m_pDeleted;
};

TEST_F(AnimationTest, ClearDeletesOnlyOwnedFrames) {
    int deleted = 0;
    CCountedBitmap borrowed(&deleted);
    {
        peru::P<CAnimation> animation = peru::makeObject<CAnimation>(10);
        animation->addFrame(new CCountedBitmap(&deleted), true);
        animation->addFrame(&borrowed, false);
        animation->addFrame(new CCountedBitmap(&deleted), true);
        // Moves off the first frame, so that the index of 0 after clear is a real reset.
        animation->next();
        animation->clear();
        // The two owned frames are gone and the borrowed one is still alive. A deletion of the
        // borrowed one would have raised the count to 3.
        EXPECT_EQ(deleted, 2);
        EXPECT_TRUE(animation->isEmpty());
        EXPECT_EQ(animation->getIndex(), 0);
        animation->addFrame(new CCountedBitmap(&deleted), true);
        animation->addFrame(&borrowed, false);
    }
    // Leaving the block releases the last reference, and the animation's destruction deletes the
    // one owned frame added after clear. The borrowed bitmap is destroyed only at the end of the
    // test, after this check.
    EXPECT_EQ(deleted, 3);
}

// --- the control ---

wxBitmap solid(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

// Puts a 100 x 100 control on a shown frame and keeps three bitmaps for the tests. The animations
// only borrow these bitmaps, so the fixture deletes them, after the control has let go of its
// animation.
class AnimationControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "animation", wxPoint(50, 50), wxSize(300, 300), wxBORDER_NONE);
        m_control = new CAnimationControl(m_frame);
        m_control->SetSize(0, 0, 100, 100);
        // A second child keeps the frame from stretching its only one.
        new wxWindow(m_frame, wxID_ANY, wxPoint(299, 299), wxSize(1, 1));
        m_frame->Show();
        // The widths are 10, 20 and 30, so shownWidth tells which frame is current.
        for (int i = 0; i < 3; ++i) m_frames.push_back(new wxBitmap(solid(10 + 10 * i, 10, *wxRED)));
    }
    void TearDown() override {
        // The frame goes at the next idle time, which may come after the bitmaps are gone.
        m_control->stop();
        m_control->setAnimation(nullptr);
        m_frame->Destroy();
        // Lets the pending deletion of the frame happen before the bitmaps are deleted.
        vltest::pumpEvents(30);
        for (wxBitmap* frame : m_frames) delete frame;
    }
    // One tick of the control's timer, as the timer would send it.
    void tick() {
        // The event goes straight to the control's handler and is dealt with before the call
        // returns. The tests can thus count exact steps without waiting for the real timer.
        wxTimerEvent event(m_control->getTimer());
        m_control->GetEventHandler()->ProcessEvent(event);
    }
    int shownWidth() const {
        const wxBitmap* frame = m_control->getAnimation()->getCurrentFrame();
        return frame ? frame->GetWidth() : -1;
    }

    wxFrame* m_frame = nullptr;
    CAnimationControl* m_control = nullptr;
    std::vector<wxBitmap*> m_frames;
};

TEST_F(AnimationControlTest, TheTimerHasItsIdAndRunsOnlyWithFrames) {
    EXPECT_EQ(m_control->getTimer().GetId(), 6499);
    EXPECT_EQ(m_control->GetBackgroundStyle(), wxBG_STYLE_CUSTOM);
    EXPECT_TRUE(m_control->getRepeat());
    // Starting must be harmless both without an animation and, further down, with one that has no
    // frames. In neither case may the timer run.
    m_control->start();
    EXPECT_FALSE(m_control->isRunning());
    m_control->setAnimation(peru::makeObject<CAnimation>(50));
    m_control->start();
    EXPECT_FALSE(m_control->isRunning());
    // A late timer event can still arrive when there is nothing to show, so an empty animation has
    // to survive a tick.
    tick();
    m_control->setAnimationFrames(m_frames, 40, false);
    m_control->start();
    EXPECT_TRUE(m_control->isRunning());
    EXPECT_EQ(m_control->getTimer().GetInterval(), 40);
    // No frames while running: the timer stops instead of dividing by none.
    m_control->setAnimationFrames({}, 0, false);
    EXPECT_FALSE(m_control->isRunning());
    // With no interval and no frames the full 1000 is used, as there is no number of frames to
    // divide by.
    EXPECT_EQ(m_control->getAnimation()->getInterval(), 1000);
    m_control->stop();
}

TEST_F(AnimationControlTest, TheEndOfTheFramesStopsOrStartsAgain) {
    struct SCase {
        bool repeat, looping;
        std::vector<int> widths;
        bool runningAtEnd;
    };
    // The first frame, 10 wide, is current before the first tick, so the ticks show 20 and 30 and
    // then meet the end. Without repeating, the frame of 30 stays and the timer stops. Either the
    // control's repeat flag or the animation's own looping flag is enough to go back to 10 and
    // keep running.
    const SCase cases[] = {
        {false, false, {20, 30, 30, 30}, false},
        {true, false, {20, 30, 10, 20}, true},
        {false, true, {20, 30, 10, 20}, true},
    };
    for (const SCase& c : cases) {
        // The looping flag and the index belong to the animation, so a new one is made for each
        // case. The repeat flag belongs to the control and is set again each time.
        peru::P<CAnimation> animation = peru::makeObject<CAnimation>(30);
        for (wxBitmap* frame : m_frames) animation->addFrame(frame, false);
        animation->setLooping(c.looping);
        m_control->setRepeat(c.repeat);
        m_control->setAnimation(animation);
        m_control->start();
        std::vector<int> shown;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            tick();
            shown.push_back(shownWidth());
        }
        EXPECT_EQ(shown, c.widths) << c.repeat << c.looping;
        EXPECT_EQ(m_control->isRunning(), c.runningAtEnd) << c.repeat << c.looping;
        m_control->stop();
    }
}

TEST_F(AnimationControlTest, ExchangingTheAnimationKeepsTheRunningState) {
    peru::P<CAnimation> first = peru::makeObject<CAnimation>(30);
    for (wxBitmap* frame : m_frames) first->addFrame(frame, false);
    peru::P<CAnimation> second = peru::makeObject<CAnimation>(70);
    for (wxBitmap* frame : m_frames) second->addFrame(frame, false);
    // Moves the second animation to its last frame, so that the index of 0 checked below proves
    // that setting an animation rewinds it.
    second->next();
    second->next();

    m_control->setAnimation(first);
    EXPECT_FALSE(m_control->isRunning());
    m_control->setAnimation(second);
    EXPECT_FALSE(m_control->isRunning());
    EXPECT_EQ(second->getIndex(), 0);

    m_control->setAnimation(first);
    m_control->start();
    tick();
    // The second animation is off its first frame again when it replaces the running one. The
    // exchange has to rewind it, take over its interval of 70 and keep the timer going.
    second->next();
    m_control->setAnimation(second);
    EXPECT_TRUE(m_control->isRunning());
    EXPECT_EQ(m_control->getTimer().GetInterval(), 70);
    EXPECT_EQ(m_control->getAnimation().get(), second.get());
    EXPECT_EQ(shownWidth(), 10);
    tick();
    EXPECT_EQ(shownWidth(), 20);
    m_control->stop();
}

TEST_F(AnimationControlTest, TheFrameIsDrawnCentredOnTheBackground) {
    const wxColour back(10, 20, 120);
    m_control->SetBackgroundColour(back);
    // Owned by the fixture: the control may paint until the frame is gone.
    m_frames.push_back(new wxBitmap(solid(40, 20, wxColour(230, 30, 30))));
    m_control->setAnimationFrames({m_frames.back()}, 100, false);
    m_control->Refresh();
    // Carries out the repaint at once instead of leaving it to a later turn of the event loop.
    m_control->Update();
    vltest::CTempFolder folder;
    const wxImage shot = vltest::takeSettledScreenshot(vltest::screenshotFolder(folder.path()) + "/animation-centred.png");
    ASSERT_TRUE(shot.IsOk());
    // The screenshot covers the whole screen, so points of the control are turned into screen
    // coordinates before their pixels are read.
    auto shown = [&](int x, int y) {
        const wxPoint at = m_control->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(shot, at.x, at.y);
    };
    // 40 x 20 in 100 x 100: from (30, 40) to (69, 59).
    EXPECT_EQ(shown(30, 40), wxColour(230, 30, 30));
    EXPECT_EQ(shown(69, 59), wxColour(230, 30, 30));
    // One pixel outside the picture on the left, right, top and bottom, then two points near the
    // control's corners. Together with the two corners above they pin the picture's place and size
    // to the pixel.
    EXPECT_EQ(shown(29, 40), back);
    EXPECT_EQ(shown(70, 59), back);
    EXPECT_EQ(shown(50, 39), back);
    EXPECT_EQ(shown(50, 60), back);
    EXPECT_EQ(shown(2, 2), back);
    EXPECT_EQ(shown(97, 97), back);
}

TEST_F(AnimationControlTest, TheResourceHandlerMakesTheControl) {
    const char* const resources = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxPanel" name="holder">
    <object class="CAnimationControl" name="busy">
      <pos>5,6</pos>
      <size>80,70</size>
    </object>
  </object>
</resource>
)";
    wxXmlResource resource(wxXRC_NO_RELOADING);
    auto* handler = new CAnimationControlXmlHandler;
    // The resource object takes ownership of the handler, so the test does not delete it, although
    // it goes on using the pointer.
    resource.AddHandler(handler);
    // CanHandle is asked directly with a node made by hand, first with the control's class name
    // and then with that of a panel, which it has to turn down.
    wxXmlNode node(wxXML_ELEMENT_NODE, "object");
    node.AddAttribute("class", "CAnimationControl");
    EXPECT_TRUE(handler->CanHandle(&node));
    node.DeleteAttribute("class");
    node.AddAttribute("class", "wxPanel");
    EXPECT_FALSE(handler->CanHandle(&node));
    // Adds the stock handlers, without which the wxPanel around the control could not be created.
    resource.InitAllHandlers();
    auto* document = new wxXmlDocument;
    wxMemoryInputStream stream(resources, strlen(resources));
    ASSERT_TRUE(document->Load(stream));
    // Ownership of the document passes to the resource object here.
    resource.LoadDocument(document, "memory");
    wxPanel* holder = resource.LoadPanel(m_frame, "holder");
    ASSERT_NE(holder, nullptr);
    // The control is looked up by the id made from its resource name. Its window name would not
    // do, as that is "panel" and not "busy".
    auto* control = dynamic_cast<CAnimationControl*>(holder->FindWindow(XRCID("busy")));
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetName(), "panel");
    EXPECT_EQ(control->GetPosition(), wxPoint(5, 6));
    EXPECT_EQ(control->GetSize(), wxSize(80, 70));
    EXPECT_EQ(control->getTimer().GetId(), 6499);
    // Creating the handler by its class name works only when the class is registered with the
    // toolkit's run-time type information. This object is given to no resource, so the test
    // deletes it.
    wxObject* made = wxCreateDynamicObject("CAnimationControlXmlHandler");
    EXPECT_NE(dynamic_cast<CAnimationControlXmlHandler*>(made), nullptr);
    delete made;
}

}  // namespace
