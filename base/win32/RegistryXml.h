// The registry file format: the key tree as a small XML document.
#pragma once

#include <string>
#include <string_view>

#include "base/win32/RegistryTree.h"

namespace peru {
namespace win32 {
namespace reg {

// The whole document for the tree (the root's name is not written).
std::string writeRegistryXml(const SKey& root);

// Fills root, which should be empty, from a document. False for text that is
// not such a document, or that nests deeper than kMaxKeyDepth; root then
// holds what was read before the fault.
bool readRegistryXml(std::string_view text, SKey& root);

}  // namespace reg
}  // namespace win32
}  // namespace peru
