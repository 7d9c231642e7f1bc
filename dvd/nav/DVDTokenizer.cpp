/*
 * Cuts the script into tokens in one forward scan, classifying each token by its first character
 * and extending it until a character arrives that cannot belong to it. Between calls m_cursor
 * rests on the character that ended the last token, not behind it, so that character can begin the
 * next one. Ask hasMoreTokens before each nextToken, which throws when it finds no text. reset
 * rewinds the same text for another pass.
 */
#include "dvd/nav/DVDTokenizer.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dvd/nav/NavErrors.h"

namespace dms {

namespace {

// Parentheses and commas only divide tokens and are never returned, so "Link(3, RSM)" reads as
// Link, 3 and RSM. The newline is left out because callers must see it as a separator.
bool isDelimiter(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ';' || c == '(' || c == ')' || c == ','; }
// strchr also finds the terminating zero of its string, so '\0' has to be ruled out first.
bool isOperatorChar(char c) { return c != '\0' && std::strchr("=!<>&[]/*-%|^+", c) != nullptr; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Saturated, so a huge literal fails the range checks instead of wrapping.
int32_t readNumber(const std::string& text, int base) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, base);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

CDVDTokenizer::CDVDTokenizer(std::string text) : m_text(std::move(text)) { reset(); }

void CDVDTokenizer::reset() {
    m_cursor = 0;
    m_lineStart = 0;
    m_line = 0;
}

void CDVDTokenizer::advance() {
    if (m_text[m_cursor] == '\n') {
        ++m_line;
        m_lineStart = m_cursor + 1;
    }
    ++m_cursor;
}

// Blanks, semicolons and newlines do not count, so a script's trailing separators end the caller's
// loop.
bool CDVDTokenizer::hasMoreTokens() const {
    if (m_text.empty()) return false;
    for (size_t i = m_cursor; i + 1 < m_text.size(); ++i) {
        char c = m_text[i];
        if (c != '\n' && !isDelimiter(c)) return true;
    }
    return false;
}

SDVDToken CDVDTokenizer::nextToken() {
    SDVDToken token;
    std::string text;
    bool started = false;
    bool hex = false;
    for (bool first = true;; first = false) {
        // The character that ended the previous token is looked at again;
        // a token never ends by moving past the end of the text.
        if (onLastCharacter()) break;
        if (!first) advance();
        const char c = m_text[m_cursor];
        bool take = false;
        if (!started) {
            if (c == '\n' || c == ';') {
                token.kind = SDVDToken::Separator;
                started = take = true;
            } else if (isDelimiter(c)) {
                continue;
            } else {
                if (isDigit(c))
                    token.kind = SDVDToken::Number;
                else if (isLetter(c))
                    token.kind = SDVDToken::Word;
                else if (isOperatorChar(c))
                    token.kind = SDVDToken::Operator;
                started = token.kind != SDVDToken::None;
                take = true;
            }
            if (take) {
                token.line = m_line;
                token.column = getColumn();
            }
        } else if (token.kind == SDVDToken::Separator) {
            // A run of newlines, semicolons and carriage returns becomes one separator token, but
            // a space or tab ends the run.
            if (c != '\n' && c != ';' && c != '\r') break;
            take = true;
        } else {
            if (c == '\n' || isDelimiter(c)) break;
            if (token.kind == SDVDToken::Number) {
                // The prefix is dropped, so 0x1F is collected as "1F" and read in base 16 as 31.
                if (c == 'x' && text == "0") {
                    text.clear();
                    hex = true;
                    continue;
                }
                if (isOperatorChar(c)) break;
            } else if (token.kind == SDVDToken::Word) {
                // Operators need no blanks around them: "GPRM1+=2" gives GPRM1, += and 2.
                if (isOperatorChar(c)) break;
            } else if (!isOperatorChar(c)) {
                break;
            }
            take = true;
        }
        if (take) text += c;
    }
    if (text.empty()) throw CDVDTokenizerException(27, "No more Tokens available!", m_line, getColumn());
    if (token.kind == SDVDToken::Number) {
        // Base 0 makes a leading zero octal, so 010 is 8. A minus sign is an operator character,
        // so a number token is never negative.
        token.value = readNumber(text, hex ? 16 : 0);
    } else {
        if (token.kind == SDVDToken::Word && text.back() == ':') token.label = true;
        token.text = std::move(text);
    }
    return token;
}

}  // namespace dms
