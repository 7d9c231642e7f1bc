// Plug-ins (node types creatable by name) and the registry of built-in plug-in modules.
// A module is a named set of node types; loading it into a context registers them there.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "plexo.h"
#include "Object.h"

namespace plexo {

class Graph;
class Table;
class List;

class Plugin final : public Object {
public:
    // Makes the node inside the graph and returns its id (0: failed, reason in last error).
    using CreateFn = std::function<PlexoID(Plugin&, Graph&)>;

    Plugin(Context* c, std::string name);
    const std::string& name() const { return m_name; }

    void setUserData(void* p);
    void* userData() const;
    void setDestroyFunc(PlexoPluginDestroyFunc f);
    void setCreate(CreateFn f);
    CreateFn create() const;
    void setDescription(Ref<Table> t);
    Ref<Table> description() const;
    void addDecodeFileExtension(const std::string& ext, const std::string& mime);
    Ref<List> decodeFileExtensions() const;

    // Called once when the context lets the plug-in go.
    void retire();

private:
    std::string m_name;
    mutable std::mutex m_mutex;
    void* m_userData = nullptr;
    PlexoPluginDestroyFunc m_destroy = nullptr;
    CreateFn m_create;
    Ref<Table> m_description;
    Ref<List> m_extensions;
    bool m_retired = false;
};

// Module registry. A module's init registers its plug-ins in the context (may throw Failure).
using ModuleInit = void (*)(Context&);
void registerModule(const std::string& shortName, ModuleInit init);
// Short module name from a system name: "brl_ffmpeg05.dll", "/x/brl_wmf.so", "ffmpeg05" and
// "FFMPEG05.DLL" all name the same module.
std::string moduleShortName(const std::string& systemName);
// Loads the module into the context; LOADMODULE when no such module exists here.
void loadModule(Context& c, const std::string& systemName);

// Video and audio codec of a multiplexer format; false when the format is unknown.
bool formatCodecs(const std::string& format, const char*& video, const char*& audio);

} // namespace plexo
