/*
 * Draws one preview entry: next advances the video and brings the subpicture stream level with it,
 * and render copies the video frame into the back buffer, mixes in the button highlight and
 * presents. setMenu and setButton merely store element pointers under m_lock; a later render with
 * an active subpicture turns them into colour schemes and an index map, which mix then reads. The
 * elements must therefore stay alive until that render. open has to come first, since it sizes the
 * output and the map to the video frame.
 */
#include "engine/preview/MixRenderer.h"

#include "engine/preview/AutoCache.h"
#include "engine/media/BufferedVideoExtractor.h"
#include "engine/core/Error.h"

#include "base/object/Cast.h"

#include <algorithm>
#include <cstring>

namespace reelforge {

namespace {

// An optional integer attribute; absent means 0, anything but a number is invalid.
int32_t readIndexAttribute(const TiXmlElement* element, const char* name) {
    int value = 0;
    if (element->QueryIntAttribute(name, &value) == TIXML_WRONG_TYPE) throw CError(3, element, name);
    return value;
}

// Right and bottom are exclusive, so spans that merely touch, such as 0..10 and 10..20, share no
// pixel and give the default rectangle.
SRect intersect(const SRect& a, const SRect& b) {
    SRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return SRect{};
    return r;
}

bool isEmpty(const SRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

CMixRenderer::CMixRenderer(IBufferChain* output, IAnimationExtractor* video, CSubpictureSource* subpictures,
                           const std::vector<uint32_t>& palette, bool buffered)
    : m_pOutput(output), m_pSubpictures(subpictures) {
    if (buffered) {
        // The read-ahead becomes the video itself; the second pointer keeps its concrete type for
        // isBuffering.
        m_pReadAhead = peru::makeObject<CBufferedVideoExtractor>(video, kFramesAhead);
        m_pVideo = m_pReadAhead;
    } else {
        m_pVideo = video;
    }
    // The top byte is dropped, so 0xFF102030 is stored as 0x102030. Colours past the sixteenth are
    // ignored.
    for (size_t i = 0; i < m_palette.size() && i < palette.size(); ++i) m_palette[i] = palette[i] & 0xFFFFFFu;
}

CMixRenderer::~CMixRenderer() {
    try {
        close();
    } catch (...) {
    }
}

// ---- IAnimationRenderer ----------------------------------------------------------------

bool CMixRenderer::isCaching() {
    auto* cache = peru::tryCast<IAutoCacheAnimationExtractor>(m_pVideo);
    return cache && cache->isCaching();
}

bool CMixRenderer::isBuffering() {
    // A known read-ahead, which may sit behind a wrapper, goes first; otherwise the video itself
    // may be one.
    auto* buffered = m_pReadAhead ? m_pReadAhead.get() : peru::tryCast<CBufferedVideoExtractor>(m_pVideo);
    return buffered && buffered->isBuffering();
}

void CMixRenderer::render() {
    uint8_t* back = m_pOutput->getBackBuffer();
    const uint8_t* frame = nullptr;
    int32_t stride = 0;
    m_pVideo->getFrameBuffer(frame, stride);
    if (back && frame && m_nWidth > 0 && m_nHeight > 0) {
        // The back buffer has no padding between rows: 720 pixels take 2880 bytes. A frame with
        // the same stride goes over in one copy, any other row by row. The signed offset lets a
        // negative stride walk backwards through memory.
        const size_t row = static_cast<size_t>(m_nWidth) * 4;
        if (stride == static_cast<int32_t>(row)) {
            std::memcpy(back, frame, row * static_cast<size_t>(m_nHeight));
        } else {
            for (int32_t y = 0; y < m_nHeight; ++y)
                std::memcpy(back + row * static_cast<size_t>(y), frame + static_cast<ptrdiff_t>(y) * stride, row);
        }
    }
    // Given back after the copy, since the frame pointer belongs to the video until then.
    m_pVideo->releaseFrameBuffer();
    if (m_bSubpictureActive && back) {
        // Held through the mix, so a setMenu or setButton from elsewhere cannot change the
        // selection between applying and drawing it.
        ccr::CLockHolder hold(m_lock);
        // Elements are compared by address, so the XML is read when the selection changes and not
        // for every frame.
        if (m_pPendingMenu != m_pAppliedMenu) {
            applyMenu(m_pPendingMenu);
            // The map may name schemes the new menu lacks: build it again too.
            m_pAppliedButton = nullptr;
            applyButton(nullptr);
        }
        // A menu and its button arrive one after the other: a button without its menu waits.
        const TiXmlElement* button = m_pAppliedMenu ? m_pPendingButton : nullptr;
        if (button != m_pAppliedButton) applyButton(button);
        mix(back);
    }
    m_pOutput->present();
}

// ---- IAnimation ------------------------------------------------------------------------

void CMixRenderer::open() {
    if (m_bOpen) return;
    m_pVideo->open();
    const int32_t width = std::max(m_pVideo->getFrameWidth(), 0);
    const int32_t height = std::max(m_pVideo->getFrameHeight(), 0);
    m_pOutput->setBufferSize(width, height);
    if (m_pSubpictures) m_pSubpictures->open();
    ccr::CLockHolder hold(m_lock);
    m_nWidth = width;
    m_nHeight = height;
    // The trailing parentheses zero the map, so no pixel starts out highlighted.
    m_indexMap.reset(new int8_t[static_cast<size_t>(width) * static_cast<size_t>(height)]());
    // Forgetting what was applied makes the next mixing render build the pending menu and button
    // again for the new frame size.
    m_pAppliedMenu = nullptr;
    m_pAppliedButton = nullptr;
    m_nSchemes = 1;
    m_nRealSchemes = 1;
    m_schemes[0] = Scheme{};
    m_highlight = SRect{};
    m_bSubpictureActive = false;
    m_bOpen = true;
}

void CMixRenderer::close() {
    if (!m_bOpen) return;
    // Cleared first, so a second close, such as the one from the destructor, returns at once even
    // if a step below throws.
    m_bOpen = false;
    m_bSubpictureActive = false;
    {
        ccr::CLockHolder hold(m_lock);
        m_indexMap.reset();
        m_pAppliedMenu = nullptr;
        m_pAppliedButton = nullptr;
        m_highlight = SRect{};
    }
    m_pVideo->close();
    if (m_pSubpictures) m_pSubpictures->close();
}

void CMixRenderer::rewind() {
    m_pVideo->rewind();
    if (m_pSubpictures) m_pSubpictures->rewind();
}

void CMixRenderer::seek(double seconds, bool flag) { m_pVideo->seek(seconds, flag); }

bool CMixRenderer::next() {
    m_bSubpictureActive = false;
    if (!m_pVideo->next()) return false;
    const double t = m_pVideo->getTime();
    if (!m_pSubpictures) return true;
    m_bSubpictureActive = true;
    double s = m_pSubpictures->getTime();
    double d = m_pSubpictures->getFrameDuration();
    // A source whose clock stands still would hold this loop forever.
    int32_t stalled = 0;
    // Moves on while the subpicture ends at or before the video time, with a tenth of its duration
    // as tolerance. For a subpicture at 0.5 s lasting 0.5 s, video time 0.96 gives 1.01 against
    // 1.0 and advances; 0.94 gives 0.99 and stays.
    while (t + 0.1 * d >= s + d) {
        m_bSubpictureActive = m_pSubpictures->renderNext();
        if (!m_bSubpictureActive) break;
        const double previous = s;
        s = m_pSubpictures->getTime();
        d = m_pSubpictures->getFrameDuration();
        // One step without progress is let pass; a second in a row ends the loop, and the
        // subpicture stays active.
        stalled = s > previous ? 0 : stalled + 1;
        if (stalled >= 2 || d <= 0.0) break;
    }
    return true;
}

double CMixRenderer::getTime() { return m_pVideo->getTime(); }

double CMixRenderer::getFrameDuration() { return m_pVideo->getFrameDuration(); }

double CMixRenderer::getDuration() { return m_pVideo->getDuration(); }

// ---- menu and button -------------------------------------------------------------------

void CMixRenderer::setMenu(const TiXmlElement* menu) {
    ccr::CLockHolder hold(m_lock);
    m_pPendingMenu = menu;
}

void CMixRenderer::setButton(const TiXmlElement* button) {
    ccr::CLockHolder hold(m_lock);
    m_pPendingButton = button;
}

int32_t CMixRenderer::getSchemeCount() {
    ccr::CLockHolder hold(m_lock);
    return m_nSchemes;
}

CMixRenderer::Scheme CMixRenderer::getScheme(int32_t index) {
    ccr::CLockHolder hold(m_lock);
    // An index out of range gives a scheme of contrast 0, which draws nothing.
    return index >= 0 && index < m_nSchemes ? m_schemes[static_cast<size_t>(index)] : Scheme{};
}

SRect CMixRenderer::getHighlightRect() {
    ccr::CLockHolder hold(m_lock);
    return m_highlight;
}

void CMixRenderer::applyMenu(const TiXmlElement* menu) {
    // Noted before parsing, so a menu that throws below is not parsed again at every render.
    m_pAppliedMenu = menu;
    m_schemes.fill(Scheme{});
    m_nSchemes = 1;
    // Slot 0 means no highlight, so the menu's schemes start at slot 1 and at most three fit. Two
    // schemes fill slots 1 and 2 and leave this count at 3.
    m_nRealSchemes = 1;
    if (!menu) return;
    const TiXmlElement* schemes = menu->FirstChildElement("color-schemes");
    for (const TiXmlElement* scheme = schemes ? schemes->FirstChildElement("color-scheme") : nullptr;
         scheme && m_nRealSchemes < kSchemeCount; scheme = scheme->NextSiblingElement("color-scheme")) {
        Scheme& target = m_schemes[static_cast<size_t>(m_nRealSchemes++)];
        size_t value = 0;
        for (const TiXmlElement* entry = scheme->FirstChildElement("entry"); entry && value < target.size();
             entry = entry->NextSiblingElement("entry"), ++value) {
            const int32_t index = readIndexAttribute(entry, "index");
            // A slot outside the palette would be read beyond it.
            if (index < 0 || index >= kPaletteSize) throw CError(3, entry, "index");
            target[value].paletteIndex = index;
            target[value].contrast = std::clamp(readIndexAttribute(entry, "alpha"), 0, 15);
        }
    }
    // Counts the padding slots too, which lets applyButton tell a scheme that is merely absent
    // from an index that is invalid.
    m_nSchemes = kSchemeCount;
}

void CMixRenderer::applyButton(const TiXmlElement* button) {
    m_pAppliedButton = button;
    const size_t pixels = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
    // Wiped before the early returns below, so a button without a rectangle or scheme leaves no
    // old highlight behind.
    if (m_indexMap) std::memset(m_indexMap.get(), 0, pixels);
    m_highlight = SRect{};
    if (!button) return;
    const TiXmlElement* rectElement = button->FirstChildElement("rect");
    if (!rectElement) return;
    const SRect rect = readCenteredRect(rectElement, m_nWidth, m_nHeight);
    const TiXmlElement* schemeElement = button->FirstChildElement("color-scheme");
    const int32_t n = schemeElement ? readIndexAttribute(schemeElement, "index") : 0;
    // With two schemes in the menu, index 0 or 1 is drawn, index 2 passes here but shows nothing,
    // and index 3 throws. Index -1 also shows nothing, and anything lower throws.
    if (n + 1 >= m_nSchemes || n + 1 < 0) throw CError(3, schemeElement, "index");
    // A scheme the menu does not have is only padding: nothing to show.
    if (n + 1 == 0 || n + 1 >= m_nRealSchemes) return;
    // Clipped to the frame, because the loop below writes to the map without further checks.
    m_highlight = intersect(rect, SRect{0, 0, m_nWidth, m_nHeight});
    if (isEmpty(m_highlight) || !m_indexMap) return;
    for (int32_t y = m_highlight.top; y < m_highlight.bottom; ++y) {
        std::memset(m_indexMap.get() + static_cast<size_t>(y) * static_cast<size_t>(m_nWidth) + m_highlight.left,
                    n + 1, static_cast<size_t>(m_highlight.right - m_highlight.left));
    }
}

void CMixRenderer::mix(uint8_t* pixels) {
    if (!m_pSubpictures || !m_indexMap || isEmpty(m_highlight)) return;
    const dms::SSubpicture& picture = m_pSubpictures->getCurrentPicture();
    if (!picture.pixels) return;
    // The picture has its own place in the frame; what gets drawn is its overlap with the
    // highlight.
    const SRect area{picture.x, picture.y, picture.x + picture.width, picture.y + picture.height};
    const SRect r = intersect(area, m_highlight);
    if (isEmpty(r)) return;
    const size_t frameRow = static_cast<size_t>(m_nWidth);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        // Picture rows are picture.width bytes, one per pixel, counted from the picture's own
        // corner: with picture.x 100 and r.left 120, reading starts at column 20.
        const uint8_t* values = picture.pixels + static_cast<size_t>(y - picture.y) * static_cast<size_t>(picture.width) +
                                (r.left - picture.x);
        const int8_t* map = m_indexMap.get() + static_cast<size_t>(y) * frameRow + r.left;
        uint8_t* out = pixels + (static_cast<size_t>(y) * frameRow + static_cast<size_t>(r.left)) * 4;
        for (int32_t x = r.left; x < r.right; ++x, ++values, ++map, out += 4) {
            // The map chooses the scheme and the low two bits of the picture value choose the
            // entry in it.
            const SSchemeEntry& e = m_schemes[static_cast<size_t>(*map)][*values & 3u];
            const uint32_t k = static_cast<uint32_t>(e.contrast);
            if (k == 0) continue;
            const uint32_t colour = m_palette[static_cast<size_t>(e.paletteIndex)];
            // The lowest colour byte, blue, goes first, and the fourth byte of the pixel is left
            // alone. Contrast 5 with colour 255 over 30 gives (1275 + 300) / 15 = 105.
            out[0] = mixChannel(colour & 0xFFu, out[0], k);
            out[1] = mixChannel((colour >> 8) & 0xFFu, out[1], k);
            out[2] = mixChannel((colour >> 16) & 0xFFu, out[2], k);
        }
    }
}

}  // namespace reelforge
