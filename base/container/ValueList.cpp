/*
 * Stores boxed objects by name in a hash table and turns them back into plain values on request.
 * Names pass through keyOf, which lower-cases them in a case-insensitive list, before they reach
 * the table; the entry beside the key keeps the original spelling for enumeration. The typed
 * setters end in setValue, while the typed getters fetch the object with find, try the interfaces
 * they accept and fall back to the default.
 */
#include "base/container/ValueList.h"

#include <cmath>
#include <limits>

#include "base/container/BoxedValues.h"
#include "base/io/URI.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"

namespace peru {

namespace detail {

int32_t SStringKeyTraits::hash(const String& key) { return key->hashCode(); }

bool SStringKeyTraits::equal(const String& a, const String& b) {
    return a.get() == b.get() || a->equals(b.get(), 0, -1);
}

}  // namespace detail

namespace {

template <class I>
I* boxed(IBase* value) {
    return value ? tryCast<I>(value) : nullptr;
}

// A floating value as an integer: clamped to the integer's range (a plain
// conversion out of range is undefined), NaN gives the default.
template <class Int>
Int clampedInt(double value, Int defaultValue) {
    if (std::isnan(value)) return defaultValue;
    // Both limits are powers of two, so exact as doubles.
    constexpr double kLow = static_cast<double>(std::numeric_limits<Int>::min());
    // The greatest int64_t, 2^63 - 1, would round up to 2^63 as a double, so the bound is the
    // negated minimum and is itself clamped. For int32_t, 2147483647.5 lies below it and truncates
    // to 2147483647.
    constexpr double kHigh = -kLow;
    if (value <= kLow) return std::numeric_limits<Int>::min();
    if (value >= kHigh) return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}

}  // namespace

PC<IBase> CValueList::CNameEnum::nextConst() {
    if (!hasMore()) throw CEndOfEnumError(static_cast<IConstEnum*>(this));
    return PC<IBase>(m_names[m_nNext++].get());
}

// Takes a fresh copy of the names from the live table, which must therefore still exist; between
// resets the enumeration reads only its copy, so the list may change meanwhile.
void CValueList::CNameEnum::reset() {
    m_names.clear();
    m_nNext = 0;
    for (auto it = m_pTable->iterate(); it.current(); it.step()) m_names.push_back(it.current()->value.name);
}

// No buckets until the first name, then 10; the load limit 0.8 and factor 2.0 make it 20 at the
// eighth name and 40 at the sixteenth.
CValueList::CValueList(bool caseSensitive) : m_table(0, 0.8, 2.0), m_bCaseSensitive(caseSensitive) {}

CValueList::CValueList(const IValueList* other) : m_table(0, 0.8, 2.0), m_bCaseSensitive(true) {
    assign(other);
}

String CValueList::keyOf(const String& name) const { return m_bCaseSensitive ? name : String(name->toLowerCase()); }

// The pointer is borrowed from the entry and good only while the entry keeps that value. Null
// means either a missing name or a stored null; hasValue tells them apart.
IBase* CValueList::find(const String& name) const {
    const Table::SNode* node = m_table.find(keyOf(name));
    return node ? node->value.value.get() : nullptr;
}

bool CValueList::hasValue(const String& name) const { return m_table.find(keyOf(name)) != nullptr; }

P<IBase> CValueList::getValue(const String& name) const { return P<IBase>(find(name)); }

bool CValueList::getBool(const String& name, bool defaultValue) const {
    IBase* v = find(name);
    if (IBool* b = boxed<IBool>(v)) return b->getValue();
    return defaultValue;
}

int32_t CValueList::getInt(const String& name, int32_t defaultValue) const {
    IBase* v = find(name);
    if (IInt* i = boxed<IInt>(v)) return i->getValue();
    // An int64 keeps its low 32 bits, so 4294967297 gives 1, whereas the same number held as a
    // double is clamped to 2147483647.
    if (IInt64* l = boxed<IInt64>(v)) return static_cast<int32_t>(l->getValue());
    if (IDouble* d = boxed<IDouble>(v)) return clampedInt(d->getValue(), defaultValue);
    if (IFloat* f = boxed<IFloat>(v)) return clampedInt(double{f->getValue()}, defaultValue);
    return defaultValue;
}

int64_t CValueList::getInt64(const String& name, int64_t defaultValue) const {
    IBase* v = find(name);
    if (IInt64* l = boxed<IInt64>(v)) return l->getValue();
    if (IDouble* d = boxed<IDouble>(v)) return clampedInt(d->getValue(), defaultValue);
    if (IInt* i = boxed<IInt>(v)) return i->getValue();
    if (IFloat* f = boxed<IFloat>(v)) return clampedInt(double{f->getValue()}, defaultValue);
    return defaultValue;
}

float CValueList::getFloat(const String& name, float defaultValue) const {
    IBase* v = find(name);
    if (IFloat* f = boxed<IFloat>(v)) return f->getValue();
    if (IDouble* d = boxed<IDouble>(v)) return static_cast<float>(d->getValue());
    // A float has 24 significant bits, so 16777217 comes back as 16777216.
    if (IInt64* l = boxed<IInt64>(v)) return static_cast<float>(l->getValue());
    if (IInt* i = boxed<IInt>(v)) return static_cast<float>(i->getValue());
    return defaultValue;
}

double CValueList::getDouble(const String& name, double defaultValue) const {
    IBase* v = find(name);
    if (IDouble* d = boxed<IDouble>(v)) return d->getValue();
    if (IFloat* f = boxed<IFloat>(v)) return f->getValue();
    if (IInt64* l = boxed<IInt64>(v)) return static_cast<double>(l->getValue());
    if (IInt* i = boxed<IInt>(v)) return i->getValue();
    return defaultValue;
}

String CValueList::getString(const String& name, const String& defaultValue) const {
    IString* s = boxed<IString>(find(name));
    // A stored string that reports isNull gives the default here, while getStringValue returns it
    // as it is.
    return s && !s->isNull() ? String(s) : defaultValue;
}

P<IURI> CValueList::getURI(const String& name, const P<IURI>& defaultValue) const {
    IURI* uri = boxed<IURI>(find(name));
    return uri ? P<IURI>(uri) : defaultValue;
}

bool CValueList::setValue(const String& name, IBase* value) {
    String key = keyOf(name);
    int32_t hash = 0;
    if (Table::SNode* node = m_table.find(key, &hash)) {
        // Only the value changes: in a case-insensitive list, setting "Width" and then "WIDTH"
        // leaves one entry that enumerates as "Width".
        node->value.value = value;
        return false;
    }
    m_table.insertNew(key, hash, Entry{name, P<IBase>(value)});
    return true;
}

bool CValueList::setInt(const String& name, int32_t value) {
    // The temporary pointer from makeObject lives until the whole expression ends, by when the
    // entry holds its own reference.
    return setValue(name, static_cast<IInt*>(makeObject<CInt>(value).get()));
}
bool CValueList::setInt64(const String& name, int64_t value) {
    return setValue(name, static_cast<IInt64*>(makeObject<CInt64>(value).get()));
}
bool CValueList::setBool(const String& name, bool value) {
    return setValue(name, static_cast<IBool*>(makeObject<CBool>(value).get()));
}
bool CValueList::setDouble(const String& name, double value) {
    return setValue(name, static_cast<IDouble*>(makeObject<CDouble>(value).get()));
}
bool CValueList::setFloat(const String& name, float value) {
    return setValue(name, static_cast<IFloat*>(makeObject<CFloat>(value).get()));
}
bool CValueList::setString(const String& name, const String& value) { return setValue(name, value.get()); }

bool CValueList::removeValue(const String& name) { return m_table.remove(keyOf(name)); }

P<IConstEnum> CValueList::getNames() const { return makeObject<CNameEnum>(&m_table); }

P<IValueList> CValueList::clone() const { return makeObject<CValueList>(static_cast<const IValueList*>(this)); }

void CValueList::assign(const IValueList* other) {
    // Clearing first would lose everything when assigning a list to itself.
    if (other == static_cast<const IValueList*>(this)) return;
    clear();
    // Must come before the first setValue, since keyOf reads the flag, and after clear, since the
    // old keys were formed under the old setting.
    m_bCaseSensitive = other->isCaseSensitive();
    P<IConstEnum> names = other->getNames();
    while (names->hasMore()) {
        String name = nextString(names.get());
        // Stores the very object that other hands out, so a clone of a CValueList shares its
        // values with the original.
        setValue(name, other->getValue(name).get());
    }
}

String CValueList::getStringValue(const String& name) const {
    IString* s = boxed<IString>(find(name));
    return s ? String(s) : String(null);
}

}  // namespace peru
