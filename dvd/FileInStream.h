// An input file read through the C library with 64-bit positions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/object/Base.h"
#include "dvd/InStream.h"

namespace dms {

class CFileInStream : public peru::CObject, public IInStream {
public:
    // Does not open the file yet.
    explicit CFileInStream(std::u16string path);
    ~CFileInStream() override;

    void open() override;
    void close() override;
    int32_t read(void* data, int32_t count) override;
    int32_t readFully(void* data, int32_t count) override;
    double getProgress() override;

    bool isOpen() const { return m_isOpen; }
    const std::u16string& getPath() const { return m_path; }
    // Measured at open.
    int64_t getLength() const { return m_length; }

private:
    FILE* m_file = nullptr;
    bool m_isOpen = false;
    std::u16string m_path;
    int64_t m_length = 0;
};

// The path as the operating system takes it.
std::string pathToUTF8(const std::u16string& path);

}  // namespace dms
