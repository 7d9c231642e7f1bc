// The renderer of one preview entry: copies the entry's video frame into the preview's
// back buffer and, for a menu, mixes the highlight of the selected button into it the way
// a disc player overlays the subpicture with the button's colour scheme.
#pragma once

#include "engine/video/AnimationRenderer.h"
#include "engine/media/BufferedVideoExtractor.h"
#include "engine/core/CriticalSection.h"
#include "engine/encode/SubpictureSource.h"
#include "engine/core/Utilities.h"
#include "engine/preview/PreviewInterfaces.h"

#include "base/object/Pointer.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace reelforge {

class CMixRenderer : public peru::CObject, public virtual IAnimationRenderer, public virtual IMenuListener {
public:
    // A menu uses at most this many schemes, the unused first one included.
    static constexpr int32_t kSchemeCount = 4;
    static constexpr int32_t kPaletteSize = 16;
    // Frames read ahead when the entry plays buffered.
    static constexpr int32_t kFramesAhead = 25;

    struct SSchemeEntry {
        int32_t paletteIndex = 0;
        int32_t contrast = 0;  // 0..15
    };
    // One entry per subpicture pixel value 0..3.
    using Scheme = std::array<SSchemeEntry, 4>;

    // palette: 16 colours 0x00RRGGBB (fewer are padded with black). subpictures may be null.
    CMixRenderer(IBufferChain* output, IAnimationExtractor* video, CSubpictureSource* subpictures,
                 const std::vector<uint32_t>& palette, bool buffered);
    ~CMixRenderer() override;
    CMixRenderer(const CMixRenderer&) = delete;
    CMixRenderer& operator=(const CMixRenderer&) = delete;

    // IAnimationRenderer
    void render() override;
    bool isCaching() override;
    bool isBuffering() override;

    // IAnimation
    void open() override;
    void close() override;
    void rewind() override;
    void seek(double seconds, bool flag) override;
    bool next() override;
    double getTime() override;
    double getFrameDuration() override;
    double getDuration() override;

    // IMenuListener: applied at the next render.
    void setMenu(const TiXmlElement* menu) override;
    void setButton(const TiXmlElement* button) override;

    // A read-ahead inside the video (behind a wrapper) that isBuffering asks.
    void setReadAhead(CBufferedVideoExtractor* readAhead) { m_pReadAhead = readAhead; }

    IAnimationExtractor* getVideo() const { return m_pVideo.get(); }
    CSubpictureSource* getSubpictureSource() const { return m_pSubpictures.get(); }
    const std::array<uint32_t, kPaletteSize>& getPalette() const { return m_palette; }
    // Under the renderer's lock; what the last render applied.
    int32_t getSchemeCount();
    Scheme getScheme(int32_t index);
    SRect getHighlightRect();
    bool isOpen() const { return m_bOpen; }
    bool isSubpictureActive() const { return m_bSubpictureActive; }

    // The mix of one channel: contrast 0 keeps the old value, 15 gives the colour.
    static inline uint8_t mixChannel(uint32_t colour, uint32_t old, uint32_t contrast) {
        return static_cast<uint8_t>((contrast * colour + (15 - contrast) * old) / 15);
    }

private:
    void applyMenu(const TiXmlElement* menu);
    void applyButton(const TiXmlElement* button);
    void mix(uint8_t* pixels);

    peru::P<IBufferChain> m_pOutput;
    peru::P<IAnimationExtractor> m_pVideo;
    peru::P<CSubpictureSource> m_pSubpictures;
    peru::P<CBufferedVideoExtractor> m_pReadAhead;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    std::array<uint32_t, kPaletteSize> m_palette{};
    std::array<Scheme, kSchemeCount> m_schemes{};
    int32_t m_nSchemes = 1;
    // Schemes the menu itself gave, the unused first one included; the rest are padding.
    int32_t m_nRealSchemes = 1;
    // One byte per frame pixel: 0 no highlight, n + 1 the button's scheme n.
    std::unique_ptr<int8_t[]> m_indexMap;
    const TiXmlElement* m_pPendingMenu = nullptr;
    const TiXmlElement* m_pPendingButton = nullptr;
    const TiXmlElement* m_pAppliedMenu = nullptr;
    const TiXmlElement* m_pAppliedButton = nullptr;
    SRect m_highlight;
    ccr::CCriticalSection m_lock;
    bool m_bOpen = false;
    bool m_bSubpictureActive = false;
};

}  // namespace reelforge
