// Data discs made with libisofs and written to pseudo-drives, judged by
// isoinfo and xorriso; the medium rules of writing and erasing.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZorvTestSupport.h"

namespace {

using namespace zorvtest;

// Writes small data discs to file-backed drives and judges them from outside: isoinfo and xorriso
// read the image, and the tests compare its bytes before and after. Each test gets a library with
// the drives it needs, then calls write, which goes from drive to disc to project, fills the
// project's virtual disc and returns the result with the last error code. The two source files are
// laid down anew before each test in its own temporary folder, so tests share no files. Refusals
// are checked twice, by their code and by what is left on the disk.
class ZorvDataWrite : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_dir.file("src"));
        writeFile(m_dir.file("src/b.txt"), "twelve bytes");
        // At 300000 bytes this file alone exceeds the 65536-byte capacity that the tests of space
        // set, so the refusal does not depend on file system overhead.
        writeFile(m_dir.file("src/c.bin"), std::string(300000, 'c'));
    }
    // Writes folder A and b.txt (and A/c.bin) with the title onto the drive; the answer and the code.
    std::pair<int, int> write(ZORV_HANDLE lib, int index, const std::string& title = "DATA",
                              SProgress* progress = nullptr, bool withFile = true) {
        // The handles are released in reverse order of declaration, after the returned pair is
        // built, so releasing them cannot change the reported code.
        Handle drive(ZORV_OpenDrive(lib, index));
        Handle disc(ZORV_DriveOpenDisc(drive));
        if (!disc.get()) return {0, ZORV_GetLastError()};
        Handle project(ZORV_CreateDataProject(lib));
        ZORV_ProjectSetFinalizePolicy(project, 1);
        ZORV_ProjectSetWriteMode(project, 0);
        // A refusal here and one from ZORV_ProjectWrite come back in the same form, a 0 with the
        // code, so callers do not learn which step refused.
        if (!ZORV_ProjectSetDestDisc(project, disc)) return {0, ZORV_GetLastError()};
        Handle v(ZORV_ProjectGetVirtualDisc(project));
        ZORV_DiscDataCreateFolderW(v, u"A");
        ZORV_DiscDataAddFileW(v, u16(m_dir.file("src/c.bin")).c_str(), u"A/c.bin");
        // Only the source changes with m_bSource; the path on the disc stays /b.txt. The result of
        // adding is not looked at, so a bad source must show in the result of the write.
        if (withFile) ZORV_DiscDataAddFileW(v, u16(m_bSource.empty() ? m_dir.file("src/b.txt") : m_bSource).c_str(), u"/b.txt");
        ZORV_DiscDataSetTitleW(v, u16(title).c_str());
        // The project gets a bare pointer, so the caller's SProgress must live until
        // ZORV_ProjectWrite has returned.
        if (progress) ZORV_ProjectSetProgressCallback(project, SProgress::callback, progress);
        int r = ZORV_ProjectWrite(project);
        return {r, ZORV_GetLastError()};
    }
    TempDir m_dir;
    std::string m_bSource;  // b.txt's source when not the test's own
};

TEST_F(ZorvDataWrite, ADataProjectBecomesAnIsoImageWithJolietAndRockRidge) {
    const std::string image = m_dir.file("data.iso");
    Handle lib(libraryWith("stdio:" + image));
    SProgress progress;
    auto [r, code] = write(lib, 0, "Data 2026", &progress);
    ASSERT_EQ(r, 1) << code << "\n" << logOf(lib);
    EXPECT_EQ(progress.maxFraction(), 1.0);
    // Stops the test when there are no reports, because front and back on an empty vector are
    // undefined.
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.front().first, 0);
    EXPECT_EQ(progress.reports.back(), std::make_pair(2, 1.0));

    SRun d = run("isoinfo -d -i '" + image + "'");
    EXPECT_NE(d.out.find("Volume id: Data 2026\n"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("Joliet"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("Rock Ridge"), std::string::npos) << d.out;
    SRun f = run("isoinfo -R -f -i '" + image + "'");
    // The whole listing is compared, so an extra or missing entry fails as well as a wrong name.
    EXPECT_EQ(f.out, "/A\n/b.txt\n/A/c.bin\n");
    // xorriso copies out of an image to the disk only with osirrox switched on.
    SRun x = run("xorriso -osirrox on -indev '" + image + "' -extract / '" + m_dir.file("out") + "'");
    ASSERT_EQ(x.status, 0);
    EXPECT_EQ(readFile(m_dir.file("out/b.txt")), "twelve bytes");
    EXPECT_EQ(readFile(m_dir.file("out/A/c.bin")), std::string(300000, 'c'));

    // Read back through a cursor: the top level with sizes, the title.
    Handle drive(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(drive));
    EXPECT_EQ(ZORV_DiscIsEmpty(disc), 0);
    EXPECT_EQ(narrow(ZORV_DiscDataGetTitleW(disc)), "Data 2026");
    // A null path opens the top level. The cursor starts before the first entry, so each getter is
    // valid only after a Next that answered 1.
    Handle cursor(ZORV_DiscDataCreateCursorW(disc, nullptr));
    ASSERT_NE(cursor.get(), nullptr) << ZORV_GetLastError();
    std::vector<std::tuple<std::string, int, int64_t>> entries;
    while (ZORV_DataCursorNext(cursor) == 1) {
        entries.emplace_back(narrow(ZORV_DataCursorGetNameW(cursor)), ZORV_DataCursorIsFolder(cursor),
                             ZORV_DataCursorGetSize(cursor));
    }
    // Order counts in this comparison: the folder A comes first with size 0, then b.txt with the
    // 12 bytes of its text.
    EXPECT_EQ(entries, (std::vector<std::tuple<std::string, int, int64_t>>{{"A", 1, 0}, {"b.txt", 0, 12}}));
    Handle inner(ZORV_DiscDataCreateCursorW(disc, u"/A"));
    ASSERT_EQ(ZORV_DataCursorNext(inner), 1);
    EXPECT_EQ(narrow(ZORV_DataCursorGetNameW(inner)), "c.bin");
    EXPECT_EQ(ZORV_DataCursorGetSize(inner), 300000);
}

// A written image, then a second write: the medium decides.
TEST_F(ZorvDataWrite, ASecondWriteFollowsTheMedium) {
    struct SCase {
        int medium;
        bool replaces;
    };
    for (const SCase& c : {SCase{2, false}, SCase{3, false}, SCase{4, false}, SCase{5, false}, SCase{6, false},
                           SCase{10, false}, SCase{11, false}, SCase{13, false}, SCase{7, true}, SCase{9, true},
                           SCase{14, true}}) {
        // Each medium has its own file, so its first write never meets the image of an earlier
        // case.
        const std::string image = m_dir.file("m" + std::to_string(c.medium) + ".iso");
        Handle lib(libraryWith("stdio:" + image + ",medium=" + std::to_string(c.medium)));
        ASSERT_EQ(write(lib, 0, "FIRST").first, 1) << c.medium << logOf(lib);
        const std::string before = readFile(image);
        // Leaves b.txt out, so the listing tells a replaced image from a merged one: after a
        // replacement only A and A/c.bin remain.
        auto [r, code] = write(lib, 0, "SECOND", nullptr, false);
        if (c.replaces) {
            EXPECT_EQ(r, 1) << c.medium;
            SRun d = run("isoinfo -d -i '" + image + "'");
            EXPECT_NE(d.out.find("Volume id: SECOND"), std::string::npos) << c.medium;
            EXPECT_EQ(run("isoinfo -R -f -i '" + image + "'").out, "/A\n/A/c.bin\n") << c.medium;
        } else {
            EXPECT_EQ(r, 0) << c.medium;
            EXPECT_EQ(code, ZORV_ERROR_DISC_NOT_WRITABLE) << c.medium;
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole images.
            EXPECT_TRUE(readFile(image) == before) << c.medium;
        }
    }
}

TEST_F(ZorvDataWrite, AnImageLargerThanTheCapacityIsRefusedBeforeWriting) {
    const std::string image = m_dir.file("small.iso");
    // The file must exist beforehand, since file_size throws on a missing one; its length of 0 at
    // the end shows that nothing was left in it.
    writeFile(image, "");
    Handle lib(libraryWith("stdio:" + image + ",capacity=65536"));
    auto [r, code] = write(lib, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(code, ZORV_ERROR_NOT_ENOUGH_SPACE);
    EXPECT_EQ(std::filesystem::file_size(image), 0u);
}

TEST_F(ZorvDataWrite, AnOutputThatCannotBeWrittenFails) {
    // /dev/full can be opened but fails each write for lack of space, while the second path cannot
    // be created because its parent folders are missing. Either of two codes is accepted.
    for (const std::string& target : {std::string("/dev/full"), m_dir.file("no/such/folder/d.iso")}) {
        Handle lib(libraryWith("stdio:" + target));
        auto [r, code] = write(lib, 0);
        EXPECT_EQ(r, 0) << target;
        EXPECT_TRUE(code == ZORV_ERROR_DEVICE || code == ZORV_ERROR_CAN_NOT_WRITE) << target << " " << code;
    }
    // The failed write is over: the next one really writes.
    Handle lib(libraryWith("stdio:" + m_dir.file("after.iso")));
    ASSERT_EQ(write(lib, 0).first, 1) << logOf(lib);
    EXPECT_EQ(run("isoinfo -R -f -i '" + m_dir.file("after.iso") + "'").out, "/A\n/b.txt\n/A/c.bin\n");
}

TEST_F(ZorvDataWrite, TheImageDriveTakesADataDiscAndTheFolderDriveDoesNot) {
    const std::string image = m_dir.file("data.iso");
    Handle lib(libraryWith(""));
    {
        // The block releases this handle before write opens the same drive; the target stays with
        // the drive in the library.
        Handle drive(ZORV_OpenDrive(lib, 0));
        ASSERT_EQ(ZORV_DriveSetTargetW(drive, u16(image).c_str(), 0), 1);
    }
    ASSERT_EQ(write(lib, 0).first, 1) << logOf(lib);
    EXPECT_EQ(run("isoinfo -R -f -i '" + image + "'").out, "/A\n/b.txt\n/A/c.bin\n");
    // Beyond the capacity named: refused, the former image kept.
    {
        Handle drive(ZORV_OpenDrive(lib, 0));
        ASSERT_EQ(ZORV_DriveSetTargetW(drive, u16(image).c_str(), 65536), 1);
    }
    const std::string before = readFile(image);
    EXPECT_EQ(write(lib, 0), std::make_pair(0, int(ZORV_ERROR_NOT_ENOUGH_SPACE)));
    EXPECT_TRUE(readFile(image) == before);

    Handle folder(ZORV_OpenDrive(lib, 1));
    // The folder is named but not created, so its absence after the refusal shows that the write
    // made nothing there.
    ASSERT_EQ(ZORV_DriveSetTargetW(folder, u16(m_dir.file("kept")).c_str(), 0), 1);
    EXPECT_EQ(write(lib, 1), std::make_pair(0, int(ZORV_ERROR_NOT_SUPPORTED)));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("kept")));
}

// The image drive writes beside the earlier image; a source that fails while the image is
// written leaves that one as it was.
TEST_F(ZorvDataWrite, ASourceFileThatCannotBeReadLeavesTheEarlierImageAsItWas) {
    const std::string unreadable = unreadableFile();
    // An empty m_bSource makes write fall back to the readable b.txt, so going on without such a
    // file would test nothing.
    ASSERT_FALSE(unreadable.empty()) << "no file on this system that cannot be read";
    const std::string folder = m_dir.file("images");
    std::filesystem::create_directories(folder);
    const std::string image = folder + "/data.iso";
    Handle lib(libraryWith(""));
    {
        Handle drive(ZORV_OpenDrive(lib, 0));
        ASSERT_EQ(ZORV_DriveSetTargetW(drive, u16(image).c_str(), 0), 1);
    }
    ASSERT_EQ(write(lib, 0, "EARLIER").first, 1) << logOf(lib);
    const std::string earlier = readFile(image);
    // Set only after the first write, which needs a readable source to produce the earlier image.
    m_bSource = unreadable;
    auto [r, code] = write(lib, 0, "NEW");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(code, ZORV_ERROR_READ_INPUT) << logOf(lib);
    EXPECT_TRUE(readFile(image) == earlier);
    // A default directory iterator is the end, so the distance is the number of entries; the
    // folder holds images only, and a leftover partial file would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "nothing beside it";
    EXPECT_NE(run("isoinfo -d -i '" + image + "'").out.find("Volume id: EARLIER"), std::string::npos);
}

TEST_F(ZorvDataWrite, AMissingSourceFileFailsAsInput) {
    const std::string image = m_dir.file("d.iso");
    Handle lib(libraryWith("stdio:" + image));
    // Removed after SetUp made it and before write adds it, so the path is well formed but names
    // nothing.
    std::filesystem::remove(m_dir.file("src/b.txt"));
    auto [r, code] = write(lib, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(code, ZORV_ERROR_READ_INPUT);
    EXPECT_NE(logOf(lib).find("b.txt"), std::string::npos) << logOf(lib);
}

TEST_F(ZorvDataWrite, ErasingAPseudoDriveEmptiesItsFile) {
    const std::string image = m_dir.file("rw.iso");
    Handle lib(libraryWith("stdio:" + image + ",medium=5"));
    ASSERT_EQ(write(lib, 0).first, 1) << logOf(lib);
    Handle drive(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(drive));
    ASSERT_EQ(ZORV_DiscIsEmpty(disc), 0) << logOf(lib);
    Handle erase(ZORV_CreateEraseProject(lib));
    // Erasing runs through the same calls as writing: destination, callback, then
    // ZORV_ProjectWrite.
    ASSERT_EQ(ZORV_ProjectSetDestDisc(erase, disc), 1);
    SProgress progress;
    ZORV_ProjectSetProgressCallback(erase, SProgress::callback, &progress);
    ASSERT_EQ(ZORV_ProjectWrite(erase), 1) << ZORV_GetLastError();
    EXPECT_EQ(progress.reports, (std::vector<std::pair<int, double>>{{1, 0.0}, {1, 1.0}}));
    EXPECT_EQ(std::filesystem::file_size(image), 0u);
    // The disc handle was opened before the erase, so it must report the new state without being
    // opened again.
    EXPECT_EQ(ZORV_DiscIsEmpty(disc), 1);
    // Medium 5 refuses a second write over an existing image, as ASecondWriteFollowsTheMedium
    // checks, so success here depends on the erase.
    EXPECT_EQ(write(lib, 0).first, 1);
}

TEST_F(ZorvDataWrite, ACancelledEraseLeavesTheFile) {
    const std::string image = m_dir.file("rw.iso");
    Handle lib(libraryWith("stdio:" + image + ",medium=3"));
    ASSERT_EQ(write(lib, 0).first, 1);
    const auto size = std::filesystem::file_size(image);
    Handle drive(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(drive));
    Handle erase(ZORV_CreateEraseProject(lib));
    ASSERT_EQ(ZORV_ProjectSetDestDisc(erase, disc), 1);
    SProgress progress;
    // The callback answers 0 once the fraction reaches stopAt. With 0.0 the very first report, at
    // fraction 0.0, already cancels; the default of 2.0 is above the final 1.0 and never does.
    progress.stopAt = 0.0;
    ZORV_ProjectSetProgressCallback(erase, SProgress::callback, &progress);
    EXPECT_EQ(ZORV_ProjectWrite(erase), 0);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_ABORTED);
    EXPECT_EQ(std::filesystem::file_size(image), size);
}

}  // namespace
