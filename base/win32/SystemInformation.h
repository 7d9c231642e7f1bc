// System information: display monitors, the desktop work area and the
// running processes, read from the system each time they are asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

// One running process, in the layout callers read through the list pointer.
struct SProcessEntry {
    uint32_t nProcessId;
    uint32_t nParentProcessId;
    char16_t szExeFile[512];  // the executable's file name, terminated
};
static_assert(sizeof(SProcessEntry) == 1032, "process records are 1032 bytes");

class ISystemInformation : public virtual IBase {
public:
    // Each monitor call enumerates the monitors anew; the monitor calls
    // raise CError when no display can be reached.
    virtual int32_t getMonitorCount() = 0;
    virtual void getMonitorRect(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) = 0;
    // The primary monitor without the desktop's panels; all 0 without a
    // display.
    virtual void getWorkArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) = 0;
    virtual int32_t getMonitorBitsPerPixel(int32_t index) = 0;
    // A new list: count entries followed by one record of zero bytes. It
    // stays valid until the next call or the object's end.
    virtual const SProcessEntry* getProcesses(int32_t* count) = 0;
};

// The process-wide system information.
ISystemInformation* getSystemInformation();

namespace win32 {

struct SMonitorInfo {
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBitsPerPixel;
};

class CSystemInformation : public CObject, public virtual ISystemInformation {
public:
    CSystemInformation();
    ~CSystemInformation() override;

    int32_t getMonitorCount() override;
    void getMonitorRect(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
    void getWorkArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;
    int32_t getMonitorBitsPerPixel(int32_t index) override;
    const SProcessEntry* getProcesses(int32_t* count) override;

private:
    void enumerateMonitors();
    const SMonitorInfo& monitorAt(int32_t index, const char* method);

    std::vector<SMonitorInfo> m_monitors;
    int32_t m_nProcessCount = 0;
    std::unique_ptr<SProcessEntry[]> m_pProcesses;
};

// UTF-8 into a terminated UTF-16 field of capacity units, cut at a whole
// character; bytes that are no valid UTF-8 become U+FFFD.
void copyUTF8Name(char16_t* out, size_t capacity, const std::string& utf8);

}  // namespace win32
}  // namespace peru
