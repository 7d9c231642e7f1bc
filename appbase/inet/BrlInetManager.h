// The program's door to the internet-services library: the product's
// identity handed over once, a table of ready-made links to the maker's
// pages, the library's menus and channels as interface operations, and its
// request to close the program passed on to a listener on the main thread.
#pragma once

#include <array>

#include "base/io/URI.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace brl_manager {

// Separates the interface callers hold from the class that carries it out, with
// createBrlInetManager() as the way to get one without naming the class. The three public menu
// families run through one set of private helpers that take a menu number, and channels are found
// by index, then addressed by their id string. A close request enters through a static callback
// that gets its object as a context pointer, and deliverClose() then tells the two receivers in a
// fixed order. The listener is held by a counted reference and the close handler by a plain
// pointer, so their lifetimes follow different rules.
class IBrlInetManager : public virtual peru::IBase {
public:
    class IListener : public virtual peru::IBase {
    public:
        virtual void onCloseApplication() = 0;
    };
    // Told after the listener; not reference counted.
    class ICloseHandler {
    public:
        virtual ~ICloseHandler() = default;
        virtual void onCloseApplication() = 0;
    };

    // Places of the link table.
    static constexpr int kLinkCount = 14;

    virtual bool openLink(peru::IURI* uri) = 0;
    virtual bool openLinkById(int index) = 0;
    virtual void setListener(IListener* listener) = 0;
    // The handler is kept as a plain pointer, so it must outlive the time in which a close request
    // can still arrive.
    virtual void setCloseData(ICloseHandler* handler) = 0;
    virtual bool startAllChecks() = 0;
    virtual bool startManualUpdateCheck(int flags) = 0;
    virtual bool handleUpdateRequest(int mode) = 0;
    virtual bool handleUpgradeRequest(int mode) = 0;
    virtual int startInfoChannelsConfig() = 0;
    virtual peru::P<peru::IURI> takeLinkTarget(int index) = 0;
    virtual int getMenuItemCount() = 0;
    virtual int getMenuItemId(int index) = 0;
    virtual peru::String getMenuItemText(int index) = 0;
    virtual int getMenu2ItemCount() = 0;
    virtual int getMenu2ItemId(int index) = 0;
    virtual peru::String getMenu2ItemText(int index) = 0;
    virtual int getMenu3ItemCount() = 0;
    virtual int getMenu3ItemId(int index) = 0;
    virtual peru::String getMenu3ItemText(int index) = 0;
    virtual int getChannelCount() = 0;
    // Turns an index into the id string that the other channel operations take. A caller walks the
    // indexes below getChannelCount() and passes on the id, not the index.
    virtual peru::String getChannelId(int index) = 0;
    virtual peru::String getChannelName(const peru::String& channelId) = 0;
    virtual peru::String getChannelDescription(const peru::String& channelId) = 0;
    virtual peru::String getChannelHint(const peru::String& channelId) = 0;
    virtual void enableChannel(const peru::String& channelId, bool enable) = 0;
    virtual bool isChannelEnabled(const peru::String& channelId) = 0;
    virtual bool areChannelSettingsAllowed(const peru::String& channelId) = 0;
    virtual peru::String getProductDisplayVersion(const peru::String& version) = 0;
    virtual void shutdown() = 0;
    // Takes an item's id, as the getMenu...ItemId() operations give it, and not its place in a
    // menu.
    virtual bool processMenuItem(int itemId) = 0;
    virtual void setOption(int optionId, bool value) = 0;
    // Gives two separate answers, the return value and the one written to reachable, so a caller
    // has to look at both.
    virtual bool canContactSupport(bool& reachable) = 0;
};

}  // namespace brl_manager

namespace brl_manager2 {

class CBrlInetManager : public peru::CObject, public virtual brl_manager::IBrlInetManager {
public:
    // Seven strings of one type stand in a row, so two swapped arguments still compile. The
    // members are declared in another order than these parameters, and C++ initializes them in
    // their declared order.
    CBrlInetManager(void* ownerWindow, const peru::String& productName, const peru::String& productId,
                    const peru::String& version, const peru::String& edition, const peru::String& registryKey,
                    const peru::String& language, const peru::String& baseFolder);
    ~CBrlInetManager() override;

    bool openLink(peru::IURI* uri) override;
    bool openLinkById(int index) override;
    void setListener(IListener* listener) override;
    void setCloseData(ICloseHandler* handler) override;
    bool startAllChecks() override;
    bool startManualUpdateCheck(int flags) override;
    bool handleUpdateRequest(int mode) override;
    bool handleUpgradeRequest(int mode) override;
    int startInfoChannelsConfig() override;
    peru::P<peru::IURI> takeLinkTarget(int index) override;
    // The public menus 1, 2 and 3 are menus 0, 1 and 2 inside: getMenu3ItemText(4) becomes
    // menuItemText(2, 4). A change in the helpers therefore reaches all three families.
    int getMenuItemCount() override { return menuItemCount(0); }
    int getMenuItemId(int index) override { return menuItemId(0, index); }
    peru::String getMenuItemText(int index) override { return menuItemText(0, index); }
    int getMenu2ItemCount() override { return menuItemCount(1); }
    int getMenu2ItemId(int index) override { return menuItemId(1, index); }
    peru::String getMenu2ItemText(int index) override { return menuItemText(1, index); }
    int getMenu3ItemCount() override { return menuItemCount(2); }
    int getMenu3ItemId(int index) override { return menuItemId(2, index); }
    peru::String getMenu3ItemText(int index) override { return menuItemText(2, index); }
    int getChannelCount() override;
    peru::String getChannelId(int index) override;
    peru::String getChannelName(const peru::String& channelId) override;
    peru::String getChannelDescription(const peru::String& channelId) override;
    peru::String getChannelHint(const peru::String& channelId) override;
    void enableChannel(const peru::String& channelId, bool enable) override;
    bool isChannelEnabled(const peru::String& channelId) override;
    bool areChannelSettingsAllowed(const peru::String& channelId) override;
    peru::String getProductDisplayVersion(const peru::String& version) override;
    void shutdown() override;
    bool processMenuItem(int itemId) override;
    void setOption(int optionId, bool value) override;
    bool canContactSupport(bool& reachable) override;

private:
    peru::P<peru::IURI> makeLinkTarget(const char* name);
    int menuItemCount(int menu);
    int menuItemId(int menu, int index);
    peru::String menuItemText(int menu, int index);
    void registerCloseCallback();
    // Static, so that it can be handed over as a plain function pointer. It has no this, so the
    // context must lead back to the manager and must not be used once that object is gone.
    static void onCloseApplicationCallback(void* context);
    // Listener first, then the close handler; main thread.
    void deliverClose();

    // Untyped, which keeps window toolkit headers out of this one. Code that uses it has to cast
    // it back to exactly the type the creator passed in.
    void* m_hOwnerWindow;
    peru::String m_sProductId, m_sVersion, m_sEdition, m_sLanguage, m_sProductName, m_sRegistryKey, m_sBaseFolder;
    bool m_bShutDown = false;
    // Valid places are 0 to 13, as kLinkCount is 14. The array's operator[] does not check its
    // index, so one that comes from a caller needs a range check first.
    std::array<peru::P<peru::IURI>, kLinkCount> m_links;
    peru::P<IListener> m_pListener;
    ICloseHandler* m_pCloseHandler = nullptr;
};

// Takes the constructor's arguments in the constructor's order and returns the interface in a
// counted pointer, so the manager lives as long as somebody holds a reference.
peru::P<brl_manager::IBrlInetManager> createBrlInetManager(void* ownerWindow, const peru::String& productName,
                                                           const peru::String& productId, const peru::String& version,
                                                           const peru::String& edition,
                                                           const peru::String& registryKey,
                                                           const peru::String& language,
                                                           const peru::String& baseFolder);

}  // namespace brl_manager2
