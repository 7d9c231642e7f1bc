// The engine's plug-in settings file: the decoders it switches off, and the decoder lists
// built for a few kinds of file with them left out.
#include "engine/core/Error.h"
#include "engine/media/DecoderFactory.h"
#include "FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        vl_fuzz::writeFile("reelforgepluginsettings.xml", std::string(reinterpret_cast<const char*>(data), size));
    const std::set<std::string> disabled = reelforge::readPluginSettingsFile(path);
    for (const char* uri : {"file:///m/a.mpg", "file:///m/b.wmv", "file:///m/c.mov", "file:///m/d.avi"}) {
        try {
            (void)reelforge::buildDecoderList(uri, "", disabled);
        } catch (const reelforge::CError&) {
        }
    }
    return 0;
}
