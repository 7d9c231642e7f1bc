// The decoder node ("ffmpeg05.decoder", "wmf.decoder"): opens the file named by the "read"
// command on "<type>.commandin" and sends decoded pictures on "<type>.video.0" and samples on
// "<type>.audio.0". Times count from the file's start. The node command "skiptotime" seeks and
// decodes forward to the exact time.
#pragma once

#include "MediaNode.h"

namespace plexo::ffmpeg {

std::unique_ptr<NodeBehaviour> makeDecoder(Node& node, const std::string& type);

} // namespace plexo::ffmpeg
