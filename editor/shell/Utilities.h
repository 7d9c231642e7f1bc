// Small stateless helpers of the editor: file names and file URIs, folders,
// fitting sizes and images, comparisons, slide lengths, time-line
// arithmetic around cut-out ranges and two image effects.
#pragma once

#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

class wxWindow;

namespace med {

// (start, end) in seconds, ordered by start.
using TCutList = std::vector<std::pair<double, double>>;

// "/t/med.log" -> "/t/med.1.log"; a name without extension ends in ".1.".
wxString makeBackupFileName(const wxString& fileName);
// Creates the last level of the path when it is missing; raises CError 19
// when that fails.
void createDirectoryIfNotExists(const wxString& path);

// The largest size of the picture's aspect inside the box, each side
// rounded; (0, 0) for a picture without area.
void fitSizeKeepingAspect(int boxWidth, int boxHeight, int pictureWidth, int pictureHeight, int& width,
                          int& height);
void rescaleImageKeepingAspect(wxImage& image, const wxSize& box);
void rescaleImageKeepingAspectHighQuality(wxImage& image, const wxSize& box);

// The path of a "file:" URI (exact case) naming this machine (no host or
// "localhost"); every other text comes back as it is.
wxString fileUriToPath(const wxString& text);
// An absolute path as "file:///..." with the URI escapes; a relative path
// as relative URI text.
wxString toFileUri(const wxString& path);

// Touching edges count as overlap.
bool rectsIntersect(const wxRect& a, const wxRect& b);

// The picture and transition lengths of count slides in total seconds,
// proportion being the transitions' share.
void splitSlideDuration(double proportion, int count, double total, bool withTransitions, double& picture,
                        double& transition);

// A child window centres on a sibling in its parent's coordinates. A dialog or
// frame centres on the screen rectangle of the window that holds the reference,
// kept inside the display's work area; with no shown reference, on the display.
void centerWindowOn(const wxWindow* reference, wxWindow* window);

bool isNearlyEqual(double a, double b, double epsilon);
bool isNearlyEqualDefault(double a, double b);

// The time in the clip with the cuts ending at or before it taken out,
// less the offset.
double positionWithoutCuts(double time, double offset, const TCutList& cuts);
// The clip time of a position in the cut-free clip.
double timeWithCutsSkipped(double time, double offset, const TCutList& cuts);

// count values from a in steps of (b - a) / count; b itself is left out.
void fillEvenlySpaced(double a, double b, int count, std::vector<double>& values);

// One picture of two: the first below the diagonal from the top-left to the
// bottom-right corner, the second above it, with a soft dark seam. The
// caller owns the new bitmap.
wxBitmap* combineDiagonalSplit(const wxBitmap& first, const wxBitmap& second);
// A copy whose alpha is nowhere above limit (opaque images get an alpha
// channel first).
wxImage limitImageAlpha(const wxImage& image, unsigned char limit);

// The open-files dialog's wildcard with every letter of the patterns (not of
// the descriptions) matching either case, as "*.[jJ][pP][gG]": GTK matches
// the patterns case-sensitively and would hide "A.JPG" behind "*.jpg".
wxString makeCaseInsensitiveWildcard(const wxString& wildcard);

// Hands a file or folder to the desktop's default program (a file manager for
// a folder). The program is not waited for and not tracked past its start.
void openWithDesktop(const wxString& path);

}  // namespace med
