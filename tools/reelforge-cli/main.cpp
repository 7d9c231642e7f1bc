// reelforge-cli: drives the engine from a shell, one command per run.
#include <cstdio>
#include <cstring>

#include "tools/reelforge-cli/Commands.h"

namespace {

struct SCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

const SCommand kCommands[] = {
    {"compile-nav", reelforge_cli::compileNav, "[--domain <mask>] <script>  compile a DVD navigation script"},
    {"decoder-info", reelforge_cli::decoderInfo, "<file>...  choose the decoders of each file and print the report"},
    {"decode-frames", reelforge_cli::decodeFrames,
     "<file> [--start <s>] [--count <n>] [--size <w>x<h>]  decode frames and print their size and time"},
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
     "<file.m3danim> [--time <s>] [--size <w>x<h>] [--software] --out <file.bmp|png>"
     "  draw one frame of an animation description"},
    {"mix-audio", reelforge_cli::mixAudio,
     "<audio.xml> [--rate <hz>] --out <x.wav>  build the audio of a description and write its mix as WAV"},
    {"render-tracklist", reelforge_cli::renderTracklist,
     "<job-or-tracklist.xml> [--size <w>x<h>] [--rate <n>/<d>] [--count <n>] [--filters <folder>] --out <folder>"
     "  build the picture side of a job and write its frames as PNG"},
};

int usage() {
    std::fprintf(stderr, "usage: reelforge-cli <command> [arguments]\ncommands:\n");
    for (const SCommand& c : kCommands) std::fprintf(stderr, "  %s %s\n", c.name, c.summary);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    for (const SCommand& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 1, argv + 1);
    }
    return usage();
}
