// System information: the process list from the system, and monitors from
// an X server of the test's own (Xvfb), or none.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/object/Error.h"
#include "base/win32/SystemInformation.h"
#include "base/tests/SystemTestHelpers.h"
#include "base/tests/XvfbServer.h"
#include "base/win32/SystemInformationX11.h"

using namespace peru;
using namespace peru::win32;

namespace {

// Reads up to the first zero unit, so the name has to be terminated within its array; the list
// test checks that at index 511.
std::u16string nameOf(const SProcessEntry& entry) { return std::u16string(entry.szExeFile); }

// Widens byte by byte, which is right for ASCII only: a two-byte UTF-8 character would come out as
// two units.
std::u16string ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string ownExeName() {
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminating zero, so the length comes from n; a failed call (-1) gives an
    // empty string.
    std::string text(path, n > 0 ? static_cast<size_t>(n) : 0);
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is kept.
    return text.substr(text.find_last_of('/') + 1);
}

// Returns a pointer into the caller's list, not a copy, or null if none of the first count records
// has the id. With a count of 0 or less the list is not touched.
const SProcessEntry* findProcess(const SProcessEntry* list, int32_t count, uint32_t id) {
    for (int32_t i = 0; i < count; ++i) {
        if (list[i].nProcessId == id) return &list[i];
    }
    return nullptr;
}

TEST(SystemInformationTest, ProcessListHoldsThisProcessAndEndsWithAZeroRecord) {
    CSystemInformation information;
    // Starts at -1 so that a call that leaves it unwritten fails the check below.
    int32_t count = -1;
    const SProcessEntry* list = information.getProcesses(&count);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(count, 0);
    const SProcessEntry* self = findProcess(list, count, static_cast<uint32_t>(::getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->nParentProcessId, static_cast<uint32_t>(::getppid()));
    EXPECT_EQ(nameOf(*self), ascii(ownExeName()));

    // The list ends at the first record with both a zero id and an empty name. Walking to it has
    // to take exactly count steps, so the end record is not part of the count.
    int32_t walked = 0;
    while (list[walked].nProcessId != 0 || list[walked].szExeFile[0] != 0) ++walked;
    EXPECT_EQ(walked, count);
    // Readable although it lies past the counted records: this is the end record.
    const SProcessEntry& end = list[count];
    EXPECT_EQ(end.nParentProcessId, 0u);
    // ASSERT stops at the first unit that is not zero instead of reporting one failure for each.
    for (char16_t c : end.szExeFile) ASSERT_EQ(c, 0);
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_NE(list[i].nProcessId, 0u);
        EXPECT_EQ(list[i].szExeFile[511], 0);
    }
}

TEST(SystemInformationTest, EveryListIsTakenAnew) {
    // The pipe keeps the child alive while the first list is taken: the child blocks in read until
    // the last write end is closed.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        char c;
        ::close(ready[1]);
        // The child's own copy of the write end had to be closed first, or this read would never
        // see the end of the pipe.
        ssize_t ignored = ::read(ready[0], &c, 1);  // until the parent closes its end
        (void)ignored;
        ::_exit(0);
    }
    ::close(ready[0]);
    CSystemInformation information;
    int32_t count = 0;
    const SProcessEntry* list = information.getProcesses(&count);
    const SProcessEntry* found = findProcess(list, count, static_cast<uint32_t>(child));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->nParentProcessId, static_cast<uint32_t>(::getpid()));

    ::close(ready[1]);
    int status = 0;
    // The child has to be reaped before the second list is taken. Until then it stays in the
    // process table as a zombie, and its id could still be found.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    list = information.getProcesses(&count);
    EXPECT_EQ(findProcess(list, count, static_cast<uint32_t>(child)), nullptr);
}

using peru_test::CDisplayVariable;

TEST(SystemInformationTest, WithoutADisplayMonitorCallsFailCleanly) {
    CDisplayVariable none(nullptr);
    CSystemInformation information;
    // One call for each pass: an exception leaves the try block, so with all three in a row just
    // the first would be tested.
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        try {
            int32_t x, y, w, h;
            if (call == 0) information.getMonitorCount();
            if (call == 1) information.getMonitorRect(0, &x, &y, &w, &h);
            if (call == 2) information.getMonitorBitsPerPixel(0);
            ADD_FAILURE() << "no error raised";
        } catch (const CError& error) {
            EXPECT_EQ(toStdString(error.getText()), "Error while fetching monitor information");
        }
    }
    // Unlike the three calls above, getWorkArea raises nothing without a display and answers
    // zeros. The starting values of 1 show that it really writes them.
    int32_t x = 1, y = 1, w = 1, h = 1;
    information.getWorkArea(&x, &y, &w, &h);
    EXPECT_EQ(x + y + w + h, 0);
}

// A test program that ends without running destructors (a crash, a sanitizer's exit) takes
// its server along: the server's socket goes once it has ended.
TEST(XvfbServer, GoesWithAProgramThatEndsWithoutDestructors) {
    if (!vltest::CXvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
    // Carries the display number and the server's process id from the forked program back to the
    // test.
    int numberPipe[2];
    // Not handed on to the server: the read below ends when the program has written.
    ASSERT_EQ(::pipe2(numberPipe, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::close(numberPipe[0]);
        // Never deleted, and _exit skips static destructors and exit handlers, so no clean-up code
        // of the server object runs in this program.
        auto* server = new vltest::CXvfbServer;
        // Drops the first character of the display name, so ":5" and process 1234 are sent as "5
        // 1234". A failed start sends nothing, and the search for the space below then fails the
        // test.
        const std::string said =
            server->start("64x64x24") ? server->display().substr(1) + " " + std::to_string(server->pid()) : "";
        if (::write(numberPipe[1], said.c_str(), said.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(numberPipe[1]);
    // The loop below ends at end of file, which comes once the parent's write end, closed above,
    // and the program's, closed by its exit, are both gone.
    std::string said;
    char c;
    while (::read(numberPipe[0], &c, 1) == 1) said.push_back(c);
    ::close(numberPipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    const size_t space = said.find(' ');
    ASSERT_NE(space, std::string::npos) << "Xvfb did not start";
    // Display 5 has its socket at /tmp/.X11-unix/X5.
    const std::string socket = "/tmp/.X11-unix/X" + said.substr(0, space);
    bool gone = false;
    // Polls for up to 200 times 50 ms, 10 seconds, since the server ends in its own time after the
    // program.
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = ::access(socket.c_str(), F_OK) != 0;
        if (!gone) ::usleep(50000);
    }
    EXPECT_TRUE(gone) << socket << " is still there";
    // A server left behind goes with the test, not after it.
    if (!gone) ::kill(static_cast<pid_t>(std::stol(said.substr(space + 1))), SIGTERM);
}

// An Xvfb server of 1600x600 of the fixture's own.
class SystemInformationXTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vltest::CXvfbServer::available()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(m_server.start("1600x600x24")) << "Xvfb did not start";
        // XOpenDisplay(nullptr) takes the display name from the environment, so the variable has
        // to be set before the connection is opened, and the server started before either.
        m_display = std::make_unique<CDisplayVariable>(m_server.display().c_str());
        m_pConnection = XOpenDisplay(nullptr);
        ASSERT_NE(m_pConnection, nullptr);
    }
    // Also runs after a skipped or failed SetUp, so the connection may be null. It is closed
    // before the server stops, because Xlib ends the whole process when it finds its connection
    // broken.
    void TearDown() override {
        if (m_pConnection) XCloseDisplay(m_pConnection);
        m_display.reset();
        m_server.stop();
    }

    // Splits the screen into two monitors side by side, left one primary.
    void splitScreen(int leftWidth) {
        Window root = DefaultRootWindow(m_pConnection);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(m_pConnection, root);
        // Returns from this helper only; the calling test goes on.
        ASSERT_NE(resources, nullptr);
        ASSERT_GT(resources->noutput, 0);
        XRRMonitorInfo* left = XRRAllocateMonitor(m_pConnection, 1);
        left->name = XInternAtom(m_pConnection, "LEFT", False);
        left->primary = True;
        left->x = 0;
        left->width = leftWidth;
        left->height = 600;
        left->mwidth = 200;
        left->mheight = 150;
        // Once this monitor claims the output, it takes the place of the one the server derives
        // from that output. That is why the tests then count two monitors, not three.
        left->outputs[0] = resources->outputs[0];
        XRRSetMonitor(m_pConnection, root, left);
        // Lives as long as this connection: it has no output of its own.
        XRRMonitorInfo* right = XRRAllocateMonitor(m_pConnection, 0);
        right->name = XInternAtom(m_pConnection, "RIGHT", False);
        right->x = leftWidth;
        // The two widths add up to the whole screen: a left width of 700 leaves 900. leftWidth has
        // to lie between 1 and 1599.
        right->width = 1600 - leftWidth;
        right->height = 600;
        right->mwidth = 200;
        right->mheight = 150;
        XRRSetMonitor(m_pConnection, root, right);
        // Waits until the server has handled both requests. Without it they could still sit in
        // this connection's buffer when the object under test asks the server.
        XSync(m_pConnection, False);
        XRRFreeMonitors(left);
        XRRFreeMonitors(right);
        XRRFreeScreenResources(resources);
    }

    vltest::CXvfbServer m_server;
    // A pointer, because the display name is known only after the server has started.
    std::unique_ptr<CDisplayVariable> m_display;
    Display* m_pConnection = nullptr;
};

struct SRect {
    int32_t x, y, w, h;
    bool operator==(const SRect&) const = default;
};

SRect monitorRect(ISystemInformation& information, int32_t index) {
    // No expected rectangle holds -1, so a value the call leaves unwritten shows up in the
    // comparison.
    SRect r{-1, -1, -1, -1};
    information.getMonitorRect(index, &r.x, &r.y, &r.w, &r.h);
    return r;
}

TEST_F(SystemInformationXTest, MonitorsComeFromTheDisplay) {
    CSystemInformation information;
    ASSERT_EQ(information.getMonitorCount(), 1);
    EXPECT_EQ(monitorRect(information, 0), (SRect{0, 0, 1600, 600}));
    // The screen has a depth of 24, but its pixels take up 32 bits each, and that is what is
    // answered.
    EXPECT_EQ(information.getMonitorBitsPerPixel(0), 32);
    // With one monitor, 1 is the first index out of range. The null pointers are harmless only if
    // the index is checked before anything is written.
    EXPECT_THROW(information.getMonitorRect(1, nullptr, nullptr, nullptr, nullptr), CInvalidArgError);
    EXPECT_THROW(information.getMonitorBitsPerPixel(-1), CInvalidArgError);

    // A monitor attached after the first call is seen by the next one.
    splitScreen(700);
    ASSERT_EQ(information.getMonitorCount(), 2);
    SRect left = monitorRect(information, 0);
    SRect right = monitorRect(information, 1);
    EXPECT_EQ(left, (SRect{0, 0, 700, 600}));
    EXPECT_EQ(right, (SRect{700, 0, 900, 600}));
    EXPECT_EQ(right.x - left.x, left.w);
    EXPECT_EQ(information.getMonitorBitsPerPixel(1), 32);
}

TEST_F(SystemInformationXTest, WorkAreaIsThePrimaryMonitorLessThePanels) {
    CSystemInformation information;
    SRect area{-1, -1, -1, -1};
    information.getWorkArea(&area.x, &area.y, &area.w, &area.h);
    // No work area has been published yet, so the whole primary monitor is the answer.
    EXPECT_EQ(area, (SRect{0, 0, 1600, 600}));

    splitScreen(800);
    // What a desktop with a 30-pixel top panel publishes.
    Window root = DefaultRootWindow(m_pConnection);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits; an int32_t array
    // would be misread.
    long workArea[4] = {0, 30, 1600, 570};
    XChangeProperty(m_pConnection, root, XInternAtom(m_pConnection, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(workArea), 4);
    XSync(m_pConnection, False);
    information.getWorkArea(&area.x, &area.y, &area.w, &area.h);
    // The overlap of the left monitor (0, 0, 800, 600) and the published area (0, 30, 1600, 570):
    // 800 wide, and 570 high from 30 down to 600.
    EXPECT_EQ(area, (SRect{0, 30, 800, 570}));
}

TEST(SystemInformationTest, ProcessWideObject) {
    ISystemInformation* information = getSystemInformation();
    ASSERT_NE(information, nullptr);
    // Both calls have to give the same address: one object is shared by the process.
    EXPECT_EQ(information, getSystemInformation());
    int32_t count = 0;
    EXPECT_NE(information->getProcesses(&count), nullptr);
}

}  // namespace

TEST(SystemInformationTest, CurrentDesktopIsRangeChecked) {
    // The desktop number is any client's to set; 0xFFFFFFFF wrapped round.
    struct {
        // Desktop d uses the four values from d * 4 on. Desktop 1 starts at 4 and needs 8 values,
        // so 7 give -1, as does desktop 2 with 8. An empty vector, no desktop known, counts as the
        // first one.
        std::vector<long> desktop;
        size_t values;
        long index;
    } cases[] = {
        {{}, 8, 0},     {{0}, 8, 0},         {{1}, 8, 4},          {{2}, 8, -1},
        {{1}, 7, -1},   {{-1}, 8, -1},       {{0xFFFFFFFFL}, 8, -1}, {{0}, 0, -1},
        {{LONG_MAX}, 8, -1}, {{LONG_MIN}, 8, -1},
    };
    for (const auto& c : cases) {
        // -2 marks the empty vector in the trace, since -1 is itself a tested desktop number.
        SCOPED_TRACE(c.desktop.empty() ? -2 : c.desktop[0]);
        EXPECT_EQ(win32::x11::workAreaIndex(c.desktop, c.values), c.index);
    }
}

TEST(SystemInformationTest, ProcessNamesDecodeOnlyValidUTF8) {
    // Each byte that is not part of a valid sequence becomes one U+FFFD of its own: the encoded
    // surrogate ED A0 80 gives three. A character beyond U+FFFF becomes a surrogate pair.
    struct {
        const char* utf8;
        std::u16string expected;
    } cases[] = {
        {"abc", u"abc"},
        {"a\xC0\x80z", u"a\uFFFD\uFFFDz"},  // overlong NUL is no NUL
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xC3", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        char16_t out[16];
        win32::copyUTF8Name(out, 16, c.utf8);
        EXPECT_EQ(std::u16string(out), c.expected);
    }
    // The letter, the pair and the final zero would need four units. With three, the pair is
    // dropped whole and the text ends after the letter.
    char16_t small[3];
    win32::copyUTF8Name(small, 3, "a\xF0\x9F\x98\x80");  // no half a pair
    EXPECT_EQ(std::u16string(small), u"a");
}
