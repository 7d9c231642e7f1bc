/*
 * Maps typed reads and writes onto raw registry values under one open key. Each setter turns its
 * argument into bytes plus a type number and passes them to setValue; each typed getter goes
 * through readBlock, which demands the same type back, and the fixed-size ones also through
 * readFixed, which demands the exact size. Error codes from the key functions become exceptions in
 * check. A store whose key was missing holds a null handle, so the methods test m_hKey before
 * using it.
 */
#include "base/win32/RegistryValueStore.h"

#include <cstring>

#include "base/container/Array.h"
#include "base/object/Error.h"
#include "base/win32/RegistryTree.h"
#include "base/win32/SystemError.h"

namespace peru {
namespace win32 {

using namespace reg;

namespace {

// The two flags are independent: write alone does not bring the read rights with it.
uint32_t accessOf(uint8_t flags) {
    uint32_t access = 0;
    if (flags & IValueStore::kAccessRead) access |= kKeyRead;
    if (flags & IValueStore::kAccessWrite) access |= kKeyWrite;
    return access;
}

void check(uint32_t code) {
    if (code != kErrorSuccess) throwSystemError(code);
}

// The strings are copied into an array of their own, so deleting values or sub-stores during the
// enumeration does not disturb it.
P<IConstEnum> enumerateNames(const std::vector<std::string>& names) {
    P<CConstArray> array;
    newCConstArray(array);
    for (const std::string& name : names) {
        String text = String::fromUTF8(name);
        array->add(static_cast<const IBase*>(text.get()));
    }
    return array->enumerate();
}

}  // namespace

CRegistryValueStore::CRegistryValueStore(const HKEY& root, const String& path, uint8_t flags) {
    std::string subKey = toStdString(path);
    if (flags & kAccessWrite) {
        check(regCreateKey(root, subKey, accessOf(flags), m_hKey));
        return;
    }
    uint32_t code = regOpenKey(root, subKey, accessOf(flags), m_hKey);
    // Only a missing key is tolerated and leaves the store empty; any other error, such as denied
    // access, is thrown from the constructor.
    if (code != kErrorFileNotFound) check(code);
}

CRegistryValueStore::CRegistryValueStore(ERegistryRoot root, const String& path, uint8_t flags)
    : CRegistryValueStore(getRegistryRoot(root), path, flags) {}

CRegistryValueStore::~CRegistryValueStore() = default;

void CRegistryValueStore::setValue(const String& name, uint32_t type, const void* data, size_t size) {
    if (!m_hKey) throwSystemError(kErrorAccessDenied);
    check(regSetValue(m_hKey, toStdString(name), type, data, size));
}

void CRegistryValueStore::setString(const String& name, const String& value) {
    std::string units = utf8ToUtf16Bytes(toStdString(value));
    // The terminator is part of the stored data: "AB" becomes the six bytes 41 00 42 00 00 00.
    // getString counts on it.
    units.append(2, '\0');
    setValue(name, kTypeString, units.data(), units.size());
}

void CRegistryValueStore::setInt(const String& name, int32_t value) {
    setValue(name, kTypeDword, &value, sizeof value);
}

void CRegistryValueStore::setInt64(const String& name, int64_t value) {
    setValue(name, kTypeQword, &value, sizeof value);
}

void CRegistryValueStore::setBool(const String& name, bool value) {
    // Shares the dword type with setInt, so getInt reads a stored bool as 0 or 1, and getBool
    // takes any nonzero dword as true.
    int32_t number = value ? 1 : 0;
    setValue(name, kTypeDword, &number, sizeof number);
}

void CRegistryValueStore::setDouble(const String& name, double value) {
    // Stored as eight plain binary bytes, so getMemoryBlock can read it as well, and getDouble
    // accepts any binary value of that size.
    setValue(name, kTypeBinary, &value, sizeof value);
}

void CRegistryValueStore::setMemoryBlock(const String& name, const IMemoryBlock* block) {
    if (!block) throw CInvalidArgError(String("block"), String("setMemoryBlock"), this);
    setValue(name, kTypeBinary, block->getData(), static_cast<size_t>(block->getSize()));
}

void CRegistryValueStore::setBinary(const String& name, const void* data, int32_t size) {
    // A null pointer is fine for an empty value. A negative size must stop here, since the cast
    // below would turn it into a huge one.
    if (size < 0 || (!data && size > 0)) throw CInvalidArgError(String("data"), String("setBinary"), this);
    setValue(name, kTypeBinary, data, static_cast<size_t>(size));
}

// False means no key, no such value or another type; other errors throw. Callers may use data only
// after true.
bool CRegistryValueStore::readBlock(const String& name, uint32_t type, std::string& data) {
    if (!m_hKey) return false;
    uint32_t storedType = kTypeNone;
    uint32_t code = regQueryValue(m_hKey, toStdString(name), &storedType, &data);
    if (code == kErrorFileNotFound) return false;
    check(code);
    return storedType == type;
}

// A value of another type or size is not found, whichever is larger.
bool CRegistryValueStore::readFixed(const String& name, uint32_t type, void* buffer, size_t size, bool* found) {
    std::string data;
    bool ok = readBlock(name, type, data) && data.size() == size;
    // The buffer is written on success only. The getters pass an uninitialised variable and read
    // it only when this method answers true.
    if (ok) std::memcpy(buffer, data.data(), size);
    if (found) *found = ok;
    return ok;
}

String CRegistryValueStore::getString(const String& name, const String& defaultValue, bool* found) {
    std::string data;
    // At least one whole unit is required, or the subtraction below would wrap around. Two bytes
    // give zero characters, which is an empty string that was found.
    bool ok = readBlock(name, kTypeString, data) && data.size() > 1;
    if (found) *found = ok;
    if (!ok) return defaultValue;
    // The last character is the stored terminator.
    size_t characters = data.size() / 2 - 1;
    std::string utf8;
    utf16BytesToUtf8(std::string_view(data.data(), characters * 2), utf8, false);
    return String::fromUTF8(utf8);
}

int32_t CRegistryValueStore::getInt(const String& name, int32_t defaultValue, bool* found) {
    int32_t value;
    return readFixed(name, kTypeDword, &value, sizeof value, found) ? value : defaultValue;
}

int64_t CRegistryValueStore::getInt64(const String& name, int64_t defaultValue, bool* found) {
    int64_t value;
    return readFixed(name, kTypeQword, &value, sizeof value, found) ? value : defaultValue;
}

bool CRegistryValueStore::getBool(const String& name, bool defaultValue, bool* found) {
    int32_t value;
    return readFixed(name, kTypeDword, &value, sizeof value, found) ? value != 0 : defaultValue;
}

double CRegistryValueStore::getDouble(const String& name, double defaultValue, bool* found) {
    double value;
    return readFixed(name, kTypeBinary, &value, sizeof value, found) ? value : defaultValue;
}

P<IMemoryBlock> CRegistryValueStore::getMemoryBlock(const String& name, const P<IMemoryBlock>& defaultBlock,
                                                    bool* found) {
    std::string data;
    bool ok = readBlock(name, kTypeBinary, data);
    if (found) *found = ok;
    if (!ok) return defaultBlock;
    P<IMemoryBlock> block = newMemoryBlock(static_cast<int32_t>(data.size()));
    if (!data.empty()) std::memcpy(block->getData(), data.data(), data.size());
    return block;
}

P<IValueStore> CRegistryValueStore::openSubStore(const String& name, uint8_t flags) {
    if (!m_hKey) {
        // Nothing below a missing key: reading finds nothing, creating is refused.
        if (flags & kAccessWrite) throwSystemError(kErrorAccessDenied);
        return nullptr;
    }
    P<CRegistryValueStore> store = makeObject<CRegistryValueStore>(m_hKey, name, flags);
    // Reached with a null key only when opened without the write flag; with it the constructor has
    // created the key or thrown.
    if (!store->getKey()) return nullptr;
    return store;
}

bool CRegistryValueStore::hasValue(const String& name) {
    // Any error counts as absent here, and the value's type plays no part.
    return m_hKey && regQueryValue(m_hKey, toStdString(name), nullptr, nullptr) == kErrorSuccess;
}

bool CRegistryValueStore::hasSubStore(const String& name) {
    HKEY subKey;
    return m_hKey && regOpenKey(m_hKey, toStdString(name), kKeyQueryValue, subKey) == kErrorSuccess;
}

P<IConstEnum> CRegistryValueStore::getValueNames() {
    if (!m_hKey) {
        P<IEnum> empty;
        newEmptyEnum(empty);
        return empty;
    }
    std::vector<std::string> names;
    check(regListValueNames(m_hKey, names));
    return enumerateNames(names);
}

P<IConstEnum> CRegistryValueStore::getSubStoreNames() {
    if (!m_hKey) {
        P<IEnum> empty;
        newEmptyEnum(empty);
        return empty;
    }
    std::vector<std::string> names;
    check(regListSubKeyNames(m_hKey, names));
    return enumerateNames(names);
}

void CRegistryValueStore::deleteValue(const String& name) {
    // Deleting from an empty store reports "not found", whereas setValue reports "access denied".
    if (!m_hKey) throwSystemError(kErrorFileNotFound);
    check(regDeleteValue(m_hKey, toStdString(name)));
}

void CRegistryValueStore::deleteSubStore(const String& name) {
    if (!m_hKey) throwSystemError(kErrorFileNotFound);
    check(regDeleteTree(m_hKey, toStdString(name)));
}

}  // namespace win32
}  // namespace peru
