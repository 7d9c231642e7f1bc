// The preview's interface lives with the engine's interface.
#pragma once

#include "engine/api/Preview.h"
