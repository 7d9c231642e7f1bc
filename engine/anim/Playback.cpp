// Playing an animation description as a frame source: the frame clock, stepping,
// drawing and reading back a frame, and the pictures handed in through the
// "direct-image-<index>" targets.
#include <algorithm>
#include <cmath>
#include <string>
#include <cstring>

#include "base/object/Cast.h"
#include "engine/media/PictureReader.h"
#include "engine/core/Utilities.h"
#include "engine/anim/Crossfade.h"
#include "engine/anim/KenBurns.h"
#include "engine/anim/Slide.h"
#include "engine/anim/Turn.h"
#include "engine/anim/Wipe.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/SceneLock.h"

namespace reelforge {

// Fits the frame into the target at its own aspect ratio and centres it. For a 720x576 frame in a
// 1024x1024 target the scale is 1024/720, the height of 819.2 becomes 819 and then the even 820,
// and y is 102. The frame sides must not be 0. The result may overhang the target by a row, which
// uploadInputImage cuts off.
SDirectImageRect computeDirectImageRect(int32_t targetWidth, int32_t targetHeight, int32_t frameWidth,
                                        int32_t frameHeight) {
    SDirectImageRect rect;
    rect.scale = std::min(double(targetWidth) / double(frameWidth), double(targetHeight) / double(frameHeight));
    rect.width = roundToInt(frameWidth * rect.scale);
    rect.height = roundToInt(frameHeight * rect.scale);
    if (rect.height % 2 != 0) ++rect.height;
    rect.x = roundToInt((targetWidth - rect.width) / 2.0);
    rect.y = roundToInt((targetHeight - rect.height) / 2.0);
    return rect;
}

// Before the first frame the index is -1 and the time 0, the same as at frame 0. At 25/1 frames a
// second, index 50 gives 2.0.
double CM3DAnimation::getTime() {
    if (m_nFrameIndex < 0) return 0.0;
    return double(m_nFrameIndex) * double(m_nRateDenominator) / double(m_nRateNumerator);
}

double CM3DAnimation::getFrameDuration() {
    if (m_nFrameIndex < 0) return 0.0;
    return double(m_nRateDenominator) / double(m_nRateNumerator);
}

// open rewinds to index -1, so the first call lands on frame 0.
bool CM3DAnimation::next() {
    if (!m_bOpen) open();
    return advanceFrame();
}

// Goes back to the start and steps forward, because the animator advances one frame at a time. At
// 25 frames a second a seek to 0.5 stops at index 13, time 0.52, the first frame not before the
// wanted time. For 0 or less no frame is stepped, and the following next gives frame 0.
void CM3DAnimation::seek(double seconds, bool) {
    rewind();
    while (getTime() < seconds) {
        if (!next()) break;
    }
}

// The transforms are reset before the animator runs. Without a scene there are no nodes and no
// animator, so only the index, the time and the progress move. The state is stepped even when the
// answer is false: two seconds at 25 frames a second give true for indices 0 to 49 and false at
// 50.
bool CM3DAnimation::advanceFrame() {
    ++m_nFrameIndex;
    const double t = double(m_nRateDenominator) * double(m_nFrameIndex) / double(m_nRateNumerator);
    for (const peru::P<m3d::CWorldNode>& node : m_rootNodes) node->resetTransform();
    setTimeVariables(t);
    if (m_pAnimator) m_pAnimator->advanceFrame();
    for (const peru::P<m3d::CWorldNode>& node : m_rootNodes) node->noop();
    return m_dDuration > t;
}

// Takes the frame from one of four sources: the kept still, the computed Ken Burns view, the mix
// of two inputs, or the renderer. The rows are packed, and the pointer leads into m_frameBuffer,
// so it holds only until that buffer is resized or the animation is closed.
void CM3DAnimation::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    if (!m_bOpen) open();
    const int32_t width = std::max(m_nWidth, 0);
    const int32_t height = std::max(m_nHeight, 0);
    const size_t rowBytes = size_t(width) * 4u;
    if (m_frameBuffer.size() != rowBytes * size_t(height)) {
        m_frameBuffer.assign(rowBytes * size_t(height), 0);
        m_bFrameKept = false;
    }
    // A still picture is drawn once: its later frames are the same pixels.
    if (m_bFrameKept && isStill()) {
        // The first delivery of a kept frame that is marked unseen counts as new; later ones count
        // as repeats.
        m_bRepeated = !m_bFrameUnseen;
        m_bFrameUnseen = false;
        firstRow = m_frameBuffer.data();
        stride = int32_t(rowBytes);
        return;
    }
    m_bRepeated = false;
    // isStill is false here, so the view is drawn anew at each call from the current progress.
    if (m_bComputedKenBurns) {
        drawKenBurnsFrame(m_kenBurnsPicture.data(), width, height, m_frameBuffer.data(),
                          kenBurnsViewAt(m_kenBurnsStart, m_kenBurnsEnd, m_fProgress));
        m_bFrameKept = true;
        firstRow = m_frameBuffer.data();
        stride = int32_t(rowBytes);
        return;
    }
    if (computesMix()) {
        // Both pictures are the frame's size: the mix needs no renderer. An input never
        // handed in is black, as its cleared target would be.
        for (size_t index = 0; index < 2; ++index) {
            std::vector<uint8_t>& input = m_inputCopies[index];
            if (input.size() != m_frameBuffer.size()) input.assign(m_frameBuffer.size(), 0);
        }
        const uint8_t* from = m_inputCopies[0].data();
        const uint8_t* to = m_inputCopies[1].data();
        switch (m_eMix) {
            case EMix::wipe: wipeFrames(from, to, m_frameBuffer.data(), width, height, m_fProgress); break;
            case EMix::slide: slideFrames(from, to, m_frameBuffer.data(), width, height, m_fProgress); break;
            case EMix::turn: turnFrames(from, to, m_frameBuffer.data(), width, height, m_fProgress); break;
            default: crossfadeFrames(from, to, m_frameBuffer.data(), size_t(width) * size_t(height), m_fProgress);
        }
        m_bFrameKept = true;
        firstRow = m_frameBuffer.data();
        stride = int32_t(rowBytes);
        return;
    }
    {
        // The device draws for every animation of the factory: the frame is read back
        // before another animation may draw into it.
        CSceneLock lock(m_pMutex.get());
        // Takes the same lock again, which therefore has to nest, and builds the scene first if
        // there is none.
        executeRenderInstructions(m_renderInstructions);
        peru::P<m3d::ISurface> image = getFrameImage();
        if (image) {
            uint8_t* pixels = nullptr;
            int32_t pitch = 0;
            image->lockPixels(&pixels, &pitch);
            const int32_t rows = std::min(height, image->getHeight());
            const size_t bytes = std::min(rowBytes, size_t(std::max(image->getWidth(), 0)) * 4u);
            for (int32_t row = 0; row < rows; ++row) {
                std::memcpy(&m_frameBuffer[size_t(row) * rowBytes], pixels + ptrdiff_t(row) * pitch, bytes);
            }
            image->unlockPixels();
            m_bFrameKept = true;
        }
    }
    firstRow = m_frameBuffer.data();
    stride = int32_t(rowBytes);
}

// The initial instructions count too: a pass in either list overwrites the target, and then the
// kept copy no longer tells what the target holds.
bool CM3DAnimation::drawsInto(const std::string& target) const {
    for (const RenderInstructions* list : {&m_renderInstructions, &m_initialInstructions}) {
        for (const SRenderInstruction& instruction : *list) {
            if (instruction.texture == target) return true;
        }
    }
    return false;
}

// Each condition rules out something that could change the pixels between frames. A new kind of
// moving element needs its own condition here, or getFrameBuffer would go on handing out the first
// frame.
bool CM3DAnimation::isStill() const {
    // A display context of the caller's may be drawn over between frames.
    // Render targets are passed over: a sequence hands in targets it draws itself.
    return !m_pExternalDisplayContext && !computesMix() && !m_bComputedKenBurns && !m_bShadersReadTime && m_renderTargets.empty() &&
           m_videoClipTextures.empty() && m_rewindList.empty() && m_noiseTextures.empty() &&
           !(m_pAnimator && m_pAnimator->hasAnimations());
}

std::string directImageName(int32_t index) { return "direct-image-" + std::to_string(index); }

namespace {

// True when the picture equals the kept copy; otherwise the copy becomes the picture.
bool sameAsKept(std::vector<uint8_t>& kept, const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
    // The kept copy is packed without padding, so rows are compared and copied one by one. A copy
    // of another size counts as different.
    const size_t rowBytes = size_t(width) * 4u;
    bool same = kept.size() == rowBytes * size_t(height);
    for (int32_t row = 0; same && row < height; ++row) {
        same = std::memcmp(kept.data() + size_t(row) * rowBytes, pixels + ptrdiff_t(row) * stride, rowBytes) == 0;
    }
    if (same) return true;
    kept.resize(rowBytes * size_t(height));
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(kept.data() + size_t(row) * rowBytes, pixels + ptrdiff_t(row) * stride, rowBytes);
    }
    return false;
}

}  // namespace

void CM3DAnimation::setInputImage(int32_t index, const uint8_t* pixels, int32_t stride) {
    setInputFrame(index, pixels, stride, 0);
}

// Identity 0 stands for none and never matches. The identities never outnumber the copies, so the
// one index check covers both; the size check turns away a copy made for another frame size.
bool CM3DAnimation::keepsFrame(size_t index, uint64_t identity) const {
    return identity != 0 && index < m_inputIdentities.size() && m_inputIdentities[index] == identity &&
           m_inputCopies[index].size() == size_t(m_nWidth) * size_t(m_nHeight) * 4u;
}

// The copy at index must exist already. Storing 0 also wipes the identity of an earlier picture,
// which would otherwise match a copy that has since been replaced.
void CM3DAnimation::keptFrame(size_t index, uint64_t identity) {
    if (m_inputIdentities.size() < m_inputCopies.size()) m_inputIdentities.resize(m_inputCopies.size(), 0);
    m_inputIdentities[index] = identity;
}

// Stores the picture for the mix or passes it on to its render target. A null picture, an empty
// frame size or an unknown target is ignored. A caller that repeats a nonzero identity vouches for
// unchanged pixels, as they are then not compared.
void CM3DAnimation::setInputFrame(int32_t index, const uint8_t* pixels, int32_t stride, uint64_t identity) {
    if (!pixels || m_nWidth < 1 || m_nHeight < 1) return;
    CSceneLock lock(m_pMutex.get());
    if (computesMix() && (index == 0 || index == 1)) {
        if (keepsFrame(size_t(index), identity)) return;
        // Kept for the mix; the target gets it only should the renderer draw after all.
        if (!sameAsKept(m_inputCopies[size_t(index)], pixels, stride, m_nWidth, m_nHeight)) {
            m_inputsToUpload[size_t(index)] = true;
        }
        keptFrame(size_t(index), identity);
        return;
    }
    const std::string name = directImageName(index);
    if (m_renderTargets.find(name) == m_renderTargets.end()) return;
    // A still picture under a transition comes in unchanged frame after frame: the
    // target holds it already, unless a pass of the animation draws into the target.
    if (index >= 0 && index < 64 && !drawsInto(name)) {
        if (m_inputCopies.size() <= size_t(index)) m_inputCopies.resize(size_t(index) + 1);
        if (keepsFrame(size_t(index), identity)) return;
        const bool same = sameAsKept(m_inputCopies[size_t(index)], pixels, stride, m_nWidth, m_nHeight);
        keptFrame(size_t(index), identity);
        if (same) return;
    }
    uploadInputImage(name, pixels, stride);
}

// Has to run before the passes that read the targets. The copies are packed, hence the stride of
// four bytes a pixel.
void CM3DAnimation::uploadPendingInputs() {
    for (size_t index = 0; index < m_inputsToUpload.size(); ++index) {
        if (!m_inputsToUpload[index] || index >= m_inputCopies.size()) continue;
        m_inputsToUpload[index] = false;
        uploadInputImage(directImageName(int32_t(index)), m_inputCopies[index].data(), m_nWidth * 4);
    }
}

void CM3DAnimation::uploadInputImage(const std::string& name, const uint8_t* pixels, int32_t stride) {
    auto found = m_renderTargets.find(name);
    if (found == m_renderTargets.end()) return;
    m3d::ITextureDisplayContext* target = found->second.first.get();
    peru::P<m3d::CVirtualTexture> view = target->getTexture();
    peru::P<m3d::IBaseTexture> base = view ? view->getTexture() : nullptr;
    m3d::ITexture* texture = peru::tryCast<m3d::ITexture>(base.get());
    if (!texture) return;

    peru::P<m3d::ISurface> image = target->getSurface();
    const int32_t targetWidth = image->getWidth();
    const int32_t targetHeight = image->getHeight();
    SDirectImageRect rect = computeDirectImageRect(targetWidth, targetHeight, m_nWidth, m_nHeight);
    // An odd target side can leave the even-made height one row too tall.
    rect.x = std::max(rect.x, 0);
    rect.y = std::max(rect.y, 0);
    rect.width = std::min(rect.width, targetWidth - rect.x);
    // A 100x100 frame in a 101x101 target gets a height of 102, cut back to 101 here.
    rect.height = std::min(rect.height, targetHeight - rect.y);

    uint8_t* texels = nullptr;
    int32_t pitch = 0;
    texture->lockForWriting(&texels, &pitch, nullptr);
    // The uploaded copy holds only what is written here: the border is cleared.
    const size_t rowBytes = size_t(targetWidth) * 4u;
    // Rows above and below the picture are cleared whole, the others only to the left and right of
    // it.
    for (int32_t row = 0; row < targetHeight; ++row) {
        uint8_t* line = texels + ptrdiff_t(row) * pitch;
        if (row < rect.y || row >= rect.y + rect.height) {
            std::memset(line, 0, rowBytes);
            continue;
        }
        std::memset(line, 0, size_t(rect.x) * 4u);
        const int32_t right = rect.x + rect.width;
        std::memset(line + ptrdiff_t(right) * 4, 0, size_t(targetWidth - right) * 4u);
    }
    if (rect.width == m_nWidth && rect.height == m_nHeight) {
        // A target of the frame's size takes the picture as it is.
        for (int32_t row = 0; row < rect.height; ++row) {
            std::memcpy(texels + ptrdiff_t(rect.y + row) * pitch + ptrdiff_t(rect.x) * 4,
                        pixels + ptrdiff_t(row) * stride, size_t(rect.width) * 4u);
        }
    } else if (!m_pContext || m_pContext->getType() == 0) {
        // Taken without a context or with one of type 0; other types go to the nearest-pixel
        // scaling.
        scaleImageBilinear(pixels, m_nWidth, m_nHeight, stride, texels, rect.x, rect.y, rect.width, rect.height,
                           pitch);
    } else {
        scaleImageNearest(pixels, m_nWidth, m_nHeight, stride, texels, rect.x, rect.y, rect.width, rect.height,
                          pitch);
    }
    texture->unlock();
}

}  // namespace reelforge
