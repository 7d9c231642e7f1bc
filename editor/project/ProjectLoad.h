// Opening a project file: the file is read on the calling (main) thread,
// the document on a worker thread while the calling thread keeps
// dispatching events. What the worker has to show (the status window's
// steps, the decoders tried for a clip) is carried to the main thread; the
// music files that could not be opened are named in one message box after
// the load.
#pragma once

#include <wx/string.h>

class wxWindow;

namespace med {

class CRivazAdozezApp;
class CSettingsReader;
class IProjectStatusWindow;

// Raises CError 12 with the localized "could not read the project xml" when
// the file is no readable project (the project is then unchanged), and
// passes on whatever the time line or the music list throws while items
// are added. status and parent may be null. Main thread only.
void loadProjectFile(const wxString& path, CSettingsReader& reader, IProjectStatusWindow* status,
                     wxWindow* parent);
// The same for a project's text.
void loadProjectText(const wxString& text, CSettingsReader& reader, IProjectStatusWindow* status,
                     wxWindow* parent);
// Names the project file in the services' log when its titles lost pictures for their size.
void logRefusedPictures(CRivazAdozezApp* services, const wxString& path, int count);

}  // namespace med
