// Shared internals of the device and its resources.
#ifndef GPU9_SRC_INTERNAL_H
#define GPU9_SRC_INTERNAL_H

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "Egl.h"
#include "gpu9.h"

namespace gpu9::detail {

// What a device and everything made from it share: the EGL context, the lock that serialises
// calls, and the counters.
struct Core {
    AdapterKind kind = AdapterKind::hardware;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    std::recursive_mutex mutex;
    CallCounters counters;
    GLint maxTextureSize = 0;
    GLuint readFbo = 0;  // for read-back; lives as long as the context, like swap chains may

    ~Core();
    void count(Call c) { ++counters.calls[static_cast<std::size_t>(c)]; }
    // Any GL error left by a call is counted, so tests can insist on none.
    void drainErrors();
    // After an allocating GL call: whether it ran out of memory (other errors are counted).
    bool outOfMemory();
};

// Holds the device lock and the GL context for one call.
class GlScope {
public:
    explicit GlScope(Core& core) : core_(core), lock_(core.mutex), current_(core.display, core.context) {}
    ~GlScope() {
        if (current_.ok()) core_.drainErrors();
    }
    bool ok() const { return current_.ok(); }

private:
    Core& core_;
    std::lock_guard<std::recursive_mutex> lock_;
    egl::Current current_;
};

inline std::uint32_t levelSize(std::uint32_t size, std::uint32_t level) {
    const std::uint32_t s = level < 32 ? size >> level : 0;
    return s ? s : 1;
}

inline bool isColourFormat(Format f) { return f == Format::argb8 || f == Format::xrgb8; }
inline bool isDepthFormat(Format f) { return f == Format::d16 || f == Format::d32 || f == Format::d24s8; }

// Texel storage of a 2D or cube texture: a GL texture for the GPU and managed pools, CPU levels
// for the managed and system-memory pools (and, for a GPU texture, the data an update left to
// upload).
// Texel memory that starts zeroed. It comes from the heap: where the program keeps large
// blocks there, a texture made again reuses pages already touched, and clearing them costs far
// less than faulting in fresh ones (tens of microseconds a page on some virtual machines).
class ZeroedBytes {
public:
    ZeroedBytes() = default;
    ZeroedBytes(const ZeroedBytes&) = delete;
    ZeroedBytes& operator=(const ZeroedBytes&) = delete;
    ZeroedBytes(ZeroedBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    ZeroedBytes& operator=(ZeroedBytes&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~ZeroedBytes() { release(); }
    // Zeroed bytes of the given size; throws std::bad_alloc.
    void reset(std::size_t size) {
        release();
        if (size == 0) return;
        data_ = static_cast<std::uint8_t*>(std::calloc(size, 1));
        if (!data_) throw std::bad_alloc();
        size_ = size;
    }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    void release() {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class TextureStore {
public:
    TextureStore(std::shared_ptr<Core> core, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                 std::uint32_t faces, std::uint32_t usage, Format format, Pool pool);
    ~TextureStore();
    Result create();  // under a GlScope when a GL texture is needed

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t levels() const { return levels_; }
    std::uint32_t faces() const { return faces_; }
    std::uint32_t usage() const { return usage_; }
    Format format() const { return format_; }
    Pool pool() const { return pool_; }
    GLuint glName() const { return gl_; }
    const std::shared_ptr<Core>& core() const { return core_; }
    bool hasCpu() const { return pool_ != Pool::gpu; }

    Result describe(std::uint32_t level, SurfaceDesc& out) const;
    Result lock(std::uint32_t face, std::uint32_t level, LockedRect& out, std::uint32_t flags);
    Result unlock(std::uint32_t face, std::uint32_t level);
    void markDirty();
    // Takes a system-memory texture's texels: sent to the GL texture at once where it can be made
    // current, else kept for upload at the next use.
    Result takeFrom(TextureStore& source);
    // Sends pending texels to the GL texture; needs a GlScope.
    void upload();
    std::uint32_t pitch(std::uint32_t level) const { return levelSize(width_, level) * 4; }
    ZeroedBytes& cpu(std::uint32_t face, std::uint32_t level) { return cpu_[face * levels_ + level]; }

private:
    // Parts of an upload; with a GlScope.
    void beginUpload();
    void sendLevel(std::uint32_t face, std::uint32_t level, const std::uint8_t* texels);
    void endUpload(std::uint32_t sentLevels);

    std::shared_ptr<Core> core_;
    std::uint32_t width_, height_, levels_, faces_, usage_;
    Format format_;
    Pool pool_;
    GLuint gl_ = 0;
    std::vector<ZeroedBytes> cpu_;  // [face * levels + level]
    std::vector<bool> locked_;
    bool dirty_ = false;
};

class SurfaceImpl final : public Surface {
public:
    enum class Kind { renderbuffer, textureLevel, cpu };
    SurfaceImpl(std::shared_ptr<Core> core, Kind kind, SurfaceDesc desc);
    ~SurfaceImpl() override;
    Result describe(SurfaceDesc& out) const override;
    Result lockRect(LockedRect& out, std::uint32_t flags) override;
    Result unlockRect() override;

    Kind kind;
    SurfaceDesc desc;
    std::shared_ptr<Core> core;
    GLuint renderbuffer = 0;
    std::shared_ptr<TextureStore> texture;  // textureLevel
    std::uint32_t face = 0, level = 0;
    std::vector<std::uint8_t> bytes;        // cpu
    bool locked = false;

    // Where the GL side of the surface lives, for attaching and reading.
    bool onGpu() const { return kind == Kind::renderbuffer || (kind == Kind::textureLevel && texture->glName()); }
    // Where its CPU bytes live (cpu surfaces and levels of CPU-backed textures), or null.
    std::uint8_t* cpuBytes();
    std::uint32_t pitch() const { return desc.width * 4; }
};

}  // namespace gpu9::detail

#endif
