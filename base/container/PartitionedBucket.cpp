/*
 * Keeps elements in named partitions, each an array of its own that is created on the first add
 * under its name. The other operations resolve the name to a list of arrays, one or all, and apply
 * themselves to each. An unknown name gives an empty list, so it counts as empty and nothing is
 * created for it.
 */
#include "base/container/PartitionedBucket.h"

#include <vector>

#include "base/container/MultiEnum.h"

namespace peru {

IArray* CPartitionedBucket::find(const String& partition) const {
    return dynamic_cast<IArray*>(m_partitions.getValue(partition).get());
}

IArray* CPartitionedBucket::findOrAdd(const String& partition) {
    if (IArray* existing = find(partition)) return existing;
    P<CArray> array;
    newCArray(array);
    m_partitions.setValue(partition, static_cast<IArray*>(array.get()));
    // The raw pointer has to outlive the local handle, so this relies on m_partitions keeping the
    // array.
    return array.get();
}

// Gives counted handles, so the arrays stay alive during a caller's loop even if a partition is
// dropped meanwhile.
std::vector<P<IArray>> CPartitionedBucket::select(const String& partition) const {
    std::vector<P<IArray>> out;
    if (!partition->isNull()) {
        if (IArray* one = find(partition)) out.emplace_back(one);
        return out;
    }
    P<IConstEnum> names = m_partitions.getNames();
    while (names->hasMore()) {
        if (IArray* a = find(nextString(names.get()))) out.emplace_back(a);
    }
    return out;
}

void CPartitionedBucket::add(const String& partition, IBase* element) { findOrAdd(partition)->add(element); }

void CPartitionedBucket::add(const String& partition, IEnum* enumeration) {
    findOrAdd(partition)->add(enumeration);
}

bool CPartitionedBucket::remove(const String& partition, IBase* element) {
    bool removed = false;
    // The call must stand first: with removed on the left, || would skip the remaining partitions
    // after the first success.
    for (auto& a : select(partition)) removed = a->remove(element) || removed;
    return removed;
}

void CPartitionedBucket::remove(const String& partition, IEnum* enumeration) {
    // Gathered once, so every partition sees all of it, not just the first.
    std::vector<P<IBase>> elements;
    while (enumeration->hasMore()) elements.push_back(enumeration->next());
    for (auto& a : select(partition)) {
        for (auto& e : elements) a->remove(e.get());
    }
}

// Drops the partitions themselves, not just their elements; a later add under the name starts a
// new array.
void CPartitionedBucket::clear(const String& partition) {
    if (partition->isNull()) m_partitions.clear();
    else m_partitions.removeValue(partition);
}

int32_t CPartitionedBucket::getCount(const String& partition) const {
    int32_t count = 0;
    for (auto& a : select(partition)) count += a->getCount();
    return count;
}

bool CPartitionedBucket::contains(const String& partition, IBase* element) const {
    for (auto& a : select(partition)) {
        if (a->contains(element)) return true;
    }
    return false;
}

P<IEnum> CPartitionedBucket::enumerate(const String& partition) const {
    if (!partition->isNull()) {
        if (IArray* a = find(partition)) return a->enumerate();
        P<IEnum> empty;
        newEmptyEnum(empty);
        return empty;
    }
    P<CMultiEnum> all;
    newCMultiEnum(all);
    // The total is summed as the parts are added: partitions of 2 and 3 elements give a count of
    // 5, which stays 5 if elements are added later. Partitions created afterwards are not
    // included.
    for (auto& a : select(partition)) all->add(a->enumerate().get());
    return all;
}

P<IConstEnum> CPartitionedBucket::enumerateConst(const String& partition) const {
    if (!partition->isNull()) {
        if (IArray* a = find(partition)) return a->enumerateConst();
        P<IEnum> empty;
        newEmptyEnum(empty);
        return empty;
    }
    P<CConstMultiEnum> all;
    newCConstMultiEnum(all);
    for (auto& a : select(partition)) all->add(a->enumerateConst().get());
    return all;
}

bool CPartitionedBucket::isEmpty(const String& partition) const {
    for (auto& a : select(partition)) {
        if (!a->isEmpty()) return false;
    }
    return true;
}

void CPartitionedBucket::trimToCount(const String& partition) {
    for (auto& a : select(partition)) a->trimToCount();
}

}  // namespace peru
