// Small objects for tests of the object model.
#pragma once

#include <atomic>
#include <functional>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru_test {

class IFoo : public virtual peru::IBase {
public:
    virtual int foo() const = 0;
};

class IBar : public virtual peru::IBase {
public:
    virtual int bar() const = 0;
};

// Counts its destructions and can run a hook while being destroyed.
class CProbe : public peru::CObject, public virtual IFoo {
public:
    explicit CProbe(int* destroyed = nullptr) : m_pDestroyed(destroyed) {}
    // For a probe that may die on another thread than the one that counts.
    explicit CProbe(std::atomic<int>* destroyed) : m_pSharedDestroyed(destroyed) {}
    ~CProbe() override {
        if (onDestroy) onDestroy(this);
        if (m_pDestroyed) ++*m_pDestroyed;
        if (m_pSharedDestroyed) ++*m_pSharedDestroyed;
    }
    int foo() const override { return 1; }
    std::function<void(CProbe*)> onDestroy;

private:
    int* m_pDestroyed = nullptr;
    std::atomic<int>* m_pSharedDestroyed = nullptr;
};

class CFooBar : public peru::CObject, public virtual IFoo, public virtual IBar {
public:
    int foo() const override { return 2; }
    int bar() const override { return 3; }
};

}  // namespace peru_test
