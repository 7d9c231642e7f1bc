// Objects behind the handles of the burning library.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/zorv/zorv.h"

namespace burn {
struct burn_drive;
struct burn_drive_info;
}  // namespace burn

namespace zorv {

enum class Kind { Library, Drive, Disc, Cursor, Project };

struct Failure {
    Failure(int c, std::string d = "") : code(c), detail(std::move(d)) {}
    int code;
    std::string detail;  // what failed and the system's reason; may be empty
};

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    std::mutex textLock;
    std::u16string text[2];  // returned texts, one slot per text function
    const char16_t* keepText(int slot, std::u16string value);
};

std::u16string toUtf16(const std::string& utf8);
std::string toUtf8(const char16_t* text);

// A drive as listed by the enumeration.
struct DriveEntry {
    std::string address;  // device node, or "stdio:<path>"; empty for the image and folder drives
    std::string name;     // vendor and product, or "Image file"
    int kind = ZORV_DRIVE_BURNER;
    bool pseudo = false;
    int medium = 4;          // pseudo-drives only
    int64_t capacity = -1;   // pseudo-drives and the image and folder drives; -1 none
    std::string target;      // the image drive's file or the folder drive's folder; empty: none yet
    bool needsNoBurner() const { return kind != ZORV_DRIVE_BURNER; }
    // The file libburn writes to: a pseudo-drive's or the image drive's.
    std::string path() const { return needsNoBurner() ? target : address.substr(6); }
};

struct Library : Object {
    Library() : Object(Kind::Library) {}
    std::mutex lock;
    std::vector<DriveEntry> drives;
    std::string log;
    void addLog(const std::string& line);
    // Moves libburn's and libisofs's messages into the log; answers the texts of
    // those that tell of a failure, with the system's reason, or "". Those of
    // libisofs are added to isoFailures too when it is given.
    std::string drainMessages(std::string* isoFailures = nullptr);
    std::string logText();
};

// A grabbed libburn drive, released when the last user lets it go.
struct Grab {
    burn::burn_drive_info* infos = nullptr;
    burn::burn_drive* drive = nullptr;
    bool eject = false;
    ~Grab();
    static std::shared_ptr<Grab> open(const std::string& address, bool load);
};

struct Drive : Object {
    Drive() : Object(Kind::Drive) {}
    std::shared_ptr<Library> library;
    DriveEntry entry;
    std::mutex lock;
    std::shared_ptr<Grab> grab;  // real drives: held while the drive is open
    std::shared_ptr<Grab> grabbed();
    // The failure of a drive that cannot be opened: its address, libburn's words and the reason given.
    Failure refused(const std::string& reason = "");
    // A pseudo-drive whose file cannot be opened is refused as a burner would be.
    void checkPseudoDrive();
};

// What a data project puts on its disc.
struct Content {
    std::mutex lock;
    std::string title;
    struct Item {
        bool folder;
        std::string path;    // on the disc, without leading "/"
        std::string source;  // files: on the computer
    };
    std::vector<Item> items;
    std::string videoTs;
};

struct Disc : Object {
    Disc() : Object(Kind::Disc) {}
    std::shared_ptr<Drive> drive;      // null for a virtual disc
    std::shared_ptr<Content> content;  // virtual discs only
    int medium() const;
    bool empty() const;
    std::vector<int> components() const;
};

struct Cursor : Object {
    Cursor() : Object(Kind::Cursor) {}
    struct Entry {
        std::u16string name;
        bool folder;
        int64_t size;
    };
    std::mutex lock;
    std::vector<Entry> entries;
    int position = -1;
};

struct Project : Object {
    Project(bool e) : Object(Kind::Project), erase(e) {}
    const bool erase;
    std::shared_ptr<Library> library;
    std::mutex lock;
    int type = 0;
    int finalize = 1;
    int mode = 0;
    std::shared_ptr<Disc> dest;
    double speed = 0;  // factor; 0 leaves the speed to the drive
    std::vector<double> speeds;
    std::shared_ptr<Content> content = std::make_shared<Content>();
    ZORV_PROGRESS_CALLBACK callback = nullptr;
    void* user = nullptr;
    std::atomic<bool> running{false};
};

// The handle table.
ZORV_HANDLE addHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> findHandle(ZORV_HANDLE handle);

void setError(int code, const std::string& detail = "");

// The bytes free for an ordinary user on the file system holding path; -1
// when unknown. Tests put a figure of their own in place.
extern int64_t (*g_freeBytes)(const std::string& path);

// Write threads of libburn seen to end, counted from its messages.
extern std::atomic<int> g_writeThreadsEnded;

// Medium rules shared by the write and the destination check.
bool isWriteOnce(int medium);
bool isOverwritable(int medium);
bool isErasable(int medium);
int mediumFromProfile(int profile);
double singleSpeed(int medium);  // kB/s of 1x

// The disc's file system, read with libisofs: volume id and a folder's entries.
bool readVolume(const Disc& disc, const std::string& folder, std::string& volumeId, std::vector<Cursor::Entry>* entries);

// Runs a write or an erase; throws Failure.
void runProject(Project& project);

}  // namespace zorv
