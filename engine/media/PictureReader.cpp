/*
 * Decodes a picture file with FreeImage, turns it upright, fits it into a target size and writes
 * it with its border into a caller's buffer. The sizes are set first, the maximum before the
 * target; load then decodes and computes the layout, and readPixels delivers the result as often
 * as needed. After a load the reader normally holds one of three things: the full 32-bit bitmap, a
 * bitmap already reduced to its fitted size, or a "File not found" placeholder. The layout numbers
 * always describe the fit of the source into the target, even when the full source has been
 * dropped. Fitted pictures can be shared between readers through a common store.
 */
#include "engine/media/PictureReader.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/string/String.h"
#include "engine/core/Utilities.h"
#include "engine/media/HalvedPng.h"
#include "engine/media/PixelHalving.h"
#include "engine/media/SharedPictures.h"
#include "imaging/Draw.h"
#include "imaging/FontWin32.h"
#include "imaging/PictureFile.h"
#include "imaging/PixelFormat.h"
#include "imaging/RGBAImage.h"

namespace reelforge {

using peru::P;

namespace {

// Returns the turn that sets the picture upright, in radians, counter-clockwise when positive as
// FreeImage_Rotate takes it. Orientation 6 needs a quarter turn clockwise, hence -pi/2. The
// mirrored orientations (2, 4, 5, 7) are left as they are, like a missing tag.
double orientationAngle(FIBITMAP* bitmap) {
    if (FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap) == 0) return 0.0;
    FITAG* tag = nullptr;
    if (!FreeImage_GetMetadata(FIMD_EXIF_MAIN, bitmap, "Orientation", &tag) || !tag) return 0.0;
    // The value is read as a 16-bit number below, so the tag must really hold at least one of that
    // type.
    if (FreeImage_GetTagType(tag) != FIDT_SHORT || FreeImage_GetTagCount(tag) < 1 || !FreeImage_GetTagValue(tag))
        return 0.0;
    switch (*static_cast<const uint16_t*>(FreeImage_GetTagValue(tag))) {
        case 3: return std::numbers::pi;
        case 6: return -std::numbers::pi / 2;
        case 8: return std::numbers::pi / 2;
        default: return 0.0;
    }
}

// Each pixel of the result the rounded mean of a 2 x 2 block; every byte is a channel
// of its own, so three- and four-byte pixels come out alike. Null when a side is odd.
FIBITMAP* halve(FIBITMAP* source) {
    const uint32_t width = FreeImage_GetWidth(source), height = FreeImage_GetHeight(source);
    const uint32_t bpp = FreeImage_GetBPP(source);
    if (width % 2 != 0 || height % 2 != 0 || width < 2 || height < 2 || (bpp != 24 && bpp != 32)) return nullptr;
    FIBITMAP* half = FreeImage_Allocate(int(width / 2), int(height / 2), int(bpp));
    if (!half) return nullptr;
    for (uint32_t y = 0; y < height / 2; ++y) {
        // Both bitmaps are stored bottom-up, so row y of the half covers rows 2y and 2y + 1 of the
        // source without any flipping.
        const uint8_t* upper = FreeImage_GetScanLine(source, int(2 * y));
        const uint8_t* lower = FreeImage_GetScanLine(source, int(2 * y + 1));
        uint8_t* out = FreeImage_GetScanLine(half, int(y));
        if (bpp == 24)
            halveRow<3>(upper, lower, out, width / 2);
        else
            halveRow<4>(upper, lower, out, width / 2);
    }
    return half;
}

// Plain averages halve a picture many times the target's size first: they cost far
// less than the tent filter and lose nothing it would keep.
FIBITMAP* reduceTo(FIBITMAP* source, int32_t width, int32_t height) {
    // The source stays the caller's and is never freed here; the result is a separate bitmap, or
    // null when the rescaling fails.
    FIBITMAP* current = source;
    if (FreeImage_GetImageType(source) == FIT_BITMAP && width > 0 && height > 0) {
        const uint32_t halvings =
            halvingsFor(FreeImage_GetWidth(source), FreeImage_GetHeight(source), uint64_t(width), uint64_t(height));
        for (uint32_t i = 0; i < halvings; ++i) {
            FIBITMAP* half = halve(current);
            // An odd side ends the halving early, and the tent filter does the rest of the
            // reduction from the size reached.
            if (!half) break;
            // Only intermediate steps are freed; the first pass still has the caller's bitmap as
            // its current one.
            if (current != source) FreeImage_Unload(current);
            current = half;
        }
    }
    FIBITMAP* reduced = FreeImage_Rescale(current, width, height, FILTER_BILINEAR);
    if (current != source) FreeImage_Unload(current);
    return reduced;
}

const uint8_t kFileNotFoundPacket[] = {
#include "engine/media/FileNotFoundPicture.inc"
};
// The dimensions the packets are unpacked into: 298 x 170 pixels of four bytes, 202640 bytes in
// all.
constexpr int32_t kPictureWidth = 298;
constexpr int32_t kPictureHeight = 170;

// Unpacks the run-length packets into rows of exactly 4 x width bytes; a packet that
// would run past either end stops the unpacking.
void unpackPicture(uint8_t* pixels, size_t size) {
    size_t at = 0;
    size_t written = 0;
    const size_t length = sizeof kFileNotFoundPacket;
    while (at < length && written < size) {
        const uint8_t c = kFileNotFoundPacket[at++];
        // A run: the next pixel is repeated c - 128 times, so 0x83 followed by four bytes gives
        // three equal pixels.
        if (c >= 0x81) {
            if (at + 4 > length) return;
            // A run too long for the buffer is cut after the last whole pixel that fits.
            for (int i = 0; i < c - 128 && written + 4 <= size; ++i, written += 4)
                std::memcpy(pixels + written, kFileNotFoundPacket + at, 4);
            at += 4;
        } else {
            // Literal pixels: c of them follow, so 0x02 copies 8 bytes. 0x80 belongs here too and
            // stands for 128 pixels, not for an empty run.
            const size_t bytes = size_t(c) * 4;
            if (at + bytes > length || written + bytes > size) return;
            std::memcpy(pixels + written, kFileNotFoundPacket + at, bytes);
            at += bytes;
            written += bytes;
        }
    }
}

}  // namespace

// Gives the largest size of the picture's proportions inside the box, rounded to the nearest
// pixel; smaller pictures are enlarged. The height must not be 0. In a box of 1920 x 1080, a 1000
// x 1000 picture becomes 1080 x 1080 and a 4000 x 1000 picture 1920 x 480.
void fitSizeIntoBox(int32_t boxWidth, int32_t boxHeight, int32_t width, int32_t height, int32_t& outWidth,
                    int32_t& outHeight) {
    const double r = double(width) / double(height);
    if (boxHeight < boxWidth / r) {
        outWidth = int32_t(r * boxHeight + 0.5);
        outHeight = boxHeight;
    } else {
        outWidth = boxWidth;
        outHeight = int32_t(boxWidth / r + 0.5);
    }
}

// Unlike fitSizeIntoBox this takes the pixel aspect into account, centres the result and cuts
// fractions off instead of rounding. A 400 x 200 picture with square pixels in a 300 x 300 box
// becomes 300 x 150 at offset (0, 75). Height, box and aspect must be positive.
void fitKeepingAspect(int32_t width, int32_t height, double pixelAspect, int32_t boxWidth, int32_t boxHeight,
                      int32_t& offsetX, int32_t& offsetY, int32_t& outWidth, int32_t& outHeight) {
    const double e = double(width) / double(height) * pixelAspect;
    auto fullWidth = [&] { outWidth = boxWidth, outHeight = int32_t(boxWidth / e); };
    auto fullHeight = [&] { outWidth = int32_t(e * boxHeight), outHeight = boxHeight; };
    // The picture's shape only picks which side is tried first; if the other side then overshoots
    // the box, the opposite choice is taken. That also covers a box flatter than the picture and a
    // pixel aspect that changes its shape.
    if (width > height) {
        fullWidth();
        if (outHeight > boxHeight) fullHeight();
    } else {
        fullHeight();
        if (outWidth > boxWidth) fullWidth();
    }
    if (outWidth == boxWidth) {
        offsetX = 0;
        offsetY = (boxHeight - outHeight) / 2;
    } else {
        offsetX = (boxWidth - outWidth) / 2;
        offsetY = 0;
    }
}

// Scales the source centred into a new 32-bit bitmap of the box's size, with square pixels on both
// sides. Pixels outside the fitted area are not written here, and the bitmap is handed to the
// caller, who must delete it.
gdi::Bitmap* makeFittedBitmap(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                              int32_t boxWidth, int32_t boxHeight) {
    void* bits = nullptr;
    gdi::Bitmap* bitmap = createDIBSection32(nullptr, boxWidth, boxHeight, &bits);
    const SFitResult fit = fitByDisplayAspect(sourceWidth, sourceHeight, 1.0, boxWidth, boxHeight, 1.0);
    if (fit.width > 0 && fit.height > 0)
        scaleImageBilinear(source, sourceWidth, sourceHeight, sourceStride, static_cast<uint8_t*>(bits), fit.left,
                           fit.top, fit.width, fit.height, boxWidth * 4);
    return bitmap;
}

// Draws the built-in picture stretched over the whole surface, with a title and the file's name,
// without its folders, on top.
P<peru::gui::IRGBAImage> makeFileNotFoundImage(const std::string& path, int32_t width, int32_t height) {
    using namespace peru::gui;
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

    auto picture = peru::makeObject<CRGBAImage>(CSize{kPictureWidth, kPictureHeight},
                                                *CRGBAPixelFormat::createBGRAOrder());
    // unpackPicture writes one unbroken block, which matches the image only when its rows have no
    // padding.
    if (picture->getStride() == kPictureWidth * 4)
        unpackPicture(picture->getFirstRow(), size_t(kPictureWidth) * kPictureHeight * 4);
    picture->setOpaque(true);

    auto surface = peru::makeObject<win32::CDIBDraw>(CSize{width, height});
    surface->setColour(0x000000);
    surface->fillRect(peru::CRect(0, 0, width, height));
    surface->drawImageScaled(peru::CRect(0, 0, width, height), picture.get(), nullptr, false);

    surface->setColour(0xFFFFFF);
    const peru::String arial("Arial");
    const SFontOptions options{0, true};
    // Text is measured at size 100 and the final size follows in proportion. With a width of 1920
    // and a widest line of 700, (1920 - 100) * 100 / 700 gives 260.
    P<IFont> measuring = getFontFactory()->createFont(arial, 100, 0, -1, options);
    surface->setFont(measuring.get());
    const peru::String title("File not found");
    const peru::String file = peru::String::fromUTF8(name);
    // Both lines share one font, so the wider of the two decides its size.
    const int32_t widest = std::max(surface->getTextWidth(title), surface->getTextWidth(file));
    // Small surfaces still get a font of at least one pixel.
    const int32_t fitted = widest > 0 ? std::max<int32_t>(1, int32_t(int64_t(width - 100) * 100 / widest)) : 100;
    P<IFont> font = getFontFactory()->createFont(arial, std::min(fitted, 16384), 0, -1, options);
    surface->setFont(font.get());
    // The title is centred in the upper part and the file name in the lower, each part about half
    // the height.
    const int32_t half = (height - 40) / 2;
    surface->drawTextInRect(peru::CRect(20, 20, width - 40, half), title, 0.5, 0.5, false);
    surface->drawTextInRect(peru::CRect(20, half, width - 40, half), file, 0.5, 0.5, false);
    // Pending drawing must reach the pixels before the image is taken.
    surface->flush();
    return surface->getRGBAImage();
}

// ---- CFreeImageImageReader ------------------------------------------------------------------

CFreeImageImageReader::CFreeImageImageReader(std::string path) : m_sPath(std::move(path)) {}

// Frees whichever bitmaps are held; a bitmap obtained from the shared pictures is released in the
// same way.
CFreeImageImageReader::~CFreeImageImageReader() { unload(); }

// A side of 0 or less clears the target, and layoutFor then derives one at the next load. With a
// maximum set, the size only supplies the proportions and is fitted to the box, upwards too: 100 x
// 100 with a maximum of 1920 x 1080 becomes 1080 x 1080.
void CFreeImageImageReader::setTargetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        m_nTargetWidth = m_nTargetHeight = 0;
    } else if (m_nMaximumWidth > 0 && m_nMaximumHeight > 0) {
        fitSizeIntoBox(m_nMaximumWidth, m_nMaximumHeight, width, height, m_nTargetWidth, m_nTargetHeight);
    } else {
        m_nTargetWidth = width;
        m_nTargetHeight = height;
    }
}

// A target set earlier is not fitted again, so call this before setTargetSize.
void CFreeImageImageReader::setMaximumSize(int32_t width, int32_t height) {
    m_nMaximumWidth = width;
    m_nMaximumHeight = height;
}

// The width delivered, border included; without a target it is the source's width, which is known
// only after a load.
int32_t CFreeImageImageReader::getWidth() {
    return m_nTargetWidth > 0 && m_nTargetHeight > 0 ? m_nTargetWidth : m_nSourceWidth;
}

int32_t CFreeImageImageReader::getHeight() {
    return m_nTargetWidth > 0 && m_nTargetHeight > 0 ? m_nTargetHeight : m_nSourceHeight;
}

// Drops the pictures only. Sizes and layout stay, including a target that layoutFor derived, so a
// second load of the same reader fits into that target.
void CFreeImageImageReader::unload() {
    if (m_pReduced) FreeImage_Unload(m_pReduced);
    m_pReduced = nullptr;
    if (m_pBitmap) FreeImage_Unload(m_pBitmap);
    m_pBitmap = nullptr;
    m_pPlaceholder = nullptr;
}

bool CFreeImageImageReader::decode() {
    // keepReduced and decodeFile overwrite the pointers without freeing them, so the old pictures
    // must be gone first.
    unload();
    peru::gui::ensureFreeImage();
    if (!m_pPictures) return decodeFile();
    // Another source of the same job may have fitted this picture the same way already.
    const SSharedPictureKey key{m_sPath,          m_dRotation,     m_nTargetWidth,        m_nTargetHeight,
                                m_nMaximumWidth, m_nMaximumHeight, m_dTargetPixelAspect};
    SSharedPictureLayout layout;
    if (FIBITMAP* shared = m_pPictures->find(key, layout)) {
        // The stored layout comes along because there is no full bitmap to compute it from, and
        // getReducedBitmap accepts the picture only if it matches the scaled size.
        m_pReduced = shared;
        m_nSourceWidth = layout.sourceWidth;
        m_nSourceHeight = layout.sourceHeight;
        m_nTargetWidth = layout.targetWidth;
        m_nTargetHeight = layout.targetHeight;
        m_nScaledWidth = layout.scaledWidth;
        m_nScaledHeight = layout.scaledHeight;
        m_nOffsetX = layout.offsetX;
        m_nOffsetY = layout.offsetY;
        return true;
    }
    if (!decodeFile()) return false;
    // Only a picture kept at its fitted size is worth keeping for another reader.
    if (m_pReduced && !m_pBitmap) {
        // The reader goes on using this bitmap after the call and frees it itself in unload.
        m_pPictures->keep(key,
                          {m_nSourceWidth, m_nSourceHeight, m_nTargetWidth, m_nTargetHeight, m_nScaledWidth,
                           m_nScaledHeight, m_nOffsetX, m_nOffsetY},
                          m_pReduced);
    }
    return true;
}

// Leaves either m_pReduced or m_pBitmap set and returns true, or returns false with neither.
// Unknown, unreadable and oversized formats skip the decoding and end in the same false.
bool CFreeImageImageReader::decodeFile() {
    const FREE_IMAGE_FORMAT format = peru::gui::pictureFormatFromFileName(m_sPath);
    FIBITMAP* bitmap = nullptr;
    if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format) && !peru::gui::declaresOversizedPicture(format, m_sPath)) {
        // A requested rotation needs the whole picture, so only unturned files take this way;
        // loadHalvedPng itself declines files with EXIF data.
        if (format == FIF_PNG && m_dRotation == 0.0) {
            // A PNG the reduction would halve first is read as often halved.
            FIBITMAP* half = loadHalvedPng(m_sPath, [this](uint32_t width, uint32_t height) -> uint32_t {
                if (width > uint32_t(m3d::kMaxPictureSide) || height > uint32_t(m3d::kMaxPictureSide)) return 0;
                // The layout is computed from the file's own sides before any pixel is read. It
                // stays valid afterwards, so the source size recorded is the full one although the
                // bitmap returned is smaller.
                layoutFor(int32_t(width), int32_t(height));
                if (m_nScaledWidth <= 0 || m_nScaledHeight <= 0) return 0;
                return halvingsFor(width, height, uint64_t(m_nScaledWidth), uint64_t(m_nScaledHeight));
            });
            // The scaled size is known here, since a bitmap comes back only after the callback
            // asked for at least one halving. keepReduced frees the half.
            if (half) return keepReduced(reduceTo(half, m_nScaledWidth, m_nScaledHeight), half);
        }
        // FreeImage reads the upper 16 bits of the JPEG flags as a wanted size and can then decode
        // at a reduced scale. A target of 1920 x 1080 passes 1920 there; without a target the
        // flags are 0 and the picture is decoded in full.
        const int flags = format == FIF_JPEG ? std::max(m_nTargetWidth, m_nTargetHeight) << 16 : 0;
        bitmap = peru::gui::loadPicture(format, m_sPath, flags);
    }
    if (bitmap) {
        const double total = m_dRotation + orientationAngle(bitmap);
        if (total != 0.0) {
            // Rounding to whole degrees removes what the arithmetic with pi leaves over, so a
            // quarter turn reaches FreeImage as exactly 90.
            const double degrees = total * 90.0 / (std::numbers::pi / 2);
            FIBITMAP* turned = FreeImage_Rotate(bitmap, double(roundToInt(degrees)), nullptr);
            FreeImage_Unload(bitmap);
            // A failed turn leaves null here, and the function returns false below; the unturned
            // bitmap is already freed.
            bitmap = turned;
        }
    }
    // Checked again on the decoded and turned picture. The limit of INT32_MAX / 4 keeps a row of
    // four-byte pixels within a 32-bit stride.
    if (bitmap && (FreeImage_GetWidth(bitmap) > m3d::kMaxPictureSide || FreeImage_GetHeight(bitmap) > m3d::kMaxPictureSide ||
                   FreeImage_GetWidth(bitmap) > uint32_t(INT32_MAX / 4) || FreeImage_GetHeight(bitmap) > uint32_t(INT32_MAX))) {
        FreeImage_Unload(bitmap);
        bitmap = nullptr;
    }
    if (!bitmap) return false;
    if (FreeImage_GetImageType(bitmap) == FIT_BITMAP && FreeImage_GetBPP(bitmap) == 24) {
        // Three-byte pixels are reduced before they are widened: the filter weighs each
        // channel alike, so the colours come out the same and the opaque alpha is added
        // to the small picture only, instead of to a second full-size copy.
        layoutFor(int32_t(FreeImage_GetWidth(bitmap)), int32_t(FreeImage_GetHeight(bitmap)));
        // Only a real reduction goes this way. A picture shown at its own size or enlarged needs
        // all its pixels and is kept as the full 32-bit bitmap.
        if (m_nScaledWidth > 0 && m_nScaledHeight > 0 &&
            (m_nScaledWidth < m_nSourceWidth || m_nScaledHeight < m_nSourceHeight)) {
            return keepReduced(reduceTo(bitmap, m_nScaledWidth, m_nScaledHeight), bitmap);
        }
    }
    FIBITMAP* wide = peru::gui::convertTo32Bits(bitmap);
    FreeImage_Unload(bitmap);
    bitmap = wide;
    // readPixels steps through the rows by width * 4, so a bitmap with any other pitch is refused.
    if (bitmap && FreeImage_GetPitch(bitmap) != FreeImage_GetWidth(bitmap) * 4) {
        FreeImage_Unload(bitmap);
        bitmap = nullptr;
    }
    m_pBitmap = bitmap;
    if (!m_pBitmap) return false;
    // The scaled size must be known before getReducedBitmap can decide whether a reduction is
    // needed.
    computeLayout();
    // A large picture is kept only at the size it is delivered at.
    if (getReducedBitmap()) {
        FreeImage_Unload(m_pBitmap);
        m_pBitmap = nullptr;
    }
    return true;
}

// Returns true in every case: a file that cannot be decoded is replaced by the placeholder. If
// even that cannot be drawn, no picture is held and readPixels leaves the buffer untouched.
bool CFreeImageImageReader::load() {
    if (decode()) return true;
    try {
        m_pPlaceholder = makeFileNotFoundImage(m_sPath, m_nPlaceholderWidth, m_nPlaceholderHeight);
    } catch (...) {
        m_pPlaceholder = nullptr;
    }
    // The placeholder is laid out like any picture, so a target that was set keeps its size and
    // the placeholder is fitted into it.
    computeLayout();
    return true;
}

// Takes over both bitmaps and frees them; only the 32-bit copy of the reduced one is kept. They
// must be two different bitmaps, as those from reduceTo are. A null reduced picture gives false.
bool CFreeImageImageReader::keepReduced(FIBITMAP* reduced, FIBITMAP* source) {
    FreeImage_Unload(source);
    FIBITMAP* wide = reduced ? FreeImage_ConvertTo32Bits(reduced) : nullptr;
    if (reduced) FreeImage_Unload(reduced);
    if (wide && (FreeImage_GetBPP(wide) != 32 || FreeImage_GetPitch(wide) != FreeImage_GetWidth(wide) * 4)) {
        FreeImage_Unload(wide);
        wide = nullptr;
    }
    m_pReduced = wide;
    return m_pReduced != nullptr;
}

// With only a reduced bitmap held nothing changes: its layout was computed from the full size or
// came from the shared pictures.
void CFreeImageImageReader::computeLayout() {
    if (m_pBitmap) {
        layoutFor(int32_t(FreeImage_GetWidth(m_pBitmap)), int32_t(FreeImage_GetHeight(m_pBitmap)));
    } else if (m_pPlaceholder) {
        layoutFor(m_nPlaceholderWidth, m_nPlaceholderHeight);
    }
}

void CFreeImageImageReader::layoutFor(int32_t sourceWidth, int32_t sourceHeight) {
    m_nSourceWidth = sourceWidth;
    m_nSourceHeight = sourceHeight;
    if (m_nTargetWidth <= 0 || m_nTargetHeight <= 0) {
        // With a maximum of 1920 x 1080 and no target, a 4000 x 3000 source sets the target to
        // 1440 x 1080. Without a maximum the target becomes the source size.
        if (m_nMaximumWidth > 0 && m_nMaximumHeight > 0 && m_nSourceWidth > 0 && m_nSourceHeight > 0) {
            fitSizeIntoBox(m_nMaximumWidth, m_nMaximumHeight, m_nSourceWidth, m_nSourceHeight, m_nTargetWidth,
                           m_nTargetHeight);
        } else {
            m_nTargetWidth = m_nSourceWidth;
            m_nTargetHeight = m_nSourceHeight;
        }
    }
    // An empty side leaves the scaled size and offsets as they were.
    if (m_nSourceWidth <= 0 || m_nSourceHeight <= 0 || m_nTargetWidth <= 0 || m_nTargetHeight <= 0) return;
    // Source pixels count as square; only the target's pixel aspect can change the proportions.
    const SFitResult fit = fitByDisplayAspect(m_nSourceWidth, m_nSourceHeight, 1.0, m_nTargetWidth, m_nTargetHeight,
                                              m_dTargetPixelAspect);
    m_nScaledWidth = fit.width;
    m_nScaledHeight = fit.height;
    m_nOffsetX = fit.left;
    m_nOffsetY = fit.top;
}

// Returns the picture at exactly the scaled size, making it from the full bitmap on first use and
// again when the scaled size has changed. Null means that nothing shrinks or no full bitmap is
// left. The reader keeps ownership.
FIBITMAP* CFreeImageImageReader::getReducedBitmap() {
    if (m_pReduced && int32_t(FreeImage_GetWidth(m_pReduced)) == m_nScaledWidth &&
        int32_t(FreeImage_GetHeight(m_pReduced)) == m_nScaledHeight)
        return m_pReduced;
    if (m_pReduced) FreeImage_Unload(m_pReduced);
    m_pReduced = nullptr;
    // Shrinking on one side is enough to need the filter; only when neither side shrinks is the
    // full bitmap used directly.
    if (!m_pBitmap || m_nScaledWidth <= 0 || m_nScaledHeight <= 0 ||
        (m_nScaledWidth >= m_nSourceWidth && m_nScaledHeight >= m_nSourceHeight))
        return nullptr;
    {
        // A tent as wide as the reduction: every source pixel counts, so stripes finer
        // than the target's pixels become their average instead of a beat pattern.
        FIBITMAP* reduced = reduceTo(m_pBitmap, m_nScaledWidth, m_nScaledHeight);
        if (reduced && (FreeImage_GetBPP(reduced) != 32 || FreeImage_GetPitch(reduced) != FreeImage_GetWidth(reduced) * 4)) {
            FreeImage_Unload(reduced);
            reduced = nullptr;
        }
        m_pReduced = reduced;
    }
    return m_pReduced;
}

// The buffer must hold the target height in rows of the given stride. The border is laid down
// first, then the picture is written into its place.
void CFreeImageImageReader::readPixels(uint8_t* destination, int32_t stride) {
    if (!destination || (!m_pBitmap && !m_pReduced && !m_pPlaceholder) || m_nScaledWidth <= 0 || m_nScaledHeight <= 0)
        return;
    peru::gui::fillLetterbox(destination, stride, m_nTargetWidth, m_nTargetHeight, m_nOffsetX, m_nOffsetY,
                             m_nScaledWidth, m_nScaledHeight, m_nBorderAlpha);
    // At equal size nearest sampling is a plain copy, so no bilinear filtering is needed.
    const bool plain = m_nScaledWidth == m_nSourceWidth && m_nScaledHeight == m_nSourceHeight;
    auto scale = [plain](const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                         uint8_t* out, int32_t x, int32_t y, int32_t width, int32_t height, int32_t outStride) {
        if (plain)
            scaleImageNearest(source, sourceWidth, sourceHeight, sourceStride, out, x, y, width, height, outStride);
        else
            scaleImageBilinear(source, sourceWidth, sourceHeight, sourceStride, out, x, y, width, height, outStride);
    };
    if (m_pBitmap || m_pReduced) {
        // FreeImage keeps rows bottom-up: its last row is the picture's top. Walking the
        // destination upwards from the picture's last row puts it upright exactly in its
        // rows, whatever the parity of the border.
        uint8_t* last = destination + ptrdiff_t(m_nOffsetY + m_nScaledHeight - 1) * stride;
        if (FIBITMAP* reduced = getReducedBitmap()) {
            // The reduced bitmap already has the scaled size, so this copies pixel for pixel.
            scaleImageNearest(FreeImage_GetBits(reduced), m_nScaledWidth, m_nScaledHeight, m_nScaledWidth * 4, last,
                              m_nOffsetX, 0, m_nScaledWidth, m_nScaledHeight, -stride);
            return;
        }
        // getReducedBitmap may just have dropped a bitmap of the wrong size; without a full one
        // only the border is delivered.
        if (!m_pBitmap) return;
        scale(FreeImage_GetBits(m_pBitmap), m_nSourceWidth, m_nSourceHeight, m_nSourceWidth * 4, last, m_nOffsetX, 0,
              m_nScaledWidth, m_nScaledHeight, -stride);
    } else {
        // The placeholder's rows run top down, so it is written forwards with both offsets passed
        // as they are.
        scale(m_pPlaceholder->getFirstRow(), m_nSourceWidth, m_nSourceHeight, m_pPlaceholder->getStride(), destination,
              m_nOffsetX, m_nOffsetY, m_nScaledWidth, m_nScaledHeight, stride);
    }
}

// Opens no file: the reader made here only stores the path.
CImageReaderBridge::CImageReaderBridge(const std::string& path)
    : m_pReader(peru::makeObject<CFreeImageImageReader>(path)) {}

}  // namespace reelforge
