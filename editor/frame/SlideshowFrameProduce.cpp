// The produce command: the output wizard, then a video file through the
// encoder graphs or a DVD through the engine and the burner; and the engine
// job of the preview, written the same way.
#include "editor/frame/FrameProduce.h"

#include <algorithm>
#include <exception>
#include <string>

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/io/URIPath.h"
#include "base/object/Cast.h"
#include "editor/frame/SlideshowEditorFrame.h"
#include "editor/plugins/ExtraParams.h"
#include "editor/plugins/PluginItem.h"
#include "editor/plugins/PluginManager.h"
#include "editor/project/MusicManager.h"
#include "editor/shell/Error.h"
#include "editor/shell/Mutestart2.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/TracklistWriter.h"
#include "editor/shell/Utilities.h"
#include "editor/timeline/TrackListBox.h"
#include "editor/media/ReelforgeWriter.h"
#include "editor/production/BitrateCalculator.h"
#include "editor/production/EncodeStatusDialog.h"
#include "editor/production/EncodeWizard.h"
#include "editor/production/FinishedEncodingDialog.h"
#include "editor/production/ReelforgeEncodeStatusDialog.h"
#include "editor/production/StreamSettings.h"
#include "editor/production/mge/Error.h"
#include "editor/production/profile/MediaFormats.h"

namespace med {

namespace {

// Carried by each CError thrown directly in this file, for a state the user did not cause: no job
// writer, no wizard or an incomplete profile. Failures around the encoder graph use mge::CError
// with its own codes.
constexpr int32_t kUnexpectedCode = 2;
// Both stream records name their files by absolute URIs.
constexpr const char* kBaseUri = "file:///";
// Compared with the type of the profile's first audio entry, to choose between the two MPEG-2
// muxers in produceFile.
constexpr int kAc3AudioType = 3;
constexpr int kFadeIndex = 100;
// The upper limit of a fade. writePictureSide shortens it for a show that lasts less than twice
// this long.
constexpr double kFadeDuration = 1.0;

peru::P<peru::IURI> fileUri(const wxString& path) { return peru::pathToURI(wxutil::toPeruString(path)); }

std::string utf8(const wxString& text) { return text.utf8_string(); }

// The encoder's plug-ins stay loaded as long as the context lives.
class CGraphContext {
public:
    // The pointer starts as null, so if plexo_create leaves it unset the destructor has nothing to
    // destroy.
    CGraphContext() { plexo_create(&m_pContext); }
    ~CGraphContext() {
        if (m_pContext) plexo_destroy(m_pContext);
    }
    // A copy would hold the same context and destroy it a second time.
    CGraphContext(const CGraphContext&) = delete;
    CGraphContext& operator=(const CGraphContext&) = delete;
    PlexoContext* get() const { return m_pContext; }

private:
    PlexoContext* m_pContext = nullptr;
};

}  // namespace

// The defaults call the real guard, plug-in loader, graph builder and dialogs. Each one is a
// replaceable callable, so the produce commands can run with other steps in place of these.
SProduceHooks::SProduceHooks()
    : makeAutoplayGuard([](const wxString& path) -> peru::P<peru::IBase> {
          return peru::makeObject<cap::CMutestart2>(path);
      }),
      loadPluginModule([](PlexoContext* context, const char* module) { plexo_loadPluginModule(context, module); }),
      build([](mge::IGraphBuilder& builder, const mge::VideoStreams& video, const mge::AudioStreams& audio) {
          return builder.build(video, audio);
      }),
      runFileDialog([](CEncodeStatusDialog& dialog, mge::IGraphBuilder* builder, mge::IEncoder* encoder,
                       const wxString& path) { return dialog.run(builder, encoder, path); }),
      runDiscDialog([](CReelforgeEncodeStatusDialog& dialog, int drive, double speed, const wxString& job,
                       const wxString& title, bool addMenu) {
          return dialog.run(drive, speed, job, title, addMenu);
      }) {}

// Built at the first call and shared from then on. The reference is mutable, so a hook changed
// here stays changed for each later produce command.
SProduceHooks& produceHooks() {
    static SProduceHooks hooks;
    return hooks;
}

// Returns a wizard that is set up but has neither pages nor been shown. The caller builds the
// pages, runs it and has to Destroy it, as onProduce does.
CEncodeWizard* CSlideshowEditorFrame::runEncodeWizard() {
    auto* wizard = new CSlideshowEncodeWizard(this, m_pTrackList ? m_pTrackList->getTotalDuration() : 0.0);
    // An image of the disc and the disc are named after the project.
    if (getProjectFile().IsOk()) wizard->setProjectName(getProjectFile().GetName());
    wizard->setProjectDiscTitle(m_pSlideDuration->getDiscTitle());
    // The job the movie is made of tells how much of it stands still; without
    // one the size is reckoned as for a moving show.
    try {
        // The whole job, fades and music included, is written just to be measured. Only a CError
        // is swallowed; other exceptions leave this method.
        wizard->setStillTime(stillTimeOfJob(getJobXml()));
    } catch (const CError&) {
    }
    return wizard;
}

// Gives null when the plug-in manager is of another type or has no such plug-in. writePictureSide
// then leaves the fades out instead of failing.
peru::P<CPluginItem> CSlideshowRivazAdozezFrame::fadeFilter() {
    auto* plugins = peru::tryCast<CPluginManager>(m_pApp->getPluginManager());
    return plugins ? plugins->getSpecialUse100() : nullptr;
}

// Writes the time line and, if the project asks for it, a fade at each end of the movie. The
// preview job, the disc job and the picture half of a file job all pass through here, so they fade
// alike.
void CSlideshowRivazAdozezFrame::writePictureSide(ITracklistWriter* writer) {
    m_pTrackList->writeTracks(writer);
    if (!isGlobalFadeInOut()) return;
    const peru::P<CPluginItem> fade = fadeFilter();
    // Read after writeTracks, because the writer knows its duration only from what was written
    // into it.
    const double total = writer->getDuration();
    if (!fade || total <= 0.0) return;
    // As long as the music's own fades, so that picture and sound go together;
    // a very short show fades out where its fade-in ends.
    const double length = std::min(kFadeDuration, total / 2.0);
    // The set shares its values with the plug-in, which writes them.
    const peru::P<IExtraParams> params = fade->createExtraParams();
    auto* set = peru::tryCast<CExtraParamsImpl>(params);
    const peru::P<CExtraParamsValue> value = set ? set->getValueByName("fadein") : nullptr;
    auto* fadeIn = dynamic_cast<CExtraParamsStringValue*>(value.get());
    if (fadeIn) fadeIn->setValue("true");
    // With a total of 10 the length is 1, so the fades cover 0 to 1 and 9 to 10. With a total of
    // 1.5 the length is 0.75, and they cover 0 to 0.75 and 0.75 to 1.5, meeting without overlap.
    writer->writeTransition(fade.get(), 0.0, length, kFadeIndex);
    // Has to stand between the two writes. The value is shared with the plug-in, so left at "true"
    // it would turn the closing fade into a fade-in as well.
    if (fadeIn) fadeIn->setValue("false");
    // Ends with the movie: an entry past its end makes the engine draw the
    // movie that much longer than the time line.
    writer->writeTransition(fade.get(), total - length, length, kFadeIndex);
}

// Puts picture and sound into one job, unlike produceFile, which writes a separate job for each
// side.
wxString CSlideshowRivazAdozezFrame::getJobXml() {
    peru::P<ITracklistWriter> writer = createJobWriter();
    if (!writer) throw CError(kUnexpectedCode, "no job writer");
    // A picture gone since it was read plays as "File not found" too.
    m_pTrackList->findMissingFiles();
    writePictureSide(writer.get());
    // Without music nothing is cleared, and the sound side stays as writePictureSide left it.
    if (m_pMusicManager->getCount() > 0) {
        // The music takes the sound side; clips' own sound stays over it.
        writer->clearAudioTrack(false);
        m_pMusicManager->writeItems(writer.get());
    }
    return writer->getXML();
}

void CSlideshowRivazAdozezFrame::onProduce(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        // An autosave during production would end with Enable(true) and open the frame to input
        // underneath the encoding dialog.
        stopAutosaveTimer();
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        CEncodeWizard* wizard = nullptr;
        // Every way out, failures included, gets the timer back.
        auto closing = [&] {
            // The pointer is set to null after this, because closing can run twice: if it throws
            // inside the try block, the handler below calls it again.
            if (wizard) wizard->Destroy();
            wizard = nullptr;
            // A wxTimer may be started from the main thread only.
            if (wxThread::IsMain()) restartAutosaveTimer();
        };
        try {
            if (!confirmMissingFiles()) {
                closing();
                return;
            }
            wxFileName guardPath = m_pApp->getProgramDir();
            guardPath.SetFullName("Mutestart2.exe");
            // Kept in a local of the try block, so the guard lives through the wizard and the
            // whole production and is released on success and failure alike.
            const peru::P<peru::IBase> guard = produceHooks().makeAutoplayGuard(guardPath.GetFullPath());
            wizard = runEncodeWizard();
            if (!wizard) throw CError(kUnexpectedCode, "no encode wizard");
            wizard->buildPages();
            // The wizard is not destroyed when its window is done: produceDisc and produceFile
            // still read their choices from it, and closing removes it afterwards.
            if (wizard->run()) {
                if (wizard->isDiscOutput()) produceDisc(*wizard);
                else produceFile(*wizard);
            }
            closing();
        } catch (...) {
            closing();
            throw;
        }
    });
}

// Returns true when nothing is missing or the user answers Yes. Any other answer ends the produce
// command before the wizard is made.
bool CSlideshowRivazAdozezFrame::confirmMissingFiles() {
    wxArrayString missing = m_pTrackList ? m_pTrackList->findMissingFiles() : wxArrayString();
    // The music plays as silence in place of a missing file.
    for (const wxString& path : m_pMusicManager->findMissingFiles()) missing.Add(path);
    if (missing.empty()) return true;
    wxString message = peru::localizeToWx("med.CSlideshowRivazAdozezFrame.missingfiles",
                                          "Files not found: %COUNT%\n\n%FILENAMES%\n\nThe movie shows \"File not "
                                          "found\" in their place. Do you want to go on?");
    // The count goes in before the names, so a file name that happens to contain %COUNT% is shown
    // unchanged.
    message.Replace("%COUNT%", wxString::Format("%d", int(missing.size())));
    message.Replace("%FILENAMES%", wxJoin(missing, '\n', 0));
    wxMessageDialog box(this, message,
                        peru::localizeToWx("med.CSlideshowRivazAdozezFrame.missingfiles.title", "Missing files"),
                        wxYES_NO | wxICON_WARNING);
    return box.ShowModal() == wxID_YES;
}

// Takes the choices out of the wizard, stores those that outlast this run, writes one job with
// picture and sound and hands it to the disc dialog. The frame is disabled meanwhile and enabled
// again on both ways out.
void CSlideshowRivazAdozezFrame::produceDisc(CEncodeWizard& wizard) {
    Enable(false);
    try {
        const int drive = wizard.getDriveIndex();
        const double speed = wizard.getWriteSpeed();
        const wxString title = wizard.getDiscTitle();
        const bool addMenu = wizard.isAddMenuChecked();
        m_pApp->setLastDiscTitle(title);
        m_pApp->setLastAddMenuState(addMenu);
        keepDiscTitle(wizard.getDiscTitleToKeep());
        // The writers take the project's norm: the one chosen now is the project's from here on.
        const int norm = wizard.getTvNorm();
        if (norm != m_pApp->getTvNorm()) {
            // Must happen before createJobWriter below, or the disc would be written in the old
            // norm. writeProject saves the norm, so changing it also leaves the project with
            // unsaved changes.
            m_pApp->setTvNorm(norm);
            markModified();
            if (m_pPlayerPanel && mainFrameHooks().displayAspect)
                m_pPlayerPanel->setAspectRatio(mainFrameHooks().displayAspect());
        }

        wxString job;
        {
            // The block releases the writer before the dialog starts; only the finished text in
            // job is carried on.
            peru::P<ITracklistWriter> writer = createJobWriter();
            if (!writer) throw CError(kUnexpectedCode, "no job writer");
            // On a disc a theme's title is the disc's.
            auto* engineJob = peru::tryCast<CReelforgeWriterBase>(writer.get());
            // A title of nothing but spaces counts as none, and the job keeps the title it has.
            if (engineJob && !title.Strip(wxString::both).empty()) engineJob->setProjectTitle(title);
            writePictureSide(writer.get());
            m_pMusicManager->writeItems(writer.get());
            job = writer->getXML();
        }
        auto* dialog = new CReelforgeEncodeStatusDialog(this);
        std::exception_ptr failure;
        try {
            produceHooks().runDiscDialog(*dialog, drive, speed, job, title, addMenu);
            // The dialog ends a failed burner call by itself, without a word to the user.
            failure = dialog->getFailure();
        } catch (...) {
            dialog->Destroy();
            throw;
        }
        dialog->Destroy();
        // Thrown again only once the dialog is destroyed; the outer handler then enables the
        // frame. The test is needed because rethrowing an empty exception_ptr is undefined.
        if (failure) std::rethrow_exception(failure);
    } catch (...) {
        Enable(true);
        throw;
    }
    Enable(true);
}

// Picks a graph builder by the format's type, writes one job for the picture and one for the
// sound, builds the encoder from both and runs it in the status dialog.
void CSlideshowRivazAdozezFrame::produceFile(CEncodeWizard& wizard) {
    SProduceHooks& hooks = produceHooks();
    const peru::P<profile::IProfile> profile = wizard.getSelectedProfile();
    const peru::P<profile::IMediaFormat> format = wizard.getSelectedFormat();
    const peru::P<CBitrateCalculatorResult> rates = wizard.getBitrateResult();
    const wxString fileName = wizard.getFileName();
    // Checked before the dialog exists and the frame is disabled, so throwing here leaves nothing
    // to undo. The code below uses these objects without testing them again.
    if (!profile || !format || !rates || !rates->getVideoQuality() || !rates->getAudioQuality())
        throw CError(kUnexpectedCode, "the wizard gave no complete profile");

    const peru::P<peru::IURI> output = fileUri(fileName);
    // The trailing separator makes the URI name a folder and not a file.
    const peru::P<peru::IURI> temporary = fileUri(m_pApp->getTempDir().GetPathWithSep());
    auto* dialog = new CEncodeStatusDialog(this);
    bool written = false;
    {
        // Declared outside the try block so that it goes last: factory, builder and encoder are
        // locals of that block and are released before the context and its plug-ins.
        CGraphContext context;
        Enable(false);
        try {
            hooks.loadPluginModule(context.get(), "brl_ffmpeg05.dll");
            if (format->getType() == 5) hooks.loadPluginModule(context.get(), "brl_wmf.dll");
            const peru::P<mge::IGraphBuilderFactory> factory =
                mge::createGraphBuilderFactory(context.get(), m_pApp->getDecodeInfoStore(), hooks.engineLibrary);

            wxArrayString log;
            log.Add(wxString::FromUTF8(format->getTextId()));
            peru::P<mge::IGraphBuilder> builder;
            auto ffmpeg = [&](const char* logLine, const char* muxer) {
                log.Add(logLine);
                builder = factory->createFfmpegGraphBuilder(output.get(), muxer, temporary.get(), true);
            };
            // Types 1 to 3 go through the ffmpeg builder with a muxer of their own, type 5 through
            // the WMF builder. Any other number, 4 included, is refused.
            switch (format->getType()) {
            case 1: ffmpeg("IMediaFormat::mf_avi", "mux.avi"); break;
            case 2: ffmpeg("IMediaFormat::mf_mpeg", "mux.mpeg1"); break;
            case 3: {
                // Only the first audio entry counts. A profile without audio takes the plain
                // MPEG-2 muxer.
                const peru::P<profile::IAudio> audio = profile->getAudioCount() > 0 ? profile->getAudio(0) : nullptr;
                if (audio && audio->getType() == kAc3AudioType) ffmpeg("IMediaFormat::mf_mpeg2_ac3", "mux.mpeg2.ac3");
                else ffmpeg("IMediaFormat::mf_mpeg2", "mux.mpeg2");
                break;
            }
            case 5:
                log.Add("IMediaFormat::mf_wmv");
                builder = factory->createWmfGraphBuilder(output.get(), true);
                break;
            default:
                throw mge::CError(mge::CError::kUnknownFormat,
                                  "no graph builder for format type " + std::to_string(format->getType()));
            }
            if (!builder) throw mge::CError(mge::CError::kUnknownFormat, "no graph builder");

            // The stream settings below keep bare pointers into these strings. They are declared
            // ahead of the encoder so that they outlive it, and must not be changed once c_str()
            // was taken.
            std::string videoJob, audioJob;
            {
                peru::P<ITracklistWriter> writer = createJobWriter();
                if (!writer) throw CError(kUnexpectedCode, "no job writer");
                writePictureSide(writer.get());
                // Has to follow the writing, since writeTracks may already have put clips' sound
                // on that side.
                writer->clearAudioTrack(true);
                videoJob = utf8(writer->getRootXML());
            }
            {
                peru::P<ITracklistWriter> writer = createJobWriter();
                if (!writer) throw CError(kUnexpectedCode, "no job writer");
                // Calls writeTracks directly and not writePictureSide: the fades belong to the
                // picture, which the next line clears.
                m_pTrackList->writeTracks(writer.get());
                writer->clearVideoTrack(true);
                m_pMusicManager->writeItems(writer.get());
                audioJob = utf8(writer->getRootXML());
            }

            mge::SVideoStreamSettings video = videoStreamSettings(*rates);
            video.xml = videoJob.c_str();
            video.baseURI = kBaseUri;
            video.listener = createEncodeProcess(dialog, true, m_pTrackList->getTotalDuration());
            mge::VideoStreams videos{video};
            log.Add("Videoprofile:");
            log.Add(wxString::Format("   Bitrate=%d, MaxBitrate=%d, WidthxHeight=%dx%d, VBVSize=%d, BFrames=%d",
                                     video.bitrate, video.bitrateMax, video.width, video.height,
                                     video.vbvBufferSize, video.bFrames));

            mge::SAudioStreamSettings audio = audioStreamSettings(*rates);
            audio.xml = audioJob.c_str();
            audio.baseURI = kBaseUri;
            mge::AudioStreams audios{audio};
            log.Add("Audioprofile:");
            log.Add(wxString::Format("   Bitrate=%d, Samplerate=%d, Channels=%d", audio.bitrate, audio.sampleRate,
                                     audio.channels));

            // The lines are gathered first and written in one go, so a failure before this point
            // leaves no profile in the log.
            if (const peru::P<wxutil::CLogManager> logger = m_pApp->getLogManager()) {
                logger->logInfo("Selectedprofile");
                for (const wxString& line : log) logger->logText(line);
            }

            peru::P<mge::IEncoder> encoder = hooks.build(*builder, videos, audios);
            if (!encoder) throw mge::CError(mge::CError::kUnknownFormat, "the graph builder made no encoder");
            written = hooks.runFileDialog(*dialog, builder.get(), encoder.get(), fileName);
        } catch (...) {
            Enable(true);
            dialog->Destroy();
            throw;
        }
    }
    dialog->Destroy();
    Enable(true);
    // Comes after the context is gone and the frame is enabled, because the chosen action may open
    // another project. When the dialog reports no written file, no follow-up is offered.
    if (written) actOnFinishedFile(fileName);
}

void CSlideshowRivazAdozezFrame::actOnFinishedFile(const wxString& path) {
    auto* finished = new CFinishedEncodingDialog(this);
    int action = CFinishedEncodingDialog::kNothing;
    try {
        // The answer is taken first and the dialog destroyed before acting on it, so that it is
        // gone when the next window opens.
        action = finished->getAction();
    } catch (...) {
        finished->Destroy();
        throw;
    }
    finished->Destroy();
    const wxFileName file(path);
    switch (action) {
    case CFinishedEncodingDialog::kNewProject:
        // Cancelling the question about unsaved changes keeps the current project.
        if (confirmDropChanges()) newProject();
        break;
    case CFinishedEncodingDialog::kOpenProject: {
        // onLoadProject ignores its event, so an empty one will do. It asks about unsaved changes
        // itself.
        wxCommandEvent none;
        onLoadProject(none);
        break;
    }
    // The desktop's own choice of file manager and player.
    case CFinishedEncodingDialog::kOpenFolder: openWithDesktop(file.GetPath()); break;
    case CFinishedEncodingDialog::kPlayFile: openWithDesktop(file.GetFullPath()); break;
    default: break;
    }
}

}  // namespace med
