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
    ~CProbe() override {
        if (onDestroy) onDestroy(this);
        if (m_pDestroyed) ++*m_pDestroyed;
    }
    int foo() const override { return 1; }
    std::function<void(CProbe*)> onDestroy;

private:
    int* m_pDestroyed;
};

class CFooBar : public peru::CObject, public virtual IFoo, public virtual IBar {
public:
    int foo() const override { return 2; }
    int bar() const override { return 3; }
};

}  // namespace peru_test
