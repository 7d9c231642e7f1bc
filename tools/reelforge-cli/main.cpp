// reelforge-cli: drives the engine from a shell, one command per run.
#include <cstdio>
#include <cstring>

#include "base/util/HeapSettings.h"
#include "engine/core/RendererFactory.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"

#include <cstdlib>

namespace {

// One row of the command table, used both to find a command and to print its line in the usage
// text.
struct SCommand {
    const char* name;
    // Receives the arguments shifted so that argv[0] is the command's own name and its parameters
    // start at 1. The result becomes the exit status of the process.
    int (*run)(int argc, char** argv);
    const char* summary;
};

// A new command needs only a row here to be found and listed. Names have to differ, since the
// first match wins. A summary holds the arguments, two spaces and the description; usage() puts
// one space after the name, so a command without arguments begins its summary with another space
// to keep the same gap, as "exports" does.
const SCommand kCommands[] = {
    {"compile-nav", reelforge_cli::compileNav, "[--domain <mask>] <script>  compile a DVD navigation script"},
    {"decoder-info", reelforge_cli::decoderInfo, "<file>...  choose the decoders of each file and print the report"},
    {"decode-frames", reelforge_cli::decodeFrames,
     "<file> [--start <s>] [--count <n>] [--size <w>x<h>] [--retime <n>/<d>]  decode frames and print their size"
     " and time"},
    {"mux-vob", reelforge_cli::muxVob, "--out <folder> [--limit <bytes>] <video.m2v> [<audio.mp2>...]  write title VOBs"},
    {"render-text", reelforge_cli::renderText,
     "<text> [--font <face[size=n;weight=n]>] [--colour AARRGGBB] [--background AARRGGBB] [--software]"
     " --out <file.bmp|png>  draw a line of text with the 3D renderer"},
    {"author-dvd", reelforge_cli::authorDvd,
     "--content <xml> --out <folder> --media <id>=<m2v>[,<mp2>...] ...  author a VIDEO_TS folder"},
    {"transcode-clip", reelforge_cli::transcodeClip,
     "<file> [--start <s>] [--duration <s>] [--size <w>x<h>] --out <x.m2v|x.mp2>  encode a clip through the "
     "engine's video or sound node"},
    {"render-m3danim", reelforge_cli::renderM3DAnim,
     "<file.m3danim> [--time <s>] [--size <w>x<h>] [--input <name>=<file>]... [--software] --out <file.bmp|png>"
     "  draw one frame of an animation description"},
    {"mix-audio", reelforge_cli::mixAudio,
     "<audio.xml> [--rate <hz>] --out <x.wav>  build the audio of a description and write its mix as WAV"},
    {"exports", reelforge_cli::listExports, " list the engine library's exports and its version"},
    {"graphics-info", reelforge_cli::graphicsInfo, "[--out <file.xml>]  print or write the graphics report"},
    {"check-adapter", reelforge_cli::checkAdapter, " check that the hardware 3D adapter is usable"},
    {"display-info", reelforge_cli::displayInfo,
     "[--format dvd|minidvd] [--norm pal|ntsc] [--aspect 16:9|4:3]  frame, rates and aspects of a display system"},
    {"estimate", reelforge_cli::estimate,
     "[--format dvd|minidvd] [--capacity <bytes>] (<seconds>... | --job <job.xml> [--theme <id>] [--themes <folder>]"
     " | --content <content.xml>)  disc size, quality and temporary space"},
    {"demo", reelforge_cli::demo, "<folder>  make pictures, a tone and the sample job, and run what the engine can"},
    {"play-m3danim", reelforge_cli::playM3DAnim,
     "<file.m3danim|sequence.xml> [--size <w>x<h>] [--rate <n>/<d>] [--seek <s>] [--software] [--bmp]"
     " --out <folder|x.m2v>  play an animation or sequence and write its frames"},
    {"render-tracklist", reelforge_cli::renderTracklist,
     "<job-or-tracklist.xml> [--size <w>x<h>] [--rate <n>/<d>] [--count <n>] [--filters <folder>] --out <folder>"
     "  build the picture side of a job and write its frames as PNG"},
    {"themes", reelforge_cli::listThemes,
     "[--lang <tag>] [folder]  list the themes of a folder in their order: id, pack, name, thumbnail size"},
    {"packs", reelforge_cli::listPacks, "[--lang <tag>] [folder]  list the packs of a folder in their order: id, name"},
    {"convert-theme", reelforge_cli::convertTheme,
     "<folder> <id> <job.xml> [--temp <folder>]  turn a job into content XML with a theme and print it"},
    {"media-info", reelforge_cli::mediaInfo,
     "<file> [--thumb <w>x<h>] [--time <s>] [--aspect 4:3|16:9|square] [--flags <n>] [--png <out>]"
     "  print the engine's media information of a file and write its thumbnail"},
    {"render", reelforge_cli::render,
     "<element.xml> --frame <n> --size <w>x<h> [--rate <n>/<d>] --png <out>"
     "  draw one frame of a picture description through the engine's animation graph node"},
    {"render-audio", reelforge_cli::renderAudio,
     "<audio.xml> [--rate <hz>] --out <x.wav>  write the sound of an audio description through the engine's"
     " audio graph node"},
    {"play-audio", reelforge_cli::playAudio,
     "<audio.xml|file> [--seconds <s>] [--backend null|alsa] [--buffer <s>] [--volume <v>]"
     "  play a sound through the wave output, reporting its position"},
    {"time-render", reelforge_cli::timeRender,
     "<element.xml> [--frames <n>] [--size <w>x<h>] [--rate <n>/<d>] [--clock|--audio] [--backend null|alsa]"
     "  pace an animation by the clock or its sound and print each frame's delay"},
    {"encode", reelforge_cli::encodeJob,
     "<job.xml> <folder> [--theme simple|nomenu] [--themes <folder>] [--capacity <bytes>]  author a VIDEO_TS folder"
     " from a job through a disc theme"},
    {"encode-content", reelforge_cli::encodeContent,
     "<content.xml> <folder> [--capacity <bytes>]  author a VIDEO_TS folder from content XML through the engine"},
    {"cache-render", reelforge_cli::cacheRender,
     "<animation.xml|file.m3danim> <cache-folder> [--passes <n>] [--size <w>x<h>] [--rate <n>/<d>] [--software]"
     " [--keep <copy.m2v>]  play an animation through the preview's frame cache, once rendered and then from the cache file"},
    {"preview-frame", reelforge_cli::previewFrame,
     "<content.xml> [--entry <n>] [--button <id>|default] [--frame <n>] [--size <w>x<h>] [--mode 0|1] --png <out>"
     "  draw one frame of a preview entry with the selected button's highlight mixed in"},
    {"preview", reelforge_cli::preview,
     "<content.xml> [--entry <n>] [--frames <k>] [--png-prefix <p>] [--size <w>x<h>] [--hover <x>,<y>] [--cache]"
     " [--stats]  play an entry through the engine's preview onto a headless surface and write the pictures shown"},
};

// Prints to stderr, which keeps stdout for the output of commands, and returns 2 so that main can
// end with "return usage()". Commands such as transcode-clip return the same 2 for bad arguments
// and 1 for an engine error, which lets a script tell the two apart.
int usage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli [--adapter 0|1|hardware|software] <command> [arguments]\n"
                 "  --adapter: the engine's graphics adapter choice (0 hardware, the default; 1 software)\n"
                 "commands:\n");
    // Listed in table order, so the place of a row decides where the command appears in the help.
    for (const SCommand& c : kCommands) std::fprintf(stderr, "  %s %s\n", c.name, c.summary);
    return 2;
}

}  // namespace

// The --adapter value: a number as the engine takes it, or its name.
bool parseAdapter(const char* text, int32_t& adapter) {
    // The names are compared exactly, including case, before the text is tried as a number. The
    // adapter is written only when the function returns true, so a refused text leaves the
    // caller's value alone.
    if (std::strcmp(text, "hardware") == 0) {
        adapter = 0;
        return true;
    }
    if (std::strcmp(text, "software") == 0) {
        adapter = 1;
        return true;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // strtol sets end to the first character it did not use: "1x" stops at the "x" and "abc" at
    // its start, so both are refused. An empty text needs its own test, because there end already
    // points at the terminator and would look like a complete number.
    if (!*text || *end) return false;
    // A number is handed on as it stands, without being matched against the two named choices.
    adapter = static_cast<int32_t>(value);
    return true;
}

int main(int argc, char** argv) {
    // Comes first so that the heap setting is in place before any command starts to allocate.
    peru::keepLargeBlocksInHeap();
    // The option is recognised only ahead of the command name, and only with a value behind it. A
    // lone "--adapter" skips this block, is looked up as a command, matches none and ends in the
    // usage text.
    if (argc >= 3 && std::strcmp(argv[1], "--adapter") == 0) {
        int32_t adapter = 0;
        // A refused value leaves before either of the two settings below is made.
        if (!parseAdapter(argv[2], adapter)) return usage();
        // Both settings have to be made before the command runs, since main does nothing more once
        // it has handed over control.
        reelforge_cli::setAdapterOption(adapter);
        // The commands that link the engine directly share the choice.
        reelforge::setGraphicsAdapterChoice(adapter);
        // Drops the option and its value so that the command name is again at index 1. With
        // "reelforge-cli --adapter 1 themes", argc goes from 4 to 2 and argv[1] becomes "themes";
        // argv[0] is then "1", which nothing below reads.
        argc -= 2;
        argv += 2;
    }
    // Tested after the shift, so that "reelforge-cli --adapter 1" without a command, where argc
    // has dropped from 3 to 1, is caught as well as an empty command line.
    if (argc < 2) return usage();
    for (const SCommand& c : kCommands) {
        // Moves the arguments on by one: for "reelforge-cli themes folder" the command gets argc
        // 2, with "themes" at 0 and "folder" at 1.
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
    }
    // Reached only when no row has the given name.
    return usage();
}
