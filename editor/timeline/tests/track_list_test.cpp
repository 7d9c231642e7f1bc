// The time line itself on the test program's Xvfb: its rows, adding and
// removing items with the ripple, trimming, queries, snapping, drops and
// resizes, zoom, and the worker's events, with real items and the real
// thumbnail worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <wx/frame.h>

#include "appbase/tests/RealPointer.h"
#include "appbase/tests/ScreenSupport.h"
#include "editor/project/MusicManager.h"
#include "editor/project/ProjectLoad.h"
#include "editor/project/SettingsReader.h"
#include "editor/project/SlideDuration.h"
#include "editor/shell/SkinManager.h"
#include "editor/timeline/TimeLabel.h"
#include "editor/timeline/TrackListBox.h"
#include "editor/timeline/tests/TrackItemsTestSupport.h"
#include "graphics/GraphicText.h"
#include "editor/media/tests/ClipKinds.h"

using namespace trackitems_test;

namespace {

// Reaches the list's drag, resize and key state as its mouse handling sets them.
class CTestList : public med::CTrackListBox {
public:
    // The menu listener is optional. The fixture's list goes without one, and the context menu
    // test builds its own list with a recorder.
    explicit CTestList(wxWindow* parent, med::ITracklistBoxMenuListener* menu = nullptr)
        : med::CTrackListBox(parent, menu) {}
    void writeTracks(med::ITracklistWriter*) override {}
    // Puts the list into a drag without a mouse press. The row index is the one of getRows(), so 2
    // means pictures and 4 subtitles. grabOffset is in pixels: at 50 pixels a second, -50 moves
    // the snapped time one second back.
    void drag(int row, std::vector<peru::P<med::CDynamicRowListBoxRowItem>> items, int grabOffset = 0) {
        m_drag.items = std::move(items);
        m_drag.nRow = row;
        m_drag.ptOffset = wxPoint(grabOffset, 0);
    }
    // Stores the item as a plain pointer, so the caller has to keep the item alive while the
    // resize state names it. A null item takes it out again. startEdge picks which end
    // resizeStep() moves.
    void resize(int row, med::CDynamicRowListBoxRowItem* item, bool startEdge) {
        m_resize.pItem = item;
        m_resize.nRow = row;
        m_bResizeStart = startEdge;
    }
    // The key state stays until the next call, so a test that sets a key here also clears it
    // before it goes on to anything that reads the keys.
    void keys(bool ctrl, bool alt, bool shift) {
        m_keys.SetControlDown(ctrl);
        m_keys.SetAltDown(alt);
        m_keys.SetShiftDown(shift);
    }
    // Sets the stored position without an event. The height is 10 pixels into the picture row even
    // when subtitles are dragged or resized, so those tests rest on the horizontal place alone.
    void pointerAt(double time) { m_mousePos = timeToPositions(time).at(0) + wxPoint(0, getRowTop(2) + 10); }
    // Emptying the items ends the drag state and lets go of the references that drag() moved in.
    // The row and the offset keep their last values.
    void stopDragging() { m_drag.items.clear(); }
    void mouseAt(wxPoint at) { m_mousePos = at; }
};

// Records what the context menu reports, so that a test can check how often each call came and
// with which time.
class CMenuCalls : public med::ITracklistBoxMenuListener {
public:
    void onAddAtTime(double time) override { added.push_back(time); }
    void onEditItem() override { ++edits; }
    std::vector<double> added;
    int edits = 0;
};

// Keeps the list passed with every call, which lets a test check the number of calls and the
// sender in one comparison.
class CClicks : public med::ITrackListBoxEmptyClickListener {
public:
    void onEmptyClick(med::CTrackListBox* list) override { lists.push_back(list); }
    std::vector<med::CTrackListBox*> lists;
};

// Gives start and end of the items in the row's own order, without sorting. An expected list
// therefore checks the order as well as the times: {8, 10} may stand before {6, 10}.
std::vector<std::pair<double, double>> spans(const med::IDynamicRowListBoxRow& row) {
    std::vector<std::pair<double, double>> result;
    for (int i = 0; i < row.getItemCount(); ++i)
        result.emplace_back(row.getItem(i)->getStartTime(), row.getItem(i)->getEndTime());
    return result;
}

// Gives each test a frame of its own with one list in it. A test that destroys the frame or the
// list itself must set the pointer to null, because TearDown() reads both.
class TrackList : public ::testing::Test {
protected:
    // The client size is set after the list exists, so the frame's only child is laid out to 800
    // by 200 pixels. The pixel positions and line counts in the tests rest on that size. Pumping
    // events lets the show and size events arrive before the test body starts.
    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
        m_pList = new CTestList(m_pFrame);
        m_pFrame->SetClientSize(800, 200);
        m_pFrame->Show();
        vltest::pumpEvents(100);
    }
    // Takes its own reference to the resolver first, because the list goes with the frame.
    // Destroying a frame is finished by the event loop, hence the pumping afterwards. Both
    // pointers may be null here: after a test that deleted its windows, or when a derived SetUp()
    // skipped before creating them.
    void TearDown() override {
        peru::P<med::CTrackListBoxVideoItemResolver> resolver =
            m_pList ? m_pList->getVideoItemResolver() : nullptr;
        if (m_pFrame) m_pFrame->Destroy();
        vltest::pumpEvents(50);
        // The worker ends its run before the program does; a loaded machine may keep it on its
        // queue of thumbnails for long, and one still running at exit holds its items.
        if (resolver) {
            // Events are pumped during the wait instead of blocking, so whatever the worker hands
            // to the main thread can still be handled.
            EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !resolver->isWorkerRunning(); }, 120000));
        }
    }
    // A start of -1 appends the picture at the end of the row. Note the order of the list's own
    // call: duration before start, the reverse of this helper.
    peru::P<med::CTrackListBoxPictureItem> picture(double start, double duration) {
        return m_pList->addPictureItem(fileName(trackitems_test::picture("white.jpg", "white")), duration, start);
    }
    // Takes an end time, while the list takes a duration: subtitle(6, 8) adds an item of 2 s at 6.
    // The subtitle has no elements, which is enough for tests of times and lanes.
    peru::P<med::CTrackListBoxSubtitleItem> subtitle(double start, double end) {
        return m_pList->addSubtitleItem(std::vector<peru::P<graphics::CGraphicElement>>{}, start, end - start);
    }
    wxFrame* m_pFrame = nullptr;
    CTestList* m_pList = nullptr;
};

// The indices checked here are used as plain numbers further down: 0 the ruler, 1 the upper film
// strip, 2 pictures, 3 the gap, 4 subtitles, 5 the lower strip. A changed order would send those
// drags and pixel checks to other rows.
TEST_F(TrackList, HasItsRowsInOrder) {
    const auto& rows = m_pList->getRows();
    ASSERT_EQ(rows.size(), 6u);
    med::CSkinManager* skin = med::CSkinManager::getInstance();
    // Two of the heights follow the skin's bitmaps, so they are read from the skin instead of
    // being written as numbers.
    const int top = skin->getBitmap("strip_movie_top.png")->getBitmap()->GetHeight();
    const int bottom = skin->getBitmap("strip_movie_bottom.png")->getBitmap()->GetHeight();
    std::vector<int> heights;
    for (const auto& row : rows) heights.push_back(row->getHeight());
    EXPECT_EQ(heights, (std::vector<int>{m_pList->getTimelineRow()->getHeight(), top + 5, 65, 5, 36, bottom + 5}));
    // The accessor gives the derived row and the list of rows holds the interface. The cast brings
    // both to the same pointer type, so the same object compares equal.
    EXPECT_EQ(rows[2].get(), static_cast<med::IDynamicRowListBoxRow*>(m_pList->getPictureRow().get()));
    EXPECT_EQ(rows[4].get(), static_cast<med::IDynamicRowListBoxRow*>(m_pList->getSubtitleRow().get()));
    EXPECT_EQ(m_pList->GetMinSize().GetHeight(), 180);
    EXPECT_EQ(m_pList->GetName(), "CDynamicRowListBox");
    EXPECT_DOUBLE_EQ(m_pList->getZoom(), 1.0);
    EXPECT_FALSE(m_pList->isEditingEnabled());
}

TEST_F(TrackList, PicturesGoAtTheEndOrWhereAskedAndAskForTheirThumbnail) {
    auto first = picture(-1.0, 2.0);
    auto second = picture(-1.0, 2.0);
    // Asked for 3.0, inside the second picture's 2 to 4. The picture is put there as asked and
    // nothing moves aside, so the two overlap.
    auto placed = picture(3.0, 1.0);
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (std::vector<std::pair<double, double>>{{0, 2}, {2, 4}, {3, 4}}));
    EXPECT_TRUE(m_pList->isEditingEnabled());
    // Thumbnails come from the worker, so the test keeps the event loop running until both have
    // arrived, for at most 20 seconds.
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return placed->getThumbnailAt(0.0) && first->getThumbnailAt(0.0); },
                                        20000));
    EXPECT_EQ(m_pList->countPictureItems(), 3);
    // The total is the latest end in the row, 4, and not the sum of the durations, which would be
    // 5.
    EXPECT_DOUBLE_EQ(m_pList->getTotalDuration(), 4.0);
    m_pList->relayout();
    EXPECT_DOUBLE_EQ(m_pList->getTimelineRow()->getEndTime(), 4.0);
}

// The first relayout comes before any picture is added and none follows, so the line count has to
// change through the adding itself.
TEST_F(TrackList, AddedPicturesAreCountedIntoTheWrappedLines) {
    m_pList->setMultiLine(true);
    m_pList->setZoom(100.0);
    m_pList->relayout();
    // 3 s at 100 pixels a second are 300 pixels, which fit the first line.
    picture(-1.0, 3.0);
    ASSERT_EQ(m_pList->getLineCount(), 1);
    // Eleven pictures make 3300 pixels, more than four full widths of 800. The check asks for more
    // than three lines and so does not depend on the margins.
    for (int i = 0; i < 10; ++i) picture(-1.0, 3.0);
    // 33 s at 100 pixels a second do not fit one line of 800 pixels.
    EXPECT_GT(m_pList->getLineCount(), 3);
}

// A list that goes while its worker reads a picture ends the worker there and
// then: the item goes with the list, not later through an event loop that may
// not run again (at exit it never does).
TEST_F(TrackList, GoingEndsItsWorkerAndTheItemTheWorkerWasReading) {
    // Shared by the test and the picture loader on the worker's thread. The mutex guards both
    // flags. Each side holds it through a shared pointer, so it lasts as long as the one that
    // finishes last.
    struct SHold {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool listGone = false;
    };
    auto hold = std::make_shared<SHold>();
    // This reference keeps the resolver alive after the list is gone, so that its state can still
    // be read. It is also the one reference that the count of 1 below stands for.
    peru::P<med::CTrackListBoxVideoItemResolver> resolver = m_pList->getVideoItemResolver();
    // The loader must be in place before the picture is added. Otherwise the worker could read the
    // file with its usual loader, and entered would stay false.
    resolver->setPictureLoader([hold](const wxString& file, double rotation, int width, double aspect) {
        std::unique_lock<std::mutex> lock(hold->mutex);
        // Set under the lock and announced before the wait, so the test knows the worker is inside
        // a read when it deletes the list.
        hold->entered = true;
        hold->changed.notify_all();
        // Until the list is gone, or for a while when the list waits for this worker.
        hold->changed.wait_for(lock, std::chrono::seconds(2), [&] { return hold->listGone; });
        // The lock is given up before the real read, so the test's thread can set listGone without
        // waiting for the image to be decoded.
        lock.unlock();
        return med::loadPictureThumbnail(file, rotation, width, aspect);
    });
    picture(-1.0, 3.0);
    // An assertion, not an expectation: deleting the list before the worker is reading would check
    // a different case.
    ASSERT_TRUE(vltest::pumpEventsUntil(
        [&] {
            // The flag is written on the worker's thread, so even this short look at it needs the
            // lock.
            std::lock_guard<std::mutex> lock(hold->mutex);
            return hold->entered;
        },
        60000));
    // A plain delete, since Destroy() would leave the end of the frame to the event loop. When it
    // returns, the list's destructor has run, and the checks below hold without any events in
    // between.
    delete m_pFrame;
    // With both pointers null, TearDown() neither destroys the frame a second time nor asks the
    // dead list for its resolver.
    m_pFrame = nullptr;
    m_pList = nullptr;
    {
        // The inner block gives the lock back at its end, so a loader still in its wait can take
        // it again and go on. If the two seconds ran out during the delete, this has no further
        // effect.
        std::lock_guard<std::mutex> lock(hold->mutex);
        hold->listGone = true;
        hold->changed.notify_all();
    }
    // Neither the worker nor an item holds the resolver any more.
    EXPECT_FALSE(resolver->isWorkerRunning());
    // One reference is the test's own. A higher count would mean that an item or the worker still
    // holds the resolver.
    EXPECT_EQ(resolver->getRefCount(), 1);
    // Whatever the worker still had to hand back ends here.
    vltest::pumpEvents(50);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !resolver->isWorkerRunning(); }, 60000));
}

// Before production: the pictures and clips whose file is missing now, in
// time order. One whose file came back is itself again, but a clip loaded
// while its file was missing was never analysed and stays as its project
// held it.
TEST_F(TrackList, MissingFilesAreFoundInTimeOrderAndOnesBackAreThemselvesAgain) {
    const std::string folder = timeline_test::home() / "missing files";
    std::filesystem::create_directories(folder);
    // The first two files are created by copying below. The third does not exist until the end of
    // the test, which makes its clip one that was loaded without its file.
    const std::string pictureFile = folder + "/slide.jpg", clipFile = folder + "/clip.mp4",
                      loadedFile = folder + "/loaded.mp4";
    // Overwriting lets the copy succeed when the folder still holds files from an earlier run.
    std::filesystem::copy_file(trackitems_test::picture("white.jpg", "white"), pictureFile,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(colourClip(), clipFile, std::filesystem::copy_options::overwrite_existing);
    auto clip = m_pList->addVideoClipItem(fileName(clipFile), 0.0, 2.0, nullptr);
    ASSERT_TRUE(clip);
    // Needs no file. The item still takes its 2 s after the first clip, from 2 to 4, and counts as
    // missing from the start.
    auto loaded = m_pList->addMissingVideoClipItem(fileName(loadedFile), 1.0, 2.0);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->isMissing());
    auto slide = m_pList->addPictureItem(fileName(pictureFile), 2.0, -1.0);
    EXPECT_EQ(spans(*m_pList->getPictureRow()),
              (std::vector<std::pair<double, double>>{{0, 2}, {2, 4}, {4, 6}}));
    // The clip and the slide have their files, so only the loaded clip is named.
    const wxArrayString first = m_pList->findMissingFiles();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], wxString::FromUTF8(loadedFile));
    EXPECT_FALSE(clip->isMissing());

    // The files are renamed, not deleted, so that exactly the same contents can come back later.
    for (const std::string& file : {pictureFile, clipFile}) std::filesystem::rename(file, file + ".away");
    // The search looks at the disk at the moment of the call and also updates the items' own
    // state, which is read right after it. The order follows the start times: clip at 0, loaded at
    // 2, slide at 4.
    const wxArrayString away = m_pList->findMissingFiles();
    ASSERT_EQ(away.size(), 3u);
    EXPECT_EQ(away[0], wxString::FromUTF8(clipFile));
    EXPECT_EQ(away[1], wxString::FromUTF8(loadedFile));
    EXPECT_EQ(away[2], wxString::FromUTF8(pictureFile));
    EXPECT_TRUE(clip->isMissing() && loaded->isMissing() && slide->isMissing());

    for (const std::string& file : {pictureFile, clipFile}) std::filesystem::rename(file + ".away", file);
    // The file now exists, though its contents are no video. That is enough to leave the list of
    // missing files, but the item stays missing, so the search result and isMissing() answer
    // different questions.
    vltest::writeFile(loadedFile, "its file is back, unread");
    EXPECT_TRUE(m_pList->findMissingFiles().empty());
    EXPECT_FALSE(clip->isMissing());
    EXPECT_FALSE(slide->isMissing());
    EXPECT_TRUE(loaded->isMissing());
}

// Arguments after the file are the in-point and the maximum length. A refused file gives a null
// item and must leave the row and the editing state as they were.
TEST_F(TrackList, ClipsNeedVideoAndAreCutToTheMaximumLength) {
    // A file that has sound but no picture is refused just like one that cannot be read.
    EXPECT_FALSE(m_pList->addVideoClipItem(fileName(videotest::soundFile()), 0.0, 0.0, nullptr));
    // An .mp4 name with plain text in it: the decision has to come from the contents, not from the
    // ending.
    const std::string broken = picturetest::CPictures::get().path("broken.mp4");
    std::ofstream(broken) << "no video";
    EXPECT_FALSE(m_pList->addVideoClipItem(fileName(broken), 0.0, 0.0, nullptr));
    EXPECT_EQ(m_pList->getPictureRow()->getItemCount(), 0);
    EXPECT_FALSE(m_pList->isEditingEnabled());
    picture(-1.0, 2.0);
    // The clip starts at 2, behind the picture. From the in-point 1.5 the 5 s file has 3.5 s left,
    // and the maximum of 3 cuts that, so it ends at 2 + 3 = 5.
    auto clip = m_pList->addVideoClipItem(fileName(colourClip()), 1.5, 3.0, nullptr);
    ASSERT_TRUE(clip);
    EXPECT_DOUBLE_EQ(clip->getStartTime(), 2.0);
    EXPECT_NEAR(clip->getEndTime(), 5.0, 1e-9);
    EXPECT_DOUBLE_EQ(clip->getInPoint(), 1.5);
    EXPECT_EQ(m_pList->countVideoClipItems(), 1);
    // A maximum of 0 means no limit, so the item gets the length of the file. The tolerance allows
    // for a file that is not exactly 5 s long.
    auto whole = m_pList->addVideoClipItem(fileName(colourClip()), 0.0, 0.0, nullptr);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(whole->getDuration(), 5.0, 0.05);
    // Without a maximum, what is left after the in-point; nothing left, no clip.
    auto rest = m_pList->addVideoClipItem(fileName(colourClip()), 1.5, 0.0, nullptr);
    ASSERT_TRUE(rest);
    EXPECT_NEAR(rest->getDuration(), 3.5, 0.05);
    // The in-point 6 lies behind the end of the 5 s file.
    EXPECT_FALSE(m_pList->addVideoClipItem(fileName(colourClip()), 6.0, 0.0, nullptr));
}

// Every kind of clip the engine reads, under names with spaces, '#', '%' and
// letters beyond ASCII, becomes a clip item of its length whose readers give
// the clip's frames and whose strip gets its thumbnails.
TEST_F(TrackList, ClipsOfEveryKindAndNameAreTakenWithTheirLengthFramesAndThumbnails) {
    // The items are collected so that the wait for thumbnails at the end covers all of them at
    // once, after the last one has been added.
    std::vector<peru::P<med::CTrackListBoxVideoClipItem>> clips;
    for (const auto& kind : cliptest::clipKinds()) {
        // Adds the kind's name to any failure in this round of the loop.
        SCOPED_TRACE(kind.name);
        const std::string path = videotest::clip(kind.name, kind.arguments);
        // A maximum of -1 works like 0 in the test above: the clip keeps its full length.
        auto clip = m_pList->addVideoClipItem(fileName(path), 0.0, -1.0, nullptr);
        ASSERT_TRUE(clip);
        EXPECT_NEAR(clip->getDuration(), kind.seconds, 0.1);
        EXPECT_EQ(clip->hasAudio(), kind.sound);
        EXPECT_EQ(clip->getVideoSize(), wxSize(320, 180));
        const wxImage* frame = clip->getFullSizeReader()->getBitmapAt(1.0);
        ASSERT_TRUE(frame);
        // Compares with ffmpeg's frame for the same second, scaled to the size the reader gave. A
        // limit of 25 dB lets small decoding and scaling differences pass, which an exact
        // comparison would not.
        EXPECT_GE(videotest::psnr(*frame, videotest::ffmpegFrame(path, 1.0, frame->GetWidth(), frame->GetHeight())),
                  25.0);
        clips.push_back(clip);
    }
    EXPECT_EQ(m_pList->countVideoClipItems(), int(clips.size()));
    m_pList->Refresh();
    EXPECT_TRUE(vltest::pumpEventsUntil(
        [&] {
            return std::all_of(clips.begin(), clips.end(), [](const auto& c) { return c->getThumbnailCount() > 0; });
        },
        60000));
}

// Here the start comes before the duration: 1 and 2 give an end of 3. The new document's box of
// 160 by 90 has the shape of a 16:9 display.
TEST_F(TrackList, SubtitlesGetADocumentOfTheDisplayArea) {
    auto text = graphics::newGraphicText();
    auto item = m_pList->addSubtitleItem(text.get(), 1.0, 2.0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->getElementCount(), 1);
    const graphics::CRect2D box = item->getDocument()->getContentBox();
    EXPECT_DOUBLE_EQ(box.width, 160.0);
    EXPECT_DOUBLE_EQ(box.height, 90.0);
    EXPECT_DOUBLE_EQ(item->getEndTime(), 3.0);
    EXPECT_TRUE(m_pList->isEditingEnabled());
}

// b runs from 2 to 5. Once it is gone, c moves back by those 3 s, from 5 to 2. The picture named
// same began together with b and not after it, so it stays at 2 to 3 and now overlaps c.
TEST_F(TrackList, RemovingAPictureClosesTheRowUpAndSubtitlesStay) {
    auto a = picture(0.0, 2.0);
    auto b = picture(2.0, 3.0);
    auto same = picture(2.0, 1.0);
    auto c = picture(5.0, 2.0);
    // Lies at 6 to 8 and must not follow the pictures, even though these end at 4 after the
    // removal.
    auto s = subtitle(6.0, 8.0);
    m_pList->removeItem(b.get());
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (std::vector<std::pair<double, double>>{{0, 2}, {2, 3}, {2, 4}}));
    EXPECT_EQ(spans(*m_pList->getSubtitleRow()), (std::vector<std::pair<double, double>>{{6, 8}}));
    // Removing a subtitle closes no gap: the later one keeps its 6 to 8, and the pictures are
    // untouched.
    auto s2 = subtitle(1.0, 2.0);
    m_pList->removeItem(s2.get());
    EXPECT_EQ(spans(*m_pList->getSubtitleRow()), (std::vector<std::pair<double, double>>{{6, 8}}));
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (std::vector<std::pair<double, double>>{{0, 2}, {2, 3}, {2, 4}}));
}

TEST_F(TrackList, WithoutPicturesAClickIsAnEmptyClick) {
    CClicks clicks;
    m_pList->setEmptyClickListener(&clicks);
    // A picture is added and removed first, so the test sees editing go on and off again instead
    // of starting from an untouched list.
    auto only = picture(-1.0, 2.0);
    EXPECT_TRUE(m_pList->isEditingEnabled());
    m_pList->removeItem(only.get());
    EXPECT_FALSE(m_pList->isEditingEnabled());
    // The events go straight to the handlers, so no real pointer is needed and the results can be
    // read as soon as the calls return.
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(300, 100));
    m_pList->onMouseMove(move);
    EXPECT_EQ(m_pList->getStockCursor(), wxCURSOR_HAND);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetPosition(wxPoint(300, 100));
    m_pList->onLeftDown(press);
    // Equal to a list of one entry, so the press must report exactly once and name this list.
    EXPECT_EQ(clicks.lists, (std::vector<med::CTrackListBox*>{m_pList}));
}

// The front is index 0 of the row and the back is its last index. Two overlapping subtitles make
// both moves visible.
TEST_F(TrackList, SubtitlesJoinAndLeaveTheRowAndChangeTheirOrder) {
    auto a = subtitle(0.0, 2.0);
    auto b = subtitle(1.0, 3.0);
    m_pList->bringSubtitleToFront(b.get());
    EXPECT_EQ(m_pList->getSubtitleRow()->getItem(0).get(), b.get());
    m_pList->sendSubtitleToBack(b.get());
    EXPECT_EQ(m_pList->getSubtitleRow()->getItem(1).get(), b.get());
    m_pList->removeSubtitleFromRow(a.get());
    EXPECT_EQ(m_pList->getSubtitleRow()->getItemCount(), 1);
    // With a out of the row nothing overlaps b any more, so its lane is worked out again and it
    // moves to the first one.
    EXPECT_EQ(b->getLane(), 0);
    m_pList->clearAll();
    EXPECT_FALSE(m_pList->isEditingEnabled());
    // The test's own reference kept a alive through its removal and clearAll(), so the same object
    // can go back in.
    m_pList->addSubtitleToRow(a);
    EXPECT_TRUE(m_pList->isEditingEnabled());
    a->setEditing(true);
    m_pList->clearSubtitleFlags();
    EXPECT_FALSE(a->isEditing());
}

// With a length of 10, the subtitle at 12 to 14 lies wholly behind it and goes, 8 to 12 is cut to
// 8 to 10, and 6 to 10 only touches it and stays. The others keep the order in which they were
// added.
TEST_F(TrackList, TrimmingCutsSubtitlesBackToTheLength) {
    subtitle(12, 14);
    subtitle(8, 12);
    subtitle(6, 10);
    m_pList->trimSubtitles(10.0);
    EXPECT_EQ(spans(*m_pList->getSubtitleRow()), (std::vector<std::pair<double, double>>{{8, 10}, {6, 10}}));
}

TEST_F(TrackList, QueriesCountBothEndsAsInside) {
    auto a = picture(0.0, 2.0);
    auto b = picture(2.0, 2.0);
    // Goes into the picture row directly and overlaps the cut between the pictures, from 1.5 to
    // 2.5.
    auto transition = peru::makeObject<med::CTrackListBoxVideoTransitionItem>(m_pList->getPictureRow().get(), 1.5, 2.5);
    auto effect = peru::makeObject<CTestTransition>(wxImage(4, 4));
    transition->setTransition(effect);
    m_pList->getPictureRow()->addItem(transition);
    auto s = subtitle(1.0, 2.0);
    // At 2.0 the first picture ends and the second begins, so both count. The transition covers
    // that time too but is not among the video items, or there would be three.
    EXPECT_EQ(m_pList->getVideoItemsAt(2.0).size(), 2u);
    EXPECT_EQ(m_pList->getVideoItemsAt(4.0).size(), 1u);
    EXPECT_EQ(m_pList->getTransitionAt(2.5).get(), effect.get());
    // 2.5 is the transition's last moment, so 2.6 is already outside.
    EXPECT_FALSE(m_pList->getTransitionAt(2.6));
    EXPECT_EQ(m_pList->getSubtitlesAt(2.0).size(), 1u);
    EXPECT_EQ(m_pList->getSubtitlesAt(1.0).size(), 1u);
    EXPECT_TRUE(m_pList->getSubtitlesAt(2.1).empty());
    EXPECT_DOUBLE_EQ(m_pList->getTotalDuration(), 4.0);
    m_pList->selectItem(a.get(), false);
    EXPECT_TRUE(m_pList->isSinglePictureSelected());
    EXPECT_FALSE(m_pList->isSingleSubtitleSelected());
    m_pList->selectItem(s.get(), false);
    EXPECT_TRUE(m_pList->isSingleSubtitleSelected());
    m_pList->selectAll();
    // Two pictures and one subtitle. The transition in the picture row is not selected with them.
    EXPECT_EQ(m_pList->getSelectedItems().size(), 3u);
    EXPECT_FALSE(m_pList->isSinglePictureSelected());
    for (int which : {0, 1, 2}) {
        m_pList->setTimeMarker(which, 1.25);
        EXPECT_DOUBLE_EQ(m_pList->getTimeMarker(which), 1.25);
    }
    // The markers have the indices 0 to 2. Setting one beyond them has no effect, and reading it
    // gives -1.
    m_pList->setTimeMarker(3, 9.0);
    EXPECT_DOUBLE_EQ(m_pList->getTimeMarker(3), -1.0);
}

// The row at hand is pictures at 0 to 2 and 3 to 5, subtitles at 1 to 2 and 4.5 to 6, and the
// marker with index 1 at 2.75.
TEST_F(TrackList, SnapsByRowAndKey) {
    m_pList->setZoom(50.0);
    auto a = picture(0.0, 2.0);
    auto b = picture(3.0, 2.0);
    auto s1 = subtitle(1.0, 2.0);
    auto s2 = subtitle(4.5, 6.0);
    m_pList->setTimeMarker(1, 2.75);
    struct SCase {
        const char* what;
        int row;
        bool ctrl, alt, shift;
        // A start equal to excluded is no target for snapping; -1 excludes nothing.
        double time, excluded;
        int grab;
        double snapped;
    };
    // For pictures, 3.5 goes to the start at 3. With 3 excluded it goes to the start at 0, not to
    // the end at 2. Past the last picture, 6 goes to the end at 5. For subtitles without a key,
    // the grab offset counts: 3 s less 50 pixels at 50 a second gives 2, and 0.5 less 2 s stops at
    // 0.
    const SCase cases[] = {
        {"picture: start before", 2, false, false, false, 3.5, -1.0, 0, 3.0},
        {"picture: own start excluded", 2, false, false, false, 3.5, 3.0, 0, 0.0},
        {"picture: latest end", 2, false, false, false, 6.0, -1.0, 0, 5.0},
        {"picture: nothing before", 2, false, false, false, -1.0, -1.0, 0, 0.0},
        {"subtitle ctrl: picture start", 4, true, false, false, 3.9, -1.0, 0, 3.0},
        {"subtitle alt: subtitle start", 4, false, true, false, 4.9, -1.0, 0, 4.5},
        {"subtitle shift: edit marker", 4, false, false, true, 0.4, -1.0, 0, 2.75},
        {"subtitle: grab offset", 4, false, false, false, 3.0, -1.0, -50, 2.0},
        {"subtitle: never below 0", 4, false, false, false, 0.5, -1.0, -100, 0.0},
    };
    for (const SCase& c : cases) {
        // The dragged item has to suit the row. Both sides are converted to the common pointer
        // type because the two branches of the conditional would otherwise differ.
        m_pList->drag(c.row, {c.row == 2 ? peru::P<med::CDynamicRowListBoxRowItem>(a)
                                         : peru::P<med::CDynamicRowListBoxRowItem>(s1)},
                      c.grab);
        m_pList->keys(c.ctrl, c.alt, c.shift);
        EXPECT_DOUBLE_EQ(m_pList->snapTime(c.time, c.excluded, false), c.snapped) << c.what;
    }
    // The drag and the keys are taken back, so the list does not go into its teardown with a drag
    // still open.
    m_pList->stopDragging();
    m_pList->keys(false, false, false);
}

// A drop lays the whole row out anew: the pictures follow each other with one second between, and
// transitions are dropped.
TEST_F(TrackList, DropsLayThePicturesOutAgainWithASecondBetween) {
    struct SCase {
        const char* what;
        double dropAt;
        // The indices of the pictures as they were before the drop, in the order expected after
        // it. The picture dragged is always the one with index 2.
        std::vector<int> order;
    };
    // The pointer's time is snapped first: 3.0 goes to the second picture's start.
    const SCase cases[] = {{"at 0: first", 0.0, {2, 0, 1}},
                           {"after the end: last", 20.0, {0, 1, 2}},
                           {"after the first", 3.0, {0, 2, 1}}};
    m_pList->setZoom(50.0);
    // Each case starts again from pictures at 0, 2 and 4, since the drop before it left them
    // reordered and spread out.
    for (const SCase& c : cases) {
        m_pList->clearAll();
        std::vector<peru::P<med::CTrackListBoxPictureItem>> items = {picture(0, 2), picture(2, 2), picture(4, 2)};
        m_pList->getPictureRow()->addItem(
            peru::makeObject<med::CTrackListBoxVideoTransitionItem>(m_pList->getPictureRow().get(), 1.5, 2.5));
        // In the last case the pointer at 3.0 lies in the second picture, whose start is 2. The
        // third picture goes in before it, which gives 0, 2, 1.
        m_pList->drag(2, {items[2]});
        m_pList->pointerAt(c.dropAt);
        m_pList->endDrag(false);
        const auto row = m_pList->getPictureRow();
        // Three items, not four: the transition added above must be gone. The loop below also
        // reads three items, so a shorter row has to stop the test here.
        ASSERT_EQ(row->getItemCount(), 3) << c.what;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(row->getItem(i).get(), items[size_t(c.order[size_t(i)])].get()) << c.what << " " << i;
            // A length of 2 s plus the second between them puts the starts at 0, 3 and 6.
            EXPECT_DOUBLE_EQ(row->getItem(i)->getStartTime(), 3.0 * i) << c.what;
        }
    }
    // Subtitles move by the same amount and get their lanes again.
    auto s1 = subtitle(0.0, 2.0);
    auto s2 = subtitle(1.0, 3.0);
    auto s3 = subtitle(10.0, 11.0);
    EXPECT_EQ(s3->getLane(), 0);
    // The first item of the drag lands at the pointer and the second keeps its distance: 0 and 1
    // become 10.5 and 11.5.
    m_pList->drag(4, {s1, s2}, 0);
    m_pList->keys(false, false, false);
    m_pList->pointerAt(10.5);
    m_pList->endDrag(false);
    // The pointer stands on a whole pixel, and one pixel is 0.02 s at this zoom, so the time can
    // be matched only roughly.
    EXPECT_NEAR(s1->getStartTime(), 10.5, 0.03);
    EXPECT_NEAR(s2->getStartTime(), 11.5, 0.03);
    // s1 now runs from 10.5 to 12.5 and overlaps both others. s2 begins at 11.5, after s3 has
    // ended at 11, so those two can share the second lane.
    EXPECT_EQ(s1->getLane(), 0);
    EXPECT_EQ(s2->getLane(), 1);
    EXPECT_EQ(s3->getLane(), 1);
}

TEST_F(TrackList, ResizedEdgesStopASecondShortAndAtTheTotalLength) {
    m_pList->setZoom(50.0);
    // Its 10 s are the total length, which is the limit for the subtitle's end below.
    picture(0.0, 10.0);
    auto s = subtitle(2.0, 6.0);
    m_pList->resize(4, s.get(), true);
    // The subtitle ends at 6, so its start may go no further than 5, although the pointer stands
    // at 5.8.
    m_pList->pointerAt(5.8);
    m_pList->resizeStep();
    EXPECT_NEAR(s->getStartTime(), 5.0, 1e-9);
    m_pList->resize(4, s.get(), false);
    // Far behind the total length, so the end stops at 10.
    m_pList->pointerAt(30.0);
    m_pList->resizeStep();
    EXPECT_DOUBLE_EQ(s->getEndTime(), 10.0);
    // With Ctrl and no picture start to snap to, the edge follows the pointer.
    m_pList->keys(true, false, false);
    m_pList->pointerAt(8.0);
    m_pList->resizeStep();
    EXPECT_NEAR(s->getEndTime(), 8.0, 0.03);
    m_pList->keys(false, false, false);
    // Takes the plain pointer to the subtitle out of the resize state before the item goes.
    m_pList->resize(4, nullptr, false);
}

TEST_F(TrackList, ANewZoomDropsTheStripsAndFailedPicturesLeave) {
    auto a = picture(0.0, 2.0);
    auto b = picture(2.0, 2.0);
    m_pList->Refresh();
    m_pList->Update();
    // The strip is made when the item is painted, which may take more than one round of events.
    // Whether it came is checked two steps further on.
    vltest::pumpEventsUntil([&] { return a->hasCachedBitmap(); });
    // The zoom is already 1.0, so this changes nothing and must not throw the strip away.
    m_pList->setZoom(1.0);
    EXPECT_TRUE(a->hasCachedBitmap());
    m_pList->setZoom(20.0);
    EXPECT_FALSE(a->hasCachedBitmap());
    b->markFailed();
    // The failed item does not leave within markFailed() as far as the test relies on it: it pumps
    // events until just one picture remains.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return m_pList->getPictureRow()->getItemCount() == 1; }));
    // The resolver keeps the names of failed files for a later message, without their folders.
    const wxArrayString names = m_pList->getVideoItemResolver()->takeFailedNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "white.jpg");
}

// The resolver outlives the list here through the test's reference, so its queue can be looked at
// afterwards.
TEST_F(TrackList, DestroyingTheListEmptiesItsQueue) {
    peru::P<med::CTrackListBoxVideoItemResolver> resolver = m_pList->getVideoItemResolver();
    // With the worker stopped before the pictures are added, nothing is taken from the queue and
    // the count of 5 is exact.
    resolver->stop();
    for (int i = 0; i < 5; ++i) picture(-1.0, 1.0);
    EXPECT_EQ(resolver->getQueueCount(), 5);
    // A child window is deleted at once by Destroy(), unlike a frame, so the queue can be checked
    // without pumping events. The frame itself is left to TearDown().
    m_pList->Destroy();
    m_pList = nullptr;
    EXPECT_EQ(resolver->getQueueCount(), 0);
    // Once the list is gone and the queue is empty, asking for the thread must not leave one
    // running.
    resolver->startThread();
    EXPECT_FALSE(resolver->isWorkerRunning());
}

TEST_F(TrackList, AProjectLoadedOnAWorkerPutsEveryItemAtItsTime) {
    const wxString white = med::toFileUri(wxString::FromUTF8(trackitems_test::picture("white.jpg", "white").c_str()));
    const wxString clip = med::toFileUri(wxString::FromUTF8(colourClip().c_str()));
    // Covers what the checks below read back: a rotation, a clip with an in-point and a cut, and a
    // subtitle with fade and special use next to one without either.
    const wxString project =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rivazadozez slideshow=\"true\"><tracks>"
        "<picture filename=\"" + white + "\" duration=\"2\" index=\"0\" rotation=\"90\"/>"
        "<picture filename=\"" + white + "\" duration=\"2\" index=\"1\"/>"
        "<picture filename=\"" + white + "\" duration=\"2\" index=\"2\"/>"
        "<video filename=\"" + clip + "\" starttime=\"1\" duration=\"3\">"
        "<cuts><cut from=\"2\" to=\"3\"/></cuts></video></tracks>"
        "<subtitles><subtitle fromposition=\"1.5\" duration=\"2\" fadeduration=\"0.5\" specialuse=\"1\">"
        "<documentdata/></subtitle><subtitle fromposition=\"5\" duration=\"1\"><documentdata/></subtitle>"
        "</subtitles><title name=\"t\"/><display-system norm=\"pal\" aspect-ratio=\"16:9\"/></rivazadozez>";
    vltest::CTempFolder folder;
    const std::string path = folder / "project.sedprj";
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before it is loaded.
    std::ofstream(path) << project.utf8_string();
    auto durations = peru::makeObject<med::CSlideDuration>();
    auto music = peru::makeObject<med::CMusicManager>(med::CRivazAdozezApp::getInstance());
    // The reader gets plain pointers to the durations and the music, so the two locals above keep
    // these alive during the load.
    auto reader = peru::makeObject<med::CSettingsReader>(durations.get(), music.get(), &m_pList->getProjectTrackList(),
                                                          med::CRivazAdozezApp::getInstance());
    med::loadProjectFile(wxString::FromUTF8(path.c_str()), *reader, nullptr, nullptr);
    // The pictures take 2 s each and the clip follows at 6 with its 3 s. Its starttime of 1 is
    // therefore not a place on the time line but the in-point checked further down.
    EXPECT_EQ(spans(*m_pList->getPictureRow()),
              (std::vector<std::pair<double, double>>{{0, 2}, {2, 4}, {4, 6}, {6, 9}}));
    // The file holds a position and a duration: 1.5 and 2 give an end of 3.5, 5 and 1 give 6.
    EXPECT_EQ(spans(*m_pList->getSubtitleRow()), (std::vector<std::pair<double, double>>{{1.5, 3.5}, {5, 6}}));
    auto picture = peru::tryCast<med::CTrackListBoxPictureItem>(m_pList->getPictureRow()->getItem(0));
    ASSERT_TRUE(picture);
    EXPECT_DOUBLE_EQ(picture->getRotation(), 90.0);
    auto video = peru::tryCast<med::CTrackListBoxVideoClipItem>(m_pList->getPictureRow()->getItem(3));
    ASSERT_TRUE(video);
    EXPECT_DOUBLE_EQ(video->getInPoint(), 1.0);
    EXPECT_EQ(video->getCuts(), (med::TCutList{{2.0, 3.0}}));
    const auto first = m_pList->getSubtitleRow()->getSubtitleItem(0);
    EXPECT_DOUBLE_EQ(first->getFadeDuration(), 0.5);
    EXPECT_EQ(first->getSpecialUse(), 1);
    EXPECT_TRUE(m_pList->isEditingEnabled());
}

TEST_F(TrackList, ShowsTheRulerAbovePicturesAndSubtitles) {
    m_pList->setZoom(40.0);
    auto a = picture(-1.0, 3.0);
    auto b = picture(-1.0, 3.0);
    auto clip = m_pList->addVideoClipItem(fileName(colourClip()), 0.0, 0.0, nullptr);
    auto s = subtitle(1.0, 4.0);
    s->setSpecialUse(1);
    // Waiting for the thumbnails first keeps them from arriving, and the strip from being painted
    // again, while the screenshot is taken.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return b->getThumbnailAt(0.0) && clip->getThumbnailCount() > 0; }, 20000));
    m_pList->relayout();
    m_pList->Refresh();
    m_pList->Update();
    vltest::CTempFolder folder;
    const wxImage image = vltest::takeSettledScreenshot(vltest::screenshotFolder(folder.path()) + "/track-list.png");
    // Turns a time, a row and a depth in that row into a pixel. The screenshot shows the whole
    // display, so the list's coordinates have to be converted to the screen's.
    const auto at = [&](double time, int row, int dy) {
        const wxPoint p = m_pList->ClientToScreen(m_pList->timeToPositions(time).at(0) + wxPoint(0, m_pList->getRowTop(row) + dy));
        return vltest::pixelAt(image, p.x, p.y);
    };
    // The ruler's white base line, a picture's grey box, the subtitle's colour.
    EXPECT_EQ(at(0.5, 0, m_pList->getTimelineRow()->getHeight() - 1), *wxWHITE);
    // 0.05 s at 40 pixels a second is 2 pixels from the picture's left edge, which is still in its
    // box.
    EXPECT_EQ(at(0.05, 2, 30), wxColour(80, 80, 80));
    // The colour belongs to the special use of 1 set above.
    EXPECT_EQ(at(2.0, 4, 4), wxColour(0, 140, 0));
}

}  // namespace

namespace {

// An exact comparison without tolerance, so it suits places painted in one flat colour or copied
// straight from a bitmap.
bool sameColour(const wxImage& image, const wxPoint& screen, const wxColour& colour) {
    return vltest::pixelAt(image, screen.x, screen.y) == colour;
}

wxColour pieceAt(const peru::P<med::CSkinManagerBitmap>& piece, int x, int y) {
    const wxImage image = piece->getBitmap()->ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// The mean of the three channels in whole numbers, from 0 to 255. It tells light from dark and
// ignores the hue.
int brightness(const wxColour& c) { return (c.Red() + c.Green() + c.Blue()) / 3; }

// Adds screenshots and the conversions from list points and times to the screen. The real input
// tests build on it as well.
class TrackListPainting : public TrackList {
protected:
    // Refresh() marks the list and Update() paints it at once, so the picture shows the state set
    // just before the call.
    wxImage shot(const std::string& name) {
        m_pList->Refresh();
        m_pList->Update();
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/" + name);
    }
    // The screen point of a list point.
    wxPoint at(int x, int y) const { return m_pList->ClientToScreen(wxPoint(x, y)); }
    int xOf(double time) const { return m_pList->timeToPositions(time).at(0).x; }
    vltest::CTempFolder m_folder;
};

TEST_F(TrackListPainting, DrawsTheFilmStripTheMarkersAndTheSubtitleWord) {
    m_pList->setZoom(40.0);
    picture(-1.0, 3.0);
    picture(-1.0, 3.0);
    m_pList->relayout();
    m_pList->setTimeMarker(0, 1.5);
    m_pList->setTimeMarker(1, 4.5);
    // Taken before the label is switched on. The two pictures differ in nothing else, so every
    // changed pixel further down comes from the label.
    const wxImage plain = shot("strip.png");
    m_pList->setSubtitleLabelShown(true);
    const wxImage labelled = shot("strip-label.png");

    med::CSkinManager* skin = med::CSkinManager::getInstance();
    const auto middle = skin->getFilmStrip(false);
    const auto leftMark = skin->getFilmStripLeftEndMark(false);
    const auto rightMark = skin->getFilmStripRightEndMark(false);
    // The strip begins 5 pixels below the top of its row, whose height is the bitmap's plus 5.
    const int x0 = xOf(0.0), ys = m_pList->getRowTop(1) + 5;
    const int w = middle->getBitmap()->GetWidth(), h = middle->getBitmap()->GetHeight();
    // Past the pictures the strip shows through: a middle piece, then the right end.
    int right = x0;
    while (right < x0 + 6 * 40 + w) right += w;
    for (int y : {2, h / 2, h - 3}) {
        // The pieces repeat every w pixels from x0, so the point 3 pixels into a later piece must
        // show column 3 of the bitmap.
        EXPECT_TRUE(sameColour(plain, at(x0 + 15 * w + 3, ys + y), pieceAt(middle, 3, y))) << y;
        // The left mark ends where time 0 begins. Three pixels before x0 is therefore the third
        // column from its right edge.
        EXPECT_TRUE(sameColour(plain, at(x0 - 3, ys + y),
                               pieceAt(leftMark, leftMark->getBitmap()->GetWidth() - 3, y))) << y;
        EXPECT_TRUE(sameColour(plain, at(right + 3, ys + y), pieceAt(rightMark, 3, y))) << y;
    }
    // The markers' lines run through the gap above the subtitles, their heads sit on the ruler.
    const int gap = m_pList->getRowTop(3) + 2;
    EXPECT_TRUE(sameColour(plain, at(xOf(1.5), gap), skin->getColour(5)));
    EXPECT_TRUE(sameColour(plain, at(xOf(4.5), gap), skin->getColour(6)));
    // Made only to learn its width, from which the middle of a marker's head is found. The
    // function hands over a bitmap the caller has to delete.
    const std::unique_ptr<wxBitmap> label(med::makeTimeLabelBitmap(0.0));
    // The head stands to the right of its line. The two heads start at slightly different heights,
    // 3 and 2 pixels from the top, and the point is taken 2 pixels below that.
    EXPECT_TRUE(sameColour(plain, at(xOf(1.5) + 1 + label->GetWidth() / 2, 3 + 2), skin->getColour(5)));
    EXPECT_TRUE(sameColour(plain, at(xOf(4.5) + 1 + label->GetWidth() / 2, 2 + 2), skin->getColour(6)));
    // The background runs from the skin's first colour at the top to its second at the bottom.
    const wxColour upper = vltest::pixelAt(plain, at(780, gap).x, at(780, gap).y);
    const wxColour lower = vltest::pixelAt(plain, at(780, m_pList->getRowTop(5) + 8).x, at(780, m_pList->getRowTop(5) + 8).y);
    // The screen points are inside the list and not at its very edges, so they are compared with
    // the two skin colours as limits, not as equal values.
    EXPECT_LT(brightness(upper), brightness(lower));
    EXPECT_GE(brightness(upper), brightness(skin->getColour(0)));
    EXPECT_LE(brightness(lower), brightness(skin->getColour(1)));
    // The word is faint and only where the subtitle row begins.
    int changed = 0, elsewhere = 0;
    for (int y = 0; y < m_pList->GetClientSize().GetHeight(); ++y)
        for (int x = 0; x < m_pList->GetClientSize().GetWidth(); ++x) {
            const wxPoint p = at(x, y);
            if (vltest::pixelAt(plain, p.x, p.y) == vltest::pixelAt(labelled, p.x, p.y)) continue;
            // The band is as high as the subtitle row but begins at the gap above it, which is
            // where the test allows the word to start.
            const bool inBand = x >= x0 + 4 && x < x0 + 150 && y >= m_pList->getRowTop(3) &&
                                y < m_pList->getRowTop(3) + m_pList->getSubtitleRow()->getHeight();
            ++(inBand ? changed : elsewhere);
            if (inBand) {
                // The word may only lighten the background, and by less than 40 of 255, so it
                // stays faint.
                const int lift = brightness(vltest::pixelAt(labelled, p.x, p.y)) - brightness(vltest::pixelAt(plain, p.x, p.y));
                EXPECT_GT(lift, 0);
                EXPECT_LT(lift, 40);
            }
        }
    // Without this the test would also pass if no word were drawn at all.
    EXPECT_GT(changed, 30);
    EXPECT_EQ(elsewhere, 0);
}

// Both markers are at 0 and there is no picture, so neither of them may be painted.
TEST_F(TrackListPainting, AnEmptyListShowsItsHintAndOnlyAPlayMarkerPastZero) {
    m_pList->setEmptyText("Click here to add pictures");
    m_pList->setTimeMarker(0, 0.0);
    m_pList->setTimeMarker(1, 0.0);
    const wxImage empty = shot("empty.png");
    const int gap = m_pList->getRowTop(3) + 2;
    const int x0 = xOf(0.0);
    int dark = 0;
    // Counts the dark pixels in the middle of the list. The background there is lighter than the
    // limit of 110, so they come from the letters of the hint.
    for (int y = 60; y < 140; ++y)
        for (int x = 150; x < 650; ++x) {
            const wxPoint p = at(x, y);
            dark += brightness(vltest::pixelAt(empty, p.x, p.y)) < 110 ? 1 : 0;
        }
    EXPECT_GT(dark, 100);
    med::CSkinManager* skin = med::CSkinManager::getInstance();
    EXPECT_FALSE(sameColour(empty, at(x0, gap), skin->getColour(5)));
    EXPECT_FALSE(sameColour(empty, at(x0, gap), skin->getColour(6)));
    // No strip without pictures.
    EXPECT_GT(brightness(vltest::pixelAt(empty, at(x0 + 8, m_pList->getRowTop(1) + 7).x, at(x0 + 8, m_pList->getRowTop(1) + 7).y)), 120);

    m_pList->setEmptyText("");
    picture(-1.0, 3.0);
    m_pList->setZoom(40.0);
    m_pList->setTimeMarker(0, 2.0);
    const wxImage filled = shot("filled.png");
    // With a picture present, the marker with index 1 shows even at 0, while the play marker
    // appears in its own colour at 2.
    EXPECT_TRUE(sameColour(filled, at(xOf(0.0), gap), skin->getColour(6)));
    EXPECT_TRUE(sameColour(filled, at(xOf(2.0), gap), skin->getColour(5)));
    dark = 0;
    // The area starts at 400 this time, well to the right of the picture, whose 3 s take 120
    // pixels. Anything dark there would be a hint that was not removed.
    for (int y = 60; y < 140; ++y)
        for (int x = 400; x < 650; ++x) {
            const wxPoint p = at(x, y);
            dark += brightness(vltest::pixelAt(filled, p.x, p.y)) < 110 ? 1 : 0;
        }
    EXPECT_EQ(dark, 0);
}

TEST_F(TrackList, ContextMenuCommandsReachTheMenuListener) {
    CMenuCalls calls;
    // The listener is passed to the constructor, so the fixture's list has to make way for a new
    // one.
    m_pList->Destroy();
    m_pList = new CTestList(m_pFrame, &calls);
    // Setting the size the frame already has might bring no size event, so it is changed by one
    // pixel and back. The list then also gets its size directly.
    m_pFrame->SetClientSize(801, 200);
    m_pFrame->SetClientSize(800, 200);
    m_pList->SetSize(m_pFrame->GetClientSize());
    vltest::pumpEvents(50);
    m_pList->setZoom(50.0);
    picture(-1.0, 10.0);
    m_pList->relayout();
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    right.SetPosition(wxPoint(m_pList->timeToPositions(3.0).at(0).x, m_pList->getRowTop(4) + 10));
    right.SetEventObject(m_pList);
    // The menu command carries no position, so the time it reports must come from this right
    // click. The event is handled before the call returns, which keeps the order fixed.
    m_pList->GetEventHandler()->ProcessEvent(right);
    wxCommandEvent add(wxEVT_MENU, med::CTrackListBox::kMenuAddId);
    m_pList->GetEventHandler()->ProcessEvent(add);
    ASSERT_EQ(calls.added.size(), 1u);
    // One pixel is 0.02 s at this zoom, so the time may be off by just about that much.
    EXPECT_NEAR(calls.added[0], 3.0, 0.021);
    wxCommandEvent edit(wxEVT_MENU, med::CTrackListBox::kMenuEditId);
    m_pList->GetEventHandler()->ProcessEvent(edit);
    EXPECT_EQ(calls.edits, 1);
}

// The real pointer and keyboard on the test program's display, through xdotool.
class TrackListRealInput : public TrackListPainting {
protected:
    // When skipped, the base SetUp() does not run and both pointers stay null, which TearDown()
    // allows for. DISPLAY is set because xdotool is a program of its own and finds the display
    // through the environment.
    void SetUp() override {
        if (!vltest::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
        ::setenv("DISPLAY", vltest::CXvfbEnvironment::display().c_str(), 1);
        TrackListPainting::SetUp();
    }
    void xdo(const std::string& arguments) { vltest::xdo(arguments); }
    // Waits until the list itself has seen the pointer at that point, not merely until the command
    // has ended. A failed assertion leaves this helper only; the test that called it goes on.
    void pointerTo(int x, int y) {
        auto reached = [&] { return m_pList->getMousePosition() == wxPoint(x, y); };
        ASSERT_TRUE(vltest::movePointerTo(m_pList, wxPoint(x, y), reached)) << "no move reached " << x << "," << y;
    }
};

TEST_F(TrackListRealInput, APictureDraggedPastTheEndGoesLastWithGuidesOnTheSnappedTime) {
    m_pList->setZoom(40.0);
    auto a = picture(-1.0, 3.0);
    auto b = picture(-1.0, 3.0);
    auto c = picture(-1.0, 3.0);
    m_pList->relayout();
    const int y = m_pList->getRowTop(2) + 30;
    pointerTo(xOf(1.5), y);
    xdo("mousedown 1");
    // A press alone is no drag yet. A short move of 10 pixels starts it, and the test waits for
    // that before the long move.
    pointerTo(xOf(1.5) + 10, y);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return m_pList->isDragging(); }));
    pointerTo(xOf(12.0), y);
    // The guides stand where the drop would land: the row's end, 9 s.
    const wxImage dragging = shot("picture-drag.png");
    const wxBitmap* guide = med::CSkinManager::getInstance()->getBitmap("strip_movie_marking_top.png")->getBitmap();
    // 12 s lies behind the row's end, so the point looked at is near the guide for 9 s and not
    // under the pointer.
    EXPECT_TRUE(sameColour(dragging, at(xOf(9.0) - guide->GetWidth() / 2 + 5, 20 + 2), wxColour(255, 200, 0)));
    // No key legend for pictures.
    const int legendY = m_pList->GetClientSize().GetHeight() - m_pList->getGeometry().getScrollBarThickness() - 10;
    EXPECT_LT(vltest::pixelAt(dragging, at(790, legendY).x, at(790, legendY).y).Red(), 250);
    xdo("mouseup 1");
    // The release travels through the display server, so the row may be read only after the list
    // has seen it.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !m_pList->isDragging(); }));
    const auto row = m_pList->getPictureRow();
    ASSERT_EQ(row->getItemCount(), 3);
    EXPECT_EQ(row->getItem(0).get(), b.get());
    EXPECT_EQ(row->getItem(1).get(), c.get());
    EXPECT_EQ(row->getItem(2).get(), a.get());
    // The usual layout after a drop: 3 s for each picture and one second between them.
    EXPECT_EQ(spans(*row), (std::vector<std::pair<double, double>>{{0, 3}, {4, 7}, {8, 11}}));
}

TEST_F(TrackListRealInput, ASubtitleEndHeldWithCtrlFollowsThePointerPastTheLastPicture) {
    m_pList->setZoom(40.0);
    picture(0.0, 10.0);
    auto s = subtitle(2.0, 6.0);
    auto other = subtitle(7.0, 9.0);
    m_pList->relayout();
    const int y = m_pList->getRowTop(4) + 4;
    // Two pixels inside the subtitle's end, close enough for its edge to be grabbed.
    pointerTo(xOf(6.0) - 2, y);
    // Checked before the press: without the resize cursor, the press would begin something other
    // than a resize.
    ASSERT_EQ(m_pList->getStockCursor(), wxCURSOR_SIZEWE);
    xdo("keydown ctrl");
    xdo("mousedown 1");
    pointerTo(xOf(8.0), y);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return m_pList->isResizing(); }));
    // The pointer is already at 8.0, and moving it to the same place would send no event. One
    // pixel away and back gives the resize a move at the exact position.
    pointerTo(xOf(8.0) + 1, y);
    pointerTo(xOf(8.0), y);
    const wxImage resizing = shot("subtitle-resize.png");
    // The key legend: translucent red along the bottom.
    const int legendY = m_pList->GetClientSize().GetHeight() - m_pList->getGeometry().getScrollBarThickness() - 10;
    const wxColour legend = vltest::pixelAt(resizing, at(790, legendY).x, at(790, legendY).y);
    EXPECT_GT(legend.Red(), 200);
    EXPECT_LT(legend.Green(), 140);
    xdo("mouseup 1");
    xdo("keyup ctrl");
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !m_pList->isResizing(); }));
    // One pixel is 0.025 s at this zoom, and the tolerance is just above it.
    EXPECT_NEAR(s->getEndTime(), 8.0, 0.03);
    EXPECT_DOUBLE_EQ(s->getStartTime(), 2.0);
    // Now overlapping, the two subtitles take two lanes.
    EXPECT_EQ(s->getLane(), 0);
    // The resized subtitle now ends at 8 and the other begins at 7, so they share one second.
    EXPECT_EQ(other->getLane(), 1);
}

TEST_F(TrackListRealInput, ThePointerOverTheRulerShowsItsTimeFlippedNearTheLeftEdge) {
    m_pList->setZoom(40.0);
    // Counts the strongly red pixels in an area 20 pixels high from the given screen point. The
    // limits on green and blue leave out light and orange tones.
    const auto reddish = [](const wxImage& image, const wxPoint& from, int width) {
        int count = 0;
        for (int y = from.y; y < from.y + 20; ++y)
            for (int x = from.x; x < from.x + width; ++x) {
                const wxColour c = vltest::pixelAt(image, x, y);
                count += c.Red() > 150 && c.Green() < 80 && c.Blue() < 80 ? 1 : 0;
            }
        return count;
    };
    // Nothing while the time line is empty.
    pointerTo(xOf(5.0), 10);
    const wxImage empty = shot("pointer-empty.png");
    EXPECT_EQ(reddish(empty, at(xOf(5.0) - 50, 4), 100), 0);
    picture(-1.0, 10.0);
    m_pList->relayout();
    // The pointer has not moved since the empty list was checked, so it is moved away by a pixel
    // and back to bring a new event.
    pointerTo(xOf(5.0) + 1, 10);
    pointerTo(xOf(5.0), 10);
    const wxImage middle = shot("pointer-time.png");
    EXPECT_EQ(vltest::pixelAt(middle, at(xOf(5.0), m_pList->getRowTop(3) + 2).x, at(xOf(5.0), m_pList->getRowTop(3) + 2).y),
              wxColour(255, 0, 0));
    // In the middle of the list the label stands to the left of the pointer's line, and nothing
    // red may be on its right.
    EXPECT_GT(reddish(middle, at(xOf(5.0) - 40, 4), 38), 100);
    EXPECT_EQ(reddish(middle, at(xOf(5.0) + 2, 4), 40), 0);
    // 0.25 s is 10 pixels from the start, too little for a label on the left, so it changes to the
    // right side.
    pointerTo(xOf(0.25), 10);
    const wxImage left = shot("pointer-left.png");
    EXPECT_GT(reddish(left, at(xOf(0.25) + 2, 4), 38), 100);
    EXPECT_EQ(reddish(left, at(0, 4), xOf(0.25) - 1), 0);
}

TEST_F(TrackListPainting, DraggingNearTheRightEdgeShowsTheArrow) {
    m_pList->setZoom(100.0);
    std::vector<peru::P<med::CTrackListBoxPictureItem>> items;
    // 30 s at 100 pixels a second are 3000 pixels, so an 800 pixel list has more to show on the
    // right.
    for (int i = 0; i < 10; ++i) items.push_back(picture(-1.0, 3.0));
    m_pList->relayout();
    const wxSize client = m_pList->GetClientSize();
    const wxBitmap* arrow = med::CSkinManager::getInstance()->getBitmap("strip_arrows_right.png")->getBitmap();
    const wxImage image = arrow->ConvertToImage();
    // Looks for a pixel of the arrow that hides the background completely, because a half
    // transparent one would be mixed with it and could not be compared. Both loops end as soon as
    // one is found.
    wxPoint opaque(-1, -1);
    for (int y = 0; y < image.GetHeight() && opaque.x < 0; ++y)
        for (int x = 0; x < image.GetWidth() && opaque.x < 0; ++x)
            if (!image.HasAlpha() || image.GetAlpha(x, y) == 255) opaque = wxPoint(x, y);
    ASSERT_GE(opaque.x, 0);
    const wxColour ink(image.GetRed(opaque.x, opaque.y), image.GetGreen(opaque.x, opaque.y), image.GetBlue(opaque.x, opaque.y));
    // The arrow stands one pixel from the right edge and in the middle of the height.
    const wxPoint where = at(client.GetWidth() - arrow->GetWidth() - 1 + opaque.x,
                             (client.GetHeight() - arrow->GetHeight()) / 2 + opaque.y);
    m_pList->mouseAt(wxPoint(client.GetWidth() - 3, 60));
    const wxImage idle = shot("no-arrow.png");
    // The pointer is already near the edge here, so this shows that its place alone brings no
    // arrow.
    EXPECT_NE(vltest::pixelAt(idle, where.x, where.y), ink);
    m_pList->drag(2, {items[0]});
    // 1 stands for scrolling to the right. It is checked first, so a missing arrow below is a
    // matter of the painting.
    ASSERT_EQ(m_pList->getAutoScrollDirection(), 1);
    const wxImage dragging = shot("arrow.png");
    EXPECT_EQ(vltest::pixelAt(dragging, where.x, where.y), ink);
    m_pList->stopDragging();
}

TEST_F(TrackListPainting, WrappedLinesEachGetTheirStrip) {
    // Higher than usual, so that more than one line fits into the list and can be seen in the
    // screenshot.
    m_pFrame->SetClientSize(800, 420);
    vltest::pumpEvents(50);
    m_pList->setMultiLine(true);
    m_pList->setZoom(25.0);
    // 36 s at 25 pixels a second make 900 pixels, which need a second line.
    for (int i = 0; i < 12; ++i) picture(-1.0, 3.0);
    m_pList->relayout();
    ASSERT_GE(m_pList->getLineCount(), 2);
    const wxImage image = shot("wrapped.png");
    const auto middle = med::CSkinManager::getInstance()->getFilmStrip(false);
    const int w = middle->getBitmap()->GetWidth(), h = middle->getBitmap()->GetHeight();
    const int lineHeight = m_pList->getGeometry().getLineHeight();
    const int x0 = med::kTimeMargin, ys = m_pList->getRowTop(1) + 5;
    // Above the pictures on every line, and past the last picture on the last.
    const int lastLine = m_pList->getLineCount() - 1;
    for (int line = 0; line <= lastLine; ++line)
        for (int y : {1, 4}) {
            // The pattern starts anew at the left margin of every line, so the column of the
            // bitmap is the distance from there modulo the width of a piece.
            const int x = x0 + 10;
            EXPECT_TRUE(sameColour(image, at(x, line * lineHeight + ys + y), pieceAt(middle, (x - x0) % w, y)))
                << line << " " << y;
        }
    double lastStart = 0.0, next = 0.0;
    // Gives the time at which the last line begins, needed to find where the pictures end on it.
    m_pList->computeLineRange(lastLine, lastStart, next);
    // The pictures end at 36 s. If the line began at 30, that would be 6 * 25 = 150 pixels from
    // the margin, and 5 more are clear of the last picture.
    const int past = x0 + int((36.0 - lastStart) * 25.0) + 5;
    for (int y : {h / 2, h - 3})
        EXPECT_TRUE(sameColour(image, at(past, lastLine * lineHeight + ys + y), pieceAt(middle, (past - x0) % w, y))) << y;
}

TEST_F(TrackListRealInput, ASubtitleDraggedWithAltLandsOnAnotherSubtitlesStart) {
    m_pList->setZoom(40.0);
    picture(0.0, 10.0);
    auto s1 = subtitle(1.0, 2.0);
    auto s2 = subtitle(4.5, 6.0);
    m_pList->relayout();
    const int y = m_pList->getRowTop(4) + 4;
    // Grabbed in the middle of the subtitle, half a second after its start.
    pointerTo(xOf(1.5), y);
    xdo("keydown alt");
    xdo("mousedown 1");
    pointerTo(xOf(1.5) + 10, y);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return m_pList->isDragging(); }));
    // Shortly behind the other subtitle's start at 4.5, so the snap has a distance to close.
    pointerTo(xOf(4.8), y);
    const wxImage dragging = shot("subtitle-drag.png");
    // The legend, and the guides on the start the drop will take.
    const int legendY = m_pList->GetClientSize().GetHeight() - m_pList->getGeometry().getScrollBarThickness() - 10;
    EXPECT_GT(vltest::pixelAt(dragging, at(790, legendY).x, at(790, legendY).y).Red(), 200);
    EXPECT_TRUE(sameColour(dragging, at(xOf(4.5), 20 + 2), wxColour(255, 200, 0)));
    xdo("mouseup 1");
    xdo("keyup alt");
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !m_pList->isDragging(); }));
    // The start of the dragged subtitle, not the point it was grabbed at, lands exactly on 4.5,
    // and it keeps its length of 1 s.
    EXPECT_DOUBLE_EQ(s1->getStartTime(), 4.5);
    EXPECT_DOUBLE_EQ(s1->getEndTime(), 5.5);
    // Both now start at 4.5, so they need two lanes.
    EXPECT_EQ(s1->getLane(), 0);
    EXPECT_EQ(s2->getLane(), 1);
}

}  // namespace
