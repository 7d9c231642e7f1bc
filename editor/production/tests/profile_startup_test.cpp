// The profiles at the program's start-up, from the outside: vistalume and a
// build of its entry that traces the profiles it holds, run as child
// processes on the test program's Xvfb, from the built program folder or
// from a program folder of the test's own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "appbase/tests/TestSupport.h"
#include "editor/production/tests/StartupRun.h"

namespace fs = std::filesystem;

namespace {

auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(false));

const char* const kBadNumber =
    "<mediaformats><format textid=\"bad\"><profile><audio><quality bitrate=\"128\" quality=\"abc\"/></audio>"
    "</profile></format></mediaformats>";

using SRun = vltest::SStartupRun;

// A home of the test's own, and either the built program folder or a copy of
// its data with an empty profile folder.
class CStartPlace {
public:
    explicit CStartPlace(bool ownProgramFolder) {
        m_program = BUILT_DATA_DIR;
        if (ownProgramFolder) {
            m_program = m_root / "program";
            for (const char* folder : {"skins/default", "skins/dadirezudiv", "lang", "misc"}) {
                fs::create_directories(fs::path(m_program) / folder);
                fs::copy(fs::path(BUILT_DATA_DIR) / folder, fs::path(m_program) / folder, fs::copy_options::recursive);
            }
            for (const char* folder : {"animations", "filter", "themes", "profile", "skins/graphics"})
                fs::create_directories(fs::path(m_program) / folder);
            // The main window needs the transitions and filters it lists.
            for (const char* folder : {"animations", "filter"})
                fs::copy(fs::path(BUILT_DATA_DIR) / folder, fs::path(m_program) / folder,
                         fs::copy_options::recursive | fs::copy_options::skip_existing);
        }
    }

    std::string profileFolder() const { return m_program + "/profile"; }

    // The program (a link in the own folder), run to its end.
    SRun run(const std::string& programFile) {
        std::string executable = m_program + "/" + fs::path(programFile).filename().string();
        if (executable != programFile) {
            std::error_code linkError;
            fs::create_hard_link(programFile, executable, linkError);
            if (linkError) fs::copy_file(programFile, executable, fs::copy_options::overwrite_existing);
            // The engine library the program binds sits beside it.
            const fs::path engine = fs::path(programFile).parent_path() / "libreelforgeplugin.so";
            const fs::path copy = fs::path(m_program) / engine.filename();
            if (fs::exists(engine) && !fs::exists(copy)) fs::create_symlink(engine, copy);
        }
        return vltest::runStartupProgram(executable, m_root.path(), {});
    }

private:
    vltest::CTempFolder m_root;
    std::string m_program;
};

TEST(ProfileStartupTest, TheShippedFileIsFoundBesideTheBuiltProgram) {
    CStartPlace place(false);
    const SRun run = place.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.has("scenario profiles med.profile.avi med.profile.mpeg med.profile.mpeg2 med.profile.wmv"))
        << run.err;
    EXPECT_EQ(run.log.find("Exception"), std::string::npos) << run.log;
}

TEST(ProfileStartupTest, AnEmptyProfileFolderLeavesTheProgramWithoutProfiles) {
    CStartPlace place(true);
    const SRun run = place.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.has("scenario profiles none")) << run.err;
    EXPECT_TRUE(run.has("show the mainframe")) << run.err;
}

TEST(ProfileStartupTest, OfTwoFilesTheFirstByNameIsRead) {
    CStartPlace place(true);
    vltest::writeFile(place.profileFolder() + "/b.xml", "<mediaformats><format textid=\"b\"/></mediaformats>");
    vltest::writeFile(place.profileFolder() + "/a.xml", "<mediaformats><format textid=\"a\"/></mediaformats>");
    const SRun run = place.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.has("scenario profiles a")) << run.err;
}

TEST(ProfileStartupTest, AFileWithABadNumberIsLoggedAndTheStartGoesOnWithoutProfiles) {
    CStartPlace place(true);
    vltest::writeFile(place.profileFolder() + "/mediaformats.xml", kBadNumber);
    const SRun run = place.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.has("scenario profiles none")) << run.err;
    EXPECT_TRUE(run.has("show the mainframe")) << run.err;
    EXPECT_FALSE(run.has("throw in StartWxApp")) << run.err;
    EXPECT_NE(run.log.find("\nException: Error parsing floating point value.\n"), std::string::npos) << run.log;
}

// The program itself hands the loader to the start-up: a bad file is read
// and logged, the shipped one is read without a word.
TEST(ProfileStartupTest, TheProgramReadsTheProfilesFile) {
    {
        CStartPlace place(true);
        vltest::writeFile(place.profileFolder() + "/mediaformats.xml", kBadNumber);
        const SRun run = place.run(VISTALUME_PROGRAM);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.has("show the mainframe")) << run.err;
        EXPECT_NE(run.log.find("\nException: Error parsing floating point value.\n"), std::string::npos) << run.log;
    }
    {
        CStartPlace place(true);
        fs::copy_file(SHIPPED_PROFILES, place.profileFolder() + "/mediaformats.xml");
        const SRun run = place.run(VISTALUME_PROGRAM);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(run.has("show the mainframe")) << run.err;
        EXPECT_FALSE(run.log.empty());
        EXPECT_EQ(run.log.find("Exception"), std::string::npos) << run.log;
    }
}

}  // namespace
