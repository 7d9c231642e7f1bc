#include "editor/shell/RivazAdozezApp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/ffile.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/sysopt.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/AppBase.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/NativeWindow.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/object/Cast.h"
#include "base/object/Singleton.h"
#include "base/win32/Mutex.h"
#include "base/win32/System.h"
#include "base/win32/SystemFolders.h"
#include "editor/shell/DisplayInfoSource.h"
#include "editor/shell/Error.h"
#include "editor/shell/Utilities.h"

namespace med {

namespace {

constexpr int kFolderError = 8;
constexpr int kTempPathError = 19;

// The language folder of the services made last, for wx's lookup of
// localized resources.
wxString g_languageFolder;
wxString languageFolderSource() { return g_languageFolder; }

std::string utf8(const wxString& text) {
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

wxFileName homeDir() { return wxFileName::DirName(wxGetHomeDir()); }

// Every window below window at least as big as it would be laid out.
void growToBestSizes(wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
        wxSize size = child->GetSize();
        size.IncTo(child->GetBestSize());
        if (size != child->GetSize()) child->SetSize(size);
        growToBestSizes(child);
    }
}

// wx's help frame keeps lists on notebook pages that GTK places before the
// pages' sizers have run: at their first, default size their scroll bars
// would be shorter than GTK allows.
class CHelpController : public wxHtmlHelpController {
public:
    using wxHtmlHelpController::wxHtmlHelpController;

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
        wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
        if (frame) growToBestSizes(frame);
        return frame;
    }
};

wxFileName documentsFolder(int kind) {
    try {
        peru::P<peru::ISystem> system = peru::getSystem();
        peru::P<peru::IURI> uri = system->getDocumentsFolder(kind);
        if (!uri) return wxFileName();
        const wxString path = wxutil::toWxString(system->uriToPath(uri.get(), false));
        return path.empty() ? wxFileName() : wxFileName::DirName(path);
    } catch (...) {
        return wxFileName();
    }
}

// Help books (".htb") are zip archives that wx reads through its archive
// file system; without that handler every page of a book is missing. Asked
// anew each time, because wx drops its handlers when it is cleaned up.
// Their pages are ".htm", which the desktop's MIME database may call XHTML;
// the help window would then show them as plain text. wx's own table of
// types knows them as HTML.
void registerHelpFileSystem() {
    if (!wxFileSystem::HasHandlerForPath("book.htb#zip:page.htm")) wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxSystemOptions::SetOption("filesys.no-mimetypesmanager", 1);
}

peru::P<CRivazAdozezApp> createServices() {
    const wxFileName program(wxStandardPaths::Get().GetExecutablePath());
    return peru::makeObject<CRivazAdozezApp>(program.GetPath());
}

using ServicesSingleton = peru::TSingleton<CRivazAdozezApp, &createServices>;

}  // namespace

CRivazAdozezApp* CRivazAdozezApp::getInstance() { return ServicesSingleton::get(); }

SServiceHooks& CRivazAdozezApp::hooks() {
    static SServiceHooks instance;
    return instance;
}

// The install prefix's data wins over what lies beside the program, so an
// installed program never reads a build folder's leftovers.
wxFileName CRivazAdozezApp::dataFolder(const wxString& first, const wxString& second) const {
    wxFileName shared = m_programDir;
    if (shared.GetDirCount() > 0) shared.RemoveLastDir();
    shared.AppendDir("share");
    shared.AppendDir("vistalume");
    shared.AppendDir(first);
    if (!second.empty()) shared.AppendDir(second);
    if (shared.DirExists()) return shared;
    wxFileName beside = m_programDir;
    beside.AppendDir(first);
    if (!second.empty()) beside.AppendDir(second);
    // A folder found nowhere is reported beside the program.
    return beside;
}

void CRivazAdozezApp::checkDirectoryExists(const wxFileName& folder) {
    if (!folder.DirExists())
        throw CError(kFolderError, wxString::Format("directory \"%s\" does not exist", folder.GetFullPath()));
}

// The log, the autosave file and the crash log go here: a folder of this
// user that no one else may enter, never a shared one.
void CRivazAdozezApp::makeTempFolder() {
    const std::string path = peru::win32::getTempFolderPath() + "brl_tmp-" + std::to_string(::getuid());
    m_tempDir = wxFileName::DirName(wxString::FromUTF8(path.c_str()));
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) checkDirectoryExists(m_tempDir);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) checkDirectoryExists(m_tempDir);
    if (!peru::win32::usableLockFolder(path))
        throw CError(kFolderError, wxString::Format("directory \"%s\" is not private", m_tempDir.GetFullPath()));
}

CRivazAdozezApp::CRivazAdozezApp(const wxString& programDir) {
    m_programDir = wxFileName::DirName(programDir);
    m_programDir.MakeAbsolute();
    m_skinDir = dataFolder("skins", "default");
    checkDirectoryExists(m_skinDir);
    m_animationsDir = dataFolder("animations");
    checkDirectoryExists(m_animationsDir);
    makeTempFolder();
    m_profileDir = dataFolder("profile");
    checkDirectoryExists(m_profileDir);
    m_filterDir = dataFolder("filter");
    checkDirectoryExists(m_filterDir);
    m_languageDir = dataFolder("lang");
    checkDirectoryExists(m_languageDir);
    m_themesDir = dataFolder("themes");
    checkDirectoryExists(m_themesDir);
    m_dvdThemesDir = m_themesDir;
    m_dvdThemesDir.AppendDir("dvd");

    m_lastProjectDir = homeDir();
    m_lastMusicDir = getMyMusicDir();
    m_lastAddFileDir = getMyPicturesDir();

    g_languageFolder = m_languageDir.GetPath();
    wxutil::CStandardPaths::setLangFolderSource(&languageFolderSource);
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    const wxString languageFolder = m_languageDir.GetFullPath();
    for (const char* group : {"RivazAdozez", "VavevArivaz", "DadirEzudiv", "DozevEvaruredir", "graphics", "peru",
                              "wxwidgets", "common"}) {
        locale->setLocalePacks(languageFolder, wxString(group) + "-", group);
    }

    initHelpController();
    m_bLastAddMenuState = true;
    m_bHardwareSupport = true;
    m_sLastDiscTitle.clear();

    m_sLanguage = wxutil::toWxString(peru::String(wxutil::CLocaleManager::getSystemLanguageTag().getText().c_str()));
    locale->setLanguage(m_sLanguage, true);
    initHelpController();

    SServiceHooks& h = hooks();
    if (h.makeReelforgeHandler) m_pReelforgeHandler = h.makeReelforgeHandler();
    if (h.makeKilnHandler) m_pKilnHandler = h.makeKilnHandler();
    m_pRandom = peru::makeObject<peru::CMersenneTwisterRandomNumberGenerator>();
    if (h.makePluginManager) m_pPluginManager = h.makePluginManager();
    if (h.makeThemeManager) m_pThemeManager = h.makeThemeManager();
    m_pRandom->seed(static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count()));

    m_miscDir = dataFolder("misc");
    const wxFileName graphicsSkin = dataFolder("skins", "graphics");
    checkDirectoryExists(graphicsSkin);
    if (h.setGraphicsArtDirectory) h.setGraphicsArtDirectory(graphicsSkin.GetFullPath());
    const wxFileName dialogSkin = dataFolder("skins", "common");
    if (h.setDialogSkinFolder) h.setDialogSkinFolder(dialogSkin.GetFullPath());

    if (h.makeVideoManager) m_pVideoManager = h.makeVideoManager();
    m_lastOutputDir = homeDir();
}

CRivazAdozezApp::~CRivazAdozezApp() {
    wxLogTrace("med", "~CRivazAdozezApp");
    // Without the toolkit (at exit, after its clean-up) the help window
    // cannot be taken down any more.
    if (wxTheApp) m_pHelp.reset();
    else (void)m_pHelp.release();
    wxLogTrace("med", "~CRivazAdozezApp done");
    m_pLogManager = nullptr;
    m_pKilnHandler = nullptr;
    m_pVideoManager = nullptr;
    m_pThemeManager = nullptr;
    m_pPluginManager = nullptr;
    m_pReelforgeHandler = nullptr;
    m_pRandom = nullptr;
    m_pInetManager = nullptr;
    m_pEncodingProfiles = nullptr;
}

wxFileName CRivazAdozezApp::getTempFile(const wxString& name) const {
    wxFileName file(m_tempDir);
    file.SetFullName(name);
    return file;
}

wxFileName CRivazAdozezApp::getUniqueTempPath() {
    wxFileName candidate;
    do {
        candidate = m_tempDir;
        candidate.AppendDir(wxString::Format("%x", m_pRandom->next()));
    } while (candidate.DirExists());
    if (::mkdir(utf8(candidate.GetPath()).c_str(), 0700) != 0)
        throw CError(kTempPathError, wxString::Format("getUniqueTempPath \"%s\"", candidate.GetFullPath()));
    return candidate;
}

wxFileName CRivazAdozezApp::getLastPath(const wxString& category) const {
    if (category == "loadProject") return m_lastProjectDir;
    if (category == "openMusic") return m_lastMusicDir;
    if (category == "addFile") return m_lastAddFileDir;
    return homeDir();
}

void CRivazAdozezApp::setLastPath(const wxString& category, const wxFileName& folder) {
    if (category == "loadProject") m_lastProjectDir = folder;
    else if (category == "openMusic") m_lastMusicDir = folder;
    else if (category == "addFile") m_lastAddFileDir = folder;
}

wxFileName CRivazAdozezApp::getMyPicturesDir() { return documentsFolder(peru::kPicturesFolder); }

wxFileName CRivazAdozezApp::getMyMusicDir() { return documentsFolder(peru::kMusicFolder); }

void CRivazAdozezApp::startInetManager(void* ownerWindow) {
    m_pInetManager = brl_manager2::createBrlInetManager(
        ownerWindow, peru::String("Brindell Vistalume"), peru::String("0001"), peru::String("1.0.0.14 (0001)"),
        peru::String(""), peru::String("Software\\Brindell\\Brindell Vistalume"), wxutil::toPeruString(m_sLanguage),
        wxutil::toPeruString(m_programDir.GetPath()));
}

void CRivazAdozezApp::setDecodeInfoStore(ReelforgeDecodeInfoStore* store) {
    m_pDecodeInfoStore = store;
    if (hooks().setPlayerDecodeInfoStore) hooks().setPlayerDecodeInfoStore(store);
}

graphics::CRect2D CRivazAdozezApp::getDisplayAreaRect() {
    peru::P<CRivazAdozezApp> self(this);
    double aspect = m_nAspectRatio == 1 ? 16.0 / 9.0 : 4.0 / 3.0;
    if (auto* engine = peru::tryCast<IDisplayInfoSource>(m_pReelforgeHandler))
        aspect = engine->queryDisplayAspect(m_nDisplaySystemType, m_nTvNorm, m_nAspectRatio);
    // Whole pixels, cut rather than rounded.
    return graphics::CRect2D(0.0, 0.0, 160.0, static_cast<double>(static_cast<int>(160.0 / aspect)));
}

void CRivazAdozezApp::releaseDecodeInfoStore() {
    if (hooks().releaseDecodeInfoStore) hooks().releaseDecodeInfoStore(m_pDecodeInfoStore);
    m_pDecodeInfoStore = nullptr;
}

void CRivazAdozezApp::setGraphicsAdapterIndex(int index) {
    m_nGraphicsAdapterIndex = index;
    if (hooks().setPlayerGraphicsAdapterIndex) hooks().setPlayerGraphicsAdapterIndex(index);
}

void CRivazAdozezApp::logInfo(const wxString& text) {
    if (m_pLogManager) m_pLogManager->logInfo(text);
}

void CRivazAdozezApp::logException(const wxString& text) {
    if (m_pLogManager) m_pLogManager->logException(text);
}

void CRivazAdozezApp::logText(const wxString& text) {
    if (m_pLogManager) m_pLogManager->logText(text);
}

bool CRivazAdozezApp::onInit() {
    registerEditorLanguagePack();
    if (hooks().loadThemes) hooks().loadThemes();
    if (hooks().initPlayerSkin) hooks().initPlayerSkin();
    return loadXrcResources();
}

bool CRivazAdozezApp::loadXrcResources() {
    wxXmlResource* resources = wxXmlResource::Get();
    static bool handlersAdded = false;
    if (!handlersAdded) {
        if (hooks().addXrcHandlers) hooks().addXrcHandlers(*resources);
        resources->InitAllHandlers();
        handlersAdded = true;
    }
    wxFileName file(m_skinDir);
    file.SetFullName("med.xrc");
    bool loaded = false;
    {
        // The message box below is the one report.
        wxLogNull quiet;
        loaded = file.FileExists() && resources->Load(file.GetFullPath());
    }
    if (!loaded) wxMessageBox("Error loading XRC file", wxMessageBoxCaptionStr, wxOK);
    return loaded;
}

void CRivazAdozezApp::initHelpController() {
    // The book is read when help is first asked for: reading it costs every start.
    m_pHelp.reset();
    wxFileName book(m_languageDir);
    book.SetFullName("RivazAdozez-" + m_sLanguage + ".htb");
    if (m_sLanguage.empty() || !book.FileExists()) book.SetFullName("RivazAdozez-en-us.htb");
    m_sHelpFile = book.GetFullPath();
}

wxHtmlHelpController* CRivazAdozezApp::getHelpController() {
    if (m_pHelp) return m_pHelp.get();
    registerHelpFileSystem();
    m_pHelp.reset(new CHelpController(wxHF_DEFAULT_STYLE));
    // A missing English book shows an empty help window, not an error.
    if (wxFileExists(m_sHelpFile)) {
        wxLogNull quiet;
        m_pHelp->AddBook(wxFileName(m_sHelpFile));
    }
    return m_pHelp.get();
}

void CRivazAdozezApp::showHelpTopic(const wxString& topic) {
    wxString page = topic;
    page.Replace("-", "_");
    page += ".htm";
    if (hooks().displayHelp) hooks().displayHelp(m_sHelpFile, page);
    else if (wxHtmlHelpController* help = getHelpController()) help->Display(page);
}

void CRivazAdozezApp::setLanguage(const wxString& code) {
    m_sLanguage = code;
    wxutil::CLocaleManager::getInstance()->setLanguage(code, true);
    initHelpController();
}

bool CRivazAdozezApp::registerEditorLanguagePack() {
    wxutil::CLocaleManager* locale = wxutil::CLocaleManager::getInstance();
    locale->setLocalePacks(m_languageDir.GetFullPath(), "RivazAdozez-", "RivazAdozez");
    return locale->setLanguage(m_sLanguage, true);
}

// The first visible file of the sorted listing: listing order and hidden
// files (editor backups, ".directory") must not decide.
void CRivazAdozezApp::loadEncodingProfiles() {
    wxArrayString files;
    wxDir::GetAllFiles(m_profileDir.GetFullPath(), &files, wxEmptyString, wxDIR_FILES | wxDIR_DIRS);
    std::vector<wxString> visible;
    for (const wxString& file : files) {
        if (!wxFileName(file).GetFullName().StartsWith(".")) visible.push_back(file);
    }
    if (visible.empty()) return;
    std::sort(visible.begin(), visible.end());
    if (hooks().loadMediaFormats) m_pEncodingProfiles = hooks().loadMediaFormats(visible.front());
}

namespace {

// GTK matches a filter's patterns case-sensitively, so "*.jpg" would hide
// "A.JPG": the toolkit gets patterns of either case, and the dialog reports
// the wildcard it was given.
class CAnyCaseFileDialog : public wxFileDialog {
public:
    CAnyCaseFileDialog(wxWindow* parent, const wxString& title, const wxString& folder, const wxString& wildcard,
                       long style)
        : wxFileDialog(parent, title, folder, wxEmptyString, makeCaseInsensitiveWildcard(wildcard), style),
          m_sGiven(wildcard) {}
    wxString GetWildcard() const override { return m_sGiven; }

private:
    wxString m_sGiven;
};

// Test seam for a started program: with VISTALUME_FILE_ANSWERS set, the
// file and folder dialogs are answered by the file it names (one path a
// line), which each dialog takes away; no file is a cancel. Each question's
// title is appended to the file's ".asked" neighbour so that a driver can wait on it.
bool answerFromTestFile(const wxString& title, wxArrayString& paths) {
    const char* answers = std::getenv("VISTALUME_FILE_ANSWERS");
    if (!answers || !*answers) return false;
    const wxString file = wxString::FromUTF8(answers);
    if (wxFileExists(file)) {
        wxFFile in(file, "rb");
        wxString content;
        in.ReadAll(&content, wxConvUTF8);
        in.Close();
        wxRemoveFile(file);
        for (const wxString& line : wxSplit(content, '\n', '\0')) {
            if (!line.empty()) paths.push_back(line);
        }
    }
    wxFFile asked(file + ".asked", "ab");
    asked.Write(title + "\n", wxConvUTF8);
    return true;
}

// The toolkit's chooser goes where it likes and as large as it likes, off a
// small screen or near its edge: it is centred on the window it belongs to,
// inside the work area.
void placeChooser(wxWindow* parent, wxDialog& dialog) { wxutil::placeNativeChooser(&dialog, parent); }

}  // namespace

wxArrayString CRivazAdozezApp::selectFilesToOpen(wxWindow* parent, const wxString& title, const wxString& wildcard,
                                                 bool multiple, const wxString& category) {
    const wxFileName start = getLastPath(category);
    long style = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    if (multiple) style |= wxFD_MULTIPLE;
    wxArrayString paths;
    if (answerFromTestFile(title, paths)) {
        if (!multiple && paths.size() > 1) paths.resize(1);
    } else if (hooks().promptOpenFiles) {
        paths = hooks().promptOpenFiles(parent, title, start.GetPath(), wildcard, style);
    } else {
        CAnyCaseFileDialog dialog(parent, title, start.GetPath(), wildcard, style);
        placeChooser(parent, dialog);
        if (dialog.ShowModal() != wxID_OK) return paths;
        dialog.GetPaths(paths);
    }
    if (!paths.empty()) setLastPath(category, wxFileName::DirName(wxFileName(paths[0]).GetPath()));
    return paths;
}

bool CRivazAdozezApp::selectSaveFile(wxWindow* parent, const wxString& title, const wxString& defaultName,
                                     const wxString& folder, const wxString& wildcard, wxString& fileName,
                                     bool confirmOverwrite) {
    if (wxArrayString answer; answerFromTestFile(title, answer)) {
        if (answer.empty()) return false;
        fileName = answer[0];
        return true;
    }
    if (hooks().promptSaveFile) {
        const wxString chosen = hooks().promptSaveFile(parent, title, defaultName, wildcard);
        if (chosen.empty()) return false;
        fileName = chosen;
        return true;
    }
    wxFileDialog dialog(parent, title, wxEmptyString, defaultName, wildcard,
                        wxFD_SAVE | (confirmOverwrite ? wxFD_OVERWRITE_PROMPT : 0));
    if (!folder.empty()) dialog.SetDirectory(folder);
    placeChooser(parent, dialog);
    if (dialog.ShowModal() != wxID_OK) return false;
    fileName = dialog.GetPath();
    return true;
}

bool CRivazAdozezApp::selectFolder(wxWindow* parent, const wxString& title, const wxString& folder,
                                   wxString& chosen) {
    if (wxArrayString answer; answerFromTestFile(title, answer)) {
        if (answer.empty()) return false;
        chosen = answer[0];
        return true;
    }
    if (hooks().promptFolder) {
        const wxString answer = hooks().promptFolder(parent, title, folder);
        if (answer.empty()) return false;
        chosen = answer;
        return true;
    }
    wxDirDialog dialog(parent, title, folder, wxDD_DEFAULT_STYLE);
    placeChooser(parent, dialog);
    if (dialog.ShowModal() != wxID_OK) return false;
    chosen = dialog.GetPath();
    return true;
}

}  // namespace med
