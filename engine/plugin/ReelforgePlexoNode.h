// The engine's frame and sound sources lent to the application's media graphs:
// an animation or audio extractor built from an XML track description, served
// by an engine node added to the application's graph. The application connects
// the node's output port into its own encoder graph.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/reelforge.h"

#include <plexo.h>

#include <cstdint>
#include <memory>

namespace reelforge {

class CClipFactory;
class CPictureShare;
class CPlexoNode;

class IReelforgePlexoNode : public virtual peru::IBase {
public:
    // The node's output port in the application's graph; 0 when it has none.
    virtual PlexoID getPortHandle() = 0;
};

class CReelforgePlexoNode : public peru::CObject, public virtual IReelforgePlexoNode {
public:
    // factory: whatever made the node's extractor, kept so that its resources stay alive;
    // framesAhead: how far a frame source is read ahead, into a ring of ringSlots frames (0 for sound).
    CReelforgePlexoNode(CPlexoNode* node, peru::IBase* factory, int32_t framesAhead = 0, int32_t ringSlots = 0);
    ~CReelforgePlexoNode() override;
    CReelforgePlexoNode(const CReelforgePlexoNode&) = delete;
    CReelforgePlexoNode& operator=(const CReelforgePlexoNode&) = delete;

    PlexoID getPortHandle() override;
    CPlexoNode* getNode() const { return m_pNode.get(); }
    int32_t getFramesAhead() const { return m_nFramesAhead; }
    int32_t getRingSlots() const { return m_nRingSlots; }
    // Held while the node lives: the pictures its job's sources decode.
    void holdPictures(std::shared_ptr<CPictureShare> share) { m_pPictures = std::move(share); }
    const std::shared_ptr<CPictureShare>& getPictures() const { return m_pPictures; }

private:
    peru::P<CPlexoNode> m_pNode;
    peru::P<peru::IBase> m_pFactory;
    int32_t m_nFramesAhead;
    int32_t m_nRingSlots;
    std::shared_ptr<CPictureShare> m_pPictures;
};

// Frames read ahead for a frame of width x height: fewer for large frames.
int32_t getFramesAheadForSize(int32_t width, int32_t height);

// Null when the description has no root element. Errors of the factories are raised.
peru::P<CReelforgePlexoNode> createAnimationPlexoNode(CClipFactory& clips, PlexoGraph* graph,
                                                      const SAnimationNodeRequest& request);
peru::P<CReelforgePlexoNode> createAudioPlexoNode(CClipFactory& clips, PlexoGraph* graph,
                                                  const SAudioNodeRequest& request);

}  // namespace reelforge
