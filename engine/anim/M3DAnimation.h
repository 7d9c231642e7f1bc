// An animation description (".m3danim") as loaded for one job: the header,
// the job's parameters, the expanded document and the video clips shown on
// its surfaces.
#pragma once

#include <tinyxml.h>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/video/Animation.h"
#include "engine/video/AnimationSequence.h"
#include "engine/core/Context.h"
#include "engine/media/PictureReader.h"
#include "engine/anim/KenBurns.h"
#include "engine/anim/ResourceFactories.h"
#include "engine/anim/Viewports.h"
#include "render3d/Animator.h"
#include "render3d/GpuResources.h"
#include "render3d/RenderDevice.h"
#include "render3d/ResourceStore.h"
#include "render3d/Vocabulary.h"
#include "render3d/WorldDrawPass.h"
#include "render3d/WorldNode.h"

namespace peru {
class IMutex;
}

namespace m3d {
class CTextWorldNode;
class IOutputParams;
}  // namespace m3d

namespace reelforge {

// Raised when no renderer can be made for the engine's graphics adapter choice.
constexpr int32_t kGraphicsNotAvailable = 22;

// The render target the n-th picture handed in goes into.
std::string directImageName(int32_t index);

// Where a frame-sized picture lies in a square direct-image target: scale s, the
// rectangle (x, y, u, c) it covers, letterboxed and centred.
struct SDirectImageRect {
    double scale = 0.0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
SDirectImageRect computeDirectImageRect(int32_t targetWidth, int32_t targetHeight, int32_t frameWidth,
                                        int32_t frameHeight);

// A ".m3danim" animation played as a frame source: whole frames of the caller's rate
// (or the document's), each drawn on demand by the render instructions and read back
// into a buffer of its own.
class CM3DAnimation : public peru::CObject,
                      public virtual IAnimationExtractor,
                      public virtual IM3DTextureFactory,
                      public virtual IM3DShaderFactory,
                      public virtual IM3DVertexBufferFactory {
public:
    // One pass of a render instruction list.
    struct SRenderInstruction {
        std::string viewport;
        peru::P<m3d::CClearInstructions> clear = peru::makeObject<m3d::CClearInstructions>(0u);
        // "back" when the pass draws into the frame by its "buffer" attribute.
        std::string buffer;
        // The render target drawn into; empty: the frame.
        std::string texture;
        // Filled in for every pass; made once so that drawing a frame allocates none.
        peru::P<m3d::COutputParams> outputs = peru::makeObject<m3d::COutputParams>();
    };
    using RenderInstructions = std::vector<SRenderInstruction>;
    // Fills in the renderer to draw with; may throw.
    using RendererSource = std::function<void(peru::P<m3d::IFactory>& backEnd, peru::P<m3d::IRenderDevice>& device)>;

    // One piece of a random playlist: which movie, from where, how long (seconds).
    struct SPlaylistEntry {
        int32_t movie = 0;
        double start = 0.0;
        double length = 0.0;
        bool operator==(const SPlaylistEntry&) const = default;
    };

    // Reads the parameters, the file and its header, and expands the includes.
    // parameters may be null (an empty "video" element stands in).
    CM3DAnimation(IReelforgeContextInt* context, IVideoClipFactory* clipFactory,
                  IStreamDurationReader* durationReader, m3d::IFactory* backEnd, m3d::IRenderDevice* device,
                  peru::IMutex* mutex, const std::string& path, int32_t width, int32_t height,
                  int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                  const TiXmlElement* parameters);
    ~CM3DAnimation() override;

    // "$name" takes the parameter's "uri" value (resolved in turn); text with
    // ':' anywhere, or starting with '#' or '/', stays; the rest is relative
    // to the folder of the description.
    std::string resolveSource(const std::string& reference) const;
    // The "src" of the n-th "movie" parameter; "" when there are fewer.
    std::string getMovieSource(int32_t n) const;
    // The "value" of the first parameter child of that kind and name; "" when none.
    std::string getParameterValue(const std::string& name, const char* kind) const;
    // Replaces every "inc" element by the root of the file it names.
    void expandIncludes();

    // Makes and registers the clips of the "video-clips" section: a texture per
    // clip, drawn by an animation of the animator.
    virtual void readVideoClips(const TiXmlElement* root);
    // Null when the clip's movie was not given.
    peru::P<IAnimationExtractor> makeVideoClip(const TiXmlElement* element, int32_t rateNumerator,
                                               int32_t rateDenominator);
    static int32_t readTextureSize(const TiXmlElement* element, const char* attribute, int32_t fallback);
    // movie -1 cuts from every movie of the job.
    void makeRandomPlaylist(CAnimationPlaylist* playlist, double offset, double length, double maxSourceLength,
                            double clipLength, double minClipLength, int32_t movie);
    // Draws from the thread's generator (Random.h).
    static std::vector<SPlaylistEntry> generatePlaylistEntries(double total, double clipLength,
                                                               const std::vector<double>& sourceLengths);
    peru::P<m3d::ITexture> makeClearTexture(int32_t size);
    // Drops every clip, playlist and clip texture.
    void clearVideoClips();
    // True when every frame is the same picture: nothing is animated, no clip, noise or
    // render target changes it, and no shader reads the time.
    bool isStill() const;
    // Whether a render instruction draws into the named target.
    bool drawsInto(const std::string& target) const;
    // Back to the start of every clip and playlist, keeping their pieces.
    void rewindVideoClips();

    int32_t getVersion() const noexcept { return m_nVersion; }
    // The mode handed to the texture loader: 3 for version 1, else 0.
    int32_t getTextureMode() const noexcept { return m_nTextureMode; }
    int32_t getWidth() const noexcept { return m_nWidth; }
    int32_t getHeight() const noexcept { return m_nHeight; }
    const std::string& getFolder() const noexcept { return m_sFolder; }
    bool isOpen() const noexcept { return m_bOpen; }
    int32_t getFrameIndex() const noexcept { return m_nFrameIndex; }

    const TiXmlElement* getRootElement() const { return m_document.RootElement(); }
    const TiXmlElement& getParameters() const noexcept { return m_parameters; }
    const std::map<std::string, bool>& getBoolParameters() const noexcept { return m_boolParameters; }
    const std::map<std::string, std::string>& getTextParameters() const noexcept { return m_textParameters; }

    // Null for a clip that was not made.
    m3d::CVirtualTexture* findVideoClipTexture(const std::string& name) const;
    const std::vector<peru::P<m3d::CVirtualTexture>>& getVideoClipTextures() const noexcept {
        return m_videoClipTextures;
    }
    const std::vector<peru::P<IAnimationExtractor>>& getRewindList() const noexcept { return m_rewindList; }
    // Made by the first reader that needs it.
    m3d::CAnimator* getAnimator();
    m3d::CResourceStore* getResourceStore() const noexcept { return m_pStore.get(); }
    m3d::IRenderDevice* getRenderDevice() const noexcept { return m_pDevice.get(); }

    // Builds the scene: clips, worlds, render targets, viewports and both
    // instruction lists, then runs the initial list. A failure leaves the
    // animation closed with everything it built freed. A document whose root says
    // "computed" gets no scene where the processor makes the same frames: "picture"
    // copies its frame-sized picture into the frame once, "crossfade" mixes the two
    // pictures handed in. Neither applies with a display context of the caller's.
    void open() override;
    // Opens with the scene built in every case, for a caller that draws it itself.
    void openScene();
    // Whether the scene is built.
    bool hasScene() const noexcept { return m_bHasScene; }
    // Where the renderer comes from when the constructor was given none: asked the
    // first time a scene is built.
    void takeRendererFrom(RendererSource source) { m_rendererSource = std::move(source); }
    // Frees the scene; the document stays loaded.
    void close() override;
    // Starts decoding the document's pictures on threads of their own; open takes
    // them over instead of reading the files again. Nothing to do once open.
    void prepare() override;
    // Frame -1, the animator and the clips back at their start.
    void rewind() override;
    // Rewinds, then steps (drawing nothing) until the time reaches seconds.
    void seek(double seconds, bool flag) override;
    // Opens when needed, then steps one frame; false once the time reaches the duration.
    bool next() override;
    double getTime() override;
    double getFrameDuration() override;
    double getDuration() override { return m_dDuration; }

    int32_t getFrameWidth() override { return m_nWidth; }
    int32_t getFrameHeight() override { return m_nHeight; }
    int32_t getPixelAspectX() override { return m_nPixelAspectX; }
    int32_t getPixelAspectY() override { return m_nPixelAspectY; }
    int32_t getFrameRateNumerator() override { return m_nRateNumerator; }
    int32_t getFrameRateDenominator() override { return m_nRateDenominator; }
    // Draws the current frame and reads it back, under the factory's mutex, into the
    // animation's own buffer: byte 0 blue, top row first, stride width * 4. It stays
    // valid after releaseFrameBuffer, up to the next call.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    bool repeatsLastFrame() override { return m_bRepeated; }
    void releaseFrameBuffer() override {}
    // The number of "direct-image" targets.
    int32_t getInputCount() override { return m_nDirectImageCount; }
    // Puts a frame-sized picture into the target "direct-image-<index>", scaled into
    // its rectangle (computeDirectImageRect); the rest of the target becomes 0. Bilinear
    // for an engine context of type 0 or none, nearest neighbour otherwise. An index
    // without such a target changes nothing.
    void setInputImage(int32_t index, const uint8_t* pixels, int32_t stride) override;
    // A frame of the identity the kept copy of the index was made from is passed over unread.
    void setInputFrame(int32_t index, const uint8_t* pixels, int32_t stride, uint64_t identity) override;

    // One frame on: resets the nodes below each world's root, sets the time variables,
    // steps the animator and lets the nodes update.
    virtual bool advanceFrame();
    // A display context to draw the frame into in place of one of its own
    // (held until replaced); takes effect at the next open.
    void setDisplayContext(m3d::IDisplayContext* context) { m_pExternalDisplayContext = context; }

    // IM3DTextureFactory, IM3DShaderFactory, IM3DVertexBufferFactory
    peru::P<m3d::CVirtualTexture> createTexture(const TiXmlElement* element) override;
    peru::P<m3d::IShaderProgram> createShaderProgram(const TiXmlElement* element) override;
    peru::P<m3d::IVertexBuffer> createVertexBuffer() override;
    // A text node under parent, configured from a "text" element.
    virtual peru::P<m3d::CTextWorldNode> readText(const TiXmlElement* element, m3d::IWorldNodeContainer* parent);
    // Separable blur of 32-bit pixels in place; radius below 1 does nothing.
    static void blurRGBA(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t radius);
    // The integer weights -radius..radius of that blur.
    static std::vector<int32_t> blurWeights(int32_t radius);

    // Render targets, viewports and instruction lists.
    virtual void readRenderTargets(const TiXmlElement* root);
    virtual void addRenderTarget(const std::string& name, m3d::ITextureDisplayContext* context);
    virtual void readViewports(const TiXmlElement* root);
    virtual bool readRenderInstructions(const TiXmlElement* root, RenderInstructions& list, const char* elementName);
    virtual void executeRenderInstructions(const RenderInstructions& list);
    virtual void renderWorld(const m3d::IOutputParams* outputs, float pixelWidth, float pixelHeight,
                             m3d::CWorldTree* world);
    // "time_0_X", "time_0_1" and "texture0".."texture3" in every world.
    void setTimeVariables(double seconds);

    // Worlds.
    virtual void readWorlds(const TiXmlElement* root);
    void readFloatVariables(const TiXmlElement* element, m3d::IVariables* variables);
    void readTransforms(const TiXmlElement* element, m3d::IWorldNode* node);
    void readLinearAnimations(const TiXmlElement* element, m3d::IWorldNode* node);

    // Null for a name never registered.
    m3d::ITextureDisplayContext* findRenderTarget(const std::string& name) const;
    int32_t getDirectImageCount() const noexcept { return m_nDirectImageCount; }
    CM3DViewport* findViewport(const std::string& name) const;
    const std::vector<peru::P<CM3DViewport>>& getViewports() const noexcept { return m_viewports; }
    m3d::CWorldTree* findWorld(const std::string& name) const;
    const std::vector<peru::P<m3d::CWorldTree>>& getWorlds() const noexcept { return m_worlds; }
    const RenderInstructions& getRenderInstructions() const noexcept { return m_renderInstructions; }
    const RenderInstructions& getInitialRenderInstructions() const noexcept { return m_initialInstructions; }
    // The animation's own frame; made by open.
    m3d::IDisplayContext* getDisplayContext() const noexcept { return m_pDisplayContext.get(); }
    peru::P<m3d::ISurface> getFrameImage() const;
    std::size_t getVertexBufferCount() const noexcept { return m_vertexBuffers.size(); }
    std::size_t getWorldContainerCount() const noexcept { return m_worldContainers.size(); }

protected:
    // The picture reader of a "static-src" path.
    virtual peru::P<CFreeImageImageReader> makePictureReader(const std::string& path);
    // The frame the per-frame list draws into when a pass names no target.
    virtual peru::P<m3d::IDisplayContext> makeDisplayContext();

private:
    // A picture decoded ahead of open, by its "texture" element.
    struct SPreparedPicture {
        peru::P<CFreeImageImageReader> reader;
        std::future<void> decoded;
        int32_t limitX = 0;
        int32_t limitY = 0;
    };
    // The reader of a "static-src" texture element, set up for the frame and the
    // context's size limit (returned in limitX, limitY: 0 for none).
    peru::P<CFreeImageImageReader> makeConfiguredPictureReader(const TiXmlElement* element,
                                                               const std::string& resolved, int32_t& limitX,
                                                               int32_t& limitY);
    // Waits for the pictures still being decoded and frees them.
    void dropPreparedPictures();
    // Puts a frame-sized picture into the named direct-image target.
    void uploadInputImage(const std::string& name, const uint8_t* pixels, int32_t stride);
    // Hands the renderer the inputs kept for the mix since they last changed.
    void uploadPendingInputs();
    // The two-picture mixes made on the processor.
    enum class EMix { none, crossfade, wipe, slide, turn };
    // How the frame may be mixed on the processor: the root's "computed" names the
    // mix, its only targets are the two inputs, of the frame's size, no pass draws
    // into them, and the frame is the animation's own; none otherwise.
    EMix computableMix() const;
    // Whether a computed frame may stand in for the scene's.
    bool mayCompute() const noexcept { return !m_pExternalDisplayContext && !m_bSceneWanted; }
    // For a root "computed" as "picture": the picture read straight into the frame
    // buffer. False, with nothing kept, where it must be drawn after all.
    bool computePicture();
    // For a root "computed" as "kenburns": the picture kept to be panned and zoomed on
    // the processor frame by frame. False where it must be drawn: a view that zooms
    // out, or what computePicture falls back for.
    bool computeKenBurns();
    // The first picture of a root computed as kind, read at the frame's size and made
    // opaque into pixels; false, with pixels unchanged, where it must be drawn.
    bool readComputedPicture(const char* kind, std::vector<uint8_t>& pixels);
    // Gets the renderer from its source when there is none yet; CError 22 without one.
    void bindRenderer();
    // Builds the scene and runs the initial list (under the mutex).
    void buildScene();

    std::string resolve(const std::string& reference, std::vector<std::string>& resolving) const;
    // The engine context for a clip source; "#" sources get one of their own.
    peru::P<IReelforgeContextInt> contextForSource(const std::string& source) const;
    void registerClip(const std::string& name, int32_t size, IAnimationExtractor* clip);

    peru::P<IReelforgeContextInt> m_pContext;
    peru::P<IVideoClipFactory> m_pClipFactory;
    peru::P<IStreamDurationReader> m_pDurationReader;
    peru::P<m3d::IFactory> m_pBackEnd;
    peru::P<m3d::IRenderDevice> m_pDevice;
    peru::P<peru::IMutex> m_pMutex;
    peru::P<m3d::CAnimator> m_pAnimator;
    RendererSource m_rendererSource;

    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nRateNumerator;
    int32_t m_nRateDenominator;
    int32_t m_nPixelAspectX;
    int32_t m_nPixelAspectY;
    int32_t m_nFrameIndex = -1;
    int32_t m_nVersion = 1;
    int32_t m_nTextureMode = 3;
    double m_dDuration = 0.0;
    bool m_bOpen = false;
    bool m_bHasScene = false;
    // openScene asked for the scene: nothing is computed.
    bool m_bSceneWanted = false;
    std::string m_sFolder;

    TiXmlElement m_parameters{"video"};
    std::map<std::string, bool> m_boolParameters;
    std::map<std::string, std::string> m_textParameters;

    std::vector<peru::P<m3d::CVirtualTexture>> m_videoClipTextures;
    std::map<std::string, peru::P<m3d::CVirtualTexture>> m_videoClipMap;
    std::vector<peru::P<IAnimationExtractor>> m_rewindList;

    peru::P<m3d::CResourceStore> m_pStore;
    peru::P<m3d::IDisplayContext> m_pDisplayContext;
    peru::P<m3d::IDisplayContext> m_pExternalDisplayContext;
    std::vector<peru::P<m3d::IVertexBuffer>> m_vertexBuffers;
    std::vector<peru::P<m3d::ITexture>> m_noiseTextures;
    std::map<std::string, peru::P<m3d::CVirtualTexture>> m_noiseMap;
    std::map<std::string, std::pair<peru::P<m3d::ITextureDisplayContext>, peru::P<m3d::CVirtualTexture>>>
        m_renderTargets;
    std::vector<peru::P<m3d::ITextureDisplayContext>> m_renderTargetContexts;
    std::vector<peru::P<m3d::CVirtualTexture>> m_renderTargetTextures;
    int32_t m_nDirectImageCount = 0;
    std::vector<peru::P<CM3DViewport>> m_viewports;
    std::map<std::string, peru::P<CM3DViewport>> m_viewportMap;
    // "pixelWidth_<name>" and "pixelHeight_<name>" of every viewport, in name order.
    struct SViewportVariables {
        std::string width;
        std::string height;
        CM3DViewport* viewport;
    };
    std::vector<SViewportVariables> m_viewportVariables;
    // Kept between frames so its stacks keep their storage.
    std::unique_ptr<m3d::CWorldDrawPass> m_pDrawPass;
    RenderInstructions m_renderInstructions;
    RenderInstructions m_initialInstructions;
    std::vector<peru::P<m3d::CWorldTree>> m_worlds;
    std::map<std::string, peru::P<m3d::CWorldTree>> m_worldMap;
    std::vector<peru::P<m3d::CWorldNodeContainer>> m_worldContainers;

    // The nodes right below each world's root, worlds in name order; made by open.
    std::vector<peru::P<m3d::CWorldNode>> m_rootNodes;
    std::vector<uint8_t> m_frameBuffer;
    // The frame buffer holds a frame drawn since open; a still animation shows it again.
    bool m_bFrameKept = false;
    // The last getFrameBuffer gave the kept frame again, undrawn.
    bool m_bRepeated = false;
    // The kept frame was made by open and not given yet: its first showing is no repeat.
    bool m_bFrameUnseen = false;
    // A shader of the animation reads the time variables.
    bool m_bShadersReadTime = false;
    // The pictures last handed in per "direct-image-<index>" target, to pass over one
    // handed in again unchanged.
    std::vector<std::vector<uint8_t>> m_inputCopies;
    // The identity of the frame each kept copy holds; 0 where none was given.
    std::vector<uint64_t> m_inputIdentities;
    // Whether the kept copy of the index is the frame of that identity; then records it.
    bool keepsFrame(size_t index, uint64_t identity) const;
    void keptFrame(size_t index, uint64_t identity);
    // Transition frames are mixed from the two kept inputs without the renderer, unless none.
    EMix m_eMix = EMix::none;
    bool computesMix() const noexcept { return m_eMix != EMix::none; }
    // Frames are panned and zoomed from the kept picture without the renderer.
    bool m_bComputedKenBurns = false;
    std::vector<uint8_t> m_kenBurnsPicture;
    SKenBurnsView m_kenBurnsStart;
    SKenBurnsView m_kenBurnsEnd;
    // Kept inputs the targets do not hold yet; drawing uploads them first.
    std::array<bool, 2> m_inputsToUpload{};
    // "time_0_1" as last set.
    float m_fProgress = 0.0f;
    // The time last set, for a scene built after it.
    double m_dTimeSet = 0.0;

    std::map<const TiXmlElement*, SPreparedPicture> m_preparedPictures;
    bool m_bPrepared = false;

    TiXmlDocument m_document;
};

}  // namespace reelforge
