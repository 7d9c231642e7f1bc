// An engine node that counts the packets it fills, so that the encoding
// commands can tell how many frames or chunks went to the encoder.
#pragma once

#include "engine/media/ExtractorPlexoNodes.h"

namespace reelforge_cli {

template <class Node>
class CCountingNode : public Node {
public:
    using Node::Node;
    int count = 0;

protected:
    void fillPacket(PlexoTable* packet) override {
        ++count;
        Node::fillPacket(packet);
    }
};

}  // namespace reelforge_cli
