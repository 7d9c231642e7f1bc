// Picture files handed to FreeImage. FreeImage 3.18 walks an Exif block without checking
// its offsets and crashes on some damaged ones, so every loader goes through loadPicture,
// which drops such metadata first and keeps the picture. FreeImage walks Exif blocks of
// its own in JPEG APP1 segments, WebP EXIF chunks and the JPEG thumbnails of a TIFF's
// Photoshop block and of a PSD file, whose other resources it reads as trustingly, and
// in a PSD's Exif resources; the rest of a TIFF's metadata it takes from libtiff. A PNG's
// eXIf chunk and text profiles it never parses as Exif (only tIME becomes a date), so PNG
// files pass unchecked.
#pragma once

#include <FreeImage.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peru::gui {

// Whether the Exif block of one APP1 segment (the bytes after its length field, starting
// "Exif\0\0") can be walked without reading outside it: TIFF header, every directory and
// every value inside, no directory visited twice, a sane number of entries, the embedded
// thumbnail inside, itself safe and inside exceedsPictureLimits (FreeImage decodes it
// whole, even for a header-only load). Segments that are not Exif answer true.
bool isExifBlockSafe(const uint8_t* data, size_t size);

// Copies a JPEG without the APP1 Exif segments isExifBlockSafe refuses, and without
// anything after a segment that runs past the end of the data. When dropping keeps
// joining the bytes into new such segments, round after round, the copy keeps the picture
// without any APPn or comment segment. Answers false and leaves cleaned empty when the
// data is not a JPEG or nothing needs dropping; a copy never needs dropping again.
bool dropUnsafeExif(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

// Copies a TIFF file whose directories cannot be walked the same way (as libtiff reads
// them: BigTIFF too, no maker notes; with the next directory and the first sub-directory
// FreeImage loads as thumbnails, whose sizes must keep inside exceedsPictureLimits) or
// whose Photoshop block FreeImage would misread or holds a thumbnail beyond it, with a
// fresh first directory that keeps only the picture's own entries, so it decodes without
// metadata. Answers true with cleaned empty when not even the first directory can be
// read, false and cleaned empty when the data is no TIFF or nothing needs dropping.
bool dropUnsafeTiffMetadata(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

// Copies a WebP without the EXIF chunks isExifBlockSafe refuses, those shorter than the
// "Exif\0\0" FreeImage compares them with, and a chunk cut off by the end of the data,
// clearing the extended header's Exif flag when no EXIF chunk is left. Answers false and
// leaves cleaned empty when the data is no WebP or nothing needs dropping.
bool dropUnsafeWebpExif(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

// Copies a PSD file with its image resources section emptied when FreeImage would misread
// a resource or decode a thumbnail beyond exceedsPictureLimits (as in a TIFF's Photoshop
// block), when an Exif resource cannot be walked as isExifBlockSafe walks a block, or
// when the section runs past the end of the data.
// Answers false and leaves cleaned empty when the data is no PSD or nothing needs dropping.
bool dropUnsafePsdResources(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

// The check for the format: JPEG, TIFF, WebP and PSD as above; others answer false.
bool dropUnsafeMetadata(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

// Whether FreeImage's decoder for the format may be given the bytes: the structures its
// PSD, TGA and ICO decoders trust without checking are walked first, as the Exif walker
// walks metadata (a PSD's sections and run-length rows; a TGA's kind, colour map,
// run-length packets and footer; an ICO's directory and first icon). Other formats
// answer true.
bool isStructureSafe(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size);

// The picture formats offered to users and read for them: JPEG, PNG, BMP, GIF, TIFF, WebP,
// PSD, TGA and ICO, each fuzzed clean behind the checks here. FreeImage reads more, but
// its PICT, EXR, JNG, XPM, HDR and other decoders loop for ever, allocate without bound
// or leak on small damaged files, and slideshows hardly ever hold such pictures.
bool isOfferedPictureFormat(FREE_IMAGE_FORMAT format);

// formatFromFileName's answer when it is an offered format, FIF_UNKNOWN otherwise: the
// format the picture readers decode a file as.
FREE_IMAGE_FORMAT pictureFormatFromFileName(const std::string& path);

// Initialises FreeImage once for the process, its messages silenced: a file it cannot
// read is reported by the caller's answer, not on the console.
void ensureFreeImage();

// FreeImage_GetFIFFromFilename's answer (the format whose name or one of whose extensions
// follows the last dot, any case; FIF_UNKNOWN for none), safe on several threads at once:
// FreeImage's own splits the extension lists with strtok, whose one cursor they share.
FREE_IMAGE_FORMAT formatFromFileName(const std::string& path);

// The file's bytes, read at once at the size it has: a byte-by-byte read costs more than
// decoding a large JPEG at a reduced scale. False when it cannot be read.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes);

// The file decoded by FreeImage from its bytes in memory (its stdio reading of some
// formats writes past a bitmap on requests its memory reading refuses), after
// isStructureSafe (null when that refuses) and the metadata check for JPEG, TIFF, WebP
// and PSD files: damaged metadata is left out and the picture loads without it. Null for
// a format that isOfferedPictureFormat refuses.
FIBITMAP* loadPicture(FREE_IMAGE_FORMAT format, const std::string& path, int flags);

// loadPicture after declaresOversizedPicture, both on one reading of the file: null as
// well when the picture is declared beyond the limits.
FIBITMAP* loadPictureWithinLimits(FREE_IMAGE_FORMAT format, const std::string& path, int flags);

// The header alone (no pixels) of a picture in any format FreeImage reads that way, for
// size checks of files another decoder reads; null when it cannot be read so.
FIBITMAP* loadPictureHeader(FREE_IMAGE_FORMAT format, const std::string& path);

// The picture with 32 bits a pixel (B, G, R, A in memory), or null. FreeImage widens only
// plain and 16-bit RGB(A) bitmaps: 16-bit grey keeps its upper byte, as FreeImage does
// for 16-bit RGB, and other sample types go through FreeImage's linear scaling to 8 bits.
FIBITMAP* convertTo32Bits(FIBITMAP* bitmap);

// No picture wider or taller than this is decoded: crafted headers would otherwise ask
// for gigabytes before a single pixel is read.
constexpr uint32_t kMaxPictureSide = 16384;

// Nor one whose decoded pixels take more bytes than this: a few bytes of header declaring
// 16384 x 16384 samples of 16 or 32 bits each keep to the side rule and still ask for
// gigabytes. An 8-bit photo of 200 million pixels keeps to both.
constexpr uint64_t kMaxPictureBytes = uint64_t(1) << 30;

// Whether a picture of these sides, decoded at that many bits a pixel into rows of whole
// words as FreeImage keeps them, is wider or taller than kMaxPictureSide or takes more
// than kMaxPictureBytes. Embedded pictures (thumbnails) are held to the same rule.
bool exceedsPictureLimits(int64_t width, int64_t height, uint64_t bitsPerPixel);

// Whether the bytes, as a file of that format, declare a picture beyond
// exceedsPictureLimits, read from the header the way the decoder reads it: the logical
// screen and every frame of a GIF, every picture chunk of an MNG or JNG (and the JPEG
// inside), the bitmap a PICT's drawing commands lead to, the first directory of a TIFF,
// the canvas and frame of a WebP, the first icon of an ICO, and the headers of IFF, WBMP,
// XBM, DDS, SGI, JPEG 2000, JPEG, PNG, BMP, PSD and TGA files; never anything the picture
// embeds (thumbnails are the metadata check's). A WBMP with extension headers counts as
// too large: FreeImage can loop forever on them. Other formats, and bytes that are no
// such file, answer false.
bool declaresOversizedPicture(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size);

// The same for a picture file, before anything of it is decoded: the file's own bytes as
// above for the formats read there; for others FreeImage's header-only load where it has
// one, but an EXR counts as too large (FreeImage's header reading loops for ever on a
// crafted attribute size). False when the file cannot be read.
bool declaresOversizedPicture(FREE_IMAGE_FORMAT format, const std::string& path);

namespace detail {
// The first directory of a TIFF file (classic or BigTIFF), as libtiff decodes it.
bool tiffDeclaresOversizedPicture(const uint8_t* data, size_t size);
}  // namespace detail

}  // namespace peru::gui
