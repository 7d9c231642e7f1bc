// The crash handler: when a thread of the program crashes (a bad memory
// access, a stack overflow, a division by zero, an invalid instruction, a
// trap or an abort), a signal handler on the thread's alternate stack writes
// the plain-text crash log "crashlog.log" (product and version, the faulting
// address and module, a description, the registers, the mapped files and a
// raw dump of the stack frames) and the process then dies by its signal.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

namespace med {

class CCrashText;

// What a crash hands to the handler: the signal with its details and the
// registers of the interrupted thread (either may be null).
struct SCrashContext {
    int nSignal = 0;
    const siginfo_t* pInfo = nullptr;
    const ucontext_t* pContext = nullptr;
};

class ICrashHandler {
public:
    virtual ~ICrashHandler() = default;
    virtual void destroy() = 0;
    // Replaces the log at path (UTF-8) with the report of the crash; safe
    // inside a signal handler; never throws. Nothing is written when the
    // file cannot be made.
    virtual void writeCrashLog(const char* path, const SCrashContext& crash) = 0;
};

// A mapped file of the process: from the lowest start to the highest end of
// its mappings, named by its base name.
struct SModuleEntry {
    uintptr_t nBase = 0;
    uintptr_t nEnd = 0;
    char szName[256] = {};
};

class CCrashHandler : public ICrashHandler {
public:
    // Exception codes the log describes.
    static constexpr uint32_t kAccessViolation = 0xC0000005;
    static constexpr uint32_t kStackOverflow = 0xC00000FD;
    static constexpr uint32_t kIntegerDivideByZero = 0xC0000094;
    static constexpr uint32_t kFloatDivideByZero = 0xC000008E;
    static constexpr uint32_t kIllegalInstruction = 0xC000001D;
    static constexpr uint32_t kBreakpoint = 0x80000003;
    // A crash no code names: "Unknown exception code.".
    static constexpr uint32_t kUnknownCode = 0;

    // Texts longer than the handler keeps are cut.
    CCrashHandler(const char* productName, const char* version);
    ~CCrashHandler() override;
    void destroy() override;
    void writeCrashLog(const char* path, const SCrashContext& crash) override;

    // Whether a mapped file holds the address.
    bool findModule(uintptr_t address, SModuleEntry& module) const;
    // "Module Addresses:" and one line per mapped file.
    void getModuleList(CCrashText& out) const;
    // "Stack Dump:" and the frames found by a frame-pointer walk.
    void getStackDump(CCrashText& out, const ucontext_t* context) const;
    static const char* getExceptionDescription(uint32_t code);
    static uint32_t getExceptionCode(const SCrashContext& crash);
    // The report; module is null when no mapped file holds the address.
    void buildReport(CCrashText& out, const SModuleEntry* module, const SCrashContext& crash) const;

    static constexpr size_t kMaxTextLength = 127;

private:
    char m_szProductName[kMaxTextLength + 1] = {};
    char m_szVersion[kMaxTextLength + 1] = {};
};

// A new handler; null when memory is short.
ICrashHandler* createCrashHandler(const char* productName, const char* version);

// Makes the process's crash handler for the log at path (UTF-8): from now on
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGABRT on any thread write
// the log and end the process by that signal. Gives the calling thread (the
// main thread) an alternate signal stack; the threads the base library
// starts have their own. Call once, early, on the main thread. false when
// the path is too long or the handler cannot be made.
bool installCrashHandler(const char* path, const char* productName, const char* version);

// The signal handler itself and the log it writes to (used by the install).
void handleCrashSignal(int signal, siginfo_t* info, void* context);
bool setCrashLogTarget(ICrashHandler* handler, const char* path);

}  // namespace med
