// Runs a call on the main thread and waits for it: workers reach windows and
// the time line's items only this way. An error the call raises is raised
// again on the calling thread. The main thread must be dispatching events
// while a worker waits; posted, when given, is set once the call is queued,
// so that a main thread waiting on it wakes to run the call at once.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include <wx/app.h>
#include <wx/thread.h>

#include "base/win32/Signal.h"

namespace med {

template <class F>
auto callOnMainThread(F&& call, peru::ISignal* posted = nullptr) -> decltype(call()) {
    using R = decltype(call());
    if (wxThread::IsMain() || !wxTheApp) return call();
    struct SState {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    };
    auto state = std::make_shared<SState>();
    wxTheApp->CallAfter([state, &call] {
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<R>)
                call();
            else
                state->result.emplace(call());
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->error = error;
        state->finished = true;
        state->done.notify_all();
    });
    if (posted) posted->set();
    std::unique_lock<std::mutex> lock(state->mutex);
    state->done.wait(lock, [&] { return state->finished; });
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<R>) return std::move(*state->result);
}

}  // namespace med
