// Support for the C functions: handle checking and the guard that turns every exception
// into a failure result and the context's last error.
#pragma once

#include <new>
#include <string>

#include "Context.h"
#include "Handle.h"

namespace plexo::facade {

class CallScope {
public:
    explicit CallScope(const char* fn);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    static CallScope& current();
    void noteContext(Object& o);
    void report(int result, const std::string& detail, bool log = true);

private:
    const char* m_fn;
    Ref<Context> m_ctx;
    CallScope* m_prev;
};

// A live handle of the given kind, with a reference for the duration of the call.
template <class T> Ref<T> arg(const void* handle, Kind kind) {
    Ref<Object> o = lookup(handle);
    if (!o)
        fail(PLEXO_ERROR_INVALIDARG, handle ? std::string("not a live ") + kindName(kind) + " handle"
                                            : std::string("null ") + kindName(kind) + " handle");
    CallScope::current().noteContext(*o);
    if (o->kind() != kind)
        fail(PLEXO_ERROR_WRONGTYPE, std::string("a ") + kindName(o->kind()) + " where a " + kindName(kind) + " belongs");
    return Ref<T>::adopt(static_cast<T*>(o.detach()));
}

// Any live value (table, list, string, number, data).
Ref<Object> valueArg(const void* handle);

inline std::string text(const char* s, const char* what) {
    if (!s)
        fail(PLEXO_ERROR_INVALIDARG, std::string("null ") + what);
    return s;
}

template <class R, class F> R guarded(const char* fn, R failValue, F&& body) noexcept {
    CallScope scope(fn);
    try {
        return body();
    } catch (const Failure& f) {
        scope.report(f.result(), f.what(), f.logged());
    } catch (const std::bad_alloc&) {
        scope.report(PLEXO_ERROR_NOMEM, "out of memory");
    } catch (const std::exception& e) {
        scope.report(PLEXO_ERROR_FAILED, e.what());
    } catch (...) {
        scope.report(PLEXO_ERROR_FAILED, "unknown exception");
    }
    return failValue;
}

// Hands a reference over to the C caller.
template <class H, class T> H* giveAway(Ref<T> r) {
    H* handle = toHandle<H>(static_cast<Object*>(r.get()));
    r.detach();
    return handle;
}

} // namespace plexo::facade
