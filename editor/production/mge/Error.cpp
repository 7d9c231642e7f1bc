/*
 * Captures everything about a failure while it happens: the constructor copies the graph's XML and
 * the framework's log into strings of its own, so the error stays readable after the graph has
 * been released during unwinding.
 */
#include "editor/production/mge/Error.h"

#include <plexo.h>

namespace mge {

namespace {

// Copies the text of a framework string and gives the string back.
std::string takeText(PlexoString* text) {
    std::string result;
    if (text) {
        // The value is copied before the string is given back below; a null string or a null value
        // yields an empty result.
        if (const char* value = plexo_stringGetValue(text)) result = value;
        plexo_release(text);
    }
    return result;
}

}  // namespace

CError::CError(int32_t code, const std::string& message, PlexoGraph* graph) : m_nCode(code), m_sMessage(message) {
    if (!graph) return;
    m_sGraphXml = takeText(plexo_graphToXMLString(graph));
    if (PlexoContext* context = plexo_objectGetContext(graph)) {
        if (PlexoLog* log = plexo_getLog(context)) {
            m_sPlexoLog = takeText(plexo_logGetText(log));
            plexo_release(log);
        }
    }
}

const char* CError::errorName(int32_t code) {
    switch (code) {
        case kNoError: return "NoError";
        case kCantCreateContext: return "CantCreateContext";
        case kCouldNotBuildGraph: return "CouldNotBuildGraph";
        case kReelforgeDllError: return "ReelforgeDllError";
        case kUnknownFormat: return "UnknownFormat";
        default: return "";
    }
}

}  // namespace mge
