/*
 * Measures element nesting in one forward pass over the raw bytes, with a depth counter in place
 * of recursion. Each round starts at the next '<', skips or counts that markup and moves past its
 * end; markup that never ends stops the scan.
 */
#include "base/io/XmlNesting.h"

namespace peru {

namespace {

bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

bool isNameStart(unsigned char c) {
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters, so elements with non-ASCII names
    // are counted too.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

}  // namespace

bool xmlNestingExceeds(std::string_view text, size_t limit) {
    size_t depth = 0;
    size_t at = 0;
    const size_t npos = std::string_view::npos;
    while ((at = text.find('<', at)) != npos) {
        size_t end = npos;
        if (startsWith(text, at, "<!--")) {
            // Searching behind the four opening characters keeps "<!-->" from closing itself with
            // its own dashes.
            end = text.find("-->", at + 4);
            if (end == npos) return false;
            at = end + 3;
            continue;
        }
        if (startsWith(text, at, "<![CDATA[")) {
            end = text.find("]]>", at + 9);
            if (end == npos) return false;
            at = end + 3;
            continue;
        }
        if (startsWith(text, at, "</")) {
            // A stray closing tag at depth 0 is ignored; the unsigned counter would otherwise wrap
            // to a huge value.
            if (depth > 0) --depth;
        } else if (at + 1 < text.size() && isNameStart(static_cast<unsigned char>(text[at + 1]))) {
            // An element's tag runs to the first '>' outside quotes; "/>" closes it at once.
            char quote = 0;
            size_t i = at + 1;
            for (; i < text.size(); ++i) {
                const char c = text[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            const bool empty = i < text.size() && text[i - 1] == '/';
            // With limit 2, "<a><b><c>" returns true at c.
            if (!empty && ++depth > limit) return true;
            if (i >= text.size()) return false;
            at = i + 1;
            continue;
        }
        // Closing tags, declarations, processing instructions and other markup end at the
        // next '>'.
        end = text.find('>', at + 1);
        if (end == npos) return false;
        at = end + 1;
    }
    return false;
}

}  // namespace peru
