// Content XML through the disc-structure compiler: the disc model is built or the
// compiler raises its error, and every script it writes compiles or fails with the
// navigation compiler's errors.
#include <tinyxml.h>

#include "dvd/disc/DVDDisc.h"
#include "dvd/disc/DVDMenu.h"
#include "dvd/disc/DVDMovie.h"
#include "dvd/disc/DVDTitle.h"
#include "dvd/disc/Media.h"
#include "dvd/nav/DVDVMCompiler.h"
#include "dvd/nav/NavErrors.h"
#include "engine/encode/DVDStructureCompiler.h"
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "FuzzInput.h"

namespace {

// The navigation compiler's error is caught per script, so one rejected script does not keep the
// later ones from being compiled.
void compileScript(const std::string& script) {
    if (script.empty()) return;
    dms::CDVDVMCompiler compiler(script, -1);
    try {
        compiler.compile();
    } catch (const dms::CError&) {
    }
}

// Null is accepted because compileTitle hands over a menu's movie unchecked.
void compileMovie(const dms::CDVDMovie* movie) {
    if (!movie) return;
    compileScript(movie->getPreCommands());
    compileScript(movie->getPostCommands());
}

// Called for the disc itself as well as for its titles, so scripts attached at either level take
// the same walk.
void compileTitle(const dms::CDVDTitle& title) {
    for (const auto& movie : title.getMovies()) compileMovie(movie.get());
    for (const auto& [language, menus] : title.getMenus()) {
        for (const auto& [menu, kind] : menus) {
            compileMovie(menu->getMovie());
            for (const auto& button : menu->getButtons()) compileScript(button->getCommands());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    const uint8_t system = in.byte();
    const std::string text = in.rest();
    using reelforge::CDisplaySystemInfo;
    // The low three bits choose the display, the rest are ignored: 5 (binary 101) gives
    // kFormatDVD, 2 and kAspect16to9. An empty input reads as 0 and gives 1, 2 and kAspect4to3.
    CDisplaySystemInfo display(system & 1 ? CDisplaySystemInfo::kFormatDVD : 1, system & 2 ? 1 : 2,
                               system & 4 ? CDisplaySystemInfo::kAspect16to9 : CDisplaySystemInfo::kAspect4to3);
    reelforge::CDVDStructureCompiler::MediaMap media;
    // The map holds just the ids m1 to m6, so a seed's content must use these names to find a
    // medium.
    for (int i = 1; i <= 6; ++i) media["m" + std::to_string(i)] = peru::makeObject<dms::CDVDMedia>();
    auto disc = peru::makeObject<dms::CDVDDisc>();
    try {
        TiXmlDocument document;
        reelforge::parseDocumentText(document, "content", text.c_str());
        reelforge::CDVDStructureCompiler compiler(disc.get(), media, display);
        compiler.compile(document.RootElement());
    } catch (const reelforge::CError&) {
        // The disc may be only partly built at this point, so its scripts are not compiled.
        return 0;
    }
    compileTitle(*disc);
    for (const auto& title : disc->getTitles()) compileTitle(*title);
    return 0;
}
