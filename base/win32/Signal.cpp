#include "base/win32/Signal.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "base/win32/Thread.h"

namespace peru {
namespace win32 {

struct CSignalImpl::SState {
    std::mutex guard;
    std::condition_variable changed;
    bool set = false;
};

CSignalImpl::CSignalImpl() {
    try {
        m_state.reset(new SState);
    } catch (const std::system_error& e) {
        detail::throwCreationError("Error creating event (%ERRORDESC%).", e.code().value());
    }
}

CSignalImpl::~CSignalImpl() = default;

void CSignalImpl::set() {
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        m_state->set = true;
    }
    m_state->changed.notify_all();
}

void CSignalImpl::reset() {
    std::lock_guard<std::mutex> lock(m_state->guard);
    m_state->set = false;
}

bool CSignalImpl::isSet() { return wait(0); }

bool CSignalImpl::wait(int64_t milliseconds) {
    const uint32_t timeout = static_cast<uint32_t>(milliseconds);
    std::unique_lock<std::mutex> lock(m_state->guard);
    auto isSetNow = [this] { return m_state->set; };
    if (timeout == UINT32_MAX) {
        m_state->changed.wait(lock, isSetNow);
        return true;
    }
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(timeout), isSetNow);
}

}  // namespace win32
}  // namespace peru
