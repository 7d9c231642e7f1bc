// Keeps the desktop from reacting to the disc in the burner while the
// produce command runs. Linux desktops have no such reaction to suppress
// while a program holds the drive, so this starts no helper program.
#pragma once

#include <wx/string.h>

#include "base/object/Base.h"

namespace cap {

class CMutestart2 : public peru::CObject {
public:
    // programPath: where the helper would lie; it is not needed.
    explicit CMutestart2(const wxString& programPath);
    ~CMutestart2() override;
};

}  // namespace cap
