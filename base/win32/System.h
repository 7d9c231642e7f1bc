// The system object's interfaces: the process-wide way to the operating
// system for everything that is not a stream, and the records it fills.
#pragma once

#include <cstdint>

#include "base/container/Enum.h"
#include "base/io/URI.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "base/win32/ThreadEventQueue.h"
#include "base/win32/WorkerManager.h"

namespace peru {

struct SOSVersion {
    uint32_t nMajor = 0;
    uint32_t nMinor = 0;
    uint32_t nBuild = 0;
    uint32_t nPlatformId = 0;
    uint32_t nServicePackMajor = 0;
    uint32_t nServicePackMinor = 0;
    bool bNT = false;
    String sName;
};

// Byte counts.
struct SMemoryStatus {
    uint64_t nTotalVirtual = 0;
    uint64_t nAvailableVirtual = 0;
    uint64_t nTotalPhysical = 0;
    uint64_t nAvailablePhysical = 0;
};

// A node of the idle-callback list. Nodes are made with new: the list owns
// them and deletes each one, with its owner entry, when the system goes.
struct SIdleCallback {
    PFrail<IBase> owner;
    void (*pfnCallback)(void* userData) = nullptr;
    void* pUserData = nullptr;
    SIdleCallback* pNext = nullptr;
};

class IAction : public virtual IBase {
public:
    virtual void run() = 0;
};

// Kinds of getDocumentsFolder.
enum EDocumentsFolder : int {
    kDocumentsFolder = 0,
    kMusicFolder = 1,
    kVideosFolder = 2,
    kPicturesFolder = 3,
    kPersonalFolder = 4,
    kSharedPicturesFolder = 5,
};

class ISystem : public virtual IWorkerManager, public virtual IWorker, public virtual IBase {
public:
    virtual uint32_t getProcessId() = 0;
    virtual String getOSName() = 0;
    virtual void getOSVersion(SOSVersion& out) = 0;
    virtual void getMemoryStatus(SMemoryStatus& out) = 0;
    virtual int getProcessorCount() = 0;
    virtual SIdleCallback** getIdleCallbacks() = 0;
    // Hands the file or address to the desktop's default program.
    virtual void shellOpen(IURI* uri) = 0;
    virtual void addSubSystem(String type, IBase* object) = 0;
    virtual bool removeSubSystem(String type, IBase* object) = 0;
    // Raises CNoSuchObjectError when nothing is registered under the type.
    virtual P<IBase> getSubSystem(String type) = 0;
    virtual P<IBase> findSubSystem(String type) = 0;
    // The null string enumerates the objects of every type.
    virtual P<IEnum> getSubSystems(String type) = 0;
    virtual P<IURI> getProgramURI() = 0;
    virtual P<IURI> getLocalAppDataFolder() = 0;
    virtual P<IURI> getDesktopFolder() = 0;
    virtual P<IURI> getCurrentFolder() = 0;
    virtual String getUserName() = 0;
    virtual P<IURI> getDocumentsFolder(int kind) = 0;
    virtual P<IURI> getWindowsFolder() = 0;
    virtual P<IURI> getTempFolder() = 0;
    virtual P<IURI> createUniqueTempFile(String prefix, String suffix) = 0;
    virtual P<IURI> createUniqueFile(IURI* folder, String prefix, String suffix) = 0;
    virtual P<IURI> createUniqueTempFolder(String prefix, String suffix) = 0;
    virtual P<IURI> createUniqueFolder(IURI* folder, String prefix, String suffix) = 0;
    virtual String getLineSeparator() = 0;
    virtual bool fileExists(IURI* uri) = 0;
    virtual bool folderExists(IURI* uri) = 0;
    virtual uint64_t getFileSize(IURI* uri) = 0;
    virtual void moveFile(IURI* source, IURI* destination, bool overwrite) = 0;
    virtual void moveFolder(IURI* source, IURI* destination, bool overwrite) = 0;
    virtual void copyFile(IURI* source, IURI* destination, bool overwrite) = 0;
    virtual bool deleteFile(IURI* uri) = 0;
    virtual bool recycleFile(IURI* uri) = 0;
    virtual bool deleteFolder(IURI* uri) = 0;
    virtual bool deleteFolderTree(IURI* uri) = 0;
    virtual bool recycleFolder(IURI* uri) = 0;
    virtual void createFolder(IURI* uri, bool failIfExists) = 0;
    virtual void runMessageLoop() = 0;
    virtual void processMessage() = 0;
    virtual void postAction(IAction* action) = 0;
    virtual void requestQuit() = 0;
    virtual bool isQuitRequested() = 0;
    virtual void setExitCode(int code) = 0;
    virtual int getExitCode() = 0;
    virtual String uriToPath(IURI* uri, bool useUriTextIfNotFile) = 0;
    virtual P<IURI> pathToURI(String path) = 0;

    // The name some callers know shellOpen by.
    void openWithShell(IURI* uri) { shellOpen(uri); }
};

namespace win32 {

// The Windows-only operations (DLL versions, shell item-id lists, version
// checks, special folders by number). They mean nothing here: the system
// object does not offer this interface, so a cast to it answers null.
class IWin32System : public virtual ISystem {};

// Offered every message the system's loop and work step dispatch.
class IWin32SystemMessageHandler : public virtual IBase {
public:
    // true when handled; later handlers are then not asked.
    virtual bool handleMessage(SMessage* message) = 0;
};

}  // namespace win32

// The process-wide system object. The thread that asks first owns its timer:
// the periodic work step runs there.
P<ISystem> getSystem();

}  // namespace peru
