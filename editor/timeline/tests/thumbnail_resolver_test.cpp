// The thumbnail worker's queue and results, with a plain event handler as the
// time line: pictures made with convert, a clip of colour segments made with
// ffmpeg, and seams for a throwing loader and a worker that cannot start.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "editor/shell/Error.h"
#include "editor/timeline/tests/TrackItemsTestSupport.h"

using namespace trackitems_test;

namespace {

using ResolverP = peru::P<med::CTrackListBoxVideoItemResolver>;
using PictureP = peru::P<med::CTrackListBoxPictureItem>;
using ClipP = peru::P<med::CTrackListBoxVideoClipItem>;

// Holds the worker inside the loader until released.
class CGate {
public:
    // Marks the gate as entered before blocking, so a test can tell that the loader is inside. The
    // condition wait gives up the mutex, which lets waitEntered and open proceed meanwhile.
    void wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_bEntered = true;
        m_entered.notify_all();
        m_released.wait(lock, [this] { return m_bOpen; });
    }
    // Gives up after 20 seconds and returns false, so a loader that is not called fails the test
    // instead of hanging it. The predicate also covers a loader that entered before this call.
    bool waitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_entered.wait_for(lock, std::chrono::seconds(20), [this] { return m_bEntered; });
    }
    // The gate stays open for good: m_bOpen is not reset, so a later wait returns at once.
    // OneFinishedEventPerRunAlsoWhenStopped needs this, as its loader passes the same gate for
    // both pictures.
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_entered, m_released;
    bool m_bEntered = false;
    bool m_bOpen = false;
};

// Counts the reader registry's time look-ups: one per graph build and frame.
class CCountingClock : public med::IPlexoVideoClock {
public:
    // Time stands still at 0 and sleep returns at once, so only the number of look-ups matters to
    // a test.
    long now() override {
        ++calls;
        return 0;
    }
    void sleep(int) override {}
    // Atomic because the worker's reader raises it while the test's thread reads it.
    std::atomic<int> calls{0};
};

// Each test gets a fresh resolver and target. Items are built around the resolver, their requests
// go into its queue, and the results come back to m_target as events while waitForRuns is waiting.
class ThumbnailResolver : public ::testing::Test {
protected:
    void SetUp() override {
        // The same target takes the thumbnail events and, through setFinishedHandler, the end of
        // each run. Both therefore land in one list, m_target.ids, and their order can be
        // compared.
        m_pResolver = peru::makeObject<med::CTrackListBoxVideoItemResolver>(&m_target);
        m_pResolver->setFinishedHandler(&m_target);
    }
    void TearDown() override {
        // Emptied before the restart, so that entries a test left waiting are not worked during
        // the tear-down.
        m_pResolver->clear();
        m_pResolver->startThread();
        // Every run ends before the target goes.
        vltest::pumpEventsUntil([&] { return !m_pResolver->isWorkerRunning(); }, 20000);
        // Lets events that are still waiting for m_target reach it while it exists.
        vltest::pumpEvents(20);
    }
    PictureP pictureItem(const std::string& path) {
        return peru::makeObject<med::CTrackListBoxPictureItem>(nullptr, m_pResolver, nullptr, fileName(path), 0.0,
                                                               1.0);
    }
    ClipP clipItem() {
        // The clip spans 0.0 to 5.0 and has five colour segments, so 0.5, 1.5 and so on up to 4.5
        // each fall in the middle of one.
        return peru::makeObject<med::CTrackListBoxVideoClipItem>(nullptr, m_pResolver, nullptr,
                                                                 fileName(colourClip()), 0.0, 5.0);
    }
    // The items whose thumbnails arrived, in order, each once in a row.
    std::vector<med::CTrackListBoxVideoItem*> deliveryOrder() const {
        // Only neighbours are merged: thumbnails for A, A, B give {A, B}, but A, B, A gives three
        // entries, so work on two items that got mixed up would show.
        std::vector<med::CTrackListBoxVideoItem*> order;
        for (const auto& t : m_target.received)
            if (order.empty() || order.back() != t.item.get()) order.push_back(t.item.get());
        return order;
    }

    // Declared before the resolver because members are destroyed in reverse order: the fixture
    // lets go of the resolver before the handler it was given is destroyed.
    CRecordingTarget m_target;
    ResolverP m_pResolver;
};

TEST_F(ThumbnailResolver, APictureGivesOneFittedThumbnailWithItsDateAndTheTooltipShowsIt) {
    PictureP item = pictureItem(picture("dated.jpg", "blue", "2019:07:14 10:20:30"));
    // Until a thumbnail brings a date, the tooltip is the file's name without its extension.
    EXPECT_EQ(item->getToolTip(), "dated");
    item->requestPreview();
    ASSERT_TRUE(m_target.waitForRuns());
    // 6356 is the id of the event that carries thumbnails, 6363 reports an item that failed, and
    // 6364 closes a run.
    ASSERT_EQ(m_target.count(6356), 1);
    EXPECT_EQ(m_target.count(6363), 0);
    const auto& t = m_target.received.at(0);
    EXPECT_EQ(t.item.get(), item.get());
    EXPECT_EQ(t.time, 0.0);
    // The box is 256 by 144 (16:9). A 4:3 picture is limited by the height: 144 * 4 / 3 = 192,
    // with no bars added at the sides.
    EXPECT_EQ(t.size, wxSize(192, 144));
    EXPECT_TRUE(near(t.centre, wxColour(0, 0, 255), 10));
    ASSERT_TRUE(t.date.IsValid());
    const wxDateTime expected(14, wxDateTime::Jul, 2019, 10, 20, 30);
    EXPECT_EQ(t.date, expected);
    // The expected text is formatted by the same wxDateTime call, so the test does not depend on
    // the locale's date format.
    EXPECT_EQ(item->getToolTip(), "dated\n" + expected.Format());
    ASSERT_NE(item->getThumbnailAt(0.0), nullptr);
    EXPECT_EQ(item->getThumbnailAt(0.0)->GetSize(), wxSize(192, 144));
    EXPECT_FALSE(item->isFailed());
    EXPECT_EQ(m_pResolver->getQueueCount(), 0);
    EXPECT_EQ(m_pResolver->getCurrentFile(), "");
}

TEST_F(ThumbnailResolver, AnUnreadablePictureGivesOneFailureAndItsNameIsTakenOnce) {
    const std::string path = picturetest::CPictures::get().path("broken.jpg");
    // The file exists but holds plain text, so decoding is what fails. A file that does not exist
    // takes another path: a placeholder thumbnail and no 6363.
    std::ofstream(path) << "no picture";
    PictureP item = pictureItem(path);
    item->requestPreview();
    ASSERT_TRUE(m_target.waitForRuns());
    EXPECT_EQ(m_target.ids, (std::vector<int>{6363, 6364}));
    ASSERT_EQ(m_target.failedItems.size(), 1u);
    EXPECT_EQ(m_target.failedItems[0].get(), item.get());
    EXPECT_TRUE(item->isFailed());
    EXPECT_EQ(m_pResolver->getQueueCount(), 0);
    // What the time line does with the failure event.
    m_pResolver->addFailedName(item->getFile().GetFullName());
    // Taking the names also empties the list, which is why the second call below finds nothing.
    const wxArrayString names = m_pResolver->takeFailedNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "broken.jpg");
    EXPECT_TRUE(m_pResolver->takeFailedNames().empty());
}

// Near-white pixels in the upper and the lower half: the engine's placeholder
// writes "File not found" above and the file's name below.
std::pair<int, int> whiteHalves(const wxImage& image) {
    // Integer division sets the border: at height 144 rows 0 to 71 are upper and 72 to 143 lower;
    // at an odd height the middle row counts as lower. All three channels must exceed 200, so
    // strong single colours are not counted.
    int upper = 0, lower = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) > 200 && image.GetGreen(x, y) > 200 && image.GetBlue(x, y) > 200)
                ++(y < image.GetHeight() / 2 ? upper : lower);
    return {upper, lower};
}

TEST_F(ThumbnailResolver, AMissingPictureStaysWithTheEnginesFileNotFoundPictureAndIsNamedOnce) {
    const std::string path = (timeline_test::home() / "moved-away") + "/holiday.jpg";
    PictureP item = pictureItem(path);
    item->requestPreview();
    ASSERT_TRUE(m_target.waitForRuns());
    // A missing file counts as a delivered thumbnail, not as a failure: 6356 arrives, 6363 does
    // not, and the item is marked missing instead of failed.
    EXPECT_EQ(m_target.ids, (std::vector<int>{6356, 6364}));
    EXPECT_FALSE(item->isFailed());
    EXPECT_TRUE(item->isMissing());
    ASSERT_EQ(m_target.received.size(), 1u);
    // The placeholder fills the whole 16:9 box, 144 * 16 / 9 = 256 wide, unlike the 4:3 picture
    // that came out 192 wide.
    EXPECT_EQ(m_target.received[0].size, wxSize(256, 144));
    EXPECT_FALSE(m_target.received[0].date.IsValid());
    const wxBitmap* thumbnail = item->getThumbnailAt(0.0);
    ASSERT_NE(thumbnail, nullptr);
    const auto [upper, lower] = whiteHalves(thumbnail->ConvertToImage());
    // A low bound in each half is enough to show that both lines of text were drawn, without tying
    // the test to a font.
    EXPECT_GT(upper, 20);
    EXPECT_GT(lower, 20);
    const wxArrayString missing = m_pResolver->takeMissingNames();
    ASSERT_EQ(missing.size(), 1u);
    // Missing files are listed with their full path, whereas the failed list above held only the
    // bare file name.
    EXPECT_EQ(missing[0], wxString::FromUTF8(path));
    EXPECT_TRUE(m_pResolver->takeFailedNames().empty());

    // Asked again (a rotation), it is shown again but not named again.
    item->clearThumbnails();
    item->requestPreview();
    // The argument is the total of runs since the test began, so 2 waits for the second one.
    ASSERT_TRUE(m_target.waitForRuns(2));
    EXPECT_EQ(m_target.count(6356), 2);
    EXPECT_EQ(m_target.count(6363), 0);
    // The list was emptied by the first take, so an empty result now means that the second run did
    // not add the name again.
    EXPECT_TRUE(m_pResolver->takeMissingNames().empty());
    EXPECT_TRUE(item->isMissing());
}

// A clip whose file is missing stays: each cell the engine's placeholder (its
// dark grey ground) fitted in, the clip named once, and its words say so.
TEST_F(ThumbnailResolver, AMissingClipShowsTheEnginesFileNotFoundPictureInEachCellAndIsNamedOnce) {
    const std::string path = (timeline_test::home() / "moved-away") + "/holiday.mp4";
    ClipP item =
        peru::makeObject<med::CTrackListBoxVideoClipItem>(nullptr, m_pResolver, nullptr, fileName(path), 0.0, 5.0);
    // Checked before anything is requested: the clip's words already report the missing file
    // without a worker run.
    EXPECT_EQ(item->getInfoText(), "Filename: holiday.mp4\nFile not found");
    EXPECT_FALSE(item->getFullSizeReader());
    const std::vector<double> cells = {0.5, 2.0, 4.0};
    m_pResolver->requestThumbnails(item.get(), cells);
    ASSERT_TRUE(m_target.waitForRuns());
    EXPECT_TRUE(item->isMissing());
    ASSERT_EQ(m_target.received.size(), 3u);
    for (const double time : cells) {
        SCOPED_TRACE(time);
        const wxBitmap* cell = item->getThumbnailAt(time);
        ASSERT_NE(cell, nullptr);
        ASSERT_EQ(cell->GetSize(), wxSize(50, 50));
        const wxImage image = cell->ConvertToImage();
        int ground = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
                // Counts dark grey only. The black bars above and below the fitted picture have
                // channels of 0 and the text is bright, so neither adds to the ground.
                if (r >= 30 && r <= 70 && g >= 30 && g <= 70 && b >= 30 && b <= 70) ++ground;
            }
        // A 16:9 picture 50 wide is about 28 rows high, some 1400 pixels. Asking for more than
        // 1000 leaves room for the text while still ruling out a plain black cell.
        EXPECT_GT(ground, 50 * 20);
    }
    const wxArrayString missing = m_pResolver->takeMissingNames();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], wxString::FromUTF8(path));

    // Painted again at another zoom, it is shown again but not named again.
    m_pResolver->requestThumbnails(item.get(), {1.0});
    ASSERT_TRUE(m_target.waitForRuns(2));
    EXPECT_TRUE(m_pResolver->takeMissingNames().empty());
}

TEST_F(ThumbnailResolver, ALoaderThatThrowsGivesOneFailureAndABlankThumbnail) {
    // The exception is raised on a thread of the resolver, where nothing in the test could catch
    // it. The run has to turn it into events and still come to its end.
    m_pResolver->setPictureLoader([](const wxString&, double, int, double) -> med::SPictureThumbnail {
        throw std::runtime_error("decoder crashed");
    });
    PictureP item = pictureItem(picture("blue.jpg", "blue"));
    item->requestPreview();
    ASSERT_TRUE(m_target.waitForRuns());
    EXPECT_EQ(m_target.count(6363), 1);
    // Differs from the unreadable file, which gave 6363 alone: after a throw a 6356 with a blank
    // picture comes as well.
    ASSERT_EQ(m_target.count(6356), 1);
    // The blank is a 256 by 256 square, not the 256 by 144 of the fitted box, and carries no date.
    EXPECT_EQ(m_target.received[0].size, wxSize(256, 256));
    EXPECT_EQ(m_target.received[0].centre, wxColour(0, 0, 0));
    EXPECT_FALSE(m_target.received[0].date.IsValid());
    EXPECT_EQ(m_pResolver->getQueueCount(), 0);
}

TEST_F(ThumbnailResolver, AClipGivesEachTimesFrameFittedOnABlackSquare) {
    ClipP clip = clipItem();
    const std::vector<double> times = {0.5, 1.5, 2.5, 3.5, 4.5};
    m_pResolver->requestThumbnails(clip.get(), times);
    ASSERT_TRUE(m_target.waitForRuns());
    ASSERT_EQ(m_target.received.size(), 5u);
    for (size_t i = 0; i < times.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& t = m_target.received[i];
        EXPECT_EQ(t.item.get(), clip.get());
        // Thumbnails arrive in the order of the requested times, and each keeps exactly the time
        // that was asked for, so the doubles can be compared directly.
        EXPECT_EQ(t.time, times[i]);
        EXPECT_EQ(t.size, wxSize(50, 50));
        EXPECT_TRUE(near(t.centre, clipColours()[i], 40)) << t.centre.GetAsString().utf8_string();
        ASSERT_NE(clip->getThumbnailAt(times[i]), nullptr);
        // The 16:9 frame leaves black above and below.
        const wxImage image = clip->getThumbnailAt(times[i])->ConvertToImage();
        // A 16:9 frame 50 wide is about 28 high, which leaves roughly 11 rows at the top. Row 1
        // lies well inside that bar.
        EXPECT_EQ(wxColour(image.GetRed(25, 1), image.GetGreen(25, 1), image.GetBlue(25, 1)), wxColour(0, 0, 0));
    }
    EXPECT_EQ(clip->getThumbnailCount(), 5);
}

TEST_F(ThumbnailResolver, AClipThatCannotBeReadLeavesTheQueueAndTheRunEnds) {
    m_pResolver->setReaderFactory([](const wxFileName&, int) -> peru::P<med::CPlexoVideo> {
        throw med::CError(9, "CPlexoVideo: no media information");
    });
    ClipP clip = clipItem();
    PictureP after = pictureItem(picture("blue.jpg", "blue"));
    // Both wait before the run starts: a quick worker would end its run between them.
    m_pResolver->stop();
    m_pResolver->requestThumbnails(clip.get(), {0.5, 1.5});
    after->requestPreview();
    m_pResolver->startThread();
    ASSERT_TRUE(m_target.waitForRuns());
    // The one 6356 belongs to the picture. A reader that cannot be made gives the clip neither a
    // thumbnail nor a 6363.
    EXPECT_EQ(m_target.ids, (std::vector<int>{6356, 6364}));
    EXPECT_EQ(deliveryOrder(), (std::vector<med::CTrackListBoxVideoItem*>{after.get()}));
    EXPECT_EQ(m_pResolver->getQueueCount(), 0);
}

TEST_F(ThumbnailResolver, AskedTwiceWhileWaitingKeepsOneEntryWithTheSecondTimes) {
    // With the worker stopped the first request cannot be taken from the queue before the second
    // one arrives.
    m_pResolver->stop();
    ClipP clip = clipItem();
    m_pResolver->requestThumbnails(clip.get(), {0.5, 1.5, 2.5});
    m_pResolver->requestThumbnails(clip.get(), {3.5, 4.5});
    EXPECT_FALSE(m_pResolver->isWorkerRunning());
    EXPECT_EQ(m_pResolver->getQueueCount(), 1);
    // The second list replaces the first and is not joined to it: 2 times are pending, not 3 + 2 =
    // 5.
    EXPECT_EQ(m_pResolver->getPendingCount(), 2);
    m_pResolver->startThread();
    ASSERT_TRUE(m_target.waitForRuns());
    std::vector<double> times;
    for (const auto& t : m_target.received) times.push_back(t.time);
    EXPECT_EQ(times, (std::vector<double>{3.5, 4.5}));
}

TEST_F(ThumbnailResolver, AskedAgainWhileBeingWorkedDropsThatPassAndWorksItAgain) {
    // Shared pointers captured by value, because the resolver keeps the loader until after the
    // test body has returned and its locals are gone.
    auto gate = std::make_shared<CGate>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    m_pResolver->setPictureLoader([gate, calls](const wxString& file, double rotation, int width, double aspect) {
        // fetch_add returns the old value, so only the first load is held; the repeat after the
        // second request runs straight through.
        if (calls->fetch_add(1) == 0) gate->wait();
        return med::loadPictureThumbnail(file, rotation, width, aspect);
    });
    PictureP item = pictureItem(picture("blue.jpg", "blue"));
    item->requestPreview();
    ASSERT_TRUE(gate->waitEntered());
    // Made while the first load is held in the gate, so the entry is already being worked and not
    // merely waiting.
    item->requestPreview();
    gate->open();
    ASSERT_TRUE(m_target.waitForRuns());
    // Two loads but one delivery: the result of the first pass is thrown away because a newer
    // request has come in.
    EXPECT_EQ(calls->load(), 2);
    EXPECT_EQ(m_target.count(6356), 1);
    EXPECT_EQ(m_target.count(6363), 0);
}

TEST_F(ThumbnailResolver, CancelDropsOnlyTheFrontEntryAndStopsTheClipBeingRead) {
    m_pResolver->stop();
    PictureP first = pictureItem(picture("blue.jpg", "blue"));
    PictureP second = pictureItem(picture("red.jpg", "red"));
    first->requestPreview();
    second->requestPreview();
    m_pResolver->cancel(second.get());
    // The second picture is not at the front, so cancelling it changes nothing: both entries and
    // their one time each remain.
    EXPECT_EQ(m_pResolver->getQueueCount(), 2);
    EXPECT_EQ(m_pResolver->getPendingCount(), 2);
    m_pResolver->cancel(first.get());
    EXPECT_EQ(m_pResolver->getQueueCount(), 1);
    // Drops the second picture's entry, so that the next part starts from an empty queue.
    m_pResolver->clear();

    // A clip of many times, cancelled while its reader is being made: the
    // worker reads one more frame and goes on with the next entry.
    auto gate = std::make_shared<CGate>();
    auto clock = std::make_shared<CCountingClock>();
    auto manager = peru::makeObject<med::CPlexoVideoManager>(clock);
    m_pResolver->setReaderFactory([gate, manager](const wxFileName& file, int mode) {
        auto reader =
            peru::makeObject<med::CPlexoVideo>(file, mode, *CEngineEnvironment::engine, manager.get());
        // The reader is already built when it is held, so the cancel below falls between the
        // graph's build and the first frame.
        gate->wait();
        return reader;
    });
    ClipP clip = clipItem();
    std::vector<double> times;
    // Times 0.0 to 4.9, all inside the clip's 5.0.
    for (int i = 0; i < 50; ++i) times.push_back(0.1 * i);
    m_pResolver->requestThumbnails(clip.get(), times);
    second->requestPreview();
    m_pResolver->startThread();
    ASSERT_TRUE(gate->waitEntered());
    m_pResolver->cancel(clip.get());
    gate->open();
    ASSERT_TRUE(m_target.waitForRuns());
    // The frame read after the cancel is not delivered; only the second picture's thumbnail
    // arrives.
    EXPECT_EQ(deliveryOrder(), (std::vector<med::CTrackListBoxVideoItem*>{second.get()}));
    // The graph's build and one frame.
    EXPECT_EQ(clock->calls.load(), 2);
    EXPECT_EQ(m_pResolver->getQueueCount(), 0);
}

TEST_F(ThumbnailResolver, PrioritizeMovesAWaitingItemBehindTheFront) {
    m_pResolver->stop();
    std::vector<PictureP> items;
    for (const char* colour : {"red", "lime", "blue", "yellow"})
        items.push_back(pictureItem(picture(std::string(colour) + ".jpg", colour)));
    for (const auto& item : items) item->requestPreview();
    // The queue red, lime, blue, yellow becomes red, yellow, lime, blue.
    m_pResolver->prioritize(items[3].get());
    // The front entry keeps its place, even with the worker held.
    m_pResolver->prioritize(items[0].get());
    m_pResolver->startThread();
    ASSERT_TRUE(m_target.waitForRuns());
    // Indexes 0, 3, 1, 2: the moved item comes right after the front, and the others keep their
    // order among themselves.
    EXPECT_EQ(deliveryOrder(), (std::vector<med::CTrackListBoxVideoItem*>{items[0].get(), items[3].get(),
                                                                           items[1].get(), items[2].get()}));
}

// The loader's calls by file name, each told when it begins.
class CLoadLog {
public:
    // Stores the name without folder and extension, so "red.jpg" is logged as "red". The lock is
    // needed because several decoding threads may call the loader at once.
    void enter(const wxString& file) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names.push_back(wxFileName(file).GetName());
        m_changed.notify_all();
    }
    // Searches everything logged so far, so a name entered before the call is found too. It
    // returns false after 10 seconds.
    bool waitFor(const wxString& name) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<wxString> m_names;
};

TEST_F(ThumbnailResolver, WaitingPicturesAreDecodedWhileTheFrontOneIsAndDeliveredInQueueOrder) {
    // With a single decoding thread the held front picture would leave none for the next one, and
    // the test could not pass.
    ASSERT_GE(med::CTrackListBoxVideoItemListenerThread::decodeThreads(), 2);
    auto gate = std::make_shared<CGate>();
    auto log = std::make_shared<CLoadLog>();
    m_pResolver->setPictureLoader([gate, log](const wxString& file, double rotation, int width, double aspect) {
        log->enter(file);
        // Picks the picture to hold by name and not by the number of the call, because the threads
        // may reach the loader in any order.
        if (wxFileName(file).GetName() == "red") gate->wait();
        return med::loadPictureThumbnail(file, rotation, width, aspect);
    });
    m_pResolver->stop();
    std::vector<PictureP> items;
    for (const char* colour : {"red", "lime", "blue"})
        items.push_back(pictureItem(picture(std::string(colour) + ".jpg", colour)));
    for (const auto& item : items) item->requestPreview();
    m_pResolver->startThread();
    ASSERT_TRUE(gate->waitEntered());
    // The front picture is held: the next one is decoded beside it all the same.
    const bool besideTheFront = log->waitFor("lime");
    gate->open();
    EXPECT_TRUE(besideTheFront);
    ASSERT_TRUE(m_target.waitForRuns());
    // Although "lime" began decoding while "red" was held, its thumbnail still waits for its turn
    // in the queue.
    EXPECT_EQ(deliveryOrder(), (std::vector<med::CTrackListBoxVideoItem*>{items[0].get(), items[1].get(),
                                                                           items[2].get()}));
    ASSERT_EQ(m_target.received.size(), 3u);
    EXPECT_TRUE(near(m_target.received[1].centre, wxColour(0, 255, 0), 10));
    EXPECT_TRUE(near(m_target.received[2].centre, wxColour(0, 0, 255), 10));
}

TEST_F(ThumbnailResolver, APictureAskedAgainWhileDecodedAheadShowsTheNewRequest) {
    auto gate = std::make_shared<CGate>();
    auto log = std::make_shared<CLoadLog>();
    auto rotations = std::make_shared<std::vector<double>>();
    // Guards rotations, which decoding threads fill and the test reads at the end.
    auto mutex = std::make_shared<std::mutex>();
    m_pResolver->setPictureLoader(
        [gate, log, rotations, mutex](const wxString& file, double rotation, int width, double aspect) {
            if (wxFileName(file).GetName() == "red") {
                gate->wait();
            } else {
                std::lock_guard<std::mutex> lock(*mutex);
                rotations->push_back(rotation);
            }
            med::SPictureThumbnail thumbnail = med::loadPictureThumbnail(file, rotation, width, aspect);
            // Logged after the load, unlike in the test before, so waitFor("wide") means that the
            // upright picture has been decoded and not merely begun.
            log->enter(file);
            return thumbnail;
        });
    m_pResolver->stop();
    PictureP front = pictureItem(picture("red.jpg", "red"));
    PictureP next = pictureItem(picture("wide.jpg", "blue"));
    front->requestPreview();
    next->requestPreview();
    m_pResolver->startThread();
    ASSERT_TRUE(gate->waitEntered());
    // Decoded ahead upright, then turned and asked again before its turn.
    const bool decodedAhead = log->waitFor("wide");
    // The arc cosine of 0 is half of pi, a quarter turn in radians.
    next->setRotation(std::acos(0.0));
    next->requestPreview();
    gate->open();
    EXPECT_TRUE(decodedAhead);
    ASSERT_TRUE(m_target.waitForRuns());
    ASSERT_EQ(m_target.received.size(), 2u);
    EXPECT_EQ(m_target.received[1].item.get(), next.get());
    // The turned picture: 4:3 upright, 3:4 turned, in a 16:9 box of height 144.
    EXPECT_EQ(m_target.received[1].size, wxSize(108, 144));
    std::lock_guard<std::mutex> lock(*mutex);
    // The newest decode used the new rotation. The value is passed on unchanged, so an exact
    // comparison holds.
    EXPECT_EQ(rotations->back(), std::acos(0.0));
}

TEST_F(ThumbnailResolver, PendingCountsTheTimesNotYetDelivered) {
    EXPECT_EQ(m_pResolver->getPendingCount(), 0);
    // No worker: the test does the worker's part itself.
    m_pResolver->setThreadCreator([](std::function<void()>) { return std::thread(); });
    ClipP clip = clipItem();
    // The request is queued before the worker's start fails, so the error leaves all five times
    // pending.
    EXPECT_THROW(m_pResolver->requestThumbnails(clip.get(), {0.5, 1.5, 2.5, 3.5, 4.5}), med::CError);
    EXPECT_EQ(m_pResolver->getPendingCount(), 5);
    peru::P<med::CTrackListBoxVideoItem> item;
    std::vector<double> times;
    // Hands out the front entry and its times but leaves them pending; getCurrentFile names the
    // file from now on.
    ASSERT_TRUE(m_pResolver->getNextRequest(item, times));
    EXPECT_EQ(item.get(), clip.get());
    EXPECT_EQ(m_pResolver->getCurrentFile(), "clip.mp4");
    m_pResolver->deliverThumbnail(clip.get(), 0, std::make_unique<wxImage>(50, 50), wxDateTime());
    // A time without an image counts as delivered as well: 5 - 2 = 3 remain.
    m_pResolver->deliverThumbnail(clip.get(), 1, nullptr, wxDateTime());
    EXPECT_EQ(m_pResolver->getPendingCount(), 3);
    // Finishing drops the entry together with the three times that were not delivered.
    m_pResolver->finishRequest(clip.get());
    EXPECT_EQ(m_pResolver->getPendingCount(), 0);
    // Puts back the ordinary way of starting a thread, which the startThread call in TearDown
    // needs.
    m_pResolver->setThreadCreator(nullptr);
}

TEST_F(ThumbnailResolver, AfterStopRequestsQueueWithoutAWorkerAndStartThreadResumes) {
    m_pResolver->stop();
    PictureP item = pictureItem(picture("blue.jpg", "blue"));
    item->requestPreview();
    EXPECT_FALSE(m_pResolver->isWorkerRunning());
    vltest::pumpEvents(50);
    // Events were pumped with no worker about, so an empty list shows that the request just waits
    // in the queue.
    EXPECT_TRUE(m_target.ids.empty());
    m_pResolver->startThread();
    ASSERT_TRUE(m_target.waitForRuns());
    EXPECT_EQ(m_target.ids, (std::vector<int>{6356, 6364}));
}

TEST_F(ThumbnailResolver, OneFinishedEventPerRunAlsoWhenStopped) {
    auto gate = std::make_shared<CGate>();
    m_pResolver->setPictureLoader([gate](const wxString& file, double rotation, int width, double aspect) {
        gate->wait();
        return med::loadPictureThumbnail(file, rotation, width, aspect);
    });
    PictureP first = pictureItem(picture("blue.jpg", "blue"));
    PictureP second = pictureItem(picture("red.jpg", "red"));
    first->requestPreview();
    second->requestPreview();
    ASSERT_TRUE(gate->waitEntered());
    // Called while the loader is held, so stop has to return without waiting for the worker; the
    // gate is opened only on the next line.
    m_pResolver->stop();
    gate->open();
    ASSERT_TRUE(m_target.waitForRuns());
    // Pumps on after the run's end, to give a stray second 6364 the chance to arrive and be
    // noticed.
    vltest::pumpEvents(50);
    EXPECT_EQ(m_target.ids, (std::vector<int>{6356, 6364}));
    // The picture in progress was finished and delivered; the other one stays queued for the next
    // start.
    EXPECT_EQ(m_pResolver->getQueueCount(), 1);
    m_pResolver->startThread();
    ASSERT_TRUE(m_target.waitForRuns(2));
    EXPECT_EQ(m_target.ids, (std::vector<int>{6356, 6364, 6356, 6364}));
}

TEST_F(ThumbnailResolver, AWorkerThatCannotStartRaisesAndTheNextRequestStartsOne) {
    // A default-constructed std::thread runs nothing and is not joinable, which the resolver takes
    // as a failed start.
    m_pResolver->setThreadCreator([](std::function<void()>) { return std::thread(); });
    PictureP first = pictureItem(picture("blue.jpg", "blue"));
    PictureP second = pictureItem(picture("red.jpg", "red"));
    try {
        first->requestPreview();
        ADD_FAILURE() << "no error";
    } catch (const med::CError& e) {
        EXPECT_EQ(e.getCode(), 2);
        EXPECT_STREQ(e.getString(), "Could not start CTrackListBoxVideoItemListenerThread");
    }
    EXPECT_FALSE(m_pResolver->isWorkerRunning());
    // The error does not cost the entry: the first picture stays queued, and the worker started
    // for the second one delivers it first.
    EXPECT_EQ(m_pResolver->getQueueCount(), 1);
    m_pResolver->setThreadCreator(nullptr);
    second->requestPreview();
    ASSERT_TRUE(m_target.waitForRuns());
    EXPECT_EQ(deliveryOrder(), (std::vector<med::CTrackListBoxVideoItem*>{first.get(), second.get()}));
}

TEST_F(ThumbnailResolver, ThumbnailsAreFoundWithinATenthOfASecondAndOnePerTime) {
    m_target.forward = false;
    ClipP clip = clipItem();
    const auto deliver = [&](double time, const wxColour& colour) {
        // Events are built by hand and given straight to the clip, so no queue or worker takes
        // part.
        med::CTrackListBoxItemResolverCommandEvent event(clip.get());
        auto* image = new wxImage(50, 50);
        image->SetRGB(wxRect(0, 0, 50, 50), colour.Red(), colour.Green(), colour.Blue());
        event.add(time, image);
        clip->onThumbnailsResolved(event);
    };
    deliver(1.05, *wxRED);
    // Held at 1.05 and asked for at 1.0, a distance of 0.05, which is near enough.
    EXPECT_NE(clip->getThumbnailAt(1.0), nullptr);
    deliver(2.1, *wxRED);
    // As doubles, 2.1 - 2.0 is slightly more than 0.1, so this thumbnail is just too far away.
    EXPECT_EQ(clip->getThumbnailAt(2.0), nullptr);
    // Asked again, the same time replaces what was held.
    deliver(1.05, *wxBLUE);
    // Three deliveries but two times, 1.05 and 2.1: the blue picture took the place of the red
    // one.
    EXPECT_EQ(clip->getThumbnailCount(), 2);
    const wxImage held = clip->getThumbnailAt(1.0)->ConvertToImage();
    EXPECT_EQ(wxColour(held.GetRed(3, 3), held.GetGreen(3, 3), held.GetBlue(3, 3)), *wxBLUE);
    clip->clearThumbnails();
    EXPECT_EQ(clip->getThumbnailCount(), 0);
    EXPECT_TRUE(clip->needsRequest());
}

TEST_F(ThumbnailResolver, EventsCopyTheirImagesWhenCloned) {
    PictureP item = pictureItem(picture("blue.jpg", "blue"));
    med::CTrackListBoxItemResolverCommandEvent event(item.get());
    event.add(0.0, new wxImage(4, 4));
    // A missing image still takes a place, so the count is 2 and the times stay matched to their
    // images.
    event.add(1.0, nullptr);
    event.setDate(wxDateTime(1, wxDateTime::Jan, 2020));
    // wxWidgets clones an event when it is posted to another thread's queue, so the copy must
    // stand on its own once the original is destroyed.
    std::unique_ptr<wxEvent> copy(event.Clone());
    // Null if Clone gave back a plain base event, in which case the images and the item would be
    // lost on the way.
    auto* clone = dynamic_cast<med::CTrackListBoxItemResolverCommandEvent*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetId(), 6356);
    EXPECT_EQ(clone->getCount(), 2);
    // Different addresses show that the pixels were copied and not shared; the item below, in
    // contrast, is the same object in both events.
    EXPECT_NE(clone->getImage(0), event.getImage(0));
    EXPECT_EQ(clone->getImage(0)->GetSize(), wxSize(4, 4));
    EXPECT_EQ(clone->getImage(1), nullptr);
    EXPECT_EQ(clone->getDate(), event.getDate());
    EXPECT_EQ(clone->getItem().get(), item.get());
}

}  // namespace
