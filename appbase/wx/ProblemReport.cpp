/*
 * Turns an HTML template and the application log into a report page and opens it on the desktop.
 * buildPage drives the work: it reads both files as bytes, repairs them to UTF-8, has fillTemplate
 * put escaped values in place of the placeholders, writes the result to a unique file, copies the
 * logo beside it and opens the page. The reads come before the output file is created, so a failed
 * read leaves nothing behind. A base-library error after that is logged and removes the page file
 * if it was already created.
 */
#include "appbase/wx/ProblemReport.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/LogManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/io/StreamManager.h"
#include "base/io/URIPath.h"
#include "base/object/Error.h"
#include "base/win32/System.h"

namespace common::wx {

namespace {

// Share modes of the reads: the template may be read by others, the log
// also written (it is the running program's own).
constexpr int kShareRead = 1;
constexpr int kShareReadWrite = 2;
// Creates or empties the page file.
constexpr int kCreateOrEmpty = 2;

// The length is passed explicitly, so the copy does not depend on finding a terminating null.
std::string toUtf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// The bytes as UTF-8 text: a sequence that is not UTF-8 becomes U+FFFD, and
// a leading byte-order mark goes, so that the page is UTF-8 throughout.
std::string repairUtf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    // Scanning starts behind the mark, so its three bytes are neither copied nor replaced.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        uint32_t least = 0;
        // The lead byte fixes the sequence length and the least code that length may carry.
        // Continuation bytes, 0xC0, 0xC1 and anything above 0xF4 match no case, so length stays 0
        // and the byte counts as invalid.
        if (c < 0x80) length = 1;
        else if (c >= 0xC2 && c <= 0xDF) length = 2, least = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) length = 3, least = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) length = 4, least = 0x10000;
        // This bounds check must come before the loop below, which reads bytes up to i + length -
        // 1 only while valid holds.
        bool valid = length > 0 && i + length <= bytes.size();
        uint32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects what the bit patterns alone let through: E0 80 80 decodes to 0, below the least
        // code 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000, past the
        // last code point.
        if (valid && length > 1) valid = code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out.append(bytes, i, length);
            i += length;
        } else {
            // Only one byte is skipped, so a valid sequence starting right after a bad byte is
            // still found. A text cut off after E2 82 therefore ends in two replacement
            // characters, one for each byte.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Each input character is looked at once, so the "&" of an entity just written is never
    // escaped again.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string localized(const char* key, const char* defaultText) {
    return toUtf8(peru::localizeToWx(peru::String(key), peru::String(defaultText)));
}

// The whole file at path, as bytes.
std::string readWhole(const wxString& path, int share) {
    // The file is read in chunks until read returns zero or less, so its size need not be known
    // beforehand. That suits the log, which can grow while it is being read.
    peru::P<peru::IURI> uri;
    peru::createURI(uri, wxutil::toPeruString(path));
    peru::P<peru::IInStream> in = peru::getStreamManager()->createInStream(uri.get(), share);
    std::string bytes;
    char chunk[65536];
    for (int n; (n = in->read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
    in->close();
    return bytes;
}

}  // namespace

CProblemReport::CProblemReport(const wxString& templatePath, const wxString& logoPath, const wxString& version,
                               const wxString& language, const wxString& productName, const wxString& productId,
                               const wxString& systemLanguage, const wxString& outputFolder)
    : m_sTemplatePath(templatePath),
      m_sLogoPath(logoPath),
      m_sVersion(version),
      m_sLanguage(language),
      m_sProductName(productName),
      m_sProductId(productId),
      m_sSystemLanguage(systemLanguage),
      m_sOutputFolder(outputFolder) {}

CProblemReport::~CProblemReport() = default;

std::string CProblemReport::fillTemplate(const std::string& page, const std::string& report) const {
    wxString title = m_bBeta ? peru::localizeToWx("common.wx.CProblemReport.Title.beta", "Beta Report: %APPNAME%")
                             : peru::localizeToWx("common.wx.CProblemReport.Title", "Problem Report: %APPNAME%");
    // The product name goes in before the title is escaped below, so markup characters in the name
    // are escaped along with the rest.
    title.Replace("%APPNAME%", m_sProductName);
    const std::pair<const char*, std::string> values[] = {
        {"#NAMEDESC#", localized("common.wx.CProblemReport.NameLabel", "Name:")},
        {"#EMAILDESC#", localized("common.wx.CProblemReport.EMailAddressLabel", "Email Address:")},
        {"#EMAILIMPORTANT#",
         localized("common.wx.CProblemReport.NeedEmailForAnswer",
                   "Please note that we can only answer your message if you provide your e-mail address.")},
        {"#THOUGHTSDESC#", localized("common.wx.CProblemReport.MessageLabel", "Your Message:")},
        {"#SYSTEMREPORTDESC#", localized("common.wx.CProblemReport.SystemReportLabel", "System Report:")},
        {"#REPORTTITLE#", toUtf8(title)},
        {"#TASKDESC#",
         localized("common.wx.CProblemReport.FillOutFields", "Please fill out all fields. Thank you for your work!")},
        {"#SUBMITCONTROLTEXT#", localized("common.wx.CProblemReport.SubmitButton", "Submit")},
        {"#ERRORTEXT#", localized("common.wx.CProblemReport.ResultError", "There was a problem sending your message!")},
        {"#SUCCESSTEXT#",
         localized("common.wx.CProblemReport.ResultSuccess",
                   "Thank you for your report. We will get back to you as soon as possible.")},
        {"#REPORT#", report},
        {"#THOUGHTS#", std::string()},
        {"#PRODUCT#", toUtf8(m_sProductId)},
        {"#VERSION#", toUtf8(m_sVersion)},
        {"#LANG#", toUtf8(m_sLanguage)},
        {"#SYSLANG#", toUtf8(m_sSystemLanguage)},
        {"#ENCODING#", "UTF-8"},
        {"#FORMACTION#", kFormAction},
        {"#FORMENCTYPE#", "application/x-www-form-urlencoded"},
        {"#TYPENAME#", localized("common.wx.CProblemReport.EnterName", "Please enter your name.")},
        {"#TYPEEMAIL#", localized("common.wx.CProblemReport.EnterEMail",
                                  "Please enter an email address so we can contact you if necessary.")},
        {"#INVALIDEMAIL#", localized("common.wx.CProblemReport.InvalidEmail",
                                     "The email address is not valid! Please enter a valid email address so we can "
                                     "contact you if necessary.")},
        {"#TYPEMESSAGE#", localized("common.wx.CProblemReport.EnterMessage", "Please enter a message.")},
    };
    std::vector<std::pair<std::string, std::string>> escaped;
    escaped.reserve(std::size(values));
    // Only the values are escaped; the template's own markup is copied as it stands. The report is
    // escaped here too, so log lines containing tags show up as text.
    for (const auto& [placeholder, value] : values) escaped.emplace_back(placeholder, escapeHtml(value));

    std::string out;
    // The extra eighth of the report's size leaves room for entities. It is only a guess to save
    // reallocations; the string still grows if more is needed.
    out.reserve(page.size() + report.size() + report.size() / 8);
    size_t copied = 0;
    // Here at is the search position and copied marks the end of the template text already
    // written. For "a#LANG#b", at is 1, so "a" and the value are appended, both positions move to
    // 7, and the final append adds "b". The search runs over page and never over out, which is why
    // a "#REPORT#" inside the log stays plain text.
    for (size_t at = page.find('#'); at != std::string::npos; at = page.find('#', at)) {
        // The order of the table does not matter: each name ends in "#", so "#REPORT#" cannot
        // match at the start of "#REPORTTITLE#".
        const auto match = std::find_if(escaped.begin(), escaped.end(), [&](const auto& entry) {
            return page.compare(at, entry.first.size(), entry.first) == 0;
        });
        // A "#" that starts no known placeholder, as in a colour such as "#fff", is ordinary text.
        // As copied stays put, it is written with the next stretch of template.
        if (match == escaped.end()) {
            ++at;
            continue;
        }
        out.append(page, copied, at - copied);
        out += match->second;
        at += match->first.size();
        copied = at;
    }
    out.append(page, copied, std::string::npos);
    return out;
}

void CProblemReport::buildPage(wxutil::CLogManager& logManager) {
    std::string page;
    try {
        // Without the template there is no page to show, so a failure is logged and ends the call
        // before any file is made. The log is read under the same rule below.
        page = repairUtf8(readWhole(m_sTemplatePath, kShareRead));
    } catch (...) {
        logManager.logException("read problemreport.html");
        return;
    }
    std::string report;
    try {
        report = repairUtf8(readWhole(logManager.getPath(), kShareReadWrite));
    } catch (...) {
        logManager.logException("read log.txt");
        return;
    }
    const std::string text = fillTemplate(page, report);

    // Both pointers are declared outside the try block because the handler at the end needs them
    // to delete a half-finished page.
    peru::P<peru::ISystem> system = peru::getSystem();
    peru::P<peru::IURI> pageUri;
    try {
        peru::P<peru::IURI> folder;
        // The folder path gets a closing slash because the logo's path is formed below by plain
        // concatenation: "/tmp/out" becomes "/tmp/out/", and then "/tmp/out/logo.png".
        const wxString folderPath = m_sOutputFolder.EndsWith("/") ? m_sOutputFolder : m_sOutputFolder + "/";
        peru::createURI(folder, wxutil::toPeruString(folderPath));
        pageUri = system->createUniqueFile(folder.get(), peru::String("cmn"), peru::String(".htm"));
        peru::P<peru::IOutStream> out =
            peru::getStreamManager()->createOutStream(pageUri.get(), 0, kCreateOrEmpty, false);
        out->writeFully(text.data(), static_cast<int>(text.size()));
        // The stream is closed before shellOpen, so that the program showing the page does not
        // meet a file still being written.
        out->close();

        if (!m_sLogoPath.empty()) {
            // The logo has its own try block so that a failed copy does not reach the outer
            // handler, which would delete a page that is otherwise complete.
            try {
                peru::P<peru::IURI> logo;
                peru::createURI(logo, wxutil::toPeruString(m_sLogoPath));
                if (system->fileExists(logo.get())) {
                    // The copy keeps the bare file name, "logo.png" for "/opt/misc/logo.png", and
                    // lands in the same folder as the page.
                    const wxString name = m_sLogoPath.AfterLast('/');
                    peru::P<peru::IURI> copy;
                    peru::createURI(copy, wxutil::toPeruString(folderPath + name));
                    system->copyFile(logo.get(), copy.get(), true);
                }
            } catch (const std::exception&) {
                // The page shows without its logo.
            }
        }
        system->shellOpen(pageUri.get());
    } catch (const peru::CException&) {
        logManager.logException("send problem report");
        // pageUri is still null if the error came before the unique file was created; then there
        // is nothing to delete. A failing delete is ignored, since the first error is already
        // logged.
        if (pageUri) {
            try {
                system->deleteFile(pageUri.get());
            } catch (const std::exception&) {
            }
        }
    }
}

}  // namespace common::wx
