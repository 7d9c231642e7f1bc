// Files and streams a fuzz target hands its parser: a private temporary folder, and an
// input stream over the fuzz input's bytes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/InStream.h"

namespace vl_fuzz {

// One folder per process, made on first use under TMPDIR and removed at a normal exit;
// files in it are overwritten run after run. scripts/fuzz.sh gives each target a TMPDIR of
// its own and removes it afterwards, which takes what a crashed process left too.
inline const std::string& folder() {
    static char made[4096];
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vl_fuzz_XXXXXX";
        if (pattern.size() >= sizeof made || !mkdtemp(pattern.data())) std::abort();
        std::memcpy(made, pattern.c_str(), pattern.size() + 1);
        // The strings may be gone by then: the handler reads the plain copy.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(made, ignored);
        });
        return pattern + "/";
    }();
    return path;
}

inline std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = folder() + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (!content.empty()) std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    return path;
}

class CMemoryInStream : public peru::CObject, public dms::IInStream {
public:
    explicit CMemoryInStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void open() override { m_pos = 0; }
    void close() override {}
    int32_t read(void* data, int32_t count) override {
        if (count <= 0) return 0;
        const size_t n = std::min<size_t>(static_cast<size_t>(count), m_bytes.size() - m_pos);
        if (n) std::memcpy(data, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<int32_t>(n);
    }
    int32_t readFully(void* data, int32_t count) override { return read(data, count); }
    double getProgress() override { return m_bytes.empty() ? 0.0 : double(m_pos) / double(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

}  // namespace vl_fuzz
