// A printf-style formatter that takes its arguments one at a time: each push
// fills the next field of the format and must fit its kind, so a mismatch
// raises an error instead of printing garbage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/string/String.h"

namespace peru {

class CStringFormat : public CObject {
public:
    // Kinds of the field that waits for an argument.
    enum EFieldKind : int32_t { None = 0, Integer = 1, Floating = 2, Character = 3, Text = 4 };

    // Appends the literal text before the first field; a malformed format
    // raises CInvalidArgError here or from the push before the bad field.
    explicit CStringFormat(const String& format);
    CStringFormat(const CStringFormat&) = delete;
    CStringFormat& operator=(const CStringFormat&) = delete;
    ~CStringFormat() override;

    // 32-bit values come sign-extended with isSigned true, zero-extended
    // with isSigned false. Also fills a pending "*" width or precision.
    void pushInt(int64_t value, bool isSigned = true);
    void pushDouble(double value);
    void pushChar(uint32_t codePoint);
    void pushString(String text);

    // The output once no field and no "*" waits (CInvalidObjectStateError
    // before); UTF-16, holding every character of format and arguments.
    String toString() const override;
    String str() const { return toString(); }

private:
    void scan();
    void readField();
    uint32_t peek() const;
    bool serveStar(int64_t value, bool isInteger);
    void formatInteger(int64_t value, bool isSigned);
    void formatDouble(double value);
    void formatChar(uint32_t codePoint);
    void formatString(const String& text);
    void padText(int32_t shown, bool before);
    void finishField();
    void appendCodePoint(uint32_t codePoint);
    void appendRepeated(char16_t c, int32_t count);
    void appendAscii(const char* text, int32_t length);
    // The field as a C format, with width, precision and the letter.
    std::string completeFieldFormat(char letter) const;
    char* growPrintBuffer(size_t size);

    String m_sFormat;
    std::u32string m_aFormat;  // the format's code points
    size_t m_nPosition;        // npos once the format is used up
    std::u16string m_sOutput;
    EFieldKind m_eFieldKind;
    char m_cConversion;
    bool m_bWidthFromArgument;
    bool m_bPrecisionFromArgument;
    int32_t m_nWidth;
    int32_t m_nPrecision;
    bool m_bZero, m_bMinus, m_bHash, m_bPlus, m_bSpace;
    std::string m_sFieldFormat;
    std::vector<char> m_aPrintBuffer;
};

}  // namespace peru
