// The C interface: handles, errors, the library, drives, discs and cursors.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include <stdint.h>
#include <sys/types.h>
#include <libisofs/libisofs.h>
#include <libburn/libburn.h>

#include "platform/zorv/src/Internal.h"

using namespace burn;

namespace zorv {

namespace {

// Each thread has its own last error. guarded() resets it when an export starts and fills it from
// whatever the body throws. ZORV_GetLastError and ZORV_GetLastErrorDetailW do not go through
// guarded(), so reading the error does not clear it.
thread_local int t_lastError = ZORV_ERROR_NONE;
// A thread's last detail, and whether its strings are gone: on the main thread they
// are destroyed before the objects that outlive main, whose destructors may still call
// in (a disc handler released at exit), and must then not write into freed memory.
struct SLastDetail {
    // The detail as UTF-8, written by setError().
    std::string text;
    // The UTF-16 copy whose buffer ZORV_GetLastErrorDetailW hands out. It has to live here because
    // the caller gets a bare pointer, which the same thread's next request for the detail may
    // invalidate.
    std::u16string shown;
    ~SLastDetail();
};
// A plain bool has no destructor, so it can still be read after t_lastDetail is gone. Moving the
// flag into SLastDetail would defeat it.
thread_local bool t_detailGone = false;
thread_local SLastDetail t_lastDetail;
SLastDetail::~SLastDetail() { t_detailGone = true; }

// The count covers only AddRef and Release calls on the handle. The object has its own shared_ptr
// count and may outlive its entry, as a drive does while a disc still points to it.
struct HandleEntry {
    std::shared_ptr<Object> object;
    int references;
};

// The lock guards both the map and next. It is held only for short lookups and edits, never while
// an object is being destroyed.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, HandleEntry> entries;
    // Handle values are never reused, so a released handle stays invalid.
    uintptr_t next = 0x5a0000;
};

// The table is allocated once and never deleted, so a handle released by a static destructor at
// exit still finds it intact.
HandleTable& handles() {
    static HandleTable* table = new HandleTable();
    return *table;
}

}  // namespace

// The code is stored even when this thread's strings are already destroyed; only the detail is
// dropped then.
void setError(int code, const std::string& detail) {
    t_lastError = code;
    if (!t_detailGone) t_lastDetail.text = detail;
}

// Counts the blocks open to unprivileged users, not all free ones: 1000 blocks of 4096 bytes give
// 4096000. Both factors are widened to 64 bits before multiplying. A failed query gives -1, which
// callers must tell apart from a full disk's 0.
int64_t freeBytesOf(const std::string& path) {
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0) return -1;
    return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

// Code that asks through this pointer, not through freeBytesOf directly, gets whatever function is
// set here.
int64_t (*g_freeBytes)(const std::string& path) = freeBytesOf;

// Raised by Library::drainMessages for each message that tells of a write thread's end, so it
// moves only when somebody drains the queue.
std::atomic<int> g_writeThreadsEnded{0};

// The new entry starts with one reference, which belongs to the caller and is given back through
// ZORV_Release. next is raised before use, so the first handle is 0x5a0010 and null stays free to
// mean failure.
ZORV_HANDLE addHandle(std::shared_ptr<Object> object) {
    HandleTable& t = handles();
    std::lock_guard<std::mutex> g(t.lock);
    t.next += 0x10;
    t.entries.emplace(t.next, HandleEntry{std::move(object), 1});
    return reinterpret_cast<ZORV_HANDLE>(t.next);
}

// A handle is only a key and is never dereferenced, so a stale or invented value just yields null.
// The shared_ptr is copied under the lock, so the object survives even if another thread releases
// the handle right afterwards.
std::shared_ptr<Object> findHandle(ZORV_HANDLE handle) {
    if (!handle) return nullptr;
    HandleTable& t = handles();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.entries.end() ? nullptr : it->second.object;
}

// The object owns the returned characters. The pointer holds until the same slot is filled again
// or the object dies, which is why an object's different texts use different slots.
const char16_t* Object::keepText(int slot, std::u16string value) {
    std::lock_guard<std::mutex> g(textLock);
    text[slot] = std::move(value);
    return text[slot].c_str();
}

// Malformed bytes become U+FFFD and never an error, since names and messages come from discs and
// system libraries. For example E2 82 AC gives 0x02, then 0x82, then 0x20AC, the euro sign.
std::u16string toUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        // Unsigned, because the shifts below would see a negative number for bytes above 0x7F
        // where char is signed.
        unsigned char c = s[i];
        char32_t cp;
        int n;
        // The lead byte's high bits give the length: 110 for two bytes, 1110 for three, 11110 for
        // four. The rest of the byte holds the top bits of the code point.
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1f;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0f;
            n = 3;
        } else if ((c >> 3) == 30) {
            cp = c & 0x07;
            n = 4;
        } else {
            // A stray continuation byte or an impossible lead byte costs one replacement mark, and
            // decoding resumes at the next byte.
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        // The string ends before the sequence does. One mark stands for the remainder, and the
        // loop below never reads past the end.
        if (i + n > s.size()) {
            out.push_back(0xfffd);
            break;
        }
        bool ok = true;
        for (int k = 1; k < n; ++k) {
            unsigned char d = s[i + k];
            if ((d >> 6) != 2) ok = false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // Only the lead byte is skipped, so the bytes after it are decoded afresh: C3 41 gives
        // U+FFFD and then "A", not one lost letter.
        if (!ok) {
            out.push_back(0xfffd);
            ++i;
            continue;
        }
        i += n;
        // Code points above the 16-bit range need a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600; its upper ten bits give D83D and its lower ten DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xd800 + (cp >> 10)));
            out.push_back(char16_t(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// The reverse of toUtf16, for zero-terminated text. Null is treated as empty text.
std::string toUtf8(const char16_t* text) {
    std::string out;
    if (!text) return out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t cp = *p;
        // Reading p[1] stays in bounds because *p is not the terminator, so p[1] is at worst the
        // terminator itself. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xd800 && cp < 0xdc00 && p[1] >= 0xdc00 && p[1] < 0xe000) {
            cp = 0x10000 + ((cp - 0xd800) << 10) + (p[1] - 0xdc00);
            // Steps over the low half; the loop's own increment then passes the pair.
            ++p;
        } else if (cp >= 0xd800 && cp < 0xe000) {
            // Half a pair on its own has no UTF-8 form, so it becomes the replacement mark.
            cp = 0xfffd;
        }
        // One to four bytes, by the size of the code point. U+20AC falls in the three-byte range
        // and gives E2 82 AC.
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xc0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xe0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        } else {
            out.push_back(char(0xf0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
            out.push_back(char(0x80 | (cp & 0x3f)));
        }
    }
    return out;
}

// Takes the library's lock, which is not recursive, so no caller may already hold it. That decides
// the order of steps in logText() and ZORV_EnumerateDrives.
void Library::addLog(const std::string& line) {
    std::lock_guard<std::mutex> g(lock);
    log += line;
    if (log.empty() || log.back() != '\n') log += '\n';
}

namespace {

// Severities are matched by their exact names. Anything else, such as WARNING or NOTE, still
// reaches the log but is not reported as a reason for a failure.
bool tellsOfFailure(const char* severity) {
    for (const char* s : {"ABORT", "FATAL", "FAILURE", "MISHAP", "SORRY"}) {
        if (std::strcmp(severity, s) == 0) return true;
    }
    return false;
}

// Builds one line such as "cannot open: Permission denied; no medium". A text already contained in
// the line is dropped, so a message repeated for every retry shows up once.
void addReason(std::string& reasons, std::string text, int osErrno) {
    if (osErrno != 0) text += std::string(": ") + std::strerror(osErrno);
    if (reasons.find(text) != std::string::npos) return;
    if (!reasons.empty()) reasons += "; ";
    reasons += text;
}

}  // namespace

// Empties the message queues of libburn and libisofs into this library's log and returns the
// failures among them as one line. Both queues belong to the process and yield each message once,
// so whoever drains first gets it. isoFailures, if given, also collects the libisofs failures
// alone. Must be called without the library's lock, because addLog() takes it.
std::string Library::drainMessages(std::string* isoFailures) {
    std::string reasons;
    int code = 0, osErrno = 0, imageId = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    // Zero means the queue is empty and a negative value means an error; either ends the loop.
    while (burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &osErrno, severity) > 0) {
        // libburn's write thread outlives the drive's idle state; this message is its very end.
        if (std::strstr(text, "Write thread on drive") && std::strstr(text, "ended")) ++g_writeThreadsEnded;
        // DEBUG lines stay out of the log. The write thread check above comes before this filter,
        // so it works whatever severity that message has.
        if (std::strcmp(severity, "DEBUG") != 0) addLog(std::string("libburn ") + severity + ": " + text);
        if (tellsOfFailure(severity)) addReason(reasons, text, osErrno);
    }
    char isoText[4096];
    while (iso_obtain_msgs(const_cast<char*>("ALL"), &code, &imageId, isoText, severity) > 0) {
        addLog(std::string("libisofs ") + severity + ": " + isoText);
        if (tellsOfFailure(severity)) {
            // libisofs hands over no errno with its messages, hence the 0.
            addReason(reasons, isoText, 0);
            if (isoFailures) addReason(*isoFailures, isoText, 0);
        }
    }
    return reasons;
}

// Builds the failure but does not throw it; callers write "throw refused()". The given reason
// comes first, then what the libraries had queued, then a general sentence if both are empty. A
// detail reads like "stdio:/a.iso: Permission denied", and the same line goes to the log.
Failure Drive::refused(const std::string& reason) {
    std::string why = library->drainMessages();
    if (!reason.empty()) why = why.empty() ? reason : reason + "; " + why;
    if (why.empty()) why = "the drive cannot be opened";
    const std::string detail = entry.address + ": " + why;
    library->addLog(detail);
    return Failure{ZORV_ERROR_DEVICE, detail};
}

// Tests whether the image file can be opened the way its medium needs, without changing it.
// Returning means it is usable; otherwise the system's reason is thrown.
void Drive::checkPseudoDrive() {
    const std::string path = entry.path();
    // Media 1, 8 and 12 are the read-only disc types in mediumFromProfile, and 0 is an unknown
    // one. These need no write access.
    const bool readOnly = entry.medium == 1 || entry.medium == 8 || entry.medium == 12 || entry.medium == 0;
    int fd = open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && !readOnly) {
        // No medium written yet: the file must be one that can be made.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) unlink(path.c_str());
    } else if (fd < 0 && errno == ENOENT) {
        // A missing file behind a read-only medium is no error at this point.
        return;
    }
    // errno still belongs to the open that failed last, since unlink runs only after a successful
    // one.
    if (fd < 0) throw refused(std::strerror(errno));
    close(fd);
}

// Draining comes before the lock, because drainMessages() writes through addLog(), which takes the
// same lock.
std::string Library::logText() {
    drainMessages();
    std::lock_guard<std::mutex> g(lock);
    return log;
}

// The drive was taken from the infos list, so it is released before the list is freed. The eject
// flag is read only here, so setting it has no effect until the last holder lets go.
Grab::~Grab() {
    if (drive) burn_drive_release(drive, eject ? 1 : 0);
    if (infos) burn_drive_info_free(infos);
}

// Gives null when the address cannot be grabbed. With load set, libburn also pulls in the tray.
std::shared_ptr<Grab> Grab::open(const std::string& address, bool load) {
    auto g = std::make_shared<Grab>();
    // libburn wants a writable char array, so the address is copied.
    std::string adr = address;
    if (burn_drive_scan_and_grab(&g->infos, adr.data(), load ? 1 : 0) != 1 || !g->infos) {
        // Without a grabbed drive there is nothing for the destructor to release or free.
        g->infos = nullptr;
        return nullptr;
    }
    g->drive = g->infos[0].drive;
    return g;
}

// The first caller grabs the drive and later ones share that grab. The lock is held throughout, so
// two threads cannot both try to grab it. A failure is not remembered: the next call tries again.
std::shared_ptr<Grab> Drive::grabbed() {
    std::lock_guard<std::mutex> g(lock);
    if (!grab) grab = Grab::open(entry.address, true);
    return grab;
}

// The numbers in these three tests are those mediumFromProfile gives out, so a change there must
// be carried over here.
bool isWriteOnce(int m) { return m == 2 || m == 4 || m == 6 || m == 10 || m == 11 || m == 13; }
bool isOverwritable(int m) { return m == 7 || m == 9 || m == 14; }
// Includes the media that isOverwritable accepts, and adds 3 and 5, the CD-RW and DVD-RW types.
bool isErasable(int m) { return m == 3 || m == 5 || m == 7 || m == 9 || m == 14; }

// Turns the profile number of the MMC standard into this interface's medium number. Variants of
// one medium share a number: 0x13 and 0x14 are DVD-RW in its two recording modes, and both give 5.
// Unknown profiles give 0.
int mediumFromProfile(int p) {
    switch (p) {
        case 0x08: return 1;
        case 0x09: return 2;
        case 0x0a: return 3;
        case 0x11: return 4;
        case 0x13:
        case 0x14: return 5;
        case 0x1b: return 6;
        case 0x1a: return 7;
        case 0x10: return 8;
        case 0x12: return 9;
        case 0x15:
        case 0x16: return 10;
        case 0x2b: return 11;
        case 0x40: return 12;
        case 0x41:
        case 0x42: return 13;
        case 0x43: return 14;
        default: return 0;
    }
}

// The 1x rate in units of 1000 bytes per second, as libburn counts speeds: CD for 1 to 3, Blu-ray
// for 12 to 14, DVD for all else, including the unknown medium 0.
double singleSpeed(int m) {
    if (m >= 1 && m <= 3) return 176.4;
    if (m >= 12 && m <= 14) return 4495.5;
    return 1385.0;
}

// A virtual disc has no drive and gives 0. The image and folder drives count as 4, the same number
// as DVD-R, and a pseudo drive reports what it was configured with. Only a real drive is asked,
// which may grab it and may throw.
int Disc::medium() const {
    if (!drive) return 0;
    if (drive->entry.needsNoBurner()) return 4;
    if (drive->entry.pseudo) return drive->entry.medium;
    auto g = drive->grabbed();
    if (!g) throw drive->refused();
    int profile = 0;
    char name[80];
    if (burn_disc_get_profile(g->drive, &profile, name) != 1) return 0;
    return mediumFromProfile(profile);
}

bool Disc::empty() const {
    if (!drive) {
        std::lock_guard<std::mutex> g(content->lock);
        // A virtual disc counts as filled by either route: added items or a named VIDEO_TS folder.
        return content->items.empty() && content->videoTs.empty();
    }
    // An existing file or folder is one the user chose to write over.
    if (drive->entry.needsNoBurner()) return true;
    if (drive->entry.pseudo) {
        struct stat st;
        if (stat(drive->entry.path().c_str(), &st) != 0) return true;
        // A missing or zero-length file is a blank disc. Anything that is not a regular file also
        // counts as blank.
        return S_ISREG(st.st_mode) ? st.st_size == 0 : true;
    }
    auto g = drive->grabbed();
    if (!g) throw drive->refused();
    // Only a truly blank disc is empty; an appendable one already holds something.
    return burn_disc_get_status(g->drive) == BURN_DISC_BLANK;
}

// One component per track, across all sessions in order. Image files and folders have no tracks to
// ask about, so they show one data component, or none when empty.
std::vector<int> Disc::components() const {
    if (!drive || drive->entry.pseudo || drive->entry.needsNoBurner()) {
        if (empty()) return {};
        return {ZORV_COMPONENT_DATA};
    }
    auto g = drive->grabbed();
    if (!g) throw drive->refused();
    std::vector<int> out;
    enum burn_disc_status s = burn_disc_get_status(g->drive);
    if (s != BURN_DISC_APPENDABLE && s != BURN_DISC_FULL) return out;
    struct burn_disc* d = burn_drive_get_disc(g->drive);
    // The disc is known to be written but its table of contents is not available, so it is shown
    // as a single data track.
    if (!d) return {ZORV_COMPONENT_DATA};
    int nSessions = 0;
    struct burn_session** sessions = burn_disc_get_sessions(d, &nSessions);
    for (int i = 0; i < nSessions; ++i) {
        int nTracks = 0;
        struct burn_track** tracks = burn_session_get_tracks(sessions[i], &nTracks);
        for (int k = 0; k < nTracks; ++k) {
            out.push_back((burn_track_get_mode(tracks[k]) & BURN_AUDIO) ? ZORV_COMPONENT_AUDIO : ZORV_COMPONENT_DATA);
        }
    }
    // libburn gives the caller a reference to the disc, and the session and track arrays belong to
    // it. It is therefore let go only after the loops.
    burn_disc_free(d);
    return out;
}

namespace {

// A real drive read through libburn, for libisofs.
struct DriveSource {
    // Shares the grab, so the drive cannot be released while libisofs may still read from it.
    std::shared_ptr<Grab> grab;
};

// The drive is already grabbed when the source is made, so opening and closing have nothing to do.
int sourceOpen(IsoDataSource*) { return 1; }
int sourceClose(IsoDataSource*) { return 1; }
int sourceRead(IsoDataSource* src, uint32_t lba, uint8_t* buffer) {
    auto* s = static_cast<DriveSource*>(src->data);
    off_t count = 0;
    // libisofs asks for one 2048-byte block at a time. The block number is widened before
    // multiplying, because a 32-bit product would wrap from block 2097152, that is at 4 GiB.
    if (burn_read_data(s->grab->drive, off_t(lba) * 2048, reinterpret_cast<char*>(buffer), 2048, &count, 2) <= 0)
        return ISO_DATA_SOURCE_FAILURE;
    return 1;
}
// Deletes only the payload. libisofs calls this when the last reference goes and then frees the
// source struct itself.
void sourceFree(IsoDataSource* src) { delete static_cast<DriveSource*>(src->data); }

}  // namespace

// Imports the disc's ISO 9660 tree and reads its title and, if entries is given, the direct
// children of one folder. The disc must have a drive, so virtual discs have to be handled by the
// caller first. False means no readable file system or no such folder; volumeId may already be set
// in the second case.
bool readVolume(const Disc& disc, const std::string& folder, std::string& volumeId,
                std::vector<Cursor::Entry>* entries) {
    IsoDataSource* src = nullptr;
    if (disc.drive->entry.pseudo) {
        if (iso_data_source_new_from_file(disc.drive->entry.path().c_str(), &src) < 0) return false;
    } else {
        auto g = disc.drive->grabbed();
        if (!g) return false;
        // Must come from calloc, since libisofs releases the struct with free(). The zeroing also
        // clears the members not set below.
        src = static_cast<IsoDataSource*>(std::calloc(1, sizeof(IsoDataSource)));
        if (!src) return false;
        src->refcount = 1;
        src->open = sourceOpen;
        src->close = sourceClose;
        src->read_block = sourceRead;
        src->free_data = sourceFree;
        src->data = new DriveSource{g};
    }
    IsoImage* image = nullptr;
    IsoReadOpts* opts = nullptr;
    IsoReadImageFeatures* features = nullptr;
    // The chain stops at the first failure. Pointers not reached stay null, which the cleanup at
    // the end relies on.
    bool ok = iso_image_new("", &image) >= 0 && iso_read_opts_new(&opts, 0) >= 0 &&
              iso_image_import(image, src, opts, &features) >= 0;
    if (ok) {
        const char* id = iso_image_get_volume_id(image);
        volumeId = id ? id : "";
        if (entries) {
            IsoNode* node = nullptr;
            if (folder.empty() || folder == "/") {
                node = reinterpret_cast<IsoNode*>(iso_image_get_root(image));
            } else {
                // libisofs looks up absolute paths only, so "a/b" becomes "/a/b".
                std::string p = folder[0] == '/' ? folder : "/" + folder;
                if (iso_tree_path_to_node(image, p.c_str(), &node) != 1) node = nullptr;
            }
            // A path that leads to a file fails just like one that leads nowhere.
            if (!node || !ISO_NODE_IS_DIR(node)) {
                ok = false;
            } else {
                IsoDirIter* it = nullptr;
                if (iso_dir_get_children(reinterpret_cast<IsoDir*>(node), &it) >= 0) {
                    IsoNode* child = nullptr;
                    while (iso_dir_iter_next(it, &child) == 1) {
                        Cursor::Entry e;
                        e.name = toUtf16(iso_node_get_name(child));
                        e.folder = ISO_NODE_IS_DIR(child);
                        // Only regular files have a size here; folders and links show 0.
                        e.size = ISO_NODE_IS_FILE(child) ? int64_t(iso_file_get_size(reinterpret_cast<IsoFile*>(child)))
                                                         : 0;
                        entries->push_back(std::move(e));
                    }
                    iso_dir_iter_free(it);
                }
            }
        }
    }
    if (features) iso_read_image_features_destroy(features);
    if (opts) iso_read_opts_free(opts);
    if (image) iso_image_unref(image);
    // src needs no null check: both branches above have already returned if it could not be made.
    // This drops the reference held by this function.
    iso_data_source_unref(src);
    return ok;
}

}  // namespace zorv

using namespace zorv;

namespace {

// Turns a handle into its object and checks the kind first, which is what makes the static cast
// valid. It throws, so it may be called only inside guarded(). The returned pointer keeps the
// object alive for the whole call.
template <class T>
std::shared_ptr<T> need(ZORV_HANDLE h, Kind kind) {
    std::shared_ptr<Object> o = findHandle(h);
    if (!o || o->kind != kind) throw Failure{ZORV_ERROR_INVALID_PARAM};
    return std::static_pointer_cast<T>(o);
}

// The failure answer of the text functions. It has static lifetime, so callers never get null and
// never have to free it.
const char16_t kEmpty[] = u"";

// Every export: errors become the failure answer and the thread's last error.
template <class R, class F>
R guarded(R failure, F&& body) {
    // Clearing first means a successful call leaves ZORV_ERROR_NONE behind.
    setError(ZORV_ERROR_NONE);
    try {
        return body();
    } catch (const Failure& f) {
        setError(f.code, f.detail);
    } catch (const std::bad_alloc&) {
        setError(ZORV_ERROR_OUT_OF_MEMORY);
    } catch (...) {
        // Nothing may escape through the C interface, so unknown exceptions end here too.
        setError(ZORV_ERROR_INTERNAL);
    }
    return failure;
}

std::once_flag g_init;
// Written only inside the call_once block and read after it, so it needs no lock of its own.
bool g_initialized = false;

// "stdio:<path>[,medium=<n>][,capacity=<bytes>]" entries separated by ";".
void addPseudoDrives(Library& lib, std::vector<DriveEntry>& out) {
    const char* spec = std::getenv("VISTALUME_BURN_DRIVES");
    if (!spec) return;
    std::string all = spec;
    size_t start = 0;
    // The bound includes size() so that an empty rest after a final ";" is still visited once;
    // start then moves past the end and the loop stops.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        std::string entry = all.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        if (entry.rfind("stdio:", 0) != 0) {
            lib.addLog("ignored drive entry \"" + entry + "\": only \"stdio:\" addresses are known");
            continue;
        }
        DriveEntry d;
        d.pseudo = true;
        d.name = "Image file";
        // Options are peeled off from the right, so commas in the path survive.
        // "stdio:/a,b.iso,medium=4,capacity=1000" loses the capacity, then the medium, and stops
        // at "b.iso", leaving "stdio:/a,b.iso". If an option is repeated, the leftmost one wins,
        // because it is read last.
        for (;;) {
            size_t comma = entry.rfind(',');
            if (comma == std::string::npos) break;
            std::string option = entry.substr(comma + 1);
            char* stop = nullptr;
            if (option.rfind("medium=", 0) == 0) {
                long v = std::strtol(option.c_str() + 7, &stop, 10);
                // The number must be present and fill the whole option. Otherwise the text stays
                // part of the address.
                if (*stop || stop == option.c_str() + 7) break;
                d.medium = int(v);
            } else if (option.rfind("capacity=", 0) == 0) {
                long long v = std::strtoll(option.c_str() + 9, &stop, 10);
                if (*stop || stop == option.c_str() + 9 || v < 0) break;
                d.capacity = v;
            } else {
                break;
            }
            entry.erase(comma);
        }
        d.address = entry;
        out.push_back(std::move(d));
        if (end == all.size()) break;
    }
}

// The library's entry of the image or the folder drive; the caller holds the library's lock.
DriveEntry* entryOfKind(Library& lib, int kind) {
    // The returned pointer points into lib.drives, so it is good only while the lock is held; an
    // enumeration replaces the whole vector.
    for (DriveEntry& d : lib.drives) {
        if (d.kind == kind) return &d;
    }
    return nullptr;
}

// The image or the folder drive with the target last named through any handle of it.
DriveEntry currentEntry(Drive& d) {
    std::lock_guard<std::mutex> g(d.library->lock);
    const DriveEntry* e = entryOfKind(*d.library, d.entry.kind);
    // The library's lock is taken before the drive's. Code that needs both must keep this order to
    // avoid a deadlock.
    std::lock_guard<std::mutex> h(d.lock);
    // The drive's own copy is the fallback when the library's entry has no target. Either way a
    // copy is returned, usable after both locks are gone.
    return e && !e->target.empty() ? *e : d.entry;
}

// Vendor and product are fixed-width fields padded with spaces, and may lack a terminator, so the
// length is bounded by n.
std::string trimmed(const char* s, size_t n) {
    std::string t(s, strnlen(s, n));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    return t;
}

}  // namespace

extern "C" {

ZORV_HANDLE ZORV_Create(int version) {
    return guarded<ZORV_HANDLE>(nullptr, [&]() -> ZORV_HANDLE {
        if (version != ZORV_API_VERSION) throw Failure{ZORV_ERROR_UNSUPPORTED_API_VERSION};
        // Both disc libraries are set up once per process. The flag counts as used even when the
        // setup fails, so later calls then fail as well and do not retry.
        std::call_once(g_init, [] {
            // No signal handlers: the program keeps its own.
            if (!burn_initialize()) return;
            // Everything is queued and nothing is printed. The queue has to include DEBUG
            // messages, or drainMessages() might not see the end of a write thread.
            burn_msgs_set_severities(const_cast<char*>("ALL"), const_cast<char*>("NEVER"), const_cast<char*>("zorv: "));
            if (iso_init() < 0) return;
            iso_set_msgs_severities(const_cast<char*>("NOTE"), const_cast<char*>("NEVER"), const_cast<char*>("zorv"));
            g_initialized = true;
        });
        if (!g_initialized) throw Failure{ZORV_ERROR_INTERNAL};
        auto lib = std::make_shared<Library>();
        return addHandle(lib);
    });
}

int ZORV_GetLastError(void) { return t_lastError; }

const char16_t* ZORV_GetLastErrorDetailW(void) {
    // After this thread's strings are destroyed, only a literal can be returned.
    if (t_detailGone) return u"";
    t_lastDetail.shown = toUtf16(t_lastDetail.text);
    return t_lastDetail.shown.c_str();
}

// Returns 1 for success, not the new count.
int ZORV_AddRef(ZORV_HANDLE object) {
    return guarded(0, [&] {
        HandleTable& t = handles();
        std::lock_guard<std::mutex> g(t.lock);
        // Null is sent straight to end(), so it fails like an unknown handle.
        auto it = object ? t.entries.find(reinterpret_cast<uintptr_t>(object)) : t.entries.end();
        if (it == t.entries.end()) throw Failure{ZORV_ERROR_INVALID_PARAM};
        ++it->second.references;
        return 1;
    });
}

int ZORV_Release(ZORV_HANDLE object) {
    return guarded(0, [&] {
        // Declared outside the locked block so that the object survives it.
        std::shared_ptr<Object> last;
        HandleTable& t = handles();
        {
            std::lock_guard<std::mutex> g(t.lock);
            auto it = object ? t.entries.find(reinterpret_cast<uintptr_t>(object)) : t.entries.end();
            if (it == t.entries.end()) throw Failure{ZORV_ERROR_INVALID_PARAM};
            if (--it->second.references == 0) {
                // The last reference makes the handle invalid at once. The object itself may live
                // on if a disc, project or running call still holds it.
                last = std::move(it->second.object);
                t.entries.erase(it);
            }
        }
        // The object goes outside the table's lock: a drive release may take time.
        last.reset();
        return 1;
    });
}

const char16_t* ZORV_GetLogTextW(ZORV_HANDLE library) {
    return guarded<const char16_t*>(kEmpty, [&] {
        auto lib = need<Library>(library, Kind::Library);
        return lib->keepText(0, toUtf16(lib->logText()));
    });
}

const char16_t* ZORV_GetSystemInfoTextW(ZORV_HANDLE library) {
    return guarded<const char16_t*>(kEmpty, [&] {
        auto lib = need<Library>(library, Kind::Library);
        int a = 0, b = 0, c = 0;
        // Asks the libraries actually loaded, which may differ from the headers used for building.
        burn_version(&a, &b, &c);
        std::string text = "libburn " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "\n";
        iso_lib_version(&a, &b, &c);
        text += "libisofs " + std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "\n";
        std::lock_guard<std::mutex> g(lib->lock);
        text += "drives " + std::to_string(lib->drives.size()) + "\n";
        for (const DriveEntry& d : lib->drives) text += "  " + d.address + " [" + d.name + "]\n";
        // Slot 1, so asking for this text leaves a log text returned earlier from slot 0 valid.
        return lib->keepText(1, toUtf16(text));
    });
}

int ZORV_EnumerateDrives(ZORV_HANDLE library) {
    return guarded(0, [&] {
        auto lib = need<Library>(library, Kind::Library);
        std::vector<DriveEntry> found;
        const char* scan = std::getenv("VISTALUME_BURN_SCAN");
        // Real drives are scanned unless the variable is exactly "0".
        if (!scan || std::strcmp(scan, "0") != 0) {
            struct burn_drive_info* infos = nullptr;
            unsigned int count = 0;
            int tries = 0;
            // libburn answers 0 while a scan is still going on. A hundred pauses of 20 ms allow
            // about two seconds before giving up.
            while (!burn_drive_scan(&infos, &count)) {
                if (++tries > 100) {
                    lib->drainMessages();
                    throw Failure{ZORV_ERROR_DEVICE};
                }
                usleep(20000);
            }
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = {0};
                if (burn_drive_d_get_adr(infos[i].drive, adr) <= 0) continue;
                DriveEntry d;
                d.address = adr;
                std::string vendor = trimmed(infos[i].vendor, sizeof infos[i].vendor);
                std::string product = trimmed(infos[i].product, sizeof infos[i].product);
                // Joins the two with a space only if both are present.
                d.name = vendor.empty() ? product : product.empty() ? vendor : vendor + " " + product;
                found.push_back(std::move(d));
            }
            // The addresses and names were copied above, so the list can go.
            if (infos) burn_drive_info_free(infos);
            lib->drainMessages();
        }
        // Has to run before the library's lock is taken, since it may write to the log.
        addPseudoDrives(*lib, found);
        std::lock_guard<std::mutex> g(lib->lock);
        // These two are present on every machine and come last, after real and pseudo drives.
        for (auto [kind, name] : {std::pair<int, const char*>{ZORV_DRIVE_IMAGE_FILE, "Image file (ISO)"},
                                  std::pair<int, const char*>{ZORV_DRIVE_FOLDER, "Folder (VIDEO_TS)"}}) {
            DriveEntry d;
            d.kind = kind;
            d.name = name;
            // A new enumeration keeps the target already named.
            if (const DriveEntry* before = entryOfKind(*lib, kind)) d = *before;
            found.push_back(std::move(d));
        }
        // The list is replaced in one step at the end, so a failed scan leaves the old one in
        // place. Drives already open have their own copy of the entry and are not affected.
        lib->drives = std::move(found);
        return 1;
    });
}

int ZORV_GetDriveCount(ZORV_HANDLE library) {
    return guarded(0, [&] {
        auto lib = need<Library>(library, Kind::Library);
        std::lock_guard<std::mutex> g(lib->lock);
        return int(lib->drives.size());
    });
}

ZORV_HANDLE ZORV_OpenDrive(ZORV_HANDLE library, int index) {
    return guarded<ZORV_HANDLE>(nullptr, [&] {
        auto lib = need<Library>(library, Kind::Library);
        auto drive = std::make_shared<Drive>();
        {
            std::lock_guard<std::mutex> g(lib->lock);
            // The index refers to the latest enumeration and is checked under the lock that the
            // replacement also takes.
            if (index < 0 || size_t(index) >= lib->drives.size()) throw Failure{ZORV_ERROR_NO_SUCH_OBJECT};
            drive->entry = lib->drives[size_t(index)];
        }
        // The drive keeps its library alive, even after the library's handle is released.
        drive->library = lib;
        return addHandle(drive);
    });
}

const char16_t* ZORV_DriveGetNameW(ZORV_HANDLE drive) {
    return guarded<const char16_t*>(kEmpty, [&] {
        auto d = need<Drive>(drive, Kind::Drive);
        return d->keepText(0, toUtf16(d->entry.name));
    });
}

const char16_t* ZORV_DriveGetPathW(ZORV_HANDLE drive) {
    return guarded<const char16_t*>(kEmpty, [&] {
        auto d = need<Drive>(drive, Kind::Drive);
        // An image or folder drive shows the target last named through any of its handles; the
        // others show their fixed address.
        return d->keepText(1, toUtf16(d->entry.needsNoBurner() ? currentEntry(*d).target : d->entry.address));
    });
}

int ZORV_DriveGetKind(ZORV_HANDLE drive) {
    return guarded(0, [&] { return need<Drive>(drive, Kind::Drive)->entry.kind; });
}

int ZORV_DriveSetTargetW(ZORV_HANDLE drive, const char16_t* path, int64_t capacity) {
    return guarded(0, [&] {
        auto d = need<Drive>(drive, Kind::Drive);
        if (!d->entry.needsNoBurner()) throw Failure{ZORV_ERROR_NOT_SUPPORTED};
        if (!path || !*path || capacity < 0) throw Failure{ZORV_ERROR_INVALID_PARAM};
        const std::string target = toUtf8(path);
        // A capacity of 0 asks for the default, the size of a single-layer DVD.
        const int64_t bytes = capacity ? capacity : ZORV_SINGLE_LAYER_DVD_BYTES;
        {
            std::lock_guard<std::mutex> g(d->library->lock);
            // The target goes into the library's entry, where other handles of the same drive find
            // it through currentEntry(), and below into this drive's own copy as a fallback.
            if (DriveEntry* e = entryOfKind(*d->library, d->entry.kind)) {
                e->target = target;
                e->capacity = bytes;
            }
        }
        // The library's lock is already free here, so the two locks are never held in the wrong
        // order.
        std::lock_guard<std::mutex> g(d->lock);
        d->entry.target = target;
        d->entry.capacity = bytes;
        return 1;
    });
}

int ZORV_DriveOpenTray(ZORV_HANDLE drive) {
    return guarded(0, [&] {
        auto d = need<Drive>(drive, Kind::Drive);
        // There is no tray to move, so this simply succeeds.
        if (d->entry.pseudo || d->entry.needsNoBurner()) return 1;
        // Taken before the lock below, because grabbed() locks the same mutex.
        std::shared_ptr<Grab> g = d->grabbed();
        if (!g) throw Failure{ZORV_ERROR_DEVICE};
        std::lock_guard<std::mutex> lock(d->lock);
        // The tray moves only in the destructor of Grab. The lock is declared after g and so is
        // let go first, which keeps a slow release outside it. The next grabbed() call starts a
        // fresh grab.
        g->eject = true;
        // Discs still holding the grab eject it when they let go.
        d->grab.reset();
        return 1;
    });
}

int ZORV_DriveCloseTray(ZORV_HANDLE drive) {
    return guarded(0, [&] {
        auto d = need<Drive>(drive, Kind::Drive);
        if (d->entry.pseudo || d->entry.needsNoBurner()) return 1;
        // Grabbing loads the tray.
        if (!d->grabbed()) throw Failure{ZORV_ERROR_DEVICE};
        return 1;
    });
}

ZORV_HANDLE ZORV_DriveOpenDisc(ZORV_HANDLE drive) {
    return guarded<ZORV_HANDLE>(nullptr, [&] {
        auto d = need<Drive>(drive, Kind::Drive);
        if (d->entry.needsNoBurner()) {
            // The disc keeps the target named when it was opened, whatever is named later.
            auto snapshot = std::make_shared<Drive>();
            snapshot->library = d->library;
            snapshot->entry = currentEntry(*d);
            if (snapshot->entry.target.empty()) throw Failure{ZORV_ERROR_NO_DISC_IN_DRIVE};
            d = snapshot;
        } else if (d->entry.pseudo) {
            if (d->entry.path().empty()) throw Failure{ZORV_ERROR_NO_DISC_IN_DRIVE};
            d->checkPseudoDrive();
        } else {
            auto g = d->grabbed();
            if (!g) throw d->refused();
            enum burn_disc_status s = burn_disc_get_status(g->drive);
            // No medium, a drive not ready, and a medium libburn cannot use are all reported as no
            // disc.
            if (s == BURN_DISC_EMPTY || s == BURN_DISC_UNREADY || s == BURN_DISC_UNSUITABLE)
                throw Failure{ZORV_ERROR_NO_DISC_IN_DRIVE};
        }
        auto disc = std::make_shared<Disc>();
        // The disc holds the drive, so the drive's handle may be released while the disc is in
        // use.
        disc->drive = d;
        return addHandle(disc);
    });
}

int ZORV_DiscGetComponentCount(ZORV_HANDLE disc) {
    return guarded(0, [&] { return int(need<Disc>(disc, Kind::Disc)->components().size()); });
}

int ZORV_DiscGetComponentType(ZORV_HANDLE disc, int index) {
    return guarded(0, [&] {
        // The list is built anew on each call, so an index is only good as long as the disc in the
        // drive stays the same.
        std::vector<int> c = need<Disc>(disc, Kind::Disc)->components();
        if (index < 0 || size_t(index) >= c.size()) throw Failure{ZORV_ERROR_NO_SUCH_OBJECT};
        return c[size_t(index)];
    });
}

int ZORV_DiscGetMediumType(ZORV_HANDLE disc) {
    return guarded(0, [&] { return need<Disc>(disc, Kind::Disc)->medium(); });
}

int ZORV_DiscIsEmpty(ZORV_HANDLE disc) {
    return guarded(0, [&] { return need<Disc>(disc, Kind::Disc)->empty() ? 1 : 0; });
}

int ZORV_DiscDataGetMaxTitleLength(ZORV_HANDLE disc) {
    return guarded(0, [&] {
        // Called only to reject a bad handle.
        need<Disc>(disc, Kind::Disc);
        // The volume identifier of ISO 9660 has 32 characters; ZORV_DiscDataSetTitleW cuts to the
        // same length.
        return 32;
    });
}

const char16_t* ZORV_DiscDataGetTitleW(ZORV_HANDLE disc) {
    return guarded<const char16_t*>(kEmpty, [&] {
        auto d = need<Disc>(disc, Kind::Disc);
        std::string title;
        if (d->content) {
            std::lock_guard<std::mutex> g(d->content->lock);
            title = d->content->title;
        } else if (!d->empty()) {
            if (!readVolume(*d, "", title, nullptr)) throw Failure{ZORV_ERROR_INCOMPATIBLE_FILE_SYSTEM};
        }
        return d->keepText(0, toUtf16(title));
    });
}

ZORV_HANDLE ZORV_DiscDataCreateCursorW(ZORV_HANDLE disc, const char16_t* path) {
    return guarded<ZORV_HANDLE>(nullptr, [&] {
        auto d = need<Disc>(disc, Kind::Disc);
        // The cursor gets a copy of the listing. Items added to the disc later do not show up in
        // it.
        auto cursor = std::make_shared<Cursor>();
        std::string folder = path ? toUtf8(path) : "";
        if (d->content) {
            // A virtual disc lists what was added under the folder.
            while (!folder.empty() && folder.front() == '/') folder.erase(0, 1);
            while (!folder.empty() && folder.back() == '/') folder.pop_back();
            std::lock_guard<std::mutex> g(d->content->lock);
            // Items are a flat list with full paths, so each is split at its last slash:
            // "a/b/c.txt" has parent "a/b" and name "c.txt". Only exact parents match, so a folder
            // implied by a file's path but never created is not listed.
            for (const Content::Item& item : d->content->items) {
                std::string parent, name = item.path;
                size_t slash = item.path.rfind('/');
                if (slash != std::string::npos) {
                    parent = item.path.substr(0, slash);
                    name = item.path.substr(slash + 1);
                }
                if (parent != folder) continue;
                struct stat st;
                // The size is read from the source file now. A folder or a source that cannot be
                // found shows 0.
                int64_t size = !item.folder && stat(item.source.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
                cursor->entries.push_back({toUtf16(name), item.folder, size});
            }
        } else if (!d->empty()) {
            std::string title;
            if (!readVolume(*d, folder, title, &cursor->entries)) throw Failure{ZORV_ERROR_INCOMPATIBLE_FILE_SYSTEM};
        } else {
            throw Failure{ZORV_ERROR_DISC_EMPTY};
        }
        return addHandle(cursor);
    });
}

int ZORV_DataCursorNext(ZORV_HANDLE cursor) {
    return guarded(0, [&] {
        auto c = need<Cursor>(cursor, Kind::Cursor);
        std::lock_guard<std::mutex> g(c->lock);
        // The position stops at the number of entries, so further calls at the end keep returning
        // 0.
        if (c->position < int(c->entries.size())) ++c->position;
        return c->position < int(c->entries.size()) ? 1 : 0;
    });
}

namespace {
// Also hands back the cursor through c, because the name's text must be kept in an object that
// outlives the call. The entry is copied under the lock.
Cursor::Entry currentEntry(ZORV_HANDLE cursor, std::shared_ptr<Cursor>& c) {
    c = need<Cursor>(cursor, Kind::Cursor);
    std::lock_guard<std::mutex> g(c->lock);
    if (c->position < 0 || c->position >= int(c->entries.size())) throw Failure{ZORV_ERROR_NO_SUCH_OBJECT};
    return c->entries[size_t(c->position)];
}
}  // namespace

const char16_t* ZORV_DataCursorGetNameW(ZORV_HANDLE cursor) {
    return guarded<const char16_t*>(kEmpty, [&] {
        std::shared_ptr<Cursor> c;
        Cursor::Entry e = currentEntry(cursor, c);
        return c->keepText(0, e.name);
    });
}

int ZORV_DataCursorIsFolder(ZORV_HANDLE cursor) {
    return guarded(0, [&] {
        std::shared_ptr<Cursor> c;
        return currentEntry(cursor, c).folder ? 1 : 0;
    });
}

int64_t ZORV_DataCursorGetSize(ZORV_HANDLE cursor) {
    return guarded<int64_t>(0, [&] {
        std::shared_ptr<Cursor> c;
        return currentEntry(cursor, c).size;
    });
}

ZORV_HANDLE ZORV_CreateDataProject(ZORV_HANDLE library) {
    return guarded<ZORV_HANDLE>(nullptr, [&] {
        auto p = std::make_shared<Project>(false);
        p->library = need<Library>(library, Kind::Library);
        return addHandle(p);
    });
}

ZORV_HANDLE ZORV_CreateEraseProject(ZORV_HANDLE library) {
    return guarded<ZORV_HANDLE>(nullptr, [&] {
        auto p = std::make_shared<Project>(true);
        p->library = need<Library>(library, Kind::Library);
        return addHandle(p);
    });
}

int ZORV_ProjectSetType(ZORV_HANDLE project, int type) {
    return guarded(0, [&] {
        auto p = need<Project>(project, Kind::Project);
        std::lock_guard<std::mutex> g(p->lock);
        p->type = type;
        return 1;
    });
}

int ZORV_ProjectSetFinalizePolicy(ZORV_HANDLE project, int policy) {
    return guarded(0, [&] {
        auto p = need<Project>(project, Kind::Project);
        std::lock_guard<std::mutex> g(p->lock);
        p->finalize = policy;
        return 1;
    });
}

int ZORV_ProjectSetWriteMode(ZORV_HANDLE project, int mode) {
    return guarded(0, [&] {
        auto p = need<Project>(project, Kind::Project);
        std::lock_guard<std::mutex> g(p->lock);
        p->mode = mode;
        return 1;
    });
}

int ZORV_ProjectSetDestDisc(ZORV_HANDLE project, ZORV_HANDLE disc) {
    return guarded(0, [&] {
        auto p = need<Project>(project, Kind::Project);
        auto d = need<Disc>(disc, Kind::Disc);
        // A virtual disc is content to be written, not a place to write to.
        if (!d->drive) throw Failure{ZORV_ERROR_DISC_NOT_WRITABLE};
        const int medium = d->medium();
        if (p->erase && !isErasable(medium)) throw Failure{ZORV_ERROR_DISC_NOT_ERASABLE};
        // The speeds the drive offers for this medium, as factors.
        std::vector<double> factors;
        if (!d->drive->entry.pseudo && !d->drive->entry.needsNoBurner()) {
            // A drive that cannot be grabbed just leaves the list without speeds.
            if (auto g = d->drive->grabbed()) {
                struct burn_speed_descriptor* list = nullptr;
                if (burn_drive_get_speedlist(g->drive, &list) > 0) {
                    for (auto* s = list; s; s = s->next) {
                        // The rate divided by the medium's 1x rate: 11080 on a DVD gives 11080 /
                        // 1385 = 8.
                        if (s->write_speed > 0) factors.push_back(double(s->write_speed) / singleSpeed(medium));
                    }
                    burn_drive_free_speedlist(&list);
                }
            }
        }
        std::sort(factors.begin(), factors.end(), [](double a, double b) { return a > b; });
        // Relies on the sort above, as unique compares neighbours only. 8.00 and 7.98 differ by
        // less than 0.05 and leave one entry, the faster.
        factors.erase(std::unique(factors.begin(), factors.end(),
                                  [](double a, double b) { return std::abs(a - b) < 0.05; }),
                      factors.end());
        // The closing 0 marks the end, since callers get a bare pointer without a length. An image
        // or folder drive has the 0 alone.
        factors.push_back(0.0);
        std::lock_guard<std::mutex> g(p->lock);
        // Checked under the lock after the slow drive queries, so a project that has begun writing
        // keeps its destination.
        if (p->running) throw Failure{ZORV_ERROR_DISC_CONTENTS_IN_USE};
        p->dest = d;
        p->speeds = std::move(factors);
        return 1;
    });
}

int ZORV_ProjectSetWriteSpeed(ZORV_HANDLE project, double speed, int write) {
    return guarded(0, [&] {
        auto p = need<Project>(project, Kind::Project);
        // Written this way round so that NaN is refused as well; "speed < 0" would let it through.
        if (!(speed >= 0)) throw Failure{ZORV_ERROR_INVALID_PARAM};
        std::lock_guard<std::mutex> g(p->lock);
        p->speed = speed;
        return 1;
    });
}

const double* ZORV_ProjectGetWriteSpeedList(ZORV_HANDLE project, int write) {
    return guarded<const double*>(nullptr, [&]() -> const double* {
        auto p = need<Project>(project, Kind::Project);
        std::lock_guard<std::mutex> g(p->lock);
        if (!p->dest) throw Failure{ZORV_ERROR_NO_DEST_DISC};
        // Points into the project's own list, so it is good until the next ZORV_ProjectSetDestDisc
        // or the end of the project.
        return p->speeds.data();
    });
}

ZORV_HANDLE ZORV_ProjectGetVirtualDisc(ZORV_HANDLE project) {
    return guarded<ZORV_HANDLE>(nullptr, [&] {
        auto p = need<Project>(project, Kind::Project);
        if (p->erase) throw Failure{ZORV_ERROR_NOT_SUPPORTED};
        auto d = std::make_shared<Disc>();
        // The content is shared, not copied. All virtual discs of a project show the same items,
        // and these live on if the project's handle is released first.
        d->content = p->content;
        return addHandle(d);
    });
}

namespace {
std::shared_ptr<Content> virtualContent(ZORV_HANDLE disc) {
    auto d = need<Disc>(disc, Kind::Disc);
    if (!d->content) throw Failure{ZORV_ERROR_DISC_NOT_VIRTUAL};
    return d->content;
}

// Brings a path into the form the items are stored and compared in: "/a/b/" becomes "a/b". The
// root itself is refused, as it cannot be added.
std::string discPath(const char16_t* path) {
    if (!path) throw Failure{ZORV_ERROR_INVALID_PARAM};
    std::string p = toUtf8(path);
    while (!p.empty() && p.front() == '/') p.erase(0, 1);
    while (!p.empty() && p.back() == '/') p.pop_back();
    if (p.empty()) throw Failure{ZORV_ERROR_INVALID_PARAM};
    return p;
}
}  // namespace

int ZORV_DiscDataCreateFolderW(ZORV_HANDLE disc, const char16_t* path) {
    return guarded(0, [&] {
        auto c = virtualContent(disc);
        std::string p = discPath(path);
        std::lock_guard<std::mutex> g(c->lock);
        for (const auto& item : c->items) {
            if (item.path == p) {
                // Creating a folder twice is fine, but a file already at that path is an error.
                if (item.folder) return 1;
                throw Failure{ZORV_ERROR_ALREADY_EXISTS};
            }
        }
        c->items.push_back({true, p, ""});
        return 1;
    });
}

int ZORV_DiscDataAddFileW(ZORV_HANDLE disc, const char16_t* sourcePath, const char16_t* path) {
    return guarded(0, [&] {
        auto c = virtualContent(disc);
        std::string p = discPath(path);
        if (!sourcePath || !*sourcePath) throw Failure{ZORV_ERROR_INVALID_PARAM};
        std::lock_guard<std::mutex> g(c->lock);
        for (const auto& item : c->items) {
            // Unlike folders, files may not be added twice, and a folder of that name blocks them
            // too.
            if (item.path == p) throw Failure{ZORV_ERROR_ALREADY_EXISTS};
        }
        // Only the path is noted. The source file is not opened here, so a missing one is not
        // noticed at this point.
        c->items.push_back({false, p, toUtf8(sourcePath)});
        return 1;
    });
}

int ZORV_DataProjectPrepareVideoTS(ZORV_HANDLE project, const char16_t* folder) {
    return guarded(0, [&] {
        auto p = need<Project>(project, Kind::Project);
        if (p->erase) throw Failure{ZORV_ERROR_NOT_SUPPORTED};
        if (!folder || !*folder) throw Failure{ZORV_ERROR_INVALID_PARAM};
        std::lock_guard<std::mutex> g(p->content->lock);
        // Only the folder's name is kept, replacing any earlier one. From then on the virtual disc
        // no longer counts as empty.
        p->content->videoTs = toUtf8(folder);
        return 1;
    });
}

int ZORV_DiscDataSetTitleW(ZORV_HANDLE disc, const char16_t* title) {
    return guarded(0, [&] {
        auto c = virtualContent(disc);
        if (!title) throw Failure{ZORV_ERROR_INVALID_PARAM};
        std::u16string t = title;
        // 32 characters, never half a surrogate pair.
        if (t.size() > 32) t.resize(t[31] >= 0xd800 && t[31] < 0xdc00 ? 31 : 32);
        std::lock_guard<std::mutex> g(c->lock);
        c->title = toUtf8(t.c_str());
        return 1;
    });
}

int ZORV_ProjectSetProgressCallback(ZORV_HANDLE project, ZORV_PROGRESS_CALLBACK callback, void* user) {
    return guarded(0, [&] {
        auto p = need<Project>(project, Kind::Project);
        std::lock_guard<std::mutex> g(p->lock);
        // Callback and user pointer change under one lock, so a reader that takes it sees a
        // matching pair.
        p->callback = callback;
        p->user = user;
        return 1;
    });
}

int ZORV_ProjectWrite(ZORV_HANDLE project) {
    return guarded(0, [&] {
        auto p = need<Project>(project, Kind::Project);
        // Setting the flag and testing its old value is a single step, so of two threads calling
        // at once exactly one goes on.
        if (p->running.exchange(true)) throw Failure{ZORV_ERROR_DISC_CONTENTS_IN_USE};
        // Clears the flag on every way out, including a Failure thrown by runProject(), so the
        // project can be written again. It then moves the last messages into the log. It is
        // declared after p and so is destroyed while the project is still held.
        struct Done {
            Project& p;
            ~Done() {
                p.running = false;
                p.library->drainMessages();
            }
        } done{*p};
        // Runs within this call, so the export returns only when runProject() is done. What it
        // throws becomes the thread's last error in guarded().
        runProject(*p);
        return 1;
    });
}

}  // extern "C"
