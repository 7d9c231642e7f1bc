/*
 * Builds the player's two sorts of error and writes either to the log. A CError copies its texts
 * into heap buffers of its own, with the what-text chosen by its kind. A CReelforgeError copies
 * nothing: it shares the engine's error object and asks it for the text at every call. logMplError
 * works through the IError getters alone, so it treats both alike.
 */
#include "editor/media/PlayerError.h"

#include <cstring>

#include "editor/shell/RivazAdozezApp.h"

namespace mpl {

namespace {

const char* whatOfKind(int kind) {
    switch (kind) {
        case kResourceError:
            return "ResourceError";
        case kReelforgeError:
            return "ReelforgeError";
        case kInternalError:
            return "InternalError";
        case kReelforgeSetThemeError:
            return "ReelforgeSetThemeError";
        default:
            return "";
    }
}

std::unique_ptr<char[]> copyOf(const char* text) {
    const size_t size = std::strlen(text) + 1;
    std::unique_ptr<char[]> copy(new char[size]);
    std::memcpy(copy.get(), text, size);
    return copy;
}

const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// The length counts UTF-8 bytes, not characters: "é" needs a buffer of three, two for the letter
// and one for the zero, which memcpy does not bring along.
std::unique_ptr<char[]> toUtf8Copy(const wxString& text) {
    if (text.empty()) return copyOf("");
    const wxScopedCharBuffer utf8 = text.utf8_str();
    std::unique_ptr<char[]> copy(new char[utf8.length() + 1]);
    std::memcpy(copy.get(), utf8.data(), utf8.length());
    copy[utf8.length()] = '\0';
    return copy;
}

// The code is stored as given even when it is none of the listed kinds; the what-text is then "".
CError::CError(int kind, const wxString& text, const wxString& xml)
    : m_nCode(kind), m_sString(toUtf8Copy(text)), m_sWhat(copyOf(whatOfKind(kind))), m_sXML(toUtf8Copy(xml)) {}

CError::CError(const CError& other)
    : m_nCode(other.m_nCode),
      m_sString(copyOf(other.getString())),
      m_sWhat(copyOf(other.getWhat())),
      m_sXML(copyOf(other.getXML())) {}

CError& CError::operator=(const CError& other) {
    if (this != &other) {
        m_nCode = other.m_nCode;
        m_sString = copyOf(other.getString());
        m_sWhat = copyOf(other.getWhat());
        m_sXML = copyOf(other.getXML());
    }
    return *this;
}

CReelforgeError::CReelforgeError(reelforge::IError* engineError)
    : m_pError(engineError, [](reelforge::IError* e) {
          // A shared_ptr runs its custom deleter even when it was made from a null pointer, so the
          // test is needed.
          if (e) e->destroy();
      }) {}

// Two cases end in "": there is no engine error at all, or there is one whose own text is null.
const char* CReelforgeError::getString() const { return m_pError ? orEmpty(m_pError->getString()) : ""; }

const char* CReelforgeError::getWhat() const { return m_pError ? orEmpty(m_pError->getWhat()) : ""; }

const char* CReelforgeError::getXML() const { return m_pError ? orEmpty(m_pError->getXML()) : ""; }

void logMplError(const IError& e, med::CRivazAdozezApp* target) {
    peru::P<med::CRivazAdozezApp> services =
        target ? peru::P<med::CRivazAdozezApp>(target) : peru::P<med::CRivazAdozezApp>(med::CRivazAdozezApp::getInstance());
    auto entry = [&](const char* label, const wxString& value) {
        services->logText(label);
        services->logText(value);
    };
    auto utf8 = [](const char* text) { return text ? wxString::FromUTF8(text) : wxString(); };
    services->logException("mpl::IError");
    entry("e.getCode()", wxString::Format("%d", e.getCode()));
    entry("e.getString()", utf8(e.getString()));
    entry("e.getWhat()", utf8(e.getWhat()));
    entry("e.getXML()", utf8(e.getXML()));
}

}  // namespace mpl
