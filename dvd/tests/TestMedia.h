// Shared helpers of the DVD layer's tests: temporary folders, media made
// with the ffmpeg program, and in-memory sources.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "dvd/BitWriter.h"
#include "dvd/InStream.h"
#include "dvd/PacketDataSource.h"

namespace dvdtest {

// Owns a uniquely named folder for as long as the object lives; paths from file() lead nowhere
// once it is destroyed.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/dmstest-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated
        // buffer.
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        m_path = buf.data();
    }
    ~TempDir() {
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns standard output alone; the exit status is dropped and a failed popen gives an empty
// string, so callers have to judge by the text.
inline std::string runCapture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The redirections are appended as text, so in a chain joined by && they bind to the last command,
// while the status covers the whole chain.
inline bool runQuiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct SRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a command through /bin/sh, keeping its exit status, stdout and stderr (by way of a file in dir).
inline SRun runWithErrors(const std::string& command, const TempDir& dir) {
    // One fixed name per folder: a second run in the same folder overwrites the file, by which
    // time the first run's text has been copied into err.
    const std::string errFile = dir.file("stderr.txt");
    SRun r;
    FILE* p = popen((command + " 2>'" + errFile + "'").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    // A shell that did not exit normally gives -1, the same value as a command that could not be
    // started.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after pclose() has waited for the shell, when its output is complete.
    auto err = readAll(errFile);
    r.err.assign(err.begin(), err.end());
    return r;
}

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // Blank lines inside the text are kept, but a closing newline adds no empty entry.
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The names in a folder, sorted; none where it cannot be read.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) names.push_back(entry.path().filename());
    // The directory iterator promises no order, so sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// A 25 fps MPEG-2 elementary stream of `frames` pictures with B pictures.
inline std::string makeM2V(const TempDir& dir, const std::string& name, int frames, const std::string& extra = "") {
    std::string path = dir.file(name);
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=176x144:rate=25 -frames:v " +
                      std::to_string(frames) + " -c:v mpeg2video -g 6 -bf 2 " + extra + " -f mpeg2video '" + path +
                      "'";
    if (!runQuiet(cmd)) ADD_FAILURE() << "ffmpeg failed: " << cmd;
    return path;
}

// Picture types in display order as ffprobe reports them.
inline std::string probePictureTypes(const std::string& path) {
    std::string out = runCapture("ffprobe -v error -show_frames -select_streams v -show_entries frame=pict_type -of csv=p=0 '" +
                                 path + "'");
    // One line per frame, the type first; side-data lines follow some of them.
    std::string types;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at);
        // A letter counts when it stands alone or before a comma, so a line with just B adds a B,
        // while a longer word that happens to start with P adds nothing.
        if (!line.empty() && std::string("IPB").find(line[0]) != std::string::npos &&
            (line.size() == 1 || line[1] == ','))
            types += line[0];
        at = end + 1;
    }
    return types;
}

// An input stream over bytes in memory.
class CMemoryInStream : public peru::CObject, public dms::IInStream {
public:
    explicit CMemoryInStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void open() override {
        m_pos = 0;
        ++opens;
    }
    void close() override { ++closes; }
    int32_t read(void* data, int32_t count) override {
        // Clips the request to what is left, so a read near the end is short and one at the end
        // gives 0.
        size_t n = std::min<size_t>(static_cast<size_t>(count), m_bytes.size() - m_pos);
        if (n) std::memcpy(data, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int32_t>(n);
    }
    // One read() already delivers as much as there is, so a short count means the end of the data.
    int32_t readFully(void* data, int32_t count) override { return read(data, count); }
    double getProgress() override { return m_bytes.empty() ? 0.0 : double(m_pos) / double(m_bytes.size()); }
    int opens = 0;
    int closes = 0;

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

// A packet source that hands out given chunks, each in its own allocation.
class CChunkSource : public peru::CObject, public dms::IPacketDataSource {
public:
    explicit CChunkSource(std::vector<std::vector<uint8_t>> chunks) : m_chunks(std::move(chunks)) {}
    // The index starts at -1, so the first call moves to chunk 0. getData() and getSize() index
    // without a check and may be called only after this has answered true.
    bool readPacket() override { return ++m_index < static_cast<int>(m_chunks.size()); }
    const uint8_t* getData() override { return m_chunks[m_index].data(); }
    int32_t getSize() override { return static_cast<int32_t>(m_chunks[m_index].size()); }
    void open() override { m_index = -1; }
    void close() override {}
    double getProgress() override { return 0.5; }
    const std::vector<std::vector<uint8_t>>& chunks() const { return m_chunks; }

private:
    std::vector<std::vector<uint8_t>> m_chunks;
    int m_index = -1;
};

inline std::vector<uint8_t> bytesOf(const dms::CBitWriter& w) {
    return std::vector<uint8_t>(w.getData(), w.getData() + w.lengthInBytes());
}

// The parts, one after another.
inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace dvdtest
