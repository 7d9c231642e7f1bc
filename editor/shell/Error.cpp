/*
 * Implements the editor's error value, which owns up to three heap strings and the numeric code
 * they belong to. Construction and copying allocate fresh strings, assignment goes through a
 * temporary copy, and one release routine serves both assignment and destruction. A null string
 * stays null throughout.
 */
#include "editor/shell/Error.h"

#include <cstring>
#include <memory>

namespace med {

namespace {

char* copyText(const char* text, size_t length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* copyText(const char* text) { return text ? copyText(text, std::strlen(text)) : nullptr; }

}  // namespace

// Codes in the gaps, such as 9 or 13, fall through to "unknown".
const char* CError::codeName(int32_t code) {
    switch (code) {
        case 0: return "FileNotFoundError";
        case 1: return "RivazAdozez_PLEXOError";
        case 2: return "InternalError";
        case 3: return "MissingPlugin";
        case 4: return "MissingResource";
        case 5: return "AnimationMissing";
        case 6: return "AnimationError";
        case 7: return "XMLError";
        case 8: return "FileNotReadable";
        case 11: return "FreeImageError";
        case 12: return "ProjectXmlError";
        case 18: return "KilnError";
        case 19: return "CouldNotCreateDirectory";
        default: return "unknown";
    }
}

CError::CError() = default;

CError::CError(int32_t code, const wxString& message) : m_nCode(code) {
    const wxScopedCharBuffer utf8 = message.utf8_str();
    // Held by a smart pointer because the next allocation may throw, and the destructor does not
    // run for an object whose constructor threw.
    std::unique_ptr<char[]> text(copyText(utf8.data() ? utf8.data() : "", utf8.length()));
    m_pName = copyText(codeName(code));
    m_pText = text.release();
}

CError::CError(const CError& other) : m_nCode(other.m_nCode) {
    std::unique_ptr<char[]> text(copyText(other.m_pText));
    std::unique_ptr<char[]> name(copyText(other.m_pName));
    // The last allocation, so the members can take over the other two without a further throw.
    m_pXml = copyText(other.m_pXml);
    m_pText = text.release();
    m_pName = name.release();
}

CError& CError::operator=(const CError& other) {
    if (this != &other) {
        // Copying before releasing leaves this error unchanged if memory runs out.
        CError copy(other);
        release();
        m_nCode = copy.m_nCode;
        std::swap(m_pText, copy.m_pText);
        std::swap(m_pName, copy.m_pName);
        std::swap(m_pXml, copy.m_pXml);
    }
    return *this;
}

CError::~CError() { release(); }

void CError::release() {
    delete[] m_pText;
    delete[] m_pName;
    delete[] m_pXml;
    // Assignment swaps these nulls into its temporary, whose destructor then frees nothing.
    m_pText = m_pName = m_pXml = nullptr;
}

}  // namespace med
