// What the XML factories share when they resolve a "#id" reference into their
// infile: the guard against a reference that leads back to itself, the lookup
// of a definition by id, and the reading of an encoded definition.
#pragma once

#include "engine/core/Error.h"

#include <tinyxml.h>

#include <strings.h>

#include <string>
#include <vector>

namespace reelforge {

// Holds the id of "src" (after its '#') on the list of ids being resolved for
// its lifetime; an id already on the list is a cycle and raises code 16.
class CReferenceGuard {
public:
    CReferenceGuard(std::vector<std::string>& resolving, const TiXmlElement& infile, const char* src)
        : id(src + 1), resolving(resolving) {
        for (const std::string& open : resolving) {
            if (strcasecmp(open.c_str(), id.c_str()) == 0) throw CError(16, &infile, src);
        }
        resolving.push_back(id);
    }
    ~CReferenceGuard() { resolving.pop_back(); }
    CReferenceGuard(const CReferenceGuard&) = delete;
    CReferenceGuard& operator=(const CReferenceGuard&) = delete;

    const std::string id;

private:
    std::vector<std::string>& resolving;
};

// The child "name" of the infile whose "id" matches, case aside; null if none.
inline const TiXmlElement* findDefinition(const TiXmlElement& infile, const char* name, const char* id) {
    for (const TiXmlElement* child = infile.FirstChildElement(name); child; child = child->NextSiblingElement(name)) {
        const char* value = child->Attribute("id");
        if (value && strcasecmp(value, id) == 0) return child;
    }
    return nullptr;
}

struct SEncodedDefinition {
    const char* filename;
    double duration;
};

// An encoded definition needs "id", "raw-id", "duration" and "filename"; the
// messages of the first two failures name the element.
inline SEncodedDefinition readEncodedDefinition(const TiXmlElement* encoded, const char* idsMissing,
                                                const char* durationInvalid) {
    if (!encoded->Attribute("id") || !encoded->Attribute("raw-id")) throw CError(2, encoded, idsMissing);
    double duration = 0.0;
    if (encoded->QueryDoubleAttribute("duration", &duration) != TIXML_SUCCESS)
        throw CError(2, encoded, durationInvalid);
    const char* filename = encoded->Attribute("filename");
    if (!filename) throw CError(2, encoded, "filename");
    return {filename, duration};
}

}  // namespace reelforge
