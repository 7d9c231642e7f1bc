// Lookups from other threads while the language changes get a pack text or
// the default, and never a freed one. Meant for ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "appbase/tests/LocaleTestSupport.h"

using namespace wxutil;

namespace {

[[maybe_unused]] auto* const g_locale = ::testing::AddGlobalTestEnvironment(new vltest::CLocaleEnvironment());

}  // namespace

TEST(LocaleThreadTest, LookupsDuringLanguageChanges) {
    vltest::CTempFolder folder;
    // Only the German pack has a text for "Close", so under French that lookup has to go on to
    // wx's catalogue.
    vltest::writePack(folder / "RivazAdozez-de.brlLang", u"de", u"RivazAdozez",
                      {{u"med.a", u"A de"}, {u"id:Close", u"Zumachen"}});
    vltest::writePack(folder / "RivazAdozez-fr.brlLang", u"fr", u"RivazAdozez", {{u"med.a", u"A fr"}});
    CLocaleManager* manager = CLocaleManager::getInstance();
    manager->setLocalePacks(wxString::FromUTF8(folder.path()), "RivazAdozez-", "RivazAdozez");
    ASSERT_TRUE(manager->setLanguage("de", true));

    // These are the results allowed at any moment, whichever language is set. "A default" is
    // needed because "en-us" has no pack.
    const std::set<std::string> keyed = {"A de", "A fr", "A default"};
    const std::set<std::string> catalogue = {"Abbrechen", "Annuler", "Cancel"};
    // "Schließen" is allowed for a lookup that meets wx's German catalogue without the pack text.
    const std::set<std::wstring> wide = {L"Zumachen", L"Fermer", L"Close", L"Schließen"};
    std::atomic<bool> stop{false};
    // The workers only count mismatches; the main thread checks the total once, after joining
    // them.
    std::atomic<int> wrong{0}, lookups{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                if (!keyed.count(peru::toStdString(peru::localize("med.a", "A default")))) ++wrong;
                if (!catalogue.count(peru::toStdString(peru::localize("id:Cancel", "Cancel")))) ++wrong;
                const wchar_t* close = manager->getStringById(L"Close", nullptr);
                // The null check must come first, because count() builds a std::wstring from the
                // pointer.
                if (!close || !wide.count(close)) ++wrong;
                ++lookups;
            }
        });
    }
    const char* const codes[] = {"de", "fr", "en-us", "fr-ca", "de-at"};
    // Five codes and a flag of period three give 15 combinations, so 60 rounds run through each of
    // them four times. The last round sets "de-at".
    for (int i = 0; i < 60; ++i) manager->setLanguage(codes[i % 5], i % 3 == 0);
    // Let the workers see the last language too.
    while (lookups.load() < 200) std::this_thread::yield();
    stop = true;
    // The workers use this function's locals by reference, so they must have ended before it
    // returns.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(wrong.load(), 0);
}
