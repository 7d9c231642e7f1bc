/*
 * Answers what a file extension stands for, from two sources: a fixed table of MIME types and a
 * list, gathered at run time, of what the plugins and the picture library can read. The table is
 * turned once into lookup maps that later calls share. CFileTypesEnumeration collects its whole
 * list in the constructor, plugins first and pictures after them, and next hands it out one by
 * one. getMediaKinds joins the two: the table decides, and the type offered by a decoder counts
 * only where the table has none. Extensions carry their leading dot throughout.
 */
#include "engine/media/FileTypes.h"

#include "engine/core/Utilities.h"
#include "imaging/PictureFile.h"

#include <FreeImage.h>

#include <map>

namespace reelforge {

// This list and the two below end with nullptr, which is what a loop over them has to stop at; a
// new entry goes before it.
const char* const kMpegExtensions[] = {".mpg", ".mpeg", ".vob", ".m2v", ".m1v", ".mpe",
                                       ".mp1", ".mp2",  ".mpa", ".ts",  nullptr};
const char* const kWindowsMediaExtensions[] = {".wmv", ".wma", ".asf", nullptr};
const char* const kQuickTimeExtensions[] = {".mov", ".qt", nullptr};

namespace {

// Order matters: a later row for the same extension wins.
const std::vector<std::pair<const char*, const char*>> kMimeRows = {
    {".nsc", "application/x-netshow-channel"},
    {".divx", "video/x-divx"},
    {".dvr-ms", "video/x-ms-dvr"},
    {".ai", "application/postscript"},
    {".aif", "audio/x-aiff"},
    {".aifc", "audio/x-aiff"},
    {".aiff", "audio/x-aiff"},
    {".asc", "text/plain"},
    {".atom", "application/atom+xml"},
    {".au", "audio/basic"},
    {".avi", "video/x-msvideo"},
    {".bcpio", "application/x-bcpio"},
    {".bin", "application/octet-stream"},
    {".bmp", "image/bmp"},
    {".cdf", "application/x-netcdf"},
    {".cgm", "image/cgm"},
    {".class", "application/octet-stream"},
    {".cpio", "application/x-cpio"},
    {".cpt", "application/mac-compactpro"},
    {".csh", "application/x-csh"},
    {".css", "text/css"},
    {".dcr", "application/x-director"},
    {".dif", "video/x-dv"},
    {".dir", "application/x-director"},
    {".djv", "image/vnd.djvu"},
    {".djvu", "image/vnd.djvu"},
    {".dll", "application/octet-stream"},
    {".dmg", "application/octet-stream"},
    {".dms", "application/octet-stream"},
    {".doc", "application/msword"},
    {".dtd", "application/xml-dtd"},
    {".dv", "video/x-dv"},
    {".dvi", "application/x-dvi"},
    {".dxr", "application/x-director"},
    {".eps", "application/postscript"},
    {".etx", "text/x-setext"},
    {".exe", "application/octet-stream"},
    {".ez", "application/andrew-inset"},
    {".flv", "video/flv"},
    {".gif", "image/gif"},
    {".gram", "application/srgs"},
    {".grxml", "application/srgs+xml"},
    {".gtar", "application/x-gtar"},
    {".hdf", "application/x-hdf"},
    {".hqx", "application/mac-binhex40"},
    {".htm", "text/html"},
    {".html", "text/html"},
    {".ice", "x-conference/x-cooltalk"},
    {".ico", "image/x-icon"},
    {".ics", "text/calendar"},
    {".ief", "image/ief"},
    {".ifb", "text/calendar"},
    {".iges", "model/iges"},
    {".igs", "model/iges"},
    {".jnlp", "application/x-java-jnlp-file"},
    {".jp2", "image/jp2"},
    {".jpe", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jpg", "image/jpeg"},
    {".js", "application/x-javascript"},
    {".kar", "audio/midi"},
    {".latex", "application/x-latex"},
    {".lha", "application/octet-stream"},
    {".lzh", "application/octet-stream"},
    {".m3u", "audio/x-mpegurl"},
    {".m4a", "audio/mp4a-latm"},
    {".m4b", "audio/mp4a-latm"},
    {".m4p", "audio/mp4a-latm"},
    {".m4u", "video/vnd.mpegurl"},
    {".m4v", "video/x-m4v"},
    {".m2t", "video/m2t-dvstream"},
    {".mac", "image/x-macpaint"},
    {".man", "application/x-troff-man"},
    {".mathml", "application/mathml+xml"},
    {".me", "application/x-troff-me"},
    {".mesh", "model/mesh"},
    {".mid", "audio/midi"},
    {".midi", "audio/midi"},
    {".mif", "application/vnd.mif"},
    {".mov", "video/quicktime"},
    {".movie", "video/x-sgi-movie"},
    {".mp2", "audio/mpeg"},
    {".mp3", "audio/mpeg"},
    {".mp4", "video/mp4"},
    {".mpe", "video/mpeg"},
    {".mpeg", "video/mpeg"},
    {".mpg", "video/mpeg"},
    {".mpga", "audio/mpeg"},
    {".mkv", "video/matroska"},
    {".vob", "video/mpeg"},
    {".ts", "video/mpeg"},
    {".dvr-ms", "video/mpeg"},
    {".ms", "application/x-troff-ms"},
    {".msh", "model/mesh"},
    {".mxu", "video/vnd.mpegurl"},
    {".nc", "application/x-netcdf"},
    {".oda", "application/oda"},
    {".ogg", "audio/ogg"},
    {".pbm", "image/x-portable-bitmap"},
    {".pct", "image/pict"},
    {".pdb", "chemical/x-pdb"},
    {".pdf", "application/pdf"},
    {".pgm", "image/x-portable-graymap"},
    {".pgn", "application/x-chess-pgn"},
    {".pic", "image/pict"},
    {".pict", "image/pict"},
    {".png", "image/png"},
    {".pnm", "image/x-portable-anymap"},
    {".pnt", "image/x-macpaint"},
    {".pntg", "image/x-macpaint"},
    {".ppm", "image/x-portable-pixmap"},
    {".ppt", "application/vnd.ms-powerpoint"},
    {".ps", "application/postscript"},
    {".qt", "video/quicktime"},
    {".qti", "image/x-quicktime"},
    {".qtif", "image/x-quicktime"},
    {".ra", "audio/x-pn-realaudio"},
    {".ram", "audio/x-pn-realaudio"},
    {".ras", "image/x-cmu-raster"},
    {".rdf", "application/rdf+xml"},
    {".rgb", "image/x-rgb"},
    {".rm", "application/vnd.rn-realmedia"},
    {".roff", "application/x-troff"},
    {".rtf", "text/rtf"},
    {".rtx", "text/richtext"},
    {".sgm", "text/sgml"},
    {".sgml", "text/sgml"},
    {".sh", "application/x-sh"},
    {".shar", "application/x-shar"},
    {".silo", "model/mesh"},
    {".sit", "application/x-stuffit"},
    {".skd", "application/x-koan"},
    {".skm", "application/x-koan"},
    {".skp", "application/x-koan"},
    {".skt", "application/x-koan"},
    {".smi", "application/smil"},
    {".smil", "application/smil"},
    {".snd", "audio/basic"},
    {".so", "application/octet-stream"},
    {".spl", "application/x-futuresplash"},
    {".src", "application/x-wais-source"},
    {".sv4cpio", "application/x-sv4cpio"},
    {".sv4crc", "application/x-sv4crc"},
    {".svg", "image/svg+xml"},
    {".swf", "application/x-shockwave-flash"},
    {".t", "application/x-troff"},
    {".tar", "application/x-tar"},
    {".tcl", "application/x-tcl"},
    {".tex", "application/x-tex"},
    {".texi", "application/x-texinfo"},
    {".texinfo", "application/x-texinfo"},
    {".tif", "image/tiff"},
    {".tiff", "image/tiff"},
    {".tr", "application/x-troff"},
    {".tsv", "text/tab-separated-values"},
    {".txt", "text/plain"},
    {".ustar", "application/x-ustar"},
    {".vcd", "application/x-cdlink"},
    {".vrml", "model/vrml"},
    {".vxml", "application/voicexml+xml"},
    {".wav", "audio/x-wav"},
    {".wbmp", "image/vnd.wap.wbmp"},
    {".wbmxl", "application/vnd.wap.wbxml"},
    {".wml", "text/vnd.wap.wml"},
    {".wmlc", "application/vnd.wap.wmlc"},
    {".wmls", "text/vnd.wap.wmlscript"},
    {".wmlsc", "application/vnd.wap.wmlscriptc"},
    {".wrl", "model/vrml"},
    {".xbm", "image/x-xbitmap"},
    {".xht", "application/xhtml+xml"},
    {".xhtml", "application/xhtml+xml"},
    {".xls", "application/vnd.ms-excel"},
    {".xml", "application/xml"},
    {".xpm", "image/x-xpixmap"},
    {".xsl", "application/xml"},
    {".xslt", "application/xslt+xml"},
    {".xul", "application/vnd.mozilla.xul+xml"},
    {".xwd", "image/x-xwindowdump"},
    {".xyz", "chemical/x-xyz"},
    {".zip", "application/zip"},
    {".asf", "video/x-ms-asf"},
    {".wmv", "video/x-ms-wmv"},
    {".wma", "audio/x-ms-wma"},
    {".m2v", "video/mpeg"},
    {".m1v", "video/mpeg"},
    {".mpa", "audio/mpeg"},
};

// Both directions of the table. A type keeps all its extensions in row order, while an extension
// keeps a single type.
struct SMimeMaps {
    std::map<std::string, std::vector<std::string>> extensionsOfType;
    std::map<std::string, std::string> typeOfExtension;
};

// Built on the first call and kept for the rest of the program, so the reference stays valid.
// Initialisation of a local static is thread-safe, and the maps are not changed afterwards. The
// rows are themselves set up at program start, so the first call must come after that.
const SMimeMaps& mimeMaps() {
    static const SMimeMaps maps = [] {
        SMimeMaps m;
        for (const auto& [extension, type] : kMimeRows) {
            // An extension with two rows is listed under both types: ".dvr-ms" stands under
            // "video/x-ms-dvr" and under "video/mpeg".
            m.extensionsOfType[type].push_back(extension);
            // Assignment, not insert, is what lets the later row win: ".dvr-ms" ends up as
            // "video/mpeg".
            m.typeOfExtension[extension] = type;
        }
        return m;
    }();
    return maps;
}

// Changes A to Z only, whatever the locale, so the bytes of non-ASCII UTF-8 characters pass
// through untouched.
std::string asciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// True for ".dvr-ms" in any mix of case. It keeps the extension out of the enumeration only; the
// MIME table still knows it, so getMediaKinds answers video and sound for it.
bool isExcluded(const std::u16string& extension) {
    static const std::u16string excluded = u".dvr-ms";
    // Equal lengths are what allow the loop to index both strings with one counter.
    if (extension.size() != excluded.size()) return false;
    for (size_t i = 0; i < extension.size(); ++i) {
        char16_t c = extension[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != excluded[i]) return false;
    }
    return true;
}

// Gives an empty string when the key is missing, the value is not text or the conversion yields
// nothing, so callers cannot tell these cases apart.
std::u16string plexoTextToWide(PlexoTable* table, const char* key) {
    PlexoValue* value = plexo_tableGet(table, key);
    if (!value) return {};
    PlexoString* text = plexo_asString(value);
    plexo_release(value);
    if (!text) return {};
    std::u16string wide;
    if (const uint16_t* units = plexo_stringToUTF16(text)) {
        // The units end at a zero and are copied while the string object is still held; it is
        // released only after the loop.
        for (const uint16_t* p = units; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
    }
    plexo_release(text);
    return wide;
}

bool startsWith(const std::u16string& text, const char16_t* prefix) {
    // compare cuts the count to the text's length, so a text shorter than the prefix, even an
    // empty one, is simply unequal.
    return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

}  // namespace

// Hands out the raw rows in table order, repeated extensions included; a reader that wants one
// type per extension must let the last row win.
const std::vector<std::pair<const char*, const char*>>& getMimeTable() { return kMimeRows; }

// Goes by the part of the type before the slash, in lower case as the table writes it. An empty
// type or one such as "application/pdf" is kMediaClassOther.
int32_t CFileTypesEnumeration::CFileType::getMediaClass() {
    if (startsWith(m_sMimeType, u"audio/")) return kMediaClassAudio;
    if (startsWith(m_sMimeType, u"video/")) return kMediaClassVideo;
    if (startsWith(m_sMimeType, u"image/")) return kMediaClassImage;
    return kMediaClassOther;
}

// Without a context only the picture formats are listed. Plugins come first, so a search that
// stops at the first match prefers a plugin's entry to a picture format's.
CFileTypesEnumeration::CFileTypesEnumeration(PlexoContext* context) {
    if (context) addPluginTypes(context);
    addPictureTypes();
}

// Walks each plugin's list of decodable extensions. Extensions are not made unique: one that two
// plugins offer appears twice. Each object fetched on the way is released before the step that may
// skip the rest of the round, so a continue leaves nothing behind.
void CFileTypesEnumeration::addPluginTypes(PlexoContext* context) {
    PlexoList* names = plexo_getPluginNameList(context);
    if (!names) return;
    const int nameCount = plexo_listGetEntryCount(names);
    for (int i = 0; i < nameCount; ++i) {
        PlexoValue* entry = plexo_listGetEntry(names, i);
        PlexoString* name = plexo_asString(entry);
        plexo_release(entry);
        if (!name) continue;
        // The lookup uses the characters inside name, so name is released only after it.
        PlexoPlugin* plugin = plexo_findPluginWithName(context, plexo_stringGetValue(name));
        plexo_release(name);
        if (!plugin) continue;
        if (PlexoList* extensions = plexo_pluginGetDecodeFileExtensions(plugin)) {
            const int count = plexo_listGetEntryCount(extensions);
            for (int k = 0; k < count; ++k) {
                PlexoValue* row = plexo_listGetEntry(extensions, k);
                PlexoTable* table = plexo_asTable(row);
                plexo_release(row);
                if (!table) continue;
                std::u16string extension = plexoTextToWide(table, "fileextension");
                std::u16string mimeType = plexoTextToWide(table, "mimetype");
                plexo_release(table);
                // Tested after the table has been released, as both strings are copies by now.
                if (isExcluded(extension)) continue;
                m_types.push_back(peru::makeObject<CFileType>(std::move(extension), std::move(mimeType)));
            }
            plexo_release(extensions);
        }
        plexo_release(plugin);
    }
    plexo_release(names);
}

void CFileTypesEnumeration::addPictureTypes() {
    // The library has to be ready before its format list is asked for.
    peru::gui::ensureFreeImage();

    const int count = FreeImage_GetFIFCount();
    // Every offered format counts, the one with the highest index included; the readers
    // decode no other.
    for (int index = 0; index < count; ++index) {
        const auto format = static_cast<FREE_IMAGE_FORMAT>(index);
        // Compared with TRUE because FreeImage answers -1, not FALSE, for a format it does not
        // know, and -1 would pass as true.
        if (FreeImage_IsPluginEnabled(format) != TRUE || !FreeImage_FIFSupportsReading(format)) continue;
        if (!peru::gui::isOfferedPictureFormat(format)) continue;
        const char* list = FreeImage_GetFIFExtensionList(format);
        const char* mime = FreeImage_GetFIFMimeType(format);
        const std::u16string mimeType = utf8ToWide(mime ? mime : "");
        const std::string extensions = list ? list : "";
        size_t start = 0;
        // Splits the comma-separated list and puts a dot before each piece. For "tif,tiff" the
        // first comma is at 3, giving ".tif" and start 4; no further comma sets end to 8, giving
        // ".tiff", and start 9 ends the loop. Empty pieces are skipped, so an empty list adds
        // nothing.
        while (start <= extensions.size()) {
            size_t end = extensions.find(',', start);
            if (end == std::string::npos) end = extensions.size();
            if (end > start) {
                std::u16string extension = u"." + utf8ToWide(extensions.substr(start, end - start));
                if (!isExcluded(extension)) m_types.push_back(peru::makeObject<CFileType>(extension, mimeType));
            }
            start = end + 1;
        }
    }
}

// Returns null once the list is used up, and again on each call after that; a second pass needs a
// new enumeration.
peru::P<IFileType> CFileTypesEnumeration::next() {
    if (m_nCursor >= m_types.size()) return nullptr;
    return m_types[m_nCursor++];
}

// The extension may be in any case but needs its dot: ".JPG" gives "image/jpeg", "jpg" gives the
// empty string, as does any extension the table lacks.
std::string getMimeTypeForExtension(const std::string& extension) {
    const auto& table = mimeMaps().typeOfExtension;
    auto found = table.find(asciiLower(extension));
    return found == table.end() ? std::string() : found->second;
}

// Returns kMediaKind flags, or 0 for a type that is neither video, sound nor picture. Each call
// builds a fresh enumeration, which asks all plugins and picture formats again, so it is costly
// inside a loop over many files.
int32_t getMediaKinds(PlexoContext* context, const std::string& extension) {
    peru::P<CFileTypesEnumeration> types = peru::makeObject<CFileTypesEnumeration>(context);
    peru::P<IFileType> matched;
    while (peru::P<IFileType> type = types->next()) {
        if (wideToUtf8(type->getExtension()) == extension) {
            matched = type;
            break;
        }
    }

    std::string mimeType = getMimeTypeForExtension(extension);
    // The table outranks the decoder: ".mkv" is "video/matroska" here whatever a plugin calls it.
    // Only an extension without a row takes the offered type.
    if (mimeType.empty() && matched) {
        const char16_t* offered = matched->getMimeType();
        // Offered by a decoder without saying what it holds: it may carry both.
        if (!offered) return kMediaKindVideo | kMediaKindAudio;
        mimeType = wideToUtf8(offered);
    }

    // Six characters cover "video/", "audio/" and "image/" alike. A shorter or empty type yields
    // what there is of it, matches none of them and ends at 0.
    const std::string prefix = mimeType.substr(0, 6);
    if (prefix == "video/") {
        const std::string lower = asciiLower(extension);
        // These three are answered as pictures without sound. ".mng" has no row in the table, so
        // it arrives here only when an enumerated entry gives it a "video/" type.
        if (lower == ".m2v" || lower == ".m1v" || lower == ".mng") return kMediaKindVideo;
        return kMediaKindVideo | kMediaKindAudio;
    }
    if (prefix == "audio/") return kMediaKindAudio;
    if (prefix == "image/") return kMediaKindPicture;
    // Known but unplayable types end here too, for example ".pdf", and so does ".rm", whose row
    // begins with "application/".
    return 0;
}

}  // namespace reelforge
