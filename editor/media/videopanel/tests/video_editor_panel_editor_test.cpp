// The video panel with the graphic editor for subtitles, in a frame on the
// test program's Xvfb, over real time-line items and clips made by ffmpeg
// from colour segments: where the editor sits and how it looks, the frame
// under the subtitles with its hotspot, the history around frames and
// documents, adding elements, the subtitle items of the elements, and every
// call of the editor reaching the owner through the bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "appbase/tests/ScreenSupport.h"
#include "base/object/Error.h"
#include "editor/shell/SkinManager.h"
#include "editor/timeline/DynamicRowListBox.h"
#include "editor/timeline/tests/TrackItemsTestSupport.h"
#include "graphics/GraphicImage.h"
#include "graphics/SimpleElements.h"
#include "graphics/view/ElementOperations.h"
#include "graphics/view/GraphicControls.h"
#include "editor/media/tests/VideoPanelTestSupport.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

using namespace trackitems_test;
using namespace videopanel_test;

namespace {

using graphics::components::COperation;

// Yellow stands for subtitles and magenta for the owner's painting. Both are far from the red and
// blue frames the tests look for, so one pixel tells what lies on top.
const wxColour kYellow(255, 255, 0), kMagenta(255, 0, 255);

// Stamps a content id on the elements it is given: the owner's edit of an element.
class CStampOperation : public graphics::components::COperationElement {
public:
    // Starts without an element; the name is what turns up in the owner's log, as in
    // "executeOperation Stamp".
    explicit CStampOperation(const wxString& id) : COperationElement(nullptr, "Stamp"), m_sId(id) {}
    bool execute() override {
        // When the operation runs a second time, ids left from the first run would stay in front
        // and undo would restore those.
        m_previous.clear();
        for (const auto& element : m_elements) {
            m_previous.push_back(element->getContentId());
            element->setContentId(m_sId);
        }
        return true;
    }
    void undo() override {
        // Bounded by both lists: an undo without an execute before it finds no stored ids and
        // changes nothing.
        for (size_t i = 0; i < m_elements.size() && i < m_previous.size(); ++i) {
            m_elements[i]->setContentId(m_previous[i]);
        }
    }

private:
    wxString m_sId;
    std::vector<wxString> m_previous;
};

// Answers as told and writes every call into one log: the slot's name, then
// the operation's name and flags or what else came with it.
class CRecordingOwner : public med::IVideoEditorPanelEditorListenerBridge {
public:
    // The three ways to answer editElement: handled with a change, handled with a null change (a
    // cancelled edit), and not handled, which lets the editor go on with its own dialog.
    enum EEditAnswer { kHandOverStamp, kHandOverNothing, kLeaveToEditor };

    void paint(graphics::components::IView* view, const graphics::CPaintInfo& info) override {
        // Counted before the early return, so a test can prove the call arrived even when no mark
        // is wanted.
        ++paints;
        paintedView = view;
        if (markRect.width <= 0) return;
        // The paint info's matrix takes document units to pixels, so the mark covers the same
        // document points at whatever scale the view has.
        const wxRect pixels = graphics::transformRect(info.m_matrix, markRect).toPixelBounds();
        info.m_pDC->SetPen(wxPen(kMagenta));
        info.m_pDC->SetBrush(wxBrush(kMagenta));
        info.m_pDC->DrawRectangle(pixels);
    }
    void onEditorEvent(graphics::CGraphicElement* element) override {
        log.push_back("onEditorEvent");
        added.push_back(element);
        // As the editor frame does: the new element belongs to the subtitle being edited.
        if (subtitle) element->setUserData(static_cast<med::ISubtitleTrackItem*>(subtitle));
    }
    // The call is logged and its operation kept even when the answer is a refusal. The kept
    // pointers are compared later with the operations in the editor's history.
    bool executeOperation(COperation* operation, bool undo, bool redo) override {
        log.push_back(describe("executeOperation", operation, undo, redo));
        asked.push_back(operation);
        return allow;
    }
    void onOperationExecuted(COperation* operation, bool undo, bool redo) override {
        log.push_back(describe("onOperationExecuted", operation, undo, redo));
    }
    void editElement(peru::P<COperation>& operation, graphics::CGraphicElement* element, bool& handled) override {
        log.push_back("editElement");
        edited.push_back(element);
        if (editAnswer == kLeaveToEditor) return;
        handled = true;
        if (editAnswer == kHandOverStamp) {
            // Kept in a member as well, so that a test can check that the operation run is this
            // very object and not a copy.
            handedOver = peru::makeObject<CStampOperation>("owner's edit");
            operation = handedOver;
        }
    }
    void extendAddMenu(wxMenu* menu) override {
        log.push_back("extendAddMenu");
        menus.push_back(menu);
    }
    void buildContextMenu(wxMenu* menu) override {
        log.push_back("buildContextMenu");
        menus.push_back(menu);
    }
    void onElementsChanged() override { log.push_back("onElementsChanged"); }
    void onFolderChosen(int kind, const wxFileName& folder) override {
        log.push_back("onFolderChosen " + std::to_string(kind) + " " + folder.GetFullPath().utf8_string());
    }

    // Empties only the records. The answers (allow, editAnswer, subtitle), the mark and the paint
    // count stay as the test set them.
    void clear() {
        log.clear();
        added.clear();
        edited.clear();
        asked.clear();
        menus.clear();
    }

    std::vector<std::string> log;
    std::vector<graphics::CGraphicElement*> added, edited;
    std::vector<COperation*> asked;
    std::vector<wxMenu*> menus;
    peru::P<COperation> handedOver;
    graphics::components::IView* paintedView = nullptr;
    int paints = 0;
    bool allow = true;
    EEditAnswer editAnswer = kHandOverStamp;
    med::CTrackListBoxSubtitleItem* subtitle = nullptr;
    // In document units; drawn when not empty.
    graphics::CRect2D markRect;

private:
    // Flags are appended only when set: an undone stamp gives "executeOperation Stamp undo", a
    // first run just "executeOperation Stamp". A missing operation reads "null" instead of being
    // dereferenced.
    static std::string describe(const char* slot, COperation* operation, bool undo, bool redo) {
        return std::string(slot) + " " + (operation ? operation->getName().utf8_string() : "null") +
               (undo ? " undo" : "") + (redo ? " redo" : "");
    }
};

// Answers at once with a fixed path, where a real file dialog would wait for a user and hold up
// the test.
class CFixedFilePrompt : public graphics::components::CFilePrompt {
public:
    explicit CFixedFilePrompt(const wxString& path) : m_sPath(path) {}
    wxString askForFile(wxWindow*, const wxString&, const wxString&, const wxString&) override { return m_sPath; }

private:
    wxString m_sPath;
};

// Another kind of subtitle track item, as a project reader's fake would be.
class COtherSubtitleItem : public peru::CObject, public med::ISubtitleTrackItem {
public:
    // The calls may do nothing, since only the object's class matters: it has the interface but is
    // no CTrackListBoxSubtitleItem, so the checked cast must fail on it.
    void setFadeDuration(double) override {}
    void setSpecialUse(int) override {}
};

// The parameter's type does the work: an item passed here is converted to its ISubtitleTrackItem
// pointer before it turns into untyped user data, the form in which the panel reads it back.
void setSubtitleOf(graphics::CGraphicElement& element, med::ISubtitleTrackItem* item) {
    element.setUserData(item);
}

peru::P<graphics::CGraphicRectangle> addBox(graphics::CGraphicContainer& document, const graphics::CRect2D& box,
                                            const wxColour& colour) {
    auto rectangle = peru::makeObject<graphics::CGraphicRectangle>(box, wxPen(colour), wxBrush(colour));
    // Without the selectable flag neither the mouse nor a selection call could be expected to take
    // the box; the frame's image is told from it by lacking that flag.
    rectangle->setFlags(graphics::kGraphicFlagNew | graphics::kGraphicFlagSelectable);
    document.add(rectangle.get());
    // Test and document both hold the box, so its pointer stays good for comparisons after the
    // editor has removed it.
    return rectangle;
}

// Lets the test see whether a search still runs after the panel is gone.
class CTestEditorPanel : public med::CVideoEditorPanelEditor {
public:
    using CVideoEditorPanelEditor::CVideoEditorPanelEditor;
    // The search thread calls virtual operations of the panel, so it must be gone before this
    // class's part of the object is. The base destructor's own wait then has nothing left to join.
    ~CTestEditorPanel() override { abortAndWaitForSearch(); }
    // Returns a counted pointer, so the signal can still be read when the panel no longer exists.
    peru::P<peru::ISignal> runningSignal() const { return m_pSearchRunning; }
};

class VideoEditorPanelEditor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Once per process: the plain panel's tests may have loaded it already.
        static const bool loaded = med::CRivazAdozezApp::getInstance()->loadXrcResources();
        // The panel is built from these resources, so without them no test of the suite could make
        // one.
        ASSERT_TRUE(loaded);
    }

    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "subtitles", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
        // Never shown: the time-line items only need a list box to be made with.
        m_pList = new med::CDynamicRowListBox(m_pFrame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
        m_pList->Hide();
        // The same target object receives what the resolver reports and its finished call, so it
        // has to outlive the resolver's worker.
        m_pResolver = peru::makeObject<med::CTrackListBoxVideoItemResolver>(&m_target);
        m_pResolver->setFinishedHandler(&m_target);
        m_pRow = peru::makeObject<med::CDynamicRowListBoxRowImpl>();
    }
    void TearDown() override {
        // Null when the test has closed its panel itself. Otherwise the items are let go first, so
        // that the panel holds none while the resolver is cleared and its worker runs out.
        if (m_pPanel) m_pPanel->setItems({});
        m_pResolver->clear();
        vltest::pumpEventsUntil([&] { return !m_pResolver->isWorkerRunning(); }, 20000);
        // The panel and its editor go before the owner they call.
        wxWeakRef<wxWindow> panel(m_pPanel);
        // Destroying a top-level window only schedules its deletion for a later idle moment, hence
        // the event loop below. The weak reference turns null when the panel is really gone;
        // without a panel it is null from the start.
        if (m_pFrame) m_pFrame->Destroy();
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !panel; }, 20000));
    }

    // Every test that uses m_pPanel calls this first. SetUp cannot do it, because the owner, or
    // its absence, is fixed when the panel is constructed.
    void makePanel(med::IVideoEditorPanelEditorListenerBridge* owner) {
        m_pPanel = new CTestEditorPanel(m_pFrame, owner);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pPanel, 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        m_pFrame->SetClientSize(480, 300);
        m_pFrame->Show();
        // Pixel and mouse positions are worked out from the editor's real size, so the test goes
        // on only when the window is on the screen and the sizer has given it more than a token
        // width.
        vltest::pumpEventsUntil([&] { return editor()->IsShownOnScreen() && editor()->GetClientSize().x > 100; });
    }
    graphics::components::CEditor* editor() const { return m_pPanel->getEditor(); }

    peru::P<med::CTrackListBoxVideoClipItem> clip(double start, double end, double inPoint) {
        auto item = peru::makeObject<med::CTrackListBoxVideoClipItem>(m_pList, m_pResolver, m_pRow.get(),
                                                                      fileName(cutClip()), start, end);
        item->setInPoint(inPoint);
        return item;
    }
    // The item runs from 0 to 10 s and has a document of its own, separate from the one the panel
    // shows. Elements on show belong to it only through their user data.
    peru::P<med::CTrackListBoxSubtitleItem> subtitle(const peru::P<graphics::CGraphicDocument>& document) {
        return peru::makeObject<med::CTrackListBoxSubtitleItem>(m_pRow.get(), 0.0, 10.0, document);
    }
    // The red frame of the cut clip at 2 s.
    void showRedFrame() {
        // setItems merely stores the list; it is the change of position after it that brings the
        // frame up. The other order would leave the view as it was.
        m_pPanel->setItems({clip(0.0, 17.0, 0.0)});
        m_pPanel->setPosition(2.0);
    }
    // The background layer holding the frame; null without one.
    graphics::CGraphicImage* frameLayerImage() const {
        for (const auto& layer : editor()->getLayers()) {
            // Passes over layers without drawn content, the layer of the controls (the hotspot)
            // and layers with more than one element; what is left with a single image is the
            // frame.
            if (!layer.m_drawn || layer.m_controls || layer.m_drawn->getCount() != 1) continue;
            if (auto* image = peru::tryCast<graphics::CGraphicImage>(layer.m_drawn->getElement(0).get())) {
                return image;
            }
        }
        return nullptr;
    }
    // getCurrent is the index of the last step done, so an empty history gives -1 + 1 = 0 and one
    // added shape 0 + 1 = 1.
    int historyCount() const { return editor()->getHistory()->getCurrent() + 1; }
    // Plain pointers in the editor's selection order, so whole selections can be compared with one
    // EXPECT_EQ. They hold only as long as the document or the test keeps the elements.
    std::vector<graphics::CGraphicElement*> selection() const {
        std::vector<graphics::CGraphicElement*> selected;
        for (int i = 0; i < editor()->getSelectionCount(); ++i) selected.push_back(editor()->getElementAt(i).get());
        return selected;
    }
    wxImage screenshot(const std::string& name) {
        // Refresh marks the window as outdated and Update paints it at once; without the pair the
        // picture could be taken of the state before the last change.
        editor()->Refresh();
        editor()->Update();
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/" + name + ".png");
    }
    // The screen's pixel at a point of the document.
    wxColour atDocumentPoint(const wxImage& screen, double x, double y) {
        // Two conversions: document units to the editor's pixels, then those to screen
        // coordinates, because the screenshot covers the screen and not the window.
        const graphics::CVector2D device = editor()->documentToDevice(graphics::CVector2D(x, y));
        const wxPoint p = editor()->ClientToScreen(wxPoint(int(device.x), int(device.y)));
        return vltest::pixelAt(screen, p.x, p.y);
    }
    // For places outside the document's display area, where only window coordinates make sense.
    wxColour atEditorPixel(const wxImage& screen, int x, int y) {
        const wxPoint p = editor()->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(screen, p.x, p.y);
    }

    vltest::CTempFolder m_folder;
    // The panel's bridge keeps a plain pointer to this object, which is why TearDown waits for the
    // panel to go before the fixture's members are destroyed.
    CRecordingOwner m_owner;
    wxFrame* m_pFrame = nullptr;
    med::CDynamicRowListBox* m_pList = nullptr;
    // Owned by its parent window. A test that closes the panel sets this to null, so that TearDown
    // leaves it alone.
    CTestEditorPanel* m_pPanel = nullptr;
    CRecordingTarget m_target;
    // Declared after m_target and so released before it: the resolver was given the target's plain
    // address.
    peru::P<med::CTrackListBoxVideoItemResolver> m_pResolver;
    peru::P<med::CDynamicRowListBoxRowImpl> m_pRow;
};

// Checks the settings through the editor's getters first and then on the screen, since a colour
// that is set but never painted would pass the first half.
TEST_F(VideoEditorPanelEditor, TheEditorFillsBitmapPanelEditableOverTheSkinsBackground) {
    makePanel(&m_owner);
    graphics::components::CEditor* view = editor();
    ASSERT_TRUE(view);
    EXPECT_EQ(static_cast<graphics::components::CView*>(view), m_pPanel->getView());
    EXPECT_EQ(view->GetParent(), m_pPanel->getBitmapPanel());
    EXPECT_EQ(view->GetSize(), m_pPanel->getBitmapPanel()->GetClientSize());
    EXPECT_FALSE(view->isReadOnly());
    med::CSkinManager* skin = med::CSkinManager::getInstance();
    const wxColour start = skin->getColour(9), end = skin->getColour(10);
    EXPECT_EQ(view->getColours().start, start);
    EXPECT_EQ(view->getColours().end, end);
    EXPECT_EQ(view->getColours().mode, 1);
    EXPECT_FALSE(view->hasStyleFlags(0x18002));
    // Compared whole: exactly the named bits are missing and the other style bits of the editor
    // are untouched.
    EXPECT_EQ(view->getStyleFlags(), graphics::components::kEditorStyleAll & ~0x18002u);

    // Around the display area, in every corner, the two skin colours.
    showRedFrame();
    const wxImage screen = screenshot("editor-background");
    const wxSize size = view->GetClientSize();
    // Each point lies 2 pixels in from its edges: in a width of 480 these are x = 2 and x = 477,
    // the last column being 479.
    const wxPoint corners[] = {{2, 2}, {size.x - 3, 2}, {2, size.y - 3}, {size.x - 3, size.y - 3}};
    for (const wxPoint& corner : corners) {
        const wxColour c = atEditorPixel(screen, corner.x, corner.y);
        EXPECT_TRUE(c == start || c == end) << c.GetAsString().utf8_string() << " at " << corner.x << "," << corner.y;
    }
    // The corners alone could all show the same colour. Along one row near the top both must turn
    // up, and unmixed, as the comparison is exact.
    bool sawStart = false, sawEnd = false;
    for (int x = 2; x < size.x - 2; ++x) {
        const wxColour c = atEditorPixel(screen, x, 2);
        sawStart |= c == start;
        sawEnd |= c == end;
    }
    EXPECT_TRUE(sawStart && sawEnd);
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    // A frame that went through a video codec does not come back in the exact colour, so it is
    // compared with a tolerance, unlike the skin colours above.
    EXPECT_TRUE(near(atDocumentPoint(screen, area.width / 2, area.height / 2), kRed, 40));
}

// The recording owner exists but is not passed on. It is even given a mark to draw, so that a
// painter connected by mistake would show in the pixel and in the count.
TEST_F(VideoEditorPanelEditor, WithoutAnOwnerTheEditorHasNoListenerAndNoPainter) {
    makePanel(nullptr);
    EXPECT_FALSE(editor()->getEditorListener());
    showRedFrame();
    // Nothing is drawn over the frame.
    m_owner.markRect = graphics::CRect2D(10, 10, 30, 30);
    const wxImage screen = screenshot("no-owner");
    EXPECT_TRUE(near(atDocumentPoint(screen, 25, 25), kRed, 40));
    EXPECT_EQ(m_owner.paints, 0);
}

TEST_F(VideoEditorPanelEditor, WithAnOwnerTheBridgeIsTheListenerAndThePainter) {
    makePanel(&m_owner);
    // The listener is fetched back from the editor after the constructor's own pointer has ended,
    // which also shows that the editor keeps the bridge alive.
    auto* bridge = peru::tryCast<med::CVideoEditorPanelEditorListenerBridge>(editor()->getEditorListener());
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->getOwner(), &m_owner);
    showRedFrame();
    // The mark runs from 10 to 40 both ways (place 10, size 30): the point (25, 25) lies in it and
    // (80, 60) outside, where the frame must still be seen.
    m_owner.markRect = graphics::CRect2D(10, 10, 30, 30);
    const wxImage screen = screenshot("owner-paints");
    EXPECT_GT(m_owner.paints, 0);
    // Cast to the interface before comparing, because the editor's IView part may have another
    // address than the editor.
    EXPECT_EQ(m_owner.paintedView, static_cast<graphics::components::IView*>(editor()));
    EXPECT_TRUE(near(atDocumentPoint(screen, 25, 25), kMagenta, 10));
    EXPECT_TRUE(near(atDocumentPoint(screen, 80, 60), kRed, 40));
}

TEST_F(VideoEditorPanelEditor, AFrameKeepsTheHistoryAndPutsAHotspotOverTheDisplayArea) {
    makePanel(&m_owner);
    // Null gives the view a new empty document, so the shape has somewhere to go.
    m_pPanel->setDocument(nullptr);
    ASSERT_TRUE(m_pPanel->addShape());
    ASSERT_EQ(historyCount(), 1);
    // The hotspot comes with the first frame and not with the editor.
    EXPECT_FALSE(editor()->getControls());

    wxImage green(32, 18);
    green.SetRGB(wxRect(0, 0, 32, 18), 0, 255, 0);
    const wxBitmap frame(green);
    // Called directly with a small picture of the test's own, so no clip, decoder or position
    // takes part in the result.
    m_pPanel->showFrame(&frame);
    EXPECT_EQ(historyCount(), 1);
    graphics::CGraphicImage* image = frameLayerImage();
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isSelectable());
    const peru::P<graphics::components::CGraphicControls> controls = editor()->getControls();
    ASSERT_TRUE(controls);
    ASSERT_EQ(controls->getCount(), 1);
    auto* hotspot = peru::tryCast<graphics::components::CGraphicHotspot>(controls->getEntry(0).get());
    ASSERT_TRUE(hotspot);
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    EXPECT_TRUE(hotspot->getBoundingRect().isNear(area, 1e-9));

    // A refresh shows the frame of the items the same way.
    showRedFrame();
    ASSERT_TRUE(frameLayerImage());
    // The former controls are still held by the test, so a new object cannot happen to get the
    // same address. One hotspot in the new set shows that it replaces the old one.
    EXPECT_NE(editor()->getControls().get(), controls.get());
    EXPECT_EQ(editor()->getControls()->getCount(), 1);
}

TEST_F(VideoEditorPanelEditor, NoFrameDropsTheFrameButKeepsTheSubtitlesTheirHistoryAndTheHotspot) {
    makePanel(&m_owner);
    showRedFrame();
    const auto document = graphics::newGraphicDocument();
    m_pPanel->setDocument(document.get());
    const peru::P<graphics::CGraphicElement> added = m_pPanel->addText();
    ASSERT_TRUE(added);
    ASSERT_EQ(historyCount(), 1);
    const peru::P<graphics::components::CGraphicControls> controls = editor()->getControls();
    ASSERT_TRUE(controls);

    // The null case takes a different path from a real frame: only the layers are cleared, and the
    // base class, which would clear the whole view, is not called.
    m_pPanel->showFrame(nullptr);
    EXPECT_FALSE(frameLayerImage());
    EXPECT_EQ(historyCount(), 1);
    // The same object as before, not an equal one: the controls were left alone, not made anew.
    EXPECT_EQ(editor()->getControls().get(), controls.get());
    EXPECT_EQ(editor()->getContainer().get(), document.get());
    // The history still works on what is shown.
    editor()->undo();
    // The text added before the frame went is taken out of the same document, so history and
    // document still fit together.
    EXPECT_EQ(document->getCount(), 0);
    const wxImage screen = screenshot("no-frame");
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    // The wider tolerance of 60 makes this check stricter, as here the colour must not be near
    // red.
    EXPECT_FALSE(near(atDocumentPoint(screen, area.width / 2, area.height / 2), kRed, 60));
}

// The documents are the subtitles at one time of the film: their history
// goes on until the owner empties it.
TEST_F(VideoEditorPanelEditor, SetDocumentGivesTheDisplayAreaAndKeepsTheHistoryUntilTheOwnerEmptiesIt) {
    makePanel(&m_owner);
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    const auto own = graphics::newGraphicDocument();
    // Both values are cast to one pointer type, since a braced list in a range-based for needs
    // elements of a single type.
    for (graphics::CGraphicContainer* given : {static_cast<graphics::CGraphicContainer*>(own.get()),
                                               static_cast<graphics::CGraphicContainer*>(nullptr)}) {
        SCOPED_TRACE(given ? "a document of the owner's" : "none");
        // The history goes on across documents, so the second round would otherwise begin with the
        // step of the first.
        m_pPanel->clearHistory();
        EXPECT_EQ(historyCount(), 0);
        const auto before = graphics::newGraphicDocument();
        m_pPanel->setDocument(before.get());
        const peru::P<graphics::CGraphicElement> shape = m_pPanel->addShape();
        ASSERT_TRUE(shape);
        ASSERT_EQ(historyCount(), 1);
        m_pPanel->setDocument(given);
        EXPECT_EQ(historyCount(), 1);
        // Undone in the document it was added to.
        editor()->undo();
        // The view already shows another document here. The step holds on to the one it was made
        // in, and that is the one that changes.
        EXPECT_EQ(before->getCount(), 0);
        editor()->redo();
        // Redo puts the same shape object back, not a new one like it, so its old pointer is found
        // at index 0.
        EXPECT_EQ(before->indexOf(shape.get()), 0);
        const peru::P<graphics::CGraphicContainer> shown = editor()->getContainer();
        ASSERT_TRUE(shown);
        if (given) {
            EXPECT_EQ(shown.get(), given);
        } else {
            EXPECT_EQ(shown->getCount(), 0);
        }
        // Holds for both rounds: a document handed in by the owner gets the display area as its
        // content box just as a newly made one does.
        EXPECT_TRUE(shown->getContentBox().isNear(area, 1e-9));
    }
}

TEST_F(VideoEditorPanelEditor, AddingPlacesEachElementAtTheDefaultPlaceAsOneStep) {
    makePanel(&m_owner);
    // The calls are kept as member function pointers; as the functions are virtual, each call
    // still ends in the panel's own override.
    const struct {
        const char* name;
        peru::P<graphics::CGraphicElement> (med::CVideoEditorPanelEditor::*add)();
        int type;
        double x, y;
    } cases[] = {
        {"text", &med::CVideoEditorPanelEditor::addText, graphics::kGraphicText, 60.0, 35.0},
        {"image", &med::CVideoEditorPanelEditor::addImage, graphics::kGraphicImage, 35.0, 35.0},
        {"shape", &med::CVideoEditorPanelEditor::addShape, graphics::kGraphicShape, 60.0, 35.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = graphics::newGraphicDocument();
        m_pPanel->setDocument(document.get());
        // The steps of the case before are still in the history, as a new document does not empty
        // it; without this the count of 1 below would fail.
        m_pPanel->clearHistory();
        // The owner's standing answer handles the edit with a stamp, so no dialog opens, not even
        // for the image, which has no picture yet.
        const auto first = (m_pPanel->*c.add)();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->getType(), c.type);
        EXPECT_EQ(historyCount(), 1);
        EXPECT_NEAR(first->getCenter().x, c.x, 1e-9);
        EXPECT_NEAR(first->getCenter().y, c.y, 1e-9);
        // The owner's edit came in with it, in the same step.
        EXPECT_EQ(first->getContentId(), "owner's edit");
        // A new element becomes the only selected one, which lets the owner's next action apply to
        // it.
        EXPECT_EQ(selection(), std::vector<graphics::CGraphicElement*>{first.get()});
        // A second one goes to the next free place.
        const auto second = (m_pPanel->*c.add)();
        ASSERT_TRUE(second);
        EXPECT_EQ(historyCount(), 2);
        // The editor moves on by 10 units when its default place is taken: a second text lands at
        // x = 70, a second image at 45.
        EXPECT_NEAR(second->getCenter().x, c.x + 10.0, 1e-9);
        EXPECT_EQ(document->getCount(), 2);
        // One undo takes away the second element together with its stamp and leaves the first, so
        // an addition and its edit are one step.
        editor()->undo();
        EXPECT_EQ(document->getCount(), 1);
        EXPECT_EQ(document->getElement(0).get(), first.get());
    }
}

TEST_F(VideoEditorPanelEditor, TheOwnersAnswersDecideWhetherAnElementIsAdded) {
    makePanel(&m_owner);
    const auto document = graphics::newGraphicDocument();
    m_pPanel->setDocument(document.get());
    // Handled without a change: the edit was cancelled.
    m_owner.editAnswer = CRecordingOwner::kHandOverNothing;
    // The owner said handled but gave no change. The editor takes that as a cancelled edit, and
    // the call returns null instead of an element.
    EXPECT_FALSE(m_pPanel->addText());
    EXPECT_EQ(document->getCount(), 0);
    // The change refused.
    m_owner.editAnswer = CRecordingOwner::kHandOverStamp;
    // Here the edit itself goes through, and the refusal comes one call later, from
    // executeOperation.
    m_owner.allow = false;
    EXPECT_FALSE(m_pPanel->addShape());
    EXPECT_EQ(document->getCount(), 0);
    // Neither the cancelled nor the refused addition may leave a step behind, or an undo would
    // work on something that never happened.
    EXPECT_EQ(historyCount(), 0);
    m_owner.allow = true;
    EXPECT_TRUE(m_pPanel->addShape());
    EXPECT_EQ(document->getCount(), 1);
}

// Goes through the life of one element (added, edited, undone and redone, removed) and then the
// folder and menu calls. Each part clears the log first, so the expected calls can be given in
// full or by index.
TEST_F(VideoEditorPanelEditor, EveryCallOfTheEditorReachesTheOwnersSlotUnchanged) {
    makePanel(&m_owner);
    showRedFrame();
    const auto document = graphics::newGraphicDocument();
    m_pPanel->setDocument(document.get());
    // Drops whatever was logged while the panel, the frame and the document were set up.
    m_owner.clear();

    // Added: the owner edits it first, is asked, told, and hears of it.
    const peru::P<graphics::CGraphicElement> text = m_pPanel->addText();
    ASSERT_TRUE(text);
    // The step's name is read from the editor, not written out here, so the check does not depend
    // on its wording.
    const std::string adding = editor()->peekUndo()->getName().utf8_string();
    // The order matters to an owner: it edits the element before the change is asked for, and
    // hears of the addition last, when the element is already in the document and selected.
    EXPECT_EQ(m_owner.log, (std::vector<std::string>{"editElement", "executeOperation " + adding,
                                                     "onOperationExecuted " + adding, "onElementsChanged",
                                                     "onEditorEvent"}));
    ASSERT_EQ(m_owner.asked.size(), 1u);
    EXPECT_EQ(m_owner.asked[0], editor()->peekUndo().get());
    EXPECT_EQ(m_owner.edited, std::vector<graphics::CGraphicElement*>{text.get()});
    EXPECT_EQ(m_owner.added, std::vector<graphics::CGraphicElement*>{text.get()});

    // Edited: the owner's own change is the one run.
    m_owner.clear();
    // The addition has stamped the text already. Emptying the id makes sure that the stamp found
    // below comes from this edit.
    text->setContentId("");
    editor()->editSelectedElement();
    EXPECT_EQ(m_owner.log, (std::vector<std::string>{"editElement", "executeOperation Stamp",
                                                     "onOperationExecuted Stamp"}));
    ASSERT_EQ(m_owner.asked.size(), 1u);
    // The operation asked about is the object the owner handed over, so the editor runs it as it
    // is, without wrapping it.
    EXPECT_EQ(m_owner.asked[0], m_owner.handedOver.get());
    EXPECT_EQ(text->getContentId(), "owner's edit");

    // Undone and redone.
    m_owner.clear();
    editor()->undo();
    editor()->redo();
    // Nothing may come before these two, so undo is checked by index. The redo entries are only
    // searched for, since other calls may stand between.
    EXPECT_EQ(m_owner.log[0], "executeOperation Stamp undo");
    EXPECT_EQ(m_owner.log[1], "onOperationExecuted Stamp undo");
    EXPECT_NE(std::find(m_owner.log.begin(), m_owner.log.end(), "executeOperation Stamp redo"), m_owner.log.end());
    EXPECT_NE(std::find(m_owner.log.begin(), m_owner.log.end(), "onOperationExecuted Stamp redo"),
              m_owner.log.end());

    // Removed.
    m_owner.clear();
    m_pPanel->deselectAll();
    // The whole log: taking the selection away gives exactly one notification.
    EXPECT_EQ(m_owner.log, std::vector<std::string>{"onElementsChanged"});
    editor()->selectElements({text}, false);
    editor()->deleteElement();
    ASSERT_EQ(m_owner.asked.size(), 1u);
    const std::string removing = m_owner.asked[0]->getName().utf8_string();
    // Entry 0 is the selection change from deselectAll above, so the removal begins at index 1.
    EXPECT_EQ(m_owner.log.at(1), "executeOperation " + removing);
    EXPECT_EQ(m_owner.log.at(2), "onOperationExecuted " + removing);
    EXPECT_EQ(editor()->peekUndo().get(), m_owner.asked[0]);
    // The removal keeps hold of its element, so the owner can still find out which one went
    // although the document is already empty.
    auto* removal = peru::tryCast<graphics::components::COperationDeleteElement>(m_owner.asked[0]);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->getElement(0).get(), text.get());
    EXPECT_EQ(document->getCount(), 0);

    // An image the editor asks a file for: the owner hears of its folder.
    m_owner.clear();
    const std::string picturePath = picture("subtitle-image.jpg", "blue");
    // Has to be in place before addImage, which asks for the file while it runs.
    editor()->setFilePrompt(std::make_unique<CFixedFilePrompt>(wxString::FromUTF8(picturePath.c_str())));
    // Only an edit left to the editor gets as far as its file prompt; with the stamp answer no
    // folder would be reported.
    m_owner.editAnswer = CRecordingOwner::kLeaveToEditor;
    const peru::P<graphics::CGraphicElement> image = m_pPanel->addImage();
    ASSERT_TRUE(image);
    // Built with DirName so that the text has the form of a folder, the same form the log writes.
    const wxFileName folder = wxFileName::DirName(fileName(picturePath).GetPath());
    EXPECT_EQ(m_owner.log.at(1), "onFolderChosen 0 " + folder.GetFullPath().utf8_string());

    // The menus, through the editor's own listener.
    m_owner.clear();
    wxMenu addMenu, contextMenu;
    // Called on the listener directly, because a menu really popped up would wait for the mouse.
    // The addresses compared below show that the owner gets these very menus.
    editor()->getEditorListener()->extendAddMenu(&addMenu);
    editor()->getEditorListener()->extendContextMenu(&contextMenu);
    EXPECT_EQ(m_owner.log, (std::vector<std::string>{"extendAddMenu", "buildContextMenu"}));
    EXPECT_EQ(m_owner.menus, (std::vector<wxMenu*>{&addMenu, &contextMenu}));
}

// The elements of the two items alternate and one element has no item, so a selection that took a
// run of neighbours, or everything with user data, would fail.
TEST_F(VideoEditorPanelEditor, SelectingASubtitleItemSelectsExactlyItsElements) {
    makePanel(&m_owner);
    const auto document = graphics::newGraphicDocument();
    const auto a1 = addBox(*document, graphics::CRect2D(10, 10, 20, 20), *wxBLUE);
    const auto b1 = addBox(*document, graphics::CRect2D(40, 10, 20, 20), *wxBLUE);
    const auto a2 = addBox(*document, graphics::CRect2D(70, 10, 20, 20), *wxBLUE);
    const auto none = addBox(*document, graphics::CRect2D(100, 10, 20, 20), *wxBLUE);
    const auto itemA = subtitle(graphics::newGraphicDocument());
    const auto itemB = subtitle(graphics::newGraphicDocument());
    setSubtitleOf(*a1, itemA.get());
    setSubtitleOf(*a2, itemA.get());
    setSubtitleOf(*b1, itemB.get());
    m_pPanel->setDocument(document.get());

    // Starts from a selection that shares nothing with the wanted one, to show that it is replaced
    // and not added to.
    editor()->selectElements({b1, none}, false);
    m_owner.clear();
    m_pPanel->selectSubtitleItem(itemA.get());
    EXPECT_EQ(selection(), (std::vector<graphics::CGraphicElement*>{a1.get(), a2.get()}));
    // Deselecting and selecting are two steps inside the panel, but the owner must hear of one
    // change only.
    EXPECT_EQ(m_owner.log, std::vector<std::string>{"onElementsChanged"});
    EXPECT_EQ(m_pPanel->getElementCount(), 2);
    EXPECT_EQ(m_pPanel->getSubtitleItem(0).get(), itemA.get());
    EXPECT_EQ(m_pPanel->getSubtitleItem(1).get(), itemA.get());

    // Only the selected elements' items are marked.
    m_pPanel->updateSubtitleElements();
    EXPECT_TRUE(itemA->isEditing());
    // The element of itemB was selected earlier; marking goes by the selection at the moment of
    // the call.
    EXPECT_FALSE(itemB->isEditing());

    m_pPanel->selectSubtitleItem(itemB.get());
    EXPECT_EQ(selection(), std::vector<graphics::CGraphicElement*>{b1.get()});
    // An item without elements here leaves nothing selected.
    m_pPanel->selectSubtitleItem(subtitle(graphics::newGraphicDocument()).get());
    // A item that matches nothing still clears the former selection, so no element of another
    // subtitle is left selected by mistake.
    EXPECT_TRUE(selection().empty());
}

TEST_F(VideoEditorPanelEditor, TheItemOfAnElementIsNullWithoutUserDataAndAnErrorForAnotherClass) {
    makePanel(&m_owner);
    const auto document = graphics::newGraphicDocument();
    const auto plain = addBox(*document, graphics::CRect2D(10, 10, 20, 20), *wxBLUE);
    const auto foreign = addBox(*document, graphics::CRect2D(40, 10, 20, 20), *wxBLUE);
    // Held by the test for as long as the element is used, because user data is a plain pointer
    // that keeps nothing alive.
    const auto other = peru::makeObject<COtherSubtitleItem>();
    setSubtitleOf(*foreign, other.get());
    m_pPanel->setDocument(document.get());

    editor()->selectElements({plain}, false);
    EXPECT_FALSE(m_pPanel->getSubtitleItem(0));
    // An element without a subtitle is an ordinary case in a selection and is passed over in
    // silence.
    EXPECT_NO_THROW(m_pPanel->updateSubtitleElements());
    m_pPanel->deselectAll();
    editor()->selectElements({foreign}, false);
    // A foreign class is an error and not a null, so that it cannot be taken for an element
    // without a subtitle.
    EXPECT_THROW(m_pPanel->getSubtitleItem(0), peru::CCastError);
    EXPECT_THROW(m_pPanel->updateSubtitleElements(), peru::CCastError);
}

TEST_F(VideoEditorPanelEditor, ASubtitleAddedEditedAndRemovedOverTheFrameReachesTheOwner) {
    makePanel(&m_owner);
    showRedFrame();
    // The subtitle at the position: a yellow band in the lower part of the picture.
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    const auto document = graphics::newGraphicDocument();
    // Given in parts of the display area, whatever its size: from 20 % to 80 % across and from 70
    // % to 90 % down. Its middle is at 80 % of the height, while the check of the bare frame at 30
    // % lies well above it.
    const graphics::CRect2D band(area.width * 0.2, area.height * 0.7, area.width * 0.6, area.height * 0.2);
    const auto line = addBox(*document, band, kYellow);
    const auto item = subtitle(graphics::newGraphicDocument());
    setSubtitleOf(*line, item.get());
    m_pPanel->setDocument(document.get());

    const wxImage screen = screenshot("subtitle-over-frame");
    EXPECT_TRUE(near(atDocumentPoint(screen, band.left + band.width / 2, band.top + band.height / 2), kYellow, 30));
    EXPECT_TRUE(near(atDocumentPoint(screen, area.width / 2, area.height * 0.3), kRed, 40));

    // A new element goes to the same subtitle, as the owner decides.
    m_owner.subtitle = item.get();
    m_owner.clear();
    const auto added = m_pPanel->addShape();
    ASSERT_TRUE(added);
    EXPECT_EQ(m_owner.added, std::vector<graphics::CGraphicElement*>{added.get()});
    // Index 0 of the selection is the new shape, as adding selected it, and its user data was set
    // during the addition.
    EXPECT_EQ(m_pPanel->getSubtitleItem(0).get(), item.get());
    m_pPanel->updateSubtitleElements();
    EXPECT_TRUE(item->isEditing());
    // Selecting the subtitle now selects both of its elements.
    m_pPanel->selectSubtitleItem(item.get());
    // The band comes first because it was in the document first; the order in which the two were
    // selected plays no part.
    EXPECT_EQ(selection(), (std::vector<graphics::CGraphicElement*>{line.get(), added.get()}));

    // Edited: the owner's change reaches the element.
    m_pPanel->deselectAll();
    editor()->selectElements({line}, false);
    m_owner.clear();
    editor()->editSelectedElement();
    EXPECT_EQ(m_owner.edited, std::vector<graphics::CGraphicElement*>{line.get()});
    EXPECT_EQ(line->getContentId(), "owner's edit");

    // Removed: the owner is asked with the element, whose item it knows.
    m_owner.clear();
    editor()->deleteElement();
    ASSERT_FALSE(m_owner.asked.empty());
    auto* removal = peru::tryCast<graphics::components::COperationElement>(m_owner.asked[0]);
    ASSERT_TRUE(removal);
    ASSERT_EQ(removal->getElementCount(), 1);
    // The item is cast to the interface and only then to void*, the same way it was stored; a
    // direct cast from the item could give another address.
    EXPECT_EQ(removal->getElement(0)->getUserData(), static_cast<void*>(static_cast<med::ISubtitleTrackItem*>(
                                                         item.get())));
    const wxImage after = screenshot("subtitle-removed");
    // With the band gone the frame shows again at the same point, so the removal reached the
    // screen and left the layer below it alone.
    EXPECT_TRUE(near(atDocumentPoint(after, band.left + band.width / 2, band.top + band.height / 2), kRed, 40));
}

// Uses real mouse events, so that hit testing and dragging in the editor take part. The band
// covers x 40 to 120 and y 60 to 75 in document units.
TEST_F(VideoEditorPanelEditor, TheMouseSelectsAndMovesTheSubtitleButNeverTheFrame) {
    makePanel(&m_owner);
    showRedFrame();
    const auto document = graphics::newGraphicDocument();
    const auto line = addBox(*document, graphics::CRect2D(40, 60, 80, 15), kYellow);
    m_pPanel->setDocument(document.get());
    wxUIActionSimulator simulator;
    const auto moveTo = [&](double x, double y) {
        const graphics::CVector2D device = editor()->documentToDevice(graphics::CVector2D(x, y));
        const wxPoint pixel(int(std::lround(device.x)), int(std::lround(device.y)));
        simulator.MouseMove(editor()->ClientToScreen(pixel));
        // Simulated moves arrive through the event queue some time later. Waiting until the editor
        // reports this very pixel keeps a click from landing at the place before.
        EXPECT_TRUE(vltest::pumpEventsUntil([&] {
            return int(editor()->getLastMousePosition().x) == pixel.x &&
                   int(editor()->getLastMousePosition().y) == pixel.y;
        }));
    };
    const auto clickAt = [&](double x, double y) {
        moveTo(x, y);
        simulator.MouseClick();
        vltest::pumpEvents(60);
    };

    // A click on the bare frame selects nothing.
    clickAt(20, 20);
    // (20, 20) lies outside the band, so only the frame is under the mouse, and its image is not
    // selectable.
    EXPECT_TRUE(selection().empty());
    // A click on the subtitle selects it, and the owner hears of it.
    m_owner.clear();
    clickAt(60, 67);
    EXPECT_EQ(selection(), std::vector<graphics::CGraphicElement*>{line.get()});
    EXPECT_NE(std::find(m_owner.log.begin(), m_owner.log.end(), "onElementsChanged"), m_owner.log.end());

    // Dragged upwards: the owner is asked for the move, which goes into the history.
    m_owner.clear();
    const double top = line->getBoundingRect().top;
    moveTo(60, 67);
    simulator.MouseDown();
    vltest::pumpEvents(30);
    // Twenty moves of one unit each, from 67 up to 47, so the editor sees a drag and not a single
    // jump.
    for (double y = 66; y >= 47; y -= 1) moveTo(60, y);
    simulator.MouseUp();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !editor()->getCurrentDrag(); }));
    vltest::pumpEvents(30);
    // The mouse went up 20 units but only more than 10 are asked for, which leaves room for the
    // part of the way before the drag takes hold.
    EXPECT_LT(line->getBoundingRect().top, top - 10);
    ASSERT_FALSE(m_owner.asked.empty());
    // The last operation the owner was asked about is the one on top of the history, so the move
    // went through the owner like other changes.
    EXPECT_EQ(m_owner.asked.back(), editor()->peekUndo().get());
    // The frame stayed where it was, behind.
    graphics::CGraphicImage* image = frameLayerImage();
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isSelected());
    // Parks the pointer outside the frame of 480 by 300, so that no later test starts with the
    // mouse over its editor.
    simulator.MouseMove(wxPoint(1200, 1000));
    vltest::pumpEvents(30);
}

TEST_F(VideoEditorPanelEditor, ACutSearchMovesTheEditorsFrameAndClosingDuringOneWaits) {
    makePanel(&m_owner);
    m_pPanel->setItems({clip(20.0, 32.0, 5.0)});
    m_pPanel->setPosition(26.0);
    ASSERT_TRUE(m_pPanel->searchNextCut());
    EXPECT_EQ(editor()->getCaption(), "img[KEY_ESC] to abort");
    EXPECT_TRUE(editor()->isCaptionVisible());
    // Waits for both conditions: the search thread posts its result before it resets the running
    // signal, so the signal can be off while the result event is still in the queue. The caption
    // going away shows that it was handled.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !m_pPanel->isSearching() && !editor()->isCaptionVisible(); },
                                        60000));
    // The position itself has moved from 26 to the cut, still inside the clip's 20 to 32 s.
    EXPECT_NEAR(m_pPanel->getPosition(), 29.0, 0.1);
    graphics::CGraphicImage* image = frameLayerImage();
    ASSERT_TRUE(image && image->getBitmap());
    EXPECT_TRUE(near(centreOf(image->getBitmap()->ConvertToImage()), kBlue, 40));
    EXPECT_EQ(editor()->getControls()->getCount(), 1);

    // A long search, and the panel closed while it runs.
    m_pPanel->setItems({peru::makeObject<med::CTrackListBoxVideoClipItem>(m_pList, m_pResolver, m_pRow.get(),
                                                                          fileName(longStillClip()), 0.0, 40.0)});
    m_pPanel->setPosition(0.0);
    ASSERT_TRUE(m_pPanel->searchNextCut());
    // Taken before the panel is closed, because afterwards there is no panel to ask.
    const peru::P<peru::ISignal> running = m_pPanel->runningSignal();
    ASSERT_TRUE(running->isSet());
    // The search thread holds a reference to the clip of its own, so emptying the panel's list
    // does not take the clip away from under it.
    m_pPanel->setItems({});
    // For a child window Destroy deletes at once, unlike for the frame. The destructor has
    // therefore joined the search when this returns, and the signal can be checked without running
    // events.
    m_pPanel->Destroy();
    m_pPanel = nullptr;
    EXPECT_FALSE(running->isSet());
    // Gives events still in the queue their turn, which would bring out one that reaches for the
    // deleted panel.
    vltest::pumpEvents(50);
}

// The panel as the editor frame makes it, with nothing of the test's around:
// its own destruction waits for the search before the object changes under
// the search thread's calls (judged by the sanitizers).
TEST_F(VideoEditorPanelEditor, ThePanelItselfWaitsForARunningSearchWhenClosed) {
    // Not the test's subclass, whose destructor waits for the search before the real one gets to
    // run.
    auto* panel = new med::CVideoEditorPanelEditor(m_pFrame, &m_owner);
    m_pFrame->SetClientSize(480, 300);
    m_pFrame->Show();
    panel->setItems({peru::makeObject<med::CTrackListBoxVideoClipItem>(m_pList, m_pResolver, m_pRow.get(),
                                                                       fileName(longStillClip()), 0.0, 40.0)});
    panel->setPosition(0.0);
    ASSERT_TRUE(panel->searchNextCut());
    // The scanned frames are small: once one shows, the search thread is calling the panel.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] {
        for (const auto& layer : panel->getEditor()->getLayers()) {
            if (!layer.m_drawn || layer.m_controls || layer.m_drawn->getCount() != 1) continue;
            auto* image = peru::tryCast<graphics::CGraphicImage>(layer.m_drawn->getElement(0).get());
            // A bitmap under 100 pixels wide is one of the scan's previews and not the clip's full
            // frame shown at the start.
            if (image && image->getBitmap() && image->getBitmap()->GetWidth() < 100) return true;
        }
        return false;
    }, 30000));
    // Makes sure the search has not finished by itself, since closing the panel would then have
    // nothing to wait for.
    EXPECT_TRUE(panel->isSearching());
    panel->setItems({});
    panel->Destroy();
    vltest::pumpEvents(50);
}

}  // namespace
