// A pass-through node of the application's own in every video chain: it hands
// each packet on by reference, reports the presentation time and now and then
// a preview picture to a progress listener, and fails the work step once the
// listener reports an abort.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <plexo.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/production/mge/Encoder.h"

namespace mge {

class CPlexoStatusNode : public peru::CObject {
public:
    // Registers a plug-in of that name in the context; graphs then create the
    // node with plexo_graphDirectCreateNode under the same name.
    CPlexoStatusNode(PlexoContext* context, const std::string& name);
    ~CPlexoStatusNode() override;
    CPlexoStatusNode(const CPlexoStatusNode&) = delete;
    CPlexoStatusNode& operator=(const CPlexoStatusNode&) = delete;

    void setListener(IEncodeProcessListener* listener) { m_pListener = listener; }
    const std::string& getName() const { return m_sName; }
    PlexoID getNodeID() const { return m_nNodeID; }
    int32_t getPictureCounter() const { return m_nPictureCounter; }

    // One step: moves at most one packet; 0 fails the graph's step.
    int work(PlexoNode* node);

private:
    static PlexoID onCreateNode(PlexoPlugin* plugin, PlexoGraph* graph);
    static void onPluginRelease(PlexoPlugin* plugin);
    static int onWork(PlexoNode* node);
    static void onNodeRelease(PlexoNode* node);
    static int onInputConnected(PlexoPort* port, PlexoConnector* connector);
    static int onOutputConnected(PlexoPort* port, PlexoConnector* connector);

    PlexoID createNode(PlexoGraph* graph);
    // The listener's preview of a 32-bit frame, or of a 4:2:0 one turned into 32 bits.
    void reportPicture(PlexoTable* packet, int64_t width);
    void reportPlanarPicture(PlexoTable* packet, int64_t width);
    PlexoPort* addPort(PlexoNode* node, int output, PlexoPortConnectFunc connected);
    void releaseQueues();

    std::string m_sName;
    PlexoContext* m_pContext;
    PlexoList* m_pDescription = nullptr;
    PlexoPort* m_pInputPort = nullptr;
    PlexoID m_nNodeID = 0;
    PlexoList* m_pInputQueue = nullptr;
    PlexoList* m_pOutputQueue = nullptr;
    peru::P<IEncodeProcessListener> m_pListener;
    bool m_bEndOfStream = false;
    int32_t m_nPictureCounter = 0;
    // The last preview made of a 4:2:0 frame, 32 bits a pixel.
    std::vector<uint8_t> m_preview;

    static constexpr const char* kRawVideo = "ffmpeg.rawvideo";
    static constexpr const char* kPlanar420 = "yuv420p";
};

}  // namespace mge
