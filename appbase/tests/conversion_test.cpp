// The application's conversion helpers: numbers, durations, lists, typed XML
// attributes, file paths and base64.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/utils.h>
#include <wx/xml/xml.h>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/Conversion.h"

using namespace wxutil;

namespace {

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

// The second argument comes back whenever the text as a whole is not a number that fits. It is 7
// here and 1.5 below, values that none of the good inputs has, so a fallback can't pass for a
// parsed result. 2147483648 is one above the largest int and gives 7.
TEST(ConversionTest, TextToNumbers) {
    struct Case {
        const char* text;
        int expected;
    } longs[] = {{"12", 12}, {"-7", -7}, {"12abc", 7}, {"", 7}, {"abc", 7}, {"2147483647", 2147483647},
                 {"2147483648", 7}, {"-2147483649", 7}, {"1.5", 7}};
    for (const Case& c : longs) EXPECT_EQ(stringToLong(c.text, 7), c.expected) << c.text;

    // Stricter than strtod: a leading blank and a trailing letter both lead to the fallback, and
    // so does a decimal comma.
    struct DoubleCase {
        const char* text;
        double expected;
    } doubles[] = {{"2.5", 2.5}, {"-0.25", -0.25}, {"1e3", 1000.0}, {"2.5x", 1.5}, {"", 1.5},
                   {"2,5", 1.5}, {" 2.5", 1.5}, {"abc", 1.5}};
    for (const DoubleCase& c : doubles) EXPECT_EQ(stringToDouble(c.text, 1.5), c.expected) << c.text;
}

// Six decimals are written whatever the size of the number. 1e300 has 301 digits before the point;
// the point and the decimals add 7, which makes 308 characters.
TEST(ConversionTest, DoublesForXmlAlwaysUseAPoint) {
    EXPECT_EQ(utf8(doubleToXmlString(0.5)), "0.500000");
    EXPECT_EQ(utf8(doubleToXmlString(-1234567.125)), "-1234567.125000");
    EXPECT_EQ(utf8(getLocaleDecimalPoint()), ".");
    // Longer than any small buffer: nothing may be cut off.
    EXPECT_EQ(doubleToXmlString(1e300).length(), 301u + 7u);

    // From here on the locale writes a comma. The same numbers are converted again: the XML text
    // must stay as it was, while getLocaleDecimalPoint follows the locale.
    vltest::CCommaLocale comma;
    ASSERT_TRUE(comma.active()) << "no locale with a decimal comma could be set up";
    EXPECT_EQ(utf8(getLocaleDecimalPoint()), ",");
    EXPECT_EQ(utf8(doubleToXmlString(0.5)), "0.500000");
    EXPECT_EQ(utf8(doubleToXmlString(-1234567.125)), "-1234567.125000");
    // Reading must ignore the locale too: the point is still understood and the comma still
    // refused, although the C library would now expect it.
    EXPECT_EQ(stringToDouble("0.5", 1.0), 0.5);
    EXPECT_EQ(stringToDouble("0,5", 1.0), 1.0);
}

TEST(ConversionTest, DurationsKeepEveryHour) {
    struct Case {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3599, "59:59"}, {3600, "01:00:00"},
                 {3725, "01:02:05"}, {216000, "60:00:00"}, {360000 + 61, "100:01:01"}, {-61, "-01:01"}};
    // Hours appear only from 3600 seconds on and never turn into days: 216000 is 60 hours, and
    // 360061 is 100 hours, 1 minute and 1 second. 3725 is 3600 + 2 * 60 + 5. A negative value gets
    // one sign in front of the whole text.
    for (const Case& c : cases) EXPECT_EQ(utf8(formatDuration(c.seconds)), c.text) << c.seconds;
}

TEST(ConversionTest, Utf8Copies) {
    // The caller owns the copy and must release it with delete[], hence the array form of
    // unique_ptr. The literal is split before the "e" because a hex escape takes in all hex digits
    // that follow, and "e" is one.
    std::unique_ptr<char[]> text(newUtf8String(wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC")));
    EXPECT_STREQ(text.get(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
    std::unique_ptr<char[]> empty(newUtf8String(wxString()));
    EXPECT_STREQ(empty.get(), "");
}

TEST(ConversionTest, Lists) {
    wxArrayString parts;
    // The old entry must vanish: the split replaces the list instead of adding to it. An empty
    // piece between two separators is kept, so "a;b;;c" gives four entries.
    parts.Add("stale");
    splitString("a;b;;c", parts, ";");
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[2], "");
    EXPECT_EQ(parts[3], "c");
    splitString("", parts, ";");
    EXPECT_TRUE(parts.empty());

    wxArrayString extensions;
    EXPECT_EQ(makeWildcardList(extensions), "");
    extensions.Add(".jpg");
    EXPECT_EQ(makeWildcardList(extensions), "*.jpg");
    extensions.Add(".png");
    EXPECT_EQ(makeWildcardList(extensions), "*.jpg;*.png");
}

TEST(ConversionTest, NullSeparatedListsKeepLongEntriesWhole) {
    wxArrayString entries;
    entries.Add("stale");
    splitNullSeparatedList(nullptr, entries);
    EXPECT_TRUE(entries.empty());

    std::u16string list = u"/a/b.jpg";
    // Terminators are pushed one by one, since appending a literal stops at its first null. One
    // null ends an entry, a second one straight after it ends the list.
    list.push_back(0);
    const std::u16string longEntry(1000, u'x');
    list += longEntry;
    list.push_back(0);
    // Two UTF-16 units that become two and three bytes in UTF-8, so the check below shows a real
    // conversion and not a plain narrowing.
    list += u"\u00e4\u20ac";
    list.push_back(0);
    list.push_back(0);
    // Lies behind the double null and must not turn up as a fourth entry.
    list += u"after the end";
    list.push_back(0);
    splitNullSeparatedList(list.c_str(), entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], "/a/b.jpg");
    EXPECT_EQ(entries[1].length(), 1000u);
    EXPECT_EQ(entries[1], wxString(1000, 'x'));
    EXPECT_EQ(utf8(entries[2]), "\xC3\xA4\xE2\x82\xAC");

    // A null in first place already ends the list, so the "a" behind it is never read. The entries
    // of the call before must be gone as well.
    const char16_t leadingEmpty[] = {0, u'a', 0, 0};
    splitNullSeparatedList(leadingEmpty, entries);
    EXPECT_TRUE(entries.empty());
}

class XmlHelpersTest : public ::testing::Test {
protected:
    // If loading fails, the fatal assertion keeps gtest from running the test body, so m_root is
    // not used as null there.
    void SetUp() override {
        wxStringInputStream in(
            "<root b1='TRUE' b2='1' b3='false' i1='3.9' i2=' -42x' i3='abc' i4='99999999999' i5='-2147483648'"
            " d1='2.5' d2='abc' d3='1,5' d4='-1e-2'>"
            "text<a n='1'/><!-- note --><b/>more<a n='2'/><?pi x?><c><a n='nested'/></c></root>");
        ASSERT_TRUE(m_document.Load(in));
        m_root = m_document.GetRoot();
    }

    wxXmlDocument m_document;
    // Belongs to m_document and is valid only as long as that is.
    wxXmlNode* m_root = nullptr;
};

// The value "1" does not count as true, even when the default is true. The default is used only if
// the attribute is missing.
TEST_F(XmlHelpersTest, TypedAttributes) {
    EXPECT_TRUE(getAttributeBool(m_root, "b1", false));
    EXPECT_FALSE(getAttributeBool(m_root, "b2", true));
    EXPECT_FALSE(getAttributeBool(m_root, "b3", true));
    EXPECT_TRUE(getAttributeBool(m_root, "missing", true));
    EXPECT_FALSE(getAttributeBool(m_root, "missing", false));

    // Whole numbers are read leniently: "3.9" stops at the point and " -42x" loses blank and
    // letter. Text without a number and a value too large give 0, not the default 17, which is
    // kept for a missing attribute. The smallest int is written as a difference because 2147483648
    // does not fit an int.
    struct IntCase {
        const char* name;
        int expected;
    } ints[] = {{"i1", 3}, {"i2", -42}, {"i3", 0}, {"i4", 0}, {"i5", -2147483647 - 1}, {"missing", 17}};
    for (const IntCase& c : ints) EXPECT_EQ(getAttributeInt(m_root, c.name, 17), c.expected) << c.name;

    // Unlike the whole numbers, unreadable text such as "abc" or "1,5" gives the default here.
    struct DoubleCase {
        const char* name;
        double expected;
    } doubles[] = {{"d1", 2.5}, {"d2", 0.75}, {"d3", 0.75}, {"d4", -0.01}, {"missing", 0.75}};
    for (const DoubleCase& c : doubles) EXPECT_EQ(getAttributeDouble(m_root, c.name, 0.75), c.expected) << c.name;
    // A default that its own text form would not give back exactly.
    EXPECT_EQ(getAttributeDouble(m_root, "missing", 0.1 + 0.2), 0.1 + 0.2);
}

// The search covers direct children and respects case. The comment's text "note" is not an element
// name and finds nothing.
TEST_F(XmlHelpersTest, ChildElements) {
    wxXmlNode* first = findChildElement(m_root, "a");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetAttribute("n"), "1");
    EXPECT_EQ(findChildElement(m_root, "A"), nullptr);
    EXPECT_EQ(findChildElement(m_root, "note"), nullptr);

    // Starts with one entry to show that results are added behind what is there: the root plus two
    // direct "a" children make three. The "a" inside "c" is not counted.
    std::vector<wxXmlNode*> found{m_root};
    findChildElements(m_root, "a", found);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], m_root);
    EXPECT_EQ(found[2]->GetAttribute("n"), "2");

    std::vector<wxXmlNode*> all;
    findChildElements(m_root, "", all);
    std::vector<wxString> names;
    // Text, the comment and the processing instruction lie between the elements and must be left
    // out, with document order kept.
    for (wxXmlNode* node : all) {
        EXPECT_EQ(node->GetType(), wxXML_ELEMENT_NODE);
        names.push_back(node->GetName());
    }
    EXPECT_EQ(names, (std::vector<wxString>{"a", "b", "a", "c"}));

    // Once linked in, the node belongs to the tree, which deletes it with the document.
    appendChildNode(m_root, new wxXmlNode(wxXML_ELEMENT_NODE, "last"));
    wxXmlNode* last = m_root->GetChildren();
    while (last->GetNext()) last = last->GetNext();
    EXPECT_EQ(last->GetName(), "last");
}

TEST(ConversionTest, SanitizedFilePaths) {
    const wxString home = wxGetHomeDir();
    struct Case {
        wxString path;
        bool unchanged;
        wxString result;
    } cases[] = {
        {"/home/u/My slideshow.avi", true, "/home/u/My slideshow.avi"},
        {"/home/u/a|b?.avi", false, "/home/u/a_b_.avi"},
        {"/t/<x>\"y\".avi", false, "/t/_x__y_.avi"},
        {"//home//u/x.avi", false, "/home/u/x.avi"},
        {"/home/u/b\\c:d.avi", true, "/home/u/b\\c:d.avi"},
        {"x.avi", false, home + "/x.avi"},
    };
    // The result tells whether the path could stay as it was. Replaced characters, doubled slashes
    // and a relative path completed with the home folder all give false. Backslash and colon stay,
    // being ordinary characters in a Unix file name.
    for (const Case& c : cases) {
        wxFileName name;
        EXPECT_EQ(sanitizeFilePath(c.path, name), c.unchanged) << c.path;
        EXPECT_EQ(name.GetFullPath(), c.result) << c.path;
    }
}

std::string encode(const std::string& bytes) {
    char* text = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // The buffer comes from malloc and is the caller's to free. Null gets a text of its own, since
    // a std::string must not be built from it; free accepts null.
    std::string result = text ? text : "<null>";
    std::free(text);
    return result;
}

// No padding is written: one byte gives two characters and two bytes give three. FF FE 00 splits
// into the six-bit values 63, 63, 56 and 0, which are "//4A". The explicit length 3 keeps the zero
// byte in the string.
TEST(Base64Test, KnownTexts) {
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("a"), "YQ");
    EXPECT_EQ(encode("ab"), "YWI");
    EXPECT_EQ(encode("abc"), "YWJj");
    EXPECT_EQ(encode(std::string("\xff\xfe\x00", 3)), "//4A");
    EXPECT_EQ(base64Encode(nullptr, -1), nullptr);
}

TEST(Base64Test, MatchesTheSystemEncoder) {
    vltest::CTempFolder folder;
    // A fixed seed gives the same sizes and bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (int round = 0; round < 12; ++round) {
        // The first two rounds pin the ends, 0 and 2000 bytes; the others fall anywhere between.
        const size_t size = round == 0 ? 0 : round == 1 ? 2000 : random() % 2001;
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        vltest::writeFile(folder / "data", bytes);
        // The system tool would wrap its lines and pad with "=". Both are switched off or removed
        // to match the encoder's form.
        const std::string expected =
            vltest::commandOutput("base64 -w0 '" + (folder / "data") + "' | tr -d =");
        EXPECT_EQ(encode(bytes), expected) << "size " << size;

        wxMemoryInputStream in(bytes.data(), bytes.size());
        // Must be replaced by the result, not extended.
        wxString text = "stale";
        readStreamAsBase64(in, text);
        EXPECT_EQ(utf8(text), expected) << "size " << size;
    }
}

// A stream that cannot tell its length and hands out a few bytes per read.
class CTrickleStream : public wxInputStream {
public:
    explicit CTrickleStream(std::string bytes) : m_bytes(std::move(bytes)) {}

protected:
    size_t OnSysRead(void* buffer, size_t size) override {
        // Seven is not a multiple of three, so pieces end inside base64's three-byte groups and
        // the reader has to carry the rest over.
        const size_t n = std::min<size_t>({size, 7, m_bytes.size() - m_at});
        if (n == 0) {
            // End of file is reported only by a read that finds nothing left, never together with
            // the last bytes.
            m_lasterror = wxSTREAM_EOF;
            return 0;
        }
        std::memcpy(buffer, m_bytes.data() + m_at, n);
        m_at += n;
        return n;
    }

private:
    std::string m_bytes;
    // Position of the next byte. It can't pass the end, because each read is limited to what
    // remains, so the subtraction above does not wrap.
    size_t m_at = 0;
};

TEST(Base64Test, StreamsOfUnknownSizeAreReadToTheEnd) {
    std::string bytes(100000, '\0');
    // Neighbouring bytes differ, so a lost or doubled piece changes the result. At 7 bytes a read,
    // 100000 bytes take at least 14286 reads.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    CTrickleStream in(bytes);
    // The test's precondition: with a known length the reader could size its buffer in advance and
    // this case would not be covered.
    ASSERT_EQ(in.GetLength(), wxInvalidOffset);
    wxString text;
    readStreamAsBase64(in, text);
    EXPECT_EQ(utf8(text), encode(bytes));
}

}  // namespace
