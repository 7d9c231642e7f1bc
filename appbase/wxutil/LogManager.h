// The application log: one plain UTF-8 text file, opened, appended to and
// closed again for every entry, and begun with a report of the machine.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"

namespace wxutil {

class CLogManager : public peru::CObject {
public:
    // Stores the path and writes the start-up report.
    CLogManager(const wxString& path, const wxString& version, const wxString& name);
    ~CLogManager() override;

    // A headed entry "[time - category]\ntext\n", or the bare "text\n".
    // An entry that cannot be written is dropped without a word.
    void write(const wxString& category, const wxString& text, bool withHeader);
    void logText(const wxString& text);
    void logInfo(const wxString& text);
    void logException(const wxString& text);
    // A "file" entry with the file's name, then its content as a bare entry.
    void logFile(const wxFileName& file);

    void writeDisplayInfo();
    void writeProcessList();

    const wxString& getPath() const { return m_sPath; }

private:
    void writeStartupReport(const wxString& path, const wxString& version, const wxString& name);

    wxString m_sPath;
};

}  // namespace wxutil
