// compile-nav: compiles a navigation script file and prints its commands as hex, one
// command per line; errors go to stderr with their line number.
//
//   reelforge-cli compile-nav [--domain <mask>] <script file>
//
// The mask is 1 first play, 2 VMG menus, 4 VTS titles, 8 VTS menus or -1
// (all, the default); decimal or 0x hex. No engine export reaches the compiler,
// so this command links the authoring layer itself.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dvd/nav/DVDVMCompiler.h"
#include "dvd/nav/NavErrors.h"
#include "tools/reelforge-cli/Commands.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: reelforge-cli compile-nav [--domain <mask>] <script file>\n");
    return 2;
}

std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

}  // namespace

int reelforge_cli::compileNav(int argc, char** argv) {
    int32_t mask = dms::DomainAll;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--domain") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long v = std::strtol(argv[++i], &end, 0);
            if (*end != '\0') return usage();
            mask = static_cast<int32_t>(v);
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            return usage();
        }
    }
    if (!path) return usage();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "reelforge-cli: cannot read %s\n", path);
        return 2;
    }
    std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    dms::CDVDVMCompiler compiler(script, mask);
    try {
        compiler.compile();
    } catch (const dms::CDVDVMCompilerException& e) {
        int line = e.getToken().line >= 0 ? e.getToken().line + 1 : 0;
        std::fprintf(stderr, "line %d: error %d: %s\n", line, e.getCode(), narrow(e.getMessage()).c_str());
        return 1;
    } catch (const dms::CDVDTokenizerException& e) {
        std::fprintf(stderr, "line %d: error %d: %s\n", e.getLine() + 1, e.getCode(),
                     narrow(e.getMessage()).c_str());
        return 1;
    }
    for (const dms::DVDCommand& c : compiler.getCommands()) {
        for (size_t i = 0; i < c.size(); ++i) std::printf(i ? " %02X" : "%02X", c[i]);
        std::printf("\n");
    }
    return 0;
}
