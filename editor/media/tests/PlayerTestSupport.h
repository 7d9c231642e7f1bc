// Shared pieces of the player's tests: places of the test's own (a program
// folder, a private temporary folder and settings), the player's pictures
// as the shipped skin has them, and zip archives made on the spot.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/zipstrm.h>

#include "editor/shell/tests/ServicesFixture.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/tests/MediaTestSupport.h"

namespace playertest {

inline const char* const kShippedSkin = PLAYER_SKIN_SOURCE;

// Every picture the player's panel, buttons and sliders draw.
inline const std::vector<std::string> kSkinPictures = {
    "background_scale.png", "background_bottom.png", "background_player.png",
    "button_play.png", "button_play_highlight.png", "button_play_pressed.png",
    "button_pause.png", "button_pause_highlight.png", "button_pause_pressed.png",
    "button_stop.png", "button_stop_highlight.png", "button_stop_pressed.png",
    "button_fullscreen.png", "button_fullscreen_highlight.png", "button_fullscreen_pressed.png",
    "button_exit_player.png", "button_exit_player_highlight.png", "button_exit_player_pressed.png",
    "slider_background_left.png", "slider_background_middle.png", "slider_background_right.png",
    "slider_left.png", "slider_middle.png", "slider_right.png", "slider_thumb.png", "slider_thumb_highlight.png",
    "slider_marking.png",
    "volume_background_left.png", "volume_background_middle.png", "volume_background_right.png",
    "volume_left.png", "volume_middle.png", "volume_right.png", "volume_thumb.png", "volume_thumb_highlight.png",
    "timebox_background_left.png", "timebox_background_middle.png", "timebox_background_right.png"};

// Takes wx's log messages while it lives: a message left for wx's own log
// window would show a box at the toolkit's clean-up.
class CLogCapture : public wxLog {
public:
    CLogCapture() : m_pPrevious(wxLog::SetActiveTarget(this)) {}
    ~CLogCapture() override { wxLog::SetActiveTarget(m_pPrevious); }
    std::string text() const { return m_sText; }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override {
        if (level <= wxLOG_Warning) m_sText += message.utf8_string() + "\n";
    }

private:
    wxLog* m_pPrevious;
    std::string m_sText;
};

// Writes a zip of (entry name, bytes) pairs.
inline void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    wxFileOutputStream file(wxString::FromUTF8(path.c_str()));
    wxZipOutputStream zip(file);
    for (const auto& [name, bytes] : entries) {
        zip.PutNextEntry(wxString::FromUTF8(name.c_str()));
        zip.Write(bytes.data(), bytes.size());
    }
    zip.Close();
}

// A picture file's bytes, made by ImageMagick.
inline std::string picture(const std::string& format, const std::string& spec = "-size 4x3 xc:red") {
    vltest::CTempFolder folder;
    const std::string path = folder / ("p." + format);
    vltest::commandOutput("convert " + spec + " '" + path + "' 2>&1");
    return vltest::readFile(path);
}

class CPlayerTest : public vltest::CServicesTest {
protected:
    // The player over the library given, with the program folder and
    // temporary folder of the test.
    mpl::SAppPlaces places(const std::string& library = mediatest::kEngine) const {
        mpl::SAppPlaces result;
        result.programDir = wxString::FromUTF8(program().c_str());
        result.libraryPath = wxString::FromUTF8(library.c_str());
        result.tempDir = wxString::FromUTF8(m_tmp.path().c_str());
        return result;
    }
    std::string skinFolder() const { return program() + "/skins/dadirezudiv"; }
    // The shipped skin, as the build places it beside the program.
    void copyShippedSkin() const {
        std::filesystem::create_directories(skinFolder());
        std::filesystem::copy(kShippedSkin, skinFolder(), std::filesystem::copy_options::overwrite_existing |
                                                               std::filesystem::copy_options::recursive);
    }
};

}  // namespace playertest
