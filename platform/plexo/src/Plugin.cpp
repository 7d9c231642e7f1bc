// Plug-ins, the built-in module table and the multiplexer format table.
#include "Plugin.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "Context.h"
#include "Handle.h"
#include "List.h"
#include "Table.h"

namespace plexo {

// Holds what a context knows about one plug-in and, apart from that, a process-wide table from
// short module names to init functions. After construction a plug-in's fields, other than the
// fixed name, are reached under its own mutex, and the getters give out copies or references, so a
// caller uses the result without that lock. loadModule reduces a system name to the short one,
// finds the init function and runs it once the context has accepted the name. retire() drops the
// create function, runs the destroy callback and then lets the stored values go.
Plugin::Plugin(Context* c, std::string name) : Object(Kind::Plugin, c, true), m_name(std::move(name)) {}

void Plugin::setUserData(void* p) { std::lock_guard l(m_mutex); m_userData = p; }
void* Plugin::userData() const { std::lock_guard l(m_mutex); return m_userData; }
void Plugin::setDestroyFunc(PlexoPluginDestroyFunc f) { std::lock_guard l(m_mutex); m_destroy = f; }
void Plugin::setCreate(CreateFn f) { std::lock_guard l(m_mutex); m_create = std::move(f); }
Plugin::CreateFn Plugin::create() const { std::lock_guard l(m_mutex); return m_create; }
void Plugin::setDescription(Ref<Table> t) { std::lock_guard l(m_mutex); m_description = std::move(t); }
Ref<Table> Plugin::description() const { std::lock_guard l(m_mutex); return m_description; }

void Plugin::addDecodeFileExtension(const std::string& ext, const std::string& mime) {
    auto entry = make<Table>(context());
    entry->setString("fileextension", ext);
    entry->setString("mimetype", mime);
    std::lock_guard l(m_mutex);
    if (!m_extensions)
        m_extensions = make<List>(context());
    m_extensions->add(entry);
}

// Callers get a clone made under the lock, so changing the result leaves the plug-in's own list
// alone; with no extensions added yet they get a new empty list, not null.
Ref<List> Plugin::decodeFileExtensions() const {
    std::lock_guard l(m_mutex);
    if (m_extensions)
        return m_extensions->clone();
    return make<List>(context());
}

void Plugin::retire() {
    PlexoPluginDestroyFunc f;
    {
        std::lock_guard l(m_mutex);
        if (m_retired)
            return;
        m_retired = true;
        // The callback is copied here and called after the block, because m_mutex is not
        // recursive: a destroy function that asks for the user data would otherwise deadlock.
        f = m_destroy;
        m_create = nullptr;
    }
    // Declared before the second lock_guard and so destroyed after it: the last references to
    // these values are dropped with m_mutex already free.
    Ref<Table> description;
    Ref<List> extensions;
    if (f) {
        try {
            f(toHandle<PlexoPlugin>(static_cast<Object*>(this)));
        } catch (...) {
            // a destroy callback has nobody to report to
        }
    }
    // values made in the context refer back to it; drop them so nothing keeps it alive
    std::lock_guard l(m_mutex);
    description = std::move(m_description);
    extensions = std::move(m_extensions);
}

namespace {

struct ModuleTable {
    std::mutex mutex;
    std::map<std::string, ModuleInit> modules;
};

ModuleTable& modules() {
    // The table is allocated once and never deleted, so it can still be used while static objects
    // are being destroyed.
    static ModuleTable* t = [] {
        auto* table = new ModuleTable;
        // Built-in modules go here: {"ffmpeg05", ...}, {"wmf", ...}.
        return table;
    }();
    return *t;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// The name is only lower-cased here, so pass it without directory, suffix or "brl_": lookups
// arrive with those stripped. Registering a name again replaces its init function.
void registerModule(const std::string& shortName, ModuleInit init) {
    auto& t = modules();
    std::lock_guard l(t.mutex);
    t.modules[lower(shortName)] = init;
}

std::string moduleShortName(const std::string& systemName) {
    std::string s = systemName;
    size_t slash = s.find_last_of("/\\");
    if (slash != std::string::npos)
        s.erase(0, slash + 1);
    s = lower(s);
    for (const char* suffix : {".dll", ".so"})
        if (endsWith(s, suffix)) {
            // One suffix at most is cut: "C:\p\BRL_Wmf.so.DLL" becomes "brl_wmf.so.dll", then
            // "brl_wmf.so", and ends as "wmf.so".
            s.resize(s.size() - std::char_traits<char>::length(suffix));
            break;
        }
    if (s.rfind("brl_", 0) == 0)
        s.erase(0, 4);
    return s;
}

void loadModule(Context& c, const std::string& systemName) {
    std::string name = moduleShortName(systemName);
    ModuleInit init = nullptr;
    {
        auto& t = modules();
        std::lock_guard l(t.mutex);
        auto it = t.modules.find(name);
        if (it != t.modules.end())
            init = it->second;
    }
    if (!init)
        fail(PLEXO_ERROR_LOADMODULE, "no plug-in module \"" + systemName + "\"");
    if (!c.markModuleLoaded(name))
        return;
    // Init runs with the registry lock released, so it may use the registry itself. If it throws,
    // the mark set above is taken back, so that a later load runs init again.
    try {
        init(c);
    } catch (...) {
        c.forgetModule(name);
        throw;
    }
}

bool formatCodecs(const std::string& format, const char*& video, const char*& audio) {
    static const struct {
        const char* format;
        const char* video;
        const char* audio;
    } table[] = {
        {"mux.avi", "mpeg4.video", "mp3.audio"},
        {"mux.mpeg1", "mpeg1.video", "mp2.audio"},
        {"mux.mpeg2", "mpeg2.video", "mp2.audio"},
        {"mux.mpeg2.ac3", "mpeg2.video", "ac3.audio"},
        {"mux.asf", "wmv2.video", "wmav2.audio"},
    };
    // The match is exact and case-sensitive; on false both outputs keep their old values.
    for (auto& e : table)
        if (format == e.format) {
            video = e.video;
            audio = e.audio;
            return true;
        }
    return false;
}

} // namespace plexo
