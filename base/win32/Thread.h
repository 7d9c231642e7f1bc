// Threads the library starts: the description of a thread's work and the
// thread object that runs it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

// What a new thread runs, and which object it keeps alive meanwhile.
struct SThreadParams {
    // Kept alive while the thread object lives; may be null.
    IBase* m_pObject = nullptr;
    // true: the thread object holds a reference to m_pObject.
    bool m_bCounted = true;
    // The work: called once on the new thread with m_pTarget.
    void (*m_pfnRun)(void* target) = nullptr;
    void* m_pTarget = nullptr;

    // Runs (target->*Run)() on the new thread.
    template <auto Run, class T>
    static SThreadParams bind(T* target, IBase* object = nullptr, bool counted = true) {
        SThreadParams params;
        params.m_pObject = object;
        params.m_bCounted = counted;
        params.m_pfnRun = [](void* t) { (static_cast<T*>(t)->*Run)(); };
        params.m_pTarget = target;
        return params;
    }
};

class IThread : public virtual IBase {
public:
    // Waits until the thread has ended; 0 then. Any number of threads may
    // wait, before or after the end.
    virtual uint32_t join() = 0;
};

namespace win32 {

// Runs from its construction. While the thread runs it holds a reference to
// itself, so its holders may let go early.
class CThreadImpl : public CObject, public virtual IThread {
public:
    explicit CThreadImpl(const SThreadParams& params);
    ~CThreadImpl() override;
    uint32_t join() override;

private:
    static void* threadProc(void* self);
    void run() noexcept;

    struct SState;
    std::unique_ptr<SState> m_state;
    IBase* m_pObject;
    bool m_bCounted;
    void (*m_pfnRun)(void*);
    void* m_pTarget;
};

namespace detail {
// Raises the library error for a failed system call of the thread services;
// %ERRORDESC% in message becomes the system's description of error.
[[noreturn]] void throwCreationError(const char* message, int error);
}  // namespace detail

}  // namespace win32
}  // namespace peru
