// Process singletons: built once on first use under the singleton mutex,
// released at exit in the reverse order in which they were built.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "base/object/Pointer.h"

namespace peru {

class IMutex;

// The mutex that serialises the construction of every singleton.
IMutex* getSingletonMutex();

namespace detail {
void lockSingletonMutex();
void unlockSingletonMutex();
[[noreturn]] void throwSingletonRecursion();
}  // namespace detail

template <class I>
class TSingletonHolder {
public:
    static constexpr uint32_t kMark1 = 0x3d92a405;
    static constexpr uint32_t kMark2 = 0x73df5089;

    constexpr TSingletonHolder() noexcept = default;

    bool isBuilt() const noexcept {
        return m_nMark1.load(std::memory_order_acquire) == kMark1 &&
               m_nMark2.load(std::memory_order_acquire) == kMark2;
    }
    I* getInstance() const noexcept { return m_instance.get(); }

    // Runs the creator unless another construction already did. A creator
    // that throws leaves the holder unbuilt and free for the next caller.
    template <class Creator>
    void build(Creator creator, void (*releaseAtExit)()) {
        detail::lockSingletonMutex();
        struct SUnlock {
            ~SUnlock() { detail::unlockSingletonMutex(); }
        } unlock;
        if (m_bCreated) return;
        m_bCreated = true;
        clearMarks();
        try {
            P<I> instance = creator();
            m_instance.take(instance);
        } catch (...) {
            m_bCreated = false;
            throw;
        }
        m_nMark1.store(kMark1, std::memory_order_release);
        m_nMark2.store(kMark2, std::memory_order_release);
        std::atexit(releaseAtExit);
    }

    void destroy() noexcept {
        clearMarks();
        m_bDestroyed = true;
        m_instance.reset();
    }
    bool isDestroyed() const noexcept { return m_bDestroyed; }

private:
    void clearMarks() noexcept {
        m_nMark1.store(0, std::memory_order_relaxed);
        m_nMark2.store(0, std::memory_order_relaxed);
    }

    P<I> m_instance;
    std::atomic<uint32_t> m_nMark1{0};
    std::atomic<uint32_t> m_nMark2{0};
    bool m_bCreated = false;
    bool m_bDestroyed = false;
};

// One singleton: TSingleton<I, creator>::get() is its accessor.
template <class I, P<I> (*Creator)()>
class TSingleton {
public:
    static I* get() {
        if (s_holder.isBuilt()) return s_holder.getInstance();
        s_holder.build(Creator, &releaseAtExit);
        // Still unbuilt after the build returned: the creator asked for its
        // own singleton on this thread, which can never finish.
        if (!s_holder.isBuilt()) detail::throwSingletonRecursion();
        return s_holder.getInstance();
    }

    // As get, but null once the instance was released at exit, for code
    // that may still run during exit and has a fallback.
    static I* getUnlessReleased() { return s_holder.isDestroyed() ? nullptr : get(); }

private:
    static void releaseAtExit() { s_holder.destroy(); }
    static inline TSingletonHolder<I> s_holder;
};

}  // namespace peru
