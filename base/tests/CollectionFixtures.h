// Elements and helpers for collection tests.
#pragma once

#include <string>

#include "base/container/Array.h"
#include "base/object/Cast.h"
#include "base/object/Comparable.h"
#include "base/object/Pointer.h"

namespace peru_test {

// A comparable element that knows its name.
class CNamed : public peru::CObject, public virtual peru::IComparable {
public:
    explicit CNamed(std::string name) : m_name(std::move(name)) {}
    // Orders by the bytes of the name and narrows the result to -1, 0 or 1, since
    // std::string::compare promises only a sign.
    int compareTo(peru::IBase* other) override {
        auto* o = peru::cast<CNamed>(other);
        return m_name.compare(o->m_name) < 0 ? -1 : (m_name == o->m_name ? 0 : 1);
    }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
};

inline peru::P<CNamed> named(const char* name) { return peru::makeObject<CNamed>(name); }

// The result is a plain pointer that holds no reference, so something must keep the object alive
// while it is used.
inline peru::IBase* base(const peru::P<CNamed>& p) { return static_cast<peru::IComparable*>(p.get()); }

inline peru::P<peru::IArray> newArray() {
    peru::P<peru::CArray> a;
    peru::newCArray(a);
    peru::P<peru::IArray> i;
    i.takeUpcast(a);
    return i;
}

// The names of the elements, "-" for a null one.
inline std::string names(const peru::IArray* a) {
    std::string out;
    for (int i = 0; i < a->getCount(); ++i) {
        // The cast also gives null for an element of another class, which shows as "-" too. Names
        // are joined without a separator: a, null, b gives "a-b".
        auto* n = dynamic_cast<const CNamed*>(a->getConst(i));
        out += n ? n->name() : "-";
    }
    return out;
}

}  // namespace peru_test
