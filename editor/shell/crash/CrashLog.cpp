// The crash log: everything here runs inside the signal handler of a
// crashing thread, so it uses fixed buffers, its own number formatting and
// only async-signal-safe system calls (open, read, write, fsync, rename,
// unlink, close, process_vm_readv, sigaction, raise, pause). It never calls
// malloc, free or stdio; a test checks this file's undefined symbols.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "editor/shell/crash/CrashHandler.h"
#include "editor/shell/crash/CrashText.h"

namespace med {

namespace {

struct SDescription {
    uint32_t nCode;
    const char* szText;
};

const SDescription kDescriptions[] = {
    {0x80000002,
     "The thread tried to read or write data that is misaligned on hardware that does not provide alignment. For "
     "example, 16-bit values must be aligned on 2-byte boundaries; 32-bit values on 4-byte boundaries, and so on."},
    {0x80000003, "A breakpoint was encountered."},
    {0x80000004, "A trace trap or other single-instruction mechanism signaled that one instruction has been executed."},
    {0xC0000005, "The thread tried to read from or write to a virtual address for which it does not have the "
                 "appropriate access."},
    {0xC0000006,
     "The thread tried to access a page that was not present, and the system was unable to load the page. For "
     "example, this exception might occur if a network connection is lost while running a program over the network."},
    {0xC000001D, "The thread tried to execute an invalid instruction."},
    {0xC0000025, "The thread tried to continue execution after a noncontinuable exception occurred."},
    {0xC0000026, "An exception handler returned an invalid disposition to the exception dispatcher. Programmers using "
                 "a high-level language such as C should never encounter this exception."},
    {0xC000008C, "The thread tried to access an array element that is out of bounds and the underlying hardware "
                 "supports bounds checking."},
    {0xC000008D, "One of the operands in a floating-point operation is denormal. A denormal value is one that is too "
                 "small to represent as a standard floating-point value."},
    {0xC000008E, "The thread tried to divide a floating-point value by a floating-point divisor of zero."},
    {0xC000008F, "The result of a floating-point operation cannot be represented exactly as a decimal fraction."},
    {0xC0000090, "This exception represents any floating-point exception not included in this list."},
    {0xC0000091, "The exponent of a floating-point operation is greater than the magnitude allowed by the "
                 "corresponding type."},
    {0xC0000092, "The stack overflowed or underflowed as the result of a floating-point operation."},
    {0xC0000093, "The exponent of a floating-point operation is less than the magnitude allowed by the corresponding "
                 "type."},
    {0xC0000094, "The thread tried to divide an integer value by an integer divisor of zero."},
    {0xC0000095, "The result of an integer operation caused a carry out of the most significant bit of the result."},
    {0xC0000096, "The thread tried to execute an instruction whose operation is not allowed in the current machine "
                 "mode."},
    {0xC00000FD, "The thread used up its stack."},
};

// A fault this close to the stack pointer is the thread running out of stack.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;
constexpr int kMaxFrames = 32;
// A frame whose caller's frame lies further away is dumped only this far.
constexpr uintptr_t kMaxFrameDump = 64 * 1024;
constexpr int kMaxModules = 1024;
// A function without a frame of its own is smaller than this.
constexpr uint64_t kMaxLeafSize = 64 * 1024;

// Reads the process's own memory without faulting; the bytes read.
size_t readMemory(uintptr_t address, void* buffer, size_t length) {
    iovec local{buffer, length};
    iovec remote{reinterpret_cast<void*>(address), length};
    const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

bool readWord(uintptr_t address, uint64_t& value) { return readMemory(address, &value, sizeof value) == sizeof value; }

// Whether the instruction before returnAddress is a direct call to a place at
// or a little below address: then returnAddress is where the function that
// holds address goes back to.
bool isDirectCallInto(uint64_t returnAddress, uint64_t address) {
    unsigned char call[5];
    if (returnAddress < sizeof call || readMemory(returnAddress - sizeof call, call, sizeof call) != sizeof call) {
        return false;
    }
    if (call[0] != 0xE8) return false;
    int32_t offset;
    std::memcpy(&offset, call + 1, sizeof offset);
    const uint64_t target = returnAddress + static_cast<int64_t>(offset);
    return target <= address && address - target < kMaxLeafSize;
}

void copyText(char* out, size_t capacity, const char* text, size_t length) {
    if (length >= capacity) length = capacity - 1;
    for (size_t i = 0; i < length; ++i) out[i] = text[i];
    out[length] = '\0';
}

// The mapped files of the process, read from /proc/self/maps. One crash at a
// time uses it (the signal handler lets one thread in), so it is static
// rather than on the small alternate stack.
struct SModuleTable {
    SModuleEntry entries[kMaxModules];
    // The full path of each entry, told apart by a hash.
    uint64_t hashes[kMaxModules];
    int count = 0;
    // The entry whose mapping holds the wanted address, or -1.
    int found = -1;
    char chunk[4096];
    char line[PATH_MAX + 128];
};
SModuleTable g_modules;

uint64_t pathHash(const char* text, size_t length) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    return hash;
}

bool parseHex(const char*& p, const char* end, uintptr_t& value) {
    const char* start = p;
    value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        value = value * 16 + static_cast<uintptr_t>(digit);
    }
    return p != start;
}

// One line of the maps: "start-end perms offset dev inode   path".
void addMapping(SModuleTable& table, const char* line, size_t length, uintptr_t wanted) {
    const char* p = line;
    const char* end = line + length;
    uintptr_t start = 0, stop = 0;
    if (!parseHex(p, end, start) || p == end || *p != '-') return;
    ++p;
    if (!parseHex(p, end, stop)) return;
    // Skip the permissions, offset, device and inode.
    for (int field = 0; field < 4; ++field) {
        while (p < end && *p == ' ') ++p;
        while (p < end && *p != ' ') ++p;
    }
    while (p < end && *p == ' ') ++p;
    if (p == end || *p != '/') return;
    const char* path = p;
    const size_t pathLength = static_cast<size_t>(end - path);
    const uint64_t hash = pathHash(path, pathLength);
    int index = 0;
    while (index < table.count && table.hashes[index] != hash) ++index;
    if (index == table.count) {
        if (table.count == kMaxModules) return;
        ++table.count;
        table.hashes[index] = hash;
        const char* name = path + pathLength;
        while (name > path && name[-1] != '/') --name;
        SModuleEntry& entry = table.entries[index];
        copyText(entry.szName, sizeof entry.szName, name, static_cast<size_t>(path + pathLength - name));
        entry.nBase = start;
        entry.nEnd = stop;
    } else {
        SModuleEntry& entry = table.entries[index];
        if (start < entry.nBase) entry.nBase = start;
        if (stop > entry.nEnd) entry.nEnd = stop;
    }
    if (wanted >= start && wanted < stop) table.found = index;
}

// Fills the table; false when the maps cannot be read.
bool loadModules(SModuleTable& table, uintptr_t wanted) {
    table.count = 0;
    table.found = -1;
    int fd;
    do fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    size_t lineLength = 0;
    bool lineTooLong = false;
    for (;;) {
        const ssize_t n = ::read(fd, table.chunk, sizeof table.chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = table.chunk[i];
            if (c == '\n') {
                if (!lineTooLong) addMapping(table, table.line, lineLength, wanted);
                lineLength = 0;
                lineTooLong = false;
            } else if (lineLength < sizeof table.line) {
                table.line[lineLength++] = c;
            } else {
                lineTooLong = true;
            }
        }
    }
    if (lineLength > 0 && !lineTooLong) addMapping(table, table.line, lineLength, wanted);
    ::close(fd);
    return true;
}

uint64_t reg(const ucontext_t* context, int index) {
    return static_cast<uint64_t>(context->uc_mcontext.gregs[index]);
}

void hexLine(CCrashText& out, const char* label, uint64_t value) {
    out.text(label);
    out.text("0x");
    out.hex(value, 8);
    out.character('\n');
}

void writeContext(CCrashText& out, const ucontext_t* context) {
    out.text("Context:\n\n");
    if (!context) return;
    // Debug registers and ES and DS are not saved by the kernel, nor the
    // x87 data selector and CR0 state: those lines are left out.
    const auto* fp = context->uc_mcontext.fpregs;
    if (fp) {
        out.text("Floating Point State:\n");
        hexLine(out, "Control:      ", fp->cwd);
        hexLine(out, "Status:       ", fp->swd);
        hexLine(out, "Tag:          ", fp->ftw);
        hexLine(out, "ErrorOffset:  ", fp->rip);
        hexLine(out, "DataOffset:   ", fp->rdp);
        out.text("Registers:\n");
        for (int i = 0; i < 8; ++i) {
            double value;
            std::memcpy(&value, fp->_st[i].significand, sizeof value);
            out.text("  ");
            out.decimal(i);
            out.text(": ");
            out.scientific(value);
            out.character('\n');
        }
        out.character('\n');
    }
    // cs, gs, fs and ss, 16 bits each from the lowest.
    const uint64_t segments = reg(context, REG_CSGSFS);
    out.text("Segment registers:\n");
    hexLine(out, "GS: ", (segments >> 16) & 0xFFFF);
    hexLine(out, "FS: ", (segments >> 32) & 0xFFFF);
    out.character('\n');

    struct SRegister {
        const char* label;
        int index;
    };
    static const SRegister kIntegers[] = {
        {"RAX: ", REG_RAX}, {"RBX: ", REG_RBX}, {"RCX: ", REG_RCX}, {"RDX: ", REG_RDX}, {"RDI: ", REG_RDI},
        {"RSI: ", REG_RSI}, {"R8:  ", REG_R8},  {"R9:  ", REG_R9},  {"R10: ", REG_R10}, {"R11: ", REG_R11},
        {"R12: ", REG_R12}, {"R13: ", REG_R13}, {"R14: ", REG_R14}, {"R15: ", REG_R15},
    };
    out.text("Integer registers:\n");
    for (const SRegister& r : kIntegers) hexLine(out, r.label, reg(context, r.index));
    out.character('\n');

    out.text("Control registers:\n");
    hexLine(out, "RBP:    ", reg(context, REG_RBP));
    hexLine(out, "RIP:    ", reg(context, REG_RIP));
    hexLine(out, "RSP:    ", reg(context, REG_RSP));
    hexLine(out, "SegCS:  ", segments & 0xFFFF);
    hexLine(out, "SegSS:  ", (segments >> 48) & 0xFFFF);
    hexLine(out, "EFlags: ", reg(context, REG_EFL));
    out.character('\n');

    if (fp) {
        // The whole FXSAVE area.
        const auto* bytes = reinterpret_cast<const unsigned char*>(fp);
        out.text("Extended registers:");
        for (int i = 0; i < 512; ++i) {
            if (i % 16 == 0) out.character('\n');
            else if (i % 4 == 0) out.character(' ');
            out.hex(bytes[i], 2);
        }
        out.text("\n\n");
    }
}

// The two parameters of a bad memory access: written (1) or read (0), and
// the address. A signal sent by a process has no fault address.
int getParameters(const SCrashContext& crash, uint64_t parameters[2]) {
    if (crash.nSignal != SIGSEGV && crash.nSignal != SIGBUS) return 0;
    parameters[0] = 0;
    parameters[1] = 0;
    if (crash.pInfo && crash.pInfo->si_code > 0) {
        parameters[1] = reinterpret_cast<uintptr_t>(crash.pInfo->si_addr);
        // Bit 1 of the page-fault error code.
        if (crash.pContext && (reg(crash.pContext, REG_ERR) & 2) != 0) parameters[0] = 1;
    }
    return 2;
}

// One crash at a time: the thread that writes the log, or 0.
std::atomic<pid_t> g_crashingThread{0};
ICrashHandler* g_pHandler = nullptr;
char g_szLogPath[PATH_MAX];
// The log's temporary name; only the thread let in uses it.
char g_szTemporaryPath[PATH_MAX + 8];
char g_lineBuffer[1024];

}  // namespace

const char* CCrashHandler::getExceptionDescription(uint32_t code) {
    for (const SDescription& d : kDescriptions) {
        if (d.nCode == code) return d.szText;
    }
    return "Unknown exception code.";
}

uint32_t CCrashHandler::getExceptionCode(const SCrashContext& crash) {
    const int sigCode = crash.pInfo ? crash.pInfo->si_code : 0;
    switch (crash.nSignal) {
    case SIGSEGV:
    case SIGBUS:
        if (crash.pInfo && crash.pContext && sigCode > 0) {
            const uintptr_t address = reinterpret_cast<uintptr_t>(crash.pInfo->si_addr);
            const uintptr_t sp = reg(crash.pContext, REG_RSP);
            const uintptr_t distance = address > sp ? address - sp : sp - address;
            if (distance < kStackOverflowReach) return kStackOverflow;
        }
        return kAccessViolation;
    case SIGFPE:
        if (sigCode == FPE_INTDIV) return kIntegerDivideByZero;
        if (sigCode == FPE_FLTDIV) return kFloatDivideByZero;
        return kUnknownCode;
    case SIGILL:
        return kIllegalInstruction;
    case SIGTRAP:
        return kBreakpoint;
    default:
        return kUnknownCode;
    }
}

bool CCrashHandler::findModule(uintptr_t address, SModuleEntry& module) const {
    if (!loadModules(g_modules, address) || g_modules.found < 0) return false;
    module = g_modules.entries[g_modules.found];
    return true;
}

void CCrashHandler::getModuleList(CCrashText& out) const {
    if (!loadModules(g_modules, 0)) return;
    out.text("Module Addresses:\n");
    for (int i = 0; i < g_modules.count; ++i) {
        const SModuleEntry& entry = g_modules.entries[i];
        out.rightAligned(entry.szName, 12);
        out.text(" : ");
        out.hex(entry.nBase, 8);
        out.character('-');
        out.hex(entry.nEnd, 8);
        out.character('\n');
    }
}

void CCrashHandler::getStackDump(CCrashText& out, const ucontext_t* context) const {
    if (!context) return;
    out.text("Stack Dump:\n");
    uintptr_t framePointer = reg(context, REG_RBP);
    uint64_t current = reg(context, REG_RIP);
    int frame = 0;
    // A function that made no frame of its own (a leaf that needs no stack)
    // has its return address at the stack pointer, and the frame pointer is
    // still its caller's.
    uint64_t returnAddress = 0;
    if (readWord(reg(context, REG_RSP), returnAddress) && isDirectCallInto(returnAddress, current)) {
        out.text("Current Address: ");
        out.hex(current, 8);
        out.text("\n\n");
        current = returnAddress;
        ++frame;
    }
    bool stopped = false;
    for (; frame < kMaxFrames && !stopped; ++frame) {
        uint64_t caller = 0;
        if (!readWord(framePointer, caller)) break;
        out.text("Current Address: ");
        out.hex(current, 8);
        out.character('\n');
        // The frame runs up to the caller's frame; a chain that does not
        // climb ends here.
        uintptr_t end = framePointer;
        if (caller > framePointer) end = caller - framePointer > kMaxFrameDump ? framePointer + kMaxFrameDump : caller;
        else stopped = true;
        for (uintptr_t row = framePointer; row < end && !stopped; row += 16) {
            unsigned char bytes[16];
            const size_t wanted = end - row < 16 ? end - row : 16;
            const size_t got = readMemory(row, bytes, wanted);
            out.hex(row, 8);
            out.text(": ");
            for (size_t i = 0; i < got; ++i) {
                out.hex(bytes[i], 2);
                out.character(' ');
            }
            out.character('\n');
            if (got < wanted) stopped = true;
        }
        out.character('\n');
        // The return address lies just above the frame pointer.
        if (!readWord(framePointer + 8, current)) current = 0;
        framePointer = caller;
    }
}

void CCrashHandler::buildReport(CCrashText& out, const SModuleEntry* module, const SCrashContext& crash) const {
    out.text(m_szProductName);
    out.character(' ');
    out.text(m_szVersion);
    out.character('\n');

    const uint64_t address = crash.pContext ? reg(crash.pContext, REG_RIP) : 0;
    out.text("\n\nFatal Exception at 0x");
    out.hex(address, 8);
    out.text(" (");
    out.text(module ? module->szName : "");
    out.text(", base address: 0x");
    out.hex(module ? module->nBase : 0, 8);
    out.text("):\n\n");

    const uint32_t code = getExceptionCode(crash);
    out.text(getExceptionDescription(code));
    out.text("\n\n");

    uint64_t parameters[2];
    const int count = getParameters(crash, parameters);
    if (count > 0) {
        out.text("Additional Information:\n");
        if (code == kAccessViolation) {
            if (parameters[1] != 0 && parameters[1] != ~uint64_t{0}) {
                out.text(parameters[0] != 0 ? "Attempted to write at " : "Attempted to read at ");
                hexLine(out, "", parameters[1]);
            } else {
                out.text("Attempted to read/write at 0x00000000\n");
            }
        } else {
            for (int i = 0; i < count; ++i) hexLine(out, "", parameters[i]);
        }
        out.character('\n');
    }
    // A signal's crash is never resumed, but nothing marks it so.
    out.text("The exception is continuable.");
    out.text("\n\n");

    writeContext(out, crash.pContext);
    getModuleList(out);
    out.character('\n');
    getStackDump(out, crash.pContext);
}

void CCrashHandler::writeCrashLog(const char* path, const SCrashContext& crash) {
    const size_t length = crashTextLength(path);
    if (length == 0 || length + 5 > sizeof g_szTemporaryPath) return;
    copyText(g_szTemporaryPath, sizeof g_szTemporaryPath, path, length);
    copyText(g_szTemporaryPath + length, sizeof g_szTemporaryPath - length, ".tmp", 4);

    SModuleEntry module;
    const uintptr_t address = crash.pContext ? reg(crash.pContext, REG_RIP) : 0;
    const bool found = findModule(address, module);

    // A fresh file of our own: whatever lay at the temporary name (a link
    // included) is removed, never written through.
    ::unlink(g_szTemporaryPath);
    int fd;
    do fd = ::open(g_szTemporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return;
    CCrashText out(g_lineBuffer, sizeof g_lineBuffer, fd);
    buildReport(out, found ? &module : nullptr, crash);
    out.flush();
    const bool written = !out.hasFailed() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // rename replaces an older log, or a link in its place, as a whole.
    if (!written || !closed || ::rename(g_szTemporaryPath, path) != 0) ::unlink(g_szTemporaryPath);
}

bool setCrashLogTarget(ICrashHandler* handler, const char* path) {
    const size_t length = crashTextLength(path);
    if (length == 0 || length >= sizeof g_szLogPath) return false;
    copyText(g_szLogPath, sizeof g_szLogPath, path, length);
    g_pHandler = handler;
    return true;
}

void handleCrashSignal(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const pid_t self = ::gettid();
    pid_t writer = 0;
    if (g_crashingThread.compare_exchange_strong(writer, self)) {
        if (g_pHandler) {
            SCrashContext crash;
            crash.nSignal = signal;
            crash.pInfo = info;
            crash.pContext = static_cast<const ucontext_t*>(context);
            g_pHandler->writeCrashLog(g_szLogPath, crash);
        }
    } else if (writer != self) {
        // Another thread writes the log and then ends the process.
        for (;;) ::pause();
    }
    // The default action, taken when the handler returns: the process dies
    // by this signal (a crash inside the handler comes straight here).
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    errno = savedErrno;
    ::raise(signal);
}

}  // namespace med
