/*
 * Turns a key tree into an XML document and back. The writer picks a readable form for a value
 * only when the reader would rebuild exactly the same bytes from it, and falls back to the type
 * number with hex otherwise. The reader is a recursive descent parser that moves one position
 * forward through the text and gives up at the first error. It appends children as they come,
 * merges repeated keys and values through per-key indexes, and restores the name order that SKey's
 * binary search needs once parsing ends.
 */
#include "base/win32/RegistryXml.h"

#include "base/string/UTF8.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace peru {
namespace win32 {
namespace reg {

namespace {

// ---- writing

void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (char ch : text) {
        // Must be unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative and
        // be escaped as control characters. As it is they pass through unchanged.
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute) out += "&quot;";
                else out.push_back('"');
                break;
            default:
                // Control characters as references, so no reader can fold
                // line ends or blanks.
                if (c < 0x20 || c == 0x7F) {
                    // A line feed becomes &#xA; and 0x1F becomes &#x1F;, which decodeUntil turns
                    // back into the same bytes.
                    static const char kHex[] = "0123456789ABCDEF";
                    out += "&#x";
                    if (c >= 0x10) out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 0xF]);
                    out.push_back(';');
                } else {
                    out.push_back(ch);
                }
        }
    }
}

void appendHex(std::string& out, std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
}

template <class T>
void appendNumber(std::string& out, T value) {
    // The longest number written, the largest 64-bit one, has 20 digits, so the buffer cannot run
    // short and the result needs no error check.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

uint64_t littleEndian(std::string_view bytes) {
    uint64_t v = 0;
    // Goes from the last byte to the first, so the first ends up lowest: 2C 01 00 00 gives 0x12C,
    // which is 300. More than eight bytes would push the highest ones out.
    for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    return v;
}

// A string value in its usual shape: UTF-16 with one terminator at the end
// and none before it.
bool canonicalString(const std::string& data, std::string& utf8) {
    // parseValue rebuilds a string as its UTF-16 units plus one terminator, so only data of that
    // shape may be written as text. 41 00 00 00 qualifies as "A"; 41 00 alone has no terminator
    // and goes out as hex.
    if (data.size() < 2 || data.size() % 2 || data[data.size() - 1] || data[data.size() - 2]) return false;
    std::string_view units(data.data(), data.size() - 2);
    for (size_t i = 0; i < units.size(); i += 2) {
        if (!units[i] && !units[i + 1]) return false;
    }
    // Strict, because a lone surrogate replaced by U+FFFD could not be turned back into the
    // original bytes.
    return utf16BytesToUtf8(units, utf8, true);
}

void writeValue(std::string& out, const SValue& value, int depth) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += "<value name=\"";
    appendEscaped(out, value.sName, true);
    out += "\" type=\"";
    std::string text;
    if (value.nType == kTypeString && canonicalString(value.data, text)) {
        out += "string\">";
        appendEscaped(out, text, false);
    } else if (value.nType == kTypeDword && value.data.size() == 4) {
        out += "dword\">";
        // Written unsigned: a dword set from -1 appears as 4294967295. A dword of any size but
        // four bytes takes the hex form below.
        appendNumber(out, static_cast<uint32_t>(littleEndian(value.data)));
    } else if (value.nType == kTypeQword && value.data.size() == 8) {
        out += "qword\">";
        appendNumber(out, littleEndian(value.data));
    } else if (value.nType == kTypeBinary) {
        out += "binary\">";
        appendHex(out, value.data);
    } else {
        // Anything else keeps its type number and raw bytes.
        appendNumber(out, value.nType);
        out += "\" encoding=\"hex\">";
        appendHex(out, value.data);
    }
    out += "</value>\n";
}

// Walks the tree with a stack of its own: the file's nesting never
// becomes the program's call depth.
void writeKey(std::string& out, const SKey& root) {
    struct SLevel {
        const SKey* key;
        size_t nextChild;
    };
    std::vector<SLevel> levels{{&root, 0}};
    // The root has no key element of its own; its values and children sit directly inside the
    // document element.
    for (const SValue& value : root.values) writeValue(out, value, 1);
    while (!levels.empty()) {
        SLevel& level = levels.back();
        // With only the root on the stack a child key is indented by two blanks. Once that child
        // is pushed the indent is four, so its closing tag takes two off to line up with its
        // opening one.
        const size_t indent = levels.size() * 2;
        if (level.nextChild == level.key->children.size()) {
            levels.pop_back();
            if (!levels.empty()) {
                out.append(indent - 2, ' ');
                out += "</key>\n";
            }
            continue;
        }
        // nextChild has to move on before the push_back below, which may reallocate the stack and
        // leave level dangling. child refers into the tree and is not affected.
        const SKey& child = *level.key->children[level.nextChild++];
        out.append(indent, ' ');
        out += "<key name=\"";
        appendEscaped(out, child.sName, true);
        // A key with nothing in it is still written, since its mere existence is information.
        if (child.values.empty() && child.children.empty()) {
            out += "\"/>\n";
            continue;
        }
        out += "\">\n";
        for (const SValue& value : child.values) writeValue(out, value, static_cast<int>(levels.size()) + 1);
        levels.push_back({&child, 0});
    }
}

// ---- reading

struct SAttribute {
    // Points into the document text, so it is valid only as long as that text is.
    std::string_view sName;
    std::string value;  // decoded
};

// The parse methods answer false on malformed input and leave the position wherever they stopped;
// callers pass the failure up. skipContent is the exception: it looks at the position after a
// failed parseText to recognise a child element.
class CParser {
public:
    explicit CParser(std::string_view text) : m_text(text) {}

    bool parseDocument(SKey& root) {
        const bool read = parseRoot(root);
        // Runs after a failed parse too, so even a partly filled tree has its children in the
        // order findChild relies on.
        sortNewChildren();
        return read;
    }

private:
    bool parseRoot(SKey& root) {
        // Skips a UTF-8 byte order mark.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
        if (!skipMisc()) return false;
        std::string_view name;
        std::vector<SAttribute> attributes;
        bool empty = false;
        if (!parseStartTag(name, attributes, empty) || name != "registry") return false;
        if (!empty && !parseKeyContent(root, name, 0)) return false;
        // Only blanks, comments and the like may follow the document element; anything else makes
        // the whole document invalid.
        return skipMisc() && m_pos == m_text.size();
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // m_pos never passes the end of the text, so substr cannot throw; near the end it yields a
    // shorter piece that simply compares unequal.
    bool startsWith(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }
    void skipSpace() {
        while (!atEnd() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' ||
                            m_text[m_pos] == '\r'))
            ++m_pos;
    }
    bool skipPast(std::string_view end) {
        size_t at = m_text.find(end, m_pos);
        if (at == std::string_view::npos) return false;
        m_pos = at + end.size();
        return true;
    }
    // Blanks, comments, processing instructions and a document type.
    bool skipMisc() {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (startsWith("<?")) {
                if (!skipPast("?>")) return false;
            } else if (startsWith("<!DOCTYPE")) {
                if (!skipPast(">")) return false;
            } else {
                return true;
            }
        }
    }

    static bool isNameChar(char c) {
        return !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>' || c == '=' ||
                 c == '<' || c == '"' || c == '\'');
    }
    std::string_view parseName() {
        size_t start = m_pos;
        while (!atEnd() && isNameChar(m_text[m_pos])) ++m_pos;
        return m_text.substr(start, m_pos - start);
    }

    // Decodes text up to the stop character (not consumed).
    bool decodeUntil(char stop, std::string& out) {
        // Succeeds only if the stop character is found before the text ends. With a quote as stop,
        // a raw '<' inside the attribute is refused; with '<' as stop, the loop ends before that
        // test is reached.
        while (!atEnd() && m_text[m_pos] != stop) {
            char c = m_text[m_pos];
            if (c == '<') return false;
            if (c != '&') {
                // Copies the whole run up to the next special character at once instead of byte by
                // byte.
                size_t end = m_pos;
                while (end < m_text.size() && m_text[end] != '&' && m_text[end] != '<' && m_text[end] != stop)
                    ++end;
                out.append(m_text.substr(m_pos, end - m_pos));
                m_pos = end;
                continue;
            }
            size_t semi = m_text.find(';', m_pos);
            // A reference must close within 12 characters of its '&', so a stray '&' is not paired
            // with a distant semicolon. The longest usual form, &#x10FFFF;, has its semicolon at
            // 9.
            if (semi == std::string_view::npos || semi - m_pos > 12) return false;
            std::string_view ref = m_text.substr(m_pos + 1, semi - m_pos - 1);
            m_pos = semi + 1;
            if (ref == "amp") out.push_back('&');
            else if (ref == "lt") out.push_back('<');
            else if (ref == "gt") out.push_back('>');
            else if (ref == "quot") out.push_back('"');
            else if (ref == "apos") out.push_back('\'');
            else if (ref.size() > 1 && ref[0] == '#') {
                uint32_t cp = 0;
                bool hex = ref[1] == 'x' || ref[1] == 'X';
                std::string_view digits = ref.substr(hex ? 2 : 1);
                auto result = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
                // The number must use up all the digits: &#x; and &#12z; fail. Surrogates and
                // values above 0x10FFFF are no characters and could not be encoded as proper
                // UTF-8.
                if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
                    cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    return false;
                appendUTF8(out, cp);
            } else {
                return false;
            }
        }
        return !atEnd();
    }


    // At '<' of a start tag.
    bool parseStartTag(std::string_view& name, std::vector<SAttribute>& attributes, bool& empty) {
        if (atEnd() || m_text[m_pos] != '<') return false;
        ++m_pos;
        name = parseName();
        if (name.empty()) return false;
        // Callers reuse one vector for many tags, so attributes of the previous tag must go first.
        attributes.clear();
        for (;;) {
            skipSpace();
            if (atEnd()) return false;
            if (startsWith("/>")) {
                m_pos += 2;
                empty = true;
                return true;
            }
            if (m_text[m_pos] == '>') {
                ++m_pos;
                empty = false;
                return true;
            }
            SAttribute attribute;
            attribute.sName = parseName();
            if (attribute.sName.empty()) return false;
            skipSpace();
            if (atEnd() || m_text[m_pos] != '=') return false;
            ++m_pos;
            skipSpace();
            if (atEnd() || (m_text[m_pos] != '"' && m_text[m_pos] != '\'')) return false;
            char quote = m_text[m_pos++];
            if (!decodeUntil(quote, attribute.value)) return false;
            ++m_pos;
            attributes.push_back(std::move(attribute));
        }
    }

    bool parseEndTag(std::string_view name) {
        if (!startsWith("</")) return false;
        m_pos += 2;
        if (parseName() != name) return false;
        skipSpace();
        if (atEnd() || m_text[m_pos] != '>') return false;
        ++m_pos;
        return true;
    }

    static const std::string* attribute(const std::vector<SAttribute>& attributes, std::string_view name) {
        // Names match with case, and the first of repeated attributes wins. The returned pointer
        // goes into the vector and dies with its next change.
        for (const SAttribute& a : attributes) {
            if (a.sName == name) return &a.value;
        }
        return nullptr;
    }

    // Character data and CDATA up to the end tag; elements inside are refused.
    bool parseText(std::string& text) {
        for (;;) {
            if (atEnd()) return false;
            if (startsWith("<![CDATA[")) {
                m_pos += 9;
                size_t end = m_text.find("]]>", m_pos);
                if (end == std::string_view::npos) return false;
                // CDATA is taken literally, without decoding references. Pieces around comments
                // and CDATA join up: a<!-- x -->b reads as "ab".
                text.append(m_text.substr(m_pos, end - m_pos));
                m_pos = end + 3;
            } else if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
            } else if (startsWith("</")) {
                return true;
            } else if (m_text[m_pos] == '<') {
                // Leaves the position on the '<', which is how skipContent can tell a child
                // element from the end of the text.
                return false;
            } else if (!decodeUntil('<', text)) {
                return false;
            }
        }
    }

    // Skips the content of an element this format does not know; depth is
    // that element's nesting below the document element.
    bool skipContent(std::string_view name, size_t depth) {
        // Each nested element costs one call, so the depth limit bounds the stack here as it does
        // for keys.
        if (depth > kMaxKeyDepth) return false;
        for (;;) {
            std::string ignored;
            if (!parseText(ignored)) {
                // Standing on '<' is taken as the start of a child element, which is skipped whole
                // before the text goes on; anywhere else the failure is final.
                if (atEnd() || m_text[m_pos] != '<') return false;
                std::string_view childName;
                std::vector<SAttribute> attributes;
                bool empty = false;
                if (!parseStartTag(childName, attributes, empty)) return false;
                if (!empty && !skipContent(childName, depth + 1)) return false;
                continue;
            }
            return parseEndTag(name);
        }
    }

    static bool parseHex(std::string_view text, std::string& bytes) {
        bytes.clear();
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // Holds the first digit of a pair, or -1 between pairs. Blanks are allowed anywhere, so
        // "0a F F" gives 0A FF, while an odd number of digits leaves one pending and fails. Empty
        // text is valid and gives no bytes.
        int high = -1;
        for (char c : text) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            int v = nibble(c);
            if (v < 0) return false;
            if (high < 0) {
                high = v;
            } else {
                bytes.push_back(static_cast<char>((high << 4) | v));
                high = -1;
            }
        }
        return high < 0;
    }

    static std::string_view trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }

    // An unsigned number, or a negative one taken as its two's complement.
    static bool parseInteger(std::string_view text, unsigned bytes, std::string& data) {
        text = trim(text);
        bool negative = !text.empty() && text[0] == '-';
        if (negative) text.remove_prefix(1);
        uint64_t v = 0;
        // The sign was removed above and an unsigned parse accepts none, so "--1" fails, as does
        // anything left over after the digits.
        auto result = std::from_chars(text.data(), text.data() + text.size(), v);
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
        uint64_t limit = bytes == 8 ? UINT64_MAX : 0xFFFFFFFFull;
        if (negative) {
            // Four bytes take -2147483648 to 4294967295. "-1" becomes all one bits, the same bytes
            // as "4294967295".
            uint64_t magnitudeLimit = bytes == 8 ? (1ull << 63) : (1ull << 31);
            if (v > magnitudeLimit) return false;
            v = 0 - v;
        } else if (v > limit) {
            return false;
        }
        data.clear();
        // Lowest byte first, the reverse of littleEndian: 300 in four bytes gives 2C 01 00 00.
        for (unsigned i = 0; i < bytes; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return true;
    }

    // Must fold exactly as compareNames does, or the indexes would treat names as different that
    // the tree treats as equal.
    static std::string folded(std::string_view name) {
        std::string out(name);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }

    // What the parser knows of one key, kept for the whole document: a key
    // element may repeat any number of times, and each repeat merges into
    // the same key without rebuilding anything. Names are folded, as keys
    // and values compare without ASCII case.
    using ValueIndex = std::unordered_map<std::string, size_t>;
    struct SKeyIndex {
        // Folded name to position in the key's values. Positions stay right because the parser
        // only appends values and never removes one.
        ValueIndex values;
        // Filled once children stop coming in name order; until then the
        // children are found by binary search.
        std::unordered_map<std::string, SKey*> children;
        bool bUnsorted = false;
    };

    SKeyIndex& indexOf(SKey& key) {
        auto [at, added] = m_indexes.try_emplace(&key);
        if (added) {
            // Values the key already had are entered on first use, so a value of the same name in
            // the document replaces the old one instead of doubling it.
            for (size_t i = 0; i < key.values.size(); ++i) at->second.values.emplace(folded(key.values[i].sName), i);
        }
        return at->second;
    }

    // New children are appended while reading, so that keys in any order
    // load in linear time, and put in name order once at the end.
    SKey& childOf(SKey& key, SKeyIndex& index, const std::string& name) {
        auto& children = key.children;
        if (!index.bUnsorted) {
            // While names arrive in ascending order a comparison with the last child is enough.
            // For a, c, b: a and c are appended here, then b is below c and not found, so the key
            // switches to the map.
            if (children.empty() || compareNames(children.back()->sName, name) < 0) return appendChild(key, name);
            if (SKey* existing = key.findChild(name)) return *existing;
            // From here on an append may break the order and a binary search could miss children,
            // so the map has to know all of them before the first such append.
            index.bUnsorted = true;
            for (const auto& child : children) index.children.emplace(folded(child->sName), child.get());
        }
        auto [at, added] = index.children.try_emplace(folded(name), nullptr);
        if (added) at->second = &appendChild(key, name);
        return *at->second;
    }

    static SKey& appendChild(SKey& key, const std::string& name) {
        auto child = std::make_unique<SKey>();
        child->sName = name;
        return *key.children.emplace_back(std::move(child));
    }

    void sortNewChildren() {
        for (auto& [key, index] : m_indexes) {
            // Keys never marked were filled in order and need no sorting. Names within a key are
            // unique, as childOf merges equal ones, so the result is unambiguous.
            if (!index.bUnsorted) continue;
            std::sort(key->children.begin(), key->children.end(),
                      [](const std::unique_ptr<SKey>& a, const std::unique_ptr<SKey>& b) {
                          return compareNames(a->sName, b->sName) < 0;
                      });
        }
    }

    bool parseValue(SKey& key, ValueIndex& index, const std::vector<SAttribute>& attributes, bool empty) {
        const std::string* name = attribute(attributes, "name");
        const std::string* type = attribute(attributes, "type");
        const std::string* encoding = attribute(attributes, "encoding");
        if (!name || !type) return false;
        std::string text;
        // An element without content leaves the text empty, which is a valid string or binary
        // value but fails as a dword or qword.
        if (!empty && (!parseText(text) || !parseEndTag("value"))) return false;
        std::string data;
        uint32_t nType;
        if (encoding) {
            if (*encoding != "hex") return false;
            auto result = std::from_chars(type->data(), type->data() + type->size(), nType);
            if (type->empty() || result.ec != std::errc() || result.ptr != type->data() + type->size()) {
                return false;
            }
            if (!parseHex(text, data)) return false;
        } else if (*type == "string") {
            nType = kTypeString;
            data = utf8ToUtf16Bytes(text);
            // The same layout as CRegistryValueStore::setString stores, so an empty text becomes
            // just the two terminator bytes.
            data.append(2, '\0');
        } else if (*type == "dword") {
            nType = kTypeDword;
            if (!parseInteger(text, 4, data)) return false;
        } else if (*type == "qword") {
            nType = kTypeQword;
            if (!parseInteger(text, 8, data)) return false;
        } else if (*type == "binary") {
            nType = kTypeBinary;
            if (!parseHex(text, data)) return false;
        } else {
            return false;
        }
        // For a repeated name the later type and data win, while the position and the first
        // spelling of the name stay.
        auto [at, added] = index.emplace(folded(*name), key.values.size());
        if (added) {
            key.values.push_back(SValue{*name, nType, std::move(data)});
        } else {
            key.values[at->second].nType = nType;
            key.values[at->second].data = std::move(data);
        }
        return true;
    }

    // The content of a key (or of the document element) up to its end tag;
    // depth is the key's level below the root.
    bool parseKeyContent(SKey& key, std::string_view elementName, size_t depth) {
        std::vector<SAttribute> attributes;
        // This reference is held while nested keys add entries to m_indexes; an unordered_map
        // keeps references to its elements valid when it grows.
        SKeyIndex& index = indexOf(key);
        for (;;) {
            skipSpace();
            if (atEnd()) return false;
            if (startsWith("<!--")) {
                if (!skipPast("-->")) return false;
                continue;
            }
            if (startsWith("</")) return parseEndTag(elementName);
            if (m_text[m_pos] != '<') return false;  // stray text
            std::string_view name;
            bool empty = false;
            if (!parseStartTag(name, attributes, empty)) return false;
            if (name == "key") {
                const std::string* keyName = attribute(attributes, "name");
                // A backslash separates path levels and splitKeyPath drops empty segments, so no
                // path could ever reach a key with such a name.
                if (!keyName || keyName->empty() || keyName->find('\\') != std::string::npos) return false;
                // Deeper than keys may nest: a damaged file, refused before
                // the nesting can cost stack.
                if (depth + 1 > kMaxKeyDepth) return false;
                // The child exists from here on, even if its element is empty. Its attributes are
                // not needed afterwards, and the recursive call uses a vector of its own.
                SKey& child = childOf(key, index, *keyName);
                if (!empty && !parseKeyContent(child, name, depth + 1)) return false;
            } else if (name == "value") {
                if (!parseValue(key, index.values, attributes, empty)) return false;
            } else if (!empty && !skipContent(name, depth + 1)) {
                return false;
            }
        }
    }

    std::string_view m_text;
    size_t m_pos = 0;
    // Keyed by address, which is stable because children are owned through pointers: neither
    // appending nor sorting moves a key itself.
    std::unordered_map<SKey*, SKeyIndex> m_indexes;
};

}  // namespace

std::string writeRegistryXml(const SKey& root) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<registry version=\"1\">\n";
    writeKey(out, root);
    out += "</registry>\n";
    return out;
}

// On false, root may already hold the keys and values read before the error, so the caller must
// not take it for a complete tree.
bool readRegistryXml(std::string_view text, SKey& root) { return CParser(text).parseDocument(root); }

}  // namespace reg
}  // namespace win32
}  // namespace peru
