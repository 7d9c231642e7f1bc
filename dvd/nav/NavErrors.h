// Errors of the navigation script tokenizer and compiler.
#pragma once

#include <string>

#include "dvd/Error.h"
#include "dvd/nav/DVDToken.h"

namespace dms {

class CDVDTokenizerException : public CError {
public:
    CDVDTokenizerException(int32_t code, const char* text, int32_t line, int32_t column)
        : CError(code, asciiToU16(text)), m_line(line), m_column(column) {}
    CDVDTokenizerException(const CDVDTokenizerException&) = default;

    // Where the cursor stood, 0-based.
    int32_t getLine() const { return m_line; }
    int32_t getColumn() const { return m_column; }

private:
    int32_t m_line;
    int32_t m_column;
};

class CDVDVMCompilerException : public CError {
public:
    CDVDVMCompilerException(int32_t code, const std::string& text, SDVDToken token)
        : CError(code, asciiToU16(text.c_str())), m_token(std::move(token)) {}
    CDVDVMCompilerException(const CDVDVMCompilerException&) = default;

    // The offending token; its line and column are 0-based.
    const SDVDToken& getToken() const { return m_token; }

private:
    SDVDToken m_token;
};

}  // namespace dms
