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
// thumbnail inside and itself safe. Segments that are not Exif answer true.
bool isExifBlockSafe(const uint8_t* data, size_t size);

// Copies a JPEG without the APP1 Exif segments isExifBlockSafe refuses, and without
// anything after a segment that runs past the end of the data. When dropping keeps
// joining the bytes into new such segments, round after round, the copy keeps the picture
// without any APPn or comment segment. Answers false and leaves cleaned empty when the
// data is not a JPEG or nothing needs dropping; a copy never needs dropping again.
bool dropUnsafeExif(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

// Copies a TIFF file whose directories cannot be walked the same way (as libtiff reads
// them: BigTIFF too, no maker notes; with the next directory and the first sub-directory
// FreeImage loads as thumbnails) or whose Photoshop block FreeImage would misread, with a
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
// a resource (as in a TIFF's Photoshop block), when an Exif resource cannot be walked as
// isExifBlockSafe walks a block, or when the section runs past the end of the data.
// Answers false and leaves cleaned empty when the data is no PSD or nothing needs dropping.
bool dropUnsafePsdResources(const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

// The check for the format: JPEG, TIFF, WebP and PSD as above; others answer false.
bool dropUnsafeMetadata(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size, std::vector<uint8_t>& cleaned);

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

// FreeImage_Load with that check for JPEG, TIFF, WebP and PSD files: damaged metadata is
// left out and the picture loads without it. Other formats load as FreeImage_Load does.
FIBITMAP* loadPicture(FREE_IMAGE_FORMAT format, const std::string& path, int flags);

// The picture with 32 bits a pixel (B, G, R, A in memory), or null. FreeImage widens only
// plain and 16-bit RGB(A) bitmaps: 16-bit grey keeps its upper byte, as FreeImage does
// for 16-bit RGB, and other sample types go through FreeImage's linear scaling to 8 bits.
FIBITMAP* convertTo32Bits(FIBITMAP* bitmap);

// No picture wider or taller than this is decoded: crafted headers would otherwise ask
// for gigabytes before a single pixel is read.
constexpr uint32_t kMaxPictureSide = 16384;

// Whether the bytes, as a file of that format, declare a picture wider or taller than
// kMaxPictureSide, read from the header the way the decoder reads it: the logical screen
// and every frame of a GIF, every picture chunk of an MNG or JNG (and the JPEG inside),
// the bitmap a PICT's drawing commands lead to, and the headers of IFF, WBMP, XBM, DDS,
// SGI, JPEG 2000, JPEG, PNG and BMP files. A WBMP with extension headers counts as too
// large: FreeImage can loop forever on them. Other formats, and bytes that are no such
// file, answer false.
bool declaresOversizedPicture(FREE_IMAGE_FORMAT format, const uint8_t* data, size_t size);

// The same for a picture file, before anything of it is decoded: FreeImage's header-only
// load where it has one, and the file's own bytes as above for the formats FreeImage
// reads no header of alone. False when the file cannot be read.
bool declaresOversizedPicture(FREE_IMAGE_FORMAT format, const std::string& path);

}  // namespace peru::gui
