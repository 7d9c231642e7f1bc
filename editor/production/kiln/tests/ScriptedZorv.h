// A scripted burning library: answers as the test tells it, records the
// calls, and counts the handles still open.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "editor/production/kiln/ZorvCalls.h"

namespace kilntest {

// Answers the burning layer's library calls from data that a test fills in. The constructor of
// CScriptedZorv puts a function table in place through setZorvCalls, and the table's captureless
// lambdas reach the object through the static s_active. Handles are made-up numbers that lead into
// m_objects, where a kind letter and a reference count let find() turn down a wrong or released
// one. Recording calls and looking up handles take m_lock, while m_gateLock and m_gate let a test
// stop ProjectWrite midway. A scripted disc is shared by its drive, the handles opened on it and
// the test, so changes show at once.
struct SScriptedDisc {
    // DiscGetComponentType hands these out by index: with {1, 4}, index 0 gives 1, index 1 gives
    // 4, and an index outside the list gives 0.
    std::vector<int> components;
    int medium = 4;
    int empty = 0;
    int maxTitle = 32;
    std::u16string title;
    struct SEntry {
        std::u16string name;
        bool folder;
        int64_t size;
    };
    std::vector<SEntry> entries;
    // The list ends with 0.0, because ProjectGetWriteSpeedList returns a bare pointer without a
    // length. The default therefore holds no speed, and {16.0, 8.0, 4.0, 0.0} holds three.
    std::vector<double> speeds = {0.0};
    // Makes ProjectSetDestDisc answer 0 for this disc. The project does not take the disc, so a
    // fresh project's speed list stays null.
    bool refuseDest = false;
};

struct SScriptedDrive {
    std::u16string name, path;
    std::shared_ptr<SScriptedDisc> disc;  // null: no disc
    bool trayWorks = true;
    // A burner refuses DriveSetTargetW with ZORV_ERROR_NOT_SUPPORTED; the other kinds accept a
    // target.
    int kind = ZORV_DRIVE_BURNER;
    // What DriveSetTargetW was last given; an image or folder drive holds a
    // blank DVD-R once it has a target.
    std::u16string target{};
    // Stays -1 until DriveSetTargetW stores what it was given, so a test can tell a drive without
    // a target from one given a capacity of 0.
    int64_t capacity = -1;
    // Not empty: the library refuses the drive when its disc is opened, with this detail.
    std::u16string refusal{};
};

// Has to exist before the layer's first call and has to outlive the layer's objects: once it is
// gone, their handles would go to the table that was in place before. Nested scripts must be
// destroyed in reverse order of creation, since each one restores what it found.
class CScriptedZorv {
public:
    bool createFails = false;
    int createError = ZORV_ERROR_INTERNAL;
    int enumerateFailures = 0;  // enumerations that fail before one succeeds
    // Read by CreateDataProject alone; CreateEraseProject still makes its project.
    bool projectFails = false;
    std::vector<SScriptedDrive> drives;
    // One entry per recorded call: the function's name, then its arguments without the handles,
    // such as "ProjectSetFinalizePolicy 1". Some functions leave no entry, DriveGetNameW and
    // Release among them.
    std::vector<std::string> calls;
    // GetLastError returns this as it is. A call that succeeds does not reset it, so an error
    // stays until the next one or until the test sets it.
    int lastError = 0;
    // DriveOpenDisc overwrites this with the drive's refusal on a valid drive handle, which
    // empties it for a drive that does not refuse.
    std::u16string lastDetail;
    // The write: the reports handed to the progress callback, then the answer.
    std::vector<std::pair<int, double>> reports;
    // Returned once the reports have all been handed over; a cancelled write answers 0 whatever
    // stands here.
    int writeAnswer = 1;
    // The write waits after this many reports (-1: never) until releaseWrite.
    int holdAfter = -1;
    // A held write goes on reporting stage 0 until a report is answered 0 (the job
    // cancelled) or the write is released, as the library reports while it writes.
    bool reportWhileHeld = false;

    // Waits until a held write has begun to wait.
    void waitForHeldWrite() {
        // The flag is tested before waiting, so it does not matter which thread arrives first. It
        // stays set after the write has gone on, so a second held write needs resetHold before
        // this is called again.
        std::unique_lock<std::mutex> g(m_gateLock);
        m_gate.wait(g, [this] { return m_bWriteWaiting; });
    }
    // Makes the next write hold again.
    void resetHold() {
        // Both flags must go, and between two writes: a leftover release would let the next write
        // run through its hold, and a leftover waiting flag would let waitForHeldWrite return too
        // early.
        std::lock_guard<std::mutex> g(m_gateLock);
        m_bWriteWaiting = false;
        m_bWriteReleased = false;
    }
    // The flag outlasts the notification, so a release given before the write reaches its hold
    // lets it pass without stopping.
    void releaseWrite() {
        std::lock_guard<std::mutex> g(m_gateLock);
        m_bWriteReleased = true;
        m_gate.notify_all();
    }
    // The calls so far, taken under the lock (the write thread adds to them).
    std::vector<std::string> callsSoFar() const {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        return calls;
    }

    // Scripts nest: the outer one answers again once an inner one is gone.
    CScriptedZorv() : m_previous(s_active), m_previousCalls(&common::kiln::wx::zorv()) {
        // The object is made active before the table goes in, so a call through the new table
        // finds it. A nested script saves the very table it installs, as table() is one static
        // object; s_active alone tells the two apart.
        s_active = this;
        common::kiln::wx::setZorvCalls(&table());
    }
    ~CScriptedZorv() {
        // This is the constructor's order reversed: the table goes back first, so the outermost
        // script's functions are out of use by the time s_active becomes null.
        common::kiln::wx::setZorvCalls(m_previousCalls);
        s_active = m_previous;
    }
    // Handles made and not yet released.
    int openHandles() const {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        int n = 0;
        // Released objects stay in the map with a count of 0 and are passed over. A handle with
        // two references counts once.
        for (const auto& [p, object] : m_objects) n += object.references > 0 ? 1 : 0;
        return n;
    }

private:
    // What a handle stands for. Each kind uses its own fields: index for drives and discs,
    // position for cursors, callback and user for projects. The disc is shared, so a disc handle
    // keeps its disc even when the test puts another one into the drive.
    struct SObject {
        SObject() = default;
        SObject(char k, int i = 0, std::shared_ptr<SScriptedDisc> d = nullptr) : kind(k), index(i), disc(std::move(d)) {}
        char kind = 0;  // 'L'ibrary, 'D'rive, 'd'isc, 'c'ursor, 'P'roject, 'v'irtual disc
        int index = 0;
        std::shared_ptr<SScriptedDisc> disc;
        // Before the first entry, so the first DataCursorNext moves to entry 0.
        int position = -1;
        // Whoever made the handle holds the first reference; one Release ends it unless AddRef
        // came in between.
        int references = 1;
        ZORV_PROGRESS_CALLBACK callback = nullptr;
        void* user = nullptr;
    };
    // Recursive, because functions such as DriveSetTargetW hold it while they call find(), which
    // takes it again.
    mutable std::recursive_mutex m_lock;
    // Kept apart from m_lock so that a held write does not block other calls, callsSoFar or
    // openHandles.
    std::mutex m_gateLock;
    std::condition_variable m_gate;
    bool m_bWriteWaiting = false;
    bool m_bWriteReleased = false;
    CScriptedZorv* m_previous;
    const common::kiln::wx::SZorvCalls* m_previousCalls;
    // Entries are not erased, and a std::map leaves its elements in place when others are added,
    // so the pointers from find() stay valid while new handles are made.
    std::map<ZORV_HANDLE, SObject> m_objects;
    int m_next = 1;

    // Needs a living script, since s_active is dereferenced as it stands.
    static CScriptedZorv& self() { return *s_active; }
    static ZORV_HANDLE make(SObject object) {
        std::lock_guard<std::recursive_mutex> g(self().m_lock);
        // Numbers are not used twice, so an old handle is not mistaken for a new one. The first is
        // 0x1000 + 0x10 * 1 = 0x1010, the next 0x1020; null stays free to mean failure.
        ZORV_HANDLE h = reinterpret_cast<ZORV_HANDLE>(static_cast<uintptr_t>(0x1000 + 0x10 * self().m_next++));
        self().m_objects[h] = std::move(object);
        return h;
    }
    // Returns null and sets ZORV_ERROR_INVALID_PARAM when the handle is null, unknown, released or
    // of another kind. A drive handle given to DiscIsEmpty, for example, is looked up as 'd' and
    // fails.
    static SObject* find(ZORV_HANDLE h, char kind) {
        std::lock_guard<std::recursive_mutex> g(self().m_lock);
        auto it = self().m_objects.find(h);
        if (it == self().m_objects.end() || it->second.references <= 0 || it->second.kind != kind) {
            self().lastError = ZORV_ERROR_INVALID_PARAM;
            return nullptr;
        }
        return &it->second;
    }
    // The table's functions record themselves before they check their handle, so a refused call
    // shows up in the list as well.
    static void call(const std::string& text) {
        std::lock_guard<std::recursive_mutex> g(self().m_lock);
        self().calls.push_back(text);
    }
    // Works on single UTF-16 units: an accented letter becomes one '?', a surrogate pair two. Null
    // gives an empty text.
    static std::string narrow(const char16_t* text) {
        std::string out;
        for (; text && *text; ++text) out.push_back(*text < 0x80 ? char(*text) : '?');
        return out;
    }

    // Built once, on first use, and shared by all scripts. c{} starts every entry as null, so a
    // name added to KILN_ZORV_FUNCTIONS needs an entry here before the layer calls it.
    static const common::kiln::wx::SZorvCalls& table() {
        static const common::kiln::wx::SZorvCalls t = [] {
            common::kiln::wx::SZorvCalls c{};
            c.Create = [](int version) -> ZORV_HANDLE {
                call("Create " + std::to_string(version));
                if (self().createFails) {
                    self().lastError = self().createError;
                    return nullptr;
                }
                return make({'L'});
            };
            c.GetLastError = [] { return self().lastError; };
            c.GetLastErrorDetailW = []() -> const char16_t* { return self().lastDetail.c_str(); };
            c.AddRef = [](ZORV_HANDLE h) {
                std::lock_guard<std::recursive_mutex> g(self().m_lock);
                auto it = self().m_objects.find(h);
                if (it == self().m_objects.end()) return 0;
                ++it->second.references;
                return 1;
            };
            c.Release = [](ZORV_HANDLE h) {
                std::lock_guard<std::recursive_mutex> g(self().m_lock);
                auto it = self().m_objects.find(h);
                // Releasing once too often answers 0 and leaves the count at 0, so it cannot hide
                // another handle that is still open.
                if (it == self().m_objects.end() || it->second.references <= 0) return 0;
                --it->second.references;
                return 1;
            };
            c.GetLogTextW = [](ZORV_HANDLE h) -> const char16_t* { return find(h, 'L') ? u"the log" : u""; };
            c.GetSystemInfoTextW = [](ZORV_HANDLE h) -> const char16_t* { return find(h, 'L') ? u"the system" : u""; };
            c.EnumerateDrives = [](ZORV_HANDLE h) {
                call("EnumerateDrives");
                if (!find(h, 'L')) return 0;
                // Counts down, so a value of 1 fails the first enumeration and lets the second
                // succeed.
                if (self().enumerateFailures > 0) {
                    --self().enumerateFailures;
                    self().lastError = ZORV_ERROR_DEVICE;
                    return 0;
                }
                return 1;
            };
            c.GetDriveCount = [](ZORV_HANDLE h) { return find(h, 'L') ? static_cast<int>(self().drives.size()) : 0; };
            c.OpenDrive = [](ZORV_HANDLE h, int index) -> ZORV_HANDLE {
                call("OpenDrive " + std::to_string(index));
                if (!find(h, 'L') || index < 0 || index >= static_cast<int>(self().drives.size())) return nullptr;
                return make({'D', index});
            };
            c.DriveGetNameW = [](ZORV_HANDLE h) -> const char16_t* {
                SObject* o = find(h, 'D');
                return o ? self().drives[o->index].name.c_str() : u"";
            };
            c.DriveGetPathW = [](ZORV_HANDLE h) -> const char16_t* {
                SObject* o = find(h, 'D');
                return o ? self().drives[o->index].path.c_str() : u"";
            };
            c.DriveGetKind = [](ZORV_HANDLE h) {
                SObject* o = find(h, 'D');
                return o ? self().drives[o->index].kind : 0;
            };
            c.DriveSetTargetW = [](ZORV_HANDLE h, const char16_t* path, int64_t capacity) {
                call("DriveSetTargetW " + narrow(path) + " " + std::to_string(capacity));
                std::lock_guard<std::recursive_mutex> g(self().m_lock);
                SObject* o = find(h, 'D');
                if (!o) return 0;
                SScriptedDrive& drive = self().drives[o->index];
                if (drive.kind == ZORV_DRIVE_BURNER) {
                    self().lastError = ZORV_ERROR_NOT_SUPPORTED;
                    return 0;
                }
                drive.target = path ? path : u"";
                drive.capacity = capacity;
                // A disc the test has put in stays, and so does the one from an earlier target;
                // only an empty drive gets a new blank disc.
                if (!drive.disc) {
                    drive.disc = std::make_shared<SScriptedDisc>();
                    drive.disc->empty = 1;
                }
                return 1;
            };
            c.DriveOpenTray = [](ZORV_HANDLE h) {
                SObject* o = find(h, 'D');
                return o && self().drives[o->index].trayWorks ? 1 : 0;
            };
            c.DriveCloseTray = [](ZORV_HANDLE h) {
                SObject* o = find(h, 'D');
                return o && self().drives[o->index].trayWorks ? 1 : 0;
            };
            c.DriveOpenDisc = [](ZORV_HANDLE h) -> ZORV_HANDLE {
                call("DriveOpenDisc");
                SObject* o = find(h, 'D');
                if (!o) return nullptr;
                auto disc = self().drives[o->index].disc;
                self().lastDetail = self().drives[o->index].refusal;
                // The refusal comes before the check for a disc, so a refused drive that is also
                // empty reports ZORV_ERROR_DEVICE with its detail and not the missing disc.
                if (!self().lastDetail.empty()) {
                    self().lastError = ZORV_ERROR_DEVICE;
                    return nullptr;
                }
                if (!disc) {
                    self().lastError = ZORV_ERROR_NO_DISC_IN_DRIVE;
                    return nullptr;
                }
                return make({'d', o->index, disc});
            };
            c.DiscGetComponentCount = [](ZORV_HANDLE h) {
                SObject* o = find(h, 'd');
                return o ? static_cast<int>(o->disc->components.size()) : 0;
            };
            c.DiscGetComponentType = [](ZORV_HANDLE h, int i) {
                SObject* o = find(h, 'd');
                return o && i >= 0 && i < static_cast<int>(o->disc->components.size()) ? o->disc->components[i] : 0;
            };
            c.DiscGetMediumType = [](ZORV_HANDLE h) {
                call("DiscGetMediumType");
                SObject* o = find(h, 'd');
                return o ? o->disc->medium : 0;
            };
            c.DiscIsEmpty = [](ZORV_HANDLE h) {
                SObject* o = find(h, 'd');
                return o ? o->disc->empty : 0;
            };
            c.DiscDataGetMaxTitleLength = [](ZORV_HANDLE h) {
                SObject* o = find(h, 'd');
                return o ? o->disc->maxTitle : 0;
            };
            c.DiscDataGetTitleW = [](ZORV_HANDLE h) -> const char16_t* {
                SObject* o = find(h, 'd');
                return o ? o->disc->title.c_str() : u"";
            };
            c.DiscDataCreateCursorW = [](ZORV_HANDLE h, const char16_t* path) -> ZORV_HANDLE {
                SObject* o = find(h, 'd');
                // Only the top level can be listed, which is asked for with a null path; any
                // folder path gives no cursor.
                if (!o || path) return nullptr;
                return make({'c', 0, o->disc});
            };
            c.DataCursorNext = [](ZORV_HANDLE h) {
                SObject* o = find(h, 'c');
                if (!o) return 0;
                // Stops one past the last entry. With two entries the position goes -1, 0, 1, 2
                // and the answers are 1, 1, 0, then 0 again. The name, folder and size calls use
                // the position as an index, so they need a step that answered 1 before them.
                if (o->position < static_cast<int>(o->disc->entries.size())) ++o->position;
                return o->position < static_cast<int>(o->disc->entries.size()) ? 1 : 0;
            };
            c.DataCursorGetNameW = [](ZORV_HANDLE h) -> const char16_t* {
                SObject* o = find(h, 'c');
                return o ? o->disc->entries[o->position].name.c_str() : u"";
            };
            c.DataCursorIsFolder = [](ZORV_HANDLE h) {
                SObject* o = find(h, 'c');
                return o && o->disc->entries[o->position].folder ? 1 : 0;
            };
            c.DataCursorGetSize = [](ZORV_HANDLE h) -> int64_t {
                SObject* o = find(h, 'c');
                return o ? o->disc->entries[o->position].size : 0;
            };
            c.CreateDataProject = [](ZORV_HANDLE h) -> ZORV_HANDLE {
                call("CreateDataProject");
                if (!find(h, 'L') || self().projectFails) return nullptr;
                return make({'P'});
            };
            c.CreateEraseProject = [](ZORV_HANDLE h) -> ZORV_HANDLE {
                call("CreateEraseProject");
                return find(h, 'L') ? make({'P'}) : nullptr;
            };
            c.ProjectSetType = [](ZORV_HANDLE h, int type) {
                call("ProjectSetType " + std::to_string(type));
                return find(h, 'P') ? 1 : 0;
            };
            c.ProjectSetFinalizePolicy = [](ZORV_HANDLE h, int policy) {
                call("ProjectSetFinalizePolicy " + std::to_string(policy));
                return find(h, 'P') ? 1 : 0;
            };
            c.ProjectSetWriteMode = [](ZORV_HANDLE h, int mode) {
                call("ProjectSetWriteMode " + std::to_string(mode));
                return find(h, 'P') ? 1 : 0;
            };
            c.ProjectSetDestDisc = [](ZORV_HANDLE h, ZORV_HANDLE d) {
                call("ProjectSetDestDisc");
                SObject* p = find(h, 'P');
                SObject* disc = find(d, 'd');
                if (!p || !disc || disc->disc->refuseDest) return 0;
                // ProjectGetWriteSpeedList reads the speeds through this disc and returns null
                // until it is set.
                p->disc = disc->disc;
                return 1;
            };
            c.ProjectSetWriteSpeed = [](ZORV_HANDLE h, double speed, int) {
                // The speed is cut to a whole number for the record: 2.4 is written as 2.
                call("ProjectSetWriteSpeed " + std::to_string(static_cast<int>(speed)));
                return find(h, 'P') ? 1 : 0;
            };
            c.ProjectGetWriteSpeedList = [](ZORV_HANDLE h, int) -> const double* {
                SObject* p = find(h, 'P');
                return p && p->disc ? p->disc->speeds.data() : nullptr;
            };
            c.ProjectGetVirtualDisc = [](ZORV_HANDLE h) -> ZORV_HANDLE {
                call("ProjectGetVirtualDisc");
                // Each call makes a new handle, which needs a Release of its own besides the
                // project's.
                return find(h, 'P') ? make({'v'}) : nullptr;
            };
            c.DiscDataCreateFolderW = [](ZORV_HANDLE h, const char16_t* path) {
                call("DiscDataCreateFolderW " + narrow(path));
                return find(h, 'v') ? 1 : 0;
            };
            c.DiscDataAddFileW = [](ZORV_HANDLE h, const char16_t* source, const char16_t* path) {
                call("DiscDataAddFileW " + narrow(source) + " " + narrow(path));
                return find(h, 'v') ? 1 : 0;
            };
            c.DataProjectPrepareVideoTS = [](ZORV_HANDLE h, const char16_t* folder) {
                call("DataProjectPrepareVideoTS " + narrow(folder));
                return find(h, 'P') ? 1 : 0;
            };
            c.DiscDataSetTitleW = [](ZORV_HANDLE h, const char16_t* title) {
                call("DiscDataSetTitleW " + narrow(title));
                return find(h, 'v') ? 1 : 0;
            };
            c.ProjectSetProgressCallback = [](ZORV_HANDLE h, ZORV_PROGRESS_CALLBACK callback, void* user) {
                call("ProjectSetProgressCallback");
                std::lock_guard<std::recursive_mutex> g(self().m_lock);
                SObject* p = find(h, 'P');
                if (!p) return 0;
                p->callback = callback;
                p->user = user;
                return 1;
            };
            c.ProjectWrite = [](ZORV_HANDLE h) {
                call("ProjectWrite");
                ZORV_PROGRESS_CALLBACK callback = nullptr;
                void* user = nullptr;
                {
                    // The callback and its argument are copied out, and the lock is let go before
                    // the first report. Keeping it through a held write would block every other
                    // call that needs it, callsSoFar included.
                    std::lock_guard<std::recursive_mutex> g(self().m_lock);
                    SObject* p = find(h, 'P');
                    if (!p) return 0;
                    callback = p->callback;
                    user = p->user;
                }
                CScriptedZorv& z = self();
                // Goes round once more than there are reports, so a hold after the last one is
                // possible: with two reports and holdAfter 2, both are handed over, the write
                // holds at i = 2 and then ends.
                for (size_t i = 0;; ++i) {
                    if (z.holdAfter == static_cast<int>(i)) {
                        std::unique_lock<std::mutex> g(z.m_gateLock);
                        z.m_bWriteWaiting = true;
                        z.m_gate.notify_all();
                        // The gate is unlocked around the callback so that releaseWrite can get in
                        // while it runs. The wait of one millisecond sets the pace of the reports
                        // and ends early when the release is signalled.
                        while (z.reportWhileHeld && callback && !z.m_bWriteReleased) {
                            g.unlock();
                            if (callback(user, 0, 0, 0.0) == 0) {
                                call("aborted");
                                return 0;
                            }
                            g.lock();
                            z.m_gate.wait_for(g, std::chrono::milliseconds(1));
                        }
                        // Without reportWhileHeld, or without a callback, the write stops here.
                        // After the loop above the release is already set, and this returns at
                        // once.
                        z.m_gate.wait(g, [&z] { return z.m_bWriteReleased; });
                    }
                    if (i == z.reports.size()) break;
                    // Without a callback the reports are passed over and the write still ends with
                    // writeAnswer. A callback that answers 0 cancels the job, which is recorded as
                    // "aborted".
                    if (callback && callback(user, 0, z.reports[i].first, z.reports[i].second) == 0) {
                        call("aborted");
                        return 0;
                    }
                }
                return z.writeAnswer;
            };
            return c;
        }();
        return t;
    }

    static inline CScriptedZorv* s_active = nullptr;
};

}  // namespace kilntest
