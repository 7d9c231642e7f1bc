// Value stores: a hierarchy of named, typed values, and the store over one
// key of the registry.
#pragma once

#include <cstdint>

#include "base/container/Enum.h"
#include "base/io/MemoryBlock.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "base/win32/RegistryKey.h"

namespace peru {

class IValueStore : public virtual IBase {
public:
    // Access flags of a store.
    static constexpr uint8_t kAccessRead = 1;
    // Also creates the store's key when it is missing.
    static constexpr uint8_t kAccessWrite = 2;

    virtual void setString(const String& name, const String& value) = 0;
    virtual void setInt(const String& name, int32_t value) = 0;
    virtual void setInt64(const String& name, int64_t value) = 0;
    virtual void setBool(const String& name, bool value) = 0;
    virtual void setDouble(const String& name, double value) = 0;
    virtual void setMemoryBlock(const String& name, const IMemoryBlock* block) = 0;
    virtual void setBinary(const String& name, const void* data, int32_t size) = 0;

    // Each answers the default, with found false, when the value is missing
    // or of another type or size.
    virtual String getString(const String& name, const String& defaultValue, bool* found = nullptr) = 0;
    virtual int32_t getInt(const String& name, int32_t defaultValue, bool* found = nullptr) = 0;
    virtual int64_t getInt64(const String& name, int64_t defaultValue, bool* found = nullptr) = 0;
    virtual bool getBool(const String& name, bool defaultValue, bool* found = nullptr) = 0;
    virtual double getDouble(const String& name, double defaultValue, bool* found = nullptr) = 0;
    // A new block with the value's bytes; the default block itself otherwise.
    virtual P<IMemoryBlock> getMemoryBlock(const String& name, const P<IMemoryBlock>& defaultBlock,
                                           bool* found = nullptr) = 0;

    // Null when the sub-store does not exist and was not to be created.
    virtual P<IValueStore> openSubStore(const String& name, uint8_t flags) = 0;
    virtual bool hasValue(const String& name) = 0;
    virtual bool hasSubStore(const String& name) = 0;
    // Enumerations of strings.
    virtual P<IConstEnum> getValueNames() = 0;
    virtual P<IConstEnum> getSubStoreNames() = 0;
    virtual void deleteValue(const String& name) = 0;
    // The sub-store with everything below it.
    virtual void deleteSubStore(const String& name) = 0;
    // Kept for stores that need them; the registry store ignores both.
    virtual void reserved1(int32_t) = 0;
    virtual void reserved2(int32_t) = 0;
};

namespace win32 {

class CRegistryValueStore : public CObject, public virtual IValueStore {
public:
    // With the write flag the key is created, with every missing level;
    // otherwise a missing key gives an empty store on which writes fail.
    CRegistryValueStore(const HKEY& root, const String& path, uint8_t flags);
    CRegistryValueStore(ERegistryRoot root, const String& path, uint8_t flags);
    ~CRegistryValueStore() override;

    void setString(const String& name, const String& value) override;
    void setInt(const String& name, int32_t value) override;
    void setInt64(const String& name, int64_t value) override;
    void setBool(const String& name, bool value) override;
    void setDouble(const String& name, double value) override;
    void setMemoryBlock(const String& name, const IMemoryBlock* block) override;
    void setBinary(const String& name, const void* data, int32_t size) override;
    String getString(const String& name, const String& defaultValue, bool* found = nullptr) override;
    int32_t getInt(const String& name, int32_t defaultValue, bool* found = nullptr) override;
    int64_t getInt64(const String& name, int64_t defaultValue, bool* found = nullptr) override;
    bool getBool(const String& name, bool defaultValue, bool* found = nullptr) override;
    double getDouble(const String& name, double defaultValue, bool* found = nullptr) override;
    P<IMemoryBlock> getMemoryBlock(const String& name, const P<IMemoryBlock>& defaultBlock,
                                   bool* found = nullptr) override;
    P<IValueStore> openSubStore(const String& name, uint8_t flags) override;
    bool hasValue(const String& name) override;
    bool hasSubStore(const String& name) override;
    P<IConstEnum> getValueNames() override;
    P<IConstEnum> getSubStoreNames() override;
    void deleteValue(const String& name) override;
    void deleteSubStore(const String& name) override;
    void reserved1(int32_t) override {}
    void reserved2(int32_t) override {}

    // Null when the key was not found.
    const HKEY& getKey() const { return m_hKey; }

private:
    void setValue(const String& name, uint32_t type, const void* data, size_t size);
    bool readFixed(const String& name, uint32_t type, void* buffer, size_t size, bool* found);
    bool readBlock(const String& name, uint32_t type, std::string& data);

    HKEY m_hKey;
};

}  // namespace win32
}  // namespace peru
