// The offline internet-services library. Nothing here goes on the network:
// checks find nothing, menus are empty, channels are read from a local file
// and their switches kept in the registry.
#include "platform/inet/brl_inet2.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml.h>

#include "base/string/String.h"
#include "base/win32/RegistryValueStore.h"

namespace {

// One channel element of channels.xml, held as UTF-8. The defaults are placeholders: readChannels
// sets both flags for each element, and may then replace enabled with the user's own switch from
// the registry.
struct SChannel {
    std::string id, name, description, hint;
    bool enabled = false;
    bool settingsAllowed = true;
};

// What the calls share between threads. guard covers the fields below it and is not recursive, so
// code that holds it must not call stored, store, testAnswer or answerOf, which lock it
// themselves. Texts are converted to UTF-8 on the way in. Channels are not kept here, since they
// are read again when needed.
struct SState {
    std::mutex guard;
    std::string baseFolder, machineKey, userKey, productFile;
    std::string productId, productName, edition, version, language;
    std::map<int, int> options;
    // Keyed by function name without the prefix, such as "StartAllChecks".
    std::map<std::string, int> answers;
    // Menu number to its items in display order, each an id with its UTF-8 text. A menu that is
    // present but has no items differs from an absent one: brlnet_GetMenuItemsCount answers 0 for
    // the first and goes on to the test answers for the second.
    std::map<int, std::vector<std::pair<int, std::string>>> menus;
    brlnet_CloseCallback closeCallback = nullptr;
    void* closeContext = nullptr;
};

SState& state() {
    // Never destroyed: a late call during exit still finds it.
    static SState* s = new SState;
    return *s;
}

// Null gives an empty string, so callers need no check of their own and cannot tell null from
// empty afterwards.
std::string toUtf8(const brlnet_char* text) {
    if (!text) return std::string();
    std::u16string units(text);
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        // A high surrogate counts only with a low one right behind it. The pair D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the ++i consumes the second unit so that
        // the loop does not see it again.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000) {
            // A surrogate without its partner has no UTF-8 form, so U+FFFD takes its place and the
            // output stays well-formed.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+20AC, for example, becomes E2 82 AC: the top 4 bits go into the lead byte and 6
            // bits into each following byte.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The channel file may hold any bytes: a byte that starts no whole, shortest UTF-8
// form of a character up to U+10FFFF (surrogates excluded) becomes U+FFFD on its own.
uint32_t nextCharacter(const std::string& utf8, size_t& i) {
    // The caller must pass an i below the size. i moves past the lead byte at once, so every early
    // return below consumes exactly one byte and the caller's loop always advances.
    const unsigned char b = static_cast<unsigned char>(utf8[i++]);
    size_t length = 0;
    uint32_t c = 0, smallest = 0;
    if (b < 0x80) return b;
    if ((b & 0xE0) == 0xC0) length = 2, c = b & 0x1F, smallest = 0x80;
    else if ((b & 0xF0) == 0xE0) length = 3, c = b & 0x0F, smallest = 0x800;
    else if ((b & 0xF8) == 0xF0) length = 4, c = b & 0x07, smallest = 0x10000;
    else return 0xFFFD;
    // i already stands behind the lead byte, so length - 1 bytes must remain. A text ending in E2
    // 82 fails here with 1 + 2 > 2, and the 82 is then judged on its own at the next call.
    if (i + length - 1 > utf8.size()) return 0xFFFD;
    for (size_t k = 0; k + 1 < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (next & 0x3F);
    }
    // Rejects overlong forms as well: C0 80 decodes to 0, below the smallest value 0x80 for two
    // bytes, and ends up as two U+FFFD, one for each byte.
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0xFFFD;
    // Only a fully checked character consumes its following bytes.
    i += length - 1;
    return c;
}

// Turns UTF-8 into a zero-terminated UTF-16 text the caller owns. An empty input still yields an
// allocated text holding just the terminator, which callers can tell from the null that means
// nothing was found.
brlnet_char* newWide(const std::string& utf8) {
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t c = nextCharacter(utf8, i);
        if (c >= 0x10000) {
            // Splits the character into a surrogate pair, the reverse of toUtf8: 0x1F600 leaves
            // 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    // Must stay malloc, because brlnet_FreeWideString releases the text with free. The extra unit
    // is for the terminator, which c_str() supplies to the copy below.
    auto* copy = static_cast<brlnet_char*>(std::malloc((out.size() + 1) * sizeof(brlnet_char)));
    if (!copy) return nullptr;
    std::memcpy(copy, out.c_str(), (out.size() + 1) * sizeof(brlnet_char));
    return copy;
}

// One line per call, appended with a single write so that lines of several
// threads never interleave.
void journal(const std::string& line) {
    // Looked up on every call, so journaling has no state of its own; an unset or empty variable
    // turns it off.
    const char* path = std::getenv("VISTALUME_INET_JOURNAL");
    if (!path || !*path) return;
    // O_APPEND puts each write at the current end of the file, O_NOFOLLOW makes the open fail when
    // the path's last part is a symbolic link, and a newly created file is open to its owner only.
    // When the open fails, the line is dropped and the call being journaled goes on.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // The line break is joined on first so that it travels in the same write as the text.
    std::string text = line + "\n";
    ssize_t ignored = ::write(fd, text.data(), text.size());
    (void)ignored;
    ::close(fd);
}

std::string pointerText(const void* p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buffer;
}

std::string rootText(int root) {
    if (root == BRLNET_HKEY_LOCAL_MACHINE) return "HKLM";
    if (root == BRLNET_HKEY_CURRENT_USER) return "HKCU";
    return std::to_string(root);
}

// Returns false and leaves answer untouched when no test set one. answerOf relies on that to keep
// its fallback.
bool testAnswer(const char* function, int& answer) {
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    auto found = s.answers.find(function);
    if (found == s.answers.end()) return false;
    answer = found->second;
    return true;
}

int answerOf(const char* function, int fallback) {
    int answer = fallback;
    testAnswer(function, answer);
    return answer;
}

// Takes a pointer to member so that one function serves all the text fields. It returns a copy, so
// the caller works on the text after the lock is released.
std::string stored(std::string SState::*field) {
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    return s.*field;
}

void store(std::string SState::*field, const brlnet_char* value) {
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.*field = toUtf8(value);
}

// The channel switches live below the user key, one dword per channel id.
peru::P<peru::IValueStore> channelSwitches(uint8_t flags) {
    std::string key = stored(&SState::userKey);
    if (key.empty()) return nullptr;
    try {
        return peru::makeObject<peru::win32::CRegistryValueStore>(
            peru::win32::ERegistryRoot::CurrentUser, peru::String::fromUTF8(key + "\\channels"), flags);
    } catch (...) {
        return nullptr;
    }
}

// The fallback applies only when the attribute is absent. A present value other than exactly
// "true" or "1", such as "True" or "yes", counts as false even where the fallback is true.
bool attributeFlag(const TiXmlElement* element, const char* name, bool fallback) {
    const char* text = element->Attribute(name);
    if (!text) return fallback;
    return std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0;
}

// Read anew on every call: the file may change while the program runs.
std::vector<SChannel> readChannels() {
    std::vector<SChannel> channels;
    std::string folder = stored(&SState::baseFolder);
    if (folder.empty()) return channels;
    TiXmlDocument document;
    if (!document.LoadFile((folder + "/channels.xml").c_str())) return channels;
    const TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), "channels") != 0) return channels;
    for (const TiXmlElement* e = root->FirstChildElement("channel"); e; e = e->NextSiblingElement("channel")) {
        const char* id = e->Attribute("id");
        // An element without an id could not be addressed by the other calls. Skipped elements
        // take up no index, so brlnet_ChannelsGetID counts only the channels kept here.
        if (!id || !*id) continue;
        SChannel channel;
        channel.id = id;
        if (const char* v = e->Attribute("name")) channel.name = v;
        if (const char* v = e->Attribute("description")) channel.description = v;
        if (const char* v = e->Attribute("hint")) channel.hint = v;
        // A channel that says nothing is off, but the user may switch it.
        channel.enabled = attributeFlag(e, "enabled", false);
        channel.settingsAllowed = attributeFlag(e, "settings", true);
        channels.push_back(std::move(channel));
    }
    if (auto switches = channelSwitches(peru::IValueStore::kAccessRead)) {
        for (SChannel& channel : channels) {
            // The try sits inside the loop so that a failed read costs only that one channel its
            // switch: it keeps the flag from the file and the rest are still looked up.
            try {
                channel.enabled = switches->getInt(peru::String::fromUTF8(channel.id), channel.enabled ? 1 : 0) != 0;
            } catch (...) {
            }
        }
    }
    return channels;
}

// The first channel wins when ids repeat. The result points into the vector passed in, so that
// vector must outlive it and stay unchanged.
const SChannel* findChannel(const std::vector<SChannel>& channels, const std::string& id) {
    for (const SChannel& channel : channels) {
        if (channel.id == id) return &channel;
    }
    return nullptr;
}

// Shared body of the three text getters; field picks the member to hand out. An unknown id gives
// null, while a known channel lacking the attribute gives an empty text that the caller still has
// to free.
brlnet_char* channelText(const brlnet_char* channelId, const char* function, std::string SChannel::*field) {
    std::string id = toUtf8(channelId);
    journal(std::string(function) + "(" + id + ")");
    std::vector<SChannel> channels = readChannels();
    const SChannel* channel = findChannel(channels, id);
    return channel ? newWide(channel->*field) : nullptr;
}

}  // namespace

extern "C" {

int brlnet_Init(int mode) {
    journal("Init(" + std::to_string(mode) + ")");
    return answerOf("Init", BRLNET_OK);
}

// Forgets only the close callback and its context. Folders, keys, product texts, options and test
// answers stay as they were.
void brlnet_Destroy(void) {
    journal("Destroy()");
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.closeCallback = nullptr;
    s.closeContext = nullptr;
}

int brlnet_Shutdown(int flags) {
    journal("Shutdown(" + std::to_string(flags) + ")");
    return answerOf("Shutdown", BRLNET_OK);
}

// Takes effect with the next channel call, since readChannels asks for the folder each time.
void brlnet_SetBaseFolder(const brlnet_char* folder) {
    store(&SState::baseFolder, folder);
    journal("SetBaseFolder(" + toUtf8(folder) + ")");
}

void brlnet_SetRegistryKey(int root, const brlnet_char* key) {
    store(&SState::machineKey, key);
    journal("SetRegistryKey(" + rootText(root) + ", " + toUtf8(key) + ")");
}

// The channel switches are looked up below this key from the next call on. Null or empty text
// turns them off, leaving the flags of the channel file.
void brlnet_SetUserRegistryKey(int root, const brlnet_char* key) {
    store(&SState::userKey, key);
    journal("SetUserRegistryKey(" + rootText(root) + ", " + toUtf8(key) + ")");
}

void brlnet_SetProductFile(const brlnet_char* path) {
    store(&SState::productFile, path);
    journal("SetProductFile(" + toUtf8(path) + ")");
}

void brlnet_SetProductID(const brlnet_char* id) {
    store(&SState::productId, id);
    journal("SetProductID(" + toUtf8(id) + ")");
}

void brlnet_SetProductName(const brlnet_char* name) {
    store(&SState::productName, name);
    journal("SetProductName(" + toUtf8(name) + ")");
}

void brlnet_SetProductEdition(const brlnet_char* edition) {
    store(&SState::edition, edition);
    journal("SetProductEdition(" + toUtf8(edition) + ")");
}

void brlnet_SetProductVersion(const brlnet_char* version) {
    store(&SState::version, version);
    journal("SetProductVersion(" + toUtf8(version) + ")");
}

void brlnet_SetProductLang(const brlnet_char* language) {
    store(&SState::language, language);
    journal("SetProductLang(" + toUtf8(language) + ")");
}

void brlnet_SetOption(int option, int value) {
    journal("SetOption(" + std::to_string(option) + ", " + std::to_string(value) + ")");
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.options[option] = value;
}

char* brlnet_MakeLinkTargetURL(const brlnet_char* name, const brlnet_char* productId, const brlnet_char* version,
                               const brlnet_char* edition, const brlnet_char* language, int flags) {
    std::string nameText = toUtf8(name), languageText = toUtf8(language);
    journal("MakeLinkTargetURL(" + nameText + ", " + toUtf8(productId) + ", " + toUtf8(version) + ", " +
            toUtf8(edition) + ", " + languageText + ", " + std::to_string(flags) + ")");
    // Only what a URI may hold unescaped goes in; anything else is escaped.
    auto escape = [](const std::string& text) {
        std::string out;
        // The bytes must be unsigned: std::isalnum is undefined for negative values, and a
        // sign-extended byte would print more than two hex digits. Four characters in the buffer
        // then suffice for the percent sign, two digits and the terminator.
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
                out.push_back(static_cast<char>(c));
            } else {
                char buffer[4];
                std::snprintf(buffer, sizeof buffer, "%%%02X", c);
                out += buffer;
            }
        }
        return out;
    };
    std::string url = "https://vistalume.invalid/" + escape(nameText) + "?lang=" + escape(languageText);
    // strdup allocates with malloc, which matches the free in brlnet_FreeString.
    return strdup(url.c_str());
}

void brlnet_FreeString(char* text) { std::free(text); }
void brlnet_FreeWideString(brlnet_char* text) { std::free(text); }

void brlnet_SetOnCloseApplicationCallback(brlnet_CloseCallback callback, void* context) {
    journal("SetOnCloseApplicationCallback(" + pointerText(reinterpret_cast<void*>(callback)) + ", " +
            pointerText(context) + ")");
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    // Set together under the lock, so that a reader cannot pair a new callback with an old
    // context.
    s.closeCallback = callback;
    s.closeContext = context;
}

int brlnet_StartAllChecks(void* owner) {
    journal("StartAllChecks(" + pointerText(owner) + ")");
    return answerOf("StartAllChecks", BRLNET_OK);
}

int brlnet_StartManualUpdateCheckFlags(void* owner, int flags) {
    char buffer[16];
    // Flags appear in hex with at least two digits: 5 is journaled as 0x05.
    std::snprintf(buffer, sizeof buffer, "0x%02x", static_cast<unsigned>(flags));
    journal("StartManualUpdateCheckFlags(" + pointerText(owner) + ", " + buffer + ")");
    return answerOf("StartManualUpdateCheckFlags", BRLNET_OK);
}

int brlnet_StartInfoChannelsConfig(void* owner) {
    journal("StartInfoChannelsConfig(" + pointerText(owner) + ")");
    return answerOf("StartInfoChannelsConfig", BRLNET_OK);
}

int brlnet_ProcessMenuItem(void* owner, int itemId) {
    journal("ProcessMenuItem(" + pointerText(owner) + ", " + std::to_string(itemId) + ")");
    // The menus are empty: there is no item to act on.
    return answerOf("ProcessMenuItem", BRLNET_FAILED);
}

int brlnet_CanContactSupport(void* owner) {
    journal("CanContactSupport(" + pointerText(owner) + ")");
    return answerOf("CanContactSupport", BRLNET_OK);
}

namespace {

// The item a test gave the menu; false when there is none.
bool testMenuItem(int menu, int index, std::pair<int, std::string>& item) {
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    auto found = s.menus.find(menu);
    // The end test comes first because found->second may be read only for a menu that exists.
    if (found == s.menus.end() || index < 0 || static_cast<size_t>(index) >= found->second.size()) return false;
    // Copied while locked, because another thread may replace or clear the menus as soon as the
    // lock is gone.
    item = found->second[static_cast<size_t>(index)];
    return true;
}

}  // namespace

int brlnet_GetMenuItemsCount(int menu) {
    journal("GetMenuItemsCount(" + std::to_string(menu) + ")");
    {
        // The inner block releases the lock before answerOf is reached. answerOf locks the same
        // mutex, so holding it any longer would deadlock.
        SState& s = state();
        std::lock_guard<std::mutex> lock(s.guard);
        auto found = s.menus.find(menu);
        if (found != s.menus.end()) return static_cast<int>(found->second.size());
    }
    return answerOf("GetMenuItemsCount", 0);
}

int brlnet_GetMenuItemsID(int menu, int index) {
    journal("GetMenuItemsID(" + std::to_string(menu) + ", " + std::to_string(index) + ")");
    std::pair<int, std::string> item;
    // Items given for the menu take precedence over a set answer, which serves only indexes that
    // have no item.
    if (testMenuItem(menu, index, item)) return item.first;
    return answerOf("GetMenuItemsID", -1);
}

brlnet_char* brlnet_GetMenuItemsText(int menu, int index) {
    journal("GetMenuItemsText(" + std::to_string(menu) + ", " + std::to_string(index) + ")");
    std::pair<int, std::string> item;
    if (testMenuItem(menu, index, item)) return newWide(item.second);
    return nullptr;
}

int brlnet_ChannelsGetCount(void) {
    journal("ChannelsGetCount()");
    int answer = 0;
    // A set answer is returned without reading the file, so the count can then differ from the
    // number of ids brlnet_ChannelsGetID hands out.
    if (testAnswer("ChannelsGetCount", answer)) return answer;
    return static_cast<int>(readChannels().size());
}

brlnet_char* brlnet_ChannelsGetID(int index) {
    journal("ChannelsGetID(" + std::to_string(index) + ")");
    std::vector<SChannel> channels = readChannels();
    // Checked against a fresh reading of the file, so an index from an earlier count can give null
    // if the file has become shorter since.
    if (index < 0 || static_cast<size_t>(index) >= channels.size()) return nullptr;
    return newWide(channels[static_cast<size_t>(index)].id);
}

brlnet_char* brlnet_ChannelsGetName(const brlnet_char* channelId) {
    return channelText(channelId, "ChannelsGetName", &SChannel::name);
}

brlnet_char* brlnet_ChannelsGetDescription(const brlnet_char* channelId) {
    return channelText(channelId, "ChannelsGetDescription", &SChannel::description);
}

brlnet_char* brlnet_ChannelsGetHint(const brlnet_char* channelId) {
    return channelText(channelId, "ChannelsGetHint", &SChannel::hint);
}

// Records the user's choice in the registry and leaves the channel file alone. The next
// readChannels picks it up.
void brlnet_ChannelsEnable(const brlnet_char* channelId, int enable) {
    std::string id = toUtf8(channelId);
    journal("ChannelsEnable(" + id + ", " + std::to_string(enable) + ")");
    std::vector<SChannel> channels = readChannels();
    const SChannel* channel = findChannel(channels, id);
    // An unknown channel, or one whose file entry forbids changes, keeps its state without any
    // report to the caller.
    if (!channel || !channel->settingsAllowed) return;
    if (auto switches = channelSwitches(peru::IValueStore::kAccessRead | peru::IValueStore::kAccessWrite)) {
        try {
            // Any enable value other than zero is stored as 1.
            switches->setInt(peru::String::fromUTF8(id), enable ? 1 : 0);
        } catch (...) {
        }
    }
}

// An unknown channel answers 0, the same as one that is switched off.
int brlnet_ChannelsGetEnabled(const brlnet_char* channelId) {
    std::string id = toUtf8(channelId);
    journal("ChannelsGetEnabled(" + id + ")");
    int answer = 0;
    if (testAnswer("ChannelsGetEnabled", answer)) return answer;
    std::vector<SChannel> channels = readChannels();
    const SChannel* channel = findChannel(channels, id);
    return channel && channel->enabled ? 1 : 0;
}

int brlnet_ChannelsSettingsAllowed(const brlnet_char* channelId) {
    std::string id = toUtf8(channelId);
    journal("ChannelsSettingsAllowed(" + id + ")");
    int answer = 0;
    if (testAnswer("ChannelsSettingsAllowed", answer)) return answer;
    std::vector<SChannel> channels = readChannels();
    const SChannel* channel = findChannel(channels, id);
    return channel && channel->settingsAllowed ? 1 : 0;
}

brlnet_char* brlnet_GetProductDisplayVersion(const brlnet_char* version) {
    std::string text = toUtf8(version);
    journal("GetProductDisplayVersion(" + text + ")");
    // "1.0.0.14 (0001)" shows as "1.0.0.14": the build number is for support.
    size_t blank = text.find(' ');
    // Cuts at the first blank; a text without one is returned whole. Null comes back as an empty
    // text, not as null.
    return newWide(blank == std::string::npos ? text : text.substr(0, blank));
}

void brlnet_TestSetAnswer(const char* function, int answer) {
    if (!function) return;
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.answers[function] = answer;
}

void brlnet_TestSetMenuItems(int menu, int count, const int* ids, const char* const* texts) {
    std::vector<std::pair<int, std::string>> items;
    // Null ids or a count of zero or less leave the list empty, and a null text becomes an empty
    // one.
    for (int i = 0; i < count && ids; ++i) items.emplace_back(ids[i], texts && texts[i] ? texts[i] : "");
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    // Replaces the menu's former items. The list is built before locking, so the lock covers only
    // the move.
    s.menus[menu] = std::move(items);
}

// Clears only what the two setters above put in. The registered close callback and the product
// settings survive a reset.
void brlnet_TestReset(void) {
    SState& s = state();
    std::lock_guard<std::mutex> lock(s.guard);
    s.answers.clear();
    s.menus.clear();
}

void brlnet_TestFireClose(void) {
    brlnet_CloseCallback callback;
    void* context;
    {
        SState& s = state();
        std::lock_guard<std::mutex> lock(s.guard);
        // Copied so that the callback runs without the lock held; it may therefore call back into
        // the library, even to register another callback.
        callback = s.closeCallback;
        context = s.closeContext;
    }
    if (!callback) return;
    // The join keeps the calling thread blocked until the callback returns, so a callback that
    // waits for that thread would never finish.
    std::thread([callback, context] { callback(context); }).join();
}

}  // extern "C"
