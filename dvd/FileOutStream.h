// An output file written through the C library with 64-bit positions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/object/Base.h"
#include "dvd/OutStream.h"

namespace dms {

class CFileOutStream : public peru::CObject, public IOutStream {
public:
    // Opens (and truncates) at once; a file that cannot be opened leaves
    // the constructor as an error.
    explicit CFileOutStream(std::u16string path);
    ~CFileOutStream() override;

    int64_t tell() override;
    void seek(int64_t position) override;
    int32_t write(const void* data, int32_t count) override;
    void close() override;

    const std::u16string& getPath() const { return m_path; }

private:
    FILE* m_file = nullptr;
    std::u16string m_path;
};

}  // namespace dms
