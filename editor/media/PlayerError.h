// The player's errors: its own failures (CError, by kind) and failures the
// engine reports (CReelforgeError over the engine's copy of its error).
#pragma once

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "engine/api/ReelforgeError.h"

namespace med {
class CRivazAdozezApp;
}

namespace mpl {

class IError {
public:
    virtual ~IError() = default;
    virtual int getCode() const = 0;
    // UTF-8, never null; valid as long as the error.
    virtual const char* getString() const = 0;
    virtual const char* getWhat() const = 0;
    virtual const char* getXML() const = 0;
};

// Kinds, each with its what-text.
enum EErrorKind {
    kResourceError = 0,
    kReelforgeError = 1,
    kInternalError = 2,
    kReelforgeSetThemeError = 3,
};

class CError : public IError {
public:
    CError(int kind, const wxString& text, const wxString& xml = wxString());
    // Copies own their texts: either one may go first.
    CError(const CError& other);
    CError& operator=(const CError& other);
    ~CError() override = default;

    int getCode() const override { return m_nCode; }
    const char* getString() const override { return m_sString.get(); }
    const char* getWhat() const override { return m_sWhat.get(); }
    const char* getXML() const override { return m_sXML.get(); }

private:
    int m_nCode;
    std::unique_ptr<char[]> m_sString, m_sWhat, m_sXML;
};

class CReelforgeError : public IError {
public:
    // Takes the engine's copy over; copies share it and the last one destroys
    // it through the engine. Null gives empty texts.
    explicit CReelforgeError(reelforge::IError* engineError);

    // Always 1, whatever the engine's own code.
    int getCode() const override { return 1; }
    const char* getString() const override;
    const char* getWhat() const override;
    const char* getXML() const override;

    reelforge::IError* getEngineError() const { return m_pError.get(); }

private:
    std::shared_ptr<reelforge::IError> m_pError;
};

// A new zero-terminated UTF-8 copy of text; an empty text gives "".
std::unique_ptr<char[]> toUtf8Copy(const wxString& text);

// The error's log entries: the exception entry "mpl::IError", then a label
// and a value per getter; through services, or the process's own.
void logMplError(const IError& e, med::CRivazAdozezApp* services = nullptr);

}  // namespace mpl
