/*
 * Holds an engine error in a shared pointer whose deleter calls the error's own destroy().
 * Failures found by the binding take the same path as CBindingError, so the getters need no case
 * for where an error came from. A missing object reads as code 0 with empty texts, and a null text
 * reads as empty.
 */
#include "editor/media/ReelforgeError.h"

#include <string>

namespace med {

namespace {

// The engine allocated it, so only the engine may free it.
void destroyEngineError(reelforge::IError* error) {
    if (error) error->destroy();
}

const char* orEmpty(const char* text) { return text ? text : ""; }

// Made here, so freed here as well.
class CBindingError final : public reelforge::IError {
public:
    // Copies both texts, so the caller may pass the buffer of a temporary string.
    CBindingError(int32_t code, const char* what, const char* text)
        : m_nCode(code), m_sWhat(orEmpty(what)), m_sText(orEmpty(text)) {}
    void destroy() override { delete this; }
    int32_t getCode() const override { return m_nCode; }
    const char* getString() const override { return m_sText.c_str(); }
    const char* getWhat() const override { return m_sWhat.c_str(); }
    int32_t getAdditionalCode() const override { return 0; }
    const char* getXML() const override { return ""; }

private:
    const int32_t m_nCode;
    const std::string m_sWhat, m_sText;
};

}  // namespace

// The deleter also runs for a null pointer, hence the check in destroyEngineError().
CReelforgeError::CReelforgeError(reelforge::IError* engineError) : m_pError(engineError, &destroyEngineError) {}

CReelforgeError CReelforgeError::make(int32_t code, const char* what, const char* text) {
    return CReelforgeError(new CBindingError(code, what, text));
}

int32_t CReelforgeError::getCode() const { return m_pError ? m_pError->getCode() : 0; }

const char* CReelforgeError::getString() const { return m_pError ? orEmpty(m_pError->getString()) : ""; }

const char* CReelforgeError::getWhat() const { return m_pError ? orEmpty(m_pError->getWhat()) : ""; }

const char* CReelforgeError::getXML() const { return m_pError ? orEmpty(m_pError->getXML()) : ""; }

}  // namespace med
