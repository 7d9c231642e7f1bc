/*
 * Compiles small navigation scripts and compares the eight-byte commands, or the error raised,
 * with expected values. The first tests drive the tokenizer alone, including its behaviour at the
 * end of the text. Two tables then feed the compiler: compile turns a script into hex strings for
 * the cases that must succeed, compileError turns the exception into a code and message for those
 * that must fail. Separate tests cover limits, domain masks and the token kept in an error, and
 * the last one runs the command-line tool on script files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dvd/nav/DVDTokenizer.h"
#include "dvd/nav/DVDVMCompiler.h"
#include "dvd/nav/NavErrors.h"
#include "TestMedia.h"

using dms::CDVDVMCompiler;

namespace {

// Each "%02X " writes three characters and a terminator, which fills buf exactly. The space after
// the last byte is removed so that results match the table strings.
std::string hex(const dms::DVDCommand& c) {
    std::string out;
    char buf[4];
    for (uint8_t b : c) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    out.pop_back();
    return out;
}

// Returns one hex string per command. An exception is not caught here, so a script that should
// compile but does not fails its test with the error.
std::vector<std::string> compile(const std::string& script, int32_t mask = dms::DomainAll) {
    CDVDVMCompiler compiler(script, mask);
    EXPECT_TRUE(compiler.compile());
    std::vector<std::string> out;
    for (const auto& c : compiler.getCommands()) out.push_back(hex(c));
    return out;
}

struct SFailure {
    int32_t code = 0;
    std::u16string message;
};

// Catches the base class, so the tokenizer's error 27 and the compiler's own codes come back in
// the same form. A script that compiles is recorded as a failure and yields code 0 with an empty
// message.
SFailure compileError(const std::string& script, int32_t mask = dms::DomainAll) {
    CDVDVMCompiler compiler(script, mask);
    try {
        compiler.compile();
    } catch (const dms::CError& e) {
        return {e.getCode(), e.getMessage()};
    }
    ADD_FAILURE() << "compiled without error: " << script;
    return {};
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace

TEST(DVDTokenizer, SplitsRegistersOperatorsAndNumbers) {
    // The input packs the edge cases together: a register and an operator with no space between
    // them, a hexadecimal 31, a leading zero that means octal (010 is 8), a label, and a
    // three-character operator.
    dms::CDVDTokenizer tok("GPRM4==GPRM2 0x1F 010 lbl: <-> ;");
    std::vector<dms::SDVDToken> tokens;
    while (tok.hasMoreTokens()) tokens.push_back(tok.nextToken());
    // Seven and not eight: hasMoreTokens already answers false when only the final character is
    // left, so the loop stops before the semicolon.
    ASSERT_EQ(tokens.size(), 7u);
    EXPECT_EQ(tokens[0].text, "GPRM4");
    EXPECT_EQ(tokens[1].kind, dms::SDVDToken::Operator);
    EXPECT_EQ(tokens[1].text, "==");
    EXPECT_EQ(tokens[2].text, "GPRM2");
    EXPECT_EQ(tokens[3].kind, dms::SDVDToken::Number);
    EXPECT_EQ(tokens[3].value, 31);
    EXPECT_EQ(tokens[4].value, 8);
    EXPECT_TRUE(tokens[5].label);
    // A label token keeps its colon in the text.
    EXPECT_EQ(tokens[5].text, "lbl:");
    EXPECT_EQ(tokens[6].text, "<->");
    // The last character is only reached by moving onto it.
    EXPECT_EQ(tok.nextToken().text, ";");
    EXPECT_THROW(tok.nextToken(), dms::CDVDTokenizerException);
}

TEST(DVDTokenizer, CountsLines) {
    dms::CDVDTokenizer tok("Exit;\n  Nop;");
    // The first two calls consume "Exit" and its semicolon.
    tok.nextToken();
    tok.nextToken();
    dms::SDVDToken nop = tok.nextToken();
    EXPECT_EQ(nop.text, "Nop");
    // Lines and columns count from zero: Nop stands on the second line after two spaces, hence 1
    // and 2.
    EXPECT_EQ(nop.line, 1);
    EXPECT_EQ(nop.column, 2);
}

TEST(DVDTokenizer, EmptyTextHasNoTokens) {
    dms::CDVDTokenizer tok("");
    EXPECT_FALSE(tok.hasMoreTokens());
    try {
        tok.nextToken();
        FAIL();
    } catch (const dms::CDVDTokenizerException& e) {
        // Reading past the end is error 27 here too, the same code a script cut off after "Goto"
        // gets from the compiler.
        EXPECT_EQ(e.getCode(), 27);
    }
}

struct SBytesCase {
    const char* script;
    std::vector<std::string> commands;
};

// GoogleTest finds this overload by argument type and shows the script in its output; without it,
// it would dump the raw bytes of the struct.
void PrintTo(const SBytesCase& c, std::ostream* os) { *os << c.script; }

class NavCompilerBytes : public testing::TestWithParam<SBytesCase> {};

// Whole vectors are compared, so a missing or extra command fails as well as a wrong byte.
TEST_P(NavCompilerBytes, Compiles) { EXPECT_EQ(compile(GetParam().script), GetParam().commands); }

// In the SetSTN cases, 0x80 marks a value as set and 0 leaves its byte clear. Constant stream
// numbers are stored one lower: audio 2 gives 0x81, and subpicture 3 with display on gives 0x80 |
// 0x40 | 2 = 0xC2. Angles and register numbers are stored as written. In link commands the button
// is shifted left by two, so button 2 becomes 08. Goto targets count commands from 1; a label
// after the last command points one past it, and of two labels with the same name the later one
// wins.
INSTANTIATE_TEST_SUITE_P(
    Scripts, NavCompilerBytes,
    testing::Values(
        SBytesCase{"GPRM1=1;CallSS FP,1;", {"71 00 00 01 00 01 00 00", "30 08 00 00 01 00 00 00"}},
        SBytesCase{"GPRM2=3;if(GPRM4==GPRM2) LinkPGN(0,4);", {"71 00 00 02 00 03 00 00", "20 26 00 04 00 02 00 04"}},
        SBytesCase{"GPRM2=5;if(GPRM6==GPRM2) JumpTT(7);", {"71 00 00 02 00 05 00 00", "30 22 00 00 00 07 06 02"}},
        SBytesCase{"JumpSS(VMG_MENU,TITLE_MENU);", {"30 06 00 00 00 42 00 00"}},
        SBytesCase{"JumpSS(VMG,300);", {"30 06 01 2C 00 C0 00 00"}},
        SBytesCase{"JumpSS(VTSM,ROOT_MENU,2,1);", {"30 06 00 01 02 83 00 00"}},
        SBytesCase{"GPRM4=GPRM9;GPRM4/=100;GPRM9=0;",
                   {"61 00 00 04 00 09 00 00", "76 00 00 04 00 64 00 00", "71 00 00 09 00 00 00 00"}},
        SBytesCase{"GPRM6=GPRM9;GPRM6%=100;", {"61 00 00 06 00 09 00 00", "77 00 00 06 00 64 00 00"}},
        SBytesCase{"GPRM1=SPRM3;", {"61 00 00 01 00 83 00 00"}},
        SBytesCase{"[0x71 0x04 0x00 0x09 0x12 0x34 0x00 0x05 ];", {"71 04 00 09 12 34 00 05"}},
        SBytesCase{"Link(2, RSM);", {"20 01 00 00 00 00 08 10"}},
        SBytesCase{"Link(1, NoSuchType);", {"20 01 00 00 00 00 04 00"}},
        SBytesCase{"Nop;Nop;here: Goto here;", {"00 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00",
                                               "00 01 00 00 00 00 00 03"}},
        SBytesCase{"Goto end;Nop;end:", {"00 01 00 00 00 00 00 03", "00 00 00 00 00 00 00 00"}},
        SBytesCase{"Goto a;Exit;a: Nop;a: Exit;", {"00 01 00 00 00 00 00 04", "30 01 00 00 00 00 00 00",
                                                 "00 00 00 00 00 00 00 00", "30 01 00 00 00 00 00 00"}},
        SBytesCase{"Nop;\n// Exit; Nop;\nt: Goto t;", {"00 00 00 00 00 00 00 00", "00 01 00 00 00 00 00 02"}},
        SBytesCase{"start: Nop;Goto start;", {"00 00 00 00 00 00 00 00", "00 01 00 00 00 00 00 01"}},
        SBytesCase{"GPRM3=0x1F;GPRM3=010;", {"71 00 00 03 00 1F 00 00", "71 00 00 03 00 08 00 00"}},
        SBytesCase{"Exit;Exit;", {"30 01 00 00 00 00 00 00", "30 01 00 00 00 00 00 00"}},
        SBytesCase{"if (GPRM1 == 300) Break;", {"00 A2 00 01 01 2C 00 00"}},
        SBytesCase{"if (GPRM1 < GPRM3) GPRM2 += 7;", {"73 70 01 02 00 07 00 03"}},
        SBytesCase{"if (GPRM1 != 5) GPRM2 = GPRM4;", {"61 B0 01 02 00 04 00 05"}},
        SBytesCase{"JumpVTS_PTT(3, 12);", {"30 05 00 0C 00 03 00 00"}},
        SBytesCase{"LinkPGCN(258);", {"20 04 00 00 00 00 01 02"}},
        SBytesCase{"SetSTN(0, 2, 3, 1);", {"51 00 00 81 C2 00 00 00"}},
        SBytesCase{"SetSTN(1, 0, 0, 0);", {"51 00 00 00 00 81 00 00"}},
        SBytesCase{"SetSTN(0, GPRM2, 0);", {"41 00 00 82 00 00 00 00"}},
        SBytesCase{"SetSTN(9, 8, 32, 1);", {"51 00 00 87 DF 89 00 00"}},
        SBytesCase{"SetSTN(0, 0, 32, 0);", {"51 00 00 00 9F 00 00 00"}},
        SBytesCase{"SetAndLink(GPRM3=GPRM5, LinkTopPG, 1);", {"81 03 00 05 00 00 04 05"}},
        SBytesCase{"SetAndLink(GPRM3=260, 16, 2);", {"91 03 01 04 00 00 08 10"}},
        SBytesCase{"CallSS VTSM,1,ROOT_MENU;", {"30 08 00 00 01 83 00 00"}}));

TEST(NavCompiler, CommentLineCompilesToNothingAndMovesNoLabel) {
    EXPECT_TRUE(compile("// JumpTT(3); Exit;\n").empty());
    // The commented line holds a command and a label use, yet counts for nothing: Nop is command
    // 1, so x is 2. A compiler that counted the comment would give a higher target.
    EXPECT_EQ(compile("Nop;\n// Exit; Goto x;\nx: Goto x;")[1], "00 01 00 00 00 00 00 02");
}

TEST(NavCompiler, CommandLimit) {
    // Both sides of the limit are tested: 128 commands pass and the 129th raises the error.
    EXPECT_EQ(compile(repeat("Nop;", 128)).size(), 128u);
    SFailure f = compileError(repeat("Nop;", 129));
    EXPECT_EQ(f.code, 23);
    EXPECT_EQ(f.message, u"Only 128 Commands are allowed");
}

TEST(NavCompiler, EveryCommandIsAllowedUnderTheFullMask) {
    // A mask of -1 has every bit set. Label a is used before it is defined, and Link(0,0) shows
    // that zero is accepted for both button and type.
    EXPECT_EQ(compile("JumpTT(1);SetTmpPML(2, a);a: Link(0,0);JumpVTS_TT(1);", -1).size(), 4u);
}

// The mask is the set of domains the script may run in. Most cases pass -1, so that the domain
// check does not hide the error they are after.
struct SErrorCase {
    const char* script;
    int32_t mask;
    int32_t code;
    const char16_t* message;  // null: only the code is checked
};

void PrintTo(const SErrorCase& c, std::ostream* os) { *os << c.script; }

class NavCompilerErrors : public testing::TestWithParam<SErrorCase> {};

TEST_P(NavCompilerErrors, Fails) {
    SFailure f = compileError(GetParam().script, GetParam().mask);
    EXPECT_EQ(f.code, GetParam().code) << GetParam().script;
    // The comparison is by content, since one side is a std::u16string. A null message limits the
    // case to its code.
    if (GetParam().message) {
        EXPECT_EQ(f.message, GetParam().message) << GetParam().script;
    }
}

// Range cases sit just outside the limits or far beyond them. An audio stream of 129 is there
// because 129 - 1 is 0x80, the bit that marks a stream as set, so it must be refused before
// encoding. Values such as 99999999999 do not fit 32 bits and must still give the range error, not
// wrap round to a valid number. Code 25 appears under two masks: JumpTT is refused for mask 8,
// JumpSS(FP) even for -1.
INSTANTIATE_TEST_SUITE_P(
    Scripts, NavCompilerErrors,
    testing::Values(
        SErrorCase{"Exit Exit;", -1, 24, u"Too many parameters, Syntax: Exit()"},
        SErrorCase{"JumpTT(1);", 8, 25, u"Command is not allowed for current Domain !"},
        SErrorCase{"JumpSS(FP);", -1, 25, nullptr},
        SErrorCase{"if (GPRM1==GPRM2) if (GPRM1==GPRM2) Exit;", -1, 12, nullptr},
        SErrorCase{"if (GPRM1==GPRM2) here: Exit;", -1, 11, nullptr},
        SErrorCase{"if (GPRM1==GPRM2) [0 0 0 0 0 0 0 0];", -1, 9, nullptr},
        SErrorCase{"if (GPRM1==4) JumpTT(2);", -1, 20, u"Compare against constant value invalid for this command"},
        SErrorCase{"if (GPRM1==40000) Exit;", -1, 18, u"Constant value must be between 32767 and -32768"},
        SErrorCase{"if (GPRM1 mov GPRM2) Exit;", -1, 10, u"Wrong comparator"},
        SErrorCase{"if (GPRM1 <> GPRM2) Exit;", -1, 14, u"Unknown comparator"},
        SErrorCase{"LinkPGN(0,256);", -1, 18, u"PG must be between 1 and 255"},
        SErrorCase{"Link(40, 1);", -1, 18, u"Button must be between 0 and 36"},
        SErrorCase{"Link(1, 4);", -1, 18, u"Link Type must be between 0-3, 5-7, 9-13 or 16"},
        SErrorCase{"GPRM16=1;", -1, 17, u"Invalid register number"},
        SErrorCase{"GPRMx=1;", -1, 16, u"Invalid register"},
        SErrorCase{"SPRM1=1;", -1, 19, u"Unknown command"},
        SErrorCase{"Jump(1);", -1, 19, u"Unknown command"},
        SErrorCase{"GPRM1 mov 2;", -1, 10, u"Register must be followed by assign operator"},
        SErrorCase{"GPRM1 => 2;", -1, 14, u"Unknown assignment operator"},
        SErrorCase{"GPRM1=XPRM2;", -1, 15, u"Unknown register"},
        SErrorCase{"Goto", -1, 27, u"No more Tokens available!"},
        SErrorCase{"Goto nowhere;", -1, 21, u"Label is undefined !"},
        SErrorCase{"Exit: Nop;", -1, 22, u"Label name cannot be a function name"},
        SErrorCase{"5;", -1, 10, u"Command cannot start with number"},
        SErrorCase{"[1 2 3];", -1, 10, u"Raw command must consist of 8 Numbers"},
        SErrorCase{"[1 2 3 4 5 6 7 8 9];", -1, 10, u"Raw command must end with a ']'"},
        SErrorCase{"JumpTT(100);", -1, 18, u"Title number must be in range from 1 to 99"},
        SErrorCase{"JumpSS(VMG_MENU,ROOT_MENU);", -1, 10, u"Unknown Menu, must be TITLE_MENU"},
        SErrorCase{"JumpSS(VMG,0);", -1, 18, u"PGC number must be in range from 1 to 65535"},
        SErrorCase{"JumpSS(XY);", -1, 10, u"Unknown domain, must be FP, VMG_MENU, VTSM or VMG"},
        SErrorCase{"CallSS(XY,1);", -1, 10, u"Unknown domain, must be FP, VMGM_MENU, VTSM or VMGM"},
        SErrorCase{"SetSTN(0,0,0);", -1, 10, u"You must specify at least one stream number"},
        SErrorCase{"SetSTN(1,GPRM1,0);", -1, 10, nullptr},
        SErrorCase{"SetSTN(SPRM1,0,0);", -1, 18, u"SetSTN only accepts GPRM registers"},
        SErrorCase{"SetSTN(10,0,0,0);", -1, 18, u"Angle must be between 0 and 9"},
        SErrorCase{"SetSTN(0,9,0,0);", -1, 18, u"Audio stream must be between 0 and 8"},
        SErrorCase{"SetSTN(0,0,33,1);", -1, 18, u"Subpicture stream must be between 0 and 32"},
        SErrorCase{"SetSTN(0,129,0,0);", -1, 18, u"Audio stream must be between 0 and 8"},
        SErrorCase{"SetSTN(0,0,200,0);", -1, 18, u"Subpicture stream must be between 0 and 32"},
        SErrorCase{"SetSTN(2147483647,0,0,0);", -1, 18, u"Angle must be between 0 and 9"},
        SErrorCase{"SetSTN(0,99999999999,0,0);", -1, 18, u"Audio stream must be between 0 and 8"},
        SErrorCase{"SetSTN(0,0,2147483647,1);", -1, 18, u"Subpicture stream must be between 0 and 32"},
        SErrorCase{"SetAndLink(SPRM1=1, 1, 1);", -1, 10, u"SPRM cannot be assigned by VM"},
        SErrorCase{"SetAndLink(GPRM1=1, 1, 37);", -1, 18, u"Button must be between 0 and 36"},
        SErrorCase{"SetTmpPML(16, a);a: Nop;", -1, 18, u"PML must be between 1 and 15"},
        SErrorCase{"GPRM1=;Nop;", -1, 10, u"Third parameter is invalid"}));

TEST(NavCompiler, ConditionInFrontOfSetAndLinkIsRefused) {
    // Its register would land on the assignment's source byte.
    for (const char* script : {"if (GPRM1==GPRM2) SetAndLink(GPRM3=GPRM5, 1, 1);",
                               "if (GPRM1==7) SetAndLink(GPRM3=4, 1, 1);"}) {
        SFailure f = compileError(script);
        EXPECT_EQ(f.code, 20) << script;
        // Code 20 is also used for a constant in a comparison that cannot take one, and the second
        // script has such a constant. Only the command's name in the message shows that the right
        // rule refused it.
        EXPECT_NE(f.message.find(u"SetAndLink"), std::u16string::npos) << script;
    }
}

TEST(NavCompiler, ErrorsCarryTheOffendingToken) {
    CDVDVMCompiler compiler("Nop;\nLinkPGN(0,256);", -1);
    try {
        compiler.compile();
        FAIL();
    } catch (const dms::CDVDVMCompilerException& e) {
        EXPECT_EQ(e.getToken().line, 1);
        // The value identifies the token: 256 is the argument out of range, not the command name
        // or the valid 0 before it.
        EXPECT_EQ(e.getToken().value, 256);
    }
}

TEST(DvdNavcTool, PrintsCommandsAndErrorsWithLines) {
    dvdtest::TempDir dir;
    std::string good = dir.file("good.nav"), bad = dir.file("bad.nav");
    std::string goodText = "GPRM1=1;CallSS FP,1;";
    std::string badText = "Nop;\nLinkPGN(0,256);";
    dvdtest::writeAll(good, std::vector<uint8_t>(goodText.begin(), goodText.end()));
    dvdtest::writeAll(bad, std::vector<uint8_t>(badText.begin(), badText.end()));
    // Standard output carries one command per line in the same hex form as the tables above, with
    // nothing before or after.
    EXPECT_EQ(dvdtest::runCapture(std::string(REELFORGE_CLI_PATH) + " compile-nav " + good),
              "71 00 00 01 00 01 00 00\n30 08 00 00 01 00 00 00\n");
    EXPECT_EQ(dvdtest::runCapture(std::string(REELFORGE_CLI_PATH) + " compile-nav --domain 8 " + bad + " 2>&1; echo rc=$?"),
              "line 2: error 18: PG must be between 1 and 255\nrc=1\n");
}
