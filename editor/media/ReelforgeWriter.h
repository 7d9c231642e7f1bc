// The engine job writers: a time line written one item at a time becomes
// the engine's job document ("reelforge-content"), or its "infile" element
// alone.
#pragma once

#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/shell/TracklistWriter.h"

namespace med {

class CRivazAdozezApp;
class CKenBurnsExtraParams;

// Everything but the pictures and video clips, which depend on the kind of
// project. Catalogue items, settings and folders come from the services
// object (the process's unless one is given, not kept alive by the writer).
// A special-use item the writer needs and the catalogue lacks raises
// CError 3 before anything of that item's tracks is written. Once the
// picture side is removed, what would go there is left out.
class CReelforgeWriterBase : public peru::CObject, public ITracklistWriter {
public:
    static constexpr int kFirstPictureIndex = -100000;
    static constexpr int kFirstOverlayIndex = 10000000;
    static constexpr int kFirstClipSoundIndex = 1000000;

    explicit CReelforgeWriterBase(CRivazAdozezApp* services = nullptr);
    ~CReelforgeWriterBase() override;
    CReelforgeWriterBase(const CReelforgeWriterBase&) = delete;
    CReelforgeWriterBase& operator=(const CReelforgeWriterBase&) = delete;

    void writeTransition(CPluginItem* item, double start, double duration, int index) override;
    void writeMusic(const wxFileName& file, double duration) override;
    void writeSubtitle(int specialUse, graphics::CGraphicDocument* document, double start, double duration,
                       double fadeDuration) override;
    void clearVideoTrack(bool removeElement) override;
    void clearAudioTrack(bool removeElement) override;
    double getDuration() override { return m_dDuration; }
    // Also leaves the text in "reelforge.log" of the temporary folder.
    wxString getXML() override;
    wxString getRootXML() override;
    wxXmlNode* getRootNode() override;

    // The music dialog's preview: the music-preview filter over the time
    // line; lengthens the movie like a picture.
    void writeMusicPreview(double start, double duration);

    // What a theme's title caption the user left as it is shows in the film
    // (its subtitle caption shows nothing); empty until set.
    void setProjectTitle(const wxString& title) { m_sProjectTitle = title; }
    wxString getProjectTitle() const { return m_sProjectTitle; }

protected:
    CRivazAdozezApp& services() const;
    // The catalogue's item of that special use; CError 3 when it has none.
    peru::P<CPluginItem> specialUse(int use) const;
    // A new track at the end of the picture side, and its index advanced.
    wxXmlNode* addPictureSideTrack(double start, double duration);
    // A track element appended to the list.
    static wxXmlNode* addTrack(wxXmlNode* list, int index, double start, double duration);
    void extendDuration(double end);
    // A piece of a clip's own sound (its file's URI), length seconds of the
    // file from fileStart, sounding from start over the music. Kept beside
    // the track list until the end, like the music.
    void addClipSound(const wxString& source, double start, double fileStart, double length);

    int m_nPictureIndex = kFirstPictureIndex;
    int m_nOverlayIndex = kFirstOverlayIndex;
    double m_dDuration = 0.0;
    wxXmlNode* m_pInfile = nullptr;
    wxXmlNode* m_pVideoTrackList = nullptr;
    wxXmlNode* m_pAudioTrackList = nullptr;

private:
    void buildSoundSide();
    void finishLists();
    void writeDebugCopy(const wxString& text) const;

    wxXmlDocument m_document;
    wxXmlNode* m_pLastAudio = nullptr;
    std::vector<std::pair<wxFileName, double>> m_music;
    struct SClipSound {
        wxString source;
        double start, fileStart, length;
    };
    std::vector<SClipSound> m_clipSound;
    CRivazAdozezApp* m_pServices;
    wxString m_sProjectTitle;
};

// The writer of slideshow projects.
class CTracklistSlideshowXmlWriter : public CReelforgeWriterBase {
public:
    explicit CTracklistSlideshowXmlWriter(bool kenBurns, CRivazAdozezApp* services = nullptr);
    ~CTracklistSlideshowXmlWriter() override;

    // The kept pieces of the clip as video tracks on the picture side, and
    // as pieces of its own sound when it has any.
    void writeVideo(const wxFileName& file, const TCutList& cuts, double start, double startOffset, double duration,
                    double fadeDuration, bool hasAudio, IExtraParams* params) override;
    // The first piece begins leadIn earlier and the last ends leadOut later, in
    // the file as on the time line: there the engine plays what the file holds
    // before and after, and holds its first or last frame where it holds
    // nothing. The sound keeps to the kept pieces.
    void writeVideoUnderTransitions(const wxFileName& file, const TCutList& cuts, double start, double startOffset,
                                    double duration, double fadeDuration, bool hasAudio, IExtraParams* params,
                                    double leadIn, double leadOut) override;
    void writePicture(const wxFileName& file, double start, double duration, double rotation,
                      IExtraParams* params) override;
    // A file that is still missing goes in as a video of that length, which
    // the engine plays as its "File not found" picture naming the file: the
    // picture filter refuses what it cannot read.
    void writeMissingPicture(const wxFileName& file, double start, double duration, double rotation,
                             const wxXmlNode* stored) override;

private:
    const bool m_bKenBurns;
    peru::P<CKenBurnsExtraParams> m_pKenBurnsParams;
};

// The pieces of a clip's file that play: from the start offset on, around the
// removed ranges, duration seconds in all. Each is (start in the file, length).
std::vector<std::pair<double, double>> keptClipPieces(const TCutList& cuts, double startOffset, double duration);

}  // namespace med
