// The decoder-search listener lives with the engine's interface.
#pragma once

#include "engine/api/DecoderProgress.h"
