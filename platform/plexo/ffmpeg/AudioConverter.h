// The audio converter ("ffmpeg05.audioconvert"), over libswresample: turns samples into the
// "format", "samplerate" and "channels" its output feeds.
#pragma once

#include "MediaNode.h"

namespace plexo::ffmpeg {

std::unique_ptr<NodeBehaviour> makeAudioConverter(Node& node, const std::string& type);

} // namespace plexo::ffmpeg
