// A pack: a "*.pack" file giving a group of themes a localized name and a place in the list,
// and the built-in default pack of the themes that name none.
#pragma once

#include <tinyxml.h>

#include <map>
#include <string>

#include "base/object/Base.h"

namespace reelforge {

class IPack : public virtual peru::IBase {
public:
    // The file name without its last extension (UTF-8); "" for default.pack and the built-in default.
    virtual const char* getId() = 0;
    // The name in that language, else the "en-us" name, else "".
    virtual const char* getName(const char* language) = 0;
};

class CPack : public peru::CObject, public virtual IPack {
public:
    // The built-in default: no id, no names, before every pack file.
    CPack();
    // Reads the file at once; raises CError 9, 5 or 0 when it is no pack.
    explicit CPack(const std::string& path);

    const char* getId() override { return m_sId.c_str(); }
    const char* getName(const char* language) override;

    double getOrder() const { return m_dOrder; }

private:
    std::string m_sId;
    double m_dOrder = -1.0;
    std::map<std::string, std::string> m_names;
    std::string m_sURI;
    TiXmlDocument m_document;
};

}  // namespace reelforge
