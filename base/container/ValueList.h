// The value list: named, reference-counted values with typed access.
#pragma once

#include <cstdint>
#include <vector>

#include "base/container/Enum.h"
#include "base/container/SimpleHashTable.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {

// Declares a named store of reference-counted objects as an interface and implements it over the
// hash table, which maps a key formed from the name to an entry with the name as given and the
// value. The case setting decides how keys are formed, so it stays fixed while entries exist.
// Enumerators work on a copy of the names, and cloning a list goes through the same steps as
// assigning from another one.
class IURI;

class IValueList : public virtual IBase {
public:
    virtual bool isCaseSensitive() const = 0;
    virtual bool hasValue(const String& name) const = 0;
    virtual P<IBase> getValue(const String& name) const = 0;
    // The typed getters convert between the boxed kinds and answer the
    // default for anything else; they never raise.
    virtual bool getBool(const String& name, bool defaultValue) const = 0;
    // Fractions are cut towards zero, floating values out of range are clamped, and NaN gives the
    // default.
    virtual int32_t getInt(const String& name, int32_t defaultValue) const = 0;
    virtual int64_t getInt64(const String& name, int64_t defaultValue) const = 0;
    virtual float getFloat(const String& name, float defaultValue) const = 0;
    virtual double getDouble(const String& name, double defaultValue) const = 0;
    // Numbers are not turned into text; they give the default.
    virtual String getString(const String& name, const String& defaultValue) const = 0;
    virtual P<IURI> getURI(const String& name, const P<IURI>& defaultValue) const = 0;
    // True when the name was new.
    virtual bool setValue(const String& name, IBase* value) = 0;
    virtual bool setInt(const String& name, int32_t value) = 0;
    virtual bool setInt64(const String& name, int64_t value) = 0;
    virtual bool setBool(const String& name, bool value) = 0;
    virtual bool setDouble(const String& name, double value) = 0;
    virtual bool setFloat(const String& name, float value) = 0;
    virtual bool setString(const String& name, const String& value) = 0;
    virtual bool removeValue(const String& name) = 0;
    virtual void clear() = 0;
    virtual P<IConstEnum> getNames() const = 0;
    virtual P<IValueList> clone() const = 0;
    // Replaces the contents and also takes over the other list's case setting; assigning a list to
    // itself changes nothing.
    virtual void assign(const IValueList* other) = 0;
};

namespace detail {
// Keys arrive already lower-cased where case is to be ignored, so both functions can treat them as
// plain text and must agree: equal keys need equal hashes.
struct SStringKeyTraits {
    static int32_t hash(const String& key);
    static bool equal(const String& a, const String& b);
};
}  // namespace detail

class CValueList : public CObject, public virtual IValueList {
public:
    struct Entry {
        String name;  // as first set
        // May be null; the name then still counts as present.
        P<IBase> value;
    };
    using Table = TSimpleHashTable<String, Entry, detail::SStringKeyTraits>;

    // Enumerates the names as they stood when it was made or reset.
    class CNameEnum : public CObject, public virtual IConstEnum {
    public:
        explicit CNameEnum(const Table* table) : m_pTable(table) { reset(); }
        bool hasMore() override { return m_nNext < m_names.size(); }
        // Not the number of names; loop on hasMore instead.
        int32_t getCount() override { return -1; }
        PC<IBase> nextConst() override;
        void reset() override;

    private:
        // Not owned: the list must outlive any call to reset, though hasMore and nextConst do not
        // touch it.
        const Table* m_pTable;
        std::vector<String> m_names;
        size_t m_nNext = 0;
    };

    explicit CValueList(bool caseSensitive);
    explicit CValueList(const IValueList* other);
    // The table cannot be copied, so copying a list inserts the names anew through assign.
    CValueList(const CValueList& other) : CValueList(static_cast<const IValueList*>(&other)) {}

    bool isCaseSensitive() const override { return m_bCaseSensitive; }
    bool hasValue(const String& name) const override;
    P<IBase> getValue(const String& name) const override;
    bool getBool(const String& name, bool defaultValue) const override;
    int32_t getInt(const String& name, int32_t defaultValue) const override;
    int64_t getInt64(const String& name, int64_t defaultValue) const override;
    float getFloat(const String& name, float defaultValue) const override;
    double getDouble(const String& name, double defaultValue) const override;
    String getString(const String& name, const String& defaultValue) const override;
    P<IURI> getURI(const String& name, const P<IURI>& defaultValue) const override;
    bool setValue(const String& name, IBase* value) override;
    bool setInt(const String& name, int32_t value) override;
    bool setInt64(const String& name, int64_t value) override;
    bool setBool(const String& name, bool value) override;
    bool setDouble(const String& name, double value) override;
    bool setFloat(const String& name, float value) override;
    bool setString(const String& name, const String& value) override;
    bool removeValue(const String& name) override;
    // Keeps the case setting; the table drops its bucket array too and starts again at 10 on the
    // next new name.
    void clear() override { m_table.clear(); }
    P<IConstEnum> getNames() const override;
    P<IValueList> clone() const override;
    void assign(const IValueList* other) override;

    // The string stored under the name, or the null string.
    String getStringValue(const String& name) const;

    // Keys in it are as keyOf made them, so lower case in a case-insensitive list; Entry::name has
    // the spelling first given.
    const Table& getTable() const { return m_table; }

private:
    String keyOf(const String& name) const;
    IBase* find(const String& name) const;

    Table m_table;
    // Changed only by assign, after the table is emptied: keys stored under one setting could be
    // missed under the other.
    bool m_bCaseSensitive;
};

}  // namespace peru
