/*
 * Chains several sub-enumerations into one, for changeable and for read-only elements. The
 * template base picks the sub-enumeration that delivers next, and the code here takes one element
 * from it or raises CEndOfEnumError when none is left. Sub-enumerations must be added before the
 * first enumeration call; after that, adding raises CInvalidObjectStateError.
 */
#include "base/container/MultiEnum.h"

#include "base/object/Error.h"
#include "base/object/Localize.h"

namespace peru {

namespace detail {

P<IArray> newSubEnumList() {
    P<CArray> array;
    newCArray(array);
    P<IArray> list;
    list.takeUpcast(array);
    return list;
}

void throwMultiEnumLocked(const char* id, const char* text, const IBase* self) {
    throw CInvalidObjectStateError(localize(String(id), String(text)), self);
}

}  // namespace detail

// Returns the count of the added sub-enumeration alone, or -1 when that is unknown, not the
// running total.
int32_t CMultiEnum::add(IEnum* subEnum) {
    return addSub(subEnum, "peru.CMultiEnum.addLocked",
                  "No more sub enums can be added to a multi enum after one of its IEnum methods has been called.");
}

P<IBase> CMultiEnum::next() {
    IEnum* sub = current();
    if (!sub) throw CEndOfEnumError(static_cast<IEnum*>(this));
    return sub->next();
}

int32_t CConstMultiEnum::add(IConstEnum* subEnum) {
    return addSub(subEnum, "peru.CConstMultiEnum.addLocked",
                  "No more sub enums can be added to a multi enum after one of its IConstEnum methods has "
                  "been called.");
}

PC<IBase> CConstMultiEnum::nextConst() {
    IConstEnum* sub = current();
    if (!sub) throw CEndOfEnumError(static_cast<IConstEnum*>(this));
    return sub->nextConst();
}

void newCMultiEnum(P<CMultiEnum>& holder) { newObject(holder); }
void newCConstMultiEnum(P<CConstMultiEnum>& holder) { newObject(holder); }

}  // namespace peru
