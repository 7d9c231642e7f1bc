// Small text helpers for the commands' file arguments.
#include "Commands.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace reelforge_cli {

// A text shorter than the ending answers false before compare could start outside it.
bool endsWith(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Purely textual: "." and ".." stay as they are. If the working directory cannot be determined,
// the path comes back unchanged.
std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char* cwd = ::getcwd(nullptr, 0);
    std::string result = cwd ? std::string(cwd) + "/" + path : path;
    std::free(cwd);
    return result;
}

}  // namespace reelforge_cli
