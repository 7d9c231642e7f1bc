/*
 * Carries one wxString message in two forms: converted to the base library's text for CError, and
 * unchanged for getMessage, in copies too.
 */
#include "appbase/wxutil/WXError.h"

#include "appbase/wxutil/StringConversion.h"

namespace wxutil {

CWXError::CWXError(const wxString& message)
    : peru::CError(toPeruString(message), peru::String(peru::null)), m_sMessage(message) {}

CWXError::CWXError(const CWXError& other) : peru::CError(other), m_sMessage(other.m_sMessage) {}

CWXError::~CWXError() = default;

peru::P<peru::CException> CWXError::clone() const { return peru::makeObject<CWXError>(*this); }

}  // namespace wxutil
