// A fixture with the built engine library loaded once per suite, by path, the way the
// application loads it; every test fails at once when the library would not load.
#pragma once

#include "engine/api/ReelforgeLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace reelforge {

class CLoadedEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library = new CReelforgeLibrary;
        std::string error;
        loaded = library->load(REELFORGE_PLUGIN_PATH, error);
        loadError = error;
    }
    static void TearDownTestSuite() {
        delete library;
        library = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded) << loadError; }
    static CReelforgeLibrary& rf() { return *library; }

    static inline CReelforgeLibrary* library = nullptr;
    static inline bool loaded = false;
    static inline std::string loadError;
};

}  // namespace reelforge
