// Tells a test whether a worker thread has ended, not merely finished its
// work: mark() from code the worker runs; the mark clears only once the
// thread's own clean-up has run, and that clean-up is held back a little, so
// a caller that goes on without waiting for the thread still sees it there.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace peru_test {

class CThreadEnd {
public:
    // On the thread to watch; more than once is fine.
    void mark() {
        thread_local SExitHook hook;
        m_pState->running.fetch_add(1);
        m_pState->marked.store(true);
        hook.marks.push_back(m_pState);
    }
    // Marked at least once, and every marked thread has ended.
    bool hasEnded() const { return m_pState->marked.load() && m_pState->running.load() == 0; }
    bool wasMarked() const { return m_pState->marked.load(); }

private:
    struct SState {
        std::atomic<bool> marked{false};
        std::atomic<int> running{0};
    };
    struct SExitHook {
        std::vector<std::shared_ptr<SState>> marks;
        ~SExitHook() {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (const auto& state : marks) state->running.fetch_sub(1);
        }
    };

    std::shared_ptr<SState> m_pState = std::make_shared<SState>();
};

}  // namespace peru_test
