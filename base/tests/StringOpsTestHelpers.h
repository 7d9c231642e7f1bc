// Helpers of the string operation tests: one text in every kind of receiver,
// and a UTF-8 code page for the duration of a test.
#pragma once

#include <clocale>
#include <string>
#include <vector>

#include "base/string/CString.h"
#include "base/string/String.h"

namespace peru::test {

inline std::string text(const P<IString>& s) { return s ? toStdString(String(s)) : std::string("<null>"); }

// Switches LC_CTYPE (the code page) and restores it.
class CLocaleScope {
public:
    explicit CLocaleScope(const char* name) : m_old(std::setlocale(LC_CTYPE, nullptr)) {
        m_ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CLocaleScope() { std::setlocale(LC_CTYPE, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok;
};

struct SReceiver {
    const char* kind;
    String s;
};

// The UTF-8 text as Latin-1 (when it fits), UTF-16, UTF-32, code page,
// UTF-8 and as an unterminated slice of a longer UTF-8 string. Call with a
// UTF-8 code page in force for non-ASCII text.
inline std::vector<SReceiver> everyReceiver(const std::string& utf8, bool latin1 = true) {
    String u = String::fromUTF8(utf8);
    std::vector<SReceiver> out;
    if (latin1) out.push_back({"latin1", String(P<IString>(newCString(u.get(), getLatin1CharEncoding())))});
    out.push_back({"utf16", toWCharString(u)});
    out.push_back({"utf32", String(P<IString>(newCString(u.get(), getUTF32CharEncoding())))});
    out.push_back({"codepage", toCPString(u)});
    out.push_back({"utf8", u});
    out.push_back({"slice", String::fromUTF8("<" + utf8 + ">").substring(1, u->getLength() + 1)});
    return out;
}

}  // namespace peru::test
