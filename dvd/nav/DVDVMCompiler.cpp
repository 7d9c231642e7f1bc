/*
 * Translates a navigation script into 8-byte DVD virtual machine commands, running the same
 * statement loop twice over the text so that jumps can refer to labels further on. Each statement
 * goes to a table-driven command handler, the raw byte reader or the assignment reader, and all
 * three finish in append. An "if" emits nothing itself: it fills m_condition, which the next
 * command merges into its own bytes. Every error is thrown as an exception that carries the
 * offending token.
 */
#include "dvd/nav/DVDVMCompiler.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "dvd/nav/NavErrors.h"

namespace dms {

using Handler = void (CDVDVMCompiler::*)(DVDCommand&);

// One command of the script language. A handler reads the operands and fills the bytes that depend
// on them, and runCommand adds any condition afterwards.
struct CDVDVMCompiler::SCommandRow {
    const char* name;
    const char* syntax;
    // 0 puts the condition in bytes 3 to 5 and 1 puts it in bytes 6 and 7. Pick the one whose
    // bytes the handler leaves alone.
    int32_t conditionLayout;
    // A bit mask tested against the compiler's domain mask, where one common bit is enough: a mask
    // of 4 admits rows with 4, 12, 14 or 15.
    int32_t domains;
    uint8_t byte0;
    uint8_t byte1;
    Handler handler;  // null: the fixed bytes are the whole command
};

namespace {

constexpr int32_t kMaxCommands = 128;
// Handlers store the button times 4, and 36 * 4 is 144, which still fits a byte.
constexpr int32_t kMaxButton = 36;

struct SNamed {
    const char* name;
    int32_t value;
};

constexpr SNamed kLinkTypes[] = {
    {"NOP", 0},         {"LinkTopCell", 1}, {"LinkNextCell", 2}, {"LinkPrevCell", 3}, {"LinkTopPG", 5},
    {"LinkNextPG", 6},  {"LinkPrevPG", 7},  {"LinkTopPGC", 9},   {"LinkNextPGC", 10}, {"LinkPrevPGC", 11},
    {"LinkGoupPGC", 12}, {"LinkTailPGC", 13}, {"RSM", 16},
};

// Codes stay within 1 to 7 because they are shifted into bits 4 to 6 of byte 1; bit 7 there marks
// a comparison with a constant.
constexpr SNamed kComparators[] = {{"&", 1}, {"==", 2}, {"!=", 3}, {">=", 4}, {">", 5}, {"<=", 6}, {"<", 7}};

// Codes must stay below 16, since they share a byte with the command type in the upper half.
constexpr SNamed kAssignOperators[] = {
    {"=", 1},  {"mov", 1}, {"<->", 2}, {"swp", 2}, {"+=", 3}, {"add", 3}, {"-=", 4},  {"sub", 4},
    {"*=", 5}, {"mul", 5}, {"/=", 6},  {"div", 6}, {"%=", 7}, {"mod", 7}, {"rnd", 8}, {"&=", 9},
    {"and", 9}, {"|=", 10}, {"or", 10}, {"^=", 11}, {"xor", 11},
};

constexpr SNamed kVtsMenus[] = {
    {"ROOT_MENU", 3}, {"SUBPIC_MENU", 4}, {"AUDIO_MENU", 5}, {"ANGLE_MENU", 6}, {"CHAPTER_MENU", 7},
};

template <size_t N>
int32_t lookup(const SNamed (&table)[N], const std::string& name) {
    for (const SNamed& e : table)
        if (name == e.name) return e.value;
    // -1 means not found, so no table may use a negative value.
    return -1;
}

// Excludes 4, 8, 14 and 15, the same gaps as in kLinkTypes. Change the two together.
bool validLinkType(int32_t v) {
    return (v >= 0 && v <= 3) || (v >= 5 && v <= 7) || (v >= 9 && v <= 13) || v == 16;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// The upper half of byte1 has to be zero in each row because runCommand ORs the comparator into
// it. Names match exactly, including case, and also become forbidden as label names.
const CDVDVMCompiler::SCommandRow CDVDVMCompiler::s_rows[] = {
    {"Nop", "", 0, 15, 0x00, 0x00, nullptr},
    {"Goto", "labelName", 0, 15, 0x00, 0x01, &CDVDVMCompiler::cmdGoto},
    {"Break", "", 0, 15, 0x00, 0x02, nullptr},
    {"SetTmpPML", "level, labelName", 0, 2, 0x00, 0x03, &CDVDVMCompiler::cmdSetTmpPML},
    {"Link", "buttonNumber, LinkType", 0, 4, 0x20, 0x01, &CDVDVMCompiler::cmdLink},
    {"LinkPGCN", "pgcn", 0, 14, 0x20, 0x04, &CDVDVMCompiler::cmdLinkPGCN},
    {"LinkPTTN", "hl_btn, pttn", 0, 4, 0x20, 0x05, &CDVDVMCompiler::cmdLinkPTTN},
    {"LinkPGN", "hl_btn, pgn", 0, 14, 0x20, 0x06, &CDVDVMCompiler::cmdLinkPGN},
    {"LinkCN", "hl_btn, cellNumber", 0, 14, 0x20, 0x07, &CDVDVMCompiler::cmdLinkCN},
    {"Exit", "", 1, 15, 0x30, 0x01, nullptr},
    {"JumpTT", "ttn", 1, 3, 0x30, 0x02, &CDVDVMCompiler::cmdJumpTT},
    {"JumpVTS_TT", "ttn", 1, 12, 0x30, 0x03, &CDVDVMCompiler::cmdJumpVTS_TT},
    {"JumpVTS_PTT", "pttn, ttn", 1, 12, 0x30, 0x05, &CDVDVMCompiler::cmdJumpVTS_PTT},
    {"JumpSS", "domain [,menu][,vts, ttn][,pgcn]", 1, 11, 0x30, 0x06, &CDVDVMCompiler::cmdJumpSS},
    {"CallSS", "domain ,resumeCell [,menu][,pgcn]", 1, 4, 0x30, 0x08, &CDVDVMCompiler::cmdCallSS},
    {"SetSTN", "angle, audio, subpicture [,showSubPicture]", 1, 4, 0x00, 0x00, &CDVDVMCompiler::cmdSetSTN},
    {"SetAndLink", "Assignment, LinkType, buttonNumber", 0, 4, 0x00, 0x00, &CDVDVMCompiler::cmdSetAndLink},
};

const CDVDVMCompiler::SCommandRow* CDVDVMCompiler::findRow(const std::string& name) {
    for (const SCommandRow& r : s_rows)
        if (name == r.name) return &r;
    return nullptr;
}

CDVDVMCompiler::CDVDVMCompiler(std::string script, int32_t domainMask)
    : m_tokenizer(std::make_unique<CDVDTokenizer>(std::move(script))), m_domainMask(domainMask) {}

CDVDVMCompiler::~CDVDVMCompiler() = default;

// Blames the token that opened the statement. Operand errors should pass their own token to the
// other overload so that the reported position is exact.
void CDVDVMCompiler::fail(int32_t code, const std::string& text) const { fail(code, text, m_current); }

void CDVDVMCompiler::fail(int32_t code, const std::string& text, const SDVDToken& at) const {
    throw CDVDVMCompilerException(code, text, at);
}

SDVDToken CDVDVMCompiler::next() { return m_tokenizer->nextToken(); }

// Can be called again, since all results of an earlier run are cleared first. If the second pass
// throws, m_commands holds the commands emitted up to that point.
bool CDVDVMCompiler::compile() {
    // The first pass numbers the labels and counts the commands without
    // keeping any; the second emits them.
    m_labels.clear();
    m_commands.clear();
    m_tokenizer->reset();
    m_labelPass = true;
    m_counted = 0;
    runPass();
    // Checked before anything is emitted. It also keeps label numbers within a byte: a label
    // behind the 128th command is number 129.
    if (m_counted > kMaxCommands) fail(23, "Only 128 Commands are allowed");
    m_tokenizer->reset();
    m_labelPass = false;
    runPass();
    return true;
}

void CDVDVMCompiler::runPass() {
    // A failed run may have stopped with a condition pending, which must not reach the first
    // command of this pass.
    m_condition = SCondition{};
    while (m_tokenizer->hasMoreTokens()) {
        m_current = next();
        const SDVDToken& t = m_current;
        if (t.kind == SDVDToken::Separator) continue;
        // Operators are let through because "//" and "[" arrive as operator tokens.
        if (t.kind != SDVDToken::Word && t.kind != SDVDToken::Operator)
            fail(10, "Command cannot start with number");
        if (t.label) {
            if (m_condition.pending) fail(11, "A label cannot follow a conditional");
            if (m_labelPass) {
                std::string name = t.text.substr(0, t.text.size() - 1);
                if (findRow(name)) fail(22, "Label name cannot be a function name");
                // Labels hold the 1-based number of the command that follows: after three commands
                // a label gets 4. Comments, separators and conditions add nothing to the count. A
                // repeated label overwrites the earlier number.
                m_labels[name] = m_counted + 1;
            }
        } else if (t.text == "if") {
            if (m_condition.pending) fail(12, "A Conditional cannot follow another conditional");
            // The condition stays pending across separators and comments, so the command it guards
            // may stand on a later line.
            parseCondition();
        } else if (startsWith(t.text, "//")) {
            skipComment();
        } else if (const SCommandRow* row = findRow(t.text)) {
            runCommand(*row);
        } else if (t.text == "[") {
            // Raw bytes are stored exactly as given, which leaves no place to merge a condition.
            if (m_condition.pending) fail(9, "Raw Command can't be preceeded by conditional");
            readRaw();
        } else {
            readAssignment();
        }
    }
    // A condition with nothing behind it is dropped.
    m_condition.pending = false;
}

void CDVDVMCompiler::skipComment() {
    // Up to the end of the line; a ";" right before the newline belongs to
    // the same separator token, so the newline may stand anywhere in it.
    while (m_tokenizer->hasMoreTokens()) {
        // A semicolon alone does not end the comment: in "// a; b" the b is still skipped.
        SDVDToken t = next();
        if (t.kind == SDVDToken::Separator && t.text.find('\n') != std::string::npos) return;
    }
}

void CDVDVMCompiler::append(const DVDCommand& cmd) {
    // Cleared in both passes so that a condition guards exactly one command. Otherwise the
    // counting pass would reject a label that follows a guarded command.
    m_condition.pending = false;
    if (m_labelPass)
        ++m_counted;
    else
        m_commands.push_back(cmd);
}

// Maps GPRM0 to GPRM15 to 0 to 15 and SPRM0 to SPRM23 to 128 to 151, so SPRM4 becomes 132. Codes
// from 128 up therefore identify system registers.
int32_t CDVDVMCompiler::parseRegister(const SDVDToken& token) const {
    const std::string& s = token.text;
    bool general = startsWith(s, "GPRM");
    if (!general && !startsWith(s, "SPRM")) fail(15, "Unknown register", token);
    const char* digits = s.c_str() + 4;
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts hexadecimal here too: GPRM0x0A is register 10.
    long n = std::strtol(digits, &end, 0);
    if (end == digits) fail(16, "Invalid register", token);
    if (errno == ERANGE || n < 0 || n > (general ? 15 : 23)) fail(17, "Invalid register number", token);
    return general ? static_cast<int32_t>(n) : 128 + static_cast<int32_t>(n);
}

void CDVDVMCompiler::parseCondition() {
    SDVDToken first = next();
    if (first.kind != SDVDToken::Word) fail(10, "First operand must be string value", first);
    m_condition.firstRegister = parseRegister(first);
    SDVDToken op = next();
    if (op.kind != SDVDToken::Operator) fail(10, "Wrong comparator", op);
    int32_t comparator = lookup(kComparators, op.text);
    if (comparator < 0) fail(14, "Unknown comparator", op);
    m_condition.comparator = comparator;
    SDVDToken second = next();
    if (second.kind == SDVDToken::Number) {
        // The constant has to fit the two bytes that the command formats reserve for it.
        if (second.value < -32768 || second.value > 32767)
            fail(18, "Constant value must be between 32767 and -32768", second);
        m_condition.againstConstant = true;
        m_condition.constant = second.value;
    } else {
        m_condition.againstConstant = false;
        // Operators and separators also arrive here and are refused by parseRegister, as they do
        // not begin with a register prefix.
        m_condition.secondRegister = parseRegister(second);
    }
    m_condition.pending = true;
}

// The handler runs before the condition is merged, because handlers assign whole bytes and would
// wipe out bits set earlier. As an example, "if (GPRM2 >= 5) LinkPGCN(300)" starts as 20 04, gets
// 01 2C in bytes 6 and 7, and ends as 20 C4 00 02 00 05 01 2C.
void CDVDVMCompiler::runCommand(const SCommandRow& row) {
    if ((row.domains & m_domainMask) == 0) fail(25, "Command is not allowed for current Domain !");
    // Its condition would be written over the assignment's source in byte 3.
    if (row.handler == &CDVDVMCompiler::cmdSetAndLink && m_condition.pending)
        fail(20, "A condition cannot precede SetAndLink");
    DVDCommand c{};
    c[0] = row.byte0;
    c[1] = row.byte1;
    if (row.handler) (this->*row.handler)(c);
    if (m_condition.pending) {
        const SCondition& k = m_condition;
        c[1] |= static_cast<uint8_t>(k.comparator << 4);
        if (row.conditionLayout == 0) {
            c[3] = static_cast<uint8_t>(k.firstRegister);
            if (k.againstConstant) {
                c[1] |= 0x80;
                c[4] = static_cast<uint8_t>((k.constant >> 8) & 0xFF);
                c[5] = static_cast<uint8_t>(k.constant & 0xFF);
            } else {
                c[1] &= 0x7F;
                c[5] = static_cast<uint8_t>(k.secondRegister);
            }
        } else {
            // Bytes 3 to 5 may hold operands in this layout, and the two bytes left have room only
            // for two register codes. "if (GPRM1 == GPRM3) JumpTT(2)" gives 30 22 00 00 00 02 01
            // 03.
            if (k.againstConstant) fail(20, "Compare against constant value invalid for this command");
            c[6] = static_cast<uint8_t>(k.firstRegister);
            c[7] = static_cast<uint8_t>(k.secondRegister);
        }
    }
    append(c);
    // A command must be closed by a separator unless the script ends. A comment on the same line
    // therefore needs a semicolon before it, as in "Exit; // done".
    if (m_tokenizer->hasMoreTokens()) {
        SDVDToken sep = next();
        if (sep.kind != SDVDToken::Separator)
            fail(24, std::string("Too many parameters, Syntax: ") + row.name + "(" + row.syntax + ")", sep);
    }
}

void CDVDVMCompiler::readRaw() {
    DVDCommand c{};
    // Takes exactly eight numbers and keeps the low 8 bits of each; fewer or more is an error.
    for (uint8_t& b : c) {
        SDVDToken t = next();
        if (t.kind != SDVDToken::Number) fail(10, "Raw command must consist of 8 Numbers", t);
        b = static_cast<uint8_t>(t.value & 0xFF);
    }
    SDVDToken close = next();
    if (close.text != "]") fail(10, "Raw command must end with a ']'", close);
    append(c);
}

void CDVDVMCompiler::readAssignment() {
    // Anything not recognised as another statement ends up here, so a misspelt command is reported
    // as unknown. System registers are refused as destinations by the same test.
    if (m_current.kind != SDVDToken::Word || !startsWith(m_current.text, "GPRM")) fail(19, "Unknown command");
    int32_t dest = parseRegister(m_current);
    SDVDToken op = next();
    if (op.kind != SDVDToken::Operator) fail(10, "Register must be followed by assign operator", op);
    int32_t code = lookup(kAssignOperators, op.text);
    if (code < 0) fail(14, "Unknown assignment operator", op);
    SDVDToken src = next();
    DVDCommand c{};
    c[3] = static_cast<uint8_t>(dest);
    if (src.kind == SDVDToken::Number) {
        // The upper half of byte 0 tells the source kind, 7 for a constant and 6 for a register.
        // "GPRM1 += 10" has operator code 3 and becomes 73 00 00 01 00 0A 00 00, while "GPRM1 +=
        // GPRM2" becomes 63 00 00 01 00 02 00 00.
        c[0] = static_cast<uint8_t>(0x70 | code);
        c[4] = static_cast<uint8_t>((src.value >> 8) & 0xFF);
        c[5] = static_cast<uint8_t>(src.value & 0xFF);
    } else if (src.kind == SDVDToken::Word) {
        c[0] = static_cast<uint8_t>(0x60 | code);
        c[5] = static_cast<uint8_t>(parseRegister(src));
    } else {
        // Nothing sensible can be assigned from an operator or separator.
        fail(10, "Third parameter is invalid", src);
    }
    if (m_condition.pending) {
        const SCondition& k = m_condition;
        c[1] |= static_cast<uint8_t>(k.comparator << 4);
        // Bytes 3 to 5 already hold the assignment, so the first register moves to byte 2 and the
        // compared value to bytes 6 and 7. Neither layout of runCommand fits here.
        c[2] = static_cast<uint8_t>(k.firstRegister);
        if (k.againstConstant) {
            c[1] |= 0x80;
            c[6] = static_cast<uint8_t>((k.constant >> 8) & 0xFF);
            c[7] = static_cast<uint8_t>(k.constant & 0xFF);
        } else {
            c[7] = static_cast<uint8_t>(k.secondRegister);
        }
    }
    append(c);
}

int32_t CDVDVMCompiler::lookupLabel(const SDVDToken& token) const {
    auto it = m_labels.find(token.text);
    if (it != m_labels.end()) return it->second;
    // Labels further on are not known yet while counting.
    if (m_labelPass) return 0;
    // No return is needed after this, since fail always throws.
    fail(21, "Label is undefined !", token);
}

// Both limits are inclusive. The token kind is tested first because value means nothing for other
// kinds.
int32_t CDVDVMCompiler::readInt(const char* kindMessage, int32_t low, int32_t high, const char* rangeMessage) {
    SDVDToken t = next();
    if (t.kind != SDVDToken::Number) fail(10, kindMessage, t);
    if (t.value < low || t.value > high) fail(18, rangeMessage, t);
    return t.value;
}

std::string CDVDVMCompiler::readWord(const char* kindMessage) {
    SDVDToken t = next();
    if (t.kind != SDVDToken::Word) fail(10, kindMessage, t);
    return t.text;
}

int32_t CDVDVMCompiler::readButton(const char* kindMessage) {
    SDVDToken t = next();
    if (t.kind != SDVDToken::Number) fail(10, kindMessage, t);
    if (t.value > kMaxButton) fail(18, "Button must be between 0 and 36", t);
    return t.value < 0 ? 0 : t.value;
}

int32_t CDVDVMCompiler::readLinkType(const SDVDToken& t) const {
    if (t.kind == SDVDToken::Number) {
        if (!validLinkType(t.value)) fail(18, "Link Type must be between 0-3, 5-7, 9-13 or 16", t);
        return t.value;
    }
    if (t.kind == SDVDToken::Word) {
        int32_t v = lookup(kLinkTypes, t.text);
        return v < 0 ? 0 : v;
    }
    fail(10, "Link Type must be string or int value", t);
}

void CDVDVMCompiler::cmdGoto(DVDCommand& c) {
    SDVDToken t = next();
    if (t.kind != SDVDToken::Word) fail(10, "First parameter must be of type String", t);
    // The target is a command number, not an offset: a label in front of the fifth command stores
    // 5.
    c[7] = static_cast<uint8_t>(lookupLabel(t));
}

void CDVDVMCompiler::cmdSetTmpPML(DVDCommand& c) {
    c[6] = static_cast<uint8_t>(readInt("First parameter must be of type int", 1, 15, "PML must be between 1 and 15"));
    SDVDToken t = next();
    if (t.kind != SDVDToken::Word) fail(10, "Second parameter must be of type String", t);
    c[7] = static_cast<uint8_t>(lookupLabel(t));
}

void CDVDVMCompiler::cmdLink(DVDCommand& c) {
    // The button takes the upper six bits of byte 6. Link(3, RSM) gives 0C in byte 6 and 10 in
    // byte 7.
    c[6] = static_cast<uint8_t>(readButton("First parameter must be of type int") * 4);
    SDVDToken t = next();
    if (t.kind != SDVDToken::Number && t.kind != SDVDToken::Word)
        fail(10, "Second parameter must be of type int or string", t);
    c[7] = static_cast<uint8_t>(readLinkType(t));
}

void CDVDVMCompiler::cmdLinkPGCN(DVDCommand& c) {
    int32_t n = readInt("First parameter must be of type int", 1, 32767, "PGCN must be between 1 and 32767");
    // High byte first: 300 is stored as 01 2C.
    c[6] = static_cast<uint8_t>(n >> 8);
    c[7] = static_cast<uint8_t>(n & 0xFF);
}

void CDVDVMCompiler::cmdLinkPTTN(DVDCommand& c) {
    c[6] = static_cast<uint8_t>(readButton("First parameter must be of type int") * 4);
    c[7] = static_cast<uint8_t>(readInt("Second parameter must be of type int", 1, 255, "PTT must be between 1 and 255"));
}

void CDVDVMCompiler::cmdLinkPGN(DVDCommand& c) {
    c[6] = static_cast<uint8_t>(readButton("First parameter must be of type int") * 4);
    c[7] = static_cast<uint8_t>(readInt("Second parameter must be of type int", 1, 255, "PG must be between 1 and 255"));
}

void CDVDVMCompiler::cmdLinkCN(DVDCommand& c) {
    c[6] = static_cast<uint8_t>(readButton("First parameter must be of type int") * 4);
    c[7] = static_cast<uint8_t>(readInt("Second parameter must be of type int", 1, 255, "Cell must be between 1 and 255"));
}

void CDVDVMCompiler::cmdJumpTT(DVDCommand& c) {
    c[5] = static_cast<uint8_t>(
        readInt("First parameter must be of type int", 1, 99, "Title number must be in range from 1 to 99"));
}

void CDVDVMCompiler::cmdJumpVTS_TT(DVDCommand& c) { cmdJumpTT(c); }

void CDVDVMCompiler::cmdJumpVTS_PTT(DVDCommand& c) {
    c[5] = static_cast<uint8_t>(
        readInt("First parameter must be of type int", 1, 99, "Title number must be in range from 1 to 99"));
    c[3] = static_cast<uint8_t>(
        readInt("second parameter must be of type int", 1, 255, "PTT number must be in range from 1 to 255"));
}

int32_t CDVDVMCompiler::readMenu() {
    SDVDToken t = next();
    if (t.kind != SDVDToken::Word) fail(10, "Second parameter must be of type string", t);
    int32_t menu = lookup(kVtsMenus, t.text);
    if (menu < 0)
        fail(10, "Unknown Menu, must be ROOT_MENU, SUBPIC_MENU, AUDIO_MENU, ANGLE_MENU or CHAPTER_MENU", t);
    return menu;
}

// Only checks the word and returns nothing, because callers write the fixed code 0x42 for this
// menu.
void CDVDVMCompiler::readTitleMenu() {
    SDVDToken t = next();
    if (t.kind != SDVDToken::Word) fail(10, "Second parameter must be of type string", t);
    if (t.text != "TITLE_MENU") fail(10, "Unknown Menu, must be TITLE_MENU", t);
}

// Byte 5 selects the target domain, and the operands that follow depend on it. JumpSS(VTSM,
// ROOT_MENU, 1, 2) puts the title in byte 3, the title set in byte 4 and 0x80 | 3 in byte 5,
// giving 30 06 00 02 01 83 00 00.
void CDVDVMCompiler::cmdJumpSS(DVDCommand& c) {
    SDVDToken domainToken = next();
    if (domainToken.kind != SDVDToken::Word) fail(10, "First parameter must be of type string", domainToken);
    const std::string& domain = domainToken.text;
    if (domain == "FP") {
        fail(25, "Command is not allowed for current Domain !", domainToken);
    } else if (domain == "VMG_MENU") {
        readTitleMenu();
        c[5] = 0x42;
    } else if (domain == "VTSM") {
        c[5] = static_cast<uint8_t>(0x80 | readMenu());
        c[4] = static_cast<uint8_t>(
            readInt("Third parameter must be of type int", 1, 99, "VTS number must be in range from 1 to 99"));
        c[3] = static_cast<uint8_t>(
            readInt("Fourth parameter must be of type int", 1, 99, "TT number must be in range from 1 to 99"));
    } else if (domain == "VMG") {
        readVmgProgramChain(c);
    } else {
        fail(10, "Unknown domain, must be FP, VMG_MENU, VTSM or VMG", domainToken);
    }
}

// A VMG program chain target: the domain byte and the chain's number in bytes 2 and 3.
void CDVDVMCompiler::readVmgProgramChain(DVDCommand& c) {
    c[5] = 0xC0;
    int32_t pgc =
        readInt("Second parameter must be of type int", 1, 65535, "PGC number must be in range from 1 to 65535");
    c[2] = static_cast<uint8_t>(pgc >> 8);
    c[3] = static_cast<uint8_t>(pgc & 0xFF);
}

void CDVDVMCompiler::cmdCallSS(DVDCommand& c) {
    SDVDToken domainToken = next();
    if (domainToken.kind != SDVDToken::Word) fail(10, "First parameter must be of type string", domainToken);
    // The resume cell comes before the operands that depend on the domain, so it is read before
    // the domain is examined. It takes byte 4, where JumpSS keeps the title set number, and the
    // VTSM form here accepts only a menu. CallSS(VTSM, 1, ROOT_MENU) gives 30 08 00 00 01 83 00
    // 00.
    SDVDToken cell = next();
    if (cell.kind != SDVDToken::Number) fail(10, "Second parameter must be of type int", cell);
    c[4] = static_cast<uint8_t>(cell.value & 0xFF);
    const std::string& domain = domainToken.text;
    if (domain == "FP") {
        c[5] = 0x00;
    } else if (domain == "VMG_MENU") {
        readTitleMenu();
        c[5] = 0x42;
    } else if (domain == "VTSM") {
        c[5] = static_cast<uint8_t>(0x80 | readMenu());
    } else if (domain == "VMG") {
        readVmgProgramChain(c);
    } else {
        fail(10, "Unknown domain, must be FP, VMGM_MENU, VTSM or VMGM", domainToken);
    }
}

void CDVDVMCompiler::cmdSetSTN(DVDCommand& c) {
    // angle, audio, subpicture; a register operand is stored as its code.
    int32_t values[3] = {0, 0, 0};
    // Kept apart from the values because GPRM0 has code 0, which would look the same as a stream
    // left unchanged.
    bool isRegister[3] = {false, false, false};
    bool anyRegister = false, anyNumber = false;
    for (int i = 0; i < 3; ++i) {
        SDVDToken t = next();
        if (t.kind == SDVDToken::Number) {
            values[i] = t.value;
            // A zero counts as neither number nor register, so it can stand beside registers:
            // SetSTN(GPRM1, 0, GPRM2) is valid and sets bytes 4 and 5 to 82 and 81.
            if (t.value > 0) anyNumber = true;
        } else if (t.kind == SDVDToken::Word) {
            int32_t reg = parseRegister(t);
            if (reg >= 128) fail(18, "SetSTN only accepts GPRM registers", t);
            values[i] = reg;
            isRegister[i] = anyRegister = true;
        } else {
            fail(10, "Wrong token type, must be int or string", t);
        }
        if (anyRegister && anyNumber)
            fail(10, "All stream parameters must be either int or register, specify 0 to don't touch a stream", t);
    }
    const int32_t angle = values[0], audio = values[1], sub = values[2];
    if (anyRegister) {
        // The register form flags each stream it sets in bit 7.
        c[0] = 0x41;
        if (isRegister[1]) c[3] = static_cast<uint8_t>(0x80 | audio);
        if (isRegister[2]) c[4] = static_cast<uint8_t>(0x80 | sub);
        if (isRegister[0]) c[5] = static_cast<uint8_t>(0x80 | angle);
        // The register form takes three operands only; a fourth stays unread and makes runCommand
        // report too many parameters.
        return;
    }
    if (!anyNumber) fail(10, "You must specify at least one stream number");
    // A disc has at most 9 angles, 8 audio and 32 subpicture streams; larger numbers do
    // not fit their bytes.
    if (angle > 9) fail(18, "Angle must be between 0 and 9");
    if (audio > 8) fail(18, "Audio stream must be between 0 and 8");
    if (sub > 32) fail(18, "Subpicture stream must be between 0 and 32");
    bool shown = false;
    SDVDToken t = next();
    if (t.kind != SDVDToken::Number) fail(10, "ShowSubPicture Parameter must be int of range 0-1", t);
    shown = t.value > 0;
    c[0] = 0x51;
    // Script numbers start at 1 and stored audio and subpicture numbers at 0, with bit 7 set so
    // that the first stream differs from an untouched byte. Audio 1 becomes 0x80. Subpicture 3
    // becomes 0x82, or 0xC2 when shown, as bit 6 turns the display on. The angle is stored without
    // the shift, so angle 1 is 0x81.
    if (audio > 0) c[3] = static_cast<uint8_t>(audio + 0x7F);
    if (sub > 0) c[4] = static_cast<uint8_t>(shown ? ((sub - 1) | 0xC0) : sub + 0x7F);
    if (angle > 0) c[5] = static_cast<uint8_t>(0x80 + angle);
}

void CDVDVMCompiler::cmdSetAndLink(DVDCommand& c) {
    SDVDToken destToken = next();
    if (destToken.kind != SDVDToken::Word) fail(10, "Assignment must start with a Register", destToken);
    if (startsWith(destToken.text, "SPRM")) fail(10, "SPRM cannot be assigned by VM", destToken);
    int32_t dest = parseRegister(destToken);
    SDVDToken op = next();
    if (op.kind != SDVDToken::Operator) fail(10, "Register must be followed by assign operator", op);
    int32_t code = lookup(kAssignOperators, op.text);
    if (code < 0) fail(14, "Unknown assignment operator", op);
    SDVDToken src = next();
    if (src.kind == SDVDToken::Number) {
        // SetAndLink(GPRM1 = 5, LinkTopPGC, 2) gives 91 01 00 05 00 00 08 09. A register source
        // drops the 0x10 and uses only byte 3.
        c[0] = static_cast<uint8_t>(0x80 + 0x10 + code);
        c[2] = static_cast<uint8_t>((src.value >> 8) & 0xFF);
        c[3] = static_cast<uint8_t>(src.value & 0xFF);
    } else if (src.kind == SDVDToken::Word) {
        c[0] = static_cast<uint8_t>(0x80 + code);
        c[3] = static_cast<uint8_t>(parseRegister(src));
    } else {
        fail(10, "Third parameter is invalid", src);
    }
    // Replaces the table's byte 1 completely, which leaves no room for a comparator; runCommand
    // therefore refuses a pending condition beforehand.
    c[1] = static_cast<uint8_t>(dest);
    // The link type comes before the button here, the reverse of Link, although both commands
    // store them in the same bytes.
    c[7] = static_cast<uint8_t>(readLinkType(next()));
    SDVDToken button = next();
    if (button.kind != SDVDToken::Number) fail(18, "Button must be int value", button);
    if (button.value > kMaxButton) fail(18, "Button must be between 0 and 36", button);
    c[6] = static_cast<uint8_t>((button.value < 0 ? 0 : button.value) * 4);
}

}  // namespace dms
