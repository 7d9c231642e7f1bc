// What the video panel's tests share: clips made by ffmpeg from colour
// segments and the colours they show.
#pragma once

#include <ostream>
#include <string>

#include <wx/colour.h>
#include <wx/image.h>

#include "appbase/tests/ScreenSupport.h"
#include "editor/media/tests/VideoTestSupport.h"

inline void PrintTo(const wxColour& colour, std::ostream* out) {
    *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
}

namespace videopanel_test {

// Red to 9 s, green to 14 s, blue to 17 s: cuts at 9 and 14.
inline std::string cutClip() {
    return videotest::clip("cuts.mp4",
                           "-f lavfi -i color=c=red:s=160x90:r=25:d=9 -f lavfi -i color=c=lime:s=160x90:r=25:d=5 "
                           "-f lavfi -i color=c=blue:s=160x90:r=25:d=3 -filter_complex '[0][1][2]concat=n=3:v=1:a=0' "
                           "-c:v mpeg4 -q:v 2");
}
// 40 s of one grey: a search through it runs long.
inline std::string longStillClip() {
    return videotest::clip("long-still.mp4", "-f lavfi -i color=c=gray:s=160x90:r=25:d=40 -c:v mpeg4 -q:v 2");
}

inline const wxColour kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kBlack(0, 0, 0);

inline wxColour centreOf(const wxImage& image) {
    return vltest::pixelAt(image, image.GetWidth() / 2, image.GetHeight() / 2);
}

}  // namespace videopanel_test
