// The preview's offscreen picture: frames, still image, status texts and the progress panel.
#include "engine/preview/PreviewCanvas.h"

#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>

namespace reelforge {

namespace {

// Stands in for a text that was not set or was set to empty; an unknown id gives an empty text.
const char16_t* defaultText(int32_t id) {
    switch (id) {
        case CPreviewCanvas::kTextProgressTitle: return u"Generating Preview...";
        case CPreviewCanvas::kTextProgressHint:
            return u"You can click on 'Next' to continue\n or you can select another theme.";
        case CPreviewCanvas::kTextOpening: return u"Please wait";
        case CPreviewCanvas::kTextBuffering: return u"Buffering";
        default: return u"";
    }
}

// Points to pixels as the font sizes are given, on the screen's resolution.
gdi::Font* makeStatusFont(int32_t points) {
    gdi::Context* screen = gdi::getScreenContext();
    const int32_t perInch = gdi::getPixelsPerInch(screen);
    gdi::releaseContext(screen);
    gdi::FontDescription d;
    // A point is 1/72 inch, and adding 36 rounds to the nearest pixel: 24 points at 96 pixels per
    // inch give 32, 11 points give 15. The negative sign asks for the height of the characters
    // rather than of the whole line cell.
    d.height = -int32_t((int64_t(points) * perInch + 36) / 72);
    d.weight = gdi::kWeightBold;
    d.charSet = gdi::kDefaultCharSet;
    d.outputPrecision = gdi::kPrecisionTrueTypeOnly;
    d.quality = gdi::kQualityAntialiased;
    const std::u16string face = u"Arial Bold";
    face.copy(d.faceName, face.size());
    return gdi::createFont(d);
}

// Used for measuring and for drawing, so the text breaks into the same lines the panel was sized
// for.
constexpr uint32_t kTextFormat = gdi::kTextWordBreak | gdi::kTextHidePrefix;

}  // namespace

CPreviewCanvas::CPreviewCanvas() {
    m_pLargeFont = makeStatusFont(24);
    m_pSmallFont = makeStatusFont(11);
    m_pOffscreenDC = gdi::createMemoryContext(nullptr);
    // Two pixels per row. Colour 0x80 with alpha 0x40 brightens what it covers: at full constant
    // alpha, 100 below becomes 128 + 75 = 203.
    for (int i = 0; i < 2 * kBarHeight; ++i) {
        const uint32_t pixel = 0x40808080u;
        std::memcpy(m_bar + i * 4, &pixel, 4);
    }
}

CPreviewCanvas::~CPreviewCanvas() {
    // First, because it needs the context to take the bitmap out again.
    release();
    gdi::deleteContext(m_pOffscreenDC);
    gdi::deleteObject(m_pLargeFont);
    gdi::deleteObject(m_pSmallFont);
}

void CPreviewCanvas::setText(int32_t id, const std::u16string& text) {
    std::lock_guard<std::mutex> guard(m_textLock);
    // The panel's title and hint are drawn into its pixels by buildPanel, so a new text for them
    // shows only once that has run again; the other texts are looked up when they are used.
    m_texts[id] = text;
}

std::u16string CPreviewCanvas::getText(int32_t id) const {
    std::lock_guard<std::mutex> guard(m_textLock);
    auto found = m_texts.find(id);
    if (found == m_texts.end() || found->second.empty()) return defaultText(id);
    return found->second;
}

void CPreviewCanvas::release() {
    if (m_pOffscreen) {
        // A bitmap cannot be deleted while it is selected into a context, so the one found there
        // at first goes back in.
        gdi::selectObject(m_pOffscreenDC, m_pOffscreenPrevious);
        gdi::deleteObject(m_pOffscreen);
    }
    m_pOffscreen = nullptr;
    m_pOffscreenPrevious = nullptr;
    m_pOffscreenBits = nullptr;
    m_nWidth = m_nHeight = 0;
    m_panel = SPanelLayout();
    m_panelPixels.clear();
    // The still is scaled for the old canvas size and goes along with the bitmap, as the panel
    // does.
    m_still.clear();
    m_nStillForWidth = m_nStillForHeight = 0;
}

void CPreviewCanvas::rebuild(int32_t clientWidth, int32_t clientHeight) {
    release();
    // Without a usable size there is no bitmap; the drawing methods see the null bits and return.
    if (clientWidth <= 0 || clientHeight <= 0 || !m_pOffscreenDC) return;
    void* bits = nullptr;
    m_pOffscreen = gdi::createBitmap(clientWidth, clientHeight, &bits);
    if (!m_pOffscreen) return;
    m_pOffscreenPrevious = gdi::selectObject(m_pOffscreenDC, m_pOffscreen);
    m_pOffscreenBits = static_cast<uint8_t*>(bits);
    m_nWidth = clientWidth;
    m_nHeight = clientHeight;
    // Needs the new width and height, so it comes last.
    buildPanel();
}

SPanelLayout layoutPanel(int32_t clientWidth, int32_t clientHeight, int32_t titleHeight, int32_t titleLeading,
                         int32_t hintHeight, int32_t hintLeading) {
    SPanelLayout p;
    // At least one pixel wide, so a window narrower than its two margins still gives a valid
    // bitmap size.
    p.width = std::max(clientWidth - 2 * CPreviewCanvas::kPanelMargin, 1);
    p.left = CPreviewCanvas::kPanelMargin;
    const int32_t textBlock = titleHeight + hintHeight + titleLeading;
    const int32_t hintGap = hintLeading + 2;
    // The bar starts hintGap below the text block, so kGap is what stays free beneath it.
    p.height = textBlock + CPreviewCanvas::kGap + CPreviewCanvas::kBarHeight + hintGap;
    // Negative when the window is lower than the panel; alphaBlend cuts off the rows above the
    // picture.
    p.top = clientHeight - p.height;
    p.barLeft = 1;
    p.barTop = textBlock + hintGap;
    // Exclusive. The outline's right side lies in column width - 2 and the black edge in width -
    // 1, the panel's last column.
    p.barRight = p.width - 2;
    p.barBottom = p.barTop + CPreviewCanvas::kBarHeight;
    return p;
}

void CPreviewCanvas::buildPanel() {
    const std::u16string title = getText(kTextProgressTitle);
    const std::u16string hint = getText(kTextProgressHint);
    // Has to equal the width layoutPanel chooses, or the text would wrap differently from what was
    // measured.
    const int32_t width = std::max(m_nWidth - 2 * kPanelMargin, 1);

    // Measured, and later drawn, on a context of its own.
    gdi::Context* dc = gdi::createMemoryContext(nullptr);
    // The panel pixels stay empty, and drawProgressPanel then draws nothing.
    if (!dc) return;
    auto measure = [&](gdi::Font* font, const std::u16string& text, int32_t& height, int32_t& leading) {
        gdi::Font* previous = gdi::selectObject(dc, font);
        gdi::Rect r{0, 0, width, 0};
        // With the calculate flag nothing is drawn; the call answers the height of the wrapped
        // text.
        height = gdi::drawText(dc, text.c_str(), int(text.size()), &r, kTextFormat | gdi::kTextCalculateRect);
        gdi::TextMetrics m;
        leading = gdi::getTextMetrics(dc, &m) ? m.externalLeading : 0;
        if (previous) gdi::selectObject(dc, previous);
    };
    int32_t titleHeight = 0, titleLeading = 0, hintHeight = 0, hintLeading = 0;
    measure(m_pLargeFont, title, titleHeight, titleLeading);
    measure(m_pSmallFont, hint, hintHeight, hintLeading);
    m_panel = layoutPanel(m_nWidth, m_nHeight, titleHeight, titleLeading, hintHeight, hintLeading);

    void* bits = nullptr;
    gdi::Bitmap* bitmap = gdi::createBitmap(m_panel.width, m_panel.height, &bits);
    if (!bitmap) {
        gdi::deleteContext(dc);
        return;
    }
    gdi::Bitmap* previousBitmap = gdi::selectObject(dc, bitmap);
    // Red is what turns transparent, blue what turns white.
    gdi::Brush* red = gdi::createSolidBrush(gdi::rgb(255, 0, 0));
    gdi::fillRect(dc, gdi::Rect{0, 0, m_panel.width, m_panel.height}, red);
    gdi::deleteObject(red);
    gdi::setBackgroundMode(dc, gdi::kTransparent);
    auto shadowed = [&](gdi::Font* font, const std::u16string& text, int32_t top) {
        gdi::Font* previous = gdi::selectObject(dc, font);
        // One pixel right and down, and drawn first so that the text covers it. Black has neither
        // red nor blue, so premultiplyPanelPixels makes it opaque black.
        gdi::Rect shadow{1, top + 1, m_panel.width + 1, m_panel.height};
        gdi::setTextColour(dc, gdi::rgb(0, 0, 0));
        gdi::drawText(dc, text.c_str(), int(text.size()), &shadow, kTextFormat);
        gdi::Rect place{0, top, m_panel.width, m_panel.height};
        gdi::setTextColour(dc, gdi::rgb(0, 0, 255));
        gdi::drawText(dc, text.c_str(), int(text.size()), &place, kTextFormat);
        if (previous) gdi::selectObject(dc, previous);
    };
    shadowed(m_pLargeFont, title, 0);
    shadowed(m_pSmallFont, hint, titleHeight + titleLeading);

    // The bar's frame: blue outline one pixel outside, dark inside, a black edge below
    // and to the right.
    const gdi::Rect outside{m_panel.barLeft - 1, m_panel.barTop - 1, m_panel.barRight + 1, m_panel.barBottom + 1};
    // Only the blue part counts as brightness: 0x1E turns into an opaque dark grey of level 30.
    gdi::Brush* inside = gdi::createSolidBrush(gdi::rgb(0, 0, 0x1E));
    gdi::fillRect(dc, outside, inside);
    gdi::deleteObject(inside);
    gdi::Brush* outline = gdi::createSolidBrush(gdi::rgb(0, 0, 255));
    gdi::frameRect(dc, outside, outline);
    gdi::deleteObject(outline);
    gdi::Pen* black = gdi::createSolidPen(1, gdi::rgb(0, 0, 0));
    gdi::Pen* previousPen = gdi::selectObject(dc, black);
    gdi::moveTo(dc, m_panel.barLeft, m_panel.barBottom + 2, nullptr);
    // A line leaves out its end point; the corner pixel is drawn as the start of the next line.
    gdi::lineTo(dc, m_panel.barRight + 1, m_panel.barBottom + 2);
    gdi::lineTo(dc, m_panel.barRight + 1, m_panel.barTop);
    if (previousPen) gdi::selectObject(dc, previousPen);
    gdi::deleteObject(black);

    gdi::BitmapInfo info;
    gdi::getObject(bitmap, &info);
    // Copied row by row into tightly packed pixels, because drawProgressPanel passes width * 4 as
    // the stride whatever the bitmap's own is.
    m_panelPixels.assign(size_t(m_panel.width) * m_panel.height * 4, 0);
    for (int32_t row = 0; row < m_panel.height; ++row)
        std::memcpy(m_panelPixels.data() + size_t(row) * m_panel.width * 4,
                    static_cast<const uint8_t*>(info.bits) + size_t(row) * info.stride, size_t(m_panel.width) * 4);
    premultiplyPanelPixels(m_panelPixels.data(), size_t(m_panel.width) * m_panel.height);

    // The bitmap has to leave the context before it can be deleted.
    gdi::selectObject(dc, previousBitmap);
    gdi::deleteObject(bitmap);
    gdi::deleteContext(dc);
}

bool CPreviewCanvas::isInPanel(int32_t x, int32_t y) const {
    return m_panel.width > 0 && x >= m_panel.left && x < m_panel.left + m_panel.width && y >= m_panel.top &&
           y < m_panel.top + m_panel.height;
}

void CPreviewCanvas::fillBlack() {
    // Rows of 32-bit pixels need no padding, so a single fill covers the picture.
    if (m_pOffscreenBits) std::memset(m_pOffscreenBits, 0, size_t(m_nWidth) * m_nHeight * 4);
}

void CPreviewCanvas::drawFrame(const uint8_t* frame, int32_t width, int32_t height) {
    if (!m_pOffscreenBits) return;
    // A null frame gets an empty fit and so ends in black, like one with an unusable size.
    const SFitResult fit = frame ? fitFrame(width, height, m_dPixelAspect, m_nWidth, m_nHeight) : SFitResult();
    if (fit.width <= 0 || fit.height <= 0) {
        fillBlack();
        return;
    }
    const int32_t stride = getStride();
    // Scaled straight to its place in the picture. Only the bars are cleared afterwards, so no
    // pixel of the frame is written twice.
    scaleNearest(frame, width * 4, width, height, m_pOffscreenBits + int64_t(fit.top) * stride + int64_t(fit.left) * 4,
                 stride, fit.width, fit.height);
    // The four bars around the picture.
    std::memset(m_pOffscreenBits, 0, size_t(fit.top) * stride);
    // For a frame shown as 640x360 at top 60 in a 640x480 picture this is 420, and the last 60
    // rows are cleared.
    const int32_t below = fit.top + fit.height;
    std::memset(m_pOffscreenBits + int64_t(below) * stride, 0, size_t(m_nHeight - below) * stride);
    const int32_t right = fit.left + fit.width;
    // Only the frame's own rows are left; a bar of no width clears zero bytes.
    for (int32_t row = fit.top; row < below; ++row) {
        uint8_t* line = m_pOffscreenBits + int64_t(row) * stride;
        std::memset(line, 0, size_t(fit.left) * 4);
        std::memset(line + int64_t(right) * 4, 0, size_t(m_nWidth - right) * 4);
    }
}

SFitResult coverSize(int32_t imageWidth, int32_t imageHeight, int32_t targetWidth, int32_t targetHeight) {
    SFitResult r;
    if (imageWidth <= 0 || imageHeight <= 0) return r;
    // The larger factor fills both directions and lets one overflow: 400x300 on 640x360 has 1.6
    // and 1.2 and takes 1.6.
    const double factor =
        std::max(double(targetHeight) / double(imageHeight), double(targetWidth) / double(imageWidth));
    // The extra pixel makes up for the truncation, which could otherwise leave the image one short
    // of the target. The example gives 641x481.
    r.width = int32_t(imageWidth * factor + 1);
    r.height = int32_t(imageHeight * factor + 1);
    // Offsets into the scaled image, not places on the canvas: the example skips 0 columns and
    // (481 - 360) / 2 = 60 rows, which centres the visible part.
    r.left = (r.width - targetWidth) / 2;
    r.top = (r.height - targetHeight) / 2;
    return r;
}

void CPreviewCanvas::drawStill(const uint8_t* image, int32_t width, int32_t height, uint64_t version) {
    if (!m_pOffscreenBits) return;
    const SFitResult cover = coverSize(width, height, m_nWidth, m_nHeight);
    if (!image || cover.width <= 0 || cover.height <= 0) {
        fillBlack();
        return;
    }
    // Scaled again only for another version or canvas size. A caller that changes the image has to
    // change the version too, or the old picture stays.
    if (m_still.empty() || version != m_nStillVersion || m_nStillForWidth != m_nWidth ||
        m_nStillForHeight != m_nHeight) {
        m_still.assign(size_t(cover.width) * cover.height * 4, 0);
        scaleBilinear(image, width * 4, width, height, m_still.data(), cover.width * 4, cover.width, cover.height);
        m_nStillVersion = version;
        m_nStillForWidth = m_nWidth;
        m_nStillForHeight = m_nHeight;
    }
    // Never reads past the scaled image: in the example 481 - 60 = 421 rows are left and 360 are
    // needed.
    const int32_t rows = std::min(m_nHeight, cover.height - cover.top);
    const int32_t columns = std::min(m_nWidth, cover.width - cover.left);
    fillBlack();
    for (int32_t row = 0; row < rows; ++row)
        std::memcpy(m_pOffscreenBits + int64_t(row) * getStride(),
                    m_still.data() + (int64_t(row + cover.top) * cover.width + cover.left) * 4, size_t(columns) * 4);
}

void CPreviewCanvas::drawCentredText(const std::u16string& text) {
    if (!m_pOffscreenBits) return;
    gdi::Font* previous = gdi::selectObject(m_pOffscreenDC, m_pLargeFont);
    gdi::setBackgroundMode(m_pOffscreenDC, gdi::kTransparent);
    gdi::setTextColour(m_pOffscreenDC, gdi::rgb(255, 255, 255));
    gdi::Rect all{0, 0, m_nWidth, m_nHeight};
    // Vertical centring works only together with the single-line flag, so a line break in the text
    // does not start a new line.
    gdi::drawText(m_pOffscreenDC, text.c_str(), int(text.size()), &all,
                  gdi::kTextSingleLine | gdi::kTextVerticalCentre | gdi::kTextCentre | gdi::kTextHidePrefix);
    if (previous) gdi::selectObject(m_pOffscreenDC, previous);
}

void CPreviewCanvas::drawProgressPanel(double alpha, double progress) {
    if (!m_pOffscreenBits || m_panelPixels.empty()) return;
    // Maps 0 to 1 onto 0 to 255, rounded: 0.5 gives 128.
    const int32_t constant = int32_t(alpha * 255 + 0.5);
    alphaBlend(m_pOffscreenBits, getStride(), m_nWidth, m_nHeight, m_panel.left, m_panel.top, m_panel.width,
               m_panel.height, m_panelPixels.data(), m_panel.width * 4, m_panel.width, m_panel.height, constant);
    // Cut to whole pixels: a bar 400 wide at 0.25 fills 100, and less than one pixel draws
    // nothing. One column of m_bar is stretched over that width; its stride is 2 * 4 because the
    // stored rows hold two pixels.
    const int32_t filled = int32_t((m_panel.barRight - m_panel.barLeft) * progress);
    if (filled >= 1)
        alphaBlend(m_pOffscreenBits, getStride(), m_nWidth, m_nHeight, m_panel.left + m_panel.barLeft,
                   m_nHeight + m_panel.barTop - m_panel.height, filled, kBarHeight, m_bar, 2 * 4, 1, kBarHeight,
                   constant);
}

std::u16string CPreviewCanvas::bufferingText(uint64_t milliseconds) const {
    // One more dot each second, from none to three, padded with spaces to three characters so the
    // text keeps its length: 2500 ms gives two dots and one space.
    const int n = int((milliseconds / 1000) % 4);
    return getText(kTextBuffering) + std::u16string(size_t(n), u'.') + std::u16string(size_t(3 - n), u' ');
}

void premultiplyPanelPixels(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i, pixels += 4) {
        // Bytes are in the order blue, green, red, alpha. Pure red becomes level 0 with alpha 0,
        // pure blue level 255 with alpha 255. A smoothed text edge halfway between, blue 128 and
        // red 127, becomes 128 with alpha 128, which is half-transparent white already
        // premultiplied.
        const uint8_t level = pixels[0];
        const uint8_t red = pixels[2];
        pixels[0] = pixels[1] = pixels[2] = level;
        pixels[3] = uint8_t(255 - red);
    }
}

void alphaBlend(uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight, int32_t x,
                int32_t y, int32_t width, int32_t height, const uint8_t* source, int32_t sourceStride,
                int32_t sourceWidth, int32_t sourceHeight, int32_t constantAlpha) {
    if (!target || !source || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    const uint32_t sca = uint32_t(std::clamp(constantAlpha, 0, 255));
    // Only the loop bounds are clipped. Source positions are still counted from x and y, so a
    // rectangle partly outside shows its proper part instead of being squeezed.
    const int32_t firstRow = std::max(y, 0), lastRow = std::min(y + height, targetHeight);
    const int32_t firstColumn = std::max(x, 0), lastColumn = std::min(x + width, targetWidth);
    for (int32_t row = firstRow; row < lastRow; ++row) {
        // Nearest row, multiplied before the division and in 64 bits, so neither the fraction nor
        // the range is lost.
        const uint8_t* sourceRow = source + int64_t(row - y) * sourceHeight / height * sourceStride;
        uint8_t* out = target + int64_t(row) * targetStride;
        for (int32_t column = firstColumn; column < lastColumn; ++column) {
            const uint8_t* s = sourceRow + int64_t(column - x) * sourceWidth / width * 4;
            uint8_t* d = out + int64_t(column) * 4;
            // Source scaled by the constant alpha, then over the target.
            const uint32_t a = (s[3] * sca + 127) / 255;
            // The source is taken as premultiplied, so it is added as it is; adding 127 rounds the
            // divisions. Level 128 with alpha 128 over 50 gives 128 + 25 = 153. The limit of 255
            // matters for pixels whose colour exceeds their alpha, such as the progress bar's.
            for (int c = 0; c < 4; ++c) {
                const uint32_t scaled = (s[c] * sca + 127) / 255;
                d[c] = uint8_t(std::min<uint32_t>(255, scaled + (d[c] * (255 - a) + 127) / 255));
            }
        }
    }
}

void scaleBilinear(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                   uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight) {
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return;
    // 12.20 steps over one column and row less than the source has.
    const int64_t stepX = (int64_t(sourceWidth - 1) << 20) / targetWidth;
    // Five source rows on eight target rows step by 4 / 8 = 0.5, so the last target row reads at
    // 3.5, between rows 3 and 4.
    const int64_t stepY = (int64_t(sourceHeight - 1) << 20) / targetHeight;
    for (int32_t i = 0; i < targetHeight; ++i) {
        const int64_t sy = i * stepY;
        const int32_t y0 = int32_t(sy >> 20);
        // The step keeps y0 below the last row; the limit is needed for a source one row high,
        // where both rows are row 0.
        const int32_t y1 = std::min(y0 + 1, sourceHeight - 1);
        // The upper seven bits of the 20-bit fraction, so 0.5 becomes 64 of 128.
        const uint32_t fy = uint32_t(sy >> 13) & 127;
        const uint8_t* top = source + int64_t(y0) * sourceStride;
        const uint8_t* bottom = source + int64_t(y1) * sourceStride;
        uint8_t* out = target + int64_t(i) * targetStride;
        for (int32_t j = 0; j < targetWidth; ++j) {
            const int64_t sx = j * stepX;
            const int32_t x0 = int32_t(sx >> 20);
            const int32_t x1 = std::min(x0 + 1, sourceWidth - 1);
            const uint32_t fx = uint32_t(sx >> 13) & 127;
            // The four weights add up to 128 * 128 = 16384, which the shift by 14 divides out
            // again, with 8192 added for rounding. Halfway in both directions each weight is 4096.
            const uint32_t w00 = (128 - fx) * (128 - fy), w01 = fx * (128 - fy);
            const uint32_t w10 = (128 - fx) * fy, w11 = fx * fy;
            for (int c = 0; c < 4; ++c)
                out[j * 4 + c] = uint8_t((top[x0 * 4 + c] * w00 + top[x1 * 4 + c] * w01 + bottom[x0 * 4 + c] * w10 +
                                          bottom[x1 * 4 + c] * w11 + 8192) >> 14);
        }
    }
}

bool mapSurfacePoint(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight, int32_t frameWidth,
                     int32_t frameHeight, int32_t& frameX, int32_t& frameY, double pixelAspect) {
    if (clientWidth <= 0 || clientHeight <= 0 || frameWidth <= 0 || frameHeight <= 0) return false;
    // The same fit as drawFrame uses, so the point is taken back through the placement the frame
    // was drawn with; the pixel aspect has to be the same too.
    const SFitResult fit = fitFrame(frameWidth, frameHeight, pixelAspect, clientWidth, clientHeight);
    if (fit.width <= 0 || fit.height <= 0) return false;
    // A 1280x720 frame shown as 640x360 at top 60 maps the point 320, 240 to 640, 360. A point in
    // a bar still answers true but lands outside the frame, y = 30 giving -60, so the caller has
    // to check the range.
    frameX = int32_t(int64_t(x - fit.left) * frameWidth / fit.width);
    frameY = int32_t(int64_t(y - fit.top) * frameHeight / fit.height);
    return true;
}

}  // namespace reelforge
