/*
 * Builds playable animations from XML job elements and owns the mutex, resource store and renderer
 * they work with. createFromXML returns a single animation for an element with src, or fills a
 * sequence by calling itself for each video child. The renderer starts out as just a window and an
 * adapter number; its graphics objects are made by the first call that needs them. A single
 * animation fetches them later through a callback, while a sequence asks for the device as it is
 * created. releaseResources replaces the store but keeps the renderer.
 */
#include "engine/anim/M3DAnimationFactory.h"

#include <atomic>
#include <cstring>
#include <mutex>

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

// ".m3danim" must end the name and occur nowhere before: "a.m3danim.m3danim" is refused.
bool namesOneDescription(const std::string& src) {
    static const char kSuffix[] = ".m3danim";
    const size_t length = std::strlen(kSuffix);
    const size_t first = src.find(kSuffix);
    // One comparison checks both rules, because find returns the first match. In "a.m3danim" the
    // suffix starts at 1 and 1 + 8 is the full length 9; in "a.m3danim.m3danim" it also starts at
    // 1, but the length is 17. Case matters.
    return first != std::string::npos && first + length == src.size();
}

}  // namespace

struct CM3DAnimationFactory::SRenderer {
    WindowHandle window = nullptr;
    int32_t adapter = 0;
    std::once_flag made;
    peru::P<m3d::IFactory> backEnd;
    peru::P<m3d::IRenderDevice> device;
    peru::P<m3d::IOffscreenDisplayContext> displayContext;
    // Set once the three above are made; they do not change after.
    std::atomic<bool> ready{false};

    ~SRenderer() {
        // The context goes before the device it was attached to, and the back end that made both
        // goes last.
        displayContext.reset();
        device.reset();
        backEnd.reset();
    }

    // Makes the back end, the device and its offscreen context the first time; a
    // failure is thrown to the caller and tried again by the next.
    void make() {
        std::call_once(made, [this] {
            // Everything is built in locals and assigned at the end, so an exception leaves the
            // members null. call_once does not count a call that throws, which is what lets the
            // next caller try again; concurrent callers wait for the one running.
            peru::P<m3d::IFactory> madeBackEnd = createRendererFactoryFor(window, adapter);
            if (!madeBackEnd) throw CError(kGraphicsNotAvailable, 0, "no renderer for the graphics adapter choice");
            peru::P<m3d::IOffscreenDisplayContext> context = madeBackEnd->createOffscreenDisplayContext();
            peru::P<m3d::IRenderDevice> madeDevice = madeBackEnd->createRenderDevice();
            madeDevice->setDisplayContext(context.get());
            backEnd = madeBackEnd;
            displayContext = context;
            device = madeDevice;
            // Stored last, so a reader that sees true without going through call_once also sees
            // the three finished pointers.
            ready.store(true);
        });
    }
};

CM3DAnimationFactory::CM3DAnimationFactory(IVideoClipFactory* clipFactory, IStreamDurationReader* durationReader,
                                           WindowHandle window, const std::string& baseFolder)
    : m_sBaseFolder(baseFolder), m_pClipFactory(clipFactory), m_pDurationReader(durationReader) {
    // An adapter choice that names no renderer leaves nothing to draw with.
    const int32_t adapter = getGraphicsAdapterChoice();
    if (!isRendererChoice(adapter)) throw CError(kGraphicsNotAvailable, 0, "no renderer for the graphics adapter choice");
    m_pMutex = peru::createMutex();
    std::string folder = fileURIToPath(baseFolder);
    // A non-empty folder gets exactly one added slash if it lacks one; an empty path stays empty
    // and does not turn into the root "/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    m_pStore = peru::makeObject<m3d::CResourceStore>(folder);
    m_pRenderer = std::make_shared<SRenderer>();
    m_pRenderer->window = window ? window : getFocusWindow();
    m_pRenderer->adapter = adapter;
}

// Resetting m_pRenderer gives up just the factory's share: the callbacks made in createFromXML
// hold shares too, and the graphics objects live until the last one is gone.
CM3DAnimationFactory::~CM3DAnimationFactory() {
    m_pStore.reset();
    m_pMutex.reset();
    m_pRenderer.reset();
    m_pDurationReader.reset();
    m_pClipFactory.reset();
}

m3d::IFactory* CM3DAnimationFactory::getBackEnd() const {
    m_pRenderer->make();
    return m_pRenderer->backEnd.get();
}

m3d::IRenderDevice* CM3DAnimationFactory::getRenderDevice() const {
    m_pRenderer->make();
    // The store is created without a device, since none may exist yet, so it is handed over here
    // on each call.
    m_pStore->setRenderDevice(m_pRenderer->device.get());
    return m_pRenderer->device.get();
}

bool CM3DAnimationFactory::hasRenderer() const noexcept { return m_pRenderer->ready.load(); }

void CM3DAnimationFactory::createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                         int32_t width, int32_t height, int32_t rateNumerator,
                                         int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                                         const TiXmlElement* element) {
    // Cleared first, so a caller that catches an error finds null here and no earlier animation.
    result = nullptr;
    if (!element) throw CError(kInvalidFileFormat, nullptr, "");
    if (const char* src = element->Attribute("src")) {
        if (!namesOneDescription(src)) throw CError(kInvalidFileFormat, element, src);
        auto animation = peru::makeObject<CM3DAnimation>(context, m_pClipFactory.get(), m_pDurationReader.get(),
                                                         nullptr, nullptr, m_pMutex.get(), src, width, height,
                                                         rateNumerator, rateDenominator, pixelAspectX, pixelAspectY,
                                                         element);
        // The callback captures a copy of the shared pointer and not this, so it stays valid after
        // the factory is destroyed.
        std::shared_ptr<SRenderer> renderer = m_pRenderer;
        animation->takeRendererFrom([renderer](peru::P<m3d::IFactory>& backEnd, peru::P<m3d::IRenderDevice>& device) {
            renderer->make();
            backEnd = renderer->backEnd;
            device = renderer->device;
        });
        result = animation;
        return;
    }
    const TiXmlElement* list = element->FirstChildElement();
    if (!list || list->ValueStr() != "m3danim-sequence") throw CError(kInvalidFileFormat, element, "m3danim-sequence");

    // A sequence draws its members into targets of its own.
    auto sequence = peru::makeObject<CM3DAnimationSequence>(getRenderDevice(), m_pMutex.get(), m_sBaseFolder, width,
                                                            height, rateNumerator, rateDenominator, pixelAspectX,
                                                            pixelAspectY);
    // A list without video children gives an empty sequence, not an error.
    for (const TiXmlElement* video = list->FirstChildElement("video"); video;
         video = video->NextSiblingElement("video")) {
        peru::P<IAnimationExtractor> member;
        createFromXML(member, context, width, height, rateNumerator, rateDenominator, pixelAspectX, pixelAspectY,
                      video);
        // Sequences do not nest: every member is one description.
        CM3DAnimation* animation = peru::tryCast<CM3DAnimation>(member.get());
        // A video that itself holds a sequence is built in full by the recursive call and then
        // refused here, because the cast yields null.
        if (!animation) throw CError(kInvalidFileFormat, video, "m3danim-sequence");
        sequence->append(animation);
    }
    result = sequence;
}

void CM3DAnimationFactory::releaseResources() {
    CSceneLock lock(m_pMutex.get());
    // Reads the flag instead of calling make, so releasing resources never creates a renderer that
    // was not needed so far.
    const bool made = m_pRenderer->ready.load();
    if (made) m_pRenderer->device->setDisplayContext(nullptr);
    std::string folder = fileURIToPath(m_sBaseFolder);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // This is a new store object, so a pointer taken earlier from getResourceStore does not refer
    // to it. It needs the device again if there is one.
    m_pStore = peru::makeObject<m3d::CResourceStore>(folder);
    if (made) m_pStore->setRenderDevice(m_pRenderer->device.get());
}

}  // namespace reelforge
