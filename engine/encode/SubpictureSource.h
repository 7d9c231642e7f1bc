// The pictures of a menu's highlight subpicture stream: each frame of the menu
// animation reduced to the four reference colours of its "rgb-index-map", with
// the colours and contrasts of its "color-scheme".
#pragma once

#include "engine/video/Animation.h"
#include "engine/encode/PaletteIndexMapper.h"

#include "base/object/Pointer.h"
#include "dvd/spu/SubStreamPictureProvider.h"

#include <tinyxml.h>

#include <cstdint>
#include <vector>

namespace reelforge {

class CSubpictureSource : public peru::CObject, public virtual dms::IDVDSubStreamPictureProvider {
public:
    // The first two rows of every frame lie outside the pictures.
    static constexpr int32_t kTop = 2;

    CSubpictureSource(IAnimationExtractor* animation, const TiXmlElement* element);

    double getDuration() override { return m_pAnimation->getDuration(); }
    void open() override { m_pAnimation->open(); }
    void close() override { m_pAnimation->close(); }
    double getProgress() override { return 0.0; }
    dms::SFract getStartTime() override { return dms::SFract(); }
    // A record of its own, pixels included, until releasePicture.
    bool nextPicture(dms::SSubpicture*& picture) override;
    void releasePicture(dms::SSubpicture* picture) override;
    bool acceptLargeUnit() override { return true; }

    virtual void rewind() { m_pAnimation->rewind(); }
    // False at the end of the animation; else the current picture holds the next frame.
    virtual bool renderNext();
    virtual double getFrameDuration() { return m_pAnimation->getFrameDuration(); }
    virtual double getTime() { return m_pAnimation->getTime(); }
    virtual dms::SFract getFrameDurationFract();

    // Valid until the next renderNext.
    const dms::SSubpicture& getCurrentPicture() const { return m_current; }

protected:
    // The current picture's indexed pixels, width x height bytes.
    std::vector<uint8_t>& getPictureBuffer() { return m_pixels; }

private:
    SPaletteIndexMapper m_mapper;
    peru::P<IAnimationExtractor> m_pAnimation;
    dms::SSubpicture m_current;
    std::vector<uint8_t> m_pixels;
};

}  // namespace reelforge
