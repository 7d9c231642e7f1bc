// The slideshow's time line on the test program's Xvfb: its layout from
// time 0, when it lays the row out again, its transitions, what it writes
// into a recording writer, the pictures around a time, its context menu, its
// painting judged on screenshots, and one job of the real slideshow writer
// rendered by the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/xml/xml.h>

#include "appbase/tests/RealPointer.h"
#include "base/tests/ChildProgram.h"
#include "editor/plugins/PluginManager.h"
#include "editor/project/SlideDuration.h"
#include "editor/shell/SkinManager.h"
#include "editor/timeline/SlideshowTrackListBox.h"
#include "editor/timeline/TimeLabel.h"
#include "editor/timeline/tests/TrackItemsTestSupport.h"
#include "graphics/GraphicShape.h"
#include "graphics/SkinManager.h"
#include "editor/media/ReelforgeWriter.h"
#include "editor/media/tests/WriterTestSupport.h"

using namespace trackitems_test;

namespace {

// ---- the process's catalogue: three transitions and two free filters

std::string transitionFile(const std::string& id) {
    // The id serves as the text id and as the text, so a test can tell from idOf which file a
    // drawn transition came from.
    return "<transitionfile><name specialuse='0' textid='" + id + "' text='" + id +
           "'/><sequence src='anim.m3danim'/><params hide='false'/></transitionfile>";
}
std::string filterFile(const std::string& id) {
    return "<filterfile><name specialuse='0' textid='" + id + "' text='" + id +
           "'/><filter src='f.filter'/><params hide='false'/></filterfile>";
}

// The plug-in folders of the whole test program and the manager that reads them. The manager is
// made by the first write() and then kept, so the pointer the app got from the hook stays the same
// object while later calls swap the files beneath it. Its getAnimationCount() is 5 after
// write(true), three transitions and two filters, and 2 after write(false).
struct SCatalogue {
    vltest::CTempFolder folder;
    peru::P<med::CPluginManager> manager;
    void write(bool withTransitions) {
        // Both folders are emptied first, so that write(false) after write(true) leaves no
        // transition behind from the earlier call.
        std::filesystem::remove_all(folder / "animations");
        std::filesystem::remove_all(folder / "filter");
        std::filesystem::create_directories(folder / "animations");
        std::filesystem::create_directories(folder / "filter");
        if (withTransitions)
            for (const char* id : {"t0", "t1", "t2"})
                std::ofstream(folder / ("animations/transition_" + std::string(id) + ".xml")) << transitionFile(id);
        for (const char* id : {"f0", "f1"})
            std::ofstream(folder / ("filter/filter_" + std::string(id) + ".xml")) << filterFile(id);
        if (!manager)
            manager = peru::makeObject<med::CPluginManager>(wxString::FromUTF8(folder / "animations"),
                                                            wxString::FromUTF8(folder / "filter"));
        manager->hasNeededPlugins();
    }
};

SCatalogue& catalogue() {
    // Made on the first call and never deleted, so the manager outlives the app object and the
    // other statics that may still point to it at exit.
    static SCatalogue* made = [] {
        auto* c = new SCatalogue;
        c->write(true);
        return c;
    }();
    return *made;
}

// Before the services object is made.
const bool g_catalogueHook = [] {
    // The initialiser of a namespace-scope constant runs ahead of any test, and that is the only
    // use of the returned true. The lambda put into the hook calls catalogue() when the app asks
    // for its manager, so the files are not written before that.
    med::CRivazAdozezApp::hooks().makePluginManager = [] { return peru::P<peru::IBase>(catalogue().manager); };
    return true;
}();

// A transition item may hold no plug-in, as in a gap for which there was nothing to draw; such a
// one reads "-" in the lists the tests compare.
std::string idOf(const peru::P<med::CPluginItem>& item) { return item ? item->getTextId().utf8_string() : "-"; }

// ---- a writer that keeps what it was told

class CRecordingWriter : public peru::CObject, public med::ITracklistWriter {
public:
    void writeVideo(const wxFileName& file, const med::TCutList& cuts, double start, double startOffset,
                    double duration, double fadeDuration, bool hasAudio, med::IExtraParams* params) override {
        // Each call becomes one line of text, so a test compares the whole output, in order, with
        // a list of strings. The stream's default format matters for the expected lines: 6.0
        // prints as "6", 2.5 as "2.5" and a bool as 1 or 0. Of the extra parameters only their
        // presence is kept.
        std::ostringstream line;
        line << "video " << file.GetFullName().utf8_string() << " cuts=" << cuts.size() << " " << start << " "
             << startOffset << " " << duration << " fade=" << fadeDuration << " audio=" << hasAudio
             << " set=" << (params != nullptr);
        lines.push_back(line.str());
    }
    void writeVideoUnderTransitions(const wxFileName& file, const med::TCutList& cuts, double start,
                                    double startOffset, double duration, double fadeDuration, bool hasAudio,
                                    med::IExtraParams* params, double leadIn, double leadOut) override {
        // Uses the plain form for the line and then extends that same line, so a clip still gives
        // one entry. The " leads=" part also shows which of the two methods the list called, since
        // writeVideo alone leaves it out.
        writeVideo(file, cuts, start, startOffset, duration, fadeDuration, hasAudio, params);
        std::ostringstream leads;
        leads << " leads=" << leadIn << "," << leadOut;
        lines.back() += leads.str();
    }
    void writePicture(const wxFileName& file, double start, double duration, double rotation,
                      med::IExtraParams* params) override {
        std::ostringstream line;
        line << "picture " << file.GetFullName().utf8_string() << " " << start << " " << duration << " r=" << rotation
             << " set=" << (params != nullptr);
        lines.push_back(line.str());
    }
    void writeMissingPicture(const wxFileName& file, double start, double duration, double rotation,
                             const wxXmlNode* stored) override {
        std::ostringstream line;
        // The attribute "kept" stands for whatever the stored node carries: finding it here shows
        // that the list handed its node on to the writer. Without a node the line says "-".
        line << "missing " << file.GetFullName().utf8_string() << " " << start << " " << duration << " r=" << rotation
             << " stored=" << (stored ? stored->GetAttribute("kept").utf8_string() : std::string("-"));
        lines.push_back(line.str());
    }
    void writeTransition(med::CPluginItem* item, double start, double duration, int index) override {
        std::ostringstream line;
        line << "transition " << idOf(item) << " " << start << " " << duration << " i=" << index;
        lines.push_back(line.str());
    }
    void writeMusic(const wxFileName&, double) override { lines.push_back("music"); }
    void writeSubtitle(int specialUse, graphics::CGraphicDocument* document, double start, double duration,
                       double fadeDuration) override {
        std::ostringstream line;
        line << "subtitle use=" << specialUse << " " << start << " " << duration << " fade=" << fadeDuration;
        lines.push_back(line.str());
        // Plain pointers in the order of the subtitle lines. The writer doesn't own them, so they
        // are compared while the list still holds its subtitles.
        documents.push_back(document);
    }
    void clearVideoTrack(bool) override {}
    void clearAudioTrack(bool) override {}
    double getDuration() override { return 0.0; }
    wxString getXML() override { return wxString(); }
    wxString getRootXML() override { return wxString(); }
    wxXmlNode* getRootNode() override { return nullptr; }

    std::vector<std::string> lines;
    std::vector<graphics::CGraphicDocument*> documents;
};

// ---- the list in a frame that counts the list's layout events

class CHostFrame : public wxFrame {
public:
    CHostFrame() : wxFrame(nullptr, wxID_ANY, "slideshow", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE) {}
    bool ProcessEvent(wxEvent& event) override {
        // The list's layout event has the type wxEVT_NULL and is known by its id alone, so it is
        // caught here ahead of the normal dispatch, and counted as handled. Everything else takes
        // the frame's usual way.
        if (event.GetId() == med::CSlideshowTrackListBox::kLaidOutEventId && event.GetEventType() == wxEVT_NULL) {
            ++layouts;
            return true;
        }
        return wxFrame::ProcessEvent(event);
    }
    int layouts = 0;
};

class CMenuCalls : public med::ITracklistBoxMenuListener {
public:
    void onAddAtTime(double time) override { added.push_back(time); }
    void onEditItem() override { ++edits; }
    std::vector<double> added;
    int edits = 0;
};

// Reaches the drag, resize, pointer and key state the mouse handling sets.
class CTestSlideshow : public med::CSlideshowTrackListBox {
public:
    using med::CSlideshowTrackListBox::CSlideshowTrackListBox;
    // Puts the list into the state of a running drag without a single mouse event. The test then
    // sets the pointer and calls endDrag(), which works on this state, or stopDragging(), which
    // just drops it.
    void drag(int row, std::vector<peru::P<med::CDynamicRowListBoxRowItem>> items) {
        m_drag.items = std::move(items);
        m_drag.nRow = row;
        m_drag.ptOffset = wxPoint(0, 0);
    }
    void resize(int row, med::CDynamicRowListBoxRowItem* item) {
        m_resize.pItem = item;
        m_resize.nRow = row;
        m_bResizeStart = false;
    }
    // Ends a drag or a resize by clearing its state. Unlike endDrag() it drops nothing, so the row
    // stays as it was and the next screenshot can be compared with the earlier ones.
    void stopDragging() {
        m_drag.items.clear();
        m_resize.pItem = nullptr;
    }
    // The time's first point, moved down to 10 pixels below the top of row 2. At 25 pixels a
    // second the time 20.0 lies 500 pixels right of time 0, still on the first line of a list 800
    // pixels wide.
    void pointerAt(double time) { m_mousePos = timeToPositions(time).at(0) + wxPoint(0, getRowTop(2) + 10); }
    void mouseAt(wxPoint at, bool inside = true) {
        m_mousePos = at;
        m_bMouseInside = inside;
    }
    // The point from which the Add command takes its time; a test that sends the command without
    // opening a menu has to set it first.
    void menuOpenedAt(wxPoint at) { m_contextPos = at; }
    bool hasContent() const { return m_bHasContent; }
};

using TSpans = std::vector<std::pair<double, double>>;

// Start and end of each item in row order, transitions included, so one comparison covers order,
// lengths and gaps. The doubles are compared exactly, which holds because the tests use lengths
// such as 0.5, 1 and 2.5, whose sums have no rounding in binary.
TSpans spans(const med::IDynamicRowListBoxRow& row) {
    TSpans result;
    for (int i = 0; i < row.getItemCount(); ++i)
        result.emplace_back(row.getItem(i)->getStartTime(), row.getItem(i)->getEndTime());
    return result;
}

// A transition plug-in known by its text id alone.
class CNamedTransition : public med::CPluginItem {
public:
    explicit CNamedTransition(const std::string& id) {
        m_sTextId = wxString::FromUTF8(id.c_str());
        m_sName = m_sTextId;
    }
    bool loadDescription(const wxString&) override { return true; }
};

peru::P<med::CPluginItem> namedTransition(const std::string& id) { return peru::makeObject<CNamedTransition>(id); }

class Slideshow : public ::testing::Test {
protected:
    // The durations object comes first because the list is given a plain pointer to it, and the
    // fixture holds the reference. The client size is fixed since the line breaks of the wrapped
    // list, and so many expected positions, depend on it.
    void SetUp() override {
        m_pDurations = peru::makeObject<med::CSlideDuration>();
        m_pFrame = new CHostFrame;
        m_pList = new CTestSlideshow(m_pFrame, &m_menu, m_pDurations.get());
        m_pFrame->SetClientSize(800, 420);
        m_pFrame->Show();
        vltest::pumpEvents(50);
        // The generator belongs to the app object that all tests share. Seeding it here keeps a
        // test's random transitions independent of what the tests before it have drawn.
        med::CRivazAdozezApp::getInstance()->getRandomNumberGenerator()->seed(5489);
    }
    void TearDown() override {
        // The list goes away with its frame, yet its worker may still be running. Holding the
        // resolver by a reference of its own lets the test ask for the worker's end after the list
        // is gone. Destroy() only marks a frame for deletion, so the event loop has to run before
        // it is really destroyed.
        peru::P<med::CTrackListBoxVideoItemResolver> resolver = m_pList ? m_pList->getVideoItemResolver() : nullptr;
        if (m_pFrame) m_pFrame->Destroy();
        vltest::pumpEvents(50);
        // The worker ends its run before the program does; a sanitized one is slow.
        if (resolver) vltest::pumpEventsUntil([&] { return !resolver->isWorkerRunning(); }, 60000);
        // An item the worker let go last is deleted through the event loop.
        vltest::pumpEvents(20);
    }
    peru::P<med::CTrackListBoxPictureItem> picture(double duration, const std::string& name = "white.jpg",
                                                   const std::string& colour = "white") {
        // The name is qualified because the fixture's picture() hides the helper that makes the
        // file. With -1.0 as the last argument a picture goes behind the ones already there: three
        // of 5 s lie at 0, 5 and 10 as long as no slide length is set.
        return m_pList->addPictureItem(fileName(trackitems_test::picture(name, colour)), duration, -1.0);
    }
    peru::P<med::CTrackListBoxSubtitleItem> subtitle(double start, double end) {
        // Tests give the end of a subtitle, the list wants its length: subtitle(1.0, 3.5) is added
        // with 2.5.
        return m_pList->addSubtitleItem(std::vector<peru::P<graphics::CGraphicElement>>{}, start, end - start);
    }
    std::vector<std::string> written() {
        // A new writer for each call, so the lines are those of this one pass and not of an
        // earlier layout.
        auto writer = peru::makeObject<CRecordingWriter>();
        m_pList->writeTracks(writer.get());
        return writer->lines;
    }
    // Layout events that reached the frame so far.
    int layouts() {
        // The events are counted when the loop delivers them to the frame, so it runs for a moment
        // before the count is read. Reading m_pFrame->layouts directly could miss the latest
        // layout.
        vltest::pumpEvents(20);
        return m_pFrame->layouts;
    }

    peru::P<med::CSlideDuration> m_pDurations;
    CMenuCalls m_menu;
    CHostFrame* m_pFrame = nullptr;
    CTestSlideshow* m_pList = nullptr;
};

// ---- layout

TEST_F(Slideshow, StartsWrappedAtTwentyFivePixelsASecondWithNothingStored) {
    EXPECT_DOUBLE_EQ(m_pList->getZoom(), 25.0);
    EXPECT_TRUE(m_pList->isMultiLine());
    EXPECT_FALSE(m_pList->getTransition());
    EXPECT_DOUBLE_EQ(m_pList->getPictureDuration(), 0.0);
    // An empty row has no transition 7, and an index beyond the row's transitions gives 0 instead
    // of failing.
    EXPECT_DOUBLE_EQ(m_pList->getTransitionDuration(7), 0.0);
    EXPECT_EQ(m_pList->GetParent(), m_pFrame);
}

TEST_F(Slideshow, PicturesLieFromZeroWithTransitionsBetweenAndAreWrittenUnderThem) {
    picture(2.0);
    picture(3.0);
    picture(4.0);
    auto fade = namedTransition("fade");
    m_pList->layoutSlideshow(fade.get(), 5.0, 1.0);
    // The lengths 2, 3 and 4 the pictures came with give way to the slide length 5. Transitions
    // take time of their own between the pictures and don't overlap them in the row: 3 * 5 + 2 * 1
    // = 17.
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 5}, {5, 6}, {6, 11}, {11, 12}, {12, 17}}));
    EXPECT_DOUBLE_EQ(m_pList->getTransitionDuration(0), 1.0);
    EXPECT_EQ(m_pList->getTransition().get(), fade.get());
    // In the output a picture does reach under its neighbours. The first runs 5 + 1 = 6 s from 0,
    // the middle one starts with the transition before it, at 5, and runs 1 + 5 + 1 = 7 s, and the
    // last runs 1 + 5 = 6 s from 11. Each transition thus has both of its pictures for its whole
    // length.
    EXPECT_EQ(written(), (std::vector<std::string>{"picture white.jpg 0 6 r=0 set=0", "transition fade 5 1 i=0",
                                                   "picture white.jpg 5 7 r=0 set=0", "transition fade 11 1 i=0",
                                                   "picture white.jpg 11 6 r=0 set=0"}));
    // Laid out again, the old transitions go and the new lengths hold.
    m_pList->setDurations(2.0, 0.5);
    // Three times 2 s and two transitions of 0.5 s end at 7. Were the old transition items left in
    // the row, there would be more than five spans.
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 2}, {2, 2.5}, {2.5, 4.5}, {4.5, 5}, {5, 7}}));
    EXPECT_EQ(m_pList->getTransition().get(), fade.get());
}

TEST_F(Slideshow, WritesEachPictureOnlyUnderTheTransitionsBesideIt) {
    // One row of the table: how many pictures of 5 s, the transition length, subtitles as start
    // and end, and the exact lines expected. The text names the case in a failure message.
    struct SCase {
        const char* what;
        int pictures;
        double transition;
        std::vector<std::pair<double, double>> subtitles;
        std::vector<std::string> lines;
    };
    const SCase cases[] = {
        {"one picture", 1, 1.0, {}, {"picture white.jpg 0 5 r=0 set=0"}},
        {"a tiny transition length is none", 3, 0.00005, {},
         {"picture white.jpg 0 5 r=0 set=0", "picture white.jpg 5 5 r=0 set=0", "picture white.jpg 10 5 r=0 set=0"}},
        {"a subtitle after the last picture", 2, 1.0, {{8.0, 9.0}},
         {"picture white.jpg 0 6 r=0 set=0", "transition fade 5 1 i=0", "picture white.jpg 5 6 r=0 set=0",
          "subtitle use=0 8 1 fade=-1"}},
        {"a lone picture with a subtitle after it", 1, 1.0, {{2.0, 4.0}},
         {"picture white.jpg 0 5 r=0 set=0", "subtitle use=0 2 2 fade=-1"}},
    };
    auto fade = namedTransition("fade");
    for (const SCase& c : cases) {
        // The cases share one list, so each starts by emptying it. The subtitles go in before the
        // layout, which sets the pictures' spans and leaves the subtitles' alone: in the third
        // case the last picture is written up to 5 + 6 = 11 whatever the subtitle from 8 to 9
        // does.
        m_pList->clearAll();
        for (int i = 0; i < c.pictures; ++i) picture(5.0);
        for (const auto& s : c.subtitles) subtitle(s.first, s.second);
        m_pList->layoutSlideshow(fade.get(), 5.0, c.transition);
        EXPECT_EQ(written(), c.lines) << c.what;
    }
}

TEST_F(Slideshow, APictureOfNearlyTheLengthKeepsItsStrip) {
    // Only 0.00005 s away from the slide length set below, which counts as the same length. The
    // other picture goes from 3 s to 5 s, so its strip no longer fits and must be dropped.
    auto near = picture(5.00005);
    auto other = picture(3.0);
    m_pList->Refresh();
    m_pList->Update();
    // The strips can be built only once the worker has delivered thumbnails, so each poll asks for
    // a new paint. Both must exist before the layout, or the check that one of them is dropped
    // would prove nothing.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] {
        m_pList->Refresh();
        return near->hasCachedBitmap() && other->hasCachedBitmap();
    }, 20000));
    m_pList->layoutSlideshow(nullptr, 5.0, 0.0);
    EXPECT_TRUE(near->hasCachedBitmap());
    EXPECT_FALSE(other->hasCachedBitmap());
}

// ---- laying out again

TEST_F(Slideshow, LaysTheRowOutAgainAfterDropsRemovalsBatchesAndNewLengths) {
    auto a = picture(5.0, "red.png", "red");
    auto b = picture(5.0);
    auto c = picture(5.0, "blue.png", "blue");
    auto s = subtitle(1.0, 2.0);
    auto fade = namedTransition("fade");
    m_pList->layoutSlideshow(fade.get(), 5.0, 1.0);
    // The running count of layout events. The pictures and the subtitle added above have raised
    // none, so the one layout gives exactly 1; from here on each step that should lay out raises
    // the expectation by one.
    int seen = layouts();
    EXPECT_EQ(seen, 1);

    // A picture dropped after the last one: the row is laid out from 0 again.
    m_pList->drag(med::CTrackListBox::kPictureRow, {a});
    // 20 s is behind the row's end at 17, so the first picture becomes the last and the order is
    // b, c, a. With transitions between them the pictures are items 0, 2 and 4 of the row.
    m_pList->pointerAt(20.0);
    m_pList->endDrag(false);
    EXPECT_EQ(layouts(), ++seen);
    EXPECT_EQ(m_pList->getPictureRow()->getItem(0).get(), b.get());
    EXPECT_EQ(m_pList->getPictureRow()->getItem(4).get(), a.get());
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 5}, {5, 6}, {6, 11}, {11, 12}, {12, 17}}));
    // Not for a cancelled drop, a subtitle drop or no drag at all.
    m_pList->drag(med::CTrackListBox::kPictureRow, {b});
    m_pList->endDrag(true);
    m_pList->drag(med::CTrackListBox::kSubtitleRow, {s});
    m_pList->pointerAt(3.0);
    m_pList->endDrag(false);
    // The call before has ended the subtitle drag, so this one meets no drag at all and must not
    // lay out either.
    m_pList->endDrag(false);
    EXPECT_EQ(layouts(), seen);

    // A removal outside a batch closes the row up with its transitions.
    m_pList->removeItem(b.get());
    EXPECT_EQ(layouts(), ++seen);
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 5}, {5, 6}, {6, 11}}));
    // Inside a batch only its outermost end does.
    picture(5.0);
    // Batches nest. The first endUpdate() below closes only the inner one and the count stays as
    // it was; the second closes the outer one and lays the row out once for everything that
    // changed inside.
    m_pList->beginUpdate();
    m_pList->beginUpdate();
    m_pList->removeItem(c.get());
    m_pList->endUpdate();
    EXPECT_EQ(layouts(), seen);
    m_pList->endUpdate();
    EXPECT_EQ(layouts(), ++seen);
    EXPECT_FALSE(m_pList->isUpdating());
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 5}, {5, 6}, {6, 11}}));

    m_pList->setDurations(3.0, 2.0);
    EXPECT_EQ(layouts(), ++seen);
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 3}, {3, 5}, {5, 8}}));
}

TEST_F(Slideshow, BeforeTheListHasASlideLengthPicturesKeepTheirOwnAtTheEndOfABatch) {
    // The slide length is still 0 here. A batch end that applied it would press all three pictures
    // together at time 0, so the layout has to leave their own 5 s in place until setDurations()
    // gives a length.
    m_pList->beginUpdate();
    for (int i = 0; i < 3; ++i) picture(5.0);
    m_pList->endUpdate();
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 5}, {5, 10}, {10, 15}}));
    // The preview at the start reads one picture, not all of them.
    EXPECT_EQ(m_pList->getVideoItemsAt(0.0).size(), 1u);
    m_pList->setDurations(2.0, 0.0);
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 2}, {2, 4}, {4, 6}}));
}

TEST_F(Slideshow, DeletingThreeSelectedPicturesLaysOutOnce) {
    std::vector<peru::P<med::CDynamicRowListBoxRowItem>> items;
    for (int i = 0; i < 4; ++i) items.push_back(picture(2.0));
    m_pList->layoutSlideshow(nullptr, 2.0, 1.0);
    const int before = layouts();
    // Two neighbours and the last picture, so the deletion touches both ends and the middle of the
    // row. The layout count must go up by one for the whole deletion, not by one for each picture.
    m_pList->selectItems({items[0], items[1], items[3]});
    m_pList->deleteSelectedItems();
    EXPECT_EQ(layouts(), before + 1);
    EXPECT_EQ(spans(*m_pList->getPictureRow()), (TSpans{{0, 2}}));
    EXPECT_TRUE(m_pList->hasContent());
    // The last one gone, the row holds no transition that would pass for content.
    m_pList->selectItems({items[2]});
    m_pList->deleteSelectedItems();
    // A transition needs a picture on both sides, so with the last picture gone the row has to be
    // quite empty.
    EXPECT_EQ(m_pList->getPictureRow()->getItemCount(), 0);
    EXPECT_FALSE(m_pList->hasContent());
}

TEST_F(Slideshow, RemovingTheLastPictureBesideATransitionLeavesNoContent) {
    auto a = picture(2.0);
    auto b = picture(2.0);
    m_pList->layoutSlideshow(nullptr, 2.0, 1.0);
    m_pList->beginUpdate();
    m_pList->removeItem(a.get());
    m_pList->removeItem(b.get());
    // Asked inside the batch, before the layout that clears the row: with both pictures removed, a
    // transition left from the earlier layout must not make the list claim content.
    EXPECT_FALSE(m_pList->hasContent());
    m_pList->endUpdate();
    EXPECT_EQ(m_pList->getPictureRow()->getItemCount(), 0);
    EXPECT_FALSE(m_pList->hasContent());
}

// ---- transitions

TEST_F(Slideshow, AGivenTransitionGoesEverywhere) {
    for (int i = 0; i < 5; ++i) picture(1.0);
    auto fade = namedTransition("fade");
    m_pList->layoutSlideshow(fade.get(), 1.0, 0.5);
    int transitions = 0;
    // The row mixes pictures and transitions, and the cast picks out the transitions. Five
    // pictures have four gaps, and each must hold the very object that was given, not one with the
    // same id.
    for (int i = 0; i < m_pList->getPictureRow()->getItemCount(); ++i)
        if (auto* t = dynamic_cast<med::CTrackListBoxVideoTransitionItem*>(m_pList->getPictureRow()->getItem(i).get())) {
            EXPECT_EQ(t->getTransition().get(), fade.get());
            ++transitions;
        }
    EXPECT_EQ(transitions, 4);
}

std::vector<std::string> transitionIds(const med::CTrackListBox& list) {
    // Ids of the transitions in row order, with "-" for a gap that has no plug-in, so the result
    // has one entry for each transition item.
    std::vector<std::string> ids;
    for (int i = 0; i < list.getPictureRow()->getItemCount(); ++i)
        if (auto* t = dynamic_cast<med::CTrackListBoxVideoTransitionItem*>(list.getPictureRow()->getItem(i).get()))
            ids.push_back(idOf(t->getTransition()));
    return ids;
}

TEST_F(Slideshow, WithoutOneEachGapDrawsFromTheChosenListOrTheCatalogueTransitions) {
    struct SCase {
        const char* what;
        std::vector<std::string> chosen;
        std::vector<std::string> expectedAmong;
    };
    const SCase cases[] = {
        {"the chosen list", {"c0", "c1", "c2"}, {"c0", "c1", "c2"}},
        // The catalogue lists two free filters after its three transitions.
        {"the catalogue's transitions", {}, {"t0", "t1", "t2"}},
    };
    // Three transitions and two filters. The draw has to go by the number of transitions, 3: taken
    // modulo 5 it could land on a filter.
    ASSERT_EQ(catalogue().manager->getAnimationCount(), 5);
    for (int i = 0; i < 12; ++i) picture(1.0);
    for (const SCase& c : cases) {
        std::vector<peru::P<med::CPluginItem>> chosen;
        for (const auto& id : c.chosen) chosen.push_back(namedTransition(id));
        m_pDurations->setRandomTransitions(chosen);
        // The case before has moved the shared generator on, so it is set back to the same seed as
        // the predicting one. std::mt19937 gives the same numbers on each platform, which lets the
        // test compute the exact draws.
        med::CRivazAdozezApp::getInstance()->getRandomNumberGenerator()->seed(5489);
        std::mt19937 predicted(5489);
        m_pList->layoutSlideshow(nullptr, 1.0, 0.5);
        std::vector<std::string> expected;
        // The drawing rule spelled out: one number for each of the 11 gaps between 12 pictures, in
        // row order, shifted right by one bit and taken modulo the length of the list. With three
        // entries a draw of 9 gives 9 >> 1 = 4 and 4 % 3 = 1, the second one. An additional draw
        // anywhere in the layout would shift all later ids.
        for (int i = 0; i < 11; ++i) expected.push_back(c.expectedAmong[(predicted() >> 1) % c.expectedAmong.size()]);
        EXPECT_EQ(transitionIds(*m_pList), expected) << c.what;
        // What was drawn belongs to the gaps alone. If the list took it for its given transition,
        // the next layout would use that one everywhere instead of drawing again.
        EXPECT_FALSE(m_pList->getTransition()) << c.what;
    }
    m_pDurations->setRandomTransitions({});
}

TEST_F(Slideshow, WithNothingToDrawFromTheGapsStayEmptyAndAreNotWritten) {
    // Leaves the two filters in the catalogue and no transition. The catalogue is shared by the
    // whole program, so the transitions come back as soon as the layout has done its drawing.
    catalogue().write(false);
    ASSERT_EQ(catalogue().manager->getAnimationCount(), 2);
    picture(2.0);
    picture(2.0);
    m_pList->layoutSlideshow(nullptr, 2.0, 1.0);
    catalogue().write(true);
    EXPECT_EQ(transitionIds(*m_pList), std::vector<std::string>{"-"});
    // The gap keeps its second even without a plug-in: the row is 0 to 2, the gap from 2 to 3,
    // then 3 to 5. Both pictures are still written under it, 2 + 1 = 3 s each, but no transition
    // line stands between them.
    EXPECT_EQ(written(), (std::vector<std::string>{"picture white.jpg 0 3 r=0 set=0", "picture white.jpg 2 3 r=0 set=0"}));
}

// ---- writing

TEST_F(Slideshow, WritesSubtitlesWithTheirUseDocumentSpanAndFade) {
    picture(4.0);
    auto s = subtitle(1.0, 3.5);
    s->setSpecialUse(2);
    s->setFadeDuration(0.75);
    m_pList->layoutSlideshow(nullptr, 4.0, 1.0);
    auto writer = peru::makeObject<CRecordingWriter>();
    m_pList->writeTracks(writer.get());
    EXPECT_EQ(writer->lines, (std::vector<std::string>{"picture white.jpg 0 4 r=0 set=0", "subtitle use=2 1 2.5 fade=0.75"}));
    ASSERT_EQ(writer->documents.size(), 1u);
    // The writer must get the item's own document, so the pointers are compared and not the
    // contents.
    EXPECT_EQ(writer->documents[0], s->getDocument().get());
}

// A clip keeps its own span and, as a picture, reaches under the transitions beside it.
TEST_F(Slideshow, WritesClipsAtTheirOwnSpanWithTheTransitionsBesideThem) {
    // What is written needs no thumbnails: no worker runs for them.
    m_pList->getVideoItemResolver()->stop();
    auto a = picture(2.0);
    a->setRotation(90.0);
    auto clip = m_pList->addVideoClipItem(fileName(colourClip()), 0.5, 2.5, nullptr);
    ASSERT_TRUE(clip);
    clip->setCuts({{1.0, 1.5}});
    picture(2.0);
    // The slide length is the pictures'; the clip keeps its own.
    m_pList->layoutSlideshow(namedTransition("fade").get(), 3.0, 1.0);
    // The row is 0 to 3, a transition to 4, the clip to 6.5, a transition to 7.5 and the last
    // picture to 10.5. A picture's written span is widened to cover the transitions, while the
    // clip keeps its start 4, its offset 0.5 and its length 2.5 and tells the writer the lengths
    // beside it as leads. The last picture starts at 6.5 and runs 1 + 3 = 4 s.
    EXPECT_EQ(written(), (std::vector<std::string>{"picture white.jpg 0 4 r=90 set=0", "transition fade 3 1 i=0",
                                                   "video clip.mp4 cuts=1 4 0.5 2.5 fade=0 audio=1 set=0 leads=1,1",
                                                   "transition fade 6.5 1 i=0", "picture white.jpg 6.5 4 r=0 set=0"}));

    // Without transitions, or at the ends of the row, nothing beside it.
    m_pList->layoutSlideshow(namedTransition("fade").get(), 3.0, 0.0);
    EXPECT_EQ(written(), (std::vector<std::string>{"picture white.jpg 0 3 r=90 set=0",
                                                   "video clip.mp4 cuts=1 3 0.5 2.5 fade=0 audio=1 set=0 leads=0,0",
                                                   "picture white.jpg 5.5 3 r=0 set=0"}));
    // Item 0 is the rotated picture, so the clip comes to stand first. It then has no transition
    // before it, leads=0,1, while the one behind it still counts.
    m_pList->removeItemAt(med::CTrackListBox::kPictureRow, 0);
    m_pList->layoutSlideshow(namedTransition("fade").get(), 3.0, 1.0);
    EXPECT_EQ(written(), (std::vector<std::string>{"video clip.mp4 cuts=1 0 0.5 2.5 fade=0 audio=1 set=0 leads=0,1",
                                                   "transition fade 2.5 1 i=0", "picture white.jpg 2.5 4 r=0 set=0"}));
}

// ---- pictures around a time

TEST_F(Slideshow, ListsThePicturesAroundATimeOnceEachInRowOrder) {
    auto a = picture(5.0);
    auto b = picture(5.0);
    auto c = picture(5.0);
    // Gives pictures at 0 to 5, 6 to 11 and 12 to 17 with transitions from 5 to 6 and 11 to 12.
    // The list keeps its own reference to the transition, since the temporary here is gone after
    // this statement.
    m_pList->layoutSlideshow(namedTransition("fade").get(), 5.0, 1.0);
    struct SCase {
        double time;
        std::vector<med::CTrackListBoxVideoItem*> items;
    };
    // During a transition both pictures beside it are needed. Both of its ends belong to it, so
    // 5.0 and 6.0 each give two pictures, and the end of the row at 17.0 still gives the last one.
    // At 18.0 there is nothing.
    const SCase cases[] = {
        {2.0, {a.get()}},         {5.0, {a.get(), b.get()}}, {5.5, {a.get(), b.get()}},
        {6.0, {a.get(), b.get()}}, {8.0, {b.get()}},          {11.5, {b.get(), c.get()}},
        {17.0, {c.get()}},        {18.0, {}},
    };
    for (const SCase& c : cases) {
        std::vector<med::CTrackListBoxVideoItem*> found;
        for (const auto& item : m_pList->getVideoItemsAt(c.time)) found.push_back(item.get());
        EXPECT_EQ(found, c.items) << c.time;
    }
}

// ---- context menu

struct SEntry {
    int id;
    std::string text;
    bool picture;
    bool operator==(const SEntry& o) const { return id == o.id && text == o.text && picture == o.picture; }
};

// GoogleTest finds this by its name and argument type and uses it to print entries when a
// comparison fails.
void PrintTo(const SEntry& e, std::ostream* out) { *out << e.id << " " << e.text << (e.picture ? " +" : ""); }

std::vector<SEntry> entries(const wxMenu& menu) {
    std::vector<SEntry> result;
    for (const wxMenuItem* item : menu.GetMenuItems())
        result.push_back(item->IsSeparator() ? SEntry{0, "-", false}
                                             : SEntry{item->GetId(), item->GetItemLabelText().utf8_string(),
                                                      item->GetBitmap().IsOk()});
    return result;
}

TEST_F(Slideshow, TheMenuOffersAddAndForItemsEditAndDelete) {
    auto p = picture(3.0);
    auto s = subtitle(0.5, 2.0);
    m_pList->layoutSlideshow(nullptr, 3.0, 0.0);
    const SEntry add{6251, "Add", true}, separator{0, "-", false}, edit{6248, "Edit", true}, remove{1, "Delete", true};
    struct SCase {
        const char* what;
        med::CDynamicRowListBoxRowItem* item;
        std::vector<SEntry> expected;
    };
    const SCase cases[] = {{"empty space", nullptr, {add}},
                           {"a picture", p.get(), {add, separator, remove}},
                           {"a subtitle", s.get(), {add, separator, edit, separator, remove}}};
    for (const SCase& c : cases) {
        wxMenu menu;
        // Starts as false so that the check below proves the list itself asks for the menu to be
        // shown, for empty space as well as for items.
        bool show = false;
        m_pList->fillContextMenu(c.item, menu, show);
        EXPECT_TRUE(show) << c.what;
        EXPECT_EQ(entries(menu), c.expected) << c.what;
    }
    // The commands: Add at the time where the menu opened, Edit to the listener.
    m_pList->menuOpenedAt(m_pList->timeToPositions(2.0).at(0) + wxPoint(0, m_pList->getRowTop(4) + 5));
    wxCommandEvent addCommand(wxEVT_MENU, 6251);
    m_pList->GetEventHandler()->ProcessEvent(addCommand);
    ASSERT_EQ(m_menu.added.size(), 1u);
    // One pixel is 1 / 25 = 0.04 s at the starting zoom, and the time comes back from a whole
    // pixel. The tolerance is just over that one pixel.
    EXPECT_NEAR(m_menu.added[0], 2.0, 0.041);
    wxCommandEvent editCommand(wxEVT_MENU, 6248);
    m_pList->GetEventHandler()->ProcessEvent(editCommand);
    EXPECT_EQ(m_menu.edits, 1);
}

// The real pointer: the menu opens on a subtitle, and Edit chosen from the
// keyboard reaches the menu listener.
TEST_F(Slideshow, ARightClickedSubtitleOffersEditToTheKeyboard) {
    if (!vltest::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
    ::setenv("DISPLAY", vltest::CXvfbEnvironment::display().c_str(), 1);
    picture(4.0);
    subtitle(1.0, 3.0);
    m_pList->layoutSlideshow(nullptr, 4.0, 0.0);
    const wxPoint at(m_pList->timeToPositions(2.0).at(0).x, m_pList->getRowTop(4) + 4);
    // The click below goes wherever the real pointer stands, so the test waits until the list
    // itself has seen the pointer arrive at the point.
    ASSERT_TRUE(vltest::movePointerTo(m_pList, at, [&] { return m_pList->getMousePosition() == at; }));
    vltest::CTempFolder folder;
    wxImage shown;
    // Runs inside the menu's own loop.
    wxTimer chooser;
    // An open popup menu keeps control in a loop of its own, so code after the click might not run
    // until the menu is closed. The timer fires inside that loop, takes the picture while the menu
    // is up and then sends the keys. The first Down reaches Add, the second skips the separator to
    // Edit, and Return chooses it.
    chooser.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        shown = vltest::takeScreenshot(vltest::screenshotFolder(folder.path()) + "/menu.png");
        vltest::commandOutput("xdotool key Down Down Return 2>&1");
    });
    // Started before the click, because once the menu is open this function may not get control
    // back in time to start it.
    chooser.StartOnce(500);
    vltest::xdo("click 3");
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return m_menu.edits == 1; }, 10000));
    ASSERT_TRUE(shown.IsOk());
    // The menu lies right of and below the pointer, over the list.
    const wxPoint corner = m_pList->ClientToScreen(at) + wxPoint(40, 10);
    EXPECT_NE(vltest::pixelAt(shown, corner.x, corner.y),
              vltest::pixelAt(shown, corner.x, corner.y + 300)) << "no menu shown";
}

// ---- painting, judged on screenshots

int brightness(const wxColour& c) { return (c.Red() + c.Green() + c.Blue()) / 3; }

bool similar(const wxColour& a, const wxColour& b, int tolerance) { return trackitems_test::near(a, b, tolerance); }

std::string text(const wxColour& c) {
    return std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
}

class SlideshowPainting : public Slideshow {
protected:
    // Repaints the list at once and keeps the screenshot in m_image, from which pixel() and
    // mismatches() read. A test therefore has to take a shot after each change before it asks for
    // pixels. The returned image lets it keep an earlier state to compare with.
    wxImage shot(const std::string& name) {
        m_pList->Refresh();
        m_pList->Update();
        m_image = vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/" + name);
        return m_image;
    }
    // The colour of a list point on the last shot.
    wxColour pixel(int x, int y) const {
        // The screenshot shows the whole screen, so a point of the list has to be turned into a
        // screen point first.
        const wxPoint p = m_pList->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(m_image, p.x, p.y);
    }
    wxPoint point(double time) const { return m_pList->timeToPositions(time).at(0); }
    int lineHeight() const { return m_pList->getGeometry().getLineHeight(); }
    wxSize client() const { return m_pList->GetClientSize(); }
    // The opaque pixels of a piece drawn with its top left at (x, y) that the shot shows otherwise.
    // Only the first rows when given: the pictures cover the rest of a strip.
    int mismatches(const wxBitmap& piece, int x, int y, int rows = -1) const {
        const wxImage image = piece.ConvertToImage();
        int wrong = 0;
        for (int py = 0; py < (rows < 0 ? image.GetHeight() : rows); ++py)
            for (int px = 0; px < image.GetWidth(); ++px) {
                // Pixels that are partly transparent mix with whatever lies under them and have no
                // fixed colour to expect, so only the fully opaque ones count.
                if (image.HasAlpha() && image.GetAlpha(px, py) != 255) continue;
                const wxColour want(image.GetRed(px, py), image.GetGreen(px, py), image.GetBlue(px, py));
                wrong += similar(pixel(x + px, y + py), want, 2) ? 0 : 1;
            }
        return wrong;
    }
    // The length of the row is pictures * length + (pictures - 1) * transition. The default
    // fill(3) gives 3 * 3 + 2 * 1 = 11 s, or 275 pixels at the starting zoom, which fits on one
    // line.
    void fill(int pictures, double length = 3.0, double transition = 1.0) {
        for (int i = 0; i < pictures; ++i) picture(length);
        m_pList->layoutSlideshow(namedTransition("fade").get(), length, transition);
    }
    vltest::CTempFolder m_folder;
    wxImage m_image;
};

TEST_F(SlideshowPainting, TheScreenCountsNinetySixDotsAnInch) {
    // The pointer-time label's background keeps its own size only then.
    EXPECT_EQ(wxMemoryDC().GetPPI(), wxSize(96, 96));
}

TEST_F(SlideshowPainting, TheBackgroundRunsFromTheFirstSkinColourToTheSecond) {
    shot("background.png");
    med::CSkinManager* skin = med::CSkinManager::getInstance();
    const wxColour top = skin->getColour(0), bottom = skin->getColour(1);
    const int h = client().GetHeight();
    const auto expected = [&](int y) {
        // The colour is taken at the middle of the pixel row, hence the half: row 0 of a list 400
        // pixels high is at 0.5 / 400 of the way and not at 0. Each channel goes in a straight
        // line from the first colour to the second.
        const double f = (y + 0.5) / h;
        return wxColour((unsigned char)std::lround(top.Red() + (bottom.Red() - top.Red()) * f),
                        (unsigned char)std::lround(top.Green() + (bottom.Green() - top.Green()) * f),
                        (unsigned char)std::lround(top.Blue() + (bottom.Blue() - top.Blue()) * f));
    };
    // An empty list shows nothing but the background inside its one-pixel frame.
    for (int y : {1, lineHeight() + 10, h / 2, h - 2})
        EXPECT_TRUE(similar(pixel(600, y), expected(y), 4)) << y << ": " << text(pixel(600, y)) << " wanted "
                                                            << text(expected(y));
    EXPECT_TRUE(similar(pixel(600, 1), top, 4)) << text(pixel(600, 1));
    EXPECT_TRUE(similar(pixel(600, h - 2), bottom, 4)) << text(pixel(600, h - 2));
}

TEST_F(SlideshowPainting, TheFilmStripHasItsMarkedEndsOnTheFirstAndLastLine) {
    med::CSkinManager* skin = med::CSkinManager::getInstance();
    // The composed pieces live as long as the answers.
    const auto pieces = {skin->getFilmStrip(false), skin->getFilmStripLeftEnd(false),
                         skin->getFilmStripLeftEndMark(false), skin->getFilmStripRightEnd(false),
                         skin->getFilmStripRightEndMark(false)};
    // Holds a reference to each piece, because the plain wxBitmap references below point into them
    // and must stay valid to the end of the test.
    const std::vector<peru::P<med::CSkinManagerBitmap>> held(pieces);
    const wxBitmap& middle = *held[0]->getBitmap();
    const wxBitmap& left = *held[1]->getBitmap();
    const wxBitmap& leftMark = *held[2]->getBitmap();
    const wxBitmap& right = *held[3]->getBitmap();
    const wxBitmap& rightMark = *held[4]->getBitmap();
    const int x0 = med::kTimeMargin, ys = m_pList->getRowTop(1) + 5;
    // Nothing while the picture row ends at 0.
    shot("no-strip.png");
    // Without a strip most of the piece must differ. Only a quarter of its area is asked for,
    // because single pixels of the piece may happen to match the background.
    EXPECT_GT(mismatches(middle, x0, ys), middle.GetWidth() * middle.GetHeight() / 4);
    EXPECT_GT(mismatches(leftMark, x0 - leftMark.GetWidth(), ys), 0);

    // 14 * 3 + 13 * 1 = 55 s are 1375 pixels at 25 a second, more than one line of a window 800
    // pixels wide. The test needs a first and a last line that are not the same.
    fill(14);
    ASSERT_GE(m_pList->getLineCount(), 2);
    shot("strip-lines.png");
    const int last = m_pList->getLineCount() - 1;
    EXPECT_EQ(mismatches(leftMark, x0 - leftMark.GetWidth(), ys), 0);
    // The number of strip rows above the top of the pictures. Below that the pictures cover the
    // middle pieces, so only these rows can be compared.
    const int above = m_pList->getRowTop(2) - ys;
    EXPECT_EQ(mismatches(middle, x0, ys, above), 0);
    EXPECT_EQ(mismatches(left, x0 - left.GetWidth(), ys + lineHeight()), 0);
    EXPECT_EQ(mismatches(middle, x0, ys + lineHeight(), above), 0);
    // The marked right end just after the last middle piece of the last line.
    double first = 0.0, next = 0.0;
    m_pList->computeLineRange(last, first, next);
    // Where the row ends on its last line, in pixels, with the width of the end mark added. The
    // strip is made of whole middle pieces, so the right end doesn't stand exactly here but at the
    // first step of a piece's width beyond it, which the loop below finds.
    const double end = (m_pList->getPictureRow()->getEndTime() - first) * 25.0 + rightMark.GetWidth();
    int x = x0;
    while (x < end + middle.GetWidth()) x += middle.GetWidth();
    EXPECT_EQ(mismatches(rightMark, x, ys + last * lineHeight()), 0);
    // The skin marks the marked ends.
    EXPECT_GT(mismatches(right, x, ys + last * lineHeight()), 0);
    EXPECT_GT(mismatches(left, x0 - left.GetWidth(), ys), 0);
    EXPECT_GT(mismatches(leftMark, x0 - left.GetWidth(), ys + lineHeight()), 0);
}

TEST_F(SlideshowPainting, TheSubtitleWordShowsOnlyWhenSwitchedOn) {
    fill(3);
    const wxImage plain = shot("no-word.png");
    m_pList->setSubtitleLabelShown(true);
    const wxImage labelled = shot("word.png");
    const int x0 = med::kTimeMargin, band = m_pList->getRowTop(3);
    int inside = 0, elsewhere = 0;
    for (int y = 0; y < client().GetHeight(); ++y)
        for (int x = 0; x < client().GetWidth(); ++x) {
            const wxPoint p = m_pList->ClientToScreen(wxPoint(x, y));
            if (vltest::pixelAt(plain, p.x, p.y) == vltest::pixelAt(labelled, p.x, p.y)) continue;
            // The word may change pixels only in a box at the start of row 3, from 4 to 150 pixels
            // right of time 0 and 40 pixels high. A change anywhere else means that switching it
            // on has moved or redrawn something it should not.
            const bool inBand = x >= x0 + 4 && x < x0 + 150 && y >= band && y < band + 40;
            ++(inBand ? inside : elsewhere);
        }
    EXPECT_GT(inside, 30);
    EXPECT_EQ(elsewhere, 0);
}

TEST_F(SlideshowPainting, MarkersShowWhereTheirRulesSay) {
    med::CSkinManager* skin = med::CSkinManager::getInstance();
    // A height just below the top of row 3, where the line of a marker can be read without a
    // picture or a subtitle over it.
    const int gap = m_pList->getRowTop(3) + 2;
    // Needed only for its width, from which the place of the marker's head on the ruler is worked
    // out at the end.
    const std::unique_ptr<wxBitmap> label(med::makeTimeLabelBitmap(0.0));
    // Without content neither a play marker at 0 nor the edit marker.
    m_pList->setTimeMarker(0, 0.0);
    m_pList->setTimeMarker(1, 0.0);
    shot("markers-empty.png");
    EXPECT_FALSE(similar(pixel(point(0.0).x, gap), skin->getColour(5), 0));
    EXPECT_FALSE(similar(pixel(point(0.0).x, gap), skin->getColour(6), 0));

    fill(3);
    shot("markers-zero.png");
    // The edit marker at 0 is drawn, the play marker at 0 is not.
    EXPECT_EQ(pixel(point(0.0).x, gap), skin->getColour(6));
    // Moving the edit marker away uncovers time 0. The play marker is still set to 0 there, so the
    // check after the shot shows that it stays hidden and was not just covered before.
    m_pList->setTimeMarker(1, 7.0);
    shot("markers-edit-moved.png");
    EXPECT_NE(pixel(point(0.0).x, gap), skin->getColour(5));
    EXPECT_EQ(pixel(point(7.0).x, gap), skin->getColour(6));
    m_pList->setTimeMarker(0, 2.0);
    shot("markers-play.png");
    EXPECT_EQ(pixel(point(2.0).x, gap), skin->getColour(5));
    // Its head on the ruler.
    EXPECT_EQ(pixel(point(2.0).x + 1 + label->GetWidth() / 2, point(2.0).y + 5), skin->getColour(5));
}

TEST_F(SlideshowPainting, ThePointerTimeShowsOverTheRulerFlippedNearTheLeftEdge) {
    // Counts clearly red pixels on the ruler, rows 4 to 23, in a given range of columns. The
    // ranges used below leave out the column of the pointer line, which is red as well and would
    // be counted with the label.
    const auto reddish = [&](int fromX, int width) {
        int count = 0;
        for (int y = 4; y < 24; ++y)
            for (int x = fromX; x < fromX + width; ++x) {
                const wxColour c = pixel(x, y);
                count += c.Red() > 150 && c.Green() < 80 && c.Blue() < 80 ? 1 : 0;
            }
        return count;
    };
    fill(3);
    const int x5 = point(5.0).x;
    m_pList->mouseAt(wxPoint(x5, 10));
    shot("pointer-middle.png");
    EXPECT_EQ(pixel(x5, m_pList->getRowTop(3) + 2), wxColour(255, 0, 0));
    EXPECT_GT(reddish(x5 - 40, 38), 100);
    EXPECT_EQ(reddish(x5 + 2, 40), 0);
    // 0.25 s is about 6 pixels right of time 0, too little room for the label on the left of the
    // line, so it has to show on the right.
    const int xl = point(0.25).x;
    m_pList->mouseAt(wxPoint(xl, 10));
    shot("pointer-left.png");
    EXPECT_GT(reddish(xl + 2, 38), 100);
    EXPECT_EQ(reddish(0, xl - 1), 0);
    // Not while the pointer is outside.
    m_pList->mouseAt(wxPoint(x5, 10), false);
    shot("pointer-outside.png");
    EXPECT_NE(pixel(x5, m_pList->getRowTop(3) + 2), wxColour(255, 0, 0));
}

TEST_F(SlideshowPainting, SubtitleDragsAndResizesShowTheKeyLegend) {
    fill(3);
    auto s = subtitle(1.0, 3.0);
    const int h = client().GetHeight();
    // The pointer is placed before the calm shot and not moved afterwards. Its line and time label
    // are therefore in all shots alike, and the comparisons see the legend alone.
    m_pList->mouseAt(wxPoint(point(2.0).x, m_pList->getRowTop(4) + 4));
    const wxImage calm = shot("legend-none.png");
    const auto blended = [&](int x, int y) {
        const wxPoint p = m_pList->ClientToScreen(wxPoint(x, y));
        const wxColour under = vltest::pixelAt(calm, p.x, p.y);
        // Pure red with an alpha of 150 over the calm picture: 150 / 255 of red and 105 / 255 of
        // what was there. Over a channel value of 200 that gives (38250 + 21000) / 255 = 232 for
        // red, and 200 * 105 / 255 = 82 for green and blue.
        return wxColour((unsigned char)((255 * 150 + under.Red() * 105) / 255),
                        (unsigned char)(under.Green() * 105 / 255), (unsigned char)(under.Blue() * 105 / 255));
    };
    // The pieces' places, as the legend lays them out.
    graphics::CSkinManager* keys = graphics::CSkinManager::getInstance();
    // A memory DC needs a bitmap selected into it before it can measure text; the size doesn't
    // matter.
    wxBitmap scratch(8, 8);
    wxMemoryDC measure(scratch);
    measure.SetFont(*wxNORMAL_FONT);
    std::vector<std::pair<int, int>> caps, texts;
    // Walks along the legend from its left edge: 1 pixel of margin, then for each key the cap, 3
    // pixels, the text and 10 pixels. After the loop x stands behind the last text.
    int x = 1;
    for (const auto& piece : {std::make_pair("KEY_CONTROL", "Snap to the starttime of an item"),
                              std::make_pair("KEY_SHIFT", "Snap to the current frame in editor"),
                              std::make_pair("KEY_ALT", "Snap to the startpoint of a subtitle")}) {
        const wxBitmap* cap = keys->getBitmap(piece.first, true);
        ASSERT_TRUE(cap && cap->IsOk()) << piece.first;
        caps.emplace_back(x, cap->GetWidth());
        x += cap->GetWidth() + 3;
        const int width = measure.GetTextExtent(piece.second).GetWidth();
        texts.emplace_back(x, width);
        x += width + 10;
    }
    const auto whitish = [&](int from, int width) {
        int count = 0;
        // The list's own frame takes the last row.
        for (int y = h - 20; y < h - 1; ++y)
            for (int px = from; px < from + width; ++px) count += pixel(px, y).Green() > 120 ? 1 : 0;
        return count;
    };
    const auto marked = [&](int from, int width) {
        int count = 0;
        for (int y = h - 20; y < h; ++y)
            for (int px = from; px < from + width; ++px) count += similar(pixel(px, y), blended(px, y), 6) ? 0 : 1;
        return count;
    };
    // The probe at x + 20 has to lie on plain ground behind the last text and still inside the
    // window, so x is held at least 60 pixels from the right edge.
    x = std::min(x, client().GetWidth() - 60);
    const auto showsLegend = [&](const char* what) {
        // Red at 150 of 255 over what was there, 20 pixels high.
        EXPECT_TRUE(similar(pixel(x + 20, h - 10), blended(x + 20, h - 10), 3))
            << what << ": " << text(pixel(x + 20, h - 10)) << " wanted " << text(blended(x + 20, h - 10));
        EXPECT_TRUE(similar(pixel(x + 20, h - 20), blended(x + 20, h - 20), 3)) << what;
        // The row just above the legend has to be untouched, which fixes its height at exactly 20
        // pixels.
        EXPECT_TRUE(similar(pixel(x + 20, h - 21), vltest::pixelAt(calm, m_pList->ClientToScreen(wxPoint(x + 20, h - 21)).x,
                                                                  m_pList->ClientToScreen(wxPoint(x + 20, h - 21)).y), 0))
            << what;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_GT(marked(caps[i].first, caps[i].second), 10) << what << " key " << i;
            EXPECT_GT(whitish(texts[i].first, texts[i].second), 20) << what << " text " << i;
            // Looks at 8 of the 10 pixels between a text and the next key. White there would mean
            // that the text is wider than measured or that the pieces stand elsewhere.
            EXPECT_EQ(whitish(texts[i].first + texts[i].second + 1, 8), 0) << what << " gap " << i;
        }
    };

    m_pList->drag(med::CTrackListBox::kSubtitleRow, {s});
    shot("legend-drag.png");
    showsLegend("drag");
    m_pList->stopDragging();
    m_pList->resize(med::CTrackListBox::kSubtitleRow, s.get());
    shot("legend-resize.png");
    showsLegend("resize");
    m_pList->stopDragging();
    // A picture drag has none.
    m_pList->drag(med::CTrackListBox::kPictureRow, {m_pList->getPictureRow()->getItem(0)});
    shot("legend-picture.png");
    EXPECT_EQ(pixel(x + 20, h - 10), vltest::pixelAt(calm, m_pList->ClientToScreen(wxPoint(x + 20, h - 10)).x,
                                                     m_pList->ClientToScreen(wxPoint(x + 20, h - 10)).y));
    m_pList->stopDragging();
}

TEST_F(SlideshowPainting, AnEmptyListShowsItsHintCentredAndFaint) {
    const wxImage bare = shot("hint-none.png");
    m_pList->setEmptyText("Click here to add pictures to the slideshow");
    m_pList->setTimeMarker(1, 0.0);
    const wxImage hinted = shot("hint.png");
    // The bounds start inside out, so the first changed pixel sets them all. If nothing changes,
    // maxX stays -1 and the ASSERT below stops the test before the centre is worked out from these
    // values.
    int minX = 10000, maxX = -1, minY = 10000, maxY = -1, darkest = 1000, dark = 0;
    int darkestUnder = 0;
    for (int y = 0; y < client().GetHeight(); ++y)
        for (int x = 0; x < client().GetWidth(); ++x) {
            const wxPoint p = m_pList->ClientToScreen(wxPoint(x, y));
            const wxColour was = vltest::pixelAt(bare, p.x, p.y), is = vltest::pixelAt(hinted, p.x, p.y);
            if (was == is) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            if (brightness(is) < darkest) {
                // The darkest pixel is kept together with the brightness that was under it,
                // because the background runs through different shades and the limit below depends
                // on that shade.
                darkest = brightness(is);
                darkestUnder = brightness(was);
            }
            dark += brightness(is) < brightness(was) - 30 ? 1 : 0;
        }
    ASSERT_GE(maxX, 0);
    EXPECT_GT(dark, 100);
    EXPECT_NEAR((minX + maxX) / 2.0, client().GetWidth() / 2.0, 4.0);
    EXPECT_NEAR((minY + maxY) / 2.0, client().GetHeight() / 2.0, 4.0);
    // Black at 150 of 255 at the most: a glyph leaves 105 of 255 of what was under it.
    EXPECT_GE(darkest, darkestUnder * 105 / 255 - 3);
}

TEST_F(SlideshowPainting, DragsShowTheArrowOfTheScrollDirection) {
    // 40 * 3 + 39 * 1 = 159 s are 3975 pixels, at least five lines at this width. The list must be
    // higher than its window, as otherwise there is nothing to scroll to and no arrow.
    fill(40);
    const wxBitmap* arrow = med::CSkinManager::getInstance()->getBitmap("strip_arrows_bottom.png")->getBitmap();
    const wxSize size = client();
    ASSERT_GT(m_pList->getLineCount() * lineHeight(), size.GetHeight());
    // Centred across the window and one pixel above its bottom edge, which leaves the list's own
    // frame free.
    const int ax = (size.GetWidth() - arrow->GetWidth()) / 2, ay = size.GetHeight() - arrow->GetHeight() - 1;
    // Three pixels from the bottom edge is close enough to ask for scrolling down, but the first
    // shot shows that without a drag the pointer there brings no arrow.
    m_pList->mouseAt(wxPoint(size.GetWidth() / 2, size.GetHeight() - 3));
    shot("arrow-none.png");
    EXPECT_GT(mismatches(*arrow, ax, ay), 0);
    m_pList->drag(med::CTrackListBox::kPictureRow, {m_pList->getPictureRow()->getItem(0)});
    // 2 is the direction for scrolling down here. Checked before the shot, so that a wrong
    // direction is not mistaken for a painting fault.
    ASSERT_EQ(m_pList->getAutoScrollDirection(), 2);
    shot("arrow-bottom.png");
    EXPECT_EQ(mismatches(*arrow, ax, ay), 0);
    m_pList->stopDragging();
}

// A list of the fixture's size, laid out with 30 pictures of five colours
// at the given zoom, their thumbnails in.
CTestSlideshow* laidOutList(wxFrame* frame, CMenuCalls& menu, med::CSlideDuration* durations, double zoom) {
    auto* list = new CTestSlideshow(frame, &menu, durations);
    frame->SetClientSize(800, 420);
    frame->Show();
    vltest::pumpEvents(50);
    list->setZoom(zoom);
    const char* colours[] = {"red", "blue", "lime", "yellow", "white"};
    for (int i = 0; i < 30; ++i) {
        // Five files serve all 30 pictures, and neighbours always differ in colour, so a strip
        // painted in the wrong place shows up in the comparison.
        const std::string colour = colours[i % 5];
        list->addPictureItem(fileName(trackitems_test::picture(colour + ".png", colour)), 5.0, -1.0);
    }
    list->layoutSlideshow(namedTransition("fade").get(), 4.0, 1.0);
    const auto& row = *list->getPictureRow();
    // Waits until each picture has a thumbnail. Two lists can be compared pixel by pixel only when
    // neither is still waiting for its worker.
    vltest::pumpEventsUntil([&] {
        for (int i = 0; i < row.getItemCount(); ++i) {
            auto* picture = dynamic_cast<med::CTrackListBoxPictureItem*>(row.getItem(i).get());
            if (picture && picture->getThumbnailCount() == 0) return false;
        }
        return true;
    }, 60000);
    return list;
}

// What the list paints at a scroll position, as the paint handler draws it.
wxImage paintedAt(CTestSlideshow& list, int scroll) {
    list.getGeometry().scrollPosition().setBoth(scroll);
    const wxSize size = list.GetClientSize();
    wxBitmap bitmap(size.GetWidth(), size.GetHeight(), 24);
    {
        wxMemoryDC dc(bitmap);
        // Starts from black in both lists that are compared, so a pixel that the list fails to
        // paint has the same known value instead of leftover memory.
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        list.paintContent(dc);
    }
    return bitmap.ConvertToImage();
}

int differingPixels(const wxImage& a, const wxImage& b) {
    // A difference in size gives -1, which also fails the comparison with 0 and can't be taken for
    // a count.
    if (a.GetSize() != b.GetSize()) return -1;
    int differing = 0;
    for (size_t i = 0; i < size_t(a.GetWidth()) * size_t(a.GetHeight()); ++i)
        differing += std::equal(a.GetData() + 3 * i, a.GetData() + 3 * i + 3, b.GetData() + 3 * i) ? 0 : 1;
    return differing;
}

TEST_F(SlideshowPainting, AfterZoomChangesTheListLooksAsOneLaidOutAtThatZoom) {
    // The fixture's list is replaced by one with the same pictures.
    m_pFrame->Destroy();
    m_pFrame = new CHostFrame;
    m_pList = laidOutList(m_pFrame, m_menu, m_pDurations.get(), 25.0);
    // Strips built down the whole list at the first zoom.
    const int height = lineHeight() * m_pList->getLineCount() - client().GetHeight();
    ASSERT_GT(height, 2 * lineHeight());
    // Goes down the list by half a line at a time, so that each picture is painted and its strip
    // is kept at zoom 25. Anything still used from these strips after a zoom change would show as
    // a difference from the new list.
    for (int scroll = 0; scroll <= height; scroll += lineHeight() / 2) paintedAt(*m_pList, scroll);
    paintedAt(*m_pList, 0);

    // Up, far down, back to the first value and up again. At 25.0 the strips made at the start
    // have the right scale once more, after two changes in between.
    for (const double zoom : {40.0, 9.5, 25.0, 56.0}) {
        m_pList->setZoom(zoom);
        auto* frame = new CHostFrame;
        CTestSlideshow* fresh = laidOutList(frame, m_menu, m_pDurations.get(), zoom);
        EXPECT_EQ(m_pList->getGeometry().getLines(), fresh->getGeometry().getLines()) << zoom;
        EXPECT_EQ(m_pList->getScrollOffset(), 0) << zoom;
        EXPECT_EQ(m_pList->getScrollBar()->IsEnabled(), fresh->getScrollBar()->IsEnabled()) << zoom;
        // The range is compared only while the bar is in use; at a small zoom all lines may fit
        // into the window.
        if (fresh->getScrollBar()->IsEnabled()) {
            EXPECT_EQ(m_pList->getScrollBar()->GetRange(), fresh->getScrollBar()->GetRange()) << zoom;
        }
        // The furthest scroll position, or 0 when the lines fit. Top, middle and bottom are
        // compared.
        const int last = std::max(0, lineHeight() * fresh->getLineCount() - client().GetHeight());
        for (const int scroll : {0, last / 2, last}) {
            const wxImage want = paintedAt(*fresh, scroll);
            EXPECT_EQ(differingPixels(paintedAt(*m_pList, scroll), want), 0) << zoom << " at " << scroll;
        }
        paintedAt(*m_pList, 0);
        // As in TearDown(), the resolver is held beyond its list so that the worker's end can be
        // waited for. Each round thus ends its own worker before the next list starts another.
        const peru::P<med::CTrackListBoxVideoItemResolver> resolver = fresh->getVideoItemResolver();
        frame->Destroy();
        vltest::pumpEvents(50);
        vltest::pumpEventsUntil([&] { return !resolver->isWorkerRunning(); }, 60000);
    }
}

// ---- the real slideshow writer, rendered

constexpr int kWidth = 320, kHeight = 180;

// The frame's rows of red, green and blue bytes.
std::vector<unsigned char> frameRgb(const std::string& folder, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", n);
    const std::string png = folder + name, raw = png + ".rgb";
    // Has ffmpeg unpack the PNG into a file of bare pixels, three bytes each, row by row. If that
    // fails there is no file to open and the returned vector is empty, which the callers check by
    // its size.
    vltest::commandOutput("ffmpeg -v error -y -i '" + png + "' -f rawvideo -pix_fmt rgb24 '" + raw + "' 2>&1");
    std::ifstream in(raw, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::array<int, 3> frameColour(const std::string& folder, int n, int x, int y) {
    const std::vector<unsigned char> rgb = frameRgb(folder, n);
    const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
    // For a frame that is absent or too short all channels are -1, which none of the probed
    // colours matches, as each has a channel of 255.
    if (rgb.size() < i + 3) return {-1, -1, -1};
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool nearColour(const std::array<int, 3>& a, const std::array<int, 3>& b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > 14) return false;
    return true;
}

std::string text(const std::array<int, 3>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Renders the job's frames into the folder; the count of frames, -1 on failure.
long renderJob(vltest::CTempFolder& out, const wxString& xml, std::string& output) {
    const std::string job = writertest::writeText(out.file("job.xml"), xml.utf8_string());
    std::filesystem::create_directories(out.file("frames"));
    // The size given here must stay equal to kWidth and kHeight, since the pixel offsets in the
    // raw frames are worked out from those. The frames folder is made beforehand, and the error
    // output is joined to the normal one so that a failing test can show it.
    const peru_test::SChildRun run = peru_test::runChild(
        "ASAN_OPTIONS=detect_leaks=0 " + std::string(REELFORGE_CLI_PATH) +
        " render-tracklist '" + job + "' --filters '" + writertest::kData + "filter' --size 320x180 --out '" +
        out.file("frames") + "' 2>&1");
    output = run.output;
    if (run.status != 0) return -1;
    long frames = -1;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line))
        if (line.find(" frames of ") != std::string::npos) std::sscanf(line.c_str(), "%ld", &frames);
    return frames;
}

TEST_F(Slideshow, AMissingPictureStaysAndTheEngineShowsFileNotFoundInItsPlace) {
    // The real catalogue is needed here: the engine has to render the crossfade, and the named
    // transitions of the other tests have no effect behind them.
    auto services = writertest::makeServices(writertest::kData, writertest::shippedCatalogue());
    services->setAspectRatio(1);
    services->setTvNorm(1);
    picture(2.0, "red.png", "red");
    const std::string gone = (timeline_test::home() / "moved-away") + "/lime.png";
    const peru::P<med::CTrackListBoxPictureItem> missing = m_pList->addPictureItem(fileName(gone), 2.0, -1.0);
    wxXmlNode stored(wxXML_ELEMENT_NODE, "picture");
    stored.AddAttribute("kept", "as read");
    missing->setMissing(&stored);
    picture(2.0, "blue.png", "blue");
    const peru::P<med::CTrackListBoxVideoItemResolver> resolver = m_pList->getVideoItemResolver();
    // The worker must have looked at all three files before the checks, since it is the one that
    // could drop the picture whose file it can't find.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !resolver->isWorkerRunning(); }, 60000));
    vltest::pumpEvents(20);
    // The thumbnail worker kept it, with the engine's picture.
    EXPECT_EQ(m_pList->countPictureItems(), 3);
    EXPECT_TRUE(missing->isMissing());
    EXPECT_FALSE(missing->isFailed());
    EXPECT_NE(missing->getThumbnailAt(0.0), nullptr);
    // A missing file is reported in a list of its own and not among the failures, so the picture
    // keeps its place in the row.
    EXPECT_TRUE(resolver->takeFailedNames().empty());
    EXPECT_EQ(resolver->takeMissingNames().size(), 1u);

    peru::P<med::CPluginItem> crossfade = writertest::shippedCatalogue()->findTransition("med.transition.crossfade");
    ASSERT_TRUE(crossfade);
    m_pList->layoutSlideshow(crossfade.get(), 2.0, 1.0);
    // The missing picture takes part in the layout like the others: it starts under the first
    // transition at 2 and runs 1 + 2 + 1 = 4 s. Its stored node reaches the writer as well.
    EXPECT_EQ(written(), (std::vector<std::string>{"picture red.png 0 3 r=0 set=0",
                                                   "transition med.transition.crossfade 2 1 i=0",
                                                   "missing lime.png 2 4 r=0 stored=as read",
                                                   "transition med.transition.crossfade 5 1 i=0",
                                                   "picture blue.png 5 3 r=0 set=0"}));

    auto writer = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, services.get());
    m_pList->writeTracks(writer.get());
    const double length = m_pList->getTotalDuration();
    ASSERT_DOUBLE_EQ(length, 8.0);
    vltest::CTempFolder out;
    std::string output;
    const long frames = renderJob(out, writer->getXML(), output);
    // 8 s at 25 frames a second are 200 frames, with one more or less allowed.
    EXPECT_NEAR(frames, length * 25, 1) << output;
    // The middle picture's own second: the placeholder, its words white above
    // and below the middle, neither of the neighbours' colours.
    const std::vector<unsigned char> rgb = frameRgb(out.file("frames"), 100);
    ASSERT_EQ(rgb.size(), size_t(kWidth) * kHeight * 3);
    int upper = 0, lower = 0, red = 0, blue = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const unsigned char* p = &rgb[(size_t(y) * kWidth + size_t(x)) * 3];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++(y < kHeight / 2 ? upper : lower);
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) ++red;
            if (p[2] > 200 && p[0] < 60 && p[1] < 60) ++blue;
        }
    EXPECT_GT(upper, 30);
    EXPECT_GT(lower, 30);
    // At most a twentieth of the 57600 pixels, fewer than 2880, may be red or blue. A neighbour
    // shown in place of the missing picture would fill the whole frame.
    EXPECT_LT(red + blue, kWidth * kHeight / 20);
    // Either side, the pictures that are there.
    EXPECT_TRUE(nearColour(frameColour(out.file("frames"), 12, kWidth / 2, kHeight / 2), {255, 0, 0}));
    EXPECT_TRUE(nearColour(frameColour(out.file("frames"), 187, kWidth / 2, kHeight / 2), {0, 0, 255}));
}

TEST_F(Slideshow, TheRealWriterGivesAJobTheEngineRendersAsTheListShowsIt) {
    auto services = writertest::makeServices(writertest::kData, writertest::shippedCatalogue());
    services->setAspectRatio(1);
    services->setTvNorm(1);
    picture(2.0, "red.png", "red");
    picture(2.0, "lime.png", "lime");
    picture(2.0, "blue.png", "blue");
    // A yellow right half from 1 s to 2.45 s, fading out over its last quarter
    // second; it ends inside frame 61 (2.44 s to 2.48 s).
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    auto shape = peru::makeObject<graphics::CGraphicShape>(
        graphics::CRect2D(area.width / 2, 0, area.width / 2, area.height), wxPen(*wxYELLOW, 1, wxPENSTYLE_TRANSPARENT),
        wxBrush(*wxYELLOW));
    // From 1.0 for 1.45 s, so it ends at 2.45 and starts to fade at 2.2. It ends while the first
    // transition, from 2 to 3, is running.
    m_pList->addSubtitleItem(shape.get(), 1.0, 1.45)->setFadeDuration(0.25);
    peru::P<med::CPluginItem> crossfade = writertest::shippedCatalogue()->findTransition("med.transition.crossfade");
    ASSERT_TRUE(crossfade);
    m_pList->layoutSlideshow(crossfade.get(), 2.0, 1.0);
    auto writer = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, services.get());
    m_pList->writeTracks(writer.get());
    const double length = m_pList->getTotalDuration();
    ASSERT_DOUBLE_EQ(length, 8.0);
    // The writer's own length has to agree with the list's, with the subtitle adding nothing: 3 *
    // 2 + 2 * 1 = 8.
    EXPECT_DOUBLE_EQ(writer->getDuration(), length);

    vltest::CTempFolder out;
    const std::string job = writertest::writeText(out.file("job.xml"), writer->getXML().utf8_string());
    std::filesystem::create_directories(out.file("frames"));
    const peru_test::SChildRun run = peru_test::runChild(
        "ASAN_OPTIONS=detect_leaks=0 " + std::string(REELFORGE_CLI_PATH) +
        " render-tracklist '" + job + "' --filters '" + writertest::kData + "filter' --size 320x180 --out '" +
        out.file("frames") + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;
    long frames = -1;
    {
        std::istringstream lines(run.output);
        std::string line;
        while (std::getline(lines, line))
            if (line.find(" frames of ") != std::string::npos) std::sscanf(line.c_str(), "%ld", &frames);
    }
    EXPECT_NEAR(frames, length * 25, 1) << run.output;
    const std::string folder = out.file("frames");
    // Times are frame / 25: 12 is 0.48 s, 37 is 1.48 s with the subtitle at full strength, 100 is
    // 4.0 s and 187 is 7.48 s. Three quarters of the width lies in the subtitle's half, a quarter
    // outside it, so the two probes at frame 37 also show that it covers only the right side.
    const struct {
        int frame, x;
        std::array<int, 3> colour;
    } probes[] = {
        {12, kWidth * 3 / 4, {255, 0, 0}},    // the first picture alone
        {37, kWidth * 3 / 4, {255, 255, 0}},  // the subtitle over it
        {37, kWidth / 4, {255, 0, 0}},
        {100, kWidth * 3 / 4, {0, 255, 0}},   // the second picture, the subtitle gone
        {187, kWidth / 2, {0, 0, 255}},       // the third to the end
    };
    for (const auto& p : probes) {
        const auto colour = frameColour(folder, p.frame, p.x, kHeight / 2);
        EXPECT_TRUE(nearColour(colour, p.colour)) << "frame " << p.frame << " x " << p.x << ": " << text(colour);
    }
    // Half-way through the first transition both pictures mix.
    const auto mixed = frameColour(folder, 62, kWidth / 4, kHeight / 2);
    EXPECT_GT(mixed[0], 60) << text(mixed);
    EXPECT_GT(mixed[1], 60) << text(mixed);
    // Where the subtitle ends, its fade is done: the mixing pictures show on both halves.
    const auto endLeft = frameColour(folder, 61, kWidth / 4, kHeight / 2);
    const auto endRight = frameColour(folder, 61, kWidth * 3 / 4, kHeight / 2);
    EXPECT_GT(endLeft[0], 60) << text(endLeft);
    EXPECT_GT(endLeft[1], 60) << text(endLeft);
    // If any yellow were left, the right half would differ from the left, where no subtitle ever
    // was. Comparing the two halves needs no exact value for the mixture at this frame.
    EXPECT_TRUE(nearColour(endRight, endLeft)) << text(endRight) << " beside " << text(endLeft);
}

}  // namespace
