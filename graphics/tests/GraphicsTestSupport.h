// Test helpers of the graphics module: wx started without a display, a test
// element made through the element factory hook, the message of a raised wx
// error, and user locales for the unit and decimal-point tests.
#pragma once

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <string>

#include <wx/init.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/WXError.h"
#include "base/tests/SystemTestHelpers.h"
#include "graphics/GraphicElement.h"

namespace gtest_graphics {

using peru_test::CEnvironment;
using peru_test::CTempFolder;

class CWxEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};

// A plain element of a type id and custom type name of the test's choice.
class CTestElement : public graphics::CGraphicElement {
public:
    explicit CTestElement(int type = graphics::kGraphicText, const wxString& typeName = "test-element")
        : m_nType(type), m_sTypeName(typeName) {}
    int getType() const override { return m_nType; }
    wxString getCustomTypeName() const override { return m_sTypeName; }
    bool isEmpty() const override { return m_bEmpty; }
    bool hitTestPixel(int, int, const graphics::CPaintInfo&) const override { return m_bTransparent; }

    bool m_bEmpty = false;
    bool m_bTransparent = false;

private:
    int m_nType;
    wxString m_sTypeName;
};

// Answers test elements for names that begin with "test-"; the type id is
// kept from the last one asked for.
class CTestFactory : public peru::CObject, public graphics::IGraphicElementFactory {
public:
    peru::P<graphics::CGraphicElement> createElement(const wxString& name) override {
        ++m_nCalls;
        if (!name.StartsWith("test-")) return nullptr;
        return peru::makeObject<CTestElement>(graphics::kGraphicText, name);
    }
    int m_nCalls = 0;
};

// Registers a factory for one test.
class CFactoryScope {
public:
    CFactoryScope() : m_pFactory(peru::makeObject<CTestFactory>()) { graphics::setGraphicElementFactory(m_pFactory.get()); }
    ~CFactoryScope() { graphics::setGraphicElementFactory(nullptr); }
    CTestFactory& factory() { return *m_pFactory; }

private:
    peru::P<CTestFactory> m_pFactory;
};

inline peru::P<CTestElement> newTestElement(int type = graphics::kGraphicText, const wxString& typeName = "test-element") {
    return peru::makeObject<CTestElement>(type, typeName);
}

// The message of the wx error the call raises.
template <class F>
wxString errorOf(F&& f) {
    try {
        f();
    } catch (const wxutil::CWXError& error) {
        return error.getMessage();
    }
    return "(nothing raised)";
}

inline bool localeAvailable(const char* name) {
    locale_t locale = ::newlocale(LC_NUMERIC_MASK | LC_MEASUREMENT_MASK, name, locale_t(nullptr));
    if (!locale) return false;
    ::freelocale(locale);
    return true;
}

// "en_US.UTF-8" (inches, decimal point) and "de_DE.UTF-8" (metric, decimal
// comma) as the user's locales. When the system has not got them, locales
// with just these two categories are compiled with localedef into a
// temporary folder that LOCPATH names for the whole test program.
class CUserLocales {
public:
    static CUserLocales& instance() {
        static CUserLocales locales;
        return locales;
    }
    bool ready() const { return m_bReady; }

private:
    CUserLocales() {
        if (localeAvailable("en_US.UTF-8") && localeAvailable("de_DE.UTF-8")) {
            m_bReady = true;
            return;
        }
        if (m_folder.path().empty()) return;
        compile("en_US.UTF-8", "\".\"", "\",\"", 2);
        compile("de_DE.UTF-8", "\",\"", "\".\"", 1);
        ::setenv("LOCPATH", m_folder.path().c_str(), 1);
        m_bReady = localeAvailable("en_US.UTF-8") && localeAvailable("de_DE.UTF-8");
    }
    void compile(const std::string& name, const char* point, const char* separator, int measurement) {
        const std::string source = m_folder / (name + ".src");
        peru_test::writeFile(source, std::string("LC_NUMERIC\ndecimal_point ") + point + "\nthousands_sep " +
                                         separator + "\ngrouping 3;3\nEND LC_NUMERIC\nLC_MEASUREMENT\nmeasurement " +
                                         std::to_string(measurement) + "\nEND LC_MEASUREMENT\n");
        // The codeset of the name must be the locale's own. localedef warns
        // (exit status 1) about the categories left out.
        const std::string command = "localedef -c -f UTF-8 -i '" + source + "' '" + (m_folder / name) + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) return;
    }

    CTempFolder m_folder;
    bool m_bReady = false;
};

// The user's numbers and measures come from the named locales for one test.
class CUserLocaleScope {
public:
    CUserLocaleScope(const char* numeric, const char* measurement) {
        m_environment.set("LC_ALL", nullptr);
        m_environment.set("LANG", nullptr);
        m_environment.set("LC_NUMERIC", numeric);
        m_environment.set("LC_MEASUREMENT", measurement);
    }

private:
    CEnvironment m_environment;
};

#define REQUIRE_USER_LOCALES()                                                          \
    if (!gtest_graphics::CUserLocales::instance().ready())                              \
    GTEST_SKIP() << "en_US.UTF-8 and de_DE.UTF-8 are missing and localedef could not build them"

}  // namespace gtest_graphics
