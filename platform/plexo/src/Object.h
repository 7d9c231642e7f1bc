// Base of every handle: kind tag, atomic reference count and the process-wide registry of
// live handles, so that a stale or foreign pointer handed to the facade is refused instead
// of dereferenced.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "Result.h"

namespace plexo {

enum class Kind : uint8_t { Context, Graph, Node, Port, Connector, Plugin, Log, Table, List, String, Number, Data };

const char* kindName(Kind kind);
inline bool isValueKind(Kind k) { return k >= Kind::Table; }

class Context;

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Kind kind() const { return m_kind; }
    void addRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // Adds a reference unless the object is already on its way out.
    bool tryAddRef();
    void release();

    // Enters the object in the registry of live handles; called wherever a pointer to it is
    // handed to C code. Objects that never leave the core skip the registry's lock.
    void publish();

    // Set once the object is a port's description or one of its alternatives: a change to
    // it changes what the graph wants (see descriptionsChanged).
    void markDescribing() { m_describing.store(true, std::memory_order_relaxed); }
    bool describing() const { return m_describing.load(std::memory_order_relaxed); }

    // The owning context; null once a context-owned object outlived its context.
    Context* context() const { return m_context.load(std::memory_order_acquire); }
    void detachContext() { m_context.store(nullptr, std::memory_order_release); }

protected:
    // contextOwned: the context keeps this object, so it must not keep the context.
    Object(Kind kind, Context* context, bool contextOwned = false);
    virtual ~Object();

private:
    std::atomic<int> m_refs{1};
    std::atomic<Context*> m_context;
    Kind m_kind;
    bool m_holdsContext;
    std::atomic<bool> m_describing{false};
    std::atomic<bool> m_published{false};
};

// Intrusive strong reference.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    static Ref adopt(T* p) { Ref r; r.m_p = p; return r; }
    static Ref share(T* p) { if (p) p->addRef(); return adopt(p); }
    Ref(const Ref& o) : m_p(o.m_p) { if (m_p) m_p->addRef(); }
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    template <class U> Ref(const Ref<U>& o) : m_p(o.get()) { if (m_p) m_p->addRef(); }
    template <class U> Ref(Ref<U>&& o) noexcept : m_p(o.detach()) {}
    ~Ref() { if (m_p) m_p->release(); }
    Ref& operator=(Ref o) noexcept { std::swap(m_p, o.m_p); return *this; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* detach() { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};

template <class T, class... A> Ref<T> make(A&&... args) { return Ref<T>::adopt(new T(std::forward<A>(args)...)); }

// Counts changes to connections, ports and descriptions anywhere in the process: what a
// port wants, worked out at one count, holds as long as the count stays.
uint64_t descriptionEpoch();
void descriptionsChanged();

// Looks a handle up in the registry (handed-out objects only); on success the result holds
// a reference.
Ref<Object> lookup(const void* handle);

// Number of live objects (tests use it to find leaks).
long liveObjectCount();

} // namespace plexo
