// How much detail of a photo a movie keeps, for the size estimate.
#pragma once

#include <string>

namespace med {

// The frame the detail is judged in: the largest movie of the MPEG formats.
constexpr int kDetailFrameWidth = 1024;
constexpr int kDetailFrameHeight = 576;

// The bits per pixel of the JPEG file at its own size, its camera's quality
// as it is: cheap, from the header. 0 for another or an unreadable file.
double jpegBitsPerPixel(const std::string& path);

// The bits per pixel of the picture of that JPEG file reduced to fit the
// detail frame, as the engine reduces it, and saved again as a JPEG of
// quality 75: the detail the movie keeps, whatever the camera's quality;
// grain the reduction smooths away no longer counts. A decode at a reduced
// scale; 0 for another or an unreadable file.
double pictureDetail(const std::string& path);

}  // namespace med
