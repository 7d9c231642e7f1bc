/*
 * Turns messages, file contents and facts about the machine into entries of one text file. The
 * other members build a string and pass it, directly or through logInfo(), to write(), the one
 * place that touches the log file. Construction stores the path and then writes two headed
 * entries, the system report and the displays; the process list is written only on request. The
 * path is the only state kept between calls, so entries land in the order of the calls.
 */
#include "appbase/wxutil/LogManager.h"

#include <cstdio>

#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/wfstream.h>

#include "appbase/wxutil/StringConversion.h"
#include "base/io/URIPath.h"
#include "base/object/Error.h"
#include "base/string/StringFormat.h"
#include "base/win32/System.h"
#include "base/win32/SystemInformation.h"

namespace wxutil {

namespace {

// Binary megabytes in 64 bits, with the remainder cut off by the division: 8589934592 bytes are
// reported as 8192.
constexpr uint64_t kMegabyte = 1024 * 1024;

wxString folderPath(const peru::P<peru::IURI>& uri) { return toWxString(peru::uriToPath(uri.get(), true)); }

// Widens its argument to long long, so that the type matches "%lld" whatever integer type the
// caller holds.
wxString decimal(long long value) { return wxString::Format("%lld", value); }

}  // namespace

CLogManager::CLogManager(const wxString& path, const wxString& version, const wxString& name) {
    writeStartupReport(path, version, name);
}

CLogManager::~CLogManager() = default;

// Append mode creates a missing file and keeps what earlier runs wrote. The category is used only
// with a header, which is why the callers of bare entries pass an empty one.
void CLogManager::write(const wxString& category, const wxString& text, bool withHeader) {
    FILE* file = std::fopen(m_sPath.utf8_str(), "a");
    if (!file) return;
    if (withHeader) {
        // The UTF-8 buffers may live inside their strings: keep each string.
        const wxString now = wxDateTime::Now().FormatTime();
        const wxScopedCharBuffer body = text.utf8_str();
        const wxScopedCharBuffer kind = category.utf8_str();
        const wxScopedCharBuffer time = now.utf8_str();
        std::fprintf(file, "[%s - %s]\n%s\n", time.data(), kind.data(), body.data());
    } else {
        // The temporary UTF-8 buffer lives until the end of this statement, long enough for the
        // call.
        std::fprintf(file, "%s\n", text.utf8_str().data());
    }
    std::fflush(file);
    std::fclose(file);
}

void CLogManager::logText(const wxString& text) { write(wxString(), text, false); }

void CLogManager::logInfo(const wxString& text) { write("info", text, true); }

void CLogManager::logException(const wxString& text) { write("Error", "Exception: " + text, true); }

// The name is logged even when the file can't be read; the bare entry after it is then just an
// empty line.
void CLogManager::logFile(const wxFileName& file) {
    wxString content;
    {
        // A file that cannot be read leaves the content empty; wx would
        // otherwise report it on its own.
        wxLogNull quiet;
        // The inner scope closes the stream and ends wx's silence before the entries are written.
        wxFileInputStream in(file.GetFullPath());
        if (in.IsOk()) {
            wxStringOutputStream collected(&content);
            in.Read(collected);
        }
    }
    write("file", file.GetFullName(), true);
    write(wxString(), content, false);
}

void CLogManager::writeStartupReport(const wxString& path, const wxString& version, const wxString& name) {
    // Must come first: logInfo() below ends in write(), which opens this path.
    m_sPath = path;
    peru::P<peru::ISystem> system = peru::getSystem();
    peru::SOSVersion os;
    system->getOSVersion(os);
    const peru::String osName = system->getOSName();

    // The values are pushed in the order of the placeholders: the name, three version numbers, two
    // service pack numbers.
    peru::CStringFormat osLine(peru::String("OS: \"%s\"  Version: %d.%d.%d  SP: %d.%d"));
    osLine.pushString(osName);
    osLine.pushInt(os.nMajor, false);
    osLine.pushInt(os.nMinor, false);
    osLine.pushInt(os.nBuild, false);
    osLine.pushInt(os.nServicePackMajor, false);
    osLine.pushInt(os.nServicePackMinor, false);

    peru::SMemoryStatus memory;
    system->getMemoryStatus(memory);

    wxString report = version + " " + name;
    report << "\n\n" << toWxString(osLine.str()) << "\n";
    report << "Available physical memory:  " << decimal(memory.nAvailablePhysical / kMegabyte) << "  MB\n";
    report << "Total physical memory:      " << decimal(memory.nTotalPhysical / kMegabyte) << " MB\n";
    report << "Available virtual memory:   " << decimal(memory.nAvailableVirtual / kMegabyte) << " MB\n";
    report << "Total virtual memory:       " << decimal(memory.nTotalVirtual / kMegabyte) << " MB\n";
    report << "\n";
    report << "OSFolder:                   " << folderPath(system->getWindowsFolder()) << "\n";
    report << "TempFolder:                 " << folderPath(system->getTempFolder()) << "\n";
    report << "Processorcount:             " << decimal(system->getProcessorCount());
    // The report has no newline at its end because write() adds it.
    logInfo(report);
    writeDisplayInfo();
}

// The text grows step by step, so an exception midway keeps the monitors already listed and puts
// the error's text after them. The entry is written either way.
void CLogManager::writeDisplayInfo() {
    wxString text = "Displayinformation\n";
    // Without a reachable display the log still starts, and says why the
    // monitors are missing.
    try {
        peru::ISystemInformation* information = peru::getSystemInformation();
        const int32_t count = information->getMonitorCount();
        text << "Number of displays: " << count << "\n";
        for (int32_t i = 0; i < count; ++i) {
            int32_t x = 0, y = 0, width = 0, height = 0;
            information->getMonitorRect(i, &x, &y, &width, &height);
            text << "Monitor " << i << "\n";
            text << "x=" << x << " y=" << y << " width=" << width << " height=" << height << "\n";
        }
    } catch (const peru::CException& error) {
        text << toWxString(error.getText()) << "\n";
    }
    logInfo(text);
}

void CLogManager::writeProcessList() {
    wxString text = "Processlist\n";
    int32_t count = 0;
    const peru::SProcessEntry* list = peru::getSystemInformation()->getProcesses(&count);
    // A null list leaves the entry with its heading alone.
    for (int32_t i = 0; list && i < count; ++i) {
        const peru::SProcessEntry& entry = list[i];
        text << "ProcessId: " << decimal(entry.nProcessId) << " Parent: " << decimal(entry.nParentProcessId)
             << " Exename: " << toWxString(peru::String::copyOf(entry.szExeFile)) << "\n";
    }
    logInfo(text);
}

}  // namespace wxutil
