// One program chain: chapters of play elements with the navigation around them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/disc/DVDChapter.h"

namespace dms {

class CDVDMovie : public peru::CObject {
public:
    static constexpr int32_t kUserOperations = 25;
    using PaletteEntry = std::array<uint8_t, 4>;

    CDVDMovie() = default;

    const std::string& getPreCommands() const { return m_preCommands; }
    void setPreCommands(std::string script) { m_preCommands = std::move(script); }
    const std::string& getPostCommands() const { return m_postCommands; }
    void setPostCommands(std::string script) { m_postCommands = std::move(script); }

    std::array<bool, kUserOperations>& getProhibitedOperations() { return m_prohibited; }
    bool getPlaybackMode() const { return m_playbackMode; }
    void setPlaybackMode(bool on) { m_playbackMode = on; }
    bool isSequential() const { return m_sequential; }
    void setSequential(bool on) { m_sequential = on; }

    // Movies of the same title, not held.
    CDVDMovie* getNext() const { return m_next; }
    CDVDMovie* getPrevious() const { return m_previous; }
    CDVDMovie* getGoUp() const { return m_goUp; }
    void setLinks(CDVDMovie* next, CDVDMovie* previous, CDVDMovie* goUp) {
        m_next = next;
        m_previous = previous;
        m_goUp = goUp;
    }

    void addChapter(CDVDChapter* chapter) { m_chapters.emplace_back(chapter); }
    const std::vector<peru::P<CDVDChapter>>& getChapters() const { return m_chapters; }

    // Null for an index outside 0 to 15.
    PaletteEntry* getPaletteEntry(int32_t index);

    // The media of the first cell, or null.
    IMedia* getFirstMedia() const;
    // Stream index of a kind, from the first cell whose media has it, or null: a title's
    // sound may start in a later cell, and the muxer keeps stream numbers across cells.
    peru::P<IPacketSource> getFirstStream(int32_t kind, int32_t index) const;
    int32_t getPlayElementCount() const;

private:
    std::string m_preCommands;
    std::string m_postCommands;
    std::array<bool, kUserOperations> m_prohibited{};
    bool m_playbackMode = false;
    bool m_sequential = true;
    CDVDMovie* m_next = nullptr;
    CDVDMovie* m_previous = nullptr;
    CDVDMovie* m_goUp = nullptr;
    std::vector<peru::P<CDVDChapter>> m_chapters;
    std::array<PaletteEntry, 16> m_palette{};
};

}  // namespace dms
