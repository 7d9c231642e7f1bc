// The project file on disk and the project settings in it: the file is read
// whole and written atomically, and the slide-duration settings are written
// into a project document and taken back from a read one with the format's
// defaults.
#pragma once

#include <wx/string.h>

namespace med {

class CSettingsReader;
class CSlideDuration;
class CXmlWriter;
class ITransitionLookup;

// The localized "could not read the project xml", then the file in quotes
// and the reason, where known.
wxString projectReadErrorMessage(const wxString& path = wxString(), const wxString& reason = wxString());

// Inside a catch block: rethrows the error, telling a project text that could
// not be read again with the file's name and the reason.
[[noreturn]] void rethrowNamingProjectFile(const wxString& path);

// The whole file as UTF-8 text. Raises CError 12 with
// projectReadErrorMessage, naming the file and the reason, for anything that
// is no readable regular file of UTF-8 text.
wxString readProjectFileText(const wxString& path);

// Replaces the file by the text as UTF-8: a temporary file beside it is
// written, flushed to disk and renamed over it, so the previous file stays
// whole when anything fails. Raises CError 16 then.
void writeProjectFileText(const wxString& path, const wxString& text);

// The settings, in the format's order, and the title; transitions by their
// text id.
void writeProjectSettings(CXmlWriter& writer, const CSlideDuration& durations);

// The read settings and title with the format's defaults for missing or
// unusable values; transitions are looked up by what the file stores for
// them (none without a lookup) and keys that match none are dropped.
void applyProjectSettings(CSettingsReader& reader, CSlideDuration& durations, ITransitionLookup* lookup);

}  // namespace med
