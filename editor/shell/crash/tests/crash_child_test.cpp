// Real crashes: a child program installs the crash handler and crashes on
// purpose; its log, its exit by the signal and its stack walk are judged
// against the child's own copy of its mappings and by addr2line.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/SystemTestHelpers.h"

// Starts a separate program for one crash case at a time and judges what it leaves behind: its
// wait status, its log and its saved mappings. The fixture's run() gathers these three;
// modulesOf() then folds the mapping lines into one range per file, and moduleBlock() and the
// address checks derive the expected log text from those ranges. The log and mapping paths stay
// the same within a test, so a second run meets whatever the first one left there.
extern char** environ;

namespace {

struct SChildRun {
    int status = 0;
    std::string log;
    std::string maps;
};

class CrashChildTest : public ::testing::Test {
protected:
    // Passes the log path, the mappings path and the case name as arguments one to three, then
    // blocks until the child has ended, so both files are read in their final state. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    SChildRun run(const std::string& crashCase) {
        SChildRun result;
        const std::string child = CRASH_CHILD;
        std::vector<std::string> arguments = {child, m_log, m_maps, crashCase};
        std::vector<char*> argv;
        // argv borrows the strings' own buffers, so arguments must not change between here and the
        // spawn.
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(::posix_spawn(&pid, child.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        EXPECT_EQ(::waitpid(pid, &result.status, 0), pid);
        result.log = peru_test::readFile(m_log);
        result.maps = peru_test::readFile(m_maps);
        return result;
    }

    // Must stay declared before the two paths, since their initialisers use it and members are
    // initialised in order of declaration.
    peru_test::CTempFolder m_folder;
    std::string m_log = m_folder / "crashlog.log";
    std::string m_maps = m_folder / "maps.txt";
};

struct SModule {
    std::string name;
    uint64_t base = 0;
    uint64_t end = 0;
};

// One entry per mapped file, in the order of first appearance.
std::vector<SModule> modulesOf(const std::string& maps) {
    std::vector<SModule> modules;
    // Keyed by the full path, so two files with the same name in different folders stay separate
    // modules.
    std::map<std::string, size_t> index;
    std::istringstream lines(maps);
    // Accepts only lines whose last field is an absolute path: "1000-2000 r-xp 00000000 08:01 42
    // /lib/a.so" yields 1000, 2000 and /lib/a.so. Anonymous memory and entries such as [heap] or
    // [stack] do not match and are skipped.
    const std::regex shape("^([0-9a-f]+)-([0-9a-f]+) \\S+ \\S+ \\S+ \\S+ +(/.*)$");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, shape)) continue;
        const uint64_t start = std::stoull(m[1].str(), nullptr, 16);
        const uint64_t end = std::stoull(m[2].str(), nullptr, 16);
        const std::string path = m[3].str();
        auto found = index.find(path);
        if (found == index.end()) {
            index[path] = modules.size();
            modules.push_back({path.substr(path.find_last_of('/') + 1), start, end});
        } else {
            // Widens the range to cover each further mapping of the file: 1000-2000 followed by
            // 3000-5000 becomes 1000-5000, gap included.
            SModule& module = modules[found->second];
            module.base = std::min(module.base, start);
            module.end = std::max(module.end, end);
        }
    }
    return modules;
}

// Eight digits are the minimum, not a limit: 0x1234 gives "00001234", while 0x7f00deadbeef keeps
// all twelve.
std::string hex8(uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(value));
    return text;
}

std::string moduleBlock(const std::vector<SModule>& modules) {
    std::string block = "Module Addresses:\n";
    for (const SModule& m : modules) {
        char line[512];
        std::snprintf(line, sizeof line, "%12s : %s-%s\n", m.name.c_str(), hex8(m.base).c_str(), hex8(m.end).c_str());
        block += line;
    }
    return block + "\n";
}

std::string childName() { return std::filesystem::path(CRASH_CHILD).filename().string(); }

struct SCrashCase {
    const char* name;
    int signal;
    const char* description;
    // Empty: no "Additional Information:" block.
    const char* additional;
};

// The name selects the case in the child and labels failures. A null address is reported as
// "read/write" without a direction, a fault at 0x1234 names it. The two stack cases stop after the
// first value and leave the line that follows unchecked.
const SCrashCase kCrashCases[] = {
    {"null-read", SIGSEGV,
     "The thread tried to read from or write to a virtual address for which it does not have the appropriate access.",
     "Additional Information:\nAttempted to read/write at 0x00000000\n\n"},
    {"write-1234", SIGSEGV,
     "The thread tried to read from or write to a virtual address for which it does not have the appropriate access.",
     "Additional Information:\nAttempted to write at 0x00001234\n\n"},
    {"divide", SIGFPE, "The thread tried to divide an integer value by an integer divisor of zero.", ""},
    {"float-divide", SIGFPE, "The thread tried to divide a floating-point value by a floating-point divisor of zero.",
     ""},
    {"trap", SIGILL, "The thread tried to execute an invalid instruction.", ""},
    {"breakpoint", SIGTRAP, "A breakpoint was encountered.", ""},
    {"recursion", SIGSEGV, "The thread used up its stack.", "Additional Information:\n0x00000001\n"},
    {"thread-recursion", SIGSEGV, "The thread used up its stack.", "Additional Information:\n0x00000001\n"},
    {"abort", SIGABRT, "Unknown exception code.", ""},
    // One thread writes the log, the other waits for the end.
    {"two-threads", SIGSEGV,
     "The thread tried to read from or write to a virtual address for which it does not have the appropriate access.",
     "Additional Information:\nAttempted to read/write at 0x00000000\n\n"},
};

TEST_F(CrashChildTest, EachCrashWritesItsLogAndTheChildDiesByItsSignal) {
    for (const SCrashCase& c : kCrashCases) {
        SCOPED_TRACE(c.name);
        // Without this, a child that wrote no log would be judged by the log of the case before
        // it.
        std::filesystem::remove(m_log);
        const SChildRun run = this->run(c.name);
        // WTERMSIG has a meaning only for a child that a signal ended, so the test stops here
        // otherwise.
        ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), c.signal);
        const std::string& log = run.log;
        EXPECT_EQ(log.rfind("Brindell Vistalume 1.0.0\n\n\nFatal Exception at 0x", 0), 0u) << log.substr(0, 200);
        // The program line and its three line ends take 27 characters, so the one expected heading
        // starts at 27. A search from 40 passes it and finds only a second report, as two crashing
        // threads might produce.
        EXPECT_EQ(log.find("Fatal Exception", 40), std::string::npos);
        EXPECT_NE(log.find(std::string("):\n\n") + c.description + "\n\n"), std::string::npos) << log.substr(0, 400);
        if (*c.additional) {
            EXPECT_NE(log.find(std::string(c.description) + "\n\n" + c.additional), std::string::npos)
                << log.substr(0, 400);
        } else {
            EXPECT_EQ(log.find("Additional Information:"), std::string::npos);
        }
        EXPECT_NE(log.find("The exception is continuable.\n\nContext:\n\n"), std::string::npos);
#if defined(__SANITIZE_THREAD__)
        // ThreadSanitizer's runtime maps files of its own while the child
        // runs, so the copy made earlier no longer matches.
        EXPECT_NE(log.find("\nModule Addresses:\n"), std::string::npos);
        EXPECT_NE(log.find("\n\nStack Dump:\nCurrent Address: "), std::string::npos);
#else
        EXPECT_NE(log.find(moduleBlock(modulesOf(run.maps)) + "Stack Dump:\nCurrent Address: "), std::string::npos)
            << "expected:\n" << moduleBlock(modulesOf(run.maps)) << "log:\n" << log.substr(log.find("Module"), 3000);
#endif
        struct stat info {};
        // lstat looks at the entry itself, so a link left at the log's path would not pass on its
        // target's mode.
        ASSERT_EQ(::lstat(m_log.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_FALSE(std::filesystem::exists(m_log + ".tmp"));
    }
}

TEST_F(CrashChildTest, TheHeaderNamesTheFaultingModuleAndItsBase) {
    SChildRun run = this->run("null-read");
    const std::vector<SModule> modules = modulesOf(run.maps);
    const auto own = std::find_if(modules.begin(), modules.end(), [](const SModule& m) { return m.name == childName(); });
    ASSERT_NE(own, modules.end());
    const std::regex header("Fatal Exception at 0x([0-9a-f]+) \\(" + childName() + ", base address: 0x" +
                            hex8(own->base) + "\\):\n\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.log, m, header)) << run.log.substr(0, 300);
    // The match points into run.log, so its group has to be read before the second run below
    // replaces that string.
    const uint64_t address = std::stoull(m[1].str(), nullptr, 16);
    EXPECT_GE(address, own->base);
    EXPECT_LT(address, own->end);

    // A jump to nowhere lies in no module.
    run = this->run("call-null");
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << run.status;
    EXPECT_NE(run.log.find("Fatal Exception at 0x00000000 (, base address: 0x00000000):\n\n"), std::string::npos)
        << run.log.substr(0, 300);
}

TEST_F(CrashChildTest, TheStackWalkNamesTheCallersInnermostFirst) {
    const SChildRun run = this->run("three-deep");
    ASSERT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSEGV) << run.status;
    uint64_t base = 0;
    for (const SModule& m : modulesOf(run.maps)) {
        if (m.name == childName()) base = m.base;
    }
    ASSERT_NE(base, 0u);
    std::vector<uint64_t> addresses;
    const std::regex current("Current Address: ([0-9a-f]+)\n");
    // The log is read from the top, so the order of its frames becomes the order of addresses, and
    // the first three are the innermost ones.
    for (auto it = std::sregex_iterator(run.log.begin(), run.log.end(), current); it != std::sregex_iterator(); ++it) {
        addresses.push_back(std::stoull((*it)[1].str(), nullptr, 16));
    }
    ASSERT_GE(addresses.size(), 3u) << run.log.substr(run.log.find("Stack Dump:"));
    // The first is where it faulted; the others are return addresses, so one
    // byte back lies inside the call.
    std::string command = "addr2line -f -e '" + std::string(CRASH_CHILD) + "'";
    for (size_t i = 0; i < 3; ++i) {
        char offset[32];
        // addr2line wants offsets within the file's image. With base 0x1000, a fault at 0x1500
        // becomes 0x500 and a return address of 0x1620 becomes 0x61f.
        std::snprintf(offset, sizeof offset, " 0x%lx", static_cast<unsigned long>(addresses[i] - base - (i ? 1 : 0)));
        command += offset;
    }
    std::istringstream lines(peru_test::commandOutput(command));
    std::vector<std::string> functions;
    // With -f, addr2line prints two lines per address, the function and then its source position;
    // only the first of each pair is kept.
    for (std::string name, place; std::getline(lines, name) && std::getline(lines, place);) functions.push_back(name);
    EXPECT_EQ(functions, (std::vector<std::string>{"crashInner", "crashMiddle", "crashOuter"}));
}

TEST_F(CrashChildTest, AnOlderLogOrALinkInItsPlaceIsReplacedNotWrittenThrough) {
    const std::string victim = m_folder / "victim.txt";
    peru_test::writeFile(victim, "keep me");
    std::filesystem::create_symlink(victim, m_log);
    SChildRun run = this->run("null-read");
    EXPECT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(peru_test::readFile(victim), "keep me");
    // symlink_status does not follow links, so a surviving link fails here even though its target
    // is a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(m_log)));
    EXPECT_EQ(run.log.rfind("Brindell Vistalume 1.0.0\n", 0), 0u);

    // The old content is one long run of a single letter, so any part of it that survived in the
    // new log shows up in the search for "ooo".
    peru_test::writeFile(m_log, std::string(200000, 'o'));
    run = this->run("divide");
    EXPECT_EQ(run.log.rfind("Brindell Vistalume 1.0.0\n", 0), 0u);
    EXPECT_EQ(run.log.find("ooo"), std::string::npos);
}

}  // namespace
