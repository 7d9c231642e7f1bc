// The harness's commands; each takes its own arguments (argv[0] is the command's name)
// and answers the process exit status.
#pragma once

#include <string>

namespace reelforge_cli {

int compileNav(int argc, char** argv);
int decoderInfo(int argc, char** argv);
int decodeFrames(int argc, char** argv);
int muxVob(int argc, char** argv);
int renderText(int argc, char** argv);
int authorDvd(int argc, char** argv);
int transcodeClip(int argc, char** argv);
int renderM3DAnim(int argc, char** argv);
int mixAudio(int argc, char** argv);
// Over the engine library's exports.
int listExports(int argc, char** argv);
int graphicsInfo(int argc, char** argv);
int checkAdapter(int argc, char** argv);
int displayInfo(int argc, char** argv);
int estimate(int argc, char** argv);
int demo(int argc, char** argv);
int playM3DAnim(int argc, char** argv);
int renderTracklist(int argc, char** argv);
int listThemes(int argc, char** argv);
int listPacks(int argc, char** argv);
int convertTheme(int argc, char** argv);
int mediaInfo(int argc, char** argv);
int render(int argc, char** argv);
int renderAudio(int argc, char** argv);
int playAudio(int argc, char** argv);
int timeRender(int argc, char** argv);
int encodeContent(int argc, char** argv);
int encodeJob(int argc, char** argv);
int cacheRender(int argc, char** argv);
int previewFrame(int argc, char** argv);
int preview(int argc, char** argv);
// Whether text ends with end, exactly.
bool endsWith(const std::string& text, const char* end);
// A relative path made absolute against the working folder.
std::string absolutePath(const std::string& path);
// Where the product's data folder of that name is for this program (with a trailing '/').
std::string productDataFolder(const std::string& name);
// The running time the disc encoder shares a capacity over: of content XML (theme empty)
// or of a job through that theme of the themes folder. False after saying why.
bool runningTimeOf(const char* path, const std::string& themeId, const std::string& themes, double& seconds);

}  // namespace reelforge_cli
