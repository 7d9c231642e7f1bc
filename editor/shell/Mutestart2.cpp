/*
 * Construction ignores its path argument, and destruction has nothing to undo.
 */
#include "editor/shell/Mutestart2.h"

namespace cap {

CMutestart2::CMutestart2(const wxString&) {}

CMutestart2::~CMutestart2() = default;

}  // namespace cap
