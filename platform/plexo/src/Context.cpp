// Context, log and last errors.
#include "Context.h"

#include "Plugin.h"
#include "Table.h"

namespace plexo {

namespace {
thread_local int t_lastError = PLEXO_OK;
// CallScope::report does not touch this one, so an optional lookup that fails inside a callback
// leaves the callback's own code as it was.
thread_local int t_reported = PLEXO_OK;
constexpr size_t kMaxLogBytes = 1 << 20; // a long encode must not grow the log without bound
} // namespace

int threadLastError() { return t_lastError; }
void setThreadLastError(int result) { t_lastError = result; }

ReportScope::ReportScope() : m_outer(t_reported) { t_reported = PLEXO_OK; }
ReportScope::~ReportScope() { t_reported = m_outer; }
int ReportScope::code() const { return t_reported; }
void setReportedError(int result) { t_reported = result; }

void Log::write(const std::string& line) {
    std::lock_guard lock(m_mutex);
    m_text += line;
    if (m_text.empty() || m_text.back() != '\n')
        m_text += '\n';
    // Cutting to about half the limit spares the next writes from trimming again. With 1,048,600
    // bytes the search starts at 524,312 and everything up to the next line end goes, so at most
    // 524,288 bytes stay and they begin with a whole line.
    if (m_text.size() > kMaxLogBytes) {
        size_t cut = m_text.find('\n', m_text.size() - kMaxLogBytes / 2);
        m_text.erase(0, cut == std::string::npos ? m_text.size() - kMaxLogBytes / 2 : cut + 1);
    }
}

std::string Log::text() const {
    std::lock_guard lock(m_mutex);
    return m_text;
}

void Log::clear() {
    std::lock_guard lock(m_mutex);
    m_text.clear();
}

Context::Context() : Object(Kind::Context, nullptr) {
    m_log = make<Log>(this);
    m_status = make<Table>(this, true);
}

// A caller may still hold the log or the status table, so both are cut off from the context before
// it goes.
Context::~Context() {
    teardown();
    m_log->detachContext();
    m_status->detachContext();
}

// Runs from plexo_destroy and again from the destructor, where it normally finds the lists already
// empty. The plug-ins are swapped out under the lock but retired after it is released: a destroy
// function may call back into findPlugin or newPlugin, which take the same non-recursive mutex.
void Context::teardown() {
    std::vector<Ref<Plugin>> plugins;
    {
        std::lock_guard lock(m_pluginMutex);
        plugins.swap(m_plugins);
        m_modules.clear();
    }
    for (auto& p : plugins) {
        p->retire();
        p->detachContext();
    }
    for (auto& e : m_status->entries())
        m_status->remove(e.first);
}

int Context::lastError() const {
    std::lock_guard lock(m_errorMutex);
    auto it = m_lastErrors.find(std::this_thread::get_id());
    return it == m_lastErrors.end() ? PLEXO_OK : it->second;
}

void Context::setLastError(int result) noexcept {
    try {
        std::lock_guard lock(m_errorMutex);
        m_lastErrors[std::this_thread::get_id()] = result;
    } catch (...) {
        // no memory for this thread's entry: the thread's own last error still tells
    }
}

Ref<Plugin> Context::newPlugin(const std::string& name) {
    if (name.empty())
        fail(PLEXO_ERROR_INVALIDARG, "plug-in without a name");
    // Held over both the name check and the insertion, so two threads cannot register the same
    // name.
    std::lock_guard lock(m_pluginMutex);
    for (auto& p : m_plugins)
        if (p->name() == name)
            fail(PLEXO_ERROR_INVALIDARG, "a plug-in named \"" + name + "\" exists already");
    auto p = make<Plugin>(this, name);
    m_plugins.push_back(p);
    return p;
}

Ref<Plugin> Context::findPlugin(const std::string& name) const {
    std::lock_guard lock(m_pluginMutex);
    for (auto& p : m_plugins)
        if (p->name() == name)
            return p;
    return nullptr;
}

std::vector<std::string> Context::pluginNames() const {
    std::lock_guard lock(m_pluginMutex);
    std::vector<std::string> names;
    for (auto& p : m_plugins)
        names.push_back(p->name());
    return names;
}

// Test and mark are one step under the lock, so of two threads loading the same module one gets
// true. After forgetModule the next call gets true again.
bool Context::markModuleLoaded(const std::string& shortName) {
    std::lock_guard lock(m_pluginMutex);
    return m_modules.insert(shortName).second;
}

void Context::forgetModule(const std::string& shortName) {
    std::lock_guard lock(m_pluginMutex);
    m_modules.erase(shortName);
}

} // namespace plexo
