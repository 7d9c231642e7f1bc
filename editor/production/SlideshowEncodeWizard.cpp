// The slideshow variant of the encode wizard: its page texts and the file
// name it proposes.
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/production/EncodeWizard.h"

namespace med {

namespace {

// The empty test comes first, so a path that was never set is refused without touching the disk.
// The folder must exist already, because nothing here creates one.
bool writableFolder(const wxString& folder) {
    return !folder.empty() && wxFileName::DirExists(folder) && wxFileName::IsDirWritable(folder);
}

// The user's videos folder as xdg-user-dir finds it (the user-dirs file,
// then the variable), else ~/Videos; empty when none can be written.
wxString videosFolder() {
    const wxString home = wxGetHomeDir();
    const wxString listed = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Videos);
    // A listed folder that is the home folder itself is passed over, so that the search can still
    // reach the variable or ~/Videos. Both sides are compared as wxFileName directories, so a
    // trailing slash makes no difference: /home/u/ and /home/u count as the same folder.
    if (writableFolder(listed) && wxFileName::DirName(listed) != wxFileName::DirName(home)) return listed;
    // An unset variable gives an empty string, which writableFolder refuses.
    const wxString variable = wxGetenv("XDG_VIDEOS_DIR");
    if (writableFolder(variable)) return variable;
    const wxString plain = home + "/Videos";
    return writableFolder(plain) ? plain : wxString();
}

// The last output folder, else the user's videos folder, else home: a
// proposal must always name a folder the user can write.
wxString outputFolder() {
    // Only the directory part of the remembered path counts. When that folder has since been
    // deleted or become read-only, the choice moves on to the videos folder.
    const wxString last = CRivazAdozezApp::getInstance()->getLastEncodedFileSaveDir().GetPath(wxPATH_GET_VOLUME);
    if (writableFolder(last)) return last;
    const wxString videos = videosFolder();
    return videos.empty() ? wxGetHomeDir() : videos;
}

}  // namespace

wxString CSlideshowEncodeWizard::getDefaultFileName() {
    // DirName takes the whole string as a directory, so its last part is not mistaken for a file
    // name. With the folder /home/u/Videos, the default name and the extension mpg, the result is
    // /home/u/Videos/My slideshow.mpg.
    wxFileName file = wxFileName::DirName(outputFolder());
    file.SetName(peru::localizeToWx("med.CSlideshowEncodeWizard.defaultfilename", "My slideshow"));
    file.SetExt(getSelectedExtension());
    return file.GetFullPath();
}

CEncodeWizard::TTexts CSlideshowEncodeWizard::getTexts() {
    // The table is set up once and holds only keys and English defaults. The translations are
    // asked for again at each call, so no translated text is kept between calls.
    static const struct {
        const char* name;
        const char* key;
        const char* defaultText;
    } kTexts[] = {
        {"targetformat", "med.CSlideshowEncodeWizard.1.firstlabel", "Target format"},
        {"targetformat.description", "med.CSlideshowEncodeWizard.1.secondlabel",
         "Please select a target format for this slideshow."},
        {"filesize", "med.CSlideshowEncodeWizard.2.firstlabel", "Filesize"},
        {"filesize.description", "med.CSlideshowEncodeWizard.2.secondlabel",
         "Please select the quality and filesize of the slideshow."},
        {"targetprofile", "med.CSlideshowEncodeWizard.1.1.firstlabel", "Target Profile"},
        {"targetprofile.description", "med.CSlideshowEncodeWizard.1.1.secondlabel",
         "Please select a format profile for this slideshow"},
        {"targetfile", "med.CSlideshowEncodeWizard.3.firstlabel", "Select file"},
        {"targetfile.description", "med.CSlideshowEncodeWizard.3.secondlabel",
         "Please choose the destination filename for this slideshow."},
        {"targetburner", "med.CSlideshowEncodeWizard.4.firstlabel", "Select burner"},
        {"targetburner.description", "med.CSlideshowEncodeWizard.4.secondlabel",
         "Please choose a burner on which the encoded slideshow will be burned."},
        {"reelforgedvdoutput", "med.CSlideshowEncodeWizard.ReelforgeFormat", "DVD Output"},
        {"reelforgedvdoutput.description", "med.CSlideshowEncodeWizard.ReelforgeFormat.Caption.description",
         "Produce and burn your slideshow on a DVD"},
        {"reelforgeselectnorm", "med.CSlideshowEncodeWizard.ReelforgeSelectNorm", "TV-System"},
        {"reelforgeselectnorm.description", "med.CSlideshowEncodeWizard.ReelforgeSelectNorm.Caption",
         "Please select your TV-System"},
        {"reelforgedefaultdisctitle", "med.CSlideshowEncodeWizard.Reelforge.DefaultDiscTitle", "MySlideshow"},
        {"disctitle", "med.CSlideshowEncodeWizard.Reelforge.Disctitle", "Disc settings"},
        {"disctitle.description", "med.CSlideshowEncodeWizard.Reelforge.Disctitle.caption",
         "Please select a title for your disc."},
    };
    TTexts texts;
    // The short name is the key in the result, and the long one serves only the translation. A
    // name listed twice would keep the later text alone.
    for (const auto& entry : kTexts) texts[entry.name] = peru::localizeToWx(entry.key, entry.defaultText);
    return texts;
}

}  // namespace med
