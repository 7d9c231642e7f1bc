// C functions: objects, contexts, logs, plug-ins and modules.
#include <cstring>

#include "Facade.h"
#include "Graph.h"
#include "List.h"
#include "Plugin.h"
#include "Table.h"

using namespace plexo;
using namespace plexo::facade;

namespace plexo::facade {

namespace {
// The innermost guarded call running on this thread. It is null outside one, so current() may be
// used only inside a guarded body.
thread_local CallScope* t_scope = nullptr;
}

// Scopes nest when a callback calls back into the C functions. Each remembers the one around it
// and puts it back on leaving, so an inner failure is reported under the inner call's name.
CallScope::CallScope(const char* fn) : m_fn(fn), m_prev(t_scope) { t_scope = this; }
CallScope::~CallScope() { t_scope = m_prev; }
CallScope& CallScope::current() { return *t_scope; }

// The first handle that yields a context decides where a failure is recorded; later handles from
// another context do not change that. A context stands for itself here, because it is constructed
// with a null context pointer.
void CallScope::noteContext(Object& o) {
    if (m_ctx)
        return;
    Context* c = o.kind() == Kind::Context ? static_cast<Context*>(&o) : o.context();
    if (c && c->tryAddRef()) // a context in its last moments takes no new references
        m_ctx = Ref<Context>::adopt(c);
}

// The thread's code is set first because it needs no context. With a null plug-in handle, arg
// fails before noteContext, so the failure shows only through plexo_getLastError(null) and leaves
// no log line. With a live handle of the wrong kind, the context has been noted before the kind
// check, so it receives the code too.
void CallScope::report(int result, const std::string& detail, bool log) {
    setThreadLastError(result);
    if (!m_ctx)
        return;
    m_ctx->setLastError(result);
    if (!log)
        return;
    // This runs inside a catch handler of guarded, which is noexcept. An exception from building
    // or writing the line would end the process, so the line is given up instead.
    try {
        m_ctx->log().write(std::string(m_fn) + ": " + resultName(result) + ": " + detail);
    } catch (...) {
    }
}

Ref<Object> valueArg(const void* handle) {
    Ref<Object> o = lookup(handle);
    if (!o)
        fail(PLEXO_ERROR_INVALIDARG, handle ? "not a live value handle" : "null value handle");
    CallScope::current().noteContext(*o);
    if (!isValueKind(o->kind()))
        fail(PLEXO_ERROR_WRONGTYPE, std::string("a ") + kindName(o->kind()) + " where a value belongs");
    return o;
}

} // namespace plexo::facade

extern "C" {

int plexo_addRef(void* object) {
    return guarded("plexo_addRef", 0, [&] {
        Ref<Object> o = lookup(object);
        if (!o)
            fail(PLEXO_ERROR_INVALIDARG, "not a live handle");
        // The reference held by o goes back on return; this extra one stays with the caller.
        o->addRef();
        return 1;
    });
}

int plexo_release(void* object) {
    if (!object)
        return 1;
    return guarded("plexo_release", 0, [&] {
        // With a count of 1, the lookup makes it 2, the release below 1 and the end of the body 0.
        // The object is therefore destroyed while the guard is still in place.
        Ref<Object> o = lookup(object);
        if (!o)
            fail(PLEXO_ERROR_INVALIDARG, "not a live handle");
        o->release(); // ours goes when o does
        return 1;
    });
}

PlexoContext* plexo_objectGetContext(void* object) {
    return guarded("plexo_objectGetContext", static_cast<PlexoContext*>(nullptr), [&] {
        Ref<Object> o = lookup(object);
        if (!o)
            fail(PLEXO_ERROR_INVALIDARG, "not a live handle");
        Context* c = o->kind() == Kind::Context ? static_cast<Context*>(o.get()) : o->context();
        if (!c)
            fail(PLEXO_ERROR_NOTFOUND, "the object's context is gone");
        // No reference is added, so the pointer is good only while something else keeps the
        // context alive.
        return toHandle<PlexoContext>(c);
    });
}

int plexo_create(PlexoContext** outContext) {
    // Success is 0 here, unlike in the calls that return 1, so the fail value has to be non-zero.
    // It is the same for every cause: a null outContext returns PLEXO_ERROR_FAILED, and
    // plexo_getLastError(null) then gives PLEXO_ERROR_INVALIDARG.
    return guarded("plexo_create", static_cast<int>(PLEXO_ERROR_FAILED), [&] {
        if (!outContext)
            fail(PLEXO_ERROR_INVALIDARG, "null result pointer");
        *outContext = nullptr;
        *outContext = giveAway<PlexoContext>(make<Context>());
        return static_cast<int>(PLEXO_OK);
    });
}

void plexo_destroy(PlexoContext* context) {
    if (!context)
        return;
    guarded("plexo_destroy", 0, [&] {
        Ref<Context> c = arg<Context>(context, Kind::Context);
        // Teardown is called outright because the release below may not be the last one: objects
        // made in the context can hold it longer. The reference in c keeps the context alive until
        // the body ends.
        c->teardown();
        c->release();
        return 1;
    });
}

// Works without guarded, so asking does not overwrite the code being asked for. A handle that is
// not a live context is answered with PLEXO_ERROR_INVALIDARG as the return value, which is not
// stored anywhere.
int plexo_getLastError(PlexoContext* context) {
    if (!context)
        return threadLastError();
    Ref<Object> o = lookup(context);
    if (!o || o->kind() != Kind::Context)
        return PLEXO_ERROR_INVALIDARG;
    return static_cast<Context&>(*o).lastError();
}

void plexo_setLastError(PlexoContext* context, int result) {
    // Both per-thread codes are set before the handle is looked up, so they take effect for a null
    // or dead context too.
    setThreadLastError(result);
    setReportedError(result);
    try {
        Ref<Object> o = lookup(context);
        if (o && o->kind() == Kind::Context)
            static_cast<Context&>(*o).setLastError(result);
    } catch (...) {
    }
}

const char* plexo_getResultMessage(int result) { return resultName(result); }

PlexoLog* plexo_getLog(PlexoContext* context) {
    return guarded("plexo_getLog", static_cast<PlexoLog*>(nullptr),
                   [&] { return giveAway<PlexoLog>(arg<Context>(context, Kind::Context)->logRef()); });
}

PlexoString* plexo_logGetText(PlexoLog* log) {
    return guarded("plexo_logGetText", static_cast<PlexoString*>(nullptr), [&] {
        Ref<Log> l = arg<Log>(log, Kind::Log);
        // The string is a copy of the text at this moment; lines written later do not appear in
        // it.
        return giveAway<PlexoString>(make<String>(l->context(), l->text()));
    });
}

int plexo_logClear(PlexoLog* log) {
    return guarded("plexo_logClear", 0, [&] {
        arg<Log>(log, Kind::Log)->clear();
        return 1;
    });
}

int plexo_logWrite(PlexoLog* log, const char* line) {
    return guarded("plexo_logWrite", 0, [&] {
        arg<Log>(log, Kind::Log)->write(text(line, "text"));
        return 1;
    });
}

PlexoTable* plexo_contextGetStatusTable(PlexoContext* context) {
    return guarded("plexo_contextGetStatusTable", static_cast<PlexoTable*>(nullptr),
                   [&] { return giveAway<PlexoTable>(arg<Context>(context, Kind::Context)->statusTable()); });
}

int plexo_loadPluginModule(PlexoContext* context, const char* moduleName) {
    return guarded("plexo_loadPluginModule", 0, [&] {
        Ref<Context> c = arg<Context>(context, Kind::Context);
        loadModule(*c, text(moduleName, "module name"));
        return 1;
    });
}

PlexoPlugin* plexo_newPlugin(PlexoContext* context, const char* name) {
    return guarded("plexo_newPlugin", static_cast<PlexoPlugin*>(nullptr), [&] {
        // The context's list keeps one reference and the caller gets another, so releasing the
        // returned handle does not unregister the plug-in.
        return giveAway<PlexoPlugin>(arg<Context>(context, Kind::Context)->newPlugin(text(name, "plug-in name")));
    });
}

PlexoPlugin* plexo_findPluginWithName(PlexoContext* context, const char* name) {
    return guarded("plexo_findPluginWithName", static_cast<PlexoPlugin*>(nullptr), [&] {
        std::string n = text(name, "plug-in name");
        Ref<Plugin> p = arg<Context>(context, Kind::Context)->findPlugin(n);
        if (!p)
            fail(PLEXO_ERROR_NOTFOUND, "no plug-in \"" + n + "\"");
        return giveAway<PlexoPlugin>(p);
    });
}

PlexoList* plexo_getPluginNameList(PlexoContext* context) {
    return guarded("plexo_getPluginNameList", static_cast<PlexoList*>(nullptr), [&] {
        Ref<Context> c = arg<Context>(context, Kind::Context);
        auto list = make<List>(c.get());
        for (auto& n : c->pluginNames())
            list->add(make<String>(c.get(), n));
        return giveAway<PlexoList>(list);
    });
}

PlexoString* plexo_pluginGetName(PlexoPlugin* plugin) {
    return guarded("plexo_pluginGetName", static_cast<PlexoString*>(nullptr), [&] {
        Ref<Plugin> p = arg<Plugin>(plugin, Kind::Plugin);
        return giveAway<PlexoString>(make<String>(p->context(), p->name()));
    });
}

int plexo_pluginSetUserData(PlexoPlugin* plugin, void* userData) {
    return guarded("plexo_pluginSetUserData", 0, [&] {
        arg<Plugin>(plugin, Kind::Plugin)->setUserData(userData);
        return 1;
    });
}

void* plexo_pluginGetUserData(PlexoPlugin* plugin) {
    return guarded("plexo_pluginGetUserData", static_cast<void*>(nullptr),
                   [&] { return arg<Plugin>(plugin, Kind::Plugin)->userData(); });
}

int plexo_pluginSetDestroyFunc(PlexoPlugin* plugin, PlexoPluginDestroyFunc func) {
    return guarded("plexo_pluginSetDestroyFunc", 0, [&] {
        arg<Plugin>(plugin, Kind::Plugin)->setDestroyFunc(func);
        return 1;
    });
}

int plexo_pluginSetDirectCreateNodeFunc(PlexoPlugin* plugin, PlexoPluginCreateNodeFunc func) {
    return guarded("plexo_pluginSetDirectCreateNodeFunc", 0, [&] {
        Ref<Plugin> p = arg<Plugin>(plugin, Kind::Plugin);
        // Null takes the create function away. Otherwise the lambda holds the C function pointer
        // by value and turns the C++ references into handles, lent for the call with no reference
        // handed over.
        if (!func)
            p->setCreate(nullptr);
        else
            p->setCreate([func](Plugin& pl, Graph& g) {
                return func(toHandle<PlexoPlugin>(&pl), toHandle<PlexoGraph>(static_cast<Object*>(&g)));
            });
        return 1;
    });
}

int plexo_pluginSetDescription(PlexoPlugin* plugin, PlexoTable* description) {
    return guarded("plexo_pluginSetDescription", 0, [&] {
        Ref<Plugin> p = arg<Plugin>(plugin, Kind::Plugin);
        // The plug-in gets a clone, so entries the caller sets in its own table afterwards do not
        // reach it. Null stands for no description.
        p->setDescription(description ? arg<Table>(description, Kind::Table)->clone() : nullptr);
        return 1;
    });
}

PlexoTable* plexo_pluginGetDescription(PlexoPlugin* plugin) {
    return guarded("plexo_pluginGetDescription", static_cast<PlexoTable*>(nullptr), [&] {
        Ref<Table> t = arg<Plugin>(plugin, Kind::Plugin)->description();
        if (!t)
            fail(PLEXO_ERROR_NOTFOUND, "plug-in has no description");
        return giveAway<PlexoTable>(t);
    });
}

int plexo_pluginAddDecodeFileExtension(PlexoPlugin* plugin, const char* extension, const char* mimeType) {
    return guarded("plexo_pluginAddDecodeFileExtension", 0, [&] {
        // A null mimeType is accepted and becomes an empty string, while a null extension fails in
        // text().
        arg<Plugin>(plugin, Kind::Plugin)->addDecodeFileExtension(text(extension, "extension"), mimeType ? mimeType : "");
        return 1;
    });
}

PlexoList* plexo_pluginGetDecodeFileExtensions(PlexoPlugin* plugin) {
    return guarded("plexo_pluginGetDecodeFileExtensions", static_cast<PlexoList*>(nullptr),
                   [&] { return giveAway<PlexoList>(arg<Plugin>(plugin, Kind::Plugin)->decodeFileExtensions()); });
}

int plexo_formatGetCodecs(const char* format, const char** outVideoCodec, const char** outAudioCodec) {
    return guarded("plexo_formatGetCodecs", 0, [&] {
        std::string f = text(format, "format");
        // The lookup fills locals first, so an unknown format leaves the caller's variables
        // untouched. Either out pointer may be null when the caller wants just one of the codecs.
        const char *video = nullptr, *audio = nullptr;
        if (!formatCodecs(f, video, audio))
            fail(PLEXO_ERROR_NOTFOUND, "unknown format \"" + f + "\"");
        if (outVideoCodec)
            *outVideoCodec = video;
        if (outAudioCodec)
            *outAudioCodec = audio;
        return 1;
    });
}

} // extern "C"
