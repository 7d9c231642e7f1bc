// Alternate signal stacks: every thread the library starts has one, handlers
// installed with SA_ONSTACK run on it, and the previous stack comes back.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdint>

#include "ThreadTestHelpers.h"
#include "base/win32/SignalStack.h"

using peru::win32::CAlternateSignalStack;

namespace {

// A null first argument only queries. The answer is about the calling thread, so this must run on
// the thread under test.
stack_t currentStack() {
    stack_t stack{};
    EXPECT_EQ(::sigaltstack(nullptr, &stack), 0);
    return stack;
}

// Written inside the signal handler, possibly on another thread than the one that checks them,
// hence atomic.
std::atomic<bool> g_onAlternateStack{false};
std::atomic<uintptr_t> g_handlerLocal{0};

void recordStack(int) {
    stack_t stack{};
    ::sigaltstack(nullptr, &stack);
    // The system reports SS_ONSTACK only while the caller is running on the alternate stack.
    g_onAlternateStack = (stack.ss_flags & SS_ONSTACK) != 0;
    // The address of a local shows where the handler's frame really lies, independently of the
    // flag.
    volatile char local = 0;
    g_handlerLocal = reinterpret_cast<uintptr_t>(&local);
}

// Installs recordStack for SIGUSR2 with SA_ONSTACK for the test's duration.
class CUsr2Handler {
public:
    CUsr2Handler() {
        struct sigaction action {};
        action.sa_handler = &recordStack;
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR2, &action, &m_old);
    }
    ~CUsr2Handler() { ::sigaction(SIGUSR2, &m_old, nullptr); }

private:
    struct sigaction m_old {};
};

TEST(AlternateSignalStack, LibraryThreadsRunHandlersOnTheirOwnStack) {
    CUsr2Handler handler;
    g_onAlternateStack = false;
    stack_t seen{};
    peru::P<peru::IThread> thread = peru_test::startThread([&] {
        // seen is filled on the new thread and read only after join, so it needs no lock. raise
        // then delivers the signal to this same thread.
        seen = currentStack();
        ::raise(SIGUSR2);
    });
    thread->join();
    EXPECT_EQ(seen.ss_flags & SS_DISABLE, 0);
    EXPECT_EQ(seen.ss_size, CAlternateSignalStack::getSize());
    EXPECT_GE(seen.ss_size, size_t{64 * 1024});
    EXPECT_TRUE(g_onAlternateStack);
    const uintptr_t base = reinterpret_cast<uintptr_t>(seen.ss_sp);
    EXPECT_GE(g_handlerLocal.load(), base);
    EXPECT_LT(g_handlerLocal.load(), base + seen.ss_size);
}

TEST(AlternateSignalStack, NestedStacksPutThePreviousOneBack) {
    const stack_t before = currentStack();
    {
        CAlternateSignalStack outer;
        ASSERT_TRUE(outer.isInstalled());
        const stack_t outerStack = currentStack();
        EXPECT_NE(outerStack.ss_sp, before.ss_sp);
        {
            CAlternateSignalStack inner;
            ASSERT_TRUE(inner.isInstalled());
            // Inner must bring its own memory; sharing outer's would leave nothing to tell apart
            // when it is put back.
            EXPECT_NE(currentStack().ss_sp, outerStack.ss_sp);
        }
        EXPECT_EQ(currentStack().ss_sp, outerStack.ss_sp);
        EXPECT_EQ(currentStack().ss_size, outerStack.ss_size);
    }
    const stack_t after = currentStack();
    EXPECT_EQ(after.ss_flags & SS_DISABLE, before.ss_flags & SS_DISABLE);
    // The address of a disabled stack means nothing, so it is compared only if the thread had a
    // stack before.
    if ((before.ss_flags & SS_DISABLE) == 0) {
        EXPECT_EQ(after.ss_sp, before.ss_sp);
    }
}

TEST(AlternateSignalStack, OneMadeOnAnyThreadCarriesItsHandlers) {
    CUsr2Handler handler;
    // Here the test's own thread gets its stack by hand instead of from the library's thread
    // start.
    CAlternateSignalStack stack;
    ASSERT_TRUE(stack.isInstalled());
    g_onAlternateStack = false;
    ::raise(SIGUSR2);
    EXPECT_TRUE(g_onAlternateStack);
    const stack_t current = currentStack();
    const uintptr_t base = reinterpret_cast<uintptr_t>(current.ss_sp);
    EXPECT_GE(g_handlerLocal.load(), base);
    EXPECT_LT(g_handlerLocal.load(), base + current.ss_size);
}

}  // namespace
