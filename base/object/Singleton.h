// Process singletons: built once on first use under the singleton mutex,
// released at exit in the reverse order in which they were built, or kept
// to the very end for those that destructors of static objects may use.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "base/object/Pointer.h"

namespace peru {

class IMutex;

// The mutex that serialises the construction of every singleton.
IMutex* getSingletonMutex();

namespace detail {
void lockSingletonMutex();
void unlockSingletonMutex();
[[noreturn]] void throwSingletonRecursion();
[[noreturn]] void throwSingletonReleased();
}  // namespace detail

// Lifetimes of a singleton: released at exit, or kept (never released).
inline constexpr bool kReleasedAtExit = true;
inline constexpr bool kKeptToExit = false;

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
    I* getInstance() const noexcept { return m_pInstance; }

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
            m_pInstance = creator().detach();
        } catch (...) {
            m_bCreated = false;
            throw;
        }
        m_nMark1.store(kMark1, std::memory_order_release);
        m_nMark2.store(kMark2, std::memory_order_release);
        if (releaseAtExit) std::atexit(releaseAtExit);
    }

    void destroy() noexcept {
        clearMarks();
        m_bDestroyed = true;
        if (I* instance = std::exchange(m_pInstance, nullptr)) detail::releaseOf(instance);
    }
    bool isDestroyed() const noexcept { return m_bDestroyed; }

private:
    void clearMarks() noexcept {
        m_nMark1.store(0, std::memory_order_relaxed);
        m_nMark2.store(0, std::memory_order_relaxed);
    }

    // A plain pointer: the holder has no destructor of its own, so a kept
    // instance survives the destruction of static objects at exit.
    I* m_pInstance = nullptr;
    std::atomic<uint32_t> m_nMark1{0};
    std::atomic<uint32_t> m_nMark2{0};
    bool m_bCreated = false;
    bool m_bDestroyed = false;
};

// One singleton: TSingleton<I, creator>::get() is its accessor.
template <class I, P<I> (*Creator)(), bool ReleasedAtExit = kReleasedAtExit>
class TSingleton {
public:
    static I* get() {
        if (s_holder.isBuilt()) return s_holder.getInstance();
        // Rebuilding would lock a singleton mutex that may be gone already.
        if (s_holder.isDestroyed()) detail::throwSingletonReleased();
        s_holder.build(Creator, ReleasedAtExit ? &releaseAtExit : nullptr);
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
