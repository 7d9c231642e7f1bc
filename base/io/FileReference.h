// How a file reference read from a document becomes a path of this machine. Kept free of
// the object layer so that the media framework can share it.
#pragma once

#include <string>

namespace peru {

// A "file:" reference becomes its POSIX path; any other text stays as it is.
// References come spelled two ways: proper URIs with percent escapes, and the raw form the
// job writers produce ("file://" and the path as it is, with spaces, '#', '?', '%' and
// letters beyond ASCII unescaped). Text such as "%41" reads either way, so the raw path is
// taken when that file exists, else the decoded one; when neither exists (a file still to
// be written), the one whose folder exists, the decoded one first. A host other than
// "localhost" names no file here and gives "", as does an escaped NUL.
std::string fileReferenceToPath(const std::string& text);

}  // namespace peru
