// The preview's playable entries (one per clip and per menu with a background) and the
// remote-control navigation between them: menu selection, button selection by id, by
// pointer position and by key, and the actions of the buttons.
#pragma once

#include "engine/video/AnimationRenderer.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/audio/AudioRenderer.h"
#include "engine/core/CriticalSection.h"
#include "engine/preview/PreviewInterfaces.h"

#include "base/object/Pointer.h"

#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <vector>

namespace reelforge {

// What keys 6 to 9 reach: the owner's own play controls. Called without the entries' lock.
class IPreviewControls {
public:
    virtual ~IPreviewControls() = default;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
};

// Everything an entry is built from.
struct SEntrySettings {
    IReelforgeContextInt* context = nullptr;
    // Builds every video and subpicture extractor.
    IAnimationFactory* animationFactory = nullptr;
    // Makes the cache extractors; needed when cacheAnimations is set.
    IPreviewAnimationFactory* previewFactory = nullptr;
    // Null: entries play without sound.
    IXMLAudioFactory* audioFactory = nullptr;
    IBufferChain* output = nullptr;
    IAutoCacheListener* cacheListener = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rateNumerator = 25;
    int32_t rateDenominator = 1;
    int32_t pixelAspectX = 1;
    int32_t pixelAspectY = 1;
    bool buffered = false;
    bool cacheAnimations = false;
    // Null: the process's wave output.
    waveout::Backend* audioBackend = nullptr;
};

class CPreviewEntries {
public:
    enum EType : int32_t { kIntro = 0, kMain = 1, kMovie = 2, kScenes = 3, kOther = 4 };
    static constexpr int32_t kTypeCount = 5;
    static constexpr int32_t kAudioRate = 44100;

    enum EKey : int32_t {
        kLeft = 0,
        kRight = 1,
        kUp = 2,
        kDown = 3,
        kEnter = 4,
        kMenu = 5,
        kPlay = 6,
        kPause = 7,
        kResume = 8,
        kStop = 9
    };

    // controls may be null (keys 6 to 9 then do nothing).
    explicit CPreviewEntries(IPreviewControls* controls = nullptr);
    ~CPreviewEntries();
    CPreviewEntries(const CPreviewEntries&) = delete;
    CPreviewEntries& operator=(const CPreviewEntries&) = delete;

    // The content lock: every operation below takes it; an owner may hold it around several.
    ccr::CCriticalSection& getLock() { return m_lock; }

    // "intro" 0, "main" 1, "movie<n>" 2, "scenes<n>" 3, anything else 4.
    static int32_t typeOfId(const char* id);

    // Releases every entry, empties the menus copy and clears menu, button and selection.
    void clear();
    // Clears, then one entry per "clip" of "clips" and one per "menu" of "menus" that has a
    // "background", in document order; the menus are copied first and the entries point
    // into the copy. The frame size for hit-tests is the owner's (setFrameSize).
    void build(const TiXmlElement* root, const SEntrySettings& settings);
    // Appends one entry; answers its number.
    int32_t addEntry(const SEntrySettings& settings, const TiXmlElement* video, const TiXmlElement* subpicture,
                     const TiXmlElement* audio, const char* id, const TiXmlElement* menuNode);

    int32_t getEntryCount();
    // -1 for an entry that does not exist.
    int32_t getEntryType(int32_t entry);
    // Position within the entries of its type; -1 when absent.
    int32_t getEntryOrdinal(int32_t entry);
    // -1 when there is no such entry.
    int32_t getEntryOfType(int32_t type, int32_t n);
    int32_t getEntryCountOfType(int32_t type);
    // Null for an entry that does not exist.
    const TiXmlElement* getEntryMenuNode(int32_t entry);
    // With a reference added; null for -1 or an entry that does not exist.
    void getRenderer(int32_t entry, peru::P<IAnimationRenderer>& result);
    void getAudioRenderer(int32_t entry, peru::P<IAudioRenderer>& result);

    // An entry at or above the count, or below 0, selects nothing (-1). Sets every
    // listener's menu and clears the button.
    void selectMenu(int32_t entry);
    int32_t getSelectedMenu();
    // After a reload: the previous selection modulo the new count (-1 stays -1; nothing
    // when there are no entries).
    void reselect(int32_t previous);

    // Null id: the buttons' "default". Without a current menu the button becomes none.
    void selectButton(const char* id);
    // Point in content frame coordinates: every button containing it is selected in turn,
    // so the last in document order stays. True when one matched.
    bool hitTest(int32_t x, int32_t y);
    // Keys 0 to 9 (EKey); others do nothing.
    void handleKey(int32_t key);

    const TiXmlElement* getCurrentMenu();
    const TiXmlElement* getCurrentButton();
    // Content frame size the button rectangles are placed in for hit-tests (720 x 576 until set).
    void setFrameSize(int32_t width, int32_t height);

    // Extra menu listeners (the mix renderers of the entries are listeners already).
    void addMenuListener(IMenuListener* listener);

private:
    struct SEntry {
        int32_t type = kOther;
        peru::P<IAnimationRenderer> renderer;
        peru::P<IAudioRenderer> audio;
        const TiXmlElement* menuNode = nullptr;
    };

    bool isEntry(int32_t entry) const { return entry >= 0 && entry < static_cast<int32_t>(m_entries.size()); }
    void setButton(const TiXmlElement* button);
    void notifyMenu();
    // Runs the first child element of the current button's action for the key name.
    void runAction(const char* keyName);
    void playMenu(const TiXmlElement* play);

    ccr::CCriticalSection m_lock;
    IPreviewControls* m_pControls;
    std::vector<SEntry> m_entries;
    std::vector<int32_t> m_typeLists[kTypeCount];
    std::vector<peru::P<IMenuListener>> m_listeners;
    TiXmlElement m_menus{"menus"};
    const TiXmlElement* m_pCurrentMenu = nullptr;
    const TiXmlElement* m_pCurrentButton = nullptr;
    int32_t m_nSelected = -1;
    int32_t m_nFrameWidth = 720;
    int32_t m_nFrameHeight = 576;
};

}  // namespace reelforge
