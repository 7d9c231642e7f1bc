// Smart pointers of the object model: P (strong), PC (strong, to const) and
// PFrail (counted or not), plus creation of objects into a holder.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "base/object/Base.h"

namespace peru {

namespace detail {
template <class T>
inline void addRefOf(T* p) {
    static_cast<const IBase*>(p)->addRef();
}
template <class T>
inline void releaseOf(T* p) {
    static_cast<const IBase*>(p)->release();
}
}  // namespace detail

template <class T>
class P {
public:
    using element_type = T;

    constexpr P() noexcept = default;
    constexpr P(std::nullptr_t) noexcept {}
    P(T* p) noexcept : m_p(p) {
        if (m_p) detail::addRefOf(m_p);
    }
    P(const P& other) noexcept : m_p(other.m_p) {
        if (m_p) detail::addRefOf(m_p);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    P(const P<U>& other) noexcept : m_p(other.get()) {
        if (m_p) detail::addRefOf(m_p);
    }
    P(P&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    P(P<U>&& other) noexcept : m_p(other.detach()) {}
    // Cleared first, so a use of a destroyed holder finds null, not a dangling pointer.
    ~P() {
        if (T* p = std::exchange(m_p, nullptr)) detail::releaseOf(p);
    }

    // New reference first, then the old one goes: self-assignment is safe.
    P& operator=(T* p) noexcept {
        if (p) detail::addRefOf(p);
        T* old = m_p;
        m_p = p;
        if (old) detail::releaseOf(old);
        return *this;
    }
    P& operator=(const P& other) noexcept { return *this = other.m_p; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    P& operator=(const P<U>& other) noexcept {
        return *this = static_cast<T*>(other.get());
    }
    P& operator=(P&& other) noexcept {
        if (this != &other) {
            T* old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            if (old) detail::releaseOf(old);
        }
        return *this;
    }
    P& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    // Adopts the reference of a holder (usually one a creation function
    // filled); no reference is added and the holder is left empty.
    void take(P& holder) noexcept {
        if (&holder == this) return;
        T* old = m_p;
        m_p = holder.detach();
        if (old) detail::releaseOf(old);
    }
    void take(P&& holder) noexcept { take(holder); }
    // As take, converting from a class to one of its interfaces on the way.
    template <class U>
    void takeUpcast(P<U>& holder) noexcept {
        T* old = m_p;
        m_p = holder.detach();  // null stays null
        if (old) detail::releaseOf(old);
    }
    template <class U>
    void takeUpcast(P<U>&& holder) noexcept {
        takeUpcast(holder);
    }

    // Wraps a pointer whose one reference the new holder takes over.
    static P adopt(T* p) noexcept {
        P result;
        result.m_p = p;
        return result;
    }
    // Gives up the held reference to the caller.
    [[nodiscard]] T* detach() noexcept {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    void reset() noexcept {
        T* old = m_p;
        m_p = nullptr;
        if (old) detail::releaseOf(old);
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool operator!() const noexcept { return m_p == nullptr; }

    template <class U>
    bool operator==(const P<U>& other) const noexcept {
        return static_cast<const void*>(m_p) == static_cast<const void*>(other.get());
    }
    bool operator==(std::nullptr_t) const noexcept { return m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// Strong pointer to a const object.
template <class T>
using PC = P<const T>;

// A pointer with a counted flag. Counted, it holds a reference like P;
// uncounted, it holds only the pointer, keeps nothing alive and is never
// cleared when the object dies: whoever stores one removes it first.
template <class T>
class PFrail {
public:
    constexpr PFrail() noexcept = default;
    constexpr PFrail(std::nullptr_t) noexcept {}
    PFrail(T* p, bool counted) noexcept : m_p(p), m_bCounted(counted) {
        if (m_p && m_bCounted) detail::addRefOf(m_p);
    }
    PFrail(const PFrail& other) noexcept : m_p(other.m_p), m_bCounted(other.m_bCounted) {
        if (m_p && m_bCounted) detail::addRefOf(m_p);
    }
    // Moving hands the reference over; the source is left an empty entry.
    PFrail(PFrail&& other) noexcept
        : m_p(std::exchange(other.m_p, nullptr)), m_bCounted(std::exchange(other.m_bCounted, true)) {}
    ~PFrail() {
        if (m_p && m_bCounted) detail::releaseOf(m_p);
    }
    PFrail& operator=(const PFrail& other) noexcept {
        if (other.m_p && other.m_bCounted) detail::addRefOf(other.m_p);
        T* old = m_p;
        bool oldCounted = m_bCounted;
        m_p = other.m_p;
        m_bCounted = other.m_bCounted;
        if (old && oldCounted) detail::releaseOf(old);
        return *this;
    }
    PFrail& operator=(PFrail&& other) noexcept {
        if (this != &other) {
            T* old = m_p;
            bool oldCounted = m_bCounted;
            m_p = std::exchange(other.m_p, nullptr);
            m_bCounted = std::exchange(other.m_bCounted, true);
            if (old && oldCounted) detail::releaseOf(old);
        }
        return *this;
    }
    void reset() noexcept {
        T* old = m_p;
        bool oldCounted = m_bCounted;
        m_p = nullptr;
        m_bCounted = true;
        if (old && oldCounted) detail::releaseOf(old);
    }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    bool isCounted() const noexcept { return m_bCounted; }

    // Compares object pointers only; the flag takes no part.
    bool operator==(const PFrail& other) const noexcept { return m_p == other.m_p; }

private:
    T* m_p = nullptr;
    bool m_bCounted = true;
};

// Creation into a holder: the holder ends up with the new object's single
// initial reference. If the constructor throws, the holder stays null.
template <class T, class... A>
void newObject(P<T>& holder, A&&... args) {
    holder.reset();
    holder = P<T>::adopt(new T(std::forward<A>(args)...));
}

template <class T, class... A>
P<T> makeObject(A&&... args) {
    return P<T>::adopt(new T(std::forward<A>(args)...));
}

}  // namespace peru
