/*
 * Checks the lookup order of the string localizer: its own table, then the fallback, then the
 * caller's default text. The process-wide localizer is shown to supply error texts as well. Two
 * tests deal with threads: one makes the fallback wait for a thread that needs the asking
 * localizer, the other fills and reads a table at once. The last test compares the
 * case-insensitive string functions on a table of pairs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "base/object/StringLocalizer.h"

using namespace peru;

TEST(StringLocalizer, TableFallbackAndDefault) {
    P<CStringLocalizer> outer = makeObject<CStringLocalizer>();
    String dflt = String("y");
    // Compares the string objects rather than their text: a miss hands back the default itself,
    // not a copy.
    EXPECT_EQ(outer->localize("a", dflt).get(), dflt.get());  // the very default object

    outer->setText("a", "x");
    EXPECT_EQ(toStdString(outer->localize("a", "y")), "x");
    outer->setText("empty", "");
    // An empty text is an entry like any other and must not be taken for a missing one.
    EXPECT_EQ(toStdString(outer->localize("empty", "dflt")), "");
    outer->clear();
    EXPECT_EQ(toStdString(outer->localize("a", "y")), "y");

    P<CStringLocalizer> inner = makeObject<CStringLocalizer>();
    inner->setText("b", "from fallback");
    outer->setFallback(inner.get());
    EXPECT_EQ(toStdString(outer->localize("b", "d")), "from fallback");
    outer->setText("b", "own");
    EXPECT_EQ(toStdString(outer->localize("b", "d")), "own");
    outer->setFallback(nullptr);
    // Back to the test's own reference, so setFallback(nullptr) has let go of the old fallback.
    EXPECT_EQ(inner->getRefCount(), 1);
}

TEST(StringLocalizer, ProcessLocalizerFeedsErrorTexts) {
    IStringLocalizer* process = getStringLocalizer();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process, getStringLocalizer());
    EXPECT_NE(dynamic_cast<CStringLocalizer*>(process), nullptr);  // nothing installed: the library's
    process->setText("peru.CNoSuchObjectError.desc", "Kein solches Objekt.");
    EXPECT_EQ(toStdString(CNoSuchObjectError().getText()), "Kein solches Objekt.");
    // This localizer is shared by the whole process, so the entry has to go again; the error text
    // then falls back to its default.
    process->clear();
    EXPECT_EQ(toStdString(CNoSuchObjectError().getText()), "No such object.");
}

namespace {

// A fallback that, like a localizer behind a lock of its own, waits for another
// thread that needs the asking localizer.
class CWaitingFallback : public CObject, public virtual IStringLocalizer {
public:
    explicit CWaitingFallback(CStringLocalizer* asking) : m_asking(asking) {}
    void clear() override {}
    void setFallback(IStringLocalizer*) override {}
    void setText(const String&, const String&) override {}
    String localize(const String&, const String& defaultText) override {
        // Shared with the thread, because after a time-out the thread is detached and may set the
        // promise when this call has long returned.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        // A counted reference for the thread, which may outlive the test's own if it is detached.
        P<CStringLocalizer> asking(m_asking);
        other = std::thread([asking, done] {
            asking->setText("other", "t");
            done->set_value();
        });
        // If localize held its lock during this call, setText on the other thread would block and
        // the wait would run out after five seconds.
        otherFinished = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!otherFinished) other.detach();  // it finishes once the lock is free; a failure, not a hang
        return defaultText;
    }
    // Not counted: the asking localizer holds this object as its fallback, and a counted pointer
    // back would keep both alive.
    CStringLocalizer* m_asking;
    std::thread other;
    bool otherFinished = false;
};

}  // namespace

TEST(StringLocalizer, AsksItsFallbackWithoutHoldingItsLock) {
    P<CStringLocalizer> outer = makeObject<CStringLocalizer>();
    P<CWaitingFallback> fallback = makeObject<CWaitingFallback>(outer.get());
    outer->setFallback(fallback.get());
    EXPECT_EQ(toStdString(outer->localize("missing", "d")), "d");
    EXPECT_TRUE(fallback->otherFinished);
    if (fallback->other.joinable()) fallback->other.join();
    // The entry was written by the other thread in the middle of the first lookup, and must be
    // there now.
    EXPECT_EQ(toStdString(outer->localize("other", "d")), "t");
    outer->setFallback(nullptr);
}

TEST(StringLocalizer, ConcurrentFillAndLookup) {
    P<CStringLocalizer> l = makeObject<CStringLocalizer>();
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) l->setText(String::fromUTF8("id" + std::to_string(i % 50)), "t");
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                std::string got = toStdString(l->localize(String::fromUTF8("id" + std::to_string(i % 50)), "d"));
                // Both answers are right, since a reader may ask for an id before the writer has
                // set it. Anything else would be a damaged text.
                ASSERT_TRUE(got == "t" || got == "d");
            }
        });
    }
    writer.join();
    for (auto& t : readers) t.join();
}

TEST(NoCaseCompare, AsciiAndUnicodeForms) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int ascii;
        int unicode;
    };
    // Results are compared exactly, so the functions have to return -1, 0 or 1 and not just a
    // number of the right sign.
    const Case cases[] = {
        {u"", u"", 0, 0},
        {u"", u"a", -1, -1},
        {u"a", u"", 1, 1},
        {u"ABC", u"abc", 0, 0},
        {u"abc", u"abd", -1, -1},
        {u"\u00C9cole", u"\u00E9cole", -1, 0},  // only the Unicode form lowers É
        {u"\u0391", u"\u03B1", -1, 0},
        {u"b", u"A", 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compareNoCaseAscii(c.a, c.b), c.ascii);
        EXPECT_EQ(compareNoCaseUnicode(c.a, c.b), c.unicode);
    }
}
