// Open registry keys: a handle names one key of one root file by its path
// and carries the access rights it was opened with.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {
namespace win32 {

namespace reg {
class CRegistryFile;

// Error codes the key operations answer: errno values, as throwSystemError
// takes them.
constexpr uint32_t kErrorSuccess = 0;
constexpr uint32_t kErrorFileNotFound = ENOENT;
constexpr uint32_t kErrorAccessDenied = EACCES;
constexpr uint32_t kErrorInvalidHandle = EBADF;
// The key was deleted after the handle was opened.
constexpr uint32_t kErrorKeyDeleted = ESTALE;
// A key path longer than keys may nest (reg::kMaxKeyDepth).
constexpr uint32_t kErrorInvalidParameter = EINVAL;

// Access rights.
constexpr uint32_t kKeyQueryValue = 0x0001;
constexpr uint32_t kKeySetValue = 0x0002;
constexpr uint32_t kKeyCreateSubKey = 0x0004;
constexpr uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr uint32_t kKeyRead = 0x20019;
constexpr uint32_t kKeyWrite = 0x20006;
constexpr uint32_t kKeyAllAccess = 0xF003F;
}  // namespace reg

class CRegistryKey : public CObject {
public:
    CRegistryKey(std::shared_ptr<reg::CRegistryFile> file, std::vector<std::string> path, uint32_t access);
    ~CRegistryKey() override;

    const std::shared_ptr<reg::CRegistryFile>& getFile() const { return m_pFile; }
    const std::vector<std::string>& getPath() const { return m_path; }
    uint32_t getAccess() const { return m_nAccess; }
    // The path with backslashes, for messages.
    std::string getPathText() const;

private:
    std::shared_ptr<reg::CRegistryFile> m_pFile;
    std::vector<std::string> m_path;
    uint32_t m_nAccess;
};

using HKEY = P<CRegistryKey>;

enum class ERegistryRoot {
    CurrentUser,   // the user's settings, writable
    LocalMachine,  // installed with the program, read-only
};

// The root key; its file is looked up anew on every call, so a changed
// XDG_CONFIG_HOME takes effect for keys opened afterwards.
HKEY getRegistryRoot(ERegistryRoot root);
// A root kept in any file.
HKEY getRegistryFileRoot(const String& filePath, bool readOnly);

// The key operations, as the system offers them; each answers an error code.
uint32_t regOpenKey(const HKEY& parent, std::string_view subKey, uint32_t access, HKEY& result);
// Opens the key, creating every missing level of the path.
uint32_t regCreateKey(const HKEY& parent, std::string_view subKey, uint32_t access, HKEY& result);
uint32_t regSetValue(const HKEY& key, std::string_view name, uint32_t type, const void* data, size_t size);
// type and data may be null.
uint32_t regQueryValue(const HKEY& key, std::string_view name, uint32_t* type, std::string* data);
// All value names, or all sub-key names, in the key's order, taken at once.
uint32_t regListValueNames(const HKEY& key, std::vector<std::string>& names);
uint32_t regListSubKeyNames(const HKEY& key, std::vector<std::string>& names);
uint32_t regDeleteValue(const HKEY& key, std::string_view name);
// The sub-key with everything below it.
uint32_t regDeleteTree(const HKEY& key, std::string_view subKey);

}  // namespace win32
}  // namespace peru
