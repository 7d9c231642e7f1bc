// The freedesktop.org trash: files and folders moved there can be restored
// from the desktop's trash can.
#pragma once

#include <string>

namespace peru::win32 {

// Moves the file, folder or link at path (UTF-8) into the trash of the
// user's home ($XDG_DATA_HOME/Trash), or, for an item on another file
// system, into that file system's .Trash-<uid>. 0 on success, else errno.
int moveToTrash(const std::string& path);

// Makes the trash folder with files/ and info/ where missing; 0 when all
// three are real folders of this user that no one else may write, else an
// errno (EACCES for a folder someone else could have planted).
int prepareTrashFolder(const std::string& trash);

// A path as a trashinfo "Path=" value: percent-escaped, "/" kept.
std::string escapeTrashPath(const std::string& path);

}  // namespace peru::win32
