/*
 * Encodes a DVD into a temporary folder, then erases the disc if need be and writes the result to
 * a disc, image file or folder, with a dialog showing state, progress and sample pictures. run()
 * wraps runJob(), which goes through these phases in order and returns after the user has closed
 * the dialog. Encoding reports through encodeProgressCallback, burning through write events. Both
 * phases pump pending events, which keeps the window alive and delivers clicks and pictures.
 * onWriteFinished stores the burn's result and sets m_pSignal, for which waitForBurnEnd waits.
 */
#include "editor/production/ReelforgeEncodeStatusDialog.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/rawbmp.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "base/win32/Factories.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Utilities.h"
#include "engine/api/ReelforgeError.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/EngineErrorTexts.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/ReelforgeError.h"
#include "editor/media/ReelforgeHandler.h"
#include "platform/zorv/zorv.h"

namespace med {

namespace {

using common::kiln::wx::CProjectWriteEvent;
using graphics::components::CAnimationControl;

constexpr int kMissingResource = 4;
// The engine's code of a run the user stopped.
constexpr int32_t kEngineUserAbort = 8;
constexpr int kFrameInterval = 125;
constexpr int kInactiveInterval = 1000;
constexpr int kPictureInterval = 1000;
// Below this much done an estimate says nothing.
constexpr double kFirstEstimateFraction = 0.01;
// The preview's tilt inside the monitor, a single-precision value.
constexpr float kPictureAngle = 0.145f;
// 170 of 255, about two thirds opaque, so the monitor's screen shines through the picture.
constexpr unsigned char kPictureAlpha = 0xAA;
// Every sixth picture of the engine is shown.
constexpr int kPicturesSkipped = 5;
// Pictures from 2^30 pixels on are not copied.
constexpr uint64_t kMaxPicturePixels = uint64_t(1) << 30;

using wxutil::text;

// Toward zero, kept inside int.
int truncated(double value) {
    // The negated comparisons also catch NaN, which fails every comparison and ends as 0; a plain
    // cast of NaN or of a value out of range would be undefined.
    if (!(value > INT_MIN)) return value < 0 ? INT_MIN : 0;
    if (!(value < INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

CRivazAdozezApp& services() { return *CRivazAdozezApp::getInstance(); }

// A steady clock, so that setting the system time during a job does not upset the estimate of the
// time left.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The job folder goes on every way out of the job: it may hold gigabytes.
class CJobFolder {
public:
    // GetPath() drops a file name part, which leaves the same folder that runJob puts VIDEO_TS in.
    explicit CJobFolder(const wxFileName& folder) : m_path(folder.GetPath().utf8_string()) {}
    ~CJobFolder() { remove(); }
    CJobFolder(const CJobFolder&) = delete;
    CJobFolder& operator=(const CJobFolder&) = delete;

    void remove() {
        // An empty path marks a folder already removed, so the destructor does nothing after an
        // explicit remove().
        if (m_path.empty()) return;
        std::error_code ignored;
        // Symbolic links inside are removed, never followed.
        std::filesystem::remove_all(m_path, ignored);
        m_path.clear();
    }

private:
    std::string m_path;
};

}  // namespace

// --- CReelforgeImageEvent ---

CReelforgeEncodeStatusDialog::CReelforgeImageEvent::CReelforgeImageEvent(const void* pixels, int stride, int rows)
    : wxCommandEvent(wxEVT_NULL, kImageEventId) {
    // The stride may be negative for a picture stored bottom up. It is widened to 64 bits first,
    // because the absolute value of INT_MIN does not fit an int.
    const int64_t rowBytes = std::llabs(static_cast<int64_t>(stride));
    const int64_t count = rows > 0 ? rows : 0;
    // Counted in pixels of 4 bytes: a stride of -2880 with 576 rows gives 720 * 576 = 414720.
    const uint64_t units = static_cast<uint64_t>(count) * static_cast<uint64_t>(rowBytes / 4);
    if (units >= kMaxPicturePixels) throw std::bad_alloc();
    m_nRowLength = static_cast<int>(rowBytes);
    m_nRowCount = static_cast<int>(count);
    m_pPixels = new uint32_t[units ? units : 1];
    if (!pixels) {
        std::memset(m_pPixels, 0, units * 4);
        return;
    }
    // Whole pixels only: a stride that is no multiple of 4 leaves its rest out.
    const size_t copied = static_cast<size_t>(rowBytes / 4) * 4;
    const auto* source = static_cast<const unsigned char*>(pixels);
    auto* target = reinterpret_cast<unsigned char*>(m_pPixels);
    for (int64_t row = 0; row < count; ++row) {
        // With a negative stride each row is read further down in memory but written further up,
        // so the copy is packed and runs from the top. At -2880, row 1 comes from pixels - 2880
        // and goes to target + 2880.
        std::memcpy(target + row * copied, source + row * static_cast<int64_t>(stride), copied);
    }
}

// Copies the pixels too, because each event deletes its own block and AddPendingEvent queues a
// clone that outlives the event it was given.
CReelforgeEncodeStatusDialog::CReelforgeImageEvent::CReelforgeImageEvent(const CReelforgeImageEvent& other)
    : wxCommandEvent(other), m_nRowLength(other.m_nRowLength), m_nRowCount(other.m_nRowCount) {
    const size_t units = static_cast<size_t>(m_nRowLength / 4) * static_cast<size_t>(m_nRowCount);
    m_pPixels = new uint32_t[units ? units : 1];
    std::memcpy(m_pPixels, other.m_pPixels, units * 4);
}

CReelforgeEncodeStatusDialog::CReelforgeImageEvent::~CReelforgeImageEvent() { delete[] m_pPixels; }

// The caller owns the returned bitmap. An empty picture gives a bitmap without pixels written,
// which showPicture rejects after the conversion.
wxBitmap* CReelforgeEncodeStatusDialog::CReelforgeImageEvent::toBitmap() const {
    const int width = m_nRowLength / 4;
    auto* bitmap = new wxBitmap(width, m_nRowCount, 32);
    if (width <= 0 || m_nRowCount <= 0) return bitmap;
    wxAlphaPixelData data(*bitmap);
    if (!data) return bitmap;
    const auto* source = reinterpret_cast<const unsigned char*>(m_pPixels);
    wxAlphaPixelData::Iterator rowStart(data);
    for (int y = 0; y < m_nRowCount; ++y) {
        wxAlphaPixelData::Iterator pixel = rowStart;
        for (int x = 0; x < width; ++x, ++pixel, source += 4) {
            pixel.Blue() = source[0];
            pixel.Green() = source[1];
            pixel.Red() = source[2];
            pixel.Alpha() = source[3];
        }
        // Steps by the bitmap's own row distance, which need not equal the width just walked; the
        // source has no gaps between its rows.
        rowStart.OffsetY(data, 1);
    }
    return bitmap;
}

// --- CReelforgeEncodeStatusDialog ---

wxBEGIN_EVENT_TABLE(CReelforgeEncodeStatusDialog, wxDialog)
    EVT_BUTTON(XRCID("AbortButton"), CReelforgeEncodeStatusDialog::onAbort)
    EVT_BUTTON(XRCID("OpenFolderButton"), CReelforgeEncodeStatusDialog::onOpenFolder)
wxEND_EVENT_TABLE()

CReelforgeEncodeStatusDialog::CReelforgeEncodeStatusDialog(wxWindow* parent) : m_clock(steadySeconds) {
    // Fills this dialog from the resource. It must come first, since the lookups below find their
    // controls only among the children it creates.
    if (!wxXmlResource::Get()->LoadDialog(this, parent, "med.ReelforgeEncodeStatusDialog"))
        throw CError(kMissingResource, "Could not load the dialog \"med.ReelforgeEncodeStatusDialog\"");
    m_pAnimations[0] = createAnimationControl("AnimationPanel1");
    m_pAnimations[1] = createAnimationControl("AnimationPanel2");
    m_pAnimations[2] = createAnimationControl("AnimationPanel3");
    // The third panel shows how the job ended, so its animation plays once.
    m_pAnimations[2]->setRepeat(false);
    Bind(common::kiln::wx::wxEVT_KILN_WRITE_PROGRESS, &CReelforgeEncodeStatusDialog::onWriteProgress, this);
    Bind(common::kiln::wx::wxEVT_KILN_WRITE_STARTED, &CReelforgeEncodeStatusDialog::onWriteStarted, this);
    Bind(common::kiln::wx::wxEVT_KILN_WRITE_FINISHED, &CReelforgeEncodeStatusDialog::onWriteFinished, this);
    m_nPictureCounter = 0;
    m_pSignal = peru::createSignal();
    m_pGauge = dynamic_cast<wxGauge*>(FindWindow(XRCID("ProgressBar")));
    m_pProgressLabel = dynamic_cast<wxStaticText*>(FindWindow(XRCID("ProgressLabel")));
    m_pMessageLabel = dynamic_cast<wxStaticText*>(FindWindow(XRCID("MessageLabel")));
    m_pTimeLabel = dynamic_cast<wxStaticText*>(FindWindow(XRCID("TimeRemainingLabel")));
    // Checked once here, so the other methods use these pointers without a test. ResultLabel and
    // OpenFolderButton may be absent; showResult tests for them.
    if (!m_pGauge || !m_pProgressLabel || !m_pMessageLabel || !m_pTimeLabel || !FindWindow(XRCID("AbortButton")))
        throw CError(kMissingResource, "The dialog \"med.ReelforgeEncodeStatusDialog\" lacks a control");
    m_bAbortRequested = m_bErasing = m_bFinished = false;
    // Needs the animations and the message label set above, as it writes to them.
    setState(kIdle);
}

CReelforgeEncodeStatusDialog::~CReelforgeEncodeStatusDialog() { m_pSignal = nullptr; }

CAnimationControl* CReelforgeEncodeStatusDialog::createAnimationControl(const char* panelName) {
    auto* panel = dynamic_cast<wxPanel*>(FindWindow(XRCID(panelName)));
    if (!panel) throw CError(kMissingResource, wxString::Format("The dialog lacks \"%s\"", panelName));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    panel->SetSizer(sizer);
    auto* control = new CAnimationControl(panel);
    sizer->Add(control, 1, wxEXPAND, 0);
    // Only a first filling: setState(kIdle) at the end of the constructor replaces it with the
    // inactive animation.
    control->setAnimation(CSkinManager::getInstance()->getAnimation("burnfailed.anm", kFrameInterval));
    control->start();
    panel->Layout();
    return control;
}

// The index counts from 1, like the panel names; any other than 1 to 3 gives null.
CAnimationControl* CReelforgeEncodeStatusDialog::getAnimationControl(int index) const {
    return index >= 1 && index <= 3 ? m_pAnimations[index - 1] : nullptr;
}

// Optional: with no handler set, runJob takes the one from reelforgeHandler().
void CReelforgeEncodeStatusDialog::setReelforgeHandler(const peru::P<CReelforgeHandler>& handler) {
    m_pReelforgeHandler = handler;
}

// runJob calls this with the drive's own kind and target, replacing whatever was set before the
// run.
void CReelforgeEncodeStatusDialog::setDestination(int driveKind, const wxString& target) {
    m_nDriveKind = driveKind;
    m_sTarget = target;
}

// For an image file /media/out/film.iso this is /media/out; a folder target is returned as it is.
wxString CReelforgeEncodeStatusDialog::getResultFolder() const {
    if (m_sTarget.empty()) return wxString();
    return m_nDriveKind == ZORV_DRIVE_IMAGE_FILE ? wxFileName(m_sTarget).GetPath() : m_sTarget;
}

// Each working state lights one panel: the first for encoding, the second for erasing or writing,
// the third for the outcome. The others get the inactive animation. An unknown state is treated as
// idle, with an empty message.
void CReelforgeEncodeStatusDialog::setState(int state) {
    CSkinManager* skin = CSkinManager::getInstance();
    const peru::P<graphics::components::CAnimation> inactive = skin->getAnimation("inactive.anm", kInactiveInterval);
    const char* wanted[3] = {nullptr, nullptr, nullptr};
    const bool image = m_nDriveKind == ZORV_DRIVE_IMAGE_FILE, folder = m_nDriveKind == ZORV_DRIVE_FOLDER;
    wxString message;
    switch (state) {
        case kPreparing:
            wanted[0] = "preparing.anm";
            message = text("med.CReelforgeEncodeStatusDialog.encoding", "encoding the DVD");
            break;
        case kWriting:
            wanted[1] = "burn.anm";
            if (image) message = text("med.CReelforgeEncodeStatusDialog.writingimage", "writing the image file");
            else if (folder) message = text("med.CReelforgeEncodeStatusDialog.writingfolder", "writing the VIDEO_TS folder");
            else message = text("med.CReelforgeEncodeStatusDialog.writingdisc", "writing disc");
            break;
        case kSuccess:
            wanted[2] = "burndone.anm";
            if (image) message = text("med.CReelforgeEncodeStatusDialog.imagewritten", "image file written");
            else if (folder) message = text("med.CReelforgeEncodeStatusDialog.folderwritten", "VIDEO_TS folder written");
            else message = text("med.CReelforgeEncodeStatusDialog.burnsuccess", "burning successful");
            break;
        case kFailure:
            wanted[2] = "burnfailed.anm";
            if (image) {
                message = text("med.CReelforgeEncodeStatusDialog.imagefailed", "writing the image file failed");
            } else if (folder) {
                message = text("med.CReelforgeEncodeStatusDialog.folderfailed", "writing the VIDEO_TS folder failed");
            } else {
                message = text("med.CReelforgeEncodeStatusDialog.burnfailed", "burning failed");
            }
            break;
        case kErasing:
            wanted[1] = "erase_disc.anm";
            message = text("med.CReelforgeEncodeStatusDialog.erasedisc", "erasing disc");
            break;
        default:
            state = kIdle;
            break;
    }
    for (int i = 0; i < 3; ++i) {
        const peru::P<graphics::components::CAnimation> animation =
            wanted[i] ? skin->getAnimation(wanted[i], kFrameInterval) : inactive;
        // onWriteProgress comes here with every event; an animation already in place is left
        // running instead of being set and started again.
        if (m_pAnimations[i]->getAnimation() != animation) {
            m_pAnimations[i]->setAnimation(animation);
            m_pAnimations[i]->start();
        }
    }
    m_pMessageLabel->SetLabel(message);
    m_nState = state;
}

// Looked up on first use and kept. A missing handler raises an error rather than giving null, so
// callers can use the reference unchecked.
IKilnHandler& CReelforgeEncodeStatusDialog::kilnHandler() {
    if (!m_pKilnHandler) m_pKilnHandler = peru::tryCast<IKilnHandler>(services().getKilnHandler());
    if (!m_pKilnHandler) throw CError(18, "no burn handler");
    return *m_pKilnHandler;
}

bool CReelforgeEncodeStatusDialog::run(int drive, double speed, const wxString& jobXml, const wxString& title,
                                       bool addMenu) {
    // Errors of the engine leave this method for the caller to handle. Their clauses stand first,
    // so that no broader one below can take them. Everything else is logged, kept in m_failure and
    // answered with false.
    m_failure = nullptr;
    try {
        return runJob(drive, speed, jobXml, title, addMenu);
    } catch (const CReelforgeError&) {
        throw;
    } catch (const reelforge::IError&) {
        throw;
    } catch (const reelforge::IError*) {
        // The engine's error is also caught as a pointer, since a handler for a reference does not
        // match a thrown pointer.
        throw;
    } catch (const IError& e) {
        m_failure = std::current_exception();
        services().logException(wxString::FromUTF8(e.getString() ? e.getString() : ""));
    } catch (const std::exception& e) {
        m_failure = std::current_exception();
        services().logException(wxString::FromUTF8(e.what()));
    } catch (...) {
        m_failure = std::current_exception();
        services().logException("unknown error");
    }
    // An exception during the erase skips the reset in runJob; left set, the flag would make the
    // next job's writing appear as erasing.
    m_bErasing = false;
    return false;
}

bool CReelforgeEncodeStatusDialog::runJob(int drive, double speed, const wxString& jobXml, const wxString& title,
                                          bool addMenu) {
    IKilnHandler& kiln = kilnHandler();
    const int64_t capacity = kiln.getFreeBytesOnDisc(drive);
    m_sBurnFailure.clear();

    // Read from the drive for each job, because the messages and the result line depend on the
    // kind of target.
    setDestination(kiln.getDriveKind(drive), kiln.getDriveTarget(drive));

    const wxFileName job = services().getUniqueTempPath();
    // Stands before the folders are created, so that an exception from there on still removes
    // them.
    CJobFolder jobFolder(job);
    const wxString videoTs = job.GetPath() + wxFILE_SEP_PATH + "VIDEO_TS";
    createDirectoryIfNotExists(videoTs);
    createDirectoryIfNotExists(job.GetPath() + wxFILE_SEP_PATH + "AUDIO_TS");

    m_dStartTime = m_clock();

    const wxString output = toFileUri(videoTs);
    peru::P<CReelforgeHandler> engine = m_pReelforgeHandler ? m_pReelforgeHandler : reelforgeHandler();
    setState(kPreparing);
    // Returns when the run is over. Until then the engine reports to encodeProgressCallback with
    // this dialog as the user pointer, and those reports keep the window alive.
    const int encoded = engine->encode(jobXml.utf8_string().c_str(), "file:///", output.utf8_string().c_str(), capacity,
                                       &CReelforgeEncodeStatusDialog::encodeProgressCallback,
                                       title.utf8_string().c_str(), addMenu, this);

    bool written = false;
    if (encoded == 1) {
        // Done before the write, as the whole folder is handed to the burn project.
        removeForeignFiles(videoTs);
        bool erased = true;
        if (!kiln.isDiscEmpty(drive) && kiln.isDiscErasable(drive)) {
            // Erasing and writing send the same events; onWriteStarted and onWriteProgress tell
            // them apart by this flag.
            m_bErasing = true;
            // An erase that cannot start, or ends failed, leaves a disc that takes no write.
            erased = kiln.eraseDisc(drive, this, speed) && waitForBurnEnd();
            m_bErasing = false;
            kiln.closeTray(drive);
        }
        // After a failed erase nothing is written, and m_sBurnFailure still holds any reason the
        // erase gave.
        if (erased && kiln.writeVideoTS(drive, job, this, speed, title)) written = waitForBurnEnd();
        setState(written ? kSuccess : kFailure);
        // A burn that failed, rather than one the user stopped, says why.
        if (!written && !m_sBurnFailure.empty()) {
            // setState must have run already: the label now holds the failure line for this kind
            // of target, and the reason goes below it.
            showOutcome(m_pMessageLabel->GetLabel() + ":\n" + m_sBurnFailure);
        }
    } else {
        setState(kFailure);
        wxString message = text("med.CReelforgeEncodeStatusDialog.processaborted", "process aborted");
        // A run that failed, rather than one the user stopped, says why, and the log keeps all of it.
        // A missing theme never reached the engine: its last error is an earlier job's.
        const CReelforgeError error = encoded == 0 ? engine->lastError() : CReelforgeError(nullptr);
        // Code 0 and the user's stop leave the bare message, with nothing logged.
        if (error.getCode() != 0 && error.getCode() != kEngineUserAbort) {
            logReelforgeClientError(error, &services());
            wxString reason = wxString::FromUTF8(error.getWhat());
            if (reason.empty()) reason = wxString::FromUTF8(error.getString());
            if (!reason.empty()) message += ":\n" + reason;
        }
        showOutcome(message);
    }
    // Removed now and not at the end of the scope, because ShowModal below lasts until the user
    // closes the window and the files would fill the disk all that time.
    jobFolder.remove();

    // Turns the abort button into the close button: onAbort ends the dialog only with this set, so
    // it must precede ShowModal.
    m_bFinished = true;
    if (auto* button = dynamic_cast<wxButton*>(FindWindow(XRCID("AbortButton"))))
        button->SetLabel(text("med.CReelforgeEncodeStatusDialog.closebutton", "&Close"));
    m_pProgressLabel->SetLabel(wxString());
    // A full bar says done: a run stopped or failed keeps the bar where it stopped.
    if (written) m_pGauge->SetValue(m_pGauge->GetRange());
    if (written) showResult();
    Layout();
    // The window was shown without a modal loop during the job; this loop keeps the outcome on
    // screen until onAbort ends it.
    ShowModal();
    return written;
}

// Serves the erase and the write in turn, so the signal is reset before returning; left set, it
// would end the next wait at once.
bool CReelforgeEncodeStatusDialog::waitForBurnEnd() {
    m_bBurnSucceeded = false;
    while (!m_pSignal->isSet()) {
        mpl::waitForPendingEvents();
        if (m_pSignal->isSet()) break;
        // onWriteFinished runs inside the pump above, so this wait only keeps the loop from
        // spinning.
        m_pSignal->wait(10);
    }
    m_pSignal->reset();
    return m_bBurnSucceeded;
}

void CReelforgeEncodeStatusDialog::removeForeignFiles(const wxString& folder) {
    wxArrayString files;
    {
        wxLogNull quiet;
        // The list is complete before the first removal, so deleting does not disturb the
        // directory walk.
        wxDir::GetAllFiles(folder, &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    }
    for (const wxString& file : files) {
        const wxString name = wxFileName(file).GetFullName();
        // VTS_01_1.VOB and VIDEO_TS.IFO stay, while a notes.txt goes. The comparison is
        // case-sensitive.
        if (name.StartsWith("VTS") || name.StartsWith("VID")) continue;
        wxLogNull quiet;
        wxRemoveFile(file);
    }
}

// The engine goes on at 1 and stops at 0. A report without data has nothing to show and lets it go
// on.
int CReelforgeEncodeStatusDialog::encodeProgressCallback(void* user, const SProgressInfo* info) {
    auto* dialog = static_cast<CReelforgeEncodeStatusDialog*>(user);
    if (!dialog || !info) return 1;
    try {
        return dialog->onEncodeProgress(*info);
    } catch (...) {
        // Nothing may unwind through the engine: the job stops instead.
        dialog->m_bAbortRequested = true;
        return 0;
    }
}

// Kind 3 brings a picture and then updates the progress like kind 0; any other kind only gets the
// answer whether to go on.
int CReelforgeEncodeStatusDialog::onEncodeProgress(const SProgressInfo& info) {
    if (!IsShown()) Show(true);
    if (info.kind == 3) {
        // The counter passes 1 to 5 without effect; at 6 it returns to 0 and the picture is used.
        if (++m_nPictureCounter > kPicturesSkipped) {
            m_nPictureCounter = 0;
            if (info.picture && info.rows > 0 && info.rowStep != 0) {
                // The event copies the pixels, so the engine's buffer is not needed after this
                // call. The pump at the end of this method delivers it to ProcessEvent.
                CReelforgeImageEvent event(info.picture, info.rowStep, info.rows);
                AddPendingEvent(event);
            }
        }
    } else if (info.kind != 0) {
        return m_bAbortRequested ? 0 : 1;
    }

    setGauge(info.progress);
    const wxString percent = wxString::Format("%d%%", truncated(info.progress * 100.0));
    // Many reports share one percentage; comparing first spares a new layout for each of them.
    if (m_pProgressLabel->GetLabel() != percent) {
        m_pProgressLabel->SetLabel(percent);
        m_pProgressLabel->GetParent()->Layout();
    }

    const double now = m_clock();
    // A negative start time means that no clock is running yet, so the first report starts it.
    if (m_dStartTime < 0.0) m_dStartTime = now;
    const wxString remaining = remainingTimeText(info.progress, now - m_dStartTime);
    if (m_pTimeLabel->GetLabel() != remaining) {
        m_pTimeLabel->SetLabel(remaining);
        m_pTimeLabel->GetParent()->Layout();
    }

    // Must come before the answer: a click on the abort button is handled in here and then stops
    // the engine with this very report.
    mpl::waitForPendingEvents();
    return m_bAbortRequested ? 0 : 1;
}

// Assumes that the rest goes at the average pace so far: 25% done after 300 seconds leaves 300 *
// 0.75 / 0.25 = 900 seconds, shown as 15 minutes. A fraction that is NaN also gives the empty
// text.
wxString CReelforgeEncodeStatusDialog::remainingTimeText(double fraction, double elapsed) {
    // Nothing to go by before the first percent.
    if (!(fraction >= kFirstEstimateFraction)) return wxString();
    // The work so far tells the pace of the rest; every report refines it.
    const double seconds = fraction >= 1.0 ? 0.0 : std::max(0.0, elapsed) * (1.0 - fraction) / fraction;
    // Whole minutes, rounded down: 59 seconds are less than a minute, 119 seconds still one
    // minute.
    const int minutes = truncated(seconds) / 60;
    if (minutes <= 0)
        return text("med.CReelforgeEncodeStatusDialog.remainingtime.lessthanminute", "less than a minute");
    if (minutes == 1) return text("med.CReelforgeEncodeStatusDialog.remainingtime.oneminute", "one minute remaining");
    wxString remaining = text("med.CReelforgeEncodeStatusDialog.remainingtime", "%MINUTES% minutes remaining");
    remaining.Replace("%MINUTES%", wxString::Format("%d", minutes));
    return remaining;
}

// Keeps the value between 0 and the range: with a range of 100, 0.456 gives 45 and 1.2 gives 100.
// Negative fractions and NaN pass neither test and give 0.
void CReelforgeEncodeStatusDialog::setGauge(double fraction) {
    const int range = m_pGauge->GetRange();
    const double scaled = range * fraction;
    int value = 0;
    if (scaled >= range) {
        value = range;
    } else if (scaled > 0) {
        value = static_cast<int>(scaled);
    }
    m_pGauge->SetValue(value);
}

// The picture event has the type wxEVT_NULL, which no event table entry serves, so it is picked
// out here by its id. The cast confirms the class, as another event could carry the same id.
bool CReelforgeEncodeStatusDialog::ProcessEvent(wxEvent& event) {
    if (event.GetId() == kImageEventId) {
        if (auto* picture = dynamic_cast<CReelforgeImageEvent*>(&event)) {
            showPicture(*picture);
            return true;
        }
    }
    return wxDialog::ProcessEvent(event);
}

// Draws the tilted, half-transparent picture onto a copy of the skin's monitor and makes that the
// single frame of the first panel's animation.
void CReelforgeEncodeStatusDialog::showPicture(const CReelforgeImageEvent& event) {
    peru::P<CSkinManagerBitmap> monitor = CSkinManager::getInstance()->getBitmap("monitor.png");
    wxImage picture;
    {
        // toBitmap hands over ownership; the bitmap is freed as soon as the image is made from it.
        std::unique_ptr<wxBitmap> bitmap(event.toBitmap());
        picture = bitmap->ConvertToImage();
    }
    if (!picture.IsOk() || picture.GetWidth() <= 0 || picture.GetHeight() <= 0) return;
    rescaleImageKeepingAspect(picture, wxSize(kPictureWidth, kPictureHeight));
    // The angle is in radians, about 8.3 degrees. The result is larger than the picture, since it
    // has to hold the turned corners.
    picture = picture.Rotate(static_cast<double>(kPictureAngle),
                             wxPoint(picture.GetWidth() / 2, picture.GetHeight() / 2), true, nullptr);
    // Without an alpha channel GetAlpha() would return null and the loop below would have nothing
    // to write to.
    if (!picture.HasAlpha()) picture.SetAlpha();
    const int pixels = picture.GetWidth() * picture.GetHeight();
    const unsigned char* rgb = picture.GetData();
    unsigned char* alpha = picture.GetAlpha();
    for (int i = 0; i < pixels; ++i, rgb += 3) {
        // The corners the rotation leaves empty are black.
        alpha[i] = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0 ? 0 : kPictureAlpha;
    }
    // Negative when the turned picture is wider than the screen: 20 pixels too many give -10, so
    // the overhang is shared by both sides.
    const int dx = (kPictureWidth - picture.GetWidth()) / 2;
    const int dy = (kPictureHeight - picture.GetHeight()) / 2;

    // Goes through an image to get pixels of its own; drawing on the skin's bitmap would leave
    // each picture on the monitor for the next.
    auto* frame = new wxBitmap(monitor->getBitmap()->ConvertToImage());
    {
        // The block ends the drawing context, which must let go of the bitmap before the animation
        // uses it.
        wxMemoryDC dc(*frame);
        // The tilt widens the picture: its corners stay on the screen, off the bezel.
        dc.SetClippingRegion(kPictureX, kPictureY, kPictureWidth, kPictureHeight);
        dc.DrawBitmap(wxBitmap(picture), kPictureX + dx, kPictureY + dy, true);
    }
    m_pAnimations[0]->setAnimationFrames({frame}, kPictureInterval, true);
}

void CReelforgeEncodeStatusDialog::onWriteStarted(CProjectWriteEvent&) {
    setState(m_bErasing ? kErasing : kWriting);
    // Erasing and writing each count from nothing, not on from the encoding's full bar.
    setGauge(0.0);
    m_pProgressLabel->SetLabel("0%");
}

void CReelforgeEncodeStatusDialog::onWriteProgress(CProjectWriteEvent& event) {
    setState(m_bErasing ? kErasing : kWriting);
    const double fraction = event.getProgress();
    setGauge(fraction);
    m_pProgressLabel->SetLabel(wxString::Format("%d%%", truncated(fraction * 100.0)));
    // No pump of its own: the burn events arrive only through the wait's pump,
    // and pumping again here would nest one level per queued event.
}

void CReelforgeEncodeStatusDialog::showOutcome(const wxString& message) {
    m_pMessageLabel->SetLabel(message);
    if (!message.Contains("\n")) return;
    // The label keeps the one line it was made with: a reason below would be cut off. It takes
    // the room of its lines, wrapped only beyond a width a screen shows whole.
    const int widest = FromDIP(800);
    // The best size is cached from the earlier text and has to be worked out again.
    m_pMessageLabel->InvalidateBestSize();
    if (m_pMessageLabel->GetBestSize().GetWidth() > widest) {
        m_pMessageLabel->Wrap(widest);
        m_pMessageLabel->InvalidateBestSize();
    }
    // The sizer grants no less than the minimum size, so this has to be set before SetSizeHints
    // fits the window to its content.
    m_pMessageLabel->SetMinSize(m_pMessageLabel->GetBestSize());
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Layout();
    CentreOnParent();
}

void CReelforgeEncodeStatusDialog::onWriteFinished(CProjectWriteEvent& event) {
    // A cancelled job counts as not succeeded, whatever its success flag says.
    m_bBurnSucceeded = event.isSuccess() && !event.isCancelled();
    m_sBurnFailure = event.getReason();
    // The event's own reason comes first, the text of the error code second. With neither, the
    // string stays empty and runJob shows no reason.
    if (m_sBurnFailure.empty() && event.getError() != 0) m_sBurnFailure = common::kiln::wx::CKiln::errorText(event.getError());
    // Set last, since it ends the wait after which runJob reads the result and the reason.
    m_pSignal->set();
}

void CReelforgeEncodeStatusDialog::showResult() {
    if (m_nDriveKind == ZORV_DRIVE_BURNER || m_sTarget.empty()) return;
    wxString where;
    if (m_nDriveKind == ZORV_DRIVE_IMAGE_FILE) {
        where = text("med.CReelforgeEncodeStatusDialog.imagelocation", "Saved as %PATH%");
        where.Replace("%PATH%", m_sTarget);
    } else {
        // DirName takes the last part as a directory too, so /media/out becomes
        // /media/out/VIDEO_TS.
        wxFileName videoTs = wxFileName::DirName(m_sTarget);
        videoTs.AppendDir("VIDEO_TS");
        where = text("med.CReelforgeEncodeStatusDialog.folderlocation", "Saved in %PATH%");
        where.Replace("%PATH%", videoTs.GetPath());
    }
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(XRCID("ResultLabel")))) {
        label->SetLabel(where);
        // A long path is shortened in the middle: the whole of it on hovering.
        label->SetToolTip(where);
        label->Show();
    }
    if (auto* button = dynamic_cast<wxButton*>(FindWindow(XRCID("OpenFolderButton")))) {
        button->SetLabel(text("med.CReelforgeEncodeStatusDialog.openfolder", "Open &folder"));
        button->Show();
    }
    // Comes after both controls are shown, because a sizer leaves hidden windows out of its size.
    if (GetSizer()) GetSizer()->SetSizeHints(this);
}

void CReelforgeEncodeStatusDialog::onOpenFolder(wxCommandEvent&) {
    // The desktop's own file manager.
    const wxString folder = getResultFolder();
    if (!folder.empty()) openWithDesktop(folder);
}

void CReelforgeEncodeStatusDialog::onAbort(wxCommandEvent&) {
    if (m_bFinished) {
        if (IsModal()) EndModal(wxID_OK);
    } else {
        // The next report to the engine answers 0 because of this flag, which ends the encoding.
        m_bAbortRequested = true;
    }
}

}  // namespace med
