// The language the application speaks: pack groups of every module, the
// choice of the best pack per group, the process-wide text table, and the
// wx translations that make wx's own texts and XRC labels follow along.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/string.h>
#include <wx/thread.h>
#include <wx/translation.h>

#include "appbase/wxutil/LanguageTag.h"
#include "base/object/Localize.h"
#include "base/object/Pointer.h"
#include "base/object/StringLocalizer.h"

namespace wxutil {

// The header of one language pack, read once when its group is scanned.
class CLanguageInfo : public peru::CObject {
public:
    // Raises what reading the header raises.
    explicit CLanguageInfo(const wxString& path);

    const wxString& getPath() const { return m_sPath; }
    const wxString& getModuleId() const { return m_sModuleId; }
    const CLanguageTag& getLanguageTag() const { return m_tag; }
    const wxString& getLanguageText() const { return m_sLanguageText; }
    // English names from the tables; empty when not found.
    const wxString& getLanguageName() const { return m_sLanguageName; }
    const wxString& getCountryName() const { return m_sCountryName; }
    const wxString& getNativeLanguageName() const { return m_sNativeLanguageName; }
    const wxString& getNativeCountryName() const { return m_sNativeCountryName; }
    const wxString& getComment() const { return m_sComment; }

private:
    wxString m_sPath, m_sModuleId, m_sLanguageText, m_sLanguageName, m_sCountryName;
    wxString m_sNativeLanguageName, m_sNativeCountryName, m_sComment;
    CLanguageTag m_tag;
};

// Catalogue texts of the loaded packs: "id:" keys without their prefix.
using CatalogTexts = std::map<std::u16string, std::u16string>;

// One pack group: the packs of one module, in file-name order.
class CLocalePacks : public peru::CObject {
public:
    // Lists "<prefix>*.brlLang" in the folder; unreadable or foreign files
    // and packs of other modules are skipped.
    CLocalePacks(const wxString& folder, const wxString& prefix, const wxString& moduleName);

    const wxString& getModuleName() const { return m_sModuleName; }
    int getCount() const { return static_cast<int>(m_packs.size()); }
    peru::P<CLanguageInfo> getPack(int index) const { return m_packs.at(static_cast<size_t>(index)); }
    // Most leading subtags in common; among equals the least specific, then
    // the first. -1 when none shares a subtag.
    int findBestPack(const wxString& code) const;
    // Reads the whole pack before handing any text over; false on failure.
    // -1 loads nothing and answers true.
    bool loadPack(int index, peru::IStringLocalizer* localizer, CatalogTexts* catalog = nullptr) const;

private:
    wxString m_sModuleName;
    std::vector<peru::P<CLanguageInfo>> m_packs;
};

// A wx locale whose translations are wx's own catalogue overlaid by the
// packs' catalogue texts. The C library's locale is never switched.
class CLocale : public wxLocale, public peru::CObject {
public:
    CLocale(const wxString& canonicalName, const CatalogTexts& catalog);
    ~CLocale() override;

    // Routes wx requests through the locale manager (pack first).
    using wxLocale::GetString;
    const wxString& GetString(const wxString& text, const wxString& domain = wxEmptyString) const;
    // wx's own catalogue with the packs' catalogue texts first; the text
    // itself when neither has it. Safe from any thread.
    wxString catalogString(const wxString& text, const wxString& domain = wxEmptyString) const;
    // wx's own catalogue only.
    wxString wxCatalogString(const wxString& text) const;
    // Makes these translations the ones wx uses (main thread).
    void install();
    const wxString& getCanonicalName() const { return m_sCanonicalName; }

    static const char* packDomain() { return "vistalume-packs"; }

private:
    wxString m_sCanonicalName;
    std::string m_catalog;
    bool m_bWithPacks;
    wxTranslations* m_pTranslations;
};

class CMyStringLocalizer;

class CLocaleManager : public peru::CObject {
public:
    static CLocaleManager* getInstance();
    // Null once released at exit.
    static CLocaleManager* getInstanceUnlessReleased();
    CLocaleManager();
    ~CLocaleManager() override;

    // Registers a group unless one of that module name (ignoring case)
    // exists; the folder is scanned here, once.
    void setLocalePacks(const wxString& folder, const wxString& prefix, const wxString& moduleName);
    peru::P<CLocalePacks> findPackGroup(const wxString& moduleName) const;
    // Module names of the groups, in the order of registration.
    std::vector<wxString> getPackGroupNames() const;
    // Reloads the texts for the code; true when a group had a matching pack.
    bool setLanguage(const wxString& code, bool installLocale);
    wxString getLanguage() const;
    // "en-us" when the system's language is unknown, "C" or "POSIX".
    static CLanguageTag getSystemLanguageTag();

    void translate(peru::String& out, const peru::String& key, const peru::String& defaultText);
    peru::P<CMyStringLocalizer> getPackLocalizer();
    const wchar_t* getText(const peru::String& key, const char* text, const char* domain);
    const wchar_t* getTextById(const char* text, const char* domain);
    const wchar_t* getCatalogText(const char* text, const char* domain);
    const wchar_t* getString(const peru::String& key, const wchar_t* source, const wchar_t* domain);
    const wchar_t* getStringById(const wchar_t* source, const wchar_t* domain);
    // A pointer that stays valid until exit; null for the null text.
    const wchar_t* cacheText(const peru::String& text, bool copy);
    const wchar_t* cacheText(const wxString& text);

    peru::P<CLocale> getLocale() const;

private:
    using TextCache = std::map<std::u16string, wxString>;
    std::vector<peru::P<CLocalePacks>> m_groups;
    mutable std::mutex m_localeGuard;
    peru::P<CLocale> m_pLocale;
    wxString m_sLanguage;
    wxCriticalSection m_cacheSection;
    TextCache m_cache;
    // Maps of earlier languages: wx and callers may still hold their pointers.
    std::vector<TextCache> m_retiredCaches;
};

// The process-wide localizer of the application: answers from the packs.
class CMyStringLocalizer : public peru::CStringLocalizer {
public:
    peru::String localize(const peru::String& id, const peru::String& defaultText) override;
    // The table's own answer.
    peru::String lookup(const peru::String& id, const peru::String& defaultText) {
        return peru::CStringLocalizer::localize(id, defaultText);
    }
};

peru::P<peru::IStringLocalizer> createStringLocalizer();
// Registers createStringLocalizer with the base library; false when the
// process-wide localizer was made already.
bool installStringLocalizer();

}  // namespace wxutil

namespace peru {

// The localized text as a wxString.
wxString localizeToWx(const String& id, const String& defaultText);
void localizeToWx(wxString& out, const String& id, const String& defaultText);

}  // namespace peru

namespace wxutil {

// The localized text of a key, its English words where no language pack has it: the
// short form the windows' code calls.
inline wxString text(const char* key, const char* english) { return peru::localizeToWx(key, english); }

}  // namespace wxutil
