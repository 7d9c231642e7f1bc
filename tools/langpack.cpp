// Builds a language pack from a UTF-8 list of "key<TAB>text" lines.
//   langpack --out FILE --lang TAG [--language-name NAME] [--country-name NAME]
//            [--module ID] [--comment TEXT] LIST
// Empty lines and lines starting with '#' are skipped; in a text, \n, \t and
// \\ stand for a line break, a tab and a backslash.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "appbase/wxutil/LanguagePack.h"
#include "base/string/String.h"

namespace {

// Takes its input as UTF-8; the fields of the pack source are UTF-16.
std::u16string u16(const std::string& utf8) { return peru::toU16String(peru::String::fromUTF8(utf8)); }

// Works through the text once from left to right, so an escaped backslash followed by n stays a
// backslash and an n and does not become a line break. On false, out holds only the part before
// the bad escape and must not be used.
bool unescape(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out.push_back(in[i]);
            continue;
        }
        // Steps on to the character after the backslash; a backslash at the very end has none and
        // is an error.
        if (++i == in.size()) return false;
        switch (in[i]) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case '\\': out.push_back('\\'); break;
            default: return false;
        }
    }
    return true;
}

// Returns 2 for a wrong command line; failures while reading or writing return 1.
int usage() {
    std::fprintf(stderr,
                 "usage: langpack --out FILE --lang TAG [--language-name NAME] [--country-name NAME]\n"
                 "                [--module ID] [--comment TEXT] LIST\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    wxutil::SLanguagePackSource source;
    std::string out, list;
    bool haveLang = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Moves the loop's own index past the value, so the value is not taken for an option
        // itself, even if it starts with a dash. Returns false if no argument follows.
        auto value = [&](std::u16string& target) {
            if (i + 1 >= argc) return false;
            target = u16(argv[++i]);
            return true;
        };
        bool ok = true;
        if (arg == "--out") {
            ok = i + 1 < argc;
            if (ok) out = argv[++i];
        } else if (arg == "--lang") {
            ok = haveLang = value(source.languageTag);
        } else if (arg == "--language-name") {
            ok = value(source.languageName);
        } else if (arg == "--country-name") {
            ok = value(source.countryName);
        } else if (arg == "--module") {
            ok = value(source.moduleId);
        } else if (arg == "--comment") {
            ok = value(source.comment);
        } else if (!arg.empty() && arg[0] != '-' && list.empty()) {
            // Only the first plain argument gets here. Once list is set, another one falls through
            // to the error branch.
            list = arg;
        } else {
            ok = false;
        }
        if (!ok) return usage();
    }
    if (out.empty() || list.empty() || !haveLang) return usage();

    // Opened as binary so that line ends arrive unchanged on every platform; the carriage return
    // of a CRLF line is removed below.
    std::ifstream in(list, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "langpack: cannot read %s\n", list.c_str());
        return 1;
    }
    std::string line, text;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        // The first tab ends the key, and later tabs belong to the text. An empty key is an error,
        // an empty text is not.
        if (tab == std::string::npos || tab == 0 || !unescape(line.substr(tab + 1), text)) {
            std::fprintf(stderr, "%s:%d: expected \"key<TAB>text\"\n", list.c_str(), number);
            return 1;
        }
        source.texts.emplace_back(u16(line.substr(0, tab)), u16(text));
    }
    try {
        // Runs only after the whole list has been read, so a malformed line ends the program
        // before any output is written.
        wxutil::writeLanguagePack(peru::String::fromUTF8(out), source);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "langpack: %s: %s\n", out.c_str(), error.what());
        return 1;
    }
    return 0;
}
