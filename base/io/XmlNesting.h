// How deeply the elements of an XML text nest, found by a flat scan before any parser
// (which recurses once per level) sees the text.
#pragma once

#include <cstddef>
#include <string_view>

namespace peru {

// True when some element of text lies more than limit levels deep. Comments, CDATA
// sections, declarations and quoted attribute values do not count; a malformed text is
// never counted shallower than an XML parser would take it.
bool xmlNestingExceeds(std::string_view text, size_t limit);

}  // namespace peru
