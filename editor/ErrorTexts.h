// Error texts for the log: one formatter per error family, each writing a
// header marked as an exception and then a label and a value per getter.
// The formatters of the engine client's, the player's and the encoder
// graph's errors come with those classes.
#pragma once

#include <exception>

#include "base/object/Error.h"
#include "editor/Error.h"

namespace med {

class CRivazAdozezApp;

// Each writes through the services object given, or the process's own when
// none is given; without a log manager nothing is written.
void logMedError(const IError& e, CRivazAdozezApp* services = nullptr);
void logPeruError(const peru::CException& e, CRivazAdozezApp* services = nullptr);
void logStdException(const std::exception& e, CRivazAdozezApp* services = nullptr);

}  // namespace med
