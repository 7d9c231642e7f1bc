/*
 * Builds the main window out of resource panels and connects the time line, the picture editor,
 * the player and the status bar. Events arrive through the event table or, for the time line's own
 * notices, through ProcessEvent, and most handlers do their work inside wxutil::runCommand. A
 * change of the shown time goes through showTime, which keeps the editor, the time marker and the
 * status bar together. Adding files is tracked in m_addBatch: beginUpdate opens it, addFile and
 * addFileAt fill it, and the resolver's finished event closes it and decides whether the project
 * still counts as modified. Operations that must not meet an autosave stop its timer and restart
 * it on their way out.
 */
#include "editor/frame/SlideshowRivazAdozezFrame.h"

#include <cstdio>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/hyperlink.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/textentry.h>
#include <wx/datetime.h>
#include <wx/toolbar.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/NativeWindow.h"
#include "appbase/wxutil/StringConversion.h"
#include "base/io/URI.h"
#include "base/object/Cast.h"
#include "base/win32/Factories.h"
#include "editor/plugins/PluginManager.h"
#include "editor/project/MusicManager.h"
#include "editor/shell/Error.h"
#include "editor/shell/ErrorTexts.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/shell/Theme.h"
#include "editor/shell/ThemeList.h"
#include "editor/shell/TracklistWriter.h"
#include "editor/shell/WidgetMap.h"
#include "editor/timeline/TrackListBoxVideoItemResolver.h"
#include "graphics/SkinManager.h"
#include "graphics/controls/CustomWindow.h"
#include "graphics/editing/Editor.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/videopanel/VideoEditorPanel.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

namespace med {

namespace {

constexpr int32_t kMissingPluginCode = 3;
constexpr int32_t kResourceErrorCode = 4;
constexpr int32_t kUnexpectedCode = 2;

using wxutil::text;

// Takes the text by value, so the caller's string stays as it is. The last argument of Replace
// limits it to the first occurrence: a translation that holds the placeholder twice would keep the
// second one.
wxString replaced(wxString value, const wxString& placeholder, const wxString& with) {
    value.Replace(placeholder, with, false);
    return value;
}

CRivazAdozezApp& services() { return *CRivazAdozezApp::getInstance(); }

// The player's buttons ("playerbutton", named by their tip: Play, Pause,
// Stop...) and its time display ("playertime", labelled with its text).
std::vector<SWidgetMapPart> playerParts(wxWindow* window) {
    std::vector<SWidgetMapPart> parts;
    auto* player = dynamic_cast<mpl::CWXDadirEzudivPanel*>(window);
    // This function is registered for the widget map in general, so a window of another type is a
    // normal case and yields an empty list.
    if (!player) return parts;
    for (const auto& control : player->getControls()) {
        if (auto* button = dynamic_cast<mpl::CPlayerFadingButton*>(control.get()))
            parts.push_back({"playerbutton", button->getToolTip(), wxString(), button->getRect()});
        else if (auto* time = dynamic_cast<mpl::CPlayerTimeControl*>(control.get()))
            parts.push_back({"playertime", "time", time->getText(), time->getRect()});
    }
    return parts;
}

}  // namespace

// The fraction of a second is cut off, not rounded: 75.9 becomes 01:15. As the format has no
// hours, the minutes run on past 59, and 3725 seconds read 62:05.
wxString formatStatusTime(double seconds) {
    return wxTimeSpan::Milliseconds(wxLongLong(static_cast<long long>(seconds * 1000.0))).Format("%M:%S");
}

// The defaults lead to the engine and to the application object. The frame calls them through
// mainFrameHooks at the moment of use, so a hook has to be replaced before the step that needs it,
// for most of them before the frame is constructed.
SMainFrameHooks::SMainFrameHooks()
    : displayAspect([] { return reelforgeHandler()->queryDisplayInfo()->getDisplayAspect(); }),
      setFocusWindow([](const void* window) { reelforgeHandler()->setFocusWindow(window); }),
      setGraphicsAdapter([](int adapter) {
          // The engine and the application each keep the adapter, so both are told here and cannot
          // disagree after a call of this hook.
          reelforgeHandler()->setGraphicsAdapter(adapter);
          services().setGraphicsAdapterIndex(adapter);
      }),
      checkGraphicsAdapter([] { return reelforgeHandler()->checkGraphicsAdapter(); }),
      graphicsInfo([] { return reelforgeHandler()->getGraphicsInfo(); }),
      makeEditorPanel([](wxWindow* parent, IVideoEditorPanelEditorListenerBridge* owner) -> CVideoEditorPanel* {
          // An empty page over the display area, so titles can be added
          // before any picture is shown.
          auto* panel = new CVideoEditorPanelEditor(parent, owner);
          panel->setDocument(nullptr);
          return panel;
      }),
      themeLinkText([] { return wxString(); }) {}

// There is one instance, made on the first call and handed out by reference, so an assignment to
// one of its hooks is seen by later callers.
SMainFrameHooks& mainFrameHooks() {
    static SMainFrameHooks hooks;
    return hooks;
}

// clang-format off
wxBEGIN_EVENT_TABLE(CSlideshowRivazAdozezFrame, graphics::components::CModalFrame)
    EVT_BUTTON(XRCID("MovieAddButton"), CSlideshowRivazAdozezFrame::onMovieAdd)
    EVT_BUTTON(XRCID("MovieDeleteButton"), CSlideshowRivazAdozezFrame::onMovieDelete)
    EVT_BUTTON(kPreviousFrameId, CSlideshowRivazAdozezFrame::onStepFrames)
    EVT_BUTTON(kNextFrameId, CSlideshowRivazAdozezFrame::onStepFrames)
    EVT_BUTTON(kBackFramesId, CSlideshowRivazAdozezFrame::onStepFrames)
    EVT_BUTTON(kForwardFramesId, CSlideshowRivazAdozezFrame::onStepFrames)
    EVT_BUTTON(kPreviousCutId, CSlideshowRivazAdozezFrame::onSearchPreviousCut)
    EVT_BUTTON(kNextCutId, CSlideshowRivazAdozezFrame::onSearchNextCut)
    EVT_BUTTON(kRotateLeftId, CSlideshowRivazAdozezFrame::onRotate)
    EVT_BUTTON(kRotateRightId, CSlideshowRivazAdozezFrame::onRotate)
    EVT_HYPERLINK(kThemeLinkId, CSlideshowRivazAdozezFrame::onLinkClicked)
    EVT_BUTTON(XRCID("RivazAdozezLibFooterPanel_OkButton"), CSlideshowRivazAdozezFrame::onLibraryOk)
    EVT_BUTTON(XRCID("RivazAdozezLibFooterPanel_CancelButton"), CSlideshowRivazAdozezFrame::onLibraryCancel)
    EVT_UPDATE_UI(XRCID("RivazAdozezLibFooterPanel_OkButton"), CSlideshowRivazAdozezFrame::onUpdateCommandButtons)
    EVT_BUTTON(kNewImageId, CSlideshowRivazAdozezFrame::onNewElement)
    EVT_BUTTON(kNewTextId, CSlideshowRivazAdozezFrame::onNewElement)
    EVT_BUTTON(kNewShapeId, CSlideshowRivazAdozezFrame::onNewElement)
    EVT_MOUSEWHEEL(CSlideshowRivazAdozezFrame::onMouseWheel)
    EVT_CHAR_HOOK(CSlideshowRivazAdozezFrame::onCharHook)
    EVT_KEY_DOWN(CSlideshowRivazAdozezFrame::onKeyDown)
    EVT_UPDATE_UI(XRCID("VideoPanel"), CSlideshowRivazAdozezFrame::onUpdateVideoPanel)
    EVT_UPDATE_UI_RANGE(kPreviousFrameId, kNextCutId, CSlideshowRivazAdozezFrame::onUpdateVideoClipButtons)
    EVT_UPDATE_UI_RANGE(kNewTextId, kNewShapeId, CSlideshowRivazAdozezFrame::onUpdateCommandButtons)
    EVT_UPDATE_UI(XRCID("EditMovieButton"), CSlideshowRivazAdozezFrame::onUpdateEditMovieButton)
    EVT_UPDATE_UI(XRCID("MovieDeleteButton"), CSlideshowRivazAdozezFrame::onUpdateDeleteButton)
    EVT_UPDATE_UI(XRCID("RivazAdozezFooterPanel_EncodeButton"), CSlideshowRivazAdozezFrame::onUpdateCommandButtons)
    EVT_UPDATE_UI(kProduceMenuId, CSlideshowRivazAdozezFrame::onUpdateCommandButtons)
    EVT_TIMER(kAutosaveTimerId, CSlideshowRivazAdozezFrame::onAutosaveTimer)
    EVT_TIMER(kPreviewTimerId, CSlideshowRivazAdozezFrame::onPreviewTimer)
    EVT_CLOSE(CSlideshowRivazAdozezFrame::onClose)
    EVT_DROP_FILES(CSlideshowRivazAdozezFrame::onDropFiles)
    EVT_MENU(kZoomInId, CSlideshowRivazAdozezFrame::onZoomTool)
    EVT_MENU(kZoomOutId, CSlideshowRivazAdozezFrame::onZoomTool)
    EVT_LIST_ITEM_ACTIVATED(kThemeListId, CSlideshowRivazAdozezFrame::onChangeTheme)
    EVT_MENU(kChangeDisplayDurationId, CSlideshowRivazAdozezFrame::onChangeDisplayDuration)
    EVT_MENU(kLoadProjectMenuId, CSlideshowRivazAdozezFrame::onLoadProject)
    EVT_MENU(kSaveProjectMenuId, CSlideshowRivazAdozezFrame::onSaveProject)
    EVT_MENU(kSaveProjectAsMenuId, CSlideshowRivazAdozezFrame::onSaveProjectAs)
    EVT_MENU(kQuitMenuId, CSlideshowRivazAdozezFrame::onQuit)
    EVT_MENU(kHelpMenuId, CSlideshowRivazAdozezFrame::onHelp)
    EVT_MENU(kLanguageMenuId, CSlideshowRivazAdozezFrame::onLanguage)
    EVT_MENU(kProblemReportMenuId, CSlideshowRivazAdozezFrame::onProblemReport)
    EVT_MENU(kAboutMenuId, CSlideshowRivazAdozezFrame::onAbout)
    EVT_MENU_RANGE(kInternetMenuFirstId, kInternetMenuLastId, CSlideshowRivazAdozezFrame::onInternetMenu)
    EVT_BUTTON(XRCID("RivazAdozezFooterPanel_EncodeButton"), CSlideshowRivazAdozezFrame::onProduce)
    EVT_MENU(kProduceMenuId, CSlideshowRivazAdozezFrame::onProduce)
wxEND_EVENT_TABLE()
// clang-format on

CSlideshowRivazAdozezFrame::CSlideshowRivazAdozezFrame(wxWindow* parent) {
    // The frame is loaded into this object, and the lookups by name further down depend on it.
    // Without the resource there is nothing to build on, so construction ends with an exception.
    if (!wxXmlResource::Get()->LoadFrame(this, parent, "med.RivazAdozezFrame"))
        throw CError(kResourceErrorCode, "the resource med.RivazAdozezFrame does not load");
    CSkinManager* skin = CSkinManager::getInstance();
    if (wxIcon* icon = skin->loadApplicationIcon()) {
        SetIcon(*icon);
        // SetIcon keeps its own copy, so the icon that was handed over can be deleted at once.
        delete icon;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    auto* header = new graphics::components::CHeaderWindow(this, wxID_ANY,
                                                           *skin->getBitmap("title_fixed.png")->getBitmap(),
                                                           *skin->getBitmap("title.png")->getBitmap());
    sizer->Add(header, 0, wxEXPAND | wxALL, 0);
    m_pToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_NODIVIDER);
    m_pToolBar->SetBackgroundColour(skin->getColour(13));
    m_pToolBar->SetToolBitmapSize(wxSize(16, 16));
    sizer->Add(m_pToolBar, 0, wxEXPAND);
    m_pToolBar->Realize();
    m_projectFile.Clear();

    wxPanel* main = wxXmlResource::Get()->LoadPanel(this, "med.RivazAdozezPanel");
    wxPanel* footer = wxXmlResource::Get()->LoadPanel(this, "med.RivazAdozezFooterPanel");
    if (!main || !footer) throw CError(kResourceErrorCode, "the main frame's panels do not load");
    // The panel with the proportion 1 takes the spare height; header, toolbar and footer keep
    // their own.
    sizer->Add(main, 1, wxEXPAND | wxALL, 0);
    sizer->Add(footer, 0, wxEXPAND | wxALL, 0);

    if (wxStatusBar* status = GetStatusBar()) {
        // Field 0 shows the previews still to be made, 1 the item count, 2 the position and 3 the
        // duration. The methods that write to the status bar use these indexes, and the array
        // needs as many widths as there are fields.
        const int widths[] = {270, 110, 110, 110};
        status->SetFieldsCount(4, widths);
    }
    m_bConfirmClose = true;
    XRCCTRL(*this, "TracklistPanel", wxPanel)->SetMinSize(wxSize(-1, 200));

    m_pApp = CRivazAdozezApp::getInstance();
    // Created here but not started: restartAutosaveTimer does that with the interval from the
    // settings. Until then stopAutosaveTimer has no effect.
    m_pAutosaveTimer = std::make_unique<wxTimer>(this, kAutosaveTimerId);
    m_pPreviewTimer = std::make_unique<wxTimer>(this, kPreviewTimerId);
    // Runs from the start, although there may be nothing to count yet: onPreviewTimer stops it on
    // its first tick in that case, and onThumbnailWorkerStarted wakes it again.
    m_pPreviewTimer->Start(kPreviewTimerMilliseconds, wxTIMER_CONTINUOUS);
    m_pMusicManager = peru::makeObject<CMusicManager>(m_pApp.get());

    auto* plugins = peru::tryCast<CPluginManager>(m_pApp->getPluginManager());
    if (!plugins || !plugins->hasNeededPlugins())
        throw CError(kMissingPluginCode, "CPluginManager could not load some of the needed plugins");

    DragAcceptFiles(true);
    SetFocus();
    m_sOverlayText.clear();

    // The player's panel is made before the editor's, because createPreviewPanel hands the engine
    // its focus window, and the editor panel below is then built with that already set.
    createPreviewPanel();
    createZoomToolbar();

    wxPanel* videoPanel = XRCCTRL(*this, "VideoPanel", wxPanel);
    // The resource may or may not bring a sizer along. An existing one is kept, since SetSizer
    // would delete it.
    if (!videoPanel->GetSizer()) videoPanel->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_pEditor = mainFrameHooks().makeEditorPanel(videoPanel, this);
    videoPanel->GetSizer()->Add(m_pEditor, 1, wxEXPAND | wxALL, 0);
    m_pEditor->setListener(this);
    m_pToolBar->Realize();

    wxPanel* buttons = XRCCTRL(*this, "ButtonPanel", wxPanel);
    if (!buttons->GetSizer()) buttons->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    const struct {
        int id;
        const char* key;
        const char* english;
    } newButtons[] = {{kNewImageId, "med.CEditorPanel.ButtonImage", "New Image"},
                      {kNewTextId, "med.CEditorPanel.ButtonText", "New Text"},
                      {kNewShapeId, "med.CEditorPanel.ButtonShape", "New Shape"}};
    // The ids tie these buttons to the event table. A further button needs an entry there and a
    // case in onNewElement, which treats an id it does not know as a shape.
    for (const auto& entry : newButtons)
        buttons->GetSizer()->Add(new wxButton(buttons, entry.id, text(entry.key, entry.english)), 0,
                                 wxEXPAND | wxALL, 5);

    createThemePanel();

    SetTitle(kProductName);
    m_bModified = false;
    m_bAutosavePending = false;
    Centre(wxBOTH);
    m_pStateSignal = peru::createSignal();
    SetBackgroundColour(skin->getColour(12));
    if (wxWindow* zoom = FindWindow(XRCID("ZoomButtonToolbar"))) zoom->SetBackgroundColour(skin->getColour(12));
}

// Saves the window's geometry and then cuts the connections through which others could still call
// this frame: resolver handlers, engine focus window, timers and editor listener. Child windows
// are destroyed later by the base class, so they can still be reached here.
CSlideshowRivazAdozezFrame::~CSlideshowRivazAdozezFrame() {
    if (m_pAutosaveTimer) m_pAutosaveTimer->Stop();
    if (m_pApp) {
        const bool maximized = IsMaximized();
        m_pApp->setWindowMaximized(maximized);
        // A maximized or minimized window reports a size and position that are not its normal
        // ones. Leaving the stored values alone keeps the geometry the window had before.
        if (!maximized && !IsIconized()) {
            m_pApp->setLastWindowPosition(GetPosition());
            m_pApp->setLastWindowSize(GetSize());
        }
    }
    if (m_pTrackList) {
        if (const peru::P<CTrackListBoxVideoItemResolver>& resolver = m_pTrackList->getVideoItemResolver()) {
            // The resolver is reference counted and may live longer than the frame, and a handler
            // left in place could then call into a destroyed object.
            resolver->setFinishedHandler(nullptr);
            resolver->setStartedHandler(nullptr);
        }
    }
    // The engine must not go on drawing for a window that is going.
    if (m_pOwnFocus && mpl::CApp::getInstance()->getFocusWindow() == m_pOwnFocus) {
        // Reached only if this frame installed the focus window itself and nobody has replaced it
        // since. A window that another owner set stays registered.
        mpl::CApp::getInstance()->setFocusWindow(nullptr);
        // An exception leaving a destructor ends the program, so a failure of the engine is
        // dropped here and the rest of the teardown goes on.
        try {
            mainFrameHooks().setFocusWindow(nullptr);
        } catch (...) {
        }
    }
    m_pPreviewTimer.reset();
    m_pAutosaveTimer.reset();
    m_themeLists.clear();
    // The editor outlives this part of the frame as a child window.
    if (graphics::components::CEditor* editor = getGraphicEditor()) {
        // The listener and the painter are detached now, because the editor could otherwise send a
        // notice or a paint request during its own destruction.
        editor->setEditorListener(nullptr);
        editor->setPainter(nullptr);
    }
}

void CSlideshowRivazAdozezFrame::createPreviewPanel() {
    SMainFrameHooks& hooks = mainFrameHooks();
    const double aspect = hooks.displayAspect();
    mpl::CApp* player = mpl::CApp::getInstance();
    // A focus window that is already set is left in place. m_pOwnFocus is filled only when this
    // frame supplies its own, and the destructor relies on that to know whether it has something
    // to take back.
    const void* focus = player->getFocusWindow();
    if (!focus) {
        focus = getNativeWindowId();
        player->setFocusWindow(focus);
        m_pOwnFocus = focus;
    }
    hooks.setFocusWindow(focus);
    // Asking the adapter makes a graphics device, which loads the whole graphics driver: that
    // waits until the event loop is idle (at start the splash's loop, once the splash is shown),
    // and is done before the player can draw anything.
    CallAfter(&CSlideshowRivazAdozezFrame::chooseGraphicsAdapter);

    wxPanel* preview = XRCCTRL(*this, "PreviewPanel", wxPanel);
    // The panel belongs to its parent window, which deletes it. m_pPlayerPanel is a plain pointer
    // and must not be deleted by the frame.
    m_pPlayerPanel = new mpl::CWXDadirEzudivPanel(preview, -65, 0, aspect, wxDefaultPosition, wxDefaultSize, 0,
                                                  "CWXDadirEzudivPanel", true);
    m_pPlayerPanel->setPlayerListener(this);
    addWidgetMapParts(&playerParts);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_pPlayerPanel, 1, wxEXPAND);
    preview->SetSizer(sizer);
    preview->Layout();
}

// Adapter 0 is the hardware one and 1 the software one. Hardware is set first and checked
// afterwards, so a failed check has to be followed by setting 1, or the engine would stay on an
// adapter that does not work. createPreviewPanel queues this call, so it runs after the
// constructor has gone on.
void CSlideshowRivazAdozezFrame::chooseGraphicsAdapter() {
    SMainFrameHooks& hooks = mainFrameHooks();
    if (m_pApp->isHardwareSupport()) {
        m_pApp->logInfo("try to select hardware graphics adapter");
        hooks.setGraphicsAdapter(0);
        if (!hooks.checkGraphicsAdapter()) {
            m_pApp->logInfo("hardware graphics acceleration not availiable, selecting software");
            hooks.setGraphicsAdapter(1);
        }
    } else {
        m_pApp->logInfo("forced the use of software graphics acceleration");
        hooks.setGraphicsAdapter(1);
    }
    // Logged last, so that the entry describes the adapter that was finally chosen.
    m_pApp->logInfo(hooks.graphicsInfo());
}

void CSlideshowRivazAdozezFrame::createZoomToolbar() {
    auto* tools = XRCCTRL(*this, "ZoomButtonToolbar", wxToolBar);
    graphics::CSkinManager* skin = graphics::CSkinManager::getInstance();
    const struct {
        int id;
        const char* key;
        const char* english;
        const char* picture;
    } entries[] = {{kZoomInId, "med.CRivazAdozezFrame.zoomin", "Zoom in", "16x16_Zoom_Plus.png"},
                   {kZoomOutId, "med.CRivazAdozezFrame.zoomout", "Zoom out", "16x16_Zoom_Minus.png"}};
    for (const auto& entry : entries) {
        // A missing picture does not stop the window from being built: the tool is then added with
        // a null bitmap and keeps its label.
        const wxBitmap* bitmap = skin->getBitmap(entry.picture, false);
        const wxString label = text(entry.key, entry.english);
        tools->AddTool(entry.id, label, bitmap ? *bitmap : wxNullBitmap, label);
    }
    // Tools added to a toolbar take effect with Realize, so it has to follow the loop.
    tools->Realize();
}

void CSlideshowRivazAdozezFrame::createThemePanel() {
    wxPanel* themes = XRCCTRL(*this, "ThemePanel", wxPanel);
    if (!themes->GetSizer()) themes->SetSizer(new wxBoxSizer(wxVERTICAL));
    auto* notebook = new wxNotebook(themes, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_BOTTOM);
    themes->GetSizer()->Add(notebook, 1, wxEXPAND | wxALL, 5);
    notebook->SetBackgroundColour(CSkinManager::getInstance()->getColour(12));
    for (int category = 0; category < theme::getThemeCategoryCount(); ++category) {
        auto* page = new wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
        auto* pageSizer = new wxBoxSizer(wxHORIZONTAL);
        page->SetSizer(pageSizer);
        // The lists of all categories share one id, so a single event table entry serves them.
        // changeTheme finds out which list was meant from the event's object and asks it for its
        // category.
        auto* list = new CThemeList(page, kThemeListId);
        list->fill(category);
        pageSizer->Add(list, 1, wxEXPAND);
        // Plain pointers to child windows: the pages own the lists. newProject goes through them
        // to fill them again.
        m_themeLists.push_back(list);
        notebook->AddPage(page, theme::getThemeCategoryName(category), false);
    }
    const wxString link = mainFrameHooks().themeLinkText();
    // The default hook returns an empty text, and then there is no link below the notebook.
    if (!link.empty()) {
        auto* control = new wxHyperlinkCtrl(themes, kThemeLinkId, link, wxString());
        themes->GetSizer()->Add(control, 0, wxLEFT | wxBOTTOM, 5);
    }
}

const void* CSlideshowRivazAdozezFrame::getNativeWindowId() { return wxutil::x11WindowOf(this); }

// The result is null without an editor panel and also when its view is of another type, so callers
// have to test it before use.
graphics::components::CEditor* CSlideshowRivazAdozezFrame::getGraphicEditor() const {
    return m_pEditor ? dynamic_cast<graphics::components::CEditor*>(m_pEditor->getView()) : nullptr;
}

// The normal size and position come first and maximizing last. In the reverse order SetSize and
// Move would act on a window that is already maximized, and the size to return to would be lost.
void CSlideshowRivazAdozezFrame::restoreWindowGeometry() {
    const wxSize size = m_pApp->getLastWindowSize();
    if (size.x > 0 && size.y > 0) SetSize(size);
    const wxPoint position = m_pApp->getLastWindowPosition();
    if (position.x > 0 && position.y > 0) Move(position);
    if (m_pApp->isWindowMaximized()) Maximize(true);
}

// Sets both flags without counting an edit. That makes it fit for taking a change back, as
// ProcessEvent does after a batch in which no picture could be opened; a real edit goes through
// markModified.
void CSlideshowRivazAdozezFrame::setModified(bool modified) {
    m_bModified = modified;
    m_bAutosavePending = modified;
    updateTitle();
}

void CSlideshowRivazAdozezFrame::markModified() {
    // The counter is only compared by difference: beginUpdate notes it, and the end of the batch
    // checks how many edits have come since.
    ++m_nEdits;
    m_bModified = true;
    m_bAutosavePending = true;
    updateTitle();
    if (m_pEditor) m_pEditor->Refresh();
    Refresh();
}

// A wxTimer has to be handled in the main thread, so a call from another thread does nothing. The
// interval is in minutes, 5 giving 300000 milliseconds, and zero or less switches autosaving off.
// Starting a timer that runs begins its interval anew.
void CSlideshowRivazAdozezFrame::restartAutosaveTimer() {
    if (!wxThread::IsMain() || !m_pAutosaveTimer) return;
    const int minutes = m_pApp->getAutosaveInterval();
    if (minutes <= 0) m_pAutosaveTimer->Stop();
    else m_pAutosaveTimer->Start(minutes * 60000, wxTIMER_CONTINUOUS);
}

void CSlideshowRivazAdozezFrame::stopAutosaveTimer() {
    if (m_pAutosaveTimer) m_pAutosaveTimer->Stop();
}

wxArrayString CSlideshowRivazAdozezFrame::getProjectFilePatterns() {
    wxArrayString patterns;
    patterns.Add(getProjectFilePattern());
    return patterns;
}

// Hides the window and ends the innermost running event loop, or the application's main loop if
// none is active. It sends no close event, so onClose and its question are not part of this path.
void CSlideshowRivazAdozezFrame::closeApplication() {
    Show(false);
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->Exit(0);
    else if (wxTheApp) wxTheApp->ExitMainLoop();
}

// --- status bar ---

void CSlideshowRivazAdozezFrame::updateStatusBar() {
    wxStatusBar* status = GetStatusBar();
    if (!status || !m_pTrackList) return;
    // Counts pictures and video clips, not subtitles or other items. With a count of 0 the field
    // is emptied instead of showing a zero.
    const int count = m_pTrackList->countPictureItems() + m_pTrackList->countVideoClipItems();
    status->SetStatusText(count > 0 ? replaced(text("med.CSlideshowRivazAdozezFrame.statuscount", "Itemcount: %COUNT%"),
                                               "%COUNT%", wxString::Format("%d", count))
                                    : wxString(),
                          1);
    updateStatusTimes();
}

void CSlideshowRivazAdozezFrame::updateStatusTimes() {
    wxStatusBar* status = GetStatusBar();
    if (!status || !m_pTrackList) return;
    // Without an editor the position reads as 0, while the duration still comes from the time
    // line.
    const double position = m_pEditor ? m_pEditor->getPosition() : 0.0;
    status->SetStatusText(replaced(text("med.CSlideshowRivazAdozezFrame.statusposition", "Position: %VIDEOPOSITION%"),
                                   "%VIDEOPOSITION%", formatStatusTime(position)),
                          2);
    status->SetStatusText(replaced(text("med.CSlideshowRivazAdozezFrame.statusduration", "Duration: %VIDEODURATION%"),
                                   "%VIDEODURATION%", formatStatusTime(m_pTrackList->getTotalDuration())),
                          3);
}

void CSlideshowRivazAdozezFrame::onPreviewTimer(wxTimerEvent&) {
    wxutil::runCommand(this, [&] {
        wxStatusBar* status = GetStatusBar();
        CTrackListBoxVideoItemResolver* resolver = getVideoItemResolver();
        // With no status bar or no time line there is nothing to report, so the timer ends itself
        // instead of ticking on without effect.
        if (!status || !resolver) {
            m_pPreviewTimer->Stop();
            return;
        }
        const int pending = resolver->getPendingCount();
        const wxString value =
            pending > 0 ? replaced(text("med.CSlideshowRivazAdozezFrame.creatingpreviewstatus",
                                        "Creating previews: %COUNT% items left"),
                                   "%COUNT%", wxString::Format("%d", pending))
                        : wxString();
        // The comparison spares the status bar a redraw on each tick while the number stands
        // still.
        if (status->GetStatusText(0) != value) status->SetStatusText(value, 0);
        // The count only moves while a worker runs; the next one to start
        // wakes the timer again (onThumbnailWorkerStarted).
        if (pending == 0 && !resolver->isWorkerRunning()) m_pPreviewTimer->Stop();
    });
}

// Asks first whether the timer runs, as another Start would begin its interval anew. With workers
// starting in quick succession the tick could be put off again and again.
void CSlideshowRivazAdozezFrame::onThumbnailWorkerStarted() {
    if (m_pPreviewTimer && !m_pPreviewTimer->IsRunning())
        m_pPreviewTimer->Start(kPreviewTimerMilliseconds, wxTIMER_CONTINUOUS);
}

// --- zoom ---

void CSlideshowRivazAdozezFrame::onZoomTool(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] {
        const int count = static_cast<int>(m_zoomLevels.size());
        if (event.GetId() == kZoomInId) {
            // The level stays an index into m_zoomLevels. With 5 levels and index 4, zooming in
            // gives 5, which is set back to 4, and the method returns without a call to setZoom
            // because nothing has changed.
            if (++m_nZoomLevel >= count) {
                m_nZoomLevel = count - 1;
                return;
            }
        } else {
            if (--m_nZoomLevel < 0) {
                m_nZoomLevel = 0;
                return;
            }
        }
        if (m_pTrackList) m_pTrackList->setZoom(m_zoomLevels[static_cast<size_t>(m_nZoomLevel)]);
    });
}

// --- cut search ---

bool CSlideshowRivazAdozezFrame::startCutSearch(int direction) {
    // Direction 0 searches backwards and any other value forwards. The result tells searchCut
    // whether a search is under way and its end will be reported through onFinished.
    return direction == 0 ? m_pEditor->searchPreviousCut() : m_pEditor->searchNextCut();
}

void CSlideshowRivazAdozezFrame::searchCut(int direction) {
    wxutil::runCommand(this, [&] {
        // Autosaving rests for the duration of the search. It is taken up again in onFinished or,
        // if no search comes about, in one of the two branches below.
        stopAutosaveTimer();
        m_sOverlayText = direction == 0
                             ? text("med.CSlideshowRivazAdozezFrame.searchprevcut", "searching for previous cut")
                             : text("med.CSlideshowRivazAdozezFrame.searchnextcut", "searching for next cut");
        m_pEditor->Refresh();
        // Lets pending events through, so that the overlay text is painted before the search
        // begins. The argument true makes a nested call return quietly when the application is
        // already yielding.
        if (wxTheApp) wxTheApp->Yield(true);
        bool started = false;
        try {
            started = startCutSearch(direction);
        } catch (...) {
            // The text and the timer are put back before the exception goes on to runCommand,
            // since onFinished cannot be counted on after a failed start.
            m_sOverlayText.clear();
            restartAutosaveTimer();
            throw;
        }
        // Without a search no end is reported: the text and the timer would
        // stay as they are for good.
        if (!started) {
            m_sOverlayText.clear();
            m_pEditor->Refresh();
            restartAutosaveTimer();
        }
    });
}

void CSlideshowRivazAdozezFrame::onSearchPreviousCut(wxCommandEvent&) { searchCut(0); }

void CSlideshowRivazAdozezFrame::onSearchNextCut(wxCommandEvent&) { searchCut(1); }

// Ends what searchCut began. The marker is set from the editor's own position and not from the
// argument, and the overlay text is cleared before the refresh, so that the repaint no longer
// draws it.
void CSlideshowRivazAdozezFrame::onFinished(double) {
    wxutil::runCommand(this, [&] {
        if (m_pTrackList && m_pEditor) m_pTrackList->setTimeMarker(1, m_pEditor->getPosition());
        updateStatusTimes();
        m_sOverlayText.clear();
        if (m_pEditor) m_pEditor->Refresh();
        restartAutosaveTimer();
    });
}

// --- keys ---

void CSlideshowRivazAdozezFrame::forwardKeyToTrackList(wxKeyEvent& event) {
    // The flag keeps a key from going round in circles: if the list's handling leads back here
    // while a key is being forwarded, the second call returns at once.
    if (!m_pTrackList || m_bForwardingKey) return;
    m_bForwardingKey = true;
    // A key the list passes on must not climb back up to this frame.
    const int propagation = event.StopPropagation();
    // Restores the propagation level and the flag when the method is left, also through an
    // exception. Without this a single failure would leave the flag set and block later keys.
    struct SRestore {
        wxKeyEvent& event;
        int propagation;
        bool& flag;
        ~SRestore() {
            event.ResumePropagation(propagation);
            flag = false;
        }
    } restore{event, propagation, m_bForwardingKey};
    graphics::components::CEventFilter filter;
    filter.filter(event, m_pTrackList->GetEventHandler(), true);
}

void CSlideshowRivazAdozezFrame::onKeyDown(wxKeyEvent& event) {
    wxutil::runCommand(this, [&] { forwardKeyToTrackList(event); });
    // The key counts as handled even if the time line had no use for it, so it is not processed
    // further.
    event.Skip(false);
}

// Tells whether a key belongs to the focused child and not to the time line. A yes makes
// onCharHook pass the key on untouched, so Delete in a text field deletes a character and not the
// selected items.
bool CSlideshowRivazAdozezFrame::focusTakesKey(const wxKeyEvent& event) {
    // The toolkit names the focused window as the key's source; the focus query
    // is only the fallback, as it can lag behind the key.
    wxWindow* focus = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!focus || focus == this) focus = wxWindow::FindFocus();
    // Focus on the frame itself, on nothing or in another top-level window means that no child of
    // this frame claims the key.
    if (!focus || focus == this || wxGetTopLevelParent(focus) != this) return false;
    // A text field claims each key, even one it has no use for, so the time line's keys do not
    // work while it has the focus.
    if (dynamic_cast<wxTextEntry*>(focus)) return true;
    // A shortcut of the focused window or of a window around it, such as the
    // graphic editor's Ctrl+Z or Delete.
    for (wxWindow* window = focus; window && window != this; window = window->GetParent()) {
        const wxAcceleratorTable* keys = window->GetAcceleratorTable();
        // GetCommand answers -1 when the table has no entry for the key. The walk stops below the
        // frame, so the frame's own shortcuts do not count as a claim of the child.
        if (keys && keys->IsOk() && keys->GetCommand(event) != -1) return true;
    }
    return false;
}

// Makes undo and redo work while the focus is outside the editor. Other shortcuts in the editor's
// table are refused on purpose with false, and onCharHook then forwards the key to the time line.
// The key is turned into the menu command that the editor's table assigns to it.
bool CSlideshowRivazAdozezFrame::sendShortcutToEditor(const wxKeyEvent& event) {
    graphics::components::CEditor* editor = getGraphicEditor();
    if (!editor) return false;
    const wxAcceleratorTable* keys = editor->GetAcceleratorTable();
    const int id = keys && keys->IsOk() ? keys->GetCommand(event) : -1;
    if (id != graphics::components::kEditorUndo && id != graphics::components::kEditorRedo) return false;
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(editor);
    editor->GetEventHandler()->ProcessEvent(command);
    return true;
}

bool CSlideshowRivazAdozezFrame::passCommandToEditor(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_MENU && type != wxEVT_UPDATE_UI) return false;
    const int id = event.GetId();
    // This is a range test, so it depends on the editor's command ids lying between these two
    // values without foreign ids among them.
    if (id < graphics::components::kEditorControlMenu || id > graphics::components::kEditorArrangeLast) return false;
    graphics::components::CEditor* editor = getGraphicEditor();
    // The flag guards against recursion: an event that returns to the frame while the editor is
    // handling it is not sent to the editor a second time.
    if (!editor || m_bPassingToEditor) return false;
    // What the editor or a window in it sent has been through the editor already.
    for (auto* window = dynamic_cast<wxWindow*>(event.GetEventObject()); window; window = window->GetParent()) {
        // Such an event has climbed up from the editor's side unhandled. Sending it back would
        // only repeat that.
        if (window == editor) return false;
    }
    struct SPassing {
        bool& flag;
        explicit SPassing(bool& f) : flag(f) { flag = true; }
        ~SPassing() { flag = false; }
    } passing(m_bPassingToEditor);
    // Handles the event in the editor without propagating it to parent windows, which would bring
    // it straight back to this frame. The result tells ProcessEvent whether its own handling is
    // still needed.
    return editor->GetEventHandler()->ProcessEventLocally(event);
}

// The tests run from the narrowest claim to the widest: another top-level window, the focused
// control, Ctrl+Q, and then the time line's keys. Moving a test down would let the time line take
// keys that are meant for a control.
void CSlideshowRivazAdozezFrame::onCharHook(wxKeyEvent& event) {
    // The toolkit hands the frame the keys of its dialogs too; those belong to
    // the dialog's own controls (a disc title being typed, a Delete in a text
    // field), never to the time line.
    auto* source = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (source && wxGetTopLevelParent(source) != this) {
        // Skip lets the key travel on to the control that has the focus; without it the hook would
        // swallow the key.
        event.Skip();
        return;
    }
    if (focusTakesKey(event)) {
        event.Skip();
        return;
    }
    // The File menu shows Ctrl+Q beside Quit; this hook takes every key
    // before the menu's shortcuts would see it, so the quit is made here, as
    // the menu item makes it, unless the focused editor has Ctrl+Q of its own
    // (the graphic editor's flip).
    if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'Q' || event.GetKeyCode() == 'q')) {
        // The argument false leaves the close open to a veto, so onClose can still ask about
        // unsaved changes and keep the window.
        Close(false);
        return;
    }
    wxutil::runCommand(this, [&] {
        switch (event.GetKeyCode()) {
            case WXK_DELETE:
                // The list handles the key first, and the count, end marker and editor are then
                // read from its new state. The refresh also runs if the key removed nothing.
                forwardKeyToTrackList(event);
                updateStatusBar();
                refreshAfterListChange(true);
                break;
            case WXK_ESCAPE:
                if (m_pEditor) m_pEditor->stopCutSearch();
                break;
            case WXK_LEFT:
            case WXK_UP:
            case WXK_RIGHT:
            case WXK_DOWN:
                onArrowKey(event.GetKeyCode());
                break;
            case WXK_F5:
                if (graphics::components::CEditor* editor = getGraphicEditor()) editor->zoomToSelection();
                break;
            case WXK_F8:
                if (graphics::components::CEditor* editor = getGraphicEditor()) editor->resetZoom();
                break;
            default:
                // Undo and redo go to the graphic editor first. A key it does not take this way is
                // left to the time line.
                if (!sendShortcutToEditor(event)) forwardKeyToTrackList(event);
                break;
        }
    });
    // Consumed, whatever the time line did with it.
    event.Skip(false);
}

// Does not skip the event, so a wheel turn that reaches the frame ends here. The output to stderr
// appears only if the environment variable is set to something other than an empty text or 0.
void CSlideshowRivazAdozezFrame::onMouseWheel(wxMouseEvent&) {
    if (const char* trace = std::getenv("VISTALUME_TRACE"); trace && *trace && std::string(trace) != "0") {
        std::fputs("CSlideshowRivazAdozezFrame::onMouseWheel\n", stderr);
        std::fflush(stderr);
    }
}

// --- player and time line ---

void CSlideshowRivazAdozezFrame::onPositionChanged(mpl::CWXDadirEzudivPanel* panel, double position, double) {
    wxutil::runCommand(this, [&] {
        reelforge::IPreview* preview = panel ? panel->getPreview() : nullptr;
        // State 1 is the playing state. Marker 0 belongs to the player, marker 1 to the time shown
        // in the editor and marker 2 to the end of the movie.
        const bool playing = preview && preview->getPlayerState() == 1;
        // Both the preview and the panel have to say that nothing is playing before the panel is
        // stopped. Marker 0 then gets -1 instead of the reported position, the same value
        // refreshAfterListChange uses when nothing plays.
        if (!playing && panel && !panel->isPlaying()) {
            panel->stop();
            position = -1.0;
        }
        if (m_pTrackList) m_pTrackList->setTimeMarker(0, position);
    });
}

// Autosaving is stopped first, and each way out, including the early one, starts it again. The
// result tells the caller whether the player has a project loaded.
bool CSlideshowRivazAdozezFrame::onPreparePlayback(mpl::CWXDadirEzudivPanel* panel) {
    stopAutosaveTimer();
    if (!m_pTrackList || !m_pTrackList->isEditingEnabled()) {
        restartAutosaveTimer();
        return false;
    }
    bool prepared = false;
    // The frame takes no input while the project is turned into a job and loaded, so the time line
    // cannot be edited halfway. The exception is caught below, which makes sure that Enable(true)
    // is reached.
    Enable(false);
    try {
        const wxString job = getJobXml();
        panel->loadProject(job);
        prepared = true;
    } catch (...) {
        // The player shows nothing; the log keeps why.
        logError(std::current_exception(), *m_pApp);
    }
    Enable(true);
    restartAutosaveTimer();
    return prepared;
}

void CSlideshowRivazAdozezFrame::showTime(double seconds) {
    if (m_pTrackList) {
        // The time line's own selection stays as it is, as far as its items
        // are still on the list.
        const std::vector<peru::P<CDynamicRowListBoxRowItem>> selected = m_pTrackList->getSelectedItems();
        // This overload with false does the actual showing; the code around it saves the selection
        // and restores it.
        showTime(seconds, false);
        std::vector<peru::P<CDynamicRowListBoxRowItem>> kept;
        for (const auto& item : selected) {
            // Looks each item up by identity in the current rows, since showing the time may have
            // changed the list. An item that has gone is dropped from the selection, and the held
            // references keep it valid for the comparison.
            for (const auto& row : m_pTrackList->getRows()) {
                bool found = false;
                for (int i = 0; i < row->getItemCount() && !found; ++i) found = row->getItem(i) == item;
                if (found) {
                    kept.push_back(item);
                    break;
                }
            }
        }
        // With nothing left to select, the call is omitted and the list keeps the state that
        // showTime gave it.
        if (!kept.empty()) m_pTrackList->selectItems(kept);
        return;
    }
    if (seconds < 0) seconds = 0;
    if (m_pEditor) {
        if (m_pTrackList) {
            std::vector<peru::P<CDynamicRowListBoxRowItem>> items;
            for (const peru::P<CTrackListBoxVideoItem>& item : m_pTrackList->getVideoItemsAt(seconds))
                items.push_back(item);
            m_pEditor->setItems(items);
        }
        m_pEditor->setPosition(seconds);
    }
    if (m_pTrackList) m_pTrackList->setTimeMarker(1, seconds);
    updateStatusTimes();
}

void CSlideshowRivazAdozezFrame::onTimeSelected(CDynamicRowListBox*, double seconds, int) {
    wxutil::runCommand(this, [&] {
        // The player is stopped first, so that it does not go on moving its marker while the
        // editor turns to the chosen time.
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        showTime(seconds);
    });
}

void CSlideshowRivazAdozezFrame::rotateCurrentPicture(double radians) {
    if (!m_pTrackList) return;
    std::vector<peru::P<CDynamicRowListBoxRowItem>> selected = m_pTrackList->getSelectedItems();
    // What the editor shows takes precedence over the selection in the time line, which counts
    // only when the editor has no items. Exactly one item must remain and it has to be a picture;
    // otherwise nothing is rotated.
    if (m_pEditor && !m_pEditor->getItems().empty()) selected = m_pEditor->getItems();
    if (selected.size() != 1) return;
    auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(selected.front().get());
    if (!picture) return;
    rotatePicture(*picture, radians);
}

// --- buttons ---

void CSlideshowRivazAdozezFrame::onMovieAdd(wxCommandEvent&) {
    wxutil::runCommand(this, [&] { addFiles(-1.0); });
}

void CSlideshowRivazAdozezFrame::onMovieDelete(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        if (!m_pTrackList) return;
        m_pTrackList->deleteSelectedItems();
        updateStatusBar();
        // Removals inside an update of the list get no refresh from onItemRemoved, so it is done
        // here once for the whole deletion. The argument true also moves the end marker.
        refreshAfterListChange(true);
    });
}

void CSlideshowRivazAdozezFrame::onRotate(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] {
        // The arc cosine of 0 is half of pi, about 1.5708, which is a quarter turn in radians.
        // Left is the positive direction.
        const double quarter = std::acos(0.0);
        rotateCurrentPicture(event.GetId() == kRotateLeftId ? quarter : -quarter);
    });
}

void CSlideshowRivazAdozezFrame::onLinkClicked(wxHyperlinkEvent&) {
    wxutil::runCommand(this, [&] {
        if (peru::P<brl_manager::IBrlInetManager> inet = m_pApp->getInetManager())
            inet->openLink(peru::newURI(peru::String(u"morethemes")).get());
    });
}

void CSlideshowRivazAdozezFrame::onLibraryOk(wxCommandEvent&) {
    wxutil::runCommand(this, [&] {
        if (!editTitle()) return;
        // With the flag cleared, onClose asks no question about changes and has the thumbnails
        // finished instead of dropping them. If editTitle returns false, the window stays open and
        // the flag remains untouched.
        m_bConfirmClose = false;
        closeApplication();
    });
}

void CSlideshowRivazAdozezFrame::onNewElement(wxCommandEvent& event) {
    wxutil::runCommand(this, [&] {
        if (!m_pEditor) return;
        switch (event.GetId()) {
            case kNewImageId: m_pEditor->addImage(); break;
            case kNewTextId: m_pEditor->addText(); break;
            default: m_pEditor->addShape(); break;
        }
    });
}

// --- enabled states ---

void CSlideshowRivazAdozezFrame::onUpdateCommandButtons(wxUpdateUIEvent& event) {
    event.Enable(m_pTrackList && m_pTrackList->isEditingEnabled());
}

void CSlideshowRivazAdozezFrame::onUpdateVideoPanel(wxUpdateUIEvent&) {
    if (graphics::components::CEditor* editor = getGraphicEditor()) {
        const bool readOnly = !m_pTrackList || !m_pTrackList->isEditingEnabled();
        // Update events arrive over and over while the program idles, so the editor is touched
        // only when the state really differs.
        if (editor->isReadOnly() != readOnly) editor->setReadOnly(readOnly);
    }
}

void CSlideshowRivazAdozezFrame::onUpdateVideoClipButtons(wxUpdateUIEvent& event) {
    event.Enable(m_pTrackList && m_pTrackList->isSingleVideoClipSelected());
}

void CSlideshowRivazAdozezFrame::onUpdateEditMovieButton(wxUpdateUIEvent& event) {
    bool enable = false;
    if (m_pTrackList) {
        const auto selected = m_pTrackList->getSelectedItems();
        // Exactly one item has to be selected, and it must not be a picture.
        enable = selected.size() == 1 && !dynamic_cast<CTrackListBoxPictureItem*>(selected.front().get());
    }
    event.Enable(enable);
}

void CSlideshowRivazAdozezFrame::onUpdateDeleteButton(wxUpdateUIEvent& event) {
    event.Enable(m_pTrackList && !m_pTrackList->getSelectedItems().empty());
}

// --- adding files ---

void CSlideshowRivazAdozezFrame::addFiles(double position) { med::addFiles(*this, position); }

bool CSlideshowRivazAdozezFrame::addFileAt(const wxString& path, const wxArrayString& pictureSuffixes, double start,
                                           double length, double position) {
    if (!m_pTrackList) return false;
    if (hasExtension(pictureSuffixes, path)) {
        const peru::P<CTrackListBoxPictureItem> item = m_pTrackList->addPictureItem(wxFileName(path), length, start);
        // A picture's file is opened later, so while a batch is open the item is remembered as not
        // yet checked. onItemRemoved looks it up in this list to tell a picture that could not be
        // opened from one the user deleted.
        if (item && m_addBatch.open) m_addBatch.unchecked.emplace_back(item.get());
        return true;
    }
    return bool(m_pTrackList->addVideoClipItem(wxFileName(path), -1.0, -1.0, nullptr));
}

// Packs the two answers into one value of bit flags, so 0 means that neither kind is accepted.
int CSlideshowRivazAdozezFrame::getAcceptedFileKinds() {
    bool videos = false, pictures = false;
    getAcceptedFileKinds(videos, pictures);
    return (videos ? kVideos : 0) | (pictures ? kPictures : 0);
}

wxArrayString CSlideshowRivazAdozezFrame::getExtensionsOfKind(int kind) {
    wxArrayString extensions;
    int count = 0;
    reelforgeHandler()->getExtensionsOfKind(kind, count, extensions);
    return extensions;
}

bool CSlideshowRivazAdozezFrame::addFile(const wxString& path, const wxArrayString& acceptedExtensions,
                                         const wxArrayString& videoExtensions, double pictureDuration,
                                         double position, reelforge::IDecoderProgress* decoderProgress) {
    if (!m_pTrackList) return false;
    // Videos have to be tested first: the accepted extensions are passed on below as picture
    // suffixes, so a video whose extension is in that list too would otherwise be added as a
    // picture.
    if (hasExtension(videoExtensions, path)) {
        const bool added = bool(m_pTrackList->addVideoClipItem(wxFileName(path), 0.0, -1.0, decoderProgress));
        if (added && m_addBatch.open) ++m_addBatch.added;
        return added;
    }
    if (!hasExtension(acceptedExtensions, path)) return false;
    const bool added = addFileAt(path, acceptedExtensions, position, pictureDuration, position);
    // Counts additions while a batch is open. The finished event compares this number with the
    // failures to see whether anything of the batch has remained.
    if (added && m_addBatch.open) ++m_addBatch.added;
    return added;
}

// An empty answer means that no reason is known: the file is not a video and its extension is an
// accepted one.
wxString CSlideshowRivazAdozezFrame::whyNotAdded(const wxString& path, const wxArrayString& acceptedExtensions,
                                                 const wxArrayString& videoExtensions) {
    if (hasExtension(videoExtensions, path)) return reelforgeHandler()->describeOpenProblem(path, false);
    if (!hasExtension(acceptedExtensions, path))
        return peru::localizeToWx("med.openfiles.problem.filetype", "not a picture or video file this program reads");
    return wxString();
}

wxString CSlideshowRivazAdozezFrame::noticeOfAdded(const wxString& path, const wxArrayString& videoExtensions) {
    if (!hasExtension(videoExtensions, path)) return wxString();
    // The engine's answer gives what a file cut short holds, and what it declares.
    peru::P<CReelforgeHandlerMovieInfo> info;
    try {
        info = reelforgeHandler()->readMediaInfoEx(path, 0, 0, 0.0, 1, nullptr);
    } catch (...) {
        // The notice is only extra information about a file that has been added, so a failure to
        // read it yields no notice instead of an error.
        return wxString();
    }
    // Written as a negated comparison, so a duration that is not a number yields no notice either.
    // With 60 seconds declared and 42.5 readable, the line says that only 42.5 of its 60.0 seconds
    // can be read.
    if (!info || !(info->getDeclaredVideoDuration() > info->getVideoDuration())) return wxString();
    wxString line = peru::localizeToWx("med.openfiles.shortened.line",
                                       "%FILENAME%: cut short, only %READABLE% of its %DECLARED% seconds can be read");
    line.Replace("%FILENAME%", wxFileName(path).GetFullName());
    line.Replace("%READABLE%", wxString::FromCDouble(info->getVideoDuration(), 1));
    line.Replace("%DECLARED%", wxString::FromCDouble(info->getDeclaredVideoDuration(), 1));
    return line;
}

CTrackListBoxVideoItemResolver* CSlideshowRivazAdozezFrame::getVideoItemResolver() {
    return m_pTrackList ? m_pTrackList->getVideoItemResolver().get() : nullptr;
}

// Calls may be nested, and each needs its endUpdate. The batch is opened by the first call and
// stays open over later runs until the pictures have been checked. Only an outermost call counts
// as a run: two separate additions give 2 runs, while a nested call raises m_nAddRuns alone.
void CSlideshowRivazAdozezFrame::beginUpdate() {
    if (!m_addBatch.open) {
        m_addBatch = SAddBatch();
        m_addBatch.open = true;
        // The state before the first run is kept, so that it can be put back if nothing of the
        // batch remains.
        m_addBatch.modifiedBefore = m_bModified;
        m_addBatch.editsBefore = m_nEdits;
    }
    if (m_nAddRuns == 0) ++m_addBatch.runs;
    ++m_nAddRuns;
    if (m_pTrackList) m_pTrackList->beginUpdate();
}

// Does not close the batch, because its pictures may still be waiting to be opened; the resolver's
// finished event does that. m_nAddRuns is not allowed below 0, as onClose takes a positive value
// to mean that files are still being added.
void CSlideshowRivazAdozezFrame::endUpdate() {
    if (m_nAddRuns > 0) --m_nAddRuns;
    if (m_pTrackList) m_pTrackList->endUpdate();
}

void CSlideshowRivazAdozezFrame::onFilesAdded() {}

bool CSlideshowRivazAdozezFrame::getTimeAtScreenPoint(const wxPoint& point, double& time) {
    if (!m_pTrackList) return false;
    const wxPoint client = m_pTrackList->ScreenToClient(point);
    // The point has to lie in the visible part of the list. For one outside, the result is false
    // and time keeps the value the caller gave it.
    if (!wxRect(m_pTrackList->GetClientSize()).Contains(client)) return false;
    time = m_pTrackList->positionToTime(client.x, client.y);
    return true;
}

void CSlideshowRivazAdozezFrame::onDropFiles(wxDropFilesEvent& event) {
    // The qualification is needed: inside the class the plain name would find this member function
    // and not the free function.
    wxutil::runCommand(this, [&] { med::onDropFiles(*this, event); });
}

// The notices of the resolver and of the time line have the type wxEVT_NULL and are told apart by
// their id, so they are picked out here before the event table is consulted. Commands for the
// graphic editor come next, and the rest goes to the base class.
bool CSlideshowRivazAdozezFrame::ProcessEvent(wxEvent& event) {
    if (event.GetEventType() == wxEVT_NULL && event.GetId() == CTrackListBoxVideoItemResolver::kFinishedEventId) {
        wxutil::runCommand(this, [&] {
            // The pictures that failed are gone from the time line already;
            // the missing ones stay.
            updateStatusBar();
            // The batch's pictures are all opened now: the ones that failed
            // were never part of the project.
            SAddBatch batch;
            // The batch is moved into a local variable first, which leaves the member empty. Files
            // added while the rest of this block runs then start a batch of their own.
            std::swap(batch, m_addBatch);
            // The change is taken back only if each added file failed and no other edit came in
            // between. Three pictures added in one run and all failed give 3 of 3 and one edit for
            // one run, so the old state returns. A further edit by the user makes it 2 against 1,
            // and the project stays modified. This counts on one markModified per run.
            if (batch.open && batch.added > 0 && batch.failed == batch.added &&
                m_nEdits - batch.editsBefore == batch.runs)
                setModified(batch.modifiedBefore);
            if (CTrackListBoxVideoItemResolver* resolver = getVideoItemResolver())
                showFailedPictures(this, *resolver, batch.notAdded);
        });
        return true;
    }
    // The slideshow's time line laid itself out: the editor shows its time
    // anew, without a selection changing.
    if (event.GetEventType() == wxEVT_NULL && event.GetId() == kTrackListLaidOutId) {
        wxutil::runCommand(this, [&] {
            // The overload with one argument is used here, as it keeps the time line's selection.
            showTime(m_pEditor ? m_pEditor->getPosition() : 0.0);
            // New lengths move the end of the movie: the red end line goes with it.
            if (m_pTrackList && m_pTrackList->isEditingEnabled() && m_pTrackList->getTotalDuration() != 0)
                m_pTrackList->setTimeMarker(2, m_pTrackList->getTotalDuration());
        });
        return true;
    }
    if (passCommandToEditor(event)) return true;
    return graphics::components::CModalFrame::ProcessEvent(event);
}

// --- closing ---

void CSlideshowRivazAdozezFrame::onClose(wxCloseEvent& event) {
    // Files still being added would be lost with a frame that goes.
    if (m_nAddRuns > 0 && event.CanVeto()) {
        event.Veto();
        return;
    }
    bool allow = true;
    // A false result here keeps the window open in the same way as a refused question does, as far
    // as the event allows a veto.
    const bool done = wxutil::runCommand(this, [&] {
        if (m_pPlayerPanel) m_pPlayerPanel->stop();
        if (m_bConfirmClose) {
            // If the close cannot be vetoed there is no point in asking, so the question is left
            // out. The thumbnails still waiting are dropped only after the user has agreed,
            // because a refusal must leave the project as it was.
            if (event.CanVeto() && !confirmDropChanges()) {
                allow = false;
                return;
            }
            if (CTrackListBoxVideoItemResolver* resolver = getVideoItemResolver()) resolver->clear();
            return;
        }
        CTrackListBoxVideoItemResolver* resolver = getVideoItemResolver();
        // On this path the project was confirmed with OK, so the thumbnails are completed and not
        // thrown away. A false result keeps the window open.
        if (resolver && !finishThumbnails(this, *resolver)) allow = false;
    });
    if ((!done || !allow) && event.CanVeto()) {
        event.Veto();
        return;
    }
    // Skipping hands the event to the default handling, which destroys the window. Without it the
    // close would end here and the frame would stay.
    event.Skip();
}

void CSlideshowRivazAdozezFrameBrlInetListenerBridge::onCloseApplication() {
    // The bridge does nothing once it has no frame, so a late request to close is harmless to it.
    if (m_pFrame) m_pFrame->closeApplication();
}

}  // namespace med
