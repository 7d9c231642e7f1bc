// Writes frames handed to it one by one into an MPEG-2 video file: the
// engine's caches encode an animation while it is being played.
#pragma once

#include "engine/video/Animation.h"
#include "engine/media/PlexoWrappers.h"

#include "base/object/Pointer.h"

#include <string>

namespace reelforge {

class CAnimationPushEncoder : public peru::CObject {
public:
    CAnimationPushEncoder(PlexoContext* context, const std::string& fileName, IAnimationExtractor* extractor);
    ~CAnimationPushEncoder() override;
    CAnimationPushEncoder(const CAnimationPushEncoder&) = delete;
    CAnimationPushEncoder& operator=(const CAnimationPushEncoder&) = delete;

    // Builds the graph unless it is running.
    void start();
    // Encodes the extractor's current frame; starts the graph first when needed.
    void pushFrame();
    // Ends the stream and waits until the file is written; a later start writes it anew.
    void stop();
    bool isStarted() const { return m_bStarted; }
    PlexoGraph* getGraph() const { return m_pGraph; }

    // The "write" command's table for this extractor and file name; a new table for the caller.
    static PlexoTable* describeOutput(PlexoContext* context, IAnimationExtractor& extractor,
                                      const std::string& fileName);

private:
    void buildGraph();
    void releaseGraph();
    void push(PlexoTable* packet);
    void workUntilFinished();

    PlexoContext* m_pContext;
    peru::P<IAnimationExtractor> m_pExtractor;
    PlexoGraph* m_pGraph = nullptr;
    peru::P<CPlexoNode> m_pNode;
    std::string m_sFileName;
    bool m_bStarted = false;
};

}  // namespace reelforge
