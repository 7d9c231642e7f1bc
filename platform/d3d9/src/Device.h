// The device and the wrappers of its resources.
#ifndef GPU9_SRC_DEVICE_H
#define GPU9_SRC_DEVICE_H

#include "Internal.h"
#include "Programs.h"

namespace gpu9::detail {

// The public 2D texture, a thin front for a TextureStore that holds the texels and the dirty
// state. Locks go to face 0, the only face a 2D texture uses. The store is held by shared_ptr, as
// SurfaceImpl holds it for a texture level, so the texels last until the final holder lets go.
class TextureImpl final : public Texture {
public:
    explicit TextureImpl(std::shared_ptr<TextureStore> s) : store(std::move(s)) {}
    std::uint32_t levelCount() const override { return store->levels(); }
    Result describeLevel(std::uint32_t level, SurfaceDesc& out) const override { return store->describe(level, out); }
    Result surfaceLevel(std::uint32_t level, std::shared_ptr<Surface>& out) override;
    Result lockRect(std::uint32_t level, LockedRect& out, std::uint32_t flags) override {
        return store->lock(0, level, out, flags);
    }
    Result unlockRect(std::uint32_t level) override { return store->unlock(0, level); }
    // Takes no rectangle: the mark covers the whole store, not a region or a level.
    Result addDirtyRect() override {
        store->markDirty();
        return ok;
    }
    std::shared_ptr<TextureStore> store;
};

// The numeric value of a CubeFace is used directly as the store's face index, and the store finds
// CPU texels at face * levels + level. With 3 levels, face 2 level 1 is slot 7. Renumbering the
// enumerators would therefore send locks to other faces.
class CubeTextureImpl final : public CubeTexture {
public:
    explicit CubeTextureImpl(std::shared_ptr<TextureStore> s) : store(std::move(s)) {}
    std::uint32_t levelCount() const override { return store->levels(); }
    Result describeLevel(std::uint32_t level, SurfaceDesc& out) const override { return store->describe(level, out); }
    Result lockRect(CubeFace face, std::uint32_t level, LockedRect& out, std::uint32_t flags) override {
        return store->lock(std::uint32_t(face), level, out, flags);
    }
    Result unlockRect(CubeFace face, std::uint32_t level) override { return store->unlock(std::uint32_t(face), level); }
    // The face is ignored because the store keeps one dirty flag for all of its faces.
    Result addDirtyRect(CubeFace) override {
        store->markDirty();
        return ok;
    }
    std::shared_ptr<TextureStore> store;
};

// Vertex and index data live in CPU memory and reach the GL buffer when a draw needs them, so
// locking needs no GL context.
class BufferStore {
public:
    BufferStore(std::shared_ptr<Core> core, std::uint32_t bytes, bool dynamic);
    ~BufferStore();
    Result create();
    Result lock(void*& data, std::uint32_t flags);
    Result unlock();
    void upload();  // needs a GlScope
    std::uint32_t size() const { return std::uint32_t(bytes_.size()); }
    GLuint glName() const { return gl_; }
    const std::shared_ptr<Core>& core() const { return core_; }

private:
    std::shared_ptr<Core> core_;
    std::vector<std::uint8_t> bytes_;
    bool dynamic_;
    // Zero is never the name of a GL buffer, so it stands for none made yet.
    GLuint gl_ = 0;
    // Dirty from the start, so the initial contents count as not yet sent even if nobody ever
    // locks the buffer.
    bool locked_ = false, dirty_ = true;
};

class VertexBufferImpl final : public VertexBuffer {
public:
    explicit VertexBufferImpl(std::shared_ptr<BufferStore> s) : store(std::move(s)) {}
    std::uint32_t size() const override { return store->size(); }
    Result lock(void*& data, std::uint32_t flags) override { return store->lock(data, flags); }
    Result unlock() override { return store->unlock(); }
    std::shared_ptr<BufferStore> store;
};

// The index format is kept here and not in the store, which deals only in bytes and serves vertex
// buffers in the same way.
class IndexBufferImpl final : public IndexBuffer {
public:
    IndexBufferImpl(std::shared_ptr<BufferStore> s, Format f) : store(std::move(s)), format_(f) {}
    std::uint32_t size() const override { return store->size(); }
    Format format() const override { return format_; }
    Result lock(void*& data, std::uint32_t flags) override { return store->lock(data, flags); }
    Result unlock() override { return store->unlock(); }
    std::shared_ptr<BufferStore> store;

private:
    Format format_;
};

class VertexLayoutImpl final : public VertexLayout {
public:
    explicit VertexLayoutImpl(std::vector<VertexElement> e) : elements_(std::move(e)) {}
    // Returns a reference into this object, valid only while the layout lives.
    const std::vector<VertexElement>& elements() const override { return elements_; }

private:
    std::vector<VertexElement> elements_;
};

// One separable GLSL stage with the uniforms its constants feed.
class ProgramStage {
public:
    // Parameters and members share names. Inside the initialiser list the bare name in brackets is
    // the parameter, so std::move(uniforms) empties the argument and not the member.
    ProgramStage(std::shared_ptr<Core> core, GLuint program, std::vector<Uniform> uniforms, bool opaque = false)
        : core_(std::move(core)), program(program), uniforms(std::move(uniforms)), opaque(opaque) {}
    ~ProgramStage();
    // Holds the Core, and so the context handle, until the body of ~ProgramStage has run, since
    // members are released after it.
    std::shared_ptr<Core> core_;
    GLuint program;
    std::vector<Uniform> uniforms;
    // A fragment stage whose colour always has alpha one (writesOpaqueColour).
    bool opaque = false;
};

class VertexProgramImpl final : public VertexProgram {
public:
    explicit VertexProgramImpl(std::shared_ptr<ProgramStage> s) : stage(std::move(s)) {}
    std::shared_ptr<ProgramStage> stage;
};
class PixelProgramImpl final : public PixelProgram {
public:
    explicit PixelProgramImpl(std::shared_ptr<ProgramStage> s) : stage(std::move(s)) {}
    std::shared_ptr<ProgramStage> stage;
};

// Attaches a surface to a framebuffer's colour or depth slot; null detaches.
void attachColour(GLuint fbo, SurfaceImpl* s);
void attachDepth(GLuint fbo, SurfaceImpl* s);
// Reads a GPU surface into top-down B, G, R, A rows; needs a GlScope.
Result readSurface(GLuint readFbo, SurfaceImpl& source, std::uint8_t* to, std::uint32_t pitch);

// Holds the Core and the back buffer itself and has no link to the device object, so it does not
// depend on the device staying alive.
class SwapChainImpl final : public SwapChain {
public:
    SwapChainImpl(std::shared_ptr<Core> core, WindowHandle window, std::shared_ptr<SurfaceImpl> back)
        : core_(std::move(core)), window_(window), back_(std::move(back)) {}
    Result backBuffer(std::uint32_t index, std::shared_ptr<Surface>& out) override;
    Result present() override;

private:
    std::shared_ptr<Core> core_;
    WindowHandle window_;
    // Shared ownership, so the surface stays valid for as long as the swap chain needs it, whoever
    // else drops it.
    std::shared_ptr<SurfaceImpl> back_;
    std::vector<std::uint8_t> rows_;  // kept between frames
};

// Everything makeDevice needs, passed by value so that the shared Core can be moved on instead of
// copied.
struct DeviceSetup {
    std::shared_ptr<Core> core;
    CreationParams creation;
    DeviceCaps caps;
    PresentParams present;
};
Result makeDevice(DeviceSetup setup, std::shared_ptr<Device>& out);

}  // namespace gpu9::detail

#endif
