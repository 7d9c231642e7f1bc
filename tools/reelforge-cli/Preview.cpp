// preview: plays content XML through the engine's preview onto a headless surface, as the
// application's player panel does, and writes the pictures it shows:
//
//   reelforge-cli preview <content.xml> [--entry <n>] [--frames <k>] [--png-prefix <p>]
//                 [--size <w>x<h>] [--hover <x>,<y>] [--cache] [--buffered] [--stats]
//
// The surface has the content's display size unless --size gives one. Each frame-ready
// notice is handled on this thread: the picture shown is written as "<p>0000.png", ... and
// "frame <i> <position>" printed, the position read with the picture. --hover moves the mouse there before the first frame;
// --cache turns on the preview's animation caches; --buffered reads frames ahead, as the
// application's player panel plays. Events go to stderr as
// "event <state> <sub-state>". The preview's own cache folder lives under $TMPDIR and goes
// at the end. --stats adds to each frame line the seconds since the first frame was shown
// and the mean blue, green and red of the picture shown, for benchmarks to judge the pace
// and what was shown without writing pictures.
#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/preview/Preview.h"
#include "engine/preview/PreviewInterfaces.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"
#include "tools/reelforge-cli/FrameOutput.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace reelforge_cli {
namespace {

// Plays content through the engine on a surface that has no window and reports each picture as
// text, a PNG, or both. The engine posts notices to the surface, which counts them under a lock;
// the command's loop waits for one, names the picture file and calls onFrameReady, whose show call
// writes, measures and notes the position. The loop then reads these results back from the
// surface. Only the notice count is locked, so the other fields depend on show running on the
// command's own thread. The surface must stay alive until it is detached from the preview.
class CHeadlessSurface : public reelforge::IHostSurface {
public:
    CHeadlessSurface(int32_t width, int32_t height) : m_nWidth(width), m_nHeight(height) {}
    void getClientSize(int32_t& width, int32_t& height) override {
        width = m_nWidth;
        height = m_nHeight;
    }
    void postFrameReady() override {
        {
            // The guard ends with this inner block, before the notify, so a woken waiter does not
            // run straight into a lock that is still held.
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_nPending;
        }
        m_posted.notify_one();
    }
    void show(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t) override {
        // Read with the picture: the render thread may present the next one meanwhile.
        if (m_pPreview) m_dShownPosition = m_pPreview->getPosition();
        // Measuring comes before the early return below, so --stats has its means even when no
        // picture file was asked for.
        if (m_bStats) measure(pixels, stride, width, height);
        if (m_sNextPicture.empty()) return;
        m_bWritten = writeFramePicture(m_sNextPicture, pixels, stride, width, height, true);
        // The path serves for one picture only; a further show before the next writeNextTo writes
        // nothing and leaves the result of the first write alone.
        m_sNextPicture.clear();
    }
    // Waits for a notice; false after the time-out.
    bool waitForFrame(int seconds) {
        std::unique_lock<std::mutex> guard(m_lock);
        // The predicate is tested before sleeping, so a notice posted before this call is not
        // lost, and a spurious wake-up does not count as a frame.
        if (!m_posted.wait_for(guard, std::chrono::seconds(seconds), [this] { return m_nPending > 0; })) return false;
        // One call uses up one notice. If two were posted meanwhile, the count goes from 2 to 1
        // and the next call returns at once.
        --m_nPending;
        return true;
    }
    void resize(int32_t width, int32_t height) {
        m_nWidth = width;
        m_nHeight = height;
    }
    void writeNextTo(const std::string& path) {
        m_sNextPicture = path;
        // With a path the result starts as false, so a frame for which show is never called counts
        // as a failed write. With an empty path there is nothing to write and it starts as true.
        m_bWritten = path.empty();
    }
    bool written() const { return m_bWritten; }
    void keepStats() { m_bStats = true; }
    void setPreview(ReelforgePreview* preview) { m_pPreview = preview; }
    double shownPosition() const { return m_dShownPosition; }
    const double* means() const { return m_means; }

private:
    void measure(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height) {
        // The sums are 64-bit because 255 per pixel would overflow 32 bits from about 16.8 million
        // pixels on.
        uint64_t sums[3] = {0, 0, 0};
        for (int32_t y = 0; y < height; ++y) {
            // Stride is in bytes and may exceed 4 * width. The product is formed in ptrdiff_t so
            // that a large picture does not overflow 32 bits.
            const uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride;
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) sums[c] += row[4 * x + c];
        }
        // At least 1, so an empty picture gives means of 0 instead of a division by zero. For a
        // 2x1 picture with blue values 10 and 20, the blue mean is 30 / 2 = 15.
        const double count = std::max(1.0, static_cast<double>(width) * height);
        for (int c = 0; c < 3; ++c) m_means[c] = static_cast<double>(sums[c]) / count;
    }

    bool m_bStats = false;
    ReelforgePreview* m_pPreview = nullptr;
    double m_dShownPosition = 0.0;
    double m_means[3] = {0.0, 0.0, 0.0};
    int32_t m_nWidth, m_nHeight;
    std::mutex m_lock;
    std::condition_variable m_posted;
    int m_nPending = 0;
    std::string m_sNextPicture;
    bool m_bWritten = true;
};

void printEvent(void*, int32_t state, int32_t subState, int32_t previousState, int32_t previousSubState) {
    // Calls that repeat the former state and sub-state are dropped, so stderr gets a line only for
    // a real change.
    if (state != previousState || subState != previousSubState) std::fprintf(stderr, "event %d %d\n", state, subState);
}

std::string folderOfFile(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    std::string folder = (ec ? std::filesystem::path(path) : absolute).parent_path().string();
    // The result ends in exactly one added slash: "/jobs/a.xml" gives "/jobs/", while "/a.xml" has
    // the parent "/", which is kept as it is.
    return folder.empty() || folder.back() != '/' ? folder + "/" : folder;
}

bool readWhole(const char* path, std::string& text) {
    // Binary mode keeps the bytes as they are. An empty file still counts as read and yields an
    // empty text; only a failed open returns false.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

}  // namespace

int preview(int argc, char** argv) {
    constexpr int kFrameTimeout = 120;
    const char* contentPath = nullptr;
    const char* prefix = nullptr;
    int entry = 0, frames = 1, width = 0, height = 0, hoverX = -1, hoverY = -1;
    bool cache = false, stats = false, buffered = false, bad = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--entry") == 0 && hasValue) entry = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--png-prefix") == 0 && hasValue) prefix = argv[++i];
        else if (std::strcmp(argv[i], "--size") == 0 && hasValue)
            bad = bad || std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0;
        else if (std::strcmp(argv[i], "--hover") == 0 && hasValue)
            bad = bad || std::sscanf(argv[++i], "%d,%d", &hoverX, &hoverY) != 2;
        else if (std::strcmp(argv[i], "--cache") == 0) cache = true;
        else if (std::strcmp(argv[i], "--stats") == 0) stats = true;
        else if (std::strcmp(argv[i], "--buffered") == 0) buffered = true;
        else if (!contentPath && argv[i][0] != '-') contentPath = argv[i];
        else bad = true;
    }
    // Zero frames are accepted: the content is loaded and started, but the frame loop does not
    // run.
    if (bad || !contentPath || frames < 0 || entry < 0) {
        std::fprintf(stderr,
                     "usage: reelforge-cli preview <content.xml> [--entry <n>] [--frames <k>] [--png-prefix <p>]"
                     " [--size <w>x<h>] [--hover <x>,<y>] [--cache] [--buffered] [--stats]\n");
        return 2;
    }
    std::string content;
    if (!readWhole(contentPath, content)) {
        std::fprintf(stderr, "error: cannot read %s\n", contentPath);
        return 1;
    }
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;

    const char* tmp = std::getenv("TMPDIR");
    std::string cachePattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/reelforge-preview-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer that ends in a
    // null byte. After the call the same buffer holds the real folder name.
    std::vector<char> cacheFolder(cachePattern.begin(), cachePattern.end());
    cacheFolder.push_back('\0');
    if (!mkdtemp(cacheFolder.data())) {
        std::fprintf(stderr, "error: cannot make a cache folder\n");
        return 1;
    }
    // Removes the cache folder on each return below. As a local destructor it runs after the
    // explicit releases at the end, when the preview that uses the folder has been let go. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    struct SRemove {
        std::string path;
        ~SRemove() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } removeCache{cacheFolder.data()};

    ReelforgeDecodeInfoStore* store = rf->createDecodeInfoStore();
    if (!store) return reportLastError(*rf);
    const std::string base = folderOfFile(contentPath);
    ReelforgePreview* previewObject = rf->createPreview(store, nullptr, base.c_str(), cacheFolder.data());
    if (!previewObject) {
        const int status = reportLastError(*rf);
        // The store is released by hand on this path too, after the status has been taken from the
        // library's last error.
        rf->releaseDecodeInfoStore(store);
        return status;
    }
    ReelforgeContext* context = rf->createContext(nullptr, 0);

    // Without --size this size is provisional, as the display size is known only once the content
    // is loaded; the resize below then replaces it.
    CHeadlessSurface surface(width > 0 ? width : 720, height > 0 ? height : 480);
    int status = 0;
    // The listener is set before loadContent, so state changes during loading are printed as well.
    previewObject->setListener(printEvent, nullptr);
    if (stats) surface.keepStats();
    // The surface gets the preview before the preview gets the surface, so that show can read a
    // position from its first call.
    surface.setPreview(previewObject);
    previewObject->setWindow(&surface);
    if (cache) previewObject->setCacheAnimations(1);
    if (buffered) previewObject->setBufferedPlayback(1);
    if (!previewObject->loadContent(content.c_str(), context)) {
        status = reportLastError(*rf);
    } else {
        if (width <= 0) surface.resize(previewObject->getDisplayWidth(), previewObject->getDisplayHeight());
        previewObject->selectMenu(entry);
        // A failed selection shows up as sub-state 2, not as a return value, so it is asked for
        // here. The error object may be null, and it has to be destroyed after printing.
        if (previewObject->getSubState() == 2) {
            reelforge::IError* error = previewObject->getLastError();
            std::fprintf(stderr, "error %d: %s\n", error ? error->getCode() : -1, error ? error->getWhat() : "");
            if (error) error->destroy();
            status = 1;
        }
    }
    if (status == 0) {
        previewObject->onPaint();
        if (hoverX >= 0) previewObject->onMouseMove(hoverX, hoverY);
        previewObject->play();
        std::chrono::steady_clock::time_point firstShown;
        for (int i = 0; i < frames && status == 0; ++i) {
            bool shown = false;
            for (int waited = 0; !shown && waited < kFrameTimeout; ++waited) {
                // The render thread reports its errors as sub-state 2.
                if (previewObject->getSubState() == 2) break;
                // Waiting in steps of one second lets the loop notice a render error soon instead
                // of after the whole time-out. With kFrameTimeout at 120, a silent preview is
                // given up after about 120 seconds for each frame.
                shown = surface.waitForFrame(1);
            }
            if (!shown) {
                if (previewObject->getSubState() == 2) {
                    reelforge::IError* error = previewObject->getLastError();
                    std::fprintf(stderr, "error %d: %s\n", error ? error->getCode() : -1, error ? error->getWhat() : "");
                    if (error) error->destroy();
                } else {
                    std::fprintf(stderr, "error: no frame %d within %d s\n", i, kFrameTimeout);
                }
                status = 1;
                break;
            }
            char name[32];
            std::snprintf(name, sizeof name, "%04d.png", i);
            // This must come before onFrameReady, because show takes the path from there. Frame 7
            // with the prefix "out/p" goes to "out/p0007.png".
            surface.writeNextTo(prefix ? std::string(prefix) + name : std::string());
            previewObject->onFrameReady();
            // Without a prefix written() is true, so the message below is reached only with a
            // prefix that is not null.
            if (!surface.written()) {
                std::fprintf(stderr, "error: cannot write %s%s\n", prefix, name);
                status = 1;
            }
            if (stats) {
                const auto now = std::chrono::steady_clock::now();
                // The first frame sets the origin, so its elapsed time prints as 0.0000. The clock
                // is read after onFrameReady, so time spent writing pictures counts towards the
                // later values.
                if (i == 0) firstShown = now;
                const double* means = surface.means();
                std::printf("frame %d %.3f %.4f %.2f %.2f %.2f\n", i, surface.shownPosition(),
                            std::chrono::duration<double>(now - firstShown).count(), means[0], means[1], means[2]);
            } else {
                std::printf("frame %d %.3f\n", i, surface.shownPosition());
            }
        }
    }
    // The surface is detached before the preview is released, so the preview does not hold on to a
    // local object about to go. The store passed to the preview at its creation is released last.
    previewObject->setWindow(nullptr);
    previewObject->release();
    if (context) context->release();
    rf->releaseDecodeInfoStore(store);
    return status;
}

}  // namespace reelforge_cli
