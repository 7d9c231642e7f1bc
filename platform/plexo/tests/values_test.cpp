/*
 * Builds plexo values on the fixture's ctx, reads them back through getters and the plexo_as
 * functions, and compares the answers with fixed results. Handles from the library go into Owned,
 * which lets go of them at the end of its scope. A container keeps what was put into it, so a test
 * may drop its own handle right after an insertion. Refused calls answer with null, 0 or the
 * caller's default, and the tests read the reason from plexo_getLastError before making another
 * library call.
 */
#include <cmath>
#include <cstring>
#include <string>

#include "TestSupport.h"

using plexo_test::ContextTest;
using plexo_test::Owned;

namespace {

class plexoValues : public ContextTest {};

enum class Stored { Int, Double, Fract, String, Missing };

// One row of the coercion test. Only the inputs that match stored reach a setter: i for Int, d for
// Double, and fw, fn and fd for Fract. String and Missing rows use none of them.
struct CoercionCase {
    const char* name;
    Stored stored;
    int64_t i;
    double d;
    int64_t fw, fn, fd;
    int64_t wantInt;
    double wantDouble;
    // When false, the fraction getter must return null, and wantW, wantN and wantD are not looked
    // at.
    bool hasFract;
    int64_t wantW, wantN, wantD;
};

// Defaults: int -7, double -1.5.
const CoercionCase kCoercions[] = {
    {"int", Stored::Int, 42, 0, 0, 0, 1, 42, 42.0, true, 42, 0, 1},
    {"negative int", Stored::Int, -3, 0, 0, 0, 1, -3, -3.0, true, -3, 0, 1},
    {"double", Stored::Double, 0, 2.75, 0, 0, 1, 2, 2.75, true, 2, 3, 4},
    {"double frame time", Stored::Double, 0, 0.04, 0, 0, 1, 0, 0.04, true, 0, 1, 25},
    {"negative double truncates", Stored::Double, 0, -0.5, 0, 0, 1, 0, -0.5, true, -1, 1, 2},
    {"fraction as given", Stored::Fract, 0, 0, 0, 25, 1, 25, 25.0, true, 0, 25, 1},
    {"fraction with whole part", Stored::Fract, 0, 0, 1, 1, 2, 1, 1.5, true, 1, 1, 2},
    {"fraction negative denominator", Stored::Fract, 0, 0, 0, 1, -4, 0, -0.25, true, 0, -1, 4},
    {"string is the wrong type", Stored::String, 0, 0, 0, 0, 1, -7, -1.5, false, 0, 0, 0},
    {"missing key", Stored::Missing, 0, 0, 0, 0, 1, -7, -1.5, false, 0, 0, 0},
};

// Reads one stored value through three getters. The integer getter truncates toward zero, while a
// negative double becomes a fraction with a positive fractional part: -0.5 reads as integer 0 and
// as -1 + 1/2. A fraction set by the caller keeps its shape apart from the sign, so 0+25/1 does
// not turn into 25+0/1, and 1/-4 comes back as -1/4.
TEST_F(plexoValues, TableGettersCoerceBetweenIntDoubleAndFraction) {
    for (const auto& c : kCoercions) {
        SCOPED_TRACE(c.name);
        // A new table for each row keeps "k" absent in the Missing case.
        Owned<PlexoTable> t = plexo_newTable(ctx);
        switch (c.stored) {
        case Stored::Int: ASSERT_TRUE(plexo_tableSetInt(t, "k", c.i)); break;
        case Stored::Double: ASSERT_TRUE(plexo_tableSetDouble(t, "k", c.d)); break;
        case Stored::Fract: ASSERT_TRUE(plexo_tableSetFract(t, "k", c.fw, c.fn, c.fd)); break;
        // Text that reads as a number is still not parsed: the numeric getters answer with their
        // defaults.
        case Stored::String: ASSERT_TRUE(plexo_tableSetString(t, "k", "12")); break;
        case Stored::Missing: break;
        }
        // No row expects -7 or -1.5 from a real conversion, so these defaults cannot be mistaken
        // for a converted value.
        EXPECT_EQ(plexo_tableGetInt(t, "k", -7), c.wantInt);
        EXPECT_DOUBLE_EQ(plexo_tableGetDouble(t, "k", -1.5), c.wantDouble);
        Owned<PlexoFract> f = plexo_tableGetFract(t, "k");
        ASSERT_EQ(f.get() != nullptr, c.hasFract);
        if (f) {
            EXPECT_EQ(plexo_fractGetIntegralPart(f), c.wantW);
            EXPECT_EQ(plexo_fractGetNumerator(f), c.wantN);
            EXPECT_EQ(plexo_fractGetDenominator(f), c.wantD);
        } else {
            // The null result is the same for an absent key and for a string; the last error is
            // what tells them apart.
            EXPECT_EQ(plexo_getLastError(ctx), c.stored == Stored::Missing ? PLEXO_ERROR_NOTFOUND : PLEXO_ERROR_WRONGTYPE);
        }
    }
}

TEST_F(plexoValues, StringAndDataGettersFallBackToDefaults) {
    Owned<PlexoTable> t = plexo_newTable(ctx);
    plexo_tableSetInt(t, "n", 1);
    // An integer is not formatted as text. A key of another type gives the default, just as an
    // absent key does.
    EXPECT_STREQ(plexo_tableGetString(t, "n", "dflt"), "dflt");
    EXPECT_STREQ(plexo_tableGetString(t, "none", "dflt"), "dflt");
    plexo_tableSetString(t, "s", "video");
    EXPECT_STREQ(plexo_tableGetString(t, "s", "dflt"), "video");
    // Both outputs start out non-empty, so the checks below show that a failed lookup clears them:
    // the pointer becomes null and the size goes from 99 to 0.
    const void* p = reinterpret_cast<const void*>(1);
    size_t size = 99;
    EXPECT_EQ(plexo_tableGetData(t, "s", &p, &size), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(size, 0u);
}

// NaN has no integer value, and 1e300 lies far above INT64_MAX, about 9.2e18. Both can be stored
// as doubles, but the integer getter has to give the default 5 and the fraction getter null.
TEST_F(plexoValues, NonFiniteDoublesHaveNoIntegerOrFraction) {
    Owned<PlexoTable> t = plexo_newTable(ctx);
    plexo_tableSetDouble(t, "nan", std::nan(""));
    plexo_tableSetDouble(t, "big", 1e300);
    EXPECT_EQ(plexo_tableGetInt(t, "nan", 5), 5);
    EXPECT_EQ(plexo_tableGetInt(t, "big", 5), 5);
    EXPECT_EQ(plexo_tableGetFract(t, "nan"), nullptr);
    EXPECT_EQ(plexo_tableGetFract(t, "big"), nullptr);
}

TEST_F(plexoValues, DataIsCopiedAndKeptPerEntry) {
    unsigned char bytes[] = {1, 2, 3, 4};
    Owned<PlexoTable> t = plexo_newTable(ctx);
    ASSERT_TRUE(plexo_tableSetData(t, "data", bytes, sizeof bytes));
    // Changing the source after the call tells a copy from a kept pointer: the table must still
    // read 1 here, not 9.
    bytes[0] = 9;
    const void* p = nullptr;
    size_t size = 0;
    ASSERT_TRUE(plexo_tableGetData(t, "data", &p, &size));
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(static_cast<const unsigned char*>(p)[0], 1);
    Owned<PlexoValue> v = plexo_tableGet(t, "data");
    Owned<PlexoData> d = plexo_asData(v);
    EXPECT_EQ(plexo_dataGetSize(d), 4u);
    // Both routes lead to the same storage, so reading an entry as a data object makes no further
    // copy.
    EXPECT_EQ(plexo_dataGetReadPtr(d), p);
    EXPECT_EQ(plexo_tableSetData(t, "bad", nullptr, 3), 0);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
}

TEST_F(plexoValues, BorrowedDataIsGivenBackOnceWhenItsLastHolderLetsGo) {
    unsigned char bytes[] = {5, 6, 7};
    int returned = 0;
    // The library passes its last argument on to the callback. Here that is the address of
    // returned, which therefore counts how often the buffer was given back.
    auto giveBack = [](void* count) { ++*static_cast<int*>(count); };
    {
        Owned<PlexoTable> t = plexo_newTable(ctx);
        {
            Owned<PlexoData> d = plexo_newBorrowedData(ctx, bytes, sizeof bytes, giveBack, &returned);
            ASSERT_TRUE(d);
            EXPECT_EQ(plexo_dataGetReadPtr(d), bytes);  // not copied
            Owned<PlexoValue> v = plexo_asValue(d);
            // d and v are released at the end of this block. From then on the table's own hold
            // keeps the buffer from being given back.
            ASSERT_TRUE(plexo_tableSet(t, "data", v));
        }
        Owned<PlexoValue> whole = plexo_asValue(t.get());
        Owned<PlexoValue> clone = plexo_valueClone(whole);
        ASSERT_TRUE(clone);
        const void* p = nullptr;
        size_t size = 0;
        Owned<PlexoTable> copy = plexo_asTable(clone);
        ASSERT_TRUE(plexo_tableGetData(copy, "data", &p, &size));
        // Cloning makes new containers but shares the borrowed block, so the clone's entry still
        // points at the caller's bytes.
        EXPECT_EQ(p, bytes);
        EXPECT_EQ(size, sizeof bytes);
        EXPECT_EQ(returned, 0);  // the table and its clone still hold it
    }
    EXPECT_EQ(returned, 1);
    // Given back at once when no data can be made.
    EXPECT_EQ(plexo_newBorrowedData(ctx, nullptr, 3, giveBack, &returned), nullptr);
    // The callback runs even when creation fails. The caller hands the buffer over whatever the
    // outcome and must not release it a second time after a null result.
    EXPECT_EQ(returned, 2);
    EXPECT_EQ(plexo_newBorrowedData(nullptr, bytes, 3, giveBack, &returned), nullptr);
    EXPECT_EQ(returned, 3);
}

TEST_F(plexoValues, TablesKeepInsertionOrderAndReplaceInPlace) {
    Owned<PlexoTable> t = plexo_newTable(ctx);
    plexo_tableSetString(t, "portclass", "data");
    plexo_tableSetString(t, "mediatype", "video");
    plexo_tableSetInt(t, "width", 1);
    // Setting an existing key, even with another type, replaces the value in its slot: mediatype
    // stays second and the count stays 3.
    plexo_tableSetInt(t, "mediatype", 2);
    ASSERT_EQ(plexo_tableGetEntryCount(t), 3);
    const char* expected[] = {"portclass", "mediatype", "width"};
    for (int i = 0; i < 3; ++i) {
        Owned<PlexoString> k = plexo_tableGetKey(t, i);
        EXPECT_STREQ(plexo_stringGetValue(k), expected[i]);
    }
    EXPECT_TRUE(plexo_tableRemove(t, "width"));
    EXPECT_FALSE(plexo_tableRemove(t, "width"));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NOTFOUND);
    EXPECT_FALSE(plexo_tableHas(t, "width"));
}

TEST_F(plexoValues, ContainersCannotHoldThemselves) {
    Owned<PlexoTable> a = plexo_newTable(ctx);
    Owned<PlexoTable> b = plexo_newTable(ctx);
    Owned<PlexoList> l = plexo_newList(ctx);
    // After these two insertions l holds a, and a holds b. The refused calls would close the loops
    // a-a, b-a-b, b-l-a-b and l-l, so the check has to follow the whole chain and not just compare
    // parent and child.
    ASSERT_TRUE(plexo_tableSet(a, "b", b.get()));
    ASSERT_TRUE(plexo_listAdd(l, a.get()));
    EXPECT_FALSE(plexo_tableSet(a, "self", a.get()));
    EXPECT_FALSE(plexo_tableSet(b, "a", a.get()));
    EXPECT_FALSE(plexo_tableSet(b, "l", l.get()));
    EXPECT_FALSE(plexo_listAdd(l, l.get()));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
}

// Nesting has a limit, however the value is built: wrapped from the inside out, grown from
// the outside in, or assembled from deep parts. Past it insertion fails and leaves the
// value as it was, also far beyond (a crafted value once overflowed the stack there).
TEST_F(plexoValues, NestingStopsAtItsLimitHoweverTheValueIsBuilt) {
    // kLimit counts levels below the outermost container, so 64 successful insertions make 65
    // containers. Attempts go on long after the first refusal to show that the result stays the
    // same.
    constexpr int kLimit = 64, kTries = 14000;
    auto newContainer = [&](int i, bool mixed) -> PlexoValue* {
        if (mixed && i % 2)
            return plexo_newList(ctx);
        return plexo_newTable(ctx);
    };
    // The handles are plain PlexoValue pointers, so the run-time type decides which insertion call
    // and which cast are valid.
    auto put = [&](PlexoValue* parent, PlexoValue* child) {
        if (plexo_valueGetType(parent) == PLEXO_TYPE_LIST)
            return plexo_listAdd(static_cast<PlexoList*>(parent), child) != 0;
        return plexo_tableSet(static_cast<PlexoTable*>(parent), "x", child) != 0;
    };
    for (bool mixed : {false, true}) {
        SCOPED_TRACE(mixed ? "tables and lists" : "tables");
        {
            SCOPED_TRACE("inside out");
            Owned<PlexoValue> inner = newContainer(0, mixed);
            int nested = 0;
            for (int i = 1; i < kTries; ++i) {
                Owned<PlexoValue> outer = newContainer(i, mixed);
                if (!put(outer, inner)) {
                    // A refusal keeps inner and drops outer. Later rounds try the same 64-level
                    // value again and are refused too, so nested stays at 64.
                    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
                    continue;
                }
                ++nested;
                // outer already holds the previous inner, so overwriting that handle does not free
                // the value.
                inner = std::move(outer);
            }
            EXPECT_EQ(nested, kLimit);
        }
        {
            SCOPED_TRACE("outside in");
            Owned<PlexoValue> root = newContainer(0, mixed);
            PlexoValue* deepest = root; // kept alive by the root
            int nested = 0;
            for (int i = 1; i < kTries; ++i) {
                Owned<PlexoValue> inner = newContainer(i, mixed);
                if (!put(deepest, inner)) {
                    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
                    continue;
                }
                ++nested;
                deepest = inner;
            }
            EXPECT_EQ(nested, kLimit);
        }
    }
    {
        SCOPED_TRACE("two halves");
        // Builds depth tables below a root and passes ownership of the root to the caller. deepest
        // receives a borrowed pointer to the last table, valid while its parents live.
        auto chain = [&](int depth, PlexoTable** deepest) {
            PlexoTable* root = plexo_newTable(ctx);
            *deepest = root;
            for (int i = 0; i < depth; ++i) {
                Owned<PlexoTable> t = plexo_newTable(ctx);
                EXPECT_TRUE(plexo_tableSet(*deepest, "x", t.get()));
                *deepest = t;
            }
            return root;
        };
        PlexoTable *upperEnd, *lowerEnd;
        Owned<PlexoTable> upper = chain(39, &upperEnd), lower = chain(24, &lowerEnd);
        Owned<PlexoTable> extra = plexo_newTable(ctx);
        // With extra, lower reaches 25 levels below its root. Hung under upperEnd at level 39,
        // that root becomes level 40 and extra level 65, one past the limit. Without extra the
        // deepest table lands on level 64 and fits.
        ASSERT_TRUE(plexo_tableSet(lowerEnd, "x", extra.get()));
        EXPECT_FALSE(plexo_tableSet(upperEnd, "x", lower.get())) << "one level too many";
        EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
        EXPECT_FALSE(plexo_tableHas(upperEnd, "x")) << "a refused insertion changes nothing";
        ASSERT_TRUE(plexo_tableRemove(lowerEnd, "x"));
        EXPECT_TRUE(plexo_tableSet(upperEnd, "x", lower.get())) << "just at the limit";
        // a part shared by two parents stays where it is deepest
        Owned<PlexoTable> other = plexo_newTable(ctx);
        EXPECT_TRUE(plexo_tableSet(other, "lower", lower.get()));
        // Seen from other, lowerEnd is at level 25 and has room, but seen from upper it is at
        // level 64. The deeper position decides.
        EXPECT_FALSE(plexo_tableSet(lowerEnd, "x", extra.get()));
        // the deepest value allowed clones whole
        Owned<PlexoValue> copy = plexo_valueClone(upper.get());
        Owned<PlexoTable> t = plexo_asTable(copy);
        int depth = 0;
        // plexo_asTable gives t a handle of its own, so t outlives next. The walk ends at the
        // innermost table, which has no "x".
        while (Owned<PlexoValue> next = plexo_tableGet(t, "x")) {
            ++depth;
            t = Owned<PlexoTable>(plexo_asTable(next));
        }
        EXPECT_EQ(depth, kLimit);
    }
}

TEST_F(plexoValues, CloneIsDeepForContainers) {
    Owned<PlexoTable> inner = plexo_newTable(ctx);
    plexo_tableSetInt(inner, "x", 1);
    Owned<PlexoTable> outer = plexo_newTable(ctx);
    plexo_tableSet(outer, "inner", inner.get());
    Owned<PlexoValue> copy = plexo_valueClone(outer.get());
    Owned<PlexoTable> copyTable = plexo_asTable(copy);
    // outer shares this table and sees the change; the clone has its own inner table and must
    // still read 1.
    plexo_tableSetInt(inner, "x", 2);
    Owned<PlexoValue> v = plexo_tableGet(copyTable, "inner");
    Owned<PlexoTable> copiedInner = plexo_asTable(v);
    EXPECT_EQ(plexo_tableGetInt(copiedInner, "x", 0), 1);
}

TEST_F(plexoValues, NumberArithmeticStaysExactForFractions) {
    Owned<PlexoFract> third = plexo_newFract(ctx, 0, 1, 3);
    Owned<PlexoFract> sixth = plexo_newFract(ctx, 0, 1, 6);
    Owned<PlexoNumber> sum = plexo_numberAdd(third, sixth);
    Owned<PlexoFract> sumF = plexo_asFract(sum);
    ASSERT_TRUE(sumF);
    EXPECT_EQ(plexo_fractGetNumerator(sumF), 1);
    EXPECT_EQ(plexo_fractGetDenominator(sumF), 2);

    Owned<PlexoNumber> rate = plexo_newInt(ctx, 25);
    Owned<PlexoNumber> frame = plexo_numberInvert(rate);
    Owned<PlexoNumber> n = plexo_newInt(ctx, 50);
    // 25 inverted is 1/25, and times 50 that makes 50/25. The result carries its whole part
    // separately: integral part 2, numerator 0.
    Owned<PlexoNumber> t = plexo_numberMul(frame, n);
    Owned<PlexoFract> tf = plexo_asFract(t);
    ASSERT_TRUE(tf);
    EXPECT_EQ(plexo_fractGetIntegralPart(tf), 2);
    EXPECT_EQ(plexo_fractGetNumerator(tf), 0);

    Owned<PlexoNumber> half = plexo_newDouble(ctx, 0.5);
    // One double operand makes the result a double: 0.5 + 1/3 is about 0.8333.
    Owned<PlexoNumber> mixed = plexo_numberAdd(half, third);
    EXPECT_EQ(plexo_valueGetType(mixed), PLEXO_TYPE_DOUBLE);
    EXPECT_NEAR(plexo_numberGetDouble(mixed, 0), 0.8333333333, 1e-9);
}

TEST_F(plexoValues, ArithmeticFailuresAreReported) {
    Owned<PlexoNumber> zero = plexo_newFract(ctx, 0, 0, 1);
    EXPECT_EQ(plexo_numberInvert(zero), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
    Owned<PlexoNumber> big = plexo_newInt(ctx, INT64_MAX);
    EXPECT_EQ(plexo_numberAdd(big, big), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_FRACTOVERFLOW);
    Owned<PlexoFract> tiny = plexo_newFract(ctx, 0, 1, INT64_MAX);
    Owned<PlexoFract> tiny2 = plexo_newFract(ctx, 0, 1, INT64_MAX - 1);
    // The numerators are 1, so nothing cancels, and the product of the denominators is near 2 to
    // the power 126, far beyond 64 bits.
    EXPECT_EQ(plexo_numberMul(tiny, tiny2), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_FRACTOVERFLOW);
    EXPECT_EQ(plexo_newFract(ctx, 1, 1, 0), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
}

TEST_F(plexoValues, CompareOrdersNumbersAcrossTypes) {
    Owned<PlexoNumber> a = plexo_newFract(ctx, 0, 1, 25);
    Owned<PlexoNumber> b = plexo_newDouble(ctx, 0.04);
    Owned<PlexoNumber> c = plexo_newFract(ctx, 0, 2, 50);
    Owned<PlexoNumber> d = plexo_newInt(ctx, 1);
    // This is -1 + 1/2 = -0.5: the whole part carries the sign, and the fraction is added to it.
    Owned<PlexoNumber> e = plexo_newFract(ctx, -1, 1, 2);
    EXPECT_EQ(plexo_valueCompare(a, c), 0);
    EXPECT_LT(plexo_valueCompare(a, d), 0);
    EXPECT_GT(plexo_valueCompare(d, b), 0);
    EXPECT_LT(plexo_valueCompare(e, a), 0);
    Owned<PlexoString> s = plexo_newString(ctx, "x");
    // 0 also means equal, so after a comparison across unrelated types only the last error shows
    // that there was no match.
    EXPECT_EQ(plexo_valueCompare(a, s), 0);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_WRONGTYPE);
}

TEST_F(plexoValues, ListsQueueInOrderUpToTheirMaximum) {
    Owned<PlexoList> l = plexo_newList(ctx);
    EXPECT_EQ(plexo_listRemoveFirst(l), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_LISTEMPTY);
    ASSERT_TRUE(plexo_listSetMaxEntryCount(l, 2));
    for (int i = 0; i < 2; ++i) {
        Owned<PlexoNumber> n = plexo_newInt(ctx, i);
        ASSERT_TRUE(plexo_listAdd(l, n.get()));
    }
    Owned<PlexoNumber> extra = plexo_newInt(ctx, 2);
    EXPECT_FALSE(plexo_listAdd(l, extra.get()));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_LISTFULL);
    EXPECT_EQ(plexo_listGetEntryCount(l), 2);
    for (int i = 0; i < 2; ++i) {
        Owned<PlexoValue> v = plexo_listRemoveFirst(l);
        Owned<PlexoNumber> n = plexo_asNumber(v);
        EXPECT_EQ(plexo_numberGetInt(n, -1), i);
    }
    // A maximum of 0 lifts the limit: 20 additions succeed where 2 was the cap. The same value may
    // be added repeatedly.
    plexo_listSetMaxEntryCount(l, 0);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(plexo_listAdd(l, extra.get()));
}

TEST_F(plexoValues, StringsConvertToUtf16) {
    Owned<PlexoString> s = plexo_newString(ctx, "a\xC3\xA9\xF0\x9F\x8E\xAC\xFF");
    const uint16_t* w = plexo_stringToUTF16(s);
    ASSERT_TRUE(w);
    // C3 A9 is U+00E9, a single unit. F0 9F 8E AC is U+1F3AC; less 0x10000 that leaves 0xF3AC,
    // whose upper bits 0x3C give 0xD83C and lower ten bits 0x3AC give 0xDFAC. The byte FF is not
    // valid UTF-8 and becomes 0xFFFD. The final 0 checks the terminator.
    const uint16_t expected[] = {'a', 0xE9, 0xD83C, 0xDFAC, 0xFFFD, 0};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
        EXPECT_EQ(w[i], expected[i]) << i;
}

} // namespace
