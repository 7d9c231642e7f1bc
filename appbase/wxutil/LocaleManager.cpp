/*
 * Finds the language packs that fit a language code, loads their texts and answers text lookups
 * from them and from wx's catalogues. Pack groups are registered first; setLanguage then picks one
 * pack per group, fills the string localizer and builds a gettext catalogue in memory for wx. A
 * lookup asks the localizer first, then the current locale, and falls back to the source or
 * default text. Lookups that return plain pointers take them from a cache that outlives a change
 * of language. The language and the locale are guarded by one lock, the cache by another.
 */
#include "appbase/wxutil/LocaleManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <wx/log.h>
#include <wx/uilocale.h>

#include "appbase/wxutil/LanguagePack.h"
#include "appbase/wxutil/LanguageTables.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/object/Cast.h"
#include "base/object/Singleton.h"

namespace wxutil {

namespace {

wxString fromU16(const std::u16string& text) { return toWxString(peru::String(text.c_str(), static_cast<int32_t>(text.size()))); }

std::u16string toU16(const wxString& text) { return peru::toU16String(toPeruString(text)); }

// The subtag as 8-bit text, or empty when it has characters beyond Latin-1.
std::string toLatin1(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c > 0xFF) return {};
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The name tables and the 8-bit source texts are ISO-8859-1, so the conversion is named instead of
// left to the current locale.
wxString fromLatin1(const char* text) { return wxString(text, wxConvISO8859_1); }

}  // namespace

// ---- CLanguageInfo

CLanguageInfo::CLanguageInfo(const wxString& path) : m_sPath(path) {
    LanguagePackReader reader;
    // Reads the header alone, which keeps listing the packs cheap; loadPack reads the texts. It
    // throws for a file that is no pack, and the folder scan catches that.
    readLanguagePackHeader(reader, toPeruString(path));
    m_tag = reader.tag;
    m_sLanguageText = fromU16(reader.tag.getText());
    m_sModuleId = fromU16(reader.getModuleId());
    m_sNativeLanguageName = fromU16(reader.getLanguageName());
    m_sNativeCountryName = fromU16(reader.getCountryName());
    m_sComment = fromU16(reader.getComment());
    // Subtag 0 exists even for a pack without a language. A first subtag that is neither two nor
    // three letters long, such as "x-klingon", finds no row and leaves the English name empty.
    const std::string language = toLatin1(m_tag.getSubtag(0));
    if (const int row = findLanguageIndex(language.c_str()); row >= 0) m_sLanguageName = fromLatin1(getLanguageTableName(row));
    if (m_tag.getSubtagCount() > 1) {
        const std::string country = toLatin1(m_tag.getSubtag(1));
        // The country is empty for a code like "de-" or one with characters beyond Latin-1, and is
        // then not looked up.
        if (const int row = country.empty() ? -1 : findCountryIndex(country.c_str()); row >= 0)
            m_sCountryName = fromLatin1(getCountryTableName(row));
    }
}

// ---- CLocalePacks

CLocalePacks::CLocalePacks(const wxString& folder, const wxString& prefix, const wxString& moduleName)
    : m_sModuleName(moduleName) {
    namespace fs = std::filesystem;
    const std::string prefixUtf8 = prefix.utf8_string();
    static const std::string kExtension = ".brlLang";
    std::error_code error;
    // The error_code forms keep a missing or unreadable folder from throwing; the group is then
    // just empty.
    for (fs::directory_iterator it(fs::path(folder.utf8_string()), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The length is tested first, so prefix and extension cannot overlap and the subtraction
        // below cannot wrap. With the prefix "app_" a name needs at least 4 + 8 = 12 characters.
        // Case matters in both comparisons.
        if (name.size() < prefixUtf8.size() + kExtension.size() || name.compare(0, prefixUtf8.size(), prefixUtf8) != 0 ||
            name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
            continue;
        std::error_code typeError;
        // Skips a folder that is named like a pack, and an entry whose type cannot be read.
        if (!it->is_regular_file(typeError)) continue;
        try {
            auto info = peru::makeObject<CLanguageInfo>(wxString::FromUTF8(it->path().string()));
            // An empty module name takes every readable pack. The module id is compared with case
            // here, while findPackGroup ignores case.
            if (moduleName.empty() || info->getModuleId() == moduleName) m_packs.push_back(info);
        } catch (const std::exception&) {
            // Not a pack, or a damaged one: it is simply not offered.
        }
    }
    // The directory's own order differs between file systems; the language
    // list shows the group in this order.
    std::sort(m_packs.begin(), m_packs.end(),
              [](const peru::P<CLanguageInfo>& a, const peru::P<CLanguageInfo>& b) { return a->getPath() < b->getPath(); });
}

// The pack with the most leading subtags in common wins, and among equals the one with the fewest
// subtags. For "de-ch" the packs "de-at" and "de" both score 1, so "de" wins; a pack "de-ch" would
// score 2 and beat both. A full tie goes to the first in path order. The result is -1 when nothing
// is in common.
int CLocalePacks::findBestPack(const wxString& code) const {
    const CLanguageTag wanted(toU16(code));
    int best = -1, bestScore = 0, bestCount = 0;
    for (size_t i = 0; i < m_packs.size(); ++i) {
        const CLanguageTag& tag = m_packs[i]->getLanguageTag();
        // A pack without a "lang" chunk is never chosen.
        if (tag.getText().empty()) continue;
        const int score = wanted.countCommonSubtags(tag);
        if (score == 0) continue;
        if (score > bestScore || (score == bestScore && tag.getSubtagCount() < bestCount)) {
            best = static_cast<int>(i);
            bestScore = score;
            bestCount = tag.getSubtagCount();
        }
    }
    return best;
}

bool CLocalePacks::loadPack(int index, peru::IStringLocalizer* localizer, CatalogTexts* catalog) const {
    // -1 is findBestPack's "no pack", which counts as nothing to do and not as a failure.
    if (index == -1) return true;
    try {
        LanguagePackReader reader;
        // The whole table is read before the first text is set, so a damaged file leaves localizer
        // and catalogue unchanged.
        readLanguagePackTexts(reader, toPeruString(getPack(index)->getPath()));
        PackTextIterator it(reader.table);
        while (const PackTextEntry* entry = it.next()) {
            if (!entry->key.present) continue;
            const std::u16string& key = entry->key.text;
            const std::u16string& text = entry->text.text;
            // A text of length 0 is the null text: it counts as missing.
            localizer->setText(peru::String(key.c_str(), static_cast<int32_t>(key.size())),
                               text.empty() ? peru::String(peru::null)
                                            : peru::String(text.c_str(), static_cast<int32_t>(text.size())));
            // Behind "id:" the key is the source text itself, so "id:Open" becomes the catalogue
            // entry "Open". A bare "id:" is left out, since the empty source text is reserved for
            // the header entry of a gettext catalogue.
            if (catalog && !text.empty() && key.size() > 3 && key.compare(0, 3, u"id:") == 0)
                (*catalog)[key.substr(3)] = text;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---- CLocale

namespace {

// A gettext catalogue in memory, built from the packs' catalogue texts.
std::string buildMessageCatalog(const CatalogTexts& texts) {
    std::vector<std::pair<std::string, std::string>> entries;
    // In gettext the translation of the empty text is the catalogue's header; its charset says
    // that the strings are UTF-8.
    entries.emplace_back("", "Content-Type: text/plain; charset=UTF-8\n");
    for (const auto& [source, translation] : texts)
        entries.emplace_back(fromU16(source).utf8_string(), fromU16(translation).utf8_string());
    // Gettext wants the originals in ascending byte order, so the sort comes after the conversion
    // to UTF-8. The empty header entry ends up first.
    std::sort(entries.begin(), entries.end());
    const uint32_t count = static_cast<uint32_t>(entries.size());
    // Seven 32-bit numbers make the 28 bytes of the head, and each string has a length and an
    // offset, 8 bytes, in its table. With one text plus the header entry, count is 2 and the
    // offsets are 28, 44 and 60.
    const uint32_t originals = 28, translations = originals + 8 * count, strings = translations + 8 * count;
    std::string out;
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i, v >>= 8) out.push_back(static_cast<char>(v & 0xFF));
    };
    put(0x950412de);
    put(0);
    put(count);
    put(originals);
    put(translations);
    // The hash table is optional in the format; its size is 0, so the offset after it refers to
    // nothing.
    put(0);
    put(strings);
    std::string pool;
    std::vector<uint32_t> table;
    // The length leaves out the terminating zero, though the zero is stored. Offsets count from
    // the start of the catalogue, hence the added strings.
    auto add = [&](const std::string& s) {
        table.push_back(static_cast<uint32_t>(s.size()));
        table.push_back(strings + static_cast<uint32_t>(pool.size()));
        pool += s;
        pool.push_back('\0');
    };
    // All originals go in before all translations, so the collected numbers are the two tables in
    // the order the head announces, with entry i of one belonging to entry i of the other.
    for (const auto& entry : entries) add(entry.first);
    for (const auto& entry : entries) add(entry.second);
    for (uint32_t v : table) put(v);
    return out + pool;
}

// Our domain comes from memory; every other from wx's files.
class CPackTranslationsLoader : public wxTranslationsLoader {
public:
    CPackTranslationsLoader(std::string catalog, wxString language)
        : m_catalog(std::move(catalog)), m_sLanguage(std::move(language)) {}

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
        if (domain == CLocale::packDomain()) {
            // The buffer borrows the bytes of m_catalog without copying them. That is why the
            // loader keeps its own copy of the catalogue instead of a reference to the caller's
            // string.
            return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(m_catalog.data(), m_catalog.size()),
                                                domain);
        }
        return m_files.LoadCatalog(domain, lang);
    }

    wxArrayString GetAvailableTranslations(const wxString& domain) const override {
        if (domain == CLocale::packDomain()) {
            wxArrayString languages;
            // Our domain is offered in the one language this loader was made for, so wx's search
            // for an available translation arrives at it.
            languages.push_back(m_sLanguage);
            return languages;
        }
        return m_files.GetAvailableTranslations(domain);
    }

private:
    std::string m_catalog;
    wxString m_sLanguage;
    wxFileTranslationsLoader m_files;
};

}  // namespace

namespace {

wxTranslations* makeTranslations(const wxString& canonicalName, const std::string& catalog, bool withPacks) {
    // Silences wx's log messages, such as those about catalogues that are not there, until the
    // function returns.
    wxLogNull quiet;
    auto* translations = new wxTranslations();
    // Language and loader must be set before catalogues are added, because adding one loads it at
    // once through both. The translations object takes over the loader, and the caller owns the
    // translations.
    translations->SetLanguage(canonicalName);
    translations->SetLoader(new CPackTranslationsLoader(catalog, canonicalName));
    translations->AddStdCatalog();
    // Added last, so it is searched first.
    if (withPacks) translations->AddCatalog(CLocale::packDomain(), wxLANGUAGE_UNKNOWN);
    return translations;
}

}  // namespace

// Members are initialised in the order of their declaration, so m_catalog and m_bWithPacks must be
// declared before m_pTranslations, which is made from them. The flag is taken from the texts
// because the built catalogue always has its header entry and is never empty.
CLocale::CLocale(const wxString& canonicalName, const CatalogTexts& catalog)
    : m_sCanonicalName(canonicalName), m_catalog(buildMessageCatalog(catalog)), m_bWithPacks(!catalog.empty()),
      m_pTranslations(makeTranslations(canonicalName, m_catalog, m_bWithPacks)) {}

CLocale::~CLocale() { delete m_pTranslations; }

// wx owns what it is given and deletes it at the next change; our own copy
// stays for lookups from other threads while wx switches.
void CLocale::install() { wxTranslations::Set(makeTranslations(m_sCanonicalName, m_catalog, m_bWithPacks)); }

// Returns a reference to a string kept per thread: it stays valid across threads, but the next
// call on the same thread overwrites it.
const wxString& CLocale::GetString(const wxString& text, const wxString& domain) const {
    const wchar_t* answer =
        CLocaleManager::getInstance()->getStringById(text.wc_str(), domain.empty() ? nullptr : domain.wc_str());
    // The cache keeps the wxString alive until exit.
    static thread_local wxString s_answer;
    s_answer = answer ? wxString(answer) : text;
    return s_answer;
}

namespace {
// A lookup off the UI thread makes wx set up per-thread logging state on
// first use, without a lock of its own; one lookup at a time keeps it sound.
std::mutex g_wxLookupGuard;
}  // namespace

// Asks this object's own translations and not the installed ones, which wx may be replacing at
// that moment. The result is copied while the lock is held; without a translation the text itself
// comes back.
wxString CLocale::catalogString(const wxString& text, const wxString& domain) const {
    std::lock_guard<std::mutex> lock(g_wxLookupGuard);
    const wxString* found = m_pTranslations->GetTranslatedString(text, domain);
    return found ? *found : text;
}

wxString CLocale::wxCatalogString(const wxString& text) const {
    std::lock_guard<std::mutex> lock(g_wxLookupGuard);
    // The first domain that knows the text answers; the pack domain is not asked here.
    for (const char* domain : {"wxstd-3.2", "wxstd"}) {
        if (const wxString* found = m_pTranslations->GetTranslatedString(text, domain)) return *found;
    }
    return text;
}

// ---- CLocaleManager

namespace {

peru::P<CLocaleManager> createLocaleManager() { return peru::makeObject<CLocaleManager>(); }
using LocaleManagerSingleton = peru::TSingleton<CLocaleManager, &createLocaleManager>;

}  // namespace

CLocaleManager* CLocaleManager::getInstance() { return LocaleManagerSingleton::get(); }

CLocaleManager* CLocaleManager::getInstanceUnlessReleased() { return LocaleManagerSingleton::getUnlessReleased(); }

CLocaleManager::CLocaleManager() = default;

CLocaleManager::~CLocaleManager() = default;

void CLocaleManager::setLocalePacks(const wxString& folder, const wxString& prefix, const wxString& moduleName) {
    // A second call for a module, in any case of letters, changes nothing, even with another
    // folder or prefix. The folder is scanned once, here; texts are loaded only by the next
    // setLanguage.
    if (findPackGroup(moduleName)) return;
    m_groups.push_back(peru::makeObject<CLocalePacks>(folder, prefix, moduleName));
}

peru::P<CLocalePacks> CLocaleManager::findPackGroup(const wxString& moduleName) const {
    for (const auto& group : m_groups) {
        if (group->getModuleName().CmpNoCase(moduleName) == 0) return group;
    }
    return nullptr;
}

std::vector<wxString> CLocaleManager::getPackGroupNames() const {
    std::vector<wxString> names;
    for (const auto& group : m_groups) names.push_back(group->getModuleName());
    return names;
}

// The steps build on each other: drop the old texts, retire the cache, load the best pack of each
// group, then build and publish the locale. True means that at least one group had a pack that
// fits the code.
bool CLocaleManager::setLanguage(const wxString& code, bool installLocale) {
    {
        // Held just for the assignment, so getLanguage on other threads does not wait while packs
        // are read.
        std::lock_guard<std::mutex> lock(m_localeGuard);
        m_sLanguage = code;
    }
    peru::P<CMyStringLocalizer> localizer = getPackLocalizer();
    // Without this, keys that the new packs lack would still answer in the old language.
    localizer->clear();
    {
        wxCriticalSectionLocker lock(m_cacheSection);
        if (!m_cache.empty()) {
            // Callers may hold pointers that cacheText gave out, so the old strings are kept and
            // not destroyed. The clear below makes the cache surely empty, as a moved-from
            // container has no specified content.
            m_retiredCaches.push_back(std::move(m_cache));
            m_cache.clear();
        }
    }
    bool matched = false;
    CatalogTexts catalog;
    for (const auto& group : m_groups) {
        const int best = group->findBestPack(code);
        if (best < 0) continue;
        // The groups share one catalogue: where two packs translate the same source text, the
        // later group's translation replaces the earlier one.
        group->loadPack(best, localizer.get(), &catalog);
        matched = true;
    }
    // Up to here only the pack texts have changed. Without installLocale the gathered catalogue is
    // dropped and the current locale stays.
    if (!installLocale) return matched;

    // Turns the code into wx's form: "de-ch" becomes "de_CH". Everything after the first
    // underscore is raised to capitals, while a code without one stays as it is.
    wxString wxName = code;
    wxName.Replace("-", "_");
    if (const int underscore = wxName.Find('_'); underscore != wxNOT_FOUND)
        wxName = wxName.Left(underscore + 1) + wxName.Mid(underscore + 1).Upper();
    const wxLanguageInfo* info = wxLocale::FindLanguageInfo(wxName);
    // An unknown code falls back to the system's default language for wx's own texts; the pack
    // texts already loaded are not affected.
    if (!info) info = wxLocale::GetLanguageInfo(wxLANGUAGE_DEFAULT);
    const wxString canonical = info ? info->CanonicalName : wxName;
    auto locale = peru::makeObject<CLocale>(canonical, catalog);
    locale->install();
    // Declared outside the locked block so that, if this is the last reference, the old locale is
    // destroyed after the lock has been released.
    peru::P<CLocale> previous;
    {
        std::lock_guard<std::mutex> lock(m_localeGuard);
        previous = m_pLocale;
        m_pLocale = locale;
    }
    return matched;
}

wxString CLocaleManager::getLanguage() const {
    std::lock_guard<std::mutex> lock(m_localeGuard);
    return m_sLanguage;
}

// Hands out a counted reference, so a lookup can finish on its locale while setLanguage puts
// another in place. Null until a locale has been installed.
peru::P<CLocale> CLocaleManager::getLocale() const {
    std::lock_guard<std::mutex> lock(m_localeGuard);
    return m_pLocale;
}

CLanguageTag CLocaleManager::getSystemLanguageTag() {
    static const CLanguageTag kEnglish(u"en-us");
    // The first variable that is set and not empty decides, in the order of precedence POSIX gives
    // them; hence the break. "C", "POSIX" and names like "C.UTF-8" name no real language and give
    // "en-us".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        const std::string name = value;
        if (name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0) return kEnglish;
        break;
    }
    // wxLocale's answer needs the system locale to be generated; wx's UI
    // locale reads the same variables without that.
    const int language = wxUILocale::GetSystemLanguage();
    if (language == wxLANGUAGE_UNKNOWN || language == wxLANGUAGE_DEFAULT) return kEnglish;
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
    if (!info || info->CanonicalName.empty()) return kEnglish;
    // Turns wx's form into that of the packs: "sr_RS@latin" becomes "sr-rs".
    wxString name = info->CanonicalName.BeforeFirst('@').Lower();
    name.Replace("_", "-");
    return CLanguageTag(toU16(name));
}

peru::P<CMyStringLocalizer> CLocaleManager::getPackLocalizer() {
    return peru::P<CMyStringLocalizer>(peru::cast<CMyStringLocalizer>(peru::getStringLocalizer()));
}

void CLocaleManager::translate(peru::String& out, const peru::String& key, const peru::String& defaultText) {
    // The null default lets a missing text be told from one that was found; a pack text of length
    // 0 was stored as null and counts as missing too.
    peru::String found = getPackLocalizer()->lookup(key, peru::String(peru::null));
    if (!found->isNull()) {
        out = found;
        return;
    }
    const std::u16string keyText = peru::toU16String(key);
    // The catalogues are asked only when the key is "id:" plus the default text, for then the
    // default is the source text. Key "id:Open" with default "Open" is looked up; key "open" with
    // the same default returns the default. The prefix test must come first: it proves that the
    // key has three characters, without which the comparison from position 3 could throw.
    if (keyText.compare(0, 3, u"id:") == 0 && !defaultText->isNull() &&
        keyText.compare(3, std::u16string::npos, peru::toU16String(defaultText)) == 0) {
        if (peru::P<CLocale> locale = getLocale()) {
            out = toPeruString(locale->catalogString(toWxString(defaultText)));
            return;
        }
    }
    out = defaultText;
}

// Gives a pointer that callers may keep: equal texts share one entry, and setLanguage moves old
// caches aside instead of freeing them. Each distinct text therefore stays in memory. A null text
// gives a null pointer.
const wchar_t* CLocaleManager::cacheText(const peru::String& text, bool) {
    if (text->isNull()) return nullptr;
    std::u16string key = peru::toU16String(text);
    wxCriticalSectionLocker lock(m_cacheSection);
    auto it = m_cache.find(key);
    if (it == m_cache.end()) {
        wxString value = toWxString(text);
        it = m_cache.emplace(std::move(key), std::move(value)).first;
    }
    return it->second.wc_str();
}

const wchar_t* CLocaleManager::cacheText(const wxString& text) { return cacheText(toPeruString(text), true); }

const wchar_t* CLocaleManager::getString(const peru::String& key, const wchar_t* source, const wchar_t* domain) {
    peru::String found = getPackLocalizer()->lookup(key, peru::String(peru::null));
    if (!found->isNull()) return cacheText(found, false);
    // A null source or domain becomes an empty string; with an empty domain wx searches all loaded
    // catalogues.
    const wxString sourceText(source ? source : L"");
    const wxString domainText(domain ? domain : L"");
    peru::P<CLocale> locale = getLocale();
    // Before the first locale is installed the source text itself is the answer. It goes through
    // the cache as well, so the pointer does not depend on the caller's buffer.
    return cacheText(locale ? locale->catalogString(sourceText, domainText) : sourceText);
}

const wchar_t* CLocaleManager::getStringById(const wchar_t* source, const wchar_t* domain) {
    // Builds the key form that loadPack recognises: the source "Open" is looked up as "id:Open".
    return getString(toPeruString(wxString("id:") + wxString(source ? source : L"")), source, domain);
}

// Differs from getString in the fallback: a text missing from the packs is searched in wx's own
// domains alone.
const wchar_t* CLocaleManager::getText(const peru::String& key, const char* text, const char* domain) {
    peru::String found = getPackLocalizer()->lookup(key, peru::String(peru::null));
    if (!found->isNull()) return cacheText(found, false);
    return getCatalogText(text, domain);
}

const wchar_t* CLocaleManager::getTextById(const char* text, const char* domain) {
    return getText(peru::String("id:") + peru::String(text ? text : ""), text, domain);
}

const wchar_t* CLocaleManager::getCatalogText(const char* text, const char* domain) {
    const wxString sourceText = fromLatin1(text ? text : "");
    peru::P<CLocale> locale = getLocale();
    return cacheText(locale ? locale->wxCatalogString(sourceText) : sourceText);
}

// ---- the application's localizer

peru::String CMyStringLocalizer::localize(const peru::String& id, const peru::String& defaultText) {
    // Texts asked for while the process exits, after the manager is gone.
    CLocaleManager* manager = CLocaleManager::getInstanceUnlessReleased();
    if (!manager) return lookup(id, defaultText);
    peru::String out;
    // The manager comes back to the localizer through lookup and not through localize, which would
    // call translate again without end.
    manager->translate(out, id, defaultText);
    return out;
}

peru::P<peru::IStringLocalizer> createStringLocalizer() { return peru::makeObject<CMyStringLocalizer>(); }

// getPackLocalizer casts the process-wide localizer to CMyStringLocalizer, so this creator has to
// be set before that localizer is first made.
bool installStringLocalizer() { return peru::setStringLocalizerCreator(&createStringLocalizer); }

}  // namespace wxutil

namespace peru {

wxString localizeToWx(const String& id, const String& defaultText) { return wxutil::toWxString(localize(id, defaultText)); }

void localizeToWx(wxString& out, const String& id, const String& defaultText) { out = localizeToWx(id, defaultText); }

}  // namespace peru
