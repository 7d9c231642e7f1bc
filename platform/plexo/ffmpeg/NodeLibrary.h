// The makers of the FFmpeg-backed node types. They live in a library of their own,
// libplexo_ffmpeg.so beside libplexo.so, opened when the first such node is made: a program
// that never decodes or encodes never loads FFmpeg and the hundred libraries below it.
#pragma once

#include <memory>
#include <string>

namespace plexo {
class Node;
class NodeBehaviour;
} // namespace plexo

namespace plexo::ffmpeg {

using NodeMaker = std::unique_ptr<NodeBehaviour> (*)(Node&, const std::string&);

// The maker of that name ("Decoder", "Encoder", ...); a library that cannot be opened or a
// name it does not know is a Failure with PLEXO_ERROR_LOADMODULE.
NodeMaker nodeMaker(const char* name);

} // namespace plexo::ffmpeg

// The one function the node library exports.
extern "C" plexo::ffmpeg::NodeMaker plexo_ffmpegNodeMaker(const char* name);
