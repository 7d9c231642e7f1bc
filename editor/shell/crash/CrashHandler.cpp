// The crash handler's life: made and installed once at start-up, outside any
// signal handler (what runs at crash time is in CrashLog.cpp).
#include "editor/shell/crash/CrashHandler.h"

#include <signal.h>

#include <cstring>
#include <new>

#include "base/win32/SignalStack.h"
#include "editor/shell/crash/CrashText.h"

namespace med {

namespace {

void copyLimited(char* out, const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    const size_t kept = length < CCrashHandler::kMaxTextLength ? length : CCrashHandler::kMaxTextLength;
    std::memcpy(out, text ? text : "", kept);
    out[kept] = '\0';
}

}  // namespace

CCrashHandler::CCrashHandler(const char* productName, const char* version) {
    copyLimited(m_szProductName, productName);
    copyLimited(m_szVersion, version);
}

CCrashHandler::~CCrashHandler() = default;

void CCrashHandler::destroy() { delete this; }

ICrashHandler* createCrashHandler(const char* productName, const char* version) {
    return new (std::nothrow) CCrashHandler(productName, version);
}

bool installCrashHandler(const char* path, const char* productName, const char* version) {
    // Kept for the rest of the process: a crash may come at any time.
    static ICrashHandler* handler = nullptr;
    if (!handler) handler = createCrashHandler(productName, version);
    if (!handler || !path || !setCrashLogTarget(handler, path)) return false;
    // Threads the base library starts make their own; this one is the
    // calling (main) thread's for good.
    static peru::win32::CAlternateSignalStack mainStack;

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &handleCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // The other crash signals wait while one is handled.
    sigemptyset(&action.sa_mask);
    static const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    bool installed = true;
    for (int signal : kSignals) installed = ::sigaction(signal, &action, nullptr) == 0 && installed;
    return installed;
}

}  // namespace med
