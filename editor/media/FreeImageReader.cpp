/*
 * Decodes a picture file with FreeImage, turns it upright, widens it to 32 bits and copies it,
 * scaled and centred, into a caller's buffer. load does the work that depends on the file and ends
 * by computing the fit, so target size, decode side and rotation have to be set before it.
 * copyPixels then works from the stored picture and the stored fit. The tags gathered during load
 * outlive the picture, and the orientation is looked up in them. Rows stay bottom-up in memory and
 * are flipped only by the copy.
 */
#include "editor/media/FreeImageReader.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/io/URIPath.h"
#include "base/string/String.h"
#include "imaging/PictureFile.h"
#include "imaging/PixelCopy.h"

namespace freeimage {

namespace {

// One side over the limit is enough. The decoded size is measured, which for a JPEG may already be
// the reduced one.
bool oversized(FIBITMAP* bitmap) {
    return FreeImage_GetWidth(bitmap) > peru::gui::kMaxPictureSide || FreeImage_GetHeight(bitmap) > peru::gui::kMaxPictureSide;
}

int roundHalfAway(float value) { return int(value < 0.0f ? value - 0.5f : value + 0.5f); }

}  // namespace

std::string toUtf8(const std::u16string& path) {
    return peru::toStdString(peru::String(path.data(), int32_t(path.size())));
}

std::string toFileUri(const std::u16string& path) {
    return peru::toStdString(peru::pathToURI(peru::String(path.data(), int32_t(path.size())))->toString());
}

void copyNearest(const uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride, uint8_t* destination,
                 int x, int y, int width, int height, int destinationStride) {
    peru::gui::scaleImageNearest(source, sourceWidth, sourceHeight, sourceStride, destination, x, y, width, height,
                                 destinationStride, peru::gui::ELastPixels::LastSource);
}

void copyBilinear(const uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride, uint8_t* destination,
                  int x, int y, int width, int height, int destinationStride) {
    peru::gui::scaleImageBilinear(source, sourceWidth, sourceHeight, sourceStride, destination, x, y, width, height,
                                  destinationStride, peru::gui::ELastPixels::LastSource);
}

CFreeImageReader::CFreeImageReader(std::u16string path) : m_sPath(std::move(path)) {}

CFreeImageReader::~CFreeImageReader() {
    unload();
    m_textTags.clear();
    m_numberTags.clear();
}

peru::P<IFreeImageReader> createReader(const std::u16string& path) {
    return peru::makeObject<CFreeImageReader>(path);
}

// Clearing the pointer makes a second call harmless and stops copyPixels at its first check. Tags
// and settings stay for later queries and the next load.
void CFreeImageReader::unload() {
    if (m_pPicture) FreeImage_Unload(m_pPicture);
    m_pPicture = nullptr;
}

void CFreeImageReader::load() {
    unload();
    // The tags are those of this load: a picture without EXIF must not answer the last one's.
    m_textTags.clear();
    m_numberTags.clear();
    peru::gui::ensureFreeImage();
    FIBITMAP* bitmap = nullptr;
    try {
        const std::string path = toUtf8(m_sPath);
        const FREE_IMAGE_FORMAT format = peru::gui::pictureFormatFromFileName(path);
        m_nFormat = format;
        if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
            // JPEG decodes at a reduced scale when told the size it is wanted at.
            const int side = m_nTargetWidth > 0 || m_nTargetHeight > 0 ? std::max(m_nTargetWidth, m_nTargetHeight)
                                                                       : m_nDecodeSide;
            // FreeImage takes the wanted JPEG side from the upper 16 bits of the flags: a 320 x
            // 240 box gives 320 << 16. The larger side is used, so the value holds whichever way
            // the picture is turned afterwards. Zero asks for full size, and a negative side
            // counts as zero.
            const int flags = format == FIF_JPEG ? std::max(side, 0) << 16 : 0;
            bitmap = peru::gui::loadPictureWithinLimits(format, path, flags);
        }
        if (bitmap && oversized(bitmap)) {
            FreeImage_Unload(bitmap);
            // The catch block below unloads whatever bitmap still holds, so the pointer is cleared
            // as soon as its picture is gone.
            bitmap = nullptr;
        }
        if (bitmap) {
            // The tags must be read before the switch, because getOrientation answers from them.
            readExif(bitmap);
            // The arc cosine of 0 is half of pi, a quarter turn in radians.
            const double quarter = std::acos(0.0);
            double turn = 0.0;
            switch (getOrientation()) {
                case kOrientationRight: turn = -quarter; break;
                case kOrientationUpsideDown: turn = 2 * quarter; break;
                case kOrientationLeft: turn = quarter; break;
                default: break;
            }
            // The extra rotation is added before the one call to FreeImage_Rotate, so the picture
            // is resampled at most once.
            turn += m_dRotation;
            // Turning a picture with a colour table loses the table: its
            // colours are taken over first.
            if (turn != 0.0 && FreeImage_GetBPP(bitmap) <= 8) {
                FIBITMAP* wide = peru::gui::convertTo32Bits(bitmap);
                FreeImage_Unload(bitmap);
                bitmap = wide;
            }
            // A failed widening leaves bitmap null; the turn is then skipped and load ends in its
            // error.
            if (turn != 0.0 && bitmap) {
                // Converts radians to degrees and drops the fraction: a quarter turn to the right
                // gives -90, an extra rotation of 0.1 radians gives 5.73 and turns by 5.
                FIBITMAP* turned = FreeImage_Rotate(bitmap, std::trunc(turn * 90.0 / quarter), nullptr);
                FreeImage_Unload(bitmap);
                bitmap = turned;
            }
        }
        if (bitmap) {
            FIBITMAP* wide = peru::gui::convertTo32Bits(bitmap);
            FreeImage_Unload(bitmap);
            bitmap = nullptr;
            // copyPixels reads this memory as four bytes per pixel and steps by the pitch. Another
            // depth or too short a pitch would make it read wrong memory, so such a picture counts
            // as not loaded.
            if (wide && (FreeImage_GetBPP(wide) != 32 || FreeImage_GetPitch(wide) < FreeImage_GetWidth(wide) * 4)) {
                FreeImage_Unload(wide);
                wide = nullptr;
            }
            m_pPicture = wide;
        }
    } catch (...) {
        // The exception ends here; the caller sees only the CError raised below.
        if (bitmap) FreeImage_Unload(bitmap);
        unload();
    }
    // Runs after a failure too, before the throw, so that sizes and fit become 0 and do not
    // describe the previous picture.
    computeFit();
    if (!m_pPicture) throw CError(0, toFileUri(m_sPath));
}

// Sorts the main EXIF tags into a text map and a number map under FreeImage's key names. Numbers
// keep only their first value, and types not listed in the switch, such as fractions, are passed
// over.
void CFreeImageReader::readExif(FIBITMAP* bitmap) {
    if (FreeImage_GetMetadataCount(FIMD_EXIF_MAIN, bitmap) == 0) return;
    FITAG* tag = nullptr;
    FIMETADATA* walk = nullptr;
    try {
        walk = FreeImage_FindFirstMetadata(FIMD_EXIF_MAIN, bitmap, &tag);
        for (bool more = walk != nullptr; more; more = FreeImage_FindNextMetadata(walk, &tag)) {
            const char* key = tag ? FreeImage_GetTagKey(tag) : nullptr;
            const void* value = key ? FreeImage_GetTagValue(tag) : nullptr;
            if (!key || !value || FreeImage_GetTagCount(tag) < 1) continue;
            switch (FreeImage_GetTagType(tag)) {
                case FIDT_ASCII: {
                    const char* text = static_cast<const char*>(value);
                    // The text may lack a closing zero, so strnlen stops at the tag's length or at
                    // the first zero, whichever comes first.
                    m_textTags[key] = std::string(text, strnlen(text, FreeImage_GetTagLength(tag)));
                    break;
                }
                // Each number is read at its own width and sign before it is widened: the byte
                // 0xFF gives 255 here, but -1 as FIDT_SBYTE.
                case FIDT_BYTE: m_numberTags[key] = *static_cast<const uint8_t*>(value); break;
                case FIDT_SHORT: m_numberTags[key] = *static_cast<const uint16_t*>(value); break;
                case FIDT_LONG: m_numberTags[key] = *static_cast<const uint32_t*>(value); break;
                case FIDT_SBYTE: m_numberTags[key] = *static_cast<const int8_t*>(value); break;
                case FIDT_SSHORT: m_numberTags[key] = *static_cast<const int16_t*>(value); break;
                case FIDT_SLONG: m_numberTags[key] = *static_cast<const int32_t*>(value); break;
                default: break;
            }
        }
    } catch (...) {
        // What was read so far stays.
    }
    // Reached after an exception as well, so an opened search is closed either way.
    if (walk) FreeImage_FindCloseMetadata(walk);
}

void CFreeImageReader::computeFit() {
    // Everything starts at 0, so each early return below leaves a fit that copyPixels refuses to
    // draw.
    m_nFittedWidth = m_nFittedHeight = m_nOffsetX = m_nOffsetY = 0;
    m_nBoxWidth = m_nBoxHeight = 0;
    m_nPictureWidth = m_pPicture ? int(FreeImage_GetWidth(m_pPicture)) : 0;
    m_nPictureHeight = m_pPicture ? int(FreeImage_GetHeight(m_pPicture)) : 0;
    if (m_nPictureWidth == 0 || m_nPictureHeight == 0) return;
    int boxWidth = m_nTargetWidth, boxHeight = m_nTargetHeight;
    // Without a target the picture is its own box: scale 1, no offsets.
    if (boxWidth == 0 && boxHeight == 0) boxWidth = m_nPictureWidth, boxHeight = m_nPictureHeight;
    if (boxWidth <= 0 || boxHeight <= 0) return;
    // The smaller ratio makes both sides fit. A 400 x 300 picture in a 200 x 200 box has ratios
    // 0.5 and 0.67; 0.5 gives 200 x 150 with offsets 0 and 25.
    const float scale = std::min(float(boxWidth) / float(m_nPictureWidth), float(boxHeight) / float(m_nPictureHeight));
    // Rounding in float may land above the box; the limit keeps the fit inside it and the offsets
    // from going negative.
    m_nFittedWidth = std::min(roundHalfAway(float(m_nPictureWidth) * scale), boxWidth);
    m_nFittedHeight = std::min(roundHalfAway(float(m_nPictureHeight) * scale), boxHeight);
    // An odd remainder puts its extra pixel on the right or at the bottom: 51 spare rows leave 25
    // above and 26 below.
    m_nOffsetX = (boxWidth - m_nFittedWidth) / 2;
    m_nOffsetY = (boxHeight - m_nFittedHeight) / 2;
    m_nBoxWidth = boxWidth;
    m_nBoxHeight = boxHeight;
}

int CFreeImageReader::getWidth() {
    // The target counts only when both sides are set; with one alone the picture's width is given.
    return m_nTargetWidth > 0 && m_nTargetHeight > 0 ? m_nTargetWidth : m_nPictureWidth;
}

int CFreeImageReader::getHeight() {
    return m_nTargetWidth > 0 && m_nTargetHeight > 0 ? m_nTargetHeight : m_nPictureHeight;
}

// getWidth and getHeight answer with the new box at once, while the fit keeps the old one until
// the next load.
void CFreeImageReader::setTargetSize(int width, int height) {
    m_nTargetWidth = width;
    m_nTargetHeight = height;
}

void CFreeImageReader::copyPixels(uint8_t* buffer, int stride) {
    if (!m_pPicture || !buffer || m_nFittedWidth <= 0 || m_nFittedHeight <= 0) return;
    // A box made smaller after load no longer holds the fit: the buffer is sized by it.
    if (m_nBoxWidth > getWidth() || m_nBoxHeight > getHeight()) return;
    peru::gui::fillLetterbox(buffer, stride, m_nBoxWidth, m_nBoxHeight, m_nOffsetX, m_nOffsetY, m_nFittedWidth,
                             m_nFittedHeight, m_nBorderAlpha);
    // FreeImage keeps the bottom row first: its row 0 is the fitted picture's last row.
    uint8_t* last = buffer + ptrdiff_t(m_nOffsetY + m_nFittedHeight - 1) * stride;
    const uint8_t* bits = FreeImage_GetBits(m_pPicture);
    const int pitch = int(FreeImage_GetPitch(m_pPicture));
    // The negated stride climbs from the last fitted row: with offset 25 and height 150 it starts
    // at buffer row 174 and ends at row 25. The y argument is 0 because last already contains the
    // vertical offset.
    if (m_nFittedWidth == m_nPictureWidth && m_nFittedHeight == m_nPictureHeight)
        copyNearest(bits, m_nPictureWidth, m_nPictureHeight, pitch, last, m_nOffsetX, 0, m_nFittedWidth,
                    m_nFittedHeight, -stride);
    else
        copyBilinear(bits, m_nPictureWidth, m_nPictureHeight, pitch, last, m_nOffsetX, 0, m_nFittedWidth,
                     m_nFittedHeight, -stride);
}

// The pointer belongs to the map entry and holds until the next load or the reader's end. A
// missing tag gives an empty text, not null.
const char* CFreeImageReader::textTag(const char* key) {
    const auto found = m_textTags.find(key);
    return found == m_textTags.end() ? "" : found->second.c_str();
}

const char* CFreeImageReader::getDateTime() { return textTag("DateTime"); }

const char* CFreeImageReader::getModel() { return textTag("Model"); }

// Translates EXIF values into the reader's own codes, which differ: EXIF 6 becomes
// kOrientationRight, which is 2. The mirrored EXIF values 2, 4, 5 and 7 count as normal and are
// not turned.
int CFreeImageReader::getOrientation() {
    const auto found = m_numberTags.find("Orientation");
    if (found == m_numberTags.end()) return kOrientationNormal;
    switch (found->second) {
        case 3: return kOrientationUpsideDown;
        case 6: return kOrientationRight;
        case 8: return kOrientationLeft;
        default: return kOrientationNormal;
    }
}

}  // namespace freeimage
