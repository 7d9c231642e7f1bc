/*
 * Loads pictures and animations from the skin folder, keeps them in two maps and builds the
 * film-strip pictures out of several loaded parts. The shared manager is created through a
 * singleton whose factory also notes a plain pointer, which the toolkit module uses at exit to
 * free the animations in time. A bitmap request goes from key to cache, then to the file if
 * needed, and ends in a wrapper that knows whether it must delete its bitmap. The strip builders
 * take their parts through that same path and return new bitmaps owned by their wrappers. Shutdown
 * order matters: animations go during the toolkit's clean-up, and the destructor checks whether
 * the toolkit is still there.
 */
#include "editor/shell/SkinManager.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/module.h>

#include "base/object/Singleton.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/Utilities.h"

namespace med {

namespace {

// Used both for a file that isn't there and for one that can't be read as an image.
constexpr int kMissingResource = 4;

// The process's skin manager, while it is there.
CSkinManager* g_pShared = nullptr;

// The plain pointer doesn't keep the manager alive; the destructor resets it. A manager
// constructed directly, without this factory, is not noted and so not reached by the module's
// clean-up. The services object must exist before the first call.
peru::P<CSkinManager> createSkinManager() {
    peru::P<CSkinManager> skin = peru::makeObject<CSkinManager>(CRivazAdozezApp::getInstance()->getSkinDir());
    g_pShared = skin.get();
    return skin;
}

// The process's skin manager outlives the toolkit; its animations are freed in
// the toolkit's clean-up, while their frames still can be.
class CSkinAnimationsModule : public wxModule {
public:
    // A module that answers false here would stop the toolkit from starting.
    bool OnInit() override { return true; }
    void OnExit() override {
        // The pointer is null when no shared manager was ever asked for.
        if (g_pShared) g_pShared->releaseAnimations();
    }

private:
    wxDECLARE_DYNAMIC_CLASS(CSkinAnimationsModule);
};

// The toolkit finds its modules through this class information; without it OnExit would not be
// called.
wxIMPLEMENT_DYNAMIC_CLASS(CSkinAnimationsModule, wxModule);

using SkinSingleton = peru::TSingleton<CSkinManager, &createSkinManager>;

// The row number is the index given to getColour, so index 6 is {114, 190, 84}. Inserting a row
// shifts every colour after it, and a change in the number of rows needs kColourCount changed too.
const unsigned char kColours[CSkinManager::kColourCount][3] = {
    {153, 162, 171}, {238, 239, 241}, {60, 60, 60},  {190, 190, 190}, {9, 9, 9},     {156, 156, 156}, {114, 190, 84},
    {0, 140, 0},     {255, 0, 0},     {80, 80, 80},  {60, 60, 60},    {0, 0, 0},     {255, 255, 255}, {231, 231, 231},
};

}  // namespace

CSkinManager* CSkinManager::getInstance() { return SkinSingleton::get(); }

// PNG stands in for all formats in this test: if its handler is missing, every handler is
// registered.
CSkinManager::CSkinManager(const wxFileName& skinFolder) : m_skinFolder(skinFolder) {
    // The program registers them at its start.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    for (int i = 0; i < kColourCount; ++i)
        m_colours[static_cast<size_t>(i)] = wxColour(kColours[i][0], kColours[i][1], kColours[i][2]);
}

CSkinManager::~CSkinManager() {
    // The comparison keeps the end of a directly made manager from clearing the pointer to the
    // shared one.
    if (g_pShared == this) g_pShared = nullptr;
    // At exit, after the toolkit's clean-up, bitmaps can no longer be freed.
    if (!wxTheApp) {
        // After release the map entry holds null, so the clear below deletes no bitmap.
        for (auto& entry : m_bitmaps) (void)entry.second.release();
        for (auto& entry : m_animations) (void)entry.second.detach();
    }
    m_animations.clear();
    m_bitmaps.clear();
}

// Callers that still hold a reference keep their animation; a later getAnimation loads the file
// anew.
void CSkinManager::releaseAnimations() { m_animations.clear(); }

wxFileName CSkinManager::getFilePath(const wxString& name) const {
    wxFileName path(m_skinFolder);
    path.SetFullName(name);
    return path;
}

peru::P<graphics::components::CAnimation> CSkinManager::getAnimation(const wxString& name, int interval) {
    // The interval is part of the key, so "insert_disc.anm,0" and "insert_disc.anm,50" are
    // separate animations. Callers with the same key share one object, including its state.
    const wxString key = wxString::Format("%s,%d", name, interval);
    const auto cached = m_animations.find(key);
    if (cached != m_animations.end()) return cached->second;
    peru::P<graphics::components::CAnimation> animation = peru::makeObject<graphics::components::CAnimation>(interval);
    animation->load(getFilePath(name), name == "fileopenanimation.anm" ? wxSize(-1, -1) : wxSize(120, 120));
    if (name == "insert_disc.anm") animation->setLooping(true);
    // Stored whatever the outcome of the load, so a file that failed isn't tried again until the
    // cache is emptied.
    m_animations[key] = animation;
    return animation;
}

wxColour CSkinManager::getColour(int index) const {
    // The test comes before the cast, which would turn -1 into a huge index.
    if (index < 0 || index >= kColourCount) return *wxBLACK;
    return m_colours[static_cast<size_t>(index)];
}

peru::P<CSkinManagerBitmap> CSkinManager::getBitmap(const wxString& name, bool flipTopBottom, bool flipLeftRight,
                                                    const wxSize& size) {
    // The size is left out of the key: one entry, such as "a.png,1,0" for a top-bottom flip,
    // serves all sizes. Scaled copies are made afresh on each call and not cached.
    const wxString key = wxString::Format("%s,%d,%d", name, flipTopBottom ? 1 : 0, flipLeftRight ? 1 : 0);
    auto cached = m_bitmaps.find(key);
    if (cached == m_bitmaps.end()) {
        const wxFileName path = getFilePath(name);
        // Both errors are raised before the cache is changed, so a failed name leaves no entry and
        // the next call tries the file again.
        if (!path.FileExists())
            throw CError(kMissingResource, wxString::Format("Could not load needed resourcefile \"%s\"", name));
        wxImage image(path.GetFullPath(), wxBITMAP_TYPE_ANY);
        if (!image.IsOk())
            throw CError(kMissingResource, wxString::Format("Could not load needed resourcefile \"%s\"", name));
        // Mirror(false) swaps top and bottom, Mirror(true) left and right; both together turn the
        // picture by 180 degrees.
        if (flipTopBottom) image = image.Mirror(false);
        if (flipLeftRight) image = image.Mirror(true);
        // Done before caching, so callers that ask for no size get the rescaled picture as well.
        if (name == "monitor.png") rescaleImageKeepingAspectHighQuality(image, wxSize(120, 120));
        cached = m_bitmaps.emplace(key, std::make_unique<wxBitmap>(image)).first;
    }
    wxBitmap* bitmap = cached->second.get();
    if (size.x <= 0 || size.y <= 0) return peru::makeObject<CSkinManagerBitmap>(bitmap, false);
    // Works on a copy; the cached bitmap keeps its full size for later callers.
    wxImage scaled = bitmap->ConvertToImage();
    rescaleImageKeepingAspect(scaled, size);
    return peru::makeObject<CSkinManagerBitmap>(new wxBitmap(scaled), true);
}

// The caller owns the icon and must delete it. An icon that didn't load is deleted here, so a
// result that isn't null is valid.
wxIcon* CSkinManager::loadApplicationIcon() const {
    const wxFileName path = getFilePath("vistalume.ico");
    if (!path.FileExists()) return nullptr;
    // GTK's icon loader takes an icon file's largest picture whatever size is asked.
    const wxIconBundle pictures(path.GetFullPath(), wxBITMAP_TYPE_ICO);
    auto* icon = new wxIcon(pictures.GetIcon(wxSize(16, 16)));
    if (!icon->IsOk()) {
        delete icon;
        return nullptr;
    }
    return icon;
}

wxBitmap* CSkinManager::createTransparentBitmap(int width, int height) {
    wxImage image(width, height);
    // InitAlpha makes each pixel opaque, so the alpha values must then be set to 0. The caller
    // owns the bitmap returned.
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return new wxBitmap(image, 32);
}

// Stacks three parts downwards. With heights of 10, 40 and 10 the strip is 60 high, the middle
// starts at 10 and the bottom at 50. The top part sets the width, and whatever is wider gets cut
// off.
peru::P<CSkinManagerBitmap> CSkinManager::stackEndPiece(const wxString& prefix, bool small) {
    peru::P<CSkinManagerBitmap> top = getBitmap(prefix + "_top.png");
    peru::P<CSkinManagerBitmap> middle = getBitmap(prefix + (small ? "_middle_small.png" : "_middle.png"));
    peru::P<CSkinManagerBitmap> bottom = getBitmap(prefix + "_bottom.png");
    const wxBitmap& t = *top->getBitmap();
    const wxBitmap& m = *middle->getBitmap();
    const wxBitmap& b = *bottom->getBitmap();
    wxBitmap* strip = createTransparentBitmap(t.GetWidth(), t.GetHeight() + m.GetHeight() + b.GetHeight());
    {
        // The inner block ends the drawing context, which frees the bitmap from it before the
        // strip is handed on.
        wxMemoryDC dc(*strip);
        dc.DrawBitmap(t, 0, 0, false);
        dc.DrawBitmap(m, 0, t.GetHeight(), false);
        dc.DrawBitmap(b, 0, t.GetHeight() + m.GetHeight(), false);
    }
    return peru::makeObject<CSkinManagerBitmap>(strip, true);
}

peru::P<CSkinManagerBitmap> CSkinManager::getFilmStrip(bool small) {
    peru::P<CSkinManagerBitmap> top = getBitmap("strip_movie_top.png");
    peru::P<CSkinManagerBitmap> middle =
        getBitmap(small ? "strip_movie_middle_small.png" : "strip_movie_middle.png");
    peru::P<CSkinManagerBitmap> bottom = getBitmap("strip_movie_bottom.png");
    const wxBitmap& t = *top->getBitmap();
    const wxBitmap& b = *bottom->getBitmap();
    wxImage middleImage = middle->getBitmap()->ConvertToImage();
    // Unlike the end pieces, the middle is stretched sideways to the top's width: 8 x 40 under a
    // top 100 wide becomes 100 x 40. This changes a converted copy, not the cached picture.
    middleImage.Rescale(t.GetWidth(), middleImage.GetHeight(), wxIMAGE_QUALITY_NORMAL);
    const wxBitmap m(middleImage);
    wxBitmap* strip = createTransparentBitmap(t.GetWidth(), t.GetHeight() + m.GetHeight() + b.GetHeight());
    {
        wxMemoryDC dc(*strip);
        dc.DrawBitmap(t, 0, 0, true);
        dc.DrawBitmap(m, 0, t.GetHeight(), true);
        dc.DrawBitmap(b, 0, t.GetHeight() + m.GetHeight(), true);
    }
    return peru::makeObject<CSkinManagerBitmap>(strip, true);
}

peru::P<CSkinManagerBitmap> CSkinManager::getFilmStripLeftEnd(bool small) {
    return stackEndPiece("strip_movie_left_end", small);
}

peru::P<CSkinManagerBitmap> CSkinManager::getFilmStripRightEnd(bool small) {
    return stackEndPiece("strip_movie_right_end", small);
}

peru::P<CSkinManagerBitmap> CSkinManager::getFilmStripLeftEndMark(bool small) {
    return stackEndPiece("strip_movie_left_end_mark", small);
}

peru::P<CSkinManagerBitmap> CSkinManager::getFilmStripRightEndMark(bool small) {
    return stackEndPiece("strip_movie_right_end_mark", small);
}

}  // namespace med
