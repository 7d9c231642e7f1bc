// libplexo.so is the static core and the FFmpeg node types linked in whole; this unit only
// gives the shared library target a source of its own.
namespace plexo {
extern const int kSharedLibrary = 1;
}  // namespace plexo
