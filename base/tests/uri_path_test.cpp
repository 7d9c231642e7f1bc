// File URIs and POSIX paths in both directions.
#include <gtest/gtest.h>

#include "base/io/URI.h"
#include "base/io/URIPath.h"

using namespace peru;

TEST(URIPath, PathsRoundTrip) {
    struct {
        // Space, "#", "%", "?" and backslash are escaped because they would break or change the
        // URI, while non-ASCII characters stay as they are. A relative path gets no scheme.
        const char* path;
        const char* uri;
    } cases[] = {
        {"/home/u/a b#1.txt", "file:///home/u/a%20b%231.txt"},
        {"/tmp/M\xC3\xBCller 100%.txt", "file:///tmp/M\xC3\xBCller%20100%25.txt"},
        {"/", "file:///"},
        {"/back\\slash?.txt", "file:///back%5cslash%3f.txt"},
        {"dir/file", "dir/file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        P<IURI> uri = pathToURI(String::fromUTF8(c.path));
        EXPECT_EQ(toStdString(uri->toString()), c.uri);
        EXPECT_EQ(toStdString(uriToPath(uri.get(), false)), c.path);
        // And through the URI's text.
        EXPECT_EQ(toStdString(uriToPath(newURI(uri->toString()).get(), false)), c.path);
    }
    P<IURI> file = pathToURI(String("/home/u/x.txt"));
    EXPECT_TRUE(file->isScheme(String("file")));
    // An absolute path gives an empty authority, the part between "//" and "/", so the host is
    // present but empty, which is not the same as having none.
    EXPECT_TRUE(file->hasHost());
    EXPECT_TRUE(file->getHost()->isEmpty());
    EXPECT_FALSE(pathToURI(String("dir/file"))->hasScheme());
    // Non-ASCII bytes are escaped in this form only.
    EXPECT_EQ(toStdString(pathToURI(String::fromUTF8("/tmp/\xC3\xA9"))->toASCIIString()), "file:///tmp/%c3%a9");
}

TEST(URIPath, UriToPath) {
    struct {
        const char* uri;
        // Chooses the answer for a URI that names no local path: its own text when true, an empty
        // string when false.
        bool useText;
        const char* path;
    } cases[] = {
        {"file:///home/u/a%20b.jpg", false, "/home/u/a b.jpg"},
        {"FILE:///x", false, "/x"},
        {"file://localhost/x", false, "/x"},
        // Another host's file is none of this machine ("//h/p" is "/h/p" here).
        {"file://server/share/a.txt", false, ""},
        {"file://server/share/a.txt", true, "file://server/share/a.txt"},
        {"file://etc/passwd", false, ""},
        {"/abs/no%20scheme", false, "/abs/no scheme"},
        {"rel/p", false, "rel/p"},
        {"http://h/x", true, "http://h/x"},
        {"http://h/x", false, ""},
        {"", true, ""},
        {"file://", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(toStdString(uriToPath(newURI(String::fromUTF8(c.uri)).get(), c.useText)), c.path);
    }
    String out;
    uriToPath(out, newURI(String("file:///y")).get(), false);
    EXPECT_EQ(toStdString(out), "/y");
    P<IURI> made;
    // Accepts a plain path and builds the file URI from it.
    createURI(made, String("/z"));
    EXPECT_EQ(toStdString(made->toString()), "file:///z");
}

TEST(URIPath, SystemPathsNameOnlyLocalFiles) {
    // Stricter than the table above: a decoded NUL also gives an empty result, because a C call
    // would stop reading the path there.
    struct {
        const char* uri;
        const char* path;
    } cases[] = {
        {"file:///home/u/a%20b.jpg", "/home/u/a b.jpg"},
        {"file://localhost/x", "/x"},
        {"/abs", "/abs"},
        {"rel/p", "rel/p"},
        {"file:///tmp/project%00/cache/", ""},  // a NUL would name /tmp/project
        {"file:///%00", ""},
        {"file://etc/passwd", ""},
        {"file://server/share/a.txt", ""},
        {"http://h/x", ""},
        {"file://", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(uriToSystemPath(newURI(String::fromUTF8(c.uri)).get()), c.path);
    }
    // A null URI is allowed and answers like one without a path.
    EXPECT_EQ(uriToSystemPath(nullptr), "");
}
