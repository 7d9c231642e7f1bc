/*
 * Turns time-line items into an XML tree for the engine. Pictures, clips, transitions and
 * subtitles become tracks on the video list as they arrive, while music and clip sound are only
 * stored. An output call (getXML, getRootXML or getRootNode) comes last: through finishLists it
 * builds the sound tracks against the final duration and stamps that duration on the lists. The
 * slideshow writer adds its tracks through the base class, which keeps the tree, the running
 * indices and the duration. The writer owns the tree until getXML moves it into m_document.
 */
#include "editor/media/ReelforgeWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <wx/mstream.h>

#include "appbase/wxutil/Conversion.h"
#include "base/object/Cast.h"
#include "editor/plugins/ExtraParams.h"
#include "editor/plugins/KenBurnsExtraParams.h"
#include "editor/plugins/PluginItem.h"
#include "editor/plugins/PluginManager.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/GraphicsServices.h"
#include "editor/shell/Utilities.h"
#include "graphics/GraphicContainer.h"
#include "graphics/ResourceStores.h"

namespace med {

namespace {

constexpr int kMissingPlugin = 3;
// The use numbers pick a catalogue getter in specialUse and appear in its error text. A new use
// needs a constant here and a case there; without the case the lookup ends in the error.
constexpr int kPictureUse = 2;
constexpr int kKenBurnsUse = 3;
constexpr int kFadeUse = 100;
constexpr int kSubtitleUse = 101;
constexpr int kOverlayUse = 102;
constexpr int kMusicPreviewUse = 103;
// Shorter music is left out; shorter pieces of a clip are not written.
constexpr double kShortestMusic = 1.0;
constexpr double kShortestPiece = 0.0001;
constexpr double kClipSoundFade = 0.05;

wxString timeText(double seconds) { return wxutil::doubleToXmlString(seconds); }

wxXmlNode* element(const wxString& name) { return new wxXmlNode(wxXML_ELEMENT_NODE, name); }

// The parent owns the child from here on; the returned pointer is for adding attributes and
// children, not for deleting.
wxXmlNode* appendElement(wxXmlNode* parent, const wxString& name) {
    wxXmlNode* child = element(name);
    wxutil::appendChildNode(parent, child);
    return child;
}

wxXmlNode* appendBoolean(wxXmlNode* parent, const wxString& name, bool value) {
    wxXmlNode* child = appendElement(parent, "boolean");
    child->AddAttribute("name", name);
    child->AddAttribute("value", value ? "true" : "false");
    return child;
}

wxString pluginUri(const CPluginItem& item) { return toFileUri(item.getSourceFile().GetFullPath()); }

// A filter element with "duration" first, as every filter but a picture's has it.
wxXmlNode* appendFilter(wxXmlNode* track, double duration, const CPluginItem& item) {
    wxXmlNode* filter = appendElement(track, "filter");
    filter->AddAttribute("duration", timeText(duration));
    filter->AddAttribute("src", pluginUri(item));
    return filter;
}

// RemoveChild only unlinks a node, so it is deleted here too, with its subtree. Fetching the first
// child anew on each pass avoids stepping on from a freed node.
void deleteChildren(wxXmlNode* list) {
    while (wxXmlNode* child = list->GetChildren()) {
        list->RemoveChild(child);
        delete child;
    }
}

wxString saveToText(wxXmlDocument& document) {
    wxMemoryOutputStream out;
    document.Save(out, 1);
    const size_t size = out.GetSize();
    std::string bytes(size, '\0');
    if (size) out.CopyTo(&bytes[0], size);
    // wxXmlDocument saves in UTF-8 unless told otherwise, hence the decoding.
    return wxString::FromUTF8(bytes.data(), bytes.size());
}

// The subtitle's document as the engine's filter takes it: saved on its own
// under "graphicdocument", pictures of existing files as references, theme
// captions the user left filled as the film shows them.
wxString graphicDocumentAsBase64(graphics::CGraphicDocument* document, const wxString& title) {
    wxXmlDocument saved;
    wxXmlNode* root = element("graphicdocument");
    saved.SetRoot(root);
    peru::P<graphics::CBase64Resources> store = peru::makeObject<graphics::CBase64Resources>();
    store->setSkipExistingFiles(true);
    // With a null document the root stays without children, and the filter still gets a
    // well-formed document.
    if (document) withTitleCaptionsFilled(*document, title)->writeXml(root, store.get());
    wxMemoryOutputStream out;
    saved.Save(out, 1);
    wxMemoryInputStream in(out);
    wxString text;
    wxutil::readStreamAsBase64(in, text);
    return text;
}

// write may take fewer bytes than offered, so the loop goes on from done. An interrupted call is
// repeated; a result of zero counts as failure, because repeating it might never end.
bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Walks the cuts in order, with at as the file position and left as the playing time still to hand
// out. Cuts (5,7) and (2,3), offset 1 and duration 6 give (1,1), (3,2) and (7,3): the lengths add
// up to 6, although the file is read up to 10.
std::vector<std::pair<double, double>> keptClipPieces(const TCutList& cuts, double startOffset, double duration) {
    // The walk needs the ranges in order of their start; sorting a copy leaves the caller's list
    // as it was.
    TCutList ordered = cuts;
    std::sort(ordered.begin(), ordered.end());
    std::vector<std::pair<double, double>> pieces;
    double at = startOffset;
    double left = duration;
    auto take = [&](double until) {
        const double length = std::min(until - at, left);
        // A sliver that is dropped is not taken off left either, so its time goes to the pieces
        // after it.
        if (length >= kShortestPiece) {
            pieces.emplace_back(at, length);
            left -= length;
        }
    };
    for (const auto& cut : ordered) {
        if (left < kShortestPiece) break;
        // A cut that ends at or before the current position removes nothing more. This also passes
        // over a cut lying inside an earlier one: after (2,5), the cut (3,4) is skipped.
        if (cut.second <= at) continue;
        if (cut.first > at) take(cut.first);
        at = std::max(at, cut.second);
    }
    // What is left after the last cut plays on in one piece. The end of the file is not checked
    // here.
    if (left >= kShortestPiece) pieces.emplace_back(at, left);
    return pieces;
}

CReelforgeWriterBase::CReelforgeWriterBase(CRivazAdozezApp* services) : m_pServices(services) {
    m_pInfile = element("infile");
    m_pVideoTrackList = appendElement(m_pInfile, "videotracklist");
    // getXML refers to the two lists by these ids, so they must change together with the
    // "#movietrack0" and "#audiotrack0" references there.
    m_pVideoTrackList->AddAttribute("id", "movietrack0");
    m_pAudioTrackList = appendElement(m_pInfile, "audiotracklist");
    m_pAudioTrackList->AddAttribute("id", "audiotrack0");
}

// Deletes both lists with their parent. After getXML the pointer is null and m_document frees the
// tree instead.
CReelforgeWriterBase::~CReelforgeWriterBase() { delete m_pInfile; }

CRivazAdozezApp& CReelforgeWriterBase::services() const {
    return m_pServices ? *m_pServices : *CRivazAdozezApp::getInstance();
}

peru::P<CPluginItem> CReelforgeWriterBase::specialUse(int use) const {
    peru::P<CPluginItem> item;
    // A plug-in manager of another type leaves the item null, which ends in the same error as an
    // item the catalogue lacks.
    if (auto* catalogue = peru::tryCast<CPluginManager>(services().getPluginManager())) {
        switch (use) {
            case kPictureUse: item = catalogue->getSpecialUse2(); break;
            case kKenBurnsUse: item = catalogue->getSpecialUse3(); break;
            case kFadeUse: item = catalogue->getSpecialUse100(); break;
            case kSubtitleUse: item = catalogue->getSpecialUse101(); break;
            case kOverlayUse: item = catalogue->getSpecialUse102(); break;
            case kMusicPreviewUse: item = catalogue->getSpecialUse103(); break;
            default: break;
        }
    }
    if (!item) throw CError(kMissingPlugin, wxString::Format("missing plug-in for special use %d", use));
    return item;
}

wxXmlNode* CReelforgeWriterBase::addTrack(wxXmlNode* list, int index, double start, double duration) {
    wxXmlNode* track = appendElement(list, "track");
    track->AddAttribute("index", wxString::Format("%d", index));
    track->AddAttribute("start", timeText(start));
    track->AddAttribute("duration", timeText(duration));
    return track;
}

// Indices count up from kFirstPictureIndex: the first track gets -100000, the next -99999.
wxXmlNode* CReelforgeWriterBase::addPictureSideTrack(double start, double duration) {
    return addTrack(m_pVideoTrackList, m_nPictureIndex++, start, duration);
}

// The duration only grows, so items may be written in any order of time.
void CReelforgeWriterBase::extendDuration(double end) { m_dDuration = std::max(m_dDuration, end); }

// The index is the caller's and the film's duration is left alone. A null item writes nothing, and
// an item without extra parameters gets a bare filter.
void CReelforgeWriterBase::writeTransition(CPluginItem* item, double start, double duration, int index) {
    if (!item || !m_pVideoTrackList) return;
    wxXmlNode* filter = appendFilter(addTrack(m_pVideoTrackList, index, start, duration), duration, *item);
    if (peru::P<IExtraParams> params = item->createExtraParams()) params->writeXml(filter);
}

// Only noted down: how often the music repeats depends on the final duration, which buildSoundSide
// reads at the end.
void CReelforgeWriterBase::writeMusic(const wxFileName& file, double duration) { m_music.emplace_back(file, duration); }

// Writes up to four tracks: the subtitle, a fade in, a fade out and the overlay. The special use
// passed in is ignored, and the film's duration is not extended.
void CReelforgeWriterBase::writeSubtitle(int, graphics::CGraphicDocument* document, double start, double duration,
                                         double fadeDuration) {
    // The picture side was removed: a sound-only writer has no place for it.
    if (!m_pVideoTrackList) return;
    // A fade longer than half the subtitle would overlap the other one.
    const double fade = std::min(fadeDuration, duration / 2.0);
    // The lookups can throw, so they all come before the first addTrack; otherwise an error could
    // leave a subtitle without its fades or overlay in the tree.
    const peru::P<CPluginItem> subtitle = specialUse(kSubtitleUse);
    const peru::P<CPluginItem> overlay = specialUse(kOverlayUse);
    const peru::P<CPluginItem> fader = fade > 0.0 ? specialUse(kFadeUse) : nullptr;
    const wxString data = graphicDocumentAsBase64(document, m_sProjectTitle);

    // Each subtitle takes three indices: n for itself, n + 1 for its fades and n + 2 for the
    // overlay. The middle one stays reserved when there is no fade.
    const int n = m_nOverlayIndex;
    wxXmlNode* filter = appendFilter(addTrack(m_pVideoTrackList, n, start, duration), duration, *subtitle);
    wxXmlNode* skin = appendElement(filter, "string");
    skin->AddAttribute("name", "skinpath");
    skin->AddAttribute("value", services().getSkinDir().GetPathWithSep());
    wxXmlNode* passthrough = appendElement(filter, "passthrough");
    passthrough->AddAttribute("name", "plugindata");
    wxutil::appendChildNode(passthrough, new wxXmlNode(wxXML_TEXT_NODE, wxString(), data));

    if (fader) {
        // Both fades can share one index because neither is longer than half the subtitle. Start
        // 10, duration 3 and a requested fade of 2 give fades of 1.5 at 10 and at 11.5.
        for (const bool in : {true, false}) {
            wxXmlNode* track = addTrack(m_pVideoTrackList, n + 1, in ? start : start + duration - fade, fade);
            wxXmlNode* fadeFilter = appendFilter(track, fade, *fader);
            appendBoolean(fadeFilter, "fadein", in);
            appendBoolean(fadeFilter, "alphafade", true);
        }
    }
    appendFilter(addTrack(m_pVideoTrackList, n + 2, start, duration), duration, *overlay);
    m_nOverlayIndex = n + 3;
}

void CReelforgeWriterBase::writeMusicPreview(double start, double duration) {
    if (!m_pVideoTrackList) return;
    const peru::P<CPluginItem> preview = specialUse(kMusicPreviewUse);
    appendFilter(addTrack(m_pVideoTrackList, 0, start, duration), duration, *preview);
    extendDuration(start + duration);
}

// Emptying alone keeps the list ready for new tracks. Neither way resets the indices or the
// duration reached so far.
void CReelforgeWriterBase::clearVideoTrack(bool removeElement) {
    if (!m_pVideoTrackList) return;
    deleteChildren(m_pVideoTrackList);
    if (removeElement) {
        // Unlinked before it is deleted, or the parent would keep a pointer to freed memory; the
        // null then tells the writing methods to return early.
        m_pInfile->RemoveChild(m_pVideoTrackList);
        delete m_pVideoTrackList;
        m_pVideoTrackList = nullptr;
    }
}

void CReelforgeWriterBase::clearAudioTrack(bool removeElement) {
    // The pointer leads into the list about to be emptied, and finishLists would otherwise use a
    // freed node. The stored music and clip sound stay, and are still written later if the list
    // itself is kept.
    m_pLastAudio = nullptr;
    if (!m_pAudioTrackList) return;
    deleteChildren(m_pAudioTrackList);
    if (removeElement) {
        m_pInfile->RemoveChild(m_pAudioTrackList);
        delete m_pAudioTrackList;
        m_pAudioTrackList = nullptr;
    }
}

void CReelforgeWriterBase::addClipSound(const wxString& source, double start, double fileStart, double length) {
    m_clipSound.push_back({source, start, fileStart, length});
}

// Fills the film's length with the music, repeated in turn, or with one "silent" track when no
// music is long enough. Clip sound follows in either case.
void CReelforgeWriterBase::buildSoundSide() {
    if (!m_pAudioTrackList) return;
    std::vector<std::pair<wxFileName, double>> music;
    for (const auto& entry : m_music) {
        // Dropping short entries also keeps the loop below finite: each round takes more than a
        // second off left.
        if (entry.second > kShortestMusic) music.push_back(entry);
    }
    const double total = m_dDuration;
    if (music.empty()) {
        wxXmlNode* audio = appendElement(addTrack(m_pAudioTrackList, 0, 0.0, total), "audio");
        audio->AddAttribute("starttime", timeText(0.0));
        audio->AddAttribute("duration", timeText(total));
        audio->AddAttribute("src", "silent");
    } else {
        // Tracks of an earlier build go first, and with them the node m_pLastAudio pointed to.
        deleteChildren(m_pAudioTrackList);
        m_pLastAudio = nullptr;
        int index = 0;
        double start = 0.0, left = total;
        // For a total of 100 and music of 60 and 30, the tracks run 0 to 60, 60 to 90 and 90 to
        // 100. The last is the first piece again, cut to 10; taking its full 60 off left gives -50
        // and ends the loop.
        for (size_t i = 0; left > 0.0; i = (i + 1) % music.size()) {
            const double length = music[i].second;
            const double used = length <= left ? length : left;
            wxXmlNode* audio = appendElement(addTrack(m_pAudioTrackList, index, start, used), "audio");
            audio->AddAttribute("starttime", timeText(0.0));
            audio->AddAttribute("duration", timeText(used));
            audio->AddAttribute("src", toFileUri(music[i].first.GetFullPath()));
            audio->AddAttribute("fade-in", timeText(1.0));
            audio->AddAttribute("fade-out", timeText(1.0));
            m_pLastAudio = audio;
            ++index;
            start += used;
            left -= length;
        }
    }
    // A clip's sound plays over the music, which the engine lowers while it
    // plays (a foreground track). Short fades keep the cuts between its
    // pieces from clicking.
    int index = kFirstClipSoundIndex;
    for (const SClipSound& piece : m_clipSound) {
        // Half the piece is the limit, so the two fades never overlap: a piece of 0.06 seconds
        // gets fades of 0.03.
        const double fade = std::min(kClipSoundFade, piece.length / 2.0);
        wxXmlNode* track = addTrack(m_pAudioTrackList, index++, piece.start, piece.length);
        track->AddAttribute("foreground", "true");
        wxXmlNode* audio = appendElement(track, "audio");
        audio->AddAttribute("starttime", timeText(piece.fileStart));
        audio->AddAttribute("duration", timeText(piece.length));
        audio->AddAttribute("src", piece.source);
        audio->AddAttribute("fade-in", timeText(fade));
        audio->AddAttribute("fade-out", timeText(fade));
    }
}

// The sound side is built first because it sets m_pLastAudio, which is needed next.
void CReelforgeWriterBase::finishLists() {
    buildSoundSide();
    if (m_pLastAudio) {
        // AddAttribute appends without looking for the same name, so the old attribute must go or
        // the element would carry it twice.
        m_pLastAudio->DeleteAttribute("fade-out");
        m_pLastAudio->AddAttribute("fade-out", "1");
    }
    for (wxXmlNode* list : {m_pVideoTrackList, m_pAudioTrackList}) {
        if (list) list->AddAttribute("duration", timeText(m_dDuration));
    }
}

// The element stays the writer's and is deleted with it; the caller must not free it.
wxXmlNode* CReelforgeWriterBase::getRootNode() {
    finishLists();
    return m_pInfile;
}

wxString CReelforgeWriterBase::getRootXML() {
    wxXmlNode* infile = getRootNode();
    wxXmlDocument document;
    // SetRoot hands the element to the local document, whose destructor would delete it; hence the
    // detaching after the save.
    document.SetRoot(infile);
    const wxString text = saveToText(document);
    // The element stays the writer's.
    (void)document.DetachRoot();
    return text;
}

// Wraps the infile element in a whole job: display settings, a clip made of the two track lists,
// and a playlist that plays it. The tree moves into m_document for good, so this is the writer's
// final output.
wxString CReelforgeWriterBase::getXML() {
    finishLists();
    wxXmlNode* root = element("reelforge-content");
    m_document.SetRoot(root);

    wxXmlNode* display = appendElement(root, "display-system");
    const CRivazAdozezApp& settings = services();
    // In these three switches a value without a case leaves its attribute out.
    switch (settings.getDisplaySystemType()) {
        case 0: display->AddAttribute("format", "dvd"); break;
        case 1: display->AddAttribute("format", "minidvd"); break;
        default: break;
    }
    switch (settings.getAspectRatio()) {
        case 1: display->AddAttribute("aspect-ratio", "16:9"); break;
        case 2: display->AddAttribute("aspect-ratio", "4:3"); break;
        default: break;
    }
    switch (settings.getTvNorm()) {
        case 1: display->AddAttribute("norm", "pal"); break;
        case 2: display->AddAttribute("norm", "ntsc"); break;
        default: break;
    }
    wxutil::appendChildNode(root, m_pInfile);
    // The document now owns the element; keeping the pointer would make the destructor delete it a
    // second time.
    m_pInfile = nullptr;

    wxXmlNode* clip = appendElement(appendElement(root, "clips"), "clip");
    // The ids form a chain: the playlist's play element names this clip, and the clip names the
    // track lists.
    clip->AddAttribute("id", "movie0");
    appendElement(clip, "video")->AddAttribute("src", "#movietrack0");
    appendElement(clip, "audio")->AddAttribute("src", "#audiotrack0");
    wxXmlNode* playlist = appendElement(appendElement(root, "playlists"), "playlist");
    playlist->AddAttribute("id", "main");
    wxXmlNode* play = appendElement(playlist, "play");
    play->AddAttribute("clip", "movie0");
    play->AddAttribute("menu-entry", "true");
    appendElement(root, "default-play")->AddAttribute("menu", "main");
    wxutil::appendChildNode(appendElement(root, "label"), new wxXmlNode(wxXML_TEXT_NODE, wxString(), "Rivazadozez"));

    const wxString text = saveToText(m_document);
    writeDebugCopy(text);
    return text;
}

// Writes to a temporary file and renames it over the target, so the log is replaced whole or not
// at all.
void CReelforgeWriterBase::writeDebugCopy(const wxString& text) const {
    // Nobody reads the copy: any failure here leaves the job as it is.
    try {
        const std::string target = services().getTempFile("reelforge.log").GetFullPath().utf8_string();
        // Being in the target's own folder keeps the rename within one file system. mkstemp
        // overwrites the X characters in place, so the string then holds the real name.
        std::string temporary = target + ".XXXXXX";
        const int fd = ::mkstemp(&temporary[0]);
        if (fd < 0) return;
        const bool written = writeAll(fd, text.utf8_string()) && ::fsync(fd) == 0;
        // Closed in a statement of its own so that a failed write does not skip it. Its result
        // counts too, since close can report a late write error.
        const bool closed = ::close(fd) == 0;
        if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) ::unlink(temporary.c_str());
    } catch (...) {
    }
}

CTracklistSlideshowXmlWriter::CTracklistSlideshowXmlWriter(bool kenBurns, CRivazAdozezApp* services)
    : CReelforgeWriterBase(services), m_bKenBurns(kenBurns),
      m_pKenBurnsParams(peru::makeObject<CKenBurnsExtraParams>()) {}

CTracklistSlideshowXmlWriter::~CTracklistSlideshowXmlWriter() = default;

void CTracklistSlideshowXmlWriter::writeVideo(const wxFileName& file, const TCutList& cuts, double start,
                                              double startOffset, double duration, double fadeDuration,
                                              bool hasAudio, IExtraParams* params) {
    writeVideoUnderTransitions(file, cuts, start, startOffset, duration, fadeDuration, hasAudio, params, 0.0, 0.0);
}

// Each kept piece becomes one track, laid end to end from start; the fade duration and the extra
// parameters are ignored. Pieces (1,1), (3,2) and (7,3) from 10 with leads of 0.5 give tracks at
// 9.5, 11 and 13, with lengths 1.5, 2 and 3.5.
void CTracklistSlideshowXmlWriter::writeVideoUnderTransitions(const wxFileName& file, const TCutList& cuts,
                                                              double start, double startOffset, double duration,
                                                              double, bool hasAudio, IExtraParams*, double leadIn,
                                                              double leadOut) {
    // Returning here also leaves out the clip's sound and its share of the film's duration.
    if (!m_pVideoTrackList) return;
    const wxString source = toFileUri(file.GetFullPath());
    const std::vector<std::pair<double, double>> pieces = keptClipPieces(cuts, startOffset, duration);
    double at = start;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& piece = pieces[i];
        // Negative leads count as zero. A single piece is both first and last and gets both leads.
        const double before = i == 0 ? std::max(leadIn, 0.0) : 0.0;
        const double after = i + 1 == pieces.size() ? std::max(leadOut, 0.0) : 0.0;
        const double length = before + piece.second + after;
        wxXmlNode* video = appendElement(addPictureSideTrack(at - before, length), "video");
        video->AddAttribute("src", source);
        // Before the file's start when the lead is longer than the in-point.
        video->AddAttribute("starttime", timeText(piece.first - before));
        video->AddAttribute("duration", timeText(length));
        // Uses the piece without its leads, so the sound starts at 10 in the example above, not at
        // 9.5.
        if (hasAudio) addClipSound(source, at, piece.first, piece.second);
        at += piece.second;
    }
    // Counts the requested duration, without the lead at the end.
    extendDuration(start + duration);
}

void CTracklistSlideshowXmlWriter::writePicture(const wxFileName& file, double start, double duration,
                                                double rotation, IExtraParams* params) {
    if (!m_pVideoTrackList) return;
    // Looked up before the track is added, so an error uses up no index and leaves no empty track.
    const peru::P<CPluginItem> item = specialUse(m_bKenBurns ? kKenBurnsUse : kPictureUse);
    wxXmlNode* filter = appendElement(addPictureSideTrack(start, duration), "filter");
    filter->AddAttribute("src", pluginUri(*item));
    filter->AddAttribute("duration", timeText(duration));
    // The filter's own values come first, then the shared Ken Burns parameters if that mode is on,
    // then the picture's own if given.
    peru::P<CExtraParamsImpl> own = peru::makeObject<CExtraParamsImpl>();
    own->addValue(peru::makeObject<CExtraParamsURIValue>("first", file));
    own->addValue(peru::makeObject<CExtraParamsFloatValue>("rotation", rotation));
    own->writeXml(filter);
    if (m_bKenBurns) m_pKenBurnsParams->writeXml(filter);
    if (params) params->writeXml(filter);
    extendDuration(start + duration);
}

void CTracklistSlideshowXmlWriter::writeMissingPicture(const wxFileName& file, double start, double duration,
                                                       double rotation, const wxXmlNode*) {
    // Checked again at writing time: a file that has come back is written as a normal picture,
    // though without extra parameters.
    if (file.FileExists()) {
        writePicture(file, start, duration, rotation, nullptr);
        return;
    }
    if (!m_pVideoTrackList) return;
    wxXmlNode* video = appendElement(addPictureSideTrack(start, duration), "video");
    video->AddAttribute("src", toFileUri(file.GetFullPath()));
    video->AddAttribute("starttime", timeText(0.0));
    video->AddAttribute("duration", timeText(duration));
    extendDuration(start + duration);
}

}  // namespace med
