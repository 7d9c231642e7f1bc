/*
 * Turns the frames of an animation into two-bit subpicture images for a DVD stream. The
 * constructor fixes the picture size, the palette and the colour and contrast tables; renderNext
 * then advances the animation and overwrites one shared pixel buffer. nextPicture builds on
 * renderNext and hands out an independent copy, which the receiver must give back through
 * releasePicture.
 */
#include "engine/encode/SubpictureSource.h"

#include "engine/core/Utilities.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reelforge {

namespace {

// Holds the pixels that the inherited pointer refers to, so that both are freed together.
struct SOwnedSubpicture : dms::SSubpicture {
    std::vector<uint8_t> buffer;
};

// Fractions of a unit are cut off: 1.5 seconds become 150000 units, a third of a second 33333.
dms::SFract hundredThousandths(double seconds) {
    const int64_t units = static_cast<int64_t>(seconds * 100000.0);
    return dms::SFract(0, units, 100000);
}

// A frame of 480 rows gives 478; one of two rows or fewer gives 0, which keeps the mapper's size
// check from raising an error.
int32_t pictureHeight(IAnimationExtractor* animation) {
    return std::max(animation->getFrameHeight() - CSubpictureSource::kTop, 0);
}

}  // namespace

// Two bits give the mapper four colours, matching the four table entries below. The mapper is
// initialised before m_pAnimation, so it has to use the parameter and not the member.
CSubpictureSource::CSubpictureSource(IAnimationExtractor* animation, const TiXmlElement* element)
    : m_mapper(animation->getFrameWidth(), pictureHeight(animation), 2), m_pAnimation(animation) {
    m_current.x = 0;
    m_current.y = kTop;
    m_current.width = animation->getFrameWidth();
    m_current.height = pictureHeight(animation);
    m_pixels.assign(static_cast<size_t>(m_current.width) * static_cast<size_t>(m_current.height), 0);
    // The record points into m_pixels, so the vector must not be resized afterwards, not even
    // through getPictureBuffer.
    m_current.pixels = m_pixels.data();
    for (int k = 0; k < 4; ++k) {
        m_current.colours[k] = static_cast<uint8_t>(k);
        m_current.contrasts[k] = 15;
    }
    const TiXmlElement* map = element ? element->FirstChildElement("rgb-index-map") : nullptr;
    // Without a map the four colours are equal, and each pixel gets index 0.
    m_mapper.setPalette(map ? readPaletteEntries(map) : std::vector<uint32_t>(4, 0));
    if (const TiXmlElement* scheme = element ? element->FirstChildElement("color-scheme") : nullptr) {
        // Values the scheme leaves out are transparent colour 0.
        for (int k = 0; k < 4; ++k) m_current.colours[k] = m_current.contrasts[k] = 0;
        int k = 0;
        // Entries are taken by position, and those after the fourth are ignored.
        for (const TiXmlElement* entry = scheme->FirstChildElement("entry"); entry && k < 4;
             entry = entry->NextSiblingElement("entry"), ++k) {
            int index = 0, alpha = 0;
            entry->QueryIntAttribute("index", &index);
            entry->QueryIntAttribute("alpha", &alpha);
            m_current.colours[k] = static_cast<uint8_t>(index);
            m_current.contrasts[k] = static_cast<uint8_t>(alpha);
        }
    }
}

bool CSubpictureSource::renderNext() {
    // Opening again only makes sure a resized animation holds its frame buffer.
    m_pAnimation->open();
    if (!m_pAnimation->next()) return false;
    m_current.time = hundredThousandths(m_pAnimation->getTime());
    const uint8_t* firstRow = nullptr;
    int32_t stride = 0;
    m_pAnimation->getFrameBuffer(firstRow, stride);
    if (firstRow && m_current.height > 0) {
        // The picture starts kTop rows into the frame and is stored without padding, so its stride
        // is its width.
        m_mapper.mapToIndices(firstRow + static_cast<ptrdiff_t>(kTop) * stride, stride, m_pixels.data(),
                              m_current.width);
    }
    // Released only after the mapping, which reads straight from the frame buffer.
    m_pAnimation->releaseFrameBuffer();
    return true;
}

dms::SFract CSubpictureSource::getFrameDurationFract() { return hundredThousandths(getFrameDuration()); }

bool CSubpictureSource::nextPicture(dms::SSubpicture*& picture) {
    picture = nullptr;
    if (!renderNext()) return false;
    auto* copy = new SOwnedSubpicture;
    static_cast<dms::SSubpicture&>(*copy) = m_current;
    copy->buffer = m_pixels;
    // The assignment above copied a pointer to m_pixels; without this line the next renderNext
    // would change a picture already handed out.
    copy->pixels = copy->buffer.data();
    picture = copy;
    return true;
}

// Accepts only records from nextPicture, because the cast relies on their real type.
void CSubpictureSource::releasePicture(dms::SSubpicture* picture) { delete static_cast<SOwnedSubpicture*>(picture); }

}  // namespace reelforge
