/*
 * Reads a pack file into an id, a sort order and localized names, or stands for the built-in
 * default when made without a path. The constructor does the reading, and getName then answers
 * from the stored map.
 */
#include "engine/themes/Pack.h"

#include <cmath>

#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

namespace reelforge {

CPack::CPack() = default;

CPack::CPack(const std::string& path) : m_dOrder(0.0) {
    m_sURI = pathToFileURI(path);
    const size_t slash = m_sURI.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = m_sURI.rfind('.');
    m_sId = m_sURI.substr(start, dot == std::string::npos || dot < start ? std::string::npos : dot - start);
    if (m_sId == "default") m_sId.clear();

    const std::string text = readFileToString(path);
    parseDocumentText(m_document, m_sURI, text.c_str());
    const TiXmlElement* root = m_document.RootElement();
    if (!root || root->ValueStr() != "pack") throw CError(0, &m_document, "pack");
    m_dOrder = readDoubleAttribute(root, "order", 0.0);
    if (std::isnan(m_dOrder)) m_dOrder = 0.0;  // it must sort
    m_names = readLocalizedTexts(root, "name");
}

// A name found points into m_names and stays valid while the pack lives; a null language is looked
// up as "".
const char* CPack::getName(const char* language) {
    auto found = m_names.find(language ? language : "");
    if (found == m_names.end()) found = m_names.find("en-us");
    return found == m_names.end() ? "" : found->second.c_str();
}

}  // namespace reelforge
