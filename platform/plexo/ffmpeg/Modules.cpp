// Registration of the "ffmpeg05", "wmf" and "directshow" modules. It names the node types
// only: their makers live in the FFmpeg library, loaded when the first node is made.
#include "Modules.h"

#include "Context.h"
#include "Graph.h"
#include "Node.h"
#include "NodeLibrary.h"
#include "Plugin.h"
#include "Table.h"

namespace plexo::ffmpeg {

namespace {

// Registers one node type under its name, with a description table and a callback that builds its
// nodes. The maker is kept as a name and looked up only when a node is made, so registering does
// not load the FFmpeg library.
void addType(Context& c, const std::string& module, const std::string& type, const char* maker, const char* what) {
    Ref<Plugin> p = c.newPlugin(type);
    auto d = make<Table>(&c);
    d->setInt("plugin.licensefree", 1);
    d->setString("plugin.module", module);
    d->setString("plugin.description", what);
    p->setDescription(d);
    // Runs later, once for each node made, so it must not refer to the arguments of addType: type
    // is captured as a copy. maker is captured as a bare pointer, so callers have to pass a string
    // literal or other static text.
    p->setCreate([type, maker](Plugin&, Graph& g) -> PlexoID {
        Ref<Node> n = g.addNode(type);
        try {
            n->type = type;
            // nodeMaker throws when the library cannot be loaded or has no such maker, and the
            // maker itself may throw. The node is already in the graph by then, hence the catch
            // below.
            n->behaviour = nodeMaker(maker)(*n, type);
        } catch (...) {
            g.removeNode(*n); // no half-built node stays behind
            throw;
        }
        return n->id();
    });
}

// Looks the plug-in up by its type name, so addType must have registered the same name before.
void addExtensions(Context& c, const std::string& type, std::initializer_list<std::pair<const char*, const char*>> list) {
    Ref<Plugin> p = c.findPlugin(type);
    for (auto& [ext, mime] : list)
        p->addDecodeFileExtension(ext, mime);
}

// Every file type FFmpeg reads here, for the decoder that stands in for the system's codecs.
constexpr std::pair<const char*, const char*> kSystemCodecExtensions[] = {
    {".mpg", "video/mpeg"},      {".mpeg", "video/mpeg"},       {".vob", "video/mpeg"},     {".m2v", "video/mpeg"},
    {".m1v", "video/mpeg"},      {".mpe", "video/mpeg"},        {".mp1", "audio/mpeg"},     {".mp2", "audio/mpeg"},
    {".mpa", "audio/mpeg"},      {".ts", "video/mpeg"},         {".avi", "video/x-msvideo"}, {".mp4", "video/mp4"},
    {".m4v", "video/x-m4v"},     {".mov", "video/quicktime"},   {".qt", "video/quicktime"}, {".mkv", "video/matroska"},
    {".flv", "video/flv"},       {".dv", "video/x-dv"},         {".wmv", "video/x-ms-wmv"}, {".asf", "video/x-ms-asf"},
    {".mp3", "audio/mpeg"},      {".wav", "audio/x-wav"},       {".wma", "audio/x-ms-wma"}, {".ogg", "audio/ogg"},
    {".m4a", "audio/mp4a-latm"}, {".aif", "audio/x-aiff"},      {".aiff", "audio/x-aiff"},  {".au", "audio/basic"},
};

// "Decoder" serves three types, here and in the two modules below. The type name handed to the
// maker is what tells such nodes apart.
void initFfmpeg05(Context& c) {
    const std::string m = "ffmpeg05";
    addType(c, m, "ffmpeg05.decoder", "Decoder", "decoder for the files FFmpeg reads");
    addType(c, m, "ffmpeg05.imageconverter", "ImageConverter", "picture format converter");
    addType(c, m, "ffmpeg05.imageresizer", "ImageResizer", "picture scaler");
    addType(c, m, "framerateconvert", "FrameRateConverter", "frame-rate converter");
    addType(c, m, "ffmpeg05.audioconvert", "AudioConverter", "sample format, rate and channel converter");
    addType(c, m, "ffmpeg05.encoder", "Encoder", "video and audio encoder");
    addType(c, m, "ffmpeg05.muxxer", "Muxer", "multiplexer for AVI, MPEG-1 and MPEG-2 program streams");
    addType(c, m, "filewriter", "FileWriter", "elementary stream writer");
    // The Windows Media endings .wmv, .wma and .asf are not claimed here; initWmf gives them to
    // wmf.decoder.
    addExtensions(c, "ffmpeg05.decoder",
                  {{".mpg", "video/mpeg"}, {".mpeg", "video/mpeg"}, {".vob", "video/mpeg"}, {".m2v", "video/mpeg"},
                   {".m1v", "video/mpeg"}, {".mpe", "video/mpeg"}, {".mp1", "audio/mpeg"}, {".mp2", "audio/mpeg"},
                   {".mpa", "audio/mpeg"}, {".ts", "video/mpeg"}, {".avi", "video/x-msvideo"}, {".mp4", "video/mp4"},
                   {".m4v", "video/x-m4v"}, {".mov", "video/quicktime"}, {".mkv", "video/matroska"}, {".flv", "video/flv"},
                   {".dv", "video/x-dv"}, {".mp3", "audio/mpeg"}, {".wav", "audio/x-wav"}, {".ogg", "audio/ogg"},
                   {".m4a", "audio/mp4a-latm"}, {".aif", "audio/x-aiff"}, {".aiff", "audio/x-aiff"}, {".au", "audio/basic"}});
}

void initWmf(Context& c) {
    const std::string m = "wmf";
    addType(c, m, "wmf.decoder", "Decoder", "decoder for Windows Media files");
    // Unlike the decoder, the encoder has a maker of its own, not the "Encoder" of ffmpeg05.
    addType(c, m, "wmf.encoder", "WmfEncoder", "WMV 8 and WMA 2 encoder writing ASF files");
    addExtensions(c, "wmf.decoder", {{".wmv", "video/x-ms-wmv"}, {".wma", "audio/x-ms-wma"}, {".asf", "video/x-ms-asf"}});
}

// The decoder of the operating system's own codecs; on this system those are FFmpeg's.
void initDirectshow(Context& c) {
    addType(c, "directshow", "directshow.decoder", "Decoder", "decoder for the files the system's codecs read");
    Ref<Plugin> p = c.findPlugin("directshow.decoder");
    // A loop of its own, because addExtensions takes an initializer_list and a named array does
    // not convert to one.
    for (auto& [ext, mime] : kSystemCodecExtensions)
        p->addDecodeFileExtension(ext, mime);
}

} // namespace

// Hands over the init functions without calling them. It runs from the static initializer of
// g_registered below, before main or while the library loads, so it must not count on objects that
// other source files set up dynamically.
void registerModules() {
    registerModule("ffmpeg05", initFfmpeg05);
    registerModule("wmf", initWmf);
    registerModule("directshow", initDirectshow);
}

namespace {
// Linked in whole (see CMakeLists.txt), so the modules exist wherever the library is linked.
const bool g_registered = (registerModules(), true);
} // namespace

} // namespace plexo::ffmpeg
