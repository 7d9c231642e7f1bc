// VIDEO_TS.IFO: the video manager's title table, menus, title set
// attributes and first-play program chain.
#pragma once

#include "dvd/disc/DVDDisc.h"
#include "dvd/ifo/DVDIFOBase.h"

namespace dms {

class CDVDIFO_VMG : public CDVDIFOBase {
public:
    explicit CDVDIFO_VMG(CDVDDisc* disc);

    int64_t build(int32_t index) override;

    // The title playback type byte of a movie in TT_SRPT.
    static uint8_t playbackType(CDVDMovie* movie);

protected:
    void writeHeader() override;

private:
    void writeTitleSearchTable();
    void writeTitleSetStartSectors(int32_t length);
    void writeTitleSetAttributes();

    CDVDDisc* m_disc;  // the same object as the model
    std::vector<int32_t> m_titleEntries;
};

}  // namespace dms
