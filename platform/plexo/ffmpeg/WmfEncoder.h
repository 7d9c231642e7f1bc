// The Windows Media encoder node ("wmf.encoder"): WMV 8 (wmv2) and WMA 2 (wmav2) in ASF,
// written to the file named by the properties on "wmf.encoder.command.in". With
// "wmf.encoder.video.in.secondpass" connected, the pictures on "wmf.encoder.video.in" are an
// analysis pass whose statistics steer the encoding of the second pass.
#pragma once

#include "MediaNode.h"

namespace plexo::ffmpeg {

std::unique_ptr<NodeBehaviour> makeWmfEncoder(Node& node, const std::string& type);

} // namespace plexo::ffmpeg
