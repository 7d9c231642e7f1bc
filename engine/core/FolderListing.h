// One pass over a folder's entries, sorted bytewise by name, so that every scan of the
// same folder sees the same order.
#pragma once

#include <string>
#include <vector>

namespace reelforge {

struct SFolderEntry {
    std::string name;
    bool directory = false;
};

class CFolderListing {
public:
    // Reads the folder (a path ending in '/'); false when it cannot be read.
    bool open(const std::string& folder);
    // Null at the end.
    const SFolderEntry* next();
    void close();
    bool isOpen() const { return m_bOpen; }

private:
    std::vector<SFolderEntry> m_entries;
    size_t m_nNext = 0;
    bool m_bOpen = false;
};

// A folder given as a path or a "file:" URI, as a path ending in '/'; raises CError 16 for
// a URI of another host.
std::string folderPathOf(const char* folder);

}  // namespace reelforge
