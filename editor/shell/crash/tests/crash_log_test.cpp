// The crash log built in the test process from a captured context and a
// made-up signal: its sections, the exception texts and parameters, how the
// file is replaced, the handler's own number formatting, and that its
// signal-time code uses neither the heap nor stdio.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/tests/SystemTestHelpers.h"
#include "editor/shell/crash/CrashHandler.h"
#include "editor/shell/crash/CrashText.h"

using med::CCrashHandler;
using med::CCrashText;
using med::SCrashContext;

namespace {

constexpr const char* kAccessViolationText =
    "The thread tried to read from or write to a virtual address for which it does not have the appropriate access.";

// The attribute lets the compiler check the arguments against the format, as it does for printf.
// The tests use this as the reference for the handler's own formatting.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char* format, ...) {
    // Results are cut at 511 characters, which is why the long register dump below is put together
    // from many small calls.
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// A crash made up in the test: this thread's real registers, the signal's
// details as the kernel would give them.
struct SFakeCrash {
    siginfo_t info{};
    // Starts zeroed, so a register that getcontext does not store reads as 0 both in the log and
    // in the expected text.
    ucontext_t context{};
    SCrashContext crash;

    // The crash record points at info and context inside this same object. A copied or moved
    // SFakeCrash would still refer to the old one, so the tests keep it in one place behind a
    // unique_ptr.
    SFakeCrash(int signal, int code, uintptr_t address, bool write) {
        ::getcontext(&context);
        info.si_signo = signal;
        info.si_code = code;
        info.si_addr = reinterpret_cast<void*>(address);
        // Page-fault error code: present, and bit 1 for a write.
        context.uc_mcontext.gregs[REG_ERR] = write ? 7 : 5;
        crash.nSignal = signal;
        crash.pInfo = &info;
        crash.pContext = &context;
    }
    // The saved registers are signed; the cast makes them comparable with the unsigned values
    // parsed from the log.
    uint64_t reg(int index) const { return static_cast<uint64_t>(context.uc_mcontext.gregs[index]); }
};

class CrashLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_handler.reset(new CCrashHandler("Brindell Vistalume", "1.0.0"));
        m_log = m_folder / "crashlog.log";
    }

    // Returns the file as it stands after the call, so a test that plants something at m_log
    // beforehand sees whether it was replaced.
    std::string write(const SCrashContext& crash) {
        m_handler->writeCrashLog(m_log.c_str(), crash);
        return peru_test::readFile(m_log);
    }

    peru_test::CTempFolder m_folder;
    std::string m_log;
    std::unique_ptr<CCrashHandler> m_handler;
};

// The block between a header line and the next empty line.
std::string block(const std::string& log, const std::string& header) {
    // The result runs from the header through the line end of the block's last line, without the
    // empty line: "A:\nx\n\nB" gives "A:\nx\n". A missing header gives a marker text, so the
    // comparison fails with a readable message rather than an exception from substr.
    const size_t at = log.find(header);
    if (at == std::string::npos) return "<missing " + header + ">";
    const size_t end = log.find("\n\n", at);
    return log.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// Every expected register value is taken from the same captured context that the handler was
// given, so the blocks can be compared character by character.
TEST_F(CrashLogTest, ReportSectionsFollowEachOtherAndShowTheRegisters) {
    auto fake = std::make_unique<SFakeCrash>(SIGSEGV, SEGV_MAPERR, 0, false);
    const std::string log = write(fake->crash);

    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    // getcontext records an address in the code that called it, which is part of this program.
    // That is why the header must name the running executable as the faulting module.
    const std::regex header("^Brindell Vistalume 1\\.0\\.0\n\n\nFatal Exception at 0x([0-9a-f]{8,}) \\(" + exe +
                            ", base address: 0x([0-9a-f]{8,})\\):\n\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, header)) << log.substr(0, 300);
    EXPECT_EQ(std::stoull(match[1].str(), nullptr, 16), fake->reg(REG_RIP));
    EXPECT_LE(std::stoull(match[2].str(), nullptr, 16), fake->reg(REG_RIP));

    // In this order, each once.
    const char* sections[] = {kAccessViolationText,
                              "\n\nAdditional Information:\nAttempted to read/write at 0x00000000\n\n",
                              "The exception is continuable.\n\n",
                              "Context:\n\n",
                              "Floating Point State:\n",
                              "Segment registers:\n",
                              "Integer registers:\n",
                              "Control registers:\n",
                              "Extended registers:\n",
                              "Module Addresses:\n",
                              "\nStack Dump:\nCurrent Address: "};
    size_t from = 0;
    for (const char* section : sections) {
        // Each search starts at the previous section, which proves the order; the second search,
        // one character further on, proves that the heading does not come again.
        const size_t at = log.find(section, from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << section;
        EXPECT_EQ(log.find(section, at + 1), std::string::npos) << "twice: " << section;
        from = at;
    }
    // Nothing the kernel does not save.
    for (const char* absent : {"Debug Registers:", "Dr0:", "ES: ", "DS: ", "Cr0NpxState", "DataSelector"}) {
        EXPECT_EQ(log.find(absent), std::string::npos) << absent;
    }

    // One saved register packs four 16-bit selectors: CS in the lowest bits, then GS, FS and SS.
    // For example, 0x002b000000000033 holds CS 0x33, GS 0, FS 0 and SS 0x2b.
    EXPECT_EQ(block(log, "Segment registers:"),
              printed("Segment registers:\nGS: 0x%08lx\nFS: 0x%08lx\n", (fake->reg(REG_CSGSFS) >> 16) & 0xFFFF,
                      (fake->reg(REG_CSGSFS) >> 32) & 0xFFFF));
    std::string integers = "Integer registers:\n";
    const std::pair<const char*, int> integerRegisters[] = {
        {"RAX: ", REG_RAX}, {"RBX: ", REG_RBX}, {"RCX: ", REG_RCX}, {"RDX: ", REG_RDX}, {"RDI: ", REG_RDI},
        {"RSI: ", REG_RSI}, {"R8:  ", REG_R8},  {"R9:  ", REG_R9},  {"R10: ", REG_R10}, {"R11: ", REG_R11},
        {"R12: ", REG_R12}, {"R13: ", REG_R13}, {"R14: ", REG_R14}, {"R15: ", REG_R15}};
    // The labels carry their own padding, so "R8:  " is as wide as "RAX: " and the values line up;
    // the table's order is the order expected in the log.
    for (const auto& [label, index] : integerRegisters) integers += printed("%s0x%08lx\n", label, fake->reg(index));
    EXPECT_EQ(block(log, "Integer registers:"), integers);
    const uint64_t segments = fake->reg(REG_CSGSFS);
    EXPECT_EQ(block(log, "Control registers:"),
              printed("Control registers:\nRBP:    0x%08lx\nRIP:    0x%08lx\nRSP:    0x%08lx\nSegCS:  0x%08lx\n"
                      "SegSS:  0x%08lx\nEFlags: 0x%08lx\n",
                      fake->reg(REG_RBP), fake->reg(REG_RIP), fake->reg(REG_RSP), segments & 0xFFFF,
                      (segments >> 48) & 0xFFFF, fake->reg(REG_EFL)));

    // The handler reaches the same floating-point area through the context pointer, so both sides
    // format the same bytes.
    const auto* fp = fake->context.uc_mcontext.fpregs;
    ASSERT_NE(fp, nullptr);
    std::string floating = printed(
        "Floating Point State:\nControl:      0x%08x\nStatus:       0x%08x\nTag:          0x%08x\n"
        "ErrorOffset:  0x%08lx\nDataOffset:   0x%08lx\nRegisters:\n",
        fp->cwd, fp->swd, fp->ftw, static_cast<unsigned long>(fp->rip), static_cast<unsigned long>(fp->rdp));
    for (int i = 0; i < 8; ++i) {
        double value;
        // Copies the eight significand bytes as the bits of a double, with no numeric conversion
        // and without the register's exponent field. The expected lines show those bits printed
        // with %e.
        std::memcpy(&value, fp->_st[i].significand, sizeof value);
        floating += printed("  %d: %e\n", i, value);
    }
    EXPECT_EQ(block(log, "Floating Point State:"), floating);

    std::string extended = "Extended registers:";
    const auto* bytes = reinterpret_cast<const unsigned char*>(fp);
    // Lays the 512 bytes out as 32 lines of 16. A line end goes before bytes 0, 16, 32 and so on,
    // a space before each other fourth byte, and nothing elsewhere, so a line reads as four groups
    // of eight digits.
    for (int i = 0; i < 512; ++i) extended += printed("%s%02x", i % 16 == 0 ? "\n" : i % 4 == 0 ? " " : "", bytes[i]);
    EXPECT_NE(log.find(extended + "\n\nModule Addresses:\n"), std::string::npos);

    // The walk starts where the registers stood (the frames themselves are
    // gone by now: the child tests judge the walk).
    EXPECT_NE(log.find(printed("Stack Dump:\nCurrent Address: %08lx\n", fake->reg(REG_RIP))), std::string::npos);
}

struct SExceptionCase {
    const char* name;
    int signal;
    int code;
    // Relative to the stack pointer when nearStack.
    uintptr_t address;
    // Set when the real address can only be worked out once the registers have been captured.
    bool nearStack;
    // Reaches the handler only through the page-fault error code in the context, not through the
    // signal's details.
    bool write;
    const char* description;
    // Empty: no "Additional Information:" block.
    const char* additional;
};

// The access rows pin down when the address is trusted. Zero, all ones, or a signal sent by a
// process give "read/write at 0x00000000", even where si_addr holds 0x1234; the other faults name
// the direction and the address. SIGBUS shares the SIGSEGV text, and a signal or code without a
// text of its own falls back to "Unknown exception code."
const SExceptionCase kExceptionCases[] = {
    {"null read", SIGSEGV, SEGV_MAPERR, 0, false, false, kAccessViolationText,
     "Attempted to read/write at 0x00000000\n"},
    {"null write", SIGSEGV, SEGV_MAPERR, 0, false, true, kAccessViolationText,
     "Attempted to read/write at 0x00000000\n"},
    {"write", SIGSEGV, SEGV_ACCERR, 0x1234, false, true, kAccessViolationText, "Attempted to write at 0x00001234\n"},
    {"read, 64-bit", SIGBUS, BUS_ADRERR, 0x7f00deadbeef, false, false, kAccessViolationText,
     "Attempted to read at 0x7f00deadbeef\n"},
    {"all ones", SIGSEGV, SEGV_MAPERR, ~uintptr_t{0}, false, false, kAccessViolationText,
     "Attempted to read/write at 0x00000000\n"},
    {"sent by a process", SIGSEGV, SI_USER, 0x1234, false, true, kAccessViolationText,
     "Attempted to read/write at 0x00000000\n"},
    {"stack", SIGSEGV, SEGV_MAPERR, 8, true, true, "The thread used up its stack.", "0x00000001\n"},
    {"integer division", SIGFPE, FPE_INTDIV, 0, false, false,
     "The thread tried to divide an integer value by an integer divisor of zero.", ""},
    {"float division", SIGFPE, FPE_FLTDIV, 0, false, false,
     "The thread tried to divide a floating-point value by a floating-point divisor of zero.", ""},
    {"float overflow", SIGFPE, FPE_FLTOVF, 0, false, false, "Unknown exception code.", ""},
    {"invalid instruction", SIGILL, ILL_ILLOPN, 0, false, false, "The thread tried to execute an invalid instruction.",
     ""},
    {"breakpoint", SIGTRAP, TRAP_BRKPT, 0, false, false, "A breakpoint was encountered.", ""},
    {"abort", SIGABRT, SI_TKILL, 0, false, false, "Unknown exception code.", ""},
};

TEST_F(CrashLogTest, EachSignalHasItsDescriptionAndParameters) {
    for (const SExceptionCase& c : kExceptionCases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_unique<SFakeCrash>(c.signal, c.code, c.address, c.write);
        uintptr_t address = c.address;
        if (c.nearStack) {
            // Places the fault 8 bytes below the captured stack pointer: with RSP at
            // 0x7ffc00001000 the address is 0x7ffc00000ff8. The change reaches the handler because
            // the crash record holds a pointer to info, not a copy.
            address = fake->reg(REG_RSP) - c.address;
            fake->info.si_addr = reinterpret_cast<void*>(address);
        }
        const std::string log = write(fake->crash);
        EXPECT_NE(log.find(std::string("):\n\n") + c.description + "\n\n"), std::string::npos) << log.substr(0, 400);
        // Built as one unbroken piece from the description to the closing sentence. For a row
        // without parameters the two must be adjacent, which also proves that no "Additional
        // Information:" block was written.
        std::string expected = std::string(c.description) + "\n\n";
        if (*c.additional) {
            expected += std::string("Additional Information:\n") + c.additional;
            // The stack case has a second value on a line of its own, the faulting address, which
            // differs from run to run and so cannot stand in the table.
            if (c.nearStack) expected += printed("0x%08lx\n", address);
            expected += "\n";
        }
        expected += "The exception is continuable.\n\n";
        EXPECT_NE(log.find(expected), std::string::npos) << log.substr(0, 400);
    }
}

// The last three rows probe the edges of the table: zero, the code just after 0xC0000096 and the
// one just before 0x80000002 must all fall back to the unknown text.
TEST(CrashDescriptions, EveryCodeHasItsTextAndOthersAreUnknown) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x80000002, "The thread tried to read or write data that is misaligned on hardware that does not provide "
                     "alignment. For example, 16-bit values must be aligned on 2-byte boundaries; 32-bit values on "
                     "4-byte boundaries, and so on."},
        {0x80000003, "A breakpoint was encountered."},
        {0x80000004,
         "A trace trap or other single-instruction mechanism signaled that one instruction has been executed."},
        {0xC0000005, kAccessViolationText},
        {0xC0000006, "The thread tried to access a page that was not present, and the system was unable to load the "
                     "page. For example, this exception might occur if a network connection is lost while running a "
                     "program over the network."},
        {0xC000001D, "The thread tried to execute an invalid instruction."},
        {0xC0000025, "The thread tried to continue execution after a noncontinuable exception occurred."},
        {0xC0000026, "An exception handler returned an invalid disposition to the exception dispatcher. Programmers "
                     "using a high-level language such as C should never encounter this exception."},
        {0xC000008C, "The thread tried to access an array element that is out of bounds and the underlying hardware "
                     "supports bounds checking."},
        {0xC000008D, "One of the operands in a floating-point operation is denormal. A denormal value is one that is "
                     "too small to represent as a standard floating-point value."},
        {0xC000008E, "The thread tried to divide a floating-point value by a floating-point divisor of zero."},
        {0xC000008F, "The result of a floating-point operation cannot be represented exactly as a decimal fraction."},
        {0xC0000090, "This exception represents any floating-point exception not included in this list."},
        {0xC0000091, "The exponent of a floating-point operation is greater than the magnitude allowed by the "
                     "corresponding type."},
        {0xC0000092, "The stack overflowed or underflowed as the result of a floating-point operation."},
        {0xC0000093, "The exponent of a floating-point operation is less than the magnitude allowed by the "
                     "corresponding type."},
        {0xC0000094, "The thread tried to divide an integer value by an integer divisor of zero."},
        {0xC0000095, "The result of an integer operation caused a carry out of the most significant bit of the result."},
        {0xC0000096, "The thread tried to execute an instruction whose operation is not allowed in the current "
                     "machine mode."},
        {0xC00000FD, "The thread used up its stack."},
        {0, "Unknown exception code."},
        {0xC0000097, "Unknown exception code."},
        {0x80000001, "Unknown exception code."},
    };
    for (const auto& [code, text] : cases) EXPECT_STREQ(CCrashHandler::getExceptionDescription(code), text) << code;
}

TEST_F(CrashLogTest, WithoutRegistersTheLogHasNoModuleNorContextNorStack) {
    siginfo_t info{};
    info.si_code = SI_USER;
    SCrashContext crash;
    // Only the signal and its details are filled in; pContext keeps the value SCrashContext gives
    // it.
    crash.nSignal = SIGABRT;
    crash.pInfo = &info;
    const std::string log = write(crash);
    // The whole opening is compared in one piece, so the module list has to follow the empty
    // context directly. Modules are still listed, since they do not depend on the registers.
    EXPECT_EQ(log.rfind("Brindell Vistalume 1.0.0\n\n\nFatal Exception at 0x00000000 (, base address: 0x00000000):\n\n"
                        "Unknown exception code.\n\nThe exception is continuable.\n\nContext:\n\nModule Addresses:\n",
                        0),
              0u)
        << log.substr(0, 300);
    EXPECT_EQ(log.find("Stack Dump:"), std::string::npos);
    // In lower case this matches the segment, integer, control and extended headings alike.
    EXPECT_EQ(log.find("registers:"), std::string::npos);
}

TEST_F(CrashLogTest, ModuleLinesKeepLongNamesWholeAndPadShortOnes) {
    auto fake = std::make_unique<SFakeCrash>(SIGSEGV, SEGV_MAPERR, 0, false);
    const std::string log = write(fake->crash);
    // The first line of the block is the heading itself, which the loop below must not see; it is
    // read and dropped first.
    const std::string modules = block(log, "Module Addresses:\n");
    std::istringstream lines(modules);
    std::string line;
    std::getline(lines, line);
    int count = 0;
    const std::regex shape("^ *([^ ].*) : ([0-9a-f]{8,})-([0-9a-f]{8,})$");
    while (std::getline(lines, line) && !line.empty()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        // A name shorter than twelve characters is padded on the left, so the separator always
        // starts at column 12: "libc.so.6" has nine characters and gets three spaces. A longer
        // name starts at column 0 and pushes the separator to the right.
        if (m[1].length() < 12) { EXPECT_EQ(line.find(" : "), 12u) << line; }
        else EXPECT_EQ(line.find(m[1].str() + " : "), 0u) << line;
        EXPECT_LT(std::stoull(m[2].str(), nullptr, 16), std::stoull(m[3].str(), nullptr, 16)) << line;
        ++count;
    }
    // Shows that the loop really judged some lines instead of ending at once.
    EXPECT_GT(count, 2);
    // The test program's own name is longer than twelve characters.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    // A precondition of the next check: with a short name the line would start with spaces and the
    // search would fail for the wrong reason.
    ASSERT_GT(exe.size(), 12u);
    EXPECT_NE(modules.find("\n" + exe + " : "), std::string::npos);
    EXPECT_NE(modules.find(" libc.so.6 : "), std::string::npos);
}

TEST_F(CrashLogTest, TheLogReplacesAnOlderOneAndLinksInItsWay) {
    auto fake = std::make_unique<SFakeCrash>(SIGILL, ILL_ILLOPN, 0, false);
    const std::string victim = m_folder / "victim.txt";
    const std::string tmpVictim = m_folder / "tmp-victim.txt";
    peru_test::writeFile(victim, "keep me");
    peru_test::writeFile(tmpVictim, "keep me too");
    struct SSetup {
        const char* name;
        std::function<void()> make;
    };
    const SSetup setups[] = {
        {"older log", [&] { peru_test::writeFile(m_log, std::string(100000, 'x')); }},
        {"link at the log", [&] { std::filesystem::create_symlink(victim, m_log); }},
        {"link at the temporary name", [&] { std::filesystem::create_symlink(tmpVictim, m_log + ".tmp"); }},
        {"dangling link at the log", [&] { std::filesystem::create_symlink(m_folder / "nowhere", m_log); }},
    };
    for (const SSetup& setup : setups) {
        SCOPED_TRACE(setup.name);
        // Removing a link deletes the link and leaves its target, so the victims keep their
        // content between setups. Both names must be free, because create_symlink throws when its
        // path already exists.
        std::filesystem::remove(m_log);
        std::filesystem::remove(m_log + ".tmp");
        setup.make();
        const std::string log = write(fake->crash);
        EXPECT_EQ(log.rfind("Brindell Vistalume 1.0.0\n", 0), 0u);
        EXPECT_EQ(log.find("xxxx"), std::string::npos);
        struct stat info {};
        ASSERT_EQ(::lstat(m_log.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Asked through symlink_status, because a plain exists() follows links and would report a
        // leftover dangling link as absent.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(m_log + ".tmp")));
        EXPECT_EQ(peru_test::readFile(victim), "keep me");
        EXPECT_EQ(peru_test::readFile(tmpVictim), "keep me too");
        // Opening the dangling link for creation would have made its target appear here.
        EXPECT_FALSE(std::filesystem::exists(m_folder / "nowhere"));
    }
}

TEST_F(CrashLogTest, AFolderThatCannotBeWrittenGetsNothing) {
    auto fake = std::make_unique<SFakeCrash>(SIGILL, ILL_ILLOPN, 0, false);
    // Four ways to fail: a missing folder, a place where files cannot be created, a name far
    // beyond the file system's length limit, and an empty path.
    for (const std::string& path : {m_folder / "missing/crashlog.log", std::string("/proc/crashlog.log"),
                                    m_folder / std::string(5000, 'a'), std::string()}) {
        m_handler->writeCrashLog(path.c_str(), fake->crash);
        std::error_code error;
        // The overload with an error code does not throw for the overlong name, and the message
        // gives only the length rather than 5000 letters.
        EXPECT_FALSE(std::filesystem::exists(path, error)) << path.size();
    }
    // Also catches a temporary file left behind by a failed attempt.
    EXPECT_TRUE(std::filesystem::is_empty(m_folder.path()));
}

// --- the handler's own formatting, judged by printf ---

std::string collected(const std::function<void(CCrashText&)>& fill) {
    char buffer[4096];
    // With -1 as the descriptor nothing is written out; the text stays in the buffer and is read
    // back from there, so a case must fit into 4096 bytes.
    CCrashText text(buffer, sizeof buffer, -1);
    fill(text);
    return std::string(text.data(), text.size());
}

TEST(CrashText, ScientificMatchesPrintf) {
    // Picks edges of rounding and range. For example, 9999999.5 lies exactly halfway, and rounding
    // it to even carries through all the nines to 1.000000e+07. Signed zeros, infinities and NaNs
    // check the special spellings.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.5,
                                  0.1,
                                  9.9999995,
                                  9.9999994999,
                                  9999999.5,
                                  1234565.0,
                                  1234575.0,
                                  1e-300,
                                  123456789012345678.0,
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  DBL_TRUE_MIN,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(54);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t bits = random();
        double value;
        // Uses random bits rather than random numbers, which spreads the values over the whole
        // exponent range.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    // Multiples of 1/131072 have short exact decimal forms, so some fall exactly between two
    // results. 384/131072 is 0.0029296875, halfway between 2.929687e-03 and 2.929688e-03, and
    // printf takes the even last digit, 8.
    for (int i = 0; i < 2000; ++i) values.push_back(std::ldexp(static_cast<double>(random() % 100000), -17));
    for (double value : values) {
        // On failure the value is also shown in hexadecimal form, which is exact where %e is
        // rounded.
        EXPECT_EQ(collected([&](CCrashText& t) { t.scientific(value); }), printed("%e", value))
            << printed("%a", value);
    }
}

TEST(CrashText, IntegersAndTextsMatchPrintf) {
    const uint64_t hexValues[] = {0, 1, 0x1234, 0xdeadbeef, 0x7fffdeadbeef, ~uint64_t{0}};
    for (uint64_t value : hexValues) {
        for (int width : {2, 8}) {
            // The width is a minimum: 0x1234 gives "1234" for width 2 and "00001234" for width 8.
            EXPECT_EQ(collected([&](CCrashText& t) { t.hex(value, width); }), printed("%0*lx", width, value));
        }
    }
    // The smallest value is the hard one, since its magnitude does not fit into int64_t.
    for (int64_t value : {int64_t{0}, int64_t{7}, int64_t{-12}, std::numeric_limits<int64_t>::min(),
                          std::numeric_limits<int64_t>::max()}) {
        EXPECT_EQ(collected([&](CCrashText& t) { t.decimal(value); }), printed("%ld", value));
    }
    // The four names have 0, 9, 12 and 18 characters and so need 12, 3, 0 and 0 spaces.
    for (const char* name : {"", "libc.so.6", "exactly12chr", "editor_crash_tests"}) {
        EXPECT_EQ(collected([&](CCrashText& t) { t.rightAligned(name, 12); }), printed("%12s", name));
    }
}

TEST(CrashText, LongTextsPassThroughTheSmallBufferWhole) {
    peru_test::CTempFolder folder;
    const std::string path = folder / "out.txt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The loop produces 4390 bytes through these 16, so the buffer has to be emptied to the file
    // many times, often in the middle of a line.
    char buffer[16];
    CCrashText text(buffer, sizeof buffer, fd);
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        text.text("line ");
        text.decimal(i);
        text.character('\n');
        expected += "line " + std::to_string(i) + "\n";
    }
    // Writes out what is still in the buffer; it must come before the close, or the last bytes
    // would be missing from the file.
    text.flush();
    ::close(fd);
    EXPECT_FALSE(text.hasFailed());
    EXPECT_EQ(peru_test::readFile(path), expected);

    char small[8];
    // Without a descriptor a full buffer cannot be emptied: the first eight of the ten characters
    // are kept, the rest is dropped and the failure is recorded. All eight bytes hold text, so the
    // result must be read with its size and not as a terminated string.
    CCrashText cut(small, sizeof small, -1);
    cut.text("0123456789");
    EXPECT_TRUE(cut.hasFailed());
    EXPECT_EQ(std::string(cut.data(), cut.size()), "01234567");

    // A descriptor that is not open: the text reports the lost bytes.
    CCrashText failing(buffer, sizeof buffer, 999);
    failing.text(std::string(100, 'x').c_str());
    failing.flush();
    EXPECT_TRUE(failing.hasFailed());
}

// --- the signal-time code's symbols ---

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        // Drops empty parts, so a trailing or doubled separator adds nothing: "a::b:" gives a and
        // b.
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

TEST(CrashLogSymbols, SignalTimeCodeCallsNoHeapNorStdio) {
    const std::vector<std::string> objects = split(CRASH_LOG_OBJECTS, ':');
    // Stops when the list is not the expected two object files, since fewer names would make the
    // check below pass too easily.
    ASSERT_EQ(objects.size(), 2u);
    // Matched against whole names. The _Zn and _Zd patterns are the mangled operator new and
    // delete with their array forms, and the printf pattern also covers variants such as
    // __snprintf_chk.
    const std::regex forbidden(
        "^(malloc|calloc|realloc|free|aligned_alloc|posix_memalign|memalign|valloc|pvalloc|strdup|strndup|"
        "_Zn[wa].*|_Zd[la].*|__cxa_allocate_exception|__cxa_throw|"
        "[a-z_]*printf.*|f(open|open64|close|write|read|puts|putc|flush|gets|getc)|puts|putchar|perror|"
        "stdin|stdout|stderr|_IO_.*|__overflow|__uflow|syslog|localtime|gmtime|strerror|dlopen|dlsym)$");
    std::vector<std::string> all;
    for (const std::string& object : objects) {
        // -u lists only the symbols an object needs from elsewhere, so this judges the calls made
        // directly by these two files and not what the called functions do inside.
        const std::string symbols = peru_test::commandOutput("nm -u --format=posix '" + object + "'");
        for (const std::string& line : split(symbols, '\n')) {
            // In this format the name comes first on the line, followed by a space and the symbol
            // type.
            const std::string name = line.substr(0, line.find(' '));
            // Versioned names (open@GLIBC_2.2.5) count as their base.
            all.push_back(name.substr(0, name.find('@')));
        }
    }
    for (const std::string& name : all) EXPECT_FALSE(std::regex_match(name, forbidden)) << name;
    // nm saw the right files: the calls the handler does make.
    for (const char* used : {"open", "write", "rename", "fsync", "process_vm_readv", "sigaction", "raise"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), used), all.end()) << used;
    }
}

}  // namespace
