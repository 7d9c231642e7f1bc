/*
 * Implements two arrays of reference-counted handles, one for mutable and one for const elements,
 * over the shared routines in TArrayOps. Each array keeps its slots in a storage object of its
 * own, and its enumerations hold the same object, so they see later changes and may outlive the
 * array. Inserting several elements first gathers them in a vector and then opens one gap. After a
 * removal or a replacement, slots behind the count are cleared, so that no handle left there keeps
 * an object alive. Elements are found by identity, and only sort(bool) asks them to compare
 * themselves.
 */
#include "base/container/Array.h"

#include <utility>
#include <vector>

#include "base/object/Cast.h"
#include "base/object/Comparable.h"
#include "base/object/Error.h"

namespace peru {

namespace {

// Operations shared by both array kinds, over their cleaning storage.
template <class H>
struct TArrayOps {
    using Storage = TCleaningSimpleArray<H>;
    using Element = decltype(std::declval<H>().get());

    // Compares addresses, so two equal but separate objects differ; a null element matches a null
    // entry.
    static int32_t indexOf(const Storage& s, int32_t start, const IBase* element) {
        return s.m_array.findIndex(start, [element](const H& item) { return item.get() == element; });
    }

    static bool remove(Storage& s, Element element) {
        if (!s.m_array.remove(H(element))) return false;
        s.clearSlots(1);
        return true;
    }

    static void removeAt(Storage& s, int32_t index) {
        auto& a = s.m_array;
        // For 5 elements and index 1, this moves 5 - 1 - 1 = 3 handles from 2 down to 1, and the
        // vacated slot 4 is cleared. The index is not checked here and must lie below the count.
        a.moveRange(index, index + 1, a.m_nCount - index - 1);
        --a.m_nCount;
        s.clearSlots(1);
    }

    static void afterReorder(Storage& s) { s.clearSlots(s.m_array.m_nCapacity - s.m_array.m_nCount); }

    // Inserts the items at index (-1: the end), moving the tail once.
    static void insertAll(Storage& s, int32_t index, std::vector<H>& items) {
        auto& a = s.m_array;
        if (index == -1) index = a.m_nCount;
        const int32_t n = static_cast<int32_t>(items.size());
        if (n == 0) return;
        const int32_t old = a.m_nCount;
        // Room first, as the tail moves past the old end. Inserting 2 items at index 1 of 4 grows
        // to 6, moves 3 handles from 1 to 3 and fills slots 1 and 2.
        a.grow(old + n);
        a.moveRange(index + n, index, old - index);
        a.m_nCount = old + n;
        for (int32_t i = 0; i < n; ++i) a.m_pItems[index + i] = std::move(items[i]);
    }

    // Everything the enumeration has left. Gathered before the array is
    // touched, so a failing enumeration leaves the array as it was, and an
    // enumeration that was already advanced is not trusted for its count.
    template <class E>
    static std::vector<H> collect(E* enumeration) {
        std::vector<H> items;
        int32_t hint = enumeration->getCount();
        if (hint > 0) items.reserve(static_cast<size_t>(hint));
        while (enumeration->hasMore()) {
            if constexpr (std::is_same_v<E, IEnum>) {
                // The new handle takes its own reference while the returned one still lives, so
                // the element cannot vanish in between.
                items.push_back(H(enumeration->next().get()));
            } else {
                items.push_back(H(enumeration->nextConst().get()));
            }
        }
        return items;
    }

    template <class A>
    static std::vector<H> copyOf(A* other) {
        // Copying first lets an array be inserted into itself: adding [a, b] to itself reads two
        // elements and gives [a, b, a, b], where reading during the insertion would meet a
        // changing count.
        const int32_t m = other->getCount();
        std::vector<H> items;
        items.reserve(static_cast<size_t>(m));
        for (int32_t i = 0; i < m; ++i) items.push_back(H(other->get(i)));
        return items;
    }

    // Heap sort; positions count from 1 and the root is sifted only while
    // extracting.
    template <class Cmp>
    static void sort(Storage& s, Cmp cmp) {
        auto& a = s.m_array;
        const int32_t count = a.m_nCount;
        if (count < 2) return;
        H* slot = a.m_pItems - 1;  // slot[p] is position p
        auto siftDown = [&](int32_t p, int32_t last) {
            while (2 * p <= last) {
                int32_t c = 2 * p;
                // Picks the larger child; without c < last, a node with only a left child would be
                // compared with a slot outside the heap.
                if (c < last && cmp(&slot[c + 1], &slot[c]) > 0) ++c;
                if (cmp(&slot[p], &slot[c]) >= 0) return;
                std::swap(slot[p], slot[c]);
                p = c;
            }
        };
        // The root is left out because the first pass below sifts it anyway. [3, 1, 2] needs no
        // pass here; then 3 is swapped to the end, giving [2, 1, 3], and 2 behind 1, giving [1, 2,
        // 3]. Equal elements may change their order.
        for (int32_t p = count / 2; p >= 2; --p) siftDown(p, count);
        for (int32_t last = count; last > 1; --last) {
            siftDown(1, last);
            std::swap(a.m_pItems[0], a.m_pItems[last - 1]);
        }
    }

    // Null sorts before an element and equals null. When neither is null, the left element must
    // offer IComparable and decides the order.
    static int ascending(const H* a, const H* b) {
        if (!a->get()) return b->get() ? -1 : 0;
        if (!b->get()) return 1;
        IComparable* left = cast<IComparable>(static_cast<const IBase*>(a->get()));
        return left->compareTo(const_cast<IBase*>(static_cast<const IBase*>(b->get())));
    }
};

using ArrayOps = TArrayOps<P<IBase>>;
using ConstArrayOps = TArrayOps<PC<IBase>>;

}  // namespace

// --- enumerators --------------------------------------------------------

CArray::CEnum::CEnum(const P<Storage>& storage, bool backward)
    : m_pStorage(storage), m_nIndex(0), m_bBackward(backward) {
    reset();
}

// Tests both ends against the live count: a backward enumeration stops at -1, and a forward one
// stops early when the array shrinks.
bool CArray::CEnum::hasMore() { return m_nIndex >= 0 && m_nIndex < m_pStorage->m_array.m_nCount; }

// The whole count of the array, not what is left.
int32_t CArray::CEnum::getCount() { return m_pStorage->m_array.m_nCount; }

P<IBase> CArray::CEnum::next() {
    // Also for a backward enumeration whose array shrank under it: the
    // position must never read past the live count.
    if (!hasMore()) throw CEndOfEnumError(cast<IBase>(static_cast<IEnum*>(this)));
    // The handle is taken before the position moves and keeps the element alive for the caller.
    // Removing the element just returned makes a forward enumeration pass over its successor,
    // which slides into the freed place; a backward one is not affected.
    P<IBase> element = m_pStorage->m_array.m_pItems[m_nIndex];
    m_nIndex += m_bBackward ? -1 : 1;
    return element;
}

void CArray::CEnum::reset() { m_nIndex = m_bBackward ? m_pStorage->m_array.m_nCount - 1 : 0; }

PC<IBase> CArray::CConstEnum::nextConst() {
    // Thrown again so that the error names this enumeration and not the inner one.
    try {
        return m_enum->next();
    } catch (const CEndOfEnumError&) {
        throw CEndOfEnumError(static_cast<IConstEnum*>(this));
    }
}

PC<IBase> CConstArray::CConstEnum::nextConst() {
    // Runs forward only, so the upper end is the only one to test.
    if (m_nIndex >= m_pStorage->m_array.m_nCount) throw CEndOfEnumError(static_cast<IConstEnum*>(this));
    return m_pStorage->m_array.m_pItems[m_nIndex++];
}

// --- CArray -------------------------------------------------------------

CArray::CArray() : m_pStorage(makeObject<Storage>(10)) {}

void CArray::add(IBase* element) { m_pStorage->m_array.append(P<IBase>(element)); }
void CArray::add(IEnum* enumeration) { insert(-1, enumeration); }
void CArray::add(IArray* other) { insert(-1, other); }
bool CArray::remove(IBase* element) { return ArrayOps::remove(*m_pStorage, element); }

void CArray::remove(IEnum* enumeration) {
    while (enumeration->hasMore()) remove(enumeration->next().get());
}

void CArray::remove(IArray* other) {
    // Counts down so that other may be this array: each pass takes out one element, and index i -
    // 1 still exists afterwards. The constness is dropped only to compare addresses.
    for (int32_t i = other->getCount() - 1; i >= 0; --i) remove(const_cast<IBase*>(other->getConst(i)));
}

void CArray::clear() { m_pStorage->setCount(0); }

P<IEnum> CArray::enumerate() { return makeObject<CEnum>(m_pStorage, false); }
P<IConstEnum> CArray::enumerateConst() { return makeObject<CConstEnum>(m_pStorage, false); }
P<IEnum> CArray::enumerateBackward() { return makeObject<CEnum>(m_pStorage, true); }
P<IConstEnum> CArray::enumerateConstBackward() { return makeObject<CConstEnum>(m_pStorage, true); }

void CArray::trimToCount() {
    auto& a = m_pStorage->m_array;
    if (a.m_nCount < a.m_nCapacity) a.setCapacity(a.m_nCount);
}

void CArray::insert(int32_t index, IBase* element) { m_pStorage->m_array.insert(index, P<IBase>(element)); }

// An enumeration over this array works too, since it is read to its end before the array grows.
void CArray::insert(int32_t index, IEnum* enumeration) {
    auto items = ArrayOps::collect(enumeration);
    ArrayOps::insertAll(*m_pStorage, index, items);
}

void CArray::insert(int32_t index, IArray* other) {
    auto items = ArrayOps::copyOf(other);
    ArrayOps::insertAll(*m_pStorage, index, items);
}

// If indexOf gives -1, the forms for several elements append, as insertAll takes -1 for the end.
void CArray::insertBefore(IBase* existing, IBase* element) { insert(indexOf(existing), element); }
void CArray::insertBefore(IBase* existing, IEnum* enumeration) { insert(indexOf(existing), enumeration); }
void CArray::insertBefore(IBase* existing, IArray* other) { insert(indexOf(existing), other); }
void CArray::removeAt(int32_t index) { ArrayOps::removeAt(*m_pStorage, index); }

void CArray::put(int32_t index, IBase* element) {
    m_pStorage->m_array.put(index, P<IBase>(element));
    ArrayOps::afterReorder(*m_pStorage);
}

void CArray::move(int32_t index, int32_t from) {
    m_pStorage->m_array.move(index, from);
    ArrayOps::afterReorder(*m_pStorage);
}

int32_t CArray::indexOf(int32_t start, IBase* element) const {
    return ArrayOps::indexOf(*m_pStorage, start, element);
}

void CArray::sort(CompareFunction compare, void* context) {
    // The function gets pointers to the handles, not to the elements, and either handle may be
    // null.
    ArrayOps::sort(*m_pStorage, [&](const P<IBase>* a, const P<IBase>* b) { return compare(a, b, context); });
}

void CArray::sort(bool ascending) {
    ArrayOps::sort(*m_pStorage, [ascending](const P<IBase>* a, const P<IBase>* b) {
        int order = ArrayOps::ascending(a, b);
        // Negating the result for descending order also puts nulls last.
        return ascending ? order : -order;
    });
}

// --- CConstArray --------------------------------------------------------

CConstArray::CConstArray() : m_pStorage(makeObject<Storage>(10)) {}

void CConstArray::add(const IBase* element) { m_pStorage->m_array.append(PC<IBase>(element)); }
void CConstArray::add(IConstEnum* enumeration) { insert(-1, enumeration); }
bool CConstArray::remove(const IBase* element) { return ConstArrayOps::remove(*m_pStorage, element); }

void CConstArray::remove(IConstEnum* enumeration) {
    while (enumeration->hasMore()) remove(enumeration->nextConst().get());
}

void CConstArray::clear() { m_pStorage->setCount(0); }
P<IConstEnum> CConstArray::enumerate() { return makeObject<CConstEnum>(m_pStorage); }

void CConstArray::trimToCount() {
    auto& a = m_pStorage->m_array;
    if (a.m_nCount < a.m_nCapacity) a.setCapacity(a.m_nCount);
}

void CConstArray::insert(int32_t index, const IBase* element) {
    m_pStorage->m_array.insert(index, PC<IBase>(element));
}

void CConstArray::insert(int32_t index, IConstEnum* enumeration) {
    auto items = ConstArrayOps::collect(enumeration);
    ConstArrayOps::insertAll(*m_pStorage, index, items);
}

void CConstArray::insert(int32_t index, IConstArray* other) {
    auto items = ConstArrayOps::copyOf(other);
    ConstArrayOps::insertAll(*m_pStorage, index, items);
}

// The elements of a mutable array are taken over as const handles and share the objects.
void CConstArray::insert(int32_t index, IArray* other) {
    auto items = ConstArrayOps::copyOf(other);
    ConstArrayOps::insertAll(*m_pStorage, index, items);
}

void CConstArray::insertBefore(const IBase* existing, const IBase* element) { insert(indexOf(existing), element); }
void CConstArray::insertBefore(const IBase* existing, IConstEnum* e) { insert(indexOf(existing), e); }
void CConstArray::insertBefore(const IBase* existing, IConstArray* other) { insert(indexOf(existing), other); }
void CConstArray::insertBefore(const IBase* existing, IArray* other) { insert(indexOf(existing), other); }
void CConstArray::removeAt(int32_t index) { ConstArrayOps::removeAt(*m_pStorage, index); }

void CConstArray::put(int32_t index, const IBase* element) {
    m_pStorage->m_array.put(index, PC<IBase>(element));
    ConstArrayOps::afterReorder(*m_pStorage);
}

void CConstArray::move(int32_t index, int32_t from) {
    m_pStorage->m_array.move(index, from);
    ConstArrayOps::afterReorder(*m_pStorage);
}

int32_t CConstArray::indexOf(int32_t start, const IBase* element) const {
    return ConstArrayOps::indexOf(*m_pStorage, start, element);
}

void CConstArray::sort(CompareFunction compare, void* context) {
    ConstArrayOps::sort(*m_pStorage,
                        [&](const PC<IBase>* a, const PC<IBase>* b) { return compare(a, b, context); });
}

void CConstArray::sort(bool ascending) {
    ConstArrayOps::sort(*m_pStorage, [ascending](const PC<IBase>* a, const PC<IBase>* b) {
        int order = ConstArrayOps::ascending(a, b);
        return ascending ? order : -order;
    });
}

void newCArray(P<CArray>& holder) { newObject(holder); }
void newCConstArray(P<CConstArray>& holder) { newObject(holder); }

}  // namespace peru
