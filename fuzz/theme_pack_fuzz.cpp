// Theme packs: two "*.pack" files from the input (split at the first NUL byte), one read
// on its own and both listed with the folder's default, named in a few languages.
#include "engine/core/Error.h"
#include "engine/themes/Pack.h"
#include "engine/themes/PacksEnumeration.h"
#include "FuzzFiles.h"
#include "FuzzInput.h"

namespace {

void readNames(reelforge::IPack& pack) {
    for (const char* language : {"en-us", "de-de", "", "xx"}) (void)pack.getName(language);
    (void)pack.getId();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::Input in(data, size);
    const std::string first = vl_fuzz::writeFile("a.pack", in.part('\0'));
    vl_fuzz::writeFile("default.pack", in.rest());
    try {
        auto pack = peru::makeObject<reelforge::CPack>(first);
        readNames(*pack);
        (void)pack->getOrder();
    } catch (const reelforge::CError&) {
    }
    auto packs = peru::makeObject<reelforge::CPacksEnumeration>(vl_fuzz::folder());
    while (peru::P<reelforge::IPack> pack = packs->next()) readNames(*pack);
    return 0;
}
