// The growable arrays behind every list of handles in the library:
// TSimpleArray (raw slots), TCleaningSimpleArray (releases what it drops)
// and TFrailArray (entries that may or may not hold a reference).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "base/object/Base.h"
#include "base/object/Cast.h"
#include "base/object/Pointer.h"

namespace peru {

class CSimpleArrayTemplateBase : public CObject {};
class CCleaningSimpleArrayTemplateBase : public CObject {};
class CFrailArrayTemplateBase : public CObject {};

// Indexes are not checked: callers pass them in range (-1 means the end
// where an operation says so). Growth is additive by the growth step.
// Growing and shifting move the elements: a handle changes slots without
// touching its object's reference count, and the slot it left is empty.
template <class T>
class TSimpleArray : public CSimpleArrayTemplateBase {
    // An element whose move may throw is copied instead.
    static decltype(auto) relocated(T& slot) noexcept {
        if constexpr (std::is_nothrow_move_assignable_v<T>) {
            return std::move(slot);
        } else {
            return static_cast<const T&>(slot);
        }
    }

public:
    explicit TSimpleArray(int32_t growBy = 10) : m_nGrowBy(growBy > 0 ? growBy : 10) {}
    ~TSimpleArray() override {
        m_nCount = 0;
        setCapacity(0);
    }
    TSimpleArray(const TSimpleArray&) = delete;
    TSimpleArray& operator=(const TSimpleArray&) = delete;

    // The new block is built in place: the kept elements are moved into raw
    // slots and only the slots past them start empty, so no slot is written
    // twice.
    void setCapacity(int32_t n) {
        if (n == m_nCapacity) return;
        const int32_t keep = std::min(n, m_nCount);
        std::allocator<T> allocator;
        T* block = nullptr;
        if (n > 0) {
            block = allocator.allocate(static_cast<size_t>(n));
            int32_t built = 0;
            try {
                if (keep > 0) {
                    if constexpr (std::is_nothrow_move_constructible_v<T>) {
                        std::uninitialized_move_n(m_pItems, keep, block);
                    } else {
                        // A throwing move could leave both blocks half filled.
                        std::uninitialized_copy_n(m_pItems, keep, block);
                    }
                }
                built = keep;
                std::uninitialized_value_construct_n(block + keep, n - keep);
            } catch (...) {
                std::destroy_n(block, built);
                allocator.deallocate(block, static_cast<size_t>(n));
                throw;
            }
        }
        T* old = m_pItems;
        const int32_t oldCapacity = m_nCapacity;
        m_pItems = block;
        m_nCapacity = n;
        m_nCount = keep;
        if (old) {
            std::destroy_n(old, oldCapacity);
            allocator.deallocate(old, static_cast<size_t>(oldCapacity));
        }
    }

    void makeRoom(int32_t index, int32_t n) {
        grow(m_nCount + n);
        for (int32_t i = m_nCount - 1; i >= index; --i) m_pItems[i + n] = relocated(m_pItems[i]);
        m_nCount += n;
    }

    void append(const T& element) {
        grow(m_nCount + 1);
        m_pItems[m_nCount] = element;
        ++m_nCount;
    }
    void append(T&& element) {
        grow(m_nCount + 1);
        m_pItems[m_nCount] = std::move(element);
        ++m_nCount;
    }

    void insert(int32_t index, const T& element) {
        if (index == -1) index = m_nCount;
        makeRoom(index, 1);
        m_pItems[index] = element;
    }
    void insert(int32_t index, T&& element) {
        if (index == -1) index = m_nCount;
        makeRoom(index, 1);
        m_pItems[index] = std::move(element);
    }

    void insertBefore(const T& existing, const T& element) { insert(indexOf(existing), element); }

    void moveRange(int32_t to, int32_t from, int32_t n) {
        grow(to + n);
        if (to == from) return;  // a slot moved onto itself would lose its handle
        if (to < from) {
            for (int32_t k = 0; k < n; ++k) m_pItems[to + k] = relocated(m_pItems[from + k]);
        } else {
            for (int32_t k = n - 1; k >= 0; --k) m_pItems[to + k] = relocated(m_pItems[from + k]);
        }
    }

    bool remove(const T& element) {
        if (m_nCount < 1) return false;
        int32_t i = indexOf(element);
        if (i < 0) return false;
        moveRange(i, i + 1, m_nCount - i - 1);
        --m_nCount;
        return true;
    }

    void move(int32_t index, int32_t from) {
        if (index == -1) index = m_nCount;
        makeRoom(index, 1);
        if (from >= index) ++from;
        m_pItems[index] = relocated(m_pItems[from]);
        moveRange(from, from + 1, m_nCount - from - 1);
        --m_nCount;
    }

    void put(int32_t index, const T& element) {
        if (index == -1) index = m_nCount;
        int32_t at = indexOf(element);
        if (at >= 0) move(index, at);
        else insert(index, element);
    }

    // The index of the first equal element, or -1.
    int32_t indexOf(const T& element) const {
        return findIndex(0, [&element](const T& item) { return item == element; });
    }

    // The index of the first element at or after start that the test accepts, or -1.
    template <class Test>
    int32_t findIndex(int32_t start, Test test) const {
        for (int32_t i = std::max(start, int32_t{0}); i < m_nCount; ++i) {
            if (test(m_pItems[i])) return i;
        }
        return -1;
    }

    // Grows the block by the growth rule so that it has at least need slots.
    void grow(int32_t need) {
        if (need > m_nCapacity) setCapacity(std::max(need, m_nCapacity + m_nGrowBy));
    }

    T* m_pItems = nullptr;
    int32_t m_nCapacity = 0;
    int32_t m_nCount = 0;
    int32_t m_nGrowBy;
};

// Keeps every slot past the count empty, so a removed element loses the
// array's reference at once.
template <class T>
class TCleaningSimpleArray : public CCleaningSimpleArrayTemplateBase {
public:
    explicit TCleaningSimpleArray(int32_t growBy = 10) : m_array(growBy) {}

    // Empties up to n slots starting at the count.
    void clearSlots(int32_t n) {
        n = std::min(n, m_array.m_nCapacity - m_array.m_nCount);
        for (int32_t i = 0; i < n; ++i) m_array.m_pItems[m_array.m_nCount + i] = T();
    }

    void setCount(int32_t n) {
        int32_t old = m_array.m_nCount;
        m_array.grow(n);
        m_array.m_nCount = n;
        if (old > n) clearSlots(old - n);
    }

    TSimpleArray<T> m_array;
};

// A list of I pointers, each counted (holding a reference) or not.
template <class I>
class TFrailArray : public CFrailArrayTemplateBase {
public:
    using Storage = TCleaningSimpleArray<PFrail<IBase>>;

    TFrailArray() : m_pStorage(makeObject<Storage>(10)) {}

    void add(I* object) { m_pStorage->m_array.append(PFrail<IBase>(toBase(object), false)); }
    void addCounted(I* object) { m_pStorage->m_array.append(PFrail<IBase>(toBase(object), true)); }

    bool remove(I* object) {
        if (!m_pStorage->m_array.remove(PFrail<IBase>(toBase(object), false))) return false;
        m_pStorage->clearSlots(1);
        return true;
    }

    // A counted handle to the entry's object as I; null when it is not one.
    PFrail<I> get(int32_t index) const {
        IBase* base = m_pStorage->m_array.m_pItems[index].get();
        return PFrail<I>(dynamic_cast<I*>(base), true);
    }

    int32_t getCount() const { return m_pStorage->m_array.m_nCount; }

    P<Storage> m_pStorage;

private:
    static IBase* toBase(I* object) { return object ? static_cast<IBase*>(object) : nullptr; }
};

}  // namespace peru
