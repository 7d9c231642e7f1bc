// The time line's items in a real row list on the test program's Xvfb, with
// the real thumbnail worker: painting judged on screenshots, clip times and
// texts, subtitle lanes, transitions, and items deleted while their
// thumbnails are being read.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "appbase/tests/ScreenSupport.h"
#include "editor/timeline/DynamicRowListBox.h"
#include "editor/timeline/tests/TrackItemsTestSupport.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicText.h"

using namespace trackitems_test;

// Puts picture, clip, subtitle and transition items into a shown row list and checks them by
// screen pixels, getters and the log. The fixture builds the frame, the list, two rows and a
// thumbnail resolver whose results go to a recording target. A typical test adds items, lets
// painting or an explicit request queue thumbnails, waits for the target to see the run end, then
// takes a screenshot and reads pixels at positions worked out from times. Colour failures are
// printed as CSS text; the printer sits in the global namespace, beside wxColour, because
// googletest finds it by argument-dependent lookup.
void PrintTo(const wxColour& colour, std::ostream* out) { *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string(); }

namespace {

using RowP = peru::P<med::CDynamicRowListBoxRowImpl>;

const wxColour kGrey(80, 80, 80);
const wxColour kBlack(0, 0, 0);
const wxColour kRed(255, 0, 0);

// Smoothed red, as a dotted line comes out.
bool isRed(const wxColour& c) { return c.Red() > 180 && c.Green() < 40 && c.Blue() < 40; }

// Counts the pictures still alive.
std::atomic<int> g_livePictures{0};
// Constructor and destructor keep the count in step with the objects. It is atomic, so it stays
// right whichever thread drops the last reference.
class CCountedPicture : public med::CTrackListBoxPictureItem {
public:
    // Forwards whatever it gets, so addPicture can build this class with the same arguments as the
    // plain picture.
    template <class... A>
    explicit CCountedPicture(A&&... args) : med::CTrackListBoxPictureItem(std::forward<A>(args)...) {
        ++g_livePictures;
    }
    ~CCountedPicture() override { --g_livePictures; }
};

// The frame and list are raw pointers because wxWidgets owns windows: the list is the frame's
// child and goes with it. Items, rows and the resolver are counted references.
class TrackItems : public ::testing::Test {
protected:
    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "items", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
        m_pList = new med::CDynamicRowListBox(m_pFrame, wxID_ANY);
        m_pFrame->SetClientSize(800, 150);
        m_pFrame->Show();
        // Showing and sizing take effect through events; they have to run before positions or
        // screenshots mean anything.
        vltest::pumpEvents(200);
        m_pResolver = peru::makeObject<med::CTrackListBoxVideoItemResolver>(&m_target);
        m_pResolver->setFinishedHandler(&m_target);
        m_pPictures = peru::makeObject<med::CDynamicRowListBoxRowImpl>();
        m_pPictures->setHeight(65);
        m_pSubtitles = peru::makeObject<med::CDynamicRowListBoxRowImpl>();
        m_pSubtitles->setHeight(36);
        m_pList->addRow(m_pPictures);
        m_pList->addRow(m_pSubtitles);
        // 50 pixels a second: an item from 1.0 to 4.0 is 150 pixels wide. The pixel offsets in the
        // tests rest on this unless they set another zoom.
        m_pList->setZoom(50);
    }
    // The order matters: queued work is dropped first, then the worker is waited for, and only
    // then do the items and the list they point to go away. The wait pumps events, up to 20
    // seconds, so that anything posted to this thread is still handled. Destroy on a frame is
    // deferred, which is why events run once more at the end.
    void TearDown() override {
        m_pResolver->clear();
        vltest::pumpEventsUntil([&] { return !m_pResolver->isWorkerRunning(); }, 20000);
        m_pPictures->removeAllItems();
        m_pSubtitles->removeAllItems();
        if (m_pFrame) m_pFrame->Destroy();
        vltest::pumpEvents(50);
    }

    // T picks the class to build. The item is held both by the row and by the returned pointer, so
    // a test can go on using it after taking it out of the row.
    template <class T = med::CTrackListBoxPictureItem>
    peru::P<T> addPicture(const std::string& path, double start, double end) {
        auto item = peru::makeObject<T>(m_pList, m_pResolver, m_pPictures.get(), fileName(path), start, end);
        m_pPictures->addItem(item);
        return item;
    }
    peru::P<med::CTrackListBoxVideoClipItem> addClip(double start, double end) {
        auto item = peru::makeObject<med::CTrackListBoxVideoClipItem>(m_pList, m_pResolver, m_pPictures.get(),
                                                                      fileName(colourClip()), start, end);
        m_pPictures->addItem(item);
        return item;
    }
    // The window position of a time in the picture row.
    wxPoint at(double time, int row = 0) {
        // A time can map to several positions; the first is taken, and at() throws if there is
        // none. The row's top is added, so the result is in the list's own coordinates.
        const wxPoint p = m_pList->timeToPositions(time).at(0);
        return wxPoint(p.x, p.y + m_pList->getRowTop(row));
    }
    // Refresh only marks the list as dirty; Update paints it at once. Tests also rely on this
    // paint to make items build their cached bitmaps and ask for thumbnails.
    wxImage screenshot(const std::string& name) {
        m_pList->Refresh();
        m_pList->Update();
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/" + name + ".png");
    }
    // Screenshots show the screen, so a point in the list is converted to screen coordinates
    // first.
    wxColour pixel(const wxImage& image, const wxPoint& p) {
        const wxPoint s = m_pList->ClientToScreen(p);
        return vltest::pixelAt(image, s.x, s.y);
    }
    // The context the row hands an item that starts at start.
    med::SRowPaintContext itemContext(double start) {
        med::SRowPaintContext context;
        context.matrix = m_pList->getTimeMatrix(true);
        context.rcContent = m_pList->getContentRect();
        return context.shifted(start, 0.0);
    }

    vltest::CTempFolder m_folder;
    wxFrame* m_pFrame = nullptr;
    med::CDynamicRowListBox* m_pList = nullptr;
    CRecordingTarget m_target;
    peru::P<med::CTrackListBoxVideoItemResolver> m_pResolver;
    RowP m_pPictures, m_pSubtitles;
};

TEST_F(TrackItems, APictureIsAGreyBoxWithItsThumbnailCentredAndFailedPicturesAreRed) {
    auto item = addPicture(picture("white.jpg", "white"), 1.0, 4.0);
    auto failed = addPicture(picture("blue.jpg", "blue"), 5.0, 7.0);
    // 0.08 seconds are 4 pixels, less than the 8 that the box's margins take up, so no fitted
    // thumbnail can go inside.
    auto narrow = addPicture(picture("white.jpg", "white"), 8.0, 8.08);
    item->requestPreview();
    narrow->requestPreview();
    // Previews arrive from the worker; a screenshot taken earlier could show the boxes still
    // empty.
    ASSERT_TRUE(m_target.waitForRuns());
    failed->markFailed();
    const wxImage image = screenshot("pictures");
    // 150 x 65: the 256 x 144 canvas fitted into 142 x 57 is 101 x 57 at (24, 4).
    const wxPoint left = at(1.0);
    // The list draws its own top line over the row's first pixels.
    EXPECT_EQ(pixel(image, left + wxPoint(0, 30)), kBlack);
    EXPECT_EQ(pixel(image, left + wxPoint(1, 1)), kGrey);
    EXPECT_EQ(pixel(image, left + wxPoint(75, 64)), kBlack);
    // These three points lie in the grey margin: the canvas covers x 24 to 124 and y 4 to 60, so x
    // 3, y 2 and y 62 are just outside it.
    EXPECT_EQ(pixel(image, left + wxPoint(3, 32)), kGrey);
    EXPECT_EQ(pixel(image, left + wxPoint(75, 2)), kGrey);
    EXPECT_EQ(pixel(image, left + wxPoint(75, 62)), kGrey);
    EXPECT_TRUE(near(pixel(image, left + wxPoint(75, 32)), *wxWHITE, 10)) << pixel(image, left + wxPoint(75, 32));
    // The picture's sides on the 16:9 canvas stay black.
    EXPECT_EQ(pixel(image, left + wxPoint(27, 32)), kBlack);
    // The narrow item's preview is a pixel of its own.
    const wxColour preview = pixel(image, at(8.0) + wxPoint(3, 32));
    EXPECT_NE(preview, kGrey);
    EXPECT_NE(preview, kBlack);
    EXPECT_EQ(pixel(image, at(6.0) + wxPoint(0, 30)), kRed);
    // Once its preview is there a picture no longer asks for priority; the failed one, which never
    // got any, still does.
    EXPECT_FALSE(item->needsPrioritize());
    EXPECT_TRUE(failed->needsPrioritize());
}

// The strip places the thumbnail as it arrived: translucent pixels too come out as they
// did through a bitmap made from it and turned back into an image.
TEST_F(TrackItems, APicturesStripShowsItsThumbnailAsItsBitmapShowedIt) {
    wxImage thumbnail(192, 144);
    thumbnail.InitAlpha();
    for (int y = 0; y < thumbnail.GetHeight(); ++y) {
        for (int x = 0; x < thumbnail.GetWidth(); ++x) {
            // The factors make neighbouring pixels differ, and the masks wrap the values at 256.
            // Alpha runs through the whole range from 0 to 255, so opaque, clear and half-clear
            // pixels are all blended.
            thumbnail.SetRGB(x, y, (x * 7) & 255, (y * 5) & 255, (x * y) & 255);
            thumbnail.SetAlpha(x, y, (x + 3 * y) & 255);
        }
    }
    // Hands the item its thumbnail directly through an event, without the worker, and paints it
    // onto a black bitmap as large as the list. The item is removed again, so both calls start
    // from the same row.
    const auto strip = [&](const wxImage& image) {
        auto item = addPicture(picture("white.jpg", "white"), 1.0, 4.0);
        med::CTrackListBoxItemResolverCommandEvent event(item.get());
        event.add(0.0, new wxImage(image));
        item->onThumbnailsResolved(event);
        const wxSize size = m_pList->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // Scoped so that the bitmap is released before it is converted.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            item->paint(dc, itemContext(1.0));
        }
        m_pPictures->removeItem(item.get());
        return bitmap.ConvertToImage();
    };
    const wxImage placed = strip(thumbnail), throughBitmap = strip(wxBitmap(thumbnail).ConvertToImage());
    ASSERT_EQ(placed.GetSize(), throughBitmap.GetSize());
    // Three bytes a pixel; the sizes were asserted equal just before, so the comparison stays
    // inside both buffers.
    const size_t bytes = size_t(placed.GetWidth()) * size_t(placed.GetHeight()) * 3;
    EXPECT_EQ(std::memcmp(placed.GetData(), throughBitmap.GetData(), bytes), 0);
    // The thumbnail is there: the strip is not all one colour.
    EXPECT_NE(placed.GetRed(at(2.5).x, at(2.5).y + 32), placed.GetRed(at(2.5).x + 1, at(2.5).y + 32));
}

// From 1.0 to 3.0 is 100 pixels, so the frame's sides are at x 0 and 100. Its lower edge is at y
// 65, one past the last pixel of the 65-pixel row. Column 0 is black on an unselected picture, so
// red there comes from the selection.
TEST_F(TrackItems, ASelectedPictureGetsARedFrame) {
    auto item = addPicture(picture("white.jpg", "white"), 1.0, 3.0);
    m_pList->selectItem(item.get(), false);
    const wxImage image = screenshot("selected");
    const wxPoint left = at(1.0);
    EXPECT_EQ(pixel(image, left + wxPoint(50, 65)), kRed);
    EXPECT_EQ(pixel(image, left + wxPoint(0, 30)), kRed);
    EXPECT_EQ(pixel(image, left + wxPoint(100, 30)), kRed);
}

TEST_F(TrackItems, ClipTimesFollowTheCutsAndTheCutMarksAreDottedRedLines) {
    auto clip = addClip(0.0, 10.0);
    clip->setInPoint(1.0);
    clip->setCuts({{2.0, 4.0}, {10.0, 11.0}});
    // Clip time plus in point, plus the length of each cut already passed. 1.5 + 1 = 2.5 is past
    // the cut at 2, so 2 seconds are added: 4.5. 7.0 + 1 + 2 = 10 is just where the second cut
    // starts and does not skip it yet. 7.5 gives 10.5, which is past it, so one more second makes
    // 11.5.
    EXPECT_DOUBLE_EQ(clip->toMediaTime(1.5), 4.5);
    EXPECT_DOUBLE_EQ(clip->toMediaTime(7.0), 10.0);
    EXPECT_DOUBLE_EQ(clip->toMediaTime(7.5), 11.5);
    // The way back: media time 2 is 1 second after the in point, and media time 10, less the in
    // point and the 2 seconds cut, is 7.
    EXPECT_EQ(clip->getCutMarkTimes(), (std::vector<double>{1.0, 7.0}));
    const wxImage image = screenshot("cuts");
    for (double mark : {1.0, 7.0}) {
        int red = 0;
        // Counts red pixels down the row's 65 lines. The upper limit of 55 rules out a solid line,
        // the lower one of 10 a missing or very sparse one.
        for (int y = 0; y < 65; ++y) red += isRed(pixel(image, at(mark) + wxPoint(0, y))) ? 1 : 0;
        EXPECT_GE(red, 10) << mark;
        EXPECT_LE(red, 55) << mark;
    }
    int redBeside = 0;
    for (int y = 0; y < 65; ++y) redBeside += isRed(pixel(image, at(3.0) + wxPoint(0, y))) ? 1 : 0;
    EXPECT_EQ(redBeside, 0);
    // The screenshot's paint left a cached bitmap. Changing the cuts or the in point must drop it,
    // or the list would go on showing the old frames; the paint in between builds it anew so that
    // both setters are tested.
    EXPECT_TRUE(clip->hasCachedBitmap());
    clip->setCuts({});
    EXPECT_FALSE(clip->hasCachedBitmap());
    screenshot("cuts-again");
    EXPECT_TRUE(clip->hasCachedBitmap());
    clip->setInPoint(0.5);
    EXPECT_FALSE(clip->hasCachedBitmap());
}

TEST_F(TrackItems, AClipShowsItsFramesInCellsAndAsksForThemOnce) {
    // With the worker stopped, the requests made by the first paint stay queued and can be
    // counted.
    m_pResolver->stop();
    auto clip = addClip(0.0, 10.0);
    screenshot("clip-cells");
    const int cells = m_pResolver->getPendingCount();
    EXPECT_GE(cells, 1);
    EXPECT_FALSE(clip->needsRequest());
    m_pResolver->startThread();
    ASSERT_TRUE(m_target.waitForRuns());
    EXPECT_EQ(clip->getThumbnailCount(), cells);
    const wxImage image = screenshot("clip-frames");
    // The first cell: 55 x 55 at (10, 5), its 50 x 50 thumbnail at (12, 7);
    // the frame of the cell's centre time, red.
    EXPECT_TRUE(near(pixel(image, at(0.0) + wxPoint(37, 32)), kRed, 40)) << pixel(image, at(0.0) + wxPoint(37, 32));
    // The second paint found its frames in place, so nothing new is queued and the target still
    // counts a single finished run.
    EXPECT_EQ(m_pResolver->getPendingCount(), 0);
    EXPECT_EQ(m_target.finished, 1);
}

TEST_F(TrackItems, ANarrowClipShowsOneCellAtItsInPointAndALongOneAtMostTwenty) {
    m_pResolver->stop();
    auto narrow = addClip(0.0, 2.0);
    narrow->setInPoint(2.5);
    auto wide = addClip(3.0, 600.0);
    // At 20 pixels a second the narrow clip is 40 pixels wide and gets one cell. The other one is
    // 11940 pixels wide but stops at 20 cells: 21 requests in all, in one queue for each clip.
    m_pList->setZoom(20);
    screenshot("narrow-clip");
    EXPECT_EQ(m_pResolver->getQueueCount(), 2);
    EXPECT_EQ(m_pResolver->getPendingCount(), 21);
    m_pResolver->clear();
    m_pResolver->startThread();
    // Both have to go: the thumbnails so that the clip asks again, the cached bitmap so that the
    // paint does not just reuse it. The wide clip is left as it was and asks for nothing, so
    // exactly one thumbnail arrives.
    narrow->clearThumbnails();
    narrow->clearCachedBitmap();
    screenshot("narrow-clip-again");
    ASSERT_TRUE(m_target.waitForRuns());
    ASSERT_EQ(m_target.received.size(), 1u);
    // A single cell shows the frame at the in point itself, 2.5, not the one at the middle of the
    // clip, 3.5.
    EXPECT_EQ(m_target.received[0].time, 2.5);
    EXPECT_TRUE(near(m_target.received[0].centre, wxColour(0, 0, 255), 40));
}

TEST_F(TrackItems, AClipTellsItsFileSizeAndDecoders) {
    const std::string file = colourClip();
    // Decoder names depend on the machine's media libraries, so the expected ones are read from
    // the engine instead of being written down here.
    auto info = CEngineEnvironment::engine->readMediaInfoEx(wxString::FromUTF8(file.c_str()), 0, 0, 0.0, 1, nullptr);
    ASSERT_TRUE(info);
    // The log's length before the clip is made. Searching from there keeps lines from earlier
    // clips of the same file from matching.
    const size_t logged = vltest::readFile(logPath()).size();
    auto clip = addClip(0.0, 5.0);
    EXPECT_EQ(clip->getToolTip(), "Filename: clip.mp4\nVideo size: 640x360\nAspect ratio: 16:9");
    EXPECT_EQ(clip->getShortInfoText(), "clip.mp4\n640x360\n16:9");
    EXPECT_TRUE(clip->hasAudio());
    EXPECT_EQ(clip->getVideoSize(), wxSize(640, 360));
    ASSERT_TRUE(clip->getFullSizeReader());
    ASSERT_TRUE(clip->getSmallFrameReader());
    EXPECT_EQ(clip->getFullSizeReader()->getSizeMode(), 0);
    EXPECT_EQ(clip->getSmallFrameReader()->getSizeMode(), 1);
    EXPECT_TRUE(clip->getSmallFrameReader()->isOpen());
    const std::string expected = "Videofile opened: clip.mp4\nDecoders used (Video/Audio): " +
                                 info->getVideoDecoder().utf8_string() + "/" +
                                 info->getAudioDecoder().utf8_string() + "\nInfos (Width/Height/Aspect): 640/360/16:9";
    EXPECT_NE(vltest::readFile(logPath()).find(expected, logged), std::string::npos) << expected;
}

TEST_F(TrackItems, AClipWithoutMediaInformationGetsDefaultsAndAWarning) {
    const std::string path = picturetest::CPictures::get().path("broken.mp4");
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the clip opens it.
    std::ofstream(path) << "no video";
    const size_t logged = vltest::readFile(logPath()).size();
    peru::P<med::CTrackListBoxVideoClipItem> clip;
    try {
        clip = peru::makeObject<med::CTrackListBoxVideoClipItem>(m_pList, m_pResolver, m_pPictures.get(),
                                                                 fileName(path), 0.0, 5.0);
    } catch (const med::IError& e) {
        // A file that cannot be read must not make the constructor throw. FAIL also returns, so
        // the empty pointer is not used below.
        FAIL() << e.getString();
    }
    EXPECT_EQ(clip->getToolTip(), "Filename: broken.mp4\nVideo size: 0x0\nAspect ratio: unknown");
    EXPECT_FALSE(clip->hasAudio());
    EXPECT_FALSE(clip->getFullSizeReader());
    const std::string log = vltest::readFile(logPath()).substr(logged);
    EXPECT_NE(log.find("without media information"), std::string::npos) << log;
    EXPECT_NE(log.find("Infos (Width/Height/Aspect): 0/0/unknown"), std::string::npos) << log;
}

TEST_F(TrackItems, SubtitlesLieInLanesAndShowTheirStateInColour) {
    struct SCase {
        int lane, specialUse;
        bool editing;
        wxColour colour;
    };
    // The third case is both in special use and being edited: red wins over the dark green.
    const SCase cases[] = {{0, 0, false, wxColour(0, 255, 0)},
                           {1, 1, false, wxColour(0, 140, 0)},
                           {2, 1, true, kRed},
                           {5, 0, false, wxColour(0, 255, 0)}};
    std::vector<peru::P<med::CTrackListBoxSubtitleItem>> items;
    double start = 0.5;
    for (const SCase& c : cases) {
        auto item = peru::makeObject<med::CTrackListBoxSubtitleItem>(m_pSubtitles.get(), start, start + 2.0,
                                                                     graphics::newGraphicDocument());
        item->setLane(c.lane);
        item->setSpecialUse(c.specialUse);
        item->setEditing(c.editing);
        m_pSubtitles->addItem(item);
        items.push_back(item);
        // Items last 2 seconds and start 3 apart, so they never overlap, whatever their lanes.
        start += 3.0;
    }
    const med::SRowPaintContext context = itemContext(0.5);
    const wxRect lane0 = items[0]->getLaneRect(context);
    // A quarter of the 36-pixel row. Lane n starts 9 * n pixels down, and numbers above 4 are
    // treated as 4, which is why lanes 4 and 5 give the same rectangle, 36 pixels down.
    EXPECT_EQ(lane0.height, 9);
    items[0]->setLane(1);
    EXPECT_EQ(items[0]->getLaneRect(context).y, lane0.y + 9);
    items[0]->setLane(5);
    const wxRect lane5 = items[0]->getLaneRect(context);
    items[0]->setLane(4);
    EXPECT_EQ(items[0]->getLaneRect(context), lane5);
    EXPECT_EQ(lane5.y, lane0.y + 36);
    // Back to the lane its case names; the hit tests and the colour check below count on it.
    items[0]->setLane(0);
    // Hit only inside the lane.
    EXPECT_TRUE(items[0]->hitTest(lane0.x + 10, lane0.y + 4, context));
    // 13 pixels down is 9 + 4, the middle of lane 1: same time, wrong lane.
    EXPECT_FALSE(items[0]->hitTest(lane0.x + 10, lane0.y + 13, context));

    const wxImage image = screenshot("subtitles");
    for (size_t i = 0; i < items.size(); ++i) {
        const int lane = std::min(cases[i].lane, 4);
        // Lane 4 of a 36-pixel row lies below it: the frame is taller.
        if (lane == 4) continue;
        // Row 1 holds the subtitles. The point is 20 pixels into the item and in the middle of its
        // lane, for lane 2 at 9 * 2 + 4 = 22 pixels down.
        const wxPoint p = at(items[i]->getStartTime(), 1) + wxPoint(20, 9 * lane + 4);
        EXPECT_EQ(pixel(image, p), cases[i].colour) << i;
    }
}

// The shape comes first in the document but has no text, so it is passed over, and the line break
// turns into a space. A document with shapes alone gives an empty tooltip.
TEST_F(TrackItems, ASubtitlesTooltipIsItsFirstTextOnOneLine) {
    auto document = graphics::newGraphicDocument();
    auto shape = graphics::newGraphicShape();
    document->add(shape.get());
    auto text = graphics::newGraphicText();
    static_cast<graphics::CGraphicText*>(text.get())->setPlainText("Hello\nworld", false);
    document->add(text.get());
    auto item = peru::makeObject<med::CTrackListBoxSubtitleItem>(m_pSubtitles.get(), 0.0, 2.0, document);
    EXPECT_EQ(item->getToolTip(), "Hello world");
    EXPECT_TRUE(item->isResizable());
    EXPECT_DOUBLE_EQ(item->getFadeDuration(), -1.0);
    auto plain = graphics::newGraphicDocument();
    plain->add(graphics::newGraphicShape().get());
    EXPECT_EQ(peru::makeObject<med::CTrackListBoxSubtitleItem>(m_pSubtitles.get(), 0.0, 2.0, plain)->getToolTip(), "");
    EXPECT_EQ(item->getElementCount(), 2);
}

TEST_F(TrackItems, TransitionsAreNeverHitNorCountedAndDrawTranslucentWithTheirIcon) {
    // Taken while the row is still empty: the blend check needs the colours that lie under the
    // transitions.
    const wxImage before = screenshot("no-transitions");
    // The function needs its namespace here, because the new variable already hides its name
    // within its own initialiser.
    auto picture = addPicture(trackitems_test::picture("white.jpg", "white"), 0.0, 1.0);
    auto wide = peru::makeObject<med::CTrackListBoxVideoTransitionItem>(m_pPictures.get(), 2.0, 6.0);
    auto narrow = peru::makeObject<med::CTrackListBoxVideoTransitionItem>(m_pPictures.get(), 8.0, 10.0);
    wxImage icon(20, 20);
    icon.SetRGB(wxRect(0, 0, 20, 20), 255, 0, 0);
    wide->setTransition(peru::makeObject<CTestTransition>(icon));
    narrow->setTransition(peru::makeObject<CTestTransition>(icon));
    m_pPictures->addItem(wide);
    m_pPictures->addItem(narrow);
    // The transitions reach to 10.0, yet the row ends with the picture at 1.0.
    EXPECT_DOUBLE_EQ(m_pPictures->getEndTime(), 1.0);
    EXPECT_EQ(wide->getLayer(), -10);
    int ox = 0, oy = 0, index = -1;
    const wxPoint inside = at(3.0) + wxPoint(0, 30);
    EXPECT_FALSE(m_pList->hitTest(inside.x, inside.y, ox, oy, index));
    const wxImage image = screenshot("transitions");
    // Skin colour 3 at alpha 170 over what was there.
    const auto blended = [&](const wxPoint& p) {
        const wxColour under = pixel(before, p);
        return wxColour((170 * 190 + 85 * under.Red()) / 255, (170 * 190 + 85 * under.Green()) / 255,
                        (170 * 190 + 85 * under.Blue()) / 255);
    };
    // An icon at most 120 wide in 200 pixels starts no further left than x 40, so x 20 shows the
    // blend alone.
    const wxPoint edge = at(2.0) + wxPoint(20, 30);
    EXPECT_TRUE(near(pixel(image, edge), blended(edge), 4)) << pixel(image, edge) << " " << blended(edge);
    // 200 pixels wide: the icon, fitted into 120, sits in the middle.
    EXPECT_EQ(pixel(image, at(4.0) + wxPoint(0, 30)), kRed);
    // 100 pixels wide: no icon.
    const wxPoint middle = at(9.0) + wxPoint(0, 30);
    EXPECT_TRUE(near(pixel(image, middle), blended(middle), 4)) << pixel(image, middle);
    EXPECT_TRUE(wide->hasCachedBitmap());
    // A null transition is accepted, and like any change it has to drop the bitmap that still
    // shows the old icon.
    wide->setTransition(nullptr);
    EXPECT_FALSE(wide->hasCachedBitmap());
}

TEST_F(TrackItems, PicturesDeletedWhileTheirThumbnailsAreReadAreAllFreed) {
    m_target.forward = true;
    std::vector<peru::P<CCountedPicture>> items;
    for (int i = 0; i < 50; ++i)
        items.push_back(addPicture<CCountedPicture>(picture(i % 2 ? "white.jpg" : "blue.jpg", i % 2 ? "white" : "blue"),
                                                    i * 1.0, i + 1.0));
    // No other test builds counted pictures, so the count starts at zero and is exact here.
    EXPECT_EQ(g_livePictures.load(), 50);
    for (auto& item : items) item->requestPreview();
    // Every second picture loses its place in the row and then the test's own reference while
    // requests are still outstanding. The short pump after each lets reading and delivery go on,
    // so the deletions fall at different stages of the work.
    for (size_t i = 0; i < items.size(); i += 2) {
        m_pPictures->removeItem(items[i].get());
        items[i].reset();
        vltest::pumpEvents(5);
    }
    ASSERT_TRUE(m_target.waitForRuns());
    m_target.received.clear();
    // The row and the vector each hold references to the 25 pictures left; both must let go before
    // the count can reach zero.
    m_pPictures->removeAllItems();
    items.clear();
    // Waits up to 10 seconds with events running instead of checking at once, since a last
    // reference may only go when a pending event is handled.
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return g_livePictures.load() == 0; }, 10000)) << g_livePictures.load();
}

}  // namespace
