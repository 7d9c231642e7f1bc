#include "engine/anim/M3DAnimationFactory.h"

#include <cstring>

#include "base/object/Cast.h"
#include "base/win32/Factories.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/M3DAnimationSequence.h"
#include "engine/anim/SceneLock.h"

namespace reelforge {

namespace {

constexpr int32_t kInvalidFileFormat = 17;
constexpr int32_t kGraphicsNotAvailable = 22;

// ".m3danim" must end the name and occur nowhere before: "a.m3danim.m3danim" is refused.
bool namesOneDescription(const std::string& src) {
    static const char kSuffix[] = ".m3danim";
    const size_t length = std::strlen(kSuffix);
    const size_t first = src.find(kSuffix);
    return first != std::string::npos && first + length == src.size();
}

}  // namespace

CM3DAnimationFactory::CM3DAnimationFactory(IVideoClipFactory* clipFactory, IStreamDurationReader* durationReader,
                                           WindowHandle window, const std::string& baseFolder)
    : m_sBaseFolder(baseFolder), m_pClipFactory(clipFactory), m_pDurationReader(durationReader) {
    m_pMutex = peru::createMutex();
    std::string folder = fileURIToPath(baseFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    m_pStore = peru::makeObject<m3d::CResourceStore>(folder);
    m_pBackEnd = createRendererFactory(window);
    // An adapter choice that names no renderer leaves nothing to draw with.
    if (!m_pBackEnd) throw CError(kGraphicsNotAvailable, 0, "no renderer for the graphics adapter choice");
    m_pDisplayContext = m_pBackEnd->createOffscreenDisplayContext();
    m_pDevice = m_pBackEnd->createRenderDevice();
    m_pDevice->setDisplayContext(m_pDisplayContext.get());
    m_pStore->setRenderDevice(m_pDevice.get());
}

CM3DAnimationFactory::~CM3DAnimationFactory() {
    m_pDisplayContext.reset();
    m_pStore.reset();
    m_pMutex.reset();
    m_pDevice.reset();
    m_pBackEnd.reset();
    m_pDurationReader.reset();
    m_pClipFactory.reset();
}

void CM3DAnimationFactory::createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                         int32_t width, int32_t height, int32_t rateNumerator,
                                         int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                                         const TiXmlElement* element) {
    result = nullptr;
    if (!element) throw CError(kInvalidFileFormat, nullptr, "");
    if (const char* src = element->Attribute("src")) {
        if (!namesOneDescription(src)) throw CError(kInvalidFileFormat, element, src);
        result = peru::makeObject<CM3DAnimation>(context, m_pClipFactory.get(), m_pDurationReader.get(),
                                                 m_pBackEnd.get(), m_pDevice.get(), m_pMutex.get(), src, width,
                                                 height, rateNumerator, rateDenominator, pixelAspectX, pixelAspectY,
                                                 element);
        return;
    }
    const TiXmlElement* list = element->FirstChildElement();
    if (!list || list->ValueStr() != "m3danim-sequence") throw CError(kInvalidFileFormat, element, "m3danim-sequence");

    auto sequence = peru::makeObject<CM3DAnimationSequence>(m_pDevice.get(), m_pMutex.get(), m_sBaseFolder, width,
                                                            height, rateNumerator, rateDenominator, pixelAspectX,
                                                            pixelAspectY);
    for (const TiXmlElement* video = list->FirstChildElement("video"); video;
         video = video->NextSiblingElement("video")) {
        peru::P<IAnimationExtractor> member;
        createFromXML(member, context, width, height, rateNumerator, rateDenominator, pixelAspectX, pixelAspectY,
                      video);
        // Sequences do not nest: every member is one description.
        CM3DAnimation* animation = peru::tryCast<CM3DAnimation>(member.get());
        if (!animation) throw CError(kInvalidFileFormat, video, "m3danim-sequence");
        sequence->append(animation);
    }
    result = sequence;
}

void CM3DAnimationFactory::releaseResources() {
    CSceneLock lock(m_pMutex.get());
    m_pDevice->setDisplayContext(nullptr);
    std::string folder = fileURIToPath(m_sBaseFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    m_pStore = peru::makeObject<m3d::CResourceStore>(folder);
    m_pStore->setRenderDevice(m_pDevice.get());
}

}  // namespace reelforge
