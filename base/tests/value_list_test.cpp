/*
 * Checks a table of named boxed values and a bucket of objects grouped under names, through their
 * public calls. Values enter the list through typed setters or as ready boxes, and come back
 * through getters that convert, clamp or fall back on the caller's default. Lists can share boxes,
 * so a write through a box found in one list shows in another. In the bucket, a null name
 * addresses the whole content and a text name a single partition. Each test builds its own
 * objects, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

#include "base/container/BoxedValues.h"
#include "base/container/PartitionedBucket.h"
#include "base/container/ValueList.h"
#include "base/io/URI.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/string/StringClasses.h"
#include "CollectionFixtures.h"

using namespace peru;
using namespace peru_test;

namespace {

// Drains a fresh name enumeration into a set, so a comparison does not depend on table order. A
// name enumerated twice would go unnoticed here.
std::set<std::string> namesOf(const IValueList& list) {
    std::set<std::string> out;
    P<IConstEnum> e = list.getNames();
    while (e->hasMore()) out.insert(toStdString(nextString(e.get())));
    return out;
}

}  // namespace

TEST(ValueList, CaseInsensitiveNamesKeepTheirFirstSpelling) {
    CValueList list(false);
    EXPECT_TRUE(list.setInt("Width", 5));
    EXPECT_EQ(list.getInt("WIDTH", 0), 5);
    // The setter answers true for a new name and false when it replaces a value. "WIDTH" finds the
    // entry made as "Width", so the value becomes 6 while the enumerated name stays "Width".
    EXPECT_FALSE(list.setInt("WIDTH", 6));
    EXPECT_EQ(list.getInt("width", 0), 6);
    EXPECT_EQ(namesOf(list), std::set<std::string>{"Width"});

    CValueList exact(true);
    exact.setInt("a", 1);
    exact.setInt("A", 2);
    EXPECT_EQ(exact.getInt("a", 0), 1);
    EXPECT_EQ(exact.getInt("A", 0), 2);
    EXPECT_FALSE(exact.hasValue("b"));
}

TEST(ValueList, TypedGettersConvertOrAnswerTheDefault) {
    CValueList list(true);
    list.setDouble("pos", 2.9);
    list.setDouble("neg", -2.9);
    list.setInt("int", 3);
    // 2^32 + 7 is 4294967303. Reading it as 32 bits keeps the low half, so getInt gives 7 rather
    // than clamping as it does for floating values.
    list.setInt64("big", (int64_t{1} << 32) + 7);
    list.setFloat("float", 1.5f);
    list.setBool("flag", true);
    list.setString("text", "hello");
    // A null string and a null box both make the getters fall back on the default, just as an
    // absent name does. The entry with the null box still exists, so hasValue is true for it.
    list.setString("nothing", String(null));
    list.setValue("empty", nullptr);

    // One row gives the answer of each getter for one stored name. The numeric defaults are -1, so
    // -1 marks a failed conversion, while 2.9 and -2.9 show truncation toward zero as 2 and -2.
    struct Case {
        const char* name;
        int32_t asInt;
        int64_t asInt64;
        double asDouble;
        bool asBool;
        const char* asString;
    };
    const Case cases[] = {
        {"pos", 2, 2, 2.9, false, "dflt"},
        {"neg", -2, -2, -2.9, false, "dflt"},
        {"int", 3, 3, 3.0, false, "dflt"},
        {"big", 7, (int64_t{1} << 32) + 7, 4294967303.0, false, "dflt"},
        {"float", 1, 1, 1.5, false, "dflt"},
        {"flag", -1, -1, -1.0, true, "dflt"},  // truth values are not numbers
        {"text", -1, -1, -1.0, false, "hello"},
        {"nothing", -1, -1, -1.0, false, "dflt"},
        {"empty", -1, -1, -1.0, false, "dflt"},
        {"absent", -1, -1, -1.0, false, "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        String name = String::fromUTF8(c.name);
        EXPECT_EQ(list.getInt(name, -1), c.asInt);
        EXPECT_EQ(list.getInt64(name, -1), c.asInt64);
        EXPECT_DOUBLE_EQ(list.getDouble(name, -1.0), c.asDouble);
        EXPECT_EQ(list.getBool(name, false), c.asBool);
        EXPECT_EQ(toStdString(list.getString(name, "dflt")), c.asString);
    }
    EXPECT_FLOAT_EQ(list.getFloat("int", 0.f), 3.f);
    EXPECT_TRUE(list.hasValue("empty"));
    EXPECT_FALSE(list.getValue("empty"));
    // A name without a string box yields an object that reports itself null, so the result can be
    // dereferenced without a pointer check.
    EXPECT_TRUE(list.getStringValue("int")->isNull());
    EXPECT_EQ(toStdString(list.getStringValue("text")), "hello");

    P<IURI> uri = newURI(String("file:///tmp/x"));
    list.setValue("uri", uri.get());
    // The getter hands back the very object that was stored, compared here by address. A box of
    // another type gives the default instead.
    EXPECT_EQ(list.getURI("uri", nullptr).get(), uri.get());
    EXPECT_EQ(list.getURI("int", nullptr).get(), nullptr);
}

// Floating values outside an integer's range clamp to it; NaN gives the default.
TEST(ValueList, FloatingValuesClampToTheIntegerRange) {
    constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The edge rows sit one step outside the range: 2147483648 is one above kMax32 and clamps to
    // it, yet fits in 64 bits unchanged. 2^63 is one above kMax64, and a double cannot hold kMax64
    // itself, so the clamp must also catch the value exactly at 2^63.
    struct SCase {
        const char* what;
        double value;
        int32_t asInt;
        int64_t asInt64;
    } cases[] = {
        {"huge", 1e20, kMax32, kMax64},
        {"huge negative", -1e20, kMin32, kMin64},
        {"infinity", inf, kMax32, kMax64},
        {"negative infinity", -inf, kMin32, kMin64},
        {"NaN", nan, 7, 7},
        {"just above int32", 2147483648.0, kMax32, 2147483648},
        {"just below int32", -2147483649.0, kMin32, -2147483649},
        {"int32 limits", -2147483648.0, kMin32, -2147483648},
        {"fraction", -3.9, -3, -3},
        {"2^63", 9223372036854775808.0, kMax32, kMax64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CValueList list(true);
        list.setDouble("d", c.value);
        // The cast can move a value: -2147483649 becomes -2147483648 as a float. That still reads
        // as kMin32, but the 64-bit column would no longer match, so getInt64 is not checked for
        // "f".
        list.setFloat("f", static_cast<float>(c.value));
        EXPECT_EQ(list.getInt("d", 7), c.asInt);
        EXPECT_EQ(list.getInt64("d", 7), c.asInt64);
        // The float is rounded; only the clamped ends and NaN are compared.
        if (c.asInt == kMax32 || c.asInt == kMin32 || c.asInt == 7) {
            EXPECT_EQ(list.getInt("f", 7), c.asInt);
        }
    }
}

namespace {
// A name that counts how often it is hashed.
class CCountedName : public CLatin1String {
public:
    explicit CCountedName(const char* text) : CLatin1String(text, -1, Copy) {}
    int32_t hashCode() const override {
        // Counting happens before the base class computes the hash, so this name still hashes like
        // another string with the same text. The counter is mutable because hashCode is const.
        ++m_nHashes;
        return CLatin1String::hashCode();
    }
    mutable int m_nHashes = 0;
};
}  // namespace

TEST(ValueList, SettingHashesTheNameOnce) {
    CValueList list(true);
    for (int i = 0; i < 30; ++i) list.setInt(String::fromUTF8("n" + std::to_string(i)), i);  // several growths
    P<CCountedName> name = makeObject<CCountedName>("counted");
    EXPECT_TRUE(list.setInt(String(static_cast<IString*>(name.get())), 1));
    // Looking for an existing entry and inserting the new one must share a single hash. The
    // replacement below adds one more, giving 2, so the stored name must not be hashed again
    // either.
    EXPECT_EQ(name->m_nHashes, 1);
    EXPECT_FALSE(list.setInt(String(static_cast<IString*>(name.get())), 2));
    EXPECT_EQ(name->m_nHashes, 2);
    EXPECT_EQ(list.getInt("counted", 0), 2);
}

TEST(ValueList, BoxesAreSharedWithClonesAndSetters) {
    CValueList list(false);
    list.setInt("n", 1);
    P<IValueList> copy = list.clone();
    EXPECT_FALSE(copy->isCaseSensitive());
    // The clone holds the same box as the original, so writing 42 through it changes what the
    // original list reads. Finding "n" as "N" shows that the clone also keeps the case rule.
    tryCast<IInt>(copy->getValue("N"))->setValue(42);
    EXPECT_EQ(list.getInt("n", 0), 42);

    list.assign(&list);  // assigning a list to itself keeps everything
    EXPECT_EQ(list.getInt("n", 0), 42);

    CValueList other(true);
    other.setInt("x", 1);
    // Assigning replaces the entries and takes over the source's case rule as well: the list was
    // case-insensitive and becomes case-sensitive.
    list.assign(&other);
    EXPECT_TRUE(list.isCaseSensitive());
    EXPECT_FALSE(list.hasValue("n"));
    EXPECT_EQ(list.getInt("x", 0), 1);
}

TEST(ValueList, TableGrowthAndRemoval) {
    CValueList list(true);
    // Seven names fit in the first 10 buckets. The eighth doubles the table to 20, after which the
    // loop below looks up every name again to show that rehashing lost none.
    for (int i = 0; i < 7; ++i) list.setInt(String::fromUTF8("name" + std::to_string(i)), i);
    EXPECT_EQ(list.getTable().getBucketCount(), 10);
    list.setInt("name7", 7);
    EXPECT_EQ(list.getTable().getBucketCount(), 20);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list.getInt(String::fromUTF8("name" + std::to_string(i)), -1), i);
    EXPECT_EQ(namesOf(list).size(), 8u);

    EXPECT_TRUE(list.removeValue("name3"));
    EXPECT_FALSE(list.removeValue("name3"));
    EXPECT_FALSE(list.hasValue("name3"));
    list.clear();
    // Clearing gives up the buckets too, and the next insertion starts again with 10.
    EXPECT_EQ(list.getTable().getBucketCount(), 0);
    list.setInt("again", 1);
    EXPECT_EQ(list.getTable().getBucketCount(), 10);

    P<IConstEnum> names = list.getNames();
    // The name enumeration reports -1 instead of a count, so callers must loop on hasMore. With
    // one name in the list, the second fetch throws.
    EXPECT_EQ(names->getCount(), -1);
    nextString(names.get());
    EXPECT_THROW(names->nextConst(), CEndOfEnumError);
}

TEST(PartitionedBucket, CountsAndEnumeratesByNameAndOverAll) {
    auto e1 = named("a"), e2 = named("b");
    CPartitionedBucket bucket;
    bucket.add("x", base(e1));
    bucket.add("y", base(e2));
    // A null name adds up the partitions, here 1 + 1. An unknown name acts as an empty partition:
    // it counts 0 and gives enumerations without elements.
    EXPECT_EQ(bucket.getCount(String(null)), 2);
    EXPECT_EQ(bucket.getCount("x"), 1);
    EXPECT_EQ(bucket.getCount("z"), 0);
    EXPECT_FALSE(bucket.isEmpty(String(null)));
    EXPECT_TRUE(bucket.isEmpty("z"));
    EXPECT_TRUE(bucket.contains(String(null), base(e2)));
    EXPECT_FALSE(bucket.contains("x", base(e2)));

    std::set<std::string> seen;
    P<IEnum> all = bucket.enumerate(String(null));
    while (all->hasMore()) seen.insert(dynamic_cast<CNamed*>(all->next().get())->name());
    EXPECT_EQ(seen, (std::set<std::string>{"a", "b"}));
    EXPECT_FALSE(bucket.enumerate("z")->hasMore());
    EXPECT_FALSE(bucket.enumerateConst("z")->hasMore());

    all.reset();  // an enumeration keeps its partitions' elements alive
    bucket.clear("x");
    EXPECT_EQ(bucket.getCount(String(null)), 1);
    // One reference, the local one, is left once the enumeration has been dropped and partition
    // "x" cleared. Without the reset above, the enumeration could still hold the element.
    EXPECT_EQ(e1->getRefCount(), 1);
    bucket.clear(String(null));
    EXPECT_TRUE(bucket.isEmpty(String(null)));
}

TEST(PartitionedBucket, RemovalOverAllPartitionsSeesTheWholeEnumeration) {
    auto e1 = named("a"), e2 = named("b");
    CPartitionedBucket bucket;
    bucket.add("x", base(e1));
    bucket.add("x", base(e2));
    bucket.add("y", base(e1));
    bucket.add("y", base(e2));
    P<IArray> gone = newArray();
    gone->add(base(e1));
    gone->add(base(e2));
    // An enumeration can be walked once. If partition "x" used it up directly, "y" would see
    // nothing to remove and keep its two elements, so the total of 0 shows that both partitions
    // saw the whole of it.
    bucket.remove(String(null), gone->enumerate().get());
    EXPECT_EQ(bucket.getCount(String(null)), 0);

    bucket.add("x", base(e1));
    bucket.add("y", base(e1));
    // A single element is taken out of every partition that holds it, not just the first one
    // found. An unknown partition name answers false.
    EXPECT_TRUE(bucket.remove(String(null), base(e1)));
    EXPECT_EQ(bucket.getCount(String(null)), 0);
    EXPECT_FALSE(bucket.remove("z", base(e1)));
}
