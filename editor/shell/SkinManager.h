// The editor's skin: images of the skin folder loaded once per key and
// optionally flipped and scaled, the fixed interface colours, the film-strip
// pictures of the time line and the window icon.
#pragma once

#include <array>
#include <map>
#include <memory>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "graphics/controls/Animation.h"

namespace med {

// A bitmap handed out by the skin manager; one of the cache is not owned
// and lives as long as the skin manager.
class CSkinManagerBitmap : public peru::CObject {
public:
    CSkinManagerBitmap(wxBitmap* bitmap, bool owned) : m_pBitmap(bitmap), m_bOwned(owned) {}
    ~CSkinManagerBitmap() override {
        if (m_bOwned) delete m_pBitmap;
    }
    wxBitmap* getBitmap() const { return m_pBitmap; }
    bool isOwned() const { return m_bOwned; }

private:
    wxBitmap* m_pBitmap;
    bool m_bOwned;
};

class CSkinManager : public peru::CObject {
public:
    static constexpr int kColourCount = 14;

    // Over the services object's skin folder, made on first use.
    static CSkinManager* getInstance();

    explicit CSkinManager(const wxFileName& skinFolder);
    ~CSkinManager() override;

    // Raises CError 4 when the image is missing. A size with a side of 0 or
    // less answers the cached image itself.
    peru::P<CSkinManagerBitmap> getBitmap(const wxString& name, bool flipTopBottom = false,
                                          bool flipLeftRight = false, const wxSize& size = wxSize(-1, -1));
    // Index 0 to 13; black outside.
    wxColour getColour(int index) const;
    wxFileName getFilePath(const wxString& name) const;
    // The frame animation of that skin file, loaded once per name and
    // interval: frames scaled into 120 x 120 except those of
    // "fileopenanimation.anm"; "insert_disc.anm" loops. A missing or broken
    // file answers an empty animation.
    peru::P<graphics::components::CAnimation> getAnimation(const wxString& name, int interval = 0);
    size_t getAnimationCacheSize() const { return m_animations.size(); }
    // Empties the animation cache; the animations go with their last user.
    void releaseAnimations();
    // Null when the skin has no icon.
    wxIcon* loadApplicationIcon() const;

    peru::P<CSkinManagerBitmap> getFilmStrip(bool small);
    peru::P<CSkinManagerBitmap> getFilmStripLeftEnd(bool small);
    peru::P<CSkinManagerBitmap> getFilmStripRightEnd(bool small);
    peru::P<CSkinManagerBitmap> getFilmStripLeftEndMark(bool small);
    peru::P<CSkinManagerBitmap> getFilmStripRightEndMark(bool small);

    static wxBitmap* createTransparentBitmap(int width, int height);

    // Keys of the cache, for tests.
    size_t getCacheSize() const { return m_bitmaps.size(); }
    bool isCached(const wxString& key) const { return m_bitmaps.count(key) != 0; }

private:
    peru::P<CSkinManagerBitmap> stackEndPiece(const wxString& prefix, bool small);

    wxFileName m_skinFolder;
    std::map<wxString, std::unique_ptr<wxBitmap>> m_bitmaps;
    std::array<wxColour, kColourCount> m_colours;
    // Keyed by name and interval; the references keep the animations alive.
    std::map<wxString, peru::P<graphics::components::CAnimation>> m_animations;
};

}  // namespace med
