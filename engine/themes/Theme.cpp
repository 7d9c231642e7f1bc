/*
 * Loads a theme folder once, then turns job XML into content XML as often as asked. The
 * constructor parses theme.xml and reads the thumbnail; convert wraps convertJob, which parses the
 * job, copies job and theme parts into a cleared content document and prints it. The documents,
 * the job section pointers and the result string are members shared by these steps, so one theme
 * can run one conversion at a time. A failed conversion ends in the last error and a null result,
 * not in an exception.
 */
#include "engine/themes/Theme.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "engine/core/Error.h"
#include "engine/core/ForeignErrors.h"
#include "engine/core/Utilities.h"
#include "platform/gdi/gdi.h"
#include "render3d/ImageReader.h"

namespace reelforge {

namespace {

// InsertEndChild stores a clone, so the source tree stays untouched. A null source adds nothing,
// which lets callers pass an optional section that is absent.
void appendChildCopies(const TiXmlElement* from, TiXmlElement* to) {
    if (!from) return;
    for (const TiXmlNode* child = from->FirstChild(); child; child = child->NextSibling()) to->InsertEndChild(*child);
}

// Doubles as the content has always written them: six decimals.
std::string formatDouble(double value) {
    char text[400];  // room for the largest double
    // The largest double has 309 digits before the point; with sign, point, six decimals and
    // terminator that makes 318 characters. 12.5 gives "12.500000".
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

const TiXmlElement* requireChild(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* child = parent->FirstChildElement(name);
    if (!child) throw CError(0, parent, name);
    return child;
}

}  // namespace

CTheme::CTheme(const std::string& themeXMLPath) {
    m_sURI = pathToFileURI(themeXMLPath);
    m_sFolderURI = getDirectoryPart(m_sURI);
    // The folder's own name, not its escaped URI form.
    const std::string folder = getDirectoryPart(themeXMLPath);
    if (folder.size() > 1) {
        // The search skips the last character, taken to be the closing slash: for
        // "/a/themes/blue/" it finds index 9, and the four characters from index 10 give "blue".
        const size_t previous = folder.rfind('/', folder.size() - 2);
        m_sId = folder.substr(previous == std::string::npos ? 0 : previous + 1,
                              folder.size() - 1 - (previous == std::string::npos ? 0 : previous + 1));
    }

    const std::string text = readFileToString(themeXMLPath);
    parseDocumentText(m_themeDocument, m_sURI, text.c_str());
    const TiXmlElement* root = m_themeDocument.RootElement();
    if (!root || root->ValueStr() != "theme") throw CError(0, &m_themeDocument, "theme");

    m_dOrder = readDoubleAttribute(root, "order", 0.0);
    if (std::isnan(m_dOrder)) m_dOrder = 0.0;  // it must sort
    m_names = readLocalizedTexts(root, "name");
    if (const char* pack = root->Attribute("pack")) m_sPack = pack;
    loadThumbnail();
}

// The bitmap handed out by getThumbnail and the pixels given by getThumbnailInfo belong to the
// theme and go with it.
CTheme::~CTheme() {
    if (m_hThumbnail) gdi::deleteObject(m_hThumbnail);
}

void CTheme::loadThumbnail() {
    try {
        m3d::CPNGImageReader reader(fileURIToPath(m_sFolderURI + "thumbnail.png"));
        if (!reader.load()) return;
        void* bits = nullptr;
        gdi::Bitmap* bitmap = createDIBSection32(nullptr, reader.getWidth(), reader.getHeight(), &bits);
        gdi::BitmapInfo info;
        gdi::getObject(bitmap, &info);
        reader.readPixels(static_cast<uint8_t*>(info.bits), info.stride);
        m_hThumbnail = bitmap;
    } catch (...) {
        // A theme without a usable thumbnail is still a theme.
    }
}

const char* CTheme::getName(const char* language) {
    auto found = m_names.find(language ? language : "");
    if (found == m_names.end()) found = m_names.find("en-us");
    return found == m_names.end() ? "" : found->second.c_str();
}

// Clears the caller's struct first, so a theme without a thumbnail leaves it empty and returns 0.
int32_t CTheme::getThumbnailInfo(SReelforgeBitmapInfo* info) {
    if (!info) return 0;
    *info = SReelforgeBitmapInfo{};
    gdi::BitmapInfo bitmap;
    if (!m_hThumbnail || !gdi::getObject(m_hThumbnail, &bitmap)) return 0;
    info->width = bitmap.width;
    info->height = bitmap.height;
    info->stride = bitmap.stride;
    info->pixels = static_cast<const uint8_t*>(bitmap.bits);
    return 1;
}

// The result points into m_sContent and holds until the next successful convert or the theme's
// end; a failed call leaves the earlier text in place.
const char* CTheme::convert(const char* jobXML, const char* baseURI, const char* temporaryFolder) {
    try {
        m_sContent = convertJob(jobXML, baseURI, temporaryFolder);
        return m_sContent.c_str();
    } catch (...) {
        try {
            setLastError(toEngineError(std::current_exception()));
        } catch (...) {
            // not even the error fits: the previous last error stays
        }
    }
    // An error can leave these pointing into the job document, which the next conversion parses
    // anew.
    m_pJobTexts = m_pJobClips = m_pJobPlaylists = nullptr;
    return nullptr;
}

std::string CTheme::convertJob(const char* jobXML, const char* baseURI, const char* temporaryFolder) {
    m_pJobTexts = m_pJobClips = m_pJobPlaylists = nullptr;
    m_contentDocument.Clear();
    parseDocumentText(m_jobDocument, "job", jobXML);
    TiXmlElement* job = m_jobDocument.RootElement();
    if (!job || job->ValueStr() != "reelforge-content") throw CError(0, &m_jobDocument, "reelforge-content");
    // Resolved in place before anything is copied, so later copies of job elements, and the movie
    // sources taken from them, carry the resolved form.
    if (baseURI) resolveRelativeSources(job, baseURI);

    const TiXmlElement* theme = m_themeDocument.RootElement();
    // The required parts are looked up before any output is built; a missing one raises error 0,
    // while texts, clips, playlists, infile and menus may be absent.
    const TiXmlElement* displaySystem = requireChild(job, "display-system");
    const TiXmlElement* label = requireChild(job, "label");
    const TiXmlElement* defaultPlay = requireChild(theme, "default-play");
    m_pJobTexts = job->FirstChildElement("texts");
    m_pJobClips = job->FirstChildElement("clips");
    m_pJobPlaylists = job->FirstChildElement("playlists");

    TiXmlElement* root = m_contentDocument.InsertEndChild(TiXmlElement("reelforge"))->ToElement();
    root->InsertEndChild(*displaySystem);

    if (const TiXmlElement* infile = job->FirstChildElement("infile")) {
        if (temporaryFolder) {
            buildRawTracks(infile, temporaryFolder, root);
        } else {
            root->InsertEndChild(*infile);
        }
    }

    TiXmlElement* clips = root->InsertEndChild(TiXmlElement("clips"))->ToElement();
    appendChildCopies(m_pJobClips, clips);
    if (const TiXmlElement* themeClips = theme->FirstChildElement("clips")) {
        for (const TiXmlElement* clip = themeClips->FirstChildElement("clip"); clip;
             clip = clip->NextSiblingElement("clip")) {
            TiXmlElement* copy = clips->InsertEndChild(*clip)->ToElement();
            resolveRelativeSources(copy, m_sFolderURI);
            // A theme's own clip (its intro) shows the job's texts as its menus do: the
            // disc title is the job's, not the description's stand-in.
            if (TiXmlElement* video = copy->FirstChildElement("video")) addJobTexts(video);
        }
    }

    TiXmlElement* playlists = root->InsertEndChild(TiXmlElement("playlists"))->ToElement();
    appendChildCopies(m_pJobPlaylists, playlists);
    appendChildCopies(theme->FirstChildElement("playlists"), playlists);

    root->InsertEndChild(*defaultPlay);
    root->InsertEndChild(*label);

    if (const TiXmlElement* menus = theme->FirstChildElement("menus")) buildMenus(menus, root);

    TiXmlPrinter printer;
    printer.SetIndent("\t");
    m_contentDocument.Accept(&printer);
    m_pJobTexts = m_pJobClips = m_pJobPlaylists = nullptr;
    return printer.Str();
}

// Splits the infile in two: a track with a numeric duration gets a raw entry and an encoded one
// that share a file name and are tied by raw-id; other tracks go to the new infile as they are. If
// the first such track is audio with id "a1" and the folder is "/tmp", both entries name
// "/tmp/temp_encoded0.mp2" and the raw id is "a1_RAW".
void CTheme::buildRawTracks(const TiXmlElement* infile, const std::string& temporaryFolder, TiXmlElement* root) {
    TiXmlElement rawTracks("raw-tracks");
    TiXmlElement encodedInfile("infile");
    int32_t number = 0;
    for (const TiXmlElement* track = infile->FirstChildElement(); track; track = track->NextSiblingElement()) {
        double duration = 0.0;
        if (track->QueryDoubleAttribute("duration", &duration) != TIXML_SUCCESS) {
            encodedInfile.InsertEndChild(*track);
            continue;
        }
        const char* id = track->Attribute("id");
        if (!id) throw CError(2, track, "id");
        const char* titleText = track->Attribute("title");
        const std::string title = titleText ? titleText : "";
        const bool audio = track->ValueStr().find("audio") != std::string::npos;
        const std::string filename =
            temporaryFolder + "/temp_encoded" + std::to_string(number) + (audio ? ".mp2" : ".m2v");
        const std::string rawId = std::string(id) + "_RAW";
        const std::string durationText = formatDouble(duration);

        TiXmlElement raw(track->ValueStr());
        // Child nodes are kept, but of the attributes only the four set below reach the raw entry.
        appendChildCopies(track, &raw);
        raw.SetAttribute("id", rawId);
        raw.SetAttribute("title", title);
        raw.SetAttribute("filename", filename);
        raw.SetAttribute("duration", durationText);
        rawTracks.InsertEndChild(raw);

        TiXmlElement encoded(audio ? "audio-encoded" : "video-encoded");
        encoded.SetAttribute("id", id);
        encoded.SetAttribute("title", title);
        encoded.SetAttribute("filename", filename);
        encoded.SetAttribute("raw-id", rawId);
        encoded.SetAttribute("duration", durationText);
        encodedInfile.InsertEndChild(encoded);
        // Counts raw tracks alone, so tracks passed through leave no gap in the file numbers.
        ++number;
    }
    root->InsertEndChild(rawTracks);
    root->InsertEndChild(encodedInfile);
}

}  // namespace reelforge
