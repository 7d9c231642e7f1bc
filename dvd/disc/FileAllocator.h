// Hands out the output files of a DVD file set.
#pragma once

#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/OutStream.h"

namespace dms {

class IFileAllocator : public virtual peru::IBase {
public:
    // Creates the named file and stores its stream in out; answers true.
    virtual bool createFile(const std::u16string& name, peru::P<IOutStream>& out) = 0;
};

// Files in one output folder (UTF-8 path). Names are plain file names: one
// holding "/" or ".." is refused, so nothing is written outside the folder.
class CStdFileAllocator : public peru::CObject, public IFileAllocator {
public:
    explicit CStdFileAllocator(const std::string& folder);

    bool createFile(const std::u16string& name, peru::P<IOutStream>& out) override;
    const std::u16string& getFolder() const { return m_folder; }

private:
    std::u16string m_folder;
};

}  // namespace dms
