// Resource stores: base64 inside the XML, zip entries named by the XML, and the zip catalogue.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include <wx/defs.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/richtext/richtextxml.h>
#include <wx/wfstream.h>
#include <wx/xml/xml.h>
#include <wx/zipstrm.h>

#include "appbase/tests/TestSupport.h"
#include "graphics/ResourceStores.h"
#include "graphics/XmlValues.h"
#include "graphics/tests/DrawingTestSupport.h"
#include "imaging/tests/MallocProbe.h"

namespace {

// Sends pictures and rich text through two resource stores and the zip catalogue, and checks the
// results by reading them back and with outside tools such as base64, unzip and python3. A writer
// hangs a child under the element's node: the base64 store puts the data in that child, the zip
// store puts it in an archive entry and leaves the entry's name on the child. Readers find the
// child by its tag and hand the caller a new object or null. Later cases feed malformed colours,
// oversized entries and pictures with false dimensions. GoogleTest owns this environment and sets
// it up before the first test.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using graphics::CBase64Resources;
using graphics::CZipCatalogue;
using graphics::CZipResources;
using vltest::commandOutput;
using vltest::CTempFolder;
using vltest::filledBitmap;
using vltest::pixelAt;
using vltest::SRgb;

wxBitmap alphaBitmap(int width, int height) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 10, 200, 30);
    // A fresh wxImage has no alpha plane, so it must be created before GetAlpha gives a buffer to
    // fill. The plane holds one byte per pixel, hence width * height. The value 100 is partly
    // transparent, which makes the stores choose PNG over JPEG.
    image.InitAlpha();
    std::fill(image.GetAlpha(), image.GetAlpha() + width * height, 100);
    return wxBitmap(image);
}

// The document node an element would write into, inside a document that can be saved.
struct SDocument {
    wxXmlDocument document;
    wxXmlNode* node;
    // The document takes ownership of the root, so node is a borrowed pointer that stays valid as
    // long as this struct and must not be deleted.
    SDocument() : node(new wxXmlNode(wxXML_ELEMENT_NODE, "element")) { document.SetRoot(node); }
    // A failed ASSERT_TRUE returns from save only. The calling test carries on and fails again at
    // whatever needs the file.
    void save(const std::string& path) { ASSERT_TRUE(document.Save(wxString::FromUTF8(path), 1)); }
};

// The caller owns the returned buffer; the tests put it in a unique_ptr.
wxRichTextBuffer* makeText(const wxString& text) {
    auto* buffer = new wxRichTextBuffer;
    buffer->AddParagraph(text);
    return buffer;
}

wxString plainText(wxRichTextBuffer& buffer) { return buffer.GetText(); }

// --- base64 ---

TEST(ResourceBase64Test, EncodesWithoutPadding) {
    struct SCase {
        std::string bytes;
        std::string text;
    };
    // Each character carries six bits, and the last one is filled up with zero bits. "a" has 8
    // bits and needs two characters, "abc" has 24 and fills four exactly, "abcd" has 32 and needs
    // six.
    const SCase cases[] = {{"", ""}, {"a", "YQ"}, {"ab", "YWI"}, {"abc", "YWJj"}, {"abcd", "YWJjZA"}};
    for (const SCase& c : cases) {
        EXPECT_EQ(graphics::encodeResourceBase64(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                                 c.bytes.size()),
                  c.text);
    }
}

TEST(ResourceBase64Test, MatchesTheBase64ToolAndDecodesItsOutput) {
    CTempFolder folder;
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(49);
    std::uniform_int_distribution<int> byte(0, 255);
    // The sizes cover each remainder modulo three and the line wrap: 57 bytes encode to exactly 76
    // characters, one full line of the tool's output, and 58 start a second line.
    for (const size_t size : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(57), size_t(58), size_t(1000),
                              size_t(4999), size_t(5000)}) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(byte(random));
        const std::string path = folder / "data.bin";
        vltest::writeFile(path, data);
        const std::string ours =
            graphics::encodeResourceBase64(reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EXPECT_EQ(ours, commandOutput("base64 -w0 " + path + " | tr -d =")) << size;
        // The bit count divided by six, rounded up. For 58 bytes that is (464 + 5) / 6 = 78
        // characters, where the padded form would have 80.
        EXPECT_EQ(ours.size(), (8 * size + 5) / 6);

        // Ours, the tool's padded form and its line-wrapped form all decode to the bytes.
        for (const std::string& text :
             {ours, commandOutput("base64 -w0 " + path), commandOutput("base64 -w 76 " + path) + "\n"}) {
            std::vector<unsigned char> decoded;
            ASSERT_TRUE(graphics::decodeResourceBase64(wxString::FromAscii(text.c_str()), decoded)) << size;
            EXPECT_EQ(std::string(decoded.begin(), decoded.end()), data) << size;
        }
    }
}

TEST(ResourceBase64Test, RejectsCharactersOutsideTheAlphabet) {
    std::vector<unsigned char> bytes;
    // In turn: a character outside the alphabet, data after a padding sign, a non-ASCII letter,
    // and the dash that only the URL variant of base64 uses.
    for (const char* bad : {"YW!j", "YW=Jj", "YWJj\xc3\xa9", "YW-j"})
        EXPECT_FALSE(graphics::decodeResourceBase64(wxString::FromUTF8(bad), bytes)) << bad;
    // Blanks, tabs and line ends are skipped wherever they stand, and padding is accepted at the
    // end. What remains is "YWJjYQ==", six data characters for four bytes.
    EXPECT_TRUE(graphics::decodeResourceBase64(" YW\tJj\r\nYQ==\n", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abca");
}

// --- the base64 store ---

TEST(Base64ResourcesTest, PicturesAreEmbeddedAsPngOrJpeg) {
    struct SCase {
        const char* name;
        wxBitmap bitmap;
        const char* extension;
        const char* fileType;
    };
    const SCase cases[] = {{"alpha", alphaBitmap(8, 6), "png", "PNG image data, 8 x 6"},
                           {"opaque", filledBitmap(8, 6, wxColour(200, 10, 10)), "jpg", "JPEG image data"}};
    for (const SCase& c : cases) {
        CTempFolder folder;
        SDocument doc;
        CBase64Resources store;
        store.writeBitmap(doc.node, "attachment-bitmap", c.bitmap, wxFileName());
        wxXmlNode* child = doc.node->GetChildren();
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(child->GetName(), "attachment-bitmap");
        EXPECT_EQ(child->GetAttribute("extension"), c.extension) << c.name;
        ASSERT_NE(child->GetChildren(), nullptr);
        EXPECT_EQ(child->GetChildren()->GetType(), wxXML_CDATA_SECTION_NODE);
        EXPECT_EQ(child->GetChildren()->GetNext(), nullptr);
        const std::string xml = folder / "doc.xml";
        doc.save(xml);
        const std::string picture = folder / "picture";
        // Python's decoder insists on a length divisible by four, so the script adds the missing
        // padding: 78 characters get two signs, 80 get none. The strip call removes white space
        // that saving with indentation may put around the data.
        const std::string script =
            "import base64,sys,xml.etree.ElementTree as E\n"
            "t=E.parse(sys.argv[1]).getroot().find('attachment-bitmap').text.strip()\n"
            "open(sys.argv[2],'wb').write(base64.b64decode(t+'='*(-len(t)%4)))\n";
        vltest::writeFile(folder / "decode.py", script);
        commandOutput("python3 " + (folder / "decode.py") + " " + xml + " " + picture);
        EXPECT_NE(commandOutput("file -b " + picture).find(c.fileType), std::string::npos) << c.name;

        // And back, from the saved document.
        wxXmlDocument loaded;
        ASSERT_TRUE(loaded.Load(wxString::FromUTF8(xml)));
        wxFileName fileName("/nowhere/source.png");
        // The tag is given in capitals although it was written in small letters, so the lookup
        // must ignore case. This store was not told to skip existing files, so it reads the
        // embedded data and not the path.
        std::unique_ptr<wxBitmap> read(store.readBitmap(loaded.GetRoot(), "ATTACHMENT-BITMAP", fileName));
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->GetWidth(), 8);
        EXPECT_FALSE(fileName.IsOk()) << "reading embedded data clears the file name";
    }
}

TEST(Base64ResourcesTest, NoPictureNoResource) {
    SDocument doc;
    CBase64Resources store;
    // A null bitmap must not leave an empty child behind, since any child would claim that a
    // picture exists.
    store.writeBitmap(doc.node, "attachment-bitmap", wxNullBitmap, wxFileName());
    EXPECT_EQ(doc.node->GetChildren(), nullptr);
}

TEST(Base64ResourcesTest, SkippingLeavesExistingFilesOut) {
    CTempFolder folder;
    const std::string path = folder / "source.png";
    ASSERT_TRUE(alphaBitmap(5, 7).SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    SDocument doc;
    CBase64Resources store;
    store.setSkipExistingFiles(true);
    const wxFileName source(wxString::FromUTF8(path));
    // The bitmap handed over is 2 x 2 while the file holds 5 x 7, so the height of 7 read below
    // can only come from the file. As the file exists, no child is written.
    store.writeBitmap(doc.node, "attachment-bitmap", alphaBitmap(2, 2), source);
    EXPECT_EQ(doc.node->GetChildren(), nullptr);

    wxFileName fileName = source;
    std::unique_ptr<wxBitmap> read(store.readBitmap(doc.node, "attachment-bitmap", fileName));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetHeight(), 7);
    EXPECT_TRUE(fileName.IsOk());

    // Gone by then, and nothing embedded: no picture.
    std::filesystem::remove(path);
    EXPECT_EQ(store.readBitmap(doc.node, "attachment-bitmap", fileName), nullptr);
}

TEST(Base64ResourcesTest, AMissingFileFallsBackToTheEmbeddedPicture) {
    SDocument doc;
    CBase64Resources writer;
    // The writer has skipping off, so it embeds the picture whatever the path says. The reader has
    // it on, tries the path first and finds no file there.
    writer.writeBitmap(doc.node, "attachment-bitmap", alphaBitmap(3, 4), wxFileName("/gone/source.png"));
    CBase64Resources reader;
    reader.setSkipExistingFiles(true);
    wxFileName fileName("/gone/source.png");
    std::unique_ptr<wxBitmap> read(reader.readBitmap(doc.node, "attachment-bitmap", fileName));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetHeight(), 4);
    // The first read took the embedded picture and cleared the name. It is set again so that the
    // second method also starts from a path that leads nowhere.
    fileName.Assign("/gone/source.png");
    read.reset(reader.readBitmapOfType(doc.node, "attachment-bitmap", wxBITMAP_TYPE_PNG, fileName));
    ASSERT_TRUE(read);
    EXPECT_FALSE(fileName.IsOk());
}

TEST(Base64ResourcesTest, UnreadablePicturesGiveNone) {
    struct SCase {
        const char* name;
        const char* extension;  // null: no attribute
        const char* text;       // null: no child at all
    };
    const SCase cases[] = {
        {"gif", "gif", "R0lGODlh"},           {"no extension", nullptr, "iVBORw0KGgo"},
        {"no child", "png", nullptr},         {"empty data", "png", ""},
        {"blank data", "png", "  \n "},       {"bad characters", "png", "iVBO*w0KGgo"},
        {"not a picture", "png", "YWJjZGVm"},
    };
    // The rows fail at different stages: finding the child, accepting its extension, decoding the
    // text, and loading the bytes as a picture. Each stage has to end in null.
    for (const SCase& c : cases) {
        SDocument doc;
        if (c.text) {
            // A wxXmlNode built with a parent links itself into that parent, which then owns it.
            // That is why neither this node nor the CDATA node below is deleted.
            wxXmlNode* child = new wxXmlNode(doc.node, wxXML_ELEMENT_NODE, "attachment-bitmap");
            if (c.extension) child->AddAttribute("extension", c.extension);
            new wxXmlNode(child, wxXML_CDATA_SECTION_NODE, "", c.text);
        }
        CBase64Resources store;
        wxFileName fileName;
        EXPECT_EQ(store.readBitmap(doc.node, "attachment-bitmap", fileName), nullptr) << c.name;
    }
}

TEST(Base64ResourcesTest, RichTextRoundTrips) {
    SDocument doc;
    // The angle brackets and the ampersand have to be escaped in the rich text's own XML and
    // restored on reading, or the text would come back changed.
    std::unique_ptr<wxRichTextBuffer> text(makeText("Hello <world> & more"));
    CBase64Resources store;
    store.writeRichText(doc.node, "attachment-richtextbuffer", *text);
    std::unique_ptr<wxRichTextBuffer> read(store.readRichText(doc.node, "attachment-richtextbuffer"));
    ASSERT_TRUE(read);
    EXPECT_EQ(plainText(*read), "Hello <world> & more");
    // A buffer that has just been read is already marked as modified, and callers should expect
    // this.
    EXPECT_TRUE(read->IsDirty());
    EXPECT_EQ(store.readRichText(doc.node, "other"), nullptr);
}

// --- the zip store and the catalogue ---

void writeArchive(const std::string& path, bool alwaysPng, wxXmlNode* node, const wxBitmap& picture) {
    // The three objects are stacked: the store writes into the zip stream and the zip stream into
    // the file. Declared in this order, they are destroyed in reverse, so none outlives what it
    // writes to.
    wxFFileOutputStream file(wxString::FromUTF8(path));
    wxZipOutputStream zip(file);
    CZipResources store(zip);
    store.setAlwaysPng(alwaysPng);
    std::unique_ptr<wxRichTextBuffer> text(makeText("zipped text"));
    // Both kinds of entry share one counter that starts at zero. The text goes first and becomes
    // text0.xml, so the picture is image1 and not image0. Swapping the two calls would break the
    // names the tests expect.
    store.writeRichText(node, "attachment-richtextbuffer", *text);
    store.writeBitmap(node, "attachment-bitmap", picture, wxFileName());
    // Closing writes the central directory at the end of the archive, while the file beneath is
    // still open.
    zip.Close();
}

TEST(ZipResourcesTest, EntriesAreNumberedAndNamedByTheNodes) {
    struct SCase {
        const char* name;
        bool alwaysPng;
        wxBitmap picture;
        const char* pictureEntry;
    };
    // An opaque picture becomes a JPEG unless the store is told to write PNG always. A picture
    // with alpha becomes a PNG either way, because JPEG cannot hold transparency.
    const SCase cases[] = {{"opaque", false, filledBitmap(6, 6, wxColour(1, 2, 3)), "image1.jpg"},
                           {"opaque, always PNG", true, filledBitmap(6, 6, wxColour(1, 2, 3)), "image1.png"},
                           {"alpha", false, alphaBitmap(6, 6), "image1.png"}};
    for (const SCase& c : cases) {
        CTempFolder folder;
        const std::string path = folder / "resources.zip";
        SDocument doc;
        writeArchive(path, c.alwaysPng, doc.node, c.picture);
        EXPECT_EQ(doc.node->GetChildren()->GetAttribute("name"), "text0.xml") << c.name;
        EXPECT_EQ(doc.node->GetChildren()->GetNext()->GetAttribute("name"), c.pictureEntry) << c.name;
        EXPECT_NE(commandOutput("unzip -t " + path + " 2>&1").find("No errors detected"), std::string::npos)
            << c.name;
        // This lists bare names, one to a line, in archive order. It therefore also proves that
        // the store added no further entries.
        EXPECT_EQ(commandOutput("zipinfo -1 " + path), std::string("text0.xml\n") + c.pictureEntry) << c.name;
        commandOutput("cd " + folder.path() + " && unzip -q " + path);
        // xmllint prints nothing for well-formed XML, so the echoed exit status "0" is the whole
        // output. A parse error would put its message in front.
        EXPECT_EQ(commandOutput("xmllint --noout " + (folder / "text0.xml") + " 2>&1; echo $?"), "0") << c.name;
    }
}

TEST(ZipCatalogueTest, ReadsWhatTheZipStoreWrote) {
    CTempFolder folder;
    const std::string path = folder / "resources.zip";
    SDocument doc;
    writeArchive(path, false, doc.node, alphaBitmap(9, 4));

    wxFFileInputStream file(wxString::FromUTF8(path));
    wxZipInputStream zip(file);
    CZipCatalogue catalogue(zip);
    // Entries are indexed from zero in archive order: the text is entry 0 and the picture entry 1.
    EXPECT_EQ(catalogue.getEntryCount(), 2);
    EXPECT_EQ(catalogue.getEntry(1)->GetName(), "image1.png");
    std::unique_ptr<wxRichTextBuffer> text(catalogue.readRichText(doc.node, "attachment-richtextbuffer"));
    ASSERT_TRUE(text);
    EXPECT_EQ(plainText(*text), "zipped text");
    wxFileName fileName("/some/file.png");
    std::unique_ptr<wxBitmap> picture(catalogue.readBitmap(doc.node, "Attachment-Bitmap", fileName));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 9);
    EXPECT_FALSE(fileName.IsOk());

    // A missing child leaves the file name alone; a missing entry gives nothing.
    fileName.Assign("/some/file.png");
    EXPECT_EQ(catalogue.readBitmap(doc.node, "absent", fileName), nullptr);
    EXPECT_TRUE(fileName.IsOk());
    // Without a node there is no child to look up, and the second argument is taken as the entry
    // name itself. With a node it is the tag of the child whose "name" attribute holds the entry
    // name.
    EXPECT_EQ(catalogue.readBitmapOfType(nullptr, "image7.png", wxBITMAP_TYPE_PNG, fileName), nullptr);
}

TEST(ZipCatalogueTest, ReadsArchivesOfTheZipTool) {
    CTempFolder folder;
    ASSERT_TRUE(filledBitmap(400, 200, wxColour(0, 0, 255)).SaveFile(wxString::FromUTF8(folder / "wide.png"),
                                                                     wxBITMAP_TYPE_PNG));
    std::filesystem::create_directory(folder / "dir");
    ASSERT_TRUE(alphaBitmap(3, 3).SaveFile(wxString::FromUTF8(folder / "dir/a.png"), wxBITMAP_TYPE_PNG));
    vltest::writeFile(folder / "notes.txt", "plain entry");
    // The rich text as our own store writes it.
    {
        std::unique_ptr<wxRichTextBuffer> text(makeText("from the tool"));
        wxRichTextXMLHandler handler;
        ASSERT_TRUE(handler.SaveFile(text.get(), wxString::FromUTF8(folder / "text0.xml")));
    }
    const std::string path = folder / "tool.zip";
    // The change of folder keeps the stored paths relative, so that the entry is called
    // "dir/a.png" and not by its full path.
    commandOutput("cd " + folder.path() + " && zip -q -r " + path + " wide.png dir text0.xml notes.txt");

    wxFFileInputStream file(wxString::FromUTF8(path));
    wxZipInputStream zip(file);
    CZipCatalogue catalogue(zip);
    // A lower bound only: with -r the zip tool also stores an entry for the folder "dir" itself,
    // besides the four files.
    ASSERT_GE(catalogue.getEntryCount(), 4);
    // The archive stores forward slashes, and the lookup must accept a backslash in their place,
    // so that names written with Windows separators still find their entry.
    ASSERT_NE(catalogue.findEntry("dir\\a.png"), nullptr);
    EXPECT_EQ(catalogue.findEntry("dir\\a.png")->GetInternalName(), "dir/a.png");
    EXPECT_EQ(catalogue.findEntry("dir/b.png"), nullptr);

    // loadBitmap reads from the entry that is currently open, so opening it is the caller's part.
    // One load uses up the entry's data, which is why the same entry is opened again before the
    // second load. A size of -1 by -1 means no limit.
    ASSERT_TRUE(catalogue.openEntryByName("wide.png"));
    std::unique_ptr<wxBitmap> full(catalogue.loadBitmap("wide.png", wxSize(-1, -1)));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->GetSize(), wxSize(400, 200));
    ASSERT_TRUE(catalogue.openEntryByName("wide.png"));
    // The width is the tighter side: 400 into 100 is a quarter, and a quarter of 200 is 50. The
    // proportions are kept and the box is not filled.
    std::unique_ptr<wxBitmap> fitted(catalogue.loadBitmap("wide.png", wxSize(100, 100)));
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->GetSize(), wxSize(100, 50));
    EXPECT_EQ(pixelAt(fitted->ConvertToImage(), 50, 25), (SRgb{0, 0, 255}));
    ASSERT_TRUE(catalogue.openEntryByName("notes.txt"));
    // The entry exists and opens, but its bytes are no picture, so the result is null.
    EXPECT_EQ(catalogue.loadBitmap("notes.txt", wxSize(-1, -1)), nullptr);
    std::vector<unsigned char> bytes;
    // readEntry finds and opens the entry itself; no open call is needed before it.
    ASSERT_TRUE(catalogue.readEntry("notes.txt", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "plain entry");

    // Resources named by nodes.
    SDocument doc;
    wxXmlNode* textChild = new wxXmlNode(doc.node, wxXML_ELEMENT_NODE, "attachment-richtextbuffer");
    textChild->AddAttribute("name", "text0.xml");
    std::unique_ptr<wxRichTextBuffer> text(catalogue.readRichText(doc.node, "attachment-richtextbuffer"));
    ASSERT_TRUE(text);
    EXPECT_EQ(plainText(*text), "from the tool");
    wxFileName fileName;
    std::unique_ptr<wxBitmap> a(catalogue.readBitmapOfType(nullptr, "dir\\a.png", wxBITMAP_TYPE_PNG, fileName));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetWidth(), 3);
}

TEST(ZipCatalogueTest, ScalesIntoTheLimitingSide) {
    struct SCase {
        wxSize image, maximum, expected;
    };
    // The side that needs the stronger reduction sets the factor for both. For 300 x 100 into 50 x
    // 200 the width asks for a sixth, and 100 / 6 = 16.7 rounds to 17. A maximum of zero still
    // leaves one pixel a side, as an image without pixels would not be valid.
    const SCase cases[] = {{{400, 200}, {100, 100}, {100, 50}},
                           {{200, 400}, {100, 100}, {50, 100}},
                           {{300, 100}, {50, 200}, {50, 17}},
                           {{10, 10}, {0, 0}, {1, 1}}};
    for (const SCase& c : cases) {
        wxImage image(c.image.x, c.image.y);
        CZipCatalogue::scaleImageToFit(image, c.maximum);
        EXPECT_EQ(image.GetSize(), c.expected) << c.image.x << "x" << c.image.y;
    }
}

TEST(ZipCatalogueTest, ArchivesWithTooManyEntriesAreRefused) {
    // A file: a memory stream grows by one reallocation per write.
    CTempFolder folder;
    const wxString path = wxString::FromUTF8(folder / "many.zip");
    {
        wxFFileOutputStream file(path);
        wxZipOutputStream zip(file);
        // Counting up to and including the limit writes one entry too many. The entries are empty,
        // as only their number matters.
        for (size_t i = 0; i <= CZipCatalogue::kMaxEntries; ++i) zip.PutNextEntry(wxString::Format("e%zu.png", i));
        zip.Close();
    }
    wxFFileInputStream file(path);
    wxZipInputStream zip(file);
    CZipCatalogue catalogue(zip);
    // The catalogue does not cut the list at the limit but keeps none of it, so even an early
    // entry such as e1.png is not found.
    EXPECT_EQ(catalogue.getEntryCount(), 0);
    EXPECT_EQ(catalogue.findEntry("e1.png"), nullptr);
}

TEST(ZipCatalogueTest, OversizedEntriesAreRefused) {
    // An entry that inflates beyond the cap reads as nothing, whatever its header says.
    wxMemoryOutputStream big;
    {
        wxZipOutputStream zip(big);
        zip.PutNextEntry("big.png");
        // Zeros compress to almost nothing, so the archive in memory stays small while its one
        // entry inflates past the cap.
        const std::vector<char> zeros(1 << 20, 0);
        // With <= the loop writes one more block when the total stands exactly at the cap, so the
        // entry ends up larger than allowed and not just equal to it.
        for (size_t written = 0; written <= CZipCatalogue::kMaxEntrySize; written += zeros.size())
            zip.Write(zeros.data(), zeros.size());
        zip.Close();
    }
    wxMemoryInputStream in(big);
    wxZipInputStream zip(in);
    CZipCatalogue catalogue(zip);
    // The entry is still listed; only reading its data is refused.
    ASSERT_EQ(catalogue.getEntryCount(), 1);
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(catalogue.readEntry("big.png", bytes));
    wxFileName fileName;
    EXPECT_EQ(catalogue.readBitmapOfType(nullptr, "big.png", wxBITMAP_TYPE_PNG, fileName), nullptr);
    // Opened past the catalogue's own check, the read itself stops at the cap.
    ASSERT_TRUE(zip.OpenEntry(*catalogue.getEntry(0)));
    EXPECT_EQ(catalogue.loadBitmap("big.png", wxSize(-1, -1)), nullptr);
}

// Rich text whose run carries colour as its text, background and a border colour of its
// paragraph.
std::string richTextColoured(const std::string& colour) {
    // One value goes into three attributes, since text, background and border colours are each
    // read from their own. It is inserted without escaping, so it must not contain quotes,
    // ampersands or angle brackets.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<richtext version=\"1.0.0.0\" xmlns=\"http://www.wxwidgets.org\">\n"
           "<paragraphlayout><paragraph border-left-color=\"" + colour + "\" border-left-style=\"1\">"
           "<text textcolor=\"" + colour + "\" bgcolor=\"" + colour + "\">word</text>"
           "</paragraph></paragraphlayout></richtext>\n";
}

// Colours come from project files, theme packages and the clipboard: one wx cannot read is
// no colour, and reading it trips no toolkit check. Colour names wx knows still count.
TEST(RichTextColourTest, MalformedColoursLoadAsNoColour) {
    struct SCase {
        const char* value;
        bool kept;
        wxColour colour;
    };
    const SCase cases[] = {{"", false, wxColour()},           {"#", false, wxColour()},
                           {"#12", false, wxColour()},
                           {"#12345G", false, wxColour()},    {"#1234567", false, wxColour()},
                           {"#xyzxyz", false, wxColour()},    {"#12 456", false, wxColour()},
                           {"nonsense", false, wxColour()},   {"#1a2B3c", true, wxColour(0x1a, 0x2b, 0x3c)},
                           {"#000000", true, wxColour(0, 0, 0)}, {"red", true, wxColour(255, 0, 0)}};
    for (const SCase& c : cases) {
        const std::string xml = richTextColoured(c.value);
        SDocument doc;
        CBase64Resources writer;
        wxMemoryOutputStream text;
        text.Write(xml.data(), xml.size());
        // The prepared XML is written as it is, past the rich text writer, because a
        // wxRichTextBuffer holds parsed colours and could not produce the malformed ones.
        writer.writeBase64Node(doc.node, "text", text);

        wxMemoryOutputStream archive;
        {
            // The inner block ends the zip stream before the archive is read, so the central
            // directory is in place by then.
            wxZipOutputStream zip(archive);
            zip.PutNextEntry("text0.xml");
            zip.Write(xml.data(), xml.size());
            zip.Close();
        }
        // The document now has two children for the same XML: "text" carries it embedded, "zipped"
        // only names the archive entry. The first is for the base64 store and the second for the
        // catalogue, and both must treat colours alike.
        wxXmlNode* named = graphics::addXmlChild(doc.node, "zipped");
        graphics::setAttributeString(named, "name", "text0.xml");
        wxMemoryInputStream in(archive);
        wxZipInputStream zip(in);
        CZipCatalogue catalogue(zip);

        CBase64Resources reader;
        std::unique_ptr<wxRichTextBuffer> fromDocument(reader.readRichText(doc.node, "text"));
        std::unique_ptr<wxRichTextBuffer> fromArchive(catalogue.readRichText(doc.node, "zipped"));
        for (wxRichTextBuffer* buffer : {fromDocument.get(), fromArchive.get()}) {
            ASSERT_TRUE(buffer) << c.value;
            EXPECT_EQ(plainText(*buffer), "word") << c.value;
            // The buffer's first child is the paragraph with the border, and the paragraph's first
            // child is the run with the text. The cast gives null if the reader built another
            // structure.
            auto* paragraph = wxDynamicCast(buffer->GetChildren().GetFirst()->GetData(), wxRichTextParagraph);
            ASSERT_TRUE(paragraph) << c.value;
            const wxTextAttrBorder& border = paragraph->GetAttributes().GetTextBoxAttr().GetBorder().GetLeft();
            const wxRichTextAttr& run = paragraph->GetChildren().GetFirst()->GetData()->GetAttributes();
            // The presence flag is tested and not just the value, because a bad colour must leave
            // the attribute unset. A default such as black would override the style around it.
            EXPECT_EQ(run.HasTextColour(), c.kept) << c.value;
            EXPECT_EQ(run.HasBackgroundColour(), c.kept) << c.value;
            EXPECT_EQ(border.HasColour(), c.kept) << c.value;
            if (!c.kept) continue;
            EXPECT_EQ(run.GetTextColour(), c.colour) << c.value;
            EXPECT_EQ(run.GetBackgroundColour(), c.colour) << c.value;
            // The border keeps its colour as a packed number, so it is turned back into a wxColour
            // to be compared with the same expected value.
            EXPECT_EQ(wxColour(border.GetColourLong()), c.colour) << c.value;
        }
    }
}

// A JPEG of wx's own whose frame header is rewritten to declare side x side pixels.
std::vector<unsigned char> jpegDeclaring(int side) {
    // Saving fails without a JPEG handler, and a test run alone may have none yet. wxImage takes
    // ownership of the new handler; the check avoids registering a second one.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    wxImage image(8, 8);
    image.SetRGB(wxRect(0, 0, 8, 8), 200, 20, 20);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_JPEG));
    std::vector<unsigned char> bytes(out.GetLength());
    out.CopyTo(bytes.data(), bytes.size());
    // The search starts behind the two bytes that open every JPEG and looks for FF C0, the marker
    // of a baseline frame header. The bound keeps at + 8, the last byte written below, inside the
    // buffer.
    for (size_t at = 2; at + 9 < bytes.size(); ++at) {
        if (bytes[at] != 0xFF || bytes[at + 1] != 0xC0) continue;
        // After the marker come two length bytes and one for the precision, then height at +5 and
        // width at +7, each with the high byte first. A side of 26000 is 0x6590 and is stored as
        // 65 90. The side must fit in 16 bits; the compressed data is left as it was.
        for (size_t field : {at + 5, at + 7}) bytes[field] = (unsigned char)(side >> 8), bytes[field + 1] = (unsigned char)side;
        break;
    }
    return bytes;
}

// A picture declaring 26000 pixels a side, embedded as base64 or as an archive's entry:
// missing, never decoded, and the rest of its document still reads.
TEST(OversizedPictureTest, EmbeddedPicturesBeyondTheLimitAreMissingFromTheirDocuments) {
    const std::vector<unsigned char> huge = jpegDeclaring(26000);
    const std::vector<unsigned char> small = jpegDeclaring(16);
    // 64 MiB. Decoding 26000 x 26000 pixels at three bytes each would take about 2 GB, so a
    // largest allocation below this mark shows that no pixel buffer was requested.
    const size_t ceiling = size_t(64) << 20;

    SDocument doc;
    CBase64Resources writer;
    writer.writeRichText(doc.node, "text", *std::unique_ptr<wxRichTextBuffer>(makeText("kept")));
    for (const auto& [name, bytes] : {std::pair{"huge", huge}, std::pair{"small", small}}) {
        wxMemoryOutputStream stream;
        stream.Write(bytes.data(), bytes.size());
        // writeBase64Node returns the new child, which still lacks its extension. Without that
        // attribute the reader would give null for this reason alone, and the size check would not
        // be tested.
        graphics::setAttributeString(writer.writeBase64Node(doc.node, name, stream), "extension", "jpg");
    }
    CBase64Resources reader;
    {
        // The probe is made just before the two reads and tested right after them, so building the
        // pictures does not count.
        imaging_test::CMallocProbe probe;
        wxFileName fileName;
        EXPECT_EQ(reader.readBitmap(doc.node, "huge", fileName), nullptr);
        // Every refused read counts, even of the same picture: this call and the one above make
        // the 2 expected below. The small picture adds nothing.
        EXPECT_EQ(reader.readBitmapOfType(doc.node, "huge", wxBITMAP_TYPE_JPEG, fileName), nullptr);
        EXPECT_LT(probe.largest(), ceiling);
    }
    wxFileName fileName;
    std::unique_ptr<wxBitmap> kept(reader.readBitmap(doc.node, "small", fileName));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetWidth(), 16);
    std::unique_ptr<wxRichTextBuffer> text(reader.readRichText(doc.node, "text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(plainText(*text), "kept");
    // counted, so that the document's reader can name it
    EXPECT_EQ(reader.getRefusedPictureCount(), 2);

    wxMemoryOutputStream archive;
    {
        wxZipOutputStream zip(archive);
        for (const auto& [name, bytes] : {std::pair{"image0.jpg", huge}, std::pair{"image1.jpg", small}}) {
            zip.PutNextEntry(name);
            zip.Write(bytes.data(), bytes.size());
        }
        zip.Close();
    }
    wxMemoryInputStream in(archive);
    wxZipInputStream zip(in);
    CZipCatalogue catalogue(zip);
    {
        imaging_test::CMallocProbe probe;
        EXPECT_EQ(catalogue.readBitmapOfType(nullptr, "image0.jpg", wxBITMAP_TYPE_JPEG, fileName), nullptr);
        ASSERT_TRUE(catalogue.openEntryByName("image0.jpg"));
        // The 32 x 32 limit would only shrink the picture after decoding, so it must not let a
        // huge one through. The declared size decides, before any scaling.
        EXPECT_EQ(catalogue.loadBitmap("image0.jpg", wxSize(32, 32)), nullptr);
        EXPECT_LT(probe.largest(), ceiling);
    }
    kept.reset(catalogue.readBitmapOfType(nullptr, "image1.jpg", wxBITMAP_TYPE_JPEG, fileName));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetHeight(), 16);
    EXPECT_EQ(catalogue.getRefusedPictureCount(), 2);
    // The count also chooses between "pictures" and "picture".
    EXPECT_EQ(graphics::describeRefusedPictures(2), "2 pictures larger than 16384 pixels on a side left out");
    EXPECT_EQ(graphics::describeRefusedPictures(1), "1 picture larger than 16384 pixels on a side left out");
}

// A document that takes its picture from the picture's own file checks that file's header
// the same way, and falls back to the embedded copy.
TEST(OversizedPictureTest, APictureFileBeyondTheLimitIsNotDecodedEither) {
    CTempFolder folder;
    const std::string path = folder / "source.jpg";
    {
        const std::vector<unsigned char> huge = jpegDeclaring(26000);
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before it is read.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(huge.data()), huge.size());
    }
    SDocument doc;
    CBase64Resources writer;
    // The embedded copy is 3 x 4, so a height of 4 shows that the reader fell back to it.
    writer.writeBitmap(doc.node, "attachment-bitmap", alphaBitmap(3, 4), wxFileName());
    CBase64Resources reader;
    reader.setSkipExistingFiles(true);
    const wxFileName source(wxString::FromUTF8(path));
    imaging_test::CMallocProbe probe;
    wxFileName fileName = source;
    std::unique_ptr<wxBitmap> read(reader.readBitmap(doc.node, "attachment-bitmap", fileName));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetHeight(), 4);
    // The name is set again because falling back to the embedded copy clears it, and an empty name
    // would never lead the second read to the file.
    fileName = source;
    // The type given describes the embedded PNG; the file itself holds a JPEG.
    read.reset(reader.readBitmapOfType(doc.node, "attachment-bitmap", wxBITMAP_TYPE_PNG, fileName));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetHeight(), 4);
    EXPECT_LT(probe.largest(), size_t(64) << 20);
    // A successful fallback does not hide the refusal: the file is counted once in each of the two
    // reads.
    EXPECT_EQ(reader.getRefusedPictureCount(), 2);
}

// Low byte first: 30000 is 0x7530 and gives 30 75. Only the lower 16 bits survive, so larger
// numbers have to be split by the caller.
std::string littleEndian16(unsigned value) { return {char(value & 0xFF), char(value >> 8)}; }

// A picture the toolkit itself writes, to show that what loads keeps loading.
std::string savedByToolkit(wxBitmapType type, int width, int height) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), 30, 140, 220);
    wxMemoryOutputStream out;
    // Saving needs a registered handler for the type, so the calling test sets up the handlers
    // before it builds its table.
    EXPECT_TRUE(image.SaveFile(out, type)) << type;
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

// A picture file that a document names is decoded with every image handler the program has,
// so each format those handlers take is checked as that handler reads it. The headers are
// tens of bytes; a decoder that believed them would ask for gigabytes.
TEST(OversizedPictureTest, PictureFilesInAnyFormatTheToolkitReadsAreCheckedToo) {
    // This must come first, because the table below already saves pictures in several formats
    // while it is being built. A missing TGA handler is the sign that the full set is not loaded.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_TGA)) wxInitAllImageHandlers();
    // The explicit lengths are needed because the literals contain NUL bytes, at which a plain C
    // string would end. Width and height follow the first 12 bytes, then 24 bits per pixel. Only
    // 12 bytes of pixel data stand behind 30000 x 30000.
    const std::string tga = std::string("\0\0\x02\0\0\0\0\0\0\0\0\0", 12) + littleEndian16(30000) +
                            littleEndian16(30000) + std::string("\x18\x20", 2) + std::string(12, '\x7f');
    std::string pcx(128, '\0');
    pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[65] = 3;
    // PCX stores the last column and row, not the size. With the first ones at zero, 29999 means
    // 30000 columns and 9 means 10 rows, so the width alone breaks the limit.
    pcx.replace(8, 2, littleEndian16(29999));
    pcx.replace(10, 2, littleEndian16(9));
    pcx.replace(66, 2, littleEndian16(30000));
    std::string backwards = pcx;
    // The first column is now 20 and the last one 10, which would make the width 10 - 20 + 1 = -9.
    backwards.replace(4, 2, littleEndian16(20));
    backwards.replace(8, 2, littleEndian16(10));
    std::string ico = std::string("\0\0\x01\0\x01\0", 6) + std::string(16, '\0') + std::string(40, '\0');
    // The directory takes 6 bytes and its single entry 16, so the picture starts at 22. That
    // offset belongs in the entry's last field, 12 bytes into it.
    ico[6 + 12] = 22;
    ico.replace(22, 4, std::string("\x28\0\0\0", 4));
    ico.replace(26, 2, littleEndian16(30000));
    // The height in an icon's bitmap header counts the colour rows and the mask rows together, so
    // 60000 stands for a picture 30000 high. Its field starts 8 bytes into the header at 22, the
    // width field 4 bytes in.
    ico.replace(30, 2, littleEndian16(60000));
    // An animated cursor of one small frame whose header counts steps and frames; wx loads it
    // when the counts are one.
    const auto cursor = [](uint32_t frames, uint32_t steps, bool withIcon = true) {
        std::string icon = std::string("\0\0\x02\0\x01\0", 6) + std::string(16, '\0');
        icon[6 + 12] = 22;
        std::string dib(40, '\0');
        // A header of 40 bytes for a picture one pixel wide, with one plane and one bit per pixel.
        // The height of 2 is one colour row plus one mask row.
        dib[0] = 40, dib[4] = 1, dib[8] = 2, dib[12] = 1, dib[14] = 1;
        // Behind the header come two palette colours of four bytes each, then one colour row and
        // one mask row, both padded to four bytes. The whole icon has 6 + 16 + 40 + 16 = 78 bytes.
        icon += dib + std::string(8 + 4 + 4, '\0');
        // Writes 32 bits as two halves, the low one first. 0x40000000 becomes 00 00 00 40.
        const auto number = [](uint32_t value) { return littleEndian16(value & 0xFFFF) + littleEndian16(value >> 16); };
        // The chunk's data must match its stated 36 bytes: the size field, frames and steps take
        // 12, the zeros 16, and the last two numbers 8. With name and length the chunk takes 44
        // bytes.
        const std::string header = "anih" + number(36) + number(36) + number(frames) + number(steps) + std::string(16, '\0') +
                             number(60) + number(1);
        // The outer length counts what follows it: 4 bytes for "ACON", 44 for the header chunk and
        // 12 for a list that holds no icon.
        if (!withIcon) return "RIFF" + number(4 + 44 + 12) + "ACON" + header + "LIST" + number(4) + "fram";
        const std::string list =
            "LIST" + number(uint32_t(4 + 8 + icon.size())) + "fram" + "icon" + number(uint32_t(icon.size())) + icon;
        const std::string body = "ACON" + header + list;
        return "RIFF" + number(uint32_t(body.size())) + body;
    };
    // Two by one through a map of two 24-bit colours.
    const std::string mappedTga = std::string("\0\x01\x01\0\0\x02\0\x18\0\0\0\0\x02\0\x01\0\x08\x20", 18) +
                                  std::string("\x10\x20\x30\x40\x50\x60\0\x01", 8);
    // The bytes are a std::string and not a C string, since most of these formats contain NUL
    // bytes that must reach the file.
    struct SCase {
        const char* name;
        std::string bytes;
        int width;  // 0: refused
    };
    // The accepted rows all have different widths, so a matching width also shows that the right
    // picture was read.
    const SCase cases[] = {
        {"huge.tga", tga, 0},
        // Colour-mapped without a colour map: wx would read its pixels through nothing.
        {"no-map.tga", std::string("\0\0\x01\0\0\0\xf7\x0f\0\0\0\0\x41\x01\0\x01\x10\0", 18) + std::string(5, '\0'), 0},
        {"huge.pcx", pcx, 0},
        {"backwards.pcx", backwards, 0},
        {"huge.ppm", "P6\n30000 30000\n255\n" + std::string(12, '\x7f'), 0},
        // The toolkit skips the rest of the first line and reads the sides from the next.
        {"next-line.ppm", "P6 1 1 255\n30000 30000\n255\n" + std::string(12, '\x7f'), 0},
        // The decoder divides by the greatest sample value.
        {"no-levels.ppm", "P6\n# no levels\n2 2\n0\n" + std::string(12, '\x7f'), 0},
        {"no-levels.pgm", "P2\n2 1\n#\n0\n1 1\n", 0},
        // wx ends its text at a NUL, which leaves it no sides to read.
        {"nul.ppm", std::string("P6\0\0\n# c\n2 2\n25\n", 16) + std::string(12, '\x7f'), 0},
        {"nul-in-comment.ppm", std::string("#\0P6\n30000 30000\n255\n", 21) + std::string(12, '\x7f'), 0},
        {"huge.xpm",
         "/* XPM */\nstatic const char* x[] = {\n/* \"1 1 1 1\" */\n\"30000 30000 1 1\",\n\". c #000000\",\n\".\"};\n", 0},
        {"huge.ico", ico, 0},
        {"many-steps.ani", cursor(1, 0x40000000), 0},
        {"many-frames.ani", cursor(0x40000000, 1), 0},
        // Animated cursors are refused whatever they hold: wx's decoder trusts their counts
        // and frame indices.
        {"small.ani", cursor(1, 1), 0},
        {"no-icon.ani", cursor(1, 1, false), 0},
        {"small.tga", savedByToolkit(wxBITMAP_TYPE_TGA, 5, 3), 5},
        {"mapped.tga", mappedTga, 2},
        {"small.pcx", savedByToolkit(wxBITMAP_TYPE_PCX, 6, 3), 6},
        {"small.ppm", savedByToolkit(wxBITMAP_TYPE_PNM, 7, 3), 7},
        {"small.xpm", savedByToolkit(wxBITMAP_TYPE_XPM, 4, 3), 4},
        {"small.ico", savedByToolkit(wxBITMAP_TYPE_ICO, 16, 16), 16},
        {"small.tif", savedByToolkit(wxBITMAP_TYPE_TIFF, 9, 3), 9},
    };
    for (const SCase& c : cases) {
        CTempFolder folder;
        const std::string path = folder / c.name;
        vltest::writeFile(path, c.bytes);
        // The node has no child, so there is no embedded copy to fall back on, and a refused file
        // must end in null.
        SDocument doc;
        CBase64Resources reader;
        reader.setSkipExistingFiles(true);
        wxFileName fileName(wxString::FromUTF8(path));
        std::unique_ptr<wxBitmap> read;
        {
            imaging_test::CMallocProbe probe;
            read.reset(reader.readBitmap(doc.node, "attachment-bitmap", fileName));
            EXPECT_LT(probe.largest(), size_t(64) << 20) << c.name;
        }
        if (c.width == 0) {
            EXPECT_FALSE(read) << c.name;
            // The count tells a refusal from an ordinary failure to load, which would also give
            // null.
            EXPECT_EQ(reader.getRefusedPictureCount(), 1) << c.name;
        } else {
            ASSERT_TRUE(read) << c.name;
            EXPECT_EQ(read->GetWidth(), c.width) << c.name;
            EXPECT_EQ(reader.getRefusedPictureCount(), 0) << c.name;
        }
    }
}

}  // namespace
