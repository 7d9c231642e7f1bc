/*
 * Checks reading files whole, claiming unique file names and swapping the engine clock. The
 * fixture gives each of its tests a fresh temporary folder and deletes it with its contents
 * afterwards, so numbering starts from a known state. Name claiming depends on what is already on
 * disk, hence the order of writes and calls within a test matters. The clock test uses no folder
 * but changes the engine's timer, which it has to put back.
 */
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace reelforge {
namespace {

namespace fs = std::filesystem;

class EngineFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vl_engine_filesXXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so it needs a writable buffer that
        // already holds the full path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string write(const std::string& name, const std::string& content) {
        std::string path = m_folder + "/" + name;
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string m_folder;
};

TEST_F(EngineFilesTest, ReadsWholeFilesByPathOrURI) {
    // The explicit length keeps the embedded zero byte; without it the string would stop after
    // "a".
    std::string content("a\0b\xff", 4);
    std::string path = write("a b.bin", content);
    EXPECT_EQ(readFileToString(path), content);
    EXPECT_EQ(readFileToString(pathToFileURI(path)), content);
    EXPECT_EQ(readFileToString(write("empty", "")), "");
    EXPECT_TRUE(fileExists(path));
    EXPECT_FALSE(fileExists(m_folder + "/missing"));
    EXPECT_FALSE(fileExists(m_folder));
}

TEST_F(EngineFilesTest, ReadFailuresCarryTheSystemError) {
    struct SCase {
        std::string path;
        int32_t code;
        int32_t addCode;
    };
    const SCase cases[] = {
        {m_folder + "/missing", 9, ENOENT},
        {m_folder, 9, EISDIR},
        {"file://elsewhere/x", 16, 0},
    };
    for (const SCase& c : cases) {
        try {
            readFileToString(c.path);
            // ADD_FAILURE records the miss and lets the loop go on to the remaining cases, where
            // FAIL would leave the test.
            ADD_FAILURE() << c.path;
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), c.code) << c.path;
            EXPECT_EQ(error.getAdditionalCode(), c.addCode) << c.path;
        }
    }
}

TEST_F(EngineFilesTest, UniqueNamesSkipTakenNumbers) {
    EXPECT_EQ(makeUniqueFileName(m_folder, "img", ".png"), m_folder + "/img0000.png");
    write("img0001.png", "");
    // 0000 was claimed by the first call and 0001 was written by hand, so 0002 is next. The
    // folder's trailing slash is not doubled.
    EXPECT_EQ(makeUniqueFileName(m_folder + "/", "img", ".png"), m_folder + "/img0002.png");
    // The claimed names exist as empty files.
    EXPECT_TRUE(fs::exists(m_folder + "/img0000.png"));
    EXPECT_EQ(fs::file_size(m_folder + "/img0002.png"), 0u);
    std::string uri = pathToFileURI(m_folder);
    EXPECT_EQ(makeUniqueFileName(uri, "img", ".png"), uri + "/img0003.png");
}

TEST_F(EngineFilesTest, UniqueNamesGrowPastFourDigits) {
    // Fills 0000 to 12344. The width of four is only a minimum, so the next free number has five
    // digits.
    for (int n = 0; n < 12345; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "img%04d.png", n);
        std::ofstream(m_folder + "/" + name);
    }
    EXPECT_EQ(makeUniqueFileName(m_folder, "img", ".png"), m_folder + "/img12345.png");
}

TEST_F(EngineFilesTest, ConcurrentCallersNeverShareAName) {
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    // Sized before the threads start, so each thread appends to its own list and no lock is
    // needed.
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) names[t].push_back(makeUniqueFileName(m_folder, "previewcache", ".m2v"));
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> all;
    for (const auto& list : names) all.insert(list.begin(), list.end());
    // The set drops duplicates, so one shared name would leave fewer than 8 * 25 = 200.
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(EngineFilesTest, UniqueNameInMissingFolderFails) {
    try {
        makeUniqueFileName(m_folder + "/no/such", "img", ".png");
        ADD_FAILURE();
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 9);
        EXPECT_EQ(error.getAdditionalCode(), ENOENT);
    }
}

TEST(EngineTimeTest, InstalledTimerDrivesTheClock) {
    struct CFixedTimer : ITimer {
        double getTime() override { return 42.5; }
    } timer;
    double before = getEngineTime();
    EXPECT_GE(getEngineTime(), before);
    setEngineTimer(&timer);
    EXPECT_EQ(getEngineTime(), 42.5);
    // The timer is a local object, so it must be uninstalled before the test returns. The default
    // clock then carries on from no earlier than its first reading.
    setEngineTimer(nullptr);
    EXPECT_GE(getEngineTime(), before);
}

}  // namespace
}  // namespace reelforge
