// The sinks a time line and the music list write themselves into: the
// engine job writers and the project file writer alike.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "editor/shell/Utilities.h"

class wxXmlNode;

namespace graphics {
class CGraphicDocument;
}

namespace med {

class CPluginItem;

// A block of named plug-in settings, written as child elements of a
// plug-in's entry (editor/ExtraParams.h, editor/KenBurnsExtraParams.h).
class IExtraParams : public virtual peru::IBase {
public:
    // Appends the block's elements after the parent's children; a null
    // parent takes nothing.
    virtual void writeXml(wxXmlNode* parent) = 0;
};

// Times are seconds.
class ITracklistWriter : public virtual peru::IBase {
public:
    // cuts are ranges of the file; startOffset is where the used part of
    // the file begins, start where it goes on the time line.
    virtual void writeVideo(const wxFileName& file, const TCutList& cuts, double start, double startOffset,
                            double duration, double fadeDuration, bool hasAudio, IExtraParams* params) = 0;
    // A clip reaching under the transitions beside it, leadIn seconds before
    // start and leadOut after its end, where a transition mixes it with its
    // neighbour. Written as any clip unless the writer knows better.
    virtual void writeVideoUnderTransitions(const wxFileName& file, const TCutList& cuts, double start,
                                            double startOffset, double duration, double fadeDuration, bool hasAudio,
                                            IExtraParams* params, double leadIn, double leadOut) {
        (void)leadIn;
        (void)leadOut;
        writeVideo(file, cuts, start, startOffset, duration, fadeDuration, hasAudio, params);
    }
    virtual void writePicture(const wxFileName& file, double start, double duration, double rotation,
                              IExtraParams* params) = 0;
    // A picture whose file is missing. stored, when given, is the item's
    // element as the project file held it. Written as any picture unless
    // the writer knows better.
    virtual void writeMissingPicture(const wxFileName& file, double start, double duration, double rotation,
                                     const wxXmlNode* stored) {
        (void)stored;
        writePicture(file, start, duration, rotation, nullptr);
    }
    // A clip whose file is missing, stored as for a picture. Written as any
    // clip without its sound unless the writer knows better.
    virtual void writeMissingVideo(const wxFileName& file, const TCutList& cuts, double start, double startOffset,
                                   double duration, const wxXmlNode* stored) {
        (void)stored;
        writeVideo(file, cuts, start, startOffset, duration, 0.0, false, nullptr);
    }
    // item may be null.
    virtual void writeTransition(CPluginItem* item, double start, double duration, int index) = 0;
    virtual void writeMusic(const wxFileName& file, double duration) = 0;
    // A music file that is missing, stored as for a picture. Written as any
    // music unless the writer knows better: the engine plays a file it
    // cannot open as silence.
    virtual void writeMissingMusic(const wxFileName& file, double duration, const wxXmlNode* stored) {
        (void)stored;
        writeMusic(file, duration);
    }
    virtual void writeSubtitle(int specialUse, graphics::CGraphicDocument* document, double start, double duration,
                               double fadeDuration) = 0;
    virtual void clearVideoTrack(bool removeElement) = 0;
    virtual void clearAudioTrack(bool removeElement) = 0;
    virtual double getDuration() = 0;
    // The finished document; a writer is finished once.
    virtual wxString getXML() = 0;
    virtual wxString getRootXML() = 0;
    // The writer keeps the element.
    virtual wxXmlNode* getRootNode() = 0;
};

class ISettingsWriter : public virtual peru::IBase {
public:
    virtual void writeSetting(const wxString& key, const wxString& value) = 0;
};

}  // namespace med
