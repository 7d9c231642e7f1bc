/*
 * Opens output files in one folder, joining folder and name only after the name has been checked.
 */
#include "dvd/disc/FileAllocator.h"

#include "base/string/String.h"
#include "dvd/Error.h"
#include "dvd/FileOutStream.h"

namespace dms {

CStdFileAllocator::CStdFileAllocator(const std::string& folder)
    : m_folder(peru::toU16String(peru::String::fromUTF8(folder))) {}

bool CStdFileAllocator::createFile(const std::u16string& name, peru::P<IOutStream>& out) {
    // The ".." test matches anywhere, so "a..b" is refused too. A NUL is refused because it would
    // end the path early wherever it is read as a C string.
    if (name.empty() || name.find(u'/') != std::u16string::npos || name.find(u"..") != std::u16string::npos ||
        name.find(u'\0') != std::u16string::npos)
        throw CStreamError(3, u"Error opening file", name);
    std::u16string path = m_folder;
    if (path.empty() || path.back() != u'/') path += u'/';
    path += name;
    peru::P<CFileOutStream> stream = peru::P<CFileOutStream>::adopt(new CFileOutStream(path));
    out = stream.get();
    return true;
}

}  // namespace dms
