// The folder search behind a drop: dropped folders are searched for files
// with one of the accepted extensions inside a small modal dialog that shows
// each folder as it goes and can be cancelled; dropped files pass as they are.
#pragma once

#include <atomic>
#include <memory>

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/dir.h>
#include <wx/timer.h>

class wxStaticText;
class wxWindow;

namespace med {

class IDirTraverseListener {
public:
    virtual ~IDirTraverseListener() = default;
    virtual void onDir(const wxString& folder) = 0;
};

// Keeps files whose names end in one of the extensions, whatever the case.
// Symbolic links to folders are not entered: a link back up the tree would
// never end.
class CExtensionsFileTraverser : public wxDirTraverser {
public:
    explicit CExtensionsFileTraverser(IDirTraverseListener* listener);

    void setExtensions(const wxArrayString& extensions);
    void abort() { m_bAborted = true; }
    bool isAborted() const { return m_bAborted; }
    void getFiles(wxArrayString& out) const;

    wxDirTraverseResult OnFile(const wxString& fileName) override;
    wxDirTraverseResult OnDir(const wxString& dirName) override;

private:
    wxArrayString m_files;
    wxArrayString m_extensions;
    std::atomic<bool> m_bAborted{false};
    IDirTraverseListener* m_pListener;
};

class CFileCollector {
public:
    static constexpr int kTimerId = 6247;

    class CFileCollectorDialog : public wxDialog, public IDirTraverseListener {
    public:
        explicit CFileCollectorDialog(wxWindow* parent);
        ~CFileCollectorDialog() override;

        void start(const wxArrayString& folders, const wxArrayString& extensions);
        void onDir(const wxString& folder) override;
        CExtensionsFileTraverser& getTraverser() { return *m_pTraverser; }
        bool isAborted() const { return m_bAborted; }

    private:
        void onTimer(wxTimerEvent& event);
        void onCancel(wxCommandEvent& event);

        wxArrayString m_folders;
        std::unique_ptr<CExtensionsFileTraverser> m_pTraverser;
        bool m_bAborted = false;
        wxStaticText* m_pDirectoryText = nullptr;
        wxTimer m_timer;
    };

    CFileCollector(wxWindow* parent, bool sort);
    ~CFileCollector();
    CFileCollector(const CFileCollector&) = delete;
    CFileCollector& operator=(const CFileCollector&) = delete;

    // result: the files found in the folders among paths, then the other
    // paths; empty when the search was cancelled. Sorted when asked for.
    void collectPaths(const wxArrayString& paths, const wxArrayString& extensions, wxArrayString& result);

private:
    wxWindow* m_pParent;
    CFileCollectorDialog* m_pDialog = nullptr;
    wxArrayString m_files;
    wxArrayString m_folders;
    bool m_bSort;
    wxArrayString m_extensions;
};

}  // namespace med
