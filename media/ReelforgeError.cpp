/*
 * Wraps an engine error, takes ownership of it and answers its code and texts, or 0 and empty
 * strings when there is none.
 */
#include "media/ReelforgeError.h"

namespace med {

namespace {

// The engine allocated it, so only the engine may free it.
void destroyEngineError(reelforge::IError* error) {
    if (error) error->destroy();
}

const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// The custom deleter calls destroy() in place of delete, so the caller must not destroy the error
// too.
CReelforgeError::CReelforgeError(reelforge::IError* engineError) : m_pError(engineError, &destroyEngineError) {}

int32_t CReelforgeError::getCode() const { return m_pError ? m_pError->getCode() : 0; }

const char* CReelforgeError::getString() const { return m_pError ? orEmpty(m_pError->getString()) : ""; }

const char* CReelforgeError::getWhat() const { return m_pError ? orEmpty(m_pError->getWhat()) : ""; }

const char* CReelforgeError::getXML() const { return m_pError ? orEmpty(m_pError->getXML()) : ""; }

}  // namespace med
