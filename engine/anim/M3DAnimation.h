// An animation description (".m3danim") as loaded for one job: the header,
// the job's parameters, the expanded document and the video clips shown on
// its surfaces.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/Animation.h"
#include "engine/AnimationSequence.h"
#include "engine/Context.h"
#include "render3d/Animator.h"
#include "render3d/GpuResources.h"
#include "render3d/RenderDevice.h"
#include "render3d/Vocabulary.h"

namespace peru {
class IMutex;
}

namespace reelforge {

class CM3DAnimation : public peru::CObject {
public:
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
    // Back to the start of every clip and playlist, keeping their pieces.
    void rewindVideoClips();

    double getDuration() const noexcept { return m_dDuration; }
    int32_t getVersion() const noexcept { return m_nVersion; }
    // The mode handed to the texture loader: 3 for version 1, else 0.
    int32_t getTextureMode() const noexcept { return m_nTextureMode; }
    int32_t getFrameRateNumerator() const noexcept { return m_nRateNumerator; }
    int32_t getFrameRateDenominator() const noexcept { return m_nRateDenominator; }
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

private:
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
    std::string m_sFolder;

    TiXmlElement m_parameters{"video"};
    std::map<std::string, bool> m_boolParameters;
    std::map<std::string, std::string> m_textParameters;

    std::vector<peru::P<m3d::CVirtualTexture>> m_videoClipTextures;
    std::map<std::string, peru::P<m3d::CVirtualTexture>> m_videoClipMap;
    std::vector<peru::P<IAnimationExtractor>> m_rewindList;

    TiXmlDocument m_document;
};

}  // namespace reelforge
