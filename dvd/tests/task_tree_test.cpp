/*
 * Exercises the tree of weighted tasks and the creation of a whole disc on top of it. The task
 * tests run small trees whose callbacks look at the parent's progress from inside, where progress
 * is a sum of weights and not a fraction. The movie and disc tests mostly use fakes that log calls
 * and record the files asked for, so the order of the work can be compared as a list. fillMovie
 * and makeDisc supply the small movies and the two-title disc for them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "DiscFakes.h"
#include "TestMedia.h"
#include "dvd/Error.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/task/AddMediaInfoTask.h"
#include "dvd/task/AddMovieToVobTask.h"
#include "dvd/task/Task.h"

using dvdtest::make;

namespace {

// A task with a given weight whose work is an optional callback, so a test can look at the tree
// from inside a running task.
class CWeightedTask : public dms::CTask {
public:
    CWeightedTask(double weight, std::function<void(CWeightedTask&)> body = {}) : m_weight(weight), m_body(std::move(body)) {
        // By now the members are set, and a virtual call made from here reaches this class's
        // getOwnWeight, not one of a derived class.
        prepare();
    }
    // Opens the protected setOwnProgress to the callback. The value is in units of the weight:
    // 15.0 of 30.0 is half.
    void report(double done) { setOwnProgress(done); }

protected:
    double getOwnWeight() override { return m_weight; }
    void run() override {
        // Calling an empty std::function would throw, and the body is optional.
        if (m_body) m_body(*this);
    }

private:
    double m_weight;
    std::function<void(CWeightedTask&)> m_body;
};

// A movie with one chapter of n play elements, each with a video of the
// given length.
void fillMovie(dms::CDVDMovie* movie, int n, double seconds = 2.0) {
    // The local pointers go out of scope when this returns, so the movie, chapter and media must
    // hold their own references to what they are given.
    auto chapter = make<dms::CDVDChapter>();
    for (int i = 0; i < n; ++i) {
        auto media = make<dms::CDVDMedia>();
        media->setStream(dms::kKindVideo, make<dvdtest::CFakeSource>(seconds).get(), 0);
        chapter->addPlayElement(make<dms::CDVDPlayElement>(media.get()).get());
    }
    movie->addChapter(chapter.get());
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(Task, ProgressAddsUpByWeight) {
    auto parent = make<dms::CTask>();
    double seen = -1, total = -1;
    auto first = make<CWeightedTask>(10.0);
    // Captures by reference, so seen and total are filled in while execute runs: the first task's
    // full 10 and the 15 reported here give 25 of 40.
    auto second = make<CWeightedTask>(30.0, [&](CWeightedTask& self) {
        self.report(15.0);
        seen = parent->getProgress();
        total = parent->getTotalWeight();
    });
    parent->addSubtask(first.get());
    parent->addSubtask(second.get());
    parent->prepare();
    parent->execute();
    EXPECT_DOUBLE_EQ(seen, 25.0);
    EXPECT_DOUBLE_EQ(total, 40.0);
    EXPECT_DOUBLE_EQ(parent->getProgress(), 40.0);
    EXPECT_TRUE(parent->isFinished());
    EXPECT_TRUE(second->isFinished());
}

TEST(Task, OwnProgressIsCappedAtOwnWeight) {
    auto task = make<CWeightedTask>(5.0, [](CWeightedTask& self) { self.report(9.0); });
    double during = -1;
    auto parent = make<dms::CTask>();
    // Weighs nothing and runs second, so the parent's progress seen here is the first task's share
    // alone: 5, not the reported 9.
    auto probe = make<CWeightedTask>(0.0, [&](CWeightedTask&) { during = parent->getProgress(); });
    parent->addSubtask(task.get());
    parent->addSubtask(probe.get());
    parent->prepare();
    parent->execute();
    EXPECT_DOUBLE_EQ(during, 5.0);
}

TEST(AddMovieToVobTask, OneMediaAndOneInfoTaskPerCell) {
    dvdtest::Log log;
    auto alloc = make<dvdtest::CMemoryAllocator>();
    auto title = make<dms::CDVDTitle>();
    auto dest = make<dvdtest::CFakeDestination>(log, alloc.get(), 1);
    auto writer = make<dvdtest::CFakeInfoWriter>(log, title.get(), 1);
    dms::CDVDMenu* menu = title->addMenu("en", 8);
    fillMovie(menu->getMovie(), 3);

    auto task = make<dms::CAddMovieToVobTask>(dest.get(), writer.get(), menu->getMovie(), true);
    // Two tasks for each of the 3 cells, present right after construction; no prepare is called
    // before the weight is read or the task is run.
    ASSERT_EQ(task->getSubtaskCount(), 6);
    for (int i = 0; i < 6; ++i) {
        // The casts tell the two kinds apart: a media task at each even place, the info task for
        // its cell right behind it.
        bool isInfo = dynamic_cast<dms::CAddMediaInfoTask*>(task->getSubtask(i)) != nullptr;
        bool isMedia = dynamic_cast<dvdtest::CFakeMediaTask*>(task->getSubtask(i)) != nullptr;
        EXPECT_EQ(isInfo, i % 2 == 1) << i;
        EXPECT_EQ(isMedia, i % 2 == 0) << i;
    }
    EXPECT_DOUBLE_EQ(task->getTotalWeight(), 6.0);
    task->execute();
    EXPECT_EQ(log, (dvdtest::Log{"media", "info menu", "media", "info menu", "media", "info menu", "finishVob"}));

    // The default menu's movie has no cells: its run only ends the VOB.
    log.clear();
    // A new title has an "en" menu without being given one; at() would throw if it were missing.
    auto bare = make<dms::CDVDTitle>();
    auto empty = make<dms::CAddMovieToVobTask>(dest.get(), writer.get(),
                                               bare->getMenus().at("en")[0].first->getMovie(), true);
    EXPECT_EQ(empty->getSubtaskCount(), 0);
    empty->execute();
    EXPECT_EQ(log, (dvdtest::Log{"finishVob"}));
}

namespace {

// A disc with a first title holding a movie of two cells and a menu, and a
// second title without movies.
peru::P<dms::CDVDDisc> makeDisc(dvdtest::CFakeFactory* factory) {
    auto disc = make<dms::CDVDDisc>();
    disc->setAuthoringFactory(factory);
    fillMovie(disc->addMenu("en", 128)->getMovie(), 1);
    // A borrowed pointer: the disc keeps the title, which is reached again through getTitles.
    dms::CDVDTitle* t1 = disc->addTitle();
    fillMovie(t1->addMenu("en", 8)->getMovie(), 1);
    fillMovie(t1->addMovie(), 2);
    disc->addTitle();
    return disc;
}

}  // namespace

TEST(DiscCreate, WritesEveryFileOfTheSet) {
    auto factory = make<dvdtest::CFakeFactory>();
    auto disc = makeDisc(factory.get());
    auto alloc = make<dvdtest::CMemoryAllocator>();
    auto progress = make<dvdtest::CFakeProgress>();
    disc->create(alloc.get(), progress.get());

    // The names stand in the order of creation: first the menu VOBs of the disc and of both
    // titles, then the title VOB, then the info file and backup of each title set. The disc's own
    // info file and backup come last.
    EXPECT_EQ(alloc->names, (std::vector<std::string>{"VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_02_0.VOB", "VTS_01_1.VOB",
                                                      "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_02_0.IFO", "VTS_02_0.BUP",
                                                      "VIDEO_TS.IFO", "VIDEO_TS.BUP"}));
    // Only the info files and their backups are checked for being closed; the VOB files are passed
    // over.
    for (const auto& [name, stream] : alloc->files) {
        if (name.find(".VOB") == std::string::npos) {
            EXPECT_TRUE(stream->closed) << name;
        }
    }
    EXPECT_EQ(alloc->files["VTS_02_0.BUP"]->bytes, std::vector<uint8_t>{2});

    // A title without movies writes only its menu VOB.
    EXPECT_TRUE(contains(factory->log, "startTitleVobs 1"));
    EXPECT_FALSE(contains(factory->log, "startTitleVobs 2"));

    dms::CDVDTitle* t1 = disc->getTitles()[0].get();
    EXPECT_EQ(t1->getMenuVobSize(), 2048);
    EXPECT_EQ(t1->getTitleVobSize(), 3 * 2048);
    EXPECT_EQ(t1->getInfoFileLength(), 4097);
    EXPECT_EQ(t1->getBaseName(), u"VTS_01_0");
    EXPECT_EQ(disc->getMenuVobSize(), 2048);
    // The disc itself has just a menu VOB, so its title size stays 0.
    EXPECT_EQ(disc->getTitleVobSize(), 0);
    EXPECT_EQ(disc->getBaseName(), u"VIDEO_TS");
    EXPECT_EQ(disc->getFileAllocator(), alloc.get());

    ASSERT_FALSE(progress->reports.empty());
    EXPECT_DOUBLE_EQ(progress->reports.back(), 1.0);
    // Sorted reports mean that progress doesn't step back on the way to 1.
    EXPECT_TRUE(std::is_sorted(progress->reports.begin(), progress->reports.end()));
}

TEST(DiscCreate, AbortAnswerEndsTheRun) {
    auto factory = make<dvdtest::CFakeFactory>();
    auto disc = makeDisc(factory.get());
    auto alloc = make<dvdtest::CMemoryAllocator>();
    auto progress = make<dvdtest::CFakeProgress>(1);
    try {
        disc->create(alloc.get(), progress.get());
        // FAIL returns from the test, so the checks after the catch are reached only when an
        // exception was caught.
        FAIL() << "the run went on after the abort answer";
    } catch (const dms::CUserAbortError& e) {
        EXPECT_EQ(e.getCode(), 8);
    }
    EXPECT_EQ(progress->reports.size(), 2u);
    // A full run creates this file near its end, so its absence shows that the work stopped early.
    EXPECT_FALSE(contains(alloc->names, "VIDEO_TS.IFO"));
}

TEST(DiscCreate, RealFilesThroughTheStandardAllocator) {
    dvdtest::TempDir dir;
    // The folder is taken as the parent of a file name that doesn't have to exist.
    std::string folder = std::filesystem::path(dir.file("x")).parent_path().string();
    auto factory = make<dvdtest::CFakeFactory>();
    auto disc = makeDisc(factory.get());
    auto alloc = make<dms::CStdFileAllocator>(folder);
    // A null progress object is accepted: the run then simply reports to nobody.
    disc->create(alloc.get(), nullptr);
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO", "VTS_01_0.BUP",
                             "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_02_0.IFO", "VTS_02_0.VOB"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    // Title 2 has no movie, so its set has the _0 menu VOB but no _1.
    EXPECT_FALSE(std::filesystem::exists(dir.file("VTS_02_1.VOB")));
}

TEST(DiscCreate, NeedsWriters) {
    auto disc = make<dms::CDVDDisc>();
    auto alloc = make<dvdtest::CMemoryAllocator>();
    // No authoring factory was set, so create has to fail before it asks the allocator for any
    // file.
    EXPECT_THROW(disc->create(alloc.get(), nullptr), dms::CError);
    EXPECT_TRUE(alloc->names.empty());
}
