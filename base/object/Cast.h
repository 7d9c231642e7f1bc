// Interface casts that the object itself may refuse or redirect.
#pragma once

#include <type_traits>
#include <typeinfo>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

[[noreturn]] void throwCastError(const IBase* object, const std::type_info& target);

// The object's answer, or null. Adds no reference.
template <class T>
T* tryCast(const IBase* object, bool followRedirect = true) {
    using Target = std::remove_const_t<T>;
    if (!object) return nullptr;
    IBase* redirect = nullptr;
    const SCastAlternate* alternates = nullptr;
    if (!object->queryCast(typeid(Target), redirect, alternates)) return nullptr;
    if (redirect && followRedirect) return tryCast<T>(redirect, true);
    IBase* self = const_cast<IBase*>(object);
    if constexpr (std::is_same_v<Target, IBase>) {
        return self;
    } else {
        if (T* result = dynamic_cast<T*>(self)) return result;
        for (const SCastAlternate* node = alternates; node; node = node->pNext) {
            if (T* result = tryCast<T>(node->pObject, false)) return result;
        }
        return nullptr;
    }
}

template <class T, class U>
T* tryCast(const P<U>& object, bool followRedirect = true) {
    return tryCast<T>(static_cast<const IBase*>(object.get()), followRedirect);
}

// As tryCast, but a non-null object that cannot be cast raises CCastError.
template <class T>
T* cast(const IBase* object) {
    T* result = tryCast<T>(object, true);
    if (!result && object) throwCastError(object, typeid(std::remove_const_t<T>));
    return result;
}

template <class T, class U>
T* cast(const P<U>& object) {
    return cast<T>(static_cast<const IBase*>(object.get()));
}

}  // namespace peru
