// The frame layout the engine and the application hand each other through the
// framework's tables: RGB with four bytes a pixel, blue first in memory.
#pragma once

#include <plexo.h>

namespace plexo {

// Sets the format and its bit layout; false when a key cannot be set.
inline bool describeXrgb32(PlexoTable* table) {
    return plexo_tableSetString(table, "format", "rgb.interleaved") && plexo_tableSetInt(table, "bitsperpixel", 32) &&
           plexo_tableSetInt(table, "rgb.bits.r", 8) && plexo_tableSetInt(table, "rgb.bits.g", 8) &&
           plexo_tableSetInt(table, "rgb.bits.b", 8) && plexo_tableSetInt(table, "rgb.offset.r", 16) &&
           plexo_tableSetInt(table, "rgb.offset.g", 8) && plexo_tableSetInt(table, "rgb.offset.b", 0);
}

}  // namespace plexo
