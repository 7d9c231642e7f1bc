/*
 * Turns a content XML into the files of a finished disc. The constructor checks the named files
 * and creates one source per stream, and encode then runs the first encoding pass, the structure
 * compiler and the authoring in that order. The steps share the parsed document, the media map and
 * the source objects, tied together by the media-id attributes that the constructor writes into
 * the document. encodeStreams chooses the bitrates, writes each stream to a temporary file and
 * then decides whether authoring uses that file or encodes the stream again. Errors and user
 * aborts both travel as exceptions, so one handler in encode cleans up after either.
 */
#include "engine/encode/DVDDiscEncoder.h"

#include "engine/encode/BitrateBudget.h"
#include "engine/core/Error.h"
#include "engine/core/TimeEstimator.h"
#include "engine/core/Trace.h"
#include "engine/core/Utilities.h"

#include "dvd/AuthoringFactory.h"
#include "dvd/disc/FileAllocator.h"
#include "imaging/PictureFile.h"

#include <FreeImage.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace reelforge {

namespace {

double wallSeconds() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so differences between two calls
    // hold; a single value means nothing by itself.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A name without the "file:" prefix is taken to be a path already, so callers may hand in either
// form.
std::string localPath(const std::string& name) {
    return name.rfind("file:", 0) == 0 ? fileURIToPath(name) : name;
}

// Folder form of the base: relative sources are appended to it.
std::string baseFolder(const char* baseURI) {
    // An empty result tells the constructor to leave relative sources as they are.
    if (!baseURI || !*baseURI) return std::string();
    std::string base = localPath(baseURI);
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

// An abort is raised like an error, so it unwinds through the same cleanup in encode.
[[noreturn]] void throwUserAbort() { throw CError(8, 0, static_cast<const char*>(nullptr)); }

// Tells the progress which clip's stream is encoded now, and of which kind.
void reportStream(IProgress& progress, const SSource& source) {
    // Every kind other than audio, subpictures included, is reported as video.
    const char* kind = source.kind == SSource::kAudio ? "audio" : "video";
    // The values are pointers into the source's own strings, so they hold just as long as the
    // source lives and its id and title stay unchanged.
    progress.reportValues(reinterpret_cast<intptr_t>(source.clipId.c_str()),
                          reinterpret_cast<intptr_t>(source.clipTitle.c_str()), reinterpret_cast<intptr_t>(kind));
}

// The progress of a stream encoded beside the caller's work. Progress is reported on the
// caller's thread only, so this records the fraction and the caller passes it on, and the
// caller's abort reaches the stream through it.
class CBesideProgress : public peru::CObject, public virtual IProgress {
public:
    // Called on the encoding thread, while the caller's thread polls fraction().
    int setProgress(double fraction) override {
        m_fraction.store(fraction);
        return 0;
    }
    // writeElementaryStream asks this after each packet, so an abort takes effect at the next
    // packet and not at once.
    bool isAborted() override { return m_bAborted.load(); }
    // The remaining reports are dropped: encodeStreams announces the stream on the caller's thread
    // itself, and nothing but the fraction and the abort has to cross threads.
    int setEndTime(double) override { return 0; }
    int reportValue(int32_t) override { return 0; }
    int reportValues(intptr_t, intptr_t, intptr_t) override { return 0; }
    int reportImage(const void*, int32_t, int32_t) override { return 0; }

    double fraction() const { return m_fraction.load(); }
    void abort() { m_bAborted.store(true); }

private:
    // Both members are touched by two threads without a lock, hence the atomics.
    std::atomic<double> m_fraction{0.0};
    std::atomic<bool> m_bAborted{false};
};

// Owns a descriptor and closes it once. Calling close() directly lets the caller see an error that
// the destructor would have to drop; the destructor then finds -1 and does nothing.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() { close(); }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int get() const { return m_fd; }
    // The error of closing, 0 when fine.
    int close() {
        int error = 0;
        if (m_fd >= 0 && ::close(m_fd) != 0) error = errno;
        // Cleared even when closing failed: the number may already belong to another file, so it
        // must not be closed again.
        m_fd = -1;
        return error;
    }

private:
    int m_fd;
};

// A write may accept fewer bytes than asked, so the rest is offered again until nothing is left; a
// size of 0 writes nothing.
void writeAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            // Interrupted before a byte was taken, so the same range is tried again.
            if (errno == EINTR) continue;
            throw fileError(errno, path);
        }
        // A write that takes nothing would keep this loop running forever; it is reported as a
        // full disk instead.
        if (written == 0) throw fileError(ENOSPC, path);
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// A file the content names cannot serve: its role, the file and the cause.
[[noreturn]] void badInput(int32_t code, int systemError, const char* role, const std::string& path,
                           const std::string& cause) {
    // Gives a text such as "sound file /a/b.mp2: the file is empty".
    const std::string what = std::string(role) + " " + path + ": " + cause;
    throw CError(code, systemError, nullptr, path.c_str(), what.c_str(), nullptr);
}

// Local path of a file source; empty for references ("#id") and other schemes.
std::string namedFile(const char* value) {
    if (!value || !*value || value[0] == '#') return std::string();
    const std::string text = value;
    if (text.rfind("file:", 0) == 0) return fileURIToPath(text);
    // A colon ahead of the first slash marks a scheme. "data:x/y" has its colon at 4 and its slash
    // at 6 and gives an empty string, while "dir/a:b.png" has its slash first and stays a path.
    const size_t colon = text.find(':');
    const size_t slash = text.find('/');
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) return std::string();
    return text;
}

// Ignores case in the text alone, so the suffix must be given in lower case: "A.XML" matches
// ".xml".
bool endsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        // The cast matters for bytes above 127, which may be negative as char and are then not
        // valid arguments of tolower.
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    }
    return true;
}

// A readable regular file; its size.
off_t requireFile(const char* role, const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) badInput(9, errno, role, path, std::strerror(errno));
    if (S_ISDIR(info.st_mode)) badInput(9, EISDIR, role, path, "is a folder, not a file");
    // stat succeeds on a file that may not be read, so reading is tested separately.
    if (::access(path.c_str(), R_OK) != 0) badInput(9, errno, role, path, std::strerror(errno));
    return info.st_size;
}

void checkPicture(const std::string& path) {
    // Tested ahead of the name, so an empty file is refused whatever its extension.
    if (requireFile("picture", path) == 0) badInput(17, 0, "picture", path, "the file is empty");
    // Only files that claim to be pictures by their name: a description input may be
    // another kind of file.
    if (peru::gui::formatFromFileName(path) == FIF_UNKNOWN) return;
    // Read as its name says, as the picture reader will read it.
    if (peru::gui::pictureFormatFromFileName(path) == FIF_UNKNOWN ||
        !peru::gui::isOfferedPictureFormat(FreeImage_GetFileType(path.c_str(), 0))) {
        badInput(17, 0, "picture", path, "not a picture the program can read");
    }
}

bool isSoundElement(const TiXmlElement* element) { return element->ValueStr().find("audio") != std::string::npos; }

// Every file the content names, before anything is encoded: descriptions, their file
// inputs (pictures) and sound files must be usable. Video files are left alone: a
// missing one plays as the placeholder picture.
void checkNamedFiles(const TiXmlElement* parent, bool sound) {
    // Looks at the children and, through the recursion, at everything below them; the attributes
    // of the first parent itself are not examined.
    for (const TiXmlElement* element = parent->FirstChildElement(); element;
         element = element->NextSiblingElement()) {
        // Once inside a sound element, everything nested in it counts as sound too, so the file
        // may be named by a deeper element.
        const bool inSound = sound || isSoundElement(element);
        if (element->ValueStr() == "uri") {
            const std::string path = namedFile(element->Attribute("value"));
            if (!path.empty()) checkPicture(path);
        }
        const std::string source = namedFile(element->Attribute("src"));
        if (!source.empty()) {
            // Descriptions are recognised before sound, so an .xml file inside a sound element is
            // held to the rule for descriptions, which does not ask for content.
            if (endsWith(source, ".m3danim") || endsWith(source, ".xml")) {
                requireFile("animation description", source);
            } else if (inSound && !endsWith(source, "silent")) {
                // The sound tracks play silence for "silent", as they do for any name ending so.
                if (requireFile("sound file", source) == 0) badInput(17, 0, "sound file", source, "the file is empty");
            }
        }
        checkNamedFiles(element, inSound);
    }
}

// The output folder's allocator, remembering the files it made: a run that fails or is
// aborted takes its partial disc away again.
class CRecordingFileAllocator : public dms::CStdFileAllocator {
public:
    explicit CRecordingFileAllocator(const std::string& folder) : dms::CStdFileAllocator(folder), m_folder(folder) {
        // The slash lets createFile form a full path by appending the name.
        if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
    }
    bool createFile(const std::u16string& name, peru::P<dms::IOutStream>& out) override {
        const bool made = dms::CStdFileAllocator::createFile(name, out);
        // A file is recorded when the base class reports it made, so removeCreated leaves alone a
        // name whose creation failed.
        if (made) m_created.push_back(m_folder + wideToUtf8(name));
        return made;
    }
    void removeCreated() {
        // Errors of unlink are ignored, because this runs while another exception is on its way to
        // the caller. Clearing the list afterwards makes a second call do nothing.
        for (const std::string& path : m_created) ::unlink(path.c_str());
        m_created.clear();
    }

private:
    std::string m_folder;
    std::vector<std::string> m_created;
};

}  // namespace

void CDVDDiscEncoder::checkOutputFolder(const std::string& outputFolder) {
    const std::string folder = localPath(outputFolder);
    if (folder.empty()) badInput(9, ENOENT, "output folder", "\"\"", "no folder given");
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) badInput(9, errno, "output folder", folder, std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) badInput(9, ENOTDIR, "output folder", folder, "is not a folder");
    // Writing is the only proof: permissions say nothing of read-only mounts.
    std::string probe = folder + "/.reelforge-write-XXXXXX";
    // mkstemp replaces the X characters in place and creates a name not yet in use, so the probe
    // cannot overwrite a file of the user.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) badInput(9, errno, "output folder", folder, std::string("cannot be written: ") + std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

// Adds up each kind over all clips and menu backgrounds before comparing. Video of 60 and 40 s
// beside sound of 60 and 30 s gives max(100, 90) = 100.
double CDVDDiscEncoder::getDiscDuration() const {
    double kindTotals[3] = {0.0, 0.0, 0.0};
    for (const peru::P<SSource>& source : m_streams) {
        // A negative duration would shorten the sum, so such a stream is left out.
        if (source->duration < 0.0) continue;
        if (source->kind >= 0 && source->kind < 3) kindTotals[source->kind] += source->duration;
    }
    return std::max(kindTotals[SSource::kVideo], kindTotals[SSource::kAudio]);
}

// One call carries the fraction forward and the abort state back, so the authoring layer learns of
// an abort when it next reports progress.
bool CDVDDiscEncoder::CProgressConverter::setProgress(double fraction) {
    m_pPart->setProgress(fraction);
    return !m_pPart->isAborted();
}

// Edits the parsed document in place: sources are resolved against the base and media-id
// attributes are added. encode later passes the same document to the structure compiler, which
// finds each media through that attribute.
CDVDDiscEncoder::CDVDDiscEncoder(IReelforgeContextInt* context, const char* contentXML, const char* baseURI)
    : m_pDisc(peru::makeObject<dms::CDVDDisc>()), m_pContext(context) {
    parseDocumentText(m_document, "content", contentXML, TIXML_DEFAULT_ENCODING);
    TiXmlElement* root = m_document.RootElement();
    if (!root) throw CError(0, static_cast<const TiXmlNode*>(nullptr), "reelforge");
    const std::string base = baseFolder(baseURI);
    // Comes before checkNamedFiles, so that the check looks at the resolved paths and not at the
    // relative ones.
    if (!base.empty()) resolveRelativeSources(root, base);
    checkNamedFiles(root, false);

    const TiXmlElement* system = root->FirstChildElement("display-system");
    if (!system) throw CError(0, root, "display-system");
    // Read ahead of the factory, which is built from it.
    m_pDisplay = readDisplaySystem(system);
    m_pFactory = peru::makeObject<CSourceForEncodingFactory>(context, *m_pDisplay, root->FirstChildElement("infile"),
                                                             base);

    TiXmlElement* clips = root->FirstChildElement("clips");
    if (!clips) throw CError(0, root, "clips");
    TiXmlElement* clip = clips->FirstChildElement("clip");
    if (!clip) throw CError(0, clips, "clip");
    for (; clip; clip = clip->NextSiblingElement("clip")) {
        const char* id = clip->Attribute("id");
        // A clip with id "a1" gets the media "clip-a1". The same key is used in the document, in
        // m_media and in m_streamMedia, so the three must change together.
        const std::string mediaId = std::string("clip-") + (id ? id : "");
        clip->SetAttribute("media-id", mediaId.c_str());
        if (!clip->FirstChildElement()) throw CError(0, clip, "video");
        auto media = peru::makeObject<dms::CDVDMedia>();
        m_media[mediaId] = media;
        addStreams(clip, *media, clip->Attribute("title"), id);
        // resize gives the new value to the added entries alone, which keeps m_streamMedia
        // parallel to m_streams. With 2 streams before and 3 from this clip, entries 2 to 4
        // receive this media.
        m_streamMedia.resize(m_streams.size(), mediaId);
    }

    if (TiXmlElement* raw = root->FirstChildElement("raw-tracks")) {
        for (TiXmlElement* track = raw->FirstChildElement(); track; track = track->NextSiblingElement()) {
            const char* id = track->Attribute("id");
            const std::string mediaId = std::string("clip-") + (id ? id : "");
            track->SetAttribute("media-id", mediaId.c_str());
            auto media = peru::makeObject<dms::CDVDMedia>();
            peru::P<SSource> source = m_pFactory->createRawTrackSource(context, track);
            const char* title = track->Attribute("title");
            source->clipTitle = title ? title : "";
            source->clipId = id ? id : "";
            source->attach(media.get(), 0);
            m_media[mediaId] = media;
            // Kept apart from m_streams: a raw track is encoded when a stream's reference leads to
            // it through sharedRawTrack, and its duration does not count in getDiscDuration.
            m_rawTracks.push_back(source);
        }
    }

    if (TiXmlElement* menus = root->FirstChildElement("menus")) {
        // Counts menus without a background as well, so "menu-2" belongs to the third menu element
        // even when an earlier one has no media.
        int number = 0;
        for (TiXmlElement* menu = menus->FirstChildElement("menu"); menu;
             menu = menu->NextSiblingElement("menu"), ++number) {
            TiXmlElement* background = menu->FirstChildElement("background");
            if (!background) continue;
            char mediaId[32];
            std::snprintf(mediaId, sizeof mediaId, "menu-%d", number);
            background->SetAttribute("media-id", mediaId);
            auto media = peru::makeObject<dms::CDVDMedia>();
            m_media[mediaId] = media;
            // Progress for a background is reported under the menu's id, with an empty title.
            addStreams(background, *media, nullptr, menu->Attribute("id"));
            m_streamMedia.resize(m_streams.size(), mediaId);
        }
    }
}

// Covers callers of the public encodeStreams, which leaves its files in place; encode has already
// deleted them itself.
CDVDDiscEncoder::~CDVDDiscEncoder() { deleteTempFiles(); }

void CDVDDiscEncoder::addStreams(const TiXmlElement* parent, dms::CDVDMedia& media, const char* title,
                                 const char* id) {
    // Streams are numbered within their kind in document order: a video followed by two sound
    // tracks is attached as 0, 0 and 1.
    int32_t next[3] = {0, 0, 0};
    for (const TiXmlElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement()) {
        peru::P<SSource> source = m_pFactory->createStreamSource(m_pContext.get(), child);
        source->clipTitle = title ? title : "";
        source->clipId = id ? id : "";
        // A kind outside the array is counted in slot 0, which keeps the index valid.
        const int32_t kind = source->kind >= 0 && source->kind < 3 ? source->kind : 0;
        source->attach(&media, next[kind]++);
        m_streams.push_back(source);
    }
}

SSource* CDVDDiscEncoder::sharedRawTrack(const SSource& source) {
    // The length test refuses a bare "#". A null result means the stream is encoded from its own
    // source.
    if (source.sourceReference.size() < 2 || source.sourceReference[0] != '#') return nullptr;
    // Exactly the track made for this reference: "#a1" is "a1_RAW", never "a10_RAW".
    const std::string wanted = source.sourceReference.substr(1) + "_RAW";
    for (const peru::P<SSource>& raw : m_rawTracks) {
        if (raw->sourceReference == wanted) return raw.get();
    }
    return nullptr;
}

// Names are empty until encoding has set them. Streams sharing a raw track hold the same names, so
// a file may be unlinked more than once; the later attempts fail unnoticed.
void CDVDDiscEncoder::deleteTempFiles() {
    auto remove = [](const std::string& name) {
        if (!name.empty()) ::unlink(localPath(name).c_str());
    };
    for (const peru::P<SSource>& source : m_streams) {
        remove(source->twoPassLogName);
        remove(source->encodedFileName);
    }
    for (const peru::P<SSource>& source : m_rawTracks) {
        remove(source->twoPassLogName);
        remove(source->encodedFileName);
    }
}

void CDVDDiscEncoder::encode(const std::string& outputFolder, int64_t capacity, IProgress* progress) {
    // Declared outside the try block so the handler can reach it; it stays null until authoring
    // begins, when there is first something to remove.
    peru::P<CRecordingFileAllocator> allocator;
    try {
        auto estimator = peru::makeObject<CTimeDoneEstimator>(1000, 0.1, 1.05, 0.05);
        auto top = peru::makeObject<CDVDEncoderComposedProgress>(progress, estimator.get());
        // Encoding fills 0.8 of the whole progress, and the remaining child created below gives
        // the rest to authoring.
        peru::P<IProgress> encoding = top->addChild(0.8);
        // Comes first, so a folder that cannot be written fails before the long encoding and not
        // after it.
        checkOutputFolder(outputFolder);
        const double started = wallSeconds();
        encodeStreams(outputFolder, capacity, encoding.get());
        const double encodingSeconds = wallSeconds() - started;

        {
            CDVDStructureCompiler compiler(m_pDisc.get(), m_media, *m_pDisplay);
            compiler.compile(m_document.RootElement());
        }
        // Estimates authoring as 5 % of the encoding time plus the first-pass time of every stream
        // to be encoded again. After 600 s of encoding, with one live stream that took 400 s, the
        // end is expected in 30 + 400 = 430 s.
        double expectedEnd = getEngineTime() + 0.05 * encodingSeconds;
        for (const peru::P<SSource>& source : m_streams) {
            if (source->livePass) expectedEnd += source->encodingSeconds;
        }
        peru::P<IProgress> authoring = top->addRemainingChild();
        authoring->setEndTime(expectedEnd);
        auto converter = peru::makeObject<CProgressConverter>(authoring.get());
        allocator = peru::makeObject<CRecordingFileAllocator>(localPath(outputFolder));
        auto factory = peru::makeObject<dms::CDVDAuthoringFactory>();
        m_pDisc->setAuthoringFactory(factory.get());
        m_pDisc->create(allocator.get(), converter.get());
    } catch (...) {
        deleteTempFiles();
        if (allocator) allocator->removeCreated();
        throw;
    }
    // Has to follow create, since streams that keep their first pass are authored from these
    // files.
    deleteTempFiles();
}

void CDVDDiscEncoder::encodeStreams(const std::string& outputFolder, int64_t capacity, IProgress* progress) {
    auto estimator = peru::makeObject<CTimeDoneEstimator>(1000, 0.1, 1.05, 0.0);
    auto composed = peru::makeObject<CComposedProgress>(progress, estimator.get());

    double totalCost = 0.0;
    for (const peru::P<SSource>& source : m_streams) {
        if (source->duration >= 0.0 && source->needsEncoding()) totalCost += source->getEncodeWeight();
    }
    const double discDuration = getDiscDuration();
    try {
        computeBitrates(m_pDisplay->getFormat(), capacity, discDuration, m_nVideoBitrate, m_nAudioBitrate);
    } catch (const CError& error) {
        // Said with the numbers a user can act on.
        if (error.getCode() != 18) throw;
        throw notEnoughSpace(m_pDisplay->getFormat(), capacity, discDuration);
    }

    // Audio is encoded beside the rest, on a thread of its own: the pictures' start and the
    // video's end leave a core idle that it fills. The caller still takes the streams in
    // their order, reporting each, and waits for an audio stream when its turn comes.
    struct SStreamJob {
        // Position in m_streams, not in the job list; it keeps the names of the temporary files
        // distinct.
        size_t index;
        // The object that is really encoded: the raw track when the stream refers to one,
        // otherwise the same as own.
        SSource* source;
        // The entry in m_streams, which receives a copy of the results when a raw track did the
        // work.
        SSource* own;
        SSource* shared;
        peru::P<IProgress> part;
        // Set for audio and null otherwise, so it also tells which thread runs the job.
        peru::P<CBesideProgress> beside;
        // The audio thread fulfils the promise with success or an exception, and the caller's
        // thread waits on the matching future.
        std::promise<void> done;
        std::future<void> finished;
    };
    // The audio thread walks this vector by reference, so it is filled before that thread starts
    // and does not grow afterwards.
    std::vector<SStreamJob> jobs;
    for (size_t n = 0; n < m_streams.size(); ++n) {
        SSource& own = *m_streams[n];
        SSource* shared = sharedRawTrack(own);
        SSource& source = shared ? *shared : own;
        if (!source.needsEncoding()) continue;
        // The stream's share of the encoding progress; a total of 0 gives 0 instead of a division
        // by zero.
        const double weight = totalCost > 0.0 ? source.getEncodeWeight() / totalCost : 0.0;
        SStreamJob& job = jobs.emplace_back();
        job.index = n;
        job.source = &source;
        job.own = &own;
        job.shared = shared;
        job.part = composed->addChild(weight);
        // All audio goes to the one thread beside, so a raw track shared by several clips is
        // still encoded by one thread at a time.
        if (source.kind == SSource::kAudio) {
            job.beside = peru::makeObject<CBesideProgress>();
            // A promise gives out its future once, so it is taken here while one thread still owns
            // the job.
            job.finished = job.done.get_future();
        }
    }

    // Each stream is set up just before it is encoded: a raw track shared by clips takes the
    // names of the clip it is encoded for.
    auto encode = [this, &outputFolder](SStreamJob& job, IProgress* progress) {
        SSource& source = *job.source;
        SSource& own = *job.own;
        const int64_t bitrate = source.kind == SSource::kAudio ? m_nAudioBitrate : m_nVideoBitrate;
        source.port->setPass(1);
        source.port->setBitrate(static_cast<int32_t>(bitrate));
        if (job.shared) {
            // A shared track is written to its own file name, and the log beside it, while the
            // index in the log name tells the clips apart.
            source.twoPassLogName = source.fileName + "_temp_twopasslog" + std::to_string(job.index);
            source.encodedFileName = source.fileName;
            // The clip's stream must know the names too, since deleteTempFiles and the choice at
            // the end of encodeStreams go through m_streams.
            own.twoPassLogName = source.twoPassLogName;
            own.encodedFileName = source.encodedFileName;
        } else {
            source.twoPassLogName = outputFolder + "/temp_twopasslog" + std::to_string(job.index);
            // The names are stored before anything is written, so deleteTempFiles also finds a
            // file left half written by a failure.
            source.encodedFileName = outputFolder + "/temp_encoded" + std::to_string(job.index);
        }
        source.port->setLogURI(source.twoPassLogName);
        const double started = wallSeconds();
        int64_t bytes = 0;
        writeElementaryStream(source, source.encodedFileName, *source.encoder, progress, source.startTime, bytes);
        source.encodingSeconds = wallSeconds() - started;
        source.encodedSize = bytes;
        // Later steps read sizes and times from m_streams, so the results of the raw track are
        // copied to the clip's stream.
        if (job.shared) {
            own.encodedSize = bytes;
            own.startTime = source.startTime;
            own.encodingSeconds = source.encodingSeconds;
        }
    };
    std::future<void> besides;
    if (std::any_of(jobs.begin(), jobs.end(), [](const SStreamJob& job) { return job.beside; })) {
        // The async policy is required: a deferred task would not start until besides is waited
        // for, and the caller's loop on job.finished below would never end.
        besides = std::async(std::launch::async, [&jobs, &encode] {
            for (SStreamJob& job : jobs) {
                if (!job.beside) continue;
                try {
                    // After an abort the jobs not yet begun end here at once, each with the abort
                    // stored in its promise.
                    if (job.beside->isAborted()) throwUserAbort();
                    encode(job, job.beside.get());
                    job.done.set_value();
                } catch (...) {
                    // Every audio job must settle its promise, or the caller would wait for it
                    // without end. The stored exception comes out of finished.get() on the
                    // caller's thread.
                    job.done.set_exception(std::current_exception());
                }
            }
        });
    }
    try {
        for (SStreamJob& job : jobs) {
            if (!job.beside) {
                encode(job, job.part.get());
                continue;
            }
            // Announced here because CBesideProgress drops the same report made on the audio
            // thread.
            reportStream(*job.part, *job.source);
            // Waiting in slices of 100 ms leaves room to pass on the progress and to notice an
            // abort.
            while (job.finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
                if (job.part->isAborted()) throwUserAbort();
                job.part->setProgress(job.beside->fraction());
            }
            // Rethrows what the audio thread stored for this job.
            job.finished.get();
            // The stream may have finished since the last slice, or before its turn came, so its
            // final fraction is passed on once more.
            job.part->setProgress(job.beside->fraction());
            if (job.part->isAborted()) throwUserAbort();
        }
    } catch (...) {
        for (SStreamJob& job : jobs) {
            // All flags are set before the wait below, which would otherwise last until the
            // remaining audio is encoded.
            if (job.beside) job.beside->abort();
        }
        // The thread still uses jobs and encode on this stack, and encode deletes the temporary
        // files next, so it must have ended before the exception leaves.
        if (besides.valid()) besides.wait();
        throw;
    }
    if (besides.valid()) besides.get();
    int64_t totalBytes = 0;
    // Counted per job, so a raw track used by two clips counts twice, as each clip carries its own
    // copy of the sound.
    for (const SStreamJob& job : jobs) totalBytes += job.source->encodedSize;
    m_bFits = capacity < 0 || totalBytes <= capacity;

    // The streams of one media start together, at the latest first packet among them.
    std::map<std::string, dms::SFract> latest;
    for (size_t n = 0; n < m_streams.size(); ++n) {
        SSource& source = *m_streams[n];
        if (source.kind == SSource::kSubpicture || !source.needsEncoding()) continue;
        auto found = latest.find(m_streamMedia[n]);
        if (found == latest.end() || found->second.compare(source.startTime) < 0) latest[m_streamMedia[n]] = source.startTime;
    }
    // A second pass, because the latest start of a media is known after all its streams have been
    // seen. Subpictures keep their own start.
    for (size_t n = 0; n < m_streams.size(); ++n) {
        SSource& source = *m_streams[n];
        if (source.kind == SSource::kSubpicture || !source.needsEncoding()) continue;
        source.startTime = latest[m_streamMedia[n]];
    }

    for (const peru::P<SSource>& source : m_streams) {
        if (!source->needsEncoding()) continue;
        const int64_t target = source->kind == SSource::kAudio ? m_nAudioBitrate : m_nVideoBitrate;
        // Average bit rate of the first pass: 5000000 bytes over 10 s are 4000000 bit/s. Without a
        // duration it is 0 and so counts as within the target.
        const double measured =
            source->duration > 0.0 ? static_cast<double>(source->encodedSize) * 8.0 / source->duration : 0.0;
        // A shared raw track's file is the clip's only source: a live pass would read it deleted.
        if (m_bFits || measured <= static_cast<double>(target) || sharedRawTrack(*source)) {
            source->useEncodedFile();
        } else {
            source->encodeLive();
        }
    }
}

// Pulls packets until the source has no more and appends their data to the file. It runs on the
// caller's thread or the audio thread, depending on the job, and reports through the progress it
// is given.
void CDVDDiscEncoder::writeElementaryStream(SSource& source, const std::string& path, IPacketDataSource& packets,
                                            IProgress* progress, dms::SFract& startTime, int64_t& byteCount) {
    reportStream(*progress, source);
    const std::string file = localPath(path);
    // Truncating matters for a shared raw track, whose file is written again from the start for
    // each clip that uses it.
    CFileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) throw fileError(errno, file);
    byteCount = 0;
    int packetCount = 0;
    double readSeconds = 0.0;
    try {
        packets.open();
        bool more = packets.readPacket();
        // Every source renders from its own beginning; frame sources that stamp a frame with its
        // end would otherwise move the clip's pictures away from the VOB's presentation start.
        startTime = dms::SFract();
        while (more) {
            // A packet of no or negative size writes nothing but still counts as a packet.
            const int32_t size = packets.getSize();
            writeAll(fd.get(), packets.getData(), static_cast<size_t>(size > 0 ? size : 0), file);
            byteCount += size > 0 ? size : 0;
            ++packetCount;
            progress->setProgress(packets.getProgress());
            if (progress->isAborted()) throwUserAbort();
            const double before = wallSeconds();
            more = packets.readPacket();
            // Sums the time spent in readPacket alone, leaving out the file writing and the first
            // packet.
            readSeconds += wallSeconds() - before;
        }
        progress->setProgress(packets.getProgress());
        traceFormat("dvddiscencoder: Total encoding %d ms for %d packets\n", static_cast<int>(readSeconds * 1000.0),
                    packetCount);
        // Closed by hand because a delayed write error may appear here first, and it must fail the
        // stream.
        if (const int error = fd.close()) throw fileError(error, file);
        packets.close();
    } catch (...) {
        fd.close();
        // An error while closing the source is swallowed so that the throw below passes on the
        // original one.
        try {
            packets.close();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace reelforge
