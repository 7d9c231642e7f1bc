// An alternate signal stack for the calling thread, so that a crash handler
// installed with SA_ONSTACK still runs after the thread has used up its own
// stack.
#pragma once

#include <signal.h>

#include <cstddef>

namespace peru::win32 {

class CAlternateSignalStack {
public:
    // Gives the calling thread a stack of its own for signal handlers; when
    // that fails the thread simply keeps whatever it had.
    CAlternateSignalStack();
    // Puts the thread's previous alternate stack back; runs on the thread
    // that made the object, outside any signal handler.
    ~CAlternateSignalStack();
    CAlternateSignalStack(const CAlternateSignalStack&) = delete;
    CAlternateSignalStack& operator=(const CAlternateSignalStack&) = delete;

    bool isInstalled() const { return m_bInstalled; }
    // The usable bytes of every such stack.
    static size_t getSize();

private:
    void* m_pMapping = nullptr;
    size_t m_nMapping = 0;
    stack_t m_previous{};
    bool m_bInstalled = false;
};

}  // namespace peru::win32
