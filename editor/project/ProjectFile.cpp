/*
 * Moves project text between disk and memory, and maps the slide-duration settings to and from a
 * project document. Reading accepts a regular file up to a size limit and reports what it refuses
 * as CError 12; writing fills a temporary file that takes the target's place by rename, and
 * reports CError 16. The read message without path and reason doubles as a marker: a load that
 * knows no file name raises it, and rethrowNamingProjectFile recognises it and adds the name. The
 * two settings functions must use the same keys, since a value the writer leaves out is one the
 * reader replaces by a default.
 */
#include "editor/project/ProjectFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/plugins/PluginItem.h"
#include "editor/project/SettingsReader.h"
#include "editor/project/SlideDuration.h"
#include "editor/project/XmlWriter.h"
#include "editor/shell/Error.h"

namespace med {

namespace {

// Larger files are no project of ours.
constexpr off_t kMaxProjectFileSize = off_t(512) * 1024 * 1024;

std::string utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

[[noreturn]] void throwReadError(const wxString& path, const wxString& reason) {
    throw CError(12, projectReadErrorMessage(path, reason));
}

[[noreturn]] void throwReadError(const wxString& path, int error) {
    throwReadError(path, wxString::FromUTF8(std::strerror(error)));
}

[[noreturn]] void throwWriteError(const std::string& path, int error) {
    throw CError(16, wxString::Format("could not write the project file \"%s\": %s", wxString::FromUTF8(path),
                                      wxString::FromUTF8(std::strerror(error))));
}

// Owns one descriptor. A negative number means none, so the result of a failed open can be wrapped
// first and checked through get afterwards. Copying is disabled because two owners would close the
// same number twice.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int get() const { return m_fd; }
    // The result of close, which reports late write errors.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// A write beyond the file-size limit raises SIGXFSZ, which would end the
// program: while a file is written the signal is held back for this thread
// and a pending one is taken, so the write fails with EFBIG instead.
class CFileSizeSignalGuard {
public:
    CFileSizeSignalGuard() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &set, &m_previous);
    }
    ~CFileSizeSignalGuard() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGXFSZ);
        const timespec none{0, 0};
        // With a zero timeout sigtimedwait only polls, and the loop ends once no SIGXFSZ is
        // pending. This has to come before the old mask is restored, because a signal still
        // pending then would be delivered at once.
        while (sigtimedwait(&set, nullptr, &none) == SIGXFSZ) {
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

private:
    sigset_t m_previous;
};

// A new file of a name nobody else uses, beside the target.
int createTemporaryBeside(const std::string& target, std::string& name) {
    // Shared by all threads of the process, so two saves at the same time draw different counter
    // values.
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.rfind('/');
    // The folder is the target's own because rename cannot cross file systems. For "/a/show.xml"
    // and process 42 the name is "/a/.show.xml.42.N.tmp"; for a bare "show.xml" it is
    // "./.show.xml.42.N.tmp".
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + (slash == std::string::npos ? "/." : ".") + base + "." + std::to_string(::getpid()) + "." +
               std::to_string(counter.fetch_add(1) ^ static_cast<unsigned>(std::time(nullptr))) + ".tmp";
        // O_EXCL makes the open fail when the name exists, so a file of someone else is never
        // overwritten. The umask still narrows the mode 0666.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try, at most 100 times. Any other failure
        // returns -1 with errno intact for the caller's message.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Flushes the directory entry, so that a finished rename also survives a power failure. Errors are
// ignored: the new file is already in place by then.
void syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    CFileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) ::fsync(fd.get());
}

wxString settingBool(bool value) { return value ? "true" : "false"; }

}  // namespace

wxString projectReadErrorMessage(const wxString& path, const wxString& reason) {
    wxString message = peru::localizeToWx("med.CSlideshowRivazAdozezFrame.projectfileerror",
                                          "could not read the project xml");
    if (!path.empty()) message += " \"" + path + "\"";
    if (!reason.empty()) message += ": " + reason;
    return message;
}

wxString notAProjectReason() {
    return peru::localizeToWx("med.CSlideshowRivazAdozezFrame.projectfileerror.notaproject",
                              "the file is no project of this program or is damaged");
}

// The bare throw needs an exception in flight; outside a catch block it would end the program.
// Errors with another code or text, and those that are no IError, pass through unchanged.
void rethrowNamingProjectFile(const wxString& path) {
    try {
        throw;
    } catch (const IError& error) {
        // The load knew no file name: the file is named now.
        if (error.getCode() == 12 && wxString::FromUTF8(error.getString()) == projectReadErrorMessage())
            throw CError(12, projectReadErrorMessage(path, notAProjectReason()));
        throw;
    }
}

wxString readProjectFileText(const wxString& path) {
    const std::string name = utf8(path);
    // Not blocking: a pipe or device must not hold the load up.
    CFileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    // errno still belongs to open here, as wrapping the descriptor makes no system call.
    if (fd.get() < 0) throwReadError(path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throwReadError(path, errno);
    if (!S_ISREG(st.st_mode))
        throwReadError(path, peru::localizeToWx("med.CSlideshowRivazAdozezFrame.projectfileerror.notafile",
                                                "it is no regular file"));
    const wxString tooLarge = peru::localizeToWx("med.CSlideshowRivazAdozezFrame.projectfileerror.toolarge",
                                                 "the file is too large for a project");
    // Checked before the reserve below, so an oversized file costs no memory.
    if (st.st_size > kMaxProjectFileSize) throwReadError(path, tooLarge);
    std::vector<char> bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            // A signal interrupted the read before any data arrived, so it is simply repeated.
            if (errno == EINTR) continue;
            throwReadError(path, errno);
        }
        if (count == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + count);
        // Checked again for each chunk because the file may grow after fstat. The buffer thus
        // exceeds the limit by at most one chunk of 65536 bytes.
        if (static_cast<off_t>(bytes.size()) > kMaxProjectFileSize) throwReadError(path, tooLarge);
    }
    // An empty file is returned as empty text before the conversion, because an empty string after
    // it means that the conversion failed.
    if (bytes.empty()) return wxString();
    const wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // Bytes that are no UTF-8 give no text.
    if (text.empty())
        throwReadError(path, peru::localizeToWx("med.CSlideshowRivazAdozezFrame.projectfileerror.notutf8",
                                                "the file is no UTF-8 text"));
    return text;
}

// The order carries the guarantee: write, fsync, close, rename, then sync the folder. The target's
// name is touched only by the rename, which runs only if no earlier step failed; otherwise the
// temporary file is removed and the first error is the one raised.
void writeProjectFileText(const wxString& path, const wxString& text) {
    std::string target = utf8(path);
    // A link stays a link: the file it names is replaced.
    struct stat link {};
    if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const wxScopedCharBuffer bytes = text.utf8_str();

    std::string temporary;
    // The temporary file is made beside the resolved target, so a link into another file system
    // still gets its replacement where rename can reach it.
    CFileDescriptor fd(createTemporaryBeside(target, temporary));
    if (fd.get() < 0) throwWriteError(target, errno);
    int error = 0;
    {
        CFileSizeSignalGuard guard;
        // The replacement keeps the permissions of the file it replaces.
        struct stat previous {};
        if (::stat(target.c_str(), &previous) == 0 && S_ISREG(previous.st_mode))
            ::fchmod(fd.get(), previous.st_mode & 07777);
        const char* data = bytes.data();
        size_t left = bytes.length();
        // write may take only part of the data. Of 100000 bytes, a call that accepts 65536 leaves
        // 34464 for the next round, starting where the last one stopped. After EINTR nothing has
        // moved and the same range is tried again.
        while (left > 0 && error == 0) {
            const ssize_t written = ::write(fd.get(), data, left);
            if (written < 0) {
                if (errno != EINTR) error = errno;
            } else if (written == 0) {
                // No progress and no errno: without an error of its own this case would loop
                // forever.
                error = EIO;
            } else {
                data += written;
                left -= static_cast<size_t>(written);
            }
        }
    }
    // Without this flush a crash after the rename could leave the target's name on a file whose
    // data never reached the disk.
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    // Close runs even after a failure, but its error counts only when there is no earlier one.
    if (fd.close() != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throwWriteError(target, error);
    }
    syncFolderOf(target);
}

void writeProjectSettings(CXmlWriter& writer, const CSlideDuration& durations) {
    writer.writeSetting("pictureduration", wxutil::doubleToXmlString(durations.getPictureDuration()));
    writer.writeSetting("transitionduration", wxutil::doubleToXmlString(durations.getTransitionDuration()));
    writer.writeSetting("autolengthenabled", settingBool(durations.isAutoMode()));
    // Written only in automatic mode; the reader ignores the key otherwise and sets 0.5.
    if (durations.isAutoMode())
        writer.writeSetting("transitionproportion", wxutil::doubleToXmlString(durations.getProportion()));
    writer.writeSetting("globalfadeinout", settingBool(durations.isGlobalFadeInOut()));
    writer.writeSetting("kenburnseffect", settingBool(durations.isKenBurns()));
    if (!durations.getDiscTitle().empty()) writer.writeSetting("disctitle", durations.getDiscTitle());
    // By text id: a name shown in one language finds nothing in another.
    if (const peru::P<CPluginItem> fixed = durations.getFixedTransition()) {
        writer.writeSetting("transition", transitionKey(*fixed));
    } else {
        // Reached when no transition is fixed. The absence of the "transition" key is what sends
        // the reader to this list.
        wxArrayString keys;
        for (const peru::P<CPluginItem>& item : durations.getRandomTransitions()) {
            if (item) keys.Add(transitionKey(*item));
        }
        writer.writeSettingList("randomplugins", keys);
    }
    // A stand-in title is not the user's: storing it would turn it into theirs on the next load.
    writer.setTitle(durations.isDefaultTitle() ? wxString() : durations.getTitle());
}

void applyProjectSettings(CSettingsReader& reader, CSlideDuration& durations, ITransitionLookup* lookup) {
    // The fallback 0.0 and a stored zero end up alike: both become 5.0 seconds, so no picture gets
    // a length of zero from here.
    double picture = wxutil::stringToDouble(reader.getSetting("pictureduration"), 0.0);
    if (picture == 0.0) picture = 5.0;
    durations.setPictureDuration(picture);
    durations.setTransitionDuration(wxutil::stringToDouble(reader.getSetting("transitionduration"), 2.5));
    const bool automatic = reader.getSetting("autolengthenabled") == "true";
    durations.setAutoMode(automatic);
    // The proportion only means something with automatic lengths.
    durations.setProportion(automatic ? wxutil::stringToDouble(reader.getSetting("transitionproportion"), 0.5) : 0.5);
    durations.setGlobalFadeInOut(reader.getSetting("globalfadeinout").Lower() == "true");
    durations.setKenBurns(reader.getSetting("kenburnseffect").Lower() == "true");
    durations.setDiscTitle(reader.getSetting("disctitle"));

    const wxString transition = reader.getSetting("transition");
    std::vector<peru::P<CPluginItem>> random;
    if (!transition.empty()) {
        // A stored key that matches nothing, or a null lookup, leaves no fixed transition. The
        // random list is not read in this case and stays empty.
        durations.setFixedTransition(lookup ? lookup->findTransition(transition).get() : nullptr);
    } else {
        durations.setFixedTransition(nullptr);
        for (const wxString& name : reader.getSettingList("randomplugins")) {
            if (peru::P<CPluginItem> item = lookup ? lookup->findTransition(name) : nullptr) random.push_back(item);
        }
    }
    // Set in both branches, so that random transitions from earlier settings do not linger beside
    // a fixed one.
    durations.setRandomTransitions(random);

    const wxString name = reader.getTitleName();
    // A stored title is the user's own. Without one, the file's default title is shown, or else
    // the localized "My Movie", and the flag set below keeps writeProjectSettings from storing it
    // as a title.
    if (!name.empty()) {
        durations.setTitle(name);
        durations.setDefaultTitle(false);
    } else {
        // The file's default title is empty when the project had none.
        wxString fallback = reader.getDefaultTitle();
        if (fallback.empty()) fallback = peru::localizeToWx("med.CSettingsReader.defaulttitlte", "My Movie");
        durations.setTitle(fallback);
        durations.setDefaultTitle(true);
    }
}

}  // namespace med
