// The packs of a folder: every readable "*.pack" file in name order, then the built-in
// default pack unless the folder has its own default.pack.
#pragma once

#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/core/FolderListing.h"
#include "engine/themes/Pack.h"

namespace reelforge {

class IPacksEnumeration : public virtual peru::IBase {
public:
    // Starts again from the first pack.
    virtual void reset() = 0;
    // The next pack, or null at the end.
    virtual peru::P<IPack> next() = 0;
};

class CPacksEnumeration : public peru::CObject, public virtual IPacksEnumeration {
public:
    // No folder access before the first next.
    explicit CPacksEnumeration(std::string folder) : m_sFolder(std::move(folder)) {}

    void reset() override;
    peru::P<IPack> next() override { return nextItem(); }
    peru::P<CPack> nextItem();

private:
    std::string m_sFolder;
    CFolderListing m_listing;
    bool m_bExhausted = false;
    bool m_bDefaultProduced = false;
};

}  // namespace reelforge
