/*
 * Finds out which decoder plug-in can read a media source by trying candidates on it, remembers
 * the answer per source and stream, and builds read graphs from it. A query takes m_lock, looks in
 * m_store and, if nothing is settled yet, goes through retreiveDecodeInfo, which loads each
 * candidate's plug-in and has tryDecoder read a few packets. One search settles the video and the
 * audio entry together, and failures are stored like successes. Plug-ins load on detached threads
 * with a time limit, once per framework context. createDecoder joins the two halves: it reads the
 * stored info and connects a decoder node to it.
 */
#include "engine/media/DecoderFactory.h"
#include "engine/media/PlexoWrappers.h"

#include "engine/media/DecoderGraphs.h"
#include "engine/media/FileTypes.h"
#include "engine/media/MediaGraph.h"
#include "engine/core/Trace.h"
#include "engine/core/Utilities.h"

#include <tinyxml.h>

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace reelforge {

namespace {

// Ties the name a decoder node is created by to the stem of its module's file name.
struct SDecoderEntry {
    const char* name;
    const char* module;
};

// Lookups compare the whole name, case included. The order here has no effect on which decoder is
// tried first; buildDecoderList decides that.
const SDecoderEntry kDecoders[] = {
    {"wmf.decoder", "wmf"},           {"ffmpeg05.decoder", "ffmpeg05"},   {"customds.decoder", "customds"},
    {"qt.QuickTime Decoder", "qt"},   {"directshow.decoder", "directshow"}, {"ffmpeg.decoder", "ffmpeg"},
    {"avifile.decoder", "avifile"},
};

// Loaded into a context as soon as the factory or a clip wrapper creates it; the other modules
// wait until a search or a graph names them.
const char* const kDefaultDecoder = "ffmpeg05.decoder";
// Position in seconds of tryDecoder's first probe. Data read from there is what makes a stream
// count as seekable.
constexpr double kSeekProbeTime = 2.0;
constexpr int kSeekProbePackets = 5;
constexpr int kStartProbePackets = 50;
constexpr int32_t kStreamNotFound = 26;

bool isMpegFile(const std::string& uri) { return isInListNoCase(getExtension(uri), kMpegExtensions); }

// ---- plug-in loader -------------------------------------------------------------------

// Shared by the loading thread and its waiter; whichever lets go last frees it.
struct SLoadJob {
    // Guards the fields below, which the loading thread and the waiter both touch.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool success = false;
    // Set by a waiter that gave up, so that the loading thread does not signal a condition nobody
    // waits on.
    bool abandoned = false;
    int error = PLEXO_OK;  // the framework's last error on the loading thread
};

std::mutex& loaderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Body of the detached loading thread. It has a copy of the shared job, made by std::thread, and a
// context reference taken by the launcher, so both stay valid even if the launcher has long
// returned.
void runLoadJob(const std::shared_ptr<SLoadJob>& job, PlexoContext* context, const std::string& module) {
    bool success = false;
    // Stays at this value if the load throws, so the waiter still has a code to trace. After a
    // success it is not read.
    int error = PLEXO_ERROR_FAILED;
    try {
        // An exception that left a thread function would end the process, hence the catch of
        // everything below.
        success = plexo_loadPluginModule(context, module.c_str()) != 0;
        if (!success) error = plexo_getLastError(context);
    } catch (...) {
        success = false;
    }
    // The job's own reference: the factory may have destroyed the context meanwhile.
    plexo_release(context);
    // The results are written under the job's lock, so the waiter sees either none of them or all.
    std::lock_guard<std::mutex> lock(job->mutex);
    job->finished = true;
    job->success = success;
    job->error = error;
    if (!job->abandoned) job->done.notify_all();
}

// Six decimals whatever the locale, as std::to_chars always writes a point: 12.5 becomes
// 12.500000.
std::string formatSeconds(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return std::string(text, result.ptr);
}

// Reads a number at the start of the text and ignores what follows it, so "3.5s" gives 3.5. Empty
// or non-numeric text returns false and leaves value as it was.
bool readNumber(const std::string& text, double& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && (*first == ' ' || *first == '\t')) ++first;
    // std::from_chars accepts a minus sign but no plus sign, so a plus is stepped over here.
    if (first < last && *first == '+') ++first;
    auto result = std::from_chars(first, last, value);
    return result.ec == std::errc();
}

}  // namespace

// ---- names, lists, sources -------------------------------------------------------------

bool parseDecoderSource(const std::string& text, SDecoderSource& out) {
    // Splits text such as decsrc:/a/b.avi?decoder=ffmpeg.decoder&start=2.5&end=10 into the uri
    // /a/b.avi, the decoder name and the times 2.5 and 10. Without the prefix, or with a malformed
    // query, it returns false and leaves out untouched; retreiveDecodeInfo then takes the whole
    // text as the uri.
    static const std::string prefix = "decsrc:";
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    SDecoderSource parsed;
    std::string rest = text.substr(prefix.size());
    // The last question mark starts the query, so a uri may hold earlier ones of its own if a
    // query follows it.
    const size_t question = rest.rfind('?');
    parsed.uri = rest.substr(0, question);
    if (question != std::string::npos) {
        const std::string query = rest.substr(question + 1);
        size_t begin = 0;
        // The comparison includes the end, so an empty query or a trailing & yields one empty
        // pair, which has no equals sign and is refused. After a normal last pair, begin is size +
        // 1 and the loop ends.
        while (begin <= query.size()) {
            size_t end = query.find('&', begin);
            if (end == std::string::npos) end = query.size();
            const std::string pair = query.substr(begin, end - begin);
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) return false;
            const std::string key = pair.substr(0, equals);
            const std::string value = pair.substr(equals + 1);
            if (key == "decoder") {
                parsed.decoderName = value;
            } else if (key == "start") {
                if (!readNumber(value, parsed.startTime)) return false;
            } else if (key == "end") {
                // Keys other than these three are ignored, and a key given twice keeps its last
                // value.
                if (!readNumber(value, parsed.endTime)) return false;
            }
            begin = end + 1;
        }
    }
    out = parsed;
    return true;
}

// With both flags set, wmf.decoder becomes brl_wmf.dll. A name outside the table throws, which a
// decoder named in a source text can bring about.
std::string getDecoderModuleName(const std::string& decoderName, bool prefix, bool suffix) {
    for (const SDecoderEntry& entry : kDecoders) {
        if (decoderName == entry.name) {
            return std::string(prefix ? "brl_" : "") + entry.module + (suffix ? ".dll" : "");
        }
    }
    throw CError(29, 0, ("Decoder not found. " + decoderName).c_str());
}

std::vector<std::string> buildDecoderList(const std::string& uri, const std::string& forcedDecoder,
                                          const std::set<std::string>& disabled) {
    // A forced decoder is the whole list; neither the file type nor the disabled set is consulted.
    if (!forcedDecoder.empty()) return {forcedDecoder};
    const std::string ext = getExtension(uri);
    const bool windowsMedia = isInListNoCase(ext, kWindowsMediaExtensions);
    const bool mpeg = isInListNoCase(ext, kMpegExtensions);
    const bool quickTime = isInListNoCase(ext, kQuickTimeExtensions);
    std::vector<std::string> list;
    auto add = [&](const char* name, bool when) {
        if (when && disabled.count(name) == 0) list.emplace_back(name);
    };
    // The order is the order of trial. A file in none of the three extension lists gets customds,
    // directshow, avifile and then QuickTime.
    add("wmf.decoder", windowsMedia);
    add("ffmpeg05.decoder", mpeg);
    add("customds.decoder", true);
    add("qt.QuickTime Decoder", quickTime);
    add("directshow.decoder", true);
    add("ffmpeg.decoder", mpeg);
    add("avifile.decoder", true);
    // QuickTime was already offered above for its own file types; for others it comes last, and
    // the condition keeps it from being listed twice.
    if (!quickTime) list.emplace_back("qt.QuickTime Decoder");
    return list;
}

// ---- settings file ---------------------------------------------------------------------

std::string getPluginSettingsPath() {
    char path[1024];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    // A length equal to the buffer size may mean a cut-off path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // A name that does not fit means no settings.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof path)) return {};
    const std::string folder = getDirectoryPart(std::string(path, static_cast<size_t>(length)));
    if (folder.empty()) return {};
    // The name is appended without a separator, so getDirectoryPart has to keep the trailing
    // slash.
    return folder + "reelforgepluginsettings.xml";
}

// Returns the decoder names to leave out. A missing or unparsable file, or one with another root
// element, gives an empty set, so nothing is disabled.
std::set<std::string> readPluginSettingsFile(const std::string& path) {
    std::set<std::string> disabled;
    if (path.empty()) return disabled;
    try {
        TiXmlDocument document;
        if (!tryLoadDocumentFile(document, path)) return {};
        const TiXmlElement* root = document.RootElement();
        if (!root || std::string(root->Value()) != "reelforgepluginsettings") return {};
        for (const TiXmlElement* plugin = root->FirstChildElement("plugin"); plugin;
             plugin = plugin->NextSiblingElement("plugin")) {
            const char* name = plugin->Attribute("name");
            // A plug-in is disabled only by a readable enabled value of 0 next to a name; a
            // missing or malformed attribute leaves it enabled.
            int enabled = 1;
            if (name && plugin->QueryIntAttribute("enabled", &enabled) == TIXML_SUCCESS && enabled == 0) {
                disabled.insert(name);
            }
        }
    } catch (...) {
        // Names collected before the failure are dropped too, so a half-read file disables
        // nothing.
        return {};
    }
    return disabled;
}

// ---- plug-in loading -------------------------------------------------------------------

bool loadPluginModuleWithTimeout(PlexoContext* context, const std::string& decoderName, int timeoutMs) {
    // Looked up before a job or thread exists, so an unknown name throws with nothing to undo.
    const std::string module = getDecoderModuleName(decoderName, true, true);
    traceFormat("loading %s\n", module.c_str());
    auto job = std::make_shared<SLoadJob>();
    {
        std::lock_guard<std::mutex> lock(loaderMutex());
        // Taken before the thread starts, because the thread may outlive the caller's own hold on
        // the context. runLoadJob gives it back.
        plexo_addRef(context);
        try {
            std::thread(runLoadJob, job, context, module).detach();
        } catch (...) {
            // No thread started, so runLoadJob will not return this reference.
            plexo_release(context);
            traceFormat("failed (%d).\n", PLEXO_ERROR_FAILED);
            return false;
        }
    }
    std::unique_lock<std::mutex> lock(job->mutex);
    // The load may finish before the wait begins; testing the flag makes that case return at once
    // instead of waiting for a signal already sent.
    if (!job->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return job->finished; })) {
        // The thread goes on alone and frees its share of the job when it ends.
        job->abandoned = true;
        traceFormat("failed (timeout).\n");
        return false;
    }
    if (!job->success) {
        traceFormat("failed (%d).\n", job->error);
        return false;
    }
    traceFormat("done\n");
    return true;
}

void ensurePluginsLoaded(PlexoContext* context, const std::vector<std::string>& decoderNames) {
    for (const std::string& name : decoderNames) {
        // The mark lives in the context's own status table, so a new context starts with nothing
        // marked and loads its modules again.
        const std::string key = "plugins-loaded-" + name;
        PlexoTable* status = plexo_contextGetStatusTable(context);
        SPlexoRelease statusRef(status);
        if (plexo_tableGetInt(status, key.c_str(), 0) != 0) continue;
        // The result is dropped on purpose of the once-only rule; retreiveDecodeInfo finds out by
        // name whether the plug-in is there. An unknown name throws here, before the mark is set.
        loadPluginModuleWithTimeout(context, name);
        // Loaded or not, each module is tried once per context.
        plexo_tableSetInt(status, key.c_str(), 1);
    }
}

void ensurePluginLoaded(PlexoContext* context, const std::string& decoderName) {
    ensurePluginsLoaded(context, {decoderName});
}

void ensureDefaultPluginsLoaded(PlexoContext* context) { ensurePluginsLoaded(context, {kDefaultDecoder}); }

void ensureAllPluginsLoaded(PlexoContext* context) {
    // ffmpeg.decoder is not in this list; it loads when a search or a graph asks for it by name.
    ensurePluginsLoaded(context, {"directshow.decoder", "ffmpeg05.decoder", "avifile.decoder", "qt.QuickTime Decoder",
                                  "customds.decoder", "wmf.decoder"});
}

// ---- the factory -----------------------------------------------------------------------

CDecoderFactory::CDecoderFactory() {
    const int result = plexo_create(&m_pContext);
    // A throw here means the destructor does not run, as the object was never completed.
    if (result != PLEXO_OK || !m_pContext) throw CError(11, result, "plexo_create");
    ensureDefaultPluginsLoaded(m_pContext);
}

// A load that timed out may still hold its own reference to the context at this point.
CDecoderFactory::~CDecoderFactory() { plexo_destroy(m_pContext); }

// The returned kind is dropped. Callers run this before they take the lock and before m_store[key]
// could add an entry for the name.
void CDecoderFactory::ensureKnownStream(const std::string& streamName) const { streamKindFromName(streamName); }

// Builds the graph from stored info, so a source no decoder could read throws before the graph is
// touched. With a source start time of 2 and startSeconds 3, the decoder skips to 5 and offset
// becomes -3. The end time is passed unshifted, as it counts from the start of the file.
SDecoderPorts CDecoderFactory::createDecoder(PlexoGraph* graph, const std::string& sourceText, double startSeconds,
                                             const std::string& streamName, double* offset) {
    const SDecodeInfo info = getDecodeInfo(SDecodeKey{sourceText, streamName});
    const double start = startSeconds < 0.0 ? 0.0 : startSeconds;
    // A negative stored duration means the length is unknown, and that value is handed on in place
    // of the offset.
    if (offset) *offset = info.duration < 0.0 ? info.duration : -start;
    const std::string portName = info.decoderName + "." + streamName;
    return buildReadGraph(graph, info.decoderName, portName, info.uri, streamKindFromName(streamName),
                          info.startTime + start, info.endTime);
}

// Call with m_lock held. False means the progress listener stopped the search, and nothing from
// that search is stored.
bool CDecoderFactory::searchIfUndetermined(const SDecodeKey& key, IDecoderProgress* progress) {
    const SDecodeInfo& entry = m_store[key];
    // A stored error settles an entry as much as a decoder name does, so a file that failed is not
    // probed again.
    if (entry.hasError || !entry.decoderName.empty()) return true;
    traceLine("CDecoderFactory::getDecodeInfo: retreiveDecodeInfo for " + key.source + "\n");
    SDecodeInfo video, audio;
    if (!retreiveDecodeInfo(key.source, video, audio, progress)) return false;
    // Both streams were probed, so a later question about the other one is answered from the
    // store.
    m_store[SDecodeKey{key.source, "video.0"}] = video;
    m_store[SDecodeKey{key.source, "audio.0"}] = audio;
    return true;
}

SDecodeInfo CDecoderFactory::getDecodeInfo(const SDecodeKey& key) {
    ensureKnownStream(key.stream);
    ccr::CLockHolder holder(m_lock);
    // Without a listener a search cannot be stopped, so the result needs no check. The lock is
    // held throughout, and other queries wait for a running search.
    searchIfUndetermined(key, nullptr);
    const SDecodeInfo& entry = m_store[key];
    if (entry.hasError) throw CError(entry.error);
    // Returned by value, so the caller's info does not depend on the store once the lock is
    // released.
    return entry;
}

// Unlike the overload above, this one does not throw a stored error: the caller gets it inside
// info and has to look at hasError. When stopped, it returns false and leaves info unchanged.
bool CDecoderFactory::getDecodeInfo(const SDecodeKey& key, SDecodeInfo& info, IDecoderProgress* progress) {
    ensureKnownStream(key.stream);
    ccr::CLockHolder holder(m_lock);
    if (!searchIfUndetermined(key, progress)) return false;
    info = m_store[key];
    return true;
}

bool CDecoderFactory::canDecode(const SDecodeKey& key) {
    int32_t bit = 0;
    if (key.stream == "video.0") {
        bit = kMediaKindVideo;
    } else if (key.stream == "audio.0") {
        bit = kMediaKindAudio;
    } else {
        return false;
    }
    SDecoderSource source;
    // Only the extension is judged and the file is not opened. For a decsrc text it must come from
    // the uri, since the full text ends in the query.
    const std::string uri = parseDecoderSource(key.source, source) ? source.uri : key.source;
    return (getMediaKinds(m_pContext, getExtension(uri)) & bit) != 0;
}

bool CDecoderFactory::retreiveDecodeInfo(const std::string& sourceText, SDecodeInfo& video, SDecodeInfo& audio,
                                         IDecoderProgress* progress) {
    SDecoderSource source;
    if (!parseDecoderSource(sourceText, source)) {
        source = SDecoderSource{};
        source.uri = sourceText;
    }
    if (source.startTime < 0.0) source.startTime = 0.0;

    // Read again for each search, so a changed settings file counts for sources not yet settled.
    readPluginSettings();
    const std::vector<std::string> decoders = buildDecoderList(source.uri, source.decoderName, m_disabled);
    const bool mpeg = isMpegFile(source.uri);

    for (SDecodeInfo* info : {&video, &audio}) {
        *info = SDecodeInfo{};
        info->uri = source.uri;
        info->startTime = source.startTime;
        info->endTime = source.endTime;
        // Both entries start as failures and become successes only when a decoder delivers, so an
        // empty decoder list leaves an error as well.
        info->hasError = true;
    }
    video.streamExpected = canDecode(SDecodeKey{sourceText, "video.0"});
    audio.streamExpected = canDecode(SDecodeKey{sourceText, "audio.0"});
    const bool videoExpected = video.streamExpected;
    const bool audioExpected = audio.streamExpected;
    int videoNotFound = 0, audioNotFound = 0;
    bool videoFound = false, audioFound = false;

    auto aborted = [&] {
        if (progress) progress->finished();
        return false;
    };

    // The error kept is that of the first decoder that exists: one whose
    // plug-in cannot load says nothing about the file.
    bool videoErrorOfFile = false, audioErrorOfFile = false;
    for (size_t index = 0; index < decoders.size(); ++index) {
        const std::string& decoder = decoders[index];
        ensurePluginLoaded(m_pContext, decoder);
        bool pluginPresent = false;
        if (PlexoPlugin* plugin = plexo_findPluginWithName(m_pContext, decoder.c_str())) {
            pluginPresent = true;
            // The lookup hands back a reference; only the presence of the plug-in matters here.
            plexo_release(plugin);
        }
        // The copies carry the uri and times into the probe, and a result from an earlier decoder
        // if there is one. A failed attempt therefore spoils only the copy.
        SDecodeInfo pv = video, pa = audio;
        pv.hasError = false;
        pa.hasError = false;
        // Each decoder's own error, not the one kept from an earlier decoder.
        pv.error = CError();
        pa.error = CError();
        bool videoTried = false, audioTried = false;

        auto tryVideo = [&] {
            videoTried = true;
            if (!tryDecoder(SDecodeKey{decoder, "video.0"}, pv, progress)) return false;
            if (mpeg && index == 0 && !pv.hasError) video.duration = pv.duration;
            return true;
        };
        auto tryAudio = [&] {
            audioTried = true;
            return tryDecoder(SDecodeKey{decoder, "audio.0"}, pa, progress);
        };

        // Streams still missing are tried first. Say decoder A gave only video: with decoder B
        // only audio is missing, and if B delivers it, B's video is tried too, so that both may
        // come from B.
        const bool videoFirst = videoExpected && !videoFound;
        const bool audioFirst = audioExpected && !audioFound;
        if (videoFirst && !tryVideo()) return aborted();
        if (audioFirst && !tryAudio()) return aborted();
        // Prefer one decoder for both streams.
        // A stream the file type cannot hold is never tried (an .m2v has no sound).
        if (videoFirst && !pv.hasError && !audioFirst && audioExpected) {
            if (!tryAudio()) return aborted();
        } else if (!videoFirst && audioFirst && !pa.hasError) {
            if (videoExpected && !tryVideo()) return aborted();
        } else if (!videoFirst && !audioFirst) {
            // Both streams were found earlier but the loop went on, for example because the video
            // could not seek, so this decoder is tried on both.
            if (videoExpected && !tryVideo()) return aborted();
            if (audioExpected && !tryAudio()) return aborted();
        }

        // An expected stream not tried in this round was found in an earlier one, so pv still
        // names that decoder. A later success replaces an earlier one.
        if (videoExpected && !pv.hasError) {
            video = pv;
            videoFound = true;
        } else if ((video.error.getCode() == -1 || (!videoErrorOfFile && pluginPresent)) && videoTried) {
            // If A's plug-in is missing, A's error is taken for want of another; B, whose plug-in
            // is present, replaces it, and C no longer does.
            video.error = pv.error;
            videoErrorOfFile = pluginPresent;
        }
        if (audioExpected && !pa.hasError) {
            audio = pa;
            audioFound = true;
        } else if ((audio.error.getCode() == -1 || (!audioErrorOfFile && pluginPresent)) && audioTried) {
            audio.error = pa.error;
            audioErrorOfFile = pluginPresent;
        }

        const bool videoDone = !videoExpected || !pv.hasError;
        const bool audioDone = !audioExpected || !pa.hasError;
        // Stops at a decoder that leaves no expected stream failed in this round and whose video
        // can seek. Audio that cannot seek does not prolong the search.
        if (videoDone && audioDone && (!videoExpected || pv.seekSupported)) break;

        if (videoExpected && videoTried && pv.hasError && pv.error.getCode() == kStreamNotFound) ++videoNotFound;
        if (audioTried && pa.hasError && pa.error.getCode() == kStreamNotFound) ++audioNotFound;
        if (progress) progress->nextDecoder();
    }

    // The listener hears finished once on either way of returning: here, or in aborted.
    if (progress) progress->finished();
    if (video.hasError) video.streamExpected = video.streamExpected && videoNotFound >= 1;
    if (audio.hasError) audio.streamExpected = audio.streamExpected && audioNotFound >= 1;
    return true;
}

// The key's source field holds a decoder name here, not a file. False means only that the listener
// stopped the attempt; a decoder that fails returns true with info.hasError set.
bool CDecoderFactory::tryDecoder(const SDecodeKey& decoderAndStream, SDecodeInfo& info, IDecoderProgress* progress) {
    const std::string& decoder = decoderAndStream.source;
    const std::string& stream = decoderAndStream.stream;
    const int32_t kind = streamKindFromName(stream);
    const bool isVideo = kind == kStreamVideo;
    const std::string portName = decoder + "." + stream;

    // Opens the source at the given time and reads up to the given number of packets. Those
    // without data use up the limit but do not count, and if none has data the probe throws. The
    // decoder is returned closed, and its size and durations are read from it afterwards.
    auto probe = [&](double at, int packets) {
        peru::P<CRawDecoder> raw = peru::makeObject<CRawDecoder>(m_pContext, info.uri, kind, decoder, portName, at);
        raw->open();
        int data = 0;
        for (int read = 0; read < packets && raw->readPacket(); ++read) {
            if (plexo_tableHas(raw->getPacket(), "data")) ++data;
        }
        raw->close();
        if (data == 0) {
            throw CError(11, PLEXO_ERROR_NOTENOUGHDATA,
                         (decoder + " gave no data for " + stream + " of " + info.uri).c_str());
        }
        return raw;
    };
    auto takeDuration = [&](const CRawDecoder& raw) {
        const double reported = raw.getDuration();
        // With start 2 and end 10 the duration is 8; with no end and a reported 60 it is 58. A
        // negative result is stored as exactly -1, the mark for unknown.
        double duration = info.endTime >= 0.0 ? info.endTime - info.startTime : reported - info.startTime;
        info.duration = duration < 0.0 ? -1.0 : duration;
        const double declared = raw.getDeclaredDuration() - info.startTime;
        // Kept only when no end time cuts the source and something is left after the start;
        // otherwise -1.
        info.declaredDuration = info.endTime < 0.0 && raw.getDeclaredDuration() >= 0.0 && declared > 0.0 ? declared : -1.0;
    };
    auto record = [&](const CError& error) {
        // The first error stays, so when both probes fail the one from the seek is reported.
        if (info.error.getCode() == -1) info.error = error;
        info.hasError = true;
    };

    info.seekSupported = false;
    if (progress && progress->tryingDecoder(isVideo ? IDecoderProgress::kVideoWithSeek
                                                    : IDecoderProgress::kAudioWithSeek,
                                            decoder.c_str(), stream.c_str()) != 0) {
        return false;
    }
    try {
        // Probes in the middle first: success proves both that the decoder reads the stream and
        // that it can start away from the beginning.
        peru::P<CRawDecoder> raw = probe(kSeekProbeTime, kSeekProbePackets);
        info.seekSupported = true;
        info.hasError = false;
        info.width = raw->getWidth();
        info.height = raw->getHeight();
        info.pixelAspectRatio = raw->getPixelAspectRatio();
        info.licenseFree = raw->isLicenseFree();
        takeDuration(*raw);
    } catch (const CError& seekError) {
        record(seekError);
        if (progress && progress->tryingDecoder(isVideo ? IDecoderProgress::kVideoFromStart
                                                        : IDecoderProgress::kAudioFromStart,
                                                decoder.c_str(), stream.c_str()) != 0) {
            return false;
        }
        try {
            // The second chance reads from the beginning and allows more packets. Success clears
            // hasError but leaves seekSupported false and the seek error in info.error, so
            // hasError is the field to test.
            peru::P<CRawDecoder> raw = probe(0.0, kStartProbePackets);
            info.hasError = false;
            info.width = raw->getWidth();
            info.height = raw->getHeight();
            info.pixelAspectRatio = raw->getPixelAspectRatio();
            info.licenseFree = raw->isLicenseFree();
            takeDuration(*raw);
        } catch (const CError& startError) {
            record(startError);
        }
    }
    // Set after a failure as well, but retreiveDecodeInfo takes only the error from a failed copy.
    info.decoderName = decoder;
    return true;
}

SDecoderPorts CDecoderFactory::buildReadGraph(PlexoGraph* graph, const std::string& decoderName,
                                              const std::string& outputPortName, const std::string& uri,
                                              int32_t kind, double startSeconds, double endSeconds) {
    // Uses the graph's own context, which for a wrapped clip is not the factory's and may not have
    // this module yet.
    ensurePluginLoaded(plexo_objectGetContext(graph), decoderName);
    SDecoderPorts ports;
    ports.decoderNode = plexo_graphDirectCreateNodeInBox(graph, decoderName.c_str(), 0);
    // Port names start with the decoder's name, as in ffmpeg05.decoder.commandin; the output port
    // name from createDecoder is built the same way, as in ffmpeg05.decoder.video.0.
    ports.commandInPort = plexo_graphFindNodePort(graph, ports.decoderNode, (decoderName + ".commandin").c_str());
    const PlexoID readPort = addReadCommandNode(graph, uri, kind, endSeconds);
    connectOrThrow(graph, readPort, ports.commandInPort);
    // At 0 no command is sent and the decoder reads from the beginning.
    if (startSeconds > 0.0) {
        // The decoder keeps this until its file is open.
        PlexoTable* command = plexo_newTable(plexo_objectGetContext(graph));
        SPlexoRelease commandRef(command);
        plexo_tableSetString(command, "command", "skiptotime");
        plexo_tableSetDouble(command, "presentationtime", startSeconds);
        if (!plexo_graphDoNodeCommand(graph, ports.decoderNode, command)) throwPlexoError(graph);
    }
    ports.outputPort = plexo_graphFindNodePort(graph, ports.decoderNode, outputPortName.c_str());
    return ports;
}

void CDecoderFactory::readPluginSettings() { m_disabled = readPluginSettingsFile(getPluginSettingsPath()); }

std::string CDecoderFactory::writeDecodeInfoReport() {
    // Held for the whole walk, so no search can change the store meanwhile; a search in progress
    // delays the report.
    ccr::CLockHolder holder(m_lock);
    TiXmlDocument document;
    TiXmlElement root("reelforge:decoder-info-store");
    root.SetAttribute("xmlns:reelforge", std::string(kReportNamespaceBase) + "/report/reelforge");
    for (const auto& [key, info] : m_store) {
        TiXmlElement entry("reelforge:entry");
        entry.SetAttribute("src", key.source);
        entry.SetAttribute("stream", key.stream);
        if (!info.decoderName.empty()) {
            TiXmlElement decoder("reelforge:decoder");
            decoder.SetAttribute("id", info.decoderName);
            TiXmlElement seek("reelforge:seek");
            seek.SetAttribute("supported", info.seekSupported ? "true" : "false");
            // TinyXML inserts a copy of the element, so each one has to be complete before it goes
            // into its parent.
            decoder.InsertEndChild(seek);
            entry.InsertEndChild(decoder);
        }
        // An exact comparison works because tryDecoder stores unknown lengths as exactly -1.
        if (info.duration != -1.0) {
            TiXmlElement duration("reelforge:duration");
            duration.SetAttribute("seconds", formatSeconds(info.duration));
            entry.InsertEndChild(duration);
        }
        if (info.hasError) entry.InsertEndChild(info.error.getXMLElement());
        root.InsertEndChild(entry);
    }
    document.InsertEndChild(root);
    TiXmlPrinter printer;
    printer.SetIndent("\t");
    document.Accept(&printer);
    // The text belongs to the printer; the conversion to std::string copies it before the printer
    // is destroyed.
    return printer.CStr();
}

}  // namespace reelforge
