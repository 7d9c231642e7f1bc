// Builds the project document (".sedprj" files and "autosave.tmp"): the
// time line's items, the settings, the music, the subtitles with their
// graphic documents, the display system, a copy of the engine job and the
// title.
#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/xml/xml.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "editor/shell/TracklistWriter.h"

namespace med {

class CXmlWriter : public peru::CObject, public ITracklistWriter, public ISettingsWriter {
public:
    // slideshow is the root's "slideshow" flag.
    explicit CXmlWriter(bool slideshow);
    ~CXmlWriter() override;

    // The time line writes pictures and clips, the music list its files.
    void writeVideo(const wxFileName& file, const TCutList& cuts, double start, double startOffset, double duration,
                    double fadeDuration, bool hasAudio, IExtraParams* params) override;
    void writePicture(const wxFileName& file, double start, double duration, double rotation,
                      IExtraParams* params) override;
    // The stored element as it was read; only values that changed since
    // (duration, rotation, the running index) are written anew. Without one
    // the picture is written as any other.
    void writeMissingPicture(const wxFileName& file, double start, double duration, double rotation,
                             const wxXmlNode* stored) override;
    // The same for a clip: its in-point, length, cuts and running index
    // anew when they changed.
    void writeMissingVideo(const wxFileName& file, const TCutList& cuts, double start, double startOffset,
                           double duration, const wxXmlNode* stored) override;
    // The same for music: its length and running index anew when they changed.
    void writeMissingMusic(const wxFileName& file, double duration, const wxXmlNode* stored) override;
    // Transitions are a setting of the project, not items.
    void writeTransition(CPluginItem*, double, double, int) override {}
    void writeMusic(const wxFileName& file, double duration) override;
    void writeSubtitle(int specialUse, graphics::CGraphicDocument* document, double start, double duration,
                       double fadeDuration) override;
    void clearVideoTrack(bool) override {}
    void clearAudioTrack(bool) override {}
    double getDuration() override { return 0.0; }
    // Finishes the document and answers its text; called once, last.
    wxString getXML() override;
    wxString getRootXML() override { return wxString(); }
    wxXmlNode* getRootNode() override { return nullptr; }

    void writeSetting(const wxString& key, const wxString& value) override;
    void writeSettingList(const wxString& key, const wxArrayString& values);
    void setTitle(const wxString& title) { m_sTitle = title; }
    // 1 = 16:9, anything else 4:3.
    void setAspectRatio(int code) { m_nAspectRatio = code; }
    // 1 = PAL, anything else NTSC.
    void setTvNorm(int norm) { m_nTvNorm = norm; }
    // Embeds a copy of the engine job's root element; null embeds none.
    void setEngineContent(const wxXmlNode* root);

private:
    wxXmlNode* newItemElement(const wxString& name, const wxFileName& file);

    wxXmlDocument m_document;
    wxXmlNode* m_pTracks = nullptr;
    wxXmlNode* m_pSettings = nullptr;
    wxXmlNode* m_pMusicItems = nullptr;
    wxXmlNode* m_pSubtitles = nullptr;
    std::unique_ptr<wxXmlNode> m_pEngineContent;
    int m_nAspectRatio = 1;
    int m_nTvNorm = 1;
    wxString m_sTitle;
    int m_nIndex = 0;
};

peru::P<CXmlWriter> createXmlWriter(bool slideshow);

}  // namespace med
