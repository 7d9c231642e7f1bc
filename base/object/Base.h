// The root of the object model: IBase, the reference count and CObject.
#pragma once

#include <atomic>
#include <cstdint>
#include <typeinfo>

namespace peru {

class String;
class IBase;

// One node of the list of alternates a queryCast may hand back: objects the
// cast tries, in order, when the answering object itself does not fit.
struct SCastAlternate {
    IBase* pObject;
    const SCastAlternate* pNext;
};

class IBase {
public:
    virtual ~IBase() = default;
    virtual void addRef() const = 0;
    virtual void release() const = 0;
    // Lets an object veto (false) or redirect a cast. Both out values stay
    // owned by the answering object.
    virtual bool queryCast(const std::type_info& target, IBase*& redirect,
                           const SCastAlternate*& alternates) const = 0;
    virtual String toString() const = 0;
};

class CReferencable {
public:
    // Stored into the count once the last reference is gone, so that
    // references taken and dropped by destructors never reach 0 again.
    static constexpr int32_t kDestroyingCount = -1000000;

    CReferencable() noexcept : m_nRefCount(1) {}
    // Copies (errors thrown by value, clone) start with the source's count.
    CReferencable(const CReferencable& other) noexcept
        : m_nRefCount(other.m_nRefCount.load(std::memory_order_relaxed)) {}
    CReferencable& operator=(const CReferencable&) noexcept { return *this; }
    virtual ~CReferencable() = default;

    virtual void addRef() const { m_nRefCount.fetch_add(1, std::memory_order_relaxed); }
    virtual void release() const {
        if (m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            m_nRefCount.store(kDestroyingCount, std::memory_order_relaxed);
            const_cast<CReferencable*>(this)->destroy();
        }
    }
    virtual void destroy() { delete this; }

    int32_t getRefCount() const noexcept { return m_nRefCount.load(std::memory_order_relaxed); }

private:
    mutable std::atomic<int32_t> m_nRefCount;
};

class CObject : public CReferencable, public virtual IBase {
public:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
    ~CObject() override = default;

    void addRef() const override { CReferencable::addRef(); }
    void release() const override { CReferencable::release(); }
    bool queryCast(const std::type_info&, IBase*&, const SCastAlternate*&) const override { return true; }
    // The dynamic type's readable name followed by " object".
    String toString() const override;
};

}  // namespace peru
