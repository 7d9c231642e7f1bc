// The floor bench/editor-scale holds the editor's thumbnails against: the given JPEG files
// decoded in this one process by libjpeg, scaled in its DCT to the smallest size that still
// covers the thumbnail's side, with the settings the editor's picture reader (FreeImage) asks
// libjpeg for: the same scale rule, the fast integer DCT, no fancy upsampling, RGB out.
// The files are shared out to --threads threads, as many as the editor's thumbnail worker
// runs. Prints "floor_seconds <s>" and "pixels <n>" (what was decoded, so that nothing is
// skipped unseen).
//
//   thumbnail-floor [--threads <n>] [--side <pixels>] <file.jpg>...
//
// Exits 1 when a file cannot be decoded, 2 on bad usage.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

struct SErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<SErrorManager*>(info->err)->jump, 1);
}

// The decoded pixel count, or -1 when the file cannot be decoded.
long long decode(const char* path, int side) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return -1;
    jpeg_decompress_struct info;
    SErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(file);
        return -1;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // The largest reduction that keeps the longer side at least `side`, as the reader's.
    const double scale = double(std::max(info.image_width, info.image_height)) / side;
    info.scale_num = 1;
    info.scale_denom = scale >= 8 ? 8 : scale >= 4 ? 4 : scale >= 2 ? 2 : 1;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The row belongs to libjpeg's pool: a failure's long jump leaks nothing.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    const long long pixels = (long long)info.output_width * info.output_height;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = 1, side = 256;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
        else if (a == "--side" && i + 1 < argc) side = std::atoi(argv[++i]);
        else files.push_back(argv[i]);
    }
    if (threads < 1 || side < 1 || files.empty()) {
        std::fprintf(stderr, "usage: thumbnail-floor [--threads <n>] [--side <pixels>] <file.jpg>...\n");
        return 2;
    }
    std::atomic<size_t> next{0};
    std::atomic<long long> pixels{0};
    std::atomic<bool> failed{false};
    const auto start = std::chrono::steady_clock::now();
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) {
            const long long decoded = decode(files[i], side);
            if (decoded < 0) {
                std::fprintf(stderr, "thumbnail-floor: cannot decode %s\n", files[i]);
                failed = true;
                return;
            }
            pixels += decoded;
        }
    };
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (failed) return 1;
    std::printf("floor_seconds %.4f\npixels %lld\n", seconds, pixels.load());
    return 0;
}
