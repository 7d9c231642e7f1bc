// A VIDEO_TS folder authored by the engine harness, written as a DVD-Video
// image to pseudo-drives and the image drive, kept by the folder drive, and
// judged by isoinfo, lsdvd, xorriso, 7z, blkid and libdvdread.
#include <gtest/gtest.h>
#include <dvdread/dvd_reader.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "ZorvTestSupport.h"
#include "platform/zorv/src/Internal.h"

namespace {

using namespace zorvtest;

// Each test writes an authored VIDEO_TS folder through the library's C interface, then lets
// outside tools and libdvdread judge what came out. The path is mostly the same: libraryWith sets
// up the drives, target names a file or folder when a built-in drive is used, and write carries a
// project from the drive to the result and its error code. The checks then compare names, bytes,
// progress reports or the state of earlier files. The authored folder is shared and has to exist
// before a test starts, while output goes to the fixture's own m_dir apart from a few special
// targets. The detail text of a failure travels through the static s_detail, so it has to be read
// before the next write.
class ZorvDvdWrite : public ::testing::Test {
protected:
    // The folder is shared by every test program of the build.
    static void SetUpTestSuite() { ASSERT_FALSE(sharedVideoTs(ZORV_FIXTURE_DIR, REELFORGE_CLI_PATH).empty()); }

    // Only composes the path: SetUpTestSuite has called sharedVideoTs for the same root before a
    // test asks for it.
    static std::string videoTs() { return std::string(ZORV_FIXTURE_DIR) + "/disc/VIDEO_TS"; }
    // The same film authored without a menu, for this program alone.
    static std::string plainVideoTs() {
        // A root of its own, with the suffix "-plain", keeps the menu-less film from landing in
        // the folder the other tests share.
        return sharedVideoTs(std::string(ZORV_FIXTURE_DIR) + "-plain", REELFORGE_CLI_PATH, "nomenu");
    }

    // A fatal failure here makes gtest skip the test body, so no test runs against a folder that
    // was not authored.
    void SetUp() override { ASSERT_TRUE(std::filesystem::exists(videoTs() + "/VIDEO_TS.IFO")); }

    // Writes the VIDEO_TS folder with the title onto the drive; the answer and the code.
    static std::pair<int, int> write(ZORV_HANDLE lib, const std::string& title = "DVD", SProgress* progress = nullptr,
                                     double speed = 0, const std::string& folder = videoTs(), int index = 0) {
        Handle drive(ZORV_OpenDrive(lib, index));
        Handle disc(ZORV_DriveOpenDisc(drive));
        if (!disc.get()) {
            // The code is copied before the next library call, so fetching the detail has no say
            // in what is returned.
            const int code = ZORV_GetLastError();
            s_detail = narrow(ZORV_GetLastErrorDetailW());
            return {0, code};
        }
        Handle project(ZORV_CreateDataProject(lib));
        ZORV_ProjectSetFinalizePolicy(project, 1);
        ZORV_ProjectSetWriteMode(project, 0);
        if (!ZORV_ProjectSetDestDisc(project, disc)) return {0, ZORV_GetLastError()};
        // Zero or less sets no speed at all and leaves the project's default.
        if (speed > 0) ZORV_ProjectSetWriteSpeed(project, speed, 1);
        Handle v(ZORV_ProjectGetVirtualDisc(project));
        ZORV_DataProjectPrepareVideoTS(project, u16(folder).c_str());
        ZORV_DiscDataSetTitleW(v, u16(title).c_str());
        // The project gets the bare pointer, so the caller's SProgress has to live until
        // ZORV_ProjectWrite returns. With a null pointer no callback is set.
        if (progress) ZORV_ProjectSetProgressCallback(project, SProgress::callback, progress);
        int r = ZORV_ProjectWrite(project);
        const int code = ZORV_GetLastError();
        s_detail = narrow(ZORV_GetLastErrorDetailW());
        return {r, code};
    }
    // The detail of the last write's failure.
    static inline std::string s_detail;
    // Names the target of the image (0) or the folder drive (1) of a library without other drives.
    static void target(ZORV_HANDLE lib, int index, const std::string& path, int64_t capacity = 0) {
        // write opens the same drive again through a handle of its own, so the tests rely on the
        // target staying with the drive of lib. ASSERT_EQ leaves only this helper; the calling
        // test goes on after a failure.
        Handle drive(ZORV_OpenDrive(lib, index));
        ASSERT_EQ(ZORV_DriveSetTargetW(drive, u16(path).c_str(), capacity), 1) << ZORV_GetLastError();
    }
    // Every authored file is in the folder, byte for byte, and nothing else.
    static void expectSameFiles(const std::string& authored, const std::string& folder) {
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(authored)) {
            ++files;
            const std::string name = entry.path().filename().string();
            // cmp also ends with a non-zero status when the second file is missing, so an absent
            // file fails here just as a differing one does.
            EXPECT_EQ(run("cmp '" + entry.path().string() + "' '" + folder + "/" + name + "'").status, 0) << name;
        }
        // The loop has matched each authored name, so equal counts mean that the folder holds no
        // extra entry.
        EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(folder), {})), files);
        // An empty authored folder would pass the checks above with 0 equal to 0; this keeps that
        // from counting as success.
        EXPECT_GE(files, 4u);
    }
    // What libdvdread reads of the image: the UDF and the ISO 9660 volume names, and every
    // information file and its backup compared with the authored one.
    static void expectLibdvdreadReads(const std::string& image, const std::string& folder, std::string& udf,
                                      std::string& iso) {
        // The names go back through udf and iso because gtest's ASSERT macros need a function
        // returning void. Both strings stay as they were passed when the image cannot be opened.
        dvd_reader_t* dvd = DVDOpen(image.c_str());
        ASSERT_NE(dvd, nullptr);
        // Room for 32 characters and the closing zero, the longest volume name ISO 9660 allows.
        char volume[33] = {0}, isoVolume[33] = {0};
        EXPECT_EQ(DVDUDFVolumeInfo(dvd, volume, sizeof volume, nullptr, 0), 0);
        EXPECT_EQ(DVDISOVolumeInfo(dvd, isoVolume, sizeof isoVolume, nullptr, 0), 0);
        udf = volume;
        iso = isoVolume;
        int files = 0;
        // Set 0 stands for the VIDEO_TS files, 1 to 99 for the title sets: set 1 gives
        // VTS_01_0.IFO and then VTS_01_0.BUP.
        for (int set = 0; set < 100; ++set) {
            for (bool backup : {false, true}) {
                char name[16];
                const char* kind = backup ? "BUP" : "IFO";
                if (set)
                    std::snprintf(name, sizeof name, "VTS_%02d_0.%s", set, kind);
                else
                    std::snprintf(name, sizeof name, "VIDEO_TS.%s", kind);
                // Title sets that were not authored are passed over; set 0 gets no such leave, so
                // its two files are looked for in any case.
                if (set && !std::filesystem::exists(folder + "/" + name)) continue;
                const std::string authored = readFile(folder + "/" + name);
                // An empty file would make the comparison below pass over nothing.
                ASSERT_FALSE(authored.empty()) << name;
                dvd_file_t* file = DVDOpenFile(dvd, set, backup ? DVD_READ_INFO_BACKUP_FILE : DVD_READ_INFO_FILE);
                ASSERT_NE(file, nullptr) << name;
                std::string read(authored.size(), '\0');
                EXPECT_EQ(DVDReadBytes(file, read.data(), read.size()), ssize_t(read.size())) << name;
                EXPECT_TRUE(read == authored) << name;
                DVDCloseFile(file);
                ++files;
            }
        }
        // Two files of set 0 and two of at least one title set make four, so an image checked
        // without a title set fails.
        EXPECT_GE(files, 4);
        DVDClose(dvd);
    }
    static std::string blkid(const std::string& image, const std::string& tag) {
        // With -p blkid probes the image itself instead of answering from its cache, and -o value
        // prints the bare value. The closing newline is cut off below so that the answer can be
        // compared with a title.
        SRun r = run("blkid -p -o value -s " + tag + " '" + image + "'");
        while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }
    static std::string volumeId(const std::string& image) {
        SRun d = run("isoinfo -d -i '" + image + "'");
        size_t at = d.out.find("Volume id: ");
        // 11 is the length of "Volume id: ". For "Volume id: DVD" at position 0 the newline is at
        // 14, so 14 - 0 - 11 = 3 characters are taken from position 11. Without the label the
        // answer is empty, which no expected name matches.
        return at == std::string::npos ? "" : d.out.substr(at + 11, d.out.find('\n', at) - at - 11);
    }

    // Read back once through the ISO 9660 tree and once through UDF: every file is the
    // authored one, byte for byte.
    void expectReadsBack(const std::string& image, const std::string& folder, const std::string& into) {
        // into keeps the two extractions apart from others in the same test. A caller that uses
        // the same name again has to remove both folders first.
        const std::string iso = m_dir.file(into + "-iso"), udf = m_dir.file(into + "-udf");
        // xorriso writes files out to the disk only after -osirrox on. The content of /VIDEO_TS
        // lands directly in the iso folder, so the names below follow it without a VIDEO_TS part.
        SRun extracted = run("xorriso -osirrox on -indev '" + image + "' -extract /VIDEO_TS '" + iso + "'", true);
        ASSERT_EQ(extracted.status, 0) << extracted.out;
        // An image with both file systems could be opened as either; -tudf makes 7z take the UDF
        // side. It unpacks the whole image, hence the /VIDEO_TS/ in the path compared below.
        extracted = run("7z x -tudf -y -o'" + udf + "' '" + image + "'", true);
        ASSERT_EQ(extracted.status, 0) << extracted.out;
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            ++files;
            EXPECT_EQ(run("cmp '" + entry.path().string() + "' '" + iso + "/" + name + "'").status, 0) << name;
            EXPECT_EQ(run("cmp '" + entry.path().string() + "' '" + udf + "/VIDEO_TS/" + name + "'").status, 0) << name;
        }
        // The count is taken on the ISO 9660 side, where the folder holds nothing but the content
        // of VIDEO_TS.
        EXPECT_EQ(size_t(std::distance(std::filesystem::directory_iterator(iso), {})), files);
        EXPECT_GE(files, 4u);
    }

    // Every entry below folder, hidden ones too, with the bytes of each file ("/" for a folder).
    static std::map<std::string, std::string> tree(const std::string& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            // Keys are relative paths, so two snapshots of a folder can be compared with == and a
            // new, lost, renamed or changed entry makes them differ. Permissions are not part of
            // it. The bytes are held in memory.
            out[std::filesystem::relative(e.path(), folder).string()] = e.is_directory() ? "/" : readFile(e.path());
        }
        return out;
    }
    // A copy of the authored folder in which one file cannot be read. Empty when the system has
    // no such file.
    std::string unreadableVideoTs() {
        const std::string unreadable = unreadableFile();
        if (unreadable.empty()) return "";
        const std::string folder = m_dir.file("unreadable/VIDEO_TS");
        std::filesystem::create_directories(folder);
        std::filesystem::copy(videoTs(), folder, std::filesystem::copy_options::recursive);
        // create_symlink throws when the name is taken, so the authored film must not have a
        // VTS_01_2.VOB of its own. The link adds one more source file to a folder that is
        // otherwise complete.
        std::filesystem::create_symlink(unreadable, folder + "/VTS_01_2.VOB");
        return folder;
    }
    // Puts a figure of free bytes in place of the file systems' own while it lives.
    struct CFreeBytes {
        // A negative figure leaves the function in place, so a table of cases can build this
        // object in each round whether it needs it or not.
        explicit CFreeBytes(int64_t bytes) : m_previous(zorv::g_freeBytes) {
            s_bytes = bytes;
            // g_freeBytes is a plain function pointer, which only a lambda without captures
            // converts to. The figure therefore sits in a static member, and one figure at a time
            // can be in force.
            if (bytes >= 0) zorv::g_freeBytes = [](const std::string&) { return s_bytes; };
        }
        // Restores the pointer found at construction, also when an assertion leaves the scope
        // early.
        ~CFreeBytes() { zorv::g_freeBytes = m_previous; }
        int64_t (*m_previous)(const std::string&);
        static inline int64_t s_bytes = -1;
    };

    // gtest builds a new fixture for each test, so files left here by one test are not seen by the
    // next.
    TempDir m_dir;
};

TEST_F(ZorvDvdWrite, TheImageHoldsTheFolderForPlayersThroughIsoAndUdf) {
    const std::string image = m_dir.file("d.iso");
    Handle lib(libraryWith("stdio:" + image));
    SProgress progress;
    auto [r, code] = write(lib, "DVD", &progress);
    ASSERT_EQ(r, 1) << code << "\n" << logOf(lib);
    EXPECT_EQ(progress.maxFraction(), 1.0);
    EXPECT_EQ(volumeId(image), "DVD");

    SRun f = run("isoinfo -f -i '" + image + "'");
    for (const char* entry : {"/AUDIO_TS", "/VIDEO_TS/VIDEO_TS.IFO;1", "/VIDEO_TS/VIDEO_TS.BUP;1",
                              "/VIDEO_TS/VIDEO_TS.VOB;1", "/VIDEO_TS/VTS_01_0.IFO;1", "/VIDEO_TS/VTS_01_0.BUP;1",
                              "/VIDEO_TS/VTS_01_1.VOB;1"}) {
        // The newline belongs to the match: "/AUDIO_TS" has to end its line and is not met by a
        // longer path that starts the same way.
        EXPECT_NE(f.out.find(std::string(entry) + "\n"), std::string::npos) << entry << "\n" << f.out;
    }
    SRun lsdvd = run("lsdvd '" + image + "'");
    EXPECT_EQ(lsdvd.status, 0) << lsdvd.out;
    EXPECT_NE(lsdvd.out.find("Title: 01"), std::string::npos) << lsdvd.out;

    expectReadsBack(image, videoTs(), "menu");
    // The temporary root is gone.
    Handle drive(ZORV_OpenDrive(lib, 0));
    // The title is asked of a disc opened after the write, not of the one the project held.
    Handle disc(ZORV_DriveOpenDisc(drive));
    EXPECT_EQ(narrow(ZORV_DiscDataGetTitleW(disc)), "DVD");
}

TEST_F(ZorvDvdWrite, TheImageDriveWritesTheDiscIntoTheFileNamedOverWhatWasThere) {
    const std::string image = m_dir.file("holiday.iso");
    // 8 MiB is meant to be more than the image needs, so a file that was overwritten from the
    // start but not shortened would still have 8388608 bytes and fail the size check below.
    writeFile(image, std::string(8 << 20, 'x'));
    Handle lib(libraryWith(""));
    target(lib, 0, image);
    SProgress progress;
    auto [r, code] = write(lib, "DVD", &progress);
    ASSERT_EQ(r, 1) << code << "\n" << logOf(lib);
    // A report is a pair of stage and fraction; a write that ends well closes with stage 2 at 1.0.
    EXPECT_EQ(progress.reports.back(), std::make_pair(2, 1.0));
    const auto size = std::filesystem::file_size(image);
    // An ISO 9660 image is made of sectors of 2048 bytes, so a remainder would mean a cut or
    // padded end.
    EXPECT_EQ(size % 2048, 0u);
    EXPECT_LT(size, 8u << 20) << "nothing of the former file is left";
    // Has to come before expectReadsBack, which extracts into the same folder and would add
    // entries of its own.
    EXPECT_EQ(tree(m_dir.path()).size(), 1u) << "nothing beside it";
    SRun lsdvd = run("lsdvd '" + image + "'");
    EXPECT_EQ(lsdvd.status, 0) << lsdvd.out;
    EXPECT_NE(lsdvd.out.find("Title: 01"), std::string::npos) << lsdvd.out;
    expectReadsBack(image, videoTs(), "image");
}

TEST_F(ZorvDvdWrite, AWriteToTheImageDriveStoppedHalfwayLeavesNoHalfImage) {
    const std::string image = m_dir.file("stopped.iso");
    Handle lib(libraryWith(""));
    target(lib, 0, image);
    SProgress progress;
    // Answers the reports of stage 1 with a stop, so the write has begun when it is called off. No
    // image was there before, so none may be there after.
    progress.stopStage = 1;
    auto [r, code] = write(lib, "DVD", &progress, 1.0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(code, ZORV_ERROR_ABORTED);
    EXPECT_FALSE(std::filesystem::exists(image));
}

// The image is written beside the earlier one and takes its place only when whole.
TEST_F(ZorvDvdWrite, AnImageWriteThatFailsOrIsStoppedLeavesTheEarlierImageAsItWas) {
    const std::string folder = m_dir.file("images");
    std::filesystem::create_directories(folder);
    const std::string image = folder + "/holiday.iso";
    {
        Handle lib(libraryWith(""));
        target(lib, 0, image);
        ASSERT_EQ(write(lib, "EARLIER").first, 1) << logOf(lib);
    }
    // A mode set by hand makes a lost one visible: with the usual umask of 022 a newly created
    // file would get 0644.
    chmod(image.c_str(), 0640);
    // Taken after the earlier write has succeeded and its library is closed. The snapshot holds
    // names and bytes, so the mode is compared separately in the loop.
    const auto earlier = tree(folder);
    ASSERT_EQ(earlier.size(), 1u);
    ASSERT_EQ(volumeId(image), "EARLIER");
    struct SCase {
        const char* name;
        int64_t capacity;  // of the drive; 0 a DVD's
        int64_t freeBytes;  // -1 the file system's own
        bool stop;  // cancelled at the first report of the write
        std::string folder;
        int code;
    };
    // The first two cases expect the same code from different limits: 1 << 20 is 1048576 bytes,
    // once as free space on the file system and once as the capacity given to the drive.
    for (const SCase& c : {SCase{"a full disk", 0, 1 << 20, false, videoTs(), ZORV_ERROR_NOT_ENOUGH_SPACE},
                           SCase{"a capacity below the image's size", 1 << 20, -1, false, videoTs(),
                                 ZORV_ERROR_NOT_ENOUGH_SPACE},
                           SCase{"cancelled halfway", 0, -1, true, videoTs(), ZORV_ERROR_ABORTED}}) {
        SCOPED_TRACE(c.name);
        // Declared before the library handle and so destroyed after it: the false figure holds for
        // as long as the library is in use.
        CFreeBytes free(c.freeBytes);
        Handle lib(libraryWith(""));
        target(lib, 0, image, c.capacity);
        SProgress progress;
        if (c.stop) progress.stopStage = 1;
        auto [r, code] = write(lib, "NEW", &progress, c.stop ? 1.0 : 0, c.folder);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(code, c.code) << logOf(lib);
        EXPECT_TRUE(tree(folder) == earlier) << "the earlier image, byte for byte, and nothing beside it";
        EXPECT_EQ(std::filesystem::status(image).permissions(), std::filesystem::perms(0640));
        // The detail has to name the image when space runs out; for a cancelled write no detail is
        // asked for.
        if (!c.stop) {
            EXPECT_NE(s_detail.find(image), std::string::npos) << s_detail << "\n" << logOf(lib);
        }
    }
    // A write that ends well replaces it and keeps what the file allowed.
    Handle lib(libraryWith(""));
    target(lib, 0, image);
    // The CFreeBytes of the loop are gone by now, so this write sees the real free space and the
    // default capacity.
    ASSERT_EQ(write(lib, "NEW").first, 1) << logOf(lib);
    EXPECT_EQ(volumeId(image), "NEW");
    EXPECT_EQ(tree(folder).size(), 1u);
    EXPECT_EQ(std::filesystem::status(image).permissions(), std::filesystem::perms(0640));
}

// The folders are copied beside the earlier ones and take their place only when all are whole.
TEST_F(ZorvDvdWrite, AFolderCopyThatFailsOrIsStoppedLeavesTheEarlierFolderWhole) {
    const std::string kept = m_dir.file("kept");
    std::filesystem::create_directories(kept + "/VIDEO_TS");
    std::filesystem::create_directories(kept + "/AUDIO_TS");
    writeFile(kept + "/VIDEO_TS/VIDEO_TS.IFO", "the earlier disc's");
    writeFile(kept + "/VIDEO_TS/VTS_09_1.VOB", std::string(300000, 'e'));
    // A file that is no part of a disc: it has to survive along with the two folders, since the
    // target belongs to the user.
    writeFile(kept + "/notes.txt", "mine");
    const auto earlier = tree(kept);
    const std::string unreadable = unreadableVideoTs();
    struct SCase {
        const char* name;
        int64_t freeBytes;
        double stopAt;  // the fraction of the copy at which it is cancelled
        std::string folder;
        int code;
    };
    // Fractions end at 1.0, so a stopAt of 2.0 is not reached and the copy runs until it fails by
    // itself. The same field tells the cancelled case from the others at the end of the loop.
    for (const SCase& c : {SCase{"cancelled halfway", -1, 0.3, videoTs(), ZORV_ERROR_ABORTED},
                           SCase{"a source file that cannot be read", -1, 2.0, unreadable, ZORV_ERROR_READ_INPUT},
                           SCase{"a full disk", 1 << 20, 2.0, videoTs(), ZORV_ERROR_NOT_ENOUGH_SPACE}}) {
        SCOPED_TRACE(c.name);
        if (c.folder.empty()) {
            // Marks the test as failed instead of passing the case over in silence, and still lets
            // the remaining cases run.
            ADD_FAILURE() << "no file on this system that cannot be read";
            continue;
        }
        CFreeBytes free(c.freeBytes);
        Handle lib(libraryWith(""));
        target(lib, 1, kept);
        SProgress progress;
        progress.stopAt = c.stopAt;
        auto [r, code] = write(lib, "DVD", &progress, 0, c.folder, 1);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(code, c.code) << logOf(lib);
        EXPECT_TRUE(tree(kept) == earlier) << "the earlier folders, byte for byte, and nothing beside them";
        if (c.stopAt < 1.0) {
            // A fraction above zero shows that the copy was under way, so the unchanged folder is
            // not merely the result of a write that did not start.
            EXPECT_GT(progress.maxFraction(), 0.0) << "stopped while copying";
        }
    }
}

TEST_F(ZorvDvdWrite, TheFolderDriveKeepsTheVideoTsFolderWhereTheUserPicks) {
    const std::string kept = m_dir.file("kept/disc");
    // A folder an earlier disc left there is replaced, not mixed in.
    std::filesystem::create_directories(kept + "/VIDEO_TS");
    // An old title file whose name the new film is not expected to have. If the folders were
    // merged it would remain, and the count in expectSameFiles would be one too high.
    writeFile(kept + "/VIDEO_TS/VTS_09_1.VOB", "old");
    Handle lib(libraryWith(""));
    target(lib, 1, kept);
    SProgress progress;
    auto [r, code] = write(lib, "DVD", &progress, 0, videoTs(), 1);
    ASSERT_EQ(r, 1) << code << "\n" << logOf(lib);
    // Keeps size() - 2 below in range, and leaves room for the three reports looked at: the start
    // of stage 0, the end of stage 1 and the end of stage 2.
    ASSERT_GE(progress.reports.size(), 3u);
    EXPECT_EQ(progress.reports.front(), std::make_pair(0, 0.0));
    EXPECT_EQ(progress.reports[progress.reports.size() - 2], std::make_pair(1, 1.0));
    EXPECT_EQ(progress.reports.back(), std::make_pair(2, 1.0));
    expectSameFiles(videoTs(), kept + "/VIDEO_TS");
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
        // A name with a leading dot would be a working folder that was not cleared away.
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left beside it: " << entry.path();
    }
    SRun lsdvd = run("lsdvd '" + kept + "'");
    EXPECT_EQ(lsdvd.status, 0) << lsdvd.out;
    EXPECT_NE(lsdvd.out.find("Title: 01"), std::string::npos) << lsdvd.out;

    // Kept in the folder it was authored in, it stays as it is.
    const std::string parent = std::filesystem::path(videoTs()).parent_path().string();
    // The parent of the authored VIDEO_TS becomes the target, so source and destination are the
    // same folder. Replacing it in the usual way would put the only source at risk.
    target(lib, 1, parent);
    ASSERT_EQ(write(lib, "DVD", nullptr, 0, videoTs(), 1).first, 1) << logOf(lib);
    // The copy in kept was made before the write onto itself and serves as the reference for the
    // authored folder, which must still match it in names and bytes.
    expectSameFiles(videoTs(), kept + "/VIDEO_TS");
    EXPECT_TRUE(std::filesystem::exists(videoTs() + "/VIDEO_TS.IFO"));
}

TEST_F(ZorvDvdWrite, ATargetThatCannotTakeTheDiscFailsAndSaysWhy) {
    writeFile(m_dir.file("a-file"), "x");
    struct SCase {
        int index;  // 0 the image drive, 1 the folder drive
        std::string target;
        int64_t capacity;
        int code;
    };
    // For the image drive: a parent folder that does not exist, a folder where a file is wanted, a
    // device that refuses each write as full, and a capacity of 1 MiB. For the folder drive: a
    // plain file in the way, a place under /proc where no folder can be made, and the same small
    // capacity.
    for (const SCase& c : {SCase{0, m_dir.file("no/such/folder/d.iso"), 0, ZORV_ERROR_CAN_NOT_WRITE},
                           SCase{0, m_dir.path(), 0, ZORV_ERROR_CAN_NOT_WRITE},
                           SCase{0, "/dev/full", 0, ZORV_ERROR_CAN_NOT_WRITE},
                           SCase{0, m_dir.file("small.iso"), 1048576, ZORV_ERROR_NOT_ENOUGH_SPACE},
                           SCase{1, m_dir.file("a-file"), 0, ZORV_ERROR_NOT_A_FOLDER},
                           SCase{1, "/proc/zorv-kept", 0, ZORV_ERROR_CAN_NOT_WRITE},
                           SCase{1, m_dir.file("small"), 1048576, ZORV_ERROR_NOT_ENOUGH_SPACE}}) {
        Handle lib(libraryWith(""));
        target(lib, c.index, c.target, c.capacity);
        auto [r, code] = write(lib, "DVD", nullptr, 0, videoTs(), c.index);
        EXPECT_EQ(r, 0) << c.target;
        EXPECT_EQ(code, c.code) << c.target << "\n" << logOf(lib);
        // The log has to name the target, whichever of the limits was met.
        EXPECT_NE(logOf(lib).find(c.target), std::string::npos) << logOf(lib);
    }
    // The capacity cases must leave nothing at a target that did not exist before.
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("small.iso")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("small")));
    EXPECT_EQ(readFile(m_dir.file("a-file")), "x");
}

// Players show the ISO 9660 volume id, Latin letters with marks as their plain letters; UDF
// readers the whole title. Titles are cut to 32 characters.
TEST_F(ZorvDvdWrite, TheVolumeIdIsTheTitleInDCharactersAndUdfNamesTheWholeTitle) {
    struct SCase {
        std::string title, isoId, udfName;
        bool imageDrive;  // else a pseudo-drive standing for a burner
    };
    const std::string forty = "Our summer holiday by the sea, June 2026";
    // Guards the cut: the title must be longer than 32 characters. Its first 32 are "Our summer
    // holiday by the sea, J", where comma and blank both become underscores, hence "SEA__J".
    ASSERT_EQ(forty.size(), 40u);
    // Marks are dropped and joined letters spelled out, as in "Straße" to "STRASSE" and "Æ" to
    // "AE". A character without a Latin counterpart becomes one underscore: three Cyrillic letters
    // and the blank give the four in "____2026".
    for (const SCase& c : {SCase{"Holiday 2026", "HOLIDAY_2026", "Holiday 2026", true},
                           SCase{"\u00e9t\u00e9 \u00e0 Paris", "ETE_A_PARIS", "\u00e9t\u00e9 \u00e0 Paris", true},
                           SCase{"Stra\u00dfe \u00c6r\u00f8 \u0141\u00f3d\u017a \u0152uvre", "STRASSE_AERO_LODZ_OEUVRE",
                                 "Stra\u00dfe \u00c6r\u00f8 \u0141\u00f3d\u017a \u0152uvre", false},
                           SCase{forty, "OUR_SUMMER_HOLIDAY_BY_THE_SEA__J", forty.substr(0, 32), false},
                           SCase{"a/b:c", "A_B_C", "a/b:c", false},
                           SCase{"\u0423\u0440\u0430 2026", "____2026", "\u0423\u0440\u0430 2026", true}}) {
        const std::string image = m_dir.file("names.iso");
        // The rounds share one path, so the image of the round before is removed and each starts
        // without a disc.
        std::filesystem::remove(image);
        Handle lib(libraryWith(c.imageDrive ? "" : "stdio:" + image));
        if (c.imageDrive) target(lib, 0, image);
        Handle drive(ZORV_OpenDrive(lib, 0));
        Handle disc(ZORV_DriveOpenDisc(drive));
        Handle project(ZORV_CreateDataProject(lib));
        ASSERT_EQ(ZORV_ProjectSetDestDisc(project, disc), 1);
        Handle v(ZORV_ProjectGetVirtualDisc(project));
        ZORV_DataProjectPrepareVideoTS(project, u16(videoTs()).c_str());
        // The title as the editor hands it over: UTF-16 of the UTF-8 text.
        std::u16string title;
        for (size_t i = 0; i < c.title.size(); ++i) {
            unsigned char b = c.title[i];
            // Handles sequences of one and two bytes, enough up to U+07FF; titles in the table
            // have to stay below that. For é the bytes C3 A9 give (3 << 6) | 0x29 = 0xE9. ++i
            // steps over the second byte.
            title.push_back(b < 0x80 ? char16_t(b) : char16_t(((b & 0x1f) << 6) | (c.title[++i] & 0x3f)));
        }
        ASSERT_EQ(ZORV_DiscDataSetTitleW(v, title.c_str()), 1);
        ASSERT_EQ(ZORV_ProjectWrite(project), 1) << c.title << "\n" << logOf(lib);

        EXPECT_EQ(volumeId(image), c.isoId) << c.title;
        EXPECT_NE(run("lsdvd '" + image + "'").out.find("Disc Title: " + c.isoId + "\n"), std::string::npos) << c.title;
        EXPECT_EQ(blkid(image, "LOGICAL_VOLUME_ID"), c.udfName) << c.title;
        std::string udf, iso;
        expectLibdvdreadReads(image, videoTs(), udf, iso);
        EXPECT_EQ(iso, c.isoId) << c.title;
        // libdvdread gives the UDF primary volume's name as Latin-1, up to its 30 characters.
        std::string latin1;
        for (char16_t ch : title.substr(0, 30)) latin1.push_back(char(ch));
        // The cast to char above keeps a character whole only below 0x100. The titles with Ł and
        // with Cyrillic letters are therefore left out here; their UDF name has been checked
        // through blkid.
        if (std::all_of(title.begin(), title.end(), [](char16_t ch) { return ch < 0x100; })) {
            EXPECT_EQ(udf, latin1) << c.title;
        }
        expectReadsBack(image, videoTs(), "names");
        // expectReadsBack gets the same name in the next round, and files left from this one would
        // mix with its extraction.
        std::filesystem::remove_all(m_dir.file("names-iso"));
        std::filesystem::remove_all(m_dir.file("names-udf"));
    }
}

TEST_F(ZorvDvdWrite, ADiscWithoutMenuReadsBackAsAuthoredToo) {
    const std::string folder = plainVideoTs();
    ASSERT_FALSE(folder.empty());
    // Shows that the film really has no menu file, so this test covers another set of files than
    // the shared folder does.
    EXPECT_FALSE(std::filesystem::exists(folder + "/VIDEO_TS.VOB"));
    const std::string image = m_dir.file("plain.iso");
    Handle lib(libraryWith("stdio:" + image));
    auto [r, code] = write(lib, "PLAIN", nullptr, 0, folder);
    ASSERT_EQ(r, 1) << code << "\n" << logOf(lib);
    EXPECT_EQ(run("lsdvd '" + image + "'").status, 0);
    expectReadsBack(image, folder, "plain");
}

TEST_F(ZorvDvdWrite, AnAnswerOfZeroHalfwayAbortsTheWrite) {
    const std::string image = m_dir.file("d.iso");
    Handle lib(libraryWith("stdio:" + image));
    SProgress progress;
    progress.stopStage = 1;  // the first report once writing has begun
    auto [r, code] = write(lib, "DVD", &progress, 1.0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(code, ZORV_ERROR_ABORTED);
    ASSERT_FALSE(progress.reports.empty());
    EXPECT_EQ(progress.reports.back().first, 1);
    // A last report of stage 1 below 1.0 proves that the write was cut short rather than stopped
    // after its end.
    EXPECT_LT(progress.reports.back().second, 1.0);
    // Nothing was reported after the answer, and the child is gone: a new write on another drive works.
    Handle other(libraryWith("stdio:" + m_dir.file("e.iso")));
    EXPECT_EQ(write(other).first, 1) << logOf(other);
    EXPECT_EQ(volumeId(m_dir.file("e.iso")), "DVD");
}

TEST_F(ZorvDvdWrite, ErasingADvdRwEmptiesItForTheNextWrite) {
    const std::string image = m_dir.file("rw.iso");
    {
        Handle lib(libraryWith("stdio:" + image + ",medium=5"));
        ASSERT_EQ(write(lib).first, 1) << logOf(lib);
        // Opened after the write, so the erase project gets a disc that has something on it.
        Handle drive(ZORV_OpenDrive(lib, 0));
        Handle disc(ZORV_DriveOpenDisc(drive));
        Handle erase(ZORV_CreateEraseProject(lib));
        ASSERT_EQ(ZORV_ProjectSetDestDisc(erase, disc), 1);
        ASSERT_EQ(ZORV_ProjectWrite(erase), 1);
        // A pseudo-drive's erased disc is an empty file, not a removed one. The disc handle opened
        // before the erasure has to report it empty too.
        EXPECT_EQ(std::filesystem::file_size(image), 0u);
        EXPECT_EQ(ZORV_DiscIsEmpty(disc), 1);
        EXPECT_EQ(write(lib).first, 1);
        EXPECT_EQ(volumeId(image), "DVD");
    }
    // A DVD-R cannot be erased: refused, the file untouched.
    Handle lib(libraryWith("stdio:" + image + ",medium=4"));
    // The block above has closed its library, so the same file can be opened as another medium; it
    // now holds the disc of the last write.
    const std::string before = readFile(image);
    Handle drive(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(drive));
    Handle erase(ZORV_CreateEraseProject(lib));
    // The refusal comes when the disc is chosen, before a write could be asked for.
    EXPECT_EQ(ZORV_ProjectSetDestDisc(erase, disc), 0);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_DISC_NOT_ERASABLE);
    EXPECT_TRUE(readFile(image) == before);
}

TEST_F(ZorvDvdWrite, AWrittenDvdRRefusesASecondWriteAndADvdPlusRwTakesIt) {
    const std::string r = m_dir.file("r.iso"), rw = m_dir.file("rw.iso");
    Handle libR(libraryWith("stdio:" + r + ",medium=4"));
    ASSERT_EQ(write(libR, "FIRST").first, 1);
    const std::string before = readFile(r);
    // The cast gives the pair the same types as the answer of write. The bytes are compared
    // afterwards because a refused write must not have touched the first disc.
    EXPECT_EQ(write(libR, "SECOND"), std::make_pair(0, int(ZORV_ERROR_DISC_NOT_WRITABLE)));
    EXPECT_TRUE(readFile(r) == before);

    Handle libRw(libraryWith("stdio:" + rw + ",medium=7"));
    ASSERT_EQ(write(libRw, "FIRST").first, 1);
    ASSERT_EQ(write(libRw, "SECOND").first, 1);
    EXPECT_EQ(volumeId(rw), "SECOND");
}

TEST_F(ZorvDvdWrite, AnImageBeyondTheCapacityIsRefusedAndTheFileKept) {
    const std::string image = m_dir.file("small.iso");
    writeFile(image, "");
    Handle lib(libraryWith("stdio:" + image + ",capacity=1048576"));
    // 1048576 bytes are 1 MiB, less than the film needs. The log has to state that figure, so the
    // reader learns which limit was met.
    EXPECT_EQ(write(lib), std::make_pair(0, int(ZORV_ERROR_NOT_ENOUGH_SPACE)));
    EXPECT_EQ(std::filesystem::file_size(image), 0u);
    EXPECT_NE(logOf(lib).find("1048576"), std::string::npos);
}

TEST_F(ZorvDvdWrite, AFullDeviceFailsWithoutHanging) {
    // Linux answers each write to /dev/full with "no space left", so the failure comes from the
    // device and not from a capacity check.
    Handle lib(libraryWith("stdio:/dev/full"));
    auto [r, code] = write(lib);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(code == ZORV_ERROR_DEVICE || code == ZORV_ERROR_CAN_NOT_WRITE) << code;
}

TEST_F(ZorvDvdWrite, WithoutGenisoimageTheWriteFailsAndTheLogSaysWhy) {
    const std::string image = m_dir.file("d.iso");
    Handle lib(libraryWith("stdio:" + image));
    // Copied into a string because setenv may change or release the memory getenv points to.
    const std::string path = std::getenv("PATH");
    // m_dir holds no programs, so a tool looked up through PATH is not found.
    setenv("PATH", m_dir.path().c_str(), 1);
    auto [r, code] = write(lib);
    // Put back before the checks, since the environment belongs to the whole process and later
    // tests need cmp, lsdvd and the others.
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(code, ZORV_ERROR_READ_INPUT);
    EXPECT_NE(logOf(lib).find("genisoimage"), std::string::npos) << logOf(lib);
    EXPECT_FALSE(std::filesystem::exists(image));
}

TEST_F(ZorvDvdWrite, AMissingVideoTsFolderFailsAsInput) {
    Handle lib(libraryWith("stdio:" + m_dir.file("d.iso")));
    Handle drive(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(drive));
    Handle project(ZORV_CreateDataProject(lib));
    ASSERT_EQ(ZORV_ProjectSetDestDisc(project, disc), 1);
    // The folder does not exist, yet the test looks at no answer here: the failure is expected
    // from ZORV_ProjectWrite, with the code for unreadable input.
    ZORV_DataProjectPrepareVideoTS(project, u16(m_dir.file("nothing")).c_str());
    EXPECT_EQ(ZORV_ProjectWrite(project), 0);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_READ_INPUT);
}

}  // namespace
