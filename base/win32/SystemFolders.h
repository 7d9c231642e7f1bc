// Where the user's and the program's folders are: the XDG base and user
// folders, the temporary folder and the running binary. Paths are UTF-8.
#pragma once

#include <string>

namespace peru::win32 {

// $HOME when absolute, else the password database, else "/tmp".
std::string getHomeFolderPath();
// $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME when absolute, else
// ~/.config, ~/.local/share, ~/.cache. No final "/".
std::string getConfigFolderPath();
std::string getDataFolderPath();
std::string getCacheFolderPath();
// $TMPDIR when absolute, else "/tmp"; always ends with "/".
std::string getTempFolderPath();
// The running binary; empty when it cannot be read.
std::string getProgramPath();
// A user folder of user-dirs.dirs by its name ("DESKTOP", "DOCUMENTS",
// "MUSIC", "PICTURES", "VIDEOS", ...), as xdg-user-dir answers it: the
// file's entry, else $XDG_<name>_DIR, else ~/Desktop for the desktop and the
// home folder for the others. No final "/".
std::string getUserFolderPath(const std::string& name);

// The entry XDG_<name>_DIR of user-dirs.dirs text, the last one winning;
// false when there is none. "$HOME" at the start stands for home.
bool findUserDirEntry(const std::string& text, const std::string& name, const std::string& home,
                      std::string& out);

}  // namespace peru::win32
