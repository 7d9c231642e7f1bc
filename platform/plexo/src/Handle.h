// Conversions between core objects and the opaque handles of the C interface.
#pragma once

#include "Object.h"

namespace plexo {

template <class H> H* toHandle(Object* o) {
    if (o)
        o->publish();
    return reinterpret_cast<H*>(o);
}
template <class H, class T> H* toHandle(const Ref<T>& o) { return toHandle<H>(static_cast<Object*>(o.get())); }

} // namespace plexo
