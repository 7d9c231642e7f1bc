/*
 * Holds the GL objects and CPU copies behind textures and surfaces, and moves texels from the CPU
 * side to GL. A TextureStore that is not in the GPU pool has a CPU buffer per face and level,
 * which callers lock to reach the texels. Changes to a managed texture, or a copy that takeFrom
 * could not send at once, set dirty_; upload later sends the data and clears the flag. A
 * SurfaceImpl forwards to one texture level or uses its own bytes, depending on its kind. Lock
 * state is guarded by the core's mutex.
 */
#include <cstring>
#include <new>

#include "Internal.h"

namespace gpu9::detail {

Core::~Core() {
    // The context is destroyed while the display is still held; releasing the display first would
    // leave it without a valid display.
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    if (display != EGL_NO_DISPLAY) egl::releaseDisplay(kind);
}

void Core::drainErrors() {
    // The limit of 32 ends the loop even if glGetError keeps returning an error.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) ++counters.glErrors;
}

bool Core::outOfMemory() {
    bool out = false;
    for (int i = 0; i < 32; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        // Running out of memory is reported to the caller and not counted; other errors met on the
        // way are added to the counter.
        if (e == GL_OUT_OF_MEMORY) out = true;
        else ++counters.glErrors;
    }
    return out;
}

// ---- textures ---------------------------------------------------------------------------------

TextureStore::TextureStore(std::shared_ptr<Core> core, std::uint32_t width, std::uint32_t height,
                           std::uint32_t levels, std::uint32_t faces, std::uint32_t usage, Format format, Pool pool)
    : core_(std::move(core)), width_(width), height_(height), levels_(levels), faces_(faces), usage_(usage),
      format_(format), pool_(pool) {
    // Zero levels asks for the full chain, halving the longer side down to 1: 256 x 64 gives 9
    // levels.
    if (levels_ == 0) {
        levels_ = 1;
        for (std::uint32_t s = width > height ? width : height; s > 1; s >>= 1) ++levels_;
    }
}

TextureStore::~TextureStore() {
    if (gl_) {
        GlScope scope(*core_);
        if (scope.ok()) glDeleteTextures(1, &gl_);
    }
}

Result TextureStore::create() try {
    // Buffers and lock flags share one index, face * levels_ + level. For the GPU pool the buffers
    // exist but stay empty.
    cpu_.clear();
    cpu_.resize(std::size_t(faces_) * levels_);
    locked_.assign(std::size_t(faces_) * levels_, false);
    if (pool_ != Pool::gpu) {
        for (std::uint32_t f = 0; f < faces_; ++f)
            for (std::uint32_t l = 0; l < levels_; ++l)
                cpu(f, l).reset(std::size_t(pitch(l)) * levelSize(height_, l));
    }
    // System memory textures have no GL object, so gl_ stays 0. For the other pools the caller
    // must have the context current, as no GlScope is opened here.
    if (pool_ == Pool::systemMemory) return ok;
    glCreateTextures(faces_ == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &gl_);
    if (!gl_) return failed;
    glTextureStorage2D(gl_, GLsizei(levels_), GL_RGBA8, GLsizei(width_), GLsizei(height_));
    if (core_->outOfMemory()) return failed;
    // The storage is RGBA8 for each format, so for xrgb8 sampling is told to read alpha as one
    // whatever the fourth byte holds.
    if (format_ == Format::xrgb8) glTextureParameteri(gl_, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glTextureParameteri(gl_, GL_TEXTURE_MAX_LEVEL, GLint(levels_ - 1));
    // A managed texture starts dirty, so the first upload sends all its levels.
    dirty_ = pool_ == Pool::managed;
    return ok;
} catch (const std::bad_alloc&) {
    return failed;
}

Result TextureStore::describe(std::uint32_t level, SurfaceDesc& out) const {
    if (level >= levels_) return invalidCall;
    out.format = format_;
    out.usage = usage_;
    out.pool = pool_;
    out.width = levelSize(width_, level);
    out.height = levelSize(height_, level);
    return ok;
}

Result TextureStore::lock(std::uint32_t face, std::uint32_t level, LockedRect& out, std::uint32_t flags) {
    std::lock_guard lock(core_->mutex);
    if (face >= faces_ || level >= levels_ || pool_ == Pool::gpu) return invalidCall;
    const std::size_t i = std::size_t(face) * levels_ + level;
    // A level can be locked once at a time; a second lock fails until unlock clears the flag.
    // Other faces and levels are unaffected.
    if (locked_[i]) return invalidCall;
    locked_[i] = true;
    out.bits = cpu_[i].data();
    out.pitch = std::int32_t(pitch(level));
    // A read-only lock leaves dirty_ as it was and so causes no upload.
    if (!(flags & lockFlag::readOnly) && pool_ == Pool::managed) dirty_ = true;
    return ok;
}

Result TextureStore::unlock(std::uint32_t face, std::uint32_t level) {
    std::lock_guard lock(core_->mutex);
    if (face >= faces_ || level >= levels_ || pool_ == Pool::gpu) return invalidCall;
    const std::size_t i = std::size_t(face) * levels_ + level;
    if (!locked_[i]) return invalidCall;
    locked_[i] = false;
    return ok;
}

void TextureStore::markDirty() {
    std::lock_guard lock(core_->mutex);
    if (pool_ == Pool::managed) dirty_ = true;
}

Result TextureStore::takeFrom(TextureStore& source) {
    std::lock_guard lock(core_->mutex);
    // Copies go only from system memory to the GPU pool, between textures equal in faces, size and
    // format. Level counts may differ, since only level 0 is copied.
    if (source.pool_ != Pool::systemMemory || pool_ != Pool::gpu || source.faces_ != faces_ ||
        source.width_ != width_ || source.height_ != height_ || source.format_ != format_)
        return invalidCall;
    if (cpu_.empty()) cpu_.resize(std::size_t(faces_) * levels_);
    if (gl_) {
        // Sent at once: the copy is the GL texture's own, and no second one waits for the draw.
        GlScope scope(*core_);
        if (scope.ok()) {
            beginUpload();
            for (std::uint32_t f = 0; f < faces_; ++f) {
                sendLevel(f, 0, source.cpu(f, 0).data());
                // An earlier call may have left a copy waiting here. It is now out of date, so it
                // is freed and dirty_ cleared.
                cpu(f, 0).reset(0);
            }
            endUpload(1);
            dirty_ = false;
            return ok;
        }
    }
    // Without a usable context the texels are kept on the CPU side until upload sends them.
    for (std::uint32_t f = 0; f < faces_; ++f) {
        const auto& from = source.cpu(f, 0);
        auto& to = cpu(f, 0);
        if (to.size() != from.size()) to.reset(from.size());
        std::memcpy(to.data(), from.data(), from.size());
    }
    dirty_ = true;
    return ok;
}

void TextureStore::beginUpload() {
    // Pixel store settings belong to the context, so they are set before each batch. Texels are
    // four bytes, so an alignment of 4 adds no padding to a row.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void TextureStore::sendLevel(std::uint32_t face, std::uint32_t level, const std::uint8_t* texels) {
    const GLsizei w = GLsizei(levelSize(width_, level)), h = GLsizei(levelSize(height_, level));
    if (faces_ == 6)
        glTextureSubImage3D(gl_, GLint(level), 0, 0, GLint(face), w, h, 1, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    else
        glTextureSubImage2D(gl_, GLint(level), 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, texels);
}

void TextureStore::endUpload(std::uint32_t sentLevels) {
    // A GPU texture gets only its top level; the chain below follows from it.
    if (sentLevels == 1 && levels_ > 1) glGenerateTextureMipmap(gl_);
}

void TextureStore::upload() {
    if (!dirty_ || !gl_) return;
    dirty_ = false;
    beginUpload();
    // Managed textures send each level from their own buffers; a GPU texture has only level 0 to
    // send, and endUpload generates the rest.
    const std::uint32_t sentLevels = pool_ == Pool::managed ? levels_ : 1;
    for (std::uint32_t f = 0; f < faces_; ++f) {
        for (std::uint32_t l = 0; l < sentLevels; ++l) {
            const auto& texels = cpu(f, l);
            if (!texels.empty()) sendLevel(f, l, texels.data());
        }
    }
    endUpload(sentLevels);
}

// ---- surfaces -----------------------------------------------------------------------------

SurfaceImpl::SurfaceImpl(std::shared_ptr<Core> c, Kind k, SurfaceDesc d) : kind(k), desc(d), core(std::move(c)) {}

SurfaceImpl::~SurfaceImpl() {
    if (renderbuffer) {
        GlScope scope(*core);
        if (scope.ok()) glDeleteRenderbuffers(1, &renderbuffer);
    }
}

Result SurfaceImpl::describe(SurfaceDesc& out) const {
    out = desc;
    return ok;
}

std::uint8_t* SurfaceImpl::cpuBytes() {
    // The result is null when the surface has no CPU side, so callers must check it.
    if (kind == Kind::cpu) return bytes.data();
    if (kind == Kind::textureLevel && texture->hasCpu()) return texture->cpu(face, level).data();
    return nullptr;
}

Result SurfaceImpl::lockRect(LockedRect& out, std::uint32_t flags) {
    if (kind == Kind::textureLevel) {
        if (!texture->hasCpu()) return invalidCall;
        // The texture takes the core's mutex and keeps the lock flag itself, so this path returns
        // before the surface's own locking.
        return texture->lock(face, level, out, flags);
    }
    if (kind != Kind::cpu) return invalidCall;
    std::lock_guard lock(core->mutex);
    if (locked) return invalidCall;
    locked = true;
    out.bits = bytes.data();
    out.pitch = std::int32_t(pitch());
    return ok;
}

Result SurfaceImpl::unlockRect() {
    if (kind == Kind::textureLevel) {
        if (!texture->hasCpu()) return invalidCall;
        return texture->unlock(face, level);
    }
    std::lock_guard lock(core->mutex);
    if (kind != Kind::cpu || !locked) return invalidCall;
    locked = false;
    return ok;
}

}  // namespace gpu9::detail
