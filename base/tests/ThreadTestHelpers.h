// Helpers for tests of threads: a library thread that runs a function, and
// waiting for a condition without a fixed sleep.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/ThreadManager.h"

namespace peru_test {

class CFunctionWork : public peru::CObject {
public:
    explicit CFunctionWork(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void run() { m_fn(); }

private:
    std::function<void()> m_fn;
};

// The thread keeps the work alive (counted) while the thread object lives.
inline peru::P<peru::IThread> startThread(std::function<void()> fn) {
    auto work = peru::makeObject<CFunctionWork>(std::move(fn));
    peru::P<peru::IThread> thread;
    peru::getThreadManager()->createThread(
        thread, peru::SThreadParams::bind<&CFunctionWork::run>(work.get(), work.get(), true));
    return thread;
}

// Polls until the condition holds; false after a generous limit.
template <class F>
bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace peru_test
