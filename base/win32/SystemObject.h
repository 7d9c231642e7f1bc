// The system object: the one class behind ISystem, with its environment
// queries, folders, file operations, sub-systems and the work step that its
// window timer drives on the owning thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/container/Array.h"
#include "base/container/PartitionedBucket.h"
#include "base/container/SimpleArray.h"
#include "base/win32/MessageWindow.h"
#include "base/win32/Mutex.h"
#include "base/win32/System.h"
#include "base/win32/WindowTimer.h"
#include "base/win32/WorkerManager.h"

namespace peru {
namespace win32 {

class CSystem : public CWorkerManager, public virtual ISystem, public virtual CWindowTimer::ITimerListener {
public:
    // Made on the thread that will run the work step.
    CSystem();
    ~CSystem() override;

    // --- IWorker and IWorkerManager ---
    void work() override;
    int64_t getLastWorkTime() override;
    int32_t getInterval() override;
    void addManager(IWorkerManager* manager) override;
    bool removeManager(IWorkerManager* manager) override;
    void addWorker(IWorker* worker) override;
    void addCountedWorker(IWorker* worker) override;
    void removeWorker(IWorker* worker) override;
    void workerChanged(IWorker* worker) override;

    // --- environment ---
    uint32_t getProcessId() override;
    String getOSName() override;
    void getOSVersion(SOSVersion& out) override;
    void getMemoryStatus(SMemoryStatus& out) override;
    int getProcessorCount() override;
    String getUserName() override;
    String getLineSeparator() override;
    void shellOpen(IURI* uri) override;

    // --- sub-systems ---
    void addSubSystem(String type, IBase* object) override;
    bool removeSubSystem(String type, IBase* object) override;
    P<IBase> getSubSystem(String type) override;
    P<IBase> findSubSystem(String type) override;
    P<IEnum> getSubSystems(String type) override;

    // --- paths and folders ---
    String uriToPath(IURI* uri, bool useUriTextIfNotFile) override;
    P<IURI> pathToURI(String path) override;
    P<IURI> getProgramURI() override;
    P<IURI> getLocalAppDataFolder() override;
    P<IURI> getDesktopFolder() override;
    P<IURI> getCurrentFolder() override;
    P<IURI> getDocumentsFolder(int kind) override;
    P<IURI> getWindowsFolder() override;
    P<IURI> getTempFolder() override;
    P<IURI> createUniqueTempFile(String prefix, String suffix) override;
    P<IURI> createUniqueFile(IURI* folder, String prefix, String suffix) override;
    P<IURI> createUniqueTempFolder(String prefix, String suffix) override;
    P<IURI> createUniqueFolder(IURI* folder, String prefix, String suffix) override;

    // --- files and folders ---
    bool fileExists(IURI* uri) override;
    bool folderExists(IURI* uri) override;
    uint64_t getFileSize(IURI* uri) override;
    void moveFile(IURI* source, IURI* destination, bool overwrite) override;
    void moveFolder(IURI* source, IURI* destination, bool overwrite) override;
    void copyFile(IURI* source, IURI* destination, bool overwrite) override;
    bool deleteFile(IURI* uri) override;
    bool recycleFile(IURI* uri) override;
    bool deleteFolder(IURI* uri) override;
    bool deleteFolderTree(IURI* uri) override;
    bool recycleFolder(IURI* uri) override;
    void createFolder(IURI* uri, bool failIfExists) override;

    // --- loop, actions, quit ---
    SIdleCallback** getIdleCallbacks() override;
    void runMessageLoop() override;
    void processMessage() override;
    void postAction(IAction* action) override;
    void requestQuit() override;
    bool isQuitRequested() override;
    void setExitCode(int code) override;
    int getExitCode() override;

    void onTimer(CWindowTimer* timer) override;

    // Handlers are offered every dispatched message, the last added first.
    // Uncounted: a handler removes itself before it goes.
    void addMessageHandler(IWin32SystemMessageHandler* handler);
    bool removeMessageHandler(IWin32SystemMessageHandler* handler);
    virtual bool dispatchToMessageHandlers(SMessage* message);

    // The wake-up message requestQuit posts.
    static constexpr uint32_t kWakeUpMessage = 0x054D;

    // Pieces of the environment queries, on given text, for tests.
    static String osNameFromOsRelease(const std::string& text, const std::string& kernelName);
    static void parseKernelRelease(const std::string& release, uint32_t& major, uint32_t& minor,
                                   uint32_t& build);

    // Folder paths as URIs: a final "/" is added when missing.
    static P<IURI> folderPathToURI(const std::string& path);

    // The error text of a file operation: the localized text with each
    // named parameter replaced once (values are not searched again).
    static String formatText(const String& id, const String& defaultText,
                             const std::vector<std::pair<const char*, String>>& parameters);

private:
    P<IURI> createUnique(IURI* folder, const String& prefix, const String& suffix, bool isFolder);
    bool deletePath(const std::string& path);
    bool removeFolderPath(const std::string& path);
    bool removeFolderTreePath(const std::string& path);
    void move(IURI* source, IURI* destination, bool overwrite, bool isFolder);
    void setTimerInterval();
    void pumpWaitingMessage(const SMessage& message);
    void runIdleCallbacks();

    P<CWindowTimer> m_pTimer;
    CWorkerManager m_workerManager;
    TFrailArray<IWin32SystemMessageHandler> m_messageHandlers;
    P<CMessageWindow> m_messageWindow;
    P<IMutex> m_pMutex;
    // Sub-systems, one partition per type name.
    CPartitionedBucket m_subSystems;
    bool m_bQuit = false;
    int32_t m_nExitCode = 0;
    bool m_bInWork = false;
    P<IArray> m_pActions;
    P<IURI> m_pProgramURI;
    String m_sLineSeparator;
    SIdleCallback* m_pIdleCallbacks = nullptr;
    // Queues of threads waiting in the loop, woken by requestQuit.
    std::vector<P<CThreadEventQueue>> m_waitingQueues;
};

}  // namespace win32
}  // namespace peru
