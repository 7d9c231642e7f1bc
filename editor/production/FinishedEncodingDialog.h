// The small window after a video file was written: four picture buttons for
// what to do next (play the file, open its folder, a new project, another
// project) and a close button. It only answers the choice.
#pragma once

#include <wx/dialog.h>

namespace med {

class CFinishedEncodingDialog : public wxDialog {
public:
    enum EAction {
        kNothing = 0,
        kNewProject = 1,
        kOpenProject = 2,
        kOpenFolder = 3,
        kPlayFile = 4,
    };
    enum EButtonId {
        kPlayFileId = 6238,
        kNewProjectId = 6239,
        kOpenFolderId = 6240,
        kOpenProjectId = 6241,
    };

    explicit CFinishedEncodingDialog(wxWindow* parent);

    // Shows the window modally: the chosen action, 0 unless a picture
    // button ended it.
    int getAction();

private:
    void onClose(wxCommandEvent& event);
    void onAction(wxCommandEvent& event);

    int m_nAction = kNothing;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
