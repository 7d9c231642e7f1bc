// Which decoder plug-in reads which stream of a file: the decoder search with
// its probes, the store that remembers each outcome, the plug-in loader with
// its time-out, the settings file that disables plug-ins, and the store's
// XML report.
#pragma once

#include "base/object/Base.h"
#include "engine/core/CriticalSection.h"
#include "engine/media/DecoderProgress.h"
#include "engine/core/Error.h"

#include <plexo.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace reelforge {

struct SDecodeKey {
    std::string source;  // as the caller passes it, "decsrc:" form included
    std::string stream;  // "video.0" or "audio.0"

    bool operator<(const SDecodeKey& other) const {
        if (source != other.source) return source < other.source;
        return stream < other.stream;
    }
};

struct SDecodeInfo {
    std::string decoderName;  // empty while undetermined
    double duration = -1.0;   // after the start offset; -1 when not known
    // Of a file cut short: the length its header declares (duration is what
    // it holds); -1 otherwise.
    double declaredDuration = -1.0;
    bool seekSupported = false;
    bool hasError = false;
    bool streamExpected = false;
    std::string uri;
    CError error;  // code -1: none yet
    double startTime = 0.0;
    double endTime = -1.0;
    int32_t width = -1;
    int32_t height = -1;
    double pixelAspectRatio = -1.0;
    bool licenseFree = false;
};

using SDecodeInfoStore = std::map<SDecodeKey, SDecodeInfo>;

// Framework handles of a decoder added to a graph.
struct SDecoderPorts {
    PlexoID outputPort = 0;
    PlexoID decoderNode = 0;
    PlexoID commandInPort = 0;
};

class IDecoderFactory : public virtual peru::IBase {
public:
    // offset receives the stored duration when that is negative, else minus the start.
    virtual SDecoderPorts createDecoder(PlexoGraph* graph, const std::string& sourceText, double startSeconds,
                                        const std::string& streamName, double* offset) = 0;
};

struct SDecoderSource {
    std::string uri;
    double startTime = -1.0;
    double endTime = -1.0;
    std::string decoderName;
};

// "decsrc:<uri>?decoder=...&start=...&end=..."; false when the text is no such
// form or does not parse.
bool parseDecoderSource(const std::string& text, SDecoderSource& out);
// "brl_" + short name + ".dll" with either part left out on request; raises
// code 29 for a decoder outside the table.
std::string getDecoderModuleName(const std::string& decoderName, bool prefix = true, bool suffix = true);
// The decoders to try for a file, in order of preference.
std::vector<std::string> buildDecoderList(const std::string& uri, const std::string& forcedDecoder,
                                          const std::set<std::string>& disabled);

// The settings file next to the program; the disabled plug-in names (empty when
// there is no readable file).
std::string getPluginSettingsPath();
std::set<std::string> readPluginSettingsFile(const std::string& path);

// True when the module was loaded within the time-out. Never raises but for a
// decoder outside the table (code 29).
bool loadPluginModuleWithTimeout(PlexoContext* context, const std::string& decoderName, int timeoutMs = 15000);
void ensurePluginsLoaded(PlexoContext* context, const std::vector<std::string>& decoderNames);
void ensurePluginLoaded(PlexoContext* context, const std::string& decoderName);
void ensureDefaultPluginsLoaded(PlexoContext* context);
// Every decoder plug-in, before the readable file types are listed.
void ensureAllPluginsLoaded(PlexoContext* context);

class CDecoderFactory : public peru::CObject, public virtual IDecoderFactory {
public:
    CDecoderFactory();
    ~CDecoderFactory() override;
    CDecoderFactory(const CDecoderFactory&) = delete;
    CDecoderFactory& operator=(const CDecoderFactory&) = delete;

    SDecoderPorts createDecoder(PlexoGraph* graph, const std::string& sourceText, double startSeconds,
                                const std::string& streamName, double* offset) override;

    // Searches on first use; throws the stream's stored error.
    SDecodeInfo getDecodeInfo(const SDecodeKey& key);
    // Never throws the stored error; false when the search was aborted.
    bool getDecodeInfo(const SDecodeKey& key, SDecodeInfo& info, IDecoderProgress* progress);

    bool retreiveDecodeInfo(const std::string& sourceText, SDecodeInfo& video, SDecodeInfo& audio,
                            IDecoderProgress* progress);
    bool canDecode(const SDecodeKey& key);
    bool tryDecoder(const SDecodeKey& decoderAndStream, SDecodeInfo& info, IDecoderProgress* progress);

    // The decoder node and its read command for uri; 0 as output port when the
    // decoder has no port of that name.
    static SDecoderPorts buildReadGraph(PlexoGraph* graph, const std::string& decoderName,
                                        const std::string& outputPortName, const std::string& uri, int32_t kind,
                                        double startSeconds, double endSeconds);

    void readPluginSettings();
    bool isPluginEnabled(const std::string& name) const { return m_disabled.count(name) == 0; }

    std::string writeDecodeInfoReport();

    PlexoContext* getContext() const { return m_pContext; }

private:
    void ensureKnownStream(const std::string& streamName) const;
    bool searchIfUndetermined(const SDecodeKey& key, IDecoderProgress* progress);

    PlexoContext* m_pContext = nullptr;
    SDecodeInfoStore m_store;
    ccr::CCriticalSection m_lock;
    std::set<std::string> m_disabled;
};

}  // namespace reelforge
