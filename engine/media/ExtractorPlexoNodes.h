// The engine's sources as media-graph nodes: each work call pulls one frame or
// one chunk from an extractor into a packet for the node's one connection,
// until the extractor ends and a single "endofstream" packet has gone out.
#pragma once

#include "engine/video/Animation.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/core/Error.h"
#include "engine/media/PlexoWrappers.h"

#include "base/object/Pointer.h"

namespace reelforge {

class CExtractorPlexoNodeBase : public CPlexoNode {
public:
    CExtractorPlexoNodeBase(const char* name, CPlexoPort* port);
    ~CExtractorPlexoNodeBase() override;

    // Back to idle: a new graph reads the source again from its start.
    void detach() override;
    // 1 when the node worked; 0 with the framework's last error set.
    int work(PlexoNode* node) override;

    bool isOpened() const { return m_bOpened; }
    bool isEndOfStreamSent() const { return m_bEndOfStreamSent; }

protected:
    virtual void openSource() = 0;
    virtual void closeSource() = 0;
    // False at the end of the source.
    virtual bool advanceSource() = 0;
    virtual void fillPacket(PlexoTable* packet) = 0;

private:
    int produce(PlexoNode* node, PlexoList* queue);
    void failWith(PlexoNode* node, const CError* error);

    // The port's description, the template of every packet.
    PlexoTable* m_pDescription = nullptr;
    bool m_bOpened = false;
    bool m_bEndOfStreamSent = false;
};

class CAnimationPlexoNode : public CExtractorPlexoNodeBase {
public:
    explicit CAnimationPlexoNode(IAnimationExtractor* extractor);
    ~CAnimationPlexoNode() override;

    // Stamps the first frame of each run 0 and the rest from there. A movie's
    // first frame lies one frame in, and a file whose pictures begin after its
    // sound shows a gap and a longer length to players.
    void setStartsAtZero(bool on) { m_bStartsAtZero = on; }

protected:
    void openSource() override;
    void closeSource() override { m_pExtractor->close(); }
    bool advanceSource() override { return m_pExtractor->next(); }
    void fillPacket(PlexoTable* packet) override;

private:
    void forgetLastData();

    peru::P<IAnimationExtractor> m_pExtractor;
    // The last frame's data, handed on again for a frame that repeats it.
    PlexoValue* m_pLastData = nullptr;
    bool m_bStartsAtZero = false;
    bool m_bFirstFrame = true;
    double m_dFirstTime = 0.0;
};

class CAudioPlexoNode : public CExtractorPlexoNodeBase {
public:
    explicit CAudioPlexoNode(IAudioExtractor* extractor);

protected:
    void openSource() override { m_pExtractor->open(); }
    void closeSource() override { m_pExtractor->close(); }
    bool advanceSource() override { return m_pExtractor->next(); }
    void fillPacket(PlexoTable* packet) override;

private:
    peru::P<IAudioExtractor> m_pExtractor;
};

}  // namespace reelforge
