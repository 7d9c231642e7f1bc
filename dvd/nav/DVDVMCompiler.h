// Compiles navigation script text into 8-byte DVD navigation commands.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dvd/nav/DVDToken.h"
#include "dvd/nav/DVDTokenizer.h"

namespace dms {

using DVDCommand = std::array<uint8_t, 8>;

// Domain bits a script is compiled for.
enum DVDDomain : int32_t {
    // Single bits, so a mask can join domains: DomainVMGMenu | DomainVTSMenu is 10. DomainAll is
    // -1, which has every bit set and so overlaps any non-zero mask.
    DomainFirstPlay = 1,
    DomainVMGMenu = 2,
    DomainVTSTitle = 4,
    DomainVTSMenu = 8,
    DomainAll = -1,
};

class CDVDVMCompiler {
public:
    CDVDVMCompiler(std::string script, int32_t domainMask);
    ~CDVDVMCompiler();
    CDVDVMCompiler(const CDVDVMCompiler&) = delete;
    CDVDVMCompiler& operator=(const CDVDVMCompiler&) = delete;

    // Throws CDVDVMCompilerException or CDVDTokenizerException on the first error.
    bool compile();
    // The reference points into this compiler and ends with it, so copy the vector if the commands
    // must live longer.
    const std::vector<DVDCommand>& getCommands() const { return m_commands; }

    // Declared here without its fields, so this header can only pass rows by reference; code that
    // reads a row needs the full definition.
    struct SCommandRow;

private:
    // The defaults stand for no waiting condition, so assigning a fresh SCondition clears one
    // completely.
    struct SCondition {
        bool pending = false;
        int32_t comparator = 0;
        int32_t firstRegister = 0;
        bool againstConstant = false;
        int32_t secondRegister = 0;
        int32_t constant = 0;
    };

    void runPass();
    void parseCondition();
    void skipComment();
    void runCommand(const SCommandRow& row);
    void readRaw();
    void readAssignment();
    void append(const DVDCommand& cmd);

    // Control does not come back from here, so a value-returning method can end in this call
    // without a dummy return.
    [[noreturn]] void fail(int32_t code, const std::string& text) const;
    [[noreturn]] void fail(int32_t code, const std::string& text, const SDVDToken& at) const;

    SDVDToken next();
    int32_t parseRegister(const SDVDToken& token) const;
    // Being const, this cannot add to m_labels: an unknown name has to be handled without
    // operator[], which would insert it.
    int32_t lookupLabel(const SDVDToken& token) const;
    int32_t readButton(const char* kindMessage);
    int32_t readLinkType(const SDVDToken& token) const;
    int32_t readInt(const char* kindMessage, int32_t low, int32_t high, const char* rangeMessage);
    std::string readWord(const char* kindMessage);
    int32_t readMenu();
    void readTitleMenu();
    void readVmgProgramChain(DVDCommand& c);

    static const SCommandRow* findRow(const std::string& name);
    static const SCommandRow s_rows[];

    // Handlers of the command table.
    void cmdGoto(DVDCommand& c);
    // Like the other handlers, this one returns nothing and gets the 8 bytes by reference, so the
    // command is encoded in place.
    void cmdSetTmpPML(DVDCommand& c);
    void cmdLink(DVDCommand& c);
    void cmdLinkPGCN(DVDCommand& c);
    void cmdLinkPTTN(DVDCommand& c);
    void cmdLinkPGN(DVDCommand& c);
    void cmdLinkCN(DVDCommand& c);
    void cmdJumpTT(DVDCommand& c);
    void cmdJumpVTS_TT(DVDCommand& c);
    void cmdJumpVTS_PTT(DVDCommand& c);
    void cmdJumpSS(DVDCommand& c);
    void cmdCallSS(DVDCommand& c);
    void cmdSetSTN(DVDCommand& c);
    void cmdSetAndLink(DVDCommand& c);

    std::unique_ptr<CDVDTokenizer> m_tokenizer;
    SDVDToken m_current;
    SCondition m_condition;
    int32_t m_domainMask;
    bool m_labelPass = false;
    int32_t m_counted = 0;
    std::map<std::string, int32_t> m_labels;
    // Growing the vector may move its elements, so a reference to an earlier command may not
    // survive an append.
    std::vector<DVDCommand> m_commands;
};

}  // namespace dms
