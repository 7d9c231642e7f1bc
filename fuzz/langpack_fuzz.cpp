// Language packs: a pack file's header and texts are read or the reader raises.
#include <exception>

#include "appbase/wxutil/LanguagePack.h"
#include "FuzzFiles.h"

// Runs two separate readers over one pack file, the first for the header and the second for the
// texts, each under its own try so that a header that raises still leaves the texts to be read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        vl_fuzz::writeFile("pack.brlLang", std::string(reinterpret_cast<const char*>(data), size));
    const peru::String name = peru::String::fromUTF8(path);
    try {
        wxutil::LanguagePackReader header;
        wxutil::readLanguagePackHeader(header, name);
    } catch (const std::exception&) {
    }
    try {
        wxutil::LanguagePackReader texts;
        wxutil::readLanguagePackTexts(texts, name);
        wxutil::PackTextIterator it(texts.table);
        // At most 1048576 steps, so the walk ends whatever the table holds.
        for (int i = 0; i < 1 << 20 && it.next(); ++i) {
        }
    } catch (const std::exception&) {
    }
    return 0;
}
