// The editor's own error: a code, the code's name and a message, thrown by
// value and caught by reference to med::IError.
#pragma once

#include <cstdint>

#include <wx/string.h>

namespace med {

class IError {
public:
    virtual ~IError() = default;
    virtual int32_t getCode() const = 0;
    // Zero-terminated UTF-8, or null; valid as long as the error.
    virtual const char* getString() const = 0;
    virtual const char* getWhat() const = 0;
    virtual const char* getXML() const = 0;
};

class CError : public IError {
public:
    CError();
    CError(int32_t code, const wxString& message);
    // Copies own their texts: either one may go first.
    CError(const CError& other);
    CError& operator=(const CError& other);
    ~CError() override;

    int32_t getCode() const override { return m_nCode; }
    const char* getString() const override { return m_pText; }
    const char* getWhat() const override { return m_pName; }
    const char* getXML() const override { return m_pXml; }

    // The name of a code; "unknown" for every code without one.
    static const char* codeName(int32_t code);

private:
    void release();

    int32_t m_nCode = 0;
    char* m_pText = nullptr;
    char* m_pName = nullptr;
    char* m_pXml = nullptr;
};

}  // namespace med
