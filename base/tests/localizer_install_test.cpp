// The application's localizer creator, installed at start, makes the
// process-wide localizer. A program of its own: the localizer is made once
// per process.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "base/object/StringLocalizer.h"

using namespace peru;

namespace {

std::atomic<int> g_made{0};

// Stands in for the application's language-pack localizer.
class CPackLocalizer : public CStringLocalizer {
public:
    String localize(const String& id, const String& defaultText) override {
        return String("pack:") + id;
    }
};

P<IStringLocalizer> createPackLocalizer() {
    ++g_made;
    return makeObject<CPackLocalizer>();
}

P<IStringLocalizer> createOtherLocalizer() {
    ADD_FAILURE() << "a creator installed too late was used";
    return createPlainStringLocalizer();
}

}  // namespace

TEST(StringLocalizerCreator, InstalledCreatorMakesTheProcessLocalizerOnce) {
    ASSERT_TRUE(setStringLocalizerCreator(&createPackLocalizer));
    EXPECT_EQ(g_made.load(), 0);  // installing makes nothing yet

    std::vector<IStringLocalizer*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = getStringLocalizer(); });
    for (auto& t : threads) t.join();
    for (IStringLocalizer* l : seen) EXPECT_EQ(l, seen[0]);
    EXPECT_EQ(g_made.load(), 1);
    EXPECT_NE(dynamic_cast<CPackLocalizer*>(getStringLocalizer()), nullptr);

    // Every way of asking for a text goes through it, error texts included.
    EXPECT_EQ(toStdString(localize("a.b", "default")), "pack:a.b");
    EXPECT_EQ(toStdString(localizeString("a.b", "default")), "pack:a.b");
    EXPECT_EQ(toStdString(CNoSuchObjectError().getText()).rfind("pack:", 0), 0u);

    // Once made, the localizer stays what it is.
    EXPECT_FALSE(setStringLocalizerCreator(&createOtherLocalizer));
    EXPECT_FALSE(setStringLocalizerCreator(nullptr));
    EXPECT_EQ(getStringLocalizer(), seen[0]);
    EXPECT_EQ(g_made.load(), 1);
}
