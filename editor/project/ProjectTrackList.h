// What a project load asks of the time line: adding pictures, clips and
// subtitles, and the few settings of each new item.
#pragma once

#include <vector>

#include <wx/filename.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/shell/Utilities.h"

class wxXmlNode;

namespace graphics {
class CGraphicElement;
}

namespace reelforge {
class IDecoderProgress;
}

namespace med {

class IPictureTrackItem : public virtual peru::IBase {
public:
    virtual void setRotation(double degrees) = 0;
    // The picture's file is missing. stored, when given, is the item's
    // element in the project file; the item keeps a copy, so that a save
    // writes the item back as it was read.
    virtual void setMissing(const wxXmlNode* stored) = 0;
};

class IVideoClipTrackItem : public virtual peru::IBase {
public:
    // Replaces the clip's removed ranges.
    virtual void setCutList(const TCutList& cuts) = 0;
    // The clip's file is missing; stored as for a picture.
    virtual void setMissing(const wxXmlNode* stored) = 0;
};

class ISubtitleTrackItem : public virtual peru::IBase {
public:
    virtual void setFadeDuration(double seconds) = 0;
    virtual void setSpecialUse(int use) = 0;
};

// Times are seconds. Failures (a clip whose media cannot be analysed) are
// thrown.
class IProjectTrackList {
public:
    virtual ~IProjectTrackList() = default;
    // position -1 appends after the last item.
    virtual peru::P<IPictureTrackItem> addPictureItem(const wxFileName& file, double duration, double position) = 0;
    // progress, when given, is told about the clip's analysis.
    virtual peru::P<IVideoClipTrackItem> addVideoClipItem(const wxFileName& file, double start, double duration,
                                                          reelforge::IDecoderProgress* progress) = 0;
    // A clip whose file is missing: an item of that length from the in-point
    // start, appended without analysis.
    virtual peru::P<IVideoClipTrackItem> addMissingVideoClipItem(const wxFileName& file, double start,
                                                                 double duration) = 0;
    // The item keeps the elements in a document of its own. A project load
    // then gives every element the item, as its ISubtitleTrackItem*, for
    // user data.
    virtual peru::P<ISubtitleTrackItem> addSubtitleItem(graphics::CGraphicElement* element, double position,
                                                        double duration) = 0;
    virtual peru::P<ISubtitleTrackItem> addSubtitleItem(
        const std::vector<peru::P<graphics::CGraphicElement>>& elements, double position, double duration) = 0;
};

}  // namespace med
