// What the time line's plug-in tests share: the environment of a program
// built beside the editor's data (a private temporary folder, the
// application's localizer, an Xvfb with the toolkit), small description
// files in a folder of the test's own, and XML elements as text.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "appbase/tests/LocaleTestSupport.h"
#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LocaleManager.h"

namespace timeline_test {

inline vltest::CTempFolder& home() {
    static vltest::CTempFolder folder;
    return folder;
}

inline const bool g_environment = [] {
    ::setenv("TMPDIR", home().path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home() / "config").c_str(), 1);
    return wxutil::installStringLocalizer();
}();

inline auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The element's name, then each attribute as name=value in document order,
// then its children in brackets.
inline std::string describe(const wxXmlNode* node) {
    std::string text = node->GetName().utf8_string();
    for (const wxXmlAttribute* a = node->GetAttributes(); a; a = a->GetNext())
        text += " " + a->GetName().utf8_string() + "=" + a->GetValue().utf8_string();
    std::string children;
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (!children.empty()) children += "; ";
        children += child->GetType() == wxXML_ELEMENT_NODE ? describe(child) : "'" + child->GetContent().utf8_string() + "'";
    }
    if (!children.empty()) text += " [" + children + "]";
    return text;
}

// The children of an element, each described, joined by "; ".
inline std::string describeChildren(const wxXmlNode* node) {
    std::string text;
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
        if (!text.empty()) text += "; ";
        text += describe(child);
    }
    return text;
}

// Whatever the toolkit's log is told while it lives; a message left for the
// toolkit would wait on a dialog at exit.
class CLogCapture : public wxLog {
public:
    CLogCapture() : m_pPrevious(wxLog::SetActiveTarget(this)) {}
    ~CLogCapture() override { wxLog::SetActiveTarget(m_pPrevious); }
    const std::string& text() const { return m_sText; }

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& message) override { m_sText += message.utf8_string() + "\n"; }

private:
    wxLog* m_pPrevious;
    std::string m_sText;
};

// A parsed element that the test owns.
class CElement {
public:
    explicit CElement(const std::string& xml) {
        wxStringInputStream input(wxString::FromUTF8(xml));
        EXPECT_TRUE(m_document.Load(input)) << xml;
    }
    wxXmlNode* get() const { return m_document.GetRoot(); }

private:
    wxXmlDocument m_document;
};

}  // namespace timeline_test
