/*
 * Carries the editor's media requests to the C exports of a shared library, which the constructor
 * opens and each call searches by name. Objects the engine hands out are adopted, wrapped or
 * released here, so that no path leaves a reference behind. A null result becomes the engine's
 * last error where the caller needs an object, while media information passes it on as null.
 * Settings, folders and the decode-info store are fetched through services() at the time of use.
 * Encoding builds on the theme list: a theme first turns the job into a content document, which
 * then goes to the engine.
 */
#include "editor/media/ReelforgeHandler.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/Utilities.h"
#include "engine/api/Context.h"
#include "engine/api/ImageReader.h"
#include "engine/api/ReelforgeLibraryPath.h"
#include "engine/api/Themes.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/ReelforgeError.h"
#include "editor/media/ReelforgeTheme.h"

namespace med {

namespace {

// Shared by a library that does not load and an export that is missing; the message tells them
// apart.
constexpr int32_t kCouldNotLoad = 9;
// The engine's code for a folder or file that is not there.
constexpr int32_t kInvalidPath = 16;
// The largest pictures a disc's content uses.
constexpr int32_t kDiscSizeLimit = 2048;
// The themes' own sources are absolute; relative ones are taken from the root.
constexpr const char* kThemeBaseUri = "file:///";

// Engine classes of the editor's kinds, and the extensions every list of a
// kind starts with, whatever the engine offers.
struct SKind {
    // Compared with getMediaClass() of each type the engine lists.
    int32_t engineClass;
    std::vector<const char*> builtIn;
};

// The two numberings differ: kinds 0, 1 and 2 become engine classes 2, 1 and 3, and anything else
// becomes class 0. Videos have no built-in extensions, so their list comes wholly from the engine.
SKind kindOf(int kind) {
    switch (kind) {
        case 0:
            return {2, {".mp3", ".wma", ".wav"}};
        case 1:
            return {1, {}};
        case 2:
            return {3, {".bmp", ".ico", ".jpg", ".jif", ".jpeg", ".jpe", ".png", ".tga", ".tif", ".tiff", ".gif", ".psd"}};
        default:
            return {0, {}};
    }
}

// Null gives an empty string, and so does text that is not valid UTF-8, as wxString::FromUTF8
// refuses it.
wxString fromUtf8(const char* text) { return text ? wxString::FromUTF8(text) : wxString(); }

// Joins surrogate pairs, because wxUniChar takes a whole code point: D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is passed on as it stands.
wxString fromUtf16(const char16_t* text) {
    wxString result;
    for (const char16_t* c = text; c && *c; ++c) {
        const char32_t unit = *c;
        // Looking at c[1] stays inside the text: c is not the terminator here, so c[1] is at worst
        // the terminator itself.
        if (unit >= 0xD800 && unit < 0xDC00 && c[1] >= 0xDC00 && c[1] < 0xE000) {
            result += wxUniChar(0x10000 + ((unit - 0xD800) << 10) + (c[1] - 0xDC00));
            ++c;
        } else {
            result += wxUniChar(unit);
        }
    }
    return result;
}

}  // namespace

CReelforgeHandlerDisplaySystemInfo::~CReelforgeHandlerDisplaySystemInfo() {
    if (m_pInfo) m_pInfo->release();
}

wxString CReelforgeHandler::defaultLibraryPath() {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    return wxString::FromUTF8(reelforge::libraryPathForProgramFolder(program.GetPath().utf8_string()));
}

// RTLD_NOW binds the library's undefined symbols at once, so an unmet dependency fails here and
// not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the lookup of libraries
// loaded afterwards. The services pointer is only stored, never used here, since the services
// object may still be under construction.
CReelforgeHandler::CReelforgeHandler(const wxString& libraryPath, CRivazAdozezApp* services)
    : m_pServices(services) {
    const wxString path = libraryPath.empty() ? defaultLibraryPath() : libraryPath;
    const std::string file = path.utf8_string();
    // Kept mapped after the last close: the engine's own caches and any thread or exit
    // handler it left behind must not point into unmapped code.
    m_hLibrary = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_hLibrary) {
        // No log exists yet while the services object makes its binding: the
        // loader's reason goes to the program's error output.
        const char* reason = ::dlerror();
        std::fprintf(stderr, "vistalume: %s\n", reason ? reason : file.c_str());
        std::fflush(stderr);
        throw CError(kCouldNotLoad, wxString::Format("Could not load %s", kReelforgeLibraryName));
    }
}

CReelforgeHandler::~CReelforgeHandler() {
    if (m_hLibrary) ::dlclose(m_hLibrary);
}

// Looking up at the time of use means that a library lacking one export still loads, and only the
// call that needs it fails. The name is converted as Latin-1, which has a character for each byte
// value, so the message cannot lose it.
void* CReelforgeHandler::resolveFunction(const char* name) const {
    void* address = ::dlsym(m_hLibrary, name);
    if (!address)
        throw CError(kCouldNotLoad,
                     wxString::Format("Could not find function in dll: Functionname: %s", wxString(name, wxConvISO8859_1)));
    return address;
}

void CReelforgeHandler::throwLastError() const { throw lastError(); }

// The returned error takes over the engine's copy and destroys it. If this export is itself
// missing, CError 9 comes out instead of the engine's error.
CReelforgeError CReelforgeHandler::lastError() const {
    return CReelforgeError(resolve<decltype(&::Reelforge_getLastError)>("Reelforge_getLastError")());
}

// The process's object is asked for at each call and not remembered, so it need not exist yet when
// the handler is made.
CRivazAdozezApp& CReelforgeHandler::services() const {
    return m_pServices ? *m_pServices : *CRivazAdozezApp::getInstance();
}

void CReelforgeHandler::setFocusWindow(const void* window) {
    resolve<decltype(&::Reelforge_setFocusWindow)>("Reelforge_setFocusWindow")(window);
}

void CReelforgeHandler::setGraphicsAdapter(int adapter) {
    resolve<decltype(&::Reelforge_setGraphicsAdapter)>("Reelforge_setGraphicsAdapter")(adapter);
}

bool CReelforgeHandler::checkGraphicsAdapter() {
    return resolve<decltype(&::Reelforge_checkGraphicsAdapter)>("Reelforge_checkGraphicsAdapter")() != 0;
}

wxString CReelforgeHandler::getGraphicsInfo() {
    return fromUtf8(resolve<decltype(&::Reelforge_getGraphicsInfo)>("Reelforge_getGraphicsInfo")());
}

ReelforgeDecodeInfoStore* CReelforgeHandler::createDecodeInfoStore() {
    ReelforgeDecodeInfoStore* store =
        resolve<decltype(&::Reelforge_createDecodeInfoStore)>("Reelforge_createDecodeInfoStore")();
    if (!store) throwLastError();
    return store;
}

int CReelforgeHandler::releaseDecodeInfoStore(ReelforgeDecodeInfoStore* store) {
    return resolve<decltype(&::Reelforge_releaseDecodeInfoStore)>("Reelforge_releaseDecodeInfoStore")(store);
}

wxString CReelforgeHandler::getDecodeInfoStoreXMLDebugInfo() {
    auto describe =
        resolve<decltype(&::Reelforge_getDecodeInfoStoreXMLDebugInfo)>("Reelforge_getDecodeInfoStoreXMLDebugInfo");
    return fromUtf8(describe(services().getDecodeInfoStore()));
}

peru::P<reelforge::IFileTypesEnumeration> CReelforgeHandler::enumerateFileTypes() {
    ReelforgeFileTypesEnumeration* types =
        resolve<decltype(&::Reelforge_enumerateFileTypes)>("Reelforge_enumerateFileTypes")();
    if (!types) throwLastError();
    // The engine's reference goes over to the pointer.
    return peru::P<reelforge::IFileTypesEnumeration>::adopt(types);
}

// The built-in extensions are in place before the engine is asked, so if enumerateFileTypes()
// throws, the list and its count already hold that part. Entries below builtInCount are the
// built-in ones.
void CReelforgeHandler::getExtensionsOfKind(int kind, int& builtInCount, wxArrayString& extensions) {
    extensions.Clear();
    const SKind wanted = kindOf(kind);
    for (const char* extension : wanted.builtIn) extensions.Add(extension);
    builtInCount = static_cast<int>(extensions.GetCount());

    peru::P<reelforge::IFileTypesEnumeration> types = enumerateFileTypes();
    types->reset();
    while (peru::P<reelforge::IFileType> type = types->next()) {
        if (type->getMediaClass() != wanted.engineClass) continue;
        const wxString extension = fromUtf16(type->getExtension());
        // The search ignores case: ".JPG" from the engine is dropped when ".jpg" is already
        // listed, and the spelling that came first stays.
        if (!extension.empty() && extensions.Index(extension, false) == wxNOT_FOUND) extensions.Add(extension);
    }
}

peru::P<CReelforgeHandlerDisplaySystemInfo> CReelforgeHandler::queryDisplayInfo() {
    CRivazAdozezApp& settings = services();
    // Holds the services object while its settings are read and the engine is asked, as the
    // handler itself does not keep it alive.
    peru::P<CRivazAdozezApp> keep(&settings);
    return queryDisplayInfo(settings.getDisplaySystemType(), settings.getTvNorm(), settings.getAspectRatio());
}

peru::P<CReelforgeHandlerDisplaySystemInfo> CReelforgeHandler::queryDisplayInfo(int displaySystemType, int tvNorm,
                                                                                int aspectRatio) {
    ReelforgeDisplaySystemInfo* info = resolve<decltype(&::Reelforge_queryDisplayInfo)>("Reelforge_queryDisplayInfo")(
        displaySystemType, tvNorm, aspectRatio);
    if (!info) throwLastError();
    return peru::makeObject<CReelforgeHandlerDisplaySystemInfo>(info);
}

double CReelforgeHandler::queryDisplayAspect(int displaySystemType, int tvNorm, int aspectRatio) {
    // The temporary wrapper lives to the end of the statement, so the engine object is released
    // only after its aspect has been read.
    return queryDisplayInfo(displaySystemType, tvNorm, aspectRatio)->getDisplayAspect();
}

peru::P<CReelforgeHandlerMovieInfo> CReelforgeHandler::readMediaInfoEx(const wxString& file, int width, int height,
                                                                       double position, int flags,
                                                                       reelforge::IDecoderProgress* progress) {
    auto read = resolve<decltype(&::Reelforge_readMediaInfoEx)>("Reelforge_readMediaInfoEx");
    // The request holds only a pointer into this string, which therefore has to stay alive until
    // read() returns.
    const std::string path = fileUriToPath(file).utf8_string();
    // The braces zero the whole structure, so a field not set below reaches the engine as zero.
    SMediaInfoRequest request{};
    request.size = sizeof request;
    request.store = services().getDecodeInfoStore();
    request.path = path.c_str();
    request.thumbnailWidth = width;
    request.thumbnailHeight = height;
    request.flags = flags;
    request.thumbnailTime = position;
    request.aspect = 0;
    request.progress = progress;
    ReelforgeMediaInfo* info = read(&request);
    if (!info) return nullptr;
    peru::P<CReelforgeHandlerMovieInfo> result;
    // The engine's object is released by hand on both ways out; without the catch, an exception
    // from makeMovieInfo() would leak it.
    try {
        result = makeMovieInfo(*info, width, height);
    } catch (...) {
        info->release();
        throw;
    }
    info->release();
    return result;
}

wxImage CReelforgeHandler::readPicture(const wxString& file) {
    auto open = resolve<decltype(&::Reelforge_getImageReader)>("Reelforge_getImageReader");
    const std::string path = fileUriToPath(file).utf8_string();
    ReelforgeImageReader* made = open(path.c_str());
    if (!made) throwLastError();
    // From here on the reader is released on each way out, including an exception.
    const peru::P<reelforge::IImageReader> reader = peru::P<reelforge::IImageReader>::adopt(made);
    reader->load();
    const int32_t width = reader->getWidth(), height = reader->getHeight();
    if (width <= 0 || height <= 0) return wxImage();
    // Widening before the multiplication matters: 30000 x 30000 x 4 is 3.6 billion bytes, more
    // than a 32-bit int holds.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // Rows are packed without padding, as the conversion below steps through the buffer as one run
    // of pixels.
    reader->readPixels(pixels.data(), width * 4);
    reader->unload();
    // The false skips clearing the new image, since the loop writes every pixel.
    wxImage image(width, height, false);
    unsigned char* rgb = image.GetData();
    // The placeholder's alpha says nothing: it is drawn opaque.
    for (size_t i = 0, count = size_t(width) * size_t(height); i < count; ++i) {
        // Swaps the order from blue, green, red, alpha to red, green, blue: bytes 10, 20, 30, 255
        // become 30, 20, 10.
        rgb[i * 3] = pixels[i * 4 + 2];
        rgb[i * 3 + 1] = pixels[i * 4 + 1];
        rgb[i * 3 + 2] = pixels[i * 4];
    }
    return image;
}

wxString CReelforgeHandler::describeOpenProblem(const wxString& fileUri, bool sound) {
    try {
        // The decoders' findings are kept in the store: asked again without a
        // thumbnail, the answer costs no decoding.
        peru::P<CReelforgeHandlerMovieInfo> info = readMediaInfoEx(fileUri, 0, 0, 0.0, sound ? 2 : 1, nullptr);
        // No answer from the engine is described like a file whose fields all have their defaults.
        if (!info) return describeMediaProblem(SMovieInfoFields{}, sound ? EMediaUse::kSound : EMediaUse::kVideo);
        return describeMediaProblem(info->getFields(), sound ? EMediaUse::kSound : EMediaUse::kVideo);
    } catch (...) {
        // Any exception ends here as an empty text, so asking for an explanation never raises a
        // second error.
        return wxString();
    }
}

double CReelforgeHandler::readMediaDuration(const wxString& fileUri, reelforge::IDecoderProgress* progress) {
    peru::P<CReelforgeHandlerMovieInfo> info = readMediaInfoEx(fileUri, 0, 0, 0.0, 2, progress);
    // A duration of 0.0 can also mean that the engine gave no answer.
    return info ? info->getAudioDuration() : 0.0;
}

peru::P<CReelforgeThemes> CReelforgeHandler::enumerateThemes() {
    const wxFileName folder = services().getDvdThemesDir();
    // The engine lists a missing folder as one without themes.
    if (!folder.DirExists())
        throw CReelforgeError::make(kInvalidPath, "Invalid path", folder.GetPathWithSep().utf8_string().c_str());
    wxString uri = toFileUri(folder.GetPathWithSep());
    // In a URI without the closing slash, a relative name replaces the last part: "simple" would
    // then resolve beside the themes folder instead of inside it.
    if (!uri.EndsWith("/")) uri += "/";
    const std::string text = uri.utf8_string();
    ReelforgeThemesEnumeration* list =
        resolve<decltype(&::Reelforge_enumerateThemes)>("Reelforge_enumerateThemes")(text.c_str());
    if (!list) throwLastError();
    const peru::P<reelforge::IThemesEnumeration> themes = peru::P<reelforge::IThemesEnumeration>::adopt(list);
    wxString temporary = services().getTempDir().GetPathWithSep();
    if (!temporary.EndsWith("/")) temporary += "/";
    std::vector<peru::P<CReelforgeTheme>> found;
    // Each CReelforgeTheme takes its own reference, so the one from next() can go at the end of
    // each round.
    while (peru::P<reelforge::ITheme> theme = themes->next())
        found.push_back(peru::makeObject<CReelforgeTheme>(theme.get(), temporary));
    return peru::makeObject<CReelforgeThemes>(std::move(found));
}

int CReelforgeHandler::encode(const char* jobXml, const char* baseUri, const char* outputFolder, int64_t capacity,
                              ReelforgeProgressCallback callback, const char* discTitle, bool withMenu, void* user) {
    peru::P<CReelforgeTheme> theme;
    {
        // The list is needed only for the choice: the pointer taken from it keeps the chosen theme
        // alive when the block ends and the other themes go.
        const peru::P<CReelforgeThemes> themes = enumerateThemes();
        if (themes->getCount() == 0) return -1;
        theme = withMenu ? themes->getSimpleTheme() : themes->getNoMenuTheme();
    }
    if (!theme) return -1;
    // The theme converts against the fixed root, while the caller's baseUri goes only to
    // encodeDisc() below.
    const wxString content =
        theme->buildJobXml(fromUtf8(jobXml), kThemeBaseUri, fromUtf8(discTitle));
    const std::string contentText = content.utf8_string();

    // Looked up before the context is created, so that a missing export throws while there is
    // nothing to release.
    auto encodeDisc = resolve<decltype(&::Reelforge_encode)>("Reelforge_encode");
    ReelforgeContext* context = resolve<decltype(&::Reelforge_createContext)>("Reelforge_createContext")(
        services().getDecodeInfoStore(), 0);
    // A missing context is not treated as an error: null is passed on and no size limits are set.
    if (context) {
        context->setSizeLimitX(kDiscSizeLimit);
        context->setSizeLimitY(kDiscSizeLimit);
    }
    int result = 0;
    // The context has no owning pointer, so an exception leaving encodeDisc() must release it
    // before going on.
    try {
        result = encodeDisc(contentText.c_str(), baseUri, outputFolder, capacity, callback, user, context);
    } catch (...) {
        if (context) context->release();
        throw;
    }
    if (context) context->release();
    return result;
}

}  // namespace med
