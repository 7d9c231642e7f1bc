// The burn handler against libburn's file-backed pseudo-drives: drive names,
// the disc checks by kind of disc, erasing, and writing a VIDEO_TS folder that
// the engine harness authored, judged by isoinfo, lsdvd and xorriso. Built
// beside the editor's data for the services object and its log; an Xvfb of
// its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/LogManager.h"
#include "base/object/Cast.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "platform/zorv/tests/ZorvTestSupport.h"
#include "editor/production/KilnHandler.h"
#include "editor/production/ProductionServices.h"
#include "editor/production/kiln/tests/WriteEventLog.h"

namespace {

namespace fs = std::filesystem;
using common::kiln::wx::wxEVT_KILN_WRITE_FINISHED;
using common::kiln::wx::wxEVT_KILN_WRITE_PROGRESS;
using common::kiln::wx::wxEVT_KILN_WRITE_STARTED;
using kilntest::CWriteEventLog;
using med::CRivazAdozezApp;
using med::IKilnHandler;

// Has to stand before g_environment, whose initializer uses the path: objects of one source file
// are initialized in the order of their definition.
vltest::CTempFolder g_home;
// Runs during static initialization, so the variables are set before main starts a test. The last
// argument of setenv overwrites what the caller's environment holds.
const bool g_environment = [] {
    ::setenv("TMPDIR", g_home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    // Only the pseudo-drives of each test, never the machine's own.
    ::setenv("VISTALUME_BURN_SCAN", "0", 1);
    ::setenv("VISTALUME_BURN_DRIVES", "", 1);
    // Done before a fixture first asks for the application object, from which the first test
    // expects to get a burn handler.
    med::installProductionServices();
    return wxutil::installStringLocalizer();
}();
// Registered before main, so that the tests run inside this environment; googletest takes
// ownership of the object.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The disc table gives its sizes in this unit, while the handler answers in bytes.
constexpr int64_t kMiB = 1048576;

// The application object is shared by the whole program, but the folder and the log file belong to
// one test, since googletest builds a new fixture for each. Image files and log entries of one
// test therefore do not show up in another.
class KilnHandler : public ::testing::Test {
protected:
    // Replaces the log manager of the shared application object by one that writes into this
    // test's folder, which is what log() reads back.
    void SetUp() override {
        m_services = CRivazAdozezApp::getInstance();
        ASSERT_TRUE(m_services);
        m_log = m_dir.file("med.log");
        m_services->setLogManager(peru::makeObject<wxutil::CLogManager>(wxString(m_log), "1.0", "test"));
    }
    // Takes the log manager away while m_dir still exists, as the application object outlives the
    // fixture. googletest calls TearDown even after a fatal failure in SetUp, hence the check for
    // null.
    void TearDown() override {
        if (m_services) m_services->setLogManager(nullptr);
    }

    // A handler over the pseudo-drives given, ";"-separated.
    peru::P<IKilnHandler> handlerWith(const std::string& drives) {
        ::setenv("VISTALUME_BURN_DRIVES", drives.c_str(), 1);
        // The variable is set before the handler is created. It belongs to the process and is not
        // put back, so a test that depends on the list of drives sets its own.
        return med::createKilnHandler();
    }
    std::string log() const { return vltest::readFile(m_log); }
    // The search goes on one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa". An empty part would match at every position.
    static size_t occurrences(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    CRivazAdozezApp* m_services = nullptr;
    zorvtest::TempDir m_dir;
    std::string m_log;
};

TEST_F(KilnHandler, TheServicesObjectHoldsTheHandlerAndTheErrorPathLogsTheBurnersTexts) {
    // The services object hands out a more general type; the cast shows that the handler behind it
    // is the one with the burn methods.
    IKilnHandler* handler = peru::tryCast<IKilnHandler>(m_services->getKilnHandler());
    ASSERT_TRUE(handler);
    EXPECT_NE(handler->getSystemInfoText().Find("libburn "), wxNOT_FOUND) << handler->getSystemInfoText();
    // Goes through the startup hook instead of the handler, so it is the path of the error
    // handling that has to bring the burner's texts into the log.
    med::startupHooks().logBurnerTexts(*m_services);
    const std::string written = log();
    EXPECT_NE(written.find(std::string(handler->getLogText().utf8_str())), std::string::npos);
    // The first mention of the library, from which rfind searches backwards: the header of an
    // information entry has to come before it.
    const size_t version = written.find("libburn ");
    ASSERT_NE(version, std::string::npos) << written;
    EXPECT_NE(written.rfind(" - info]\n", version), std::string::npos) << "an information entry";
}

// The second file by name is put first in the variable, so a sorted list would fail. The medium
// option of the other drive must not appear in its name.
TEST_F(KilnHandler, DrivesAreNamedByPathInTheOrderOfTheVariable) {
    const std::string a = m_dir.file("a.iso"), b = m_dir.file("b.iso");
    peru::P<IKilnHandler> handler = handlerWith("stdio:" + b + ";stdio:" + a + ",medium=5");
    const wxArrayString names = handler->getDriveNames();
    // The image and folder drives come after them.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "Drive stdio:" + b + " [Image file]");
    EXPECT_EQ(names[1], "Drive stdio:" + a + " [Image file]");
    EXPECT_EQ(names[2], "Image file (ISO)");
    EXPECT_EQ(names[3], "Folder (VIDEO_TS)");
    // A second call must give the same list again, not one grown by further entries.
    EXPECT_EQ(handler->getDriveNames(), names);
}

TEST_F(KilnHandler, WithoutADriveEveryAnswerIsNothing) {
    struct SCase {
        const char* name;
        std::string drives;
        int index;
    };
    const std::string image = m_dir.file("a.iso");
    // With an empty variable the list still holds the image and folder entries at 0 and 1, so
    // index 2 is the first one past its end. The third case has a drive but selects none.
    for (const SCase& c : {SCase{"no drives, index -1", "", -1}, SCase{"no drives, index past the list", "", 2},
                           SCase{"a drive, index -1", "stdio:" + image, -1}}) {
        SCOPED_TRACE(c.name);
        peru::P<IKilnHandler> handler = handlerWith(c.drives);
        // Only the image and folder drives, which need no burner.
        if (c.drives.empty()) { EXPECT_EQ(handler->getDriveNames().size(), 2u); }
        EXPECT_EQ(handler->checkDisc(c.index), 0);
        EXPECT_FALSE(handler->hasMediumType4To11(c.index));
        EXPECT_FALSE(handler->hasMediumType1To3(c.index));
        EXPECT_FALSE(handler->isDiscErasable(c.index));
        EXPECT_FALSE(handler->isDiscEmpty(c.index));
        // No disc answers -1 here, while the free bytes are 0.
        EXPECT_EQ(handler->getMaxTitleLength(c.index), -1);
        EXPECT_TRUE(handler->getWriteSpeeds(c.index).empty());
        EXPECT_EQ(handler->getFreeBytesOnDisc(c.index), 0);
        // The tray calls return nothing to check; they must merely come back without an exception.
        handler->openTray(c.index);
        handler->closeTray(c.index);
        CWriteEventLog events;
        // Without a drive both operations refuse by returning false, unlike a drive without a
        // medium, where they throw.
        EXPECT_FALSE(handler->eraseDisc(c.index, &events, -1));
        EXPECT_FALSE(handler->writeVideoTS(c.index, wxFileName::DirName(m_dir.path()), &events, -1, "DVD"));
        // Delivers what may be queued; without this the empty list would prove little.
        events.dispatch();
        EXPECT_TRUE(events.events.empty());
        // Neither the questions nor the refused operations may create the image file.
        EXPECT_FALSE(fs::exists(image));
    }
    EXPECT_EQ(log().find("getFreeBytesOnDisc"), std::string::npos) << "nothing is logged without a disc";
}

// An address without a path stands for a drive with nothing in it. It still counts as a drive, so
// the list has three names: this one and the image and folder entries.
TEST_F(KilnHandler, ADriveWithoutAMediumHasNoDiscAndCannotBeWritten) {
    peru::P<IKilnHandler> handler = handlerWith("stdio:");
    ASSERT_EQ(handler->getDriveNames().size(), 3u);
    EXPECT_EQ(handler->checkDisc(0), 0);
    EXPECT_EQ(handler->getFreeBytesOnDisc(0), 0);
    EXPECT_EQ(handler->getMaxTitleLength(0), -1);
    EXPECT_TRUE(handler->getWriteSpeeds(0).empty());
    CWriteEventLog events;
    // One loop for both operations, because erasing and writing have to fail with the same error
    // code and text.
    for (int operation = 0; operation < 2; ++operation) {
        SCOPED_TRACE(operation == 0 ? "erase" : "write");
        try {
            if (operation == 0) {
                handler->eraseDisc(0, &events, -1);
            } else {
                handler->writeVideoTS(0, wxFileName::DirName(m_dir.path()), &events, -1, "DVD");
            }
            // Reached only if the operation did not throw; the failure is recorded and the loop
            // goes on.
            ADD_FAILURE() << "no error";
        } catch (const med::CError& e) {
            EXPECT_EQ(e.getCode(), 18);
            EXPECT_STREQ(e.getString(), "could not cast IDisc to IDataDisc");
        }
    }
    // The error is thrown to the caller, so no started or finished event may follow it.
    events.dispatch();
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(log().find("getFreeBytesOnDisc"), std::string::npos);
}

// A drive the system refuses is no drive without a disc: the handler says which and why, at the
// check and, for a write that fails on the drive, with the finished event.
TEST_F(KilnHandler, ARefusedDriveOrAFailedWriteSaysWhichAndWhy) {
    // A regular file used as a folder in the first address, which makes the system answer "Not a
    // directory". In the second address the folder under /proc does not exist.
    vltest::writeFile(m_dir.file("plain"), "x");
    struct SCase {
        std::string address;
        std::string reason;  // "" when it is no problem
    };
    // In all three cases checkDisc answers 0, so only getDriveProblem tells a refused drive from
    // an empty one, for which it gives an empty text.
    for (const SCase& c : {SCase{"stdio:" + m_dir.file("plain") + "/disc.iso", "Not a directory"},
                           SCase{"stdio:/proc/zorv-missing/disc.iso", "No such file or directory"},
                           SCase{"stdio:", ""}}) {
        SCOPED_TRACE(c.address);
        peru::P<IKilnHandler> handler = handlerWith(c.address + ",medium=4");
        EXPECT_EQ(handler->checkDisc(0), 0);
        const std::string problem = handler->getDriveProblem(0).utf8_string();
        if (c.reason.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            // The text names the address without the medium option, as in
            // "stdio:/proc/zorv-missing/disc.iso: No such file or directory".
            EXPECT_EQ(problem, c.address + ": " + c.reason);
        }
    }
    // A drive that opens but cannot take the disc: the finished event says why.
    const std::string videoTs = zorvtest::sharedVideoTs(ZORV_FIXTURE_DIR, REELFORGE_CLI_PATH);
    ASSERT_FALSE(videoTs.empty());
    // /dev/full can be opened but fails writes with "No space left on device". The check therefore
    // sees a usable drive and no problem, and the error appears only once the job is running.
    peru::P<IKilnHandler> handler = handlerWith("stdio:/dev/full");
    ASSERT_EQ(handler->checkDisc(0), 2);
    EXPECT_EQ(handler->getDriveProblem(0), "");
    CWriteEventLog events;
    // Takes the folder that holds VIDEO_TS, hence parent_path(). The call returns true because the
    // job starts; its failure comes later with the finished event.
    ASSERT_TRUE(handler->writeVideoTS(0, wxFileName::DirName(fs::path(videoTs).parent_path().string()), &events, -1,
                                      "DVD"));
    ASSERT_TRUE(events.waitForFinished());
    const kilntest::SWriteEvent& finished = events.events.back();
    EXPECT_FALSE(finished.success);
    EXPECT_FALSE(finished.cancelled);
    EXPECT_EQ(finished.error, ZORV_ERROR_DEVICE);
    // rfind from position 0 can match only at the start, so this tests the prefix; the system's
    // reason follows it.
    EXPECT_EQ(finished.reason.rfind("cannot write stdio:/dev/full: ", 0), 0u) << finished.reason;
    EXPECT_NE(finished.reason.find("No space left on device"), std::string::npos) << finished.reason;
}

TEST_F(KilnHandler, TheChecksAnswerByTheKindOfDisc) {
    struct SCase {
        int medium;
        bool written;
        int check;
        bool erasable;
        int64_t mib;
    };
    // The columns are the medium number, whether the image has content, the expected checkDisc
    // answer, whether it can be erased, and the free MiB. The answer is 2 for empty discs and for
    // written ones that can be erased, and 1 for the written medium 6. Media 13 and 14 have no
    // free bytes and answer 1, although the first is empty and the second erasable.
    const std::vector<SCase> cases = {
        {4, false, 2, false, 4500}, {11, false, 2, false, 7500}, {10, false, 2, false, 7500},
        {2, false, 2, false, 650},  {13, false, 1, false, 0},    {6, true, 1, false, 4500},
        {5, true, 2, true, 4500},   {3, true, 2, true, 650},     {14, true, 1, true, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("medium " + std::to_string(c.medium) + (c.written ? " written" : " empty"));
        const std::string image = m_dir.file("disc" + std::to_string(c.medium) + ".iso");
        // Content in the image file is what makes a disc count as written; for the empty cases the
        // file is not created at all.
        if (c.written) zorvtest::writeFile(image, std::string(65536, 'x'));
        peru::P<IKilnHandler> handler = handlerWith("stdio:" + image + ",medium=" + std::to_string(c.medium));
        // The log grows over all the cases, so the lines are counted before and after. The
        // difference of one shows that only getFreeBytesOnDisc writes such a line, and the other
        // checks do not.
        const size_t linesBefore = occurrences(log(), "getFreeBytesOnDisc() == ");
        EXPECT_EQ(handler->checkDisc(0), c.check);
        EXPECT_EQ(handler->isDiscEmpty(0), !c.written);
        EXPECT_EQ(handler->isDiscErasable(0), c.erasable);
        // Media 13 and 14 fall into neither range, so both questions answer false for them.
        EXPECT_EQ(handler->hasMediumType1To3(0), c.medium >= 1 && c.medium <= 3);
        EXPECT_EQ(handler->hasMediumType4To11(0), c.medium >= 4 && c.medium <= 11);
        // 4500 MiB are 4718592000 bytes, more than 32 bits can hold, so the product needs the
        // 64-bit type.
        EXPECT_EQ(handler->getFreeBytesOnDisc(0), c.mib * kMiB);
        const std::string written = log();
        EXPECT_EQ(occurrences(written, "getFreeBytesOnDisc() == "), linesBefore + 1);
        EXPECT_NE(written.find("\ngetFreeBytesOnDisc() == " + std::to_string(c.mib) + " mb\n"), std::string::npos)
            << written;
    }
}

// One handler is kept while the file changes behind it, so an answer remembered from an earlier
// call would fail. Medium 6 goes from 2 to 1 when it gets content and back to 2 when the file is
// emptied.
TEST_F(KilnHandler, EachCheckSeesTheDiscThatIsInTheDriveNow) {
    const std::string image = m_dir.file("d.iso");
    peru::P<IKilnHandler> handler = handlerWith("stdio:" + image + ",medium=6");
    EXPECT_EQ(handler->checkDisc(0), 2);
    EXPECT_TRUE(handler->isDiscEmpty(0));
    zorvtest::writeFile(image, std::string(4096, 'x'));
    EXPECT_EQ(handler->checkDisc(0), 1) << "written in between";
    EXPECT_FALSE(handler->isDiscEmpty(0));
    // A file of length zero counts as an empty disc, just like one that does not exist.
    zorvtest::writeFile(image, "");
    EXPECT_EQ(handler->checkDisc(0), 2) << "emptied in between";
}

// Adds a real VIDEO_TS folder to the fixture. It is fetched once for the suite and the tests only
// read it, so they can share it.
class KilnHandlerWrite : public KilnHandler {
protected:
    static void SetUpTestSuite() {
        s_videoTs = zorvtest::sharedVideoTs(ZORV_FIXTURE_DIR, REELFORGE_CLI_PATH);
        ASSERT_FALSE(s_videoTs.empty());
    }
    // A failed suite setup leaves the path empty, and a fatal failure in the base class only
    // returns from its own SetUp. The check for the IFO file stops the test here if the folder is
    // not there.
    void SetUp() override {
        KilnHandler::SetUp();
        ASSERT_TRUE(fs::exists(s_videoTs + "/VIDEO_TS.IFO"));
    }
    // The job folder that holds VIDEO_TS.
    static wxFileName jobFolder() { return wxFileName::DirName(fs::path(s_videoTs).parent_path().string()); }
    static std::string volumeId(const std::string& image) {
        // The label "Volume id: " is 11 characters long. For "Volume id: DVD" at position 0 the
        // line ends at 14, and 14 - 0 - 11 leaves the 3 characters of "DVD". Without such a line
        // the result is empty.
        const zorvtest::SRun d = zorvtest::run("isoinfo -d -i '" + image + "'");
        const size_t at = d.out.find("Volume id: ");
        return at == std::string::npos ? "" : d.out.substr(at + 11, d.out.find('\n', at) - at - 11);
    }
    static inline std::string s_videoTs;
};

TEST_F(KilnHandlerWrite, TheVideoTsFolderBecomesAPlayableImageWithItsEventsInOrder) {
    const std::string image = m_dir.file("d.iso");
    peru::P<IKilnHandler> handler = handlerWith("stdio:" + image);
    CWriteEventLog events;
    ASSERT_TRUE(handler->writeVideoTS(0, jobFolder(), &events, -1, "DVD"));
    ASSERT_TRUE(events.waitForFinished());
    // At least the started event, one progress event and the finished event.
    ASSERT_GE(events.events.size(), 3u);
    EXPECT_EQ(events.events.front().type, wxEVT_KILN_WRITE_STARTED);
    // The first and last events carry the fixed values 1.0 and 3.0 with stage -1; the events
    // between them hold a fraction from 0 to 1.
    EXPECT_EQ(events.events.front().progress, 1.0);
    EXPECT_EQ(events.events.front().stage, -1);
    // Leaves out the first and the last event. Written as i + 1 < size because size() - 1 would
    // wrap around on an empty list.
    for (size_t i = 1; i + 1 < events.events.size(); ++i) {
        EXPECT_EQ(events.events[i].type, wxEVT_KILN_WRITE_PROGRESS);
        EXPECT_GE(events.events[i].progress, 0.0);
        EXPECT_LE(events.events[i].progress, 1.0);
    }
    const auto& finished = events.events.back();
    EXPECT_EQ(finished.type, wxEVT_KILN_WRITE_FINISHED);
    EXPECT_EQ(finished.progress, 3.0);
    EXPECT_EQ(finished.stage, -1);
    EXPECT_TRUE(finished.success) << std::string(handler->getLogText().utf8_str());
    EXPECT_FALSE(finished.cancelled);

    EXPECT_EQ(volumeId(image), "DVD");
    const zorvtest::SRun lsdvd = zorvtest::run("lsdvd '" + image + "'");
    EXPECT_EQ(lsdvd.status, 0) << lsdvd.out;
    EXPECT_NE(lsdvd.out.find("Title: 01"), std::string::npos) << lsdvd.out;
    // Copies the folder back out of the image, so that the files can be compared byte by byte with
    // their sources.
    const zorvtest::SRun extract = zorvtest::run(
        "xorriso -osirrox on -indev '" + image + "' -extract /VIDEO_TS '" + m_dir.file("back") + "'", true);
    ASSERT_EQ(extract.status, 0) << extract.out;
    size_t files = 0, back = 0;
    // Goes over the source files, so a file that is absent from the image or differs fails its
    // cmp.
    for (const auto& entry : fs::directory_iterator(s_videoTs)) {
        ++files;
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(zorvtest::run("cmp '" + entry.path().string() + "' '" + m_dir.file("back/" + name) + "'").status, 0)
            << name;
    }
    // Counts the other way round: equal numbers show that the image holds no additional file.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir.file("back"))) ++back;
    EXPECT_GE(files, 6u);
    EXPECT_EQ(back, files);
    // The written disc is seen at once: not empty, and a DVD-R takes nothing more.
    EXPECT_FALSE(handler->isDiscEmpty(0));
    EXPECT_EQ(handler->checkDisc(0), 1);
}

TEST_F(KilnHandlerWrite, AFullDeviceEndsTheJobAsFailedAndTheNextWriteWorks) {
    const std::string image = m_dir.file("e.iso");
    // Both drives belong to one handler, since the point is that a failed job on index 0 does not
    // block a later one on index 1.
    peru::P<IKilnHandler> handler = handlerWith("stdio:/dev/full;stdio:" + image);
    {
        CWriteEventLog events;
        ASSERT_TRUE(handler->writeVideoTS(0, jobFolder(), &events, -1, "DVD"));
        ASSERT_TRUE(events.waitForFinished());
        EXPECT_EQ(events.events.front().type, wxEVT_KILN_WRITE_STARTED);
        EXPECT_FALSE(events.events.back().success);
        EXPECT_FALSE(events.events.back().cancelled);
        // A failed job also has to report its end exactly once; a caller waiting for the finished
        // event depends on it.
        EXPECT_EQ(events.finishedCount(), 1);
    }
    // A new event log, so that the success read below cannot come from the failed job.
    CWriteEventLog events;
    ASSERT_TRUE(handler->writeVideoTS(1, jobFolder(), &events, 8, "SECOND"));
    ASSERT_TRUE(events.waitForFinished());
    EXPECT_TRUE(events.events.back().success) << std::string(handler->getLogText().utf8_str());
    EXPECT_EQ(volumeId(image), "SECOND");
}

TEST_F(KilnHandlerWrite, AnErasableDiscIsEmptiedAndAWriteOnceDiscIsLeftAlone) {
    const std::string rw = m_dir.file("rw.iso"), r = m_dir.file("r.iso");
    zorvtest::writeFile(rw, std::string(65536, 'x'));
    zorvtest::writeFile(r, std::string(65536, 'x'));
    // Both images have the same content; only the medium differs, 5 being erasable and 4 not.
    peru::P<IKilnHandler> handler = handlerWith("stdio:" + rw + ",medium=5;stdio:" + r + ",medium=4");
    ASSERT_TRUE(handler->isDiscErasable(0));
    CWriteEventLog events;
    ASSERT_TRUE(handler->eraseDisc(0, &events, -1));
    ASSERT_TRUE(events.waitForFinished());
    EXPECT_EQ(events.events.front().type, wxEVT_KILN_WRITE_STARTED);
    EXPECT_TRUE(events.events.back().success) << std::string(handler->getLogText().utf8_str());
    // Erasing a pseudo-drive cuts its image file to length zero, which the same handler must see
    // as an empty disc.
    EXPECT_EQ(fs::file_size(rw), 0u);
    EXPECT_TRUE(handler->isDiscEmpty(0));

    CWriteEventLog refused;
    // A disc that cannot be erased is refused with false, without an exception and without events,
    // and its file keeps all 65536 bytes.
    EXPECT_FALSE(handler->eraseDisc(1, &refused, -1));
    refused.dispatch();
    EXPECT_TRUE(refused.events.empty());
    EXPECT_EQ(fs::file_size(r), 65536u);
}

}  // namespace
