// Named shader variables in sets chained from child to parent.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "render3d/Matrix.h"

namespace m3d {

class IVariable : public virtual peru::IBase {
public:
    virtual const char* getName() const = 0;
};

template <class T>
class ITypedVariable : public virtual IVariable {
public:
    virtual void setValue(const T& value) = 0;
    virtual T* getValue() = 0;
    virtual const T* getValue() const = 0;
};

// A value never set reads as zero (a zero matrix or vector).
template <class T>
class TVariable : public peru::CObject, public ITypedVariable<T> {
public:
    explicit TVariable(const char* name) : m_sName(name ? name : "") {}

    const char* getName() const override { return m_sName.c_str(); }
    void setValue(const T& value) override { m_value = value; }
    T* getValue() override { return &m_value; }
    const T* getValue() const override { return &m_value; }

private:
    std::string m_sName;
    T m_value{};
};

using IIntVariable = ITypedVariable<int32_t>;
using IFloatVariable = ITypedVariable<float>;
using IMatrixVariable = ITypedVariable<ttm::TMatrix44f>;
using IVectorVariable = ITypedVariable<ttm::TVector4f>;

class IVariables : public virtual peru::IBase {
public:
    // True once the name was created or only looked up in this set.
    virtual bool hasVariable(const char* name) = 0;
    virtual peru::P<IIntVariable> createInt(const char* name) = 0;
    virtual peru::P<IFloatVariable> createFloat(const char* name) = 0;
    virtual peru::P<IMatrixVariable> createMatrix(const char* name) = 0;
    virtual peru::P<IVectorVariable> createVector(const char* name) = 0;
    // Null when neither this set nor a parent holds the name.
    virtual peru::P<IVariable> getVariable(const char* name) = 0;
    // Never null: a name the chain lacks, or holds with another type, is
    // created in the root set of the chain.
    virtual peru::P<IIntVariable> getInt(const char* name) = 0;
    virtual peru::P<IFloatVariable> getFloat(const char* name) = 0;
    virtual peru::P<IMatrixVariable> getMatrix(const char* name) = 0;
    virtual peru::P<IVectorVariable> getVector(const char* name) = 0;
    // Drops the name from the index; the variable stays owned by the set.
    virtual void removeVariable(const char* name) = 0;
};

class CVariables : public peru::CObject, public IVariables {
public:
    explicit CVariables(CVariables* parent = nullptr);
    ~CVariables() override;

    bool hasVariable(const char* name) override;
    peru::P<IIntVariable> createInt(const char* name) override;
    peru::P<IFloatVariable> createFloat(const char* name) override;
    peru::P<IMatrixVariable> createMatrix(const char* name) override;
    peru::P<IVectorVariable> createVector(const char* name) override;
    peru::P<IVariable> getVariable(const char* name) override;
    peru::P<IIntVariable> getInt(const char* name) override;
    peru::P<IFloatVariable> getFloat(const char* name) override;
    peru::P<IMatrixVariable> getMatrix(const char* name) override;
    peru::P<IVectorVariable> getVector(const char* name) override;
    void removeVariable(const char* name) override;

    CVariables* getParent() const noexcept { return m_pParent.get(); }
    // This set's own entry for the name, without asking the parent and
    // without entering the name; null when there is none.
    IVariable* findOwnVariable(const char* name) const;
    std::size_t getOwnedCount() const noexcept { return m_owned.size(); }

    // The CVariables behind any variable set, or null.
    static CVariables* find(IVariables* variables);

private:
    IVariable*& entry(const char* name);
    template <class T>
    peru::P<ITypedVariable<T>> create(const char* name);
    template <class T>
    peru::P<ITypedVariable<T>> getTyped(const char* name, peru::P<ITypedVariable<T>> (IVariables::*parentGet)(const char*));

    peru::P<CVariables> m_pParent;
    std::vector<peru::P<IVariable>> m_owned;
    std::map<std::string, IVariable*, std::less<>> m_index;
};

}  // namespace m3d
