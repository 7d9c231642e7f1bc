// Clipboard exchange on the real clipboard of an Xvfb of the test program's
// own: xclip in a second process reads what we offer and offers what we
// read, while the test keeps the toolkit's loop running; identify, unzip and
// python3 judge the payloads.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "appbase/tests/ScreenSupport.h"
#include "base/object/Cast.h"
#include "graphics/Clipboard.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicText.h"
#include "graphics/ResourceStores.h"
#include "graphics/tests/ClipboardOwner.h"

namespace {

using namespace graphics;

// This runs during static initialisation, so the environment is registered before the tests start.
// gtest takes ownership of the object and deletes it.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The tests look for this name among the offered targets and also offer damaged payloads under it,
// so it has to match the module's own format name exactly.
const std::string kPrivateTarget = "brindell.graphics.graphic-document";

// Runs the shell command to its end while the toolkit serves the clipboard;
// answers what it printed on stdout.
std::string runServing(const std::string& command, const std::string& outputPath) {
    // The command runs in a child because this process may own the clipboard. xclip then gets its
    // answer from our event loop, and a blocking wait here would leave both sides waiting for each
    // other.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", (command + " > '" + outputPath + "' 2>/dev/null").c_str(), (char*)nullptr);
        ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    // With WNOHANG, waitpid answers 0 while the child still runs, which leaves room to pump events
    // between checks. The exit status is not looked at, so callers notice a failed command by its
    // output.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // By now the killed child has been collected by the blocking waitpid, so it does not
            // stay behind as a zombie. The failure is recorded without ending the test, and the
            // caller gets an empty text.
            ADD_FAILURE() << "timed out: " << command;
            return {};
        }
        vltest::pumpEvents(10);
    }
    return vltest::readFile(outputPath);
}

// Pumps events until the condition holds; false after five seconds.
bool waitFor(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        vltest::pumpEvents(20);
    }
    // The condition may have come true during the last pump, after the last check inside the loop,
    // so it is asked once more before giving up.
    return condition();
}

// The box of 60 by 20 about (40, 20) spans x 10 to 70 and y 10 to 30.
peru::P<CGraphicText> textElement(const wxString& text) {
    auto element = peru::makeObject<CGraphicText>();
    element->setPlainText(text, false);
    element->setCenter({40, 20});
    element->setSize({60, 20});
    return element;
}

// Red grows with x and green with y, so a mirrored picture or swapped channels would show in a
// pixel comparison. In a width of 64 the last column gets red 63 * 255 / 64 = 251.
wxBitmap gradient(int width, int height) {
    wxImage image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetRGB(x, y, x * 255 / width, y * 255 / height, 128);
    return wxBitmap(image);
}

// The container's XML with its resources inline: equal documents give equal text.
wxString inlineXml(CGraphicContainer& container) {
    // The document owns the root node set here and deletes it, so the node needs no cleanup. The
    // store puts the image data into the XML itself, which lets a text comparison cover the
    // pictures too.
    wxXmlDocument document;
    document.SetRoot(new wxXmlNode(wxXML_ELEMENT_NODE, "project"));
    auto store = peru::makeObject<CBase64Resources>();
    container.writeXml(document.GetRoot(), store.get());
    wxMemoryOutputStream out;
    document.Save(out, 1);
    std::string text(out.GetLength(), '\0');
    out.CopyTo(text.data(), text.size());
    return wxString::FromUTF8(text.c_str());
}

// Carriage returns are dropped, so "a\r\nb" gives "a" and "b". A last line without a newline still
// counts, a trailing newline adds no empty item, and empty lines in between are kept.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            result.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) result.push_back(line);
    return result;
}

// Items are compared whole, so a target that merely contains the wanted name does not count as a
// match.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// On Linux ru_maxrss is the highest resident size so far, in KiB. It does not fall when memory is
// freed, so the difference of two readings shows how far the peak rose in between.
long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the low byte first, whatever the byte order of the machine: 0x1234 becomes the bytes 34
// 12.
void put16(std::string& out, unsigned value) {
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}
// The low half goes first, so the four bytes end up in little-endian order too: 0x11223344 becomes
// 44 33 22 11.
void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// A zip of one deflated entry that inflates to 1 GiB of zeros, about 1 MiB
// on disc. With honest sizes the headers say so; otherwise they claim a
// few bytes.
std::string inflatingBomb(const std::string& name, bool honestSizes) {
    // 1024 chunks of 1 MiB make the 1 GiB. Only one chunk of zeros is ever held in memory.
    constexpr uint32_t kChunk = 1u << 20, kChunks = 1024;
    std::vector<unsigned char> zeros(kChunk, 0);
    z_stream stream{};
    // The negative window bits ask zlib for a raw deflate stream without its own header and
    // checksum, which is the form a zip entry holds.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> chunk(kChunk);
    stream.next_in = zeros.data();
    stream.avail_in = kChunk;
    stream.next_out = chunk.data();
    stream.avail_out = kChunk;
    // A full flush forgets the history, so the same bytes may follow again.
    deflate(&stream, Z_FULL_FLUSH);
    // avail_out is the room left over, so the difference is the compressed length. One deflate
    // call is enough, because zeros shrink far below the size of the output buffer.
    chunk.resize(kChunk - stream.avail_out);
    deflateEnd(&stream);
    std::string data;
    // The flush also ends the chunk on a byte boundary, so its copies can be joined as plain
    // bytes. None of them is marked as the last block, which is why a closing block must follow.
    for (uint32_t i = 0; i < kChunks; ++i) data.append(chunk.begin(), chunk.end());
    data += std::string("\x01\x00\x00\xff\xff", 5);  // final empty stored block

    // The checksum runs over the full 1 GiB of zeros, one chunk at a time. With lying sizes the
    // loop condition is false from the start and the header gets 0 instead.
    uLong crc = crc32(0, nullptr, 0);
    for (uint32_t i = 0; i < kChunks && honestSizes; ++i) crc = crc32(crc, zeros.data(), kChunk);
    // 0x40000000 is 1024 * 1 MiB, the true inflated size.
    const uint32_t size = honestSizes ? 0x40000000u : 100u;
    // Builds the local header or the central directory entry, whose shared fields come in the same
    // order. The compressed size is true in both modes; just the checksum and the inflated size
    // depend on honestSizes. It reads data by reference, so data must be complete before the first
    // call.
    auto header = [&](bool central) {
        std::string h;
        put32(h, central ? 0x02014b50 : 0x04034b50);
        if (central) put16(h, 20);
        put16(h, 20);
        put16(h, 0);
        put16(h, 8);
        put16(h, 0);
        put16(h, 0x21);
        put32(h, honestSizes ? uint32_t(crc) : 0);
        put32(h, uint32_t(data.size()));
        put32(h, size);
        put16(h, uint16_t(name.size()));
        put16(h, 0);
        if (central) {
            put16(h, 0);
            put16(h, 0);
            put16(h, 0);
            put32(h, 0);
            put32(h, 0);
        }
        return h + name;
    };
    std::string zip = header(false) + data;
    // The offset has to be taken before the directory is appended, since it must point at the
    // directory's first byte.
    const uint32_t centralAt = uint32_t(zip.size());
    const std::string central = header(true);
    zip += central;
    // The closing record leads a reader back to the directory: it carries the entry count, the
    // directory's length and its offset.
    put32(zip, 0x06054b50);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, 1);
    put16(zip, 1);
    put32(zip, uint32_t(central.size()));
    put32(zip, centralAt);
    put16(zip, 0);
    return zip;
}

// A small zip of the given entries, as another program might offer it.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The bytes may be copied only after Close, which writes the zip's directory. Without it the
    // result would be no complete archive. The zip stream refers to memory without owning it, so
    // memory is declared outside the inner block.
    wxMemoryOutputStream memory;
    {
        wxZipOutputStream zip(memory);
        for (const auto& [name, content] : entries) {
            zip.PutNextEntry(name);
            zip.Write(content.data(), content.size());
        }
        zip.Close();
    }
    std::string bytes(memory.GetLength(), '\0');
    memory.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// The name labels failure messages and also serves as the plain text offered between two payloads.
// The bytes are a std::string with its own length because archives contain zero bytes.
struct SBadPayload {
    const char* what;
    std::string bytes;
};

// The cases fail at successive stages: opening the archive, finding the entry, parsing its XML and
// inflating it. The last two differ in what their headers claim, so a reader is tried both with a
// size it could refuse beforehand and with one that proves wrong during inflating.
std::vector<SBadPayload> badPayloads() {
    return {
        {"not a zip", "just some words, no archive at all"},
        {"no document entry", zipOf({{"image0.png", "not a picture"}, {"notes.txt", "hello"}})},
        {"broken XML", zipOf({{"graphic-document.xml", "<project version=\"1\"><text></project"}})},
        {"entry inflating to 1 GiB, honest sizes", inflatingBomb("graphic-document.xml", true)},
        {"entry inflating to 1 GiB, lying sizes", inflatingBomb("graphic-document.xml", false)},
    };
}

// The tests share one clipboard on one display, so each starts from what the last one left there.
// TearDown therefore empties it, while the temporary folder belongs to a single test.
class ClipboardTest : public ::testing::Test {
protected:
    // The handlers are registered once for the whole program, which the lookup ensures. A failed
    // ASSERT here keeps the test body from running, so a missing xclip is reported by name.
    void SetUp() override {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        ASSERT_EQ(::system("command -v xclip >/dev/null"), 0) << "xclip is missing (scripts/install-deps.sh)";
    }
    void TearDown() override {
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
        // Pumping gives the toolkit a chance to handle notices about the cleared clipboard before
        // the next test asks its questions.
        vltest::pumpEvents(20);
    }

    // Output of "xclip -selection clipboard -o" for the target.
    std::string readTarget(const std::string& target, const std::string& file = "out") {
        // The answer is also left in the named file, so that tools such as identify and unzip can
        // work on it afterwards.
        return runServing("xclip -selection clipboard -t '" + target + "' -o", m_folder / file);
    }
    // TARGETS is the standard X selection target that lists the formats on offer; xclip prints one
    // per line.
    std::vector<std::string> targets() { return lines(readTarget("TARGETS")); }
    // Another program takes the clipboard with these bytes under the target. xclip takes it in
    // a child after its own exit, and the toolkit hears of the loss later still: a question
    // asked before that notice is handled is cut short by it, and its late answer then ends
    // the next question early. So this returns once the new owner holds the clipboard and
    // the notice has been handled.
    void offerFromOtherProgram(const std::string& target, const std::string& bytes) {
        const std::string path = m_folder / "offer";
        vltest::writeFile(path, bytes);
        const std::string& display = vltest::CXvfbEnvironment::display();
        // The old owner must be read before xclip starts, because the takeover is recognised by a
        // non-zero owner that differs from it.
        const unsigned long before = vltest::clipboardOwner(display);
        runServing("xclip -selection clipboard -t '" + target + "' -i '" + path + "'", m_folder / "ignored");
        // A failed ASSERT returns from this helper only; the calling test goes on after recording
        // the failure.
        ASSERT_TRUE(waitFor([&] {
            const unsigned long owner = vltest::clipboardOwner(display);
            return owner != 0 && owner != before;
        })) << "xclip did not take the clipboard";
        vltest::pumpEvents(50);
    }

    vltest::CTempFolder m_folder;
};

TEST_F(ClipboardTest, LoneTextIsOfferedAsPlainTextFirst) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    document->add(textElement("Hello from the clipboard").get());
    // This object is never handed to the clipboard, so the test has to delete it itself.
    std::unique_ptr<wxDataObjectComposite> composite(CClipboard::createDataObject(document.get()));
    EXPECT_EQ(composite->GetPreferredFormat(), wxTextDataObject().GetPreferredFormat());

    document->copyToClipboard();
    // A clipboard left open would make a later Open fail, so the tests check this after copying
    // and after reading.
    EXPECT_FALSE(wxTheClipboard->IsOpened());
    const std::vector<std::string> offered = targets();
    EXPECT_TRUE(contains(offered, "UTF8_STRING"));
    EXPECT_TRUE(contains(offered, kPrivateTarget));
    EXPECT_FALSE(contains(offered, "image/png"));
    EXPECT_EQ(readTarget("UTF8_STRING"), "Hello from the clipboard");
    EXPECT_TRUE(CClipboard::get()->hasText());
    EXPECT_FALSE(CClipboard::get()->hasBitmap());
    EXPECT_EQ(CClipboard::get()->getText(), "Hello from the clipboard");
    EXPECT_FALSE(wxTheClipboard->IsOpened());
}

TEST_F(ClipboardTest, LoneImageFromJpegIsOfferedAsPngAndInThePayload) {
    const std::string jpeg = m_folder / "photo.jpg";
    ASSERT_TRUE(gradient(64, 48).ConvertToImage().SaveFile(wxString::FromUTF8(jpeg.c_str()), wxBITMAP_TYPE_JPEG));
    wxBitmap loaded(wxString::FromUTF8(jpeg.c_str()), wxBITMAP_TYPE_JPEG);
    ASSERT_TRUE(loaded.IsOk());
    auto image = peru::makeObject<CGraphicImage>(CRect2D(0, 0, 64, 48), loaded);
    // The element keeps a .jpg name, yet the payload's entry below must be called image0.png: the
    // data is stored as PNG whatever the source was.
    image->setFileName(wxFileName(wxString::FromUTF8(jpeg.c_str())));
    peru::P<CGraphicDocument> document = newGraphicDocument();
    document->add(image.get());
    CClipboard::get()->copy(document.get());

    EXPECT_TRUE(contains(targets(), "image/png"));
    readTarget("image/png", "bitmap.png");
    EXPECT_EQ(vltest::commandOutput("identify -format '%m %w %h' '" + (m_folder / "bitmap.png") + "'"), "PNG 64 48");
    EXPECT_EQ(CClipboard::get()->getBitmap().GetSize(), wxSize(64, 48));

    readTarget(kPrivateTarget, "payload.zip");
    const std::string zip = m_folder / "payload.zip";
    const std::string names = vltest::commandOutput("unzip -Z1 '" + zip + "'");
    // The comparison covers the order as well: the picture comes before the document that refers
    // to it.
    EXPECT_EQ(lines(names), (std::vector<std::string>{"image0.png", "graphic-document.xml"})) << names;
    EXPECT_NE(vltest::commandOutput("unzip -t '" + zip + "'").find("No errors detected"), std::string::npos);
    EXPECT_EQ(vltest::commandOutput("unzip -p '" + zip +
                                    "' graphic-document.xml | python3 -c 'import sys, xml.etree.ElementTree as E; "
                                    "print(E.parse(sys.stdin).getroot().tag, end=\"\")'"),
              "project");
    EXPECT_FALSE(wxTheClipboard->IsOpened());
}

TEST_F(ClipboardTest, OnlyThePrivateFormatForAnythingElse) {
    struct SCase {
        const char* what;
        std::function<void(CGraphicDocument&)> fill;
    };
    // None of these is a single element with content, which is what the two tests above offer as
    // text or PNG.
    const SCase cases[] = {
        {"empty image", [](CGraphicDocument& d) { d.add(peru::makeObject<CGraphicImage>().get()); }},
        {"two texts",
         [](CGraphicDocument& d) {
             d.add(textElement("first").get());
             d.add(textElement("second").get());
         }},
        {"empty text", [](CGraphicDocument& d) { d.add(peru::makeObject<CGraphicText>().get()); }},
    };
    for (const SCase& c : cases) {
        peru::P<CGraphicDocument> document = newGraphicDocument();
        c.fill(*document);
        CClipboard::get()->copy(document.get());
        const std::vector<std::string> offered = targets();
        EXPECT_TRUE(contains(offered, kPrivateTarget)) << c.what;
        EXPECT_FALSE(contains(offered, "UTF8_STRING")) << c.what;
        EXPECT_FALSE(contains(offered, "image/png")) << c.what;
        EXPECT_FALSE(CClipboard::get()->hasText()) << c.what;
        EXPECT_FALSE(CClipboard::get()->hasBitmap()) << c.what;
        EXPECT_TRUE(CClipboard::get()->hasGraphicDocument()) << c.what;
        // Asking for text that is not offered gives an empty string rather than an error.
        EXPECT_EQ(CClipboard::get()->getText(), wxString()) << c.what;
        EXPECT_FALSE(wxTheClipboard->IsOpened()) << c.what;
    }
}

TEST_F(ClipboardTest, OwnCopyPastesEqualUntilAnotherProgramTakesTheClipboard) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    document->add(textElement("first").get());
    document->add(peru::makeObject<CGraphicImage>(CRect2D(10, 10, 30, 20), gradient(30, 20)).get());
    CClipboard::get()->copy(document.get());
    ASSERT_TRUE(CClipboard::get()->hasGraphicDocument());
    // At this point the program still owns the clipboard, so this covers pasting its own copy. The
    // second half repeats the questions after the ownership has gone.
    peru::P<CGraphicDocument> pasted = CClipboard::get()->pasteGraphicDocument();
    EXPECT_FALSE(wxTheClipboard->IsOpened());
    ASSERT_TRUE(pasted);
    ASSERT_EQ(pasted->getCount(), 2);
    EXPECT_EQ(inlineXml(*pasted), inlineXml(*document));

    offerFromOtherProgram("UTF8_STRING", "words from elsewhere");
    ASSERT_TRUE(waitFor([] { return !CClipboard::get()->hasGraphicDocument(); }));
    EXPECT_FALSE(wxTheClipboard->IsOpened());
    EXPECT_TRUE(CClipboard::get()->hasText());
    EXPECT_EQ(CClipboard::get()->getText(), "words from elsewhere");
    EXPECT_FALSE(CClipboard::get()->pasteGraphicDocument());
    EXPECT_FALSE(CClipboard::get()->getBitmap().IsOk());
    EXPECT_FALSE(wxTheClipboard->IsOpened());
}

TEST_F(ClipboardTest, WrittenDocumentReadsBackEqual) {
    peru::P<CGraphicDocument> document = newGraphicDocument();
    document->add(textElement("round trip").get());
    document->add(peru::makeObject<CGraphicImage>(CRect2D(5, 5, 20, 10), gradient(40, 20)).get());
    // The data object is used directly here, so this round trip does not depend on the clipboard
    // or on xclip.
    CDataObjectGraphicDocument data;
    data.writeDocument(document.get());
    peru::P<CGraphicDocument> copy = newGraphicDocument();
    ASSERT_TRUE(data.readDocument(copy.get()));
    EXPECT_EQ(inlineXml(*copy), inlineXml(*document));
    auto original = peru::cast<CGraphicImage>(document->getElement(1));
    auto read = peru::cast<CGraphicImage>(copy->getElement(1));
    ASSERT_TRUE(read->getBitmap());
    const wxImage a = original->getBitmap()->ConvertToImage(), b = read->getBitmap()->ConvertToImage();
    ASSERT_EQ(a.GetSize(), b.GetSize());
    // Image data has three bytes per pixel, here 40 * 20 * 3 = 2400 bytes, and must match exactly.
    EXPECT_EQ(std::string((const char*)a.GetData(), a.GetWidth() * a.GetHeight() * 3),
              std::string((const char*)b.GetData(), b.GetWidth() * b.GetHeight() * 3));
}

TEST_F(ClipboardTest, DamagedPayloadsReadAsFailureAndLeaveTheContainer) {
    for (const SBadPayload& bad : badPayloads()) {
        peru::P<CGraphicDocument> container = newGraphicDocument();
        container->add(textElement("kept").get());
        CDataObjectGraphicDocument data;
        data.SetData(bad.bytes.size(), bad.bytes.data());
        EXPECT_FALSE(data.readDocument(container.get())) << bad.what;
        // The element added beforehand must survive, so a failed read may neither empty the
        // container nor add to it.
        EXPECT_EQ(container->getCount(), 1) << bad.what;
    }
    // An object that never received data must also report failure.
    CDataObjectGraphicDocument empty;
    peru::P<CGraphicDocument> container = newGraphicDocument();
    EXPECT_FALSE(empty.readDocument(container.get()));
}

TEST_F(ClipboardTest, BadPayloadsOfAnotherProgramPasteAsNothing) {
    // The reading is taken before the first payload is built. The limit of 320 * 1024 KiB is 320
    // MiB, well under the 1 GiB that a fully inflated entry would take.
    const long before = peakResidentKiB();
    for (const SBadPayload& bad : badPayloads()) {
        offerFromOtherProgram(kPrivateTarget, bad.bytes);
        // The document format counts as present although the bytes are bad, since the question
        // concerns the offered format. The damage shows only when pasting.
        ASSERT_TRUE(waitFor([] { return CClipboard::get()->hasGraphicDocument(); })) << bad.what;
        EXPECT_FALSE(CClipboard::get()->pasteGraphicDocument()) << bad.what;
        EXPECT_FALSE(wxTheClipboard->IsOpened()) << bad.what;
        // Plain text between the offers tells the next one apart from this one.
        offerFromOtherProgram("UTF8_STRING", bad.what);
        ASSERT_TRUE(waitFor([] { return !CClipboard::get()->hasGraphicDocument(); })) << bad.what;
    }
    // The 1 GiB entries are cut off at the catalogue's cap. The race checker's shadow memory
    // counts in the resident size, so only the other builds judge it.
#ifndef __SANITIZE_THREAD__
    EXPECT_LT(peakResidentKiB() - before, 320L * 1024) << "peak grew by " << (peakResidentKiB() - before) << " KiB";
#endif
}

}  // namespace
