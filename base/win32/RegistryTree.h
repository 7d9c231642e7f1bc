// The registry held in memory: a tree of keys, each with typed values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace peru {
namespace win32 {
namespace reg {

// Value types, numbered as the system numbers them.
constexpr uint32_t kTypeNone = 0;
constexpr uint32_t kTypeString = 1;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;
constexpr uint32_t kTypeQword = 11;

// Key and value names compare without ASCII case, as the system does.
int compareNames(std::string_view a, std::string_view b);
inline bool equalNames(std::string_view a, std::string_view b) {
    return a.size() == b.size() && compareNames(a, b) == 0;
}

// The segments of a key path; empty segments (doubled, leading or trailing
// backslashes) are skipped.
std::vector<std::string> splitKeyPath(std::string_view path);

// UTF-8 to UTF-16 (little-endian bytes, no terminator); malformed bytes
// become U+FFFD.
std::string utf8ToUtf16Bytes(std::string_view utf8);
// UTF-16 bytes to UTF-8. With strict set, false for a lone surrogate or an
// odd byte count; otherwise those become U+FFFD.
bool utf16BytesToUtf8(std::string_view bytes, std::string& utf8, bool strict);

struct SValue {
    std::string sName;
    uint32_t nType = kTypeNone;
    std::string data;  // the raw bytes
};

// How deep keys nest below a root. Real key paths are a handful of levels;
// a file nesting deeper is taken as damaged and no deeper key is created,
// so no walk over the tree can exhaust the stack.
constexpr size_t kMaxKeyDepth = 256;

struct SKey {
    SKey() = default;
    SKey(SKey&&) = default;
    SKey& operator=(SKey&&) = default;
    // Takes the subtree apart level by level rather than by recursion.
    ~SKey();

    std::string sName;
    std::vector<SValue> values;                 // in the order they were first set
    std::vector<std::unique_ptr<SKey>> children;  // sorted by name

    SValue* findValue(std::string_view name);
    const SValue* findValue(std::string_view name) const {
        return const_cast<SKey*>(this)->findValue(name);
    }
    SKey* findChild(std::string_view name);
    const SKey* findChild(std::string_view name) const {
        return const_cast<SKey*>(this)->findChild(name);
    }
    // The key at the end of the path, or null when one level is missing.
    SKey* find(const std::vector<std::string>& path);
    const SKey* find(const std::vector<std::string>& path) const {
        return const_cast<SKey*>(this)->find(path);
    }
    // Creates what is missing of the path; tells whether anything was created.
    SKey& make(const std::vector<std::string>& path, bool& created);
    void setValue(std::string_view name, uint32_t type, std::string data);
    bool removeValue(std::string_view name);
    bool removeChild(std::string_view name);
    // Adds a child kept in name order; the caller knows the name is new.
    SKey& addChild(std::string name);
};

}  // namespace reg
}  // namespace win32
}  // namespace peru
