#include "base/win32/Thread.h"

#include <pthread.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

#include "base/object/Error.h"
#include "base/object/Singleton.h"
#include "base/win32/SignalStack.h"
#include "base/win32/SystemError.h"
#include "base/win32/ThreadLocalStorage.h"
#include "base/win32/ThreadManager.h"

namespace peru {
namespace win32 {

namespace detail {
void throwCreationError(const char* message, int error) {
    if (error != 0) throwSystemError(static_cast<unsigned>(error), String::fromUTF8(message));
    // Without a code there is no description to fill in.
    std::string text = message;
    size_t at = text.find(" (%ERRORDESC%)");
    if (at != std::string::npos) text.erase(at, 14);
    throw CError(String::fromUTF8(text), String(null));
}
}  // namespace detail

struct CThreadImpl::SState {
    std::mutex guard;
    std::condition_variable endedChanged;
    bool ended = false;
    pthread_t thread{};
};

CThreadImpl::CThreadImpl(const SThreadParams& params)
    : m_state(new SState),
      m_pObject(params.m_pObject),
      m_bCounted(params.m_bCounted),
      m_pfnRun(params.m_pfnRun),
      m_pTarget(params.m_pTarget) {
    // The new thread must find the singleton mutex (and the mutex factory
    // behind it) made: their first construction is not serialised.
    getSingletonMutex();
    if (m_pObject && m_bCounted) m_pObject->addRef();
    // The running thread's own reference.
    addRef();
    pthread_attr_t attr;
    int error = ::pthread_attr_init(&attr);
    if (error == 0) {
        ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        error = ::pthread_create(&m_state->thread, &attr, &CThreadImpl::threadProc, this);
        ::pthread_attr_destroy(&attr);
    }
    if (error != 0) {
        // Undo by hand: the destructor does not run for a failed constructor.
        if (m_pObject && m_bCounted) m_pObject->release();
        m_pObject = nullptr;
        release();
        // Callers that report the system's code find it in errno.
        errno = error;
        detail::throwCreationError("Error creating thread (%ERRORDESC%).", error);
    }
}

CThreadImpl::~CThreadImpl() {
    if (m_pObject && m_bCounted) m_pObject->release();
}

uint32_t CThreadImpl::join() {
    std::unique_lock<std::mutex> lock(m_state->guard);
    if (!m_state->ended && ::pthread_equal(m_state->thread, ::pthread_self())) {
        // Waiting for itself would never return.
        throw CInvalidObjectStateError(String("a thread cannot join itself"), this);
    }
    m_state->endedChanged.wait(lock, [this] { return m_state->ended; });
    return 0;
}

void* CThreadImpl::threadProc(void* self) {
    // The crash handler must still run when this thread overflows its stack.
    CAlternateSignalStack signalStack;
    static_cast<CThreadImpl*>(self)->run();
    return nullptr;
}

namespace {
void reportEscapedError(const char* what) {
    std::fprintf(stderr, "peru: a thread ended with an uncaught error: %s\n", what);
    std::fflush(stderr);
}
}  // namespace

void CThreadImpl::run() noexcept {
    try {
        if (m_pfnRun) m_pfnRun(m_pTarget);
    } catch (const std::exception& e) {
        reportEscapedError(e.what());
    } catch (...) {
        reportEscapedError("unknown error");
    }
    // Objects this thread kept in thread-local slots go now, on this thread,
    // before any joiner returns.
    try {
        getThreadLocalStorageManager()->removeThread(CThreadLocalStorageManager::kCurrentThread);
    } catch (const std::exception& e) {
        reportEscapedError(e.what());
    } catch (...) {
        reportEscapedError("unknown error");
    }
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        m_state->ended = true;
    }
    m_state->endedChanged.notify_all();
    release();
}

}  // namespace win32
}  // namespace peru
