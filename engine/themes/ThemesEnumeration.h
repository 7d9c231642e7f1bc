// The themes of a folder: every subfolder holding a readable "theme.xml", in name order;
// folders whose theme cannot be read are left out.
#pragma once

#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/core/FolderListing.h"
#include "engine/themes/Theme.h"

namespace reelforge {

class CThemesEnumeration : public peru::CObject, public virtual IThemesEnumeration {
public:
    // No folder access before the first next.
    explicit CThemesEnumeration(std::string folder) : m_sFolder(std::move(folder)) {}

    void reset() override { m_listing.close(); }
    peru::P<ITheme> next() override { return nextItem(); }
    peru::P<CTheme> nextItem();

private:
    std::string m_sFolder;
    CFolderListing m_listing;
};

}  // namespace reelforge
