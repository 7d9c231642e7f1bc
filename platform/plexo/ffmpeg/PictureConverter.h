// Picture nodes over libswscale: the image converter ("ffmpeg05.imageconverter") turns
// pictures into the "format" its output feeds; the image resizer ("ffmpeg05.imageresizer")
// scales them to the "width" and "height" its output feeds. The frame-rate converter
// ("framerateconvert") drops and repeats pictures to the "framerate" its output feeds.
#pragma once

#include "MediaNode.h"

namespace plexo::ffmpeg {

std::unique_ptr<NodeBehaviour> makeImageConverter(Node& node, const std::string& type);
std::unique_ptr<NodeBehaviour> makeImageResizer(Node& node, const std::string& type);
std::unique_ptr<NodeBehaviour> makeFrameRateConverter(Node& node, const std::string& type);

} // namespace plexo::ffmpeg
