// Splits navigation script text into number, word, operator and separator
// tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dvd/nav/DVDToken.h"

namespace dms {

class CDVDTokenizer {
public:
    explicit CDVDTokenizer(std::string text);

    void reset();
    bool hasMoreTokens() const;
    // Throws CDVDTokenizerException 27 when nothing is left.
    SDVDToken nextToken();

    int32_t getLine() const { return m_line; }
    int32_t getColumn() const { return static_cast<int32_t>(m_cursor - m_lineStart); }

private:
    bool onLastCharacter() const { return m_text.empty() || m_cursor + 1 >= m_text.size(); }
    void advance();

    std::string m_text;
    size_t m_cursor = 0;
    size_t m_lineStart = 0;
    int32_t m_line = 0;
};

}  // namespace dms
