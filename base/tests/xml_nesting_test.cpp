/*
 * Runs xmlNestingExceeds over a table in which each case pairs a text with a limit and the
 * expected verdict. Deep texts come from nested, and the thousand sibling pairs show that breadth
 * does not add to depth.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/io/XmlNesting.h"

namespace {

// An empty close leaves all elements open: nested(2, "<a>", "") gives "<a><a>". Other markup
// placed in open is repeated at each level.
std::string nested(size_t levels, const std::string& open = "<a>", const std::string& close = "</a>") {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += open;
    for (size_t i = 0; i < levels; ++i) text += close;
    return text;
}

TEST(XmlNesting, CountsOpenElementsOnly) {
    struct SCase {
        std::string text;
        size_t limit;
        bool exceeds;
    };
    std::string siblings;
    for (int i = 0; i < 1000; ++i) siblings += "<b x='1'/><c>text</c>";
    // The limit itself is still allowed: depth 3 against 3 passes, depth 4 against 3 exceeds.
    const SCase cases[] = {
        {nested(3), 3, false},
        {nested(4), 3, true},
        {"<r>" + siblings + "</r>", 2, false},
        {"<r>" + nested(3, "<a><!-- <a><a><a> -->", "</a>") + "</r>", 4, false},
        {"<r><![CDATA[<a><a><a><a><a>]]></r>", 1, false},
        {"<?xml version='1.0'?><!DOCTYPE r><r><?pi <a><a>?></r>", 1, true},  // the pi ends at its first '>'
        {"<r a='<a><a><a>' b=\"/>\"><x/></r>", 2, false},
        {"<r a='>'><a><a></a></a></r>", 3, false},
        {"<r a='>'><a><a></a></a></r>", 2, true},
        // unclosed elements count as open; stray closing tags never go below zero
        {"</x></x></x>" + nested(3, "<a>", ""), 2, true},
        {nested(300000, "<a>", ""), 256, true},
        {nested(300000, "<\xC3\xA9>", ""), 256, true},
        {"<a", 0, true},
        {"<!-- unterminated <a><a>", 0, false},
        {"", 0, false},
    };
    for (const SCase& c : cases) {
        // The message is cut because the longest texts run to 900000 bytes and more.
        EXPECT_EQ(peru::xmlNestingExceeds(c.text, c.limit), c.exceeds) << c.text.substr(0, 120);
    }
}

}  // namespace
