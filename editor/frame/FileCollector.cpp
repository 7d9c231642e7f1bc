/*
 * Sorts paths into files and folders and searches the folders, with their subfolders, for files
 * with given extensions. collectPaths() hands the folders to a modal dialog, whose timer starts
 * the search once the modal loop runs; the traverser collects matches and reports each folder back
 * for display. All of this happens on one thread, so the traverser dispatches events as it goes,
 * which is how a click on Cancel can set the abort flags. Matches are taken over only when the
 * dialog ends with wxID_OK.
 */
#include "editor/frame/FileCollector.h"

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/Error.h"

namespace med {

namespace {

constexpr int kMissingResource = 4;

// Keeps the search dialog painted and its Cancel button answered while the
// search runs inside its timer handler.
void dispatchPendingEvents() {
    // A loop that is already yielding is not entered again; then only events queued in the
    // application are handled.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop && !loop->IsYielding()) {
        loop->YieldFor(wxEVT_CATEGORY_ALL);
    } else if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
    }
}

bool isLinkToFolder(const wxString& path) {
    // lstat() examines the link itself where stat() would follow it to the folder. If the call
    // fails, the path counts as no link.
    struct stat info {};
    const wxScopedCharBuffer name = path.utf8_str();
    return ::lstat(name.data(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

CExtensionsFileTraverser::CExtensionsFileTraverser(IDirTraverseListener* listener) : m_pListener(listener) {}

void CExtensionsFileTraverser::setExtensions(const wxArrayString& extensions) {
    m_extensions.Clear();
    for (const wxString& extension : extensions) m_extensions.Add(extension.Lower());
}

// Appends to out without clearing it; collectPaths() empties the list beforehand.
void CExtensionsFileTraverser::getFiles(wxArrayString& out) const {
    for (const wxString& file : m_files) out.Add(file);
}

wxDirTraverseResult CExtensionsFileTraverser::OnFile(const wxString& fileName) {
    dispatchPendingEvents();
    // Tested after dispatching, since that is when a click on Cancel is handled.
    if (m_bAborted) return wxDIR_STOP;
    const wxString lower = fileName.Lower();
    for (const wxString& extension : m_extensions) {
        if (!extension.empty() && lower.EndsWith(extension)) {
            // When a folder and its own subfolder are both searched, files in the subfolder are
            // met twice but listed once.
            if (m_files.Index(fileName) == wxNOT_FOUND) m_files.Add(fileName);
            break;
        }
    }
    return wxDIR_CONTINUE;
}

// wxDIR_IGNORE skips the folder and goes on with its neighbours, so a link pointing back up the
// tree cannot make the search endless.
wxDirTraverseResult CExtensionsFileTraverser::OnDir(const wxString& dirName) {
    // wxDir lists a link to a folder among the folders and would enter it.
    if (isLinkToFolder(dirName)) return m_bAborted ? wxDIR_STOP : wxDIR_IGNORE;
    if (m_pListener) m_pListener->onDir(dirName);
    dispatchPendingEvents();
    return m_bAborted ? wxDIR_STOP : wxDIR_CONTINUE;
}

CFileCollector::CFileCollectorDialog::CFileCollectorDialog(wxWindow* parent) : m_timer(this, kTimerId) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "med.FileCollectorDialog"))
        throw CError(kMissingResource, "Could not load the dialog \"med.FileCollectorDialog\"");
    m_pTraverser = std::make_unique<CExtensionsFileTraverser>(this);
    m_pDirectoryText = dynamic_cast<wxStaticText*>(FindWindow(XRCID("ActualDirectoryStaticText")));
    if (!m_pDirectoryText || !FindWindow(XRCID("CancelButton")))
        throw CError(kMissingResource, "The dialog \"med.FileCollectorDialog\" lacks a control");
    m_pDirectoryText->SetLabel(
        peru::localizeToWx("med.CFileCollectorDialog.CheckingForDirectories", "Checking folders..."));
    SetTitle(peru::localizeToWx("med.CFileCollectorDialog.Title", "Searching for files"));
    Bind(wxEVT_TIMER, &CFileCollectorDialog::onTimer, this, kTimerId);
    Bind(wxEVT_BUTTON, &CFileCollectorDialog::onCancel, this, XRCID("CancelButton"));
}

CFileCollector::CFileCollectorDialog::~CFileCollectorDialog() { m_timer.Stop(); }

void CFileCollector::CFileCollectorDialog::start(const wxArrayString& folders, const wxArrayString& extensions) {
    m_folders = folders;
    m_pTraverser->setExtensions(extensions);
    // start() is called before ShowModal(). The delay puts the search inside the modal loop, which
    // EndModal() in onTimer() needs.
    m_timer.Start(250, wxTIMER_ONE_SHOT);
}

void CFileCollector::CFileCollectorDialog::onDir(const wxString& folder) {
    // The label keeps its width: a long path is cut in the middle.
    m_pDirectoryText->SetLabel(folder);
    m_pDirectoryText->Refresh();
}

void CFileCollector::CFileCollectorDialog::onTimer(wxTimerEvent&) {
    m_timer.Stop();
    for (const wxString& folder : m_folders) {
        if (m_bAborted) break;
        // Traverse() reports only subfolders, so the starting folder is shown here.
        onDir(folder);
        wxDir dir(folder);
        if (dir.IsOpened()) dir.Traverse(*m_pTraverser, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    }
    EndModal(m_bAborted ? wxID_ABORT : wxID_OK);
}

void CFileCollector::CFileCollectorDialog::onCancel(wxCommandEvent&) {
    // One flag stops the loop over the folders, the other the traversal under way. The dialog is
    // not closed here because onTimer() may still be running; it ends the modal loop itself. A
    // click before the timer fires makes onTimer() end at once with wxID_ABORT.
    m_bAborted = true;
    m_pTraverser->abort();
}

CFileCollector::CFileCollector(wxWindow* parent, bool sort) : m_pParent(parent), m_bSort(sort) {}

CFileCollector::~CFileCollector() {
    if (m_pDialog) m_pDialog->Destroy();
}

void CFileCollector::collectPaths(const wxArrayString& paths, const wxArrayString& extensions, wxArrayString& result) {
    m_extensions = extensions;
    m_files.Clear();
    m_folders.Clear();
    for (const wxString& path : paths) {
        // Whatever is not an existing folder counts as a file and is passed on unfiltered; the
        // extensions apply only to what is found in folders.
        if (wxDirExists(path))
            m_folders.Add(path);
        else
            m_files.Add(path);
    }
    result.Clear();
    bool found = true;
    if (!m_folders.empty()) {
        if (!m_pDialog) m_pDialog = new CFileCollectorDialog(m_pParent);
        m_pDialog->start(m_folders, m_extensions);
        m_pDialog->CentreOnParent(wxBOTH);
        found = m_pDialog->ShowModal() == wxID_OK;
        if (found) m_pDialog->getTraverser().getFiles(result);
    }
    // Cancelling leaves the result empty, so files dropped alongside the folders are given up too.
    if (!found) return;
    for (const wxString& file : m_files) result.Add(file);
    if (m_bSort) result.Sort();
}

}  // namespace med
