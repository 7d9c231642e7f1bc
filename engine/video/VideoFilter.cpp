/*
 * Loads video filter plug-ins from one permitted folder and presents each as a timed source of
 * frames. An extractor owns a handler, and the handler holds a store inside a library that a
 * process-wide cache keeps loaded. Parameters go to the store as text first, then open follows,
 * then input pictures and frame reads by time. The extractor does its own frame counting and tells
 * the plug-in only the time wanted. The folder setting and the module cache are shared by the
 * whole process, each behind its own lock.
 */
#include "engine/video/VideoFilter.h"

#include "engine/core/CriticalSection.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <type_traits>

namespace reelforge {

namespace {

// ---- the filter folder ------------------------------------------------------------------

struct SFilterFolder {
    // Guards folder, which may be set and read from different threads.
    ccr::CCriticalSection lock;
    std::string folder;
};

// Built on first use, so it is ready even when called during another file's static initialisation.
SFilterFolder& filterFolderSetting() {
    static SFilterFolder setting;
    return setting;
}

// Empty on failure, which makes the paths built from it relative to the working directory.
// readlink adds no terminator, so the length is passed on, and a result that fills the buffer
// counts as failed because it may be cut short.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
    return getDirectoryPart(std::string(path, static_cast<size_t>(length)));
}

bool isFolder(const std::string& path) {
    char resolved[PATH_MAX];
    return !path.empty() && ::realpath(path.c_str(), resolved) != nullptr && ::access(resolved, X_OK) == 0;
}

// Resolves links and dots to one spelling so that folders can be compared as text. Empty means
// unresolvable, and callers must test for that, or two missing folders would compare equal.
std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    if (path.empty() || !::realpath(path.c_str(), resolved)) return {};
    return resolved;
}

// ---- the module cache -------------------------------------------------------------------

// Libraries stay loaded until the process ends: stores and frames handed out
// point into them.
class CModuleCache {
public:
    ~CModuleCache() {
        for (auto& entry : m_modules) ::dlclose(entry.second);
        m_modules.clear();
    }

    // The lock is held across the load, so two threads asking for the same path share one entry. A
    // failed load is not stored, and the next request tries again. RTLD_NOW makes unresolved
    // symbols fail here rather than in the middle of a frame; RTLD_LOCAL keeps the identically
    // named exports of different filters apart.
    void* getModule(const std::string& path) {
        ccr::CLockHolder hold(m_lock);
        auto found = m_modules.find(path);
        if (found != m_modules.end()) return found->second;
        // Kept mapped after the last close: a filter may leave a toolkit or caches behind
        // whose memory and exit handlers point into its code.
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (module) m_modules.emplace(path, module);
        return module;
    }

private:
    ccr::CCriticalSection m_lock;
    std::map<std::string, void*> m_modules;
};

CModuleCache& getModuleCache() {
    static CModuleCache cache;
    return cache;
}

// Measures first, then prints into a string of that length; the extra byte is the string's own
// terminator. Patterns with fewer than three places ignore the remaining arguments.
std::string format(const char* pattern, const std::string& a, const char* b = "", const char* c = "") {
    const int length = std::snprintf(nullptr, 0, pattern, a.c_str(), b, c);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, a.c_str(), b, c);
    return text;
}

}  // namespace

std::string getFilterFolder() {
    SFilterFolder& setting = filterFolderSetting();
    {
        // Copied under the lock, which is released before the file system is searched.
        ccr::CLockHolder hold(setting.lock);
        if (!setting.folder.empty()) return setting.folder;
    }
    const std::string program = programFolder();
    const std::string shared = program + "../share/vistalume/filter";
    if (isFolder(shared)) return shared;
    // Found nowhere: named beside the program.
    return program + "filter";
}

void setFilterFolder(const std::string& folder) {
    SFilterFolder& setting = filterFolderSetting();
    ccr::CLockHolder hold(setting.lock);
    // Trailing slashes go, but a lone one stays: "/opt/f//" becomes "/opt/f", while "/" remains
    // the root.
    setting.folder = folder;
    while (setting.folder.size() > 1 && setting.folder.back() == '/') setting.folder.pop_back();
}

bool liesInFilterFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos) return false;
    // The slash is kept so that "/blur.so" yields "/" and not an empty folder, which would be
    // refused.
    const std::string folder = canonical(path.substr(0, slash + 1));
    return !folder.empty() && folder == canonical(getFilterFolder());
}

// ---- CVideoFilterDllHandler -------------------------------------------------------------

CVideoFilterDllHandler::CVideoFilterDllHandler(const std::string& name) : m_sName(name) {
    const std::string moduleText = name + ".so";
    const std::string path = fileURIToPath(moduleText);
    // A job names its filters; only the filter folder's libraries may run.
    if (liesInFilterFolder(path)) {
        const size_t slash = path.rfind('/');
        // The resolved folder gives one cache key however the path was spelled. It has no trailing
        // slash, so the name is taken with its leading one: "/opt/f" and "/blur.so".
        m_hModule = getModuleCache().getModule(canonical(path.substr(0, slash + 1)) + path.substr(slash));
    }
    // Reached both for a path outside the filter folder and for a library that failed to load.
    if (!m_hModule) throw CError(16, 0, format("filterdll not found: \"%s\"", moduleText).c_str());

    // The cast takes its type from the member passed in, so the plug-in header's declarations
    // decide each signature.
    auto resolve = [&](auto& function, const char* exportName) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(m_hModule, exportName));
        if (!function)
            throw CError(17, 0,
                         format("required function not found in videofilterdll \"%s\"::\"%s\"", m_sName, exportName)
                             .c_str());
    };
    // All nine are looked up before the first call, so an incomplete library is refused here and
    // check can rely on m_getLastError.
    resolve(m_initInfoStore, "mfilter_initInfoStore");
    resolve(m_releaseInfoStore, "mfilter_releaseInfoStore");
    resolve(m_setParam, "mfilter_setParam");
    resolve(m_getInputCount, "mfilter_getInputCount");
    resolve(m_setInputImage, "mfilter_setInputImage");
    resolve(m_beginReadFrame, "mfilter_beginReadFrame");
    resolve(m_endReadFrame, "mfilter_endReadFrame");
    resolve(m_getLastError, "mfilter_getLastError");
    resolve(m_open, "mfilter_open");
    // A constructor that throws leaves no handler, so no store is released.
    m_store = nullptr;
    check(m_initInfoStore(&m_store), "initInfoStore");
}

CVideoFilterDllHandler::~CVideoFilterDllHandler() {
    if (m_hModule) m_releaseInfoStore(m_store);
}

// Results of zero or more pass through, which is how getInputCount returns its number. A null
// message becomes empty text because "%s" must not be given null.
int CVideoFilterDllHandler::check(int result, const char* function) {
    if (result >= 0) return result;
    const char* message = m_getLastError(m_store);
    throw CError(9, 0,
                 format("error in videofilterdll: Function: dllname=\"%s\" \"%s\" Message: \"%s\"", m_sName, function,
                        message ? message : "")
                     .c_str());
}

int CVideoFilterDllHandler::setParam(const char* name, const char* value) {
    return check(m_setParam(m_store, name, value), "setParam");
}

int CVideoFilterDllHandler::getInputCount() { return check(m_getInputCount(m_store), "getInputCount"); }

int CVideoFilterDllHandler::setInputImage(int index, int width, int height, const void* pixels, int stride) {
    return check(m_setInputImage(m_store, index, width, height, pixels, stride), "setInputImage");
}

int CVideoFilterDllHandler::beginReadFrame(double time, const void** pixels, int* stride) {
    return check(m_beginReadFrame(m_store, time, pixels, stride), "beginReadFrame");
}

int CVideoFilterDllHandler::endReadFrame() { return check(m_endReadFrame(m_store), "EndReadFrame"); }

int CVideoFilterDllHandler::open() { return check(m_open(m_store), "open"); }

// ---- CVideoFilterExtractor --------------------------------------------------------------

CVideoFilterExtractor::CVideoFilterExtractor(IReelforgeContextInt*, const std::string& name, double duration,
                                             int32_t width, int32_t height, int32_t rateNumerator,
                                             int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY)
    : m_sName(name),
      m_nWidth(width),
      m_nHeight(height),
      m_nRateNumerator(rateNumerator),
      m_nRateDenominator(rateDenominator),
      m_nPixelAspectX(pixelAspectX),
      m_nPixelAspectY(pixelAspectY),
      m_dDuration(duration),
      m_pHandler(peru::makeObject<CVideoFilterDllHandler>(name)) {
    // Every value crosses as text, so 2.5 seconds arrives as "2.500000". These are set before the
    // track's own parameters, which the factory adds after construction.
    char value[50];
    std::snprintf(value, sizeof value, "%f", duration);
    m_pHandler->setParam("duration", value);
    std::snprintf(value, sizeof value, "%d", width);
    m_pHandler->setParam("width", value);
    std::snprintf(value, sizeof value, "%d", height);
    m_pHandler->setParam("height", value);
    // A frame's pixels need not be square (a disc's 16:9 picture in 720x576).
    std::snprintf(value, sizeof value, "%d", pixelAspectX);
    m_pHandler->setParam("pixelaspectx", value);
    std::snprintf(value, sizeof value, "%d", pixelAspectY);
    m_pHandler->setParam("pixelaspecty", value);
}

// The flag is set only once the plug-in has opened, so a call that threw can be repeated. After
// close, the same store is opened again from frame 0.
void CVideoFilterExtractor::open() {
    if (m_bOpened) return;
    rewind();
    m_pHandler->open();
    m_bOpened = true;
}

void CVideoFilterExtractor::rewind() {
    m_nFrame = 0;
    m_dTime = 0.0;
}

void CVideoFilterExtractor::seek(double seconds, bool) {
    // Rounds down to a whole frame: at 25/1, 1.03 seconds gives 25.75, so frame 25 at time 1.0.
    m_nFrame = static_cast<int32_t>(std::trunc(seconds * m_nRateNumerator / m_nRateDenominator));
    m_dTime = double(m_nFrame) * m_nRateDenominator / m_nRateNumerator;
    open();
}

// Steps before it reports, so the first frame after a rewind is number 1. Time is computed from
// the index, which keeps rounding errors from adding up. At 25/1 with a duration of 0.1, 0.04 and
// 0.08 are delivered and 0.12 ends it.
bool CVideoFilterExtractor::next() {
    ++m_nFrame;
    m_dTime = double(m_nFrame) * m_nRateDenominator / m_nRateNumerator;
    return m_dTime <= m_dDuration;
}

// Begins a read that releaseFrameBuffer must end. A filter's input pictures have to be set
// beforehand, and the row pointer and stride are the plug-in's own.
void CVideoFilterExtractor::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    const void* pixels = nullptr;
    int lineStride = 0;
    m_pHandler->beginReadFrame(m_dTime, &pixels, &lineStride);
    firstRow = static_cast<const uint8_t*>(pixels);
    stride = lineStride;
}

}  // namespace reelforge
