// The interactive editor window of one graphic document: a view that adds
// a selection with handles, mouse drags carried out by drag controllers, an
// undo history through which every change runs, commands with their
// update-UI rules and accelerators, notification hubs, and a listener
// through which the host takes part in every change.
#pragma once

#include <memory>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/filename.h>
#include <wx/richtext/richtextbuffer.h>
#include <wx/timer.h>

#include "graphics/editing/DragController.h"
#include "graphics/editing/GraphicHandles.h"
#include "graphics/view/OperationElement.h"
#include "graphics/view/OperationHistory.h"
#include "graphics/view/View.h"

namespace graphics {
class CFreeForm;
class CGraphicImage;
class CGraphicShape;
class CGraphicTable;
class CGraphicText;
}  // namespace graphics

class wxMenu;
class wxUpdateUIEvent;

namespace graphics::components {

enum EEditorIds {
    kEditorControlMenu = 5199,
    kEditorSelectAll = 5200,
    kEditorUndo = 5201,
    kEditorRedo = 5202,
    kEditorEditElement = 5203,
    kEditorClear = 5204,
    kEditorAutoScrollTimer = 5205,
    kEditorUseAsBackground = 5206,
    kEditorSetBackground = 5207,
    kEditorClearBackground = 5208,
    kEditorDelete = 5209,
    kEditorCut = 5210,
    kEditorCopy = 5211,
    kEditorPaste = 5212,
    kEditorPasteAndResize = 5213,
    kEditorDuplicate = 5214,
    kEditorToFront = 5215,
    kEditorToBack = 5216,
    kEditorAddText = 5217,
    kEditorAddCircularText = 5218,
    kEditorTransparentHitTest = 5219,
    kEditorAddTable = 5220,
    kEditorRotateLeft = 5221,
    kEditorFlipVertical = 5222,
    kEditorFlipHorizontal = 5223,
    kEditorFitPlaceholder = 5224,
    kEditorEditContentId = 5225,
    kEditorRotateRight = 5226,
    kEditorAddImage = 5227,
    kEditorAddShape = 5228,
    kEditorZoomSelection = 5229,
    kEditorGroup = 5230,
    kEditorUngroup = 5231,
    kEditorMoveResize = 5232,
    kEditorAutoTextFirst = 5233,
    kEditorAutoTextLast = 5333,
    kEditorAssignFirst = 5334,
    kEditorAssignLast = 5434,
    kEditorArrangeFirst = 5435,
    kEditorArrangeLast = 5535,
};

// Style flag bits the editor reads itself.
enum EEditorStyleFlags : unsigned {
    kEditorStyleTooltips = 0x8000,
    kEditorStyleRotateHandle = 0x80000,
    kEditorStyleAutoScroll = 0x100000,
    kEditorStyleContextMenu = 0x400000,
    kEditorStyleMouseSelection = 0x800000,
    kEditorStyleAll = 0x1FFFFFF,
};

// Style flag bits that decide which menu items the editor offers.
enum EEditorMenuFlags : unsigned {
    kEditorMenuInsert = 0x1,
    kEditorMenuEdit = 0x4,
    kEditorMenuFitPlaceholder = 0x8,
    kEditorMenuClear = 0x10,
    kEditorMenuToFront = 0x20,
    kEditorMenuToBack = 0x40,
    kEditorMenuRotateLeft = 0x80,
    kEditorMenuRotateRight = 0x100,
    kEditorMenuFlipVertical = 0x200,
    kEditorMenuFlipHorizontal = 0x400,
    kEditorMenuCut = 0x800,
    kEditorMenuCopy = 0x1000,
    kEditorMenuPaste = 0x2000,
    kEditorMenuDelete = 0x4000,
    kEditorMenuBackground = 0x10000,
    kEditorMenuArrange = 0x20000,
    kEditorMenuDuplicate = 0x40000,
    kEditorMenuShape = 0x200000,
    kEditorMenuGroups = 0x1000000,
    kEditorMenuProperties = 0x4000000,
};

// Arrangement kinds of arrangeSelection.
enum EArrangeKind {
    kArrangeCenter = 0,
    kArrangeCenterVertical = 1,
    kArrangeCenterHorizontal = 2,
    kArrangeFit = 3,
    kArrangeFitVertical = 4,
    kArrangeFitHorizontal = 5,
};

// The host's part in the editor's changes.
class IEditorListener : public virtual peru::IBase {
public:
    virtual void extendAddMenu(wxMenu* menu) = 0;
    virtual void extendContextMenu(wxMenu* menu) = 0;
    virtual void onElementAdded(graphics::CGraphicElement* element) = 0;
    // Before a change, its undo or its redo runs; false cancels it.
    virtual bool executeOperation(COperation* operation, bool undo, bool redo) = 0;
    // After it ran, whether it succeeded or not.
    virtual void onOperationExecuted(COperation* operation, bool undo, bool redo) = 0;
    // Setting handled hands over the host's operation (maybe null) and opens no dialog.
    virtual void editElement(peru::P<COperation>& operation, graphics::CGraphicElement* element, bool& handled) = 0;
    virtual void onSelectionChanged() = 0;
    // kind 0 a picture of an image element, 1 a background picture.
    virtual void onFolderChosen(int kind, const wxFileName& folder) = 0;
};

// Asks the user for a file to open. The editor owns one; tests put their own in its place.
class CFilePrompt {
public:
    virtual ~CFilePrompt() = default;
    // The chosen path; empty when the user cancelled.
    virtual wxString askForFile(wxWindow* parent, const wxString& title, const wxString& wildcard,
                                const wxString& folder);
};

class CEditor : public CView {
public:
    // The notification hubs, in the order they are made.
    enum EHub {
        kHubContentEdited,
        kHubHistoryChanged,
        kHubSelectionChanged,
        kHubElementsChanged,
        kHubGeometryChanged,
        kHubElementAdded,
        kHubControlActivated,
        kHubCount
    };

    // Only an object until Create, then init.
    CEditor();
    CEditor(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = 0);
    ~CEditor() override;

    // Once, after the window exists. Drops a listener set before it.
    void init();

    void setEditorListener(IEditorListener* listener);
    peru::P<IEditorListener> getEditorListener() const { return m_pListener; }
    void setControls(CGraphicControls* controls);
    peru::P<CGraphicControls> getControls() const { return m_pControls; }
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_bReadOnly; }
    // Element labels (content id and tags) over the document and on the drag image.
    void setShowContentIds(bool show);
    bool isShowingContentIds() const { return m_bShowContentIds; }

    // A host whose documents are changing views of one larger whole (the subtitles at the
    // current time of a film) keeps the history when it shows another document: its
    // operations hold their own elements and containers.
    void setKeepHistory(bool keep) { m_bKeepHistory = keep; }
    bool isKeepingHistory() const { return m_bKeepHistory; }
    // The style a text without content is typed in (the host's titles); a style without any
    // attribute leaves the skin's normal style.
    void setNewTextStyle(const wxRichTextAttr& style) { m_newTextStyle = style; }
    const wxRichTextAttr& getNewTextStyle() const { return m_newTextStyle; }

    // --- the view's ---
    // Empties the selection and every selected mark of the new document, and the history
    // unless it is kept.
    void setContainer(graphics::CGraphicContainer* container) override;
    void clearLayers() override;
    void resetDocument() override;
    void addAccelerators(std::vector<wxAcceleratorEntry>& entries) override;
    void paintContent(graphics::CPaintInfo& info) override;
    void paintFrontLayers(graphics::CPaintInfo& info) override;
    void paintOverlays(graphics::CPaintInfo& info) override;
    void paintLayer(graphics::CPaintInfo& info, const SViewLayer& layer) override;
    void onMouseMove(wxMouseEvent& event) override;
    void onMouseUp(wxMouseEvent& event) override;
    void onElementMouseDown(wxMouseEvent& event, graphics::CGraphicBase* hit) override;
    void onElementDoubleClicked(wxMouseEvent& event, graphics::CGraphicBase* hit) override;
    void onElementMouseMove(wxMouseEvent& event, graphics::CGraphicBase* hit) override;
    void updateCursor(graphics::CGraphicBase* object) override;
    void fillPaintInfo(graphics::CPaintInfo& info) override;

    // --- menus and tools ---
    // The command's text, then a TAB and the accelerator when one is given.
    wxString getMenuText(int id, const wxString& accelerator) const override;
    void buildViewMenu(wxMenu* menu) override;
    void buildToolBar(wxEvtHandler* handler, wxToolBar* toolBar) override;
    virtual void buildEditMenu(wxMenu* menu);
    virtual void buildInsertMenu(wxMenu* menu);
    virtual void buildElementMenu(wxMenu* menu);
    // The right-click menu for the window point (x, y), which also becomes the insertion point.
    void buildContextMenu(wxMenu* menu, int x, int y, bool withInsert);
    struct SArrangeTarget {
        int kind;
        graphics::CRect2D target;
    };
    // What the arrange items of the last context menu stand for, by id - kEditorArrangeFirst.
    const std::vector<SArrangeTarget>& getArrangeTargets() const { return m_arrangeTargets; }
    virtual bool isExtendedMode() const { return false; }
    virtual int getTextEditMode() const { return 0; }
    // Edits the one selected element in its dialog and records the change.
    virtual void editSelectedElement();
    // The context menu for the device position, with the insert items.
    virtual void fillContextMenu(wxMenu* menu, const wxPoint& position);

    // --- editing one element; each returns the change without running it, or null ---
    virtual peru::P<COperation> editElement(graphics::CGraphicElement* element);
    virtual peru::P<COperation> editText(graphics::CGraphicText* text);
    virtual peru::P<COperation> editTable(graphics::CGraphicTable* table);
    virtual peru::P<COperation> editImage(graphics::CGraphicImage* image);
    virtual peru::P<COperation> editShape(graphics::CGraphicShape* shape);
    // What the table dialog shows around the table: the back layers' elements, then the
    // document's content box and elements (the same element objects).
    peru::P<graphics::CGraphicDocument> buildBackgroundDocument();
    // Moves and resizes the selection by the numbers of the move/resize dialog.
    void moveOrResize();
    // True while an element's dialog or the file prompt is open.
    bool isEditing() const { return m_bEditing; }
    void setFilePrompt(std::unique_ptr<CFilePrompt> prompt);
    CFilePrompt* getFilePrompt() const { return m_pFilePrompt.get(); }

    // --- adding elements; null when nothing was added. A negative x or y asks for a free place ---
    peru::P<graphics::CGraphicElement> addText(double x, double y, bool select, const wxString& contentId);
    peru::P<graphics::CGraphicElement> addCircularText(double x, double y, bool select, const wxString& contentId);
    peru::P<graphics::CGraphicElement> addImage(double x, double y, bool select, const wxBitmap* bitmap);
    peru::P<graphics::CGraphicElement> addShape(double x, double y, bool select, int shapeType,
                                                graphics::CFreeForm* freeForm);
    peru::P<graphics::CGraphicElement> addTable(double x, double y);
    const graphics::CVector2D& getInsertionPoint() const { return m_insertionPoint; }

    // --- the clipboard and the selection's commands ---
    void paste();
    void pasteAndResize();
    void duplicate();
    void cutElement();
    void deleteElement();
    void clear();
    void selectAll();
    void undo();
    void redo();

    // --- order, turns, mirroring, groups and arrangement ---
    void changeZOrder(bool toFront);
    // By a quarter, from the quarter at or below the selection's common rotation.
    void rotate(bool left);
    // Degrees, clockwise; every element turns about its centre, which turns about the selection's.
    void rotateBy(double angle);
    // 0 flips vertically, 1 horizontally.
    void mirror(int switchIndex);
    void groupElements();
    // Dissolves the groups that every selected element belongs to.
    void ungroupElements();
    // Ascending; with commonOnly only those of every selected element.
    std::vector<int> getCommonGroupIds(bool commonOnly) const;
    // Refused for a selection without width or height.
    void arrangeSelection(int kind, const graphics::CRect2D& target);

    // --- background picture, content id, placeholder ---
    // Without a bitmap asks for a file. The new picture, or null when nothing changed.
    peru::P<graphics::CGraphicImage> changeBackground(const wxBitmap* bitmap);
    void useAsBackground(graphics::CGraphicImage* image);
    void clearBackground();
    void insertContentId();
    void fitPlaceholderToImage();

    // --- painting additions ---
    virtual void paintScrollArrows(graphics::CPaintInfo& info);
    virtual void paintControlLabels(graphics::CPaintInfo& info);
    virtual void paintElementLabel(graphics::CPaintInfo& info, graphics::CGraphicElement* element);
    virtual void paintElementFrame(graphics::CPaintInfo& info, graphics::CGraphicElement* element);

    // --- operations and history ---
    // Asks the listener, runs the change through the history and tells everyone.
    bool executeOperation(COperation* operation);
    void clearHistory();
    peru::P<COperation> peekUndo() const;
    peru::P<COperation> peekRedo() const;
    peru::P<COperationHistory> getHistory() const { return m_pHistory; }
    void addSelectionToOperation(COperationElement* operation) const;
    // The first of centre, centre + (step, step), ... that no element's centre is near.
    graphics::CVector2D findFreeCenter(const graphics::CVector2D& centre, double step) const;
    int getSelectionCount() const { return int(m_selection.size()); }
    // index < getSelectionCount().
    peru::P<graphics::CGraphicElement> getElementAt(int index) const { return m_selection.at(size_t(index)); }
    graphics::CRect2D getSelectionBounds() const;
    void zoomToSelection();
    wxFileName getLastFolder(int kind) const;
    // Not a change of the document: no history, no hub.
    void toggleTransparentHitTest();
    void copyElement();

    // --- notifications ---
    CNotifyHub* getHub(EHub hub) const { return m_hubs[hub].get(); }
    void notifyContentEdited();
    void notifyHistoryChanged();
    void notifySelectionChanged();
    void notifyElementsChanged();
    void notifyGeometryChanged();
    void notifyElementAdded(graphics::CGraphicElement* element);
    void notifyControlActivated(CGraphicControl* control, int id);

    // --- selection; none of these fires a hub ---
    void selectElement(graphics::CGraphicElement* element, bool rebuildHandles);
    void deselectAll(bool rebuildHandles);
    // The element, then every element of the document that shares a group with it.
    void selectElementWithGroup(graphics::CGraphicElement* element, bool rebuildHandles);
    // Each with its handles, then selection-changed when notify is set.
    void selectElements(const std::vector<peru::P<graphics::CGraphicElement>>& elements, bool notify);

    // --- drags and handles ---
    peru::P<CDragInfos> buildDragInfos() const;
    void startDrag(CDragController* controller, int x, int y);
    void continueDrag();
    void endDrag(bool cancel);
    void rebuildHandles();
    void updateHandles();
    void takeDragSnapshot(graphics::CPaintInfo& info);
    // 0 left, 1 up, 2 right, 3 down.
    bool canScroll(int direction) const;
    graphics::CRect2D getScrollArrowRect(int direction) const;
    void onAutoScrollTimer(wxTimerEvent& event);
    void onMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void onKeyDown(wxKeyEvent& event);

    peru::P<CDragController> getCurrentDrag() const { return m_pCurrentDrag; }
    peru::P<CGraphicControls> getHandleContainer() const { return m_pHandleContainer; }
    peru::P<CGraphicHandle> getHandle(int index) const { return m_handles[index]; }
    peru::P<CGraphicHandleRotate> getRotateHandle() const { return m_pRotateHandle; }
    double getScrollSpeed(int direction) const { return m_scrollSpeeds[direction]; }
    const wxBitmap* getDragImage() const { return m_pDragImage.get(); }
    wxTimer* getAutoScrollTimer() const { return m_pAutoScrollTimer.get(); }
    // The formats last seen offered by the clipboard.
    bool clipboardOffersPaste() const { return m_bClipboardPaste; }
    // Asks the clipboard again without waiting for its answer.
    void refreshClipboardCache();

protected:
    // --- update-UI ---
    void onUpdateAddElement(wxUpdateUIEvent& event);
    void onUpdateSelection(wxUpdateUIEvent& event);
    void onUpdateSingleSelection(wxUpdateUIEvent& event);
    void onUpdateZOrder(wxUpdateUIEvent& event);
    void onUpdateSelectAll(wxUpdateUIEvent& event);
    void onUpdatePaste(wxUpdateUIEvent& event);
    void onUpdateClearBackground(wxUpdateUIEvent& event);
    void onUpdateUndoRedo(wxUpdateUIEvent& event);

    // --- commands ---
    void onControlMenu(wxCommandEvent& event);
    void onToggleTransparentHitTest(wxCommandEvent& event);
    void onCopy(wxCommandEvent& event);
    void onZoomSelection(wxCommandEvent& event);
    virtual void onArrangeMenuItem(wxCommandEvent& event);
    void onSelectAll(wxCommandEvent& event);
    void onUndo(wxCommandEvent& event);
    void onRedo(wxCommandEvent& event);
    void onEditElement(wxCommandEvent& event);
    void onClear(wxCommandEvent& event);
    void onDelete(wxCommandEvent& event);
    void onCut(wxCommandEvent& event);
    void onPaste(wxCommandEvent& event);
    void onPasteAndResize(wxCommandEvent& event);
    void onDuplicate(wxCommandEvent& event);
    void onAddText(wxCommandEvent& event);
    void onAddCircularText(wxCommandEvent& event);
    void onAddTable(wxCommandEvent& event);
    void onAddImage(wxCommandEvent& event);
    void onAddShape(wxCommandEvent& event);
    void onMoveOrResize(wxCommandEvent& event);
    void onAddTextFromTemplate(wxCommandEvent& event);
    void onZOrder(wxCommandEvent& event);
    void onRotate(wxCommandEvent& event);
    void onMirror(wxCommandEvent& event);
    void onGroup(wxCommandEvent& event);
    void onUngroup(wxCommandEvent& event);
    void toggleControlAssignment(wxCommandEvent& event);
    void onUseAsBackground(wxCommandEvent& event);
    void onSetBackground(wxCommandEvent& event);
    void onClearBackground(wxCommandEvent& event);
    void onEditContentId(wxCommandEvent& event);
    void onFitPlaceholder(wxCommandEvent& event);

private:
    void fireHub(EHub hub, CNotifyEvent& event);
    void paintElementLabels(graphics::CPaintInfo& info, graphics::CGraphicContainer* container);
    void dropDragPictures();
    // The mouse position in client pixels, read from the system.
    wxPoint clientMousePosition() const;
    void onIgnoredKey(wxKeyEvent& event);
    void onClipboardChanged(wxClipboardEvent& event);
    void onActivate(wxActivateEvent& event);
    void onFocus(wxFocusEvent& event);
    void onIdle(wxIdleEvent& event);
    void updateTip(const wxString& tip);
    // The common steps of the add commands: edit first when asked, record, select and tell.
    // With keepCorner the edit leaves the element's top-left corner where it was placed.
    peru::P<graphics::CGraphicElement> insertElement(graphics::CGraphicElement* element, const wxString& name,
                                                     bool editFirst, bool select, bool addedFirst,
                                                     bool keepCorner = false);
    // Runs the paste, duplicate and paste-and-resize insertions and selects what they added.
    void insertAndSelect(COperationElement* operation);
    // The background commands' common part: the old backgrounds (and source, when given) go,
    // a picture of the bitmap covering the box comes in lowest. Null when nothing changed.
    peru::P<graphics::CGraphicImage> replaceBackground(const wxBitmap& bitmap, graphics::CGraphicImage* source);
    // The insert items with their icons, the host's, then the automatic texts.
    void appendInsertItems(wxMenu* menu, bool contextTexts);
    void appendArrangeMenu(wxMenu* menu);

    bool m_bReadOnly = false;
    bool m_bMenuOpen = false;
    peru::P<CDragController> m_pCurrentDrag;
    peru::P<CGraphicControls> m_pHandleContainer;
    peru::P<COperationHistory> m_pHistory;
    peru::P<CGraphicHandle> m_handles[9];
    peru::P<CGraphicHandleRotate> m_pRotateHandle;
    peru::P<CNotifyHub> m_hubs[kHubCount];
    peru::P<CGraphicControl> m_pRememberedControl;
    peru::P<CGraphicControls> m_pControls;
    graphics::CVector2D m_insertionPoint;
    std::vector<peru::P<graphics::CGraphicElement>> m_selection;
    std::vector<SArrangeTarget> m_arrangeTargets;
    int m_nPaintMode = 1;
    wxFileName m_lastFolders[2];
    std::unique_ptr<wxBitmap> m_pDragSnapshot;
    graphics::CRect2D m_snapshotViewRect;
    std::unique_ptr<wxBitmap> m_pDragImage;
    std::unique_ptr<wxTimer> m_pAutoScrollTimer;
    bool m_bShowContentIds = false;
    bool m_bKeepHistory = false;
    wxRichTextAttr m_newTextStyle;
    peru::P<graphics::CGraphicContainer> m_pDraggedElements;
    graphics::CRect2D m_dragBounds;
    bool m_bDragBoundsActive = false;
    peru::P<IEditorListener> m_pListener;
    double m_scrollSpeeds[4] = {0, 0, 0, 0};
    // Paste enabling reads these; the X server is asked only in the background.
    bool m_bClipboardPaste = false;
    bool m_bClipboardQueryPending = false;
    wxLongLong m_lastClipboardQuery = 0;
    std::unique_ptr<CFilePrompt> m_pFilePrompt;
    // An element's dialog or the file prompt is open.
    bool m_bEditing = false;

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CEditor);
};

// Builds editors from resource nodes of class "CEditor"; the program registers none.
class CEditorXmlHandler : public wxXmlResourceHandler {
public:
    CEditorXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(CEditorXmlHandler);
};

}  // namespace graphics::components
