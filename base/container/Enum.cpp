/*
 * Supplies an empty enumeration, whose next calls raise CEndOfEnumError at once, and a helper that
 * takes one element from an enumeration as a string.
 */
#include "base/container/Enum.h"

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/string/IString.h"

namespace peru {

PC<IBase> CEmptyEnum::nextConst() { throw CEndOfEnumError(static_cast<IEnum*>(this)); }
P<IBase> CEmptyEnum::next() { throw CEndOfEnumError(static_cast<IEnum*>(this)); }

void newEmptyEnum(P<IEnum>& holder) { holder = makeObject<CEmptyEnum>(); }

String nextString(IConstEnum* enumeration) {
    PC<IBase> element = enumeration->nextConst();
    // The cast gives null when the element is no IString, and the String is then built from that
    // null.
    return String(dynamic_cast<IString*>(const_cast<IBase*>(element.get())));
}

}  // namespace peru
