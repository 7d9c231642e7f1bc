// Errors of the Direct3D 9 back end.
#pragma once

#include <cerrno>
#include <cstdint>
#include <exception>
#include <string>

#include "base/object/Base.h"

namespace m3d {

// A system call failed; carries the system error number.
class COSError : public std::exception, public peru::CObject {
public:
    COSError() : m_nNumber(errno) {}
    explicit COSError(int32_t number) : m_nNumber(number) {}
    COSError(const COSError& other) : std::exception(other), peru::CObject(other), m_nNumber(other.m_nNumber) {}
    int32_t getNumber() const noexcept { return m_nNumber; }

private:
    int32_t m_nNumber;
};

namespace dx9 {

constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);          // E_FAIL
constexpr int32_t kResultNotAvailable = static_cast<int32_t>(0x8876086Au);  // D3DERR_NOTAVAILABLE
constexpr int32_t kResultNotImplemented = static_cast<int32_t>(0x80004001u);  // E_NOTIMPL

// A device call failed: its result, and a message only when the shader compiler has one.
class CError : public std::exception, public peru::CObject {
public:
    explicit CError(int32_t code, std::string text = {}) : m_nCode(code), m_sText(std::move(text)) {}
    CError(const CError& other)
        : std::exception(other), peru::CObject(other), m_nCode(other.m_nCode), m_sText(other.m_sText) {}
    int32_t getCode() const noexcept { return m_nCode; }
    const std::string& getText() const noexcept { return m_sText; }

private:
    int32_t m_nCode;
    std::string m_sText;
};

// Raises CError with r when r is a failure.
inline void check(int32_t r) {
    if (r < 0) throw CError(r);
}

}  // namespace dx9
}  // namespace m3d
