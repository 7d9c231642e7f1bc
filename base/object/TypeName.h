// Readable names of run-time types, as error texts and toString show them.
#pragma once

#include <string>
#include <typeinfo>

namespace peru {

// The demangled, namespace-qualified name ("peru::CObject").
std::string readableTypeName(const std::type_info& type);

}  // namespace peru
