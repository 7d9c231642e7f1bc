// The adapter and frame sizes every shipped animation and menu is drawn at.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace data_test {

struct SCase {
    int adapter;
    int width;
    int height;
};

inline const SCase kRenderCases[] = {{0, 720, 576}, {0, 720, 480}, {1, 720, 576}, {1, 720, 480}};

inline std::string caseName(const ::testing::TestParamInfo<SCase>& info) {
    return std::string(info.param.adapter ? "Software" : "Hardware") + std::to_string(info.param.width) + "x" +
           std::to_string(info.param.height);
}

}  // namespace data_test
