/*
 * Reads and writes language packs on top of the chunk-file layer. A read goes from openPack, which
 * checks the file type, through the header chunks to the STMP chunks, whose data child fills the
 * hash table; the writer lays out the same chunks in the order the reader needs. The position of
 * the chunk iterator is shared state: findChunk only moves forward and stops on its hit, so
 * callers reset before a fresh search and open the data straight after it. Counts read from the
 * file are checked against the bytes left before memory is allocated for them.
 */
#include "appbase/wxutil/LanguagePack.h"

#include <cstring>

#include "base/object/Localize.h"

namespace wxutil {

using chf::TRef;

namespace {

// Puts the value together byte by byte, lowest first, so the result does not depend on the byte
// order of the machine.
uint32_t readUInt32(chf::IStream* stream) {
    uint8_t b[4];
    stream->read(b, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// The counterpart of readUInt32: 0x0102 is appended as 02 01 00 00.
void putUInt32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i, v >>= 8) out.push_back(static_cast<uint8_t>(v));
}

// Clamped at 0, so at or past the end of the stream any nonzero count fails the callers' checks.
int64_t bytesLeft(chf::IStream* stream) {
    const int64_t left = stream->getSize() - stream->getPosition();
    return left > 0 ? left : 0;
}

chf::CChunkFile* openPack(const peru::String& path) {
    chf::CChunkFile* file = chf::openChunkFile(path);
    // The size includes the terminating zero, so nine bytes are compared and a longer type that
    // merely starts with the same letters is refused.
    if (std::memcmp(file->getType(), kLanguagePackType, sizeof kLanguagePackType) != 0) {
        // No TRef holds the file yet, so it has to be released by hand before the throw. On
        // success the reference passes to the caller.
        file->release();
        throw std::runtime_error("not a language pack");
    }
    return file;
}

}  // namespace

// ---- table

PackTextTable::PackTextTable() : m_buckets(1000, nullptr) {}

// Also goes back to 1000 buckets after growth. The chains hold plain pointers into m_entries, so
// both must be emptied together.
void PackTextTable::clear() {
    m_entries.clear();
    m_buckets.assign(1000, nullptr);
}

// Worked for "ab": 'a' gives 0 ^ 97 = 97, then 'b' gives 97 ^ (3104 + 24 + 98) = 3323, which is
// bucket 323 of 1000. The right shift is done on a signed value and copies the top bit in; an
// unsigned shift would change the hashes from 0x80000000 on, and with them the order of iteration.
uint32_t PackTextTable::hashKey(const std::u16string& key) {
    uint32_t h = 0;
    for (char16_t c : key) {
        const int32_t s = static_cast<int32_t>(h);
        h ^= (h << 5) + static_cast<uint32_t>(s >> 2) + c;
    }
    return h;
}

// Equal keys are not looked for: both entries stay, the newer one nearer the head of the chain.
// m_entries owns the entry while the chains only point to it; moving the unique_ptr leaves its
// address as it is. The 801st entry is the first to grow the table, since 801 * 5 exceeds 1000 *
// 4.
void PackTextTable::insert(std::unique_ptr<PackTextEntry> entry) {
    entry->hash = hashKey(entry->key.text);
    PackTextEntry*& head = m_buckets[entry->hash % m_buckets.size()];
    entry->next = head;
    head = entry.get();
    m_entries.push_back(std::move(entry));
    // More than 0.8 entries per bucket doubles the buckets.
    if (m_entries.size() * 5 > m_buckets.size() * 4) rehash(m_buckets.size() * 2);
}

// Relinks the entries by their stored hashes without copying them. Each goes to the head of its
// new chain, so two entries that share a bucket before and after swap their order.
void PackTextTable::rehash(size_t bucketCount) {
    std::vector<PackTextEntry*> buckets(bucketCount, nullptr);
    for (PackTextEntry* head : m_buckets) {
        while (head) {
            // Taken first, because the link is overwritten two lines on.
            PackTextEntry* next = head->next;
            PackTextEntry*& slot = buckets[head->hash % bucketCount];
            head->next = slot;
            slot = head;
            head = next;
        }
    }
    m_buckets.swap(buckets);
}

// m_bStarted tells "not begun" from "at the end", as m_pEntry is null in both. Further calls at
// the end keep returning null. The table must not change during the walk, since rehash relinks the
// entries and clear destroys them.
const PackTextEntry* PackTextIterator::next() {
    if (m_bStarted && m_pEntry) m_pEntry = m_pEntry->next;
    if (!m_bStarted) {
        m_bStarted = true;
        // Bucket 0 is taken here because the loop below steps to the next bucket before it looks.
        m_pEntry = m_table.m_buckets.empty() ? nullptr : m_table.m_buckets[0];
    }
    while (!m_pEntry && ++m_nBucket < m_table.m_buckets.size()) m_pEntry = m_table.m_buckets[m_nBucket];
    return m_pEntry;
}

// ---- reading

void readPackString(PackString& string, chf::IStream* stream) {
    // A count of 1 is a present but empty string, 0 an absent one. A count of 3 takes six bytes
    // and yields two characters.
    const uint32_t count = readUInt32(stream);
    string.present = count != 0;
    string.text.clear();
    if (count == 0) return;
    if (static_cast<int64_t>(count) > bytesLeft(stream) / 2) throw chf::CDamagedError("a string runs past its chunk");
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    stream->read(bytes.data(), static_cast<int32_t>(bytes.size()));
    // The last unit is the terminator whatever the file holds there.
    string.text.resize(count - 1);
    for (uint32_t i = 0; i + 1 < count; ++i) string.text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

void readPackTextTable(PackTextTable& table, chf::IStream* stream) {
    table.clear();
    const uint32_t count = readUInt32(stream);
    // The smallest entry: its value and four absent strings.
    constexpr int64_t kSmallestEntry = 4 + 4 * 4;
    // With 40 bytes left at most two entries are accepted. This only bounds the count; the strings
    // of each entry check their own lengths.
    if (static_cast<int64_t>(count) > bytesLeft(stream) / kSmallestEntry)
        throw chf::CDamagedError("a text table holds more entries than bytes");
    for (uint32_t i = 0; i < count; ++i) {
        auto entry = std::make_unique<PackTextEntry>();
        // The order of these reads is the file format and has to match writeLanguagePack.
        entry->value = readUInt32(stream);
        readPackString(entry->key, stream);
        readPackString(entry->text, stream);
        readPackString(entry->extra1, stream);
        readPackString(entry->extra2, stream);
        table.insert(std::move(entry));
    }
}

// The search starts after the current chunk, so repeated calls walk through all hits. On true the
// iterator stands on the hit, ready for openData or openChildren.
bool findChunk(chf::CChunkIterator* iterator, uint32_t id, const char16_t* rsid, const CLanguageTag* language,
               int mode) {
    while (iterator->next()) {
        if (iterator->getId() != id) continue;
        // Without filters the children are not opened, which lets the search stop at chunks that
        // hold plain data.
        if (!rsid && !language) return true;
        TRef<chf::CChunkIterator> children(iterator->openChildren());
        bool rsidMet = rsid == nullptr, sawLang = false, langMet = false, leading = true;
        while (children->next()) {
            const uint32_t childId = children->getId();
            // RSID children count only before the first child of another kind, and one match among
            // them is enough. An absent string matches nothing, not even an empty rsid.
            if (childId == kChunkRsid && leading && !rsidMet) {
                TRef<chf::CChunkStream> data(children->openData());
                PackString value;
                readPackString(value, data.get());
                rsidMet = value.present && peru::compareNoCaseUnicode(value.text.c_str(), rsid) == 0;
            } else if (childId != kChunkRsid) {
                leading = false;
            }
            if (childId == kChunkLang && language) {
                sawLang = true;
                TRef<chf::CChunkStream> data(children->openData());
                PackString tagText;
                readPackString(tagText, data.get());
                if (CLanguageTag(tagText.text).matches(*language, mode)) langMet = true;
            }
        }
        // A chunk without a lang child fits every language; with several, one match is enough.
        if (rsidMet && (!language || !sawLang || langMet)) return true;
    }
    return false;
}

void readLanguagePackHeaderChunks(LanguagePackReader& reader, chf::CChunkIterator* file) {
    file->reset();
    while (file->next()) {
        const uint32_t id = file->getId();
        if (id == kChunkLang) {
            TRef<chf::CChunkStream> data(file->openData());
            readPackString(reader.languageTag, data.get());
            readPackString(reader.languageName, data.get());
            readPackString(reader.countryName, data.get());
            reader.tag = CLanguageTag(reader.languageTag.text);
            break;
        }
        // The lang chunk is accepted only if nothing but RSID chunks precede it. Otherwise the
        // language fields keep the values they had.
        if (id != kChunkRsid) break;
    }
    // Each search begins at the start again, so apid and cmnt may come in either order.
    file->reset();
    if (findChunk(file, kChunkApid, nullptr, nullptr, 0)) {
        TRef<chf::CChunkStream> data(file->openData());
        readPackString(reader.moduleId, data.get());
        readPackString(reader.moduleExtra, data.get());
    }
    file->reset();
    if (findChunk(file, kChunkCmnt, nullptr, nullptr, 0)) {
        TRef<chf::CChunkStream> data(file->openData());
        readPackString(reader.comment, data.get());
    }
    // Leaves the iterator at the start, which the STMP loop of readLanguagePackTexts depends on.
    file->reset();
}

void readLanguagePackHeader(LanguagePackReader& reader, const peru::String& path) {
    TRef<chf::CChunkFile> file(openPack(path));
    readLanguagePackHeaderChunks(reader, file.get());
}

void readLanguagePackTexts(LanguagePackReader& reader, const peru::String& path) {
    TRef<chf::CChunkFile> file(openPack(path));
    readLanguagePackHeaderChunks(reader, file.get());
    while (findChunk(file.get(), kChunkStmp, nullptr, nullptr, 0)) {
        TRef<chf::CChunkIterator> children(file->openChildren());
        if (findChunk(children.get(), kChunkData, nullptr, nullptr, 0)) {
            TRef<chf::CChunkStream> data(children->openData());
            // Reading clears the table first, so with several STMP chunks the table read last is
            // the one that remains.
            readPackTextTable(reader.table, data.get());
        }
    }
}

// ---- writing

void writePackString(std::vector<uint8_t>& out, const PackString& string) {
    if (!string.present) {
        putUInt32(out, 0);
        return;
    }
    // Counts the terminator, so an empty present string is written as count 1 and one zero unit.
    // "ab" takes ten bytes: the count 3, then three units.
    putUInt32(out, static_cast<uint32_t>(string.text.size() + 1));
    for (char16_t c : string.text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

namespace {

// Relies on the parent standing on the new chunk after appendChunk, so that openData opens that
// one.
void writeChunk(chf::CChunkIterator* parent, uint32_t id, const std::vector<uint8_t>& bytes) {
    parent->appendChunk(id);
    TRef<chf::CChunkStream> data(parent->openData());
    if (!bytes.empty()) data->write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

}  // namespace

void writeLanguagePack(chf::CChunkIterator* file, const SLanguagePackSource& source) {
    std::vector<uint8_t> bytes;
    writePackString(bytes, PackString::of(source.languageTag));
    writePackString(bytes, PackString::of(source.languageName));
    writePackString(bytes, PackString::of(source.countryName));
    writeChunk(file, kChunkLang, bytes);
    bytes.clear();
    writePackString(bytes, PackString::of(source.moduleId));
    // The absent string fills the place that the reader takes as moduleExtra.
    writePackString(bytes, PackString());
    writeChunk(file, kChunkApid, bytes);
    bytes.clear();
    writePackString(bytes, PackString::of(source.comment));
    writeChunk(file, kChunkCmnt, bytes);
    bytes.clear();
    putUInt32(bytes, static_cast<uint32_t>(source.texts.size()));
    for (const auto& [key, text] : source.texts) {
        // One entry: the value, the key, the text and two absent extras. Entries keep the order of
        // the source, and duplicate keys are written as they are.
        putUInt32(bytes, 0);
        writePackString(bytes, PackString::of(key));
        writePackString(bytes, PackString::of(text));
        writePackString(bytes, PackString());
        writePackString(bytes, PackString());
    }
    file->appendChunk(kChunkStmp);
    TRef<chf::CChunkIterator> stmp(file->openChildren());
    writeChunk(stmp.get(), kChunkData, bytes);
}

void writeLanguagePack(const peru::String& path, const SLanguagePackSource& source) {
    TRef<chf::CChunkFile> file(chf::createChunkFile(path, kLanguagePackType));
    writeLanguagePack(file.get(), source);
}

}  // namespace wxutil
