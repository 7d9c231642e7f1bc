// Formatted text: lines broken at line feeds and between words, aligned in a rectangle.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi {
namespace {

std::u16string withoutPrefixes(const std::u16string& text) {
    std::u16string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // "&x" shows x, so "&&" shows one "&"; a lone "&" at the end shows nothing.
        if (text[i] == u'&' && ++i == text.size()) break;
        shown.push_back(text[i]);
    }
    return shown;
}

// Text that cannot be measured counts as 0 wide, so it never forces a break and is aligned as if
// it were empty.
int32_t widthOf(Context* context, const std::u16string& text) {
    Size size;
    return getTextExtent(context, text.data(), int(text.size()), &size) ? size.width : 0;
}

// A paragraph (no line feeds) broken between words so that each line fits the width; a
// word wider than the width stands alone on its line. Spaces at a break are dropped.
void breakParagraph(Context* context, const std::u16string& paragraph, int32_t width,
                    std::vector<std::u16string>& lines) {
    std::u16string line;
    size_t i = 0;
    while (i < paragraph.size()) {
        size_t spaceEnd = i;
        while (spaceEnd < paragraph.size() && paragraph[spaceEnd] == u' ') ++spaceEnd;
        size_t wordEnd = spaceEnd;
        while (wordEnd < paragraph.size() && paragraph[wordEnd] != u' ') ++wordEnd;
        const std::u16string candidate = line + paragraph.substr(i, wordEnd - i);
        // With room for five characters of equal width, "aa bb cc" grows to "aa bb"; adding " cc"
        // is too wide, so "aa bb" is stored and "cc" starts the next line. The test for an empty
        // line lets an overlong word through and keeps leading spaces.
        if (!line.empty() && widthOf(context, candidate) > width) {
            lines.push_back(line);
            line = paragraph.substr(spaceEnd, wordEnd - spaceEnd);
        } else {
            line = candidate;
        }
        i = wordEnd;
    }
    // Runs for an empty paragraph too, so a blank line in the text keeps its height.
    lines.push_back(line);
}

}  // namespace

int drawText(Context* context, const char16_t* text, int count, Rect* rect, uint32_t format) {
    if (!context || !rect || (!text && count != 0)) return 0;
    TextMetrics metrics;
    if (!getTextMetrics(context, &metrics)) return 0;
    std::u16string all = count < 0 ? std::u16string(text) : std::u16string(text, size_t(count));
    if (format & kTextHidePrefix) all = withoutPrefixes(all);

    std::vector<std::u16string> lines;
    if (format & kTextSingleLine) {
        lines.push_back(all);
    } else {
        size_t start = 0;
        while (true) {
            size_t end = all.find(u'\n', start);
            std::u16string paragraph = all.substr(start, end == std::u16string::npos ? end : end - start);
            // Drops the carriage return of a CR LF pair, so "one\r\ntwo" gives "one" and "two".
            if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
            if (format & kTextWordBreak) breakParagraph(context, paragraph, rect->right - rect->left, lines);
            else lines.push_back(paragraph);
            // A line feed at the very end still opens one more, empty line: "a\n" counts as two
            // lines. Empty text counts as one.
            if (end == std::u16string::npos) break;
            start = end + 1;
        }
    }
    const int32_t lineHeight = metrics.height;
    const int32_t height = lineHeight * int32_t(lines.size());

    if (format & kTextCalculateRect) {
        int32_t widest = 0;
        for (const std::u16string& line : lines) widest = std::max(widest, widthOf(context, line));
        // With kTextWordBreak the lines were already broken to the old width, so the caller must
        // pass in a rectangle with the wanted width even though right is replaced here.
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }

    int32_t y = rect->top;
    if (format & kTextSingleLine) {
        if (format & kTextVerticalCentre) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & kTextBottom) y = rect->bottom - lineHeight;
    }
    for (const std::u16string& line : lines) {
        int32_t x = rect->left;
        if (format & (kTextCentre | kTextRight)) {
            const int32_t room = rect->right - rect->left - widthOf(context, line);
            // Centring wins when both bits are set. A 60 wide line in 100 leaves room 40 and moves
            // by 20 when centred or 40 when right aligned; a line that is too wide has negative
            // room and sticks out on the left.
            x += (format & kTextCentre) ? room / 2 : room;
        }
        // A failure part way answers 0, but the lines before it are already drawn.
        if (!textOut(context, x, y, line.data(), int(line.size()))) return 0;
        y += lineHeight;
    }
    return height;
}

}  // namespace gdi
