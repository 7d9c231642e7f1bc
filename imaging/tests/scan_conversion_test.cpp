// Converters between RGBA-family formats, their factory, the manager and
// the conversion error.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ImagingTestHelpers.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "imaging/ImageConversionError.h"
#include "imaging/RGBAImageScan.h"
#include "imaging/RGBAImageScanConverter.h"

using namespace peru;
using namespace peru::gui;
using namespace imaging_test;

namespace {

using Bytes = std::vector<uint8_t>;


// Compared character by character within an error message, so the uneven spacing after the colons
// matters.
const char* const kRGBAText =
    "RGBA pixel format (bpp: 32, r: 8 bits at 0, g:8 bits at 8, b:8 bits at 16, a:8 bits at 24)";

// The single row of a one-row image, read through a converter.
Bytes convert(const CRGBAPixelFormat& from, const Bytes& pixels, const CRGBAPixelFormat& to) {
    // The bytes must make up whole pixels, as a remainder is dropped by the division. Four bytes
    // of 5-6-5 give a width of 2.
    const int32_t width = static_cast<int32_t>(pixels.size()) / from.getBytesPerPixel();
    P<CRGBAImage> image = imageOf(from, width, 1, pixels);
    // Asking for the image's own format keeps this scan unconverted, so the converter built next
    // is the only one at work.
    P<IImageScan> plain = image->createScan(&from, nullptr, false, nullptr);
    CRGBAImageScanConverter converter(plain.get(), to);
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(converter.nextRow());
    return rowBytes(converter);
}

// Answers every request with its own marker scan.
class CMarkerFactory : public CObject, public virtual IImageScanConverterFactory {
public:
    explicit CMarkerFactory(bool answers) : m_bAnswers(answers) {}
    P<IImageScan> tryCreateConverter(IImageScan* source, const IPixelFormat*) override {
        // Counted before the answer is chosen, so refusals count too. createConverter comes
        // through here and is counted the same way.
        ++asked;
        return m_bAnswers ? marker : nullptr;
    }
    P<IImageScan> createConverter(IImageScan* source, const IPixelFormat* format) override {
        // Unlike the real factory, this returns null instead of throwing when it has no answer.
        return tryCreateConverter(source, format);
    }
    // Each factory makes its own marker, so comparing pointers shows which factory answered.
    P<IImageScan> marker = makeObject<CRGBAImageScan>(makeObject<CRGBAImage>(CSize{1, 1}, kGrey).get(), nullptr);
    int asked = 0;

private:
    bool m_bAnswers;
};

}  // namespace

// Checks how channels are moved, narrowed and widened. A destination alpha is filled with 255 if
// the source has none, and unused destination bits stay 0.
TEST(RGBAImageScanConverter, ChannelTables) {
    struct Case {
        const char* what;
        const CRGBAPixelFormat& from;
        Bytes in;
        const CRGBAPixelFormat& to;
        Bytes out;
    };
    // Narrowing scales and truncates: 128 * 31 / 255 is 15, where a plain shift by 3 would give
    // 16. 15 << 11 is 0x7800, stored low byte first as 00 78. Widening reaches full scale, so the
    // 2-bit value 3 becomes 255 and not 192.
    const Case cases[] = {
        {"BGRA to RGBA", kBGRA, {1, 2, 3, 4}, kRGBA, {3, 2, 1, 4}},
        {"BGRX to RGBA makes alpha 255", kBGRX, {1, 2, 3, 0, 5, 6, 7, 99}, kRGBA, {3, 2, 1, 255, 7, 6, 5, 255}},
        {"RGBA to BGRX leaves alpha 0", kRGBA, {1, 2, 3, 4}, kBGRX, {3, 2, 1, 0}},
        {"red 255 to 5 bits", kRGBA, {255, 0, 0, 255}, kRGB565, {0x00, 0xF8}},  // 31 << 11
        {"red 128 to 5 bits", kRGBA, {128, 0, 0, 255}, kRGB565, {0x00, 0x78}},  // 15 << 11
        {"green 255 to 6 bits", kRGBA, {0, 255, 0, 255}, kRGB565, {0xE0, 0x07}},  // 63 << 5
        {"5-6-5 to 32 bits", kRGB565, {0x00, 0xF8, 0xE0, 0x07}, kRGBA, {255, 0, 0, 255, 0, 255, 0, 255}},
        {"32 to 24 bits", kBGRA, {1, 2, 3, 4, 5, 6, 7, 8}, kRGB24, {3, 2, 1, 7, 6, 5}},
        {"24 to 32 bits", kRGB24, {1, 2, 3}, kBGRA, {3, 2, 1, 255}},
        {"one byte to one byte", kRGB332, {0xFF, 0x00}, kGrey, {0xFF, 0x00}},
        {"one byte to two", kRGB332, {0xE0}, kRGB565, {0x00, 0xF8}},
        {"grey to 3-3-2", kGrey, {0xFF}, kRGB332, {0xFF}},
        {"2 bits widen to 8", kRGB332, {0x03}, kRGBA, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.from, c.in, c.to), c.out) << c.what;
}

TEST(RGBAImageScanConverter, RowSizeFollowsTheDestination) {
    // Five 24-bit pixels fill exactly 15 bytes; ASan builds catch a write past them.
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{5, 2}, kBGRA);
    // The lowest byte of the colour is red, so 0x030201 comes out as 1, 2, 3 in RGB 24.
    image->fill(0x030201, 1.0);
    // The format differs from the image's, so createScan itself has to supply the conversion.
    P<IImageScan> scan = image->createScan(&kRGB24, nullptr, false, nullptr);
    // 5 * 3 = 15, with no padding to a multiple of four.
    EXPECT_EQ(scan->getRowSize(0), 15);
    while (scan->nextRow()) {
        EXPECT_EQ(rowBytes(*scan), (Bytes{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}));
    }
    EXPECT_THROW(scan->getRowData(1), CInvalidArgError);
    EXPECT_THROW(scan->getRowSize(1), CInvalidArgError);
}

// Moving the cursor does not read the source's pixels. getRowData does, and it keeps the converted
// row until the cursor moves to another one.
TEST(RGBAImageScanConverter, ConvertsLazilyOncePerRow) {
    P<CRGBAImage> image = imageOf(kBGRA, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    P<IImageScan> plain = image->createScan(nullptr, nullptr, false, nullptr);
    P<CCountingScan> counting = makeObject<CCountingScan>(plain.get());
    CRGBAImageScanConverter converter(counting.get(), kRGBA);
    // Before the first nextRow there is no current row, so the answer is null and not an error.
    EXPECT_EQ(converter.getRowData(0), nullptr);
    ASSERT_TRUE(converter.nextRow());
    converter.getRowData(0);
    converter.getRowData(0);
    EXPECT_EQ(counting->rowReads, 1);
    // From row 0 to row 2, whose bytes 9, 10, 11, 12 have red and blue swapped below.
    EXPECT_EQ(converter.skipRows(2), 2);
    EXPECT_EQ(converter.getRowIndex(), 2);
    EXPECT_EQ(rowBytes(converter), (Bytes{11, 10, 9, 12}));
    EXPECT_EQ(counting->rowReads, 2);  // the skipped row was never converted
    // A skip of 0 stays on the same row, so the row already converted must remain valid.
    EXPECT_EQ(converter.skipRows(0), 0);
    converter.getRowData(0);
    EXPECT_EQ(counting->rowReads, 2);
    converter.rewind();
    ASSERT_TRUE(converter.nextRow());
    // After rewind() the row kept from index 2 must not be handed out for row 0.
    EXPECT_EQ(rowBytes(converter), (Bytes{3, 2, 1, 4}));
}

// The same unsuitable source meets three answers: the converter's constructor throws a cast error,
// tryCreateConverter returns null, and createConverter throws a conversion error that names both
// formats.
TEST(RGBAImageScanConverter, SourceMustBeRGBA) {
    // A source scan with a format outside the family.
    class CPlanarScan : public CCountingScan {
    public:
        using CCountingScan::CCountingScan;
        P<IPixelFormat> getPixelFormat() const override { return makeObject<CPlanarFormat>(); }
    };
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{1, 1}, kBGRA);
    P<IImageScan> plain = image->createScan(nullptr, nullptr, false, nullptr);
    P<CPlanarScan> planar = makeObject<CPlanarScan>(plain.get());
    EXPECT_THROW(CRGBAImageScanConverter(planar.get(), kRGBA), CCastError);

    CRGBAImageScanConverterFactory factory;
    // The factory has to find out that the source does not fit before it builds a converter, or
    // the cast error would escape from here.
    EXPECT_EQ(factory.tryCreateConverter(planar.get(), &kRGBA), nullptr);
    EXPECT_NE(factory.tryCreateConverter(plain.get(), &kBGRA), nullptr);  // equal formats too
    CPlanarFormat planarFormat;
    EXPECT_EQ(factory.tryCreateConverter(plain.get(), &planarFormat), nullptr);
    try {
        factory.createConverter(plain.get(), &planarFormat);
        // Without this the test would pass if nothing were thrown.
        FAIL() << "no error";
    } catch (const CImageConversionError& e) {
        EXPECT_EQ(toStdString(e.getText()),
                  "Error converting image data (Cannot convert from '"
                  "RGBA pixel format (bpp: 32, r: 8 bits at 16, g:8 bits at 8, b:8 bits at 0, a:8 bits at 24)"
                  "' to 'planar test format'.).");
    }
    // A 32-bit channel would need a table of 2^32 entries.
    const CRGBAPixelFormat wide(32, 32, 0, 0, 0, 0, 0, 0, 0);
    P<CRGBAImage> wideImage = makeObject<CRGBAImage>(CSize{1, 1}, wide);
    // The try variant reports an impossible conversion as null, where createConverter would throw.
    EXPECT_EQ(wideImage->tryCreateScan(&kRGBA, nullptr, false, nullptr), nullptr);
}

// The manager asks its factories from the newest to the oldest and takes the first answer that is
// not null.
TEST(ImageScanConverterManager, LaterFactoriesAreAskedFirst) {
    P<CImageScanConverterManager> manager = makeObject<CImageScanConverterManager>();
    P<CMarkerFactory> a = makeObject<CMarkerFactory>(true);
    P<CMarkerFactory> b = makeObject<CMarkerFactory>(true);
    P<CMarkerFactory> silent = makeObject<CMarkerFactory>(false);
    manager->addFactory(a.get());
    manager->addFactory(b.get());
    // The markers ignore the source, so null is enough here.
    EXPECT_EQ(manager->tryCreateConverter(nullptr, &kRGBA), b->marker);
    manager->addFactory(silent.get());
    // The newest factory declines, so the question passes on to b.
    EXPECT_EQ(manager->tryCreateConverter(nullptr, &kRGBA), b->marker);
    EXPECT_EQ(silent->asked, 1);
    manager->removeFactory(b.get());
    manager->removeFactory(b.get());  // gone already: ignored
    // The silent factory is still registered and declines again. With b removed, a is next in
    // turn.
    EXPECT_EQ(manager->createConverter(nullptr, &kRGBA), a->marker);
    // Both calls date from before the removal, which shows that b is no longer asked.
    EXPECT_EQ(b->asked, 2);
}

// Uses the shared manager with its real factories. None of them can produce the planar format, so
// the manager raises its own error, worded differently from that of a single factory.
TEST(ImageScanConverterManager, NoConverterRaisesWithBothFormats) {
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{2, 2}, kRGBA);
    P<IImageScan> plain = image->createScan(nullptr, nullptr, false, nullptr);
    CPlanarFormat planar;
    P<IImageScanConverterManager> manager = getImageScanConverterManager();
    EXPECT_EQ(manager->tryCreateConverter(plain.get(), &planar), nullptr);
    try {
        manager->createConverter(plain.get(), &planar);
        FAIL() << "no error";
    } catch (const CImageConversionError& e) {
        const std::string expected = std::string("Error converting image data (No suitable converter could be created from '") +
                                     kRGBAText + "' to 'planar test format'.).";
        EXPECT_EQ(toStdString(e.getText()), expected);
        // what() has to give the same text as getText(), for handlers that know only
        // std::exception.
        EXPECT_EQ(std::string(e.what()), expected);
        EXPECT_EQ(toStdString(e.clone()->getText()), expected);
        // The clone must keep its concrete type, or a handler for this error would miss it once it
        // is thrown again.
        EXPECT_NE(dynamic_cast<CImageConversionError*>(e.clone().get()), nullptr);
    }
    // Without details the parentheses are left out as well.
    EXPECT_EQ(toStdString(CImageConversionError().getText()), "Error converting image data.");
}

TEST(ImageScanConverterManager, OneManagerPerProcess) {
    // Sized in advance, so each thread writes to its own element and no lock or reallocation is
    // involved.
    std::vector<IImageScanConverterManager*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&seen, i] { seen[i] = getImageScanConverterManager().get(); });
    }
    // All threads must have finished before their results are read.
    for (std::thread& t : threads) t.join();
    for (IImageScanConverterManager* manager : seen) EXPECT_EQ(manager, seen[0]);
    // Eight null pointers would also be equal to each other, so this has to be checked separately.
    ASSERT_NE(seen[0], nullptr);
}

// Two templates are nested: the manager fills %SOURCE% and %DEST%, and the result replaces
// %DETAILS% in the error's own text.
TEST(ImageConversionError, TextsComeFromTheLocalizer) {
    IStringLocalizer* localizer = getStringLocalizer();
    localizer->setText("peru.gui.CImageConversionError.Desc", "Bildfehler: %DETAILS%");
    localizer->setText("peru.gui.CImageScanConverterManager.CreateConverterFailed", "%SOURCE% -> %DEST%");
    // A new manager has no factories, so any request fails with the manager's message.
    P<CImageScanConverterManager> manager = makeObject<CImageScanConverterManager>();
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{1, 1}, kGrey);
    P<IImageScan> plain = image->createScan(nullptr, nullptr, false, nullptr);
    CPlanarFormat planar;
    // Kept outside the try block so that it can be compared after the texts are reset. It stays
    // empty if nothing is thrown, and the comparison then fails.
    std::string text;
    try {
        manager->createConverter(plain.get(), &planar);
    } catch (const CImageConversionError& e) {
        text = toStdString(e.getText());
    }
    // The localizer is shared, and other tests here expect the English texts, so the replacements
    // must be removed before this test ends.
    localizer->clear();
    // The parentheses and full stop of the default message are missing here, because they belong
    // to the template that was replaced.
    EXPECT_EQ(text, "Bildfehler: " + toStdString(kGrey.toString()) + " -> planar test format");
}
