// The burning library's interface: handles, errors, drives and discs without writing.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <functional>
#include <thread>

#include "ZorvTestSupport.h"
#include "platform/zorv/src/Internal.h"

namespace {

using namespace zorvtest;

// Gives the answer that means abort, but the table only offers it together with a bad handle.
// Registration must then fail, so what it returns plays no part in the checks.
int failingCallback(void*, int, int, double) { return 0; }

// One call per function of the interface, made with the handle given; true
// when the answer is the failure answer (0, null or empty).
struct SCall {
    // More than a label for messages: the first test compares it with "AddRef" and "Release" and
    // looks for the prefix "DataCursor" to choose the handles it tries. A misspelt name would
    // therefore change what is tested.
    const char* name;
    // Turns the function's own kind of failure answer into true. The text functions are
    // dereferenced at once, so they must answer a pointer to an empty text on failure, not null.
    std::function<bool(ZORV_HANDLE)> call;
};

// Built once, on the first call, and shared by reference afterwards. The other arguments are meant
// to be acceptable ones, so that the handle is what the call fails on; ProjectSetWriteSpeed, for
// example, gets 4.0, which a later test sees accepted on a live project.
const std::vector<SCall>& allCalls() {
    static const std::vector<SCall> calls = {
        {"AddRef", [](ZORV_HANDLE h) { return ZORV_AddRef(h) == 0; }},
        {"Release", [](ZORV_HANDLE h) { return ZORV_Release(h) == 0; }},
        {"GetLogTextW", [](ZORV_HANDLE h) { return *ZORV_GetLogTextW(h) == 0; }},
        {"GetSystemInfoTextW", [](ZORV_HANDLE h) { return *ZORV_GetSystemInfoTextW(h) == 0; }},
        {"EnumerateDrives", [](ZORV_HANDLE h) { return ZORV_EnumerateDrives(h) == 0; }},
        {"GetDriveCount", [](ZORV_HANDLE h) { return ZORV_GetDriveCount(h) == 0; }},
        {"OpenDrive", [](ZORV_HANDLE h) { return ZORV_OpenDrive(h, 0) == nullptr; }},
        {"DriveGetNameW", [](ZORV_HANDLE h) { return *ZORV_DriveGetNameW(h) == 0; }},
        {"DriveGetPathW", [](ZORV_HANDLE h) { return *ZORV_DriveGetPathW(h) == 0; }},
        {"DriveGetKind", [](ZORV_HANDLE h) { return ZORV_DriveGetKind(h) == 0; }},
        {"DriveSetTargetW", [](ZORV_HANDLE h) { return ZORV_DriveSetTargetW(h, u"/tmp/d.iso", 0) == 0; }},
        {"DriveOpenTray", [](ZORV_HANDLE h) { return ZORV_DriveOpenTray(h) == 0; }},
        {"DriveCloseTray", [](ZORV_HANDLE h) { return ZORV_DriveCloseTray(h) == 0; }},
        {"DriveOpenDisc", [](ZORV_HANDLE h) { return ZORV_DriveOpenDisc(h) == nullptr; }},
        {"DiscGetComponentCount", [](ZORV_HANDLE h) { return ZORV_DiscGetComponentCount(h) == 0; }},
        {"DiscGetComponentType", [](ZORV_HANDLE h) { return ZORV_DiscGetComponentType(h, 0) == 0; }},
        {"DiscGetMediumType", [](ZORV_HANDLE h) { return ZORV_DiscGetMediumType(h) == 0; }},
        {"DiscIsEmpty", [](ZORV_HANDLE h) { return ZORV_DiscIsEmpty(h) == 0; }},
        {"DiscDataGetMaxTitleLength", [](ZORV_HANDLE h) { return ZORV_DiscDataGetMaxTitleLength(h) == 0; }},
        {"DiscDataGetTitleW", [](ZORV_HANDLE h) { return *ZORV_DiscDataGetTitleW(h) == 0; }},
        {"DiscDataCreateCursorW", [](ZORV_HANDLE h) { return ZORV_DiscDataCreateCursorW(h, nullptr) == nullptr; }},
        {"DataCursorNext", [](ZORV_HANDLE h) { return ZORV_DataCursorNext(h) == 0; }},
        {"DataCursorGetNameW", [](ZORV_HANDLE h) { return *ZORV_DataCursorGetNameW(h) == 0; }},
        {"DataCursorIsFolder", [](ZORV_HANDLE h) { return ZORV_DataCursorIsFolder(h) == 0; }},
        {"DataCursorGetSize", [](ZORV_HANDLE h) { return ZORV_DataCursorGetSize(h) == 0; }},
        {"CreateDataProject", [](ZORV_HANDLE h) { return ZORV_CreateDataProject(h) == nullptr; }},
        {"CreateEraseProject", [](ZORV_HANDLE h) { return ZORV_CreateEraseProject(h) == nullptr; }},
        {"ProjectSetType", [](ZORV_HANDLE h) { return ZORV_ProjectSetType(h, 1) == 0; }},
        {"ProjectSetFinalizePolicy", [](ZORV_HANDLE h) { return ZORV_ProjectSetFinalizePolicy(h, 1) == 0; }},
        {"ProjectSetWriteMode", [](ZORV_HANDLE h) { return ZORV_ProjectSetWriteMode(h, 0) == 0; }},
        {"ProjectSetDestDisc", [](ZORV_HANDLE h) { return ZORV_ProjectSetDestDisc(h, h) == 0; }},
        {"ProjectSetWriteSpeed", [](ZORV_HANDLE h) { return ZORV_ProjectSetWriteSpeed(h, 4.0, 1) == 0; }},
        {"ProjectGetWriteSpeedList", [](ZORV_HANDLE h) { return ZORV_ProjectGetWriteSpeedList(h, 1) == nullptr; }},
        {"ProjectGetVirtualDisc", [](ZORV_HANDLE h) { return ZORV_ProjectGetVirtualDisc(h) == nullptr; }},
        {"DiscDataCreateFolderW", [](ZORV_HANDLE h) { return ZORV_DiscDataCreateFolderW(h, u"A") == 0; }},
        {"DiscDataAddFileW", [](ZORV_HANDLE h) { return ZORV_DiscDataAddFileW(h, u"/etc/hostname", u"b") == 0; }},
        {"DataProjectPrepareVideoTS", [](ZORV_HANDLE h) { return ZORV_DataProjectPrepareVideoTS(h, u"/tmp") == 0; }},
        {"DiscDataSetTitleW", [](ZORV_HANDLE h) { return ZORV_DiscDataSetTitleW(h, u"T") == 0; }},
        {"ProjectSetProgressCallback",
         [](ZORV_HANDLE h) { return ZORV_ProjectSetProgressCallback(h, failingCallback, nullptr) == 0; }},
        {"ProjectWrite", [](ZORV_HANDLE h) { return ZORV_ProjectWrite(h) == 0; }},
    };
    return calls;
}

// Tries 38 functions with three bad handles each, and AddRef and Release with two, which makes 118
// calls. Each must give its failure answer and also leave ZORV_ERROR_INVALID_PARAM.
TEST(ZorvHandles, EveryFunctionFailsCleanlyOnANullReleasedOrWrongKindHandle) {
    // The calls without a handle: another version, and the last error itself.
    EXPECT_EQ(ZORV_Create(9), nullptr);
    // The code is read before the detail, and neither call resets it, so both still describe the
    // refused ZORV_Create.
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_UNSUPPORTED_API_VERSION);
    EXPECT_EQ(narrow(ZORV_GetLastErrorDetailW()), "");
    // A guard on the table: a function added to or dropped from it must change this number too.
    ASSERT_EQ(allCalls().size(), 40u);

    Handle lib(libraryWith("stdio:/nonexistent/zorv.iso"));
    ASSERT_NE(lib.get(), nullptr);
    // A plain ZORV_HANDLE, because the test releases it by hand and goes on using the old value.
    // Other objects are created after that release, so the checks below also rely on the old value
    // not coming to stand for one of them.
    ZORV_HANDLE released = ZORV_CreateDataProject(lib);
    ASSERT_NE(released, nullptr);
    ASSERT_EQ(ZORV_Release(released), 1);
    // A live cursor is of no kind any of the functions (but AddRef and Release) take.
    Handle cursorOwner(ZORV_CreateDataProject(lib));
    Handle virtualDisc(ZORV_ProjectGetVirtualDisc(cursorOwner));
    ZORV_DiscDataCreateFolderW(virtualDisc, u"A");
    Handle cursor(ZORV_DiscDataCreateCursorW(virtualDisc, nullptr));
    ASSERT_NE(cursor.get(), nullptr);
    Handle project(ZORV_CreateDataProject(lib));

    for (const SCall& c : allCalls()) {
        std::vector<std::pair<const char*, ZORV_HANDLE>> bad = {{"null", nullptr}, {"released", released}};
        const std::string name = c.name;
        // These two take a handle of any kind. With the live cursor they would succeed and change
        // its reference count, so they only get the null and the released handle.
        if (name != "AddRef" && name != "Release") {
            // rfind with position 0 matches only at the start of the name. "DataCursorNext" gets
            // the project, since a cursor would be the right kind for it; "DiscDataCreateCursorW"
            // starts otherwise and gets the cursor.
            bad.push_back({"wrong kind", name.rfind("DataCursor", 0) == 0 ? project.get() : cursor.get()});
        }
        for (auto [what, h] : bad) {
            ZORV_GetDriveCount(lib);  // a good call clears the last error
            ASSERT_EQ(ZORV_GetLastError(), ZORV_ERROR_NONE);
            EXPECT_TRUE(c.call(h)) << c.name << " with a " << what << " handle";
            // The answer alone is not enough: 0 is also a proper result of DiscIsEmpty (not empty)
            // or DriveGetKind (a burner). The code shows that the handle was refused.
            EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_INVALID_PARAM) << c.name << " with a " << what << " handle";
        }
    }
}

// Follows the count by its effects: 1 after creation, 2 after AddRef, 1 after the first release,
// when the project still works, and 0 after the second, when the same call is refused. AddRef and
// Release answer 1 for success, not the new count.
TEST(ZorvHandles, AReferenceKeepsAHandleAliveUntilItsLastRelease) {
    Handle lib(libraryWith(""));
    ZORV_HANDLE p = ZORV_CreateDataProject(lib);
    ASSERT_EQ(ZORV_AddRef(p), 1);
    EXPECT_EQ(ZORV_Release(p), 1);
    EXPECT_EQ(ZORV_ProjectSetType(p, 2), 1);
    EXPECT_EQ(ZORV_Release(p), 1);
    EXPECT_EQ(ZORV_ProjectSetType(p, 2), 0);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_INVALID_PARAM);
}

// Makes a failure on this thread first, then reads the code on a new thread, which must start with
// none. Reading it here again afterwards shows that the other thread did not disturb it.
TEST(ZorvHandles, TheLastErrorBelongsToTheThread) {
    EXPECT_EQ(ZORV_DiscIsEmpty(nullptr), 0);
    // No error code is negative, so -1 would show that the thread never stored its answer.
    int other = -1;
    // The join ends the thread before the statement does, so the captured local is written before
    // it is compared.
    std::thread([&] { other = ZORV_GetLastError(); }).join();
    EXPECT_EQ(other, ZORV_ERROR_NONE);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_INVALID_PARAM);
}

// Does nothing when called; the test only compares its address.
void markerHandler(int) {}

// Installs a handler of its own, creates the library and reads the handler back. A library that
// took over SIGSEGV while starting would show a different address.
TEST(ZorvLibrary, CreatingTheLibraryKeepsTheProgramsSignalHandlers) {
    struct sigaction mine {}, before{}, after{};
    mine.sa_handler = markerHandler;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &mine, &before), 0);
    Handle lib(ZORV_Create(ZORV_API_VERSION));
    ASSERT_NE(lib.get(), nullptr);
    // With a null new action sigaction changes nothing and only reports the current one.
    ASSERT_EQ(sigaction(SIGSEGV, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, &markerHandler);
    // The test installs nothing for these three, so it cannot expect one particular handler. It
    // only requires that they are not ignored; the default action or any handler passes.
    for (int sig : {SIGINT, SIGTERM, SIGABRT}) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        EXPECT_NE(now.sa_handler, SIG_IGN) << sig;
    }
    // Puts back the action saved when the marker was installed, so that the marker does not stay
    // in place for the tests that run later in this process.
    sigaction(SIGSEGV, &before, nullptr);
}

TEST(ZorvDrives, PseudoDrivesComeFromTheEnvironmentWithTheirOptions) {
    TempDir dir;
    // The comma in the second name is deliberate: only a known option may end the path, so
    // "b,c.iso" has to come back whole.
    const std::string a = dir.file("a.iso"), b = dir.file("b,c.iso");
    Handle lib(libraryWith("stdio:" + a + ",medium=7,capacity=1048576;stdio:;stdio:" + b));
    // The image and the folder drive follow.
    ASSERT_EQ(ZORV_GetDriveCount(lib), 3 + 2);
    // The paths as the drives must report them, in the order of the entries: the first has lost
    // ",medium=7,capacity=1048576", and the second is the bare prefix.
    const std::vector<std::string> paths = {"stdio:" + a, "stdio:", "stdio:" + b};
    for (int i = 0; i < 3; ++i) {
        Handle drive(ZORV_OpenDrive(lib, i));
        ASSERT_NE(drive.get(), nullptr);
        EXPECT_EQ(narrow(ZORV_DriveGetNameW(drive)), "Image file");
        EXPECT_EQ(narrow(ZORV_DriveGetPathW(drive)), paths[size_t(i)]);
        // They stand for burners: no target of their own.
        EXPECT_EQ(ZORV_DriveGetKind(drive), ZORV_DRIVE_BURNER);
        // The burner kind is 0, the same as the failure answer, so only a clear last error proves
        // that the call succeeded.
        EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_NONE);
        EXPECT_EQ(ZORV_DriveSetTargetW(drive, u"/tmp/x.iso", 0), 0);
        EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_NOT_SUPPORTED);
        EXPECT_EQ(ZORV_DriveOpenTray(drive), 1);
        EXPECT_EQ(ZORV_DriveCloseTray(drive), 1);
    }
    // With five drives the valid indexes are 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(ZORV_OpenDrive(lib, 3 + 2), nullptr);
    EXPECT_EQ(ZORV_OpenDrive(lib, -1), nullptr);

    Handle first(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(first));
    ASSERT_NE(disc.get(), nullptr);
    // The type comes from the entry's medium option; the third drive has no such option and gets
    // 4, a DVD-R.
    EXPECT_EQ(ZORV_DiscGetMediumType(disc), 7);
    Handle third(ZORV_OpenDrive(lib, 2));
    Handle thirdDisc(ZORV_DriveOpenDisc(third));
    EXPECT_EQ(ZORV_DiscGetMediumType(thirdDisc), 4);

    // "stdio:" alone is a drive without a medium.
    Handle empty(ZORV_OpenDrive(lib, 1));
    EXPECT_EQ(ZORV_DriveOpenDisc(empty), nullptr);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_NO_DISC_IN_DRIVE);

    // A new enumeration reads the list anew.
    setenv("VISTALUME_BURN_DRIVES", ("stdio:" + a).c_str(), 1);
    ASSERT_EQ(ZORV_EnumerateDrives(lib), 1);
    // One entry is left in the variable, so the count falls from 5 to 3: the pseudo-drive and the
    // two drives that need no burner.
    EXPECT_EQ(ZORV_GetDriveCount(lib), 1 + 2);
    EXPECT_NE(narrow(ZORV_GetSystemInfoTextW(lib)).find("stdio:" + a), std::string::npos);
}

TEST(ZorvDrives, TheImageAndTheFolderDriveComeLastWhateverElseIsListed) {
    TempDir dir;
    for (const std::string& pseudo : {std::string(""), "stdio:" + dir.file("a.iso") + ";stdio:" + dir.file("b.iso")}) {
        Handle lib(libraryWith(pseudo));
        const int count = ZORV_GetDriveCount(lib);
        // No pseudo-drive leaves just the two fixed drives; two entries make 4. The loop below
        // then starts at count - 2, which is index 0 or index 2.
        ASSERT_EQ(count, pseudo.empty() ? 2 : 4) << pseudo;
        const std::vector<std::pair<std::string, int>> last = {{"Image file (ISO)", ZORV_DRIVE_IMAGE_FILE},
                                                               {"Folder (VIDEO_TS)", ZORV_DRIVE_FOLDER}};
        for (int i = 0; i < 2; ++i) {
            Handle drive(ZORV_OpenDrive(lib, count - 2 + i));
            EXPECT_EQ(narrow(ZORV_DriveGetNameW(drive)), last[size_t(i)].first) << pseudo;
            EXPECT_EQ(ZORV_DriveGetKind(drive), last[size_t(i)].second) << pseudo;
            EXPECT_EQ(narrow(ZORV_DriveGetPathW(drive)), "") << "no target named yet";
            EXPECT_EQ(ZORV_DriveOpenTray(drive), 1);
            EXPECT_EQ(ZORV_DriveCloseTray(drive), 1);
        }
        EXPECT_NE(narrow(ZORV_GetSystemInfoTextW(lib)).find("[Image file (ISO)]"), std::string::npos);
    }
}

TEST(ZorvDrives, ADriveWithoutBurnerHoldsABlankDvdROnceItsTargetIsNamed) {
    TempDir dir;
    Handle lib(libraryWith(""));
    // With no pseudo-drives listed, index 0 is the image drive and index 1 the folder drive; both
    // must behave alike here.
    for (int index : {0, 1}) {
        Handle drive(ZORV_OpenDrive(lib, index));
        EXPECT_EQ(ZORV_DriveOpenDisc(drive), nullptr) << index;
        EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_NO_DISC_IN_DRIVE) << index;
        EXPECT_EQ(ZORV_DriveSetTargetW(drive, nullptr, 0), 0);
        EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_INVALID_PARAM);
        EXPECT_EQ(ZORV_DriveSetTargetW(drive, u"", 0), 0);
        // The path is fine this time and only the negative capacity is at fault. 0 would be
        // accepted, as it asks for the default size.
        EXPECT_EQ(ZORV_DriveSetTargetW(drive, u16(dir.file("t")).c_str(), -1), 0);
        EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_INVALID_PARAM);

        // A target that exists already is one to write over: the disc is blank all the same.
        const std::string target = dir.file("target" + std::to_string(index));
        // Known contents let the later comparison notice a file that was cut short as well as one
        // that was overwritten. The folder drive gets a plain file as its target here too.
        writeFile(target, std::string(4096, 'x'));
        // Opened before the target is named, while "later" is opened after a new enumeration.
        // Together they show that the target is kept for the drive and not in a single handle.
        Handle earlier(ZORV_OpenDrive(lib, index));
        ASSERT_EQ(ZORV_DriveSetTargetW(drive, u16(target).c_str(), 0), 1);
        EXPECT_EQ(narrow(ZORV_DriveGetPathW(drive)), target);
        EXPECT_EQ(narrow(ZORV_DriveGetPathW(earlier)), target) << "a handle opened before sees it too";
        // The library keeps the target for a later handle of the drive, also over a new enumeration.
        ASSERT_EQ(ZORV_EnumerateDrives(lib), 1);
        Handle later(ZORV_OpenDrive(lib, index));
        EXPECT_EQ(narrow(ZORV_DriveGetPathW(later)), target);
        Handle disc(ZORV_DriveOpenDisc(later));
        ASSERT_NE(disc.get(), nullptr) << index << " " << ZORV_GetLastError();
        EXPECT_EQ(ZORV_DiscGetMediumType(disc), 4);
        EXPECT_EQ(ZORV_DiscIsEmpty(disc), 1);
        EXPECT_EQ(ZORV_DiscGetComponentCount(disc), 0);
        EXPECT_EQ(ZORV_DiscDataGetMaxTitleLength(disc), 32);
        EXPECT_EQ(readFile(target), std::string(4096, 'x')) << "opening the disc writes nothing";

        Handle data(ZORV_CreateDataProject(lib));
        EXPECT_EQ(ZORV_ProjectSetDestDisc(data, disc), 1);
        const double* speeds = ZORV_ProjectGetWriteSpeedList(data, 1);
        ASSERT_NE(speeds, nullptr);
        // The terminator comes first, so the list is empty: this drive offers no speeds to choose
        // from.
        EXPECT_EQ(speeds[0], 0.0);
        Handle erase(ZORV_CreateEraseProject(lib));
        // The disc counts as a DVD-R, which cannot be erased, so the erase project refuses the
        // very disc the data project has just taken.
        EXPECT_EQ(ZORV_ProjectSetDestDisc(erase, disc), 0);
        EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_DISC_NOT_ERASABLE);
    }
}

// Keeps one disc handle open while the file behind it is removed and rewritten. The answers must
// follow the file as it is at each call, not as it was when the disc was opened.
TEST(ZorvDiscs, APseudoDiscIsEmptyWhenItsFileIsMissingOrHasNoBytes) {
    TempDir dir;
    const std::string image = dir.file("d.iso");
    Handle lib(libraryWith("stdio:" + image));
    Handle drive(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(drive));
    ASSERT_NE(disc.get(), nullptr);
    struct SCase {
        const char* what;
        bool exists;
        std::string bytes;
        int empty;
    };
    for (const SCase& c : {SCase{"missing", false, "", 1}, SCase{"no bytes", true, "", 1},
                           SCase{"written", true, std::string(4096, 'x'), 0}}) {
        // Each case starts without the file left by the one before. In the first round there is
        // none, and remove then just returns false.
        std::filesystem::remove(image);
        if (c.exists) writeFile(image, c.bytes);
        EXPECT_EQ(ZORV_DiscIsEmpty(disc), c.empty) << c.what;
        EXPECT_EQ(ZORV_DiscGetComponentCount(disc), c.empty ? 0 : 1) << c.what;
        if (!c.empty) {
            EXPECT_EQ(ZORV_DiscGetComponentType(disc, 0), ZORV_COMPONENT_DATA);
        }
        // A pseudo-disc has at most one component here, so index 1 is past the end in all three
        // cases.
        EXPECT_EQ(ZORV_DiscGetComponentType(disc, 1), 0) << c.what;
    }
    EXPECT_EQ(ZORV_DiscDataGetMaxTitleLength(disc), 32);
}

// A pseudo-drive stands for a burner: one whose file cannot be opened is refused when its disc
// is opened, and the detail names the drive and the system's reason; a drive that is fine but
// holds no medium says only that.
TEST(ZorvDiscs, APseudoDriveWhoseFileCannotBeOpenedIsRefusedWithTheReason) {
    TempDir dir;
    writeFile(dir.file("plain"), "x");
    std::filesystem::create_directories(dir.file("folder"));
    struct SCase {
        std::string address;
        int code;
        std::string reason;  // in the detail after the address; "" for no detail at all
    };
    // Three different causes of a device error: a parent that is a file, a parent that is missing
    // under /proc, where no folder can be made, and a folder in place of the file. The bare
    // "stdio:" can be opened but has no medium.
    for (const SCase& c : {SCase{"stdio:" + dir.file("plain") + "/disc.iso", ZORV_ERROR_DEVICE, "Not a directory"},
                           SCase{"stdio:/proc/zorv-missing/disc.iso", ZORV_ERROR_DEVICE, "No such file or directory"},
                           SCase{"stdio:" + dir.file("folder"), ZORV_ERROR_DEVICE, "Is a directory"},
                           SCase{"stdio:", ZORV_ERROR_NO_DISC_IN_DRIVE, ""}}) {
        // The option is added to every address, so the last case becomes "stdio:,medium=5": naming
        // a medium type does not put a medium into a drive without a path.
        Handle lib(libraryWith(c.address + ",medium=5"));
        Handle drive(ZORV_OpenDrive(lib, 0));
        ASSERT_NE(drive.get(), nullptr);
        EXPECT_EQ(ZORV_DriveOpenDisc(drive), nullptr) << c.address;
        EXPECT_EQ(ZORV_GetLastError(), c.code) << c.address;
        // Copied into a string of its own, because the returned text is only valid until the next
        // call of the same function, which follows at once.
        const std::string detail = narrow(ZORV_GetLastErrorDetailW());
        // Asking again gives the same.
        EXPECT_EQ(narrow(ZORV_GetLastErrorDetailW()), detail);
        EXPECT_EQ(ZORV_GetLastError(), c.code);
        if (c.reason.empty()) {
            EXPECT_EQ(detail, "") << c.address;
        } else {
            // The detail must begin with the address as written in the case, without the
            // ",medium=5" that was added to the entry.
            EXPECT_EQ(detail.rfind(c.address + ": ", 0), 0u) << detail;
            EXPECT_NE(detail.find(c.reason), std::string::npos) << detail;
            EXPECT_NE(logOf(lib).find(detail), std::string::npos) << logOf(lib);
        }
        // The next good call clears it.
        ZORV_GetDriveCount(lib);
        EXPECT_EQ(narrow(ZORV_GetLastErrorDetailW()), "");
    }
    // The failed attempt to reach a path below this file must have left the file itself as it was.
    EXPECT_EQ(readFile(dir.file("plain")), "x");
    // A file not written yet in a folder that takes it is a blank disc, and opening it makes no file.
    const std::string fresh = dir.file("folder/fresh.iso");
    Handle lib(libraryWith("stdio:" + fresh + ",medium=5"));
    Handle drive(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(drive));
    ASSERT_NE(disc.get(), nullptr) << narrow(ZORV_GetLastErrorDetailW());
    EXPECT_EQ(ZORV_DiscIsEmpty(disc), 1);
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// Covers all fourteen medium types. Some profiles share one: 0x13 and 0x14 both give 5, 0x15 and
// 0x16 give 10, 0x41 and 0x42 give 13. Profiles the library does not place, such as 0x02 or
// 0xffff, give 0.
TEST(ZorvDiscs, MediumTypesFollowTheProfileOfTheMedium) {
    const std::vector<std::pair<int, int>> table = {
        {0x08, 1}, {0x09, 2}, {0x0a, 3}, {0x11, 4}, {0x13, 5},  {0x14, 5},  {0x1b, 6}, {0x1a, 7}, {0x10, 8},
        {0x12, 9}, {0x15, 10}, {0x16, 10}, {0x2b, 11}, {0x40, 12}, {0x41, 13}, {0x42, 13}, {0x43, 14}, {0x00, 0},
        {0x02, 0}, {0xffff, 0}};
    // Calls the library's internal function directly, so no drive or handle is needed. A failure
    // prints the profile in hexadecimal, as it stands in the table.
    for (auto [profile, medium] : table) EXPECT_EQ(zorv::mediumFromProfile(profile), medium) << std::hex << profile;
}

TEST(ZorvProjects, AnEraseProjectTakesOnlyAnErasableMedium) {
    TempDir dir;
    std::string spec;
    // One entry for each medium type, so drive m - 1 holds medium m. The last entry also ends with
    // ";", and the count of 14 + 2 below shows that the empty rest adds no drive.
    for (int m = 1; m <= 14; ++m) spec += "stdio:" + dir.file(std::to_string(m) + ".iso") + ",medium=" + std::to_string(m) + ";";
    Handle lib(libraryWith(spec));
    ASSERT_EQ(ZORV_GetDriveCount(lib), 14 + 2);
    for (int m = 1; m <= 14; ++m) {
        Handle drive(ZORV_OpenDrive(lib, m - 1));
        Handle disc(ZORV_DriveOpenDisc(drive));
        Handle erase(ZORV_CreateEraseProject(lib));
        // The rewritable types: CD-RW, DVD-RW, DVD+RW, DVD-RAM and BD-RE.
        const bool erasable = m == 3 || m == 5 || m == 7 || m == 9 || m == 14;
        EXPECT_EQ(ZORV_ProjectSetDestDisc(erase, disc), erasable ? 1 : 0) << m;
        // Has to be read before the data project is created, since that call resets the code.
        EXPECT_EQ(ZORV_GetLastError(), erasable ? ZORV_ERROR_NONE : ZORV_ERROR_DISC_NOT_ERASABLE) << m;
        Handle data(ZORV_CreateDataProject(lib));
        // A data project accepts every type at this point, even the read-only ones 1, 8 and 12.
        EXPECT_EQ(ZORV_ProjectSetDestDisc(data, disc), 1) << m;
    }
}

TEST(ZorvProjects, AProjectsSpeedListEndsWithZeroAndLivesWithIt) {
    TempDir dir;
    Handle lib(libraryWith("stdio:" + dir.file("d.iso")));
    Handle drive(ZORV_OpenDrive(lib, 0));
    Handle disc(ZORV_DriveOpenDisc(drive));
    Handle project(ZORV_CreateDataProject(lib));
    // The speeds depend on the disc, so without a destination there is no list at all: null, not a
    // list that holds only the terminator.
    EXPECT_EQ(ZORV_ProjectGetWriteSpeedList(project, 1), nullptr);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_NO_DEST_DISC);
    ASSERT_EQ(ZORV_ProjectSetDestDisc(project, disc), 1);
    const double* speeds = ZORV_ProjectGetWriteSpeedList(project, 1);
    ASSERT_NE(speeds, nullptr);
    int n = 0;
    // Only the closing 0.0 stops this loop, as the list carries no length. Speeds of 8, 4 and 0
    // would compare one pair and leave n at 2; a list with nothing but the terminator passes too.
    while (speeds[n] != 0.0) {
        if (n > 0) {
            EXPECT_GT(speeds[n - 1], speeds[n]);
        }
        ++n;
    }
    EXPECT_EQ(ZORV_ProjectSetWriteSpeed(project, 4.0, 1), 1);
    EXPECT_EQ(ZORV_ProjectSetWriteSpeed(project, -1.0, 1), 0);
}

TEST(ZorvProjects, TheVirtualDiscCutsTheTitleAndListsWhatWasAdded) {
    Handle lib(libraryWith(""));
    Handle project(ZORV_CreateDataProject(lib));
    Handle disc(ZORV_ProjectGetVirtualDisc(project));
    ASSERT_NE(disc.get(), nullptr);
    EXPECT_EQ(ZORV_DiscIsEmpty(disc), 1);
    ASSERT_EQ(ZORV_DiscDataSetTitleW(disc, u"A title much longer than thirty-two characters"), 1);
    // Exactly 32 characters, the maximum length: the cut falls right after the hyphen, in the
    // middle of "thirty-two".
    EXPECT_EQ(narrow(ZORV_DiscDataGetTitleW(disc)), "A title much longer than thirty-");
    EXPECT_EQ(ZORV_DiscDataGetMaxTitleLength(disc), 32);
    EXPECT_EQ(ZORV_DiscDataCreateFolderW(disc, u"A"), 1);
    EXPECT_EQ(ZORV_DiscDataCreateFolderW(disc, u"A/B"), 1);
    EXPECT_EQ(ZORV_DiscDataAddFileW(disc, u"/etc/hostname", u"/d"), 1);
    // "/d" and "d" name the same place, since a leading slash is optional, so the second file
    // collides with the first.
    EXPECT_EQ(ZORV_DiscDataAddFileW(disc, u"/etc/hostname", u"d"), 0);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_ALREADY_EXISTS);
    Handle cursor(ZORV_DiscDataCreateCursorW(disc, nullptr));
    std::vector<std::string> names;
    // The cursor starts before the first entry, so Next has to be called before any name is read.
    while (ZORV_DataCursorNext(cursor) == 1) {
        names.push_back(narrow(ZORV_DataCursorGetNameW(cursor)) + (ZORV_DataCursorIsFolder(cursor) ? "/" : ""));
    }
    // "A/B" is missing on purpose: a cursor lists one folder and does not go down into those
    // inside it.
    EXPECT_EQ(names, (std::vector<std::string>{"A/", "d"}));
    // A cursor that has reached the end stays there and does not start over.
    EXPECT_EQ(ZORV_DataCursorNext(cursor), 0);
    // An erase project builds no disc.
    Handle erase(ZORV_CreateEraseProject(lib));
    EXPECT_EQ(ZORV_ProjectGetVirtualDisc(erase), nullptr);
}

// The project has no contents either, yet the missing destination is what gets reported.
TEST(ZorvProjects, WritingWithoutADestinationFails) {
    Handle lib(libraryWith(""));
    Handle project(ZORV_CreateDataProject(lib));
    EXPECT_EQ(ZORV_ProjectWrite(project), 0);
    EXPECT_EQ(ZORV_GetLastError(), ZORV_ERROR_NO_DEST_DISC);
}

}  // namespace
