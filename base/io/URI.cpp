/*
 * Splits URI text into components, builds a URI from components and resolves references against a
 * base. Parsing, building and resolving fill an SParts with raw components and end in assign,
 * which derives the decoded forms and the path parts; only the copying constructor takes over
 * finished fields. Raw components keep escapes of ASCII characters, so an escaped delimiter is not
 * mistaken for a real one, and null stands for an absent component as opposed to an empty one.
 * When the authority or path in an SParts changes, the scheme-specific part must be rebuilt before
 * assign.
 */
#include "base/io/URI.h"

#include <algorithm>
#include <cstring>

#include "base/io/TextUTF32.h"
#include "base/object/Error.h"
#include "base/string/UTF8.h"

namespace peru {

using io::OptText;
using io::Text;

namespace {

constexpr size_t npos = Text::npos;

bool isHex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return static_cast<int>(c - 'A' + 10);
}

// A caller must rule out code points from 128 up first: strchr compares as char, so U+012D would
// pass for "-" (0x2D).
bool isUnreserved(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && std::strchr("-_.!~*'()", static_cast<int>(c)) != nullptr);
}

void appendEscape(Text& out, unsigned byte) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('%');
    out.push_back(static_cast<char32_t>(kHex[byte >> 4]));
    out.push_back(static_cast<char32_t>(kHex[byte & 15]));
}

// Escapes ASCII characters that are neither unreserved nor listed in keep; characters from 128 up
// stay readable until toASCIIString. With an empty keep, "100%" gives "100%25".
Text escapeText(const Text& text, const char* keep) {
    Text out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // The order matters: c >= 128 is settled before strchr sees the value, and 0 is excluded
        // because strchr would find the list's terminator; a null character thus becomes "%00".
        if (c >= 128 || isUnreserved(c) || (c != 0 && std::strchr(keep, static_cast<int>(c)))) {
            out.push_back(c);
        } else {
            appendEscape(out, static_cast<unsigned>(c));
        }
    }
    return out;
}

OptText escapeText(const OptText& text, const char* keep) {
    if (!text) return std::nullopt;
    return escapeText(*text, keep);
}

// The byte of a "%xx" escape at i, or -1.
int escapedByte(const Text& text, size_t i) {
    // The bounds test comes first, so i may lie past the end; unescapeText relies on this when it
    // looks for continuation bytes.
    if (i + 2 >= text.size() || text[i] != '%' || !isHex(text[i + 1]) || !isHex(text[i + 2])) return -1;
    return hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]);
}

// Decodes "%xx" escapes in one pass, but keeps an escape as written when its character lies below
// threshold. With 128, "%2F%C3%A9" becomes "%2F" followed by U+00E9; with 0 both are decoded.
// Output is not scanned again, so "%2541" gives "%41" and not "A".
Text unescapeText(const Text& text, char32_t threshold) {
    Text out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        int lead = text[i] == '%' ? escapedByte(text, i) : -1;
        if (lead < 0) {
            out.push_back(text[i++]);
            continue;
        }
        // Until a full UTF-8 sequence is proven, the byte counts as Latin-1: a lone "%E9" gives
        // U+00E9 and uses three characters.
        char32_t cp = static_cast<char32_t>(lead);
        size_t used = 3;
        if (lead >= 128) {
            int n = utf8SequenceLength(static_cast<unsigned char>(lead));
            unsigned char bytes[4] = {static_cast<unsigned char>(lead), 0, 0, 0};
            bool complete = n > 1;
            for (int k = 1; complete && k < n; ++k) {
                int b = escapedByte(text, i + 3 * static_cast<size_t>(k));
                if (b < 0) complete = false;
                else bytes[k] = static_cast<unsigned char>(b);
            }
            char32_t decoded;
            if (complete && io::decodeUTF8Char(bytes, static_cast<size_t>(n), decoded) == n) {
                cp = decoded;
                used = 3 * static_cast<size_t>(n);
            }
        }
        if (cp >= threshold) out.push_back(cp);
        else out.append(text, i, used);
        i += used;
    }
    return out;
}

OptText unescapeText(const OptText& text, char32_t threshold) {
    if (!text) return std::nullopt;
    return unescapeText(*text, threshold);
}

// Removes "." and ".." segments in two passes over the segments, each
// linear in the path's length. A ".." takes the segment before it along; a
// ".." with nothing above it (at the start, after a leading "/" or after
// other such "..") stays.
Text removeDots(const Text& path) {
    const size_t n = path.size();
    // The end of the segment at i, and where the next one starts.
    auto segmentAt = [](const Text& text, size_t i, size_t& next) {
        size_t slash = text.find(U'/', i);
        size_t end = slash == npos ? text.size() : slash;
        next = slash == npos ? text.size() : slash + 1;
        return end;
    };
    // Dropping the "." segments first lets the second pass find a real segment before each "..":
    // "/a/./../b" is "/a/../b" by then and ends as "/b".
    Text dotless;
    dotless.reserve(n);
    for (size_t i = 0, next; i < n; i = next) {
        size_t end = segmentAt(path, i, next);
        if (end - i == 1 && path[i] == '.') continue;  // dropped with its "/"
        dotless.append(path, i, next - i);
    }

    Text out;
    out.reserve(dotless.size());
    size_t floor = 0;  // nothing before this position is ever removed
    for (size_t i = 0, next; i < dotless.size(); i = next) {
        size_t end = segmentAt(dotless, i, next);
        if (end - i != 2 || dotless[i] != '.' || dotless[i + 1] != '.') {
            out.append(dotless, i, next - i);
            continue;
        }
        const size_t d = out.size();
        // Nothing is left to climb: out ends at the floor, or holds just the "/" there. The ".."
        // stays, and the floor moves to the position just after its dots, so "../../a" keeps both.
        if (d == floor || (d == floor + 1 && out[floor] == '/')) {
            out.append(dotless, i, next - i);
            floor = d + 2;
            continue;
        }
        // out ends with "/": remove the segment before it, that "/" included.
        size_t start = floor;
        // Starting at d - 2 skips the closing "/". For "/a/b/" the search from 3 finds the "/" at
        // 2, and out shrinks to "/a/".
        size_t slash = out.rfind(U'/', d - 2);
        if (slash != npos && slash >= floor) start = slash + 1;
        out.resize(start);
    }
    return out;
}

// Strict decimal port: digits only, at most 65535; larger numbers are as
// invalid as non-numbers instead of wrapping around.
bool parsePort(const Text& text, int32_t& port) {
    if (text.empty()) return false;
    int32_t value = 0;
    for (char32_t c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<int32_t>(c - '0');
        if (value > 65535) return false;
    }
    // The port is written on success only, and leading zeros pass: "0080" gives 80.
    port = value;
    return true;
}

bool startsWith(const Text& text, const char32_t* prefix) {
    return text.compare(0, std::char_traits<char32_t>::length(prefix), prefix) == 0;
}

}  // namespace

// The raw components a URI is derived from; everything else (decoded forms,
// path parts) follows from these.
struct CURI::SParts {
    OptText scheme;
    OptText rawSSP;
    OptText rawAuthority;
    OptText rawUserInfo;
    OptText host;
    OptText portText;
    int32_t port = -1;
    OptText rawPath;
    OptText rawQuery;
    OptText rawFragment;
    bool relative = true;
    bool hierarchical = true;

    // Splits rawAuthority: "u@h:80" gives user info "u", host "h" and port 80. When the port is no
    // valid number, all three stay unset and only rawAuthority keeps the text.
    void parseAuthority() {
        rawUserInfo.reset();
        host.reset();
        portText.reset();
        port = -1;
        if (!rawAuthority) return;
        const Text& a = *rawAuthority;
        size_t hostStart = 0;
        size_t at = a.find(U'@');
        OptText userInfo;
        if (at != npos) {
            userInfo = a.substr(0, at);
            hostStart = at + 1;
        }
        // The last ":" or "]" decides: in "[::1]" it is the bracket, so the colons belong to the
        // host, while "[::1]:80" has a port. A colon before hostStart belongs to the user info.
        size_t mark = a.find_last_of(U":]");
        OptText newHost;
        OptText newPort;
        if (mark != npos && mark >= hostStart && a[mark] == ':') {
            newHost = a.substr(hostStart, mark - hostStart);
            newPort = a.substr(mark + 1);
        } else {
            newHost = a.substr(hostStart);
        }
        int32_t number = -1;
        if (newPort && !parsePort(*newPort, number)) return;  // not of the host form
        rawUserInfo = userInfo;
        host = newHost;
        portText = newPort;
        port = number;
    }

    void rebuildSchemeSpecificPart() {
        Text ssp;
        if (rawAuthority) ssp += U"//" + *rawAuthority;
        if (rawPath) ssp += *rawPath;
        if (rawQuery) ssp += U"?" + *rawQuery;
        if (rawFragment) ssp += U"#" + *rawFragment;
        rawSSP = ssp;
    }
};

CURI::CURI(const String& input) {
    SParts p;
    // Decoding only from 128 up leaves every ASCII escape in place, so the scan for delimiters
    // below sees just the literal ones.
    Text text = unescapeText(io::toTextOrEmpty(input), 128);
    // A colon marks a scheme only when no "/", "?" or "#" comes before it: "a/b:c" is a relative
    // path.
    size_t delim = text.find_first_of(U":/?#");
    if (delim != npos && text[delim] == ':') {
        p.scheme = text.substr(0, delim);
        p.rawSSP = text.substr(delim + 1);
        p.relative = false;
    } else {
        p.rawSSP = text;
        p.relative = true;
    }
    const Text& ssp = *p.rawSSP;
    // A scheme without a following "/", as in "mailto:x?y", makes the URI opaque: the whole rest
    // is the path, and neither query nor fragment is split off.
    if (p.scheme && (ssp.empty() || ssp[0] != '/')) {
        p.hierarchical = false;
        p.rawPath = ssp;
    } else {
        p.hierarchical = true;
        size_t cursor = 0;
        bool relativePath = false;
        bool done = false;
        if (startsWith(ssp, U"//")) {
            size_t end = ssp.find_first_of(U"/?#", 2);
            p.rawAuthority = ssp.substr(2, end == npos ? npos : end - 2);
            p.parseAuthority();
            if (end == npos) done = true;
            else cursor = end;
        } else if (p.relative && (ssp.empty() || ssp[0] != '/')) {
            relativePath = true;
        }
        if (!done && ((cursor < ssp.size() && ssp[cursor] == '/') || relativePath)) {
            size_t end = ssp.find_first_of(U"?#", cursor);
            if (end == npos) end = ssp.size();
            // An empty path stays null; resolve relies on that to recognise a reference such as
            // "#top".
            if (end > cursor) p.rawPath = ssp.substr(cursor, end - cursor);
            cursor = end;
        }
        if (!done && cursor < ssp.size() && ssp[cursor] == '?') {
            size_t end = ssp.find(U'#', cursor + 1);
            p.rawQuery = ssp.substr(cursor + 1, end == npos ? npos : end - cursor - 1);
            cursor = end == npos ? ssp.size() : end;
        }
        if (!done && cursor < ssp.size() && ssp[cursor] == '#') {
            p.rawFragment = ssp.substr(cursor + 1);
        }
    }
    assign(p);
}

// Copies every field through the interface, so another IURI implementation works too and nothing
// is parsed or derived again. The argument must not be null.
CURI::CURI(const IURI* other) {
    m_sScheme = other->getScheme();
    m_sRawSchemeSpecificPart = other->getRawSchemeSpecificPart();
    m_sSchemeSpecificPart = other->getSchemeSpecificPart();
    m_sRawAuthority = other->getRawAuthority();
    m_sAuthority = other->getAuthority();
    m_sRawUserInfo = other->getRawUserInfo();
    m_sUserInfo = other->getUserInfo();
    m_sHost = other->getHost();
    m_sPort = other->getPortText();
    m_nPort = other->getPort();
    m_sRawPath = other->getRawPath();
    m_sPath = other->getPath();
    m_sRawFileName = other->getRawFileName();
    m_sFileName = other->getFileName();
    m_sRawName = other->getRawName();
    m_sName = other->getName();
    m_sRawExtension = other->getRawExtension();
    m_sExtension = other->getExtension();
    m_sRawParentPath = other->getRawParentPath();
    m_sParentPath = other->getParentPath();
    m_sRawQuery = other->getRawQuery();
    m_sQuery = other->getQuery();
    m_sRawFragment = other->getRawFragment();
    m_sFragment = other->getFragment();
    m_bRelative = other->isRelative();
    m_bHierarchical = other->isHierarchical();
}

CURI::CURI(const IURI* base, const IURI* reference) : CURI(reference) { resolve(base); }

// Takes decoded components, unlike the parsing constructor, and escapes user info, path, query and
// fragment itself; host and port go in verbatim. A null argument leaves its component out. A port
// that is not a decimal number up to 65535 raises CParseError.
CURI::CURI(const String& scheme, const String& path, const String& host, const String& port,
           const String& userInfo, const String& query, const String& fragment) {
    SParts p;
    p.scheme = io::toText(scheme);
    p.relative = !p.scheme;
    p.hierarchical = true;
    p.rawUserInfo = escapeText(io::toText(userInfo), kUserInfoChars);
    p.host = io::toText(host);
    p.portText = io::toText(port);
    if (p.portText && !parsePort(*p.portText, p.port)) throw CParseError(String("Error parsing integer."));
    if (p.rawUserInfo || p.host || p.portText) {
        Text authority;
        if (p.rawUserInfo) authority += *p.rawUserInfo + U"@";
        if (p.host) authority += *p.host;
        if (p.portText) authority += U":" + *p.portText;
        p.rawAuthority = authority;
    }
    OptText decodedPath = io::toText(path);
    if (decodedPath) {
        // Without the added "/", host "h" and path "a" would be written as "//ha".
        if (p.host && (decodedPath->empty() || (*decodedPath)[0] != '/')) decodedPath->insert(0, 1, U'/');
        p.rawPath = removeDots(escapeText(*decodedPath, kPathChars));
    }
    p.rawQuery = escapeText(io::toText(query), kQueryChars);
    p.rawFragment = escapeText(io::toText(fragment), kQueryChars);
    p.rebuildSchemeSpecificPart();
    assign(p);
}

CURI::~CURI() = default;

// Derives all fields from the parts. rawSSP and port are taken as given, so the caller must have
// brought them in line with the other parts.
void CURI::assign(const SParts& p) {
    m_sScheme = io::toString(p.scheme);
    m_sRawSchemeSpecificPart = io::toString(p.rawSSP);
    m_sSchemeSpecificPart = io::toString(unescapeText(p.rawSSP, 0));
    m_sRawAuthority = io::toString(p.rawAuthority);
    m_sAuthority = io::toString(unescapeText(p.rawAuthority, 0));
    m_sRawUserInfo = io::toString(p.rawUserInfo);
    m_sUserInfo = io::toString(unescapeText(p.rawUserInfo, 0));
    m_sHost = io::toString(p.host);
    m_sPort = io::toString(p.portText);
    m_nPort = p.port;
    m_sRawPath = io::toString(p.rawPath);
    m_sRawQuery = io::toString(p.rawQuery);
    m_sQuery = io::toString(unescapeText(p.rawQuery, 0));
    m_sRawFragment = io::toString(p.rawFragment);
    m_sFragment = io::toString(unescapeText(p.rawFragment, 0));
    m_bRelative = p.relative;
    m_bHierarchical = p.hierarchical;

    // Dots are removed from the decoded path, so that escaped dots ("%2e%2e",
    // "..%2f") climb no folder unseen. The path parts come from a raw form of
    // that dot-free path, so they always agree with it; the raw path itself
    // stays as written.
    OptText fileName, name, extension, parentPath;
    OptText path;
    if (p.rawPath) {
        Text raw = removeDots(*p.rawPath);
        path = removeDots(unescapeText(raw, 0));
        // The two differ when decoding uncovered dot segments: "/a/%2e%2e/b" decodes to "/a/../b"
        // while path is "/b", so the raw form is made anew from path.
        if (unescapeText(raw, 0) != *path) raw = escapeText(*path, kPathChars);
        // A trailing "/" means a folder: "/a/b/" gets name "b" and parent "/a/" but no file name
        // or extension. The path "/" is its own parent.
        if (!raw.empty() && raw.back() == '/') {
            if (raw.size() == 1) {
                parentPath = raw;
            } else {
                size_t b = raw.size() >= 2 ? raw.rfind(U'/', raw.size() - 2) : npos;
                if (b != npos) {
                    name = raw.substr(b + 1, raw.size() - b - 2);
                    parentPath = raw.substr(0, b + 1);
                }
            }
        } else {
            size_t slash = raw.rfind(U'/');
            fileName = slash == npos ? raw : raw.substr(slash + 1);
            name = fileName;
            // The extension includes its dot and starts at the last one: "a.tar.gz" gives ".gz",
            // and ".profile" is all extension.
            size_t dot = fileName->rfind(U'.');
            if (dot != npos) extension = fileName->substr(dot);
            if (slash != npos) parentPath = raw.substr(0, slash + 1);
        }
    }
    m_sPath = io::toString(path);
    m_sRawFileName = io::toString(fileName);
    m_sFileName = io::toString(unescapeText(fileName, 0));
    m_sRawName = io::toString(name);
    m_sName = io::toString(unescapeText(name, 0));
    m_sRawExtension = io::toString(extension);
    m_sExtension = io::toString(unescapeText(extension, 0));
    m_sRawParentPath = io::toString(parentPath);
    m_sParentPath = io::toString(unescapeText(parentPath, 0));
}

CURI::SParts CURI::getParts() const {
    SParts p;
    p.scheme = io::toText(m_sScheme);
    p.rawSSP = io::toText(m_sRawSchemeSpecificPart);
    p.rawAuthority = io::toText(m_sRawAuthority);
    p.rawUserInfo = io::toText(m_sRawUserInfo);
    p.host = io::toText(m_sHost);
    p.portText = io::toText(m_sPort);
    p.port = m_nPort;
    p.rawPath = io::toText(m_sRawPath);
    p.rawQuery = io::toText(m_sRawQuery);
    p.rawFragment = io::toText(m_sRawFragment);
    p.relative = m_bRelative;
    p.hierarchical = m_bHierarchical;
    return p;
}

String CURI::escape(const String& text, const char* keep) {
    if (text->isNull()) return text;
    return io::toString(escapeText(io::toTextOrEmpty(text), keep ? keep : ""));
}

String CURI::unescape(const String& text, char32_t threshold) {
    if (text->isNull()) return text;
    return io::toString(unescapeText(io::toTextOrEmpty(text), threshold));
}

String CURI::removeDotSegments(const String& path) {
    if (path->isNull()) return path;
    return io::toString(removeDots(io::toTextOrEmpty(path)));
}

bool CURI::isEmpty() const {
    return m_sScheme->isNull() && m_sUserInfo->isNull() && m_sHost->isNull() && m_sPort->isNull() &&
           m_sQuery->isNull() && m_sFragment->isNull() && (m_sPath->isNull() || m_sPath->isEmpty());
}

bool CURI::isDirectory() const {
    if (m_sPath->isNull() || m_sPath->isEmpty()) return false;
    std::string path = toStdString(m_sPath);
    return path.back() == '/';
}

bool CURI::isScheme(const String& name) const {
    if (m_sScheme->isNull()) return false;
    return io::equalsIgnoreCase(io::toTextOrEmpty(m_sScheme), io::toTextOrEmpty(name));
}

// The argument is compared with its dot, as in ".txt". Without an extension only an empty ext
// matches.
bool CURI::isExtension(const String& ext) const {
    if (m_sExtension->isNull()) return ext->isEmpty();
    return io::equalsIgnoreCase(io::toTextOrEmpty(m_sExtension), io::toTextOrEmpty(ext));
}

// Passes decoded parts, because the component constructor escapes them again. Query and fragment
// are dropped. A path without "/" has no parent and gives null, while "/" yields "/" again, so a
// loop that climbs must not wait for null alone.
P<IURI> CURI::getParent() const {
    if (m_sParentPath->isNull()) return nullptr;
    return makeObject<CURI>(m_sScheme, m_sParentPath, m_sHost, m_sPort, m_sUserInfo, String(null),
                            String(null));
}

String CURI::getQueryParameter(const String& name) const {
    // Split the raw query, so that an escaped "&" or "=" inside a value stays
    // data, and decode the value exactly once.
    if (m_sRawQuery->isNull()) return String(null);
    Text query = io::toTextOrEmpty(m_sRawQuery);
    Text wanted = io::toTextOrEmpty(name);
    // Here start may equal the size, for an empty query or after a final "&"; the last step sets
    // it to size + 1, which ends the loop.
    for (size_t start = 0; start <= query.size();) {
        size_t end = query.find(U'&', start);
        if (end == npos) end = query.size();
        // Only within this parameter: a search to the query's end for every
        // parameter without "=" would make the whole lookup quadratic.
        size_t eq = static_cast<size_t>(std::find(query.begin() + static_cast<std::ptrdiff_t>(start),
                                                  query.begin() + static_cast<std::ptrdiff_t>(end), U'=') -
                                        query.begin());
        // The first match wins, the name is compared decoded and without regard to case, and a
        // parameter without "=" is passed over.
        if (eq < end &&
            io::equalsIgnoreCase(unescapeText(query.substr(start, eq - start), 0), wanted)) {
            return io::toString(unescapeText(query.substr(eq + 1, end - eq - 1), 0));
        }
        start = end + 1;
    }
    return String(null);
}

void CURI::resolve(const IURI* base) {
    // A reference with its own scheme is complete and takes nothing from the base.
    if (!base || hasScheme()) return;
    if (m_sAuthority->isNull() && m_sPath->isNull() && m_sQuery->isNull()) {
        // Only a fragment (or nothing): the base document itself.
        String rawFragment = m_sRawFragment;
        CURI copy(base);
        SParts p = copy.getParts();
        // Replaces the base's fragment even when the reference has none, so an empty reference
        // drops it.
        p.rawFragment = io::toText(rawFragment);
        if (p.hierarchical) p.rebuildSchemeSpecificPart();
        p.relative = !p.scheme;
        assign(p);
        return;
    }
    SParts p = getParts();
    if (base->hasScheme()) p.scheme = io::toText(base->getScheme());
    if (!p.rawAuthority) {
        if (base->hasAuthority()) p.rawAuthority = io::toText(base->getRawAuthority());
        if (!p.rawPath || p.rawPath->empty() || (*p.rawPath)[0] != '/') {
            OptText basePath = io::toText(base->getRawPath());
            Text ref = p.rawPath ? *p.rawPath : Text();
            if (p.rawAuthority && (!basePath || basePath->empty())) {
                // Below an authority a path is absolute; without the "/" the
                // reference would run into the host name.
                p.rawPath = removeDots(U"/" + ref);
            } else if (basePath) {
                // The reference replaces what follows the last "/" of the base path: "/a/b" with
                // "../c" merges to "/a/../c" and becomes "/c". Without any base path the
                // reference's own path stays.
                size_t slash = basePath->rfind(U'/');
                Text merged = slash == npos ? Text() : basePath->substr(0, slash + 1);
                p.rawPath = removeDots(merged + ref);
            }
        }
        p.rebuildSchemeSpecificPart();
        // User info, host and port still describe the reference, so they are split anew from the
        // authority now in place.
        p.parseAuthority();
    }
    p.relative = !p.scheme;
    assign(p);
}

P<IURI> CURI::clone() const { return makeObject<CURI>(static_cast<const IURI*>(this)); }

// Joins the raw components, so existing escapes survive; a null component leaves out its delimiter
// too. An opaque URI works the same way, since its rest is held in the raw path.
String CURI::toString() const {
    Text text;
    if (!m_sScheme->isNull()) text += io::toTextOrEmpty(m_sScheme) + U":";
    if (!m_sRawAuthority->isNull()) text += U"//" + io::toTextOrEmpty(m_sRawAuthority);
    if (!m_sRawPath->isNull()) text += io::toTextOrEmpty(m_sRawPath);
    if (!m_sRawQuery->isNull()) text += U"?" + io::toTextOrEmpty(m_sRawQuery);
    if (!m_sRawFragment->isNull()) text += U"#" + io::toTextOrEmpty(m_sRawFragment);
    return io::toString(text);
}

String CURI::toASCIIString() const {
    std::string utf8 = toStdString(toString());
    Text out;
    out.reserve(utf8.size());
    // Works on UTF-8 bytes: U+00E9 is written as "%c3%a9". A "%" is ASCII and passes through, so
    // escapes already present are not doubled.
    for (unsigned char c : utf8) {
        if (c < 128) out.push_back(c);
        else appendEscape(out, c);
    }
    return io::toString(out);
}

P<CURI> newURI(const String& text) { return makeObject<CURI>(text); }

}  // namespace peru
