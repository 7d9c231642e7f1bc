// How often a thread of this process wakes, as the kernel counts it: a test
// can tell a thread that sleeps until it is needed from one that polls.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace peru_test {

// The kernel's ids of this process's threads.
inline std::set<int> threadIds() {
    // Runtimes such as ThreadSanitizer start a helper thread with the process's
    // first thread: one made and ended here keeps that helper out of every comparison.
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        try {
            ids.insert(std::stoi(entry.path().filename().string()));
        } catch (...) {
        }
    }
    return ids;
}

// The one thread that has come since before; 0 when there is not exactly one.
inline int newThread(const std::set<int>& before) {
    int found = 0;
    for (int id : threadIds()) {
        if (before.count(id)) continue;
        if (found) return 0;
        found = id;
    }
    return found;
}

// How often the thread has blocked of its own accord (each sleep or wait
// that put it off the processor); -1 once it is gone.
inline long voluntarySwitches(int thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1;
}

// Whether the thread is asleep right now (state S).
inline bool isSleeping(int thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// The thread's wake-ups while the caller lets about that long pass, counted
// from a moment it sleeps; -1 when it never settled into a sleep.
inline long wakeupsWhileWaiting(int thread, int milliseconds) {
    const auto settleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!isSleeping(thread)) {
        if (std::chrono::steady_clock::now() > settleEnd) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const long before = voluntarySwitches(thread);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return voluntarySwitches(thread) - before;
}

}  // namespace peru_test
