// URI parsing, escaping, dot segments and resolution.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/io/URI.h"
#include "base/object/Error.h"

using namespace peru;

namespace {

// nullopt for the null string.
std::optional<std::string> text(const String& s) {
    // Keeps a null string apart from an empty one, since the tests must tell a missing component
    // from one that is present but empty.
    if (s->isNull()) return std::nullopt;
    return toStdString(s);
}

String u8(const char* utf8) { return String::fromUTF8(utf8); }

constexpr const char* kNull = nullptr;

// The counterpart of text() for table entries, so that both sides of a comparison treat null
// alike.
std::optional<std::string> opt(const char* s) {
    return s ? std::optional<std::string>(s) : std::nullopt;
}

// One input with the components expected from it. A null pointer means the component is absent, an
// empty string that its delimiter was there with nothing behind it, and port is -1 when there is
// none.
struct SParseCase {
    const char* input;
    const char* scheme;
    const char* rawAuthority;
    const char* userInfo;
    const char* host;
    const char* portText;
    int port;
    const char* rawPath;
    const char* path;
    const char* query;
    const char* fragment;
    bool hierarchical;
};

const SParseCase kParseCases[] = {
    {"file:///home/u/a%20b/c.txt", "file", "", kNull, "", kNull, -1, "/home/u/a%20b/c.txt", "/home/u/a b/c.txt",
     kNull, kNull, true},
    {"s://u:p@h:8080/a/b?x=1#f", "s", "u:p@h:8080", "u:p", "h", "8080", 8080, "/a/b", "/a/b", "x=1", "f", true},
    {"s://h:abc/", "s", "h:abc", kNull, kNull, kNull, -1, "/", "/", kNull, kNull, true},
    {"s://[::1]/", "s", "[::1]", kNull, "[::1]", kNull, -1, "/", "/", kNull, kNull, true},
    {"s://[::1]:80/", "s", "[::1]:80", kNull, "[::1]", "80", 80, "/", "/", kNull, kNull, true},
    {"s://h:65535", "s", "h:65535", kNull, "h", "65535", 65535, kNull, kNull, kNull, kNull, true},
    // Ports beyond 16 bits are as bad as any other non-port.
    {"s://h:65536/", "s", "h:65536", kNull, kNull, kNull, -1, "/", "/", kNull, kNull, true},
    {"s://h:4294967376/", "s", "h:4294967376", kNull, kNull, kNull, -1, "/", "/", kNull, kNull, true},
    {"s://h:/", "s", "h:", kNull, kNull, kNull, -1, "/", "/", kNull, kNull, true},
    {"s://u@h?q", "s", "u@h", "u", "h", kNull, -1, kNull, kNull, "q", kNull, true},
    {"urn:x?y#z", "urn", kNull, kNull, kNull, kNull, -1, "x?y#z", "x?y#z", kNull, kNull, false},
    {"mailto:a@b.c", "mailto", kNull, kNull, kNull, kNull, -1, "a@b.c", "a@b.c", kNull, kNull, false},
    {"C:/dir/x.txt", "C", kNull, kNull, kNull, kNull, -1, "/dir/x.txt", "/dir/x.txt", kNull, kNull, true},
    {"C:\\dir\\x.txt", "C", kNull, kNull, kNull, kNull, -1, "\\dir\\x.txt", "\\dir\\x.txt", kNull, kNull, false},
    {"a/b/../c", kNull, kNull, kNull, kNull, kNull, -1, "a/b/../c", "a/c", kNull, kNull, true},
    {"/abs/p%2Fq", kNull, kNull, kNull, kNull, kNull, -1, "/abs/p%2Fq", "/abs/p/q", kNull, kNull, true},
    {"", kNull, kNull, kNull, kNull, kNull, -1, kNull, kNull, kNull, kNull, true},
    {"//", kNull, "", kNull, "", kNull, -1, kNull, kNull, kNull, kNull, true},
    {"?q=%41", kNull, kNull, kNull, kNull, kNull, -1, kNull, kNull, "q=A", kNull, true},
    {"#frag%20x", kNull, kNull, kNull, kNull, kNull, -1, kNull, kNull, kNull, "frag x", true},
    {"http://a?x#y", "http", "a", kNull, "a", kNull, -1, kNull, kNull, "x", "y", true},
};

}  // namespace

TEST(URIParse, ComponentsOfTheTable) {
    for (const SParseCase& c : kParseCases) {
        SCOPED_TRACE(c.input);
        P<CURI> uri = newURI(String::fromUTF8(c.input));
        EXPECT_EQ(text(uri->getScheme()), opt(c.scheme));
        // Relative means no more than having no scheme; "/abs" and "//" count as relative too.
        EXPECT_EQ(uri->isRelative(), c.scheme == nullptr);
        EXPECT_EQ(uri->isHierarchical(), c.hierarchical);
        EXPECT_EQ(text(uri->getRawAuthority()), opt(c.rawAuthority));
        EXPECT_EQ(text(uri->getUserInfo()), opt(c.userInfo));
        EXPECT_EQ(uri->hasHost(), c.host != nullptr);
        EXPECT_EQ(text(uri->getHost()), opt(c.host));
        EXPECT_EQ(text(uri->getPortText()), opt(c.portText));
        EXPECT_EQ(uri->getPort(), c.port);
        EXPECT_EQ(text(uri->getRawPath()), opt(c.rawPath));
        EXPECT_EQ(text(uri->getPath()), opt(c.path));
        EXPECT_EQ(text(uri->getQuery()), opt(c.query));
        EXPECT_EQ(text(uri->getFragment()), opt(c.fragment));
        // Decoded forms are null exactly when the raw ones are.
        EXPECT_EQ(uri->getAuthority()->isNull(), uri->getRawAuthority()->isNull());
        EXPECT_EQ(uri->getUserInfo()->isNull(), uri->getRawUserInfo()->isNull());
        EXPECT_EQ(uri->getPath()->isNull(), uri->getRawPath()->isNull());
        // Parsing does not normalize the text: dots, escapes and the case of hex digits come back
        // as they were given.
        EXPECT_EQ(toStdString(uri->toString()), c.input);
        // A copy and a clone answer alike.
        P<IURI> copy = uri->clone();
        EXPECT_EQ(toStdString(copy->toString()), c.input);
        EXPECT_EQ(text(copy->getPath()), opt(c.path));
        EXPECT_EQ(copy->getPort(), c.port);
    }
}

TEST(URIParse, PathParts) {
    P<CURI> uri = newURI(String("file:///home/u/a%20b/c.txt"));
    EXPECT_EQ(text(uri->getFileName()), "c.txt");
    EXPECT_EQ(text(uri->getName()), "c.txt");
    EXPECT_EQ(text(uri->getExtension()), ".txt");
    // A parent path keeps its closing slash, so a file name can be appended directly.
    EXPECT_EQ(text(uri->getRawParentPath()), "/home/u/a%20b/");
    EXPECT_EQ(text(uri->getParentPath()), "/home/u/a b/");
    EXPECT_FALSE(uri->isDirectory());

    // A path that ends in a slash names a folder. It has no file name, yet getName still answers
    // with the last folder, and the parent lies one level above that.
    P<CURI> folder = newURI(String("s://h/a/b%20c/"));
    EXPECT_TRUE(folder->isDirectory());
    EXPECT_FALSE(folder->hasFileName());
    EXPECT_FALSE(folder->hasExtension());
    EXPECT_EQ(text(folder->getRawName()), "b%20c");
    EXPECT_EQ(text(folder->getName()), "b c");
    EXPECT_EQ(text(folder->getParentPath()), "/a/");

    P<CURI> root = newURI(String("s://h/"));
    // The root is its own parent, so code that climbs by parent path must not wait for an empty
    // one.
    EXPECT_EQ(text(root->getParentPath()), "/");
    EXPECT_FALSE(root->hasName());

    // A lone relative folder has no slash before its name, and neither a name nor a parent is
    // reported for it.
    P<CURI> bare = newURI(String("abc/"));
    EXPECT_FALSE(bare->hasName());
    EXPECT_FALSE(bare->hasParentPath());

    P<CURI> noDot = newURI(String("s://h/a/README"));
    EXPECT_FALSE(noDot->hasExtension());
    // A missing extension matches the empty one, which lets callers ask for files without an
    // extension.
    EXPECT_TRUE(noDot->isExtension(String("")));
    EXPECT_FALSE(noDot->isExtension(String(".txt")));
}

TEST(URIParse, PathPartsFollowTheDotFreePath) {
    // The raw path keeps what was written, but every part agrees with the
    // decoded path: "/a/b/.." is the folder "/a/", not a file named "..".
    P<CURI> uri = newURI(String("s://h/a/b/.."));
    // Only the raw path still shows the dots. The trailing ".." removes "b" and leaves a slash at
    // the end, which is what makes this a folder.
    EXPECT_EQ(text(uri->getRawPath()), "/a/b/..");
    EXPECT_EQ(text(uri->getPath()), "/a/");
    EXPECT_TRUE(uri->isDirectory());
    EXPECT_FALSE(uri->hasFileName());
    EXPECT_FALSE(uri->hasExtension());
    EXPECT_EQ(text(uri->getName()), "a");
    EXPECT_EQ(text(uri->getRawName()), "a");
    EXPECT_EQ(text(uri->getParentPath()), "/");

    P<CURI> file = newURI(String("x/./y/../z.txt"));
    // The single dot is dropped and "y/.." cancels out, leaving "x/" and "z.txt" for the parts.
    EXPECT_EQ(text(file->getPath()), "x/z.txt");
    EXPECT_EQ(text(file->getRawFileName()), "z.txt");
    EXPECT_EQ(text(file->getRawParentPath()), "x/");
}

TEST(URIParse, EscapedDotsAreRemovedFromTheDecodedPath) {
    // Escaped dots and slashes must not climb folders unseen: the decoded
    // path is dot-free and its parts agree with it; the raw path and the
    // text stay as written.
    struct {
        const char* input;
        const char* path;
        const char* parentPath;
        const char* fileName;
    } cases[] = {
        {"file:///tmp/%2e%2e/etc/passwd", "/etc/passwd", "/etc/", "passwd"},
        {"file:///tmp/%2E/a.txt", "/tmp/a.txt", "/tmp/", "a.txt"},
        {"file:///tmp/x/..%2f..%2f..%2fetc/passwd", "/../etc/passwd", "/../etc/", "passwd"},
        {"file:///a/b%2f..%2f../c", "/c", "/", "c"},
        {"file:///safe/../etc/passwd", "/etc/passwd", "/etc/", "passwd"},
        {"s://h/a/%2e%2e", "/", "/", kNull},
        {"s://h/a%2520b/%2e%2e/c%2520d", "/c%20d", "/", "c%20d"},
    };
    // The order is decode first, then remove dots. In "/tmp/x/..%2f..%2f..%2fetc/passwd" the first
    // two ".." cancel x and tmp, and the third has nothing left to remove, so it stays in front as
    // "/../etc/passwd". Text such as "%2520" is decoded once to "%20" and not further.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        P<CURI> uri = newURI(String(c.input));
        EXPECT_EQ(text(uri->getPath()), opt(c.path));
        EXPECT_EQ(text(uri->getParentPath()), opt(c.parentPath));
        EXPECT_EQ(text(uri->getFileName()), opt(c.fileName));
        // The raw parts need not be substrings of the raw path. They belong to the dot-free path,
        // so unescaping them must give the decoded parts.
        EXPECT_EQ(text(CURI::unescape(uri->getRawParentPath(), 0)), opt(c.parentPath));
        EXPECT_EQ(text(CURI::unescape(uri->getRawFileName(), 0)), opt(c.fileName));
        EXPECT_EQ(toStdString(uri->toString()), c.input);
        // Read again from its text, it names the same path.
        EXPECT_EQ(text(newURI(uri->toString())->getPath()), opt(c.path));
    }
}

TEST(URIParse, EmptyAndScheme) {
    EXPECT_TRUE(newURI(String(""))->isEmpty());
    // Two slashes announce an authority, even an empty one, so this URI has a component although
    // it names nothing.
    EXPECT_FALSE(newURI(String("//"))->isEmpty());
    EXPECT_FALSE(newURI(String("#f"))->isEmpty());
    EXPECT_FALSE(newURI(String("a"))->isEmpty());

    P<CURI> uri = newURI(String("FILE:///x"));
    // Schemes are compared without regard to case, but over their full length: both a shorter and
    // a longer word fail.
    EXPECT_TRUE(uri->isScheme(String("file")));
    EXPECT_TRUE(uri->isScheme(String("File")));
    EXPECT_FALSE(uri->isScheme(String("fil")));
    EXPECT_FALSE(uri->isScheme(String("files")));
    EXPECT_FALSE(newURI(String("/x"))->isScheme(String("file")));
}

TEST(URIParse, Extension) {
    P<CURI> uri = newURI(String("s://h/c.txt"));
    // The extension includes its dot and ignores case, so ".TXT" matches where "txt" does not.
    EXPECT_TRUE(uri->isExtension(String(".TXT")));
    EXPECT_TRUE(uri->isExtension(String(".txt")));
    EXPECT_FALSE(uri->isExtension(String("txt")));
    // The empty extension matches only when the path has none, not as a prefix of any.
    EXPECT_FALSE(uri->isExtension(String("")));
    // Ignoring case extends beyond ASCII: the capital and the small accented letter are equal.
    EXPECT_TRUE(newURI(String::fromUTF8("s://h/x.jp\xC3\xA9"))->isExtension(String::fromUTF8(".JP\xC3\x89")));
}

TEST(URIEscape, NonASCIIStaysAsCharacterAndPrintsAsLowerCaseUTF8) {
    P<CURI> uri = newURI(String("file:///home/u/M%C3%BCller.txt"));
    // Escapes that decode to a non-ASCII character are replaced by it already while parsing, so
    // the raw path holds the character itself.
    EXPECT_EQ(text(uri->getRawPath()), "/home/u/M\xC3\xBCller.txt");
    EXPECT_EQ(toStdString(uri->toString()), "file:///home/u/M\xC3\xBCller.txt");
    // Written back in lower-case hex, so the "%C3%BC" given above returns as "%c3%bc" and not
    // letter for letter.
    EXPECT_EQ(toStdString(uri->toASCIIString()), "file:///home/u/M%c3%bcller.txt");

    // Characters given as such, including one beyond the 16-bit plane.
    P<CURI> smile = newURI(u8("s://h/\xE2\x82\xAC/\xF0\x9F\x98\x80?q=\xC3\xA9"));
    // The euro sign takes three bytes and the emoji four, each byte escaped separately. The query
    // is converted the same way as the path.
    EXPECT_EQ(toStdString(smile->toASCIIString()), "s://h/%e2%82%ac/%f0%9f%98%80?q=%c3%a9");
    // ASCII escapes stay escaped in the raw form.
    EXPECT_EQ(toStdString(newURI(String("s://h/a%2Fb"))->toASCIIString()), "s://h/a%2Fb");
}

TEST(URIEscape, Escape) {
    // The second argument lists characters to keep besides letters, digits and a few marks. "/" is
    // kept for a path, while "?" and "#" would end it. "%" is escaped as well, so escaping a text
    // twice changes it twice.
    EXPECT_EQ(toStdString(CURI::escape(String("a b/?#%\x7f"), CURI::kPathChars)), "a%20b/%3f%23%25%7f");
    EXPECT_EQ(toStdString(CURI::escape(String("-_.!~*'()AZaz09"), "")), "-_.!~*'()AZaz09");
    // "@" ends the user info and must be escaped, while ":" may stay inside it.
    EXPECT_EQ(toStdString(CURI::escape(String("u:p@h"), CURI::kUserInfoChars)), "u:p%40h");
    EXPECT_EQ(toStdString(CURI::escape(String("a=1&b=/?"), CURI::kQueryChars)), "a=1&b=/?");
    EXPECT_EQ(toStdString(CURI::escape(u8("\xC3\xA9 x"), "")), "\xC3\xA9%20x");
    // Null stays null and does not become an empty component.
    EXPECT_TRUE(CURI::escape(String(null), "")->isNull());
}

TEST(URIEscape, Unescape) {
    struct {
        const char* input;
        // Escapes of characters below this value stay as written. With 128 the ASCII ones survive:
        // "%41" is 65 and is kept, while "%C3%A9" makes 233 and is decoded.
        char32_t threshold;
        const char* expected;
    } cases[] = {
        {"%E9", 0, "\xC3\xA9"},            // Latin-1 reading of a lone byte
        {"%C3%A9", 0, "\xC3\xA9"},         // UTF-8 sequence
        {"%c3%a9", 128, "\xC3\xA9"},
        {"%E2%82%AC", 128, "\xE2\x82\xAC"},
        {"%41", 128, "%41"},               // ASCII only with threshold 0
        {"%41", 0, "A"},
        {"%4", 0, "%4"},
        {"%zz%", 0, "%zz%"},
        {"%C3%", 0, "\xC3\x83%"},          // missing continuation: Latin-1
        {"%C3%41", 0, "\xC3\x83" "A"},     // invalid sequence: Latin-1, then on
        {"%25%32%30", 0, "%20"},           // decoded once only
    };
    // Bytes that form no valid UTF-8 are taken one at a time as Latin-1. In "%C3%41" the C3 needs
    // a continuation byte and 41 is none, so C3 becomes a character of its own and decoding goes
    // on with "A". Incomplete escapes such as "%4" are copied unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(toStdString(CURI::unescape(String::fromUTF8(c.input), c.threshold)), c.expected);
    }
}

TEST(URIDotSegments, Removal) {
    struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"a/./b", "a/b"},       {"a/.", "a/"},          {"a/b/../c", "a/c"},   {"a/b/..", "a/"},
        {"a/../../b", "../b"},  {"../a", "../a"},       {"/../a", "/../a"},    {".", ""},
        {"./", ""},             {"a/.b/..c/c..", "a/.b/..c/c.."},            {"/a/b/../../..", "/.."},
        {"/a/./b/./", "/a/b/"}, {"a/..", ""},           {"/", "/"},            {"", ""},
        {"a/b/c/./../../g", "a/g"},                     {"/a//../b", "/a/b"},  {"../../a/..", "../../"},
        {"./../a", "../a"},     {"a/b/../../../c/./d/..", "../c/"},           {"//..", "/"},
        {"a/..//b", "/b"},      {"...", "..."},         {"./.././", "../"},    {"/./a/./../..", "/.."},
    };
    // A ".." removes the segment before it, and one with nothing to remove is kept, even after a
    // leading slash. In "a/b/../../../c/./d/.." the first two remove b and a, the third stays, and
    // the last removes d, which gives "../c/". An empty segment counts like any other, so
    // "/a//../b" becomes "/a/b".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(toStdString(CURI::removeDotSegments(String::fromUTF8(c.input))), c.expected);
    }
}

// Long paths come out as short ones do (their speed is in the benchmarks).
TEST(URIDotSegments, LongPaths) {
    auto repeated = [](const char* part, int times) {
        std::string text;
        for (int i = 0; i < times; ++i) text += part;
        return text;
    };
    auto removed = [](const std::string& path) {
        return toStdString(CURI::removeDotSegments(String::fromUTF8(path)));
    };
    // Each pair cancels before the next begins, so nothing piles up; the following input is the
    // opposite, 40000 folders that have to be remembered before the first is removed.
    EXPECT_EQ(removed(repeated("a/../", 40000)), "");
    EXPECT_EQ(removed("/" + repeated("a/", 40000) + repeated("../", 40000) + "b"), "/b");
    // Leading ".." segments stay and must not be taken as folders that a later one could remove.
    EXPECT_EQ(removed(repeated("../", 20000) + repeated("./", 20000) + "x"), repeated("../", 20000) + "x");
    // One ".." fewer than folders, so exactly one folder remains.
    EXPECT_EQ(removed(repeated("a/", 30000) + repeated("../", 29999)), "a/");
}

TEST(URIResolve, RFC2396AppendixC) {
    // Normal and abnormal examples, RFC 2396 rules ("?y" keeps the base's
    // folder, not its whole path).
    struct {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"", "http://a/b/c/d;p?q"},
        {"../../../g", "http://a/../g"},
        {"../../../../g", "http://a/../../g"},
        {"/./g", "http://a/./g"},
        {"/../g", "http://a/../g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    // References are joined to the folder "/b/c/"; the last segment "d;p" and the query are
    // dropped unless the reference is empty or just a fragment.
    P<CURI> base = newURI(String("http://a/b/c/d;p?q"));
    // Dots are removed only from joined paths: "../../../g" becomes "/b/c/../../../g" and then
    // "/../g", whereas "/./g" is taken as given. Dots in a query or fragment are plain text.
    // "http:g" has a scheme of its own, so it is left alone even though the base has the same one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        P<CURI> reference = newURI(String::fromUTF8(c.reference));
        // The constructor leaves the reference untouched, so it has to run before resolve() below,
        // which overwrites it.
        CURI resolved(base.get(), reference.get());
        EXPECT_EQ(toStdString(resolved.toString()), c.expected);
        // In place, too; the result parses back to the same text.
        reference->resolve(base.get());
        EXPECT_EQ(toStdString(reference->toString()), c.expected);
        // Guards against a result whose text would be split differently when it is read again.
        EXPECT_EQ(toStdString(newURI(reference->toString())->toString()), c.expected);
        EXPECT_EQ(reference->isRelative(), false);
    }
}

TEST(URIResolve, ComponentsAfterResolution) {
    P<CURI> base = newURI(String("s://u@h:81/a/b/c"));
    struct {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"../d", "s://u@h:81/a/d"},
        {"g?y", "s://u@h:81/a/b/g?y"},
        {"?y", "s://u@h:81/a/b/?y"},
        {"#s", "s://u@h:81/a/b/c#s"},
        {"//g/x", "s://g/x"},
    };
    // A reference with an authority replaces the base's completely: "//g/x" inherits neither the
    // user nor the port, just the scheme.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        P<CURI> uri = newURI(String::fromUTF8(c.reference));
        uri->resolve(base.get());
        EXPECT_EQ(toStdString(uri->toString()), c.expected);
    }
    P<CURI> uri = newURI(String("x%20y/z.txt"));
    // The components must be refreshed along with the text; the host, port and user read below
    // come from the base, the path from both.
    uri->resolve(base.get());
    EXPECT_EQ(text(uri->getHost()), "h");
    EXPECT_EQ(uri->getPort(), 81);
    EXPECT_EQ(text(uri->getUserInfo()), "u");
    EXPECT_EQ(text(uri->getPath()), "/a/b/x y/z.txt");
    EXPECT_EQ(text(uri->getFileName()), "z.txt");
    // Everything behind the scheme and its colon, with the reference's escape still in place.
    EXPECT_EQ(text(uri->getRawSchemeSpecificPart()), "//u@h:81/a/b/x%20y/z.txt");
    EXPECT_FALSE(uri->isRelative());

    P<CURI> query = newURI(String("?y"));
    query->resolve(base.get());
    // The last segment "c" is dropped although the reference brings no path of its own.
    EXPECT_EQ(text(query->getPath()), "/a/b/");
    EXPECT_EQ(text(query->getQuery()), "y");
}

TEST(URIResolve, BaseWithAuthorityButNoPath) {
    // The reference must not run into the host name ("http://ag").
    P<CURI> base = newURI(String("http://a"));
    P<CURI> uri = newURI(String("g"));
    // The base has no folder to join to, so a slash has to be put between authority and path.
    uri->resolve(base.get());
    EXPECT_EQ(toStdString(uri->toString()), "http://a/g");
}

TEST(URIResolve, RelativeBaseKeepsReferenceRelative) {
    P<CURI> base = newURI(String("dir/sub/"));
    P<CURI> uri = newURI(String("../x.txt"));
    // Folders are joined as usual, "dir/sub/../x.txt", but with no scheme on either side the
    // result has none.
    uri->resolve(base.get());
    EXPECT_EQ(toStdString(uri->toString()), "dir/x.txt");
    EXPECT_TRUE(uri->isRelative());
}

TEST(URIQuery, Parameters) {
    // The parameter names differ in case from some of the lookups below, "B" against "b", because
    // names are matched without regard to case.
    P<CURI> uri = newURI(String("s://h/p?a=1&B=%2541&e=&x=1%262"));
    EXPECT_EQ(text(uri->getQueryParameter(String("a"))), "1");
    // Decoded exactly once.
    EXPECT_EQ(text(uri->getQueryParameter(String("b"))), "%41");
    // An empty value after "=" is an empty string, whereas an unknown name gives null.
    EXPECT_EQ(text(uri->getQueryParameter(String("e"))), "");
    // An escaped "&" is part of the value.
    EXPECT_EQ(text(uri->getQueryParameter(String("x"))), "1&2");
    EXPECT_TRUE(uri->getQueryParameter(String("c"))->isNull());

    P<CURI> bare = newURI(String("s://h/p?a&b=2"));
    // A name without "=" is answered like a missing one, so callers cannot tell the two apart, and
    // the search must still move on to the next parameter.
    EXPECT_TRUE(bare->getQueryParameter(String("a"))->isNull());
    EXPECT_EQ(text(bare->getQueryParameter(String("b"))), "2");
    EXPECT_TRUE(newURI(String("s://h/p"))->getQueryParameter(String("a"))->isNull());

    // Many parameters without "=": each is passed over on its own.
    P<CURI> many = newURI(String::fromUTF8("http://h/p?" + std::string(100000, '&') + "x=1&y&z=" +
                                           std::string(100000, '&')));
    // Found behind 100000 empty parameters, which have to be skipped without mixing them into the
    // name.
    EXPECT_EQ(text(many->getQueryParameter(String("x"))), "1");
    EXPECT_TRUE(many->getQueryParameter(String("y"))->isNull());
    // The value ends at the first "&", so the long tail behind it adds nothing.
    EXPECT_EQ(text(many->getQueryParameter(String("z"))), "");
    EXPECT_TRUE(many->getQueryParameter(String("w"))->isNull());
}

TEST(URIComponents, BuildEscapesAndParses) {
    // The arguments are scheme, path, host, port, user info, query and fragment, all unescaped.
    // The path lacks its leading slash and gets one, since otherwise it would run into the port.
    CURI uri(String("s"), u8("a b/c\xC3\xA9.txt"), String("h"), String("80"), String("u @"), String("q=a b"),
             String("f g"));
    EXPECT_EQ(toStdString(uri.toString()), "s://u%20%40@h:80/a%20b/c\xC3\xA9.txt?q=a%20b#f%20g");
    EXPECT_EQ(text(uri.getPath()), "/a b/c\xC3\xA9.txt");
    // "@" was escaped on the way in, so it does not end the user info early, and the getter gives
    // back the original text.
    EXPECT_EQ(text(uri.getUserInfo()), "u @");
    EXPECT_EQ(uri.getPort(), 80);
    // Unlike the usual split into scheme, rest and fragment, this part includes the fragment.
    EXPECT_EQ(text(uri.getRawSchemeSpecificPart()), "//u%20%40@h:80/a%20b/c\xC3\xA9.txt?q=a%20b#f%20g");
    EXPECT_FALSE(uri.isRelative());
    EXPECT_EQ(toStdString(newURI(uri.toString())->toString()), toStdString(uri.toString()));

    // Null leaves a component out together with its delimiter. Building from parts removes dot
    // segments in the text itself, whereas parsing keeps them as written.
    CURI relative(String(null), String("a/./b/../c"), String(null), String(null), String(null), String(null),
                  String(null));
    EXPECT_TRUE(relative.isRelative());
    EXPECT_EQ(toStdString(relative.toString()), "a/c");
}

TEST(URIComponents, BadPortRaisesParseError) {
    // A port must consist of digits and be at most 65535; signs are refused. The empty string is
    // an error, while null means no port. 4294967376 is 2^32 + 80 and would pass for 80 if it were
    // cut to 32 bits.
    for (const char* port : {"abc", "", "-1", "+1", "65536", "4294967376"}) {
        SCOPED_TRACE(port);
        // Parsing the same ports from text does not raise but leaves the host and port absent;
        // here the caller gave the port explicitly and gets an exception.
        EXPECT_THROW(CURI(String("s"), String("/"), String("h"), String::fromUTF8(port), String(null),
                          String(null), String(null)),
                     CParseError);
    }
}

TEST(URIComponents, Parent) {
    P<CURI> uri = newURI(String("s://u@h:8/a/b%20c/d.txt?q#f"));
    // The parent keeps scheme and authority but drops the query and fragment, which belonged to
    // the file.
    P<IURI> parent = uri->getParent();
    // Stops the test here on null, because the pointer is used right after.
    ASSERT_TRUE(parent);
    EXPECT_EQ(toStdString(parent->toString()), "s://u@h:8/a/b%20c/");
    // From a folder the step goes to the folder above it and not to the same path without its
    // closing slash.
    P<IURI> grand = parent->getParent();
    ASSERT_TRUE(grand);
    EXPECT_EQ(toStdString(grand->toString()), "s://u@h:8/a/");
    // With no slash in the path there is no folder to name, so the result is a null pointer, which
    // callers have to check.
    EXPECT_FALSE(newURI(String("name"))->getParent());
}
