// A chained hash table: the storage behind the value list.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace peru {

// Keeps key and value pairs in singly linked chains that hang from an array of buckets, chosen by
// the key's hash modulo the bucket count. A lookup that misses hands back its hash, and the
// insertion that follows uses it to put a node at the head of a chain, enlarging the array first
// when the load limit is reached. The table owns its nodes and the array; without an array both
// counts are 0, and the next insertion builds one.
class CSimpleHashTableTemplateBase : public CObject {};

// Traits give the key's hash and equality: Traits::hash(key) -> int32_t,
// Traits::equal(a, b) -> bool.
template <class K, class V, class Traits>
class TSimpleHashTable : public CSimpleHashTableTemplateBase {
public:
    struct SNode {
        int32_t nHash;
        K key;
        V value;
        SNode* pNext;
    };

    TSimpleHashTable(int32_t bucketCount, double maxLoad, double growthFactor)
        : m_dMaxLoad(maxLoad), m_dGrowthFactor(growthFactor) {
        if (bucketCount > 0) rehash(bucketCount);
    }
    ~TSimpleHashTable() override { clear(); }
    TSimpleHashTable(const TSimpleHashTable&) = delete;
    TSimpleHashTable& operator=(const TSimpleHashTable&) = delete;

    SNode* find(const K& key, int32_t* hashOut = nullptr) const {
        const int32_t h = Traits::hash(key);
        // Written before any return, since insertNew needs the hash just when the key is missing.
        if (hashOut) *hashOut = h;
        if (m_nBucketCount == 0) return nullptr;
        for (SNode* n = m_ppBuckets[bucketOf(h, m_nBucketCount)]; n; n = n->pNext) {
            if (n->nHash == h && Traits::equal(n->key, key)) return n;
        }
        return nullptr;
    }

    // Replaces the value of an existing key, or inserts a new node.
    V& set(const K& key, const V& value) {
        int32_t h = 0;
        if (SNode* n = find(key, &h)) {
            n->value = value;
            return n->value;
        }
        return insertNew(key, h, value);
    }

    // Inserts a key that find just missed, with the hash find gave back, so
    // the key is not hashed again.
    V& insertNew(const K& key, int32_t h, const V& value) {
        // With maxLoad 0.8 and 10 buckets the limit is 8, so the eighth entry grows the table
        // before it goes in. With no buckets 0 <= 1 holds, so an array exists before bucketOf
        // divides by its size.
        if (m_nBucketCount * m_dMaxLoad <= m_nEntryCount + 1) grow();
        uint32_t b = bucketOf(h, m_nBucketCount);
        m_ppBuckets[b] = new SNode{h, key, value, m_ppBuckets[b]};
        ++m_nEntryCount;
        return m_ppBuckets[b]->value;
    }

    bool remove(const K& key) {
        if (m_nBucketCount == 0) return false;
        const int32_t h = Traits::hash(key);
        // link points at the pointer that leads to the node, be it the bucket head or a pNext, so
        // unlinking the first node needs no special case.
        for (SNode** link = &m_ppBuckets[bucketOf(h, m_nBucketCount)]; *link; link = &(*link)->pNext) {
            SNode* n = *link;
            if (n->nHash == h && Traits::equal(n->key, key)) {
                *link = n->pNext;
                delete n;
                --m_nEntryCount;
                return true;
            }
        }
        return false;
    }

    void clear() {
        for (int32_t b = 0; b < m_nBucketCount; ++b) {
            for (SNode* n = m_ppBuckets[b]; n;) {
                SNode* next = n->pNext;
                delete n;
                n = next;
            }
        }
        delete[] m_ppBuckets;
        m_ppBuckets = nullptr;
        m_nBucketCount = 0;
        m_nEntryCount = 0;
    }

    // Bucket by bucket, newest first within a bucket.
    class CIterator {
    public:
        CIterator(SNode* const* buckets, int32_t count) : m_ppBuckets(buckets), m_nCount(count) { step(); }
        SNode* current() const { return m_pNode; }
        // Reads pNext of the current node, so that node must not be removed before the step; a
        // rehash or clear frees the array being walked.
        void step() {
            if (m_pNode) m_pNode = m_pNode->pNext;
            while (!m_pNode && ++m_nBucket < m_nCount) m_pNode = m_ppBuckets[m_nBucket];
        }

    private:
        SNode* const* m_ppBuckets;
        int32_t m_nCount;
        int32_t m_nBucket = -1;
        SNode* m_pNode = nullptr;
    };
    CIterator iterate() const { return CIterator(m_ppBuckets, m_nBucketCount); }

    int32_t getBucketCount() const { return m_nBucketCount; }
    int32_t getEntryCount() const { return m_nEntryCount; }

private:
    static uint32_t bucketOf(int32_t hash, int32_t count) {
        // A negative hash would give a negative remainder; as unsigned, -1 in 10 buckets is
        // 4294967295 % 10 = 5.
        return static_cast<uint32_t>(hash) % static_cast<uint32_t>(count);
    }

    void grow() {
        int32_t count = 10;
        if (m_nBucketCount > 0) {
            count = static_cast<int32_t>(m_nBucketCount * m_dGrowthFactor);
            // Truncation can eat the growth: 10 * 1.05 gives 10, so at least one bucket is added.
            if (count <= m_nBucketCount) count = m_nBucketCount + 1;
        }
        rehash(count);
    }

    // Relinks the nodes themselves, so SNode pointers and value references stay valid, and uses
    // the stored hash instead of hashing keys again.
    void rehash(int32_t count) {
        SNode** buckets = new SNode*[static_cast<size_t>(count)]();
        for (int32_t b = 0; b < m_nBucketCount; ++b) {
            for (SNode* n = m_ppBuckets[b]; n;) {
                SNode* next = n->pNext;
                uint32_t nb = bucketOf(n->nHash, count);
                n->pNext = buckets[nb];
                buckets[nb] = n;
                n = next;
            }
        }
        delete[] m_ppBuckets;
        m_ppBuckets = buckets;
        m_nBucketCount = count;
    }

    double m_dMaxLoad;
    double m_dGrowthFactor;
    SNode** m_ppBuckets = nullptr;
    int32_t m_nBucketCount = 0;
    int32_t m_nEntryCount = 0;
};

}  // namespace peru
