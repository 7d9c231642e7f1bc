// Thumbnails of picture files with their recording date. Made on the thumbnail worker,
// where the toolkit allows no bitmaps: the record holds an image, and the user-interface
// thread makes the bitmap.
#pragma once

#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/string.h>

namespace med {

struct SPictureThumbnail {
    // Invalid when the picture could not be read.
    wxImage image;
    // Invalid when the picture records no date or one that cannot be read.
    wxDateTime date;
};

// The height of a thumbnail box width wide for the aspect (width over height): the
// truncated quotient, an odd value rounded up to even.
int thumbnailHeight(int width, double aspect);

// The picture turned upright and by rotation (radians, counter-clockwise), fitted into
// width x thumbnailHeight(width, aspect) keeping its proportions, and its EXIF
// "DateTime". Never throws.
SPictureThumbnail loadPictureThumbnail(const wxString& fileName, double rotation, int width, double aspect) noexcept;

// The picture as the engine reads it, fitted as loadPictureThumbnail fits: a file
// the engine cannot read gives its "File not found" picture naming the file. No date;
// an invalid image when there is no engine. Never throws.
SPictureThumbnail loadEnginePictureThumbnail(const wxString& fileName, int width, double aspect) noexcept;

}  // namespace med
