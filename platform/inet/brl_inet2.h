// The internet-services library: update checks, information channels, the
// program's internet menus, links to the maker's pages and the request to
// close the program. This build is offline: no update is ever found, the
// menus are empty, channels come from "channels.xml" in the base folder, and
// links point at vistalume.invalid.
//
// Texts passed in are zero-terminated UTF-16. Texts handed out are owned by
// the caller and go back through brlnet_FreeString (8-bit) or
// brlnet_FreeWideString (UTF-16).
//
// When the environment variable VISTALUME_INET_JOURNAL names a file, every
// call appends one line "Name(arguments)" to it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRLNET_API __attribute__((visibility("default")))

typedef char16_t brlnet_char;

// Registry roots of brlnet_SetRegistryKey and brlnet_SetUserRegistryKey.
enum { BRLNET_HKEY_CURRENT_USER = 1, BRLNET_HKEY_LOCAL_MACHINE = 2 };

// Answers of the check, menu and support calls.
enum {
    BRLNET_OK = 0,
    BRLNET_FAILED = 1,
    BRLNET_NOT_AVAILABLE = 7,
    BRLNET_SUPPORT_REACHABLE = 8,
};

typedef void (*brlnet_CloseCallback)(void* context);

BRLNET_API int brlnet_Init(int mode);
BRLNET_API void brlnet_Destroy(void);
BRLNET_API int brlnet_Shutdown(int flags);

BRLNET_API void brlnet_SetBaseFolder(const brlnet_char* folder);
BRLNET_API void brlnet_SetRegistryKey(int root, const brlnet_char* key);
BRLNET_API void brlnet_SetUserRegistryKey(int root, const brlnet_char* key);
BRLNET_API void brlnet_SetProductFile(const brlnet_char* path);
BRLNET_API void brlnet_SetProductID(const brlnet_char* id);
BRLNET_API void brlnet_SetProductName(const brlnet_char* name);
BRLNET_API void brlnet_SetProductEdition(const brlnet_char* edition);
BRLNET_API void brlnet_SetProductVersion(const brlnet_char* version);
BRLNET_API void brlnet_SetProductLang(const brlnet_char* language);
BRLNET_API void brlnet_SetOption(int option, int value);

// "https://vistalume.invalid/<name>?lang=<language>", ISO-8859-1.
BRLNET_API char* brlnet_MakeLinkTargetURL(const brlnet_char* name, const brlnet_char* productId,
                                          const brlnet_char* version, const brlnet_char* edition,
                                          const brlnet_char* language, int flags);
BRLNET_API void brlnet_FreeString(char* text);
BRLNET_API void brlnet_FreeWideString(brlnet_char* text);

// The callback may be called on any thread.
BRLNET_API void brlnet_SetOnCloseApplicationCallback(brlnet_CloseCallback callback, void* context);

BRLNET_API int brlnet_StartAllChecks(void* owner);
BRLNET_API int brlnet_StartManualUpdateCheckFlags(void* owner, int flags);
BRLNET_API int brlnet_StartInfoChannelsConfig(void* owner);
BRLNET_API int brlnet_ProcessMenuItem(void* owner, int itemId);
BRLNET_API int brlnet_CanContactSupport(void* owner);

BRLNET_API int brlnet_GetMenuItemsCount(int menu);
BRLNET_API int brlnet_GetMenuItemsID(int menu, int index);
BRLNET_API brlnet_char* brlnet_GetMenuItemsText(int menu, int index);

BRLNET_API int brlnet_ChannelsGetCount(void);
BRLNET_API brlnet_char* brlnet_ChannelsGetID(int index);
BRLNET_API brlnet_char* brlnet_ChannelsGetName(const brlnet_char* channelId);
BRLNET_API brlnet_char* brlnet_ChannelsGetDescription(const brlnet_char* channelId);
BRLNET_API brlnet_char* brlnet_ChannelsGetHint(const brlnet_char* channelId);
BRLNET_API void brlnet_ChannelsEnable(const brlnet_char* channelId, int enable);
BRLNET_API int brlnet_ChannelsGetEnabled(const brlnet_char* channelId);
BRLNET_API int brlnet_ChannelsSettingsAllowed(const brlnet_char* channelId);

BRLNET_API brlnet_char* brlnet_GetProductDisplayVersion(const brlnet_char* version);

// Test entry points, not journaled. brlnet_TestSetAnswer makes every later
// call of the named function that answers a number (without prefix,
// "StartAllChecks", "ChannelsGetEnabled") answer the value, whatever the
// channel file and the switches say; brlnet_TestReset forgets all answers. brlnet_TestFireClose calls the
// close callback from a thread of its own and returns once it has run.
BRLNET_API void brlnet_TestSetAnswer(const char* function, int answer);
// Gives menu 0, 1 or 2 the items (ids and UTF-8 texts, count of each) that
// the menu calls hand out; brlnet_TestReset empties the menus again.
BRLNET_API void brlnet_TestSetMenuItems(int menu, int count, const int* ids, const char* const* texts);
BRLNET_API void brlnet_TestReset(void);
BRLNET_API void brlnet_TestFireClose(void);

#ifdef __cplusplus
}
#endif
