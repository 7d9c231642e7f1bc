// A temporary folder of animation descriptions and the files they include.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/anim/M3DAnimation.h"

namespace reelforge::test {

class DescriptionFolder : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl_anim_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_sFolder = pattern + "/";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_sFolder, ignored);
    }

    // Writes the file under the folder and answers its full path.
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = m_sFolder + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Loads the description with the parameter element given as XML ("" for none).
    peru::P<CM3DAnimation> load(const std::string& path, const std::string& parameters = "",
                                IReelforgeContextInt* context = nullptr, IVideoClipFactory* clips = nullptr,
                                IStreamDurationReader* durations = nullptr, m3d::IRenderDevice* device = nullptr) {
        TiXmlDocument document;
        if (!parameters.empty()) document.Parse(parameters.c_str());
        return peru::makeObject<CM3DAnimation>(context, clips, durations, nullptr, device, nullptr, path, 720, 576,
                                               25, 1, 16, 15, parameters.empty() ? nullptr : document.RootElement());
    }

    std::string m_sFolder;
};

}  // namespace reelforge::test
