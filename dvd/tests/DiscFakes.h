// Stand-ins for the VOB and information-file writers, so the disc model and
// its task tree can be run without multiplexing anything.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "dvd/MediaFormat.h"
#include "dvd/PacketSource.h"
#include "dvd/disc/AuthoringWriters.h"
#include "dvd/disc/CellRecord.h"
#include "dvd/disc/DVDTitle.h"
#include "dvd/disc/FileAllocator.h"
#include "dvd/disc/Media.h"
#include "dvd/disc/Progress.h"
#include "dvd/task/Task.h"

namespace dvdtest {

// Forwards arguments as they came, so an lvalue such as a Log or a size counter still binds to a
// constructor's reference parameter.
template <class T, class... A>
peru::P<T> make(A&&... args) {
    return peru::P<T>::adopt(new T(std::forward<A>(args)...));
}

// Only the duration carries information; kind, codec, tag and buffer size are fixed at 0, both
// timestamps are noTime() and getFormat() gives null, so code under test must not depend on them.
class CFakeSource : public peru::CObject, public dms::IPacketSource {
public:
    explicit CFakeSource(double duration = 1.0) : m_duration(duration) {}
    double getDuration() override { return m_duration; }
    int32_t getKind() override { return 0; }
    int32_t getCodec() override { return 0; }
    peru::String getLanguage() override { return {}; }
    int32_t getTag() override { return 0; }
    int32_t getBufferSize() override { return 0; }
    double getBitrate() override { return 0; }
    dms::SFract getMaxFrameDuration() override { return dms::SFract(0, 0, 1); }
    dms::SFract getPts() override { return dms::noTime(); }
    dms::SFract getDts() override { return dms::noTime(); }
    bool isAccessPoint() override { return false; }
    bool isSequenceEnd() override { return false; }
    bool inReferencePicture(bool& startsPicture) override {
        startsPicture = false;
        return false;
    }
    peru::P<dms::IMediaFormat> getFormat() override { return nullptr; }

private:
    double m_duration;
};

// Acts like a seekable file: a write at an earlier position overwrites in place, and the vector
// grows just when a write passes its end. With 10 bytes held, seek(8) and a write of 4 leave 12
// bytes.
class CMemoryOutStream : public peru::CObject, public dms::IOutStream {
public:
    int64_t tell() override { return m_pos; }
    void seek(int64_t position) override { m_pos = position; }
    int32_t write(const void* data, int32_t count) override {
        const auto* p = static_cast<const uint8_t*>(data);
        if (bytes.size() < size_t(m_pos + count)) bytes.resize(size_t(m_pos + count));
        std::copy(p, p + count, bytes.begin() + m_pos);
        m_pos += count;
        return count;
    }
    void close() override { closed = true; }
    std::vector<uint8_t> bytes;
    bool closed = false;

private:
    int64_t m_pos = 0;
};

// Keeps every file in memory, by name, in creation order.
class CMemoryAllocator : public peru::CObject, public dms::IFileAllocator {
public:
    bool createFile(const std::u16string& name, peru::P<dms::IOutStream>& out) override {
        auto stream = make<CMemoryOutStream>();
        // Narrows each UTF-16 unit to a char, which keeps ASCII names intact. A name created twice
        // is listed twice here, while the map keeps only the newer stream.
        names.emplace_back(name.begin(), name.end());
        files[names.back()] = stream;
        out = stream.get();
        return true;
    }
    std::vector<std::string> names;
    std::map<std::string, peru::P<CMemoryOutStream>> files;
};

using Log = std::vector<std::string>;

// Multiplexing one cell: counts as its media's longest stream and writes
// 2048 bytes.
class CFakeMediaTask : public dms::CTask {
public:
    CFakeMediaTask(Log& log, int64_t& size, dms::IMedia* media) : m_log(log), m_size(size), m_media(media) {
        // Can be called here because m_media is already set and the virtual getOwnWeight()
        // resolves to this class; a parent can then sum the weight.
        prepare();
    }

protected:
    double getOwnWeight() override {
        // Takes video stream 0 alone; media without one weighs 0 and adds nothing to progress.
        auto video = m_media->getStream(dms::kKindVideo, 0);
        return video ? video->getDuration() : 0.0;
    }
    void run() override {
        m_log.push_back("media");
        m_size += 2048;
    }

private:
    Log& m_log;
    int64_t& m_size;
    peru::P<dms::IMedia> m_media;
};

// Opens files by name but writes nothing into them; the size is a count fed by the media tasks.
// Those tasks hold references to m_log and m_size, so the destination has to live until they have
// run.
class CFakeDestination : public peru::CObject, public dms::IVobDestination {
public:
    CFakeDestination(Log& log, dms::IFileAllocator* allocator, int32_t index)
        : m_log(log), m_allocator(allocator), m_index(index) {
        openFile();
    }
    int64_t getSize() override { return m_size; }
    void startTitleVobs() override {
        m_log.push_back("startTitleVobs " + std::to_string(m_index));
        // File number 0 is opened by the constructor and title VOBs start at 1. The size is not
        // reset, so it goes on counting across both parts.
        ++m_fileIndex;
        openFile();
    }
    void finishVob() override { m_log.push_back("finishVob"); }
    peru::P<dms::CTask> createAddMediaTask(dms::CDVDTitle*, dms::IMedia* media, dms::SCellRecord*) override {
        return make<CFakeMediaTask>(m_log, m_size, media);
    }
    void close() override { m_stream = nullptr; }

private:
    void openFile() { m_allocator->createFile(dms::vobFileName(m_index, m_fileIndex), m_stream); }

    Log& m_log;
    peru::P<dms::IFileAllocator> m_allocator;
    int32_t m_index;
    int32_t m_fileIndex = 0;
    int64_t m_size = 0;
    peru::P<dms::IOutStream> m_stream;
};

class CFakeInfoWriter : public peru::CObject, public dms::IInfoFileWriter {
public:
    CFakeInfoWriter(Log& log, dms::CDVDTitle* title, int32_t index) : m_log(log), m_title(title), m_index(index) {}
    dms::CDVDTitle* getTitle() override { return m_title; }
    void addCell(dms::CDVDMovie*, dms::SCellRecord*, bool menu) override {
        m_log.push_back(menu ? "info menu" : "info title");
    }
    int64_t build(int32_t index) override {
        m_log.push_back("build " + std::to_string(index));
        // Differs per index: set 2 reports 4098, so a test can tell whose size was used.
        return 4096 + index;
    }
    void writeTo(dms::IOutStream* stream) override {
        // One byte identifies the writer in its output; an index of -1 becomes 0xFF.
        uint8_t byte = static_cast<uint8_t>(m_index);
        stream->write(&byte, 1);
    }

private:
    Log& m_log;
    dms::CDVDTitle* m_title;
    int32_t m_index;
};

class CFakeFactory : public peru::CObject, public dms::IAuthoringFactory {
public:
    peru::P<dms::IVobDestination> createVobDestination(dms::IFileAllocator* allocator, int32_t index) override {
        return make<CFakeDestination>(log, allocator, index);
    }
    peru::P<dms::IInfoFileWriter> createInfoFileWriter(dms::CDVDTitle* title, int32_t index) override {
        return make<CFakeInfoWriter>(log, title, index);
    }
    // Shared by reference with each destination and writer made here, which keeps their events in
    // one sequence; the factory must outlive their use of it.
    Log log;
};

// Answers "go on" a given number of times, then "stop".
class CFakeProgress : public peru::CObject, public dms::IProgress {
public:
    explicit CFakeProgress(int allowed = 1 << 30) : m_allowed(allowed) {}
    bool setProgress(double fraction) override {
        reports.push_back(fraction);
        // The report is stored before the count is compared: with 2 allowed, the first two calls
        // answer true and the third false.
        return static_cast<int>(reports.size()) <= m_allowed;
    }
    std::vector<double> reports;

private:
    int m_allowed;
};

}  // namespace dvdtest
