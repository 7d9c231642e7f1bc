// The ports into which the DVD encoders write: what the framework's encoder is
// asked to produce (codec, rates, GOP shape, two-pass state), described on the
// engine's input port at the end of an encoding graph.
#pragma once

#include "engine/core/DisplaySystemInfo.h"
#include "engine/media/PlexoWrappers.h"

#include <cstdint>
#include <string>

namespace reelforge {

class CEncodePort : public CPlexoPort {
public:
    // duration < 0: not known.
    CEncodePort(const char* name, int32_t type, int32_t defaultBitrate, double duration);

    PlexoTable* describe() override;

    void setBitrate(int32_t bitrate) { m_nBitrate = bitrate; }
    int32_t getBitrate() const { return m_nBitrate; }
    // 0 none, 1 first pass, 2 second pass.
    void setPass(int32_t pass) { m_nPass = pass; }
    int32_t getPass() const { return m_nPass; }
    void setLogURI(const std::string& uri) { m_sLogURI = uri; }
    const std::string& getLogURI() const { return m_sLogURI; }
    double getDuration() const { return m_dDuration; }
    void setDuration(double duration) { m_dDuration = duration; }

private:
    int32_t m_nBitrate;
    int32_t m_nPass = 0;
    std::string m_sLogURI;
    double m_dDuration;
};

class CDVDMPEG2VideoPort : public CEncodePort {
public:
    CDVDMPEG2VideoPort(const char* name, int32_t type, const CDisplaySystemInfo& display, double duration);

    PlexoTable* describe() override;

private:
    peru::P<CDisplaySystemInfo> m_pDisplay;
};

class CDVDMPEG1MP2AudioPort : public CEncodePort {
public:
    CDVDMPEG1MP2AudioPort(const char* name, int32_t type, double duration);

    PlexoTable* describe() override;
};

}  // namespace reelforge
