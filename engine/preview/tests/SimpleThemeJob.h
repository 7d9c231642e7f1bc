// A two-second movie and a job of it converted by the "simple" disc theme, as the preview's
// theme tests play it.
#pragma once

#include "engine/core/Error.h"
#include "engine/themes/Theme.h"
#include "engine/core/Utilities.h"

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace preview_test {

inline const std::string kSimpleTheme = std::string(DATA_OUTPUT_DIR) + "themes/dvd/simple/theme.xml";

// Fails the calling test when ffmpeg or the conversion fails; call it through
// ASSERT_NO_FATAL_FAILURE.
inline void convertSimpleThemeJob(const peru_test::CTempFolder& folder, std::string& content,
                                  const std::string& playLabel = "Play") {
    const std::string movie = folder.file("movie.mpg");
    const peru_test::SChildRun made = peru_test::runChild(
        "ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=25:d=2 -c:v mpeg2video '" + movie + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string job =
        "<reelforge-content><display-system format=\"dvd\" aspect-ratio=\"4:3\" norm=\"pal\"/><infile/>"
        "<clips><clip id=\"movie0\"><video src=\"file://" + movie + "\"/></clip></clips>"
        "<playlists><playlist id=\"main\"><play clip=\"movie0\" menu-entry=\"true\"/></playlist></playlists>"
        "<default-play menu=\"main\"/><label>Lake</label><texts>"
        "<text id=\"disc.title\"><![CDATA[Summer at the lake]]></text>"
        "<text id=\"button.play\"><![CDATA[" + playLabel + "]]></text></texts></reelforge-content>";
    auto theme = peru::makeObject<reelforge::CTheme>(kSimpleTheme);
    const char* converted = theme->convert(job.c_str(), reelforge::pathToFileURI(folder.path() + "/").c_str(),
                                           folder.path().c_str());
    ASSERT_NE(converted, nullptr) << reelforge::getLastError().what();
    content = converted;
}

}  // namespace preview_test
