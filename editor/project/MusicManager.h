// The slideshow's background music: an ordered list of files with their
// lengths, which plays one after another under the pictures.
#pragma once

#include <memory>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

class wxWindow;
class wxXmlNode;

namespace reelforge {
class IDecoderProgress;
}

namespace med {

class CRivazAdozezApp;
class IMediaInfoSource;
class ITracklistWriter;

class CMusicItem : public peru::CObject {
public:
    // A file of known length.
    CMusicItem(const wxString& name, const wxFileName& file, double duration);
    // Asks the media information for the length; 0 when it has none.
    // progress may be null.
    CMusicItem(const wxFileName& file, IMediaInfoSource& mediaInfo, reelforge::IDecoderProgress* progress);

    wxFileName getFile() const { return m_file; }
    double getDuration() const { return m_dDuration; }
    bool hasDuration() const { return m_dDuration != 0.0; }
    // The file name without folder and extension.
    wxString getName() const { return m_sName; }
    wxString getUri() const { return m_sUri; }
    // A file that is missing keeps its place and stored length, and is
    // written back as its project held it (stored may be null).
    void setMissing(const wxXmlNode* stored);
    void markMissing(bool missing) { m_bMissing = missing; }
    bool isMissing() const { return m_bMissing; }
    // The item's element in the project file it was loaded from; null when
    // none was kept.
    std::shared_ptr<const wxXmlNode> getStoredElement() const { return m_pStoredElement; }

private:
    wxString m_sName;
    wxString m_sUri;
    wxFileName m_file;
    double m_dDuration = 0.0;
    bool m_bMissing = false;
    std::shared_ptr<const wxXmlNode> m_pStoredElement;
};

class CMusicManager : public peru::CObject {
public:
    // The services object gives the log and the engine binding; it must
    // outlive the list.
    explicit CMusicManager(CRivazAdozezApp* services);
    ~CMusicManager() override;

    double getTotalDuration() const;
    void writeItems(ITracklistWriter* writer) const;
    int getCount() const { return static_cast<int>(m_items.size()); }
    // Null for a row outside the list.
    peru::P<CMusicItem> getItem(int row) const;
    void addItem(CMusicItem* item);
    void clear() { m_items.clear(); }
    // Adds the files whose length the media information tells. The others
    // are named in one message box; on a thread other than the main one
    // they are kept for showPendingOpenFailures instead.
    void addFiles(wxWindow* parent, const wxArrayString& paths);
    // The message box for the files kept by addFiles on other threads, once;
    // nothing when there are none. Main thread only.
    void showPendingOpenFailures(wxWindow* parent);
    bool hasPendingOpenFailures() const { return !m_pendingFailures.empty(); }
    // The files of the list that are missing now, full paths in list order;
    // each item is marked missing or not as its file is.
    wxArrayString findMissingFiles();
    void logItems() const;

private:
    static void showOpenFailures(wxWindow* parent, const wxArrayString& names);

    CRivazAdozezApp* m_pServices;
    std::vector<peru::P<CMusicItem>> m_items;
    wxArrayString m_pendingFailures;
};

// A list over the process-wide services object.
peru::P<CMusicManager> createMusicManager();

}  // namespace med
