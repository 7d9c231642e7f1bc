/*
 * Finds, adds and removes keys and values in the in-memory tree, and converts text between UTF-8
 * and UTF-16 bytes. compareNames sets the order the tree rests on: children stay sorted by it, so
 * child lookup, insertion and removal share one binary search, while values keep their insertion
 * order and are scanned. Paths are walked one segment at a time from the key the call starts at.
 */
#include "base/win32/RegistryTree.h"

#include "base/string/UTF8.h"

#include <algorithm>

namespace peru {
namespace win32 {
namespace reg {

namespace {
inline unsigned char foldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
}  // namespace

// Bytes compare unsigned after a-z is folded to upper case; non-ASCII letters are not folded, so
// their case counts. A name that is a prefix of the other sorts first: "ab" against "ABC" gives
// -1.
int compareNames(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = foldAscii(static_cast<unsigned char>(a[i]));
        unsigned char cb = foldAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::vector<std::string> splitKeyPath(std::string_view path) {
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) segments.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

SKey::~SKey() {
    std::vector<std::unique_ptr<SKey>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<SKey> key = std::move(pending.back());
        pending.pop_back();
        for (auto& child : key->children) pending.push_back(std::move(child));
        // The pointers just moved out are null but still in the vector. Left there, this key's own
        // destructor would put them in its pending list and dereference them.
        key->children.clear();
    }
}

SValue* SKey::findValue(std::string_view name) {
    for (SValue& value : values) {
        if (equalNames(value.sName, name)) return &value;
    }
    return nullptr;
}

namespace {
// Gives the first child not below the name: the match if there is one, otherwise the place to
// insert it. Holds only while children are sorted by compareNames.
auto lowerBound(std::vector<std::unique_ptr<SKey>>& children, std::string_view name) {
    return std::lower_bound(children.begin(), children.end(), name,
                            [](const std::unique_ptr<SKey>& k, std::string_view n) {
                                return compareNames(k->sName, n) < 0;
                            });
}
}  // namespace

SKey* SKey::findChild(std::string_view name) {
    auto it = lowerBound(children, name);
    return (it != children.end() && equalNames((*it)->sName, name)) ? it->get() : nullptr;
}

SKey* SKey::find(const std::vector<std::string>& path) {
    SKey* key = this;
    for (const std::string& segment : path) {
        key = key->findChild(segment);
        if (!key) return nullptr;
    }
    return key;
}

// An empty path answers this key itself, with created false.
SKey& SKey::make(const std::vector<std::string>& path, bool& created) {
    created = false;
    SKey* key = this;
    for (const std::string& segment : path) {
        SKey* child = key->findChild(segment);
        if (!child) {
            child = &key->addChild(segment);
            created = true;
        }
        key = child;
    }
    return *key;
}

// Overwriting keeps the value's position and the spelling its name was first stored with.
void SKey::setValue(std::string_view name, uint32_t type, std::string data) {
    if (SValue* value = findValue(name)) {
        value->nType = type;
        value->data = std::move(data);
        return;
    }
    values.push_back(SValue{std::string(name), type, std::move(data)});
}

bool SKey::removeValue(std::string_view name) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (equalNames(it->sName, name)) {
            values.erase(it);
            return true;
        }
    }
    return false;
}

bool SKey::removeChild(std::string_view name) {
    auto it = lowerBound(children, name);
    if (it == children.end() || !equalNames((*it)->sName, name)) return false;
    children.erase(it);
    return true;
}

SKey& SKey::addChild(std::string name) {
    auto it = lowerBound(children, name);
    auto key = std::make_unique<SKey>();
    // The name is moved only after the search above has used it. The returned reference survives
    // later insertions, since the vector moves owning pointers and not the keys.
    key->sName = std::move(name);
    return **children.insert(it, std::move(key));
}

}  // namespace reg
}  // namespace win32
}  // namespace peru

namespace peru {
namespace win32 {
namespace reg {

namespace {
void appendUnit(std::string& out, uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}
}  // namespace

std::string utf8ToUtf16Bytes(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp = 0xFFFD;
        const int end = utf8Decode(&cp, utf8.data() + i, static_cast<int>(std::min<size_t>(utf8.size() - i, 4)), 0);
        const bool valid = end > 0 && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) cp = 0xFFFD;
        // A malformed byte is skipped alone, so decoding resumes at the very next byte and the
        // loop always advances. Encoded surrogates count as malformed too.
        i += valid ? static_cast<size_t>(end) : 1;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here, which splits into the units D83D and DE00.
            cp -= 0x10000;
            appendUnit(out, 0xD800 | (cp >> 10));
            appendUnit(out, 0xDC00 | (cp & 0x3FF));
        } else {
            appendUnit(out, cp);
        }
    }
    return out;
}

// When this answers false, utf8 may hold the part converted before the bad unit.
bool utf16BytesToUtf8(std::string_view bytes, std::string& utf8, bool strict) {
    utf8.clear();
    if (strict && bytes.size() % 2) return false;
    size_t count = bytes.size() / 2;
    auto unitAt = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
    };
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = unitAt(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unitAt(i + 1) >= 0xDC00 &&
            unitAt(i + 1) <= 0xDFFF) {
            appendUTF8(utf8, 0x10000 + ((u - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            if (strict) return false;
            appendUTF8(utf8, 0xFFFD);
        } else {
            appendUTF8(utf8, u);
        }
    }
    if (bytes.size() % 2) appendUTF8(utf8, 0xFFFD);
    return true;
}

}  // namespace reg
}  // namespace win32
}  // namespace peru
