// The problem report: the page made from the shipped template (judged by
// xmllint and python3), its file name and encoding, the values it carries,
// escaping of the log, the logo copy, the one "open", and each failure's log
// entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/wx/ProblemReport.h"
#include "appbase/wxutil/LogManager.h"
#include "base/win32/SystemShell.h"

using common::wx::CProblemReport;
namespace fs = std::filesystem;

namespace {

[[maybe_unused]] auto* const g_locale = ::testing::AddGlobalTestEnvironment(new vltest::CLocaleEnvironment());

// Used to prove that none of these names is left in a finished page; a placeholder that is added
// to the template has to be added here for it to be checked.
const char* const kPlaceholders[] = {
    "#NAMEDESC#",    "#EMAILDESC#",   "#EMAILIMPORTANT#", "#THOUGHTSDESC#", "#SYSTEMREPORTDESC#", "#REPORTTITLE#",
    "#TASKDESC#",    "#SUBMITCONTROLTEXT#", "#ERRORTEXT#", "#SUCCESSTEXT#", "#REPORT#",           "#THOUGHTS#",
    "#PRODUCT#",     "#VERSION#",     "#LANG#",           "#SYSLANG#",      "#ENCODING#",         "#FORMACTION#",
    "#FORMENCTYPE#", "#TYPENAME#",    "#TYPEEMAIL#",      "#INVALIDEMAIL#", "#TYPEMESSAGE#"};

class ProblemReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_misc);
        fs::create_directories(m_out);
        // Works on a copy of the shipped template, so the tests notice when that file and the code
        // no longer fit together.
        fs::copy_file(std::string(SHIPPED_MISC_DIR) + "/problemreport.html", m_misc + "/problemreport.html");
        fs::copy_file(std::string(SHIPPED_MISC_DIR) + "/brindellLogo.png", m_misc + "/brindellLogo.png");
        {
            // The display entry is the one machine-dependent part of the log.
            vltest::CDisplayVariable none(nullptr);
            m_log = peru::makeObject<wxutil::CLogManager>(wxString::FromUTF8(m_folder / "med.log"), "1.0.0.14 (0001)",
                                                          "med.log");
        }
        // Replaces the program launcher by one that records the arguments, so no browser starts
        // and the tests can count the calls.
        m_oldLauncher = peru::win32::setShellLauncher(
            [this](const std::vector<std::string>& arguments) { m_opened.push_back(arguments); });
    }
    // The recording function holds a pointer to this fixture, so the old launcher must be back
    // before the fixture is destroyed.
    void TearDown() override { peru::win32::setShellLauncher(m_oldLauncher); }

    peru::P<CProblemReport> makeReport(const std::string& templatePath, const std::string& logoPath,
                                       const std::string& outputFolder) {
        return peru::makeObject<CProblemReport>(wxString::FromUTF8(templatePath), wxString::FromUTF8(logoPath),
                                                "1.0.0.14 (0001)", "en-us", "Brindell Vistalume", "0001", "en-us",
                                                wxString::FromUTF8(outputFolder));
    }
    peru::P<CProblemReport> makeReport() {
        return makeReport(m_misc + "/problemreport.html", m_misc + "/brindellLogo.png", m_out);
    }
    std::vector<std::string> pages() const {
        std::vector<std::string> found;
        // Only .htm files count as pages; the logo copy lies in the same folder and is left out.
        for (const auto& entry : fs::directory_iterator(m_out)) {
            if (entry.path().extension() == ".htm") found.push_back(entry.path().string());
        }
        return found;
    }
    std::string logText() const { return vltest::readFile(m_folder / "med.log"); }

    // Must stay ahead of m_misc and m_out: members are initialised in the order of declaration,
    // and both paths are made from this folder.
    vltest::CTempFolder m_folder;
    std::string m_misc = m_folder / "misc";
    std::string m_out = m_folder / "out";
    peru::P<wxutil::CLogManager> m_log;
    peru::win32::ShellLauncher m_oldLauncher;
    std::vector<std::vector<std::string>> m_opened;
};

// The value of the hidden form field.
std::string fieldValue(const std::string& page, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(page, m, std::regex("name=\"" + name + "\" value=\"([^\"]*)\""))) return "<none>";
    return m[1].str();
}

TEST_F(ProblemReportTest, ThePageIsAValidUtf8HtmlFileWithEveryValueFilled) {
    // The entry tries to end the text area, to start a script and to bring in placeholders. All of
    // it must come out as plain text.
    m_log->logText(wxString::FromUTF8("Grüße aus dem Log: </textarea><script>alert(\"x\")</script> & #VERSION# #REPORT#"));
    makeReport()->buildPage(*m_log);

    const std::vector<std::string> found = pages();
    ASSERT_EQ(found.size(), 1u);
    const std::string name = fs::path(found[0]).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("cmn[0-9A-Fa-f]{8}\\.htm"))) << name;
    const std::string page = vltest::readFile(found[0]);
    EXPECT_NE(page.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte-order mark";
    // Python's decode is strict: a single invalid byte raises an error, and the output is then not
    // "ok".
    EXPECT_EQ(vltest::commandOutput("python3 -c \"open('" + found[0] + "', 'rb').read().decode('utf-8'); print('ok')\" 2>&1"),
              "ok");
    // xmllint prints nothing when it has no complaint, so any warning in front of "rc=0" fails the
    // comparison too.
    EXPECT_EQ(vltest::commandOutput("xmllint --html --noout '" + found[0] + "' 2>&1; echo rc=$?"), "rc=0");

    // The log, escaped, in the report field; nothing in it was filled in.
    const std::string log = logText();
    const size_t reportAt = page.find("readonly>");
    ASSERT_NE(reportAt, std::string::npos);
    // The first closing tag after the start is the real end of the field, because the one in the
    // log is escaped. The 9 in the next line is the length of "readonly>".
    const size_t reportEnd = page.find("</textarea>", reportAt);
    const std::string report = page.substr(reportAt + 9, reportEnd - reportAt - 9);
    EXPECT_NE(report.find("Grüße aus dem Log: &lt;/textarea&gt;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; "
                          "&amp; #VERSION# #REPORT#"),
              std::string::npos)
        << report.substr(0, 500);
    EXPECT_EQ(report.find("Exception:"), std::string::npos);
    std::string outside = page;
    // The log keeps its "#VERSION#" and "#REPORT#" as text, so the report is cut out before the
    // rest of the page is searched for placeholders left over.
    outside.erase(reportAt, reportEnd - reportAt);
    for (const char* placeholder : kPlaceholders) EXPECT_EQ(outside.find(placeholder), std::string::npos) << placeholder;
    EXPECT_EQ(report.find('<'), std::string::npos);

    EXPECT_NE(page.find("<title>Problem Report: Brindell Vistalume</title>"), std::string::npos);
    // The product field carries the short code, while the title above shows the full product name.
    EXPECT_EQ(fieldValue(page, "product"), "0001");
    EXPECT_EQ(fieldValue(page, "version"), "1.0.0.14 (0001)");
    EXPECT_EQ(fieldValue(page, "lang"), "en-us");
    EXPECT_EQ(fieldValue(page, "syslang"), "en-us");
    EXPECT_NE(page.find("charset=UTF-8\""), std::string::npos);
    EXPECT_NE(page.find("action=\"https://support.vistalume.invalid/problemreport\" "
                        "enctype=\"application/x-www-form-urlencoded\" accept-charset=\"UTF-8\""),
              std::string::npos);
    EXPECT_NE(page.find("<label for=\"name\">Name:</label>"), std::string::npos);
    EXPECT_NE(page.find("<span id=\"text-success\">Thank you for your report. We will get back to you as soon as "
                        "possible.</span>"),
              std::string::npos);
    // The field for the user's message starts empty: its placeholder is filled with an empty text,
    // not left in place.
    EXPECT_NE(page.find("name=\"message\" rows=\"8\" cols=\"80\"></textarea>"), std::string::npos);

    // Opened once, by its path; the logo beside it.
    ASSERT_EQ(m_opened.size(), 1u);
    // The path is an argument of its own and not part of a command line, so it needs no quoting.
    EXPECT_EQ(m_opened[0], (std::vector<std::string>{"xdg-open", found[0]}));
    EXPECT_EQ(vltest::readFile(m_out + "/brindellLogo.png"), vltest::readFile(m_misc + "/brindellLogo.png"));
}

TEST_F(ProblemReportTest, TwoReportsMakeTwoPagesAndTheLogoReplacesAnOlderCopy) {
    // Puts a different file in the way, so the comparison below fails if the copy is left out
    // because the name is taken.
    vltest::writeFile(m_out + "/brindellLogo.png", "an older logo");
    makeReport()->buildPage(*m_log);
    EXPECT_EQ(vltest::readFile(m_out + "/brindellLogo.png"), vltest::readFile(m_misc + "/brindellLogo.png"));
    makeReport()->buildPage(*m_log);
    const std::vector<std::string> found = pages();
    ASSERT_EQ(found.size(), 2u);
    // Both reports go to the same folder, so the second must take a new name and not overwrite a
    // page that may still be open.
    EXPECT_NE(found[0], found[1]);
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_NE(m_opened[0], m_opened[1]);
}

TEST_F(ProblemReportTest, AMissingLogoIsSkipped) {
    // The logo is optional. Neither a path without a file nor an empty path, as used below, stops
    // the page, and neither leaves an exception in the log.
    makeReport(m_misc + "/problemreport.html", m_misc + "/noLogo.png", m_out)->buildPage(*m_log);
    EXPECT_EQ(pages().size(), 1u);
    EXPECT_EQ(m_opened.size(), 1u);
    EXPECT_FALSE(fs::exists(m_out + "/noLogo.png"));
    makeReport(m_misc + "/problemreport.html", "", m_out)->buildPage(*m_log);
    EXPECT_EQ(pages().size(), 2u);
    EXPECT_EQ(logText().find("Exception:"), std::string::npos);
}

TEST_F(ProblemReportTest, BetaReportsAreTitledSo) {
    auto report = makeReport();
    // Set before buildPage, since the title is filled in while the page is made.
    report->setBeta(true);
    report->buildPage(*m_log);
    ASSERT_EQ(pages().size(), 1u);
    EXPECT_NE(vltest::readFile(pages()[0]).find("<title>Beta Report: Brindell Vistalume</title>"), std::string::npos);
}

struct SFailureCase {
    const char* name;
    const char* templateName;
    const char* outputFolder;
    // This text becomes part of a pattern, and the "$" after it ties it to the last entry. Each
    // case therefore checks its own message, although both write to one log.
    const char* logged;
};

TEST_F(ProblemReportTest, EachFailureIsLoggedAndLeavesNoPage) {
    const SFailureCase cases[] = {
        {"missing template", "missing.html", "out", "read problemreport.html"},
        {"output folder gone", "problemreport.html", "gone", "send problem report"},
    };
    for (const SFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An output folder of "gone" does not exist. The report must fail with a log entry and
        // must not create it, which the check on that folder confirms.
        makeReport(m_misc + "/" + c.templateName, m_misc + "/brindellLogo.png", m_folder / c.outputFolder)
            ->buildPage(*m_log);
        EXPECT_TRUE(pages().empty());
        EXPECT_FALSE(fs::exists(m_folder / "gone"));
        EXPECT_TRUE(m_opened.empty());
        const std::string log = logText();
        EXPECT_TRUE(std::regex_search(log, std::regex(std::string("\\[[0-9:]+ - Error\\]\nException: ") + c.logged +
                                                      "\n$")))
            << log.substr(log.size() > 300 ? log.size() - 300 : 0);
    }
}

TEST_F(ProblemReportTest, AnUnreadableLogIsReportedAsSuch) {
    // The log manager's file is removed and a folder put in its place.
    const std::string path = m_folder / "gone.log";
    peru::P<wxutil::CLogManager> log;
    {
        vltest::CDisplayVariable none(nullptr);
        log = peru::makeObject<wxutil::CLogManager>(wxString::FromUTF8(path), "v", "n");
    }
    // The log holds no open file, so removing it leaves buildPage with nothing to read.
    fs::remove(path);
    makeReport()->buildPage(*log);
    EXPECT_TRUE(pages().empty());
    EXPECT_TRUE(m_opened.empty());
    // Writing the error entry creates the file again. regex_match shows that this entry is all it
    // holds, without the start-up report.
    EXPECT_TRUE(std::regex_match(vltest::readFile(path), std::regex("\\[[0-9:]+ - Error\\]\nException: read log.txt\n")))
        << vltest::readFile(path);
}

TEST_F(ProblemReportTest, PlaceholdersAreFilledInOnePassAndValuesEscaped) {
    auto report = makeReport();
    // No placeholders: the template as it was.
    const std::string plain = "<p>Kein Platzhalter # hier ## #UNKNOWN# Grüße</p>";
    // A single "#", a double one and a name that is not known stay as they are, and so does text
    // outside ASCII.
    EXPECT_EQ(report->fillTemplate(plain, "log"), plain);
    // A value is never read again, whatever it holds.
    EXPECT_EQ(report->fillTemplate("#REPORT#|#VERSION#|#PRODUCT##PRODUCT#", "#VERSION# #PRODUCT# <b>"),
              "#VERSION# #PRODUCT# &lt;b&gt;|1.0.0.14 (0001)|00010001");
    // Two empty values next to each other leave nothing behind.
    EXPECT_EQ(report->fillTemplate("#THOUGHTS##REPORT#", ""), "");
}

TEST_F(ProblemReportTest, InvalidUtf8InTheLogBecomesReplacementCharacters) {
    // Bytes no wxString can hold: written to the file behind the log's back.
    std::ofstream(m_folder / "med.log", std::ios::app) << "bad \xC3( and \xFF end\n";
    // The page is made from the bytes in the file, so text that never passed through the log
    // object has to be handled as well.
    makeReport()->buildPage(*m_log);
    ASSERT_EQ(pages().size(), 1u);
    const std::string page = vltest::readFile(pages()[0]);
    // 0xC3 opens a sequence that "(" cannot continue, so it alone is replaced and the bracket
    // stays. 0xFF cannot occur in UTF-8 at all and gives one replacement of its own.
    EXPECT_NE(page.find("bad \xEF\xBF\xBD( and \xEF\xBF\xBD end"), std::string::npos);
}

TEST_F(ProblemReportTest, LanguagePackTextsReplaceTheDefaultsAndAreEscaped) {
    const std::string packs = m_folder / "packs";
    fs::create_directories(packs);
    // The title holds a variable and characters that HTML reserves; the label holds quotation
    // marks. The email label is left out on purpose, so that its default can be checked below.
    vltest::writePack(packs + "/common-de-de.brlLang", u"de-de", u"common",
                      {{u"common.wx.CProblemReport.Title", u"Fehlerbericht: %APPNAME% <&>"},
                       {u"common.wx.CProblemReport.NameLabel", u"Name \"Vorname\":"}});
    wxutil::CLocaleManager* manager = wxutil::CLocaleManager::getInstance();
    manager->setLocalePacks(wxString::FromUTF8(packs), "common-", "common");
    ASSERT_TRUE(manager->setLanguage("de-de", false));
    makeReport()->buildPage(*m_log);
    // The manager is shared by the whole program, so the language is changed back before the first
    // assertion that could end the test early.
    manager->setLanguage("en-us", false);
    ASSERT_EQ(pages().size(), 1u);
    const std::string page = vltest::readFile(pages()[0]);
    // "%APPNAME%" is replaced by the product name, and the "<&>" from the pack is escaped like any
    // other value.
    EXPECT_NE(page.find("<title>Fehlerbericht: Brindell Vistalume &lt;&amp;&gt;</title>"), std::string::npos);
    EXPECT_NE(page.find("<label for=\"name\">Name &quot;Vorname&quot;:</label>"), std::string::npos);
    EXPECT_NE(page.find("<label for=\"email\">Email Address:</label>"), std::string::npos);
}

}  // namespace
