// The internet library's channels file ("channels.xml" in its base folder): every channel's
// id, texts and switches as the program asks for them, and one asked for by a made-up id.
#include <cstdlib>
#include <string>

#include "platform/inet/brl_inet2.h"
#include "FuzzFiles.h"

namespace {

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Texts handed out are UTF-16: a surrogate only ever comes as a high one followed by a low one.
void take(brlnet_char* text) {
    for (const brlnet_char* c = text; c && *c; ++c) {
        if (*c >= 0xDC00 && *c < 0xE000) std::abort();
        if (*c >= 0xD800 && *c < 0xDC00 && !(c[1] >= 0xDC00 && c[1] < 0xE000)) std::abort();
        if (*c >= 0xD800 && *c < 0xDC00) ++c;
    }
    brlnet_FreeWideString(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No user key: the switches are never read from or written to the registry.
    ::unsetenv("VISTALUME_INET_JOURNAL");
    const std::string folder = vl_fuzz::folder();
    brlnet_SetBaseFolder(wide(folder.substr(0, folder.size() - 1)).c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vl_fuzz::writeFile("channels.xml", std::string(reinterpret_cast<const char*>(data), size));
    // Every call reads the file anew: a few channels, and the first index past the end.
    const int count = brlnet_ChannelsGetCount();
    for (int index = -1; index <= count && index <= 8; ++index) {
        brlnet_char* id = brlnet_ChannelsGetID(index);
        const std::u16string asked = id ? std::u16string(id) : u"none";
        take(id);
        take(brlnet_ChannelsGetName(asked.c_str()));
        take(brlnet_ChannelsGetDescription(asked.c_str()));
        take(brlnet_ChannelsGetHint(asked.c_str()));
        (void)brlnet_ChannelsGetEnabled(asked.c_str());
        (void)brlnet_ChannelsSettingsAllowed(asked.c_str());
    }
    return 0;
}
