/*
 * Turns the XML text of a project into changes to the time line, the music list and the display
 * settings, in two phases. readDocument first has readContent parse and check the text into a
 * local SContent, then runs the accept handler, then lets apply carry the result out. Text that
 * fails the checks ends the work before the handler, so no project state has been touched by then.
 * Items are added only where there is a track list or a music list to take them. Pictures, clips
 * and music whose files are gone travel with a copy of their XML element.
 */
#include "editor/project/SettingsReader.h"

#include <memory>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/Conversion.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/project/MusicManager.h"
#include "editor/project/ProjectTrackList.h"
#include "editor/project/SlideDuration.h"
#include "editor/shell/Error.h"
#include "editor/shell/ProjectStatus.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/Utilities.h"
#include "graphics/GraphicContainer.h"
#include "graphics/ResourceStores.h"

namespace med {

namespace {

bool isElement(const wxXmlNode* node, const char* name) {
    return node->GetType() == wxXML_ELEMENT_NODE && node->GetName() == name;
}

wxFileName fileOfUri(const wxString& uri) { return wxFileName(fileUriToPath(uri)); }

}  // namespace

// Everything the document holds, read before anything is changed.
struct CSettingsReader::SContent {
    // One time line entry, picture or clip. start and cuts are filled for clips only, rotation for
    // pictures only; the other kind leaves the defaults.
    struct SItem {
        bool video = false;
        wxFileName file;
        double start = 0.0;
        double duration = 0.0;
        double rotation = 0.0;
        TCutList cuts;
        // A picture or clip whose file is missing keeps its element, to be
        // written back as it was read.
        bool missing = false;
        // Set exactly when missing is true. It is a deep copy, since the parsed document is gone
        // once readContent returns.
        std::shared_ptr<const wxXmlNode> stored;
    };
    // One music file, in list order. There is no separate missing flag: stored is null while the
    // file exists.
    struct SMusic {
        wxString path;
        double duration = 0.0;
        // Kept for a file that is missing.
        std::shared_ptr<const wxXmlNode> stored;
    };
    struct SSubtitle {
        double position = 0.0;
        double duration = 0.0;
        double fade = 0.0;
        int specialUse = 0;
        // Not null in any entry of the subtitles list, as readContent adds only those that have
        // document data; apply relies on this.
        peru::P<graphics::CGraphicDocument> document;
    };

    wxString defaultTitle, titleName;
    int aspectRatio = 0, tvNorm = 0;
    std::map<wxString, wxString> settings;
    std::map<wxString, wxArrayString> listSettings;
    std::vector<SItem> items;
    std::vector<SMusic> music;
    std::vector<SSubtitle> subtitles;
    int refusedPictures = 0;
};

CSettingsReader::CSettingsReader(CSlideDuration* durations, CMusicManager* music, IProjectTrackList* trackList,
                                 CRivazAdozezApp* services)
    : m_pDurations(durations), m_pMusic(music), m_pTrackList(trackList), m_pServices(services) {}

CSettingsReader::~CSettingsReader() = default;

peru::P<CSlideDuration> CSettingsReader::getSlideDuration() const { return m_pDurations; }

peru::P<CMusicManager> CSettingsReader::getMusicManager() const { return m_pMusic; }

// An unknown key gains an empty entry through operator[], which is why the method cannot be const.
wxString CSettingsReader::getSetting(const wxString& key) { return m_settings[key]; }

wxArrayString CSettingsReader::getSettingList(const wxString& key) { return m_listSettings[key]; }

// Step 1 is the reading and checking; apply reports 2 title, 3 display system, 4 settings, 5
// tracks, 6 music and 7 subtitles. A new step needs kSteps raised with it, so that the last one
// still equals the total.
void CSettingsReader::reportStep(int step) {
    if (m_pStatus) m_pStatus->setProgress(step, kSteps);
}

// False comes back only from readContent. The content must be complete before the handler runs,
// because the handler may clear the project that apply then fills. After that an item that cannot
// be added is skipped and the result is still true.
bool CSettingsReader::readDocument() {
    reportStep(1);
    SContent content;
    if (!readContent(content)) return false;
    if (m_onAccepted) m_onAccepted();
    apply(content);
    return true;
}

bool CSettingsReader::readContent(SContent& content) {
    // Text decoded leniently may hold values that are no characters; the
    // toolkit would stop on them with an assertion when re-encoding.
    for (wxString::const_iterator it = m_sXml.begin(); it != m_sXml.end(); ++it) {
        const wxUint32 value = (*it).GetValue();
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    }
    wxXmlDocument document;
    {
        // A damaged file is an ordinary failure here, not a log window.
        wxLogNull quiet;
        // The stream reads straight from this buffer without copying it, so the buffer has to live
        // until Load is done.
        const wxScopedCharBuffer utf8 = m_sXml.utf8_str();
        wxMemoryInputStream in(utf8.data(), utf8.length());
        if (utf8.length() == 0 || !document.Load(in, "UTF-8")) return false;
    }
    const wxXmlNode* root = document.GetRoot();
    if (!root || root->GetName() != "rivazadozez") return false;
    // A root without the attribute counts as "false", and case does not matter: "True" equals
    // "true".
    if ((root->GetAttribute("slideshow", "false").Lower() == "true") != m_bExpectSlideshow) return false;

    // Sections are found by name, so their order in the file is free. Only title and
    // display-system are required; for the others a null pointer makes the matching loop below run
    // zero times, and its list stays empty.
    const wxXmlNode* title = wxutil::findChildElement(root, "title");
    const wxXmlNode* display = wxutil::findChildElement(root, "display-system");
    const wxXmlNode* tracks = wxutil::findChildElement(root, "tracks");
    const wxXmlNode* settings = wxutil::findChildElement(root, "settings");
    const wxXmlNode* musicItems = wxutil::findChildElement(root, "musicitems");
    const wxXmlNode* subtitles = wxutil::findChildElement(root, "subtitles");

    if (!title) return false;
    content.defaultTitle =
        title->GetAttribute("default", peru::localizeToWx("med.CSettingsReader.defaulttitlte", "My Movie"));
    content.titleName = title->GetAttribute("name", wxString());

    if (!display) return false;
    // The norm and the aspect ratio have no fallback: a missing or unknown value refuses the
    // document. "PAL" and "pal" both give 1.
    const wxString norm = display->GetAttribute("norm", wxString()).Lower();
    if (norm == "pal") {
        content.tvNorm = 1;
    } else if (norm == "ntsc") {
        content.tvNorm = 2;
    } else {
        return false;
    }
    const wxString aspect = display->GetAttribute("aspect-ratio", wxString()).Lower();
    if (aspect == "16:9") {
        content.aspectRatio = 1;
    } else if (aspect == "4:3") {
        content.aspectRatio = 2;
    } else {
        return false;
    }

    for (const wxXmlNode* node = settings ? settings->GetChildren() : nullptr; node; node = node->GetNext()) {
        if (!isElement(node, "setting")) continue;
        const wxString key = node->GetAttribute("key", wxString());
        if (key.empty()) return false;
        // The presence of count, not its value, tells a list from a single value. count="5" above
        // two item elements gives a list of two, and count="0" without items gives an empty list.
        const wxString count = node->GetAttribute("count", wxString());
        if (!count.empty()) {
            // The count is not trusted: the items are the list.
            wxArrayString list;
            for (const wxXmlNode* item = node->GetChildren(); item; item = item->GetNext()) {
                if (isElement(item, "item")) list.Add(item->GetAttribute("value", wxString()));
            }
            // emplace keeps the first entry, so a repeated key does not replace an earlier one.
            content.listSettings.emplace(key, list);
        } else {
            content.settings.emplace(key, node->GetAttribute("value", wxString()));
        }
    }

    for (const wxXmlNode* node = tracks ? tracks->GetChildren() : nullptr; node; node = node->GetNext()) {
        // Text and comments are passed over here, so that only a real element of unknown name
        // reaches the throw below.
        if (node->GetType() != wxXML_ELEMENT_NODE) continue;
        SContent::SItem item;
        const wxString uri = node->GetAttribute("filename", wxString());
        if (isElement(node, "picture")) {
            // An entry without a file name is dropped and the rest of the document is still read,
            // unlike a music entry, where it refuses the document.
            if (uri.empty()) continue;
            item.file = fileOfUri(uri);
            item.duration = wxutil::getAttributeDouble(node, "duration", 30.0);
            item.rotation = wxutil::getAttributeDouble(node, "rotation", 0.0);
            if (!item.file.FileExists()) {
                item.missing = true;
                item.stored = std::make_shared<const wxXmlNode>(*node);
            }
        } else if (isElement(node, "video")) {
            item.video = true;
            if (uri.empty()) continue;
            item.file = fileOfUri(uri);
            item.start = wxutil::getAttributeDouble(node, "starttime", -1.0);
            item.duration = wxutil::getAttributeDouble(node, "duration", -1.0);
            // -1.0 stands for a missing attribute; a clip lacking either value is dropped.
            if (item.start == -1.0 || item.duration == -1.0) continue;
            if (const wxXmlNode* cuts = wxutil::findChildElement(node, "cuts")) {
                for (const wxXmlNode* cut = cuts->GetChildren(); cut; cut = cut->GetNext()) {
                    if (!isElement(cut, "cut")) continue;
                    const double from = wxutil::getAttributeDouble(cut, "from", 0.0);
                    const double to = wxutil::getAttributeDouble(cut, "to", 0.0);
                    // A cut from 4.0 to 4.0 has no length and is left out. cutsOf in the XML
                    // writer applies the same test and has to stay in step with it.
                    if (to != from) item.cuts.emplace_back(from, to);
                }
            }
            if (!item.file.FileExists()) {
                item.missing = true;
                item.stored = std::make_shared<const wxXmlNode>(*node);
            }
        } else {
            // The exception leaves before the accept handler, so this refusal changes the project
            // no more than a false return does.
            throw CError(7, wxString::Format("CSettingsReader::readTracks unknown field \"%s\" in saved file",
                                             node->GetName()));
        }
        content.items.push_back(item);
    }

    for (const wxXmlNode* node = musicItems ? musicItems->GetChildren() : nullptr; node; node = node->GetNext()) {
        if (!isElement(node, "music")) continue;
        const wxString uri = node->GetAttribute("filename", wxString());
        if (uri.empty()) return false;
        SContent::SMusic music;
        music.path = fileUriToPath(uri);
        music.duration = wxutil::getAttributeDouble(node, "duration", 0.0);
        if (!wxFileName::FileExists(music.path)) music.stored = std::make_shared<const wxXmlNode>(*node);
        content.music.push_back(music);
    }

    for (const wxXmlNode* node = subtitles ? subtitles->GetChildren() : nullptr; node; node = node->GetNext()) {
        if (!isElement(node, "subtitle")) continue;
        SContent::SSubtitle subtitle;
        subtitle.position = wxutil::getAttributeDouble(node, "fromposition", -1.0);
        if (subtitle.position == -1.0) return false;
        subtitle.duration = wxutil::getAttributeDouble(node, "duration", -1.0);
        if (subtitle.duration == -1.0) return false;
        subtitle.fade = wxutil::getAttributeDouble(node, "fadeduration", -1.0);
        subtitle.specialUse = wxutil::getAttributeInt(node, "specialuse", 0);
        const wxXmlNode* data = wxutil::findChildElement(node, "documentdata");
        if (!data) continue;
        subtitle.document = graphics::newGraphicDocument();
        const peru::P<graphics::CBase64Resources> store = peru::makeObject<graphics::CBase64Resources>();
        store->setSkipExistingFiles(true);
        subtitle.document->readXml(data, store.get());
        content.refusedPictures += store->getRefusedPictureCount();
        content.subtitles.push_back(subtitle);
    }
    return true;
}

// content is non-const because apply uses it up: items and subtitles are cleared when there is no
// track list, and the subtitle documents are emptied of their elements. The steps are reported
// even where the target is null, so progress still reaches the last one.
void CSettingsReader::apply(SContent& content) {
    reportStep(2);
    m_sDefaultTitle = content.defaultTitle;
    m_nRefusedPictures = content.refusedPictures;
    m_sTitleName = content.titleName;

    reportStep(3);
    m_nAspectRatio = content.aspectRatio;
    m_nTvNorm = content.tvNorm;
    if (m_pServices) {
        m_pServices->setAspectRatio(m_nAspectRatio);
        m_pServices->setTvNorm(m_nTvNorm);
    }

    reportStep(4);
    for (const auto& entry : content.settings) m_settings.insert(entry);
    for (const auto& entry : content.listSettings) m_listSettings.insert(entry);

    reportStep(5);
    if (!m_pTrackList) content.items.clear();
    for (const SContent::SItem& item : content.items) {
        if (item.video && item.missing) {
            // Not analysed: it keeps the length and in-point it was saved with.
            const peru::P<IVideoClipTrackItem> clip =
                m_pTrackList->addMissingVideoClipItem(item.file, item.start, item.duration);
            if (!clip) continue;
            clip->setCutList(item.cuts);
            clip->setMissing(item.stored.get());
        } else if (item.video) {
            reelforge::IDecoderProgress* progress = m_pStatus ? m_pStatus->getDecoderProgress() : nullptr;
            const peru::P<IVideoClipTrackItem> clip =
                m_pTrackList->addVideoClipItem(item.file, item.start, item.duration, progress);
            if (clip) clip->setCutList(item.cuts);
        } else {
            const peru::P<IPictureTrackItem> picture = m_pTrackList->addPictureItem(item.file, item.duration, -1.0);
            if (!picture) continue;
            picture->setRotation(item.rotation);
            if (item.missing) picture->setMissing(item.stored.get());
        }
    }

    reportStep(6);
    if (m_pMusic) {
        // A missing file keeps its place in the list with its stored length;
        // the others are measured, in runs between them.
        wxArrayString present;
        // Adds the files gathered so far and empties the run, so that no file is added twice. For
        // A, missing B, C, D the calls are addFiles of A, addItem of B and addFiles of C and D,
        // which keeps the stored order.
        const auto addPresent = [&] {
            if (!present.empty()) m_pMusic->addFiles(nullptr, present);
            present.clear();
        };
        for (const SContent::SMusic& music : content.music) {
            if (!music.stored) {
                present.Add(music.path);
                continue;
            }
            addPresent();
            const wxFileName file(music.path);
            const peru::P<CMusicItem> item = peru::makeObject<CMusicItem>(file.GetName(), file, music.duration);
            item->setMissing(music.stored.get());
            m_pMusic->addItem(item.get());
        }
        // The last run has no missing file after it to trigger its addition.
        addPresent();
    }

    reportStep(7);
    if (!m_pTrackList) content.subtitles.clear();
    for (const SContent::SSubtitle& subtitle : content.subtitles) {
        graphics::CGraphicDocument& document = *subtitle.document;
        std::vector<peru::P<graphics::CGraphicElement>> elements;
        // Gathered before removeAll, since the document has no elements to hand out afterwards.
        for (int i = 0; i < document.getCount(); ++i) elements.push_back(document.getElement(i));
        // The item's own document is the only one the elements belong to.
        document.removeAll();
        // A document with one element goes in by the single-element overload; an empty one or one
        // with several is passed as a vector.
        const peru::P<ISubtitleTrackItem> item =
            elements.size() == 1
                ? m_pTrackList->addSubtitleItem(elements.front().get(), subtitle.position, subtitle.duration)
                : m_pTrackList->addSubtitleItem(elements, subtitle.position, subtitle.duration);
        if (!item) continue;
        item->setFadeDuration(subtitle.fade);
        item->setSpecialUse(subtitle.specialUse);
        // An element knows the subtitle item it belongs to.
        for (const peru::P<graphics::CGraphicElement>& element : elements)
            element->setUserData(static_cast<ISubtitleTrackItem*>(item.get()));
    }
}

peru::P<CSettingsReader> createSettingsReader(CSlideDuration* durations, CMusicManager* music,
                                              IProjectTrackList* trackList) {
    return peru::makeObject<CSettingsReader>(durations, music, trackList, CRivazAdozezApp::getInstance());
}

}  // namespace med
