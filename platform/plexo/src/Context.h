// The context: per-thread last errors, the log, the status table and the registered
// plug-ins. Objects made in a context keep it alive; the context's own log, status table
// and plug-ins do not, and are cut loose when it goes.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Table.h"

namespace plexo {

class Table;
class Plugin;

class Log final : public Object {
public:
    explicit Log(Context* c) : Object(Kind::Log, c, true) {}
    void write(const std::string& line);
    std::string text() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::string m_text;
};

class Context final : public Object {
public:
    Context();
    ~Context() override;

    // Lets the plug-ins go (their destroy functions run) and empties the status table.
    // plexo_destroy does this at once, so values that refer back to the context do not
    // keep it alive; objects still held keep a usable, empty context.
    void teardown();

    // Last errors are kept per thread: reader threads sharing a context do not see each
    // other's failures.
    int lastError() const;
    void setLastError(int result) noexcept;

    Log& log() { return *m_log; }
    Ref<Log> logRef() { return m_log; }
    Ref<Table> statusTable() { return m_status; }

    // Plug-ins: names are unique within a context.
    Ref<Plugin> newPlugin(const std::string& name);
    Ref<Plugin> findPlugin(const std::string& name) const;
    std::vector<std::string> pluginNames() const;

    // Returns false when the module was loaded before (its node types are already here).
    bool markModuleLoaded(const std::string& shortName);
    void forgetModule(const std::string& shortName);

private:
    mutable std::mutex m_errorMutex;
    std::unordered_map<std::thread::id, int> m_lastErrors;
    Ref<Log> m_log;
    Ref<Table> m_status;
    mutable std::mutex m_pluginMutex;
    std::vector<Ref<Plugin>> m_plugins;
    std::set<std::string> m_modules;
};

// The calling thread's last error of any call (for calls that could not name a context).
int threadLastError();
void setThreadLastError(int result);

// The code a callback set with plexo_setLastError, apart from the failures of the calls it
// made (an optional lookup that found nothing): what a failing node reports. While alive,
// the scope starts the calling thread's reported code afresh; the outer one comes back after.
class ReportScope {
public:
    ReportScope();
    ~ReportScope();
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;
    int code() const;

private:
    int m_outer;
};
void setReportedError(int result);

} // namespace plexo
