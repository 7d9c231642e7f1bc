// Errors of the DVD authoring layer: a hierarchy of its own, thrown by value
// and caught by naming it.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/Base.h"

namespace dms {

class CError : public peru::CObject {
public:
    // The message is the text, followed by "[detail]" when a detail is given.
    CError(int32_t code, std::u16string text, std::u16string detail = {});
    CError(const CError&) = default;
    ~CError() override = default;

    int32_t getCode() const { return m_code; }
    const std::u16string& getMessage() const { return m_message; }
    const std::u16string& getDetail() const { return m_detail; }

private:
    int32_t m_code;
    std::u16string m_message;
    std::u16string m_detail;
};

class CStreamError : public CError {
public:
    CStreamError(int32_t code, std::u16string text, std::u16string detail = {}, int32_t systemError = 0)
        : CError(code, std::move(text), std::move(detail)), m_systemError(systemError) {}
    CStreamError(const CStreamError&) = default;

    int32_t getSystemError() const { return m_systemError; }

private:
    int32_t m_systemError;
};

// Raised when the progress receiver asks to stop.
class CUserAbortError : public CError {
public:
    CUserAbortError() : CError(8, {}) {}
    CUserAbortError(const CUserAbortError&) = default;
};

// Widens plain ASCII message text.
std::u16string asciiToU16(const char* text);

}  // namespace dms
