/*
 * Converts file names, URIs, times and wildcards, sizes and blends images, and places windows,
 * with no variables shared between the functions. The two public rescalers differ only in quality
 * and meet in one worker, which gets its target size from fitSizeKeepingAspect. Window placement
 * enters through centerWindowOn, which may run its centring again after the first show. A count or
 * picture size of zero or less gives zeros or an empty list, while a folder that cannot be made
 * raises CError.
 */
#include "editor/shell/Utilities.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>

#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "appbase/wxutil/StringConversion.h"
#include "base/io/URI.h"
#include "base/io/URIPath.h"
#include "base/object/Error.h"
#include "base/win32/SystemShell.h"
#include "editor/shell/Error.h"

namespace med {

namespace {

int roundHalfUp(double value) { return static_cast<int>(value + 0.5); }

void rescaleImage(wxImage& image, const wxSize& box, wxImageResizeQuality quality) {
    if (!image.IsOk()) return;
    int width = 0, height = 0;
    fitSizeKeepingAspect(box.GetWidth(), box.GetHeight(), image.GetWidth(), image.GetHeight(), width, height);
    // A very flat picture can round to a side of 0: 1000x1 in a 100x100 box gives 100x0. The image
    // then keeps its old size, since Rescale needs positive sides.
    if (width <= 0 || height <= 0) return;
    image.Rescale(width, height, quality);
}

}  // namespace

wxString makeBackupFileName(const wxString& fileName) {
    const size_t slash = fileName.rfind('/');
    // Separates a dot in the name from one in a folder: in "/a.b/med" the dot at 2 lies before the
    // name's start at 5, so there is no extension.
    const size_t nameStart = slash == wxString::npos ? 0 : slash + 1;
    const size_t dot = fileName.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == wxString::npos || dot <= nameStart) return fileName + ".1.";
    return fileName.substr(0, dot) + ".1." + fileName.substr(dot + 1);
}

void createDirectoryIfNotExists(const wxString& path) {
    if (wxDirExists(path)) return;
    // The umask takes its bits off 0777. A missing parent folder also fails here and ends in the
    // throw.
    if (::mkdir(path.utf8_str(), 0777) == 0) return;
    // Someone else may have made it in the meantime.
    if (errno == EEXIST && wxDirExists(path)) return;
    throw CError(19, "createDirectoryIfNotExists: sPath = " + path);
}

void fitSizeKeepingAspect(int boxWidth, int boxHeight, int pictureWidth, int pictureHeight, int& width,
                          int& height) {
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        width = height = 0;
        return;
    }
    const double ratio = static_cast<double>(pictureWidth) / pictureHeight;
    // Compares the box height with the height a full-width picture would need. 1920x1080 needs 225
    // at width 400: a 400x300 box gives 400x225, a 400x200 box gives 356x200.
    if (boxHeight < boxWidth / ratio) {
        width = roundHalfUp(boxHeight * ratio);
        height = roundHalfUp(boxHeight);
    } else {
        width = roundHalfUp(boxWidth);
        height = roundHalfUp(boxWidth / ratio);
    }
}

void rescaleImageKeepingAspect(wxImage& image, const wxSize& box) {
    rescaleImage(image, box, wxIMAGE_QUALITY_NORMAL);
}

void rescaleImageKeepingAspectHighQuality(wxImage& image, const wxSize& box) {
    rescaleImage(image, box, wxIMAGE_QUALITY_HIGH);
}

wxString fileUriToPath(const wxString& text) {
    if (!text.StartsWith("file:")) return text;
    try {
        peru::P<peru::CURI> uri = peru::newURI(wxutil::toPeruString(text));
        if (uri->hasHost()) {
            const std::string host = peru::toStdString(uri->getHost());
            // A file on another host has no path here, so the text is returned whole. The host's
            // case does not matter.
            if (!host.empty() && wxString::FromUTF8(host).Lower() != "localhost") return text;
        }
        return wxutil::toWxString(peru::uriToPath(uri.get(), false));
    } catch (const peru::CException&) {
        return text;
    }
}

wxString toFileUri(const wxString& path) {
    return wxutil::toWxString(peru::pathToURI(wxutil::toPeruString(path))->toString());
}

bool rectsIntersect(const wxRect& a, const wxRect& b) {
    return b.x + b.width >= a.x && a.x + a.width >= b.x && b.y + b.height >= a.y && a.y + a.height >= b.y;
}

void splitSlideDuration(double proportion, int count, double total, bool withTransitions, double& picture,
                        double& transition) {
    if (count <= 0) {
        picture = transition = 0.0;
        return;
    }
    // A single slide has no neighbour to change to, and count - 1 below would be a division by
    // zero.
    if (!withTransitions || count == 1) {
        picture = total / count;
        transition = 0.0;
        return;
    }
    // For 100 seconds, 5 slides and a share of 0.2, pictures last 80 / 5 = 16 and the 4
    // transitions 20 / 4 = 5. The floor of one second can push the sum above total.
    picture = std::max(total * (1.0 - proportion) / count, 1.0);
    transition = total * proportion / (count - 1);
}

namespace {

void centerTopLevelWindowOn(const wxWindow* reference, wxWindow* window) {
    // A top-level window moves in screen coordinates: a reference inside a frame
    // gives its position within its parent, which would put a dialog near the
    // screen's corner.
    const wxWindow* holder = reference ? wxGetTopLevelParent(const_cast<wxWindow*>(reference)) : nullptr;
    const int index = wxDisplay::GetFromWindow(holder ? holder : window);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    wxRect around = holder && holder->IsShown() ? holder->GetScreenRect() : area;
    // A holder wholly outside the work area must not take the window with it.
    if (!around.Intersects(area)) around = area;
    const wxSize size = window->GetSize();
    // The offset is negative when the window is wider than around; the Move below corrects that.
    // GetRight and GetBottom name the last pixel inside, hence their + 1.
    const int x = around.x + (around.width - size.x) / 2;
    const int y = around.y + (around.height - size.y) / 2;
    // Title bar and left edge stay reachable when the window is larger than the room left.
    window->Move(std::max(area.x, std::min(x, area.GetRight() + 1 - size.x)),
                 std::max(area.y, std::min(y, area.GetBottom() + 1 - size.y)));
}

}  // namespace

void centerWindowOn(const wxWindow* reference, wxWindow* window) {
    if (window->IsTopLevel()) {
        centerTopLevelWindowOn(reference, window);
        if (window->IsShown()) return;
        // A window manager may place a window's first showing itself (GTK
        // waits for the frame's decoration size and the position asked for
        // before is lost): once shown, it is centred again.
        wxWeakRef<wxWindow> holder(const_cast<wxWindow*>(reference));
        // Shared because the handler may be copied and its captures are const. It limits the
        // handler to the first showing, so a later one keeps the place the user chose.
        auto done = std::make_shared<bool>(false);
        window->Bind(wxEVT_SHOW, [window, holder, done](wxShowEvent& event) {
            event.Skip();
            if (*done || !event.IsShown()) return;
            *done = true;
            window->CallAfter([window, holder] {
                if (!window->IsShown()) return;
                // The toolkit believes the window is where it was asked to be
                // and would not move it there: it goes a pixel aside first.
                const wxPoint at = window->GetPosition();
                window->Move(at.x + 1, at.y);
                // The reference may be gone by now; the weak reference then gives null and the
                // window centres on its display.
                centerTopLevelWindowOn(holder.get(), window);
            });
        });
        return;
    }
    // A child needs a non-null reference here, unlike a top-level window.
    const wxPoint at = reference->GetPosition();
    const wxSize outer = reference->GetSize();
    const wxSize inner = window->GetSize();
    window->Move(at.x + (outer.GetWidth() - inner.GetWidth()) / 2, at.y + (outer.GetHeight() - inner.GetHeight()) / 2);
}

bool isNearlyEqual(double a, double b, double epsilon) { return std::fabs(a - b) < epsilon; }

bool isNearlyEqualDefault(double a, double b) { return isNearlyEqual(a, b, 0.0001); }

double positionWithoutCuts(double time, double offset, const TCutList& cuts) {
    double position = time;
    for (const auto& [start, end] : cuts) {
        // Tests the original time, not the shrinking position, so the order of cuts is irrelevant.
        // With cuts (2, 4) and (10, 12), time 11 and offset 1 give 11 - 2 - 1 = 8.
        if (end <= time) position -= end - start;
    }
    return position - offset;
}

double timeWithCutsSkipped(double time, double offset, const TCutList& cuts) {
    double clipTime = time + offset;
    for (const auto& [start, end] : cuts) {
        // Each skipped cut moves clipTime, which may then pass the next start, so the cuts must be
        // sorted. With (2, 4) and (5, 6), 3.5 becomes 5.5 and then 6.5. A time exactly at a start
        // stays before that cut.
        if (!(clipTime > start)) break;
        clipTime += end - start;
    }
    return clipTime;
}

void fillEvenlySpaced(double a, double b, int count, std::vector<double>& values) {
    values.clear();
    if (count <= 0) return;
    values.reserve(static_cast<size_t>(count));
    const double step = (b - a) / count;
    // Multiplying instead of adding up keeps rounding errors from growing along the list.
    for (int i = 0; i < count; ++i) values.push_back(a + step * i);
}

wxBitmap* combineDiagonalSplit(const wxBitmap& first, const wxBitmap& second) {
    wxImage a = first.ConvertToImage();
    wxImage b = second.ConvertToImage();
    const int width = a.GetWidth();
    const int height = a.GetHeight();
    if (width <= 0 || height <= 0) return new wxBitmap(a, 24);
    // Two frames of one clip match in size; anything else is fitted rather
    // than read past its end.
    if (b.GetWidth() != width || b.GetHeight() != height) b.Rescale(width, height, wxIMAGE_QUALITY_NORMAL);

    std::vector<unsigned char> alpha(static_cast<size_t>(width) * height, 255);
    unsigned char* rgb = a.GetData();
    const unsigned char* rgbSecond = b.GetData();
    auto setAlpha = [&](unsigned char* row, int from, int to, unsigned char value) {
        for (int x = std::max(from, 0); x < std::min(width, to); ++x) row[x] = value;
    };
    for (int y = 0; y < height; ++y) {
        // The 64-bit product cannot overflow for large pictures. As y stays below height, x0 stays
        // below width.
        const int x0 = static_cast<int>(static_cast<int64_t>(width) * y / height);
        const size_t rowStart = static_cast<size_t>(y) * width;
        std::copy(rgbSecond + (rowStart + x0) * 3, rgbSecond + (rowStart + width) * 3, rgb + (rowStart + x0) * 3);
        unsigned char* row = alpha.data() + rowStart;
        // Each narrower band overwrites the middle of the one before: 0 from x0 - 3 to x0 + 2,
        // then two pixels of 90 and one of 180 on either side.
        setAlpha(row, x0 - 6, x0 + 6, 180);
        setAlpha(row, x0 - 5, x0 + 5, 90);
        setAlpha(row, x0 - 3, x0 + 3, 0);
    }
    // Over a black background, which is what shows through the seam.
    const size_t pixels = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < pixels; ++i) {
        // Adding 127 rounds to the nearest value: 200 at alpha 90 gives 71, not 70.
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<unsigned char>((rgb[i * 3 + c] * alpha[i] + 127) / 255);
    }
    if (a.HasAlpha()) a.ClearAlpha();
    return new wxBitmap(a, 24);
}

wxImage limitImageAlpha(const wxImage& image, unsigned char limit) {
    // Plain wxImage copies share their pixels, so writing without Copy would change the caller's
    // image.
    wxImage copy = image.Copy();
    if (!copy.IsOk()) return copy;
    if (!copy.HasAlpha()) copy.InitAlpha();
    unsigned char* alpha = copy.GetAlpha();
    const size_t pixels = static_cast<size_t>(copy.GetWidth()) * copy.GetHeight();
    for (size_t i = 0; i < pixels; ++i) alpha[i] = std::min(alpha[i], limit);
    return copy;
}

wxString makeCaseInsensitiveWildcard(const wxString& wildcard) {
    wxString out;
    bool pattern = false;  // fields alternate: description, patterns
    bool inClass = false;  // inside a bracket expression of the caller's
    for (const wxUniChar c : wildcard) {
        if (c == '|' && !inClass) {
            pattern = !pattern;
            out += c;
            continue;
        }
        // Text without a bar is all description and comes back unchanged.
        if (!pattern) {
            out += c;
            continue;
        }
        if (c == '[') inClass = true;
        else if (c == ']') inClass = false;
        const wxString lower = wxString(c).Lower(), upper = wxString(c).Upper();
        // Letters already in brackets stay as they are, since a nested bracket would break the
        // pattern: "*.[jJ]pg" becomes "*.[jJ][pP][gG]". Digits, dots and stars have no case and
        // pass through.
        if (inClass || lower == upper) out += c;
        else out << "[" << lower << upper << "]";
    }
    return out;
}

void openWithDesktop(const wxString& path) {
    peru::win32::runShellLauncher(peru::win32::buildShellOpenArguments(path.utf8_string()));
}

}  // namespace med
