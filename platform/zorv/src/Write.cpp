// Writing and erasing: the image comes from genisoimage (DVD-Video) or
// libisofs (other data), libburn writes it; pseudo-drives are erased here.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <stdint.h>
#include <sys/types.h>
#include <libisofs/libisofs.h>
#include <libburn/libburn.h>

#include "platform/zorv/src/Internal.h"

using namespace burn;

extern char** environ;

namespace zorv {

namespace {

constexpr int kSector = 2048;

// The plain letters of the Latin letters with marks (U+00C0 to U+017F), so that a title
// such as "\u00e9t\u00e9" reads "ETE" on a player, not "_T_"; "" where none fits.
const char* plainLetters(char16_t c) {
    struct SRange {
        char16_t first, last;
        const char* letters;
    };
    static constexpr SRange kRanges[] = {
        {0xc0, 0xc5, "A"},    {0xc6, 0xc6, "AE"},   {0xc7, 0xc7, "C"},    {0xc8, 0xcb, "E"},
        {0xcc, 0xcf, "I"},    {0xd0, 0xd0, "D"},    {0xd1, 0xd1, "N"},    {0xd2, 0xd6, "O"},
        {0xd8, 0xd8, "O"},    {0xd9, 0xdc, "U"},    {0xdd, 0xdd, "Y"},    {0xde, 0xde, "TH"},
        {0xdf, 0xdf, "SS"},   {0xe0, 0xe5, "A"},    {0xe6, 0xe6, "AE"},   {0xe7, 0xe7, "C"},
        {0xe8, 0xeb, "E"},    {0xec, 0xef, "I"},    {0xf0, 0xf0, "D"},    {0xf1, 0xf1, "N"},
        {0xf2, 0xf6, "O"},    {0xf8, 0xf8, "O"},    {0xf9, 0xfc, "U"},    {0xfd, 0xfd, "Y"},
        {0xfe, 0xfe, "TH"},   {0xff, 0xff, "Y"},    {0x100, 0x105, "A"},  {0x106, 0x10d, "C"},
        {0x10e, 0x111, "D"},  {0x112, 0x11b, "E"},  {0x11c, 0x123, "G"},  {0x124, 0x127, "H"},
        {0x128, 0x131, "I"},  {0x132, 0x133, "IJ"}, {0x134, 0x135, "J"},  {0x136, 0x138, "K"},
        {0x139, 0x142, "L"},  {0x143, 0x14b, "N"},  {0x14c, 0x151, "O"},  {0x152, 0x153, "OE"},
        {0x154, 0x159, "R"},  {0x15a, 0x161, "S"},  {0x162, 0x167, "T"},  {0x168, 0x173, "U"},
        {0x174, 0x175, "W"},  {0x176, 0x178, "Y"},  {0x179, 0x17e, "Z"},  {0x17f, 0x17f, "S"},
    };
    for (const SRange& r : kRanges) {
        if (c >= r.first && c <= r.last) return r.letters;
    }
    return "";
}

// ISO 9660's d-characters: upper case letters, digits and "_"; a Latin letter with a mark
// becomes its plain letter, anything else "_". At most 32 of them.
std::string dCharacters(const std::string& title) {
    std::string out;
    const std::u16string text = toUtf16(title);
    for (size_t i = 0; i < text.size() && out.size() < 32; ++i) {
        const char16_t c = text[i];
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size()) ++i;  // one character, one "_"
        const char* plain = plainLetters(c);
        if (c >= 'a' && c <= 'z') {
            out.push_back(char(c - 'a' + 'A'));
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            out.push_back(char(c));
        } else if (*plain) {
            out += plain;
        } else {
            out.push_back('_');
        }
    }
    if (out.size() > 32) out.resize(32);
    return out;
}

// Reports to the project's callback; false when it asks to stop.
struct Progress {
    ZORV_PROGRESS_CALLBACK callback;
    void* user;
    bool report(int stage, double fraction) {
        if (!callback) return true;
        if (fraction < 0) fraction = 0;
        if (fraction > 1) fraction = 1;
        return callback(user, 0, stage, fraction) != 0;
    }
};

std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

// A child whose standard output comes back through a pipe; its messages go to the log.
struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
    std::thread messages;
    std::string errors;  // what it said on its standard error, lines joined by "; "; read once finished

    bool start(Library& lib, const std::vector<std::string>& args) {
        int outPipe[2], errPipe[2];
        if (pipe2(outPipe, O_CLOEXEC) != 0) return false;
        if (pipe2(errPipe, O_CLOEXEC) != 0) {
            close(outPipe[0]);
            close(outPipe[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devNull >= 0) posix_spawn_file_actions_adddup2(&actions, devNull, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (devNull >= 0) close(devNull);
        close(outPipe[1]);
        close(errPipe[1]);
        if (rc != 0) {
            pid = -1;
            close(outPipe[0]);
            close(errPipe[0]);
            lib.addLog(args[0] + ": " + std::strerror(rc));
            return false;
        }
        out = outPipe[0];
        int err = errPipe[0];
        std::string program = std::filesystem::path(args[0]).filename().string();
        messages = std::thread([this, &lib, err, program] {
            std::string text;
            char buffer[4096];
            ssize_t n;
            while ((n = read(err, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
                if (n > 0) text.append(buffer, size_t(n));
            }
            close(err);
            size_t start = 0;
            while (start < text.size()) {
                size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                if (end > start) {
                    lib.addLog(program + ": " + text.substr(start, end - start));
                    errors += (errors.empty() ? "" : "; ") + text.substr(start, end - start);
                }
                start = end + 1;
            }
        });
        return true;
    }
    // The exit status; a child still running is ended first when asked.
    int finish(bool kill) {
        int status = -1;
        if (pid > 0) {
            if (kill) ::kill(pid, SIGTERM);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            pid = -1;
        }
        if (messages.joinable()) messages.join();
        return status;
    }
    ~Child() {
        if (out >= 0) close(out);
        finish(true);
    }
};

struct Staging {
    std::string root;
    ~Staging() {
        if (!root.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(root, ec);  // holds only a link and empty folders
        }
    }
};

// genisoimage's arguments for a DVD-Video image over a staging root. The ISO 9660 volume id
// is the title in d-characters, as players expect; the UDF names are put right afterwards.
std::vector<std::string> dvdArgs(const std::string& program, const std::string& title, const std::string& root,
                                 bool printSize) {
    std::vector<std::string> a = {program, "-quiet"};
    if (printSize) a.push_back("-print-size");
    a.insert(a.end(), {"-dvd-video", "-udf", "-V", dCharacters(title), "-f", root});
    return a;
}

uint16_t udfCrc(const unsigned char* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(p[i] << 8);
        for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// Writes text as an OSTA CS0 dstring of the field's size: 8-bit when every character allows, else 16-bit.
void putDString(unsigned char* field, size_t size, const std::u16string& text) {
    std::memset(field, 0, size);
    if (text.empty()) return;
    const bool wide = std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xff; });
    size_t at = 1;
    field[0] = wide ? 16 : 8;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool pair = c >= 0xd800 && c < 0xdc00 && i + 1 < text.size();
        const size_t need = wide ? (pair ? 4 : 2) : 1;
        if (at + need > size - 1) break;
        if (wide) {
            field[at++] = uint8_t(c >> 8);
            field[at++] = uint8_t(c);
            if (pair) {
                ++i;
                field[at++] = uint8_t(text[i] >> 8);
                field[at++] = uint8_t(text[i]);
            }
        } else {
            field[at++] = uint8_t(c);
        }
    }
    field[size - 1] = uint8_t(at);
}

// genisoimage's image on its way to libburn, its UDF descriptors given the whole title: the
// primary and logical volume descriptors, the logical volume information and the file set.
struct UdfNaming {
    burn::burn_source* inner;
    std::u16string title;
    off_t offset = 0;

    void rename(unsigned char* sector) const {
        const int id = sector[0] | (sector[1] << 8);
        const int version = sector[2] | (sector[3] << 8);
        const size_t length = size_t(sector[10] | (sector[11] << 8));
        if ((version != 2 && version != 3) || length > kSector - 16) return;
        std::vector<std::pair<size_t, size_t>> fields;  // offset and size
        switch (id) {
            case 1: fields = {{24, 32}}; break;             // volume identifier
            case 4: fields = {{116, 128}}; break;           // logical volume information
            case 6: fields = {{84, 128}}; break;            // logical volume identifier
            case 256: fields = {{112, 128}, {304, 32}}; break;  // logical volume and file set identifiers
            default: return;
        }
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += i == 4 ? 0 : sector[i];
        if (uint8_t(sum) != sector[4] || udfCrc(sector + 16, length) != uint16_t(sector[8] | (sector[9] << 8)))
            return;
        for (auto [at, size] : fields) {
            if (at + size <= 16 + length) putDString(sector + at, size, title);
        }
        const uint16_t crc = udfCrc(sector + 16, length);
        sector[8] = uint8_t(crc);
        sector[9] = uint8_t(crc >> 8);
        sum = 0;
        for (int i = 0; i < 16; ++i) sum += i == 4 ? 0 : sector[i];
        sector[4] = uint8_t(sum);
    }

    static int read(burn::burn_source* source, unsigned char* buffer, int size) {
        auto* self = static_cast<UdfNaming*>(source->data);
        const int n = self->inner->read(self->inner, buffer, size);
        if (n <= 0) return n;
        // The file system's descriptors all lie before the files, in the first megabytes.
        constexpr off_t kHead = off_t(4096) * kSector;
        for (off_t at = (self->offset + kSector - 1) / kSector * kSector;
             at + kSector <= self->offset + n && at < kHead; at += kSector) {
            self->rename(buffer + (at - self->offset));
        }
        self->offset += n;
        return n;
    }
    static off_t getSize(burn::burn_source* source) {
        auto* self = static_cast<UdfNaming*>(source->data);
        return self->inner->get_size(self->inner);
    }
    static int setSize(burn::burn_source* source, off_t size) {
        auto* self = static_cast<UdfNaming*>(source->data);
        return self->inner->set_size(self->inner, size);
    }
    static void freeData(burn::burn_source* source) {
        auto* self = static_cast<UdfNaming*>(source->data);
        burn_source_free(self->inner);
        delete self;
    }
};

// Takes over inner; null when out of memory (inner freed).
burn::burn_source* udfNamed(burn::burn_source* inner, const std::string& title) {
    auto* source = static_cast<burn::burn_source*>(std::calloc(1, sizeof(burn::burn_source)));
    if (!source) {
        burn_source_free(inner);
        return nullptr;
    }
    source->refcount = 1;
    source->read = UdfNaming::read;
    source->get_size = UdfNaming::getSize;
    source->set_size = UdfNaming::setSize;
    source->free_data = UdfNaming::freeData;
    source->data = new UdfNaming{inner, toUtf16(title)};
    return source;
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) text.append(buffer, size_t(n));
    }
    return text;
}

// The source of a data project's image and its size in bytes.
// Torn down in this order: the source (closing the pipe), the child, the staging root.
struct Image {
    Staging staging;
    Child child;
    burn::burn_source* source = nullptr;
    off_t size = 0;
    ~Image() {
        if (source) burn_source_free(source);
    }
};

// Logs what failed and gives the same words to the caller as the failure's detail.
[[noreturn]] void fail(Library& lib, int code, const std::string& detail) {
    lib.addLog(detail);
    throw Failure{code, detail};
}

void checkCapacity(Library& lib, const DriveEntry& drive, off_t size) {
    if ((drive.pseudo || drive.needsNoBurner()) && drive.capacity >= 0 && size > drive.capacity) {
        fail(lib, ZORV_ERROR_NOT_ENOUGH_SPACE,
             "the image of " + std::to_string(size) + " bytes does not fit the " + std::to_string(drive.capacity) +
                 " bytes of " + (drive.needsNoBurner() ? drive.target : drive.address));
    }
}

// The file system holding folder has room for size bytes more, written for target.
void checkRoom(Library& lib, const std::string& folder, const std::string& target, int64_t size) {
    const int64_t free = g_freeBytes(folder);
    if (free >= 0 && free < size) {
        fail(lib, ZORV_ERROR_NOT_ENOUGH_SPACE,
             target + ": " + std::to_string(size) + " bytes do not fit in the " + std::to_string(free) +
                 " bytes free in " + folder);
    }
}

// A file or folder made under a hidden name beside its target; it goes again unless kept.
struct Sibling {
    std::string path;
    bool kept = false;
    Sibling() = default;
    Sibling(const Sibling&) = delete;
    Sibling& operator=(const Sibling&) = delete;
    ~Sibling() {
        if (path.empty() || kept) return;
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// A hidden name beside target, not in use yet when asked: ".<name>.<what>-<process>-<n>".
std::string siblingName(const std::string& target, const char* what) {
    static std::atomic<unsigned> counter{0};
    namespace fs = std::filesystem;
    const fs::path t = fs::path(target).lexically_normal();
    const fs::path name = t.has_filename() ? t.filename() : t.parent_path().filename();
    const fs::path folder = t.has_filename() ? t.parent_path() : t.parent_path().parent_path();
    for (;;) {
        const fs::path candidate = folder / ("." + name.string() + "." + what + "-" + std::to_string(getpid()) + "-" +
                                             std::to_string(++counter));
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate.string();
    }
}

// The image drive writes into a new file beside its target and puts it in the target's place
// only when the image is whole (putImageInPlace): a failed or cancelled write leaves the file
// the user had as it was.
void openImageFile(Library& lib, const std::string& target, int64_t size, Sibling& image) {
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot write the image to " + target + ": it is not a file");
    }
    std::string folder = std::filesystem::path(target).parent_path().string();
    if (folder.empty()) folder = ".";
    // The earlier image stays until the new one is whole: the new one needs all its room.
    checkRoom(lib, folder, target, size);
    for (;;) {
        const std::string path = siblingName(target, "part");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot write the image to " + target + ": " + std::strerror(errno));
        image.path = path;
        // The image that takes the place of the earlier one keeps what it allowed.
        if (exists) (void)fchmod(fd, st.st_mode & 07777);
        close(fd);
        return;
    }
}

void putImageInPlace(Library& lib, const std::string& target, Sibling& image) {
    // On the disk before its name is: a crash must not leave an empty file under the target's name.
    const int fd = open(image.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) close(fd);
        fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot write the image to " + target + ": " + std::strerror(error));
    }
    close(fd);
    if (rename(image.path.c_str(), target.c_str()) != 0) {
        fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot write the image to " + target + ": " + std::strerror(errno));
    }
    image.kept = true;
}

// Copies one file, reporting the bytes done so far of all; throws Failure.
void copyFile(Library& lib, const std::string& from, const std::string& to, int64_t& done, int64_t all,
              Progress& progress) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail(lib, ZORV_ERROR_READ_INPUT, "cannot read \"" + from + "\": " + std::strerror(errno));
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    struct Close {
        int a, b;
        ~Close() {
            close(a);
            if (b >= 0) close(b);
        }
    } closer{in, out};
    if (out < 0) fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot write \"" + to + "\": " + std::strerror(errno));
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(lib, ZORV_ERROR_READ_INPUT, "cannot read \"" + from + "\": " + std::strerror(errno));
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            ssize_t w = ::write(out, buffer.data() + at, size_t(n - at));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                const int error = errno;
                fail(lib, error == ENOSPC ? ZORV_ERROR_NOT_ENOUGH_SPACE : ZORV_ERROR_CAN_NOT_WRITE,
                     "cannot write \"" + to + "\": " + std::strerror(error));
            }
            at += w;
        }
        done += n;
        if (!progress.report(1, all > 0 ? double(done) / double(all) : 1.0)) throw Failure{ZORV_ERROR_ABORTED};
    }
    if (close(out) != 0) {
        const int error = errno;
        closer.b = -1;
        fail(lib, error == ENOSPC ? ZORV_ERROR_NOT_ENOUGH_SPACE : ZORV_ERROR_CAN_NOT_WRITE,
             "cannot write \"" + to + "\": " + std::strerror(error));
    }
    closer.b = -1;
}

// The folder drive: the VIDEO_TS folder (and an AUDIO_TS beside it) copied into the target.
// Each is copied beside the folder of its name and takes that one's place only once all are
// whole: a failed or cancelled copy leaves what an earlier disc left there as it was.
void keepVideoTs(Library& lib, const DriveEntry& drive, const Content& content, Progress& progress) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(content.videoTs, ec)) {
        fail(lib, ZORV_ERROR_READ_INPUT, "the VIDEO_TS folder \"" + content.videoTs + "\" does not exist");
    }
    const fs::path source = fs::absolute(content.videoTs, ec);
    const fs::path target = drive.target;
    std::vector<std::pair<fs::path, fs::path>> folders = {{source, target / "VIDEO_TS"}};
    const fs::path audio = source.parent_path() / "AUDIO_TS";
    if (fs::is_directory(audio, ec)) folders.push_back({audio, target / "AUDIO_TS"});
    int64_t all = 0;
    for (const auto& [from, to] : folders) {
        for (const auto& e : fs::recursive_directory_iterator(from, ec)) {
            if (e.is_regular_file(ec)) all += int64_t(e.file_size(ec));
        }
    }
    checkCapacity(lib, drive, all);
    if (fs::exists(target, ec) && !fs::is_directory(target, ec)) {
        fail(lib, ZORV_ERROR_NOT_A_FOLDER, "cannot keep the VIDEO_TS folder in " + drive.target + ": it is not a folder");
    }
    fs::create_directories(target, ec);
    if (ec || access(target.c_str(), W_OK) != 0) {
        const std::string why = ec ? ec.message() : std::strerror(errno);
        fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot write to the folder " + drive.target + ": " + why);
    }
    // The earlier folders stay until the new ones are whole: the new ones need all their room.
    checkRoom(lib, drive.target, drive.target, all);

    struct Swap {
        fs::path to;
        Sibling made;  // the new folder under its hidden name
        std::string old;  // the earlier folder under its hidden name, once moved aside
    };
    std::vector<std::unique_ptr<Swap>> swaps;
    int64_t done = 0;
    for (const auto& [from, to] : folders) {
        // The folder is already where it was authored.
        if (fs::equivalent(from, to, ec)) continue;
        auto swap = std::make_unique<Swap>();
        swap->to = to;
        swap->made.path = siblingName(to.string(), "new");
        fs::create_directory(swap->made.path, ec);
        if (ec) fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot make the folder " + to.string() + ": " + ec.message());
        const fs::path made = swap->made.path;
        swaps.push_back(std::move(swap));
        for (const auto& e : fs::recursive_directory_iterator(from, ec)) {
            const fs::path into = made / fs::relative(e.path(), from, ec);
            if (e.is_directory(ec)) {
                fs::create_directories(into, ec);
            } else if (e.is_regular_file(ec)) {
                copyFile(lib, e.path().string(), into.string(), done, all, progress);
            }
        }
        if (ec) fail(lib, ZORV_ERROR_READ_INPUT, "cannot read the folder " + from.string() + ": " + ec.message());
    }
    // All whole: each new folder takes the place of the earlier one, which goes only then.
    for (size_t i = 0; i < swaps.size(); ++i) {
        Swap& swap = *swaps[i];
        int error = 0;
        if (fs::exists(fs::symlink_status(swap.to, ec))) {
            const std::string aside = siblingName(swap.to.string(), "old");
            if (rename(swap.to.c_str(), aside.c_str()) == 0) {
                swap.old = aside;
            } else {
                error = errno;
            }
        }
        if (!error && rename(swap.made.path.c_str(), swap.to.c_str()) == 0) {
            swap.made.kept = true;
            continue;
        }
        if (!error) error = errno;
        // Back as it was: the folders already swapped in go, the earlier ones return.
        for (size_t k = i + 1; k-- > 0;) {
            Swap& back = *swaps[k];
            if (back.made.kept && rename(back.to.c_str(), back.made.path.c_str()) == 0) back.made.kept = false;
            if (!back.old.empty() && !back.made.kept) (void)rename(back.old.c_str(), back.to.c_str());
        }
        fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot put the folder in place of " + swap.to.string() + ": " +
                                                std::strerror(error));
    }
    for (const auto& swap : swaps) {
        if (!swap->old.empty()) fs::remove_all(swap->old, ec);
    }
    progress.report(2, 1.0);
}

void prepareVideoTs(Library& lib, const DriveEntry& drive, const Content& content, Image& image) {
    const std::string program = findProgram("genisoimage");
    if (program.empty()) {
        lib.addLog("genisoimage was not found in PATH: a DVD-Video image cannot be made");
        throw Failure{ZORV_ERROR_READ_INPUT};
    }
    struct stat st;
    if (stat(content.videoTs.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        lib.addLog("the VIDEO_TS folder \"" + content.videoTs + "\" does not exist");
        throw Failure{ZORV_ERROR_READ_INPUT};
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zorv-XXXXXX";
    if (!mkdtemp(pattern.data())) throw Failure{ZORV_ERROR_INTERNAL};
    image.staging.root = pattern;
    const std::string root = pattern + "/root";
    std::error_code ec;
    std::filesystem::create_directories(root + "/AUDIO_TS", ec);
    std::filesystem::create_symlink(std::filesystem::absolute(content.videoTs, ec), root + "/VIDEO_TS", ec);
    if (ec) throw Failure{ZORV_ERROR_INTERNAL};

    Child sizer;
    if (!sizer.start(lib, dvdArgs(program, content.title, root, true))) throw Failure{ZORV_ERROR_READ_INPUT};
    std::string text = readAll(sizer.out);
    int status = sizer.finish(false);
    char* stop = nullptr;
    long long sectors = std::strtoll(text.c_str(), &stop, 10);
    if (status != 0 || stop == text.c_str() || sectors <= 0) {
        lib.addLog("genisoimage could not lay out the DVD-Video image");
        throw Failure{ZORV_ERROR_READ_INPUT};
    }
    image.size = off_t(sectors) * kSector;
    checkCapacity(lib, drive, image.size);
    if (!image.child.start(lib, dvdArgs(program, content.title, root, false))) throw Failure{ZORV_ERROR_READ_INPUT};
    // The source owns the read end from here on and closes it when freed.
    burn::burn_source* raw = burn_fd_source_new(image.child.out, -1, image.size);
    if (!raw) throw Failure{ZORV_ERROR_OUT_OF_MEMORY};
    image.child.out = -1;
    image.source = udfNamed(raw, content.title);
    if (!image.source) throw Failure{ZORV_ERROR_OUT_OF_MEMORY};
}

IsoDir* folderFor(IsoImage* iso, const std::string& path) {
    IsoDir* dir = iso_image_get_root(iso);
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        IsoNode* node = nullptr;
        if (iso_dir_get_node(dir, name.c_str(), &node) == 1) {
            if (!ISO_NODE_IS_DIR(node)) throw Failure{ZORV_ERROR_NOT_A_FOLDER};
            dir = reinterpret_cast<IsoDir*>(node);
        } else {
            IsoDir* made = nullptr;
            if (iso_tree_add_new_dir(dir, name.c_str(), &made) < 0) throw Failure{ZORV_ERROR_INTERNAL};
            dir = made;
        }
    }
    return dir;
}

void prepareData(Library& lib, const Content& content, Image& image) {
    IsoImage* iso = nullptr;
    if (iso_image_new(content.title.c_str(), &iso) < 0) throw Failure{ZORV_ERROR_OUT_OF_MEMORY};
    struct Unref {
        IsoImage* i;
        ~Unref() { iso_image_unref(i); }
    } unref{iso};
    iso_image_set_volume_id(iso, content.title.c_str());
    for (const Content::Item& item : content.items) {
        if (item.folder) {
            folderFor(iso, item.path);
            continue;
        }
        size_t slash = item.path.rfind('/');
        IsoDir* parent = folderFor(iso, slash == std::string::npos ? "" : item.path.substr(0, slash));
        std::string name = slash == std::string::npos ? item.path : item.path.substr(slash + 1);
        struct stat st;
        if (stat(item.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(item.source.c_str(), R_OK) != 0) {
            lib.addLog("cannot read \"" + item.source + "\"");
            throw Failure{ZORV_ERROR_READ_INPUT};
        }
        if (iso_tree_add_new_node(iso, parent, name.c_str(), item.source.c_str(), nullptr) < 0) {
            lib.addLog("cannot add \"" + item.source + "\" as \"" + item.path + "\"");
            throw Failure{ZORV_ERROR_READ_INPUT};
        }
    }
    IsoWriteOpts* opts = nullptr;
    if (iso_write_opts_new(&opts, 0) < 0) throw Failure{ZORV_ERROR_OUT_OF_MEMORY};
    iso_write_opts_set_iso_level(opts, 2);
    iso_write_opts_set_rockridge(opts, 1);
    iso_write_opts_set_joliet(opts, 1);
    // The title as the user gave it, not folded to d-characters.
    iso_write_opts_set_relaxed_vol_atts(opts, 1);
    int rc = iso_image_create_burn_source(iso, opts, reinterpret_cast<::burn_source**>(&image.source));
    iso_write_opts_free(opts);
    if (rc < 0 || !image.source) {
        image.source = nullptr;
        throw Failure{ZORV_ERROR_INTERNAL};
    }
    image.size = image.source->get_size(image.source);
}

int stageOf(enum burn_drive_status s) {
    switch (s) {
        case BURN_DRIVE_WRITING:
        case BURN_DRIVE_WRITING_LEADIN:
        case BURN_DRIVE_WRITING_PREGAP:
        case BURN_DRIVE_ERASING:
        case BURN_DRIVE_FORMATTING:
            return 1;
        case BURN_DRIVE_CLOSING_TRACK:
        case BURN_DRIVE_CLOSING_SESSION:
        case BURN_DRIVE_WRITING_LEADOUT:
            return 2;
        default:
            return 0;
    }
}

// The kernel's ids of this process's threads.
std::set<pid_t> threadIds() {
    std::set<pid_t> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        try {
            ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
        } catch (...) {
        }
    }
    return ids;
}

std::set<pid_t> threadsSince(const std::set<pid_t>& before) {
    std::set<pid_t> since;
    for (pid_t id : threadIds())
        if (!before.count(id)) since.insert(id);
    return since;
}

// libburn's drive workers block every signal but SIGSEGV and SIGILL from their first
// step on; false once the thread is gone.
bool isDriveWorker(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("SigBlk:", 0) != 0) continue;
        unsigned long long mask = 0;
        try {
            mask = std::stoull(line.substr(7), nullptr, 16);
        } catch (...) {
            return false;
        }
        const auto blocked = [mask](int signal) { return (mask >> (signal - 1)) & 1ULL; };
        return blocked(SIGHUP) && blocked(SIGINT) && blocked(SIGTERM) && !blocked(SIGSEGV);
    }
    return false;
}

// libburn takes a worker off its list only after the drive reads idle again; a drive
// grabbed anew meanwhile may be the same to libburn, which then refuses the next job as
// "still going on". So a job's drive is let go once the workers it started are gone.
void waitForDriveWorkers(const std::set<pid_t>& started) {
    for (pid_t thread : started) {
        while (isDriveWorker(thread)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Polls a running libburn job; true when it was cancelled through the callback.
bool follow(struct burn_drive* d, Progress& progress, bool* active = nullptr) {
    using namespace std::chrono_literals;
    bool cancelled = false;
    while (burn_drive_get_status(d, nullptr) == BURN_DRIVE_SPAWNING) {
        if (active) *active = true;
        std::this_thread::sleep_for(2ms);
    }
    for (;;) {
        struct burn_progress p;
        std::memset(&p, 0, sizeof p);
        enum burn_drive_status s = burn_drive_get_status(d, &p);
        if (s == BURN_DRIVE_IDLE) break;
        if (active) *active = true;
        double fraction = p.sectors > 0 ? double(p.sector) / double(p.sectors) : 0.0;
        if (!cancelled && !progress.report(stageOf(s), fraction)) {
            burn_drive_cancel(d);
            cancelled = true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return cancelled;
}

void writeData(Project& project, Disc& disc, Progress& progress) {
    Library& lib = *project.library;
    Drive& drive = *disc.drive;
    std::shared_ptr<Content> content = project.content;
    Content snapshot;
    {
        std::lock_guard<std::mutex> g(content->lock);
        snapshot.title = content->title;
        snapshot.items = content->items;
        snapshot.videoTs = content->videoTs;
    }
    if (drive.entry.kind == ZORV_DRIVE_FOLDER) {
        // A folder holds a DVD-Video folder, not a data disc.
        if (snapshot.videoTs.empty()) throw Failure{ZORV_ERROR_NOT_SUPPORTED};
        if (!progress.report(0, 0.0)) throw Failure{ZORV_ERROR_ABORTED};
        keepVideoTs(lib, drive.entry, snapshot, progress);
        return;
    }
    const bool fileBacked = drive.entry.pseudo || drive.entry.needsNoBurner();
    const int medium = disc.medium();
    const bool wasEmpty = disc.empty();
    if (drive.entry.pseudo) {
        // A pseudo-drive behaves as its medium.
        const bool readOnly = medium == 1 || medium == 8 || medium == 12 || medium == 0;
        if (readOnly || (!wasEmpty && !isOverwritable(medium))) {
            fail(lib, ZORV_ERROR_DISC_NOT_WRITABLE,
                 "the medium in " + drive.entry.address + " cannot be written" + (readOnly ? "" : ": it is not blank"));
        }
    }
    if (!progress.report(0, 0.0)) throw Failure{ZORV_ERROR_ABORTED};

    // What earlier calls left unread must not count against this write.
    lib.drainMessages();
    Image image;
    if (!snapshot.videoTs.empty()) {
        if (!snapshot.items.empty()) lib.addLog("files beside the VIDEO_TS folder are left out of a DVD-Video image");
        prepareVideoTs(lib, drive.entry, snapshot, image);
    } else {
        prepareData(lib, snapshot, image);
    }

    // The image drive's new image, which goes again unless the write ends well.
    Sibling newImage;
    // What the user sees the disc written to.
    const std::string name = drive.entry.needsNoBurner() ? drive.entry.target : drive.entry.address;
    std::shared_ptr<Grab> grab;
    if (drive.entry.needsNoBurner()) {
        checkCapacity(lib, drive.entry, image.size);
        openImageFile(lib, drive.entry.target, image.size, newImage);
        grab = Grab::open("stdio:" + newImage.path, false);
    } else if (drive.entry.pseudo) {
        checkCapacity(lib, drive.entry, image.size);
        const std::string path = drive.entry.path();
        struct stat st;
        // A rewritable medium is written over from its start.
        if (!wasEmpty && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && truncate(path.c_str(), 0) != 0) {
            fail(lib, ZORV_ERROR_CAN_NOT_WRITE, "cannot write " + path + ": " + std::strerror(errno));
        }
        grab = Grab::open(drive.entry.address, false);
    } else {
        grab = drive.grabbed();
        if (!grab) throw drive.refused();
    }
    if (!grab) {
        const std::string why = lib.drainMessages();
        fail(lib, ZORV_ERROR_DEVICE, "cannot open " + name + " for writing" + (why.empty() ? "" : ": " + why));
    }
    struct burn_drive* d = grab->drive;
    if (!fileBacked) {
        enum burn_disc_status s = burn_disc_get_status(d);
        if (s != BURN_DISC_BLANK && !isOverwritable(medium)) throw Failure{ZORV_ERROR_DISC_NOT_WRITABLE};
    }

    struct burn_disc* target = burn_disc_create();
    struct burn_session* session = burn_session_create();
    struct burn_track* track = burn_track_create();
    struct burn_write_opts* opts = burn_write_opts_new(d);
    struct Free {
        burn_disc* disc;
        burn_session* session;
        burn_track* track;
        burn_write_opts* opts;
        ~Free() {
            if (opts) burn_write_opts_free(opts);
            if (track) burn_track_free(track);
            if (session) burn_session_free(session);
            if (disc) burn_disc_free(disc);
        }
    } free{target, session, track, opts};
    if (!target || !session || !track || !opts) throw Failure{ZORV_ERROR_OUT_OF_MEMORY};
    burn_disc_add_session(target, session, BURN_POS_END);
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    if (burn_track_set_source(track, image.source) != BURN_SOURCE_OK) throw Failure{ZORV_ERROR_INTERNAL};
    burn_session_add_track(session, track, BURN_POS_END);

    if (!fileBacked) {
        off_t space = burn_disc_available_space(d, opts);
        if (space > 0 && image.size > space) {
            lib.addLog("the image of " + std::to_string(image.size) + " bytes does not fit the " +
                       std::to_string(space) + " bytes free on the disc");
            throw Failure{ZORV_ERROR_NOT_ENOUGH_SPACE};
        }
    }
    burn_write_opts_set_perform_opc(opts, 0);
    burn_write_opts_set_multi(opts, project.finalize == 1 ? 0 : 1);
    burn_write_opts_set_underrun_proof(opts, 1);
    char reasons[BURN_REASONS_LEN] = {0};
    if (burn_write_opts_auto_write_type(opts, target, reasons, 0) == BURN_WRITE_NONE) {
        lib.addLog(std::string("no write mode fits the medium: ") + reasons);
        throw Failure{ZORV_ERROR_DISC_NOT_WRITABLE};
    }
    int kbs = project.speed > 0 ? int(project.speed * singleSpeed(medium) + 0.999) : 0;
    burn_drive_set_speed(d, 0, kbs);

    const int endedBefore = g_writeThreadsEnded.load();
    const std::set<pid_t> before = threadIds();
    burn_disc_write(opts, target);
    const std::set<pid_t> started = threadsSince(before);
    bool active = burn_drive_get_status(d, nullptr) != BURN_DRIVE_IDLE;
    const bool cancelled = follow(d, progress, &active);
    // The drive may be let go only once libburn's write thread is gone; a write
    // that never started has no thread.
    waitForDriveWorkers(started);
    std::string isoFailures;
    std::string why = lib.drainMessages(&isoFailures);
    const bool threadEnded = g_writeThreadsEnded.load() != endedBefore;
    const bool wroteWell = (active || threadEnded) && burn_drive_wrote_well(d) == 1;
    // A child that has not delivered everything is done for; one that has ends by itself.
    const bool hadChild = image.child.pid > 0;
    const int status = hadChild ? image.child.finish(cancelled || !wroteWell) : 0;
    if (const std::string more = lib.drainMessages(&isoFailures); !more.empty()) why += (why.empty() ? "" : "; ") + more;
    if (cancelled) throw Failure{ZORV_ERROR_ABORTED};
    // A child that failed by itself is why the image ended short; one ended here is not.
    if (hadChild && status != 0 && !(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) {
        const std::string said = image.child.errors.empty() ? "it failed" : image.child.errors;
        fail(lib, ZORV_ERROR_READ_INPUT, "genisoimage failed while the image for " + name + " was written: " + said);
    }
    // libisofs fills a file it cannot read with zeros and goes on: such an image is no copy.
    if (!isoFailures.empty()) {
        fail(lib, ZORV_ERROR_READ_INPUT, "cannot read what goes onto " + name + ": " + isoFailures);
    }
    if (!wroteWell) fail(lib, ZORV_ERROR_DEVICE, "cannot write " + name + ": " + (why.empty() ? "the write failed" : why));
    if (newImage.path.size()) putImageInPlace(lib, drive.entry.target, newImage);
    progress.report(2, 1.0);
}

void eraseDisc(Project& project, Disc& disc, Progress& progress) {
    Library& lib = *project.library;
    Drive& drive = *disc.drive;
    const int medium = disc.medium();
    if (!isErasable(medium)) throw Failure{ZORV_ERROR_DISC_NOT_ERASABLE};
    if (drive.entry.pseudo) {
        // libburn blanks no read-write pseudo-drive: emptying the file is the erase.
        if (!progress.report(1, 0.0)) throw Failure{ZORV_ERROR_ABORTED};
        const std::string path = drive.entry.path();
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && truncate(path.c_str(), 0) != 0) {
            lib.addLog("cannot erase " + path + ": " + std::strerror(errno));
            throw Failure{ZORV_ERROR_CAN_NOT_WRITE};
        }
        progress.report(1, 1.0);
        return;
    }
    if (isOverwritable(medium)) {
        // Written over in place: nothing to blank.
        if (!progress.report(1, 0.0)) throw Failure{ZORV_ERROR_ABORTED};
        progress.report(1, 1.0);
        return;
    }
    auto grab = drive.grabbed();
    if (!grab) throw Failure{ZORV_ERROR_DEVICE};
    if (!progress.report(0, 0.0)) throw Failure{ZORV_ERROR_ABORTED};
    const std::set<pid_t> before = threadIds();
    burn_disc_erase(grab->drive, 1);
    const std::set<pid_t> started = threadsSince(before);
    const bool cancelled = follow(grab->drive, progress);
    waitForDriveWorkers(started);
    const bool well = burn_drive_wrote_well(grab->drive) == 1;
    lib.drainMessages();
    if (cancelled) throw Failure{ZORV_ERROR_ABORTED};
    if (!well) throw Failure{ZORV_ERROR_DEVICE};
    progress.report(1, 1.0);
}

}  // namespace

void runProject(Project& project) {
    std::shared_ptr<Disc> disc;
    Progress progress{};
    {
        std::lock_guard<std::mutex> g(project.lock);
        disc = project.dest;
        progress = Progress{project.callback, project.user};
    }
    if (!disc || !disc->drive) throw Failure{ZORV_ERROR_NO_DEST_DISC};
    if (project.erase) {
        eraseDisc(project, *disc, progress);
    } else {
        writeData(project, *disc, progress);
    }
}

}  // namespace zorv
