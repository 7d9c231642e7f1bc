// The plug-in modules "ffmpeg05" and "wmf": their node types, descriptions and the file
// types their decoders read. Linking this library registers them with the core's module
// registry.
#pragma once

namespace plexo::ffmpeg {

// Registers both modules; called once by the library itself, harmless to call again.
void registerModules();

} // namespace plexo::ffmpeg
