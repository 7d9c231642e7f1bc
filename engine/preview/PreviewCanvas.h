// The preview's picture as the host surface shows it: the newest frame letterboxed in black
// or a still image covering the surface, the "Please wait" and "Buffering" texts, and the
// half-transparent panel with a progress bar while a cache file is written. Everything is
// drawn into one offscreen bitmap of the surface's client size. Used on the host's UI
// thread only, except for the texts table.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/preview/FrameFit.h"

namespace gdi {
class Bitmap;
class Context;
class Font;
}  // namespace gdi

namespace reelforge {

// The panel's and bar's geometry in the client area; rectangles by their edges.
struct SPanelLayout {
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t barLeft = 0, barTop = 0, barRight = 0, barBottom = 0;
};

class CPreviewCanvas {
public:
    enum : int32_t { kTextProgressTitle = 0, kTextProgressHint = 1, kTextOpening = 2, kTextBuffering = 3 };
    static constexpr int32_t kPanelMargin = 30;
    static constexpr int32_t kBarHeight = 30;
    static constexpr int32_t kGap = 3;
    static constexpr double kAlphaOverPanel = 0.1;
    static constexpr double kAlphaElsewhere = 0.5;

    CPreviewCanvas();
    ~CPreviewCanvas();
    CPreviewCanvas(const CPreviewCanvas&) = delete;
    CPreviewCanvas& operator=(const CPreviewCanvas&) = delete;

    // Any thread. An empty text means the default.
    void setText(int32_t id, const std::u16string& text);
    std::u16string getText(int32_t id) const;

    // Drops every bitmap; the next rebuild makes them anew.
    void release();
    // The offscreen bitmap and the panel for the client size (nothing while it is not positive).
    void rebuild(int32_t clientWidth, int32_t clientHeight);
    bool isBuilt() const { return m_pOffscreenBits != nullptr; }
    int32_t getWidth() const { return m_nWidth; }
    int32_t getHeight() const { return m_nHeight; }
    int32_t getStride() const { return m_nWidth * 4; }
    uint8_t* getPixels() { return m_pOffscreenBits; }
    const SPanelLayout& getPanel() const { return m_panel; }
    bool isInPanel(int32_t x, int32_t y) const;

    // The frame (width x height 32-bit pixels, rows packed) fitted by the shape its pixels
    // show (see setPixelAspect) and scaled to the nearest pixel, black bars around; null
    // paints all black.
    void drawFrame(const uint8_t* frame, int32_t width, int32_t height);
    // Width over height of one frame pixel as a television shows it; 1 for square pixels.
    void setPixelAspect(double aspect) { m_dPixelAspect = aspect > 0.0 ? aspect : 1.0; }
    // The image scaled to cover the whole bitmap, centred and cropped.
    void drawStill(const uint8_t* image, int32_t width, int32_t height, uint64_t version);
    void fillBlack();
    // White large text centred on the bitmap.
    void drawCentredText(const std::u16string& text);
    // The panel blended at its place with the alpha (0..1), and the bar filled to the fraction.
    void drawProgressPanel(double alpha, double progress);

    // The buffering text: the word, then n dots and 3 - n spaces, n = seconds mod 4.
    std::u16string bufferingText(uint64_t milliseconds) const;

private:
    void buildPanel();

    mutable std::mutex m_textLock;
    std::map<int32_t, std::u16string> m_texts;

    gdi::Font* m_pLargeFont = nullptr;
    gdi::Font* m_pSmallFont = nullptr;
    gdi::Context* m_pOffscreenDC = nullptr;
    gdi::Bitmap* m_pOffscreen = nullptr;
    gdi::Bitmap* m_pOffscreenPrevious = nullptr;
    uint8_t* m_pOffscreenBits = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    double m_dPixelAspect = 1.0;

    SPanelLayout m_panel;
    std::vector<uint8_t> m_panelPixels;  // premultiplied alpha, m_panel.width x m_panel.height
    uint8_t m_bar[2 * kBarHeight * 4];   // premultiplied, 2 x bar height

    // The still image scaled to cover the client size, kept while neither changes.
    std::vector<uint8_t> m_still;
    uint64_t m_nStillVersion = 0;
    int32_t m_nStillForWidth = 0;
    int32_t m_nStillForHeight = 0;
};

// Pixel work of the canvas, apart so that it can be checked on its own.

// Every pixel (blue, green, red, fourth) becomes the blue level on all three colours with
// alpha 255 - red: red turns transparent, blue white, black stays black.
void premultiplyPanelPixels(uint8_t* pixels, size_t count);
// Source-over blend of premultiplied pixels with a constant alpha (0..255), the source area
// (sourceWidth x sourceHeight at its origin) stretched to the target rectangle, clipped to
// the target.
void alphaBlend(uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight, int32_t x,
                int32_t y, int32_t width, int32_t height, const uint8_t* source, int32_t sourceStride,
                int32_t sourceWidth, int32_t sourceHeight, int32_t constantAlpha);
// Bilinear scaling with 7-bit weights; the source counts one column and row less, so
// every pixel used has a right and a lower neighbour.
void scaleBilinear(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                   uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight);
// The size that an image scaled to cover the target takes.
SFitResult coverSize(int32_t imageWidth, int32_t imageHeight, int32_t targetWidth, int32_t targetHeight);
// A surface point in content frame coordinates: false for an empty surface or no frame.
bool mapSurfacePoint(int32_t x, int32_t y, int32_t clientWidth, int32_t clientHeight, int32_t frameWidth,
                     int32_t frameHeight, int32_t& frameX, int32_t& frameY, double pixelAspect = 1.0);
// The panel and bar geometry for a client size and the measured texts.
SPanelLayout layoutPanel(int32_t clientWidth, int32_t clientHeight, int32_t titleHeight, int32_t titleLeading,
                         int32_t hintHeight, int32_t hintLeading);

}  // namespace reelforge
