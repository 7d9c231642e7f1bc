/*
 * Dumps graphs with plexo_graphToXMLString and judges the text in two ways: wellFormed scans the
 * whole string with a small tag parser, and searches look for exact fragments. Values get into a
 * dump through a port's description or through the graph's status table. The cases cover escaping,
 * the deepest nesting allowed, a graph without nodes, and number formatting under a foreign
 * locale.
 */
#include <clocale>
#include <cstdio>
#include <locale>
#include <string>
#include <vector>

#include "TestSupport.h"

using plexo_test::ContextTest;
using plexo_test::Owned;

namespace {

// Minimal well-formedness check: balanced tags, quoted attributes, known entities, no raw
// control characters.
bool wellFormed(const std::string& xml, std::string& why) {
    // Names of the tags still open, innermost last. A closing tag has to match the last one, which
    // also catches pairs that cross.
    std::vector<std::string> open;
    size_t i = 0;
    // Records the reason with the current offset and returns false, so a caller can return its
    // result directly.
    auto bad = [&](const std::string& w) {
        why = w + " at " + std::to_string(i);
        return false;
    };
    // Expects i on an ampersand. On success i moves past the semicolon; on failure it stays, so
    // the reported offset is that of the ampersand. A numeric reference needs the # and at least
    // one more character, and its digits are not examined.
    auto entity = [&]() {
        size_t semi = xml.find(';', i);
        if (semi == std::string::npos)
            return false;
        std::string e = xml.substr(i + 1, semi - i - 1);
        if (e != "amp" && e != "lt" && e != "gt" && e != "quot" && e != "apos" && !(e.size() > 1 && e[0] == '#'))
            return false;
        i = semi + 1;
        return true;
    };
    while (i < xml.size()) {
        char c = xml[i];
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r')
            return bad("control character");
        if (c == '&') {
            if (!entity())
                return bad("bad entity");
            continue;
        }
        if (c != '<') {
            if (c == '>')
                return bad("stray >");
            ++i;
            continue;
        }
        // i + 1 may equal xml.size(). std::string defines that index as a null character, so a
        // bracket at the very end can be read here.
        bool closing = xml[i + 1] == '/';
        size_t j = i + (closing ? 2 : 1);
        size_t nameEnd = xml.find_first_of(" />", j);
        std::string name = xml.substr(j, nameEnd - j);
        if (name.empty())
            return bad("empty tag name");
        // Without a delimiter nameEnd is npos. The attribute loop is then skipped and the size
        // check after it reports an unterminated tag.
        i = nameEnd;
        while (i < xml.size() && xml[i] != '>' && xml[i] != '/') {
            if (xml[i] == ' ') {
                ++i;
                continue;
            }
            size_t eq = xml.find('=', i);
            if (eq == std::string::npos || xml[eq + 1] != '"')
                return bad("unquoted attribute");
            i = eq + 2;
            while (i < xml.size() && xml[i] != '"') {
                if (xml[i] == '<')
                    return bad("< in attribute");
                if (xml[i] == '&') {
                    if (!entity())
                        return bad("bad entity in attribute");
                    continue;
                }
                ++i;
            }
            // Steps over the closing quote. If the value never closed, i is now one past the size,
            // which is why the check below uses >= and not ==.
            ++i;
        }
        if (i >= xml.size())
            return bad("unterminated tag");
        bool selfClosing = xml[i] == '/';
        i += selfClosing ? 2 : 1;
        if (closing) {
            if (open.empty() || open.back() != name)
                return bad("mismatched </" + name + ">");
            open.pop_back();
        } else if (!selfClosing) {
            open.push_back(name);
        }
    }
    if (!open.empty())
        return bad("unclosed <" + open.back() + ">");
    return true;
}

class plexoXml : public ContextTest {};

TEST_F(plexoXml, GraphDumpIsWellFormedAndDescribesTheGraph) {
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    Owned<PlexoNode> a = plexo_graphAddNewNode(g, "a<&\"'>\x01\xFF name");
    Owned<PlexoPort> out = plexo_nodeAddNewPort(a, 1, "a.out");
    Owned<PlexoTable> d = plexo_newTable(ctx);
    plexo_tableSetString(d, "format", "rgb<interleaved>&\n");
    plexo_tableSetFract(d, "framerate", 0, 25, 1);
    plexo_tableSetDouble(d, "duration", 1.5);
    plexo_tableSetData(d, "data", "xyz", 3);
    Owned<PlexoList> ids = plexo_newList(ctx);
    Owned<PlexoString> left = plexo_newString(ctx, "left");
    plexo_listAdd(ids, left.get());
    plexo_tableSet(d, "channelids", ids.get());
    plexo_portSetDescription(out, d.get());
    Owned<PlexoNode> b = plexo_graphAddNewNode(g, "b");
    Owned<PlexoPort> in = plexo_nodeAddNewPort(b, 0, "b.in");
    ASSERT_NE(plexo_graphCreateConnection(g, plexo_portGetID(out), plexo_portGetID(in)), 0u);

    Owned<PlexoString> s = plexo_graphToXMLString(g);
    ASSERT_TRUE(s);
    std::string xml = plexo_stringGetValue(s);
    std::string why;
    EXPECT_TRUE(wellFormed(xml, why)) << why << "\n" << xml;
    // The five reserved characters become named entities. The control character 0x01 and the
    // invalid byte 0xFF each become EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_NE(xml.find("a&lt;&amp;&quot;&apos;&gt;\xEF\xBF\xBD\xEF\xBF\xBD name"), std::string::npos) << xml;
    EXPECT_NE(xml.find("name=\"b.in\""), std::string::npos);
    EXPECT_NE(xml.find("<connection "), std::string::npos);
    // Fractions are written as whole+numerator/denominator, with the parts as they were set: 0, 25
    // and 1.
    EXPECT_NE(xml.find("0+25/1"), std::string::npos);
    EXPECT_NE(xml.find("key=\"duration\" type=\"double\">1.5<"), std::string::npos);
}

TEST_F(plexoXml, TheDeepestValueAllowedIsDumpedWhole) {
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    Owned<PlexoNode> n = plexo_graphAddNewNode(g, "n");
    Owned<PlexoPort> out = plexo_nodeAddNewPort(n, 1, "n.out");
    Owned<PlexoTable> inner = plexo_newTable(ctx);
    plexo_tableSetString(inner, "bottom", "here");
    // Even rounds wrap the value in a list and odd rounds in a table. 64 wrappers around the first
    // table make 65 containers.
    for (int i = 0; i < 64; ++i) {
        Owned<PlexoValue> outer = i % 2 ? static_cast<PlexoValue*>(plexo_newTable(ctx)) : plexo_newList(ctx);
        if (i % 2) {
            ASSERT_TRUE(plexo_tableSet(static_cast<PlexoTable*>(outer.get()), "x", inner.get()));
        } else {
            ASSERT_TRUE(plexo_listAdd(static_cast<PlexoList*>(outer.get()), inner.get()));
        }
        // release hands the reference over without dropping it. The previous inner stays alive
        // inside its new wrapper.
        inner = Owned<PlexoTable>(static_cast<PlexoTable*>(outer.release())); // a handle, whatever its kind
    }
    plexo_portSetDescription(out, inner.get());
    Owned<PlexoString> s = plexo_graphToXMLString(g);
    ASSERT_TRUE(s);
    std::string xml = plexo_stringGetValue(s), why;
    EXPECT_TRUE(wellFormed(xml, why)) << why;
    size_t containers = 0;
    for (const char* kind : {"type=\"table\"", "type=\"list\""})
        for (size_t at = xml.find(kind); at != std::string::npos; at = xml.find(kind, at + 1))
            ++containers;
    EXPECT_EQ(containers, 65u + 1u) << "the value and the status table";
    EXPECT_NE(xml.find(">here<"), std::string::npos);
}

TEST_F(plexoXml, EmptyGraph) {
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    Owned<PlexoString> s = plexo_graphToXMLString(g);
    std::string why;
    EXPECT_TRUE(wellFormed(plexo_stringGetValue(s), why)) << why;
}

// Digit grouping and a decimal comma, as an application's own locale may have them.
struct GroupingNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream using this facet prints 1234567 as 1.234.567 and 2.5 as
    // 2,5, neither of which the checks below accept.
    std::string do_grouping() const override { return "\3"; }
};

TEST_F(plexoXml, NumbersIgnoreTheApplicationsLocale) {
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 1234567);
    Owned<PlexoTable> status = plexo_graphGetStatusTable(g);
    plexo_tableSetDouble(status, "ratio", 2.5);
    plexo_tableSetInt(status, "count", 7654321);
    // Copied into a string because later setlocale calls may overwrite the text behind the
    // returned pointer.
    std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // a C locale with a decimal comma, where one is installed
    bool commaLocale = std::setlocale(LC_NUMERIC, "yy") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new GroupingNumbers));
    Owned<PlexoString> s = plexo_graphToXMLString(g);
    // Both locales are put back before the checks, so a failure cannot leave later tests with
    // changed number formatting.
    std::locale::global(old);
    std::setlocale(LC_NUMERIC, before.c_str());
    std::string xml = plexo_stringGetValue(s);
    EXPECT_NE(xml.find("<graph flags=\"1234567\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("type=\"int\">7654321<"), std::string::npos) << xml;
    EXPECT_NE(xml.find("type=\"double\">2.5<"), std::string::npos) << xml;
    // The C locale half depends on what the system has installed; the C++ half runs everywhere
    // because its facet is defined above.
    if (!commaLocale)
        std::printf("no C locale with a decimal comma here; checked the C++ locale only\n");
}

} // namespace
