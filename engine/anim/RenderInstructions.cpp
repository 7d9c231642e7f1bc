// Building and tearing down the scene of an animation description, its
// render targets, viewports and render passes, and drawing one world.
#include <algorithm>
#include <array>
#include <cstring>

#include "base/object/Cast.h"
#include "base/win32/Mutex.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/SceneLock.h"
#include "render3d/DrawableNodes.h"
#include "render3d/WorldDrawPass.h"

namespace reelforge {

namespace {

// Text is laid out in pixels: its leaves get the viewport's pixel size as scale.
class CAnimationDrawPass : public m3d::CWorldDrawPass {
public:
    // The pass object is reused from one viewport to the next, so the size has to be set again
    // before each draw.
    void setPixelSize(float pixelWidth, float pixelHeight) {
        m_fPixelWidth = pixelWidth;
        m_fPixelHeight = pixelHeight;
    }

protected:
    // Only text leaves get a scale; for the others the answer is false and sx and sy stay
    // untouched.
    bool getLeafScale(m3d::CWorldNode& leaf, float& sx, float& sy) override {
        if (!dynamic_cast<m3d::CTextWorldNode*>(&leaf)) return false;
        sx = m_fPixelWidth;
        sy = m_fPixelHeight;
        return true;
    }

private:
    float m_fPixelWidth = 1.0f;
    float m_fPixelHeight = 1.0f;
};

// Without the attribute nothing is changed, so no colour clear is asked for. Text that does not
// parse raises CError 3. The flag is added with OR so that other clear flags survive.
void readClearColour(const TiXmlElement* element, const char* attribute, m3d::CClearInstructions& clear) {
    const char* text = element->Attribute(attribute);
    if (!text) return;
    uint32_t colour = 0;
    if (!parseHexColor(text, colour)) throw CError(3, element, "#<hex-value>");
    clear.m_nFlags |= m3d::CClearInstructions::kClearColour;
    const std::array<float, 4> parts = m3d::colourToFloat4(colour);
    std::copy(parts.begin(), parts.end(), clear.m_afColour);
}

}  // namespace

peru::P<m3d::IDisplayContext> CM3DAnimation::makeDisplayContext() {
    peru::P<m3d::IOffscreenDisplayContext> context = m_pBackEnd->createOffscreenDisplayContext();
    context->setSize(m_nWidth, m_nHeight);
    return context;
}

// Chooses how the frames are made: a mix of the two inputs, a computed picture, a computed Ken
// Burns view, or the full scene when none of these applies. A call on an open animation does
// nothing. If a step throws, close undoes the partial work before the error goes on. The final
// rewind sets the index to -1, so the first step gives frame 0.
void CM3DAnimation::open() {
    CSceneLock lock(m_pMutex.get());
    if (m_bOpen) return;
    try {
        m_eMix = computableMix();
        if (computesMix()) {
            // The two inputs are all the frame is made of: no scene until something
            // asks to draw it.
            m_nDirectImageCount = 2;
            m_inputCopies.resize(std::max<size_t>(m_inputCopies.size(), 2));
        } else if (!computePicture() && !computeKenBurns()) {
            buildScene();
        }
    } catch (...) {
        // What was built before the fault is freed right away.
        close();
        throw;
    }
    rewind();
    m_bOpen = true;
}

// open returns at once on an open animation, so one running without a scene is closed first, which
// loses its frame position and kept inputs. One that has its scene stays as it is.
void CM3DAnimation::openScene() {
    CSceneLock lock(m_pMutex.get());
    if (m_bOpen && !m_bHasScene) close();
    m_bSceneWanted = true;
    open();
}

// The source is asked only while there is no device, and close keeps the device, so reopening does
// not ask again. The store is given the new device as well, since it may have been made before
// there was one.
void CM3DAnimation::bindRenderer() {
    if (!m_pDevice && m_rendererSource) {
        m_rendererSource(m_pBackEnd, m_pDevice);
        m_pStore->setRenderDevice(m_pDevice.get());
    }
    if (!m_pDevice || !m_pBackEnd) throw CError(kGraphicsNotAvailable, 0, "no renderer for the graphics adapter choice");
}

// The order matters: viewports are checked against the worlds by name, and instructions against
// the render targets and viewports. Does nothing when the scene exists. A throw leaves the parts
// half built; open and executeRenderInstructions answer it with close.
void CM3DAnimation::buildScene() {
    CSceneLock lock(m_pMutex.get());
    if (m_bHasScene) return;
    bindRenderer();
    const TiXmlElement* root = m_document.RootElement();
    m_pAnimator = peru::makeObject<m3d::CAnimator>();
    m_pDisplayContext = m_pExternalDisplayContext ? m_pExternalDisplayContext : makeDisplayContext();
    m_pDevice->setDisplayContext(m_pDisplayContext.get());
    m_pDevice->setViewport(0, 0, uint32_t(m_nWidth), uint32_t(m_nHeight));
    readRenderTargets(root);
    readVideoClips(root);
    readWorlds(root);
    readViewports(root);
    if (!readRenderInstructions(root, m_renderInstructions, "render-instructions")) {
        throw CError(0, root, "render-instructions");
    }
    readRenderInstructions(root, m_initialInstructions, "initial-render-instructions");
    // Set before the initial instructions run: executeRenderInstructions builds the scene while
    // this is false and would call back into here without end.
    m_bHasScene = true;
    executeRenderInstructions(m_initialInstructions);
    // Frames reset and update the nodes right below each root; the list is kept
    // so that stepping a frame makes no enumerators.
    for (const auto& [name, world] : m_worldMap) {
        peru::P<m3d::IWorldNodeEnum> nodes = world->getChildren();
        while (peru::P<m3d::CWorldNode> node = nodes->next()) m_rootNodes.push_back(node);
    }
    // A scene built after frames were stepped starts at their time, with the inputs
    // kept for the mix.
    if (m_nFrameIndex >= 0) setTimeVariables(m_dTimeSet);
    if (computesMix()) {
        for (size_t index = 0; index < m_inputsToUpload.size() && index < m_inputCopies.size(); ++index) {
            m_inputsToUpload[index] = !m_inputCopies[index].empty();
        }
    }
}

// Returns the animation to its unopened state. It also cleans up after a failed open, so each line
// has to cope with parts that were never built. The device and the document are kept for a later
// open. Pointers from getFrameBuffer, findRenderTarget and findViewport must not be used
// afterwards.
void CM3DAnimation::close() {
    CSceneLock lock(m_pMutex.get());
    dropPreparedPictures();
    m_pAnimator.reset();
    m_rootNodes.clear();
    m_vertexBuffers.clear();
    clearVideoClips();
    m_worlds.clear();
    m_worldMap.clear();
    m_renderTargets.clear();
    m_renderTargetContexts.clear();
    m_renderTargetTextures.clear();
    m_nDirectImageCount = 0;
    m_noiseTextures.clear();
    m_noiseMap.clear();
    m_viewports.clear();
    m_viewportMap.clear();
    m_viewportVariables.clear();
    m_worldContainers.clear();
    // The device lets go of the display context before this object drops its own reference to it.
    if (m_pDevice && m_pDisplayContext) m_pDevice->setDisplayContext(nullptr);
    m_renderInstructions.clear();
    m_initialInstructions.clear();
    m_pDisplayContext.reset();
    m_bHasScene = false;
    m_pStore = peru::makeObject<m3d::CResourceStore>(m_sFolder);
    m_pStore->setRenderDevice(m_pDevice.get());
    // What a closed animation kept of its frames goes with it: a long show keeps no
    // memory for the tracks that are over.
    std::vector<uint8_t>().swap(m_frameBuffer);
    m_inputCopies.clear();
    m_inputCopies.shrink_to_fit();
    m_inputIdentities.clear();
    m_eMix = EMix::none;
    m_bComputedKenBurns = false;
    std::vector<uint8_t>().swap(m_kenBurnsPicture);
    m_inputsToUpload.fill(false);
    m_bFrameKept = false;
    m_bRepeated = false;
    m_bFrameUnseen = false;
    m_bShadersReadTime = false;
    rewind();
    m_bOpen = false;
}

// Answers a kind of mix only when the frame is made of nothing but two pictures of its own size: a
// known computed name, exactly the targets direct-image-0 and direct-image-1, both of size frame,
// and no pass with a texture attribute. Otherwise the answer is none and open tries the other
// ways.
CM3DAnimation::EMix CM3DAnimation::computableMix() const {
    const TiXmlElement* root = m_document.RootElement();
    const char* computed = root->Attribute("computed");
    if (!computed) return EMix::none;
    const std::pair<const char*, EMix> mixes[] = {
        {"crossfade", EMix::crossfade}, {"wipe", EMix::wipe}, {"slide", EMix::slide}, {"turn3d", EMix::turn}};
    EMix mix = EMix::none;
    for (const auto& [name, kind] : mixes) {
        if (std::strcmp(computed, name) == 0) mix = kind;
    }
    if (mix == EMix::none) return EMix::none;
    // A display context of the caller's is read by others: the frame must be drawn there.
    if (!mayCompute() || m_nWidth < 1 || m_nHeight < 1) return EMix::none;
    const TiXmlElement* section = root->FirstChildElement("render-targets");
    if (!section) return EMix::none;
    std::array<bool, 2> seen{};
    for (const TiXmlElement* target = section->FirstChildElement("render-target"); target;
         target = target->NextSiblingElement("render-target")) {
        const char* name = target->Attribute("texture");
        const char* size = target->Attribute("size");
        if (!name || !size || std::strcmp(size, "frame") != 0) return EMix::none;
        size_t index = 0;
        while (index < seen.size() && directImageName(int32_t(index)) != name) ++index;
        // For direct-image-1 the search stops at 1. direct-image-2 runs on to 2, the size of the
        // array, and a repeated name finds its place taken; both end in none.
        if (index == seen.size() || seen[index]) return EMix::none;
        seen[index] = true;
    }
    if (!seen[0] || !seen[1]) return EMix::none;
    // A pass that draws into an input would change what is mixed.
    for (const char* list : {"render-instructions", "initial-render-instructions"}) {
        const TiXmlElement* instructions = root->FirstChildElement(list);
        for (const TiXmlElement* pass = instructions ? instructions->FirstChildElement("render-to") : nullptr; pass;
             pass = pass->NextSiblingElement("render-to")) {
            if (pass->Attribute("texture")) return EMix::none;
        }
    }
    return mix;
}

// Index -1 stands before the first frame, so the next step gives frame 0. The frame buffer and the
// kept inputs are not touched. It works on a closed animation too, where the animator is null.
void CM3DAnimation::rewind() {
    m_nFrameIndex = -1;
    if (m_pAnimator) m_pAnimator->reset();
    rewindVideoClips();
}

// Null until buildScene has set the display context, and again after close.
peru::P<m3d::ISurface> CM3DAnimation::getFrameImage() const {
    return m_pDisplayContext ? m_pDisplayContext->getSurface() : nullptr;
}

void CM3DAnimation::readRenderTargets(const TiXmlElement* root) {
    const TiXmlElement* section = root->FirstChildElement("render-targets");
    if (!section) return;
    m_nDirectImageCount = 0;
    for (const TiXmlElement* target = section->FirstChildElement("render-target"); target;
         target = target->NextSiblingElement("render-target")) {
        const char* name = target->Attribute("texture");
        if (!name) throw CError(2, target, "texture");
        const bool directImage = std::strncmp(name, "direct-image", 12) == 0;
        if (directImage) ++m_nDirectImageCount;
        int32_t width = 512;
        int32_t height = 512;
        const char* sizeText = target->Attribute("size");
        if (sizeText && std::strcmp(sizeText, "frame") == 0) {
            // The frame's own pixels: a picture handed in goes in one to one and is
            // drawn back one to one, with nothing scaled on either way.
            width = m_nWidth;
            height = m_nHeight;
        } else {
            int32_t size = 512;
            if (target->QueryIntAttribute("size", &size) != TIXML_SUCCESS) size = 512;
            if (directImage) {
                // An ordinary target keeps its size, 512 by default. A direct image of 512,
                // written or by default, becomes 1024, and the limits of the context replace
                // either: with limits of 2048 and 1024 even a size of 256 becomes 1024.
                if (size == 512) size = 1024;
                if (m_pContext && m_pContext->getSizeLimitX() > 0 && m_pContext->getSizeLimitY() > 0) {
                    size = std::min(m_pContext->getSizeLimitX(), m_pContext->getSizeLimitY());
                }
            }
            width = size;
            height = size;
        }
        // A target without pixels cannot be drawn into or read.
        if (width < 1 || width > 16384 || height < 1 || height > 16384) throw CError(3, target, "size");
        peru::P<m3d::ITextureDisplayContext> context = m_pDevice->createTextureDisplayContext();
        context->setSize(width, height);
        addRenderTarget(name, context.get());
        auto clear = peru::makeObject<m3d::CClearInstructions>(0u);
        readClearColour(target, "initial-color", *clear);
        m_pDevice->setDisplayContext(context.get());
        m_pDevice->clear(*clear);
    }
}

// A name used twice leads to the later target, while the two lists keep both, so the lists may be
// longer than the map.
void CM3DAnimation::addRenderTarget(const std::string& name, m3d::ITextureDisplayContext* context) {
    peru::P<m3d::CVirtualTexture> texture = context->getTexture();
    m_renderTargets[name] = {context, texture};
    m_renderTargetContexts.emplace_back(context);
    m_renderTargetTextures.push_back(texture);
}

m3d::ITextureDisplayContext* CM3DAnimation::findRenderTarget(const std::string& name) const {
    auto found = m_renderTargets.find(name);
    return found == m_renderTargets.end() ? nullptr : found->second.first.get();
}

CM3DViewport* CM3DAnimation::findViewport(const std::string& name) const {
    auto found = m_viewportMap.find(name);
    return found == m_viewportMap.end() ? nullptr : found->second.get();
}

// At least one viewport is required. The worlds must have been read before, since makeViewport is
// handed a check for their names.
void CM3DAnimation::readViewports(const TiXmlElement* root) {
    const TiXmlElement* section = root->FirstChildElement("viewports");
    if (!section) throw CError(0, root, "viewports");
    if (!section->FirstChildElement("viewport")) throw CError(0, section, "viewport");
    for (const TiXmlElement* element = section->FirstChildElement("viewport"); element;
         element = element->NextSiblingElement("viewport")) {
        peru::P<CM3DViewport> viewport =
            makeViewport(element, [this](const std::string& world) { return findWorld(world) != nullptr; });
        m_viewports.push_back(viewport);
        m_viewportMap[element->Attribute("name")] = viewport;
    }
    m_viewportVariables.clear();
    for (const auto& [name, viewport] : m_viewportMap) {
        // The names are joined once here, so that a pass builds no strings: a viewport called main
        // gives pixelWidth_main and pixelHeight_main. The bare pointers rest on the references in
        // m_viewportMap.
        m_viewportVariables.push_back({"pixelWidth_" + name, "pixelHeight_" + name, viewport.get()});
    }
}

// False means only that the section is absent, which is an error for the regular instructions but
// not for the initial ones. A section without a pass, or with a faulty one, throws, and passes
// read before the fault stay in the list.
bool CM3DAnimation::readRenderInstructions(const TiXmlElement* root, RenderInstructions& list,
                                           const char* elementName) {
    const TiXmlElement* section = root->FirstChildElement(elementName);
    if (!section) return false;
    if (!section->FirstChildElement("render-to")) throw CError(0, section, "render-to");
    for (const TiXmlElement* element = section->FirstChildElement("render-to"); element;
         element = element->NextSiblingElement("render-to")) {
        SRenderInstruction instruction;
        readClearColour(element, "clear-color", *instruction.clear);
        if (element->Attribute("clear-depth")) {
            instruction.clear->m_nFlags |= m3d::CClearInstructions::kClearDepth;
            double depth = 1.0;
            // A value that is no number still asks for a depth clear, with m_dDepth left as it
            // was.
            if (element->QueryDoubleAttribute("clear-depth", &depth) == TIXML_SUCCESS) {
                instruction.clear->m_dDepth = depth;
            }
        }
        // With both attributes present, buffer wins. It leaves texture empty, which is how
        // executeRenderInstructions recognises a pass to the back buffer.
        if (const char* buffer = element->Attribute("buffer")) {
            if (std::strcmp(buffer, "back") != 0) throw CError(3, element, "buffer");
            instruction.buffer = buffer;
        } else if (const char* texture = element->Attribute("texture")) {
            // A pass into a target that does not exist would have nowhere to draw.
            if (!findRenderTarget(texture)) throw CError(3, element, "texture");
            instruction.texture = texture;
        } else {
            throw CError(2, element, "buffer/texture");
        }
        const char* viewport = element->Attribute("viewport");
        if (!viewport) throw CError(2, element, "viewport");
        if (!findViewport(viewport)) throw CError(3, element, "viewport");
        instruction.viewport = viewport;
        list.push_back(std::move(instruction));
    }
    return true;
}

// Runs the passes in list order, so a later pass can use a texture that an earlier one has drawn.
// For each it binds and clears the target, fits the viewport to it, hands matrices and pixel sizes
// to the variables of the world and draws.
void CM3DAnimation::executeRenderInstructions(const RenderInstructions& list) {
    CSceneLock lock(m_pMutex.get());
    // An animation opened without a scene gets it the first time it is drawn; one that
    // cannot be built leaves the animation closed, as a failed open does.
    if (!m_bHasScene) {
        try {
            buildScene();
        } catch (...) {
            close();
            throw;
        }
    }
    // Comes after the build, since the render targets must exist, and before the first pass, which
    // may read them.
    uploadPendingInputs();
    for (const SRenderInstruction& instruction : list) {
        int32_t width = m_nWidth;
        int32_t height = m_nHeight;
        if (peru::P<m3d::ISurface> frame = getFrameImage()) {
            width = frame->getWidth();
            height = frame->getHeight();
        }
        float texelWidth = 1.0f / float(width);
        float texelHeight = 1.0f / float(height);
        if (!instruction.texture.empty()) {
            auto found = m_renderTargets.find(instruction.texture);
            if (found == m_renderTargets.end()) throw CError(3, nullptr, "texture");
            m3d::ITextureDisplayContext* target = found->second.first.get();
            m_pDevice->setDisplayContext(target);
            peru::P<m3d::ISurface> image = target->getSurface();
            width = image->getWidth();
            height = image->getHeight();
            peru::P<m3d::IBaseTexture> texture = target->getTexture()->getTexture();
            // Taken from the texture and not the surface, as the two may differ: 720 pixels in a
            // texture 1024 wide step by 1/1024.
            texelWidth = 1.0f / float(texture->getWidth());
            texelHeight = 1.0f / float(texture->getHeight());
        } else {
            m_pDevice->setDisplayContext(m_pDisplayContext.get());
        }
        m_pDevice->setViewport(0, 0, uint32_t(width), uint32_t(height));
        m_pDevice->clear(*instruction.clear);

        CM3DViewport* viewport = findViewport(instruction.viewport);
        // Set for each pass before the viewport is asked for anything, because passes with targets
        // of different sizes may share one viewport.
        viewport->setTarget(width, height, texelWidth, texelHeight);
        m3d::CWorldTree* world = findWorld(viewport->getWorldName());
        m3d::COutputParams* outputs = instruction.outputs.get();
        outputs->setDepthTest(!viewport->isZTestDisabled());
        outputs->setAlphaBlend(true);
        outputs->setSourceBlend(m3d::kBlendSourceAlpha);
        // New pixels are weighted by their alpha and old ones by the rest: alpha 0.25 gives a
        // quarter of the new and three quarters of the old.
        outputs->setDestinationBlend(m3d::kBlendInverseSourceAlpha);

        peru::P<m3d::IVariables> variables = world->getNodeVariables();
        ttm::TMatrix44f matrix;
        viewport->getProjection(matrix);
        variables->getMatrix(m3d::kProjectionTransform)->setValue(matrix);
        viewport->getViewTransform(matrix);
        variables->getMatrix(m3d::kViewTransform)->setValue(matrix);
        const float pixelWidth = viewport->getTexelWidth();
        const float pixelHeight = viewport->getTexelHeight();
        variables->getFloat("pixelWidth")->setValue(pixelWidth);
        variables->getFloat("pixelHeight")->setValue(pixelHeight);
        for (const SViewportVariables& other : m_viewportVariables) {
            variables->getFloat(other.width.c_str())->setValue(other.viewport->getTexelWidth());
            variables->getFloat(other.height.c_str())->setValue(other.viewport->getTexelHeight());
        }
        renderWorld(outputs, pixelWidth, pixelHeight, world);
        m_pDevice->endScene();
    }
}

void CM3DAnimation::renderWorld(const m3d::IOutputParams* outputs, float pixelWidth, float pixelHeight,
                                m3d::CWorldTree* world) {
    // Made at the first draw and then reused. The cast below relies on m_pDrawPass holding nothing
    // but a CAnimationDrawPass.
    if (!m_pDrawPass) m_pDrawPass = std::make_unique<CAnimationDrawPass>();
    auto& pass = static_cast<CAnimationDrawPass&>(*m_pDrawPass);
    pass.setPixelSize(pixelWidth, pixelHeight);
    pass.draw(*world, outputs);
}

// The time is remembered so that a scene built later can start at it. Progress is the share of the
// duration, 2.5 of 10 seconds giving 0.25. It is not clamped, so the step that reports the end
// gives 1 or more. Without a scene the world list is empty and only the two members change.
void CM3DAnimation::setTimeVariables(double seconds) {
    m_dTimeSet = seconds;
    m_fProgress = float(seconds / m_dDuration);
    for (const peru::P<m3d::CWorldTree>& world : m_worlds) {
        peru::P<m3d::IVariables> variables = world->getNodeVariables();
        variables->getFloat("time_0_X")->setValue(float(seconds));
        variables->getFloat("time_0_1")->setValue(m_fProgress);
        variables->getFloat("texture0")->setValue(0.0f);
        variables->getFloat("texture1")->setValue(1.0f);
        variables->getFloat("texture2")->setValue(2.0f);
        variables->getFloat("texture3")->setValue(3.0f);
    }
}

}  // namespace reelforge
