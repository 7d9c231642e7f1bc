/*
 * Implements the registry calls on top of the file objects. A key holds only a shared file, a path
 * of segments and an access mask, never a pointer into the tree, because the tree may be reloaded
 * between calls. Each operation therefore looks its path up again, and a key deleted meanwhile is
 * met as a failed lookup. Queries run inside the file's read; changes run inside modify, where
 * setting changed is what causes the file to be written. Results are error codes, but file system
 * failures during a change surface as exceptions from modify.
 */
#include "base/win32/RegistryKey.h"

#include "base/win32/RegistryFile.h"

namespace peru {
namespace win32 {

using namespace reg;

CRegistryKey::CRegistryKey(std::shared_ptr<CRegistryFile> file, std::vector<std::string> path, uint32_t access)
    : m_pFile(std::move(file)), m_path(std::move(path)), m_nAccess(access) {}

CRegistryKey::~CRegistryKey() = default;

std::string CRegistryKey::getPathText() const {
    std::string text;
    for (const std::string& segment : m_path) {
        if (!text.empty()) text.push_back('\\');
        text += segment;
    }
    return text;
}

HKEY getRegistryRoot(ERegistryRoot root) {
    // One flag picks both the file and its read-only state. The machine root still gets the full
    // access mask; writes through it are refused because its file is read-only.
    bool machine = root == ERegistryRoot::LocalMachine;
    std::string path = machine ? getMachineRegistryPath() : getUserRegistryPath();
    return makeObject<CRegistryKey>(getRegistryFile(path, machine), std::vector<std::string>(), kKeyAllAccess);
}

HKEY getRegistryFileRoot(const String& filePath, bool readOnly) {
    return makeObject<CRegistryKey>(getRegistryFile(toStdString(filePath), readOnly), std::vector<std::string>(),
                                    kKeyAllAccess);
}

namespace {

// The result is counted from the file's root: a parent at [A] with sub-key segments B and C gives
// [A, B, C]. An empty sub-key gives the parent's own path.
std::vector<std::string> joinPath(const HKEY& parent, std::string_view subKey) {
    std::vector<std::string> path = parent->getPath();
    for (std::string& segment : splitKeyPath(subKey)) path.push_back(std::move(segment));
    return path;
}

bool wantsWrite(uint32_t access) { return (access & (kKeySetValue | kKeyCreateSubKey)) != 0; }

}  // namespace

// Opens only what exists. A missing key is reported before a refused write access, and the
// parent's own access mask is not consulted.
uint32_t regOpenKey(const HKEY& parent, std::string_view subKey, uint32_t access, HKEY& result) {
    result = nullptr;
    if (!parent) return kErrorInvalidHandle;
    std::vector<std::string> path = joinPath(parent, subKey);
    const auto& file = parent->getFile();
    bool exists = file->read([&](const SKey& root) { return root.find(path) != nullptr; });
    if (!exists) return kErrorFileNotFound;
    if (wantsWrite(access) && file->isReadOnly()) return kErrorAccessDenied;
    result = makeObject<CRegistryKey>(file, std::move(path), access);
    return kErrorSuccess;
}

// Opens the key or creates it when missing. The lookup and the creation share one modify call, so
// no other process can slip in between them.
uint32_t regCreateKey(const HKEY& parent, std::string_view subKey, uint32_t access, HKEY& result) {
    result = nullptr;
    if (!parent) return kErrorInvalidHandle;
    std::vector<std::string> path = joinPath(parent, subKey);
    const auto& file = parent->getFile();
    if (file->isReadOnly()) return kErrorAccessDenied;
    // The limit applies to the whole path from the root, not just to the new segments.
    if (path.size() > kMaxKeyDepth) return kErrorInvalidParameter;
    uint32_t code = file->modify([&](SKey& root, bool& changed) -> uint32_t {
        // Without this check, make could bring a deleted parent back to life along with the new
        // key.
        if (!root.find(parent->getPath())) return kErrorKeyDeleted;
        if (root.find(path)) return kErrorSuccess;
        // Asked only once the key is known to be missing: opening an existing key this way needs
        // no create right on the parent.
        if (!(parent->getAccess() & kKeyCreateSubKey)) return kErrorAccessDenied;
        root.make(path, changed);
        return kErrorSuccess;
    });
    // The path is moved only now, after the lambda, which captured it by reference, has finished.
    if (code == kErrorSuccess) result = makeObject<CRegistryKey>(file, std::move(path), access);
    return code;
}

uint32_t regSetValue(const HKEY& key, std::string_view name, uint32_t type, const void* data, size_t size) {
    if (!key) return kErrorInvalidHandle;
    if (!(key->getAccess() & kKeySetValue)) return kErrorAccessDenied;
    std::string bytes(static_cast<const char*>(data), size);
    return key->getFile()->modify([&](SKey& root, bool& changed) -> uint32_t {
        SKey* target = root.find(key->getPath());
        if (!target) return kErrorKeyDeleted;
        const SValue* old = target->findValue(name);
        // Storing an identical value leaves changed false, so the file is not rewritten.
        if (old && old->nType == type && old->data == bytes) return kErrorSuccess;
        // setValue may replace what old points to, so old must not be used after this.
        target->setValue(name, type, std::move(bytes));
        changed = true;
        return kErrorSuccess;
    });
}

// A deleted key and a missing value give the same code. type and data may each be null when not
// wanted, and both stay untouched on failure.
uint32_t regQueryValue(const HKEY& key, std::string_view name, uint32_t* type, std::string* data) {
    if (!key) return kErrorInvalidHandle;
    if (!(key->getAccess() & kKeyQueryValue)) return kErrorAccessDenied;
    return key->getFile()->read([&](const SKey& root) -> uint32_t {
        const SKey* target = root.find(key->getPath());
        const SValue* value = target ? target->findValue(name) : nullptr;
        if (!value) return kErrorFileNotFound;
        if (type) *type = value->nType;
        if (data) *data = value->data;
        return kErrorSuccess;
    });
}

// A key deleted meanwhile gives success with an empty list, unlike regSetValue, which reports the
// deletion.
uint32_t regListValueNames(const HKEY& key, std::vector<std::string>& names) {
    names.clear();
    if (!key) return kErrorInvalidHandle;
    if (!(key->getAccess() & kKeyQueryValue)) return kErrorAccessDenied;
    key->getFile()->read([&](const SKey& root) {
        if (const SKey* target = root.find(key->getPath())) {
            for (const SValue& value : target->values) names.push_back(value.sName);
        }
        return 0;
    });
    return kErrorSuccess;
}

uint32_t regListSubKeyNames(const HKEY& key, std::vector<std::string>& names) {
    names.clear();
    if (!key) return kErrorInvalidHandle;
    if (!(key->getAccess() & kKeyEnumerateSubKeys)) return kErrorAccessDenied;
    key->getFile()->read([&](const SKey& root) {
        if (const SKey* target = root.find(key->getPath())) {
            for (const auto& child : target->children) names.push_back(child->sName);
        }
        return 0;
    });
    // As with value names, a deleted key counts as one without entries.
    return kErrorSuccess;
}

uint32_t regDeleteValue(const HKEY& key, std::string_view name) {
    if (!key) return kErrorInvalidHandle;
    if (!(key->getAccess() & kKeySetValue)) return kErrorAccessDenied;
    return key->getFile()->modify([&](SKey& root, bool& changed) -> uint32_t {
        SKey* target = root.find(key->getPath());
        if (!target) return kErrorKeyDeleted;
        // A value that was not there leaves changed false, so the file is not written.
        changed = target->removeValue(name);
        return changed ? kErrorSuccess : kErrorFileNotFound;
    });
}

uint32_t regDeleteTree(const HKEY& key, std::string_view subKey) {
    if (!key) return kErrorInvalidHandle;
    if (!(key->getAccess() & kKeySetValue)) return kErrorAccessDenied;
    std::vector<std::string> path = joinPath(key, subKey);
    // The key itself is not deleted through an empty sub-key path.
    if (path.size() == key->getPath().size()) return kErrorFileNotFound;
    return key->getFile()->modify([&](SKey& root, bool& changed) -> uint32_t {
        // The path is longer than the key's own here, so it has a last segment to split off: [A,
        // B, C] looks up [A, B] and removes C from it.
        std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        SKey* parent = root.find(parentPath);
        if (!parent) return kErrorFileNotFound;
        changed = parent->removeChild(path.back());
        return changed ? kErrorSuccess : kErrorFileNotFound;
    });
}

}  // namespace win32
}  // namespace peru
