// The length of an MPEG audio file (layers I to III, MPEG-1, 2 and 2.5) from its
// frame headers: the frame count of a "Xing"/"Info" header when the first frame
// carries one, else every frame counted. ID3v2 tags before and ID3v1 tags after
// the frames are skipped.
#pragma once

#include <cstdint>
#include <string>

namespace reelforge {

class CMpegAudioFile {
public:
    CMpegAudioFile() = default;
    ~CMpegAudioFile() { close(); }
    CMpegAudioFile(const CMpegAudioFile&) = delete;
    CMpegAudioFile& operator=(const CMpegAudioFile&) = delete;

    // 0 on success, -1 when the file cannot be opened.
    int open(const std::string& path);
    // Milliseconds; 0 when the file holds no frame.
    int64_t readLengthMilliseconds() const;
    void close();

    // The length of the frames in a buffer, for files already read.
    static int64_t measureMilliseconds(const uint8_t* data, size_t size);

private:
    int m_nFile = -1;
    size_t m_nSize = 0;
};

}  // namespace reelforge
