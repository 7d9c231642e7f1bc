/*
 * Wraps the brlnet C library behind an object that converts strings, frees the buffers it is
 * handed and turns answer codes into bool. The constructor starts the library, describes the
 * product to it and then builds a table of link targets that openLinkById uses by number. Requests
 * to close the application come back through a static callback, which moves them to the main
 * thread before the listener and the close handler are told. The destructor ends the library
 * before those members are released.
 */
#include "appbase/inet/BrlInetManager.h"

#include <wx/app.h>
#include <wx/thread.h>

#include "base/win32/System.h"
#include "platform/inet/brl_inet2.h"

namespace brl_manager2 {

namespace {

// Answers the library gives for a failed call.
bool failed(int answer) { return answer == BRLNET_FAILED || answer == BRLNET_NOT_AVAILABLE; }

// The library takes UTF-16 text. In calls such as wide(x).c_str() the temporary string lives until
// the end of the full expression, so the pointer is valid during the call but not after it.
std::u16string wide(const peru::String& text) { return peru::toU16String(text); }

// Copies the library's text and hands its buffer back.
peru::String takeWide(brlnet_char* text) {
    // The copy has to be made first, because the buffer is gone after the next call.
    peru::String copy(static_cast<const char16_t*>(text));
    brlnet_FreeWideString(text);
    return copy;
}

// The position is the link number used elsewhere: 9 and 10 in the update and upgrade requests, 13
// as kMoreLanguagesLink in the language dialog. Moving an entry would send those callers to
// another page. Numbers with a null name get no target, so openLinkById answers false for them.
const char* const kLinkNames[brl_manager::IBrlInetManager::kLinkCount] = {
    nullptr, nullptr, nullptr, "friend", "advertising", "newsletter", "homepage",
    "products", "support", "update", "upgrade", nullptr, "mybrindell", "translation",
};

}  // namespace

CBrlInetManager::CBrlInetManager(void* ownerWindow, const peru::String& productName, const peru::String& productId,
                                 const peru::String& version, const peru::String& edition,
                                 const peru::String& registryKey, const peru::String& language,
                                 const peru::String& baseFolder)
    : m_hOwnerWindow(ownerWindow),
      m_sProductId(productId),
      m_sVersion(version),
      m_sEdition(edition),
      m_sLanguage(language),
      m_sProductName(productName),
      m_sRegistryKey(registryKey),
      m_sBaseFolder(baseFolder) {
    brlnet_Init(2);
    brlnet_SetBaseFolder(wide(m_sBaseFolder).c_str());
    // The same subkey is used below the machine root and the user root.
    const std::u16string key = wide(m_sRegistryKey + "\\brl_inet");
    brlnet_SetRegistryKey(BRLNET_HKEY_LOCAL_MACHINE, key.c_str());
    brlnet_SetUserRegistryKey(BRLNET_HKEY_CURRENT_USER, key.c_str());
    std::u16string productFile = wide(m_sBaseFolder);
    // The empty test must come first, as back() on an empty string is undefined. Both "/opt/app"
    // and "/opt/app/" lead to "/opt/app/product.xml".
    if (productFile.empty() || productFile.back() != u'/') productFile += u'/';
    productFile += u"product.xml";
    brlnet_SetProductFile(productFile.c_str());
    brlnet_SetProductID(wide(m_sProductId).c_str());
    brlnet_SetProductName(wide(m_sProductName).c_str());
    brlnet_SetProductEdition(wide(m_sEdition).c_str());
    brlnet_SetProductVersion(wide(m_sVersion).c_str());
    brlnet_SetProductLang(wide(m_sLanguage).c_str());
    // Targets are built once, with the product data of this moment; nothing here rebuilds them
    // later.
    for (int i = 0; i < kLinkCount; ++i) {
        if (kLinkNames[i]) m_links[static_cast<size_t>(i)] = makeLinkTarget(kLinkNames[i]);
    }
}

CBrlInetManager::~CBrlInetManager() {
    // No close request can arrive once the library is gone.
    brlnet_Destroy();
    m_pListener = nullptr;
    for (auto& link : m_links) link = nullptr;
}

// Answers null when the library gives no address, which leaves that link number without a target.
// The address is a narrow string and goes back through brlnet_FreeString, not through the call for
// wide text that takeWide uses.
peru::P<peru::IURI> CBrlInetManager::makeLinkTarget(const char* name) {
    const std::u16string nameText = wide(peru::String(name));
    char* url = brlnet_MakeLinkTargetURL(nameText.c_str(), wide(m_sProductId).c_str(), wide(m_sVersion).c_str(),
                                         wide(m_sEdition).c_str(), wide(m_sLanguage).c_str(), 0);
    if (!url) return nullptr;
    peru::String text(static_cast<const char*>(url));
    brlnet_FreeString(url);
    return peru::newURI(text);
}

// True means that the address was handed to the system; whether anything opened is not checked.
bool CBrlInetManager::openLink(peru::IURI* uri) {
    if (!uri) return false;
    peru::getSystem()->shellOpen(uri);
    return true;
}

bool CBrlInetManager::openLinkById(int index) {
    if (index < 0 || index >= kLinkCount) return false;
    return openLink(m_links[static_cast<size_t>(index)].get());
}

// The library gets a plain pointer to this object as context and hands it back to the static
// callback. It holds no reference, so the library must be ended before the object goes away, as
// the destructor does.
void CBrlInetManager::registerCloseCallback() {
    brlnet_SetOnCloseApplicationCallback(&CBrlInetManager::onCloseApplicationCallback, this);
}

void CBrlInetManager::setListener(IListener* listener) {
    m_pListener = listener;
    registerCloseCallback();
}

void CBrlInetManager::setCloseData(ICloseHandler* handler) {
    m_pCloseHandler = handler;
    registerCloseCallback();
}

// On the main thread, or when there is no application object, the request is delivered at once on
// the calling thread. Otherwise it is queued and this call returns before anyone has been told.
void CBrlInetManager::onCloseApplicationCallback(void* context) {
    auto* self = static_cast<CBrlInetManager*>(context);
    if (!self) return;
    // The library calls from a thread of its choosing; windows may only be
    // closed on the main thread.
    if (wxTheApp && !wxThread::IsMain()) {
        // The reference travels inside the queued call and keeps the manager alive until the main
        // thread has run it, even if every other owner has let go by then.
        peru::P<CBrlInetManager> keep(self);
        wxTheApp->CallAfter([keep] { keep->deliverClose(); });
        return;
    }
    self->deliverClose();
}

void CBrlInetManager::deliverClose() {
    // The local reference keeps the listener alive through the call, even if it replaces itself
    // with setListener meanwhile. The close handler is told after the listener.
    peru::P<IListener> listener = m_pListener;
    if (listener) listener->onCloseApplication();
    if (m_pCloseHandler) m_pCloseHandler->onCloseApplication();
}

bool CBrlInetManager::startAllChecks() { return !failed(brlnet_StartAllChecks(m_hOwnerWindow)); }

bool CBrlInetManager::startManualUpdateCheck(int flags) {
    // The bits of 0x71 are set whatever the caller passes: flags 0 sends 0x71 and flags 2 sends
    // 0x73.
    return !failed(brlnet_StartManualUpdateCheckFlags(m_hOwnerWindow, flags | 0x71));
}

// Mode 1 opens link 9 and mode 2 starts the check inside the program; other modes are refused with
// false.
bool CBrlInetManager::handleUpdateRequest(int mode) {
    if (mode == 1) {
        openLinkById(9);
        return true;
    }
    if (mode == 2) return startManualUpdateCheck(0);
    return false;
}

// Unlike in handleUpdateRequest, every mode other than 1 starts the manual check.
bool CBrlInetManager::handleUpgradeRequest(int mode) {
    if (mode == 1) {
        openLinkById(10);
        return true;
    }
    return startManualUpdateCheck(0);
}

int CBrlInetManager::startInfoChannelsConfig() { return brlnet_StartInfoChannelsConfig(m_hOwnerWindow); }

// Moves the target out of the table, so the caller becomes its holder. Afterwards the slot is
// empty: a second take gives null and openLinkById answers false for that number.
peru::P<peru::IURI> CBrlInetManager::takeLinkTarget(int index) {
    if (index < 0 || index >= kLinkCount) return nullptr;
    peru::P<peru::IURI> link = std::move(m_links[static_cast<size_t>(index)]);
    m_links[static_cast<size_t>(index)] = nullptr;
    return link;
}

int CBrlInetManager::menuItemCount(int menu) { return brlnet_GetMenuItemsCount(menu); }

int CBrlInetManager::menuItemId(int menu, int index) { return brlnet_GetMenuItemsID(menu, index); }

peru::String CBrlInetManager::menuItemText(int menu, int index) {
    return takeWide(brlnet_GetMenuItemsText(menu, index));
}

int CBrlInetManager::getChannelCount() { return brlnet_ChannelsGetCount(); }

peru::String CBrlInetManager::getChannelId(int index) { return takeWide(brlnet_ChannelsGetID(index)); }

peru::String CBrlInetManager::getChannelName(const peru::String& channelId) {
    return takeWide(brlnet_ChannelsGetName(wide(channelId).c_str()));
}

peru::String CBrlInetManager::getChannelDescription(const peru::String& channelId) {
    return takeWide(brlnet_ChannelsGetDescription(wide(channelId).c_str()));
}

peru::String CBrlInetManager::getChannelHint(const peru::String& channelId) {
    return takeWide(brlnet_ChannelsGetHint(wide(channelId).c_str()));
}

void CBrlInetManager::enableChannel(const peru::String& channelId, bool enable) {
    brlnet_ChannelsEnable(wide(channelId).c_str(), enable ? 1 : 0);
}

// Only the answer 1 counts as enabled; any other value reads as off.
bool CBrlInetManager::isChannelEnabled(const peru::String& channelId) {
    return brlnet_ChannelsGetEnabled(wide(channelId).c_str()) == 1;
}

bool CBrlInetManager::areChannelSettingsAllowed(const peru::String& channelId) {
    return brlnet_ChannelsSettingsAllowed(wide(channelId).c_str()) == 1;
}

peru::String CBrlInetManager::getProductDisplayVersion(const peru::String& version) {
    return takeWide(brlnet_GetProductDisplayVersion(wide(version).c_str()));
}

void CBrlInetManager::shutdown() {
    // The flag is set before the library call, so a repeated or nested call does nothing.
    if (m_bShutDown) return;
    m_bShutDown = true;
    brlnet_Shutdown(0);
}

bool CBrlInetManager::processMenuItem(int itemId) {
    return !failed(brlnet_ProcessMenuItem(m_hOwnerWindow, itemId));
}

void CBrlInetManager::setOption(int optionId, bool value) { brlnet_SetOption(optionId, value ? 1 : 0); }

bool CBrlInetManager::canContactSupport(bool& reachable) {
    const int answer = brlnet_CanContactSupport(m_hOwnerWindow);
    reachable = answer == 1;
    return answer == BRLNET_SUPPORT_REACHABLE;
}

// All arguments after the window are strings, so two swapped ones would still compile; the order
// must match the constructor's.
peru::P<brl_manager::IBrlInetManager> createBrlInetManager(void* ownerWindow, const peru::String& productName,
                                                           const peru::String& productId, const peru::String& version,
                                                           const peru::String& edition,
                                                           const peru::String& registryKey,
                                                           const peru::String& language,
                                                           const peru::String& baseFolder) {
    return peru::makeObject<CBrlInetManager>(ownerWindow, productName, productId, version, edition, registryKey,
                                             language, baseFolder);
}

}  // namespace brl_manager2
