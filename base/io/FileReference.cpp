/*
 * Turns a "file:" reference into a path by stripping the scheme and host, then choosing between
 * the raw and the percent-decoded spelling of what remains. The choice asks the file system
 * through stat, so the same text can give different paths as files come and go.
 */
#include "base/io/FileReference.h"

#include <sys/stat.h>

namespace peru {

namespace {

bool exists(const std::string& path) {
    struct stat status {};
    // Any stat failure counts as missing, be it a denied folder or a dangling link.
    return !path.empty() && ::stat(path.c_str(), &status) == 0;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A '%' without two hexadecimal digits after it stays as it is.
std::string percentDecoded(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const int high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            // Decoded output is not read again, so "%2541" becomes "%41" and not "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool equalsNoCase(const std::string& text, const char* lowerWord) {
    size_t i = 0;
    for (; i < text.size() && lowerWord[i]; ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lowerWord[i]) return false;
    }
    return i == text.size() && !lowerWord[i];
}

}  // namespace

std::string fileReferenceToPath(const std::string& text) {
    if (text.size() < 5 || !equalsNoCase(text.substr(0, 5), "file:")) return text;
    std::string rest = text.substr(5);
    if (rest.compare(0, 2, "//") == 0) {
        const size_t slash = rest.find('/', 2);
        // In "//localhost/tmp/a" the slash is at 11, so the 9 characters from 2 are the host and
        // "/tmp/a" remains.
        const std::string host = percentDecoded(rest.substr(2, slash == std::string::npos ? slash : slash - 2));
        if (!host.empty() && !equalsNoCase(host, "localhost")) return std::string();
        rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
    }
    // "file:////x" spells "/x" too.
    const size_t first = rest.find_first_not_of('/');
    // Keeps one slash: "//x" has first = 2 and loses one character.
    if (first != std::string::npos && first > 1) rest.erase(0, first - 1);

    const std::string decoded = percentDecoded(rest);
    if (decoded == rest || exists(rest)) return rest;
    // stat would stop at the NUL and test a shorter path.
    if (decoded.find('\0') != std::string::npos) return std::string();
    // The raw path wins here only when its folder exists and neither the decoded file nor its
    // folder does.
    if (exists(decoded) || exists(folderOf(decoded)) || !exists(folderOf(rest))) return decoded;
    return rest;
}

}  // namespace peru
