// The editor's main window: the header, the tool bar, the preview player,
// the picture editor, the theme lists, the time line with its buttons and
// the four-field status bar. The slideshow frame derives from it and fills
// in what depends on the kind of project. Every command handler ends at the
// command edge: an error is logged and shown, and the program goes on.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <wx/filename.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "appbase/inet/BrlInetManager.h"
#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "editor/frame/FileAdd.h"
#include "editor/timeline/TrackListBox.h"
#include "graphics/controls/EventFilter.h"
#include "graphics/controls/ModalFrame.h"
#include "editor/media/DadirEzudivPanel.h"
#include "editor/media/VideoCutDetector.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

class wxToolBar;
class wxDropFilesEvent;
class wxHyperlinkEvent;
class wxListEvent;

namespace graphics::components {
class CEditor;
}

namespace med {

namespace theme {
class CTheme;
}

class CEncodeWizard;
class CMusicManager;
class CNewProjectWizard;
class CPluginItem;
class CRivazAdozezApp;
class CThemeList;
class CVideoEditorPanel;
class ITracklistWriter;

// What the frame reaches outside itself at construction: the engine's
// display, focus-window and adapter calls, the picture editor it places in
// "VideoPanel" and the text of the theme link. Tests replace them.
struct SMainFrameHooks {
    std::function<double()> displayAspect;
    std::function<void(const void* window)> setFocusWindow;
    std::function<void(int adapter)> setGraphicsAdapter;
    std::function<bool()> checkGraphicsAdapter;
    std::function<wxString()> graphicsInfo;
    // The video panel with a graphic editor as its view.
    // The owner gets the editor's listener and painter calls.
    std::function<CVideoEditorPanel*(wxWindow* parent, IVideoEditorPanelEditorListenerBridge* owner)> makeEditorPanel;
    // Empty: no link below the theme lists.
    std::function<wxString()> themeLinkText;

    // Over the engine binding and the services object.
    SMainFrameHooks();
};
SMainFrameHooks& mainFrameHooks();

// The status bar's times: minutes and seconds of whole milliseconds.
wxString formatStatusTime(double seconds);

class CSlideshowRivazAdozezFrame : public graphics::components::CModalFrame,
                                   public IDynamicRowListBoxSelectTimeListener,
                                   public mpl::IWXDadirEzudivListener,
                                   public IDynamicRowListBoxDragListener,
                                   public IVideoCutDetectorFinishListener,
                                   public ITracklistBoxMenuListener,
                                   public IDynamicRowItemChangeListener,
                                   public IDynamicRowListBoxResizeListener,
                                   public ITrackListBoxEmptyClickListener,
                                   public IFileAddFrame,
                                   public IVideoEditorPanelEditorListenerBridge {
public:
    enum EIds {
        kPreviewTimerId = 6200,
        kAutosaveTimerId = 6201,
        kNewTextId = 6202,
        kNewImageId = 6203,
        kNewShapeId = 6204,
        kPreviousFrameId = 6205,
        kNextFrameId = 6206,
        kBackFramesId = 6207,
        kForwardFramesId = 6208,
        kPreviousCutId = 6209,
        kNextCutId = 6210,
        kRotateLeftId = 6211,
        kRotateRightId = 6212,
        kThemeListId = 6213,
        kProduceMenuId = 6228,
        kNewProjectMenuId = 6222,
        kLoadProjectMenuId = 6223,
        kSaveProjectMenuId = 6224,
        kSaveProjectAsMenuId = 6225,
        kThemeLinkId = 6360,
        kTrackListLaidOutId = 6366,
        kZoomInId = 6367,
        kZoomOutId = 6368,
        kChangeDisplayDurationId = 6365,
        kQuitMenuId = 5006,
        kHelpMenuId = 6214,
        kLanguageMenuId = 6353,
        kProblemReportMenuId = 6354,
        kAboutMenuId = 6355,
        kInternetMenuFirstId = 6252,
        kInternetMenuLastId = 6352,
    };
    static constexpr const char* kProductName = "Brindell Vistalume";
    static constexpr int kPreviewTimerMilliseconds = 500;

    // Raises CError 3 when the plug-in catalogue lacks a needed plug-in.
    explicit CSlideshowRivazAdozezFrame(wxWindow* parent);
    ~CSlideshowRivazAdozezFrame() override;

    // Last size, position and maximized state from the settings; a size or
    // position with a side or coordinate of 0 or less is left alone.
    void restoreWindowGeometry();
    void markModified();
    bool isModified() const { return m_bModified; }
    bool isAutosavePending() const { return m_bAutosavePending; }
    // Off the main thread it does nothing.
    void restartAutosaveTimer() override;
    void stopAutosaveTimer() override;
    void updateStatusBar();
    void updateStatusTimes();
    wxArrayString getProjectFilePatterns();
    void closeApplication();
    void setProjectFile(const wxFileName& file) { m_projectFile = file; }
    const wxFileName& getProjectFile() const { return m_projectFile; }

    // Project files. A failed load changes nothing; a failed save keeps
    // the earlier file and the current file name.
    void loadProjectFile(const wxFileName& file, bool showProgress);
    void saveProjectFile(const wxFileName& file);
    // Saves to the current file, else (or when asked to) to one the user
    // picks; false when the user cancelled the choice.
    bool saveProject(bool chooseFile = false);
    // Asked before a command replaces or closes a changed project: true
    // when the changes were saved or the user chose to drop them.
    bool confirmDropChanges();
    wxString getProjectFileWildcard();
    // Opens the project the user chose, whichever the road (the command
    // line, the file manager, File > Open, the wizard): an autosave newer
    // than it is offered first, and opened in its place when the user wants.
    void openProjectFile(const wxFileName& file, bool showProgress);
    // Offers the autosave file a crashed run left behind, when it is less
    // than 6 hours old and newer than the project (when one is given). Asks
    // once a run, and never about the run's own autosave. No deletes it;
    // true when Yes loaded it as an unsaved project.
    bool offerAutosave(const wxFileName& project = wxFileName());
    // Offers a recent autosave file (autosaveCheck), else runs the
    // new-project wizard; false when the wizard was cancelled from the menu.
    bool startProject(bool autosaveCheck, bool newProjectPage);
    virtual void readProject(const wxString& xml, bool showProgress) = 0;
    virtual wxString writeProject(bool showProgress) = 0;
    // The wizard, not shown.
    virtual CNewProjectWizard* runNewProjectWizard(const wxArrayString& patterns, const wxString& wildcard) = 0;
    // An empty project in place of the open one.
    virtual void clearProject();

    // Overridable steps.
    // Builds the menu bar once and installs it.
    virtual void createMenuBar();
    // Texts of the menu bar keyed by their text key; the produce item takes
    // "med.menu.produce".
    virtual void getProduceMenuText(std::map<wxString, wxString>& texts);
    // An item id of 0 is a separator; others get a command id from 6252 on.
    void appendInternetMenuItem(wxMenu* menu, int itemId, const wxString& text);
    wxMenuItem* getProduceMenuItem() const { return m_pProduceMenuItem; }
    virtual wxString getProjectFileDescription() = 0;
    virtual wxString getProjectFilePattern() = 0;
    virtual wxString getJobXml();
    virtual void getAcceptedFileKinds(bool& videos, bool& pictures) = 0;
    virtual void onArrowKey(int keyCode) = 0;
    virtual peru::P<ITracklistWriter> createJobWriter() = 0;
    virtual double getPictureDuration() override = 0;
    virtual double getTransitionDuration() = 0;
    virtual bool isGlobalFadeInOut() = 0;
    virtual void checkCanProduce() = 0;
    // The output wizard for this project, not shown yet; the caller destroys it.
    virtual CEncodeWizard* runEncodeWizard() = 0;
    // Keeps the disc title with the project for its next disc, saved with it;
    // empty forgets it.
    virtual void keepDiscTitle(const wxString&) {}
    // True when the user confirmed.
    virtual bool editTitle() = 0;
    virtual void addFiles(double position);
    // True when an item was added.
    virtual bool addFileAt(const wxString& path, const wxArrayString& pictureSuffixes, double start, double length,
                           double position);
    virtual void updateTitle() = 0;
    virtual void addTheme(wxString& title, wxString& message) = 0;
    // Rotates the one selected picture by radians.
    virtual void rotateCurrentPicture(double radians);
    // Where the frame starts a cut search (direction 0 back, 1 forward);
    // false when none started.
    virtual bool startCutSearch(int direction);

    void showTime(double seconds);
    void refreshAfterListChange(bool changed) override;

    // The player, the cut finder and the time line call these.
    void onPositionChanged(mpl::CWXDadirEzudivPanel* panel, double position, double duration) override;
    bool onPreparePlayback(mpl::CWXDadirEzudivPanel* panel) override;
    void onCloseRequested(mpl::CWXDadirEzudivPanel*) override {}
    void onFinished(double position) override;
    void onTimeSelected(CDynamicRowListBox* list, double seconds, int button) override;
    void onDragStarted(CDynamicRowListBox*, int, int) override {}
    void onDragMoved(CDynamicRowListBox*, int, int) override {}
    void onDragFinished(CDynamicRowListBox* list, int row, int item, int x) override;
    void onAddAtTime(double time) override { addFiles(time); }
    void onEditItem() override;
    void onItemSelected(CDynamicRowListBox* list, CDynamicRowListBoxRowItem* item) override;
    void onItemRemoved(CDynamicRowListBox* list, CDynamicRowListBoxRowItem* item) override;
    void onSelectionDeleted(CDynamicRowListBox* list) override;
    void onResizeStarted(CDynamicRowListBox*, int, int) override {}
    void getResizeLimits(CDynamicRowListBox*, int, int, double& minDuration, double& maxDuration) override {
        minDuration = 1.0;
        maxDuration = -1.0;
    }
    void onResizeFinished(CDynamicRowListBox* list, int row, int item, int x) override;
    void onEmptyClick(CTrackListBox*) override { addFiles(-1.0); }

    // The file-add run's view of the frame.
    wxWindow* getFrameWindow() override { return this; }
    int getAcceptedFileKinds() override;
    wxArrayString getExtensionsOfKind(int kind) override;
    bool addFile(const wxString& path, const wxArrayString& acceptedExtensions, const wxArrayString& videoExtensions,
                 double pictureDuration, double position, reelforge::IDecoderProgress* decoderProgress) override;
    wxString whyNotAdded(const wxString& path, const wxArrayString& acceptedExtensions,
                         const wxArrayString& videoExtensions) override;
    wxString noticeOfAdded(const wxString& path, const wxArrayString& videoExtensions) override;
    CTrackListBoxVideoItemResolver* getVideoItemResolver() override;
    void beginUpdate() override;
    void endUpdate() override;
    void onFilesAdded() override;
    bool getTimeAtScreenPoint(const wxPoint& point, double& time) override;
    peru::P<peru::ISignal> getStateSignal() override { return m_pStateSignal; }

    bool ProcessEvent(wxEvent& event) override;

    // The editor's changes mirrored onto the time line's subtitle items;
    // always lets the editor go ahead. Raises peru::CCastError for an
    // element whose user data is not a subtitle item.
    bool executeOperation(graphics::components::COperation* operation, bool undo, bool redo,
                          theme::CTheme* theme);
    // Moves the editor, the edit marker and (with select) the time line's
    // selection to a time.
    void showTime(double seconds, bool select);
    virtual void newProject();
    // The editor's undo history belongs to the open project.
    void clearEditorHistory();
    // A theme list's activated entry applied to the project as one undo step.
    void changeTheme(CThemeList* list);
    // Opens the element dialog for the first selected subtitle item.
    void onEditSubtitleDuration();
    static wxString changeThemeText();
    // Brought into (-pi, pi], then snapped onto 0, pi/2 or pi when closer than 0.1.
    static double normalizeRotation(double radians);
    // Turns the picture, shows it again and asks for its new thumbnails.
    void rotatePicture(CTrackListBoxPictureItem& picture, double radians);
    // Moves the editor's time over the clip at it by whole frames, not below
    // 0; over anything else it does nothing.
    void stepFrames(int frames);
    // The frames a step button moves: -1, 1, -15 or 15; 0 for any other id.
    static int framesOfStepCommand(int id);

    // The editor's listener and painter calls.
    void paint(graphics::components::IView* view, const graphics::CPaintInfo& info) override;
    void onEditorEvent(graphics::CGraphicElement*) override {}
    bool executeOperation(graphics::components::COperation* operation, bool undo, bool redo) override {
        return executeOperation(operation, undo, redo, nullptr);
    }
    // An undone or redone change is shown again from the subtitle items.
    void onOperationExecuted(graphics::components::COperation* operation, bool undo, bool redo) override;
    void editElement(peru::P<graphics::components::COperation>&, graphics::CGraphicElement*, bool&) override {}
    void extendAddMenu(wxMenu*) override {}
    void buildContextMenu(wxMenu* menu) override;
    void onElementsChanged() override;
    void onFolderChosen(int, const wxFileName&) override {}

    // For the program and for tests.
    CTrackListBox* getTrackList() const { return m_pTrackList; }
    CVideoEditorPanel* getEditorPanel() const { return m_pEditor; }
    graphics::components::CEditor* getGraphicEditor() const;
    mpl::CWXDadirEzudivPanel* getPlayerPanel() const { return m_pPlayerPanel; }
    wxTimer* getAutosaveTimer() const { return m_pAutosaveTimer.get(); }
    wxTimer* getPreviewTimer() const { return m_pPreviewTimer.get(); }
    wxToolBar* getToolBar() const { return m_pToolBar; }
    const std::vector<CThemeList*>& getThemeLists() const { return m_themeLists; }
    const std::vector<double>& getZoomLevels() const { return m_zoomLevels; }
    int getZoomLevel() const { return m_nZoomLevel; }
    const wxString& getOverlayText() const { return m_sOverlayText; }
    bool isConfirmClose() const { return m_bConfirmClose; }
    const peru::P<CMusicManager>& getMusicManager() const { return m_pMusicManager; }
    // The window id handed to the engine: the X11 id of the realised frame.
    const void* getNativeWindowId();

protected:
    void createPreviewPanel();
    void chooseGraphicsAdapter();
    void createZoomToolbar();
    void createThemePanel();
    void setModified(bool modified);

    // Handlers; each one runs its body at the command edge.
    void onMovieAdd(wxCommandEvent& event);
    void onMovieDelete(wxCommandEvent& event);
    void onStepFrames(wxCommandEvent& event);
    void onSearchPreviousCut(wxCommandEvent& event);
    void onSearchNextCut(wxCommandEvent& event);
    void onRotate(wxCommandEvent& event);
    void onLinkClicked(wxHyperlinkEvent& event);
    void onLibraryOk(wxCommandEvent& event);
    void onLibraryCancel(wxCommandEvent&) {}
    void onUpdateCommandButtons(wxUpdateUIEvent& event);
    void onNewElement(wxCommandEvent& event);
    void onMouseWheel(wxMouseEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onKeyDown(wxKeyEvent& event);
    // Whether the focused window (a text field, the graphic editor) takes the
    // key itself before the time line gets it.
    bool focusTakesKey(const wxKeyEvent& event);
    // The graphic editor's undo and redo keys (Ctrl+Z, Ctrl+Y) wherever the
    // focus is in the frame: there is one undo history, the editor's. True
    // when the editor took the key.
    bool sendShortcutToEditor(const wxKeyEvent& event);
    // The editor's commands in the menu bar, and their enabled states, are
    // the editor's. True when the editor handled the event.
    bool passCommandToEditor(wxEvent& event);
    void onUpdateVideoPanel(wxUpdateUIEvent& event);
    void onUpdateVideoClipButtons(wxUpdateUIEvent& event);
    void onUpdateEditMovieButton(wxUpdateUIEvent& event);
    void onUpdateDeleteButton(wxUpdateUIEvent& event);
    void onAutosaveTimer(wxTimerEvent& event);
    void onPreviewTimer(wxTimerEvent& event);
    // A thumbnail worker has started: its count goes into the status bar.
    void onThumbnailWorkerStarted();
    void onClose(wxCloseEvent& event);
    void onDropFiles(wxDropFilesEvent& event);
    void onZoomTool(wxCommandEvent& event);
    void onChangeTheme(wxListEvent& event);
    void onChangeDisplayDuration(wxCommandEvent& event);
    void onLoadProject(wxCommandEvent& event);
    void onSaveProject(wxCommandEvent& event);
    void onSaveProjectAs(wxCommandEvent& event);
    void onQuit(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onLanguage(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onProblemReport(wxCommandEvent& event);
    void onInternetMenu(wxCommandEvent& event);
    void onProduce(wxCommandEvent& event);

    // The filter of the global fade in and out; null without one.
    virtual peru::P<CPluginItem> fadeFilter();
    // The time line and, when switched on, the movie's fade from and to black:
    // the same pictures for the player, the video file and the disc.
    void writePictureSide(ITracklistWriter* writer);
    // The two ends of the produce command.
    // Names the project's missing files, if any, and asks whether to go on
    // without them: the movie shows "File not found" in their place.
    bool confirmMissingFiles();
    // After a load: the clips and music whose file is missing are named with
    // the missing pictures, in the message at the thumbnail worker's end.
    void nameMissingFiles();
    void produceFile(CEncodeWizard& wizard);
    void produceDisc(CEncodeWizard& wizard);
    void actOnFinishedFile(const wxString& path);

    // The key goes to the time line once, whatever its type.
    void forwardKeyToTrackList(wxKeyEvent& event);
    void searchCut(int direction);
    void paintOverlay();
    // After a drag or a resize of the time line's items.
    void finishListEdit(bool select);

    CVideoEditorPanel* m_pEditor = nullptr;
    CTrackListBox* m_pTrackList = nullptr;
    wxMenuItem* m_pProduceMenuItem = nullptr;
    bool m_bModified = false;
    // Title pictures the last project read left out for their size.
    int m_nRefusedPictures = 0;
    bool m_bAutosavePending = false;
    // The autosave file was offered, or is the run's own.
    bool m_bAutosaveSettled = false;
    wxFileName m_projectFile;
    bool m_bConfirmClose = true;
    wxString m_sOverlayText;
    int m_nZoomLevel = 0;
    std::vector<double> m_zoomLevels;
    mpl::CWXDadirEzudivPanel* m_pPlayerPanel = nullptr;
    peru::P<CMusicManager> m_pMusicManager;
    peru::P<CRivazAdozezApp> m_pApp;
    wxCriticalSection m_stateLock;
    peru::P<peru::ISignal> m_pStateSignal;
    // Owned here, so that a construction that fails stops them too.
    std::unique_ptr<wxTimer> m_pAutosaveTimer;
    std::unique_ptr<wxTimer> m_pPreviewTimer;
    std::vector<CThemeList*> m_themeLists;
    graphics::components::CEventFilter m_eventFilter;
    wxToolBar* m_pToolBar = nullptr;
    // Set while a close is being decided, so that a second one waits.
    bool m_bClosing = false;
    bool m_bForwardingKey = false;
    bool m_bPassingToEditor = false;
    // File-add runs under way; a close waits for them.
    int m_nAddRuns = 0;
    // The pictures that add runs put on the time line and whose files the
    // thumbnail worker has not yet opened: one that fails to open was never
    // part of the project. The runs of one such batch, and what the project
    // was before it, so that a batch whose every picture failed leaves the
    // project unchanged.
    struct SAddBatch {
        bool open = false;
        bool modifiedBefore = false;
        int editsBefore = 0, runs = 0, added = 0, failed = 0;
        std::vector<peru::P<CDynamicRowListBoxRowItem>> unchecked;
        wxArrayString notAdded;
    } m_addBatch;
    // Counts markModified calls.
    int m_nEdits = 0;
    // The focus window this frame gave the engine, if it was its own.
    const void* m_pOwnFocus = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The internet-services wrapper's request to close the program reaches the
// frame through it.
class CSlideshowRivazAdozezFrameBrlInetListenerBridge : public peru::CObject,
                                                        public brl_manager::IBrlInetManager::IListener {
public:
    explicit CSlideshowRivazAdozezFrameBrlInetListenerBridge(CSlideshowRivazAdozezFrame* frame) : m_pFrame(frame) {}
    void onCloseApplication() override;

private:
    CSlideshowRivazAdozezFrame* m_pFrame;
};

}  // namespace med
