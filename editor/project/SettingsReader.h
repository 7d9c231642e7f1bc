// Reads a project document (a ".sedprj" file or "autosave.tmp") back into
// the time line, the music list and the services object's display
// settings, and keeps its settings and title for the main frame.
//
// The whole document is checked before anything changes: a document that is
// not a readable project leaves the project as it was.
#pragma once

#include <functional>
#include <map>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace med {

class CMusicManager;
class CRivazAdozezApp;
class CSlideDuration;
class IProjectStatusWindow;
class IProjectTrackList;

class ISettingsReader : public virtual peru::IBase {
public:
    virtual void setXml(const wxString& text) = 0;
    // False when the text is no readable project of the expected kind; an
    // unknown item kind throws CError 7.
    virtual bool readDocument() = 0;
    // Empty for a key that was not read.
    virtual wxString getSetting(const wxString& key) = 0;
};

class CSettingsReader : public peru::CObject, public ISettingsReader {
public:
    static constexpr int kSteps = 7;

    // The reader keeps the settings and the music list; the time line and
    // the services object must outlive it. Without a time line the items
    // are left out; without services the display system is only kept.
    CSettingsReader(CSlideDuration* durations, CMusicManager* music, IProjectTrackList* trackList,
                    CRivazAdozezApp* services);
    ~CSettingsReader() override;

    void setXml(const wxString& text) override { m_sXml = text; }
    bool readDocument() override;
    wxString getSetting(const wxString& key) override;
    // Empty for a key that was not read.
    wxArrayString getSettingList(const wxString& key);
    wxString getTitleName() const { return m_sTitleName; }
    wxString getDefaultTitle() const { return m_sDefaultTitle; }
    // Told each step before it runs; may be null.
    void setStatusWindow(IProjectStatusWindow* status) { m_pStatus = status; }
    IProjectStatusWindow* getStatusWindow() const { return m_pStatus; }
    // Runs once the whole document was found readable, before anything of
    // it is applied: the place to clear the project it replaces.
    void setAcceptHandler(std::function<void()> handler) { m_onAccepted = std::move(handler); }

    peru::P<CSlideDuration> getSlideDuration() const;
    peru::P<CMusicManager> getMusicManager() const;
    // 1 = 16:9, 2 = 4:3; 0 before a read.
    int getAspectRatio() const { return m_nAspectRatio; }
    // 1 = PAL, 2 = NTSC; 0 before a read.
    int getTvNorm() const { return m_nTvNorm; }
    CRivazAdozezApp* getServices() const { return m_pServices; }
    // Pictures of the titles left out for their size in the last read.
    int getRefusedPictureCount() const { return m_nRefusedPictures; }

private:
    struct SContent;

    bool readContent(SContent& content);
    void apply(SContent& content);
    void reportStep(int step);

    peru::P<CSlideDuration> m_pDurations;
    peru::P<CMusicManager> m_pMusic;
    IProjectTrackList* m_pTrackList;
    CRivazAdozezApp* m_pServices;
    wxString m_sXml;
    wxString m_sDefaultTitle;
    wxString m_sTitleName;
    bool m_bExpectSlideshow = true;
    IProjectStatusWindow* m_pStatus = nullptr;
    std::map<wxString, wxString> m_settings;
    std::map<wxString, wxArrayString> m_listSettings;
    int m_nAspectRatio = 0;
    int m_nTvNorm = 0;
    int m_nRefusedPictures = 0;
    std::function<void()> m_onAccepted;
};

// A reader over the process-wide services object.
peru::P<CSettingsReader> createSettingsReader(CSlideDuration* durations, CMusicManager* music,
                                              IProjectTrackList* trackList);

}  // namespace med
