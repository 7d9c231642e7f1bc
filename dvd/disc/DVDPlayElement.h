// One cell of a movie: a clip's media played in one piece.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/disc/Media.h"

namespace dms {

class CDVDPlayElement : public peru::CObject {
public:
    explicit CDVDPlayElement(IMedia* media) : m_media(media) {}

    uint8_t getStillTime() const { return m_stillTime; }
    void setStillTime(uint8_t seconds) { m_stillTime = seconds; }
    const std::string& getCommands() const { return m_commands; }
    void setCommands(std::string script) { m_commands = std::move(script); }
    IMedia* getMedia() const { return m_media.get(); }

private:
    uint8_t m_stillTime = 0;
    std::string m_commands;
    peru::P<IMedia> m_media;
};

}  // namespace dms
