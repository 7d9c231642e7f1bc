// The problem report: fills the page template of the misc folder with
// localized labels, facts about the product and the whole application log,
// writes it as a new "cmn<8 hex digits>.htm" page in the output folder and
// opens it in the desktop's browser. Sending the form is the page's business.
#pragma once

#include <string>

#include <wx/string.h>

#include "base/object/Base.h"

namespace wxutil {
class CLogManager;
}

namespace common::wx {

class CProblemReport : public peru::CObject {
public:
    // Where the page's form posts to.
    static constexpr const char* kFormAction = "https://support.vistalume.invalid/problemreport";

    CProblemReport(const wxString& templatePath, const wxString& logoPath, const wxString& version,
                   const wxString& language, const wxString& productName, const wxString& productId,
                   const wxString& systemLanguage, const wxString& outputFolder);
    ~CProblemReport() override;

    // Test builds: the page is titled a beta report.
    void setBeta(bool beta) { m_bBeta = beta; }

    // Builds, writes and opens the page. Its own failures go to the log as
    // exception entries and the call returns normally.
    void buildPage(wxutil::CLogManager& logManager);

    // The page text from the template and the log (both UTF-8): every
    // placeholder filled in one pass, each value escaped for HTML, so that
    // nothing inside a value is read as markup or as a placeholder.
    std::string fillTemplate(const std::string& page, const std::string& report) const;

private:
    wxString m_sTemplatePath;
    wxString m_sLogoPath;
    wxString m_sVersion;
    wxString m_sLanguage;
    wxString m_sProductName;
    wxString m_sProductId;
    wxString m_sSystemLanguage;
    wxString m_sOutputFolder;
    bool m_bBeta = false;
};

}  // namespace common::wx
