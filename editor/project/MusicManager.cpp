/*
 * Keeps a project's list of music files with their durations, writes it out through a tracklist
 * writer and logs it. Added files are measured through the media information source of the
 * application's handler, and those without a duration become lines of an error message instead of
 * items. Failures met off the main thread wait in a pending list until showPendingOpenFailures is
 * called. Items whose file is gone stay in the list, marked as missing, and are written with their
 * stored XML element.
 */
#include "editor/project/MusicManager.h"

#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "editor/shell/Error.h"
#include "editor/shell/MediaInfoSource.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/TracklistWriter.h"
#include "editor/shell/Utilities.h"

namespace med {

namespace {

// Null services and a handler that is no IMediaInfoSource end in the same CError, so callers get a
// usable reference or an exception.
IMediaInfoSource& mediaInfoOf(CRivazAdozezApp* services) {
    IMediaInfoSource* source =
        services ? peru::tryCast<IMediaInfoSource>(services->getReelforgeHandler()) : nullptr;
    if (!source) throw CError(9, "Could not load reelforgeplugin: no media information");
    return *source;
}

}  // namespace

CMusicItem::CMusicItem(const wxString& name, const wxFileName& file, double duration)
    : m_sName(name), m_sUri(toFileUri(file.GetFullPath())), m_file(file), m_dDuration(duration) {}

// The URI is set in the initializer list because the duration is then read through it.
CMusicItem::CMusicItem(const wxFileName& file, IMediaInfoSource& mediaInfo, reelforge::IDecoderProgress* progress)
    : m_sName(file.GetName()), m_sUri(toFileUri(file.GetFullPath())), m_file(file) {
    m_dDuration = mediaInfo.readMediaDuration(m_sUri, progress);
}

void CMusicItem::setMissing(const wxXmlNode* stored) {
    // The copy takes attributes and children along, so the item does not depend on the document
    // the node came from. A null node clears the element.
    m_pStoredElement = stored ? std::make_shared<const wxXmlNode>(*stored) : nullptr;
    m_bMissing = true;
}

CMusicManager::CMusicManager(CRivazAdozezApp* services) : m_pServices(services) {}
CMusicManager::~CMusicManager() = default;

double CMusicManager::getTotalDuration() const {
    double total = 0.0;
    for (const peru::P<CMusicItem>& item : m_items) total += item->getDuration();
    return total;
}

void CMusicManager::writeItems(ITracklistWriter* writer) const {
    for (const peru::P<CMusicItem>& item : m_items) {
        if (item->isMissing())
            writer->writeMissingMusic(item->getFile(), item->getDuration(), item->getStoredElement().get());
        else
            writer->writeMusic(item->getFile(), item->getDuration());
    }
}

wxArrayString CMusicManager::findMissingFiles() {
    wxArrayString missing;
    for (const peru::P<CMusicItem>& item : m_items) {
        // The mark is set afresh in both directions: a file that has come back loses it and is
        // written as ordinary music again.
        item->markMissing(!item->getFile().FileExists());
        if (item->isMissing()) missing.Add(item->getFile().GetFullPath());
    }
    return missing;
}

peru::P<CMusicItem> CMusicManager::getItem(int row) const {
    if (row < 0 || row >= getCount()) return nullptr;
    return m_items[static_cast<size_t>(row)];
}

void CMusicManager::addItem(CMusicItem* item) { m_items.emplace_back(item); }

void CMusicManager::addFiles(wxWindow* parent, const wxArrayString& paths) {
    wxArrayString failures;
    for (const wxString& path : paths) {
        const wxFileName file(path);
        IMediaInfoSource& mediaInfo = mediaInfoOf(m_pServices);
        peru::P<CMusicItem> item = peru::makeObject<CMusicItem>(file, mediaInfo, nullptr);
        if (item->hasDuration()) {
            m_items.push_back(item);
        } else {
            failures.Add(mediaProblemLine(file.GetFullName(), mediaInfo.describeOpenProblem(item->getUri(), true)));
        }
    }
    if (failures.empty()) return;
    // Windows belong to the main thread: a load thread leaves the message
    // to the end of the load.
    if (!wxIsMainThread()) {
        for (const wxString& name : failures) m_pendingFailures.Add(name);
        return;
    }
    showOpenFailures(parent, failures);
}

void CMusicManager::showPendingOpenFailures(wxWindow* parent) {
    if (m_pendingFailures.empty()) return;
    // Swapping empties the member before the modal message box runs, so a call arriving meanwhile
    // finds nothing and no failure is shown twice.
    wxArrayString names;
    names.swap(m_pendingFailures);
    showOpenFailures(parent, names);
}

void CMusicManager::showOpenFailures(wxWindow* parent, const wxArrayString& names) {
    wxString message = peru::localizeToWx(
        "med.openfiles.error.message",
        "The following files couldn't be opened. Either no codec is installed or the file is erroneous.\n\n");
    for (const wxString& name : names) message << name << "\n";
    wxMessageBox(message, peru::localizeToWx("med.openfiles.error.title", "Error while opening"),
                 wxOK | wxICON_INFORMATION, parent);
}

void CMusicManager::logItems() const {
    if (!m_pServices) return;
    m_pServices->logInfo("MusicManager items:");
    const wxString point = wxutil::getLocaleDecimalPoint();
    for (const peru::P<CMusicItem>& item : m_items) {
        // The log's numbers do not follow the user's locale.
        wxString seconds = wxString::Format("%2.2f", item->getDuration());
        // With a decimal comma, 3.5 seconds is formatted as "3,50" and becomes "3.50" here.
        if (point != ".") seconds.Replace(point, ".");
        m_pServices->logText(item->getName() + " [" + seconds + " s]");
    }
}

peru::P<CMusicManager> createMusicManager() {
    return peru::makeObject<CMusicManager>(CRivazAdozezApp::getInstance());
}

}  // namespace med
