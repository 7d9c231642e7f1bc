// The error tree: types, texts and their defaults, URIs, clones and what().
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "base/io/URI.h"
#include "base/object/Error.h"
#include "TestObjects.h"

using namespace peru;
using peru_test::CFooBar;
using peru_test::CProbe;
using peru_test::IBar;
using peru_test::IFoo;

namespace {

// A URI of fixed parts: enough for what errors ask of one.
class CFakeURI : public CObject, public virtual IURI {
public:
    // A null scheme, host or path is stored as a null String, and hasScheme(), hasHost() and
    // hasPath() test for exactly that. The parts and the text are independent: nothing derives one
    // from the other, so a test can give an unescaped path next to an escaped text and see which
    // of them an error used.
    CFakeURI(const char* scheme, const char* host, const char* path, const char* text,
             int* destroyed = nullptr)
        : m_sScheme(scheme ? String::fromUTF8(scheme) : String(null)),
          m_sHost(host ? String::fromUTF8(host) : String(null)),
          m_sPath(path ? String::fromUTF8(path) : String(null)),
          m_sText(String::fromUTF8(text)),
          m_pDestroyed(destroyed) {}
    // CObject() is built fresh, so the copy takes none of the source's object state along. The
    // counter pointer is copied, so the original and its clones add to the same count.
    CFakeURI(const CFakeURI& other) : CObject(), m_sScheme(other.m_sScheme), m_sHost(other.m_sHost),
          m_sPath(other.m_sPath), m_sText(other.m_sText), m_pDestroyed(other.m_pDestroyed) {}
    ~CFakeURI() override {
        if (m_pDestroyed) ++*m_pDestroyed;
    }

    String toString() const override { return m_sText; }
    bool isEmpty() const override { return m_sScheme->isNull() && m_sHost->isNull() && m_sPath->isEmpty(); }
    bool isRelative() const override { return m_sScheme->isNull(); }
    bool isHierarchical() const override { return true; }
    bool isDirectory() const override { return false; }
    bool hasScheme() const override { return !m_sScheme->isNull(); }
    bool isScheme(const String& name) const override {
        // The scheme is checked first, so a null one is never compared.
        return hasScheme() && toStdString(m_sScheme) == toStdString(name);
    }
    String getScheme() const override { return m_sScheme; }
    String getSchemeSpecificPart() const override { return String(null); }
    String getRawSchemeSpecificPart() const override { return String(null); }
    bool hasAuthority() const override { return false; }
    String getAuthority() const override { return String(null); }
    String getRawAuthority() const override { return String(null); }
    bool hasUserInfo() const override { return false; }
    String getUserInfo() const override { return String(null); }
    String getRawUserInfo() const override { return String(null); }
    bool hasHost() const override { return !m_sHost->isNull(); }
    String getHost() const override { return m_sHost; }
    bool hasPort() const override { return false; }
    String getPortText() const override { return String(null); }
    int getPort() const override { return -1; }
    bool hasPath() const override { return !m_sPath->isNull(); }
    String getPath() const override { return m_sPath; }
    String getRawPath() const override { return m_sPath; }
    bool hasFileName() const override { return false; }
    String getFileName() const override { return String(null); }
    String getRawFileName() const override { return String(null); }
    bool hasName() const override { return false; }
    String getName() const override { return String(null); }
    String getRawName() const override { return String(null); }
    bool isExtension(const String&) const override { return false; }
    bool hasExtension() const override { return false; }
    String getExtension() const override { return String(null); }
    String getRawExtension() const override { return String(null); }
    bool hasParentPath() const override { return false; }
    String getParentPath() const override { return String(null); }
    String getRawParentPath() const override { return String(null); }
    P<IURI> getParent() const override { return nullptr; }
    bool hasQuery() const override { return false; }
    String getQuery() const override { return String(null); }
    String getRawQuery() const override { return String(null); }
    String getQueryParameter(const String&) const override { return String(null); }
    bool hasFragment() const override { return false; }
    String getFragment() const override { return String(null); }
    String getRawFragment() const override { return String(null); }
    void resolve(const IURI*) override {}
    // Goes through the copy constructor and so gives a separate object, as KeepsItsOwnCopyOfTheURI
    // needs.
    P<IURI> clone() const override { return makeObject<CFakeURI>(*this); }
    String toASCIIString() const override { return m_sText; }

private:
    String m_sScheme, m_sHost, m_sPath, m_sText;
    int* m_pDestroyed;
};

P<IURI> fileURI(const char* path, const char* text, int* destroyed = nullptr) {
    return makeObject<CFakeURI>("file", "", path, text, destroyed);
}

std::string text(const String& s) { return toStdString(s); }

struct SErrorCase {
    const char* name;
    // std::function rather than a plain function pointer, since some cases capture the objects of
    // the test.
    std::function<void()> raise;
    const char* type;
    const char* text;
};

}  // namespace

TEST(Error, TypesTextsAndClonesOfEveryClass) {
    P<CProbe> probe = makeObject<CProbe>();
    // A raw pointer that the capturing lambdas use, so probe has to outlive them.
    const IBase* object = static_cast<IFoo*>(probe.get());
    // The path has a blank where the text has %20, so the expected strings show which one was put
    // in.
    P<IURI> file = fileURI("/home/u/a b.jpg", "file:///home/u/a%20b.jpg");
    P<IURI> web = makeObject<CFakeURI>("http", "example.org", "/x", "http://example.org/x");
    P<IURI> relative = makeObject<CFakeURI>(nullptr, nullptr, "dir/f.txt", "dir/f.txt");
    // The path contains the placeholder itself. The message keeps /tmp/100%URI% as it is, so text
    // that was put in must not be searched for placeholders again, or the replacement would feed
    // itself.
    P<IURI> tricky = fileURI("/tmp/100%URI%", "file:///tmp/100%25URI%25");
    // Each row throws one error and gives its expected type and text. A null String falls back to
    // the default of the class, such as 'Unspecified error', while an empty one is taken as given:
    // CError(String(), String()) has an empty type and text. %OBJECTDESC% and %URI% are
    // placeholders, and a text may hold %URI% twice. A file URI appears as its path and an http
    // one as its text, but CEndOfStreamError shows the text for a file as well.
    const std::vector<SErrorCase> cases = {
        {"plain", [] { throw CError(); }, "Error", "Unspecified error"},
        {"empty strings", [] { throw CError(String(), String()); }, "", ""},
        {"own type", [] { throw CError(String("t"), String("Mine")); }, "Mine", "t"},
        {"exception", [] { throw CException(String("x"), String(null)); }, "", "x"},
        {"object", [&] { throw CObjectError(object, nullptr, String(null)); }, "Object error",
         "object: peru_test::CProbe object"},
        {"no object", [] { throw CObjectError(nullptr, nullptr, String(null)); }, "Object error",
         "unknown object"},
        {"object class", [] { throw CObjectError(nullptr, &typeid(CFooBar), String("bad %OBJECTDESC%!")); },
         "Object error", "bad object class: peru_test::CFooBar!"},
        {"cast", [&] { throw CCastError(object, typeid(IBar)); }, "Cast error",
         "Error casting a 'peru_test::CProbe' object to 'peru_test::IBar'."},
        {"method", [] { throw CMethodNotImplementedError(String(), nullptr, &typeid(CFooBar)); },
         "Object error", "Method not implemented (object class: peru_test::CFooBar): unspecified method."},
        {"named method", [] { throw CMethodNotImplementedError(String("run"), nullptr); }, "Object error",
         "Method not implemented (): run."},
        {"state", [] { throw CInvalidObjectStateError(String("closed"), nullptr); }, "Object error",
         "The object is in an invalid state (): closed."},
        {"end of enum", [] { throw CEndOfEnumError(nullptr); }, "Object error",
         "The object is in an invalid state (): end of enumeration already reached."},
        {"bare argument", [] { throw CInvalidArgError(String(), String(), nullptr); }, "Object error",
         "An invalid argument was passed to method 'unspecified method' of '': unspecified argument"},
        {"argument", [&] { throw CInvalidArgError(String("size"), String("grow"), object); }, "Object error",
         "An invalid argument was passed to method 'grow' of 'object: peru_test::CProbe object': size"},
        {"parse", [] { throw CParseError(); }, "Parse error", "Unspecified error"},
        {"no such object", [] { throw CNoSuchObjectError(); }, "Error", "No such object."},
        {"named no such object", [] { throw CNoSuchObjectError(String("gone")); }, "Error", "gone"},
        {"uri, nothing", [] { throw CURIError(); }, "Error", "Unspecified error"},
        {"uri, null text", [&] { throw CURIError(String(null), file); }, "Error", "Unspecified error"},
        {"uri unknown", [] { throw CURIError(String("at %URI%!")); }, "Error", "at <uri unknown>!"},
        {"file uri as path", [&] { throw CURIError(String("%URI% and %URI%"), file); }, "Error",
         "/home/u/a b.jpg and /home/u/a b.jpg"},
        {"other uri as text", [&] { throw CURIError(String("see %URI%"), web); }, "Error",
         "see http://example.org/x"},
        {"relative uri as path", [&] { throw CURIError(String("in %URI%"), relative); }, "Error",
         "in dir/f.txt"},
        {"file error", [&] { throw CFileError(String("moving '%URI%'"), file); }, "Error",
         "moving '/home/u/a b.jpg'"},
        {"file not found", [] { throw CFileNotFoundError(); }, "Error", "The file was not found."},
        {"file not found, uri", [&] { throw CFileNotFoundError(file); }, "Error",
         "The file '/home/u/a b.jpg' was not found."},
        {"file not found, path with a name", [&] { throw CFileNotFoundError(tricky); }, "Error",
         "The file '/tmp/100%URI%' was not found."},
        {"stream", [&] { throw CStreamError(String("bad %URI%"), file); }, "Error", "bad /home/u/a b.jpg"},
        {"stream closed", [] { throw CStreamClosedError(); }, "Error", "The stream has been closed."},
        {"end of stream", [] { throw CEndOfStreamError(); }, "Error", "Unexpected end of data stream."},
        {"end of stream, uri", [&] { throw CEndOfStreamError(file); }, "Error",
         "Unexpected end of data stream (uri: 'file:///home/u/a%20b.jpg')."},
    };
    for (const SErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "nothing raised";
        } catch (const CException& e) {
            EXPECT_EQ(text(e.getType()), c.type);
            EXPECT_EQ(text(e.getText()), c.text);
            EXPECT_STREQ(e.what(), c.text);
            P<CException> copy = e.clone();
            ASSERT_TRUE(copy);
            // typeid on the dereferenced objects compares their dynamic types: a clone made by a
            // base class would lose the derived type and fail here.
            EXPECT_EQ(typeid(*copy), typeid(e));
            EXPECT_EQ(text(copy->getType()), c.type);
            EXPECT_EQ(text(copy->getText()), c.text);
            EXPECT_EQ(copy->getRefCount(), e.getRefCount());  // copies take the count along
        }
    }
    EXPECT_EQ(probe->getRefCount(), 1);  // every error released the object
}

TEST(Error, CaughtAsTheStandardExceptionAndByBaseClass) {
    // Each line throws a derived error and passes only if it can be caught as the base named
    // second, which fixes the inheritance that catch blocks rely on.
    EXPECT_THROW(throw CFileNotFoundError(), CFileError);
    EXPECT_THROW(throw CEndOfStreamError(), CURIError);
    EXPECT_THROW(throw CStreamClosedError(), CStreamError);
    EXPECT_THROW(throw CEndOfEnumError(nullptr), CObjectError);
    try {
        // Code that knows only std::exception still gets the text, through what().
        throw CParseError(String("bad number"));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "bad number");
    }
}

TEST(Error, KeepsItsOwnCopyOfTheURI) {
    int destroyed = 0;
    P<CFakeURI> uri = makeObject<CFakeURI>("file", "", "/a", "file:///a", &destroyed);
    {
        CFileNotFoundError error(uri);
        P<IURI> held = error.getURI();
        ASSERT_TRUE(held);
        EXPECT_NE(held.get(), uri.get());  // a clone, not the caller's URI
        EXPECT_EQ(text(held->toString()), "file:///a");
        // Still one: the error cloned the URI and kept no reference to the caller's.
        EXPECT_EQ(uri->getRefCount(), 1);

        P<CException> copy = error.clone();
        // The reference form of dynamic_cast throws if the clone isn't a CURIError, so it needs no
        // null check.
        P<IURI> copied = dynamic_cast<CURIError&>(*copy).getURI();
        EXPECT_EQ(copied.get(), held.get());  // a clone shares the error's URI
        EXPECT_EQ(typeid(*copy), typeid(CFileNotFoundError));
    }
    // held, copied, copy and error have all released the clone by now, and uri still lives, so the
    // 1 counts the clone alone. A second clone made and dropped along the way would raise it.
    EXPECT_EQ(destroyed, 1);  // the error's copy went with the last error

    // Without a URI, or with a null one, getURI() gives null.
    EXPECT_FALSE(CFileNotFoundError().getURI());
    EXPECT_FALSE(CStreamClosedError().getURI());
    EXPECT_FALSE(CURIError(String("x"), nullptr).getURI());
    EXPECT_TRUE(CEndOfStreamError(uri).getURI());
    EXPECT_TRUE(CStreamError(String("x"), uri).getURI());
}

TEST(Error, ParsedFileURIsBecomePaths) {
    // Here the URIs come from the real parser. %20 becomes a blank in the path of the file URI,
    // while the http URI keeps its escape because its text is shown.
    P<CURI> file = newURI(String("file:///home/u/a%20b.jpg"));
    EXPECT_EQ(text(CFileNotFoundError(file).getText()), "The file '/home/u/a b.jpg' was not found.");
    P<CURI> web = newURI(String("http://example.org/a%20b"));
    EXPECT_EQ(text(CFileError(String("'%URI%'"), web).getText()), "'http://example.org/a%20b'");
    CEndOfStreamError end(file);
    EXPECT_EQ(text(end.getText()), "Unexpected end of data stream (uri: 'file:///home/u/a%20b.jpg').");
    EXPECT_EQ(text(end.getURI()->toString()), "file:///home/u/a%20b.jpg");
}

TEST(Error, ObjectErrorHoldsItsObject) {
    P<CProbe> probe = makeObject<CProbe>();
    {
        CObjectError error(static_cast<IFoo*>(probe.get()), nullptr, String(null));
        EXPECT_EQ(error.getObjectClass(), &typeid(CProbe));  // taken from the object
        P<CException> copy = error.clone();
        // One reference each from probe, error and copy: cloning the error adds to the object's
        // count and does not copy the object.
        EXPECT_EQ(probe->getRefCount(), 3);
    }
    EXPECT_EQ(probe->getRefCount(), 1);
}

// what() once handed back a per-thread buffer that the next what() on the
// same thread overwrote; each error now keeps its own bytes.
TEST(ErrorWhat, EarlierPointersKeepTheirText) {
    // Ten characters against three: had both answers shared one buffer, first would read
    // differently after the second call.
    CError a(String("ten chars!"));
    CError b(String("abc"));
    const char* first = a.what();
    const char* second = b.what();
    EXPECT_STREQ(first, "ten chars!");
    EXPECT_STREQ(second, "abc");
    EXPECT_EQ(a.what(), first);  // stable for the error's life
    CStreamClosedError c;
    c.what();
    EXPECT_STREQ(first, "ten chars!");
}

TEST(ErrorWhat, ThreadsShareOneAnswerPerError) {
    CError error(String("shared text"));
    // Sized before the threads start: each writes only its own slot, so nothing moves and no lock
    // is needed.
    std::vector<const char*> answers(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < answers.size(); ++i) {
        // i is captured by value since the loop goes on changing it; answers and error go by
        // reference and outlive the threads, which are joined below.
        threads.emplace_back([&, i] { answers[i] = error.what(); });
    }
    // Joining comes before the answers are read, and a std::thread destroyed while still joinable
    // would end the program.
    for (std::thread& t : threads) t.join();
    for (const char* answer : answers) {
        // Equal pointers, not just equal text: however the calls overlap, they must all end up
        // with one buffer.
        EXPECT_EQ(answer, answers[0]);
        EXPECT_STREQ(answer, "shared text");
    }
}

TEST(ErrorWhat, DropsWhatTheLocaleCannotShow) {
    // Copied into a std::string, because later setlocale calls may overwrite what the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C"));
    // C3 A9 is the two-byte UTF-8 form of é. The C locale can't show it, so the character goes and
    // the rest stays. The exclamation mark also ends the hex escape, which would swallow a
    // following hex digit.
    CError ascii(String::fromUTF8("caf\xC3\xA9!"));
    EXPECT_STREQ(ascii.what(), "caf!");
    // The system has to provide this locale, or the test stops here as failed.
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    // A new error is needed, as ascii keeps the bytes of its first what().
    CError utf8(String::fromUTF8("caf\xC3\xA9!"));
    EXPECT_STREQ(utf8.what(), "caf\xC3\xA9!");
    // The locale belongs to the whole process, so the earlier one is put back for the tests that
    // follow.
    std::setlocale(LC_CTYPE, saved.c_str());
}
