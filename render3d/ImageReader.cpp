/*
 * Decodes picture files into 32-bit rows: the PNG family through libmng callbacks, Windows bitmaps
 * through the drawing layer. A reader's load drops the earlier result, checks the declared sides,
 * then decodes; readPixels copies the rows out afterwards, and unload returns the reader to empty.
 * libmng gets the reader as its user data, so its callbacks fill that reader's canvas and error
 * text. The blocks libmng takes are recorded in a set reached through a thread-local pointer,
 * which ties a load to one thread from start to clean-up.
 */
#include "render3d/ImageReader.h"

#include <libmng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/gdi/gdi.h"

namespace m3d {

// ---- CImage -------------------------------------------------------------------------------

void CImage::lockPixels(uint8_t** pixels, int32_t* stride) {
    if (pixels) *pixels = m_pPixels.get();
    if (stride) *stride = m_nWidth * 4;
}

void CImage::setSize(int32_t width, int32_t height) {
    // Negative sides are caught before the casts, which would turn them into huge values. The
    // product is taken in 64 bits: 32768 x 32768 x 4 is 4294967296, one more than UINT32_MAX, and
    // is refused.
    if (width < 0 || height < 0 || uint64_t(width) * uint64_t(height) * 4u > UINT32_MAX) throw std::bad_alloc();
    m_pPixels.reset();
    // The new bytes are not cleared, so the caller has to fill them.
    m_pPixels.reset(new uint8_t[size_t(width) * size_t(height) * 4u]);
    m_nWidth = width;
    m_nHeight = height;
}

// ---- CPNGImageReader ------------------------------------------------------------------------

namespace {

// The pointer is the one load gives to mng_initialize, of this same type, so the cast back from
// void* is exact.
CPNGImageReader* readerOf(mng_handle handle) { return static_cast<CPNGImageReader*>(mng_get_userdata(handle)); }

// The blocks libmng holds for the load running on this thread. libmng 1.0 keeps its row
// buffers when it gives up on a damaged picture in mid-row, and its clean-up frees them no
// more: whatever it still holds after its clean-up is freed here.
thread_local std::unordered_set<void*>* t_pBlocks = nullptr;

// libmng expects zeroed memory from its allocator, hence calloc.
mng_ptr MNG_DECL allocateZeroed(mng_size_t size) {
    void* block = std::calloc(1, size);
    if (block && t_pBlocks) {
        try {
            t_pBlocks->insert(block);
        } catch (...) {
            // An exception must not leave through libmng's C code. An unrecorded block would
            // escape the final sweep, so it is given back and null reports the failure.
            std::free(block);
            return nullptr;
        }
    }
    return block;
}

void MNG_DECL freeBlock(mng_ptr block, mng_size_t) {
    // Forgetting the block first keeps ~SHandle from freeing it a second time.
    if (t_pBlocks) t_pBlocks->erase(block);
    std::free(block);
}
mng_bool MNG_DECL trace(mng_handle, mng_int32, mng_int32, mng_pchar) { return MNG_TRUE; }
mng_bool MNG_DECL answerTrue(mng_handle) { return MNG_TRUE; }
// load pushes the whole file beforehand, so a request for more gets zero bytes and no error.
mng_bool MNG_DECL readNothing(mng_handle, mng_ptr, mng_uint32, mng_uint32p read) {
    *read = 0;
    return MNG_TRUE;
}
void MNG_DECL releaseData(mng_ptr, mng_ptr, mng_size_t) {}
mng_bool MNG_DECL onError(mng_handle handle, mng_int32, mng_int8, mng_chunkid, mng_uint32, mng_int32, mng_int32,
                          mng_pchar text) {
    readerOf(handle)->setErrorText(text);
    return MNG_TRUE;
}
mng_bool MNG_DECL onHeader(mng_handle handle, mng_uint32 width, mng_uint32 height) {
    // MNG_FALSE makes libmng give up on the picture.
    return readerOf(handle)->allocateCanvas(width, height) ? MNG_TRUE : MNG_FALSE;
}
mng_ptr MNG_DECL canvasLine(mng_handle handle, mng_uint32 line) { return readerOf(handle)->getCanvasLine(line); }
mng_bool MNG_DECL refresh(mng_handle, mng_uint32, mng_uint32, mng_uint32, mng_uint32) { return MNG_TRUE; }
// The clock stands still and setTimer arms nothing; load's own loop moves the animation on.
mng_uint32 MNG_DECL tickCount(mng_handle) { return 0; }
mng_bool MNG_DECL setTimer(mng_handle, mng_uint32) { return MNG_TRUE; }

// A libmng handle with every block it takes: made and cleaned up on one thread.
struct SHandle {
    std::unordered_set<void*> blocks;
    // Saved before the constructor body replaces the pointer, so a handle nested on the same
    // thread restores the outer set when it ends.
    std::unordered_set<void*>* outer = t_pBlocks;
    mng_handle handle = nullptr;
    SHandle() { t_pBlocks = &blocks; }
    ~SHandle() {
        // Clean-up runs while the set is still registered, so freeBlock removes what libmng
        // releases and only the leftovers remain for the loop. The loop calls std::free directly
        // because freeBlock would erase from the set being walked.
        if (handle) mng_cleanup(&handle);
        for (void* block : blocks) std::free(block);
        t_pBlocks = outer;
    }
    // A copy would free the same blocks twice.
    SHandle(const SHandle&) = delete;
    SHandle& operator=(const SHandle&) = delete;
};

struct SFile {
    FILE* file = nullptr;
    ~SFile() {
        if (file) std::fclose(file);
    }
};

constexpr mng_retcode kNeedTimerWait = 15;

uint32_t bigEndian32(const uint8_t* p) {
    // Each byte is widened before its shift, since a top byte of 128 or more would overflow a
    // signed int. The bytes 0, 0, 64, 0 give 16384.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// True when a header chunk of the PNG, MNG or JNG stream names a picture, frame or delta
// block larger than kMaxPictureSide on a side. libmng allocates for such a chunk as soon
// as it reads it, so the chunks are looked at before it sees any.
bool declaresOversizedPicture(const std::vector<uint8_t>& data) {
    auto oversized = [](const uint8_t* sizes) {
        return bigEndian32(sizes) > kMaxPictureSide || bigEndian32(sizes + 4) > kMaxPictureSide;
    };
    // Chunks start after the 8-byte signature. Each has a length, a type, a body and a 4-byte
    // checksum: a 13-byte IHDR at 8 has its body at 16, and the next chunk is at 33.
    size_t at = 8;
    while (at + 8 <= data.size()) {
        const uint32_t length = bigEndian32(&data[at]);
        const std::string type(reinterpret_cast<const char*>(&data[at + 4]), 4);
        const size_t body = at + 8;
        const size_t available = data.size() - body;
        if ((type == "IHDR" || type == "MHDR" || type == "JHDR" || type == "BASI") && available >= 8 &&
            oversized(&data[body]))
            return true;
        // The sizes follow four other bytes here, and a shorter DHDR carries none.
        if (type == "DHDR" && length >= 12 && available >= 12 && oversized(&data[body + 4])) return true;
        // Compared by subtraction, so a huge length cannot wrap the sum. A cut-off chunk ends the
        // scan, and libmng judges the rest.
        if (length > available || available - length < 4) break;
        at = body + length + 4;
    }
    return false;
}

// The same for a Windows bitmap file: its info header's width and height.
bool bitmapDeclaresOversizedPicture(const std::string& path) {
    SFile in;
    in.file = std::fopen(path.c_str(), "rb");
    uint8_t header[26] = {};
    // A missing, short or foreign file counts as not oversized; the bitmap loader then decides
    // whether it can be read.
    if (!in.file || std::fread(header, 1, sizeof header, in.file) != sizeof header) return false;
    if (header[0] != 'B' || header[1] != 'M') return false;
    auto little32 = [&](int at) {
        return uint32_t(header[at]) | (uint32_t(header[at + 1]) << 8) | (uint32_t(header[at + 2]) << 16) |
               (uint32_t(header[at + 3]) << 24);
    };
    if (little32(14) == 12) {  // the old core header: 16-bit sides
        return (uint32_t(header[18]) | uint32_t(header[19]) << 8) > kMaxPictureSide ||
               (uint32_t(header[20]) | uint32_t(header[21]) << 8) > kMaxPictureSide;
    }
    // Widened to 64 bits so that the absolute value of the lowest 32-bit number still fits.
    const int64_t width = int32_t(little32(18));
    const int64_t height = int32_t(little32(22));  // negative for top-down rows
    return std::abs(width) > kMaxPictureSide || std::abs(height) > kMaxPictureSide;
}

}  // namespace

// The canvas comes from calloc, so delete[] would not match it.
void CPNGImageReader::SFree::operator()(uint8_t* block) const noexcept { std::free(block); }

bool CPNGImageReader::allocateCanvas(uint32_t width, uint32_t height) {
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        setErrorText("picture larger than 16384 pixels on a side");
        return false;
    }
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    if (bytes > UINT32_MAX || width > uint32_t(INT32_MAX / 4) || height > uint32_t(INT32_MAX)) throw std::bad_alloc();
    m_pCanvas.reset();
    // An empty picture still asks for one byte, so null can only mean that memory ran out.
    m_pCanvas.reset(static_cast<uint8_t*>(std::calloc(size_t(bytes) ? size_t(bytes) : 1, 1)));
    if (!m_pCanvas) throw std::bad_alloc();
    m_nWidth = int32_t(width);
    m_nHeight = int32_t(height);
    m_nStride = int32_t(width) * 4;
    return true;
}

bool CPNGImageReader::load() {
    unload();
    m_sError.clear();
    // Made before mng_initialize, so that even the handle's own blocks are recorded, and cleaned
    // up on every way out, exceptions included.
    SHandle mng;
    mng.handle = mng_initialize(this, allocateZeroed, freeBlock, trace);
    if (!mng.handle) throw std::bad_alloc();
    mng_handle h = mng.handle;
    mng_setcb_releasedata(h, releaseData);
    mng_setcb_openstream(h, answerTrue);
    mng_setcb_closestream(h, answerTrue);
    mng_setcb_readdata(h, readNothing);
    mng_setcb_errorproc(h, onError);
    mng_setcb_processheader(h, onHeader);
    mng_setcb_getcanvasline(h, canvasLine);
    mng_setcb_refresh(h, refresh);
    mng_setcb_gettickcount(h, tickCount);
    mng_setcb_settimer(h, setTimer);
    // Matches the blue, green, red, alpha order that readPixels hands out.
    mng_set_canvasstyle(h, MNG_CANVAS_BGRA8);
    // An sRGB display: a file with the usual gamma of 1 / 2.2 comes out unchanged.
    mng_set_displaygamma(h, 2.2);

    std::vector<uint8_t> data;
    {
        SFile in;
        in.file = std::fopen(m_sPath.c_str(), "rb");
        if (!in.file) throw CFileError(m_sPath);
        long size = -1;
        if (std::fseek(in.file, 0, SEEK_END) == 0) size = std::ftell(in.file);
        if (size < 0 || std::fseek(in.file, 0, SEEK_SET) != 0) throw CFileError(m_sPath);
        data.resize(size_t(size));
        if (size > 0 && std::fread(data.data(), 1, data.size(), in.file) != data.size()) throw CFileError(m_sPath);
    }
    if (declaresOversizedPicture(data)) throw CFileError(m_sPath, "picture larger than 16384 pixels on a side");
    try {
        // MNG_FALSE leaves the buffer ours and libmng takes a copy, so the vector can be emptied
        // before decoding. The swap releases its storage, which clear would keep.
        if (data.empty() || mng_read_pushdata(h, data.data(), mng_uint32(data.size()), MNG_FALSE) != MNG_NOERROR)
            throw CFileError(m_sPath, m_sError);
        std::vector<uint8_t>().swap(data);

        mng_retcode result = mng_readdisplay(h);
        // Frame delays are not waited for. A file that loops forever stops after one pass of
        // its frames (or the cap when it names no count), with the canvas as it stands.
        const uint32_t counted = mng_get_framecount(h);
        // A count of 12 gives 12, while 0 or 5000 gives 1000.
        const int32_t cap = counted > 0 && counted < uint32_t(kMaxFrames) ? int32_t(counted) : kMaxFrames;
        // mng_readdisplay has already run up to the first wait, so a cap of 12 allows at most 11
        // resumes.
        int32_t shown = 1;
        while (result == kNeedTimerWait && shown < cap) {
            result = mng_display_resume(h);
            ++shown;
        }
        // Still waiting at the cap is a success. A missing canvas means no header was accepted.
        if ((result != MNG_NOERROR && result != kNeedTimerWait) || !m_pCanvas) throw CFileError(m_sPath, m_sError);
    } catch (...) {
        // A half-drawn canvas is dropped, so a failed load leaves the sizes at zero.
        unload();
        throw;
    }
    return true;
}

void CPNGImageReader::readPixels(uint8_t* destination, int32_t stride) {
    if (!m_pCanvas || !destination) return;
    // The two strides are independent: the destination's may be wider than width x 4, and the
    // bytes past each row stay untouched.
    for (int32_t row = 0; row < m_nHeight; ++row)
        std::memcpy(destination + ptrdiff_t(row) * stride, m_pCanvas.get() + size_t(row) * size_t(m_nStride),
                    size_t(m_nWidth) * 4u);
}

void CPNGImageReader::unload() {
    m_pCanvas.reset();
    m_nWidth = m_nHeight = m_nStride = 0;
}

// ---- CBMPImageReader ------------------------------------------------------------------------

bool CBMPImageReader::load() {
    unload();
    if (bitmapDeclaresOversizedPicture(m_sPath))
        throw CFileError(m_sPath, "picture larger than 16384 pixels on a side");
    m_hBitmap = gdi::loadBitmapFromFile(m_sPath.c_str());
    if (!m_hBitmap) throw CFileError(m_sPath);
    gdi::BitmapInfo info;
    gdi::getObject(m_hBitmap, &info);
    m_nWidth = info.width;
    m_nHeight = info.height;
    return true;
}

void CBMPImageReader::readPixels(uint8_t* destination, int32_t stride) {
    if (m_hBitmap) copyBitmapRows(destination, stride, m_hBitmap, 0);
}

void CBMPImageReader::unload() {
    // Clearing the handle afterwards makes a repeated call harmless, as when the destructor
    // follows an explicit unload.
    if (m_hBitmap) gdi::deleteObject(m_hBitmap);
    m_hBitmap = nullptr;
    m_nWidth = m_nHeight = 0;
}

void copyBitmapRows(uint8_t* destination, int32_t stride, gdi::Bitmap* bitmap, int32_t alphaMode) {
    gdi::BitmapInfo info;
    if (!destination || !gdi::getObject(bitmap, &info)) return;
    gdi::Context* screen = gdi::getScreenContext();
    for (int32_t row = 0; row < info.height; ++row) {
        uint8_t* line = destination + ptrdiff_t(row) * stride;
        // Rows are numbered from the bottom here: with a height of 480, row 0 fetches number 479.
        gdi::readRowsBottomUp(screen, bitmap, info.height - 1 - row, 1, line);
        uint8_t* pixel = line;
        for (int32_t x = 0; x < info.width; ++x, pixel += 4) {
            if (alphaMode == 0) {
                pixel[3] = 255;
            } else if (alphaMode == 1) {
                // Alpha is worked out before the colours are overwritten: 30, 60, 90 becomes white
                // with alpha 60.
                pixel[3] = uint8_t((pixel[0] + pixel[1] + pixel[2]) / 3);
                pixel[0] = pixel[1] = pixel[2] = 255;
            }
        }
    }
    gdi::releaseContext(screen);
}

}  // namespace m3d
