// The streams of one clip by kind: one video, 8 audio and 32 subpicture slots.
#pragma once

#include <array>
#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/PacketSource.h"

namespace dms {

class CDVDMenu;

class IMedia : public virtual peru::IBase {
public:
    // False, storing nothing, for a slot that does not exist.
    virtual bool setStream(int32_t kind, IPacketSource* source, int32_t index) = 0;
    virtual peru::P<IPacketSource> getStream(int32_t kind, int32_t index) = 0;
    // Occupied slots of the kind, wherever they lie.
    virtual int32_t getStreamCount(int32_t kind) = 0;
};

class CDVDMedia : public peru::CObject, public IMedia {
public:
    static constexpr int32_t kAudioSlots = 8;
    static constexpr int32_t kSubpictureSlots = 32;

    CDVDMedia() = default;

    bool setStream(int32_t kind, IPacketSource* source, int32_t index) override;
    peru::P<IPacketSource> getStream(int32_t kind, int32_t index) override;
    int32_t getStreamCount(int32_t kind) override;

    // The menu whose background this is; not held, the menu owns the media.
    CDVDMenu* getMenu() const { return m_menu; }
    void setMenu(CDVDMenu* menu) { m_menu = menu; }

private:
    peru::P<IPacketSource>* slot(int32_t kind, int32_t index);

    peru::P<IPacketSource> m_video;
    std::array<peru::P<IPacketSource>, kAudioSlots> m_audio;
    CDVDMenu* m_menu = nullptr;
    std::array<peru::P<IPacketSource>, kSubpictureSlots> m_subpictures;
};

}  // namespace dms
