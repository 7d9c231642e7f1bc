/*
 * Stores shader variables by name and hands lookups a set cannot answer to its parent. An owning
 * list keeps the variables alive while an index of raw pointers finds them; a null index entry
 * marks a name that was looked up but not created here. Typed lookups climb the chain until a set
 * has a match, and the root creates what is still missing.
 */
#include "render3d/Variables.h"

#include "base/object/Cast.h"

namespace m3d {

namespace {
// A null name becomes the empty key, so null and "" share one entry.
std::string_view nameOf(const char* name) { return name ? std::string_view(name) : std::string_view(); }
}  // namespace

CVariables::CVariables(CVariables* parent) : m_pParent(parent) {}

CVariables::~CVariables() = default;

CVariables* CVariables::find(IVariables* variables) { return peru::tryCast<CVariables>(variables); }

// The reference points into a std::map node, so later insertions leave it valid, but erasing the
// name does not.
IVariable*& CVariables::entry(const char* name) {
    const std::string_view key = nameOf(name);
    auto it = m_index.find(key);
    if (it == m_index.end()) it = m_index.emplace(std::string(key), nullptr).first;
    return it->second;
}

IVariable* CVariables::findOwnVariable(const char* name) const {
    auto it = m_index.find(nameOf(name));
    return it == m_index.end() ? nullptr : it->second;
}

bool CVariables::hasVariable(const char* name) { return m_index.find(nameOf(name)) != m_index.end(); }

template <class T>
peru::P<ITypedVariable<T>> CVariables::create(const char* name) {
    peru::P<TVariable<T>> variable = peru::makeObject<TVariable<T>>(name);
    IVariable*& slot = entry(name);
    // The index keeps nothing alive, so the list must hold the variable first. An earlier variable
    // of the same name also stays in the list, which keeps raw pointers to it usable.
    m_owned.emplace_back(variable);
    slot = variable.get();
    return variable;
}

peru::P<IIntVariable> CVariables::createInt(const char* name) { return create<int32_t>(name); }
peru::P<IFloatVariable> CVariables::createFloat(const char* name) { return create<float>(name); }
peru::P<IMatrixVariable> CVariables::createMatrix(const char* name) { return create<ttm::TMatrix44f>(name); }
peru::P<IVectorVariable> CVariables::createVector(const char* name) { return create<ttm::TVector4f>(name); }

peru::P<IVariable> CVariables::getVariable(const char* name) {
    if (IVariable* found = entry(name)) return found;
    return m_pParent ? m_pParent->getVariable(name) : nullptr;
}

template <class T>
peru::P<ITypedVariable<T>> CVariables::getTyped(const char* name,
                                                peru::P<ITypedVariable<T>> (IVariables::*parentGet)(const char*)) {
    // An entry of another type fails the cast. A child leaves it alone and asks its parent; the
    // root repoints it, so getFloat on a root int yields a new zero float under that name.
    if (auto* typed = peru::tryCast<ITypedVariable<T>>(entry(name))) return typed;
    if (m_pParent) return (m_pParent.get()->*parentGet)(name);
    return create<T>(name);
}

peru::P<IIntVariable> CVariables::getInt(const char* name) { return getTyped<int32_t>(name, &IVariables::getInt); }
peru::P<IFloatVariable> CVariables::getFloat(const char* name) { return getTyped<float>(name, &IVariables::getFloat); }
peru::P<IMatrixVariable> CVariables::getMatrix(const char* name) {
    return getTyped<ttm::TMatrix44f>(name, &IVariables::getMatrix);
}
peru::P<IVectorVariable> CVariables::getVector(const char* name) {
    return getTyped<ttm::TVector4f>(name, &IVariables::getVector);
}

void CVariables::removeVariable(const char* name) {
    auto it = m_index.find(nameOf(name));
    if (it != m_index.end()) m_index.erase(it);
}

}  // namespace m3d
