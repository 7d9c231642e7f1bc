// The length of a media file as the engine's media information reports it.
// The engine binding implements it; the music list finds it through the
// services object.
#pragma once

#include <wx/string.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Base.h"

namespace reelforge {
class IDecoderProgress;
}

namespace med {

class IMediaInfoSource : public virtual peru::IBase {
public:
    // The duration in seconds of the file named by the file URI, 0 when the
    // information has none or none could be read. progress may be null.
    // Failures of the engine itself (no library) are thrown.
    virtual double readMediaDuration(const wxString& fileUri, reelforge::IDecoderProgress* progress) = 0;
    // Why the file named by the file URI gives no sound (sound) or no video
    // clip (!sound), in a few localized words; empty when it does. Never throws.
    virtual wxString describeOpenProblem(const wxString& fileUri, bool sound) {
        (void)fileUri;
        (void)sound;
        return wxString();
    }
};

// "name: reason", the line a list of files that could not be opened shows;
// the name alone without a reason.
inline wxString mediaProblemLine(const wxString& name, const wxString& reason) {
    if (reason.empty()) return name;
    wxString line = peru::localizeToWx("med.openfiles.problem.line", "%FILENAME%: %PROBLEM%");
    line.Replace("%FILENAME%", name);
    line.Replace("%PROBLEM%", reason);
    return line;
}

}  // namespace med
