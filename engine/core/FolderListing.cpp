/*
 * Reads a folder's entries into memory in one go, sorts them by name and hands them out one at a
 * time; a separate function turns a folder argument into an absolute path ending in a slash. A
 * listing must be opened before entries can be taken, and opening again discards the previous one.
 */
#include "engine/core/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

namespace reelforge {

bool CFolderListing::open(const std::string& folder) {
    close();
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory) return false;
    while (const dirent* entry = ::readdir(directory)) {
        SFolderEntry item{entry->d_name, false};
        if (entry->d_type == DT_DIR) {
            item.directory = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status {};
            // Folder and name are joined without a separator, so a non-empty folder must end in a
            // slash. stat follows links, and an entry it can't read counts as no directory.
            item.directory = ::stat((folder + item.name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        m_entries.push_back(std::move(item));
    }
    ::closedir(directory);
    std::sort(m_entries.begin(), m_entries.end(),
              [](const SFolderEntry& a, const SFolderEntry& b) { return a.name < b.name; });
    m_bOpen = true;
    return true;
}

const SFolderEntry* CFolderListing::next() {
    // The pointer refers into m_entries and is invalid after close or another open.
    return m_nNext < m_entries.size() ? &m_entries[m_nNext++] : nullptr;
}

void CFolderListing::close() {
    m_entries.clear();
    m_nNext = 0;
    m_bOpen = false;
}

std::string folderPathOf(const char* folder) {
    const std::string text = folder ? folder : "";
    std::string path = fileURIToPath(text);
    // A URI naming another host has no path here.
    if (path.empty() && !text.empty()) throw CError(16, nullptr, text.c_str());
    // Absolute, so that the themes' file URIs are.
    if (path.empty() || path[0] != '/') {
        char* current = ::getcwd(nullptr, 0);
        if (current) {
            // With "/data" as current folder, "themes" becomes "/data/themes" and an empty path
            // "/data".
            path = std::string(current) + (path.empty() ? "" : "/") + path;
            std::free(current);
        }
    }
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace reelforge
