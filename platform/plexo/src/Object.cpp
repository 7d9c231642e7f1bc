// Reference counting and the registry of live handles.
#include "Object.h"

#include <mutex>
#include <unordered_set>

#include "Context.h"

namespace plexo {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_set<const Object*> live;
};

std::atomic<long> g_liveObjects{0};

Registry& registry() {
    static Registry* r = new Registry; // never destroyed: objects may die during static teardown
    return *r;
}

} // namespace

const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Context: return "context";
    case Kind::Graph: return "graph";
    case Kind::Node: return "node";
    case Kind::Port: return "port";
    case Kind::Connector: return "connector";
    case Kind::Plugin: return "plug-in";
    case Kind::Log: return "log";
    case Kind::Table: return "table";
    case Kind::List: return "list";
    case Kind::String: return "string";
    case Kind::Number: return "number";
    case Kind::Data: return "data";
    }
    return "object";
}

Object::Object(Kind kind, Context* context, bool contextOwned)
    : m_context(context), m_kind(kind), m_holdsContext(context && !contextOwned) {
    g_liveObjects.fetch_add(1, std::memory_order_relaxed);
    // Keeps the context alive as long as this object. Objects owned by the context do not do this,
    // since the two would then keep each other alive.
    if (m_holdsContext)
        context->addRef();
}

Object::~Object() {
    if (m_published.load(std::memory_order_acquire)) {
        // also when the constructor of a derived class threw: no handle may name what is gone
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.live.erase(this);
    }
    g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
    // Comes last because it may be the final reference and delete the context.
    if (m_holdsContext)
        if (Context* c = context())
            c->release();
}

void Object::publish() {
    // Skips the lock once published. Two threads passing this check together do no harm, as the
    // set holds an object only once.
    if (m_published.load(std::memory_order_acquire))
        return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.live.insert(this); // may throw: then nothing was handed out
    m_published.store(true, std::memory_order_release);
}

bool Object::tryAddRef() {
    int n = m_refs.load(std::memory_order_relaxed);
    // Never raises a count from 0, which would revive an object already being deleted. A failed
    // exchange reloads n, so the test is repeated with the current value.
    while (n > 0)
        if (m_refs.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel))
            return true;
    return false;
}

void Object::release() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    delete this; // the destructor takes a handed-out object off the registry
}

Ref<Object> lookup(const void* handle) {
    if (!handle)
        return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The handle is used only as an address until it is found here, so a stale one is not
    // dereferenced.
    auto it = r.live.find(static_cast<const Object*>(handle));
    if (it == r.live.end())
        return nullptr;
    Object* o = const_cast<Object*>(*it);
    // The count may already be 0 while the object is still listed. Its destructor must take this
    // mutex to leave the registry, so the memory is still valid here and the object is reported as
    // gone.
    if (!o->tryAddRef())
        return nullptr;
    // Takes over the reference just counted by tryAddRef() without adding another.
    return Ref<Object>::adopt(o);
}

namespace {
std::atomic<uint64_t> g_descriptionEpoch{0};
}

uint64_t descriptionEpoch() { return g_descriptionEpoch.load(std::memory_order_acquire); }

// Whoever remembers an earlier epoch can tell by comparing that descriptions or connections may
// have changed since.
void descriptionsChanged() { g_descriptionEpoch.fetch_add(1, std::memory_order_acq_rel); }

long liveObjectCount() { return g_liveObjects.load(std::memory_order_relaxed); }

} // namespace plexo
