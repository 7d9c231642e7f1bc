// Pack folders for the locale tests, and the start of what the application
// does first: register its localizer, then start wx.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <wx/init.h>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LanguagePack.h"
#include "appbase/wxutil/LocaleManager.h"

namespace vltest {

using PackTexts = std::vector<std::pair<std::u16string, std::u16string>>;

inline void writePack(const std::string& path, const std::u16string& tag, const std::u16string& module,
                      const PackTexts& texts = {}) {
    wxutil::SLanguagePackSource source;
    source.languageTag = tag;
    source.languageName = u"native";
    source.moduleId = module;
    source.comment = u"test pack";
    source.texts = texts;
    wxutil::writeLanguagePack(peru::String::fromUTF8(path), source);
}

// The localizer creator first, then wx without a display.
class CLocaleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(wxutil::installStringLocalizer()) << "the localizer was made before the creator was installed";
        ASSERT_TRUE(wxInitialize());
        m_bStarted = true;
    }
    void TearDown() override {
        if (m_bStarted) wxUninitialize();
    }

private:
    bool m_bStarted = false;
};

}  // namespace vltest
