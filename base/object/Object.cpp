/*
 * Gives each object a default text from its dynamic type, such as "peru::CError object".
 */
#include "base/object/Base.h"
#include "base/object/TypeName.h"
#include "base/string/String.h"

namespace peru {

String CObject::toString() const {
    return String::fromUTF8(readableTypeName(typeid(*this)) + " object");
}

}  // namespace peru
