// Language packs: chunk files of type "URESFILE" holding the texts of one
// program module in one language, with a header naming language, module
// and a comment.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "appbase/chf/ChunkFile.h"
#include "appbase/wxutil/LanguageTag.h"
#include "base/string/String.h"

namespace wxutil {

constexpr uint32_t kChunkLang = chf::makeChunkId("lang");
constexpr uint32_t kChunkApid = chf::makeChunkId("apid");
constexpr uint32_t kChunkCmnt = chf::makeChunkId("cmnt");
constexpr uint32_t kChunkRsid = chf::makeChunkId("RSID");
constexpr uint32_t kChunkStmp = chf::makeChunkId("STMP");
constexpr uint32_t kChunkData = chf::makeChunkId("data");
constexpr char kLanguagePackType[] = "URESFILE";

// On disk: a 32-bit count of UTF-16 units including the terminator, then
// the units. A count of 0 is an absent string.
struct PackString {
    bool present = false;
    std::u16string text;

    static PackString of(std::u16string value) { return {true, std::move(value)}; }
    // The empty string when absent.
    const std::u16string& orEmpty() const { return text; }
};

struct PackTextEntry {
    uint32_t hash = 0;
    PackString key;
    PackString text;
    PackString extra1;
    PackString extra2;
    uint32_t value = 0;
    PackTextEntry* next = nullptr;
};

// A chained hash table, only ever iterated.
class PackTextTable {
public:
    PackTextTable();
    void clear();
    void insert(std::unique_ptr<PackTextEntry> entry);
    int getCount() const { return static_cast<int>(m_entries.size()); }
    int getBucketCount() const { return static_cast<int>(m_buckets.size()); }
    static uint32_t hashKey(const std::u16string& key);

private:
    friend class PackTextIterator;
    void rehash(size_t bucketCount);
    std::vector<std::unique_ptr<PackTextEntry>> m_entries;
    std::vector<PackTextEntry*> m_buckets;
};

// Bucket by bucket from bucket 0, each chain from its head.
class PackTextIterator {
public:
    explicit PackTextIterator(const PackTextTable& table) : m_table(table) {}
    // Null at the end.
    const PackTextEntry* next();

private:
    const PackTextTable& m_table;
    size_t m_nBucket = 0;
    const PackTextEntry* m_pEntry = nullptr;
    bool m_bStarted = false;
};

struct LanguagePackReader {
    CLanguageTag tag;
    PackString languageTag, languageName, countryName;
    PackString moduleId, moduleExtra;
    PackString comment;
    PackTextTable table;

    const std::u16string& getModuleId() const { return moduleId.orEmpty(); }
    const std::u16string& getComment() const { return comment.orEmpty(); }
    const std::u16string& getLanguageName() const { return languageName.orEmpty(); }
    const std::u16string& getCountryName() const { return countryName.orEmpty(); }
};

// Every read raises on a missing file, a type other than "URESFILE" and
// damaged data; a count larger than the bytes left raises before anything
// is allocated.
void readLanguagePackHeader(LanguagePackReader& reader, const peru::String& path);
void readLanguagePackTexts(LanguagePackReader& reader, const peru::String& path);
void readLanguagePackHeaderChunks(LanguagePackReader& reader, chf::CChunkIterator* file);
// Steps on to the next chunk with the id whose children meet the filters
// (null for none): a leading "RSID" equal to rsid ignoring case, and no
// "lang" child or one whose tag matches language under the mode.
bool findChunk(chf::CChunkIterator* iterator, uint32_t id, const char16_t* rsid, const CLanguageTag* language,
               int mode);
void readPackString(PackString& string, chf::IStream* stream);
void readPackTextTable(PackTextTable& table, chf::IStream* stream);

// What a pack is built from.
struct SLanguagePackSource {
    std::u16string languageTag, languageName, countryName;
    std::u16string moduleId;
    std::u16string comment;
    std::vector<std::pair<std::u16string, std::u16string>> texts;
};

void writePackString(std::vector<uint8_t>& out, const PackString& string);
// Header chunks "lang", "apid", "cmnt", then one "STMP" with the "data" table.
void writeLanguagePack(const peru::String& path, const SLanguagePackSource& source);
void writeLanguagePack(chf::CChunkIterator* file, const SLanguagePackSource& source);

}  // namespace wxutil
