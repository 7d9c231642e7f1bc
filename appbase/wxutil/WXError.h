// The error of the wx-based code for internal inconsistencies: a value that
// has no text form, a text that names no value. The message is shown as
// given, never looked up as a text key.
#pragma once

#include <wx/string.h>

#include "base/object/Error.h"

namespace wxutil {

class CWXError : public peru::CError {
public:
    explicit CWXError(const wxString& message);
    CWXError(const CWXError& other);
    ~CWXError() override;

    peru::P<peru::CException> clone() const override;
    const wxString& getMessage() const { return m_sMessage; }

private:
    wxString m_sMessage;
};

}  // namespace wxutil
